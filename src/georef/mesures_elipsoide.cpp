#include "georef/mesures_elipsoide.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "general/missatge.h"

EstatMesuresElipsoide MesuresElipsoide;

namespace {

constexpr double A_ESFERA = 6378388.0;
constexpr double RF_ESFERA = 297;
constexpr double PI_2 = 1.5707963267948966;
constexpr double DOS_PI = 6.283185307179586;
constexpr double PI = 3.141592653589793;
constexpr double E2_MAXIMA = 0.9999999999999998;
constexpr double TOLERANCIA_ITERACIO = 1.5e-9;
constexpr int ITERACIONS_POLILINIA = 16;

EstatMesuresElipsoide& M() { return MesuresElipsoide; }

double Geodesica(const double* p1, const double* p2)
{
    double d = 0;
    ResolGeodesicaInversa(p1, p2, d, nullptr, ITERACIONS_POLILINIA);
    return d;
}

size_t TotalPunts(const uint32_t* n_punts, uint32_t n_parts)
{
    size_t total = 0;
    for (uint32_t i = 0; i < n_parts; ++i)
        total += n_punts[i];
    return total;
}

}  // namespace

void ReiniciaMesuresElipsoide() { MesuresElipsoide = EstatMesuresElipsoide(); }

void PosaElipsoideMesures(double a, const double* b, const double* rf)
{
    EstatMesuresElipsoide& m = M();
    m.a = a;
    if (rf) {
        m.rf = *rf;
        m.b = m.rf != 0 ? a - a / m.rf : a;
    } else if (b) {
        m.b = *b;
        m.rf = (a - m.b) / a;
        if (m.rf != 0)
            m.rf = 1 / m.rf;
    } else {
        m.b = a;
        m.rf = 0;
    }
    if (m.rf == 0) {
        m.a = A_ESFERA;
        m.rf = RF_ESFERA;
        m.b = m.a - m.a / RF_ESFERA;
    }
    CalculaConstantsElipsoideMesures();
    CalculaExcentricitats(m.rf, &m.e2, &m.e4, &m.e6, nullptr, &m.SegonaExcentricitat);
    m.LatitudArc = 1e300;
}

void CalculaConstantsElipsoideMesures()
{
    EstatMesuresElipsoide& m = M();
    m.DosA = 2 * m.a;
    m.b2 = m.b * m.b;
    m.a2_b2 = m.a * m.a - m.b2;
}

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

double DonaRadiElipseMeridiana(double x)
{
    const double c = std::cos(x);
    return std::sqrt(c * c * M().a2_b2 + M().b2);
}

double DonaAngleCentralEsfera(double l1, double f1, double l2, double f2)
{
    const double c = std::sin(f1) * std::sin(f2) + std::cos(f1) * std::cos(f2) * std::cos(l2 - l1);
    return c < 1 ? std::acos(c) : 0;
}

int ResolGeodesicaInversa(const double* p1, const double* p2, double& distancia, double* azimut, int max_iteracions)
{
    const EstatMesuresElipsoide& m = M();
    const double a = m.a, b = m.b, e2 = m.e2, e4 = m.e4;
    const double b1 = std::atan2(b * std::tan(p1[1]), a);
    const double b2 = std::atan2(b * std::tan(p2[1]), a);
    // The short way round: across the antimeridian the difference is
    // brought into [-pi, pi], else the correction would run the wrong way.
    double L = p2[0] - p1[0];
    if (L > PI || L < -PI)
        L = std::remainder(L, DOS_PI);
    const double bm = (b1 + b2) / 2, db = (b1 - b2) / 2;
    const double sb1 = std::sin(b1), cb1 = std::cos(b1), sb2 = std::sin(b2), cb2 = std::cos(b2);
    double lambda = L, alfa = 0, sigma1 = 0, theta = 0, sigma = 0;
    for (int i = 0;;) {
        const double t = std::tan(lambda / 2);
        alfa = std::atan2(std::sin(db), std::cos(bm) * t) + std::atan2(std::cos(db), std::sin(bm) * t);
        sigma1 = std::atan2(std::tan(b1), std::cos(alfa));
        const double ss1 = std::sin(sigma1);
        if (sb1 == 0 || ss1 == 0) {
            // Starting on the equator the ratio is 0 / 0: the line crosses
            // the equator there with the azimuth it starts with (Clairaut).
            theta = std::asin(std::min(1.0, std::fabs(cb1 * std::sin(alfa))));
        } else {
            const double q = sb1 / ss1;
            theta = q < -1 ? PI : q > 1 ? 0 : std::acos(q);
        }
        const double c = std::cos(lambda) * cb2 * cb1 + sb2 * sb1;
        sigma = c < -1 ? PI : c > 1 ? 0 : std::acos(c);
        const double st = std::sin(theta), ct2 = std::cos(theta) * std::cos(theta);
        const double d1 = e2 * st * sigma * (0.5 + e2 / 8 - e2 * ct2 / 16);
        const double d2 = e4 * st * ct2 * std::sin(sigma) * std::cos(2 * sigma1 + sigma) / 16;
        const double nou = L > 0 ? L + d1 + d2 : L - d1 - d2;
        ++i;
        const bool prou = i >= max_iteracions || std::fabs(nou - lambda) <= TOLERANCIA_ITERACIO;
        lambda = nou;
        if (prou)
            break;
    }
    if (azimut)
        *azimut = alfa < 0 ? alfa + DOS_PI : alfa;
    const double k = (m.SegonaExcentricitat * std::cos(theta)) * (m.SegonaExcentricitat * std::cos(theta));
    distancia = b * sigma * (1 + k / 4 - 3 * k * k / 64) -
                b * std::sin(sigma) * std::cos(2 * sigma1 + sigma) * (k / 4 - k * k / 16) -
                b * std::sin(2 * sigma) * std::cos(2 * sigma + 4 * sigma1) * (k * k / 128);
    return 0;
}

double DonaLongitudPoliliniaElipsoide(const double* punts, uint32_t n)
{
    const EstatMesuresElipsoide& m = M();
    // No ellipsoid set yet: nothing is measured.
    if (n < 2 || m.a == 0)
        return 0;
    const double* anterior = punts;
    double arc_anterior = DonaArcMeridia(anterior[1]);
    bool arc_valid = true;
    double suma = 0;
    for (uint32_t i = 1; i < n; ++i) {
        const double* p = punts + 2 * static_cast<size_t>(i);
        const double l = p[0], f = p[1];
        if (l == anterior[0] && f == anterior[1])
            continue;
        double d = 0;
        if (std::fabs(anterior[0] - l) >= DIFERENCIA_LONGITUD_ITERACIO) {
            d = Geodesica(anterior, p);
            arc_valid = false;
        } else {
            const double sf = std::sin(f);
            const double w = std::sqrt(1 - m.e2 * sf * sf);
            if (!arc_valid)
                arc_anterior = DonaArcMeridia(anterior[1]);
            const double arc = DonaArcMeridia(f);
            const double dx = std::cos(f) * (l - anterior[0]) * m.a / w;
            double dy = arc - arc_anterior;
            if (f != PI_2 && f != -PI_2)
                dy += std::tan(f) * dx * dx * w / (2 * m.a);
            d = std::sqrt(dx * dx + dy * dy);
            arc_anterior = arc;
            arc_valid = true;
            // The local formula drifts with length: a long segment is solved.
            if (d > LONGITUD_MAXIMA_APROXIMACIO_LOCAL)
                d = Geodesica(anterior, p);
        }
        suma += d;
        anterior = p;
    }
    return suma;
}

double DonaLongitudPoliliniesElipsoide(const double* punts, const uint32_t* n_punts, uint32_t n_parts)
{
    double suma = 0;
    for (uint32_t i = 0; i < n_parts; ++i) {
        suma += DonaLongitudPoliliniaElipsoide(punts, n_punts[i]);
        punts += 2 * static_cast<size_t>(n_punts[i]);
    }
    return suma;
}

int ProjectaCilindreEquivalent(double& x, double& y, double longitud, double latitud)
{
    const EstatMesuresElipsoide& m = M();
    x = m.AreaA * longitud;
    const double s = std::sin(latitud);
    const double u = m.e * s;
    y = m.MigA * m.U_e2 * (s / (1 - u * u) - m.U_2e * std::log((1 - u) / (1 + u)));
    return 0;
}

double DonaAreaAnells(const double* punts, const uint32_t* n_punts, uint32_t n_anells)
{
    double suma = 0;
    for (uint32_t i = 0; i < n_anells; ++i) {
        const uint32_t n = n_punts[i];
        for (uint32_t j = 0; j + 1 < n; ++j) {
            const double* p = punts + 2 * static_cast<size_t>(j);
            suma += p[2] * p[1] - p[0] * p[3];
        }
        punts += 2 * static_cast<size_t>(n);
    }
    return suma / 2;
}

double DonaAreaPoligonsElipsoideEnLloc(double* punts, const uint32_t* n_punts, uint32_t n_anells)
{
    const size_t total = TotalPunts(n_punts, n_anells);
    for (size_t i = 0; i < total; ++i) {
        double* p = punts + 2 * static_cast<size_t>(i);
        ProjectaCilindreEquivalent(p[0], p[1], p[0], p[1]);
    }
    return DonaAreaAnells(punts, n_punts, n_anells);
}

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
