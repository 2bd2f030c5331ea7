// Placing many files in one folder against the same files spread over many
// folders: a package of 20,000 small entries (VX_BENCH_FITXERS) extracted
// into 1 folder and into 400. The two times should be close: a name that
// does not exist yet must not cost a read of the whole folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "plataforma/noms.h"
#include "plataforma/sistema.h"
#include "vxz/vxm.h"

#include "paquet_escriptor.h"

#include "comu_bench.h"

namespace fs = std::filesystem;

namespace {

struct Entorn {
    fs::path arrel;
    std::map<int, fs::path> paquets;  // by folder count
    ~Entorn()
    {
        std::error_code ec;
        if (!arrel.empty())
            fs::remove_all(arrel, ec);
    }
};

int NombreFitxers()
{
    const char* n = std::getenv("VX_BENCH_FITXERS");
    return n ? std::atoi(n) : 20000;
}

Entorn& DonaEntorn()
{
    static Entorn e;
    if (e.arrel.empty()) {
        e.arrel = bench::CreaSistemaBench();
    }
    return e;
}

const fs::path& Paquet(int carpetes)
{
    Entorn& e = DonaEntorn();
    fs::path& cami = e.paquets[carpetes];
    if (!cami.empty())
        return cami;
    PaquetEscriptura p;
    const int n = NombreFitxers();
    for (int i = 0; i < n; ++i) {
        EntradaEscriptura en;
        en.cami = 'c' + std::to_string(i % carpetes) + "\\fitxer" + std::to_string(i) + ".txt";
        en.dades = "contingut " + std::to_string(i) + "\n";
        en.metode = 0;
        en.tipus = 1;
        en.data = 20240101;
        p.entrades.push_back(std::move(en));
    }
    cami = e.arrel / ("paquet" + std::to_string(carpetes) + ".vxz");
    const std::string bytes = EscriuPaquetVXZ(p);
    std::ofstream(cami, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return cami;
}

void BM_ExtreuFitxersEnCarpetes(benchmark::State& state)
{
    const int carpetes = static_cast<int>(state.range(0));
    const std::string paquet = NomLinuxAPrograma(Paquet(carpetes).string());
    const fs::path desti = DonaEntorn().arrel / "desti";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(desti);
        state.ResumeTiming();
        PaquetVXZ p = DescomprimeixPaquetVXZ(NomLinuxAPrograma(desti.string()), paquet, 1, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr);
        if (!p)
            state.SkipWithError("extraction failed");
    }
    state.counters["fitxers"] = NombreFitxers();
    state.counters["carpetes"] = carpetes;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * NombreFitxers());
}

// Both in the same run, so that the ratio of their times is what counts.
BENCHMARK(BM_ExtreuFitxersEnCarpetes)->Arg(400)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
