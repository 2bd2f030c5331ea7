// Conversions between a layer's metadata record and its old documentation
// files, the comment lines of those files as comments and process steps, and
// the documentation values of a record.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "dbf/bd4.h"
#include "dbf/param_rel.h"
#include "docrel/valors_comuns_bandes.h"
#include "docrel/categories_banda.h"
#include "docrel/comentaris_rel.h"
#include "docrel/doc_de_md.h"
#include "docrel/docdvc.h"
#include "docrel/md_de_doc.h"
#include "docrel/metadata.h"
#include "docrel/valors_doc.h"
#include "base/cadenes.h"
#include "general/cami.h"
#include "general/datahora.h"
#include "general/jocarac.h"
#include "dbf/tipusrst.h"
#include "prova_metadades_comu.h"

namespace {

// Checks that a layer's metadata record survives being written to its old documentation files and
// read back, and that each conversion step gives the expected values. Helpers build a sample
// vector record, tests write it with EscriuMetaDades and read it with LlegeixMetaDades, and
// ComparaVector compares the two. Other tests call the comment parser, the title splitter and the
// value formatters directly. The fixture resets process-wide state around each test, namely the
// documentation cache, the default character sets and the parameter file path. Tests that reuse
// file names must also reset the INI cache between passes.
class ProvaDocMetaDades : public ProvaMetadades {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the resets of this class run
        // while the base environment still exists.
        ProvaMetadades::SetUp();
        UsaDefecte();
        ReiniciaDocDvc();
        PosaJocsCaracPerDefecte("1252", "1252");
    }
    void TearDown() override
    {
        ReiniciaDocDvc();
        ReiniciaParametresREL();
        ReiniciaConversorsJocCarac();
        // One test points this path at its own parameter file. Left set, it would lead later tests
        // to that file.
        CamiFitxerParametres.reset();
        ProvaMetadades::TearDown();
    }
};

// Text that yields no interval gives a default interval instead of a failure, so a mistyped
// literal only shows up when a later comparison of dates fails.
IntervalDataHora Data(const std::string& text)
{
    std::vector<IntervalDataHora> d = LlegeixLlistaIntervalsDates(text, "", "", "", 0);
    return d.empty() ? IntervalDataHora{} : d[0];
}

// Does the reverse of Data, so dates can be compared as text. The span views the single argument
// in place and must not outlive the call.
std::string TextData(const IntervalDataHora& d)
{
    std::string text;
    FormataLlistaIntervalsDates(text, std::span<const IntervalDataHora>(&d, 1));
    return text;
}

// A step of a topology program with its six tolerances.
ProcesLlinatge PasGorvel()
{
    ProcesLlinatge p;
    p.history = "GORVEL rius.arc /T";
    p.date = Data("20200304 10203000Z");
    // None of the six values is zero, because the comment reader drops zero tolerances and the
    // sizes would then differ after a round trip. The values are exact in float as well as double.
    // The largest, Dangle 4, is what the maximum tolerance tests expect.
    const std::pair<const char*, double> t[] = {{"Precision", 0.5}, {"Pseudogen", 0.25}, {"Arc snap", 1},
                                                {"Undershoot", 2},  {"Node snap", 3},    {"Dangle", 4}};
    for (const auto& [nom, valor] : t)
        p.Tolerance.push_back(ToleranciaProces{nom, valor});
    return p;
}

// A vector record of the kind with every field the documentation keeps.
std::unique_ptr<MetaDadesCapa> RegistreVector(uint8_t objectes)
{
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    md->VisioGeneral.objects = objectes;
    md->AspectesTecnics.TipusFitxer = 1;
    // The quotes in the title have to come back unchanged from the text file.
    md->Identificacio.DatasetTitle[0] = "Rius \"grans\"";
    md->SRHoritzontal.HorizontalSystemDefinition = 1;
    md->SRHoritzontal.unitats = md->SRHoritzontal.unitatsY = "m";
    md->SRHoritzontal.resolution = md->SRHoritzontal.ResolutionY = 0.5;
    md->SRHoritzontal.ResolutionUnits = "m";
    AfegeixExactitudPosicional(md->SRHoritzontal.qualitat, "2.5", "m");
    md->Extensio.Env = Envolupant{400000, 400100.5, 4600000, 4600050.25};
    // The two high bytes are different characters in sets 1252 and 850, yet the round trip must
    // return them under both. The final line break matters too: the reader ends each comment line
    // with one, and the texts are compared exactly.
    md->AspectesTecnics.comment[0] = "first line\r\nsecond line, \xe0 and \xe7\r\n";
    md->llinatge.Process.push_back(PasGorvel());
    return md;
}

// Looks the value up under three message texts, which is where AfegeixExactitudPosicional is
// expected to have stored it.
std::string ValorPosicional(const ArbreQualitat& a)
{
    return DonaValorMesuraArbreQualitat(a, stb(0, msg::ExactitudPosicional), stb(0, msg::ExactitudHoritzontalRelativa),
                                        stb(0, msg::T_RMS));
}

// What a vector round trip keeps.
void ComparaVector(const MetaDadesCapa& a, const MetaDadesCapa& b)
{
    EXPECT_EQ(b.Identificacio.DatasetTitle[0], a.Identificacio.DatasetTitle[0]);
    EXPECT_EQ(b.SRHoritzontal.HorizontalSystemDefinition, a.SRHoritzontal.HorizontalSystemDefinition);
    EXPECT_EQ(b.SRHoritzontal.unitats, a.SRHoritzontal.unitats);
    // RegistreVector leaves the vertical units unset. Reading the documentation fills them from
    // its single reference unit, hence the comparison with the horizontal ones.
    EXPECT_EQ(b.SRVertical.unitats, a.SRHoritzontal.unitats);
    EXPECT_DOUBLE_EQ(b.SRHoritzontal.resolution, a.SRHoritzontal.resolution);
    EXPECT_EQ(b.SRHoritzontal.ResolutionUnits, a.SRHoritzontal.ResolutionUnits);
    EXPECT_EQ(ValorPosicional(b.SRHoritzontal.qualitat), ValorPosicional(a.SRHoritzontal.qualitat));
    EXPECT_DOUBLE_EQ(b.Extensio.Env.MinX, a.Extensio.Env.MinX);
    EXPECT_DOUBLE_EQ(b.Extensio.Env.MaxX, a.Extensio.Env.MaxX);
    EXPECT_DOUBLE_EQ(b.Extensio.Env.MinY, a.Extensio.Env.MinY);
    EXPECT_DOUBLE_EQ(b.Extensio.Env.MaxY, a.Extensio.Env.MaxY);
    EXPECT_EQ(b.AspectesTecnics.comment[0], a.AspectesTecnics.comment[0]);
    // The record's steps, then the one the writer adds.
    ASSERT_EQ(b.llinatge.Process.size(), a.llinatge.Process.size() + 1);
    for (size_t i = 0; i < a.llinatge.Process.size(); ++i) {
        const ProcesLlinatge& p = a.llinatge.Process[i];
        const ProcesLlinatge& q = b.llinatge.Process[i];
        EXPECT_EQ(q.history, p.history);
        EXPECT_EQ(TextData(q.date), TextData(p.date));
        ASSERT_EQ(q.Tolerance.size(), p.Tolerance.size());
        for (size_t t = 0; t < p.Tolerance.size(); ++t) {
            EXPECT_EQ(q.Tolerance[t].name, p.Tolerance[t].name);
            EXPECT_DOUBLE_EQ(q.Tolerance[t].value, p.Tolerance[t].value);
        }
    }
    // The step added by the writer carries no tolerances, which tells it apart from the PasGorvel
    // step before it.
    EXPECT_TRUE(b.llinatge.Process.back().Tolerance.empty());
}

}  // namespace

// ---- round trips through the documentation files ----

TEST_F(ProvaDocMetaDades, VectorLayersComeBackFromTheirDocumentation)
{
    // Both passes write the same file names, so the second overwrites the files of the first under
    // another character set.
    for (const char* joc : {"1252", "850"}) {
        PosaJocsCaracPerDefecte(joc, joc);
        SCOPED_TRACE(joc);
        // Points.
        {
            std::unique_ptr<MetaDadesCapa> md = RegistreVector('T');
            // The documentation keeps a title on one line, so the line break inside it comes back
            // as one blank: "deep"\r\nnorth is read as "deep" north.
            md->Identificacio.DatasetTitle[0] = "Wells \"deep\"\r\nnorth";
            ASSERT_EQ(EscriuMetaDades(Nom("pous.pnt"), *md, nullptr, nullptr, ESCRIU_MD_DOCUMENTACIO), 0)
                << Transcripcio();
            ASSERT_TRUE(std::filesystem::exists(Cami("pous.dvt")));
            std::unique_ptr<MetaDadesCapa> r;
            ASSERT_EQ(LlegeixMetaDades(Nom("pous.pnt"), r, nullptr, LLEGEIX_MD_SENSE_TAULA), 0) << Transcripcio();
            ASSERT_TRUE(r);
            EXPECT_EQ(r->VisioGeneral.objects, 'T');
            EXPECT_EQ(r->Identificacio.DatasetTitle[0], "Wells \"deep\" north");
            // The changed title has just been checked, so it is copied into the expected record.
            // Otherwise ComparaVector would fail on the line break that was replaced.
            md->Identificacio.DatasetTitle[0] = r->Identificacio.DatasetTitle[0];
            ComparaVector(*md, *r);
        }
        // Arcs with the polygon files built from them, names with blanks.
        {
            std::unique_ptr<MetaDadesCapa> md = RegistreVector('A');
            // Two files, one in a subfolder with blanks in its path, show that the list is split
            // correctly, keeps its order and gives absolute paths again.
            md->AspectesTecnics.Ciclat = {DonaCamiAbsolut(Nom("p1.pol")), DonaCamiAbsolut(Nom("sub dir\\p 2.pol"))};
            ASSERT_EQ(EscriuMetaDades(Nom("rius.arc"), *md, nullptr, nullptr, ESCRIU_MD_DOCUMENTACIO), 0)
                << Transcripcio();
            std::unique_ptr<MetaDadesCapa> r;
            // Here the documentation file itself is named, while the other blocks read through the
            // layer file. Both ways must lead to the same record.
            ASSERT_EQ(LlegeixMetaDades(Nom("rius.dva"), r, nullptr, LLEGEIX_MD_SENSE_TAULA), 0) << Transcripcio();
            ASSERT_TRUE(r);
            EXPECT_EQ(r->VisioGeneral.objects, 'A');
            EXPECT_EQ(r->AspectesTecnics.Ciclat, md->AspectesTecnics.Ciclat);
            ComparaVector(*md, *r);
        }
        // Polygons with their arc file.
        {
            std::unique_ptr<MetaDadesCapa> md = RegistreVector('P');
            md->AspectesTecnics.ArcSource = DonaCamiAbsolut(Nom("riu net.arc"));
            ASSERT_EQ(EscriuMetaDades(Nom("conques.pol"), *md, nullptr, nullptr, ESCRIU_MD_DOCUMENTACIO), 0)
                << Transcripcio();
            std::unique_ptr<MetaDadesCapa> r;
            ASSERT_EQ(LlegeixMetaDades(Nom("conques.pol"), r, nullptr, LLEGEIX_MD_SENSE_TAULA), 0)
                << Transcripcio();
            ASSERT_TRUE(r);
            EXPECT_EQ(r->VisioGeneral.objects, 'P');
            EXPECT_EQ(r->AspectesTecnics.ArcSource, md->AspectesTecnics.ArcSource);
            ComparaVector(*md, *r);
        }
        // A vector exchange file: its one band keeps its identifier type.
        {
            std::unique_ptr<MetaDadesCapa> md = RegistreVector('A');
            md->AspectesTecnics.TipusFitxer = 2;  // vector exchange files are text
            ConjuntBandes& cb = PosaConjuntBandes(*md);
            cb.Bandes = CreaVectorBandes(1);
            cb.Bandes[0].NomFitxer = DonaCamiAbsolut(Nom("v.vec"));
            // The identifier type is held as the data type of the only band, so code 30 must still
            // be there after reading.
            DonaTipusDadaRasterDeCodi(cb.Bandes[0].TipusDades, 30);
            cb.Bandes[0].Extensio.Env = md->Extensio.Env;
            ASSERT_EQ(EscriuMetaDades(Nom("v.vec"), *md, nullptr, nullptr, 0), 0) << Transcripcio();
            ASSERT_TRUE(std::filesystem::exists(Cami("v.dvc")));
            std::unique_ptr<MetaDadesCapa> r;
            // Read with no options, since LLEGEIX_MD_SENSE_TAULA would leave a vector file without
            // bands and there would be no identifier type to check.
            ASSERT_EQ(LlegeixMetaDades(Nom("v.vec"), r, nullptr, 0), 0) << Transcripcio();
            ASSERT_TRUE(r);
            EXPECT_EQ(r->VisioGeneral.objects, 'A');
            const std::vector<DescriptorBanda>& b = DonaBandesMetaDades(*r);
            ASSERT_EQ(b.size(), 1u);
            ASSERT_TRUE(b[0].TipusDades);
            EXPECT_EQ(b[0].TipusDades->Codi, 30);
            // No resolution was given to the band above. The 0.5 is the layer's own, passed on to
            // the band by the reader.
            EXPECT_DOUBLE_EQ(b[0].resolution, 0.5);
            ComparaVector(*md, *r);
        }
        EXPECT_EQ(Quadres(), 0) << Transcripcio();
        // Without these resets the second pass could be answered from data cached in the first one
        // instead of from the files just written.
        ReiniciaCauINI();
        ReiniciaDocDvc();
        ReiniciaEstatLlinatge();
    }
}

TEST_F(ProvaDocMetaDades, ThreeBandRasterComesBackFromThreeDocFiles)
{
    // Three bands of 10 columns by 5 rows. The size agrees with the extents and cell sizes set
    // below: 10 cells of 10 make 100 across, and 5 make 50 up.
    std::unique_ptr<MetaDadesCapa> md =
        CreaMetaDadesRaster(1, std::nullopt, std::string("m"), 3, std::nullopt, 10, 5, true, 1, std::nullopt);
    ASSERT_TRUE(md);
    md->Identificacio.DatasetTitle[0] = "Landsat TM";
    md->AspectesTecnics.TipusFitxer = 1;
    std::vector<DescriptorBanda>& b = ConjuntBandesDe(*md).Bandes;
    for (size_t i = 0; i < 3; ++i) {
        b[i].NomFitxer = DonaCamiAbsolut(Nom(FormataCadena("scene_b%zu.img", i + 1)));
        b[i].DescripcioBanda[0] = FormataCadena("band %zu", i + 1);
        // Each band is moved 10 further up, so the third spans 20 to 70 in Y. Different extents
        // prove that each band gets the values of its own file and not those of a shared layer
        // extent.
        b[i].Extensio.Env = Envolupant{0, 100, 10.0 * static_cast<double>(i), 50 + 10.0 * static_cast<double>(i)};
        b[i].CostatCellaX = b[i].CostatCellaY = 10;
        b[i].TractamentVariable = TRACTAMENT_QUANTITATIU_CONTINU;
        b[i].unitats = "DN";
        b[i].Estadistics.Minim = 1;
        b[i].Estadistics.Maxim = 200;
        EscriuFitxer(Cami(FormataCadena("scene_b%zu.img", i + 1)), std::string(50, '\0'));
    }
    // The cell type is changed before the NODATA value is set, because -9999 does not fit in the
    // byte cells that the raster is created with.
    DonaTipusDadaRasterDeCodi(b[1].TipusDades, 2);
    PosaNODATABanda(*md, 1, 1, -9999, std::string("no data"));
    // Band 3 is categorical, with its category table.
    b[2].TractamentVariable = TRACTAMENT_CATEGORIC;
    auto taula = std::make_unique<BD4>();
    // The middle category has no text on purpose. The gap must survive as a missing value at index
    // 1 and not shift "forest" down.
    const VectorTextos textos{std::string("water"), std::nullopt, std::string("forest")};
    ASSERT_EQ(CreaTaulaCategories(*taula, DonaCamiAbsolut(Nom("cats.img")), "cover", &textos, textos.size(), nullptr,
                                  false, 0, 1, true, nullptr, nullptr),
              0);
    // The band's join takes over the table here, and taula is null from this point on.
    b[2].join.Afegeix(std::move(taula));
    b[2].ModeBanda = MODE_CAMP_AMB_JOINS;
    ActualitzaValorsComunsBandes(*md);
    // The REL that lists the bands, without metadata.
    Posa("scene_bI.rel", "[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=1,2,3\r\nNomCamp_1=1\r\nNomCamp_2=2\r\nNomCamp_3=3\r\n"
                         "[ATTRIBUTE_DATA:1]\r\nNomFitxer=scene_b1.img\r\n[ATTRIBUTE_DATA:2]\r\nNomFitxer=scene_b2.img\r\n"
                         "[ATTRIBUTE_DATA:3]\r\nNomFitxer=scene_b3.img\r\n");
    ASSERT_EQ(EscriuMetaDades(Nom("scene_bI.rel"), *md, nullptr, nullptr, ESCRIU_MD_DOCUMENTACIO), 0)
        << Transcripcio();
    for (const char* f : {"scene_b1.doc", "scene_b2.doc", "scene_b3.doc"})
        ASSERT_TRUE(std::filesystem::exists(Cami(f))) << f;
    // The title in each file joins the layer title and the band description, as in "Landsat TM
    // (band 2)". The reader has to split it again, which gives "Landsat TM" for the layer and
    // "band 2" for the band.
    EXPECT_NE(LlegeixFitxer(Cami("scene_b2.doc")).find("file title  : Landsat TM (band 2)\r\n"), std::string::npos);

    std::unique_ptr<MetaDadesCapa> r;
    ASSERT_EQ(LlegeixMetaDades(Nom("scene_bI.rel"), r, nullptr, 0), 0) << Transcripcio();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->VisioGeneral.objects, 'I');
    EXPECT_EQ(r->Identificacio.DatasetTitle[0], "Landsat TM");
    EXPECT_EQ(r->SRHoritzontal.HorizontalSystemDefinition, 1);
    EXPECT_EQ(r->SRHoritzontal.unitats, "m");
    const std::vector<DescriptorBanda>& rb = DonaBandesMetaDades(*r);
    ASSERT_EQ(rb.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rb[i].NomFitxer, b[i].NomFitxer);
        ASSERT_TRUE(rb[i].TipusDades);
        EXPECT_EQ(rb[i].TipusDades->Codi, b[i].TipusDades->Codi);
        EXPECT_EQ(rb[i].Columnes, 10);
        EXPECT_EQ(rb[i].Files, 5);
        EXPECT_DOUBLE_EQ(rb[i].Extensio.Env.MinY, b[i].Extensio.Env.MinY);
        EXPECT_DOUBLE_EQ(rb[i].Extensio.Env.MaxY, b[i].Extensio.Env.MaxY);
        EXPECT_DOUBLE_EQ(rb[i].CostatCellaX, 10);
        // Only the second band was given a NODATA value, so this also checks that the other two do
        // not gain one.
        EXPECT_EQ(rb[i].TeNODATA, b[i].TeNODATA);
    }
    EXPECT_EQ(rb[0].DescripcioBanda[0], "band 1");
    EXPECT_EQ(rb[1].DescripcioBanda[0], "band 2");
    EXPECT_EQ(rb[0].unitats, "DN");
    EXPECT_DOUBLE_EQ(rb[0].Estadistics.Maxim, 200);
    EXPECT_DOUBLE_EQ(rb[1].NODATA, -9999);
    EXPECT_EQ(rb[1].DefinicioNODATA, "no data");
    // The categorical band gets its description from the value units and a new table.
    EXPECT_EQ(rb[2].TractamentVariable, TRACTAMENT_CATEGORIC);
    // The text appears twice because a categorical band writes its own name as value units. The
    // title gives "band 3", the units give "band 3" again, and the reader puts the second in
    // brackets.
    EXPECT_EQ(rb[2].DescripcioBanda[0], "band 3 (band 3)");
    VectorTextos categories;
    size_t n = 0;
    ASSERT_EQ(CreaLlistaCategoriesBanda(&categories, &n, nullptr, ", ", *r, 2, nullptr), 0);
    // The count includes the category without text, so it is three and not two.
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(categories[0], "water");
    EXPECT_FALSE(categories[1]);
    EXPECT_EQ(categories[2], "forest");
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
}

// ---- comment lines of old documentation ----

TEST_F(ProvaDocMetaDades, CommentLinesBecomeCommentsAndProcessSteps)
{
    std::string text;
    AfegeixLiniaComentari_DOC(text, "made by hand");
    // The arguments follow the order of the names in PasGorvel. Undershoot and Dangle are 0 here,
    // so four tolerances remain, with Arc snap at index 2 and Node snap at index 3. They belong to
    // the step whose lines come next.
    AfegeixComentariTolerancies(text, 0.5f, 0.25f, 1, 0, 3, 0);
    // A step takes two lines, a heading with the date and a colon and then the command after an
    // arrow. The heading is accepted in English, Catalan and Spanish, as the three steps here
    // show.
    AfegeixLiniaComentari_DOC(text, "Command 20200304 10203000Z :");
    AfegeixLiniaComentari_DOC(text, "   -> C:\\Orvalis\\GORVEL.exe rius.arc");
    // A step repeated by a later run is read once.
    AfegeixLiniaComentari_DOC(text, "Comanda 20210101 :");
    AfegeixLiniaComentari_DOC(text, "   -> C:\\Orvalis\\GORVEL.exe rius.arc");
    AfegeixLiniaComentari_DOC(text, "Comando 20220202 :");
    AfegeixLiniaComentari_DOC(text, "   -> PASTRO a b");
    // An empty line is part of the comment and must come back as an empty line.
    AfegeixLiniaComentari_DOC(text, "");
    // This begins like a heading but has no date and colon, so it has to stay ordinary comment
    // text.
    AfegeixLiniaComentari_DOC(text, "Command 1 is not a step");

    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    md->VisioGeneral.objects = 'A';
    md->AspectesTecnics.comment[1] = "old";
    // The 0.125 is the tolerance given apart from the comments. The first step keeps the four of
    // its own, and the second, which has none, receives this one.
    ASSERT_EQ(LlegeixComentarisDocumentacio(*md, text, 0.125, "\r\n", "ICGC"), 0);
    // Only the free lines are left, each ended with the separator passed in. The tolerance and
    // step lines have moved to the process list, and the old text of the second language is
    // cleared.
    EXPECT_EQ(md->AspectesTecnics.comment[0], "made by hand\r\n\r\nCommand 1 is not a step\r\n");
    EXPECT_EQ(md->AspectesTecnics.comment[1], "");
    const std::vector<ProcesLlinatge>& p = md->llinatge.Process;
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].history, "C:\\Orvalis\\GORVEL.exe rius.arc");
    EXPECT_EQ(TextData(p[0].date), "20200304 10203000Z");
    ASSERT_EQ(p[0].Organisme.size(), 1u);
    EXPECT_EQ(p[0].Organisme[0].role, 6);
    // The zero tolerances are dropped.
    ASSERT_EQ(p[0].Tolerance.size(), 4u);
    EXPECT_EQ(p[0].Tolerance[0].name, "Precision");
    EXPECT_DOUBLE_EQ(p[0].Tolerance[0].value, 0.5);
    EXPECT_EQ(p[0].Tolerance[2].name, "Arc snap");
    EXPECT_EQ(p[0].Tolerance[3].name, "Node snap");
    EXPECT_DOUBLE_EQ(p[0].Tolerance[3].value, 3);
    EXPECT_EQ(p[1].history, "PASTRO a b");
    EXPECT_EQ(TextData(p[1].date), "20220202");
    ASSERT_EQ(p[1].Tolerance.size(), 1u);
    EXPECT_DOUBLE_EQ(p[1].Tolerance[0].value, 0.125);

    // Without steps, a tolerance makes one for points, arcs and nodes.
    for (const auto& [objectes, n] : std::vector<std::pair<char, size_t>>{{'T', 1}, {'N', 2}, {'P', 0}}) {
        std::unique_ptr<MetaDadesCapa> m = CreaMetaDades();
        m->VisioGeneral.objects = static_cast<uint8_t>(objectes);
        LlegeixComentarisDocumentacio(*m, "comment     : plain\r\n", 2, "\n", nullptr);
        EXPECT_EQ(m->AspectesTecnics.comment[0], "plain\n");
        ASSERT_EQ(m->llinatge.Process.size(), n ? 1u : 0u) << objectes;
        if (n) {
            EXPECT_EQ(m->llinatge.Process[0].Tolerance.size(), n);
            // A null organisation leaves the new step without a processor.
            EXPECT_TRUE(m->llinatge.Process[0].Organisme.empty());
        }
    }
    // Tolerance -1 keeps what the record held and reads no tolerance.
    md->AspectesTecnics.comment[1] = "kept";
    LlegeixComentarisDocumentacio(*md, "comment     : more\n", -1, "\n", nullptr);
    EXPECT_EQ(md->AspectesTecnics.comment[1], "kept");
    EXPECT_EQ(md->llinatge.Process.size(), 2u);
}

// Both functions return 0 even when they store nothing, so a caller can only tell from the tree
// whether a measure was added. Zero counts as a valid accuracy, while negative numbers and words
// do not.
TEST_F(ProvaDocMetaDades, AccuracyMeasuresOnlyFromNonNegativeNumbers)
{
    const std::vector<std::pair<std::string, bool>> casos = {
        {"5", true}, {" 2.5", true}, {"+1", true}, {".5", true}, {"0", true},
        {"-1", false}, {"unknown", false}, {"", false}, {"abc", false}};
    for (const auto& [valor, posat] : casos) {
        ArbreQualitat a, b;
        EXPECT_EQ(AfegeixExactitudPosicional(a, valor, "m"), 0);
        EXPECT_EQ(AfegeixExactitudValors(b, valor, "DN"), 0);
        EXPECT_EQ(!a.Parameter.empty(), posat) << valor;
        EXPECT_EQ(!b.Parameter.empty(), posat) << valor;
        if (posat) {
            // The measure keeps the text as it was written apart from outer blanks: " 2.5" becomes
            // "2.5", but "+1" keeps its sign.
            EXPECT_EQ(ValorPosicional(a), Retalla(valor));
            EXPECT_EQ(a.Parameter[0].Indicator[0].Measure[0].TypeValues, 'F');
            EXPECT_EQ(a.Parameter[0].Indicator[0].Measure[0].ResultUnits, "m");
        }
    }
}

TEST_F(ProvaDocMetaDades, CopyOfARecordKeepsCommentsInEveryLanguage)
{
    // The first language listed uses keys without a suffix, and the others add theirs, as in
    // comment_spa1. The number at the end of a key is the line within the comment.
    Posa("aT.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n"
                   "[METADADES]\r\nMDIdiom=cat,spa,eng\r\n"
                   "[OVERVIEW:ASPECTES_TECNICS]\r\ncomment1=linia u\r\ncomment2=linia dos\r\n"
                   "comment_spa1=l\xednea uno\r\ncomment_eng1=line one\r\n");
    ASSERT_EQ(CopiaMetaDadesREL(Nom("bT.rel"), Nom("aT.rel"), LLEGEIX_MD_SENSE_TAULA), 0) << Transcripcio();
    const std::string b = Desa("bT.rel");
    EXPECT_NE(b.find("comment1=linia u\r\n"), std::string::npos) << b << Transcripcio();
    EXPECT_NE(b.find("comment2=linia dos\r\n"), std::string::npos) << b;
    EXPECT_NE(b.find("comment_spa1=l\xednea uno\r\n"), std::string::npos) << b;
    EXPECT_NE(b.find("comment_eng1=line one\r\n"), std::string::npos) << b;
    // The cache is cleared so that the record of the copy is read from the file and not from what
    // the copying left in memory.
    ReiniciaCauINI();
    std::unique_ptr<MetaDadesCapa> a, c;
    LlegeixMetaDades(Nom("aT.rel"), a, nullptr, LLEGEIX_MD_SENSE_TAULA);
    LlegeixMetaDades(Nom("bT.rel"), c, nullptr, LLEGEIX_MD_SENSE_TAULA);
    ASSERT_TRUE(a && c);
    EXPECT_EQ(c->AspectesTecnics.comment, a->AspectesTecnics.comment);
}

// ---- records from documentation ----

TEST_F(ProvaDocMetaDades, BandTitlesGiveTheLayerTitle)
{
    struct Cas {
        std::vector<std::string> titols;
        std::string capa;
        std::vector<std::string> bandes;
    };
    // The layer title is the part shared by all the band titles, compared without regard to case
    // and spelt as in the first. What remains names the band, without its round or square
    // brackets. Brackets in the shared part stay, as in "Map (v2)". When nothing is shared the
    // first title is used, and a single title is kept whole.
    const std::vector<Cas> casos = {
        {{"Landsat TM (band 1)", "Landsat TM (band 2)", "Landsat TM (band 3)"}, "Landsat TM",
         {"band 1", "band 2", "band 3"}},
        {{"landsat tm [b1]", "Landsat TM [b2]"}, "landsat tm", {"b1", "b2"}},
        {{"Band A", "Band B"}, "Band", {"A", "B"}},
        {{"North", "South"}, "North", {"", ""}},
        {{"Map (v2) red", "Map (v2) blue"}, "Map (v2)", {"red", "blue"}},
        {{"Rivers (1990)"}, "Rivers (1990)", {""}},
        {{"  ", ""}, "", {"", ""}},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.titols[0]);
        // Sized once before the loop, because punters holds addresses of its elements and growing
        // the vector would leave them dangling.
        std::vector<DocumentacioRaster> docs(c.titols.size());
        std::vector<const DocumentacioRaster*> punters;
        std::vector<std::string> fitxers;
        for (size_t i = 0; i < docs.size(); ++i) {
            docs[i].FileTitle = c.titols[i];
            docs[i].RefSystem = "plane";
            docs[i].RefUnits = "desconegut";
            docs[i].Columns = 2;
            docs[i].Rows = 2;
            docs[i].MaxX = docs[i].MaxY = 2;
            docs[i].CostatCellaX = docs[i].CostatCellaY = 1;
            docs[i].TipusCella = 1;
            // The first band says "none" and must end without NODATA. The others give a number,
            // which has to arrive both as a value and as text.
            docs[i].FlagValue = i == 0 ? "none" : "-9999";
            docs[i].MinValue = 1e300;
            // An infinite maximum is not kept. The band ends with 1e300 as minimum and -1e300 as
            // maximum, an inverted range that holds no value.
            docs[i].MaxValue = std::numeric_limits<double>::infinity();
            punters.push_back(&docs[i]);
            fitxers.push_back(DonaCamiAbsolut(Nom(FormataCadena("t%zu.img", i))));
        }
        std::unique_ptr<MetaDadesCapa> md = CreaMetaDadesDeDocumentacio_DOC(punters, fitxers, "\r\n", nullptr, 0);
        ASSERT_TRUE(md);
        EXPECT_EQ(md->Identificacio.DatasetTitle[0], c.capa);
        EXPECT_EQ(md->SRHoritzontal.HorizontalSystemDefinition, 1);
        EXPECT_EQ(md->SRHoritzontal.unitats, "?");
        const std::vector<DescriptorBanda>& b = DonaBandesMetaDades(*md);
        ASSERT_EQ(b.size(), c.bandes.size());
        for (size_t i = 0; i < b.size(); ++i) {
            // For titles with nothing in common only the layer title and the number of bands are
            // checked, so the empty strings in that case are not compared.
            if (c.capa != "North") {
                EXPECT_EQ(b[i].DescripcioBanda[0], c.bandes[i]);
            }
            EXPECT_EQ(b[i].TeNODATA, i == 0 ? 0 : 1);
            EXPECT_EQ(b[i].Estadistics.Minim, 1e300);
            EXPECT_EQ(b[i].Estadistics.Maxim, -1e300);
        }
        if (b.size() > 1) {
            EXPECT_DOUBLE_EQ(b[1].NODATA, -9999);
            EXPECT_EQ(b[1].TextNODATA, "-9999");
        }
    }
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
    // With no documentation there is nothing to build from, and the result is null rather than an
    // empty record.
    EXPECT_FALSE(CreaMetaDadesDeDocumentacio_DOC({}, {}, "\r\n", nullptr, 0));
}

TEST_F(ProvaDocMetaDades, VectorFileKindAndIdentifierType)
{
    DocumentacioVector d;
    d.FileTitle = "Camins";
    d.ObjectType = "line";
    // IdType is left blank next to a type number of 3. The builder reports the parameter, falls
    // back to text identifiers and still returns a record.
    d.TipusIdentificador = 3;
    d.RefSystem = "Grafic-Orvalis";
    d.RefUnits = "unknown";
    d.Resolution = "5";
    d.MaxX = d.MaxY = 10;
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDadesDeDocumentacio_DVC(d, 'V', DonaCamiAbsolut(Nom("c.vec")), "\r\n");
    ASSERT_TRUE(md);
    EXPECT_EQ(md->VisioGeneral.objects, 'A');
    EXPECT_EQ(md->SRHoritzontal.HorizontalSystemDefinition, 2);
    EXPECT_EQ(md->SRHoritzontal.unitats, "?");
    EXPECT_EQ(md->SRHoritzontal.resolution, 0);  // a graphic system has none
    const std::vector<DescriptorBanda>& b = DonaBandesMetaDades(*md);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].Nom, "1");
    ASSERT_TRUE(b[0].TipusDades);
    EXPECT_EQ(b[0].TipusDades->Codi, TIPUS_DADA_BANDA_TEXT);
    // Each comparison of this kind expects just the messages raised since the previous one, so the
    // checks depend on their order.
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Parameter 'IdType' is incorrect."});
    // Object types must match a known word exactly. The plural is reported and leaves the kind at
    // 0, but the record is still built.
    d.ObjectType = "lines";
    // With only the layer requested no band set is created, so the identifier type is not examined
    // and its message does not appear again.
    md = CreaMetaDadesDeDocumentacio_DVC(d, 'V', DonaCamiAbsolut(Nom("c.vec")), "\r\n", nullptr, MD_DE_DOC_NOMES_CAPA);
    ASSERT_TRUE(md);
    EXPECT_EQ(md->VisioGeneral.objects, 0);
    EXPECT_FALSE(DonaConjuntBandes(*md));
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{
                                  "Object type must be \"point\", \"line\", \"arc\", \"node\" or \"polygon\""});
    // A raster kind cannot be built from vector documentation, so here the result is null.
    EXPECT_FALSE(CreaMetaDadesDeDocumentacio_DVC(d, 'I', Nom("c.img"), "\r\n"));
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Still not implemented."});
    for (const char* t : {"unknown", "DESCONEGUT", "desconeguda", "desconegudes", "Unspecified"})
        EXPECT_EQ(EsTextDesconegut(t), 1) << t;
    // The whole text must match, in any case of letters. "?" does not count, although the record
    // itself uses it to mark unknown units.
    for (const char* t : {"", "unknow", "none", "?"})
        EXPECT_EQ(EsTextDesconegut(t), 0) << t;
}

// The reader builds a layer from its old documentation with the user's
// organisation as processor of the steps rebuilt from the comments, and its
// option bit 0 (no attribute table) leaves a raster or a vector file without
// bands.
TEST_F(ProvaDocMetaDades, ReaderGivesTheBuildersTheOrganisationAndItsOptions)
{
    Posa("Orvalis.par", "[ORGANISME]\r\nOrganisationName=ICGC\r\n");
    // The path has to be set before the user's organisation is reset, so that the next request for
    // it reads this file.
    CamiFitxerParametres = Nom("Orvalis.par");
    ReiniciaOrganismeUsuari();
    // One byte for each cell of the 10 by 5 raster described in the documentation below.
    EscriuFitxer(Cami("r.img"), std::string(50, '\0'));
    Posa("r.doc", "file title  : Cover\r\ndata type   : byte\r\nfile type   : binary\r\ncolumns     : 10\r\n"
                  "rows        : 5\r\nref. system : plane\r\nref. units  : m\r\nunit dist.  : 1.000000\r\n"
                  "min. X      : 0\r\nmax. X      : 100\r\nmin. Y      : 0\r\nmax. Y      : 50\r\n"
                  "pos'n error : unknown\r\nresolution  : 10\r\nmin. value  : 0\r\nmax. value  : 9\r\n"
                  "value units : DN\r\nvalue error : unknown\r\nflag value  : none\r\nflag def'n  : none\r\n"
                  "legend cats : 0\r\ncomment     : Command 20200304 :\r\ncomment     :    -> PASTRO a b\r\n");
    // The content is not a vector file, so whatever the record holds must come from the
    // documentation written next to it.
    EscriuFitxer(Cami("v.vec"), "x");
    DocumentacioVector d;
    d.FileTitle = "Paths";
    d.ObjectType = "line";
    d.FileType = 2;
    d.UnitDist = 1;
    d.IdType = "integer";
    d.TipusIdentificador = 2;
    d.RefSystem = "plane";
    d.RefUnits = "m";
    d.MaxX = d.MaxY = 10;
    ASSERT_EQ(AfegeixComentari_DVC(d, "Command 20200304 :"), 0);
    ASSERT_EQ(AfegeixComentari_DVC(d, "   -> PASTRO a b"), 0);
    ASSERT_EQ(EscriuDocumentacio_DVC(d, Nom("v.vec"), std::nullopt), 0);

    struct Cas {
        const char* nom;
        unsigned opcions;
        size_t bandes;
    };
    for (const Cas& c : {Cas{"r.img", 0, 1}, Cas{"r.img", LLEGEIX_MD_SENSE_TAULA, 0}, Cas{"v.vec", 0, 1},
                         Cas{"v.vec", LLEGEIX_MD_SENSE_TAULA, 0}}) {
        SCOPED_TRACE(std::string(c.nom) + " " + std::to_string(c.opcions));
        // The same two files are read with different options, so nothing cached in one case may
        // answer the next.
        ReiniciaCauINI();
        std::unique_ptr<MetaDadesCapa> r;
        EXPECT_EQ(LlegeixMetaDades(Nom(c.nom), r, nullptr, c.opcions), 0) << Transcripcio();
        ASSERT_TRUE(r);
        // The band set can be missing altogether, so it is tested before its bands are asked for.
        EXPECT_EQ(DonaConjuntBandes(*r) ? DonaBandesMetaDades(*r).size() : 0u, c.bandes);
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(r->llinatge.Process.empty());
        for (const ProcesLlinatge& p : r->llinatge.Process) {
            ASSERT_EQ(p.Organisme.size(), 1u) << p.history.value_or("");
            EXPECT_EQ(p.Organisme[0].OrganisationName, "ICGC");
            EXPECT_EQ(p.Organisme[0].role, INDEX_ROL_PROCESSADOR);
        }
    }
}

// ---- documentation values of a record ----

TEST_F(ProvaDocMetaDades, DocumentationValuesOfARecord)
{
    std::unique_ptr<MetaDadesCapa> md =
        CreaMetaDadesRaster(1, std::nullopt, std::string("m"), 3, std::nullopt, 4, 4, true, 1, std::nullopt);
    ASSERT_TRUE(md);
    std::vector<DescriptorBanda>& b = ConjuntBandesDe(*md).Bandes;
    md->Identificacio.DatasetTitle[0] = "Landsat TM";
    // Each band tests one source of the name: the description for the first, Nom for the second
    // and, with Nom and NomIndex empty, the file name for the third.
    b[0].DescripcioBanda[0] = "red";
    b[1].Nom = "nir";
    b[2].Nom.clear();
    b[2].NomIndex.clear();
    b[2].NomFitxer = DonaCamiAbsolut(Nom("b3.img"));
    EXPECT_EQ(DonaTitolBandaDocumentacio(*md, 0), "Landsat TM (red)");
    EXPECT_EQ(DonaTitolBandaDocumentacio(*md, 1), "Landsat TM (nir)");
    EXPECT_EQ(DonaTitolBandaDocumentacio(*md, 2), "Landsat TM (b3.img)");
    md->Identificacio.DatasetTitle[0].clear();
    EXPECT_EQ(DonaTitolBandaDocumentacio(*md, 0), "red");
    // Titles are cut to 254 characters, even when the record holds a longer one.
    md->Identificacio.DatasetTitle[0] = std::string(300, 'x');
    EXPECT_EQ(DonaTitolBandaDocumentacio(*md, 0).size(), 254u);

    b[0].TractamentVariable = TRACTAMENT_QUANTITATIU_CONTINU;
    // Unknown units and absent units are different cases: "?" is written as "unknown" and an empty
    // text as "none".
    b[0].unitats = "?";
    EXPECT_EQ(DonaUnitatsValorsBanda(*md, 0), "unknown");
    b[0].unitats.clear();
    EXPECT_EQ(DonaUnitatsValorsBanda(*md, 0), "none");
    b[1].TractamentVariable = TRACTAMENT_CATEGORIC;
    // For a categorical band the units field carries the band's name, which is how the name
    // reaches the documentation and is found again on reading.
    EXPECT_EQ(DonaUnitatsValorsBanda(*md, 1), "nir");
    EXPECT_EQ(DonaErrorValorsBanda(*md, 0), "unknown");
    AfegeixExactitudValors(b[0].qualitat, "3", "DN");
    EXPECT_EQ(DonaErrorValorsBanda(*md, 0), "3");
    // The accuracy is stored in the second band only, so the first must still answer "unknown".
    AfegeixExactitudPosicional(b[1].QualitatHoritzontal, "7", "m");
    EXPECT_EQ(DonaErrorPosicional(*md, 1), "7");
    EXPECT_EQ(DonaErrorPosicional(*md, 0), "unknown");
    b[0].resolution = 0.5;
    EXPECT_EQ(DonaTextResolucio(*md, 0), "0.5");
    EXPECT_EQ(DonaTextResolucio(*md, 1), "unknown");
    EXPECT_EQ(DonaTextToleranciaMaxima(*md), "unknown");
    md->llinatge.Process.push_back(PasGorvel());
    // The answer is the largest of the six tolerances in the step, the Dangle of 4.
    EXPECT_EQ(DonaTextToleranciaMaxima(*md), "4");

    std::unique_ptr<MetaDadesCapa> v = CreaMetaDades();
    for (const auto& [o, nom] : std::vector<std::pair<char, std::string>>{
             {'T', "point"}, {'N', "node"}, {'A', "line"}, {'P', "polygon"}, {'I', ""}}) {
        v->VisioGeneral.objects = static_cast<uint8_t>(o);
        EXPECT_EQ(DonaNomTipusObjectes(*v), nom);
    }
    v->Identificacio.DatasetTitle[0] = "Roads";
    EXPECT_EQ(DonaTitolBandaDocumentacio(*v, 0), "Roads");
}

TEST_F(ProvaDocMetaDades, DocumentationRecordsFromARecord)
{
    std::unique_ptr<MetaDadesCapa> md = RegistreVector('T');
    // Empty units are written as "pixels" in the documentation, unlike "?", which becomes
    // "unknown" further down.
    md->SRHoritzontal.unitats.clear();
    // A step without history starts nothing; the dated one after it is written.
    ProcesLlinatge sense;
    sense.date = Data("20190101");
    md->llinatge.Process.insert(md->llinatge.Process.begin(), sense);
    EXPECT_EQ(DonaUnitatsDocumentacio(*md, Nom("aT.rel")), "pixels");
    std::unique_ptr<DocumentacioMetaDades> d = CreaDocumentacioDeMetaDades(*md, Nom("aT.rel"));
    ASSERT_TRUE(d && d->vector);
    EXPECT_EQ(d->vector->RefSystem, "plane");
    EXPECT_EQ(d->vector->RefUnits, "pixels");
    EXPECT_EQ(d->vector->ObjectType, "point");
    EXPECT_EQ(d->vector->IdType, "long");
    EXPECT_EQ(d->vector->Tolerance, "4");
    EXPECT_EQ(d->vector->Comments.find("20190101"), std::string::npos);
    EXPECT_NE(d->vector->Comments.find("comment     : Command 20200304 10203000Z :"), std::string::npos);
    md->SRHoritzontal.unitats = "?";
    EXPECT_EQ(DonaUnitatsDocumentacio(*md, Nom("aT.rel")), "unknown");
    // The names accepted here carry the object letter before the extension, as in aT.rel and
    // rI.rel. This one has none, so the result is null and the name is reported.
    EXPECT_FALSE(CreaDocumentacioDeMetaDades(*md, "a.rel"));
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Invalid file name.\na.rel"});

    std::unique_ptr<MetaDadesCapa> r =
        CreaMetaDadesRaster(1, std::nullopt, std::string("m"), 1, std::nullopt, 4, 4, true, 1, std::nullopt);
    r->Identificacio.DatasetTitle[0] = "Landsat TM";
    std::unique_ptr<DocumentacioMetaDades> dr = CreaDocumentacioDeMetaDades(*r, Nom("rI.rel"));
    ASSERT_TRUE(dr);
    ASSERT_EQ(dr->raster.size(), 1u);
    // With one band and no description the title stays as it is, without the bracketed band name
    // that a raster of several bands gets.
    EXPECT_EQ(dr->raster[0]->FileTitle, "Landsat TM");
    EXPECT_EQ(dr->raster[0]->FlagValue, "none");
    EXPECT_EQ(dr->raster[0]->FlagDefn, "none");
    EXPECT_EQ(dr->raster[0]->DataType, "byte");
    // The release function takes the pointer itself and leaves it null, so the record cannot be
    // used by mistake afterwards.
    AlliberaDocumentacioDeMetaDades(dr);
    EXPECT_FALSE(dr);
}
