// The plain text description of a reference-system descriptor for reports.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "georef/descriptor_sr.h"

inline constexpr uint32_t DESCRIU_NOMS = 1;
inline constexpr uint32_t DESCRIU_DESCRIPCIONS = 2;
inline constexpr uint32_t DESCRIU_PARAMETRES = 4;

// Names, descriptions and parameter values of the system, its projection,
// ellipsoid and datum, as the flags ask; none when memory runs out.
std::optional<std::string> DescriuSistemaReferencia(const DescriptorSistemaReferencia& d, uint32_t indicadors);
