// Small text functions: blanks and trims, bounded copies, quoting, splitting
// and counting, escapes, lists of strings ended by an empty string, wide
// strings, and the suite's own rules for number texts.
// "Blank" means a blank or a tab. Text is ANSI 1252 bytes.
//
// The pure helpers (blank sets, trims by set, hex digits, line splitting,
// wide strings to 1252) and the fixed comparison rules live in src/base and
// are offered here too; the case-hook rule is this module's.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cadenes.h"
#include "base/cp1252.h"
#include "base/majuscules.h"

struct FormatNombre;

// --- Blanks, trims and line ends -------------------------------------------

int EsCadenaEnBlanc(std::string_view text);
// 1 when the text begins with a blank, or is longer than one character and
// ends with one.
int TeBlancsExtrems(std::string_view text);
std::string& TreuBlancsInicials(std::string& text);
std::string& TreuBlancsFinals(std::string& text);
std::string& TreuBlancsExtrems(std::string& text);
// In a field of n characters: when it begins with blanks they are removed and
// the text is cut at the end of the field; otherwise unchanged.
std::string& TreuBlancsInicialsDeCamp(std::string& text, size_t n);
// When the n-th character (from 1) is a blank, the text is cut after the last
// other character before it; otherwise, and for n 0, unchanged.
std::string& TreuBlancsFinalsDesDe(std::string& text, size_t n);
// Tabs become blanks, then every run of blanks becomes one blank.
std::string& NormalitzaBlancs(std::string& text);
// Removes trailing CR and LF; 1 when any was removed.
int TreuSaltsLiniaFinals(std::string& text);
std::string& ConverteixLFaCRLF(std::string& text);
std::string& ConverteixCRLFaLF(std::string& text);
// Removes trailing blanks, the last word and the blanks before it.
std::string& TreuDarreraParaula(std::string& text);

// --- Copies and appends ----------------------------------------------------

// At most mida - 1 characters of the text.
std::string CopiaCadenaLimitada(std::string_view text, size_t mida);
// Appends what fits in a buffer of mida characters in all (terminator included).
std::string& ConcatenaCadenaLimitada(std::string& buffer, std::string_view text, size_t mida);
// Appends at most n - 1 characters of the text.
std::string& AfegeixCadenaLimitada(std::string& buffer, std::string_view text, size_t n);
std::string DuplicaCadenaAmbPrefix(std::string_view text, char c);
// A copy with room for at least mida characters.
std::string DuplicaCadenaMidaMinima(std::string_view text, size_t mida);
// Room for n characters; a longer text is cut at n.
std::string& RedimensionaCadena(std::string& text, size_t n);
// 0, or 1 on out of memory (no message; the string is unchanged).
int AfegeixACadenaDinamica(std::string& cadena, std::string_view text);
// A label without its first '&'; a blank label gives an empty text.
std::string CopiaTextSenseAccelerador(std::string_view text);
std::string CopiaTextSensePuntsSuspensius(std::string_view text);
std::string& TreuCaracterFinal(std::string& text, char c);
std::string CopiaTextSenseCaracterFinal(std::string_view text, char c);

// --- Quotes and delimiters -------------------------------------------------

// Keeps the first n characters, in double quotes.
std::string& PosaEntreCometes(std::string& text, size_t n);
std::string& PosaCometesSiBlancsExtrems(std::string& text);
// Quotes when the text begins with a double quote or has blanks at its ends.
std::string& PosaCometesSiCal(std::string& text);
// The same on an owned string: 0, or 1 after message 264 on out of memory.
int PosaCometesSiBlancsExtremsDinamica(std::string& text);
int PosaCometesSiCalDinamica(std::string& text);
std::string& TreuCometesDobles(std::string& text);
std::string& TreuCometesSimples(std::string& text);
// Opening delimiter, the text with every delimiter doubled, closing delimiter.
std::string& EnvoltaIDuplicaDelimitadors(std::string& text, char obertura, char tancament);

// --- Search, split and count -----------------------------------------------

std::string& SubstitueixCaracter(std::string& text, char c, char d);
// Every occurrence, left to right, without rescanning the replacement.
std::string& SubstitueixSubcadena(std::string& text, std::string_view de, std::string_view a);
// Equal, or beginning with the prefix, ignoring case by the program's case
// hooks (jocarac.h); base/majuscules.h has the fixed rules.
bool IgualsSenseMajuscules(std::string_view a, std::string_view b);
bool ComencaSenseMajuscules(std::string_view text, std::string_view prefix);
// Position of the first occurrence ignoring ASCII case (accented letters
// match only themselves), or npos; an empty pattern is found at 0.
size_t CercaSubcadenaSenseMajuscules(std::string_view text, std::string_view patro);
size_t ComptaCaracter(std::string_view text, char c);
// Non-overlapping occurrences.
size_t ComptaSubcadena(std::string_view text, std::string_view patro);
// Cuts the text at the first c; the rest after it, or none.
std::optional<std::string> SeparaPerCaracter(std::string& text, char c);
// Cuts the text at the first occurrence; the rest after the whole pattern, or none.
std::optional<std::string> SeparaPerSubcadena(std::string& text, std::string_view patro);
size_t ComptaParaules(std::string_view text);
// Characters other than blank, tab, '.', ',', ';', ':' and '"'.
size_t ComptaCaractersSignificatius(std::string_view text);
// An identifier of n characters made from a text: 1 when it is the text's
// start with separators as '_', 0 when made of upper-case word blocks.
int AbreviaTextEnNom(std::string_view text, std::string& nom, size_t n);

// --- Lists of strings ended by an empty string -----------------------------
// The bytes as they stand: every string ends with a NUL and the list with a
// second NUL ("a\0b\0\0").

// Bytes up to and including the final NUL.
size_t DonaMidaLlistaDobleNul(std::string_view llista);
// Offset of the final empty string.
size_t DonaFinalLlistaDobleNul(std::string_view llista);
// The i-th string (from 0); past the end, the final empty string.
std::string_view DonaElementLlistaDobleNul(std::string_view llista, size_t i);
std::string DuplicaLlistaDobleNul(std::string_view llista);
// Cuts the text at every c and ends the list; the number of strings.
size_t SeparaEnLlistaDobleNul(std::string& text, char c);
// Joins the strings with c between them; the number of strings.
size_t UneixLlistaDobleNul(std::string& llista, char c);

// --- Escapes ---------------------------------------------------------------

// "\n", "\r", "\t" become LF, CR, tab; other sequences stay as they are.
std::string& InterpretaSequenciesEscapament(std::string& text);
// C escapes \a \b \f \n \r \t; a backslash before any other character is dropped.
std::string& InterpretaSequenciesEscapamentC(std::string& text);
// The reverse of the above for control characters, '"' and '\'; the text
// never exceeds mida - 1 characters (its end is dropped to make room).
std::string& EscapaCaractersControl(std::string& text, size_t mida);
// A text of the program (1252) made safe for a terminal: every byte that
// would reach it as a control character (C0 but those in conservats, DEL,
// and the five bytes 1252 leaves undefined, which become the C1 controls
// U+0081, U+008D, U+008F, U+0090, U+009D) written as \xHH. Backslashes stay:
// a caller whose text may hold "\x" escapes them first.
std::string EscapaControlsTerminal(std::string_view text, std::string_view conservats = "\t\n");
// Whether a character (a code point) reaches a terminal as a control: C0 but
// those in conservats, DEL, C1. The one rule of both escapes.
bool EsControlTerminal(char32_t c, std::string_view conservats);
// The same for a UTF-8 text (a Linux path, a command line's argument, a line
// read): every control character, and every byte that begins no valid
// sequence, as \xHH; every other character as it stands.
std::string EscapaControlsTerminalUtf8(std::string_view text, std::string_view conservats = "\t\n");

// --- Bits, wide strings and the system's number format ---------------------

// Bit n (0 the lowest); n above 7 changes nothing and tests 0.
void NetejaBit(unsigned char& byte, unsigned n);
void PosaBit(unsigned char& byte, unsigned n);
int EsBitPosat(unsigned char byte, unsigned n);
unsigned char DonaXorCaracters(std::string_view text);

// 0, or 1 after the system's error text when it needs more than mida bytes
// (the buffer is left empty).
int CopiaCadenaAmplaEnANSI(std::u16string_view text, std::string& buffer, size_t mida);

// The number text in the caller's format: 0; 1 with the text unchanged
// (bounded) after a console note when the system refuses it or no format is given.
int FormataNombreSistema(std::string_view text, std::string& buffer, size_t mida,
                         const FormatNombre* format);

// --- Number texts ----------------------------------------------------------

std::string FormataRealDigitsSignificatius(int n, double valor);
// "%.*f", or "%.*E" beyond 1e16 or below 1e-16 in magnitude; "NAN".
std::string FormataRealDecimals(int decimals, double valor);
std::string FormataRealDecimalsAmplada(int amplada, int decimals, double valor);
// The same with the bounds 1e7 and 1e-7.
std::string FormataRealFloatDecimals(int decimals, float valor);
std::string FormataRealFloatAmplada(int amplada, int decimals, float valor);
std::string FormataReal7Decimals(double valor);
// Trailing zeros of the mantissa after its point, and a bare point, removed.
std::string& TreuZerosDecimalsFinals(std::string& text);
// The number text padded to 16 (7) significant digits, for "%lf" after it.
std::string CompletaDigitsSignificatius(std::string_view text);
std::string CompletaDigitsSignificatiusFloat(std::string_view text);
int DonaNombreDecimalsText(std::string_view text);

inline constexpr int NO_ES_NUMERO = 0;
inline constexpr int ES_ENTER_PETIT = 1;
inline constexpr int ES_ENTER = 2;
inline constexpr int ES_REAL = 3;
inline constexpr int ES_TEXT_BUIT = 4;
// One of the above; a decimal comma becomes a point in the text. The decimals
// are the digits after the point (-1 without a point, 0 unless a real).
int DonaTipusNumeroText(std::string& text, int* decimals = nullptr);
// sscanf over the first n characters (or up to a NUL) of a text.
int EscanejaTextComptat(const char* text, size_t n, const char* format, ...)
    __attribute__((format(scanf, 3, 4)));
