// Sexagesimal angles: degrees, minutes and seconds read from and split into
// their parts.
#pragma once
#include <string>

// Flags of LlegeixAngleSexagesimal.
inline constexpr unsigned ANGLE_REAL_PERMES = 0x01;     // a plain real is accepted
inline constexpr unsigned ANGLE_AMB_GRAUS_PERMES = 0x02;  // forms with a degree sign are accepted

// Decimal degrees, or -1e300 on failure.
double LlegeixAngleSexagesimal(const std::string& text, unsigned flags);
int CombinaSexagesimal(double& valor, double graus, double minuts, double segons);
int SeparaSexagesimal(double valor, double& graus, double& minuts, double& segons);
