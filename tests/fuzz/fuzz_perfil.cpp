// Profile files on any text: setting one key in a section of its own leaves
// every other section reading as before, and the key reads back.
#include <vector>

#include "fuzz_comu.h"
#include "general/cadenes.h"
#include "plataforma/perfil.h"

namespace {

// The section names the text holds, by the lines that open one.
std::vector<std::string> Seccions(const std::string& text)
{
    std::vector<std::string> noms;
    for (const std::string& linia : DivideixLiniesText(text)) {
        std::string l = linia;
        TreuBlancsExtrems(l);
        const size_t tanca = l.find(']');
        if (!l.empty() && l[0] == '[' && tanca != std::string::npos && tanca > 1)
            noms.push_back(l.substr(1, tanca - 1));
    }
    return noms;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const std::string text = fuzz::Text(dades, mida);
    if (CercaSubcadenaSenseMajuscules(text, "ProvaFuzz") != std::string::npos)
        return 0;
    const std::string fitxer = "fuzz.ini";
    fuzz::EscriuFitxer(NomProgramaALinux(DonaCamiFitxerPerfil(fitxer)), text);

    const std::vector<std::string> noms = Seccions(text);
    std::vector<std::vector<std::string>> abans;
    for (const std::string& s : noms)
        abans.push_back(LlegeixSeccioPerfil(s, fitxer));
    if (EscriuCadenaPerfil("ProvaFuzz", "clau", "valor", fitxer) != 1)
        return 0;
    VX_COMPROVA(LlegeixCadenaPerfil("ProvaFuzz", "clau", "", fitxer) == "valor", "the key does not read back");
    for (size_t i = 0; i < noms.size(); ++i)
        VX_COMPROVA(LlegeixSeccioPerfil(noms[i], fitxer) == abans[i], noms[i]);
    return 0;
}
