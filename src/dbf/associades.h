// The field texts of a table from its companion REL (both forms), the
// old-form associated tables ([ASSOCIAT] blocks) that a relational field
// links to the main table, and the sorted key cache that finds the
// associated record of a key by binary search.
//
// Calling order: ObreTaulaDBF (which reads the field texts), then
// ObreTaulesAssociadesREL1 when old-form relations are used; cells of the
// associated tables are then read through the cache; finally
// AlliberaTaulaDBFAmbAssociades.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "dbf/f_dbf.h"

// Field descriptions, visibility, separators, CampIdGrafic and GeoTopo types
// from the table's REL. Without a readable REL the fields stay as read.
void LlegeixDescripcionsCampsREL(DescriptorTaulaDBF& taula);
// The GeoTopo types from [GEOMETRIA_I_TOPOLOGIA] (and the graphic
// identifier's code 1), when the REL can be read.
void LlegeixTipusGeoTopoCampsREL(DescriptorTaulaDBF& taula);

// Links every [ASSOCIAT] block of an old-form REL; the associated files are
// closed again at the end. 0 done (or nothing to do), 1 failed: then every
// associated table is released and the failing block's main field hidden.
// Messages only with informa.
int ObreTaulesAssociadesREL1(DescriptorTaulaDBF& taula, int informa);
// Builds, or shares with an earlier field of the same associated file, the
// key cache of relational field i. 1 ready (also for an empty table), 0 not.
int PreparaCampRelacional(uint16_t i, DescriptorTaulaDBF& taula);
// The associated record whose key is clau, or -1. Text keys are the main
// cell's raw bytes of the full width, in the associated table's code page.
int64_t RegistreOnEsValorRelacional(const DescriptorTaulaDBF& taula, uint16_t camp_relacional,
                                    const std::string& clau);

void TancaFitxersAssociatsDBF(DescriptorTaulaDBF& taula);
// Every relational field back to mode 1, its associated table released.
void AlliberaTaulesAssociadesREL1(DescriptorTaulaDBF& taula);
void AlliberaTaulaDBFAmbAssociades(TaulaDBF& taula);
void AlliberaSeparadorsTaulaDBF(DescriptorTaulaDBF& taula);

// --- The key cache, shared with the joins of generic tables ---------------------

// Reads the key field (offset, width) of every record of an open table and
// sorts the keys: texts by bytes, values numerically. Null when the table has
// no records; throws std::bad_alloc; false in llegit on a short read.
CauClausCompartida ConstrueixCauClausRelacional(std::FILE* fitxer, uint16_t offset_primer_registre,
                                                uint16_t bytes_per_registre, uint32_t registres,
                                                uint16_t desplacament, uint8_t amplada, char tipus, bool& llegit);
// Binary search from the middle: the record number of an equal key, or -1.
int64_t CercaClauCauRelacional(const CauClausRelacional* cau, const std::string& clau);
