// The raster documentation record (".doc" beside an ".img"), with the members
// the raster library uses so far.
#pragma once
#include <cstdint>
#include <string>

constexpr size_t MAX_FLAG_VALUE = 24;  // characters of "flag value"
constexpr size_t MAX_FLAG_DEFN = 65;   // characters of "flag def'n"

struct DocumentacioRaster {
    std::string DataType;       // "byte", "integer-RLE", ...
    int8_t TipusCella = 0;      // the raster file's cell type held signed (-1 for byte-RLE)
    int32_t Columns = 0;
    int32_t Rows = 0;
    int32_t MidaFila = 0;       // bytes of one row; 0 for run-length images
    std::string FlagValue;      // the NODATA value as text, or a word such as "none"
    unsigned char FlagValueEsNumeric = 0;  // 1 when FlagValue holds the band's NODATA
    std::string FlagDefn;
};
