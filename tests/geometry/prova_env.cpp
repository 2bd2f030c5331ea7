/*
 * Checks the in-memory envelope functions: building an extent from a segment, points, parts or
 * other envelopes, then widening, intersecting, nesting and centring it. Much of it turns on the
 * empty envelope, whose minima are 1e300 and maxima -1e300, so that the first thing added replaces
 * all four sides. Return codes are tested together with the output, because several functions must
 * leave the caller's envelope untouched when they have nothing to give. Expected sides are
 * compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "geometry/env.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

void ComprovaEnv(const Envolupant& e, double min_x, double max_x, double min_y, double max_y)
{
    EXPECT_EQ(e.MinX, min_x);
    EXPECT_EQ(e.MaxX, max_x);
    EXPECT_EQ(e.MinY, min_y);
    EXPECT_EQ(e.MaxY, max_y);
}

bool IgualsBits(const Envolupant& a, const Envolupant& b)
{
    // Comparing bytes tells -0.0 from 0.0 and lets a NaN match itself, neither of which == would
    // do. The struct is exactly four doubles, so there is no padding to differ.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

TEST(Envolupants, EmptyEnvelopeAndItsOrder)
{
    Envolupant e{1, 2, 3, 4};
    InicialitzaEnvolupantBuida(e);
    ComprovaEnv(e, 1e300, -1e300, 1e300, -1e300);
    // The order in memory is the order in files: MinX, MaxX, MinY, MaxY.
    static_assert(sizeof(Envolupant) == 4 * sizeof(double));
    static_assert(offsetof(Envolupant, MaxX) == 8 && offsetof(Envolupant, MinY) == 16);
}

TEST(Envolupants, UnsetRealsAndEqualCoordinates)
{
    // The limit has a relative tolerance: 1e-15 inside 1e300 still counts as unset, while 1e-13
    // inside it, in the next loop, is a real value.
    for (double v : {1e300, -1e300, 1e300 * (1 + 1e-15), -1e300 * (1 - 1e-15), INF, -INF, NaN})
        EXPECT_EQ(EsRealNoDefinit(v), 1) << v;
    for (double v : {0.0, 1e299, -1e299, 1e300 * (1 - 1e-13), 123456.789, -5.0})
        EXPECT_EQ(EsRealNoDefinit(v), 0) << v;

    struct Cas {
        double a, b;
        int iguals;
    };
    for (const Cas& c : std::vector<Cas>{{0, 0, 1},
                                         {0, 1e-16, 1},
                                         {-1e-16, 2e-15, 1},  // both within 25 epsilons of 0
                                         {0, 1e-14, 0},
                                         {1000, 1000 + 1e-12, 1},
                                         {1000, 1000 + 1e-11, 0},
                                         {-7, 7, 0},
                                         {NaN, NaN, 0}}) {
        // Both orders are tried because the comparison must be symmetric. The tolerance grows with
        // the values: 25 epsilons at 1000 are about 5.6e-12, so a gap of 1e-12 is equal and one of
        // 1e-11 is not.
        EXPECT_EQ(SonCoordenadesIguals(c.a, c.b), c.iguals) << c.a << " " << c.b;
        EXPECT_EQ(SonCoordenadesIguals(c.b, c.a), c.iguals) << c.b << " " << c.a;
    }
}

TEST(Envolupants, FromSegmentAndPoints)
{
    Envolupant e;
    EnvolupantDeSegment({5, 1}, {2, 7}, e);
    ComprovaEnv(e, 2, 5, 1, 7);
    EnvolupantDeSegment({3, 3}, {3, 3}, e);
    ComprovaEnv(e, 3, 3, 3, 3);

    // No points: 1, and the envelope exactly as the caller left it.
    Envolupant abans{NaN, -0.0, 9, 8};
    Envolupant f = abans;
    EXPECT_EQ(EnvolupantDePunts(nullptr, 0, f), 1);
    EXPECT_TRUE(IgualsBits(f, abans));

    const PuntXY un[] = {{4, -2}};
    EXPECT_EQ(EnvolupantDePunts(un, 1, f), 0);
    ComprovaEnv(f, 4, 4, -2, -2);

    const PuntXY punts[] = {{1, 5}, {-3, 2}, {7, 9}, {0, -4}};
    EXPECT_EQ(EnvolupantDePunts(punts, 4, f), 0);
    ComprovaEnv(f, -3, 7, -4, 9);

    // A NaN point widens only the maxima ("not >=" tests).
    const PuntXY amb_nan[] = {{1, 1}, {NaN, NaN}, {2, 2}};
    EXPECT_EQ(EnvolupantDePunts(amb_nan, 3, f), 0);
    EXPECT_EQ(f.MinX, 1);
    EXPECT_EQ(f.MinY, 1);
    EXPECT_EQ(f.MaxX, 2);  // NaN, then replaced by 2 (NaN >= 2 is false)
    EXPECT_EQ(f.MaxY, 2);
    const PuntXY nan_al_final[] = {{1, 1}, {NaN, 3}};
    EnvolupantDePunts(nan_al_final, 2, f);
    EXPECT_EQ(f.MinX, 1);
    EXPECT_TRUE(std::isnan(f.MaxX));
    // MaxX is NaN, which EXPECT_EQ can't match, so a 0 stands in its place and only the other
    // three sides are really compared.
    ComprovaEnv({f.MinX, 0, f.MinY, f.MaxY}, 1, 0, 1, 3);
}

TEST(Envolupants, FromParts)
{
    const PuntXY punts[] = {{1, 1}, {2, 3}, {-1, 0}, {5, -2}, {0, 10}};
    const uint32_t n[] = {2, 0, 3};
    Envolupant e{1, 2, 3, 4};
    // The counts cut one run of points into parts: two points, none, then three. The empty part
    // adds nothing and doesn't shift the points after it.
    EXPECT_EQ(EnvolupantDeParts(punts, n, 3, e), 0);
    ComprovaEnv(e, -1, 5, -2, 10);

    const uint32_t buides[] = {0, 0};
    // Parts that are all empty succeed and give the empty envelope, whereas a count of zero parts,
    // below, returns 1 and leaves the envelope alone.
    EXPECT_EQ(EnvolupantDeParts(punts, buides, 2, e), 0);
    ComprovaEnv(e, 1e300, -1e300, 1e300, -1e300);

    Envolupant abans{1, 2, 3, 4}, f = abans;
    EXPECT_EQ(EnvolupantDeParts(punts, n, 0, f), 1);
    EXPECT_TRUE(IgualsBits(f, abans));
}

TEST(Envolupants, Widening)
{
    // A default envelope must start out empty, or the first widening would not give back exactly
    // its argument.
    Envolupant e;
    AmpliaEnvolupant(e, {1, 2, 3, 4});
    ComprovaEnv(e, 1, 2, 3, 4);
    AmpliaEnvolupant(e, {0, 1.5, 3.5, 9});
    ComprovaEnv(e, 0, 2, 3, 9);

    Envolupant buida;
    const PuntXY p[] = {{6, -1}};
    EXPECT_EQ(AmpliaEnvolupantAmbPunts(p, 1, buida), 0);
    ComprovaEnv(buida, 6, 6, -1, -1);
    // Widening by no points succeeds, unlike EnvolupantDePunts, which returns 1 for them.
    EXPECT_EQ(AmpliaEnvolupantAmbPunts(nullptr, 0, buida), 0);
    ComprovaEnv(buida, 6, 6, -1, -1);

    const Envolupant llista[] = {{0, 1, 0, 1}, {-5, -4, 2, 3}, {10, 11, -1, 0}};
    Envolupant u{7, 7, 7, 7};
    EnvolupantDeEnvolupants(u, llista, 0);
    ComprovaEnv(u, 7, 7, 7, 7);
    // The list replaces the old contents: widening {7, 7, 7, 7} would have given 0 to 7.
    EnvolupantDeEnvolupants(u, llista, 1);
    ComprovaEnv(u, 0, 1, 0, 1);
    EnvolupantDeEnvolupants(u, llista, 3);
    ComprovaEnv(u, -5, 11, -1, 3);
}

TEST(Envolupants, Intersection)
{
    const Envolupant a{0, 10, 0, 10}, b{10, 20, 5, 15}, c{11, 20, 0, 10}, d{2, 3, -5, 4};
    Envolupant r;
    EXPECT_EQ(IntersecaEnvolupants(&r, a, b), 1);  // only the edge x = 10
    ComprovaEnv(r, 10, 10, 5, 10);
    EXPECT_EQ(IntersecaEnvolupants(&r, a, d), 1);
    ComprovaEnv(r, 2, 3, 0, 4);
    // A corner alone is enough.
    EXPECT_EQ(IntersecaEnvolupants(nullptr, a, {10, 12, 10, 12}), 1);

    r = {1, 2, 3, 4};
    // Without a common point the result keeps its former values.
    EXPECT_EQ(IntersecaEnvolupants(&r, a, c), 0);
    ComprovaEnv(r, 1, 2, 3, 4);
    EXPECT_EQ(IntersecaEnvolupants(nullptr, a, c), 0);
    EXPECT_EQ(IntersecaEnvolupants(nullptr, a, d), 1);

    // The result may be written over either argument.
    Envolupant x = a;
    EXPECT_EQ(IntersecaEnvolupants(&x, x, d), 1);
    ComprovaEnv(x, 2, 3, 0, 4);
    Envolupant y = d;
    EXPECT_EQ(IntersecaEnvolupants(&y, a, y), 1);
    ComprovaEnv(y, 2, 3, 0, 4);
}

TEST(Envolupants, Inclusion)
{
    const Envolupant b{0, 10, 0, 10};
    // The third argument is the answer for envelopes equal within the tolerance, so the caller
    // decides whether equality counts as inclusion.
    EXPECT_EQ(EsEnvolupantInclosa(b, b, 7), 7);
    EXPECT_EQ(EsEnvolupantInclosa(b, b, 0), 0);
    const Envolupant gairebe{std::nextafter(0.0, 1.0), 10 * (1 + 4e-16), -1e-16, std::nextafter(10.0, 0.0)};
    EXPECT_EQ(EsEnvolupantInclosa(gairebe, b, 5), 5);
    EXPECT_EQ(EsEnvolupantInclosa({1, 9, 1, 9}, b, 5), 1);
    EXPECT_EQ(EsEnvolupantInclosa({0, 9, 1, 9}, b, 5), 0);  // shares a side
    EXPECT_EQ(EsEnvolupantInclosa({1, 9, 1, 10}, b, 5), 0);
    EXPECT_EQ(EsEnvolupantInclosa(b, {1, 9, 1, 9}, 5), 0);
}

TEST(Envolupants, Centre)
{
    const Envolupant e{2, 4, -6, 10};
    PuntXYZ c{9, 9, 9};
    // The 9 in z must be overwritten with 0, while a failing call leaves its output as it was.
    EXPECT_EQ(CentreEnvolupant(&e, &c), 0);
    EXPECT_EQ(c.x, 3);
    EXPECT_EQ(c.y, 2);
    EXPECT_EQ(c.z, 0);
    PuntXYZ d{9, 9, 9};
    EXPECT_EQ(CentreEnvolupant(nullptr, &d), 1);
    EXPECT_EQ(d.x, 9);
    EXPECT_EQ(CentreEnvolupant(&e, nullptr), 1);
}
