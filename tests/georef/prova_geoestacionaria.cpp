// Geostationary view: edge cases, the far side, and PROJ's geos (sweep y).
#include "georef/georef_prova.h"

namespace {

// Checks the geostationary view at its centre, near and beyond the limb, and against PROJ on three
// ellipsoids. Projected coordinates are view angles in degrees, so PROJ's metres are rescaled
// before comparing. A return of 1 marks a point with no counterpart.
class ProvaGeoestacionaria : public ProvaGeoref {};

TEST_F(ProvaGeoestacionaria, EdgeCasesAndTheFarSide)
{
    const DescriptorSistemaReferencia d = FesSistemaInicialitzat("Geostationary", WGS_1984, {{"lambda_0", -75}});
    ASSERT_EQ(d.Projeccio.NombreConstants, 1);
    Punt p = Directa(d, -75, 0, 4);
    EXPECT_EQ(p.r, 0);
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 0, 1e-12);
    EXPECT_EQ(p.z, 4);
    p = Inversa(d, 0, 0);
    EXPECT_EQ(p.r, 0);
    EXPECT_NEAR(p.x, -75, 1e-12);
    EXPECT_NEAR(p.y, 0, 1e-12);
    p = Directa(d, -75, 10);
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_GT(p.y, 0);
    const Punt t = Inversa(d, p.x, p.y);
    EXPECT_NEAR(t.x, -75, 1e-9);
    EXPECT_NEAR(t.y, 10, 1e-9);
    // Beyond the limb.
    EXPECT_EQ(Inversa(d, 20, 0).r, 1);
    // The far side is not seen, and gives no point.
    const DescriptorSistemaReferencia z = FesSistemaInicialitzat("Geostationary", WGS_1984);
    // The projection is called directly with -1 in the output, to show that a refused point leaves
    // x and y untouched.
    double in[3] = {120 * GRAUS_A_RADIANS, 0, 0}, out[3] = {-1, -1, -1};
    EXPECT_EQ(z.Projeccio.ProjeccioDirecta(z, out, in), 1);
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], -1);
    EXPECT_EQ(Directa(z, 0, 85).r, 1);
    EXPECT_EQ(Directa(z, 75, 0).r, 0);
}

TEST_F(ProvaGeoestacionaria, AgreesWithPROJ)
{
    unsigned llavor = 600;
    for (const auto& [el, l0] : {std::pair{&WGS_1984, 0.0}, std::pair{&GRS_1980, -75.0}, std::pair{&INTERNACIONAL_1924, 140.7}}) {
        const DescriptorSistemaReferencia d = FesSistemaInicialitzat("Geostationary", *el, {{"lambda_0", l0}});
        // Height above the equator of a satellite 42164000 m from the Earth's centre: 35785863 m
        // for WGS 84.
        const double h = 42164000 - el->a;
        const std::string def = "+proj=geos +sweep=y +h=" + FormataReal(h) + " +lon_0=" + FormataReal(l0) + " " +
                                ElipsoidePROJ(*el);
        SCOPED_TRACE(def);
        // Points within 70 degrees of the sub-satellite point (the limb is at 81).
        std::vector<std::pair<double, double>> punts;
        // The box reaches further than 70 degrees at its corners: 60 by 60 gives a cosine of 0.25,
        // below 0.342, and is dropped.
        for (auto p : PuntsAleatoris(llavor++, 600, l0 - 70, l0 + 70, -70, 70))
            if (std::cos(p.second * GRAUS_A_RADIANS) * std::cos((p.first - l0) * GRAUS_A_RADIANS) > std::cos(70 * GRAUS_A_RADIANS))
                punts.emplace_back(DiferenciaLongitud(p.first, 0), p.second);
        // PROJ's geos gives the view angle in radians times h, so this factor brings its metres to
        // degrees.
        const Desviacions r = ComparaAmbProj(d, def, punts, RADIANS_A_GRAUS / h);
        EXPECT_LE(r.directa, 1e-9);  // degrees of view angle
        EXPECT_LE(r.inversa, 0.001);
        EXPECT_LE(r.anada_tornada, 1e-9);
    }
}

}  // namespace
