// The extent block of a layer or of a band (section EXTENT).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "dbf/envolupant.h"

inline constexpr size_t MAX_GEOGRAPHIC_IDENTIFIER_CODE = 59;
inline constexpr size_t MAX_CENTRE_ESCENA_NOMINAL = 69;

struct ExtensioCapa {
    Envolupant Env;                   // MinX, MaxX, MinY, MaxY
    uint8_t NivellHerenciaEnv = 0;    // 4 a sheet's cut, 5 the geometry file
    double toler_env = 0;             // tolerance of the envelope, 0 when absent
    std::array<std::string, 4> GeographicIdentifierCode;  // per language slot
    uint8_t NivellHerenciaGeographicIdentifierCode = 0;
    std::string CentreEscenaNominal;
    std::array<double, 3> CartographicPrincipalPointOfSymmetry{1e300, 1e300, 1e300};
    Envolupant EnvGlobal{1e300, 1e300, 1e300, 1e300};  // MinXGlobal, MaxXGlobal, MinYGlobal, MaxYGlobal
};
