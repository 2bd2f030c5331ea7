// "UTM" and "Transverse_Mercator", both on the ellipsoid only, both by
// Krüger's series in the third flattening n to order 6 (Karney, "Transverse
// Mercator with an accuracy of a few nanometers", 2011): errors of nanometres
// within 4000 km of the central meridian, and still below a millimetre far
// beyond a zone, where the older power series in the longitude drift by
// metres. PROJ's default tmerc (Poder and Engsager's) is the same series to
// the same order: the two agree to the poles.
#include <algorithm>
#include <cmath>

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

// sin(2 j z) is sin 2z times the Chebyshev polynomial U(j - 1) of cos 2z, so
// the sum of c[j - 1] sin(2 j z), j = 1..6, is sin 2z times a polynomial of
// degree 5 in cos 2z: its coefficients into p. Summed by Estrin's scheme, the
// chain of dependent operations is half as long as Clenshaw's recurrence.
void PolinomiSinus(const double* c, double* p)
{
    p[0] = c[0] - c[2] + c[4];
    p[1] = 2 * c[1] - 4 * c[3] + 6 * c[5];
    p[2] = 4 * c[2] - 12 * c[4];
    p[3] = 8 * c[3] - 32 * c[5];
    p[4] = 16 * c[4];
    p[5] = 32 * c[5];
}

// The sums of c[j - 1] sin(2 j z) for j = 1..6, for z = xi + i eta given
// sin 2xi, cos 2xi, sinh 2eta and cosh 2eta: into re the sum of sin(2 j xi)
// cosh(2 j eta), into im that of cos(2 j xi) sinh(2 j eta). The caller has
// the four values at hand without calling the complex functions, which would
// work them all out again.
void SumaSinus(const double* c, double s2, double c2, double sh2, double ch2, double& re, double& im)
{
    double p[6];
    PolinomiSinus(c, p);
    const double ur = c2 * ch2, ui = -s2 * sh2;  // cos 2z
    const double u2r = ur * ur - ui * ui, u2i = 2 * ur * ui, u4r = u2r * u2r - u2i * u2i, u4i = 2 * u2r * u2i;
    const double ar = p[0] + p[1] * ur, ai = p[1] * ui, br = p[2] + p[3] * ur, bi = p[3] * ui;
    const double cr = p[4] + p[5] * ur, ci = p[5] * ui;
    const double sr = ar + (u2r * br - u2i * bi) + (u4r * cr - u4i * ci);
    const double si = ai + (u2r * bi + u2i * br) + (u4r * ci + u4i * cr);
    const double zr = s2 * ch2, zi = c2 * sh2;  // sin 2z
    re = sr * zr - si * zi;
    im = sr * zi + si * zr;
}

// The sum of c[j - 1] sin(2 j x) for j = 1..6 given sin 2x and cos 2x.
double SumaSinusReal(const double* c, double s2, double c2)
{
    double p[6];
    PolinomiSinus(c, p);
    const double u2 = c2 * c2;
    return s2 * ((p[0] + p[1] * c2) + u2 * (p[2] + p[3] * c2) + u2 * u2 * (p[4] + p[5] * c2));
}

// sqrt(a^2 + b^2) where neither square can overflow (a sine, a cosine, a sinh
// of a few units): the library's hypot guards against that at a cost.
inline double Hipot(double a, double b) { return std::sqrt(a * a + b * b); }

// sin and cos of x by their Taylor series on [0, pi/4], reached from
// [pi/4, pi/2] as cos and sin of pi/2 - x (the difference is exact, pi/2 taken
// in two parts); the library's elsewhere. Within an ulp of the library's, in
// a fraction of its time.
void SinusCosinus(double x, double& s, double& c)
{
    const double ax = std::fabs(x);
    if (!(ax <= PI_2_SR)) {
        s = std::sin(x);
        c = std::cos(x);
        return;
    }
    constexpr double PI_2_RESTA = 6.123233995736766e-17;  // pi/2 less PI_2_SR
    const bool complement = ax > PI_4_SR;
    const double r = complement ? (PI_2_SR - ax) + PI_2_RESTA : ax, r2 = r * r;
    // 1/k! to k = 17, rounded; the sums by Estrin's scheme, whose chain of
    // dependent operations is half as long as Horner's.
    constexpr double F3 = 1. / 6, F5 = 1. / 120, F7 = 1. / 5040, F9 = 1. / 362880, F11 = 1. / 39916800,
                     F13 = 1. / 6227020800, F15 = 1. / 1307674368000, F17 = 1. / 355687428096000;
    constexpr double F2 = 0.5, F4 = 1. / 24, F6 = 1. / 720, F8 = 1. / 40320, F10 = 1. / 3628800,
                     F12 = 1. / 479001600, F14 = 1. / 87178291200, F16 = 1. / 20922789888000;
    const double r4 = r2 * r2, r8 = r4 * r4;
    const double ps = (-F3 + r2 * F5) + r4 * (-F7 + r2 * F9) + r8 * ((-F11 + r2 * F13) + r4 * (-F15 + r2 * F17));
    const double pc = (-F2 + r2 * F4) + r4 * (-F6 + r2 * F8) + r8 * ((-F10 + r2 * F12) + r4 * (-F14 + r2 * F16));
    const double sr = r + r * r2 * ps, cr = 1 + r2 * pc;
    s = std::copysign(complement ? cr : sr, x);
    c = complement ? sr : cr;
}

// sinh and cosh of e atanh(e sin fi). Below e = 0.1 (any Earth ellipsoid)
// the Taylor series of all three, truncated below the rounding of a double and
// summed by Estrin's scheme, cost a fraction of the library calls.
void SigmaConforme(double e, double sinus, double& sh, double& ch)
{
    const double x = e * sinus;
    if (e > 0.1) {
        sh = std::sinh(e * std::atanh(x));
        ch = std::sqrt(1 + sh * sh);
        return;
    }
    const double x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
    const double at = x * ((1 + x2 * (1. / 3)) + x4 * (1. / 5 + x2 * (1. / 7)) +
                           x8 * ((1. / 9 + x2 * (1. / 11)) + x4 * (1. / 13 + x2 * (1. / 15))));
    const double y = e * at, y2 = y * y, y4 = y2 * y2;
    sh = y * ((1 + y2 * (1. / 6)) + y4 * (1. / 120 + y2 * (1. / 5040)));
    ch = (1 + y2 * 0.5) + y4 * ((1. / 24 + y2 * (1. / 720)) + y4 * (1. / 40320));
}

// The coefficients of the geographic latitude from the conformal one, sums of
// sin(2 j chi) in the third flattening n to order 6: a few multiplications
// against the two or three Newton steps, each a sinh and an atanh, that
// inverting the exact formula takes.
void CoeficientsGeografica(double n, double* d)
{
    d[0] = n * (2 + n * (-2. / 3 + n * (-2 + n * (116. / 45 + n * (26. / 45 + n * (-2854. / 675))))));
    const double n2 = n * n;
    d[1] = n2 * (7. / 3 + n * (-8. / 5 + n * (-227. / 45 + n * (2704. / 315 + n * (2323. / 945)))));
    const double n3 = n2 * n;
    d[2] = n3 * (56. / 15 + n * (-136. / 35 + n * (-1262. / 105 + n * (73814. / 2835))));
    const double n4 = n3 * n;
    d[3] = n4 * (4279. / 630 + n * (-332. / 35 + n * (-399572. / 14175)));
    d[4] = n4 * n * (4174. / 315 + n * (-144838. / 6237));
    d[5] = n4 * n2 * (601676. / 22275);
}

// log1p through log, which takes half as long, by Kahan's correction of the
// rounding of 1 + x.
double Log1p(double x)
{
    const double u = 1 + x;
    return u == 1 ? x : std::log(u) * (x / (u - 1));
}

// atan2 through atan of a ratio no greater than 1 in magnitude, within an
// ulp or two of the library's atan2, which takes twice as long.
double Atan2(double y, double x)
{
    const double ay = std::fabs(y), ax = std::fabs(x);
    const bool empinat = ay > ax;
    const double t = empinat ? ax / ay : (ax > 0 ? ay / ax : 0.0);
    double a = std::atan(t);
    if (empinat)
        a = PI_2_SR - a;
    if (std::signbit(x))
        a = PI_SR - a;
    return std::copysign(a, y);
}

// x and y (less the origin's) of a point dl from the central meridian. The
// conformal latitude chi comes as the pair (S, C), proportional to its sine
// and cosine; the sines and hyperbolic functions of 2 xi' and 2 eta' follow
// from them and dl without further library calls.
void KrugerDirecta(const double* k, double e, double fi, double dl, double& x, double& y)
{
    double sf, cf, sl, cl;
    SinusCosinus(fi, sf, cf);
    SinusCosinus(dl, sl, cl);
    double sg, cg;
    SigmaConforme(e, sf, sg, cg);
    const double S = sf * cg - sg, C = cf;
    const double Ccl = C * cl, P = C * sl;
    const double q2 = S * S + Ccl * Ccl, R = std::sqrt(q2 + P * P), inv = 1 / q2;
    const double ap = std::fabs(P);
    const double xi = Atan2(S, Ccl), eta = std::copysign(0.5 * Log1p(2 * ap * (R + ap) * inv), P);
    double re, im;
    SumaSinus(k + KR_ALFA, 2 * S * Ccl * inv, (Ccl * Ccl - S * S) * inv, 2 * P * R * inv, (R * R + P * P) * inv, re, im);
    x = k[KR_A] * (eta + im);
    y = k[KR_A] * (xi + re) - k[KR_ORIGEN];
}

// sinh and cosh of v and 2v from one exponential.
void SinhCosh(double v, double& sh, double& ch, double& sh2, double& ch2)
{
    const double e = std::exp(v), ei = 1 / e;
    sh = 0.5 * (e - ei);
    ch = 0.5 * (e + ei);
    sh2 = 2 * sh * ch;
    ch2 = sh * sh + ch * ch;
}

// The sine and cosine of x - d from those of x, s and c: for |d| up to 0.01
// (all of a UTM zone) a rotation by the Taylor series of d's, exact to the
// rounding.
void SinusCosinusMenys(double x, double s, double c, double d, double& sd, double& cd)
{
    if (!(std::fabs(d) <= 0.01)) {
        SinusCosinus(x - d, sd, cd);
        return;
    }
    const double d2 = d * d, d4 = d2 * d2;
    const double sn = d * ((1 - d2 * (1. / 6)) + d4 * (1. / 120 - d2 * (1. / 5040)));
    const double cs = (1 - d2 * 0.5) + d4 * ((1. / 24 - d2 * (1. / 720)) + d4 * (1. / 40320));
    sd = s * cs - c * sn;
    cd = c * cs + s * sn;
}

// sinh(v - d) from sinh and cosh of v, likewise.
double SinhMenys(double v, double sh, double ch, double d)
{
    if (!(std::fabs(d) <= 0.01)) {
        double shd, chd, no_usat;
        SinhCosh(v - d, shd, chd, no_usat, no_usat);
        return shd;
    }
    const double d2 = d * d, d4 = d2 * d2;
    const double shd = d * ((1 + d2 * (1. / 6)) + d4 * (1. / 120 + d2 * (1. / 5040)));
    const double chd = (1 + d2 * 0.5) + d4 * ((1. / 24 + d2 * (1. / 720)) + d4 * (1. / 40320));
    return sh * chd - ch * shd;
}

// Latitude and longitude from the central meridian of x and y (less the
// origin's).
void KrugerInversa(const double* k, double e, double x, double y, double& fi, double& dl)
{
    const double inv_a = 1 / k[KR_A], xi = (y + k[KR_ORIGEN]) * inv_a, eta = x * inv_a;
    double sx, cx;
    SinusCosinus(xi, sx, cx);
    double she, che, sh2, ch2;
    SinhCosh(eta, she, che, sh2, ch2);
    double re, im;
    SumaSinus(k + KR_BETA, 2 * sx * cx, (cx - sx) * (cx + sx), sh2, ch2, re, im);
    double s, c;
    SinusCosinusMenys(xi, sx, cx, re, s, c);
    const double sh = SinhMenys(eta, she, che, im);
    dl = Atan2(sh, c);
    // The conformal latitude, its sine s / cosh eta' and cosine h / cosh eta'.
    const double h = Hipot(sh, c), inv = 1 / (s * s + h * h);
    const double chi = Atan2(s, h);
    // The series' coefficients depend on the ellipsoid alone, and the
    // system's constants have no room for them: kept from the last point.
    thread_local double e_d = -1, d[6];
    if (e != e_d) {
        const double r = std::sqrt(1 - e * e);
        CoeficientsGeografica((1 - r) / (1 + r), d);
        e_d = e;
    }
    fi = chi + SumaSinusReal(d, 2 * s * h * inv, (h - s) * (h + s) * inv);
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
    PreparaKruger(k + U_KRUGER, el, k0, 0);
    // The greatest northing is the pole's: k0 times the quarter meridian,
    // where Krüger's series put it (PROJ's too). The mean of the semi-axes
    // less 1300 m left the pole 1300 m short of its neighbours, and the
    // inverse refused the points between.
    k[U_NORD_MAX] = (k + U_KRUGER)[KR_A] * PI_2_SR;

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
