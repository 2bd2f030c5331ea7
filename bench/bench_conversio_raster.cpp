// Three 8000 x 8000 byte bands (one raster file each, described by one REL)
// written as a colour JPEG, beside cjpeg compressing a PPM of the same
// pixels at the same quality in the same run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "docrel/metadata.h"
#include "general/stb.h"
#include "dbf/bandes.h"
#include "imatges/conversio_raster.h"
#include "plataforma/noms.h"

#include "comu_bench.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using bench::ExecutaSenseSortida;

constexpr unsigned COSTAT = 8000;

// Nom turns a file name inside the folder into the path form the program's own functions take;
// cjpeg gets the plain Linux path instead.
struct Entorn : bench::CarpetaBench {
    bool correcte = false;
    std::string Nom(const std::string& f) const { return NomLinuxAPrograma((arrel / f).string()); }
};

Entorn& DonaEntorn()
{
    static Entorn e;
    // This second static runs the preparation once, on the first call, and after e has been
    // constructed. Both benchmarks then share the same folder and files.
    static const bool preparat = [] {
        std::string plantilla = (fs::temp_directory_path() / "vx_bench_XXXXXX").string();
        e.arrel = mkdtemp(plantilla.data());
        // The variables are set before IniciaStb runs, so anything it reads from the environment
        // already refers to the new folder.
        setenv("ORVALIS_SISTEMA", e.arrel.c_str(), 1);
        setenv("ORVALIS_IU", "defecte", 1);
        // The catalogue beside the benchmark: the REL writer names things by it.
        IniciaStb(NomLinuxAPrograma(fs::read_symlink("/proc/self/exe").string()), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
        // A failure is only recorded here; BM_BandesAJPEG checks it and skips with a message.
        e.correcte = bench::EscriuImatgeIBandes(e.arrel, COSTAT);
        return true;
    }();
    (void)preparat;
    return e;
}

void BM_BandesAJPEG(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    if (!e.correcte) {
        state.SkipWithError("the bands could not be described");
        return;
    }
    for (auto _ : state)
        if (ConverteixImatgeAJPEG(e.Nom("sortida.jpg"), e.Nom("r.img"), e.Nom("g.img"), e.Nom("b.img"), 1e300, -1e300,
                                  75, 0, std::nullopt, CONVERSIO_SENSE_REL | CONVERSIO_SENSE_AVIS_BANDA) != 0) {
            state.SkipWithError("the conversion failed");
            break;
        }
    // Items are image rows, 8000 per iteration, and BM_Cjpeg counts them the same way so that the
    // two rates can be compared.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * COSTAT);
}

void BM_Cjpeg(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    const std::string font = (e.arrel / "font.ppm").string(), sortida = (e.arrel / "cjpeg.jpg").string();
    // Each iteration starts a cjpeg process, so its start-up and its reading of the PPM are timed
    // too, while the conversion above runs inside this process.
    for (auto _ : state)
        if (ExecutaSenseSortida({"cjpeg", "-quality", "75", "-outfile", sortida, font}) != 0) {
            state.SkipWithError("cjpeg failed (package libjpeg-turbo-progs)");
            break;
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * COSTAT);
}

}  // namespace

BENCHMARK(BM_BandesAJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall-clock time is needed because the work is done in a child process, whose CPU time is not
// charged to the benchmark's own thread. The other benchmark uses it too, to stay comparable.
BENCHMARK(BM_Cjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
