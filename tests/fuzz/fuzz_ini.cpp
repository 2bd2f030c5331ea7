// The INI reader on any text, and its write-back: once a key is added, the
// file written reads back with every section and key as before, plus the
// new one.
#include <map>
#include <vector>

#include "fuzz_comu.h"
#include "general/cadenes.h"

namespace {

constexpr size_t MIDA = 1 << 20;
const char* const FITXER = "C:\\ini\\f.ini";
const char* const SECCIO_NOVA = "ProvaFuzzNova";

// The names of a list: each one followed by a NUL.
std::vector<std::string> Noms(const std::string& llista)
{
    std::vector<std::string> noms;
    for (size_t i = 0, fi; (fi = llista.find('\0', i)) != std::string::npos; i = fi + 1)
        noms.push_back(llista.substr(i, fi - i));
    return noms;
}

using Contingut = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

Contingut Llegeix()
{
    Contingut c;
    for (const std::string& s : Noms(LlegeixCadenaINI(nullptr, nullptr, "", MIDA, FITXER))) {
        auto& claus = c[s];
        for (const std::string& k : Noms(LlegeixCadenaINI(s, nullptr, "", MIDA, FITXER)))
            claus.emplace_back(k, LlegeixCadenaINI(s, k, MARCA_CLAU_INI_ABSENT, MIDA, FITXER));
    }
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const std::string text = fuzz::Text(dades, mida);
    if (CercaSubcadenaSenseMajuscules(text, SECCIO_NOVA) != std::string::npos)
        return 0;
    const std::filesystem::path cami = fuzz::Arrel() / "drive_c" / "ini" / "f.ini";
    fuzz::EscriuFitxer(cami, text);
    if (!TrobaFitxerINIEnCau(FITXER, 0)) {  // unreadable: left as it was
        ReiniciaCauINI();
        VX_COMPROVA(fuzz::LlegeixFitxer(cami) == text, "an unreadable file was rewritten");
        return 0;
    }
    Contingut abans = Llegeix();
    if (EscriuCadenaINI(SECCIO_NOVA, "clau", "valor", FITXER) != 1)
        return 0;
    EscriuCadenaINI(nullptr, nullptr, nullptr, FITXER);
    ReiniciaCauINI();

    abans[SECCIO_NOVA].emplace_back("clau", "valor");
    const Contingut despres = Llegeix();
    VX_COMPROVA(despres == abans, "the file written back reads differently");
    ReiniciaCauINI();
    return 0;
}
