// A keyword of a layer's identification (keys keyword<n> with its language
// suffixes, keyword_type<n> and keyword_id<n> of section IDENTIFICATION).
#pragma once
#include <array>
#include <cstdint>
#include <string>

struct ParaulaClau {
    std::array<std::string, 4> keyword;  // per language slot
    int32_t keyword_type = 0;            // an ID_TIPUS of o_kwttip.dbf; 0 not given
    std::string keyword_id;              // identifier in a thesaurus; empty when free
    uint8_t NivellHerencia = 0;
};
