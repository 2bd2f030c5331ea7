// The sampling kernels over a whole band: every cell of a 4 000 x 4 000
// destination sampled from a 5 000 x 5 000 source through the kernel pointer,
// as the resampler calls them for a grid of transformed nodes; the bilinear
// row sampler over columns prepared once, as it samples a linear stretch;
// beside them a plain bilinear loop of the same formula, inlined, for scale.
#include <benchmark/benchmark.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "comu_bench.h"
#include "raster/interpola.h"

namespace {

// The build's quick run samples a tenth of each side.
const int N_ORIGEN = bench::MidaBench(5000, 500), N_DESTI = bench::MidaBench(4000, 400);

// One source band for each cell type, built on first use and kept until the process ends, so the
// benchmarks of a type share it and its construction stays out of their timed loops.
template <typename T>
const std::vector<T>& Cel()
{
    static const std::vector<T> cel = [] {
        // The fixed seed gives every run the same cells, so timings of different runs compare like
        // with like.
        std::mt19937 gen(7);
        std::uniform_int_distribution<int> d(0, 250);
        std::vector<T> c(static_cast<size_t>(N_ORIGEN) * N_ORIGEN);
        // Smooth with noise, and a few classes, like real bands.
        for (int r = 0; r < N_ORIGEN; ++r)
            for (int k = 0; k < N_ORIGEN; ++k)
                c[static_cast<size_t>(r) * N_ORIGEN + k] = static_cast<T>((r / 37 + k / 53) % 200 + d(gen) % 8);
        // Values run from 0 to 206 (at most 199 from the steps plus 7 of noise), which fits the
        // narrowest type, uint8_t.
        return c;
    }();
    return cel;
}

// T must be the C++ type of the code in tipus: the kernel is chosen by the code alone, while the
// cells are laid out as T. Mostreja keeps the two paired.
template <typename T>
void MostrejaTipus(benchmark::State& estat, TipusCellaIMG tipus, int metode, bool amb_nodata)
{
    const std::vector<T>& cel = Cel<T>();
    // The value 3 does occur in the band, where the stepped part is 0 to 3 and the noise makes up
    // the rest, as near the first row and column. The nodata runs therefore meet cells to leave
    // out, not just the test for them.
    const T nodata = 3;
    BandaEnMemoria b;
    b.Dades = cel.data();
    b.NCol = b.NFil = N_ORIGEN;
    b.TeNODATA = amb_nodata;
    // The band only points at the cells and at this local, so both must outlive the sampling loop.
    b.NODATA = &nodata;
    FuncioInterpolacio f = nullptr;
    // Any result but 0 means there is no kernel for this type and method; returning here keeps the
    // null pointer from being called.
    if (DonaFuncioInterpolacio(f, tipus, metode, 0) != 0) {
        estat.SkipWithError("no kernel");
        return;
    }
    // Source cells per destination cell: 5000 / 4000 = 1.25, and the same in the quick run with
    // 500 / 400.
    const double pas = static_cast<double>(N_ORIGEN) / N_DESTI;
    for (auto _ : estat) {
        double suma = 0;
        for (int r = 0; r < N_DESTI; ++r) {
            // The half places the point at the centre of the destination cell: row 0 falls at
            // 0.625 and row 3999 at 4999.375, so every point lies inside the source.
            double p[2] = {0, (r + 0.5) * pas};
            for (int c = 0; c < N_DESTI; ++c) {
                p[0] = (c + 0.5) * pas;
                suma += f(p, b);
            }
        }
        // Using the sum keeps the compiler from dropping the sampling as dead code.
        benchmark::DoNotOptimize(suma);
    }
    estat.SetItemsProcessed(estat.iterations() * static_cast<int64_t>(N_DESTI) * N_DESTI);
}

// Turns the type code known at run time into the template's cell type.
void Mostreja(benchmark::State& estat, TipusCellaIMG tipus, int metode, bool amb_nodata)
{
    switch (tipus) {
    case 1:
        return MostrejaTipus<uint8_t>(estat, tipus, metode, amb_nodata);
    case 2:
        return MostrejaTipus<int16_t>(estat, tipus, metode, amb_nodata);
    case 4:
        return MostrejaTipus<float>(estat, tipus, metode, amb_nodata);
    // Every other code is sampled as double; the registrations below rely on this for code 8. A
    // code with another cell layout needs its own case.
    default:
        return MostrejaTipus<double>(estat, tipus, metode, amb_nodata);
    }
}

// The row counterpart of MostrejaTipus, with the same band and the same sample points, so the
// times can be set side by side.
template <typename T>
void FilesBilinealTipus(benchmark::State& estat, TipusCellaIMG tipus, bool amb_nodata)
{
    const std::vector<T>& cel = Cel<T>();
    const T nodata = 3;
    BandaEnMemoria b;
    b.Dades = cel.data();
    b.NCol = b.NFil = N_ORIGEN;
    b.TeNODATA = amb_nodata;
    b.NODATA = &nodata;
    FuncioFilaBilineal f = nullptr;
    if (DonaFuncioFilaBilineal(f, tipus) != 0) {
        estat.SkipWithError("no row sampler");
        return;
    }
    const double pas = static_cast<double>(N_ORIGEN) / N_DESTI;
    std::vector<double> x(N_DESTI), fila(N_DESTI);
    // All columns are marked valid, since every centre falls inside the source.
    const std::vector<uint8_t> valides(N_DESTI, 1);
    for (int c = 0; c < N_DESTI; ++c)
        x[static_cast<size_t>(c)] = (c + 0.5) * pas;
    ColumnesBilineal columnes;
    // The column work depends only on x, so it is done once, outside the timed loop, and reused
    // for every row.
    PreparaColumnesBilineal(columnes, x.data(), valides.data(), x.size(), N_ORIGEN);
    for (auto _ : estat) {
        double suma = 0;
        for (int r = 0; r < N_DESTI; ++r) {
            f(columnes, (r + 0.5) * pas, b, 0, fila.data());
            // One cell of each row, on the diagonal, is enough to use the result without timing a
            // sum over the whole row. The index is in range because the destination is square.
            suma += fila[static_cast<size_t>(r)];
        }
        benchmark::DoNotOptimize(suma);
    }
    estat.SetItemsProcessed(estat.iterations() * static_cast<int64_t>(N_DESTI) * N_DESTI);
}

// Only codes 1 and 4 are registered; anything but 1 is taken as float.
void FilesBilineal(benchmark::State& estat, TipusCellaIMG tipus, bool amb_nodata)
{
    if (tipus == 1)
        FilesBilinealTipus<uint8_t>(estat, tipus, amb_nodata);
    else
        FilesBilinealTipus<float>(estat, tipus, amb_nodata);
}

// No kernel pointer, nodata test or type dispatch here: what remains is the cost of the formula
// and the memory reads.
void BilinealSimple(benchmark::State& estat)
{
    const std::vector<uint8_t>& cel = Cel<uint8_t>();
    const double pas = static_cast<double>(N_ORIGEN) / N_DESTI;
    for (auto _ : estat) {
        double suma = 0;
        for (int r = 0; r < N_DESTI; ++r) {
            const double y = (r + 0.5) * pas;
            // The upper left cell of the four, held to N_ORIGEN - 2 so that the next row exists.
            // For y = 4999.375 the floor of 4998.875 is 4998, and the second row is 4999, the
            // last.
            const int by = std::min(std::max(static_cast<int>(std::floor(y - 0.5)), 0), N_ORIGEN - 2);
            // Distance from the centre of row by: y = 0.625 gives by = 0 and dy = 0.125.
            const double dy = y - by - 0.5;
            const uint8_t* f0 = cel.data() + static_cast<size_t>(by) * N_ORIGEN;
            const uint8_t* f1 = f0 + N_ORIGEN;
            for (int c = 0; c < N_DESTI; ++c) {
                const double x = (c + 0.5) * pas;
                const int bx = std::min(std::max(static_cast<int>(std::floor(x - 0.5)), 0), N_ORIGEN - 2);
                const double dx = x - bx - 0.5;
                const double ul = f0[bx], ur = f0[bx + 1], ll = f1[bx], lr = f1[bx + 1];
                // With ul = 10, ur = 20, ll = 30, lr = 40 and both distances 0.5, this is 10 + 5 +
                // 10 + 0 = 25.
                const double v = ul + (ur - ul) * dx + (ll - ul) * dy + (ul - ur - ll + lr) * dx * dy;
                // Rounds to the nearest integer, halves upwards, as the values are not negative:
                // 25.5 gives 26.
                suma += std::trunc(v + 0.5);
            }
        }
        benchmark::DoNotOptimize(suma);
    }
    estat.SetItemsProcessed(estat.iterations() * static_cast<int64_t>(N_DESTI) * N_DESTI);
}
BENCHMARK(BilinealSimple)->Unit(benchmark::kMillisecond);

// The arguments after the name are the type code, the method and whether the band has nodata; for
// FilesBilineal there is no method.
BENCHMARK_CAPTURE(Mostreja, vei_byte, 1, INTERP_VEI_PROPER, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Mostreja, bilineal_byte, 1, INTERP_BILINEAL, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Mostreja, bilineal_byte_nodata, 1, INTERP_BILINEAL, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Mostreja, bilineal_real_nodata, 4, INTERP_BILINEAL, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FilesBilineal, byte, 1, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FilesBilineal, byte_nodata, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FilesBilineal, real_nodata, 4, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Mostreja, bicubica_byte, 1, INTERP_BICUBICA, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Mostreja, bicubica_double_nodata, 8, INTERP_BICUBICA, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Mostreja, categorica_byte, 1, INTERP_CATEGORICA, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Mostreja, categorica_integer_nodata, 2, INTERP_CATEGORICA, true)->Unit(benchmark::kMillisecond);

}  // namespace
