// Mercator, the equal-area cylinder and the plate carree: edge cases and PROJ.
#include "georef/georef_prova.h"

namespace {

class ProvaCilindriques : public ProvaGeoref {};

TEST_F(ProvaCilindriques, MercatorEdgeCases)
{
    const DescriptorSistemaReferencia s =
        FesSistemaInicialitzat("Mercator", ESFERA, {{"lambda_0", 10}, {"fals_est", 100}, {"fals_nord", 200}});
    EXPECT_EQ(s.Projeccio.NombreConstants, 2);
    Punt p = Directa(s, 10, 0);
    EXPECT_EQ(p.r, 0);
    EXPECT_DOUBLE_EQ(p.x, 100);
    EXPECT_DOUBLE_EQ(p.y, 200);
    p = Directa(s, 10, 89.99999);
    EXPECT_EQ(p.r, 1);
    EXPECT_DOUBLE_EQ(p.y, ESFERA.a * PI_SR);

    const DescriptorSistemaReferencia e = FesSistemaInicialitzat("Mercator", GRS_1980, {{"fals_nord", 50}});
    EXPECT_EQ(e.Projeccio.NombreConstants, 6);
    p = Directa(e, 3, -90);
    EXPECT_EQ(p.r, 1);
    EXPECT_DOUBLE_EQ(p.y, -GRS_1980.a * PI_SR);
    p = Inversa(e, 1000, 50);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.y, 0);
}

TEST_F(ProvaCilindriques, EqualAreaEdgeCasesAndTheParallelWarning)
{
    const DescriptorSistemaReferencia s = FesSistemaInicialitzat("Cylindrical_Equal_Area", ESFERA, {{"lambda_0", 0}});
    // A longitude handed in beyond 180 degrees is brought back and flagged.
    const Punt a = Directa(s, 270, 10), b = Directa(s, -90, 10);
    EXPECT_EQ(a.r, 1);
    EXPECT_EQ(b.r, 0);
    EXPECT_NEAR(a.x, b.x, 1e-6);
    // The flag is that of the distance from the central meridian, not of the
    // longitude itself.
    const DescriptorSistemaReferencia c = FesSistemaInicialitzat("Cylindrical_Equal_Area", ESFERA, {{"lambda_0", 150}});
    EXPECT_EQ(Directa(c, -90, 10).r, 1);  // 240 degrees from 150
    EXPECT_EQ(Directa(c, 200, 10).r, 0);  // 50 degrees from 150
    EXPECT_EQ(Directa(c, 100, 10).r, 0);
    // Beyond the pole on the sphere: the pole, flagged, never NaN.
    Punt p = Inversa(s, 1000, ESFERA.a * 1.5);
    EXPECT_EQ(p.r, 1);
    EXPECT_EQ(p.y, 90);
    EXPECT_TRUE(std::isfinite(p.x));

    const DescriptorSistemaReferencia e = FesSistemaInicialitzat("Cylindrical_Equal_Area", GRS_1980, {{"fi_1", 30}});
    EXPECT_EQ(e.Projeccio.NombreConstants, 10);
    p = Inversa(e, 2000000, 8000000);
    EXPECT_EQ(p.r, 1);
    EXPECT_EQ(p.y, 90);
    EXPECT_NEAR(p.x, 2000000 / (GRS_1980.a * e.Projeccio.Constants[6]) * RADIANS_A_GRAUS, 1e-9);
    EXPECT_TRUE(TextsQuadres().empty());

    DescriptorSistemaReferencia w = FesSistemaInicialitzat("Cylindrical_Equal_Area", GRS_1980, {{"fi_1", 89}});
    EXPECT_TRUE(TextsQuadres().empty());
    w = FesSistemaInicialitzat("Cylindrical_Equal_Area", GRS_1980, {{"fi_1", 90}});
    EXPECT_DOUBLE_EQ(w.Projeccio.Parametres[1].Valor, 1.5533430342749532);
    std::vector<std::string> m = TextsQuadres();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], "Parameter 'fi_1' must range inside [-89,89]\nA default value will be used.: 89.000");
    w = FesSistemaInicialitzat("Cylindrical_Equal_Area", ESFERA, {{"fi_1", -95}});
    m = TextsQuadres();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], "Parameter 'fi_1' must range inside [-89,89]\nA default value will be used.: -89.000");
}

// EASE-Grid 2.0's cylinder: the inverse reaches the poles and never leaves
// [-90, 90], however close to a pole the point (PROJ's forward images, and
// our own). Within a few nanoradians of a pole a Newton step overshoots it.
TEST_F(ProvaCilindriques, EqualAreaEllipsoidInvertsUpToThePoles)
{
    const DescriptorSistemaReferencia d = FesSistemaInicialitzat("Cylindrical_Equal_Area", WGS_1984, {{"fi_1", 30}});
    const std::string def = "+proj=cea +lat_ts=30 " + ElipsoidePROJ(WGS_1984);
    std::vector<std::pair<double, double>> punts = {{0, 90}, {0, -90}};
    for (int i = 0; i <= 4000; ++i) {
        const double lat = 89.998 + i * (0.002 / 4000);
        punts.emplace_back(17, lat);
        punts.emplace_back(-17, -lat);
    }
    const auto directes = ExecutaProj(def, punts, false);
    ASSERT_EQ(directes.size(), punts.size());
    double pitjor = 0;
    for (size_t i = 0; i < punts.size(); ++i) {
        for (const Punt& f : {Punt{directes[i].first, directes[i].second}, Directa(d, punts[i].first, punts[i].second)}) {
            const Punt b = Inversa(d, f.x, f.y);
            ASSERT_LE(std::fabs(b.y), 90) << punts[i].second;
            Maxim(pitjor, std::fabs(b.y - punts[i].second));
        }
    }
    // Near a pole y barely moves with the latitude: a rounding of y is a
    // few millionths of a degree there.
    EXPECT_LE(pitjor, 5e-6);
    EXPECT_DOUBLE_EQ(Inversa(d, directes[0].first, directes[0].second).y, 90);
    EXPECT_DOUBLE_EQ(Inversa(d, directes[1].first, directes[1].second).y, -90);
    const Punt nord = Directa(d, 0, 90), sud = Directa(d, 0, -90);
    EXPECT_DOUBLE_EQ(Inversa(d, nord.x, nord.y).y, 90);
    EXPECT_DOUBLE_EQ(Inversa(d, sud.x, sud.y).y, -90);
}

// A Mercator whose standard parallel is a pole has k = a cos(pi/2), a
// rounding leftover: refused when built, as PROJ refuses lat_ts=90, with the
// parameter named when the chain is made.
TEST_F(ProvaCilindriques, MercatorWithAPolarStandardParallelIsRefused)
{
    for (const Ellipsoide* el : {&ESFERA, &GRS_1980})
        for (double fi : {90.0, -90.0}) {
            DescriptorSistemaReferencia m = FesSistema("Mercator", *el, {{"fi_1", fi}});
            EXPECT_EQ(m.Projeccio.InicialitzaProjeccio(m), 1) << fi;
            EXPECT_EQ(m.Projeccio.ProjeccioDirecta, nullptr);
            EXPECT_EQ(m.Projeccio.ProjeccioInversa, nullptr);
            EXPECT_EQ(m.Projeccio.ParametreRefusat, "fi_1");
        }
    EXPECT_EQ(FesSistemaInicialitzat("Mercator", GRS_1980, {{"fi_1", 89.9}}).Projeccio.ParametreRefusat, "");
}

TEST_F(ProvaCilindriques, EquidistantEdgeCases)
{
    const DescriptorSistemaReferencia d = FesSistemaInicialitzat("Cylindrical_Equidistant", ESFERA);
    EXPECT_NEAR(d.Projeccio.Constants[0], 6.1e-17, 1e-18);
    const Punt p = Directa(d, 120, 45, 5);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_DOUBLE_EQ(p.y, ESFERA.a * PI_4_SR);
    EXPECT_EQ(p.z, 5);
}

TEST_F(ProvaCilindriques, AgreeWithPROJ)
{
    struct Cas {
        const char* projeccio;
        const Ellipsoide* el;
        std::map<std::string, double> valors;
        std::string proj;
        double lat;
    };
    const Cas casos[] = {
        {"Mercator", &ESFERA, {{"lambda_0", 150}, {"fi_1", 20}, {"fals_est", 1000}, {"fals_nord", -2000}},
         "+proj=merc +lon_0=150 +lat_ts=20 +x_0=1000 +y_0=-2000", 85},
        {"Mercator", &GRS_1980, {{"lambda_0", -30}, {"fi_1", 41.5}, {"fals_est", 500000}, {"fals_nord", 100}},
         "+proj=merc +lon_0=-30 +lat_ts=41.5 +x_0=500000 +y_0=100", 85},
        {"Mercator", &WGS_1984, {}, "+proj=merc", 85},
        {"Cylindrical_Equal_Area", &ESFERA, {{"lambda_0", 170}, {"fi_1", 30}, {"fals_est", 10}, {"fals_nord", 20}},
         "+proj=cea +lon_0=170 +lat_ts=30 +x_0=10 +y_0=20", 89},
        {"Cylindrical_Equal_Area", &WGS_1984, {{"lambda_0", 0}, {"fi_1", 30}},
         "+proj=cea +lat_ts=30", 89},
        {"Cylindrical_Equal_Area", &INTERNACIONAL_1924, {{"lambda_0", -100}, {"fi_1", -45}, {"fals_est", 3e5}},
         "+proj=cea +lon_0=-100 +lat_ts=-45 +x_0=300000", 89},
        {"Cylindrical_Equidistant", &ESFERA, {{"lambda_0", -160}, {"fi_1", 30}}, "+proj=eqc +lon_0=-160 +lat_ts=30", 89},
    };
    unsigned llavor = 100;
    for (const Cas& c : casos) {
        const std::string def = c.proj + " " + ElipsoidePROJ(*c.el);
        SCOPED_TRACE(def);
        const DescriptorSistemaReferencia d = FesSistemaInicialitzat(c.projeccio, *c.el, c.valors);
        // PROJ's inverse of the ellipsoidal equal-area cylinder is a truncated
        // series (1.6 mm off); ours is checked through PROJ's forward instead.
        const bool per_directa = std::string(c.projeccio) == "Cylindrical_Equal_Area" && c.el->rf != 0;
        const Desviacions r =
            ComparaAmbProj(d, def, PuntsAleatoris(llavor++, 300, -180, 180, -c.lat, c.lat), 1, per_directa);
        EXPECT_LE(r.directa, 0.001);
        EXPECT_LE(r.inversa, 0.001);
        EXPECT_LE(r.anada_tornada, 1e-9);
    }
}

}  // namespace
