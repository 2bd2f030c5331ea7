/*
 * Checks the random number functions: two uniform generators, the Gaussian one, the std::rand
 * helpers, random texts and clock seeds. The uniform and Gaussian functions take the seed by
 * reference and rewrite it as they draw, so a test follows a sequence through its own variable.
 * They also keep state between calls, which the fixture clears before and after each test so that
 * no test depends on another. A negative seed starts a sequence again. Expected values come from
 * modular powers worked out here, from std::rand itself or from statistical bounds.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "general/aleatori.h"

namespace {

class Aleatori : public ::testing::Test {
protected:
    void SetUp() override { ReiniciaAleatori(); }
    void TearDown() override { ReiniciaAleatori(); }
};

// x^k mod m, independently of the generators' Schrage arithmetic.
int64_t PotenciaModular(int64_t x, int k, int64_t m)
{
    // With the multipliers used here, 16807 and 40014, and r below 2^31, each product stays under
    // 2^47 and fits int64_t.
    int64_t r = 1;
    for (int i = 0; i < k; ++i)
        r = r * x % m;
    return r;
}

// Because llavor is a reference, a second call with the same variable goes on where the first
// stopped.
template <typename Funcio>
std::vector<float> Treu(Funcio funcio, int32_t& llavor, int n)
{
    std::vector<float> valors;
    for (int i = 0; i < n; ++i)
        valors.push_back(funcio(llavor));
    return valors;
}

}  // namespace

TEST_F(Aleatori, ParkMillerCheckValue)
{
    // From seed 1 the minimal standard generator reaches 1043618065 at step
    // 10000; the start takes 40 steps and each draw one more.
    int32_t llavor = -1;
    for (int i = 0; i < 10000 - 40; ++i)
        DonaUniformeMinimEstandard(llavor);
    EXPECT_EQ(llavor, 1043618065);
}

TEST_F(Aleatori, SchrageStepsMatchPlainArithmetic)
{
    int32_t llavor = -1;
    Treu(DonaUniformeMinimEstandard, llavor, 123);
    // The start from seed 1 plus 123 draws make 163 steps, so the seed must be 16807^163 modulo
    // 2^31 - 1.
    EXPECT_EQ(llavor, PotenciaModular(16807, 40 + 123, 2147483647));

    llavor = -7;
    for (int i = 0; i < 500; ++i)
        DonaUniformeCombinat(llavor);
    // Seed -7 starts from 7, hence the factor 7 before the power for 540 steps; the product still
    // fits int64_t.
    EXPECT_EQ(llavor, 7 * PotenciaModular(40014, 40 + 500, 2147483563) % 2147483563);
}

TEST_F(Aleatori, UniformSequencesRepeatAndContinue)
{
    for (auto funcio : {DonaUniformeMinimEstandard, DonaUniformeCombinat}) {
        int32_t llavor = -1;
        std::vector<float> primera = Treu(funcio, llavor, 100);
        llavor = -1;  // a negative seed starts again
        std::vector<float> segona = Treu(funcio, llavor, 50);
        std::vector<float> resta = Treu(funcio, llavor, 50);  // the same variable goes on
        segona.insert(segona.end(), resta.begin(), resta.end());
        EXPECT_EQ(primera, segona);

        llavor = -2;
        EXPECT_NE(Treu(funcio, llavor, 100), primera);
    }
}

TEST_F(Aleatori, UniformDeviatesLieInsideTheInterval)
{
    for (auto funcio : {DonaUniformeMinimEstandard, DonaUniformeCombinat}) {
        int32_t llavor = -12345;
        double suma = 0;
        const int n = 20000;
        for (int i = 0; i < n; ++i) {
            float u = funcio(llavor);
            ASSERT_GT(u, 0.0f);
            ASSERT_LT(u, 1.0f);
            suma += u;
        }
        // The mean of 20000 uniform draws has a standard deviation of about 0.002, so 0.01 leaves
        // some five deviations, and the fixed seed makes the outcome repeatable.
        EXPECT_NEAR(suma / n, 0.5, 0.01);
    }
}

TEST_F(Aleatori, FirstPositiveSeedOfTheMinimalStandard)
{
    // Before any draw a positive seed starts from 1, as -1 does.
    int32_t llavor = 999;
    float amb_positiva = DonaUniformeMinimEstandard(llavor);
    llavor = -1;
    EXPECT_EQ(DonaUniformeMinimEstandard(llavor), amb_positiva);

    // The combined generator keeps a positive seed and still gives deviates.
    ReiniciaAleatori();
    // The draws above left state behind; after the reset 999 is again a first seed.
    llavor = 999;
    for (float u : Treu(DonaUniformeCombinat, llavor, 100)) {
        EXPECT_GT(u, 0.0f);
        EXPECT_LT(u, 1.0f);
    }
}

TEST_F(Aleatori, GaussianPairsAndMoments)
{
    int32_t llavor = -3;
    // One draw makes two deviates: this call returns the first and keeps the second.
    DonaGaussiana(llavor);
    int32_t despres_primera = llavor;
    DonaGaussiana(llavor);  // the waiting spare: nothing drawn
    EXPECT_EQ(llavor, despres_primera);
    DonaGaussiana(llavor);
    EXPECT_NE(llavor, despres_primera);

    // A negative seed drops a waiting spare and starts again.
    llavor = -3;
    float primera = DonaGaussiana(llavor);
    llavor = -3;
    // The call before left a spare waiting, so this equality fails if the negative seed does not
    // drop it.
    EXPECT_EQ(DonaGaussiana(llavor), primera);

    double suma = 0, quadrats = 0;
    const int n = 40000;
    for (int i = 0; i < n; ++i) {
        double g = DonaGaussiana(llavor);
        suma += g;
        quadrats += g * g;
    }
    double mitjana = suma / n;
    // For 40000 draws the mean deviates by about 0.005 and the variance by about 0.007, so both
    // bounds are wide.
    EXPECT_NEAR(mitjana, 0, 0.03);
    EXPECT_NEAR(quadrats / n - mitjana * mitjana, 1, 0.05);
}

TEST_F(Aleatori, BasicGeneratorBoundsAndRanges)
{
    std::srand(5);
    EXPECT_EQ(DonaAleatoriMenorQue(0), 0u);  // draws nothing
    // If the call with bound 0 had used std::rand, this would be the second value after srand(5),
    // not the first.
    int seguent = std::rand();
    std::srand(5);
    EXPECT_EQ(seguent, std::rand());

    std::srand(7);
    int esperat = std::rand() % 1000;
    std::srand(7);
    EXPECT_EQ(DonaAleatoriMenorQue(1000), static_cast<uint32_t>(esperat));

    for (int i = 0; i < 1000; ++i) {
        EXPECT_LT(DonaAleatoriMenorQue(7), 7u);
        double r = DonaRealAleatoriEntre(2, 5);
        EXPECT_GE(r, 2);
        EXPECT_LE(r, 5);
    }
    // Equal bounds must give the bound itself, exactly.
    EXPECT_EQ(DonaRealAleatoriEntre(3, 3), 3);
}

TEST_F(Aleatori, RandomTexts)
{
    EXPECT_EQ(DonaTextAleatori(0), "");
    std::string text = DonaTextAleatori(4);
    ASSERT_EQ(text.size(), 4u);
    std::set<char> vistos;
    // 8000 characters over 36 symbols, some 222 of each if evenly spread, so a symbol that does
    // not turn up points to a wrong range.
    for (int i = 0; i < 2000; ++i)
        for (char c : DonaTextAleatori(4)) {
            ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << c;
            vistos.insert(c);
        }
    EXPECT_EQ(vistos.size(), 36u);
}

TEST_F(Aleatori, SeedsChangeFromCallToCall)
{
    InicialitzaAleatoriRellotge();
    uint32_t primera = DonaLlavorAleatoria(0);
    uint32_t segona = DonaLlavorAleatoria(0);
    // Below 2^31 - 1, so the seed also fits a positive int32_t.
    EXPECT_LT(primera, 2147483647u);
    EXPECT_LT(segona, 2147483647u);
    EXPECT_NE(primera, segona);  // the last seed enters the next one
}
