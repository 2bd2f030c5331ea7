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

struct Envolupant;

// --- Sections and keys ---------------------------------------------------------

inline constexpr const char* SECCIO_VERSIO_REL = "VERSIO";
inline constexpr const char* CLAU_VERS_REL = "Vers";
inline constexpr const char* CLAU_SUBVERS_REL = "SubVers";
constexpr uint32_t VERSIO_REL_ESCRITA = 4;
constexpr uint32_t SUBVERSIO_REL_ESCRITA = 3;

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
constexpr size_t NOMBRE_TIPUS_RELACIO = 8;
extern const std::array<const char*, NOMBRE_TIPUS_RELACIO> TextsTipusRelacio;

// The text of a code (empty past the list), and the code of a text (none when
// it is not one of the eight).
std::string DonaTextTipusRelacio(uint8_t codi);
std::optional<uint8_t> DonaCodiTipusRelacio(const std::string& text);
// Default of TAULA_PRINCIPAL without TipusRelacio: a layer's REL, or a table
// alone, by the file's version (N_N_DICC before 4.1, N_N from it).
uint8_t DonaTipusRelacioPerDefecteTaulaPrincipal(bool nomes_taula, uint32_t vers, uint32_t subvers);

// --- Geometry and topology fields ------------------------------------------------------

constexpr uint8_t UNITATS_GEOTOPO_CAP = 0;
constexpr uint8_t UNITATS_GEOTOPO_CAPA = 1;
constexpr uint8_t UNITATS_GEOTOPO_QUADRAT = 2;

struct CampGeoTopo {
    uint8_t codi;
    const char* clau;        // key of [GEOMETRIA_I_TOPOLOGIA]; null for the graphic identifier
    const char* nom_defecte;  // default field name
    uint8_t tractament;       // TractamentVariable code
    uint8_t unitats;          // UNITATS_GEOTOPO_*
    uint8_t mostrar_unitats;
};
constexpr size_t NOMBRE_CAMPS_GEOTOPO = 17;
extern const std::array<CampGeoTopo, NOMBRE_CAMPS_GEOTOPO> TaulaCampsGeoTopo;
// The entry of a code, or null.
const CampGeoTopo* DonaCampGeoTopo(uint8_t codi);

// --- Stored values ---------------------------------------------------------------------------

// Variable treatment: "Categoric", "Ordinal", "QuantitatiuContinu" (case
// ignored) as 1, 2, 3; an unknown value gives a warning and the default, an
// absent key the default.
uint8_t LlegeixTractamentVariableREL(const std::string& seccio, const std::string& clau, const std::string& rel,
                                     uint8_t defecte);
// The name of a treatment code, or empty.
std::string DonaNomTractamentVariable(uint8_t codi);

// The -SEPARA- text of a section, its line breaks as CR LF and always ending
// with CR LF; none when the key is missing.
std::optional<std::string> LlegeixTextSeparaREL(const std::string& seccio, const std::string& rel);
// The stored form of a separator text: one line (trailing line break dropped;
// "<html>" texts with line marks, others with escape sequences).
std::string DonaTextSeparaEmmagatzemat(std::string text);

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
