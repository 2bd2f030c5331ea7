// Band records: one band of a raster layer (DescriptorBanda) and the bands of
// one raster REL (ConjuntBandes). Only the members the raster library reads
// and writes are here so far.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jpeg/tipusrst.h"

constexpr size_t MAX_DEFINICIO_NODATA = 65;  // characters of the NODATA definition

struct DescriptorBanda {
    std::string NomIndex;   // the band's entry in the list of bands
    std::string Nom;
    std::string NomFitxer;  // absolute path of the file that holds the band
    int32_t Canal = 0;      // 0-based channel inside an image file
    int32_t Columnes = 0;
    int32_t Files = 0;
    const TipusDadaRaster* TipusDades = nullptr;  // an entry of TaulaTipusDadesRaster
    uint32_t MidaFila = 0;  // bytes of one row of the band's file (0 for coded forms)
    unsigned char TeNODATA = 0;
    std::optional<std::string> TextNODATA;  // the value as the REL writes it
    double NODATA = 0;
    std::string DefinicioNODATA;  // at most MAX_DEFINICIO_NODATA characters
};

struct ConjuntBandes {
    std::vector<DescriptorBanda> Bandes;
};
