// Small questions about reference systems asked without building a
// descriptor: the units of a system and of its projection, the default system
// and units of the installation, the ellipsoidal-measures setting and the
// properties of a system's projection.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Longest units text and default system identifier kept.
inline constexpr size_t MAX_UNITATS_SR = 65;
inline constexpr size_t MAX_ID_SISTEMA_PER_DEFECTE = 79;

// Codes of DonaPropietatProjeccio.
inline constexpr int PROPIETAT_CONFORME = 1;
inline constexpr int PROPIETAT_EQUIVALENT = 2;
inline constexpr int PROPIETAT_EQUIDISTANT = 3;
inline constexpr int PROPIETAT_DESCONEGUDA = 99;

// What the defaults of the installation and the measures setting hold.
struct EstatUnitatsSistemaReferencia {
    std::string SistemaReferenciaPerDefecte;
    std::string UnitatsPerDefecte;
    uint8_t CampsAmbMesuresEllipsoidals = 0;
    bool CampsAmbMesuresEllipsoidalsLlegit = false;
};
// Made at first use and never destroyed.
EstatUnitatsSistemaReferencia& UnitatsSistemaReferencia();

// The units of a system's coordinates (UNITATS of geodes.dbf, else those of
// its projection); "" when none. With no geodes.dbf and no REL file, message
// 3 naming both copies and "".
std::string DonaUnitatsSistemaReferencia(const std::optional<std::string>& id,
                                         const std::optional<std::string>& fitxer_rel);
// UNITATS of the system's projection in prj.dbf; none for no id or when the
// catalogue lacks either value.
std::optional<std::string> DonaUnitatsProjeccioSistemaReferencia(const std::optional<std::string>& id);

// Sets the default system and units from section Metrica of the file (the
// parameter file when none), then reads the measure units of that file.
void LlegeixSistemaReferenciaPerDefecte(const std::optional<std::string>& fitxer);
// The installation's default system and units: RefSystem and RefUnits of the
// parameter file when it is known, else "UTM-31N-RI/VOR" and "m".
void DonaSistemaReferenciaPerDefecte(std::string& id, std::string& unitats);

// CampsAmbMesuresEllipsoidals of section QSA (default "1"), remembered.
int32_t LlegeixCampsAmbMesuresEllipsoidals();
// The remembered setting, read first when it has not been read.
int32_t DonaCampsAmbMesuresEllipsoidals();

// The code 0-3 of a property of the system's projection, 99 when unknown.
int DonaPropietatProjeccio(const std::optional<std::string>& id, int propietat);

// The module's state back to its start (tests).
void ReiniciaUnitatsSistemaReferencia();
