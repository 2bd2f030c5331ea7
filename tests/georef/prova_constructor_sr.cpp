// The descriptor builder: the suite's catalogue as built, the three levels of
// parameter values, UTM's texts, units steps, properties, the datum and
// ellipsoid builders, REL files that describe their own system, and the text
// description.
#include <fstream>

#include "general/cadenes.h"
#include "georef/cataleg_prova.h"
#include "georef/cadena_sr.h"
#include "georef/constructor_sr.h"
#include "georef/datum_sr.h"
#include "georef/descripcio_sr.h"
#include "georef/geocentriques.h"

namespace {

// One arc second in radians: 1/3600 of a degree times pi/180, about 4.848e-6. Rotations stand in
// the datum table in arc seconds, so an expected value is the table's figure times this.
constexpr double SEGONS_A_RADIANS = 0.0002777777777777778 * 0.017453292519943295;

// Finds a parameter by its exact, case-sensitive name, the first match winning. The reference
// points into the descriptor, which must outlive it. A missing name fails the test without
// stopping it, so the comparison that follows still needs something to read.
const ParametreProjeccio& Parametre(const DescriptorSistemaReferencia& d, const std::string& nom)
{
    for (const ParametreProjeccio& p : d.Projeccio.Parametres)
        if (p.ID_PARPRJ == nom)
            return p;
    // Static because the function returns a reference: a local object would be gone before the
    // caller read its Valor.
    static const ParametreProjeccio cap;
    ADD_FAILURE() << "no parameter " << nom;
    return cap;
}

using ProvaConstructor = ProvaCataleg;

// Checks one system field by field, then a 7-parameter datum and an alternative ellipsoid, and
// last builds each row of the suite's geodes.tsv to catch gaps the detailed cases do not reach.
TEST_F(ProvaConstructor, SuiteSystemsAreBuiltWhole)
{
    // The id is asked for in lower case and ID_GEODES keeps that spelling, although other tests
    // reach the same system in capitals. Comparisons of descriptors depend on this, since they
    // take identifiers exactly.
    auto d = CreaDescriptorSistemaReferencia("utm-31n-ed50", nullptr, std::nullopt, 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->ID_GEODES, "utm-31n-ed50");
    EXPECT_EQ(d->DESCGEODES, "ED50 / UTM zone 31N");
    const DescriptorProjeccio& p = d->Projeccio;
    EXPECT_EQ(p.ID_PRJ, "UTM");
    EXPECT_EQ(p.ID_VALPRJ, "UTM:31N");
    EXPECT_EQ(p.descriptor, "UTM zone 31N");
    EXPECT_EQ(p.DESC_PRJ, "Universal Transverse Mercator");
    EXPECT_EQ(p.UnitatsSistema, "m");
    EXPECT_EQ(p.UnitatsProjeccio, "m");
    // Metres on both sides need no scaling, so the builder binds the identity step and a factor of
    // 1. A system in km gets the scaling steps instead, as the UTM-AUTO case shows.
    EXPECT_EQ(p.PasUnitatsAMetres, PasIdentitat);
    EXPECT_EQ(p.PasMetresAUnitats, PasIdentitat);
    EXPECT_EQ(p.FactorUnitats, 1);
    // The properties are packed into one integer: the conformal property is a small number shifted
    // to its own position, here 3, and the ellipsoidal one is a flag joined by OR.
    EXPECT_EQ(p.Propietats, (3u << DESPLACAMENT_PROPIETAT_CONFORME) | PROPIETAT_ELLIPSOIDAL);
    ASSERT_EQ(p.NombreParametres, 3u);
    EXPECT_EQ(Parametre(*d, "zone").Valor, 31);
    // Hemisphere is held as a number: 0 for north and 1 for south.
    EXPECT_EQ(Parametre(*d, "hemisphere").Valor, 0);
    EXPECT_EQ(Parametre(*d, "c_tissot").Valor, 0.9996);
    // STB_DESCPARPRJ tells where the description came from: 0 for plain text in the table, the
    // number after "STB#" for a referenced text, and -1 when the table has no row for the
    // parameter.
    EXPECT_EQ(Parametre(*d, "zone").STB_DESCPARPRJ, 0);
    EXPECT_EQ(Parametre(*d, "zone").DESCPARPRJ, "Zone");
    EXPECT_EQ(Parametre(*d, "c_tissot").N_ISO19115, "scaleFactorAtCentralMeridian");
    EXPECT_TRUE(p.ProjeccioDirecta && p.ProjeccioInversa);
    EXPECT_GT(p.NombreConstants, 0);
    // Datum and ellipsoid: a 3-parameter shift on the group's ellipsoid, shared.
    EXPECT_EQ(d->Datum.ID_DATUM, "ED50");
    EXPECT_EQ(d->Datum.ID_GRUP, "ED50");
    EXPECT_EQ(d->Datum.DESC_DATUM, "European Datum 1950");
    EXPECT_EQ(d->Datum.LLOCS, "Western Europe");
    EXPECT_EQ(d->Datum.PasCanviDatum, PasCanviDatum3Parametres);
    EXPECT_EQ(d->Datum.PasCanviDatumInvers, PasCanviDatum3ParametresInvers);
    EXPECT_EQ(d->Datum.PasGeodesiquesAGeocentriques, PasGeodesiquesAGeocentriquesElipsoide);
    EXPECT_EQ(d->Datum.ParametresDirectes.DELTA_X, -87);
    // 1e300 marks a deviation that is not set. A 0 would read as a perfectly known shift.
    EXPECT_EQ(d->Datum.ParametresDirectes.S_DELTA_X, 1e300);
    EXPECT_EQ(d->Datum.ParametresInversos.DELTA_Z, 121);
    // An empty optional means that the datum steps use the system's own ellipsoid. It is filled
    // when the system's ellipsoid is an alternative to that of the datum's group.
    EXPECT_FALSE(d->Datum.Elipsoide.has_value());
    EXPECT_EQ(d->Elipsoide.ID_ELLIP, "International 1924");
    EXPECT_EQ(d->Elipsoide.SMAJORAXIS, 6378388);
    EXPECT_EQ(d->Elipsoide.RECFLATT, 297);
    EXPECT_EQ(d->Elipsoide.SRC, "EPSG:7022");
    // No area was given.
    EXPECT_EQ(p.AmbitProjeccio.MinX, 1e300);
    // With no area the limits are inverted, minimum 1e300 and maximum -1e300, so the envelope is
    // empty and cannot be taken for a real one.
    EXPECT_EQ(p.AmbitProjeccio.MaxY, -1e300);

    // 7 parameters: arc seconds to radians, ppm to a factor.
    auto dhdn = CreaDescriptorSistemaReferencia("GK3-DHDN", nullptr, std::nullopt, 1);
    ASSERT_TRUE(dhdn);
    EXPECT_EQ(dhdn->Datum.PasCanviDatum, PasCanviDatum7Parametres);
    EXPECT_EQ(dhdn->Datum.PasCanviDatumInvers, PasCanviDatum7ParametresInvers);
    EXPECT_DOUBLE_EQ(dhdn->Datum.ParametresDirectes.KAPPA, 2.455 * SEGONS_A_RADIANS);
    // A scale correction of 6.7 ppm becomes the multiplier 1 + 6.7e-6 = 1.0000067, ready to be
    // applied to coordinates.
    EXPECT_DOUBLE_EQ(dhdn->Datum.ParametresDirectes.ESCALAT, 1.0000067);
    EXPECT_EQ(dhdn->Projeccio.ID_VALPRJ, "Transverse_Mercator:GK3");
    // Angles are held in radians whatever the source's unit, so a central meridian of 9 degrees is
    // compared after conversion.
    EXPECT_DOUBLE_EQ(Parametre(*dhdn, "lambda_0").Valor, 9 * GRAUS_A_RADIANS);

    // An alternative ellipsoid: the projection works on the sphere, the datum
    // steps on the group's ellipsoid.
    auto web = CreaDescriptorSistemaReferencia("PseudoMercator-WGS84", nullptr, std::nullopt, 1);
    ASSERT_TRUE(web);
    EXPECT_EQ(web->Elipsoide.ID_ELLIP, "Sphere 6378137");
    EXPECT_EQ(web->Elipsoide.RECFLATT, 0);
    ASSERT_TRUE(web->Datum.Elipsoide.has_value());
    EXPECT_EQ(web->Datum.Elipsoide->ID_ELLIP, "WGS 1984");
    // The datum change is the identity here, yet the geocentric step stays the ellipsoidal one: it
    // follows the datum's ellipsoid, not the sphere used by the projection.
    EXPECT_EQ(web->Datum.PasCanviDatum, PasIdentitat);
    EXPECT_EQ(web->Datum.PasGeodesiquesAGeocentriques, PasGeodesiquesAGeocentriquesElipsoide);

    // Every system of the suite builds with its steps and without a message.
    std::ifstream f(std::string(VX_FONTS_DIR) + "/recursos/georef/geodes.tsv");
    int construits = 0;
    for (std::string linia; std::getline(f, linia);) {
        // Skips blank lines, # comments and the header row. rfind with position 0 matches at the
        // start of the line alone, so it works as a prefix test.
        if (linia.empty() || linia[0] == '#' || linia.rfind("ID_GEODES:", 0) == 0)
            continue;
        const std::string id = linia.substr(0, linia.find('\t'));
        auto s = CreaDescriptorSistemaReferencia(id, nullptr, std::nullopt, 1);
        // An assertion, because the next line dereferences the descriptor. The id is printed, as
        // nothing else would tell which row failed.
        ASSERT_TRUE(s) << id;
        EXPECT_TRUE(s->Projeccio.ProjeccioDirecta && s->Projeccio.ProjeccioInversa) << id;
        ++construits;
    }
    // A file that did not open would give no lines and the loop would pass without testing
    // anything. The lower bound rules that out and still lets the table grow.
    EXPECT_GE(construits, 200);
    EXPECT_EQ(Quadres(), 0);
}

// A value is looked for in valprj.ini, then in VALOR_DEF of parprj.dbf, then in the projection's
// own defaults. The same tables also try UTM's special texts, its fallbacks for wrong values and
// the choice of zone from an area.
TEST_F(ProvaConstructor, ParameterValuesComeFromThreeLevels)
{
    // The Transverse_Mercator rows disagree with the code on purpose: "extra" is a parameter the
    // projection does not have, and fals_nord, which it does have, is left out. An empty
    // VALOR_DEF, as in UTM's rows, gives no value at that level.
    Taula("parprj",
          "ID_PRJ:C:40\tID_PARPRJ:C:40\tDESCPARPRJ:C:80\tVALOR_DEF:C:20\tUNITATS:C:20\tN_ISO19115:C:60\n"
          "Transverse_Mercator\tlambda_0\tSTB#1069\t\tdeg\tlongitudeOfCentralMeridian\n"
          "Transverse_Mercator\tfi_0\tLatitude of origin\t\tdeg\t\n"
          "Transverse_Mercator\tc_tissot\tScale\t0.9996\t\t\n"
          "Transverse_Mercator\tfals_est\tFalse easting\t500000\tm\t\n"
          "Transverse_Mercator\textra\tNot a parameter\t1\t\t\n"
          "UTM\tc_tissot\tScale\t\t\t\n"
          "UTM\tzone\tZone\t\t\t\n"
          "UTM\themisphere\tHemisphere\t\t\t\n");
    Taula("geodes",
          "ID_GEODES:C:40\tDESCGEODES:C:100\tID_PRJ:C:40\tID_VALPRJ:C:40\tID_DATUM:C:40\tID_ELL_ALT:C:40\tUNITATS:C:20\n"
          "TM-A\tA\tTransverse_Mercator\tA\tED50\t\t\n"
          "UTM-S\tSouth in lower case\tutm\ts\tED50\t\t\n"
          "UTM-61\tZone 61\tUTM\tZ61\tED50\t\t\n"
          "UTM-AUTO\tAuto\tUTM\tauto\tED50\t\tkm\n");
    // Set A overrides fals_est and fi_0 and says nothing of c_tissot or fals_nord, so each of the
    // three levels supplies at least one value. The UTM sets cover a lower-case letter, values out
    // of range and "auto".
    Valprj("[Transverse_Mercator:A]\ndescriptor=Set A\nSRC=here\nfals_est=400000\nfi_0=40x\n"
           "[UTM:s]\nhemisphere=s\nzone=33\n"
           "[UTM:Z61]\nzone=61\nhemisphere=north\n"
           "[UTM:auto]\nzone=auto\nhemisphere=AUTO\n");

    auto a = CreaDescriptorSistemaReferencia("TM-A", nullptr, std::nullopt, 1);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Projeccio.descriptor, "Set A");
    EXPECT_EQ(a->Projeccio.SRC, "here");
    EXPECT_EQ(Parametre(*a, "fals_est").Valor, 400000);  // valprj.ini over VALOR_DEF
    EXPECT_EQ(Parametre(*a, "c_tissot").Valor, 0.9996);  // VALOR_DEF over the default
    EXPECT_EQ(Parametre(*a, "fals_nord").Valor, 0);      // the projection's default
    EXPECT_DOUBLE_EQ(Parametre(*a, "fi_0").Valor, 40 * GRAUS_A_RADIANS);  // "%lf" reads the start
    EXPECT_EQ(Parametre(*a, "lambda_0").STB_DESCPARPRJ, 1069);
    // The table holds just the reference STB#1069. The description is the text that the reference
    // resolves to, while the number is kept in STB_DESCPARPRJ.
    EXPECT_EQ(Parametre(*a, "lambda_0").DESCPARPRJ, "projection");
    EXPECT_EQ(Parametre(*a, "fals_nord").STB_DESCPARPRJ, -1);
    // Taking the texts also empties the record of message boxes, so later counts start from 0.
    // Parameters found in the table but unknown to the code are told before those missing from the
    // table.
    const std::vector<std::string> quadres = TextsQuadres();
    ASSERT_EQ(quadres.size(), 2u);
    EXPECT_EQ(quadres[0].substr(0, quadres[0].find('\n')), "Parameter extra from parprj.dbf table has not been codified.");
    EXPECT_EQ(quadres[1].substr(0, quadres[1].find('\n')),
              "Parameter fals_nord has been codified but it is not in table parprj.dbf.");
    EXPECT_NE(quadres[1].find("\nVerify that the version of table parprj.dbf"), std::string::npos);

    auto s = CreaDescriptorSistemaReferencia("UTM-S", nullptr, std::nullopt, 1);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Projeccio.ID_PRJ, "utm");
    // ID_VALPRJ is the projection id and the set name joined by a colon, in the spelling of the
    // geodes row. The ini section is written [UTM:s], so its values of 33 and south show that it
    // is found in spite of the case.
    EXPECT_EQ(s->Projeccio.ID_VALPRJ, "utm:s");
    EXPECT_TRUE(s->Projeccio.ProjeccioDirecta);
    EXPECT_EQ(Parametre(*s, "hemisphere").Valor, 1);
    EXPECT_EQ(Parametre(*s, "zone").Valor, 33);
    // parprj.dbf's "UTM" parameters are those of "utm": none is missing.
    EXPECT_EQ(Quadres(), 0);
    EXPECT_EQ(Parametre(*s, "zone").DESCPARPRJ, "Zone");
    TextsQuadres();

    auto z61 = CreaDescriptorSistemaReferencia("UTM-61", nullptr, std::nullopt, 1);
    ASSERT_TRUE(z61);
    // Wrong values do not stop the build: 61 is past the last zone and "north" is not an accepted
    // text, so the zone falls back to 31 and the hemisphere to 0, with one message for each, in
    // that order.
    EXPECT_EQ(Parametre(*z61, "zone").Valor, 31);
    EXPECT_EQ(Parametre(*z61, "hemisphere").Valor, 0);
    EXPECT_EQ(TextsQuadres(), (std::vector<std::string>{"Parameter 'zone' is incorrect.",
                                                        "Parameter 'hemisphere' is incorrect."}));

    // "auto" chooses from the area; km give scaling steps.
    const Envolupant ambit = {-4 * GRAUS_A_RADIANS, -2 * GRAUS_A_RADIANS, -10 * GRAUS_A_RADIANS, -2 * GRAUS_A_RADIANS};
    // The area spans longitudes -4 to -2 and latitudes -10 to -2 degrees. Its centre, at -3, lies
    // in the 6-degree zone from -6 to 0, since floor((-3 + 180) / 6) + 1 = 30, and its latitudes
    // are south of the equator, so the hemisphere is 1.
    auto au = CreaDescriptorSistemaReferencia("UTM-AUTO", &ambit, std::nullopt, 1);
    ASSERT_TRUE(au);
    EXPECT_EQ(Parametre(*au, "zone").Valor, 30);
    EXPECT_EQ(Parametre(*au, "hemisphere").Valor, 1);
    EXPECT_EQ(au->Projeccio.AmbitProjeccio.MinX, ambit.MinX);
    EXPECT_EQ(au->Projeccio.UnitatsSistema, "km");
    // The factor turns system units into metres: 1 km is 1000 m, and the inverse factor 0.001 goes
    // back. Each direction has its own scaling step.
    EXPECT_EQ(au->Projeccio.FactorUnitats, 1000);
    EXPECT_EQ(au->Projeccio.FactorUnitatsInvers, 0.001);
    EXPECT_EQ(au->Projeccio.PasUnitatsAMetres, PasEscalaFactorUnitats);
    EXPECT_EQ(au->Projeccio.PasMetresAUnitats, PasEscalaFactorUnitatsInvers);
}

// Reads single parameter texts without building a system. The function returns 0 and writes the
// value, or returns 1 and leaves the caller's variable as it was.
TEST_F(ProvaConstructor, ParameterTexts)
{
    struct Cas {
        const char *projeccio, *parametre, *text;
        int resultat;
        double valor;
        bool missatge;
    };
    // "auto" is read as -INFINITY, a mark to be replaced once the area is known. Zone limits of 1
    // and 60 hold for UTM alone: 61 is refused there and accepted for Mercator. A zone of 30.5
    // passes, as the check is on range and not on whole numbers. Refusals of a UTM zone or
    // hemisphere show a message; the other failures stay silent.
    const Cas casos[] = {
        {"UTM", "hemisphere", "N", 0, 0, false},      {"utm", "HEMISPHERE", "s", 0, 1, false},
        {"UTM", "hemisphere", "auto", 0, -INFINITY, false}, {"UTM", "hemisphere", "X", 1, 7, true},
        {"UTM", "zone", "auto", 0, -INFINITY, false}, {"UTM", "zone", "60", 0, 60, false},
        {"UTM", "zone", "30.5", 0, 30.5, false},      {"UTM", "zone", "61", 1, 7, true},
        {"UTM", "zone", "0", 1, 7, true},             {"UTM", "zone", "x", 1, 7, true},
        {"UTM", "c_tissot", "0.9996", 0, 0.9996, false}, {"Mercator", "fi_1", " 12.5abc", 0, 12.5, false},
        {"Mercator", "fi_1", "abc", 1, 7, false},     {"Mercator", "zone", "61", 0, 61, false},
        // Read as numbers, but no coordinate would survive them.
        {"Mercator", "lambda_0", "nan", 1, 7, false}, {"Mercator", "fals_est", " -inf", 1, 7, false},
        {"UTM", "c_tissot", "INFINITY", 1, 7, false},
    };
    for (const Cas& c : casos) {
        // 7 is a starting value that no accepted case yields, so finding it afterwards proves that
        // a refused text wrote nothing.
        double v = 7;
        EXPECT_EQ(LlegeixValorParametreProjeccio(v, c.text, c.projeccio, c.parametre), c.resultat) << c.text;
        EXPECT_EQ(v, c.valor) << c.text;
        EXPECT_EQ(Quadres(), c.missatge ? 1 : 0) << c.text;
        // Empties the messages so that the next case counts its own alone.
        TextsQuadres();
    }
    // Zero takes the positive sign, so the result is 1 or -1 in these cases and can be used as a
    // factor without wiping out the other operand.
    EXPECT_EQ(DonaSigne(0), 1);
    EXPECT_EQ(DonaSigne(-0.5), -1);
}

// Separates failures that give no descriptor, such as an unknown system or one without a
// projection, from those that give an incomplete one, such as an unknown projection, ellipsoid or
// datum. The incomplete ones must then be refused where a transformation would use them.
TEST_F(ProvaConstructor, FailuresOfTheBuilder)
{
    Taula("geodes",
          "ID_GEODES:C:40\tDESCGEODES:C:100\tID_PRJ:C:40\tID_VALPRJ:C:40\tID_DATUM:C:40\tID_ELL_ALT:C:40\tUNITATS:C:20\n"
          "Sense-PRJ\tNo projection\t\t\tED50\t\t\n"
          "Desconeguda\tUnknown\tPolyconic\t\tED50\t\t\n"
          "Sense-ELL\tMissing ellipsoid\tUTM\t31N\tED50\tNone such\t\n"
          "LL-Sense-ELL\tMissing ellipsoid\tlat/long\t\tED50\tNone such\t\n"
          "LL-ED50\tED50\tlat/long\t\tED50\t\t\n"
          "Datum-X\tMissing datum\tlat/long\t\tNo datum\t\t\n");
    // With the last argument 0 these two failures are silent and the null result is the sole sign.
    // The same calls with 1 show a message.
    EXPECT_FALSE(CreaDescriptorSistemaReferencia("Sense-PRJ", nullptr, std::nullopt, 0));
    EXPECT_FALSE(CreaDescriptorSistemaReferencia("Ningun", nullptr, std::nullopt, 0));
    EXPECT_EQ(Quadres(), 0);
    EXPECT_FALSE(CreaDescriptorSistemaReferencia("Sense-PRJ", nullptr, std::nullopt, 1));
    // The row names no projection, so the message quotes the system's id in its place.
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Unsupported map projection 'Sense-PRJ'."});
    // A system no source holds is told as unknown, not as a projection.
    EXPECT_FALSE(CreaDescriptorSistemaReferencia("Ningun", nullptr, std::nullopt, 1));
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"The catalogue does not know the reference system Ningun."});

    // Unknown projection: told whatever the flag, the descriptor kept without steps.
    auto d = CreaDescriptorSistemaReferencia("Desconeguda", nullptr, std::nullopt, 0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Projeccio.ID_PRJ, "Polyconic");
    // The three pointers are joined by OR inside EXPECT_FALSE, so a single step left bound makes
    // the check fail.
    EXPECT_FALSE(d->Projeccio.ProjeccioDirecta || d->Projeccio.InicialitzaProjeccio || d->Projeccio.PasUnitatsAMetres);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Unsupported map projection 'Polyconic'."});

    // An ellipsoid no source holds: a 0, no projection steps, no division by zero.
    auto e = CreaDescriptorSistemaReferencia("Sense-ELL", nullptr, std::nullopt, 0);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Elipsoide.SMAJORAXIS, 0);
    EXPECT_EQ(e->Elipsoide.ID_ELLIP, "");
    EXPECT_FALSE(e->Projeccio.ProjeccioDirecta);
    // The alternative ellipsoid failed but the group's own was found, so the datum still holds
    // International 1924. The gap is in the system's ellipsoid alone, which is why the projection
    // steps are missing.
    ASSERT_TRUE(e->Datum.Elipsoide.has_value());
    EXPECT_EQ(e->Datum.Elipsoide->ID_ELLIP, "International 1924");
    std::vector<std::string> q = TextsQuadres();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].substr(0, q[0].find('\n')), "The catalogue does not know the ellipsoid None such (table ellip.dbf).");

    // No chain is built on it, to its own coordinates or to another system's,
    // nor on a geographic system with the same gap: refused naming the
    // system, after the ellipsoid was named.
    auto ll = CreaDescriptorSistemaReferencia("LL-Sense-ELL", nullptr, std::nullopt, 0);
    ASSERT_TRUE(ll);
    auto bo = CreaDescriptorSistemaReferencia("LL-ED50", nullptr, std::nullopt, 0);
    ASSERT_TRUE(bo);
    // Two systems were built and one message is expected: the missing ellipsoid of LL-Sense-ELL is
    // told, while LL-ED50 is whole. Taking the texts also clears them before the chains are tried.
    EXPECT_EQ(TextsQuadres().size(), 1u);
    // The descriptors are borrowed from the unique_ptrs above, which stay alive through the loop.
    // A null target, together with the geographic flag, asks for the system's own geographic
    // coordinates.
    struct Cadena {
        const DescriptorSistemaReferencia* de;
        const DescriptorSistemaReferencia* a;
        uint32_t indicadors;
        const char* nom;
    };
    // The broken system appears as source and as target. In the last case the source is whole, so
    // the message has to name the target, and nom holds the system expected to be blamed, not the
    // first one given.
    for (const Cadena& c : {Cadena{e.get(), nullptr, TRANSFORMACIO_GEOGRAFIQUES | 3, "Sense-ELL"},
                            Cadena{ll.get(), nullptr, TRANSFORMACIO_GEOGRAFIQUES | 3, "LL-Sense-ELL"},
                            Cadena{ll.get(), bo.get(), 3, "LL-Sense-ELL"},
                            Cadena{bo.get(), e.get(), 3, "Sense-ELL"}}) {
        EXPECT_FALSE(CreaTransformacioSistemesReferencia(c.de, c.a, c.indicadors)) << c.nom;
        EXPECT_EQ(TextsQuadres(), std::vector<std::string>{std::string("The reference system ") + c.nom +
                                                            " has no valid ellipsoid: no point can be transformed to "
                                                            "or from it."});
    }

    // A datum no source holds: zero shifts, deviations unset, no message.
    auto x = CreaDescriptorSistemaReferencia("Datum-X", nullptr, std::nullopt, 0);
    ASSERT_TRUE(x);
    // An unknown datum is not treated as the identity: it gets the 3-parameter steps with shifts
    // of 0, so the change of datum still runs and moves nothing.
    EXPECT_EQ(x->Datum.PasCanviDatum, PasCanviDatum3Parametres);
    EXPECT_EQ(x->Datum.ParametresDirectes.DELTA_X, 0);
    EXPECT_EQ(x->Datum.ParametresInversos.S_DELTA_Z, 1e300);
    EXPECT_EQ(x->Datum.ID_GRUP, "");
    // Its group names no ellipsoid: none found, a sphere's steps.
    EXPECT_EQ(x->Datum.PasGeodesiquesAGeocentriques, PasGeodesiquesAGeocentriquesEsfera);
    EXPECT_EQ(Quadres(), 1);
}

// Points both the working and the program directory at an empty one, so that no table can be found
// in either. The call must return null and end with a message naming the tables that could not be
// opened.
TEST_F(ProvaConstructor, NoCatalogueAtAll)
{
    DirectoriTreball = NomLinuxAPrograma((Arrel() / "buida").string());
    std::filesystem::create_directories(Arrel() / "buida");
    const std::string programa = DirectoriPrograma;
    DirectoriPrograma = *DirectoriTreball;
    EXPECT_FALSE(CreaDescriptorSistemaReferencia("UTM-31N-ED50", nullptr, std::nullopt, 1));
    // Put back before the assertions: ASSERT_FALSE returns from the test on failure, and the
    // changed directory would then reach the tests that follow.
    DirectoriPrograma = programa;
    const std::vector<std::string> q = TextsQuadres();
    // back() on an empty vector is undefined, so the list is checked first. Just the last text is
    // compared, which leaves room for earlier messages.
    ASSERT_FALSE(q.empty());
    EXPECT_EQ(q.back(), "Cannot open o_geodes.dbf or u_geodes.dbf file.");
}

// Calls the ellipsoid and datum builders directly, with tables whose rows leave fields empty or
// give extreme values, and then the function that completes an ellipsoid from two of its three
// figures.
TEST_F(ProvaConstructor, DatumAndEllipsoidBuilders)
{
    // An empty field and a 0 are different inputs. With no axis the International 1924 figures are
    // used, while an axis with the flattening empty or 0 gives a sphere. The last three rows give
    // figures that leave no positive polar semi-axis.
    Taula("ellip",
          "ID_ELLIP:C:40\tDESC_ELLIP:C:80\tSMAJORAXIS:N:16:4\tRECFLATT:N:19:12\tSRC:C:40\n"
          "Sense-a\tNo axis\t\t\t\n"
          "Esfera\tSphere\t6371000\t0\t\n"
          "Sense-rf\tNo flattening\t6370000\t\t\n"
          "Mig\tFlattening 2\t6378137\t0.5\t\n"
          "U\tFlattening 1\t6378137\t1\t\n"
          "Negatiu\tNegative axis\t-6378137\t0\t\n");
    // In "Tres" the rotations and the scale are empty, in "Escala" the rotations are 0 and the
    // scale is not, and "wgs 1984" carries shifts that its name must override. The R_ columns hold
    // the parameters of the inverse change.
    Taula("pardtm",
          "ID_DATUM:C:40\tID_GRUP:C:40\tLLOCS:C:80\tDELTA_X:N:14:6\tDELTA_Y:N:14:6\tDELTA_Z:N:14:6\tOMEGA:N:17:10\t"
          "FI:N:17:10\tKAPPA:N:17:10\tESCALAT:N:17:10\tS_DELTA_X:N:10:3\tN_SAT:N:6:0\tR_DELTA_X:N:14:6\tR_ESCALAT:N:17:10\n"
          "Tres\tG\tSTB#1098\t1\t2\t3\t\t\t\t\t0.5\t12\t-1\t\n"
          "Escala\tG\t\t1\t2\t3\t0\t0\t0\t1.5\t\t\t-1\t-1.5\n"
          "wgs 1984\tG\t\t10\t20\t30\t1\t1\t1\t1\t\t\t\t\n");
    Taula("datum", "ID_GRUP:C:40\tDESC_DATUM:C:80\tID_ELLIP:C:40\tSRC:C:40\nG\tGroup\tSense-a\tsrc\n");

    DescriptorElipsoide e;
    // A stale value, to show that the builder overwrites the record it is given and does not just
    // fill in what is missing.
    e.SMAJORAXIS = 5;
    ASSERT_EQ(CreaDescriptorElipsoide(e, std::string("Sense-a"), std::nullopt, 0), 0);
    EXPECT_EQ(e.SMAJORAXIS, 6378388.0);
    EXPECT_EQ(e.RECFLATT, 297);
    // With f = 1/297, b = a(1 - f) = 6378388 * 296/297 = 6356911.946. The squared eccentricity is
    // 2f - f*f = 0.0067227, and the second one is that figure divided by 1 minus itself,
    // 0.0067682.
    EXPECT_DOUBLE_EQ(e.SemieixMenor, 6356911.9461279465);
    EXPECT_DOUBLE_EQ(e.Aplanament, 0.003367003367003367);
    EXPECT_DOUBLE_EQ(e.Excentricitat2, 0.006722670022333227);
    EXPECT_DOUBLE_EQ(e.SegonaExcentricitat2, 0.006768170197224155);
    EXPECT_DOUBLE_EQ(e.Excentricitat8, e.Excentricitat4 * e.Excentricitat4);
    for (const char* esfera : {"Esfera", "Sense-rf"}) {
        ASSERT_EQ(CreaDescriptorElipsoide(e, std::string(esfera), std::nullopt, 0), 0);
        EXPECT_EQ(e.RECFLATT, 0);
        // An inverse flattening of 0 stands for a sphere and must not be divided by: b equals a
        // and the eccentricities are 0, exactly, which is why these are not compared with a
        // tolerance.
        EXPECT_EQ(e.SemieixMenor, e.SMAJORAXIS);
        EXPECT_EQ(e.Excentricitat2, 0);
        EXPECT_EQ(e.SegonaExcentricitat2, 0);
    }
    // An unknown ellipsoid returns 1, clears what the previous call left in the record and shows a
    // message even though the last argument is 0.
    EXPECT_EQ(CreaDescriptorElipsoide(e, std::string("Cap"), std::nullopt, 0), 1);
    EXPECT_EQ(e.SMAJORAXIS, 0);
    EXPECT_EQ(Quadres(), 1);
    TextsQuadres();
    // No polar semi-axis (1/f in (0, 1], or a not positive): no ellipsoid,
    // refused naming it, the record cleared.
    struct SenseEix {
        const char* id;
        const char* text;
    };
    // From b = a(1 - 1/rf), an inverse flattening of 0.5 gives b = -a, and 1 gives b = 0. The
    // third row has a negative axis to begin with. The expected texts are beginnings of the
    // message, compared over their own length.
    for (const SenseEix& c :
         {SenseEix{"Mig", "The ellipsoid Mig (semi-major axis 6378137, inverse flattening 0.5) has a polar semi-axis"},
          SenseEix{"U", "The ellipsoid U (semi-major axis 6378137, inverse flattening 1) has a polar semi-axis"},
          SenseEix{"Negatiu", "The ellipsoid Negatiu (semi-major axis -6378137, inverse flattening 0) has a polar"}}) {
        e.SMAJORAXIS = 5;
        EXPECT_EQ(CreaDescriptorElipsoide(e, std::string(c.id), std::nullopt, 0), 1) << c.id;
        EXPECT_EQ(e.SMAJORAXIS, 0) << c.id;
        EXPECT_EQ(e.ID_ELLIP, "") << c.id;
        const std::vector<std::string> q = TextsQuadres();
        ASSERT_EQ(q.size(), 1u) << c.id;
        EXPECT_EQ(q[0].substr(0, std::string(c.text).size()), c.text);
    }

    // Both records are reused by the three calls below, so each call also has to replace what the
    // previous one left: steps, parameters and the optional ellipsoid.
    DescriptorDatum datum;
    DescriptorElipsoide del_sistema;
    CreaDescriptorDatum(datum, del_sistema, std::string("Tres"), std::nullopt, std::nullopt);
    EXPECT_EQ(datum.PasCanviDatum, PasCanviDatum3Parametres);
    // The scale is empty, so the datum takes the 3-parameter steps and ESCALAT stays 0. It is not
    // turned into a factor of 1, as these steps use the shifts alone.
    EXPECT_EQ(datum.ParametresDirectes.ESCALAT, 0);
    EXPECT_EQ(datum.ParametresDirectes.S_DELTA_X, 0.5);
    EXPECT_EQ(datum.ParametresDirectes.S_DELTA_Y, 1e300);
    EXPECT_EQ(datum.ParametresInversos.DELTA_X, -1);
    EXPECT_EQ(datum.N_SAT, 12u);
    EXPECT_EQ(datum.LLOCS, "datum");
    EXPECT_EQ(datum.STB_LLOCS, 1098);
    EXPECT_EQ(datum.DESC_DATUM, "Group");
    // With no alternative asked for, the system takes the ellipsoid of the datum's group. Group G
    // names Sense-a, whose empty axis gives the default 6378388.
    EXPECT_EQ(del_sistema.SMAJORAXIS, 6378388.0);
    EXPECT_FALSE(datum.Elipsoide.has_value());

    CreaDescriptorDatum(datum, del_sistema, std::string("Escala"), std::string("Esfera"), std::nullopt);
    // The rotations are 0, but a scale other than 0 is enough to need the 7-parameter steps.
    // Direct and inverse scales come from their own columns: 1.5 gives 1.0000015 and -1.5 gives
    // 0.9999985.
    EXPECT_EQ(datum.PasCanviDatum, PasCanviDatum7Parametres);
    EXPECT_DOUBLE_EQ(datum.ParametresDirectes.ESCALAT, 1.0000015);
    EXPECT_EQ(datum.PasCanviDatumInvers, PasCanviDatum7ParametresInvers);
    EXPECT_DOUBLE_EQ(datum.ParametresInversos.ESCALAT, 1 - 1.5e-6);
    EXPECT_EQ(del_sistema.ID_ELLIP, "Esfera");
    // The alternative sphere goes to the system, so the group's ellipsoid has to be kept apart in
    // the datum, and the geocentric step stays ellipsoidal.
    ASSERT_TRUE(datum.Elipsoide.has_value());
    EXPECT_EQ(datum.Elipsoide->ID_ELLIP, "Sense-a");
    EXPECT_EQ(datum.PasGeodesiquesAGeocentriques, PasGeodesiquesAGeocentriquesElipsoide);

    CreaDescriptorDatum(datum, del_sistema, std::string("wgs 1984"), std::nullopt, std::nullopt);
    // The datum's name decides here and not its parameters: the row has shifts of 10, 20 and 30,
    // which would move points if they were applied. The rotation keeps its raw value of 1, without
    // conversion to radians.
    EXPECT_EQ(datum.PasCanviDatum, PasIdentitat);
    EXPECT_EQ(datum.PasCanviDatumInvers, PasIdentitat);
    EXPECT_EQ(datum.ParametresDirectes.OMEGA, 1);  // left as read
    EXPECT_EQ(Quadres(), 0);

    double a = 6378388, b = 0, rf = 297;
    // A 0 marks the unknown figure. Here b is missing and is worked out from a and the inverse
    // flattening.
    CompletaElipsoide(a, b, rf);
    EXPECT_DOUBLE_EQ(b, 6356911.9461279465);
    rf = 0;
    // Uses the b left by the call above to recover rf = a / (a - b). The subtraction of two close
    // numbers loses digits, hence the tolerance of 1e-9.
    CompletaElipsoide(a, b, rf);
    EXPECT_NEAR(rf, 297, 1e-9);
    b = 0, rf = 0;
    // With both figures unknown the result is a sphere: b is set to a, and rf stays 0.
    CompletaElipsoide(a, b, rf);
    EXPECT_EQ(b, a);
    EXPECT_EQ(rf, 0);
}

// Builds a system from the metadata of a layer's REL file, with no id given. The REL supplies the
// geodes, parprj and valprj records, while the ellipsoid is reached through the ED50 datum it
// names.
TEST_F(ProvaConstructor, ARelFileDescribesItsOwnSystem)
{
    // parprj.dbf lacks the projection: the REL's one key would answer every
    // record index; the list ends after it.
    Taula("parprj",
          "ID_PRJ:C:40\tID_PARPRJ:C:40\tDESCPARPRJ:C:80\tVALOR_DEF:C:20\tUNITATS:C:20\tN_ISO19115:C:60\n"
          "UTM\tzone\tZone\t\t\t\n");
    const std::string rel = Rel("capaI.rel",
                                "[VERSIO]\nVers=4\nSubVers=3\n\n"
                                "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
                                "HorizontalSystemIdentifier=Local-TM\n"
                                "geodes.ID_GEODES=Local-TM\n"
                                "geodes.DESCGEODES=A local transverse Mercator\n"
                                "geodes.ID_PRJ=Transverse_Mercator\n"
                                "geodes.ID_DATUM=ED50\n"
                                "parprj.ID_PARPRJ=lambda_0\n"
                                "parprj.UNITATS=deg\n"
                                "valprj.Parameter0_ID_VALPRJ=Local\n"
                                "valprj.Parameter0_lambda_0=2.5\n"
                                "valprj.Parameter0_c_tissot=0.9999\n");
    // Of the projection's five parameters, lambda_0, fi_0, c_tissot, fals_est and fals_nord, the
    // REL describes just lambda_0. The other four are still built, and give the four messages
    // counted at the end.
    auto d = CreaDescriptorSistemaReferencia(std::nullopt, nullptr, rel, 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->ID_GEODES, "Local-TM");
    EXPECT_EQ(d->DESCGEODES, "A local transverse Mercator");
    // The set name is kept as the REL writes it, without the "Transverse_Mercator:" prefix that
    // names sets taken from the catalogue.
    EXPECT_EQ(d->Projeccio.ID_VALPRJ, "Local");
    EXPECT_DOUBLE_EQ(Parametre(*d, "lambda_0").Valor, 2.5 * GRAUS_A_RADIANS);
    // UNITATS keeps the unit of the source text, "deg", though Valor is already in radians.
    // Converting Valor again because of this field would be wrong.
    EXPECT_EQ(Parametre(*d, "lambda_0").UNITATS, "deg");
    EXPECT_EQ(Parametre(*d, "c_tissot").Valor, 0.9999);
    EXPECT_EQ(d->Elipsoide.ID_ELLIP, "International 1924");
    // The four parameters parprj.dbf lacks are told.
    EXPECT_EQ(Quadres(), 4);
}

// An ID_PRJ in any case is the projection the registry binds, found in
// prj.dbf and parprj.dbf as such: its texts, parameters and properties, and
// no message that a parameter is missing.
TEST_F(ProvaConstructor, ProjectionIdInAnyCase)
{
    // The three rows differ in the case of ID_PRJ and in their names, so any difference between
    // the descriptors can come from the projection lookup alone.
    Taula("geodes",
          "ID_GEODES:C:40\tDESCGEODES:C:100\tID_PRJ:C:40\tID_VALPRJ:C:40\tID_DATUM:C:40\tID_ELL_ALT:C:40\tUNITATS:C:20\n"
          "Majuscules\tUpper\tUTM\t31N\tED50\t\t\n"
          "Barrejat\tMixed\tuTm\t31N\tED50\t\t\n"
          "Minuscules\tLower\tutm\t31N\tED50\t\t\n");
    // The upper-case row is the model for the other two. Its list of messages must be empty as
    // well, or equality with it would prove little.
    auto model = CreaDescriptorSistemaReferencia("Majuscules", nullptr, std::nullopt, 1);
    ASSERT_TRUE(model);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{});
    for (const char* id : {"Barrejat", "Minuscules"}) {
        SCOPED_TRACE(id);
        auto d = CreaDescriptorSistemaReferencia(id, nullptr, std::nullopt, 1);
        ASSERT_TRUE(d);
        EXPECT_EQ(TextsQuadres(), std::vector<std::string>{});
        EXPECT_EQ(d->Projeccio.DESC_PRJ, "Universal Transverse Mercator");
        EXPECT_EQ(d->Projeccio.Propietats, model->Projeccio.Propietats);
        EXPECT_EQ(d->Projeccio.UnitatsProjeccio, "m");
        // The sizes must match before the loop indexes both lists with one counter, or it could
        // read past the end of the model's.
        ASSERT_EQ(d->Projeccio.Parametres.size(), model->Projeccio.Parametres.size());
        for (size_t i = 0; i < d->Projeccio.Parametres.size(); ++i) {
            const ParametreProjeccio &p = d->Projeccio.Parametres[i], &m = model->Projeccio.Parametres[i];
            EXPECT_EQ(p.ID_PARPRJ, m.ID_PARPRJ);
            EXPECT_EQ(p.DESCPARPRJ, m.DESCPARPRJ);
            EXPECT_EQ(p.Valor, m.Valor);
            EXPECT_EQ(p.N_ISO19115, m.N_ISO19115);
        }
        EXPECT_TRUE(d->Projeccio.ProjeccioDirecta && d->Projeccio.ProjeccioInversa);
    }
}

// The second argument is a set of bits: 1 gives the names, 4 the parameters and the model of the
// Earth, and 7 joins them with the "Descriptor:" lines, which neither 1 nor 4 prints.
TEST_F(ProvaConstructor, TextDescription)
{
    auto d = CreaDescriptorSistemaReferencia("UTM-31N-ED50", nullptr, std::nullopt, 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(DescriuSistemaReferencia(*d, 1),
              "Name: UTM-31N-ED50\n\n * Projection:\nName: UTM\n\n * Ellipsoid:\nName: International 1924\n\n"
              " * Datum:\nName: ED50\n");
    // For UTM just c_tissot is listed; zone and hemisphere, though also parameters, do not appear.
    EXPECT_EQ(DescriuSistemaReferencia(*d, 4), "c_tissot: 0.9996\nEllipsoidal model (a: 6378388.000000, 1/f: 297.000000)\n");
    // The description is an optional text. value_or turns an absent one into an empty string, so
    // the searches below fail plainly and nothing is read from an empty optional.
    const std::string tot = DescriuSistemaReferencia(*d, 7).value_or("");
    EXPECT_NE(tot.find("Descriptor: ED50 / UTM zone 31N\n"), std::string::npos);
    EXPECT_NE(tot.find("Descriptor: European Datum 1950 (Western Europe)\n"), std::string::npos);
    auto esfera = CreaDescriptorSistemaReferencia("Sinusoidal-Mon-Esfera", nullptr, std::nullopt, 1);
    ASSERT_TRUE(esfera);
    // A sphere has no flattening to show, so its line gives the radius alone. The angle is printed
    // with two decimals.
    EXPECT_EQ(DescriuSistemaReferencia(*esfera, 4), "lambda_0: 0.00\nSpherical model (a: 6371007.000000)\n");
}

}  // namespace
