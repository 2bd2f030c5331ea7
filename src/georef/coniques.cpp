// "Lambert_Conformal_Conic" (sphere and ellipsoid) and "Albers_Equal_Area_Conic"
// (sphere).
#include <cmath>

#include "general/text.h"
#include "georef/projeccio_comu.h"

namespace {

constexpr double LATITUD_RETENCIO = 0.5890486225480862;  // 33.75 degrees
constexpr double ANGLE_RADI_RETENCIO = 0.09817477042468103;
// PROJ's tolerance at a pole: a latitude this close to one (0.6 mm on the
// ground) is the pole, a standard parallel this close to one gives no cone.
constexpr double TOLERANCIA_POL = 1e-10;

// True for both poles; callers that need to know which one look at the sign of the cone constant n
// as well.
inline bool EsPol(double fi) { return std::fabs(std::fabs(fi) - PI_2_SR) < TOLERANCIA_POL; }

// A standard parallel at a pole (or past it) gives no cone: its cosine
// there is a rounding leftover.
inline bool ParalelSenseCon(double fi)
{
    // Both tests are needed. At 100 degrees the cosine is about -0.17, far from zero, so only the
    // first refuses it; just short of 90 degrees only the second does. The negated comparison also
    // refuses a NaN.
    return !(std::fabs(fi) < PI_2_SR) || std::fabs(std::cos(fi)) < TOLERANCIA_POL;
}

// An origin at the pole the cone opens away from lies at infinity (PROJ
// silently puts it at the apex); one at the cone's own pole is the apex.
inline bool OrigenAlPolOposat(double f0, double n) { return EsPol(f0) && f0 * n < 0; }

// Positions in PARAMETRES_LCC and PARAMETRES_ALBERS alike. The two tables must list the same
// parameters in this order.
enum ParametreConica { K_LAMBDA0, K_FI0, K_FI1, K_FI2, K_FE, K_FN };

constexpr DefinicioParametre PARAMETRES_LCC[] = {{"lambda_0", 0}, {"fi_0", 0},     {"fi_1", 33},
                                                 {"fi_2", 45},     {"fals_est", 0}, {"fals_nord", 0}};
// If both parallels keep the 0 given here, n is 0 and InicialitzaAlbers refuses the projection, so
// at least one of them has to be set.
constexpr DefinicioParametre PARAMETRES_ALBERS[] = {{"lambda_0", 0}, {"fi_0", 0},     {"fi_1", 0},
                                                    {"fi_2", 0},     {"fals_est", 0}, {"fals_nord", 0}};

// The sphere reserves three constants only, so L_N, L_F and L_RHO0 must stay first. The steps of
// both forms read just these three; the others are intermediate values of the ellipsoid's
// initialisation.
enum ConstantLCC { L_N, L_F, L_RHO0, L_M1, L_T1, L_M2, L_T2, L_T0, L_NE };

// --- Lambert conformal conic, sphere ---------------------------------------------

int32_t LCCEsferaDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double* k = d.Projeccio.Constants.data();
    const double n = k[L_N], af = d.Elipsoide.SMAJORAXIS * k[L_F];
    const double fi = entrada[1];
    // The angle at the apex: the longitude difference is brought within half a turn before being
    // scaled by n. Scaling first would put the cut of the map away from the meridian opposite
    // lambda_0.
    const double theta = n * PortaLongitud(entrada[0] - d.Projeccio.Parametres[K_LAMBDA0].Valor);
    double rho;
    int32_t r = 0;
    // The apex and the hold on the far side follow the cone's sign.
    if (n >= 0) {
        if (fi > PI_2_SR - TOLERANCIA_POL)
            rho = 0;
        else if (fi < -LATITUD_RETENCIO)
            rho = af / std::pow(std::tan(ANGLE_RADI_RETENCIO), n), r = 1;
        else
            rho = af / std::pow(std::tan(PI_4_SR + fi / 2), n);
    } else {
        if (fi < -PI_2_SR + TOLERANCIA_POL)
            rho = 0;
        else if (fi > LATITUD_RETENCIO)
            rho = af / std::pow(std::tan(PI_2_SR - ANGLE_RADI_RETENCIO), n), r = 1;
        else
            rho = af / std::pow(std::tan(PI_4_SR + fi / 2), n);
    }
    // For a southern cone n, L_F and therefore rho are negative, and so is theta to the east. The
    // two signs cancel in x, which lets one pair of formulas serve both hemispheres.
    sortida[0] = rho * std::sin(theta) + d.Projeccio.Parametres[K_FE].Valor;
    sortida[1] = k[L_RHO0] - rho * std::cos(theta) + d.Projeccio.Parametres[K_FN].Valor;
    sortida[2] = entrada[2];
    return r;
}

int32_t LCCEsferaInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double* k = d.Projeccio.Constants.data();
    const double n = k[L_N], rho0 = k[L_RHO0];
    const double x = entrada[0] - d.Projeccio.Parametres[K_FE].Valor;
    const double y = entrada[1] - d.Projeccio.Parametres[K_FN].Valor;
    // The false origin is taken off in the caller's own array, so entrada does not keep its
    // original values.
    entrada[0] = x;
    entrada[1] = y;
    double rho = std::sqrt(x * x + (rho0 - y) * (rho0 - y));
    double theta;
    // Gives rho the sign it had in the forward step and turns both arguments of atan2 to match.
    // With n = -0.5, a point 10 degrees east has theta = -5 degrees; atan2(-x, y - rho0) returns
    // -5, and -5 / -0.5 gives 10. Without the turn, theta would be half a turn off.
    if (n < 0) {
        rho = -rho;
        theta = std::atan2(-x, y - rho0);
    } else {
        theta = std::atan2(x, rho0 - y);
    }
    // At the apex the formula below would divide by zero. The point is the cone's own pole, north
    // or south by the sign of n.
    if (rho > -1e-8 && rho < 1e-8)
        sortida[1] = n >= 0 ? PI_2_SR : -PI_2_SR;
    else
        sortida[1] = 2 * std::atan(std::pow(d.Elipsoide.SMAJORAXIS * k[L_F] / rho, 1 / n)) - PI_2_SR;
    sortida[0] = PortaLongitud(theta / n + d.Projeccio.Parametres[K_LAMBDA0].Valor);
    sortida[2] = entrada[2];
    return 0;
}

// --- Lambert conformal conic, ellipsoid -------------------------------------------

inline double MConica(double fi, double e2)
{
    // The radius of the parallel divided by a. With e2 = 0.0067 it is about 0.7083 at 45 degrees,
    // against 0.7071 on the sphere.
    const double sf = std::sin(fi);
    return std::cos(fi) / std::sqrt(1 - e2 * sf * sf);
}

// tan(pi/4 - fi/2) / ((1 - e sin fi)/(1 + e sin fi))^(e/2). The tangent is
// cos/(1 + sin) or (1 - sin)/cos, whichever subtracts nothing on fi's side
// of the equator: (1 - sin)/(1 + sin) cancels near the north pole, and sin
// fi = -1 is no test for the south pole.
inline double TConica(double fi, double e)
{
    // The absolute value keeps the result from going negative when rounding leaves the cosine just
    // below zero at a pole. A negative base would turn the logarithms and fractional powers taken
    // of it into NaN.
    const double sf = std::sin(fi), cf = std::fabs(std::cos(fi));
    const double esf = e * sf;
    return (sf > 0 ? cf / (1 + sf) : (1 - sf) / cf) * std::pow((1 + esf) / (1 - esf), e / 2);
}

int32_t LCCEllipsoideDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const double* k = p.Constants.data();
    const double n = k[L_N], e = d.Elipsoide.Excentricitat;
    const double fi = entrada[1];
    double rho;
    // Beyond 33.75 degrees on the side away from the cone's pole the radius would grow without
    // bound, so it stays at its value for that latitude. This test comes before EsPol: the far
    // pole is also a pole, and would otherwise be drawn at the apex.
    if ((n > 0 && fi < -LATITUD_RETENCIO) || (n < 0 && fi > LATITUD_RETENCIO))
        rho = d.Elipsoide.SMAJORAXIS * k[L_F] * std::pow(TConica(-LATITUD_RETENCIO * (n >= 0 ? 1 : -1), e), n);
    else if (EsPol(fi))
        rho = 0;  // the cone's own pole: its apex
    else
        rho = d.Elipsoide.SMAJORAXIS * k[L_F] * std::pow(TConica(fi, e), n);
    const double theta = n * PortaLongitud(entrada[0] - p.Parametres[K_LAMBDA0].Valor);
    sortida[0] = rho * std::sin(theta) + p.Parametres[K_FE].Valor;
    sortida[1] = k[L_RHO0] - rho * std::cos(theta) + p.Parametres[K_FN].Valor;
    sortida[2] = entrada[2];
    return 0;
}

int32_t LCCEllipsoideInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const DescriptorElipsoide& el = d.Elipsoide;
    const double* k = p.Constants.data();
    const double n = k[L_N], rho0 = k[L_RHO0];
    const double x = entrada[0] - p.Parametres[K_FE].Valor;
    const double y = entrada[1] - p.Parametres[K_FN].Valor;
    entrada[0] = x;
    entrada[1] = y;
    double rho = std::sqrt(x * x + (rho0 - y) * (rho0 - y));
    double theta;
    if (n < 0) {
        rho = -rho;
        theta = std::atan2(-x, y - rho0);
    } else {
        theta = std::atan2(x, rho0 - y);
    }
    // rho and L_F share the sign of n, so the quotient is not negative and the fractional power is
    // defined. At the apex t is 0 for a northern cone and infinite for a southern one, and the
    // arctangent turns these into the right pole with no special case.
    const double t = std::pow(rho / (el.SMAJORAXIS * k[L_F]), 1 / n);
    const double chi = PI_2_SR - 2 * std::atan(t);
    sortida[0] = PortaLongitud(theta / n + p.Parametres[K_LAMBDA0].Valor);
    const double e2 = el.Excentricitat2, e4 = el.Excentricitat4, e6 = el.Excentricitat6, e8 = el.Excentricitat8;
    // From conformal to geodetic latitude, with the coefficients that InicialitzaMercator in
    // cilindriques.cpp calls ca to cd. There they are regrouped in powers of the cosine; here each
    // multiple angle is written out.
    sortida[1] = chi + (e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360) * std::sin(2 * chi) +
                 (7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520) * std::sin(4 * chi) +
                 (7 * e6 / 120 + 81 * e8 / 1120) * std::sin(6 * chi) + (4279 * e8 / 161280) * std::sin(8 * chi);
    sortida[2] = entrada[2];
    return 0;
}

int32_t InicialitzaLCC(DescriptorSistemaReferencia& d)
{
    if (ComencaInicialitzacio<PARAMETRES_LCC>(d, FiguraProjeccio::Qualsevol))
        return 1;
    DescriptorProjeccio& p = d.Projeccio;
    const DescriptorElipsoide& el = d.Elipsoide;
    ParametresARadians(p, {K_LAMBDA0, K_FI0, K_FI1, K_FI2});
    // Copies taken after the conversion, hence in radians. Each refusal below puts the name of the
    // parameter at fault in ParametreRefusat and returns before GuardaPassos, so no steps are
    // installed.
    const double f0 = p.Parametres[K_FI0].Valor, f1 = p.Parametres[K_FI1].Valor, f2 = p.Parametres[K_FI2].Valor;
    const double a = el.SMAJORAXIS;
    // Parallels symmetric about the equator (or both on it) give n = 0: a
    // cylinder, not a cone, and every point would come out NaN.
    if (std::fabs(f1 + f2) < 1e-10) {
        p.ParametreRefusat = "fi_1, fi_2";
        return 1;
    }
    // Both forms refuse what PROJ refuses.
    if (ParalelSenseCon(f1) || ParalelSenseCon(f2)) {
        p.ParametreRefusat = ParalelSenseCon(f1) ? "fi_1" : "fi_2";
        return 1;
    }
    if (el.RECFLATT == 0) {
        if (ReservaConstants(p, 3))
            return 1;
        double* k = p.Constants.data();
        // With one parallel the general quotient would be 0/0, and its limit is the sine of that
        // parallel. With 33 and 45 degrees, ln(0.8387 / 0.7071) / ln(2.4142 / 1.8418) = 0.1706 /
        // 0.2706, about 0.63, close to the sine of 39 degrees.
        const double n = f1 == f2 ? std::sin(f1)
                                  : std::log(std::cos(f1) / std::cos(f2)) /
                                        std::log(std::tan(PI_4_SR + f2 / 2) / std::tan(PI_4_SR + f1 / 2));
        k[L_N] = n;
        k[L_F] = std::cos(f1) * std::pow(std::tan(PI_4_SR + f1 / 2), n) / n;
        // Has to follow the computation of n, whose sign tells which pole the cone opens away
        // from.
        if (OrigenAlPolOposat(f0, n)) {
            p.ParametreRefusat = "fi_0";
            return 1;
        }
        // The apex distance of the origin latitude, from which y is measured. At the cone's own
        // pole it is set to 0 outright, because the tangent there is a rounding leftover or a huge
        // number.
        k[L_RHO0] = EsPol(f0) ? 0 : a * k[L_F] / std::pow(std::tan(PI_4_SR + f0 / 2), n);
        GuardaPassos(p, LCCEsferaInversa, LCCEsferaDirecta);
        return 0;
    }
    if (ReservaConstants(p, L_NE))
        return 1;
    double* k = p.Constants.data();
    const double e = el.Excentricitat, e2 = el.Excentricitat2;
    k[L_M1] = MConica(f1, e2);
    k[L_T1] = TConica(f1, e);
    double n;
    if (f1 != f2) {
        k[L_M2] = MConica(f2, e2);
        k[L_T2] = TConica(f2, e);
        // Numerator and denominator both vanish when the parallels coincide, which is why equal
        // ones take the sine instead.
        n = (std::log(k[L_M1]) - std::log(k[L_M2])) / (std::log(k[L_T1]) - std::log(k[L_T2]));
    } else {
        n = std::sin(f1);
    }
    k[L_N] = n;
    k[L_F] = k[L_M1] / (n * std::pow(k[L_T1], n));
    // The inverse divides by a times this constant, so a zero cannot be accepted.
    if (k[L_F] == 0) {
        p.ParametreRefusat = "fi_1";
        return 1;
    }
    if (OrigenAlPolOposat(f0, n)) {
        p.ParametreRefusat = "fi_0";
        return 1;
    }
    k[L_T0] = TConica(f0, e);
    k[L_RHO0] = EsPol(f0) ? 0 : a * k[L_F] * std::pow(k[L_T0], n);
    GuardaPassos(p, LCCEllipsoideInversa, LCCEllipsoideDirecta);
    return 0;
}

std::string DescriuLCC(const DescriptorProjeccio& p)
{
    return FormataCadena("lambda_0: %.3f\nfi_0: %.3f, fi_1: %.3f, fi_2: %.3f\nfals est: %.2f, fals nord: %.2f\n",
                         ValorParametre(p, K_LAMBDA0) * RADIANS_A_GRAUS, ValorParametre(p, K_FI0) * RADIANS_A_GRAUS,
                         ValorParametre(p, K_FI1) * RADIANS_A_GRAUS, ValorParametre(p, K_FI2) * RADIANS_A_GRAUS,
                         ValorParametre(p, K_FE), ValorParametre(p, K_FN));
}

// --- Albers, sphere ------------------------------------------------------------------

enum ConstantAlbers { A_N, A_C, A_RHO0, A_NC };

int32_t AlbersDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const double* k = p.Constants.data();
    const double n = k[A_N], a = d.Elipsoide.SMAJORAXIS;
    const double theta = n * PortaLongitud(entrada[0] - p.Parametres[K_LAMBDA0].Valor);
    // The root is never negative in exact arithmetic: A_C equals 1 + sin(fi_1) sin(fi_2), so at
    // the north pole it holds (1 - sin(fi_1)) (1 - sin(fi_2)), and likewise with plus signs at the
    // south. With parallels 0 and 30 degrees, n = 0.25 and A_C = 1; latitude 30 gives rho = a *
    // 0.8660 / 0.25 = 3.4641 a.
    const double rho = a * std::sqrt(k[A_C] - 2 * n * std::sin(entrada[1])) / n;
    sortida[0] = rho * std::sin(theta) + p.Parametres[K_FE].Valor;
    sortida[1] = k[A_RHO0] - rho * std::cos(theta) + p.Parametres[K_FN].Valor;
    sortida[2] = entrada[2];
    return 0;
}

int32_t AlbersInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const double* k = p.Constants.data();
    const double n = k[A_N], rho0 = k[A_RHO0], a = d.Elipsoide.SMAJORAXIS;
    const double x = entrada[0] - p.Parametres[K_FE].Valor;
    const double y = entrada[1] - p.Parametres[K_FN].Valor;
    double rho = std::sqrt(x * x + (rho0 - y) * (rho0 - y));
    double theta;
    if (n < 0) {
        rho = -rho;
        theta = std::atan2(-x, y - rho0);
    } else {
        theta = std::atan2(x, rho0 - y);
    }
    // Squared on the next line, so the sign of rho only matters for theta. In the example of
    // parallels 0 and 30, rho = 3.4641 a gives rn = 0.8660 and s = (1 - 0.75) / 0.5 = 0.5,
    // latitude 30 again.
    const double rn = rho * n / a;
    double s = (k[A_C] - rn * rn) / (2 * n);
    int32_t r = 0;
    // A pole is generally an arc on this map, not a point. Positions past either arc have no
    // latitude: they get the nearer pole and result 1, and asin is kept within its domain.
    if (s > 1 || s < -1) {
        s = s > 0 ? 1 : -1;
        r = 1;
    }
    sortida[0] = PortaLongitud(theta / n + p.Parametres[K_LAMBDA0].Valor);
    sortida[1] = std::asin(s);
    sortida[2] = entrada[2];
    return r;
}

int32_t InicialitzaAlbers(DescriptorSistemaReferencia& d)
{
    if (ComencaInicialitzacio<PARAMETRES_ALBERS>(d, FiguraProjeccio::NomesEsfera))
        return 1;
    DescriptorProjeccio& p = d.Projeccio;
    ParametresARadians(p, {K_LAMBDA0, K_FI0, K_FI1, K_FI2});
    if (ReservaConstants(p, A_NC))
        return 1;
    double* k = p.Constants.data();
    const double f0 = p.Parametres[K_FI0].Valor, f1 = p.Parametres[K_FI1].Valor, f2 = p.Parametres[K_FI2].Valor;
    const double n = (std::sin(f1) + std::sin(f2)) / 2;
    // Happens with parallels symmetric about the equator or both on it. Both steps and A_RHO0
    // divide by n.
    if (n == 0) {
        p.ParametreRefusat = "fi_1, fi_2";
        return 1;
    }
    k[A_N] = n;
    k[A_C] = std::cos(f1) * std::cos(f1) + 2 * n * std::sin(f1);
    // The radius formula of AlbersDirecta at fi_0, so that the origin latitude falls on the false
    // northing along the central meridian. The two must be changed together.
    k[A_RHO0] = d.Elipsoide.SMAJORAXIS * std::sqrt(k[A_C] - 2 * n * std::sin(f0)) / n;
    GuardaPassos(p, AlbersInversa, AlbersDirecta);
    return 0;
}

std::string DescriuAlbers(const DescriptorProjeccio& p)
{
    // The angles are stored in radians once initialised, so they are turned back into degrees for
    // the text; the false offsets are printed as they are.
    return FormataCadena("lambda_0: %.3f, fi_0: %.3f, fi_1: %.3f, fi_2: %.3f\nfals est: %.2f, fals nord: %.2f\n",
                         ValorParametre(p, K_LAMBDA0) * RADIANS_A_GRAUS, ValorParametre(p, K_FI0) * RADIANS_A_GRAUS,
                         ValorParametre(p, K_FI1) * RADIANS_A_GRAUS, ValorParametre(p, K_FI2) * RADIANS_A_GRAUS,
                         ValorParametre(p, K_FE), ValorParametre(p, K_FN));
}

}  // namespace

// Each set ties a parameter table to the initialiser that reads it through the K_ indices, so the
// two have to be changed as a pair.
const FuncionsProjeccio FuncionsLambertConica = FuncionsDe<PARAMETRES_LCC>(DescriuLCC, InicialitzaLCC);
const FuncionsProjeccio FuncionsAlbers = FuncionsDe<PARAMETRES_ALBERS>(DescriuAlbers, InicialitzaAlbers);
