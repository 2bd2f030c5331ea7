// The metadata record of a layer with its sub-records, the setting of a band's NODATA, and the metadata version stamp of a REL file: section VERSIO, keys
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
#include "dbf/f_dbf.h"
#include "docrel/codis.h"
#include "dbf/extensio_capa.h"
#include "docrel/llinatge.h"
#include "docrel/organisme.h"
#include "docrel/paraula_clau.h"
#include "dbf/qualitat.h"
#include "dbf/seccions_rel.h"
#include "general/datahora.h"
#include "dbf/bandes.h"
#include "dbf/nivell_jerarquic.h"

inline constexpr const char* SECCIO_VERSIO_METADADES = "VERSIO";
inline constexpr const char* CLAU_VERS_METADADES = "VersMetaDades";
inline constexpr const char* CLAU_SUBVERS_METADADES = "SubVersMetaDades";
inline constexpr uint32_t VERSIO_METADADES_ACTUAL = 5;
inline constexpr uint32_t SUBVERSIO_METADADES_ACTUAL = 0;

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

struct DescriptorSistemaReferencia;
struct InfoPlataformaInstrument;
struct MetaDadesNivellsSuperiors;

// --- Sub-records ------------------------------------------------------------

// The DONA_METADADES delegation: the layer's metadata lives in another REL.
struct DelegacioMetaDades {
    std::string NomFitxer;
    uint8_t TipusDonaMetaDades = 0;  // 1: "Tipus_ZELKO_f"
};

struct TitolAlternatiu {
    std::string AlternateTitle;  // at most 254 characters
    uint8_t EnBDDocumental = 0;
    uint8_t NivellHerencia = 0;
};

struct EntradaIdioma {
    std::string codi;  // three letters
    uint8_t NivellHerencia = 0;
};

inline constexpr size_t NOMBRE_CATEGORIES_TEMATIQUES = 19;
struct CategoriesTematiques {
    std::array<uint8_t, NOMBRE_CATEGORIES_TEMATIQUES> flag{};
    std::array<uint8_t, NOMBRE_CATEGORIES_TEMATIQUES> NivellHerencia{};  // 3 bits each
};

struct InfoAgregacio {
    std::string aggregateDatasetIdentifierFile;  // absolute in memory
    std::string FileIdentifierAgregat;
    uint8_t associationType = 0;  // row of CodisTipusAssociacio
    uint8_t EsRelDeSerie = 0;
    std::string aggregateDataSetIdEntitat;
    uint8_t initiativeType = 0;  // row of CodisTipusIniciativa
};

struct IdentificacioCapa {
    std::array<std::string, NOMBRE_IDIOMES_METADADES> DatasetTitle;
    uint8_t DatasetTitleEnBDDocumental = 0;
    std::vector<TitolAlternatiu> AlternateTitle;
    std::vector<EntradaIdioma> language;
    CategoriesTematiques topicCategory;
    std::vector<ParaulaClau> keywords;  // n_keywords = size
    // The keyword-type table o_kwttip.dbf and its ID_TIPUS and type-name
    // cells, one row per record.
    std::optional<DescriptorTaulaDBF> TaulaTipusParaulaClau;
    std::vector<std::array<std::string, 2>> ValorsTipusParaulaClau;
    int32_t MidaFilaTipusParaulaClau = 0;
    uint16_t IndexCampIdTipus = 0;
    uint16_t IndexCampNomTipus = 0;
    std::vector<InfoAgregacio> AGGREGATION_INFO;
};

struct VisioGeneralCapa {
    uint8_t objects = 0;  // kind letter: I, T, A, N, P, V; 0 not given
    TextosIdiomes summary;
    uint8_t SummaryEnBDDocumental = 0;
    uint8_t NivellHerenciaSummary = 0;
    IntervalDataHora CreationDate;
    std::vector<IntervalDataHora> ActualizationDate;
    std::string ContentMaintenance;  // at most 49 characters
    std::vector<IntervalDataHora> ContentDate;
    uint8_t NivellHerenciaContentDate = 0;
    std::vector<DadesOrganisme> Organismes;  // OVERVIEW:ORGANISME_<n>
};

struct AspectesTecnicsCapa {
    uint8_t TipusFitxer = 0;  // 1 binary, 2 ascii; 0 not set
    double MidaUsuari = 1e300;
    uint8_t MidaUsuariEnBDDocumental = 0;
    TextosIdiomes DescMidaUsuari;
    std::optional<std::string> UbicacioAlternativa;
    std::optional<std::string> BaseAlternativa;
    int32_t columns = 0;
    int32_t rows = 0;
    double CostatCellaX = 0;
    double CostatCellaY = 0;
    double ResolucioEscanneig_DPI = 0;
    double ResolucioEscanneig_Y_DPI = 0;
    std::vector<std::string> Ciclat;  // polygon files built from an arc file
    std::string ArcSource;            // the arc file of a polygon file
    uint16_t QualitatJPEG = 0;        // 0 to 100, 0 when unknown
    // Free comments per language slot: lines each ended by CR LF.
    std::array<std::string, NOMBRE_IDIOMES_METADADES> comment;
    std::shared_ptr<InfoPlataformaInstrument> PlataformesInstruments;
};

struct SistemaReferenciaHoritzontal {
    uint8_t HorizontalSystemDefinition = 0;  // 0 Cartographic, 1 Local, 2 Grafic-Orvalis
    std::string HorizontalSystemIdentifier;  // at most 79 characters
    std::string unitats;                     // at most 65 characters
    std::string unitatsY;
    double FactorDistorsio = 1.0;
    uint8_t NivellHerenciaSistema = 0;
    std::shared_ptr<DescriptorSistemaReferencia> descriptor;  // built on demand
    double resolution = 0;
    double ResolutionY = 0;
    std::string ResolutionUnits;
    uint8_t NivellHerenciaResolucio = 0;
    uint32_t EquivalentScaleDenominator = 0;
    uint8_t NivellHerenciaEscala = 0;
    ArbreQualitat qualitat;  // SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:QUALITY
};

struct SistemaReferenciaVertical {
    std::string unitats;
    uint8_t NivellHerencia = 0;
    ArbreQualitat qualitat;  // SPATIAL_REFERENCE_SYSTEM:VERTICAL:QUALITY
};

struct PlantillaHTMMetaDades {
    TextosIdiomes FitxerHTM;
    std::optional<std::string> PlantillaHTM;
    uint8_t MostrarBuidesHTM = 0;
    int32_t ActualitzarFitxerHTM = 1;
};

// Slot index meaning "none" of the language indices.
inline constexpr uint32_t SENSE_IDIOMA_METADADES = 4;

struct InfoMetaDades {
    std::array<PlantillaHTMMetaDades, 2> PlantillesHTM;
    std::vector<EntradaIdioma> language;
    IdiomesMetaDades MDIdiom;
    uint32_t IdiomaCatala = SENSE_IDIOMA_METADADES;
    uint32_t IdiomaCastella = SENSE_IDIOMA_METADADES;
    uint32_t IdiomaAngles = SENSE_IDIOMA_METADADES;
    uint32_t IdiomaAlternatiu = SENSE_IDIOMA_METADADES;
    uint32_t IdiomaMostrar = 0;
    uint8_t NivellHerenciaIdiomes = 0;
    IntervalDataHora dateStamp;
    uint8_t NivellHerenciaDateStamp = 0;
    std::vector<DadesOrganisme> Organismes;  // METADADES:ORGANISME_<n>
};

// Rows of the level-name table of hierarchyLevelName.
struct NomNivellJerarquic {
    uint16_t missatge;
    const char* nom;
    uint8_t nivell;  // 0 a layer, 1 a grouping level
};
extern const std::array<NomNivellJerarquic, 6> NomsNivellsJerarquics;

struct MetaDadesCapa {
    std::string FileIdentifier;  // at most 254 characters
    std::optional<std::string> BD_Documental;
    std::string Id_BD_Documental;  // at most 49 characters
    uint8_t hierarchyLevel = 0;      // row of CodisAmbit
    uint8_t hierarchyLevelName = 0;  // row of NomsNivellsJerarquics
    std::optional<::DelegacioMetaDades> DelegacioMetaDades;
    std::string parentIdentifierFile;  // absolute; empty when none
    std::string FileIdentifierPare;
    IdentificacioCapa Identificacio;
    VisioGeneralCapa VisioGeneral;
    AspectesTecnicsCapa AspectesTecnics;
    SistemaReferenciaHoritzontal SRHoritzontal;
    SistemaReferenciaVertical SRVertical;
    ExtensioCapa Extensio;
    // The layer's attribute table: a DBF table, or for a raster its band set
    // (kind BD4_RASTER); relation type 4 once initialised.
    BD4 TaulaAtributs;
    Llinatge llinatge;
    InfoMetaDades InfoMD;
    // The records of the ancestor levels; none for an ancestor itself.
    std::shared_ptr<MetaDadesNivellsSuperiors> NivellsSuperiors;
};

// Slot 0 the layer's own record at dataset level, 1 the series, 2 the sheet,
// 3 the multiseries.
struct MetaDadesNivellsSuperiors {
    std::array<std::string, 4> NomREL;  // empty: a free slot
    std::array<MetaDadesCapa, 4> MetaDades;
};

// --- The record's life -----------------------------------------------------

// Flag of EsborraMetaDades: the ancestor block is left alone.
inline constexpr unsigned ESBORRA_SENSE_NIVELLS_SUPERIORS = 0x400;

// A new initialised record; null after message 264.
std::unique_ptr<MetaDadesCapa> CreaMetaDades();
// A new raster metadata record for an image of n bands (kind 0 cartographic,
// 1 local, 2 graphic plane): bands "R", "G", "B", "K", "5"... or "BW"/"B&W"
// for one, or numbered "1", "2"...; null after the failure's message.
std::unique_ptr<MetaDadesCapa> CreaMetaDadesRaster(uint8_t tipus, const std::optional<std::string>& sistema,
                                                   const std::optional<std::string>& unitats, size_t n_bandes,
                                                   const std::optional<std::string>& fitxer, int32_t columnes,
                                                   int32_t files, bool numerats, int codi_tipus,
                                                   const std::optional<std::string>& unitats_banda);
// Every field to its default. 0, or 1 when the language list cannot grow.
int InicialitzaMetaDades(MetaDadesCapa& metadades);
// Frees what the record owns (a null record is allowed).
void EsborraMetaDades(MetaDadesCapa* metadades, unsigned flags);
void AlliberaMetaDades(std::unique_ptr<MetaDadesCapa>& metadades);
// The global envelope: the envelope, or for a raster the union of its bands'.
void ActualitzaEnvolupantGlobal(MetaDadesCapa& metadades);
// The horizontal system from a name: 0, or 99 for a name the catalogue lacks.
int PosaSistemaReferenciaHoritzontal(MetaDadesCapa& metadades, const std::string& sistema);
void PosaUnitatsVerticals(MetaDadesCapa& metadades, const std::string& unitats);
int TreuCiclat(MetaDadesCapa& metadades, size_t index);

void InicialitzaIdentificacioCapa(IdentificacioCapa& identificacio);
void PosaCategoriesTematiques(CategoriesTematiques& categories, uint8_t bit);
void InicialitzaIdiomesMetaDades(InfoMetaDades& info);
int InicialitzaInfoMetaDades(InfoMetaDades& info);
void AlliberaTextosIdioma(TextosIdiomes& textos);
void EsborraIdentificacioCapa(IdentificacioCapa& identificacio);
void EsborraVisioGeneralCapa(VisioGeneralCapa& visio, AspectesTecnicsCapa& tecnics);
void EsborraAspectesTecnicsCapa(AspectesTecnicsCapa& tecnics);
void AlliberaPlataformesAspectesTecnics(AspectesTecnicsCapa& tecnics);
void EsborraSistemaReferenciaHoritzontal(SistemaReferenciaHoritzontal& sistema);
void EsborraSistemaReferenciaVertical(SistemaReferenciaVertical& sistema);
void EsborraSistemesReferenciaCapa(MetaDadesCapa& metadades);
void EsborraInfoMetaDades(InfoMetaDades& info);
void EsborraNivellsSuperiors(MetaDadesNivellsSuperiors& nivells);

// The band set of the record's attribute table; null when the table is not
// a band set.
ConjuntBandes* DonaConjuntBandes(MetaDadesCapa& metadades);
const ConjuntBandes* DonaConjuntBandes(const MetaDadesCapa& metadades);
// The bands of that set; an empty list when there is none.
const std::vector<DescriptorBanda>& DonaBandesMetaDades(const MetaDadesCapa& metadades);
// Makes the attribute table an empty band set (relation type kept) and gives
// it. Throws std::bad_alloc.
ConjuntBandes& PosaConjuntBandes(MetaDadesCapa& metadades);
// The band set of a raster record: the table's own, made an empty set when it
// is none yet (throws std::bad_alloc); read-only, an empty set when none.
ConjuntBandes& ConjuntBandesDe(MetaDadesCapa& metadades);
const ConjuntBandes& ConjuntBandesDe(const MetaDadesCapa& metadades);

// Sets the NODATA of band i_banda of the record's band set. Flag 0 drops it
// (text and definition emptied). Otherwise the value is kept when it lies in
// the range of the band's cell type, else the type's default takes its place
// (doubles as given; NaN counts as outside), its text is written with the
// decimals the type needs and the definition copied when given. 0; 1 after
// message 480 for a cell type it does not know (only the flag changed), or
// after message 486 for a band index outside the set.
int PosaNODATABanda(MetaDadesCapa& metadades, size_t i_banda, int flag, double valor,
                    const std::optional<std::string>& definicio);

#include "docrel/metadata_rel.h"
