// Records of the topology files of a vector layer (.pnt, .arc, .nod, .pol):
// their shared 48-byte header, the element records and the Z section, with
// their sizes on disk. Tables read a vector file's header, so the records live
// here; the files themselves are read and written by geometry/libtop.
#pragma once
#include <cstdint>
#include <string>

#include "dbf/envolupant.h"

// Sizes of the records on disk.
inline constexpr uint32_t MIDA_CAPCALERA_FITXER_VECTOR = 48;
inline constexpr uint32_t MIDA_CAPCALERA_ARC = 56;
inline constexpr uint32_t MIDA_CAPCALERA_NODE = 8;
inline constexpr uint32_t MIDA_CAPCALERA_POLIGON = 64;
inline constexpr uint32_t MIDA_ENTRADA_LLISTA_ARCS = 5;
inline constexpr uint32_t MIDA_CAPCALERA_Z = 24;
inline constexpr uint32_t MIDA_PARELLA_POLIGONS = 8;
inline constexpr uint32_t MIDA_PUNT_XY = 16;

inline constexpr uint8_t INDICADOR_CAPCALERA_VECTOR = 0x10;
inline constexpr uint32_t SENSE_OFFSET_Z = 0xFFFFFFFF;
inline constexpr uint32_t SENSE_POLIGON = 0xFFFFFFFF;
inline constexpr double VALOR_Z_NO_DEFINIT = -1e300;

// Flags of an arc-list entry of a polygon.
inline constexpr uint8_t ARC_INVERTIT = 0x04;
inline constexpr uint8_t ARC_TANCA_ANELL = 0x02;
inline constexpr uint8_t ANELL_EXTERIOR = 0x01;

// Modes of CombinaValorZ.
inline constexpr int MODE_Z_MAXIM = 0x01;
inline constexpr int MODE_Z_MINIM = 0x02;

struct CapcaleraFitxerVector {
    std::string Tipus;  // "arc", ".nod", "ENV"...; at most 4 characters
    uint8_t VersioMajor = 0;
    uint8_t VersioMinor = 0;
    uint8_t Indicador = 0;
    Envolupant Env;
    uint32_t n = 0;
};

struct CapcaleraArc {
    Envolupant Env;
    uint32_t NVertexs = 0;
    uint32_t Offset = 0;
    uint32_t NodeInicial = 0;
    uint32_t NodeFinal = 0;
    double Longitud = 0;
};

struct CapcaleraNode {
    uint16_t NArcs = 0;
    uint8_t Tipus = 0;  // 0 three or more ends, 1 two arcs, 2 a closed arc, 3 a dangling end
    uint32_t Offset = 0;
};

struct CapcaleraPoligon {
    Envolupant Env;
    uint32_t NArcs = 0;
    uint32_t NoInterpretat = 0;
    uint32_t NPoligonsElementals = 0;
    uint32_t Offset = 0;
    double Perimetre = 0;
    double Area = 0;
};

struct EntradaLlistaArcs {
    uint8_t Indicadors = 0;
    uint32_t Arc = 0;
};

struct CapcaleraZ {
    double ZMin = 0;
    double ZMax = 0;
    int32_t NValors = 0;  // 0 none, k per vertex, -k one set for every vertex
    uint32_t Offset = SENSE_OFFSET_Z;
};
