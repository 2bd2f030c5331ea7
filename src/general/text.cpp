#include "general/text.h"

#include <cstdio>
#include <vector>

#include "general/stb.h"

std::string FormataCadenaV(const char* format, va_list arguments)
{
    va_list copia;
    va_copy(copia, arguments);
    char petit[256];
    int n = std::vsnprintf(petit, sizeof petit, format, copia);
    va_end(copia);
    if (n < 0)
        return {};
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

std::string FormataStb(unsigned numero, ...)
{
    // The catalogue refuses at load any text whose placeholders differ from
    // the reference ones, so the text is safe to use as a format here.
    std::string format = stb(0, static_cast<uint16_t>(numero), IDIOMA_ACTUAL);
    va_list arguments;
    va_start(arguments, numero);
    std::string resultat = FormataCadenaV(format.c_str(), arguments);
    va_end(arguments);
    return resultat;
}
