// Hierarchy levels of a layer's REL: the level (the index of an ISO scope
// code) and the rows of the level-name table of hierarchyLevelName. The kinds
// of REL files are told by them, so they live with the REL reader.
#pragma once
#include <cstddef>
#include <cstdint>

// Levels (the index of an ISO scope code) and the rows of that table.
inline constexpr uint8_t NIVELL_JERARQUIC_CAPA = 0;
inline constexpr uint8_t NIVELL_JERARQUIC_SERIE = 1;
inline constexpr size_t NOMBRE_NOMS_NIVELL_JERARQUIC = 6;
inline constexpr uint8_t NOM_NIVELL_CAPA_FULL = 0;
inline constexpr uint8_t NOM_NIVELL_TALL = 1;
inline constexpr uint8_t NOM_NIVELL_CAPA_PUNTS_DE_TAULA = 2;
inline constexpr uint8_t NOM_NIVELL_MULTISERIE = 3;
inline constexpr uint8_t NOM_NIVELL_SERIE = 4;
inline constexpr uint8_t NOM_NIVELL_FULL = 5;
// The level index of an ISO scope code: 1 for 6 (series), 0 for any other.
constexpr uint8_t DonaIndexCodiAmbit(long codi) { return codi == 6 ? NIVELL_JERARQUIC_SERIE : NIVELL_JERARQUIC_CAPA; }
