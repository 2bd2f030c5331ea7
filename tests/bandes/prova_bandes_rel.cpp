// The band files of a raster REL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/prova_dbf_comu.h"
#include "bandes/bandes_rel.h"
#include "dbf/bandes.h"

namespace {

using Noms = std::vector<std::string>;

// Writes small REL files into the test folder and checks which image files their bands stand for.
// Files declared in the REL win and give result 0; with none declared, the name is derived from
// that of the REL and the result is 1. In the derived case the last character before the extension
// picks the image type, so areaI.rel gives area.img, and an unlisted one just drops the extension.
// Most tests end by checking that no message was shown.
TEST_F(ProvaDBF, BandFilesByTheNamingRule)
{
    struct Cas {
        const char* rel;
        const char* fitxer;
    };
    for (const Cas& cas : {Cas{"areaI.rel", "area.img"}, Cas{"areaJ.rel", "area.jpg"}, Cas{"areas.rel", "area.sid"},
                           Cas{"area2.rel", "area.jp2"}, Cas{"areaC.rel", "area.j2c"}, Cas{"areaG.rel", "area.png"},
                           Cas{"area.rel", "area"}}) {
        Posa(cas.rel, "[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=1\r\nNomCamp_1=B1\r\n");
        Noms fitxers;
        EXPECT_EQ(DonaFitxersBandesREL(fitxers, Nom(cas.rel)), 1) << cas.rel;
        EXPECT_EQ(fitxers, Noms{Nom(cas.fitxer)});
    }
    Noms fitxers;
    EXPECT_EQ(DonaFitxersBandesREL(fitxers, Nom("capI.rel")), 1);
    EXPECT_EQ(fitxers, Noms{Nom("cap.img")});
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaDBF, DeclaredBandFiles)
{
    Posa("sub/x.img", "x");
    Posa("r.img", "x");
    Posa("g.img", "x");
    // Five bands cover the cases: R and G name their own files, B inherits the common one, P holds
    // a pattern and Buit has an empty value that cancels the common file.
    Posa("rgbI.rel", "[ATTRIBUTE_DATA]\r\nNomFitxer=comu.img\r\nIndexsNomsCamps=1,2,3,4,5\r\n"
                     "NomCamp_1=R\r\nNomCamp_2=G\r\nNomCamp_3=B\r\nNomCamp_4=P\r\nNomCamp_5=Buit\r\n"
                     "[ATTRIBUTE_DATA:R]\r\nNomFitxer=r.img\r\n[ATTRIBUTE_DATA:G]\r\nNomFitxer=.\\sub\\..\\g.img\r\n"
                     "[ATTRIBUTE_DATA:P]\r\nNomFitxer=*.img\r\n[ATTRIBUTE_DATA:Buit]\r\nNomFitxer=\r\n");
    Noms fitxers;
    EXPECT_EQ(DonaFitxersBandesREL(fitxers, Nom("rgbI.rel")), 0);
    // The list follows band order. Buit adds nothing, so five bands give four entries, and the
    // pattern is kept as written, without the folder.
    EXPECT_EQ(fitxers, (Noms{Nom("r.img"), Nom("g.img"), Nom("comu.img"), "*.img"}));
    EXPECT_EQ(EsFitxerDeBandaREL(Nom("G.IMG"), Nom("rgbI.rel")), 1);
    EXPECT_EQ(EsFitxerDeBandaREL("c:\\t\\sub\\..\\r.img", Nom("rgbI.rel")), 1);
    // The file exists, but the pattern of band P is not expanded to match it.
    EXPECT_EQ(EsFitxerDeBandaREL(Nom("sub\\x.img"), Nom("rgbI.rel")), 0);
    EXPECT_EQ(DonaNomBandaDeFitxer(Nom("g.img"), Nom("rgbI.rel")), "G");
    // The band that names no file answers for any file.
    EXPECT_EQ(DonaNomBandaDeFitxer(Nom("sub\\x.img"), Nom("rgbI.rel")), "Buit");

    // The section of a band is found by its NomCamp value, not by its index: index a has name 1,
    // hence [ATTRIBUTE_DATA:1].
    Posa("triI.rel", "[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=a,b,c\r\nNomCamp_a=1\r\nNomCamp_b=2\r\nNomCamp_c=3\r\n"
                     "[ATTRIBUTE_DATA:1]\r\nNomFitxer=t.img\r\n[ATTRIBUTE_DATA:2]\r\nNomFitxer=t.img\r\n"
                     "[ATTRIBUTE_DATA:3]\r\nNomFitxer=t.img\r\n");
    // The list still holds the four entries of the previous REL; the call replaces them. A file
    // shared by three bands appears three times, so positions still match the bands.
    EXPECT_EQ(DonaFitxersBandesREL(fitxers, Nom("triI.rel")), 0);
    EXPECT_EQ(fitxers, (Noms{Nom("t.img"), Nom("t.img"), Nom("t.img")}));

    Posa("nomsI.rel", "[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=1,2\r\nNomCamp_1=R\r\nNomCamp_2=G\r\n");
    // No band here names a file, so the first one, R, answers. With no such REL on disk, as in the
    // next case, the name is empty.
    EXPECT_EQ(DonaNomBandaDeFitxer(Nom("qualsevol.img"), Nom("nomsI.rel")), "R");
    EXPECT_EQ(DonaNomBandaDeFitxer(Nom("qualsevol.img"), Nom("capI.rel")), "");
    EXPECT_EQ(Quadres(), 0);
}

// A band's file whose name looks like a mail address or a web host is a file
// of the REL's folder, in the list of files and in the band read; a URL
// scheme is kept as written.
TEST_F(ProvaDBF, BandFilesThatLookLikeAddressesAreFilesOfTheFolder)
{
    Posa("adrI.rel", "[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=1,2,3\r\nNomCamp_1=A\r\nNomCamp_2=W\r\nNomCamp_3=U\r\n"
                     "[ATTRIBUTE_DATA:A]\r\nNomFitxer=icon@2x.img\r\n[ATTRIBUTE_DATA:W]\r\nNomFitxer=www.a.img\r\n"
                     "[ATTRIBUTE_DATA:U]\r\nNomFitxer=http://h/u.img\r\n");
    Noms fitxers;
    EXPECT_EQ(DonaFitxersBandesREL(fitxers, Nom("adrI.rel")), 0);
    EXPECT_EQ(fitxers, (Noms{Nom("icon@2x.img"), Nom("www.a.img"), "http://h/u.img"}));
    ConjuntBandes bandes;
    // Reading the whole band set must resolve names just as the file list does. None of the three
    // images is created, so neither call needs them to exist.
    ASSERT_EQ(LlegeixConjuntBandesREL(bandes, Nom("adrI.rel")), 0);
    ASSERT_EQ(bandes.Bandes.size(), 3u);
    EXPECT_EQ(bandes.Bandes[0].NomFitxer, Nom("icon@2x.img"));
    EXPECT_EQ(bandes.Bandes[1].NomFitxer, Nom("www.a.img"));
    EXPECT_EQ(bandes.Bandes[2].NomFitxer, "http://h/u.img");
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaDBF, ABandWithoutItsKeyIsSkipped)
{
    // Index 1 is listed but NomCamp_1 is missing, while index 2 is complete.
    Posa("fI.rel", "[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=1,2\r\nNomCamp_2=G\r\n[ATTRIBUTE_DATA:G]\r\nNomFitxer=g.img\r\n");
    Noms fitxers;
    EXPECT_EQ(DonaFitxersBandesREL(fitxers, Nom("fI.rel")), 0);
    EXPECT_EQ(fitxers, Noms{Nom("g.img")});
    // The result is still 0 and G is kept, but the gap is reported in exactly one message naming
    // the key, the section and the file.
    EXPECT_EQ(TextsQuadres(),
              Noms{"Cannot find the key NomCamp_1 in section [ATTRIBUTE_DATA] in file c:\\t\\fI.rel."});
}

}  // namespace
