// The files of the reference-system catalogue: one table per source, the
// suite's copy named "o_" + the file name and a user's copy "u_" + the name.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// Bit of Indicadors: the source may have a user's copy.
constexpr uint32_t FONT_AMB_COPIA_USUARI = 0x01;

struct FitxerCatalegSistemaReferencia {
    const char* FitxerFont;  // file name, without the copy's prefix
    const char* CampClau;    // key field; nullptr for the INI source
    uint32_t Indicadors;
};

constexpr std::size_t NOMBRE_FITXERS_CATALEG_SR = 8;

// In source order: geodes, datum, pardtm, ellip, parprj, prj, idofic, valprj.
extern const std::array<FitxerCatalegSistemaReferencia, NOMBRE_FITXERS_CATALEG_SR>
    TaulaFitxersCatalegSistemesReferencia;

// Prefix of the suite's copies.
inline constexpr const char* PREFIX_COPIA_SUITE_CATALEG_SR = "o_";
