#include "docrel/ganxos_metadades.h"

#include "dbf/bandes.h"
#include "dbf/registres_topologia.h"

namespace {

std::optional<std::vector<CapcaleraPoligon>> CapPoligon(std::FILE*, uint32_t, uint32_t, std::optional<std::string_view>,
                                                        bool)
{
    return std::nullopt;
}
std::string CapFitxerArcs(const std::string&) { return {}; }
int SenseIndicador(const std::string&) { return 0; }
int NoLlegeixEnvolupant(const std::string&, Envolupant&) { return 1; }
int NoMesuraJPEG(const std::string&, int*, int*, int*) { return 1; }
int NoMesura(const std::string&, int*, int*, int*, double*, double*) { return 1; }
int NoMesuraMrSID(const std::string&, int, uint32_t*, uint32_t*, uint16_t*) { return 1; }
std::unique_ptr<ConjuntBandes> CapConjuntBandes(const std::string&, const MetaDadesCapa&, int&, unsigned)
{
    return nullptr;
}
int NoEscriuBandes(const ConjuntBandes&, const std::string&, const MetaDadesCapa&, unsigned)
{
    return BANDES_REL_ERROR_ESCRIPTURA;
}
int NoCalculaCostat(double&, double&, const Envolupant&, int32_t, int32_t, int*, const std::optional<std::string>&)
{
    return 1;
}
int NoAjusta(double&, double&, double&, double&, double, double, int32_t&, int32_t&, int) { return 1; }

}  // namespace

constinit GanxosMetadadesT GanxosMetadades{
    .LlegeixCapcaleresPoligons = CapPoligon,
    .DonaFitxerArcsDePoligons = CapFitxerArcs,
    .DonaIndicadorCapcaleraVector = SenseIndicador,
    .LlegeixEnvolupantFitxerVector = NoLlegeixEnvolupant,
    .DonaMidesFitxerJPEG = NoMesuraJPEG,
    .DonaMidesIResolucioFitxerJPEG = NoMesura,
    .DonaMidesIResolucioFitxerPNG = NoMesura,
    .DonaMidesIResolucioFitxerGIF = NoMesura,
    .DonaMidesFitxerMrSID = NoMesuraMrSID,
    .LlegeixConjuntBandesREL = CapConjuntBandes,
    .EscriuConjuntBandesREL = NoEscriuBandes,
    .CalculaCostatCellaXY = NoCalculaCostat,
    .AjustaEnvolupantACella = NoAjusta,
};
