// Replacing 1,000 small files (VX_BENCH_LOT_FITXERS) durably: one by one
// (each flushed, renamed, its folder flushed) and as one batch (flushed
// together, renamed, the folder flushed once), each beside Python doing the
// one-by-one durable write (temporary, fsync, os.replace, fsync of the
// folder) on the same files (a process), in the same run; both leave the
// same files. 100 files in the build's quick run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/fitxers.h"
#include "plataforma/noms.h"

#include "comu_bench.h"

namespace fs = std::filesystem;

namespace {

struct Entorn : bench::ArrelBench {
    int fitxers = 0;
};

// An empty root means the setup has not been done; the first call makes it and later ones return
// the same folders, so both benchmarks write to the same places.
Entorn& DonaEntorn()
{
    static Entorn e;
    if (e.arrel.empty()) {
        e.arrel = bench::CreaSistemaBench();
        const char* n = std::getenv("VX_BENCH_LOT_FITXERS");
        // The variable, when set, also overrides the size of the quick run.
        e.fitxers = n ? std::atoi(n) : bench::MidaBench(1000, 100);
        fs::create_directories(e.arrel / "lot");
        fs::create_directories(e.arrel / "python");
    }
    return e;
}

// The names f0.rel, f1.rel and so on must match those the Python script forms, because the
// comparison pairs the files by name.
std::vector<std::string> Noms()
{
    Entorn& e = DonaEntorn();
    std::vector<std::string> noms;
    for (int i = 0; i < e.fitxers; ++i)
        noms.push_back(NomLinuxAPrograma((e.arrel / "lot" / ('f' + std::to_string(i) + ".rel")).string()));
    return noms;
}

// 2002 bytes, the same as dades in the script below; change both together or the comparison of the
// files fails.
const std::string CONTINGUT = std::string(2000, 'x') + "\r\n";

// The temporary is made in the destination folder so that os.replace is a rename within one file
// system. The file is synced before the rename and the folder after it, so that neither the
// content nor the new name is lost in a crash.
const char* GUIO_PYTHON = R"(
import os, sys, tempfile
carpeta, n = sys.argv[1], int(sys.argv[2])
dades = b'x' * 2000 + b'\r\n'
for i in range(n):
    desti = os.path.join(carpeta, 'f%d.rel' % i)
    fd, provisional = tempfile.mkstemp(dir=carpeta)
    with os.fdopen(fd, 'wb') as f:
        f.write(dades)
        f.flush()
        os.fsync(f.fileno())
    os.replace(provisional, desti)
    d = os.open(carpeta, os.O_RDONLY)
    os.fsync(d)
    os.close(d)
)";

// The batch is not passed to ReemplacaFitxer: the calls are the same both ways, and what differs
// is whether a LotReemplacaments is alive around them.
bool ReemplacaTots(const std::vector<std::string>& noms, bool en_lot)
{
    std::optional<LotReemplacaments> lot;
    if (en_lot)
        lot.emplace();
    for (const std::string& nom : noms)
        if (ReemplacaFitxer(nom, CONTINGUT) != 0)
            return false;
    // In a batch, success also needs Tanca to return 0, so its work falls inside the timed call.
    return !lot || lot->Tanca() == 0;
}

// Only the library's side changes with en_lot; Python writes one by one in both, so the two ratios
// share one yardstick.
void ReemplacaContraPython(benchmark::State& state, bool en_lot)
{
    Entorn& e = DonaEntorn();
    const std::vector<std::string> noms = Noms();
    bench::Comparacio c;
    c.obra = "replace " + std::to_string(e.fitxers) + " files durably" + (en_lot ? ", as one batch" : ", one by one");
    c.projecte = bench::CostatDinsProces(en_lot ? "LotReemplacaments" : "ReemplacaFitxer",
                                         [&] { return ReemplacaTots(noms, en_lot); });
    c.par = bench::CostatProces("Python one by one", {"/usr/bin/python3", "-c", GUIO_PYTHON,
                                                      (e.arrel / "python").string(), std::to_string(e.fitxers)});
    // Compares each pair of files and returns the first difference found; an empty text means that
    // all agree.
    c.compara = [&]() -> std::string {
        for (int i = 0; i < e.fitxers; ++i) {
            const std::string f = 'f' + std::to_string(i) + ".rel";
            const std::string d = bench::ComparaFitxers(e.arrel / "lot" / f, e.arrel / "python" / f);
            if (!d.empty())
                return d;
        }
        return {};
    };
    bench::ExecutaComparacio(state, c);
}

void BM_UnAUnContraPython(benchmark::State& state) { ReemplacaContraPython(state, false); }
void BM_EnLotContraPython(benchmark::State& state) { ReemplacaContraPython(state, true); }

}  // namespace

// One iteration is one whole comparison, and the time reported is the one set by hand, not the
// clock around the function, which would also count the other side and the check.
BENCHMARK(BM_UnAUnContraPython)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnLotContraPython)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
