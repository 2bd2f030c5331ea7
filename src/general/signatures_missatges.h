// The placeholders of every catalogue message's reference text, generated from
// the tables in recursos/ and sorted by number.
#pragma once
#include <cstdint>
#include <span>

struct SignaturaMissatge {
    uint16_t numero;
    const char* placeholders;
};

extern const std::span<const SignaturaMissatge> SignaturesMissatges;
