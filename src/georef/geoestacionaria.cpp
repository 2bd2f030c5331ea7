// "Geostationary": the view angles, in degrees, of a point of the ellipsoid
// from a satellite 42164000 m from the Earth's centre above the equator.
#include <cmath>

#include "general/text.h"
#include "georef/projeccio_comu.h"

namespace {

constexpr double DISTANCIA_SATELLIT = 42164000;
// The exact square of DISTANCIA_SATELLIT; the two must change together.
constexpr double DISTANCIA_SATELLIT_2 = 1.777802896e15;

constexpr DefinicioParametre PARAMETRES_GEOS[] = {{"lambda_0", 0}};

// Projects the point on the ellipsoid's surface: the height is copied through but does not enter
// the geometry, and sortida[2] is already written when the result is 1.
int32_t GeosDirecta(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorElipsoide& el = d.Elipsoide;
    const double k = d.Projeccio.Constants[0];  // a^2 / b^2
    const double b = el.SemieixMenor;
    sortida[2] = entrada[2];
    // Geodetic to geocentric latitude; GeosInversa multiplies by k at its end to undo this.
    const double c = std::atan(std::tan(entrada[1]) / k);
    const double cc = std::cos(c), sc = std::sin(c);
    const double w = 1 - el.Excentricitat2 * cc * cc;
    if (w < 0 || std::sqrt(w) == 0)
        return 1;
    const double rl = b / std::sqrt(w);
    const double dl = entrada[0] - d.Projeccio.Parametres[0].Valor;
    // On the ellipsoid px^2 + py^2 + k pz^2 = a^2, so the test below amounts to 42164000 * px <
    // a^2. With a = 6378137 an equatorial point drops out of view about 81.3 degrees from
    // lambda_0.
    const double px = rl * cc * std::cos(dl), py = rl * cc * std::sin(dl), pz = rl * sc;
    // The satellite sees the point only from above its tangent plane.
    if ((DISTANCIA_SATELLIT - px) * px - py * py - pz * pz * k < 0)
        return 1;
    const double r1 = DISTANCIA_SATELLIT - px, r2 = -py, r3 = pz;
    const double rn = std::sqrt(r1 * r1 + r2 * r2 + r3 * r3);
    if (rn == 0)
        return 1;
    sortida[0] = std::atan2(-r2, r1) * RADIANS_A_GRAUS;
    sortida[1] = -std::asin(-r3 / rn) * RADIANS_A_GRAUS;
    return 0;
}

int32_t GeosInversa(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double a = d.Elipsoide.SMAJORAXIS;
    const double k = d.Projeccio.Constants[0];
    // The angles in radians, the second with its sign turned, also overwrite entrada: the caller's
    // input does not survive the call.
    const double x = entrada[0] * GRAUS_A_RADIANS, y = -entrada[1] * GRAUS_A_RADIANS;
    entrada[0] = x;
    entrada[1] = y;
    sortida[2] = entrada[2];
    const double cx = std::cos(x), cy = std::cos(y), sy = std::sin(y);
    const double dd = cy * cy + k * sy * sy;
    const double hc = DISTANCIA_SATELLIT * cx * cy;
    // Discriminant of the view ray's meeting with the ellipsoid; negative when the ray misses the
    // Earth.
    const double s = hc * hc - dd * (DISTANCIA_SATELLIT_2 - a * a);
    if (s < 0 || dd == 0)
        return 1;
    // The smaller root is the near side of the Earth. At x = y = 0, dd is 1 and s is a^2, so sn is
    // 42164000 - a.
    const double sn = (hc - std::sqrt(s)) / dd;
    const double s1 = DISTANCIA_SATELLIT - sn * cx * cy;
    const double s2 = sn * std::sin(x) * cy;
    const double s3 = -sn * sy;
    const double sxy = std::sqrt(s1 * s1 + s2 * s2);
    sortida[0] = PortaLongitud(std::atan2(s2, s1) + d.Projeccio.Parametres[0].Valor);
    sortida[1] = std::atan2(k * s3, sxy);
    return 0;
}

int32_t InicialitzaGeos(DescriptorSistemaReferencia& d)
{
    if (ComencaInicialitzacio<PARAMETRES_GEOS>(d, FiguraProjeccio::NomesEllipsoide))
        return 1;
    DescriptorProjeccio& p = d.Projeccio;
    ParametresARadians(p, {0});
    if (ReservaConstants(p, 1))
        return 1;
    const double a = d.Elipsoide.SMAJORAXIS, b = d.Elipsoide.SemieixMenor;
    p.Constants[0] = a * a / (b * b);
    GuardaPassos(p, GeosInversa, GeosDirecta);
    return 0;
}

std::string DescriuGeos(const DescriptorProjeccio& p)
{
    return FormataCadena("lambda_0: %.3f\n", ValorParametre(p, 0) * RADIANS_A_GRAUS);
}

}  // namespace

const FuncionsProjeccio FuncionsGeoestacionaria = FuncionsDe<PARAMETRES_GEOS>(DescriuGeos, InicialitzaGeos);
