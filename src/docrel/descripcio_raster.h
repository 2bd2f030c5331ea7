// What the REL beside a raster data file says of it (capa.img is described
// by capaI.rel): what the raster tools would otherwise be told on their
// command line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "dbf/envolupant.h"

struct DescripcioRaster {
    int32_t columnes = 0;
    int32_t files = 0;
    std::optional<Envolupant> env;   // none when the REL gives no usable one
    std::optional<uint8_t> tipus;    // the cell type of its rows, as an unsigned byte
    std::optional<double> nodata;
    std::string sistema;             // the horizontal system; empty when not given
};

// The description of a raster data file (a name of the program) from the
// REL its name gives (capa.img: capaI.rel), the band whose file it is (else
// the first); none when there is no such REL or it gives no size.
std::optional<DescripcioRaster> DescripcioRasterDeREL(const std::string& nom);
