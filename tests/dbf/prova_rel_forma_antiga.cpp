// Rewriting a REL whose lines do not all belong to a section: the old-form
// rewrite and moving [VERSIO] to the front leave every kept line in the
// section it was in, so the table and the sections read back as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/bd4.h"
#include "dbf/e_rel_vx.h"
#include "dbf/l_rel_vx.h"
#include "dbf/param_rel.h"
#include "general/ini.h"
#include "prova_dbf_comu.h"

namespace {

// Checks what two REL rewrites do with lines that are not where a description expects them. One
// test opens rius.dbf through its REL, writes the old form over that REL, and requires the fields
// to read the same before and after. The other compares the exact text left when [VERSIO] is moved
// to the front. Files are replaced on disk between readings, so the INI cache has to be reset
// before each reading and emptied before the rewritten text is compared.
class ProvaRELFormaAntiga : public ProvaDBF {
protected:
    void SetUp() override
    {
        ProvaDBF::SetUp();
        ReiniciaParametresREL();
        TaulaProva rius;
        rius.camps = {{"ID", 'N', 4}, {"CODI", 'C', 4}, {"NOM", 'C', 10}};
        rius.registres = {"    1A1  Ter       "};
        Posa("rius.dbf", rius.Bytes());
    }

    // Each field's name, description and whether it is hidden, as read.
    std::vector<std::string> Camps()
    {
        ReiniciaCauINI();
        BD4 bd;
        // EXPECT and not ASSERT, because an ASSERT macro can't be used in a function that returns
        // a value; the test of taula_dbf below then covers a failed open.
        EXPECT_EQ(ObreBD4(Nom("rius.dbf"), bd, std::nullopt, 0), 0);
        std::vector<std::string> camps;
        if (bd.taula_dbf)
            for (const DescriptorCampDBF& c : bd.taula_dbf->Camp)
                camps.push_back(c.NomCamp + "=" + c.DescripcioCamp[0] + (c.ModeCamp == MODE_CAMP_OCULT ? " ocult" : ""));
        ReiniciaCauINI();
        return camps;
    }
};

TEST_F(ProvaRELFormaAntiga, RewriteKeepsLinesOfNoSectionOutOfTheDescription)
{
    struct Cas {
        const char* nom;
        const char* rel;
        const char* escrit;  // the REL rewritten
    };
    // Lines above the first header stay there, and the new [PRINCIPAL] goes after them with its
    // fields commented out. A null text means that only the fields read back and the number of
    // headers are checked. In the last case "ID=Id" needs a line end before the header, or both
    // would share a line.
    const std::vector<Cas> casos = {
        {"keys above the first section", "IdGrafic=ID\r\nID=Id\r\n[COLOR_TEXT]\r\nColor_Paleta=p.dbf\r\n",
         "IdGrafic=ID\r\nID=Id\r\n[PRINCIPAL]\r\nIdGrafic=\r\n;ID=\r\n;CODI=\r\n;NOM=\r\n[COLOR_TEXT]\r\n"
         "Color_Paleta=p.dbf\r\n"},
        {"hidden field lines of a misspelt block",
         "; capcalera\r\n[PNCIPAL]\r\nIdGrafic=ID\r\n;NOM=Amagat\r\n\r\n[VISU_LLEGENDA]\r\nTitolLlegenda=T\r\n",
         nullptr},
        {"no section at all, last line without its end", "ID=Id", "ID=Id\r\n[PRINCIPAL]\r\nIdGrafic=\r\n;ID=\r\n;CODI=\r\n;NOM=\r\n"},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        Posa("rius.rel", c.rel);
        const std::vector<std::string> abans = Camps();
        ReiniciaCauINI();
        BD4 bd;
        ASSERT_EQ(ObreBD4(Nom("rius.dbf"), bd, std::nullopt, 0), 0);
        ASSERT_EQ(EscriuRELDeBD4(Nom("rius.rel"), bd, ESCRIU_REL_FORMA_ANTIGA), 0);
        BuidaCauINI();
        if (c.escrit) {
            EXPECT_EQ(Llegeix("rius.rel"), c.escrit);
        }
        EXPECT_EQ(Camps(), abans);
        // The first and last positions agree only if there is at most one [PRINCIPAL]; a second
        // block would separate them.
        EXPECT_EQ(Llegeix("rius.rel").find("[PRINCIPAL]"), Llegeix("rius.rel").rfind("[PRINCIPAL]"));
    }
}

TEST_F(ProvaRELFormaAntiga, VersionSectionMovedByTheHeadersTheINILayerReads)
{
    struct Cas {
        const char* nom;
        const char* rel;
        const char* mogut;
    };
    // The text from [VERSIO] to the end moves as one piece, so [B] goes along with it. A line end
    // is added after that piece: it closes "y=2" in the first case and makes a blank line in the
    // second.
    const std::vector<Cas> casos = {
        {"a key above the first section stays there", "k=v\r\n[A]\r\nx=1\r\n[VERSIO]\r\nVers=4\r\n[B]\r\ny=2",
         "k=v\r\n[VERSIO]\r\nVers=4\r\n[B]\r\ny=2\r\n[A]\r\nx=1\r\n"},
        {"text after the header's bracket", "[A]\r\nx=1\r\n[VERSIO]\x1b\r\nVers=4\r\n",
         "[VERSIO]\x1b\r\nVers=4\r\n\r\n[A]\r\nx=1\r\n"},
        {"an indented header is no header", "[A]\r\nx=1\r\n [VERSIO]\r\nVers=4\r\n",
         "[A]\r\nx=1\r\n [VERSIO]\r\nVers=4\r\n"},
        {"leading comments go, [VERSIO] first already", "; c\r\n\r\n[VERSIO]\r\nVers=4\r\n[A]\r\nx=1\r\n",
         "[VERSIO]\r\nVers=4\r\n[A]\r\nx=1\r\n"},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        Posa("v.rel", c.rel);
        ReiniciaCauINI();
        EXPECT_EQ(MouSeccioVersioAlPrincipi(Nom("v.rel")), 0);
        EXPECT_EQ(Llegeix("v.rel"), c.mogut);
    }
}

}  // namespace
