// The table part of REL files: versions, relation types, geometry fields,
// stored separators and treatments, indexed lists; and the tolerant
// comparison of envelopes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dbf/e_rel_vx.h"
#include "dbf/l_rel_vx.h"
#include "geometry/env.h"
#include "prova_dbf_comu.h"

namespace {

// Checks the table side of REL metadata: versions, relation types, separators, treatments and
// indexed lists go through the ProvaDBF fixture, which places small files by name and reads them
// back. Where a test looks at the stored text itself, it first calls EscriuCadenaINI with three
// nulls, the flush convention of the Windows profile functions, so that pending writes are on
// disk. The envelope comparison at the end needs no files and runs as a plain TEST.
TEST_F(ProvaDBF, TableVersionOfARel)
{
    struct Cas {
        const char* nom;
        std::string text;
        uint32_t vers, subvers;
        int es4;
    };
    // A missing Vers, or a star, gives version 1, but a Vers that is present and empty or not a
    // number gives 0. The star does not discard its neighbour: SubVers=2 still counts there.
    // VersMetaDades must not be taken for Vers although it begins with the same letters.
    for (const Cas& cas : {
             Cas{"no VERSIO section", "[PRINCIPAL]\r\nIdGrafic=ID\r\n", 1, 0, 0},
             Cas{"a star counts as absent", "[VERSIO]\r\nVers=*\r\nSubVers=2\r\n", 1, 2, 0},
             Cas{"version 4.0", "[VERSIO]\r\nVers=4\r\nSubVers=0\r\n", 4, 0, 1},
             Cas{"version 4.3 anywhere in the file", "[X]\r\na=1\r\n[VERSIO]\r\nVers=4\r\nSubVers=3\r\n", 4, 3, 1},
             Cas{"version 5", "[VERSIO]\r\nVers=5\r\n", 5, 0, 1},
             Cas{"not a number", "[VERSIO]\r\nVers=abc\r\nSubVers=x\r\n", 0, 0, 0},
             Cas{"empty", "[VERSIO]\r\nVers=\r\n", 0, 0, 0},
             Cas{"only the metadata stamp", "[VERSIO]\r\nVersMetaDades=5\r\n", 1, 0, 0},
         }) {
        SCOPED_TRACE(cas.nom);
        // Each case reuses the name v.rel, so the INI cache is dropped first; otherwise a reader
        // could answer with the text of the case before.
        ReiniciaCauINI();
        Posa("v.rel", cas.text);
        EXPECT_EQ(DonaVersioREL(Nom("v.rel")), cas.vers);
        EXPECT_EQ(DonaSubVersioREL(Nom("v.rel")), cas.subvers);
        EXPECT_EQ(EsREL4(Nom("v.rel")), cas.es4);
    }
    // This test never places cap.rel: a file that is not there reads like one without a VERSIO
    // section.
    EXPECT_EQ(DonaVersioREL(Nom("cap.rel")), 1u);
    EXPECT_EQ(EsREL4(Nom("cap.rel")), 0);
}

TEST_F(ProvaDBF, PrefixedVersions)
{
    const std::string rel = Nom("p.rel");
    VersioREL v{4, 9, 0};
    EXPECT_EQ(EscriuVersioPrefixadaREL(rel, "COLOR_TEXT", "Simb_", v), 1);
    // The starting values differ from the stored 4 and 9, so a field that was read can be told
    // from one left as it was.
    VersioREL llegida{1, 1, 'x'};
    LlegeixVersioPrefixadaREL(rel, "COLOR_TEXT", "Simb_", llegida);
    EXPECT_EQ(llegida.Vers, 4);
    EXPECT_EQ(llegida.SubVers, 9);
    EXPECT_EQ(llegida.variant, 'x');  // absent: kept
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
    EXPECT_EQ(Llegeix("p.rel").find("Simb_variant"), std::string::npos);
    EXPECT_NE(Llegeix("p.rel").find("Simb_Vers=4"), std::string::npos);
    // Vers weighs most, then SubVers, then variant: 5.0 comes after 4.9 although its SubVers is
    // smaller.
    EXPECT_LT(ComparaVersionsPrefixades({4, 3, 0}, {4, 9, 0}), 0);
    EXPECT_GT(ComparaVersionsPrefixades({5, 0, 0}, {4, 9, 0}), 0);
    EXPECT_LT(ComparaVersionsPrefixades({4, 9, 'a'}, {4, 9, 'b'}), 0);
    EXPECT_EQ(ComparaVersionsPrefixades({4, 9, 'a'}, {4, 9, 'a'}), 0);
}

TEST_F(ProvaDBF, RelationTypesAndGeometryFields)
{
    EXPECT_EQ(DonaCodiTipusRelacio("RELACIO_N_1_DICC"), 0);
    EXPECT_EQ(DonaCodiTipusRelacio("RELACIO_N_N_DICC"), 7);
    // Since 0 is a valid code, an unknown name has to give nullopt rather than a number.
    EXPECT_EQ(DonaCodiTipusRelacio("RELACIO_2_2"), std::nullopt);
    for (uint8_t i = 0; i < NOMBRE_TIPUS_RELACIO; ++i)
        EXPECT_EQ(DonaCodiTipusRelacio(DonaTextTipusRelacio(i)), i);
    EXPECT_EQ(DonaTextTipusRelacio(8), "");
    EXPECT_EQ(DonaTipusRelacioPerDefecteTaulaPrincipal(false, 4, 3), RELACIO_1_N_DICC);
    // With true as first argument the default depends on the version: 1.0 and 4.0 still give the
    // DICC type, and 4.1 is the first one here to give RELACIO_N_N.
    EXPECT_EQ(DonaTipusRelacioPerDefecteTaulaPrincipal(true, 4, 0), RELACIO_N_N_DICC);
    EXPECT_EQ(DonaTipusRelacioPerDefecteTaulaPrincipal(true, 1, 0), RELACIO_N_N_DICC);
    EXPECT_EQ(DonaTipusRelacioPerDefecteTaulaPrincipal(true, 4, 1), RELACIO_N_N);

    // The position in the table is not the code: position 3 holds code 17. DonaCampGeoTopo
    // searches by code and returns null for one the table lacks, such as 18.
    EXPECT_EQ(TaulaCampsGeoTopo[3].codi, 17);
    EXPECT_STREQ(TaulaCampsGeoTopo[3].nom_defecte, "MAPZ");
    // An entry may have no key, so code that walks the table must test clau for null before
    // comparing it.
    EXPECT_EQ(TaulaCampsGeoTopo[0].clau, nullptr);
    ASSERT_NE(DonaCampGeoTopo(13), nullptr);
    EXPECT_STREQ(DonaCampGeoTopo(13)->clau, "NomCampArea");
    EXPECT_EQ(DonaCampGeoTopo(13)->unitats, UNITATS_GEOTOPO_QUADRAT);
    EXPECT_EQ(DonaCampGeoTopo(18), nullptr);

    EXPECT_EQ(DonaSufixClauDescriptor("cat", true, false), "");
    EXPECT_EQ(DonaSufixClauDescriptor("cat", true, true), "_cat");
    // The language code is lowered before use, and one without its own suffix, here fra, falls to
    // _alt.
    EXPECT_EQ(DonaSufixClauDescriptor("ENG", false, false), "_eng");
    EXPECT_EQ(DonaSufixClauDescriptor("fra", false, false), "_alt");
}

TEST_F(ProvaDBF, StoredSeparatorsAndTreatments)
{
    const std::string rel = Nom("s.rel");
    struct Cas {
        std::string text, emmagatzemat, llegit;
    };
    // The final line end is not stored and reading always puts one back, so a text without it,
    // like the second, returns two characters longer. Line ends become a backslash and n in plain
    // text, but a br tag in text that starts with the HTML mark.
    for (const Cas& cas : {
             Cas{"Heading\r\nsecond line\r\n", "Heading\\nsecond line", "Heading\r\nsecond line\r\n"},
             Cas{"tab\there \"q\" back\\", "tab\\there \\\"q\\\" back\\\\", "tab\there \"q\" back\\\r\n"},
             Cas{"<HTML>a\r\nb", "<HTML>a <br REL>b", "<HTML>a\r\nb\r\n"},
         }) {
        ASSERT_EQ(EscriuTextSeparaREL(cas.text, "TAULA_PRINCIPAL:NOM", rel), 0);
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
        // Searching up to the closing line end pins the whole stored value, not just its
        // beginning.
        EXPECT_NE(Llegeix("s.rel").find("-SEPARA-=" + cas.emmagatzemat + "\r\n"), std::string::npos)
            << Llegeix("s.rel");
        EXPECT_EQ(LlegeixTextSeparaREL("TAULA_PRINCIPAL:NOM", rel), cas.llegit);
    }
    // Writing nullopt leaves the key absent, which reads back as nullopt and not as an empty text.
    ASSERT_EQ(EscriuTextSeparaREL(std::nullopt, "TAULA_PRINCIPAL:NOM", rel), 0);
    EXPECT_EQ(LlegeixTextSeparaREL("TAULA_PRINCIPAL:NOM", rel), std::nullopt);

    EXPECT_NE(EscriuTractamentVariableREL("T:A", "TractamentVariable", rel, 3, 2, false), 0);
    EXPECT_EQ(LlegeixTractamentVariableREL("T:A", "TractamentVariable", rel, 3), 2);
    // Here the value equals the default, 3, so the key is removed instead of stored; the previous
    // call, with value 2, did store it.
    EXPECT_NE(EscriuTractamentVariableREL("T:A", "TractamentVariable", rel, 3, 3, false), 0);
    EXPECT_EQ(LlegeixCadenaINI("T:A", "TractamentVariable", MARCA_CLAU_INI_ABSENT, 100, rel), MARCA_CLAU_INI_ABSENT);
    EscriuCadenaINI("T:A", "TractamentVariable", "quantitatiucontinu", rel);
    EXPECT_EQ(LlegeixTractamentVariableREL("T:A", "TractamentVariable", rel, 1), 3);
    // A word that is not a known treatment gives the default passed, 1, and shows one message; the
    // lower-case word before it was accepted silently.
    EscriuCadenaINI("T:A", "TractamentVariable", "Nominal", rel);
    EXPECT_EQ(Quadres(), 0);
    EXPECT_EQ(LlegeixTractamentVariableREL("T:A", "TractamentVariable", rel, 1), 1);
    EXPECT_EQ(Quadres(), 1);
}

TEST_F(ProvaDBF, IndexedLists)
{
    const std::string rel = Nom("l.rel");
    // The old list names VELL. Rewriting must remove its section and the subsection TAULA_VELL:X,
    // yet keep TAULA_VELLA, which only shares the beginning of the name.
    Posa("l.rel", "[TAULA_PRINCIPAL:CODI]\r\nIndexsJoinTaula=vell\r\nJoinTaula_vell=VELL\r\n"
                  "[TAULA_VELL]\r\nNomFitxer=v.dbf\r\n[TAULA_VELL:X]\r\nvisible=0\r\n[TAULA_VELLA]\r\nk=1\r\n");
    // The second element has no index, so one is made from its position, counted from 1, and the
    // section with its colon replaced: 2_TAULA_PRINCIPAL_CODI.
    std::vector<ElementLlistaREL> elements = {{"muni", "MUNICIPIS"}, {"", "COMARQUES"}};
    std::vector<std::string> escrites;
    ASSERT_EQ(EscriuLlistaIndexsREL("TAULA_PRINCIPAL:CODI", CLAU_INDEXS_JOIN, PREFIX_CLAU_JOIN, rel, elements,
                                    PREFIX_SECCIO_TAULA,
                                    [&](const std::string& seccio, const ElementLlistaREL&) {
                                        escrites.push_back(seccio);
                                        return EscriuCadenaINI(seccio, "NomFitxer", "x.dbf", rel);
                                    }),
              0);
    EXPECT_EQ(escrites, (std::vector<std::string>{"TAULA_MUNICIPIS", "TAULA_COMARQUES"}));
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
    const std::string text = Llegeix("l.rel");
    EXPECT_EQ(text.find("TAULA_VELL]"), std::string::npos) << text;
    EXPECT_EQ(text.find("TAULA_VELL:X"), std::string::npos) << text;
    EXPECT_NE(text.find("[TAULA_VELLA]"), std::string::npos) << text;
    EXPECT_NE(text.find("IndexsJoinTaula=muni,2_TAULA_PRINCIPAL_CODI\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("JoinTaula_2_TAULA_PRINCIPAL_CODI=COMARQUES\r\n"), std::string::npos) << text;

    // Reading: blanks around the names, a missing key and a dropped element.
    EscriuCadenaINI("TAULA_PRINCIPAL:CODI", CLAU_INDEXS_JOIN, " muni , falta,2_TAULA_PRINCIPAL_CODI", rel);
    // The name falta has no JoinTaula_ key, so it is reported and never reaches the callback.
    // COMARQUES does reach it, but the false result drops it, hence two sections visited and one
    // element returned.
    std::vector<std::string> llegides;
    std::vector<ElementLlistaREL> llegits = LlegeixLlistaIndexsREL(
        "TAULA_PRINCIPAL:CODI", CLAU_INDEXS_JOIN, PREFIX_CLAU_JOIN, rel, PREFIX_SECCIO_TAULA,
        [&](const std::string& seccio, const ElementLlistaREL& e) {
            llegides.push_back(seccio);
            return e.nom != "COMARQUES";
        });
    ASSERT_EQ(llegits.size(), 1u);
    EXPECT_EQ(llegits[0].index, "muni");
    EXPECT_EQ(llegits[0].nom, "MUNICIPIS");
    EXPECT_EQ(llegides, (std::vector<std::string>{"TAULA_MUNICIPIS", "TAULA_COMARQUES"}));
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{
                                  "Cannot find the key JoinTaula_falta in section [TAULA_PRINCIPAL:CODI] in file "
                                  "c:\\t\\l.rel."});
}

TEST(ComparaEnvolupants, MarksAndTolerance)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Cas {
        const char* nom;
        Envolupant a, b;
        int resultat;
    };
    // Values around 1e300 in size, infinities and NaN are all marks and equal each other whatever
    // their sign. The tolerance is relative: 1e-12 on 1000 passes and 1e-9 does not, while 1e-30
    // against 0 differs because zero leaves no margin.
    for (const Cas& cas : {
             Cas{"marks against infinities", {1e300, 1e300, 1e300, 1e300}, {inf, -inf, inf, inf}, 0},
             Cas{"empty envelopes", {}, {}, 0},
             Cas{"zero against a tiny value", {0, 1, 0, 1}, {1e-30, 1, 0, 1}, 1},
             Cas{"within the tolerance", {1000, 2000, 0, 1}, {1000 + 1e-12, 2000, 0, 1}, 0},
             Cas{"outside the tolerance", {1000, 2000, 0, 1}, {1000 + 1e-9, 2000, 0, 1}, 1},
             Cas{"NaN against a negative mark", {0, 1, nan, 1}, {0, 1, -1e300, 1}, 0},
             Cas{"a mark near 1e300", {1e300 * (1 + 1e-15), 1, 0, 1}, {-inf, 1, 0, 1}, 0},
             Cas{"a plain value against a mark", {0, 1, 0, 1}, {0, 1, 0, 1e300}, 1},
             Cas{"the last pair differs", {0, 1, 0, 1}, {0, 1, 0, 2}, 1},
         }) {
        EXPECT_EQ(ComparaEnvolupantsAmbTolerancia(&cas.a, &cas.b), cas.resultat) << cas.nom;
        // The swapped call shows that the result does not depend on the order of the arguments.
        EXPECT_EQ(ComparaEnvolupantsAmbTolerancia(&cas.b, &cas.a), cas.resultat) << cas.nom;
    }
    Envolupant e;
    EXPECT_EQ(ComparaEnvolupantsAmbTolerancia(nullptr, nullptr), 0);
    // Two null envelopes are equal, but a null one differs even from a default envelope.
    EXPECT_EQ(ComparaEnvolupantsAmbTolerancia(&e, nullptr), 1);
    EXPECT_EQ(ComparaEnvolupantsAmbTolerancia(nullptr, &e), 1);
}

}  // namespace
