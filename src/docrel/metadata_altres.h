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
