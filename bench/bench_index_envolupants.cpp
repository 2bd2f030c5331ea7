// Queries of the envelope index of a list of 20,000 vector layers (each with
// a metadata REL): a narrow band of Y, a wide one, and the whole index.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "general/ini.h"
#include "general/missatge.h"
#include "geometry/env.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

#include "comu_bench.h"

namespace fs = std::filesystem;

namespace {

constexpr int N = 20000;

// What the queries need from the setup: the root folder and the list's name in the form the
// program's own functions take.
struct Entorn {
    fs::path arrel;
    std::string llista;
};

// The setup runs once, on the first call, and the three benchmarks share it. A failure to create
// the index aborts the process, so no query is timed without one.
const Entorn& DonaEntorn()
{
    static Entorn e = [] {
        Entorn r;
        r.arrel = bench::CreaSistemaBench();
        ModeMut = 1;
        fs::create_directories(r.arrel / "v");
        std::ofstream llista(r.arrel / "capes.lst");
        for (int i = 0; i < N; ++i) {
            // 7919 shares no factor with 20,000, so each value from 0 to 19,999 comes up once, in
            // scattered order: i = 3 gives 23,757 % 20,000 = 3757.
            const double y = (i * 7919) % N;
            std::ofstream rel(r.arrel / "v" / ('c' + std::to_string(i) + "T.rel"));
            rel << "[VERSIO]\nVersMetaDades=5\n[EXTENT]\nMinX=" << i % 100 << "\nMaxX=" << i % 100 + 5
                << "\nMinY=" << y << "\nMaxY=" << y + 10 << "\n";
            llista << "v/c" << i << ".pnt\n";
        }
        // The last names may still be in the stream's buffer; closing writes them out before the
        // index is built from the list.
        llista.close();
        r.llista = NomLinuxAPrograma((r.arrel / "capes.lst").string());
        std::vector<std::string> noms;
        if (!CreaIndexEnvolupants(r.llista, noms))
            std::abort();
        BuidaCauINI();
        return r;
    }();
    return e;
}

// A null q asks for the whole index.
void Consulta(benchmark::State& estat, const Envolupant* q)
{
    const Entorn& e = DonaEntorn();
    std::vector<std::string> noms;
    size_t n = 0;
    for (auto _ : estat) {
        const auto r = ConsultaIndexEnvolupants(e.llista, noms, q);
        // SkipWithError does not leave a range-for loop, so the lines below still run and must not
        // dereference a null result.
        if (!r)
            estat.SkipWithError("the index does not serve");
        n = r ? r->size() : 0;
        benchmark::DoNotOptimize(n);
    }
    estat.counters["candidats"] = static_cast<double>(n);
}

void BM_ConsultaEstreta(benchmark::State& estat)
{
    // MinX is at most 99, so the X range touches every layer and Y alone selects: a MinY from 4990
    // to 5050 touches the band, 61 layers.
    const Envolupant q{0, 100, 5000, 5050};
    Consulta(estat, &q);
}
void BM_ConsultaAmpla(benchmark::State& estat)
{
    // Here a MinY from 1990 to 12,000 touches the band, 10,011 layers or about half.
    const Envolupant q{0, 100, 2000, 12000};
    Consulta(estat, &q);
}
void BM_IndexSencer(benchmark::State& estat) { Consulta(estat, nullptr); }

BENCHMARK(BM_ConsultaEstreta)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConsultaAmpla)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexSencer)->Unit(benchmark::kMicrosecond);

}  // namespace
