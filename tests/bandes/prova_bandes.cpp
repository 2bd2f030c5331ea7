// Band records and band sets: defaults, copy and comparison, freeing, search,
// moves, names, and a new raster metadata record.
#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "dbf/bd4.h"
#include "dbf/prova_dbf_comu.h"
#include "docrel/metadata.h"
#include "general/datahora.h"
#include "general/fitxers.h"
#include "dbf/bandes.h"

namespace {

// Builds small band sets in memory from plain names, runs one operation on them and reads back the
// result code and the state left behind, since a refused call must change nothing. Here a band's
// name and its index text start out equal, and a test sets them apart where the difference
// matters. Cases that need paths or real files use the fixture, because some operations delete
// files or read their dates. The last test runs the command-line tool and compares its printed
// text, partly on the same cases as the in-memory tests.
ConjuntBandes Conjunt(const std::vector<std::string>& noms)
{
    ConjuntBandes c;
    for (const std::string& n : noms) {
        DescriptorBanda b;
        InicialitzaDescriptorBanda(b);
        b.Nom = b.NomIndex = n;
        c.Bandes.push_back(std::move(b));
    }
    return c;
}

// Joins the names in set order, so one comparison checks both which bands are present and where
// they stand. An empty set gives an empty string.
std::string Noms(const ConjuntBandes& c)
{
    std::string s;
    for (const DescriptorBanda& b : c.Bandes)
        s += (s.empty() ? "" : ",") + b.Nom;
    return s;
}

// Only records the two file names; nothing is opened or created here. The caller owns the table
// until it hands it to a band's join list.
std::unique_ptr<BD4> TaulaJoin(const std::string& dbf, const std::string& rel)
{
    auto bd = std::make_unique<BD4>();
    bd->tipus = BD4_DBF;
    bd->taula_dbf = std::make_unique<DescriptorTaulaDBF>();
    bd->taula_dbf->NomFitxer = dbf;
    bd->NomREL = rel;
    return bd;
}

TEST(Bandes, DefaultsOfSetAndBand)
{
    std::unique_ptr<ConjuntBandes> c = CreaConjuntBandes();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->unitats, "?");
    EXPECT_EQ(c->UnitatsLongitudOna, "?");
    EXPECT_EQ(c->UnitatsRadiancia, "?");
    // 1e300 is the default of values not yet given, so code that reads an angle or an extent has
    // to test for it before calculating.
    EXPECT_EQ(c->AngleElevacioIluminacio, 1e300);
    EXPECT_EQ(c->AngleAzimutIluminacio, 1e300);
    EXPECT_EQ(c->GradacioTo, -1);
    EXPECT_EQ(c->CalibracioRadiometrica, 3);
    EXPECT_TRUE(c->Bandes.empty());
    EXPECT_FALSE(c->NomFitxer);
    EXPECT_EQ(c->TipusDades, nullptr);

    std::vector<DescriptorBanda> v = CreaVectorBandes(2);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].ModeBanda, 1);
    EXPECT_EQ(v[1].TractamentVariable, 3);
    EXPECT_EQ(v[1].UnitatsResolucio, "?");
    EXPECT_EQ(v[1].Extensio.Env.MaxY, 1e300);
    // The default range is inverted, minimum 1e300 above maximum -1e300, which tells a band
    // without statistics from one whose values are all 0.
    EXPECT_EQ(v[1].Estadistics.Minim, 1e300);
    EXPECT_EQ(v[1].Estadistics.Maxim, -1e300);
    EXPECT_EQ(v[1].AngleAzimutIluminacio, 1e300);
}

TEST(Bandes, MovesAndSwaps)
{
    struct Cas {
        int de, a, resultat;
        const char* ordre;
    };
    // The target is the index the band has after the move, not an insertion point: moving 0 to 2
    // in A,B,C gives B,C,A. That is why target 3 is refused in a set of three. A refused move
    // returns 1 and keeps the order, while moving a band onto itself succeeds.
    for (const Cas& cas : {Cas{0, 2, 0, "B,C,A"}, Cas{2, 0, 0, "C,A,B"}, Cas{1, 1, 0, "A,B,C"}, Cas{0, 3, 1, "A,B,C"},
                           Cas{-1, 0, 1, "A,B,C"}}) {
        ConjuntBandes c = Conjunt({"A", "B", "C"});
        EXPECT_EQ(MouBanda(&c, cas.de, cas.a), cas.resultat) << cas.de << "->" << cas.a;
        EXPECT_EQ(Noms(c), cas.ordre) << cas.de << "->" << cas.a;
    }
    EXPECT_EQ(MouBanda(nullptr, 0, 0), 1);
    ConjuntBandes c = Conjunt({"A", "B", "C"});
    EXPECT_EQ(IntercanviaBandes(&c, 0, 2), 0);
    EXPECT_EQ(Noms(c), "C,B,A");
    // Index 3 is one past the last band; the swap is refused and the order from the previous swap
    // stays.
    EXPECT_EQ(IntercanviaBandes(&c, 0, 3), 1);
    EXPECT_EQ(Noms(c), "C,B,A");
}

TEST(Bandes, UniqueNamesAndIndexTexts)
{
    ConjuntBandes c = Conjunt({"R", "R_2", "G"});
    // Band G now has index text X, so names and index texts are looked up apart: G is taken as a
    // name but free as an index text.
    c.Bandes[2].NomIndex = "X";
    // R and R_2 are both taken, so the suffix goes on to 3. A wanted text that is already free
    // comes back unchanged.
    EXPECT_EQ(DonaNomBandaUnic(c, "R"), "R_3");
    EXPECT_EQ(DonaNomBandaUnic(c, "B"), "B");
    EXPECT_EQ(DonaIndexBandaUnic(c, "G"), "G");
    EXPECT_EQ(DonaIndexBandaUnic(c, "X"), "X_2");
    // The last argument is the band left out of the search. Band 2 may keep its own name G, but
    // for band 0 the same name is taken.
    EXPECT_EQ(EsNomBandaLliure(c, "G", 2), 1);
    EXPECT_EQ(EsNomBandaLliure(c, "G", 0), 0);
    EXPECT_EQ(EsIndexBandaLliure(c, "R_2", 1), 1);
}

TEST_F(ProvaDBF, BandDisplayText)
{
    DescriptorBanda b;
    InicialitzaDescriptorBanda(b);
    b.Nom = "near infra";
    b.NomFitxer = Nom("imatge.img");
    b.DescripcioBanda[0] = "0.8 um";
    EXPECT_EQ(DonaNomBandaPerMostrar(&b, 0), "Band \"near infra\": 0.8 um");
    b.DescripcioBanda[0].clear();
    EXPECT_EQ(DonaNomBandaPerMostrar(&b, 0), "Band \"near infra\"");
    // Without a name the text falls back to the file name, without its folder and without quotes.
    b.Nom.clear();
    EXPECT_EQ(DonaNomBandaPerMostrar(&b, 0), "Band imatge.img");
    EXPECT_EQ(DonaNomBandaPerMostrar(nullptr, 0), "");
    // A description that does not fit leaves the name alone, cut.
    b.Nom = std::string(600, 'n');
    b.DescripcioBanda[0] = "d";
    // The result has 5 + 504 = 509 characters, and this cut form drops the quotes as well as the
    // description.
    EXPECT_EQ(DonaNomBandaPerMostrar(&b, 0), "Band " + std::string(504, 'n'));
}

TEST_F(ProvaDBF, SearchByFileAndChannel)
{
    ConjuntBandes c = Conjunt({"a", "b", "c"});
    c.Bandes[0].NomFitxer = Nom("u.img");
    c.Bandes[1].NomFitxer = Nom("v.img");
    c.Bandes[2].NomFitxer = Nom("v.img");
    // Bands 1 and 2 share v.img, so only the channel tells them apart; the other bands have
    // channel 0 by default.
    c.Bandes[2].Canal = 1;
    // Paths match whatever their letter case, and the last case below shows that sub\.. is
    // resolved before comparing. A matching file with another channel is not enough: u.img with
    // channel 1 gives -1.
    EXPECT_EQ(CercaBandaPerFitxerICanal(c, "C:\\T\\V.IMG", 1), 2);
    EXPECT_EQ(CercaBandaPerFitxerICanal(c, Nom("v.img"), 0), 1);
    EXPECT_EQ(CercaBandaPerFitxerICanal(c, Nom("u.img"), 1), -1);
    EXPECT_EQ(CercaBandaPerFitxerICanal(c, "c:\\t\\sub\\..\\u.img", 0), 0);
}

TEST_F(ProvaDBF, CopyOfSetComparesEqualAndNeverShares)
{
    ConjuntBandes c = Conjunt({"1", "2"});
    c.NomFitxer = Nom("comu.img");
    c.TextNODATA = "0";
    for (DescriptorBanda& b : c.Bandes) {
        b.ModeBanda = MODE_CAMP_AMB_JOINS;
        b.join.Afegeix(TaulaJoin(Nom("j.dbf"), Nom("j.rel")));
        ASSERT_EQ(AfegeixMesuraArbreQualitat(b.qualitat, "P", "I", "M", 'N', "1.5", "m", 0, 0, false), 0);
        ASSERT_EQ(AfegeixMesuraArbreQualitat(b.QualitatHoritzontal, "H", "I", "M", 'C', "x", "", 0, 0, false), 0);
        b.TeNODATA = 1;
        b.NODATA = 1000;
        b.TextNODATA = "1000";
    }
    // Set on the source only, to show that the copy does not take it over. Freeing a band with
    // this flag deletes its join files, so two bands holding it for the same files would both
    // claim them.
    c.Bandes[0].JoinsTemporals = 1;

    ConjuntBandes d;
    ASSERT_EQ(CopiaConjuntBandes(d, c), 0);
    // The sets compare equal although the flag of band 0 is 1 in one and 0 in the other: the
    // comparison leaves it out.
    EXPECT_EQ(ComparaConjuntsBandes(&c, &d, 0), 0);
    EXPECT_EQ(d.Bandes[0].JoinsTemporals, 0);
    // The copy has its own join table, so changing or freeing one set leaves the other's table
    // alone.
    EXPECT_NE(d.Bandes[0].join.Punter(0), c.Bandes[0].join.Punter(0));

    // NODATA is compared with a tolerance. Here the difference is about 2.2e-12 in 1000 and counts
    // as equal; the next value, 1000.001, does not.
    d.Bandes[1].NODATA = 1000 * (1 + 10 * DBL_EPSILON);
    EXPECT_EQ(ComparaConjuntsBandes(&c, &d, 0), 0);
    d.Bandes[1].NODATA = 1000 * (1 + 1e-6);
    EXPECT_EQ(ComparaConjuntsBandes(&c, &d, 0), 1);
    // Put back so that the missing quality tree is the only difference left to find.
    d.Bandes[1].NODATA = 1000;
    d.Bandes[1].qualitat = ArbreQualitat{};
    EXPECT_EQ(ComparaConjuntsBandes(&c, &d, 0), 1);
    EXPECT_EQ(ComparaConjuntsBandes(nullptr, nullptr, 0), 0);
    EXPECT_EQ(ComparaConjuntsBandes(&c, nullptr, 0), 1);
    EXPECT_EQ(ComparaDescriptorsBanda(&c.Bandes[0], &c.Bandes[1], 0), 1);
}

TEST_F(ProvaDBF, FreeingTemporaryJoinsDeletesTheirFiles)
{
    for (const char* f : {"t.dbf", "t.rel", "k.dbf", "k.rel"})
        Posa(f, "x");
    DescriptorBanda temporal;
    InicialitzaDescriptorBanda(temporal);
    temporal.ModeBanda = MODE_CAMP_AMB_JOINS;
    temporal.JoinsTemporals = 1;
    temporal.join.Afegeix(TaulaJoin(Nom("t.dbf"), Nom("t.rel")));
    DescriptorBanda fixa = temporal;
    fixa.JoinsTemporals = 0;
    // The copied band starts with the join of the temporary one. Without this clear it would still
    // refer to the t files as well as the k files.
    fixa.join.clear();
    fixa.join.Afegeix(TaulaJoin(Nom("k.dbf"), Nom("k.rel")));

    BuidaDescriptorBanda(temporal);
    BuidaDescriptorBanda(fixa);
    EXPECT_FALSE(std::filesystem::exists(Cami("t.dbf")));
    EXPECT_FALSE(std::filesystem::exists(Cami("t.rel")));
    EXPECT_TRUE(std::filesystem::exists(Cami("k.dbf")));
    EXPECT_TRUE(std::filesystem::exists(Cami("k.rel")));
    // Emptying also drops the join tables. The extent becomes 0, not the 1e300 of a fresh band, so
    // the record must be initialised again before it is used as a new one.
    EXPECT_EQ(temporal.join.size(), 0u);
    EXPECT_EQ(temporal.Extensio.Env.MaxY, 0);
}

TEST(Bandes, AppendedCopyTakesFileAndFreeName)
{
    ConjuntBandes c = Conjunt({"2", "x"});
    c.Bandes[0].NomFitxer = "a.img";
    // With no name given, the copy of band 2 takes a free number: 3 here, then 4 in the second
    // call because 3 is now in use. The file comes from the argument, not from the copied band.
    ASSERT_EQ(AfegeixCopiaBanda(&c, std::nullopt, std::string("b.img"), 0), 0);
    ASSERT_EQ(c.Bandes.size(), 3u);
    EXPECT_EQ(c.Bandes[2].Nom, "3");
    EXPECT_EQ(c.Bandes[2].NomIndex, "3");
    EXPECT_EQ(c.Bandes[2].NomFitxer, "b.img");
    ASSERT_EQ(AfegeixCopiaBanda(&c, std::nullopt, std::string("b.img"), 0), 0);
    EXPECT_EQ(c.Bandes[3].Nom, "4");
    // Four refusals: a name already taken, no file, a source index past the last band (valid ones
    // are 0 to 3) and a null set. None of them appends a band, as the final size shows.
    EXPECT_EQ(AfegeixCopiaBanda(&c, std::string("x"), std::string("b.img"), 0), 1);
    EXPECT_EQ(AfegeixCopiaBanda(&c, std::string("y"), std::nullopt, 0), 1);
    EXPECT_EQ(AfegeixCopiaBanda(&c, std::string("y"), std::string("b.img"), 4), 1);
    EXPECT_EQ(AfegeixCopiaBanda(nullptr, std::string("y"), std::string("b.img"), 0), 1);
    EXPECT_EQ(c.Bandes.size(), 4u);
}

TEST_F(ProvaDBF, NewRasterMetadataNamesItsBands)
{
    struct Cas {
        size_t n;
        bool numerats;
        std::vector<std::string> index, noms;
    };
    // One band is BW with the name B&W, and from the fifth on a band takes its position counted
    // from 1. The numbered option uses positions for all of them, even when letters would do.
    for (const Cas& cas : {Cas{1, false, {"BW"}, {"B&W"}}, Cas{3, false, {"R", "G", "B"}, {"R", "G", "B"}},
                           Cas{5, false, {"R", "G", "B", "K", "5"}, {"R", "G", "B", "K", "5"}},
                           Cas{2, true, {"1", "2"}, {"1", "2"}}}) {
        std::unique_ptr<MetaDadesCapa> md =
            CreaMetaDadesRaster(1, std::nullopt, std::nullopt, cas.n, Nom("foto.img"), 7, 3, cas.numerats, 1, std::nullopt);
        ASSERT_TRUE(md);
        EXPECT_EQ(md->SRHoritzontal.unitats, "Pixels");
        EXPECT_EQ(md->Identificacio.DatasetTitle[0], "foto");
        const auto& b = DonaConjuntBandes(*md)->Bandes;
        ASSERT_EQ(b.size(), cas.n);
        for (size_t i = 0; i < cas.n; ++i) {
            EXPECT_EQ(b[i].NomIndex, cas.index[i]);
            EXPECT_EQ(b[i].Nom, cas.noms[i]);
            EXPECT_EQ(b[i].Canal, static_cast<int32_t>(i));
            EXPECT_EQ(b[i].Estadistics.Minim, 0);
            EXPECT_EQ(b[i].Estadistics.Maxim, 255);
            EXPECT_EQ(b[i].CostatCellaX, 1.0);
            EXPECT_EQ(b[i].Extensio.Env.MaxX, 7);
            EXPECT_EQ(b[i].Extensio.Env.MaxY, 3);
            // A row is 7 columns of one byte. The cell side of 1 follows from the same figures, 7
            // columns over an extent 7 wide.
            EXPECT_EQ(b[i].MidaFila, 7u);
            EXPECT_EQ(b[i].unitats, "DN");
            EXPECT_EQ(b[i].NomFitxer, Nom("foto.img"));
        }
        AlliberaMetaDades(md);
    }
}

TEST_F(ProvaDBF, NewRasterMetadataTakesDatesAndCommonValues)
{
    // 4 columns by 3 rows of one byte make the 12 bytes.
    Posa("data.img", std::string(12, '\0'));
    // 2021-03-04 12:00 UTC: the same day in any zone the machine may use.
    const TempsUtime temps{1614859200, 1614859200};
    ASSERT_EQ(PosaDataFitxerUtime(Nom("data.img"), &temps), 0);
    std::unique_ptr<MetaDadesCapa> md =
        CreaMetaDadesRaster(1, std::nullopt, std::nullopt, 3, Nom("data.img"), 4, 3, false, 1, std::nullopt);
    ASSERT_TRUE(md);
    EXPECT_EQ(md->VisioGeneral.objects, 'I');
    EXPECT_EQ(md->AspectesTecnics.TipusFitxer, 1);
    const DataHora& creacio = md->VisioGeneral.CreationDate.Inici;
    EXPECT_EQ(creacio.AnyData, 2021);
    EXPECT_EQ(creacio.Mes, 3);
    EXPECT_EQ(creacio.Dia, 4);
    // The record's own stamp does not come from the file, dated 2021. Only a lower bound is
    // checked because it varies, and the final date stays unset, with year 0.
    EXPECT_GE(md->InfoMD.dateStamp.Inici.AnyData, 2024);
    EXPECT_EQ(md->InfoMD.dateStamp.Final.AnyData, 0);
    // The layer-level values are those of the bands.
    EXPECT_EQ(md->AspectesTecnics.columns, 4);
    EXPECT_EQ(md->AspectesTecnics.rows, 3);
    EXPECT_EQ(md->AspectesTecnics.CostatCellaX, 1.0);
    EXPECT_EQ(md->AspectesTecnics.CostatCellaY, 1.0);
    EXPECT_EQ(md->Extensio.Env.MaxX, 4);
    EXPECT_EQ(md->Extensio.Env.MaxY, 3);
    const ConjuntBandes* cb = DonaConjuntBandes(*md);
    ASSERT_TRUE(cb);
    ASSERT_TRUE(cb->TipusDades);
    EXPECT_EQ(cb->TipusDades->Nom, "byte");
    EXPECT_EQ(cb->MidaFila, 4u);
    AlliberaMetaDades(md);

    // Without a file no date is taken.
    md = CreaMetaDadesRaster(1, std::nullopt, std::nullopt, 1, std::nullopt, 2, 2, false, 1, std::nullopt);
    ASSERT_TRUE(md);
    EXPECT_EQ(md->VisioGeneral.CreationDate.Inici.AnyData, 0);
    EXPECT_EQ(md->AspectesTecnics.columns, 2);
    AlliberaMetaDades(md);
}

// Runs the built tool from the binaries folder, which must already hold it, and returns its exit
// code and its output.
ResultatOrdre Bandes(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), SistemaProva::DirectoriBinaris() + "/bandes");
    return ExecutaOrdre(arguments);
}

TEST(Bandes, ToolCreatesNamesAndMoves)
{
    ResultatOrdre r = Bandes({"crea", "3", "10", "4"});
    EXPECT_EQ(r.codi, 0);
    // Each line gives index text, name, channel, type code, minimum, maximum, the two cell sides,
    // the X and Y extents and the row size. With code 2 below, 3 columns take 6 bytes instead of
    // 3.
    EXPECT_EQ(r.sortida,
              "R R 0 1 0 255 1 1 0 10 0 4 10\n"
              "G G 1 1 0 255 1 1 0 10 0 4 10\n"
              "B B 2 1 0 255 1 1 0 10 0 4 10\n");
    r = Bandes({"crea", "1", "3", "2", "--numerats", "--codi", "2"});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "1 1 0 2 0 255 1 1 0 3 0 2 6\n");
    EXPECT_EQ(Bandes({"crea", "1", "3", "2"}).sortida, "BW B&W 0 1 0 255 1 1 0 3 0 2 3\n");
    EXPECT_EQ(Bandes({"unic", "R", "R", "R_2", "G"}).sortida, "R_3\n");
    EXPECT_EQ(Bandes({"unic", "G", "R"}).sortida, "G\n");
    EXPECT_EQ(Bandes({"mou", "A,B,C", "0", "2"}).sortida, "0 B,C,A\n");
    EXPECT_EQ(Bandes({"mou", "A,B,C", "2", "0"}).sortida, "0 C,A,B\n");
    r = Bandes({"mou", "A,B,C", "3", "0"});
    // A refused move is still a successful run: the result 1 is printed before the unchanged
    // order. Exit code 2 is kept for arguments the tool cannot use, such as a count that is not a
    // number or missing indexes.
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "1 A,B,C\n");
    EXPECT_EQ(Bandes({"crea", "x", "1", "1"}).codi, 2);
    EXPECT_EQ(Bandes({"mou", "A,B"}).codi, 2);
}

}  // namespace
