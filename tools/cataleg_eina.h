// A tool's message catalogue, in English: beside the program, or where an
// installation puts it. One that cannot be opened ends the tool as a refusal
// (exit 1), told on standard error as the library said it (which file is
// missing and where it was looked for): a tool without its texts would only
// say that it has none.
#pragma once
#include <string>

#include "arguments_eina.h"
#include "general/stb.h"
#include "missatges_eina.h"

inline void ObreCatalegEina(const std::string& cami_programa, int opcions)
{
    if (IniciaStbEnIdioma(cami_programa, opcions, IDIOMA_ANGLES) == 0)
        return;
    MissatgesAErrors::EscriuActiu();
    throw eina::Refus{};
}
