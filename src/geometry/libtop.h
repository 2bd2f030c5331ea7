// Topology files of a vector layer: points (.pnt), arcs (.arc), nodes (.nod)
// and polygons (.pol), their shared 48-byte header, their records and the
// section of Z values after the geometry of point and arc files; node
// building and the rings of a polygon.
//
// Everything on disk is little-endian, reals are IEEE doubles and offsets are
// absolute unsigned 32-bit byte positions. Every count and offset read from a
// file is checked against the file's size before anything is allocated or
// sought; a file that lies about them is reported corrupted.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/registres_topologia.h"
#include "geometry/env.h"

// --- Headers and records -----------------------------------------------------------------

// 0; 2 when a seek or a write fails.
int EscriuCapcaleraFitxerVector(std::FILE* f, const CapcaleraFitxerVector& capcalera);
// 0 (the file at byte 48); 1 no kind given; 2 unreadable or another kind
// (message 19 or 166); 3 version not accepted (message 167); 4 short box or count.
int LlegeixCapcaleraFitxerVector(std::FILE* f, std::optional<std::string_view> tipus, CapcaleraFitxerVector& capcalera);
// 0; 1 after message 20.
int LlegeixEnvolupantFitxerVector(const std::string& nom, Envolupant& env);
// The arc file of a polygon file, "" after a message when it cannot be named.
std::string DonaFitxerArcsDePoligons(const std::string& nom_poligons);
// 0x10 when the geometry file's header has bit 0x10, else 0 (also on failure).
int DonaIndicadorCapcaleraVector(const std::string& nom);
// Sets bit 0x10 in the file's own header: 0; 1 after message 20.
int MarcaIndicadorCapcaleraVector(const std::string& nom);
// The n records from byte 48; none after a message (when informa) if the file
// is shorter than they are or cannot be read.
std::optional<std::vector<CapcaleraArc>> LlegeixCapcaleresArcs(std::FILE* f, uint32_t n,
                                                               std::optional<std::string_view> nom, bool informa);
// The n records from byte 48 + 8m.
std::optional<std::vector<CapcaleraPoligon>> LlegeixCapcaleresPoligons(std::FILE* f, uint32_t n, uint32_t m,
                                                                       std::optional<std::string_view> nom,
                                                                       bool informa);
// The file that holds the geometry and the Z values: the name itself for point
// and arc files, the arc file for node and polygon files; none after a message.
std::optional<std::string> DonaFitxerGeometria(const std::string& nom, bool* es_punts, bool* es_nodes,
                                               bool* es_poligons);
int ComparaEntradesLlistaArcs(const void* a, const void* b);
// 0; 1 on a null argument. Without amb_z the Z values, when asked, are emptied.
int SeparaPuntsXYZ(std::vector<PuntXY>* punts, std::vector<double>* z, const PuntXYZ* punts_xyz, uint32_t n,
                   bool amb_z);
int ComparaPuntsAmbTolerancia(const PuntXY& a, const PuntXY& b);

// The n node records from byte 48; none (after message 20 when informa) if
// the file is shorter than they are.
std::optional<std::vector<CapcaleraNode>> LlegeixCapcaleresNodes(std::FILE* f, uint32_t n,
                                                                 std::optional<std::string_view> nom, bool informa);
// The arc list of a node; none when it lies beyond the file.
std::optional<std::vector<uint32_t>> LlegeixArcsNode(std::FILE* f, const CapcaleraNode& node);
// Entries of a polygon's arc list at an offset; none when the file is shorter.
std::optional<std::vector<EntradaLlistaArcs>> LlegeixLlistaArcsPoligon(std::FILE* f, uint32_t offset, uint32_t n);
// Vertices of an arc; none when its block lies beyond the file.
std::optional<std::vector<PuntXY>> LlegeixVertexsArc(std::FILE* f, const CapcaleraArc& arc);
// Where the vertex data of an arc file ends and its Z section begins: from the
// first and last blocks, never beyond the file's size; none for a damaged
// file, where that would fall before the end of the records.
std::optional<uint64_t> DonaFinalVertexsArcs(const CapcaleraArc* arcs, uint32_t n, uint64_t mida_fitxer);
// Size of an open file without moving it; -1 on failure.
int64_t DonaMidaFitxerObert(std::FILE* f);

// --- Z values ----------------------------------------------------------------------------

// 1 when the value is finite and not +-1e300 within float tolerance.
int EsValorZValid(double v);
// Appends the element's values to the value file: 0; 1 after message 24.
int EscriuValorsZElement(CapcaleraZ& z, const double* valors, int32_t k, uint32_t v, std::FILE* fitxer_valors);
// lloc: -1 the current position, 0 a point file (48 + 16n), else the size of
// the vertex blocks of an arc file. The records' offsets become absolute.
// 0; 1 after message 24 (an offset past 32 bits is a write error).
int EscriuSeccioZ(std::FILE* f, std::FILE* fitxer_valors, const std::string& nom, const std::string& nom_valors,
                  CapcaleraZ* z, int64_t lloc, uint32_t n);
int32_t CompactaValorsZ(const double* valors, int32_t k, uint32_t v);
int32_t CopiaValorsZCompactats(double* desti, const double* valors, int32_t k, uint32_t v);
uint32_t ExpandeixValorsZ(double* desti, const double* valors, int32_t n_valors, uint32_t v);
// 0 when the values were read; non-zero otherwise (also when they would pass
// the file's end).
int LlegeixValorsZ(double* valors, int32_t n_valors, uint32_t v, uint32_t offset, std::FILE* f);
void CombinaValorZ(double& acumulat, double nou, int mode);
// One value per vertex by the mode: 0; 1 on a failed read.
int LlegeixValorsZVertexs(double* z, std::FILE* f, uint32_t v, const CapcaleraZ& capcalera_z, int mode);
int DonaRangValorsZ(double& minim, double& maxim, const double* valors, int32_t n_valors, uint32_t v,
                    bool acumula);
int SonConjuntsValorsIguals(const double* a, uint32_t na, const double* b, uint32_t nb);
double InterpolaZ(double z1, double z2, const PuntXY& p1, const PuntXY& p, const PuntXY& p2);
std::optional<std::vector<CapcaleraZ>> LlegeixCapcaleresZPunts(std::FILE* f, uint32_t n, double* minim,
                                                              double* maxim);
std::optional<std::vector<CapcaleraZ>> LlegeixCapcaleresZArcs(std::FILE* f, const CapcaleraArc* arcs, uint32_t n,
                                                             double* minim, double* maxim);
int LlegeixRangZFitxer(std::FILE* f, const CapcaleraFitxerVector* capcalera, const CapcaleraArc* arcs,
                       double* minim, double* maxim);
int DonaRangZFitxer(const std::string& nom, double& minim, double& maxim);
int EscriuRangZArc(std::FILE* f, uint32_t k, double minim, double maxim, const CapcaleraFitxerVector* capcalera,
                   const CapcaleraArc* arcs, CapcaleraZ* z);
int EscriuRangZPunt(std::FILE* f, uint32_t k, double minim, double maxim, const CapcaleraFitxerVector* capcalera,
                    CapcaleraZ* z);
int EscriuRangZFitxer(std::FILE* f, double minim, double maxim, const CapcaleraFitxerVector* capcalera,
                      const CapcaleraArc* arcs);
// 0 all agree; 2 an element's range differs; 1 the file's range differs (1
// wins over 2); 3 failure. With repara, the corrections replace the file whole.
int ComprovaRangsZ(const std::string& nom, double* calculat_min, double* calculat_max, double* desat_min,
                   double* desat_max, bool repara);

// --- Nodes and rings ---------------------------------------------------------------------

struct ExtremArc {
    double x = 0;
    double y = 0;
    uint8_t Cap = 0;  // 0 the arc's start, 1 its end
    uint32_t Arc = 0;
    uint32_t Node = 0;
};

inline constexpr uint32_t SENSE_ANELL = 0xFFFFFFFF;

struct InfoAnell {
    uint8_t Exterior = 0;
    uint32_t AnellContenidor = SENSE_ANELL;
};

struct OrigenVertex {
    uint32_t Arc = 0;
    uint32_t VertexArc = 0;
    uint32_t SegonArc = 0xFFFFFFFF;
    uint32_t VertexSegonArc = 0xFFFFFFFF;
    uint8_t Indicadors = 0;
};

int ComparaPuntsXY(const void* a, const void* b);
int ComparaExtremsPerArc(const void* a, const void* b);
int ComparaExtremsPerCap(const void* a, const void* b);

struct DocumentacioVector;

// The tolerances a topology was built with, named in the comments of its
// documentation.
struct ToleranciesTopologia {
    float Precisio = 0;
    float Pseudogen = 0;
    float Arcs = 0;
    float Escurcades = 0;
    float Nodes = 0;
    float Allargades = 0;
};

// Builds LAYER.nod from the 2n arc ends (written whole or not at all), the
// node table LAYERN.dbf with LAYERN.rel, the node layer's documentation
// (from doc, else from the arc layer's; its envelope the nodes' box when
// envolupant is set or the box is not inside it) and completes the arcs'
// start and end nodes. 0; 1 on failure.
int ConstrueixFitxerNodes(const std::string& capa, CapcaleraArc* arcs, uint32_t& n_nodes, ExtremArc* extrems,
                          uint32_t n_arcs, CapcaleraFitxerVector& capcalera, DocumentacioVector* doc,
                          bool envolupant, const ToleranciesTopologia& tolerancies,
                          std::vector<CapcaleraNode>* nodes_sortida = nullptr);

// The rings of one polygon; arrays grow as needed (their sizes are their
// capacities). 0; 1 on failure (a lying file or no memory).
struct AnellsPoligon {
    std::vector<PuntXY> Vertexs;
    std::vector<uint32_t> NVertexsAnell;
    uint32_t NAnells = 0;
    std::vector<double> Z;
    std::vector<InfoAnell> Info;
    std::vector<OrigenVertex> Origens;
};
int ConstrueixAnellsPoligon(AnellsPoligon& anells, bool amb_z, bool amb_info, bool amb_origens, std::FILE* f_pol,
                            std::FILE* f_arc, const CapcaleraArc* arcs, uint32_t n_arcs, const CapcaleraZ* z_arcs,
                            const CapcaleraPoligon* poligons, uint32_t n_poligons, uint32_t poligon, bool afegeix,
                            int mode_z);
// Direction of an arc at one of its ends, in [0, 2pi).
double DonaAngleExtremArc(std::FILE* f_arc, const CapcaleraArc* arcs, uint32_t arc, bool invers, bool inici);
// Arc ends at a node whose direction is smaller than the reference (0 when all are).
uint32_t ComptaArcsAmbAngleMenor(const PuntXY* punt, uint32_t node, const uint32_t* arc, bool cap_inicial,
                                 std::FILE* f_nod, const CapcaleraNode* nodes, uint32_t n_nodes, std::FILE* f_arc,
                                 const CapcaleraArc* arcs, uint32_t n_arcs);
