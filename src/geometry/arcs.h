// Circular and elliptical arcs as polylines within a chord tolerance, the
// angles such work needs, and sideways shifts of segments for offset lines.
// Angles in radians, counterclockwise from +x.
#pragma once
#include <cstdint>
#include <vector>

#include "geometry/env.h"

inline constexpr double DELTA_ANGLE = 1.7453292519943297e-07;  // 1e-5 degree
inline constexpr double EPSILON_ARCS = 2.220446049250313e-16;
inline constexpr double UN_GRAU = 0.017453292519943295;
inline constexpr double DOS_PI = 6.283185307179586;
inline constexpr double MIG_PI = 1.5707963267948966;
inline constexpr double VOLTA_SENCERA_MINIMA = 6.283185132646661;
inline constexpr double VOLTA_SENCERA_MAXIMA = 6.283185481712511;

double PasAngularArc(const double& tolerancia, const double& radi);
double SagetaArc(const double& angle, const double& radi);
double AngleEntreDireccions(const PuntXY& p1, const PuntXY& v, const PuntXY& p2);
double DiferenciaAngles(const PuntXY& p, const PuntXY& q, const PuntXY& v, const PuntXY& s);
// 0; 1 when memory runs out (the vertices are then empty).
int DiscretitzaArcCircular(std::vector<PuntXY>& vertexs, uint32_t& n, const PuntXY& centre, const double& radi,
                           const double* inici, const double* final, const double& tolerancia);
int DiscretitzaArcEllipse(std::vector<PuntXY>& vertexs, uint32_t& n, const PuntXY& centre, const double& a,
                          const double& b, const double* rotacio, const double* inici, const double* final,
                          const double& tolerancia);
// Shifts A-B by d to its right (costat 0) or left, with mitred ends; 1 when
// the mitres overlap (or the segment has no length: it is then unchanged).
int DesplacaSegment(PuntXY desti[2], const PuntXY segment[2], double d, double alfa1, double alfa2, int costat);
