// The services of other metadata modules that the reader and writer of a
// layer's metadata call, each in one place. Some do only what the reader and
// writer need of them so far (noted at each).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct MetaDadesCapa;
struct DocumentacioMetaDades;
struct IntervalDataHora;

// The value that occurs most often (the first in order on a tie); 0 for none.
int32_t DonaValorMesFrequentEnter(const std::vector<int32_t>& valors);
// The old documentation records of a record: so far none can be made (null).
std::unique_ptr<DocumentacioMetaDades> CreaDocumentacioDeMetaDades(const MetaDadesCapa& metadades);
// A record from old documentation: so far none can be made (null).
std::unique_ptr<MetaDadesCapa> CreaMetaDadesDeDocumentacio(const DocumentacioMetaDades& doc, char lletra,
                                                           const std::vector<std::string>& fitxers,
                                                           unsigned opcions);
// A raster record from an image file without a REL (kind suffix J, G, 2, C,
// S, or a GIF): one band per component of the image, its size and plane
// coordinates. 0, or 1 when the image cannot be read.
int CreaMetaDadesRasterDeImatge(const std::string& fitxer, char sufix, std::unique_ptr<MetaDadesCapa>& out);
// A point layer made from a database table, completed from its own REL: so
// far nothing is added. 0.
int32_t LlegeixMetaDadesPuntsDeTaula(const std::string& rel, MetaDadesCapa& metadades, unsigned opcions);
