// Record selection by conditions: reading stored selections, evaluating them
// over a DBF table and a generic table, combining by priorities, graphic
// identifiers, printing, and the value search and distinct values of f_dbf.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/associades.h"
#include "dbf/bd4.h"
#include "dbf/f_dbf_valors.h"
#include "dbf/lect_dbf.h"
#include "dbf/l_rel_vx.h"
#include "dbf/seleccio.h"
#include "general/cami.h"
#include "general/ini.h"
#include "general/fitxers.h"
#include "prova_dbf_comu.h"

namespace {

// Checks which records a set of linked conditions selects, mostly over a six-record tree table
// that the fixture writes and opens anew for each test. Conditions are built in memory by
// Seleccio, with field numbers, or read from INI text, where they may name fields by path; those
// paths are resolved against an open BD4 before evaluation. Expected lists hold record numbers
// counted from 0 in the order of the rows in SetUp, so changing a row there alters results
// throughout. The last tests cover printing, value search and distinct values.
struct Cond {
    int16_t camp;
    uint8_t op;
    std::string valor;
};

// Conditions on the main table, the links between them and their priorities (from 0).
SeleccioCondicions Seleccio(const std::vector<Cond>& conds, const std::vector<uint8_t>& nexes = {},
                            const std::vector<int16_t>& prioritats = {})
{
    SeleccioCondicions s;
    for (size_t k = 0; k < conds.size(); ++k) {
        s.condicio[k].camp = conds[k].camp;
        s.condicio[k].operador = conds[k].op;
        s.condicio[k].valor = conds[k].valor;
    }
    // Link k joins condition k with condition k + 1, so n conditions take n - 1 links. Without
    // explicit priorities the links are numbered 0, 1, 2 and so on, which groups from left to
    // right.
    for (size_t k = 0; k < nexes.size(); ++k) {
        s.nexe[k] = nexes[k];
        s.prioritat[k] = k < prioritats.size() ? prioritats[k] : static_cast<int16_t>(k);
    }
    // The state has to agree with the conditions, because an empty selection is told by estat.
    s.estat = conds.empty() ? SELECCIO_BUIDA : SELECCIO_AMB_CONDICIONS;
    return s;
}

// Keeps the tree table open during a whole test, together with a REL that names ID as graphic
// identifier and describes only POP.
class ProvaSeleccio : public ProvaDBF {
protected:
    // NOM C10, POP N6, DATA D8, ACTIU L1, ID N4 (graphic identifier).
    void SetUp() override
    {
        // GoogleTest calls just the overriding SetUp, so the base one must be called by hand.
        ProvaDBF::SetUp();
        TaulaProva t;
        t.camps = {{"NOM", 'C', 10}, {"POP", 'N', 6}, {"DATA", 'D', 8}, {"ACTIU", 'L', 1}, {"ID", 'N', 4}};
        // Builds one record of 10 + 6 + 8 + 1 + 4 = 29 characters, without a deletion byte. Names
        // are padded on the right and numbers on the left; an empty date becomes eight blanks. pop
        // must fit in 6 characters and id in 4, since the padding is an unsigned subtraction.
        auto r = [](const std::string& nom, const std::string& pop, const std::string& data, char actiu, int id) {
            std::string t = nom;
            t.resize(10, ' ');
            t += std::string(6 - pop.size(), ' ') + pop;
            t += data.empty() ? std::string(8, ' ') : data;
            t += actiu;
            const std::string i = std::to_string(id);
            return t + std::string(4 - i.size(), ' ') + i;
        };
        // The rows carry the edge cases: a repeated name, a name made of digits, blank dates, a
        // blank POP in record 3, and an accented capital with an undefined ACTIU in record 5. The
        // escape in that name ends at the l only because l is not a hexadecimal digit.
        t.registres = {
            r("Oak", "100", "20200101", 'T', 1),  r("Pine", "5", "20210315", 'F', 2),
            r("Oak", "3", "", 'T', 3),            r("Birch", "", "", 'F', 4),
            r("100", "12000", "20191231", 'T', 5), r("\xC9lm", "2000", "", '?', 6),
        };
        Posa("arbres.dbf", t.Bytes());
        Posa("arbres.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n"
                           "[TAULA_PRINCIPAL:POP]\r\ndescriptor=Population\r\n");
        // The table is opened once its REL is in place, so that the field descriptions can be
        // found. A failure here stops the test before its body runs.
        taula = ObreTaulaDBF(Nom("arbres.dbf"));
        ASSERT_TRUE(taula);
    }

    // Evaluates over the open DBF with no BD4. Without an error pointer a failure fails the test;
    // with one, the caller judges it. In both cases the count returned must match the length of
    // the list.
    std::vector<uint32_t> Avalua(SeleccioCondicions s, uint32_t* coincidencies = nullptr, bool* error = nullptr)
    {
        uint32_t n = 0;
        std::vector<uint32_t> r;
        const bool fallat = AvaluaSeleccioCondicions(taula.get(), nullptr, s, coincidencies, n, r);
        if (error)
            *error = fallat;
        else
            EXPECT_FALSE(fallat);
        EXPECT_EQ(n, r.size());
        return r;
    }

    TaulaDBF taula;
};

using Registres = std::vector<uint32_t>;

TEST_F(ProvaSeleccio, OperatorsByFieldType)
{
    struct Cas {
        Cond cond;
        Registres esperats;
    };
    // Text ignores trailing blanks, CONTE ignores case, and the APROX operators ignore accents
    // too, so ELM finds record 5. Numbers compare by value, so 1e2 equals 100, and intervals
    // include both ends: 5,100 takes records 0 and 1. An empty value selects blank cells, which
    // the order comparisons on numbers leave out. A date compares whole against a shorter limit:
    // 20200101 lies above 2020, and only 20191231 falls in 2019,2020.
    const Cas casos[] = {
        {{0, OPERADOR_EQ, "Oak"}, {0, 2}},
        {{0, OPERADOR_EQ, "Oak   "}, {0, 2}},
        {{0, OPERADOR_NO_EQ, "Oak"}, {1, 3, 4, 5}},
        {{0, OPERADOR_LT, "Oak"}, {3, 4}},
        {{0, OPERADOR_GT_EQ, "Pine"}, {1, 5}},
        {{0, OPERADOR_INTERVAL, "10,20"}, {4}},  // "100" is not below "10" over its length
        {{0, OPERADOR_INTERVAL, "1020"}, {}},    // no comma: nothing
        {{0, OPERADOR_EQ_SUBCADENA, "ak"}, {0, 2}},
        {{0, OPERADOR_NO_EQ_SUBCADENA, "ak"}, {1, 3, 4, 5}},
        {{0, OPERADOR_CONTE, "OA"}, {0, 2}},
        {{0, OPERADOR_NO_CONTE, "i"}, {0, 2, 4, 5}},
        {{0, OPERADOR_CONTE_APROX, "ELM"}, {5}},
        {{0, OPERADOR_NO_CONTE_APROX, "elm"}, {0, 1, 2, 3, 4}},
        {{1, OPERADOR_EQ, "100"}, {0}},
        {{1, OPERADOR_EQ, "1e2"}, {0}},
        {{1, OPERADOR_EQ, ""}, {3}},       // blank cells only
        {{1, OPERADOR_EQ, "  "}, {3}},
        {{1, OPERADOR_NO_EQ, ""}, {0, 1, 2, 4, 5}},
        {{1, OPERADOR_LT, "5"}, {2}},       // the blank cell left out
        {{1, OPERADOR_LT_EQ, "5"}, {1, 2}},
        {{1, OPERADOR_GT, "100"}, {4, 5}},
        {{1, OPERADOR_INTERVAL, "5,100"}, {0, 1}},
        {{1, OPERADOR_INTERVAL, "100,2000"}, {0, 5}},
        {{2, OPERADOR_EQ, ""}, {2, 3, 5}},
        {{2, OPERADOR_GT, "20200101"}, {1}},
        {{2, OPERADOR_GT_EQ, "20200101"}, {0, 1}},
        {{2, OPERADOR_INTERVAL, "2019,2020"}, {4}},
        {{3, OPERADOR_EQ, "T"}, {0, 2, 4}},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(std::to_string(cas.cond.camp) + " " + std::to_string(cas.cond.op) + " [" + cas.cond.valor + "]");
        uint32_t coincidencies = 0;
        EXPECT_EQ(Avalua(Seleccio({cas.cond}), &coincidencies), cas.esperats);
        // With a single condition the matches are simply the records selected.
        EXPECT_EQ(coincidencies, cas.esperats.size());
    }
}

// A condition that cannot be evaluated must be reported as an error, because an empty result would
// look like a valid selection without matches.
TEST_F(ProvaSeleccio, WrongConditionsFail)
{
    // The text nan is refused even though the C number parsers accept it, and a number followed by
    // letters is refused whole rather than read as 12.
    const Cond casos[] = {
        {1, OPERADOR_EQ_SUBCADENA, "1"},  // a text operator on 'N'
        {1, OPERADOR_CONTE, "1"},
        {1, 13, "1"},                    // unknown code
        {1, OPERADOR_EQ, "12abc"},        // not wholly a number
        {1, OPERADOR_EQ, "nan"},
        {1, OPERADOR_INTERVAL, "5"},
        {1, OPERADOR_INTERVAL, "5,x"},
        {9, OPERADOR_EQ, "1"},            // no such field
    };
    for (const Cond& c : casos) {
        SCOPED_TRACE(std::to_string(c.camp) + " " + std::to_string(c.op) + " [" + c.valor + "]");
        bool error = false;
        Avalua(Seleccio({c}), nullptr, &error);
        EXPECT_TRUE(error);
    }
    // The messages count conditions from 1, while the condicio array counts from 0.
    EXPECT_NE(Transcripcio().find("The value of condition 1 is not a number: 12abc"), std::string::npos);
    EXPECT_NE(Transcripcio().find("Condition 1 has an operator that the field's type does not take."),
              std::string::npos);
    // Exactly one of the two tables.
    SeleccioCondicions s = Seleccio({{0, OPERADOR_EQ, "Oak"}});
    uint32_t n = 0;
    std::vector<uint32_t> r;
    // This BD4 is never opened; giving its address along with a DBF table is already the mistake
    // under test.
    BD4 bd;
    EXPECT_TRUE(AvaluaSeleccioCondicions(nullptr, nullptr, s, nullptr, n, r));
    EXPECT_TRUE(AvaluaSeleccioCondicions(taula.get(), &bd, s, nullptr, n, r));
}

// The link with the lowest priority is applied first. With {0, 1}, A and B leave record 2, and
// adding C gives 1, 2, 3. With {1, 0}, B or C gives 1, 2, 3 first, and A then keeps only 2.
TEST_F(ProvaSeleccio, PrioritiesDecideTheGrouping)
{
    // A: NOM = Oak (0, 2); B: POP < 50 (1, 2); C: ACTIU = F (1, 3).
    const std::vector<Cond> abc = {{0, OPERADOR_EQ, "Oak"}, {1, OPERADOR_LT, "50"}, {3, OPERADOR_EQ, "F"}};
    // (A and B) or C
    EXPECT_EQ(Avalua(Seleccio(abc, {NEXE_AND, NEXE_OR}, {0, 1})), (Registres{1, 2, 3}));
    // A and (B or C)
    EXPECT_EQ(Avalua(Seleccio(abc, {NEXE_AND, NEXE_OR}, {1, 0})), (Registres{2}));
    // A or B or C, sorted and without repeats
    EXPECT_EQ(Avalua(Seleccio(abc, {NEXE_OR, NEXE_OR}, {1, 0})), (Registres{0, 1, 2, 3}));
    // A set joined by AND with itself is unchanged. Record 3 is missing because its POP is blank,
    // not because it is zero.
    EXPECT_EQ(Avalua(Seleccio({{1, OPERADOR_GT, "0"}, {1, OPERADOR_GT, "0"}}, {NEXE_AND})), (Registres{0, 1, 2, 4, 5}));
    // An AND of empty sets, and of one record with nothing.
    EXPECT_EQ(Avalua(Seleccio({{0, OPERADOR_EQ, "Oak"}, {0, OPERADOR_EQ, "Cap"}}, {NEXE_AND})), Registres{});
    // Pine and Oak share no record, so the first step is empty; the OR that follows must still add
    // records 0 and 2.
    EXPECT_EQ(Avalua(Seleccio({{0, OPERADOR_EQ, "Pine"}, {0, OPERADOR_EQ, "Oak"}, {0, OPERADOR_EQ, "Oak"}},
                              {NEXE_AND, NEXE_OR}, {0, 1})),
              (Registres{0, 2}));

    // Both links have priority 0, which the message calls index 1 because users see priorities
    // counted from 1.
    bool error = false;
    Avalua(Seleccio(abc, {NEXE_AND, NEXE_OR}, {0, 0}), nullptr, &error);
    EXPECT_TRUE(error);
    EXPECT_NE(Transcripcio().find("Priority index 1 appears more than once in different logical operators."),
              std::string::npos);
    EXPECT_NE(Transcripcio().find("Priority indices have to be correlative starting from 1."), std::string::npos);
    // The values 1 and 2 are distinct and consecutive but leave 0 unused, so they are refused as
    // well.
    Avalua(Seleccio(abc, {NEXE_AND, NEXE_OR}, {1, 2}), nullptr, &error);
    EXPECT_TRUE(error);
    EXPECT_NE(Transcripcio().find("Priority index 1 has not been assigned to any logical operator."),
              std::string::npos);
}

// The number of matches may come from adding those of each condition, but only where no record can
// meet two of them. Equality with distinct values on one field qualifies: 2 for Oak, 1 for Pine
// and 0 for Cap make 3.
TEST_F(ProvaSeleccio, MatchesOfDisjointConditions)
{
    uint32_t coincidencies = 0;
    // EQ on one field joined by OR, distinct values: the sum of the matches.
    EXPECT_EQ(Avalua(Seleccio({{0, OPERADOR_EQ, "Oak"}, {0, OPERADOR_EQ, "Pine"}, {0, OPERADOR_EQ, "Cap"}},
                              {NEXE_OR, NEXE_OR}),
                     &coincidencies),
              (Registres{0, 1, 2}));
    EXPECT_EQ(coincidencies, 3u);
    // Otherwise the count.
    EXPECT_EQ(Avalua(Seleccio({{0, OPERADOR_EQ, "Oak"}, {0, OPERADOR_EQ, "Oak"}}, {NEXE_OR}), &coincidencies),
              (Registres{0, 2}));
    // Adding would give 2 + 2 = 4 for the repeated value, so the matches must be the records of
    // the final list.
    EXPECT_EQ(coincidencies, 2u);
    EXPECT_EQ(Avalua(Seleccio({{0, OPERADOR_EQ, "Oak"}, {1, OPERADOR_EQ, "5"}}, {NEXE_OR}), &coincidencies),
              (Registres{0, 1, 2}));
    EXPECT_EQ(coincidencies, 3u);
}

TEST_F(ProvaSeleccio, StoredSelectionsAreRead)
{
    const std::string valor_llarg(700, 'x');
    // In SEL, BETWEEN is not a known operator, so the list ends after two conditions. IDX uses the
    // _B suffix and gives table and field by number, with -1 for the main table. BUIDA has a field
    // but no operator, so it yields no condition.
    Posa("s.ini", "[SEL]\r\nCOND1_CAMP=NOM\r\nCOND1_OP=EQ\r\nCOND1VALOR=Oak\r\nCOND1PRIOR=2\r\nCOND1NEXE=AND\r\n"
                  "COND2_CAMP=POP\r\nCOND2_OP=GT\r\nCOND2VALOR=" + valor_llarg + "\r\nCOND2PRIOR=1\r\nCOND2NEXE=OR\r\n"
                  "COND3_CAMP=POP\r\nCOND3_OP=BETWEEN\r\nCOND3VALOR=1\r\n"
                  "[IDX]\r\nCOND1_TAULA_B=-1\r\nCOND1_CAMP_B=1\r\nCOND1_OP_B=LT\r\nCOND1VALOR_B=50\r\n"
                  "COND1PRIOR=1\r\nCOND1NEXE=OR\r\nCOND2_TAULA_B=-1\r\nCOND2_CAMP_B=0\r\nCOND2_OP_B=EQ\r\n"
                  "COND2VALOR_B=Birch\r\nCOND2PRIOR=1\r\nCOND2NEXE=AND\r\n"
                  "[BUIDA]\r\nCOND1_CAMP=NOM\r\n");
    SeleccioCondicions s;
    EXPECT_EQ(LlegeixSeleccioCondicions(s, "", "SEL", Nom("s.ini")), 2);
    EXPECT_EQ(s.estat, SELECCIO_AMB_CONDICIONS);
    EXPECT_EQ(DonaNombreCondicionsSeleccio(&s), 2u);
    EXPECT_EQ(s.condicio[0].text_cami, "NOM");
    EXPECT_EQ(s.condicio[0].taula, CONDICIO_PER_CAMI);
    EXPECT_EQ(s.condicio[1].valor, valor_llarg);  // read whole
    EXPECT_EQ(s.nexe[0], NEXE_AND);
    // The stored OR pointed to the third condition, which was not read, so the last condition is
    // left without a link.
    EXPECT_EQ(s.nexe[1], NEXE_CAP);
    // Priorities are stored from 1 and kept from 0: the stored 2 becomes 1.
    EXPECT_EQ(s.prioritat[0], 1);
    SeleccioCondicions copia;
    ASSERT_EQ(CopiaSeleccioCondicions(copia, s), 1);
    // The long value must survive the copy as well, with its 700 characters.
    EXPECT_EQ(copia.condicio[1].valor, valor_llarg);

    // The index form, chosen by its first table key.
    EXPECT_EQ(LlegeixSeleccioCondicions(s, "_B", "IDX", Nom("s.ini")), 2);
    EXPECT_EQ(s.condicio[0].taula, FILA_TAULA_PRINCIPAL);
    EXPECT_EQ(s.condicio[0].camp, 1);
    // The same object held NOM from the previous read, so reading has to clear what the new form
    // does not use.
    EXPECT_FALSE(s.condicio[0].text_cami);
    // POP below 50 gives 1 and 2, and Birch adds 3. Both stored priorities are 1, but the second
    // belongs to a link after the last condition and does not count as a repeat.
    EXPECT_EQ(Avalua(s), (Registres{1, 2, 3}));

    EXPECT_EQ(LlegeixSeleccioCondicions(s, "", "BUIDA", Nom("s.ini")), 0);
    EXPECT_EQ(s.estat, SELECCIO_BUIDA);
    EXPECT_EQ(DonaNombreCondicionsSeleccio(&s), 0u);
    AlliberaSeleccioCondicions(copia, 1);
    EXPECT_EQ(copia.estat, SELECCIO_BUIDA);
}

// A stored priority that no link can hold does not cut the list short (which
// would leave the first condition alone): every condition is read and the
// evaluation refuses the priorities.
TEST_F(ProvaSeleccio, StoredPrioritiesOutOfRangeAreRefused)
{
    struct Cas {
        const char* prior1;
        const char* prior2;
        const char* missatge;
    };
    // Three conditions have two links, which need exactly the priorities 1 and 2. The value 65537
    // matters because cut to 16 bits it would become 1, and with the 2 beside it the pair would
    // look correct.
    const Cas casos[] = {
        {"0", "1", "Priority index 2 has not been assigned to any logical operator."},
        {"x", "1", "Priority index 2 has not been assigned to any logical operator."},
        {"1", "50", "Priority index 2 has not been assigned to any logical operator."},
        {"2", "70000", "Priority index 1 has not been assigned to any logical operator."},
        {"65537", "2", "Priority index 1 has not been assigned to any logical operator."},
        {"1", "1", "Priority index 1 appears more than once in different logical operators."},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(std::string(c.prior1) + " " + c.prior2);
        Posa("s.ini", std::string("[SEL]\r\nCOND1_CAMP=NOM\r\nCOND1_OP=EQ\r\nCOND1VALOR=Oak\r\nCOND1PRIOR=") +
                          c.prior1 + "\r\nCOND1NEXE=OR\r\nCOND2_CAMP=NOM\r\nCOND2_OP=EQ\r\nCOND2VALOR=Pine\r\n"
                          "COND2PRIOR=" + c.prior2 + "\r\nCOND2NEXE=AND\r\nCOND3_CAMP=POP\r\nCOND3_OP=GT\r\n"
                          "COND3VALOR=1\r\n");
        // Every pass rewrites s.ini, so the cache is dropped before reading; otherwise the
        // priorities of the previous case could come back.
        ReiniciaCauINI();
        SeleccioCondicions s;
        ASSERT_EQ(LlegeixSeleccioCondicions(s, "", "SEL", Nom("s.ini")), 3);
        EXPECT_EQ(DonaNombreNexesSeleccio(&s), 2u);
        BD4 bd;
        ASSERT_EQ(ObreBD4(Nom("arbres.rel"), bd, std::nullopt, 0), 0);
        // Conditions read in this form hold a field name instead of a number, so their paths must
        // be resolved against the open table before evaluating.
        ASSERT_EQ(PreparaSeleccioCondicionsBD4(s, bd), 0);
        uint32_t n = 0;
        std::vector<uint32_t> r;
        EXPECT_TRUE(AvaluaSeleccioCondicions(nullptr, &bd, s, nullptr, n, r));
        EXPECT_EQ(n, 0u);
        // Exactly one message is expected in each pass, with the specific cause first and the
        // general rule on its second line.
        EXPECT_EQ(TextsQuadres(), std::vector<std::string>{std::string(c.missatge) +
                                                           "\nPriority indices have to be correlative starting from 1."});
        // The paths were resolved against bd, so they are released while it still exists; bd ends
        // with this pass.
        AlliberaCaminsSeleccio(s);
    }
}

TEST_F(ProvaSeleccio, GenericTableAndGraphicIdentifiers)
{
    // The second condition writes nom in lower case to show that field names are matched without
    // regard to case.
    Posa("s.ini", "[SEL]\r\nCOND1_CAMP=POP\r\nCOND1_OP=GT\r\nCOND1VALOR=50\r\nCOND1PRIOR=1\r\nCOND1NEXE=OR\r\n"
                  "COND2_CAMP=nom\r\nCOND2_OP=EQ\r\nCOND2VALOR=Pine\r\n");
    SeleccioCondicions s;
    ASSERT_EQ(LlegeixSeleccioCondicions(s, "", "SEL", Nom("s.ini")), 2);
    BD4 bd;
    ASSERT_EQ(ObreBD4(Nom("arbres.rel"), bd, std::nullopt, 0), 0);
    ASSERT_EQ(PreparaSeleccioCondicionsBD4(s, bd), 0);
    uint32_t n = 0;
    std::vector<uint32_t> r;
    ASSERT_FALSE(AvaluaSeleccioCondicions(nullptr, &bd, s, nullptr, n, r));
    // POP above 50 gives 0, 4 and 5, the blank cell left out, and Pine adds 1; the result comes
    // sorted by record.
    EXPECT_EQ(r, (Registres{0, 1, 4, 5}));

    // Identifiers 1, 2, 5, 6; the maximum 5 skips 6.
    std::vector<uint32_t> ids;
    ASSERT_EQ(SeleccionaRegistresDBF(Nom("arbres.rel"), 5, s, n, ids), 0);
    EXPECT_EQ(ids, (Registres{1, 2, 5}));
    EXPECT_EQ(n, 3u);
    // Identifiers above the maximum are skipped, repeats dropped whatever their order.
    TaulaProva t;
    t.camps = {{"ID", 'N', 4}};
    // With a maximum of 5, the 9 is skipped, and so are the negative number and the cell that is
    // not a number. The repeated 3 and 1 appear once, leaving 3, 1, 4 in order of first
    // appearance.
    t.registres = {"    3", "    9", "    1", "    3", "   -2", "    1", "   x1", "    4"};  // deletion byte first
    Posa("ids.dbf", t.Bytes());
    TaulaDBF ti = ObreTaulaDBF(Nom("ids.dbf"));
    ASSERT_TRUE(ti);
    // No REL was placed for ids.dbf, so the identifier field is set by hand to the first one.
    ti->CampIdGrafic = 0;
    ASSERT_EQ(DonaIdentificadorsGraficsRegistres(n, ids, *ti, 5, 8, nullptr), 0);
    EXPECT_EQ(ids, (Registres{3, 1, 4}));
    // With a list, the records are visited in its order: record 7 holds 4 and record 0 holds 3.
    // Without one, the count covers the first records of the table.
    const std::vector<uint32_t> llista = {7, 0};
    ASSERT_EQ(DonaIdentificadorsGraficsRegistres(n, ids, *ti, 5, 2, &llista), 0);
    EXPECT_EQ(ids, (Registres{4, 3}));
    // A field number equal to ncamps, one past the last field, means that the table has no graphic
    // identifier.
    ti->CampIdGrafic = ti->ncamps;
    EXPECT_EQ(DonaIdentificadorsGraficsRegistres(n, ids, *ti, 5, 2, nullptr), 1);
    EXPECT_NE(Transcripcio().find("has no graphic-identifier field."), std::string::npos);

    // Nothing selected: message 7053 and failure.
    Posa("s2.ini", "[SEL]\r\nCOND1_CAMP=NOM\r\nCOND1_OP=EQ\r\nCOND1VALOR=Cap\r\n");
    // This selection is not prepared against bd, so SeleccionaRegistresDBF has to resolve the path
    // itself from the REL it is given.
    ASSERT_EQ(LlegeixSeleccioCondicions(s, "", "SEL", Nom("s2.ini")), 1);
    EXPECT_EQ(SeleccionaRegistresDBF(Nom("arbres.rel"), 5, s, n, ids), 1);
    EXPECT_NE(Transcripcio().find("Cannot generate any clip frame from the file"), std::string::npos);
}

TEST_F(ProvaSeleccio, PrintingStylesAndParentheses)
{
    // One condition on POP shows where the label comes from: the description in the REL when a
    // table is given, and the generic word Attribute when there is none. In HTML the operator sign
    // is escaped as well.
    SeleccioCondicions pop = Seleccio({{1, OPERADOR_GT, "1000"}});
    EXPECT_EQ(DonaTextSeleccioCondicions(1000, &pop, taula.get(), nullptr, nullptr,
                                         TEXT_SELECCIO_PARAULES | TEXT_SELECCIO_HTML),
              "<b>Population</b> greater than <b>1000</b>");
    EXPECT_EQ(DonaTextSeleccioCondicions(1000, &pop, taula.get(), nullptr, "Where",
                                         TEXT_SELECCIO_PARAULES),
              "Where Population greater than 1000");
    EXPECT_EQ(DonaTextSeleccioCondicions(1000, &pop, nullptr, nullptr, nullptr, TEXT_SELECCIO_SIMBOLS | TEXT_SELECCIO_HTML),
              "<b>Attribute</b>&gt;1000");
    // The size counts the closing null of a C string, so a size of 10 leaves 9 characters.
    EXPECT_EQ(DonaTextSeleccioCondicions(10, &pop, taula.get(), nullptr, nullptr, TEXT_SELECCIO_PARAULES),
              "Populatio");  // never past the size
    EXPECT_EQ(DonaTextSeleccioCondicions(1000, &pop, taula.get(), nullptr, nullptr, TEXT_SELECCIO_BUIT), "");
    // HTML only decorates another style. Alone it gives no text at all, unlike TEXT_SELECCIO_BUIT,
    // which gives an empty one.
    EXPECT_FALSE(DonaTextSeleccioCondicions(1000, &pop, taula.get(), nullptr, nullptr, TEXT_SELECCIO_HTML));
    EXPECT_EQ(DonaTextSeleccioCondicions(1000, nullptr, taula.get(), nullptr, nullptr, 1), "");

    const std::vector<Cond> quatre = {{0, OPERADOR_EQ, ""}, {1, OPERADOR_INTERVAL, "1,5"},
                                      {2, OPERADOR_INTERVAL, "20200101,20201231"}, {3, OPERADOR_EQ, "T"}};
    struct Cas {
        std::vector<uint8_t> nexes;
        std::vector<int16_t> prioritats;
        unsigned flags;
        std::string text;
    };
    // Parentheses follow the priorities. With OR, AND, OR and {2, 1, 0}, the last link binds {3}
    // and {4}, the middle one adds {2}, and {1} stays outside. A run of the same operator grown
    // from left to right needs none inside, as in {1} or {2} or {3}. The symbol style quotes texts
    // and shows dates as day-month-year, while the word style leaves the values as written.
    const Cas casos[] = {
        {{NEXE_AND, NEXE_AND, NEXE_AND}, {0, 1, 2}, TEXT_SELECCIO_NUMEROS, "{1} and {2} and {3} and {4}"},
        {{NEXE_AND, NEXE_OR, NEXE_AND}, {0, 2, 1}, TEXT_SELECCIO_NUMEROS, "({1} and {2}) or ({3} and {4})"},
        {{NEXE_OR, NEXE_AND, NEXE_OR}, {0, 1, 2}, TEXT_SELECCIO_NUMEROS, "(({1} or {2}) and {3}) or {4}"},
        {{NEXE_OR, NEXE_OR, NEXE_AND}, {0, 1, 2}, TEXT_SELECCIO_NUMEROS, "({1} or {2} or {3}) and {4}"},
        {{NEXE_OR, NEXE_AND, NEXE_OR}, {2, 1, 0}, TEXT_SELECCIO_NUMEROS, "{1} or ({2} and ({3} or {4}))"},
        {{NEXE_AND, NEXE_OR, NEXE_OR}, {2, 0, 1}, TEXT_SELECCIO_NUMEROS, "{1} and ({2} or {3} or {4})"},
        {{NEXE_AND, NEXE_AND, NEXE_OR}, {0, 2, 1}, TEXT_SELECCIO_NUMEROS, "({1} and {2}) and ({3} or {4})"},
        {{NEXE_AND, NEXE_AND, NEXE_AND}, {0, 1, 2}, TEXT_SELECCIO_SIMBOLS,
         "NOM=\"\" and POP=[1,5] and DATA=[01-01-2020,31-12-2020] and ACTIU='T'"},
        {{NEXE_AND, NEXE_AND, NEXE_AND}, {0, 1, 2}, TEXT_SELECCIO_PARAULES,
         "NOM equal to \"\", and Population in the interval [1,5], and DATA in the interval "
         "[20200101,20201231], and ACTIU equal to T"},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.text);
        SeleccioCondicions s = Seleccio(quatre, cas.nexes, cas.prioritats);
        const std::optional<std::string> text = DonaTextSeleccioCondicions(1000, &s, taula.get(), nullptr, nullptr, cas.flags);
        ASSERT_TRUE(text);
        std::string esperat = cas.text;
        if (cas.flags == TEXT_SELECCIO_SIMBOLS) {
            // The label of the POP field is its description.
            esperat.replace(esperat.find("POP"), 3, "Population");
        }
        EXPECT_EQ(*text, esperat);
    }
}

TEST_F(ProvaSeleccio, ValueSearchAndDistinctValues)
{
    TaulaProva t;
    t.camps = {{"A", 'C', 6}};
    t.registres = {"   ABC ", " ABCD  ", " ABC   ", " AB    "};  // deletion byte first
    Posa("c.dbf", t.Bytes());
    std::FILE* f = ObreFitxer(Nom("c.dbf"), "rb");
    ASSERT_NE(f, nullptr);
    // A header of 32 bytes, one field descriptor of 32, its terminator and the deletion byte of
    // the first record: the first cell starts at byte 66. Records are then 7 bytes apart, the
    // deletion byte plus 6 of text.
    const uint64_t inici = 32 + 32 + 1 + 1;
    // An arbitrary position, different from any the search would leave by itself, to check that it
    // is restored.
    std::fseek(f, 5, SEEK_SET);
    uint32_t trobats = 0;
    std::vector<uint32_t> llista;
    // The result is the first matching record, from 0, or -1 when there is none. Blanks on either
    // side of a cell do not count, so records 0 and 2 match, but ABCD does not.
    EXPECT_EQ(CercaRegistresAmbValorDBF(f, 4, inici, 6, 7, "ABC", &trobats, &llista), 0);
    EXPECT_EQ(llista, (Registres{0, 2}));
    EXPECT_EQ(trobats, 2u);
    EXPECT_EQ(std::ftell(f), 5);  // the position kept
    // The value sought is trimmed too, and both output pointers may be null.
    EXPECT_EQ(CercaRegistresAmbValorDBF(f, 4, inici, 6, 7, "  AB", nullptr, nullptr), 3);
    EXPECT_EQ(CercaRegistresAmbValorDBF(f, 4, inici, 6, 7, "ABCDE", nullptr, nullptr), -1);
    EXPECT_EQ(CercaRegistresAmbValorDBF(f, 0, inici, 6, 7, "ABC", nullptr, nullptr), -1);
    std::fclose(f);

    std::vector<std::string> textos = {"B", "A", "B"};
    // The distinct values are left sorted at the front, and the returned count tells how many
    // positions are valid.
    EXPECT_EQ(OrdenaValorsDiferents(textos), 2u);
    EXPECT_EQ(textos[0], "A");
    EXPECT_EQ(textos[1], "B");
    // A real value never stands for a repeat.
    std::vector<double> reals = {1e300, 2, 1e300, 2};
    EXPECT_EQ(OrdenaValorsDiferents(reals), 2u);
    // Cells that are not wholly numbers are counted apart.
    std::vector<double> valors;
    uint32_t n = 0, no_numerics = 0;
    // The result 2 says that the values were delivered as numbers. The five numeric cells are all
    // different; the blank POP of record 3 is the one counted apart, and 3 comes first as the
    // smallest.
    ASSERT_EQ(DonaValorsDiferentsCamp(nullptr, &valors, n, &no_numerics, *taula, FILA_TAULA_PRINCIPAL, 1), 2);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(no_numerics, 1u);
    EXPECT_EQ(valors.front(), 3);

    BD4 bd;
    ASSERT_EQ(ObreBD4(Nom("arbres.rel"), bd, std::nullopt, 0), 0);
    AccesACampBD4 cami;
    ASSERT_EQ(Cadena_a_AccesACampBD4(bd, cami, "NOM", ESTIL_ACCES_ALIES, 1), 1);
    std::vector<std::string> noms;
    uint32_t amplada = 0;
    ASSERT_EQ(DonaValorsDiferentsCampAccesBD4(&noms, nullptr, n, nullptr, &amplada, nullptr, bd, cami), 1);
    // Six records give five names because Oak appears twice. The width is that of the field, 10,
    // and not that of the longest name.
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(amplada, 10u);
    // A path that was never resolved leads to no field, so there are no values to give.
    EXPECT_EQ(DonaValorsDiferentsCampAccesBD4(&noms, nullptr, n, nullptr, nullptr, nullptr, bd, AccesACampBD4()), 0);

    // Record texts: trimmed, dates shown as dates.
    std::string registre, associat;
    ASSERT_EQ(LlegeixRegistreDBF(*taula, 0, registre), 1);
    EXPECT_EQ(DonaTextCampRegistre(*taula, 0, registre, associat, ", ", 0), "Oak");
    EXPECT_EQ(DonaTextCampRegistre(*taula, 2, registre, associat, ", ", 0), "01-01-2020");
}

// Besides its values, a field's width, type, decimals, code page,
// description and table, for the main table and for an associated one.
TEST_F(ProvaSeleccio, DistinctValuesTellTheirField)
{
    TaulaProva p;
    p.camps = {{"NOM", 'C', 6}, {"CODI", 'C', 4}};
    p.registres = {"riu   AB  ", "mar   CD  "};
    Posa("p.dbf", p.Bytes());
    TaulaProva a;
    // CLAU holds the codes that CODI holds in the main table; the REL below joins the two through
    // PrincipalRel and AssociatRel.
    a.camps = {{"CLAU", 'C', 4}, {"VAL", 'N', 7, 2}};
    a.registres = {"AB     1.50", "CD    12.25"};
    // Of the tables in this test only this one sets the code page byte, and only this one is
    // expected to report page 850.
    a.codi = 0x14;
    Posa("ass.dbf", a.Bytes());
    Posa("p.rel", "[PRINCIPAL]\r\nIdGrafic=\r\nNOM=Name\r\nCODI=Code\r\n[ASSOCIAT]\r\nNomFitxer=ass.dbf\r\nAssociatRel=CLAU\r\n"
                  "PrincipalRel=CODI\r\nVAL=Value\r\n");
    TaulaDBF pa = ObreTaulaDBF(Nom("p.dbf"));
    ASSERT_TRUE(pa);
    ASSERT_EQ(ObreTaulesAssociadesREL1(*pa, 1), 0);
    TaulaProva e;
    e.camps = {{"X", 'N', 5, 2}};
    Posa("e.dbf", e.Bytes());
    TaulaDBF buida = ObreTaulaDBF(Nom("e.dbf"));
    ASSERT_TRUE(buida);

    struct Cas {
        // Points to a table owned by one of the handles above, which must stay open while the
        // cases run.
        DescriptorTaulaDBF* taula;
        int fila;
        uint16_t camp;
        int resultat;
        DadesCampValors esperat;
    };
    const Cas casos[] = {
        {taula.get(), FILA_TAULA_PRINCIPAL, 1, 2, {6, 'N', 0, 1252, "Population", "arbres.dbf"}},
        {taula.get(), FILA_TAULA_PRINCIPAL, 0, 1, {10, 'C', 0, 1252, "NOM", "arbres.dbf"}},
        {pa.get(), 1, 1, 2, {7, 'N', 2, 850, "Value", "ass.dbf"}},
        // No records: the values are not read, the field is told.
        {buida.get(), FILA_TAULA_PRINCIPAL, 0, 0, {5, 'N', 2, 1252, "X", "e.dbf"}},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.esperat.descripcio);
        std::vector<std::string> textos;
        std::vector<double> reals;
        uint32_t n = 0;
        DadesCampValors d;
        // Both vectors are offered and the result says which one was used: 1 for texts, 2 for
        // numbers, 0 for no values. The field data must be filled in all three cases, even for the
        // table without records.
        EXPECT_EQ(DonaValorsDiferentsCamp(&textos, &reals, n, nullptr, *c.taula, c.fila, c.camp, &d), c.resultat);
        EXPECT_EQ(d.amplada, c.esperat.amplada);
        EXPECT_EQ(d.tipus, c.esperat.tipus);
        EXPECT_EQ(d.decimals, c.esperat.decimals);
        EXPECT_EQ(d.joc_carac, c.esperat.joc_carac);
        EXPECT_EQ(d.descripcio, c.esperat.descripcio);
        // The table name is reported as a full path, so the expected file name is made absolute
        // before comparing.
        EXPECT_EQ(d.nom_taula, DonaCamiAbsolut(Nom(c.esperat.nom_taula)));
    }
    std::vector<double> reals;
    uint32_t n = 0;
    // Row 1 is the associated table, and its field 1 is VAL, read from its own records in
    // ascending order.
    ASSERT_EQ(DonaValorsDiferentsCamp(nullptr, &reals, n, nullptr, *pa, 1, 1), 2);
    EXPECT_EQ(reals, (std::vector<double>{1.5, 12.25}));
    // The associated tables were opened through pa, so they are released while pa is still open.
    AlliberaTaulesAssociadesREL1(*pa);
}

}  // namespace
