// The generic table handle: accessors by kind, the join tree with its
// aliases, copy and compare, display operations and DBF-style formatting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/bd4.h"
#include "dbf/f_dbf.h"
#include "dbf/bandes.h"
#include "prova_dbf_comu.h"

namespace {

// The single record fills 14 bytes, "AB" padded to 4 for CODI and "Ter" padded to 10 for NOM. With
// the deletion mark in front, a record takes 15 bytes, the figure that the tree totals further
// down multiply by three.
TaulaProva Rius()
{
    TaulaProva t;
    t.camps = {{"CODI", 'C', 4}, {"NOM", 'C', 10}};
    t.registres = {"AB  Ter       "};
    return t;
}

// The display checks rely on this mix of fields: _AMAGAT and F are never shown, which leaves CODI,
// VALOR and DATA. The record text must fill the widths exactly, 4 + 2 + 6 + 6 + 8 = 26 bytes, with
// VALOR as "  1.00" and DATA as 19950321.
TaulaProva Principal()
{
    TaulaProva t;
    t.camps = {{"CODI", 'C', 4}, {"_AMAGAT", 'C', 2}, {"F", 'F', 6}, {"VALOR", 'N', 6, 2}, {"DATA", 'D', 8}};
    t.registres = {"AB  xy   1.5  1.0019950321"};
    return t;
}

class ProvaBD4 : public ProvaDBF {
protected:
    void SetUp() override
    {
        ProvaDBF::SetUp();
        Posa("p.dbf", Principal().Bytes());
        Posa("rius.dbf", Rius().Bytes());
        // VistaTaulaBD4 is a global whose height and width AccessorsAndDisplay changes, so it is
        // reset before each test to keep one test from depending on another.
        ReiniciaVistaTaulaBD4();
    }

    // The open is checked with EXPECT because the ASSERT macros return without a value and do not
    // compile in a function that returns one. After a failed open the test therefore goes on with
    // the handle as it is.
    BD4 Obre(const std::string& nom)
    {
        BD4 bd;
        EXPECT_EQ(ObreTaulaDeFitxerBD4(bd, Nom(nom)), 1);
        bd.tipus = BD4_DBF;
        return bd;
    }

    BD4 Arrel()
    {
        BD4 bd = Obre("p.dbf");
        bd.alies_join = ALIES_PRINCIPAL;
        bd.alies = ALIES_PRINCIPAL;
        return bd;
    }

    // Names and adds a join of rius.dbf to field `camp` of the table of `pare`.
    BD4* Junta(BD4& arrel, BD4& pare, uint16_t camp)
    {
        BD4 nou = Obre("rius.dbf");
        // This points into the field list of `pare`, so that list must not be reallocated before
        // the function ends.
        DescriptorCampDBF* c = &pare.taula_dbf->Camp[camp];
        // The names are made while `nou` is still outside the tree, so they are compared with the
        // aliases already in use and not with its own.
        EXPECT_EQ(CreaNomsAliesBD4(arrel, nou, c, 0, nullptr), 0);
        EXPECT_EQ(AfegeixJoinCampBD4(nou, 0, c, 0, nullptr), 0);
        // `nou` is destroyed on return, so the result is the element held by the field's join
        // list. A new join goes to the end of that list, hence the last index.
        return c->join.Punter(c->join.size() - 1);
    }
};

// Each joined table has two names with different scopes: `alies_join` must differ among the joins
// of one field, while `alies` must differ in the whole tree. That is why `avall` can repeat the
// first join's `alies_join` but needs a suffix in its `alies`.
TEST_F(ProvaBD4, AliasesAreUniqueInTheTree)
{
    BD4 arrel = Arrel();
    BD4* primer = Junta(arrel, arrel, 0);
    EXPECT_EQ(*primer->alies_join, "CODI_RIUS_DBF");
    EXPECT_EQ(*primer->alies, "CODI_RIUS_DBF");
    EXPECT_EQ(arrel.taula_dbf->Camp[0].ModeCamp, MODE_CAMP_AMB_JOINS);
    BD4* segon = Junta(arrel, arrel, 0);
    EXPECT_EQ(*segon->alies_join, "CODI_1_RIUS_DBF");
    EXPECT_EQ(*segon->alies, "CODI_1_RIUS_DBF");

    // Two levels down: the joined table's own CODI field gets a join whose
    // text is that of the first join, so its alias takes the suffix 2.
    BD4* avall = Junta(arrel, *primer, 0);
    EXPECT_EQ(*avall->alies, "CODI_RIUS_DBF_2");
    EXPECT_EQ(*avall->alies_join, "CODI_RIUS_DBF");
    // An alias used only below a table with its own REL does not count.
    primer->NomREL = "c:\\t\\rius.rel";
    BD4 altre = Obre("rius.dbf");
    // `altre` is only named here, never added. The alias of `primer` itself still counts, but that
    // of `avall`, which lies below the REL, does not, so suffix 2 is free.
    EXPECT_EQ(CreaNomsAliesBD4(arrel, altre, &segon->taula_dbf->Camp[0], 0, nullptr), 0);
    EXPECT_EQ(*altre.alies, "CODI_RIUS_DBF_2");
    primer->NomREL.reset();
    // Without the REL name, the alias of `avall` counts again and 2 is taken, so the next suffix
    // is 3. The `alies_join` needs no suffix because the CODI field of `segon` has no joins yet.
    EXPECT_EQ(CreaNomsAliesBD4(arrel, altre, &segon->taula_dbf->Camp[0], 0, nullptr), 0);
    EXPECT_EQ(*altre.alies, "CODI_RIUS_DBF_3");
    EXPECT_EQ(*altre.alies_join, "CODI_RIUS_DBF");

    // The four tables are the root, `primer`, `segon` and `avall`. That gives 11 fields and 27 +
    // 45 = 72 record bytes. The widest field, NOM with 10, is found in a joined table, as the
    // root's widest has 8.
    EXPECT_EQ(DonaNombreTaulesBD4(arrel), 4u);
    EXPECT_EQ(DonaNombreTotalCampsBD4(arrel), 5u + 3 * 2u);
    EXPECT_EQ(DonaMidaRegistresArbreBD4(arrel), 27u + 3 * 15u);
    EXPECT_EQ(DonaMidaMaximaCampsBD4(arrel), 10);
    // The joined key field takes the parent's descriptions; CampRelacional is the key.
    EXPECT_EQ(primer->taula_dbf->CampRelacional, 0);
    EXPECT_EQ(Quadres(), 0);
}

// Callers keep pointers to joined tables, so removing one join must leave the other handles at
// their addresses, even though their index in the list changes.
TEST_F(ProvaBD4, RemovingJoinsKeepsTheOthersInPlace)
{
    BD4 arrel = Arrel();
    BD4* a = Junta(arrel, arrel, 0);
    BD4* b = Junta(arrel, arrel, 0);
    BD4* c = Junta(arrel, arrel, 0);
    const std::string alies_c = *c->alies;
    EXPECT_EQ(TreuJoinBD4(arrel, b), 0);
    const DescriptorCampDBF& codi = arrel.taula_dbf->Camp[0];
    ASSERT_EQ(codi.join.size(), 2u);
    EXPECT_EQ(codi.join.Punter(0), a);
    EXPECT_EQ(codi.join.Punter(1), c);  // the handle did not move
    EXPECT_EQ(*c->alies, alies_c);
    // The root cannot be removed from its own tree (2), and a handle that is not in the tree is
    // reported as not found (1). Only one of these two refusals shows a message.
    EXPECT_EQ(TreuJoinBD4(arrel, &arrel), 2);
    BD4 fora;
    EXPECT_EQ(TreuJoinBD4(arrel, &fora), 1);
    EXPECT_EQ(Quadres(), 1);
    EXPECT_EQ(TreuJoinBD4(arrel, a), 0);
    EXPECT_EQ(TreuJoinBD4(arrel, c), 0);
    // Once its last join is gone, the field goes back from MODE_CAMP_AMB_JOINS to plain visible.
    EXPECT_EQ(codi.ModeCamp, MODE_CAMP_VISIBLE);
    EXPECT_TRUE(codi.join.empty());
}

// A copy is deep: it has its own table and its own joined tables, so changing or freeing it leaves
// the source alone. ComparaBD4 returns 0 for equal and 1 for different.
TEST_F(ProvaBD4, CopyAndCompare)
{
    BD4 arrel = Arrel();
    Junta(arrel, arrel, 0);
    BD4 copia;
    ASSERT_EQ(CopiaBD4(copia, arrel), 0);
    EXPECT_NE(copia.taula_dbf.get(), arrel.taula_dbf.get());
    EXPECT_NE(copia.taula_dbf->Camp[0].join.Punter(0), arrel.taula_dbf->Camp[0].join.Punter(0));
    EXPECT_EQ(ComparaBD4(&copia, &arrel, 0), 0);
    // `marca` takes no part in the comparison, so the two handles still count as equal.
    copia.marca = 7;
    EXPECT_EQ(ComparaBD4(&copia, &arrel, 0), 0);
    copia.alies = "ALTRE";
    // An alias is not part of the structure, so this flag passes over the difference that the full
    // comparison on the next line finds.
    EXPECT_EQ(ComparaBD4(&copia, &arrel, COMPARA_DBF_ESTRUCTURA), 0);
    EXPECT_EQ(ComparaBD4(&copia, &arrel, 0), 1);
    EXPECT_EQ(Quadres(), 0);
    EXPECT_EQ(ComparaBD4(&copia, &arrel, COMPARA_DBF_INFORMA), 1);
    EXPECT_EQ(TextsQuadres().back(), "Different alies name");
    copia.alies.reset();
    EXPECT_EQ(ComparaBD4(&copia, &arrel, COMPARA_DBF_INFORMA), 1);
    EXPECT_EQ(TextsQuadres().back(), "Null alies name pointer");
    // One null handle differs from a real one, but two null handles are equal.
    EXPECT_EQ(ComparaBD4(nullptr, &arrel, COMPARA_DBF_INFORMA), 1);
    EXPECT_EQ(TextsQuadres().back(), "Null bd_# pointer");
    EXPECT_EQ(ComparaBD4(nullptr, nullptr, 0), 0);

    LlistaJoinsBD4 llista;
    ASSERT_EQ(DuplicaLlistaBD4(llista, arrel.taula_dbf->Camp[0].join), 0);
    ASSERT_EQ(llista.size(), 1u);
    EXPECT_EQ(ComparaBD4(&llista[0], &arrel.taula_dbf->Camp[0].join[0], 0), 0);

    AlliberaBD4(copia);
    EXPECT_EQ(copia.tipus, BD4_BUIDA);
    EXPECT_FALSE(copia.taula_dbf);
    EXPECT_FALSE(copia.alies_join);
    AlliberaBD4(nullptr);
}

TEST_F(ProvaBD4, AccessorsAndDisplay)
{
    BD4 bd = Arrel();
    EXPECT_EQ(DonaNombreCampsBD4(bd), 5u);
    EXPECT_EQ(DonaNombreRegistresBD4(bd), 1u);
    EXPECT_EQ(DonaNomPerMostrarBD4(bd), "p.dbf");
    EXPECT_EQ(DonaNomCampBD4(bd, 3, 0), "VALOR");
    EXPECT_EQ(DonaTipusCampBD4(bd, 3), 'N');
    EXPECT_EQ(DonaMidaCampBD4(bd, 3), 6);
    EXPECT_EQ(DonaDecimalsCampBD4(bd, 3), 2);
    EXPECT_EQ(DonaTractamentEfectiuCampBD4(bd, 3), TRACTAMENT_QUANTITATIU_CONTINU);
    EXPECT_EQ(DonaDescripcioCampBD4(bd, FILA_TAULA_PRINCIPAL, 3, 0, 0), "VALOR");
    EXPECT_EQ(DonaSumaMidesCampsBD4(bd), 26u);
    // A record is one byte longer than the sum of its fields, for the deletion mark. The same byte
    // explains the offset of VALOR: 1 + 4 + 2 + 6 = 13.
    EXPECT_EQ(DonaMidaRegistreBD4(bd), 27);
    EXPECT_EQ(DonaOffsetCampBD4(bd, 3), 13);
    EXPECT_EQ(Quadres(), 0);

    // A field past the last is an error, never field 0.
    EXPECT_EQ(DonaNomCampBD4(bd, 5, 0), "");
    EXPECT_EQ(DonaDescriptorCampBD4(bd, 99), nullptr);
    EXPECT_EQ(Quadres(), 2);
    EXPECT_NE(TextsQuadres().back().find("module 'odbc_dbf'"), std::string::npos);

    // '_' names and 'F' fields are never shown.
    const int visibles[] = {1, 0, 0, 1, 1};
    for (uint16_t i = 0; i < 5; ++i)
        EXPECT_EQ(EsCampVisibleBD4(bd, i), visibles[i]) << i;
    // Hiding VALOR leaves only CODI (0) and DATA (4) visible, and the searches and column counts
    // below depend on that.
    bd.taula_dbf->Camp[3].ModeCamp = MODE_CAMP_OCULT;
    uint16_t i = 1;
    EXPECT_EQ(CercaCampVisibleProperBD4(bd, i), 1);
    EXPECT_EQ(i, 4);
    i = 0;
    EXPECT_EQ(CercaPrimerCampVisibleBD4(bd, i), 1);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(CercaDarrerCampVisibleBD4(bd, i), 1);
    EXPECT_EQ(i, 4);
    i = 0;
    // The third argument is the number of visible fields to move. One step from 0 lands on 4; two
    // steps run out of fields, and the last argument, 10, comes back instead. Moving backwards
    // follows the same rule.
    EXPECT_EQ(AvancaCampsVisiblesBD4(bd, i, 1, 10), 4);
    i = 0;
    EXPECT_EQ(AvancaCampsVisiblesBD4(bd, i, 2, 10), 10);
    i = 4;
    EXPECT_EQ(RetrocedeixCampsVisiblesBD4(bd, i, 1, 0), 0);
    i = 4;
    EXPECT_EQ(RetrocedeixCampsVisiblesBD4(bd, i, 2, 1), 1);

    // The three widths used in this test fit 10 pixels per character plus 8: 3 gives 38, 4 gives
    // 48 and 10 gives 108.
    EXPECT_EQ(DonaAmpladaPixelsColumna(3), 38);
    VistaTaulaBD4.alcada = 100000;
    // The height would hold (100000 - 24 - 54) / 24 = 4163 rows, and 500 are asked for, so the 30
    // is an upper limit of its own.
    EXPECT_EQ(DonaNombreFilesVisibles(500), 30);
    EXPECT_EQ(DonaNombreFilesVisibles(-1), 0);
    VistaTaulaBD4.alcada = 200;  // (200 - 24 - 54) / 24 = 5
    EXPECT_EQ(DonaNombreFilesVisibles(12), 5);
    // Record column of 3 digits: 38 pixels; CODI (desired width 4) 48, DATA
    // (10) 108: 194 exceeds 150 with DATA, which still counts.
    VistaTaulaBD4.amplada = 150;
    EXPECT_EQ(DonaNombreColumnesVisibles(bd, 0, 0), 2);
    VistaTaulaBD4.amplada = 80;
    // The record column and CODI take 38 + 48 = 86 pixels, more than 80, yet CODI counts because a
    // column cut by the edge is included.
    EXPECT_EQ(DonaNombreColumnesVisibles(bd, 0, 0), 1);

    BD4 grans = Arrel();
    for (int k = 0; k < 40; ++k)
        Junta(grans, grans, 0);
    // The root and its 40 joins make 41 tables, one over the limit, and the root is left closed.
    // Tables are counted, not distinct files, since all the joins use rius.dbf. Removing one join
    // brings the tree to 40 and it opens.
    EXPECT_EQ(ReobreFitxersBD4Limitat(grans, 0), 2);
    EXPECT_EQ(grans.taula_dbf->pfitxer, nullptr);
    TreuJoinBD4(grans, grans.taula_dbf->Camp[0].join.Punter(0));
    EXPECT_EQ(ReobreFitxersBD4Limitat(grans, 0), 0);
    EXPECT_NE(grans.taula_dbf->pfitxer, nullptr);
    TancaFitxersBD4(grans);
    EXPECT_EQ(grans.taula_dbf->pfitxer, nullptr);
}

// The text is replaced in place by what the field would show, with result 1. A value that cannot
// be shown gives 0 and a message, and the text stays as it was. A date grows to ten characters,
// beyond the 8 of its field.
TEST_F(ProvaBD4, DbfStyleFormatting)
{
    TaulaDBF t = CreaTaulaDBF(5);
    InicialitzaCampDBF(t->Camp[0], "N8", nullptr, 'N', 8, 0, 1);
    InicialitzaCampDBF(t->Camp[1], "N6", nullptr, 'N', 6, 2, 1);
    InicialitzaCampDBF(t->Camp[2], "C4", nullptr, 'C', 4, 0, 1);
    InicialitzaCampDBF(t->Camp[3], "L", nullptr, 'L', 1, 0, 1);
    InicialitzaCampDBF(t->Camp[4], "D", nullptr, 'D', 8, 0, 1);
    struct Cas {
        uint16_t camp;
        const char* text;
        int resultat;
        const char* format;
    };
    const Cas casos[] = {
        {0, "", 1, "        "},
        {1, "3.14159", 1, "  3.14"},
        {1, " -2 ", 1, " -2.00"},
        {1, "12abc", 0, "12abc"},      // not wholly a number
        {1, "12345.6", 0, "12345.6"},  // does not fit: refused, never cut
        {2, "ab", 1, "ab  "},
        {2, "abcdef", 1, "abcd"},
        {3, "y", 1, "T"},
        {3, "?", 1, " "},
        {4, "19950321", 1, "21-03-1995"},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(std::string(t->Camp[cas.camp].NomCamp) + " " + cas.text);
        std::string text = cas.text;
        EXPECT_EQ(DonaFormataDadesODBC_EstilDBF(*t, cas.camp, BD4_DBF, text), cas.resultat);
        EXPECT_EQ(text, cas.format);
    }
    EXPECT_EQ(Quadres(), 2);
    EXPECT_NE(TextsQuadres()[0].find("Catastrophic Error: FUNC: DonaFormataDadesODBC_EstilDBF"), std::string::npos);
    std::string text = "x";
    // Field 9 is past the five of this table, so the call is refused. An ODBC table gets 1 with
    // the text untouched, though "x" is no number for the numeric field 0.
    EXPECT_EQ(DonaFormataDadesODBC_EstilDBF(*t, 9, BD4_DBF, text), 0);
    EXPECT_EQ(DonaFormataDadesODBC_EstilDBF(*t, 0, BD4_ODBC, text), 1);
    EXPECT_EQ(text, "x");
}

// For the ODBC kind each accessor tells the user once and returns a neutral value, and a refused
// operation leaves its arguments as they were.
TEST_F(ProvaBD4, OdbcKindChangesNothing)
{
    BD4 bd;
    bd.tipus = BD4_ODBC;
    bd.alies = "X";
    const int abans = Quadres();
    EXPECT_EQ(DonaNombreCampsBD4(bd), 0u);
    EXPECT_EQ(DonaNomCampBD4(bd, 0, 0), "");
    EXPECT_EQ(DonaTipusCampBD4(bd, 0), '\0');
    EXPECT_EQ(EsRelacioSimpleBD4(&bd), 0);
    EXPECT_EQ(DonaCampIdGraficBD4(bd), 0);
    EXPECT_EQ(DonaJocCaracBD4(bd), 88);  // no message
    EXPECT_EQ(CreaDescriptorCampBD4(BD4_ODBC), nullptr);
    BD4 nou = Obre("rius.dbf");
    EXPECT_EQ(CreaNomsAliesBD4(bd, nou, nullptr, 1, nullptr), 1);
    EXPECT_EQ(AfegeixJoinCampBD4(nou, 0, nullptr, 1, nullptr), 1);
    // The refused join did not take the table, so `nou` still owns it.
    EXPECT_TRUE(nou.taula_dbf);
    // Nine calls were made since `abans` was read, and all but DonaJocCaracBD4 show the message.
    EXPECT_EQ(Quadres() - abans, 8);
    for (const std::string& text : TextsQuadres())
        EXPECT_EQ(text, "Program compiled without ODBC support.");
    EXPECT_EQ(*bd.alies, "X");
    EXPECT_EQ(DonaFitxerObertBD4(bd), nullptr);
    EXPECT_EQ(TextsQuadres().back(), "Direct file access not allowed for ODBC. Please contact technical support.");
    BD4 buida;
    // A kind that is none of the known ones is an internal error, with a different message from
    // that of ODBC.
    buida.tipus = 9;
    EXPECT_EQ(DonaNomCampBD4(buida, 0, 0), "");
    EXPECT_NE(TextsQuadres().back().find("module 'odbc_dbf'"), std::string::npos);
}

TEST_F(ProvaBD4, RasterBandsAsFields)
{
    BD4 bd;
    ASSERT_NE(CreaBD4Raster(bd), nullptr);
    EXPECT_EQ(bd.tipus, BD4_RASTER);
    EXPECT_EQ(bd.TipusRelacio, 2);
    EXPECT_EQ(DonaNomPerMostrarBD4(bd), "Monoband image");
    DescriptorBanda b;
    b.Nom = "B1";
    DonaTipusDadaRasterDeCodi(b.TipusDades, 3);
    // A description made only of blanks counts as none, so the band is later described by its
    // name, B1.
    b.DescripcioBanda[0] = "  ";
    bd.bandes->Bandes.push_back(b);
    b.Nom = "TXT";
    DonaTipusDadaRasterDeCodi(b.TipusDades, TIPUS_DADA_BANDA_TEXT);
    b.ModeBanda = MODE_CAMP_OCULT;
    bd.bandes->Bandes.push_back(b);
    EXPECT_EQ(DonaNomPerMostrarBD4(bd), "Multiband image");
    EXPECT_EQ(DonaNombreCampsBD4(bd), 2u);
    EXPECT_EQ(DonaTipusCampBD4(bd, 0), 'N');
    EXPECT_EQ(DonaTipusCampBD4(bd, 1), 'C');
    EXPECT_EQ(DonaMidaCampBD4(bd, 0), 11);
    EXPECT_EQ(DonaDescripcioCampBD4(bd, FILA_TAULA_PRINCIPAL, 0, 0, 0), "B1");
    EXPECT_EQ(DonaIndexCampPerNomBD4(bd, "txt"), 1);
    EXPECT_EQ(EsCampVisibleBD4(bd, 1), 0);
    EXPECT_EQ(Quadres(), 0);
    EXPECT_EQ(DonaMidaRegistreBD4(bd), 0);  // no meaning for bands
    EXPECT_EQ(Quadres(), 1);

    BD4 copia;
    ASSERT_EQ(CopiaBD4(copia, bd), 0);
    EXPECT_EQ(ComparaBD4(&copia, &bd, 0), 0);
    // The comparison covers the bands' units. It also shows that the copy has its own bands, since
    // with shared ones both sides would have changed together.
    copia.bandes->Bandes[1].unitats = "m";
    EXPECT_EQ(ComparaBD4(&copia, &bd, 0), 1);
}

TEST_F(ProvaBD4, AFieldIsAddedAfterTheLastFieldOfTheFile)
{
    DescriptorCampDBF camp;
    camp.NomCamp = "NOU";
    camp.TipusCamp = 'N';
    camp.BytesPerCamp = 5;
    // rius.dbf already has two fields, while nova.dbf does not exist. In the second case the
    // header read before gives null, `n` is 0, and the call must create a table with the new field
    // alone.
    for (const char* nom : {"rius.dbf", "nova.dbf"}) {
        SCOPED_TRACE(nom);
        const TaulaDBF abans = LlegeixCapcaFitxerDBF(Nom(nom), 0);
        const size_t n = abans ? abans->Camp.size() : 0;
        EXPECT_EQ(AfegeixCampFitxerTaula(Nom(nom), camp, BD4_DBF), 1);
        const TaulaDBF despres = LlegeixCapcaFitxerDBF(Nom(nom), 0);
        ASSERT_TRUE(despres);
        ASSERT_EQ(despres->Camp.size(), n + 1);
        EXPECT_EQ(despres->Camp.back().NomCamp, "NOU");
        EXPECT_EQ(despres->Camp.back().BytesPerCamp, 5);
    }
    EXPECT_EQ(AfegeixCampFitxerTaula(Nom("rius.dbf"), camp, BD4_ODBC), 0);
}

}  // namespace
