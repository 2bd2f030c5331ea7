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
struct IntervalDataHora;

// A raster record from an image file without a REL (kind suffix J, G, 2, C,
// S, or a GIF): one band per component of the image, its size and plane
// coordinates. 0, or 1 when the image cannot be read.
int CreaMetaDadesRasterDeImatge(const std::string& fitxer, char sufix, std::unique_ptr<MetaDadesCapa>& out);
// The ancestor levels of a layer with a parent: so far they are not loaded,
// and the reader goes on with the layer's own sections. 0: go on.
int32_t CarregaNivellsSuperiors(const std::string& rel, MetaDadesCapa& metadades, unsigned opcions);
// The reference system an arc or node layer takes from its companion layer:
// so far nothing is borrowed. 0.
int32_t HeretaSistemaReferenciaCapaGermana(const std::string& rel, MetaDadesCapa& metadades, unsigned opcions);
