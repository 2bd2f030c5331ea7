// Raster bands as the source of a compression object and the destination of
// a decompression object. So far the plain destination that only holds the
// decoded row for its caller; the band modules come with the band records
// and raster rows they read and write.
#pragma once
#include "jpeg/modul_jpeg.h"

struct DestiFilesJPEG : ModulDestiJPEG {
    j_decompress_ptr objecte;
};

// After jpeg_read_header and the caller's settings: quantises a grey image
// or samples wider than 8 bits (at most 256 colours), computes the output
// dimensions and gives one row of output_width x output_components samples.
DestiFilesJPEG* IniciaDestiFilesJPEG(j_decompress_ptr objecte);
