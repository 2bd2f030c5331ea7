// Measures on the ellipsoid: the state, the meridian arc, the iterative
// inverse solution and polylines against GeographicLib's GeodSolve, areas
// against its Planimeter, and the mesura_elipsoide tool.
#include <sstream>

#include "general/text.h"
#include "georef/cadena_sr.h"
#include "georef/cataleg_prova.h"
#include "georef/constructor_sr.h"
#include "georef/mesures_elipsoide.h"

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
}

TEST_F(ProvaMesures, InverseSolutionAgainstGeodSolve)
{
    REQUEREIX_EINA("GeodSolve");
    // The edge cases: the equator, a meridian.
    const double o[2] = {0, 0}, e1[2] = {1, 0}, n[2] = {0, 0.5}, s[2] = {0, -0.5};
    double d = 0, az = 0;
    ResolGeodesicaInversa(o, e1, d, &az, 16);
    EXPECT_DOUBLE_EQ(az, PI_2_SR);
    EXPECT_NEAR(d, A_WGS84, A_WGS84 * 5e-8);
    ResolGeodesicaInversa(o, n, d, &az, 16);
    EXPECT_EQ(az, 0);
    ResolGeodesicaInversa(o, s, d, &az, 16);
    EXPECT_DOUBLE_EQ(az, PI_SR);
    EXPECT_NEAR(d, -DonaArcMeridia(-0.5), 1e-3);
    const double m1[2] = {0.3, 0.2}, m2[2] = {0.3, -0.3};
    ResolGeodesicaInversa(m1, m2, d, &az, 16);
    EXPECT_DOUBLE_EQ(az, PI_SR);
    EXPECT_NEAR(d, DonaArcMeridia(0.2) - DonaArcMeridia(-0.3), 1e-3);

    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> lon(-180, 180), lat(-80, 80);
    std::vector<std::array<double, 4>> linies;
    std::string entrada;
    while (linies.size() < 400) {
        const std::array<double, 4> l = {lon(g), lat(g), lon(g), lat(g)};
        const double dl = std::fabs(std::remainder(l[2] - l[0], 360.0)) * GRAUS_A_RADIANS;
        const double arc = DonaAngleCentralEsfera(l[0] * GRAUS_A_RADIANS, l[1] * GRAUS_A_RADIANS, l[2] * GRAUS_A_RADIANS,
                                                  l[3] * GRAUS_A_RADIANS);
        if (dl <= 0.11 || arc >= 170 * GRAUS_A_RADIANS)
            continue;
        linies.push_back(l);
        entrada += FormataCadena("%.15g %.15g %.15g %.15g\n", l[1], l[0], l[3], l[2]);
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
        Maxim(maxim_d, std::fabs(d - resultats[i][2]) / resultats[i][2]);
        Maxim(maxim_az, std::fabs(std::remainder(az * RADIANS_A_GRAUS - resultats[i][0], 360.0)));
    }
    EXPECT_LT(maxim_d, 5e-8);
    EXPECT_LT(maxim_az, 1e-5);
}

TEST_F(ProvaMesures, PolylinesAgainstGeodSolve)
{
    REQUEREIX_EINA("GeodSolve");
    // Edge cases: one point, equal points, a meridian, the pole.
    const double un[] = {0.1, 0.2};
    EXPECT_EQ(DonaLongitudPoliliniaElipsoide(un, 1), 0);
    const double iguals[] = {0.1, 0.2, 0.1, 0.2, 0.1, 0.2};
    EXPECT_EQ(DonaLongitudPoliliniaElipsoide(iguals, 3), 0);
    const double meridia[] = {0.3, 0.2, 0.3, 0.2005};
    EXPECT_DOUBLE_EQ(DonaLongitudPoliliniaElipsoide(meridia, 2), DonaArcMeridia(0.2005) - DonaArcMeridia(0.2));
    const double pol[] = {0.3, 89.99 * GRAUS_A_RADIANS, 0.3, PI_2_SR};
    EXPECT_DOUBLE_EQ(DonaLongitudPoliliniaElipsoide(pol, 2), DonaArcMeridia(PI_2_SR) - DonaArcMeridia(89.99 * GRAUS_A_RADIANS));
    EXPECT_GT(DonaLongitudPoliliniaElipsoide(pol, 2), 1000);
    const double pol_llarg[] = {0.3, 89 * GRAUS_A_RADIANS, 0.3, PI_2_SR};
    EXPECT_NEAR(DonaLongitudPoliliniaElipsoide(pol_llarg, 2), DonaArcMeridia(PI_2_SR) - DonaArcMeridia(89 * GRAUS_A_RADIANS), 0.01);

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
            entrada += FormataCadena("%.15g %.15g %.15g %.15g\n", l[i][0], l[i][1], l[i + 1][0], l[i + 1][1]);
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
        Maxim(maxim, std::fabs(d - esperat[i]) / esperat[i]);
        total += d;
        total_esperat += esperat[i];
        p += 2 * parts[i];
    }
    EXPECT_LT(maxim, 1e-6);
    EXPECT_NEAR(DonaLongitudPoliliniesElipsoide(punts.data(), parts.data(), static_cast<uint32_t>(parts.size())), total,
                total * 1e-12);
    EXPECT_NEAR(total, total_esperat, total_esperat * 1e-6);
}

TEST_F(ProvaMesures, LongSegmentsAreSolvedNotApproximated)
{
    // 20 and 400 km east-west at 45 degrees, under 0.11 rad of longitude:
    // the local formula alone is off by 5e-6 and 3.4e-4.
    for (const double graus : {0.25, 5.0}) {
        const double linia[] = {0, PI_4_SR, graus * GRAUS_A_RADIANS, PI_4_SR};
        double d = 0;
        ResolGeodesicaInversa(linia, linia + 2, d, nullptr, 16);
        EXPECT_EQ(DonaLongitudPoliliniaElipsoide(linia, 2), d) << graus;
    }
    // Near the pole 0.109 rad of longitude is short: the local formula.
    const double polar[] = {0, 89.99 * GRAUS_A_RADIANS, 0.109, 89.99 * GRAUS_A_RADIANS};
    double d = 0;
    ResolGeodesicaInversa(polar, polar + 2, d, nullptr, 16);
    const double local = DonaLongitudPoliliniaElipsoide(polar, 2);
    EXPECT_LT(local, 5000);
    EXPECT_NE(local, d);
    EXPECT_NEAR(local, d, d * 3e-3);
    // 0.11 exactly: the iteration.
    const double limit[] = {0, 89.99 * GRAUS_A_RADIANS, 0.11, 89.99 * GRAUS_A_RADIANS};
    ResolGeodesicaInversa(limit, limit + 2, d, nullptr, 16);
    EXPECT_EQ(DonaLongitudPoliliniaElipsoide(limit, 2), d);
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
    EXPECT_NEAR(d, 6378137, 0.3);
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
    EXPECT_EQ(ExecutaOrdre({eina, "6378137,298.257223563", "-a"}, "0 0\n0 x\n").codi, 2);
    EXPECT_EQ(ExecutaOrdre({eina, "Cap-Sistema", "-l"}, "").codi, 1);
    EXPECT_EQ(ExecutaOrdre({eina, "6378137,298.257223563"}, "").codi, 2);
    EXPECT_EQ(ExecutaOrdre({eina, "6378137,298.257223563", "-x"}, "").codi, 2);
}

}  // namespace
