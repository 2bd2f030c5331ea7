// File times: 100-ns ticks since 1 January 1601 (UTC, or local where said),
// as the system's file records and shell links keep them.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>

using TempsFitxer = uint64_t;

inline constexpr int64_t TICS_PER_SEGON = 10000000;
inline constexpr int64_t SEGONS_1601_A_1970 = 11644473600;

// A time of the file layer (seconds since 1970 UTC and nanoseconds) as a file
// time; nullopt before 1601, past 2^63 ticks or for a bad nanosecond count.
std::optional<TempsFitxer> TempsFitxerDeSegons(std::time_t segons, long nanosegons);
