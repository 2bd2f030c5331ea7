#pragma once

#include <cstddef>

#include "plataforma/plantilles.h"

// What the build writes into the installer's own data (src/inst_vxr/CMakeLists.txt).

// The bootstrap package: ten chunks, each preceded by its length as a 32-bit
// little-endian integer.
extern const size_t MidaPaquetIncrustat;
extern const unsigned char PaquetIncrustat[];

// The dialog templates of recursos/dialegs.
extern const PlantillaIncrustada PlantillesIncrustades[];
extern const size_t NombrePlantillesIncrustades;
