// Sampling kernels: selector, positions, nearest, bilinear, bicubic,
// categorical and the tolerant family, against the formulas worked out here.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "raster/interpola.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A band of cells given row after row, from the top row, with its view.
template <typename T>
struct Banda {
    std::vector<T> cel;
    T nodata{};
    BandaEnMemoria vista;

    Banda(int ncol, int nfil, std::vector<T> cel_, bool te_nodata = false, T nodata_ = T{})
        : cel(std::move(cel_)), nodata(nodata_)
    {
        EXPECT_EQ(cel.size(), static_cast<size_t>(ncol) * nfil);
        vista.Dades = cel.data();
        vista.NCol = ncol;
        vista.NFil = nfil;
        vista.TeNODATA = te_nodata;
        vista.NODATA = &nodata;
    }
    double operator()(FuncioInterpolacio f, double x, double y) const
    {
        const double p[2] = {x, y};
        return f(p, vista);
    }
};

// Every row the same: the columns given.
template <typename T>
Banda<T> Columnes(const std::vector<T>& columnes, int nfil)
{
    std::vector<T> cel;
    for (int r = 0; r < nfil; ++r)
        cel.insert(cel.end(), columnes.begin(), columnes.end());
    return Banda<T>(static_cast<int>(columnes.size()), nfil, cel);
}

FuncioInterpolacio Kernel(TipusCellaIMG tipus, int metode, int tolerancia = 0)
{
    FuncioInterpolacio f = nullptr;
    EXPECT_EQ(DonaFuncioInterpolacio(f, tipus, metode, tolerancia), 0);
    return f;
}

// Start of the pair of cells whose centres enclose x, a centre counting
// with the pair on its left.
double Inici(double x) { return std::ceil(x - 0.5) - 1; }

double Arrodoneix(double r) { return std::round(r); }  // halves away from zero

// Bilinear value of a band without NODATA, as weights of the four cells.
template <typename T>
double BilinealReferencia(const Banda<T>& b, double x, double y)
{
    const int ncol = b.vista.NCol, nfil = b.vista.NFil;
    int c = static_cast<int>(Inici(x));
    c = std::max(0, std::min(c, ncol - 2));
    int r = std::max(0, static_cast<int>(Inici(y)));
    const int c1 = std::min(c + 1, ncol - 1), r1 = std::min(r + 1, nfil - 1);
    const double dx = x - (c + 0.5), dy = y - (r + 0.5);
    auto v = [&](int cc, int rr) { return static_cast<double>(b.cel[static_cast<size_t>(rr) * ncol + cc]); };
    return (1 - dx) * (1 - dy) * v(c, r) + dx * (1 - dy) * v(c1, r) + (1 - dx) * dy * v(c, r1) + dx * dy * v(c1, r1);
}

double PesReferencia(double t)
{
    const double c = std::fabs(t);
    if (c <= 1)
        return 1 - (5 * c * c - 3 * c * c * c) / 2;
    if (c < 2)
        return (4 - 8 * c + 5 * c * c - c * c * c) / 2;
    return 0;
}

// Bicubic value of a band without NODATA; the cell itself near the edges.
template <typename T>
double BicubicaReferencia(const Banda<T>& b, double x, double y)
{
    const int ncol = b.vista.NCol, nfil = b.vista.NFil;
    const int c = static_cast<int>(Inici(x)), r = static_cast<int>(Inici(y));
    auto v = [&](int cc, int rr) { return static_cast<double>(b.cel[static_cast<size_t>(rr) * ncol + cc]); };
    if (c < 1 || c > ncol - 3 || r < 1 || r > nfil - 3)
        return v(static_cast<int>(x), static_cast<int>(y));
    double suma = 0;
    for (int i = -1; i <= 2; ++i)
        for (int j = -1; j <= 2; ++j)
            suma += PesReferencia(x - (c + j + 0.5)) * PesReferencia(y - (r + i + 0.5)) * v(c + j, r + i);
    return suma;
}

template <typename T>
Banda<T> BandaAtzar(int ncol, int nfil, double minim, double maxim, unsigned llavor)
{
    std::mt19937 gen(llavor);
    std::uniform_real_distribution<double> d(minim, maxim);
    std::vector<T> cel(static_cast<size_t>(ncol) * nfil);
    for (T& v : cel)
        v = static_cast<T>(d(gen));
    return Banda<T>(ncol, nfil, cel);
}

// Positions spread over the whole band, its edges and the cells' centres
// and borders included.
std::vector<std::pair<double, double>> Posicions(int ncol, int nfil, unsigned llavor)
{
    std::mt19937 gen(llavor);
    std::uniform_real_distribution<double> dx(0, ncol), dy(0, nfil);
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i < 400; ++i)
        p.push_back({dx(gen), dy(gen)});
    for (double f : {0.0, 0.25, 0.5, 0.75})
        for (int c = 0; c < ncol; ++c)
            for (int r = 0; r < nfil; r += 3)
                p.push_back({c + f, r + 0.5 + f / 3});
    return p;
}

class Interpola : public ::testing::Test {
protected:
    void SetUp() override { ReiniciaEstatInterpola(); }
};

}  // namespace

// --- Selector and positions --------------------------------------------------

TEST(Interpolacio, SelectorByCellTypeMethodAndTolerance)
{
    struct Fila {
        std::vector<int> codis;
        FuncioInterpolacio estandard[4], tolerant[4];
    };
    const std::vector<Fila> taula = {
        {{1, 11, 12, 13, 255},
         {InterpolaVeiProperByte, InterpolaBilinealByte, InterpolaBicubicaByte, InterpolaCategoricaByte},
         {InterpolaVeiProperByte, InterpolaBilinealTolerantByte, InterpolaBicubicaTolerantByte,
          InterpolaCategoricaByte}},
        {{2, 254},
         {InterpolaVeiProperInteger, InterpolaBilinealInteger, InterpolaBicubicaInteger, InterpolaCategoricaInteger},
         {InterpolaVeiProperInteger, InterpolaBilinealTolerantInteger, InterpolaBicubicaTolerantInteger,
          InterpolaCategoricaInteger}},
        {{3, 253},
         {InterpolaVeiProperLong, InterpolaBilinealLong, InterpolaBicubicaLong, InterpolaCategoricaLong},
         {InterpolaVeiProperLong, InterpolaBilinealTolerantLong, InterpolaBicubicaTolerantLong,
          InterpolaCategoricaLong}},
        {{4, 252},
         {InterpolaVeiProperReal, InterpolaBilinealReal, InterpolaBicubicaReal, InterpolaCategoricaReal},
         {InterpolaVeiProperReal, InterpolaBilinealTolerantReal, InterpolaBicubicaTolerantReal,
          InterpolaCategoricaReal}},
        {{8, 248},
         {InterpolaVeiProperDouble, InterpolaBilinealDouble, InterpolaBicubicaDouble, InterpolaCategoricaDouble},
         {InterpolaVeiProperDouble, InterpolaBilinealDouble, InterpolaBicubicaDouble, InterpolaCategoricaDouble}},
    };
    const int metodes[4] = {INTERP_VEI_PROPER, INTERP_BILINEAL, INTERP_BICUBICA, INTERP_CATEGORICA};
    int trobats = 0;
    for (int tipus = 0; tipus < 256; ++tipus) {
        for (int tolerancia : {0, 1, 7}) {
            for (int metode = -3; metode <= 4; ++metode) {
                FuncioInterpolacio f = InterpolaVeiProperByte, esperada = nullptr;
                for (const Fila& fila : taula)
                    for (int codi : fila.codis)
                        if (codi == tipus)
                            for (int m = 0; m < 4; ++m)
                                if (metodes[m] == metode)
                                    esperada = tolerancia ? fila.tolerant[m] : fila.estandard[m];
                const int r = DonaFuncioInterpolacio(f, static_cast<TipusCellaIMG>(tipus), metode, tolerancia);
                if (esperada) {
                    ++trobats;
                    EXPECT_EQ(r, 0) << tipus << " " << metode;
                    EXPECT_EQ(f, esperada) << tipus << " " << metode << " " << tolerancia;
                } else {
                    EXPECT_EQ(r, 1) << tipus << " " << metode;
                    EXPECT_EQ(f, InterpolaVeiProperByte);  // untouched
                }
            }
        }
    }
    EXPECT_EQ(trobats, 13 * 4 * 3);
}

TEST(Interpolacio, MapCoordinatesToPositions)
{
    BandaEnMemoriaGeoref b;
    b.NCol = 4;
    b.NFil = 3;
    b.CostatX = 10;
    b.CostatY = 20;
    b.MinX = 1000;
    b.MinY = 500;
    double p[2];
    EXPECT_EQ(CoordenadesAColumnaFila(p, 1015, 530, b), 0);
    EXPECT_EQ(p[0], 1.5);
    EXPECT_EQ(p[1], 1.5);
    EXPECT_EQ(CoordenadesAColumnaFila(p, 1000, 560, b), 0);  // north-west corner
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(CoordenadesAColumnaFila(p, 1010, 500, b), 1);  // southern edge
    EXPECT_EQ(p[1], 3);
    EXPECT_EQ(CoordenadesAColumnaFila(p, 1040, 530, b), 1);  // eastern edge
    EXPECT_EQ(p[0], 4);
    EXPECT_EQ(CoordenadesAColumnaFila(p, 999, 530, b), 1);
    EXPECT_EQ(CoordenadesAColumnaFila(p, 1010, 561, b), 1);
    EXPECT_EQ(CoordenadesAColumnaFila(p, NaN, 530, b), 1);
    EXPECT_TRUE(std::isnan(p[0]));
    EXPECT_EQ(CoordenadesAColumnaFila(p, 1010, NaN, b), 1);
}

// --- Nearest neighbour -------------------------------------------------------

TEST(Interpolacio, NearestTakesTheCellThatHoldsThePosition)
{
    const Banda<int16_t> b(3, 2, {-1, 2, -3, 4, -32768, 32767});
    const FuncioInterpolacio f = Kernel(2, INTERP_VEI_PROPER);
    EXPECT_EQ(b(f, 0, 0), -1);
    EXPECT_EQ(b(f, 2.999, 0.999), -3);
    EXPECT_EQ(b(f, 1.5, 1.5), -32768);
    EXPECT_EQ(b(f, 2.0, 1.0), 32767);
    for (auto [x, y] : std::vector<std::pair<double, double>>{{3, 0}, {0, 2}, {-1e-300, 0}, {0, -0.1}, {NaN, 0},
                                                              {0, NaN}, {INF, 0}, {-INF, 1}})
        EXPECT_EQ(b(f, x, y), -INF) << x << " " << y;

    const Banda<uint8_t> bytes(2, 1, {0, 200}, false, 0);  // NODATA 0 but no NODATA flag
    EXPECT_EQ(bytes(Kernel(1, INTERP_VEI_PROPER), 0.2, 0.5), 0);
    const Banda<uint8_t> amb(2, 1, {0, 200}, true, 200);
    EXPECT_EQ(amb(Kernel(255, INTERP_VEI_PROPER), 1.2, 0.5), -INF);
    EXPECT_EQ(amb(Kernel(255, INTERP_VEI_PROPER), 0.2, 0.5), 0);

    const Banda<int32_t> longs(1, 1, {-2147483647 - 1});
    EXPECT_EQ(longs(Kernel(3, INTERP_VEI_PROPER), 0.5, 0.5), -2147483648.0);
}

TEST(Interpolacio, NodataToleranceOfEachKernelOnRealCells)
{
    // Double cells: nearest compares with float's tolerance, bilinear with double's.
    const Banda<double> d(2, 2, {1.000001, 1.000001, 1.000001, 1.000001}, true, 1.0);
    EXPECT_EQ(d(Kernel(8, INTERP_VEI_PROPER), 0.5, 0.5), -INF);
    EXPECT_EQ(d(Kernel(8, INTERP_BILINEAL), 0.5, 0.5), 1.000001);
    const Banda<double> d2(2, 2, {1.000000000000001, 5, 5, 5}, true, 1.0);
    EXPECT_EQ(d2(Kernel(8, INTERP_BILINEAL), 0.5, 0.5), 5);  // the first cell is NODATA

    // NODATA NaN on float cells: every non-finite cell is NODATA, no finite one.
    const float fn = std::numeric_limits<float>::quiet_NaN(), fi = std::numeric_limits<float>::infinity();
    const Banda<float> f(4, 1, {fi, -fi, fn, 3.5f}, true, fn);
    const FuncioInterpolacio vp = Kernel(4, INTERP_VEI_PROPER);
    for (double x : {0.5, 1.5, 2.5})
        EXPECT_EQ(f(vp, x, 0.5), -INF) << x;
    EXPECT_EQ(f(vp, 3.5, 0.5), 3.5);

    // Without NODATA a NaN cell reaches the arithmetic: float gives the
    // lower bound, double no value.
    const Banda<float> fnan(2, 1, {fn, 1.0f});
    EXPECT_EQ(fnan(Kernel(4, INTERP_BILINEAL), 1.0, 0.5), -FLT_MAX);
    const Banda<double> dnan(2, 1, {NaN, 1.0});
    EXPECT_EQ(dnan(Kernel(8, INTERP_BILINEAL), 1.0, 0.5), -INF);
}

// --- Bilinear ----------------------------------------------------------------

TEST(Interpolacio, BilinearCasesAtTheEdges)
{
    const FuncioInterpolacio f = Kernel(1, INTERP_BILINEAL);
    // Last two columns 10 and 20: outer half of the last column extrapolates.
    const Banda<uint8_t> cols = Columnes<uint8_t>({0, 10, 20}, 2);
    EXPECT_EQ(cols(f, 3 - 0.25, 0.5), 23);  // 22.5 rounded away from zero
    // First two rows 10 and 20: outer half of the first row extrapolates.
    const Banda<uint8_t> files(1, 3, {10, 20, 40});
    EXPECT_EQ(files(f, 0.5, 0.25), 8);  // 7.5
    EXPECT_EQ(files(f, 0.5, 1.0), 15);
    // Lower half of the last row: along x only, no row below.
    const Banda<uint8_t> b(2, 2, {0, 0, 100, 200});
    EXPECT_EQ(b(f, 1.0, 1.9), 150);
    EXPECT_EQ(b(f, 0.75, 1.6), 125);
    // One cell.
    const Banda<uint8_t> un(1, 1, {77});
    EXPECT_EQ(un(f, 0.1, 0.9), 77);
    // One row: between columns only.
    const Banda<uint8_t> fila(3, 1, {10, 20, 40});
    EXPECT_EQ(fila(f, 1.75, 0.1), 25);
    // Extrapolation past the byte range clamps.
    const Banda<uint8_t> fort = Columnes<uint8_t>({0, 250, 0, 10, 255}, 2);
    EXPECT_EQ(fort(f, 4.99, 0.5), 255);
    EXPECT_EQ(fort(f, 0.01, 0.5), 0);
    // Int32 ends extrapolated saturate.
    const Banda<int32_t> ll = Columnes<int32_t>({-2147483647 - 1, 2147483647}, 2);
    EXPECT_EQ(ll(Kernel(3, INTERP_BILINEAL), 1.9, 0.5), 2147483647.0);
    EXPECT_EQ(ll(Kernel(3, INTERP_BILINEAL), 0.1, 0.5), -2147483648.0);
    // Rounding of negative values: half away from zero.
    const Banda<int16_t> neg = Columnes<int16_t>({-10, -11}, 1);
    EXPECT_EQ(neg(Kernel(2, INTERP_BILINEAL), 1.0, 0.5), -11);
}

// Rounding half away from zero is exact: the double just below a half goes
// down, whatever adding 0.5 to it would round to. The block 0, 2 over 0, 0 at
// (0.75, 0.5 + 2^-53) holds exactly 0.5 - 2^-54 (0.49999999999999994).
TEST(Interpolacio, IntegerResultsRoundTheHalfExactly)
{
    // (True halves go away from zero: BilinearCasesAtTheEdges.)
    const double x = 0.75, y = 0.5 + std::ldexp(1.0, -53);
    struct Cas {
        TipusCellaIMG tipus;
        int32_t ur;  // the other corners 0; -2 gives -0.5 + 2^-54
    };
    for (const Cas& c : std::vector<Cas>{{1, 2}, {254, -2}, {3, 2}}) {
        SCOPED_TRACE(static_cast<int>(c.tipus));
        const FuncioInterpolacio f = Kernel(c.tipus, INTERP_BILINEAL);
        FuncioFilaBilineal files = nullptr;
        ASSERT_EQ(DonaFuncioFilaBilineal(files, c.tipus), 0);
        const auto prova = [&](const auto& banda) {
            EXPECT_EQ(banda(f, x, y), 0);
            // The row sampler rounds alike.
            ColumnesBilineal columnes;
            const uint8_t valida = 1;
            PreparaColumnesBilineal(columnes, &x, &valida, 1, 2);
            double fila = 1;
            files(columnes, y, banda.vista, 0, &fila);
            EXPECT_EQ(fila, 0);
        };
        if (c.tipus == 1)
            prova(Banda<uint8_t>(2, 2, {0, uint8_t(c.ur), 0, 0}));
        else if (c.tipus == 3)
            prova(Banda<int32_t>(2, 2, {0, c.ur, 0, 0}));
        else
            prova(Banda<int16_t>(2, 2, {0, int16_t(c.ur), 0, 0}));
    }
}

TEST(Interpolacio, BilinearNodataCorners)
{
    const FuncioInterpolacio f = Kernel(1, INTERP_BILINEAL);
    const Banda<uint8_t> tots(2, 2, {9, 9, 9, 9}, true, 9);
    EXPECT_EQ(tots(f, 1.0, 1.0), -INF);
    for (int valid = 0; valid < 4; ++valid) {
        std::vector<uint8_t> cel(4, 9);
        cel[valid] = 42;
        const Banda<uint8_t> b(2, 2, cel, true, 9);
        for (auto [x, y] : std::vector<std::pair<double, double>>{{0.6, 0.6}, {1.0, 1.0}, {1.4, 0.55}, {0.2, 1.4}})
            EXPECT_EQ(b(f, x, y), 42) << valid << " " << x << " " << y;
    }
    // UL NODATA takes LL (its first candidate); LR NODATA takes LL too.
    const Banda<uint8_t> b(2, 2, {0, 10, 20, 0}, true, 0);  // UL, LR NODATA
    // UL = 20, UR = 10, LL = 20, LR = 20.
    EXPECT_EQ(b(f, 1.25, 0.75), Arrodoneix(20 + (10 - 20) * 0.75 + 0 + (20 - 10 - 20 + 20) * 0.75 * 0.25));
    // UR NODATA with LR NODATA: takes UL (LR is still NODATA when UR is replaced).
    const Banda<uint8_t> c(2, 2, {30, 0, 50, 0}, true, 0);
    // UR = 30, then LR = LL = 50.
    EXPECT_EQ(c(f, 1.0, 1.0), Arrodoneix((30 + 30 + 50 + 50) / 4.0));
}

TEST(Interpolacio, BilinearEqualsWeightedCorners)
{
    const auto comprova = [](const auto& b, FuncioInterpolacio f, bool arrodoneix, unsigned llavor) {
        for (auto [x, y] : Posicions(b.vista.NCol, b.vista.NFil, llavor)) {
            const double ref = BilinealReferencia(b, x, y);
            const double v = b(f, x, y);
            if (!arrodoneix) {
                EXPECT_NEAR(v, ref, 1e-9 * std::max(1.0, std::fabs(ref))) << x << " " << y;
            } else if (std::fabs(std::fabs(ref - std::trunc(ref)) - 0.5) > 1e-6) {
                EXPECT_EQ(v, Arrodoneix(ref)) << x << " " << y;
            }
        }
    };
    comprova(BandaAtzar<uint8_t>(7, 5, 60, 190, 1), Kernel(1, INTERP_BILINEAL), true, 11);
    comprova(BandaAtzar<int16_t>(5, 7, -9000, 9000, 2), Kernel(254, INTERP_BILINEAL), true, 12);
    comprova(BandaAtzar<int32_t>(6, 6, -1e6, 1e6, 3), Kernel(3, INTERP_BILINEAL), true, 13);
    comprova(BandaAtzar<float>(4, 9, -1e3, 1e3, 4), Kernel(4, INTERP_BILINEAL), false, 14);
    comprova(BandaAtzar<double>(9, 4, -1e3, 1e3, 5), Kernel(248, INTERP_BILINEAL), false, 15);
    comprova(BandaAtzar<double>(1, 6, -1e3, 1e3, 6), Kernel(8, INTERP_BILINEAL), false, 16);
    comprova(BandaAtzar<double>(6, 1, -1e3, 1e3, 7), Kernel(8, INTERP_BILINEAL), false, 17);
}

// The row sampler gives, bit for bit, what the bilinear kernel of the type
// gives at each position: NODATA patterns from none to every cell, positions
// off the band, NaN, single rows and columns; positions not valid take the
// caller's value.
TEST(Interpolacio, BilinearRowsEqualTheKernel)
{
    const auto comprova = [](auto b, auto nodata, TipusCellaIMG tipus, unsigned llavor) {
        using T = typename decltype(b.cel)::value_type;
        b.nodata = nodata;
        b.vista.Dades = b.cel.data();  // the copy's own cells
        b.vista.NODATA = &b.nodata;
        const int ncol = b.vista.NCol, nfil = b.vista.NFil;
        std::mt19937 gen(llavor);
        std::uniform_real_distribution<double> dx(-1.5, ncol + 1.5), dy(-1.5, nfil + 1.5);
        std::vector<double> x;
        for (int i = 0; i < 60; ++i)
            x.push_back(dx(gen));
        for (int c = 0; c <= ncol; ++c)
            for (double f : {0.0, 0.5, 0.75})
                x.push_back(c + f);
        x.push_back(NaN);
        x.push_back(1e300);
        std::vector<uint8_t> valida(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            valida[i] = i % 7 != 3;
        std::vector<double> y = {NaN, -1e300, 1e300, -0.7, nfil + 0.2, nfil + 7.0};
        for (int r = 0; r < nfil; ++r)
            for (double f : {0.0, 0.5, 0.9})
                y.push_back(r + f);
        const FuncioInterpolacio nucli = Kernel(tipus, INTERP_BILINEAL);
        FuncioFilaBilineal files = nullptr;
        ASSERT_EQ(DonaFuncioFilaBilineal(files, tipus), 0);
        ColumnesBilineal columnes;
        PreparaColumnesBilineal(columnes, x.data(), valida.data(), x.size(), ncol);
        std::bernoulli_distribution forat(0.4);
        for (int patro = 0; patro < 4; ++patro) {
            // No NODATA; NODATA absent; in some cells; in every cell.
            b.vista.TeNODATA = patro > 0;
            for (T& v : b.cel)
                if (patro == 3 || (patro == 2 && forat(gen)))
                    v = b.nodata;
            std::vector<double> fila(x.size());
            for (double yy : y) {
                files(columnes, yy, b.vista, 12345.5, fila.data());
                for (size_t i = 0; i < x.size(); ++i) {
                    const double esperat = valida[i] ? b(nucli, x[i], yy) : 12345.5;
                    ASSERT_EQ(std::memcmp(&fila[i], &esperat, sizeof esperat), 0)
                        << "type " << static_cast<int>(tipus) << " pattern " << patro << " at " << x[i] << " " << yy
                        << ": " << fila[i] << " against " << esperat;
                }
            }
        }
    };
    comprova(BandaAtzar<uint8_t>(7, 5, 0, 255, 1), uint8_t{3}, 1, 21);
    comprova(BandaAtzar<uint8_t>(1, 6, 0, 255, 2), uint8_t{0}, 255, 22);
    comprova(BandaAtzar<int16_t>(5, 7, -32768, 32767, 3), int16_t{-32768}, 254, 23);
    comprova(BandaAtzar<int32_t>(6, 1, -2e9, 2e9, 4), int32_t{7}, 3, 24);
    comprova(BandaAtzar<float>(4, 9, -3e38, 3e38, 5), -9999.0f, 4, 25);
    comprova(BandaAtzar<double>(9, 4, -1e3, 1e3, 6), 1e30, 8, 26);
    comprova(BandaAtzar<double>(1, 1, -1e3, 1e3, 7), 0.5, 248, 27);
    FuncioFilaBilineal f = nullptr;
    EXPECT_EQ(DonaFuncioFilaBilineal(f, IMG_BIT), 1);
    EXPECT_EQ(f, nullptr);
}

// --- Bicubic -----------------------------------------------------------------

TEST(Interpolacio, BicubicWeights)
{
    struct Cas {
        double t, w;
    };
    for (const Cas& c : std::vector<Cas>{{0, 1}, {0.25, 0.8671875}, {0.5, 0.5625}, {0.75, 0.2265625}, {1, 0},
                                         {1.25, -0.0703125}, {1.5, -0.0625}, {1.75, -0.0234375}, {2, 0},
                                         {-0.5, 0.5625}, {-1.5, -0.0625}, {7, 0}}) {
        EXPECT_EQ(PesBicubica(c.t), c.w) << c.t;
    }
    EXPECT_EQ(PesBicubica(NaN), 0);
    for (double f : {0.0, 0.1, 0.37, 0.5, 0.9}) {
        const double suma = PesBicubica(1 + f) + PesBicubica(f) + PesBicubica(1 - f) + PesBicubica(2 - f);
        EXPECT_NEAR(suma, 1, 1e-14) << f;
    }
}

TEST(Interpolacio, BicubicCases)
{
    const Banda<uint8_t> b = Columnes<uint8_t>({10, 20, 30, 40}, 4);
    EXPECT_EQ(b(Kernel(1, INTERP_BICUBICA), 2.0, 2.5), 25);

    // 0, 255, 255, 255 at 0.25 left of the third column's centre: overshoot.
    const double x = 2.25, y = 2.5;
    EXPECT_EQ(Columnes<uint8_t>({0, 255, 255, 255}, 4)(Kernel(1, INTERP_BICUBICA), x, y), 255);
    EXPECT_EQ(Columnes<double>({0, 255, 255, 255}, 4)(Kernel(8, INTERP_BICUBICA), x, y), 260.9765625);
    EXPECT_EQ(Columnes<float>({0, 255, 255, 255}, 4)(Kernel(4, INTERP_BICUBICA), x, y), 260.9765625);
    EXPECT_EQ(Columnes<int32_t>({0, 2147483647, 2147483647, 2147483647}, 4)(Kernel(3, INTERP_BICUBICA), x, y),
              2147483647.0);
    const float gran = FLT_MAX;
    EXPECT_EQ(Columnes<float>({0, gran, gran, gran}, 4)(Kernel(4, INTERP_BICUBICA), x, y), FLT_MAX);

    // Near the edges, and everywhere in a band of three columns: the cell itself.
    const Banda<int16_t> tres = BandaAtzar<int16_t>(3, 6, -100, 100, 9);
    for (auto [px, py] : Posicions(3, 6, 19))
        EXPECT_EQ(tres(Kernel(2, INTERP_BICUBICA), px, py), tres.cel[static_cast<size_t>(py) * 3 + static_cast<size_t>(px)]);
    const Banda<double> nd = Banda<double>(4, 4, std::vector<double>(16, 1.5), true, 1.5);
    EXPECT_EQ(nd(Kernel(8, INTERP_BICUBICA), 0.7, 3.9), -INF);
    EXPECT_EQ(Banda<double>(4, 4, std::vector<double>(16, 1.5), true, 2.5)(Kernel(8, INTERP_BICUBICA), 1.5, 1.0),
              1.5);
}

TEST(Interpolacio, BicubicNodataTakesTheMeanOfTheWindow)
{
    // One NODATA cell among fifteen that add up to 1001: it takes 66.
    std::vector<uint8_t> cel(16);
    int suma = 0;
    for (int i = 1; i < 16; ++i) {
        cel[i] = static_cast<uint8_t>(i == 15 ? 1001 - suma : 60 + i);
        suma += cel[i];
    }
    ASSERT_EQ(suma, 1001);
    cel[0] = 0;
    const Banda<uint8_t> b(4, 4, cel, true, 0);
    std::vector<uint8_t> omplert = cel;
    omplert[0] = 66;
    const Banda<uint8_t> ref(4, 4, omplert);
    for (auto [x, y] : std::vector<std::pair<double, double>>{{2.0, 2.0}, {1.6, 2.4}, {2.5, 2.5}, {2.45, 1.55}})
        EXPECT_EQ(b(Kernel(1, INTERP_BICUBICA), x, y), Arrodoneix(BicubicaReferencia(ref, x, y))) << x << " " << y;

    EXPECT_EQ(Banda<uint8_t>(4, 4, std::vector<uint8_t>(16, 3), true, 3)(Kernel(1, INTERP_BICUBICA), 2, 2), -INF);

    // Double band with NODATA 1.0: 1.000001 is a value here.
    std::vector<double> d(16, 1.000001);
    EXPECT_NEAR(Banda<double>(4, 4, d, true, 1.0)(Kernel(8, INTERP_BICUBICA), 2.2, 2.1), 1.000001, 1e-12);
}

TEST(Interpolacio, BicubicEqualsConvolution)
{
    const auto comprova = [](const auto& b, FuncioInterpolacio f, bool arrodoneix, unsigned llavor) {
        for (auto [x, y] : Posicions(b.vista.NCol, b.vista.NFil, llavor)) {
            const double ref = BicubicaReferencia(b, x, y);
            const double v = b(f, x, y);
            if (!arrodoneix) {
                EXPECT_NEAR(v, ref, 1e-9 * std::max(1.0, std::fabs(ref))) << x << " " << y;
            } else if (std::fabs(std::fabs(ref - std::trunc(ref)) - 0.5) > 1e-6) {
                EXPECT_EQ(v, std::max(0.0, std::min(255.0, Arrodoneix(ref)))) << x << " " << y;
            }
        }
    };
    comprova(BandaAtzar<uint8_t>(8, 7, 0, 255, 21), Kernel(1, INTERP_BICUBICA), true, 31);
    comprova(BandaAtzar<double>(7, 8, -1e3, 1e3, 22), Kernel(8, INTERP_BICUBICA), false, 32);
    comprova(BandaAtzar<float>(6, 6, -1e3, 1e3, 23), Kernel(252, INTERP_BICUBICA), false, 33);
}

// --- Categorical -------------------------------------------------------------

TEST_F(Interpola, CategoricalScoresAndTies)
{
    const FuncioInterpolacio f = Kernel(1, INTERP_CATEGORICA);
    // A A / B C at the block's centre: A scores 4.
    EXPECT_EQ(Banda<uint8_t>(2, 2, {5, 5, 6, 7})(f, 1.0, 1.0), 5);
    // A B / B A: ties of two alternate.
    const Banda<uint8_t> ab(2, 2, {1, 2, 2, 1});
    EXPECT_EQ(ab(f, 1.0, 1.0), 1);
    EXPECT_EQ(ab(f, 1.0, 1.0), 2);
    EXPECT_EQ(ab(f, 1.0, 1.0), 1);
    // A B / C D: ties of four in turn.
    const Banda<uint8_t> abcd(2, 2, {1, 2, 3, 4});
    for (int v : {1, 2, 3, 4, 1, 2})
        EXPECT_EQ(abcd(f, 1.0, 1.0), v);
    // A B / C C at (bx + 1, by + 0.75): A and B tie among three, through the
    // same counter as ties of two (its next answer is B).
    EXPECT_EQ(Banda<uint8_t>(2, 2, {8, 9, 3, 3})(f, 1.0, 0.75), 9);
    EXPECT_EQ(ab(f, 1.0, 1.0), 1);
    // Another kernel keeps counters of its own.
    EXPECT_EQ(Banda<int16_t>(2, 2, {1, 2, 2, 1})(Kernel(2, INTERP_CATEGORICA), 1.0, 1.0), 1);
    ReiniciaEstatInterpola();
    EXPECT_EQ(ab(f, 1.0, 1.0), 1);

    // Nearer cells win.
    const Banda<int32_t> l(2, 2, {10, 20, 30, 40});
    EXPECT_EQ(l(Kernel(3, INTERP_CATEGORICA), 0.6, 0.7), 10);
    EXPECT_EQ(l(Kernel(3, INTERP_CATEGORICA), 1.3, 1.45), 40);
}

TEST_F(Interpola, CategoricalCentresEdgesAndNodata)
{
    const FuncioInterpolacio f = Kernel(1, INTERP_CATEGORICA);
    const Banda<uint8_t> b(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, true, 5);
    EXPECT_EQ(b(f, 0.5, 0.5), 1);
    EXPECT_EQ(b(f, 1.5, 1.5), -INF);  // centre of a NODATA cell
    // On a column centre between two row centres: only that column, also the last.
    EXPECT_EQ(b(f, 2.5, 0.8), 3);
    EXPECT_EQ(b(f, 2.5, 1.2), 6);
    EXPECT_EQ(b(f, 2.5, 2.8), 9);
    EXPECT_EQ(b(f, 0.5, 0.8), 1);
    EXPECT_EQ(b(f, 1.5, 1.2), 2);  // 5 is NODATA: 2 alone
    // Three corners NODATA: the fourth; all NODATA: no value.
    EXPECT_EQ(Banda<uint8_t>(2, 2, {0, 0, 0, 4}, true, 0)(f, 0.7, 0.6), 4);
    EXPECT_EQ(Banda<uint8_t>(2, 2, {0, 0, 0, 0}, true, 0)(f, 0.7, 0.6), -INF);
    // Lower half of the last row: the last row repeats; the nearer column wins.
    const Banda<uint8_t> c(2, 2, {1, 1, 7, 8});
    EXPECT_EQ(c(f, 0.8, 1.9), 7);
    EXPECT_EQ(c(f, 1.2, 1.9), 8);
    // One column: its own values only.
    const Banda<uint8_t> col(1, 3, {4, 5, 6});
    struct Cas {
        double y, v;
    };
    for (const Cas& c : std::vector<Cas>{{0.1, 4}, {0.6, 4}, {1.1, 5}, {1.7, 5}, {2.3, 6}, {2.9, 6}})
        EXPECT_EQ(col(f, 0.2, c.y), c.v) << c.y;
}

TEST_F(Interpola, CategoricalRealValuesAndTolerances)
{
    const float fi = std::numeric_limits<float>::infinity(), fn = std::numeric_limits<float>::quiet_NaN();
    // Float: values within 25 float epsilons are one value, the first met.
    const Banda<float> f(2, 2, {1.0f, 1.000001f, 2.0f, 2.0f});
    EXPECT_EQ(f(Kernel(4, INTERP_CATEGORICA), 1.0, 0.75), 1.0);
    // Non-finite cells are one value, never equal to a finite one.
    const Banda<float> nf(2, 2, {fi, fn, 7.0f, -fi});
    EXPECT_EQ(nf(Kernel(4, INTERP_CATEGORICA), 1.0, 1.0), fi);
    // Double: the same within 25 double epsilons only.
    const Banda<double> d(2, 2, {1.0, 1.0 + 4e-15, 2.0, 1.0 + 1e-12});
    EXPECT_EQ(d(Kernel(8, INTERP_CATEGORICA), 1.0, 1.0), 1.0);  // 1 and 1+4e-15 score 4
    const Banda<double> d2(2, 2, {1.0, 1.0 + 1e-12, 2.0, 3.0});
    EXPECT_EQ(d2(Kernel(8, INTERP_CATEGORICA), 1.0, 1.0), 1.0);  // a tie of four: the first
    EXPECT_EQ(d2(Kernel(8, INTERP_CATEGORICA), 1.0, 1.0), 1.0 + 1e-12);
}

// --- Tolerant family ---------------------------------------------------------

TEST(Interpolacio, TolerantFamilyReturnsTheValueUnrounded)
{
    const FuncioInterpolacio bl = Kernel(1, INTERP_BILINEAL, 1);
    EXPECT_EQ(Columnes<uint8_t>({200, 0}, 2)(bl, 0.2, 1.0), 260);
    EXPECT_EQ(Columnes<uint8_t>({200, 0}, 2)(Kernel(1, INTERP_BILINEAL), 0.2, 1.0), 255);
    EXPECT_EQ(Columnes<uint8_t>({10, 11}, 2)(bl, 1.0, 1.0), 10.5);
    EXPECT_EQ(Columnes<uint8_t>({10, 11}, 2)(Kernel(1, INTERP_BILINEAL), 1.0, 1.0), 11);
    EXPECT_EQ(Banda<uint8_t>(2, 2, {0, 9, 4, 12}, true, 0)(bl, 1.0, 1.0), 7.25);
    EXPECT_EQ(Banda<uint8_t>(2, 2, {0, 0, 0, 0}, true, 0)(bl, 1.0, 1.0), -INF);
    EXPECT_EQ(Banda<int16_t>(4, 4, std::vector<int16_t>(16, -1), true, -1)(Kernel(2, INTERP_BICUBICA, 1), 2, 2),
              -INF);

    // Float NODATA the lowest float: the next float up is a value here only.
    const float menor = -FLT_MAX, seguent = std::nextafter(-FLT_MAX, 0.0f);
    const Banda<float> f(1, 1, {seguent}, true, menor);
    EXPECT_EQ(f(Kernel(4, INTERP_BILINEAL, 1), 0.5, 0.5), seguent);
    EXPECT_EQ(f(Kernel(4, INTERP_BILINEAL), 0.5, 0.5), -INF);
    // NODATA minus infinity, cell plus infinity: NODATA.
    const float fi = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Banda<float>(1, 1, {fi}, true, -fi)(Kernel(4, INTERP_BILINEAL, 1), 0.5, 0.5), -INF);
    // NODATA 0, a NaN cell: a value, and the result NaN.
    EXPECT_TRUE(std::isnan(Banda<float>(2, 1, {std::numeric_limits<float>::quiet_NaN(), 1}, true, 0)(
        Kernel(4, INTERP_BILINEAL, 1), 1.0, 0.5)));
    // 32-bit NODATA the lowest value, a cell of the highest: valid.
    EXPECT_EQ(Banda<int32_t>(1, 1, {2147483647}, true, -2147483647 - 1)(Kernel(3, INTERP_BILINEAL, 1), 0.5, 0.5),
              2147483647.0);
    // Flag 0 but NODATA pointing at 0: 0 is an ordinary value.
    EXPECT_EQ(Columnes<uint8_t>({0, 10}, 1)(bl, 1.0, 0.5), 5);
}

TEST(Interpolacio, TolerantBicubicMeansAndFallback)
{
    // Fifteen NODATA cells and one 7: every cell 7.
    std::vector<int32_t> cel(36, -5);
    cel[2 * 6 + 3] = 7;
    const Banda<int32_t> b(6, 6, cel, true, -5);
    EXPECT_NEAR(b(Kernel(3, INTERP_BICUBICA, 1), 3.2, 2.9), 7, 1e-12);
    // Valid values -3 and -4 only: 16-bit cells take -3, float cells -3.5.
    std::vector<int16_t> c16(16, 0);
    c16[5] = -3;
    c16[10] = -4;
    const Banda<int16_t> e(4, 4, c16, true, 0);
    std::vector<int16_t> omplert16(16, -3);
    omplert16[10] = -4;
    EXPECT_NEAR(e(Kernel(2, INTERP_BICUBICA, 1), 2.3, 1.8),
                BicubicaReferencia(Banda<int16_t>(4, 4, omplert16), 2.3, 1.8), 1e-12);
    std::vector<float> cf(16, 0);
    cf[5] = -3;
    cf[10] = -4;
    std::vector<float> omplertf(16, -3.5f);
    omplertf[5] = -3;
    omplertf[10] = -4;
    EXPECT_NEAR(Banda<float>(4, 4, cf, true, 0)(Kernel(4, INTERP_BICUBICA, 1), 2.3, 1.8),
                BicubicaReferencia(Banda<float>(4, 4, omplertf), 2.3, 1.8), 1e-12);
    // Overshoot is kept.
    EXPECT_EQ(Columnes<uint8_t>({0, 255, 255, 255}, 4)(Kernel(1, INTERP_BICUBICA, 1), 2.25, 2.5), 260.9765625);
    // Near the edges: the cell, or no value when it is NODATA.
    const Banda<uint8_t> v(3, 3, {1, 2, 3, 4, 0, 6, 7, 8, 9}, true, 0);
    EXPECT_EQ(v(Kernel(1, INTERP_BICUBICA, 1), 2.1, 0.4), 3);
    EXPECT_EQ(v(Kernel(1, INTERP_BICUBICA, 1), 1.5, 1.5), -INF);
}
