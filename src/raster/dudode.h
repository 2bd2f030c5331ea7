// Raster image library: cell types of raster files and the NODATA rule.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

#include "general/nombres.h"

// Cell type of a raster file: the data-type code taken as an unsigned byte,
// so the run-length forms read 255, 254, 253, 252 and 248.
using TipusCellaIMG = uint8_t;

// Inside the library a cell without data is always minus infinity.
constexpr double NODATA_INTERN = -std::numeric_limits<double>::infinity();

// The NODATA test: two values that are both not finite (any infinity or NaN)
// are equal, a finite value never equals one that is not, and two finite
// values are equal within 25 epsilons relative to the smaller magnitude.
inline bool EsIgualANODATA(double valor, double nodata, double epsilon)
{
    const bool finit_v = std::isfinite(valor), finit_n = std::isfinite(nodata);
    if (!finit_v || !finit_n)
        return !finit_v && !finit_n;
    return std::fabs(valor - nodata) <= FACTOR_TOLERANCIA * epsilon * std::fmin(std::fabs(valor), std::fabs(nodata));
}

// The epsilon of the NODATA test for a band of the cell type: double's for
// double cells (8, 248), float's for every other type.
constexpr double DonaEpsilonNODATA(TipusCellaIMG tipus)
{
    return tipus == 8 || tipus == 248 ? EPSILON_DOUBLE : EPSILON_FLOAT;
}
