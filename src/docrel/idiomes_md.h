// The languages of a layer's metadata: the languages of its data (the
// `language` list), the up to four languages its texts are written in (the
// slots, from MDIdiom), the slot to show, and the two HTML presentation
// templates, dateStamp and the metadata parties of section METADADES.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "docrel/metadata.h"

inline constexpr const char* SECCIO_METADADES = "METADADES";

// The accepted items of a comma-separated list of languages, each kept as
// its ID_LANG code of language.dbf ("cat", "spa", "eng" always accepted);
// unknown items are reported with message 398 and skipped, repeats dropped.
// Empty when the key is blank or the language table cannot be used.
std::vector<EntradaIdioma> LlegeixLlistaIdiomes(const std::string& seccio, const std::string& clau,
                                                const std::string& fitxer);
// The slots from MDIdiom of METADADES, and the display slot (IdiomaMostrar of
// CONFIG_METADATA in the parameter file, else the catalogue language, else 0).
int LlegeixIdiomesMetaDades(const std::string& fitxer, InfoMetaDades& info);
// Adds every used slot's language missing from the `language` list (with
// informa, message 972 for each) and moves the slots' languages to the front
// in slot order, the others keeping their order. 0, or 1 after message 264.
int SincronitzaLlistaIdiomes(InfoMetaDades& info, bool informa);
// Moves one entry, shifting those between. 1 for a position out of range.
int MouEntradaIdioma(std::vector<EntradaIdioma>& llista, size_t de, size_t a);
// The slot of a catalogue language (0 Catalan, 1 English, 2 Spanish); the
// display slot when it has none or for another value.
uint32_t DonaSlotIdioma(const InfoMetaDades& info, int idioma);
// Reads `language`, the slots, the templates, dateStamp, checks
// characterSet, and reads the parties of METADADES. Flags: SUFIX_PRIMER_IDIOMA.
// 0, or 1 after message 264.
int LlegeixInfoMetaDades(const std::string& fitxer, InfoMetaDades& info, unsigned flags);
// The codes of the used slots in order, joined by ", " up to the first blank.
std::string DonaTextIdiomesMetaDades(const IdiomesMetaDades& idiomes);
// When the multiseries above the layer has other languages, asks whether to
// go on (Yes: the multiseries' languages replace the layer's). 0 (the
// languages' origin level then 3), 5 out of memory, 6 the user refused.
int ComprovaIdiomesNivellSuperior(MetaDadesCapa& metadades, uint16_t missatge_nivell);
// Drops the template's texts.
void AlliberaTextsPlantillaHTM(PlantillaHTMMetaDades& plantilla);
