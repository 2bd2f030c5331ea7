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

// Sets valor to the default, then looks for the occurrence-th line (from 1)
// that begins with the key among the lines longer than 12 characters at the
// file's start. 0 found (valor from the 15th character, in the program's code
// page); 1 the file does not open (message 3); 2 not found.
int LlegeixValorClauDocumentacio(const std::string& capa, const std::string& extensio, const std::string& clau,
                                 std::string& valor, const std::string& defecte, uint16_t ocurrencia);
