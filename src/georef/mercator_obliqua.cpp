// "Oblique_Mercator": Hotine's oblique Mercator on the ellipsoid, from a centre
// and the azimuth of the central line; u from the natural origin.
#include <algorithm>
#include <cmath>

#include "general/text.h"
#include "georef/projeccio_comu.h"

namespace {

// Below this size q, cos(b dl), b and w count as zero.
constexpr double PETIT = 2.9802322387695312e-06;

constexpr DefinicioParametre PARAMETRES_OMERC[] = {{"fi_0", 0},     {"lambda_c", 0}, {"azimuth_c", 0},
                                                   {"k_0", 0},      {"fals_est", 0}, {"fals_nord", 0}};

// Positions in PARAMETRES_OMERC: the two orders must agree, as values are read by these indexes.
enum ParametreOM { O_FI0, O_LAMBDAC, O_ALFAC, O_K0, O_FE, O_FN };
// O_N is the number of constants to reserve, so it must stay last.
enum ConstantOM { O_A, O_B, O_E, O_GAMMA0, O_LAMBDA0, O_N };

// Falls from large values near the south pole through 1 at the equator to 0 at the north pole.
// OMInversa gets the same quantity back as tt.
inline double TIsometrica(double fi, double e)
{
    const double esf = e * std::sin(fi);
    return std::tan(PI_4_SR - fi / 2) / std::pow((1 - esf) / (1 + esf), e / 2);
}

int32_t OMDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const double* k = p.Constants.data();
    const double a = k[O_A], b = k[O_B], g0 = k[O_GAMMA0];
    const double fi = entrada[1];
    sortida[2] = entrada[2];
    // q grows towards the north; s and t are the hyperbolic sine and cosine of its logarithm. A
    // tiny q is refused because 1 / q is needed.
    const double q = k[O_E] / std::pow(TIsometrica(fi, d.Elipsoide.Excentricitat), b);
    if (std::fabs(q) <= PETIT)
        return 1;
    const double s = (q - 1 / q) / 2, t = (q + 1 / q) / 2;
    const double dl = PortaLongitud(entrada[0] - k[O_LAMBDA0]);
    const double v = std::sin(b * dl);
    const double sg = std::sin(g0), cg = std::cos(g0);
    const double uu = (-v * cg + s * sg) / t;
    // uu = 1 would take the logarithm of 0 further down.
    if (IgualsFloat(uu, 1))
        return 1;
    double vv, u;
    // At the north pole uu tends to sin(g0), and (1 - sin g0) / (1 + sin g0) is the squared
    // tangent of pi/4 - g0/2, so neither the longitude nor q is needed.
    if (IgualsFloat(fi, PI_2_SR)) {
        vv = a / b * std::log(std::tan(PI_4_SR - g0 / 2));
        u = a * fi / b;
    } else if (IgualsFloat(fi, -PI_2_SR)) {
        vv = a / b * std::log(std::tan(PI_4_SR + g0 / 2));
        u = a * fi / b;
    } else {
        vv = a * std::log((1 - uu) / (1 + uu)) / (2 * b);
        const double cbl = std::cos(b * dl);
        u = std::fabs(cbl) > PETIT ? a * std::atan2(s * cg + v * sg, cbl) / b : a * b * dl;
    }
    const double alfa = p.Parametres[O_ALFAC].Valor;
    const double sa = std::sin(alfa), ca = std::cos(alfa);
    // Turns the offsets across (vv) and along (u) the central line into east and north: azimuth 0
    // gives vv and u, 90 degrees gives u and -vv.
    sortida[0] = vv * ca + u * sa + p.Parametres[O_FE].Valor;
    sortida[1] = u * ca - vv * sa + p.Parametres[O_FN].Valor;
    return 0;
}

int32_t OMInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const DescriptorElipsoide& el = d.Elipsoide;
    const double* k = p.Constants.data();
    const double a = k[O_A], b = k[O_B], g0 = k[O_GAMMA0];
    const double alfa = p.Parametres[O_ALFAC].Valor;
    const double sa = std::sin(alfa), ca = std::cos(alfa);
    const double x = entrada[0] - p.Parametres[O_FE].Valor, y = entrada[1] - p.Parametres[O_FN].Valor;
    // The same rotation backwards, once the false origin is removed.
    const double vv = x * ca - y * sa, u = y * ca + x * sa;
    const double q = std::exp(-b * vv / a);
    const double s = (q - 1 / q) / 2, t = (q + 1 / q) / 2;
    const double v = std::sin(b * u / a);
    const double sg = std::sin(g0), cg = std::cos(g0);
    const double uu = (v * cg + s * sg) / t;
    sortida[2] = entrada[2];
    // This is the north pole, where the longitude is arbitrary and 1 - uu would divide by zero
    // below.
    if (IgualsFloat(uu, 1)) {
        sortida[0] = k[O_LAMBDA0];
        sortida[1] = PI_2_SR;
        return 0;
    }
    const double tt = std::pow(k[O_E] / std::sqrt((1 + uu) / (1 - uu)), 1 / b);
    const double chi = PI_2_SR - 2 * std::atan(tt);
    sortida[0] = PortaLongitud(k[O_LAMBDA0] - std::atan2(s * cg - v * sg, std::cos(b * u / a)) / b);
    const double e2 = el.Excentricitat2, e4 = el.Excentricitat4, e6 = el.Excentricitat6, e8 = el.Excentricitat8;
    // A series from the conformal latitude chi to the geodetic one, in place of iteration. Its
    // sines vanish at the equator and the poles, which stay where they are.
    sortida[1] = chi + (e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360) * std::sin(2 * chi) +
                 (7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520) * std::sin(4 * chi) +
                 (7 * e6 / 120 + 81 * e8 / 1120) * std::sin(6 * chi) + (4279 * e8 / 161280) * std::sin(8 * chi);
    return 0;
}

int32_t InicialitzaOM(DescriptorSistemaReferencia& d)
{
    if (ComencaInicialitzacio<PARAMETRES_OMERC>(d, FiguraProjeccio::NomesEllipsoide))
        return 1;
    DescriptorProjeccio& p = d.Projeccio;
    const DescriptorElipsoide& el = d.Elipsoide;
    // The sines and cosines below, and both steps later, need these three in radians; k_0 and the
    // false origin keep their units.
    ParametresARadians(p, {O_FI0, O_LAMBDAC, O_ALFAC});
    if (ReservaConstants(p, O_N))
        return 1;
    double* k = p.Constants.data();
    const double fi0 = p.Parametres[O_FI0].Valor, lc = p.Parametres[O_LAMBDAC].Valor;
    const double alfa = p.Parametres[O_ALFAC].Valor, k0 = p.Parametres[O_K0].Valor;
    const double a = el.SMAJORAXIS, e = el.Excentricitat, e2 = el.Excentricitat2;
    const double sf0 = std::sin(fi0), cf0 = std::cos(fi0);
    const double b = std::sqrt(1 + e2 * cf0 * cf0 * cf0 * cf0 / (1 - e2));
    if (std::fabs(b) <= PETIT)
        return 1;
    const double w = 1 - e2 * sf0 * sf0;
    if (std::fabs(w) <= PETIT)
        return 1;
    k[O_B] = b;
    k[O_A] = a * b * k0 * std::sqrt(1 - e2) / w;
    const double t0 = TIsometrica(fi0, e);
    double dd = b * std::sqrt(1 - e2) / (cf0 * std::sqrt(w));
    // At fi_0 = 0, b is 1 / sqrt(1 - e2) and dd is exactly 1 on paper, but rounding can leave it
    // just under. Raising it keeps the square roots below real and the arcsine's argument within
    // range.
    if (dd * dd < 1)
        dd = 1;
    // The two forms are reciprocals, since their product is dd^2 - (dd^2 - 1) = 1; the hemisphere
    // of the centre chooses between them.
    const double f = fi0 > 0 ? dd + std::sqrt(dd * dd - 1) : dd - std::sqrt(dd * dd - 1);
    k[O_E] = f * std::pow(t0, b);
    k[O_GAMMA0] = std::asin(std::sin(alfa) / dd);
    // The tangent has no usable value at 90 degrees, hence the separate case.
    if (IgualsFloat(k[O_GAMMA0], PI_2_SR)) {
        k[O_LAMBDA0] = lc;
    } else {
        const double g = (f - 1 / f) / 2;
        // Clamped because rounding may push the product past 1. With fi_0 = 0, f is 1 and g is 0,
        // so the origin's longitude is lambda_c itself.
        k[O_LAMBDA0] = lc - std::asin(std::clamp(g * std::tan(k[O_GAMMA0]), -1.0, 1.0)) / b;
    }
    GuardaPassos(p, OMInversa, OMDirecta);
    return 0;
}

std::string DescriuOM(const DescriptorProjeccio& p)
{
    // InicialitzaOM left the angles in radians, so they are turned back into degrees here.
    return FormataCadena("fi_0: %.3f, lambda_c: %.3f, azimuth_c: %.3f, k_0: %.3f\nfals est: %.2f, fals nord: %.2f\n",
                         ValorParametre(p, O_FI0) * RADIANS_A_GRAUS, ValorParametre(p, O_LAMBDAC) * RADIANS_A_GRAUS,
                         ValorParametre(p, O_ALFAC) * RADIANS_A_GRAUS, ValorParametre(p, O_K0),
                         ValorParametre(p, O_FE), ValorParametre(p, O_FN));
}

}  // namespace

const FuncionsProjeccio FuncionsMercatorObliqua = FuncionsDe<PARAMETRES_OMERC>(DescriuOM, InicialitzaOM);
