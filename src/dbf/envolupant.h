// Envelopes: the bounding rectangle of every extent, its empty value, the
// rules that judge its coordinates, and the operations that build, widen,
// intersect and compare envelopes (pure functions over the caller's memory).
// Tables keep envelopes in their descriptions, so the record lives here, below
// every subsystem that reads or writes one.
#pragma once
#include <cstdint>
#include <string>

inline constexpr double ENVOLUPANT_NO_POSAT = 1e300;

// A bounding envelope, in the order files keep it; empty is MinX +1e300,
// MaxX -1e300, MinY +1e300, MaxY -1e300, so that the first union with any
// real envelope replaces every coordinate.
struct Envolupant {
    double MinX = ENVOLUPANT_NO_POSAT;
    double MaxX = -ENVOLUPANT_NO_POSAT;
    double MinY = ENVOLUPANT_NO_POSAT;
    double MaxY = -ENVOLUPANT_NO_POSAT;
};

// One envelope of a list that belongs to files; the name is not owned: it
// points into the caller's list of names, which outlives the entry.
struct EnvolupantAmbNom {
    Envolupant Env;
    const std::string* NomFitxer = nullptr;
};

struct PuntXY {
    double x = 0;
    double y = 0;
};

struct PuntXYZ {
    double x = 0;
    double y = 0;
    double z = 0;
};

// Arrays of points are read as contiguous x0, y0, x1, y1, ...
static_assert(sizeof(PuntXY) == 2 * sizeof(double));
static_assert(sizeof(PuntXYZ) == 3 * sizeof(double));

// 1 when the real counts as unset: within 25 double epsilons (relative) of
// +1e300 or -1e300, or not finite.
int EsRealNoDefinit(double v);
// 1 when the coordinates are equal: both 0, both within 25 epsilons of 0, or
// within 25 epsilons relative to the smaller magnitude.
int SonCoordenadesIguals(double a, double b);

void InicialitzaEnvolupantBuida(Envolupant& env);
void EnvolupantDeSegment(const PuntXY& p1, const PuntXY& p2, Envolupant& env);
// 1 when n is 0 (the envelope is left as it was), else 0.
int EnvolupantDePunts(const PuntXY* punts, uint32_t n, Envolupant& env);
// The parts one after another in punts, n_punts[i] points each; from the empty
// envelope. 1 when there are no parts (the envelope is left as it was), else 0.
int EnvolupantDeParts(const PuntXY* punts, const uint32_t* n_punts, uint32_t n_parts, Envolupant& env);
// Always 0.
int AmpliaEnvolupantAmbPunts(const PuntXY* punts, uint32_t n, Envolupant& env);
void AmpliaEnvolupant(Envolupant& env, const Envolupant& afegida);
// A copy of the first, widened by the rest; n 0 leaves the envelope.
void EnvolupantDeEnvolupants(Envolupant& env, const Envolupant* envs, uint32_t n);
// 1 when A and B meet (an edge or a corner is enough), 0 when apart; the
// intersection goes to resultat when given (it may be A or B).
int IntersecaEnvolupants(Envolupant* resultat, const Envolupant& a, const Envolupant& b);
// 1 when A lies strictly inside B, si_iguals when A equals B, else 0.
int EsEnvolupantInclosa(const Envolupant& a, const Envolupant& b, int si_iguals);
// 1 when either is null (nothing written), else 0; z is 0.
int CentreEnvolupant(const Envolupant* env, PuntXYZ* centre);
