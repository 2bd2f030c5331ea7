// Platforms and instruments of a layer taken by a camera or a satellite: the
// block of section OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO with its two
// sub-sections of reference systems, and the built-in tables of platforms and
// instruments whose names are offered and used as defaults.
//
// Names may be catalogue references ("STB#" and a message name); they stay as
// written and are resolved only when shown.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "general/stb.h"

struct MetaDadesCapa;

inline constexpr const char* SECCIO_PLATAFORMES = "OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO";
inline constexpr const char* SUBSECCIO_SRH_POSICIO = "INSTRUMENT_POSITION_SRH";
inline constexpr const char* SUBSECCIO_SRH_PUNT_PRINCIPAL = "LOCAL_PRINCIPAL_POINT_OF_SYMMETRY_SRH";

// Widths of the texts (characters kept: one less).
inline constexpr size_t MIDA_MISSION_NAME = 40;
inline constexpr size_t MIDA_PLATFORM_FULL_NAME = 60;
inline constexpr size_t MIDA_NOM_CURT = 20;
inline constexpr size_t MIDA_PLATFORM_SERIAL_IDENTIFIER = 10;
inline constexpr size_t MIDA_INSTRUMENT_FULL_NAME = 75;
inline constexpr size_t MIDA_PATH_ROW_NUMBER = 30;

// Kind, identifier and units of a horizontal system given apart from the
// layer's (0 Cartographic, 1 Local).
struct DefinicioSistemaHoritzontal {
    uint8_t HorizontalSystemDefinition = 0;
    std::string HorizontalSystemIdentifier;  // at most 79 characters
    std::string unitats;                     // at most 65 characters
};

struct InfoPlataformaInstrument {
    std::string MissionName;
    std::string PlatformFullName = "STB#Pl_Desconeguda";
    std::string PlatformShortName = "STB#T_Desconegut";
    std::string PlatformSerialIdentifier;
    std::string InstrumentFullName = "STB#Sen_Desconegut";
    std::string InstrumentShortName = "STB#T_Desconegut";
    std::string TipusEscena;  // one of the 11 scene codes; empty unknown
    std::string PathNumber;
    std::string RowNumber;
    std::string FinalRowNumber;
    uint8_t RowNumberIsApprox = 0;
    std::array<double, 3> InstrumentPosition{1e300, 1e300, 1e300};
    DefinicioSistemaHoritzontal INSTRUMENT_POSITION_SRH{0, {}, {}};
    ReferenciaMissatge font_InstrumentPosition;
    std::array<double, 3> InstrumentAttitude_deg{1e300, 1e300, 1e300};
    ReferenciaMissatge font_InstrumentAttitude_deg;
    double FocalLength_mm = 1e300;
    ReferenciaMissatge font_FocalLength_mm;
    std::array<double, 2> LocalPrincipalPointOfSymmetry{1e300, 1e300};
    DefinicioSistemaHoritzontal LOCAL_PRINCIPAL_POINT_OF_SYMMETRY_SRH{1, {}, {}};
    ReferenciaMissatge font_LocalPrincipalPointOfSymmetry;
};

// The kinds of scene: code and message.
struct TipusEscenaPlataforma {
    const char* codi;
    uint16_t missatge;
};
inline constexpr size_t NOMBRE_TIPUS_ESCENA = 11;
extern const std::array<TipusEscenaPlataforma, NOMBRE_TIPUS_ESCENA> TipusEscenes;

inline constexpr size_t NOMBRE_PLATAFORMES = 44;
inline constexpr size_t NOMBRE_SENSORS = 183;
inline constexpr size_t MAX_SENSORS_PLATAFORMA = 22;
inline constexpr uint8_t SENSE_SENSOR = 255;
struct FilaPlataforma {
    std::string NomComplet;
    const char* NomCurt;
    std::array<uint8_t, MAX_SENSORS_PLATAFORMA> Sensors;  // SENSE_SENSOR: an empty place
};
struct FilaSensor {
    std::string NomComplet;
    const char* NomCurt;
};
// The tables (full names in the program's code page once
// InicialitzaPlataformesISensors has run), made at their first use and never
// destroyed.
std::array<FilaPlataforma, NOMBRE_PLATAFORMES>& TaulaPlataformes();
std::array<FilaSensor, NOMBRE_SENSORS>& TaulaSensors();

// Process-wide state: the tables' names have been converted.
struct EstatPlataformesT {
    bool Inicialitzades = false;
};
extern EstatPlataformesT EstatPlataformes;
// Puts the tables and the flag back as they start (tests).
void ReiniciaPlataformes();

// Once per run: the full names through the ANSI-to-program hook.
void InicialitzaPlataformesISensors();
// A new block with the defaults; null after message 264 (a warning first
// when the tables were not initialised).
std::unique_ptr<InfoPlataformaInstrument> CreaInfoPlataformaInstrument();
// Reads the section into a new block of the record (nothing changes when the
// section does not exist). 0; 16 a value was wrong (reported, corrected); 1
// out of memory.
int LlegeixPlataformesInstruments(const std::string& fitxer, MetaDadesCapa& metadades);
// Writes the record's block, or deletes the section and both sub-sections
// when it has none. 0, or 1 when any write failed (all are attempted).
int EscriuPlataformesInstruments(const std::string& fitxer, const MetaDadesCapa& metadades);
// A new copy of the source's block (nothing for none). 0, or 1 after message 264.
int DuplicaInfoPlataformaInstrument(std::shared_ptr<InfoPlataformaInstrument>& desti,
                                    const std::shared_ptr<InfoPlataformaInstrument>& font);
void AlliberaInfoPlataformaInstrument(std::shared_ptr<InfoPlataformaInstrument>& bloc);
// 0 both null or equal, 1 otherwise.
int ComparaInfoPlataformaInstrument(const InfoPlataformaInstrument* a, const InfoPlataformaInstrument* b);

// The record's names with a catalogue reference resolved; empty without a block.
std::string DonaNomPlataforma(const MetaDadesCapa& metadades);
std::string DonaNomCurtPlataforma(const MetaDadesCapa& metadades);
std::string DonaNomInstrument(const MetaDadesCapa& metadades);
std::string DonaNomCurtInstrument(const MetaDadesCapa& metadades);
// The mission a "STB#" MissionName stands for: the platform's short name, a
// hyphen and the serial identifier, cut to 39 characters.
std::string DonaMissioDerivada(const MetaDadesCapa& metadades);

// Flags of CopiaSistemaReferenciaHoritzontal: the layer's kind must be
// cartographic (2) or local (1).
inline constexpr unsigned SRH_HA_DE_SER_LOCAL = 1;
inline constexpr unsigned SRH_HA_DE_SER_CARTOGRAFIC = 2;
// The layer's kind, identifier and units into the definition. 0, or 1 when
// refused (also for a null argument).
int CopiaSistemaReferenciaHoritzontal(const MetaDadesCapa* metadades, DefinicioSistemaHoritzontal* definicio,
                                      unsigned flags);
// 1 when the definition is the layer's system.
int EsSistemaHoritzontalDeLaCapa(const MetaDadesCapa& metadades, const DefinicioSistemaHoritzontal& definicio);
// 1 when any of the reals is set.
int HiHaValorDefinit3(double x, double y, double z);
int HiHaValorDefinit3Bis(double x, double y, double z);
int HiHaValorDefinit2(double x, double y);
