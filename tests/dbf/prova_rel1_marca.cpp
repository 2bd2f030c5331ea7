// An old-form REL that begins with a UTF-8 byte-order mark follows the rule
// of every text file: the mark is skipped when read and not written again,
// and every line the file had is written back, a second mark (the text's
// own) included.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbf/e_rel_vx.h"
#include "dbf/fitxer_rel1.h"
#include "general/ini.h"
#include "prova_dbf_comu.h"

namespace {

using ProvaRELMarca = ProvaDBF;

TEST_F(ProvaRELMarca, AMarkIsSkippedAndNotWrittenAgain)
{
    struct Cas {
        std::string text;
        std::string escrit;
    };
    const Cas casos[] = {
        {"\xEF\xBB\xBF" "ERSIN]\r\n[PRINCIPAL]\r\nIdGrafic=NOM\r\nNOM=Name\r\n",
         "[PRINCIPAL]\r\nIdGrafic=NOM\r\nNOM=Name\r\nERSIN]\r\n"},
        {"\xEF\xBB\xBF[PRINCIPAL]\r\nIdGrafic=NOM\r\nNOM=Name\r\n", "[PRINCIPAL]\r\nIdGrafic=NOM\r\nNOM=Name\r\n"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF" "ERSIN]\r\n[PRINCIPAL]\r\nIdGrafic=NOM\r\n",
         "[PRINCIPAL]\r\nIdGrafic=NOM\r\n\xEF\xBB\xBF" "ERSIN]\r\n"},
    };
    TaulaProva t;
    t.camps = {{"NOM", 'C', 2}, {"NOMBRE", 'N', 5, 1}};
    t.registres = {"ab  1.0"};
    Posa("r.dbf", t.Bytes());
    for (const Cas& c : casos) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        Posa("r.rel", c.text);
        for (int vegada = 0; vegada < 2; ++vegada) {
            std::unique_ptr<FitxerREL1> rel = LlegeixFitxerREL1(Nom("r.dbf"));
            ASSERT_TRUE(rel);
            ASSERT_TRUE(EscriuFitxerREL1(*rel));
            EXPECT_EQ(Llegeix("r.rel"), c.escrit);
        }
        ASSERT_TRUE(AfegeixCampREL(Nom("r.dbf"), "NOMBRE", "Number", 0));
        const std::string escrit = Llegeix("r.rel");
        EXPECT_EQ(escrit.rfind("[PRINCIPAL]\r\n", 0), 0u) << escrit;
        EXPECT_NE(escrit.find("\r\nNOMBRE=Number\r\n"), std::string::npos) << escrit;
    }
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{});
}

// The table part dropped from a REL whose text, once its mark is skipped,
// begins with a mark of its own: that one is the text's and is read again.
TEST_F(ProvaRELMarca, ATextsOwnMarkSurvivesTheTablePartDropped)
{
    TaulaProva t;
    t.camps = {{"NOM", 'C', 2}};
    t.registres = {"ab"};
    Posa("r.dbf", t.Bytes());
    Posa("r.rel", "\xEF\xBB\xBF\xEF\xBB\xBF;nota\r\n[PRINCIPAL]\r\nIdGrafic=NOM\r\nNOM=Name\r\n[ALTRA]\r\na=1\r\n");
    std::unique_ptr<FitxerREL1> rel = LlegeixFitxerREL1(Nom("r.dbf"));
    ASSERT_TRUE(rel);
    TaulaDBF taula = ObreTaulaDBF(Nom("r.dbf"));
    ASSERT_TRUE(taula);
    ASSERT_EQ(EsborraSeccionsTaulaREL1(*taula, Nom("r.rel")), 0);
    const std::optional<std::string> text = LlegeixTextFitxerINI(Nom("r.rel"), true);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "\xEF\xBB\xBF;nota\r\n[ALTRA]\r\na=1\r\n");
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{});
}

}  // namespace
