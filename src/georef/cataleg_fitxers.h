// The files of the reference-system catalogue: one table per source, the
// suite's copy named "o_" + the file name and a user's copy "u_" + the name.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// Bit of Indicadors: the source may have a user's copy.
inline constexpr uint32_t FONT_AMB_COPIA_USUARI = 0x01;

struct FitxerCatalegSistemaReferencia {
    const char* FitxerFont;  // file name, without the copy's prefix
    const char* CampClau;    // key field; nullptr for the INI source
    uint32_t Indicadors;
};

inline constexpr std::size_t NOMBRE_FITXERS_CATALEG_SR = 8;

// Source numbers, in the order of the table below.
inline constexpr int FONT_GEODES = 0;   // reference systems
inline constexpr int FONT_DATUM = 1;    // datum groups
inline constexpr int FONT_PARDTM = 2;   // datum parameters
inline constexpr int FONT_ELLIP = 3;    // ellipsoids
inline constexpr int FONT_PARPRJ = 4;   // parameters of each projection
inline constexpr int FONT_PRJ = 5;      // projections
inline constexpr int FONT_IDOFIC = 6;   // official identifiers
inline constexpr int FONT_VALPRJ = 7;   // values of projection parameters (INI)

// In source order: geodes, datum, pardtm, ellip, parprj, prj, idofic, valprj.
extern const std::array<FitxerCatalegSistemaReferencia, NOMBRE_FITXERS_CATALEG_SR>
    TaulaFitxersCatalegSistemesReferencia;

// Prefixes of the suite's copies and of the user's.
inline constexpr const char* PREFIX_COPIA_SUITE_CATALEG_SR = "o_";
inline constexpr const char* PREFIX_COPIA_USUARI_CATALEG_SR = "u_";
