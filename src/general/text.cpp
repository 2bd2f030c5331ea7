#include "general/text.h"

#include <cstdio>
#include <vector>

#include "general/stb.h"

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
