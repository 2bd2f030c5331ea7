// Dialog templates on any text: a template that is accepted has its name, and
// identifiers used once each; one that is refused says the line and why.
#include <set>

#include "fuzz_comu.h"
#include "plataforma/plantilles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    std::string error;
    const std::optional<PlantillaDialeg> p = AnalitzaPlantillaDialeg(fuzz::Text(dades, mida), error);
    if (!p) {
        VX_COMPROVA(!error.empty(), "refused without a reason");
        return 0;
    }
    VX_COMPROVA(!p->nom.empty(), "no name");
    std::set<int> ids;
    for (const ControlPlantilla& c : p->controls) {
        VX_COMPROVA(c.id == 0 || c.id == 0xFFFF || ids.insert(c.id).second, std::to_string(c.id));
        VX_COMPROVA(NomTipusControl(c.tipus) != nullptr, "kind");
    }
    return 0;
}
