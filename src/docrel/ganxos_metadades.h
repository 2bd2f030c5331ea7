// Calls from the layer metadata to the subsystems above it (the tables'
// calls are in dbf/ganxos_taules.h). Each subsystem that answers one sets its
// entries from its ganxos.cpp when it is linked in; until then an entry gives
// an empty answer: nothing read, measured or found.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CapcaleraPoligon;
struct ConjuntBandes;
struct Envolupant;
struct MetaDadesCapa;

// Kinds of image.
inline constexpr int IMATGE_SEGONS_EXTENSIO = 0;
inline constexpr int IMATGE_MRSID = 1;
inline constexpr int IMATGE_JPEG2000 = 2;

// Result bits of the readers, OR-ed into the caller's word.
inline constexpr int BANDES_REL_SENSE_MEMORIA = 1;  // given with BANDES_REL_VALOR_ERRONI
inline constexpr int BANDES_REL_VALOR_ERRONI = 4;   // a bad value, a missing band list, a refused cell size
inline constexpr int BANDES_REL_ANGLE_ERRONI = 0x10;
// Reader flag: the first language's description key carries its suffix too.
inline constexpr unsigned BANDES_REL_SUFIX_PRIMER_IDIOMA = 0x10;
// Writer result: a key could not be written (after message 40).
inline constexpr int BANDES_REL_ERROR_ESCRIPTURA = 0x100;

struct GanxosMetadadesT {
    // Topology files: the polygon records of a .pol, the arc file of a polygon
    // file, the header's 0x10 flag and the envelope in a vector file's header.
    std::optional<std::vector<CapcaleraPoligon>> (*LlegeixCapcaleresPoligons)(std::FILE* f, uint32_t n, uint32_t m,
                                                                              std::optional<std::string_view> nom,
                                                                              bool informa);
    std::string (*DonaFitxerArcsDePoligons)(const std::string& nom_poligons);
    int (*DonaIndicadorCapcaleraVector)(const std::string& nom);
    int (*LlegeixEnvolupantFitxerVector)(const std::string& nom, Envolupant& env);

    // Image formats: sizes, components and resolutions of image files (0 read).
    int (*DonaMidesFitxerJPEG)(const std::string& nom, int* columnes, int* files, int* components);
    int (*DonaMidesIResolucioFitxerJPEG)(const std::string& nom, int* columnes, int* files, int* components,
                                         double* resolucio_x, double* resolucio_y);
    int (*DonaMidesIResolucioFitxerPNG)(const std::string& nom, int* columnes, int* files, int* components,
                                        double* resolucio_x, double* resolucio_y);
    int (*DonaMidesIResolucioFitxerGIF)(const std::string& nom, int* columnes, int* files, int* components,
                                        double* resolucio_x, double* resolucio_y);
    int (*DonaMidesFitxerMrSID)(const std::string& nom, int tipus, uint32_t* amplada, uint32_t* alcada,
                                uint16_t* bandes);

    // Band descriptions: the band sections of a raster REL, and the cell size
    // of a band from its extent and size.
    std::unique_ptr<ConjuntBandes> (*LlegeixConjuntBandesREL)(const std::string& rel, const MetaDadesCapa& metadades,
                                                              int& bits, unsigned flags);
    int (*EscriuConjuntBandesREL)(const ConjuntBandes& bandes, const std::string& rel,
                                  const MetaDadesCapa& metadades, unsigned flags);
    int (*CalculaCostatCellaXY)(double& costat_x, double& costat_y, const Envolupant& env, int32_t columnes,
                                int32_t files, int* bits, const std::optional<std::string>& text);

    // Raster library: an envelope snapped onto whole cells.
    int (*AjustaEnvolupantACella)(double& MinX, double& MaxX, double& MinY, double& MaxY, double costat_x,
                                  double costat_y, int32_t& columnes, int32_t& files, int mode);
};
extern GanxosMetadadesT GanxosMetadades;

// The size, the components and (JPEG, PNG, GIF) the resolutions of a band's
// image file, measured by the reader its extension names: "jpg", "png",
// "gif", and MrSID or JPEG 2000 for any other. 0 when read; the outputs may
// be null.
int DonaMidesIResolucioFitxerImatge(const std::string& nom, int* columnes, int* files, int* components,
                                    double* resolucio_x, double* resolucio_y);
