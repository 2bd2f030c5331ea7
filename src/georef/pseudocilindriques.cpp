// "Sinusoidal" and "Goode_Homolosine" (the 12-region interrupted form), both
// on the sphere only.
#include <algorithm>
#include <cmath>

#include "general/text.h"
#include "georef/projeccio_comu.h"

namespace {

// --- Sinusoidal ----------------------------------------------------------------

constexpr DefinicioParametre PARAMETRES_SINUSOIDAL[] = {{"lambda_0", 0}};

// Needs lambda_0 in radians, as InicialitzaSinusoidal leaves it. Parallels keep their true length:
// at 60 degrees north, 90 degrees east of lambda_0, x is a * 1.5708 * 0.5, or 0.785 a.
int32_t SinusoidalDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double a = d.Elipsoide.SMAJORAXIS;
    sortida[0] = a * PortaLongitud(entrada[0] - d.Projeccio.Parametres[0].Valor) * std::cos(entrada[1]);
    sortida[1] = a * entrada[1];
    sortida[2] = entrada[2];
    return 0;
}

int32_t SinusoidalInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double a = d.Elipsoide.SMAJORAXIS, l0 = d.Projeccio.Parametres[0].Valor;
    double fi = entrada[1] / a;
    int32_t r = 0;
    sortida[2] = entrada[2];
    if (fi < -PI_2_SR || fi > PI_2_SR) {
        // Beyond the pole: the pole itself, flagged.
        fi = fi > 0 ? PI_2_SR : -PI_2_SR;
        r = 1;
    }
    sortida[1] = fi;
    // At a pole all longitudes share x = 0 and the cosine is practically 0, so the central
    // meridian is given instead of dividing.
    sortida[0] = fi <= -PI_2_SR || fi >= PI_2_SR ? l0 : PortaLongitud(l0 + entrada[0] / (a * std::cos(fi)));
    return r;
}

int32_t InicialitzaSinusoidal(DescriptorSistemaReferencia& d)
{
    if (ComencaInicialitzacio<PARAMETRES_SINUSOIDAL>(d, FiguraProjeccio::NomesEsfera))
        return 1;
    // The parameter stays in radians from here on; both steps and the description read it that
    // way.
    ParametresARadians(d.Projeccio, {0});
    d.Projeccio.Constants.clear();
    d.Projeccio.NombreConstants = 0;
    GuardaPassos(d.Projeccio, SinusoidalInversa, SinusoidalDirecta);
    return 0;
}

// Converts back from radians, so the text shows the right degrees only after initialisation.
std::string DescriuSinusoidal(const DescriptorProjeccio& p)
{
    return FormataCadena("lambda_0: %.2f\n", ValorParametre(p, 0) * RADIANS_A_GRAUS);
}

// --- Goode homolosine ------------------------------------------------------------

constexpr DefinicioParametre PARAMETRES_GOODE[] = {{"interrup", 1}};

constexpr int NOMBRE_REGIONS = 12;
// Indexed by the region number RegioDe returns, as is the next table. Regions 0 to 3 are northern
// and 4 to 11 southern; the three places must change together.
constexpr double MERIDIANS_REGIONS[NOMBRE_REGIONS] = {-100, -100, 30, 30, -160, -60, -160, -60, 20, 140, 20, 140};
constexpr bool REGIO_MOLLWEIDE[NOMBRE_REGIONS] = {true,  false, true,  false, false, false,
                                                  true,  true,  false, false, true,  true};
constexpr double LATITUD_LIMIT = 0.710987989993;
// The cuts between lobes, in radians: -40 degrees in the north; -100, -20 and 80 in the south.
// They serve both as longitudes and as x over a, because each lobe's easting is a times its
// meridian and lobes only narrow away from the equator.
constexpr double L_NORD = -0.698131700798;
constexpr double L_SUD_1 = -1.74532925199;
constexpr double L_SUD_2 = -0.349065850399;
constexpr double L_SUD_3 = 1.3962634016;
constexpr double MOLLWEIDE_X = 0.900316316158;
constexpr double MOLLWEIDE_Y = 1.4142135623731;
// sqrt(2) sin(theta) - phi at the limit latitude 40 44' 11.8", where the
// Mollweide and sinusoidal parts meet, to double precision: twelve digits
// leave them half a millimetre apart.
constexpr double MOLLWEIDE_DESPLACAMENT = 0.05280352736841276;

// Constants: the 12 region meridians in radians, then their 12 eastings.
inline double MeridiaRegio(const double* k, int r) { return k[r]; }
inline double EstRegio(const double* k, int r) { return k[NOMBRE_REGIONS + r]; }

// Takes off or adds a single turn, so the argument must lie within one turn of the range. Unlike
// PortaLongitud, it turns exactly pi into -pi.
inline double AjustaLongitud(double v)
{
    if (std::fabs(v) >= PI_SR)
        return v >= 0 ? v - DOS_PI_SR : v + DOS_PI_SR;
    return v;
}

// The region of a latitude band and a longitude-like value (radians, or
// metres over a).
int RegioDe(double fi, double l)
{
    // A point on a cut belongs to the lobe west of it. The limit latitude itself is Mollweide in
    // the north but sinusoidal in the south.
    if (fi >= LATITUD_LIMIT)
        return l <= L_NORD ? 0 : 2;
    if (fi >= 0)
        return l <= L_NORD ? 1 : 3;
    // base is 0 for the sinusoidal band next to the equator and 1 for the Mollweide band beyond
    // the limit.
    const int base = fi >= -LATITUD_LIMIT ? 0 : 1;
    if (l <= L_SUD_1)
        return base ? 6 : 4;
    if (l <= L_SUD_2)
        return base ? 7 : 5;
    if (l <= L_SUD_3)
        return base ? 10 : 8;
    return base ? 11 : 9;
}

int32_t GoodeDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double* k = d.Projeccio.Constants.data();
    const double a = d.Elipsoide.SMAJORAXIS;
    const double fi = entrada[1];
    const int r = RegioDe(fi, PortaLongitud(entrada[0]));
    // The region comes from the wrapped longitude but the difference from the raw one, hence the
    // adjustment: 190 degrees at 10 south falls in region 4, and 190 + 160 = 350 becomes -10.
    const double dl = AjustaLongitud(entrada[0] - MeridiaRegio(k, r));
    sortida[2] = entrada[2];
    if (!REGIO_MOLLWEIDE[r]) {
        sortida[0] = a * dl * std::cos(fi) + EstRegio(k, r);
        sortida[1] = a * fi;
        return 0;
    }
    // Newton's method solves theta + sin(theta) = pi sin(fi), theta being twice the Mollweide
    // angle until it is halved below. At 60 degrees north it goes from 1.0472 to 1.5855 and
    // settles near 1.7340, halved to 0.8670. Near a pole the divisor tends to 0 and steps shrink
    // slowly, so the loop is capped.
    double theta = fi;
    const double psf = PI_SR * std::sin(fi);
    for (int i = 0; i < 31; ++i) {
        const double delta = -(theta + std::sin(theta) - psf) / (1 + std::cos(theta));
        if (!std::isfinite(delta))
            break;  // at a pole the step has no value; theta is already there
        theta += delta;
        if (std::fabs(delta) < 1e-10)
            break;
    }
    theta /= 2;
    sortida[0] = MOLLWEIDE_X * a * dl * std::cos(theta) + EstRegio(k, r);
    // The shift goes towards the equator in both hemispheres, which makes y meet a * fi at the
    // limit latitude.
    sortida[1] = a * (MOLLWEIDE_Y * std::sin(theta) - MOLLWEIDE_DESPLACAMENT * (fi >= 0 ? 1 : -1));
    return 0;
}

int32_t GoodeInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double* k = d.Projeccio.Constants.data();
    const double a = d.Elipsoide.SMAJORAXIS;
    const double y = entrada[1];
    const int r = RegioDe(y / a, entrada[0] / a);
    const double x = entrada[0] - EstRegio(k, r);
    // The caller's x is overwritten with the distance from the region's meridian, so whoever needs
    // the original must keep a copy.
    entrada[0] = x;
    const double li = MeridiaRegio(k, r);
    sortida[2] = entrada[2];
    int32_t res = 0;
    double fi, l;
    if (!REGIO_MOLLWEIDE[r]) {
        fi = y / a;
        if (fi > PI_2_SR)
            fi = PI_2_SR, res = 1;
        else if (fi < -PI_2_SR)
            fi = -PI_2_SR, res = 1;
        l = std::fabs(std::fabs(fi) - PI_2_SR) > 1e-10 ? AjustaLongitud(x / (a * std::cos(fi)) + li) : li;
    } else {
        // Undoes the forward shift and scale to get sin(theta). Beyond 1 in size y lies past the
        // pole, so the point is flagged and clamped before the arcsine.
        const double w = (y + MOLLWEIDE_DESPLACAMENT * a * (y >= 0 ? 1 : -1)) / (MOLLWEIDE_Y * a);
        if (w < -1 || w > 1)
            res = 1;
        const double theta = std::asin(std::clamp(w, -1.0, 1.0));
        l = x / (MOLLWEIDE_X * a * std::cos(theta)) + li;
        if (l < -PI_SR)
            l = PI_SR, res = 1;
        // The forward equation read backwards, so no iteration is needed; the factor is 1 / pi.
        // With theta = 0.8670, (1.7340 + 0.9867) / pi = 0.8660, the sine of 60 degrees.
        const double v = (2 * theta + std::sin(2 * theta)) * 0.3183098861837907;
        if (v < -1 || v > 1)
            res = 1;
        fi = std::asin(std::clamp(v, -1.0, 1.0));
    }
    fi = std::clamp(fi, -PI_2_SR, PI_2_SR);
    l = std::clamp(l, -PI_SR, PI_SR);
    double minim, maxim;
    // The Mollweide and sinusoidal regions of one lobe share their longitude limits; the default
    // takes 9 and 11.
    switch (r) {
    case 0: case 1: minim = -PI_SR, maxim = L_NORD; break;
    case 2: case 3: minim = L_NORD, maxim = PI_SR; break;
    case 4: case 6: minim = -PI_SR, maxim = L_SUD_1; break;
    case 5: case 7: minim = L_SUD_1, maxim = L_SUD_2; break;
    case 8: case 10: minim = L_SUD_2, maxim = L_SUD_3; break;
    default: minim = L_SUD_3, maxim = PI_SR;
    }
    // Catches points in the gaps between lobes. In region 3 at 30 degrees north, x / a = -0.6
    // gives a longitude of -0.774, west of the cut at -0.698, so the result is 1. The negated test
    // also flags a NaN.
    if (!(l >= minim && l <= maxim))
        res = 1;
    sortida[0] = l;
    sortida[1] = fi;
    return res;
}

int32_t InicialitzaGoode(DescriptorSistemaReferencia& d)
{
    if (ComencaInicialitzacio<PARAMETRES_GOODE>(d, FiguraProjeccio::NomesEsfera))
        return 1;
    DescriptorProjeccio& p = d.Projeccio;
    if (ReservaConstants(p, 2 * NOMBRE_REGIONS))
        return 1;
    for (int r = 0; r < NOMBRE_REGIONS; ++r) {
        p.Constants[static_cast<std::size_t>(r)] = MERIDIANS_REGIONS[r] * GRAUS_A_RADIANS;
        // Uses the radians stored just above: region 4 holds -2.7925 and the easting -2.7925 a, so
        // lobes meet along the equator.
        p.Constants[static_cast<std::size_t>(NOMBRE_REGIONS + r)] = d.Elipsoide.SMAJORAXIS * p.Constants[static_cast<std::size_t>(r)];
    }
    GuardaPassos(p, GoodeInversa, GoodeDirecta);
    return 0;
}

std::string DescriuBuit(const DescriptorProjeccio&) { return {}; }

}  // namespace

// The list given here must be the one the initialisation completes from, or the names and count
// reported would not match the values the steps read.
const FuncionsProjeccio FuncionsSinusoidal = FuncionsDe<PARAMETRES_SINUSOIDAL>(DescriuSinusoidal, InicialitzaSinusoidal);
const FuncionsProjeccio FuncionsGoode = FuncionsDe<PARAMETRES_GOODE>(DescriuBuit, InicialitzaGoode);
