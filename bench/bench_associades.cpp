// One associated cell per record of a table of 1,000,000 records
// (VX_BENCH_DBF_REGISTRES) reached through an old-form relational field and
// its key cache, against a Python dictionary look-up over python3-dbfread's
// reading of the same two tables (a process), in the same run: both add up
// the lengths of the associated names they find, which must agree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dbf/associades.h"
#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "general/text.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

#include "comu_bench.h"

namespace fs = std::filesystem;

namespace {

using bench::EscriuTaula;

constexpr uint32_t CLAUS = 10000;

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
    std::ofstream(e.arrel / "gran.rel") << "[PRINCIPAL]\r\nIdGrafic=ID\r\nID\r\nCODI\r\n[ASSOCIAT]\r\nNomFitxer=codis.dbf\r\n"
                                           "AssociatRel=CLAU\r\nPrincipalRel=CODI\r\nNOM=Nom\r\n";
}

Entorn& DonaEntorn()
{
    static Entorn e;
    static const bool preparat = (PreparaEntorn(e), true);
    (void)preparat;
    return e;
}

// The lengths of the associated cells of every record (blanks after the
// text left out, as the peer reads them), or -1.
long long CellesAssociades(const std::string& nom)
{
    TaulaDBF t = ObreTaulaDBF(nom);
    if (!t || ObreTaulesAssociadesREL1(*t, 0) != 0 || ObreFitxerDBF(*t, FILA_TAULA_PRINCIPAL) != 0 ||
        ObreFitxerDBF(*t, 1) != 0)
        return -1;
    long long caracters = 0;
    std::string cella;
    for (uint32_t r = 0; r < t->nRegistres; ++r) {
        LlegeixCellaDUnIdGrafic_DBF(*t, 1, 1, r, cella);
        caracters += static_cast<long long>(cella.find_last_not_of(' ') + 1);
    }
    Tanca_Una_BaseDeDades(*t, 1);
    Tanca_Una_BaseDeDades(*t, FILA_TAULA_PRINCIPAL);
    AlliberaTaulaDBFAmbAssociades(t);
    return caracters;
}

const char* GUIO_DICCIONARI = R"(
import sys
from dbfread import DBF
index = {r['CLAU']: r for r in DBF(sys.argv[2])}
n = 0
for r in DBF(sys.argv[1]):
    a = index.get(r['CODI'])
    n += len(a['NOM']) if a else 0
print(n)
)";

void BM_AssociadaContraDbfread(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    const std::string nom = NomLinuxAPrograma((e.arrel / "gran.dbf").string());
    const fs::path python = e.arrel / "python.txt";
    long long caracters = -1;
    bench::Comparacio c;
    c.obra = "associated cell of " + std::to_string(e.registres) + " records";
    c.projecte = bench::CostatDinsProces("LlegeixCellaDUnIdGrafic_DBF", [&] {
        caracters = CellesAssociades(nom);
        return caracters >= 0;
    });
    c.par = bench::CostatProces("dbfread dict", {"/usr/bin/python3", "-c", GUIO_DICCIONARI,
                                                 (e.arrel / "gran.dbf").string(), (e.arrel / "codis.dbf").string()},
                                "/dev/null", python.string());
    c.compara = [&] { return bench::ComparaNombre(python, caracters); };
    bench::ExecutaComparacio(state, c);
}

}  // namespace

BENCHMARK(BM_AssociadaContraDbfread)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
