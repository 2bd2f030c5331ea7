// The metadata version stamp of a REL file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "docrel/metadata.h"
#include "general/ini.h"
#include "prova_organisme_comu.h"

namespace {

// Writes small REL texts one after another into m.rel and checks five queries on the version stamp
// against a table of expected answers. The same queries then meet a name this test never writes,
// and the last lines check the helper that frees a block and passes a code through.
TEST_F(ProvaOrganisme, MetadataVersionOfARel)
{
    // es_metadades has its own column because it does not follow from vers: "+5" expects 1 with
    // version 0. actual holds for 5.0 alone, while cinc also accepts 5.1 and 6.
    struct Cas {
        const char* nom;
        std::string text;
        int es_metadades;
        uint32_t vers, subvers;
        int actual, cinc;
    };
    // An absent key gives version 1, an empty one 0. Leading digits count, so 4.9 gives 4, and
    // 99999999999 stops at 4294967295.
    for (const Cas& cas : {
             Cas{"no VERSIO section", "[IDENTIFICATION]\r\ncode=x\r\n", 0, 1, 0, 0, 0},
             Cas{"version 3", "[VERSIO]\r\nVersMetaDades=3\r\n", 0, 3, 0, 0, 0},
             Cas{"version 4", "[VERSIO]\r\nVersMetaDades=4\r\n", 1, 4, 0, 0, 0},
             Cas{"version 4.9", "[VERSIO]\r\nVersMetaDades=4.9\r\n", 1, 4, 0, 0, 0},
             Cas{"present but empty", "[VERSIO]\r\nVersMetaDades=\r\n", 0, 0, 0, 0, 0},
             Cas{"a star counts as absent", "[VERSIO]\r\nVersMetaDades=*5\r\n", 0, 1, 0, 0, 0},
             Cas{"5 without a sub-version", "[VERSIO]\r\nVersMetaDades=5\r\n", 1, 5, 0, 1, 1},
             Cas{"5.1", "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=1\r\n", 1, 5, 1, 0, 1},
             Cas{"sub-version not a number", "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=x\r\n", 1, 5, 0, 1, 1},
             Cas{"6", "[VERSIO]\r\nVersMetaDades=6\r\n", 1, 6, 0, 0, 1},
             // A sign is not a digit: no number begins the value.
             Cas{"a negative version", "[VERSIO]\r\nVersMetaDades=-1\r\n", 0, 0, 0, 0, 0},
             Cas{"a version with a plus sign", "[VERSIO]\r\nVersMetaDades=+5\r\n", 1, 0, 0, 0, 0},
             Cas{"a negative sub-version", "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=-1\r\n", 1, 5, 0, 1, 1},
             Cas{"a version past 32 bits", "[VERSIO]\r\nVersMetaDades=99999999999\r\n", 1, 4294967295u, 0, 0, 1},
             Cas{"only the table stamp", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n", 0, 1, 0, 0, 0},
         }) {
        SCOPED_TRACE(cas.nom);
        // Every case reuses the name m.rel, so INI content kept from the previous case must go
        // before the queries.
        ReiniciaCauINI();
        Posa("m.rel", cas.text);
        EXPECT_EQ(EsRELDeMetaDades(Nom("m.rel")), cas.es_metadades);
        EXPECT_EQ(DonaVersMetaDades(Nom("m.rel")), cas.vers);
        EXPECT_EQ(DonaSubVersMetaDades(Nom("m.rel")), cas.subvers);
        EXPECT_EQ(EsMetaDadesVersioActual(Nom("m.rel")), cas.actual);
        EXPECT_EQ(EsMetaDadesVersio5OPosterior(Nom("m.rel")), cas.cinc);
    }
    // cap.rel answers like a REL without a VERSIO section: not metadata, version 1.
    EXPECT_EQ(EsRELDeMetaDades(Nom("cap.rel")), 0);
    EXPECT_EQ(DonaVersMetaDades(Nom("cap.rel")), 1u);
    EXPECT_EQ(Quadres(), 0);
    // No pointer to the block is kept here, so freeing it falls to the call.
    EXPECT_EQ(AlliberaIRetorna(0x14, std::malloc(10)), 0x14);
    EXPECT_EQ(AlliberaIRetorna(-1, nullptr), -1);
}

}  // namespace
