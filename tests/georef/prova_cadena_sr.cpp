// Transformation chains: the steps chosen for each pair of systems and flags,
// points, arrays and envelopes, chains against PROJ's cs2cs, the point to
// longitude and latitude, lengths between units, and the transforma_punts
// tool.
#include <sstream>

#include "general/text.h"
#include "georef/cadena_sr.h"
#include "georef/cataleg_prova.h"
#include "georef/constructor_sr.h"
#include "georef/geocentriques.h"
#include "georef/mesures_elipsoide.h"
#include "georef/proj_prova.h"

namespace {

using Sistema = std::unique_ptr<DescriptorSistemaReferencia>;
using Cadena = std::unique_ptr<TransformacioSistemesReferencia>;

// Checks the chains that carry coordinates from one reference system to another, from the choice
// of steps to the command-line tool built on them. CreaTransformacioSistemesReferencia takes two
// descriptors and flags and returns a chain with two step lists, direct and inverse;
// TransformaPunt then runs one of them, 1 for direct and 2 for inverse. In the flags used here 1
// and 2 ask for the directions, 4 for the system's own longitude and latitude, and 8 for datum
// steps inside one datum group. Chains keep plain pointers to the descriptors, so these must
// outlive them. Expected values come from direct projection calls and from cs2cs.
class ProvaCadena : public ProvaCataleg {
protected:
    static Sistema S(const std::string& id)
    {
        // A failed creation is reported here but null still goes back to the caller, since
        // ASSERT_TRUE cannot be used in a function that returns a value. Tests assert the pointers
        // before they use them.
        Sistema s = CreaDescriptorSistemaReferencia(id, nullptr, std::nullopt, 1);
        EXPECT_TRUE(s) << id;
        return s;
    }
    // The operations of one direction of a chain.
    static std::vector<OperacioPas> Passos(const TransformacioSistemesReferencia& c, bool directa = true)
    {
        // Keeps the operation of each step and drops its data, so that a whole direction can be
        // compared with a plain list of functions. Steps of two systems with the same projection
        // compare equal.
        std::vector<OperacioPas> v;
        const uint32_t n = directa ? c.NombrePassosDirectes : c.NombrePassosInversos;
        for (uint32_t i = 0; i < n; ++i)
            v.push_back((directa ? c.PassosDirectes : c.PassosInversos)[i].Pas);
        return v;
    }
    // Fixture systems beside some of the suite's.
    void SistemesProva()
    {
        // Rows differ from a neighbour in one respect, so that a change in the chain has one
        // cause: the datum (ED50E), the unit (km) or a sphere in ID_ELL_ALT. "Desconeguda" and
        // "UTM-esfera" load as systems but have no usable projection. An empty cell is still a
        // column, so the tabs must be kept.
        Taula("geodes",
              "ID_GEODES:C:40\tDESCGEODES:C:100\tID_PRJ:C:40\tID_VALPRJ:C:40\tID_DATUM:C:40\tID_ELL_ALT:C:40\tUNITATS:C:20\n"
              "UTM-31N-ED50\tED50\tUTM\t31N\tED50\t\t\n"
              "UTM-31N-ED50E\tED50 Spain\tUTM\t31N\tED50 Espanya\t\t\n"
              "UTM-31N-ED50-km\tED50 km\tUTM\t31N\tED50\t\tkm\n"
              "Merc-ED50E-esfera\tED50 Spain, sphere\tMercator\tPseudoMercator\tED50 Espanya\tSphere 6371007\t\n"
              "UTM-31N-WGS84-km\tWGS 84 km\tUTM\t31N\tWGS 1984\t\tkm\n"
              "LatLong-WGS84\tWGS 84\tlat/long\t\tWGS 1984\t\t\n"
              "LatLong-ED50\tED50\tlat/long\t\tED50\t\t\n"
              "Merc-esfera\tPseudo\tMercator\tPseudoMercator\tWGS 1984\tSphere 6378137\t\n"
              "Desconeguda\tUnknown\tPolyconic\t\tWGS 1984\t\t\n"
              "UTM-esfera\tUTM on a sphere\tUTM\t31N\tWGS 1984\tSphere 6371007\t\n");
    }
};

TEST_F(ProvaCadena, StepsOfEachChain)
{
    SistemesProva();
    Sistema ed50 = S("UTM-31N-ED50"), ed50e = S("UTM-31N-ED50E"), km = S("UTM-31N-ED50-km"), wkm = S("UTM-31N-WGS84-km"),
            merc = S("Merc-esfera"), ll = S("LatLong-WGS84"), alt = S("Merc-ED50E-esfera"), minuscula = S("utm-31n-ed50");
    ASSERT_TRUE(ed50 && ed50e && km && wkm && merc && ll && alt && minuscula);
    // Taken from one UTM system and expected of the others too, because the step lists hold
    // function addresses and the system travels in the step's data.
    const OperacioPas inv_utm = ed50->Projeccio.ProjeccioInversa, dir_utm = ed50->Projeccio.ProjeccioDirecta;

    // Same identifier in another case: no steps, the point copied.
    Cadena c = CreaTransformacioSistemesReferencia(ed50.get(), minuscula.get(), 3);
    ASSERT_TRUE(c);
    // With no steps in either list TransformaPunt still has to fill the output, which is why out
    // starts as zeros.
    EXPECT_EQ(c->NombrePassosDirectes + c->NombrePassosInversos, 0u);
    double in[3] = {1, 2, 3}, out[3] = {0, 0, 0};
    EXPECT_EQ(TransformaPunt(*c, out, in, 1), 0);
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{1, 2, 3}));

    // UTM in metres on a 7-parameter datum to UTM in km on WGS 1984: six steps.
    c = CreaTransformacioSistemesReferencia(ed50e.get(), wkm.get(), 3);
    ASSERT_TRUE(c);
    // Inverse projection, to geocentric, shift, back to geodetic, projection, then metres to km.
    // The source is in metres and so needs no scaling step of its own, while the target adds one
    // at the end.
    EXPECT_EQ(Passos(*c), (std::vector<OperacioPas>{inv_utm, PasGeodesiquesAGeocentriquesElipsoide,
                                                    PasCanviDatum7Parametres, PasGeocentriquesAGeodesiquesElipsoide,
                                                    dir_utm, PasEscalaFactorUnitatsInvers}));
    // Each step carries the system it works for: the projection at index 4 the target, the datum
    // shift at index 2 the source. Mixing them up would leave the list of operations unchanged, so
    // it is checked apart.
    EXPECT_EQ(c->PassosDirectes[4].Dades, wkm.get());
    EXPECT_EQ(c->PassosDirectes[2].Dades, ed50e.get());
    // The inverse list mirrors the direct one: scaling moves to the front, since the projection
    // works in metres, and each operation gives way to its opposite.
    EXPECT_EQ(Passos(*c, false), (std::vector<OperacioPas>{PasEscalaFactorUnitats, inv_utm,
                                                           PasGeodesiquesAGeocentriquesElipsoide,
                                                           PasCanviDatum7ParametresInvers,
                                                           PasGeocentriquesAGeodesiquesElipsoide, dir_utm}));

    // Same group and ellipsoid, another ID_DATUM: datum steps only with flag 8.
    c = CreaTransformacioSistemesReferencia(ed50.get(), ed50e.get(), 1);
    EXPECT_EQ(Passos(*c), (std::vector<OperacioPas>{inv_utm, dir_utm}));
    // 9 is 1 + 8. The shift goes through the common datum: ED50's three parameters forward, then
    // the seven of the Spanish variant undone, between a single geocentric pair.
    c = CreaTransformacioSistemesReferencia(ed50.get(), ed50e.get(), 9);
    EXPECT_EQ(Passos(*c), (std::vector<OperacioPas>{inv_utm, PasGeodesiquesAGeocentriquesElipsoide,
                                                    PasCanviDatum3Parametres, PasCanviDatum7ParametresInvers,
                                                    PasGeocentriquesAGeodesiquesElipsoide, dir_utm}));
    // Same group, another ellipsoid: the geocentric pair without shifts.
    c = CreaTransformacioSistemesReferencia(ed50e.get(), alt.get(), 1);
    ASSERT_TRUE(c);
    EXPECT_EQ(Passos(*c), (std::vector<OperacioPas>{inv_utm, PasGeodesiquesAGeocentriquesElipsoide,
                                                    PasGeocentriquesAGeodesiquesElipsoide, alt->Projeccio.ProjeccioDirecta}));
    c = CreaTransformacioSistemesReferencia(merc.get(), ll.get(), 1);
    ASSERT_TRUE(c);
    // The sphere of the Mercator system is not the ellipsoid of WGS 1984, so the geocentric pair
    // adds two steps to the two that lead from a projection to degrees.
    EXPECT_EQ(c->NombrePassosDirectes, 4u);

    // Flags 5 and 6: to and from the system's own longitude and latitude.
    c = CreaTransformacioSistemesReferencia(km.get(), nullptr, 5);
    ASSERT_TRUE(c);
    // 5 is 4 + 1. With this flag the second system may be null, and the chain names the first one
    // as its own target.
    EXPECT_EQ(c->Desti, km.get());
    EXPECT_EQ(Passos(*c), (std::vector<OperacioPas>{PasEscalaFactorUnitats, inv_utm}));
    c = CreaTransformacioSistemesReferencia(km.get(), nullptr, 6);
    EXPECT_EQ(Passos(*c, false), (std::vector<OperacioPas>{dir_utm, PasEscalaFactorUnitatsInvers}));
    EXPECT_EQ(c->NombrePassosDirectes, 0u);
    // Flag 4 comes before the test for equal systems: the same pair without it would give an empty
    // chain, as above, and here it gives the projection and its inverse.
    c = CreaTransformacioSistemesReferencia(ed50.get(), ed50.get(), 7);
    EXPECT_EQ(Passos(*c), (std::vector<OperacioPas>{inv_utm}));
    EXPECT_EQ(Passos(*c, false), (std::vector<OperacioPas>{dir_utm}));

    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaCadena, NoChainThroughMissingSteps)
{
    SistemesProva();
    Sistema d = CreaDescriptorSistemaReferencia("Desconeguda", nullptr, std::nullopt, 1);
    Sistema esfera = CreaDescriptorSistemaReferencia("UTM-esfera", nullptr, std::nullopt, 1);
    Sistema ll = S("LatLong-WGS84");
    ASSERT_TRUE(d && esfera && ll);
    // Takes away whatever was reported while the descriptors were made, so that the list compared
    // below holds just what the chains say.
    TextsQuadres();
    EXPECT_FALSE(CreaTransformacioSistemesReferencia(d.get(), ll.get(), 1));
    EXPECT_FALSE(CreaTransformacioSistemesReferencia(ll.get(), d.get(), 1));
    // The inverse direction starts from the sphere system, so its missing inverse projection is
    // what stops the chain. The direction asked for decides which system has to be complete.
    EXPECT_FALSE(CreaTransformacioSistemesReferencia(ll.get(), esfera.get(), 2));
    EXPECT_FALSE(CreaTransformacioSistemesReferencia(d.get(), nullptr, 6));
    // One message for each of the four refusals, in the order of the calls.
    EXPECT_EQ(TextsQuadres(), (std::vector<std::string>{"Unsupported map projection 'Polyconic'.",
                                                        "Unsupported map projection 'Polyconic'.",
                                                        "Unsupported map projection 'UTM'.",
                                                        "Unsupported map projection 'Polyconic'."}));
    // The direction not asked for is not built.
    EXPECT_TRUE(CreaTransformacioSistemesReferencia(ll.get(), esfera.get(), 0));
    double p[3] = {0, 0, 0};
    // The call that goes straight to longitude and latitude has no chain to return, so the missing
    // projection shows as the result 1.
    EXPECT_EQ(TransformaPuntALongitudLatitud(p, 0, "Desconeguda", nullptr, nullptr, 0), 1);
}

TEST_F(ProvaCadena, PointsArraysAndEnvelopes)
{
    Sistema utm = S("UTM-31N-ED50"), ll = S("LatLong-ED50"), wgs = S("LatLong-WGS84");
    ASSERT_TRUE(utm && ll && wgs);
    Cadena c = CreaTransformacioSistemesReferencia(utm.get(), ll.get(), 3);
    ASSERT_TRUE(c);
    // Both systems share datum and ellipsoid, which leaves the inverse projection and the step to
    // degrees.
    ASSERT_EQ(c->NombrePassosDirectes, 2u);
    // In place and into another point alike; back again.
    double in[3] = {430000, 4580000, 5}, copia[3] = {430000, 4580000, 5}, out[3];
    EXPECT_EQ(TransformaPunt(*c, out, in, 1), 0);
    // A null output means the result overwrites the input. Steps must therefore read their values
    // before writing them, and the exact comparison with the other call checks it.
    EXPECT_EQ(TransformaPunt(*c, nullptr, copia, 1), 0);
    EXPECT_EQ(std::vector<double>(out, out + 3), std::vector<double>(copia, copia + 3));
    // Easting 430000 is 70 km west of the central meridian at 3 degrees. At this latitude a degree
    // of longitude is about 83.6 km on the grid, so 70 / 83.6 = 0.837 and 3 - 0.837 = 2.163.
    EXPECT_NEAR(out[0], 2.1630, 1e-3);
    EXPECT_NEAR(out[1], 41.368, 1e-3);
    // No datum step takes part, so the height passes through untouched.
    EXPECT_EQ(out[2], 5);
    double tornada[3];
    EXPECT_EQ(TransformaPunt(*c, tornada, out, 2), 0);
    EXPECT_NEAR(tornada[0], 430000, 1e-6);
    EXPECT_NEAR(tornada[1], 4580000, 1e-6);

    // Arrays of parts: five points in order, the third value dropped.
    std::vector<double> punts = {430000, 4580000, 431000, 4581000, 432000, 4582000, 500000, 0, 400000, 5000000};
    const std::vector<double> originals = punts;
    const uint32_t parts[2] = {3, 2};
    // The last argument counts the parts, not the points: parts of 3 and 2 points take up ten
    // doubles, stored as x, y pairs with no third value between them.
    TransformaPunts(*c, punts.data(), parts, 2);
    for (size_t i = 0; i < 5; ++i) {
        // Gives the single-point call a height of 0, so that its result can be held to the array's
        // bit for bit.
        double p[3] = {originals[2 * i], originals[2 * i + 1], 0};
        TransformaPunt(*c, nullptr, p, 1);
        EXPECT_EQ(punts[2 * i], p[0]);
        EXPECT_EQ(punts[2 * i + 1], p[1]);
    }

    // Envelopes: 16 samples, the corners of UTM in geographic degrees.
    Envolupant env = {400000, 460000, 4500000, 4600000};
    // The fields are MinX, MaxX, MinY, MaxY, in that order. The envelope is replaced by the one in
    // degrees.
    TransformaEnvolupantDirecte(*c, env);
    double cantons[4][3] = {{400000, 4500000, 0}, {400000, 4600000, 0}, {460000, 4500000, 0}, {460000, 4600000, 0}};
    double min_y = 1e300, max_x = -1e300;
    for (auto& p : cantons) {
        TransformaPunt(*c, nullptr, p, 1);
        min_y = std::min(min_y, p[1]);
        max_x = std::max(max_x, p[0]);
    }
    // The envelope lies wholly west of 500000, where latitude and longitude change in one sense
    // along its sides, so both extremes fall on corners. Exact equality also requires the corners
    // to be among the samples.
    EXPECT_EQ(env.MinY, min_y);
    EXPECT_EQ(env.MaxX, max_x);
    // Around the central meridian the top edge bulges north: its middle
    // sample gives the maximum, not a corner.
    Envolupant centrat = {440000, 560000, 4500000, 4600000};
    TransformaEnvolupant(*c, centrat, 1);
    double mig[3] = {500000, 4600000, 0}, canto[3] = {560000, 4600000, 0};
    TransformaPunt(*c, nullptr, mig, 1);
    TransformaPunt(*c, nullptr, canto, 1);
    // Equality holds only if easting 500000, the middle of the edge, is itself sampled. Taking the
    // four corners alone would give a MaxY that is too low.
    EXPECT_EQ(centrat.MaxY, mig[1]);
    EXPECT_GT(mig[1], canto[1]);
    Envolupant geo = env;
    // Going back does not restore the first envelope: the rectangle in degrees covers more than
    // the original did, so its image in UTM spills over on the west and the north.
    TransformaEnvolupantInvers(*c, geo);
    EXPECT_LT(geo.MinX, 400000);
    EXPECT_GT(geo.MaxY, 4600000);
    // A degenerate envelope still gives the envelope of its samples.
    Envolupant linia = {430000, 430000, 4500000, 4600000};
    TransformaEnvolupant(*c, linia, 1);
    // A line of constant easting is not a meridian. Away from the central one its longitude drifts
    // with latitude, so the result has a width although the input had none.
    EXPECT_LT(linia.MinX, linia.MaxX);
    EXPECT_LT(linia.MinY, linia.MaxY);

    Envolupant e = {430000, 460000, 4580000, 4600000};
    // The lower-left corner alone gives MinX and MinY. It is not the minimum over four corners: at
    // northing 4600000 the same easting lies slightly further west. The values are those of the
    // inverse projection, without the step to degrees.
    EXPECT_EQ(TransformaCantonsEnvolupantAGeografiques(*utm, e), 0);
    double p[3] = {430000, 4580000, 0}, g[3];
    utm->Projeccio.ProjeccioInversa(*utm, g, p);
    EXPECT_EQ(e.MinX, g[0]);
    EXPECT_EQ(e.MinY, g[1]);

    // A point of a layer to degrees on its own datum; a failing step fails it.
    double q[3] = {430000, 4580000, 0}, r[3];
    // The system can be given as a descriptor with an empty identifier, as here, or by identifier
    // with a null descriptor, as below. A null output again means in place.
    EXPECT_EQ(TransformaPuntALongitudLatitud(q, 0, "", utm.get(), r, 0), 0);
    EXPECT_EQ(r[0], out[0]);
    EXPECT_EQ(r[1], out[1]);
    double q2[3] = {430000, 4580000, 0};
    EXPECT_EQ(TransformaPuntALongitudLatitud(q2, 0, "UTM-31N-ED50", nullptr, nullptr, 1), 0);
    EXPECT_EQ(q2[0], out[0]);
    // The second argument is the result of whatever produced the point. A 1 there is handed on,
    // even though the system is a good one.
    EXPECT_EQ(TransformaPuntALongitudLatitud(q2, 1, "UTM-31N-ED50", nullptr, nullptr, 1), 1);
    EXPECT_EQ(TransformaPuntALongitudLatitud(nullptr, 0, "UTM-31N-ED50", nullptr, nullptr, 1), 1);
    EXPECT_EQ(TransformaPuntALongitudLatitud(q2, 0, "No-such-system", nullptr, nullptr, 0), 1);
    double lluny[3] = {500000 + 20000000, 4580000, 0};  // beyond 10 degrees of the central meridian
    EXPECT_EQ(TransformaPuntALongitudLatitud(lluny, 0, "", utm.get(), nullptr, 0), 1);
}

TEST_F(ProvaCadena, LengthsBetweenUnitsAndTheMeasuresEllipsoid)
{
    SistemesProva();
    Sistema m = S("UTM-31N-ED50"), km = S("UTM-31N-ED50-km"), ll = S("LatLong-ED50");
    ASSERT_TRUE(m && km && ll);
    Cadena c = CreaTransformacioSistemesReferencia(m.get(), km.get(), 1);
    ASSERT_TRUE(c);
    // The chain goes from metres to km, so 2 in target units are 2000 in source units, and the
    // other call undoes it.
    EXPECT_DOUBLE_EQ(DonaLongitudEnUnitatsOrigen(*c, 2), 2000);
    EXPECT_DOUBLE_EQ(DonaLongitudEnUnitatsDesti(*c, 2000), 2);
    c = CreaTransformacioSistemesReferencia(m.get(), m.get(), 1);
    EXPECT_EQ(DonaLongitudEnUnitatsDesti(*c, 7), 7);

    // The ellipsoid for measures is shared by the whole process. It is reset before the test and
    // again at its end, so that the ED50 values do not leak into other tests.
    ReiniciaMesuresElipsoide();
    EXPECT_EQ(PosaElipsoideMesuresSistemaReferencia(*m), 0);
    EXPECT_EQ(MesuresElipsoide.a, 6378388);
    EXPECT_EQ(MesuresElipsoide.rf, 297);
    EXPECT_EQ(MesuresElipsoide.AreaA, 6378388);
    ReiniciaMesuresElipsoide();
}

// PROJ's definition of a datum's geographic system, its shift written as
// +towgs84 (position-vector rotations, the catalogue's negated).
std::string DefinicioPROJ(const DescriptorSistemaReferencia& d, const std::string& projeccio)
{
    const DescriptorElipsoide& e = ElipsoideDatum(d);
    // Written with 17 significant digits, enough for a double to be read back exactly, so that
    // PROJ works with the very numbers of the descriptor.
    std::string t = projeccio + FormataCadena(" +a=%.17g +rf=%.17g", e.SMAJORAXIS, e.RECFLATT);
    const ParametresCanviDatum& p = d.Datum.ParametresDirectes;
    // Seconds of arc in a radian, 1 / (1/3600 degree in radians), about 206264.8. The descriptor
    // holds rotations in radians while +towgs84 takes seconds.
    const double segons = 1 / (0.0002777777777777778 * 0.017453292519943295);
    // Scale is stored as a factor and written in parts per million: 1.0000012 becomes 1.2. A datum
    // with any other shift step is written with its three translations.
    if (d.Datum.PasCanviDatum == PasCanviDatum7Parametres)
        t += FormataCadena(" +towgs84=%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g", p.DELTA_X, p.DELTA_Y, p.DELTA_Z,
                           -p.OMEGA * segons, -p.FI * segons, -p.KAPPA * segons, (p.ESCALAT - 1) * 1e6);
    else
        t += FormataCadena(" +towgs84=%.17g,%.17g,%.17g", p.DELTA_X, p.DELTA_Y, p.DELTA_Z);
    return t + " +no_defs";
}

// A cs2cs run on "x y z" lines.
Ordre OrdreCs2cs(const std::string& de, const std::string& a, const std::vector<std::array<double, 3>>& punts)
{
    Ordre o{{"cs2cs", "-f", "%.12f"}, ""};
    std::istringstream s1(de), s2(a);
    // The definition is cut at blanks because each "+key=value" has to reach cs2cs as an argument
    // of its own.
    for (std::string w; s1 >> w;)
        o.arguments.push_back(w);
    o.arguments.push_back("+to");
    for (std::string w; s2 >> w;)
        o.arguments.push_back(w);
    // One line for each point, so that results can be matched to points by their index.
    for (const auto& p : punts)
        o.entrada += FormataCadena("%.15g %.15g %.15g\n", p[0], p[1], p[2]);
    return o;
}

// x, y, z of each line a cs2cs run wrote.
std::vector<std::array<double, 3>> LlegeixCs2cs(const ResultatOrdre& sortida)
{
    EXPECT_EQ(sortida.codi, 0);
    std::vector<std::array<double, 3>> r;
    // A failed run is read as empty text. The caller then gets no points, and its assertion on the
    // size stops the test before indexing.
    std::istringstream linies(sortida.codi == 0 ? sortida.sortida : "");
    for (std::string l; std::getline(linies, l);) {
        // Starts as zeros, so a line with no numbers still takes its place in the list and the
        // points after it keep their index.
        std::array<double, 3> p{};
        std::istringstream(l) >> p[0] >> p[1] >> p[2];
        r.push_back(p);
    }
    return r;
}

std::vector<std::array<double, 3>> Cs2cs(const std::string& de, const std::string& a,
                                         const std::vector<std::array<double, 3>>& punts)
{
    const Ordre o = OrdreCs2cs(de, a, punts);
    return LlegeixCs2cs(ExecutaOrdre(o.arguments, o.entrada));
}

TEST_F(ProvaCadena, ChainsAgainstCs2cs)
{
    REQUEREIX_EINA("cs2cs");
    struct Cas {
        const char *origen, *desti;
        const char *proj_origen, *proj_desti;  // the projection part of each PROJ definition
        double lon0, lat0;                     // centre of the test points
        double tolerancia;                     // metres
    };
    // The rows cover shifts between longitude and latitude systems, one between two projected
    // systems of the same zone, and one where both the projection and the datum change.
    const Cas casos[] = {
        {"LatLong-ED50", "LatLong-WGS84", "+proj=longlat", "+proj=longlat", 2, 41.5, 1e-3},
        {"LatLong-OSGB36", "LatLong-WGS84", "+proj=longlat", "+proj=longlat", -2, 53, 1e-3},
        {"LatLong-DHDN", "LatLong-WGS84", "+proj=longlat", "+proj=longlat", 10, 51, 1e-3},
        {"LatLong-Amersfoort", "LatLong-WGS84", "+proj=longlat", "+proj=longlat", 5.5, 52.2, 1e-3},
        {"LatLong-NAD27", "LatLong-WGS84", "+proj=longlat", "+proj=longlat", -100, 40, 1e-3},
        {"UTM-31N-ED50", "UTM-31N-RI/VOR", "+proj=utm +zone=31", "+proj=utm +zone=31", 2, 41.5, 1e-3},
        {"BNG-OSGB36", "UTM-30N-WGS84", "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000",
         "+proj=utm +zone=30", -2, 53, 2e-3},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.origen);
        Sistema de = S(cas.origen), a = S(cas.desti);
        ASSERT_TRUE(de && a);
        Cadena c = CreaTransformacioSistemesReferencia(de.get(), a.get(), 3);
        ASSERT_TRUE(c);
        // PROJ gets the shift parameters of our own descriptors. The comparison thus tests the
        // arithmetic of the chain, not whether the catalogue's numbers are the right ones.
        const std::string pde = DefinicioPROJ(*de, cas.proj_origen), pa = DefinicioPROJ(*a, cas.proj_desti);
        const bool geografic_de = de->Projeccio.ID_PRJ == "lat/long", geografic_a = a->Projeccio.ID_PRJ == "lat/long";
        // Points in the source system, from degrees around the centre.
        std::vector<std::array<double, 3>> punts;
        for (const auto& [lon, lat] : PuntsAleatoris(3, 50, cas.lon0 - 2, cas.lon0 + 2, cas.lat0 - 2, cas.lat0 + 2)) {
            std::array<double, 3> p = {lon, lat, 100};
            if (!geografic_de) {
                // A projected source needs points in its own coordinates. Flag 6 builds just the
                // way from its longitude and latitude, which runs as direction 2 and takes
                // radians, not degrees.
                Cadena g = CreaTransformacioSistemesReferencia(de.get(), nullptr, 6);
                double q[3] = {lon * GRAUS_A_RADIANS, lat * GRAUS_A_RADIANS, 100};
                TransformaPunt(*g, nullptr, q, 2);
                p = {q[0], q[1], q[2]};
            }
            punts.push_back(p);
        }
        // Turns a difference into metres in either kind of system. In degrees the longitude part
        // is shrunk by the cosine of the latitude: at 60 degrees, one degree of longitude weighs
        // half as much as one of latitude.
        auto metres = [](bool geografic, const std::array<double, 3>& p, const std::array<double, 3>& q) {
            if (!geografic)
                return std::hypot(p[0] - q[0], p[1] - q[1]);
            return GrausAMetres(std::hypot(DiferenciaLongitud(p[0], q[0]) * std::cos(q[1] * GRAUS_A_RADIANS), p[1] - q[1]));
        };
        // Direct chain, then the inverse one. PROJ carries the third value
        // of these 2D systems unchanged: each side gets its own.
        const auto esperats = Cs2cs(pde, pa, punts);
        ASSERT_EQ(esperats.size(), punts.size());
        double maxim = 0, maxim_invers = 0;
        for (size_t i = 0; i < punts.size(); ++i) {
            double in[3] = {punts[i][0], punts[i][1], punts[i][2]}, out[3];
            EXPECT_EQ(TransformaPunt(*c, out, in, 1), 0);
            double en_lloc[3] = {punts[i][0], punts[i][1], punts[i][2]};
            TransformaPunt(*c, nullptr, en_lloc, 1);
            // Writing over the input has to give the same bits as writing elsewhere, here with the
            // geocentric and datum steps in play too.
            EXPECT_EQ(std::vector<double>(en_lloc, en_lloc + 3), std::vector<double>(out, out + 3));
            Maxim(maxim, metres(geografic_a, {out[0], out[1], out[2]}, esperats[i]));
            // Back through the reverse parameters, with the height the shift gave.
            double b[3];
            TransformaPunt(*c, b, out, 2);
            // Measures our own round trip against the starting points. It would miss an error that
            // both directions share, which is why the inverse is also held to PROJ's below.
            Maxim(maxim_invers, metres(geografic_de, {b[0], b[1], b[2]}, punts[i]));
        }
        EXPECT_LT(maxim, cas.tolerancia);
        EXPECT_LT(maxim_invers, cas.tolerancia);
        // The reverse parameters against PROJ's inverse of the same shift.
        const auto tornats = Cs2cs(pa, pde, esperats);
        ASSERT_EQ(tornats.size(), punts.size());
        double maxim_revers = 0;
        for (size_t i = 0; i < punts.size(); ++i) {
            double e[3] = {esperats[i][0], esperats[i][1], esperats[i][2]}, b[3];
            // Both sides start from the same points, those PROJ gave in the target system, so the
            // difference belongs to the inverse step alone.
            TransformaPunt(*c, b, e, 2);
            Maxim(maxim_revers, metres(geografic_de, {b[0], b[1], b[2]}, tornats[i]));
        }
        EXPECT_LT(maxim_revers, cas.tolerancia);
    }
    // One chain built in the other direction only.
    Sistema wgs = S("LatLong-WGS84"), dhdn = S("LatLong-DHDN");
    // Asked for the inverse only, the chain from WGS 84 to DHDN still leads from DHDN to WGS 84
    // when run as direction 2. The cs2cs call below therefore has DHDN as its source.
    Cadena c = CreaTransformacioSistemesReferencia(wgs.get(), dhdn.get(), 2);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->NombrePassosDirectes, 0u);
    double p[3] = {10, 51, 0};
    TransformaPunt(*c, nullptr, p, 2);
    const auto esperat = Cs2cs(DefinicioPROJ(*dhdn, "+proj=longlat"), DefinicioPROJ(*wgs, "+proj=longlat"), {{10, 51, 0}});
    ASSERT_EQ(esperat.size(), 1u);
    EXPECT_LT(GrausAMetres(std::hypot((p[0] - esperat[0][0]) * std::cos(51 * GRAUS_A_RADIANS), p[1] - esperat[0][1])), 1e-3);
}

// The catalogued systems of the cylindrical, oblique, conic, azimuthal,
// pseudocylindrical and geostationary projections, reached from WGS 84
// longitude and latitude by a chain, against cs2cs from WGS 84 to PROJ's own
// definition of each (projinfo's for the EPSG systems).
TEST_F(ProvaCadena, CataloguedProjectionsFromWgs84AgainstCs2cs)
{
    REQUEREIX_EINA("cs2cs");
    const double h = 42164000 - 6378137.0;  // the satellite's height over the equator
    const std::string geos = "+proj=geos +sweep=y +h=" + FormataReal(h) + " +datum=WGS84";
    // A null definicio marks the geostationary views: their definition is put together from geos
    // and a longitude, and their points are filtered by distance.
    struct Cas {
        const char* sistema;     // an official identifier, or the catalogue's
        const char* definicio;   // PROJ's definition; empty: projinfo's of the official one
        double lon0, lon1, lat0, lat1;  // where the random points lie
        double directa, inversa;        // metres (degrees of view angle for the geostationary views)
        double anada_tornada;           // degrees
        double escala = 1;              // PROJ's units to the system's
    };
    // Ranges past 180, such as -29.9 to 329.9, are centred on the system's own meridian (here
    // 150). Stopping 0.1 degree short of the edge keeps points off the line where the map is cut.
    // For the geostationary rows escala divides by h to get radians: a tenth of h is 0.1 radians,
    // or 5.73 degrees.
    const Cas casos[] = {
        {"EPSG:3395", "", -179.9, 179.9, -85, 85, 1e-3, 1e-3, 1e-9},
        {"EPSG:3994", "", -79.9, 279.9, -85, 85, 1e-3, 1e-3, 1e-9},
        {"EPSG:3832", "", -29.9, 329.9, -85, 85, 1e-3, 1e-3, 1e-9},  // centred on the Pacific
        {"EPSG:3857", "", -179.9, 179.9, -85, 85, 1e-3, 1e-3, 1e-9},
        {"EPSG:6933", "", -179.9, 179.9, -89, 89, 1e-3, 1e-3, 1e-9},
        {"EPSG:3410", "", -179.9, 179.9, -89, 89, 1e-3, 1e-3, 1e-9},
        {"EPSG:4088", "", -179.9, 179.9, -89, 89, 1e-3, 1e-3, 1e-9},
        {"EPSG:3034", "", -30, 50, 25, 75, 1e-3, 1e-3, 1e-9},
        {"EPSG:3112", "", 110, 155, -45, -10, 1e-3, 1e-3, 1e-9},  // a southern cone
        {"EPSG:3035", "", -30, 50, 25, 75, 1e-3, 1e-3, 1e-9},
        {"EPSG:6931", "", -179.9, 179.9, 0, 90, 1e-3, 1e-3, 1e-9},
        {"EPSG:6932", "", -179.9, 179.9, -90, 0, 1e-3, 1e-3, 1e-9},
        {"EPSG:2163", "", -130, -65, 20, 55, 1e-3, 1e-3, 1e-9},
        {"EPSG:26931", "", -141, -129, 54, 60, 1e-3, 1e-3, 1e-9},
        {"EPSG:3079", "", -90, -82, 41, 48, 1e-3, 1e-3, 1e-9},
        {"LCC-Europa-Esfera", "+proj=lcc +lat_0=52 +lon_0=10 +lat_1=35 +lat_2=65 +x_0=4000000 +y_0=2800000 +R=6371007",
         -30, 50, 25, 75, 1e-3, 1e-3, 1e-9},
        {"Albers-EUA-Esfera", "+proj=aea +lat_0=37.5 +lon_0=-96 +lat_1=29.5 +lat_2=45.5 +R=6371007", -125, -65, 22, 50,
         1e-3, 1e-3, 1e-9},
        {"AzEq-PolNord-Esfera", "+proj=aeqd +lat_0=90 +lon_0=0 +R=6371007", -179.9, 179.9, -30, 90, 1e-3, 1e-3, 1e-9},
        {"Sinusoidal-Mon-Esfera", "+proj=sinu +lon_0=0 +R=6371007", -179.9, 179.9, -89, 89, 1e-3, 1e-3, 1e-9},
        {"Goode-Mon-Esfera", "+proj=igh +R=6371007", -179.9, 179.9, -80, 80, 1e-3, 1e-3, 1e-9},
        {"Geoestacionari-0", nullptr, -60, 60, -60, 60, 1e-9, 1e-3, 1e-9, RADIANS_A_GRAUS / h},
        {"Geoestacionari-75W", nullptr, -135, -15, -60, 60, 1e-9, 1e-3, 1e-9, RADIANS_A_GRAUS / h},
    };
    Sistema wgs = S("LatLong-WGS84");
    ASSERT_TRUE(wgs);
    const std::string wgs_proj = "+proj=longlat +datum=WGS84 +no_defs";
    const size_t n = std::size(casos);
    // PROJ's side of every case first, each stage's runs side by side: one
    // after another they take most of the time.
    std::vector<std::string> definicions(n);
    ContextProj ctx;
    for (size_t k = 0; k < n; ++k) {
        const Cas& cas = casos[k];
        SCOPED_TRACE(cas.sistema);
        if (!cas.definicio) {
            const double lon_0 = std::string(cas.sistema) == "Geoestacionari-0" ? 0 : -75;
            definicions[k] = geos + " +lon_0=" + FormataReal(lon_0);
        } else if (*cas.definicio) {
            definicions[k] = cas.definicio;
        } else {
            // An empty definition is looked up in PROJ's database by the official identifier, and
            // a failed lookup ends the test before any process is started.
            const std::optional<std::string> definicio = DefinicioProj(ctx, cas.sistema);
            ASSERT_TRUE(definicio.has_value());
            definicions[k] = *definicio;
        }
    }
    // Points within the domain, the geostationary ones within 70 degrees
    // of the sub-satellite point; cs2cs's runs there, and the tool's.
    std::vector<std::vector<std::array<double, 3>>> punts_casos(n);
    unsigned llavor = 2500;
    std::vector<Ordre> ordres;
    for (size_t k = 0; k < n; ++k) {
        const Cas& cas = casos[k];
        // The middle of the range doubles as the longitude of the satellite: -135 and -15 give
        // -75, the +lon_0 written above. Changing a geostationary range unevenly would break this.
        const double mig = (cas.lon0 + cas.lon1) / 2;
        for (const auto& [lon, lat] : PuntsAleatoris(llavor++, 200, cas.lon0, cas.lon1, cas.lat0, cas.lat1)) {
            // The product of cosines is the cosine of the angle from the sub-satellite point. At
            // 60 degrees in both directions it is 0.25, below cos 70 = 0.342, and the point is
            // dropped.
            if (!cas.definicio && std::cos(lat * GRAUS_A_RADIANS) * std::cos((lon - mig) * GRAUS_A_RADIANS) <=
                                      std::cos(70 * GRAUS_A_RADIANS))
                continue;
            // Brings longitudes beyond 180 back into the usual turn: 279.9 becomes -80.1.
            punts_casos[k].push_back({DiferenciaLongitud(lon, 0), lat, 0});
        }
        // Two runs are queued for each case, cs2cs at index 2k and the tool at 2k + 1. The reading
        // code below relies on this order.
        ordres.push_back(OrdreCs2cs(wgs_proj, definicions[k], punts_casos[k]));
        Ordre eina{{DirectoriBinaris() + "/transforma_punts", cas.sistema}, ""};
        for (size_t i = 0; i < 5 && i < punts_casos[k].size(); ++i)
            eina.entrada += FormataCadena("%.15g %.15g\n", punts_casos[k][i][0], punts_casos[k][i][1]);
        ordres.push_back(eina);
    }
    const std::vector<ResultatOrdre> anades = ExecutaOrdres(ordres);
    // And cs2cs back from PROJ's projected points.
    std::vector<std::vector<std::array<double, 3>>> esperats_casos(n);
    ordres.clear();
    for (size_t k = 0; k < n; ++k) {
        SCOPED_TRACE(casos[k].sistema);
        esperats_casos[k] = LlegeixCs2cs(anades[2 * k]);
        std::vector<std::array<double, 3>> projectats;
        // The inverse runs start from PROJ's own projected points, not ours, so that an error in
        // our forward projection cannot reach the inverse comparison.
        for (const auto& e : esperats_casos[k])
            projectats.push_back({e[0], e[1], 0});
        ordres.push_back(OrdreCs2cs(definicions[k], wgs_proj, projectats));
    }
    // This round has one run for each case, so its results are indexed by k and not by 2k.
    const std::vector<ResultatOrdre> tornades = ExecutaOrdres(ordres);

    for (size_t k = 0; k < n; ++k) {
        const Cas& cas = casos[k];
        SCOPED_TRACE(cas.sistema);
        const std::string& definicio = definicions[k];
        std::string id = cas.sistema;
        // Replaces an official identifier with the catalogue's in place; the copy keeps the
        // original text for PROJ and the messages.
        ConverteixIdOficialAIdGeodes(id, 80);
        Sistema s = S(id);
        ASSERT_TRUE(s);
        Cadena c = CreaTransformacioSistemesReferencia(wgs.get(), s.get(), 3);
        ASSERT_TRUE(c);
        // A reciprocal flattening of 0 stands for a sphere.
        const bool esfera = s->Elipsoide.RECFLATT == 0;
        if (esfera) {
            // The sphere sits on WGS 84 itself: the chain shifts no datum.
            for (OperacioPas pas : Passos(*c))
                EXPECT_TRUE(pas != PasCanviDatum3Parametres && pas != PasCanviDatum7Parametres &&
                            pas != PasCanviDatum3ParametresInvers && pas != PasCanviDatum7ParametresInvers);
        }
        const std::vector<std::array<double, 3>>& punts = punts_casos[k];
        const std::vector<std::array<double, 3>>& esperats = esperats_casos[k];
        ASSERT_EQ(esperats.size(), punts.size()) << definicio;
        const auto tornats = LlegeixCs2cs(tornades[k]);
        ASSERT_EQ(tornats.size(), punts.size()) << definicio;
        // Four worst cases: our forward against PROJ's, our inverse of PROJ's point against the
        // starting point, the same against PROJ's inverse, and our own round trip, the last in
        // degrees and the others in the units of the table.
        double directa = 0, inversa = 0, inversa_proj = 0, anada_tornada = 0;
        for (size_t i = 0; i < punts.size(); ++i) {
            double in[3] = {punts[i][0], punts[i][1], 0}, out[3];
            EXPECT_EQ(TransformaPunt(*c, out, in, TRANSFORMACIO_DIRECTA), 0) << punts[i][0] << " " << punts[i][1];
            Maxim(directa, std::hypot(out[0] - esperats[i][0] * cas.escala, out[1] - esperats[i][1] * cas.escala));
            if (esfera) {
                // What the projection alone gives for the same longitude and latitude.
                double g[3] = {punts[i][0] * GRAUS_A_RADIANS, punts[i][1] * GRAUS_A_RADIANS, 0}, q[3];
                // The projection gets the geographic latitude as it is. Agreement within 1e-6
                // metres shows that the chain puts WGS 84 latitudes on the sphere without
                // converting them.
                s->Projeccio.ProjeccioDirecta(*s, q, g);
                EXPECT_NEAR(out[0], q[0], 1e-6);
                EXPECT_NEAR(out[1], q[1], 1e-6);
            }
            // Back to WGS 84: our inverse of PROJ's point against the point
            // (PROJ's inverse iterates less finely near the poles).
            double p[3] = {esperats[i][0] * cas.escala, esperats[i][1] * cas.escala, 0}, b[3];
            EXPECT_EQ(TransformaPunt(*c, b, p, TRANSFORMACIO_INVERSA), 0);
            // Near a pole a tiny distance is a large step in longitude. Weighting by the cosine of
            // the latitude keeps such points from swamping the maximum.
            const double cf = std::cos(punts[i][1] * GRAUS_A_RADIANS);
            Maxim(inversa, GrausAMetres(std::hypot(DiferenciaLongitud(b[0], punts[i][0]) * cf, b[1] - punts[i][1])));
            Maxim(inversa_proj, GrausAMetres(std::hypot(DiferenciaLongitud(b[0], tornats[i][0]) * cf, b[1] - tornats[i][1])));
            double t[3];
            TransformaPunt(*c, t, out, TRANSFORMACIO_INVERSA);
            Maxim(anada_tornada, std::max(std::fabs(DiferenciaLongitud(t[0], punts[i][0])) * cf, std::fabs(t[1] - punts[i][1])));
        }
        EXPECT_LE(directa, cas.directa) << definicio;
        EXPECT_LE(inversa, cas.inversa) << definicio;
        EXPECT_LE(inversa_proj, std::max(cas.inversa, 2e-3)) << definicio;  // PROJ's own inverse, within its iteration

        // The tool on the system alone, from its own longitude and latitude.
        const ResultatOrdre& r = anades[2 * k + 1];
        EXPECT_EQ(r.codi, 0);
        std::istringstream linies(r.sortida);
        size_t i = 0;
        for (std::string l; std::getline(linies, l); ++i) {
            double x = 0, y = 0, z = 0;
            // Starts at -1 so that a line without its fourth column, the result of the step, does
            // not pass for a success.
            int suma = -1;
            std::istringstream(l) >> x >> y >> z >> suma;
            EXPECT_EQ(suma, 0);
            EXPECT_LE(std::hypot(x - esperats[i][0] * cas.escala, y - esperats[i][1] * cas.escala), cas.directa);
        }
        // Counts the lines read, since the loop above would also pass on no output at all.
        EXPECT_EQ(i, std::min<size_t>(5, punts.size()));
        EXPECT_LE(anada_tornada, cas.anada_tornada) << definicio;
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaCadena, TransformaPuntsTool)
{
    const std::string eina = DirectoriBinaris() + "/transforma_punts";
    // One system: degrees to the system's coordinates and back.
    ResultatOrdre r = ExecutaOrdre({eina, "UTM-31N-ED50"}, "3 0\n\n# a comment\n2 41.5 7\n");
    EXPECT_EQ(r.codi, 0);
    Sistema utm = S("UTM-31N-ED50");
    ASSERT_TRUE(utm);
    double g[3] = {2 * GRAUS_A_RADIANS, 41.5 * GRAUS_A_RADIANS, 7}, u[3];
    utm->Projeccio.ProjeccioDirecta(*utm, u, g);
    // The point (3, 0) is on the central meridian and the equator, hence exactly 500000 0. A
    // missing height reads as 0, and the last column is the result of the projection.
    EXPECT_EQ(r.sortida, "500000 0 0 0\n\n# a comment\n" + FormataCadena("%.15g %.15g %.15g 0\n", u[0], u[1], u[2]));
    // The official identifier has to lead to the same system as the catalogue's name used before.
    r = ExecutaOrdre({eina, "-i", "EPSG:23031"}, FormataCadena("%.15g %.15g\n", u[0], u[1]));
    EXPECT_EQ(r.codi, 0);
    double x = 0, y = 0, z = 0;
    int suma = -1;
    std::istringstream(r.sortida) >> x >> y >> z >> suma;
    EXPECT_NEAR(x, 2, 1e-9);
    EXPECT_NEAR(y, 41.5, 1e-9);
    EXPECT_EQ(suma, 0);
    // Beyond 40 degrees of the central meridian the step's result shows.
    r = ExecutaOrdre({eina, "UTM-31N-ED50"}, "50 41\n");
    // At 50 degrees the point is 47 from the central meridian. The coordinates are left unchecked;
    // what matters is that the line is still written and ends in 1.
    EXPECT_EQ(r.sortida.substr(r.sortida.size() - 3), " 1\n");

    // Two systems, both ways, and envelopes.
    r = ExecutaOrdre({eina, "LatLong-ED50", "EPSG:4326"}, "2 41.5 100\n");
    EXPECT_EQ(r.codi, 0);
    std::istringstream(r.sortida) >> x >> y >> z;
    // With -i the two systems keep their order on the command line and the points go from the
    // second to the first.
    r = ExecutaOrdre({eina, "-i", "LatLong-ED50", "EPSG:4326"}, FormataCadena("%.15g %.15g %.15g\n", x, y, z));
    double x2 = 0, y2 = 0;
    std::istringstream(r.sortida) >> x2 >> y2;
    EXPECT_NEAR(x2, 2, 1e-9);
    EXPECT_NEAR(y2, 41.5, 1e-9);
    r = ExecutaOrdre({eina, "-e", "UTM-31N-ED50", "LatLong-ED50"}, "400000 460000 4500000 4600000\n");
    EXPECT_EQ(r.codi, 0);
    Sistema ll = S("LatLong-ED50");
    Cadena c = CreaTransformacioSistemesReferencia(utm.get(), ll.get(), 1);
    Envolupant env = {400000, 460000, 4500000, 4600000};
    TransformaEnvolupant(*c, env, 1);
    // The text is compared whole, so the tool has to print the four values in the order of the
    // input and with 15 significant digits.
    EXPECT_EQ(r.sortida, FormataCadena("%.15g %.15g %.15g %.15g\n", env.MinX, env.MaxX, env.MinY, env.MaxY));

    // A REL file naming its system, and an area for "auto" zones.
    EscriuFitxer("capaI.rel", "[VERSIO]\nVers=4\nSubVers=3\n\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
                              "HorizontalSystemIdentifier=EPSG:23031\n");
    // A path to a REL file may stand where an identifier does, and has to give the very line that
    // the named system gave.
    r = ExecutaOrdre({eina, (Arrel() / "capaI.rel").string()}, "2 41.5 7\n");
    EXPECT_EQ(r.sortida, FormataCadena("%.15g %.15g %.15g 0\n", u[0], u[1], u[2]));
    r = ExecutaOrdre({eina, "-d", (Arrel() / "capaI.rel").string()});
    EXPECT_EQ(r.codi, 0);
    EXPECT_NE(r.sortida.find("Name: UTM-31N-ED50\n"), std::string::npos);
    EXPECT_NE(r.sortida.find("c_tissot: 0.9996\n"), std::string::npos);

    // Failures: no system, bad usage (2), a line that is no point (bad
    // data: 1, named by its number).
    EXPECT_EQ(ExecutaOrdre({eina, "No-such-system"}, "1 2\n").codi, 1);
    EXPECT_EQ(ExecutaOrdre({eina}, "").codi, 2);
    // An envelope needs a second system to go to. The calls around it are refused for three
    // numbers after -a, an unknown option and a third system.
    EXPECT_EQ(ExecutaOrdre({eina, "-e", "UTM-31N-ED50"}, "").codi, 2);
    EXPECT_EQ(ExecutaOrdre({eina, "-a", "1,2,3", "UTM-31N-ED50"}, "").codi, 2);
    EXPECT_EQ(ExecutaOrdre({eina, "-x", "UTM-31N-ED50"}, "").codi, 2);
    EXPECT_EQ(ExecutaOrdre({eina, "A", "B", "C"}, "").codi, 2);
    r = ExecutaOrdre({eina, "UTM-31N-ED50"}, "2 41\n2 x\n3 41\n");
    EXPECT_EQ(r.codi, 1);
    // A single line break in the output shows that the tool stopped at the bad second line: the
    // first point was written and the good third one was not.
    EXPECT_EQ(std::count(r.sortida.begin(), r.sortida.end(), '\n'), 1);
    // A word that holds a NUL is no number, whatever comes before the NUL.
    r = ExecutaOrdre({eina, "UTM-31N-ED50"}, std::string("2 41\n3 41\0junk\n", 15));
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(std::count(r.sortida.begin(), r.sortida.end(), '\n'), 1);
    EXPECT_NE(r.errors.find("line 2:"), std::string::npos) << r.errors;
}

TEST_F(ProvaCadena, ParametersThatAreNoNumbersKeepTheirDefaults)
{
    // A REL's own Mercator system whose central meridian and false easting
    // read as a NaN and an infinity: they keep their defaults (0), and the
    // points come out as for a REL without them.
    const std::string eina = DirectoriBinaris() + "/transforma_punts";
    // The file defines a whole system of its own, fields of both tables included. Its fi_1 of 10
    // sets it apart from a plain default Mercator.
    const std::string base = "[VERSIO]\nVers=4\nSubVers=3\n\n"
                             "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\ngeodes.ID_GEODES=Mercator-Propi\n"
                             "geodes.ID_PRJ=Mercator\ngeodes.ID_DATUM=WGS 1984\ngeodes.UNITATS=m\n"
                             "valprj.Parameter0_ID_VALPRJ=Propi\nvalprj.Parameter0_fi_1=10\n";
    EscriuFitxer("netaI.rel", base);
    // Differs from the first file by the two bad values alone, so any difference in the output
    // comes from them.
    EscriuFitxer("nanI.rel", base + "valprj.Parameter0_lambda_0=nan\nvalprj.Parameter0_fals_est=inf\n");
    const ResultatOrdre neta = ExecutaOrdre({eina, (Arrel() / "netaI.rel").string()}, "10 20\n-30 -45\n");
    const ResultatOrdre nan = ExecutaOrdre({eina, (Arrel() / "nanI.rel").string()}, "10 20\n-30 -45\n");
    EXPECT_EQ(neta.codi, 0);
    EXPECT_EQ(nan.codi, 0);
    // Whole texts are compared, so the result column has to agree as well as the coordinates.
    EXPECT_EQ(nan.sortida, neta.sortida);
    // Two outputs spoiled in the same way would pass the comparison above; this rules out a NaN in
    // both.
    EXPECT_EQ(neta.sortida.find("nan"), std::string::npos) << neta.sortida;
}

}  // namespace
