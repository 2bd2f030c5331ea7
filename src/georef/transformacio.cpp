#include "georef/transformacio.h"

#include <algorithm>

int32_t TransformaPunt(const TransformacioSistemesReferencia* cadena, double* sortida, double* entrada,
                       uint32_t flags)
{
    const std::vector<PasTransformacio>* passos = nullptr;
    uint32_t n = 0;
    if (cadena) {
        passos = (flags & 1) ? &cadena->PassosDirectes : &cadena->PassosInversos;
        n = (flags & 1) ? cadena->NombrePassosDirectes : cadena->NombrePassosInversos;
        // A count beyond the array (or the room the chain has) is never read past.
        n = std::min({n, static_cast<uint32_t>(passos->size()), MAX_PASSOS_TRANSFORMACIO});
    }
    double* desti = sortida ? sortida : entrada;
    if (n == 0) {
        if (sortida)
            std::copy(entrada, entrada + 3, sortida);
        return 0;
    }
    // A step never reads the array it writes: it goes between the
    // destination and a scratch point, the last one into the destination.
    double temporal[3];
    int32_t suma = 0;
    const auto aplica = [&](uint32_t i, double* out, double* in) {
        const PasTransformacio& p = (*passos)[i];
        suma += p.Pas && p.Dades ? p.Pas(*p.Dades, out, in) : 1;
    };
    if (n == 1) {
        if (sortida) {
            aplica(0, sortida, entrada);
        } else {
            aplica(0, temporal, entrada);
            std::copy(temporal, temporal + 3, entrada);
        }
        return suma;
    }
    aplica(0, temporal, entrada);
    double* actual = temporal;
    for (uint32_t i = 1; i + 1 < n; ++i) {
        double* seguent = actual == temporal ? desti : temporal;
        aplica(i, seguent, actual);
        actual = seguent;
    }
    if (actual == desti) {
        std::copy(desti, desti + 3, temporal);
        actual = temporal;
    }
    aplica(n - 1, desti, actual);
    return suma;
}
