// The code lists of the metadata (ISO 19115 enumerations kept as small
// indices in records and written as numeric codes in files), the character
// sets of the key characterSet, the language tables language.dbf and
// lang_sin.dbf read from beside the program, and arrays of owned texts.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "docrel/taula_sencera.h"

// One entry of a code list: the catalogue message shown, the code written in
// files and the ISO 19115 name.
struct EntradaLlistaCodis {
    uint16_t missatge;
    uint8_t codi;
    const char* nom;
};

// Index of the first entry with the code (a number outside 0-255 is in no
// list); the default index when none.
uint8_t DonaIndexCodi(int codi, std::span<const EntradaLlistaCodis> llista, uint8_t defecte);
// Code of entry index; the default entry's code for an index past the list.
uint8_t DonaCodiDIndex(uint8_t index, std::span<const EntradaLlistaCodis> llista, uint8_t defecte);

extern const std::array<EntradaLlistaCodis, 6> CodisTipusAssociacio;
extern const std::array<EntradaLlistaCodis, 16> CodisTipusIniciativa;
extern const std::array<EntradaLlistaCodis, 2> CodisAmbit;
extern const std::array<EntradaLlistaCodis, 19> CodisCategoriaTematica;

uint8_t DonaIndexCodiTipusAssociacio(int codi);
uint8_t DonaCodiTipusAssociacio(uint8_t index);
uint8_t DonaIndexCodiTipusIniciativa(int codi);
uint8_t DonaCodiTipusIniciativa(uint8_t index);
uint8_t DonaIndexCodiAmbit(int codi);
uint8_t DonaCodiAmbit(uint8_t index);

// Name lists that no function reads.
extern const std::array<const char*, 3> TipusRepresentacioEspacial;
extern const std::array<const char*, 3> TipusObjecteGeometric;
extern const std::array<const char*, 4> NivellsTopologia;

struct JocCaracters {
    const char* nom;           // the first is a message reference
    const char* codi;          // value of characterSet; "" for none
    const char* nom_registrat;  // "" for none
};
inline constexpr size_t NOMBRE_JOCS_CARACTERS = 30;
inline constexpr size_t INDEX_JOC_8859_1 = 6;
inline constexpr size_t INDEX_JOC_OEM_850 = 29;
extern const std::array<JocCaracters, NOMBRE_JOCS_CARACTERS> JocsCaracters;
// The code the metadata writer gives characterSet: "006" when text files are
// ANSI, "850" when OEM.
const char* DonaCodiJocCaractersFitxersText();

// The language tables, loaded whole the first time they are needed (a failed
// load is tried again at the next call, or in an open LotMetaDades at the
// next batch) and kept until the program ends. 0 in memory, 1 cannot be
// loaded (no message).
int CarregaTaulaIdiomes();
int CarregaTaulaSinonimsIdiomes();
void AlliberaTaulesIdiomes();
// The loaded tables (null when not loaded).
const TaulaDBFSencera* DonaTaulaIdiomes();
const TaulaDBFSencera* DonaTaulaSinonimsIdiomes();
// "cat", "spa" and "eng" stay; any other text becomes the code that
// lang_sin.dbf gives for it (first field equal, trailing blanks removed),
// else it stays. Returns the text.
std::string& NormalitzaCodiIdioma(std::string& codi);

// Arrays of owned texts: null entries are absent texts. The count is the
// caller's; the array always has room for at least 256 entries.
using VectorTextos = std::vector<std::optional<std::string>>;
inline constexpr size_t MIDA_MINIMA_VECTOR_TEXTOS = 256;
// A zeroed array with room for the larger of n and 256 entries; none after
// message 264, n then 0.
std::optional<VectorTextos> CreaVectorTextos(size_t& n);
// Resizes the array from c to n entries (texts beyond n freed; with mou, the
// text at index k survives in slot n - 1 when shrinking, and the text of the
// old last slot moves to k when growing). The parallel array, when given, is
// resized too. c becomes n. 0, or 1 after message 264 (everything freed).
int RedimensionaVectorTextos(VectorTextos& textos, size_t& c, size_t n, std::vector<intptr_t>* paral_lel, bool mou,
                             size_t k);
void AlliberaVectorTextos(size_t& n, VectorTextos& textos, std::vector<intptr_t>* paral_lel);
