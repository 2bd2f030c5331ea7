// A raster band held in memory to a GIF, coloured by a palette file, on any
// bytes: byte 0 chooses the palette's form (none, text or table) and the
// band's NODATA and range, byte 1 the band's columns; then the palette and
// the cells (DivideixEntrada). A GIF written opens at the band's size, its
// colours are the palette's first entries (256 greys without one) and its
// indices lie among them; only the GIF is written, the palette's folder
// stays byte for byte, and a failure leaves no GIF.
#include <vector>

#include "dbf/bandes.h"
#include "dbf/paleta.h"
#include "docrel/metadata.h"
#include "fuzz_comu.h"
#include "imatges/conversio_raster.h"
#include "imatges/jpeg_vx.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t MAX_CELLES = 1 << 14;

const char* const extensions[] = {"p25", "dbf"};

using Fitxer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

struct TancaGIF {
    void operator()(LectorFilesGIF* l) const { TancaLectorFilesGIF(l); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    if (mida < 2)
        return 0;
    const uint8_t tria = dades[0];
    const int32_t columnes = dades[1] % 64 + 1;
    auto [paleta, cel] = fuzz::DivideixEntrada(dades + 2, mida - 2);
    if (cel.size() > MAX_CELLES)
        cel.resize(MAX_CELLES);
    const int32_t files = static_cast<int32_t>(cel.size()) / columnes;
    if (files < 1)
        return 0;
    cel.resize(static_cast<size_t>(files) * static_cast<size_t>(columnes));

    const fs::path c = fuzz::Arrel() / "drive_c";
    const fs::path d = fuzz::CarpetaBuida(c / "d");
    const fs::path w = fuzz::CarpetaBuida(c / "w");
    std::optional<std::string> nom_paleta;
    if (tria & 1) {
        const std::string ext = extensions[(tria >> 1) & 1];
        fuzz::EscriuFitxer(d / ("p." + ext), paleta);
        nom_paleta = "c:\\d\\p." + ext;
    }
    const std::map<std::string, std::string> abans = fuzz::Contingut(d);

    // The colours the GIF must carry: the palette as read (its first 256
    // entries), or 256 greys.
    std::vector<uint8_t> esperats[3];
    if (nom_paleta) {
        PaletaColors p;
        if (LlegeixPaleta(*nom_paleta, p, PALETA_CLAUS_NUMERIQUES) == 0) {
            const size_t n = std::min<size_t>(p.n_colors, 256);
            esperats[0].assign(p.R.begin(), p.R.begin() + static_cast<ptrdiff_t>(n));
            esperats[1].assign(p.G.begin(), p.G.begin() + static_cast<ptrdiff_t>(n));
            esperats[2].assign(p.B.begin(), p.B.begin() + static_cast<ptrdiff_t>(n));
            AlliberaPaleta(p, PALETA_CLAUS_NUMERIQUES);
        }
    }
    if (esperats[0].empty())
        for (auto& canal : esperats)
            for (int i = 0; i < 256; ++i)
                canal.push_back(static_cast<uint8_t>(i));

    std::unique_ptr<MetaDadesCapa> md =
        CreaMetaDadesRaster(1, std::nullopt, std::nullopt, 1, std::string("c:\\d\\b.img"), columnes, files, false, 1,
                            std::nullopt);
    VX_COMPROVA(md, "no description");
    DescriptorBanda& b = ConjuntBandesDe(*md).Bandes[0];
    b.Files = files;
    b.MidaFila = static_cast<uint32_t>(columnes);
    b.Estadistics.Minim = (tria & 4) ? cel[0] : 0;
    b.Estadistics.Maxim = (tria & 8) ? cel.back() : 255;
    if (tria & 16) {
        b.TeNODATA = 1;
        b.NODATA = (tria & 32) ? cel[cel.size() / 2] : 255.0 + (tria >> 6);
    }
    const int r = ConverteixBandaAGIF("c:\\w\\s.gif", reinterpret_cast<const uint8_t*>(cel.data()), nom_paleta, *md,
                                      0, 1e300, -1e300, 0, std::nullopt, 0);
    VX_COMPROVA(r == 0 || r == 1, std::to_string(r));
    VX_COMPROVA(fuzz::Contingut(d) == abans, "the palette's folder changed: " +
                                                 fuzz::Diferencies(abans, fuzz::Contingut(d)));
    const std::set<std::string> escrits = fuzz::Arbre(w);
    if (r != 0) {
        VX_COMPROVA(escrits.empty(), "a failure wrote " + *escrits.begin());
        return 0;
    }
    VX_COMPROVA(escrits == std::set<std::string>{"s.gif"}, "wrote " + std::to_string(escrits.size()) + " files");

    Fitxer f(std::fopen((w / "s.gif").c_str(), "rb"), std::fclose);
    std::unique_ptr<LectorFilesGIF, TancaGIF> l(ObreLectorFilesGIF(f.get(), "s.gif"));
    VX_COMPROVA(l, "the GIF written does not open");
    VX_COMPROVA(l->Objecte.image_width == static_cast<JDIMENSION>(columnes) &&
                    l->Objecte.image_height == static_cast<JDIMENSION>(files),
                std::to_string(l->Objecte.image_width) + " x " + std::to_string(l->Objecte.image_height));
    const int n = static_cast<int>(esperats[0].size());
    VX_COMPROVA(l->NombreColors >= n && l->Paleta, std::to_string(l->NombreColors) + " colours of " + std::to_string(n));
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < n; ++i)
            VX_COMPROVA(l->Paleta->Canal[k][i] == esperats[k][static_cast<size_t>(i)],
                        "colour " + std::to_string(i) + " channel " + std::to_string(k));
    std::vector<uint8_t> fila(static_cast<size_t>(columnes));
    PlansFila plans;
    plans.Pla[0] = fila.data();
    for (int32_t y = 0; y < files; ++y) {
        VX_COMPROVA(LlegeixFilaGIF(l.get(), plans) == 0, "row " + std::to_string(y));
        for (const uint8_t i : fila)
            VX_COMPROVA(i < n, "index " + std::to_string(i) + " past " + std::to_string(n) + " colours");
    }
    return 0;
}
