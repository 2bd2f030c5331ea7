// A reference system described by a REL file on any text, then points
// through its transformations: a descriptor built from the REL (or from the
// catalogue system it names) is described, its chains to and from its own
// longitude and latitude and to and from the catalogue's longitude and
// latitude on WGS 84 take points and envelopes, and a step that reports
// success gives finite coordinates.
#include "fuzz_comu.h"
#include "general/stb.h"
#include "georef/constructor_sr.h"
#include "georef/descripcio_sr.h"
#include "transformacions_sr.h"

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

// The catalogue's longitude and latitude on WGS 84: a chain to it from a
// system on another datum goes through geocentric coordinates.
const DescriptorSistemaReferencia* LongitudLatitudWGS84()
{
    static const std::unique_ptr<DescriptorSistemaReferencia> wgs84 =
        CreaDescriptorSistemaReferencia(std::string("LatLong-WGS84"), nullptr, std::nullopt, 0);
    return wgs84.get();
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
        fuzz::ComprovaTransformacions(*propi, nullptr);
        if (const DescriptorSistemaReferencia* wgs84 = LongitudLatitudWGS84())
            fuzz::ComprovaTransformacions(*propi, wgs84);
    }
    return 0;
}
