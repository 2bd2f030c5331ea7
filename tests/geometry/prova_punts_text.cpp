// Lists of points as the geometria tool reads them: "X Y" text and
// little-endian doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/ordre_bytes.h"
#include "geometry/punts_text.h"

namespace {

// Checks the two readers that turn a string into points, one for text and one for raw doubles.
// Both return an optional, so a refused list (no value) stays distinct from an empty one (a value
// holding no points).
TEST(PuntsText, PairsOfRealsAcrossLines)
{
    struct Cas {
        std::string text;
        std::optional<std::vector<double>> coordenades;  // x0 y0 x1 y1 ...
    };
    // The last case gives its length, 4, so that the NUL stays in the string; built from the
    // literal alone it would be the valid "1 2".
    const Cas casos[] = {
        {"", std::vector<double>{}},
        {"0 0\n1.5 -2\n", std::vector<double>{0, 0, 1.5, -2}},
        {" 1\n2\t3\r\n4 ", std::vector<double>{1, 2, 3, 4}},
        {"0x1p3 1e2", std::vector<double>{8, 100}},
        {"1 2 3", std::nullopt},
        {"1 x", std::nullopt},
        {"1 2y", std::nullopt},
        {"1,2 3", std::nullopt},
        {std::string("1 2\0", 4), std::nullopt},
    };
    for (const Cas& c : casos) {
        const std::optional<std::vector<PuntXY>> p = LlegeixPuntsXYText(c.text);
        ASSERT_EQ(p.has_value(), c.coordenades.has_value()) << c.text;
        if (!p)
            continue;
        std::vector<double> v;
        for (const PuntXY& q : *p) {
            v.push_back(q.x);
            v.push_back(q.y);
        }
        EXPECT_EQ(v, *c.coordenades) << c.text;
    }
    // Infinities and NaN are reals as strtod reads them.
    const std::optional<std::vector<PuntXY>> no_finits = LlegeixPuntsXYText("inf nan");
    ASSERT_TRUE(no_finits && no_finits->size() == 1);
    // NaN differs even from itself, so this case cannot join the table, whose vectors are compared
    // with ==.
    EXPECT_TRUE(std::isinf((*no_finits)[0].x) && std::isnan((*no_finits)[0].y));
}

TEST(PuntsText, LittleEndianDoubles)
{
    // Two points of two 8-byte doubles each: 32 bytes.
    std::string bytes(32, '\0');
    const double v[] = {1, -2.5, 1e300, 0.125};
    for (int i = 0; i < 4; ++i)
        EscriuDoubleLE(bytes.data() + 8 * i, v[i]);
    const std::optional<std::vector<PuntXY>> p = LlegeixPuntsXYBinaris(bytes);
    ASSERT_TRUE(p && p->size() == 2);
    EXPECT_EQ((*p)[0].x, 1);
    EXPECT_EQ((*p)[0].y, -2.5);
    EXPECT_EQ((*p)[1].x, 1e300);
    EXPECT_EQ((*p)[1].y, 0.125);
    EXPECT_TRUE(LlegeixPuntsXYBinaris("") && LlegeixPuntsXYBinaris("")->empty());
    // 24 bytes are a point and a half. Like the 33 bytes below, they are refused whole instead of
    // yielding the complete points.
    EXPECT_FALSE(LlegeixPuntsXYBinaris(bytes.substr(0, 24)));
    EXPECT_FALSE(LlegeixPuntsXYBinaris(bytes + "x"));
}

}  // namespace
