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

struct Entorn {
    fs::path arrel;
    bool correcte = false;
    ~Entorn()
    {
        std::error_code ec;
        if (!arrel.empty())
            fs::remove_all(arrel, ec);
    }
    std::string Nom(const std::string& f) const { return NomLinuxAPrograma((arrel / f).string()); }
};

Entorn& DonaEntorn()
{
    static Entorn e;
    static const bool preparat = [] {
        std::string plantilla = (fs::temp_directory_path() / "vx_bench_XXXXXX").string();
        e.arrel = mkdtemp(plantilla.data());
        setenv("ORVALIS_SISTEMA", e.arrel.c_str(), 1);
        setenv("ORVALIS_IU", "defecte", 1);
        // The catalogue beside the benchmark: the REL writer names things by it.
        IniciaStb(NomLinuxAPrograma(fs::read_symlink("/proc/self/exe").string()), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
        // Smooth bands with some noise, as a scanned map has.
        std::ofstream ppm(e.arrel / "font.ppm", std::ios::binary);
        ppm << "P6\n" << COSTAT << " " << COSTAT << "\n255\n";
        std::ofstream bandes[3];
        const char* noms[3] = {"r.img", "g.img", "b.img"};
        for (int k = 0; k < 3; ++k)
            bandes[k].open(e.arrel / noms[k], std::ios::binary);
        std::string fila(COSTAT * 3, '\0'), pla[3];
        for (std::string& p : pla)
            p.resize(COSTAT);
        for (unsigned y = 0; y < COSTAT; ++y) {
            for (unsigned x = 0; x < COSTAT; ++x) {
                const uint32_t soroll = (x * 2654435761u ^ y * 40503u) >> 29;
                for (unsigned k = 0; k < 3; ++k) {
                    const char v = static_cast<char>((x / 37 + y / 23 + k * 50 + soroll) & 0xFF);
                    fila[x * 3 + k] = v;
                    pla[k][x] = v;
                }
            }
            ppm << fila;
            for (int k = 0; k < 3; ++k)
                bandes[k] << pla[k];
        }
        std::unique_ptr<MetaDadesCapa> md = CreaMetaDadesRaster(1, std::nullopt, std::nullopt, 3, e.Nom("r.img"),
                                                                COSTAT, COSTAT, false, 1, std::nullopt);
        if (!md)
            return true;
        md->AspectesTecnics.columns = md->AspectesTecnics.rows = COSTAT;
        md->Extensio.Env = Envolupant{0, double(COSTAT), 0, double(COSTAT)};
        for (int k = 0; k < 3; ++k) {
            DescriptorBanda& b = ConjuntBandesDe(*md).Bandes[static_cast<size_t>(k)];
            b.NomFitxer = e.Nom(noms[k]);
            b.Canal = 0;
            b.MidaFila = COSTAT;
            b.CostatCellaX = b.CostatCellaY = 1;
            b.Extensio.Env = Envolupant{0, double(COSTAT), 0, double(COSTAT)};
        }
        e.correcte = EscriuMetaDades(e.Nom("r.img"), *md, nullptr, nullptr, 0) == 0;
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
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * COSTAT);
}

void BM_Cjpeg(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    const std::string font = (e.arrel / "font.ppm").string(), sortida = (e.arrel / "cjpeg.jpg").string();
    for (auto _ : state)
        if (ExecutaSenseSortida({"cjpeg", "-quality", "75", "-outfile", sortida, font}) != 0) {
            state.SkipWithError("cjpeg failed (package libjpeg-turbo-progs)");
            break;
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * COSTAT);
}

}  // namespace

BENCHMARK(BM_BandesAJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
