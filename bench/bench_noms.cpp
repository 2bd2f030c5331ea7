// A program name six folders deep mapped to its Linux path, for a file that
// exists and for one that does not, against one stat of the Linux path (what
// any program pays to look at a file): the mapping should cost a few stats,
// not one per folder.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "plataforma/noms.h"

#include "comu_bench.h"

namespace fs = std::filesystem;

namespace {

struct Entorn : bench::ArrelBench {
    fs::path fitxer;
};

Entorn& DonaEntorn()
{
    static Entorn e;
    if (e.arrel.empty()) {
        e.arrel = bench::CreaSistemaBench();
        const fs::path carpeta = e.arrel / "Dades" / "Projectes" / "Mapes" / "Capes" / "Punts" / "Rel";
        fs::create_directories(carpeta);
        e.fitxer = carpeta / "Punts_Control.rel";
        std::ofstream(e.fitxer) << "[VERSIO]\r\n";
    }
    return e;
}

void BM_MapejaNomExistent(benchmark::State& state)
{
    std::string nom = NomLinuxAPrograma(DonaEntorn().fitxer.string());
    for (char& c : nom)
        c = MajusculaASCII(c);  // found without regard to case
    for (auto _ : state)
        benchmark::DoNotOptimize(NomProgramaALinux(nom));
}

void BM_MapejaNomAbsent(benchmark::State& state)
{
    const std::string nom = NomLinuxAPrograma((DonaEntorn().fitxer.parent_path() / "absent.rel").string());
    for (auto _ : state)
        benchmark::DoNotOptimize(NomProgramaALinux(nom));
}

void BM_StatDelCamiLinux(benchmark::State& state)
{
    const std::string cami = DonaEntorn().fitxer.string();
    struct stat st;
    for (auto _ : state)
        benchmark::DoNotOptimize(stat(cami.c_str(), &st));
}

}  // namespace

BENCHMARK(BM_MapejaNomExistent);
BENCHMARK(BM_MapejaNomAbsent);
BENCHMARK(BM_StatDelCamiLinux);
