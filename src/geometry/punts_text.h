// Lists of points as the tools read them from files and standard input: a
// text of "X Y" pairs, or little-endian doubles X Y.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "dbf/envolupant.h"

// The "X Y" pairs of a text: words separated by ' ', '\t', '\n', '\v', '\f'
// or '\r', each wholly a real as strtod reads it (infinities and NaN
// included), taken two by two across lines. None when a word is not a real
// or their count is odd.
std::optional<std::vector<PuntXY>> LlegeixPuntsXYText(std::string_view text);

// The points of bytes that are little-endian doubles X Y, 16 bytes a point.
// None when the size is not a multiple of 16.
std::optional<std::vector<PuntXY>> LlegeixPuntsXYBinaris(std::string_view bytes);
