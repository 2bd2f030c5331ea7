// Points through the transformations of a reference system built from outside
// input, for the targets that build one: a chain from the system to its own
// longitude and latitude, or to another system, takes points both ways and
// envelopes, and a step that reports success gives finite coordinates.
#pragma once
#include <cmath>
#include <memory>
#include <string>

#include "fuzz_comu.h"
#include "georef/cadena_sr.h"
#include "georef/descriptor_sr.h"
#include "georef/projeccions.h"

namespace fuzz {

inline bool CoordenadesFinites(const double* p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The chain from the system to desti (none: its own longitude and latitude,
// in radians) and back.
inline void ComprovaTransformacions(const DescriptorSistemaReferencia& sistema,
                                    const DescriptorSistemaReferencia* desti)
{
    const uint32_t geografiques = desti ? 0 : TRANSFORMACIO_GEOGRAFIQUES;
    std::unique_ptr<TransformacioSistemesReferencia> cadena = CreaTransformacioSistemesReferencia(
        &sistema, desti, geografiques | TRANSFORMACIO_DIRECTA | TRANSFORMACIO_INVERSA);
    if (!cadena)
        return;
    // The target's longitude and latitude (radians on the system's own
    // datum, degrees in a catalogued longitude-latitude system) to the
    // system's coordinates.
    const double unitat = desti ? 1 : GRAUS_A_RADIANS;
    for (double lon = -180; lon <= 180; lon += 45)
        for (double lat = -80; lat <= 80; lat += 40) {
            double p[3] = {lon * unitat, lat * unitat, 0}, q[3] = {0, 0, 0};
            if (TransformaPunt(*cadena, q, p, TRANSFORMACIO_INVERSA) == 0)
                VX_COMPROVA(CoordenadesFinites(q), sistema.ID_GEODES + ": " + std::to_string(lon) + " " +
                                                        std::to_string(lat));
        }
    for (const double x : {0.0, 1.0, 500000.0, -2e6})
        for (const double y : {0.0, 1.0, 4.5e6, -1e7}) {
            double p[3] = {x, y, 0}, q[3] = {0, 0, 0};
            if (TransformaPunt(*cadena, q, p, TRANSFORMACIO_DIRECTA) == 0)
                VX_COMPROVA(CoordenadesFinites(q), sistema.ID_GEODES + ": " + std::to_string(x) + " " +
                                                        std::to_string(y));
        }
    Envolupant env{0, 1000, 0, 1000};
    TransformaEnvolupant(*cadena, env, TRANSFORMACIO_DIRECTA);
    AlliberaTransformacioSistemesReferencia(cadena);
}

}  // namespace fuzz
