/*
 * Numeric helpers for rounding, rounding to display-like steps, minimum and maximum, and equality
 * with a tolerance or a distance in ulps. The exported functions are mostly thin wrappers:
 * templates in the unnamed namespaces do the work, and the wrapper picks the type and the epsilon.
 * DinsTolerancia is the common test behind the tolerant floor, ceiling, modulus and the NaN-aware
 * comparisons, while the ulp comparisons go through OrdreFloat and OrdreDouble. No state is kept,
 * so the functions can be called in any order. The comparison functions return 1 for different and
 * 0 for equal.
 */
#include "general/nombres.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace {

// Saturating conversion: NaN gives 0 and values beyond the range give the nearest limit. The tests
// must precede the cast, since casting an out-of-range double to an integer is undefined
// behaviour.
int32_t EnterLimitat(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

// Reals out of the float range become infinities, as the hardware does.
float AFloat(double x)
{
    if (x > FLT_MAX)
        return INFINITY;
    if (x < -FLT_MAX)
        return -INFINITY;
    // NaN fails both comparisons above and arrives here, staying NaN.
    return static_cast<float>(x);
}

// The tolerance is relative to the smaller magnitude, so it shrinks to nothing when either value
// is 0: only another zero is then close. Two equal infinities are not close either, because their
// difference is NaN.
template <typename Real>
bool DinsTolerancia(Real a, Real b, Real eps)
{
    return std::fabs(a - b) <= static_cast<Real>(FACTOR_TOLERANCIA) * eps * std::fmin(std::fabs(a), std::fabs(b));
}

// Floor that forgives a value a hair under an integer: just below 3, base is 2 and d is nearly 1,
// so the result is 3. The fraction is compared with 1, so the slack does not grow with x.
// Infinities and NaN make d NaN and come back as floor gave them.
template <typename Real>
Real AvallTolerant(Real x, Real eps)
{
    Real base = std::floor(x);
    Real d = x - base;
    return DinsTolerancia(d, Real(1), eps) ? base + 1 : base;
}

// Mirror of AvallTolerant: just above 3, sostre is 4 and d is nearly 1, so the result is 3.
template <typename Real>
Real AmuntTolerant(Real x, Real eps)
{
    Real sostre = std::ceil(x);
    Real d = sostre - x;
    return DinsTolerancia(d, Real(1), eps) ? sostre - 1 : sostre;
}

template <typename Real>
Real ModulTolerant(Real a, Real b, Real eps)
{
    Real r = std::fmod(a, b);
    // The remainder needs an absolute test near 0, where a relative tolerance vanishes. It is also
    // tested against b because an almost exact multiple can fall just short: fmod(0.3, 0.1) is
    // about 0.09999999999999998, not 0.
    if (std::fabs(r) <= static_cast<Real>(FACTOR_TOLERANCIA) * eps || DinsTolerancia(r, b, eps))
        return 0;
    return r;
}

// Two NaNs count as equal and one NaN as different. Infinities are compared exactly, since
// subtracting equal ones would give NaN and fail the tolerance test.
int DiferentsAmbNaN(double a, double b, double eps)
{
    bool nan_a = std::isnan(a), nan_b = std::isnan(b);
    if (nan_a || nan_b)
        return nan_a && nan_b ? 0 : 1;
    if (std::isinf(a) || std::isinf(b))
        return a == b ? 0 : 1;
    return DinsTolerancia(a, b, eps) ? 0 : 1;
}

// Bit patterns as integers in the order of the values they stand for.
int64_t OrdreFloat(float x)
{
    auto p = std::bit_cast<int32_t>(x);
    // Negative patterns grow as the value falls, so they are reflected: -0.0 maps to 0 like +0.0,
    // and the smallest negative subnormal to -1. Widening to 64 bits keeps the negation from
    // overflowing.
    return p < 0 ? -static_cast<int64_t>(p) - (int64_t{1} << 31) : p;
}

int64_t OrdreDouble(double x)
{
    auto p = std::bit_cast<int64_t>(x);
    // Same reflection as OrdreFloat, done in unsigned arithmetic because no wider type is used
    // here to absorb an overflow.
    return p < 0 ? static_cast<int64_t>(0x8000000000000000ULL - static_cast<uint64_t>(p)) : p;
}

}  // namespace

// --- Rounding ----------------------------------------------------------------

int32_t ArrodoneixAEnter(double x) { return EnterLimitat(std::round(x)); }

int32_t ArrodoneixALong(double x) { return ArrodoneixAEnter(x); }

// Not x + 0.5 rounded down: that sum rounds up to 1 for the double just
// below 0.5. Halves go away from zero as std::round takes them.
double ArrodoneixReal(double x) { return std::round(x); }

float ArrodoneixAvallTolerant(float x) { return AvallTolerant(x, static_cast<float>(EPSILON_FLOAT)); }

double ArrodoneixAvallTolerantDouble(double x) { return AvallTolerant(x, EPSILON_DOUBLE); }

float ArrodoneixAmuntTolerant(float x) { return AmuntTolerant(x, static_cast<float>(EPSILON_FLOAT)); }

double ArrodoneixAmuntTolerantDouble(double x) { return AmuntTolerant(x, EPSILON_DOUBLE); }

double ArrodoneixAvallToleranciaFloat(double x) { return AvallTolerant(x, EPSILON_FLOAT); }

double ArrodoneixAmuntToleranciaFloat(double x) { return AmuntTolerant(x, EPSILON_FLOAT); }

float ModulTolerantFloat(float a, float b) { return ModulTolerant(a, b, static_cast<float>(EPSILON_FLOAT)); }

double ModulTolerantDouble(double a, double b) { return ModulTolerant(a, b, EPSILON_DOUBLE); }

double ArrodoneixAValorRodo(double x)
{
    // Written as a negated comparison so that NaN is returned unchanged too, along with zero,
    // negatives and tiny values; log10 below needs a positive finite x.
    if (!(x >= 1e-20) || std::isinf(x))
        return x;
    // x = g * 10^e with g from 100 to 1000; g is taken to the next step.
    struct Pas {
        double fins_a;
        double pas;
    };
    static constexpr Pas passos[] = {{112, 100}, {137, 125}, {165, 150}, {187, 175}, {212, 200},
                                     {275, 250}, {325, 300}, {375, 350}, {450, 400}, {550, 500},
                                     {675, 600}, {775, 750}, {900, 800}};
    int e = static_cast<int>(std::floor(std::log10(x))) - 2;
    // Negative powers of ten are not exact: divide by the positive one.
    double potencia = std::pow(10.0, std::abs(e));
    double g = e >= 0 ? x / potencia : x * potencia;
    double pas = 1000;
    // Limits are exclusive and ascending, so the first match wins; from 900 up, pas stays 1000.
    // For x = 1234, e is 1 and g is 123.4, which falls under 137 and gives 125, so the result is
    // 1250.
    for (const Pas& p : passos) {
        if (g < p.fins_a) {
            pas = p.pas;
            break;
        }
    }
    return e >= 0 ? pas * potencia : pas / potencia;
}

// --- Minimum and maximum -----------------------------------------------------

namespace {

// When the comparison is false b is returned, which includes a NaN on either side; the order of
// the arguments therefore matters for reals. Maxim does the same.
template <typename T>
T Minim(T a, T b)
{
    return a < b ? a : b;
}

template <typename T>
T Maxim(T a, T b)
{
    return a > b ? a : b;
}

}  // namespace

uint8_t DonaMinimUChar(uint8_t a, uint8_t b) { return Minim(a, b); }
uint8_t DonaMaximUChar(uint8_t a, uint8_t b) { return Maxim(a, b); }
int16_t DonaMinimShort(int16_t a, int16_t b) { return Minim(a, b); }
int16_t DonaMaximShort(int16_t a, int16_t b) { return Maxim(a, b); }
uint16_t DonaMinimUShort(uint16_t a, uint16_t b) { return Minim(a, b); }
uint16_t DonaMaximUShort(uint16_t a, uint16_t b) { return Maxim(a, b); }
int32_t DonaMinimInt(int32_t a, int32_t b) { return Minim(a, b); }
int32_t DonaMaximInt(int32_t a, int32_t b) { return Maxim(a, b); }
uint32_t DonaMinimUInt(uint32_t a, uint32_t b) { return Minim(a, b); }
uint32_t DonaMaximUInt(uint32_t a, uint32_t b) { return Maxim(a, b); }
int32_t DonaMinimLong(int32_t a, int32_t b) { return Minim(a, b); }
int32_t DonaMaximLong(int32_t a, int32_t b) { return Maxim(a, b); }
uint32_t DonaMinimULong(uint32_t a, uint32_t b) { return Minim(a, b); }
uint32_t DonaMaximULong(uint32_t a, uint32_t b) { return Maxim(a, b); }
float DonaMinimFloat(float a, float b) { return Minim(a, b); }
float DonaMaximFloat(float a, float b) { return Maxim(a, b); }
double DonaMinimDouble(double a, double b) { return Minim(a, b); }
double DonaMaximDouble(double a, double b) { return Maxim(a, b); }

// --- Tolerant equality -------------------------------------------------------

int SonDiferentsAmbToleranciaDouble(double a, double b)
{
    // A NaN makes this comparison false, so the result is 0; the variants ending in NaN treat it
    // explicitly.
    return std::fabs(a - b) > FACTOR_TOLERANCIA * EPSILON_DOUBLE * DonaMinimDouble(std::fabs(a), std::fabs(b));
}

int SonDiferentsAmbToleranciaFloat(double a, double b)
{
    return std::fabs(a - b) > FACTOR_TOLERANCIA * EPSILON_FLOAT * DonaMinimDouble(std::fabs(a), std::fabs(b));
}

int SonDiferentsAmbToleranciaDoubleNaN(double a, double b) { return DiferentsAmbNaN(a, b, EPSILON_DOUBLE); }

int SonDiferentsAmbToleranciaFloatNaN(double a, double b) { return DiferentsAmbNaN(a, b, EPSILON_FLOAT); }

int SonDiferentsAmbToleranciaFloatMax(double a, double b)
{
    // Only the exact largest float (as a float value holds it) is the mark.
    auto es_marca = [](double x) { return x == FLT_MAX || x == -FLT_MAX; };
    // A mark equals only the same mark with the same sign; no tolerance is applied to it.
    if (es_marca(a) || es_marca(b))
        return a == b ? 0 : 1;
    return SonDiferentsAmbToleranciaFloat(a, b);
}

// --- Bits, signs and ulps ----------------------------------------------------

int EsInfinitFloat(float x) { return (std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu) == 0x7F800000u; }

int EsInfinitDouble(double x)
{
    return (std::bit_cast<uint64_t>(x) & 0x7FFFFFFFFFFFFFFFULL) == 0x7FF0000000000000ULL;
}

int EsNaNFloat(float x) { return (std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu) > 0x7F800000u; }

int EsNaNDouble(double x)
{
    // With the sign bit cleared, infinity is the pattern with all exponent bits set and no
    // fraction; anything above it is a NaN.
    return (std::bit_cast<uint64_t>(x) & 0x7FFFFFFFFFFFFFFFULL) > 0x7FF0000000000000ULL;
}

int DonaSigneFloat(float x)
{
    if (x == 0 || EsNaNFloat(x))
        return 0;
    return std::signbit(x) ? -1 : 1;
}

int DonaSigneDouble(double x)
{
    if (x == 0 || EsNaNDouble(x))
        return 0;
    return std::signbit(x) ? -1 : 1;
}

// Values within n x eps of zero are equal to each other whatever their sign or ulp distance, and
// differ from anything outside that band. Beyond it, finite values of the same sign may be up to n
// representable steps apart: 1.0f and the next float are 1 apart. Opposite signs and infinities
// fall to the exact comparison, and NaN differs even from NaN.
int SonDiferentsEnULPsFloat(float a, float b, int n, float eps)
{
    float t = static_cast<float>(n) * eps;
    if (std::fabs(a) <= t)
        return std::fabs(b) <= t ? 0 : 1;
    if (std::fabs(b) <= t)
        return 1;
    if (!EsInfinitFloat(a) && !EsInfinitFloat(b)) {
        if (EsNaNFloat(a) || EsNaNFloat(b))
            return 1;
        if (DonaSigneFloat(a) == DonaSigneFloat(b))
            return std::llabs(OrdreFloat(a) - OrdreFloat(b)) > n ? 1 : 0;
    }
    return a == b ? 0 : 1;
}

int SonDiferentsEnULPsDouble(double a, double b, int n, double eps)
{
    double t = n * eps;
    if (std::fabs(a) <= t)
        return std::fabs(b) <= t ? 0 : 1;
    if (std::fabs(b) <= t)
        return 1;
    if (!EsInfinitDouble(a) && !EsInfinitDouble(b)) {
        if (EsNaNDouble(a) || EsNaNDouble(b))
            return 1;
        // Same sign: both orders lie on one side of zero, so the difference fits.
        if (DonaSigneDouble(a) == DonaSigneDouble(b))
            return std::llabs(OrdreDouble(a) - OrdreDouble(b)) > n ? 1 : 0;
    }
    return a == b ? 0 : 1;
}

int SonDiferentsFloat25ULPs(float a, float b)
{
    return SonDiferentsEnULPsFloat(a, b, 25, static_cast<float>(EPSILON_FLOAT));
}

int SonDiferentsDoubleComFloat25ULPs(double a, double b)
{
    // Narrowing first makes the steps those of float; doubles beyond the float range with the same
    // sign become the same infinity and compare equal.
    return SonDiferentsEnULPsFloat(AFloat(a), AFloat(b), 25, static_cast<float>(EPSILON_DOUBLE));
}
