// The aggregations of a layer: the series, sheets and cartographic cuts it
// belongs to, read from the numbered sections IDENTIFICATION:AGGREGATION_INFO1,
// 2, ... of its REL; the extent and names a sheet takes from the polygons of
// its cut (a .pol file with its arc file and its table, whose entity
// identifiers are the sheets' aggregateDataSetIdEntitat and whose field
// NOM_FULL names them).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docrel/metadata.h"

inline constexpr const char* PREFIX_SECCIO_AGREGACIO = "IDENTIFICATION:AGGREGATION_INFO";
// Rows of the association types the hierarchy relies on.
inline constexpr uint8_t ASSOCIACIO_FULL = 2;
inline constexpr uint8_t ASSOCIACIO_SERIE_O_TALL = 3;
// Longest names of a cut's sheets (the last three characters "..." when cut).
inline constexpr size_t MAX_NOMS_TALL = 59;

// Reads the list (the old one replaced). With nomes_enllac only the entries
// marked as the layer's link are kept; informa reports the problems. 0, or 1
// out of memory.
int LlegeixInfoAgregacio(std::vector<InfoAgregacio>& llista, const std::string& rel, uint8_t hierarchyLevel,
                         uint8_t hierarchyLevelName, bool nomes_enllac, bool informa);
// The list is written by EscriuInfoAgregacio of the metadata writer.

// What DonaInfoTallAgregacio fetches.
inline constexpr int TALL_ENVOLUPANT = 1;
inline constexpr int TALL_NOMS = 2;
// From the first linked cut of the list: its polygons' envelope or names for
// the sheet; the origin byte, when given, becomes 4 (the cut) when found.
void DonaInfoTallAgregacio(const std::vector<InfoAgregacio>& llista, int que, Envolupant* envolupant,
                           std::string* noms, uint8_t* origen);
// The union of the envelopes of the cut's polygons with that entity
// identifier; none when none is found or usable.
std::optional<Envolupant> DonaEnvolupantPoligonsTall(const std::string& poligons, const std::string& id_entitat);
// Their non-blank NOM_FULL joined by " - " within 59 characters ("..." ends
// a cut text); none when blank.
std::optional<std::string> DonaNomsPoligonsTall(const std::string& poligons, const std::string& id_entitat);
// Gives the record its block of four empty ancestor slots. 0, or 1 after
// message 264.
int CreaNivellsSuperiors(MetaDadesCapa& metadades);
// The keyword part of the identification block copied into another. 0, or 1.
int CopiaParaulesClauIdentificacio(IdentificacioCapa& desti, const IdentificacioCapa& font);
