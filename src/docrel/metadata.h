// The metadata record of a layer (with the members its callers use so far),
// the setting of a band's NODATA, and the metadata version stamp of a REL file: section VERSIO, keys
// VersMetaDades and SubVersMetaDades (written 5 and 0). A REL without
// VersMetaDades counts as version 1, without metadata; metadata sections
// exist from version 4 on. Read through the INI cache; nothing is reported.
#pragma once
#include <array>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "dbf/bd4.h"
#include "docrel/extensio_capa.h"
#include "jpeg/bandes.h"

inline constexpr const char* SECCIO_VERSIO_METADADES = "VERSIO";
inline constexpr const char* CLAU_VERS_METADADES = "VersMetaDades";
inline constexpr const char* CLAU_SUBVERS_METADADES = "SubVersMetaDades";
constexpr uint32_t VERSIO_METADADES_ACTUAL = 5;
constexpr uint32_t SUBVERSIO_METADADES_ACTUAL = 0;

// 1 when the REL holds layer metadata (VersMetaDades 4 or more), else 0.
int EsRELDeMetaDades(const std::string& rel);
// VersMetaDades: 1 when absent (or beginning with '*'), 0 when it does not
// begin with a number.
uint32_t DonaVersMetaDades(const std::string& rel);
// SubVersMetaDades: 0 when absent or not a number.
uint32_t DonaSubVersMetaDades(const std::string& rel);
// 1 for exactly version 5, sub-version 0.
int EsMetaDadesVersioActual(const std::string& rel);
int EsMetaDadesVersio5OPosterior(const std::string& rel);
// Frees a block of the C allocator (when not null) and returns the value.
int32_t AlliberaIRetorna(int32_t valor, void* bloc);

// One process step of a layer's lineage.
struct ProcesLlinatge {
    std::optional<std::string> history;  // the program that ran the step
    std::optional<std::string> purpose;
};

struct Llinatge {
    std::vector<ProcesLlinatge> Processos;
};

// Hierarchy levels of a layer (the index of its ISO scope code) and the
// names a level may take, in this order.
constexpr uint8_t NIVELL_JERARQUIC_CAPA = 0;
constexpr uint8_t NIVELL_JERARQUIC_SERIE = 1;
constexpr size_t NOMBRE_NOMS_NIVELL_JERARQUIC = 6;
constexpr uint8_t NOM_NIVELL_CAPA_FULL = 0;
constexpr uint8_t NOM_NIVELL_TALL = 1;
constexpr uint8_t NOM_NIVELL_CAPA_PUNTS_DE_TAULA = 2;
constexpr uint8_t NOM_NIVELL_MULTISERIE = 3;
constexpr uint8_t NOM_NIVELL_SERIE = 4;
constexpr uint8_t NOM_NIVELL_FULL = 5;
// The level index of an ISO scope code: 1 for 6 (series), 0 for any other.
uint8_t DonaIndexCodiAmbit(long codi);

struct MetaDadesCapa {
    std::string FileIdentifier;
    // Language codes of the four description slots ("cat", "spa", "eng", ...);
    // a blank slot is not used.
    std::array<std::string, NOMBRE_IDIOMES_DESCRIPCIO> idiomes;
    std::string unitats = "?";  // the layer's units (technical block)
    uint8_t NivellJerarquic = NIVELL_JERARQUIC_CAPA;
    uint8_t NomNivellJerarquic = NOM_NIVELL_CAPA_FULL;
    BD4 TaulaAtributs;  // the layer's attribute table
    int32_t columns = 0;
    int32_t rows = 0;
    double CostatCellaX = 0;
    double CostatCellaY = 0;
    uint16_t QualitatJPEG = 0;  // 0 to 100, 0 when unknown
    std::string comment;        // first language slot: lines each ended by CR LF
    ExtensioCapa Extensio;
    Llinatge llinatge;
    // The layer's attribute table; for a raster, its band set.
    ConjuntBandes Bandes;
};

// Sets the NODATA of band i_banda of the record's band set. Flag 0 drops it
// (text and definition emptied). Otherwise the value is kept when it lies in
// the range of the band's cell type, else the type's default takes its place
// (doubles as given; NaN counts as outside), its text is written with the
// decimals the type needs and the definition copied when given. 0; 1 after
// message 480 for a cell type it does not know (only the flag changed), or
// after message 486 for a band index outside the set.
int PosaNODATABanda(MetaDadesCapa& metadades, size_t i_banda, int flag, double valor,
                    const std::optional<std::string>& definicio);

// --- Reading and writing a raster layer's REL -----------------------------------
// So far only the keys of a raster layer the raster library changes: the size
// and comment of OVERVIEW:ASPECTES_TECNICS, EXTENT, the bands of
// ATTRIBUTE_DATA and the process steps of QUALITY:LINEAGE.

// The REL of a layer: the name itself when it ends in ".rel", else the name
// without its extension, the letter of its kind (I img, J jpg, G png, F gif)
// and ".rel".
std::string DonaNomRELCapa(const std::string& nom);
// Bit of LlegeixMetaDades' result: no record could be read (after a message).
constexpr int METADADES_NO_LLEGIDES = 4;
// A new record from the layer's REL in out (reset first): 0, or a result with
// METADADES_NO_LLEGIDES after message 63.
int LlegeixMetaDades(const std::string& nom, std::unique_ptr<MetaDadesCapa>& out, unsigned flags);
// Writes the record as the layer's REL, replacing it whole: 0, or 1 after a
// message.
int EscriuMetaDades(const std::string& nom, const MetaDadesCapa& metadades, unsigned flags);
// Appends a step naming the running program with the purpose (the last
// step is refreshed instead when it is the same): 0.
int AfegeixProcesDelPrograma(Llinatge& llinatge, const char* programa, const char* proposit);
