// transforma_punts against PROJ's cct on the same million points of UTM 31N,
// forward and inverse, in the same run: the two times and their ratio. Both
// run as processes reading a file and writing to /dev/null, so the times
// include reading and writing every line.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "comu_bench.h"

namespace {

constexpr int PUNTS = 1000000;

// Longitudes and latitudes in degrees, and their UTM 31N coordinates.
const std::string& Fitxer(bool projectats)
{
    static const std::vector<std::string> noms = [] {
        const auto carpeta = std::filesystem::temp_directory_path();
        std::vector<std::string> n = {(carpeta / "bench_punts_geo.txt").string(),
                                      (carpeta / "bench_punts_utm.txt").string()};
        std::FILE* geo = std::fopen(n[0].c_str(), "w");
        std::FILE* utm = std::fopen(n[1].c_str(), "w");
        for (int i = 0; i < PUNTS; ++i) {
            const double u = (i * 0.6180339887498949) - std::floor(i * 0.6180339887498949);
            const double v = (i * 0.7548776662466927) - std::floor(i * 0.7548776662466927);
            std::fprintf(geo, "%.9f %.9f\n", 6 * u, 38 + 7 * v);
            std::fprintf(utm, "%.4f %.4f\n", 250000 + 500000 * u, 4200000 + 800000 * v);
        }
        std::fclose(geo);
        std::fclose(utm);
        return n;
    }();
    return noms[projectats ? 1 : 0];
}

void BM_TransformaPuntsContraCct(benchmark::State& state)
{
    const bool invers = state.range(0) != 0;
    const std::string& entrada = Fitxer(invers);
    std::vector<std::string> eina = {std::string(VX_BIN_DIR) + "/transforma_punts"};
    std::vector<std::string> cct = {"cct", "-d", "9", "-z", "0", "-t", "0"};
    if (invers) {
        eina.push_back("-i");
        cct.push_back("-I");
    }
    eina.push_back("EPSG:25831");
    for (const char* a : {"+proj=utm", "+zone=31", "+ellps=GRS80"})
        cct.push_back(a);
    double nostre = 0, seu = 0;
    for (auto _ : state) {
        const double a = bench::SegonsExecucio(eina, entrada), b = bench::SegonsExecucio(cct, entrada);
        if (a < 0 || b < 0) {
            state.SkipWithError(a < 0 ? "transforma_punts failed" : "cct did not run");
            break;
        }
        nostre += a;
        seu += b;
        state.SetIterationTime(a);
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0 && seu > 0) {
        state.counters["eina_s"] = nostre / n;
        state.counters["cct_s"] = seu / n;
        state.counters["rati"] = nostre / seu;
    }
}

}  // namespace

BENCHMARK(BM_TransformaPuntsContraCct)->ArgName("invers")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
