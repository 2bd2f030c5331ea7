// Shrinking an 8 000 x 8 000 byte raster by 4: the mean, the byte mode with
// its histogram per block, and the central value; and enlarging a
// 2 000 x 2 000 run-length raster by 4.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "plataforma/noms.h"
#include "raster/canvimida.h"
#include "raster/dudode.h"

namespace {

namespace fs = std::filesystem;

struct Temporal {
    fs::path arrel;
    Temporal()
    {
        // mkdtemp writes the final name over the X's, so it needs a string it can modify.
        std::string plantilla = (fs::temp_directory_path() / "vx_bench_XXXXXX").string();
        arrel = mkdtemp(plantilla.data());
    }
    ~Temporal()
    {
        std::error_code e;
        fs::remove_all(arrel, e);
    }
};

Temporal& Carpeta()
{
    // Made on first use and removed at exit, so the rasters written for one benchmark serve the
    // following ones.
    static Temporal t;
    return t;
}

// A byte layer (or byte-RLE) of n x n cells with its REL, made once per name.
std::string Capa(const std::string& nom, int32_t n, bool rle)
{
    const fs::path img = Carpeta().arrel / (nom + ".img");
    // The name alone decides whether the raster is reused: a second size or compression under the
    // same name would get the first file. "gran" goes with 8000 and plain bytes, "petita" with
    // 2000 and RLE.
    if (!fs::exists(img)) {
        std::FILE* f = std::fopen(img.c_str(), "wb");
        std::vector<double> fila(static_cast<size_t>(n));
        for (int32_t r = 0; r < n; ++r) {
            for (int32_t c = 0; c < n; ++c)
                fila[static_cast<size_t>(c)] = (r / 37 + c / 53) % 200 + (c * 7 + r * 13) % 3;
            EscriuFilaIMGDouble(f, fila.data(), 1, n, rle ? IMG_BYTE_RLE : IMG_BYTE, 0);
        }
        std::fclose(f);
        const std::string m = std::to_string(n);
        f = std::fopen((Carpeta().arrel / (nom + "I.rel")).c_str(), "wb");
        // The extent runs from 0 to n on both axes, so each cell measures one unit.
        std::fprintf(f,
                     "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n"
                     "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=%s\nrows=%s\n[EXTENT]\nMinX=0\nMaxX=%s\nMinY=0\nMaxY=%s\n"
                     "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=b\n[ATTRIBUTE_DATA:b]\nNomFitxer=%s.img\n"
                     "TipusCompressio=%s\nmin=0\nmax=202\n",
                     m.c_str(), m.c_str(), m.c_str(), m.c_str(), nom.c_str(), rle ? "byte-RLE" : "byte");
        std::fclose(f);
    }
    return NomLinuxAPrograma(img.string());
}

// A negative factor shrinks and a positive one enlarges. The source raster is made while the
// caller evaluates the arguments, before the timed loop starts.
void Canvia(benchmark::State& estat, const std::string& font, int32_t n, int factor, char criteri)
{
    const std::string desti = NomLinuxAPrograma((Carpeta().arrel / "desti.img").string());
    for (auto _ : estat)
        if (CanviaMidaRaster(font, desti, factor, criteri, 75, std::nullopt, 0) != 0)
            estat.SkipWithError("failed");
    // Counts source cells, not written ones: 64,000,000 for each shrinking pass and 4,000,000 for
    // the enlargement, so the two rates do not measure the same thing.
    estat.SetItemsProcessed(estat.iterations() * int64_t{n} * n);
}

void BM_ContreuMitjana(benchmark::State& e) { Canvia(e, Capa("gran", 8000, false), 8000, -4, CRITERI_MITJANA); }
void BM_ContreuModaByte(benchmark::State& e) { Canvia(e, Capa("gran", 8000, false), 8000, -4, CRITERI_MODA); }
void BM_ContreuValorCentral(benchmark::State& e) { Canvia(e, Capa("gran", 8000, false), 8000, -4, CRITERI_VALOR_CENTRAL); }
void BM_AmpliaRLE(benchmark::State& e) { Canvia(e, Capa("petita", 2000, true), 2000, 4, CRITERI_MITJANA); }

BENCHMARK(BM_ContreuMitjana)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ContreuModaByte)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ContreuValorCentral)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AmpliaRLE)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
