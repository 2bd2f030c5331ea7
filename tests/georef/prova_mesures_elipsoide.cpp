// Measures on the ellipsoid: the state, the meridian arc, the inverse
// solution against GeographicLib's published test set (tests/georef/dades)
// and its GeodSolve, polylines against GeodSolve, areas against its
// Planimeter, and the mesura_elipsoide tool.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <geodesic.h>

#include "general/text.h"
#include "georef/cadena_sr.h"
#include "georef/cataleg_prova.h"
#include "georef/constructor_sr.h"
#include "georef/mesures_elipsoide.h"
#include "plataforma/noms.h"

namespace {

constexpr double A_WGS84 = 6378137, RF_WGS84 = 298.257223563;

class ProvaMesures : public ProvaGeoref {
protected:
    void SetUp() override
    {
        ProvaGeoref::SetUp();
        ReiniciaMesuresElipsoide();
        PosaElipsoideMesures(A_WGS84, nullptr, &RF_WGS84);
        PreparaConstantsAreaElipsoide(A_WGS84, RF_WGS84);
    }
    void TearDown() override
    {
        ReiniciaMesuresElipsoide();
        ProvaGeoref::TearDown();
    }
    // The numbers of each output line of a GeographicLib tool.
    static std::vector<std::vector<double>> Executa(const std::vector<std::string>& args, const std::string& entrada)
    {
        std::vector<std::vector<double>> r;
        std::optional<std::string> sortida = ::Executa(args, entrada);
        EXPECT_TRUE(sortida.has_value()) << args[0];
        std::istringstream linies(sortida.value_or(""));
        for (std::string l; std::getline(linies, l);) {
            std::istringstream s(l);
            std::vector<double> v;
            for (double x; s >> x;)
                v.push_back(x);
            r.push_back(v);
        }
        return r;
    }
    static std::vector<std::string> EllipsoideGeographicLib() { return {"-e", FormataReal(A_WGS84), "1/" + FormataReal(RF_WGS84)}; }
};

TEST_F(ProvaMesures, EllipsoidStateAndMeridianArc)
{
    PosaElipsoideMesures(6371000, nullptr, nullptr);
    EXPECT_EQ(MesuresElipsoide.a, 6378388.0);
    EXPECT_EQ(MesuresElipsoide.rf, 297);
    EXPECT_DOUBLE_EQ(MesuresElipsoide.b, 6356911.9461279465);
    const double b = 6356752.314245;
    PosaElipsoideMesures(A_WGS84, &b, nullptr);
    EXPECT_NEAR(MesuresElipsoide.rf, RF_WGS84, 1e-6);
    EXPECT_DOUBLE_EQ(MesuresElipsoide.a2_b2, A_WGS84 * A_WGS84 - b * b);
    double e2 = 0, e4 = 0, e6 = 0, e8 = 0, ep = 0;
    CalculaExcentricitats(0, &e2, &e4, &e6, &e8, &ep);
    EXPECT_EQ(e2 + e4 + e6 + e8 + ep, 0);
    CalculaExcentricitats(297, &e2, &e4, &e6, &e8, &ep);
    EXPECT_DOUBLE_EQ(e2, 2 / 297.0 - 1 / (297.0 * 297.0));
    EXPECT_DOUBLE_EQ(ep * ep, e2 / (1 - e2));
    PosaElipsoideMesures(A_WGS84, nullptr, &RF_WGS84);
    // The quarter meridian of WGS 84, and the cache.
    EXPECT_NEAR(DonaArcMeridia(PI_2_SR), 10001965.729, 1e-3);
    EXPECT_EQ(MesuresElipsoide.LatitudArc, PI_2_SR);
    EXPECT_NEAR(DonaArcMeridia(-0.5), -DonaArcMeridia(0.5), 1e-9);
    EXPECT_DOUBLE_EQ(DonaRadiElipseMeridiana(0), A_WGS84);
    EXPECT_NEAR(DonaAngleCentralEsfera(0, 0, 1, 0), 1, 1e-15);
    EXPECT_EQ(DonaAngleCentralEsfera(0.3, 0.2, 0.3, 0.2), 0);
    // Before any ellipsoid, measures give 0.
    ReiniciaMesuresElipsoide();
    const double linia[] = {0, 0, 0.01, 0.01};
    EXPECT_EQ(DonaLongitudPoliliniaElipsoide(linia, 2), 0);
    double d = 1, az = 1;
    EXPECT_EQ(ResolGeodesicaInversa(linia, linia + 2, d, &az, 16), 0);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(az, 0);
}

TEST_F(ProvaMesures, InverseSolutionAgainstGeodSolve)
{
    REQUEREIX_EINA("GeodSolve");
    // The edge cases: the equator, a meridian.
    const double o[2] = {0, 0}, e1[2] = {1, 0}, n[2] = {0, 0.5}, s[2] = {0, -0.5};
    double d = 0, az = 0;
    ResolGeodesicaInversa(o, e1, d, &az, 16);
    EXPECT_DOUBLE_EQ(az, PI_2_SR);
    EXPECT_NEAR(d, A_WGS84, 1e-6);
    ResolGeodesicaInversa(o, n, d, &az, 16);
    EXPECT_EQ(az, 0);
    ResolGeodesicaInversa(o, s, d, &az, 16);
    EXPECT_DOUBLE_EQ(az, PI_SR);
    // The meridian-arc series is within 1 mm of the exact arc.
    EXPECT_NEAR(d, -DonaArcMeridia(-0.5), 1e-3);
    const double m1[2] = {0.3, 0.2}, m2[2] = {0.3, -0.3};
    ResolGeodesicaInversa(m1, m2, d, &az, 16);
    EXPECT_DOUBLE_EQ(az, PI_SR);
    EXPECT_NEAR(d, DonaArcMeridia(0.2) - DonaArcMeridia(-0.3), 1e-3);

    // Any pair of points, near each other or antipodal ones too.
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> lon(-180, 180), lat(-90, 90), prop(-0.01, 0.01);
    std::vector<std::array<double, 4>> linies;
    std::string entrada;
    while (linies.size() < 600) {
        std::array<double, 4> l = {lon(g), lat(g), lon(g), lat(g)};
        if (linies.size() % 3 == 1)
            l = {l[0], l[1], l[0] + prop(g), l[1] + prop(g)};
        else if (linies.size() % 3 == 2)
            l = {l[0], l[1], l[0] + 180 + prop(g), -l[1] + prop(g)};
        l[3] = std::clamp(l[3], -90.0, 90.0);
        linies.push_back(l);
        entrada += FormataCadena("%.17g %.17g %.17g %.17g\n", l[1] * GRAUS_A_RADIANS * RADIANS_A_GRAUS,
                                 l[0] * GRAUS_A_RADIANS * RADIANS_A_GRAUS, l[3] * GRAUS_A_RADIANS * RADIANS_A_GRAUS,
                                 l[2] * GRAUS_A_RADIANS * RADIANS_A_GRAUS);
    }
    std::vector<std::string> args = {"GeodSolve", "-i", "-p", "9"};
    for (const std::string& a : EllipsoideGeographicLib())
        args.push_back(a);
    const auto resultats = Executa(args, entrada);
    ASSERT_EQ(resultats.size(), linies.size());
    double maxim_d = 0, maxim_az = 0;
    for (size_t i = 0; i < linies.size(); ++i) {
        const auto& l = linies[i];
        const double p1[2] = {l[0] * GRAUS_A_RADIANS, l[1] * GRAUS_A_RADIANS};
        const double p2[2] = {l[2] * GRAUS_A_RADIANS, l[3] * GRAUS_A_RADIANS};
        ResolGeodesicaInversa(p1, p2, d, &az, 16);
        Maxim(maxim_d, std::fabs(d - resultats[i][2]));
        Maxim(maxim_az, std::fabs(std::remainder(az * RADIANS_A_GRAUS - resultats[i][0], 360.0)));
    }
    EXPECT_LT(maxim_d, 1e-6);
    EXPECT_LT(maxim_az, 1e-7);
}

// The published test lines: lat1 lon1 azi1 lat2 lon2 azi2 s12 a12 m12 S12
// (degrees, metres), in blocks of classes.
struct LiniaGeodTest {
    double lat1, lon1, azi1, lat2, lon2, azi2, s12;
};

std::vector<LiniaGeodTest> LlegeixGeodTest()
{
    std::vector<LiniaGeodTest> r;
    std::ifstream f(std::string(VX_DADES_DIR) + "/georef/dades/GeodTest-mostra.dat");
    for (std::string l; std::getline(f, l);) {
        std::istringstream s(l);
        LiniaGeodTest g{};
        double a12 = 0, m12 = 0, S12 = 0;
        if (s >> g.lat1 >> g.lon1 >> g.azi1 >> g.lat2 >> g.lon2 >> g.azi2 >> g.s12 >> a12 >> m12 >> S12)
            r.push_back(g);
    }
    return r;
}

struct ClasseGeodTest {
    const char* nom;
    size_t inici, fi;
    // Whether the published azimuths can be told from the points in doubles.
    bool azimut_condicionat;
};
// Every tenth line of GeodTest-short.dat (see dades/README.md). On the lines
// that start or end at a vertex of their geodesic (its point farthest from
// the equator, where it runs east or west) the azimuth is ill-conditioned: one unit in the last place of the second
// latitude (some 1e-9 m) turns it by up to 0.08 degrees between vertices and
// 8e-5 degrees ending near one, so there the published azimuths to 1e-18
// degrees cannot be recovered from the points as doubles (GeodSolve misses
// them by as much), and the azimuth is checked by where it leads instead.
const ClasseGeodTest CLASSES_GEODTEST[] = {
    {"random", 0, 200, true},
    {"nearly antipodal", 200, 300, true},
    {"short distances", 300, 400, true},
    {"one end near a pole", 400, 500, true},
    {"opposite poles", 500, 600, true},
    {"nearly meridional", 600, 700, true},
    {"nearly equatorial", 700, 800, true},
    {"between vertices", 800, 900, false},
    {"ending near vertices", 900, 1000, false},
};

// Degrees between two azimuths, whatever turn each is given in.
double DiferenciaAzimut(double graus, double esperat) { return std::fabs(std::remainder(graus - esperat, 360.0)); }

// How far from (lat, lon) the geodesic from (lat0, lon0) at the azimuth
// (degrees) ends after s metres: Karney's direct solution, as PROJ has it.
double ErrorPosicio(double lat0, double lon0, double azimut, double s, double lat, double lon)
{
    geod_geodesic g;
    geod_init(&g, A_WGS84, 1 / RF_WGS84);
    double lat_fi = 0, lon_fi = 0, d = 0;
    geod_direct(&g, lat0, lon0, azimut, s, &lat_fi, &lon_fi, nullptr);
    geod_inverse(&g, lat_fi, lon_fi, lat, lon, &d, nullptr, nullptr);
    return d;
}

TEST_F(ProvaMesures, GeodTestLines)
{
    // Every published line, both ways and as a two-point line: the distance
    // within 1 mm, the azimuths within 1e-7 degrees of the published ones
    // (and, on every line, leading along the published distance to within
    // 1 um of the other end).
    const std::vector<LiniaGeodTest> linies = LlegeixGeodTest();
    ASSERT_EQ(linies.size(), 1000u);
    std::printf("%-21s %10s %10s %10s %10s %10s %7s\n", "class", "max ds m", "max dazi1", "max dazi2", "line ds m",
                "end pos m", ">1 mm");
    for (const ClasseGeodTest& c : CLASSES_GEODTEST) {
        double maxim_d = 0, maxim_az1 = 0, maxim_az2 = 0, maxim_linia = 0, maxim_posicio = 0;
        int fora = 0;
        for (size_t i = c.inici; i < c.fi; ++i) {
            const LiniaGeodTest& g = linies[i];
            const double p1[2] = {g.lon1 * GRAUS_A_RADIANS, g.lat1 * GRAUS_A_RADIANS};
            const double p2[2] = {g.lon2 * GRAUS_A_RADIANS, g.lat2 * GRAUS_A_RADIANS};
            double d = 0, az = 0;
            ResolGeodesicaInversa(p1, p2, d, &az, 16);
            const double error_d = std::fabs(d - g.s12);
            Maxim(maxim_d, error_d);
            Maxim(maxim_az1, DiferenciaAzimut(az * RADIANS_A_GRAUS, g.azi1));
            EXPECT_GE(az, 0) << i + 1;
            EXPECT_LT(az, DOS_PI_SR) << i + 1;
            Maxim(maxim_posicio, ErrorPosicio(g.lat1, g.lon1, az * RADIANS_A_GRAUS, g.s12, g.lat2, g.lon2));
            // Backwards: the azimuth at the second point, turned round.
            double d_tornada = 0, az_tornada = 0;
            ResolGeodesicaInversa(p2, p1, d_tornada, &az_tornada, 16);
            Maxim(maxim_d, std::fabs(d_tornada - g.s12));
            Maxim(maxim_az2, DiferenciaAzimut(az_tornada * RADIANS_A_GRAUS, g.azi2 + 180));
            Maxim(maxim_posicio, ErrorPosicio(g.lat2, g.lon2, az_tornada * RADIANS_A_GRAUS, g.s12, g.lat1, g.lon1));
            // The same line as a polyline of two points.
            const double linia[4] = {p1[0], p1[1], p2[0], p2[1]};
            Maxim(maxim_linia, std::fabs(DonaLongitudPoliliniaElipsoide(linia, 2) - g.s12));
            if (!(error_d <= 1e-3))
                ++fora;
        }
        std::printf("%-21s %10.3g %10.3g %10.3g %10.3g %10.3g %7d\n", c.nom, maxim_d, maxim_az1, maxim_az2, maxim_linia,
                    maxim_posicio, fora);
        EXPECT_LE(maxim_d, 1e-3) << c.nom;
        EXPECT_LE(maxim_linia, 1e-3) << c.nom;
        EXPECT_LE(maxim_posicio, 1e-6) << c.nom;
        if (c.azimut_condicionat) {
            EXPECT_LE(maxim_az1, 1e-7) << c.nom;
            EXPECT_LE(maxim_az2, 1e-7) << c.nom;
        }
    }
}

TEST_F(ProvaMesures, GeodTestLinesAgainstGeodSolve)
{
    REQUEREIX_EINA("GeodSolve");
    // Ten lines of each class through the outside program, given the very
    // doubles the measures work on: it agrees with the published distances
    // (and azimuths, where they can be told), and the measures agree with it.
    const std::vector<LiniaGeodTest> linies = LlegeixGeodTest();
    ASSERT_EQ(linies.size(), 1000u);
    std::vector<size_t> triades;
    std::string entrada;
    for (size_t i = 0; i < linies.size(); i += 10) {
        triades.push_back(i);
        const LiniaGeodTest& g = linies[i];
        entrada += FormataCadena("%.17g %.17g %.17g %.17g\n", g.lat1 * GRAUS_A_RADIANS * RADIANS_A_GRAUS,
                                 g.lon1 * GRAUS_A_RADIANS * RADIANS_A_GRAUS, g.lat2 * GRAUS_A_RADIANS * RADIANS_A_GRAUS,
                                 g.lon2 * GRAUS_A_RADIANS * RADIANS_A_GRAUS);
    }
    std::vector<std::string> args = {"GeodSolve", "-i", "-p", "9"};
    for (const std::string& a : EllipsoideGeographicLib())
        args.push_back(a);
    const auto r = Executa(args, entrada);
    ASSERT_EQ(r.size(), triades.size());
    for (size_t k = 0; k < triades.size(); ++k) {
        const size_t i = triades[k];
        const LiniaGeodTest& g = linies[i];
        ASSERT_EQ(r[k].size(), 3u);
        EXPECT_NEAR(r[k][2], g.s12, 1e-6) << i + 1;
        // The azimuths of the last two classes, at vertices, are
        // ill-conditioned: see CLASSES_GEODTEST.
        if (i < 800) {
            EXPECT_LE(DiferenciaAzimut(r[k][0], g.azi1), 1e-7) << i + 1;
        }
        const double p1[2] = {g.lon1 * GRAUS_A_RADIANS, g.lat1 * GRAUS_A_RADIANS};
        const double p2[2] = {g.lon2 * GRAUS_A_RADIANS, g.lat2 * GRAUS_A_RADIANS};
        double d = 0, az = 0;
        ResolGeodesicaInversa(p1, p2, d, &az, 16);
        EXPECT_NEAR(d, r[k][2], 1e-6) << i + 1;
        EXPECT_LE(DiferenciaAzimut(az * RADIANS_A_GRAUS, r[k][0]), 1e-7) << i + 1;
    }
}

TEST_F(ProvaMesures, PolylinesAgainstGeodSolve)
{
    REQUEREIX_EINA("GeodSolve");
    // Edge cases: one point, equal points, a meridian, the pole.
    const double un[] = {0.1, 0.2};
    EXPECT_EQ(DonaLongitudPoliliniaElipsoide(un, 1), 0);
    const double iguals[] = {0.1, 0.2, 0.1, 0.2, 0.1, 0.2};
    EXPECT_EQ(DonaLongitudPoliliniaElipsoide(iguals, 3), 0);
    // Along a meridian the length is the difference of the meridian arcs
    // (the meridian-arc series is within 1 mm of the geodesic).
    const double meridia[] = {0.3, 0.2, 0.3, 0.2005};
    EXPECT_NEAR(DonaLongitudPoliliniaElipsoide(meridia, 2), DonaArcMeridia(0.2005) - DonaArcMeridia(0.2), 1e-6);
    const double pol[] = {0.3, 89.99 * GRAUS_A_RADIANS, 0.3, PI_2_SR};
    EXPECT_NEAR(DonaLongitudPoliliniaElipsoide(pol, 2), DonaArcMeridia(PI_2_SR) - DonaArcMeridia(89.99 * GRAUS_A_RADIANS), 1e-6);
    EXPECT_GT(DonaLongitudPoliliniaElipsoide(pol, 2), 1000);
    const double pol_llarg[] = {0.3, 89 * GRAUS_A_RADIANS, 0.3, PI_2_SR};
    EXPECT_NEAR(DonaLongitudPoliliniaElipsoide(pol_llarg, 2), DonaArcMeridia(PI_2_SR) - DonaArcMeridia(89 * GRAUS_A_RADIANS), 1e-3);

    // Lines of 10 segments from 0.1 to 400 km in random directions, made by
    // GeodSolve's direct problem and summed by its inverse one.
    std::mt19937_64 g(11);
    std::uniform_real_distribution<double> lon(-170, 170), lat(-75, 75), azimut(0, 360);
    std::lognormal_distribution<double> llargada(std::log(10000), 1.5);
    std::vector<double> punts;
    std::vector<uint32_t> parts;
    // Build the lines point by point through GeodSolve's direct problem.
    std::vector<double> esperat;
    std::vector<std::string> args_directe = {"GeodSolve", "-p", "12"};
    std::vector<std::string> args_invers = {"GeodSolve", "-i", "-p", "9"};
    for (const std::string& a : EllipsoideGeographicLib()) {
        args_directe.push_back(a);
        args_invers.push_back(a);
    }
    std::vector<std::array<double, 2>> actuals;
    for (int part = 0; part < 40; ++part)
        actuals.push_back({lat(g), lon(g)});
    std::vector<std::vector<std::array<double, 2>>> linies(actuals.size());
    for (size_t p = 0; p < actuals.size(); ++p)
        linies[p].push_back(actuals[p]);
    for (int pas = 0; pas < 10; ++pas) {
        std::string entrada;
        for (auto& a : actuals)
            entrada += FormataCadena("%.15g %.15g %.15g %.15g\n", a[0], a[1], azimut(g),
                                     std::clamp(llargada(g), 100.0, 400000.0));
        const auto r = Executa(args_directe, entrada);
        ASSERT_EQ(r.size(), actuals.size());
        for (size_t p = 0; p < actuals.size(); ++p) {
            actuals[p] = {r[p][0], r[p][1]};
            linies[p].push_back(actuals[p]);
        }
    }
    std::string entrada;
    for (const auto& l : linies)
        for (size_t i = 0; i + 1 < l.size(); ++i)
            entrada += FormataCadena("%.17g %.17g %.17g %.17g\n", l[i][0], l[i][1], l[i + 1][0], l[i + 1][1]);
    const auto r = Executa(args_invers, entrada);
    size_t k = 0;
    for (const auto& l : linies) {
        double suma = 0;
        for (size_t i = 0; i + 1 < l.size(); ++i)
            suma += r.at(k++).at(2);
        esperat.push_back(suma);
        parts.push_back(static_cast<uint32_t>(l.size()));
        for (const auto& p : l) {
            punts.push_back(p[1] * GRAUS_A_RADIANS);
            punts.push_back(p[0] * GRAUS_A_RADIANS);
        }
    }
    double maxim = 0, total = 0, total_esperat = 0;
    const double* p = punts.data();
    for (size_t i = 0; i < parts.size(); ++i) {
        const double d = DonaLongitudPoliliniaElipsoide(p, parts[i]);
        Maxim(maxim, std::fabs(d - esperat[i]));
        total += d;
        total_esperat += esperat[i];
        p += 2 * parts[i];
    }
    // Ten sums of GeodSolve's nine decimals of a metre.
    EXPECT_LT(maxim, 1e-6);
    EXPECT_NEAR(DonaLongitudPoliliniesElipsoide(punts.data(), parts.data(), static_cast<uint32_t>(parts.size())), total,
                total * 1e-12);
    EXPECT_NEAR(total, total_esperat, 1e-5);
}

TEST_F(ProvaMesures, ShortSegmentsAreGeodesicsToo)
{
    // Every segment is its geodesic, whatever its difference of longitude:
    // a local formula (below 0.11 rad) would be off by more than
    // 1 mm on segments of 5 km at 60 degrees, 2 km at 85 and 100 m near the
    // poles, so it gives way to the exact answer.
    const double f = 89.99 * GRAUS_A_RADIANS;
    const double linies[][4] = {
        {0, PI_4_SR, 0.25 * GRAUS_A_RADIANS, PI_4_SR}, {0, PI_4_SR, 5 * GRAUS_A_RADIANS, PI_4_SR},
        {0, f, 0.109, f}, {0, f, 0.11, f}, {0.2, 1.2, 0.2003, 1.2004}, {0.2, 0.3, 0.2, 0.3 + 1e-7},
    };
    for (const auto& linia : linies) {
        double d = 0;
        ResolGeodesicaInversa(linia, linia + 2, d, nullptr, 16);
        EXPECT_GT(d, 0);
        EXPECT_DOUBLE_EQ(DonaLongitudPoliliniaElipsoide(linia, 2), d) << linia[2];
    }
    // The published short lines, as two-point lines: GeodTestLines.
}

TEST_F(ProvaMesures, AreasAgainstPlanimeter)
{
    REQUEREIX_EINA("Planimeter");
    std::vector<std::string> args_r = {"Planimeter", "-R", "-r", "-p", "9"};
    std::vector<std::string> args = {"Planimeter", "-r", "-p", "9"};
    for (const std::string& a : EllipsoideGeographicLib()) {
        args_r.push_back(a);
        args.push_back(a);
    }
    // Quadrangles of meridians and parallels, clockwise and counter-clockwise.
    std::mt19937_64 g(5);
    std::uniform_real_distribution<double> lon(-180, 170), lat(-85, 75), mida(0.01, 10);
    for (int i = 0; i < 20; ++i) {
        const double l0 = lon(g), f0 = lat(g), l1 = l0 + mida(g), f1 = f0 + mida(g);
        const bool horari = i % 2 == 0;
        std::vector<std::array<double, 2>> anell = {{l0, f0}, {l0, f1}, {l1, f1}, {l1, f0}};
        if (!horari)
            std::swap(anell[1], anell[3]);
        std::string entrada;
        std::vector<double> punts;
        for (const auto& p : anell) {
            entrada += FormataCadena("%.15g %.15g\n", p[1], p[0]);
            punts.push_back(p[0] * GRAUS_A_RADIANS);
            punts.push_back(p[1] * GRAUS_A_RADIANS);
        }
        punts.push_back(punts[0]);
        punts.push_back(punts[1]);
        const auto r = Executa(args_r, entrada);
        ASSERT_EQ(r.size(), 1u);
        const uint32_t n = 5;
        const std::vector<double> abans = punts;
        const double area = DonaAreaPoligonsElipsoide(punts.data(), &n, 1);
        EXPECT_EQ(punts, abans);
        EXPECT_NEAR(area, r[0][2], std::fabs(r[0][2]) * 1e-9) << i;
        EXPECT_EQ(area > 0, horari);
        EXPECT_EQ(DonaAreaPoligonsElipsoideEnLloc(punts.data(), &n, 1), area);
        double x = 0, y = 0;
        ProjectaCilindreEquivalent(x, y, abans[2], abans[3]);
        EXPECT_EQ(punts[2], x);
        EXPECT_EQ(punts[3], y);
    }
    // A ring of short edges (a circle of 50 km) and a hole, against geodesics.
    std::string entrada, forat;
    std::vector<double> punts;
    const int costats = 360;
    for (int anell = 0; anell < 2; ++anell) {
        for (int i = 0; i <= costats; ++i) {
            const double t = (anell ? -1 : 1) * i * DOS_PI_SR / costats;
            const double radi = anell ? 0.2 : 0.45;
            const double lo = 2 + radi * std::cos(t) / std::cos(41 * GRAUS_A_RADIANS), la = 41 + radi * std::sin(t);
            if (i < costats)
                (anell ? forat : entrada) += FormataCadena("%.15g %.15g\n", la, lo);
            punts.push_back(lo * GRAUS_A_RADIANS);
            punts.push_back(la * GRAUS_A_RADIANS);
        }
    }
    const auto r = Executa(args, entrada);
    const auto rf = Executa(args, forat);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(rf.size(), 1u);
    const uint32_t n[2] = {costats + 1, costats + 1};
    EXPECT_NEAR(DonaAreaPoligonsElipsoide(punts.data(), n, 1), r[0][2], std::fabs(r[0][2]) * 1e-7);
    const double amb_forat = r[0][2] + rf[0][2];
    EXPECT_NEAR(DonaAreaPoligonsElipsoide(punts.data(), n, 2), amb_forat, std::fabs(amb_forat) * 1e-7);
    // Rings of fewer than two points add nothing.
    const uint32_t petits[2] = {0, 1};
    EXPECT_EQ(DonaAreaAnells(punts.data(), petits, 2), 0);
}

class ProvaEinaMesures : public ProvaCataleg {};

TEST_F(ProvaEinaMesures, CommandLineTool)
{
    const std::string eina = DirectoriBinaris() + "/mesura_elipsoide";
    ResultatOrdre r = ExecutaOrdre({eina, "6378137,298.257223563", "-g"}, "0 0 57.29577951308232 0\n# x\n\n0 0 0 30\n");
    EXPECT_EQ(r.codi, 0);
    std::istringstream s(r.sortida);
    double d = 0, az = 0;
    s >> d >> az;
    EXPECT_NEAR(d, 6378137, 1e-6);
    EXPECT_EQ(az, 90);
    s >> d >> az;
    EXPECT_NEAR(d, 3320113.398, 1e-3);
    EXPECT_EQ(az, 0);
    // A system gives its ellipsoid; parts split by a blank line.
    r = ExecutaOrdre({eina, "EPSG:4230", "-l"}, "0 0\n0 1\n\n10 0\n10 1\n");
    EXPECT_EQ(r.codi, 0);
    PosaElipsoideMesures(6378388, nullptr, nullptr);
    double esperat = 2 * (DonaArcMeridia(GRAUS_A_RADIANS));
    EXPECT_NEAR(std::strtod(r.sortida.c_str(), nullptr), esperat, 1e-6);
    // Rings are closed; clockwise is positive.
    r = ExecutaOrdre({eina, "6378137,298.257223563", "-a"}, "0 0\n0 1\n1 1\n1 0\n");
    EXPECT_EQ(r.codi, 0);
    EXPECT_NEAR(std::strtod(r.sortida.c_str(), nullptr), 12308463893.9753, 1e-2);
    // A line that is no point is bad data (1), as in transforma_punts.
    EXPECT_EQ(ExecutaOrdre({eina, "6378137,298.257223563", "-a"}, "0 0\n0 x\n").codi, 1);
    // A word that holds a NUL is no number, whatever comes before the NUL:
    // the line is refused, named by its number.
    const struct {
        const char* modo;
        std::string entrada;
    } nuls[] = {{"-a", std::string("0 0\n0 1\0junk\n1 1\n", 17)},
                {"-l", std::string("0 0\n0\0 1\n", 9)},
                {"-g", std::string("0 0 57\0.3 0\n", 12)}};
    for (const auto& c : nuls) {
        const ResultatOrdre nul = ExecutaOrdre({eina, "6378137,298.257223563", c.modo}, c.entrada);
        EXPECT_EQ(nul.codi, 1) << c.modo;
        EXPECT_EQ(nul.sortida, "") << c.modo;
        EXPECT_NE(nul.errors.find(std::string("line ") + (c.modo[1] == 'g' ? "1" : "2") + ":"), std::string::npos)
            << c.modo << ": " << nul.errors;
    }
    EXPECT_EQ(ExecutaOrdre({eina, "Cap-Sistema", "-l"}, "").codi, 1);
    EXPECT_EQ(ExecutaOrdre({eina, "6378137,298.257223563"}, "").codi, 2);
    EXPECT_EQ(ExecutaOrdre({eina, "6378137,298.257223563", "-x"}, "").codi, 2);
    // An option in the ellipsoid's place is named as one, not looked up.
    const ResultatOrdre opcio = ExecutaOrdre({eina, "--bogus", "-a"}, "");
    EXPECT_EQ(opcio.codi, 2);
    EXPECT_EQ(opcio.errors.rfind("mesura_elipsoide: unknown option: --bogus\n", 0), 0u) << opcio.errors;
}

// The measures always work on an ellipsoid: "a,0", and a system on a
// sphere, are measured on International 1924 whatever a is, and the help
// says so. A degree of the equator is that ellipsoid's 111323.872 m, not
// the 111195.049 m of a sphere of 6371007 m.
TEST_F(ProvaEinaMesures, ASphereIsMeasuredOnInternational1924AsTheHelpSays)
{
    const std::string eina = DirectoriBinaris() + "/mesura_elipsoide";
    const ResultatOrdre ajuda = ExecutaOrdre({eina, "--help"});
    EXPECT_EQ(ajuda.codi, 0);
    EXPECT_NE(ajuda.sortida.find("is measured on International 1924 (6378388,297) instead, whatever its radius"),
              std::string::npos)
        << ajuda.sortida;
    const std::string internacional = ExecutaOrdre({eina, "6378388,297", "-g"}, "0 0 1 0\n").sortida;
    EXPECT_NEAR(std::strtod(internacional.c_str(), nullptr), 111323.872, 1e-3);
    const std::string area = ExecutaOrdre({eina, "6378388,297", "-a"}, "0 0\n0 1\n1 1\n1 0\n").sortida;
    // LCC-Europa-Esfera is the catalogue's cone on a sphere of 6371007 m.
    for (const char* esfera : {"6371007,0", "1,0", "LCC-Europa-Esfera"}) {
        const ResultatOrdre r = ExecutaOrdre({eina, esfera, "-g"}, "0 0 1 0\n");
        EXPECT_EQ(r.codi, 0) << esfera << ": " << r.errors;
        EXPECT_EQ(r.sortida, internacional) << esfera;
        EXPECT_EQ(ExecutaOrdre({eina, esfera, "-a"}, "0 0\n0 1\n1 1\n1 0\n").sortida, area) << esfera;
    }
}

// An ellipsoid whose polar semi-axis a - a / (1/f) is not positive (1/f in
// (0, 1]) is no ellipsoid: refused as GeodSolve refuses it, given as "a,1/f"
// or by a REL; one just beyond is measured as GeodSolve measures it.
TEST_F(ProvaEinaMesures, NoPolarSemiAxisIsRefusedAsGeodSolveDoes)
{
    REQUEREIX_EINA("GeodSolve");
    const std::string eina = DirectoriBinaris() + "/mesura_elipsoide";
    struct Cas {
        const char* rf;
        int codi;
    };
    for (const Cas& c : {Cas{"0.5", 1}, Cas{"1", 1}, Cas{"0.999", 1}, Cas{"1.001", 0}, Cas{"298.257223563", 0}}) {
        SCOPED_TRACE(c.rf);
        const double rf = std::strtod(c.rf, nullptr);
        // GeodSolve takes the flattening itself.
        const ResultatOrdre geod =
            ExecutaOrdre({"GeodSolve", "-i", "-p", "9", "-e", "6378137", FormataCadena("%.17g", 1 / rf)}, "41 2 42 3\n");
        EXPECT_EQ(geod.codi, c.codi) << geod.errors;
        const ResultatOrdre r = ExecutaOrdre({eina, std::string("6378137,") + c.rf, "-g"}, "2 41 3 42\n");
        EXPECT_EQ(r.codi, c.codi) << r.errors;
        EXPECT_EQ(PosaElipsoideMesures(6378137, nullptr, &rf), c.codi);
        if (c.codi != 0) {
            EXPECT_EQ(r.sortida, "");
            EXPECT_EQ(r.errors, FormataCadena("The ellipsoid 6378137,%s (semi-major axis 6378137, inverse flattening %s) "
                                              "has a polar semi-axis that is not positive: nothing can be measured or "
                                              "transformed on it.\n",
                                              c.rf, c.rf));
            // Nothing is measured on it: as before any ellipsoid.
            EXPECT_EQ(MesuresElipsoide.a, 0);
            const double linia[] = {0, 0, 0.01, 0.01};
            EXPECT_EQ(DonaLongitudPoliliniaElipsoide(linia, 2), 0);
        } else {
            double d = 0, d_geod = 0;
            std::istringstream(r.sortida) >> d;
            std::istringstream(geod.sortida) >> d_geod >> d_geod >> d_geod;
            EXPECT_NEAR(d, d_geod, 1e-6) << r.sortida << geod.sortida;
        }
        // The same ellipsoid described by a REL.
        const std::string rel = Rel(FormataCadena("capa%s.rel", c.rf), FormataCadena("[VERSIO]\nVers=4\nSubVers=3\n\n"
                                                                                     "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
                                                                                     "HorizontalSystemIdentifier=Meu-LL\n"
                                                                                     "geodes.ID_GEODES=Meu-LL\n"
                                                                                     "geodes.ID_PRJ=lat/long\n"
                                                                                     "geodes.ID_DATUM=Meu\n"
                                                                                     "pardtm.ID_DATUM=Meu\n"
                                                                                     "pardtm.ID_GRUP=Meu\n"
                                                                                     "datum.ID_GRUP=Meu\n"
                                                                                     "datum.ID_ELLIP=Propi\n"
                                                                                     "ellip.ID_ELLIP=Propi\n"
                                                                                     "ellip.SMAJORAXIS=6378137\n"
                                                                                     "ellip.RECFLATT=%s\n",
                                                                                     c.rf));
        const ResultatOrdre per_rel = ExecutaOrdre({eina, NomProgramaALinux(rel), "-g"}, "2 41 3 42\n");
        EXPECT_EQ(per_rel.codi, c.codi) << per_rel.errors;
        if (c.codi != 0)
            EXPECT_EQ(per_rel.errors.substr(0, per_rel.errors.find(" (")), "The ellipsoid Propi");
        else
            EXPECT_EQ(per_rel.sortida, r.sortida);
    }
}

}  // namespace
