// The hierarchy of a map series: the ancestor search of the metadata reader
// and the merge of a layer's record from its own metadata and the metadata
// of its Multiseries, Series and Sheet.
//
// The ancestor block (MetaDadesNivellsSuperiors) holds, in slot 0 the
// Layer-sheet's own record, in slot 1 the Series (or the REL's own record
// when it is a Series), in slot 2 the Sheet (or the REL's own record when it
// is a Sheet), in slot 3 the Multiseries. A free slot (empty path) holds
// nothing. Every element the merge takes from another level keeps its
// inheritance level: 0 own, 1 Sheet, 2 Series, 3 Multiseries (the envelope
// also 4, a sheet's cut, and 5, the geometry file), so that the writer writes
// back only the REL's own elements.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "docrel/metadata.h"

struct BD4;

// --- The ancestor search (a step of LlegeixMetaDades) -----------------------------

// Loads the ancestor levels of the record of a REL that names a parent and
// merges the record from them. The result bits of the reader. acabat is set
// when the record is complete (merged, or the layer's own record read without
// ancestors) and the reader returns with these bits; with bit 1 or 2 the
// reader returns too. Otherwise the reader goes on with the REL's own
// sections.
int32_t CarregaNivellsSuperiors(const std::string& rel, MetaDadesCapa& metadades, unsigned opcions, bool& acabat);

// The horizontal reference system of a sibling layer, read with its own
// hierarchy, copied whole into the record; the units of the geometry fields
// of a DBF attribute table follow. 0, or 1 when the sibling cannot be read.
int HeretaSistemaReferenciaDeCapaGermana(const std::string& germana, MetaDadesCapa& metadades, bool amb_descriptor);
// An arc or node layer whose system is "Local" and blank borrows the system
// of its polygon or arc companion that belongs to a hierarchy. The reader's
// bits: 0, or 1 after message 486 for a REL name shorter than five characters.
int32_t HeretaSistemaReferenciaCapaCompanya(const std::string& rel, MetaDadesCapa& metadades, unsigned opcions);

// --- The merge ----------------------------------------------------------------------

// Fills the record from the own record and the ancestors in its block. 0, or
// 1 (a null record, no block, or out of memory after message 264).
int HeretaMetaDadesNivellsSuperiors(MetaDadesCapa* metadades);
// The steps of the merge: 0, or 1 after message 264.
int HeretaIdentificacio(MetaDadesCapa& metadades, const MetaDadesCapa& propi);
int HeretaDescripcioGeneral(MetaDadesCapa& metadades, const MetaDadesCapa& propi);
int HeretaSistemaReferenciaHoritzontal(MetaDadesCapa& metadades, const MetaDadesCapa& propi);
int HeretaSistemaReferenciaVertical(MetaDadesCapa& metadades, const MetaDadesCapa& propi);
int HeretaExtensio(MetaDadesCapa& metadades, const MetaDadesCapa& propi);
int HeretaTaulaAtributs(MetaDadesCapa& metadades, const MetaDadesCapa& propi);
int HeretaLlinatge(MetaDadesCapa& metadades, const MetaDadesCapa& propi);
int HeretaInfoMetaDades(MetaDadesCapa& metadades, const MetaDadesCapa& propi);

// Appending one level's list, skipping entries already present and giving
// the appended ones the level. 0, or 1 when a copy fails.
int AfegeixTitolsAlternatiusNivell(std::vector<TitolAlternatiu>& desti, const std::vector<TitolAlternatiu>& font,
                                   uint8_t nivell);
int AfegeixEntradesIdiomaNivell(std::vector<EntradaIdioma>& desti, const std::vector<EntradaIdioma>& font,
                                uint8_t nivell);
int AfegeixOrganismesNivell(std::vector<DadesOrganisme>& desti, const std::vector<DadesOrganisme>& font,
                            uint8_t nivell);
int AfegeixProcessosNivell(std::vector<ProcesLlinatge>& desti, const std::vector<ProcesLlinatge>& font,
                           uint8_t nivell);
// Sets every category of the source with the level (overwriting an earlier
// one); a level above 7 is internal error 486 and nothing changes.
void MarcaCategoriesTematiquesNivell(CategoriesTematiques& categories, const CategoriesTematiques& font,
                                     uint8_t nivell);
int HiHaCategoriesTematiques(const MetaDadesCapa& metadades);
// Adds every measure of the level's tree with the level as both levels. 0, or 1.
int AfegeixArbreQualitatNivell(ArbreQualitat& arbre, const ArbreQualitat& font, uint8_t nivell);
// Grows the list by one empty entry and gives its index. 0, or 1 after
// message 264 (shown with the caption, the suite's when null).
int AfegeixInfoAgregacio(std::vector<InfoAgregacio>& llista, size_t& index, const char* titol);
// The link to the Multiseries the record names as parent. 0, or 1.
int AfegeixAgregacioMultiserie(MetaDadesCapa& metadades);
int HiHaTextIdioma(const TextosIdiomes& textos);
int EsSistemaReferenciaHoritzontalIndefinit(const SistemaReferenciaHoritzontal& sistema);
int EsSistemaReferenciaVerticalIndefinit(const SistemaReferenciaVertical& sistema);
// The message naming the kind of objects of a kind letter (T, A, N, P); 0
// for any other.
uint16_t DonaMissatgeTipusObjecte(uint8_t lletra);
// Kind, identifier, units, distortion factor and a copy of the descriptor.
// 0, or 1.
int CopiaDefinicioSistemaReferenciaHoritzontal(SistemaReferenciaHoritzontal& desti,
                                               const SistemaReferenciaHoritzontal& font);
// Marks the table (and, recursively, the tables joined to its fields) as
// inherited from the level. 0, or 1 for a null table.
int MarcaBD4ComHeretada(BD4* taula, uint8_t nivell, bool recursiu);

// --- Consistency of the levels ---------------------------------------------------------

// The largest amount by which the inner envelope sticks out of the outer one
// beyond the tolerance, or -1e300 when it does not; 0 when either is null.
double DonaExcesEnvolupant(const Envolupant* exterior, const Envolupant* interior, double tolerancia);
