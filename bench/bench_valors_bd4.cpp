// The values of a field through one join (DonaValorsCampBD4) for a table of
// 1,000,000 records (VX_BENCH_DBF_REGISTRES) joined to 100,000 records,
// against a Python dictionary join over python3-dbfread's reading of the same
// two tables, in the same run. The second benchmark gives the ratio of the
// two times as its counter "ratio".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dbf/bd4.h"
#include "dbf/cami_bd4.h"
#include "dbf/l_rel_vx.h"
#include "dbf/valors_bd4.h"
#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "general/text.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

#include "comu_bench.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using bench::ExecutaSenseSortida;
using bench::EscriuTaula;

constexpr uint32_t CLAUS = 100000;

struct Entorn {
    fs::path arrel;
    uint32_t registres = 0;
    double segons_biblioteca = 0;
    ~Entorn()
    {
        std::error_code ec;
        if (!arrel.empty())
            fs::remove_all(arrel, ec);
    }
};

void PreparaEntorn(Entorn& e)
{
    const char* n = std::getenv("VX_BENCH_DBF_REGISTRES");
    e.registres = n ? static_cast<uint32_t>(std::strtoul(n, nullptr, 10)) : 1000000;
    e.arrel = bench::CreaSistemaBench();
    // Keys in an order unlike the joined table's, one in 50 with no match.
    EscriuTaula(e.arrel / "gran.dbf", {{"ID", {'N', 10}}, {"CODI", {'C', 8}}}, e.registres, [](uint32_t i) {
        const uint32_t k = (i * 7919u) % (CLAUS + CLAUS / 50);
        return FormataCadena(" %10u%-8s", i + 1, ("K" + std::to_string(k)).c_str());
    });
    EscriuTaula(e.arrel / "codis.dbf", {{"CODI", {'C', 8}}, {"NOM", {'C', 24}}}, CLAUS, [](uint32_t i) {
        const uint32_t k = CLAUS - 1 - i;
        return FormataCadena(" %-8s%-24s", ("K" + std::to_string(k)).c_str(), ("Comarca " + std::to_string(k)).c_str());
    });
    std::ofstream(e.arrel / "gran.rel") << "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n"
                                           "[TAULA_PRINCIPAL:CODI]\r\nIndexsJoinTaula=c\r\nJoinTaula_c=CODIS\r\n"
                                           "[TAULA_CODIS]\r\nNomFitxer=codis.dbf\r\nTipusRelacio=RELACIO_N_1_DICC\r\n"
                                           "AssociatRel=CODI\r\n";
}

Entorn& DonaEntorn()
{
    static Entorn e;
    static const bool preparat = (PreparaEntorn(e), true);
    (void)preparat;
    return e;
}

void BM_ValorsAtravesDeJoin(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    const std::string nom = NomLinuxAPrograma((e.arrel / "gran.rel").string());
    BD4 bd;
    AccesACampBD4 cami;
    if (ObreBD4(nom, bd, std::nullopt, 0) != 0 || !Cadena_a_AccesACampBD4(bd, cami, "CODI`CODIS`NOM", 7, 0)) {
        state.SkipWithError("the tables do not open");
        return;
    }
    size_t caracters = 0;
    double segons = 0;
    for (auto _ : state) {
        const auto inici = std::chrono::steady_clock::now();
        std::unique_ptr<ValorsCampBD4> valors = DonaValorsCampBD4(bd, cami, 1, 0, 0);
        if (!valors) {
            state.SkipWithError("no values");
            break;
        }
        for (const ValorCampBD4& v : valors->valors)
            caracters += std::strlen(v.valor);
        segons += std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count();
    }
    benchmark::DoNotOptimize(caracters);
    if (state.iterations() > 0)
        e.segons_biblioteca = segons / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * e.registres);
}

const char* GUIO_DICCIONARI = R"(
import sys
from dbfread import DBF
index = {}
for r in DBF(sys.argv[2]):
    index.setdefault(r['CODI'], []).append(r)
n = 0
for r in DBF(sys.argv[1]):
    for a in index.get(r['CODI'], []):
        n += len(a['NOM'])
print(n)
)";

void BM_DiccionariDbfread(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    double segons = 0;
    for (auto _ : state) {
        const auto inici = std::chrono::steady_clock::now();
        if (ExecutaSenseSortida({"/usr/bin/python3", "-c", GUIO_DICCIONARI, (e.arrel / "gran.dbf").string(),
                                 (e.arrel / "codis.dbf").string()}) != 0) {
            state.SkipWithError("python3-dbfread failed (package python3-dbfread)");
            break;
        }
        segons += std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count();
    }
    if (state.iterations() > 0 && e.segons_biblioteca > 0)
        state.counters["ratio"] = segons / static_cast<double>(state.iterations()) / e.segons_biblioteca;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * e.registres);
}

}  // namespace

BENCHMARK(BM_ValorsAtravesDeJoin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiccionariDbfread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
