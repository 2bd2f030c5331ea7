// The suite's bridge to the JPEG library: the error manager that every
// library object of the suite carries (with its add-on message table), the
// header queries and row readers and writers of JPEG files, and the GIF and
// BMP row readers and writers and palettes, whose codecs are modules
// (modul_jpeg.h) driven inside library objects that never code JPEG data.
//
// A fatal error of the library, or of a codec raised through it, shows its
// message with the file's name and jumps back to the recovery point that the
// public function driving the object set; that function destroys the object
// and returns its failure. A reader or writer whose object failed gives no
// further rows and is only closed.
#pragma once
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include <jerror.h>  // the library's message codes, raised by symbolic name

#include "imatges/biblioteca_jpeg.h"

struct FontGIF;
struct DestiGIF;
struct MetaDadesCapa;
struct FontBMP;
struct DestiBMP;

// Codes of the add-on table (texts in MissatgesAfegitsJPEG).
enum CodiMissatgeAfegitJPEG : int {
    PRIMER_MISSATGE_AFEGIT_JPEG = 1000,
    BMP_MAPA_COLORS_NO_ADMES = 1001,
    BMP_NOMES_8_I_24_BITS = 1002,
    BMP_LONGITUD_CAPCALERA = 1003,
    BMP_PLANS_NO_1 = 1004,
    BMP_SORTIDA_NO_GRIS_NI_RGB = 1005,
    BMP_COMPRIMIT = 1006,
    BMP_NO_COMENCA_AMB_BM = 1007,
    BMP_TRACA_24_BITS = 1008,
    BMP_TRACA_8_BITS = 1009,
    BMP_TRACA_OS2_24_BITS = 1010,
    BMP_TRACA_OS2_8_BITS = 1011,
    GIF_SORTIDA_CONFOSA = 1012,
    GIF_MIDA_CODI_FALSA = 1013,
    GIF_SORTIDA_NO_GRIS_NI_RGB = 1014,
    GIF_MASSA_POQUES_IMATGES = 1015,
    GIF_NO_ES_GIF = 1016,
    GIF_TRACA_IMATGE = 1017,
    GIF_TRACA_VERSIO = 1018,
    GIF_TRACA_EXTENSIO = 1019,
    GIF_TRACA_PIXELS_NO_QUADRATS = 1020,
    GIF_DADES_CORRUPTES = 1021,
    GIF_CARACTER_FALS = 1022,
    GIF_FINAL_PREMATUR = 1023,
    GIF_SENSE_BITS = 1024,
    TARGA_NO_COMPILAT = 1025,
    MAPA_COLORS_INVALID = 1026,
    MASSA_ENTRADES_MAPA_COLORS = 1027,
    UNGETC_FALLAT = 1028,
    FORMAT_ENTRADA_DESCONEGUT = 1029,
    FORMAT_SORTIDA_NO_ADMES = 1030,
    DARRER_MISSATGE_AFEGIT_JPEG = 1031,
};

// Texts of codes 1000 to 1031 (1000 and 1031 have none).
extern const char* const MissatgesAfegitsJPEG[32];

// The error manager of a JPEG-library object. The library's fields come first
// so that the object's error pointer reaches the rest.
struct GestorErrorsJPEG {
    jpeg_error_mgr pub;
    const char* NomFitxer;  // the caller's text (lives as long as the object); null: no name
    std::jmp_buf PuntRecuperacio;
    bool PuntRecuperacioActiu;  // set by the driver once PuntRecuperacio holds its setjmp
    // Decompression: the coded data ended (the file, or the scan at the
    // end-of-image marker) with the rows of output that it held.
    bool DadesAcabades;
    JDIMENSION FilesAmbDades;
};
static_assert(std::is_standard_layout_v<GestorErrorsJPEG>);

// Output routine of every GestorErrorsJPEG: the formatted message, then
// " (name)\n" when the manager keeps a name, shown with MostraMissatgeError.
void MostraMissatgeJPEG(j_common_ptr objecte);

// Sets up a manager and creates the object on it: standard manager with the
// output routine and the fatal exit replaced, the object, the add-on table,
// the name, trace level 0. The caller zero-initialises the object and sets the
// recovery point before calling (creation itself may fail).
void CreaObjecteCompressioJPEG(jpeg_compress_struct* objecte, GestorErrorsJPEG* gestor, const char* nom);
// When the library cannot be loaded (message 9926), creation jumps back to
// the recovery point with the object still the caller's zeroes.
void CreaObjecteDescompressioJPEG(jpeg_decompress_struct* objecte, GestorErrorsJPEG* gestor, const char* nom);
// Destroys an object given to the above, created or not (jpeg_destroy_*
// through the loaded library).
void DestrueixObjecteJPEG(jpeg_compress_struct* objecte);
void DestrueixObjecteJPEG(jpeg_decompress_struct* objecte);

// The object's manager (every object of the suite carries a GestorErrorsJPEG).
inline GestorErrorsJPEG* DonaGestorErrorsJPEG(j_common_ptr objecte)
{
    return reinterpret_cast<GestorErrorsJPEG*>(objecte->err);
}

// Raising messages through an object's manager: a fatal error (never
// returns), a warning (the first of an object is shown, the rest counted) and
// a trace message (level 1: not shown at trace level 0).
[[noreturn]] void LlencaErrorJPEG(j_common_ptr objecte, int codi, int p1 = 0, int p2 = 0);
void EmetAvisJPEG(j_common_ptr objecte, int codi, int p1 = 0);
// Back to the driver's recovery point after a failure whose message the
// caller has shown itself (never returns).
[[noreturn]] void AbandonaObjecteJPEG(j_common_ptr objecte);

// The library's memory for the large buffers of one decompression (the
// coefficients of a multi-scan image, a whole image for two-pass colour
// quantisation): JPEGMEM when set (thousands of bytes, or millions with "m"),
// else this.
inline constexpr long MEMORIA_JPEG_PER_DEFECTE = 1000L * 1000 * 1000;
// Gives an object without a JPEGMEM limit the default one.
void LimitaMemoriaJPEG(j_common_ptr objecte);
// Between jpeg_read_header (and the output parameters) and
// jpeg_start_decompress: refuses, after its message and back to the recovery
// point, an image that the file read cannot hold (Huffman coding spends at
// least one bit on each 8 x 8 block of a DC scan; arithmetic coding is only
// bound by memory) or whose large buffers pass the object's memory limit.
void ComprovaMidaJPEG(j_decompress_ptr objecte, std::FILE* fitxer);
// Right after jpeg_read_header: refuses, after message 9928 naming the file
// and back to the recovery point, an image whose colour space gives no
// planes (two components, or five and more), so that every reader of JPEG
// files gives the same answer for it.
void ComprovaEspaiColorJPEG(j_decompress_ptr objecte);
void EmetTracaJPEG(j_common_ptr objecte, int codi, int p1 = 0, int p2 = 0, int p3 = 0);


// --- Rows and palettes ------------------------------------------------------------

// The byte planes of one image row (grey or red, green, blue), the caller's,
// each at least a row of the image long. One-component images and GIF
// indices use plane 0 only.
struct PlansFila {
    uint8_t* Pla[3] = {nullptr, nullptr, nullptr};
};

// The first n samples of three planes as n pixels of 3 bytes into desti
// (which holds 3 x n bytes and overlaps none of them).
void EntrellacaPlans(const uint8_t* pla0, const uint8_t* pla1, const uint8_t* pla2, size_t n, uint8_t* desti);

// A palette of at most 256 colours as its red, green and blue arrays; the
// colour count and the transparency travel beside it.
struct PaletaRGB {
    uint8_t* Canal[3] = {nullptr, nullptr, nullptr};
};

// --- JPEG ------------------------------------------------------------------------

struct LectorFilesJPEG {
    jpeg_decompress_struct Objecte;
    GestorErrorsJPEG Gestor;
    JSAMPARRAY Fila;  // one row of output_width x output_components, image pool
    JDIMENSION FilesPerLectura;
    bool Fallat;  // the object met a fatal error and was destroyed
    std::string Nom;  // the name given at opening; the manager points at it
    // Rows the file's data held (the height while the data lasts), and the
    // rows given so far past them, which the library made up (grey).
    uint32_t FilesAmbDades;
    uint32_t FilesInventades;
};

struct EscriptorFilesJPEG {
    jpeg_compress_struct Objecte;
    GestorErrorsJPEG Gestor;
    JSAMPARRAY Fila;  // columns x 3 samples, image pool
    JDIMENSION FilesPerEscriptura;
    bool Fallat;
    std::string Nom;
};

// Header queries: 0, or 1 after message 3 (264) when the file cannot be
// opened, after the library's message when it is no readable JPEG, or after
// message 9928 when its colour space is unknown. A null output is skipped.
int DonaMidesFitxerJPEG(const std::string& nom, int* columnes, int* files, int* components);
int DonaMidesIResolucioFitxerJPEG(const std::string& nom, int* columnes, int* files, int* components,
                                  double* resolucio_x, double* resolucio_y);
int DonaResolucioFitxerJPEG(const std::string& nom, double* resolucio_x, double* resolucio_y);
// 8 for one component, 24 for three, 0 after a message when unreadable or
// unknown.
uint8_t DonaBitsPixelFitxerJPEG(const std::string& nom);
// A new description of the JPEG (bands "BW", or "R", "G", "B", of type 11;
// the envelope and cells from its world file, else 0 to columns by 0 to rows
// with cells of 1; dots per inch from its JFIF density; quality unknown): 0,
// or 1 after a message.
int CreaMetaDadesRasterDeJPEG(const std::string& nom, std::unique_ptr<MetaDadesCapa>& metadades);
// The same of a JPEG held open (read from its start, the stream the caller's),
// described under the name given.
int CreaMetaDadesRasterDeJPEG(std::FILE* fitxer, const std::string& nom, std::unique_ptr<MetaDadesCapa>& metadades);

// Components of the colour space the header declares: 1 grey; 3 RGB, YCbCr,
// CMYK and YCCK; 0 otherwise.
int DonaComponentsEspaiColorJPEG(j_decompress_ptr objecte);
int DonaComponentsLectorJPEG(const LectorFilesJPEG* lector);
// The same, for a reader whose planes are to be read (1 or 3); 0 for a
// reader that failed (its failure was told), or after message 9928 for any
// other space (which the reader's opening already refuses).
int ComprovaComponentsLectorJPEG(const LectorFilesJPEG* lector);
// Dots per inch from the JFIF density: 0 for units 1 and 2, 1 (and zeros)
// for no unit.
int DonaResolucioJFIF(j_decompress_ptr objecte, double* x, double* y);
// Points the object's standard file source at another open file.
void CanviaFitxerFontJPEG(j_decompress_ptr objecte, std::FILE* fitxer);

// Row reader over the caller's open file ("rb"). Null after a message (also
// for an unknown colour space, message 9928).
LectorFilesJPEG* ObreLectorFilesJPEG(std::FILE* fitxer, const std::string& nom);
// 0 with a row in the planes; 1 when none could be read (past the last row,
// or after a fatal error of the library), or when a plane the row fills is
// missing (one for grey, two or three for the other spaces).
int LlegeixFilaJPEG(LectorFilesJPEG* lector, const PlansFila& plans);
// The same row interleaved into desti: 1 sample a pixel when the reader gives
// one component (grey), else 3 (red, green, blue).
int LlegeixFilaJPEGEntrellacada(LectorFilesJPEG* lector, uint8_t* desti);
void TancaLectorFilesJPEG(LectorFilesJPEG* lector);
// The whole image as planes one after another (columns x rows each), from the
// reader's current row when one is given (it stays open), else from a reader
// opened and closed here; null after a message (also when the planes pass the
// reader's memory limit).
std::unique_ptr<uint8_t[]> LlegeixImatgeJPEGPlanar(std::FILE* fitxer, const std::string& nom,
                                                   LectorFilesJPEG* lector);

// Row writer to the caller's open file ("wb"); 1 component writes grey, any
// other count RGB; the quality is limited to 1..100 by the library.
EscriptorFilesJPEG* ObreEscriptorFilesJPEG(std::FILE* fitxer, const std::string& nom, int components,
                                           uint16_t qualitat, unsigned columnes, unsigned files);
// 0, or 1 when the library met a fatal error (nothing more is written).
int EscriuFilaJPEG(EscriptorFilesJPEG* escriptor, const PlansFila& plans);
// The same from an interleaved row: 1 sample a pixel for a grey writer, else 3.
int EscriuFilaJPEGEntrellacada(EscriptorFilesJPEG* escriptor, const uint8_t* fila);
// Ends the file: 0, or 1 when it could not be ended whole (a short image, a
// write error).
int TancaEscriptorFilesJPEG(EscriptorFilesJPEG* escriptor);

// --- GIF and BMP -------------------------------------------------------------------

struct LectorFilesGIF {
    jpeg_compress_struct Objecte;  // image_width, image_height: the GIF's columns and rows
    GestorErrorsJPEG Gestor;
    FontGIF* Font;
    PaletaRGB* Paleta;  // the image's palette in the image pool, or null
    uint8_t* Remapa;  // null, or 256 entries in the image pool
    int32_t NombreColors;
    int32_t TeTransparent;
    uint8_t IndexTransparent;
    bool Fallat;
    std::string Nom;
    // Rows of the stream that the file's data held (the height while the
    // data lasts), and the rows given so far that it did not hold (zeros).
    uint32_t FilesAmbDades;
    uint32_t FilesInventades;
};

struct EscriptorFilesGIF {
    jpeg_decompress_struct Objecte;  // only the carrier of the output parameters
    GestorErrorsJPEG Gestor;
    DestiGIF* Desti;
    JSAMPARRAY MapaColors;  // 3 rows of 256, a copy of the caller's palette
    int32_t NombreColors;
    int32_t TeTransparent;
    uint8_t IndexTransparent;
    bool Fallat;
    std::string Nom;
};

struct LectorFilesBMP {
    jpeg_compress_struct Objecte;
    GestorErrorsJPEG Gestor;
    FontBMP* Font;
    bool Fallat;
    std::string Nom;
};

struct EscriptorFilesBMP {
    jpeg_decompress_struct Objecte;
    GestorErrorsJPEG Gestor;
    DestiBMP* Desti;
    bool Fallat;
    std::string Nom;
};

int DonaMidesFitxerGIF(const std::string& nom, int* columnes, int* files);
// A new description of the GIF: one band "COLOR" of type 11, 0 to columns by
// 0 to rows with cells of 1; 0, or 1 after a message.
int CreaMetaDadesRasterDeGIF(const std::string& nom, std::unique_ptr<MetaDadesCapa>& metadades);
int DonaMidesIResolucioFitxerGIF(const std::string& nom, int* columnes, int* files, int* components,
                                 double* resolucio_x, double* resolucio_y);

LectorFilesGIF* ObreLectorFilesGIF(std::FILE* fitxer, const std::string& nom);
int LlegeixFilaGIF(LectorFilesGIF* lector, const PlansFila& plans);
void TancaLectorFilesGIF(LectorFilesGIF* lector);
EscriptorFilesGIF* ObreEscriptorFilesGIF(std::FILE* fitxer, const std::string& nom, const PaletaRGB& paleta,
                                         int nombre_colors, int transparent, uint8_t index_transparent,
                                         unsigned columnes, unsigned files);
int EscriuFilaGIF(EscriptorFilesGIF* escriptor, const PlansFila& plans);
int TancaEscriptorFilesGIF(EscriptorFilesGIF* escriptor);

LectorFilesBMP* ObreLectorFilesBMP(std::FILE* fitxer, const std::string& nom);
int LlegeixFilaBMP(LectorFilesBMP* lector, const PlansFila& plans);
void TancaLectorFilesBMP(LectorFilesBMP* lector);
EscriptorFilesBMP* ObreEscriptorFilesBMP(std::FILE* fitxer, const std::string& nom, unsigned columnes,
                                         unsigned files);
int EscriuFilaBMP(EscriptorFilesBMP* escriptor, const PlansFila& plans);
int TancaEscriptorFilesBMP(EscriptorFilesBMP* escriptor);

// The 30 reserved colours (R, G, B), entries 27 and 29 both black.
extern const uint8_t ColorsReservatsPaleta[30][3];

// Palettes as n consecutive R, G, B triplets: 0 when equal; else the count
// difference, 1 for one-sided transparency, the transparent-index difference,
// or the byte comparison over B's count.
int ComparaPaletes(const uint8_t* a, int n_a, int transparent_a, uint8_t index_a, const uint8_t* b, int n_b,
                   int transparent_b, uint8_t index_b);
// Makes an open GIF reader deliver indices of the target palette; always 0.
int AjustaPaletaAPaleta(LectorFilesGIF* lector, const PaletaRGB& desti, int n_desti, int transparent_desti,
                        uint8_t index_transparent_desti);

// A palette of 256 entries at most owning its colours: red at 0, green at
// 256, blue at 512.
struct PaletaRGBPropia {
    uint8_t Colors[768] = {};
    PaletaRGB Paleta{{Colors, Colors + 256, Colors + 512}};
    PaletaRGBPropia() = default;
    PaletaRGBPropia(const PaletaRGBPropia&) = delete;
    PaletaRGBPropia& operator=(const PaletaRGBPropia&) = delete;
};
// The input colours followed by the 30 reserved ones (those that do not fit
// replace near-duplicates or are left out); 0, or 1 when out of memory.
int CreaPaletaAmbColorsReservats(std::unique_ptr<PaletaRGBPropia>& sortida, unsigned& nombre,
                                 const PaletaRGB& entrada, int n_entrada, int transparent,
                                 uint8_t index_transparent);
