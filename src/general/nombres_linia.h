// Numbers read from a line of text, as the command-line tools take points,
// envelopes and positions from their input: whitespace-separated words, each
// wholly a finite real. Blank lines and "#" comment lines are told apart so
// that a reader can skip or copy them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string_view>
#include <vector>

// True when strtod reads the whole text as a real (infinities, NaN and
// values out of range included, errno telling the last); a NUL inside the
// text is not part of a number.
bool LlegeixRealSencer(std::string_view text, double& valor);
// The same, refusing a range error and a value that is not finite.
bool LlegeixRealFinit(std::string_view text, double& valor);

// The words of the line (separated by ' ', '\t', '\n', '\v', '\f', '\r') as
// finite reals into v, at least minim and at most maxim of them; false when
// a word is not one or their count is out of bounds (v then holds those
// read before).
bool LlegeixNombresLinia(std::string_view linia, size_t minim, size_t maxim, std::vector<double>& v);

// Every word of a text (the same separators, lines or not) as strtod reads
// it whole (LlegeixRealSencer), into v; false at the first that is not.
bool LlegeixRealsText(std::string_view text, std::vector<double>& v);

// A line of nothing but ' ', '\t' and '\r' (or empty).
bool EsLiniaBlanca(std::string_view linia);
// A line whose first character other than ' ', '\t' and '\r' is '#'.
bool EsLiniaComentari(std::string_view linia);

// Parts of points from lines "X Y" (each coordinate times factor), a blank
// line between parts, "#" lines skipped, into punts (X, Y, X, Y...) and
// parts (the points of each; none empty). With anells each part is a ring,
// closed with its first point when its last one differs. 0 once the input
// is read; else the number (from 1) of the first line that is no point,
// where the reading stops.
size_t LlegeixPartsLinies(std::istream& entrada, double factor, bool anells, std::vector<double>& punts,
                          std::vector<uint32_t>& parts);
