// One stored raster row as raster_img minmax takes it on standard input, on
// any bytes: byte 0 the cell type (bit, byte, integer, long, real, double
// and the run-length forms of the first four), byte 1 NODATA (bit 0, its
// value the rest of the byte as a signed number), bytes 2 and 3 the cells
// (at most 4096), then the row. A row whose extremes are given reads as a
// row of the file too, and the extremes are those of its cells that are not
// NODATA.
#include <algorithm>
#include <cmath>

#include "base/cadenes.h"
#include "fuzz_comu.h"
#include "raster/dudode.h"

namespace {

const int codis[] = {0, 1, 2, 3, 4, 8, -1, -2, -3, -4};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 4)
        return 0;
    const int codi = codis[dades[0] % std::size(codis)];
    const TipusCellaIMG tipus = static_cast<TipusCellaIMG>(static_cast<uint8_t>(codi));
    const bool amb_nodata = dades[1] & 1;
    const double nodata = static_cast<int8_t>(dades[1]) >> 1;
    const int32_t n = (dades[2] | dades[3] << 8) % 4097;
    const std::string fila = fuzz::Text(dades + 4, mida - 4);

    double minim = 1e300, maxim = -1e300;
    const int r = DonaMinMaxFilaIMG(codi, n, fila.data(), fila.size(), minim, maxim, amb_nodata ? &nodata : nullptr);
    VX_COMPROVA(r == 0 || r == 1, std::to_string(r));
    if (r != 0)
        return 0;

    // The same bytes as a row of a file.
    const std::filesystem::path cami = fuzz::Arrel() / "fila.img";
    fuzz::EscriuFitxer(cami, fila);
    std::FILE* f = std::fopen(cami.c_str(), "rb");
    VX_COMPROVA(f, "the row written cannot be opened");
    std::vector<double> valors(static_cast<size_t>(n) + 1);
    const int llegida = LlegeixFilaIMGDouble(f, valors.data(), n, tipus, static_cast<uint32_t>((n + 7) / 8));
    std::fclose(f);
    VX_COMPROVA(llegida == 0, "extremes of a row that does not read: type " + std::to_string(codi) + ", " +
                                  std::to_string(n) + " cells");
    const bool real = codi == 4 || codi == 8 || codi == -4;
    double esperat_minim = 1e300, esperat_maxim = -1e300;
    for (int32_t c = 0; c < n; ++c) {
        const double v = valors[static_cast<size_t>(c)];
        if (amb_nodata && (real ? EsIgualANODATA(v, nodata, EPSILON_FLOAT) : v == nodata))
            continue;
        esperat_minim = std::min(esperat_minim, v);
        esperat_maxim = std::max(esperat_maxim, v);
    }
    VX_COMPROVA(minim == esperat_minim && maxim == esperat_maxim,
                FormataCadena("type %d: %.17g %.17g given, %.17g %.17g in the cells", codi, minim, maxim,
                              esperat_minim, esperat_maxim));
    return 0;
}
