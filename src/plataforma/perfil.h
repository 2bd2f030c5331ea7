// The profile functions of Windows: INI files such as win.ini, iexplore.ini
// and the browsers' own, read and written one call at a time with Windows'
// rules (not through the suite's INI cache, whose quoting, merging and
// messages these files never had).
//
// A file name without a drive or a leading separator lies in the Windows
// folder. Files are kept in code page 1252, as the program's texts are.
// Sections and keys are found without regard to case; the first section and
// the first key of a name count. Reads never fail: a missing file, section or
// key gives the default. Every write goes to disk at once, through a sibling
// temporary file renamed over the old one, keeping the file's line ends (CRLF
// for a new file); in a run (lot_execucio.h) the files are kept in memory
// and each changed one is written once, when the run publishes its files.
#pragma once
#include <string>
#include <vector>

inline constexpr const char* FITXER_WIN_INI = "win.ini";

// The Windows folder (sistema.ini), in Windows form without a final separator.
std::string DonaDirectoriWindows();

// The full program name of a profile file (a bare name in the Windows folder).
std::string DonaCamiFitxerPerfil(const std::string& fitxer);

// The value of a key, blanks and tabs trimmed and one pair of enclosing quotes
// (double or single) removed; the default, without its trailing blanks, when
// the key is missing.
std::string LlegeixCadenaPerfil(const std::string& seccio, const std::string& clau,
                                const std::string& defecte,
                                const std::string& fitxer = FITXER_WIN_INI);

// Sets a key, replacing its value in place or adding it at the end of its
// section (the section at the end of the file, the file made when missing).
// 1 done, 0 failure: the file cannot be written, or a name or value holds a
// line break (which would make keys of its own), or the key is empty or holds
// '=', or the section is empty or holds ']'.
int EscriuCadenaPerfil(const std::string& seccio, const std::string& clau, const std::string& valor,
                       const std::string& fitxer = FITXER_WIN_INI);

// Deletes every key of the name in the section; 1 also when there was none.
int EsborraClauPerfil(const std::string& seccio, const std::string& clau,
                      const std::string& fitxer = FITXER_WIN_INI);

// Deletes every section of the name with all its lines; 1 also when there was none.
int EsborraSeccioPerfil(const std::string& seccio, const std::string& fitxer = FITXER_WIN_INI);

// The lines of a section that are not comments or blank, trimmed, keys as
// "key=value" (the value as written, quotes kept); empty when it is missing.
std::vector<std::string> LlegeixSeccioPerfil(const std::string& seccio,
                                             const std::string& fitxer = FITXER_WIN_INI);

// Replaces the contents of a section with the given lines ("key=value"),
// adding the section when missing; 1 done, 0 failure (as EscriuCadenaPerfil;
// a line with a line break, or one that begins with '[', is refused).
int EscriuSeccioPerfil(const std::string& seccio, const std::vector<std::string>& linies,
                       const std::string& fitxer = FITXER_WIN_INI);


// In a run: each changed file goes to the run's batch, its Linux path added
// to escrits, or to fallits when it could not be written; every file kept
// is forgotten.
void DesaPerfilsExecucio(std::vector<std::string>& escrits, std::vector<std::string>& fallits);
