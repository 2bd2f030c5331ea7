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
    uint8_t MidaCella = 0;      // bytes per cell
    int32_t MidaFila = 0;       // bytes of one row; 0 for run-length images
    double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
    double CostatCellaX = 0;    // cell width; the single resolution of the record
    double CostatCellaY = 0;
    std::string FlagValue;      // the NODATA value as text, or a word such as "none"
    unsigned char FlagValueEsNumeric = 0;  // 1 when FlagValue holds the band's NODATA
    std::string FlagDefn;
};

// Sets the flag value text from a double: a whole number for the integer
// cell types, seven decimals for single and double cells.
void PosaValorNODATA_DOC(DocumentacioRaster& doc, double valor);
