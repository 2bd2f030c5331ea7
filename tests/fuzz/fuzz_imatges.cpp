// Image row readers on any bytes (byte 0 chooses BMP, GIF, PNG or JPEG): a
// reader that opens gives at most its rows, each inside planes of exactly the
// image's width, and then gives no more; a PNG, a BMP, or a GIF whose indices
// lie within its palette, read whole, written again by the suite's writer,
// reads back the same (the GIF with the same palette).
#include <png.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "fuzz_comu.h"
#include "imatges/jpeg_vx.h"
#include "imatges/biblioteca_png.h"
#include "imatges/png_vx.h"

namespace {

// Images past this many pixels are only opened (the decoders' time is not
// what is checked).
constexpr uint64_t MAX_PIXELS = 1 << 20;

// One row for a reader to fill, with plans.Pla pointing into the vectors of pla. Each vector holds
// exactly amplada bytes, so a reader that writes one byte more leaves its allocation. The vectors
// must not be resized after construction, and a copied Plans would still point into the original's
// vectors.
struct Plans {
    std::vector<uint8_t> pla[3];
    PlansFila plans;
    explicit Plans(size_t amplada)
    {
        for (int i = 0; i < 3; ++i) {
            // Zeroed so that a plane the reader leaves untouched has the same bytes in every run,
            // and rows kept from two readings can be compared.
            pla[i].assign(amplada, 0);
            plans.Pla[i] = pla[i].data();
        }
    }
};

using Fitxer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A failed fopen gives an empty pointer, for which unique_ptr does not call fclose.
Fitxer Obre(const std::filesystem::path& cami, const char* mode) { return Fitxer(std::fopen(cami.c_str(), mode), std::fclose); }

// Rows of a reader; the count it gave.
template <typename Lector, typename Llegeix>
uint64_t Files(Lector* l, uint64_t amplada, uint64_t alcada, Llegeix llegeix)
{
    // The sizes arrive as 64-bit values, so the product of two 32-bit sizes cannot wrap round and
    // slip under the limit.
    if (amplada == 0 || amplada * alcada > MAX_PIXELS)
        return 0;
    Plans p(amplada);
    uint64_t n = 0;
    // The bound is <= so that one row too many can be seen: for 3 rows a correct reader stops with
    // n at 3, while one that gives a fourth leaves n at 4 and fails the check below.
    while (n <= alcada && llegeix(l, p.plans) == 0)
        ++n;
    VX_COMPROVA(n <= alcada, "rows past the image");
    // The loop ended on a refusal; asking once more checks that the refusal holds.
    VX_COMPROVA(llegeix(l, p.plans) != 0, "a row after the end");
    return n;
}

// The PNG's rows, 4 bytes a pixel; none when it cannot be read whole.
std::optional<std::vector<std::vector<uint8_t>>> LlegeixPNG(const std::filesystem::path& cami, uint32_t& amplada)
{
    Fitxer f = Obre(cami, "rb");
    // release() hands the file over with the reader, so f no longer closes it.
    LectorFilesPNG* l = ObreLectorFilesPNG(f.release());
    if (!l)
        return std::nullopt;
    // Must come before the header is read, since libpng applies these limits to the width and
    // height found there. 1024 by 1024 is exactly MAX_PIXELS.
    BibliotecaPNG()->set_user_limits(l->Png, 1024, 1024);
    if (LlegeixCapcaleraPNG(l) != 0 || uint64_t{l->Amplada} * l->Alcada > MAX_PIXELS) {
        AbandonaLectorFilesPNG(l);
        return std::nullopt;
    }
    VX_COMPROVA(l->MidaFila == size_t{l->Amplada} * 4, std::to_string(l->MidaFila));
    amplada = l->Amplada;
    std::vector<std::vector<uint8_t>> files;
    std::vector<uint8_t> fila(l->MidaFila);
    // Asks for up to one row more than the image has, as Files does, so that a surplus row is
    // caught. push_back copies fila, which is reused for the next row.
    while (files.size() <= l->Alcada && LlegeixFilaPNG(l, fila.data()) == 0)
        files.push_back(fila);
    VX_COMPROVA(files.size() <= l->Alcada, "rows past the image");
    // Evaluated while the reader still exists: a full count of rows is not enough if the reader
    // has also marked a failure.
    const bool sencera = files.size() == l->Alcada && !l->Fallat;
    // The pointer is copied out first because l is not used once closed; the file is then closed
    // by hand, as f gave it up.
    std::FILE* fitxer = l->Fitxer;
    TancaLectorFilesPNG(l);
    std::fclose(fitxer);
    if (!sencera)
        return std::nullopt;
    return files;
}

// The rows of a BMP (three planes) or a GIF (indices) read whole; none when
// the reader stops early, fails, or makes rows up.
struct Llegida {
    uint32_t amplada = 0, alcada = 0;
    // One vector of rows for each plane. A GIF fills only the first; the other two stay empty, so
    // comparing all three works for both formats.
    std::vector<std::vector<uint8_t>> plans[3];
    // Interleaved, so colour i starts at 3 * i; empty for a BMP, whose colors stays 0.
    std::vector<uint8_t> paleta;  // a GIF's colours, red, green and blue of each
    int32_t colors = 0, te_transparent = 0;
    uint8_t transparent = 0;
};

std::optional<Llegida> LlegeixBMP(const std::filesystem::path& cami)
{
    Fitxer f = Obre(cami, "rb");
    LectorFilesBMP* l = ObreLectorFilesBMP(f.get(), cami.string());
    if (!l)
        return std::nullopt;
    Llegida r;
    r.amplada = l->Objecte.image_width;
    r.alcada = l->Objecte.image_height;
    bool sencera = r.amplada > 0 && uint64_t{r.amplada} * r.alcada <= MAX_PIXELS;
    for (uint32_t y = 0; sencera && y < r.alcada; ++y) {
        Plans p(r.amplada);
        sencera = LlegeixFilaBMP(l, p.plans) == 0;
        // The row is kept even when its reading failed, which does no harm: sencera is then false
        // and the whole record is dropped.
        for (int k = 0; k < 3; ++k)
            r.plans[k].push_back(p.pla[k]);
    }
    sencera = sencera && !l->Fallat;
    TancaLectorFilesBMP(l);
    if (!sencera)
        return std::nullopt;
    return r;
}

std::optional<Llegida> LlegeixGIF(const std::filesystem::path& cami)
{
    Fitxer f = Obre(cami, "rb");
    LectorFilesGIF* l = ObreLectorFilesGIF(f.get(), cami.string());
    if (!l)
        return std::nullopt;
    Llegida r;
    r.amplada = l->Objecte.image_width;
    r.alcada = l->Objecte.image_height;
    r.colors = l->NombreColors;
    r.te_transparent = l->TeTransparent;
    r.transparent = l->IndexTransparent;
    // The palette pointer and the colour count are checked before the loop below indexes the
    // palette with them.
    bool sencera = l->Paleta && r.colors >= 1 && r.colors <= 256 && r.amplada > 0 &&
                   uint64_t{r.amplada} * r.alcada <= MAX_PIXELS;
    for (int i = 0; sencera && i < r.colors; ++i)
        for (int k = 0; k < 3; ++k)
            r.paleta.push_back(l->Paleta->Canal[k][i]);
    for (uint32_t y = 0; sencera && y < r.alcada; ++y) {
        Plans p(r.amplada);
        sencera = LlegeixFilaGIF(l, p.plans) == 0 && l->FilesInventades == 0;
        // An index without a palette entry rules the image out of the rewriting, because the
        // palette passed to the writer has only r.colors entries filled.
        for (const uint8_t index : p.pla[0])
            sencera = sencera && index < r.colors;
        r.plans[0].push_back(p.pla[0]);
    }
    sencera = sencera && !l->Fallat;
    TancaLectorFilesGIF(l);
    if (!sencera)
        return std::nullopt;
    return r;
}

// The image written again by the suite's writer reads back the same.
void ComprovaReescriptura(const Llegida& a, bool gif)
{
    const std::filesystem::path copia = fuzz::Arrel() / (gif ? "copia.gif" : "copia.bmp");
    {
        // The inner block closes g before the copy is read back; until then, bytes could still sit
        // in the stdio buffer.
        Fitxer g = Obre(copia, "wb");
        PaletaRGBPropia paleta;
        for (int i = 0; i < a.colors; ++i)
            for (int k = 0; k < 3; ++k)
                paleta.Colors[256 * k + i] = a.paleta[static_cast<size_t>(3 * i + k)];
        if (gif) {
            EscriptorFilesGIF* e = ObreEscriptorFilesGIF(g.get(), copia.string(), paleta.Paleta, a.colors,
                                                         a.te_transparent, a.transparent, a.amplada, a.alcada);
            VX_COMPROVA(e, "GIF writer");
            for (uint32_t y = 0; y < a.alcada; ++y) {
                PlansFila p;
                // PlansFila holds pointers to non-const bytes, hence the cast on rows that belong
                // to a const record.
                p.Pla[0] = const_cast<uint8_t*>(a.plans[0][y].data());
                VX_COMPROVA(EscriuFilaGIF(e, p) == 0, "GIF row " + std::to_string(y));
            }
            VX_COMPROVA(TancaEscriptorFilesGIF(e) == 0, "GIF end");
        } else {
            EscriptorFilesBMP* e = ObreEscriptorFilesBMP(g.get(), copia.string(), a.amplada, a.alcada);
            VX_COMPROVA(e, "BMP writer");
            for (uint32_t y = 0; y < a.alcada; ++y) {
                PlansFila p;
                for (int k = 0; k < 3; ++k)
                    p.Pla[k] = const_cast<uint8_t*>(a.plans[k][y].data());
                VX_COMPROVA(EscriuFilaBMP(e, p) == 0, "BMP row " + std::to_string(y));
            }
            VX_COMPROVA(TancaEscriptorFilesBMP(e) == 0, "BMP end");
        }
    }
    const std::optional<Llegida> b = gif ? LlegeixGIF(copia) : LlegeixBMP(copia);
    VX_COMPROVA(b && b->amplada == a.amplada && b->alcada == a.alcada, "written, not read back");
    for (int k = 0; k < 3; ++k)
        VX_COMPROVA(b->plans[k] == a.plans[k], std::string(gif ? "GIF" : "BMP") + " rows read back differ");
    // A GIF colour table has a power of two as its size, so 3 colours can read back as 4: only the
    // first a.colors are compared. The count is tested first, which keeps std::equal inside b's
    // palette. The transparent index counts only when there is one.
    if (gif)
        VX_COMPROVA(b->colors >= a.colors &&
                        std::equal(a.paleta.begin(), a.paleta.end(), b->paleta.begin()) &&
                        b->te_transparent == a.te_transparent && (!a.te_transparent || b->transparent == a.transparent),
                    "the GIF's palette read back differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 1)
        return 0;
    // The remainder makes every byte choose a format: 7, for instance, gives 3, the JPEG branch.
    const int format = dades[0] % 4;
    const std::filesystem::path cami = fuzz::Arrel() / "imatge";
    fuzz::EscriuFitxer(cami, fuzz::Text(dades + 1, mida - 1));
    const std::string nom = cami.string();

    if (format == 0) {
        Fitxer f = Obre(cami, "rb");
        if (LectorFilesBMP* l = ObreLectorFilesBMP(f.get(), nom)) {
            Files(l, l->Objecte.image_width, l->Objecte.image_height, LlegeixFilaBMP);
            TancaLectorFilesBMP(l);
        }
        // A second, stricter reading through its own handle: the pass above accepts an image that
        // stops early, but only one read whole can be compared after rewriting.
        if (const std::optional<Llegida> a = LlegeixBMP(cami))
            ComprovaReescriptura(*a, false);
    } else if (format == 1) {
        Fitxer f = Obre(cami, "rb");
        if (LectorFilesGIF* l = ObreLectorFilesGIF(f.get(), nom)) {
            // Zero colours is accepted from a reader that opens, though LlegeixGIF then gives
            // nothing to rewrite.
            VX_COMPROVA(l->NombreColors >= 0 && l->NombreColors <= 256, std::to_string(l->NombreColors));
            Files(l, l->Objecte.image_width, l->Objecte.image_height, LlegeixFilaGIF);
            TancaLectorFilesGIF(l);
        }
        if (const std::optional<Llegida> a = LlegeixGIF(cami))
            ComprovaReescriptura(*a, true);
    } else if (format == 2) {
        uint32_t amplada = 0;
        auto files = LlegeixPNG(cami, amplada);
        if (!files || files->empty())
            return 0;
        const std::filesystem::path copia = fuzz::Arrel() / "copia.png";
        {
            Fitxer g = Obre(copia, "wb");
            EscriptorFilesPNG* e = ObreEscriptorFilesPNG(g.release());
            VX_COMPROVA(e, "writer");
            // The height written is the number of rows kept, which LlegeixPNG has already matched
            // to the image's own.
            VX_COMPROVA(EscriuCapcaleraPNG(e, amplada, static_cast<uint32_t>(files->size())) == 0, "header");
            for (const auto& fila : *files)
                VX_COMPROVA(EscriuFilaPNG(e, fila.data()) == 0, "row");
            // Copied before the writer is closed, as e is not used afterwards. The file is closed
            // by hand because g released it, and before the copy is read.
            std::FILE* fitxer = e->Fitxer;
            VX_COMPROVA(TancaEscriptorFilesPNG(e) == 0, "end");
            std::fclose(fitxer);
        }
        uint32_t amplada_copia = 0;
        auto llegides = LlegeixPNG(copia, amplada_copia);
        VX_COMPROVA(llegides && amplada_copia == amplada, "written, not read back");
        VX_COMPROVA(*llegides == *files, "PNG rows read back differ");
    } else {
        Fitxer f = Obre(cami, "rb");
        if (LectorFilesJPEG* l = ObreLectorFilesJPEG(f.get(), nom)) {
            const int components = DonaComponentsLectorJPEG(l);
            VX_COMPROVA(components == 1 || components == 3, std::to_string(components));
            // A JPEG is measured by the decoder's output size, the size of the rows it delivers.
            Files(l, l->Objecte.output_width, l->Objecte.output_height, LlegeixFilaJPEG);
            TancaLectorFilesJPEG(l);
        }
    }
    return 0;
}
