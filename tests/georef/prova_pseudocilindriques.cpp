// Sinusoidal and Goode homolosine: edge cases and PROJ.
#include "georef/georef_prova.h"

namespace {

class ProvaPseudocilindriques : public ProvaGeoref {};

TEST_F(ProvaPseudocilindriques, SinusoidalEdgeCases)
{
    const double a = ESFERA.a;
    const DescriptorSistemaReferencia d = FesSistemaInicialitzat("Sinusoidal", ESFERA, {{"lambda_0", -60}});
    EXPECT_EQ(d.Projeccio.NombreConstants, 0);
    // At the pole the parallel shrinks to a point, so x says nothing about longitude. Whatever x
    // is, the answer is the central meridian, -60, without a flag and without dividing by a
    // vanishing cosine.
    for (const double x : {0.0, 1e6, -3e7}) {
        const Punt p = Inversa(d, x, a * PI_2_SR);
        EXPECT_EQ(p.r, 0);
        EXPECT_DOUBLE_EQ(p.x, -60);
        EXPECT_EQ(p.y, 90);
    }
    // Beyond the pole: the pole, flagged, never past 90 degrees.
    Punt p = Inversa(d, 1000, -a * 2);
    EXPECT_EQ(p.r, 1);
    EXPECT_EQ(p.y, -90);
    EXPECT_DOUBLE_EQ(p.x, -60);
    // 120 lies exactly 180 degrees from the central meridian -60, so either edge of the map is a
    // right answer. Hence the absolute value.
    p = Directa(d, 120, 0);
    EXPECT_NEAR(std::fabs(p.x), a * PI_SR, 1e-6);
}

TEST_F(ProvaPseudocilindriques, GoodeEdgeCases)
{
    const double a = ESFERA.a;
    DescriptorSistemaReferencia d = FesSistemaInicialitzat("Goode_Homolosine", ESFERA);
    // Angles in radians come first, and twelve places further on the same angle times the radius:
    // entry 3 is 30 degrees, entry 15 its length in metres.
    ASSERT_EQ(d.Projeccio.NombreConstants, 24);
    // A copy, since the second initialisation below works on d itself.
    const std::vector<double> primeres = d.Projeccio.Constants;
    EXPECT_DOUBLE_EQ(primeres[3], 30 * GRAUS_A_RADIANS);
    EXPECT_DOUBLE_EQ(primeres[12 + 3], a * 30 * GRAUS_A_RADIANS);
    // Initialised again: the same region meridians.
    ASSERT_EQ(d.Projeccio.InicialitzaProjeccio(d), 0);
    EXPECT_EQ(d.Projeccio.Constants, primeres);
    const DescriptorSistemaReferencia altre = FesSistemaInicialitzat("Goode_Homolosine", ESFERA);
    EXPECT_EQ(altre.Projeccio.Constants, primeres);

    Punt p = Directa(d, 0, 0);
    EXPECT_EQ(p.r, 0);
    EXPECT_NEAR(p.x, 0, 1e-9);
    EXPECT_EQ(p.y, 0);
    p = Directa(d, 0, 60);
    EXPECT_EQ(p.r, 0);
    const Punt t = Inversa(d, p.x, p.y);
    EXPECT_EQ(t.r, 0);
    EXPECT_NEAR(t.x, 0, 1e-9);
    EXPECT_NEAR(t.y, 60, 1e-9);
    // In the gap between regions 0 and 2, north of 40 degrees 44 minutes.
    p = Directa(d, -40, 60);
    // -0.698131700798 rad is -40 degrees, so this x is where -40 falls on the equator. At 60 north
    // the lobes have narrowed and the point lies between them, so the inverse must return 1.
    const Punt buit = Inversa(d, -0.698131700798 * a, p.y);
    EXPECT_EQ(buit.r, 1);
}

TEST_F(ProvaPseudocilindriques, AgreeWithPROJ)
{
    // A new seed for each comparison gives different points, while the fixed start keeps runs
    // repeatable.
    unsigned llavor = 500;
    for (const double l0 : {0.0, 150.0, -75.0}) {
        const DescriptorSistemaReferencia d = FesSistemaInicialitzat("Sinusoidal", ESFERA, {{"lambda_0", l0}});
        const std::string def = "+proj=sinu +lon_0=" + FormataReal(l0) + " " + ElipsoidePROJ(ESFERA);
        SCOPED_TRACE(def);
        // Latitudes stop at 89, short of the poles, where longitude is undefined and a round trip
        // could not recover it.
        const Desviacions r = ComparaAmbProj(d, def, PuntsAleatoris(llavor++, 300, -180, 180, -89, 89));
        EXPECT_LE(r.directa, 0.001);
        EXPECT_LE(r.inversa, 0.001);
        EXPECT_LE(r.anada_tornada, 1e-9);
    }
    // A second radius shows that the region constants scale with the sphere.
    const Ellipsoide esfera_wgs = {"sphere of WGS 84", 6378137, 0};
    for (const Ellipsoide* el : {&ESFERA, &esfera_wgs}) {
        const DescriptorSistemaReferencia d = FesSistemaInicialitzat("Goode_Homolosine", *el);
        const std::string def = "+proj=igh " + ElipsoidePROJ(*el);
        SCOPED_TRACE(def);
        const Desviacions r = ComparaAmbProj(d, def, PuntsAleatoris(llavor++, 400, -180, 180, -80, 80));
        EXPECT_LE(r.directa, 0.001);
        EXPECT_LE(r.inversa, 0.001);
        EXPECT_LE(r.anada_tornada, 1e-9);
    }
}

}  // namespace
