// JPEG files on any bytes through the two whole-row readers the tools use:
// the image as planes one after another, and rows interleaved pixel by
// pixel. An image that opens gives, by either, the same samples the row
// reader gives into planes; the interleaved reader gives at most the image's
// rows and then no more; nothing is written beside the file.
#include <cstring>
#include <vector>

#include "fuzz_comu.h"
#include "imatges/jpeg_vx.h"

namespace {

// Images past this many pixels are only opened (the decoder's time is not
// what is checked).
constexpr uint64_t MAX_PIXELS = 1 << 16;

using Fitxer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

Fitxer Obre(const std::filesystem::path& cami) { return Fitxer(std::fopen(cami.c_str(), "rb"), std::fclose); }

struct Tanca {
    void operator()(LectorFilesJPEG* l) const { TancaLectorFilesJPEG(l); }
};
using Lector = std::unique_ptr<LectorFilesJPEG, Tanca>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const std::filesystem::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "j");
    const std::filesystem::path cami = carpeta / "i.jpg";
    fuzz::EscriuFitxer(cami, fuzz::Text(dades, mida));
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);
    const std::string nom = cami.string();

    // The reference: the row reader into planes, row by row.
    Fitxer f = Obre(cami);
    Lector l(ObreLectorFilesJPEG(f.get(), nom));
    if (!l)
        return 0;
    const uint64_t amplada = l->Objecte.output_width, alcada = l->Objecte.output_height;
    const int components = DonaComponentsLectorJPEG(l.get());
    const int mostres = l->Objecte.output_components == 1 ? 1 : 3;
    if (amplada == 0 || alcada == 0 || amplada * alcada > MAX_PIXELS)
        return 0;
    VX_COMPROVA(amplada == l->Objecte.image_width && alcada == l->Objecte.image_height,
                "scaled without a scale asked for");
    std::vector<std::vector<uint8_t>> plans(3, std::vector<uint8_t>(amplada * alcada));
    uint64_t files = 0;
    for (; files < alcada; ++files) {
        PlansFila p;
        for (int k = 0; k < 3; ++k)
            p.Pla[k] = plans[static_cast<size_t>(k)].data() + files * amplada;
        if (LlegeixFilaJPEG(l.get(), p) != 0)
            break;
    }
    l.reset();
    f.reset();

    // The planes read whole, by a reader of their own.
    f = Obre(cami);
    const std::unique_ptr<uint8_t[]> planar = LlegeixImatgeJPEGPlanar(f.get(), nom, nullptr);
    f.reset();
    if (planar && files == alcada) {
        VX_COMPROVA(components == 1 || components == 3, std::to_string(components));
        for (int k = 0; k < (components == 3 ? 3 : 1); ++k)
            VX_COMPROVA(std::memcmp(planar.get() + static_cast<uint64_t>(k) * amplada * alcada,
                                    plans[static_cast<size_t>(k)].data(), amplada * alcada) == 0,
                        "plane " + std::to_string(k) + " differs from the rows read into planes");
    }

    // The rows interleaved: each as the planes' samples side by side.
    f = Obre(cami);
    l.reset(ObreLectorFilesJPEG(f.get(), nom));
    VX_COMPROVA(l, "opened once, not twice");
    std::vector<uint8_t> fila(amplada * 3 + 1, 0xA5);
    uint64_t entrellacades = 0;
    while (entrellacades <= alcada && LlegeixFilaJPEGEntrellacada(l.get(), fila.data()) == 0) {
        VX_COMPROVA(fila[amplada * static_cast<uint64_t>(mostres)] == 0xA5, "a row wrote past its width");
        if (entrellacades < files)
            for (uint64_t x = 0; x < amplada; ++x)
                for (int k = 0; k < mostres; ++k)
                    VX_COMPROVA(fila[x * static_cast<uint64_t>(mostres) + static_cast<uint64_t>(k)] ==
                                    plans[static_cast<size_t>(k)][entrellacades * amplada + x],
                                "row " + std::to_string(entrellacades) + " interleaved differs at " +
                                    std::to_string(x));
        ++entrellacades;
    }
    VX_COMPROVA(entrellacades <= alcada, "rows past the image");
    VX_COMPROVA(LlegeixFilaJPEGEntrellacada(l.get(), fila.data()) != 0, "a row after the end");
    VX_COMPROVA(entrellacades == files, std::to_string(entrellacades) + " rows interleaved, " +
                                            std::to_string(files) + " into planes");
    l.reset();
    f.reset();
    VX_COMPROVA(fuzz::Contingut(carpeta) == abans, "reading changed the folder");
    return 0;
}
