// A raster described by a REL, both on any bytes (byte 0 chooses the factor,
// criterion and kernel; then the REL's length in 16 bits, the REL, and the
// band file): the rows of each band read, their NODATA taken in and given
// back keep every cell with data and leave none without; the valid range of
// the band's type keeps a NODATA that moved outside it; shrinking or
// enlarging, resampling onto the band's own grid and the band's conversion
// to JPEG each write only their destination's files, beside it, and what
// they write reads back at the size their description gives. Nothing is
// written in the source's folder.
#include <cmath>
#include <vector>

#include "dbf/bandes.h"
#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "fuzz_comu.h"
#include "general/cami.h"
#include "imatges/conversio_raster.h"
#include "imatges/jpeg_vx.h"
#include "raster/canvimida.h"
#include "raster/dudode.h"
#include "raster/remostreig.h"

namespace {

namespace fs = std::filesystem;

// Bands past this many cells are only read as metadata.
constexpr int64_t MAX_CELLES = 1 << 14;

using Fitxer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

Fitxer Obre(const std::string& nom) { return Fitxer(std::fopen(NomProgramaALinux(nom).c_str(), "rb"), std::fclose); }

std::unique_ptr<MetaDadesCapa> MetaDades(const std::string& nom)
{
    BuidaCauINI();
    std::unique_ptr<MetaDadesCapa> md;
    if ((LlegeixMetaDades(nom, md, nullptr, 0) & (MD_ERROR_INTERN | MD_INCOMPLETA)) || !md || !DonaConjuntBandes(*md))
        return nullptr;
    return md;
}

TipusCellaIMG Tipus(const DescriptorBanda& b)
{
    return b.TipusDades ? static_cast<TipusCellaIMG>(b.TipusDades->Codi) : IMG_BYTE_JPEG;
}

bool Petita(const DescriptorBanda& b)
{
    return b.Columnes > 0 && b.Files > 0 && int64_t{b.Columnes} * b.Files <= MAX_CELLES;
}

uint32_t MidaFilaBit(int32_t columnes) { return static_cast<uint32_t>((int64_t{columnes} + 7) / 8); }

// The rows of a band in the raster forms, read as doubles: NODATA in and out.
void RevisaNODATA(MetaDadesCapa& md, size_t i)
{
    const DescriptorBanda b = DonaBandesMetaDades(md)[i];
    const TipusCellaIMG tipus = Tipus(b);
    if (!Petita(b) || tipus == IMG_BIT || tipus == IMG_BIT_ANTIC || DonaBytesValorIMG(tipus) == 0 ||
        tipus == IMG_BYTE_JPEG || tipus == IMG_BYTE_JPEG2000 || tipus == IMG_BYTE_MRSID)
        return;
    Fitxer f = Obre(b.NomFitxer);
    if (!f)
        return;
    std::vector<double> fila(static_cast<size_t>(b.Columnes));
    for (int32_t y = 0; y < b.Files; ++y) {
        if (LlegeixFilaIMGDouble(f.get(), fila.data(), b.Columnes, tipus, MidaFilaBit(b.Columnes)) != 0)
            return;
        const std::vector<double> llegida = fila;
        ConverteixNODATAaInternBanda(b, fila.data());
        for (size_t c = 0; c < fila.size(); ++c) {
            if (fila[c] == NODATA_INTERN)
                continue;
            VX_COMPROVA(fila[c] == llegida[c] || (std::isnan(fila[c]) && std::isnan(llegida[c])), "a cell changed");
            if (b.TeNODATA)
                VX_COMPROVA(!EsIgualANODATA(fila[c], b.NODATA, DonaEpsilonNODATA(tipus)), "NODATA left in");
        }
        const std::vector<double> interna = fila;
        if (ConverteixInternaNODATABanda(md, i, fila.data()) != 0)
            return;
        const DescriptorBanda& despres = DonaBandesMetaDades(md)[i];
        for (size_t c = 0; c < fila.size(); ++c) {
            if (std::isfinite(interna[c]))
                VX_COMPROVA(fila[c] == interna[c], "a cell with data changed");
            else
                VX_COMPROVA(despres.TeNODATA && (fila[c] == despres.NODATA || std::isnan(despres.NODATA)),
                            "a cell without data is not the NODATA");
        }
    }
}

void RevisaRang(const DescriptorBanda& b)
{
    double minim = 0, maxim = 0, nodata = 0;
    if (DonaRangValidINODATA(Tipus(b), b.TeNODATA, b.NODATA, minim, maxim, nodata) != 0)
        return;
    VX_COMPROVA(minim <= maxim, std::to_string(minim) + " " + std::to_string(maxim));
    if (b.TeNODATA && !(nodata == b.NODATA))
        VX_COMPROVA(nodata < minim || nodata > maxim, "a NODATA moved into the valid range");
    for (double v : {b.NODATA, b.Estadistics.Minim, b.Estadistics.Maxim, -1e300, 1e300}) {
        double a = v;
        if (std::isnan(v) || AjustaValorARangTipusCella(a, Tipus(b)) != 0)
            continue;
        double c = a;
        VX_COMPROVA(ComprovaIArrodoneixValorTipusCella(c, Tipus(b)) == 0 && c == a, std::to_string(v));
    }
}

// The folder after a run writing `nom` (with its extension): only files
// named after it; their description, when there is one, reads back with a
// band of the given size whose file holds its rows.
void RevisaSortida(const fs::path& carpeta, const std::string& base)
{
    for (const std::string& nom : fuzz::Arbre(carpeta))
        VX_COMPROVA(nom.rfind(base, 0) == 0, "wrote " + nom);
}

void RevisaRaster(const std::string& nom, int32_t columnes, int32_t files)
{
    std::unique_ptr<MetaDadesCapa> md = MetaDades(nom);
    VX_COMPROVA(md, "written, not read back: " + nom);
    const int i = CercaBandaPerFitxerICanal(ConjuntBandesDe(*md), DonaCamiAbsolut(nom), 0);
    VX_COMPROVA(i >= 0, "no band of " + nom);
    const DescriptorBanda& b = ConjuntBandesDe(*md).Bandes[static_cast<size_t>(i)];
    VX_COMPROVA(b.Columnes == columnes && b.Files == files,
                std::to_string(b.Columnes) + "x" + std::to_string(b.Files) + " for " + std::to_string(columnes) +
                    "x" + std::to_string(files));
    const TipusCellaIMG tipus = Tipus(b);
    Fitxer f = Obre(nom);
    VX_COMPROVA(f, "no file " + nom);
    std::vector<double> fila(static_cast<size_t>(columnes));
    for (int32_t y = 0; y < files; ++y)
        VX_COMPROVA(LlegeixFilaIMGDouble(f.get(), fila.data(), columnes, tipus, MidaFilaBit(columnes)) == 0,
                    "row " + std::to_string(y) + " of " + nom);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    if (mida < 1)
        return 0;
    const uint8_t opcions = dades[0];
    const auto [rel, img] = fuzz::DivideixEntrada(dades + 1, mida - 1);
    const fs::path c = fuzz::Arrel() / "drive_c";
    const fs::path d = fuzz::CarpetaBuida(c / "d");
    fuzz::EscriuFitxer(d / "fI.rel", rel);
    fuzz::EscriuFitxer(d / "f.img", img);
    fuzz::NormalitzaINI("c:\\d\\fI.rel");
    const std::map<std::string, std::string> font = fuzz::Contingut(d);
    const std::string nom = "c:\\d\\f.img";

    std::unique_ptr<MetaDadesCapa> md = MetaDades(nom);
    if (!md)
        return 0;
    const size_t n = std::min<size_t>(DonaBandesMetaDades(*md).size(), 4);
    for (size_t i = 0; i < n; ++i) {
        RevisaRang(DonaBandesMetaDades(*md)[i]);
        RevisaNODATA(*md, i);
    }
    const int i_banda = CercaBandaPerFitxerICanal(ConjuntBandesDe(*md), DonaCamiAbsolut(nom), 0);
    if (i_banda < 0 || !Petita(DonaBandesMetaDades(*md)[static_cast<size_t>(i_banda)]))
        return 0;
    const DescriptorBanda banda = DonaBandesMetaDades(*md)[static_cast<size_t>(i_banda)];

    // Shrinking by 2 to 4 or enlarging by 2 or 3.
    const fs::path w = fuzz::CarpetaBuida(c / "w");
    const int factor = (opcions & 1) ? -(2 + (opcions >> 1) % 3) : 2 + (opcions >> 1) % 2;
    const char criteris[] = {CRITERI_MITJANA, CRITERI_MODA, CRITERI_VALOR_CENTRAL};
    const char criteri = criteris[(opcions >> 3) % 3];
    BuidaCauINI();
    if (CanviaMidaRaster(nom, "c:\\w\\g.img", factor, criteri, 75, std::nullopt, (opcions >> 5) & 3) == 0) {
        RevisaSortida(w, "g");
        const int32_t columnes = factor < 0 ? banda.Columnes / -factor : banda.Columnes * factor;
        const int32_t files = factor < 0 ? banda.Files / -factor : banda.Files * factor;
        RevisaRaster("c:\\w\\g.img", columnes, files);
    } else {
        RevisaSortida(w, "g");
    }
    VX_COMPROVA(fuzz::Contingut(d) == font, "the source changed: " + fuzz::Diferencies(font, fuzz::Contingut(d)));

    // Resampling onto the band's own grid, in another file of the same kind.
    fuzz::CarpetaBuida(w);
    std::unique_ptr<MetaDadesCapa> desti = MetaDades(nom);
    if (desti) {
        BuidaCauINI();
        const int metode = (opcions >> 5) % 4;
        if (RemostrejaBandaRaster(nom, *md, static_cast<size_t>(i_banda), "c:\\w\\h.img", *desti,
                                  static_cast<size_t>(i_banda), metode, 0, (opcions >> 7) & 1) == 0) {
            RevisaSortida(w, "h");
            const DescriptorBanda& b = DonaBandesMetaDades(*desti)[static_cast<size_t>(i_banda)];
            const TipusCellaIMG tipus = Tipus(b);
            if (DonaBytesValorIMG(tipus) != 0 && tipus != IMG_BYTE_JPEG && tipus != IMG_BYTE_JPEG2000 &&
                tipus != IMG_BYTE_MRSID) {
                Fitxer f = Obre("c:\\w\\h.img");
                VX_COMPROVA(f, "no resampled file");
                std::vector<double> fila(static_cast<size_t>(b.Columnes));
                for (int32_t y = 0; y < b.Files; ++y)
                    VX_COMPROVA(LlegeixFilaIMGDouble(f.get(), fila.data(), b.Columnes, tipus,
                                                     MidaFilaBit(b.Columnes)) == 0,
                                "resampled row " + std::to_string(y));
            }
        } else {
            RevisaSortida(w, "h");
        }
    }
    VX_COMPROVA(fuzz::Contingut(d) == font, "the source changed: " + fuzz::Diferencies(font, fuzz::Contingut(d)));

    // The band to a JPEG with its description.
    fuzz::CarpetaBuida(w);
    BuidaCauINI();
    if (ConverteixImatgeAJPEG("c:\\w\\j.jpg", nom, std::nullopt, std::nullopt, 1e300, -1e300, 75, 0, std::nullopt,
                              CONVERSIO_SENSE_AVIS_BANDA | ((opcions & 0x40) ? CONVERSIO_JPEG_GRIS : 0)) == 0) {
        RevisaSortida(w, "j");
        Fitxer f = Obre("c:\\w\\j.jpg");
        VX_COMPROVA(f, "no JPEG");
        LectorFilesJPEG* l = ObreLectorFilesJPEG(f.get(), "j.jpg");
        VX_COMPROVA(l, "the JPEG written does not open");
        VX_COMPROVA(static_cast<int64_t>(l->Objecte.image_width) == banda.Columnes &&
                        static_cast<int64_t>(l->Objecte.image_height) == banda.Files,
                    "JPEG size");
        TancaLectorFilesJPEG(l);
    } else {
        RevisaSortida(w, "j");
    }
    VX_COMPROVA(fuzz::Contingut(d) == font, "the source changed: " + fuzz::Diferencies(font, fuzz::Contingut(d)));
    BuidaCauINI();
    return 0;
}
