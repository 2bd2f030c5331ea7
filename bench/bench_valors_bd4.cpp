// The values of a field through one join (DonaValorsCampBD4) for a table of
// 1,000,000 records (VX_BENCH_DBF_REGISTRES) joined to 100,000 records,
// against a Python dictionary join over python3-dbfread's reading of the same
// two tables (a process), in the same run: both add up the lengths of the
// values they find, which must agree.
#include <benchmark/benchmark.h>

#include <algorithm>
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

namespace fs = std::filesystem;

namespace {

using bench::EscriuTaula;

// The size of the joined table, and also the base of the key range used for the main one, so both
// tables must be built from the same value.
constexpr uint32_t CLAUS = 100000;

// Owns the temporary folder. An empty arrel means nothing was created, so the destructor removes
// nothing.
struct Entorn {
    fs::path arrel;
    uint32_t registres = 0;
    ~Entorn()
    {
        // The error_code form of remove_all reports a failure here instead of throwing out of a
        // destructor.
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
        // Keys run from 0 to 101,999 and only those below 100,000 exist in codis.dbf: i = 13 gives
        // 102,947 % 102,000 = K947, which matches, while i = 90 gives K100710, which does not. For
        // large i the product wraps at 32 bits, which still gives the same key on every run.
        const uint32_t k = (i * 7919u) % (CLAUS + CLAUS / 50);
        // Records are written raw, so these widths must equal the field widths above; the leading
        // space is the deletion mark.
        return FormataCadena(" %10u%-8s", i + 1, ('K' + std::to_string(k)).c_str());
    });
    EscriuTaula(e.arrel / "codis.dbf", {{"CODI", {'C', 8}}, {"NOM", {'C', 24}}}, CLAUS, [](uint32_t i) {
        // Keys descend, K99999 first and K0 last, each exactly once, so a record of the main table
        // finds one match at most.
        const uint32_t k = CLAUS - 1 - i;
        return FormataCadena(" %-8s%-24s", ('K' + std::to_string(k)).c_str(), std::string("Comarca ").append(std::to_string(k)).c_str());
    });
    std::ofstream(e.arrel / "gran.rel") << "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n"
                                           "[TAULA_PRINCIPAL:CODI]\r\nIndexsJoinTaula=c\r\nJoinTaula_c=CODIS\r\n"
                                           "[TAULA_CODIS]\r\nNomFitxer=codis.dbf\r\nTipusRelacio=RELACIO_N_1_DICC\r\n"
                                           "AssociatRel=CODI\r\n";
}

Entorn& DonaEntorn()
{
    static Entorn e;
    // The comma expression makes the preparation part of a static's initialisation, so the tables
    // are written once, on first use.
    static const bool preparat = (PreparaEntorn(e), true);
    (void)preparat;
    return e;
}

// Prints the total length of NOM over all matches; a key missing from the index adds nothing. The
// names are ASCII, so len counts the same units as strlen.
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

void BM_ValorsContraDbfread(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    const std::string nom = NomLinuxAPrograma((e.arrel / "gran.rel").string());
    BD4 bd;
    AccesACampBD4 cami;
    // Opening the tables and resolving the field path come before the measured work; the path is
    // resolved only if the open returned 0.
    if (ObreBD4(nom, bd, std::nullopt, 0) != 0 || !Cadena_a_AccesACampBD4(bd, cami, "CODI`CODIS`NOM", 7, 0)) {
        state.SkipWithError("the tables do not open");
        return;
    }
    const fs::path python = e.arrel / "python.txt";
    long long caracters = -1;
    bench::Comparacio c;
    c.obra = "values through a join, " + std::to_string(e.registres) + " records";
    c.projecte = bench::CostatDinsProces("DonaValorsCampBD4", [&] {
        std::unique_ptr<ValorsCampBD4> valors = DonaValorsCampBD4(bd, cami, 1, 0, 0);
        if (!valors)
            return false;
        // The work runs several times, so the total restarts each time; otherwise it would grow
        // with every run and no longer equal the script's.
        caracters = 0;
        for (const ValorCampBD4& v : valors->valors)
            caracters += static_cast<long long>(std::strlen(v.valor));
        return true;
    });
    c.par = bench::CostatProces("dbfread dict", {"/usr/bin/python3", "-c", GUIO_DICCIONARI,
                                                 (e.arrel / "gran.dbf").string(), (e.arrel / "codis.dbf").string()},
                                "/dev/null", python.string());
    c.compara = [&] { return bench::ComparaNombre(python, caracters); };
    bench::ExecutaComparacio(state, c);
}

}  // namespace

BENCHMARK(BM_ValorsContraDbfread)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
