// A map package of many point layers (VX_BENCH_CAPES, default 5000), each with
// its table, description and documentation, the map naming them all by
// marked references: extracted with the collection of related files and the
// rewriting of every path inside them, against the same extraction without
// that pass, in the same run. The counter "ratio" is the time with the pass
// over the time without it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/ordre_bytes.h"
#include "inst_vxr/reescriu_camins.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"
#include "vxz/vxm.h"

#include "paquet_escriptor.h"

#include "comu_bench.h"

namespace fs = std::filesystem;

namespace {

// Builds a dBASE table in memory: a 32-byte header, two 32-byte field descriptors, a carriage
// return, three records and the end mark 0x1A. Only the first record carries the reference; the
// other two have a blank DOC cell.
std::string Taula(const std::string& referencia)
{
    std::string t(32, '\0');
    t[0] = 3;
    EscriuU32LE(t.data() + 4, 3);
    // Header length: 32 bytes, two descriptors of 32 and the one-byte terminator, 97 in all. The
    // next value is the record length, 37: the deletion flag, 6 for ID and 30 for DOC. Both must
    // change if a field is added or resized.
    EscriuU16LE(t.data() + 8, 32 * 2 + 33);
    EscriuU16LE(t.data() + 10, 1 + 6 + 30);
    t[29] = 0x58;
    for (const auto& [nom, amplada] : {std::pair<std::string, char>{"ID", 6}, {"DOC", 30}}) {
        std::string d(32, '\0');
        // Replacing as many bytes as the name has keeps the descriptor at 32 bytes, with zeros
        // after the name.
        d.replace(0, nom.size(), nom);
        d[11] = 'C';
        d[16] = amplada;
        t += d;
    }
    t += '\r';
    for (int r = 0; r < 3; ++r) {
        std::string cella = r == 0 ? referencia : "";
        // Pads to the width of DOC, and would cut a longer reference. "*capes\c4999.dvt" takes 16
        // of the 30 characters.
        cella.resize(30, ' ');
        // The row number is right-aligned in six characters, so row 0 is the flag, five blanks,
        // "0" and the cell: 37 bytes, as the header declares.
        t.append(" ").append(6 - std::to_string(r).size(), ' ').append(std::to_string(r)).append(cella);
    }
    return t + '\x1a';
}

struct Entorn {
    fs::path arrel, paquet, desti;
    ~Entorn()
    {
        std::error_code ec;
        if (!arrel.empty())
            fs::remove_all(arrel, ec);
    }
};

void Prepara(Entorn& n)
{
    const char* capes = std::getenv("VX_BENCH_CAPES");
    const int total = capes ? std::atoi(capes) : 5000;
    n.arrel = bench::CreaSistemaBench();
    n.paquet = n.arrel / "mapa.vxz";
    n.desti = n.arrel / "desti";
    fs::create_directories(n.desti);

    PaquetEscriptura p;
    p.versio_major = 2;
    // The contents come by value so that they can be moved into the entry. Only the map passes a
    // non-zero arrel.
    auto afegeix = [&](const std::string& cami, std::string dades, uint8_t arrel = 0) {
        EntradaEscriptura e;
        e.cami = cami;
        e.dades = std::move(dades);
        e.arrel = arrel;
        e.tipus = 1;
        e.data = 20000101;
        p.entrades.push_back(std::move(e));
    };
    std::string mapa = "[DOCUMENT]\r\nTitol=Bench\r\n";
    for (int i = 0; i < total; ++i) {
        const std::string nom = "capes\\c" + std::to_string(i);
        // Sections count from 1 and files from 0: the first layer is [VECTOR_1] with
        // "*capes\c0.pnt". Each layer adds four entries, so 5000 layers make 20,000 besides the
        // map.
        mapa += "[VECTOR_" + std::to_string(i + 1) + "]\r\nFitxer=*" + nom + ".pnt\r\nColor_Paleta=<Automatic>\r\n";
        afegeix(nom + ".pnt", "PNT");
        afegeix(nom + "T.dbf", Taula("*" + nom + ".dvt"));
        afegeix(nom + "T.rel", "[VERSIO]\r\nVers=3\r\nSubVers=0\r\n");
        afegeix(nom + ".dvt", "documentation");
    }
    // Added last because its text is complete only when the loop has named every layer.
    afegeix("mapa.vxm", mapa, 1);
    std::ofstream(n.paquet, std::ios::binary) << EscriuPaquetVXZ(p);
}

double Extreu(const Entorn& n)
{
    const auto inici = std::chrono::steady_clock::now();
    PaquetVXZ paquet = DescomprimeixPaquetVXZ(NomLinuxAPrograma(n.desti.string()), NomLinuxAPrograma(n.paquet.string()),
                                              UBICACIO_VXZ_SOTA_DESTI, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr);
    // Taken while the package object is still alive, so destroying it is not counted.
    const double segons = std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count();
    if (!paquet)
        std::abort();
    return segons;
}

void BM_ReescripturaCaminsPaquet(benchmark::State& estat)
{
    Entorn n;
    Prepara(n);
    double amb = 0, sense = 0;
    for (auto _ : estat) {
        // The hooks are global and the previous iteration left them installed. Without this reset,
        // the extraction meant to run without the pass would have it from the second iteration on.
        GanxosReescriptura = GanxosReescripturaVXZ{};
        sense += Extreu(n);
        InstallaReescripturaCaminsVXZ();
        const double t = Extreu(n);
        amb += t;
        // Only the extraction with the pass is reported as the benchmark's time; the other one
        // shows in the counters.
        estat.SetIterationTime(t);
    }
    GanxosReescriptura = GanxosReescripturaVXZ{};
    // kAvgIterations divides the sums by the iterations, here 3. The ratio is taken between the
    // two sums and needs no averaging.
    estat.counters["sense_s"] = benchmark::Counter(sense, benchmark::Counter::kAvgIterations);
    estat.counters["amb_s"] = benchmark::Counter(amb, benchmark::Counter::kAvgIterations);
    estat.counters["ratio"] = sense > 0 ? amb / sense : 0;
}
BENCHMARK(BM_ReescripturaCaminsPaquet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
