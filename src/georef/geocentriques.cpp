#include "georef/geocentriques.h"

#include <cmath>

#include "georef/projeccions.h"

namespace {

void Desplaca3(const ParametresCanviDatum& p, double* sortida, const double* entrada)
{
    sortida[0] = entrada[0] + p.DELTA_X;
    sortida[1] = entrada[1] + p.DELTA_Y;
    sortida[2] = entrada[2] + p.DELTA_Z;
}

// Small-angle Helmert, rotations of the axes (coordinate frame).
void Desplaca7(const ParametresCanviDatum& p, double* sortida, const double* entrada)
{
    const double x = entrada[0], y = entrada[1], z = entrada[2];
    const double s = p.ESCALAT;
    sortida[0] = (x + p.KAPPA * y - p.FI * z) * s + p.DELTA_X;
    sortida[1] = (-p.KAPPA * x + y + p.OMEGA * z) * s + p.DELTA_Y;
    sortida[2] = (p.FI * x - p.OMEGA * y + z) * s + p.DELTA_Z;
}

void Escala(double factor, double* sortida, const double* entrada)
{
    sortida[0] = entrada[0] * factor;
    sortida[1] = entrada[1] * factor;
    sortida[2] = entrada[2] * factor;
}

}  // namespace

int32_t PasIdentitat(const DescriptorSistemaReferencia&, double* sortida, double* entrada)
{
    sortida[0] = entrada[0];
    sortida[1] = entrada[1];
    sortida[2] = entrada[2];
    return 0;
}

int32_t PasGeodesiquesAGeocentriquesElipsoide(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorElipsoide& el = ElipsoideDatum(d);
    const double a = el.SMAJORAXIS, e2 = el.Excentricitat2;
    const double sf = std::sin(entrada[1]), cf = std::cos(entrada[1]);
    const double n = a / std::sqrt(1 - e2 * sf * sf);
    const double h = entrada[2];
    sortida[0] = (n + h) * cf * std::cos(entrada[0]);
    sortida[1] = (n + h) * cf * std::sin(entrada[0]);
    sortida[2] = (n * (1 - e2) + h) * sf;
    return 0;
}

int32_t PasGeocentriquesAGeodesiquesElipsoide(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const DescriptorElipsoide& el = ElipsoideDatum(d);
    const double a = el.SMAJORAXIS, b = el.SemieixMenor, e2 = el.Excentricitat2, ep2 = el.SegonaExcentricitat2;
    const double x = entrada[0], y = entrada[1], z = entrada[2];
    const double p = std::sqrt(x * x + y * y);
    const double theta = std::atan2(z * a, p * b);
    const double st = std::sin(theta), ct = std::cos(theta);
    // On the polar axis the latitude is the pole's (the north one for the
    // Earth's centre), not atan2(0, -e2 a).
    const double fi = p == 0 ? (z < 0 ? -PI_2_SR : PI_2_SR)
                             : std::atan2(z + ep2 * b * st * st * st, p - e2 * a * ct * ct * ct);
    const double cf = std::cos(fi), sf = std::sin(fi);
    sortida[0] = std::atan2(y, x);
    sortida[1] = fi;
    // h = p cos(fi) + Z sin(fi) - a sqrt(1 - e2 sin2(fi)) is p / cos(fi) - N
    // without the division: near the axis cos(fi) is known only to a few
    // digits, and a small error in fi barely moves h in this form. On the
    // axis it is |Z| - b.
    sortida[2] = p * cf + z * sf - a * std::sqrt(1 - e2 * sf * sf);
    return 0;
}

int32_t PasGeodesiquesAGeocentriquesEsfera(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double r = ElipsoideDatum(d).SMAJORAXIS + entrada[2];
    const double cf = std::cos(entrada[1]);
    sortida[0] = r * cf * std::cos(entrada[0]);
    sortida[1] = r * cf * std::sin(entrada[0]);
    sortida[2] = r * std::sin(entrada[1]);
    return 0;
}

int32_t PasGeocentriquesAGeodesiquesEsfera(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    const double a = ElipsoideDatum(d).SMAJORAXIS;
    const double x = entrada[0], y = entrada[1], z = entrada[2];
    const double p = std::sqrt(x * x + y * y);
    const double fi = std::atan2(z, p);
    sortida[0] = std::atan2(y, x);
    sortida[1] = fi;
    // The distance from the centre, not p / cos(fi): near the axis cos(fi)
    // is known only to a few digits.
    sortida[2] = std::hypot(p, z) - a;
    return 0;
}

int32_t PasCanviDatum3Parametres(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    Desplaca3(d.Datum.ParametresDirectes, sortida, entrada);
    return 0;
}

int32_t PasCanviDatum3ParametresInvers(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    Desplaca3(d.Datum.ParametresInversos, sortida, entrada);
    return 0;
}

int32_t PasCanviDatum7Parametres(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    Desplaca7(d.Datum.ParametresDirectes, sortida, entrada);
    return 0;
}

int32_t PasCanviDatum7ParametresInvers(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    Desplaca7(d.Datum.ParametresInversos, sortida, entrada);
    return 0;
}

int32_t PasEscalaFactorUnitats(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    Escala(d.Projeccio.FactorUnitats, sortida, entrada);
    return 0;
}

int32_t PasEscalaFactorUnitatsInvers(const DescriptorSistemaReferencia& d, double* sortida, double* entrada)
{
    Escala(d.Projeccio.FactorUnitatsInvers, sortida, entrada);
    return 0;
}
