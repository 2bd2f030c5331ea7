// Physical joins of two DBF tables, record maps and the flattening of a
// generic table's joins into one table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "dbf/bd4.h"
#include "dbf/join_dbf.h"
#include "dbf/l_rel_vx.h"
#include "dbf/lect_dbf.h"
#include "general/ini.h"
#include "prova_dbf_comu.h"

namespace {

// Runs physical joins and the flattening of joins on small tables written anew for each test, and
// checks the output records, the record map, the messages and the files left on disk. This fixture
// supplies a main and a joined table, a helper that joins them and one that reads a table back as
// raw records. A second fixture adds a REL that declares the join, so AplanaTaulaRelacional can
// find by itself what to merge. Two tests run the bd4 program instead of calling the functions,
// and check its exit code before looking at the output.
class ProvaJoinDBF : public ProvaDBF {
protected:
    void SetUp() override
    {
        ProvaDBF::SetUp();
        // The keys cover the possible outcomes: A1 has two partners, which are not adjacent, C3
        // has one, B2 has none, and ZZ exists only in the joined table.
        TaulaProva p{{{"CODI", 'C', 4}, {"NOM", 'C', 6}}, {"A1  pa    ", "B2  pb    ", "C3  pc    "}};
        TaulaProva u{{{"CODI", 'C', 4}, {"VAL", 'N', 5}}, {"A1     10", "C3     30", "A1     20", "ZZ     99"}};
        Posa("p.dbf", p.Bytes());
        Posa("u.dbf", u.Bytes());
    }

    // The records of a table, each the raw record without the deletion byte.
    std::vector<std::string> Registres(const std::string& nom)
    {
        std::vector<std::string> r;
        // A table that does not open gives an empty list, so the caller's comparison fails instead
        // of a null table being used.
        TaulaDBF t = ObreTaulaDBF(Nom(nom));
        if (!t)
            return r;
        for (uint32_t k = 0; k < t->nRegistres; ++k) {
            std::string b;
            // EXPECT and not ASSERT, because the ASSERT macros need a function returning void.
            EXPECT_EQ(LlegeixRegistreDBF(*t, k, b), 1);
            r.push_back(b.substr(1));
        }
        return r;
    }

    // Joins p.dbf and u.dbf on their first fields. The mode and the choice to keep unmatched
    // records are left to the test; the map may be null when it is not wanted.
    int Junta(int mode, int conserva, MapaRegistres* mapa, const std::string& sortida = "s.dbf")
    {
        // Each pair is a source field and its place in the output. The first two belong to the
        // main table and the last to the joined one, as the counts 2 and 1 in the call say; so {1,
        // 2} puts VAL third.
        const std::vector<CampJoinDBF> camps = {{0, 0}, {1, 1}, {1, 2}};
        return JoinFisicDBFIRP(Nom("p.dbf"), Nom("u.dbf"), Nom(sortida), 1, {0}, {0}, 2, 1, &camps, mode, conserva, 1,
                               mapa);
    }
};

TEST_F(ProvaJoinDBF, ModesIRegistresSenseParella)
{
    struct Cas {
        int mode, conserva;
        std::vector<std::string> esperats;
    };
    // Rows follow the order of the main table. A1 comes out twice when all partners are taken and
    // once, with 10, when only the first is. B2 drops out unless unmatched records are kept, and
    // then its VAL is blank. ZZ does not appear in any of them.
    const std::vector<Cas> casos = {
        {JOIN_TOTS_ELS_IGUALS, 0, {"A1  pa       10", "A1  pa       20", "C3  pc       30"}},
        {JOIN_TOTS_ELS_IGUALS, 1, {"A1  pa       10", "A1  pa       20", "B2  pb          ", "C3  pc       30"}},
        {JOIN_PRIMER_IGUAL, 1, {"A1  pa       10", "B2  pb          ", "C3  pc       30"}},
    };
    for (const Cas& c : casos) {
        ASSERT_EQ(Junta(c.mode, c.conserva, nullptr), 1);
        std::vector<std::string> r = Registres("s.dbf");
        // Both sides are brought to 4 + 6 + 5 = 15 characters, so the number of trailing blanks in
        // the literals does not matter.
        for (std::string& x : r)
            x.resize(15, ' ');
        std::vector<std::string> e = c.esperats;
        for (std::string& x : e)
            x.resize(15, ' ');
        EXPECT_EQ(r, e) << c.mode << " " << c.conserva;
    }
    // This is the output of the last case; the structure does not depend on the mode.
    TaulaDBF s = ObreTaulaDBF(Nom("s.dbf"));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->ncamps, 3);
    EXPECT_EQ(s->Camp[2].NomCamp, "VAL");
    EXPECT_EQ(s->Camp[2].TipusCamp, 'N');
    // One deletion byte and 15 characters of data.
    EXPECT_EQ(s->BytesPerRegistre, 16);
}

TEST_F(ProvaJoinDBF, MapaDeRegistres)
{
    MapaRegistres mapa;
    ASSERT_EQ(Junta(JOIN_TOTS_ELS_IGUALS, 1, &mapa), 1);
    EXPECT_EQ(mapa.nombre, 4u);
    // The entry at position i is the main record that output row i came from: record 0 twice for
    // A1, then 1 for the unmatched B2 and 2 for C3.
    EXPECT_EQ(mapa.entrades, (std::vector<int64_t>{0, 0, 1, 2}));
    // Without keeping unmatched records the dropped record leaves the map too.
    MapaRegistres m2;
    ASSERT_EQ(Junta(JOIN_TOTS_ELS_IGUALS, 0, &m2), 1);
    EXPECT_EQ(m2.entrades, (std::vector<int64_t>{0, 0, 2}));

    MapaRegistres creix;
    // The count has to be set before the call, which takes the first capacity from it.
    creix.nombre = 3;
    ASSERT_EQ(IniciaMapaRegistres(creix), 1);
    EXPECT_EQ(creix.capacitat, 3u);
    ASSERT_EQ(AmpliaMapaRegistres(creix, 2), 1);
    // Growth is the factor given times the count, plus a margin of 50: 3 + 6 + 50 = 59.
    EXPECT_EQ(creix.capacitat, 3u + 2 * 3 + 50);
}

TEST_F(ProvaJoinDBF, ClausAmbAmpladesDiferentsINumerosIllegibles)
{
    // Main key of width 10 against a joined key of width 8: characters 9-10
    // must be blank; an 'N' key that does not read matches nothing.
    TaulaProva p{{{"K", 'C', 10}, {"N", 'N', 4}}, {"ABCDEFGH     1", "ABCDEFGHIJ   2", "abc         x3"}};
    TaulaProva u{{{"K", 'C', 8}, {"N", 'N', 4}, {"V", 'C', 2}}, {"ABCDEFGH   1v1", "ABCDEFGH   2v2", "abc        3v3"}};
    Posa("p2.dbf", p.Bytes());
    Posa("u2.dbf", u.Bytes());
    const std::vector<CampJoinDBF> camps = {{0, 0}, {1, 1}, {2, 2}};
    // The third argument from the end but one is 1 to keep unmatched records, so three rows always
    // come out; mode 2 takes the first partner, v1, although "ABCDEFGH" has two. The output name
    // has no extension and s2.dbf is written.
    ASSERT_EQ(JoinFisicDBFIRP(Nom("p2.dbf"), Nom("u2.dbf"), Nom("s2"), 1, {0}, {0}, 2, 1, &camps, 2, 1, 0, nullptr), 1);
    std::vector<std::string> r = Registres("s2.dbf");
    ASSERT_EQ(r.size(), 3u);
    // The joined field V starts at 10 + 4 = 14. The second key agrees in its first eight
    // characters, but its "IJ" falls where blanks are required, so it finds no partner.
    EXPECT_EQ(r[0].substr(14), "v1");
    EXPECT_EQ(r[1].substr(14), "  ");
    EXPECT_EQ(r[2].substr(14), "v3");
    // On the numeric key: the unreadable "x3" matches nothing, kept blank.
    ASSERT_EQ(JoinFisicDBFIRP(Nom("p2.dbf"), Nom("u2.dbf"), Nom("s3"), 1, {1}, {1}, 2, 1, &camps, 2, 1, 0, nullptr), 1);
    r = Registres("s3.dbf");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].substr(14), "v1");
    EXPECT_EQ(r[1].substr(14), "v2");
    EXPECT_EQ(r[2].substr(14), "  ");
}

TEST_F(ProvaJoinDBF, ErrorsNoTocanRes)
{
    // An earlier file under the output name shows whether a refused join has touched it.
    Posa("s.dbf", "old");
    const std::vector<CampJoinDBF> camps = {{0, 0}, {1, 1}, {1, 2}};
    // Two fields sent to place 1 leave place 2 empty, so no header can be built. In the next list
    // the source field 7 does not exist.
    const std::vector<CampJoinDBF> forat = {{0, 0}, {1, 1}, {1, 1}};
    const std::vector<CampJoinDBF> fora = {{0, 0}, {7, 1}, {1, 2}};
    // Seven refusals, each returning 0 with one message, in the order of the texts below: the same
    // table twice, a key field that does not exist, a text key against a numeric one, the two bad
    // lists, no list, and too many fields.
    EXPECT_EQ(JoinFisicDBFIRP(Nom("p.dbf"), Nom("p.dbf"), Nom("s.dbf"), 1, {0}, {0}, 2, 1, &camps, 1, 0, 1, nullptr), 0);
    EXPECT_EQ(JoinFisicDBFIRP(Nom("p.dbf"), Nom("u.dbf"), Nom("s.dbf"), 1, {5}, {0}, 2, 1, &camps, 1, 0, 0, nullptr), 0);
    EXPECT_EQ(JoinFisicDBFIRP(Nom("p.dbf"), Nom("u.dbf"), Nom("s.dbf"), 1, {0}, {1}, 2, 1, &camps, 1, 0, 1, nullptr), 0);
    EXPECT_EQ(JoinFisicDBFIRP(Nom("p.dbf"), Nom("u.dbf"), Nom("s.dbf"), 1, {0}, {0}, 2, 1, &forat, 1, 0, 1, nullptr), 0);
    EXPECT_EQ(JoinFisicDBFIRP(Nom("p.dbf"), Nom("u.dbf"), Nom("s.dbf"), 1, {0}, {0}, 2, 1, &fora, 1, 0, 1, nullptr), 0);
    EXPECT_EQ(JoinFisicDBFIRP(Nom("p.dbf"), Nom("u.dbf"), Nom("s.dbf"), 1, {0}, {0}, 2, 1, nullptr, 1, 0, 1, nullptr), 0);
    // 200 + 100 passes the limit of 254. The list holds three entries, so the counts must be
    // refused before it is walked that far.
    EXPECT_EQ(JoinFisicDBFIRP(Nom("p.dbf"), Nom("u.dbf"), Nom("s.dbf"), 1, {0}, {0}, 200, 100, &camps, 1, 0, 1, nullptr), 0);
    EXPECT_EQ(Llegeix("s.dbf"), "old");
    const std::vector<std::string> textos = TextsQuadres();
    const std::vector<std::string> esperats = {
        "Tables c:\\t\\p.dbf and c:\\t\\p.dbf cannot be equal.",
        "Specified key field is wrong.",
        "Key fields involved in the join are NOT exactly equal.",
        "Header of table c:\\t\\s.dbf cannot be constructed.",
        "Some field involved in the join is wrong.",
        "Invalid pointer. (JoinFisicDBFIRP).",
        "The number of involved fields is greater than 254.",
    };
    ASSERT_EQ(textos.size(), esperats.size());
    // Twenty characters are enough to tell the messages apart and leave the rest of their wording
    // free.
    for (size_t k = 0; k < esperats.size(); ++k)
        EXPECT_NE(textos[k].find(esperats[k].substr(0, 20)), std::string::npos) << textos[k];
}

// The output keeps the main table's version, date and language byte, as
// the message on different versions tells the user.
TEST_F(ProvaJoinDBF, SortidaConservaCapcaleraPrincipal)
{
    // Version and language byte given to the main table, whether a .cpg goes with it, and the
    // language byte expected in the output.
    struct Cas {
        uint8_t versio, codi;
        bool cpg_1252;
        uint8_t codi_sortida;
    };
    const std::vector<Cas> casos = {
        {0x04, 0x00, false, 0x00},
        {0x03, 0x58, false, 0x58},
        {0x04, 0x00, true, 0x58},  // the .cpg's code page named in the byte
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(std::to_string(c.versio) + " " + std::to_string(c.codi) + " " + std::to_string(c.cpg_1252));
        TaulaProva p{{{"CODI", 'C', 4}, {"NOM", 'C', 6}}, {"A1  pa    ", "B2  pb    "}};
        p.codi = c.codi;
        // The year is stored less 1900, so 101 is 2001 and appears in the output as 0x65.
        p.any = 101;
        std::string bytes = p.Bytes();
        // The version is the first byte of the file and is patched in after the bytes are built.
        bytes[0] = static_cast<char>(c.versio);
        Posa("v.dbf", bytes);
        // The cases share one name, so a .cpg from an earlier case would otherwise change the
        // result; removing a file that is not there is no error.
        std::filesystem::remove(Cami("v.cpg"));
        if (c.cpg_1252)
            Posa("v.cpg", "1252");
        // The program gets paths of the real file system from Cami, not the "c:\t" form used in
        // direct calls.
        const ResultatOrdre r = ExecutaOrdre({DirectoriBinaris() + "/bd4", "join", Cami("v.dbf").string(),
                                              Cami("u.dbf").string(), Cami("s.dbf").string(), "CODI", "CODI"});
        ASSERT_EQ(r.codi, 0) << r.errors;
        const std::string s = Llegeix("s.dbf");
        // Guards the reads of the header bytes below, up to byte 29.
        ASSERT_GT(s.size(), 32u);
        EXPECT_EQ(static_cast<uint8_t>(s[0]), c.versio);
        EXPECT_EQ(s.substr(1, 3), std::string("\x65\x05\x11"));  // 2001-05-17
        EXPECT_EQ(static_cast<uint8_t>(s[29]), c.codi_sortida);
    }
}

TEST_F(ProvaJoinDBF, SortidaBuidaEsborraIReportaExit)
{
    TaulaProva u{{{"CODI", 'C', 4}, {"VAL", 'N', 5}}, {"QQ     10"}};
    Posa("u.dbf", u.Bytes());
    Posa("s.dbf", "old");
    MapaRegistres mapa;
    // The only joined key is QQ and unmatched records are not kept, so no row is left. This counts
    // as success: the call returns 1, the old output is removed, the map is empty and the user is
    // told.
    EXPECT_EQ(Junta(JOIN_TOTS_ELS_IGUALS, 0, &mapa), 1);
    EXPECT_FALSE(std::filesystem::exists(Cami("s.dbf")));
    EXPECT_EQ(mapa.nombre, 0u);
    const std::vector<std::string> textos = TextsQuadres();
    ASSERT_EQ(textos.size(), 1u);
    EXPECT_NE(textos[0].find("Output table has no records."), std::string::npos);
}

class ProvaAplana : public ProvaDBF {
protected:
    void SetUp() override
    {
        ProvaDBF::SetUp();
        // These records carry their deletion byte, the first blank: 1 + 3 + 2 + 3 = 9 characters.
        // Key A is used twice and Q has no name in the second table, so it is the record that can
        // drop out.
        TaulaProva p{{{"ID", 'N', 3}, {"CODI", 'C', 2}, {"X", 'C', 3}}, {"   1A xx1", "   2B xx2", "   3A xx3", "   4Q xx4"}};
        TaulaProva u{{{"CODI", 'C', 2}, {"NOM", 'C', 5}}, {"A alfa ", "B beta "}};
        Posa("capa.dbf", p.Bytes());
        Posa("noms.dbf", u.Bytes());
        // The field CODI of the main table declares one join, "a", to the section NOMS, which
        // gives the file, the field to match and the relation.
        Posa("capa.rel",
             "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=capa.dbf\r\nIdGrafic=ID\r\n"
             "TipusRelacio=RELACIO_1_1\r\n[TAULA_PRINCIPAL:CODI]\r\nIndexsJoinTaula=a\r\nJoinTaula_a=NOMS\r\n"
             "[TAULA_NOMS]\r\nNomFitxer=noms.dbf\r\nAssociatRel=CODI\r\nTipusRelacio=RELACIO_N_1\r\n");
    }
};

TEST_F(ProvaAplana, NomDespresDeLaClauIREL)
{
    BD4 bd;
    ASSERT_EQ(ObreBD4(Nom("capa.rel"), bd, std::nullopt, 0), 0) << ::testing::PrintToString(TextsQuadres());
    ASSERT_EQ(DonaNombreJoinsCampBD4(bd, 1), 1u);
    struct Cas {
        unsigned flags;
        std::vector<std::string> camps;
        uint32_t registres;
        std::vector<int64_t> mapa;
        uint8_t relacio;  // 1-1 becomes 1-N when records drop out
    };
    // The joined field goes in right after its key, before X. Without flags the record with Q is
    // dropped, leaving three. Keeping the joined key as well gives a second CODI, which is renamed
    // CODI2.
    const std::vector<Cas> casos = {
        {0, {"ID", "CODI", "NOM", "X"}, 3, {0, 1, 2}, RELACIO_1_N},
        {APLANA_CONSERVA_SENSE_PARELLA, {"ID", "CODI", "NOM", "X"}, 4, {0, 1, 2, 3}, RELACIO_1_1},
        {APLANA_CONSERVA_CLAUS, {"ID", "CODI", "CODI2", "NOM", "X"}, 3, {0, 1, 2}, RELACIO_1_N},
    };
    for (const Cas& c : casos) {
        // The flags also carry the result back, so each case starts from a copy.
        unsigned flags = c.flags;
        MapaRegistres mapa;
        BD4 sortida;
        ASSERT_EQ(AplanaTaulaRelacional(bd, &sortida, nullptr, &mapa, flags), 0);
        EXPECT_EQ(flags & APLANA_JOINS_PENDENTS, 0u);
        ASSERT_EQ(sortida.tipus, BD4_DBF);
        const DescriptorTaulaDBF& t = *sortida.taula_dbf;
        std::vector<std::string> noms;
        for (const DescriptorCampDBF& camp : t.Camp)
            noms.push_back(camp.NomCamp);
        EXPECT_EQ(noms, c.camps);
        EXPECT_EQ(t.nRegistres, c.registres);
        // The graphic identifier is still ID, the first field.
        EXPECT_EQ(t.CampIdGrafic, 0);
        EXPECT_EQ(mapa.entrades, c.mapa);
        // Mode of the key field: hidden with flag 2.
        EXPECT_EQ(t.Camp[1].ModeCamp, (c.flags & APLANA_CONSERVA_CLAUS) ? MODE_CAMP_OCULT : MODE_CAMP_VISIBLE);
        EXPECT_EQ(sortida.TipusRelacio, c.relacio);
        // No output name was given, yet the table is a real file with a name chosen by the call.
        EXPECT_TRUE(std::filesystem::exists(NomProgramaALinux(t.NomFitxer)));
        std::string rel = t.NomFitxer;
        // The table and its REL share their name up to the three letters of the extension.
        rel.replace(rel.size() - 3, 3, "rel");
        EXPECT_EQ(LlegeixCadenaINI("TAULA_PRINCIPAL", "IdGrafic", "", 100, rel), "ID");
        // The new REL names the table it was made from, and DonaTaulaPrincipalREL finds the same
        // name starting from the table.
        EXPECT_EQ(LlegeixCadenaINI("TAULA_PRINCIPAL", "TaulaPrincipal", "", 260, rel), bd.taula_dbf->NomFitxer);
        EXPECT_EQ(*DonaTaulaPrincipalREL(t.NomFitxer), bd.taula_dbf->NomFitxer);
    }
    // The given output name, with its REL that the reader opens again.
    unsigned flags = APLANA_CONSERVA_SENSE_PARELLA;
    const std::string sortida = Nom("pla.dbf");
    // The opposite request: a file under a given name and no open table returned.
    ASSERT_EQ(AplanaTaulaRelacional(bd, nullptr, &sortida, nullptr, flags), 0);
    // Empties the INI cache first, so that the REL is read from disk and not from what was held in
    // memory while writing it.
    BuidaCauINI();
    BD4 pla;
    ASSERT_EQ(ObreBD4(Nom("pla.rel"), pla, std::nullopt, 0), 0);
    EXPECT_EQ(DonaNombreCampsBD4(pla), 4u);
    EXPECT_EQ(DonaNombreRegistresBD4(pla), 4u);
    std::string cella;
    // The third record has key A, so it shows "alfa ", with the blank that fills its five
    // characters.
    ASSERT_EQ(LlegeixCellaDBF(*pla.taula_dbf, 2, 2, cella), 1);
    EXPECT_EQ(cella, "alfa ");
    // No temporary join file is left behind.
    for (const auto& e : std::filesystem::recursive_directory_iterator(Arrel()))
        EXPECT_EQ(e.path().filename().string().rfind("JOIN0", 0), std::string::npos) << e.path();
}

// A join left joined ends its field's turn: the field's earlier joins stay
// joined too, and the next field's joins are merged.
TEST_F(ProvaAplana, UnJoinSaltatDeixaElsAnteriorsDelCamp)
{
    // This table has its key and nothing else, so there is nothing to merge from it. It is the
    // second join of CODI, after NOMS, which could be merged on its own.
    TaulaProva u1{{{"CODI", 'C', 2}}, {"A ", "B "}};
    TaulaProva x{{{"X", 'C', 3}, {"XV", 'C', 2}}, {"xx1v1", "xx3v3"}};
    Posa("un.dbf", u1.Bytes());
    Posa("x.dbf", x.Bytes());
    // X gets a join of its own, to show that the work goes on with the next field after CODI has
    // been given up.
    Posa("capa.rel",
         "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=capa.dbf\r\nIdGrafic=ID\r\n"
         "[TAULA_PRINCIPAL:CODI]\r\nIndexsJoinTaula=a,b\r\nJoinTaula_a=NOMS\r\nJoinTaula_b=UN\r\n"
         "[TAULA_PRINCIPAL:X]\r\nIndexsJoinTaula=c\r\nJoinTaula_c=XX\r\n"
         "[TAULA_NOMS]\r\nNomFitxer=noms.dbf\r\nAssociatRel=CODI\r\nTipusRelacio=RELACIO_N_1\r\n"
         "[TAULA_UN]\r\nNomFitxer=un.dbf\r\nAssociatRel=CODI\r\nTipusRelacio=RELACIO_N_1\r\n"
         "[TAULA_XX]\r\nNomFitxer=x.dbf\r\nAssociatRel=X\r\nTipusRelacio=RELACIO_N_1\r\n");
    const ResultatOrdre r = ExecutaOrdre({DirectoriBinaris() + "/bd4", "aplana", Cami("capa.rel").string(),
                                          Cami("pla.dbf").string(), "--flags", "1"});
    ASSERT_EQ(r.codi, 0) << r.errors;
    // 9 is the 1 that was passed plus 8, a bit set by the call.
    EXPECT_EQ(r.sortida, "flags 9\n");
    TaulaDBF t = LlegeixCapcaDBF(Nom("pla.dbf"), 0);
    ASSERT_TRUE(t);
    std::vector<std::string> noms;
    for (const DescriptorCampDBF& camp : t->Camp)
        noms.push_back(camp.NomCamp);
    // XV has come in, while NOM has not: its join stayed behind with the one to UN.
    EXPECT_EQ(noms, (std::vector<std::string>{"ID", "CODI", "X", "XV"}));
}

TEST_F(ProvaAplana, JoinsQueNoEsPodenFusionarEsSalten)
{
    // A joined table of one field stays joined, and the call ends.
    TaulaProva u{{{"CODI", 'C', 2}}, {"A ", "B "}};
    // Replaces the names table before the REL is opened, so the only join leads to a table with
    // just its key.
    Posa("noms.dbf", u.Bytes());
    BD4 bd;
    ASSERT_EQ(ObreBD4(Nom("capa.rel"), bd, std::nullopt, 0), 0);
    unsigned flags = 0;
    BD4 sortida;
    // Having nothing to merge is not an error; the pending bit is what tells the caller that joins
    // remain.
    EXPECT_EQ(AplanaTaulaRelacional(bd, &sortida, nullptr, nullptr, flags), 0);
    EXPECT_NE(flags & APLANA_JOINS_PENDENTS, 0u);
    EXPECT_EQ(sortida.tipus, BD4_BUIDA);  // nothing merged, no table
}

}  // namespace
