// Raster rows: a whole 10 000 x 10 000 byte raster read and written row by
// row, run-length coded and plain, in the same run (the coded read of a map
// of classes must stay within 3 times the plain one; a third of noise, which
// coding cannot shorten, is reported beside it); finding a row through the row index on
// 1 000 and 100 000 rows (the same time: one element is read), and without
// it, where the time grows with the row's number.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "raster/dudode.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t N = 10000;

// A folder of its own under the temporary folder, removed at the end.
struct Carpeta {
    fs::path arrel;
    Carpeta()
    {
        std::string plantilla = (fs::temp_directory_path() / "vx_bench_XXXXXX").string();
        arrel = mkdtemp(plantilla.data());
    }
    ~Carpeta()
    {
        std::error_code ec;
        fs::remove_all(arrel, ec);
    }
};

Carpeta& Temporal()
{
    static Carpeta c;
    return c;
}

// A band of classes in patches, as the maps kept run-length coded are; with
// soroll, a third of it is a noisy gradient, which coding cannot shorten.
std::vector<uint8_t> Fila(int32_t columnes, int32_t y, bool soroll = false)
{
    std::mt19937 gen(static_cast<unsigned>(y));
    std::uniform_int_distribution<int> d(0, 7);
    std::vector<uint8_t> fila(static_cast<size_t>(columnes));
    for (int32_t c = 0; c < columnes; ++c) {
        const int zona = (c / 400 + y / 300) % 3;
        const int classe = ((c / 37) * 7 + (y / 53) * 3) % 12;
        fila[static_cast<size_t>(c)] = static_cast<uint8_t>(
            zona == 0 ? 0 : zona == 1 || !soroll ? classe : (c / 37 + y / 53) % 200 + d(gen));
    }
    return fila;
}

using Fitxer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

Fitxer Obre(const fs::path& cami)
{
    Fitxer f(std::fopen(cami.c_str(), "rb"), std::fclose);
    return f;
}

// Writes a raster of byte rows of the type, with the index when asked.
fs::path EscriuRaster(const std::string& nom, int32_t columnes, int32_t files, TipusCellaIMG tipus, bool index,
                      bool soroll = false)
{
    const fs::path cami = Temporal().arrel / nom;
    if (fs::exists(cami))
        return cami;
    ReemplacaFitxer(NomLinuxAPrograma(cami.string()), [&](std::FILE* f) {
        std::vector<int64_t> inicis(static_cast<size_t>(files) + 1, 0);
        for (int32_t y = 0; y < files; ++y) {
            inicis[static_cast<size_t>(y)] = static_cast<int64_t>(ftello(f));
            const std::vector<uint8_t> fila = Fila(columnes, y % 997, soroll);
            if (EscriuFilaIMG(f, fila.data(), 1, columnes, tipus, 0, 1))
                return false;
        }
        return !index || EscriuIndexFilesIMG(f, files, inicis.data()) == 0;
    });
    return cami;
}

void LlegeixRaster(benchmark::State& estat, TipusCellaIMG tipus, const char* nom, bool soroll = false)
{
    const fs::path cami = EscriuRaster(nom, N, N, tipus, false, soroll);
    std::vector<uint8_t> fila(N);
    for (auto _ : estat) {
        Fitxer f = Obre(cami);
        for (int32_t y = 0; y < N; ++y)
            if (LlegeixFilaIMG(f.get(), fila.data(), N, tipus, 0, 1, 0)) {
                estat.SkipWithError("row not read");
                return;
            }
        benchmark::DoNotOptimize(fila.data());
    }
    estat.SetBytesProcessed(estat.iterations() * int64_t{N} * N);
    estat.counters["file_MB"] = static_cast<double>(fs::file_size(cami)) / 1e6;
}

void LlegeixRasterDouble(benchmark::State& estat, TipusCellaIMG tipus, const char* nom)
{
    const fs::path cami = EscriuRaster(nom, N, N, tipus, false);
    std::vector<double> fila(N);
    for (auto _ : estat) {
        Fitxer f = Obre(cami);
        for (int32_t y = 0; y < N; ++y)
            if (LlegeixFilaIMGDouble(f.get(), fila.data(), N, tipus, 0)) {
                estat.SkipWithError("row not read");
                return;
            }
        benchmark::DoNotOptimize(fila.data());
    }
    estat.SetBytesProcessed(estat.iterations() * int64_t{N} * N);
}

void EscriuRasterSencer(benchmark::State& estat, TipusCellaIMG tipus)
{
    std::vector<std::vector<uint8_t>> files;
    for (int32_t y = 0; y < 997; ++y)
        files.push_back(Fila(N, y));
    const std::string nom = NomLinuxAPrograma((Temporal().arrel / "escrit.img").string());
    for (auto _ : estat) {
        ReemplacaFitxer(nom, [&](std::FILE* f) {
            for (int32_t y = 0; y < N; ++y)
                if (EscriuFilaIMG(f, files[static_cast<size_t>(y % 997)].data(), 1, N, tipus, 0, 1))
                    return false;
            return true;
        });
    }
    estat.SetBytesProcessed(estat.iterations() * int64_t{N} * N);
}

void BM_LlegeixFilesByte(benchmark::State& estat) { LlegeixRaster(estat, IMG_BYTE, "pla.img"); }
void BM_LlegeixFilesByteRLE(benchmark::State& estat) { LlegeixRaster(estat, IMG_BYTE_RLE, "rle.img"); }
void BM_LlegeixFilesByteSoroll(benchmark::State& estat) { LlegeixRaster(estat, IMG_BYTE, "pla_s.img", true); }
void BM_LlegeixFilesByteRLESoroll(benchmark::State& estat) { LlegeixRaster(estat, IMG_BYTE_RLE, "rle_s.img", true); }
void BM_LlegeixFilesDoubleDeByte(benchmark::State& estat) { LlegeixRasterDouble(estat, IMG_BYTE, "pla.img"); }
void BM_LlegeixFilesDoubleDeByteRLE(benchmark::State& estat) { LlegeixRasterDouble(estat, IMG_BYTE_RLE, "rle.img"); }
void BM_EscriuFilesByte(benchmark::State& estat) { EscriuRasterSencer(estat, IMG_BYTE); }
void BM_EscriuFilesByteRLE(benchmark::State& estat) { EscriuRasterSencer(estat, IMG_BYTE_RLE); }

// Row n found and read, in a raster of the given rows, with or without index.
void Posiciona(benchmark::State& estat, int32_t files, bool index, bool aleatoria)
{
    const int32_t columnes = 1000;
    std::string nom = "p";
    nom += std::to_string(files);
    nom += index ? "i.img" : ".img";
    const fs::path cami = EscriuRaster(nom, columnes, files, IMG_BYTE_RLE, index);
    Fitxer f = Obre(cami);
    std::vector<uint8_t> fila(columnes);
    std::mt19937 gen(3);
    std::uniform_int_distribution<int32_t> d(0, files - 1);
    const int32_t fixa = static_cast<int32_t>(estat.range(1));
    for (auto _ : estat) {
        const int32_t n = aleatoria ? d(gen) : fixa;
        if (PosicionaFilaIMG(f.get(), columnes, files, IMG_BYTE_RLE, 0, 1, n) ||
            LlegeixFilaIMG(f.get(), fila.data(), columnes, IMG_BYTE_RLE, 0, 1, 0)) {
            estat.SkipWithError("row not found");
            return;
        }
        benchmark::DoNotOptimize(fila.data());
    }
}

void BM_PosicionaAmbIndex(benchmark::State& estat)
{
    Posiciona(estat, static_cast<int32_t>(estat.range(0)), true, true);
}

void BM_PosicionaSenseIndex(benchmark::State& estat)
{
    Posiciona(estat, static_cast<int32_t>(estat.range(0)), false, false);
}

}  // namespace

BENCHMARK(BM_LlegeixFilesByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LlegeixFilesByteRLE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LlegeixFilesByteSoroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LlegeixFilesByteRLESoroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LlegeixFilesDoubleDeByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LlegeixFilesDoubleDeByteRLE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscriuFilesByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscriuFilesByteRLE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosicionaAmbIndex)->Args({1000, 0})->Args({100000, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PosicionaSenseIndex)
    ->Args({1000, 10})
    ->Args({1000, 100})
    ->Args({1000, 999})
    ->Unit(benchmark::kMicrosecond);
