// A keyword of a layer's identification (keys keyword<n> with its language
// suffixes, keyword_type<n> and keyword_id<n> of section IDENTIFICATION).
#pragma once
#include <array>
#include <cstdint>
#include <string>

// Identifiers above this one belong to the user thesaurus u_kw.dbf.
inline constexpr uint32_t PRIMER_ID_TESAURE_USUARI = 1000000;
// OrigenTesaure of a keyword of the user thesaurus.
inline constexpr uint8_t ORIGEN_TESAURE_USUARI = 3;

struct ParaulaClau {
    std::array<std::string, 4> keyword;  // per language slot, at most 254 characters
    int32_t keyword_type = 0;            // an ID_TIPUS of o_kwttip.dbf; 0 not given
    // 0 free (or a suite record of another ORIGEN); 1 or 2 the ORIGEN of the
    // suite thesaurus record; 3 the user thesaurus.
    uint8_t OrigenTesaure = 0;
    uint32_t keyword_id = 0;  // the thesaurus record; 0 when none
};
