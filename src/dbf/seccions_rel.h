// The value forms of the metadata sections of a REL file, shared by every
// section reader and writer: language suffixes, numbered keys and sections,
// free texts, reals, code-list codes and paths.
//
// Free texts (titles, summaries, statements, purposes, literal quality names,
// party names ...) all go through one writer and one reader: a line break is
// stored as the REL line mark " <br REL>" and read back as CR LF, a backslash
// before a double quote gets a second one, and a value that the INI writer
// would trim or unquote is handed to it inside one more pair of quotes. The
// only text that cannot be stored is one holding the mark itself.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t NOMBRE_IDIOMES_METADADES = 4;
// Flag of the section readers and writers: the first language slot's key
// carries its suffix too.
inline constexpr unsigned SUFIX_PRIMER_IDIOMA = 1;

// A metadata language slot: its three-letter code ("cat", "spa", "eng" or
// another; empty for a free slot) and the language's name.
struct IdiomaMetaDades {
    std::string codi;  // at most 3 characters
    std::string nom;   // at most 84 characters
};
using IdiomesMetaDades = std::array<IdiomaMetaDades, NOMBRE_IDIOMES_METADADES>;
// Texts held per language slot; none is an absent text.
using TextosIdiomes = std::array<std::optional<std::string>, NOMBRE_IDIOMES_METADADES>;

// A real of the metadata is set when finite and, by the tolerant comparison,
// neither 1e300 nor -1e300.
inline constexpr double REAL_NO_POSAT = 1e300;
bool EsRealPosat(double valor);

// The key suffix of a language slot: "" for slot 0 without
// SUFIX_PRIMER_IDIOMA, else "_cat", "_spa", "_eng" (code compared ignoring
// case) or "_alt".
std::string DonaSufixIdiomaREL(std::string_view codi, size_t slot, unsigned flags);
// "cat", "spa", "eng" for those codes (case ignored), "alt" for any other.
const char* DonaCodiIdiomaSufix(std::string_view codi);
// "prefix" followed by n.
std::string ClauNumerada(std::string_view prefix, size_t n);

// A count read from a file (nOrganismes, n_onlineResource, n_keywords ...) is
// believed only as far as the file bears it out: these give, in order, the
// numbers n from 1 up to the count for which the section prefix<n> exists
// (has keys), or for which the section holds the key prefix<n> for one of the
// prefixes. A missing number gives no item and is skipped;
// MAX_NUMERATS_ABSENTS missing in a row end the list, so a huge count costs
// no more than the sections or keys that are there.
inline constexpr size_t MAX_NUMERATS_ABSENTS = 64;
std::vector<size_t> DonaSeccionsNumeradesPresents(const std::string& prefix, uint64_t nombre,
                                                  const std::string& fitxer);
std::vector<size_t> DonaClausNumeradesPresents(const std::string& seccio, std::span<const std::string_view> prefixos,
                                               uint64_t nombre, const std::string& fitxer);

// The text as it is handed to the INI writer, and back from what the INI
// reader gives. A line break (CR LF, a lone CR or a lone LF) is written as a
// line mark; read, every mark and lone CR becomes CR LF, so that a text read
// and written reads back the same.
std::string TextAValorREL(std::string_view text);
std::string ValorRELAText(std::string_view valor);
// Writes a free text; none deletes the key. 0, or 1 after message 40.
int EscriuTextREL(const std::string& seccio, const std::string& clau, const std::optional<std::string>& text,
                  const std::string& fitxer);
// Reads a free text whole; none when the key is missing (an empty value is an
// empty text). With mida, at most mida - 1 characters are kept.
std::optional<std::string> LlegeixTextREL(const std::string& seccio, const std::string& clau,
                                          const std::string& fitxer, size_t mida = 0);
// A plain value (no line marks) written or deleted (none): 0, or 1 after
// message 40.
int EscriuValorREL(const std::string& seccio, const std::string& clau, const std::optional<std::string>& valor,
                   const std::string& fitxer);
// Deletes a key or (null key) a section: 0, or 1 after message 40.
int EsborraClauREL(const std::string& seccio, const std::string& clau, const std::string& fitxer);
int EsborraSeccioREL(const std::string& seccio, const std::string& fitxer);

// Reals: 15 significant digits (digits), trailing zeros removed; an unset real
// deletes the key. Read after completing the text to 16 significant digits;
// a malformed value gives the default after message 206.
std::string FormataRealREL(double valor, int digits = 15);
int EscriuRealREL(const std::string& seccio, const std::string& clau, double valor, const std::string& fitxer,
                  int digits = 15);
double LlegeixRealREL(const std::string& seccio, const std::string& clau, double defecte,
                      const std::string& fitxer);
// The shortest text that reads back as the same double, and its reader (the
// whole text must be a number): none when it is not.
std::string FormataRealExacte(double valor);
std::optional<double> LlegeixRealExacte(std::string_view text);

// Code-list codes, "%03d".
std::string FormataCodiREL(int codi);
int EscriuCodiREL(const std::string& seccio, const std::string& clau, int codi, const std::string& fitxer);

// Paths: written relative to the REL's folder when they share its drive (a
// blank path deletes the key); read resolved against that folder, "." and
// ".." resolved. An empty text when the key is missing or blank, or the path
// cannot be resolved.
int EscriuCamiREL(const std::string& seccio, const std::string& clau, const std::string& cami,
                  const std::string& fitxer);
std::string LlegeixCamiREL(const std::string& seccio, const std::string& clau, const std::string& fitxer);

// Deletes the keys prefix<n>, prefix<n+1>, ... up to the first missing one.
// 0, or 1 after message 40.
int EsborraClausNumeradesDesDeREL(const std::string& seccio, const std::string& prefix, size_t primer,
                                  const std::string& fitxer);
