// Raster descriptions built from JPEG (with and without a world file), GIF
// and PNG files, and the converteix_raster subcommands descriu and
// mapa-colors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "docrel/metadata.h"
#include "general/fitxers.h"
#include "general/stb.h"
#include "dbf/bandes.h"
#include "imatges/jpeg_vx.h"
#include "imatges/png_vx.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"

namespace {

class ProvaDescripcions : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        ProvaUnitatC::SetUp();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        // English is fixed because a test below compares a message word for word.
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        UsaDefecte();
        UsaTranscripcio();
    }
    void TearDown() override
    {
        ReiniciaIU();
        ProvaUnitatC::TearDown();
    }
    // An image made by ImageMagick under C:\.
    bool Converteix(const std::vector<std::string>& arguments, const std::string& nom) const
    {
        // convert takes its last argument as the output and picks the format from the extension,
        // so nom decides between JPEG, GIF and PNG.
        std::vector<std::string> a = {"convert"};
        a.insert(a.end(), arguments.begin(), arguments.end());
        a.push_back(L(nom).string());
        return Executa(a).has_value();
    }
};

void ComprovaBandes(const MetaDadesCapa& md, const std::vector<std::string>& noms, int columnes, int files,
                    const Envolupant& e, double cx, double cy, double dx, double dy)
{
    // The count is settled first, as the loop indexes Bandes by the positions of noms. A failed
    // ASSERT only leaves this helper; the calling test goes on.
    ASSERT_EQ(ConjuntBandesDe(md).Bandes.size(), noms.size());
    for (size_t i = 0; i < noms.size(); ++i) {
        const DescriptorBanda& b = ConjuntBandesDe(md).Bandes[i];
        EXPECT_EQ(b.NomIndex, noms[i]);
        ASSERT_TRUE(b.TipusDades);
        EXPECT_EQ(b.TipusDades->Codi, 11);
        EXPECT_EQ(b.Columnes, columnes);
        EXPECT_EQ(b.Files, files);
        EXPECT_DOUBLE_EQ(b.Extensio.Env.MinX, e.MinX);
        EXPECT_DOUBLE_EQ(b.Extensio.Env.MaxX, e.MaxX);
        EXPECT_DOUBLE_EQ(b.Extensio.Env.MinY, e.MinY);
        EXPECT_DOUBLE_EQ(b.Extensio.Env.MaxY, e.MaxY);
        EXPECT_DOUBLE_EQ(b.CostatCellaX, cx);
        EXPECT_DOUBLE_EQ(b.CostatCellaY, cy);
        EXPECT_DOUBLE_EQ(b.ResolucioEscanneigX, dx);
        EXPECT_DOUBLE_EQ(b.ResolucioEscanneigY, dy);
    }
    EXPECT_EQ(md.AspectesTecnics.QualitatJPEG, 0);
    EXPECT_EQ(md.AspectesTecnics.columns, columnes);
    EXPECT_EQ(md.AspectesTecnics.rows, files);
    EXPECT_DOUBLE_EQ(md.Extensio.Env.MinX, e.MinX);
    EXPECT_DOUBLE_EQ(md.Extensio.Env.MaxY, e.MaxY);
    EXPECT_EQ(md.SRHoritzontal.HorizontalSystemDefinition, 1);
}

TEST_F(ProvaDescripcions, JPEGAmbISenseFitxerMon)
{
    REQUEREIX_EINA("convert");
    // Densities come back per inch: 100 and 50 pixels per centimetre times 2.54 give the 254 and
    // 127 checked below.
    ASSERT_TRUE(Converteix({"-size", "7x5", "xc:red", "-density", "100x50", "-units", "PixelsPerCentimeter"}, "a.jpg"));
    ASSERT_TRUE(Converteix({"-size", "6x4", "xc:gray50", "-colorspace", "Gray", "-density", "72", "-units",
                            "PixelsPerInch"},
                           "g.jpg"));
    // A world file places the centre of the top left pixel, so the edges lie half a cell out: 1005
    // - 5 = 1000 and 2995 + 5 = 3000. With 6 columns and 4 rows of 10, the far edges are 1060 and
    // 2960.
    Escriu("g.jgw", "10\n0\n0\n-10\n1005\n2995\n");
    std::unique_ptr<MetaDadesCapa> md;
    ASSERT_EQ(CreaMetaDadesRasterDeJPEG(C("a.jpg"), md), 0);
    ComprovaBandes(*md, {"R", "G", "B"}, 7, 5, {0, 7, 0, 5}, 1, 1, 254, 127);
    ASSERT_EQ(CreaMetaDadesRasterDeJPEG(C("g.jpg"), md), 0);
    ComprovaBandes(*md, {"BW"}, 6, 4, {1000, 1060, 2960, 3000}, 10, 10, 72, 72);
    EXPECT_EQ(Quadres(), 0);

    EXPECT_EQ(CreaMetaDadesRasterDeJPEG(C("cap.jpg"), md), 1);
    const std::vector<std::string> t = TextsQuadres();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], "Cannot open C:\\cap.jpg file.");
}

TEST_F(ProvaDescripcions, GIFiPNG)
{
    REQUEREIX_EINA("convert");
    ASSERT_TRUE(Converteix({"-size", "4x3", "xc:blue"}, "c.gif"));
    ASSERT_TRUE(Converteix({"-size", "5x2", "xc:gray40", "-colorspace", "Gray", "-density", "72", "-units",
                            "PixelsPerInch"},
                           "d.png"));
    std::unique_ptr<MetaDadesCapa> md;
    ASSERT_EQ(CreaMetaDadesRasterDeGIF(C("c.gif"), md), 0);
    ComprovaBandes(*md, {"COLOR"}, 4, 3, {0, 4, 0, 3}, 1, 1, 0, 0);
    EXPECT_EQ(ConjuntBandesDe(*md).Bandes[0].Nom, "COLOR");
    ASSERT_EQ(CreaMetaDadesRasterDePNG(C("d.png"), md), 0);
    // A grey PNG is still described as three bands, and the 72 per inch asked of convert is
    // expected as 0.
    ComprovaBandes(*md, {"R", "G", "B"}, 5, 2, {0, 5, 0, 2}, 1, 1, 0, 0);
    Escriu("no.png", "not a png at all");
    EXPECT_EQ(CreaMetaDadesRasterDePNG(C("no.png"), md), 1);
    EXPECT_EQ(CreaMetaDadesRasterDeGIF(C("cap.gif"), md), 1);
}

ResultatOrdre Eina(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), SistemaProva::DirectoriBinaris() + "/converteix_raster");
    return ExecutaOrdre(arguments);
}

TEST_F(ProvaDescripcions, EinaDescriuIMapaColors)
{
    REQUEREIX_EINA("convert");
    ASSERT_TRUE(Converteix({"-size", "3x2", "xc:red", "-density", "100x50", "-units", "PixelsPerCentimeter"}, "a.jpg"));
    // Cell 2 with the first centre at 1, 1 puts the left edge at 0 and the top at 2; 3 columns and
    // 2 rows reach 6 and -2, hence 0 6 -2 2 in the expected lines.
    Escriu("a.jgw", "2\n0\n0\n-2\n1\n1\n");
    ResultatOrdre r = Eina({"descriu", L("a.jpg").string()});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "3 0 1 -\n"
                         "R R 0 11 3 2 0 6 -2 2 2 2 254 127\n"
                         "G G 1 11 3 2 0 6 -2 2 2 2 254 127\n"
                         "B B 2 11 3 2 0 6 -2 2 2 2 254 127\n");
    ASSERT_TRUE(Converteix({"-size", "2x2", "xc:red"}, "c.gif"));
    r = Eina({"descriu", L("c.gif").string()});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "1 0 1 -\nCOLOR COLOR 0 11 2 2 0 2 0 2 1 1 0 0\n");
    EXPECT_EQ(Eina({"descriu", L("cap.jpg").string()}).codi, 1);
    // A missing argument gives 2, a file that cannot be opened gives 1.
    EXPECT_EQ(Eina({"descriu"}).codi, 2);

    // The third pixel repeats the first, so the map has two entries, numbered in order of
    // appearance.
    Escriu("m.ppm", "P3\n3 1\n255\n1 2 3 4 5 6 1 2 3\n");
    r = Eina({"mapa-colors", L("m.ppm").string()});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "2\n0 1 2 3\n1 4 5 6\n");
    Escriu("m.txt", "0 10 20 30\n1 40 50 60\n");
    r = Eina({"mapa-colors", L("m.txt").string()});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "2\n0 10 20 30\n1 40 50 60\n");
    r = Eina({"mapa-colors", L("c.gif").string()});
    EXPECT_EQ(r.codi, 0);
    // Only the entry count is compared: a GIF colour table has at least two entries, even for a
    // plain red image.
    EXPECT_EQ(r.sortida.substr(0, r.sortida.find('\n')), "2");
    EXPECT_EQ(Eina({"mapa-colors", L("a.jpg").string()}).codi, 1);
}

}  // namespace
