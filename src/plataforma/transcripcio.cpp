#include "plataforma/transcripcio.h"

#include <cstdio>
#include <cstdlib>

#include "plataforma/entorn.h"
#include "plataforma/noms.h"

namespace {

struct EstatTranscripcio {
    bool llegit = false;
    std::string fitxer;  // empty: no transcript
    bool avis_donat = false;
};
// Made at first use and never destroyed: nothing at start or exit for it.
EstatTranscripcio& Estat()
{
    static EstatTranscripcio* const estat = new EstatTranscripcio;
    return *estat;
}
// Outlives ReiniciaTranscripcio: it is the program's, not the environment's.
std::string* desviacio = nullptr;

void EscriuValor(std::string& sortida, const std::string& clau, const std::string& valor)
{
    size_t inici = 0;
    for (;;) {
        size_t fi = valor.find('\n', inici);
        sortida += clau + ": " + Cp1252AUtf8(valor.substr(inici, fi == std::string::npos ? fi : fi - inici)) + "\n";
        if (fi == std::string::npos)
            break;
        inici = fi + 1;
    }
}

}  // namespace

bool HiHaTranscripcio()
{
    if (desviacio)
        return true;
    if (!Estat().llegit) {
        Estat().fitxer = DonaCamiEntorn("ORVALIS_TRANSCRIPCIO");
        Estat().llegit = true;
    }
    return !Estat().fitxer.empty();
}

void AfegeixTranscripcio(const RegistreTranscripcio& registre)
{
    if (!HiHaTranscripcio())
        return;
    std::string sortida = "== " + registre.tipus + "\n";
    for (const auto& [clau, valor] : registre.camps)
        EscriuValor(sortida, clau, valor);
    if (desviacio) {
        *desviacio += sortida;
        return;
    }

    FILE* f = std::fopen(Estat().fitxer.c_str(), "ab");
    bool be = f && std::fwrite(sortida.data(), 1, sortida.size(), f) == sortida.size();
    if (f && std::fclose(f) != 0)
        be = false;
    if (!be && !Estat().avis_donat) {
        // The transcript is a test aid: say once that it is incomplete.
        std::fprintf(stderr, "orvalis: cannot write the transcript %s\n", Estat().fitxer.c_str());
        Estat().avis_donat = true;
    }
}

void DesviaTranscripcio(std::string* text) { desviacio = text; }

void ReiniciaTranscripcio() { Estat() = EstatTranscripcio{}; }
