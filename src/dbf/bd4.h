// The generic table handle: a DBF table with its REL description, or the
// bands of a multiband raster whose bands play the part of fields. A handle
// owns its implementation; fields (and bands) carry joined handles, so a
// handle is the root of a tree of joined tables.
//
// Every operation looks at the kind first: a DBF table answers from its
// descriptor, a raster from its band set, the ODBC kind (never built here)
// shows message 9510 and gives the operation's neutral result, and any other
// kind where one is expected is internal error 486 of module odbc_dbf.
//
// A field index past the last field is internal error 486 and the neutral
// result, never field 0.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "dbf/f_dbf.h"

struct ConjuntBandes;
struct DescriptorBanda;
struct ArbreQualitat;

inline constexpr uint8_t BD4_BUIDA = 0;
inline constexpr uint8_t BD4_DBF = 1;
inline constexpr uint8_t BD4_RASTER = 2;
inline constexpr uint8_t BD4_ODBC = 3;

inline constexpr const char* ALIES_PRINCIPAL = "PRINCIPAL";

struct BD4 {
    uint8_t tipus = BD4_BUIDA;
    std::unique_ptr<DescriptorTaulaDBF> taula_dbf;  // implementation of kind 1
    std::unique_ptr<ConjuntBandes> bandes;          // implementation of kind 2
    std::optional<std::string> NomREL;  // set only for a joined table that is a REL's main table
    std::optional<std::string> alies_join;
    std::optional<std::string> alies;  // unique in the tree
    uint8_t TipusRelacio = 0;
    uint8_t marca = 0;  // consulted by the REL writer; copied, never compared

    BD4();
    BD4(const BD4& altre);  // deep; throws std::bad_alloc
    BD4& operator=(const BD4& altre);
    BD4(BD4&&) noexcept;
    BD4& operator=(BD4&&) noexcept;
    ~BD4();

    // The implementation's address (null when none), which identifies a table
    // of the tree.
    const void* Implementacio() const;
};

// The settings of the window that shows a table, which the display
// operations read.
struct MetriquesVistaTaula {
    int amplada = 800;        // pixels
    int alcada = 600;         // pixels
    int linies_titol = 1;
    uint32_t base_registres = 1;  // added to record numbers when shown
};
extern MetriquesVistaTaula VistaTaulaBD4;
void ReiniciaVistaTaulaBD4();

// --- Life cycle ------------------------------------------------------------------

void IniciaBD4(BD4& bd, uint8_t tipus, std::unique_ptr<DescriptorTaulaDBF> taula, uint8_t tipus_relacio);
// 0, or 1 after message 264.
int CopiaBD4(BD4& desti, const BD4& font);
// Copies each handle: 0, or 1 with the handles copied so far.
int DuplicaLlistaBD4(LlistaJoinsBD4& desti, const LlistaJoinsBD4& font);
// Flags: 8 shows the difference; 1 and 2 go to the table comparison and
// leave the names out. 0 equal, 1 different.
int ComparaBD4(const BD4* a, const BD4* b, unsigned flags);
// Frees the names and the implementation; the handle is left empty.
void AlliberaBD4(BD4* bd);
inline void AlliberaBD4(BD4& bd) { AlliberaBD4(&bd); }

// --- Per-field accessors ------------------------------------------------------------

const DescriptorCampDBF* DonaDescriptorCampBD4(const BD4& bd, uint16_t i);
const DescriptorBanda* DonaDescriptorBandaBD4(const BD4& bd, uint16_t i);
std::string DonaNomCampBD4(const BD4& bd, uint16_t i, int converteix);
std::string DonaDescripcioCampBD4(const BD4& bd, int fila, uint16_t i, int converteix, int idioma);
std::string DonaDescripcioCruaCampBD4(const BD4& bd, int fila, uint16_t i, int converteix, int idioma);
char DonaTipusCampBD4(const BD4& bd, uint16_t i);
int DonaMidaCampBD4(const BD4& bd, uint16_t i);
int DonaAmpladaCampDBFBD4(const BD4& bd, uint16_t i);
int DonaDecimalsCampBD4(const BD4& bd, uint16_t i);
uint8_t DonaModeCampBD4(const BD4& bd, uint16_t i);
uint32_t DonaNombreJoinsCampBD4(const BD4& bd, uint16_t i);
BD4* DonaJoinCampBD4(const BD4& bd, uint16_t i, uint32_t j);
uint8_t DonaTractamentCampBD4(const BD4& bd, uint16_t i);
uint8_t DonaTractamentEfectiuCampBD4(const BD4& bd, uint16_t i);
std::string DonaUnitatsCampBD4(const BD4& bd, uint16_t i);
uint8_t DonaMostrarUnitatsCampBD4(const BD4& bd, uint16_t i);
std::optional<std::string> DonaSeparadorCampBD4(const BD4& bd, uint16_t i);
uint8_t DonaCampDescripcioLinkBD4(const BD4& bd, uint16_t i);
int PosaCampDescripcioLinkBD4(BD4& bd, uint16_t i, uint8_t marca);  // 1 / 0
const ArbreQualitat* DonaQualitatCampBD4(const BD4& bd, uint16_t i);
int32_t DonaEsHipervincleCampBD4(const BD4& bd, uint16_t i);
uint8_t* DonaMarcaCampBD4(BD4& bd, uint16_t i);
std::string DonaTextCampBD4(const BD4& bd, uint16_t i);
int DonaOffsetCampBD4(const BD4& bd, uint16_t i);
size_t DonaLlargadaMaximaTextsCampsBD4(const BD4& bd, size_t minim);

// --- Per-table accessors ---------------------------------------------------------------

uint32_t DonaNombreCampsBD4(const BD4& bd);
uint32_t DonaNombreRegistresBD4(const BD4& bd);
DescriptorTaulaDBF* DonaTaulaDBFDeBD4(const BD4& bd);
std::string DonaNomFitxerDBFDeBD4(const BD4& bd);
std::string DonaNomPerMostrarBD4(const BD4& bd);
std::string DonaNomOrigenBD4(const BD4& bd);
uint16_t DonaCampRelacionalBD4(const BD4& bd);
uint16_t DonaCampIdGraficBD4(const BD4& bd);
uint8_t DonaJocCaracBD4(const BD4& bd);
uint16_t DonaMidaRegistreBD4(const BD4& bd);
uint32_t DonaSumaMidesCampsBD4(const BD4& bd);
std::FILE* DonaFitxerObertBD4(const BD4& bd);
uint16_t DonaOffsetPrimerRegistreBD4(const BD4& bd);

// --- The tree --------------------------------------------------------------------------------

uint32_t DonaNombreTotalCampsBD4(const BD4& bd);
uint32_t DonaNombreTaulesBD4(const BD4& bd);
int DonaMidaMaximaCampsBD4(const BD4& bd);
uint32_t DonaMidaRegistresArbreBD4(const BD4& bd);
int EsRelacioSimpleBD4(const BD4* bd);
// The implementation that owns the field descriptor (or band), or null.
const void* CercaTaulaDeCampBD4(const BD4& bd, const void* descriptor);
// The field (kind 1) or band (kind 2) whose joins hold a handle with that
// implementation.
struct PareJoinBD4 {
    DescriptorCampDBF* camp = nullptr;
    DescriptorBanda* banda = nullptr;
};
PareJoinBD4 CercaCampPareDeTaulaBD4(BD4& bd, const void* implementacio, int& tipus);
void TancaFitxersBD4(BD4& bd);
void TancaFitxerBD4(BD4& bd);
inline constexpr uint32_t MAX_TAULES_REOBRIR_BD4 = 40;
int ReobreFitxersBD4(BD4& bd, unsigned flags);          // 0, or 1 at the first failure
int ReobreFitxersBD4Limitat(BD4& bd, unsigned flags);   // 2 with more than 40 tables
int ReobreFitxerBD4(BD4& bd, int mostra);               // 0 / 1

// --- Joins and aliases ------------------------------------------------------------------------

// Appends the new handle (taken over: it is left empty) to the joins of the
// parent field (or band); its key field is camp_clau. 0, or 1 with nothing
// changed.
int AfegeixJoinCampBD4(BD4& nou, uint16_t camp_clau, DescriptorCampDBF* pare, int odbc, DescriptorBanda* banda);
// 0 removed, 1 error, 2 the handle is the root.
int TreuJoinBD4(BD4& arrel, BD4* join);
// Gives the new handle its alies_join and alies, unique among the parent's
// joins and in the tree. 0, or 1 with the names unchanged.
int CreaNomsAliesBD4(BD4& arrel, BD4& nou, const DescriptorCampDBF* pare, int odbc, const DescriptorBanda* banda);

// --- Field descriptors by kind ------------------------------------------------------------------

std::unique_ptr<DescriptorCampDBF> CreaDescriptorCampBD4(uint8_t tipus);
void AlliberaDescriptorCampBD4(std::unique_ptr<DescriptorCampDBF>& camp, uint8_t tipus);
char DonaTipusCampDescriptor(const DescriptorCampDBF& camp, uint8_t tipus);
// Adds one field, as the descriptor gives it, after the last field of the
// table file (a file that cannot be read: at position -1). 1 done, else 0.
int AfegeixCampFitxerTaula(const std::string& fitxer, const DescriptorCampDBF& camp, uint8_t tipus);
int CopiaNomCamp(std::string& desti, const std::string& nom, uint8_t tipus);
int DonaOffsetCampDBF(const DescriptorTaulaDBF& taula, uint16_t i, uint8_t tipus);
uint8_t DonaTipusGeoTopoCamp(const DescriptorCampDBF& camp, uint8_t tipus);
uint8_t DonaTipusGeoTopoCampDBF(const DescriptorTaulaDBF& taula, uint16_t i, uint8_t tipus);
int PosaTipusGeoTopoCampDBF(DescriptorTaulaDBF& taula, int i, uint8_t valor, uint8_t tipus);
int CercaCampGeoTopoBD4(uint8_t codi, const DescriptorTaulaDBF* taula, const BD4& bd);
int DonaIndexCampPerNomDBF(const DescriptorTaulaDBF& taula, const std::string& nom, uint8_t tipus);
int DonaIndexCampPerNomBD4(const BD4& bd, const std::string& nom);
// Opens the DBF file as the handle's implementation; 1 opened (the caller
// sets the kind).
int ObreTaulaDeFitxerBD4(BD4& bd, const std::string& fitxer);
int DesaCapcaTaulaBD4(uint8_t tipus, DescriptorTaulaDBF& taula);
int AfegeixCampsTaulaBD4(DescriptorTaulaDBF* taula, uint8_t tipus, int n);
std::string DonaDataEstilDBF(uint8_t tipus, std::string& text);
// Formats a value as the DBF field would show it, in place: 'C' fitted to
// the width, 'D' in display form, 'L' as T or F, 'N' at the width and
// decimals. 1, or 0 when an 'N' text is not wholly a number or does not fit
// the width (the text then trimmed).
int DonaFormataDadesODBC_EstilDBF(const DescriptorTaulaDBF& taula, uint16_t i, uint8_t tipus, std::string& text);

// --- Display --------------------------------------------------------------------------------------

int EsCampVisibleBD4(const BD4& bd, uint16_t i);
int EsCampSimbolitzableBD4(const BD4& bd, uint16_t i);
int EsCampGeoTopoVisibleBD4(uint8_t codi, const DescriptorTaulaDBF* taula, const BD4& bd);
int CercaPrimerCampVisibleBD4(const BD4& bd, uint16_t& i);
int CercaDarrerCampVisibleBD4(const BD4& bd, uint16_t& i);
int CercaCampVisibleProperBD4(const BD4& bd, uint16_t& i);
int AvancaCampsVisiblesBD4(const BD4& bd, uint16_t& i, int n, int limit);
int RetrocedeixCampsVisiblesBD4(const BD4& bd, uint16_t& i, int n, int limit);
int DonaAmpladaPixelsColumna(int caracters);
int DonaNombreFilesVisibles(int files);
int DonaNombreColumnesVisibles(const BD4& bd, uint16_t primer_camp, uint32_t primer_registre);
