/*
 * Trims, splits and formats byte strings without keeping state. The trims search from the ends of
 * the text for a byte outside the caller's blank set and cut there, so a text made only of blanks
 * comes out empty. Line splitting walks the text once, and formatting learns the length of a long
 * result before it allocates for it.
 */
#include "base/cadenes.h"

#include <cstdio>

std::string_view RetallaVista(std::string_view text, std::string_view blancs)
{
    const size_t inici = text.find_first_not_of(blancs);
    if (inici == std::string_view::npos)
        return {};
    // A byte outside the set exists here, so the second search cannot fail: " ab " gives inici 1,
    // last place 2 and length 2.
    return text.substr(inici, text.find_last_not_of(blancs) - inici + 1);
}

std::string Retalla(std::string_view text, std::string_view blancs) { return std::string(RetallaVista(text, blancs)); }

std::string RetallaInici(std::string_view text, std::string_view blancs)
{
    const size_t inici = text.find_first_not_of(blancs);
    return inici == std::string_view::npos ? std::string() : std::string(text.substr(inici));
}

std::string RetallaFinal(std::string_view text, std::string_view blancs)
{
    const size_t fi = text.find_last_not_of(blancs);
    return fi == std::string_view::npos ? std::string() : std::string(text.substr(0, fi + 1));
}

int ValorDigitHex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

unsigned char DonaByteDeDigitsHex(std::string_view text)
{
    auto valor = [](char c) -> unsigned {
        const int v = ValorDigitHex(c);
        return v < 0 ? 0u : static_cast<unsigned>(v);
    };
    // The first digit is the high half, so a lone "7" gives 0x70 and not 0x07.
    unsigned alt = text.size() > 0 ? valor(text[0]) : 0;
    unsigned baix = text.size() > 1 ? valor(text[1]) : 0;
    return static_cast<unsigned char>(alt << 4 | baix);
}

std::vector<std::string> DivideixLiniesText(std::string_view text)
{
    std::vector<std::string> linies;
    size_t inici = 0;
    while (inici < text.size()) {
        size_t fi = text.find('\n', inici);
        if (fi == std::string_view::npos)
            fi = text.size();
        std::string_view linia = text.substr(inici, fi - inici);
        if (!linia.empty() && linia.back() == '\r')
            linia.remove_suffix(1);
        linies.emplace_back(linia);
        // Steps over the line end: "a\n" leaves inici at the size and adds no empty last line,
        // while "a\n\nb" keeps its empty middle line.
        inici = fi + 1;
    }
    return linies;
}

std::string FormataCadenaV(const char* format, va_list arguments)
{
    va_list copia;
    // Formatting uses up a va_list, so the first try works on a copy and leaves arguments whole
    // for the second.
    va_copy(copia, arguments);
    char petit[256];
    int n = std::vsnprintf(petit, sizeof petit, format, copia);
    va_end(copia);
    if (n < 0)
        return {};
    // n leaves out the NUL: 255 characters fit in petit, 256 need the second pass.
    if (static_cast<size_t>(n) < sizeof petit)
        return std::string(petit, static_cast<size_t>(n));
    std::string resultat(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(resultat.data(), resultat.size(), format, arguments);
    resultat.resize(static_cast<size_t>(n));
    return resultat;
}

std::string FormataCadena(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string resultat = FormataCadenaV(format, arguments);
    va_end(arguments);
    return resultat;
}
