/*
 * Moves a 1970-based time to 1601 in 100-ns ticks: 0 s and 250 ns give 116444736000000002.
 */
#include "base/temps_fitxer.h"

#include <cstdint>

std::optional<TempsFitxer> TempsFitxerDeSegons(std::time_t segons, long nanosegons)
{
    int64_t s = segons;
    // The final - 1 leaves room for the nanosecond ticks.
    if (s < -SEGONS_1601_A_1970 || s > INT64_MAX / TICS_PER_SEGON - SEGONS_1601_A_1970 - 1 || nanosegons < 0 ||
        nanosegons >= 1000000000)
        return std::nullopt;
    return static_cast<TempsFitxer>((s + SEGONS_1601_A_1970) * TICS_PER_SEGON + nanosegons / 100);
}
