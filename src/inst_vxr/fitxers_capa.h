// The files a map or layer needs: starting from one file, every file it
// names (layers, tables, descriptions, documentation, palettes, symbols,
// series, pages), found recursively and collected in a list.
//
// During extraction the starting file is a root entry of a package and every
// path is in its stored form: the collectors read the extracted copies, found
// through the package's path table (stored path to output path), and the list
// then tells the rewriting pass which extracted files hold references.
//
// Results of every collector: 0 done (a path already listed too), 1 failed
// (the reason already shown); AfegeixFitxerDeClauREL and
// CercaFitxersRelacionatsMapa give 2 instead when the list is gone.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vxz/vxm.h"

// Stored path to output path of one package, sorted by stored path without
// regard to case. Desats[i] is extracted at Sortides[i].
struct TaulaCamins {
    std::vector<std::string> Desats;
    std::vector<std::string> Sortides;
    // Output path (folded) to stored path, for references relative to the
    // file that holds them.
    std::unordered_map<std::string, std::string> DesatDeSortida;
    // Output path (folded) to where a file held apart until re-pointed can
    // be read meanwhile: what reads a file goes there, what names it names
    // its output path.
    std::unordered_map<std::string, std::string> Lectura;
};

// Options of a list.
inline constexpr uint32_t RELACIONATS_MAPA_NOMES_AUXILIARS = 0x200;  // maps: legend series, palettes, symbols only
inline constexpr uint32_t RELACIONATS_DINS_SERIE = 0x400;            // no table fields, no series hierarchy
inline constexpr uint32_t RELACIONATS_SENSE_PRIMER_RASTER = 0x800;   // maps: skip RASTER_1 and RASTER_RGB_1

struct LlistaFitxersRelacionats {
    std::vector<std::string> Camins;  // in the order found
    std::vector<int32_t> Nivells;     // depth at which each was found
    const TaulaCamins* Taula = nullptr;                  // none: files read in place
    const DescripcioPaquetVXZ* Variables = nullptr;      // resolved folders not followed
    uint32_t Opcions = 0;
    int32_t NivellActual = 0;
    // Out of memory emptied the list: the fatal case, told from an ordinary
    // failure by the callers.
    bool Perduda = false;
    std::unordered_set<std::string> Index;  // folded paths already listed
};

// A list of field names; TOTS_CAMPS_CARACTER: every character field.
struct LlistaNomsCamps {
    std::vector<std::string> Noms;
    unsigned Indicadors = 0;
};
inline constexpr unsigned TOTS_CAMPS_CARACTER = 1;

// Where the cells of one chosen character field lie in a DBF file.
struct PlaCampCaracter {
    uint8_t Amplada = 0;
    uint64_t OffsetPrimeraCella = 0;  // from the start of the file
    uint32_t Salt = 0;                // record length minus width
};

// One field of a DBF header: width and type.
struct CampDBFSimple {
    uint8_t Amplada = 0;
    char Tipus = 'C';
    std::string Nom;
};

// The header of a DBF file as the installer reads it.
struct CapcaleraDBFSimple {
    uint8_t CodiJocCaracters = 0;
    int JocCaracCpg = 0;  // the code page the .cpg beside names, when the caller reads it
    bool SubstitucioInformada = false;
    uint32_t nRegistres = 0;
    uint16_t OffsetPrimerRegistre = 0;
    uint16_t BytesPerRegistre = 0;
    std::vector<CampDBFSimple> Camps;
};

// --- Path table and list ------------------------------------------------------

// The table of a package's entries (out of memory: std::bad_alloc).
TaulaCamins CreaTaulaCamins(const CapcaleraPaquetVXZ& paquet);
void BuidaTaulaCamins(TaulaCamins& taula);
// Case-blind order of paths, '/' and '\' equal.
int ComparaCaminsDesats(const std::string& a, const std::string& b);
// The output path of a stored path ('/' read as '\' unless a URL), else the
// path itself, to read: where a held file lies meanwhile; CercaCamiDesat gives
// the output path, or none when absent.
std::string TradueixCamiDesat(const std::string& cami, const TaulaCamins* taula);
std::optional<std::string> CercaCamiDesat(const std::string& cami, const TaulaCamins* taula);
// The stored path of an output path, or none.
std::optional<std::string> CercaCamiDesatDeSortida(const std::string& sortida, const TaulaCamins* taula);

int AfegeixALlistaFitxersRelacionats(LlistaFitxersRelacionats& llista, const std::string& cami);
int EsALlistaFitxersRelacionats(const LlistaFitxersRelacionats& llista, const std::string& cami);
void BuidaLlistaFitxersRelacionats(LlistaFitxersRelacionats& llista);

// --- Collectors ---------------------------------------------------------------

int CercaFitxersRelacionats(LlistaFitxersRelacionats& llista, const std::string& cami);
int CercaFitxersRelacionatsExecutable(LlistaFitxersRelacionats& llista, const std::string& cami);
int CercaFitxersRelacionatsRaster(LlistaFitxersRelacionats& llista, const std::string& cami);
int CercaFitxersRelacionatsVec(LlistaFitxersRelacionats& llista, const std::string& cami);
int CercaFitxersRelacionatsPunts(LlistaFitxersRelacionats& llista, const std::string& cami);
int CercaFitxersRelacionatsArcs(LlistaFitxersRelacionats& llista, const std::string& cami);
int CercaFitxersRelacionatsPoligons(LlistaFitxersRelacionats& llista, const std::string& cami);
int CercaFitxersRelacionatsDBF(LlistaFitxersRelacionats& llista, const std::string& dbf,
                               const LlistaNomsCamps* camps);
int CercaFitxersRelacionatsREL(LlistaFitxersRelacionats& llista, const std::string& rel);
int CercaFitxersRelacionatsMapa(LlistaFitxersRelacionats& llista, const std::string& mapa);
int CercaFitxersRelacionatsHTML(LlistaFitxersRelacionats& llista, const std::string& pagina);
int AfegeixFitxersDeLlistaText(LlistaFitxersRelacionats& llista, const std::string& fitxer_llista);
int AfegeixFitxerDeClauREL(const std::string& seccio, const char* prefix, const std::string& clau,
                           bool salta_automatic, std::string& sortida, const std::string& rel,
                           LlistaFitxersRelacionats& llista);

// --- Path helpers ---------------------------------------------------------------

// Cleans a reference read from a file and makes it full against the
// referring file: 0, or 1 for a blank reference, a URL or a failed join.
int CompletaCamiRelacionat(std::string& referencia, const std::string& fitxer_referent);
// 0 when the reference names a readable file (see the collectors).
int NormalitzaCamiRelacionat(std::string& referencia, const std::string* fitxer_referent,
                             const TaulaCamins* taula);
// The path without an anchor (htm, html) or a "/R" option (dbf), and without
// HTML tags.
std::string TreuSufixCamiSegonsExtensio(const std::string& cami, const std::string& extensio);
int ComprovaFitxerRelacionatExisteix(const LlistaFitxersRelacionats& llista, const std::string& cami);
void InformaFitxerRelacionatNoTrobat(const LlistaFitxersRelacionats& llista, const std::string& cami);
// 0 when the first n characters match, case and separators ignored; the
// comparison stops at the end of a.
int ComparaCaminsSenseMajuscules(const std::string& a, const std::string& b, size_t n);
int EsCamiSotaDirectorisLlista(const std::string& cami, const DescripcioPaquetVXZ* variables);
// 0 found, 1 file missing, 2 label missing.
int LlegeixValorLiniaFitxerText(const std::string& base, const char* extensio, const char* etiqueta,
                                std::string& valor, const std::string& fitxer_referent, int n,
                                const TaulaCamins* taula);
std::optional<std::string> CercaFitxerArcDePoligons(const std::string& poligons, const TaulaCamins* taula);
std::string CercaRELDeFitxerBanda(const std::string& raster, const TaulaCamins* taula);
int DonaCampsHipervincleREL(const std::string& prefix_seccio, const std::string& rel, const std::string& dbf,
                            LlistaNomsCamps& camps, const LlistaFitxersRelacionats& llista);
int DonaCampsSimbolsDBF(LlistaNomsCamps& camps, const std::string& dbf, const LlistaFitxersRelacionats& llista);
void AlliberaLlistaNomsCamps(LlistaNomsCamps& camps);
// The header and field descriptors of an open DBF: 0, or 1 after a message.
int LlegeixCampsDBFSimple(std::FILE* f, const std::string& nom, CapcaleraDBFSimple& capcalera);
int DonaCampsCaracterDBF(std::FILE* f, const std::string& nom, CapcaleraDBFSimple& capcalera,
                         std::vector<PlaCampCaracter>& pla, const LlistaNomsCamps* camps);
std::string DonaDirectoriComuLlistaCamins(const std::vector<std::string>& camins, size_t n);
int ExtreuValorDeLiniaClau(std::string& valor, const char* prefix, const std::string& clau, bool salta_automatic,
                           const std::string& linia);
int ComprovaFormatFitxerDVA(const std::string& fitxer);

// The lines of a text file, whole (CR and LF removed); none when it cannot be read.
std::optional<std::vector<std::string>> LlegeixLiniesFitxer(const std::string& nom);
// Documentation-form line: longer than 12 characters, ':' as the 13th.
bool EsLiniaDocumentacio(const std::string& linia);
