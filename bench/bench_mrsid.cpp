// Reading every row of a 4000 x 4000 RGB JPEG 2000 image through the
// decoding layer, beside opj_decompress decoding the same file in the same
// run. The image is made once by opj_compress from a PPM file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imatges/mrsid.h"
#include "plataforma/noms.h"

#include "comu_bench.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using bench::ExecutaSenseSortida;

constexpr unsigned COSTAT = 4000;

struct Entorn {
    fs::path arrel, imatge;
    bool correcte = false;
    ~Entorn()
    {
        std::error_code ec;
        if (!arrel.empty())
            fs::remove_all(arrel, ec);
    }
};

Entorn& DonaEntorn()
{
    static Entorn e;
    static const bool preparat = [] {
        std::string plantilla = (fs::temp_directory_path() / "vx_bench_XXXXXX").string();
        e.arrel = mkdtemp(plantilla.data());
        setenv("ORVALIS_SISTEMA", e.arrel.c_str(), 1);
        setenv("ORVALIS_IU", "defecte", 1);
        // Smooth bands with some noise, as a scanned map has.
        const fs::path ppm = e.arrel / "font.ppm";
        {
            std::ofstream f(ppm, std::ios::binary);
            f << "P6\n" << COSTAT << " " << COSTAT << "\n255\n";
            std::string fila(COSTAT * 3, '\0');
            for (unsigned y = 0; y < COSTAT; ++y) {
                for (unsigned x = 0; x < COSTAT; ++x) {
                    const uint32_t soroll = (x * 2654435761u ^ y * 40503u) >> 29;
                    for (unsigned k = 0; k < 3; ++k)
                        fila[x * 3 + k] = static_cast<char>((x / 37 + y / 23 + k * 50 + soroll) & 0xFF);
                }
                f << fila;
            }
        }
        e.imatge = e.arrel / "imatge.jp2";
        e.correcte = ExecutaSenseSortida({"opj_compress", "-i", ppm.string(), "-o", e.imatge.string()}) == 0;
        fs::remove(ppm);
        return true;
    }();
    (void)preparat;
    return e;
}

void BM_FilesJPEG2000(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    if (!e.correcte) {
        state.SkipWithError("opj_compress failed (package libopenjp2-tools)");
        return;
    }
    const std::string nom = NomLinuxAPrograma(e.imatge.string());
    uint64_t suma = 0;
    for (auto _ : state) {
        ImatgeMrSID* im = ObreImatgeMrSID(nom, IMATGE_SEGONS_EXTENSIO);
        if (!im || PreparaBlocFilesMrSID(im, 0) != 0) {
            state.SkipWithError("the image does not open (is the layer built beside the benchmark?)");
            TancaImatgeMrSID(im);
            break;
        }
        std::vector<unsigned char> b[3];
        unsigned char* files[3];
        for (int k = 0; k < 3; ++k) {
            b[k].resize(COSTAT);
            files[k] = b[k].data();
        }
        for (unsigned y = 0; y < COSTAT; ++y) {
            LlegeixFilaMrSID(im, files);
            suma += b[0][y % COSTAT];
        }
        TancaImatgeMrSID(im);
    }
    benchmark::DoNotOptimize(suma);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * COSTAT);
}

void BM_OpjDecompress(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    if (!e.correcte) {
        state.SkipWithError("opj_compress failed (package libopenjp2-tools)");
        return;
    }
    const std::string sortida = (e.arrel / "sortida.raw").string();
    for (auto _ : state)
        if (ExecutaSenseSortida({"opj_decompress", "-i", e.imatge.string(), "-o", sortida}) != 0) {
            state.SkipWithError("opj_decompress failed");
            break;
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * COSTAT);
}

}  // namespace

BENCHMARK(BM_FilesJPEG2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpjDecompress)->Unit(benchmark::kMillisecond)->UseRealTime();
