#include "jpeg/bandes.h"

#include "general/cami.h"
#include "general/fitxers.h"

namespace {

std::string Minuscules(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

int CercaBandaPerFitxerICanal(const ConjuntBandes& bandes, const std::string& fitxer, int32_t canal)
{
    const std::string absolut = DonaCamiAbsolut(fitxer);
    if (absolut.empty())
        return -1;
    const std::string clau = Minuscules(absolut);
    for (size_t i = 0; i < bandes.Bandes.size(); ++i) {
        const DescriptorBanda& b = bandes.Bandes[i];
        const std::string a = DonaCamiAbsolut(b.NomFitxer);
        if (b.Canal == canal && !a.empty() && Minuscules(a) == clau)
            return static_cast<int>(i);
    }
    for (size_t i = 0; i < bandes.Bandes.size(); ++i)
        if (bandes.Bandes[i].Canal == canal && EsElMateixFitxer(bandes.Bandes[i].NomFitxer, fitxer) == 1)
            return static_cast<int>(i);
    return -1;
}
