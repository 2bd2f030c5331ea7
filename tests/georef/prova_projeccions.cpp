// The projection registry: names, parameter lists, descriptions, the
// initialisation contract, and "lat/long".
#include "georef/georef_prova.h"

namespace {

class ProvaProjeccions : public ProvaGeoref {};

// The expected registry entry for one projection: its registered name and its parameters, each
// with the default the registry reports. Angular defaults are in degrees here; initialisation
// turns them into radians.
struct Llista {
    const char* projeccio;
    std::vector<std::pair<std::string, double>> parametres;
};

// The order of the rows and of the parameters inside a row is part of the check. Row i is compared
// with DonaNomProjeccio(i), and the position in the inner list is the index passed to the
// parameter function. Row 4 is Lambert_Conformal_Conic, for instance, and its parameter 3 must be
// fi_2 with default 45. A projection added to the registry needs its row at the same index.
const Llista LLISTES[] = {
    {"lat/long", {}},
    {"Sinusoidal", {{"lambda_0", 0}}},
    {"Azimuthal_Equidistant", {{"lambda_0", 0}, {"fi_1", 90}}},
    {"Lambert_Azimuthal_Equal_Area", {{"lambda_0", 0}, {"fi_1", 90}, {"fals_est", 0}, {"fals_nord", 0}}},
    {"Lambert_Conformal_Conic",
     {{"lambda_0", 0}, {"fi_0", 0}, {"fi_1", 33}, {"fi_2", 45}, {"fals_est", 0}, {"fals_nord", 0}}},
    {"UTM", {{"c_tissot", 0.9996}, {"zone", 31}, {"hemisphere", 0}}},
    {"Cylindrical_Equidistant", {{"lambda_0", 0}, {"fi_1", 90}}},
    {"Cylindrical_Equal_Area", {{"lambda_0", 0}, {"fi_1", 0}, {"fals_est", 0}, {"fals_nord", 0}}},
    {"Goode_Homolosine", {{"interrup", 1}}},
    {"Mercator", {{"lambda_0", 0}, {"fi_1", 0}, {"fals_est", 0}, {"fals_nord", 0}}},
    {"Transverse_Mercator", {{"lambda_0", 0}, {"fi_0", 0}, {"c_tissot", 1}, {"fals_est", 0}, {"fals_nord", 0}}},
    {"Albers_Equal_Area_Conic",
     {{"lambda_0", 0}, {"fi_0", 0}, {"fi_1", 0}, {"fi_2", 0}, {"fals_est", 0}, {"fals_nord", 0}}},
    {"Oblique_Mercator",
     {{"fi_0", 0}, {"lambda_c", 0}, {"azimuth_c", 0}, {"k_0", 0}, {"fals_est", 0}, {"fals_nord", 0}}},
    {"Geostationary", {{"lambda_0", 0}}},
};

TEST_F(ProvaProjeccions, EveryNameBindsItsParameterListWhateverItsCase)
{
    // Stops the test when the table and the registry differ in length, because the next loop
    // indexes LLISTES up to NOMBRE_PROJECCIONS.
    ASSERT_EQ(std::size(LLISTES), static_cast<size_t>(NOMBRE_PROJECCIONS));
    for (int i = 0; i < NOMBRE_PROJECCIONS; ++i)
        EXPECT_STREQ(DonaNomProjeccio(i), LLISTES[i].projeccio);
    // One past the last index gives null rather than a name, so callers can walk the registry
    // until null.
    EXPECT_EQ(DonaNomProjeccio(NOMBRE_PROJECCIONS), nullptr);
    for (const Llista& l : LLISTES) {
        // Both copies start from the registered spelling. The first becomes all capitals, the
        // second has its odd positions lowered, so "UTM" is also tried as "UtM".
        std::string majuscules = l.projeccio, barrejat = l.projeccio;
        for (size_t i = 0; i < majuscules.size(); ++i) {
            // toupper takes an int that must fit an unsigned char; a negative char passed directly
            // would be undefined behaviour.
            majuscules[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(majuscules[i])));
            if (i % 2)
                barrejat[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(barrejat[i])));
        }
        for (const std::string& nom : {std::string(l.projeccio), majuscules, barrejat}) {
            SCOPED_TRACE(nom);
            DescriptorProjeccio p;
            p.ID_PRJ = nom;
            OperacioNombreParametresProjeccio nombre = nullptr;
            OperacioParametreProjeccio parametre = nullptr;
            // Asserted, not merely expected, since the lines below call through both pointers and
            // a null one would crash the whole run.
            ASSERT_EQ(AssignaFuncionsProjeccio(p, &nombre, &parametre), 0);
            ASSERT_NE(p.InicialitzaProjeccio, nullptr);
            ASSERT_NE(p.DescriuProjeccio, nullptr);
            // The count has to match before the loop, which uses the same index on l.parametres.
            ASSERT_EQ(nombre(), static_cast<int32_t>(l.parametres.size()));
            for (int32_t i = 0; i < nombre(); ++i) {
                // No default in LLISTES is -1, so the comparison below succeeds only if the call
                // has written the value.
                double defecte = -1;
                ASSERT_NE(parametre(&defecte, i), nullptr);
                EXPECT_EQ(parametre(&defecte, i), l.parametres[static_cast<size_t>(i)].first);
                EXPECT_EQ(defecte, l.parametres[static_cast<size_t>(i)].second);
            }
            // An index just past the end or below zero returns null and must leave the caller's
            // variable alone; 123 has to survive both calls.
            double intacte = 123;
            EXPECT_EQ(parametre(&intacte, nombre()), nullptr);
            EXPECT_EQ(parametre(&intacte, -1), nullptr);
            EXPECT_EQ(intacte, 123);
        }
    }
}

TEST_F(ProvaProjeccions, NamesOutsideTheListChangeNothing)
{
    // Matching ignores case but nothing else: blanks, prefixes and suffixes are all refused. The
    // explicit length 5 keeps the embedded null and the x after it, so a comparison that stopped
    // at the null would wrongly accept that entry as "UTM".
    for (const std::string& nom : std::vector<std::string>{"UTM ", " UTM", "", "UTM2", "lat/lon", std::string("UTM\0x", 5), "Mercator_1SP"}) {
        DescriptorProjeccio p;
        p.ID_PRJ = nom;
        OperacioNombreParametresProjeccio nombre = nullptr;
        OperacioParametreProjeccio parametre = nullptr;
        // A refused name returns 1 and binds nothing. Both pointers start null, so a function
        // bound by mistake shows up in the checks that follow.
        EXPECT_EQ(AssignaFuncionsProjeccio(p, &nombre, &parametre), 1) << nom;
        EXPECT_EQ(nombre, nullptr);
        EXPECT_EQ(parametre, nullptr);
        EXPECT_EQ(p.InicialitzaProjeccio, nullptr);
        EXPECT_EQ(p.DescriuProjeccio, nullptr);
    }
}

TEST_F(ProvaProjeccions, DescriptionsPrintTheValuesInDegrees)
{
    struct Cas {
        const char* projeccio;
        const Ellipsoide* el;
        // Values given in degrees. Parameters left out keep their defaults, which is why the
        // Albers row, without false origins, still expects 0.00 for both.
        std::map<std::string, double> valors;
        const char* text;
    };
    // Texts are compared character by character, so separators and decimals count. They differ
    // between projections: Sinusoidal prints -12.5 as -12.50, Azimuthal_Equidistant prints 10 as
    // 10.000. Oblique_Mercator rounds k_0 to three decimals, so 0.99984 reads 1.000. Each row uses
    // an ellipsoid its projection accepts, as initialisation would otherwise fail.
    const Cas casos[] = {
        {"lat/long", &GRS_1980, {}, ""},
        {"Goode_Homolosine", &ESFERA, {}, ""},
        {"Sinusoidal", &ESFERA, {{"lambda_0", -12.5}}, "lambda_0: -12.50\n"},
        {"Azimuthal_Equidistant", &ESFERA, {{"lambda_0", 10}, {"fi_1", 45.25}}, "lambda_0: 10.000\nfi_1=45.250\n"},
        {"Lambert_Azimuthal_Equal_Area", &GRS_1980, {{"lambda_0", 10}, {"fi_1", 52}, {"fals_est", 4321000}, {"fals_nord", 3210000}},
         "lambda_0: 10.000\nfi_1=52.000\nfals est: 4321000.00, fals nord: 3210000.00\n"},
        {"Lambert_Conformal_Conic", &GRS_1980, {{"lambda_0", 3}, {"fi_0", 46.5}, {"fi_1", 44}, {"fi_2", 49}, {"fals_est", 700000}, {"fals_nord", 6600000}},
         "lambda_0: 3.000\nfi_0: 46.500, fi_1: 44.000, fi_2: 49.000\nfals est: 700000.00, fals nord: 6600000.00\n"},
        {"UTM", &GRS_1980, {{"c_tissot", 0.9996}}, "c_tissot: 0.9996\n"},
        {"Cylindrical_Equidistant", &ESFERA, {{"lambda_0", 1}, {"fi_1", 30}}, "lambda_0: 1.00\nfi_1: 30.00\n"},
        {"Cylindrical_Equal_Area", &GRS_1980, {{"lambda_0", 0}, {"fi_1", 30}, {"fals_est", 1}, {"fals_nord", 2}},
         "lambda_0: 0.000\nfi_1: 30.000\nfals est: 1.00, fals nord: 2.00\n"},
        {"Mercator", &GRS_1980, {{"lambda_0", 5}, {"fi_1", 41.5}, {"fals_est", 3}, {"fals_nord", 4}},
         "lambda_0: 5.000 fi_1: 41.50\nfals est: 3.00, fals nord: 4.00\n"},
        {"Albers_Equal_Area_Conic", &ESFERA, {{"lambda_0", -96}, {"fi_0", 23}, {"fi_1", 29.5}, {"fi_2", 45.5}},
         "lambda_0: -96.000, fi_0: 23.000, fi_1: 29.500, fi_2: 45.500\nfals est: 0.00, fals nord: 0.00\n"},
        {"Oblique_Mercator", &GRS_1980, {{"fi_0", 4}, {"lambda_c", 115}, {"azimuth_c", 53.3}, {"k_0", 0.99984}},
         "fi_0: 4.000, lambda_c: 115.000, azimuth_c: 53.300, k_0: 1.000\nfals est: 0.00, fals nord: 0.00\n"},
        {"Geostationary", &WGS_1984, {{"lambda_0", -75}}, "lambda_0: -75.000\n"},
    };
    for (const Cas& c : casos) {
        const DescriptorSistemaReferencia d = FesSistemaInicialitzat(c.projeccio, *c.el, c.valors);
        EXPECT_EQ(d.Projeccio.DescriuProjeccio(d.Projeccio), c.text) << c.projeccio;
    }
    EXPECT_TRUE(TextsQuadres().empty());
}

TEST_F(ProvaProjeccions, LatLongClampsAndFlags)
{
    for (const Ellipsoide* el : {&GRS_1980, &ESFERA}) {
        const DescriptorSistemaReferencia d = FesSistemaInicialitzat("lat/long", *el);
        EXPECT_EQ(d.Projeccio.NombreConstants, 0);
        EXPECT_TRUE(d.Projeccio.Constants.empty());
        // The forward step takes radians and gives degrees. 3.2 rad is about 183.3 degrees, so the
        // longitude is cut to 180 and the result is 1, while the latitude, 0.5 rad, is converted
        // as usual and the third value passes through unchanged.
        double in[3] = {3.2, 0.5, 9}, out[3];
        EXPECT_EQ(d.Projeccio.ProjeccioDirecta(d, out, in), 1);
        EXPECT_EQ(out[0], 180);
        EXPECT_DOUBLE_EQ(out[1], 28.64788975654116);
        EXPECT_EQ(out[2], 9);
        // Latitude alone out of range: 1.6 rad is about 91.7 degrees and is cut to 90.
        double in2[3] = {0.25, 1.6, 0};
        EXPECT_EQ(d.Projeccio.ProjeccioDirecta(d, out, in2), 1);
        EXPECT_EQ(out[1], 90);
        // The inverse takes degrees and gives radians, with both coordinates beyond their limits
        // this time.
        double in3[3] = {-200, 95, 1};
        EXPECT_EQ(d.Projeccio.ProjeccioInversa(d, out, in3), 1);
        EXPECT_EQ(out[0], -PI_SR);
        EXPECT_EQ(out[1], PI_2_SR);
        double in4[3] = {2, 41, 1};
        EXPECT_EQ(d.Projeccio.ProjeccioInversa(d, out, in4), 0);
        EXPECT_DOUBLE_EQ(out[0], 2 * GRAUS_A_RADIANS);
        // The radians just obtained go back through the forward step and must return 2 and 41 with
        // no flag.
        double in5[3] = {out[0], out[1], 0};
        EXPECT_EQ(d.Projeccio.ProjeccioDirecta(d, out, in5), 0);
        EXPECT_DOUBLE_EQ(out[0], 2);
        EXPECT_DOUBLE_EQ(out[1], 41);
    }
}

TEST_F(ProvaProjeccions, AnEllipsoidNoSourceHeldLeavesNoStepsAndNoDivision)
{
    const Ellipsoide buit = {"none", 0, 0};
    // Starts at 1 to leave out lat/long, which is entry 0. The others must refuse a zero axis with
    // 1, leave both step pointers null and show no message.
    for (int i = 1; i < NOMBRE_PROJECCIONS; ++i) {
        DescriptorSistemaReferencia d = FesSistema(DonaNomProjeccio(i), buit);
        EXPECT_EQ(d.Projeccio.InicialitzaProjeccio(d), 1) << DonaNomProjeccio(i);
        EXPECT_EQ(d.Projeccio.ProjeccioDirecta, nullptr);
        EXPECT_EQ(d.Projeccio.ProjeccioInversa, nullptr);
    }
    EXPECT_TRUE(TextsQuadres().empty());
}

TEST_F(ProvaProjeccions, FiguresARefusedProjectionCannotUse)
{
    // These have spherical formulas only. On an ellipsoid they return 1 and leave one message that
    // quotes the projection name exactly as registered.
    const char* nomes_esfera[] = {"Sinusoidal", "Azimuthal_Equidistant", "Cylindrical_Equidistant",
                                  "Goode_Homolosine", "Albers_Equal_Area_Conic"};
    for (const char* nom : nomes_esfera) {
        DescriptorSistemaReferencia d = FesSistema(nom, GRS_1980);
        EXPECT_EQ(d.Projeccio.InicialitzaProjeccio(d), 1) << nom;
        EXPECT_EQ(d.Projeccio.ProjeccioDirecta, nullptr);
        // Kept in a variable because reading the texts also empties the list: every round of this
        // loop expects exactly one.
        const std::vector<std::string> m = TextsQuadres();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0], std::string("Map projection ") + nom +
                            " has no been implemented in ellipsoidal model. Try in spherical model.");
    }
    // The opposite restriction: these four refuse a sphere, again with one message each.
    for (const char* nom : {"UTM", "Transverse_Mercator", "Oblique_Mercator", "Geostationary"}) {
        DescriptorSistemaReferencia d = FesSistema(nom, ESFERA);
        EXPECT_EQ(d.Projeccio.InicialitzaProjeccio(d), 1) << nom;
        EXPECT_EQ(TextsQuadres().size(), 1u);
    }
    // These accept both models, and must then provide both steps without any message.
    for (const char* nom : {"lat/long", "Mercator", "Cylindrical_Equal_Area", "Lambert_Conformal_Conic",
                            "Lambert_Azimuthal_Equal_Area"}) {
        for (const Ellipsoide* el : {&ESFERA, &GRS_1980}) {
            DescriptorSistemaReferencia d = FesSistema(nom, *el);
            EXPECT_EQ(d.Projeccio.InicialitzaProjeccio(d), 0) << nom;
            EXPECT_NE(d.Projeccio.ProjeccioDirecta, nullptr);
            EXPECT_NE(d.Projeccio.ProjeccioInversa, nullptr);
        }
    }
    EXPECT_TRUE(TextsQuadres().empty());
}

TEST_F(ProvaProjeccions, ShortParameterArraysAreCompletedWithTheDefaults)
{
    DescriptorSistemaReferencia d = FesSistema("Lambert_Conformal_Conic", GRS_1980);
    // Keeps lambda_0 and fi_0 and drops the other four. Initialisation has to append them in
    // registry order with their defaults, converted like given values: fi_2 comes back as 45
    // degrees, about 0.785 rad.
    d.Projeccio.Parametres.resize(2);
    ASSERT_EQ(d.Projeccio.InicialitzaProjeccio(d), 0);
    ASSERT_EQ(d.Projeccio.Parametres.size(), 6u);
    EXPECT_EQ(d.Projeccio.Parametres[3].ID_PARPRJ, "fi_2");
    EXPECT_DOUBLE_EQ(d.Projeccio.Parametres[3].Valor, 45 * GRAUS_A_RADIANS);
}

}  // namespace
