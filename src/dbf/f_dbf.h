// DBF tables (dBASE III): the header and field descriptors as the suite reads
// and writes them, the table descriptor with its fields, the open and close
// discipline of table files with the change stamp, creating tables and
// writing their headers, changing the field array (with the rewrite of the
// records), comparing and copying descriptors, date cells, display widths,
// field names and the tables of topology files.
//
// File layout (little-endian): a 32-byte header, one 32-byte descriptor per
// field, the byte 0x0D, then the records at the header length, each a
// deletion byte and the fields as fixed-width text. No end-of-file byte is
// written.
//
// Visual FoxPro tables (version 0x30, 0x31) keep a 263-byte back-link
// between the terminator and the first record: their field descriptors end
// at the 0x0D terminator, not where the header length would put them.
//
// A table whose language byte is 0 takes its code page from a .cpg file
// beside it when that names 1252, 850 or UTF-8 (GDAL, pyshp and QGIS write
// such tables); otherwise 850 stands, as for any unknown byte.
//
// A header read from a file is checked against the file before it is used:
// header length at least 33, every field descriptor and every record inside
// the file, record length equal to one plus the widths. A table that fails is
// refused with message 128 and no descriptor.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/qualitat.h"
#include "general/estadistica.h"
#include "general/fitxers.h"
#include "general/jocarac.h"

struct BD4;
struct DescriptorCampDBF;

inline constexpr size_t MIDA_CAPCALERA_DBF = 32;
inline constexpr size_t MIDA_DESCRIPTOR_CAMP_DBF = 32;
inline constexpr size_t MAX_NOM_CAMP_DBF = 10;
inline constexpr size_t MAX_DESCRIPCIO_CAMP_DBF = 255;
inline constexpr size_t MAX_UNITATS_CAMP_DBF = 65;
inline constexpr uint8_t FI_CAPCALERA_DBF = 0x0D;
inline constexpr uint16_t CAMP_DBF_INEXISTENT = 0xFFFF;
// The code page of a table whose .cpg names UTF-8.
inline constexpr int JOC_CARAC_UTF8 = 65001;
inline constexpr int NOMBRE_IDIOMES_DESCRIPCIO = 4;

// Row argument of the accessors: the table's own fields.
inline constexpr int FILA_TAULA_PRINCIPAL = -1;

// Display modes of a field.
inline constexpr uint8_t MODE_CAMP_OCULT = 0;
inline constexpr uint8_t MODE_CAMP_VISIBLE = 1;
inline constexpr uint8_t MODE_CAMP_ASSOCIAT_REL1 = 2;
inline constexpr uint8_t MODE_CAMP_AMB_JOINS = 3;
inline constexpr uint8_t MODE_CAMP_VISIBLE_2 = 4;

// Variable treatments.
inline constexpr uint8_t TRACTAMENT_NO_POSAT = 0;
inline constexpr uint8_t TRACTAMENT_CATEGORIC = 1;
inline constexpr uint8_t TRACTAMENT_ORDINAL = 2;
inline constexpr uint8_t TRACTAMENT_QUANTITATIU_CONTINU = 3;

// The sorted keys of an associated or joined table, found by binary search.
// Text keys ('C', 'D', 'L') are the key field's raw bytes of its full width,
// each ended by a NUL in one block and sorted by bytes; 'N' keys are values,
// a blank key counting 1e300. Record numbers count from 0. Once built a cache
// never changes, so fields and joined tables share it safely.
struct EntradaClauTextRelacional {
    uint32_t registre;
    const char* text;  // inside the cache's block
};
struct EntradaClauNumericaRelacional {
    uint32_t registre;
    double valor;
};
struct CauClausRelacional {
    char tipus = 'C';  // the type of the key field
    uint8_t amplada = 0;
    std::vector<char> bloc;  // n x (width + 1) bytes for text keys
    std::vector<EntradaClauTextRelacional> textos;
    std::vector<EntradaClauNumericaRelacional> valors;

    CauClausRelacional() = default;
    CauClausRelacional(const CauClausRelacional&) = delete;  // the entries point into the block
    CauClausRelacional& operator=(const CauClausRelacional&) = delete;
    size_t Nombre() const { return tipus == 'N' ? valors.size() : textos.size(); }
};
using CauClausCompartida = std::shared_ptr<const CauClausRelacional>;

inline constexpr int16_t CAMP_PROPIETARI_ASSOCIADA = -1;

// The old-form associated table of a relational field (mode 2). The file is
// open only while the table is read; the field whose index is CampPropietari
// (or the field itself, -1) holds the file and its stamp. A copy never shares
// the open file.
struct TaulaAssociadaREL1 {
    std::string NomFitxer;  // absolute
    std::FILE* pfitxer = nullptr;
    SegellFitxer segell;
    int16_t CampPropietari = CAMP_PROPIETARI_ASSOCIADA;
    uint32_t nRegistres = 0;
    uint16_t BytesPerRegistre = 0;
    uint16_t ncamps = 0;
    std::vector<DescriptorCampDBF> Camp;
    uint16_t OffsetPrimerRegistre = 0;
    uint16_t CampClau = 0;  // the AssociatRel field
    CauClausCompartida CauClaus;
    uint8_t PucFerCercaBinaria = 0;
    uint8_t CodiJocCaracters = 0;
    int JocCaracCpg = 0;                        // as in DescriptorTaulaDBF
    mutable bool SubstitucioInformada = false;  // characters 1252 lacks already reported

    TaulaAssociadaREL1();
    TaulaAssociadaREL1(const TaulaAssociadaREL1&);
    TaulaAssociadaREL1(TaulaAssociadaREL1&&) noexcept;
    TaulaAssociadaREL1& operator=(const TaulaAssociadaREL1&);
    TaulaAssociadaREL1& operator=(TaulaAssociadaREL1&&) noexcept;
    ~TaulaAssociadaREL1();  // closes the file when open
};

// The joined tables of a field or band. Each handle is owned through its own
// pointer, so its address stays put while siblings are added or removed.
// Copies are deep.
class LlistaJoinsBD4 {
public:
    LlistaJoinsBD4();
    LlistaJoinsBD4(const LlistaJoinsBD4&);
    LlistaJoinsBD4(LlistaJoinsBD4&&) noexcept;
    LlistaJoinsBD4& operator=(const LlistaJoinsBD4&);
    LlistaJoinsBD4& operator=(LlistaJoinsBD4&&) noexcept;
    ~LlistaJoinsBD4();

    size_t size() const { return elements_.size(); }
    bool empty() const { return elements_.empty(); }
    BD4& operator[](size_t i) { return *elements_[i]; }
    const BD4& operator[](size_t i) const { return *elements_[i]; }
    BD4* Punter(size_t i) const { return elements_[i].get(); }
    void clear();
    void Afegeix(std::unique_ptr<BD4> bd);
    void Elimina(size_t i);

private:
    std::vector<std::unique_ptr<BD4>> elements_;
};

struct DescriptorCampDBF {
    std::string NomCamp;  // at most 10 characters
    char TipusCamp = 'C';
    uint8_t DecimalsCamp = 0;
    uint8_t BytesPerCamp = 0;     // width
    uint16_t BytesAcumulats = 0;  // offset in the record; 1 for the first field
    std::optional<std::string> separador;  // -SEPARA- text shown before the field
    std::array<std::string, NOMBRE_IDIOMES_DESCRIPCIO> DescripcioCamp;
    uint8_t ModeCamp = MODE_CAMP_VISIBLE;
    uint8_t simbolitzable = 1;
    uint8_t MarcaEnllacREL1 = 0;
    int32_t EsHipervincle = 0;
    uint8_t marca = 0;  // 2: descriptions taken over from a higher hierarchy level
    TaulaAssociadaREL1 associada;  // mode 2
    LlistaJoinsBD4 join;           // joined tables, mode 3
    uint8_t TractamentVariable = TRACTAMENT_NO_POSAT;
    std::string unitats;  // at most 65 characters
    uint8_t MostrarUnitats = 0;
    ArbreQualitat qualitat;
    uint8_t AmpladaDesitjada = 0;
    std::array<uint8_t, 4> reserved_1{};   // descriptor bytes 12-15 (displacement)
    std::array<uint8_t, 13> reserved_2{};  // descriptor bytes 18-30
    uint8_t MDX_camp = 0;                  // descriptor byte 31
    uint8_t TipusCampGeoTopo = 0;
    BlocEstadisticValors estadistics;

    DescriptorCampDBF();
    DescriptorCampDBF(const DescriptorCampDBF&);
    DescriptorCampDBF(DescriptorCampDBF&&) noexcept;
    DescriptorCampDBF& operator=(const DescriptorCampDBF&);
    DescriptorCampDBF& operator=(DescriptorCampDBF&&) noexcept;
    ~DescriptorCampDBF();
};

// One table. Its file is closed between operations (pfitxer null); a copy
// never shares the open file.
struct DescriptorTaulaDBF {
    std::string NomFitxer;  // absolute path of the .dbf
    SegellFitxer segell;    // the file as last read or written
    std::string certificat;
    std::FILE* pfitxer = nullptr;
    uint8_t CodiJocCaracters = 0;  // header byte 29
    int JocCaracCpg = 0;           // the code page a .cpg names, when byte 29 is 0; 0 none
    mutable bool SubstitucioInformada = false;  // characters 1252 lacks already reported
    std::string ModeLectura;
    uint32_t nRegistres = 0;
    uint16_t BytesPerRegistre = 0;
    uint16_t ncamps = 0;
    std::vector<DescriptorCampDBF> Camp;  // ncamps descriptors
    uint16_t OffsetPrimerRegistre = 0;    // header length
    uint16_t CampIdGrafic = 0;            // ncamps: none
    int16_t CampIdEntitat = -1;
    int16_t any = 0;
    uint8_t mes = 0;
    uint8_t dia = 0;
    uint8_t versio = 0;
    std::array<uint8_t, 2> reserved_1{};
    uint8_t transaccio = 0;
    uint8_t encriptat = 0;
    std::array<uint8_t, 12> dbf_on_a_LAN{};
    uint8_t MDX_flag = 0;
    std::array<uint8_t, 2> reserved_2{};
    int16_t CampQueTeFitxerObert = -1;
    uint16_t CampRelacional = 0;  // ncamps: none
    CauClausCompartida CauClausJoin;  // of a joined table; a copy never shares it
    uint8_t PucFerCercaBinaria = 0;

    DescriptorTaulaDBF() = default;
    DescriptorTaulaDBF(const DescriptorTaulaDBF&);
    DescriptorTaulaDBF& operator=(const DescriptorTaulaDBF&);
    DescriptorTaulaDBF(DescriptorTaulaDBF&&) noexcept;
    DescriptorTaulaDBF& operator=(DescriptorTaulaDBF&&) noexcept;
    ~DescriptorTaulaDBF();  // closes the file when open
};

using TaulaDBF = std::unique_ptr<DescriptorTaulaDBF>;

// CampQueTeFitxerObert of a table that owns its file and key cache.
inline constexpr uint16_t MAX_TIPUS_NUMERADOR_CAMP_DBF = 0xFFFF;

// --- Opening and reading -------------------------------------------------

// The entry point of the other subsystems: LlegeixCapcaDBF with the REL texts.
TaulaDBF ObreTaulaDBF(const std::string& nom);
// Reads the header and field descriptors of nom with the extension ".dbf"
// (closed again afterwards); null after its message.
TaulaDBF LlegeixCapcaDBF(const std::string& nom, int amb_textos_rel);
// The header and field descriptors of the file of exactly that name, checked
// against the file; null (after its message when informa) otherwise.
TaulaDBF LlegeixCapcaFitxerDBF(const std::string& nom_absolut, int informa);
// Byte 29 of the header of an open file (0 after message 20 when a name is given).
uint8_t LlegeixCodiJocCaracDBF(std::FILE* fitxer, const char* nom);
uint8_t LlegeixCodiJocCaracFitxerDBF(const std::string& nom, int informa);
// The code page the .cpg beside a table names (1252, 850 or JOC_CARAC_UTF8),
// or 0 when there is none or it names another.
int LlegeixJocCaracCpg(const std::string& nom_dbf);
// The code page of a table's text cells, the one rule every reader of
// tables follows: the language byte's (1252 or 850), else, for a byte 0, the
// one its .cpg names (joc_cpg, 0 none), else defecte.
int DonaJocCaracDBF(uint8_t codi, int joc_cpg, int defecte = JOC_CARAC_OEM);
int DonaJocCaracTaulaDBF(const DescriptorTaulaDBF& taula, int defecte = JOC_CARAC_OEM);
int DonaJocCaracTaulaDBF(const TaulaAssociadaREL1& taula);
// A text of code page joc (DonaJocCaracDBF's) into the program's code page,
// in place. UTF-8 characters 1252 lacks become '?', reported once, naming
// the file nom, while informada is false.
std::string& ConverteixJocCaracDBFAPrograma(std::string& text, int joc, const std::string& nom, bool& informada);
// A text of the program into code page joc, in place (UTF-8 may grow).
std::string& ConverteixProgramaAJocCaracDBF(std::string& text, int joc);
// The same with a table's code page; a loss is reported once per table.
std::string& JocCaracTaulaDBFAPrograma(const DescriptorTaulaDBF& taula, std::string& text);
std::string& JocCaracTaulaDBFAPrograma(const TaulaAssociadaREL1& taula, std::string& text);
std::string& JocCaracProgramaATaulaDBF(const DescriptorTaulaDBF& taula, std::string& text);
std::string& JocCaracProgramaATaulaDBF(const TaulaAssociadaREL1& taula, std::string& text);
// The code page of new tables: 1252 when FitxersDBFEnANSI is set, else 850.
inline int DonaJocCaracDBFPerDefecte() { return FitxersDBFEnANSI ? JOC_CARAC_ANSI : JOC_CARAC_OEM; }
// Beside a new table whose cells are UTF-8 (language byte 0, code page from a
// .cpg), a .cpg that says so; nothing for any other table. 0, or 1 after
// message 40.
int EscriuCpgTaulaDBF(const DescriptorTaulaDBF& taula, const std::string& nom_dbf);
// A cell of code page joc cut to its width (never inside a UTF-8 character)
// and blank-padded.
std::string AjustaCellaDBF(std::string cella, size_t amplada, int joc);
// The record count of the header (the extension "dbf" added when missing);
// 0 after message 3 or 20.
uint32_t DonaNombreRegistresFitxerDBF(std::string nom);

// --- Files of an open table ----------------------------------------------

// Row -1 opens the table's file; the row of a relational field (mode 2)
// opens its associated table's file, held by the field that owns it.
int ObreFitxerDBF(DescriptorTaulaDBF& taula, int fila);  // 0 opened, 1 not
int ObreFitxerDBFSiNoHaCanviat(DescriptorTaulaDBF& taula, int fila, int informa);
// Opens again, reloading the descriptor when the file changed. 0 / 1.
int RecarregaTaulaDBFSiHaCanviat(TaulaDBF& taula, int fila);
void Tanca_Una_BaseDeDades(DescriptorTaulaDBF& taula, int fila);
void TancaFitxersTaulaDBF(DescriptorTaulaDBF& taula);

// --- Writing the header ----------------------------------------------------

// Header, field descriptors and terminator: 1 written, 0 not. A new file (or
// one that cannot be read) is made whole through the file-replacement
// routine; it is then open "r+b" after the header when the caller had it
// open, closed otherwise.
int DesaCapcaDBF(DescriptorTaulaDBF& taula, int fitxer_nou, int informa);
int EscriuCapcaDBF(DescriptorTaulaDBF& taula, const char* nom_nou, int informa);
// The bytes EscriuCapcaDBF writes (the offsets, record length and date
// recomputed first), for a writer that makes the whole table in one
// replacement; none when the lengths pass their 16 bits. With conserva the
// version, date and language byte stay as the descriptor holds them.
std::optional<std::string> DonaBytesCapcaDBF(DescriptorTaulaDBF& taula, bool conserva = false);
bool EscriuDataDBF(DescriptorTaulaDBF& taula);
int EscriuNombreRegistresDBF(DescriptorTaulaDBF& taula);  // 1 / 0

// --- Creating and changing descriptors -------------------------------------

TaulaDBF CreaDescriptorTaulaDBFBuit(uint16_t n);
TaulaDBF CreaTaulaDBF(uint16_t n);
std::vector<DescriptorCampDBF> CreaVectorCampsDBF(uint16_t n);
void PosaValorsPerDefecteCampDBF(DescriptorCampDBF& camp);
void InicialitzaCampDBF(DescriptorCampDBF& camp, const std::string& nom, const char* descripcio, char tipus,
                        uint8_t amplada, uint8_t decimals, uint8_t mode);
void CalculaDesplacamentsCampsDBF(DescriptorTaulaDBF& taula);
int CanviaNombreCampsDBF(DescriptorTaulaDBF& taula, uint16_t n);       // 1 / 0
int EliminaDescriptorCampDBF(DescriptorTaulaDBF& taula, uint16_t i);   // 0 / 1
// Width and decimals of field i, the records rewritten through the
// file-replacement routine. 0 done, 1 failed (the table as it was). A number
// narrowed so that one of its values would read as another number is refused
// with message 9104 and the table is left whole.
int CanviaMidaCampDBF(DescriptorTaulaDBF& taula, uint16_t i, uint8_t amplada, uint8_t decimals, int valida);
// The cell of a field whose width changes: texts and logicals keep their
// left part and are padded with blanks, numbers keep their right part.
std::string DonaCellaAmbNovaMida(char tipus, std::string_view cella, size_t amplada);
// The table's header date becomes today.
void PosaDataAvuiTaulaDBF(DescriptorTaulaDBF& taula);

// Reads the records of a table's file while it is rewritten; reading records
// in increasing order seeks nothing.
class LectorRegistresDBF {
public:
    LectorRegistresDBF(std::FILE* fitxer, uint64_t inici, size_t llarg, uint32_t nombre)
        : fitxer_(fitxer), inici_(inici), llarg_(llarg), nombre_(nombre) {}
    // Record j (below the count) into buffer, llarg bytes; false on a read error.
    bool Llegeix(uint32_t j, char* buffer);
    bool Error() const { return error_; }
    uint32_t Nombre() const { return nombre_; }
    size_t Llarg() const { return llarg_; }

private:
    std::FILE* fitxer_;
    uint64_t inici_;
    size_t llarg_;
    uint32_t nombre_;
    int64_t seguent_ = -1;
    bool error_ = false;
};
// Writes the records of the new table; false on a write (or read) error.
using EscriptorRegistresDBF = std::function<bool(LectorRegistresDBF& vells, std::FILE* nou)>;

// Writes a table afresh through the file-replacement routine: the header of
// `nova` (its header length and offsets worked out here, the bytes the old
// file kept between its descriptors and its first record carried over), then
// the records the writer gives, which must be nova.nRegistres records of
// nova's length. The old file, when there is one, is read through the
// reader. `desti` empty: the table's own file, and on success the table
// becomes `nova`. 0 done; 1 after message 19 or 24 (or the header's), every
// file as it was.
int ReescriuTaulaDBF(DescriptorTaulaDBF& taula, DescriptorTaulaDBF nova, const EscriptorRegistresDBF& escriu,
                     const std::string& desti = {});
void AlliberaCampDBF(DescriptorCampDBF& camp);
int FesNomCampUnic(DescriptorCampDBF& camp, const DescriptorTaulaDBF& taula);  // 0, 1, 2
int NormalitzaNomCampDBF(std::string& nom);                                      // flags 1 | 2 | 4

// --- Accessors (fila: FILA_TAULA_PRINCIPAL, or a relational field of mode 2
// for the fields of its associated table; any other row gives nothing) ------

// The associated table of a relational row, or null.
const TaulaAssociadaREL1* DonaTaulaAssociadaDBF(const DescriptorTaulaDBF& taula, int fila);
// The field that owns the file of a relational row's associated table.
TaulaAssociadaREL1* DonaTaulaAssociadaPropietariaDBF(DescriptorTaulaDBF& taula, int fila);

uint16_t DonaIndexCampDBF(const DescriptorTaulaDBF& taula, int fila, const std::string& nom);
std::string DonaNomFitxerTaulaDBF(const DescriptorTaulaDBF& taula, int fila);
const DescriptorCampDBF* DonaDescriptorCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i);
char DonaTipusCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i);
uint8_t DonaMidaCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i);
uint8_t DonaDecimalsCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i);
uint16_t DonaDesplacamentCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i);
int32_t DonaEsHipervincleCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i);
std::string DonaNomCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i, int converteix);
std::string DonaDescripcioCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i, int converteix,
                                  int idioma);
std::string DonaDescripcioCruaCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i, int converteix,
                                      int idioma);
int EsTipusCampDBFAdmes(char tipus);
// 3 (quantitative) for 'N', 1 (categorical) for any other type.
uint8_t DonaTractamentPerDefecte(char tipus);
uint16_t DonaIndexCampGeoTopo(const DescriptorTaulaDBF& taula, uint8_t codi);

// --- Copy, compare, free -----------------------------------------------------

// Flags of the comparisons.
inline constexpr unsigned COMPARA_DBF_ESTRUCTURA = 1;
inline constexpr unsigned COMPARA_DBF_TEXTOS = 2;
inline constexpr unsigned COMPARA_DBF_AMB_ID_GRAFIC = 4;
inline constexpr unsigned COMPARA_DBF_INFORMA = 8;

int CopiaTaulaDBF(DescriptorTaulaDBF& desti, const DescriptorTaulaDBF& font);  // 0 / 1
int CopiaCampDBF(DescriptorCampDBF& desti, const DescriptorCampDBF& font);     // 0 / 1
int ComparaTaulesDBF(const DescriptorTaulaDBF* a, const DescriptorTaulaDBF* b, unsigned flags);
int ComparaCampsDBF(const DescriptorCampDBF* a, const DescriptorCampDBF* b, unsigned flags);
void AlliberaCampsTaulaDBF(DescriptorTaulaDBF& taula);
void AlliberaTaulaDBF(TaulaDBF& taula);
void AlliberaTaulaDBFDeBD4(TaulaDBF& taula);
// Drops the join key cache of a joined table that owns it.
void AlliberaCauClausJoinDBF(const DescriptorCampDBF* camp_join, DescriptorTaulaDBF& taula);

// --- Dates, widths and names of companion tables -----------------------------

int TextADataDBF(std::string& text, int informa);  // 1 converted, 0 invalid
std::string& DataDBFaText(std::string& cella);
std::string& FormataDataCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i, std::string& cella);
void CalculaAmpladaDesitjadaCamp(DescriptorCampDBF& camp);
uint32_t DonaNombreDigits(uint32_t n);
uint8_t CalculaMidaCampNumeric(double minim, double maxim, uint8_t& decimals);
int32_t DonaExponentMaximEnters(int32_t a, int32_t b);
std::optional<std::string> DonaNomFitxerTopologiaDeREL(const std::string& nom_rel);
std::optional<std::string> DonaNomTaulaTopologia(const std::string& nom);
int EsTaulaJoinTemporal(const std::string& nom);
