// The resampler over a GIF or JPEG source on any bytes: byte 0 chooses the
// source's kind, the kernel, the grid (the source's own, or another size
// over the same envelope), a source size that is not the image's, the
// checkerboard and an old destination; bytes 1 and 2 the destination's
// columns and rows; the rest the image. A run that succeeds writes only the
// destination, in the source's kind at the grid's size, and on the source's
// own grid with the nearest cell a GIF gives back its colours and every
// index that has one; a run that fails (always when the size given is not
// the image's) leaves the destination as it was; the source stays byte for
// byte.
#include <vector>

#include "fuzz_comu.h"
#include "imatges/jpeg_vx.h"
#include "raster/interpola.h"
#include "raster/remostreig.h"

namespace {

namespace fs = std::filesystem;

// Sources past this many pixels are only opened.
constexpr uint64_t MAX_PIXELS = 1 << 14;

const int metodes[] = {INTERP_VEI_PROPER, INTERP_BILINEAL, INTERP_BICUBICA, INTERP_CATEGORICA};

using Fitxer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

Fitxer Obre(const fs::path& cami) { return Fitxer(std::fopen(cami.c_str(), "rb"), std::fclose); }

// An image's rows of plane 0 and its palette (a GIF's), or none when it
// cannot be read whole.
struct Imatge {
    uint64_t amplada = 0, alcada = 0;
    std::vector<std::vector<uint8_t>> files;
    std::vector<uint8_t> colors[3];  // red, green, blue
};

std::optional<Imatge> LlegeixImatge(const fs::path& cami, bool gif, bool files)
{
    Fitxer f = Obre(cami);
    if (!f)
        return std::nullopt;
    Imatge im;
    // Every row's first plane, when the image is small enough; false when a
    // row cannot be read.
    auto LlegeixFiles = [&im](auto llegeix_fila) {
        if (im.amplada * im.alcada > MAX_PIXELS)
            return true;
        std::vector<uint8_t> p[3];
        PlansFila plans;
        for (int k = 0; k < 3; ++k)
            plans.Pla[k] = (p[k].assign(im.amplada, 0), p[k].data());
        for (uint64_t y = 0; y < im.alcada; ++y) {
            if (llegeix_fila(plans) != 0)
                return false;
            im.files.push_back(p[0]);
        }
        return true;
    };
    if (gif) {
        LectorFilesGIF* l = ObreLectorFilesGIF(f.get(), cami.string());
        if (!l)
            return std::nullopt;
        im.amplada = l->Objecte.image_width;
        im.alcada = l->Objecte.image_height;
        for (int k = 0; k < 3 && l->Paleta; ++k)
            for (int i = 0; i < std::clamp(l->NombreColors, 0, 256); ++i)
                im.colors[k].push_back(l->Paleta->Canal[k][i]);
        const bool be = !files || LlegeixFiles([&](PlansFila& plans) { return LlegeixFilaGIF(l, plans); });
        TancaLectorFilesGIF(l);
        if (!be)
            return std::nullopt;
    } else {
        LectorFilesJPEG* l = ObreLectorFilesJPEG(f.get(), cami.string());
        if (!l)
            return std::nullopt;
        im.amplada = l->Objecte.output_width;
        im.alcada = l->Objecte.output_height;
        const bool be = !files || LlegeixFiles([&](PlansFila& plans) { return LlegeixFilaJPEG(l, plans); });
        TancaLectorFilesJPEG(l);
        if (!be)
            return std::nullopt;
    }
    return im;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 3)
        return 0;
    const uint8_t tria = dades[0];
    const bool gif = !(tria & 1);
    const int metode = metodes[(tria >> 1) & 3];
    const bool mateixa_malla = tria & 8;
    const bool mida_falsa = tria & 16;
    const bool vell = tria & 64;
    const std::string ext = gif ? "gif" : "jpg";
    const fs::path c = fuzz::Arrel() / "drive_c";
    const fs::path d = fuzz::CarpetaBuida(c / "d");
    const fs::path w = fuzz::CarpetaBuida(c / "w");
    fuzz::EscriuFitxer(d / ("e." + ext), fuzz::Text(dades + 3, mida - 3));
    if (vell)
        fuzz::EscriuFitxer(w / ("s." + ext), "old destination");
    const std::map<std::string, std::string> font_abans = fuzz::Contingut(d);
    const std::map<std::string, std::string> desti_abans = fuzz::Contingut(w);

    const std::optional<Imatge> font = LlegeixImatge(d / ("e." + ext), gif, false);
    if (!font || font->amplada == 0 || font->alcada == 0 || font->amplada * font->alcada > MAX_PIXELS)
        return 0;

    ParametresRemostreig p;
    p.NomEntrada = "c:\\d\\e." + ext;
    p.NColEntrada = static_cast<int32_t>(font->amplada) + (mida_falsa ? 1 : 0);
    p.NFilEntrada = static_cast<int32_t>(font->alcada);
    p.EnvEntrada = {0, static_cast<double>(p.NColEntrada), 0, static_cast<double>(p.NFilEntrada)};
    p.CostatXEntrada = p.CostatYEntrada = 1;
    p.BytesFilaBitEntrada = (p.NColEntrada + 7) / 8;
    p.NomSortida = "c:\\w\\s." + ext;
    p.EnvSortida = p.EnvEntrada;
    p.NColSortida = mateixa_malla ? p.NColEntrada : dades[1] % 64 + 1;
    p.NFilSortida = mateixa_malla ? p.NFilEntrada : dades[2] % 64 + 1;
    p.CostatXSortida = (p.EnvSortida.MaxX - p.EnvSortida.MinX) / p.NColSortida;
    p.CostatYSortida = (p.EnvSortida.MaxY - p.EnvSortida.MinY) / p.NFilSortida;
    p.BytesFilaBitSortida = (p.NColSortida + 7) / 8;
    unsigned char te_nodata = 0;
    double nodata = 0;
    p.TeNODATASortida = &te_nodata;
    p.NODATASortida = &nodata;
    p.MetodeInterpolacio = metode;
    p.TramaTransparent = (tria & 32) ? 1 : 0;
    const int r = RemostrejaRaster(p);

    VX_COMPROVA(fuzz::Contingut(d) == font_abans, "the source's folder changed");
    const std::map<std::string, std::string> desti_ara = fuzz::Contingut(w);
    if (mida_falsa)
        VX_COMPROVA(r != 0, "a source of another size was resampled");
    if (r != 0) {
        VX_COMPROVA(desti_ara == desti_abans,
                    "a failure changed the destination: " + fuzz::Diferencies(desti_abans, desti_ara));
        return 0;
    }
    VX_COMPROVA(desti_ara.size() == 1 && desti_ara.count("s." + ext),
                "wrote " + fuzz::Diferencies(desti_abans, desti_ara));
    const std::optional<Imatge> desti = LlegeixImatge(w / ("s." + ext), gif, true);
    VX_COMPROVA(desti, "the destination does not read back");
    VX_COMPROVA(desti->amplada == static_cast<uint64_t>(p.NColSortida) &&
                    desti->alcada == static_cast<uint64_t>(p.NFilSortida),
                std::to_string(desti->amplada) + " x " + std::to_string(desti->alcada) + ", not " +
                    std::to_string(p.NColSortida) + " x " + std::to_string(p.NFilSortida));
    if (gif && mateixa_malla && metode == INTERP_VEI_PROPER && !p.TramaTransparent) {
        const std::optional<Imatge> original = LlegeixImatge(d / "e.gif", true, true);
        if (original) {
            // An index past the source's colour table has no colour to keep.
            const size_t colors = original->colors[0].size();
            for (size_t y = 0; y < original->files.size(); ++y)
                for (size_t x = 0; x < original->files[y].size(); ++x)
                    VX_COMPROVA(original->files[y][x] >= colors || desti->files[y][x] == original->files[y][x],
                                "the source's own grid changed the index at " + std::to_string(x) + ", " +
                                    std::to_string(y));
            for (int k = 0; k < 3; ++k)
                VX_COMPROVA(desti->colors[k].size() >= original->colors[k].size() &&
                                std::equal(original->colors[k].begin(), original->colors[k].end(),
                                           desti->colors[k].begin()),
                            "the palette changed");
        }
    }
    return 0;
}
