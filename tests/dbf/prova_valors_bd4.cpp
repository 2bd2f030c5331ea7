// Values of a field through joined tables: every match or the first, empty
// keys and values, non-zero keys, numeric and text keys, extremes, distinct
// values and the loading of whole columns.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/cadenes.h"
#include "comu/eines_prova.h"
#include "dbf/bd4.h"
#include "dbf/cami_bd4.h"
#include "dbf/l_rel_vx.h"
#include "dbf/valors_bd4.h"
#include "prova_dbf_comu.h"

namespace {

using Entrada = std::tuple<uint32_t, std::string, std::string>;  // record, key ("-" empty), value ("-" empty)

class ProvaValorsBD4 : public ProvaDBF {
protected:
    // Main table M (ID the graphic identifier and key, F the joined field of
    // type tipus_f) joined on F to J (key K of type tipus_k, value V).
    void Escriu(char tipus_k, const std::vector<std::string>& main, const std::vector<std::string>& joined)
    {
        TaulaProva m;
        m.camps = {{"ID", 'N', 3}, {"F", 'N', 4}, {"W", 'N', 5, 1}};
        for (const std::string& r : main)
            m.registres.push_back(" " + r);  // the deletion byte
        Posa("m.dbf", m.Bytes());
        TaulaProva j;
        j.camps = {{"K", tipus_k, 4}, {"V", 'C', 3}, {"P", 'N', 4}};
        for (const std::string& r : joined)
            j.registres.push_back(" " + r);
        Posa("j.dbf", j.Bytes());
        Posa("m.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n"
                      "[TAULA_PRINCIPAL:F]\r\nIndexsJoinTaula=j\r\nJoinTaula_j=JJ\r\n"
                      "[TAULA_JJ]\r\nNomFitxer=j.dbf\r\nTipusRelacio=RELACIO_1_N\r\nAssociatRel=K\r\n");
        bd = BD4();
        ASSERT_EQ(ObreBD4(Nom("m.rel"), bd, std::nullopt, 0), 0) << Transcripcio();
    }

    AccesACampBD4 Cami(const std::string& text)
    {
        AccesACampBD4 cami;
        EXPECT_EQ(Cadena_a_AccesACampBD4(bd, cami, text, ESTIL_ACCES_ALIES, 1), 1) << text;
        return cami;
    }

    std::vector<Entrada> Valors(const std::string& cami, int tots, int buits, int no_zero)
    {
        std::unique_ptr<ValorsCampBD4> v = DonaValorsCampBD4(bd, Cami(cami), tots, buits, no_zero);
        EXPECT_TRUE(v);
        std::vector<Entrada> sortida;
        if (!v)
            return sortida;
        EXPECT_EQ(v->nValors, v->valors.size());
        for (const ValorCampBD4& e : v->valors)
            sortida.emplace_back(e.registre, e.ClauBuida ? "-" : Retalla(e.clau), e.ValorBuit ? "-" : Retalla(e.valor));
        return sortida;
    }

    BD4 bd;
};

TEST_F(ProvaValorsBD4, EveryMatchOrTheFirstThroughAJoin)
{
    // Keys 1, 2 and empty; joined on 10, 20, 10; key 10 twice (A, B), 20 once (C).
    Escriu('N', {"  1  10     ", "  2  20     ", "     10     "}, {"  10A     1", "  20C     2", "10.0B     3"});
    EXPECT_EQ(Valors("F`JJ`V", 1, 0, 0),
              (std::vector<Entrada>{{0, "1", "A"}, {0, "1", "B"}, {1, "2", "C"}}));
    EXPECT_EQ(Valors("F`JJ`V", 0, 0, 0), (std::vector<Entrada>{{0, "1", "A"}, {1, "2", "C"}}));
    EXPECT_EQ(Valors("F`JJ`V", 1, 1, 0),
              (std::vector<Entrada>{{0, "1", "A"}, {0, "1", "B"}, {1, "2", "C"}, {2, "-", "-"}}));
    // Without joins: the record's own value.
    EXPECT_EQ(Valors("F", 0, 0, 0), (std::vector<Entrada>{{0, "1", "10"}, {1, "2", "20"}}));
    EXPECT_EQ(Valors("W", 0, 1, 0), (std::vector<Entrada>{{0, "1", "-"}, {1, "2", "-"}, {2, "-", "-"}}));

    std::unique_ptr<ValorsCampBD4> v = DonaValorsCampBD4(bd, Cami("F`JJ`V"), 1, 0, 0);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->AmpladaClau, 4u);
    EXPECT_EQ(v->TipusClau, 'N');
    EXPECT_EQ(v->AmpladaValor, 4u);
    EXPECT_EQ(v->TipusValor, 'C');
    std::vector<std::string> diferents;
    ASSERT_EQ(DonaLlistaValorsDiferents(*v, diferents), 1);
    EXPECT_EQ(diferents, (std::vector<std::string>{"A", "B", "C"}));
    AlliberaValorsCampBD4(v);
    EXPECT_FALSE(v);
}

TEST_F(ProvaValorsBD4, NumericKeysMatchByValueTextKeysByBytes)
{
    // The parent value 5 finds the key 5.0 of an 'N' key field, not of a 'C' one.
    Escriu('N', {"  1   5     ", "  2   7     "}, {" 5.0X     1", "   7Y     2"});
    EXPECT_EQ(Valors("F`JJ`V", 1, 0, 0), (std::vector<Entrada>{{0, "1", "X"}, {1, "2", "Y"}}));
    Escriu('C', {"  1   5     ", "  2   7     "}, {"5.0 X     1", "   7Y     2"});
    EXPECT_EQ(Valors("F`JJ`V", 1, 1, 0), (std::vector<Entrada>{{0, "1", "-"}, {1, "2", "Y"}}));
}

// A numeric key is read from its start: the parent value 12 finds the key
// "12a" of an 'N' key field (and never of a text one).
TEST_F(ProvaValorsBD4, NumericKeysReadFromTheirStart)
{
    Escriu('N', {"  1  12     ", "  2   7     "}, {" 12aX     1", "  7 Y     2"});
    EXPECT_EQ(Valors("F`JJ`V", 1, 0, 0), (std::vector<Entrada>{{0, "1", "X"}, {1, "2", "Y"}}));
}

TEST_F(ProvaValorsBD4, OnlyNonZeroKeys)
{
    Escriu('N', {"  0   1     ", "  3   1     ", "0.5   1     ", "  7   1     "}, {"   1A     1"});
    EXPECT_EQ(Valors("F`JJ`V", 1, 0, 1), (std::vector<Entrada>{{1, "3", "A"}, {3, "7", "A"}}));
    // A key's integer is read as atol reads it: from its start.
    TaulaProva m;
    m.camps = {{"ID", 'N', 3}, {"K", 'C', 3}, {"F", 'N', 4}};
    const char* claus[] = {"12a", "7B ", "B7 ", "nan", "  0", "0.9", "-3 "};
    for (int k = 0; k < 7; ++k)  // the deletion byte, ID, K, F
        m.registres.push_back("   " + std::to_string(k) + claus[k] + "   " + std::to_string(k + 1));
    Posa("c.dbf", m.Bytes());
    Posa("c.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\nAssociatRel=K\r\n");
    bd = BD4();
    ASSERT_EQ(ObreBD4(Nom("c.rel"), bd, std::nullopt, 0), 0) << Transcripcio();
    EXPECT_EQ(Valors("F", 1, 0, 1), (std::vector<Entrada>{{0, "12a", "1"}, {1, "7B", "2"}, {6, "-3", "7"}}));
    // The same through the tool.
    const ResultatOrdre r =
        ExecutaOrdre({DirectoriBinaris() + "/bd4", "valors", ProvaDBF::Cami("c.rel").string(), "F", "--no-zero"});
    EXPECT_EQ(r.codi, 0) << r.errors;
    EXPECT_EQ(r.sortida, "0\t12a\t   1\n1\t7B\t   2\n6\t-3\t   7\n");
}

TEST_F(ProvaValorsBD4, ExtremesOfNumericFields)
{
    Escriu('N', {"  1  10     ", "  2  20 -2.5", "  3  10 abc "}, {"  10A    40", "  20C      ", "  10B    -3"});
    double minim = 0, maxim = 0;
    // A value that is not a number is left out, never 0 (and so through the tool).
    EXPECT_EQ(DonaMinimMaximCampBD4(bd, Cami("W"), 1, 0, minim, maxim, 0, 1), MINMAX_FET);
    EXPECT_EQ(minim, -2.5);
    EXPECT_EQ(maxim, -2.5);
    const ResultatOrdre r =
        ExecutaOrdre({DirectoriBinaris() + "/bd4", "minmax", ProvaDBF::Cami("m.rel").string(), "W"});
    EXPECT_EQ(r.codi, 0) << r.errors;
    EXPECT_EQ(r.sortida, "0\t-2.5\t-2.5\n");
    EXPECT_EQ(DonaMinimMaximCampBD4(bd, Cami("F`JJ`P"), 1, 0, minim, maxim, 0, 1), MINMAX_FET);
    EXPECT_EQ(minim, -3);
    EXPECT_EQ(maxim, 40);
    // Over the joined table itself: the same here, every record of it.
    EXPECT_EQ(DonaMinimMaximCampBD4(bd, Cami("F`JJ`P"), 1, 0, minim, maxim, 0, 0), MINMAX_FET);
    EXPECT_EQ(minim, -3);
    EXPECT_EQ(maxim, 40);
    EXPECT_EQ(DonaMinimMaximCampBD4(bd, Cami("F`JJ`V"), 1, 0, minim, maxim, 0, 1), MINMAX_NO_NUMERIC);
    EXPECT_EQ(minim, 0);
    EXPECT_EQ(maxim, 0);
    Escriu('N', {"  1  20     "}, {"  20C      "});
    EXPECT_EQ(DonaMinimMaximCampBD4(bd, Cami("F`JJ`P"), 1, 0, minim, maxim, 0, 1), MINMAX_SENSE_VALORS);
    EXPECT_EQ(minim, 1e300);
    EXPECT_EQ(maxim, -1e300);
    Escriu('N', {}, {"  20C      "});
    EXPECT_EQ(DonaMinimMaximCampBD4(bd, Cami("F`JJ`P"), 1, 0, minim, maxim, 0, 1), MINMAX_SENSE_ENTRADES);
    EXPECT_EQ(DonaMinimMaximCampBD4(bd, AccesACampBD4(), 1, 0, minim, maxim, 0, 1), MINMAX_ERROR);
}

TEST_F(ProvaValorsBD4, NumericTextOrderIsStrict)
{
    struct Cas {
        const char* a;
        const char* b;
        int signe;
    };
    // A number is read from a text's start, as "%lf" reads it; nan and inf
    // are texts, so that the order stays strict.
    const Cas casos[] = {
        {"5", "5.0", 0},     {" 5", "10", -1},      {"10", "9", 1},         {"abc", "1", -1},
        {"1", "abc", 1},     {"abc", "abd", -1},    {"12abc", "1", 1},      {"12abc", "12", 0},
        {"12abc", "13", -1}, {"1,5", "1.2", -1},    {"nan", "1", -1},       {"inf", "-1e300", -1},
        {"nan", "inf", 1},   {"-inf", "abc", -1},   {"", "0", -1},          {"x12", "0", -1},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(std::string(cas.a) + " " + cas.b);
        const int c = ComparaTextosNumerics(cas.a, cas.b);
        EXPECT_EQ((c > 0) - (c < 0), cas.signe);
        const int d = ComparaTextosNumerics(cas.b, cas.a);
        EXPECT_EQ((d > 0) - (d < 0), -cas.signe);
    }
    const uint32_t a = 3, b = 0xFFFFFFFFu;
    EXPECT_EQ(ComparaEntersSenseSigne(&a, &b), -1);
    EXPECT_EQ(ComparaEntersSenseSigne(&b, &a), 1);
    EXPECT_EQ(ComparaEntersSenseSigne(&a, &a), 0);
}

TEST_F(ProvaValorsBD4, DistinctValuesAndFailures)
{
    Escriu('N', {"  1   1     "}, {"   1B     1", "   1A     1", "   1B     1"});
    std::unique_ptr<ValorsCampBD4> v = DonaValorsCampBD4(bd, Cami("F`JJ`V"), 1, 0, 0);
    ASSERT_TRUE(v);
    std::vector<std::string> diferents;
    ASSERT_EQ(DonaLlistaValorsDiferents(*v, diferents), 1);
    EXPECT_EQ(diferents, (std::vector<std::string>{"A", "B"}));
    ValorsCampBD4 buida;
    ASSERT_EQ(DonaLlistaValorsDiferents(buida, diferents), 1);
    EXPECT_TRUE(diferents.empty());
    // A path that leads nowhere is a failure, never field 0.
    AccesACampBD4 cami;
    cami.pas = {{1, 0}, {7, -1}};
    EXPECT_FALSE(DonaValorsCampBD4(bd, cami, 1, 1, 0));
    cami.pas = {{5, -1}};
    EXPECT_FALSE(DonaValorsCampBD4(bd, cami, 1, 1, 0));
}

TEST_F(ProvaValorsBD4, ColumnsOfTheOwnTable)
{
    Escriu('N', {"  1  10  2.5", "  2  20     "}, {"  10A     1"});
    ColumnesBD4 columnes;
    ASSERT_EQ(CarregaColumnesTaulaBD4(bd, columnes), 1);
    EXPECT_EQ(columnes.nColumnes, 3u);
    EXPECT_EQ(columnes.nRegistres, 2u);
    EXPECT_EQ(columnes.offsets, (std::vector<uint32_t>{0, 4, 9}));
    const int w = CercaColumnaPerNomBD4(bd, "W", columnes);
    ASSERT_EQ(w, 2);
    EXPECT_STREQ(columnes.files.Fila(0) + columnes.offsets[2], "  2.5");
    EXPECT_STREQ(columnes.files.Fila(1) + columnes.offsets[2], "");
    EXPECT_EQ(CercaColumnaPerNomBD4(bd, "w", columnes), -1);  // names compared as stored
    EXPECT_NE(Transcripcio().find("Cannot find the field w in table"), std::string::npos);
    AlliberaColumnesBD4(columnes);
    EXPECT_EQ(columnes.nColumnes, 0u);

    FilesCampsDBF files;
    uint32_t registres = 0, amplada = 0;
    ASSERT_EQ(CarregaColumnaAccesBD4(bd, Cami("F`JJ`V"), files, registres, amplada), 1);
    EXPECT_EQ(registres, 1u);
    EXPECT_EQ(amplada, 3u);
    EXPECT_STREQ(files.Fila(0), "A");
    EXPECT_EQ(CarregaColumnaAccesBD4(bd, AccesACampBD4(), files, registres, amplada), 0);
}

}  // namespace
