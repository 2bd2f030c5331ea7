// Conversions between image files and raster bands on any image bytes (byte
// 0 chooses the input, BMP, GIF or JPEG, and the output): each conversion
// writes only its outputs, named after the output beside it, and leaves the
// input's folder as it was; an image written opens with the input's size; a
// raster written reads back through its description, each band holding its
// rows.
#include <vector>

#include "dbf/bandes.h"
#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "fuzz_comu.h"
#include "general/cami.h"
#include "imatges/conversio_raster.h"
#include "imatges/jpeg_vx.h"
#include "raster/dudode.h"

namespace {

namespace fs = std::filesystem;

// Images past this many pixels are only opened (the decoders' time and the
// rows they invent past the data are not what is checked here).
constexpr uint64_t MAX_PIXELS = 1 << 16;

using Fitxer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

Fitxer Obre(const std::string& nom) { return Fitxer(std::fopen(NomProgramaALinux(nom).c_str(), "rb"), std::fclose); }

struct Mida {
    uint64_t amplada = 0, alcada = 0;
};

// The size of an image by the row reader of its kind (0 BMP, 1 GIF, 2 JPEG),
// none when it does not open.
std::optional<Mida> MidaImatge(const std::string& nom, int format)
{
    Fitxer f = Obre(nom);
    if (!f)
        return std::nullopt;
    Mida m;
    if (format == 0) {
        LectorFilesBMP* l = ObreLectorFilesBMP(f.get(), nom);
        if (!l)
            return std::nullopt;
        m = {l->Objecte.image_width, l->Objecte.image_height};
        TancaLectorFilesBMP(l);
    } else if (format == 1) {
        LectorFilesGIF* l = ObreLectorFilesGIF(f.get(), nom);
        if (!l)
            return std::nullopt;
        m = {l->Objecte.image_width, l->Objecte.image_height};
        TancaLectorFilesGIF(l);
    } else {
        LectorFilesJPEG* l = ObreLectorFilesJPEG(f.get(), nom);
        if (!l)
            return std::nullopt;
        m = {l->Objecte.image_width, l->Objecte.image_height};
        TancaLectorFilesJPEG(l);
    }
    return m;
}

void RevisaNoms(const fs::path& carpeta, const std::string& base)
{
    for (const std::string& nom : fuzz::Arbre(carpeta))
        VX_COMPROVA(nom.rfind(base, 0) == 0, "wrote " + nom);
}

// The raster written: its description gives the bands their files, each
// with the image's size and its rows.
void RevisaRaster(const std::string& nom, const Mida& m, size_t bandes)
{
    BuidaCauINI();
    std::unique_ptr<MetaDadesCapa> md;
    VX_COMPROVA(!(LlegeixMetaDades(nom, md, nullptr, 0) & (MD_ERROR_INTERN | MD_INCOMPLETA)) && md &&
                    DonaConjuntBandes(*md),
                "written, not read back: " + nom);
    const std::vector<DescriptorBanda>& b = DonaBandesMetaDades(*md);
    VX_COMPROVA(b.size() >= bandes, std::to_string(b.size()) + " bands");
    for (const DescriptorBanda& banda : b) {
        VX_COMPROVA(static_cast<uint64_t>(banda.Columnes) == m.amplada && static_cast<uint64_t>(banda.Files) == m.alcada,
                    banda.NomFitxer + ": " + std::to_string(banda.Columnes) + "x" + std::to_string(banda.Files));
        VX_COMPROVA(banda.TipusDades, "a band without a type");
        const auto tipus = static_cast<TipusCellaIMG>(banda.TipusDades->Codi);
        Fitxer f = Obre(banda.NomFitxer);
        VX_COMPROVA(f, "no band file " + banda.NomFitxer);
        std::vector<double> fila(static_cast<size_t>(banda.Columnes));
        for (int32_t y = 0; y < banda.Files; ++y)
            VX_COMPROVA(LlegeixFilaIMGDouble(f.get(), fila.data(), banda.Columnes, tipus,
                                             static_cast<uint32_t>((banda.Columnes + 7) / 8)) == 0,
                        "row " + std::to_string(y) + " of " + banda.NomFitxer);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    if (mida < 1)
        return 0;
    const int format = dades[0] % 3;
    const int sortida = (dades[0] / 3) % 4;
    const unsigned flags = dades[0] & 0x80 ? CONVERSIO_JPEG_PROGRESSIU | CONVERSIO_JPEG_OPTIMITZAT : 0;
    const char* extensions[] = {"bmp", "gif", "jpg"};
    const fs::path c = fuzz::Arrel() / "drive_c";
    const fs::path d = fuzz::CarpetaBuida(c / "d");
    const fs::path w = fuzz::CarpetaBuida(c / "w");
    const std::string entrada = std::string("c:\\d\\e.") + extensions[format];
    fuzz::EscriuFitxer(d / (std::string("e.") + extensions[format]), fuzz::Text(dades + 1, mida - 1));
    const std::map<std::string, std::string> abans = fuzz::Contingut(d);
    const std::optional<Mida> m = MidaImatge(entrada, format);
    if (!m || m->amplada == 0 || m->alcada == 0 || m->amplada * m->alcada > MAX_PIXELS)
        return 0;

    if (format != 2) {
        // BMP or GIF to JPEG (with its REL), GIF also to GIF.
        const bool gif = format == 1 && (sortida & 1);
        const std::string s = gif ? "c:\\w\\s.gif" : "c:\\w\\s.jpg";
        if (ConverteixImatgeAJPEG(s, entrada, std::nullopt, std::nullopt, 1e300, -1e300, 75, 0, std::nullopt,
                                  flags | CONVERSIO_SENSE_AVIS_BANDA | ((sortida & 2) ? CONVERSIO_JPEG_GRIS : 0)) ==
            0) {
            const std::optional<Mida> escrita = MidaImatge(s, gif ? 1 : 2);
            VX_COMPROVA(escrita && escrita->amplada == m->amplada && escrita->alcada == m->alcada,
                        "the image written does not open at the input's size");
        }
        RevisaNoms(w, "s");
    } else {
        // A JPEG to a raster of one band (grey, or indices and their palette),
        // of three bands, or to a BMP or a GIF.
        int r = 1;
        std::optional<Mida> escrita;
        BuidaCauINI();
        switch (sortida) {
        case 0:
            r = ConverteixJPEGAFormat(entrada, "c:\\w\\s.img", std::nullopt, std::nullopt, 256, 1, 1, 0);
            if (r == 0)
                RevisaRaster("c:\\w\\s.img", *m, 1);
            break;
        case 1:
            r = ConverteixJPEGAFormat(entrada, "c:\\w\\s.img", std::string("c:\\w\\s2.img"),
                                      std::string("c:\\w\\s3.img"), 256, 1, 1, 0);
            if (r == 0)
                RevisaRaster("c:\\w\\s.img", *m, 3);
            break;
        case 2:
            r = ConverteixJPEGAFormat(entrada, "c:\\w\\s.bmp", std::nullopt, std::nullopt, 256, 1, 1, 0);
            if (r == 0)
                escrita = MidaImatge("c:\\w\\s.bmp", 0);
            break;
        default:
            r = ConverteixJPEGAFormat(entrada, "c:\\w\\s.gif", std::nullopt, std::nullopt, 256, 1, 1,
                                      CONVERSIO_QUANTIFICA);
            if (r == 0)
                escrita = MidaImatge("c:\\w\\s.gif", 1);
            break;
        }
        if (r == 0 && sortida >= 2)
            VX_COMPROVA(escrita && escrita->amplada == m->amplada && escrita->alcada == m->alcada,
                        "the image written does not open at the input's size");
        RevisaNoms(w, "s");
    }
    VX_COMPROVA(fuzz::Contingut(d) == abans, "the input's folder changed: " + fuzz::Diferencies(abans, fuzz::Contingut(d)));
    BuidaCauINI();
    return 0;
}
