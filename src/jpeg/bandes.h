// Band records: one band of a raster layer (DescriptorBanda) and the bands of
// one raster REL (ConjuntBandes). The set is the implementation of a generic
// table of kind 2: its bands play the part of fields and carry joins like
// them. Only the members their callers read and write are here so far.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbf/f_dbf.h"
#include "docrel/qualitat.h"
#include "docrel/extensio_capa.h"
#include "general/estadistica.h"
#include "jpeg/tipusrst.h"

struct BD4;

// Data type of a band whose values are texts (the "string" entry of the table).
constexpr int8_t TIPUS_DADA_BANDA_TEXT = 127;

constexpr size_t MAX_DEFINICIO_NODATA = 65;  // characters of the NODATA definition

struct DescriptorBanda {
    std::string NomIndex;   // the band's entry in the list of bands
    std::string Nom;
    std::string NomFitxer;  // absolute path of the file that holds the band
    int32_t Canal = 0;      // 0-based channel inside an image file
    std::array<std::string, NOMBRE_IDIOMES_DESCRIPCIO> DescripcioBanda;
    int32_t Columnes = 0;
    int32_t Files = 0;
    double CostatCellaX = 0;  // cell width in map units
    double CostatCellaY = 0;  // cell height in map units
    const TipusDadaRaster* TipusDades = nullptr;  // an entry of TaulaTipusDadesRaster
    uint32_t MidaFila = 0;  // bytes of one row of the band's file (0 for coded forms)
    std::optional<std::string> separador;
    uint8_t MarcaEnllac = 0;  // 0, or one more than the band that describes the link
    uint8_t ModeBanda = MODE_CAMP_VISIBLE;
    LlistaJoinsBD4 join;
    uint8_t TractamentVariable = TRACTAMENT_NO_POSAT;
    std::string unitats;
    uint8_t MostrarUnitats = 0;
    unsigned char TeNODATA = 0;
    std::optional<std::string> TextNODATA;  // the value as the REL writes it
    double NODATA = 0;
    std::string DefinicioNODATA;  // at most MAX_DEFINICIO_NODATA characters
    ArbreQualitat qualitat;
    double resolution = 0;
    double ResolutionY = 0;
    ExtensioCapa Extensio;
    BlocEstadisticValors Estadistics;  // its minimum and maximum are the band's
};

struct ConjuntBandes {
    std::optional<std::string> nom;
    std::optional<std::string> NomFitxer;
    std::vector<DescriptorBanda> Bandes;
};

// A new empty set, or null after message 264.
std::unique_ptr<ConjuntBandes> CreaConjuntBandes();
// Kind 2, relation type 2 and a new empty set; the set, or null (the handle
// unchanged).
ConjuntBandes* CreaBD4Raster(BD4& bd);
// Deep copy: 0, or 1 after message 264 with the bands copied so far.
int CopiaConjuntBandes(ConjuntBandes& desti, const ConjuntBandes& font);
// 0 equal, 1 different; two nulls are equal. No message.
int ComparaConjuntsBandes(const ConjuntBandes* a, const ConjuntBandes* b, unsigned flags);
void AlliberaConjuntBandes(std::unique_ptr<ConjuntBandes>& bandes);
// Characters needed to print one value of the band's data type.
inline int DonaAmpladaTextTipusDadaBanda(const DescriptorBanda& banda)
{
    return DonaAmpladaTextTipusDadaBanda(banda.TipusDades);
}
// The index of the band held in that file on that channel, or -1: first the
// absolute paths compared without regard to case, then, when none matched,
// names of the same file.
int CercaBandaPerFitxerICanal(const ConjuntBandes& bandes, const std::string& fitxer, int32_t canal);
