// Table descriptions read from REL files into generic tables and written
// back: version-4 sections with joins, the table from the REL alone, old-form
// tables, and the old-form rewrite.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dbf/bd4.h"
#include "dbf/e_rel_vx.h"
#include "dbf/l_rel_vx.h"
#include "dbf/param_rel.h"
#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/text.h"
#include "prova_dbf_comu.h"

namespace {

// Reads table descriptions into generic tables, changes them in memory, writes them back and
// compares either the handle read again or the exact text. The fixture writes four tables and two
// RELs: rius joins comarques and municipis through CODI, and comarques joins provincies through
// PROV. Obre resets the INI cache before each opening because tests keep replacing RELs under the
// same name. Tests that write through the version-4 form empty the cache before looking at the
// file itself. Boxes are part of the result: their texts tell a value that was ignored from a REL
// that was refused.
const char* REL_RIUS =
    "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n"
    "[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\nTipusRelacio=RELACIO_1_N_DICC\r\nDescritaAlREL=0\r\n"
    "[TAULA_PRINCIPAL:CODI]\r\ndescriptor=Codi\r\nIndexsJoinTaula=c, m\r\nJoinTaula_c=COMARQUES\r\nJoinTaula_m=MUNI\r\n"
    "[TAULA_COMARQUES]\r\nNomFitxer=comarques.dbf\r\nTipusRelacio=RELACIO_N_1_DICC\r\nAssociatRel=CODI\r\n"
    "[TAULA_COMARQUES:PROV]\r\nIndexsJoinTaula=p\r\nJoinTaula_p=PROV\r\n"
    "[TAULA_PROV]\r\nNomFitxer=.\\provincies.dbf\r\nTipusRelacio=RELACIO_N_1_DICC\r\nAssociatRel=PROV\r\n"
    "[TAULA_PROV:NOMPROV]\r\ndescriptor=Prov\xEDncia\r\n"
    "[TAULA_MUNI]\r\nNomFitxer=municipis.rel\r\nTipusRelacio=RELACIO_N_1\r\n"
    "[TAULA_PRINCIPAL:NOM]\r\nvisible=2\r\nTractamentVariable=Ordinal\r\n-SEPARA-=Dades\\ngenerals\r\n"
    "[TAULA_PRINCIPAL:ID]\r\nsimbolitzable=0\r\n"
    "[GEOMETRIA_I_TOPOLOGIA]\r\nNomCampLongitudArc=LLARG\r\n";

// Joined by its REL and not by its DBF, so the file, the linking field and the field descriptions
// come from here and not from [TAULA_MUNI].
const char* REL_MUNICIPIS =
    "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n"
    "[TAULA_PRINCIPAL]\r\nNomFitxer=municipis.dbf\r\nAssociatRel=CODI\r\nTipusRelacio=RELACIO_N_1\r\n"
    "[TAULA_PRINCIPAL:MUNICIPI]\r\ndescriptor=Municipi\r\n";

// A record of the values, numbers to the right of their width.
std::string Registre(const std::vector<std::string>& valors, const std::vector<CampProva>& camps)
{
    // Begins with the blank that a DBF record carries when it is not marked as deleted. There must
    // be a value for each field, none longer than its field, because the padding is an unsigned
    // difference.
    std::string r = " ";
    for (size_t i = 0; i < camps.size(); ++i) {
        const std::string& v = valors[i];
        const size_t a = camps[i].amplada;
        // For a width of 10, the number "12.500" gets four blanks before it; a text gets its
        // blanks after it.
        r += camps[i].tipus == 'N' ? std::string(a - v.size(), ' ') + v : v + std::string(a - v.size(), ' ');
    }
    return r;
}

class ProvaTaulaREL : public ProvaDBF {
protected:
    void SetUp() override
    {
        ProvaDBF::SetUp();
        ReiniciaParametresREL();
        TaulaProva rius;
        // The tests address these fields by position, from 0 for ID to 5 for LINK, so a field
        // added or moved here changes what they check.
        rius.camps = {{"ID", 'N', 6}, {"CODI", 'C', 4}, {"NOM", 'C', 20}, {"LLARG", 'N', 10, 3},
                      {"DESCLINK", 'C', 10}, {"LINK", 'C', 30}};
        rius.registres = {Registre({"1", "A1", "Ter", "12.500", "", ""}, rius.camps),
                          Registre({"2", "B2", "Ebre", "910.000", "", ""}, rius.camps)};
        Posa("rius.dbf", rius.Bytes());
        TaulaProva comarques;
        comarques.camps = {{"CODI", 'C', 4}, {"COMARCA", 'C', 20}, {"PROV", 'C', 2}};
        // The joined tables have no records, since what is checked of them is their fields and
        // descriptions.
        Posa("comarques.dbf", comarques.Bytes());
        TaulaProva provincies;
        provincies.camps = {{"PROV", 'C', 2}, {"NOMPROV", 'C', 20}};
        Posa("provincies.dbf", provincies.Bytes());
        TaulaProva municipis;
        municipis.camps = {{"CODI", 'C', 4}, {"MUNICIPI", 'C', 30}};
        Posa("municipis.dbf", municipis.Bytes());
        Posa("rius.rel", REL_RIUS);
        Posa("municipis.rel", REL_MUNICIPIS);
    }

    // The cache is reset first so that a REL replaced a moment ago is read from disk.
    int Obre(const std::string& nom, BD4& bd, unsigned flags = 0)
    {
        ReiniciaCauINI();
        return ObreBD4(Nom(nom), bd, std::nullopt, flags);
    }
};

TEST_F(ProvaTaulaREL, VersionFourWithJoinsReadsAsWritten)
{
    BD4 bd;
    ASSERT_EQ(Obre("rius.rel", bd, LLEGEIX_REL_DESCRITA_AL_REL), 0) << testing::PrintToString(TextsQuadres());
    EXPECT_EQ(Quadres(), 0);
    // The main table, two joined through CODI, and provincies joined through comarques. The number
    // of records is that of the main table alone.
    EXPECT_EQ(DonaNombreTaulesBD4(bd), 4u);
    EXPECT_EQ(DonaNombreRegistresBD4(bd), 2u);
    EXPECT_EQ(*bd.alies, "PRINCIPAL");
    const DescriptorTaulaDBF& t = *bd.taula_dbf;
    EXPECT_EQ(t.CampIdGrafic, 0);
    EXPECT_EQ(t.CampRelacional, 0);  // no AssociatRel: the graphic identifier
    EXPECT_EQ(t.Camp[0].TipusCampGeoTopo, 1);
    // The REL gives ID no TractamentVariable; Ordinal is set by the reader.
    EXPECT_EQ(t.Camp[0].TractamentVariable, TRACTAMENT_ORDINAL);
    EXPECT_EQ(t.Camp[2].ModeCamp, MODE_CAMP_VISIBLE_2);
    // The file holds a backslash and an n; reading turns that mark into a line break and adds
    // another at the end.
    EXPECT_EQ(t.Camp[2].separador, "Dades\r\ngenerals\r\n");
    // This kind comes from [GEOMETRIA_I_TOPOLOGIA], which names LLARG as the arc length field. The
    // field has no section of its own.
    EXPECT_EQ(t.Camp[3].TipusCampGeoTopo, 5);
    EXPECT_EQ(t.Camp[5].MarcaEnllacREL1, 5);
    ASSERT_EQ(t.Camp[1].ModeCamp, MODE_CAMP_AMB_JOINS);
    // The joins keep the order of the list "c, m". Each has two aliases: the key in that list and
    // the name of the section it leads to.
    ASSERT_EQ(t.Camp[1].join.size(), 2u);
    const BD4& comarques = t.Camp[1].join[0];
    EXPECT_EQ(*comarques.alies_join, "c");
    EXPECT_EQ(*comarques.alies, "COMARQUES");
    EXPECT_EQ(comarques.TipusRelacio, RELACIO_N_1_DICC);
    // Described inside rius.rel, so it has no REL of its own, unlike municipis below, whose
    // NomFitxer is a REL.
    EXPECT_FALSE(comarques.NomREL);
    const BD4& prov = comarques.taula_dbf->Camp[2].join[0];
    // The leading ".\" of the REL is gone and the name is resolved against the REL's folder.
    EXPECT_EQ(prov.taula_dbf->NomFitxer, Nom("provincies.dbf"));
    EXPECT_EQ(prov.taula_dbf->Camp[1].DescripcioCamp[0], "Prov\xEDncia");
    const BD4& muni = t.Camp[1].join[1];
    EXPECT_EQ(muni.NomREL, Nom("municipis.rel"));
    EXPECT_EQ(muni.TipusRelacio, RELACIO_N_1);
    EXPECT_EQ(muni.taula_dbf->Camp[1].DescripcioCamp[0], "Municipi");

    // Written back whole and read again: the same handle.
    std::filesystem::remove(Cami("rius.rel"));
    // Both RELs go, from disk and from the INI cache, so whatever is read back can only come from
    // the handle.
    std::filesystem::remove(Cami("municipis.rel"));
    TreuFitxerDeCauINI(Nom("rius.rel"));
    TreuFitxerDeCauINI(Nom("municipis.rel"));
    ASSERT_EQ(EscriuRELDeBD4(Nom("rius.rel"), bd, ESCRIU_REL_VERSIO_4), 0);
    BuidaCauINI();
    const std::string escrit = Llegeix("rius.rel");
    EXPECT_EQ(escrit.rfind("[VERSIO]\r\nVers=4\r\nSubVers=3\r\n", 0), 0u) << escrit;
    EXPECT_NE(escrit.find("[TAULA_MUNI]\r\nNomFitxer=municipis.rel\r\n"), std::string::npos) << escrit;
    EXPECT_NE(escrit.find("NomCampLongitudArc=LLARG"), std::string::npos) << escrit;
    // The separator goes back to one line with its mark and without the final break that reading
    // added.
    EXPECT_NE(escrit.find("[TAULA_PRINCIPAL:NOM]\r\n-SEPARA-=Dades\\ngenerals\r\nvisible=2\r\n"), std::string::npos)
        << escrit;
    // The one call wrote the joined table's REL as well.
    EXPECT_NE(Llegeix("municipis.rel").find("NomFitxer=municipis.dbf"), std::string::npos);
    BD4 rellegit;
    ASSERT_EQ(Obre("rius.rel", rellegit, LLEGEIX_REL_DESCRITA_AL_REL), 0);
    // Zero means equal; the comparison reports differences in boxes, which is why their texts are
    // printed if it fails.
    EXPECT_EQ(ComparaBD4(&bd, &rellegit, COMPARA_DBF_INFORMA), 0) << testing::PrintToString(TextsQuadres());

    // The same through the tool's compare.
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaTaulaREL, ReaderEdgeCases)
{
    // No NomFitxer: the REL's name with "dbf"; a missing key of a join list.
    Posa("rius.rel", "[VERSIO]\r\nVers=4\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n"
                     "[TAULA_PRINCIPAL:CODI]\r\nIndexsJoinTaula=A, B\r\nJoinTaula_B=COMARQUES\r\n"
                     "[TAULA_COMARQUES]\r\nNomFitxer=comarques.dbf\r\nAssociatRel=CODI\r\n");
    BD4 bd;
    ASSERT_EQ(Obre("rius.rel", bd), 0);
    // The missing JoinTaula_A costs a box and its join, not the table, so B takes position 0.
    ASSERT_EQ(bd.taula_dbf->Camp[1].join.size(), 1u);
    EXPECT_EQ(*bd.taula_dbf->Camp[1].join[0].alies_join, "B");
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{
                                  "Cannot find the key JoinTaula_A in section [TAULA_PRINCIPAL:CODI] in file "
                                  "c:\\t\\rius.rel."});

    struct Cas {
        const char* nom;
        std::string rel;
        unsigned flags;
        int resultat;
        const char* missatge;  // the first box, when one is expected
    };
    // Three faults refuse the table: a graphic identifier that is not numeric, a later version and
    // an unknown via. A wrong relation, treatment or hyperlink gives a box and the reading goes
    // on. A join that leads back to a table already on its path is dropped, so the descriptions
    // can't nest without end.
    const Cas casos[] = {
        {"IdGrafic naming a C field", "[VERSIO]\r\nVers=4\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=CODI\r\n", 0, -1,
         "Wrong file format found in c:\\t\\rius.rel\nField name to link with IdGrafic not found in database"},
        // rius.rel describes a table alone (no data file of a layer beside it).
        {"no IdGrafic, a table alone", "[VERSIO]\r\nVers=4\r\n[TAULA_PRINCIPAL]\r\nTipusRelacio=RELACIO_N_N\r\n", 0,
         0, nullptr},
        {"no IdGrafic, tolerant", "[VERSIO]\r\nVers=4\r\n[TAULA_PRINCIPAL]\r\n", LLEGEIX_REL_TOLERANT, 0, nullptr},
        {"a later version", "[VERSIO]\r\nVers=5\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n", 0, -1,
         "Wrong file format found in c:\\t\\rius.rel\nThis file was written in a posterior version than the program "
         "is. You must upgrade the program.\n"},
        {"a wrong relation", "[VERSIO]\r\nVers=4\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\nTipusRelacio=MOLTES\r\n", 0,
         0,
         "Wrong value MOLTES in key TipusRelacio in section [TAULA_PRINCIPAL] in file c:\\t\\rius.rel.A default "
         "value will be used."},
        {"a wrong via", "[VERSIO]\r\nVers=4\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\nvia=FTP\r\n", 0, -1,
         "FTP must be \"DBF_directe\" or \"ODBC\" or \"raster\"."},
        {"a wrong treatment", "[VERSIO]\r\nVers=4\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n[TAULA_PRINCIPAL:NOM]\r\n"
                              "TractamentVariable=Nominal\r\n",
         0, 0, "TractamentVariable must be \"Categoric\", \"Ordinal\" or \"QuantitatiuContinu\". (file c:\\t\\rius.rel)"},
        {"a hyperlink on a number", "[VERSIO]\r\nVers=4\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n"
                                    "[TAULA_PRINCIPAL:LLARG]\r\nEsHipervincle=1\r\n",
         0, 0,
         "Parameter \"EsHipervincle\" in section [TAULA_PRINCIPAL:LLARG] from c:\\t\\rius.rel file is wrong.\nIt "
         "will be ignored."},
        {"a join back to its own table", "[VERSIO]\r\nVers=4\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n"
                                         "[TAULA_PRINCIPAL:CODI]\r\nIndexsJoinTaula=x\r\nJoinTaula_x=X\r\n"
                                         "[TAULA_X]\r\nNomFitxer=rius.rel\r\n",
         0, 0, "Wrong file format found in c:\\t\\rius.rel\n -> [TAULA_PRINCIPAL]"},
        {"a join of a join back to it", "[VERSIO]\r\nVers=4\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n"
                                        "[TAULA_PRINCIPAL:CODI]\r\nIndexsJoinTaula=x\r\nJoinTaula_x=X\r\n"
                                        "[TAULA_X]\r\nNomFitxer=comarques.dbf\r\nAssociatRel=CODI\r\n"
                                        "[TAULA_X:CODI]\r\nIndexsJoinTaula=y\r\nJoinTaula_y=X\r\n",
         0, 0, "Wrong file format found in c:\\t\\rius.rel\n -> [TAULA_X]"},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        // Forgets the boxes of the case before, so that index 0 below is the first box of this
        // one; the default answers and the transcript are set up again after it.
        ReiniciaIU();
        UsaDefecte();
        UsaTranscripcio();
        Posa("rius.rel", cas.rel);
        BD4 t;
        EXPECT_EQ(Obre("rius.rel", t, cas.flags), cas.resultat);
        if (cas.resultat != 0) {
            // A refused REL must not leave a half-filled handle.
            EXPECT_EQ(t.tipus, BD4_BUIDA);
        }
        if (cas.missatge) {
            ASSERT_GE(Quadres(), 1);
            EXPECT_EQ(TextsQuadres()[0], cas.missatge);
        } else {
            EXPECT_EQ(Quadres(), 0);
        }
        // The case's name decides this check, so renaming a case can change it. In "a join back to
        // its own table" the only join is dropped and CODI becomes an ordinary visible field. In
        // "a join of a join back to it" the outer join stays and only the inner one goes.
        if (cas.resultat == 0 && std::string(cas.nom).find("join") != std::string::npos) {
            EXPECT_EQ(t.taula_dbf->Camp[1].ModeCamp, std::string(cas.nom).find("of a join") != std::string::npos
                                                         ? MODE_CAMP_AMB_JOINS
                                                         : MODE_CAMP_VISIBLE);
        }
    }

    // A layer's REL (its points beside it) needs IdGrafic.
    ReiniciaIU();
    UsaDefecte();
    UsaTranscripcio();
    // The points file is what makes riusT.rel the REL of a layer. Without it, a missing IdGrafic
    // was accepted above for a table alone.
    Posa("rius.pnt", "");
    Posa("riusT.rel", "[VERSIO]\r\nVers=4\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=rius.dbf\r\n");
    BD4 capa;
    EXPECT_EQ(Obre("riusT.rel", capa), -1);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{
                                  "Wrong file format found in c:\\t\\riusT.rel\n -> \"IdGrafic=\" not found."});
}

TEST_F(ProvaTaulaREL, TableFromTheRELAlone)
{
    // The %d is filled with 0 and then with 1, so the same fields are read once without and once
    // with permission to build the table from the REL.
    const std::string rel = "[VERSIO]\r\nVers=4\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\nDescritaAlREL=%d\r\n"
                            "[TAULA_PRINCIPAL:ID]\r\nTipus=N\r\nMida=8\r\n"
                            "[TAULA_PRINCIPAL:ID:QUALITY]\r\nParameter1=Exactitud\r\n"
                            "[TAULA_PRINCIPAL:NOM]\r\nMida=40\r\n"
                            "[TAULA_PRINCIPAL:VALOR]\r\nTipus=N\r\nMida=12\r\nDecimals=3\r\n"
                            "[TAULA_PRINCIPAL:DATA]\r\nTipus=D\r\n";
    Posa("sola.rel", FormataCadena(rel.c_str(), 0));
    BD4 bd;
    EXPECT_EQ(Obre("sola.rel", bd, LLEGEIX_REL_TAULA_DEL_REL), 0);
    // With DescritaAlREL=0 the call returns 0 and yet no table is made, so a caller can't take the
    // result alone as proof of one.
    EXPECT_EQ(bd.Implementacio(), nullptr);
    Posa("sola.rel", FormataCadena(rel.c_str(), 1));
    ASSERT_EQ(Obre("sola.rel", bd, LLEGEIX_REL_TAULA_DEL_REL), 0);
    const DescriptorTaulaDBF& t = *bd.taula_dbf;
    // Four fields from five sections: [TAULA_PRINCIPAL:ID:QUALITY] belongs to ID and adds no
    // field. The fields follow the order of their sections.
    ASSERT_EQ(t.Camp.size(), 4u);
    EXPECT_EQ(t.Camp[0].NomCamp, "ID");
    EXPECT_EQ(t.Camp[0].BytesPerCamp, 8);
    EXPECT_EQ(t.Camp[0].qualitat.Parameter.size(), 1u);
    // NOM gives no Tipus and becomes a text field.
    EXPECT_EQ(t.Camp[1].TipusCamp, 'C');
    EXPECT_EQ(t.Camp[1].BytesPerCamp, 40);
    EXPECT_EQ(t.Camp[2].DecimalsCamp, 3);
    // Six lines up the widths come from Mida; DATA has none and takes the 8 characters of a DBF
    // date.
    EXPECT_EQ(t.Camp[3].BytesPerCamp, 8);
    EXPECT_EQ(t.CampIdGrafic, 0);
    EXPECT_EQ(Quadres(), 0);

    // Values the DBF format cannot hold.
    struct Cas {
        const char* seccions;
        int camps;  // -1: the table refused
        const char* missatge;
    };
    // A wrong width, number of decimals or type is ignored and the field stays. A name of 13
    // letters, over the 10 that DBF allows, or a 256th field makes the whole table fail.
    for (const Cas& cas : {
             Cas{"[TAULA_PRINCIPAL:A]\r\nMida=0\r\n", 1,
                 "Wrong value 0 in key Mida in section [TAULA_PRINCIPAL:A] in file c:\\t\\s.rel. Ignored."},
             Cas{"[TAULA_PRINCIPAL:A]\r\nTipus=N\r\nMida=5\r\nDecimals=-1\r\n", 1,
                 "Wrong value -1 in key Decimals in section [TAULA_PRINCIPAL:A] in file c:\\t\\s.rel. Ignored."},
             Cas{"[TAULA_PRINCIPAL:A]\r\nTipus=X\r\n", 1,
                 "Wrong value X in key Tipus in section [TAULA_PRINCIPAL:A] in file c:\\t\\s.rel. Ignored."},
             Cas{"[TAULA_PRINCIPAL:MASSALLARGNOM]\r\nMida=5\r\n", -1, nullptr},
             Cas{nullptr, -1, nullptr},
         }) {
        std::string seccions;
        if (cas.seccions)
            seccions = cas.seccions;
        else  // more fields than a DBF table holds
            for (int i = 0; i < 256; ++i)
                seccions += "[TAULA_PRINCIPAL:C" + std::to_string(i) + "]\r\nMida=1\r\n";
        // Cut to 40 characters because the last case builds 256 sections.
        SCOPED_TRACE(seccions.substr(0, 40));
        ReiniciaIU();
        UsaDefecte();
        UsaTranscripcio();
        ReiniciaCauINI();
        Posa("s.rel", "[VERSIO]\r\nVers=4\r\n" + seccions);
        TaulaDBF taula = CreaTaulaDBFDeREL(Nom("s.rel"));
        if (cas.camps < 0) {
            EXPECT_FALSE(taula);
            ASSERT_GE(Quadres(), 1);
            // For a refused table only the start of the last box is compared; an accepted one must
            // show exactly one box with the full text.
            EXPECT_EQ(TextsQuadres().back().rfind("Wrong value ", 0), 0u);
            continue;
        }
        ASSERT_TRUE(taula);
        EXPECT_EQ(taula->Camp.size(), static_cast<size_t>(cas.camps));
        EXPECT_EQ(TextsQuadres(), std::vector<std::string>{cas.missatge});
    }
}

TEST_F(ProvaTaulaREL, OldFormTableAsGenericTable)
{
    TaulaProva noms;
    noms.camps = {{"CODI", 'C', 4}, {"NOMRIU", 'C', 20}};
    noms.registres = {"A1  Riu Ter             "};
    Posa("noms.dbf", noms.Bytes());
    Posa("rius.rel", "[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Identificador\r\nCODI=Codi\r\n;NOM=Nom amagat\r\n"
                     "-SEPARA-=Altres\r\nLLARG=Llargada\r\n\r\n"
                     "[ASSOCIAT]\r\nNomFitxer=noms.dbf\r\nAssociatRel=CODI\r\nPrincipalRel=CODI\r\nNOMRIU=Nom del riu\r\n");
    BD4 bd;
    // Opened by the name of the DBF; the description comes from rius.rel beside it.
    ASSERT_EQ(Obre("rius.dbf", bd), 0) << testing::PrintToString(TextsQuadres());
    const DescriptorTaulaDBF& t = *bd.taula_dbf;
    EXPECT_EQ(*bd.alies, "PRINCIPAL");
    // The old form states no relation and no alias: the main table gets 1 to N with a dictionary,
    // and the associated one gets N to 1 and the alias "1".
    EXPECT_EQ(bd.TipusRelacio, RELACIO_1_N_DICC);
    EXPECT_EQ(t.CampRelacional, t.CampIdGrafic);
    ASSERT_EQ(t.Camp[1].ModeCamp, MODE_CAMP_AMB_JOINS);
    const BD4& join = t.Camp[1].join[0];
    EXPECT_EQ(*join.alies, "1");
    EXPECT_EQ(join.TipusRelacio, RELACIO_N_1_DICC);
    EXPECT_EQ(join.taula_dbf->Camp[1].DescripcioCamp[0], "Nom del riu");
    ASSERT_TRUE(join.taula_dbf->CauClausJoin);
    EXPECT_EQ(join.taula_dbf->CauClausJoin->Nombre(), 1u);
    // A semicolon before the field's line hides it but doesn't lose it.
    EXPECT_EQ(t.Camp[2].ModeCamp, MODE_CAMP_OCULT);
    // The separator belongs to the next field listed, LLARG, and not to the hidden NOM before it.
    EXPECT_EQ(t.Camp[3].separador, "Altres\r\n");
    EXPECT_EQ(DonaNombreTaulesBD4(bd), 2u);
}

TEST_F(ProvaTaulaREL, WriterKeysAndLists)
{
    BD4 bd;
    ASSERT_EQ(Obre("rius.rel", bd), 0);
    DescriptorTaulaDBF& t = *bd.taula_dbf;
    t.Camp[2].ModeCamp = MODE_CAMP_VISIBLE_2;
    t.Camp[4].ModeCamp = MODE_CAMP_OCULT;
    // An index one past the last field stands for no graphic identifier, so the version-4 text
    // must have no IdGrafic key at all.
    t.CampIdGrafic = t.ncamps;
    // A text field of treatment Ordinal that claims hyperlinks: No keeps the
    // treatment and drops the flag.
    t.Camp[5].EsHipervincle = 1;
    t.Camp[5].TractamentVariable = TRACTAMENT_ORDINAL;
    UsaGuio("quadre IDNO Field LINK from table rius.dbf is of\n");
    ASSERT_EQ(EscriuRELDeBD4(Nom("nou.rel"), bd, ESCRIU_REL_VERSIO_4), 0);
    BuidaCauINI();
    const std::string text = Llegeix("nou.rel");
    EXPECT_EQ(text.find("IdGrafic"), std::string::npos) << text;
    EXPECT_NE(text.find("[TAULA_PRINCIPAL:NOM]\r\n-SEPARA-=Dades\\ngenerals\r\nvisible=2\r\n"), std::string::npos);
    EXPECT_NE(text.find("[TAULA_PRINCIPAL:DESCLINK]\r\nvisible=0\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[TAULA_PRINCIPAL:LINK]\r\nTractamentVariable=Ordinal\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("EsHipervincle"), std::string::npos) << text;
    // CODI's mode says that it has joins, and that is not written as a visible key.
    EXPECT_EQ(text.find("[TAULA_PRINCIPAL:CODI]\r\ndescriptor=Codi\r\nvisible"), std::string::npos) << text;

    // The old form of the same table: "IdGrafic=" with nothing after it, and
    // one [ASSOCIAT] block from the first join only.
    ASSERT_EQ(EscriuRELDeBD4(Nom("vell.rel"), bd, ESCRIU_REL_FORMA_ANTIGA), 0);
    // The old form knows only shown and hidden fields: NOM, with visible=2, is written like any
    // shown field, and DESCLINK gets the semicolon. Municipis, the second join, and provincies, a
    // join of a join, are not written.
    const std::string vell = Llegeix("vell.rel");
    EXPECT_EQ(vell.rfind("[PRINCIPAL]\r\nIdGrafic=\r\nID=\r\nCODI=Codi\r\n-SEPARA-=Dades\\ngenerals\r\nNOM=\r\n"
                         "LLARG=\r\n;DESCLINK=\r\nLINK=\r\n\r\n[ASSOCIAT]\r\nNomFitxer=comarques.dbf\r\n"
                         "AssociatRel=CODI\r\nPrincipalRel=CODI\r\nCODI=\r\nCOMARCA=\r\nPROV=\r\n",
                         0),
              0u)
        << vell;
    EXPECT_EQ(ComptaSubcadena(vell, "[ASSOCIAT]"), 1u);
    // A description's line break stays inside its field's line, as a line mark.
    t.Camp[2].DescripcioCamp[0] = "Nom\r\ndel riu\n=x";
    ASSERT_EQ(EscriuRELDeBD4(Nom("vell2.rel"), bd, ESCRIU_REL_FORMA_ANTIGA), 0);
    const std::string vell2 = Llegeix("vell2.rel");
    // A break of two characters and a lone "\n" both become the same mark. Without it, "=x" would
    // start a line of its own and be read as a key.
    EXPECT_NE(vell2.find("\r\nNOM=Nom <br REL>del riu <br REL>=x\r\nLLARG=\r\n"), std::string::npos) << vell2;

    // Two joins T1 and T10: rewriting the list of T1 leaves T10 in place.
    Posa("l.rel", "[S]\r\nIndexsJoinTaula=a\r\nJoinTaula_a=T1\r\n[TAULA_T1]\r\nk=1\r\n[TAULA_T1:F]\r\nk=1\r\n"
                  "[TAULA_T10]\r\nk=1\r\n[TAULA_T10:F]\r\nk=1\r\n");
    ReiniciaCauINI();
    EsborraLlistaIndexsREL("S", CLAU_INDEXS_JOIN, PREFIX_CLAU_JOIN, Nom("l.rel"), PREFIX_SECCIO_TAULA);
    BuidaCauINI();
    std::string llista = Llegeix("l.rel");
    // The closing bracket, and the colon in the next check, are part of the search because
    // "TAULA_T1" alone would also be found in "TAULA_T10".
    EXPECT_EQ(llista.find("TAULA_T1]"), std::string::npos) << llista;
    EXPECT_EQ(llista.find("TAULA_T1:"), std::string::npos) << llista;
    EXPECT_EQ(llista.find("Join"), std::string::npos) << llista;
    EXPECT_NE(llista.find("[TAULA_T10]\r\nk=1\r\n"), std::string::npos) << llista;
    EXPECT_NE(llista.find("[TAULA_T10:F]\r\nk=1\r\n"), std::string::npos) << llista;
    // A list that names its own section ends.
    Posa("l.rel", "[TAULA_A]\r\nIndexsJoinTaula=a\r\nJoinTaula_a=A\r\n[TAULA_B]\r\nk=1\r\n");
    // The section being cleared is also the one its list leads to, so following the list has to
    // stop there. TAULA_B is in no list and must stay.
    EsborraLlistaIndexsREL("TAULA_A", CLAU_INDEXS_JOIN, PREFIX_CLAU_JOIN, Nom("l.rel"), PREFIX_SECCIO_TAULA);
    BuidaCauINI();
    llista = Llegeix("l.rel");
    EXPECT_EQ(llista.find("Join"), std::string::npos) << llista;
    EXPECT_NE(llista.find("[TAULA_B]\r\nk=1\r\n"), std::string::npos) << llista;
}

TEST_F(ProvaTaulaREL, FailedWritesLeaveTheRELAsItWas)
{
    BD4 bd;
    ASSERT_EQ(Obre("rius.rel", bd), 0);
    // Units that no INI line can hold make the version-4 write fail (a
    // description with a line break goes in the line mark).
    bd.taula_dbf->Camp[4].DescripcioCamp[0] = "dues\nlinies";
    const uint8_t geotopo = bd.taula_dbf->Camp[3].TipusCampGeoTopo;
    // LLARG is known as an arc length; its kind is set to 0 so that the writer uses the units
    // given here. The old value is kept to put the field back afterwards.
    bd.taula_dbf->Camp[3].TipusCampGeoTopo = 0;  // units of its own
    bd.taula_dbf->Camp[3].unitats = "m\nkm";
    ASSERT_EQ(EscriuRELDeBD4(Nom("rius.rel"), bd, ESCRIU_REL_VERSIO_4), -1);
    BuidaCauINI();
    // The text is compared whole: a write that fails partway may not leave some of its keys
    // behind.
    EXPECT_EQ(Llegeix("rius.rel"), REL_RIUS);

    // The old form into a REL that cannot be written.
    bd.taula_dbf->Camp[3].unitats = "m";
    bd.taula_dbf->Camp[3].TipusCampGeoTopo = geotopo;
    bd.taula_dbf->Camp[4].DescripcioCamp[0] = "una";
    // The two old-form writes below fail at different points. The first tries the file and reports
    // it as protected; the second skips that trial and fails when creating the file, with another
    // box.
    ASSERT_EQ(PosaAtributsFitxer(Nom("rius.rel"), ATRIBUT_NOMES_LECTURA), 0);
    EXPECT_EQ(EscriuRELDeBD4(Nom("rius.rel"), bd, ESCRIU_REL_FORMA_ANTIGA), -1);
    EXPECT_EQ(EscriuRELDeBD4(Nom("rius.rel"), bd, ESCRIU_REL_FORMA_ANTIGA | ESCRIU_REL_SENSE_PROVA_ESCRIPTURA), -1);
    BuidaCauINI();
    EXPECT_EQ(Llegeix("rius.rel"), REL_RIUS);
    const std::vector<std::string> quadres = TextsQuadres();
    ASSERT_EQ(quadres.size(), 3u) << testing::PrintToString(quadres);
    EXPECT_EQ(quadres[0], "Write error on file c:\\t\\rius.rel. Disk error? Network error?");
    EXPECT_EQ(quadres[1], "Cannot write on file c:\\t\\rius.rel. Write protected?");
    EXPECT_EQ(quadres[2], "Cannot create c:\\t\\rius.rel file.");
}

TEST_F(ProvaTaulaREL, OldFormRewriteKeepsTheDisplaySections)
{
    TaulaProva noms;
    noms.camps = {{"CODI", 'C', 4}, {"NOMRIU", 'C', 20}};
    Posa("noms.dbf", noms.Bytes());
    // Mixes what the rewrite must keep, move and drop: a heading comment, a comment and a hidden
    // field without "=" inside the description, a commented-out [ASSOCIAT] block, two display
    // sections and one section of another kind.
    Posa("rius.rel", "; capcalera\r\n[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Id\r\nCODI=Codi\r\n;NOM=Amagat\r\n"
                     "; un comentari\r\n;DESCLINK\r\n\r\n"
                     "[ASSOCIAT]\r\nNomFitxer=noms.dbf\r\nAssociatRel=CODI\r\nPrincipalRel=CODI\r\nNOMRIU=Nom\r\n"
                     ";[ASSOCIAT]\r\n;NomFitxer=vell.dbf\r\n;AssociatRel=X\r\n"
                     "[COLOR_TEXT]\r\nColor_Paleta=p.dbf\r\n[ALTRES]\r\nk=1\r\n[VISU_LLEGENDA]\r\nTitolLlegenda=T\r\n");
    BD4 bd;
    ASSERT_EQ(Obre("rius.dbf", bd), 0);
    bd.taula_dbf->Camp[2].DescripcioCamp[0] = "Nom del riu";
    ASSERT_EQ(EscriuRELDeBD4(Nom("rius.rel"), bd, ESCRIU_REL_FORMA_ANTIGA), 0);
    // LLARG and LINK, not listed before, come out hidden, as does CODI of the associated table.
    // The commented-out [ASSOCIAT] block and [ALTRES] are gone.
    const std::string text = Llegeix("rius.rel");
    // Fields the old description did not list are hidden; the display
    // sections and the comments outside the description stay, those in no
    // section above the description.
    EXPECT_EQ(text, "; capcalera\r\n; un comentari\r\n"
                    "[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Id\r\nCODI=Codi\r\n;NOM=Nom del riu\r\n;LLARG=\r\n;DESCLINK=\r\n"
                    ";LINK=\r\n\r\n[ASSOCIAT]\r\nNomFitxer=noms.dbf\r\nAssociatRel=CODI\r\nPrincipalRel=CODI\r\n"
                    ";CODI=\r\nNOMRIU=Nom\r\n\r\n[COLOR_TEXT]\r\nColor_Paleta=p.dbf\r\n"
                    "\r\n[VISU_LLEGENDA]\r\nTitolLlegenda=T\r\n");
    EXPECT_EQ(Quadres(), 0) << testing::PrintToString(TextsQuadres());
    // No temporary file is left behind.
    size_t fitxers = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Cami("")))
        ++fitxers;
    // Five tables and two RELs: the six files of SetUp and noms.dbf.
    EXPECT_EQ(fitxers, 7u);
}

TEST_F(ProvaTaulaREL, VersionSectionFirstAndFieldIndices)
{
    Posa("v.rel", "; comentari\r\n\r\n[A]\r\nk=1\r\n[VERSIO]\r\nVers=4\r\n[B]\r\nk=2\r\n");
    EXPECT_EQ(MouSeccioVersioAlPrincipi(Nom("v.rel")), 0);
    // [B] follows [VERSIO] to the front because everything from that header on moves together, and
    // the comment above the first section is dropped.
    EXPECT_EQ(Llegeix("v.rel"), "[VERSIO]\r\nVers=4\r\n[B]\r\nk=2\r\n\r\n[A]\r\nk=1\r\n");

    BD4 bd;
    ASSERT_EQ(Obre("rius.rel", bd), 0);
    Posa("s.rel", "[VECTOR]\r\nCampTextOQueIndexaColor=CODI`COMARQUES`COMARCA\r\nColorConstant_L=1\r\n"
                  "CampQueIndexaGruix=llarg\r\nCampQueIndexaRadi=CAP\r\nRadiConstant=3\r\n");
    ReiniciaCauINI();
    // Returns 1 because some properties had to become constant. "llarg" is found without regard to
    // case and becomes index 3. The joined COMARCA and the missing CAP have no index in this
    // table, so their keys go, and the text one leaves TextPunt=0.
    EXPECT_EQ(ConverteixNomsCampsAIndexsREL(bd, Nom("s.rel"), "VECTOR"), 1);
    BuidaCauINI();
    EXPECT_EQ(Llegeix("s.rel"), "[VECTOR]\r\nCampQueIndexaGruix=3\r\nTextPunt=0\r\n");
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Some properties of file c:\\t\\s.rel indexed by fields of "
                                                       "joined or missing tables have become constant."});
    // The way back writes the field's name as the table has it, LLARG, and not as the REL first
    // spelled it.
    EXPECT_EQ(ConverteixIndexsCampsANomsREL(*bd.taula_dbf, Nom("s.rel"), "VECTOR"), 0);
    EXPECT_EQ(LlegeixCadenaINI("VECTOR", "CampQueIndexaGruix", "", 64, Nom("s.rel")), "LLARG");

    std::string data;
    EXPECT_EQ(FormataDataAAAAMMDD(data, 3, 7, 1995), 1);
    EXPECT_EQ(data, "19950703");
    // A day out of range gives 0 and clears the text, so the date of the previous call can't be
    // taken for this one.
    EXPECT_EQ(FormataDataAAAAMMDD(data, 32, 7, 1995), 0);
    EXPECT_EQ(data, "");
    // The size and both ends are fixed together, so an entry added or lost inside the list shows
    // too.
    EXPECT_EQ(TextsNomenatsREL.size(), 223u);
    EXPECT_STREQ(TextsNomenatsREL[0], "COLOR_TEXT");
    EXPECT_STREQ(TextsNomenatsREL[222], "Separador");
}

TEST_F(ProvaTaulaREL, SettingsAndGeometryUnits)
{
    Posa("Orvalis.par", "[QSA]\r\nVersioEnCrearREL=4+DOC\r\n");
    LlegeixParametresREL(Nom("Orvalis.par"));
    EXPECT_EQ(DonaVersioEnCrearREL(), VERSIO_CREAR_REL4_DOC);
    Posa("Orvalis.par", "[QSA]\r\nVersioEnCrearREL=7\r\n");
    // The same file name was read just before, so the cache has to forget it for the new value to
    // be seen.
    ReiniciaCauINI();
    LlegeixParametresREL(Nom("Orvalis.par"));
    // An unknown value is reported and replaced by the default; the 4+DOC setting read before is
    // not kept.
    EXPECT_EQ(DonaVersioEnCrearREL(), VERSIO_CREAR_REL4);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{
                                  "Wrong value 7 in key VersioEnCrearREL in section [QSA] in file c:\\t\\Orvalis.par."});

    struct Cas {
        uint8_t codi;
        std::optional<std::string> unitats;
        int deriva;
        const char* text;
    };
    // With derivation on, code 13 turns "m" into "m\xB2", the square metre, and leaves "?" alone.
    // Code 5 takes "km" as it is. Code 7 gives an empty text, and code 6 without derivation or an
    // absent unit leaves the text untouched.
    for (const Cas& cas : {Cas{13, "deg", 1, "deg\xFD"}, Cas{13, "?", 1, "?"}, Cas{13, "m", 1, "m\xB2"},
                           Cas{5, "km", 0, "km"}, Cas{6, "km", 0, "abans"}, Cas{5, std::nullopt, 1, "abans"},
                           Cas{7, "km", 1, ""}}) {
        // Holds a word beforehand so that a text left alone can be told from one that was cleared.
        std::string text = "abans";
        EXPECT_EQ(DonaUnitatsCampGeoTopo(cas.codi, cas.unitats, text, 66, cas.deriva), 0);
        // Converted to int because a uint8_t would be printed as a character.
        EXPECT_EQ(text, cas.text) << int(cas.codi);
    }
    std::string text;
    // Only an unknown code returns 1; the cases above return 0 even when they leave the text as it
    // was.
    EXPECT_EQ(DonaUnitatsCampGeoTopo(99, "m", text, 66, 1), 1);
    EXPECT_EQ(DonaIndexTipusGeoTopo(17), 3);
    EXPECT_EQ(DonaIndexTipusGeoTopo(99), -1);
}

}  // namespace
