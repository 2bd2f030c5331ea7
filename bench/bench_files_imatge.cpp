// Reading every row of a JPEG, GIF, BMP and PNG image through the row
// readers, as the resampler and the conversions read them. Each image is
// written once by the row writers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imatges/jpeg_vx.h"
#include "imatges/png_vx.h"

namespace {

constexpr unsigned AMPLADA = 2400;
constexpr unsigned ALCADA = 1600;

enum class Format { JPEG, GIF, BMP, PNG };

// Smooth bands with some noise, as a scanned map has.
uint8_t Mostra(unsigned x, unsigned y, int k)
{
    // The product wraps modulo 2^32 and the shift keeps its top 3 bits, so the noise is 0 to 7 and
    // the same for the same pixel. At x = 1, y = 0 it is 4, and plane 0 gets 0 + 0 + 4 = 4.
    const uint32_t soroll = (x * 2654435761u ^ y * 40503u) >> 29;
    return static_cast<uint8_t>((x / 37 + y / 23 + static_cast<unsigned>(k) * 50 + soroll) & 0xFF);
}

// Writes the whole image to an unnamed temporary file and returns it open. The caller owns the
// handle, and closing it deletes the file.
std::FILE* Imatge(Format format)
{
    std::FILE* f = std::tmpfile();
    std::vector<uint8_t> p[3];
    for (auto& v : p)
        v.resize(AMPLADA * 4);
    PlansFila plans;
    for (int k = 0; k < 3; ++k)
        plans.Pla[k] = p[k].data();
    // Fills the planes that plans points to, so it must run before each row is written. For GIF
    // the planes hold a palette index, and the mask keeps it within 0 to 127, the 128 entries of
    // the palette below.
    auto omple = [&](unsigned y) {
        for (unsigned x = 0; x < AMPLADA; ++x)
            for (int k = 0; k < 3; ++k)
                p[k][x] = format == Format::GIF ? static_cast<uint8_t>(Mostra(x, y, 0) & 0x7F) : Mostra(x, y, k);
    };
    if (format == Format::JPEG) {
        EscriptorFilesJPEG* e = ObreEscriptorFilesJPEG(f, "bench.jpg", 3, 75, AMPLADA, ALCADA);
        for (unsigned y = 0; y < ALCADA; ++y) {
            omple(y);
            EscriuFilaJPEG(e, plans);
        }
        TancaEscriptorFilesJPEG(e);
    } else if (format == Format::GIF) {
        std::vector<uint8_t> c[3];
        // Entry i is (2i, 2i + 1, 2i + 2) in its three components: entry 10 is (20, 21, 22).
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 128; ++i)
                c[k].push_back(static_cast<uint8_t>(i * 2 + k));
        // The palette is given pointers into c, which therefore stays alive until the writer is
        // closed.
        const PaletaRGB paleta{{c[0].data(), c[1].data(), c[2].data()}};
        EscriptorFilesGIF* e = ObreEscriptorFilesGIF(f, "bench.gif", paleta, 128, 0, 0, AMPLADA, ALCADA);
        for (unsigned y = 0; y < ALCADA; ++y) {
            omple(y);
            EscriuFilaGIF(e, plans);
        }
        TancaEscriptorFilesGIF(e);
    } else if (format == Format::BMP) {
        EscriptorFilesBMP* e = ObreEscriptorFilesBMP(f, "bench.bmp", AMPLADA, ALCADA);
        for (unsigned y = 0; y < ALCADA; ++y) {
            omple(y);
            EscriuFilaBMP(e, plans);
        }
        TancaEscriptorFilesBMP(e);
    } else {
        EscriptorFilesPNG* e = ObreEscriptorFilesPNG(f);
        EscriuCapcaleraPNG(e, AMPLADA, ALCADA);
        std::vector<uint8_t> fila(AMPLADA * 4);
        for (unsigned y = 0; y < ALCADA; ++y) {
            omple(y);
            for (unsigned x = 0; x < AMPLADA; ++x) {
                // The PNG writer takes one interleaved row instead of planes: pixel x fills bytes
                // 4x to 4x + 3, the last being an opaque alpha.
                for (int k = 0; k < 3; ++k)
                    fila[4 * x + k] = p[k][x];
                fila[4 * x + 3] = 255;
            }
            EscriuFilaPNG(e, fila.data());
        }
        TancaEscriptorFilesPNG(e);
    }
    // Pushes buffered bytes out before the same handle is used for reading.
    std::fflush(f);
    return f;
}

void LlegeixFiles(benchmark::State& state, Format format)
{
    // The image is made before the timed loop, so only reading counts.
    std::FILE* f = Imatge(format);
    std::vector<uint8_t> p[3];
    for (auto& v : p)
        v.resize(AMPLADA * 4);
    PlansFila plans;
    for (int k = 0; k < 3; ++k)
        plans.Pla[k] = p[k].data();
    for (auto _ : state) {
        // Each iteration opens a new reader at the start of the file, so the headers are timed
        // with the rows. The handle is used again after each reader is closed and is closed once,
        // at the end.
        std::rewind(f);
        unsigned files = 0;
        if (format == Format::JPEG) {
            LectorFilesJPEG* l = ObreLectorFilesJPEG(f, "bench.jpg");
            // A row reader returns 0 for a row read. The loop stops at the first failure, and the
            // bound keeps it from asking for a row past the last.
            while (files < ALCADA && LlegeixFilaJPEG(l, plans) == 0)
                ++files;
            TancaLectorFilesJPEG(l);
        } else if (format == Format::GIF) {
            LectorFilesGIF* l = ObreLectorFilesGIF(f, "bench.gif");
            while (files < ALCADA && LlegeixFilaGIF(l, plans) == 0)
                ++files;
            TancaLectorFilesGIF(l);
        } else if (format == Format::BMP) {
            LectorFilesBMP* l = ObreLectorFilesBMP(f, "bench.bmp");
            while (files < ALCADA && LlegeixFilaBMP(l, plans) == 0)
                ++files;
            TancaLectorFilesBMP(l);
        } else {
            LectorFilesPNG* l = ObreLectorFilesPNG(f);
            LlegeixCapcaleraPNG(l);
            // The row buffer is reserved after the header has been read and released while the
            // reader is still open, as both calls take the reader.
            png_bytep fila = ReservaFilaPNG(l);
            while (files < ALCADA && LlegeixFilaPNG(l, fila) == 0)
                ++files;
            AlliberaFilaPNG(l, fila);
            TancaLectorFilesPNG(l);
        }
        // Catches a reader that stopped early, which would otherwise look fast.
        if (files != ALCADA)
            state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(p[0].data());
    }
    // Items are pixels: 2400 x 1600 = 3,840,000 in each iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(AMPLADA) * ALCADA);
    std::fclose(f);
}

}  // namespace

BENCHMARK_CAPTURE(LlegeixFiles, jpeg, Format::JPEG)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LlegeixFiles, gif, Format::GIF)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LlegeixFiles, bmp, Format::BMP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LlegeixFiles, png, Format::PNG)->Unit(benchmark::kMillisecond);
