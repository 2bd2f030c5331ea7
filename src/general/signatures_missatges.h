// The placeholders of every catalogue message's reference text, generated from
// the tables in recursos/ and sorted by number.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// The placeholders sit in the record, not behind a pointer: a table of
// pointers in a program is relocated, so written to, at every start.
inline constexpr size_t MIDA_SIGNATURA_MISSATGE = 24;
struct SignaturaMissatge {
    uint16_t numero;
    char placeholders[MIDA_SIGNATURA_MISSATGE];  // ends in NUL
};

extern const std::span<const SignaturaMissatge> SignaturesMissatges;
