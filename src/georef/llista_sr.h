// The reference systems a user can choose from: the installation's default,
// the system a layer's REL file names, and every system of the user's and the
// suite's copies of geodes.dbf, with where each entry comes from; the list put
// into a list or combo box, kept to geographic systems, and searched.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/finestres.h"

// Origens of an entry, and the flags of CreaLlistaSistemesReferencia.
inline constexpr uint8_t ORIGEN_SR_COPIA_SUITE = 0x01;
inline constexpr uint8_t ORIGEN_SR_COPIA_USUARI = 0x02;
inline constexpr uint8_t ORIGEN_SR_FITXER_REL = 0x04;
inline constexpr uint8_t ORIGEN_SR_PER_DEFECTE = 0x08;
inline constexpr uint8_t ORIGEN_SR_NOMESORTID = 0x10;

inline constexpr size_t MAX_ID_LLISTA_SR = 40;
inline constexpr size_t MAX_UNITATS_LLISTA_SR = 65;

struct ElementLlistaSistemesReferencia {
    std::string ID_GEODES;   // at most 40 characters
    std::string DESCGEODES;  // the text shown
    std::string UNITATS;     // at most 65 characters
    uint8_t Origens = 0;
};

struct LlistaSistemesReferencia {
    uint32_t nElements = 0;
    std::vector<ElementLlistaSistemesReferencia> Elements;
};

// The list asked for by the flags (1 the suite's copy, 2 the user's, 8 the
// default; 0x10 the systems marked NOMESORTID too) and, when given, the
// system of the REL file. None after a warning when nothing is there to list,
// or after message 264.
std::unique_ptr<LlistaSistemesReferencia> CreaLlistaSistemesReferencia(uint32_t indicadors,
                                                                       const std::optional<std::string>& fitxer_rel);

// Fills the entry for id from the catalogue reads the flags allow: 0; 1 when
// the system is left out (marked NOMESORTID without flag 0x10).
int OmpleElementLlistaSistemesReferencia(ElementLlistaSistemesReferencia& element, const std::string& id,
                                         const std::optional<std::string>& fitxer_rel, uint32_t indicadors);

// Keeps the entries in degrees, in order: 1 when none is left, else 0.
int FiltraSistemesReferenciaEnGraus(LlistaSistemesReferencia& llista);

// Sends the message (a list box's or combo box's add-string message) to the
// control once per entry, in order, with 0 and the entry's text.
void OmpleControlLlistaSistemesReferencia(Finestra control, unsigned missatge, const LlistaSistemesReferencia& llista);

// The text of the first entry whose identifier equals id (letter case
// ignored), else ""; its index, else -1.
std::string DonaDescripcioLlistaSistemesReferencia(const LlistaSistemesReferencia& llista, const std::string& id);
int32_t CercaLlistaSistemesReferencia(const LlistaSistemesReferencia& llista, const std::string& id);

void AlliberaElementLlistaSistemesReferencia(ElementLlistaSistemesReferencia& element);
void AlliberaLlistaSistemesReferencia(std::unique_ptr<LlistaSistemesReferencia>& llista);
