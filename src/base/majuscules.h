// The comparison rules that ignore case. Each rule has one name; a caller picks
// the rule its format needs:
//   ASCII      only A-Z and a-z fold (markup, URL schemes, protocol words);
//   ANSI       the suite's fixed 1252 table (what ConverteixAMajusculesANSI
//              gives, whatever the program's code page);
//   file name  as Windows folds file names of the 1252 repertoire (every
//              accented letter, and the pairs of 0x8A-0x9F);
//   case hook  the program's current case hooks (general/cadenes.h, since the
//              hooks are the general library's state).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// --- ASCII -----------------------------------------------------------------

constexpr char MajusculaASCII(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char MinusculaASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string MajusculesASCII(std::string_view text);
std::string MinusculesASCII(std::string_view text);
bool IgualsSenseMajusculesASCII(std::string_view a, std::string_view b);
bool ComencaSenseMajusculesASCII(std::string_view text, std::string_view prefix);

// --- ANSI 1252, the suite's fixed table ----------------------------------
// Character functions take one byte as an int (a negative char value is read
// as its byte) and give the converted byte as 0-255.

int ConverteixCaracterAMajusculaANSI(int c);
int ConverteixCaracterAMinusculaANSI(int c);
std::string& ConverteixAMajusculesANSI(std::string& text);
std::string& ConverteixAMinusculesANSI(std::string& text);
bool IgualsSenseMajusculesANSI(std::string_view a, std::string_view b);
bool ComencaSenseMajusculesANSI(std::string_view text, std::string_view prefix);

// --- File names --------------------------------------------------------------

// A name (1252) in capitals as Windows compares file names: the accented
// letters of 1252 included, nothing else changed.
std::string MajusculesNomFitxer(std::string_view nom);
bool IgualsNomsFitxer(std::string_view a, std::string_view b);
bool ComencaNomFitxer(std::string_view text, std::string_view prefix);
// The same rule over UTF-8 names (Linux folder entries).
bool IgualsNomsFitxerUtf8(std::string_view a, std::string_view b);
// Capital of a code point as Windows folds file names of the 1252 repertoire.
char32_t MajusculaNom(char32_t c);
// A UTF-8 name in those capitals (each code point folded, invalid bytes kept
// apart): the key under which names that rule makes equal meet, ordered as
// their code points.
std::string ClauNomFitxerUtf8(std::string_view nom);
// A hash of that key, made without it for an ASCII name: names the rule makes
// equal hash alike.
size_t HashNomFitxerUtf8(std::string_view nom);
