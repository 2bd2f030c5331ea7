/*
 * Checks rounding, minimum and maximum, tolerant comparison and tests on special values, using
 * tables of worked cases and single calls. Two helpers step a number through its representable
 * neighbours, which lets a limit be tested on both sides: 25 steps still equal, 26 different. The
 * comparison functions return 1 for different and 0 for equal, so a 0 in the tables means a match.
 * Where the order of the arguments could matter, pairs are also passed swapped. The tests share no
 * state and need no order among themselves.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "general/nombres.h"

namespace {

// Moves x by |n| neighbouring doubles, up for a positive n and down for a negative one. Down means
// towards minus infinity, so Ulps(-3.5, -20) grows in magnitude. With n = 0 the value comes back
// unchanged.
double Ulps(double x, int n)
{
    // Single steps keep the count exact even across a power of two, where the spacing of doubles
    // changes.
    for (int i = 0; i < std::abs(n); ++i)
        x = std::nextafter(x, n > 0 ? INFINITY : -INFINITY);
    return x;
}

// Same walk in float. The type matters: a float step at 1 is about 1.19e-7, a double step about
// 2.2e-16, so the double helper would not reach the limits of the float functions.
float UlpsFloat(float x, int n)
{
    for (int i = 0; i < std::abs(n); ++i)
        x = std::nextafter(x, n > 0 ? INFINITY : -INFINITY);
    return x;
}

}  // namespace

TEST(Arrodoniment, ToIntegers)
{
    struct Cas {
        double x;
        int32_t esperat;
    };
    // Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. Infinity is clamped like other
    // values out of range, while NaN gives 0.
    for (const Cas& c : std::vector<Cas>{{2.5, 3},
                                         {-2.5, -3},
                                         {2.4999, 2},
                                         {-2.4999, -2},
                                         {0.49999999999999994, 0},
                                         {2147483647.4, INT32_MAX},
                                         {1e10, INT32_MAX},  // out of range: clamped
                                         {-1e10, INT32_MIN},
                                         {INFINITY, INT32_MAX},
                                         {NAN, 0}}) {
        EXPECT_EQ(ArrodoneixAEnter(c.x), c.esperat) << c.x;
        EXPECT_EQ(ArrodoneixALong(c.x), c.esperat) << c.x;
    }
}

TEST(Arrodoniment, TolerantFloorCeilingAndReal)
{
    // This value is one double step below 3 and counts as 3, while 2.9999 is clearly below and
    // drops to 2. The ceiling mirrors it: one step above 2 stays 2, but 2.0001 rises to 3.
    EXPECT_EQ(ArrodoneixAvallTolerantDouble(2.9999999999999996), 3);
    EXPECT_EQ(ArrodoneixAvallTolerantDouble(2.9999), 2);
    EXPECT_EQ(ArrodoneixAvallTolerantDouble(3), 3);
    EXPECT_EQ(ArrodoneixAvallTolerantDouble(-0.5), -1);
    EXPECT_EQ(ArrodoneixAmuntTolerantDouble(2.0000000000000004), 2);
    EXPECT_EQ(ArrodoneixAmuntTolerantDouble(2.0001), 3);
    EXPECT_EQ(ArrodoneixAmuntTolerantDouble(-2.0000000000000004), -2);

    // Two float steps off a whole number are still forgiven; an error of 0.001 is not.
    EXPECT_EQ(ArrodoneixAvallTolerant(UlpsFloat(3.0f, -2)), 3.0f);
    EXPECT_EQ(ArrodoneixAvallTolerant(2.999f), 2.0f);
    EXPECT_EQ(ArrodoneixAmuntTolerant(UlpsFloat(2.0f, 2)), 2.0f);
    EXPECT_EQ(ArrodoneixAmuntTolerant(2.001f), 3.0f);

    EXPECT_EQ(ArrodoneixReal(2.5), 3);
    EXPECT_EQ(ArrodoneixReal(-2.5), -3);
    EXPECT_EQ(ArrodoneixReal(2.4), 2);
    EXPECT_EQ(ArrodoneixReal(-2.4), -2);
    // Doubles near 1e15 are 0.125 apart, so the sum is stored as 1e15 + 0.375 and still rounds
    // down.
    EXPECT_EQ(ArrodoneixReal(1e15 + 0.4), 1e15);
    // The double just below one half is nearer 0: x + 0.5 would round up to 1.
    EXPECT_EQ(ArrodoneixReal(0.49999999999999994), 0);
    // EXPECT_EQ treats -0.0 and 0 as equal, so the sign of the zero is not checked here.
    EXPECT_EQ(ArrodoneixReal(-0.49999999999999994), 0);
    // Doubles are 1 apart here, so adding 0.5 would make a tie that rounds to the even neighbour,
    // 2^52 + 2.
    EXPECT_EQ(ArrodoneixReal(4503599627370497.0), 4503599627370497.0);  // 2^52 + 1 stays
}

TEST(Arrodoniment, TolerantModulus)
{
    // A remainder very close to the divisor counts as 0, just like one very close to 0: the
    // division came out whole but for rounding.
    EXPECT_EQ(ModulTolerantDouble(1.0, 0.1), 0);  // fmod gives 0.0999999...
    EXPECT_EQ(ModulTolerantDouble(0.3, 0.1), 0);
    EXPECT_EQ(ModulTolerantDouble(1e-15, 1), 0);  // absolute bound 5.55e-15
    EXPECT_EQ(ModulTolerantDouble(7, 3), 1);
    // The bound is 25 times the double epsilon, 5.55e-15; 1e-14 lies above it and is kept as a
    // true remainder.
    EXPECT_DOUBLE_EQ(ModulTolerantDouble(1e-14, 1), 1e-14);
    EXPECT_EQ(ModulTolerantFloat(1.0f, 0.1f), 0);
    EXPECT_EQ(ModulTolerantFloat(2e-6f, 1), 0);  // absolute bound 2.98e-6
    EXPECT_EQ(ModulTolerantFloat(7.5f, 2), 1.5f);
}

TEST(Arrodoniment, RoundScaleValues)
{
    struct Cas {
        double x, esperat;
    };
    // The leading digits snap to a round step and the power of ten is kept: 1234 is 1.234 x 1000
    // and gives 1.25 x 1000. Pairs such as 111.9 and 112, or 899 and 900, pin the point where the
    // result changes. Zero, the negative value and 1e-21 come back unchanged.
    for (const Cas& c : std::vector<Cas>{{1234, 1250},
                                         {0.76, 0.75},
                                         {9.3, 10},
                                         {100, 100},
                                         {111.9, 100},
                                         {112, 125},
                                         {0.0164, 0.015},
                                         {186, 175},
                                         {2100, 2000},
                                         {27e6, 25e6},
                                         {28e6, 30e6},
                                         {0.0449, 0.04},
                                         {549, 500},
                                         {674, 600},
                                         {7.7, 7.5},
                                         {899, 800},
                                         {900, 1000},
                                         {-5, -5},
                                         {0, 0},
                                         {1e-21, 1e-21}})
        EXPECT_DOUBLE_EQ(ArrodoneixAValorRodo(c.x), c.esperat) << c.x;
}

TEST(MinimMaxim, EqualValuesGiveTheSecond)
{
    // Values such as 200, 0xFFFF and 0xFFFFFFFF would turn negative if compared as signed numbers
    // of the same width, and the wrong argument would win.
    EXPECT_EQ(DonaMinimUChar(200, 3), 3);
    EXPECT_EQ(DonaMaximUChar(200, 3), 200);
    EXPECT_EQ(DonaMinimShort(-1, 1), -1);
    EXPECT_EQ(DonaMinimUShort(0xFFFF, 1), 1);
    EXPECT_EQ(DonaMaximInt(-5, -7), -5);
    EXPECT_EQ(DonaMaximUInt(0xFFFFFFFFu, 1), 0xFFFFFFFFu);
    EXPECT_EQ(DonaMinimLong(INT32_MIN, 0), INT32_MIN);
    EXPECT_EQ(DonaMaximULong(0, 1), 1u);
    EXPECT_EQ(DonaMinimDouble(1.5, -2), -2);

    // Zeros of opposite sign compare equal, so the sign bit shows which argument was returned. It
    // is the second one, even for a maximum of 0.0 and -0.0.
    EXPECT_FALSE(std::signbit(DonaMaximFloat(-0.0f, 0.0f)));
    EXPECT_TRUE(std::signbit(DonaMaximFloat(0.0f, -0.0f)));
    EXPECT_TRUE(std::signbit(DonaMinimFloat(0.0f, -0.0f)));
    EXPECT_TRUE(std::signbit(DonaMaximDouble(0.0, -0.0)));
}

TEST(Tolerancia, PlainComparisons)
{
    struct Cas {
        double a, b;
        int doble, simple;
    };
    // The tolerance is relative, 25 times the epsilon of the type: about 5.55e-15 for double and
    // 2.98e-6 for float. So 1.00000001 differs as double but matches as float, and 1.00001 differs
    // in both.
    for (const Cas& c : std::vector<Cas>{
             {1.0, 1.0000000000000022, 0, 0},  // 10 ulps
             {1.0, 1.00000001, 1, 0},
             {1.0, 1.00001, 1, 1},
             {0, 1e-300, 1, 1},  // zero never matches a non-zero value
             {0, 0, 0, 0},
             {-1, 1, 1, 1},
             {1e300, Ulps(1e300, 25), 0, 0},
             {1e300, Ulps(1e300, 40), 1, 0},  // 25 eps is 37 ulps here
             {-3.5, Ulps(-3.5, -20), 0, 0},
         }) {
        EXPECT_EQ(SonDiferentsAmbToleranciaDouble(c.a, c.b), c.doble) << c.a << " " << c.b;
        EXPECT_EQ(SonDiferentsAmbToleranciaDouble(c.b, c.a), c.doble) << c.a << " " << c.b;
        EXPECT_EQ(SonDiferentsAmbToleranciaFloat(c.a, c.b), c.simple) << c.a << " " << c.b;
    }
}

TEST(Tolerancia, NaNsAndInfinities)
{
    struct Cas {
        double a, b;
        int diferents;
    };
    // Here two NaNs match, unlike with ==, and an infinity matches only the same infinity, not
    // even 1e308.
    for (const Cas& c : std::vector<Cas>{{NAN, NAN, 0},
                                         {NAN, 0, 1},
                                         {0, NAN, 1},
                                         {-INFINITY, -INFINITY, 0},
                                         {INFINITY, INFINITY, 0},
                                         {INFINITY, -INFINITY, 1},
                                         {INFINITY, 1e308, 1},
                                         {1.0, Ulps(1.0, 3), 0}}) {
        EXPECT_EQ(SonDiferentsAmbToleranciaDoubleNaN(c.a, c.b), c.diferents) << c.a << " " << c.b;
        EXPECT_EQ(SonDiferentsAmbToleranciaFloatNaN(c.a, c.b), c.diferents) << c.a << " " << c.b;
    }
    // A difference of 1e-6 lies under the float tolerance of 2.98e-6 but far above the double one.
    EXPECT_EQ(SonDiferentsAmbToleranciaFloatNaN(1.0, 1.000001), 0);
    EXPECT_EQ(SonDiferentsAmbToleranciaDoubleNaN(1.0, 1.000001), 1);

    double fmax = FLT_MAX;
    // One float step below FLT_MAX, a relative gap of about 6e-8. Double holds both values
    // exactly.
    double sota = UlpsFloat(FLT_MAX, -1);
    // FLT_MAX and its negative must match exactly; ordinary values keep the float tolerance, so 1
    // + 1e-8 matches 1 and 1.0001 does not.
    for (const Cas& c : std::vector<Cas>{{fmax, fmax, 0},
                                         {-fmax, -fmax, 0},
                                         {fmax, -fmax, 1},
                                         {fmax, sota, 1},  // the tolerance alone would match them
                                         {-fmax, 0, 1},
                                         {1, 1 + 1e-8, 0},
                                         {1, 1.0001, 1}}) {
        EXPECT_EQ(SonDiferentsAmbToleranciaFloatMax(c.a, c.b), c.diferents) << c.a << " " << c.b;
        EXPECT_EQ(SonDiferentsAmbToleranciaFloatMax(c.b, c.a), c.diferents) << c.a << " " << c.b;
    }
}

TEST(BitsReals, InfinitiesNaNsAndSigns)
{
    // Both infinities give 1, so the result tells nothing of the sign.
    EXPECT_EQ(EsInfinitFloat(INFINITY), 1);
    EXPECT_EQ(EsInfinitFloat(-INFINITY), 1);
    EXPECT_EQ(EsInfinitFloat(NAN), 0);
    EXPECT_EQ(EsInfinitFloat(FLT_MAX), 0);
    EXPECT_EQ(EsNaNFloat(NAN), 1);
    // The sign bit of a NaN must not matter.
    EXPECT_EQ(EsNaNFloat(-NAN), 1);
    EXPECT_EQ(EsNaNFloat(INFINITY), 0);
    EXPECT_EQ(EsInfinitDouble(-INFINITY), 1);
    EXPECT_EQ(EsInfinitDouble(DBL_MAX), 0);
    EXPECT_EQ(EsNaNDouble(NAN), 1);
    EXPECT_EQ(EsNaNDouble(INFINITY), 0);

    struct Cas {
        double x;
        int signe;
    };
    // Both zeros and NaN have sign 0; infinities keep theirs. Narrowing these values to float
    // changes none of them.
    for (const Cas& c : std::vector<Cas>{{0.0, 0}, {-0.0, 0}, {NAN, 0}, {-2, -1}, {3, 1}, {-INFINITY, -1}}) {
        EXPECT_EQ(DonaSigneDouble(c.x), c.signe) << c.x;
        EXPECT_EQ(DonaSigneFloat(static_cast<float>(c.x)), c.signe) << c.x;
    }
}

TEST(Ulps, FloatAndDouble)
{
    struct CasFloat {
        float a, b;
        int diferents;
    };
    // Up to 25 float steps count as equal. Infinity and FLT_MAX are neighbours in their bit
    // patterns, so the step count alone would match them, and infinity needs a rule of its own. A
    // NaN differs from a number.
    for (const CasFloat& c : std::vector<CasFloat>{
             {1.0f, UlpsFloat(1.0f, 25), 0},
             {1.0f, UlpsFloat(1.0f, 26), 1},
             {-1.0f, UlpsFloat(-1.0f, -25), 0},
             {-1.0f, UlpsFloat(-1.0f, -26), 1},
             {1e-6f, -1e-6f, 0},  // both within 25 eps of zero
             {1e-6f, 1e-5f, 1},
             {-1.0f, 1.0f, 1},
             {INFINITY, INFINITY, 0},
             {INFINITY, FLT_MAX, 1},
             {NAN, 1.0f, 1},
         }) {
        EXPECT_EQ(SonDiferentsFloat25ULPs(c.a, c.b), c.diferents) << c.a << " " << c.b;
        EXPECT_EQ(SonDiferentsFloat25ULPs(c.b, c.a), c.diferents) << c.a << " " << c.b;
    }

    struct CasDouble {
        double a, b;
        int diferents;
    };
    // At 1e200 the limit is still 25 steps, since steps scale with the value. Two NaNs differ
    // here, unlike in the NaN variants above.
    for (const CasDouble& c : std::vector<CasDouble>{
             {1.0, Ulps(1.0, 25), 0},
             {1.0, Ulps(1.0, 26), 1},
             {-1e200, Ulps(-1e200, -25), 0},
             {-1e200, Ulps(-1e200, -26), 1},
             {1e-300, -1e-300, 0},
             {-2.0, 2.0, 1},
             {-INFINITY, -INFINITY, 0},
             {NAN, NAN, 1},
         }) {
        EXPECT_EQ(SonDiferentsEnULPsDouble(c.a, c.b, 25, EPSILON_DOUBLE), c.diferents) << c.a << " " << c.b;
        EXPECT_EQ(SonDiferentsEnULPsDouble(c.b, c.a, 25, EPSILON_DOUBLE), c.diferents) << c.a << " " << c.b;
    }

    // Both values are compared as floats: 1e-9 is less than half a float step at 1, so they become
    // the same number. 1.0001 lies over 800 float steps away.
    EXPECT_EQ(SonDiferentsDoubleComFloat25ULPs(1.0, 1.0 + 1e-9), 0);  // one float
    EXPECT_EQ(SonDiferentsDoubleComFloat25ULPs(1.0, UlpsFloat(1.0f, 20)), 0);
    EXPECT_EQ(SonDiferentsDoubleComFloat25ULPs(1.0, 1.0001), 1);
    // Both are too small for a float and narrow to zeros of opposite sign, which must match.
    EXPECT_EQ(SonDiferentsDoubleComFloat25ULPs(1e-300, -1e-300), 0);
}
