// The transformation chain between two reference systems: the steps that take
// a point from one system to the other, in each direction, applied in turn.
// The chain does not own the descriptors its steps read; they outlive it.
#pragma once
#include <cstdint>
#include <vector>

#include "georef/descriptor_sr.h"

// One step: its operation and the descriptor that holds it (its first argument).
struct PasTransformacio {
    const DescriptorSistemaReferencia* Dades = nullptr;
    OperacioPas Pas = nullptr;
};

constexpr uint32_t MAX_PASSOS_TRANSFORMACIO = 8;

struct TransformacioSistemesReferencia {
    const DescriptorSistemaReferencia* Origen = nullptr;
    const DescriptorSistemaReferencia* Desti = nullptr;
    std::vector<PasTransformacio> PassosDirectes;  // source to target
    std::vector<PasTransformacio> PassosInversos;  // target to source
    uint32_t NombrePassosDirectes = 0;
    uint32_t NombrePassosInversos = 0;
};

// Transforms one point (x, y, height) through the direct steps (bit 0 of the
// flags set) or the inverse ones, into sortida, or in place when sortida is
// null (entrada may still be changed by the first step). No steps (or no
// chain) copy the point. The sum of the steps' results: 0 when every step
// succeeded; nonzero means the point has no valid transform.
int32_t TransformaPunt(const TransformacioSistemesReferencia* cadena, double* sortida, double* entrada,
                       uint32_t flags);
