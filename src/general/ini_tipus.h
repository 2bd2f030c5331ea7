// Numbers, reals, lists of reals, texts and message references kept as text
// in INI files.
//
// Every read states a default: a missing key gives it silently, a key that is
// malformed or out of range gives it after a warning naming the parameter,
// the file and the value used instead. Writes can skip a value equal to the
// default.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "general/ini.h"

struct ReferenciaMissatge;

// Flags of the writes.
inline constexpr unsigned NO_ESCRIURE_SI_DEFECTE = 1;  // skip a value equal to the default
inline constexpr unsigned SENSE_AVIS_INI = 2;          // no message on failure
inline constexpr unsigned NO_ESCRIURE_SI_BUIT = 4;     // skip a null or blank value
inline constexpr unsigned CAMI_RELATIU_INI = 8;        // a path, written relative to the file's folder

int32_t LlegeixEnterINI(const std::string& fitxer, const std::string& seccio, const std::string& clau,
                        int32_t defecte);
// Ranges are inclusive.
int32_t LlegeixEnterEnRangINI(const std::string& fitxer, const std::string& seccio,
                              const std::string& clau, int32_t minim, int32_t maxim, int32_t defecte);
uint32_t LlegeixEnterSenseSigneEnRangINI(const std::string& fitxer, const std::string& seccio,
                                         const std::string& clau, uint32_t minim, uint32_t maxim,
                                         uint32_t defecte);
// digits: significant digits of the default in the warning.
double LlegeixRealINI(const std::string& fitxer, const std::string& seccio, const std::string& clau,
                      double defecte, int digits);
double LlegeixRealEnRangINI(const std::string& fitxer, const std::string& seccio,
                            const std::string& clau, double minim, double maxim, double defecte,
                            int digits);
// Without any message: an empty or missing value gives the default, a text
// that is no number 0.
uint32_t LlegeixEnterSenseSigneINI(const std::string& seccio, const std::string& clau, uint32_t defecte,
                                   const std::string& fitxer);

// Two reals (three when tercer is given) separated by commas. 0 all read; 1
// the third was missing; 2 the second was missing, an item was wrong or there
// were too many (after a warning for the last two). What is not read takes
// the default.
int LlegeixRealsSeparatsPerComesINI(const std::string& fitxer, const std::string& seccio,
                                    const std::string& clau, double defecte, double& primer,
                                    double& segon, double* tercer);

// 0 written or skipped, 1 not written (message 24 unless SENSE_AVIS_INI).
int EscriuEnterINI(const std::string& fitxer, const std::string& seccio, const std::string& clau,
                   int32_t valor, int32_t defecte, unsigned flags);
// Equal to the default within the tolerance of doubles counts as equal.
int EscriuRealINI(const std::string& fitxer, const std::string& seccio, const std::string& clau,
                  double valor, int digits, double defecte, unsigned flags);
// With NO_ESCRIURE_SI_DEFECTE, written only when the value and the default
// are both given and differ. A null value that is not skipped is written empty.
int EscriuCadenaCondicionalINI(const std::string& fitxer, const std::string& seccio,
                               const std::string& clau, TextINI valor, TextINI defecte, unsigned flags);

// "STB#" and a known message name is a reference by number; anything else a
// literal. 0, or 1 on failure.
int LlegeixReferenciaMissatgeINI(const std::string& fitxer, const std::string& seccio,
                                 const std::string& clau, ReferenciaMissatge& referencia);
int EscriuReferenciaMissatgeINI(const std::string& fitxer, const std::string& seccio,
                                const std::string& clau, const ReferenciaMissatge& referencia);

// The part of a "key=value" line before (after) its first '=', at most mida -
// 1 characters, and the position of the '='; -1 when the line has none (the
// key is then the whole line; the value buffer is left as it was).
int DonaClauDeLiniaClauValor(std::string& buffer, std::string_view linia, size_t mida);
int DonaValorDeLiniaClauValor(std::string& buffer, std::string_view linia, size_t mida);

// Removes the comment and blank lines that begin the file (after writing it
// out of the INI cache). 0, or 1 after a message.
int EsborraComentarisInicialsINI(const std::string& fitxer);
