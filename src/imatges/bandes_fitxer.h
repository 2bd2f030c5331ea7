// The bands of one file of a raster's record: what a multiband raster keeps
// of a file it separates, and what a conversion keeps of the record of the
// image it converts.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

struct MetaDadesCapa;

// A band of no size of its own (its REL gave none) takes the layer's, as
// its section is read and written; given it before the layer's values are
// refreshed from the bands, so that a refresh never leaves a layer, and the
// band with it, without the size it had.
void DonaMidaCapaABandesSenseMida(MetaDadesCapa& metadades);

// Keeps the bands held in the file of band i (all of them in the new file
// when one is given), refreshes the layer's common values and gives the
// record an identifier of its own made from the first band's file (kept
// when one band is left and the new file is its own): 0, or 1 after message
// 264 or for a bad index.
int EliminaBandesDAltresFitxers(MetaDadesCapa& metadades, const std::optional<std::string>& nou_fitxer, size_t i);
