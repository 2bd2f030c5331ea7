/*
 * Gives each entry of the hook table a do-nothing function, so that a call through GanxosTaules
 * needs no null test before a subsystem sets its own.
 */
#include "dbf/ganxos_taules.h"

namespace {

int NoConverteixIdOficial(std::string&, size_t) { return 1; }
void NoDonaSistemaReferencia(std::string&, std::string&) {}
// Leaves valor as the caller passed it; defecte is not copied into it.
int NoLlegeixClauDocumentacio(const std::string&, const std::string&, const std::string&, std::string&,
                              const std::string&, uint16_t)
{
    return 1;
}
uint32_t SenseSubversioMetadades(const std::string&) { return 0; }
int NoLlegeixOrganisme(DadesOrganisme&, const std::string&, const std::string&, uint8_t) { return 1; }
int OrganismeSenseDades(const DadesOrganisme*) { return 0; }
std::string SenseText(const MetaDadesCapa&, size_t) { return {}; }
bool NoEsSerie(const MetaDadesCapa&) { return false; }
std::string SenseUnitats(const MetaDadesCapa&) { return {}; }
int NoLlegeixCapcalera(std::FILE*, std::optional<std::string_view>, CapcaleraFitxerVector&) { return 2; }
// The list is not touched, so a caller passing an empty one gets result 0 with no files.
int CapFitxerBanda(std::vector<std::string>&, const std::string&) { return FITXERS_BANDES_DECLARATS; }
int NoEsFitxerDeBanda(const std::string&, const std::string&) { return 0; }
int CapBanda(ConjuntBandes&, const std::string&) { return 1; }

}  // namespace

// constinit requires constant initialisation: the entries are in place before any dynamic
// initialiser runs, so one that sets an entry at start-up is not overwritten. An entry omitted
// here would be null.
constinit GanxosTaulesT GanxosTaules{
    .ConverteixIdOficialAIdGeodes = NoConverteixIdOficial,
    .DonaSistemaReferenciaPerDefecte = NoDonaSistemaReferencia,
    .LlegeixValorClauDocumentacio = NoLlegeixClauDocumentacio,
    .DonaSubVersMetaDades = SenseSubversioMetadades,
    .LlegeixOrganisme = NoLlegeixOrganisme,
    .EsOrganismeAmbDades = OrganismeSenseDades,
    .CodiIdiomaMetadades = SenseText,
    .EsMetadadesDeSerie = NoEsSerie,
    .UnitatsMetadades = SenseUnitats,
    .LlegeixCapcaleraFitxerVector = NoLlegeixCapcalera,
    .DonaFitxersBandesREL = CapFitxerBanda,
    .EsFitxerDeBandaREL = NoEsFitxerDeBanda,
    .LlegeixConjuntBandesREL = CapBanda,
};
