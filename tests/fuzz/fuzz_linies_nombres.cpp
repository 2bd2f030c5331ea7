// The lines of numbers the reference-system tools and the resampler read
// (transforma_punts' points and envelopes, mesura_elipsoide's parts, the
// positions of remostreja mostra), on any text (byte 0: bit 0 parts as
// rings): a line that reads gives finite numbers that, written again, read
// back the same; a comment never reads as numbers; parts hold what their
// lines gave, rings come closed, and a refusal names a line that is no
// point. On the parts read, the measures on the ellipsoid: an area changes
// sign with the rings' direction, a length not at all.
#include <cmath>
#include <cstring>
#include <sstream>

#include "base/cadenes.h"
#include "fuzz_comu.h"
#include "general/nombres_linia.h"
#include "georef/mesures_elipsoide.h"
#include "georef/projeccions.h"

namespace {

constexpr size_t MAX_NOMBRES = 16;
constexpr size_t MAX_PUNTS_MESURATS = 2000;

std::string ComText(const std::vector<double>& v)
{
    std::string text;
    for (size_t i = 0; i < v.size(); ++i)
        text += FormataCadena(i ? " %.17g" : "%.17g", v[i]);
    return text;
}

bool Iguals(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Each part with its points in the opposite order.
std::vector<double> Invertits(const std::vector<double>& punts, const std::vector<uint32_t>& parts)
{
    std::vector<double> r(punts.size());
    size_t inici = 0;
    for (uint32_t n : parts) {
        for (uint32_t k = 0; k < n; ++k) {
            r[2 * (inici + k)] = punts[2 * (inici + n - 1 - k)];
            r[2 * (inici + k) + 1] = punts[2 * (inici + n - 1 - k) + 1];
        }
        inici += n;
    }
    return r;
}

// Longitudes within two turns and latitudes within the poles.
bool SobreElipsoide(const std::vector<double>& punts)
{
    for (size_t i = 0; i < punts.size(); i += 2)
        if (!(std::fabs(punts[i]) <= 4 * M_PI && std::fabs(punts[i + 1]) <= M_PI / 2))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 1)
        return 0;
    const bool anells = dades[0] & 1;
    const std::string text = fuzz::Text(dades + 1, mida - 1);

    // Line by line, as the tools take them.
    std::vector<std::string> linies;
    {
        std::istringstream s(text);
        for (std::string l; std::getline(s, l);)
            linies.push_back(l);
    }
    std::vector<double> v, w;
    for (const std::string& l : linies) {
        const bool llegida = LlegeixNombresLinia(l, 0, MAX_NOMBRES, v);
        if (EsLiniaComentari(l))
            VX_COMPROVA(!llegida, "a comment read as numbers: " + l);
        if (EsLiniaBlanca(l))
            VX_COMPROVA(llegida && v.empty(), "a blank line gave numbers: " + l);
        if (!llegida)
            continue;
        VX_COMPROVA(v.size() <= MAX_NOMBRES, std::to_string(v.size()));
        for (double x : v)
            VX_COMPROVA(std::isfinite(x), l);
        const std::string escrit = ComText(v);
        VX_COMPROVA(LlegeixNombresLinia(escrit, v.size(), v.size(), w) && Iguals(v, w),
                    l + " -> " + escrit);
    }

    // Parts of "X Y" lines.
    std::istringstream entrada(text);
    std::vector<double> punts;
    std::vector<uint32_t> parts;
    const size_t refusada = LlegeixPartsLinies(entrada, GRAUS_A_RADIANS, anells, punts, parts);
    if (refusada != 0) {
        VX_COMPROVA(refusada <= linies.size(), std::to_string(refusada));
        const std::string& l = linies[refusada - 1];
        VX_COMPROVA(!EsLiniaComentari(l) && !EsLiniaBlanca(l) && !LlegeixNombresLinia(l, 2, 2, v),
                    "refused line " + std::to_string(refusada) + ": " + l);
        return 0;
    }
    size_t total = 0;
    for (uint32_t n : parts) {
        VX_COMPROVA(n > 0, "an empty part");
        if (anells) {
            const double* primer = punts.data() + 2 * total;
            const double* darrer = punts.data() + 2 * (total + n - 1);
            VX_COMPROVA(primer[0] == darrer[0] && primer[1] == darrer[1], "a ring left open");
        }
        total += n;
    }
    VX_COMPROVA(2 * total == punts.size(), std::to_string(total) + " points in parts, " +
                                               std::to_string(punts.size() / 2) + " read");
    // Each point is a line that reads as two numbers: without the closing
    // points, no more points than such lines.
    size_t linies_punt = 0;
    for (const std::string& l : linies)
        linies_punt += !EsLiniaComentari(l) && LlegeixNombresLinia(l, 2, 2, v);
    VX_COMPROVA(total - (anells ? parts.size() : 0) <= linies_punt,
                std::to_string(total) + " points of " + std::to_string(linies_punt) + " lines");

    if (parts.empty() || total > MAX_PUNTS_MESURATS || !SobreElipsoide(punts))
        return 0;
    ReiniciaMesuresElipsoide();
    const double a = 6378137, rf = 298.257223563;
    PosaElipsoideMesures(a, nullptr, &rf);
    PreparaConstantsAreaElipsoide(a, rf);
    const std::vector<double> invertits = Invertits(punts, parts);
    const uint32_t n_parts = static_cast<uint32_t>(parts.size());
    // Each term of a ring's sum is at most some 1e15 square metres here.
    const double marge = 1e-9 * 1e15 * static_cast<double>(total);
    if (anells) {
        const double area = DonaAreaPoligonsElipsoide(punts.data(), parts.data(), n_parts);
        const double inversa = DonaAreaPoligonsElipsoide(invertits.data(), parts.data(), n_parts);
        VX_COMPROVA(std::isfinite(area) && std::fabs(area + inversa) <= marge,
                    FormataCadena("area %.17g, reversed %.17g", area, inversa));
    } else if (GeodesiquesDisponibles()) {
        const double longitud = DonaLongitudPoliliniesElipsoide(punts.data(), parts.data(), n_parts);
        const double inversa = DonaLongitudPoliliniesElipsoide(invertits.data(), parts.data(), n_parts);
        VX_COMPROVA(std::isfinite(longitud) && longitud >= 0 && std::fabs(longitud - inversa) <= 1e-6 * (longitud + 1),
                    FormataCadena("length %.17g, reversed %.17g", longitud, inversa));
    }
    return 0;
}
