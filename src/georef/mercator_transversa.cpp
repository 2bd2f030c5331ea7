// "UTM" and "Transverse_Mercator", both on the ellipsoid only.
#include <cmath>

#include "general/text.h"
#include "georef/projeccio_comu.h"

namespace {

// Points farther than this from the central meridian are written but flagged:
// the series drift by metres beyond it.
constexpr double MAXIM_DISTANCIA_MERIDIA = 10 * GRAUS_A_RADIANS;
constexpr double FALS_EST_UTM = 500000;
constexpr double LIMIT_ITERACIO_J = 1e-05;
constexpr int MAXIM_ITERACIONS = 100;

// --- UTM ---------------------------------------------------------------------

constexpr DefinicioParametre PARAMETRES_UTM[] = {{"c_tissot", 0.9996}, {"zone", 31}, {"hemisphere", 0}};

enum ConstantUTM { U_AK0, U_BK0, U_A, U_B2, U_C4, U_D6, U_PRIMER, U_M, U_INV_A2B2, U_FALS_NORD, U_LAMBDA0, U_NORD_MAX, U_N };

// Meridian arc and its derivative from one sine and cosine of 2 phi.
inline void ArcMeridiaUTM(const double* k, double fi, double& m, double& derivada)
{
    const double s = std::sin(2 * fi), c = std::cos(2 * fi);
    const double s4 = 2 * s * c, c4 = 2 * c * c - 1;
    const double s6 = s * (4 * c * c - 1), c6 = c * (4 * c * c - 3);
    m = k[U_M] * (k[U_A] * fi - k[U_B2] * s + k[U_C4] * s4 - k[U_D6] * s6);
    derivada = k[U_M] * (k[U_A] - 2 * k[U_B2] * c + 4 * k[U_C4] * c4 - 6 * k[U_D6] * c6);
}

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
    const double sf = std::sin(fi), cf = std::cos(fi);
    const double ep2 = el.SegonaExcentricitat2;
    const double nu = k[U_AK0] / std::sqrt(1 - el.Excentricitat2 * sf * sf);
    const double t = sf / cf, t2 = t * t;
    const double c = ep2 * cf * cf;
    const double a = dl * cf, a2 = a * a;
    double m, dm;
    ArcMeridiaUTM(k, fi, m, dm);
    sortida[0] = FALS_EST_UTM + nu * a *
                                    (1 + a2 / 6 * (1 - t2 + c) +
                                     a2 * a2 / 120 * (5 - 18 * t2 + t2 * t2 + 72 * c - 58 * ep2));
    sortida[1] = m +
                 nu * t * a2 *
                     (0.5 + a2 / 24 * (5 - t2 + 9 * c + 4 * c * c) +
                      a2 * a2 / 720 * (61 - 58 * t2 + t2 * t2 + 600 * c - 330 * ep2)) +
                 k[U_FALS_NORD];
    return std::fabs(dl) > MAXIM_DISTANCIA_MERIDIA ? 1 : 0;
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
    // Footpoint latitude: Newton steps on the meridian arc.
    double fi = y * k[U_PRIMER];
    double m, dm;
    ArcMeridiaUTM(k, fi, m, dm);
    double j = m - y;
    const double limit_j = std::fabs(j);
    int i = 0;
    while (i < MAXIM_ITERACIONS && std::fabs(j) > LIMIT_ITERACIO_J) {
        fi -= j / dm;
        ArcMeridiaUTM(k, fi, m, dm);
        j = m - y;
        if (std::fabs(j) > limit_j) {
            sortida[0] = k[U_LAMBDA0];
            sortida[1] = 0;
            return 1;
        }
        ++i;
    }
    const double fi1 = fi - j / dm;

    const double sf = std::sin(fi1), cf = std::cos(fi1);
    const double ep2 = el.SegonaExcentricitat2;
    const double nu = k[U_AK0] / std::sqrt(1 - el.Excentricitat2 * sf * sf);
    const double t = sf / cf, t2 = t * t;
    const double c = ep2 * cf * cf;
    const double dd = h / nu, d2 = dd * dd;
    double lat = fi1 - t * (1 + c) * d2 / 2 + t * d2 * d2 / 24 * (5 + 3 * t2 + 6 * c - 6 * ep2 * sf * sf) -
                 t * (1 + c) * d2 * d2 * d2 / 720 * (61 + 90 * t2 + 298 * c + 45 * t2 * t2 - 252 * ep2 - 3 * c * c);
    const double dl = dd *
                      (1 - d2 / 6 * (1 + 2 * t2 + c) +
                       d2 * d2 / 120 * (5 - 2 * c + 28 * t2 - 3 * c * c + 8 * ep2 + 24 * t2 * t2)) /
                      cf;
    int32_t r = i == MAXIM_ITERACIONS ? 1 : 0;
    if (lat > PI_2_SR)
        lat = PI_2_SR, r = 1;
    else if (lat < -PI_2_SR)
        lat = -PI_2_SR, r = 1;
    if (std::fabs(dl) > MAXIM_DISTANCIA_MERIDIA)
        r = 1;
    sortida[0] = PortaLongitud(k[U_LAMBDA0] + dl);
    sortida[1] = lat;
    return r;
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
enum ConstantTM { T_M0, T_E1, T_E1_2, T_E1_3, T_E1_4, T_N };

// Snyder's meridian distance.
inline double DistanciaMeridiana(const DescriptorElipsoide& el, double fi)
{
    const double e2 = el.Excentricitat2, e4 = el.Excentricitat4, e6 = el.Excentricitat6;
    return el.SMAJORAXIS * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * fi -
                            (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * fi) +
                            (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * fi) - (35 * e6 / 3072) * std::sin(6 * fi));
}

inline double RadiVerticalPrimer(const DescriptorElipsoide& el, double sf)
{
    const double w = el.Excentricitat2 * sf * sf;
    return IgualsDouble(w, 1) ? el.SMAJORAXIS : el.SMAJORAXIS / std::sqrt(1 - w);
}

int32_t TMDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const DescriptorElipsoide& el = d.Elipsoide;
    const double* k = p.Constants.data();
    const double k0 = p.Parametres[T_K0].Valor;
    const double fi = entrada[1];
    const double dl = PortaLongitud(entrada[0] - p.Parametres[T_LAMBDA0].Valor);
    double x, y;
    if (IgualsFloat(fi, PI_2_SR) || IgualsFloat(fi, -PI_2_SR)) {
        x = 0;
        y = k0 * (DistanciaMeridiana(el, fi) - k[T_M0]);
    } else {
        const double sf = std::sin(fi), cf = std::cos(fi), tf = sf / cf;
        const double ep2 = el.SegonaExcentricitat2;
        const double n = RadiVerticalPrimer(el, sf);
        const double t = tf * tf, c = ep2 * cf * cf, a = dl * cf, a2 = a * a;
        x = k0 * n * a * (1 + (1 - t + c) * a2 / 6 + (5 - 18 * t + t * t + 72 * c - 58 * ep2) * a2 * a2 / 120);
        y = k0 * (DistanciaMeridiana(el, fi) - k[T_M0] +
                  n * tf *
                      (a2 / 2 + (5 - t + 9 * c + 4 * c * c) * a2 * a2 / 24 +
                       (61 - 58 * t + t * t + 600 * c - 330 * ep2) * a2 * a2 * a2 / 720));
    }
    sortida[0] = x + p.Parametres[T_FE].Valor;
    sortida[1] = y + p.Parametres[T_FN].Valor;
    sortida[2] = entrada[2];
    return std::fabs(dl) > MAXIM_DISTANCIA_MERIDIA ? 1 : 0;
}

int32_t TMInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const DescriptorElipsoide& el = d.Elipsoide;
    const double* k = p.Constants.data();
    const double k0 = p.Parametres[T_K0].Valor, l0 = p.Parametres[T_LAMBDA0].Valor;
    const double x = entrada[0] - p.Parametres[T_FE].Valor;
    const double y = entrada[1] - p.Parametres[T_FN].Valor;
    entrada[0] = x;
    entrada[1] = y;
    sortida[2] = entrada[2];
    const double e2 = el.Excentricitat2, e4 = el.Excentricitat4, e6 = el.Excentricitat6;
    const double mu = (k[T_M0] + y / k0) / (el.SMAJORAXIS * (1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256));
    const double fi1 = mu + (3 * k[T_E1] / 2 - 27 * k[T_E1_3] / 32) * std::sin(2 * mu) +
                       (21 * k[T_E1_2] / 16 - 55 * k[T_E1_4] / 32) * std::sin(4 * mu) +
                       (151 * k[T_E1_3] / 96) * std::sin(6 * mu) + (1097 * k[T_E1_4] / 512) * std::sin(8 * mu);
    if (IgualsDouble(fi1, PI_2_SR) || IgualsDouble(fi1, -PI_2_SR)) {
        sortida[0] = l0;
        sortida[1] = fi1;
        return 0;
    }
    const double sf = std::sin(fi1), cf = std::cos(fi1), tf = sf / cf;
    const double ep2 = el.SegonaExcentricitat2;
    const double n1 = RadiVerticalPrimer(el, sf);
    const double r1 = el.SMAJORAXIS * (1 - e2) / std::pow(1 - e2 * sf * sf, 1.5);
    const double t1 = tf * tf, c1 = ep2 * cf * cf;
    const double dd = n1 == 0 ? x : x / (n1 * k0), d2 = dd * dd;
    sortida[1] = fi1 - (n1 * tf / r1) * (d2 / 2 - (5 + 3 * t1 + 10 * c1 - 4 * c1 * c1 - 9 * ep2) * d2 * d2 / 24 +
                                         (61 + 90 * t1 + 298 * c1 + 45 * t1 * t1 - 252 * ep2 - 3 * c1 * c1) * d2 *
                                             d2 * d2 / 720);
    const double dl = (dd - (1 + 2 * t1 + c1) * d2 * dd / 6 +
                       (5 - 2 * c1 + 28 * t1 - 3 * c1 * c1 + 8 * ep2 + 24 * t1 * t1) * d2 * d2 * dd / 120) /
                      cf;
    sortida[0] = PortaLongitud(l0 + dl);
    return std::fabs(dl) > MAXIM_DISTANCIA_MERIDIA ? 1 : 0;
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
