// Lambert conformal conic and Albers: edge cases, southern cones, and PROJ.
#include "general/text.h"
#include "georef/georef_prova.h"

namespace {

class ProvaConiques : public ProvaGeoref {};

TEST_F(ProvaConiques, ConformalConicEdgeCases)
{
    // Defaults on a sphere, with the false origin applied both ways.
    const DescriptorSistemaReferencia s =
        FesSistemaInicialitzat("Lambert_Conformal_Conic", ESFERA, {{"lambda_0", 5}, {"fals_est", 1e6}, {"fals_nord", 2e6}});
    EXPECT_NEAR(s.Projeccio.Constants[0], 0.6305, 1e-4);
    Punt p = Directa(s, 5, 0);
    EXPECT_EQ(p.r, 0);
    EXPECT_NEAR(p.x, 1e6, 1e-9);
    EXPECT_NEAR(p.y, 2e6, 1e-6);
    double in[3] = {1e6, 2e6, 4}, out[3];
    EXPECT_EQ(s.Projeccio.ProjeccioInversa(s, out, in), 0);
    EXPECT_EQ(in[0], 0);  // the point less the false origin
    EXPECT_EQ(in[1], 0);
    EXPECT_NEAR(out[0] * RADIANS_A_GRAUS, 5, 1e-12);
    EXPECT_NEAR(out[1], 0, 1e-12);
    EXPECT_EQ(out[2], 4);
    p = Inversa(s, 1e6, 2e6 + s.Projeccio.Constants[2]);  // the apex
    EXPECT_EQ(p.y, 90);
    p = Directa(s, 5, -40);  // the far side of a northern cone is held
    EXPECT_EQ(p.r, 1);

    // Tangent cones, both figures.
    for (const Ellipsoide* el : {&ESFERA, &GRS_1980}) {
        const DescriptorSistemaReferencia t =
            FesSistemaInicialitzat("Lambert_Conformal_Conic", *el, {{"fi_1", 40}, {"fi_2", 40}});
        EXPECT_DOUBLE_EQ(t.Projeccio.Constants[0], std::sin(40 * GRAUS_A_RADIANS));
        EXPECT_EQ(t.Projeccio.NombreConstants, el->rf == 0 ? 3 : 8);
    }

    // The ellipsoid applies the false origin, and refuses a parallel at a pole.
    const DescriptorSistemaReferencia e = FesSistemaInicialitzat(
        "Lambert_Conformal_Conic", GRS_1980, {{"fi_0", 30}, {"fals_est", 1e6}, {"fals_nord", 2e6}});
    p = Directa(e, 0, 30);
    EXPECT_NEAR(p.x, 1e6, 1e-6);
    EXPECT_NEAR(p.y, 2e6, 1e-6);
    DescriptorSistemaReferencia polar = FesSistema("Lambert_Conformal_Conic", GRS_1980, {{"fi_1", 90}});
    EXPECT_EQ(polar.Projeccio.InicialitzaProjeccio(polar), 1);
    EXPECT_EQ(polar.Projeccio.ProjeccioDirecta, nullptr);
    EXPECT_TRUE(TextsQuadres().empty());
}

TEST_F(ProvaConiques, SouthernConesHoldNorthAndHaveTheirApexAtTheSouthPole)
{
    const DescriptorSistemaReferencia s =
        FesSistemaInicialitzat("Lambert_Conformal_Conic", ESFERA, {{"fi_0", -35}, {"fi_1", -30}, {"fi_2", -40}});
    ASSERT_LT(s.Projeccio.Constants[0], 0);
    // South of -33.75 degrees is the cone's own side: no hold.
    Punt p = Directa(s, 10, -60);
    EXPECT_EQ(p.r, 0);
    Punt t = Inversa(s, p.x, p.y);
    EXPECT_NEAR(t.x, 10, 1e-9);
    EXPECT_NEAR(t.y, -60, 1e-9);
    p = Directa(s, 10, -90);
    EXPECT_EQ(p.r, 0);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, s.Projeccio.Constants[2], 1e-6);
    EXPECT_EQ(Directa(s, 10, 50).r, 1);

    const DescriptorSistemaReferencia e = FesSistemaInicialitzat(
        "Lambert_Conformal_Conic", GRS_1980, {{"fi_0", -35}, {"fi_1", -30}, {"fi_2", -40}, {"fals_nord", 1e6}});
    p = Directa(e, 20, -90);
    EXPECT_EQ(p.r, 0);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, e.Projeccio.Constants[2] + 1e6, 1e-6);
    // Its origin may be the apex itself.
    const DescriptorSistemaReferencia apex = FesSistemaInicialitzat(
        "Lambert_Conformal_Conic", GRS_1980, {{"fi_0", -90}, {"fi_1", -30}, {"fi_2", -40}});
    EXPECT_EQ(apex.Projeccio.Constants[2], 0);
}

TEST_F(ProvaConiques, AlbersEdgeCases)
{
    const DescriptorSistemaReferencia d = FesSistemaInicialitzat(
        "Albers_Equal_Area_Conic", ESFERA, {{"lambda_0", -96}, {"fi_0", 23}, {"fi_1", 29.5}, {"fi_2", 45.5}, {"fals_est", 10}});
    const double n = d.Projeccio.Constants[0];
    // A point level with the apex (rho0 - y' = 0) is no failure.
    const Punt p = Directa(d, -96 + 90 / n, 30);
    EXPECT_EQ(p.r, 0);
    EXPECT_NEAR(p.y, d.Projeccio.Constants[2], 1e-6);
    Punt t = Inversa(d, p.x, d.Projeccio.Constants[2]);
    EXPECT_EQ(t.r, 0);
    EXPECT_NEAR(t.x, DiferenciaLongitud(-96 + 90 / n, 0), 1e-9);
    EXPECT_NEAR(t.y, 30, 1e-9);
    // Far outside the map the sine is limited and flagged.
    t = Inversa(d, 10, d.Projeccio.Constants[2] + 3e7);
    EXPECT_EQ(t.r, 1);
    EXPECT_TRUE(std::isfinite(t.y));
    // n = 0: no formulas.
    DescriptorSistemaReferencia z = FesSistema("Albers_Equal_Area_Conic", ESFERA, {{"fi_1", 20}, {"fi_2", -20}});
    EXPECT_EQ(z.Projeccio.InicialitzaProjeccio(z), 1);
    EXPECT_EQ(z.Projeccio.ProjeccioDirecta, nullptr);
    EXPECT_EQ(z.Projeccio.ProjeccioInversa, nullptr);
}

// Parallels symmetric about the equator, or both on it, give n = 0: no cone.
// PROJ refuses them; every point would come out NaN with result 0.
TEST_F(ProvaConiques, ConformalConeWithoutACurveIsRefused)
{
    const std::map<std::string, double> casos[] = {
        {{"fi_1", 30}, {"fi_2", -30}}, {{"fi_1", 0}, {"fi_2", 0}}, {{"fi_1", -45}, {"fi_2", 45}, {"fi_0", 10}}};
    for (const Ellipsoide* el : {&ESFERA, &GRS_1980})
        for (const auto& valors : casos) {
            DescriptorSistemaReferencia d = FesSistema("Lambert_Conformal_Conic", *el, valors);
            EXPECT_EQ(d.Projeccio.InicialitzaProjeccio(d), 1) << el->nom << " " << valors.at("fi_1");
            EXPECT_EQ(d.Projeccio.ProjeccioDirecta, nullptr);
            EXPECT_EQ(d.Projeccio.ParametreRefusat, "fi_1, fi_2");
        }
    EXPECT_TRUE(TextsQuadres().empty());
    // One parallel at the equator and one off it is a cone.
    const DescriptorSistemaReferencia c = FesSistemaInicialitzat("Lambert_Conformal_Conic", GRS_1980, {{"fi_1", 0}, {"fi_2", 20}});
    const Punt p = Directa(c, 3, 10);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

// The tool says which parameter leaves no projection and ends 1, where it
// printed "-nan -nan" and ended 0.
TEST_F(ProvaConiques, TheToolNamesTheParameterThatLeavesNoProjection)
{
    const std::string eina = DirectoriBinaris() + "/transforma_punts";
    const auto Rel = [](const std::string& prj, const std::string& valors) {
        return "[VERSIO]\nVers=4\nSubVers=3\n\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\ngeodes.ID_GEODES=Propi\n"
               "geodes.ID_PRJ=" + prj + "\ngeodes.ID_DATUM=WGS 1984\ngeodes.UNITATS=m\n"
               "valprj.Parameter0_ID_VALPRJ=Propi\n" + valors;
    };
    const struct {
        const char* fitxer;
        std::string rel;
        const char* parametre;
    } casos[] = {
        {"lccI.rel", Rel("Lambert_Conformal_Conic", "valprj.Parameter0_fi_1=30\nvalprj.Parameter0_fi_2=-30\n"), "fi_1, fi_2"},
        {"polI.rel", Rel("Lambert_Conformal_Conic", "valprj.Parameter0_fi_1=90\n"), "fi_1"},
        {"merI.rel", Rel("Mercator", "valprj.Parameter0_fi_1=90\n"), "fi_1"},
        // A southern cone whose origin is the north pole, where its y is -inf.
        {"origI.rel",
         Rel("Lambert_Conformal_Conic", "valprj.Parameter0_fi_0=90\nvalprj.Parameter0_fi_1=-35\n"
                                        "valprj.Parameter0_fi_2=-65\n"),
         "fi_0"},
    };
    for (const auto& c : casos) {
        EscriuFitxer(c.fitxer, c.rel);
        const ResultatOrdre r = ExecutaOrdre({eina, (Arrel() / c.fitxer).string()}, "10 45\n");
        EXPECT_EQ(r.codi, 1) << c.fitxer << ": " << r.sortida;
        EXPECT_EQ(r.sortida.find("nan"), std::string::npos) << r.sortida;
        EXPECT_NE(r.errors.find(std::string("parameter '") + c.parametre + "'"), std::string::npos) << r.errors;
    }
}

TEST_F(ProvaConiques, AgreeWithPROJ)
{
    struct Cas {
        const char* projeccio;
        const Ellipsoide* el;
        std::map<std::string, double> valors;
        std::string proj;
        double lat_min, lat_max;
    };
    const Ellipsoide ESFERA_AUTALICA = {"authalic sphere of GRS 1980", 6371007, 0};
    const Cas casos[] = {
        {"Lambert_Conformal_Conic", &ESFERA, {{"lambda_0", 170}, {"fi_0", 40}, {"fi_1", 33}, {"fi_2", 45}, {"fals_est", 5e5}},
         "+proj=lcc +lon_0=170 +lat_0=40 +lat_1=33 +lat_2=45 +x_0=500000", -30, 89},
        // The parameters of EPSG:3034 on the authalic sphere, as the catalogue has them.
        {"Lambert_Conformal_Conic", &ESFERA_AUTALICA,
         {{"lambda_0", 10}, {"fi_0", 52}, {"fi_1", 35}, {"fi_2", 65}, {"fals_est", 4e6}, {"fals_nord", 2.8e6}},
         "+proj=lcc +lon_0=10 +lat_0=52 +lat_1=35 +lat_2=65 +x_0=4000000 +y_0=2800000", -30, 89},
        {"Lambert_Conformal_Conic", &ESFERA,
         {{"lambda_0", 25}, {"fi_0", -35}, {"fi_1", -30}, {"fi_2", -40}, {"fals_est", -3e5}, {"fals_nord", 1e7}},
         "+proj=lcc +lon_0=25 +lat_0=-35 +lat_1=-30 +lat_2=-40 +x_0=-300000 +y_0=10000000", -89, 30},
        {"Lambert_Conformal_Conic", &ESFERA, {{"lambda_0", 25}, {"fi_0", -35}, {"fi_1", -30}, {"fi_2", -40}},
         "+proj=lcc +lon_0=25 +lat_0=-35 +lat_1=-30 +lat_2=-40", -89, 30},
        {"Lambert_Conformal_Conic", &GRS_1980,
         {{"lambda_0", 3}, {"fi_0", 46.5}, {"fi_1", 44}, {"fi_2", 49}, {"fals_est", 700000}, {"fals_nord", 6600000}},
         "+proj=lcc +lon_0=3 +lat_0=46.5 +lat_1=44 +lat_2=49 +x_0=700000 +y_0=6600000", -30, 89},
        {"Lambert_Conformal_Conic", &INTERNACIONAL_1924,
         {{"lambda_0", -150}, {"fi_0", -35}, {"fi_1", -30}, {"fi_2", -40}, {"fals_est", 1e6}, {"fals_nord", 1e7}},
         "+proj=lcc +lon_0=-150 +lat_0=-35 +lat_1=-30 +lat_2=-40 +x_0=1000000 +y_0=10000000", -89, 30},
        {"Lambert_Conformal_Conic", &BESSEL_1841, {{"lambda_0", 10}, {"fi_0", 40}, {"fi_1", 40}, {"fi_2", 40}},
         "+proj=lcc +lon_0=10 +lat_0=40 +lat_1=40 +lat_2=40", -30, 89},
        {"Albers_Equal_Area_Conic", &ESFERA,
         {{"lambda_0", -96}, {"fi_0", 23}, {"fi_1", 29.5}, {"fi_2", 45.5}, {"fals_est", 1e5}, {"fals_nord", -2e5}},
         "+proj=aea +lon_0=-96 +lat_0=23 +lat_1=29.5 +lat_2=45.5 +x_0=100000 +y_0=-200000", -89, 89},
        {"Albers_Equal_Area_Conic", &ESFERA, {{"lambda_0", 132}, {"fi_0", 0}, {"fi_1", -18}, {"fi_2", -36}},
         "+proj=aea +lon_0=132 +lat_0=0 +lat_1=-18 +lat_2=-36", -89, 89},
    };
    unsigned llavor = 200;
    for (const Cas& c : casos) {
        const std::string def = c.proj + " " + ElipsoidePROJ(*c.el);
        SCOPED_TRACE(def);
        const DescriptorSistemaReferencia d = FesSistemaInicialitzat(c.projeccio, *c.el, c.valors);
        const Desviacions r = ComparaAmbProj(d, def, PuntsAleatoris(llavor++, 300, -180, 180, c.lat_min, c.lat_max));
        EXPECT_LE(r.directa, 0.001);
        EXPECT_LE(r.inversa, 0.001);
        EXPECT_LE(r.anada_tornada, 1e-9);
    }
}

// PROJ's definition of a conformal cone with these parameters.
std::string DefinicioLCC(const Ellipsoide& el, double f0, double f1, double f2, const char* resta = "")
{
    return FormataCadena("+proj=lcc +lat_0=%.17g +lat_1=%.17g +lat_2=%.17g %s", f0, f1, f2, resta) + ElipsoidePROJ(el);
}

// The cones of both forms and hemispheres, secant, tangent and flat, up to
// their own pole: the pole is the apex, and the points near it keep their
// distance from it, as PROJ has them. Within PROJ's tolerance of the pole
// (1e-10 radians, 0.6 mm on the ground) a point is the apex itself.
TEST_F(ProvaConiques, ConformalConesAgreeWithPROJUpToTheirPole)
{
    struct Cas {
        const Ellipsoide* el;
        double f0, f1, f2;
    };
    const Cas casos[] = {
        {&WGS_1984, 52, 35, 65}, {&WGS_1984, -52, -35, -65}, {&WGS_1984, 40, 40, 40}, {&WGS_1984, -40, -40, -40},
        {&GRS_1980, 15, 10, 20}, {&GRS_1980, -15, -10, -20}, {&ESFERA, 52, 35, 65},     {&ESFERA, -52, -35, -65},
        {&ESFERA, 40, 40, 40},   {&ESFERA, -40, -40, -40},
    };
    // Degrees from the pole.
    const double distancies[] = {0.1, 0.01, 1e-4, 1e-6, 1e-8, 1e-9, 0};
    for (const Cas& c : casos) {
        const std::string def = DefinicioLCC(*c.el, c.f0, c.f1, c.f2, "+lon_0=134 +x_0=500000 +y_0=1000000 ");
        SCOPED_TRACE(def);
        const DescriptorSistemaReferencia d = FesSistemaInicialitzat(
            "Lambert_Conformal_Conic", *c.el,
            {{"lambda_0", 134}, {"fi_0", c.f0}, {"fi_1", c.f1}, {"fi_2", c.f2}, {"fals_est", 5e5}, {"fals_nord", 1e6}});
        for (const double distancia : distancies) {
            const double lat = (c.f1 > 0 ? 1 : -1) * (90 - distancia);
            SCOPED_TRACE(FormataCadena("latitude %.12f", lat));
            const Desviacions r = ComparaAmbProj(d, def, {{134, lat}, {-100, lat}, {20.5, lat}});
            EXPECT_LE(r.directa, 0.01);
            EXPECT_LE(r.inversa, 0.01);
        }
    }
}

// The catalogue's EPSG:3112, a southern cone on GRS 80, near its south pole
// through transforma_punts, both ways, against PROJ's definition of it.
TEST_F(ProvaConiques, CatalogueSouthernConeNearItsPoleAgreesWithPROJ)
{
    ContextProj ctx;
    ObjecteProj crs(proj_create(ctx.c, "EPSG:3112"));
    ASSERT_TRUE(crs.p);
    const char* text = proj_as_proj_string(ctx.c, crs.p, PJ_PROJ_5, nullptr);
    ASSERT_TRUE(text);
    std::string def = text;
    def = def.substr(0, def.find(" +type=crs"));
    const std::vector<std::pair<double, double>> punts = {{134, -60},      {134, -89.9},      {134, -89.99},
                                                          {100, -89.9999}, {-46, -89.999999}, {134, -90}};
    const auto proj = ExecutaProj(def, punts, false);
    const auto proj_inv = ExecutaProj(def, proj, true);
    std::string directes, inverses;
    for (size_t i = 0; i < punts.size(); ++i) {
        directes += FormataCadena("%.15g %.15g\n", punts[i].first, punts[i].second);
        inverses += FormataCadena("%.15g %.15g\n", proj[i].first, proj[i].second);
    }
    const std::string eina = DirectoriBinaris() + "/transforma_punts";
    const ResultatOrdre r = ExecutaOrdre({eina, "EPSG:3112"}, directes);
    const ResultatOrdre ri = ExecutaOrdre({eina, "-i", "EPSG:3112"}, inverses);
    ASSERT_EQ(r.codi, 0) << r.errors;
    ASSERT_EQ(ri.codi, 0) << ri.errors;
    std::istringstream sortida(r.sortida), sortida_inv(ri.sortida);
    for (size_t i = 0; i < punts.size(); ++i) {
        SCOPED_TRACE(FormataCadena("%g %g", punts[i].first, punts[i].second));
        double x = NAN, y = NAN, lon = NAN, lat = NAN, z, resultat;
        sortida >> x >> y >> z >> resultat;
        sortida_inv >> lon >> lat >> z >> resultat;
        EXPECT_LE(std::hypot(x - proj[i].first, y - proj[i].second), 0.01)
            << FormataCadena("%.4f %.4f, PROJ %.4f %.4f", x, y, proj[i].first, proj[i].second);
        const double cf = std::cos(proj_inv[i].second * GRAUS_A_RADIANS);
        EXPECT_LE(GrausAMetres(std::hypot(DiferenciaLongitud(lon, proj_inv[i].first) * cf, lat - proj_inv[i].second)),
                  0.01)
            << FormataCadena("%.12f %.12f, PROJ %.12f %.12f", lon, lat, proj_inv[i].first, proj_inv[i].second);
    }
}

// An origin at the pole a cone opens away from lies at infinity: refused
// naming fi_0 in both forms and hemispheres. An origin at the apex, or near
// the far pole, is taken, as PROJ takes it.
TEST_F(ProvaConiques, OriginAtTheFarPoleIsRefused)
{
    unsigned llavor = 300;
    for (const Ellipsoide* el : {&ESFERA, &GRS_1980})
        for (const double s : {1.0, -1.0}) {
            SCOPED_TRACE(FormataCadena("%s, %s cone", el->nom, s > 0 ? "northern" : "southern"));
            DescriptorSistemaReferencia lluny =
                FesSistema("Lambert_Conformal_Conic", *el, {{"fi_0", -s * 90}, {"fi_1", s * 35}, {"fi_2", s * 65}});
            EXPECT_EQ(lluny.Projeccio.InicialitzaProjeccio(lluny), 1);
            EXPECT_EQ(lluny.Projeccio.ProjeccioDirecta, nullptr);
            EXPECT_EQ(lluny.Projeccio.ParametreRefusat, "fi_0");
            for (const double f0 : {s * 90, -s * 89.9}) {
                const std::string def = DefinicioLCC(*el, f0, s * 35, s * 65, "+lon_0=10 +x_0=1000 +y_0=2000 ");
                SCOPED_TRACE(def);
                const DescriptorSistemaReferencia d = FesSistemaInicialitzat(
                    "Lambert_Conformal_Conic", *el,
                    {{"lambda_0", 10}, {"fi_0", f0}, {"fi_1", s * 35}, {"fi_2", s * 65}, {"fals_est", 1000},
                     {"fals_nord", 2000}});
                if (!d.Projeccio.ProjeccioDirecta)
                    continue;
                if (f0 == s * 90) {
                    EXPECT_EQ(d.Projeccio.Constants[2], 0);
                }
                const Desviacions r =
                    ComparaAmbProj(d, def, PuntsAleatoris(llavor++, 50, -180, 180, s > 0 ? -30 : -89, s > 0 ? 89 : 30));
                EXPECT_LE(r.directa, 0.01);
                EXPECT_LE(r.inversa, 0.01);
            }
        }
    EXPECT_TRUE(TextsQuadres().empty());
}

// A standard parallel near a pole is taken where PROJ takes it, in both
// forms: a cone's down to 1e-10 radians from the pole, a Mercator's up to
// the pole itself; and then it projects as PROJ does. Where PROJ refuses it,
// it is refused naming fi_1.
TEST_F(ProvaConiques, StandardParallelNearAPoleIsTakenWherePROJTakesIt)
{
    ContextProj ctx;
    proj_log_level(ctx.c, PJ_LOG_NONE);
    unsigned llavor = 400;
    for (const Ellipsoide* el : {&ESFERA, &GRS_1980})
        for (const double f1 : {89.9999, -89.9999, 89.99999999, -89.99999999, 89.99999999999, 90.0}) {
            const double s = f1 > 0 ? 1 : -1;
            const struct {
                const char* projeccio;
                std::map<std::string, double> valors;
                std::string def;
            } casos[] = {
                {"Lambert_Conformal_Conic",
                 {{"fi_0", s * 60}, {"fi_1", f1}, {"fi_2", s * 60}},
                 DefinicioLCC(*el, s * 60, f1, s * 60)},
                {"Lambert_Conformal_Conic", {{"fi_0", s * 60}, {"fi_1", f1}, {"fi_2", f1}}, DefinicioLCC(*el, s * 60, f1, f1)},
                {"Mercator", {{"fi_1", f1}}, FormataCadena("+proj=merc +lat_ts=%.17g ", f1) + ElipsoidePROJ(*el)},
            };
            for (const auto& c : casos) {
                SCOPED_TRACE(c.def);
                ObjecteProj op(proj_create(ctx.c, c.def.c_str()));
                DescriptorSistemaReferencia d = FesSistema(c.projeccio, *el, c.valors);
                EXPECT_EQ(d.Projeccio.InicialitzaProjeccio(d), op.p ? 0 : 1);
                if (!op.p) {
                    EXPECT_EQ(d.Projeccio.ParametreRefusat, "fi_1");
                    continue;
                }
                if (!d.Projeccio.ProjeccioDirecta)
                    continue;
                const bool cilindre = c.projeccio[0] == 'M';
                // A Mercator of a parallel that near the pole is a map of
                // micrometres: its inverse is checked on the map.
                const Desviacions r = ComparaAmbProj(
                    d, c.def,
                    PuntsAleatoris(llavor++, 50, -180, 180, cilindre || s < 0 ? -85 : -30, cilindre || s > 0 ? 85 : 30),
                    1, cilindre);
                EXPECT_LE(r.directa, 0.01);
                EXPECT_LE(r.inversa, 0.01);
            }
        }
    EXPECT_TRUE(TextsQuadres().empty());
}

}  // namespace
