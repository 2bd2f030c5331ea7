// printf-style formatting into a std::string.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>

std::string FormataCadena(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormataCadenaV(const char* format, va_list arguments);

// The current-language text of a catalogue message used as a format.
std::string FormataStb(unsigned numero, ...);
