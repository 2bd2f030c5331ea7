// PROJ's own published test points (dades/proj-builtins-punts.txt) run
// through the library's projections: each forward and inverse within 1 mm, or
// PROJ's tolerance when smaller, and every failure PROJ expects a failure here.
#include <fstream>

#include "georef/geocentriques.h"
#include "georef/georef_prova.h"

namespace {

class ProvaPuntsProj : public ProvaGeoref {};

// The geodetic-geocentric step stands among the projections under this name.
constexpr const char* GEOCENTRIQUES = "geocentriques";

// One record of the fixture: its key, the fields after it, and its line number in the file for
// failure messages.
struct Linia {
    int numero = 0;
    std::string clau;
    std::vector<std::string> camps;
};

std::vector<Linia> LlegeixPunts()
{
    std::vector<Linia> r;
    std::ifstream f(std::string(VX_DADES_DIR) + "/georef/dades/proj-builtins-punts.txt");
    // Does not stop the reading; a missing file yields an empty list, which the test itself
    // rejects.
    EXPECT_TRUE(f.good());
    int n = 0;
    for (std::string text; std::getline(f, text);) {
        ++n;
        // Without a '#', find returns npos and substr keeps the whole line.
        text = text.substr(0, text.find('#'));
        std::istringstream paraules(text);
        Linia l;
        l.numero = n;
        // Blank and comment lines have no key. They are dropped after being counted, so numero
        // still matches the file.
        if (!(paraules >> l.clau))
            continue;
        if (l.clau == "operacio") {
            // An operation text contains blanks, so the rest of the line is kept as a single
            // field.
            std::getline(paraules, text);
            l.camps.push_back(text.substr(text.find_first_not_of(' ')));
        } else {
            for (std::string w; paraules >> w;)
                l.camps.push_back(w);
        }
        r.push_back(l);
    }
    return r;
}

std::vector<double> Nombres(const Linia& l, size_t primer = 0)
{
    std::vector<double> v;
    for (size_t i = primer; i < l.camps.size(); ++i)
        v.push_back(std::strtod(l.camps[i].c_str(), nullptr));
    return v;
}

// Metres on a sphere of radius a between two (longitude, latitude) in degrees.
double DistanciaTerreny(double a, double lon1, double lat1, double lon2, double lat2)
{
    // The haversine form keeps its digits at short distances. One millimetre on the Earth is about
    // 1.6e-10 rad, whose cosine cannot be told from 1 in a double, so an arccosine would give
    // zero.
    const double fa = lat1 * GRAUS_A_RADIANS, fb = lat2 * GRAUS_A_RADIANS;
    const double sf = std::sin((fb - fa) / 2), sl = std::sin(DiferenciaLongitud(lon2, lon1) * GRAUS_A_RADIANS / 2);
    const double h = sf * sf + std::cos(fa) * std::cos(fb) * sl * sl;
    // Rounding can push the root just above 1 for opposite points, where asin would return NaN.
    return 2 * a * std::asin(std::min(1.0, std::sqrt(h)));
}

// A system of the fixture: the library's projection, or the geocentric step.
struct Sistema {
    std::string nom;
    DescriptorSistemaReferencia d;
    bool geocentric = false;
    // Stays 0 for the geocentric step, which has nothing to initialise and so counts as ready.
    int32_t inicialitzacio = 0;

    Punt Directa(double lon, double lat, double h) const
    {
        // The :: is needed: inside the struct, the plain name finds this member, which hides the
        // free function.
        if (!geocentric)
            return ::Directa(d, lon, lat, h);
        // The step works in radians. The outputs start as NaN so that one left unwritten makes the
        // error NaN, and NaN fails the tolerance comparison.
        double in[3] = {lon * GRAUS_A_RADIANS, lat * GRAUS_A_RADIANS, h}, out[3] = {NAN, NAN, NAN};
        Punt p;
        p.r = PasGeodesiquesAGeocentriquesElipsoide(d, out, in);
        p.x = out[0], p.y = out[1], p.z = out[2];
        return p;
    }

    Punt Inversa(double x, double y, double z) const
    {
        if (!geocentric)
            return ::Inversa(d, x, y, z);
        double in[3] = {x, y, z}, out[3] = {NAN, NAN, NAN};
        Punt p;
        p.r = PasGeocentriquesAGeodesiquesElipsoide(d, out, in);
        // Longitude and latitude return to degrees to match the fixture; the height stays in
        // metres.
        p.x = out[0] * RADIANS_A_GRAUS, p.y = out[1] * RADIANS_A_GRAUS, p.z = out[2];
        return p;
    }
};

Sistema FesSistemaDe(const Linia& l)
{
    Sistema s;
    s.nom = l.camps.at(0);
    // Fields 1 and 2 are the semi-major axis and the inverse flattening; at() throws if the record
    // is too short.
    const Ellipsoide el = {"", std::strtod(l.camps.at(1).c_str(), nullptr), std::strtod(l.camps.at(2).c_str(), nullptr)};
    if (s.nom == GEOCENTRIQUES) {
        s.geocentric = true;
        s.d.Elipsoide = FesElipsoide(el.a, el.rf);
        return s;
    }
    std::map<std::string, double> valors;
    for (size_t i = 3; i < l.camps.size(); ++i) {
        // Splits "fi_1=45" into the name and the number after the sign.
        const size_t igual = l.camps[i].find('=');
        valors[l.camps[i].substr(0, igual)] = std::strtod(l.camps[i].c_str() + igual + 1, nullptr);
    }
    s.d = FesSistema(s.nom, el, valors);
    // With no initialisation function bound the system counts as refused, so its failure records
    // still hold and its points stop the test.
    s.inicialitzacio = s.d.Projeccio.InicialitzaProjeccio ? s.d.Projeccio.InicialitzaProjeccio(s.d) : 1;
    return s;
}

// Tally for one projection: points compared and those within tolerance, then failures expected and
// those that happened.
struct Resum {
    int punts = 0, dins = 0, fallades = 0, fallen = 0;
    double maxim = 0;
};

TEST_F(ProvaPuntsProj, PROJTestPointsAgree)
{
    const std::vector<Linia> linies = LlegeixPunts();
    ASSERT_FALSE(linies.empty());
    std::map<std::string, Resum> resums;
    // The map sorts by name; this list keeps the order of the file for the printed table.
    std::vector<std::string> ordre;
    std::string operacio;
    // The current system and tolerance carry over from record to record, so the order of the
    // fixture's lines matters.
    Sistema s;
    double tolerancia = 0.001;
    for (const Linia& l : linies) {
        SCOPED_TRACE("line " + std::to_string(l.numero) + ": " + operacio);
        if (l.clau == "operacio") {
            operacio = l.camps.at(0);
            continue;
        }
        if (l.clau == "sistema") {
            s = FesSistemaDe(l);
            // A tolerance belongs to the system before it; each new one starts again from 1 mm.
            tolerancia = 0.001;
            if (!resums.count(s.nom))
                ordre.push_back(s.nom);
            continue;
        }
        if (l.clau == "tolerancia") {
            // Can only tighten the limit: 1e-6 is taken, 0.1 stays at 0.001.
            tolerancia = std::min(0.001, Nombres(l)[0]);
            continue;
        }
        Resum& r = resums[s.nom];
        if (l.clau == "falla_sistema" || l.clau == "falla_directa" || l.clau == "falla_inversa") {
            ++r.fallades;
            // A refused system satisfies all three failure records. Its steps may be null, so they
            // are called only when it did initialise.
            bool falla = s.inicialitzacio != 0;
            if (l.clau != "falla_sistema" && !falla) {
                const std::vector<double> v = Nombres(l);
                falla = (l.clau == "falla_directa" ? s.Directa(v[0], v[1], 0) : s.Inversa(v[0], v[1], 0)).r != 0;
            }
            EXPECT_TRUE(falla) << l.clau;
            r.fallen += falla;
            continue;
        }
        ASSERT_EQ(s.inicialitzacio, 0) << "the system does not initialise";
        const std::vector<double> v = Nombres(l);
        const bool tres = v.size() == 6;
        double error = INFINITY;
        int32_t resultat = 0;
        if (l.clau == "directa") {
            ASSERT_TRUE(v.size() == 4 || tres);
            // Four numbers are two coordinates and two expected ones, six add a third to each
            // side; n is the index of the first expected value.
            const size_t n = tres ? 3 : 2;
            const Punt p = s.Directa(v[0], v[1], tres ? v[2] : 0);
            resultat = p.r;
            error = std::hypot(p.x - v[n], p.y - v[n + 1], tres ? p.z - v[n + 2] : 0);
        } else if (l.clau == "inversa") {
            ASSERT_TRUE(v.size() == 4 || tres);
            const size_t n = tres ? 3 : 2;
            const Punt p = s.Inversa(v[0], v[1], tres ? v[2] : 0);
            resultat = p.r;
            // Degrees cannot be compared with a tolerance in metres, so the angular error is
            // turned into ground distance and combined with the height error.
            error = std::hypot(DistanciaTerreny(s.d.Elipsoide.SMAJORAXIS, p.x, p.y, v[n], v[n + 1]),
                               tres ? p.z - v[n + 2] : 0);
        } else if (l.clau == "anada_tornada") {
            ASSERT_EQ(v.size(), 3u);
            Punt p;
            p.x = v[0], p.y = v[1];
            // Each round starts from the previous result, so drift accumulates over v[2] rounds
            // and is measured against the starting point. The first nonzero result ends the loop.
            for (int i = 0; i < static_cast<int>(v[2]) && resultat == 0; ++i) {
                const Punt f = s.Directa(p.x, p.y, 0);
                p = s.Inversa(f.x, f.y, 0);
                resultat = f.r ? f.r : p.r;
            }
            error = DistanciaTerreny(s.d.Elipsoide.SMAJORAXIS, p.x, p.y, v[0], v[1]);
        } else {
            ADD_FAILURE() << "unknown record " << l.clau;
            continue;
        }
        ++r.punts;
        Maxim(r.maxim, error);
        const bool dins = resultat == 0 && error <= tolerancia;
        r.dins += dins;
        EXPECT_TRUE(dins) << l.clau << " result " << resultat << ", off by " << error << " m (tolerance "
                          << tolerancia << " m)";
    }
    Resum total;
    std::printf("%-30s %6s %8s %12s %9s\n", "projection", "points", "in 1 mm", "max err m", "failures");
    for (const std::string& nom : ordre) {
        const Resum& r = resums[nom];
        std::printf("%-30s %6d %8d %12.3g %5d/%-3d\n", nom.c_str(), r.punts, r.dins, r.maxim, r.fallen, r.fallades);
        total.punts += r.punts, total.dins += r.dins, total.fallades += r.fallades, total.fallen += r.fallen;
        Maxim(total.maxim, r.maxim);
    }
    std::printf("%d of %d expressible PROJ test points within 1 mm; %d of %d expected failures fail\n", total.dins,
                total.punts, total.fallen, total.fallades);
    // A fixture with no comparable points would otherwise pass without testing anything.
    EXPECT_GT(total.punts, 0);
}

}  // namespace
