// The levels of a merge as the merge steps see them: the own record and the
// ancestors that are present (a free slot is null), with their REL paths.
#pragma once
#include <cstdint>
#include <string>

#include "docrel/metadata.h"

struct NivellsFusio {
    const MetaDadesCapa* propi = nullptr;
    const MetaDadesCapa* full = nullptr;   // level 0 only
    const MetaDadesCapa* serie = nullptr;  // level 0 only
    const MetaDadesCapa* multiserie = nullptr;
    std::string rel_propi, rel_full, rel_serie, rel_multiserie;
    bool capa = true;        // the REL is a Layer-sheet (level 0)
    uint16_t missatge_nivell = 0;  // the REL's level name: Layer-sheet, Series or Sheet
};

// The levels of the record's block; false when it has none or the own slot is free.
bool DonaNivellsFusio(const MetaDadesCapa& metadades, NivellsFusio& nivells);
// A record that holds nothing: what a free slot stands for.
const MetaDadesCapa& RegistreBuit();
