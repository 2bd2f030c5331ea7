// The tables and the layer metadata read and write the band sections of
// raster RELs.
#include "bandes/bandes_rel.h"
#include "dbf/ganxos_taules.h"
#include "docrel/ganxos_metadades.h"

// Named by the build in every program that links this layer, so that this
// object, and the hooks it sets at start-up, are never left out.
extern "C" const char VX_GANXOS_bandes = 0;

namespace {

[[maybe_unused]] const bool installats = [] {
    GanxosTaules.DonaFitxersBandesREL = DonaFitxersBandesREL;
    GanxosTaules.EsFitxerDeBandaREL = EsFitxerDeBandaREL;
    GanxosTaules.LlegeixConjuntBandesREL = LlegeixConjuntBandesREL;
    GanxosMetadades.LlegeixConjuntBandesREL = LlegeixConjuntBandesREL;
    GanxosMetadades.EscriuConjuntBandesREL = EscriuConjuntBandesREL;
    GanxosMetadades.CalculaCostatCellaXY = CalculaCostatCellaXY;
    return true;
}();

}  // namespace
