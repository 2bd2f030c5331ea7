// Installing many small files on disk: a package of 2,000 and of 20,000
// small deflated entries in 20 folders, extracted by the library, against
// `unzip` extracting a zip of the same files in the same run. The second
// benchmark of each size shows both times ("biblioteca_s", "unzip_s") and
// their ratio, project over peer, as "ratio" (target: 2 or less). The files
// go under TMPDIR (a disk, not tmpfs, for the figure that counts).
#include <benchmark/benchmark.h>

#include <chrono>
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

constexpr int CARPETES = 20;

struct Paquets {
    fs::path vxz, zip;
    double segons_biblioteca = 0;
};

struct Entorn : bench::ArrelBench {
    std::map<int, Paquets> per_nombre;
};

Entorn& DonaEntorn()
{
    static Entorn e;
    if (e.arrel.empty())
        e.arrel = bench::CreaSistemaBench();
    return e;
}

std::string Contingut(int i)
{
    std::string text;
    for (int j = 0; j < 8; ++j)
        text += "linia " + std::to_string(j) + " del fitxer " + std::to_string(i) + "\n";
    return text;
}

// The same files as a package and as a zip (made by `zip` from a tree).
Paquets& DonaPaquets(int n)
{
    Entorn& e = DonaEntorn();
    Paquets& p = e.per_nombre[n];
    if (!p.vxz.empty())
        return p;
    PaquetEscriptura paquet;
    const fs::path arbre = e.arrel / ("arbre" + std::to_string(n));
    for (int i = 0; i < n; ++i) {
        const std::string carpeta = std::string(1, 'c').append(std::to_string(i % CARPETES));
        const std::string nom = "fitxer" + std::to_string(i) + ".txt";
        EntradaEscriptura en;
        en.cami = carpeta + "\\" + nom;
        en.dades = Contingut(i);
        en.metode = 8;
        en.tipus = 1;
        en.data = 20240101;
        fs::create_directories(arbre / carpeta);
        std::ofstream(arbre / carpeta / nom, std::ios::binary) << en.dades;
        paquet.entrades.push_back(std::move(en));
    }
    p.vxz = e.arrel / ("paquet" + std::to_string(n) + ".vxz");
    const std::string bytes = EscriuPaquetVXZ(paquet);
    std::ofstream(p.vxz, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    p.zip = e.arrel / ("paquet" + std::to_string(n) + ".zip");
    const fs::path actual = fs::current_path();
    fs::current_path(arbre);
    const int r = bench::ExecutaSenseSortida({"zip", "-q", "-r", "-6", p.zip.string(), "."});
    fs::current_path(actual);
    if (r != 0)
        p.zip.clear();
    fs::remove_all(arbre);
    return p;
}

void BM_InstallaFitxersPetits(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Paquets& p = DonaPaquets(n);
    const std::string paquet = NomLinuxAPrograma(p.vxz.string());
    const fs::path desti = DonaEntorn().arrel / "desti";
    double segons = 0;
    for (auto _ : state) {
        fs::remove_all(desti);
        const auto inici = std::chrono::steady_clock::now();
        PaquetVXZ r = DescomprimeixPaquetVXZ(NomLinuxAPrograma(desti.string()), paquet, 1, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr);
        segons += std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count();
        if (!r) {
            state.SkipWithError("extraction failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count());
    }
    p.segons_biblioteca = segons / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void BM_UnzipFitxersPetits(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Paquets& p = DonaPaquets(n);
    if (p.zip.empty()) {
        state.SkipWithError("no zip here");
        return;
    }
    const fs::path desti = DonaEntorn().arrel / "desti_unzip";
    double segons = 0;
    for (auto _ : state) {
        fs::remove_all(desti);
        const auto inici = std::chrono::steady_clock::now();
        if (bench::ExecutaSenseSortida({"unzip", "-q", "-o", p.zip.string(), "-d", desti.string()}) != 0) {
            state.SkipWithError("unzip failed");
            return;
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count();
        segons += s;
        state.SetIterationTime(s);
    }
    const double unzip = segons / static_cast<double>(state.iterations());
    if (p.segons_biblioteca > 0) {
        state.counters["biblioteca_s"] = p.segons_biblioteca;
        state.counters["unzip_s"] = unzip;
        state.counters["ratio"] = p.segons_biblioteca / unzip;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

// Each size's two benchmarks in the same run, the library first.
BENCHMARK(BM_InstallaFitxersPetits)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_UnzipFitxersPetits)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_InstallaFitxersPetits)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_UnzipFitxersPetits)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
