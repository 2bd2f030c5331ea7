// Colour-map files: the set of colours a decompression object quantises to,
// read from a GIF's global colour table, a PPM image (text or raw) or the
// suite's text palette ("%*u %u %u %u" lines).
#pragma once
#include <cstdio>

#include "imatges/jpeg_vx.h"

// Fills the object's colormap (3 rows of 256 in the image pool) with the
// distinct colours of the file, in order of first appearance, and sets
// actual_number_of_colors. Errors go through the object's error_exit: code
// 1026 for a file of no known form, JERR_QUANT_MANY_COLORS (256) for a 257th
// colour. The stream is the caller's, at the start of the file.
void LlegeixFitxerMapaColors(j_decompress_ptr objecte, std::FILE* fitxer);
