// Operations on INI files built on the INI cache: whether a section or key
// exists, numbered keys and sections (a name followed by 1, 2, ...), lists of
// section and key names, and whole sections read, written or renamed.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// 1 when the section exists and has at least one key, else 0.
int ExisteixSeccioINI(const std::string& seccio, const std::string& fitxer);
// 1 when the key exists (even with an empty value), else 0.
int ExisteixClauINI(const std::string& seccio, const std::string& clau, const std::string& fitxer);

// How many of the keys prefix1, prefix2, ... come before the first missing
// one, or (unless buides_valides is 1) the first with an empty value.
int DonaNombreClausNumeradesINI(const std::string& seccio, const std::string& prefix,
                                const std::string& fitxer, int buides_valides);
// How many of the sections prefix1, prefix2, ... (from prefix0) exist before
// the first that does not.
int DonaNombreSeccionsNumeradesINI(const std::string& prefix, const std::string& fitxer);
int DonaNombreSeccionsNumeradesDesDeZeroINI(const std::string& prefix, const std::string& fitxer);

// Delete prefix<primer> ... prefix<darrer>, stopping at the first missing key
// (at the first section without keys). 0, or 1 after message 40.
int EsborraClausNumeradesINI(const std::string& seccio, const std::string& prefix,
                             const std::string& fitxer, unsigned primer, unsigned darrer);
int EsborraSeccionsNumeradesINI(const std::string& prefix, const std::string& fitxer,
                                unsigned primer, unsigned darrer);

// Section names, or the key names of a section, in file order.
std::vector<std::string> DonaLlistaSeccionsINI(const std::string& fitxer);
std::vector<std::string> DonaLlistaClausINI(const std::string& fitxer, const std::string& seccio);
// Section names that begin (end) with the given text, ignoring case, in file
// order; without it when treu is set.
std::vector<std::string> DonaLlistaSeccionsAmbPrefixINI(const std::string& fitxer,
                                                        const std::string& prefix, bool treu);
std::vector<std::string> DonaLlistaSeccionsAmbSufixINI(const std::string& fitxer,
                                                       const std::string& sufix, bool treu);
// The first section name that begins with the prefix (without it when treu is
// set); none when no name matches, an empty text when the file has no sections.
std::optional<std::string> DonaPrimeraSeccioAmbPrefixINI(const std::string& fitxer,
                                                         const std::string& prefix, bool treu);

// Deletes every section that has no key.
void EsborraSeccionsBuidesINI(const std::string& fitxer);

// A whole section as a list: "key=value" strings in file order (values quoted
// as in the file), each followed by a NUL. The result holds at most mida - 2
// characters: when the list does not fit it is cut there, and mida_completa
// (when given) receives the size the whole list needs. A missing section
// gives an empty list.
std::string LlegeixSeccioINI(const std::string& seccio, size_t mida, const std::string& fitxer,
                             size_t* mida_completa);
// Replaces the section (keeping its place and its comment) or adds it at the
// end, from a list of "key=value" strings each followed by a NUL. 1, or 0 on
// failure (a string holding a line break or beginning with '[', and a section
// name holding ']', are refused).
int EscriuSeccioINI(const std::string& seccio, const std::string& text, const std::string& fitxer);
// Gives a section a new name (it goes to the end of the file). 0, or 1 when
// the file cannot be read or the section cannot be written under the new
// name (it is then written back under the old one).
int RenombraSeccioINI(const std::string& nou, const std::string& vell, const std::string& fitxer);

// Removes a leading and a trailing double quote when both are there.
std::string& TreuCometesExtremes(std::string& text);
