// Arcs and ellipses as polylines, sagittas, angles and offset segments.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/arcs.h"

TEST(Arcs, StepsSagittasAndAngles)
{
    // The step is 2*acos(1 - tolerance/radius), the widest angle whose chord strays from the arc
    // by no more than the tolerance: 1 - 0.1/100 = 0.999 gives about 0.08945 radians.
    EXPECT_NEAR(PasAngularArc(0.1, 100), 2 * std::acos(0.999), 1e-15);
    EXPECT_NEAR(PasAngularArc(0.1, 100), 0.08945, 1e-5);
    // The formula would give 2*acos(0), half a turn, but a tolerance equal to the radius yields
    // DOS_PI instead.
    EXPECT_EQ(PasAngularArc(100, 100), DOS_PI);
    // A zero tolerance or radius gives no usable step, so UN_GRAU takes its place.
    EXPECT_EQ(PasAngularArc(0, 100), UN_GRAU);
    EXPECT_EQ(PasAngularArc(1, 0), UN_GRAU);
    // The reverse of the step: radius*(1 - cos(step/2)), here 2*(1 - 0.7071) = 0.5858.
    EXPECT_NEAR(SagetaArc(MIG_PI, 2), 2 * (1 - std::cos(M_PI / 4)), 1e-15);
    EXPECT_NEAR(SagetaArc(MIG_PI, 2), 0.5858, 1e-4);
    EXPECT_EQ(SagetaArc(1, 0), 0);
    EXPECT_EQ(SagetaArc(0, 1), 1 - std::cos(UN_GRAU / 2));

    const PuntXY v{0, 0};
    // Angles run clockwise from the first direction to the second and are not negative: up to
    // right is a quarter turn, right to up three quarters.
    EXPECT_NEAR(AngleEntreDireccions({0, 1}, v, {1, 0}), MIG_PI, 1e-15);
    EXPECT_NEAR(AngleEntreDireccions({1, 0}, v, {0, 1}), 3 * MIG_PI, 1e-15);
    // Both angles are measured from the last argument, then subtracted: three quarters of a turn
    // minus a half leaves a quarter.
    EXPECT_NEAR(DiferenciaAngles({0, 1}, {-1, 0}, v, {1, 0}), AngleEntreDireccions({1, 0}, v, {0, 1}) -
                                                                   AngleEntreDireccions({1, 0}, v, {-1, 0}),
                1e-15);
}

TEST(Arcs, CirclesWithinTheirTolerance)
{
    std::vector<PuntXY> v;
    uint32_t n = 0;
    const PuntXY c{1000, -500};
    ASSERT_EQ(DiscretitzaArcCircular(v, n, c, 100, nullptr, nullptr, 0.1), 0);
    // A full turn over the step is 6.2832/0.08945 = 70.2, rounded up to 71 chords, hence 72
    // vertices with the first repeated at the end.
    EXPECT_EQ(n, 72u);
    ASSERT_EQ(v.size(), 72u);
    // Compared exactly, not within a margin: the ring must close without a rounding gap.
    EXPECT_EQ(v.back().x, v.front().x);
    EXPECT_EQ(v.back().y, v.front().y);
    // Every chord's sagitta stays within the tolerance.
    for (uint32_t i = 0; i + 1 < n; ++i) {
        // The middle of a chord is its farthest point from the arc, so the radius minus its
        // distance to the centre is the sagitta.
        const PuntXY m{(v[i].x + v[i + 1].x) / 2, (v[i].y + v[i + 1].y) / 2};
        EXPECT_LE(100 - std::hypot(m.x - c.x, m.y - c.y), 0.1 + 1e-9) << i;
        EXPECT_NEAR(std::hypot(v[i].x - c.x, v[i].y - c.y), 100, 1e-9);
    }

    // A quarter with a step larger than the span: its two ends.
    const double s = 0, e = MIG_PI;
    // The step is 2*acos(0.5), about 2.094, more than the span of 1.571.
    ASSERT_EQ(DiscretitzaArcCircular(v, n, {0, 0}, 1, &s, &e, 0.5), 0);
    ASSERT_EQ(n, 2u);
    EXPECT_NEAR(v[0].x, 1, 1e-15);
    EXPECT_NEAR(v[1].x, 0, 1e-15);
    EXPECT_NEAR(v[1].y, 1, 1e-15);

    // The same arc given in reverse.
    std::vector<PuntXY> w;
    uint32_t nw = 0;
    const double a1 = 0.3, a2 = 2.1;
    ASSERT_EQ(DiscretitzaArcCircular(v, n, c, 50, &a1, &a2, 0.01), 0);
    ASSERT_EQ(DiscretitzaArcCircular(w, nw, c, 50, &a2, &a1, 0.01), 0);
    ASSERT_EQ(n, nw);
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_EQ(v[i].x, w[i].x);

    // A start so large that adding the step would not move it: the count
    // comes from the span and the run ends.
    const double gran = 1e17, gran_fi = 1e17 + 64;
    ASSERT_EQ(DiscretitzaArcCircular(v, n, c, 1, &gran, &gran_fi, 0.0), 0);
    EXPECT_GE(n, 2u);
    EXPECT_LT(n, 10000u);
}

TEST(Arcs, Ellipses)
{
    std::vector<PuntXY> v, w;
    uint32_t n = 0, nw = 0;
    const PuntXY c{10, 20};
    ASSERT_EQ(DiscretitzaArcEllipse(v, n, c, 5, 3, nullptr, nullptr, nullptr, 0.01), 0);
    const double gir = MIG_PI;
    ASSERT_EQ(DiscretitzaArcEllipse(w, nw, c, 3, 5, nullptr, nullptr, nullptr, 0.01), 0);
    std::vector<PuntXY> r;
    uint32_t nr = 0;
    // Swapping the semiaxes equals a quarter turn. Vertices are compared by index, so both runs
    // must also start at the same place and go the same way.
    ASSERT_EQ(DiscretitzaArcEllipse(r, nr, c, 5, 3, &gir, nullptr, nullptr, 0.01), 0);
    ASSERT_EQ(nw, nr);
    for (uint32_t i = 0; i < nw; ++i) {
        EXPECT_NEAR(w[i].x, r[i].x, 1e-12);
        EXPECT_NEAR(w[i].y, r[i].y, 1e-12);
    }
    EXPECT_EQ(v.back().x, v.front().x);
    EXPECT_NEAR(v[0].x, 15, 1e-12);
    // Every vertex lies on the ellipse.
    for (const PuntXY& p : v)
        EXPECT_NEAR(std::pow((p.x - 10) / 5, 2) + std::pow((p.y - 20) / 3, 2), 1, 1e-12);

    // With one semiaxis zero the ellipse collapses to its long axis, from 10 + 5 to 10 - 5; with
    // both zero only the centre remains.
    ASSERT_EQ(DiscretitzaArcEllipse(v, n, c, 5, 0, nullptr, nullptr, nullptr, 0.01), 0);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(v[0].x, 15);
    EXPECT_EQ(v[1].x, 5);
    EXPECT_EQ(v[0].y, 20);
    ASSERT_EQ(DiscretitzaArcEllipse(v, n, c, 0, 0, nullptr, nullptr, nullptr, 0.01), 0);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(v[0].x, 10);
}

TEST(Arcs, OffsetSegments)
{
    // The segment points along +x, so side 0 shifts it to its right (y = -1) and side 1 to its
    // left (y = 1).
    const PuntXY s[2] = {{0, 0}, {10, 0}};
    PuntXY d[2];
    struct Cas {
        int costat;
        double a1, a2;
        PuntXY p0, p1;
        int r;
    };
    for (const Cas& c : std::vector<Cas>{{0, 0, 0, {0, -1}, {10, -1}, 0},
                                         {1, 0, 0, {0, 1}, {10, 1}, 0},
                                         {0, M_PI / 4, M_PI / 4, {1, -1}, {9, -1}, 0}}) {
        // Each end also moves inwards by distance*tan(angle): with M_PI / 4 that is 1, so 0 and 10
        // become 1 and 9.
        EXPECT_EQ(DesplacaSegment(d, s, 1, c.a1, c.a2, c.costat), c.r);
        EXPECT_NEAR(d[0].x, c.p0.x, 1e-12);
        EXPECT_NEAR(d[0].y, c.p0.y, 1e-12);
        EXPECT_NEAR(d[1].x, c.p1.x, 1e-12);
        EXPECT_NEAR(d[1].y, c.p1.y, 1e-12);
    }
    // tan(1.5) is about 14.1, so the two ends would move in by 28.2 on a length of 10 and cross;
    // this is reported as 1.
    EXPECT_EQ(DesplacaSegment(d, s, 1, 1.5, 1.5, 0), 1);
    // A segment of no length cannot be shifted: it stays, with result 1.
    const PuntXY zero[2] = {{3, 4}, {3, 4}};
    EXPECT_EQ(DesplacaSegment(d, zero, 1, 0, 0, 0), 1);
    EXPECT_EQ(d[0].x, 3);
    EXPECT_EQ(d[1].y, 4);
}
