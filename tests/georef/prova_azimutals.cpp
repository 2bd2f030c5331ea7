// Azimuthal equidistant and Lambert azimuthal equal-area: aspects, edge cases
// and PROJ.
#include "georef/georef_prova.h"

namespace {

// Runs the two azimuthal projections forward and backward on spheres and ellipsoids and checks
// points, result codes and constants. A descriptor is built from a projection name, an ellipsoid
// and a map of parameters; Directa and Inversa then return a point whose r is 0 on success and 1
// where the projection refuses it. The edge-case tests hold results to closed formulas and fixed
// values. The last two tests write the same parameters as a PROJ definition too, so that
// descriptor and definition must stay in step for the comparison to mean something.
class ProvaAzimutals : public ProvaGeoref {};

// Random points within the given angle (degrees) of the centre.
std::vector<std::pair<double, double>> PuntsAPropDe(unsigned llavor, int n, double lon0, double lat0, double angle)
{
    std::vector<std::pair<double, double>> r;
    // Draws four times the points wanted and keeps the first n inside the circle. For n = 300 that
    // is 1200 candidates, so a small angle can leave fewer than 300 and callers must not count on
    // the size.
    for (const auto& [lon, lat] : PuntsAleatoris(llavor, n * 4, -180, 180, -89.5, 89.5)) {
        const double f0 = lat0 * GRAUS_A_RADIANS, f = lat * GRAUS_A_RADIANS;
        // Cosine of the angular distance by the spherical law of cosines. The longitude difference
        // goes through a cosine, so 179 and -179 count as 2 degrees apart with no wrapping step.
        const double cosc = std::sin(f0) * std::sin(f) + std::cos(f0) * std::cos(f) * std::cos((lon - lon0) * GRAUS_A_RADIANS);
        // The cosine falls as the distance grows from 0 to 180 degrees, hence "greater than" for
        // points nearer than the angle.
        if (cosc > std::cos(angle * GRAUS_A_RADIANS) && static_cast<int>(r.size()) < n)
            r.emplace_back(lon, lat);
    }
    return r;
}

TEST_F(ProvaAzimutals, EquidistantEdgeCases)
{
    const double a = ESFERA.a;
    // Without fi_1 the centre is the north pole. The point (20, 0) then lies a quarter of a great
    // circle straight down the central meridian, at y = -a pi/2.
    const DescriptorSistemaReferencia n = FesSistemaInicialitzat("Azimuthal_Equidistant", ESFERA, {{"lambda_0", 20}});
    Punt p = Directa(n, 20, 0);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_DOUBLE_EQ(p.y, -a * PI_2_SR);
    p = Inversa(n, p.x, p.y);
    EXPECT_NEAR(p.x, 20, 1e-12);
    EXPECT_NEAR(p.y, 0, 1e-12);

    const DescriptorSistemaReferencia o =
        FesSistemaInicialitzat("Azimuthal_Equidistant", ESFERA, {{"lambda_0", 20}, {"fi_1", 30}});
    // The antipode has no direction: written as (a pi, 0), refused.
    p = Directa(o, -160, -30);
    EXPECT_EQ(p.r, 1);
    // Half the circumference is the distance to the antipode. The coordinates are filled in even
    // though r says the point was refused.
    EXPECT_DOUBLE_EQ(p.x, a * PI_SR);
    EXPECT_EQ(p.y, 0);
    // On an Earth-sized sphere 2.9e-6 metres would move the longitude about 3e-11 degrees, more
    // than EXPECT_DOUBLE_EQ allows. The inverse therefore has to return the centre itself for so
    // small a radius.
    for (const double rho : {0.0, 2.9e-6}) {
        p = Inversa(o, rho, 0);
        EXPECT_EQ(p.r, 0);
        EXPECT_DOUBLE_EQ(p.x, 20);
        EXPECT_DOUBLE_EQ(p.y, 30);
    }
}

TEST_F(ProvaAzimutals, EqualAreaSphereEdgeCases)
{
    const double a = ESFERA.a;
    const DescriptorSistemaReferencia e = FesSistemaInicialitzat(
        "Lambert_Azimuthal_Equal_Area", ESFERA, {{"lambda_0", 0}, {"fi_1", 0}, {"fals_est", 100}, {"fals_nord", 200}});
    // The equal-area radius is 2a sin(c/2), which reaches 2a at the antipode (c = 180). The
    // refused point is written straight above the false origin at that distance.
    Punt p = Directa(e, 180, 0);
    EXPECT_EQ(p.r, 1);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 200 + 2 * a);
    // The whole sphere fits in a disc of radius 2a, so 2.5a has no point behind it: r is 1 and the
    // coordinates are zeros, without false origin or centre added.
    p = Inversa(e, 100 + 2.5 * a, 200);
    EXPECT_EQ(p.r, 1);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    p = Inversa(e, 100, 200);
    EXPECT_EQ(p.r, 0);

    // The default centre is the north pole.
    const DescriptorSistemaReferencia n = FesSistemaInicialitzat("Lambert_Azimuthal_Equal_Area", ESFERA);
    p = Directa(n, 30, 90);
    EXPECT_NEAR(p.x, 0, 1e-9);
    EXPECT_NEAR(p.y, 0, 1e-9);
    // The equator is 90 degrees from the pole, so the radius is 2a sin(45 degrees), downwards
    // along the central meridian.
    p = Directa(n, 0, 0);
    EXPECT_NEAR(p.y, -2 * a * std::sin(PI_4_SR), 1e-6);
}

TEST_F(ProvaAzimutals, EqualAreaEllipsoidEdgeCases)
{
    const DescriptorSistemaReferencia o = FesSistemaInicialitzat(
        "Lambert_Azimuthal_Equal_Area", GRS_1980, {{"lambda_0", 10}, {"fi_1", 52}, {"fals_est", 4321000}, {"fals_nord", 3210000}});
    EXPECT_EQ(o.Projeccio.NombreConstants, 8);
    Punt p = Inversa(o, 4321000, 3210000);
    EXPECT_EQ(p.r, 0);
    EXPECT_DOUBLE_EQ(p.x, 10);
    EXPECT_DOUBLE_EQ(p.y, 52);
    // Beyond 90 degrees of longitude from the centre the point stays on its side.
    p = Directa(o, 130, 30);
    EXPECT_EQ(p.r, 0);
    // Longitude 130 is 120 degrees from the centre. A one-argument arctangent would fold that to
    // -60 and return -50, which this round trip would show.
    const Punt t = Inversa(o, p.x, p.y);
    EXPECT_NEAR(t.x, 130, 1e-6);
    EXPECT_NEAR(t.y, 30, 1e-6);

    const DescriptorSistemaReferencia n = FesSistemaInicialitzat("Lambert_Azimuthal_Equal_Area", GRS_1980);
    EXPECT_EQ(n.Projeccio.Constants[5], 0);  // polar: no Rq, m1, D
    p = Directa(n, 0, 90);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 0, 1e-6);
}

TEST_F(ProvaAzimutals, PointsOutsideTheDomainFailAsInPROJ)
{
    struct Cas {
        const char* projeccio;
        const Ellipsoide* el;
        double lon0, lat0;
        bool directa;
        double u, v;  // degrees forward, metres inverse
        int32_t r;
    };
    // The rows at 20015087 and 20015000 metres bracket the half circumference of ESFERA, so
    // changing its radius means moving these numbers as well.
    const Cas casos[] = {
        // Beyond the antipode's circle, and just inside it.
        {"Azimuthal_Equidistant", &ESFERA, 0, 90, false, 0, -25000000, 1},
        {"Azimuthal_Equidistant", &ESFERA, 0, -90, false, 0, 20015087, 1},
        {"Azimuthal_Equidistant", &ESFERA, 20, 30, false, 0, -20015087, 1},
        {"Azimuthal_Equidistant", &ESFERA, 0, 0, false, 20015087, 0, 1},
        {"Azimuthal_Equidistant", &ESFERA, 0, 90, false, 0, -20015000, 0},
        {"Azimuthal_Equidistant", &ESFERA, 20, 30, false, 0, -20015000, 0},
        // The antipode, a point and a circle of the plane.
        {"Azimuthal_Equidistant", &ESFERA, 0, 90, true, 30, -90, 1},
        {"Azimuthal_Equidistant", &ESFERA, 0, -90, true, -75, 90, 1},
        {"Azimuthal_Equidistant", &ESFERA, 20, 30, true, -160, -30, 1},
        {"Azimuthal_Equidistant", &ESFERA, 0, 0, true, 180, 0, 1},
        {"Azimuthal_Equidistant", &ESFERA, 0, 90, true, 20, -89.9999, 0},
        {"Azimuthal_Equidistant", &ESFERA, 20, 30, true, -160, -29.9999, 0},
        {"Lambert_Azimuthal_Equal_Area", &ESFERA, 0, 90, true, 30, -90, 1},
        {"Lambert_Azimuthal_Equal_Area", &ESFERA, 0, -90, true, -75, 90, 1},
        {"Lambert_Azimuthal_Equal_Area", &ESFERA, 20, 30, true, -160, -30, 1},
        {"Lambert_Azimuthal_Equal_Area", &ESFERA, 20, 30, true, -160, -29.99, 0},
        {"Lambert_Azimuthal_Equal_Area", &GRS_1980, 10, 52, true, -170, -52, 1},
        {"Lambert_Azimuthal_Equal_Area", &GRS_1980, 10, 52, true, -170, -51.99, 0},
        {"Lambert_Azimuthal_Equal_Area", &GRS_1980, 0, 90, true, 30, -90, 1},
        {"Lambert_Azimuthal_Equal_Area", &GRS_1980, 0, -90, true, -75, 90, 1},
        {"Lambert_Azimuthal_Equal_Area", &GRS_1980, 0, -90, true, -75, 89.9999, 0},
    };
    for (const Cas& c : casos) {
        const bool laea = std::string(c.projeccio) != "Azimuthal_Equidistant";
        const std::string def = std::string(laea ? "+proj=laea" : "+proj=aeqd") + " +lon_0=" + FormataReal(c.lon0) +
                                " +lat_0=" + FormataReal(c.lat0) + " " + ElipsoidePROJ(*c.el);
        SCOPED_TRACE(def + (c.directa ? " forward " : " inverse ") + FormataReal(c.u) + " " + FormataReal(c.v));
        const DescriptorSistemaReferencia d =
            FesSistemaInicialitzat(c.projeccio, *c.el, {{"lambda_0", c.lon0}, {"fi_1", c.lat0}});
        // The same pair u, v is longitude and latitude for a forward row and x, y for an inverse
        // one; directa picks the call here and, negated, the direction asked of PROJ below.
        const Punt p = c.directa ? Directa(d, c.u, c.v) : Inversa(d, c.u, c.v);
        EXPECT_EQ(p.r, c.r);
        const auto q = ExecutaProj(def, {{c.u, c.v}}, !c.directa);
        ASSERT_EQ(q.size(), 1u);
        // PROJ marks a failed point as NaN. This ties the expected r of the row to PROJ as well,
        // so a wrong expectation in the table fails here even if it matches our result.
        EXPECT_EQ(std::isnan(q[0].first), c.r == 1);
    }
    // A centre beyond a pole: no formulas, no message.
    for (const char* nom : {"Azimuthal_Equidistant", "Lambert_Azimuthal_Equal_Area"}) {
        for (const Ellipsoide* el : {&ESFERA, &GRS_1980}) {
            // The equidistant projection is tried on the sphere alone, as in the tables above and
            // below; the equal-area one runs on both ellipsoids.
            if (std::string(nom) == "Azimuthal_Equidistant" && el != &ESFERA)
                continue;
            for (const double lat0 : {91.0, -90.5}) {
                // The descriptor is made without initialising it, so that the test can call
                // InicialitzaProjeccio itself and see its result.
                DescriptorSistemaReferencia d = FesSistema(nom, *el, {{"fi_1", lat0}});
                EXPECT_EQ(d.Projeccio.InicialitzaProjeccio(d), 1) << nom << " " << lat0;
                EXPECT_EQ(d.Projeccio.ProjeccioDirecta, nullptr);
            }
        }
    }
    EXPECT_TRUE(TextsQuadres().empty());
}

TEST_F(ProvaAzimutals, AgreeWithPROJ)
{
    struct Cas {
        const char* projeccio;
        const Ellipsoide* el;
        double lon0, lat0, fe, fn;
        double angle;  // of the points from the centre
        double metres, graus;
    };
    const Cas casos[] = {
        {"Azimuthal_Equidistant", &ESFERA, 20, 90, 0, 0, 175, 0.001, 1e-9},
        {"Azimuthal_Equidistant", &ESFERA, -100, -90, 0, 0, 175, 0.001, 1e-9},
        {"Azimuthal_Equidistant", &ESFERA, 160, 40, 0, 0, 170, 0.001, 1e-9},
        {"Lambert_Azimuthal_Equal_Area", &ESFERA, 20, 90, 1e5, 2e5, 170, 0.001, 1e-9},
        {"Lambert_Azimuthal_Equal_Area", &ESFERA, -100, -90, 0, 0, 170, 0.001, 1e-9},
        {"Lambert_Azimuthal_Equal_Area", &ESFERA, 170, 0, 0, 0, 170, 0.001, 1e-9},
        {"Lambert_Azimuthal_Equal_Area", &ESFERA, -45, 35, 3e5, 0, 170, 0.001, 1e-9},
        {"Lambert_Azimuthal_Equal_Area", &GRS_1980, 10, 52, 4321000, 3210000, 30, 0.001, 1e-9},
        {"Lambert_Azimuthal_Equal_Area", &WGS_1984, 0, 90, 0, 0, 120, 0.001, 1e-9},
        {"Lambert_Azimuthal_Equal_Area", &WGS_1984, 0, -90, 0, 0, 120, 0.001, 1e-9},
        {"Lambert_Azimuthal_Equal_Area", &INTERNACIONAL_1924, 175, -20, 0, 1e6, 120, 0.001, 1e-9},
    };
    unsigned llavor = 300;
    for (const Cas& c : casos) {
        // False easting and northing are passed to the equal-area systems only. The equidistant
        // rows hold 0 for both, so the +x_0 and +y_0 written for PROJ still agree.
        const bool fals = std::string(c.projeccio) != "Azimuthal_Equidistant";
        std::map<std::string, double> valors = {{"lambda_0", c.lon0}, {"fi_1", c.lat0}};
        if (fals)
            valors.insert({{"fals_est", c.fe}, {"fals_nord", c.fn}});
        const std::string def = std::string(fals ? "+proj=laea" : "+proj=aeqd") + " +lon_0=" + FormataReal(c.lon0) +
                                " +lat_0=" + FormataReal(c.lat0) + " +x_0=" + FormataReal(c.fe) +
                                " +y_0=" + FormataReal(c.fn) + " " + ElipsoidePROJ(*c.el);
        SCOPED_TRACE(def);
        const DescriptorSistemaReferencia d = FesSistemaInicialitzat(c.projeccio, *c.el, valors);
        // PROJ's inverse of the authalic latitude is a truncated series (1.6 mm
        // off): ours is checked through PROJ's forward.
        const Desviacions r =
            ComparaAmbProj(d, def, PuntsAPropDe(llavor++, 300, c.lon0, c.lat0, c.angle), 1, c.el->rf != 0);
        // The three limits are separate: metres for the forward and inverse comparisons, degrees
        // for our own round trip.
        EXPECT_LE(r.directa, c.metres);
        EXPECT_LE(r.inversa, c.metres);
        EXPECT_LE(r.anada_tornada, c.graus);
    }
}

}  // namespace
