// Conversions between raster bands and image files: GIFs read by giftext and
// gif2rgb, JPEGs by djpeg, bitmaps by bmptopnm, band files byte for byte
// against djpeg's samples, the REL descriptions written beside them, and
// failures that leave every existing output as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "docrel/metadata.h"
#include "general/ini.h"
#include "general/stb.h"
#include "dbf/bandes.h"
#include "dbf/tipusrst.h"
#include "imatges/codec_prova.h"
#include "imatges/conversio_raster.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "raster/dudode.h"

namespace {

class ProvaConversioRaster : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        ProvaUnitatC::SetUp();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        UsaDefecte();
        UsaTranscripcio();
    }
    void TearDown() override
    {
        ReiniciaCauINI();
        ReiniciaIU();
        ProvaUnitatC::TearDown();
    }

    // Byte cells of a pattern that differs by band.
    static std::vector<uint8_t> Valors(int amplada, int alcada, int k)
    {
        std::vector<uint8_t> v;
        for (int y = 0; y < alcada; ++y)
            for (int x = 0; x < amplada; ++x)
                v.push_back(static_cast<uint8_t>((x * 9 + y * 5 + k * 70) % 256));
        return v;
    }

    // Band files NOMS[i].img (byte cells) described by one REL named after
    // the first; files[i] gives each band's rows.
    void CreaRaster(const std::vector<std::string>& noms, int amplada, const std::vector<int>& files,
                    std::optional<double> nodata = std::nullopt)
    {
        for (size_t k = 0; k < noms.size(); ++k) {
            const std::vector<uint8_t> v = Valors(amplada, files[k], static_cast<int>(k));
            Escriu(noms[k] + ".img", std::string(v.begin(), v.end()));
        }
        std::unique_ptr<MetaDadesCapa> md = CreaMetaDadesRaster(1, std::nullopt, std::nullopt, noms.size(),
                                                                C(noms[0] + ".img"), amplada, files[0], false, 1,
                                                                std::nullopt);
        ASSERT_TRUE(md);
        md->AspectesTecnics.columns = amplada;
        md->AspectesTecnics.rows = files[0];
        const Envolupant env{100, 100.0 + 2 * amplada, 500, 500.0 + 2 * files[0]};
        md->Extensio.Env = env;
        for (size_t k = 0; k < noms.size(); ++k) {
            DescriptorBanda& b = ConjuntBandesDe(*md).Bandes[k];
            b.NomFitxer = C(noms[k] + ".img");
            b.Canal = 0;
            b.Files = files[k];
            b.MidaFila = static_cast<uint32_t>(amplada);
            b.Extensio.Env = env;
            b.CostatCellaX = b.CostatCellaY = 2;
            b.Estadistics.Minim = 0;
            b.Estadistics.Maxim = 255;
        }
        if (nodata) {
            ASSERT_EQ(PosaNODATABanda(*md, 0, 1, *nodata, std::nullopt), 0);
        }
        ASSERT_EQ(EscriuMetaDades(C(noms[0] + ".img"), *md, nullptr, nullptr, 0), 0);
        AlliberaMetaDades(md);
    }

    std::unique_ptr<MetaDadesCapa> MetaDades(const std::string& nom)
    {
        std::unique_ptr<MetaDadesCapa> md;
        EXPECT_FALSE(LlegeixMetaDades(C(nom), md, nullptr, 0) & MD_INCOMPLETA);
        return md;
    }

    std::optional<Imatge> PNM(const std::vector<std::string>& ordre)
    {
        const std::optional<std::string> s = Executa(ordre);
        if (!s)
            return std::nullopt;
        return LlegeixPNM(*s);
    }
};

#define REQUEREIX_EINES()              \
    do {                               \
        REQUEREIX_EINA("djpeg");       \
        REQUEREIX_EINA("giftext");     \
        REQUEREIX_EINA("gif2rgb");     \
        REQUEREIX_EINA("bmptopnm");    \
    } while (0)

TEST_F(ProvaConversioRaster, BandToGifTransparencyAndRange)
{
    REQUEREIX_EINES();
    // A JPEG name: message 416, success, nothing written.
    CreaRaster({"m"}, 20, {10}, 7.0);
    std::unique_ptr<MetaDadesCapa> md = MetaDades("m.img");
    ASSERT_TRUE(md);
    const std::vector<uint8_t> v = Valors(20, 10, 0);
    EXPECT_EQ(ConverteixBandaAGIF(C("m.jpg"), v.data(), std::nullopt, *md, 0, 1e300, -1e300, 0, std::nullopt, 0), 0);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Not implemented for JPEG files"});
    EXPECT_FALSE(Existeix("m.jpg"));

    // NODATA: GIF89a with the reserved index transparent; the unset markers
    // leave the band's range as it was.
    ASSERT_EQ(ConverteixBandaAGIF(C("m.gif"), v.data(), std::nullopt, *md, 0, 1e300, -1e300, 0, std::nullopt,
                                  CONVERSIO_FITXER_MON),
              0);
    EXPECT_EQ(ConjuntBandesDe(*md).Bandes[0].Estadistics.Minim, 0);
    EXPECT_EQ(ConjuntBandesDe(*md).Bandes[0].Estadistics.Maxim, 255);
    EXPECT_EQ(Llegeix("m.gif").substr(0, 6), "GIF89a");
    const std::optional<std::string> text = Executa({"giftext", L("m.gif").string()});
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Transparency on"), std::string::npos) << *text;
    EXPECT_NE(text->find("Transparent Index: 255"), std::string::npos) << *text;
    // gif2rgb: cells 7 are the reserved grey 255, the rest their own grey
    // (254 at most).
    const std::optional<std::string> rgb = Executa({"gif2rgb", "-1", L("m.gif").string()});
    ASSERT_TRUE(rgb);
    ASSERT_EQ(rgb->size(), v.size() * 3);
    for (size_t i = 0; i < v.size(); ++i) {
        const uint8_t g = v[i] == 7 ? 255 : std::min<uint8_t>(v[i], 254);
        ASSERT_EQ(static_cast<uint8_t>((*rgb)[3 * i]), g) << i;
    }

    // Without NODATA: GIF87a; a given range rescales the greys.
    ConjuntBandesDe(*md).Bandes[0].TeNODATA = 0;
    ASSERT_EQ(ConverteixBandaAGIF(C("n.gif"), v.data(), std::nullopt, *md, 0, 0, 511, 0, ".gfw",
                                  CONVERSIO_FITXER_MON),
              0);
    EXPECT_EQ(ConjuntBandesDe(*md).Bandes[0].Estadistics.Maxim, 511);
    EXPECT_EQ(Llegeix("n.gif").substr(0, 6), "GIF87a");
    const std::optional<std::string> text87 = Executa({"giftext", L("n.gif").string()});
    ASSERT_TRUE(text87);
    EXPECT_EQ(text87->find("Transparency on"), std::string::npos);
    // The world file of the band: cells of 2 from (100, 520).
    EXPECT_TRUE(Existeix("n.gfw"));
    EXPECT_NE(Llegeix("n.gfw").find("101.000000000000000"), std::string::npos) << Llegeix("n.gfw");
}

TEST_F(ProvaConversioRaster, OneBandWithPaletteToColourJpegAndGreyTitle)
{
    REQUEREIX_EINES();
    CreaRaster({"u"}, 33, {21});
    // A palette of 256 entries: index i is (i, 255 - i, 7).
    std::string p25;
    for (int i = 0; i < 256; ++i)
        p25 += std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(255 - i) + " 7\n";
    Escriu("u.p25", p25);
    ASSERT_EQ(ConverteixImatgeAJPEG(C("u.jpg"), C("u.img"), C("u.p25"), std::nullopt, 1e300, -1e300, 75, 0,
                                    std::nullopt, 0),
              0);
    std::unique_ptr<MetaDadesCapa> md = MetaDades("u.jpg");
    ASSERT_TRUE(md);
    EXPECT_EQ(md->AspectesTecnics.QualitatJPEG, 75);
    const std::vector<DescriptorBanda>& b = ConjuntBandesDe(*md).Bandes;
    ASSERT_EQ(b.size(), 3u);
    const char* noms[3] = {"R", "G", "B"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(b[k].Nom, noms[k]);
        EXPECT_EQ(b[k].Canal, k);
        ASSERT_TRUE(b[k].TipusDades);
        EXPECT_EQ(b[k].TipusDades->Codi, 11);
        EXPECT_EQ(b[k].NomFitxer, C("u.jpg"));
    }
    // djpeg reads the colours of the palette (within the JPEG's loss).
    const std::optional<Imatge> im = PNM({"djpeg", "-pnm", L("u.jpg").string()});
    ASSERT_TRUE(im);
    ASSERT_EQ(im->components, 3);
    EXPECT_EQ(im->amplada, 33);
    const std::vector<uint8_t> v = Valors(33, 21, 0);
    int lluny = 0;
    for (size_t i = 0; i < v.size(); ++i)
        if (std::abs(im->mostres[3 * i + 2] - 7) > 12)
            ++lluny;
    EXPECT_LT(lluny, static_cast<int>(v.size()) / 8);

    // Flag 0x04: one grey band, the title marked grey; quality 0 works as 1.
    ASSERT_EQ(ConverteixImatgeAJPEG(C("ug.jpg"), C("u.img"), C("u.p25"), std::nullopt, 1e300, -1e300, 0, 0,
                                    std::nullopt, CONVERSIO_JPEG_GRIS),
              0);
    md = MetaDades("ug.jpg");
    ASSERT_TRUE(md);
    ASSERT_EQ(ConjuntBandesDe(*md).Bandes.size(), 1u);
    const std::string& titol = md->Identificacio.DatasetTitle[0];
    ASSERT_GE(titol.size(), 7u);
    EXPECT_EQ(titol.substr(titol.size() - 7), " [grey]");
    const std::optional<Imatge> gris = PNM({"djpeg", "-pnm", L("ug.jpg").string()});
    ASSERT_TRUE(gris);
    EXPECT_EQ(gris->components, 1);
}

TEST_F(ProvaConversioRaster, ThreeBandsOfDifferentRowsLeaveOutputsAlone)
{
    CreaRaster({"r", "g", "b"}, 16, {12, 11, 12});
    Escriu("rgb.jpg", "old");
    TextsQuadres();
    EXPECT_EQ(ConverteixImatgeAJPEG(C("rgb.jpg"), C("r.img"), C("g.img"), C("b.img"), 1e300, -1e300, 75, 0,
                                    std::nullopt, 0),
              1);
    // (the reader first asks about the REL's uneven cells)
    EXPECT_EQ(TextsQuadres().back(),
              "Number of columns or rows or geographical bounding box incoherent with the previous file\n"
              " (C:\\g.img <-> C:\\r.img; REL4)");
    EXPECT_EQ(Llegeix("rgb.jpg"), "old");
    // A third name is needed with a second band file.
    EXPECT_EQ(ConverteixImatgeAJPEG(C("rgb.jpg"), C("r.img"), C("g.img"), std::nullopt, 1e300, -1e300, 75, 0,
                                    std::nullopt, 0),
              1);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Wrong number of parameters in command line."});
    // An input of no known kind: the library's message with the output name.
    Escriu("x.tif", "II*");
    EXPECT_EQ(ConverteixImatgeAJPEG(C("rgb.jpg"), C("x.tif"), std::nullopt, std::nullopt, 1e300, -1e300, 75, 0,
                                    std::nullopt, 0),
              1);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Unrecognized input file format (C:\\rgb.jpg)\n"});
    EXPECT_EQ(Llegeix("rgb.jpg"), "old");
}

// Three band files each described by a REL of its own, not one multiband
// REL: the conversion goes on after its notice, and each band of the JPEG's
// description is its own (its text), not the first band's; djpeg reads
// each band's values in its plane. A green band of 16-bit integers is
// refused as the composite's reader refuses a band that is not of bytes,
// rather than read as bytes.
TEST_F(ProvaConversioRaster, ThreeBandsOfTheirOwnRelsKeepTheirDescriptions)
{
    REQUEREIX_EINA("djpeg");
    const int amplada = 16, alcada = 8;
    const char* noms[3] = {"r", "g", "b"};
    const char* textos[3] = {"Red band", "Green band", "Blue band"};
    auto Descriu = [&](int k, bool enters) {
        std::unique_ptr<MetaDadesCapa> md = MetaDades(std::string(noms[k]) + ".img");
        ASSERT_TRUE(md);
        DescriptorBanda& b = ConjuntBandesDe(*md).Bandes[0];
        for (std::string& d : b.DescripcioBanda)
            d = textos[k];
        if (!enters) {
            // Values of its own for each band.
            const std::vector<uint8_t> v = Valors(amplada, alcada, k);
            Escriu(std::string(noms[k]) + ".img", std::string(v.begin(), v.end()));
        } else {
            // The values of band 1, as 16-bit little-endian integers.
            const std::vector<uint8_t> v = Valors(amplada, alcada, 1);
            std::string cel_les;
            for (uint8_t x : v)
                cel_les += std::string{static_cast<char>(x), '\0'};
            Escriu("g.img", cel_les);
            const TipusDadaRaster* t = nullptr;
            ASSERT_TRUE(DonaTipusDadaRasterDeCodi(t, 2));
            b.TipusDades = t;
            b.MidaFila = 2 * amplada;
        }
        ASSERT_EQ(EscriuMetaDades(C(std::string(noms[k]) + ".img"), *md, nullptr, nullptr, 0), 0);
        AlliberaMetaDades(md);
    };
    for (int k = 0; k < 3; ++k) {
        CreaRaster({noms[k]}, amplada, {alcada});
        Descriu(k, false);
    }
    TextsQuadres();
    ASSERT_EQ(ConverteixImatgeAJPEG(C("c.jpg"), C("r.img"), C("g.img"), C("b.img"), 1e300, -1e300, 100, 0,
                                    std::nullopt, 0),
              0)
        << ::testing::PrintToString(TextsQuadres());
    EXPECT_EQ(TextsQuadres(),
              std::vector<std::string>{"RGB bands must be described in a multiband REL.\nYou can continue."});
    std::unique_ptr<MetaDadesCapa> md = MetaDades("c.jpg");
    ASSERT_TRUE(md);
    const std::vector<DescriptorBanda>& b = ConjuntBandesDe(*md).Bandes;
    ASSERT_EQ(b.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(b[k].Canal, k);
        EXPECT_EQ(b[k].DescripcioBanda[0], textos[k]);
    }
    AlliberaMetaDades(md);
    const std::optional<Imatge> im = PNM({"djpeg", "-pnm", L("c.jpg").string()});
    ASSERT_TRUE(im);
    ASSERT_EQ(im->components, 3);
    for (int k = 0; k < 3; ++k) {
        const std::vector<uint8_t> v = Valors(amplada, alcada, k);
        double diferencia = 0;
        for (size_t i = 0; i < v.size(); ++i)
            diferencia += std::abs(static_cast<int>(im->mostres[3 * i + k]) - static_cast<int>(v[i]));
        EXPECT_LT(diferencia / static_cast<double>(v.size()), 20.0) << k;
    }

    Descriu(1, true);
    TextsQuadres();
    EXPECT_EQ(ConverteixImatgeAJPEG(C("c2.jpg"), C("r.img"), C("g.img"), C("b.img"), 1e300, -1e300, 100, 0,
                                    std::nullopt, 0),
              1);
    EXPECT_EQ(TextsQuadres().back(), "Each component of the RGB composite must be byte\n (C:\\g.img)");
    EXPECT_FALSE(std::filesystem::exists(L("c2.jpg")));
}

TEST_F(ProvaConversioRaster, JpegToBandsBmpAndGifAsDjpegGivesThem)
{
    REQUEREIX_EINES();
    CreaRaster({"r", "g", "b"}, 37, {23, 23, 23});
    ASSERT_EQ(ConverteixImatgeAJPEG(C("c.jpg"), C("r.img"), C("g.img"), C("b.img"), 1e300, -1e300, 90, 0,
                                    std::nullopt, 0),
              0);
    const std::optional<Imatge> ref = PNM({"djpeg", "-pnm", L("c.jpg").string()});
    ASSERT_TRUE(ref);
    ASSERT_EQ(ref->components, 3);

    // Three bands: each band file holds djpeg's plane byte for byte.
    ASSERT_EQ(ConverteixJPEGAFormat(C("c.jpg"), C("s1.img"), C("s2.img"), C("s3.img"), 0, 1, 1, 0), 0);
    std::unique_ptr<MetaDadesCapa> md = MetaDades("s1.img");
    ASSERT_TRUE(md);
    const std::vector<DescriptorBanda>& b = ConjuntBandesDe(*md).Bandes;
    ASSERT_EQ(b.size(), 3u);
    const char* fitxers[3] = {"s1.img", "s2.img", "s3.img"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(b[k].NomFitxer, C(fitxers[k]));
        EXPECT_EQ(b[k].Columnes, 37);
        EXPECT_EQ(b[k].Files, 23);
        EXPECT_EQ(b[k].CostatCellaX, 2);
        ASSERT_TRUE(b[k].TipusDades);
        std::FILE* f = std::fopen(L(fitxers[k]).c_str(), "rb");
        ASSERT_TRUE(f);
        const TipusCellaIMG t = static_cast<TipusCellaIMG>(static_cast<uint8_t>(b[k].TipusDades->Codi));
        std::vector<uint8_t> fila(37);
        for (int y = 0; y < 23; ++y) {
            ASSERT_EQ(LlegeixFilaIMG(f, fila.data(), 37, t, b[k].MidaFila, 1, 0), 0);
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(fila[x], ref->mostres[(y * 37 + x) * 3 + k]) << x << "," << y;
        }
        std::fclose(f);
    }

    // BMP: bmptopnm reads djpeg's pixels.
    ASSERT_EQ(ConverteixJPEGAFormat(C("c.jpg"), C("c.bmp"), std::nullopt, std::nullopt, 0, 1, 1, 0), 0);
    const std::optional<Imatge> bmp = PNM({"bmptopnm", L("c.bmp").string()});
    ASSERT_TRUE(bmp);
    EXPECT_TRUE(*bmp == *ref);

    // A quantised GIF: the pixels of djpeg's own two-pass quantisation
    // without dithering.
    ASSERT_EQ(ConverteixJPEGAFormat(C("c.jpg"), C("c.gif"), std::nullopt, std::nullopt, 0, 1, 1, 0), 0);
    const std::optional<std::string> seu =
        Executa({"djpeg", "-colors", "256", "-dither", "none", "-gif", "-outfile", L("d.gif").string(),
                 L("c.jpg").string()});
    ASSERT_TRUE(seu);
    const std::optional<std::string> nostre_rgb = Executa({"gif2rgb", "-1", L("c.gif").string()});
    const std::optional<std::string> seu_rgb = Executa({"gif2rgb", "-1", L("d.gif").string()});
    ASSERT_TRUE(nostre_rgb && seu_rgb);
    EXPECT_TRUE(*nostre_rgb == *seu_rgb);

    // An output of no known kind.
    EXPECT_EQ(ConverteixJPEGAFormat(C("c.jpg"), C("c.png"), std::nullopt, std::nullopt, 0, 1, 1, 0), 1);
    EXPECT_EQ(TextsQuadres().back(), "Unrecognized input file format (C:\\c.jpg)\n");
}

TEST_F(ProvaConversioRaster, JpegToOneBandScalesAndColourMaps)
{
    REQUEREIX_EINES();
    CreaRaster({"r", "g", "b"}, 40, {30, 30, 30});
    ASSERT_EQ(ConverteixImatgeAJPEG(C("c.jpg"), C("r.img"), C("g.img"), C("b.img"), 1e300, -1e300, 90, 0,
                                    std::nullopt, CONVERSIO_SENSE_REL),
              0);
    EXPECT_FALSE(Existeix("cJ.rel"));

    // No REL, no world file, scale 1/2: cells of 1, the pixel grid, no system.
    ASSERT_EQ(ConverteixJPEGAFormat(C("c.jpg"), C("h.img"), std::nullopt, std::nullopt, 0, 1, 2, 0), 0);
    std::unique_ptr<MetaDadesCapa> md = MetaDades("h.img");
    ASSERT_TRUE(md);
    const DescriptorBanda& b = ConjuntBandesDe(*md).Bandes.at(0);
    EXPECT_EQ(b.Columnes, 20);
    EXPECT_EQ(b.Files, 15);
    EXPECT_EQ(b.CostatCellaX, 1);
    EXPECT_EQ(b.Extensio.Env.MaxX, 20);
    EXPECT_EQ(b.Extensio.Env.MaxY, 15);
    EXPECT_TRUE(md->SRHoritzontal.HorizontalSystemIdentifier.empty());

    // Without quantisation the .p25 gets the decoded colour map; with 16
    // colours its colours are the ones used.
    ASSERT_EQ(ConverteixJPEGAFormat(C("c.jpg"), C("q.img"), C("q.p25"), std::nullopt, 0, 1, 1, 0), 0);
    EXPECT_TRUE(Existeix("q.p25"));
    std::string p25;
    for (int i = 0; i < 16; ++i)
        p25 += std::to_string(i) + " " + std::to_string(i * 16) + " " + std::to_string(i * 16) + " 0\n";
    Escriu("m.p25", p25);
    ASSERT_EQ(ConverteixJPEGAFormat(C("c.jpg"), C("m.img"), C("m.p25"), std::nullopt, 16, 1, 1, 0), 0);
    EXPECT_EQ(Llegeix("m.p25"), p25);  // read, not written
    md = MetaDades("m.img");
    ASSERT_TRUE(md);
    const DescriptorBanda& m = ConjuntBandesDe(*md).Bandes.at(0);
    ASSERT_TRUE(m.TipusDades);
    std::FILE* f = std::fopen(L("m.img").c_str(), "rb");
    ASSERT_TRUE(f);
    std::vector<uint8_t> fila(40);
    for (int y = 0; y < 30; ++y) {
        ASSERT_EQ(LlegeixFilaIMG(f, fila.data(), 40, static_cast<TipusCellaIMG>(static_cast<uint8_t>(m.TipusDades->Codi)),
                                 m.MidaFila, 1, 0),
                  0);
        for (uint8_t i : fila)
            ASSERT_LT(i, 16);
    }
    std::fclose(f);

    // A wrong second name.
    EXPECT_EQ(ConverteixJPEGAFormat(C("c.jpg"), C("w.img"), C("w.txt"), std::nullopt, 0, 1, 1, 0), 1);
    EXPECT_EQ(TextsQuadres().back(), "Parameter '4' is incorrect. Wrong file extension 'txt'.");
    EXPECT_FALSE(Existeix("w.img"));
}

// A corrupt JPEG leaves the band files, the colour map and the REL of an
// earlier conversion as they were.
TEST_F(ProvaConversioRaster, FailedConversionKeepsEveryOutput)
{
    CreaRaster({"r", "g", "b"}, 24, {16, 16, 16});
    ASSERT_EQ(ConverteixImatgeAJPEG(C("c.jpg"), C("r.img"), C("g.img"), C("b.img"), 1e300, -1e300, 90, 0,
                                    std::nullopt, 0),
              0);
    ASSERT_EQ(ConverteixJPEGAFormat(C("c.jpg"), C("s1.img"), C("s2.img"), C("s3.img"), 0, 1, 1, 0), 0);
    const std::vector<std::string> noms = {"s1.img", "s2.img", "s3.img", "s1I.rel"};
    std::vector<std::string> abans;
    for (const std::string& n : noms) {
        ASSERT_TRUE(Existeix(n)) << n;
        abans.push_back(Llegeix(n));
    }
    Escriu("z.jpg", "not a JPEG");
    EXPECT_EQ(ConverteixJPEGAFormat(C("z.jpg"), C("s1.img"), C("s2.img"), C("s3.img"), 0, 1, 1, 0), 1);
    for (size_t i = 0; i < noms.size(); ++i)
        EXPECT_EQ(Llegeix(noms[i]), abans[i]) << noms[i];
    // An output that cannot be made: message 51, the others untouched.
    std::filesystem::create_directory(L("dir.img"));
    EXPECT_EQ(ConverteixJPEGAFormat(C("c.jpg"), C("s1.img"), C("dir.img"), C("s3.img"), 0, 1, 1, 0), 1);
    EXPECT_EQ(TextsQuadres().back(), "Cannot create C:\\dir.img file.");
    for (size_t i = 0; i < noms.size(); ++i)
        EXPECT_EQ(Llegeix(noms[i]), abans[i]) << noms[i];
}

}  // namespace
