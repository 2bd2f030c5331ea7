// The tables of a map series and its series. A Multiseries REL describes, in
// its main table, one record per Layer-sheet (FITXER, ID_TEMA, ID_DATA,
// ID_FULL, ID_TALL); the joins that its table description declares for
// ID_TEMA and ID_FULL lead to the Series and Sheets tables, and the join of
// the Sheets table's ID_TALL to the Cuts table:
//
//   [TAULA_PRINCIPAL]          NomFitxer=ms.dbf
//   [TAULA_PRINCIPAL:ID_TEMA]  IndexsJoinTaula=J1, J2   JoinTaula_J1=SERIES
//   [TAULA_SERIES]             NomFitxer=series.dbf (or a REL whose main table it is)
//
// The look-ups read the REL through the INI cache and open no table; a
// result is a full path, empty when not found.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct MetaDadesCapa;

// The file of the REL's main table: its NomFitxer made full against the
// REL's folder, or the REL's name with ".dbf" when it has none.
std::string DonaFitxerTaulaPrincipal(const std::string& rel);
// The files the joins of ID_TEMA and ID_FULL lead to; with segueix_rel a
// joined REL gives its own main table. seccio (optional) receives the
// section that describes the Sheets table ("TAULA_<name>", or
// "TAULA_PRINCIPAL" for a REL), empty when not found.
std::string DonaFitxerTaulaSeries(const std::string& rel, bool segueix_rel);
std::string DonaFitxerTaulaFulls(const std::string& rel, bool segueix_rel, std::string* seccio = nullptr);
// The file the join of the Sheets table's ID_TALL leads to, read in the
// Sheets table's own REL when it is one.
std::string DonaFitxerTaulaTalls(const std::string& rel, bool segueix_rel);

// --- The series of a multiseries ------------------------------------------------

struct SerieMultiserie {
    std::string IdSerie;  // ID_TEMA "_" ID_DATA, each trimmed; at most 254 characters
    std::string FITXER;   // the series' REL, absolute
};
struct SeriesMultiserie {
    std::string NomFitxer;  // the table of series that was read
    uint32_t nSeries = 0;
    std::vector<SerieMultiserie> series;  // entry 0 is the table's last record
};

// The series listed in the multiseries' table of series; null when the REL
// is not a readable multiseries, the table cannot be read, or one of the
// fields ID_TEMA, ID_DATA, FITXER is missing (message 9230).
std::unique_ptr<SeriesMultiserie> LlegeixSeriesDeMultiserie(const std::string& rel);
void AlliberaSeriesDeMultiserie(std::unique_ptr<SeriesMultiserie>& series);
// The index of the layer's link to its series among the record's
// aggregations (the first flagged entry of association row 3); -1 for a null
// record, a record that is not a Layer-sheet, or when there is none.
int DonaIndexAgregacioSerie(const MetaDadesCapa* metadades);

// --- Checking a layer against the tables of its multiseries ----------------------------

inline constexpr uint32_t MULTISERIE_SENSE_MEMORIA = 0x1;
inline constexpr uint32_t MULTISERIE_NO_OBERT = 0x2;
inline constexpr uint32_t MULTISERIE_FORMAT_ERRONI = 0x4;
inline constexpr uint32_t MULTISERIE_SENSE_REGISTRE = 0x8;
inline constexpr uint32_t MULTISERIE_MULTIREGISTRE = 0x10;
inline constexpr uint32_t MULTISERIE_SENSE_REGISTRE_SERIE = 0x20;
inline constexpr uint32_t MULTISERIE_MULTIREGISTRE_SERIE = 0x40;
inline constexpr uint32_t MULTISERIE_SENSE_REGISTRE_FULL = 0x80;
inline constexpr uint32_t MULTISERIE_ID_SERIE_TAULA = 0x200;
inline constexpr uint32_t MULTISERIE_ID_FULL_TAULA = 0x400;
inline constexpr uint32_t MULTISERIE_SENSE_AGREGACIONS = 0x800;
inline constexpr uint32_t MULTISERIE_ID_SERIE_AGREGACIO = 0x1000;
inline constexpr uint32_t MULTISERIE_ID_FULL_AGREGACIO = 0x2000;
inline constexpr uint32_t MULTISERIE_SERIE_DIFERENT = 0x4000;
inline constexpr uint32_t MULTISERIE_FULL_DIFERENT = 0x8000;

// Checks that the layer (its data file or REL) is registered in the tables
// of its multiseries and that they agree with its aggregations and with the
// identifiers of its Series and Sheet RELs. The bits above; 0 when all agree
// or the layer names no parent. With mostra, the report is shown; informe
// (optional) receives it, empty for 0.
uint32_t ComprovaTaulesMultiserie(const std::string& capa, bool mostra, std::string* informe = nullptr);
// The report of the bits (header, then one line a bit); a bit that names a
// file uses fitxer, written relative to the layer's folder.
std::string DonaInformeTaulesMultiserie(uint32_t bits, const std::string& capa, const std::string& fitxer);
// Shows that report as a warning when the bits are not 0 and mostra is set.
// Returns the bits.
uint32_t InformaErrorsTaulesMultiserie(uint32_t bits, bool mostra, const std::string& capa,
                                       const std::string& fitxer);
