// Numbers: rounding, tolerant floor, ceiling and modulus, round scale values,
// minimum and maximum per type, and tolerant and ulp comparisons of reals.
// Reals are never compared with ==: two values are equal when
// |a - b| <= 25 * eps * min(|a|, |b|), eps that of float or double.
#pragma once
#include <cstdint>

inline constexpr double EPSILON_DOUBLE = 0x1p-52;
inline constexpr double EPSILON_FLOAT = 0x1p-23;
inline constexpr double FACTOR_TOLERANCIA = 25;

// --- Rounding ----------------------------------------------------------------

// Nearest integer, halves away from zero; clamped to the 32-bit range (NaN 0).
int32_t ArrodoneixAEnter(double x);
int32_t ArrodoneixALong(double x);
// Nearest whole real, halves away from zero, exactly (no tolerance: the
// double just below a half is nearer the whole number below it).
double ArrodoneixReal(double x);
// floor(x), or the integer just above when x lies a hair below it.
float ArrodoneixAvallTolerant(float x);
double ArrodoneixAvallTolerantDouble(double x);
// ceil(x), or the integer just below when x lies a hair above it.
float ArrodoneixAmuntTolerant(float x);
double ArrodoneixAmuntTolerantDouble(double x);
// The same two in double precision with the float tolerance (25 float
// epsilons), for counts of cells whose real values exceed a float's digits.
double ArrodoneixAvallToleranciaFloat(double x);
double ArrodoneixAmuntToleranciaFloat(double x);
// fmod(a, b), but 0 when the remainder is within the tolerance of 0 or of b.
float ModulTolerantFloat(float a, float b);
double ModulTolerantDouble(double a, double b);
// The nearest step of the scale 100, 125, 150, 175, 200, 250, 300, 350, 400,
// 500, 600, 750, 800, 1000 times a power of ten; x below 1e-20 unchanged.
double ArrodoneixAValorRodo(double x);

// --- Minimum and maximum (equal values give the second argument) -------------

uint8_t DonaMinimUChar(uint8_t a, uint8_t b);
uint8_t DonaMaximUChar(uint8_t a, uint8_t b);
int16_t DonaMinimShort(int16_t a, int16_t b);
int16_t DonaMaximShort(int16_t a, int16_t b);
uint16_t DonaMinimUShort(uint16_t a, uint16_t b);
uint16_t DonaMaximUShort(uint16_t a, uint16_t b);
int32_t DonaMinimInt(int32_t a, int32_t b);
int32_t DonaMaximInt(int32_t a, int32_t b);
uint32_t DonaMinimUInt(uint32_t a, uint32_t b);
uint32_t DonaMaximUInt(uint32_t a, uint32_t b);
int32_t DonaMinimLong(int32_t a, int32_t b);
int32_t DonaMaximLong(int32_t a, int32_t b);
uint32_t DonaMinimULong(uint32_t a, uint32_t b);
uint32_t DonaMaximULong(uint32_t a, uint32_t b);
float DonaMinimFloat(float a, float b);
float DonaMaximFloat(float a, float b);
double DonaMinimDouble(double a, double b);
double DonaMaximDouble(double a, double b);

// --- Tolerant equality: 1 when the values differ, 0 when they count as equal -

int SonDiferentsAmbToleranciaDouble(double a, double b);
int SonDiferentsAmbToleranciaFloat(double a, double b);
// NaN equals NaN only, an infinity only the same infinity.
int SonDiferentsAmbToleranciaDoubleNaN(double a, double b);
int SonDiferentsAmbToleranciaFloatNaN(double a, double b);
// The largest float and its negative play the part of the infinities.
int SonDiferentsAmbToleranciaFloatMax(double a, double b);

// --- Bits, signs and ulps ----------------------------------------------------

int EsInfinitFloat(float x);
int EsInfinitDouble(double x);
int EsNaNFloat(float x);
int EsNaNDouble(double x);
// 0 for zero and NaN; -1 when the sign bit is set, 1 otherwise.
int DonaSigneFloat(float x);
int DonaSigneDouble(double x);
// Differ by more than n ulps; values within n * eps of zero count as zero.
int SonDiferentsEnULPsFloat(float a, float b, int n, float eps);
int SonDiferentsEnULPsDouble(double a, double b, int n, double eps);
int SonDiferentsFloat25ULPs(float a, float b);
int SonDiferentsDoubleComFloat25ULPs(double a, double b);
