// "Azimuthal_Equidistant" (sphere) and "Lambert_Azimuthal_Equal_Area" (sphere
// and ellipsoid), each with the formulas of its aspect chosen once.
#include <algorithm>
#include <cmath>

#include "general/text.h"
#include "georef/projeccio_comu.h"

namespace {

// Turns longitude and latitude in radians into plane coordinates and back, for two azimuthal
// projections. An initialiser must run first: it brings the parameters to radians, refuses a
// centre beyond a pole, fills the constants and stores the pair of inverse and direct steps that
// suits the figure and the centre. Those steps then read only the descriptor, so changing a
// parameter without initialising again leaves the constants out of date. A step answers 0, or 1
// for a point it cannot project; some write a stand-by position along with the 1, others leave the
// output untouched.
constexpr double PETIT = 2.9802322387695312e-06;
// Lower bound for (1 - e sin fi) / (1 + e sin fi): under it the logarithm taken of the ratio is
// not used.
constexpr double EPSILON_DOUBLE_SR = 2.220446049250313e-16;
// 1 + cos c below this (c the angle from the centre; within about a metre of
// the antipode): the direction of the point is lost, the point is refused.
constexpr double LIMIT_ANTIPODA = 1e-14;

// Indices into Parametres, so their order must follow the parameter tables below. The equidistant
// table ends at Z_FI1; Z_FE and Z_FN are valid only with the equal-area one.
enum ParametreAzimutal { Z_LAMBDA0, Z_FI1, Z_FE, Z_FN };

enum class Aspecte { Nord, Sud, Equatorial, Obliqu };

// The poles are matched within the tolerance of IgualsFloat, the equator exactly. A caller with no
// equatorial formulas passes false, and latitude 0 then counts as oblique, whose formulas hold
// there too.
Aspecte AspecteDe(double fi1, bool amb_equatorial)
{
    if (IgualsFloat(fi1, PI_2_SR))
        return Aspecte::Nord;
    if (IgualsFloat(fi1, -PI_2_SR))
        return Aspecte::Sud;
    if (amb_equatorial && fi1 == 0)
        return Aspecte::Equatorial;
    return Aspecte::Obliqu;
}

// A centre beyond a pole: no aspect holds it.
bool CentreForaDeRang(double fi1) { return std::fabs(fi1) > PI_2_SR && !IgualsFloat(std::fabs(fi1), PI_2_SR); }

// asin of a value rounding may have pushed a hair past 1; flags one that lay
// farther out.
inline double AsinLimitat(double v, int32_t& r)
{
    if (v > 1 || v < -1) {
        // The flag is only raised, never cleared, so the caller sets r to 0 once and may pass it
        // through several calls. A value of 1 + 1e-15 gives a quarter turn with no flag; 1.1 gives
        // the same angle and r = 1.
        if (std::fabs(v) > 1 + 1e-12)
            r = 1;
        v = std::clamp(v, -1.0, 1.0);
    }
    return std::asin(v);
}

// --- Azimuthal equidistant, sphere ------------------------------------------------

constexpr DefinicioParametre PARAMETRES_AEQD[] = {{"lambda_0", 0}, {"fi_1", 90}};

// Indices into Constants. The sphere reserves just the first two; the ellipsoid reserves Z_N of
// them, and with a polar centre Z_RQ, Z_M1 and Z_D are not computed, so the polar steps must not
// read them.
enum ConstantAzimutal { Z_SIN1, Z_COS1, Z_SINB1, Z_COSB1, Z_QP, Z_RQ, Z_M1, Z_D, Z_N };

inline double DLambda(const DescriptorSistemaReferencia& d, double l)
{
    return PortaLongitud(l - d.Projeccio.Parametres[Z_LAMBDA0].Valor);
}

int32_t AEQDNordDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    // The distance from the centre is the arc of meridian down from the pole: a point on the
    // equator lies at a * pi / 2.
    const double dl = DLambda(d, entrada[0]), r = d.Elipsoide.SMAJORAXIS * (PI_2_SR - entrada[1]);
    sortida[0] = r * std::sin(dl);
    // The minus sign sends the central meridian downwards from the north pole; the south aspect
    // has it upwards.
    sortida[1] = -r * std::cos(dl);
    sortida[2] = entrada[2];
    // The position is written even when the point is refused. Near the south pole 1 + sin(fi) is
    // about half the square of the remaining angle, so 1e-14 is reached at some 1.4e-7 radians.
    return 1 + std::sin(entrada[1]) < LIMIT_ANTIPODA ? 1 : 0;
}

int32_t AEQDSudDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double dl = DLambda(d, entrada[0]), r = d.Elipsoide.SMAJORAXIS * (PI_2_SR + entrada[1]);
    sortida[0] = r * std::sin(dl);
    sortida[1] = r * std::cos(dl);
    sortida[2] = entrada[2];
    return 1 - std::sin(entrada[1]) < LIMIT_ANTIPODA ? 1 : 0;
}

int32_t AEQDObliquaDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double* k = d.Projeccio.Constants.data();
    const double a = d.Elipsoide.SMAJORAXIS;
    const double dl = DLambda(d, entrada[0]);
    const double sf = std::sin(entrada[1]), cf = std::cos(entrada[1]), cl = std::cos(dl);
    // Cosine of the angle c between the centre and the point.
    const double cosc = k[Z_SIN1] * sf + k[Z_COS1] * cf * cl;
    sortida[2] = entrada[2];
    // Rounding can take cosc just past 1, where acos has no value, and at exactly 1 the factor c /
    // sin(c) would be 0 / 0. Both mean the centre itself.
    if (cosc >= 1) {
        sortida[0] = sortida[1] = 0;
    } else if (1 + cosc < LIMIT_ANTIPODA) {
        // Any direction would do at the antipode; the point is put at the right distance, half a
        // turn of arc, on the x axis.
        sortida[0] = a * PI_SR;
        sortida[1] = 0;
        return 1;
    } else {
        const double c = std::acos(cosc);
        // Stretches the sine of the angle, which the terms below carry, to the arc itself. With
        // the centre at latitude 0 and a point on the equator 90 degrees east, cosc is 0, c is pi
        // / 2 and x becomes a * pi / 2.
        const double kk = a * c / std::sin(c);
        sortida[0] = kk * cf * std::sin(dl);
        sortida[1] = kk * (k[Z_COS1] * sf - k[Z_SIN1] * cf * cl);
    }
    return 0;
}

// One inverse serves the three aspects, because the oblique formulas stay valid at the poles: with
// sin(fi_1) = 1 and cos(fi_1) practically 0 the longitude term reduces to atan2(x, -y).
int32_t AEQDInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double* k = d.Projeccio.Constants.data();
    const double l0 = d.Projeccio.Parametres[Z_LAMBDA0].Valor;
    const double x = entrada[0], y = entrada[1];
    const double rho = std::sqrt(x * x + y * y);
    sortida[2] = entrada[2];
    // Further down rho is a divisor, and so near the centre the direction means nothing: the
    // centre is returned as a good result.
    if (std::fabs(rho) <= PETIT) {
        sortida[0] = l0;
        sortida[1] = d.Projeccio.Parametres[Z_FI1].Valor;
        return 0;
    }
    // On this projection the distance divided by the radius is directly the angle from the centre.
    const double c = rho / d.Elipsoide.SMAJORAXIS;
    // Beyond the antipode's circle no point of the globe lies.
    if (c - PI_SR > 1e-12) {
        // The centre is written as a stand-by position; only the result tells it from a real one.
        sortida[0] = l0;
        sortida[1] = d.Projeccio.Parametres[Z_FI1].Valor;
        return 1;
    }
    const double sc = std::sin(c), cc = std::cos(c);
    int32_t r = 0;
    sortida[1] = AsinLimitat(cc * k[Z_SIN1] + y * sc * k[Z_COS1] / rho, r);
    sortida[0] = PortaLongitud(l0 + std::atan2(x * sc, rho * k[Z_COS1] * cc - y * k[Z_SIN1] * sc));
    return r;
}

int32_t InicialitzaAEQD(DescriptorSistemaReferencia& d)
{
    if (ComencaInicialitzacio<PARAMETRES_AEQD>(d, FiguraProjeccio::NomesEsfera))
        return 1;
    DescriptorProjeccio& p = d.Projeccio;
    // Must come before the range test and the sines, which work in radians.
    ParametresARadians(p, {Z_LAMBDA0, Z_FI1});
    const double f1 = p.Parametres[Z_FI1].Valor;
    if (CentreForaDeRang(f1) || ReservaConstants(p, 2))
        return 1;
    p.Constants[Z_SIN1] = std::sin(f1);
    p.Constants[Z_COS1] = std::cos(f1);
    // With false the equator falls to the default branch. GuardaPassos takes the inverse first and
    // the direct step second.
    switch (AspecteDe(f1, false)) {
    case Aspecte::Nord:
        GuardaPassos(p, AEQDInversa, AEQDNordDirecta);
        break;
    case Aspecte::Sud:
        GuardaPassos(p, AEQDInversa, AEQDSudDirecta);
        break;
    default:
        GuardaPassos(p, AEQDInversa, AEQDObliquaDirecta);
    }
    return 0;
}

std::string DescriuAEQD(const DescriptorProjeccio& p)
{
    // The angles are kept in radians and shown in degrees.
    return FormataCadena("lambda_0: %.3f\nfi_1=%.3f\n", ValorParametre(p, Z_LAMBDA0) * RADIANS_A_GRAUS,
                         ValorParametre(p, Z_FI1) * RADIANS_A_GRAUS);
}

// --- Lambert azimuthal equal-area, sphere --------------------------------------------

constexpr DefinicioParametre PARAMETRES_LAEA[] = {{"lambda_0", 0}, {"fi_1", 90}, {"fals_est", 0}, {"fals_nord", 0}};

// Adds the false easting and northing and carries the third coordinate over. It needs the
// equal-area parameter table, since the equidistant one has no Z_FE or Z_FN.
inline void Escriu(const DescriptorSistemaReferencia& d, double* sortida, const double* entrada, double x, double y)
{
    sortida[0] = x + d.Projeccio.Parametres[Z_FE].Valor;
    sortida[1] = y + d.Projeccio.Parametres[Z_FN].Valor;
    sortida[2] = entrada[2];
}

// The antipode of the centre (w is 1 + cos c, c the point's angle from the
// centre): the top of the outline, result 1.
inline bool EsAntipoda(const DescriptorSistemaReferencia& d, double* sortida, const double* entrada, double dl,
                       double w)
{
    // The second test catches an antipode given by its own coordinates, the opposite latitude half
    // a turn away, even if rounding leaves w above the limit. Longitude may arrive as plus or
    // minus pi, hence both comparisons.
    if (w < LIMIT_ANTIPODA || (IgualsFloat(entrada[1], -d.Projeccio.Parametres[Z_FI1].Valor) &&
                                   (IgualsFloat(dl, PI_SR) || IgualsFloat(dl, -PI_SR)))) {
        // 2a is the radius of the whole map, as rho = 2a sin(c / 2) gives for c = pi.
        Escriu(d, sortida, entrada, 0, 2 * d.Elipsoide.SMAJORAXIS);
        return true;
    }
    return false;
}

int32_t LAEAEsferaNordDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double dl = DLambda(d, entrada[0]);
    if (EsAntipoda(d, sortida, entrada, dl, 1 + std::sin(entrada[1])))
        return 1;
    // The chord 2a sin(c / 2), with c the angle from the pole: a point on the equator gives 2a
    // sin(45 degrees), about 1.414a.
    const double rho = 2 * d.Elipsoide.SMAJORAXIS * std::sin(PI_4_SR - entrada[1] / 2);
    Escriu(d, sortida, entrada, rho * std::sin(dl), -rho * std::cos(dl));
    return 0;
}

int32_t LAEAEsferaSudDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double dl = DLambda(d, entrada[0]);
    if (EsAntipoda(d, sortida, entrada, dl, 1 - std::sin(entrada[1])))
        return 1;
    // The same chord measured from the south pole: the cosine is 0 at latitude -90 degrees and
    // grows northwards.
    const double rho = 2 * d.Elipsoide.SMAJORAXIS * std::cos(PI_4_SR - entrada[1] / 2);
    Escriu(d, sortida, entrada, rho * std::sin(dl), rho * std::cos(dl));
    return 0;
}

int32_t LAEAEsferaEquatorialDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double a = d.Elipsoide.SMAJORAXIS;
    const double dl = DLambda(d, entrada[0]);
    const double cf = std::cos(entrada[1]);
    const double w = 1 + cf * std::cos(dl);
    // Written as a negation so that a w that is not a number is refused as well.
    if (!(w >= LIMIT_ANTIPODA)) {
        Escriu(d, sortida, entrada, 0, 2 * a);
        return 1;
    }
    // The factor is 1 at the centre, where w is 2, and grows outwards: 90 degrees away along the
    // equator w is 1 and x is about 1.414a.
    const double k = std::sqrt(2 / w);
    Escriu(d, sortida, entrada, a * k * cf * std::sin(dl), a * k * std::sin(entrada[1]));
    return 0;
}

int32_t LAEAEsferaObliquaDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double* c = d.Projeccio.Constants.data();
    const double a = d.Elipsoide.SMAJORAXIS;
    const double dl = DLambda(d, entrada[0]);
    const double sf = std::sin(entrada[1]), cf = std::cos(entrada[1]), cl = std::cos(dl);
    // 1 + cos c, used both for the antipode test and, once that has passed, as a divisor.
    const double w = 1 + c[Z_SIN1] * sf + c[Z_COS1] * cf * cl;
    if (EsAntipoda(d, sortida, entrada, dl, w))
        return 1;
    const double k = std::sqrt(2 / w);
    Escriu(d, sortida, entrada, a * k * cf * std::sin(dl), a * k * (c[Z_COS1] * sf - c[Z_SIN1] * cf * cl));
    return 0;
}

// ASPECTE changes only how the longitude is obtained; the equatorial centre uses the oblique form.
// The input is overwritten with the coordinates less the false origin, so a caller that needs them
// again must keep a copy.
template <Aspecte ASPECTE>
int32_t LAEAEsferaInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const double* k = p.Constants.data();
    const double a = d.Elipsoide.SMAJORAXIS, l0 = p.Parametres[Z_LAMBDA0].Valor;
    const double x = entrada[0] - p.Parametres[Z_FE].Valor, y = entrada[1] - p.Parametres[Z_FN].Valor;
    entrada[0] = x;
    entrada[1] = y;
    sortida[2] = entrada[2];
    const double rho = std::sqrt(x * x + y * y);
    // Two cases share the centre as output: a point practically on it, result 0, and one outside
    // the outline, result 1, for which the arcsine below has no value. With a = 1, a point at
    // distance 3 gives 1.5 and is refused.
    if ((rho > -1e-8 && rho < 1e-8) || rho / (2 * a) > 1) {
        sortida[0] = l0;
        sortida[1] = p.Parametres[Z_FI1].Valor;
        return rho / (2 * a) > 1 ? 1 : 0;
    }
    // Undoes rho = 2a sin(c / 2): a distance of 1.414a comes back as 90 degrees.
    const double c = 2 * std::asin(rho / (2 * a)), sc = std::sin(c), cc = std::cos(c);
    int32_t r = 0;
    sortida[1] = AsinLimitat(cc * k[Z_SIN1] + y * sc * k[Z_COS1] / rho, r);
    double dl;
    // At a pole the longitude is simply the direction on the plane, with no need of sin(c), which
    // vanishes towards the antipode.
    if constexpr (ASPECTE == Aspecte::Nord)
        dl = std::atan2(x, -y);
    else if constexpr (ASPECTE == Aspecte::Sud)
        dl = std::atan2(x, y);
    else
        dl = std::atan2(x * sc, rho * k[Z_COS1] * cc - y * k[Z_SIN1] * sc);
    sortida[0] = PortaLongitud(l0 + dl);
    return r;
}

// --- Lambert azimuthal equal-area, ellipsoid -----------------------------------------

inline double QAutalica(double sf, double e, double e2)
{
    const double esf = e * sf;
    const double w = 1 - e2 * sf * sf;
    // Keeps the division by w and the logarithm away from their singular points, which only an
    // eccentricity practically 1 can reach at a pole; q is then 0.
    if (IgualsFloat(1 + esf, 0) || (1 - esf) / (1 + esf) < EPSILON_DOUBLE_SR || w == 0)
        return 0;
    // Divides by e, so a sphere must not come here; InicialitzaLAEA sends it to other steps. The
    // result changes sign with the latitude and is close to 2 sin(fi) when e is small.
    return (1 - e2) * (sf / w - std::log((1 - esf) / (1 + esf)) / (2 * e));
}

// The authalic latitude's series; a starting value only, the truncation is a
// millimetre off on the Earth's ellipsoids.
inline double FiDeBetaSerie(double b, double e2, double e4, double e6)
{
    return b + (e2 / 3 + 31 * e4 / 180 + 517 * e6 / 5040) * std::sin(2 * b) +
           (23 * e4 / 360 + 251 * e6 / 3780) * std::sin(4 * b) + (761 * e6 / 45360) * std::sin(6 * b);
}

// Sine and cosine of the authalic latitude, exact through q.
inline void BetaDeFi(double fi, const DescriptorElipsoide& el, double qp, double& sb, double& cb)
{
    const double q = QAutalica(std::sin(fi), el.Excentricitat, el.Excentricitat2);
    // The clamp keeps the root below from a negative argument when rounding lifts q above qp. A qp
    // of 0, the guarded result of QAutalica, gives beta 0 instead of a division by zero.
    sb = qp > 0 ? std::clamp(q / qp, -1.0, 1.0) : 0;
    // The positive root is right because a latitude never leaves the range of -90 to 90 degrees,
    // where the cosine is not negative.
    cb = std::sqrt(1 - sb * sb);
}

// The latitude of an authalic latitude: the series, then Newton's steps on
// q = qp sin(beta) until they fall below a nanometre.
inline double FiDeBeta(double b, const DescriptorElipsoide& el, double qp)
{
    const double e = el.Excentricitat, e2 = el.Excentricitat2;
    const double q = qp * std::sin(b);
    double fi = FiDeBetaSerie(b, e2, el.Excentricitat4, el.Excentricitat6);
    // Normally leaves through the size of the step; the count only bounds the loop.
    for (int i = 0; i < 6; ++i) {
        const double sf = std::sin(fi), cf = std::cos(fi);
        // At a pole the series is exact and the step has no value.
        if (cf < 1e-10)
            break;
        const double w = 1 - e2 * sf * sf;
        // The difference between the wanted q and that of fi, divided by the derivative 2 (1 - e2)
        // cos(fi) / w²; the factor 1 - e2 has been cancelled from both, hence q / (1 - e2).
        const double pas =
            w * w / (2 * cf) * (q / (1 - e2) - sf / w + std::log((1 - e * sf) / (1 + e * sf)) / (2 * e));
        fi += pas;
        if (std::fabs(pas) < 1e-15)
            break;
    }
    // A last step close to a pole may overshoot it.
    return std::clamp(fi, -PI_2_SR, PI_2_SR);
}

template <bool NORD>
int32_t LAEAEllipsoidePolarDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorElipsoide& el = d.Elipsoide;
    const double qp = d.Projeccio.Constants[Z_QP];
    const double sf = std::sin(entrada[1]);
    const double q = QAutalica(sf, el.Excentricitat, el.Excentricitat2);
    // The equal-area measure from the centre's pole to the point: 0 at that pole, qp at the
    // equator.
    const double w = NORD ? qp - q : qp + q;
    // Rounding can leave w just under 0, with no square root. Unlike on the sphere, a refused
    // point leaves sortida as it was.
    if (w < 0 || (NORD ? 1 + sf : 1 - sf) < LIMIT_ANTIPODA)
        return 1;
    const double dl = DLambda(d, entrada[0]);
    const double rho = el.SMAJORAXIS * std::sqrt(w);
    Escriu(d, sortida, entrada, rho * std::sin(dl), NORD ? -rho * std::cos(dl) : rho * std::cos(dl));
    return 0;
}

int32_t LAEAEllipsoideObliquaDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorElipsoide& el = d.Elipsoide;
    const double* k = d.Projeccio.Constants.data();
    double sb, cb;
    BetaDeFi(entrada[1], el, k[Z_QP], sb, cb);
    const double dl = DLambda(d, entrada[0]);
    const double cl = std::cos(dl);
    // 1 + cos c on the sphere of equal area, with authalic latitudes in place of geodetic ones.
    const double w = 1 + k[Z_SINB1] * sb + k[Z_COSB1] * cb * cl;
    if (!(w >= LIMIT_ANTIPODA))
        return 1;
    const double b = k[Z_RQ] * std::sqrt(2 / w);
    // Z_D widens x and narrows y by the same factor, so areas are kept while the scale at the
    // centre becomes equal in both directions.
    Escriu(d, sortida, entrada, b * k[Z_D] * cb * std::sin(dl),
           b / k[Z_D] * (k[Z_COSB1] * sb - k[Z_SINB1] * cb * cl));
    return 0;
}

template <bool NORD>
int32_t LAEAEllipsoidePolarInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const DescriptorElipsoide& el = d.Elipsoide;
    const double a = el.SMAJORAXIS, e = el.Excentricitat, e2 = el.Excentricitat2;
    const double x = entrada[0] - p.Parametres[Z_FE].Valor, y = entrada[1] - p.Parametres[Z_FN].Valor;
    entrada[0] = x;
    entrada[1] = y;
    sortida[2] = entrada[2];
    const double rho = std::sqrt(x * x + y * y);
    if (1 + e == 0)
        return 1;
    const double r1 = (1 - e) / (1 + e);
    if (NORD ? r1 < 0 : r1 < EPSILON_DOUBLE_SR)
        return 1;
    // The value of q at the pole again, as in Z_QP: with sin(fi) = 1 the first term of QAutalica,
    // (1 - e2) / w, is exactly 1.
    const double qpp = 1 - (1 - e2) / (2 * e) * std::log(r1);
    int32_t r = 0;
    // From rho² = a² (qp - q), sin(beta) is 1 - rho² / (a² qp): 1 at the centre and 0 at the
    // equator. Past the far pole it drops below -1, and the point is flagged and held at that
    // pole.
    const double b = AsinLimitat(1 - rho * rho / (a * a * qpp), r);
    const double l0 = p.Parametres[Z_LAMBDA0].Valor;
    sortida[0] = PortaLongitud(l0 + (NORD ? std::atan2(x, -y) : std::atan2(x, y)));
    // b is measured as if the centre were the north pole, so the south aspect changes its sign.
    sortida[1] = FiDeBeta(NORD ? b : -b, el, p.Constants[Z_QP]);
    return r;
}

int32_t LAEAEllipsoideObliquaInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const DescriptorElipsoide& el = d.Elipsoide;
    const double* k = p.Constants.data();
    const double x = entrada[0] - p.Parametres[Z_FE].Valor, y = entrada[1] - p.Parametres[Z_FN].Valor;
    entrada[0] = x;
    entrada[1] = y;
    sortida[2] = entrada[2];
    const double dd = k[Z_D];
    // Takes Z_D back out of both axes, which leaves the plain chord 2 Rq sin(c / 2).
    const double rho = std::sqrt((x / dd) * (x / dd) + (dd * y) * (dd * y));
    const double l0 = p.Parametres[Z_LAMBDA0].Valor;
    // Only an exact 0 needs care, as rho divides below.
    if (rho == 0) {
        sortida[0] = l0;
        sortida[1] = p.Parametres[Z_FI1].Valor;
        return 0;
    }
    int32_t r = 0;
    // A point outside the outline is held at c = pi and flagged, and a position is still written;
    // the sphere's inverse answers with the centre instead. Both arcsines share r, so either can
    // refuse the point.
    const double ce = 2 * AsinLimitat(rho / (2 * k[Z_RQ]), r);
    const double sc = std::sin(ce), cc = std::cos(ce);
    const double beta = AsinLimitat(cc * k[Z_SINB1] + dd * y * sc * k[Z_COSB1] / rho, r);
    // Both arguments of the atan2 carry one factor dd, which is positive and so does not alter the
    // angle.
    const double g = dd * rho * k[Z_COSB1] * cc - dd * dd * y * k[Z_SINB1] * sc;
    // atan2 keeps points beyond 90 degrees of the centre on their own side.
    sortida[0] = PortaLongitud(l0 + std::atan2(x * sc, g));
    sortida[1] = FiDeBeta(beta, el, k[Z_QP]);
    return r;
}

int32_t InicialitzaLAEA(DescriptorSistemaReferencia& d)
{
    if (ComencaInicialitzacio<PARAMETRES_LAEA>(d, FiguraProjeccio::Qualsevol))
        return 1;
    DescriptorProjeccio& p = d.Projeccio;
    const DescriptorElipsoide& el = d.Elipsoide;
    ParametresARadians(p, {Z_LAMBDA0, Z_FI1});
    const double f1 = p.Parametres[Z_FI1].Valor;
    if (CentreForaDeRang(f1))
        return 1;
    // A zero RECFLATT marks the sphere. It must be split off here because the ellipsoid's formulas
    // divide by the eccentricity.
    if (el.RECFLATT == 0) {
        if (ReservaConstants(p, 2))
            return 1;
        p.Constants[Z_SIN1] = std::sin(f1);
        p.Constants[Z_COS1] = std::cos(f1);
        switch (AspecteDe(f1, true)) {
        case Aspecte::Nord:
            GuardaPassos(p, LAEAEsferaInversa<Aspecte::Nord>, LAEAEsferaNordDirecta);
            break;
        case Aspecte::Sud:
            GuardaPassos(p, LAEAEsferaInversa<Aspecte::Sud>, LAEAEsferaSudDirecta);
            break;
        case Aspecte::Equatorial:
            // No separate inverse is needed: with sine 0 and cosine 1 the oblique one already
            // gives the equatorial result.
            GuardaPassos(p, LAEAEsferaInversa<Aspecte::Obliqu>, LAEAEsferaEquatorialDirecta);
            break;
        case Aspecte::Obliqu:
            GuardaPassos(p, LAEAEsferaInversa<Aspecte::Obliqu>, LAEAEsferaObliquaDirecta);
        }
        return 0;
    }
    if (ReservaConstants(p, Z_N))
        return 1;
    double* k = p.Constants.data();
    const double e = el.Excentricitat, e2 = el.Excentricitat2;
    const double sf1 = std::sin(f1);
    k[Z_SIN1] = sf1;
    k[Z_COS1] = std::cos(f1);
    k[Z_QP] = QAutalica(1, e, e2);
    // Needs Z_QP, computed just before.
    BetaDeFi(f1, el, k[Z_QP], k[Z_SINB1], k[Z_COSB1]);
    // The poles leave here, ahead of Z_D, whose quotient would there be 0 / 0: both cos(fi_1) and
    // cos(beta_1) vanish.
    switch (AspecteDe(f1, false)) {
    case Aspecte::Nord:
        GuardaPassos(p, LAEAEllipsoidePolarInversa<true>, LAEAEllipsoidePolarDirecta<true>);
        return 0;
    case Aspecte::Sud:
        GuardaPassos(p, LAEAEllipsoidePolarInversa<false>, LAEAEllipsoidePolarDirecta<false>);
        return 0;
    default:
        break;
    }
    if (k[Z_QP] < 0)
        return 1;
    // Radius of the sphere with the same area as the ellipsoid.
    k[Z_RQ] = el.SMAJORAXIS * std::sqrt(k[Z_QP] / 2);
    // Guards the root and the division of the next step.
    if (IgualsFloat(e2 * sf1 * sf1, 1) || 1 - e2 * sf1 * sf1 < 0)
        return 1;
    k[Z_M1] = k[Z_COS1] / std::sqrt(1 - e2 * sf1 * sf1);
    // Ratio between the parallel's radius on the ellipsoid and on the equal-area sphere. For a
    // centre on the equator both cosines are 1 and it is simply a / Rq.
    k[Z_D] = el.SMAJORAXIS * k[Z_M1] / (k[Z_RQ] * k[Z_COSB1]);
    GuardaPassos(p, LAEAEllipsoideObliquaInversa, LAEAEllipsoideObliquaDirecta);
    return 0;
}

std::string DescriuLAEA(const DescriptorProjeccio& p)
{
    return FormataCadena("lambda_0: %.3f\nfi_1=%.3f\nfals est: %.2f, fals nord: %.2f\n",
                         ValorParametre(p, Z_LAMBDA0) * RADIANS_A_GRAUS, ValorParametre(p, Z_FI1) * RADIANS_A_GRAUS,
                         ValorParametre(p, Z_FE), ValorParametre(p, Z_FN));
}

}  // namespace

// The table named here must be the one its initialiser passes to ComencaInicialitzacio, since the
// steps reach the parameters by position; the same holds for the equal-area pair.
const FuncionsProjeccio FuncionsAzimutalEquidistant = FuncionsDe<PARAMETRES_AEQD>(DescriuAEQD, InicialitzaAEQD);
const FuncionsProjeccio FuncionsLambertAzimutal = FuncionsDe<PARAMETRES_LAEA>(DescriuLAEA, InicialitzaLAEA);
