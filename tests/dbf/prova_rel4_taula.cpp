// A table described by a version-4 REL: the graphic identifier the generic
// handle takes and the one the bare table's field texts take; and reading
// the table, in this process or through the bd4 tool, writes nothing to its
// REL, whose repeated keys are resolved in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "dbf/bd4.h"
#include "dbf/f_dbf.h"
#include "dbf/l_rel_vx.h"
#include "prova_dbf_comu.h"

namespace {

class ProvaREL4Taula : public ProvaDBF {
protected:
    void SetUp() override
    {
        ProvaDBF::SetUp();
        TaulaProva t;
        t.camps = {{"NOM", 'C', 10}, {"ID", 'N', 5}};
        t.registres = {"u             1", "dos           2"};
        Posa("d.dbf", t.Bytes());
    }
    ResultatOrdre BD4Eina(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> a = {DirectoriBinaris() + "/bd4"};
        a.insert(a.end(), arguments.begin(), arguments.end());
        return ExecutaOrdre(a);
    }
};

// The generic handle links records to graphic elements through a numeric
// field named exactly; the texts read into a bare table take any field,
// with case ignored. Both as their readers are meant: the second only
// marks the field.
TEST_F(ProvaREL4Taula, GraphicIdentifierOfTheHandleIsANumericFieldNamedExactly)
{
    struct Cas {
        const char* id_grafic;
        bool admes;       // by the generic handle
        int camp_taula;   // CampIdGrafic of the bare table
    };
    for (const Cas& c : std::vector<Cas>{{"ID", true, 1}, {"id", false, 1}, {"NOM", false, 0}, {"nom", false, 0}}) {
        SCOPED_TRACE(c.id_grafic);
        ReiniciaCauINI();
        Posa("d.rel", std::string("[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=") + c.id_grafic +
                          "\r\nNomFitxer=d.dbf\r\n");
        BD4 bd;
        const int abans = Quadres();
        EXPECT_EQ(ObreBD4(Nom("d.rel"), bd, std::nullopt, 0), c.admes ? 0 : -1);
        if (c.admes) {
            EXPECT_EQ(DonaCampIdGraficBD4(bd), 1);
            EXPECT_EQ(Quadres(), abans);
        } else {
            const std::vector<std::string> q = TextsQuadres();
            ASSERT_EQ(q.size(), 1u);
            EXPECT_NE(q[0].find("d.rel\nField name to link with IdGrafic not found in database"), std::string::npos)
                << q[0];
        }
        const ResultatOrdre r = BD4Eina({"bolca", Cami("d.dbf").string()});
        EXPECT_EQ(r.codi, c.admes ? 0 : 1) << r.errors;

        TaulaDBF t = ObreTaulaDBF(Nom("d.dbf"));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->CampIdGrafic, c.camp_taula);
    }
}

// Repeated keys and sections of the REL: the first occurrence, a warning,
// and the file left as it was (line ends included) by a run that only reads.
TEST_F(ProvaREL4Taula, ReadingTheTableWritesNothingToItsREL)
{
    const std::string rel = "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID\nNomFitxer=d.dbf\n"
                            "[TAULA_PRINCIPAL:NOM]\ndescriptor=First\nDESCRIPTOR=Second\n"
                            "[TAULA_PRINCIPAL]\nIdEntitat=NOM\n";
    Posa("d.rel", rel);
    const ResultatOrdre r = BD4Eina({"bolca", Cami("d.dbf").string()});
    EXPECT_EQ(r.codi, 0) << r.errors;
    EXPECT_NE(r.sortida.find("CAMP\tNOM\tC\t10\t0\t1\tFirst\n"), std::string::npos) << r.sortida;
    EXPECT_EQ(Llegeix("d.rel"), rel);

    BD4 bd;
    ASSERT_EQ(ObreBD4(Nom("d.rel"), bd, std::nullopt, 0), 0);
    const std::vector<std::string> q = TextsQuadres();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0].find("Duplicate key (descriptor) in the section TAULA_PRINCIPAL:NOM."), std::string::npos) << q[0];
    BuidaCauINI();  // as at exit
    EXPECT_EQ(Llegeix("d.rel"), rel);
}

}  // namespace
