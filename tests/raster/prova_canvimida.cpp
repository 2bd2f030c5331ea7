// Shrinking and enlarging a raster layer: mean, mode (ties, reference raster,
// the criterion's own NODATA), central value and pixel duplication, checked
// against blocks worked out here; the destination's REL keeps extent,
// resolution, comment and lineage; refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "dbf/bd4.h"
#include "docrel/categories_banda.h"
#include "docrel/docdvc.h"
#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "general/ini.h"
#include "prova_dudode_comu.h"
#include "imatges/jpeg_vx.h"
#include "raster/canvimida.h"

namespace {

// Holds a synthetic layer in memory; EscriuCapa turns it into a data file plus REL. The cells in
// valors run row by row from the top, and there must be at least ncol * nfil of them, because rows
// are read from it by pointer with no size check.
struct Capa {
    std::string tipus = "byte";
    int32_t ncol = 0, nfil = 0;
    std::vector<double> valors;
    // Left empty, the REL gets no NODATA keys at all, which is how a test gets a band without
    // NODATA.
    std::optional<double> nodata;
    // Copied into the REL as given and not worked out from valors, so a test whose values fall
    // outside 0 to 255 has to set them itself.
    double minim = 0, maxim = 255;
    // Only MinX and MaxY are read, so the layer hangs from its upper left corner. With the
    // defaults, 5 x 5 cells of 10 end at MaxX 1050 and MinY 1950.
    Envolupant env = {1000, 1000, 2000, 2000};  // MaxX and MinY follow the size
    double costat = 10;
};

class ProvaCanviaMida : public ProvaDudode {
protected:
    // The INI cache is reset before the base class tears down, so nothing read from this test's
    // REL files is carried into the next test.
    void TearDown() override
    {
        ReiniciaCauINI();
        ProvaDudode::TearDown();
    }
    // The data file and its REL (name without extension + "I.rel").
    void EscriuCapa(const std::string& nom, const Capa& c)
    {
        const std::string img = nom + ".img";
        FitxerProva f = Fitxer(img);
        // A fatal assertion in this helper only leaves the helper: the calling test goes on and
        // fails later on the incomplete layer. The first failure reported is therefore the one to
        // look at.
        ASSERT_TRUE(f);
        const TipusDadaRaster* t = nullptr;
        ASSERT_EQ(DonaTipusDadaRasterDeNom(t, c.tipus), 1);
        // Rows are encoded one by one with the type's own code, so the same loop writes plain and
        // RLE files; in RLE types the length of each row depends on its values.
        for (int32_t r = 0; r < c.nfil; ++r)
            ASSERT_EQ(EscriuFilaIMGDouble(f.get(), c.valors.data() + static_cast<size_t>(r) * c.ncol, 1, c.ncol,
                                          static_cast<TipusCellaIMG>(t->Codi), 0),
                      0);
        const double maxx = c.env.MinX + c.ncol * c.costat, miny = c.env.MaxY - c.nfil * c.costat;
        std::string rel = "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n"
                          "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=" + std::to_string(c.ncol) +
                          "\nrows=" + std::to_string(c.nfil) + "\ncomment1=First line\n" +
                          "[EXTENT]\nMinX=" + std::to_string(c.env.MinX) + "\nMaxX=" + std::to_string(maxx) +
                          "\nMinY=" + std::to_string(miny) + "\nMaxY=" + std::to_string(c.env.MaxY) +
                          "\n[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=b\n[ATTRIBUTE_DATA:b]\nNomFitxer=" + img +
                          "\nTipusCompressio=" + c.tipus + "\nmin=" + std::to_string(c.minim) +
                          "\nmax=" + std::to_string(c.maxim) + "\n";
        // These keys belong to the band only because [ATTRIBUTE_DATA:b] is the last section of the
        // text. A section added after it would have to go below this step.
        if (c.nodata)
            rel += "NODATA=" + std::to_string(*c.nodata) + "\nNODATADef=none\n";
        EscriuFitxer(nom + "I.rel", rel);
        // Tests write the same layer name again inside loops, so the REL just replaced must not be
        // answered from the cache.
        ReiniciaCauINI();
    }
    // Decodes nfil consecutive rows into one row-major vector. If the file cannot be opened the
    // expectation fails and the vector comes back full of zeros. Bytes left after the last row go
    // unnoticed, so a test that cares about the exact length compares Contingut as well.
    std::vector<double> Llegeix(const std::string& nom, int32_t ncol, int32_t nfil, TipusCellaIMG tipus)
    {
        FitxerProva f(std::fopen((Arrel() / nom).c_str(), "rb"), std::fclose);
        EXPECT_TRUE(f);
        std::vector<double> v(static_cast<size_t>(ncol) * nfil);
        for (int32_t r = 0; f && r < nfil; ++r)
            EXPECT_EQ(LlegeixFilaIMGDouble(f.get(), v.data() + static_cast<size_t>(r) * ncol, ncol, tipus, 0), 0);
        return v;
    }
    // Runs the operation on files under the test root and hands back its result, 0 on success and
    // 1 in the refusals tested here. A negative factor shrinks and a positive one enlarges: -2
    // turns 2 x 2 cells into one, 3 turns one cell into 3 x 3.
    int Canvia(const std::string& font, const std::string& desti, int factor, char criteri, unsigned flags = 0,
               const std::optional<std::string>& referencia = std::nullopt)
    {
        // The REL files may have been rewritten by hand with EscriuFitxer, which does not reset
        // the cache, so it is done here before each run.
        ReiniciaCauINI();
        return CanviaMidaRaster(Nom(font), Nom(desti), factor, criteri, 75,
                                referencia ? std::optional<std::string>(Nom(*referencia)) : std::nullopt, flags);
    }
    // Gives the literal the optional type that the lists of category texts need, so that texts and
    // std::nullopt can be mixed in one list.
    static std::optional<std::string> T(const char* text) { return std::string(text); }
    // Links a category table with these texts by value to the layer's band
    // (its VALUE column hidden, as by default: the key is found by its name).
    void AfegeixCategories(const std::string& nom, const VectorTextos& textos)
    {
        // The metadata are read, changed in memory and written back whole. The position of a text
        // in the list is the code it describes: {nullopt, "Rock"} gives code 1 the text Rock and
        // leaves code 0 without one.
        std::unique_ptr<MetaDadesCapa> md = MetaDades(nom + ".img");
        ASSERT_TRUE(md);
        // This is a reference into md, so the changes made to the band below are part of what is
        // saved at the end.
        DescriptorBanda& banda = ConjuntBandesDe(*md).Bandes[0];
        banda.TractamentVariable = TRACTAMENT_CATEGORIC;
        BD4 bd;
        ASSERT_EQ(CreaTaulaCategories(bd, Nom(nom + ".img"), "Cover", &textos, textos.size(), nullptr, false, 0, 0,
                                      false, &md->TaulaAtributs, &banda),
                  0);
        ASSERT_EQ(AfegeixJoinCampBD4(bd, 0, nullptr, 0, &banda), 0);
        ASSERT_EQ(EscriuMetaDades(Nom(nom + ".img"), *md, nullptr, nullptr,
                                  ESCRIU_MD_SECCIONS | ESCRIU_MD_SENSE_PREGUNTA_BANDES),
                  0);
        ReiniciaCauINI();
    }
    std::unique_ptr<MetaDadesCapa> MetaDades(const std::string& nom)
    {
        // The file asked for has usually just been written by Canvia, so cached contents from an
        // earlier destination of the same name must go first.
        ReiniciaCauINI();
        std::unique_ptr<MetaDadesCapa> md;
        // A non-zero result only marks the test as failed and md may still be null, which is why
        // callers assert the pointer before using it.
        EXPECT_EQ(LlegeixMetaDades(Nom(nom), md, nullptr, 0), 0);
        return md;
    }
};

// A layer of 2 x 2 blocks given block by block (row-major cells per block).
Capa Blocs(const std::vector<std::vector<double>>& blocs, int E, int blocs_per_fila)
{
    Capa c;
    c.ncol = E * blocs_per_fila;
    // The number of blocks must be a multiple of blocs_per_fila and each block must hold E * E
    // values, since the copy below relies on both. Three blocks with E = 2 and three per row give
    // a layer of 6 x 2.
    c.nfil = E * static_cast<int32_t>(blocs.size() / static_cast<size_t>(blocs_per_fila));
    c.valors.assign(static_cast<size_t>(c.ncol) * c.nfil, 0);
    for (size_t b = 0; b < blocs.size(); ++b) {
        // Column and row of the block within the grid of blocks. For b = 1, k = 2, E = 2 and two
        // blocks per row, bc = 1 and br = 0, so the value goes to row 1, column 2, which is index
        // 1 * 4 + 2 = 6.
        const size_t bc = b % blocs_per_fila, br = b / blocs_per_fila;
        for (int k = 0; k < E * E; ++k)
            c.valors[(br * E + k / E) * c.ncol + bc * E + k % E] = blocs[b][static_cast<size_t>(k)];
    }
    return c;
}

TEST_F(ProvaCanviaMida, ShrinkingDropsTheRestAndTheRelFollows)
{
    Capa c;
    // An odd side with factor 2 gives 5 / 2 = 2 destination cells, so the last source row and
    // column fall in no block and their values must not reach the means.
    c.ncol = c.nfil = 5;
    for (int i = 0; i < 25; ++i)
        c.valors.push_back(i);
    c.maxim = 24;
    EscriuCapa("f", c);
    ASSERT_EQ(Canvia("f.img", "d.img", -2, CRITERI_MITJANA), 0);
    // Blocks {0,1,5,6} {2,3,7,8} {10,11,15,16} {12,13,17,18}: means 3, 5, 13, 15.
    EXPECT_EQ(Llegeix("d.img", 2, 2, IMG_BYTE), (std::vector<double>{3, 5, 13, 15}));
    // One byte per cell and no more: this catches surplus rows, which Llegeix would not see.
    EXPECT_EQ(Contingut("d.img").size(), 4u);
    const auto md = MetaDades("d.img");
    ASSERT_TRUE(md);
    EXPECT_EQ(md->AspectesTecnics.columns, 2);
    EXPECT_EQ(md->AspectesTecnics.rows, 2);
    ASSERT_EQ(DonaConjuntBandes(*md)->Bandes.size(), 1u);
    const DescriptorBanda& b = DonaConjuntBandes(*md)->Bandes[0];
    EXPECT_EQ(b.Columnes, 2);
    // MaxX and MinY move in by one source cell of 10.
    EXPECT_DOUBLE_EQ(b.Extensio.Env.MinX, 1000);
    EXPECT_DOUBLE_EQ(b.Extensio.Env.MaxX, 1040);
    EXPECT_DOUBLE_EQ(b.Extensio.Env.MaxY, 2000);
    EXPECT_DOUBLE_EQ(b.Extensio.Env.MinY, 1960);
    EXPECT_DOUBLE_EQ(md->Extensio.Env.MaxX, 1040);
    // The resolution grows with the factor, 10 * 2 = 20.
    EXPECT_DOUBLE_EQ(b.resolution, 20);
    EXPECT_DOUBLE_EQ(b.ResolutionY, 20);
    // The statistics are those of the new cells, not the 0 and 24 declared for the source.
    EXPECT_EQ(b.Estadistics.Minim, 3);
    EXPECT_EQ(b.Estadistics.Maxim, 15);
    EXPECT_EQ(b.TeNODATA, 0);
    // The notes are added after the comment the source already had, each line closed with a
    // carriage return and line feed.
    EXPECT_EQ(md->AspectesTecnics.comment[0], "First line\r\nContraction of file " + Nom("f.img") +
                               "\r\nGeneralization Criterion: Mean (2x2)\r\n");
    // The source has no lineage, so the run's own step is the only one.
    ASSERT_EQ(md->llinatge.Process.size(), 1u);
    EXPECT_EQ(md->llinatge.Process[0].purpose.value_or(""),
              "Contraction of file " + Nom("f.img") + ". Generalization Criterion: Mean (2x2)");
    EXPECT_EQ(Llegeix("f.img", 5, 5, IMG_BYTE), c.valors);  // the source is left alone
}

// A layer whose size is given only by its band has no cell size of its own:
// shrinking takes the band's from its extent, and a side of the extent not
// set stays unset, so the REL written reads back (that side then by the
// reader's default, 0 to the rows, with its warning on the cells).
TEST_F(ProvaCanviaMida, ShrinkingWithoutALayerSizeTakesTheCellsFromTheExtent)
{
    Capa c;
    c.ncol = c.nfil = 5;
    c.valors.assign(25, 7);
    EscriuCapa("f", c);
    struct Cas {
        const char* extensio;
        double min_x, max_x, min_y, max_y;
        std::vector<std::string> missatges;
    };
    const Cas casos[] = {
        {"MinX=1000\nMaxX=1050\nMinY=1950\nMaxY=2000\n", 1000, 1040, 1960, 2000, {}},
        {"MinX=1000\nMaxX=1050\n", 1000, 1040, 0, 2,
         {"WARNING:\n\tPixel size from X: 20.00000000\n\tPixel size from Y: 1.00000000\nContinue?"}},
    };
    for (const Cas& k : casos) {
        SCOPED_TRACE(k.extensio);
        // Replaces the REL from EscriuCapa and keeps its data file. Columns and rows now stand
        // only in the band's section, and the extent is the one of the case.
        EscriuFitxer("fI.rel", std::string("[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n[EXTENT]\n") + k.extensio +
                                   "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=b\n[ATTRIBUTE_DATA:b]\n"
                                   "NomFitxer=f.img\nTipusCompressio=byte\ncolumns=5\nrows=5\n");
        ASSERT_EQ(Canvia("f.img", "d.img", -2, CRITERI_MITJANA), 0);
        ReiniciaCauINI();
        std::unique_ptr<MetaDadesCapa> md;
        // MetaDades is not used here because it demands a result of 0. Only the bits for an
        // internal error and for incomplete metadata are refused, leaving room for the second
        // case's warning.
        EXPECT_EQ(LlegeixMetaDades(Nom("d.img"), md, nullptr, 0) & (MD_ERROR_INTERN | MD_INCOMPLETA), 0);
        ASSERT_TRUE(md && DonaConjuntBandes(*md));
        const DescriptorBanda& b = DonaConjuntBandes(*md)->Bandes[0];
        EXPECT_EQ(b.Columnes, 2);
        EXPECT_EQ(b.Files, 2);
        EXPECT_DOUBLE_EQ(b.Extensio.Env.MinX, k.min_x);
        EXPECT_DOUBLE_EQ(b.Extensio.Env.MaxX, k.max_x);
        EXPECT_DOUBLE_EQ(b.Extensio.Env.MinY, k.min_y);
        EXPECT_DOUBLE_EQ(b.Extensio.Env.MaxY, k.max_y);
        EXPECT_DOUBLE_EQ(b.resolution, 20);
        // Compares the whole list of boxes, so the first case also proves that neither the run nor
        // the reading back shows a message.
        EXPECT_EQ(TextsQuadres(), k.missatges);
    }
}

TEST_F(ProvaCanviaMida, MeanWithNodata)
{
    // The valid cells are 1, 2, 2 in the first block, only 9 in the second and all four in the
    // third.
    Capa c = Blocs({{1, 2, 2, 0}, {0, 0, 0, 9}, {4, 5, 6, 8}}, 2, 3);
    c.nodata = 0;
    EscriuCapa("f", c);
    for (unsigned flags : {0u, 2u}) {
        ASSERT_EQ(Canvia("f.img", "d.img", -2, CRITERI_MITJANA, flags), 0);
        // 5 / 3 rounds to 2 either way; one valid cell of four is enough only
        // without flag 2; 23 / 4 rounds half away to 6.
        EXPECT_EQ(Llegeix("d.img", 3, 1, IMG_BYTE), (std::vector<double>{2, flags ? 0.0 : 9.0, 6})) << flags;
    }
    // Singles keep the mean unrounded.
    c.tipus = "real";
    EscriuCapa("r", c);
    ASSERT_EQ(Canvia("r.img", "s.img", -2, CRITERI_MITJANA), 0);
    const auto v = Llegeix("s.img", 3, 1, IMG_REAL);
    // 5 / 3 has no exact binary value and the file holds singles, so the comparison is made in
    // single precision.
    EXPECT_FLOAT_EQ(static_cast<float>(v[0]), 5.0f / 3);
    EXPECT_FLOAT_EQ(static_cast<float>(v[2]), 5.75f);
}

TEST_F(ProvaCanviaMida, ModeTiesAndReference)
{
    Capa c = Blocs({{3, 3, 7, 7}, {1, 1, 1, 9}}, 2, 2);
    c.nodata = 0;
    EscriuCapa("f", c);
    // In the first block 3 and 7 appear twice each; without flags or reference the lower value
    // wins. The second block has a clear mode, 1, and shows that tie handling leaves such blocks
    // alone.
    ASSERT_EQ(Canvia("f.img", "d.img", -2, CRITERI_MODA), 0);
    EXPECT_EQ(Llegeix("d.img", 2, 1, IMG_BYTE), (std::vector<double>{3, 1}));
    ASSERT_EQ(Canvia("f.img", "d.img", -2, CRITERI_MODA, CANVI_MIDA_NODATA_SI_EMPAT), 0);
    EXPECT_EQ(Llegeix("d.img", 2, 1, IMG_BYTE), (std::vector<double>{0, 1}));

    // A reference of one cell per destination cell (20 x 20 map units).
    struct Cas {
        double ref;
        unsigned flags;
        double esperat;
    };
    // Reference 7 is one of the tied values and wins. Reference 5 is not, so the usual choice, 3,
    // stands, or NODATA with flag 1. Reference 3 settles the tie, so flag 1 has nothing to act on.
    for (const Cas& k : {Cas{7, 0, 7}, Cas{5, 0, 3}, Cas{5, 1, 0}, Cas{3, 1, 3}}) {
        Capa r;
        r.ncol = 2;
        r.nfil = 1;
        // Two cells of 20 by one cover the same 40 x 20 map units as the source's 4 x 2 cells of
        // 10.
        r.costat = 20;
        r.valors = {k.ref, 1};
        EscriuCapa("ref", r);
        ASSERT_EQ(Canvia("f.img", "d.img", -2, CRITERI_MODA, k.flags, "ref.img"), 0);
        EXPECT_EQ(Llegeix("d.img", 2, 1, IMG_BYTE)[0], k.esperat) << k.ref << " " << k.flags;
    }

    // A byte band without NODATA over the whole range: the criterion's
    // NODATA is 256, written as 255, and becomes the band's.
    Capa t = Blocs({{3, 3, 7, 7}, {0, 0, 255, 1}}, 2, 2);
    EscriuCapa("t", t);
    ASSERT_EQ(Canvia("t.img", "u.img", -2, CRITERI_MODA, CANVI_MIDA_NODATA_SI_EMPAT), 0);
    EXPECT_EQ(Llegeix("u.img", 2, 1, IMG_BYTE), (std::vector<double>{255, 0}));
    const auto md = MetaDades("u.img");
    ASSERT_TRUE(md);
    EXPECT_EQ(DonaConjuntBandes(*md)->Bandes[0].TeNODATA, 1);
    EXPECT_EQ(DonaConjuntBandes(*md)->Bandes[0].NODATA, 255);

    // Other types sort the block: the last value of the first longest run.
    Capa e = Blocs({{5, -2, 5, -2}, {8, 8, 8, 1}}, 2, 2);
    e.tipus = "integer";
    // The REL must declare a minimum that covers the negative cells.
    e.minim = -2;
    EscriuCapa("e", e);
    ASSERT_EQ(Canvia("e.img", "g.img", -2, CRITERI_MODA), 0);
    // Sorted, the first block is -2, -2, 5, 5: both runs have length two and the first one gives
    // -2.
    EXPECT_EQ(Llegeix("g.img", 2, 1, IMG_INTEGER), (std::vector<double>{-2, 8}));
}

// Ties broken by a reference raster whose codes differ from the source's:
// the categories are matched by their texts.
TEST_F(ProvaCanviaMida, ModeTiesMatchCategoryTexts)
{
    Capa c = Blocs({{3, 3, 7, 7}, {1, 1, 1, 9}}, 2, 2);
    c.nodata = 0;
    EscriuCapa("f", c);
    // The tied codes of the first block are 3, Forest, and 7, Water.
    AfegeixCategories("f", {std::nullopt, T("Rock"), std::nullopt, T("Forest"), std::nullopt, std::nullopt,
                            std::nullopt, T("Water")});
    struct Cas {
        double ref;
        unsigned flags;
        double esperat;
    };
    // Reference codes: 1 Water, 2 Forest, 3 without text, 4 Sand (not in the source).
    for (const Cas& k : {Cas{1, 1, 7}, Cas{2, 1, 3}, Cas{3, 1, 0}, Cas{4, 1, 0}, Cas{4, 0, 3},
                         // Code 7 is Water in the source but has no text in the reference.
                         Cas{7, 1, 0}}) {
        Capa r;
        r.ncol = 2;
        r.nfil = 1;
        r.costat = 20;
        r.valors = {k.ref, 1};
        EscriuCapa("ref", r);
        // The table and its REL from the previous pass are removed so that each pass creates them
        // anew; in the first pass there is nothing to remove and the call does no harm.
        std::filesystem::remove(Arrel() / "ref.dbf");
        std::filesystem::remove(Arrel() / "ref.rel");
        // Ice, at code 8, makes the table reach past 7, so code 7 is inside the table but without
        // a text, as the last case needs.
        AfegeixCategories("ref", {std::nullopt, T("Water"), T("Forest"), std::nullopt, T("Sand"), std::nullopt,
                                  std::nullopt, std::nullopt, T("Ice")});
        ASSERT_EQ(Canvia("f.img", "d.img", -2, CRITERI_MODA, k.flags, "ref.img"), 0);
        EXPECT_EQ(Llegeix("d.img", 2, 1, IMG_BYTE)[0], k.esperat) << k.ref << " " << k.flags;
    }
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
}

TEST_F(ProvaCanviaMida, ModeOfNodataOnlyDeletesTheDestination)
{
    Capa c = Blocs({{0, 0, 0, 0}}, 2, 1);
    c.nodata = 0;
    EscriuCapa("f", c);
    // The run returns 1 and takes back its output: neither the data file nor its REL may remain.
    EXPECT_EQ(Canvia("f.img", "d.img", -2, CRITERI_MODA), 1);
    EXPECT_EQ(TextsQuadres().back(), "The image has only one value (NODATA). The file will be deleted.");
    EXPECT_FALSE(std::filesystem::exists(Arrel() / "d.img"));
    EXPECT_FALSE(std::filesystem::exists(Arrel() / "dI.rel"));
}

TEST_F(ProvaCanviaMida, CentralValue)
{
    Capa c;
    c.ncol = c.nfil = 4;
    for (int i = 0; i < 16; ++i)
        c.valors.push_back(i + 1);
    c.tipus = "long-RLE";
    EscriuCapa("f", c);
    // The cell taken agrees in the three runs with row F / 2 and column (F - 1) / 2 of the block,
    // in whole divisions: for 2 that is row 1, column 0, hence 5 in the first block.
    ASSERT_EQ(Canvia("f.img", "d.img", -2, CRITERI_VALOR_CENTRAL), 0);
    // Lower left cell of each 2 x 2 block.
    EXPECT_EQ(Llegeix("d.img", 2, 2, IMG_LONG_RLE), (std::vector<double>{5, 7, 13, 15}));
    // Only one 3 x 3 block fits in 4 x 4 cells; its middle is row 1, column 1, which holds 6.
    ASSERT_EQ(Canvia("f.img", "d.img", -3, CRITERI_VALOR_CENTRAL), 0);
    EXPECT_EQ(Llegeix("d.img", 1, 1, IMG_LONG_RLE), (std::vector<double>{6}));
    ASSERT_EQ(Canvia("f.img", "d.img", -4, CRITERI_VALOR_CENTRAL), 0);
    EXPECT_EQ(Llegeix("d.img", 1, 1, IMG_LONG_RLE), (std::vector<double>{10}));  // row 2, column 1
    const auto md = MetaDades("d.img");
    ASSERT_TRUE(md);
    EXPECT_EQ(DonaConjuntBandes(*md)->Bandes[0].Estadistics.Minim, 10);
    EXPECT_NE(md->AspectesTecnics.comment[0].find("Central value (4x4)"), std::string::npos);
}

TEST_F(ProvaCanviaMida, EnlargingRepeatsEncodedRows)
{
    Capa c;
    c.ncol = 3;
    c.nfil = 2;
    c.valors = {1, 2, 2, 7, 7, 7};
    c.tipus = "byte-RLE";
    c.minim = 1;
    c.maxim = 7;
    EscriuCapa("f", c);
    // The criterion passed is the mean, yet enlarging does not use it: the values are repeated and
    // the comment written speaks of pixel duplication.
    ASSERT_EQ(Canvia("f.img", "d.img", 3, CRITERI_MITJANA), 0);
    // Each row is written as pairs of count and value. 1, 2, 2 enlarged by 3 becomes three 1s and
    // six 2s, and the row of 7s a single run of nine.
    const std::string fila0 = Bytes({3, 1, 6, 2}), fila1 = Bytes({9, 7});
    // Comparing raw bytes checks the encoding itself, including that a run never continues from
    // one row into the next.
    EXPECT_EQ(Contingut("d.img"), fila0 + fila0 + fila0 + fila1 + fila1 + fila1);
    const auto md = MetaDades("d.img");
    ASSERT_TRUE(md);
    EXPECT_EQ(DonaConjuntBandes(*md)->Bandes[0].Columnes, 9);
    EXPECT_EQ(DonaConjuntBandes(*md)->Bandes[0].Estadistics.Minim, 1);
    EXPECT_EQ(DonaConjuntBandes(*md)->Bandes[0].Estadistics.Maxim, 7);
    // The extent does not change when enlarging: 3 source cells of 10 still end at 1030.
    EXPECT_DOUBLE_EQ(DonaConjuntBandes(*md)->Bandes[0].Extensio.Env.MaxX, 1030);
    EXPECT_NE(md->AspectesTecnics.comment[0].find("Expansion of file " + Nom("f.img") + "\r\nCriterion: pixel duplication (3x3)"),
              std::string::npos);
    // The criterion line ends with a line break of its own: an empty line follows.
    EXPECT_EQ(md->AspectesTecnics.comment[0],
              "First line\r\nExpansion of file " + Nom("f.img") + "\r\nCriterion: pixel duplication (3x3)\r\n\r\n");

    // Plain integers are converted once per row and written F times.
    c.tipus = "integer";
    c.valors = {-1, 2, 3, 4, 5, 30000};
    EscriuCapa("g", c);
    ASSERT_EQ(Canvia("g.img", "h.img", 2, CRITERI_MITJANA), 0);
    EXPECT_EQ(Llegeix("h.img", 6, 4, IMG_INTEGER),
              (std::vector<double>{-1, -1, 2, 2, 3, 3, -1, -1, 2, 2, 3, 3, 4, 4, 5, 5, 30000, 30000,
                                   4, 4, 5, 5, 30000, 30000}));
}

TEST_F(ProvaCanviaMida, Refusals)
{
    Capa c;
    c.ncol = 1;
    c.nfil = 4;
    c.valors = {1, 2, 3, 4};
    EscriuCapa("f", c);
    // Known contents in the destination let the test see that a refused run does not touch a file
    // already there.
    EscriuFitxer("d.img", "old");
    struct Cas {
        std::string font;
        int factor;
        char criteri;
        std::string missatge;
    };
    const Cas casos[] = {
        {"f.img", -2, 'm', "Contraction factor can't be higher than number of rows or number of colums"},
        {"f.img", 0, 'm', "Parameter '0' is incorrect."},
        {"f.img", 1, 'm', "Parameter '1' is incorrect."},
        {"f.img", -1, 'x', "ContractionCriterion parameter unknown. Must be 'M', 'm' or 'C'."},
        {"f.gif", 2, 'm', "Unsupported raster file type. -> " + Nom("f.gif")},
        {"d.img", 2, 'm', "Cannot open " + Nom("d.img") + " file."},
    };
    for (const Cas& k : casos) {
        // This entry only marks the case of a source that does not exist: cap.img is used in its
        // place, and the text expected is built here instead of being taken from the table.
        if (k.font == "d.img") {
            EXPECT_EQ(Canvia("cap.img", "d.img", k.factor, k.criteri), 1);
            EXPECT_EQ(TextsQuadres().back(), "Cannot open " + Nom("cap.img") + " file.");
            continue;
        }
        EXPECT_EQ(Canvia(k.font, "d.img", k.factor, k.criteri), 1) << k.factor;
        EXPECT_EQ(TextsQuadres().back(), k.missatge);
    }
    // Source and destination are the same name with a valid factor, so the refusal can only come
    // from that.
    EXPECT_EQ(Canvia("f.img", "f.img", 2, 'm'), 1);
    EXPECT_NE(TextsQuadres().back().find("are the same file"), std::string::npos);
    EXPECT_EQ(Contingut("d.img"), "old");

    // Doubles and bits have no shrinking or enlarging here.
    c.tipus = "double";
    // Layer g serves twice: here for its type, and further down its REL is copied for another
    // file.
    EscriuCapa("g", c);
    EXPECT_EQ(Canvia("g.img", "d.img", 2, 'm'), 1);
    EXPECT_EQ(TextsQuadres().back(), "Unsupported raster file type. (double) -> " + Nom("g.img"));
    // A source shorter than its REL says: the old destination stays.
    EscriuFitxer("f.img", "\x01");
    // fI.rel still declares four rows and the file now holds one byte, so the rows run out.
    EXPECT_EQ(Canvia("f.img", "d.img", 2, 'm'), 1);
    EXPECT_EQ(Contingut("d.img"), "old");
    // Metadata that describe no band: the reader finds them incomplete.
    TextsQuadres();
    EscriuFitxer("v.img", "\x01");
    EscriuFitxer("vI.rel", "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n[EXTENT]\nMinX=0\nMaxX=1\nMinY=0\nMaxY=1\n");
    EXPECT_EQ(Canvia("v.img", "d.img", -2, 'm'), 1);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Error reading original metadata file."});
    EXPECT_EQ(Contingut("d.img"), "old");
    // Metadata whose band lies in another file.
    EscriuFitxer("x.img", "\x01");
    // The copied REL names g.img as the band's file, so it has no band for x.img.
    EscriuFitxer("xI.rel", Contingut("gI.rel"));
    EXPECT_EQ(Canvia("x.img", "d.img", -2, 'm'), 1);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Error reading original metadata file.\nCannot continue."});
    EXPECT_EQ(Contingut("d.img"), "old");
}

// The source's metadata must be read whole and describe a binary raster;
// otherwise nothing is written.
TEST_F(ProvaCanviaMida, IncompleteOrNonBinaryMetadataEndTheRun)
{
    Capa c;
    c.ncol = c.nfil = 4;
    c.valors.assign(16, 1);
    c.maxim = 1;
    EscriuCapa("q", c);
    std::string rel = Contingut("qI.rel");
    // Placed just before comment1 so that the key falls inside [OVERVIEW:ASPECTES_TECNICS], the
    // section the message must name.
    rel.insert(rel.find("comment1="), "QualitatJPEG=200\n");
    EscriuFitxer("qI.rel", rel);
    // A vector file described by old documentation: one band, of ASCII text.
    EscriuFitxer("v.vec", "x");
    DocumentacioVector d;
    d.FileTitle = "Wells";
    d.ObjectType = "point";
    d.FileType = 2;
    d.UnitDist = 1;
    d.TipusIdentificador = 2;
    d.IdType = "integer";
    d.RefSystem = "plane";
    d.RefUnits = "m";
    d.MaxX = d.MaxY = 10;
    ASSERT_EQ(EscriuDocumentacio_DVC(d, Nom("v.vec"), std::nullopt), 0);
    EscriuFitxer("d.img", "old");
    TextsQuadres();
    struct Cas {
        const char* font;
        int factor;
        std::vector<std::string> missatges;
    };
    // The reader reports the bad key first and the run then adds its own message; the order is
    // part of the check.
    const std::vector<std::string> mal_valor = {
        "Wrong value 200 in key QualitatJPEG in section [OVERVIEW:ASPECTES_TECNICS] in file " + Nom("qI.rel") + ".",
        "Error reading original metadata file."};
    const Cas casos[] = {
        {"q.img", -2, mal_valor},
        {"q.img", 2, mal_valor},
        {"v.vec", -2, {"It must be a binary file"}},
        {"v.vec", 2, {"It must be a binary file"}},
    };
    // Each source is tried with both signs of the factor, since shrinking and enlarging must both
    // stop before writing the data file or the REL.
    for (const Cas& k : casos) {
        SCOPED_TRACE(std::string(k.font) + " " + std::to_string(k.factor));
        EXPECT_EQ(Canvia(k.font, "d.img", k.factor, CRITERI_MITJANA), 1);
        EXPECT_EQ(TextsQuadres(), k.missatges);
        EXPECT_EQ(Contingut("d.img"), "old");
        EXPECT_FALSE(std::filesystem::exists(Arrel() / "dI.rel"));
    }
}

}  // namespace

// A colour JPEG layer: its three bands of one file shrink together, and the
// destination's REL describes the new file on the same channels.
TEST_F(ProvaCanviaMida, ColourJpegKeepsItsThreeBands)
{
    const int n = 8;
    {
        // The inner block closes the file at its end, after the JPEG writer has been finished, so
        // the layer is complete on disk before it is shrunk.
        FitxerProva f = Fitxer("c.jpg");
        EscriptorFilesJPEG* e = ObreEscriptorFilesJPEG(f.get(), Nom("c.jpg"), 3, 100, n, n);
        ASSERT_NE(e, nullptr);
        // One buffer holds the three planes of a row one after another: red from 0, green from 8
        // and blue from 16, which are the offsets handed over in plans.
        std::vector<uint8_t> pl(3 * n);
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                pl[c] = 200;
                pl[n + c] = 40;
                pl[2 * n + c] = 120;
            }
            PlansFila plans;
            for (int k = 0; k < 3; ++k)
                plans.Pla[k] = pl.data() + k * n;
            ASSERT_EQ(EscriuFilaJPEG(e, plans), 0);
        }
        ASSERT_EQ(TancaEscriptorFilesJPEG(e), 0);
    }
    std::string rel = "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n[OVERVIEW:ASPECTES_TECNICS]\ncolumns=8\nrows=8\n"
                      "[EXTENT]\nMinX=0\nMaxX=80\nMinY=0\nMaxY=80\n[ATTRIBUTE_DATA]\nIndexsNomsCamps=R,G,B\n"
                      "NomCamp_R=r\nNomCamp_G=g\nNomCamp_B=b\n";
    // Channels count from 1 in the REL.
    for (const std::string b : {"r1", "g2", "b3"})
        rel += "[ATTRIBUTE_DATA:" + b.substr(0, 1) + "]\nNomFitxer=c.jpg\ncanal=" + b.substr(1) + "\n";
    // The REL of a .jpg takes the suffix J.rel, where the .img layers use I.rel.
    EscriuFitxer("cJ.rel", rel);

    ASSERT_EQ(Canvia("c.jpg", "d.jpg", -2, CRITERI_MITJANA), 0);
    int ncol = 0, nfil = 0, comp = 0;
    ASSERT_EQ(DonaMidesFitxerJPEG(Nom("d.jpg"), &ncol, &nfil, &comp), 0);
    EXPECT_EQ(ncol, 4);
    EXPECT_EQ(nfil, 4);
    EXPECT_EQ(comp, 3);
    auto md = MetaDades("d.jpg");
    ASSERT_TRUE(md);
    ASSERT_EQ(DonaConjuntBandes(*md)->Bandes.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        const DescriptorBanda& b = DonaConjuntBandes(*md)->Bandes[static_cast<size_t>(k)];
        EXPECT_EQ(b.NomFitxer, Nom("d.jpg"));
        // In memory channels count from 0, so canal=1 in the REL reads as 0.
        EXPECT_EQ(b.Canal, k);
        EXPECT_EQ(b.Columnes, 4);
        EXPECT_DOUBLE_EQ(b.CostatCellaX, 20);
        EXPECT_DOUBLE_EQ(b.resolution, 20);
        // 8 is a multiple of 2 and no cell is dropped, so the extent stays whole: 4 cells of 20
        // make 80.
        EXPECT_DOUBLE_EQ(b.Extensio.Env.MaxX, 80);
        EXPECT_DOUBLE_EQ(b.Extensio.Env.MinY, 0);
    }
    EXPECT_EQ(md->AspectesTecnics.comment[0],
              "Contraction of file " + Nom("c.jpg") + "\r\nGeneralization Criterion: Mean (2x2)\r\n");
    ASSERT_EQ(md->llinatge.Process.size(), 1u);

    // Enlarged from the shrunk layer: the lineage grows by one step.
    ASSERT_EQ(Canvia("d.jpg", "e.jpg", 3, CRITERI_MITJANA), 0);
    ASSERT_EQ(DonaMidesFitxerJPEG(Nom("e.jpg"), &ncol, &nfil, &comp), 0);
    EXPECT_EQ(ncol, 12);
    md = MetaDades("e.jpg");
    ASSERT_TRUE(md);
    ASSERT_EQ(DonaConjuntBandes(*md)->Bandes.size(), 3u);
    EXPECT_EQ(DonaConjuntBandes(*md)->Bandes[2].NomFitxer, Nom("e.jpg"));
    EXPECT_EQ(DonaConjuntBandes(*md)->Bandes[2].Canal, 2);
    // The 80 map units are now shared by 12 columns, while the resolution checked next stays at
    // 20: repeating pixels makes the cells smaller but adds no detail.
    EXPECT_NEAR(DonaConjuntBandes(*md)->Bandes[0].CostatCellaX, 20.0 / 3, 1e-12);
    EXPECT_DOUBLE_EQ(DonaConjuntBandes(*md)->Bandes[0].resolution, 20);
    EXPECT_EQ(md->llinatge.Process.size(), 2u);
    EXPECT_NE(md->AspectesTecnics.comment[0].find("Expansion of file " + Nom("d.jpg") +
                                                  "\r\nCriterion: pixel duplication (3x3)\r\n"),
              std::string::npos);
    // No box may have been shown in the whole test, neither when shrinking nor when enlarging.
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{});
}
