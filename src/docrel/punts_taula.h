// Point layers made on the fly from a database table: their REL ("...T.rel")
// delegates the metadata to another REL (DONA_METADADES, TipusDonaMetaDades
// "Tipus_ZELKO_f"), and only the layer's own REL can tell its extent, its
// creation dates, its attribute table and the steps that made it.
#pragma once
#include <cstdint>
#include <string>

struct MetaDadesCapa;

// Result bit of a record that is missing.
inline constexpr int32_t MD_SENSE_REGISTRE = 512;

// Completes the record (already filled from the delegated REL) from the
// point layer's own REL. Options: the reader's (0x200 passed on to the table
// reader). 0, or the reader's bits: 4 (a REL not named "T.rel", an envelope
// whose maximum is below its minimum), 0x10 (the creation date does not
// parse), 0xc (the attribute table does not open), 1 (out of memory while
// merging the lineage), 512 (no record).
int32_t LlegeixMetaDadesPuntsDeTaula(const std::string& rel, MetaDadesCapa* metadades, unsigned opcions);
