// The layer metadata and the extents ask the image formats for image sizes.
#include "docrel/ganxos_metadades.h"
#include "imatges/jpeg_vx.h"
#include "imatges/mrsid.h"
#include "imatges/png_vx.h"

// Named by the build in every program that links this layer, so that this
// object, and the hooks it sets at start-up, are never left out.
extern "C" const char VX_GANXOS_imatges = 0;

namespace {

[[maybe_unused]] const bool installats = [] {
    GanxosMetadades.DonaMidesFitxerJPEG = DonaMidesFitxerJPEG;
    GanxosMetadades.DonaMidesIResolucioFitxerJPEG = DonaMidesIResolucioFitxerJPEG;
    GanxosMetadades.DonaMidesIResolucioFitxerPNG = DonaMidesIResolucioFitxerPNG;
    GanxosMetadades.DonaMidesIResolucioFitxerGIF = DonaMidesIResolucioFitxerGIF;
    GanxosMetadades.DonaMidesFitxerMrSID = DonaMidesFitxerMrSID;
    return true;
}();

}  // namespace
