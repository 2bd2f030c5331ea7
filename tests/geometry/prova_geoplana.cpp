// Planar geometry: the vertex box index, the predicates with tolerances, the
// two line validations, point in polygon (against an even-odd test written
// here) and point in ellipse.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/geoplana.h"

namespace {

class Geoplana : public ::testing::Test {
protected:
    // The tolerances outlive a test: SegmentTests changes them with PosaToleranciesGeometria.
    // Resetting them before each test keeps the results independent of the order in which the
    // tests run.
    void SetUp() override { ReiniciaToleranciesGeometria(); }
};

std::vector<PuntXY> Linia(int n, double dx = 1)
{
    // x grows steadily with the vertex number and y swings between -3 and 3. With dx = 1 the
    // lowest x of a box is therefore the number of its first vertex, which makes a box built from
    // the wrong vertices easy to notice.
    std::vector<PuntXY> v;
    for (int i = 0; i < n; ++i)
        v.push_back({i * dx, std::sin(i * 0.37) * 3});
    return v;
}

bool Iguals(const Envolupant& a, const Envolupant& b)
{
    // Exact comparison is right here because a box only picks coordinates out of its vertices. No
    // arithmetic is done on them, so the same vertices must give the same doubles whether they are
    // joined directly or box by box.
    return a.MinX == b.MinX && a.MaxX == b.MaxX && a.MinY == b.MinY && a.MaxY == b.MaxY;
}

// Even-odd crossing count, the textbook form.
bool DinsParell(const std::vector<PuntXY>& v, const std::vector<uint32_t>& n, const PuntXY& p)
{
    // One flag serves all the rings. A point in a hole is toggled once by the outer ring and once
    // by the hole, and so ends as outside.
    bool dins = false;
    size_t base = 0;
    for (uint32_t c : n) {
        // No side is added from the last vertex to the first, so each ring must repeat its first
        // vertex at the end. Writing i + 1 < c, instead of i < c - 1, also keeps an empty ring
        // from wrapping round to a huge unsigned limit.
        for (size_t i = 0; i + 1 < c; ++i) {
            const PuntXY& a = v[base + i];
            const PuntXY& b = v[base + i + 1];
            // The comparison of heights is half-open: a vertex exactly at the point's height
            // counts as below, so a crossing through a shared vertex is not counted twice.
            // Horizontal sides fail this first test, which is what keeps the division by b.y - a.y
            // from dividing by zero.
            if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
                dins = !dins;
        }
        base += c;
    }
    return dins;
}

// A star-shaped random ring around (cx, cy), closed.
std::vector<PuntXY> PoligonAleatori(std::mt19937& g, int n, double cx, double cy, double r)
{
    // The radius never falls below 0.3 * r. With angles that only increase, this keeps the sides
    // from crossing each other.
    std::uniform_real_distribution<double> radi(0.3 * r, r);
    std::vector<PuntXY> v;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double q = radi(g);
        v.push_back({cx + q * std::cos(a), cy + q * std::sin(a)});
    }
    // The ring ends up with n + 1 vertices. DinsParell needs the repeated vertex to see the last
    // side.
    v.push_back(v[0]);
    return v;
}

}  // namespace

TEST_F(Geoplana, BoxIndexCountsAndCoverage)
{
    // 45 vertices: boxes 0-20, 20-40, 40-44; 40: 0-20 and 20-39; 1: one point.
    struct Cas {
        uint32_t v, c20;
    };
    for (const Cas& c : std::vector<Cas>{{45, 3}, {40, 2}, {1, 1}}) {
        const std::vector<PuntXY> v = Linia(static_cast<int>(c.v));
        IndexCaixesVertexs index;
        ASSERT_EQ(ConstrueixIndexCaixesVertexs(&index, v.data(), &c.v, 1), &index);
        EXPECT_EQ(index.CapacitatCaixes20, c.c20);
        EXPECT_EQ(index.CapacitatCaixes400, 1u);
        EXPECT_EQ(index.CapacitatCaixes8000, 1u);
        for (uint32_t k = 0; k < c.c20; ++k) {
            Envolupant e;
            // A box covers 20 segments and so 21 vertices, sharing its last vertex with the next
            // box; otherwise the segment between two boxes would be in neither. The last box takes
            // what is left: for 45 vertices and k = 2 that is 45 - 40 = 5, and for 40 vertices and
            // k = 1 it is 20.
            const uint32_t n = k + 1 < c.c20 ? 21 : c.v - 20 * k;
            EnvolupantDePunts(v.data() + 20 * k, n, e);
            EXPECT_TRUE(Iguals(index.Caixes20[k], e)) << c.v << " box " << k;
        }
        Envolupant tot;
        EnvolupantDePunts(v.data(), c.v, tot);
        EXPECT_TRUE(Iguals(index.Env, tot));
    }

    // Three parts of 10, 500 and 900 vertices; then 8001 vertices has two big boxes.
    const std::vector<PuntXY> v = Linia(1410);
    const uint32_t n[] = {10, 500, 900};
    IndexCaixesVertexs index;
    ASSERT_NE(ConstrueixIndexCaixesVertexs(&index, v.data(), n, 3), nullptr);
    // Boxes never span two parts, so each part is rounded up by itself: 10, 500 and 900 vertices
    // need 1, 25 and 45 boxes of 20, and 1, 2 and 3 boxes of 400. Dividing the total of 1410 by 20
    // would give 71 as well, but by 400 it would give 4 instead of 6.
    EXPECT_EQ(index.CapacitatCaixes20, 1u + 25 + 45);
    EXPECT_EQ(index.CapacitatCaixes400, 1u + 2 + 3);
    EXPECT_EQ(index.CapacitatCaixes8000, 3u);
    Envolupant e;
    EnvolupantDePunts(v.data(), 1410, e);
    EXPECT_TRUE(Iguals(index.Env, e));
    // The second part's first 400-box is the union of its first 20 small boxes.
    Envolupant u = index.Caixes20[1];
    // Small box 0 is the whole first part, so the second part starts at box 1 and its first twenty
    // are 1 to 20. In the same way Caixes400[1] is the second part's first box at that level.
    for (int k = 2; k < 21; ++k)
        AmpliaEnvolupant(u, index.Caixes20[k]);
    EXPECT_TRUE(Iguals(index.Caixes400[1], u));

    // Rebuilding for fewer vertices keeps the arrays and capacities.
    const uint32_t pocs = 30;
    ASSERT_NE(ConstrueixIndexCaixesVertexs(&index, v.data(), &pocs, 1), nullptr);
    // Thirty vertices need two small boxes, yet the capacity stays at 71. After a rebuild the
    // capacity therefore tells how much room there is, not how many boxes are in use.
    EXPECT_EQ(index.CapacitatCaixes20, 71u);
    EXPECT_EQ(index.Caixes20.size(), 71u);

    const std::vector<PuntXY> llarga = Linia(8001);
    const uint32_t nl = 8001;
    IndexCaixesVertexs gran;
    ASSERT_NE(ConstrueixIndexCaixesVertexs(&gran, llarga.data(), &nl, 1), nullptr);
    EXPECT_EQ(gran.CapacitatCaixes8000, 2u);
    // The count is the number of vertices divided by 8000 and rounded up, so vertex 8000 gets a
    // second box of its own even though the segment leading to it already lies in the first.
    EXPECT_EQ(gran.Caixes8000[1].MinX, 8000);

    AlliberaIndexCaixesVertexs(index);
    EXPECT_TRUE(Iguals(index.Env, Envolupant{0, 0, 0, 0}));
    EXPECT_EQ(index.CapacitatCaixes20 + index.CapacitatCaixes400 + index.CapacitatCaixes8000, 0u);
    EXPECT_TRUE(index.Caixes20.empty());
    EXPECT_EQ(ConstrueixIndexCaixesVertexs(nullptr, v.data(), n, 3), nullptr);

    std::vector<IndexCaixesVertexs> per_part;
    ASSERT_EQ(ConstrueixIndexsCaixesPerPart(per_part, v.data(), n, 3), 0);
    ASSERT_EQ(per_part.size(), 3u);
    EXPECT_EQ(per_part[2].CapacitatCaixes20, 45u);
    // The third part starts after 10 + 500 vertices. Its index covers that part alone, unlike the
    // joint index above, whose Env covers all three.
    EnvolupantDePunts(v.data() + 510, 900, e);
    EXPECT_TRUE(Iguals(per_part[2].Env, e));
    AlliberaIndexsCaixesVertexs(per_part);
    EXPECT_TRUE(per_part.empty());
}

TEST_F(Geoplana, PredicatesAndEnvelopeRelations)
{
    EXPECT_EQ(SonPuntsPropers(0, 0, 3, 4, 5), 0);  // exactly e apart
    EXPECT_EQ(SonPuntsPropers(0, 0, 3, 4, 5.0001), 1);
    // This variant takes the tolerance already squared, 25 for a distance of 5, and like the other
    // one it treats points exactly at the tolerance as the same.
    EXPECT_EQ(SonPuntsPropersQuadrat({0, 0}, {3, 4}, 25), 0);
    // Doubles near 1000 are about 1.1e-13 apart, so both offsets survive the addition and the
    // points really differ. A difference of 1e-12 is still taken as equal, one of 1e-10 is not.
    EXPECT_EQ(SonPuntsIguals({1000, 1}, {1000 + 1e-12, 1}), 1);
    EXPECT_EQ(SonPuntsIguals({1000, 1}, {1000 + 1e-10, 1}), 0);

    const Envolupant a{0, 10, 0, 10};
    // The answers are 0 for apart, 1 for the second box inside the first, 3 for the reverse and 2
    // for any other overlap, equal boxes included. Being inside requires a margin above the
    // tolerance: the box 2 to 8 has a margin of 2 within 0 to 10, enough for t = 1 but not for t =
    // 2.
    EXPECT_EQ(RelacioEnvolupants(a, a, 0), 2);
    EXPECT_EQ(RelacioEnvolupants(a, {2, 8, 2, 8}, 1), 1);
    EXPECT_EQ(RelacioEnvolupants({2, 8, 2, 8}, a, 1), 3);
    EXPECT_EQ(RelacioEnvolupants(a, {2, 8, 2, 8}, 2), 2);  // not more than t to spare
    EXPECT_EQ(RelacioEnvolupants(a, {9, 20, 0, 10}, 1), 0);  // overlap of exactly t
    EXPECT_EQ(RelacioEnvolupants(a, {20, 30, 0, 10}, 1), 0);

    double x = 2, y = 1;
    // The arguments are pointers and the answer is the sign of the comparison, the shape that a
    // qsort callback needs.
    EXPECT_EQ(ComparaDoubles(&x, &y), 1);
    EXPECT_EQ(ComparaDoubles(&y, &x), -1);
    EXPECT_EQ(ComparaDoubles(&x, &x), 0);
}

TEST_F(Geoplana, SegmentTests)
{
    PosaToleranciesGeometria(0.1, 0.1);
    // A point T/2 from the middle of a long oblique segment.
    const PuntXY a{0, 0}, b{100, 100};
    // Moving by (d, -d) is perpendicular to the diagonal and has length d * sqrt(2) = 0.05, half
    // the tolerance. The foot of the perpendicular is therefore still (50, 50).
    const double d = 0.05 / std::sqrt(2.0);
    PuntXY peu;
    ASSERT_EQ(PuntSobreSegment({50 + d, 50 - d}, a, b, &peu), 1);
    EXPECT_NEAR(peu.x, 50, 1e-9);
    EXPECT_NEAR(peu.y, 50, 1e-9);
    EXPECT_EQ(PuntSobreSegment({0.05, 0}, a, b, &peu), 0);  // within T of an end
    EXPECT_EQ(PuntSobreSegment({50, 52}, a, b, &peu), 0);
    ASSERT_EQ(PuntSobreSegment({5.05, 3}, {5, 0}, {5, 10}, &peu), 1);  // vertical
    EXPECT_EQ(peu.x, 5);
    EXPECT_EQ(peu.y, 3);

    PuntXY tall;
    ASSERT_EQ(IntersecaSegments({0, 0}, {10, 10}, {0, 10}, {10, 0}, &tall), 1);
    EXPECT_NEAR(tall.x, 5, 1e-12);
    EXPECT_NEAR(tall.y, 5, 1e-12);
    // Crossing within S of an end; collinear overlap; shared end.
    ASSERT_EQ(IntersecaSegments({0, 0}, {10, 10}, {-4.95, 5}, {5.05, -5}, &tall), 0);
    // The previous pair meets at (0.025, 0.025), only 0.035 from the end at the origin, which is
    // below the tolerance of 0.1. This pair meets at (0.25, 0.25), 0.35 away, and so counts as a
    // crossing.
    ASSERT_EQ(IntersecaSegments({0, 0}, {10, 10}, {-4.5, 5}, {5.5, -5}, &tall), 1);
    EXPECT_EQ(IntersecaSegments({0, 0}, {10, 0}, {5, 0}, {15, 0}, &tall), 0);
    EXPECT_EQ(IntersecaSegments({0, 0}, {10, 10}, {10, 10}, {20, 0}, &tall), 0);
    // A vertical and an oblique segment: the crossing at the vertical's x.
    ASSERT_EQ(IntersecaSegments({3, -10}, {3, 10}, {0, 0}, {10, 5}, &tall), 1);
    EXPECT_EQ(tall.x, 3);
    EXPECT_NEAR(tall.y, 1.5, 1e-12);
    EXPECT_EQ(IntersecaSegments({3, -10}, {3, 10}, {4, -10}, {4, 10}, &tall), 0);

    PuntEnter te;
    // The diagonals meet at (5, 3.5), and the integer result holds 3 for the y.
    ASSERT_EQ(IntersecaSegmentsEnters({0, 0}, {10, 7}, {0, 7}, {10, 0}, &te), 1);
    EXPECT_EQ(te.x, 5);
    EXPECT_EQ(te.y, 3);

    int16_t codi = -1;
    PuntXY proper;
    // The result is the squared distance: (13,0) is 3 beyond the end, giving 9. The code tells
    // where the nearest point lies: 0 along the segment, 1 at its first end and 2 at its second.
    EXPECT_DOUBLE_EQ(DistanciaPuntSegment({13, 0}, {0, 0}, {10, 0}, &codi, &proper), 9);
    EXPECT_EQ(codi, 2);
    EXPECT_EQ(proper.x, 10);
    EXPECT_EQ(DistanciaPuntSegment({5, 5}, {5, 0}, {5, 10}, &codi, &proper), 0);
    EXPECT_EQ(codi, 0);
    EXPECT_EQ(proper.x, 5);
    EXPECT_EQ(proper.y, 5);
    // The output for the nearest point is optional and may be null.
    EXPECT_DOUBLE_EQ(DistanciaPuntSegment({7, 5}, {5, 0}, {5, 10}, &codi, nullptr), 4);
    EXPECT_DOUBLE_EQ(DistanciaPuntSegment({5, 3}, {0, 0}, {10, 0}, &codi, &proper), 9);
    EXPECT_EQ(codi, 0);
    EXPECT_EQ(DistanciaPuntSegment({0.05, 0}, {0, 0}, {10, 0}, &codi, nullptr), 0);
    EXPECT_EQ(codi, 1);
}

TEST_F(Geoplana, ValidatingLines)
{
    struct Cas {
        std::vector<PuntXY> v;
        uint8_t codi;
        uint32_t i, j;
    };
    const double t = 0.01;
    // Trace of the less obvious rows with t = 0.01: in the fourth, the last vertex is 0.005 from
    // the one before it, code 8. In the seventh, vertex 4 lies 0.005 above the first segment, code
    // 10. The eighth walks the same shape backwards, so the near vertex is now the start of the
    // line, code 9.
    for (const Cas& c : std::vector<Cas>{
             {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 1, 0, 4},
             {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 11, 0, 2},
             {{{0, 0}, {0.005, 0}}, 1, 0, 1},
             {{{0, 0}, {5, 0}, {5, 5}, {5.005, 5}}, 8, 2, 3},
             {{{0, 0}, {10, 0}}, 0, 0, 0},
             {{{0, 0}}, 0, 0, 0},
             {{{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 0.005}, {5, -5}}, 10, 0, 4},
             {{{5, 0.005}, {5, 5}, {10, 5}, {10, 0}, {0, 0}}, 9, 0, 3},
         }) {
        ValidacioLinia l;
        l.Vertexs = c.v.data();
        l.n = static_cast<uint32_t>(c.v.size());
        // The return value stays 0 even when the line has a defect. The finding itself is in Codi,
        // so a caller has to look at both.
        EXPECT_EQ(ValidaLinia(l, t), 0);
        EXPECT_EQ(l.Codi, c.codi) << c.v.size();
        if (c.codi != 0) {
            EXPECT_EQ(l.i, c.i);
            EXPECT_EQ(l.j, c.j);
        }
        if (c.codi == 11) {
            EXPECT_NEAR(l.Punt.x, 5, 1e-12);
            EXPECT_NEAR(l.Punt.y, 5, 1e-12);
        }
    }

    // A long zig-zag that comes back across its start: the same finding
    // with and without the box index.
    std::vector<PuntXY> v;
    // The last segment runs up x = 2500.5 and cuts the zig-zag between x = 2500 and 2501 at half
    // height. The long segment back from x = 4999 crosses the zig-zag too, but farther on, between
    // about 4583 and 4998. The expected finding is the earlier one along the line, so a search
    // through the boxes must keep the order of the plain search.
    for (int i = 0; i < 5000; ++i)
        v.push_back({i * 1.0, (i % 2) * 1.0});
    v.push_back({2500.5, -5});
    v.push_back({2500.5, 5});
    const uint32_t n = static_cast<uint32_t>(v.size());
    IndexCaixesVertexs index;
    ASSERT_NE(ConstrueixIndexCaixesVertexs(&index, v.data(), &n, 1), nullptr);
    ValidacioLinia sense;
    sense.Vertexs = v.data();
    sense.n = n;
    // Copied before either validation runs, so both searches start from the same state and differ
    // only in the index.
    ValidacioLinia amb = sense;
    amb.Index = &index;
    ValidaLinia(sense, t);
    ValidaLinia(amb, t);
    EXPECT_EQ(sense.Codi, 11);
    EXPECT_EQ(amb.Codi, sense.Codi);
    EXPECT_EQ(amb.i, sense.i);
    EXPECT_EQ(amb.j, sense.j);
    EXPECT_EQ(sense.i, 2500u);
}

TEST_F(Geoplana, ValidatingAgainstParts)
{
    const std::vector<PuntXY> part{{0, 0}, {10, 0}, {20, 0}};
    const uint32_t n_part = 3;
    struct Cas {
        std::vector<PuntXY> linia;
        uint8_t unio;
        uint8_t codi;
    };
    // With UNIO_EXTREMS_PARTS, an end of the line that touches a part gets a code that says which
    // end it is and whether it met a vertex or a segment, 4 to 7. Without it the same contact
    // falls under the general codes 8 and 9. The last vertex of the part gives 2 or 3 even with
    // the option off.
    for (const Cas& c : std::vector<Cas>{
             {{{5, 0}, {5, 10}}, UNIO_EXTREMS_PARTS, 6},  // starts on a segment
             {{{5, 0}, {5, 10}}, 0, 9},
             {{{5, 10}, {5, 0}}, UNIO_EXTREMS_PARTS, 7},  // ends on a segment
             {{{5, 10}, {5, 0}}, 0, 9},
             {{{10, 0}, {10, 10}}, UNIO_EXTREMS_PARTS, 4},  // starts on a vertex
             {{{10, 10}, {10, 0}}, UNIO_EXTREMS_PARTS, 5},
             {{{10, 10}, {10, 0}}, 0, 8},
             {{{20, 0}, {30, 10}}, 0, 2},  // starts on the part's last vertex
             {{{30, 10}, {20, 0}}, 0, 3},
             {{{0, 0}, {-5, 10}}, 0, 0},  // the part's first vertex: no finding
             {{{5, -5}, {5, 5}}, 0, 11},
             {{{0, 5}, {20, 5}}, 0, 0},
         }) {
        ValidacioLiniaParts l;
        // The structure holds plain pointers into these vectors, so they must stay alive and
        // unchanged until the validation returns.
        l.Vertexs = c.linia.data();
        l.n = static_cast<uint32_t>(c.linia.size());
        l.VertexsParts = part.data();
        l.NVertexsParts = &n_part;
        l.NParts = 1;
        l.Unio = c.unio;
        EXPECT_EQ(ValidaLiniaAmbParts(l, 0.01), 0);
        EXPECT_EQ(l.Codi, c.codi) << c.linia[0].x << "," << c.linia[0].y << " unio " << int(c.unio);
        if (c.codi != 0) {
            EXPECT_EQ(l.m, 0u);
        }
    }
}

TEST_F(Geoplana, PointInPolygonCases)
{
    std::vector<PuntXY> v{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    std::vector<uint32_t> n{5};
    struct Cas {
        PuntXY p;
        int r;
    };
    // The answers are 0 outside, 1 inside and 2 on the boundary within the tolerance. (-1,0) is at
    // the height of the bottom side but beyond its end, so it must not count as boundary.
    for (const Cas& c : std::vector<Cas>{{{5, 5}, 1}, {{15, 5}, 0}, {{10, 5}, 2}, {{5, 0}, 2}, {{0, 0}, 2}, {{-1, 0}, 0}})
        EXPECT_EQ(PuntEnPoligon(v.data(), n.data(), 1, c.p, nullptr, 0.001), c.r) << c.p.x << "," << c.p.y;
    const std::vector<PuntXY> forat{{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}};
    // A hole is just a further ring: its vertices go behind the square's and its count behind the
    // first count. (3,3) is inside both rings and comes out as 0, while (1,3) is inside the square
    // alone.
    v.insert(v.end(), forat.begin(), forat.end());
    n.push_back(5);
    EXPECT_EQ(PuntEnPoligon(v.data(), n.data(), 2, {3, 3}, nullptr, 0.001), 0);
    EXPECT_EQ(PuntEnPoligon(v.data(), n.data(), 2, {3, 2}, nullptr, 0.001), 2);
    EXPECT_EQ(PuntEnPoligon(v.data(), n.data(), 2, {1, 3}, nullptr, 0.001), 1);
    // A spike pointing up whose tip is at the point's height: no crossing.
    const std::vector<PuntXY> pic{{0, 0}, {10, 0}, {12, 5}, {14, 0}, {20, 0}, {20, -5}, {0, -5}, {0, 0}};
    const uint32_t np = 8;
    // The tip at (12,5) is level with the point. Counting the touch as a single crossing would
    // make the point come out as inside.
    EXPECT_EQ(PuntEnPoligon(pic.data(), &np, 1, {5, 5}, nullptr, 0.001), 0);
    EXPECT_EQ(PuntEnPoligon(pic.data(), &np, 1, {5, -1}, nullptr, 0.001), 1);
    // With no tolerance, a point on the edge of the envelope is on the
    // boundary with the box index as without it.
    {
        const std::vector<PuntXY> quadrat{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
        const uint32_t nq = 5;
        IndexCaixesVertexs index;
        ASSERT_NE(ConstrueixIndexCaixesVertexs(&index, quadrat.data(), &nq, 1), nullptr);
        for (const Cas& c : std::vector<Cas>{{{0, 0}, 2}, {{5, 0}, 2}, {{10, 5}, 2}, {{5, 10}, 2}, {{5, 5}, 1}}) {
            EXPECT_EQ(PuntEnPoligon(quadrat.data(), &nq, 1, c.p, nullptr, 0), c.r) << c.p.x << "," << c.p.y;
            EXPECT_EQ(PuntEnPoligon(quadrat.data(), &nq, 1, c.p, &index, 0), c.r) << c.p.x << "," << c.p.y;
        }
        AlliberaIndexCaixesVertexs(index);
    }
    // A ring given without its closing vertex, its first vertex at the
    // point's height and its last not: the vertices are read within the part.
    const std::vector<PuntXY> obert{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const uint32_t no = 4;
    // The side from (0,10) back to (0,0) is not in the list, yet (5,5) must be inside and (-1,0)
    // outside.
    for (const Cas& c : std::vector<Cas>{{{5, 0}, 2}, {{-1, 0}, 0}, {{15, 0}, 0}, {{5, 5}, 1}})
        EXPECT_EQ(PuntEnPoligon(obert.data(), &no, 1, c.p, nullptr, 0.001), c.r) << c.p.x << "," << c.p.y;
    // A ring of no area, every vertex at the point's height: on the boundary
    // only along its segments; beside a square it hides nothing.
    {
        std::vector<PuntXY> pla{{0, 0}, {10, 0}, {0, 0}};
        std::vector<uint32_t> npla{3};
        for (const Cas& c : std::vector<Cas>{{{100, 0}, 0}, {{-5, 0}, 0}, {{5, 0}, 2}, {{10, 0}, 2}, {{5, 1}, 0}})
            EXPECT_EQ(PuntEnPoligon(pla.data(), npla.data(), 1, c.p, nullptr, 0.001), c.r) << c.p.x << "," << c.p.y;
        const std::vector<PuntXY> quadrat{{20, -5}, {30, -5}, {30, 5}, {20, 5}, {20, -5}};
        pla.insert(pla.end(), quadrat.begin(), quadrat.end());
        npla.push_back(5);
        // The flat ring and the square share the height 0, so every point here is level with all
        // the vertices of the first ring. (25,0) must still be inside the square, (15,0) in the
        // space between is outside, and (5,0) is on the flat ring.
        for (const Cas& c : std::vector<Cas>{{{25, 0}, 1}, {{15, 0}, 0}, {{35, 0}, 0}, {{5, 0}, 2}})
            EXPECT_EQ(PuntEnPoligon(pla.data(), npla.data(), 2, c.p, nullptr, 0.001), c.r) << c.p.x << "," << c.p.y;
    }
}

TEST_F(Geoplana, PointInPolygonMatchesEvenOddWithAndWithoutBoxes)
{
    // A fixed seed repeats the same rings and points on every run, so a failure can be reproduced
    // from the round number and coordinates in its message.
    std::mt19937 g(12345);
    std::uniform_real_distribution<double> u(-120, 120);
    for (int prova = 0; prova < 20; ++prova) {
        // The ring grows from 50 to 2653 sides, so the index goes from one box of 400 vertices to
        // seven, and the upper level has something to skip in the later rounds.
        const int costats = 50 + prova * 137;
        std::vector<PuntXY> v = PoligonAleatori(g, costats, 0, 0, 100);
        std::vector<uint32_t> n{static_cast<uint32_t>(v.size())};
        // A second ring as a hole, sometimes.
        if (prova % 2) {
            // The hole cannot touch the outer ring: it reaches at most 7.07 + 20 = 27.07 from the
            // origin, while the outer ring stays very close to 30 or beyond.
            const std::vector<PuntXY> forat = PoligonAleatori(g, 30, 5, 5, 20);
            v.insert(v.end(), forat.begin(), forat.end());
            n.push_back(static_cast<uint32_t>(forat.size()));
        }
        IndexCaixesVertexs index;
        ASSERT_NE(ConstrueixIndexCaixesVertexs(&index, v.data(), n.data(), static_cast<uint32_t>(n.size())),
                  nullptr);
        for (int k = 0; k < 300; ++k) {
            const PuntXY p{u(g), u(g)};
            const bool esperat = DinsParell(v, n, p);
            const uint32_t parts = static_cast<uint32_t>(n.size());
            const int sense = PuntEnPoligon(v.data(), n.data(), parts, p, nullptr, 1e-9);
            const int amb = PuntEnPoligon(v.data(), n.data(), parts, p, &index, 1e-9);
            // DinsParell has no answer for the boundary, so such points cannot be compared with
            // it.
            if (sense == 2)
                continue;  // on the boundary within the tolerance
            EXPECT_EQ(sense, esperat ? 1 : 0) << prova << " " << p.x << "," << p.y;
            EXPECT_EQ(amb, sense) << prova << " " << p.x << "," << p.y;
        }
    }
}

TEST_F(Geoplana, PointInEllipse)
{
    const PuntXY c{100, 200};
    struct Cas {
        PuntXY p;
        double a, b;
        int r;
    };
    // With b = 0 the ellipse shrinks to a segment and with both axes 0 to a point. Neither has an
    // interior, so a point on them gives 2 and never 1. The longer axis may be either of the two,
    // as the row with 3 and 5 checks.
    for (const Cas& k : std::vector<Cas>{{{100, 200}, 5, 3, 1},
                                         {{105, 200}, 5, 3, 2},
                                         {{106, 200}, 5, 3, 0},
                                         {{100, 203}, 5, 3, 2},
                                         {{100, 203.5}, 5, 3, 0},
                                         {{100, 205}, 3, 5, 2},  // axes exchanged
                                         {{102, 200}, 5, 0, 2},  // a segment
                                         {{105, 200}, 5, 0, 2},
                                         {{102, 201}, 5, 0, 0},
                                         {{100, 200}, 0, 0, 2},
                                         {{100.5, 200}, 0, 0, 0}})
        EXPECT_EQ(PosicioPuntEllipse(k.p, c, k.a, k.b, nullptr, 0.01), k.r) << k.p.x << "," << k.p.y << " " << k.a;
    const double gir = M_PI / 2;
    // After a quarter turn the long axis points along y, so (100,205) is its end, while (105,200)
    // is 5 away along the short axis of 3.
    EXPECT_EQ(PosicioPuntEllipse({100, 205}, c, 5, 3, &gir, 0.01), 2);
    EXPECT_EQ(PosicioPuntEllipse({105, 200}, c, 5, 3, &gir, 0.01), 0);
    // A clockwise rotation, negative or as its complement to a turn: the same
    // ellipse. Half way along its major axis is inside; (4.5, 0), inside the
    // unrotated ellipse, is outside; its ends are on the boundary.
    struct CasGir {
        PuntXY p;
        double b;
        int r;
    };
    const double r = -0.5;
    // These are points at half and at full length along the axis turned by -0.5. For contrast,
    // (4.5,0) lies 4.5 * sin(0.5) = 2.16 across that axis, well beyond the half-width of 1.
    const PuntXY mig{2.5 * std::cos(r), 2.5 * std::sin(r)}, extrem{5 * std::cos(r), 5 * std::sin(r)};
    for (const double angle : {r, 2 * M_PI + r})
        for (const CasGir& k : std::vector<CasGir>{{mig, 1, 1},
                                                   {{4.5, 0}, 1, 0},
                                                   {extrem, 1, 2},
                                                   {{-extrem.x, -extrem.y}, 1, 2},
                                                   {{0, 1.2}, 1, 0},
                                                   {mig, 0, 2},  // a segment
                                                   {extrem, 0, 2},
                                                   {{4.5, 0}, 0, 0}})
            EXPECT_EQ(PosicioPuntEllipse(k.p, {0, 0}, 5, k.b, &angle, 0.01), k.r)
                << angle << ": " << k.p.x << "," << k.p.y << " b " << k.b;
}
