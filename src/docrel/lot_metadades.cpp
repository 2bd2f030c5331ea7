#include "docrel/lot_metadades.h"

#include <map>
#include <memory>
#include <optional>

namespace {

struct EstatLotMetaDades {
    int oberts = 0;
    uint64_t numero = 0;  // of the last batch opened
    // By name: the table as opened, or none when it could not be.
    std::map<std::string, std::optional<DescriptorTaulaDBF>> taules;
};

EstatLotMetaDades Lot;

}  // namespace

LotMetaDades::LotMetaDades()
{
    if (Lot.oberts++ == 0)
        ++Lot.numero;
}

LotMetaDades::~LotMetaDades()
{
    if (--Lot.oberts == 0)
        Lot.taules.clear();
}

uint64_t DonaLotMetaDadesObert() { return Lot.oberts > 0 ? Lot.numero : 0; }

TaulaDBF ObreTaulaReferenciaDelLot(const std::string& nom, const std::function<TaulaDBF()>& obre)
{
    if (Lot.oberts == 0)
        return obre();
    auto lloc = Lot.taules.find(nom);
    if (lloc == Lot.taules.end()) {
        TaulaDBF taula = obre();
        std::optional<DescriptorTaulaDBF> guardada;
        if (taula)
            guardada = std::move(*taula);
        lloc = Lot.taules.emplace(nom, std::move(guardada)).first;
    }
    return lloc->second ? std::make_unique<DescriptorTaulaDBF>(*lloc->second) : nullptr;
}
