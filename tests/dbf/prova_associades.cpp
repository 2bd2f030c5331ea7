// Field texts from the REL (both forms), old-form associated tables linked
// through [ASSOCIAT] blocks, and their sorted key cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/associades.h"
#include "dbf/f_dbf.h"
#include "general/cami.h"
#include "prova_dbf_comu.h"

namespace {

// Main table: NOM C 6, CODI C 4, NUM N 4.
TaulaProva Principal()
{
    // The fields are 6 + 4 + 4 = 14 characters wide, and so is each row: "riu   AB    10" splits
    // into "riu   ", "AB  " and "  10". The last row leaves NUM blank. Field indexes run 0, 1, 2
    // for NOM, CODI, NUM, and the tests below use these numbers directly.
    TaulaProva t;
    t.camps = {{"NOM", 'C', 6}, {"CODI", 'C', 4}, {"NUM", 'N', 4}};
    t.registres = {"riu   AB    10", "mar   ZZ     2", "llac  CD      "};
    return t;
}

// Associated table: CLAU C 4, DESC C 8, DESCLINK C 5, LINK C 5.
TaulaProva Associada()
{
    // The keys are out of order on purpose to tell a record number from a place in the sorted
    // cache: sorted they run AB, CD, EF, but their records are 1, 0, 2. DESC is also the beginning
    // of DESCLINK, so a field name has to be matched whole.
    TaulaProva t;
    t.camps = {{"CLAU", 'C', 4}, {"DESC", 'C', 8}, {"DESCLINK", 'C', 5}, {"LINK", 'C', 5}};
    t.registres = {"CD  tercer  d3   l3   ", "AB  primer  d1   l1   ", "EF  quart   d4   l4   "};
    return t;
}

// Associated table keyed by numbers: N N 4, TXT C 3.
TaulaProva AssociadaNumerica()
{
    // N is as wide as NUM of the main table, since linked fields must agree in type and size. Each
    // row has 8 characters: the deletion byte, 4 for N and 3 for TXT. The last one has a blank
    // key.
    TaulaProva t;
    t.camps = {{"N", 'N', 4}, {"TXT", 'C', 3}};
    t.registres = {"   10deu", "    2dos", "     buv"};  // deletion byte given
    return t;
}

// No section follows the last line, so text appended to this block still belongs to it: a test
// adds ";LINK=Link" or "XYZ=1" as one more field of the associated table.
const char* BLOC_CODI = "[ASSOCIAT]\r\nNomFitxer=ass.dbf\r\nAssociatRel=CLAU\r\nPrincipalRel=CODI\r\nDESC=Description\r\n";

class ProvaAssociades : public ProvaDBF {
protected:
    // Lays down all three tables whether or not the REL names them, then opens the main one only;
    // associated tables wait for ObreTaulesAssociadesREL1. A test that calls this again with
    // another REL resets the INI cache first, or the earlier p.rel could still be the one read.
    TaulaDBF Obre(const std::string& rel)
    {
        Posa("p.dbf", Principal().Bytes());
        Posa("ass.dbf", Associada().Bytes());
        Posa("num.dbf", AssociadaNumerica().Bytes());
        Posa("p.rel", rel);
        return ObreTaulaDBF(Nom("p.dbf"));
    }
};

TEST_F(ProvaAssociades, OldFormTextsShowNameHideTheRest)
{
    // The separator goes to the next field listed, so NUM gets it and not CODI above it. A leading
    // ';' hides a field but keeps its description. The REL holds a backslash and a 't', which are
    // read as a tab, and a line end is added after the title.
    TaulaDBF t = Obre("[PRINCIPAL]\r\nIdGrafic=CODI\r\nNOM=Name\r\n;CODI=Code\r\n-SEPARA-=Title\\tA\r\nNUM=Number\r\n");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Camp[0].ModeCamp, MODE_CAMP_VISIBLE);
    EXPECT_EQ(t->Camp[0].DescripcioCamp[0], "Name");
    EXPECT_EQ(t->Camp[1].ModeCamp, MODE_CAMP_OCULT);
    EXPECT_EQ(t->Camp[1].DescripcioCamp[0], "Code");
    EXPECT_FALSE(t->Camp[0].separador.has_value());
    ASSERT_TRUE(t->Camp[2].separador.has_value());
    EXPECT_EQ(*t->Camp[2].separador, "Title\tA\r\n");
    EXPECT_EQ(t->CampIdGrafic, 1);
    EXPECT_EQ(t->Camp[1].TipusCampGeoTopo, 1);
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaAssociades, OldFormEdgeLines)
{
    // The expected mode and separator are those of NUM, field 2; quadres counts the boxes that
    // opening the table with this REL adds.
    struct Cas {
        const char* nom;
        const char* rel;
        uint8_t mode_num;
        const char* separador;  // null: none
        int quadres;
    };
    // In the html case the blank before "<br REL>" goes away together with the tag. NUM counts as
    // listed even without '='. NUMERO is reported as an unknown field, and NUM, never listed,
    // stays hidden.
    const Cas casos[] = {
        {"separator without '='", "[PRINCIPAL]\r\nIdGrafic=\r\n-SEPARA-\r\nNUM=N\r\n", MODE_CAMP_VISIBLE, "\r\n", 0},
        {"html separator", "[PRINCIPAL]\r\nIdGrafic=\r\n-SEPARA-=<html>a <br REL>b\r\nNUM\r\n", MODE_CAMP_VISIBLE,
         "<html>a\r\nb\r\n", 0},
        {"unknown field reported, reading goes on", "[PRINCIPAL]\r\nIdGrafic=\r\nXX=1\r\nNUM=N\r\n",
         MODE_CAMP_VISIBLE, nullptr, 1},
        {"next section ends the fields", "[PRINCIPAL]\r\nIdGrafic=\r\n[ALTRE]\r\nNUM=N\r\n", MODE_CAMP_OCULT,
         nullptr, 0},
        {"a longer word is not the field", "[PRINCIPAL]\r\nIdGrafic=\r\nNUMERO=x\r\n", MODE_CAMP_OCULT, nullptr, 1},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        ReiniciaCauINI();
        // The transcript keeps growing from case to case, so only the difference belongs to this
        // one. TextsQuadres removes the transcript, which is why it is called after the loop and
        // searches all the texts gathered there.
        const int abans = Quadres();
        TaulaDBF t = Obre(cas.rel);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->Camp[2].ModeCamp, cas.mode_num);
        EXPECT_EQ(t->Camp[2].separador.has_value(), cas.separador != nullptr);
        if (cas.separador && t->Camp[2].separador) {
            EXPECT_EQ(*t->Camp[2].separador, cas.separador);
        }
        EXPECT_EQ(Quadres() - abans, cas.quadres);
        // The fields are numbered 0 to 2, so 3 is one past the last.
        EXPECT_EQ(t->CampIdGrafic, 3);  // blank IdGrafic: none
    }
    bool trobat = false;
    for (const std::string& text : TextsQuadres())
        trobat = trobat || text.find("\nField XX not found in PRINCIPAL") != std::string::npos;
    EXPECT_TRUE(trobat);
}

TEST_F(ProvaAssociades, Version4Texts)
{
    // Here each field has its own section. Names match in any case: "nom" finds NOM and "num"
    // finds NUM. The field named by IdGrafic gets type 1, as in the old form, and the one named by
    // NomCampArea gets 13.
    TaulaDBF t = Obre("[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=nom\r\n"
                      "[TAULA_PRINCIPAL:NOM]\r\ndescriptor=Name\r\nvisible=2\r\n"
                      "[TAULA_PRINCIPAL:CODI]\r\nvisible=0\r\n"
                      "[TAULA_PRINCIPAL:NUM]\r\nvisible=5\r\n"
                      "[GEOMETRIA_I_TOPOLOGIA]\r\nNomCampArea=num\r\n");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Camp[0].ModeCamp, MODE_CAMP_VISIBLE);
    EXPECT_EQ(t->Camp[0].DescripcioCamp[0], "Name");
    EXPECT_EQ(t->Camp[1].ModeCamp, MODE_CAMP_OCULT);
    EXPECT_EQ(t->Camp[2].ModeCamp, MODE_CAMP_VISIBLE);  // 5 is out of range: the default after message 207
    EXPECT_EQ(Quadres(), 1);
    EXPECT_EQ(t->CampIdGrafic, 0);
    EXPECT_EQ(t->Camp[0].TipusCampGeoTopo, 1);
    EXPECT_EQ(t->Camp[2].TipusCampGeoTopo, 13);
}

TEST_F(ProvaAssociades, WithoutRelEveryFieldIsShown)
{
    // Without a REL, CampIdGrafic is 0, unlike the blank IdGrafic= of the old form, which gives 3;
    // field 0 still isn't marked as the identifier, its type staying 0.
    Posa("p.dbf", Principal().Bytes());
    TaulaDBF t = ObreTaulaDBF(Nom("p.dbf"));
    ASSERT_TRUE(t);
    for (const DescriptorCampDBF& c : t->Camp)
        EXPECT_EQ(c.ModeCamp, MODE_CAMP_VISIBLE);
    EXPECT_EQ(t->CampIdGrafic, 0);
    EXPECT_EQ(t->Camp[0].TipusCampGeoTopo, 0);
}

TEST_F(ProvaAssociades, LinksAnAssociatedTableWithItsKeyCache)
{
    TaulaDBF t = Obre(std::string("[PRINCIPAL]\r\nIdGrafic=\r\nNOM=Name\r\nCODI=Code\r\n") + BLOC_CODI +
                      ";LINK=Link\r\n");
    ASSERT_TRUE(t);
    // The second argument asks for failures to be shown in a box; a result of 0 means every block
    // was linked. Until this call CODI is an ordinary visible field.
    ASSERT_EQ(ObreTaulesAssociadesREL1(*t, 1), 0);
    EXPECT_EQ(Quadres(), 0);
    const DescriptorCampDBF& codi = t->Camp[1];
    ASSERT_EQ(codi.ModeCamp, MODE_CAMP_ASSOCIAT_REL1);
    const TaulaAssociadaREL1& a = codi.associada;
    EXPECT_EQ(a.CampPropietari, CAMP_PROPIETARI_ASSOCIADA);
    EXPECT_EQ(a.pfitxer, nullptr);  // closed at the end
    EXPECT_EQ(a.nRegistres, 3u);
    EXPECT_EQ(a.CampClau, 0);
    EXPECT_EQ(a.PucFerCercaBinaria, 1);
    ASSERT_EQ(a.Camp.size(), 4u);
    EXPECT_EQ(a.Camp[1].ModeCamp, MODE_CAMP_VISIBLE);
    EXPECT_EQ(a.Camp[1].DescripcioCamp[0], "Description");
    EXPECT_EQ(a.Camp[0].ModeCamp, MODE_CAMP_OCULT);
    EXPECT_EQ(a.Camp[3].ModeCamp, MODE_CAMP_OCULT);
    EXPECT_EQ(a.Camp[3].DescripcioCamp[0], "Link");
    EXPECT_EQ(a.Camp[3].MarcaEnllacREL1, 3);
    EXPECT_EQ(a.Camp[2].MarcaEnllacREL1, 0);
    // The result is the record number in ass.dbf, not the position in the cache: "AB  " sorts
    // first but is record 1.
    EXPECT_EQ(RegistreOnEsValorRelacional(*t, 1, "AB  "), 1);
    EXPECT_EQ(RegistreOnEsValorRelacional(*t, 1, "CD  "), 0);
    EXPECT_EQ(RegistreOnEsValorRelacional(*t, 1, "EF  "), 2);
    // Text keys keep their padding.
    EXPECT_EQ(RegistreOnEsValorRelacional(*t, 1, "AB"), -1);
    EXPECT_EQ(RegistreOnEsValorRelacional(*t, 1, "ZZ  "), -1);
    EXPECT_EQ(DonaNomFitxerTaulaDBF(*t, 1), DonaCamiAbsolut(Nom("ass.dbf")));
    // The second argument picks the table through a main field: 1 is CODI and so ass.dbf. NOM,
    // field 0, has nothing linked, hence the null descriptor below.
    EXPECT_EQ(DonaIndexCampDBF(*t, 1, "desc"), 1);
    EXPECT_EQ(DonaDescriptorCampDBF(*t, 1, 1)->NomCamp, "DESC");
    EXPECT_EQ(DonaDescriptorCampDBF(*t, 0, 1), nullptr);

    // Releasing turns CODI back into a plain visible field. A search through it then gives -1 and
    // shows a box, whereas the failed searches above gave -1 silently; the count of 1 proves both.
    AlliberaTaulesAssociadesREL1(*t);
    EXPECT_EQ(t->Camp[1].ModeCamp, MODE_CAMP_VISIBLE);
    EXPECT_TRUE(t->Camp[1].associada.Camp.empty());
    EXPECT_EQ(RegistreOnEsValorRelacional(*t, 1, "AB  "), -1);
    EXPECT_EQ(Quadres(), 1);  // not a relational field any more
    AlliberaTaulaDBFAmbAssociades(t);
    EXPECT_FALSE(t);
}

TEST_F(ProvaAssociades, NumericKeysSortAsNumbers)
{
    TaulaDBF t = Obre("[PRINCIPAL]\r\nIdGrafic=\r\nNUM=Number\r\n[ASSOCIAT]\r\nNomFitxer=num.dbf\r\nAssociatRel=N\r\n"
                      "PrincipalRel=NUM\r\nTXT\r\n");
    ASSERT_TRUE(t);
    ASSERT_EQ(ObreTaulesAssociadesREL1(*t, 1), 0) << ::testing::PrintToString(TextsQuadres());
    // A blank key is kept as 1e300, which puts it after the real numbers. Searches convert their
    // text too, so "2" finds the stored "   2" without padding, and a blank text finds the blank
    // record, 2.
    const CauClausRelacional* cau = t->Camp[2].associada.CauClaus.get();
    ASSERT_NE(cau, nullptr);
    ASSERT_EQ(cau->valors.size(), 3u);
    EXPECT_EQ(cau->valors[0].valor, 2.0);
    EXPECT_EQ(cau->valors[1].valor, 10.0);
    EXPECT_EQ(cau->valors[2].valor, 1e300);
    EXPECT_EQ(RegistreOnEsValorRelacional(*t, 2, "  10"), 0);
    EXPECT_EQ(RegistreOnEsValorRelacional(*t, 2, "2"), 1);
    EXPECT_EQ(RegistreOnEsValorRelacional(*t, 2, "    "), 2);
    EXPECT_EQ(RegistreOnEsValorRelacional(*t, 2, "3"), -1);
}

TEST_F(ProvaAssociades, BlocksThatFail)
{
    struct Cas {
        const char* nom;
        std::string rel;
        const char* text;  // in the message shown
        uint8_t mode_codi;
    };
    // CODI starts out visible, so its mode afterwards tells how far a block got: a failure before
    // PrincipalRel is matched leaves it visible, a later one leaves it hidden.
    const std::string p = "[PRINCIPAL]\r\nIdGrafic=\r\nCODI=Code\r\nNUM\r\n";
    // CODIGO is longer than CODI and CLA shorter than CLAU, so a match by prefix in either
    // direction would show up here. DESC and CODI are both text, but 8 and 4 wide: the size alone
    // is enough to refuse the link.
    const Cas casos[] = {
        {"missing NomFitxer", p + "[ASSOCIAT]\r\nAssociatRel=CLAU\r\n", "\n\"NomFitxer=\" not found.",
         MODE_CAMP_VISIBLE},
        {"missing AssociatRel", p + "[ASSOCIAT]\r\nNomFitxer=ass.dbf\r\nPrincipalRel=CODI\r\n",
         "\n\"AssociatRel=\" not found.", MODE_CAMP_VISIBLE},
        {"a longer key is not AssociatRel",
         p + "[ASSOCIAT]\r\nNomFitxer=ass.dbf\r\nAssociatRelX=CLAU\r\nPrincipalRel=CODI\r\n",
         "\n\"AssociatRel=\" not found.", MODE_CAMP_VISIBLE},
        {"end of file", p + "[ASSOCIAT]\r\nNomFitxer=ass.dbf\r\n", "Wrong file format found in", MODE_CAMP_VISIBLE},
        {"no main field", p + "[ASSOCIAT]\r\nNomFitxer=ass.dbf\r\nAssociatRel=CLAU\r\nPrincipalRel=CODIGO\r\n",
         "\nField CODIGO not found in PRINCIPAL", MODE_CAMP_VISIBLE},
        {"no key field", p + "[ASSOCIAT]\r\nNomFitxer=ass.dbf\r\nAssociatRel=CLA\r\nPrincipalRel=CODI\r\n",
         "\nField CLA not found in ASSOCIAT", MODE_CAMP_OCULT},
        {"key of another type", p + "[ASSOCIAT]\r\nNomFitxer=ass.dbf\r\nAssociatRel=DESC\r\nPrincipalRel=CODI\r\n",
         " Fields AssociatRel (DESC) and PrincipalRel (CODI) must be of the same type and size", MODE_CAMP_OCULT},
        {"missing file", p + "[ASSOCIAT]\r\nNomFitxer=cap.dbf\r\nAssociatRel=CLAU\r\nPrincipalRel=CODI\r\n",
         "Cannot open", MODE_CAMP_OCULT},
        {"unknown associated field", std::string(p) + BLOC_CODI + "XYZ=1\r\n", "\nField XYZ not found in ASSOCIAT",
         MODE_CAMP_OCULT},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        ReiniciaCauINI();
        TaulaDBF t = Obre(cas.rel);
        ASSERT_TRUE(t);
        // Counted after opening the main table, so that only the boxes of the linking are
        // compared. The texts are taken after the count because taking them empties the
        // transcript; the silent run below therefore counts anew.
        const int abans = Quadres();
        EXPECT_EQ(ObreTaulesAssociadesREL1(*t, 1), 1);
        EXPECT_EQ(Quadres() - abans, 1);
        std::vector<std::string> textos = TextsQuadres();
        ASSERT_FALSE(textos.empty());
        EXPECT_NE(textos.back().find(cas.text), std::string::npos) << textos.back();
        EXPECT_EQ(t->Camp[1].ModeCamp, cas.mode_codi);
        for (const DescriptorCampDBF& c : t->Camp)
            EXPECT_EQ(c.associada.pfitxer, nullptr);
        // Without reports the failure is silent.
        ReiniciaCauINI();
        TaulaDBF u = Obre(cas.rel);
        const int silenci = Quadres();
        EXPECT_EQ(ObreTaulesAssociadesREL1(*u, 0), 1);
        EXPECT_EQ(Quadres(), silenci);
    }
}

TEST_F(ProvaAssociades, SharedFilesAndRepeatedBlocks)
{
    // NOM and CODI both name ass.dbf with the same key: one file, one cache.
    TaulaProva p = Principal();
    // COD2 must be 4 wide to link with CLAU, so the rows shrink to 12 characters. CODI's block
    // comes first in the REL and owns the file; COD2's then holds the owner's field index, 1, and
    // points to the same cache.
    p.camps[0].amplada = 4;
    p.camps[0].nom = "COD2";
    p.registres = {"AB  AB    10", "ZZ  ZZ     2", "CD  CD      "};
    Posa("p.dbf", p.Bytes());
    Posa("ass.dbf", Associada().Bytes());
    Posa("p.rel", std::string("[PRINCIPAL]\r\nIdGrafic=\r\nCOD2\r\nCODI\r\n") + BLOC_CODI +
                      "[ASSOCIAT]\r\nNomFitxer=ass.dbf\r\nAssociatRel=CLAU\r\nPrincipalRel=COD2\r\n" + BLOC_CODI);
    TaulaDBF t = ObreTaulaDBF(Nom("p.dbf"));
    ASSERT_TRUE(t);
    ASSERT_EQ(ObreTaulesAssociadesREL1(*t, 1), 0);
    // The repeated block for CODI: message 360, the first one kept.
    EXPECT_EQ(Quadres(), 1);
    EXPECT_NE(TextsQuadres().back().find("two thesauruses"), std::string::npos);
    EXPECT_EQ(t->Camp[0].associada.CampPropietari, 1);
    EXPECT_EQ(t->Camp[0].associada.CauClaus, t->Camp[1].associada.CauClaus);
    EXPECT_EQ(RegistreOnEsValorRelacional(*t, 0, "CD  "), 0);
    // Releasing the owner's block leaves the other's cache whole.
    CauClausCompartida cau = t->Camp[0].associada.CauClaus;
    // The cache has shared ownership: clearing the owner's block drops just one reference, and "EF
    // " is still found at record 2.
    t->Camp[1].associada = TaulaAssociadaREL1();
    EXPECT_EQ(CercaClauCauRelacional(cau.get(), "EF  "), 2);

    // The same file with another key field: message 333, no binary search.
    Posa("p.rel", std::string("[PRINCIPAL]\r\nIdGrafic=\r\nCOD2\r\nCODI\r\n") + BLOC_CODI +
                      "[ASSOCIAT]\r\nNomFitxer=ass.dbf\r\nAssociatRel=DESCLINK\r\nPrincipalRel=COD2\r\n");
    ReiniciaCauINI();
    TaulaProva p2 = p;
    // DESCLINK is 5 wide, so COD2 has to be 5 as well, or the block would fail on size before
    // reaching the case wanted here. The link is still made and the result is 0; only the second
    // field loses the binary search.
    p2.camps[0].amplada = 5;
    p2.registres = {"AB   AB    10"};
    Posa("p.dbf", p2.Bytes());
    TaulaDBF u = ObreTaulaDBF(Nom("p.dbf"));
    ASSERT_TRUE(u);
    const int abans = Quadres();
    ASSERT_EQ(ObreTaulesAssociadesREL1(*u, 1), 0);
    EXPECT_EQ(Quadres() - abans, 1);
    EXPECT_NE(TextsQuadres().back().find("cannot be linked to PRINCIPAL by more than one field"), std::string::npos);
    EXPECT_EQ(u->Camp[0].associada.PucFerCercaBinaria, 0);
    EXPECT_EQ(u->Camp[1].associada.PucFerCercaBinaria, 1);
}

TEST_F(ProvaAssociades, EmptyAssociatedTableAndVersion4Rel)
{
    // With no records there is no cache at all, yet linking succeeds and binary search stays
    // allowed, so a search has to accept a null cache and answer -1.
    TaulaProva buida = Associada();
    buida.registres.clear();
    Posa("p.dbf", Principal().Bytes());
    Posa("ass.dbf", buida.Bytes());
    Posa("p.rel", std::string("[PRINCIPAL]\r\nIdGrafic=\r\nCODI\r\n") + BLOC_CODI);
    TaulaDBF t = ObreTaulaDBF(Nom("p.dbf"));
    ASSERT_TRUE(t);
    ASSERT_EQ(ObreTaulesAssociadesREL1(*t, 1), 0);
    EXPECT_EQ(t->Camp[1].associada.PucFerCercaBinaria, 1);
    EXPECT_EQ(t->Camp[1].associada.CauClaus, nullptr);
    EXPECT_EQ(RegistreOnEsValorRelacional(*t, 1, "AB  "), -1);

    // The main table opens normally with a version 4 REL; it is the linking that refuses it, with
    // one box and a result of 1.
    Posa("p.rel", "[VERSIO]\r\nVers=4\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=NOM\r\n");
    ReiniciaCauINI();
    TaulaDBF u = ObreTaulaDBF(Nom("p.dbf"));
    ASSERT_TRUE(u);
    const int abans = Quadres();
    EXPECT_EQ(ObreTaulesAssociadesREL1(*u, 1), 1);
    EXPECT_EQ(Quadres() - abans, 1);
    EXPECT_NE(TextsQuadres().back().find(" -> REL4\nNot available in this version."), std::string::npos);
    // No REL at all: nothing to do.
    std::filesystem::remove(Cami("p.rel"));
    // The same open table now gives 0 instead of 1: linking looks at the REL anew on each call, so
    // the cached text of the removed file must go first.
    ReiniciaCauINI();
    EXPECT_EQ(ObreTaulesAssociadesREL1(*u, 1), 0);
}

}  // namespace
