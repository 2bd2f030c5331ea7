// The INI cache: reads and writes of keys on a large file, and the cost of one
// read as the number of cached files grows (it should stay flat).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "general/ini.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

#include "comu_bench.h"

namespace fs = std::filesystem;

namespace {

constexpr int CLAUS = 2000;

// A temporary system root holding c:\bench; removed at the end.
class Entorn {
public:
    Entorn()
    {
        arrel_ = bench::CreaSistemaBench();
        fs::create_directories(arrel_ / "drive_c" / "bench");
    }
    ~Entorn()
    {
        ReiniciaCauINI();
        fs::remove_all(arrel_);
    }
    // A file of CLAUS keys in 20 sections; its program name.
    std::string FitxerGran(const std::string& nom) const
    {
        std::ofstream f(arrel_ / "drive_c" / "bench" / nom, std::ios::binary);
        for (int i = 0; i < CLAUS; ++i) {
            if (i % 100 == 0)
                f << "; section " << i / 100 << "\r\n[SECCIO" << i / 100 << "]\r\n";
            f << "Clau" << i << "=valor " << i << "\r\n";
        }
        return "c:\\bench\\" + nom;
    }
    std::string FitxerPetit(int n) const
    {
        std::string nom = "petit" + std::to_string(n) + ".ini";
        std::ofstream(arrel_ / "drive_c" / "bench" / nom, std::ios::binary) << "[A]\r\nk=" << n << "\r\n";
        return "c:\\bench\\" + nom;
    }

private:
    fs::path arrel_;
};

// 10,000 operations, one write in four, over every key of a 2,000-key file.
void BM_LecturesIEscriptures(benchmark::State& state)
{
    Entorn entorn;
    const std::string fitxer = entorn.FitxerGran("gran.ini");
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            int k = (i * 7919) % CLAUS;
            std::string seccio = "SECCIO" + std::to_string(k / 100);
            std::string clau = "Clau" + std::to_string(k);
            if (i % 4 == 0)
                EscriuCadenaINI(seccio, clau, std::to_string(i), fitxer);
            else
                benchmark::DoNotOptimize(LlegeixCadenaINI(seccio, clau, "", 260, fitxer));
        }
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_LecturesIEscriptures)->Unit(benchmark::kMillisecond);

// One read of a large file while n other files are cached.
void BM_LecturaAmbFitxersEnCau(benchmark::State& state)
{
    Entorn entorn;
    const std::string fitxer = entorn.FitxerGran("gran.ini");
    for (int i = 0; i < state.range(0); ++i)
        LlegeixCadenaINI("A", "k", "", 260, entorn.FitxerPetit(i));
    int i = 0;
    for (auto _ : state) {
        int k = (i++ * 7919) % CLAUS;
        benchmark::DoNotOptimize(
            LlegeixCadenaINI("SECCIO" + std::to_string(k / 100), "Clau" + std::to_string(k), "", 260, fitxer));
    }
}
BENCHMARK(BM_LecturaAmbFitxersEnCau)->Arg(0)->Arg(10)->Arg(100)->Arg(MAX_FITXERS_CAU_INI - 1);

// The first read of a file: loading and parsing 2,000 keys.
void BM_CarregaFitxerGran(benchmark::State& state)
{
    Entorn entorn;
    const std::string fitxer = entorn.FitxerGran("gran.ini");
    for (auto _ : state) {
        benchmark::DoNotOptimize(LlegeixCadenaINI("SECCIO0", "Clau0", "", 260, fitxer));
        TreuFitxerDeCauINI(fitxer);
    }
}
BENCHMARK(BM_CarregaFitxerGran)->Unit(benchmark::kMicrosecond);

}  // namespace
