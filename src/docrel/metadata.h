// The metadata version stamp of a REL file: section VERSIO, keys
// VersMetaDades and SubVersMetaDades (written 5 and 0). A REL without
// VersMetaDades counts as version 1, without metadata; metadata sections
// exist from version 4 on. Read through the INI cache; nothing is reported.
#pragma once
#include <cstdint>
#include <string>

inline constexpr const char* SECCIO_VERSIO_METADADES = "VERSIO";
inline constexpr const char* CLAU_VERS_METADADES = "VersMetaDades";
inline constexpr const char* CLAU_SUBVERS_METADADES = "SubVersMetaDades";
constexpr uint32_t VERSIO_METADADES_ACTUAL = 5;
constexpr uint32_t SUBVERSIO_METADADES_ACTUAL = 0;

// 1 when the REL holds layer metadata (VersMetaDades 4 or more), else 0.
int EsRELDeMetaDades(const std::string& rel);
// VersMetaDades: 1 when absent (or beginning with '*'), 0 when it does not
// begin with a number.
uint32_t DonaVersMetaDades(const std::string& rel);
// SubVersMetaDades: 0 when absent or not a number.
uint32_t DonaSubVersMetaDades(const std::string& rel);
// 1 for exactly version 5, sub-version 0.
int EsMetaDadesVersioActual(const std::string& rel);
int EsMetaDadesVersio5OPosterior(const std::string& rel);
// Frees a block of the C allocator (when not null) and returns the value.
int32_t AlliberaIRetorna(int32_t valor, void* bloc);
