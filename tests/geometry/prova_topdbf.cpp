// Topology tables: field layouts and widths, geometry types and units, the
// arc and node tables read back by outside DBF readers, and layer removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "dbf/f_dbf.h"
#include "dbf/l_rel_vx.h"
#include "general/ini.h"
#include "general/stb.h"
#include "geometry/topdbf.h"
#include "plataforma/noms.h"

namespace {

// Checks the DBF tables that go with arc, node and polygon layers, at three levels: the field
// layout in memory, the files as other programs read them, and the removal of a layer's files from
// disk. The fixture starts the message library and sets English before a test body runs, because
// field descriptions are compared as English text. Arcs supplies predictable arc headers, from
// which the expected widths and rows can be worked out by hand.
class ProvaTopDBF : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        ProvaUnitatC::SetUp();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        UsaDefecte();
        UsaTranscripcio();
    }
    void TearDown() override
    {
        ReiniciaCauINI();
        ProvaUnitatC::TearDown();
    }
};

// The arcs form a chain, arc i running from node i to node i + 1, so n arcs need n + 1 nodes;
// callers pass that count. Vertex counts stay between 2 and 8, one digit, and the lengths are
// multiples of 0.25, which a double holds exactly.
std::vector<CapcaleraArc> Arcs(uint32_t n)
{
    std::vector<CapcaleraArc> a(n);
    for (uint32_t i = 0; i < n; ++i) {
        a[i].NVertexs = 2 + i % 7;
        a[i].Longitud = 0.5 + i * 1.25;
        a[i].NodeInicial = i;
        a[i].NodeFinal = i + 1;
    }
    return a;
}

}  // namespace

TEST_F(ProvaTopDBF, ArcLayoutWidthsAndTypes)
{
    // The identifier's width follows the number of arcs, not the highest identifier: 1000 arcs are
    // numbered 0 to 999, yet the field gets 4 characters. An empty layer still gets a width of 1.
    for (const auto& [n, amplada] : std::vector<std::pair<uint32_t, uint8_t>>{{1000, 4}, {999, 3}, {0, 1}}) {
        TaulaDBF t = CreaTaulaDBF(5);
        const std::vector<CapcaleraArc> a = Arcs(n);
        EXPECT_EQ(DefineixCampsTaulaArcs(*t, a.data(), nullptr, n, n + 1, false, 6, "m"), 5);
        EXPECT_EQ(t->Camp[0].NomCamp, "ID_GRAFIC");
        EXPECT_EQ(t->Camp[0].BytesPerCamp, amplada) << n;
        EXPECT_EQ(t->CampIdGrafic, 0);
        EXPECT_EQ(t->Camp[2].NomCamp, "LONG_ARC");
        EXPECT_EQ(t->Camp[2].ModeCamp, MODE_CAMP_VISIBLE);
        EXPECT_EQ(t->Camp[2].DescripcioCamp[0], "Lenght of arc");
        EXPECT_EQ(t->Camp[2].unitats, "m");
        EXPECT_EQ(t->Camp[2].TipusCampGeoTopo, 5);
        EXPECT_EQ(t->Camp[2].MostrarUnitats, 1);
    }
    // With ellipsoidal lengths: six fields, the ellipsoidal one shown.
    TaulaDBF t = CreaTaulaDBF(6);
    const std::vector<CapcaleraArc> a = Arcs(3);
    const double e[] = {1, 2, 1e6};
    EXPECT_EQ(DefineixCampsTaulaArcs(*t, a.data(), e, 3, 4, true, 6, "m"), 6);
    EXPECT_EQ(t->Camp[2].ModeCamp, MODE_CAMP_OCULT);
    EXPECT_EQ(t->Camp[2].DescripcioCamp[0], "Lenght of arc (projection)");
    EXPECT_EQ(t->Camp[3].NomCamp, "LONG_ARCE");
    EXPECT_EQ(t->Camp[3].DescripcioCamp[0], "Lenght of arc (ellipsoid)");
    // The greatest ellipsoidal length decides the width: 1000000.000, with its three decimals,
    // takes 11 characters.
    EXPECT_EQ(t->Camp[3].BytesPerCamp, 11);
    EXPECT_EQ(t->Camp[3].DecimalsCamp, 3);
    // A length that needs more than 20 characters: width 20, decimals lowered.
    std::vector<CapcaleraArc> llarg = Arcs(1);
    // 1e16 has 17 digits, so with a point and six decimals it would take 24 characters. A width of
    // 20 leaves room for two decimals at most.
    llarg[0].Longitud = 1e16;
    EXPECT_EQ(DefineixCampsTaulaArcs(*t, llarg.data(), nullptr, 1, 1, false, 6, "m"), 5);
    EXPECT_EQ(t->Camp[2].BytesPerCamp, 20);
    EXPECT_LT(t->Camp[2].DecimalsCamp, 6);

    // Polygon layouts: areas in square units; names compare exactly.
    std::vector<CapcaleraPoligon> p(2);
    p[0].Area = -5;
    p[1].Area = 300;
    std::vector<MesuresPoligonTaula> m(2);
    EXPECT_EQ(DefineixCampsTaulaPoligons(*t, p.data(), m.data(), 2, 3, 2, "m"), 6);
    // Just the fifth argument changes, from 3 to 1, and the layout grows from six fields to eight.
    // The checks below look at this second layout.
    EXPECT_EQ(DefineixCampsTaulaPoligons(*t, p.data(), m.data(), 2, 1, 2, "m"), 8);
    EXPECT_EQ(t->Camp[4].NomCamp, "AREA");
    // The unit is a single-byte string: B2 is the superscript two in Latin-1, not UTF-8.
    EXPECT_EQ(t->Camp[4].unitats, "m\xB2");
    EXPECT_EQ(t->Camp[4].ModeCamp, MODE_CAMP_OCULT);
    EXPECT_EQ(t->Camp[5].NomCamp, "AREAE");
    EXPECT_EQ(t->Camp[5].ModeCamp, MODE_CAMP_VISIBLE);
    t->Camp[0].NomCamp = "map_x";
    t->Camp[1].NomCamp = "MAPX";
    EXPECT_EQ(PosaTipusGeoTopoCampsTopologia(*t, "m"), 0);
    EXPECT_EQ(t->Camp[0].TipusCampGeoTopo, 0);
    EXPECT_EQ(t->Camp[1].TipusCampGeoTopo, 2);
    EXPECT_EQ(DefineixCampIdGrafic(*t, 12345), 1);
    EXPECT_EQ(t->Camp[0].BytesPerCamp, 5);
}

TEST_F(ProvaTopDBF, TablesReadByOutsideReaders)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA) && ExecutaPython({"-c", "import dbfread"}).has_value(),
              "python3-dbfread is missing");
    REQUEREIX_EINA("dbfdump");
    const std::vector<CapcaleraArc> a = Arcs(12);
    ASSERT_EQ(EscriuTaulaArcs(C("xarxa"), a.data(), 12, 13, nullptr, false, "m"), 0);
    std::vector<CapcaleraNode> nodes(13);
    for (uint16_t i = 0; i < 13; ++i) {
        nodes[i].NArcs = static_cast<uint16_t>(1 + i % 3);
        nodes[i].Tipus = static_cast<uint8_t>(i % 4);
    }
    // Without this node the greatest arc count would be 3 and ARCS_A_NOD one character wide; 12
    // forces a width of 2.
    nodes[5].NArcs = 12;
    ASSERT_EQ(EscriuTaulaNodes(C("xarxa"), nodes.data(), 13), 0);

    // Prints one line of name:type:length:decimals for the fields, then one line per record. The
    // searches below include the newlines on both sides, so they match a whole record and not part
    // of a longer one.
    const std::string script =
        "import sys, dbfread\n"
        "t = dbfread.DBF(sys.argv[1], load=True)\n"
        "print(' '.join('%s:%s:%d:%d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))\n"
        "for r in t.records: print(' '.join(str(v) for v in r.values()))\n";
    const auto arcs = ExecutaPython({"-c", script, L("xarxaA.dbf").string()});
    ASSERT_TRUE(arcs);
    const std::string primera = arcs->substr(0, arcs->find('\n'));
    // LONG_ARC is 9 wide because the longest arc, 0.5 + 11 * 1.25 = 14.25, is written as
    // 14.250000.
    EXPECT_EQ(primera, "ID_GRAFIC:N:2:0 N_VERTEXS:N:1:0 LONG_ARC:N:9:6 NODE_INI:N:2:0 NODE_FI:N:2:0");
    EXPECT_NE(arcs->find("\n11 6 14.25 11 12\n"), std::string::npos) << *arcs;
    const auto n = ExecutaPython({"-c", script, L("xarxaN.dbf").string()});
    ASSERT_TRUE(n);
    EXPECT_EQ(n->substr(0, n->find('\n')), "ID_GRAFIC:N:2:0 ARCS_A_NOD:N:2:0 TIPUS_NODE:N:1:0");
    // Node 5 has the 12 arcs set above and type 5 % 4 = 1.
    EXPECT_NE(n->find("\n5 12 1\n"), std::string::npos) << *n;
    const auto volcat = Executa({"dbfdump", L("xarxaN.dbf").string()});
    ASSERT_TRUE(volcat);
    EXPECT_NE(volcat->find("ARCS_A_NOD"), std::string::npos);

    // The descriptions read back through the table layer.
    TaulaDBF t = ObreTaulaDBF(C("xarxaA.dbf"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Camp[1].DescripcioCamp[0], "Number of vertices");
    EXPECT_EQ(t->Camp[2].ModeCamp, MODE_CAMP_VISIBLE);
    EXPECT_EQ(t->Camp[0].ModeCamp, MODE_CAMP_OCULT);
    EXPECT_EQ(t->Camp[2].TipusCampGeoTopo, 5);
    EXPECT_EQ(t->CampIdGrafic, 0);
    EXPECT_TRUE(TextsQuadres().empty());
}

TEST_F(ProvaTopDBF, RemovingTheFilesOfALayer)
{
    const std::vector<std::string> noms{"c.arc", "c.dva", "cA.dbf", "cA.rel", "c.nod", "c.dvn", "cN.dbf", "cN.rel"};
    for (const std::string& f : noms)
        Escriu(f, "x");
    Escriu("c.pol", "x");
    // The extension given plays no part: c.xyz does not exist, and the arc and node files sharing
    // the base name c go, tables included.
    EXPECT_EQ(EsborraFitxersCapaArcs(C("c.xyz")), 0);
    for (const std::string& f : noms)
        EXPECT_FALSE(Existeix(f)) << f;
    EXPECT_TRUE(Existeix("c.pol"));
    EXPECT_EQ(EsborraFitxersCapaPoligons(C("c.pol")), 0);
    EXPECT_FALSE(Existeix("c.pol"));
    // No file of this layer was created: having nothing to remove still gives 0.
    EXPECT_EQ(EsborraFitxersCapaPunts(C("res.pnt")), 0);
}
