// The tables ask the reference systems for official identifiers and the
// default system.
#include "dbf/ganxos_taules.h"
#include "georef/idofic.h"
#include "georef/unitats_sr.h"

// Named by the build in every program that links this layer, so that this
// object, and the hooks it sets at start-up, are never left out.
extern "C" const char VX_GANXOS_georef = 0;

namespace {

[[maybe_unused]] const bool installats = [] {
    GanxosTaules.ConverteixIdOficialAIdGeodes = ConverteixIdOficialAIdGeodes;
    GanxosTaules.DonaSistemaReferenciaPerDefecte = DonaSistemaReferenciaPerDefecte;
    return true;
}();

}  // namespace
