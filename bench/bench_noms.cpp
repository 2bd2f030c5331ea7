// A program name six folders deep mapped to its Linux path, for a file that
// exists and for one that does not, against one stat of the Linux path (what
// any program pays to look at a file): the mapping should cost a few stats,
// not one per folder.
//
// And new names mapped into a folder whose names keep changing, as an
// installation maps them: each file made under a temporary name and renamed
// to its own, three changes the kernel tells of per file, in batches.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "plataforma/noms.h"
#include "plataforma/sistema.h"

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

// Each name is mapped before its file is made, in other capitals (so the
// folder's names must answer); the files of the last 64 names are then made
// outside the timing, and their news are applied by the names that follow.
void BM_MapejaNomsNousEnCarpetaQueCanvia(benchmark::State& state)
{
    // Under drive C:, so that no folder other programs write in (/tmp) is
    // kept on the way.
    DonaEntorn();
    const fs::path carpeta = fs::path(DonaCarpetaUnitat('C')) / "Nous";
    fs::create_directories(carpeta);
    AnunciaCarpetaConcorreguda(carpeta.string());
    const std::string prefix = NomLinuxAPrograma(carpeta.string()) + "\\FITXER";
    constexpr int LOT = 64;
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(NomProgramaALinux(prefix + std::to_string(n) + ".TXT"));
        if (++n % LOT == 0) {
            state.PauseTiming();
            for (int i = n - LOT; i < n; ++i) {
                const fs::path final = carpeta / ("fitxer" + std::to_string(i) + ".txt");
                const fs::path provisional = final.string() + ".~vxA1b2C3";
                std::ofstream(provisional) << i;
                fs::rename(provisional, final);
            }
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// A fixed count: the folder grows by a file per name.
const int NOMS_NOUS = std::getenv("VX_BENCH_RAPID") ? 256 : 20000;

}  // namespace

BENCHMARK(BM_MapejaNomExistent);
BENCHMARK(BM_MapejaNomAbsent);
BENCHMARK(BM_StatDelCamiLinux);
BENCHMARK(BM_MapejaNomsNousEnCarpetaQueCanvia)->Iterations(NOMS_NOUS);
