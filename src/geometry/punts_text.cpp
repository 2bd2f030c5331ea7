/*
 * Turns runs of numbers, X and Y alternating, into points, and rejects the whole input rather than
 * return part of a list.
 */
#include "geometry/punts_text.h"

#include "base/ordre_bytes.h"
#include "general/nombres_linia.h"

std::optional<std::vector<PuntXY>> LlegeixPuntsXYText(std::string_view text)
{
    std::vector<double> v;
    if (!LlegeixRealsText(text, v) || v.size() % 2 != 0)
        return std::nullopt;
    std::vector<PuntXY> punts(v.size() / 2);
    for (size_t i = 0; i < punts.size(); ++i)
        punts[i] = {v[2 * i], v[2 * i + 1]};
    return punts;
}

// Empty input gives an empty list, not none; 32 bytes give two points, the second's Y at byte 24.
std::optional<std::vector<PuntXY>> LlegeixPuntsXYBinaris(std::string_view bytes)
{
    if (bytes.size() % 16 != 0)
        return std::nullopt;
    std::vector<PuntXY> punts(bytes.size() / 16);
    for (size_t i = 0; i < punts.size(); ++i)
        punts[i] = {LlegeixDoubleLE(bytes.data() + 16 * i), LlegeixDoubleLE(bytes.data() + 16 * i + 8)};
    return punts;
}
