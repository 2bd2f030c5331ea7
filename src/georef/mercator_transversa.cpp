// "UTM" and "Transverse_Mercator", both on the ellipsoid only, both by
// Krüger's series in the third flattening n to order 6 (Karney, "Transverse
// Mercator with an accuracy of a few nanometers", 2011): errors of nanometres
// within 4000 km of the central meridian, and still below a millimetre far
// beyond a zone, where the older power series in the longitude drift by
// metres.
#include <algorithm>
#include <cmath>
#include <complex>

#include "general/text.h"
#include "georef/projeccio_comu.h"

namespace {

// Points farther than this from the central meridian are written but flagged.
constexpr double MAXIM_DISTANCIA_MERIDIA = 40 * GRAUS_A_RADIANS;
constexpr double FALS_EST_UTM = 500000;

// --- Krüger's series -----------------------------------------------------------

// A block of constants: k0 times the rectifying radius A, the six alpha and
// six beta coefficients, and k0 A times the rectifying latitude of the origin.
enum ConstantKruger { KR_A, KR_ALFA, KR_BETA = KR_ALFA + 6, KR_ORIGEN = KR_BETA + 6, KR_N = KR_ORIGEN + 1 };

// The sum of c[j - 1] sin(2 j z) for j = 1..6, by Clenshaw's recurrence; on a
// complex z its real part is the sum of sin(2 j xi) cosh(2 j eta) and its
// imaginary part that of cos(2 j xi) sinh(2 j eta).
std::complex<double> SumaSinus(const double* c, std::complex<double> z)
{
    // sin 2z and cos 2z from one sine, cosine and exponential: the complex
    // functions would each work out all of them again.
    const double x = 2 * z.real(), y = 2 * z.imag(), t = std::expm1(std::fabs(y));
    const double s = std::sin(x), co = std::cos(x), u = 1 / (1 + t);
    const double sh = std::copysign(0.5 * t * (1 + u), y), ch = 0.5 * t * (1 + u) + u;
    const std::complex<double> sin_2z(s * ch, co * sh), w(2 * co * ch, -2 * s * sh);
    std::complex<double> b1 = 0, b2 = 0;
    for (int j = 5; j >= 0; --j) {
        const std::complex<double> b = c[j] + w * b1 - b2;
        b2 = b1;
        b1 = b;
    }
    return b1 * sin_2z;
}

// sqrt(a^2 + b^2) where neither square can overflow (a tangent of a latitude
// stays below 1e17): the library's hypot guards against that at a cost.
inline double Hipot(double a, double b) { return std::sqrt(a * a + b * b); }

// tan of the conformal latitude from tan of the geographic latitude.
double TauConforme(double tau, double e)
{
    const double s = std::sinh(e * std::atanh(e * tau / Hipot(1.0, tau)));
    return tau * Hipot(1.0, s) - s * Hipot(1.0, tau);
}

// Its inverse, by Newton's method from tau' / (1 - e^2); it converges in two
// or three steps.
double TauGeografica(double tau_c, double e)
{
    if (!std::isfinite(tau_c))
        return tau_c;
    const double e2m = 1 - e * e;
    double tau = tau_c / e2m;
    for (int i = 0; i < 6; ++i) {
        const double t = TauConforme(tau, e);
        const double dt = (tau_c - t) * (1 + e2m * tau * tau) / (e2m * Hipot(1.0, tau) * Hipot(1.0, t));
        tau += dt;
        if (!(std::fabs(dt) >= 1e-12 * std::max(1.0, std::fabs(tau))))
            break;
    }
    return tau;
}

// x and y (less the origin's) of a point dl from the central meridian.
void KrugerDirecta(const double* k, double e, double fi, double dl, double& x, double& y)
{
    const double tau_c = TauConforme(std::tan(fi), e), cl = std::cos(dl);
    const std::complex<double> z(std::atan2(tau_c, cl), std::asinh(std::sin(dl) / Hipot(tau_c, cl)));
    const std::complex<double> w = z + SumaSinus(k + KR_ALFA, z);
    x = k[KR_A] * w.imag();
    y = k[KR_A] * w.real() - k[KR_ORIGEN];
}

// Latitude and longitude from the central meridian of x and y (less the
// origin's).
void KrugerInversa(const double* k, double e, double x, double y, double& fi, double& dl)
{
    const std::complex<double> w((y + k[KR_ORIGEN]) / k[KR_A], x / k[KR_A]);
    const std::complex<double> z = w - SumaSinus(k + KR_BETA, w);
    const double sh = std::sinh(z.imag()), c = std::cos(z.real());
    dl = std::atan2(sh, c);
    fi = std::atan(TauGeografica(std::sin(z.real()) / Hipot(sh, c), e));
}

void PreparaKruger(double* k, const DescriptorElipsoide& el, double k0, double fi0)
{
    const double r = std::sqrt(1 - el.Excentricitat2);
    const double n = (1 - r) / (1 + r), n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
    k[KR_A] = k0 * el.SMAJORAXIS / (1 + n) * (1 + n2 / 4 + n4 / 64 + n6 / 256);
    double* alfa = k + KR_ALFA;
    alfa[0] = n / 2 - 2 * n2 / 3 + 5 * n3 / 16 + 41 * n4 / 180 - 127 * n5 / 288 + 7891 * n6 / 37800;
    alfa[1] = 13 * n2 / 48 - 3 * n3 / 5 + 557 * n4 / 1440 + 281 * n5 / 630 - 1983433 * n6 / 1935360;
    alfa[2] = 61 * n3 / 240 - 103 * n4 / 140 + 15061 * n5 / 26880 + 167603 * n6 / 181440;
    alfa[3] = 49561 * n4 / 161280 - 179 * n5 / 168 + 6601661 * n6 / 7257600;
    alfa[4] = 34729 * n5 / 80640 - 3418889 * n6 / 1995840;
    alfa[5] = 212378941 * n6 / 319334400;
    double* beta = k + KR_BETA;
    beta[0] = n / 2 - 2 * n2 / 3 + 37 * n3 / 96 - n4 / 360 - 81 * n5 / 512 + 96199 * n6 / 604800;
    beta[1] = n2 / 48 + n3 / 15 - 437 * n4 / 1440 + 46 * n5 / 105 - 1118711 * n6 / 3870720;
    beta[2] = 17 * n3 / 480 - 37 * n4 / 840 - 209 * n5 / 4480 + 5569 * n6 / 90720;
    beta[3] = 4397 * n4 / 161280 - 11 * n5 / 504 - 830251 * n6 / 7257600;
    beta[4] = 4583 * n5 / 161280 - 108847 * n6 / 3991680;
    beta[5] = 20648693 * n6 / 638668800;
    k[KR_ORIGEN] = 0;
    double x, y;
    KrugerDirecta(k, el.Excentricitat, fi0, 0, x, y);
    k[KR_ORIGEN] = y;
}

// 1 when a longitude from the central meridian lies beyond the flagged
// distance, or a result is no number.
int32_t ForaDeDomini(double dl, double u, double v)
{
    return std::fabs(dl) > MAXIM_DISTANCIA_MERIDIA || !std::isfinite(u) || !std::isfinite(v) ? 1 : 0;
}

// --- UTM ---------------------------------------------------------------------

constexpr DefinicioParametre PARAMETRES_UTM[] = {{"c_tissot", 0.9996}, {"zone", 31}, {"hemisphere", 0}};

// The first twelve keep the layout of the meridian-arc series that UTM used
// before Krüger's series (the steps still read constants 9 to 11); the
// series' block follows.
enum ConstantUTM {
    U_AK0, U_BK0, U_A, U_B2, U_C4, U_D6, U_PRIMER, U_M, U_INV_A2B2, U_FALS_NORD, U_LAMBDA0, U_NORD_MAX, U_KRUGER,
    U_N = U_KRUGER + KR_N
};

bool EnvolupantBuida(const Envolupant& e)
{
    return !(e.MinX <= e.MaxX && e.MinY <= e.MaxY) || std::fabs(e.MinX) >= ENVOLUPANT_NO_POSAT ||
           std::fabs(e.MaxX) >= ENVOLUPANT_NO_POSAT || std::fabs(e.MinY) >= ENVOLUPANT_NO_POSAT ||
           std::fabs(e.MaxY) >= ENVOLUPANT_NO_POSAT;
}

bool EsAuto(double v) { return std::isinf(v) && v < 0; }

// The zone whose central meridian (an odd multiple of 3 degrees) is nearest.
double ZonaDeLongitud(double l)
{
    long p = std::lround(l / 3) * 3;
    if (p % 2 == 0)
        p = p > l ? p - 3 : p + 3;
    return p >= 0 ? static_cast<double>((p + 3) / 6 + 30) : static_cast<double>((p - 3) / 6 + 31);
}

int32_t UTMDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double* k = d.Projeccio.Constants.data();
    const DescriptorElipsoide& el = d.Elipsoide;
    const double fi = entrada[1];
    sortida[2] = entrada[2];
    if (fi <= -PI_2_SR || fi >= PI_2_SR) {
        sortida[0] = FALS_EST_UTM;
        sortida[1] = (fi > 0 ? k[U_NORD_MAX] : -k[U_NORD_MAX]) + k[U_FALS_NORD];
        return 0;
    }
    const double dl = PortaLongitud(entrada[0] - k[U_LAMBDA0]);
    double x, y;
    KrugerDirecta(k + U_KRUGER, el.Excentricitat, fi, dl, x, y);
    sortida[0] = FALS_EST_UTM + x;
    sortida[1] = y + k[U_FALS_NORD];
    return ForaDeDomini(dl, x, y);
}

int32_t UTMInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double* k = d.Projeccio.Constants.data();
    const DescriptorElipsoide& el = d.Elipsoide;
    const double h = entrada[0] - FALS_EST_UTM;
    const double y = entrada[1] - k[U_FALS_NORD];
    entrada[1] = y;
    sortida[2] = entrada[2];
    if (y > k[U_NORD_MAX] || y < -k[U_NORD_MAX]) {
        sortida[0] = 0;
        sortida[1] = y > 0 ? PI_2_SR : -PI_2_SR;
        return 1;
    }
    if (h > 20000000 || h < -20000000) {
        sortida[0] = h > 0 ? PI_SR : -PI_SR;
        sortida[1] = 0;
        return 1;
    }
    double lat, dl;
    KrugerInversa(k + U_KRUGER, el.Excentricitat, h, y, lat, dl);
    sortida[0] = PortaLongitud(k[U_LAMBDA0] + dl);
    sortida[1] = lat;
    return ForaDeDomini(dl, lat, dl);
}

int32_t InicialitzaUTM(DescriptorSistemaReferencia& d)
{
    if (ComencaInicialitzacio<PARAMETRES_UTM>(d, FiguraProjeccio::NomesEllipsoide) ||
        ReservaConstants(d.Projeccio, U_N))
        return 1;
    DescriptorProjeccio& p = d.Projeccio;
    const DescriptorElipsoide& el = d.Elipsoide;
    double* k = p.Constants.data();
    const double k0 = p.Parametres[0].Valor;
    const double e2 = el.Excentricitat2, e4 = e2 * e2, e6 = e4 * e2, e8 = e4 * e4, e10 = e8 * e2;
    k[U_AK0] = el.SMAJORAXIS * k0;
    k[U_BK0] = el.SemieixMenor * k0;
    k[U_A] = 1 + 3.0 / 4 * e2 + 45.0 / 64 * e4 + 175.0 / 256 * e6 + 11025.0 / 16384 * e8 + 43659.0 / 65536 * e10;
    k[U_B2] = (3.0 / 4 * e2 + 15.0 / 16 * e4 + 525.0 / 512 * e6 + 2205.0 / 2048 * e8 + 72765.0 / 65536 * e10) / 2;
    k[U_C4] = (15.0 / 64 * e4 + 105.0 / 256 * e6 + 2205.0 / 4096 * e8 + 10395.0 / 16384 * e10) / 4;
    k[U_D6] = (35.0 / 512 * e6 + 315.0 / 2048 * e8 + 31185.0 / 131072 * e10) / 6;
    k[U_PRIMER] = 2 / (k[U_AK0] + k[U_BK0]);
    k[U_M] = (1 - e2) * k[U_AK0];
    k[U_INV_A2B2] = 1 / (el.SMAJORAXIS * el.SMAJORAXIS + el.SemieixMenor * el.SemieixMenor);
    k[U_NORD_MAX] = (k[U_AK0] + k[U_BK0]) * PI_SR / 4 - 1300;
    PreparaKruger(k + U_KRUGER, el, k0, 0);

    const Envolupant& ambit = p.AmbitProjeccio;
    const bool buida = EnvolupantBuida(ambit);
    double& zona = p.Parametres[1].Valor;
    if (EsAuto(zona))
        zona = ZonaDeLongitud(buida ? 0.0 : (ambit.MinX + ambit.MaxX) / 2 * RADIANS_A_GRAUS);
    if (zona <= 0)
        zona = 1;
    else if (zona > 60)
        zona = 60;
    k[U_LAMBDA0] = (zona > 30 ? (zona - 31) * 6 + 3 : (zona - 30) * 6 - 3) * GRAUS_A_RADIANS;
    double& hemisferi = p.Parametres[2].Valor;
    if (EsAuto(hemisferi))
        hemisferi = (buida ? 0.0 : (ambit.MinY + ambit.MaxY) / 2 * RADIANS_A_GRAUS) >= 0 ? 0 : 1;
    k[U_FALS_NORD] = hemisferi == 1 ? 10000000 : 0;
    GuardaPassos(p, UTMInversa, UTMDirecta);
    return 0;
}

std::string DescriuUTM(const DescriptorProjeccio& p) { return FormataCadena("c_tissot: %.4f\n", ValorParametre(p, 0)); }

// --- Transverse_Mercator -----------------------------------------------------

constexpr DefinicioParametre PARAMETRES_TM[] = {
    {"lambda_0", 0}, {"fi_0", 0}, {"c_tissot", 1}, {"fals_est", 0}, {"fals_nord", 0}};

enum ParametreTM { T_LAMBDA0, T_FI0, T_K0, T_FE, T_FN };
// The first five keep the layout of Snyder's series, used before Krüger's;
// the series' block follows.
enum ConstantTM { T_M0, T_E1, T_E1_2, T_E1_3, T_E1_4, T_KRUGER, T_N = T_KRUGER + KR_N };

// Snyder's meridian distance.
inline double DistanciaMeridiana(const DescriptorElipsoide& el, double fi)
{
    const double e2 = el.Excentricitat2, e4 = el.Excentricitat4, e6 = el.Excentricitat6;
    return el.SMAJORAXIS * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * fi -
                            (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * fi) +
                            (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * fi) - (35 * e6 / 3072) * std::sin(6 * fi));
}

int32_t TMDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const double dl = PortaLongitud(entrada[0] - p.Parametres[T_LAMBDA0].Valor);
    double x, y;
    KrugerDirecta(p.Constants.data() + T_KRUGER, d.Elipsoide.Excentricitat, entrada[1], dl, x, y);
    sortida[0] = x + p.Parametres[T_FE].Valor;
    sortida[1] = y + p.Parametres[T_FN].Valor;
    sortida[2] = entrada[2];
    return ForaDeDomini(dl, x, y);
}

int32_t TMInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const double x = entrada[0] - p.Parametres[T_FE].Valor;
    const double y = entrada[1] - p.Parametres[T_FN].Valor;
    entrada[0] = x;
    entrada[1] = y;
    sortida[2] = entrada[2];
    double lat, dl;
    KrugerInversa(p.Constants.data() + T_KRUGER, d.Elipsoide.Excentricitat, x, y, lat, dl);
    sortida[0] = PortaLongitud(p.Parametres[T_LAMBDA0].Valor + dl);
    sortida[1] = lat;
    return ForaDeDomini(dl, lat, dl);
}

int32_t InicialitzaTM(DescriptorSistemaReferencia& d)
{
    if (ComencaInicialitzacio<PARAMETRES_TM>(d, FiguraProjeccio::NomesEllipsoide))
        return 1;
    DescriptorProjeccio& p = d.Projeccio;
    ParametresARadians(p, {T_LAMBDA0, T_FI0});
    if (ReservaConstants(p, T_N))
        return 1;
    double* k = p.Constants.data();
    const double r = std::sqrt(1 - d.Elipsoide.Excentricitat2);
    const double e1 = (1 - r) / (1 + r);
    k[T_E1] = e1;
    k[T_E1_2] = e1 * e1;
    k[T_E1_3] = e1 * e1 * e1;
    k[T_E1_4] = e1 * e1 * e1 * e1;
    k[T_M0] = DistanciaMeridiana(d.Elipsoide, p.Parametres[T_FI0].Valor);
    PreparaKruger(k + T_KRUGER, d.Elipsoide, p.Parametres[T_K0].Valor, p.Parametres[T_FI0].Valor);
    GuardaPassos(p, TMInversa, TMDirecta);
    return 0;
}

std::string DescriuTM(const DescriptorProjeccio& p)
{
    return FormataCadena("lambda_0: %.3f, fi_0: %.3f, c_tissot: %.7f\nfals est: %.2f, fals nord: %.2f\n",
                         ValorParametre(p, T_LAMBDA0) * RADIANS_A_GRAUS, ValorParametre(p, T_FI0) * RADIANS_A_GRAUS,
                         ValorParametre(p, T_K0), ValorParametre(p, T_FE), ValorParametre(p, T_FN));
}

}  // namespace

const FuncionsProjeccio FuncionsUTM = FuncionsDe<PARAMETRES_UTM>(DescriuUTM, InicialitzaUTM);
const FuncionsProjeccio FuncionsMercatorTransversa = FuncionsDe<PARAMETRES_TM>(DescriuTM, InicialitzaTM);
