// The tables of a map series: the join chain of a Multiseries REL, the
// series it lists, a layer checked against its tables (every bit with its
// report line), the tables read by an outside reader, and the metadades
// tool's series and comprova commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "docrel/multiserie.h"
#include "docrel/metadata.h"
#include "prova_jerarquia_comu.h"

namespace {

using ProvaMultiserie = ProvaSerieMapes;

// True when the text ends with the given tail. The lengths are compared first because the
// subtraction is unsigned: for a shorter text it would wrap and compare() would throw. Tests match
// only the tail because the front of a path depends on where the system lives. An empty tail
// matches anything, so an empty result needs EXPECT_EQ.
bool Acaba(const std::string& text, const std::string& final)
{
    return text.size() >= final.size() && text.compare(text.size() - final.size(), final.size(), final) == 0;
}

// Follows the joins from a REL to its Series, Sheets and Cuts tables, first on the fixture's
// ms.rel and then on two RELs written here for the less common ways of naming a table.
TEST_F(ProvaMultiserie, CadenaDeJoins)
{
    // Starts with a value no REL here holds, so the checks below show that the call really sets
    // it.
    std::string seccio = "x";
    EXPECT_TRUE(Acaba(DonaFitxerTaulaSeries(Nom("ms.rel"), false), "\\md\\series.dbf"));
    // The flag picks which end of the join is returned: true gives the DBF, false the REL that
    // describes it. The section is the same both ways.
    EXPECT_TRUE(Acaba(DonaFitxerTaulaFulls(Nom("ms.rel"), true, &seccio), "\\md\\fulls.dbf"));
    EXPECT_EQ(seccio, "TAULA_PRINCIPAL");
    EXPECT_TRUE(Acaba(DonaFitxerTaulaFulls(Nom("ms.rel"), false, &seccio), "\\md\\fulls.rel"));
    EXPECT_EQ(seccio, "TAULA_PRINCIPAL");
    // The Cuts table's join is read in the Sheets table's own REL.
    EXPECT_TRUE(Acaba(DonaFitxerTaulaTalls(Nom("ms.rel"), true), "\\md\\tallP.dbf"));
    EXPECT_TRUE(Acaba(DonaFitxerTaulaPrincipal(Nom("ms.rel")), "\\md\\ms.dbf"));
    EXPECT_TRUE(Acaba(DonaFitxerTaulaPrincipal(Nom("serie.rel")), "\\md\\serie.dbf"));
    // A DBF named by a table section of the REL itself.
    Posa("j.rel", "[TAULA_PRINCIPAL:ID_FULL]\r\nIndexsJoinTaula=A,B\r\nJoinTaula_B=F\r\n"
                  "[TAULA_F]\r\nNomFitxer=sub\\f.dbf\r\n[TAULA_PRINCIPAL:ID_TEMA]\r\nJoinTaula_A=X\r\n");
    // The index list is A,B but ID_FULL gives only JoinTaula_B, so A is passed over and B leads to
    // TAULA_F. Its NomFitxer, sub\f.dbf, is taken relative to the REL's folder, and the section
    // returned is now the table's own.
    EXPECT_TRUE(Acaba(DonaFitxerTaulaFulls(Nom("j.rel"), true, &seccio), "\\md\\sub\\f.dbf"));
    EXPECT_EQ(seccio, "TAULA_F");
    // JoinTaula_A=X has no IndexsJoinTaula beside it and no TAULA_X section to lead to, so there
    // is no Series table, and the answer is an empty string.
    EXPECT_EQ(DonaFitxerTaulaSeries(Nom("j.rel"), true), "");
    EXPECT_EQ(DonaFitxerTaulaTalls(Nom("j.rel"), true), "");
    // A name the path algebra takes for a mail address (an '@' with a '.'
    // after it) stays as written, as the REL's own table reader keeps it; an
    // '@' without a '.' after it is a file of the REL's folder.
    Posa("a.rel", "[TAULA_PRINCIPAL]\r\nNomFitxer=@s.dbf\r\n"
                  "[TAULA_PRINCIPAL:ID_TEMA]\r\nIndexsJoinTaula=S\r\nJoinTaula_S=S\r\n[TAULA_S]\r\nNomFitxer=serie@2020\r\n");
    EXPECT_EQ(DonaFitxerTaulaPrincipal(Nom("a.rel")), "@s.dbf");
    EXPECT_TRUE(Acaba(DonaFitxerTaulaSeries(Nom("a.rel"), false), "\\md\\serie@2020"));
}

TEST_F(ProvaMultiserie, LesTaulesLesLlegeixDbfread)
{
    REQUEREIX(ExecutaPython({"-c", "import dbfread"}).has_value(), "python3-dbfread is missing");
    const auto sortida = ExecutaPython(
        {"-c",
         "import sys, dbfread\n"
         "for t in sys.argv[1:]:\n"
         "    print('|'.join(','.join(str(v) for v in r.values()) for r in dbfread.DBF(t, encoding='cp1252')))\n",
         Cami("ms.dbf").string(), Cami("series.dbf").string(), Cami("fulls.dbf").string()});
    ASSERT_TRUE(sortida);
    // Each table is one line, with records split by bars and fields by commas. The Series records
    // stand in the order 10, 1, 2, which SeriesEnOrdreInvers depends on.
    EXPECT_EQ(*sortida, "altre.pnt,10,2020,F1,T1|punts.pnt,1,2020,F1,T1\n"
                        "10,2020,serie10.rel|1,2020,serie.rel|2,2020,serie2.rel\n"
                        "F1,T1,full.rel\n");
}

TEST_F(ProvaMultiserie, SeriesEnOrdreInvers)
{
    // The list runs backwards through the table: series.dbf holds themes 10, 1, 2, so entry 0 is
    // 2_2020 and entry 2 is 10_2020. IdSerie joins ID_TEMA and ID_DATA with an underscore.
    std::unique_ptr<SeriesMultiserie> s = LlegeixSeriesDeMultiserie(Nom("ms.rel"));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->nSeries, 3u);
    EXPECT_EQ(s->series[0].IdSerie, "2_2020");
    EXPECT_EQ(s->series[2].IdSerie, "10_2020");
    EXPECT_TRUE(Acaba(s->series[1].FITXER, "\\md\\serie.rel"));
    AlliberaSeriesDeMultiserie(s);
    EXPECT_FALSE(s);
    // The REL of a single series gives a null pointer, not a list with zero entries.
    EXPECT_FALSE(LlegeixSeriesDeMultiserie(Nom("serie.rel")));
    // A missing field is no list (it would read the first field's values).
    Taula("series.dbf", {{"ID_TEMA", 10}, {"ID_DATA", 10}}, {{"1", "2020"}});
    EXPECT_FALSE(LlegeixSeriesDeMultiserie(Nom("ms.rel")));
    EXPECT_NE(Transcripcio().find("Cannot find the field FITXER"), std::string::npos) << Transcripcio();

    MetaDadesCapa md;
    InicialitzaMetaDades(md);
    md.Identificacio.AGGREGATION_INFO.resize(2);
    // Only the second entry is marked as a series, so the answer 1 shows that the entries are
    // searched and that the unmarked entry 0 is passed over.
    md.Identificacio.AGGREGATION_INFO[1].associationType = 3;
    md.Identificacio.AGGREGATION_INFO[1].EsRelDeSerie = 1;
    EXPECT_EQ(DonaIndexAgregacioSerie(&md), 1);
    // The marked aggregation is still there, but a record at Sheet level has no series index and
    // gives -1.
    md.hierarchyLevel = 1;
    md.hierarchyLevelName = NOM_NIVELL_FULL;
    EXPECT_EQ(DonaIndexAgregacioSerie(&md), -1);
    EXPECT_EQ(DonaIndexAgregacioSerie(nullptr), -1);
}

// Two sound layers must give no bits and no boxes. Then each case spoils the fixture's tables in
// one way and expects an exact mask and an exact report.
TEST_F(ProvaMultiserie, CapaContraLesTaules)
{
    // Theme 1 is not theme 10; the Sheet identifier differs only in case.
    EXPECT_EQ(ComprovaTaulesMultiserie(Nom("punts.pnt"), true), 0u) << Transcripcio();
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
    // No parent: nothing to check.
    Punts("sol.pnt", 0, 1, 0, 1);
    Posa("solT.rel", VERSIO);
    EXPECT_EQ(ComprovaTaulesMultiserie(Nom("sol.pnt"), true), 0u);
    EXPECT_EQ(Quadres(), 0);

    const std::string capcalera = "Error check on tables describing Multiseries structure for the layer \"punts.pnt\"\n\n";
    // One way of spoiling the tables: prepara makes the change, bits is the whole returned mask,
    // and informe is the full text of the box. A mask of two bits, such as 0x800 | 0x8000, has two
    // report lines.
    struct Cas {
        const char* nom;
        std::function<void()> prepara;
        uint32_t bits;
        std::string informe;
    } casos[] = {
        {"twice",
         [&] {
             // The second record differs only in case and a trailing blank, yet it counts as the
             // same layer and raises 0x10.
             TaulaMultiserie({{"punts.pnt", "1", "2020", "F1", "T1"}, {"PUNTS.PNT ", "1", "2020", "F1", "T1"}});
         },
         0x10, capcalera + "- There is multirecord on Multiseries Table."},
        {"no ID_TALL", [&] { TaulaMultiserie({{"punts.pnt", "1", "2020", "F1"}}, false); }, 0x4,
         capcalera + "- Wrong file format found in ms.dbf."},
        {"no main table", [&] { std::filesystem::remove(Cami("ms.dbf")); }, 0x2,
         capcalera + "- Cannot open ms.dbf file.."},
        {"not registered", [&] { TaulaMultiserie({{"altre.pnt", "1", "2020", "F1", "T1"}}); }, 0x8,
         capcalera + "- No associated record on Multiseries Table: \"punts.pnt\"."},
        {"no aggregations",
         [&] { Posa("puntsT.rel", std::string(VERSIO) + "[METADADES]\r\nparentIdentifierFile1=ms.rel\r\n"); },
         0x800 | 0x8000,
         capcalera + "- Layer metadata does not contain any Aggregation Information describing the Series and/or "
                     "the Sheet.\n- Sheet REL obtained from the corresponding record on Sheets Table does not "
                     "coincide with the Sheet REL obtained from Aggregation Information (described on layer metadata)."},
        {"other series",
         [&] {
             Taula("series.dbf", {{"ID_TEMA", 10}, {"ID_DATA", 10}, {"FITXER", 40}}, {{"1", "2020", "full.rel"}});
         },
         0x4000 | 0x200,
         capcalera + "- Series REL obtained from the corresponding record on Series Table contains a file "
                     "identifier incoherent with the deduced according to fields ID_TEMA and ID_DATA of the same "
                     "table.\n- Series REL obtained from the corresponding record on Series Table does not coincide "
                     "with the Series REL obtained from Aggregation Information (described on layer metadata)."},
        {"no series", [&] { Taula("series.dbf", {{"ID_TEMA", 10}, {"ID_DATA", 10}, {"FITXER", 40}}, {}); }, 0x20,
         capcalera + "- No associated record on Series Table: \"series.dbf\"."},
    };
    for (const Cas& c : casos) {
        // Rebuilds the fixture by hand so that no case sees the damage done by the one before.
        SetUp();
        c.prepara();
        // A case may have rewritten a REL on disk; without this the check could still use the
        // cached text.
        ReiniciaCauINI();
        std::string informe;
        EXPECT_EQ(ComprovaTaulesMultiserie(Nom("punts.pnt"), true, &informe), c.bits) << c.nom << "\n" << informe;
        const std::vector<std::string> q = TextsQuadres();
        // On failure this leaves the test before the manual TearDown, so the framework's own
        // TearDown closes this case.
        ASSERT_FALSE(q.empty()) << c.nom;
        // Only the last box is compared. Its carriage returns are dropped so that the expected
        // texts can use plain line feeds.
        std::string text = q.back();
        std::erase(text, '\r');
        EXPECT_EQ(text, c.informe) << c.nom;
        TearDown();
    }
    // The loop ended with a TearDown, and the framework will run another after the body, so a
    // system must be up again.
    SetUp();
}

// Runs the metadades program as a separate process. It exits with 0 on success, 1 when there is no
// list or the check finds something, and 2 when the file argument is missing.
TEST_F(ProvaMultiserie, EinaSeriesIComprova)
{
    auto eina = [](std::vector<std::string> a) {
        a.insert(a.begin(), SistemaProva::DirectoriBinaris() + "/metadades");
        return ExecutaOrdre(a);
    };
    ResultatOrdre r = eina({"series", Cami("ms.rel").string()});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "IdSerie=2_2020\nFITXER=" + Cami("serie2.rel").string() + "\nIdSerie=1_2020\nFITXER=" +
                             Cami("serie.rel").string() + "\nIdSerie=10_2020\nFITXER=" + Cami("serie10.rel").string() +
                             "\n");
    r = eina({"series", Cami("serie.rel").string()});
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(r.sortida, "");
    r = eina({"comprova", Cami("punts.pnt").string()});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "resultat=0x0\n");
    // Registers the layer twice, so the tool prints the mask 0x10 and then the report that the
    // library puts in its box.
    TaulaMultiserie({{"punts.pnt", "1", "2020", "F1", "T1"}, {"punts.pnt", "1", "2020", "F1", "T1"}});
    r = eina({"comprova", Cami("punts.pnt").string()});
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(r.sortida, "resultat=0x10\nError check on tables describing Multiseries structure for the layer "
                         "\"punts.pnt\"\n\n- There is multirecord on Multiseries Table.\n");
    EXPECT_EQ(eina({"series"}).codi, 2);
}

}  // namespace
