// Numbers of a line as the tools read points, envelopes and positions, and
// parts of "X Y" lines split by blank lines.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "general/nombres_linia.h"

namespace {

TEST(NombresLinia, WordsAreWholeFiniteReals)
{
    struct Cas {
        std::string linia;
        size_t minim, maxim;
        bool llegida;
        std::vector<double> valors;
    };
    const Cas casos[] = {
        {"1 2", 2, 3, true, {1, 2}},
        {" -1.5\t2e3 \r", 2, 2, true, {-1.5, 2000}},
        {"1 2 3", 2, 3, true, {1, 2, 3}},
        {"", 0, 2, true, {}},
        {"1 2 3", 2, 2, false, {}},
        {"1", 2, 3, false, {}},
        {"1 x", 2, 2, false, {}},
        {"1 2x", 2, 2, false, {}},
        {"nan 1", 2, 2, false, {}},
        {"1 inf", 2, 2, false, {}},
        {"1e999 1", 2, 2, false, {}},
        {"# 1 2", 0, 3, false, {}},
        // A NUL ends no word: what comes before it is not the number.
        {std::string("1 2\0x", 5), 2, 2, false, {}},
        {std::string("1\0 2", 4), 2, 2, false, {}},
    };
    for (const Cas& c : casos) {
        std::vector<double> v;
        EXPECT_EQ(LlegeixNombresLinia(c.linia, c.minim, c.maxim, v), c.llegida) << c.linia;
        if (c.llegida) {
            EXPECT_EQ(v, c.valors) << c.linia;
        }
    }
}

TEST(NombresLinia, BlankAndCommentLines)
{
    for (const char* blanca : {"", " ", "\t\r", " \t "})
        EXPECT_TRUE(EsLiniaBlanca(blanca) && !EsLiniaComentari(blanca)) << blanca;
    for (const char* comentari : {"#", "  # x", "\t#1 2"})
        EXPECT_TRUE(EsLiniaComentari(comentari) && !EsLiniaBlanca(comentari)) << comentari;
    for (const char* altra : {"1 2", "x #", "\v"})
        EXPECT_FALSE(EsLiniaComentari(altra) || EsLiniaBlanca(altra)) << altra;
}

TEST(NombresLinia, PartsOfLinesAndRings)
{
    const std::string text = "# parts\n0 0\n0 1\n\n\n1 1\n1 2\n1 1\n \n5 5\n";
    struct Cas {
        bool anells;
        std::vector<uint32_t> parts;
        std::vector<double> punts;
    };
    const Cas casos[] = {
        {false, {2, 3, 1}, {0, 0, 0, 1, 1, 1, 1, 2, 1, 1, 5, 5}},
        // Open rings are closed with their first point, closed ones kept.
        {true, {3, 3, 1}, {0, 0, 0, 1, 0, 0, 1, 1, 1, 2, 1, 1, 5, 5}},
    };
    for (const Cas& c : casos) {
        std::istringstream entrada(text);
        std::vector<double> punts;
        std::vector<uint32_t> parts;
        ASSERT_EQ(LlegeixPartsLinies(entrada, 1, c.anells, punts, parts), 0u);
        EXPECT_EQ(parts, c.parts) << c.anells;
        EXPECT_EQ(punts, c.punts) << c.anells;
    }
    // Each coordinate scaled as read; a line that is no point named.
    std::istringstream escalat("1 2\n");
    std::vector<double> punts;
    std::vector<uint32_t> parts;
    ASSERT_EQ(LlegeixPartsLinies(escalat, 0.5, false, punts, parts), 0u);
    EXPECT_EQ(punts, (std::vector<double>{0.5, 1}));
    std::istringstream mala("0 0\n\n# x\n1 2 3\n");
    EXPECT_EQ(LlegeixPartsLinies(mala, 1, true, punts, parts), 4u);
}

}  // namespace
