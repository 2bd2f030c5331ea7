// Reading every row of a 4000 x 4000 RGB JPEG 2000 image (500 x 500 in the
// build's quick run) through the decoding layer, beside opj_decompress
// decoding the same file to a PPM file (a process) in the same run: the
// pixels must be the same. The image is made once by opj_compress from a
// PPM file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imatges/mrsid.h"
#include "plataforma/noms.h"

#include "comu_bench.h"

namespace fs = std::filesystem;

namespace {

using bench::ExecutaSenseSortida;

const unsigned COSTAT = bench::MidaBench(4000u, 500u);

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

// A hash of pixels taken as red, green, blue, pixel after pixel.
struct HashPixels {
    uint64_t h = 1469598103934665603ull;
    void Afegeix(uint8_t b) { h = (h ^ b) * 1099511628211ull; }
};

// Every row through the decoding layer; the pixels' hash into hash when it
// is given.
bool LlegeixFiles(const std::string& nom, HashPixels* hash)
{
    ImatgeMrSID* im = ObreImatgeMrSID(nom, IMATGE_SEGONS_EXTENSIO);
    if (!im || PreparaBlocFilesMrSID(im, 0) != 0) {
        TancaImatgeMrSID(im);
        return false;
    }
    std::vector<unsigned char> b[3];
    unsigned char* files[3];
    for (int k = 0; k < 3; ++k) {
        b[k].resize(COSTAT);
        files[k] = b[k].data();
    }
    uint64_t suma = 0;
    for (unsigned y = 0; y < COSTAT; ++y) {
        LlegeixFilaMrSID(im, files);
        suma += b[0][y % COSTAT];
        if (hash)
            for (unsigned x = 0; x < COSTAT; ++x)
                for (int k = 0; k < 3; ++k)
                    hash->Afegeix(b[k][x]);
    }
    benchmark::DoNotOptimize(suma);
    TancaImatgeMrSID(im);
    return true;
}

void BM_FilesJPEG2000ContraOpjDecompress(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    if (!e.correcte) {
        state.SkipWithError("opj_compress failed (package libopenjp2-tools)");
        return;
    }
    const std::string nom = NomLinuxAPrograma(e.imatge.string());
    const fs::path sortida = e.arrel / "sortida.ppm";
    // The first run of the layer also hashes its pixels, for the check.
    bool primera = true;
    HashPixels hash;
    bench::Comparacio c;
    c.obra = "JPEG 2000 " + std::to_string(COSTAT) + "² RGB, every row";
    c.projecte = bench::CostatDinsProces("LlegeixFilaMrSID", [&] {
        const bool be = LlegeixFiles(nom, primera ? &hash : nullptr);
        primera = false;
        return be;
    });
    c.par = bench::CostatProces("opj_decompress", {"opj_decompress", "-i", e.imatge.string(), "-o", sortida.string()});
    c.compara = [&]() -> std::string {
        const auto ppm = bench::BytesFitxer(sortida);
        if (!ppm)
            return "opj_decompress wrote nothing";
        const size_t inici = bench::IniciPixelsPNM(*ppm);
        if (inici == std::string::npos)
            return "opj_decompress wrote no image";
        HashPixels seu;
        for (size_t i = inici; i < ppm->size(); ++i)
            seu.Afegeix(static_cast<uint8_t>((*ppm)[i]));
        return seu.h == hash.h ? "" : "the pixels differ";
    };
    bench::ExecutaComparacio(state, c);
}

}  // namespace

BENCHMARK(BM_FilesJPEG2000ContraOpjDecompress)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
