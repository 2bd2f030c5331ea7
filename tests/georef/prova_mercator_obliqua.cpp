// Hotine oblique Mercator: edge cases and PROJ's omerc with gamma = alpha.
#include "georef/georef_prova.h"

namespace {

// Checks the oblique Mercator projection on degenerate and special parameters, by round trips, and
// against PROJ on five ellipsoids. Each test initialises a descriptor from named parameters and
// then projects points forward and back. The constants that initialisation leaves in the
// descriptor are read directly in one case, so their order matters to it.
class ProvaMercatorObliqua : public ProvaGeoref {};

TEST_F(ProvaMercatorObliqua, EdgeCases)
{
    // k_0 left at 0: every point is the false origin.
    const DescriptorSistemaReferencia z = FesSistemaInicialitzat(
        "Oblique_Mercator", GRS_1980, {{"fi_0", 40}, {"lambda_c", 10}, {"azimuth_c", 30}, {"fals_est", 7}, {"fals_nord", 8}});
    Punt p = Directa(z, 12, 41);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 8);

    // Azimuth 90 on the equator: the natural origin is the centre.
    const DescriptorSistemaReferencia e = FesSistemaInicialitzat(
        "Oblique_Mercator", GRS_1980, {{"fi_0", 0}, {"lambda_c", 10}, {"azimuth_c", 90}, {"k_0", 1}, {"fals_est", 100}, {"fals_nord", 200}});
    const std::vector<double>& k = e.Projeccio.Constants;
    ASSERT_EQ(e.Projeccio.NombreConstants, 5);
    EXPECT_DOUBLE_EQ(k[3], PI_2_SR);
    // An exact match: with this azimuth the natural origin must not drift from lambda_c, not even
    // by rounding.
    EXPECT_EQ(k[4], 10 * GRAUS_A_RADIANS);
    p = Directa(e, 15, 0);
    EXPECT_EQ(p.r, 0);
    // Here the central line is the equator, so x grows evenly with longitude: 5 degrees in radians
    // times k[0], plus the false easting of 100.
    EXPECT_NEAR(p.x, k[0] * 5 * GRAUS_A_RADIANS + 100, 1e-6);
    EXPECT_NEAR(p.y, 200, 1e-6);

    // Round trips away from the lines of infinite scale.
    const DescriptorSistemaReferencia m = FesSistemaInicialitzat(
        "Oblique_Mercator", BESSEL_1841, {{"fi_0", 4}, {"lambda_c", 115}, {"azimuth_c", 53.31582047}, {"k_0", 0.99984}});
    for (const auto& [lon, lat] : PuntsAleatoris(5, 100, 100, 130, -10, 20)) {
        p = Directa(m, lon, lat);
        ASSERT_EQ(p.r, 0);
        const Punt t = Inversa(m, p.x, p.y);
        // A tolerance of 1e-7 degrees is about a centimetre on the ground.
        EXPECT_NEAR(t.x, lon, 1e-7);
        EXPECT_NEAR(t.y, lat, 1e-7);
    }
}

TEST_F(ProvaMercatorObliqua, AgreesWithPROJ)
{
    struct Cas {
        const Ellipsoide* el;
        double fi0, lc, alfa, k0, fe, fn;
        double lon_min, lon_max, lat_min, lat_max;
    };
    // The azimuths include one beyond 180 degrees, 323.13, and the special case of 90 on the
    // equator.
    const Cas casos[] = {
        {&GRS_1980, 4, 115, 53.31582047, 0.99984, 0, 0, 100, 130, -10, 20},
        {&BESSEL_1841, 46.95, 7.44, 60, 1, 600000, 200000, -5, 20, 35, 60},
        {&INTERNACIONAL_1924, -18.9, 46.43, 18.9, 0.9995, 400000, 800000, 40, 55, -30, -10},
        {&AIRY_1830, 57, -133.67, 323.13, 0.9999, 5e6, -5e6, -145, -120, 50, 65},
        {&WGS_1984, 0, 10, 90, 1, 0, 0, 0, 20, -20, 20},
    };
    unsigned llavor = 400;
    for (const Cas& c : casos) {
        // The option +no_uoff keeps PROJ's origin at the natural origin and not at the centre of
        // the projection, and gamma equal to alpha turns the grid back by the same angle as the
        // azimuth.
        const std::string def = "+proj=omerc +no_uoff +lat_0=" + FormataReal(c.fi0) + " +lonc=" + FormataReal(c.lc) +
                                " +alpha=" + FormataReal(c.alfa) + " +gamma=" + FormataReal(c.alfa) +
                                " +k_0=" + FormataReal(c.k0) + " +x_0=" + FormataReal(c.fe) + " +y_0=" + FormataReal(c.fn) +
                                " " + ElipsoidePROJ(*c.el);
        SCOPED_TRACE(def);
        const DescriptorSistemaReferencia d = FesSistemaInicialitzat(
            "Oblique_Mercator", *c.el,
            {{"fi_0", c.fi0}, {"lambda_c", c.lc}, {"azimuth_c", c.alfa}, {"k_0", c.k0}, {"fals_est", c.fe}, {"fals_nord", c.fn}});
        // The seed grows with each case, so no two cases share their random draw.
        const Desviacions r =
            ComparaAmbProj(d, def, PuntsAleatoris(llavor++, 200, c.lon_min, c.lon_max, c.lat_min, c.lat_max));
        EXPECT_LE(r.directa, 0.001);
        EXPECT_LE(r.inversa, 0.001);
        EXPECT_LE(r.anada_tornada, 1e-9);
    }
}

}  // namespace
