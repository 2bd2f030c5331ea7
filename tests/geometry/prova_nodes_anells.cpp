// Node files from arc ends (grouping, types, padded lists, offsets), the
// rings of a polygon from its arc list, and arc directions at nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/stb.h"
#include "docrel/docdvc.h"
#include "geometry/libtop.h"
#include "plataforma/noms.h"

namespace {

struct Bytes {
    std::string b;
    Bytes& U8(uint8_t v)
    {
        b += static_cast<char>(v);
        return *this;
    }
    Bytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b += static_cast<char>(v >> (8 * i));
        return *this;
    }
    Bytes& D(double d)
    {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32));
    }
};

uint32_t U32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(s[at + i]);
    return v;
}

class ProvaNodes : public ProvaUnitatC {
protected:
    // A node layer's REL as the disk holds it.
    std::string RELNodes(const std::string& capa) const
    {
        EscriuCadenaINI(nullptr, nullptr, nullptr, C(capa + "N.rel"));
        TreuFitxerDeCauINI(C(capa + "N.rel"));
        return Llegeix(capa + "N.rel");
    }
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
};

// An arc file of the given arcs (header, records, blocks, no Z).
std::string FitxerArcs(const std::vector<std::vector<PuntXY>>& arcs)
{
    Bytes b;
    b.b = std::string("ARC 1.1") + '\0';
    b.D(0).D(10).D(0).D(10).U32(static_cast<uint32_t>(arcs.size())).U32(0);
    uint32_t offset = 48 + 56 * static_cast<uint32_t>(arcs.size());
    for (size_t i = 0; i < arcs.size(); ++i) {
        b.D(0).D(10).D(0).D(10).U32(static_cast<uint32_t>(arcs[i].size())).U32(offset).U32(0).U32(0).D(1);
        offset += 16 * static_cast<uint32_t>(arcs[i].size());
    }
    for (const auto& a : arcs)
        for (const PuntXY& p : a)
            b.D(p.x).D(p.y);
    return b.b;
}

}  // namespace

TEST_F(ProvaNodes, NodeFileFromArcEnds)
{
    // Arc 0 closed on itself alone; arcs 1 and 2 meet end to end; arc 3 is
    // closed where arc 1 starts (three ends, two arcs); arc 4's ends are one
    // unit in the last place apart: two dangling nodes.
    const double x = 5, ulp = std::nextafter(5.0, 10.0);
    struct A {
        PuntXY a, b;
    };
    const std::vector<A> arcs{{{0, 0}, {0, 0}},     {{1, 1}, {2, 2}}, {{2, 2}, {3, 3}},
                              {{1, 1}, {1, 1}},     {{x, 0}, {ulp, 0}}};
    std::vector<ExtremArc> e;
    for (uint32_t i = 0; i < arcs.size(); ++i) {
        e.push_back({arcs[i].a.x, arcs[i].a.y, 0, i, 0});
        e.push_back({arcs[i].b.x, arcs[i].b.y, 1, i, 0});
    }
    std::vector<CapcaleraArc> rec(arcs.size());
    uint32_t n = 0;
    CapcaleraFitxerVector h;
    std::vector<CapcaleraNode> nodes;
    DocumentacioVector doc;
    ASSERT_EQ(ConstrueixFitxerNodes(C("xarxa"), rec.data(), n, e.data(), static_cast<uint32_t>(arcs.size()), h,
                                    &doc, false, ToleranciesTopologia{}, &nodes),
              0);
    // Nodes by x then y: (0,0) (1,1) (2,2) (3,3) (5,0) (5+ulp,0).
    ASSERT_EQ(n, 6u);
    const std::vector<uint8_t> tipus{2, 0, 1, 3, 3, 3};
    const std::vector<uint16_t> narcs{1, 2, 2, 1, 1, 1};
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(nodes[i].Tipus, tipus[i]) << i;
        EXPECT_EQ(nodes[i].NArcs, narcs[i]) << i;
    }
    EXPECT_EQ(rec[1].NodeInicial, 1u);
    EXPECT_EQ(rec[1].NodeFinal, 2u);
    EXPECT_EQ(rec[2].NodeInicial, 2u);
    EXPECT_EQ(rec[4].NodeInicial, 4u);
    EXPECT_EQ(rec[4].NodeFinal, 5u);

    const std::string f = Llegeix("xarxa.nod");
    EXPECT_EQ(f.substr(0, 8), std::string("NOD 1.1\0", 8));
    EXPECT_EQ(U32(f, 40), 6u);
    // The first list right after the records; odd lists padded to 8 bytes.
    const uint32_t llistes = 48 + 8 * 6;
    EXPECT_EQ(U32(f, 48 + 4), llistes);
    EXPECT_EQ(U32(f, 56 + 4), llistes + 8);
    EXPECT_EQ(U32(f, 64 + 4), llistes + 16);
    EXPECT_EQ(U32(f, llistes + 8) + U32(f, llistes + 12), 1u + 3);  // arcs 1 and 3, in group order
    EXPECT_EQ(U32(f, llistes + 8) * U32(f, llistes + 12), 3u);
    EXPECT_EQ(f.size(), llistes + 8u * 6);
    EXPECT_EQ(static_cast<uint8_t>(f[48 + 2]), 2);

    // An arc index seen three times stops the builder after the file.
    std::vector<ExtremArc> mal{{0, 0, 0, 0, 0}, {1, 0, 1, 0, 0}, {2, 0, 0, 0, 0}, {3, 0, 1, 1, 0}};
    std::vector<CapcaleraArc> rec2(2);
    EXPECT_EQ(ConstrueixFitxerNodes(C("mal"), rec2.data(), n, mal.data(), 2, h, &doc, false, ToleranciesTopologia{}),
              1);
    EXPECT_TRUE(Existeix("mal.nod"));
    const std::vector<std::string> q = TextsQuadres();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0].find("There is more than only one origin and final in an arc."), std::string::npos);
}

TEST_F(ProvaNodes, DirectionsLieInZeroToTwoPi)
{
    // The direction at the start of an arc from (0,0) to each point.
    struct Cas {
        PuntXY cap;
        double esperat;
    };
    const std::vector<Cas> casos{
        {{1, 0}, 0},
        {{0, 1}, M_PI / 2},
        {{-1, 0}, M_PI},
        {{0, -1}, 3 * M_PI / 2},
        {{1, -1e-15}, 2 * M_PI - 1e-15},
        // So little below east that adding 2pi rounds to 2pi itself: east.
        {{1, -1e-300}, 0},
        {{1, -std::numeric_limits<double>::denorm_min()}, 0},
    };
    std::vector<std::vector<PuntXY>> arcs;
    for (const Cas& c : casos)
        arcs.push_back({{0, 0}, c.cap});
    Escriu("d.arc", FitxerArcs(arcs));
    std::FILE* fa = ObreFitxer(C("d.arc"), "rb");
    ASSERT_TRUE(fa);
    auto rec = LlegeixCapcaleresArcs(fa, static_cast<uint32_t>(casos.size()), std::nullopt, true);
    ASSERT_TRUE(rec);
    for (uint32_t i = 0; i < casos.size(); ++i) {
        const double a = DonaAngleExtremArc(fa, rec->data(), i, false, true);
        EXPECT_GE(a, 0) << i;
        EXPECT_LT(a, 2 * M_PI) << i;
        EXPECT_NEAR(a, casos[i].esperat, 1e-12) << i;
    }
    std::fclose(fa);
}

TEST_F(ProvaNodes, RingsOfAPolygon)
{
    // Outer ring of three arcs of 4, 3 and 5 vertices; a hole of one closed arc.
    const std::vector<std::vector<PuntXY>> arcs{
        {{0, 0}, {3, 0}, {6, 0}, {10, 0}},
        {{10, 0}, {10, 5}, {10, 10}},
        {{0, 0}, {0, 5}, {0, 10}, {5, 10}, {10, 10}},  // walked backwards
        {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}},
    };
    Escriu("p.arc", FitxerArcs(arcs));
    Bytes p;
    p.b = std::string("POL 1.1") + '\0';
    p.D(0).D(10).D(0).D(10).U32(1).U32(0);
    for (int i = 0; i < 4; ++i)
        p.U32(0).U32(0xFFFFFFFF);
    const uint32_t llista = 48 + 32 + 64;
    p.D(0).D(10).D(0).D(10).U32(4).U32(0).U32(2).U32(llista).D(40).D(96);
    p.U8(0x01).U32(0).U8(0x01).U32(1).U8(0x07).U32(2).U8(0x02).U32(3);
    Escriu("p.pol", p.b);
    std::FILE* fa = ObreFitxer(C("p.arc"), "rb");
    std::FILE* fp = ObreFitxer(C("p.pol"), "rb");
    ASSERT_TRUE(fa && fp);
    auto rec = LlegeixCapcaleresArcs(fa, 4, std::nullopt, true);
    ASSERT_TRUE(rec);
    AnellsPoligon a;
    ASSERT_EQ(ConstrueixAnellsPoligon(a, false, true, true, fp, fa, rec->data(), 4, nullptr, nullptr, 1, 0, false, 0),
              0);
    ASSERT_EQ(a.NAnells, 2u);
    EXPECT_EQ(a.NVertexsAnell[0], 4u + 3 + 5 - 2);
    EXPECT_EQ(a.NVertexsAnell[1], 5u);
    EXPECT_EQ(a.Vertexs[0].x, a.Vertexs[9].x);
    EXPECT_EQ(a.Vertexs[0].y, a.Vertexs[9].y);
    EXPECT_EQ(a.Vertexs[6].x, 5);  // arc 2 reversed: (10,10) then (5,10)
    EXPECT_EQ(a.Vertexs[6].y, 10);
    EXPECT_EQ(a.Info[0].Exterior, 1);
    EXPECT_EQ(a.Info[0].AnellContenidor, SENSE_ANELL);
    EXPECT_EQ(a.Info[1].Exterior, 0);
    EXPECT_EQ(a.Info[1].AnellContenidor, 0u);
    // Origins: where arcs 0 and 1 meet, and the closing vertex.
    EXPECT_EQ(a.Origens[3].Arc, 1u);
    EXPECT_EQ(a.Origens[3].SegonArc, 0u);
    EXPECT_EQ(a.Origens[3].VertexSegonArc, 3u);
    EXPECT_EQ(a.Origens[6].Arc, 2u);
    EXPECT_EQ(a.Origens[6].VertexArc, 3u);
    EXPECT_EQ(a.Origens[6].Indicadors, ARC_INVERTIT | ANELL_EXTERIOR);
    EXPECT_EQ(a.Origens[9].Arc, 0u);
    EXPECT_EQ(a.Origens[9].SegonArc, 2u);
    EXPECT_EQ(a.Origens[9].VertexSegonArc, 0u);
    EXPECT_EQ(a.Origens[0].SegonArc, 2u);

    // Directions: arc 2 leaves (10,10) to the west, arc 1 leaves (10,0) north.
    EXPECT_NEAR(DonaAngleExtremArc(fa, rec->data(), 2, false, false), M_PI, 1e-12);
    EXPECT_NEAR(DonaAngleExtremArc(fa, rec->data(), 1, false, true), M_PI / 2, 1e-12);
    EXPECT_NEAR(DonaAngleExtremArc(fa, rec->data(), 1, true, false), M_PI / 2, 1e-12);
    EXPECT_NEAR(DonaAngleExtremArc(fa, rec->data(), 1, false, false), 3 * M_PI / 2, 1e-12);

    // A list that names an arc beyond the arc file is refused before growing.
    Bytes mal = p;
    mal.b[llista + 5 * 3 + 1] = '\x40';
    Escriu("m.pol", mal.b);
    std::FILE* fm = ObreFitxer(C("m.pol"), "rb");
    AnellsPoligon b;
    EXPECT_EQ(ConstrueixAnellsPoligon(b, true, true, true, fm, fa, rec->data(), 4, nullptr, nullptr, 1, 0, false, 0),
              1);
    std::fclose(fm);
    std::fclose(fp);
    std::fclose(fa);
}

// With the append flag every ring of the arrays gets its containing ring:
// a hole appended after its outer ring, and one appended before it.
TEST_F(ProvaNodes, AppendedRingsFindTheirContainingRing)
{
    const std::vector<std::vector<PuntXY>> arcs{
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},  // an outer ring
        {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}},      // a hole in it
    };
    Escriu("q.arc", FitxerArcs(arcs));
    // Two polygons of one ring each: 0 the outer ring, 1 the hole.
    Bytes p;
    p.b = std::string("POL 1.1") + '\0';
    p.D(0).D(10).D(0).D(10).U32(2).U32(0);
    for (int i = 0; i < 2; ++i)
        p.U32(0).U32(0xFFFFFFFF);
    const uint32_t llistes = 48 + 16 + 2 * 64;
    p.D(0).D(10).D(0).D(10).U32(1).U32(0).U32(1).U32(llistes).D(40).D(100);
    p.D(2).D(4).D(2).D(4).U32(1).U32(0).U32(1).U32(llistes + 5).D(8).D(4);
    p.U8(0x03).U32(0).U8(0x02).U32(1);
    Escriu("q.pol", p.b);
    std::FILE* fa = ObreFitxer(C("q.arc"), "rb");
    std::FILE* fp = ObreFitxer(C("q.pol"), "rb");
    ASSERT_TRUE(fa && fp);
    auto rec = LlegeixCapcaleresArcs(fa, 2, std::nullopt, true);
    ASSERT_TRUE(rec);
    struct Cas {
        const char* nom;
        uint32_t primer, segon;  // polygons, the second appended
        uint32_t contenidor_forat;
        uint32_t forat;  // the hole's ring
    };
    for (const Cas& c : {Cas{"hole appended after the outer ring", 0, 1, 0, 1},
                         Cas{"outer ring appended after the hole", 1, 0, 1, 0}}) {
        SCOPED_TRACE(c.nom);
        AnellsPoligon a;
        ASSERT_EQ(ConstrueixAnellsPoligon(a, false, true, false, fp, fa, rec->data(), 2, nullptr, nullptr, 2, c.primer,
                                          false, 0),
                  0);
        ASSERT_EQ(ConstrueixAnellsPoligon(a, false, true, false, fp, fa, rec->data(), 2, nullptr, nullptr, 2, c.segon,
                                          true, 0),
                  0);
        ASSERT_EQ(a.NAnells, 2u);
        EXPECT_EQ(a.Info[c.forat].Exterior, 0);
        EXPECT_EQ(a.Info[c.forat].AnellContenidor, c.contenidor_forat);
        EXPECT_EQ(a.Info[1 - c.forat].Exterior, 1);
        EXPECT_EQ(a.Info[1 - c.forat].AnellContenidor, SENSE_ANELL);
    }
    std::fclose(fp);
    std::fclose(fa);
}

namespace {

// Two arcs that meet end to end.
struct DosArcs {
    std::vector<ExtremArc> e{{0, 0, 0, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 0, 1, 0}, {2, 2, 1, 1, 0}};
    std::vector<CapcaleraArc> rec = std::vector<CapcaleraArc>(2);
    uint32_t n = 0;
    CapcaleraFitxerVector h;
};

}  // namespace

// The node layer's documentation reaches its REL whole: the metadata
// sections with the title, the comment naming the arc file and the run's
// history as a lineage step.
TEST_F(ProvaNodes, NodeDocumentationReachesTheRELWhole)
{
    DocumentacioVector doc;
    doc.FileTitle = "Xarxa de camins";
    doc.ObjectType = "arc";
    doc.RefSystem = "UTM-31N-ETRS89";
    doc.RefUnits = "m";
    doc.MinX = -1;
    doc.MaxX = 3;
    doc.MinY = -1;
    doc.MaxY = 3;
    DosArcs d;
    ToleranciesTopologia t;
    t.Precisio = 0.5f;
    t.Nodes = 0.25f;
    ASSERT_EQ(ConstrueixFitxerNodes(C("camins"), d.rec.data(), d.n, d.e.data(), 2, d.h, &doc, false, t), 0)
        << Transcripcio();
    const std::string rel = RELNodes("camins");
    for (const char* text : {"[METADADES]", "DatasetTitle=Xarxa de camins", "Nodes of the arc file",
                             "[QUALITY:LINEAGE:PROCESS1]", "history="})
        EXPECT_NE(rel.find(text), std::string::npos) << text << "\n" << rel;
    // The caller's record keeps its own comments.
    EXPECT_EQ(doc.Comments, "");
}

// Without a record from the caller, the arc layer's metadata is read as its
// reader reads it: a metadata REL's title, not an old .dva's.
TEST_F(ProvaNodes, NodeDocumentationFromTheArcLayersMetadata)
{
    Escriu("vies.arc", FitxerArcs({{{0, 0}, {1, 1}}, {{1, 1}, {2, 2}}}));
    Escriu("viesA.rel", "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n[IDENTIFICATION]\r\n"
                        "DatasetTitle=Vies del REL\r\n[EXTENT]\r\nMinX=0\r\nMaxX=2\r\nMinY=0\r\nMaxY=2\r\n");
    Escriu("vies.dva", "File title  : Vies de la dva\r\nObject type : arc\r\n");
    DosArcs d;
    ASSERT_EQ(ConstrueixFitxerNodes(C("vies"), d.rec.data(), d.n, d.e.data(), 2, d.h, nullptr, false,
                                    ToleranciesTopologia{}),
              0)
        << Transcripcio();
    const std::string rel = RELNodes("vies");
    EXPECT_NE(rel.find("Vies del REL"), std::string::npos) << rel;
    EXPECT_EQ(rel.find("Vies de la dva"), std::string::npos) << rel;
}
