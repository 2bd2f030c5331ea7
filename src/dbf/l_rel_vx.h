// The table part of REL description files: the names of their sections and
// keys in both forms (the old form with [PRINCIPAL] and [ASSOCIAT], the
// version-4 form with TAULA_PRINCIPAL, ATTRIBUTE_DATA, TAULA_<alias> and one
// section per field), the version stamp, the relation types, the geometry and
// topology fields, the stored form of separator texts and of variable
// treatments, indexed lists of elements, and the tolerant comparison of
// envelopes used by the record comparisons.
//
// REL files are INI files read and written through the INI cache.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dbf/f_dbf.h"
#include "plataforma/finestres.h"

struct Envolupant;
struct BD4;
struct DescriptorBanda;
struct MetaDadesCapa;

// --- Sections and keys ---------------------------------------------------------

inline constexpr const char* SECCIO_VERSIO_REL = "VERSIO";
inline constexpr const char* CLAU_VERS_REL = "Vers";
inline constexpr const char* CLAU_SUBVERS_REL = "SubVers";
inline constexpr uint32_t VERSIO_REL_ESCRITA = 4;
inline constexpr uint32_t SUBVERSIO_REL_ESCRITA = 3;

// Old form.
inline constexpr const char* SECCIO_PRINCIPAL_REL1 = "PRINCIPAL";
inline constexpr const char* SECCIO_ASSOCIAT_REL1 = "ASSOCIAT";
inline constexpr const char* CLAU_ID_GRAFIC = "IdGrafic";
inline constexpr const char* CLAU_ASSOCIAT_REL = "AssociatRel";
inline constexpr const char* CLAU_PRINCIPAL_REL = "PrincipalRel";
inline constexpr const char* CLAU_SEPARA = "-SEPARA-";

// Version-4 form: table sections.
inline constexpr const char* SECCIO_TAULA_PRINCIPAL = "TAULA_PRINCIPAL";
inline constexpr const char* SECCIO_ATTRIBUTE_DATA = "ATTRIBUTE_DATA";
inline constexpr const char* PREFIX_SECCIO_TAULA = "TAULA_";
inline constexpr const char* SECCIO_GEOMETRIA_I_TOPOLOGIA = "GEOMETRIA_I_TOPOLOGIA";
inline constexpr const char* CLAU_VIA = "via";
inline constexpr const char* VIA_DBF_DIRECTE = "DBF_directe";
inline constexpr const char* VIA_RASTER = "raster";
inline constexpr const char* VIA_ODBC = "ODBC";
inline constexpr const char* CLAU_NOM_FITXER = "NomFitxer";
inline constexpr const char* CLAU_TIPUS_RELACIO = "TipusRelacio";
inline constexpr const char* CLAU_DESCRITA_AL_REL = "DescritaAlREL";
inline constexpr const char* CLAU_ID_ENTITAT = "IdEntitat";

// Version-4 form: field sections "<table section>:<FIELD>".
inline constexpr const char* CLAU_DESCRIPTOR = "descriptor";
inline constexpr const char* CLAU_VISIBLE = "visible";
inline constexpr const char* CLAU_SIMBOLITZABLE = "simbolitzable";
inline constexpr const char* CLAU_TRACTAMENT_VARIABLE = "TractamentVariable";
inline constexpr const char* CLAU_ES_HIPERVINCLE = "EsHipervincle";
inline constexpr const char* CLAU_UNITATS = "unitats";
inline constexpr const char* CLAU_MOSTRAR_UNITATS = "MostrarUnitats";
inline constexpr const char* CLAU_TIPUS_CAMP = "Tipus";
inline constexpr const char* CLAU_MIDA_CAMP = "Mida";
inline constexpr const char* CLAU_DECIMALS_CAMP = "Decimals";
inline constexpr const char* SUFIX_SECCIO_QUALITAT = ":QUALITY";

// Indexed lists: joins of a field and bands of a raster.
inline constexpr const char* CLAU_INDEXS_JOIN = "IndexsJoinTaula";
inline constexpr const char* PREFIX_CLAU_JOIN = "JoinTaula_";
inline constexpr const char* CLAU_INDEXS_NOMS_CAMPS = "IndexsNomsCamps";
inline constexpr const char* PREFIX_CLAU_NOM_CAMP = "NomCamp_";
inline constexpr const char* PREFIX_SECCIO_BANDA = "ATTRIBUTE_DATA:";

// Suffix of a description key for a language code of the metadata ("cat",
// "spa", "eng"; "_alt" for any other); the first slot has none unless asked.
std::string DonaSufixClauDescriptor(const std::string& codi_idioma, bool primer_idioma, bool sufix_sempre);

// --- Version ------------------------------------------------------------------------

// Vers of [VERSIO]: 1 when absent (or beginning with '*'), 0 when it is not
// an unsigned number.
uint32_t DonaVersioREL(const std::string& rel);
// SubVers: 0 when absent or not a number.
uint32_t DonaSubVersioREL(const std::string& rel);
// 1 when Vers is present and 4 or more.
int EsREL4(const std::string& rel);

// A version triple kept under a key prefix: <prefix>Vers, <prefix>SubVers,
// <prefix>variant (a letter, written only when set).
struct VersioREL {
    uint8_t Vers = 0;
    uint8_t SubVers = 0;
    char variant = '\0';
};
int EscriuVersioPrefixadaREL(const std::string& rel, const std::string& seccio, const std::string& prefix,
                             const VersioREL& versio);  // 1, or 0 when a write failed
// Reads the triple; what is absent keeps the value given.
void LlegeixVersioPrefixadaREL(const std::string& rel, const std::string& seccio, const std::string& prefix,
                               VersioREL& versio);
// Version, then subversion, then variant: negative, 0 or positive.
int ComparaVersionsPrefixades(const VersioREL& a, const VersioREL& b);

// --- Relation types -------------------------------------------------------------------

enum TipusRelacioREL : uint8_t {
    RELACIO_N_1_DICC = 0,
    RELACIO_1_1 = 1,
    RELACIO_1_1_DICC = 2,
    RELACIO_1_N = 3,
    RELACIO_1_N_DICC = 4,
    RELACIO_N_1 = 5,
    RELACIO_N_N = 6,
    RELACIO_N_N_DICC = 7,
};
inline constexpr size_t NOMBRE_TIPUS_RELACIO = 8;
extern const std::array<const char*, NOMBRE_TIPUS_RELACIO> TextsTipusRelacio;

// The text of a code (empty past the list), and the code of a text (none when
// it is not one of the eight).
std::string DonaTextTipusRelacio(uint8_t codi);
std::optional<uint8_t> DonaCodiTipusRelacio(const std::string& text);
// Default of TAULA_PRINCIPAL without TipusRelacio: a layer's REL, or a table
// alone, by the file's version (N_N_DICC before 4.1, N_N from it).
uint8_t DonaTipusRelacioPerDefecteTaulaPrincipal(bool nomes_taula, uint32_t vers, uint32_t subvers);

// --- Geometry and topology fields ------------------------------------------------------

inline constexpr uint8_t UNITATS_GEOTOPO_CAP = 0;
inline constexpr uint8_t UNITATS_GEOTOPO_CAPA = 1;
inline constexpr uint8_t UNITATS_GEOTOPO_QUADRAT = 2;

struct CampGeoTopo {
    uint8_t codi;
    const char* clau;        // key of [GEOMETRIA_I_TOPOLOGIA]; null for the graphic identifier
    const char* nom_defecte;  // default field name
    uint8_t tractament;       // TractamentVariable code
    uint8_t unitats;          // UNITATS_GEOTOPO_*
    uint8_t mostrar_unitats;
};
inline constexpr size_t NOMBRE_CAMPS_GEOTOPO = 17;
extern const std::array<CampGeoTopo, NOMBRE_CAMPS_GEOTOPO> TaulaCampsGeoTopo;
// The entry of a code, or null.
const CampGeoTopo* DonaCampGeoTopo(uint8_t codi);

// --- Stored values ---------------------------------------------------------------------------

// Variable treatment: "Categoric", "Ordinal", "QuantitatiuContinu" (case
// ignored) as 1, 2, 3 in codi, and 1; an absent key gives the default and 1;
// an unknown value the default and 0 after the message "KEY must be ...".
int LlegeixTractamentVariableREL(const std::string& seccio, const std::string& clau, const std::string& rel,
                                 uint8_t defecte, uint8_t& codi);
// The same, giving the code.
uint8_t LlegeixTractamentVariableREL(const std::string& seccio, const std::string& clau, const std::string& rel,
                                     uint8_t defecte);
// The text of the message on a wrong treatment value of that key and file.
std::string DonaTextTractamentVariableErroni(const std::string& clau, const std::string& rel);
// The name of a treatment code, or empty.
std::string DonaNomTractamentVariable(uint8_t codi);

// The -SEPARA- text of a section, its line breaks as CR LF and always ending
// with CR LF; none when the key is missing.
std::optional<std::string> LlegeixTextSeparaREL(const std::string& seccio, const std::string& rel);
// The stored form of a separator text: one line (trailing line break dropped;
// "<html>" texts with line marks, others with escape sequences).
std::string PreparaTextSeparaPerREL(std::string text);

// --- Indexed lists ---------------------------------------------------------------------------

// One element of a list: its index text and its name (the key's value, which
// names its section).
struct ElementLlistaREL {
    std::string index;
    std::string nom;
};

// Reads the element's section (the section prefix and the name): 1 keeps the
// element, 0 drops it.
using LectorElementREL = std::function<int(const std::string& seccio, const ElementLlistaREL& element)>;
// Reads the list key (indices separated by ","), and for each index the key
// <prefix><index> (a missing key gives message 397 and the element is
// skipped), then calls the reader. The elements kept, in list order.
std::vector<ElementLlistaREL> LlegeixLlistaIndexsREL(const std::string& seccio, const std::string& clau_llista,
                                                     const std::string& prefix_clau, const std::string& rel,
                                                     const std::string& prefix_seccio, const LectorElementREL& lector);

// --- Envelopes --------------------------------------------------------------------------------

// 0 when the two envelopes match (each bound within 25 x 2^-52 relative, the
// marks +-1e300 and non-finite values forming one class that matches only
// itself), 1 when they differ. Both null: 0; one null: 1.
int ComparaEnvolupantsAmbTolerancia(const Envolupant* a, const Envolupant* b);

// --- REL file names, kinds of REL files and the data files they describe ----------------

// The REL of a data file is its name without extension followed by a suffix:
// one letter and ".rel" (pnt T, arc A, nod N, pol P, img and gif I, jpg J,
// png G, jp2 2, j2c C, sid S, bmp B, vec V). Extensions are compared whole,
// without regard to case. Rasters (I, J, G, 2, C, S) may instead be
// described by a multiband REL of the folder that lists them as bands.

// Options of DonaNomRELDeFitxerEx.
inline constexpr unsigned REL_TOTS_ELS_MULTIBANDA = 1;  // look for every multiband REL and warn when several
inline constexpr unsigned REL_NOM_DERIVAT = 2;          // the derived name, without looking at any file
inline constexpr int MAX_REL_MULTIBANDA_COMPTATS = 200;
inline constexpr int MAX_REL_MULTIBANDA_LLISTATS = 15;

inline constexpr const char* NOM_NIVELL_PUNTS_DE_TAULA = "##CapaFullPntDeTaula##";
extern const std::array<const char*, 6> NomsNivellJerarquicREL;

std::string DonaNomRELDeFitxer(const std::string& fitxer, std::string* sufix, int informa);
// The REL name, or empty (the suffix then empty) after message 424 (with
// informa) for an extension outside the table, or after a refusal or
// message 269.
std::string DonaNomRELDeFitxerEx(const std::string& fitxer, std::string* sufix, int informa, unsigned opcions);
// The suffix of an extension (with or without its dot), or empty; bmp and vec
// have none here.
std::string DonaSufixRELDExtensio(const std::string& extensio);
// The suffix ("T.rel", ...) of a REL name by its last letter (every letter but
// B); a points-from-table layer gives "T.rel". None (message 41 with informa)
// for a name without base or another letter.
std::optional<std::string> DonaSufixRELDeNomREL(const std::string& rel, int informa);
// The data extension (".pnt", ...) of a REL name by its last letter (G gives
// ".png", I ".img"); a points-from-table layer gives ".pnt". None (message 41
// with informa) otherwise.
std::optional<std::string> DonaExtensioDeNomREL(const std::string& rel, int informa);
// The multiband REL of the folder that lists the file among its bands
// (*I.rel, *J.rel, *G.rel, *2.rel, *C.rel, *S.rel in that order), or none.
std::optional<std::string> CercaRELMultibandaADirectori(const std::string& fitxer);

// Options of DonaFitxersDescritsPerREL.
inline constexpr unsigned FITXERS_REL_SERIE_ANTIGA = 1;    // images of an old-form series
inline constexpr unsigned FITXERS_REL_SERIE_NUMERADA = 2;  // the series' numbered form (its .doc)
inline constexpr unsigned FITXERS_REL_AVISA_REFERENCIA = 4;
// The data files a REL describes, with the data extension in extensio; none
// when the name has no data extension. With FITXERS_REL_SERIE_NUMERADA and
// more than one image, rel loses the character before its "I.rel".
std::optional<std::vector<std::string>> DonaFitxersDescritsPerREL(std::string& rel, std::string& extensio,
                                                                  unsigned opcions);

// Kinds of REL files.
inline constexpr int TIPUS_REL_NO_REL = 0;      // not a REL, or the layer's data file missing
inline constexpr int TIPUS_REL_INEXISTENT = 1;  // missing, or without base name
inline constexpr int TIPUS_REL_SERIE = 2;
inline constexpr int TIPUS_REL_NOMES_TAULA = 3;
inline constexpr int TIPUS_REL_CAPA = 4;
// 1 for a layer's REL whose data exists (kind 4), else 0; the kind in tipus.
int DonaTipusFitxerREL(const std::string& fitxer, int& tipus);
// For a layer REL (DonaTipusFitxerREL 1): es_capa 1, te_pare whether
// parentIdentifierFile1 is set, and the parent's name (at most mida - 1
// characters); otherwise both 0. A null REL does nothing.
void DonaPareMetadadesREL(const std::string* rel, int& es_capa, int& te_pare, int& tipus, std::string& pare,
                          size_t mida);
int EsRELDeSerie(const std::string& rel);
int EsRELNomesDeTaula(const std::string& rel);
int EsRELTaulaSenseAssociatRel(const std::string& rel);
int EsRELDeFitxerTaula(const std::string& rel, const std::string& taula);
// Level 0 with the name "##CapaFullPntDeTaula##", read without messages.
int EsRELCapaPuntsDeTaula(const std::string& rel);
// The hierarchy level (0 layer, 1 series) and the position of its name in
// NomsNivellJerarquicREL: 0, or 1 after a message (or for null outs).
int DonaNivellJerarquicREL(const std::string& rel, uint8_t* nivell, uint8_t* nom);

// Choosers of REL and table files. Modes of DemanaFitxerREL: 1 open an
// existing REL, 2 create one (asks before overwriting), 3 locate the given
// file. The chosen name, or empty when cancelled.
std::string DemanaFitxerREL(Finestra propietaria, int mode, const std::string* fitxer);
// Mode bit 1: locate the file named in nom (mode 3), else open (mode 1). The
// kind of the chosen file: 1 when none was chosen; else it must be 3 or 4,
// otherwise message 41 and an empty name.
int DemanaFitxerRELExistent(Finestra propietaria, std::string& nom, size_t mida, int mode);
std::string DemanaTaulaDBF(Finestra propietaria, int ha_d_existir);
// Mode 2 saves (asks before overwriting); another non-zero mode needs an
// existing file.
std::string DemanaTaulaBaseDades(Finestra propietaria, int mode);
// Forgets the filters chosen in the dialogs (tests).
void ReiniciaDialegsREL();

// --- Reading a table description into a generic table ------------------------------------

// Reader flags.
inline constexpr unsigned LLEGEIX_REL_SENSE_JOINS = 0x1;
inline constexpr unsigned LLEGEIX_REL_TOLERANT = 0x2;
inline constexpr unsigned LLEGEIX_REL_DESCRITA_AL_REL = 0x4;
inline constexpr unsigned LLEGEIX_REL_SUFIX_SEMPRE = 0x10;
inline constexpr unsigned LLEGEIX_REL_SENSE_ASSOCIADES = 0x20;
inline constexpr unsigned LLEGEIX_REL_TAULA_DEL_REL = 0x40;
inline constexpr unsigned LLEGEIX_REL_SEGUEIX_SENSE_RECARREGAR = 0x8000;

// Joins nested deeper than this are refused.
inline constexpr size_t MAX_PROFUNDITAT_JOINS_REL = 32;

// The element a table section belongs to.
inline constexpr int PARE_REL_CAP = 0;
inline constexpr int PARE_REL_CAMP = 1;
inline constexpr int PARE_REL_BANDA = 2;
inline constexpr int PARE_REL_ODBC = 3;
struct PareTaulaREL {
    int tipus = PARE_REL_CAP;
    DescriptorCampDBF* camp = nullptr;
    DescriptorBanda* banda = nullptr;
};

// Opens a table described by a version-4 REL, or a DBF (or the DBF of a REL
// of the old form) with its old-form description, into out (emptied first).
// 0, or -1 with out empty.
int ObreBD4(const std::string& nom, BD4& out, const std::optional<std::string>& unitats, unsigned flags);
int ObreBD4AmbMetadades(const std::string& nom, BD4& out, const std::optional<std::string>& unitats,
                        unsigned flags, const MetaDadesCapa* metadades);
// One table section (TAULA_PRINCIPAL, ATTRIBUTE_DATA, TAULA_<alias>) with its
// fields and joins. 1, or 0 after its message with the handle empty.
int LlegeixSeccioTaulaREL(const std::string& seccio, BD4& bd, const PareTaulaREL& pare, const std::string& rel,
                          const MetaDadesCapa* metadades, unsigned flags);
int LlegeixCampREL(const std::string& seccio, DescriptorCampDBF& camp, uint8_t tipus, const std::string& rel,
                   const MetaDadesCapa* metadades, unsigned flags);
// The main table taken from the REL alone; null after its message.
TaulaDBF CreaTaulaDBFDeREL(const std::string& rel);
// 0, or -1 after message 128 (only N fields qualify).
int AssignaIdGraficBD4(const std::string& nom, const std::string& rel, BD4& bd);
void AssignaIdEntitatBD4(const std::string& nom, BD4& bd);
void LlegeixGeometriaITopologiaREL(DescriptorTaulaDBF& taula, uint8_t tipus, const std::string& rel,
                                   const std::optional<std::string>& unitats);
// The units of a geometry or topology field from the layer's units: 0, or 1
// for a code outside TaulaCampsGeoTopo.
int DonaUnitatsCampGeoTopo(uint8_t codi, const std::optional<std::string>& unitats, std::string& text,
                           size_t mida, int deriva);
int DonaIndexTipusGeoTopo(uint8_t codi);
// A handle of kind 1 over a copy of an old-form table, its associated tables
// turned into joins. Null after message 264.
std::unique_ptr<BD4> CreaBD4DeTaulaDBFIREL1(const DescriptorTaulaDBF& taula,
                                            const std::optional<std::string>& unitats);
// A deep copy of a key cache; null after its message.
CauClausCompartida CopiaCauClausRelacional(const CauClausRelacional* cau, const DescriptorCampDBF& camp,
                                           uint32_t n);
// Opens the table's file for reading when it has not changed: 0, or 1.
int ObreFitxerTaulaPerLlegir(DescriptorTaulaDBF& taula, unsigned flags);
void TancaFitxerTaulaLlegit(DescriptorTaulaDBF& taula);
