// printf-style formatting into a std::string: FormataCadena (base/cadenes.h)
// and the catalogue's messages as formats.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>

#include "base/cadenes.h"  // FormataCadena, FormataCadenaV

// The current-language text of a catalogue message used as a format.
std::string FormataStb(unsigned numero, ...);
