// Transformation chains between two reference systems: the steps taken from
// both descriptors (units, inverse projection, the datum change through
// geocentric coordinates, forward projection, units), flattened into a short
// array with identities left out, and applied to points, arrays of points and
// envelopes.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "dbf/envolupant.h"
#include "georef/descriptor_sr.h"

struct PasTransformacio {
    const DescriptorSistemaReferencia* Dades = nullptr;  // the descriptor that holds the step
    OperacioPas Pas = nullptr;
};

inline constexpr uint32_t MAX_PASSOS_TRANSFORMACIO = 8;

// Flags of a chain.
inline constexpr uint32_t TRANSFORMACIO_DIRECTA = 1;       // source to target
inline constexpr uint32_t TRANSFORMACIO_INVERSA = 2;       // target to source
inline constexpr uint32_t TRANSFORMACIO_GEOGRAFIQUES = 4;  // to and from the source's own longitude and latitude
inline constexpr uint32_t TRANSFORMACIO_PER_ID_DATUM = 8;  // datums compared by ID_DATUM, not ID_GRUP

// The chain refers to its descriptors, which must outlive it.
struct TransformacioSistemesReferencia {
    const DescriptorSistemaReferencia* Origen = nullptr;
    const DescriptorSistemaReferencia* Desti = nullptr;
    std::array<PasTransformacio, MAX_PASSOS_TRANSFORMACIO> PassosDirectes{};
    std::array<PasTransformacio, MAX_PASSOS_TRANSFORMACIO> PassosInversos{};
    uint32_t NombrePassosDirectes = 0;
    uint32_t NombrePassosInversos = 0;
};

// A chain from source to target (none: the source itself), in the directions
// the flags ask. None when memory runs out (message 264) or a step the chain
// needs is missing, as in a system whose projection the registry does not
// know or that refused the figure of the Earth (message 1582 with its name).
std::unique_ptr<TransformacioSistemesReferencia> CreaTransformacioSistemesReferencia(
    const DescriptorSistemaReferencia* origen, const DescriptorSistemaReferencia* desti, uint32_t indicadors);

// One direction into passos: 0; 1 after message 1582 when a step is missing.
int CreaPassosTransformacio(std::array<PasTransformacio, MAX_PASSOS_TRANSFORMACIO>& passos, uint32_t& n,
                            const DescriptorSistemaReferencia& de, const DescriptorSistemaReferencia& a,
                            uint32_t indicadors);

// (x, y, z) through the direct chain (bit 1 of the flags) or the inverse one;
// into sortida, or in place when it is null. entrada may be changed by the
// first step even when sortida is given. The sum of the steps' results.
int32_t TransformaPunt(const TransformacioSistemesReferencia& cadena, double* sortida, double* entrada,
                       uint32_t indicadors);
// (x, y) pairs of several parts, in place, through the direct chain.
void TransformaPunts(const TransformacioSistemesReferencia& cadena, double* punts, const uint32_t* n_punts,
                     uint32_t n_parts);

// The envelope of 16 transformed samples of the edge, in place. 0.
int TransformaEnvolupant(const TransformacioSistemesReferencia& cadena, Envolupant& env, uint32_t indicadors);
int TransformaEnvolupantDirecte(const TransformacioSistemesReferencia& cadena, Envolupant& env);
int TransformaEnvolupantInvers(const TransformacioSistemesReferencia& cadena, Envolupant& env);
// The corners (MinX, MinY) and (MaxX, MaxY) to longitude and latitude in
// radians through the system's units step and inverse projection. 0; 1 when
// the system has no such steps.
int TransformaCantonsEnvolupantAGeografiques(const DescriptorSistemaReferencia& sistema, Envolupant& env);

// Longitude and latitude in degrees, on its own datum, of a point of a layer
// whose horizontal system is of kind definicio (0 a catalogued system) with
// the identifier given; its descriptor when the caller has one. 0; 1 when the
// system is not catalogued or cannot be built, or any step fails.
int TransformaPuntALongitudLatitud(double* entrada, uint8_t definicio, const std::string& identificador,
                                   const DescriptorSistemaReferencia* descriptor, double* sortida, int informa);

// A length in the target's units in the source's, and the reverse.
double DonaLongitudEnUnitatsOrigen(const TransformacioSistemesReferencia& cadena, double longitud);
double DonaLongitudEnUnitatsDesti(const TransformacioSistemesReferencia& cadena, double longitud);

// The measures on the ellipsoid take the system's ellipsoid. 0; 1 when it has
// none (unknown, or no polar semi-axis): the measures then give 0.
int PosaElipsoideMesuresSistemaReferencia(const DescriptorSistemaReferencia& sistema);

// The chain released (none accepted), never its descriptors.
void AlliberaTransformacioSistemesReferencia(std::unique_ptr<TransformacioSistemesReferencia>& cadena);
