// Calls from the image formats to the raster library: rows of a raster file
// in its cell type or as doubles (raster/dudode.h tells how). The raster
// library sets them from its ganxos.cpp when it is linked in; until then a
// row can be neither read nor written (1).
#pragma once
#include <cstdint>
#include <cstdio>

#include "imatges/tipus_cella_img.h"

struct GanxosImatgesT {
    int (*LlegeixFilaIMG)(std::FILE* fitxer, void* fila, int32_t columnes, TipusCellaIMG tipus,
                          uint32_t mida_fila_bit, unsigned bytes_cella, int farciment);
    int (*LlegeixFilaIMGDouble)(std::FILE* fitxer, double* fila, int32_t columnes, TipusCellaIMG tipus,
                                uint32_t mida_fila_bit);
    int (*EscriuFilaIMG)(std::FILE* fitxer, const void* fila, int mode_literal, int32_t columnes,
                         TipusCellaIMG tipus, uint32_t mida_fila_bit, unsigned bytes_cella);
    int (*EscriuFilaIMGDouble)(std::FILE* fitxer, const double* fila, int mode_literal, int32_t columnes,
                               TipusCellaIMG tipus, uint32_t mida_fila_bit);
};
extern GanxosImatgesT GanxosImatges;
