// Calls from the extents to the subsystems above them (image sizes are asked
// through docrel/ganxos_metadades.h). The package reader sets its entry from
// its ganxos.cpp when it is linked in; until then a package has no extent.
#pragma once
#include <string>

struct Envolupant;

struct GanxosGeometriaT {
    // The extent of a package: 0, or 1 when it has none (the envelope left as
    // it was).
    int (*DonaEnvolupantPaquetVXZ)(Envolupant& env, const std::string& paquet);
};
extern GanxosGeometriaT GanxosGeometria;
