// The second level of a layer's metadata in its REL: alternate titles, topic
// categories, languages and keywords of IDENTIFICATION; summaries, dates,
// maintenance and parties of OVERVIEW; the user size and (rasters) the
// platforms of OVERVIEW:ASPECTES_TECNICS; geographic identifiers, scene centre,
// principal point and global envelope of EXTENT.
#pragma once
#include <string>

#include "docrel/metadata.h"

// Flags of the writer (SUFIX_PRIMER_IDIOMA too).
inline constexpr unsigned NIVELL2_ESBORRA_DATA_CREACIO = 0x10;  // CreationDate deleted
inline constexpr unsigned NIVELL2_SENSE_CANVIS = 0x80;  // neither the creation date recomputed nor the user's party added

// Bits of the reader: 1 out of memory, 16 a wrong value or table (reported);
// the other parts are still read.
int LlegeixMetaDadesNivell2(const std::string& fitxer, MetaDadesCapa& metadades, unsigned flags);
// 0, or 16 when a write failed (reported).
int EscriuMetaDadesNivell2(const std::string& fitxer, MetaDadesCapa& metadades, unsigned flags);
int LlegeixDataCreacio(const std::string& fitxer, MetaDadesCapa& metadades);
int EscriuDataCreacio(const std::string& fitxer, MetaDadesCapa& metadades, unsigned flags);
int LlegeixExtensioNivell2(const std::string& fitxer, MetaDadesCapa& metadades, unsigned flags);
// The overview's own parties, authors from the documentary database once.
size_t DonaNombreOrganismesAEscriure(const MetaDadesCapa& metadades);
