// A record and its joined records as text rows: multiplied rows, relation
// types that take one match, missing records, converted measures, XML
// escaping and link HTML.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/bd4.h"
#include "dbf/l_rel_vx.h"
#include "dbf/registre_text.h"
#include "general/htm2rich.h"
#include "general/unitats.h"
#include "prova_dbf_comu.h"

namespace {

class ProvaRegistreText : public ProvaDBF {
protected:
    void SetUp() override
    {
        ProvaDBF::SetUp();
        TaulaProva p{{{"ID", 'N', 2}, {"CODI", 'C', 2}, {"PERIM", 'N', 8, 1}}, {"  0AA  1500.0", "  1BB    20.0"}};
        TaulaProva u{{{"CODI", 'C', 2}, {"NOM", 'C', 3}}, {"AAu1 ", "AAu2 ", "CCu3 ", "AAu4 "}};
        Posa("p.dbf", p.Bytes());
        Posa("u.dbf", u.Bytes());
    }
    void EscriuREL(const std::string& relacio)
    {
        Posa("p.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=p.dbf\r\nIdGrafic=ID\r\n"
                      "[TAULA_PRINCIPAL:CODI]\r\nIndexsJoinTaula=a\r\nJoinTaula_a=U\r\n"
                      "[TAULA_U]\r\nNomFitxer=u.dbf\r\nAssociatRel=CODI\r\nTipusRelacio=" +
                          relacio + "\r\n");
    }
};

TEST_F(ProvaRegistreText, FilesPerCadaParellaIRelacioSimple)
{
    struct Cas {
        const char* relacio;
        uint32_t clau;
        std::vector<std::string> noms;  // the NOM line of each row
    };
    const std::vector<Cas> casos = {
        {"RELACIO_1_N", 0, {"u1", "u2", "u4"}},
        {"RELACIO_N_1", 0, {"u1"}},
        {"RELACIO_1_N", 1, {"No associated record (CODI =/= BB)"}},
    };
    for (const Cas& c : casos) {
        EscriuREL(c.relacio);
        BD4 bd;
        ASSERT_EQ(ObreBD4(Nom("p.rel"), bd, std::nullopt, 0), 0);
        TextsRegistre t;
        ASSERT_EQ(DonaTextsRegistreBD4(bd, t, DonaMidaTextRegistreBD4(bd), c.clau, std::nullopt, 1, 0, 0, 0), 0);
        ASSERT_EQ(t.files.size(), c.noms.size()) << c.relacio;
        for (size_t k = 0; k < c.noms.size(); ++k) {
            // Every row shares the text before the join: ID, then the joined fields.
            const std::string id = c.clau == 0 ? " 0\r\n" : " 1\r\n";
            EXPECT_EQ(t.files[k].substr(0, id.size()), id);
            EXPECT_NE(t.files[k].find("\r\n" + c.noms[k] + "\r\n"), std::string::npos) << t.files[k];
        }
    }
}

TEST_F(ProvaRegistreText, MesuresConvertidesIXML)
{
    EscriuREL("RELACIO_1_N");
    Posa("p.rel", Llegeix("p.rel") + "[GEOMETRIA_I_TOPOLOGIA]\r\nNomCampPerimetre=PERIM\r\n"
                                     "[TAULA_PRINCIPAL:PERIM]\r\nMostrarUnitats=1\r\ndescriptor=Per<i>m & \"x\"\r\n");
    UnitatsMesura().FactorConversorLong = 0.001;
    UnitatsMesura().NomUnitatLong = "km";
    BD4 bd;
    ASSERT_EQ(ObreBD4(Nom("p.rel"), bd, std::string("m"), 0), 0);
    TextsRegistre t;
    ASSERT_EQ(DonaTextsRegistreBD4(bd, t, 0, 0, std::string("m"), 0, 0, 0, 0), 0);
    ASSERT_FALSE(t.files.empty());
    ASSERT_EQ(bd.taula_dbf->Camp[2].TipusCampGeoTopo, 11);
    EXPECT_NE(t.files[0].find(": 1500.0000 m (1.5000 km)\r\n"), std::string::npos) << t.files[0];
    ASSERT_EQ(DonaTextsRegistreBD4(bd, t, 0, 0, std::string("m"), 0, 0, 0, TEXT_REGISTRE_XML), 0);
    EXPECT_NE(t.files[0].find("name=\"Per&lt;i&gt;m &amp; &quot;x&quot;\""), std::string::npos) << t.files[0];
    // Elements one after the other, each ending with its " />".
    EXPECT_EQ(t.files[0].find('\r'), std::string::npos) << t.files[0];
    EXPECT_NE(t.files[0].find("\"  /><FIELD name=\""), std::string::npos) << t.files[0];
    EXPECT_TRUE(t.files[0].ends_with(" />")) << t.files[0];
    ReiniciaUnitatsMesura();
}

TEST_F(ProvaRegistreText, EnllacosEscapatsIFilesDesconegudes)
{
    // For the viewer the target is in its link tables, not in the tag; for a
    // new window it is in the tag, escaped.
    EXPECT_EQ(FormataEnllacHTML("a\"b.htm", 0), ": <a href=>a\"b.htm</a>\r\n");
    EXPECT_EQ(FormataEnllacHTML("a\"b.htm", TEXT_REGISTRE_FINESTRA_NOVA),
              ": <a href=\"a&quot;b.htm\" target=\"_blank\">a\"b.htm</a>\r\n");
    EXPECT_EQ(FormataEnllacHTML("foto.jpg", TEXT_REGISTRE_FINESTRA_NOVA | TEXT_REGISTRE_IMATGES),
              ": <a href=\"foto.jpg\" target=\"_blank\">\r\n<img src=\"foto.jpg\" border=\"0\" align=\"bottom\"></a>\r\n");
    TextsRegistre t;
    t.files = {"a", "b"};
    std::vector<size_t> noves;
    ASSERT_EQ(MultiplicaTextsRegistre(t, 2, 0, {1}, noves), 0);
    EXPECT_EQ(t.files, (std::vector<std::string>{"a", "b", "a", "b", "a", "b"}));
    EXPECT_EQ(noves, (std::vector<size_t>{2, 3, 4, 5}));
    // A row that is not in the set is an error, never row 0.
    EXPECT_EQ(MultiplicaTextsRegistre(t, 1, 9, {}, noves), 1);
    EXPECT_EQ(t.files.size(), 6u);
}

TEST_F(ProvaRegistreText, EnllacosALesTaulesDelVisor)
{
    TaulaProva w{{{"ID", 'N', 2}, {"WEB", 'C', 20}}, {"  0http://x.org/a.htm  ", "  1c:\\no\\cap.xyz       "}};
    Posa("w.dbf", w.Bytes());
    Posa("w.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=w.dbf\r\nIdGrafic=ID\r\n"
                  "[TAULA_PRINCIPAL:WEB]\r\nEsHipervincle=1\r\nTractamentVariable=Categoric\r\n");
    BD4 bd;
    ASSERT_EQ(ObreBD4(Nom("w.rel"), bd, std::nullopt, 0), 0);
    ASSERT_EQ(bd.taula_dbf->Camp[1].EsHipervincle, 1);
    TextsRegistre t;
    // A target that can be opened is a link, with its entry in the row's table.
    ASSERT_EQ(DonaTextsRegistreBD4(bd, t, 0, 0, std::nullopt, 0, 1, 0, 0), 0);
    EXPECT_NE(t.files[0].find(": <a href=>http://x.org/a.htm</a>\r\n"), std::string::npos) << t.files[0];
    ASSERT_GE(Htm2rich.TaulesEnllacos.size(), 1u);
    ASSERT_EQ(Htm2rich.TaulesEnllacos[0].nombre, 1u);
    const EntradaEnllacRich& e = Htm2rich.TaulesEnllacos[0].entrades[0];
    EXPECT_EQ(e.desti, "http://x.org/a.htm");
    EXPECT_EQ(e.actiu, 1);
    EXPECT_EQ(e.longitud, 18);
    EXPECT_EQ(e.linia, 1);
    EXPECT_GT(e.inici, 2);
    // One that cannot is written as plain text, its entry inactive; the
    // tables start afresh with each record.
    ASSERT_EQ(DonaTextsRegistreBD4(bd, t, 0, 1, std::nullopt, 0, 1, 0, 0), 0);
    EXPECT_EQ(t.files[0].find("<a href"), std::string::npos) << t.files[0];
    EXPECT_NE(t.files[0].find("c:\\no\\cap.xyz"), std::string::npos) << t.files[0];
    ASSERT_EQ(Htm2rich.TaulesEnllacos[0].nombre, 1u);
    EXPECT_EQ(Htm2rich.TaulesEnllacos[0].entrades[0].actiu, 0);
    ReiniciaHtm2rich();
}

// A link entry counts the lines and characters of the text the viewer shows
// before the row.
TEST_F(ProvaRegistreText, EnllacDespresDelTextPrevi)
{
    TaulaProva w{{{"ID", 'N', 2}, {"WEB", 'C', 20}}, {"  0http://x.org/a.htm  "}};
    Posa("w.dbf", w.Bytes());
    Posa("w.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=w.dbf\r\nIdGrafic=ID\r\n"
                  "[TAULA_PRINCIPAL:WEB]\r\nEsHipervincle=1\r\nTractamentVariable=Categoric\r\n");
    BD4 bd;
    ASSERT_EQ(ObreBD4(Nom("w.rel"), bd, std::nullopt, 0), 0);
    std::vector<EntradaEnllacRich> entrades;
    for (const std::string prefix : {"", "Map\r\n"}) {
        ReiniciaHtm2rich();
        TextsRegistre t;
        t.files.emplace_back();
        std::vector<size_t> extra;
        const ContextTextRegistre ctx{std::nullopt, 0, 1, 0, 0, prefix};
        ASSERT_EQ(AfegeixTextRegistreBD4(t, 0, extra, bd, 1, "0", {}, ctx), 0);
        ASSERT_GE(Htm2rich.TaulesEnllacos.size(), 1u);
        ASSERT_EQ(Htm2rich.TaulesEnllacos[0].nombre, 1u);
        entrades.push_back(Htm2rich.TaulesEnllacos[0].entrades[0]);
    }
    EXPECT_EQ(entrades[1].linia, entrades[0].linia + 1);
    EXPECT_EQ(entrades[1].inici, entrades[0].inici + 4);  // "Map" and the blank of its line end
    EXPECT_EQ(entrades[1].longitud, entrades[0].longitud);
    ReiniciaHtm2rich();
}

// Without locating by key the record is the one at the table's file
// position, which stays where it was; elsewhere no record is there.
TEST_F(ProvaRegistreText, RegistreALaPosicioDelFitxer)
{
    EscriuREL("RELACIO_1_N");
    BD4 bd;
    ASSERT_EQ(ObreBD4(Nom("p.rel"), bd, std::nullopt, 0), 0);
    DescriptorTaulaDBF& taula = *bd.taula_dbf;
    taula.ModeLectura = "rb";
    ASSERT_EQ(ObreFitxerDBF(taula, FILA_TAULA_PRINCIPAL), 0);
    const long registre_1 = taula.OffsetPrimerRegistre + taula.BytesPerRegistre;
    const struct {
        long posicio;
        std::string inici;  // of the row
    } casos[] = {
        {registre_1, " 1\r\n"},
        {taula.OffsetPrimerRegistre, " 0\r\n"},
        {registre_1 + 1, "No associated record (ID =/= 7)\r\n"},
        {0, "No associated record (ID =/= 7)\r\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.posicio);
        ASSERT_EQ(std::fseek(taula.pfitxer, c.posicio, SEEK_SET), 0);
        TextsRegistre t;
        t.files.emplace_back();
        std::vector<size_t> extra;
        const ContextTextRegistre ctx{std::nullopt, 1, 0, 0, 0, std::string()};
        ASSERT_EQ(AfegeixTextRegistreBD4(t, 0, extra, bd, 0, "7", {}, ctx), 0);
        ASSERT_FALSE(t.files.empty());
        EXPECT_TRUE(t.files[0].starts_with(c.inici)) << t.files[0];
        EXPECT_EQ(std::ftell(taula.pfitxer), c.posicio);
    }
    Tanca_Una_BaseDeDades(taula, FILA_TAULA_PRINCIPAL);
}

TEST_F(ProvaRegistreText, EnllacDescritPelCampAnterior)
{
    // LINK gives the target of the text DESCLINK shows; WEB makes the entry.
    TaulaProva d{{{"ID", 'N', 2}, {"WEB", 'C', 18}, {"DESCLINK", 'C', 8}, {"LINK", 'C', 18}},
                 {"  0http://x.org/a.htmEl mapa http://x.org/b.htm"}};
    Posa("d.dbf", d.Bytes());
    Posa("d.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=d.dbf\r\nIdGrafic=ID\r\n"
                  "[TAULA_PRINCIPAL:WEB]\r\nEsHipervincle=1\r\nTractamentVariable=Categoric\r\n"
                  "[TAULA_PRINCIPAL:LINK]\r\nEsHipervincle=1\r\nTractamentVariable=Categoric\r\nvisible=0\r\n");
    BD4 bd;
    ASSERT_EQ(ObreBD4(Nom("d.rel"), bd, std::nullopt, 0), 0);
    ASSERT_EQ(bd.taula_dbf->Camp[3].MarcaEnllacREL1, 3);
    TextsRegistre t;
    ASSERT_EQ(DonaTextsRegistreBD4(bd, t, 0, 0, std::nullopt, 0, 1, 0, 0), 0);
    EXPECT_NE(t.files[0].find(": <a href=>El mapa</a>\r\n"), std::string::npos) << t.files[0];
    ASSERT_EQ(Htm2rich.TaulesEnllacos[0].nombre, 1u);
    EXPECT_EQ(Htm2rich.TaulesEnllacos[0].entrades[0].desti, "http://x.org/b.htm");
    EXPECT_EQ(Htm2rich.TaulesEnllacos[0].entrades[0].actiu, 1);
    ReiniciaHtm2rich();
}

}  // namespace
