#include "dbf/envolupant.h"

#include <cmath>

#include "general/nombres.h"

namespace {

constexpr double TOLERANCIA_COORDENADES = FACTOR_TOLERANCIA * EPSILON_DOUBLE;

// Each coordinate on its own; the maxima are written as "not >=" so that a
// NaN coordinate replaces them while the minima keep their value.
void AmpliaAmbPuntsInterval(const PuntXY* punts, uint32_t n, Envolupant& env)
{
    // Locals let the compiler keep the four bounds in registers.
    double min_x = env.MinX, max_x = env.MaxX, min_y = env.MinY, max_y = env.MaxY;
    // "max > p ? max : p" is "max >= p ? max : p" but for which of two equal
    // values is kept (a zero's sign), and maps onto the processor's max.
    for (uint32_t i = 0; i < n; ++i) {
        const double x = punts[i].x, y = punts[i].y;
        min_x = x < min_x ? x : min_x;
        max_x = max_x > x ? max_x : x;
        min_y = y < min_y ? y : min_y;
        max_y = max_y > y ? max_y : y;
    }
    env.MinX = min_x;
    env.MaxX = max_x;
    env.MinY = min_y;
    env.MaxY = max_y;
}

}  // namespace

int EsRealNoDefinit(double v)
{
    if (!std::isfinite(v))
        return 1;
    return SonDiferentsAmbToleranciaDouble(v, ENVOLUPANT_NO_POSAT) == 0 ||
                   SonDiferentsAmbToleranciaDouble(v, -ENVOLUPANT_NO_POSAT) == 0
               ? 1
               : 0;
}

int SonCoordenadesIguals(double a, double b)
{
    if (a == 0 && b == 0)
        return 1;
    if (std::fabs(a) <= TOLERANCIA_COORDENADES && std::fabs(b) <= TOLERANCIA_COORDENADES)
        return 1;
    // Written out so that a NaN equals nothing.
    const double fa = std::fabs(a), fb = std::fabs(b);
    return std::fabs(a - b) <= TOLERANCIA_COORDENADES * (fa < fb ? fa : fb) ? 1 : 0;
}

void InicialitzaEnvolupantBuida(Envolupant& env) { env = Envolupant{}; }

void EnvolupantDeSegment(const PuntXY& p1, const PuntXY& p2, Envolupant& env)
{
    if (p1.x >= p2.x) {
        env.MinX = p2.x;
        env.MaxX = p1.x;
    } else {
        env.MinX = p1.x;
        env.MaxX = p2.x;
    }
    if (p1.y >= p2.y) {
        env.MinY = p2.y;
        env.MaxY = p1.y;
    } else {
        env.MinY = p1.y;
        env.MaxY = p2.y;
    }
}

int EnvolupantDePunts(const PuntXY* punts, uint32_t n, Envolupant& env)
{
    if (n == 0)
        return 1;
    env.MinX = env.MaxX = punts[0].x;
    env.MinY = env.MaxY = punts[0].y;
    AmpliaAmbPuntsInterval(punts + 1, n - 1, env);
    return 0;
}

int EnvolupantDeParts(const PuntXY* punts, const uint32_t* n_punts, uint32_t n_parts, Envolupant& env)
{
    if (n_parts == 0)
        return 1;
    InicialitzaEnvolupantBuida(env);
    for (uint32_t i = 0; i < n_parts; ++i) {
        AmpliaAmbPuntsInterval(punts, n_punts[i], env);
        punts += n_punts[i];
    }
    return 0;
}

int AmpliaEnvolupantAmbPunts(const PuntXY* punts, uint32_t n, Envolupant& env)
{
    AmpliaAmbPuntsInterval(punts, n, env);
    return 0;
}

void AmpliaEnvolupant(Envolupant& env, const Envolupant& afegida)
{
    if (env.MinX > afegida.MinX)
        env.MinX = afegida.MinX;
    if (!(env.MaxX >= afegida.MaxX))
        env.MaxX = afegida.MaxX;
    if (env.MinY > afegida.MinY)
        env.MinY = afegida.MinY;
    if (!(env.MaxY >= afegida.MaxY))
        env.MaxY = afegida.MaxY;
}

void EnvolupantDeEnvolupants(Envolupant& env, const Envolupant* envs, uint32_t n)
{
    if (n == 0)
        return;
    env = envs[0];
    for (uint32_t i = 1; i < n; ++i)
        AmpliaEnvolupant(env, envs[i]);
}

int IntersecaEnvolupants(Envolupant* resultat, const Envolupant& a, const Envolupant& b)
{
    if (!(a.MaxX >= b.MinX && b.MaxX >= a.MinX && a.MaxY >= b.MinY && b.MaxY >= a.MinY))
        return 0;
    if (resultat) {
        // Each coordinate reads only its own pair, so the result may alias A or B.
        const double min_x = a.MinX >= b.MinX ? a.MinX : b.MinX;
        const double max_x = a.MaxX < b.MaxX ? a.MaxX : b.MaxX;
        const double min_y = a.MinY >= b.MinY ? a.MinY : b.MinY;
        const double max_y = a.MaxY < b.MaxY ? a.MaxY : b.MaxY;
        resultat->MinX = min_x;
        resultat->MaxX = max_x;
        resultat->MinY = min_y;
        resultat->MaxY = max_y;
    }
    return 1;
}

int EsEnvolupantInclosa(const Envolupant& a, const Envolupant& b, int si_iguals)
{
    if (SonCoordenadesIguals(a.MinX, b.MinX) && SonCoordenadesIguals(a.MinY, b.MinY) &&
        SonCoordenadesIguals(a.MaxX, b.MaxX) && SonCoordenadesIguals(a.MaxY, b.MaxY))
        return si_iguals;
    return a.MinX > b.MinX && a.MaxX < b.MaxX && a.MinY > b.MinY && a.MaxY < b.MaxY ? 1 : 0;
}

int CentreEnvolupant(const Envolupant* env, PuntXYZ* centre)
{
    if (!env || !centre)
        return 1;
    centre->x = (env->MaxX + env->MinX) * 0.5;
    centre->y = (env->MaxY + env->MinY) * 0.5;
    centre->z = 0;
    return 0;
}
