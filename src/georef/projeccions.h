// The projection registry: a projection's name (letter case ignored) bound to
// its parameter list, its description, its initialisation and, through that,
// its forward and inverse steps. Also "lat/long", geographic degrees.
#pragma once
#include <cstdint>
#include <string>

#include "georef/descriptor_sr.h"

// The four operations of one projection.
struct FuncionsProjeccio {
    OperacioNombreParametresProjeccio DonaNombreParametresProjeccio;
    OperacioParametreProjeccio DonaParametreProjeccio;
    OperacioDescriuProjeccio DescriuProjeccio;
    OperacioInicialitzaProjeccio InicialitzaProjeccio;
};

inline constexpr int NOMBRE_PROJECCIONS = 14;

// Binds projeccio.ID_PRJ: stores the initialisation and description in the
// projection, the count and parameter operations through the out pointers
// (either may be null); 0. A name outside the registry changes nothing; 1.
int AssignaFuncionsProjeccio(DescriptorProjeccio& projeccio, OperacioNombreParametresProjeccio* nombre,
                             OperacioParametreProjeccio* parametre);

// The operations of a registered name, or null.
const FuncionsProjeccio* CercaFuncionsProjeccio(const std::string& id_prj);

// Names of the registry, in its order.
const char* DonaNomProjeccio(int i);

// The angular constants the projections share.
inline constexpr double PI_SR = 3.141592653589793;
inline constexpr double PI_2_SR = 1.5707963267948966;
inline constexpr double PI_4_SR = 0.785398163397448279;
inline constexpr double DOS_PI_SR = 6.283185307179586;
inline constexpr double GRAUS_A_RADIANS = 0.017453292519943295;
inline constexpr double RADIANS_A_GRAUS = 57.29577951308232;
