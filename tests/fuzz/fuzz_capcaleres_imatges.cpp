// The header queries of GIF and JPEG files on any bytes (byte 0: even a GIF,
// odd a JPEG; the file after it): every query of one file answers alike. A
// GIF's size query, its size and resolution query, its raster description
// and the description of an image without a REL all take it or all refuse
// it, with the same size (one band, the size at least 1 x 1). A JPEG's size
// and resolution query, its resolution query, its bits per pixel and the
// description of an image without a REL agree the same way (8 bits for one
// component, 24 for three, else 0; one band or three). Resolutions are
// finite and not negative; nothing is written.
#include <cmath>

#include "dbf/bandes.h"
#include "docrel/metadata.h"
#include "docrel/metadata_altres.h"
#include "fuzz_comu.h"
#include "imatges/jpeg_vx.h"

namespace {

namespace fs = std::filesystem;

std::string Mida(int columnes, int files) { return std::to_string(columnes) + " x " + std::to_string(files); }

// The bands of a description: how many, and each of the size.
void ComprovaBandes(const MetaDadesCapa* md, size_t bandes, int columnes, int files)
{
    VX_COMPROVA(md && DonaConjuntBandes(*md), "a description without bands");
    const std::vector<DescriptorBanda>& b = ConjuntBandesDe(*md).Bandes;
    VX_COMPROVA(b.size() == bandes, std::to_string(b.size()) + " bands, not " + std::to_string(bandes));
    for (const DescriptorBanda& d : b)
        VX_COMPROVA(d.Columnes == columnes && d.Files == files,
                    "a band of " + Mida(d.Columnes, d.Files) + " in an image of " + Mida(columnes, files));
}

void ComprovaResolucio(double rx, double ry)
{
    VX_COMPROVA(std::isfinite(rx) && std::isfinite(ry) && rx >= 0 && ry >= 0,
                std::to_string(rx) + " " + std::to_string(ry));
}

void ComprovaGIF(const std::string& nom)
{
    int columnes = -1, files = -1;
    const int r = DonaMidesFitxerGIF(nom, &columnes, &files);
    VX_COMPROVA(r == 0 || r == 1, std::to_string(r));
    if (r == 0)
        VX_COMPROVA(columnes >= 1 && files >= 1, Mida(columnes, files));
    int c2 = -1, f2 = -1, components = -1;
    double rx = -1, ry = -1;
    const int r2 = DonaMidesIResolucioFitxerGIF(nom, &c2, &f2, &components, &rx, &ry);
    VX_COMPROVA(r2 == r, "the size query answered " + std::to_string(r) + ", with the resolution " + std::to_string(r2));
    if (r == 0) {
        VX_COMPROVA(c2 == columnes && f2 == files, Mida(c2, f2) + " against " + Mida(columnes, files));
        ComprovaResolucio(rx, ry);
    }
    std::unique_ptr<MetaDadesCapa> md;
    const int d = CreaMetaDadesRasterDeGIF(nom, md);
    VX_COMPROVA(d == r, "the size query answered " + std::to_string(r) + ", the description " + std::to_string(d));
    if (d == 0)
        ComprovaBandes(md.get(), 1, columnes, files);
    std::unique_ptr<MetaDadesCapa> imatge;
    const int i = CreaMetaDadesRasterDeImatge(nom, 'I', imatge);
    VX_COMPROVA(i == r, "the size query answered " + std::to_string(r) + ", the image's description " +
                            std::to_string(i));
    if (i == 0)
        ComprovaBandes(imatge.get(), 1, columnes, files);
}

void ComprovaJPEG(const std::string& nom)
{
    int columnes = -1, files = -1, components = -1;
    double rx = -1, ry = -1;
    const int r = DonaMidesIResolucioFitxerJPEG(nom, &columnes, &files, &components, &rx, &ry);
    VX_COMPROVA(r == 0 || r == 1, std::to_string(r));
    if (r == 0) {
        VX_COMPROVA(columnes >= 1 && files >= 1 && components >= 1,
                    Mida(columnes, files) + " x " + std::to_string(components));
        ComprovaResolucio(rx, ry);
    }
    double rx2 = -1, ry2 = -1;
    const int r2 = DonaResolucioFitxerJPEG(nom, &rx2, &ry2);
    VX_COMPROVA(r2 == r, "the size query answered " + std::to_string(r) + ", the resolution's " + std::to_string(r2));
    if (r == 0)
        VX_COMPROVA(rx2 == rx && ry2 == ry, std::to_string(rx2) + " " + std::to_string(ry2));
    const uint8_t bits = DonaBitsPixelFitxerJPEG(nom);
    const uint8_t esperats = r != 0 ? 0 : components == 1 ? 8 : components == 3 ? 24 : 0;
    VX_COMPROVA(bits == esperats, std::to_string(bits) + " bits for " + std::to_string(components) + " components");
    std::unique_ptr<MetaDadesCapa> imatge;
    const int i = CreaMetaDadesRasterDeImatge(nom, 'J', imatge);
    VX_COMPROVA(i == r, "the size query answered " + std::to_string(r) + ", the image's description " +
                            std::to_string(i));
    if (i == 0)
        ComprovaBandes(imatge.get(), components == 1 ? 1 : 3, columnes, files);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 1)
        return 0;
    const bool jpeg = dades[0] & 1;
    const std::string fitxer = jpeg ? "i.jpg" : "i.gif";
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "c");
    fuzz::EscriuFitxer(carpeta / fitxer, fuzz::Text(dades + 1, mida - 1));
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);
    const std::string nom = "c:\\c\\" + fitxer;
    if (jpeg)
        ComprovaJPEG(nom);
    else
        ComprovaGIF(nom);
    VX_COMPROVA(fuzz::Contingut(carpeta) == abans, "a query changed the folder");
    return 0;
}
