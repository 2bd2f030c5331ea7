// Multiband rasters: building a multiband REL from band files, adding to it,
// and separating its files into rasters of their own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/cami.h"
#include "dbf/prova_dbf_comu.h"
#include "docrel/metadata.h"
#include "general/ini.h"
#include "dbf/bandes.h"
#include "imatges/jpeg_vx.h"
#include "plataforma/fitxers.h"
#include "bandes/multibanda.h"

namespace {

using Textos = std::vector<std::string>;

// Checks multiband RELs on files placed in the test's own folder. The helpers put band files and
// RELs on disk; the tests then build, extend or separate multibands there and read what is left,
// mainly as the file and channel texts of FitxersBandes. The message boxes count as results too: a
// test reads their texts with TextsQuadres or answers them through a script, and goes back to the
// default answers with UsaDefecte.
class ProvaMultibanda : public ProvaDBF {
protected:
    // A raster of one byte band of 4 x 3 cells with its own REL.
    void Banda(const std::string& fitxer) const
    {
        // Twelve bytes are 4 columns x 3 rows of one byte, so the file agrees with the size given
        // to its REL below.
        Posa(fitxer, std::string(12, '\x01'));
        std::unique_ptr<MetaDadesCapa> md =
            CreaMetaDadesRaster(1, std::nullopt, std::nullopt, 1, Nom(fitxer), 4, 3, false, 1, std::nullopt);
        ASSERT_TRUE(md);
        md->AspectesTecnics.columns = 4;
        md->AspectesTecnics.rows = 3;
        // A fatal assertion leaves only this helper, not the test that called it; a test that
        // depends on the REL has to look for it itself.
        ASSERT_EQ(EscriuMetaDades(Nom(fitxer), *md, nullptr, nullptr, 0), 0);
    }

    // A real 4 x 3 RGB JPEG, so readers of the image find its size.
    void JPEG(const std::string& fitxer) const
    {
        // The image is written inside the callback, whose true or false tells ReemplacaFitxer
        // whether the contents are good; 0 is its success.
        ASSERT_EQ(ReemplacaFitxer(Nom(fitxer), [](std::FILE* f) {
            EscriptorFilesJPEG* e = ObreEscriptorFilesJPEG(f, "foto.jpg", 3, 90, 4, 3);
            if (!e)
                return false;
            // Each inner array is one channel's four samples. The same three planes are written
            // for each of the 3 image rows, so the buffer must outlive the loop.
            uint8_t fila[3][4] = {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}};
            PlansFila plans;
            for (int k = 0; k < 3; ++k)
                plans.Pla[k] = fila[k];
            int r = 0;
            for (int y = 0; y < 3; ++y)
                r |= EscriuFilaJPEG(e, plans);
            // The writer is closed even when a row failed, and its code is joined to the rows'
            // codes: one nonzero result is enough to give false.
            return (TancaEscriptorFilesJPEG(e) | r) == 0;
        }), 0);
    }

    // Hides the base class's Llegeix, which returns the text of a file; tests that want the text
    // must write ProvaDBF::Llegeix. A failed read is recorded without stopping, so the pointer
    // returned may be null.
    std::unique_ptr<MetaDadesCapa> Llegeix(const std::string& rel) const
    {
        std::unique_ptr<MetaDadesCapa> md;
        EXPECT_EQ(LlegeixMetaDades(Nom(rel), md, nullptr, 0), 0) << rel;
        return md;
    }

    // Gives each band as file name without folder, a colon and the channel, in the order of the
    // set. Canal counts from 0 while the REL's canal key counts from 1: canal=3 of foto.jpg gives
    // "foto.jpg:2".
    static Textos FitxersBandes(const MetaDadesCapa& md)
    {
        Textos v;
        for (const DescriptorBanda& b : ConjuntBandesDe(md).Bandes)
            v.push_back(DonaNomSenseAdreca(b.NomFitxer) + ":" + std::to_string(b.Canal));
        return v;
    }

    bool Hi(const std::string& nom) const { return std::filesystem::exists(Cami(nom)); }
};

TEST_F(ProvaMultibanda, CountsAndAcceptedFiles)
{
    ConjuntBandes cb;
    // Three bands but two files: a.img and A.IMG differ only in case and must count as one.
    for (const char* f : {"a.img", "b.img", "A.IMG"}) {
        DescriptorBanda b;
        b.NomFitxer = Nom(f);
        cb.Bandes.push_back(b);
    }
    Posa("a.img", "x");
    Posa("b.img", "x");
    EXPECT_EQ(ComptaFitxersDiferentsBandes(cb), 2);

    // None of these four files is on disk, so the answer rests on the name alone: 1 accepts it,
    // whatever the case of the extension, and 0 refuses it with a message.
    EXPECT_EQ(ComprovaFitxerPerMultibanda(Nom("x.IMG"), "T"), 1);
    EXPECT_EQ(ComprovaFitxerPerMultibanda(Nom("y.jpg"), "T"), 1);
    EXPECT_EQ(ComprovaFitxerPerMultibanda(Nom("z.rel"), "T"), 0);
    EXPECT_EQ(ComprovaFitxerPerMultibanda(Nom("z.png"), "T"), 0);
    // The two refusals differ: a .rel is not a layer name at all, while a .png is a file of a kind
    // that a multiband cannot hold.
    EXPECT_EQ(TextsQuadres(), (Textos{"c:\\t\\z.rel cannot be read as a valid layer name.",
                                      "A multiband can only hold raster (img) or JPEG files, not other files."}));
    EXPECT_EQ(DonaNomRELFitxerBanda("c:\\t\\f.jp2"), "c:\\t\\f2.rel");
    // Outside the table there is no REL name: the name without its
    // extension would be another file.
    for (const char* fitxer : {"c:\\t\\f.tif", "c:\\t\\dades", "c:\\t\\dades.xyz"})
        EXPECT_EQ(DonaNomRELFitxerBanda(fitxer), "") << fitxer;
}

TEST_F(ProvaMultibanda, BuiltFromBandFilesThenSeparatedAgain)
{
    for (const char* f : {"area_b1.img", "area_b2.img", "area_b3.img"})
        Banda(f);
    ASSERT_TRUE(Hi("area_b1I.rel"));
    // Without a REL name, the new one comes from what the files' names share: area_b1, area_b2 and
    // area_b3 give area_b, hence area_bI.rel. The bands' own RELs must be gone afterwards, since
    // the multiband now describes those files.
    ASSERT_EQ(CreaMultibandaDeFitxers(std::nullopt, {Nom("area_b1.img"), Nom("area_b2.img"), Nom("area_b3.img")}, 0),
              0);
    EXPECT_TRUE(Hi("area_bI.rel"));
    for (const char* f : {"area_b1I.rel", "area_b2I.rel", "area_b3I.rel"})
        EXPECT_FALSE(Hi(f)) << f;
    std::unique_ptr<MetaDadesCapa> md = Llegeix("area_bI.rel");
    ASSERT_TRUE(md);
    EXPECT_EQ(FitxersBandes(*md), (Textos{"area_b1.img:0", "area_b2.img:0", "area_b3.img:0"}));
    // Names and index texts stay unique.
    EXPECT_EQ(ConjuntBandesDe(*md).Bandes[1].Nom, "area_b2");
    EXPECT_EQ(ConjuntBandesDe(*md).Bandes[2].NomIndex, "3");

    // A file already described changes nothing and says nothing.
    const std::string abans = ProvaDBF::Llegeix("area_bI.rel");
    EXPECT_EQ(AfegeixBandesAMultibanda(*md, Nom("area_bI.rel"), {Nom("area_b2.img")}, 0, "T"), 0);
    EXPECT_EQ(ProvaDBF::Llegeix("area_bI.rel"), abans);
    EXPECT_EQ(Quadres(), 0);

    // No list of files means that all of them are separated; nothing is left to describe, so the
    // multiband REL goes as well.
    ASSERT_EQ(EmancipaBandesMultibanda(Nom("area_bI.rel"), std::nullopt), 0);
    EXPECT_FALSE(Hi("area_bI.rel"));
    for (const char* f : {"area_b1", "area_b2", "area_b3"}) {
        std::unique_ptr<MetaDadesCapa> propi = Llegeix(std::string(f) + "I.rel");
        ASSERT_TRUE(propi);
        EXPECT_EQ(FitxersBandes(*propi), Textos{std::string(f) + ".img:0"});
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaMultibanda, ChannelsOfOneJPEGLeaveTogether)
{
    Posa("r.img", std::string(12, '\x01'));
    JPEG("foto.jpg");
    // One raster band and three channels of a single JPEG, four bands over two files. The
    // separation works by file, so the three channels have to move together.
    Posa("mixI.rel", "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n"
                     "[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns=4\r\nrows=3\r\n[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=1,2,3,4\r\n"
                     "NomCamp_1=R\r\nNomCamp_2=F1\r\nNomCamp_3=F2\r\nNomCamp_4=F3\r\n"
                     "[ATTRIBUTE_DATA:R]\r\nNomFitxer=r.img\r\nTipusCompressio=byte\r\ncolumns=4\r\nrows=3\r\n"
                     "[ATTRIBUTE_DATA:F1]\r\nNomFitxer=foto.jpg\r\nTipusCompressio=byte-JPEG\r\ncanal=1\r\n"
                     "[ATTRIBUTE_DATA:F2]\r\nNomFitxer=foto.jpg\r\nTipusCompressio=byte-JPEG\r\ncanal=2\r\n"
                     "[ATTRIBUTE_DATA:F3]\r\nNomFitxer=foto.jpg\r\nTipusCompressio=byte-JPEG\r\ncanal=3\r\n");
    // Only the JPEG is asked for, but r.img would be left as the one file of the multiband. It
    // gets its own rI.rel too, and mixI.rel disappears.
    ASSERT_EQ(EmancipaBandesMultibanda(Nom("mixI.rel"), Textos{Nom("foto.jpg")}), 0);
    std::unique_ptr<MetaDadesCapa> foto = Llegeix("fotoJ.rel");
    ASSERT_TRUE(foto);
    EXPECT_EQ(FitxersBandes(*foto), (Textos{"foto.jpg:0", "foto.jpg:1", "foto.jpg:2"}));
    std::unique_ptr<MetaDadesCapa> r = Llegeix("rI.rel");
    ASSERT_TRUE(r);
    EXPECT_EQ(FitxersBandes(*r), Textos{"r.img:0"});
    EXPECT_FALSE(Hi("mixI.rel"));

    // A file the REL does not describe is reported.
    Posa("dosI.rel", "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=1,2\r\nNomCamp_1=A\r\nNomCamp_2=B\r\n"
                     "[ATTRIBUTE_DATA:A]\r\nNomFitxer=r.img\r\nTipusCompressio=byte\r\n"
                     "[ATTRIBUTE_DATA:B]\r\nNomFitxer=s.img\r\nTipusCompressio=byte\r\n");
    // An unknown file is not a failure: the call returns 0, shows its message and leaves the REL
    // in place.
    EXPECT_EQ(EmancipaBandesMultibanda(Nom("dosI.rel"), Textos{Nom("q.img")}), 0);
    EXPECT_EQ(TextsQuadres(), Textos{"Band c:\\t\\q.img is not described in metadata c:\\t\\dosI.rel."});
    EXPECT_TRUE(Hi("dosI.rel"));
}

// A multiband REL that gives no size, the layer's or its raster band's:
// each file separated keeps its band in its own REL (the raster band takes
// the size the JPEG gives the layer).
TEST_F(ProvaMultibanda, FilesOfARELWithoutSizesKeepTheirBandsWhenSeparated)
{
    Posa("r.img", std::string(12, '\x01'));
    JPEG("foto.jpg");
    // The raster band stands between the two JPEG channels, so the bands of foto.jpg have to be
    // gathered although they are not neighbours.
    Posa("nouI.rel", "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n"
                     "[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=1,2,3\r\nNomCamp_1=F1\r\nNomCamp_2=R\r\nNomCamp_3=F2\r\n"
                     "[ATTRIBUTE_DATA:F1]\r\nNomFitxer=foto.jpg\r\ncanal=1\r\n"
                     "[ATTRIBUTE_DATA:R]\r\nNomFitxer=r.img\r\nTipusCompressio=byte\r\n"
                     "[ATTRIBUTE_DATA:F2]\r\nNomFitxer=foto.jpg\r\ncanal=2\r\n");
    ASSERT_EQ(EmancipaBandesMultibanda(Nom("nouI.rel"), std::nullopt), 0);
    std::unique_ptr<MetaDadesCapa> r = Llegeix("rI.rel");
    ASSERT_TRUE(r);
    ASSERT_EQ(FitxersBandes(*r), Textos{"r.img:0"});
    EXPECT_EQ(ConjuntBandesDe(*r).Bandes[0].Columnes, 4);
    std::unique_ptr<MetaDadesCapa> foto = Llegeix("fotoJ.rel");
    ASSERT_TRUE(foto);
    // The image has three channels, but the REL described two; the separated REL keeps to those
    // two.
    EXPECT_EQ(FitxersBandes(*foto), (Textos{"foto.jpg:0", "foto.jpg:1"}));
}

TEST_F(ProvaMultibanda, ReplacingAskedBeforeBandsAreLostAndBadFlagsRefused)
{
    for (const char* f : {"p1.img", "p2.img", "p3.img"})
        Banda(f);
    ASSERT_EQ(CreaMultibandaDeFitxers(std::nullopt, {Nom("p1.img"), Nom("p2.img")}, 0), 0);
    ASSERT_TRUE(Hi("pI.rel"));
    // The value 4 is refused as an option with code 1, and its message comes before the question
    // about lost bands in the list checked below.
    EXPECT_EQ(CreaMultibandaDeFitxers(Nom("pI.rel"), {Nom("p3.img")}, 4), 1);
    UsaGuio("quadre IDNO\n");
    // With the REL named by the caller, No ends the call with 1 and its two bands stay as they
    // were.
    EXPECT_EQ(CreaMultibandaDeFitxers(Nom("pI.rel"), {Nom("p3.img")}, MULTIBANDA_SUBSTITUEIX), 1);
    ComprovaGuioAcabat();
    EXPECT_EQ(FitxersBandes(*Llegeix("pI.rel")), (Textos{"p1.img:0", "p2.img:0"}));
    UsaDefecte();
    // Adding loses no band, so p3.img simply goes after the two already described.
    EXPECT_EQ(CreaMultibandaDeFitxers(Nom("pI.rel"), {Nom("p3.img")}, MULTIBANDA_AFEGEIX), 0);
    EXPECT_EQ(FitxersBandes(*Llegeix("pI.rel")), (Textos{"p1.img:0", "p2.img:0", "p3.img:0"}));
    const Textos textos = TextsQuadres();
    // Stops here if a message is missing, since the lines below index the first two.
    ASSERT_GE(textos.size(), 2u);
    EXPECT_EQ(textos[0], "Parameter: flags=4. Invalid option. ");
    EXPECT_NE(textos[1].find("    c:\\t\\p1.img"), std::string::npos);
}

// Rebuilding the multiband of the files' common name from other files would
// lose a band it describes: Yes rebuilds it under its name, No keeps the old
// REL as it was and the new multiband takes a name of its own.
TEST_F(ProvaMultibanda, ARebuildThatLosesBandsAsksFirst)
{
    for (const bool si : {true, false}) {
        SCOPED_TRACE(si);
        // Both turns share one fixture and one folder. Answers, cached REL values and files are
        // cleared so that the second turn does not start from the pI.rel of the first.
        UsaDefecte();
        ReiniciaCauINI();
        for (const auto& e : std::filesystem::directory_iterator(Cami("")))
            std::filesystem::remove(e.path());
        for (const char* f : {"p1.img", "p2.img", "p3.img"})
            Banda(f);
        ASSERT_EQ(CreaMultibandaDeFitxers(std::nullopt, {Nom("p1.img"), Nom("p2.img")}, 0), 0);
        const std::string abans = ProvaDBF::Llegeix("pI.rel");
        UsaGuio(si ? "quadre IDYES\n" : "quadre IDNO\n");
        // The result is 0 for either answer: here the REL's name was not imposed, so No leads to
        // another name and not to a refusal.
        EXPECT_EQ(CreaMultibandaDeFitxers(std::nullopt, {Nom("p1.img"), Nom("p3.img")}, 0), 0);
        ComprovaGuioAcabat();
        // A name made unique has four more characters: p, those four and I.rel make 10, with I.rel
        // starting at position 5. pI.rel has 6 characters and p2I.rel has 7, so neither is
        // counted. The length is tested first, which keeps substr within the name.
        std::vector<std::string> nous;
        for (const auto& e : std::filesystem::directory_iterator(Cami("")))
            if (const std::string n = e.path().filename().string(); n.size() == 10 && n.substr(5) == "I.rel")
                nous.push_back(n);
        if (si) {
            EXPECT_EQ(FitxersBandes(*Llegeix("pI.rel")), (Textos{"p1.img:0", "p3.img:0"}));
            EXPECT_TRUE(nous.empty());
        } else {
            EXPECT_EQ(ProvaDBF::Llegeix("pI.rel"), abans);
            ASSERT_EQ(nous.size(), 1u);
            EXPECT_EQ(FitxersBandes(*Llegeix(nous[0])), (Textos{"p1.img:0", "p3.img:0"}));
        }
    }
}

TEST_F(ProvaMultibanda, AUniqueRELNameKeepsItsLetter)
{
    // The name must be taken on disk, or there would be no need to change it.
    Posa("areaI.rel", "x");
    std::string rel = Nom("areaI.rel");
    DonaNomRELUnic(rel);
    // The argument is changed in place by four characters put between "area" and "I.rel": 14
    // characters become 18, with the first 9 and the last 5 untouched.
    EXPECT_EQ(rel.size(), Nom("areaI.rel").size() + 4);
    EXPECT_EQ(rel.substr(0, 9), "c:\\t\\area");
    EXPECT_EQ(rel.substr(rel.size() - 5), "I.rel");
    EXPECT_FALSE(Hi(DonaNomSenseAdreca(rel)));
}

TEST_F(ProvaMultibanda, TheManagerThatCannotStartIsReported)
{
    EXPECT_EQ(ObreSessioGestorMetaDades(Nom("xI.rel")), 1);
    const Textos textos = TextsQuadres();
    ASSERT_EQ(textos.size(), 1u);
    // Only the end of the program's path is matched, so its folder may vary. The REL must follow
    // as an argument with quotes of its own.
    EXPECT_NE(textos[0].find("gevx.exe\" \"c:\\t\\xI.rel\" is not valid or it does not exist."), std::string::npos);
    EXPECT_NE(textos[0].find("\nA new session could not be started. Error code: 2"), std::string::npos);
}

}  // namespace
