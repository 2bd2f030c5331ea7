#include "geometry/punts_text.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/ordre_bytes.h"

namespace {

constexpr std::string_view SEPARADORS = " \t\n\v\f\r";

// The whole word as a real; a NUL inside it is not part of a number.
bool LlegeixReal(std::string_view paraula, double& valor)
{
    const std::string copia(paraula);
    char* fi = nullptr;
    valor = std::strtod(copia.c_str(), &fi);
    return !copia.empty() && fi == copia.c_str() + copia.size();
}

}  // namespace

std::optional<std::vector<PuntXY>> LlegeixPuntsXYText(std::string_view text)
{
    std::vector<PuntXY> punts;
    double coordenada[2] = {};
    size_t n = 0;
    size_t p = 0;
    while ((p = text.find_first_not_of(SEPARADORS, p)) != std::string_view::npos) {
        const size_t fi = std::min(text.find_first_of(SEPARADORS, p), text.size());
        if (!LlegeixReal(text.substr(p, fi - p), coordenada[n]))
            return std::nullopt;
        if (++n == 2) {
            punts.push_back({coordenada[0], coordenada[1]});
            n = 0;
        }
        p = fi;
    }
    if (n != 0)
        return std::nullopt;
    return punts;
}

std::optional<std::vector<PuntXY>> LlegeixPuntsXYBinaris(std::string_view bytes)
{
    if (bytes.size() % 16 != 0)
        return std::nullopt;
    std::vector<PuntXY> punts(bytes.size() / 16);
    for (size_t i = 0; i < punts.size(); ++i)
        punts[i] = {LlegeixDoubleLE(bytes.data() + 16 * i), LlegeixDoubleLE(bytes.data() + 16 * i + 8)};
    return punts;
}
