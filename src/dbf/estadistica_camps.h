// Statistics of chosen fields of a structured vector layer's table, with the
// records grouped by other fields at nested levels (level 1 by the first
// grouping field, level 2 by the first two, ...), written as one HTML page,
// one CSV text, or one DBF table with its REL per level. Also the reset of
// the statistics block of every field of a DBF table.
//
// The values of every record linked to a graphic element are read once (the
// record formatting of registre_text, values only), sorted by the grouping
// values ignoring case and walked linearly. Progress goes to a callback.
// The statistics module's process-wide values are used: no two calls may run
// at once.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dbf/f_dbf.h"
#include "general/estadistica.h"

inline constexpr int ESTADISTIQUES_HTML = 1;
inline constexpr int ESTADISTIQUES_DBF = 2;
inline constexpr int ESTADISTIQUES_CSV = 3;

inline constexpr uint8_t CAMP_ESTADISTIC_TEXT = 1;
inline constexpr uint8_t CAMP_ESTADISTIC_NUMERIC = 3;

// The percentage (a multiple of 5) and the text "Computing (35%)".
using InformaProgresEstadistiques = void (*)(void* context, int percentatge, const std::string& text);

// grups: N field paths (style 7); camps: O field paths, with their kinds and
// descriptors (whose requested bits choose the statistics). sortida: the
// HTML or CSV file, or the folder of the DBF tables. digits < 0: the key
// DigitsDecimals of section Orvalis of the parameter file (0-15, default 2).
// 0, or 1 after its message.
int CalculaEstadistiquesPerGrups(const std::string& capa, const std::vector<std::string>& grups,
                                 const std::vector<std::string>& camps, const std::vector<uint8_t>& tipus,
                                 const std::vector<DescriptorEstadistiques*>& descriptors, const std::string& sortida,
                                 int tipus_sortida, const std::string& separador, const std::string& titol,
                                 InformaProgresEstadistiques progres, void* context, int digits);

void InicialitzaEstadistiquesCampsDBF(DescriptorTaulaDBF& taula);
