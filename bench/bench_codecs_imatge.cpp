// Row decoding of the GIF and BMP source modules: every row of an image made
// once by the destination modules, read as the row readers read it.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "comu_bench.h"
#include "imatges/bmp_vx.h"
#include "imatges/gif_vx.h"

namespace {

enum class Tipus { GIF, BMP };

// The caller keeps this on the heap, outside the functions that call setjmp, so its contents are
// still valid after a longjmp. The braces zero both libjpeg structures, which lets the destroy
// calls run even when creation failed early.
struct Objecte {
    GestorErrorsJPEG gestor{};
    jpeg_compress_struct c{};
    jpeg_decompress_struct d{};
};

// An image of smooth bands with some noise, as a scanned map has.
std::vector<uint8_t> Mostres(int amplada, int alcada, int components)
{
    std::vector<uint8_t> m(static_cast<size_t>(amplada) * alcada * components);
    uint32_t x = 12345;
    for (int y = 0; y < alcada; ++y)
        for (int i = 0; i < amplada * components; ++i) {
            // Unsigned arithmetic wraps by definition, and the seed is fixed, so every run gets
            // the same image.
            x = x * 1103515245u + 12345u;
            // The top four bits are zero about once in 16 samples; only then is a value from 0 to
            // 7 added.
            const int soroll = (x >> 28) == 0 ? static_cast<int>(x >> 20 & 7) : 0;
            // The column index counts samples, not pixels, so in a three-component image a band is
            // 37 samples wide. Sample 100 of row 50 gives 2 + 2 = 4 before any noise.
            m[static_cast<size_t>(y) * amplada * components + i] = static_cast<uint8_t>((i / 37 + y / 23 + soroll) & 0xFF);
        }
    return m;
}

// Drives a destination module with no JPEG behind it: the output fields a decoder would have
// filled are set by hand, and the rows come from m. Returns 1 when a libjpeg error jumps back to
// the setjmp.
int Escriu(Objecte* o, std::FILE* f, Tipus tipus, int amplada, int alcada, const std::vector<uint8_t>* m)
{
    // Must come before the object is created, since creation can already raise an error. The
    // recovery point is marked active only once the buffer is filled.
    if (setjmp(o->gestor.PuntRecuperacio)) {
        jpeg_destroy_decompress(&o->d);
        return 1;
    }
    o->gestor.PuntRecuperacioActiu = true;
    CreaObjecteDescompressioJPEG(&o->d, &o->gestor, "bench");
    jpeg_decompress_struct* d = &o->d;
    d->output_width = static_cast<JDIMENSION>(amplada);
    d->output_height = static_cast<JDIMENSION>(alcada);
    d->output_components = tipus == Tipus::GIF ? 1 : 3;
    d->out_color_space = tipus == Tipus::GIF ? JCS_GRAYSCALE : JCS_RGB;
    d->data_precision = 8;
    ModulDestiJPEG* modul = tipus == Tipus::GIF
                                ? static_cast<ModulDestiJPEG*>(IniciaDestiGIF(d, DESTI_GIF_MIDES_DONADES, 0, nullptr))
                                : static_cast<ModulDestiJPEG*>(IniciaDestiBMP(d, false, DESTI_BMP_MIDES_DONADES));
    // The order matters: the module is made, it gets its file, the virtual arrays requested so far
    // are allocated, and only then does the output start.
    modul->FitxerSortida = f;
    (*d->mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(d));
    (*modul->ComencaSortida)(d, modul);
    const size_t fila = static_cast<size_t>(amplada) * d->output_components;
    for (int y = 0; y < alcada; ++y) {
        // The module takes its samples from its own buffer, one row per call. At 2000 pixels wide
        // a row is 2000 bytes for GIF and 6000 for BMP.
        std::memcpy(modul->FilesMostres[0], m->data() + fila * y, fila);
        (*modul->EscriuFiles)(d, modul, 1);
    }
    (*modul->AcabaSortida)(d, modul);
    jpeg_destroy_decompress(d);
    return 0;
}

// Every row through the source module; the sum of the first samples.
int Llegeix(Objecte* o, std::FILE* f, Tipus tipus, unsigned* suma)
{
    if (setjmp(o->gestor.PuntRecuperacio)) {
        jpeg_destroy_compress(&o->c);
        return 1;
    }
    o->gestor.PuntRecuperacioActiu = true;
    CreaObjecteCompressioJPEG(&o->c, &o->gestor, "bench");
    ModulFontJPEG* modul = tipus == Tipus::GIF
                               ? static_cast<ModulFontJPEG*>(IniciaFontGIF(&o->c, nullptr, nullptr, nullptr, nullptr))
                               : static_cast<ModulFontJPEG*>(IniciaFontBMP(&o->c));
    modul->FitxerEntrada = f;
    (*modul->ComencaEntrada)(&o->c, modul);
    (*o->c.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&o->c));
    // Nothing here sets image_height, so the loop relies on the source module having filled it in
    // by now.
    for (JDIMENSION y = 0; y < o->c.image_height; ++y) {
        (*modul->LlegeixFiles)(&o->c, modul);
        *suma += modul->FilesMostres[0][0];
    }
    (*modul->AcabaEntrada)(&o->c, modul);
    jpeg_destroy_compress(&o->c);
    return 0;
}

void DescodificaFiles(benchmark::State& estat, Tipus tipus)
{
    const int amplada = static_cast<int>(estat.range(0));
    const int alcada = static_cast<int>(estat.range(0));
    const std::vector<uint8_t> m = Mostres(amplada, alcada, tipus == Tipus::GIF ? 1 : 3);
    // An unnamed temporary file that disappears when closed. It is written once, outside the
    // timing, and read again in each iteration.
    std::FILE* f = std::tmpfile();
    auto o = std::make_unique<Objecte>();
    if (!f || Escriu(o.get(), f, tipus, amplada, alcada, &m) != 0) {
        estat.SkipWithError("the image could not be written");
        return;
    }
    unsigned suma = 0;
    for (auto _ : estat) {
        // Writing, and each reading, leaves the position further on. Going back to the start is
        // also what C requires between writing to a stream and reading from it.
        std::rewind(f);
        // Llegeix destroys its compression object at the end, so each pass starts with a new one;
        // that set-up is part of the time.
        auto ol = std::make_unique<Objecte>();
        if (Llegeix(ol.get(), f, tipus, &suma) != 0) {
            estat.SkipWithError("the image could not be read");
            break;
        }
    }
    // Uses the sum, so that the compiler cannot drop the reads that feed it.
    benchmark::DoNotOptimize(suma);
    // Items are pixels: 4,000,000 per iteration for a side of 2000.
    estat.SetItemsProcessed(estat.iterations() * amplada * alcada);
    std::fclose(f);
}

void BM_FilesGIF(benchmark::State& estat) { DescodificaFiles(estat, Tipus::GIF); }
void BM_FilesBMP(benchmark::State& estat) { DescodificaFiles(estat, Tipus::BMP); }

// The build's quick run reads a tenth of the rows.
BENCHMARK(BM_FilesGIF)->Arg(bench::MidaBench(2000, 200))->Arg(bench::MidaBench(8000, 800))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilesBMP)->Arg(bench::MidaBench(2000, 200))->Arg(bench::MidaBench(8000, 800))->Unit(benchmark::kMillisecond);

}  // namespace
