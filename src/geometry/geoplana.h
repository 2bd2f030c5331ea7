// Planar geometry with tolerances: distances, envelope relations, segment
// tests, validation of lines against themselves and against other lines,
// point in polygon and point in ellipse; and the vertex box index that lets
// those tests pass over blocks of 20, 400 or 8000 vertices at once.
#pragma once
#include <cstdint>
#include <vector>

#include "geometry/env.h"

// --- Vertex box index --------------------------------------------------------------------

inline constexpr uint32_t VERTEXS_CAIXA_20 = 20;
inline constexpr uint32_t VERTEXS_CAIXA_400 = 400;
inline constexpr uint32_t VERTEXS_CAIXA_8000 = 8000;

// Envelopes of blocks of vertices of each part, the parts' boxes one after
// another at each level. Box k of Caixes20 of a part covers its vertices 20k
// to 20k + 20 (the first vertex of the next block too); each box of 400 or
// 8000 is the union of 20 boxes of the level below.
struct IndexCaixesVertexs {
    Envolupant Env;
    std::vector<Envolupant> Caixes20;
    std::vector<Envolupant> Caixes400;
    std::vector<Envolupant> Caixes8000;
    uint32_t CapacitatCaixes20 = 0;
    uint32_t CapacitatCaixes400 = 0;
    uint32_t CapacitatCaixes8000 = 0;
};

// Number of boxes of a part of v vertices at a level.
inline uint32_t NombreCaixes(uint32_t v, uint32_t mida_bloc) { return v / mida_bloc + (v % mida_bloc != 0); }

// The index, or null (after message 256 when memory runs out).
IndexCaixesVertexs* ConstrueixIndexCaixesVertexs(IndexCaixesVertexs* index, const PuntXY* vertexs,
                                                 const uint32_t* n_vertexs, uint32_t n_parts);
// Frees the boxes and clears every field to zero (the envelope too).
void AlliberaIndexCaixesVertexs(IndexCaixesVertexs& index);
// One index per part: 0; 1 on failure (the indices built stay for the caller).
int ConstrueixIndexsCaixesPerPart(std::vector<IndexCaixesVertexs>& indexs, const PuntXY* vertexs,
                                  const uint32_t* n_vertexs, uint32_t n_parts);
void AlliberaIndexsCaixesVertexs(std::vector<IndexCaixesVertexs>& indexs);

// --- Tolerances and predicates ------------------------------------------------------------

// Module state of the segment tests: T, the distance within which a point
// meets a segment's end; S, the coordinate difference under which a segment
// is vertical or horizontal.
struct ToleranciesGeometriaT {
    double ToleranciaDistancia = 0;
    double ToleranciaDistanciaQuadrat = 0;
    double ToleranciaCoordenada = 0;
    double ToleranciaCoordenadaQuadrat = 0;
};
extern ToleranciesGeometriaT ToleranciesGeometria;
void ReiniciaToleranciesGeometria();
void PosaToleranciesGeometria(double distancia, double coordenada);

int SonPuntsPropers(double x1, double y1, double x2, double y2, double e);
int SonPuntsPropersPunt(const PuntXY& a, const PuntXY& b, double e);
int SonPuntsPropersQuadrat(const PuntXY& a, const PuntXY& b, double e2);
int SonPuntsIguals(const PuntXY& a, const PuntXY& b);
// 1 B inside A, 3 A inside B (both with more than t to spare), 2 overlapping
// by more than t, 0 otherwise.
int RelacioEnvolupants(const Envolupant& a, const Envolupant& b, double t);
// 1 when the envelopes come within t of each other (strict).
int SonEnvolupantsPropers(const Envolupant& a, const Envolupant& b, double t);
int PuntSobreSegment(const PuntXY& p, const PuntXY& a, const PuntXY& b, PuntXY* peu);
int IntersecaSegments(const PuntXY& a1, const PuntXY& a2, const PuntXY& b1, const PuntXY& b2, PuntXY* tall);
struct PuntEnter {
    int32_t x = 0;
    int32_t y = 0;
};
int IntersecaSegmentsEnters(const PuntEnter& a1, const PuntEnter& a2, const PuntEnter& b1, const PuntEnter& b2,
                            PuntEnter* tall);
// Squared distance from P to AB (0 within S); codi 0 interior, 1 A, 2 B.
double DistanciaPuntSegment(const PuntXY& p, const PuntXY& a, const PuntXY& b, int16_t* codi, PuntXY* proper);
int ComparaDoubles(const void* a, const void* b);

// --- Validation of lines ------------------------------------------------------------------

// Codes of a validation: 0 nothing; 1 closed line; 2-7 touches at the ends
// (parts); 8 two vertices too close; 9 vertex i on segment j; 10 vertex j on
// segment i; 11 segments cross. 8 to 11 stop the validation.
struct ValidacioLinia {
    const PuntXY* Vertexs = nullptr;
    uint32_t n = 0;
    const IndexCaixesVertexs* Index = nullptr;
    uint8_t Codi = 0;
    uint32_t i = 0;
    uint32_t j = 0;
    PuntXY Punt;
};

inline constexpr uint8_t UNIO_EXTREMS_PARTS = 0x01;

struct ValidacioLiniaParts {
    const PuntXY* Vertexs = nullptr;
    uint32_t n = 0;
    const Envolupant* Env = nullptr;
    const PuntXY* VertexsParts = nullptr;
    const uint32_t* NVertexsParts = nullptr;
    uint32_t NParts = 0;
    const IndexCaixesVertexs* Indexs = nullptr;  // one per part, or null
    uint8_t Unio = 0;
    uint8_t Codi = 0;
    uint32_t i = 0;
    uint32_t m = 0;
    uint32_t k = 0;
    PuntXY Punt;
};

int ValidaLinia(ValidacioLinia& linia, double t);
int ValidaLiniaAmbParts(ValidacioLiniaParts& linia, double t);

// --- Point in polygon and ellipse ---------------------------------------------------------

// 0 outside, 1 inside, 2 on the boundary (within t); even-odd over all parts.
int PuntEnPoligon(const PuntXY* vertexs, const uint32_t* n_vertexs, uint32_t n_parts, const PuntXY& p,
                  const IndexCaixesVertexs* index, double t);
int PosicioPuntEllipse(const PuntXY& p, const PuntXY& centre, double a, double b, const double* rotacio, double t);
