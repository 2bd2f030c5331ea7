// Colour-map files: the set of colours a decompression object quantises to,
// read from a GIF's global colour table, a PPM image (text or raw) or the
// suite's text palette ("%*u %u %u %u" lines).
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "imatges/jpeg_vx.h"

// Fills the object's colormap (3 rows of 256 in the image pool) with the
// distinct colours of the file, in order of first appearance, and sets
// actual_number_of_colors. Errors go through the object's error_exit: code
// 1026 for a file of no known form, JERR_QUANT_MANY_COLORS (256) for a 257th
// colour. The stream is the caller's, at the start of the file.
void LlegeixFitxerMapaColors(j_decompress_ptr objecte, std::FILE* fitxer);

// The colours of a colour-map file as LlegeixFitxerMapaColors reads them, in
// a decompression object made only to carry them: 0, or 1 after the
// library's message naming the file nom.
struct ColorsMapa {
    int nombre = 0;
    uint8_t Canal[3][256] = {};
};
int LlegeixColorsMapa(std::FILE* fitxer, const char* nom, ColorsMapa& colors);

// A palette text as the tools take one: "I R G B" lines, each a decimal
// from 0 to 255 with nothing else on the line, indices in any order, blank
// lines skipped. Unlike the colour map above, each colour goes to its index
// (an index given again takes the later colour) and the count is one past
// the largest index; indices not given are black.
struct PaletaIndexada {
    int nombre = 0;
    std::unique_ptr<PaletaRGBPropia> colors = std::make_unique<PaletaRGBPropia>();
    // The first nombre colours as R, G, B triplets.
    std::vector<uint8_t> Triplets() const;
};
// 0 with the palette of the text; else the number (from 1) of the first line
// that is neither blank nor such a line.
size_t LlegeixPaletaIndexada(std::string_view text, PaletaIndexada& paleta);
