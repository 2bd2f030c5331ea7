// Field paths through joined tables: parsing and printing their texts, the
// checks of every step, the accessors at a path's end and the flat numbering
// of the fields of a tree.
#include <gtest/gtest.h>

#include <string>

#include "dbf/bd4.h"
#include "dbf/cami_bd4.h"
#include "dbf/l_rel_vx.h"
#include "prova_dbf_comu.h"

namespace {

// RIUS: CODI (joined to NOMS as RIUS_2 and to ALTRES as ALT on their CODI),
// ID (the graphic identifier), LLARG.
class ProvaCamiBD4 : public ProvaDBF {
protected:
    // The REL lists the joins of CODI as "a,b", and that order gives the indexes: RIUS_2 is join 0
    // and ALT is join 1. Only NOM gets a description, which the tests on descriptions and on
    // conversion depend on. ASSERT works here because SetUp returns nothing, and it stops the test
    // when the tree cannot be opened.
    void SetUp() override
    {
        ProvaDBF::SetUp();
        TaulaProva rius;
        rius.camps = {{"CODI", 'C', 4}, {"ID", 'N', 6}, {"LLARG", 'N', 8, 2}};
        rius.registres = {"A1       1   12.50", "B2       2    3.25"};
        Posa("rius.dbf", rius.Bytes());
        TaulaProva noms;
        noms.camps = {{"CODI", 'C', 4}, {"NOM", 'C', 12}, {"POBL", 'N', 5}};
        noms.registres = {"A1  Ter           100"};
        Posa("noms.dbf", noms.Bytes());
        TaulaProva altres;
        altres.camps = {{"CODI", 'C', 4}, {"X", 'N', 3}};
        altres.registres = {"A1    7"};
        Posa("altres.dbf", altres.Bytes());
        Posa("rius.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n"
                         "[TAULA_PRINCIPAL:CODI]\r\nIndexsJoinTaula=a,b\r\nJoinTaula_a=RIUS_2\r\nJoinTaula_b=ALT\r\n"
                         "[TAULA_RIUS_2]\r\nNomFitxer=noms.dbf\r\nTipusRelacio=RELACIO_N_1_DICC\r\nAssociatRel=CODI\r\n"
                         "[TAULA_RIUS_2:NOM]\r\ndescriptor=Nom del riu\r\n"
                         "[TAULA_ALT]\r\nNomFitxer=altres.dbf\r\nTipusRelacio=RELACIO_N_1_DICC\r\nAssociatRel=CODI\r\n");
        ASSERT_EQ(ObreBD4(Nom("rius.rel"), bd, std::nullopt, 0), 0);
    }

    // Parses a path by aliases against `bd`. A failed parse is reported with its text, but the
    // caller still receives the resulting path.
    AccesACampBD4 Cami(const std::string& text)
    {
        AccesACampBD4 cami;
        EXPECT_EQ(Cadena_a_AccesACampBD4(bd, cami, text, ESTIL_ACCES_ALIES, 1), 1) << text;
        return cami;
    }

    // Builds a path from its steps without the parser, so that tests can also make paths no text
    // would give. Each step is a field index and the join to follow from it; the last step has -1,
    // as no join is followed.
    static AccesACampBD4 Passos(std::initializer_list<PasAccesCampBD4> passos)
    {
        AccesACampBD4 cami;
        cami.pas = passos;
        return cami;
    }

    BD4 bd;
};

// Both parsing styles accept a join either by alias or by index, and names match in any letter
// case. A text that fails gives 0 and an empty path.
TEST_F(ProvaCamiBD4, TextsParseIntoStepsOrFail)
{
    struct Cas {
        const char* text;
        int estil;
        bool correcte;
        AccesACampBD4 cami;
    };
    const Cas casos[] = {
        {"CODI`RIUS_2`NOM", 7, true, Passos({{0, 0}, {1, -1}})},
        {"codi`rius_2`nom", 7, true, Passos({{0, 0}, {1, -1}})},
        {"CODI`1`X", 8, true, Passos({{0, 1}, {1, -1}})},
        {"CODI`ALT`X", 8, true, Passos({{0, 1}, {1, -1}})},
        {"LLARG", 7, true, Passos({{2, -1}})},
        {"CODI`whatever", 7, true, Passos({{0, -1}})},  // one back-quote: the rest ignored
        {"CODI`0`NOM`ZZ", 7, true, Passos({{0, 0}, {1, -1}})},
        {"CODI`-1`X", 7, false, {}},
        {"CODI`2`X", 7, false, {}},
        {"CODI`1x`X", 7, false, {}},   // a join index is read whole
        {"CODI` 1`X", 7, true, Passos({{0, 1}, {1, -1}})},  // as "%hd" reads: blanks and a sign before it
        {"CODI`+0`NOM", 7, true, Passos({{0, 0}, {1, -1}})},
        {"CODI` 0 `NOM", 7, true, Passos({{0, 0}, {1, -1}})},
        {"CODI`+-0`NOM", 7, false, {}},
        {"CODI`65537`NOM", 7, false, {}},  // past 16 bits, never join 1
        {"CODI`0`CAP", 7, false, {}},  // no such field in the joined table
        {"CAP", 7, false, {}},
        {"LLARG`0`X", 7, false, {}},  // a field without joins
        {"CODI`RIUS_2`NOM", 3, false, {}},  // only styles 7 and 8 parse
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.text);
        // The path starts with a step in it, so the comparison below also proves that a failed
        // parse clears what was there.
        AccesACampBD4 cami = Passos({{9, -1}});
        EXPECT_EQ(Cadena_a_AccesACampBD4(bd, cami, cas.text, cas.estil, 1), cas.correcte ? 1 : 0);
        EXPECT_EQ(SonIgualsAccesACampBD4(cami, cas.cami), 1);
    }
    // The message quotes the piece that failed, a join index or a field name, and not the whole
    // text.
    EXPECT_NE(Transcripcio().find("Wrong access to field (-1)"), std::string::npos);
    EXPECT_NE(Transcripcio().find("Wrong access to field (CAP)"), std::string::npos);
    EXPECT_NE(Transcripcio().find("Style 3 not implemented in Cadena_a_AccesACampBD4(). Probably has no sense."),
              std::string::npos);
}

// Whatever one style prints, the same style must read back as the same steps, for a field of the
// main table as well as for one reached through a join.
TEST_F(ProvaCamiBD4, Styles7And8RoundTrip)
{
    const char* textos[] = {"CODI`RIUS_2`NOM", "CODI`ALT`X", "CODI`RIUS_2`CODI", "ID", "CODI"};
    for (const char* text : textos) {
        SCOPED_TRACE(text);
        const AccesACampBD4 cami = Cami(text);
        for (int estil : {ESTIL_ACCES_ALIES, ESTIL_ACCES_INDEX_JOIN}) {
            const std::optional<std::string> text_impres = AccesACampBD4_a_Cadena(bd, cami, 100, estil);
            ASSERT_TRUE(text_impres);
            // Only the alias style must give back the very same text. The index style prints a
            // number in place of the alias, so it is checked just by reading it again.
            if (estil == ESTIL_ACCES_ALIES) {
                EXPECT_EQ(*text_impres, text);
            }
            AccesACampBD4 llegit;
            ASSERT_EQ(Cadena_a_AccesACampBD4(bd, llegit, *text_impres, estil, 1), 1);
            EXPECT_EQ(SonIgualsAccesACampBD4(llegit, cami), 1);
        }
    }
    EXPECT_EQ(AccesACampBD4_a_Cadena(bd, Cami("CODI`ALT`X"), 100, ESTIL_ACCES_INDEX_JOIN), "CODI`1`X");
}

// A path is valid when each step but the last names an existing field and one of its joins, and
// the last names an existing field and no join. CODI has joins 0 and 1, so {0, 2} fails.
TEST_F(ProvaCamiBD4, EveryStepIsCheckedTheLastIncluded)
{
    struct Cas {
        AccesACampBD4 cami;
        int valid;
    };
    const Cas casos[] = {
        {Passos({{0, 0}, {1, -1}}), ACCES_BD4_VALID},
        {Passos({{2, -1}}), ACCES_BD4_VALID},
        {Passos({}), ACCES_BD4_BUIT},
        {Passos({{3, -1}}), 0},            // past the last field
        {Passos({{0, 0}, {3, -1}}), 0},    // past the last field of the joined table
        {Passos({{0, 2}, {1, -1}}), 0},    // past the last join
        {Passos({{0, -1}, {1, -1}}), 0},   // -1 before the last step
        {Passos({{0, 0}}), 0},             // a join on the last step
        {Passos({{2, 0}, {0, -1}}), 0},    // a field without joins
    };
    for (const Cas& cas : casos) {
        EXPECT_EQ(ValidaAccesACampBD4(bd, &cas.cami), cas.valid);
        // The 77 shows that the lookup sets the index to 0 when it finds no table, so no old value
        // is left in it.
        uint32_t camp = 77;
        const BD4* taula = TrobaTaulaDAccesACampBD4(bd, cas.cami, &camp);
        EXPECT_EQ(taula != nullptr, cas.valid == ACCES_BD4_VALID);
        if (!taula) {
            EXPECT_EQ(camp, 0u);
            // On a path that leads nowhere the accessors give neutral values instead of those of
            // some other field.
            EXPECT_EQ(DonaTipusCampAccesBD4(bd, cas.cami), '\0');
            EXPECT_EQ(DonaDecimalsCampAccesBD4(bd, cas.cami), 0);
            EXPECT_FALSE(DonaUnitatsCampAccesBD4(bd, cas.cami));
            EXPECT_EQ(DonaDescripcioCampAccesBD4(bd, cas.cami, 0), "");
        }
    }
    EXPECT_EQ(ValidaAccesACampBD4(bd, nullptr), ACCES_BD4_NUL);
    // Here 1 means equal, the opposite of ComparaBD4, and two null paths are equal.
    // CopiaAccesACampBD4 also returns 1 for success.
    EXPECT_EQ(ComparaAccesACampBD4(nullptr, nullptr), 1);
    const AccesACampBD4 a = Passos({{0, 0}, {1, -1}});
    EXPECT_EQ(ComparaAccesACampBD4(&a, nullptr), 0);
    AccesACampBD4 b;
    ASSERT_EQ(CopiaAccesACampBD4(b, a), 1);
    EXPECT_EQ(ComparaAccesACampBD4(&a, &b), 1);
    AlliberaAccesACampBD4(b);
    EXPECT_EQ(b.NombrePassos(), 0);
}

TEST_F(ProvaCamiBD4, AccessorsAnswerForTheFieldAtTheEnd)
{
    const AccesACampBD4 nom = Cami("CODI`RIUS_2`NOM");
    EXPECT_EQ(DonaNomCampAccesBD4(bd, nom, 1), "NOM");
    // The description comes from the [TAULA_RIUS_2:NOM] section of the REL, since a DBF header
    // holds only names.
    EXPECT_EQ(DonaDescripcioCampAccesBD4(bd, nom, 0), "Nom del riu");
    EXPECT_EQ(DonaTipusCampAccesBD4(bd, nom), 'C');
    EXPECT_EQ(DonaMidaCampAccesBD4(bd, nom), 12);
    const AccesACampBD4 llarg = Cami("LLARG");
    EXPECT_EQ(DonaDescripcioCampAccesBD4(bd, llarg, 0), "LLARG");  // the name when no description
    EXPECT_EQ(DonaDecimalsCampAccesBD4(bd, llarg), 2);
    EXPECT_EQ(EsCampODBCAccesBD4(bd, llarg), 0);
    DescriptorCampDBF copia;
    // This one returns 0 for success. The copy is a descriptor of the caller's own, while
    // DonaDescriptorCampAccesBD4 gives a pointer and may give null.
    ASSERT_EQ(CopiaDescriptorCampAccesBD4(copia, bd, nom), 0);
    EXPECT_EQ(copia.NomCamp, "NOM");
    ASSERT_NE(DonaDescriptorCampAccesBD4(bd, nom), nullptr);
    EXPECT_EQ(DonaDescriptorCampAccesBD4(bd, nom)->BytesPerCamp, 12);
}

// A field takes its number first, then all the fields of its joins in join order, then the next
// field follows. The 3 fields of RIUS, 3 of NOMS and 2 of ALTRES give the numbers 0 to 7.
TEST_F(ProvaCamiBD4, FlatNumberingIsDepthFirst)
{
    // CODI, CODI`RIUS_2`CODI, NOM, POBL, CODI`ALT`CODI, X, ID, LLARG.
    uint32_t index = 99;
    ASSERT_EQ(DonaIndexPlaAccesBD4(bd, Cami("CODI`RIUS_2`CODI"), index, FILTRE_CAMPS_TOTS, 0), 0);
    EXPECT_EQ(index, 1u);  // the first field of the first join of field 0
    ASSERT_EQ(DonaIndexPlaAccesBD4(bd, Cami("LLARG"), index, FILTRE_CAMPS_TOTS, 0), 0);
    EXPECT_EQ(index, 7u);
    // Leaving out the joined keys removes the CODI of both joined tables, and both come before
    // LLARG, so its number drops from 7 to 5.
    ASSERT_EQ(DonaIndexPlaAccesBD4(bd, Cami("LLARG"), index, FILTRE_CAMPS_TOTS, PLA_SENSE_CLAUS_JOIN), 0);
    EXPECT_EQ(index, 5u);
    EXPECT_EQ(DonaIndexPlaAccesBD4(bd, Passos({{0, 0}, {9, -1}}), index, FILTRE_CAMPS_TOTS, 0), 1);

    // The two functions are each other's inverse over the whole tree: number to path and back
    // gives the same number.
    for (uint32_t n = 0; n < 8; ++n) {
        // The number is passed by reference, so the call gets a copy and `n` stays fit for the
        // comparison and the loop.
        uint32_t k = n;
        AccesACampBD4 cami;
        ASSERT_EQ(DonaAccesCampNEsimBD4(bd, k, FILTRE_CAMPS_TOTS, FILTRE_TIPUS_TOTS, cami), 1);
        ASSERT_EQ(DonaIndexPlaAccesBD4(bd, cami, index, FILTRE_CAMPS_TOTS, 0), 0);
        EXPECT_EQ(index, n);
    }
    uint32_t n = 8;
    AccesACampBD4 cami = Passos({{1, -1}});
    // The numbers end at 7, so 8 finds nothing: the number is left alone and the path, which had
    // one step, is emptied.
    EXPECT_EQ(DonaAccesCampNEsimBD4(bd, n, FILTRE_CAMPS_TOTS, FILTRE_TIPUS_TOTS, cami), 0);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(cami.NombrePassos(), 0);
    // The 'N' fields: POBL, X, ID, LLARG.
    n = 1;
    ASSERT_EQ(DonaAccesCampNEsimBD4(bd, n, FILTRE_CAMPS_TOTS, FILTRE_TIPUS_N, cami), 1);
    EXPECT_EQ(AccesACampBD4_a_Cadena(bd, cami, 100, ESTIL_ACCES_ALIES), "CODI`ALT`X");

    // With flag 1 the joined keys are not numbered: single-table field 1 is NOM.
    AccesACampBD4 u = Passos({{1, -1}});
    std::optional<AccesACampBD4> arbre = ConverteixPlaAAccesBD4(bd, bd, u, PLA_SENSE_CLAUS_JOIN);
    ASSERT_TRUE(arbre);
    EXPECT_EQ(AccesACampBD4_a_Cadena(bd, *arbre, 100, ESTIL_ACCES_ALIES), "CODI`RIUS_2`NOM");
    arbre = ConverteixPlaAAccesBD4(bd, bd, u, 0);
    ASSERT_TRUE(arbre);
    EXPECT_EQ(AccesACampBD4_a_Cadena(bd, *arbre, 100, ESTIL_ACCES_ALIES), "CODI`RIUS_2`CODI");
    // Number 8 is past the eight fields of the tree. The next line fails because a path in a
    // single table can have only one step.
    EXPECT_FALSE(ConverteixPlaAAccesBD4(bd, bd, Passos({{8, -1}}), 0));
    EXPECT_FALSE(ConverteixPlaAAccesBD4(bd, bd, Passos({{0, 0}, {1, -1}}), 0));

    // Back to the single table that flattens the tree (eight fields).
    TaulaProva pla;
    // The order must be that of the flat numbering, as fields are paired by position: X is the
    // sixth name, so it becomes field 5. Types are not compared, not even with the description
    // check, for X is 'N' in the tree and 'C' here.
    for (const char* nom : {"CODI", "CODI_1", "NOM", "POBL", "CODI_2", "X", "ID", "LLARG"})
        pla.camps.push_back({nom, 'C', 4});
    Posa("pla.dbf", pla.Bytes());
    BD4 unica;
    ASSERT_EQ(ObreBD4(Nom("pla.dbf"), unica, std::nullopt, 0), 0);
    std::optional<AccesACampBD4> plana = ConverteixAccesAPlaBD4(unica, bd, Cami("CODI`ALT`X"), 0);
    ASSERT_TRUE(plana);
    EXPECT_EQ(SonIgualsAccesACampBD4(*plana, Passos({{5, -1}})), 1);
    EXPECT_TRUE(ConverteixAccesAPlaBD4(unica, bd, Cami("CODI`ALT`X"), PLA_COMPROVA_DESCRIPCIONS));
    // NOM has a description in the tree and none in the single table: an
    // internal error, told with message 486, its line and the module.
    TextsQuadres();
    EXPECT_FALSE(ConverteixAccesAPlaBD4(unica, bd, Cami("CODI`RIUS_2`NOM"), PLA_COMPROVA_DESCRIPCIONS));
    // NOM is field 2 of the single table, so this is the same pair of fields in the other
    // direction and it fails on the same difference.
    EXPECT_FALSE(ConverteixPlaAAccesBD4(bd, unica, Passos({{2, -1}}), PLA_COMPROVA_DESCRIPCIONS));
    const std::vector<std::string> errors = TextsQuadres();
    ASSERT_EQ(errors.size(), 2u);
    for (const std::string& e : errors)
        EXPECT_TRUE(e.starts_with("Unexpected error in line ") && e.find(", module 'odbc_dbf'.") != std::string::npos)
            << e;
}

// The size counts a closing byte, as for a C buffer, so a text has at most one character less than
// the size. With size 5, style 1 gives the four characters "Nom ".
TEST_F(ProvaCamiBD4, PrintingEveryStyleWithItsCuts)
{
    const AccesACampBD4 nom = Cami("CODI`RIUS_2`NOM");
    // The expected file name is taken from the joined table itself, because it depends on where
    // the test files are placed.
    const std::string fitxer = DonaNomFitxerDBFDeBD4(*TrobaTaulaDAccesACampBD4(bd, nom, nullptr));
    struct Cas {
        int estil;
        size_t mida;
        std::string text;
    };
    // "Nom del riu (C)" has 15 characters and needs size 16, so at 15 the type is dropped whole.
    // In style 7, "CODI`RIUS_2`" has 12 characters and fits in 13, but the NOM after it does not.
    // At 8 even the joins do not fit and dots take their place, and at 5 nothing is printed.
    const Cas casos[] = {
        {1, 100, "Nom del riu"},
        {1, 5, "Nom "},
        {2, 100, "Nom del riu"},
        {3, 200, "Nom del riu (" + fitxer + ")"},
        {4, 200, "NOM (" + fitxer + ")"},
        {5, 200, "NOM (C) (" + fitxer + ")"},
        {6, 200, "Nom del riu (C) (" + fitxer + ")"},
        {11, 100, "Nom del riu (C)"},
        {11, 15, "Nom del riu"},  // the addition only whole
        {7, 100, "CODI`RIUS_2`NOM"},
        {8, 100, "CODI`0`NOM"},
        {7, 8, "..."},
        {7, 5, ""},
        {7, 13, "CODI`RIUS_2`"},  // the last name only when it fits
        {9, 100, ""},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(std::to_string(cas.estil) + " " + std::to_string(cas.mida));
        const std::optional<std::string> text = AccesACampBD4_a_Cadena(bd, nom, cas.mida, cas.estil);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, cas.text);
        EXPECT_LT(text->size(), cas.mida);
    }
    // A table part that does not fit is shortened, never written past the size.
    for (size_t mida = 1; mida < 60; ++mida) {
        const std::optional<std::string> text = AccesACampBD4_a_Cadena(bd, nom, mida, 3);
        ASSERT_TRUE(text);
        EXPECT_LT(text->size(), mida);
    }
    // Size 0 has no room even for an empty text, so there is no result at all. An empty path, a
    // wrong path or an unknown style gives an empty text instead.
    EXPECT_FALSE(AccesACampBD4_a_Cadena(bd, nom, 0, 1));
    EXPECT_EQ(AccesACampBD4_a_Cadena(bd, AccesACampBD4(), 100, 7), "");
    EXPECT_EQ(AccesACampBD4_a_Cadena(bd, Passos({{0, 5}, {0, -1}}), 100, 1), "");
    EXPECT_NE(Transcripcio().find("Style 9 not implemented in AccesACampBD4_a_Cadena()"), std::string::npos);
}

}  // namespace
