// Query-string routines for programs that answer a web server as gateway
// scripts: the variables of a URL-encoded query, a variable copied into a
// cell of a table record, the catalogue language of the query, a one-byte
// file under a new name, and an image deleted with its REL file.
//
// Decoding: '+' is a blank; '%' and two hexadecimal digits give that byte
// (a decoded carriage return is dropped, "%00" refuses the query); a '%'
// with fewer than two characters after it ends the walk with no result (the
// query is refused), one followed by two that are not both hexadecimal
// digits stands for itself. '&' ends a pair; the first '=' of a pair ends
// its name and any further '=' is dropped.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

struct DescriptorTaulaDBF;

// Result of the pair reader.
inline constexpr int PARELL_CGI_LLEGIT = 0;
inline constexpr int PARELL_CGI_FINAL = 1;
inline constexpr int PARELL_CGI_REFUSAT = 2;  // "%00" or a '%' cut short: the walk ends

// The next pair: a query given starts at its beginning, none goes on where
// the previous call stopped. A pair without '=' is skipped.
int LlegeixParellConsultaCGI(std::string& nom, std::string& valor, const char* consulta);
// The value of occurrence n (from 0) of the variable (flags bit 1: the name
// compared blind to case), or none. With a buffer size (mida, terminator
// included) a longer value is refused (none), never cut.
std::optional<std::string> DonaValorVariableConsultaCGI(const std::string& nom, const std::string& consulta, int n,
                                                        unsigned indicadors, size_t mida = 0);
inline constexpr unsigned CGI_SENSE_MAJUSCULES = 1;

// The variable into the record's cell of the field (padded with blanks or
// cut to the field's width): 0, or 1 after a text on standard output.
int OmpleCampDeVariableCGI(const DescriptorTaulaDBF& taula, std::string& registre, const std::string& camp,
                           const std::string& variable, const std::string& consulta);
// 0 "cat", 2 "spa", 1 "eng" (variable LANGUAGE, case ignored), else 3.
int DonaIdiomaConsultaCGI(const std::string& consulta);
// The new file's full name, or none (after a message).
std::optional<std::string> GeneraFitxerUnByte(const std::string& carpeta, const std::string& base, int n);
// 0 when the image's REL was deleted; otherwise the non-zero result of the
// access test or of the deletion.
int EsborraImatgeIREL(const std::string& imatge);
void MostraMissatgeSimple(const std::string& text);

// Forgets the position of the pair reader (tests).
void ReiniciaConsultaCGI();
