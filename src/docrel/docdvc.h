// The old documentation files of layers: ".doc" (and IDRISI ".rdc") beside
// raster images, ".dvc" beside vector exchange files and ".dvt", ".dva",
// ".dvn", ".dvp" beside the topology files of points, arcs, nodes and
// polygons.
//
// Every file is a fixed sequence of key lines followed by free comment lines.
// A key line holds the key left-aligned in 12 columns, a colon, one blank and
// the value ("file title  : Rivers"); a key longer than 12 characters is
// followed by the colon directly. Writers end lines with CR LF and end the
// file with a line end; readers take LF or CR LF. Texts are in the text-file
// code page on disk (FitxersTXTEnANSI) and in the program's inside.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// --- Line format and key reader ----------------------------------------------

// Widest value of each key (characters); the writers cut values to these, so
// every file written reads back.
inline constexpr size_t MAX_FILE_TITLE = 254;
inline constexpr size_t MAX_DATA_TYPE = 13;
inline constexpr size_t MAX_FILE_TYPE = 13;
inline constexpr size_t MAX_REF_SYSTEM = 79;
inline constexpr size_t MAX_REF_UNITS = 65;
inline constexpr size_t MAX_POSN_ERROR = 19;
inline constexpr size_t MAX_RESOLUTION = 19;
inline constexpr size_t MAX_VALUE_UNITS = 65;
inline constexpr size_t MAX_VALUE_ERROR = 24;
inline constexpr size_t MAX_FLAG_VALUE = 24;
inline constexpr size_t MAX_FLAG_DEFN = 65;
inline constexpr size_t MAX_CATEGORY = 255;
inline constexpr size_t MAX_COMMENT = 255;
inline constexpr size_t MAX_ID_TYPE = 11;
inline constexpr size_t MAX_OBJECT_TYPE = 11;
inline constexpr size_t MAX_TOLERANCE = 19;
inline constexpr size_t MAX_ARC_SOURCE = 260;
inline constexpr size_t MAX_CICLAT = 260;

// Results of CercaClauDocumentacio.
inline constexpr int CLAU_DOC_TROBADA = 0;
inline constexpr int CLAU_DOC_SENSE_MEMORIA = 1;
inline constexpr int CLAU_DOC_FINAL_FITXER = 2;
inline constexpr int CLAU_DOC_ALTRA_CLAU = 3;
inline constexpr int CLAU_DOC_SENSE_BLANC = 4;

// Module state: the name the key messages show in parentheses (set by each
// reader for its call), and whether this run has added its history pair.
struct EstatDocDvcT {
    std::string FitxerDocumentacioEnLectura;
    unsigned char ComentariComandaAfegit = 0;
};
extern EstatDocDvcT EstatDocDvc;
void ReiniciaDocDvc();  // tests

// Finds the next key line: empty lines are skipped, the key is compared from
// the first column with case counting, a shorter beginning of the key before
// the colon matches too, and anything between the key and the colon is
// skipped. A null key only looks for the colon. Mode 0 reports nothing, 1
// every failure, 2 all but CLAU_DOC_SENSE_BLANC. On CLAU_DOC_TROBADA the
// stream stands at the value; on CLAU_DOC_SENSE_BLANC right after the colon.
int CercaClauDocumentacio(std::FILE* f, const char* clau, int mode);
// The value of the next key: the rest of its line without its end and without
// trailing blanks and tabs; mida counts a terminating zero, so at most mida - 1
// characters are taken. 0, or 1 (message 405 with the limits in modes 1 and
// 2) when the key is not there, nothing is left or the value is too long.
int LlegeixClauDocumentacio(std::string& desti, size_t mida, std::FILE* f, const char* clau, int mode);
// Appends the table of the widest values to a message text.
std::string& EscriuLimitsDocumentacio(std::string& text);
// Reads the rest of the current line whole, without its line end (CR LF, LF or
// CR); false at the end of the file with nothing read.
bool LlegeixLiniaDocumentacio(std::FILE* f, std::string& linia);

// --- Raster documentation ----------------------------------------------------

// Cell types as the documentation names them (TipusCella), and the one
// without a name: a bit image stored as one stream with no padding per row.
inline constexpr int8_t TIPUS_CELLA_DOC_BIT_CONTINU = 10;

// One band of a raster. Texts are the program's code page; unset reals are
// +-1e300. Categories.size() is LegendCats; an entry may be null.
struct DocumentacioRaster {
    std::string FileTitle;      // "file title"
    std::string DataType;       // "data type": "byte", "integer-RLE", ...
    int16_t MidaCellaAmbSigne = 0;  // bytes per cell, negative for run-length and compressed types
    uint8_t MidaCella = 0;      // bytes per cell
    int8_t TipusCella = 0;      // the raster file's cell type held signed (-1 for byte-RLE)
    int16_t FileType = 0;       // 1 binary, 2 ascii, 3 packed
    int32_t Columns = 0;
    int32_t MidaFila = 0;       // bytes of one row; 0 for run-length and continuous-bit images
    int32_t Rows = 0;
    std::string RefSystem;      // "ref. system"
    std::string RefUnits;       // "ref. units"
    float UnitDist = 0;         // "unit dist."
    double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
    double CostatCellaX = 0, CostatCellaY = 0;
    std::string PosnError;      // "pos'n error"
    std::string Resolution;     // "resolution"
    double MinValue = 0, MaxValue = 0;
    std::string ValueUnits;     // "value units"
    std::string ValueError;     // "value error"
    std::string FlagValue;      // the NODATA value as text, or a word such as "none"
    unsigned char FlagValueEsNumeric = 0;  // 1 when FlagValue holds the band's NODATA
    std::string FlagDefn;       // "flag def'n"
    int32_t LegendCats = 0;     // "legend cats"
    std::vector<std::optional<std::string>> Categories;
    std::string Comments;       // the comment lines, each ended by LF
};

// Reads the documentation of a raster: the name's extension chooses the file
// (none, "doc" or "img": NAME.doc; "rdc" or "rst": NAME.rdc, IDRISI form with
// a "file format" line first). Null after a message, or with no message when
// the file does not open.
std::unique_ptr<DocumentacioRaster> LlegeixDocumentacio_DOC(const std::string& nom);
// Writes the record as the documentation of the name (none, "doc", "img",
// "gif" and the other image extensions: NAME.doc; "rdc", "rst": NAME.rdc; any
// other extension is the file's own). Fills an empty Resolution and adds the
// history pair to Comments. 0 written; 1 empty name; 3 the file cannot be
// made; 4 write error or a file type it does not know (the old file stays).
int EscriuDocumentacio_DOC(DocumentacioRaster& doc, const std::string& nom);

// TipusCella, MidaCella and MidaCellaAmbSigne from DataType: 0, or 1 for a
// name not in the table (the record unchanged).
int InterpretaTipusDada_DOC(DocumentacioRaster& doc);
// DataType from TipusCella: 0, or 1 for a code without a name.
int PosaNomTipusDada_DOC(DocumentacioRaster& doc);
// Characters any value of the band needs (at most 20); minim and maxim
// replace MinValue and MaxValue when set.
int DonaAmpladaValors_DOC(const DocumentacioRaster& doc, double minim, double maxim, uint8_t decimals);
// 1 when both records describe the same grid, else 0.
int TenenMateixaGeometria_DOC(const DocumentacioRaster& a, const DocumentacioRaster& b, int compara_costats);
std::unique_ptr<DocumentacioRaster> CopiaDocumentacio_DOC(const DocumentacioRaster& doc);
void AlliberaCategories_DOC(DocumentacioRaster& doc);
void AlliberaComentaris_DOC(DocumentacioRaster& doc);
void AlliberaDocumentacio_DOC(std::unique_ptr<DocumentacioRaster>& doc);
// Appends "comment     : " and the text (cut to 251 characters and "..." when
// longer than 255) as a new line; a null text changes nothing. 0.
int AfegeixLiniaComentari_DOC(std::string& comentaris, std::optional<std::string_view> text);
int AfegeixComentari_DOC(DocumentacioRaster& doc, std::optional<std::string_view> text);
// Adds the history pair ("Command" and the date, then "   -> " and the
// running program) unless this run already added it and the comments hold it.
int AfegeixComentariComanda(std::string& comentaris);
// A title shorter than 255 characters as it is, else its first 251 and "...".
int AssignaTitol_DOC(std::string& titol, std::string_view text);
int PosaValorNODATA_DOC(DocumentacioRaster& doc, double valor);

// --- Vector documentation ----------------------------------------------------

// A vector layer or one of its topology files. Ciclats: the polygon files
// built from these arcs (".dva" only), each with its extension ".pol".
struct DocumentacioVector {
    std::string FileTitle;
    std::string IdType;             // "integer", "long", "real" or "string"
    int16_t TipusIdentificador = 0; // 2 integer or long, 4 real, 0 string
    int16_t FileType = 0;           // 1 binary, 2 ascii, 3 TopPolBinary
    std::string ObjectType;         // "point", "arc", "node", "polygon" or as read
    std::string RefSystem;
    std::string RefUnits;
    float UnitDist = 0;
    double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
    std::string PosnError;
    std::string Resolution;
    std::string Tolerance;          // topology files
    std::string ArcSource;          // ".dvp": the arcs file, with ".arc"
    std::vector<std::string> Ciclats;
    std::string Comments;
};

// The documentation extension of a layer extension ("pnt" ".dvt", "arc"
// ".dva", "nod" ".dvn", "pol" ".dvp", "img" ".doc"; with or without the dot,
// case ignored); "" for any other.
std::string DonaExtensioDocumentacio(std::string_view extensio);

// Reads NAME's documentation; the kind comes from the extension argument when
// it is not blank, else from the name's extension. Null after a message, or
// with no message when the file does not open.
std::unique_ptr<DocumentacioVector> LlegeixDocumentacio_DVC(const std::string& nom,
                                                            std::optional<std::string_view> extensio);
// 0 written; 1 empty name; 3 the file cannot be made; 4 write error or a file
// type it does not know; 5 an extension of no documentation kind (message 11).
int EscriuDocumentacio_DVC(DocumentacioVector& doc, const std::string& nom,
                           std::optional<std::string_view> extensio);
std::unique_ptr<DocumentacioVector> CreaDocumentacio_DVCDeDOC(const DocumentacioRaster& doc);
// tipus: a data-type name, "auto" (codes and row size left 0) or none.
std::unique_ptr<DocumentacioRaster> CreaDocumentacio_DOCDeDVC(const DocumentacioVector& doc, double costat,
                                                              std::optional<std::string_view> tipus);
std::unique_ptr<DocumentacioVector> CopiaDocumentacio_DVC(const DocumentacioVector& doc);
void AlliberaComentaris_DVC(DocumentacioVector& doc);
void AlliberaCiclats_DVC(DocumentacioVector& doc);
void AlliberaDocumentacio_DVC(std::unique_ptr<DocumentacioVector>& doc);
int AfegeixComentari_DVC(DocumentacioVector& doc, std::optional<std::string_view> text);
// The lines that name the topology tolerances a program used: precision
// always, the others when not 0. 0.
int AfegeixComentariTolerancies(std::string& comentaris, float precisio, float pseudogen, float arcs,
                                float escurcades, float nodes, float allargades);
int AssignaTitol_DVC(DocumentacioVector& doc, std::string_view text);
// 0 added or already listed (the same file under any form of its name).
int AfegeixCiclat_DVC(DocumentacioVector& doc, const std::string& nom);
// 0; an index outside the list changes nothing.
int TreuCiclat_DVC(DocumentacioVector& doc, size_t index);
// Records in the arcs' ".dva" that the polygon layer was built from them. 0 or 1.
int AfegeixCiclatAArcs(const std::string& arcs, const std::string& poligons);
// Gives a layer a copy of another layer's documentation. 0 or 1.
int CopiaDocumentacioCapa(const std::string& desti, std::string_view extensio_desti, const std::string& font,
                          std::string_view extensio_font);
int CopiaDocumentacioNodsAPunts(const std::string& punts, const std::string& nodes);

// --- Single keys and defaults ------------------------------------------------

// The value of the ocurrencia-th (from 1) key line of LAYER+EXT that begins
// with the key, read from its 15th character. 0 found; 1 the file does not
// open (message 3); 2 not found (the default in the value).
int LlegeixValorClauDocumentacio(const std::string& capa, const std::string& extensio, const std::string& clau,
                                 std::string& valor, const std::string& defecte, uint16_t ocurrencia);
// Replaces that line by "%-12s: %s", or appends one when there is none; every
// other line stays as it was. 0 done, 1 failure.
int CanviaValorClauDocumentacio(const std::string& capa, const std::string& extensio, const std::string& clau,
                                const std::string& valor, uint16_t ocurrencia);
// Sets the first line of the file that begins with the key (or appends it),
// making the file when missing. 1 written, 0 failure (messages when informa).
int EscriuClauDocumentacio(const std::string& fitxer, const std::string& clau, const std::string& valor,
                           int informa);
// Bit 0 of the options: a different new text goes before " / " and the old one.
inline constexpr unsigned POSA_CATEGORIA_AFEGINT = 1;
// 0; 1 negative index; 2 out of memory.
int PosaCategoria_DOC(DocumentacioRaster& doc, std::string_view text, int32_t index, unsigned opcions);
// The installation's reference system and units (Metrica RefSystem and
// RefUnits), "plane" and "pixels" for a small extent of a UTM system in m. 0.
int DonaSistemaReferenciaPerDefecteDocumentacio(std::string& sistema, std::string& unitats, double MinX,
                                                double MaxX, double MinY, double MaxY);
int PosaSistemaReferenciaPerDefecte_DOC(DocumentacioRaster& doc);
int PosaSistemaReferenciaPerDefecte_DVC(DocumentacioVector& doc);
