/*
 * Measures on the ellipsoid: distances, azimuths and line lengths come from PROJ's geodesic
 * routines, loaded on first use, and areas from an equal-area cylindrical projection followed by a
 * plane area sum. Points are pairs of longitude and latitude in radians. The functions share the
 * state in MesuresElipsoide: PosaElipsoideMesures must run before lengths and meridian arcs, and
 * PreparaConstantsAreaElipsoide, which fills separate constants, before areas. Changing one set
 * does not update the other.
 */
#include "georef/mesures_elipsoide.h"

#include <geodesic.h>

#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "general/missatge.h"
#include "general/text.h"
#include "georef/datum_sr.h"
#include "missatges/general.h"
#include "general/biblioteca_sistema.h"

VX_DECLARA_CARREGA_BIBLIOTECA("proj", "Distances, lengths and areas on the ellipsoid (geodesics)", "recommended",
                              VX_PROJ_SONAME);

EstatMesuresElipsoide MesuresElipsoide;

namespace {

constexpr double A_ESFERA = 6378388.0;
constexpr double RF_ESFERA = 297;
constexpr double DOS_PI = 6.283185307179586;
constexpr double PI = 3.141592653589793;
// At or above this e2 the divisor 1 - e2 of the second eccentricity is nothing but rounding, or
// zero.
constexpr double E2_MAXIMA = 0.9999999999999998;
constexpr double RADIANS_A_GRAUS = 180 / PI, GRAUS_A_RADIANS = PI / 180;

EstatMesuresElipsoide& M() { return MesuresElipsoide; }

// Karney's routines, from PROJ: loaded at the first geodesic, so that a
// program that solves none does not map PROJ and the thirty libraries behind
// it at every start. The header's types are those of the library the build
// found, whose name (VX_PROJ_SONAME) changes when they do.
struct RutinesGeodesiques {
    decltype(&geod_init) init;
    decltype(&geod_inverse) inverse;
    decltype(&geod_polygon_init) polygon_init;
    decltype(&geod_polygon_addpoint) polygon_addpoint;
    decltype(&geod_polygon_compute) polygon_compute;
};

// Loaded once per process (never unloaded); null after message 9955 when
// they cannot be.
const RutinesGeodesiques* Rutines()
{
    static RutinesGeodesiques r{};
    // The initialiser runs once even with concurrent callers, and a failure is remembered too:
    // later calls return null without another attempt. The lambda fills r without capturing it
    // because r is static.
    static const bool carregades = CarregaBibliotecaSistemaOAvisa(
        VX_PROJ_SONAME, msg::No_puc_carregar_s_geodesiques_s, [](void* b, std::string& error) {
            return ResolFuncio(b, "geod_init", r.init, error) && ResolFuncio(b, "geod_inverse", r.inverse, error) &&
                   ResolFuncio(b, "geod_polygon_init", r.polygon_init, error) &&
                   ResolFuncio(b, "geod_polygon_addpoint", r.polygon_addpoint, error) &&
                   ResolFuncio(b, "geod_polygon_compute", r.polygon_compute, error);
        });
    return carregades ? &r : nullptr;
}

// Karney's constants for the current ellipsoid, made again whenever a or the
// flattening changes (module state like the ellipsoid itself); null before
// any ellipsoid is set.
struct GeodesicaElipsoide {
    geod_geodesic g{};
    // Values no accepted ellipsoid has, since Geodesica demands a > 0, so the first comparison
    // fails and the constants get made.
    double a = 0, f = -1;
};
GeodesicaElipsoide GeodesicaActual;

const geod_geodesic* Geodesica(const RutinesGeodesiques& rutines)
{
    const EstatMesuresElipsoide& m = M();
    if (!(m.a > 0))
        return nullptr;
    // An rf of 0 means no flattening and cannot be inverted; the semi-axes give it instead, 0 when
    // they are equal.
    const double f = m.rf != 0 ? 1 / m.rf : (m.a - m.b) / m.a;
    if (m.a != GeodesicaActual.a || f != GeodesicaActual.f) {
        rutines.init(&GeodesicaActual.g, m.a, f);
        GeodesicaActual.a = m.a;
        GeodesicaActual.f = f;
    }
    return &GeodesicaActual.g;
}

// A latitude in degrees for Karney's routines, which answer NaN beyond 90:
// a pole that rounding has pushed past 90 is brought back.
double LatitudGraus(double latitud)
{
    const double graus = latitud * RADIANS_A_GRAUS;
    // Only an excess below about 9e-13 degrees counts as rounding: 90.0000000000005 becomes 90,
    // while 91 passes unchanged and still ends as NaN.
    return std::fabs(graus) > 90 && std::fabs(graus) < 90 * (1 + 1e-14) ? std::copysign(90.0, graus) : graus;
}

// Summed in size_t, so that many parts together may exceed what a 32-bit count holds.
size_t TotalPunts(const uint32_t* n_punts, uint32_t n_parts)
{
    size_t total = 0;
    for (uint32_t i = 0; i < n_parts; ++i)
        total += n_punts[i];
    return total;
}

}  // namespace

// GeodesicaActual needs no reset here: Geodesica compares it with the state at each use.
void ReiniciaMesuresElipsoide() { MesuresElipsoide = EstatMesuresElipsoide(); }

// rf takes precedence over b, and with neither the figure is a sphere. Returns 1, with the state
// reset, when the semi-axes are refused.
int PosaElipsoideMesures(double a, const double* b, const double* rf)
{
    EstatMesuresElipsoide& m = M();
    // No polar semi-axis: no ellipsoid, nothing measured (as before any is
    // set) rather than negative or NaN lengths.
    const double b_donat = rf ? (*rf != 0 ? a - a / *rf : a) : b ? *b : a;
    if (!SemieixosPositius(a, b_donat)) {
        m = EstatMesuresElipsoide();
        return 1;
    }
    m.a = a;
    if (rf) {
        m.rf = *rf;
        m.b = m.rf != 0 ? a - a / m.rf : a;
    } else if (b) {
        m.b = *b;
        // First the flattening, then its inverse: a = 6378137 and b = 6356752.314 give 0.00335281,
        // so rf is about 298.257. Equal semi-axes leave 0, which the next block handles.
        m.rf = (a - m.b) / a;
        if (m.rf != 0)
            m.rf = 1 / m.rf;
    } else {
        m.b = a;
        m.rf = 0;
    }
    // Zero flattening is not kept: all three values are replaced, the caller's a included. This
    // must precede the calls below, which derive their constants from the final ones.
    if (m.rf == 0) {
        m.a = A_ESFERA;
        m.rf = RF_ESFERA;
        m.b = m.a - m.a / RF_ESFERA;
    }
    CalculaConstantsElipsoideMesures();
    CalculaExcentricitats(m.rf, &m.e2, &m.e4, &m.e6, nullptr, &m.SegonaExcentricitat);
    // No real latitude equals this, so the next DonaArcMeridia computes afresh instead of
    // returning the previous ellipsoid's arc.
    m.LatitudArc = 1e300;
    return 0;
}

void CalculaConstantsElipsoideMesures()
{
    EstatMesuresElipsoide& m = M();
    m.DosA = 2 * m.a;
    m.b2 = m.b * m.b;
    m.a2_b2 = m.a * m.a - m.b2;
}

// With f = 1 / rf, e2 is 2f - f^2: rf = 297 gives 0.00673401 - 0.00001134 = 0.00672267. An rf of 0
// gives zeros throughout, and null outputs are skipped.
void CalculaExcentricitats(double rf, double* e2, double* e4, double* e6, double* e8, double* segona)
{
    double x2 = 0, x4 = 0, x6 = 0, x8 = 0;
    if (rf != 0) {
        x2 = 2 / rf - (1 / rf) * (1 / rf);
        x4 = x2 * x2;
        x6 = x4 * x2;
        x8 = x4 * x4;
    }
    if (e2)
        *e2 = x2;
    if (e4)
        *e4 = x4;
    if (e6)
        *e6 = x6;
    if (e8)
        *e8 = x8;
    if (segona)
        *segona = rf == 0 || x2 >= E2_MAXIMA ? 0 : std::sqrt(x2 / (1 - x2));
}

int PreparaConstantsAreaElipsoide(double a, double rf)
{
    EstatMesuresElipsoide& m = M();
    double f = 0;
    if (rf == 0) {
        a = A_ESFERA;
        f = 1 / RF_ESFERA;
    } else {
        f = 1 / rf;
    }
    const double e2 = 2 * f - f * f;
    m.U_e2 = 1 - e2;
    m.e = std::sqrt(e2);
    m.U_2e = m.e != 0 ? 1 / (2 * m.e) : 0;
    m.AreaA = a;
    m.MigA = a * 0.5;
    return 0;
}

// Distance along the meridian from the equator to latitude f, by a series up to e6. At pi/2 the
// sine terms vanish and the first alone gives the quarter meridian, about 10002 km for a = 6378388
// and rf = 297. The last result is kept for repeated latitudes.
double DonaArcMeridia(double f)
{
    EstatMesuresElipsoide& m = M();
    if (f == m.LatitudArc)
        return m.Arc;
    m.LatitudArc = f;
    const double e2 = m.e2, e4 = m.e4, e6 = m.e6;
    m.Arc = m.a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * f -
                   (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * f) +
                   (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * f) - (35 * e6 / 3072) * std::sin(6 * f));
    return m.Arc;
}

// Distance from the centre to the point (a cos x, b sin x): a at x = 0, b at pi/2.
double DonaRadiElipseMeridiana(double x)
{
    const double c = std::cos(x);
    return std::sqrt(c * c * M().a2_b2 + M().b2);
}

double DonaAngleCentralEsfera(double l1, double f1, double l2, double f2)
{
    const double c = std::sin(f1) * std::sin(f2) + std::cos(f1) * std::cos(f2) * std::cos(l2 - l1);
    // For coincident points rounding can take c just above 1, where acos would give NaN.
    return c < 1 ? std::acos(c) : 0;
}

// Asking loads the library if nothing has yet, with the message on failure.
bool GeodesiquesDisponibles() { return Rutines() != nullptr; }

// Without an ellipsoid it gives distance and azimuth 0 and returns 0; without the library, NaN in
// both and returns 1. azimut may be null; max_iteracions has no effect.
int ResolGeodesicaInversa(const double* p1, const double* p2, double& distancia, double* azimut,
                          [[maybe_unused]] int max_iteracions)
{
    distancia = 0;
    double graus = 0;
    if (M().a > 0) {
        const RutinesGeodesiques* rutines = Rutines();
        if (!rutines) {
            distancia = std::numeric_limits<double>::quiet_NaN();
            if (azimut)
                *azimut = distancia;
            return 1;
        }
        // The routine takes latitude before longitude, the reverse of the order in p1 and p2.
        rutines->inverse(Geodesica(*rutines), LatitudGraus(p1[1]), p1[0] * RADIANS_A_GRAUS, LatitudGraus(p2[1]),
                         p2[0] * RADIANS_A_GRAUS, &distancia, &graus, nullptr);
    }
    if (azimut) {
        // Karney's azimuth is in [-180, 180] degrees; ours in [0, 2 pi).
        double alfa = graus * GRAUS_A_RADIANS + 0.0;
        // -90 degrees becomes 270. A tiny negative angle plus 2 pi can round to 2 pi itself, which
        // the last test turns into 0. The 0.0 added above clears a negative zero, which this
        // comparison would let through.
        if (alfa < 0)
            alfa += DOS_PI;
        *azimut = alfa < DOS_PI ? alfa : 0;
    }
    return 0;
}

// Fewer than two points measure 0; a library that cannot be loaded gives NaN, so the two cases
// stay distinct.
double DonaLongitudPoliliniaElipsoide(const double* punts, uint32_t n)
{
    // No ellipsoid set yet: nothing is measured.
    if (n < 2 || !(M().a > 0))
        return 0;
    const RutinesGeodesiques* rutines = Rutines();
    if (!rutines)
        return std::numeric_limits<double>::quiet_NaN();
    const geod_geodesic* g = Geodesica(*rutines);
    // Karney's polyline: the geodesic of each segment, summed without loss
    // (equal points add 0).
    geod_polygon linia;
    // The 1 asks for an open polyline: no closing side is added, and only the length is worked
    // out.
    rutines->polygon_init(&linia, 1);
    for (uint32_t i = 0; i < n; ++i) {
        const double* p = punts + 2 * static_cast<size_t>(i);
        rutines->polygon_addpoint(g, &linia, LatitudGraus(p[1]), p[0] * RADIANS_A_GRAUS);
    }
    double suma = 0;
    rutines->polygon_compute(g, &linia, 0, 1, nullptr, &suma);
    return suma;
}

// The parts lie one after another in punts, and the gaps between them are not measured. A NaN from
// one part makes the whole sum NaN.
double DonaLongitudPoliliniesElipsoide(const double* punts, const uint32_t* n_punts, uint32_t n_parts)
{
    double suma = 0;
    for (uint32_t i = 0; i < n_parts; ++i) {
        suma += DonaLongitudPoliliniaElipsoide(punts, n_punts[i]);
        punts += 2 * static_cast<size_t>(n_punts[i]);
    }
    return suma;
}

// Equal-area cylindrical projection: x grows with longitude alone, and y is scaled so that plane
// areas equal those on the ellipsoid. The angles come by value, so x and y may be the very
// variables that held them, as the in-place area does.
int ProjectaCilindreEquivalent(double& x, double& y, double longitud, double latitud)
{
    const EstatMesuresElipsoide& m = M();
    x = m.AreaA * longitud;
    const double s = std::sin(latitud);
    const double u = m.e * s;
    y = m.MigA * m.U_e2 * (s / (1 - u * u) - m.U_2e * std::log((1 - u) / (1 + u)));
    return 0;
}

// Signed shoelace sum: clockwise rings count positive, so holes wound the other way subtract. Each
// ring must repeat its first point, as no closing side is added. The square (0,0), (0,1), (1,1),
// (1,0), (0,0) sums to 2 and yields 1.
double DonaAreaAnells(const double* punts, const uint32_t* n_punts, uint32_t n_anells)
{
    double suma = 0;
    for (uint32_t i = 0; i < n_anells; ++i) {
        const uint32_t n = n_punts[i];
        // Written as j + 1 < n because n - 1 would wrap round for an empty ring.
        for (uint32_t j = 0; j + 1 < n; ++j) {
            const double* p = punts + 2 * static_cast<size_t>(j);
            suma += p[2] * p[1] - p[0] * p[3];
        }
        punts += 2 * static_cast<size_t>(n);
    }
    return suma / 2;
}

// Overwrites punts with projected coordinates, so a second call on the same array would project
// them again. Sides are straight in the projection, not geodesics.
double DonaAreaPoligonsElipsoideEnLloc(double* punts, const uint32_t* n_punts, uint32_t n_anells)
{
    const size_t total = TotalPunts(n_punts, n_anells);
    for (size_t i = 0; i < total; ++i) {
        double* p = punts + 2 * static_cast<size_t>(i);
        ProjectaCilindreEquivalent(p[0], p[1], p[0], p[1]);
    }
    return DonaAreaAnells(punts, n_punts, n_anells);
}

// Works on a copy to leave the caller's points intact; if memory runs out it shows the message and
// returns 0.
double DonaAreaPoligonsElipsoide(const double* punts, const uint32_t* n_punts, uint32_t n_anells)
{
    std::vector<double> copia;
    try {
        copia.assign(punts, punts + 2 * TotalPunts(n_punts, n_anells));
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
    return DonaAreaPoligonsElipsoideEnLloc(copia.data(), n_punts, n_anells);
}
