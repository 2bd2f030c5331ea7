// A full scan of a table of 1,000,000 records (VX_BENCH_DBF_REGISTRES):
// header read and every cell of every record trimmed, in the library; and
// the whole text dump of bolca_dbf against shapelib's `dbfdump -r` (cells as
// stored: plain dbfdump drops the date field and reformats numbers), both
// processes writing their text to a file, every record's cells the same
// on both sides once blanks are put aside.
#include <benchmark/benchmark.h>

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

namespace fs = std::filesystem;

namespace {

// Folder and table shared by both benchmarks. Its one instance is the static in DonaEntorn, so the
// folder goes when the program ends.
struct Entorn {
    fs::path arrel;
    fs::path taula;
    uint32_t registres = 0;
    ~Entorn()
    {
        std::error_code ec;
        // An empty path means that no folder was made, and nothing is removed then. The error code
        // keeps remove_all from throwing inside a destructor.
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

    // The widths 10 + 30 + 14 + 8 make 62 bytes, 63 with the flag byte that opens each DBF record.
    // They must match the format string in the loop below, or every cell after the first mismatch
    // shifts.
    TaulaDBF t = CreaTaulaDBF(4);
    InicialitzaCampDBF(t->Camp[0], "ID_GRAFIC", nullptr, 'N', 10, 0, 1);
    InicialitzaCampDBF(t->Camp[1], "NOM", nullptr, 'C', 30, 0, 1);
    InicialitzaCampDBF(t->Camp[2], "AREA", nullptr, 'N', 14, 3, 1);
    InicialitzaCampDBF(t->Camp[3], "DATA", nullptr, 'D', 8, 0, 1);
    EscriuCapcaDBF(*t, NomLinuxAPrograma(e.taula.string()).c_str(), 0);
    {
        // Append mode, because the header is already in the file and the records must follow it.
        std::ofstream f(e.taula, std::ios::binary | std::ios::app);
        std::string bloc;
        for (uint32_t i = 0; i < e.registres; ++i) {
            // The leading blank is the flag of a record that is not deleted. For i = 0 the cells
            // are 1, "Municipi 0", 0.000 and 19900101; the date runs over 28 days and is 19900101
            // again at i = 28.
            bloc += FormataCadena(" %10u%-30s%14.3f%08u", i + 1, ("Municipi " + std::to_string(i % 947)).c_str(),
                                  (i % 10007) * 1.25, 19900101u + i % 28);
            if (bloc.size() > (1u << 20)) {
                f << bloc;
                bloc.clear();
            }
        }
        f << bloc;
    }
    // The inner block has closed the stream, so every record is in the file before the count is
    // set and written.
    t->nRegistres = e.registres;
    EscriuNombreRegistresDBF(*t);
}

Entorn& DonaEntorn()
{
    static Entorn e;
    // The comma expression runs PreparaEntorn on the first call only; later calls find the same
    // table.
    static const bool preparat = (PreparaEntorn(e), true);
    (void)preparat;
    return e;
}

void BM_RecorreTaulaDBF(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    const std::string nom = NomLinuxAPrograma(e.taula.string());
    size_t caracters = 0;
    // Opening, scanning and closing are all timed, so that each iteration starts from the header.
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
            // The last block is shorter: 1,000,000 records are 244 blocks of 4096 and one of 576.
            const size_t n = std::min<size_t>(4096, t->nRegistres - fet);
            if (std::fread(bloc.data(), llarg, n, t->pfitxer) != n)
                break;
            for (size_t r = 0; r < n; ++r)
                for (const DescriptorCampDBF& c : t->Camp) {
                    // Record r starts at r * llarg in the block, and BytesAcumulats is the cell's
                    // offset within its record. The same string is reused so that its storage
                    // serves every cell.
                    cella.assign(bloc.data() + r * llarg + c.BytesAcumulats, c.BytesPerCamp);
                    caracters += TreuBlancsExtrems(cella).size();
                }
            fet += static_cast<uint32_t>(n);
        }
        Tanca_Una_BaseDeDades(*t, FILA_TAULA_PRINCIPAL);
    }
    // Using the total keeps the compiler from dropping the trimming.
    benchmark::DoNotOptimize(caracters);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * e.registres);
}

// The last n lines of a text, each without its blanks (spaces and tabs).
std::vector<std::string> DarreresLiniesSenseBlancs(const std::string& text, size_t n)
{
    std::vector<std::string> linies;
    std::string linia;
    for (char c : text) {
        if (c == '\n') {
            linies.push_back(linia);
            linia.clear();
        } else if (c != ' ' && c != '\t' && c != '\r') {
            linia += c;
        }
    }
    // A last line without a newline still counts.
    if (!linia.empty())
        linies.push_back(linia);
    // Dropping from the front removes whatever a dump prints before its records. A text with fewer
    // than n lines comes back whole, so the caller has to check the size.
    if (linies.size() > n)
        linies.erase(linies.begin(), linies.end() - static_cast<std::ptrdiff_t>(n));
    return linies;
}

void BM_BolcaDBFContraDbfdump(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    const fs::path bolca = e.arrel / "bolca.txt", dbfdump = e.arrel / "dbfdump.txt";
    bench::Comparacio c;
    c.obra = "dump " + std::to_string(e.registres) + " records";
    c.projecte = bench::CostatProces("bolca_dbf", {std::string(VX_BIN_DIR) + "/bolca_dbf", e.taula.string()},
                                     "/dev/null", bolca.string());
    c.par = bench::CostatProces("dbfdump -r", {"dbfdump", "-r", e.taula.string()}, "/dev/null", dbfdump.string());
    // An empty string means that both sides agree. The size is tested too, since two outputs cut
    // short alike would otherwise compare equal.
    c.compara = [&]() -> std::string {
        const auto a = bench::BytesFitxer(bolca), b = bench::BytesFitxer(dbfdump);
        if (!a || !b)
            return "an output cannot be read";
        const auto x = DarreresLiniesSenseBlancs(*a, e.registres), y = DarreresLiniesSenseBlancs(*b, e.registres);
        if (x.size() != e.registres || x != y)
            return "the records differ";
        return {};
    };
    bench::ExecutaComparacio(state, c);
}

}  // namespace

BENCHMARK(BM_RecorreTaulaDBF)->Unit(benchmark::kMillisecond);
// With manual time the library reports the time that the body sets, not that of its own loop.
BENCHMARK(BM_BolcaDBFContraDbfdump)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
