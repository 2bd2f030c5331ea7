// Units of measure: factors, names and aliases, normalising, area units of
// length units, and the user's display units from the parameter file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "general/unitats.h"

namespace {

// Texts are ANSI 1252: "µ" 0xB5, "°" 0xB0, "²" 0xB2.
#define QUADRAT "\xB2"
// A macro, so that it joins neighbouring literals: GRAU QUADRAT becomes the two bytes B0 B2. In
// GRAU "2" the split matters, since "\xB02" would be read as one hex escape.
#define GRAU "\xB0"

// The margin is relative, 1e-13 of the expected value: about 1e-8 for 111136.5443079. An expected
// 0 would leave no margin at all.
void EsperaProper(double esperat, double obtingut)
{
    EXPECT_NEAR(obtingut, esperat, std::fabs(esperat) * 1e-13) << "expected " << esperat;
}

TEST(Unitats, LengthFactors)
{
    // factor is how many units a make one unit de, so km to ft is 1000 / 0.3048.
    struct Cas {
        const char* de;
        const char* a;
        int resultat;
        double factor;
    };
    const Cas casos[] = {
        {"km", "m", 1, 1000},
        {"Km", "ft", 1, 1000 / 0.3048},
        {"M", "cm", 1, 100},
        {"nm", "\xB5m", 1, 1e-3},
        {"\"", "ft", 1, 0.0254 / 0.3048},
        {"''", "inch", 1, 1},
        {"'", "yd", 1, 0.3048 / 0.9144},
        {"milla terrestre", "m", 1, 1609.3},
        {"milles n\xE0utiques", "km", 1, 1.852},
        {GRAU, "m", 1, 111136.5443079},
        {"\xF8", "degree", 1, 1},
        {"EPSG:9002", "EPSG:9001", 1, 0.3048},
        {"EPSG:9015", "NM", 1, 1},
        {"DaM", "Dm", 1, 100},
        // Identical texts give exactly 1, known or not.
        {"xyz", "xyz", 1, 1},
        // Unknown on either side: 0 and the factor 1.
        {"m", "metre", 0, 1},
        {"metre", "m", 0, 1},
        {"KM", "km ", 0, 1},
        {"M2", "m", 0, 1},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(std::string(cas.de) + " -> " + cas.a);
        // No row expects -7, so a call that leaves factor unwritten fails too; unknown units must
        // still store 1.
        double factor = -7;
        EXPECT_EQ(DonaFactorConversioLongitud(cas.de, factor, cas.a), cas.resultat);
        EsperaProper(cas.factor, factor);
    }
    double factor = 0;
    ASSERT_EQ(DonaFactorConversioLongitud("km", factor, "m"), 1);
    // A quantity in the first unit is multiplied by the factor, not divided: 2.5 km * 1000 = 2500
    // m.
    EXPECT_DOUBLE_EQ(2.5 * factor, 2500);
}

TEST(Unitats, AreaFactors)
{
    // Area factors run the same way, from de to a: one ac is 0.0001 / 0.000247107, about 0.4047
    // ha. Two aliases of one unit, such as "sq inch" and "inches^2", give 1.
    struct Cas {
        const char* de;
        const char* a;
        int resultat;
        double factor;
    };
    const Cas casos[] = {
        {"ha", "m" QUADRAT, 1, 10000},
        {"hect\xE0rea", "a", 1, 100},
        {"KM2", "hm" QUADRAT, 1, 100},
        {"sq. feet", "m" QUADRAT, 1, 0.09290304},
        {"pies" QUADRAT, "ft" QUADRAT, 1, 1},
        {"sq.yards", "ft" QUADRAT, 1, 9},
        {"sq inch", "inches^2", 1, 1},
        {"\xF8\xFD", GRAU QUADRAT, 1, 1},
        {GRAU "2", "g^2", 1, 1},
        {"M.T.^2", "S.M." QUADRAT, 1, 1},
        {"\xE0rees", "dam" QUADRAT, 1, 1},
        {"ac", "ha", 1, 0.0001 / 0.000247107},
        // Lower-case metric forms are no aliases; "m2" is no area unit.
        {"m2", "m" QUADRAT, 0, 1},
        {"cm2", "m" QUADRAT, 0, 1},
        // Not every word has every form.
        {"deg" QUADRAT, "m" QUADRAT, 0, 1},
        {"sq pie", "m" QUADRAT, 0, 1},
        {"sq. ft", "m" QUADRAT, 0, 1},  // "ft" is no area word
        {"sq. NM", "m" QUADRAT, 0, 1},
        {"km", "m" QUADRAT, 0, 1},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(std::string(cas.de) + " -> " + cas.a);
        // Set again for each row, so that the factor of an earlier row cannot pass for this one's.
        double factor = -7;
        EXPECT_EQ(DonaFactorConversioArea(cas.de, factor, cas.a), cas.resultat);
        EsperaProper(cas.factor, factor);
    }
}

TEST(Unitats, IndexOfNamesAndAliasPositions)
{
    // index is a position in one of two separate numberings, the unit names and their aliases:
    // "nm" and "Cm" both give 0. Inserting or reordering table entries shifts these numbers, so
    // the rows have to follow the tables.
    struct Cas {
        const char* text;
        int resultat;
        int index;
    };
    const Cas longituds[] = {
        {"nm", 1, 0},         {"\xB5m", 1, 1},     {GRAU, 1, 14},     {"S.M.", 1, 12},
        {"Cm", 1, 0},         {"M", 1, 12},        {"inch", 1, 9},    {"inches", 1, 14},
        {"feet", 1, 22},      {"'", 1, 28},        {"yardas", 1, 34}, {"M.T.", 1, 46},
        {"MN", 1, 55},        {"\xF8", 1, 63},     {"g", 1, 64},      {"EPSG:9015", 1, 67},
        {"km2", 0, -1},       {"", 0, -1},         {"Inch", 0, -1},   {"milla nautica", 0, -1},
    };
    for (const Cas& cas : longituds) {
        SCOPED_TRACE(cas.text);
        // Starting at -1, this accepts for an unknown text both an index left alone and one set to
        // -1.
        int index = -1;
        EXPECT_EQ(EsUnitatLongitud(cas.text, &index), cas.resultat);
        EXPECT_EQ(index, cas.index);
    }
    // Areas: 23 words with six forms, 6 with five, 20 with three, 13 with two,
    // then the plain words.
    const Cas arees[] = {
        {"nm" QUADRAT, 1, 0},       {"ha", 1, 17},           {"ac", 1, 15},
        {"Cm2", 1, 0},              {"Cm" QUADRAT, 1, 5},    {"sq. Dm", 1, 9},
        {"M" QUADRAT, 1, 77},       {"inches2", 1, 78},      {"SM" QUADRAT, 1, 137},
        {"inch2", 1, 138},          {"deg^2", 1, 164},       {"sq.deg", 1, 167},
        {"polzada2", 1, 168},       {"M.T.^2", 1, 226},      {"milla n\xE0utica" "2", 1, 228},
        {"g^2", 1, 253},            {"are", 1, 254},         {"\xE0rees", 1, 259},
        {"hectare", 1, 260},        {"hectareas", 1, 268},   {"\xF8\xFD", 1, 269},
        {"M.T." QUADRAT, 1, 227},   {"sq polzada", 0, -1},   {"NM" QUADRAT, 0, -1},
        {"m2", 0, -1},              {"sq m", 0, -1},         {"M^3", 0, -1},
    };
    // The blocks of aliases therefore begin at 0, 23 * 6 = 138, 138 + 6 * 5 = 168, 168 + 20 * 3 =
    // 228 and 228 + 13 * 2 = 254; inch2, polzada2 and are stand at 138, 168 and 254.
    for (const Cas& cas : arees) {
        SCOPED_TRACE(cas.text);
        int index = -1;
        EXPECT_EQ(EsUnitatArea(cas.text, &index), cas.resultat);
        EXPECT_EQ(index, cas.index);
    }
    // The index is optional: with a null pointer only the result comes back.
    EXPECT_EQ(EsUnitatLongitud("km", nullptr), 1);
}

TEST(Unitats, Normalising)
{
    // mida counts the closing zero as well: 3 leaves two characters, so "S.M." is cut to "S." and
    // the result is still 1.
    struct Cas {
        bool area;
        const char* text;
        size_t mida;
        int resultat;
        const char* esperat;
    };
    const Cas casos[] = {
        {false, "Km", 66, 1, "km"},
        {false, "km", 66, 1, "km"},
        {false, "feet", 66, 1, "ft"},
        {false, "milla n\xE1utica", 66, 1, "N.M."},
        {false, "grados", 66, 1, GRAU},
        {false, "statute mile", 3, 1, "S."},  // bounded copy
        {false, "xyz", 66, 0, "xyz"},
        {false, "m" QUADRAT, 66, 0, "m" QUADRAT},
        {true, "sq. foot", 66, 1, "ft" QUADRAT},
        {true, "hectareas", 66, 1, "ha"},
        {true, "\xF8\xFD", 66, 1, GRAU QUADRAT},
        {true, "DAM^2", 66, 1, "dam" QUADRAT},
        {true, "ac", 66, 1, "ac"},
        {true, "m", 66, 0, "m"},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.text);
        // The text is rewritten in place, hence a fresh copy for each row; an unknown unit keeps
        // its text and gives 0.
        std::string text = cas.text;
        EXPECT_EQ(cas.area ? NormalitzaUnitatArea(text, cas.mida) : NormalitzaUnitatLongitud(text, cas.mida),
                  cas.resultat);
        EXPECT_EQ(text, cas.esperat);
    }
}

TEST(Unitats, SameUnit)
{
    // Identical texts are not enough here: "xyz" twice gives 0, although the length factor between
    // them is 1.
    struct Cas {
        const char* a;
        const char* b;
        int longitud;
        int area;
    };
    const Cas casos[] = {
        {"pie", "ft", 1, 0},
        {"m", "M", 1, 0},
        {"m", "ft", 0, 0},
        {"\xF8", "graus", 1, 0},
        {"ha", "hm" QUADRAT, 0, 1},  // the same size under two names
        {"a", "dam" QUADRAT, 0, 1},
        {"M2", "m" QUADRAT, 0, 1},
        {"m", "m" QUADRAT, 0, 0},
        {"xyz", "xyz", 0, 0},  // identical, but no unit
        {"", "", 0, 0},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(std::string(cas.a) + " / " + cas.b);
        EXPECT_EQ(EsMateixaUnitatLongitud(cas.a, cas.b), cas.longitud);
        EXPECT_EQ(EsMateixaUnitatArea(cas.a, cas.b), cas.area);
        // The general check has to give exactly 1 or 0, because the result of || is compared as a
        // number.
        EXPECT_EQ(EsMateixaUnitat(cas.a, cas.b), cas.longitud || cas.area);
    }
}

TEST(Unitats, AreaUnitOfALengthUnit)
{
    // Unlike normalising, a size that is too small is refused and not cut: "km" with the
    // superscript needs three characters and the closing zero, so 3 fails.
    struct Cas {
        const char* text;
        size_t mida;
        int resultat;
        const char* esperat;  // nullptr: not checked
    };
    const Cas casos[] = {
        {"Km", 66, 1, "km" QUADRAT},
        {"degree", 66, 1, GRAU QUADRAT},
        {"\xB5m", 66, 1, "\xB5m" QUADRAT},
        {"statute miles", 66, 1, "S.M." QUADRAT},
        {"\"", 66, 1, "inch" QUADRAT},
        {"EPSG:9015", 66, 1, "N.M." QUADRAT},
        {"xyz", 66, 0, nullptr},
        {"ha", 66, 0, nullptr},
        {"", 66, 0, nullptr},
        {"km", 3, 0, nullptr},  // no room for the superscript two
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.text);
        std::string buffer;
        EXPECT_EQ(DonaUnitatAreaDeLongitud(buffer, cas.text, cas.mida), cas.resultat);
        // On failure the content of buffer is left open and only the result counts.
        if (cas.esperat) {
            EXPECT_EQ(buffer, cas.esperat);
        }
    }
}

// The two tables agree: each area unit of a length unit is the square of it.
TEST(Unitats, AreaFactorsAreSquaresOfLengthFactors)
{
    const char* const noms[] = {"nm", "\xB5m", "mm", "cm", "dm", "m", "dam", "hm",
                                "km", "inch", "ft", "yd", "S.M.", "N.M.", GRAU};
    for (const char* nom : noms) {
        SCOPED_TRACE(nom);
        std::string area;
        ASSERT_EQ(DonaUnitatAreaDeLongitud(area, nom, 66), 1);
        double longitud = 0, quadrat = 0;
        // Both factors lead to the metre and its square: for ft they are 0.3048 and 0.09290304,
        // which is 0.3048 squared.
        ASSERT_EQ(DonaFactorConversioLongitud(nom, longitud, "m"), 1);
        ASSERT_EQ(DonaFactorConversioArea(area, quadrat, "m" QUADRAT), 1);
        // Wider than the margin of EsperaProper, as squaring doubles the relative rounding error
        // of the length factor.
        EXPECT_NEAR(quadrat, longitud * longitud, longitud * longitud * 1e-12);
    }
}

}  // namespace
