// The header queries of a PNG file on any bytes (its size, its resolution
// and the raster description made from it): a query answers as the row
// reader's header does (a header the row reader takes, the query takes with
// the same size), the resolution is finite and not negative, the description
// has the image's three bands at its size, and nothing is written.
#include <cmath>

#include "dbf/bandes.h"
#include "docrel/metadata.h"
#include "fuzz_comu.h"
#include "imatges/png_vx.h"

namespace {

namespace fs = std::filesystem;

struct Mida {
    uint32_t amplada = 0, alcada = 0;
};

// The size the row reader reads from the header, none when it refuses it.
std::optional<Mida> MidaLector(const fs::path& cami)
{
    std::FILE* f = std::fopen(cami.c_str(), "rb");
    if (!f)
        return std::nullopt;
    LectorFilesPNG* l = ObreLectorFilesPNG(f, cami.string());
    if (!l) {
        std::fclose(f);
        return std::nullopt;
    }
    std::optional<Mida> m;
    if (LlegeixCapcaleraPNG(l) == 0)
        m = Mida{l->Amplada, l->Alcada};
    AbandonaLectorFilesPNG(l);
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "p");
    fuzz::EscriuFitxer(carpeta / "i.png", fuzz::Text(dades, mida));
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);
    const std::string nom = "c:\\p\\i.png";

    int columnes = -1, files = -1, components = -1;
    double rx = -1, ry = -1;
    const int r = DonaMidesIResolucioFitxerPNG(nom, &columnes, &files, &components, &rx, &ry);
    VX_COMPROVA(r == 0 || r == 1, std::to_string(r));
    const std::optional<Mida> lector = MidaLector(carpeta / "i.png");
    if (lector)
        VX_COMPROVA(r == 0 && static_cast<uint32_t>(columnes) == lector->amplada &&
                        static_cast<uint32_t>(files) == lector->alcada,
                    "the row reader read a header of " + std::to_string(lector->amplada) + " x " +
                        std::to_string(lector->alcada) + ", the query answered " + std::to_string(r) + " with " +
                        std::to_string(columnes) + " x " + std::to_string(files));
    if (r == 0) {
        VX_COMPROVA(columnes >= 1 && files >= 1 && components == 4,
                    std::to_string(columnes) + " x " + std::to_string(files) + " x " + std::to_string(components));
        VX_COMPROVA(std::isfinite(rx) && std::isfinite(ry) && rx >= 0 && ry >= 0,
                    std::to_string(rx) + " " + std::to_string(ry));
    }

    std::unique_ptr<MetaDadesCapa> md;
    const int d = CreaMetaDadesRasterDePNG(nom, md);
    VX_COMPROVA(d == r, "the size query answered " + std::to_string(r) + ", the description " + std::to_string(d));
    if (d == 0) {
        VX_COMPROVA(md && DonaConjuntBandes(*md), "a description without bands");
        const std::vector<DescriptorBanda>& bandes = ConjuntBandesDe(*md).Bandes;
        VX_COMPROVA(bandes.size() == 3, std::to_string(bandes.size()) + " bands");
        for (const DescriptorBanda& b : bandes)
            VX_COMPROVA(b.Columnes == columnes && b.Files == files,
                        std::to_string(b.Columnes) + " x " + std::to_string(b.Files));
    }
    VX_COMPROVA(fuzz::Contingut(carpeta) == abans, "a query changed the folder");
    return 0;
}
