// The reference-system catalogue: eight sources (seven DBF tables and one INI
// file), each in the suite's copy and, for most, a user's copy, loaded on
// first use and kept for the rest of the run. One question is answered: the
// value of a field of the record whose key equals an identifier, from the
// suite's copy, a layer's REL file or the user's copy, in that order.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dbf/f_dbf.h"
#include "georef/cataleg_fitxers.h"

// Flags of DonaValorCatalegSistemaReferencia.
inline constexpr uint32_t CATALEG_COPIA_SUITE = 0x01;
inline constexpr uint32_t CATALEG_COPIA_USUARI = 0x02;
inline constexpr uint32_t CATALEG_SENSE_MAJUSCULES = 0x40;  // keys: case and trailing blanks ignored
inline constexpr uint32_t CATALEG_ELLIPSOIDE_ALT = 0x80;    // REL keys name the table with "_alt"
// What the callers pass for reference systems and official identifiers.
inline constexpr uint32_t CATALEG_SISTEMES = CATALEG_COPIA_SUITE | CATALEG_COPIA_USUARI | CATALEG_SENSE_MAJUSCULES;

// Record argument: the one record whose key equals the identifier.
inline constexpr int32_t REGISTRE_UNIC_CATALEG = -1;

// Section of a REL file that describes a reference system of its own.
inline constexpr const char* SECCIO_REL_SISTEMA_HORITZONTAL = "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL";

// Results of CarregaFontCatalegSistemaReferencia.
inline constexpr uint32_t CATALEG_CARREGAT = 0;
inline constexpr uint32_t CATALEG_FALLA_SUITE = 1;
inline constexpr uint32_t CATALEG_FALLA_USUARI = 2;

// One copy of a source. A DBF copy keeps its records exactly as the file
// stores them, one block of nRegistres * BytesPerRegistre bytes.
struct CopiaFontCataleg {
    std::optional<std::string> Cami;  // full path once found
    TaulaDBF Taula;                   // DBF sources only
    std::vector<char> Registres;      // the record block
    uint64_t AbsentEnRetencio = 0;    // the hold in which it was looked for and missing

    const char* Registre(uint32_t i) const { return Registres.data() + static_cast<size_t>(i) * Taula->BytesPerRegistre; }
    bool TeRegistres() const { return Taula != nullptr && Registres.size() == static_cast<size_t>(Taula->nRegistres) * Taula->BytesPerRegistre; }
};

struct FontCatalegSistemaReferencia {
    const char* FitxerFont = nullptr;
    const char* CampClau = nullptr;
    CopiaFontCataleg CopiaSuite;
    CopiaFontCataleg CopiaUsuari;
    uint32_t Indicadors = 0;
};

// The catalogue, global state of the program.
struct EstatCatalegSistemaReferencia {
    std::array<FontCatalegSistemaReferencia, NOMBRE_FITXERS_CATALEG_SR> Fonts;
    bool AlliberamentRegistrat = false;
    int Retencions = 0;     // holds open (see RetenCatalegSistemaReferencia)
    uint64_t Retencio = 0;  // number of the outermost hold, from 1
};
// Made at first use and never destroyed.
EstatCatalegSistemaReferencia& CatalegSistemaReferencia();

// Loads a source when it is not loaded yet: 0 all there, 1 the suite's copy
// failed (reported), 2 the user's copy failed (silent). A failed copy keeps
// nothing and is tried again at the next call; but while the catalogue is
// held, a user's copy that was not found is not looked for again.
uint32_t CarregaFontCatalegSistemaReferencia(int font);

// Work that asks the catalogue for many layers (a batch of metadata) holds
// it: a user's copy looked for and missing is looked for once in the hold,
// not at every question; one the user adds meanwhile is seen once the
// outermost hold ends. Holds nest; one thread.
void RetenCatalegSistemaReferencia();
void DeixaCatalegSistemaReferencia();

// The value of field for the identifier id (for the INI source: key field of
// section id), at most mida - 1 characters; none when no stage has it.
// registre -1 asks for the only matching record, n >= 0 for the n-th match
// (for the INI source, the parameter number of the REL key). camp_clau
// replaces the source's key field. Blanks at both ends of a table cell are
// removed; a REL or INI value is given as read.
std::optional<std::string> DonaValorCatalegSistemaReferencia(size_t mida, const std::string& camp,
                                                             const std::optional<std::string>& id, int32_t registre,
                                                             int font, const std::optional<std::string>& camp_clau,
                                                             const std::optional<std::string>& fitxer_rel,
                                                             uint32_t indicadors);

// Which copies DonaCamiFontCatalegSistemaReferencia names.
inline constexpr int CAMI_COPIA_SUITE = 1;
inline constexpr int CAMI_COPIA_USUARI = 2;
// Loads the source; the path of its suite's (bit 1) or user's (bit 2) copy;
// none when the load reported a failure or no bit is set.
std::optional<std::string> DonaCamiFontCatalegSistemaReferencia(int font, int quina);

// Frees every loaded copy (registered to run at exit by the first load).
void AlliberaCatalegSistemaReferencia();
// The catalogue back to its state before the first load (tests).
void ReiniciaCatalegSistemaReferencia();

// A catalogue text: for "STB#" (any case) and a decimal message number, the
// text of that message, the number through id_stb; else the text itself and 0.
std::string DuplicaTextSTB(const std::string& text, int16_t* id_stb);

// An official identifier of idofic.dbf replaced in place by its ID_GEODES
// (at most mida - 1 characters): 1; 0 and id unchanged otherwise.
int ConverteixIdOficialAIdGeodes(std::string& id, size_t mida);
// The reverse: the first official identifier of id in table order that
// begins with the four characters of prefix: 1; 0 and id unchanged otherwise.
int ConverteixIdGeodesAIdOficial(std::string& id, size_t mida, const std::string& prefix);
