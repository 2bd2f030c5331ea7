// A full scan of a table of 1,000,000 records (VX_BENCH_DBF_REGISTRES):
// header read and every cell of every record trimmed, in the library, and
// as the whole text dump of bolca_dbf, against shapelib's dbfdump of the
// same file in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dbf/f_dbf.h"
#include "general/cadenes.h"
#include "general/text.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

#include "comu_bench.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using bench::ExecutaSenseSortida;

struct Entorn {
    fs::path arrel;
    fs::path taula;
    uint32_t registres = 0;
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
    e.taula = e.arrel / "gran.dbf";

    TaulaDBF t = CreaTaulaDBF(4);
    InicialitzaCampDBF(t->Camp[0], "ID_GRAFIC", nullptr, 'N', 10, 0, 1);
    InicialitzaCampDBF(t->Camp[1], "NOM", nullptr, 'C', 30, 0, 1);
    InicialitzaCampDBF(t->Camp[2], "AREA", nullptr, 'N', 14, 3, 1);
    InicialitzaCampDBF(t->Camp[3], "DATA", nullptr, 'D', 8, 0, 1);
    EscriuCapcaDBF(*t, NomLinuxAPrograma(e.taula.string()).c_str(), 0);
    {
        std::ofstream f(e.taula, std::ios::binary | std::ios::app);
        std::string bloc;
        for (uint32_t i = 0; i < e.registres; ++i) {
            bloc += FormataCadena(" %10u%-30s%14.3f%08u", i + 1, ("Municipi " + std::to_string(i % 947)).c_str(),
                                  (i % 10007) * 1.25, 19900101u + i % 28);
            if (bloc.size() > (1u << 20)) {
                f << bloc;
                bloc.clear();
            }
        }
        f << bloc;
    }
    t->nRegistres = e.registres;
    EscriuNombreRegistresDBF(*t);
}

Entorn& DonaEntorn()
{
    static Entorn e;
    static const bool preparat = (PreparaEntorn(e), true);
    (void)preparat;
    return e;
}

void BM_RecorreTaulaDBF(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    const std::string nom = NomLinuxAPrograma(e.taula.string());
    size_t caracters = 0;
    for (auto _ : state) {
        TaulaDBF t = LlegeixCapcaDBF(nom, 0);
        if (!t || ObreFitxerDBF(*t, FILA_TAULA_PRINCIPAL) != 0) {
            state.SkipWithError("the table does not open");
            break;
        }
        const size_t llarg = t->BytesPerRegistre;
        std::vector<char> bloc(llarg * 4096);
        std::fseek(t->pfitxer, t->OffsetPrimerRegistre, SEEK_SET);
        std::string cella;
        for (uint32_t fet = 0; fet < t->nRegistres;) {
            const size_t n = std::min<size_t>(4096, t->nRegistres - fet);
            if (std::fread(bloc.data(), llarg, n, t->pfitxer) != n)
                break;
            for (size_t r = 0; r < n; ++r)
                for (const DescriptorCampDBF& c : t->Camp) {
                    cella.assign(bloc.data() + r * llarg + c.BytesAcumulats, c.BytesPerCamp);
                    caracters += TreuBlancsExtrems(cella).size();
                }
            fet += static_cast<uint32_t>(n);
        }
        Tanca_Una_BaseDeDades(*t, FILA_TAULA_PRINCIPAL);
    }
    benchmark::DoNotOptimize(caracters);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * e.registres);
}

void BM_BolcaDBF(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    const std::string eina = (fs::read_symlink("/proc/self/exe").parent_path() / "bolca_dbf").string();
    for (auto _ : state)
        if (ExecutaSenseSortida({eina, e.taula.string()}) != 0) {
            state.SkipWithError("bolca_dbf failed (is it built beside the benchmark?)");
            break;
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * e.registres);
}

void BM_Dbfdump(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    for (auto _ : state)
        if (ExecutaSenseSortida({"dbfdump", e.taula.string()}) != 0) {
            state.SkipWithError("dbfdump failed (package shapelib)");
            break;
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * e.registres);
}

}  // namespace

BENCHMARK(BM_RecorreTaulaDBF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BolcaDBF)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dbfdump)->Unit(benchmark::kMillisecond)->UseRealTime();
