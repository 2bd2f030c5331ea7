// The layer metadata snaps envelopes onto cells; the image formats read and
// write raster rows.
#include "docrel/ganxos_metadades.h"
#include "imatges/ganxos_imatges.h"
#include "raster/dudode.h"

// Named by the build in every program that links this layer, so that this
// object, and the hooks it sets at start-up, are never left out.
extern "C" const char VX_GANXOS_raster = 0;

namespace {

[[maybe_unused]] const bool installats = [] {
    GanxosMetadades.AjustaEnvolupantACella = AjustaEnvolupantACella;
    GanxosImatges.LlegeixFilaIMG = LlegeixFilaIMG;
    GanxosImatges.LlegeixFilaIMGDouble = LlegeixFilaIMGDouble;
    GanxosImatges.EscriuFilaIMG = EscriuFilaIMG;
    GanxosImatges.EscriuFilaIMGDouble = EscriuFilaIMGDouble;
    return true;
}();

}  // namespace
