// The sampling kernels as remostreja mostra drives them, on any bytes: byte
// 0 the cell type (byte, integer, long, real, double), byte 1 the method
// (bits 0-1), the tolerance (bit 2) and NODATA (bit 3: the value of the
// first cell), bytes 2 and 3 the columns and rows (1 to 16), then the cells
// as stored, then "x y" lines of positions. Each position that reads gives
// minus infinity (no value) or, by nearest neighbour and categorical
// sampling, the value of a cell that is not NODATA; bilinear sampling
// between the outer cells' centres stays within the cells' range.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "base/cadenes.h"
#include "fuzz_comu.h"
#include "general/nombres_linia.h"
#include "raster/interpola.h"

namespace {

const TipusCellaIMG tipus_cella[] = {IMG_BYTE, IMG_INTEGER, IMG_LONG, IMG_REAL, IMG_DOUBLE};
const int metodes[] = {INTERP_VEI_PROPER, INTERP_BILINEAL, INTERP_BICUBICA, INTERP_CATEGORICA};

double Valor(const uint8_t* cella, TipusCellaIMG tipus)
{
    switch (tipus) {
    case IMG_BYTE: return *cella;
    case IMG_INTEGER: { int16_t v; std::memcpy(&v, cella, sizeof v); return v; }
    case IMG_LONG: { int32_t v; std::memcpy(&v, cella, sizeof v); return v; }
    case IMG_REAL: { float v; std::memcpy(&v, cella, sizeof v); return v; }
    default: { double v; std::memcpy(&v, cella, sizeof v); return v; }
    }
}

// Between the centres of the outer cells: beyond them the bilinear kernel
// extrapolates from the nearest edge block.
bool DinsCentres(double x, double y, const BandaEnMemoria& b)
{
    return x >= 0.5 && x <= b.NCol - 0.5 && y >= 0.5 && y <= b.NFil - 0.5;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 4)
        return 0;
    const TipusCellaIMG tipus = tipus_cella[dades[0] % std::size(tipus_cella)];
    const int metode = metodes[dades[1] & 3];
    const int tolerant = (dades[1] >> 2) & 1;
    const bool amb_nodata = (dades[1] >> 3) & 1;
    const int32_t columnes = dades[2] % 16 + 1, files = dades[3] % 16 + 1;
    const size_t amplada = DonaBytesValorIMG(tipus);
    const size_t n_celles = static_cast<size_t>(columnes) * static_cast<size_t>(files);
    if (mida - 4 < n_celles * amplada)
        return 0;
    // The cells aligned for their type, as the tool holds them.
    std::vector<double> memoria(n_celles + 1);
    uint8_t* celles = reinterpret_cast<uint8_t*>(memoria.data());
    std::memcpy(celles, dades + 4, n_celles * amplada);
    const std::string linies = fuzz::Text(dades + 4 + n_celles * amplada, mida - 4 - n_celles * amplada);

    FuncioInterpolacio funcio = nullptr;
    VX_COMPROVA(DonaFuncioInterpolacio(funcio, tipus, metode, tolerant) == 0 && funcio,
                "no kernel for " + std::to_string(tipus) + " " + std::to_string(metode));
    alignas(8) unsigned char nodata[8] = {};
    std::memcpy(nodata, celles, amplada);
    BandaEnMemoria banda;
    banda.Dades = celles;
    banda.NCol = columnes;
    banda.NFil = files;
    banda.TeNODATA = amb_nodata ? 1 : 0;
    banda.NODATA = nodata;

    // The values a kernel may give: those of the cells that are not NODATA
    // (compared as the cells are stored) and their range.
    std::vector<double> valors;
    bool finits = true;
    for (size_t i = 0; i < n_celles; ++i) {
        const uint8_t* c = celles + i * amplada;
        if (amb_nodata && std::memcmp(c, nodata, amplada) == 0)
            continue;
        valors.push_back(Valor(c, tipus));
        finits = finits && std::isfinite(valors.back()) && std::fabs(valors.back()) < 1e300;
    }
    double minim = 0, maxim = 0;
    if (!valors.empty()) {
        minim = *std::min_element(valors.begin(), valors.end());
        maxim = *std::max_element(valors.begin(), valors.end());
    }

    std::istringstream s(linies);
    std::vector<double> posicio;
    size_t n = 0;
    for (std::string l; std::getline(s, l) && n < 256; ++n) {
        if (!LlegeixNombresLinia(l, 2, 2, posicio))
            continue;
        const double r = funcio(posicio.data(), banda);
        if (r == NODATA_INTERN || !finits)
            continue;
        const std::string text = FormataCadena("%.17g at %.17g %.17g, method %d type %d", r, posicio[0],
                                               posicio[1], metode, static_cast<int>(tipus));
        if (metode == INTERP_VEI_PROPER || metode == INTERP_CATEGORICA) {
            VX_COMPROVA(std::find(valors.begin(), valors.end(), r) != valors.end(), "no cell's value: " + text);
        } else if (metode == INTERP_BILINEAL && DinsCentres(posicio[0], posicio[1], banda)) {
            const double marge = 1e-9 * std::max(std::fabs(minim), std::fabs(maxim));
            VX_COMPROVA(r >= minim - marge && r <= maxim + marge, "out of the cells' range: " + text);
        } else {
            VX_COMPROVA(!std::isnan(r), text);
        }
    }
    return 0;
}
