/*
 * Gives the layer metadata a table of function pointers that can be called from the start, and
 * measures an image file through the reader its extension selects. Each entry begins with a small
 * function that reports failure or an empty result, so a caller tests the result and never the
 * pointer. The image function goes through the same table, so its answer depends on which readers
 * have been set by the time it is called.
 */
#include "docrel/ganxos_metadades.h"

#include <algorithm>
#include <climits>

#include "base/cami.h"
#include "base/majuscules.h"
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
// Returns 1 and leaves the envelope as the caller had it, so the result must be tested before the
// envelope is used. The measuring functions below treat their outputs in the same way.
int NoLlegeixEnvolupant(const std::string&, Envolupant&) { return 1; }
int NoMesuraJPEG(const std::string&, int*, int*, int*) { return 1; }
int NoMesura(const std::string&, int*, int*, int*, double*, double*) { return 1; }
int NoMesuraMrSID(const std::string&, int, uint32_t*, uint32_t*, uint16_t*) { return 1; }
std::unique_ptr<ConjuntBandes> CapConjuntBandes(const std::string&, const MetaDadesCapa&, int&, unsigned)
{
    return nullptr;
}
// Answers with the write error, not 0, so that a caller cannot take bands that nobody wrote as
// saved.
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

// constinit makes the compiler fill the table before any start-up code runs. An entry set by
// another object's start-up code is therefore not overwritten later, whatever the order of
// initialisation.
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

int DonaMidesIResolucioFitxerImatge(const std::string& nom, int* columnes, int* files, int* components,
                                    double* resolucio_x, double* resolucio_y)
{
    // Lower case first, so that "JPG" and "jpg" reach the same reader.
    const std::string ext = MinusculesASCII(DonaExtensio(nom));
    if (ext == "jpg")
        return GanxosMetadades.DonaMidesIResolucioFitxerJPEG(nom, columnes, files, components, resolucio_x,
                                                             resolucio_y);
    if (ext == "png")
        return GanxosMetadades.DonaMidesIResolucioFitxerPNG(nom, columnes, files, components, resolucio_x,
                                                            resolucio_y);
    if (ext == "gif")
        return GanxosMetadades.DonaMidesIResolucioFitxerGIF(nom, columnes, files, components, resolucio_x,
                                                            resolucio_y);
    // This reader fills unsigned types that differ from the caller's int outputs, so the values
    // pass through locals.
    uint32_t a = 0, h = 0;
    uint16_t bandes = 0;
    // A failed reading returns its own code before any output is written.
    const int r = GanxosMetadades.DonaMidesFitxerMrSID(nom, IMATGE_SEGONS_EXTENSIO, &a, &h, &bandes);
    if (r != 0)
        return r;
    // A width above INT_MAX is held at that limit instead of turning negative: 3000000000 gives
    // 2147483647.
    if (columnes)
        *columnes = static_cast<int>(std::min<uint32_t>(a, INT_MAX));
    if (files)
        *files = static_cast<int>(std::min<uint32_t>(h, INT_MAX));
    if (components)
        *components = bandes;
    // No resolution comes from this reader, so 0 tells the caller that none was measured.
    if (resolucio_x)
        *resolucio_x = 0;
    if (resolucio_y)
        *resolucio_y = 0;
    return 0;
}
