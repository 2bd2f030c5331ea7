// Shrinking and enlarging a raster layer by a whole factor: every block of
// E x E cells becomes one cell (its mean, its mode or its central cell), or
// every cell is repeated F times across and down. The data file is written
// anew and the source's metadata go with it to the destination's REL, with
// the new size, extent, resolution, value range and NODATA, a comment and a
// lineage step.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Shrinking criteria.
inline constexpr char CRITERI_MITJANA = 'm';
inline constexpr char CRITERI_MODA = 'M';
inline constexpr char CRITERI_VALOR_CENTRAL = 'C';

// Flags.
inline constexpr unsigned CANVI_MIDA_NODATA_SI_EMPAT = 1;   // undecided tied modes give NODATA
inline constexpr unsigned CANVI_MIDA_NODATA_SI_BUIT = 2;    // too few cells with data give NODATA

// factor 2 or more enlarges by it; -1 or less shrinks by -factor (0 and 1
// are refused with message 8042, GIF and PNG sources with 251). The reference raster breaks ties of the byte mode. 0, or 1
// after a message; the destination is replaced only when it is whole.
int CanviaMidaRaster(const std::string& font, const std::string& desti, int factor, char criteri,
                     uint16_t qualitat_jpeg, const std::optional<std::string>& referencia, unsigned flags);
