#include "docrel/lot_metadades.h"

#include <map>
#include <memory>
#include <optional>

#include "georef/cataleg_sr.h"

namespace {

struct EstatLotMetaDades {
    int oberts = 0;
    uint64_t numero = 0;  // of the last batch opened
    // By name: the table as opened, or none when it could not be.
    std::map<std::string, std::optional<DescriptorTaulaDBF>> taules;
};

// Made at first use and never destroyed: nothing at start or exit for it.
EstatLotMetaDades& DonaLot()
{
    static EstatLotMetaDades* const Lot = new EstatLotMetaDades;
    return *Lot;
}

}  // namespace

LotMetaDades::LotMetaDades()
{
    if (DonaLot().oberts++ == 0)
        ++DonaLot().numero;
    RetenCatalegSistemaReferencia();
}

LotMetaDades::~LotMetaDades()
{
    if (--DonaLot().oberts == 0)
        DonaLot().taules.clear();
    DeixaCatalegSistemaReferencia();
}

uint64_t DonaLotMetaDadesObert() { return DonaLot().oberts > 0 ? DonaLot().numero : 0; }

TaulaDBF ObreTaulaReferenciaDelLot(const std::string& nom, const std::function<TaulaDBF()>& obre)
{
    if (DonaLot().oberts == 0)
        return obre();
    auto lloc = DonaLot().taules.find(nom);
    if (lloc == DonaLot().taules.end()) {
        TaulaDBF taula = obre();
        std::optional<DescriptorTaulaDBF> guardada;
        if (taula)
            guardada = std::move(*taula);
        lloc = DonaLot().taules.emplace(nom, std::move(guardada)).first;
    }
    return lloc->second ? std::make_unique<DescriptorTaulaDBF>(*lloc->second) : nullptr;
}
