// Replacing 1,000 small files (VX_BENCH_LOT_FITXERS) durably: one by one
// (each flushed, renamed, its folder flushed) and as one batch (flushed
// together, renamed, the folder flushed once). Beside them, in the same run,
// Python doing the one-by-one durable write (temporary, fsync, os.replace,
// fsync of the folder) on the same files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plataforma/fitxers.h"
#include "plataforma/noms.h"

#include "comu_bench.h"

namespace fs = std::filesystem;

namespace {

struct Entorn : bench::ArrelBench {
    int fitxers = 0;
};

Entorn& DonaEntorn()
{
    static Entorn e;
    if (e.arrel.empty()) {
        e.arrel = bench::CreaSistemaBench();
        const char* n = std::getenv("VX_BENCH_LOT_FITXERS");
        e.fitxers = n ? std::atoi(n) : 1000;
        fs::create_directories(e.arrel / "lot");
        fs::create_directories(e.arrel / "python");
    }
    return e;
}

std::vector<std::string> Noms()
{
    Entorn& e = DonaEntorn();
    std::vector<std::string> noms;
    for (int i = 0; i < e.fitxers; ++i)
        noms.push_back(NomLinuxAPrograma((e.arrel / "lot" / ("f" + std::to_string(i) + ".rel")).string()));
    return noms;
}

const std::string CONTINGUT = std::string(2000, 'x') + "\r\n";

void BM_ReemplacaUnAUn(benchmark::State& state)
{
    const std::vector<std::string> noms = Noms();
    for (auto _ : state)
        for (const std::string& nom : noms)
            if (ReemplacaFitxer(nom, CONTINGUT) != 0)
                state.SkipWithError("a replacement failed");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * noms.size()));
}

void BM_ReemplacaEnLot(benchmark::State& state)
{
    const std::vector<std::string> noms = Noms();
    for (auto _ : state) {
        LotReemplacaments lot;
        for (const std::string& nom : noms)
            if (ReemplacaFitxer(nom, CONTINGUT) != 0)
                state.SkipWithError("a replacement failed");
        if (lot.Tanca() != 0)
            state.SkipWithError("a file did not reach its name");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * noms.size()));
}

const char* GUIO_PYTHON = R"(
import os, sys, tempfile
carpeta, n = sys.argv[1], int(sys.argv[2])
dades = b'x' * 2000 + b'\r\n'
for i in range(n):
    desti = os.path.join(carpeta, 'f%d.rel' % i)
    fd, provisional = tempfile.mkstemp(dir=carpeta)
    with os.fdopen(fd, 'wb') as f:
        f.write(dades)
        f.flush()
        os.fsync(f.fileno())
    os.replace(provisional, desti)
    d = os.open(carpeta, os.O_RDONLY)
    os.fsync(d)
    os.close(d)
)";

void BM_PythonUnAUn(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    for (auto _ : state)
        if (bench::ExecutaSenseSortida({"/usr/bin/python3", "-c", GUIO_PYTHON, (e.arrel / "python").string(),
                                        std::to_string(e.fitxers)}) != 0)
            state.SkipWithError("python3 failed");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * e.fitxers);
}

}  // namespace

BENCHMARK(BM_ReemplacaUnAUn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ReemplacaEnLot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PythonUnAUn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
