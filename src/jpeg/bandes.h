// Band records: one band of a raster layer (DescriptorBanda) and the bands of
// one raster REL (ConjuntBandes). Only the members the raster library reads
// and writes are here so far.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docrel/extensio_capa.h"
#include "general/estadistica.h"
#include "jpeg/tipusrst.h"

constexpr size_t MAX_DEFINICIO_NODATA = 65;  // characters of the NODATA definition

struct DescriptorBanda {
    std::string NomIndex;   // the band's entry in the list of bands
    std::string Nom;
    std::string NomFitxer;  // absolute path of the file that holds the band
    int32_t Canal = 0;      // 0-based channel inside an image file
    int32_t Columnes = 0;
    int32_t Files = 0;
    double CostatCellaX = 0;  // cell width in map units
    double CostatCellaY = 0;  // cell height in map units
    const TipusDadaRaster* TipusDades = nullptr;  // an entry of TaulaTipusDadesRaster
    uint32_t MidaFila = 0;  // bytes of one row of the band's file (0 for coded forms)
    unsigned char TeNODATA = 0;
    std::optional<std::string> TextNODATA;  // the value as the REL writes it
    double NODATA = 0;
    std::string DefinicioNODATA;  // at most MAX_DEFINICIO_NODATA characters
    double resolution = 0;
    double ResolutionY = 0;
    ExtensioCapa Extensio;
    BlocEstadisticValors Estadistics;  // its minimum and maximum are the band's
};

struct ConjuntBandes {
    std::vector<DescriptorBanda> Bandes;
};

// The index of the band held in that file on that channel, or -1: first the
// absolute paths compared without regard to case, then, when none matched,
// names of the same file.
int CercaBandaPerFitxerICanal(const ConjuntBandes& bandes, const std::string& fitxer, int32_t canal);
