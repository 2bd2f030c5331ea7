// transforma_punts against PROJ's cct on the same million points of UTM 31N,
// forward and inverse, in the same run (10,000 points in the build's quick
// run). Both run as processes reading a file and writing one, so the times
// include reading and writing every line; each point's two coordinates must
// agree within 0.01 mm, or 10^-8 degrees.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "comu_bench.h"

namespace {

const int PUNTS = bench::MidaBench(1000000, 10000);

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

// Empty when every line of the two outputs has its first two numbers within
// the tolerance, else the first line that does not.
std::string ComparaPunts(const std::string& a, const std::string& b, double tolerancia)
{
    const auto x = bench::BytesFitxer(a), y = bench::BytesFitxer(b);
    if (!x || !y)
        return "an output cannot be read";
    std::istringstream fa(*x), fb(*y);
    std::string la, lb;
    int n = 0;
    while (std::getline(fa, la)) {
        if (!std::getline(fb, lb))
            return "the peer wrote fewer lines";
        double xa = 0, ya = 0, xb = 0, yb = 0;
        std::istringstream(la) >> xa >> ya;
        std::istringstream(lb) >> xb >> yb;
        if (!(std::fabs(xa - xb) <= tolerancia && std::fabs(ya - yb) <= tolerancia))
            return "line " + std::to_string(n + 1) + ": " + la + " | " + lb;
        ++n;
    }
    return n == PUNTS ? "" : "the tool wrote " + std::to_string(n) + " lines";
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
    const std::string sortida_eina = entrada + ".eina", sortida_cct = entrada + ".cct";
    bench::Comparacio c;
    c.obra = std::to_string(PUNTS) + (invers ? " points UTM 31N to geographic" : " points geographic to UTM 31N");
    c.projecte = bench::CostatProces("transforma_punts", eina, entrada, sortida_eina);
    c.par = bench::CostatProces("cct", cct, entrada, sortida_cct);
    c.compara = [=] { return ComparaPunts(sortida_eina, sortida_cct, invers ? 1e-8 : 1e-5); };
    bench::ExecutaComparacio(state, c);
    std::remove(sortida_eina.c_str());
    std::remove(sortida_cct.c_str());
}

}  // namespace

BENCHMARK(BM_TransformaPuntsContraCct)
    ->ArgName("invers")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
