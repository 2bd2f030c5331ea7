#include "plataforma/portaretalls.h"

#include "plataforma/transcripcio.h"

namespace {

struct EstatPortaretalls {
    std::optional<std::string> text;
    bool ocupat = false;
};
EstatPortaretalls estat;

}  // namespace

int PosaTextPortaretalls(std::string_view text)
{
    if (estat.ocupat)
        return -1;
    estat.text = std::string(text);
    AfegeixTranscripcio({"portaretalls", {{"text", *estat.text}}});
    return 0;
}

std::optional<std::string> DonaTextPortaretalls() { return estat.text; }

void PosaPortaretallsOcupat(bool ocupat) { estat.ocupat = ocupat; }

void ReiniciaPortaretalls() { estat = EstatPortaretalls{}; }
