// Files: the wrappers every file operation goes through, the change stamp,
// the find record, same-file tests, copies of files with their dates and
// attributes, temporary back-up copies, moving contents inside open files,
// readability and writability probes, the overwrite question, deletion of a
// file with its emptied folders, and files on network shares.
//
// Every name passes ConversorsJocCarac.JocCaracProgramaASistema (on a copy)
// before it reaches the platform, and every name coming back passes
// JocCaracSistemaAPrograma. A name longer than the system's 259 characters is
// refused (errno ENAMETOOLONG) rather than cut to another file's name.
//
// Files are replaced, never rewritten in place: a copy or a restore writes a
// temporary file beside the target and renames it over the target, so a
// failure at any point leaves the old target as it was.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "general/datahora.h"
#include "plataforma/fitxers.h"

// --- Wrappers through the name hooks ---

FILE* ObreFitxer(const std::string& nom, const char* mode);
// Mode 0 exists, 2 writable, 4 readable (6 both): 0 when allowed, else -1.
int ComprovaAccesFitxer(const std::string& nom, int mode);
int EsborraFitxer(const std::string& nom);                                // 0 or -1
int CanviaNomFitxer(const std::string& vell, const std::string& nou);     // 0 or -1
// The ATRIBUT_* bits of the file, or -1.
int DonaAtributsFitxer(const std::string& nom);
int PosaAtributsFitxer(const std::string& nom, unsigned atributs);        // 0 or -1
// Clears every attribute of an existing file: 0; 1 after message 93. A file
// whose marks are not the run's to change (FitxerEnllacatAlie, in a root run
// a file with another hard link) is left as it is, 0: the replacement or
// rename that follows takes its name, lending nothing from it.
int TreuAtributsFitxer(const std::string& nom);

// The run time's find record (findfirst/findnext): DOS time and date words
// of the local write time, and the search it belongs to.
struct RegistreCercaFitxer_ffblk {
    uint32_t Atributs = 0;
    uint16_t HoraDOS = 0;
    uint16_t DataDOS = 0;
    uint32_t Mida = 0;  // low 32 bits
    std::string Nom;
    // Entries not yet given and the attribute mask of the search.
    std::vector<EntradaDirectoriPlataforma> Pendents;
    size_t Seguent = 0;
    unsigned Mascara = 0;
};
// Read-only and archive files always match; hidden, system and folder entries
// only when the mask holds their bit. 0 found, -1 none (errno ENOENT).
int TrobaPrimerFitxer_ffblk(const std::string& patro, RegistreCercaFitxer_ffblk& registre, unsigned mascara);
int TrobaSeguentFitxer_ffblk(RegistreCercaFitxer_ffblk& registre);

// The status of a file (0 or -1).
int DonaEstatFitxer(const std::string& nom, EstatFitxerPlataforma& estat);
// Access and modification times (seconds since 1970); null sets both to now.
struct TempsUtime {
    std::time_t acces = 0;
    std::time_t modificacio = 0;
};
int PosaDataFitxerUtime(const std::string& nom, const TempsUtime* temps);  // 0 or -1
// Runs a command line as a program with its arguments (never through a
// shell) and waits for it: its exit code, or -1 when it cannot be started.
int ExecutaOrdreSistema(const std::string& linia);
// A new, empty file of the private temporary folder, reserved for the caller;
// "" on failure.
std::string DonaNomTemporalSistema();
int CreaDirectori(const std::string& nom);           // 0 or -1
int CanviaDirectoriActual(const std::string& nom);   // 0 or -1
int EsborraDirectori(const std::string& nom);        // 0 or -1
// A file, or a folder with all it holds; links removed, never followed.
int EsborraArbre(const std::string& nom);            // 0 or -1
std::string DonaDirectoriActual();                   // "" on failure
// The temporary folder with a trailing separator; "" on failure.
std::string DonaDirectoriTemporalSistema();

// --- Find record ---

struct CercaFitxersOberta {
    std::vector<EntradaDirectoriPlataforma> entrades;
    size_t seguent = 0;
};

struct RegistreCercaFitxer {
    std::optional<CercaFitxersOberta> HandleCerca;  // none: no search open
    uint32_t Atributs = 0;
    // Local times; a time that cannot be converted is all zeros.
    DataHoraSistema DataCreacio;
    DataHoraSistema DataDarrerAcces;
    DataHoraSistema DataDarreraEscriptura;
    uint32_t Mida = 0;  // low 32 bits
    std::string Nom;
};

// 0 found and the record filled; 1 no more files; 2 any other failure (a
// missing file or no match included). On failure no search is left open.
int TrobaPrimerFitxer(const std::string& patro, RegistreCercaFitxer& registre);
int TrobaSeguentFitxer(RegistreCercaFitxer& registre);
void TancaCercaFitxers(RegistreCercaFitxer& registre);

// --- Change stamp, comparisons and sizes ---

struct SegellFitxer {
    uint8_t Valid = 0;
    uint32_t Atributs = 0;
    DataHoraSistema DataDarreraEscriptura;  // local time
    uint32_t Mida = 0;                      // low 32 bits
};

// 1 with the stamp filled; 0 with the stamp invalid after an error message.
int LlegeixSegellFitxer(const std::string& nom, SegellFitxer& segell);
// 0 when either is invalid or they agree; else 4 size, 3 date, 2 time of day,
// 1 attributes (milliseconds are not compared).
int ComparaSegellsFitxer(const SegellFitxer& a, const SegellFitxer& b);

// 1 same file, 0 different, 2 out of memory. A missing name (nullopt) is the
// same only as another missing name. With informa, a "same" answer shows the
// caller's message, or message 88 when it gives none.
int EsElMateixFitxer(std::optional<std::string_view> nom1, std::optional<std::string_view> nom2,
                     bool informa = false, std::string_view missatge = {});
// 1 same size and local write time, 0 they differ, 2 one cannot be found.
int SonIgualsDataIMidaFitxers(const std::string& nom1, const std::string& nom2, bool informa);
// Seconds between the write times (first minus second); 0 below the
// tolerance (0: no tolerance); DIFERENCIA_DATES_ERRONIA when a file is missing.
inline constexpr int32_t DIFERENCIA_DATES_ERRONIA = INT32_MIN;
int32_t ComparaDatesModificacioFitxers(const std::string& nom1, const std::string& nom2, int32_t tolerancia);
int32_t DonaDiferenciaDatesModificacio(const std::string& nom1, const std::string& nom2);
// Size in bytes; -2 cannot be opened (message 3); -1 cannot be measured (message 20).
int64_t DonaMidaFitxer(const std::string& nom);
// Bytes that may still be written where the name lies; -1 when unknown.
int64_t DonaEspaiLliureDisc(const std::string& nom);
// Whether the name is a symbolic link itself (what it leads to aside).
bool EsEnllacSimbolic(const std::string& nom);
// The whole file; none on failure (messages 3, 20 on request; a link of
// another user's, or no regular file, names itself as such). A file larger
// than maxim bytes is not read: none, errno EFBIG, and no message (the
// caller names its limit).
std::optional<std::string> LlegeixFitxerSencer(const std::string& nom, bool informa, uint64_t maxim = UINT64_MAX);
// What stands at a name before it is read, set aside or rewritten (the
// platform's rule on links and special files): 0 a regular file, 1 nothing,
// -1 a file the program must not follow nor touch (errno says why; see
// MostraErrorFitxerNoObert).
int ComprovaFitxerRegular(const std::string& nom);
// The message of a file that did not open, by errno: a link of another
// user's, no regular file, else message 3 "Cannot open %s file.".
void MostraErrorFitxerNoObert(const std::string& nom, int error);

// --- File times (UTC, as the system keeps them) and attributes ---
// A null time is neither read nor set; all null gives 1. A creation time can
// be read but not set here: it is accepted and left as it is.

int DonaDatesFitxer(const std::string& nom, TempsFitxer* creacio, TempsFitxer* escriptura, TempsFitxer* acces);
int PosaDatesFitxer(const std::string& nom, const TempsFitxer* creacio, const TempsFitxer* escriptura,
                    const TempsFitxer* acces);
int DonaDatesFitxerSystemTime(const std::string& nom, DataHoraSistema* creacio, DataHoraSistema* escriptura,
                              DataHoraSistema* acces);
int PosaDatesFitxerSystemTime(const std::string& nom, const DataHoraSistema* creacio,
                              const DataHoraSistema* escriptura, const DataHoraSistema* acces);
// The target gets the source's times, then its attributes. 0, or 1.
int CopiaDatesIAtributsFitxer(const std::string& font, const std::string& desti);

// --- Copies ---

// Copies from the source's position to its end. 0; 1 out of memory; 2 read
// error (message 20); 3 write error (message 40); messages on request.
int CopiaContingutFitxer(FILE* font, FILE* desti, const std::string& nom_font, const std::string& nom_desti,
                         bool informa);
// Copies by streams whatever the mode: 0; 5 the same file (message 88);
// 2 the source cannot be opened (message 3); 3 the target cannot be made
// (message 51) or written (message 40); 1 out of memory.
int CopiaFitxer(const std::string& font, const std::string& desti, int mode);
// 0; 2 the same file; 1 any failure (messages on request). Makes the
// target's folders; the target gets the source's dates and attributes.
int CopiaFitxerAmbDates(const std::string& desti, const std::string& font, bool informa);
// Appends the whole source after the target's end and puts the source's
// position back. 0, or 1 after message 264, 20/19 or 40/24 (empty names:
// the messages without a name).
int AfegeixFitxerAFitxer(FILE* desti, FILE* font, const std::string& nom_desti, const std::string& nom_font);

// The platform's one replacement routine (ReemplacaFitxer) for a name of the
// program: every writer of whole files goes through it. 0, or -1 with errno
// and the old file as it was.
int ReemplacaContingutFitxer(const std::string& nom, const std::function<bool(FILE*)>& escriu);
int ReemplacaContingutFitxer(const std::string& nom, std::string_view contingut);

// --- Temporary back-up copies ---

// A copy of the file in the temporary folder, open "r+b", with its name in
// nom_copia; null and "" on failure.
FILE* CreaCopiaTemporalFitxer(std::string& nom_copia, const std::string& nom);
// Puts the file back as the copy holds it, the copy taking its place: 0;
// 1 the copy cannot be closed; 2 the file cannot be replaced (read-only);
// 3 the copy cannot be put in its place (the copy is then kept). Without a
// copy the file is deleted (9 on failure; a file already gone is fine).
int RestauraFitxerDesDeCopiaTemporal(FILE*& copia, std::string& nom_copia, const std::string& nom);
// Discards the copy: 9 no copy; 1 cannot close; 3 cannot delete; 0.
int EsborraFitxerTemporal(FILE*& copia, std::string& nom_copia);

// --- Contents of open files ---

int CanviaMidaFitxerObert(FILE* f, int64_t longitud);  // 0 or -1
// Moves everything from offset `font` to the end so that it begins at
// `desti`. 0, or 1 after an error message.
int DesplacaContingutFitxer(FILE* f, int64_t desti, int64_t font, const std::string& nom);

// --- Folders, deletion, checks and questions ---

int CreaDirectoriIPares(const std::string& directori);  // 0 or 1
FILE* ObreFitxerCreantDirectoris(const std::string& nom, const char* mode);
// Deletes the file, then its folder and each parent while they are empty,
// never the stop folder. 0, or -1.
int EsborraFitxerIDirectorisBuits(const std::string& nom, std::optional<std::string_view> directori_final);
// Options of EsborraAmbShell.
inline constexpr unsigned ESBORRA_SENSE_PROGRES = 1;
inline constexpr unsigned ESBORRA_A_PAPERERA = 2;
// Deletes a file or a folder with all it holds; to the recycle bin (the
// folder "Paperera" of the system root) on request or in silent mode.
// 0, 1 aborted, 2 error (shown).
int EsborraAmbShell(const std::string& cami, unsigned opcions);
int ComprovaLecturaFitxer(const std::string& nom, bool informa);    // 0 or 1
int ComprovaEscripturaFitxer(const std::string& nom, bool informa); // 0 or 1
// Option of DemanaSobreescriureFitxer: the name is a folder.
inline constexpr unsigned SOBREESCRIURE_DIRECTORI = 8;
int DemanaSobreescriureFitxer(const std::string& nom, unsigned opcions);  // 1 may write, 0 not

// --- Network shares ---

// Shares are folders of the system root, always connected: nothing to do.
void ReconnectaRecursXarxa(const std::string& cami);
// For a file on a share: 1 a fresh local copy, 2 copied now or the share's
// file unreadable, 3 neither readable, 4 failure; for results 1-3 the path
// becomes the local copy's. 0 (the path unchanged) for a file not on a share.
int DonaCopiaLocalFitxerXarxa(std::string& cami);
