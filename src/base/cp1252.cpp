/*
 * Converts between code page 1252, UTF-8 and UTF-16 by way of Unicode code points. CodiDeByte1252
 * and ByteDeCodi1252 are the two directions of one table, and the text converters run them over a
 * whole string. Going from 1252 to Unicode cannot fail; coming back, a code point without a byte
 * is written as '?'.
 */
#include "base/cp1252.h"

#include <array>

namespace {

// Bytes 0x80-0x9F of 1252; the five it leaves undefined keep their own value.
constexpr std::array<char32_t, 32> CP1252_80_9F = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool EsSuplentAlt(char32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool EsSuplentBaix(char32_t c) { return c >= 0xDC00 && c < 0xE000; }

}  // namespace

char32_t CodiDeByte1252(unsigned char b)
{
    return (b >= 0x80 && b < 0xA0) ? CP1252_80_9F[b - 0x80] : b;
}

int ByteDeCodi1252(char32_t c)
{
    // Code points 0x80-0x9F are left to the table search: U+0081 is found and gives 0x81, but
    // U+0080 is absent and gives -1, since byte 0x80 stands for U+20AC.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (size_t i = 0; i < CP1252_80_9F.size(); ++i)
        if (CP1252_80_9F[i] == c)
            return static_cast<int>(0x80 + i);
    return -1;
}

// Neither surrogates nor values above 0x10FFFF are checked: U+DC80, DescodificaUtf8's mark for an
// invalid byte, is written as three bytes. U+20AC becomes E2 82 AC.
void AfegeixUtf8(std::string& s, char32_t c)
{
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string DescodificaUtf8(std::string_view s)
{
    std::u32string r;
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        // minim is the smallest code point that needs the sequence's length. It rejects overlong
        // forms: E0 80 AF decodes to 0x2F, below 0x800.
        char32_t c = 0, minim = 0;
        if (b < 0x80) {
            r += b;
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            n = 2, c = b & 0x1F, minim = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3, c = b & 0x0F, minim = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4, c = b & 0x07, minim = 0x10000;
        }
        // n stays 0 for a byte that cannot begin a sequence. The length test comes first so that
        // the loop does not read past a sequence cut off by the end of the text.
        bool valid = n > 0 && i + n <= s.size();
        for (size_t k = 1; valid && k < n; ++k) {
            const unsigned char cb = static_cast<unsigned char>(s[i + k]);
            valid = (cb & 0xC0) == 0x80;
            c = (c << 6) | (cb & 0x3F);
        }
        valid = valid && c >= minim && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (valid) {
            r += c;
            i += n;
        } else {
            r += static_cast<char32_t>(0xDC00 + b);
            // Just the one bad byte is consumed, so decoding picks up again at the next: E2 41
            // gives U+DCE2 and then 'A'.
            ++i;
        }
    }
    return r;
}

std::string Cp1252AUtf8(std::string_view text)
{
    std::string r;
    r.reserve(text.size());
    for (char ch : text)
        AfegeixUtf8(r, CodiDeByte1252(static_cast<unsigned char>(ch)));
    return r;
}

std::string Utf8ACp1252(std::string_view text)
{
    std::string r;
    for (char32_t c : DescodificaUtf8(text)) {
        const int b = ByteDeCodi1252(c);
        r += b < 0 ? '?' : static_cast<char>(b);
    }
    return r;
}

std::u16string ConverteixABSTR(std::string_view text)
{
    std::u16string resultat;
    resultat.reserve(text.size());
    for (char c : text)
        resultat += static_cast<char16_t>(CodiDeByte1252(static_cast<unsigned char>(c)));
    return resultat;
}

std::string ConverteixDeCadenaAmpla(std::u16string_view text)
{
    std::string resultat;
    resultat.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Skips the low half of a pair; c still holds the high half, which has no 1252 byte, so
        // the pair gives a single '?'. A lone surrogate gives one as well.
        if (EsSuplentAlt(c) && i + 1 < text.size() && EsSuplentBaix(text[i + 1]))
            ++i;
        const int b = ByteDeCodi1252(c);
        resultat += b < 0 ? '?' : static_cast<char>(b);
    }
    return resultat;
}

// Measures by converting the whole text, so an empty one needs 1 byte.
size_t DonaMidaCadenaAmplaEnANSI(std::u16string_view text) { return ConverteixDeCadenaAmpla(text).size() + 1; }
