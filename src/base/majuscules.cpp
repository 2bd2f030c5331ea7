/*
 * Folds letter case under the ASCII, ANSI and file name rules, to convert texts and to compare
 * them. The comparisons go through Iguals and Comenca, which take the rule as a function on one
 * character, except those on UTF-8 names, which compare decoded code points. The ANSI rule reads
 * two tables built at compile time, and the file name rule rests on MajusculaNom. For UTF-8 names
 * the key, the hash and the equality must agree on which names are the same, so a change to one,
 * or to its ASCII shortcut, must be made in the others.
 */
#include "base/majuscules.h"

#include <algorithm>

#include "base/cp1252.h"

namespace {

// A negative char becomes its value 128-255 here; used directly as an index it would fall before
// the start of a table.
unsigned char Byte(int c) { return static_cast<unsigned char>(c); }

// The suite's ANSI table: ÁÀÉÈÍÌÓÒÚÙÏÜÇÑÄÃÂÅËÊÌÎÖÔÕÙÛÝÐ and their small letters.
constexpr char MAJUSCULES_ANSI[] =
    "\xC1\xC0\xC9\xC8\xCD\xCC\xD3\xD2\xDA\xD9\xCF\xDC\xC7\xD1\xC4\xC3\xC2\xC5\xCB\xCA\xCC\xCE\xD6\xD4\xD5"
    "\xD9\xDB\xDD\xD0";
constexpr char MINUSCULES_ANSI[] =
    "\xE1\xE0\xE9\xE8\xED\xEC\xF3\xF2\xFA\xF9\xEF\xFC\xE7\xF1\xE4\xE3\xE2\xE5\xEB\xEA\xEC\xEE\xF6\xF4\xF5"
    "\xF9\xFB\xFD\xF0";
// 29 letters and the NUL. The two strings pair up by position and FesTaulaCas takes the length of
// one for both, so a letter added to one needs its partner at the same place in the other.
static_assert(sizeof(MAJUSCULES_ANSI) == 30 && sizeof(MINUSCULES_ANSI) == 30);

// Every byte's image, made once: the first place of a letter in the table
// rules, as a search of it would find.
struct TaulaCas {
    unsigned char imatge[256];
};

constexpr TaulaCas FesTaulaCas(const char* de, const char* a, unsigned char ascii_de, int desplacament)
{
    TaulaCas t{};
    // Starts with each byte as its own image, apart from the 26 ASCII letters, which move by 32 up
    // or down.
    for (int b = 0; b < 256; ++b)
        t.imatge[b] = static_cast<unsigned char>(b >= ascii_de && b <= ascii_de + 25 ? b + desplacament : b);
    // Runs backwards so that, for a repeated letter, its first place is written last and wins. The
    // start at size minus 2 skips the NUL.
    for (int i = static_cast<int>(sizeof(MAJUSCULES_ANSI)) - 2; i >= 0; --i)
        t.imatge[static_cast<unsigned char>(de[i])] = static_cast<unsigned char>(a[i]);
    return t;
}

// Letters outside the strings keep their value: 0xF8 and 0x9A are unchanged under this rule, while
// the file name rule folds both.
constexpr TaulaCas A_MAJUSCULES_ANSI = FesTaulaCas(MINUSCULES_ANSI, MAJUSCULES_ANSI, 'a', 'A' - 'a');
constexpr TaulaCas A_MINUSCULES_ANSI = FesTaulaCas(MAJUSCULES_ANSI, MINUSCULES_ANSI, 'A', 'a' - 'A');

char MajusculaNomByte(char c)
{
    // Goes through Unicode and back: 0x9A is U+0161, its capital U+0160 is 0x8A. The capitals of
    // 1252 letters that MajusculaNom gives are in 1252 too, so the -1 result does not arise.
    return static_cast<char>(ByteDeCodi1252(MajusculaNom(CodiDeByte1252(Byte(c)))));
}

template <typename Regla>
bool Iguals(std::string_view a, std::string_view b, Regla regla)
{
    // The sizes must be compared first, because std::equal reads as many characters from b as a
    // has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return regla(x) == regla(y); });
}

template <typename Regla>
bool Comenca(std::string_view text, std::string_view prefix, Regla regla)
{
    // The size test keeps a short text from matching; an empty prefix matches any text.
    return text.size() >= prefix.size() && Iguals(text.substr(0, prefix.size()), prefix, regla);
}

int MajusculaANSI(char c) { return ConverteixCaracterAMajusculaANSI(Byte(c)); }

}  // namespace

// Capital of a code point as Windows folds file names of the 1252 repertoire.
char32_t MajusculaNom(char32_t c)
{
    // 0xF7 is the division sign, and 0x20 below it is the multiplication sign, so it is left out.
    // The capital of 0xFF is not 0x20 below it either and comes from the switch.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 0x20;
    switch (c) {
    case 0x0161: return 0x0160;
    case 0x0153: return 0x0152;
    case 0x017E: return 0x017D;
    case 0x00FF: return 0x0178;
    default: return c;
    }
}

std::string MajusculesASCII(std::string_view text)
{
    std::string r(text);
    std::transform(r.begin(), r.end(), r.begin(), MajusculaASCII);
    return r;
}

std::string MinusculesASCII(std::string_view text)
{
    std::string r(text);
    std::transform(r.begin(), r.end(), r.begin(), MinusculaASCII);
    return r;
}

bool IgualsSenseMajusculesASCII(std::string_view a, std::string_view b) { return Iguals(a, b, MinusculaASCII); }

bool ComencaSenseMajusculesASCII(std::string_view text, std::string_view prefix)
{
    return Comenca(text, prefix, MinusculaASCII);
}

int ConverteixCaracterAMajusculaANSI(int c) { return A_MAJUSCULES_ANSI.imatge[Byte(c)]; }
int ConverteixCaracterAMinusculaANSI(int c) { return A_MINUSCULES_ANSI.imatge[Byte(c)]; }

// Changes the caller's string in place and returns that same string, so calls can be chained.
std::string& ConverteixAMajusculesANSI(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(ConverteixCaracterAMajusculaANSI(Byte(c)));
    return text;
}

std::string& ConverteixAMinusculesANSI(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(ConverteixCaracterAMinusculaANSI(Byte(c)));
    return text;
}

bool IgualsSenseMajusculesANSI(std::string_view a, std::string_view b) { return Iguals(a, b, MajusculaANSI); }

bool ComencaSenseMajusculesANSI(std::string_view text, std::string_view prefix)
{
    return Comenca(text, prefix, MajusculaANSI);
}

std::string MajusculesNomFitxer(std::string_view nom)
{
    std::string r(nom);
    std::transform(r.begin(), r.end(), r.begin(), MajusculaNomByte);
    return r;
}

bool IgualsNomsFitxer(std::string_view a, std::string_view b) { return Iguals(a, b, MajusculaNomByte); }

bool ComencaNomFitxer(std::string_view text, std::string_view prefix) { return Comenca(text, prefix, MajusculaNomByte); }

namespace {

bool EsASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string ClauNomFitxerUtf8(std::string_view nom)
{
    // Gives the same key as the loop below, since under 0x80 MajusculaNom changes just a-z.
    if (EsASCII(nom))
        return MajusculesASCII(nom);
    std::string clau;
    clau.reserve(nom.size());
    // Invalid bytes arrive as U+DC80 to U+DCFF, pass unfolded and are written as three bytes each.
    // The key can therefore be longer than the name and is meant for comparing, not for naming a
    // file.
    for (const char32_t c : DescodificaUtf8(nom))
        AfegeixUtf8(clau, MajusculaNom(c));
    return clau;
}

size_t HashNomFitxerUtf8(std::string_view nom)
{
    // FNV-1a over the key's bytes.
    size_t h = 14695981039346656037ull;
    const auto afegeix = [&h](char c) {
        // Without the cast a negative char would be sign-extended and flip the high bits of h as
        // well.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    };
    // Both branches must feed the same bytes: "Ab" is hashed as 'A', 'B' here without building the
    // key.
    if (EsASCII(nom)) {
        for (const char c : nom)
            afegeix(MajusculaASCII(c));
    } else {
        for (const char c : ClauNomFitxerUtf8(nom))
            afegeix(c);
    }
    return h;
}

bool IgualsNomsFitxerUtf8(std::string_view a, std::string_view b)
{
    // Both names must be ASCII for the shortcut. It folds to small letters and MajusculaNom to
    // capitals, but the same ASCII letters pair up either way.
    if (EsASCII(a) && EsASCII(b))
        return IgualsSenseMajusculesASCII(a, b);
    const std::u32string ca = DescodificaUtf8(a), cb = DescodificaUtf8(b);
    // Sizes are counted in code points, after decoding. An invalid byte matches just the same
    // byte, since MajusculaNom leaves its mark unchanged.
    return ca.size() == cb.size() &&
           std::equal(ca.begin(), ca.end(), cb.begin(),
                      [](char32_t x, char32_t y) { return MajusculaNom(x) == MajusculaNom(y); });
}
