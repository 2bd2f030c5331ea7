// Raster bands as the source of a compression object and the destination of
// a decompression object: a source over one band held in memory as bytes, a
// source over one or three bands read row by row from their raster files, a
// destination that writes decoded rows into one or three band files (with
// the colour map as a DBF or text palette), and a plain destination that
// only holds the decoded row for its caller.
//
// The one-band sources map the band's values onto colour indices (a palette
// file, or 256 greys) and keep one index for NODATA cells, which they hand to
// their caller so that a GIF writer can make it transparent. Working rows
// live in the object's image pool, so a fatal error (which jumps back to the
// driver's recovery point) leaves nothing behind.
#pragma once
#include <cstdint>
#include <cstdio>

#include "imatges/modul_jpeg.h"

struct MetaDadesCapa;

// The colour map of a one-band source and the mapping of values onto it.
struct MapaColorsFontJPEG {
    JSAMPARRAY MapaColors;  // rows R, G, B
    int32_t NombreColors;
    double Escala;
    double Desplacament;
    bool Identitat;
    const char* NomPaleta;  // the caller's, or null
    uint8_t IndexReservat;  // NODATA cells
    uint8_t IndexMinim;
    uint8_t IndexMaxim;
};

struct FontBandaRasterJPEG : ModulFontJPEG {
    j_compress_ptr objecte;
    MapaColorsFontJPEG Mapa;
    const uint8_t* Dades;  // columns x rows bytes, the caller's
    int32_t Fila;  // the next row to give
    const MetaDadesCapa* MetaDades;
    size_t IndexBanda;
    double FactorDensitat;
    JSAMPARRAY* SortidaMapaColors;
    int32_t* SortidaNombreColors;
    uint8_t* SortidaIndexReservat;
};

struct FontBandesRasterJPEG : ModulFontJPEG {
    j_compress_ptr objecte;
    MapaColorsFontJPEG Mapa;
    std::FILE* FitxerBanda2;  // null for one band
    std::FILE* FitxerBanda3;
    size_t IndexBanda[3];
    const MetaDadesCapa* MetaDades;
    double FactorDensitat;
    double* FilaReal;  // one band: a row of doubles
    uint8_t* FilaBytes[3];  // three bands: a row of each
    JSAMPARRAY* SortidaMapaColors;
    int32_t* SortidaNombreColors;
    uint8_t* SortidaIndexReservat;
};

struct DestiRasterJPEG : ModulDestiJPEG {
    j_decompress_ptr objecte;
    std::FILE* FitxerMapaColors;  // or null
    bool MapaColorsDBF;
    size_t IndexBanda[3];
    std::FILE* FitxerBanda2;  // null for one band
    std::FILE* FitxerBanda3;
    MetaDadesCapa* MetaDades;
    double* FilaReal;
    uint8_t* FilaBytes[3];
    bool GrisATotes;  // one sample per pixel spread to the three bands
};

struct DestiFilesJPEG : ModulDestiJPEG {
    j_decompress_ptr objecte;
};

// A source over band `index_banda` of the record, whose cells are `dades`.
// With a colour-map out-pointer rows hold indices, else RGB. The caller sets
// FitxerEntrada to null.
FontBandaRasterJPEG* IniciaFontBandaRasterJPEG(j_compress_ptr objecte, const char* nom_paleta, const uint8_t* dades,
                                               const MetaDadesCapa* metadades, size_t index_banda,
                                               double factor_densitat, JSAMPARRAY* mapa_colors,
                                               int32_t* nombre_colors, uint8_t* index_reservat);
// A source over one band (no second stream) or three bands of byte types;
// the caller sets FitxerEntrada to the first band's file at its first row.
FontBandesRasterJPEG* IniciaFontBandesRasterJPEG(j_compress_ptr objecte, const char* nom_paleta, size_t banda1,
                                                 std::FILE* fitxer2, size_t banda2, std::FILE* fitxer3,
                                                 size_t banda3, const MetaDadesCapa* metadades,
                                                 double factor_densitat, JSAMPARRAY* mapa_colors,
                                                 int32_t* nombre_colors, uint8_t* index_reservat);
// After jpeg_read_header and the caller's settings: a destination into one
// band (greyscale or colour-mapped samples) or three bands; the colour map
// goes to its stream as a DBF table when the extension is "dbf" (either
// case, with or without its point), else as text lines. The caller sets
// FitxerSortida to the first band's file. Errors 1014 (colour space) and
// 1012 (components) go through the object's error_exit.
DestiRasterJPEG* IniciaDestiRasterJPEG(j_decompress_ptr objecte, std::FILE* fitxer_mapa, const char* extensio_mapa,
                                       size_t banda1, std::FILE* fitxer2, size_t banda2, std::FILE* fitxer3,
                                       size_t banda3, MetaDadesCapa* metadades);

// After jpeg_read_header and the caller's settings: quantises a grey image
// or samples wider than 8 bits (at most 256 colours), computes the output
// dimensions and gives one row of output_width x output_components samples.
DestiFilesJPEG* IniciaDestiFilesJPEG(j_decompress_ptr objecte);
// The held row: output_width samples into `desti`, or split into planes.
void CopiaFilaDestiJPEG(j_decompress_ptr objecte, const ModulDestiJPEG* modul, uint8_t* desti);
void SeparaFilaDestiJPEG(j_decompress_ptr objecte, const ModulDestiJPEG* modul, const PlansFila& plans);
