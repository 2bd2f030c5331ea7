// The size of a raster whose bands are image files: each file measured by the
// reader of its own kind, whatever the kind letter of the REL and the kinds
// of the other bands; the sizes checked against ImageMagick and netpbm.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "general/ini.h"
#include "prova_metadades_comu.h"

namespace {

class ProvaMidesBandesImatge : public ProvaMetadades {
protected:
    bool Converteix(const std::vector<std::string>& arguments, const std::string& nom) const
    {
        std::vector<std::string> a = {"convert"};
        a.insert(a.end(), arguments.begin(), arguments.end());
        a.push_back(Cami(nom).string());
        return Executa(a).has_value();
    }
    // Width and height as identify reads them; for a GIF giftopnm must agree.
    std::string MidaExterna(const std::string& nom) const
    {
        const std::optional<std::string> mida = Executa({"identify", "-format", "%w %h", Cami(nom).string()});
        if (!mida)
            return "?";
        if (nom.ends_with(".gif")) {
            const std::optional<std::string> pnm = Executa({"giftopnm", Cami(nom).string()});
            std::istringstream s(pnm.value_or(""));
            std::string magic;
            int amplada = 0, alcada = 0;
            s >> magic >> amplada >> alcada;
            if (std::to_string(amplada) + " " + std::to_string(alcada) != *mida)
                return "giftopnm disagrees";
        }
        return *mida;
    }
    static std::string REL(const std::vector<std::string>& fitxers)
    {
        std::string indexs, noms, bandes;
        for (size_t i = 0; i < fitxers.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            indexs += (i ? "," : "") + n;
            noms += "NomCamp_" + n + "=b" + n + "\r\n";
            bandes += "[ATTRIBUTE_DATA:b" + n + "]\r\nNomFitxer=" + fitxers[i] + "\r\n";
        }
        return "[VERSIO]\r\nVersMetaDades=5\r\n[METADADES]\r\nFileIdentifier=x_1\r\nMDIdiom=cat\r\n"
               "[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=" +
               indexs + "\r\n" + noms + bandes;
    }
};

TEST_F(ProvaMidesBandesImatge, EachFileIsMeasuredByItsOwnKind)
{
    REQUEREIX_EINA("convert");
    REQUEREIX_EINA("identify");
    REQUEREIX_EINA("giftopnm");
    ASSERT_TRUE(Converteix({"-size", "40x30", "xc:blue"}, "a.gif"));
    ASSERT_TRUE(Converteix({"-size", "40x30", "xc:red"}, "b.gif"));
    ASSERT_TRUE(Converteix({"-size", "40x30", "xc:green"}, "c.gif"));
    ASSERT_TRUE(Converteix({"-size", "40x30", "xc:gray40", "-density", "72", "-units", "PixelsPerInch"}, "p.png"));
    ASSERT_TRUE(Converteix({"-size", "20x10", "xc:gray40"}, "q.png"));
    ASSERT_TRUE(Converteix({"-size", "40x30", "xc:red", "-density", "150", "-units", "PixelsPerInch"}, "j.jpg"));
    for (const char* f : {"a.gif", "b.gif", "c.gif", "p.png", "j.jpg"})
        ASSERT_EQ(MidaExterna(f), "40 30") << f;
    ASSERT_EQ(MidaExterna("q.png"), "20 10");

    struct Cas {
        const char* rel;
        std::vector<std::string> fitxers;
        double dpi;  // the first file's
    };
    for (const Cas& c : std::vector<Cas>{
             {"gI.rel", {"a.gif", "b.gif", "c.gif"}, 0},
             {"pI.rel", {"p.png", "a.gif", "b.gif"}, 72},
             {"jI.rel", {"j.jpg", "a.gif", "p.png"}, 150},
             // The most frequent size, though the first file's differs.
             {"mI.rel", {"q.png", "a.gif", "j.jpg"}, 0},
             // A PNG layer's REL whose first band is a GIF.
             {"gG.rel", {"a.gif", "p.png"}, 0},
             {"jJ.rel", {"j.jpg", "p.png", "a.gif"}, 150},
         }) {
        SCOPED_TRACE(c.rel);
        Posa(c.rel, REL(c.fitxers));
        ReiniciaCauINI();
        const int abans = Quadres();
        std::unique_ptr<MetaDadesCapa> md;
        EXPECT_EQ(LlegeixMetaDades(Nom(c.rel), md, nullptr, 1), 0);
        ASSERT_TRUE(md);
        EXPECT_EQ(md->AspectesTecnics.columns, 40);
        EXPECT_EQ(md->AspectesTecnics.rows, 30);
        EXPECT_EQ(md->Extensio.Env.MinX, 0);
        EXPECT_EQ(md->Extensio.Env.MaxX, 40);
        EXPECT_EQ(md->Extensio.Env.MinY, 0);
        EXPECT_EQ(md->Extensio.Env.MaxY, 30);
        // PNG keeps dots per metre: 72 dpi come back within a hundredth.
        EXPECT_NEAR(md->AspectesTecnics.ResolucioEscanneig_DPI, c.dpi, 0.05);
        EXPECT_NEAR(md->AspectesTecnics.ResolucioEscanneig_Y_DPI, c.dpi, 0.05);
        EXPECT_EQ(Quadres(), abans) << Transcripcio();
    }
}

// A J.rel that holds no metadata (a table's version stamp only) leaves the
// JPEG readable, every key at its default: the size djpeg decodes, the
// extent of the pixels, as without the REL.
TEST_F(ProvaMidesBandesImatge, TableOnlyJRelKeepsTheJpegReadable)
{
    REQUEREIX_EINA("convert");
    REQUEREIX_EINA("djpeg");
    ASSERT_TRUE(Converteix({"-size", "4x3", "xc:red"}, "a.jpg"));
    const std::optional<std::string> ppm = Executa({"djpeg", "-pnm", Cami("a.jpg").string()});
    ASSERT_TRUE(ppm);
    std::istringstream s(*ppm);
    std::string magic;
    int amplada = 0, alcada = 0;
    s >> magic >> amplada >> alcada;
    ASSERT_EQ(amplada, 4);
    ASSERT_EQ(alcada, 3);
    for (const char* rel : {"", "[VERSIO]\r\nVers=4\r\n", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\n"}) {
        SCOPED_TRACE(rel);
        if (*rel)
            Posa("aJ.rel", rel);
        ReiniciaCauINI();
        std::unique_ptr<MetaDadesCapa> md;
        const int32_t bits = LlegeixMetaDades(Nom("a.jpg"), md, nullptr, 1);
        EXPECT_EQ(bits & (MD_ERROR_INTERN | MD_NO_LLEGIDA), 0) << Transcripcio();
        ASSERT_TRUE(md);
        EXPECT_EQ(md->AspectesTecnics.columns, amplada);
        EXPECT_EQ(md->AspectesTecnics.rows, alcada);
        EXPECT_EQ(md->Extensio.Env.MinX, 0);
        EXPECT_EQ(md->Extensio.Env.MaxX, amplada);
        EXPECT_EQ(md->Extensio.Env.MinY, 0);
        EXPECT_EQ(md->Extensio.Env.MaxY, alcada);
        EXPECT_EQ(TextsQuadres(), std::vector<std::string>{});
    }
}

}  // namespace
