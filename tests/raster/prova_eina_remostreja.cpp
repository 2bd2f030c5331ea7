// The remostreja tool: resampling by the linear stretch worked out here, the
// destination's NODATA, kernel values at positions read from stdin,
// shrinking by a factor, and its exit codes.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "prova_dudode_comu.h"

namespace {

class ProvaEinaRemostreja : public ProvaDudode {
protected:
    ResultatOrdre Eina(std::vector<std::string> arguments, const std::string& entrada = "") const
    {
        arguments.insert(arguments.begin(), SistemaProva::DirectoriBinaris() + "/remostreja");
        return ExecutaOrdre(arguments, entrada);
    }
    std::string Cami(const std::string& nom) const { return (Arrel() / nom).string(); }
    void EscriuRaster(const std::string& nom, const std::vector<double>& valors, int32_t ncol, TipusCellaIMG tipus)
    {
        FitxerProva f = Fitxer(nom);
        ASSERT_TRUE(f);
        const int32_t nfil = static_cast<int32_t>(valors.size() / static_cast<size_t>(ncol));
        for (int32_t r = 0; r < nfil; ++r)
            ASSERT_EQ(EscriuFilaIMGDouble(f.get(), valors.data() + static_cast<size_t>(r) * ncol, 1, ncol, tipus,
                                          (static_cast<uint32_t>(ncol) + 7) / 8),
                      0);
    }
    std::vector<double> LlegeixRaster(const std::string& nom, int32_t ncol, int32_t nfil, TipusCellaIMG tipus)
    {
        FitxerProva f(std::fopen(Cami(nom).c_str(), "rb"), std::fclose);
        EXPECT_TRUE(f);
        std::vector<double> v(static_cast<size_t>(ncol) * nfil);
        for (int32_t r = 0; f && r < nfil; ++r)
            EXPECT_EQ(LlegeixFilaIMGDouble(f.get(), v.data() + static_cast<size_t>(r) * ncol, ncol, tipus,
                                           (static_cast<uint32_t>(ncol) + 7) / 8),
                      0);
        return v;
    }
};

// A 4 x 4 source of distinct values, row after row from the top.
std::vector<double> Font4x4()
{
    std::vector<double> v;
    for (int i = 0; i < 16; ++i)
        v.push_back(10 + 3 * i);
    return v;
}

TEST_F(ProvaEinaRemostreja, NearestNeighbourFollowsTheLinearStretch)
{
    const std::vector<double> font = Font4x4();
    EscriuRaster("f.img", font, 4, IMG_LONG);
    // Source 100..140 x 200..240 (10 m cells); destination 105..135 x
    // 205..235 in 6 x 5 cells: kx = 40 / 30, bx = 140 - kx * 135.
    const ResultatOrdre r =
        Eina({Cami("f.img"), Cami("d.img"), "--env-origen", "100", "140", "200", "240", "--mida-origen", "4", "4",
              "--tipus-origen", "3", "--env-desti", "105", "135", "205", "235", "--mida-desti", "6", "5"});
    ASSERT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "0 6 5 0 0\n");
    const double kx = 40.0 / 30, bx = 140 - kx * 135, ky = 40.0 / 30, by = 240 - ky * 235;
    std::vector<double> esperat;
    for (int f = 0; f < 5; ++f)
        for (int c = 0; c < 6; ++c) {
            const double X = 105 + (c + 0.5) * 5, Y = 235 - (f + 0.5) * 6;
            const int col = static_cast<int>(std::floor((kx * X + bx - 100) / 10));
            const int fil = static_cast<int>(std::floor((240 - (ky * Y + by)) / 10));
            esperat.push_back(font[static_cast<size_t>(fil * 4 + col)]);
        }
    EXPECT_EQ(LlegeixRaster("d.img", 6, 5, IMG_LONG), esperat);

    // The same source into bytes through the bilinear kernel, at the same
    // envelope doubled: the interior is the mean of four cells.
    const ResultatOrdre b = Eina({Cami("f.img"), Cami("b.img"), "--mida-origen", "4", "4", "--tipus-origen", "3",
                                  "--tipus-desti", "1", "--cel-desti", "0.5", "0.5", "--metode", "bilineal"});
    ASSERT_EQ(b.codi, 0);
    EXPECT_EQ(b.sortida, "0 8 8 0 0\n");
    const std::vector<double> d = LlegeixRaster("b.img", 8, 8, IMG_BYTE);
    // Destination cell (3, 3) has its centre at source (1.75, 1.75): weights
    // 0.75 / 0.25 about the centres 1.5 and 2.5 in both directions.
    const double v = (font[5] * 0.75 + font[6] * 0.25) * 0.75 + (font[9] * 0.75 + font[10] * 0.25) * 0.25;
    EXPECT_NEAR(d[3 * 8 + 3], v, 0.5 + 1e-9);
}

TEST_F(ProvaEinaRemostreja, NodataInAndOut)
{
    std::vector<double> font = Font4x4();
    font[5] = 99;
    EscriuRaster("f.img", font, 4, IMG_BYTE);
    const ResultatOrdre r = Eina({Cami("f.img"), Cami("d.img"), "--mida-origen", "4", "4", "--nodata-origen", "99",
                                  "--nodata-desti", "250", "--mida-desti", "8", "8"});
    ASSERT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "0 8 8 1 250\n");
    const std::vector<double> d = LlegeixRaster("d.img", 8, 8, IMG_BYTE);
    for (int f = 0; f < 8; ++f)
        for (int c = 0; c < 8; ++c) {
            const double font_v = font[static_cast<size_t>((f / 2) * 4 + c / 2)];
            EXPECT_EQ(d[static_cast<size_t>(f * 8 + c)], font_v == 99 ? 250 : font_v) << f << " " << c;
        }
}

TEST_F(ProvaEinaRemostreja, MostraGivesKernelValues)
{
    // A 3 x 2 raster of doubles and the same of bytes.
    const std::vector<double> v = {10, 20, 30, 40, 50, 60.5};
    EscriuRaster("d.img", v, 3, IMG_DOUBLE);
    ResultatOrdre r = Eina({"mostra", Cami("d.img"), "3", "2", "8", "vei"}, "0.2 0.9\n2.99 1.01\n");
    ASSERT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "10\n60.5\n");
    r = Eina({"mostra", Cami("d.img"), "3", "2", "8", "bilineal"}, "1 0.5\n1.5 1\n");
    ASSERT_EQ(r.codi, 0);
    // Between the centres of 10 and 20; then on the centre of column 1,
    // between the rows of 20 and 50.
    EXPECT_EQ(r.sortida, "15\n35\n");
    r = Eina({"mostra", Cami("d.img"), "3", "2", "8", "vei", "--nodata", "60.5"}, "2.5 1.5\n");
    ASSERT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "-inf\n");

    EscriuRaster("b.img", {1, 2, 3, 4, 5, 6}, 3, IMG_BYTE);
    r = Eina({"mostra", Cami("b.img"), "3", "2", "1", "vei"}, "1.5 1.5\n");
    ASSERT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "5\n");
    // No kernel for a type the table does not hold.
    EXPECT_EQ(Eina({"mostra", Cami("b.img"), "3", "2", "200", "vei"}, "1 1\n").codi, 1);
    // A line that is not two finite numbers is refused, named by its number,
    // after the lines before it: a word holding a NUL, NaN, an infinity.
    for (const std::string& mala : {std::string("1 1\0x\n", 6), std::string("nan 1\n"), std::string("1 inf\n")}) {
        r = Eina({"mostra", Cami("b.img"), "3", "2", "1", "vei"}, "1.5 1.5\n" + mala);
        EXPECT_EQ(r.codi, 2) << mala;
        EXPECT_EQ(r.sortida, "5\n") << mala;
        EXPECT_NE(r.errors.find("line 2: not a position"), std::string::npos) << r.errors;
    }
}

TEST_F(ProvaEinaRemostreja, CanviaMidaShrinksAndRefusesFactorOne)
{
    const std::string img = "f.img";
    std::vector<double> v;
    for (int i = 0; i < 16; ++i)
        v.push_back(i);
    EscriuRaster(img, v, 4, IMG_BYTE);
    EscriuFitxer("fI.rel", "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n"
                           "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=4\nrows=4\n"
                           "[EXTENT]\nMinX=1000\nMaxX=1040\nMinY=1960\nMaxY=2000\n"
                           "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=b\n[ATTRIBUTE_DATA:b]\nNomFitxer=f.img\n"
                           "TipusCompressio=byte\nmin=0\nmax=15\n");
    ResultatOrdre r = Eina({"canvia-mida", Cami("f.img"), Cami("m.img"), "-2"});
    ASSERT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "0\n");
    // Blocks {0,1,4,5} {2,3,6,7} {8,9,12,13} {10,11,14,15}: means rounded.
    EXPECT_EQ(LlegeixRaster("m.img", 2, 2, IMG_BYTE), (std::vector<double>{3, 5, 11, 13}));
    r = Eina({"canvia-mida", Cami("f.img"), Cami("c.img"), "-2", "central"});
    ASSERT_EQ(r.codi, 0);
    r = Eina({"canvia-mida", Cami("f.img"), Cami("g.img"), "2", "--qualitat", "90"});
    ASSERT_EQ(r.codi, 0);
    EXPECT_EQ(LlegeixRaster("g.img", 8, 8, IMG_BYTE)[8 * 2 + 3], 5);

    r = Eina({"canvia-mida", Cami("f.img"), Cami("u.img"), "1"});
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(r.sortida, "");  // a failure prints no answer
    EXPECT_FALSE(std::filesystem::exists(Arrel() / "u.img"));
}

TEST_F(ProvaEinaRemostreja, ExitCodes)
{
    EscriuRaster("f.img", Font4x4(), 4, IMG_BYTE);
    const std::string f = Cami("f.img"), d = Cami("d.img");
    const std::vector<std::vector<std::string>> us = {
        {},
        {f},
        {f, d},  // no source size
        {f, d, "--mida-origen", "4"},
        {f, d, "--mida-origen", "4", "4", "--metode", "lineal"},
        {f, d, "--mida-origen", "4", "4", "--env-desti", "1", "0", "0", "1"},
        {f, d, "--mida-origen", "4", "4", "--sr-origen", "EPSG:32631"},
        {f, d, "--mida-origen", "4", "4", "--qualitat", "x"},
        {f, d, "--mida-origen", "4", "4", "--desconeguda"},
        {"mostra", f, "4", "4", "1"},
        {"mostra", f, "4", "4", "1", "cap"},
        {"canvia-mida", f, d},
        {"canvia-mida", f, d, "-2", "mediana"},
    };
    for (const auto& a : us) {
        const ResultatOrdre r = Eina(a);
        EXPECT_EQ(r.codi, 2) << (a.empty() ? "" : a.back());
        EXPECT_EQ(r.sortida, "");
    }
    EXPECT_FALSE(std::filesystem::exists(Arrel() / "d.img"));
    // A missing source is the library's failure.
    const ResultatOrdre r = Eina({Cami("cap.img"), d, "--mida-origen", "4", "4"});
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(r.sortida, "");
    EXPECT_EQ(Eina({"mostra", Cami("cap.img"), "4", "4", "1", "vei"}, "1 1\n").codi, 1);
}

}  // namespace
