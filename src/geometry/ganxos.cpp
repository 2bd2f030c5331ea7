// The tables and the layer metadata read the headers of topology files.
#include "dbf/ganxos_taules.h"
#include "docrel/ganxos_metadades.h"
#include "geometry/libtop.h"

// Named by the build in every program that links this layer, so that this
// object, and the hooks it sets at start-up, are never left out.
extern "C" const char VX_GANXOS_geometry = 0;

namespace {

[[maybe_unused]] const bool installats = [] {
    GanxosTaules.LlegeixCapcaleraFitxerVector = LlegeixCapcaleraFitxerVector;
    GanxosMetadades.LlegeixCapcaleresPoligons = LlegeixCapcaleresPoligons;
    GanxosMetadades.DonaFitxerArcsDePoligons = DonaFitxerArcsDePoligons;
    GanxosMetadades.DonaIndicadorCapcaleraVector = DonaIndicadorCapcaleraVector;
    GanxosMetadades.LlegeixEnvolupantFitxerVector = LlegeixEnvolupantFitxerVector;
    return true;
}();

}  // namespace
