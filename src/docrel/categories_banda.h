// Category tables of categorical raster bands: a DBF with the columns VALUE
// and CATEGORY (and its version-4 REL) written from the texts of the
// categories by value, and the texts read back from the table linked to a
// band.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "docrel/codis.h"

struct BD4;
struct DescriptorBanda;
struct MetaDadesCapa;

// Options of CreaTaulaCategories.
inline constexpr unsigned CATEGORIES_MAI_SOBREESCRIURE = 0x1;  // a new name beside the band when the table exists
inline constexpr unsigned CATEGORIES_TAULA_EXISTENT = 0x2;     // only the column descriptions of the existing table

inline constexpr size_t MAX_AMPLADA_CATEGORIA = 254;
inline constexpr size_t AMPLADA_CATEGORIA_SENSE_TEXTOS = 50;
inline constexpr size_t MAX_TEXT_CATEGORIA = 512;
inline constexpr size_t MAX_DESCRIPCIO_CATEGORIES = 132;
inline constexpr unsigned long MAX_VALOR_CATEGORIA = 999999;

// Writes the table of the categories beside the band file (its name with
// ".dbf", or a new unique name there, or in the temporary folder) and its
// REL, and fills the handle (kind 1, relation kind 5, its REL name, aliases
// unique in the band set when one is given). A value gets a record when its
// text is not blank, or when marked (with an empty text) unless it is the
// NODATA value. The CATEGORY column is as wide as the longest text (50 with
// no texts, at most 254; texts are cut to it); the texts go to the table's
// code page, a message naming the characters it lacks (written '_'). The
// table and its REL are written as a pair: when either fails, neither file
// changes. 0, or 1 after its message.
int CreaTaulaCategories(BD4& out, const std::string& fitxer_banda, const std::string& descripcio,
                        const VectorTextos* categories, size_t n_valors, const std::vector<uint8_t>* marques,
                        bool te_nodata, double nodata, unsigned opcions, bool valor_visible, BD4* bandes,
                        const DescriptorBanda* banda);

// The category texts of a band from its first linked table, indexed by the
// key value (at least 256 slots; a slot without a category is missing), the
// count one above the highest key; the texts of several shown columns are
// joined by the separator, as are the texts of a repeated key. A band without
// a linked table gives an empty list. Every output may be null. 0, or 1 after
// its message.
int CreaLlistaCategoriesBanda(VectorTextos* llista, size_t* n, std::string* descripcio, const std::string& separador,
                              const MetaDadesCapa& metadades, size_t i_banda, size_t* primer_descriptiu);
void AlliberaLlistaCategoriesBanda(VectorTextos& llista, size_t& n);

// Frees the tables linked to the band, deleting their DBF and REL files when
// the band owns them. 0, or 1 when the record has no band set or no such band.
int AlliberaTaulesBanda(MetaDadesCapa& metadades, size_t i_banda);
