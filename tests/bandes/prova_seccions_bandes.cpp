// The band sections of a raster REL: read, written back and read again equal;
// the fallbacks to the common values and to the layer; bad values.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dbf/prova_dbf_comu.h"
#include "docrel/metadata.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "dbf/bandes.h"
#include "bandes/bandes_rel.h"
#include "imatges/jpeg_vx.h"

namespace {

using Textos = std::vector<std::string>;

// Checks how the [ATTRIBUTE_DATA] sections of a REL become a ConjuntBandes and go back to text. A
// test puts a REL on disk, reads it with Llegeix against a layer record such as Capa's, and looks
// at the bands, the error bits and the message boxes. Several then write the set with Escriu,
// check the text, and read the copy to compare it with the first set. The layer matters because a
// band without a size or extent of its own takes the layer's.
class ProvaSeccionsBandes : public ProvaDBF {
protected:
    // A layer of 10 x 5 cells over 0..10 x 0..5.
    static MetaDadesCapa Capa()
    {
        // Size, extent and cell sides agree: 10 columns over 0..10 and 5 rows over 0..5 give cells
        // of 1 x 1. A test that changes one of them has to consider the others.
        MetaDadesCapa md;
        md.AspectesTecnics.columns = 10;
        md.AspectesTecnics.rows = 5;
        md.AspectesTecnics.CostatCellaX = 1;
        md.AspectesTecnics.CostatCellaY = 1;
        md.Extensio.Env = Envolupant{0, 10, 0, 5};
        // The order of the languages fixes the index of the texts: the plain descriptor key lands
        // in DescripcioBanda[0] and descriptor_cat in DescripcioBanda[1].
        md.InfoMD.MDIdiom[0].codi = "eng";
        md.InfoMD.MDIdiom[1].codi = "cat";
        return md;
    }

    // Hides the base class's Llegeix, which returns a file's text. The bits are cleared first, so
    // they tell of this reading only; a null pointer means that the whole set was refused, not
    // just one band.
    std::unique_ptr<ConjuntBandes> Llegeix(const std::string& rel, const MetaDadesCapa& md, int& bits)
    {
        bits = 0;
        return LlegeixConjuntBandesREL(Nom(rel), md, bits, 0);
    }

    // Writes the set as the record's and flushes the REL to disk.
    int Escriu(const ConjuntBandes& bandes, MetaDadesCapa& md, const std::string& rel)
    {
        // The writer takes the record's own set, so the given one is copied into md first; md
        // stays changed after the call.
        CopiaConjuntBandes(ConjuntBandesDe(md), bandes);
        const int r = EscriuConjuntBandesREL(ConjuntBandesDe(md), Nom(rel), md, 0);
        // Without this flush a test that reads the REL's text straight from disk could miss what
        // was just written.
        EscriuCadenaINI(nullptr, nullptr, nullptr, Nom(rel));
        return r;
    }

    void JPEG(const std::string& nom, unsigned columnes, unsigned files) const
    {
        std::FILE* f = ObreFitxer(Nom(nom), "wb");
        ASSERT_NE(f, nullptr);
        EscriptorFilesJPEG* e = ObreEscriptorFilesJPEG(f, Nom(nom), 3, 75, columnes, files);
        ASSERT_NE(e, nullptr);
        std::vector<uint8_t> fila(columnes, 100);
        PlansFila plans;
        // The three channels share one buffer of equal samples, as only the image's size and its
        // channels matter to these tests.
        plans.Pla[0] = plans.Pla[1] = plans.Pla[2] = fila.data();
        for (unsigned i = 0; i < files; ++i)
            EscriuFilaJPEG(e, plans);
        TancaEscriptorFilesJPEG(e);
        // The file was opened here and is closed here, after the writer, which still needs it to
        // finish the image.
        std::fclose(f);
    }
};

TEST_F(ProvaSeccionsBandes, ReadWriteReadGivesTheSameSet)
{
    // The first section holds values common to the set, and the bands cover the ways to depart
    // from them: vermell gives no NODATA, verd gives another type and NODATA, and blau gives an
    // empty NODATA plus an extent of its own.
    Posa("rgbI.rel",
         "[ATTRIBUTE_DATA]\r\nTipusCompressio=byte\r\nNODATA=0\r\nNODATADef=sense dades\r\nunitats=DN\r\n"
         "IluminationAzimuthAngle=-90\r\nToneGradation=8\r\nCalibRadiom=2\r\nunitatsL=W\r\n"
         "IndexsNomsCamps=1,2,3\r\nNomCamp_1=vermell\r\nNomCamp_2=verd\r\nNomCamp_3=blau\r\n"
         "[ATTRIBUTE_DATA:vermell]\r\nNomFitxer=r.img\r\ndescriptor=Red\r\ndescriptor_cat=Vermell\r\nmin=1\r\nmax=200.5\r\n"
         "[ATTRIBUTE_DATA:verd]\r\nNomFitxer=sub\\g.img\r\nNODATA=255\r\nTipusCompressio=integer\r\nvisible=0\r\n"
         "TractamentVariable=Categoric\r\n"
         "[ATTRIBUTE_DATA:blau]\r\nNomFitxer=b.img\r\nNODATA=\r\nIluminationElevationAngle=45.5\r\n"
         "[ATTRIBUTE_DATA:blau:EXTENT]\r\nMinX=0\r\nMaxX=10\r\nMinY=0\r\nMaxY=5\r\ntoler_env=0.25\r\n");
    MetaDadesCapa md = Capa();
    int bits = 0;
    std::unique_ptr<ConjuntBandes> a = Llegeix("rgbI.rel", md, bits);
    ASSERT_TRUE(a);
    EXPECT_EQ(bits, 0);
    ASSERT_EQ(a->Bandes.size(), 3u);
    const DescriptorBanda& r = a->Bandes[0];
    const DescriptorBanda& g = a->Bandes[1];
    const DescriptorBanda& b = a->Bandes[2];
    // The names in the REL are relative to its folder and come back complete, subfolder included.
    EXPECT_EQ(r.NomFitxer, Nom("r.img"));
    EXPECT_EQ(g.NomFitxer, Nom("sub\\g.img"));
    EXPECT_EQ(r.TipusDades->Nom, "byte");
    EXPECT_EQ(g.TipusDades->Nom, "integer");
    // Bytes in a row: 10 columns of one byte give 10, and 10 columns of two-byte integers give 20.
    EXPECT_EQ(r.MidaFila, 10u);
    EXPECT_EQ(g.MidaFila, 20u);
    EXPECT_EQ(r.DescripcioBanda[0], "Red");
    EXPECT_EQ(r.DescripcioBanda[1], "Vermell");
    EXPECT_EQ(r.Estadistics.Minim, 1);
    EXPECT_EQ(r.Estadistics.Maxim, 200.5);
    // A missing key takes the common value, so vermell has 0 with its definition. The empty key of
    // blau is different: it says that the band has no NODATA, and the common 0 must not fill it.
    EXPECT_EQ(r.TextNODATA, "0");
    EXPECT_EQ(r.DefinicioNODATA, "sense dades");
    EXPECT_EQ(g.TextNODATA, "255");
    EXPECT_EQ(b.TeNODATA, 0);
    // The key visible=0 becomes a mode of the band, and the word Categoric becomes the value 1.
    EXPECT_EQ(g.ModeBanda, MODE_CAMP_OCULT);
    EXPECT_EQ(g.TractamentVariable, 1);
    // The common unit DN reaches vermell but not verd, the band declared Categoric.
    EXPECT_EQ(g.unitats, "");
    EXPECT_EQ(r.unitats, "DN");
    // The azimuth is brought into the turn from 0 to 360: -90 + 360 = 270.
    EXPECT_EQ(a->AngleAzimutIluminacio, 270);
    EXPECT_EQ(b.AngleElevacioIluminacio, 45.5);
    EXPECT_EQ(b.Extensio.toler_env, 0.25);
    EXPECT_EQ(r.CostatCellaX, 1);
    EXPECT_EQ(a->GradacioTo, 8);
    EXPECT_EQ(a->CalibracioRadiometrica, 2);

    // The copy goes to the same folder as the first REL, so its relative file names lead to the
    // same full names and the sets can compare equal.
    ASSERT_EQ(Escriu(*a, md, "copiaI.rel"), 0);
    const std::string escrit = ProvaDBF::Llegeix("copiaI.rel");
    // Common values once; what a band shares with the set is not repeated.
    EXPECT_NE(escrit.find("NODATA=0"), std::string::npos);
    // vermell shares the common NODATA. If the writer repeated it, the key would come right after
    // NomFitxer, which is the text looked for here.
    EXPECT_EQ(escrit.find("[ATTRIBUTE_DATA:vermell]\r\nNomFitxer=r.img\r\nNODATA"), std::string::npos);
    EXPECT_NE(escrit.find("NomFitxer=sub\\g.img"), std::string::npos);
    EXPECT_NE(escrit.find("[ATTRIBUTE_DATA:blau]"), std::string::npos);

    std::unique_ptr<ConjuntBandes> c = Llegeix("copiaI.rel", md, bits);
    ASSERT_TRUE(c);
    // A result of 0 means equal. The bands are then compared one by one, so that a failure tells
    // which band changed.
    EXPECT_EQ(ComparaConjuntsBandes(a.get(), c.get(), 0), 0);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ComparaDescriptorsBanda(&a->Bandes[i], &c->Bandes[i], 0), 0) << i;
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaSeccionsBandes, ASingleBandWithoutFileReadsTheFileNamedAfterTheREL)
{
    Posa("areaI.rel", "[ATTRIBUTE_DATA]\r\nTipusCompressio=byte\r\nIndexsNomsCamps=1\r\nNomCamp_1=B\r\n");
    int bits = 0;
    std::unique_ptr<ConjuntBandes> a = Llegeix("areaI.rel", Capa(), bits);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->Bandes.size(), 1u);
    // The name comes from the REL's: areaI.rel without I.rel is area, and a band of type byte
    // reads area.img.
    EXPECT_EQ(a->Bandes[0].NomFitxer, Nom("area.img"));
    // The section gives no columns, so the band takes the 10 of the layer.
    EXPECT_EQ(a->Bandes[0].Columnes, 10);

    // Written back, the name it follows from needs no NomFitxer.
    MetaDadesCapa md = Capa();
    ASSERT_EQ(Escriu(*a, md, "areaI.rel"), 0);
    EXPECT_EQ(ProvaDBF::Llegeix("areaI.rel").find("NomFitxer"), std::string::npos);

    // A file of the same name in another folder keeps its key: without it
    // the REL would read back the file beside it.
    a->Bandes[0].NomFitxer = Nom("sub\\area.img");
    ASSERT_EQ(Escriu(*a, md, "areaI.rel"), 0);
    // Empties the INI cache so that the next reading starts from the file on disk.
    BuidaCauINI();
    std::unique_ptr<ConjuntBandes> b = Llegeix("areaI.rel", Capa(), bits);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->Bandes.size(), 1u);
    EXPECT_EQ(b->Bandes[0].NomFitxer, Nom("sub\\area.img"));
}

// Each message of the spectral block names the file the band reads, the
// REL's implied one for a single band without a file.
TEST_F(ProvaSeccionsBandes, SpectralMessagesOfABandWithoutFileNameTheImpliedFile)
{
    // One fault in each block: a maximum of 0.6 below a minimum of 0.7; a peak of 0.65 outside 0.5
    // to 0.6; 257 tones where 8 bits allow 2^8 = 256; and a MaxL of 1 below a MinL of 2.
    const char* const blocs[] = {
        "MinimumWavelength=0.7\r\nMaximumWavelength=0.6\r\n",
        "MinimumWavelength=0.5\r\nMaximumWavelength=0.6\r\nPeakResponse=0.65\r\n",
        "BitsPerValue=8\r\nToneGradation=257\r\n",
        "MinL=2\r\nMaxL=1\r\n",
    };
    int k = 0;
    for (const char* bloc : blocs) {
        SCOPED_TRACE(bloc);
        // Each block gets a REL of its own, s1I.rel, s2I.rel and so on, so no turn reads sections
        // left by the one before, and the implied file changes with it.
        const std::string nom = "s" + std::to_string(++k);
        Posa(nom + "I.rel", std::string("[ATTRIBUTE_DATA]\r\nTipusCompressio=byte\r\nIndexsNomsCamps=1\r\n"
                                        "NomCamp_1=B\r\n[ATTRIBUTE_DATA:B:BAND]\r\n") +
                                bloc);
        int bits = 0;
        std::unique_ptr<ConjuntBandes> a = Llegeix(nom + "I.rel", Capa(), bits);
        ASSERT_TRUE(a);
        ASSERT_EQ(a->Bandes.size(), 1u);
        EXPECT_EQ(a->Bandes[0].NomFitxer, Nom(nom + ".img"));
        // The spectral fault is the only bit set, and the band stays in the set.
        EXPECT_EQ(bits, BLOC_ESPECTRAL_ERRONI);
        const Textos q = TextsQuadres();
        // Exactly one box in each turn: TextsQuadres has to give just the texts shown since it was
        // last called, or the second turn would find two.
        ASSERT_EQ(q.size(), 1u);
        // The message gives the file without its folder, as s1.img in the first turn.
        EXPECT_NE(q[0].find(" (Band: " + nom + ".img)"), std::string::npos) << q[0];
    }
}

TEST_F(ProvaSeccionsBandes, ThreeChannelsOfOneJPEG)
{
    JPEG("foto.jpg", 12, 7);
    // No type is given for any band, so it has to come from the JPEG itself. The indexes are
    // letters here, which shows that they are texts and need not be numbers.
    Posa("fotoJ.rel", "[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=R,G,B\r\nNomCamp_R=R\r\nNomCamp_G=G\r\nNomCamp_B=B\r\n"
                      "[ATTRIBUTE_DATA:R]\r\nNomFitxer=foto.jpg\r\ncanal=1\r\n"
                      "[ATTRIBUTE_DATA:G]\r\nNomFitxer=foto.jpg\r\ncanal=2\r\n"
                      "[ATTRIBUTE_DATA:B]\r\nNomFitxer=foto.jpg\r\ncanal=3\r\n");
    MetaDadesCapa md = Capa();
    // The layer is given the size and extent of the 12 x 7 image, so that both agree.
    md.AspectesTecnics.columns = 12;
    md.AspectesTecnics.rows = 7;
    md.Extensio.Env = Envolupant{0, 12, 0, 7};
    int bits = 0;
    std::unique_ptr<ConjuntBandes> a = Llegeix("fotoJ.rel", md, bits);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->Bandes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const DescriptorBanda& b = a->Bandes[static_cast<size_t>(i)];
        EXPECT_EQ(b.TipusDades->Nom, "byte-JPEG");
        // The REL's canal counts from 1 and the descriptor's from 0, so canal=1 is read as 0.
        EXPECT_EQ(b.Canal, i);
        EXPECT_EQ(b.Columnes, 12);
        EXPECT_EQ(b.Files, 7);
    }
    ASSERT_EQ(Escriu(*a, md, "copiaJ.rel"), 0);
    const std::string escrit = ProvaDBF::Llegeix("copiaJ.rel");
    // All the bands read the same file, so its name is written once, before the first band's
    // section, as a value of the set.
    const size_t primer = escrit.find("NomFitxer=foto.jpg");
    ASSERT_NE(primer, std::string::npos);
    EXPECT_EQ(escrit.find("NomFitxer=", primer + 1), std::string::npos);
    EXPECT_LT(primer, escrit.find("[ATTRIBUTE_DATA:R]"));
    // With no file name in the band's section, canal comes right after the heading, counted from 1
    // again: channel 2 is written as 3.
    EXPECT_NE(escrit.find("[ATTRIBUTE_DATA:B]\r\ncanal=3"), std::string::npos);
    // The image's own type is never written.
    EXPECT_EQ(escrit.find("TipusCompressio"), std::string::npos);
    std::unique_ptr<ConjuntBandes> c = Llegeix("copiaJ.rel", md, bits);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->Bandes.size(), 3u);
    // The set keeps the common name as the REL gives it, without a folder.
    EXPECT_EQ(c->NomFitxer, "foto.jpg");
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ComparaDescriptorsBanda(&a->Bandes[i], &c->Bandes[i], 0), 0) << i;
}

// A REL that gives no size, neither the layer's nor a band's, reads a band
// of size 0; written where the layer has a size, that band takes the
// layer's, not a "columns=0" that would drop it, and its file with it.
TEST_F(ProvaSeccionsBandes, ABandWithoutSizeIsWrittenToTakeTheLayers)
{
    // A gives no size and B gives 20 x 10, so a band that must be filled in stands beside one that
    // must stay as it is.
    Posa("sensemidaI.rel", "[ATTRIBUTE_DATA]\r\nTipusCompressio=byte\r\n"
                           "IndexsNomsCamps=1,2\r\nNomCamp_1=A\r\nNomCamp_2=B\r\n"
                           "[ATTRIBUTE_DATA:A]\r\nNomFitxer=a.img\r\n"
                           "[ATTRIBUTE_DATA:B]\r\nNomFitxer=b.img\r\ncolumns=20\r\nrows=10\r\n");
    MetaDadesCapa sense_mida = Capa();
    // Capa's size is taken away, which leaves A with nothing to fall back on.
    sense_mida.AspectesTecnics.columns = sense_mida.AspectesTecnics.rows = 0;
    int bits = 0;
    std::unique_ptr<ConjuntBandes> a = Llegeix("sensemidaI.rel", sense_mida, bits);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->Bandes.size(), 2u);
    EXPECT_EQ(a->Bandes[0].Columnes, 0);

    // The set is written against a layer that does have a size, 10 x 5.
    MetaDadesCapa md = Capa();
    ASSERT_EQ(Escriu(*a, md, "copiaI.rel"), 0);
    const std::string escrit = ProvaDBF::Llegeix("copiaI.rel");
    EXPECT_EQ(escrit.find("columns=0"), std::string::npos);
    EXPECT_EQ(escrit.find("rows=0"), std::string::npos);
    std::unique_ptr<ConjuntBandes> c = Llegeix("copiaI.rel", md, bits);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->Bandes.size(), 2u);
    EXPECT_EQ(c->Bandes[0].NomFitxer, Nom("a.img"));
    // A takes 10 x 5 from the layer when the copy is read, while B keeps its own 20 columns.
    EXPECT_EQ(c->Bandes[0].Columnes, 10);
    EXPECT_EQ(c->Bandes[0].Files, 5);
    EXPECT_EQ(c->Bandes[1].NomFitxer, Nom("b.img"));
    EXPECT_EQ(c->Bandes[1].Columnes, 20);
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaSeccionsBandes, BadBandsAreDroppedWithTheirMessage)
{
    // Two bands are wrong and two are good. zero has no columns, and x has a MaxX of 5 below its
    // MinX of 10. sense passes because 10 is below 1e300, and bona takes everything from the
    // layer.
    Posa("malI.rel",
         "[ATTRIBUTE_DATA]\r\nTipusCompressio=byte\r\nIndexsNomsCamps=1,2,3,4\r\n"
         "NomCamp_1=zero\r\nNomCamp_2=x\r\nNomCamp_3=sense\r\nNomCamp_4=bona\r\n"
         "[ATTRIBUTE_DATA:zero]\r\nNomFitxer=a.img\r\ncolumns=0\r\n"
         "[ATTRIBUTE_DATA:x]\r\nNomFitxer=b.img\r\n[ATTRIBUTE_DATA:x:EXTENT]\r\nMinX=10\r\nMaxX=5\r\n"
         "[ATTRIBUTE_DATA:sense]\r\nNomFitxer=c.img\r\n[ATTRIBUTE_DATA:sense:EXTENT]\r\nMinX=10\r\nMaxX=1e300\r\n"
         "[ATTRIBUTE_DATA:bona]\r\nNomFitxer=d.img\r\n");
    MetaDadesCapa md = Capa();
    md.Extensio.Env.MaxX = 1e300;
    int bits = 0;
    std::unique_ptr<ConjuntBandes> a = Llegeix("malI.rel", md, bits);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->Bandes.size(), 2u);
    // The bands that are left keep their order and move up to fill the gaps, so an index in the
    // set is not the position in IndexsNomsCamps.
    EXPECT_EQ(a->Bandes[0].Nom, "sense");
    EXPECT_EQ(a->Bandes[1].Nom, "bona");
    // The mask checks this one bit and leaves the others open.
    EXPECT_EQ(bits & BANDES_REL_VALOR_ERRONI, BANDES_REL_VALOR_ERRONI);
    // One message for each band dropped, in the order of the REL, and none for the bands kept.
    EXPECT_EQ(TextsQuadres(),
              (Textos{"Wrong value 0 in key columns in section [ATTRIBUTE_DATA:zero] in file c:\\t\\malI.rel.",
                      "Maximum X <= Minimum X in metadata file (c:\\t\\malI.rel)"}));
}

TEST_F(ProvaSeccionsBandes, ABandWithItsOwnExtentAsksAboutItsCells)
{
    // The cells come out uneven: 100 units over 100 columns give 1 in X, and 50 units over 100
    // rows give 0.5 in Y.
    Posa("propiI.rel", "[ATTRIBUTE_DATA]\r\nTipusCompressio=byte\r\nIndexsNomsCamps=1\r\nNomCamp_1=P\r\n"
                       "[ATTRIBUTE_DATA:P]\r\nNomFitxer=p.img\r\ncolumns=100\r\nrows=100\r\ndescriptor=Pr\r\n"
                       "[ATTRIBUTE_DATA:P:EXTENT]\r\nMinX=0\r\nMaxX=100\r\nMinY=0\r\nMaxY=50\r\n");
    int bits = 0;
    std::unique_ptr<ConjuntBandes> a = Llegeix("propiI.rel", Capa(), bits);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Bandes[0].CostatCellaX, 1);
    EXPECT_EQ(a->Bandes[0].CostatCellaY, 0.5);
    // With the default answer the band is accepted after one question.
    EXPECT_EQ(Quadres(), 1);

    // Cancelling the question about the pixel size gives up the whole set, so the reading returns
    // null; the script's second line answers the box that follows.
    UsaGuio("quadre IDCANCEL Pixel size\nquadre IDOK\n");
    EXPECT_FALSE(Llegeix("propiI.rel", Capa(), bits));
    ComprovaGuioAcabat();

    // A band like the layer takes its cells without asking.
    double x = 0, y = 0;
    // The sides are 10 / 10 and 5 / 5, and 0 is success. With 0 columns there is no side to
    // calculate, and the result is 1.
    EXPECT_EQ(CalculaCostatCellaXY(x, y, Envolupant{0, 10, 0, 5}, 10, 5, nullptr, std::string("t")), 0);
    EXPECT_EQ(CalculaCostatCellaXY(x, y, Envolupant{0, 10, 0, 5}, 0, 5, nullptr, std::string("t")), 1);
}

TEST_F(ProvaSeccionsBandes, NodataKeysOfTheBandsFollowTheSet)
{
    // The three cases of the key against a common -1: igual leaves it out and takes -1, cap gives
    // it empty and has none, and altre gives its own 7.
    Posa("ndI.rel", "[ATTRIBUTE_DATA]\r\nTipusCompressio=byte\r\nNODATA=-1\r\nIndexsNomsCamps=1,2,3\r\n"
                    "NomCamp_1=igual\r\nNomCamp_2=cap\r\nNomCamp_3=altre\r\n"
                    "[ATTRIBUTE_DATA:igual]\r\nNomFitxer=a.img\r\n"
                    "[ATTRIBUTE_DATA:cap]\r\nNomFitxer=b.img\r\nNODATA=\r\n"
                    "[ATTRIBUTE_DATA:altre]\r\nNomFitxer=c.img\r\nNODATA=7\r\n");
    MetaDadesCapa md = Capa();
    int bits = 0;
    std::unique_ptr<ConjuntBandes> a = Llegeix("ndI.rel", md, bits);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Bandes[0].TextNODATA, "-1");
    EXPECT_EQ(a->Bandes[1].TeNODATA, 0);
    EXPECT_EQ(a->Bandes[2].NODATA, 7);
    ASSERT_EQ(Escriu(*a, md, "nd2I.rel"), 0);
    const std::string escrit = ProvaDBF::Llegeix("nd2I.rel");
    // The blank line right after NomFitxer shows that the section ends there, with no NODATA
    // repeated.
    EXPECT_NE(escrit.find("[ATTRIBUTE_DATA:igual]\r\nNomFitxer=a.img\r\n\r\n"), std::string::npos) << escrit;
    // The empty key has to be written: without it cap would take the common -1 at the next
    // reading.
    EXPECT_NE(escrit.find("[ATTRIBUTE_DATA:cap]\r\nNomFitxer=b.img\r\nNODATA=\r\n"), std::string::npos);
    EXPECT_NE(escrit.find("NODATA=7"), std::string::npos);
}

TEST_F(ProvaSeccionsBandes, RefusedSets)
{
    // B has no section and so no file. The name implied by the REL serves a single band only, so
    // with two bands the whole set is refused, A included.
    Posa("multiI.rel", "[ATTRIBUTE_DATA]\r\nTipusCompressio=byte\r\nIndexsNomsCamps=1,2\r\nNomCamp_1=A\r\nNomCamp_2=B\r\n"
                       "[ATTRIBUTE_DATA:A]\r\nNomFitxer=a.img\r\n");
    int bits = 0;
    EXPECT_FALSE(Llegeix("multiI.rel", Capa(), bits));
    EXPECT_EQ(bits, BANDES_REL_VALOR_ERRONI);
    // Without IndexsNomsCamps there are no bands to look for, and the set is refused.
    Posa("buitI.rel", "[ATTRIBUTE_DATA]\r\nTipusCompressio=byte\r\n");
    EXPECT_FALSE(Llegeix("buitI.rel", Capa(), bits));
    // An elevation above 90 degrees is reported but not corrected: the set is still returned, with
    // 95 in it and the bit for a wrong angle.
    Posa("angleI.rel", "[ATTRIBUTE_DATA]\r\nTipusCompressio=byte\r\nIluminationElevationAngle=95\r\n"
                       "IndexsNomsCamps=1\r\nNomCamp_1=A\r\n");
    std::unique_ptr<ConjuntBandes> a = Llegeix("angleI.rel", Capa(), bits);
    ASSERT_TRUE(a);
    EXPECT_EQ(bits, BANDES_REL_ANGLE_ERRONI);
    EXPECT_EQ(a->AngleElevacioIluminacio, 95);
    // All the messages of the test in order: one for each refused set, then two for the one angle,
    // because band A takes it from the set.
    EXPECT_EQ(TextsQuadres(),
              (Textos{"File c:\\t\\multiI.rel is multiband, but in band B, there is no valid \"NomFitxer=\" key.",
                      "File c:\\t\\buitI.rel has section [ATTRIBUTE_DATA] without key IndexsNomsCamps or without "
                      "NomCamp_ keys.",
                      "Wrong value 95 in key IluminationElevationAngle in section [ATTRIBUTE_DATA] in file "
                      "c:\\t\\angleI.rel.",
                      // The band takes the set's value, and its check.
                      "Wrong value 95 in key IluminationElevationAngle in section [ATTRIBUTE_DATA:A] in file "
                      "c:\\t\\angleI.rel."}));
}

TEST_F(ProvaSeccionsBandes, SpectralBlocksReadWriteRead)
{
    // Three cases of the BAND section: nir has a full one that leaves some keys to the set, red
    // has a faulty one with its own calibration and units, and cap has none.
    Posa("espI.rel",
         "[ATTRIBUTE_DATA]\r\nTipusCompressio=byte\r\nToneGradation=200\r\nCalibRadiom=2\r\nunitatsL=W\r\n"
         "IndexsNomsCamps=1,2,3\r\nNomCamp_1=nir\r\nNomCamp_2=red\r\nNomCamp_3=cap\r\n"
         "[ATTRIBUTE_DATA:nir]\r\nNomFitxer=n.img\r\n"
         "[ATTRIBUTE_DATA:nir:BAND]\r\nMinimumWavelength=0.76\r\nMaximumWavelength=0.9\r\nunitatsWavelength=um\r\n"
         "PeakResponse=0.83\r\nBitsPerValue=8\r\nDN2L_ScaleFactorCoefficient=0.5\r\nDN2L_OffsetCoefficient=-1.25\r\n"
         "MinL=0\r\nMaxL=120\r\n"
         "[ATTRIBUTE_DATA:red]\r\nNomFitxer=r.img\r\n"
         // Inverted interval: reported, kept, and the band stays.
         "[ATTRIBUTE_DATA:red:BAND]\r\nMinimumWavelength=0.7\r\nMaximumWavelength=0.6\r\nCalibRadiom=1\r\n"
         "unitatsL=mW\r\n"
         "[ATTRIBUTE_DATA:cap]\r\nNomFitxer=c.img\r\n");
    MetaDadesCapa md = Capa();
    int bits = 0;
    std::unique_ptr<ConjuntBandes> a = Llegeix("espI.rel", md, bits);
    ASSERT_TRUE(a);
    // The only fault is red's interval, which accounts for the one bit and the one box. The 200
    // tones that nir takes from the set fit in its 8 bits, which allow 256.
    EXPECT_EQ(bits, BLOC_ESPECTRAL_ERRONI);
    EXPECT_EQ(Quadres(), 1);
    ASSERT_EQ(a->Bandes.size(), 3u);
    ASSERT_TRUE(a->Bandes[0].InfoEspectral);
    const InfoEspectralBanda& n = *a->Bandes[0].InfoEspectral;
    EXPECT_EQ(n.MinimumWavelength, 0.76);
    EXPECT_EQ(n.MaximumWavelength, 0.9);
    EXPECT_EQ(n.unitatsWavelength, "um");
    EXPECT_EQ(n.PeakResponse, 0.83);
    EXPECT_EQ(n.BitsPerValue, 8);
    EXPECT_EQ(n.ToneGradation, 200);  // the set's
    EXPECT_EQ(n.CalibRadiom, 2);
    EXPECT_EQ(n.DN2L_OffsetCoefficient, -1.25);
    EXPECT_EQ(n.MaxL, 120);
    // nir gives no units for its radiance, so it takes the W of the set; red has its own.
    EXPECT_EQ(n.unitatsL, "W");
    ASSERT_TRUE(a->Bandes[1].InfoEspectral);
    EXPECT_EQ(a->Bandes[1].InfoEspectral->MaximumWavelength, 0.6);
    EXPECT_EQ(a->Bandes[1].InfoEspectral->CalibRadiom, 1);
    // The common ToneGradation, CalibRadiom and unitatsL do not create a block for a band without
    // a BAND section.
    EXPECT_FALSE(a->Bandes[2].InfoEspectral);

    ASSERT_EQ(Escriu(*a, md, "esp2I.rel"), 0);
    const std::string escrit = ProvaDBF::Llegeix("esp2I.rel");
    const size_t nir = escrit.find("[ATTRIBUTE_DATA:nir:BAND]");
    ASSERT_NE(nir, std::string::npos) << escrit;
    // Cuts the text from nir's heading to the next section, so that the searches below cannot find
    // keys of the set or of red.
    const std::string bloc = escrit.substr(nir, escrit.find("\r\n[", nir) - nir);
    EXPECT_NE(bloc.find("PeakResponse=0.83"), std::string::npos) << bloc;
    EXPECT_NE(bloc.find("unitatsWavelength=um"), std::string::npos);
    // Values equal to the set's are not repeated in the band.
    EXPECT_EQ(bloc.find("ToneGradation"), std::string::npos);
    EXPECT_EQ(bloc.find("unitatsL"), std::string::npos);
    // A block read with a fault is written all the same, while cap, which had none, gains no
    // section.
    EXPECT_NE(escrit.find("[ATTRIBUTE_DATA:red:BAND]"), std::string::npos);
    EXPECT_EQ(escrit.find("[ATTRIBUTE_DATA:cap:BAND]"), std::string::npos);

    std::unique_ptr<ConjuntBandes> c = Llegeix("esp2I.rel", md, bits);
    ASSERT_TRUE(c);
    // The bands compare equal with their blocks, red's inverted interval included.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ComparaDescriptorsBanda(&a->Bandes[i], &c->Bandes[i], 0), 0) << i;

    // A band that lost its block loses its section when written again.
    a->Bandes[0].InfoEspectral.reset();
    // The REL already holds nir's section from the first writing, so the writer has to remove it;
    // merely not writing it would leave the old values to be read again.
    ASSERT_EQ(Escriu(*a, md, "esp2I.rel"), 0);
    EXPECT_EQ(ProvaDBF::Llegeix("esp2I.rel").find("[ATTRIBUTE_DATA:nir:BAND]"), std::string::npos);
}

}  // namespace
