// Geodetic-geocentric conversions, datum shifts and unit scales, against
// PROJ's cct.
#include <array>

#include "georef/georef_prova.h"
#include "georef/geocentriques.h"

namespace {

// Runs the single steps that turn geodetic coordinates into geocentric ones and back, shift datums
// and scale units, and compares their numbers with exact values or with the output of PROJ's cct.
// A test builds a descriptor holding an ellipsoid, adds shift or scale parameters if the step
// needs them, and passes it with one point to the step. The cct tests send the same points to the
// tool in one run and compare row by row, so input order must be kept. The steps take angles in
// radians, cct takes degrees. The constant below is 1/3600 of a degree in radians: 0.842 seconds
// give about 4.08e-6.
constexpr double SEGONS_A_RADIANS = 0.0002777777777777778 * 0.017453292519943295;

// Only the ellipsoid is filled in; the datum and projection members keep their defaults until a
// test sets them. An rf of 0 stands for a sphere.
DescriptorSistemaReferencia SistemaDatum(const Ellipsoide& el)
{
    DescriptorSistemaReferencia d;
    d.Elipsoide = FesElipsoide(el.a, el.rf);
    return d;
}

// Runs one step on a copy of the point, so a step that writes to its input cannot disturb the
// caller's array. The output comes first in the step's arguments, the input last.
std::array<double, 3> Aplica(OperacioPas pas, const DescriptorSistemaReferencia& d, std::array<double, 3> in)
{
    // NAN is unequal to everything, itself included, so a component the step forgets to write
    // fails whichever comparison follows.
    std::array<double, 3> out{NAN, NAN, NAN};
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile in a
    // function that returns one.
    EXPECT_EQ(pas(d, out.data(), in.data()), 0);
    return out;
}

// Feeds the points to one cct process through its standard input and reads back one row per point,
// with ten decimals. The result is empty if the tool could not be run, so callers must check its
// size before indexing it.
std::vector<std::array<double, 3>> ExecutaCct(const std::vector<std::string>& definicio,
                                              const std::vector<std::array<double, 3>>& punts, bool inversa)
{
    std::vector<std::string> args = {"cct", "-d", "10"};
    if (inversa)
        args.push_back("-I");
    args.insert(args.end(), definicio.begin(), definicio.end());
    std::string entrada;
    // A %.17g number takes at most 24 characters, so three of them with the separators, the final
    // 0 and the newline stay well below 160.
    char linia[160];
    for (const auto& p : punts) {
        // Seventeen significant digits bring a double back unchanged, so cct starts from the same
        // point as the step. The fourth column is the time coordinate that cct reads after x, y
        // and z.
        std::snprintf(linia, sizeof linia, "%.17g %.17g %.17g 0\n", p[0], p[1], p[2]);
        entrada += linia;
    }
    std::vector<std::array<double, 3>> r;
    const std::optional<std::string> sortida = Executa(args, entrada);
    EXPECT_TRUE(sortida.has_value());
    if (!sortida)
        return r;
    std::istringstream linies(*sortida);
    for (std::string l; std::getline(linies, l);) {
        // A line that does not parse still adds a row, with zeros from the first bad number on, so
        // row i goes on matching point i and the error shows in the comparison.
        std::array<double, 3> p{};
        std::istringstream(l) >> p[0] >> p[1] >> p[2];
        r.push_back(p);
    }
    EXPECT_EQ(r.size(), punts.size());
    return r;
}

TEST(Geocentriques, EdgeCasesOnTheEllipsoidAndTheSphere)
{
    const DescriptorSistemaReferencia d = SistemaDatum(INTERNACIONAL_1924);
    auto g = Aplica(PasGeodesiquesAGeocentriquesElipsoide, d, {0, 0, 0});
    // At longitude, latitude and height 0 the point lies on the x axis at exactly the semi-major
    // axis, so no tolerance is needed.
    EXPECT_EQ(g, (std::array<double, 3>{6378388, 0, 0}));
    auto t = Aplica(PasGeocentriquesAGeodesiquesElipsoide, d, g);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 0);
    EXPECT_NEAR(t[2], 0, 1e-9);
    const double b = d.Elipsoide.SemieixMenor;
    // On the polar axis the longitude has no meaning, so only latitude and height are checked. The
    // height counts from the semi-minor axis: b + 100 must give 100.
    t = Aplica(PasGeocentriquesAGeodesiquesElipsoide, d, {0, 0, b + 100});
    EXPECT_DOUBLE_EQ(t[1], PI_2_SR);
    EXPECT_NEAR(t[2], 100, 1e-9);
    // Below the south pole z is negative, but the height must still come out as +100.
    t = Aplica(PasGeocentriquesAGeodesiquesElipsoide, d, {0, 0, -b - 100});
    EXPECT_DOUBLE_EQ(t[1], -PI_2_SR);
    EXPECT_NEAR(t[2], 100, 1e-9);

    const DescriptorSistemaReferencia e = SistemaDatum(ESFERA);
    // The cosine of PI_2_SR is about 6e-17 in a double, not 0, so x keeps some 4e-10 m on an
    // Earth-sized sphere, hence its tolerance. The sines of 90 and 0 degrees are exact, which
    // allows the stricter checks on y and z.
    g = Aplica(PasGeodesiquesAGeocentriquesEsfera, e, {PI_2_SR, 0, 10});
    EXPECT_NEAR(g[0], 0, 1e-9);
    EXPECT_DOUBLE_EQ(g[1], ESFERA.a + 10);
    EXPECT_EQ(g[2], 0);
    t = Aplica(PasGeocentriquesAGeodesiquesEsfera, e, g);
    EXPECT_DOUBLE_EQ(t[0], PI_2_SR);
    EXPECT_NEAR(t[2], 10, 1e-9);
    t = Aplica(PasGeocentriquesAGeodesiquesEsfera, e, {0, 0, -ESFERA.a - 5});
    EXPECT_DOUBLE_EQ(t[1], -PI_2_SR);
    EXPECT_EQ(t[2], 5);
}

TEST(Geocentriques, ShiftsIdentityAndScales)
{
    DescriptorSistemaReferencia d = SistemaDatum(GRS_1980);
    // The order is three translations, three rotations and a scale factor, where 1 means no
    // change. With no rotation and scale 1, the seven-parameter step must equal the
    // three-parameter one bit for bit.
    d.Datum.ParametresDirectes = {-87, -98, -121, 0, 0, 0, 1};
    // The inverse steps add this second set as it stands, so the signs have to be turned here.
    d.Datum.ParametresInversos = {87, 98, 121, 0, 0, 0, 1};
    // Halves and quarters are exact in binary, so adding whole metres rounds nothing and the
    // shifts can be compared for equality.
    const std::array<double, 3> p = {4201000.5, 177000.25, 4779000.75};
    EXPECT_EQ(Aplica(PasCanviDatum7Parametres, d, p), Aplica(PasCanviDatum3Parametres, d, p));
    EXPECT_EQ(Aplica(PasCanviDatum7ParametresInvers, d, p), Aplica(PasCanviDatum3ParametresInvers, d, p));
    EXPECT_EQ(Aplica(PasCanviDatum3Parametres, d, p), (std::array<double, 3>{p[0] - 87, p[1] - 98, p[2] - 121}));
    EXPECT_EQ(Aplica(PasCanviDatum3ParametresInvers, d, p), (std::array<double, 3>{p[0] + 87, p[1] + 98, p[2] + 121}));
    EXPECT_EQ(Aplica(PasIdentitat, d, p), p);
    // Both factors are set by hand and must be reciprocals. As 0.001 has no exact binary form, the
    // direct scale is compared within a few units in the last place, while the one by 1000 is
    // compared exactly.
    d.Projeccio.FactorUnitats = 0.001;
    d.Projeccio.FactorUnitatsInvers = 1000;
    const auto e = Aplica(PasEscalaFactorUnitats, d, {1000, 2000, 3000});
    EXPECT_DOUBLE_EQ(e[0], 1);
    EXPECT_DOUBLE_EQ(e[1], 2);
    EXPECT_DOUBLE_EQ(e[2], 3);
    EXPECT_EQ(Aplica(PasEscalaFactorUnitatsInvers, d, {1, 2, 3}), (std::array<double, 3>{1000, 2000, 3000}));
}

TEST(Geocentriques, ConversionsAgreeWithCct)
{
    REQUEREIX_EINA("cct");
    for (const Ellipsoide* el : {&INTERNACIONAL_1924, &GRS_1980, &AIRY_1830, &BESSEL_1841, &ESFERA}) {
        SCOPED_TRACE(el->nom);
        const DescriptorSistemaReferencia d = SistemaDatum(*el);
        // A zero rf selects the spherical steps here and, further down, cct's +R in place of +a
        // and +rf.
        const bool esfera = el->rf == 0;
        const OperacioPas anada = esfera ? PasGeodesiquesAGeocentriquesEsfera : PasGeodesiquesAGeocentriquesElipsoide;
        const OperacioPas tornada = esfera ? PasGeocentriquesAGeodesiquesEsfera : PasGeocentriquesAGeodesiquesElipsoide;
        std::vector<std::array<double, 3>> geodesiques;
        // Heights are derived from the longitude and fall between -500 and 8500 m: longitude 100
        // gives 9700, then 700 after the remainder, then 200 m.
        for (const auto& [lon, lat] : PuntsAleatoris(7, 200, -180, 180, -89.9, 89.9))
            geodesiques.push_back({lon, lat, std::fmod(std::fabs(lon * 97), 9000) - 500});
        // The random latitudes stop at 89.9 degrees, so the two poles are added by hand, with
        // arbitrary longitudes.
        geodesiques.push_back({10, 90, 20});
        geodesiques.push_back({-10, -90, 0});
        const std::vector<std::string> def = {"+proj=cart", (esfera ? "+R=" : "+a=") + FormataReal(el->a),
                                              esfera ? "+no_defs" : "+rf=" + FormataReal(el->rf)};
        const auto geocentriques = ExecutaCct(def, geodesiques, false);
        ASSERT_EQ(geocentriques.size(), geodesiques.size());
        for (size_t i = 0; i < geodesiques.size(); ++i) {
            const auto& g = geodesiques[i];
            const auto c = Aplica(anada, d, {g[0] * GRAUS_A_RADIANS, g[1] * GRAUS_A_RADIANS, g[2]});
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(c[k], geocentriques[i][k], 1e-6) << i;
            // The way back starts from cct's coordinates and not from the step's own, so an error
            // in the forward step cannot cancel out in the inverse.
            const auto t = Aplica(tornada, d, geocentriques[i]);
            // At a pole any longitude is right, so it is not compared. Elsewhere the difference is
            // taken around the circle, where -180 and 180 agree. On the ground 1e-11 degrees is
            // about a micrometre, in line with the 1e-6 m asked of the heights.
            EXPECT_NEAR(std::fabs(g[1]) == 90 ? 0 : DiferenciaLongitud(t[0] * RADIANS_A_GRAUS, g[0]), 0, 1e-11) << i;
            EXPECT_NEAR(t[1] * RADIANS_A_GRAUS, g[1], 1e-11) << i;
            EXPECT_NEAR(t[2], g[2], 1e-6) << i;
        }
    }
}

// Points a few millimetres from the polar axis, 100 m above the pole: the
// height must not come from p / cos(latitude), where cos is known only to a
// few digits. The Earth's centre has a latitude in range and h = -b.
TEST(Geocentriques, HeightsNearThePolarAxisAgreeWithCct)
{
    REQUEREIX_EINA("cct");
    for (const Ellipsoide* el : {&INTERNACIONAL_1924, &ESFERA}) {
        SCOPED_TRACE(el->nom);
        const bool esfera = el->rf == 0;
        const DescriptorSistemaReferencia d = SistemaDatum(*el);
        const OperacioPas tornada = esfera ? PasGeocentriquesAGeodesiquesEsfera : PasGeocentriquesAGeodesiquesElipsoide;
        const double b = d.Elipsoide.SemieixMenor;
        std::vector<std::array<double, 3>> punts;
        // Distances to the axis run from a tenth of a millimetre to a metre, each at three levels:
        // above the north pole, below the south pole and 3000 m under the north pole.
        for (double p : {1e-4, 1e-3, 1e-2, 0.1, 1.0})
            for (double z : {b + 100, -b - 100, b - 3000})
                punts.push_back({p, 0, z});
        const std::vector<std::string> def = {"+proj=cart", (esfera ? "+R=" : "+a=") + FormataReal(el->a),
                                              esfera ? "+no_defs" : "+rf=" + FormataReal(el->rf)};
        const auto proj = ExecutaCct(def, punts, true);
        ASSERT_EQ(proj.size(), punts.size());
        for (size_t i = 0; i < punts.size(); ++i) {
            const auto t = Aplica(tornada, d, punts[i]);
            EXPECT_NEAR(t[1] * RADIANS_A_GRAUS, proj[i][1], 1e-9) << punts[i][0] << " " << punts[i][2];
            EXPECT_NEAR(t[2], proj[i][2], 1e-6) << punts[i][0] << " " << punts[i][2];
        }
        // The centre is checked for its bounds alone and not against cct, because no single
        // latitude is right there.
        const auto centre = Aplica(tornada, d, {0, 0, 0});
        EXPECT_LE(std::fabs(centre[1]), PI_2_SR);
        EXPECT_NEAR(centre[2], -b, 1e-6);
    }
}

TEST(Geocentriques, HelmertStepsAgreeWithCctInTheCoordinateFrameConvention)
{
    REQUEREIX_EINA("cct");
    struct Cas {
        double tx, ty, tz, rx, ry, rz, ppm;  // rotations in arc seconds
    };
    // The last case has neither rotations nor scale, so that the three-parameter steps are
    // compared with PROJ too.
    const Cas casos[] = {
        {-446.448, 125.157, -542.06, -0.15, -0.247, -0.842, 20.4894},
        {-89.5, -93.8, -123.1, 0, 0, -0.156, 1.2},
        {565.2369, 50.0087, 465.658, 0.406857, -0.350733, 1.87035, 4.0812},
        {-87, -98, -121, 0, 0, 0, 0},
    };
    std::vector<std::array<double, 3>> punts;
    for (const auto& [lon, lat] : PuntsAleatoris(11, 100, -180, 180, -89, 89)) {
        // The radius varies by up to 1800 m with the longitude, from 6369200 to 6372800 m. A plain
        // spherical formula is enough, as the points need only be spread near the Earth's surface.
        const double r = 6371000 + lon * 10;
        punts.push_back({r * std::cos(lat * GRAUS_A_RADIANS) * std::cos(lon * GRAUS_A_RADIANS),
                         r * std::cos(lat * GRAUS_A_RADIANS) * std::sin(lon * GRAUS_A_RADIANS),
                         r * std::sin(lat * GRAUS_A_RADIANS)});
    }
    for (const Cas& c : casos) {
        DescriptorSistemaReferencia d = SistemaDatum(GRS_1980);
        // The steps take radians and a factor, cct arc seconds and parts per million: 20.4894
        // becomes 1.0000204894.
        const ParametresCanviDatum p = {c.tx, c.ty, c.tz, c.rx * SEGONS_A_RADIANS, c.ry * SEGONS_A_RADIANS,
                                        c.rz * SEGONS_A_RADIANS, 1 + c.ppm * 1e-6};
        d.Datum.ParametresDirectes = p;
        // With the same set in both places the inverse step must repeat the direct one exactly,
        // which shows that it applies its own set without changing signs.
        d.Datum.ParametresInversos = p;
        // The convention fixes the sign of the rotations. An angle of 0.842 seconds moves a point
        // on the equator by some 26 m, so the opposite convention would miss the tolerance by far.
        const std::vector<std::string> def = {"+proj=helmert", "+convention=coordinate_frame",
                                              "+x=" + FormataReal(c.tx), "+y=" + FormataReal(c.ty),
                                              "+z=" + FormataReal(c.tz), "+rx=" + FormataReal(c.rx),
                                              "+ry=" + FormataReal(c.ry), "+rz=" + FormataReal(c.rz),
                                              "+s=" + FormataReal(c.ppm)};
        const auto proj = ExecutaCct(def, punts, false);
        ASSERT_EQ(proj.size(), punts.size());
        // True if any rotation or the scale differs from zero, when a plain translation would not
        // be enough.
        const bool set = c.rx != 0 || c.ry != 0 || c.rz != 0 || c.ppm != 0;
        for (size_t i = 0; i < punts.size(); ++i) {
            const auto a = Aplica(set ? PasCanviDatum7Parametres : PasCanviDatum3Parametres, d, punts[i]);
            const auto b = Aplica(set ? PasCanviDatum7ParametresInvers : PasCanviDatum3ParametresInvers, d, punts[i]);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(a[k], proj[i][k], 1e-6) << c.tx << " " << i;
                EXPECT_EQ(a[k], b[k]);
            }
        }
    }
}

}  // namespace
