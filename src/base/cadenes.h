// Pure text helpers below every layer: named blank sets and trims, hex
// digits, line splitting. Text is bytes of code page 1252; nothing here keeps
// state or touches a file.
#pragma once
#include <cstdarg>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// --- Blank sets ------------------------------------------------------------
// Each test and trim names the set it uses; the sets differ on purpose (the
// formats that read them differ).

// A blank or a tab: fields, arguments, INI and registry lines.
inline constexpr std::string_view BLANCS = " \t";
// Blanks and line ends: markup and line-oriented files read whole.
inline constexpr std::string_view BLANCS_I_SALTS = " \t\r\n";
// White space of the C locale (isspace): catalogue message files.
inline constexpr std::string_view ESPAIS_C = " \t\n\v\f\r";

constexpr bool EsBlanc(char c) { return c == ' ' || c == '\t'; }
constexpr bool EsBlancOSalt(char c) { return EsBlanc(c) || c == '\r' || c == '\n'; }
constexpr bool EsEspaiC(char c) { return EsBlancOSalt(c) || c == '\v' || c == '\f'; }

// The text without the characters of the set at its two ends, at its start,
// at its end.
std::string Retalla(std::string_view text, std::string_view blancs = BLANCS);
// The same as a view into the text, for callers that copy it themselves.
std::string_view RetallaVista(std::string_view text, std::string_view blancs = BLANCS);
std::string RetallaInici(std::string_view text, std::string_view blancs = BLANCS);
std::string RetallaFinal(std::string_view text, std::string_view blancs = BLANCS);

// --- Hex digits ------------------------------------------------------------

// The value of one hex digit, -1 for any other character.
int ValorDigitHex(char c);
// The byte of the first two characters as hex digits (a non-hex digit counts 0).
unsigned char DonaByteDeDigitsHex(std::string_view text);
// The lower-case hex digit of a value 0-15.
constexpr char DigitHex(unsigned valor) { return "0123456789abcdef"[valor & 0xF]; }

// --- Lines -----------------------------------------------------------------

// The lines of a text ended by LF or CR LF (without their ends); a last line
// without an end counts, an empty text has none.
std::vector<std::string> DivideixLiniesText(std::string_view text);

// --- Formatting ------------------------------------------------------------

// printf-style formatting into a std::string.
std::string FormataCadena(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormataCadenaV(const char* format, va_list arguments);

// --- Sets of texts ---------------------------------------------------------

// A set of texts that a part of a longer text (a string_view) looks up
// without a copy.
struct HashTextTransparent {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using ConjuntTextos = std::unordered_set<std::string, HashTextTransparent, std::equal_to<>>;
