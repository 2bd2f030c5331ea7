#include "plataforma/portaretalls.h"

#include "plataforma/transcripcio.h"

namespace {

struct EstatPortaretalls {
    std::optional<std::string> text;
    bool ocupat = false;
};
// Made at first use and never destroyed: nothing at start or exit for it.
EstatPortaretalls& Estat()
{
    static EstatPortaretalls* const estat = new EstatPortaretalls;
    return *estat;
}

}  // namespace

int PosaTextPortaretalls(std::string_view text)
{
    if (Estat().ocupat)
        return -1;
    Estat().text = std::string(text);
    AfegeixTranscripcio({"portaretalls", {{"text", *Estat().text}}});
    return 0;
}

std::optional<std::string> DonaTextPortaretalls() { return Estat().text; }

void PosaPortaretallsOcupat(bool ocupat) { Estat().ocupat = ocupat; }

void ReiniciaPortaretalls() { Estat() = EstatPortaretalls{}; }
