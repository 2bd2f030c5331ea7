// The JPEG library's objects as carriers of the suite's image codecs: the
// error manager every object of the suite carries, with its add-on message
// table, and the two module kinds through which a codec plugs into an object
// (a source that feeds rows to a compression object, a destination that takes
// rows from a decompression object).
//
// A fatal error of the library, or of a codec raised through it, shows its
// message (with the file's name) and jumps back to the recovery point that the
// public function driving the object set with setjmp; that function destroys
// the object, closes what it opened and returns its failure. No frame between
// the recovery point and a codec holds an object with a destructor: a codec's
// state lives in its object's pools.
#pragma once
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <new>
#include <type_traits>

#include <jpeglib.h>
#include <jerror.h>  // the library's message codes, raised by symbolic name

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
void CreaObjecteDescompressioJPEG(jpeg_decompress_struct* objecte, GestorErrorsJPEG* gestor, const char* nom);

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
void EmetTracaJPEG(j_common_ptr objecte, int codi, int p1 = 0, int p2 = 0, int p3 = 0);

// --- Module kinds ----------------------------------------------------------------

struct ModulFontJPEG;
using OperacioFontJPEG = void (*)(j_compress_ptr objecte, ModulFontJPEG* modul);
// The number of rows placed in FilesMostres; 0: none could be given.
using LectorFilesFontJPEG = JDIMENSION (*)(j_compress_ptr objecte, ModulFontJPEG* modul);

// Source of a compression object. A module is allocated in its object's image
// pool and lives until the object is destroyed.
struct ModulFontJPEG {
    OperacioFontJPEG ComencaEntrada;
    LectorFilesFontJPEG LlegeixFiles;
    OperacioFontJPEG AcabaEntrada;
    std::FILE* FitxerEntrada;  // the caller's, opened and closed by it
    JSAMPARRAY FilesMostres;
    JDIMENSION AlcadaFilesMostres;
};

struct ModulDestiJPEG;
using OperacioDestiJPEG = void (*)(j_decompress_ptr objecte, ModulDestiJPEG* modul);
using EscriptorFilesDestiJPEG = void (*)(j_decompress_ptr objecte, ModulDestiJPEG* modul, JDIMENSION files);

// Destination of a decompression object, allocated and living as a source.
struct ModulDestiJPEG {
    OperacioDestiJPEG ComencaSortida;
    EscriptorFilesDestiJPEG EscriuFiles;
    OperacioDestiJPEG AcabaSortida;
    std::FILE* FitxerSortida;  // the caller's, opened and closed by it
    JSAMPARRAY FilesMostres;
    JDIMENSION AlcadaFilesMostres;
};

// A module record of type T, value-initialised, in the object's image pool.
// Nothing runs its destructor: the pool is freed with the object.
template <class T>
T* CreaModulJPEG(j_common_ptr objecte)
{
    static_assert(std::is_trivially_destructible_v<T>);
    void* lloc = (*objecte->mem->alloc_small)(objecte, JPOOL_IMAGE, sizeof(T));
    return new (lloc) T{};
}

// Has the memory manager make the object's virtual arrays (a driver calls it
// when no library start call does it for it).
inline void RealitzaMatriusVirtualsJPEG(j_common_ptr objecte)
{
    (*objecte->mem->realize_virt_arrays)(objecte);
}

// Size in bytes of an open file when it is a regular file (to bound what a
// header claims), else -1.
int64_t DonaMidaFitxerObertJPEG(std::FILE* fitxer);
