// The files that hold the bands of a raster REL, read from the file keys of
// its band sections only: [ATTRIBUTE_DATA] NomFitxer (shared by all bands),
// the band list IndexsNomsCamps / NomCamp_<index>, and NomFitxer of each
// [ATTRIBUTE_DATA:<band>] (default the shared one). Names are relative to
// the REL's folder.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbf/ganxos_taules.h"
#include "docrel/ganxos_metadades.h"

// The band files in band order, absolute (a name beginning with '*' or '?'
// is a pattern and stays as written): 0. When the REL declares none, the one
// file named after the REL (its last letter I, J, G, 2, C or S, case
// ignored, becomes ".img", ".jpg", ".png", ".jp2", ".j2c" or ".sid"; another
// letter leaves the name without extension): 1. Out of memory: message 264,
// an empty list and 2.
int DonaFitxersBandesREL(std::vector<std::string>& fitxers, const std::string& rel);
// 1 when the file is one of the REL's band files (the same file, however
// named), else 0.
int EsFitxerDeBandaREL(const std::string& fitxer, const std::string& rel);
// The name of the first band of the REL whose file is the given one or that
// names no file; empty when none.
std::string DonaNomBandaDeFitxer(const std::string& fitxer, const std::string& rel);

struct ConjuntBandes;
// The band set of a raster REL as far as the table reader needs it: one band
// per entry of the band list, with its index, name and file. 0, or 1 when the
// REL lists no band (after message 264 when memory ran out).
int LlegeixConjuntBandesREL(ConjuntBandes& bandes, const std::string& rel);

// --- The band sections of a raster REL, whole --------------------------------------
// [ATTRIBUTE_DATA] holds the values common to all bands and the band list;
// each band has [ATTRIBUTE_DATA:<name>] with what differs from the common
// values and from the layer's record, and its sub-sections
// ":HORIZONTAL:QUALITY", ":EXTENT" and ":QUALITY".

struct DescriptorBanda;
struct Envolupant;
struct MetaDadesCapa;

// A new band set read from the REL, the layer's record giving the fallbacks;
// null when the REL lists no usable band, with the reasons in bits.
std::unique_ptr<ConjuntBandes> LlegeixConjuntBandesREL(const std::string& rel, const MetaDadesCapa& metadades,
                                                       int& bits, unsigned flags);
// One listed band (index text and name already set) from its section: 1
// keeps it, 0 drops it. Bits as above.
int LlegeixBandaREL(const std::string& seccio, DescriptorBanda& banda, const ConjuntBandes& bandes,
                    const std::string& rel, const MetaDadesCapa& metadades, unsigned flags, int& bits);
// Writes the set (which should be the record's own) into the REL through the
// INI cache: 0, or BANDES_REL_ERROR_ESCRIPTURA after message 40.
int EscriuConjuntBandesREL(const ConjuntBandes& bandes, const std::string& rel, const MetaDadesCapa& metadades,
                           unsigned flags);
// One band of the record's set into its section: 1 written, 0 failed (message
// 486 for a band that is not the record's, 40 for a failed write).
int EscriuBandaREL(const std::string& seccio, const DescriptorBanda& banda, const std::string& rel,
                   const MetaDadesCapa& metadades, unsigned flags);
// The scan resolutions of a band: the reader returns 1 when a bad value was
// replaced by the layer's, the writer 1 when a key could not be written.
int LlegeixResolucioEscanneigBanda(const std::string& rel, const std::string& seccio, DescriptorBanda& banda,
                                   const MetaDadesCapa& metadades);
int EscriuResolucioEscanneigBanda(const std::string& rel, const std::string& seccio, const DescriptorBanda& banda,
                                  const MetaDadesCapa& metadades);
// Cell size from the envelope and the size: 0 when X and Y agree (within
// 1e-6), 1 otherwise (after an OK/Cancel warning when a text is given; Cancel
// sets BANDES_REL_VALOR_ERRONI in bits) or when nothing could be computed.
int CalculaCostatCellaXY(double& costat_x, double& costat_y, const Envolupant& env, int32_t columnes,
                         int32_t files, int* bits, const std::optional<std::string>& text);

// Kinds of band file, by the file's extension.
inline constexpr int FITXER_BANDA_RASTER = 0;
inline constexpr int FITXER_BANDA_IMATGE = 1;     // jpg, png, gif: type code 11
inline constexpr int FITXER_BANDA_JPEG2000 = 2;   // jp2, j2c: code 12
inline constexpr int FITXER_BANDA_MRSID = 3;      // sid: code 13
int DonaTipusFitxerBanda(const std::string& fitxer);
