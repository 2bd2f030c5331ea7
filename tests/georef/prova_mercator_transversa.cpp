// UTM and the general transverse Mercator: constants, the "auto" zone and
// hemisphere, fallbacks, the 40-degree rule, the antimeridian, PROJ, and the
// coordinates stored before Krüger's series.
#include <fstream>

#include "georef/georef_prova.h"

namespace {

constexpr double AUTO = -INFINITY;

class ProvaMercatorTransversa : public ProvaGeoref {};

DescriptorSistemaReferencia UTMAmbAmbit(double zona, double hemisferi, double lon_min, double lon_max, double lat_min = 0,
                                        double lat_max = 0)
{
    DescriptorSistemaReferencia d = FesSistema("UTM", INTERNACIONAL_1924, {{"zone", zona}, {"hemisphere", hemisferi}});
    d.Projeccio.AmbitProjeccio = {lon_min * GRAUS_A_RADIANS, lon_max * GRAUS_A_RADIANS, lat_min * GRAUS_A_RADIANS,
                                  lat_max * GRAUS_A_RADIANS};
    return d;
}

TEST_F(ProvaMercatorTransversa, AutoZoneAndHemisphereFromTheArea)
{
    struct Cas {
        double lon_min, lon_max;
        double zona, meridia;
    };
    const Cas casos[] = {
        {0.0, 0.07 * RADIANS_A_GRAUS, 31, 3}, {-1, 1, 31, 3},   {-4, -2, 30, -3},
        {6, 7, 32, 9},                        {178, 180, 60, 177}, {-180, -178, 1, -177},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.lon_min);
        DescriptorSistemaReferencia d = UTMAmbAmbit(AUTO, AUTO, c.lon_min, c.lon_max, -10, -2);
        ASSERT_EQ(d.Projeccio.InicialitzaProjeccio(d), 0);
        EXPECT_EQ(d.Projeccio.Parametres[1].Valor, c.zona);
        EXPECT_NEAR(d.Projeccio.Constants[10] * RADIANS_A_GRAUS, c.meridia, 1e-12);
        EXPECT_EQ(d.Projeccio.Parametres[2].Valor, 1);  // the mean latitude is south
        EXPECT_EQ(d.Projeccio.Constants[9], 10000000);
    }
    // No area: zone 31, north.
    DescriptorSistemaReferencia d = FesSistema("UTM", INTERNACIONAL_1924, {{"zone", AUTO}, {"hemisphere", AUTO}});
    ASSERT_EQ(d.Projeccio.InicialitzaProjeccio(d), 0);
    EXPECT_EQ(d.Projeccio.Parametres[1].Valor, 31);
    EXPECT_EQ(d.Projeccio.Parametres[2].Valor, 0);
    EXPECT_EQ(d.Projeccio.Constants[9], 0);
}

TEST_F(ProvaMercatorTransversa, ZonesOutOfRangeAndFractionalZones)
{
    const std::pair<double, double> casos[] = {{0, -177}, {-5, -177}, {61, 177}, {0.5, -180}, {30, -3}, {31, 3}};
    for (const auto& [zona, meridia] : casos) {
        DescriptorSistemaReferencia d = FesSistemaInicialitzat("UTM", GRS_1980, {{"zone", zona}});
        EXPECT_NEAR(d.Projeccio.Constants[10] * RADIANS_A_GRAUS, meridia, 1e-12) << zona;
    }
}

TEST_F(ProvaMercatorTransversa, UTMConstantsAndPointsOfTheEdgeCases)
{
    const DescriptorSistemaReferencia n = FesSistemaInicialitzat("UTM", INTERNACIONAL_1924, {{"zone", 31}});
    const std::vector<double>& k = n.Projeccio.Constants;
    ASSERT_EQ(n.Projeccio.NombreConstants, 26);
    ASSERT_EQ(k.size(), 26u);
    EXPECT_DOUBLE_EQ(k[0], 6378388 * 0.9996);
    EXPECT_DOUBLE_EQ(k[6], 2 / (k[0] + k[1]));
    // The greatest northing: k0 times the quarter meridian of Krüger's
    // rectifying radius (the series' first constant).
    EXPECT_DOUBLE_EQ(k[11], k[12] * PI_2_SR);

    // The pole, and the central point after no iteration.
    Punt p = Directa(n, 3, 90);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.x, 500000);
    EXPECT_EQ(p.y, k[11]);
    p = Inversa(n, 500000, 0, 7);
    EXPECT_EQ(p.r, 0);
    EXPECT_DOUBLE_EQ(p.x, 3);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.z, 7);

    // The south adds 10000000 and the inverse takes it off first, in the input.
    const DescriptorSistemaReferencia s =
        FesSistemaInicialitzat("UTM", INTERNACIONAL_1924, {{"zone", 31}, {"hemisphere", 1}});
    const Punt pn = Directa(n, 4, -20), ps = Directa(s, 4, -20);
    EXPECT_DOUBLE_EQ(ps.y - pn.y, 10000000);
    double in[3] = {ps.x, ps.y, 0}, out[3];
    EXPECT_EQ(s.Projeccio.ProjeccioInversa(s, out, in), 0);
    EXPECT_DOUBLE_EQ(in[1], pn.y);
    EXPECT_NEAR(out[1] * RADIANS_A_GRAUS, -20, 1e-9);

    // Beyond the greatest northing and beyond 20000 km from the meridian.
    p = Inversa(n, 500000, k[11] + 1);
    EXPECT_EQ(p.r, 1);
    EXPECT_EQ(p.x, 0);
    EXPECT_DOUBLE_EQ(p.y, 90);
    p = Inversa(n, 500000 - 20000001, 100);
    EXPECT_EQ(p.r, 1);
    EXPECT_DOUBLE_EQ(p.x, -180);
    EXPECT_EQ(p.y, 0);
}

TEST_F(ProvaMercatorTransversa, FortyDegreesFromTheMeridianAreFlaggedAndTheAntimeridianIsCrossed)
{
    for (const char* nom : {"UTM", "Transverse_Mercator"}) {
        SCOPED_TRACE(nom);
        const bool utm = std::string(nom) == "UTM";
        const double l0 = utm ? 177 : 179;
        const DescriptorSistemaReferencia d =
            utm ? FesSistemaInicialitzat(nom, GRS_1980, {{"zone", 60}})
                : FesSistemaInicialitzat(nom, GRS_1980, {{"lambda_0", l0}, {"c_tissot", 0.9996}});
        // East of 180 degrees: the same point as its longitude less 360.
        const Punt a = Directa(d, -179.5, 40), b = Directa(d, 180.5, 40), c = Directa(d, 179.9, 40);
        EXPECT_EQ(a.r, 0);
        EXPECT_NEAR(a.x, b.x, 1e-6);
        EXPECT_NEAR(a.y, b.y, 1e-6);
        EXPECT_GT(a.x, c.x);
        // The inverse brings its longitude back across, and it is no failure.
        const Punt t = Inversa(d, a.x, a.y);
        EXPECT_EQ(t.r, 0);
        EXPECT_NEAR(t.x, -179.5, 1e-7);
        EXPECT_NEAR(t.y, 40, 1e-7);
        // 12 and 39.5 degrees away: sound points, both ways.
        for (const double desviacio : {-12.0, 39.5}) {
            const Punt p = Directa(d, l0 - desviacio, 10);
            EXPECT_EQ(p.r, 0);
            const Punt q = Inversa(d, p.x, p.y);
            EXPECT_EQ(q.r, 0);
            EXPECT_NEAR(DiferenciaLongitud(q.x, l0 - desviacio), 0, 1e-9);
            EXPECT_NEAR(q.y, 10, 1e-9);
        }
        // 45 degrees away: written, flagged, both ways.
        const Punt lluny = Directa(d, l0 - 45, 10);
        EXPECT_EQ(lluny.r, 1);
        EXPECT_TRUE(std::isfinite(lluny.x));
        const Punt enrere = Inversa(d, lluny.x, lluny.y);
        EXPECT_EQ(enrere.r, 1);
        EXPECT_NEAR(enrere.x, l0 - 45, 1e-6);
    }
}

TEST_F(ProvaMercatorTransversa, TransverseMercatorFalseOriginAndDescription)
{
    DescriptorSistemaReferencia d = FesSistemaInicialitzat(
        "Transverse_Mercator", AIRY_1830,
        {{"lambda_0", -2}, {"fi_0", 0}, {"c_tissot", 1}, {"fals_est", 400000}, {"fals_nord", -100000}});
    ASSERT_EQ(d.Projeccio.NombreConstants, 19);
    Punt p = Directa(d, -2, 0);
    EXPECT_EQ(p.r, 0);
    EXPECT_DOUBLE_EQ(p.x, 400000);
    EXPECT_NEAR(p.y, -100000, 1e-9);
    double in[3] = {p.x, p.y, 3}, out[3];
    EXPECT_EQ(d.Projeccio.ProjeccioInversa(d, out, in), 0);
    EXPECT_EQ(in[0], 0);  // the point less the false origin
    EXPECT_NEAR(in[1], 0, 1e-9);
    EXPECT_NEAR(out[0] * RADIANS_A_GRAUS, -2, 1e-12);
    EXPECT_NEAR(out[1], 0, 1e-12);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(d.Projeccio.DescriuProjeccio(d.Projeccio),
              "lambda_0: -2.000, fi_0: 0.000, c_tissot: 1.0000000\nfals est: 400000.00, fals nord: -100000.00\n");
    const DescriptorSistemaReferencia u = FesSistemaInicialitzat("UTM", AIRY_1830);
    EXPECT_EQ(u.Projeccio.DescriuProjeccio(u.Projeccio), "c_tissot: 0.9996\n");
}

TEST_F(ProvaMercatorTransversa, AgreesWithPROJOnFourEllipsoidsNorthAndSouth)
{
    struct Banda {
        double desde, fins;  // degrees from the central meridian
        double metres;       // forward and inverse
        double anada_tornada;  // degrees
    };
    // PROJ's default tmerc is Krüger's series too: a millimetre to 40 degrees.
    const Banda bandes[] = {{0, 3, 0.001, 1e-9}, {3, 6, 0.001, 1e-9}, {6, 20, 0.001, 1e-9}, {20, 40, 0.001, 1e-9}};
    unsigned llavor = 1;
    for (const Ellipsoide* el : {&INTERNACIONAL_1924, &GRS_1980, &AIRY_1830, &BESSEL_1841}) {
        for (const int sud : {0, 1}) {
            const int zona = sud ? 33 : 31;
            const double l0 = (zona - 31) * 6 + 3;
            const DescriptorSistemaReferencia utm =
                FesSistemaInicialitzat("UTM", *el, {{"zone", zona}, {"hemisphere", sud}});
            const std::string def_utm = "+proj=utm +zone=" + std::to_string(zona) + (sud ? " +south " : " ") + ElipsoidePROJ(*el);
            const DescriptorSistemaReferencia tm = FesSistemaInicialitzat(
                "Transverse_Mercator", *el,
                {{"lambda_0", -2}, {"fi_0", 49}, {"c_tissot", 0.9996012717}, {"fals_est", 400000}, {"fals_nord", -100000}});
            const std::string def_tm = "+proj=tmerc +lon_0=-2 +lat_0=49 +k_0=0.9996012717 +x_0=400000 +y_0=-100000 " +
                                       ElipsoidePROJ(*el);
            for (const Banda& b : bandes) {
                SCOPED_TRACE(std::string(el->nom) + (sud ? " south " : " north ") + std::to_string(b.fins));
                const double lat_min = sud ? -80 : 0, lat_max = sud ? 0 : 84;
                auto punts = PuntsAleatoris(llavor++, 100, b.desde, b.fins, lat_min, lat_max);
                auto punts_tm = punts;
                for (size_t i = 0; i < punts.size(); ++i) {
                    const double costat = i % 2 ? 1 : -1;
                    punts[i].first = l0 + costat * punts[i].first;
                    punts_tm[i].first = -2 + costat * punts_tm[i].first;
                    punts_tm[i].second = 49 + (punts_tm[i].second - (lat_min + lat_max) / 2) * 0.3;
                }
                for (const auto& [d, def, p] : {std::tuple{&utm, def_utm, punts}, std::tuple{&tm, def_tm, punts_tm}}) {
                    const Desviacions r = ComparaAmbProj(*d, def, p);
                    EXPECT_LE(r.directa, b.metres) << def;
                    EXPECT_LE(r.inversa, b.metres) << def;
                    EXPECT_LE(r.anada_tornada, b.anada_tornada) << def;
                }
            }
        }
    }
}

// Inside a zone the steps reach the conformal latitude and the sums' small
// corrections through series of their own; the poles themselves, points far
// beyond a zone or more than 90 degrees from the meridian, and an ellipsoid
// much flatter than the Earth's take the other roads, and agree with PROJ as
// well both ways (the round trip so far out is as good as the series).
TEST_F(ProvaMercatorTransversa, AgreesWithPROJAtThePolesFarFromTheMeridianAndOnAFlatEllipsoid)
{
    const Ellipsoide PLANA = {"flat", 6378137, 50};
    struct Cas {
        const char* nom;
        const Ellipsoide* el;
        std::vector<std::pair<double, double>> punts;  // degrees from the meridian, latitude
        double metres;                                 // forward and inverse
    };
    const Cas casos[] = {
        {"poles", &GRS_1980, {{0, 90}, {5, 90}, {-30, -90}, {179, -90}}, 1e-6},
        {"near a pole", &BESSEL_1841, {{120, 89.9999}, {-3, -89.99999}, {45, 89.5}, {0, 89.99}, {7, -89.99}}, 1e-6},
        {"far beyond a zone", &GRS_1980, {{70, 10}, {-80, 30}, {60, -5}, {75, 0.5}, {-65, -45}}, 1e-6},
        {"beyond 90 degrees", &GRS_1980, {{100, 10}, {-135, -20}, {150, 60}, {-179, 1}}, 1e-6},
        {"flat ellipsoid", &PLANA, {{0, 90}, {3, 45}, {-20, -60}, {70, 10}, {100, 10}}, 1e-5},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        const DescriptorSistemaReferencia d = FesSistemaInicialitzat(
            "Transverse_Mercator", *c.el, {{"lambda_0", 9}, {"fi_0", 0}, {"c_tissot", 0.9996}, {"fals_est", 500000}});
        std::vector<std::pair<double, double>> punts = c.punts;
        for (auto& p : punts)
            p.first += 9;
        const Desviacions r =
            ComparaAmbProj(d, "+proj=tmerc +lon_0=9 +k_0=0.9996 +x_0=500000 " + ElipsoidePROJ(*c.el), punts);
        EXPECT_LE(r.directa, c.metres);
        EXPECT_LE(r.inversa, c.metres);
    }
}

// UTM up to the poles, beyond its areas (84 N, 80 S) but written all the
// same: the pole is where the neighbouring points lead, as PROJ puts it, and
// every northing up to it goes back.
TEST_F(ProvaMercatorTransversa, UTMAgreesWithPROJUpToThePoles)
{
    for (const Ellipsoide* el : {&GRS_1980, &INTERNACIONAL_1924}) {
        for (const int sud : {0, 1}) {
            SCOPED_TRACE(std::string(el->nom) + (sud ? " south" : " north"));
            const DescriptorSistemaReferencia d =
                FesSistemaInicialitzat("UTM", *el, {{"zone", 31}, {"hemisphere", sud}});
            const double s = sud ? -1 : 1;
            const std::vector<std::pair<double, double>> punts = {
                {3, s * 90}, {3, s * 89.99999}, {3, s * 89.999}, {3, s * 89.99}, {5, s * 89.99}, {-1, s * 89.9},
                {3, s * 89}, {8, s * 85}};
            const Desviacions r =
                ComparaAmbProj(d, std::string("+proj=utm +zone=31 ") + (sud ? "+south " : "") + ElipsoidePROJ(*el), punts);
            EXPECT_LE(r.directa, 1e-6);
            EXPECT_LE(r.inversa, 1e-6);
            // Northings grow towards the pole, and the pole's own goes back.
            double abans = 0;
            for (const double lat : {89.9, 89.99, 89.999, 90.0}) {
                const Punt p = Directa(d, 3, s * lat);
                EXPECT_EQ(p.r, 0) << lat;
                const double cap_al_pol = s * (p.y - (sud ? 10000000 : 0));
                EXPECT_GT(cap_al_pol, abans) << lat;
                abans = cap_al_pol;
            }
            const Punt pol = Directa(d, 3, s * 90);
            const Punt tornat = Inversa(d, pol.x, pol.y);
            EXPECT_EQ(tornat.r, 0);
            EXPECT_DOUBLE_EQ(tornat.y, s * 90);
            EXPECT_EQ(Inversa(d, pol.x, pol.y + s * 1).r, 1);
        }
    }
}

// Points inside UTM areas (3 degrees either side of the meridian, 80 S to
// 84 N) as the series in use before Krüger's wrote them: coordinates stored
// then stay where they were.
TEST_F(ProvaMercatorTransversa, CoordinatesStoredInsideUTMAreasDoNotMove)
{
    const Ellipsoide* ellipsoides[] = {&INTERNACIONAL_1924, &GRS_1980, &AIRY_1830, &BESSEL_1841};
    std::ifstream f(std::string(VX_DADES_DIR) + "/georef/dades/utm_abans_de_kruger.txt");
    ASSERT_TRUE(f);
    int n = 0;
    double maxim = 0;
    for (std::string linia; std::getline(f, linia);) {
        if (linia.empty() || linia[0] == '#')
            continue;
        std::istringstream camps(linia);
        int el = 0, zona = 0, sud = 0;
        double lon = 0, lat = 0, x = 0, y = 0;
        ASSERT_TRUE(camps >> el >> zona >> sud >> lon >> lat >> x >> y) << linia;
        ASSERT_TRUE(el >= 0 && el < 4) << linia;
        const DescriptorSistemaReferencia d =
            FesSistemaInicialitzat("UTM", *ellipsoides[el], {{"zone", zona}, {"hemisphere", sud}});
        const Punt p = Directa(d, lon, lat);
        EXPECT_EQ(p.r, 0) << linia;
        Maxim(maxim, std::hypot(p.x - x, p.y - y));
        ++n;
    }
    EXPECT_GE(n, 400);
    EXPECT_LT(maxim, 1e-4);
}

TEST_F(ProvaMercatorTransversa, ASphereIsRefusedWithItsMessage)
{
    for (const char* nom : {"UTM", "Transverse_Mercator"}) {
        DescriptorSistemaReferencia d = FesSistema(nom, ESFERA);
        d.Projeccio.DESC_PRJ = std::string("Description of ") + nom;
        EXPECT_EQ(d.Projeccio.InicialitzaProjeccio(d), 1);
        EXPECT_EQ(d.Projeccio.ProjeccioDirecta, nullptr);
        EXPECT_EQ(d.Projeccio.ProjeccioInversa, nullptr);
        const std::vector<std::string> m = TextsQuadres();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0], std::string("Map projection Description of ") + nom +
                            " has no been implemented in spherical model. Try in ellipsoidal model.");
    }
}

}  // namespace
