// The extents ask the package reader for the extent of a package.
#include "geometry/ganxos_geometria.h"
#include "vxz/vxm.h"

// Named by the build in every program that links this layer, so that this
// object, and the hooks it sets at start-up, are never left out.
extern "C" const char VX_GANXOS_vxz = 0;

namespace {

[[maybe_unused]] const bool installats = [] {
    GanxosGeometria.DonaEnvolupantPaquetVXZ = [](Envolupant& env, const std::string& paquet) {
        return DonaEnvolupantPaquetVXZ(env, paquet, nullptr, nullptr, nullptr, nullptr);
    };
    return true;
}();

}  // namespace
