// Sampling kernels: the value of a band held in memory at a fractional
// position, by nearest neighbour, bilinear, bicubic or categorical sampling,
// one kernel per method and cell type, chosen once by DonaFuncioInterpolacio.
//
// A position (x, y) counts cells from the band's top-left corner, x eastwards
// and y southwards: cell (c, r) covers c <= x < c + 1, r <= y < r + 1, and is
// Dades[r * NCol + c]. A kernel returns the sampled value, or minus infinity
// (NODATA_INTERN) when it has none to give.
#pragma once
#include <cstdint>
#include <vector>

#include "raster/dudode.h"

// The view of one band in memory. It owns nothing: the cells and the NODATA
// value (one value in the cell type's memory form) belong to its builder.
struct BandaEnMemoria {
    const void* Dades = nullptr;
    int32_t NCol = 0;
    int32_t NFil = 0;
    unsigned char TeNODATA = 0;
    const void* NODATA = nullptr;  // read only when TeNODATA is not 0
};

// The same view with the band's georeference; kernels read its first part.
struct BandaEnMemoriaGeoref : BandaEnMemoria {
    double CostatX = 0;  // cell width in map units
    double CostatY = 0;  // cell height in map units
    double MinX = 0;     // western edge
    double MinY = 0;     // southern edge
};

using FuncioInterpolacio = double (*)(const double* posicio, const BandaEnMemoria& banda);

inline constexpr int INTERP_VEI_PROPER = 0;
inline constexpr int INTERP_BILINEAL = 1;
inline constexpr int INTERP_BICUBICA = 2;
inline constexpr int INTERP_CATEGORICA = -1;

// 0 and the kernel for the cell type and method in out; 1 when none fits
// (out untouched). With the tolerance flag the bilinear and bicubic kernels of
// the narrow types compare NODATA in double precision and return their value
// unrounded; the categorical method still gives the ordinary kernel.
int DonaFuncioInterpolacio(FuncioInterpolacio& out, TipusCellaIMG tipus, int metode, int tolerancia);

// Bilinear sampling of whole rows on a grid where every row samples the same
// source columns (a linear stretch): each column's pair of source cells and
// its weight worked out once, each row's once, then every cell's value as the
// bilinear kernel of the cell type gives it at the same position, bit for bit.
struct ColumnesBilineal {
    struct Columna {
        int32_t c0 = 0;  // first source column; FORA or SENSE_VALOR instead
        int32_t c1 = 0;  // the second (c0 again at the band's last column)
        double dx = 0;
    };
    static constexpr int32_t FORA = -1;         // the caller's value
    static constexpr int32_t SENSE_VALOR = -2;  // the kernel has none
    std::vector<Columna> Columnes;
};

// The columns of x positions on a band of ncol columns; a position whose
// valida is 0 takes the caller's value in each row.
void PreparaColumnesBilineal(ColumnesBilineal& out, const double* x, const uint8_t* valida, size_t n, int32_t ncol);

// One row at source row position y: the values in fila, the caller's fora at
// the positions not valid (NODATA_INTERN where the kernel has no value).
using FuncioFilaBilineal = void (*)(const ColumnesBilineal& columnes, double y, const BandaEnMemoria& banda,
                                    double fora, double* fila);

// 0 and the row sampler of the standard bilinear kernel of the cell type in
// out; 1 when the type has no kernel (out untouched).
int DonaFuncioFilaBilineal(FuncioFilaBilineal& out, TipusCellaIMG tipus);

// Writes the position of a map point; 0 when it lies on the band, 1 when it
// does not (a NaN coordinate included).
int CoordenadesAColumnaFila(double* posicio, double X, double Y, const BandaEnMemoriaGeoref& banda);

// Cubic convolution weight (a = -0.5) of a distance in cells.
double PesBicubica(double t);

// Puts the tie counters of the categorical kernels back to 0 (tests).
void ReiniciaEstatInterpola();

double InterpolaVeiProperByte(const double* posicio, const BandaEnMemoria& banda);
double InterpolaVeiProperInteger(const double* posicio, const BandaEnMemoria& banda);
double InterpolaVeiProperLong(const double* posicio, const BandaEnMemoria& banda);
double InterpolaVeiProperReal(const double* posicio, const BandaEnMemoria& banda);
double InterpolaVeiProperDouble(const double* posicio, const BandaEnMemoria& banda);

double InterpolaBilinealByte(const double* posicio, const BandaEnMemoria& banda);
double InterpolaBilinealInteger(const double* posicio, const BandaEnMemoria& banda);
double InterpolaBilinealLong(const double* posicio, const BandaEnMemoria& banda);
double InterpolaBilinealReal(const double* posicio, const BandaEnMemoria& banda);
double InterpolaBilinealDouble(const double* posicio, const BandaEnMemoria& banda);

double InterpolaBicubicaByte(const double* posicio, const BandaEnMemoria& banda);
double InterpolaBicubicaInteger(const double* posicio, const BandaEnMemoria& banda);
double InterpolaBicubicaLong(const double* posicio, const BandaEnMemoria& banda);
double InterpolaBicubicaReal(const double* posicio, const BandaEnMemoria& banda);
double InterpolaBicubicaDouble(const double* posicio, const BandaEnMemoria& banda);

double InterpolaCategoricaByte(const double* posicio, const BandaEnMemoria& banda);
double InterpolaCategoricaInteger(const double* posicio, const BandaEnMemoria& banda);
double InterpolaCategoricaLong(const double* posicio, const BandaEnMemoria& banda);
double InterpolaCategoricaReal(const double* posicio, const BandaEnMemoria& banda);
double InterpolaCategoricaDouble(const double* posicio, const BandaEnMemoria& banda);

// Tolerant family: NODATA compared in double precision, results unrounded.
double InterpolaBilinealTolerantByte(const double* posicio, const BandaEnMemoria& banda);
double InterpolaBilinealTolerantInteger(const double* posicio, const BandaEnMemoria& banda);
double InterpolaBilinealTolerantLong(const double* posicio, const BandaEnMemoria& banda);
double InterpolaBilinealTolerantReal(const double* posicio, const BandaEnMemoria& banda);
double InterpolaBicubicaTolerantByte(const double* posicio, const BandaEnMemoria& banda);
double InterpolaBicubicaTolerantInteger(const double* posicio, const BandaEnMemoria& banda);
double InterpolaBicubicaTolerantLong(const double* posicio, const BandaEnMemoria& banda);
double InterpolaBicubicaTolerantReal(const double* posicio, const BandaEnMemoria& banda);
