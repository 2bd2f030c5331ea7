// The files that hold the bands of a raster REL, read from the file keys of
// its band sections only: [ATTRIBUTE_DATA] NomFitxer (shared by all bands),
// the band list IndexsNomsCamps / NomCamp_<index>, and NomFitxer of each
// [ATTRIBUTE_DATA:<band>] (default the shared one). Names are relative to
// the REL's folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Results of DonaFitxersBandesREL.
constexpr int FITXERS_BANDES_DECLARATS = 0;
constexpr int FITXER_BANDES_PER_NOM = 1;
constexpr int FITXERS_BANDES_SENSE_MEMORIA = 2;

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

// The keys of each band's section [ATTRIBUTE_DATA:<band>] the raster library
// relies on, for the bands already listed in the set: canal, columns, rows,
// TipusCompressio (default that of [ATTRIBUTE_DATA], else "byte"), NODATA and
// NODATADef, min, max, resolution, ResolutionY and the band's EXTENT (default
// the layer's). So far the only band keys read and written. 0, or 1 for a
// data type it does not know (after message 63).
struct ExtensioCapa;
int LlegeixSeccionsBandesREL(ConjuntBandes& bandes, const std::string& rel, const ExtensioCapa& capa,
                             int32_t columnes, int32_t files);
// The band list and each band's section, through the INI cache; sections of
// bands no longer listed go. 0, or 1 after message 40.
int EscriuSeccionsBandesREL(const ConjuntBandes& bandes, const std::string& rel, const ExtensioCapa& capa);

// The cell sizes (MaxX - MinX) / columns and (MaxY - MinY) / rows; when they
// differ by more than 1e-6 a warning (message 601, OK and Cancel), and Cancel
// adds bit 4 to the result bits. 1 when columns or rows are 0, else 0.
struct Envolupant;
int CalculaCostatCellaXY(double& costat_x, double& costat_y, const Envolupant& envolupant, int32_t columnes,
                         int32_t files, int& bits, const std::string& nom);
