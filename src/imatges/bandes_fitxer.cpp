/*
 * Narrows a raster's record to the bands stored in one file: bands without a size first take the
 * layer's, then the band list is filtered, the common values are refreshed and the record gets its
 * identifier. The list is rebuilt rather than edited in place, so band indices that a caller held
 * before the call no longer hold after it.
 */
#include "imatges/bandes_fitxer.h"

#include <new>
#include <vector>

#include "dbf/bandes.h"
#include "docrel/metadata.h"
#include "docrel/metadata_copia.h"
#include "docrel/valors_comuns_bandes.h"
#include "general/fitxers.h"
#include "general/missatge.h"

void DonaMidaCapaABandesSenseMida(MetaDadesCapa& md)
{
    const AspectesTecnicsCapa& t = md.AspectesTecnics;
    for (DescriptorBanda& b : ConjuntBandesDe(md).Bandes) {
        if (b.Columnes < 1)
            b.Columnes = t.columns;
        if (b.Files < 1)
            b.Files = t.rows;
    }
}

int EliminaBandesDAltresFitxers(MetaDadesCapa& md, const std::optional<std::string>& nou_fitxer, size_t i)
{
    auto& v = ConjuntBandesDe(md).Bandes;
    if (i >= v.size())
        return 1;
    const auto mateix = [](const std::string& a, const std::string& b) { return EsElMateixFitxer(a, b) == 1; };
    try {
        DonaMidaCapaABandesSenseMida(md);
        // Copied, because the loop may rename or move band i while later bands are still compared
        // with its old name.
        const std::string fitxer = v[i].NomFitxer;
        std::vector<DescriptorBanda> resta;
        for (DescriptorBanda& b : v) {
            if (mateix(b.NomFitxer, fitxer)) {
                if (nou_fitxer)
                    b.NomFitxer = *nou_fitxer;
                resta.push_back(std::move(b));
            } else
                BuidaDescriptorBanda(b);
        }
        v = std::move(resta);
        ActualitzaValorsComunsBandes(md);
        if (!(v.size() <= 1 && nou_fitxer && mateix(*nou_fitxer, fitxer)))
            md.FileIdentifier = CreaIdentificadorFitxer(v[0].NomFitxer);
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}
