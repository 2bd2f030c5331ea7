/*
 * Defines the geometry hook table, whose default package entry reports no extent.
 */
#include "geometry/ganxos_geometria.h"

namespace {

int SenseEnvolupantPaquet(Envolupant&, const std::string&) { return 1; }

}  // namespace

// Constant initialisation comes before start-up code runs, so a hook set then is not overwritten.
constinit GanxosGeometriaT GanxosGeometria{.DonaEnvolupantPaquetVXZ = SenseEnvolupantPaquet};
