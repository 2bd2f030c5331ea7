// A physical join of a main table of 1,000,000 records (VX_BENCH_DBF_REGISTRES)
// to a joined table of 100,000 records into a third table, against a Python
// dictionary join over python3-dbfread's reading of the same two tables that
// writes the joined rows out (a process), in the same run: one row for each
// record of the main table on both sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dbf/join_dbf.h"
#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "general/text.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

#include "comu_bench.h"

namespace fs = std::filesystem;

namespace {

using bench::EscriuTaula;

constexpr uint32_t CLAUS = 100000;

struct Entorn {
    fs::path arrel;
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
    // Keys in an order unlike the associated table's, one in 50 with no match.
    EscriuTaula(e.arrel / "gran.dbf", {{"ID", {'N', 10}}, {"CODI", {'C', 8}}}, e.registres, [](uint32_t i) {
        const uint32_t k = (i * 7919u) % (CLAUS + CLAUS / 50);
        return FormataCadena(" %10u%-8s", i + 1, ('K' + std::to_string(k)).c_str());
    });
    EscriuTaula(e.arrel / "codis.dbf", {{"CLAU", {'C', 8}}, {"NOM", {'C', 24}}}, CLAUS, [](uint32_t i) {
        const uint32_t k = CLAUS - 1 - i;
        return FormataCadena(" %-8s%-24s", ('K' + std::to_string(k)).c_str(), std::string("Comarca ").append(std::to_string(k)).c_str());
    });
}

Entorn& DonaEntorn()
{
    static Entorn e;
    static const bool preparat = (PreparaEntorn(e), true);
    (void)preparat;
    return e;
}

const char* GUIO_DICCIONARI = R"(
import sys
from dbfread import DBF
index = {}
for r in DBF(sys.argv[2]):
    index.setdefault(r['CLAU'], r)
with open(sys.argv[3], 'w') as f:
    for r in DBF(sys.argv[1]):
        a = index.get(r['CODI'])
        f.write('%s\t%s\t%s\n' % (r['ID'], r['CODI'], a['NOM'] if a else ''))
)";

void BM_JoinContraDbfread(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    const std::string gran = NomLinuxAPrograma((e.arrel / "gran.dbf").string());
    const std::string codis = NomLinuxAPrograma((e.arrel / "codis.dbf").string());
    const std::string sortida = NomLinuxAPrograma((e.arrel / "sortida.dbf").string());
    const std::vector<CampJoinDBF> camps = {{0, 0}, {1, 1}, {1, 2}};
    bench::Comparacio c;
    c.obra = "join " + std::to_string(e.registres) + " records to " + std::to_string(CLAUS);
    c.projecte = bench::CostatDinsProces("JoinFisicDBFIRP", [&] {
        return JoinFisicDBFIRP(gran, codis, sortida, 1, {1}, {0}, 2, 1, &camps, JOIN_PRIMER_IGUAL, 1, 0, nullptr) == 1;
    });
    c.par = bench::CostatProces("dbfread dict", {"/usr/bin/python3", "-c", GUIO_DICCIONARI,
                                                 (e.arrel / "gran.dbf").string(), (e.arrel / "codis.dbf").string(),
                                                 (e.arrel / "python.txt").string()});
    c.compara = [&]() -> std::string {
        TaulaDBF t = LlegeixCapcaDBF(sortida, 0);
        const auto text = bench::BytesFitxer(e.arrel / "python.txt");
        const auto linies = text ? std::count(text->begin(), text->end(), '\n') : -1;
        if (!t || t->nRegistres != e.registres || linies != static_cast<long>(e.registres))
            return "the joined rows are not one per record";
        return {};
    };
    bench::ExecutaComparacio(state, c);
}

}  // namespace

BENCHMARK(BM_JoinContraDbfread)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
