// A reference system described by a REL file on any text, then points
// through its transformations: a descriptor built from the REL (or from the
// catalogue system it names) is described, its chain to and from its own
// longitude and latitude takes points and envelopes, and a step that
// reports success gives finite coordinates.
#include <cmath>

#include "fuzz_comu.h"
#include "general/stb.h"
#include "georef/cadena_sr.h"
#include "georef/constructor_sr.h"
#include "georef/descripcio_sr.h"
#include "georef/projeccions.h"

namespace {

// The catalogue of the build, in the program folder beside the fuzz targets.
void PosaCataleg()
{
    static const bool fet = [] {
        DirectoriPrograma = fuzz::Programa(fuzz::CarpetaBinaris());
        return true;
    }();
    (void)fet;
}

bool Finit(const double* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

void Transforma(const DescriptorSistemaReferencia& sistema)
{
    std::unique_ptr<TransformacioSistemesReferencia> cadena = CreaTransformacioSistemesReferencia(
        &sistema, nullptr, TRANSFORMACIO_GEOGRAFIQUES | TRANSFORMACIO_DIRECTA | TRANSFORMACIO_INVERSA);
    if (!cadena)
        return;
    // Longitude and latitude (radians) to the system, and its coordinates back.
    for (double lon = -180; lon <= 180; lon += 45)
        for (double lat = -80; lat <= 80; lat += 40) {
            double p[3] = {lon * GRAUS_A_RADIANS, lat * GRAUS_A_RADIANS, 0}, q[3] = {0, 0, 0};
            if (TransformaPunt(*cadena, q, p, TRANSFORMACIO_INVERSA) == 0)
                VX_COMPROVA(Finit(q), std::to_string(lon) + " " + std::to_string(lat));
        }
    for (const double x : {0.0, 1.0, 500000.0, -2e6})
        for (const double y : {0.0, 1.0, 4.5e6, -1e7}) {
            double p[3] = {x, y, 0}, q[3] = {0, 0, 0};
            if (TransformaPunt(*cadena, q, p, TRANSFORMACIO_DIRECTA) == 0)
                VX_COMPROVA(Finit(q), std::to_string(x) + " " + std::to_string(y));
        }
    Envolupant env{0, 1000, 0, 1000};
    TransformaEnvolupant(*cadena, env, TRANSFORMACIO_DIRECTA);
    AlliberaTransformacioSistemesReferencia(cadena);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaCataleg();
    PosaJocsCaracPerDefecte("1252", "1252");
    fuzz::EscriuFitxer(fuzz::Arrel() / "drive_c" / "d" / "capaI.rel", fuzz::Text(dades, mida));
    const std::string rel = "c:\\d\\capaI.rel";
    std::unique_ptr<DescriptorSistemaReferencia> propi = CreaDescriptorSistemaReferencia(std::nullopt, nullptr, rel, 0);
    if (propi) {
        VX_COMPROVA(DescriuSistemaReferencia(*propi, 7).has_value(), propi->ID_GEODES);
        Transforma(*propi);
    }
    return 0;
}
