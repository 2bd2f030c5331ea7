// Resampling and reprojection: a new image on a new grid from an existing
// one, each destination cell centre sampled on the source with a kernel, the
// grids related by a linear stretch of their envelopes or by a chain between
// two reference systems. GIF, JPEG and raster files go in and out each in
// its own format. Also what goes with it: the band view, loading a raster
// file, the value of a raster file at a point, rows of a band held as JPEG
// or raster file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "geometry/env.h"
#include "imatges/jpeg_vx.h"
#include "raster/dudode.h"
#include "raster/interpola.h"

struct TransformacioSistemesReferencia;
struct DocumentacioRaster;
struct MetaDadesCapa;

struct ParametresRemostreig {
    std::string NomEntrada;
    Envolupant EnvEntrada;
    double CostatXEntrada = 0;
    double CostatYEntrada = 0;
    int32_t NColEntrada = 0;
    int32_t NFilEntrada = 0;
    int32_t BytesFilaBitEntrada = 0;
    TipusCellaIMG TipusCellaEntrada = IMG_BYTE;
    uint8_t BytesCellaEntrada = 1;
    unsigned char TeNODATAEntrada = 0;
    double NODATAEntrada = 0;
    std::string NomSortida;
    Envolupant EnvSortida;
    double CostatXSortida = 0;
    double CostatYSortida = 0;
    int32_t NColSortida = 0;  // given, then those of the snapped grid
    int32_t NFilSortida = 0;
    int32_t BytesFilaBitSortida = 0;
    TipusCellaIMG TipusCellaSortida = IMG_BYTE;
    unsigned char* TeNODATASortida = nullptr;  // may be set by a raster run
    double* NODATASortida = nullptr;
    // Null: linear stretch of the envelopes; otherwise the chain whose inverse
    // steps take destination coordinates to source coordinates.
    const TransformacioSistemesReferencia* Transformacio = nullptr;
    uint32_t PasMalla = 0;  // grid step in destination cells; below 2 every cell exactly
    uint16_t QualitatJPEG = 75;
    int32_t MetodeInterpolacio = INTERP_VEI_PROPER;
    unsigned char TramaTransparent = 0;  // GIF: checkerboard of background cells
    unsigned char NODATATolerant = 0;    // carried by the wrappers, not used for the kernel
};

// Writes the destination: 0, or 1 after a message. On success the record's
// destination columns and rows are those of the snapped grid (in the record
// the caller passes by reference), and for raster files the destination's
// NODATA flag and value may have been set.
int RemostrejaRaster(ParametresRemostreig& parametres);

// The same from two raster documentation records (linear stretch, grid step
// 1, JPEG quality 75); the destination record's flag value text is updated
// after a run that gave it a NODATA.
int RemostrejaRasterDOC(const std::string& font, const DocumentacioRaster& doc_font, const std::string& desti,
                        DocumentacioRaster& doc_desti, int metode, unsigned char trama, unsigned char tolerant);
// The same from two bands of two metadata records; the destination band's
// NODATA flag and value are those the run may set.
int RemostrejaBandaRaster(const std::string& font, const MetaDadesCapa& md_font, size_t i_banda_font,
                          const std::string& desti, MetaDadesCapa& md_desti, size_t i_banda_desti, int metode,
                          unsigned char trama, unsigned char tolerant);

BandaEnMemoriaGeoref& IniciaBandaEnMemoriaGeoref(BandaEnMemoriaGeoref& banda, const void* dades, int32_t columnes,
                                                 int32_t files, unsigned char te_nodata, const void* nodata,
                                                 double costat_x, double costat_y, double MinX, double MinY);

// The whole raster file in its plain memory form (run-length rows expanded;
// bit rows as stored), rewound first; cells of the type's own width whatever
// bytes per cell are given. Null after message 508 (types that cannot be
// loaded, doubles among them), 256 (the block's size) or 19.
std::unique_ptr<uint8_t[]> LlegeixRasterIMGEnMemoria(int32_t files, int32_t columnes, int32_t mida_fila_bit,
                                                     TipusCellaIMG tipus, uint8_t bytes_cella, std::FILE* fitxer);

// Stores a double as one cell of the type (integers by truncation toward zero
// and their low bits, singles rounded, doubles as they are): 0, or 1 for any
// other type (nothing stored).
int PosaValorEnTipusCella(TipusCellaIMG tipus, void* desti, double valor);

struct ParametresValorPunt {
    const double* Punt = nullptr;
    unsigned char EsGeoreferenciat = 1;  // map coordinates, else a column and a row
    int32_t NCol = 0;
    int32_t NFil = 0;
    unsigned char TeNODATA = 0;
    double NODATA = 0;
    double CostatX = 0;
    double CostatY = 0;
    double MinX = 0;
    double MinY = 0;
    TipusCellaIMG TipusCella = IMG_BYTE;
    int32_t BytesFilaBit = 0;
    uint8_t BytesCella = 1;
    std::FILE* Fitxer = nullptr;
    double ValorDefecte = 0;
};

// The cell of the raster file under the point, or the default value (outside,
// NODATA, or any failure to read it).
double DonaValorPuntFitxerIMG(const ParametresValorPunt& parametres);

// Kinds of a band's file for the row functions below.
inline constexpr int FILES_JPEG_GRIS = 1;
inline constexpr int FILES_JPEG_COLOR = 3;

// Reads n rows of the band into consecutive arrays of its columns doubles:
// grey JPEG bytes, colour JPEG pixels packed red + 256 green + 65536 blue, or
// raster rows. The planes are the caller's, each a row of the image long.
// 0, or 1 after message 19.
int LlegeixFilesBandaJPEGoIMG(int tipus, int32_t n, LectorFilesJPEG* lector, const PlansFila& plans,
                              const MetaDadesCapa& metadades, size_t i_banda, double* files, std::FILE* fitxer);
// Writes one row of doubles: to a grey JPEG (each value truncated to a
// byte), a colour JPEG (the truncated value's bytes to red, green and blue)
// or the raster file in the band's type. 0, or 1 after message 24.
int EscriuFilaBandaJPEGoIMG(int tipus, EscriptorFilesJPEG* escriptor, const PlansFila& plans,
                            const MetaDadesCapa& metadades, size_t i_banda, int32_t columnes, const double* fila,
                            std::FILE* fitxer);
