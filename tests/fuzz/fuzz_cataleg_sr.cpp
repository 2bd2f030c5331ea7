// The reference-system catalogue with one of its files (the suite's copy or
// a user's "u_" copy, byte 0 chooses which of the eight sources) on any
// bytes, the rest as the build makes them: every value looked up fits the
// size asked for and has no blanks at its ends when it comes from a table,
// an identifier converted is one the catalogue gives back, the systems built
// from it describe themselves, and nothing is written anywhere.
#include <cmath>

#include "fuzz_comu.h"
#include "general/stb.h"
#include "georef/cataleg_sr.h"
#include "georef/constructor_sr.h"
#include "georef/descripcio_sr.h"

namespace {

namespace fs = std::filesystem;

void Revisa(const std::optional<std::string>& valor, size_t mida, bool taula)
{
    if (!valor)
        return;
    VX_COMPROVA(valor->size() < mida, std::to_string(valor->size()) + " for " + std::to_string(mida));
    if (taula && !valor->empty())
        VX_COMPROVA(valor->front() != ' ' && valor->back() != ' ', "[" + *valor + "]");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    if (mida < 1)
        return 0;
    const int font = dades[0] % NOMBRE_FITXERS_CATALEG_SR;
    const bool usuari = (dades[0] & 0x80) != 0;
    const FitxerCatalegSistemaReferencia& f = TaulaFitxersCatalegSistemesReferencia[static_cast<size_t>(font)];
    const fs::path& programa = fuzz::CarpetaProgramaPropia();
    // The copy the last input replaced goes back to the build's (or away).
    static std::optional<std::string> anterior;
    std::error_code ec;
    if (anterior) {
        if (anterior->rfind("u_", 0) == 0)
            fs::remove(programa / *anterior, ec);
        else
            fs::copy_file(fuzz::CarpetaBinaris() / *anterior, programa / *anterior,
                          fs::copy_options::overwrite_existing, ec);
    }
    anterior = (usuari ? "u_" : "o_") + std::string(f.FitxerFont);
    const fs::path substituit = programa / *anterior;
    fuzz::EscriuFitxer(substituit, fuzz::Text(dades + 1, mida - 1));
    ReiniciaCatalegSistemaReferencia();
    const std::map<std::string, std::string> abans = fuzz::EstatFitxers(programa);

    // Values of every source, by their key fields and by record number.
    const bool taula = f.CampClau != nullptr;
    const char* ids[] = {"UTM-31N-ETRS89", "LatLong-WGS84", "WGS 1984", "UTM:31N", " "};
    const char* camps[] = {f.CampClau ? f.CampClau : "zone", "ID_DATUM", "DESC_DATUM", "SMAJORAXIS", "descriptor"};
    for (const char* id : ids)
        for (const char* camp : camps)
            for (const size_t m : {size_t{8}, size_t{256}})
                for (const int32_t registre : {REGISTRE_UNIC_CATALEG, 1})
                    Revisa(DonaValorCatalegSistemaReferencia(m, camp, std::string(id), registre, font, std::nullopt,
                                                             std::nullopt, CATALEG_SISTEMES),
                           m, taula);

    // Identifiers both ways.
    for (const char* id : {"EPSG:4326", "EPSG:25831", "UTM-31N-ETRS89", "LatLong-WGS84"}) {
        std::string s = id;
        if (ConverteixIdOficialAIdGeodes(s, 64) == 1)
            VX_COMPROVA(s.size() < 64, s);
        s = id;
        if (ConverteixIdGeodesAIdOficial(s, 64, "EPSG") == 1)
            VX_COMPROVA(s.size() < 64 && s.rfind("EPSG", 0) == 0, s);
    }

    // Whole systems.
    for (const char* id : {"UTM-31N-ETRS89", "LatLong-WGS84"}) {
        std::unique_ptr<DescriptorSistemaReferencia> sr =
            CreaDescriptorSistemaReferencia(std::string(id), nullptr, std::nullopt, 0);
        if (sr)
            VX_COMPROVA(DescriuSistemaReferencia(*sr, 7).has_value(), id);
    }
    VX_COMPROVA(fuzz::EstatFitxers(programa) == abans, "the program folder changed");
    ReiniciaCatalegSistemaReferencia();
    return 0;
}
