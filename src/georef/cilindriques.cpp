// "Mercator", "Cylindrical_Equal_Area" and "Cylindrical_Equidistant".
#include <cmath>

#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "georef/projeccio_comu.h"

namespace {

constexpr double EPSILON_FLOAT_SR = 1.1920928955078125e-07;
constexpr double EPSILON_DOUBLE = 2.220446049250313e-16;
constexpr double FI_1_MAXIM = 1.5533430342749532;  // 89 degrees

// These index Parametres, so their order must match the entries of the PARAMETRES_ tables. The
// Cylindrical_Equidistant table stops after fi_1, so its steps may use only C_LAMBDA0 and C_FI1;
// C_FE and C_FN have no entry there.
enum ParametreCilindrica { C_LAMBDA0, C_FI1, C_FE, C_FN };

// --- Mercator ------------------------------------------------------------------

constexpr DefinicioParametre PARAMETRES_MERCATOR[] = {{"lambda_0", 0}, {"fi_1", 0}, {"fals_est", 0}, {"fals_nord", 0}};

// Slots of the Constants block. The last name is not a slot but the number of slots, and is what
// ReservaConstants is asked for, so a new constant goes before it.
enum ConstantMercatorEsfera { ME_K, ME_K2, ME_N };
enum ConstantMercatorEllipsoide { ML_K, ML_API, ML_AC, ML_BD, ML_C, ML_D, ML_N };

// The northing limit a pi, with result 1 when y goes past it.
inline int32_t LimitaNord(double& y, double limit)
{
    // A y exactly at the limit passes unchanged with 0; only one past it is moved. With a =
    // 6378137 the limit is about 20037508, so a y of 21000000 comes back as 20037508 with 1.
    if (y > limit) {
        y = limit;
        return 1;
    }
    if (y < -limit) {
        y = -limit;
        return 1;
    }
    return 0;
}

// Takes longitude and latitude in radians and gives x and y in the unit of the semi-major axis.
// Each coordinate is read before its slot is written, so sortida may be the same array as entrada.
// x and the third value are already stored when a latitude near a pole makes it return early.
int32_t MercatorEsferaDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const double* k = p.Constants.data();
    const double a = d.Elipsoide.SMAJORAXIS;
    sortida[2] = entrada[2];
    sortida[0] = PortaLongitud(entrada[0] - p.Parametres[C_LAMBDA0].Valor) * k[ME_K] + p.Parametres[C_FE].Valor;
    const double sf = std::sin(entrada[1]);
    // Towards a pole the quotient of the logarithm below goes to infinity or to zero. A sine of
    // 0.999999 is a latitude of about 89.92 degrees; from there on the logarithm is not evaluated.
    if (sf >= 0.999999) {
        sortida[1] = a * PI_SR;
        return 1;
    }
    if (sf <= -0.999999) {
        sortida[1] = -a * PI_SR;
        return 1;
    }
    // Half the logarithm of (1 + sin)/(1 - sin) equals ln tan(pi/4 + fi/2); the half is already
    // inside ME_K2. With fi_1 = 0 and no false northing, y reaches a pi at about 85.05 degrees,
    // and the limit acts beyond it.
    double y = k[ME_K2] * std::log((1 + sf) / (1 - sf)) + p.Parametres[C_FN].Valor;
    const int32_t r = LimitaNord(y, a * PI_SR);
    sortida[1] = y;
    return r;
}

int32_t MercatorEsferaInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const double k = p.Constants[ME_K];
    // Undoes the logarithm in closed form. The arctangent keeps the latitude between the poles
    // however large y is, so there is no range to report and the result is 0.
    sortida[1] = std::atan(std::sinh((entrada[1] - p.Parametres[C_FN].Valor) / k));
    sortida[0] = PortaLongitud((entrada[0] - p.Parametres[C_FE].Valor) / k + p.Parametres[C_LAMBDA0].Valor);
    sortida[2] = entrada[2];
    return 0;
}

int32_t MercatorEllipsoideDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const double* k = p.Constants.data();
    const double e = d.Elipsoide.Excentricitat;
    const double fi = entrada[1];
    sortida[2] = entrada[2];
    sortida[0] = PortaLongitud(entrada[0] - p.Parametres[C_LAMBDA0].Valor) * k[ML_K] + p.Parametres[C_FE].Valor;
    const double esf = e * std::sin(fi);
    // Tested before ts is formed, because at a pole the tangent blows up or vanishes and its
    // logarithm has no finite value. As an angle the tolerance is about 0.76 m on an Earth-sized
    // ellipsoid.
    if (std::fabs(fi - PI_2_SR) < EPSILON_FLOAT_SR || std::fabs(1 + esf) < EPSILON_FLOAT_SR) {
        sortida[1] = k[ML_API];
        return 1;
    }
    if (std::fabs(fi + PI_2_SR) < EPSILON_FLOAT_SR) {
        sortida[1] = -k[ML_API];
        return 1;
    }
    // The spherical tangent corrected by the eccentricity factor. It is 1 at the equator, so y
    // starts at the false northing there, grows above 1 to the north and falls towards 0 to the
    // south.
    const double ts = std::tan(PI_4_SR + fi / 2) * std::pow((1 - esf) / (1 + esf), e / 2);
    if (ts < EPSILON_FLOAT_SR) {
        sortida[1] = -k[ML_API];
        return 1;
    }
    double y = k[ML_K] * std::log(ts) + p.Parametres[C_FN].Valor;
    const int32_t r = LimitaNord(y, k[ML_API]);
    sortida[1] = y;
    return r;
}

int32_t MercatorEllipsoideInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const double* k = p.Constants.data();
    sortida[0] = PortaLongitud((entrada[0] - p.Parametres[C_FE].Valor) / k[ML_K] + p.Parametres[C_LAMBDA0].Valor);
    // First the conformal latitude, which is the spherical inverse of y, then a series that turns
    // it into the geodetic latitude. No iteration is needed, so the cost is the same for each
    // point and convergence is no concern.
    const double chi = PI_2_SR - 2 * std::atan(std::exp(-(entrada[1] - p.Parametres[C_FN].Valor) / k[ML_K]));
    const double c = std::cos(2 * chi);
    sortida[1] = chi + std::sin(2 * chi) * (k[ML_AC] + c * (k[ML_BD] + c * (k[ML_C] + c * k[ML_D])));
    sortida[2] = entrada[2];
    return 0;
}

int32_t InicialitzaMercator(DescriptorSistemaReferencia& d)
{
    if (ComencaInicialitzacio<PARAMETRES_MERCATOR>(d, FiguraProjeccio::Qualsevol))
        return 1;
    DescriptorProjeccio& p = d.Projeccio;
    const DescriptorElipsoide& el = d.Elipsoide;
    // The angles are converted in place, so from here on the descriptor holds radians. The
    // trigonometry below depends on this, and DescriuMercator multiplies by RADIANS_A_GRAUS for
    // the same reason.
    ParametresARadians(p, {C_LAMBDA0, C_FI1});
    const double a = el.SMAJORAXIS, f1 = p.Parametres[C_FI1].Valor;
    // A standard parallel at a pole (or past it) leaves k = a cos(pi/2), a
    // rounding leftover. Short of the pole the map is small but sound: taken
    // up to the pole, as PROJ takes it.
    if (!(std::fabs(f1) < PI_2_SR)) {
        p.ParametreRefusat = "fi_1";
        return 1;
    }
    // A reciprocal flattening of 0 marks the sphere. The choice is made once here: each branch
    // reserves its own set of constants and installs the pair of steps that reads exactly that
    // set, so constants and steps must be changed together.
    if (el.RECFLATT == 0) {
        if (ReservaConstants(p, ME_N))
            return 1;
        p.Constants[ME_K] = a * std::cos(f1);
        p.Constants[ME_K2] = p.Constants[ME_K] / 2;
        GuardaPassos(p, MercatorEsferaInversa, MercatorEsferaDirecta);
        return 0;
    }
    if (ReservaConstants(p, ML_N))
        return 1;
    // Coefficients of sin 2chi, sin 4chi, sin 6chi and sin 8chi in the latitude series, cut off
    // after the eighth power of the eccentricity. LCCEllipsoideInversa in coniques.cpp writes the
    // same four out in full; keep both alike.
    const double e2 = el.Excentricitat2, e4 = el.Excentricitat4, e6 = el.Excentricitat6, e8 = el.Excentricitat8;
    const double ca = e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360;
    const double cb = 7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520;
    const double cc = 7 * e6 / 120 + 81 * e8 / 1120;
    const double cd = 4279 * e8 / 161280;
    double* k = p.Constants.data();
    const double sf1 = std::sin(f1);
    // The radius of the parallel fi_1 on the ellipsoid, which makes the map true to scale along
    // it. With fi_1 = 0 it is simply a.
    k[ML_K] = a * std::cos(f1) / std::sqrt(1 - e2 * sf1 * sf1);
    k[ML_API] = a * PI_SR;
    // The series is regrouped as sin 2chi times a cubic in c = cos 2chi, so that the inverse needs
    // one sine and one cosine. It uses sin 4chi = 2c sin 2chi, sin 6chi = (4c^2 - 1) sin 2chi and
    // sin 8chi = (8c^3 - 4c) sin 2chi. Collecting powers of c gives ca - cc, 2cb - 4cd, 4cc and
    // 8cd.
    k[ML_AC] = ca - cc;
    k[ML_BD] = 2 * cb - 4 * cd;
    k[ML_C] = 4 * cc;
    k[ML_D] = 8 * cd;
    GuardaPassos(p, MercatorEllipsoideInversa, MercatorEllipsoideDirecta);
    return 0;
}

std::string DescriuMercator(const DescriptorProjeccio& p)
{
    return FormataCadena("lambda_0: %.3f fi_1: %.2f\nfals est: %.2f, fals nord: %.2f\n",
                         ValorParametre(p, C_LAMBDA0) * RADIANS_A_GRAUS, ValorParametre(p, C_FI1) * RADIANS_A_GRAUS,
                         ValorParametre(p, C_FE), ValorParametre(p, C_FN));
}

// --- Cylindrical_Equal_Area ------------------------------------------------------

constexpr DefinicioParametre PARAMETRES_CEA[] = {{"lambda_0", 0}, {"fi_1", 0}, {"fals_est", 0}, {"fals_nord", 0}};

// Slots used by the ellipsoid only. The sphere reserves a single constant, the cosine of fi_1, and
// reads it as Constants[0].
enum ConstantCEA { CE_C0, CE_C1, CE_C2, CE_1_E2, CE_INV_2E, CE_QP, CE_K0, CE_AK0, CE_A_2K0, CE_2K0_AQP, CE_N };

constexpr int MAXIM_CORRECCIONS_CEA = 100;

int32_t CEAEsferaDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const double a = d.Elipsoide.SMAJORAXIS, cf1 = p.Constants[0];
    // The flag tells whether the distance from the central meridian had to
    // be brought back within half a turn, not whether the longitude was.
    const double dl0 = entrada[0] - p.Parametres[C_LAMBDA0].Valor;
    const int32_t r = LongitudForaDeRang(dl0);
    const double dl = PortaLongitud(dl0);
    // x is shrunk by cos(fi_1) and y stretched by the same factor, which keeps areas. With fi_1 =
    // 60 degrees the cosine is 0.5: latitude 30 gives y = a * 0.5 / 0.5 = a, before the false
    // northing.
    sortida[0] = dl * a * cf1 + p.Parametres[C_FE].Valor;
    sortida[1] = a * std::sin(entrada[1]) / cf1 + p.Parametres[C_FN].Valor;
    sortida[2] = entrada[2];
    return r;
}

int32_t CEAEsferaInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const double a = d.Elipsoide.SMAJORAXIS, cf1 = p.Constants[0];
    // The sine of the latitude. In the example of fi_1 = 60 degrees, y = a gives 1 * 0.5 = 0.5 and
    // so 30 degrees again.
    const double s = (entrada[1] - p.Parametres[C_FN].Valor) / a * cf1;
    int32_t r = 0;
    // A y beyond the top or bottom edge of the map has no latitude. It is given the nearer pole
    // and result 1, and the longitude is still computed below.
    if (s > 1 || s < -1) {
        sortida[1] = s > 0 ? PI_2_SR : -PI_2_SR;
        r = 1;
    } else {
        sortida[1] = std::asin(s);
    }
    sortida[0] = PortaLongitud((entrada[0] - p.Parametres[C_FE].Valor) / (a * cf1) + p.Parametres[C_LAMBDA0].Valor);
    sortida[2] = entrada[2];
    return r;
}

int32_t CEAEllipsoideDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const DescriptorElipsoide& el = d.Elipsoide;
    const double* k = p.Constants.data();
    const double e = el.Excentricitat, e2 = el.Excentricitat2;
    const double sf = std::sin(entrada[1]);
    sortida[0] = PortaLongitud(entrada[0] - p.Parametres[C_LAMBDA0].Valor) * k[CE_AK0] + p.Parametres[C_FE].Valor;
    sortida[1] = k[CE_A_2K0] * (1 - e2) *
                     (sf / (1 - e2 * sf * sf) - std::log((1 - e * sf) / (1 + e * sf)) / (2 * e)) +
                 p.Parametres[C_FN].Valor;
    sortida[2] = entrada[2];
    return 0;
}

// Newton step towards the latitude whose q is the given one.
inline double CorreccioAutalica(double fi, double q, double e, double e2)
{
    // The difference between the wanted q and the q of fi, divided by the derivative 2 (1 - e2)
    // cos(fi) / w^2, with the factor 1 - e2 cancelled. The cosine in the divisor is why the caller
    // treats the poles apart.
    const double sf = std::sin(fi), w = 1 - e2 * sf * sf;
    return w * w / (2 * std::cos(fi)) * (q / (1 - e2) - sf / w + std::log((1 - e * sf) / (1 + e * sf)) / (2 * e));
}

int32_t CEAEllipsoideInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const DescriptorElipsoide& el = d.Elipsoide;
    const double* k = p.Constants.data();
    const double e = el.Excentricitat, e2 = el.Excentricitat2;
    const double x = entrada[0] - p.Parametres[C_FE].Valor;
    const double y = entrada[1] - p.Parametres[C_FN].Valor;
    // The input array is overwritten with the coordinates freed of the false origin. A caller that
    // needs the original pair must keep a copy.
    entrada[0] = x;
    entrada[1] = y;
    sortida[2] = entrada[2];
    // Since y = a q / (2 k0), this product is q divided by its value at the pole: the sine of the
    // authalic latitude, within -1 and 1 on the map.
    const double s = y * k[CE_2K0_AQP];
    int32_t r = 0;
    if (s < -1) {
        sortida[1] = -PI_2_SR;
        r = 1;
    } else if (s > 1) {
        sortida[1] = PI_2_SR;
        r = 1;
    } else if (std::fabs(s) >= 1 - 4 * EPSILON_DOUBLE) {
        // The pole, within the rounding of y (the forward image of -90
        // degrees comes back 3 units of the last place inside): the Newton
        // step divides by cos(pi/2), a rounding leftover there.
        sortida[1] = s > 0 ? PI_2_SR : -PI_2_SR;
    } else {
        const double beta = std::asin(s);
        // Starting value for the Newton steps. With e2 = 0.0067 the first coefficient is 0.00223,
        // so at beta = 45 degrees the start lies about 0.128 degrees nearer the pole than beta.
        const double inicial =
            beta + k[CE_C0] * std::sin(2 * beta) + k[CE_C1] * std::sin(4 * beta) + k[CE_C2] * std::sin(6 * beta);
        const double q = s * k[CE_QP];
        const double pol = s > 0 ? PI_2_SR : -PI_2_SR;
        // Within a few nanoradians of a pole a step can overshoot it; the
        // latitude sought lies between the last one and the pole.
        const auto Corregeix = [&](double& fi, double delta) {
            fi += delta;
            if (!(std::fabs(fi) < PI_2_SR)) {
                fi = pol;
                return false;
            }
            return true;
        };
        double fi = inicial;
        double delta = CorreccioAutalica(fi, q, e, e2);
        // The size of the first step is the yardstick for the rest. A later step larger than it
        // means the iteration is running away, and the series value is then used instead.
        const double primera = std::fabs(delta);
        if (Corregeix(fi, delta)) {
            // The count starts at 1 because one correction is already made, so there are at most
            // 100 in all. The 1e-12 radians are about 6 micrometres on the ground.
            for (int n = 1; n < MAXIM_CORRECCIONS_CEA && std::fabs(delta) > 1e-12; ++n) {
                delta = CorreccioAutalica(fi, q, e, e2);
                if (std::fabs(delta) > primera) {
                    fi = inicial;
                    break;
                }
                if (!Corregeix(fi, delta))
                    break;
            }
        }
        sortida[1] = fi;
    }
    sortida[0] = PortaLongitud(x / k[CE_AK0] + p.Parametres[C_LAMBDA0].Valor);
    return r;
}

int32_t InicialitzaCEA(DescriptorSistemaReferencia& d)
{
    if (ComencaInicialitzacio<PARAMETRES_CEA>(d, FiguraProjeccio::Qualsevol))
        return 1;
    DescriptorProjeccio& p = d.Projeccio;
    const DescriptorElipsoide& el = d.Elipsoide;
    ParametresARadians(p, {C_LAMBDA0, C_FI1});
    double& f1 = p.Parametres[C_FI1].Valor;
    // Unlike Mercator, an out-of-range parallel is reported and replaced, and the projection goes
    // on. f1 is a reference, so the stored parameter changes too: a fi_1 of 95 degrees becomes 89,
    // and DescriuCEA prints 89.
    if (f1 > FI_1_MAXIM || f1 < -FI_1_MAXIM) {
        f1 = f1 > 0 ? FI_1_MAXIM : -FI_1_MAXIM;
        MostraMissatgeError(FormataStb(msg::Parametre_s_ha_de_ser_interval_s_s, "fi_1", "-89", "89") +
                            FormataCadena("\n%s: %.3f", stb(0, msg::Usare_valor_per_defecte).c_str(),
                                          f1 * RADIANS_A_GRAUS));
    }
    if (el.RECFLATT == 0) {
        if (ReservaConstants(p, 1))
            return 1;
        p.Constants[0] = std::cos(f1);
        GuardaPassos(p, CEAEsferaInversa, CEAEsferaDirecta);
        return 0;
    }
    if (ReservaConstants(p, CE_N))
        return 1;
    double* k = p.Constants.data();
    const double a = el.SMAJORAXIS, e = el.Excentricitat, e2 = el.Excentricitat2;
    const double sf1 = std::sin(f1);
    // Only the leading term of the series is kept, with the other two at zero. It has to be near
    // enough for the Newton steps to start from, not exact.
    k[CE_C0] = e2 / 3;
    k[CE_C1] = 0;
    k[CE_C2] = 0;
    k[CE_1_E2] = 1 - e2;
    k[CE_INV_2E] = 1 / (2 * e);
    // q at the pole, the expression of CEAEllipsoideDirecta with the sine set to 1. The inverse
    // scales by it, so both formulas must stay the same.
    k[CE_QP] = (1 - e2) * (1 / (1 - e2) - std::log((1 - e) / (1 + e)) / (2 * e));
    k[CE_K0] = std::cos(f1) / std::sqrt(1 - e2 * sf1 * sf1);
    k[CE_AK0] = a * k[CE_K0];
    k[CE_A_2K0] = a / (2 * k[CE_K0]);
    k[CE_2K0_AQP] = 2 * k[CE_K0] / (a * k[CE_QP]);
    GuardaPassos(p, CEAEllipsoideInversa, CEAEllipsoideDirecta);
    return 0;
}

std::string DescriuCEA(const DescriptorProjeccio& p)
{
    return FormataCadena("lambda_0: %.3f\nfi_1: %.3f\nfals est: %.2f, fals nord: %.2f\n",
                         ValorParametre(p, C_LAMBDA0) * RADIANS_A_GRAUS, ValorParametre(p, C_FI1) * RADIANS_A_GRAUS,
                         ValorParametre(p, C_FE), ValorParametre(p, C_FN));
}

// --- Cylindrical_Equidistant -------------------------------------------------------

constexpr DefinicioParametre PARAMETRES_EQC[] = {{"lambda_0", 0}, {"fi_1", 90}};

// Latitude maps straight to y = a fi, whatever fi_1 is; only x is scaled by its cosine. With fi_1
// = 60 degrees a degree of longitude is drawn half as long as one of latitude.
int32_t EquidistantDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const double a = d.Elipsoide.SMAJORAXIS;
    sortida[0] = PortaLongitud(entrada[0] - p.Parametres[C_LAMBDA0].Valor) * a * p.Constants[0];
    sortida[1] = a * entrada[1];
    sortida[2] = entrada[2];
    return 0;
}

int32_t EquidistantInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorProjeccio& p = d.Projeccio;
    const double a = d.Elipsoide.SMAJORAXIS;
    sortida[1] = entrada[1] / a;
    sortida[0] = PortaLongitud(entrada[0] / (a * p.Constants[0]) + p.Parametres[C_LAMBDA0].Valor);
    sortida[2] = entrada[2];
    return 0;
}

int32_t InicialitzaEquidistant(DescriptorSistemaReferencia& d)
{
    if (ComencaInicialitzacio<PARAMETRES_EQC>(d, FiguraProjeccio::NomesEsfera))
        return 1;
    DescriptorProjeccio& p = d.Projeccio;
    ParametresARadians(p, {C_LAMBDA0, C_FI1});
    if (ReservaConstants(p, 1))
        return 1;
    p.Constants[0] = std::cos(p.Parametres[C_FI1].Valor);
    if (p.Constants[0] == 0) {
        p.Constants[0] = 1;
        return 1;
    }
    GuardaPassos(p, EquidistantInversa, EquidistantDirecta);
    return 0;
}

std::string DescriuEquidistant(const DescriptorProjeccio& p)
{
    return FormataCadena("lambda_0: %.2f\nfi_1: %.2f\n", ValorParametre(p, C_LAMBDA0) * RADIANS_A_GRAUS,
                         ValorParametre(p, C_FI1) * RADIANS_A_GRAUS);
}

}  // namespace

// Each set names the same parameter table that its initialiser passes to ComencaInicialitzacio.
// The C_ indices hold only while the two agree.
const FuncionsProjeccio FuncionsMercator = FuncionsDe<PARAMETRES_MERCATOR>(DescriuMercator, InicialitzaMercator);
const FuncionsProjeccio FuncionsCilindricaEquivalent = FuncionsDe<PARAMETRES_CEA>(DescriuCEA, InicialitzaCEA);
const FuncionsProjeccio FuncionsCilindricaEquidistant =
    FuncionsDe<PARAMETRES_EQC>(DescriuEquidistant, InicialitzaEquidistant);
