// The tables ask the layer metadata for documentation keys, versions, the
// user's organisation and what a table's description takes from its layer.
#include "dbf/ganxos_taules.h"
#include "docrel/docdvc.h"
#include "docrel/metadata.h"
#include "docrel/organisme.h"

// Named by the build in every program that links this layer, so that this
// object, and the hooks it sets at start-up, are never left out.
extern "C" const char VX_GANXOS_docrel = 0;

namespace {

[[maybe_unused]] const bool installats = [] {
    GanxosTaules.LlegeixValorClauDocumentacio = LlegeixValorClauDocumentacio;
    GanxosTaules.DonaSubVersMetaDades = DonaSubVersMetaDades;
    GanxosTaules.LlegeixOrganisme = [](DadesOrganisme& organisme, const std::string& seccio,
                                       const std::string& fitxer, uint8_t rol_defecte) {
        return LlegeixOrganisme(organisme, seccio, fitxer, rol_defecte);
    };
    GanxosTaules.EsOrganismeAmbDades = EsOrganismeAmbDades;
    GanxosTaules.CodiIdiomaMetadades = [](const MetaDadesCapa& md, size_t idioma) {
        return md.InfoMD.MDIdiom[idioma].codi;
    };
    GanxosTaules.EsMetadadesDeSerie = [](const MetaDadesCapa& md) {
        return md.hierarchyLevelName == NOM_NIVELL_SERIE;
    };
    GanxosTaules.UnitatsMetadades = [](const MetaDadesCapa& md) { return md.SRHoritzontal.unitats; };
    return true;
}();

}  // namespace
