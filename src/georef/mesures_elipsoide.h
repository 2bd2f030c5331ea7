// Lengths of lines and areas of polygons given in longitude and latitude
// (radians), measured on an ellipsoid of revolution that is module state:
// lengths along geodesics, solved by Karney's algorithms (the geodesic
// routines PROJ installs, accurate to some nanometres on any line); areas as
// plane areas on an equal-area cylinder. Metres and square metres.
#pragma once
#include <cstdint>

struct EstatMesuresElipsoide {
    // The current ellipsoid and what derives from it.
    double a = 0, b = 0, rf = 0;
    double DosA = 0, b2 = 0, a2_b2 = 0;
    double e2 = 0, e4 = 0, e6 = 0, SegonaExcentricitat = 0;
    // The area constants.
    double U_e2 = 0, e = 0, U_2e = 0, AreaA = 0, MigA = 0;
    // The one-entry meridian-arc cache.
    double LatitudArc = 1e300, Arc = 0;
};
extern EstatMesuresElipsoide MesuresElipsoide;

// The module back to its start (tests).
void ReiniciaMesuresElipsoide();

// The current ellipsoid from a and b or 1/f (either may be null; 1/f wins); a
// sphere becomes the ellipsoid 6378388 / 297, as measures always use one. 0;
// 1 when a or the polar semi-axis is not positive (1/f in (0, 1]): no
// ellipsoid is set then, and the measures give 0 as before any is.
int PosaElipsoideMesures(double a, const double* b, const double* rf);
void CalculaConstantsElipsoideMesures();
void CalculaExcentricitats(double rf, double* e2, double* e4, double* e6, double* e8, double* segona);
int PreparaConstantsAreaElipsoide(double a, double rf);

double DonaArcMeridia(double latitud);
double DonaRadiElipseMeridiana(double x);
double DonaAngleCentralEsfera(double l1, double f1, double l2, double f2);

// Whether Karney's routines are there: PROJ is loaded at the first geodesic
// (this call or a measure below); when it cannot be, message 9955 is shown
// once, this gives false and the geodesic measures give NaN.
bool GeodesiquesDisponibles();

// Points are (longitude, latitude). The length of the shortest geodesic and
// the azimuth at the first point (radians clockwise from north, in [0, 2 pi);
// may be null). Solved exactly (Karney), so max_iteracions, kept for the
// callers, bounds nothing. No ellipsoid set: 0 and 0; a latitude beyond
// +-pi/2 (no point) gives NaN. 0; 1 and NaN without the routines.
int ResolGeodesicaInversa(const double* p1, const double* p2, double& distancia, double* azimut, int max_iteracions);

// points: (longitude, latitude) pairs one after another; counts: the points
// of each part. Every segment is the geodesic between its ends, short ones
// too: a local formula for |difference of longitude| below 0.11 would be off
// by more than 1 mm on segments of 5 km at 60 degrees, 2 km at 85 and 100 m
// near the poles, and its errors add up along a line.
double DonaLongitudPoliliniaElipsoide(const double* punts, uint32_t n);
double DonaLongitudPoliliniesElipsoide(const double* punts, const uint32_t* n_punts, uint32_t n_parts);

int ProjectaCilindreEquivalent(double& x, double& y, double longitud, double latitud);
// Clockwise rings in x, y give a positive area.
double DonaAreaAnells(const double* punts, const uint32_t* n_punts, uint32_t n_anells);
double DonaAreaPoligonsElipsoideEnLloc(double* punts, const uint32_t* n_punts, uint32_t n_anells);
// On a copy; 0 after message 264 when none can be made.
double DonaAreaPoligonsElipsoide(const double* punts, const uint32_t* n_punts, uint32_t n_anells);
