// Query strings on any text: every pair the pair reader gives is what the
// variable reader gives for its name and occurrence, the pairs written again
// with their bytes escaped read back the same, and the language is one of the
// four.
#include <map>
#include <utility>
#include <vector>

#include "fuzz_comu.h"
#include "inst_vxr/cgi.h"

namespace {

using Parells = std::vector<std::pair<std::string, std::string>>;

Parells LlegeixParells(const std::string& consulta)
{
    Parells parells;
    std::string nom, valor;
    const char* text = consulta.c_str();
    // A pair takes at least one byte: more calls than bytes is a reader that never ends.
    for (size_t i = 0; i <= consulta.size() + 1; ++i, text = nullptr) {
        if (LlegeixParellConsultaCGI(nom, valor, text) != PARELL_CGI_LLEGIT)
            return parells;
        parells.emplace_back(nom, valor);
    }
    VX_COMPROVA(false, "the pair reader does not end");
    return parells;
}

// Every byte escaped but a carriage return, which stands for itself (an
// escaped one is dropped).
std::string Escapa(const std::string& s)
{
    static const char xifres[] = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : s) {
        if (c == '\r')
            r += '\r';
        else
            r += {'%', xifres[c >> 4], xifres[c & 15]};
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    ReiniciaConsultaCGI();
    // The readers take a C text: it ends at the first NUL.
    const std::string text = fuzz::Text(dades, mida);
    const std::string consulta = text.substr(0, text.find('\0'));

    const Parells parells = LlegeixParells(consulta);
    std::map<std::string, int> ocurrencies;
    for (const auto& [nom, valor] : parells) {
        const std::optional<std::string> v = DonaValorVariableConsultaCGI(nom, consulta, ocurrencies[nom]++, 0);
        VX_COMPROVA(v && *v == valor, nom + "=" + valor);
    }

    std::string escrita;
    for (const auto& [nom, valor] : parells)
        escrita += (escrita.empty() ? "" : "&") + Escapa(nom) + "=" + Escapa(valor);
    VX_COMPROVA(LlegeixParells(escrita) == parells, escrita);

    const int idioma = DonaIdiomaConsultaCGI(consulta);
    VX_COMPROVA(idioma >= 0 && idioma <= 3, std::to_string(idioma));
    return 0;
}
