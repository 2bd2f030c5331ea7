/*
 * Builds a destination whose callbacks do nothing: decoded samples stay in its one-row buffer,
 * where the caller reads them.
 */
#include "jpeg/rstjpeg.h"

namespace {

void NoFaRes(j_decompress_ptr, ModulDestiJPEG*) {}
void NoEscriuRes(j_decompress_ptr, ModulDestiJPEG*, JDIMENSION) {}

}  // namespace

DestiFilesJPEG* IniciaDestiFilesJPEG(j_decompress_ptr objecte)
{
    // Settled before the dimensions are computed, because quantising makes output_components 1: a
    // row 640 wide then takes 640 samples. A colour limit already below 256 is kept.
    if (objecte->jpeg_color_space == JCS_GRAYSCALE || objecte->data_precision > 8) {
        objecte->quantize_colors = TRUE;
        if (objecte->desired_number_of_colors > 256)
            objecte->desired_number_of_colors = 256;
    }
    jpeg_calc_output_dimensions(objecte);
    DestiFilesJPEG* m = CreaModulJPEG<DestiFilesJPEG>(reinterpret_cast<j_common_ptr>(objecte));
    m->objecte = objecte;
    m->FilesMostres = (*objecte->mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(objecte), JPOOL_IMAGE,
        objecte->output_width * static_cast<JDIMENSION>(objecte->output_components), 1);
    m->AlcadaFilesMostres = 1;
    m->ComencaSortida = NoFaRes;
    m->EscriuFiles = NoEscriuRes;
    m->AcabaSortida = NoFaRes;
    return m;
}
