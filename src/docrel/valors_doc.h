// The single texts of the old documentation files derived from a layer's
// metadata record: a title per band, the name of the kind of objects, the
// units and error of a band's values, the positional error, the resolution and
// the largest tolerance of the lineage. They only read the record.
#pragma once
#include <cstddef>
#include <string>

struct MetaDadesCapa;

inline constexpr const char* TEXT_DESCONEGUT_DOC = "unknown";

// The layer title; for a raster of two bands or more, "title (label)" or the
// label alone when the title is empty (label: the band's description, else
// its name, else its file name without folder). At most 254 characters.
std::string DonaTitolBandaDocumentacio(const MetaDadesCapa& metadades, size_t banda);
// "point", "node", "arc" (an arc layer with an attribute table), "line",
// "polygon", or "".
const char* DonaNomTipusObjectes(const MetaDadesCapa& metadades);
// A quantitative band's units ("unknown" for "?", "none" for empty); for
// other bands their description, else their name, else "".
std::string DonaUnitatsValorsBanda(const MetaDadesCapa& metadades, size_t banda);
// The RMS value of the band's attribute accuracy, else the first value of its
// value-quality tree, else "unknown".
std::string DonaErrorValorsBanda(const MetaDadesCapa& metadades, size_t banda);
// The same for the positional accuracy of the band (raster) or of the layer.
std::string DonaErrorPosicional(const MetaDadesCapa& metadades, size_t banda);
// The band's (raster) or layer's resolution with 15 significant digits, or
// "unknown" for 0; at most 19 characters.
std::string DonaTextResolucio(const MetaDadesCapa& metadades, size_t banda);
// The largest tolerance of any step of the lineage ("%g"), or "unknown"; at
// most 19 characters.
std::string DonaTextToleranciaMaxima(const MetaDadesCapa& metadades);
