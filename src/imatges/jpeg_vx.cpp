/*
 * Reads and writes JPEG, GIF and BMP images a row at a time; GIF and BMP modules borrow the JPEG
 * library's objects for their memory pools and error handling. An open function makes a record
 * with a library object, its error manager and a row buffer; row calls then move samples between
 * that buffer and the caller's planes, and a close function ends the image and frees the record. A
 * fatal error jumps to the recovery point set by the running call, which destroys the object and
 * marks the record as failed, so that later row calls refuse it. Header queries follow the same
 * path with a short-lived object, and the palette functions at the end match or extend colour
 * tables.
 */
#include "imatges/jpeg_vx.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "docrel/fitxer_mon.h"
#include "docrel/metadata.h"
#include "docrel/valors_comuns_bandes.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "imatges/bmp_vx.h"
#include "imatges/gif_vx.h"
#include "imatges/modul_jpeg.h"
#include "plataforma/cataleg.h"

// --- The error manager ----------------------------------------------------------------

const char* const MissatgesAfegitsJPEG[32] = {
    nullptr,
    "Unsupported BMP colormap format",
    "Only 8- and 24-bit BMP files are supported",
    "Invalid BMP file: bad header length",
    "Invalid BMP file: biPlanes not equal to 1",
    "BMP output must be grayscale or RGB",
    "Sorry, compressed BMPs not yet supported",
    "Not a BMP file - does not start with BM",
    "%ux%u 24-bit BMP image",
    "%ux%u 8-bit colormapped BMP image",
    "%ux%u 24-bit OS2 BMP image",
    "%ux%u 8-bit colormapped OS2 BMP image",
    "GIF output got confused",
    "Bogus GIF codesize %d",
    "GIF output must be grayscale or RGB",
    "Too few images in GIF file",
    "Not a GIF file",
    "%ux%ux%d GIF image",
    "Warning: unexpected GIF version number '%c%c%c'",
    "Ignoring GIF extension block of type 0x%02x",
    "Caution: nonsquare pixels in input",
    "Corrupt data in GIF file",
    "Bogus char 0x%02x in GIF file, ignoring",
    "Premature end of GIF image",
    "Ran out of GIF bits",
    "Targa support was not compiled",
    "Color map file is invalid or of unsupported format",
    "Output file format cannot handle %d colormap entries",
    "ungetc failed",
    "Unrecognized input file format",
    "Unsupported output file format",
    nullptr,
};

// Turns the pending message code of the object into text and adds the file name when the manager
// has one: for a file a.jpg the text becomes "text (a.jpg)" and a line end. Without a name the
// library's text goes out unchanged.
void MostraMissatgeJPEG(j_common_ptr objecte)
{
    // Called by the library, which is C: no exception may leave it.
    try {
        // format_message is given no length, so the buffer must have the full size that the
        // library fixes for a message.
        char text[JMSG_LENGTH_MAX];
        (*objecte->err->format_message)(objecte, text);
        std::string missatge = text;
        const GestorErrorsJPEG* gestor = DonaGestorErrorsJPEG(objecte);
        if (gestor->NomFitxer) {
            missatge += " (";
            missatge += gestor->NomFitxer;
            missatge += ")\n";
        }
        MostraMissatgeError(missatge);
    } catch (const std::bad_alloc&) {
        MostraSenseMemoriaCataleg();
    }
}

namespace {

// The library's fatal exit, in the suite's form: the message, then back to
// the driver's recovery point, which destroys the object.
[[noreturn]] void SurtErrorJPEG(j_common_ptr objecte)
{
    (*objecte->err->output_message)(objecte);
    GestorErrorsJPEG* gestor = DonaGestorErrorsJPEG(objecte);
    // The jump runs no C++ destructors. Any function between the setjmp and this point must
    // therefore hold no local object that needs one, which is why the functions that set a
    // recovery point are small cores with plain locals.
    if (gestor->PuntRecuperacioActiu)
        std::longjmp(gestor->PuntRecuperacio, 1);
    // A driver that set no recovery point is a fault of the program.
    std::abort();
}

// The library's own emitter of messages, which ours calls first.
using EmissorMissatgesJPEG = void (*)(j_common_ptr, int);
// Gets the pointer by letting the library fill a throwaway manager and taking its emit_message,
// since PreparaGestor overwrites that field in the real one. The library must be loaded by then;
// this holds because only a manager that PreparaGestor has set up leads here.
EmissorMissatgesJPEG EmissorEstandard()
{
    static const EmissorMissatgesJPEG emissor = [] {
        jpeg_error_mgr estandard{};
        BibliotecaJPEG()->std_error(&estandard);
        return estandard.emit_message;
    }();
    return emissor;
}

// Rows of output that a decompression's data held when it ended: the iMCU
// rows of the first scan completed (a later scan has every row from the
// first one).
JDIMENSION FilesDescodificadesJPEG(j_decompress_ptr d)
{
    // In a later scan the earlier one already gave every row some data, so the whole output
    // counts. The height test also protects the division below.
    if (d->input_scan_number > 1 || d->image_height == 0)
        return d->output_height;
    // For example, 5 finished iMCU rows with a sampling factor of 2 make 5 x 2 x 8 = 80 image
    // rows. The minimum is for the last iMCU row, which can reach below the image: 7 rows of 16
    // are 112, cut to 100 in an image 100 high.
    const uint64_t files = std::min<uint64_t>(
        uint64_t{d->input_iMCU_row} * static_cast<uint64_t>(d->max_v_samp_factor) * DCTSIZE, d->image_height);
    // Scales image rows to output rows: 80 of 1000 rows become 40 when the output is 500 high. The
    // product is made in 64 bits so that it cannot overflow before the division.
    return static_cast<JDIMENSION>(files * d->output_height / d->image_height);
}

// The library's emitter, then the note of where the coded data ended: the
// end of the file (the library then makes up an end-of-image marker), or the
// scan cut short by that marker. From there on the library makes rows up.
void EmetMissatgeJPEG(j_common_ptr objecte, int nivell)
{
    (*EmissorEstandard())(objecte, nivell);
    GestorErrorsJPEG* gestor = DonaGestorErrorsJPEG(objecte);
    // Warnings have a negative level and traces do not. Only the first end of data is noted: later
    // warnings come while the library makes rows up, and would move the mark past the real data.
    // The decompressor test must come before the cast below.
    if (nivell >= 0 || !objecte->is_decompressor || gestor->DadesAcabades)
        return;
    const j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(objecte);
    const int codi = objecte->err->msg_code;
    // A marker found inside a scan can also mean damaged data in the middle of the file, after
    // which real rows may follow. So it counts as the end only when the marker is the end-of-image
    // one.
    if (codi == JWRN_JPEG_EOF || (codi == JWRN_HIT_MARKER && d->unread_marker == JPEG_EOI)) {
        gestor->DadesAcabades = true;
        gestor->FilesAmbDades = FilesDescodificadesJPEG(d);
    }
}

// Fills the manager before the object is created, because creation itself can raise an error and
// needs error_exit in place. std_error writes the whole public part, so the three replacements
// have to come after it.
void PreparaGestor(GestorErrorsJPEG* gestor)
{
    BibliotecaJPEG()->std_error(&gestor->pub);
    gestor->pub.output_message = MostraMissatgeJPEG;
    gestor->pub.error_exit = SurtErrorJPEG;
    gestor->pub.emit_message = EmetMissatgeJPEG;
    gestor->DadesAcabades = false;
    gestor->FilesAmbDades = 0;
}

// Second half of the set-up, run once the object exists. It connects the extra messages, so that a
// code between the first and last added ones is looked up in MissatgesAfegitsJPEG at its distance
// from the first.
void CompletaGestor(GestorErrorsJPEG* gestor, const char* nom)
{
    gestor->pub.addon_message_table = MissatgesAfegitsJPEG;
    gestor->pub.first_addon_message = PRIMER_MISSATGE_AFEGIT_JPEG;
    gestor->pub.last_addon_message = DARRER_MISSATGE_AFEGIT_JPEG;
    // Only the pointer is kept. The name must live as long as the object, which is why the readers
    // and writers pass the text of their own Nom.
    gestor->NomFitxer = nom;
    // The library's emitter shows a trace only when this level reaches the trace's own, so the
    // level 1 traces of EmetTracaJPEG stay silent. Warnings do not depend on it in the same way:
    // the first one is still shown.
    gestor->pub.trace_level = 0;
}

}  // namespace

// Creates the object in a fixed order: error manager, library, object, messages. The caller must
// have made its recovery point active before, since a missing library or a failed creation leaves
// through it and not through a return value.
void CreaObjecteCompressioJPEG(jpeg_compress_struct* objecte, GestorErrorsJPEG* gestor, const char* nom)
{
    // Set before anything else, because every error path finds the manager, and with it the
    // recovery point, through this pointer.
    objecte->err = &gestor->pub;
    const FuncionsJPEG* jpeg = BibliotecaJPEG();
    if (!jpeg)
        AbandonaObjecteJPEG(reinterpret_cast<j_common_ptr>(objecte));
    PreparaGestor(gestor);
    // The version and the structure size let the library check that it was built with the same
    // layout as this code; a mismatch is a fatal error instead of a corrupted object.
    jpeg->CreateCompress(objecte, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    CompletaGestor(gestor, nom);
}

// Twin of CreaObjecteCompressioJPEG for decompression, with the same order of steps and the same
// need for an active recovery point.
void CreaObjecteDescompressioJPEG(jpeg_decompress_struct* objecte, GestorErrorsJPEG* gestor, const char* nom)
{
    objecte->err = &gestor->pub;
    const FuncionsJPEG* jpeg = BibliotecaJPEG();
    if (!jpeg)
        AbandonaObjecteJPEG(reinterpret_cast<j_common_ptr>(objecte));
    PreparaGestor(gestor);
    jpeg->CreateDecompress(objecte, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    CompletaGestor(gestor, nom);
}

// An object the library never created (its memory manager null) is the
// caller's zeroes: nothing to give back, and the library may not be loaded.
void DestrueixObjecteJPEG(jpeg_compress_struct* objecte)
{
    // The library clears mem when it destroys an object, so calling this twice on the same one
    // does nothing the second time.
    if (objecte->mem)
        BibliotecaJPEG()->destroy_compress(objecte);
}

void DestrueixObjecteJPEG(jpeg_decompress_struct* objecte)
{
    if (objecte->mem)
        BibliotecaJPEG()->destroy_decompress(objecte);
}

// Raises one of the library's or the added messages as a fatal error, with up to two whole numbers
// for its format. Control goes to the recovery point, so a caller must have its state in order
// before calling it.
void LlencaErrorJPEG(j_common_ptr objecte, int codi, int p1, int p2)
{
    objecte->err->msg_code = codi;
    objecte->err->msg_parm.i[0] = p1;
    objecte->err->msg_parm.i[1] = p2;
    (*objecte->err->error_exit)(objecte);
    std::abort();  // error_exit never returns
}

// Leaves for the recovery point without showing anything, for failures whose message was already
// given or that have none from the library. LlencaErrorJPEG is the one that speaks first.
void AbandonaObjecteJPEG(j_common_ptr objecte)
{
    GestorErrorsJPEG* gestor = DonaGestorErrorsJPEG(objecte);
    if (gestor->PuntRecuperacioActiu)
        std::longjmp(gestor->PuntRecuperacio, 1);
    std::abort();
}

// Sends a warning, level -1, and returns, so the caller goes on with whatever replacement data it
// has. The library counts it and by default shows just the first of an object.
void EmetAvisJPEG(j_common_ptr objecte, int codi, int p1)
{
    objecte->err->msg_code = codi;
    objecte->err->msg_parm.i[0] = p1;
    (*objecte->err->emit_message)(objecte, -1);
}

// Needs a created object, since the limit lives in its memory manager. A positive limit that is
// already there, such as the one the library takes from JPEGMEM, is respected; zero or less is
// replaced by the default.
void LimitaMemoriaJPEG(j_common_ptr objecte)
{
    if (objecte->mem->max_memory_to_use <= 0)
        objecte->mem->max_memory_to_use = MEMORIA_JPEG_PER_DEFECTE;
}

namespace {

// Megabytes (of a million bytes, as JPEGMEM counts them), rounded up or down.
unsigned long long MegabytesAmunt(uint64_t bytes) { return (bytes + 999999) / 1000000; }
// Rounding the need up and the limit down keeps the message coherent: 1500001 bytes against a
// limit of 1500000 read as 2 MB against 1 MB, never as two equal figures.
unsigned long long MegabytesAvall(uint64_t bytes) { return bytes / 1000000; }

const char* NomObjecteJPEG(j_common_ptr objecte)
{
    const char* nom = DonaGestorErrorsJPEG(objecte)->NomFitxer;
    return nom ? nom : "";
}

// Message 9922 for the bytes that a decompression would need.
void MostraMemoriaJPEGExcedida(j_common_ptr objecte, uint64_t bytes)
{
    MostraMissatgeError(FormataStb(msg::Imatge_s_necessita_llu_MB_mes_que_llu_MB_admesos, NomObjecteJPEG(objecte),
                                   MegabytesAmunt(bytes),
                                   MegabytesAvall(static_cast<uint64_t>(objecte->mem->max_memory_to_use))));
}

// Message 9928: the image's colour space gives no planes (the library names
// none for 2 components, nor for 5 and more).
void MostraEspaiColorDesconegut(const char* nom, int components)
{
    MostraMissatgeError(FormataStb(msg::Imatge_JPEG_s_d_components_espai_color_desconegut, nom, components));
}

}  // namespace

// Refuses an image from its header alone, before start_decompress reserves memory or spends time
// on it. It must run after read_header, which fills in the component sizes, and with an active
// recovery point, because a refusal leaves through AbandonaObjecteJPEG.
void ComprovaMidaJPEG(j_decompress_ptr d, std::FILE* fitxer)
{
    j_common_ptr objecte = reinterpret_cast<j_common_ptr>(d);
    const int64_t mida = DonaMidaFitxerObertJPEG(fitxer);
    // Arithmetic coding can spend less than one bit on a block, so the bound does not hold for it.
    // A negative size gives nothing to compare with and skips the test as well.
    if (!d->arith_code && mida >= 0) {
        // Each block's DC difference is a Huffman code of one bit at least.
        uint64_t blocs = 0;
        for (int i = 0; i < d->num_components; ++i)
            blocs += uint64_t{d->comp_info[i].width_in_blocks} * d->comp_info[i].height_in_blocks;
        // A grey image of 10000 x 10000 has 1250 x 1250 = 1562500 blocks, so it needs at least
        // 195313 bytes. A file one byte shorter holds 1562496 bits and is refused.
        if (blocs > static_cast<uint64_t>(mida) * 8) {
            MostraMissatgeError(FormataStb(msg::Imatge_s_declara_u_x_u_mes_que_fitxer_llu_bytes,
                                           NomObjecteJPEG(objecte), static_cast<unsigned>(d->image_width),
                                           static_cast<unsigned>(d->image_height),
                                           static_cast<unsigned long long>(mida)));
            AbandonaObjecteJPEG(objecte);
        }
    }
    // The buffers the library makes for the whole image, which its memory
    // limit bounds (it would stop with "Backing store not supported").
    uint64_t memoria = 0;
    // With several scans, or in buffered mode, the library keeps the coefficients of the whole
    // image, because each scan refines or completes them. A single-scan image needs only a few
    // rows at a time and adds nothing here.
    if (BibliotecaJPEG()->has_multiple_scans(d) || d->buffered_image) {
        for (int i = 0; i < d->num_components; ++i) {
            const jpeg_component_info& c = d->comp_info[i];
            // The library's arrays hold whole iMCUs, so each side is rounded up to a multiple of
            // the sampling factor: 25 blocks with factor 2 give (25 + 1) / 2 x 2 = 26.
            const uint64_t amplada = (c.width_in_blocks + c.h_samp_factor - 1) / c.h_samp_factor * c.h_samp_factor;
            const uint64_t alcada = (c.height_in_blocks + c.v_samp_factor - 1) / c.v_samp_factor * c.v_samp_factor;
            memoria += amplada * alcada * sizeof(JBLOCK);
        }
    }
    // Two-pass quantization without a given colour map goes over the image twice, so the library
    // stores all of the output, three bytes a pixel. The output sizes are not valid until
    // calc_output_dimensions has set them.
    if (d->quantize_colors && d->two_pass_quantize && !d->colormap) {
        BibliotecaJPEG()->calc_output_dimensions(d);
        if (d->out_color_components == 3)
            memoria += uint64_t{d->output_width} * d->output_height * 3;
    }
    const long limit = d->mem->max_memory_to_use;
    // A limit of zero or less means that no limit is set, and then nothing is refused on account
    // of memory.
    if (limit > 0 && memoria > static_cast<uint64_t>(limit)) {
        MostraMemoriaJPEGExcedida(objecte, memoria);
        AbandonaObjecteJPEG(objecte);
    }
}

// Run right after read_header, so that the code behind it can count on 1 or 3 planes. An unknown
// space ends in a message and a jump to the recovery point, never in a return.
void ComprovaEspaiColorJPEG(j_decompress_ptr d)
{
    if (DonaComponentsEspaiColorJPEG(d) != 0)
        return;
    MostraEspaiColorDesconegut(NomObjecteJPEG(reinterpret_cast<j_common_ptr>(d)), d->num_components);
    AbandonaObjecteJPEG(reinterpret_cast<j_common_ptr>(d));
}

// Sends a level 1 trace with up to three numbers. With the trace level that CompletaGestor sets it
// is not shown; raising that level on an object brings it out.
void EmetTracaJPEG(j_common_ptr objecte, int codi, int p1, int p2, int p3)
{
    objecte->err->msg_code = codi;
    objecte->err->msg_parm.i[0] = p1;
    objecte->err->msg_parm.i[1] = p2;
    objecte->err->msg_parm.i[2] = p3;
    (*objecte->err->emit_message)(objecte, 1);
}

namespace {

// The compression and decompression structures begin with the same common fields, which is what
// makes this cast valid for both.
template <class T>
j_common_ptr Comu(T* objecte)
{
    return reinterpret_cast<j_common_ptr>(objecte);
}

// Message 3 with the name (the 512-byte buffer of the message cannot fail
// here; out of memory would end in 264 as elsewhere).
void MostraNoPucObrir(const std::string& nom) { MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, nom.c_str())); }

// A record with a library object, made zero-filled; null after message 264.
template <class T>
T* CreaRegistre(const std::string& nom)
{
    // The zeroes are needed and not just tidy: a null mem is how DestrueixObjecteJPEG knows that
    // an object was never created, should the opening fail before that.
    T* r = new (std::nothrow) T{};
    if (!r) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
    r->Nom = nom;
    return r;
}

// Inverted CMYK (as the library gives Adobe files) to RGB: R = C x K / 255,
// rounded, and alike for G and B.
inline uint8_t CanalDeCMYK(unsigned c, unsigned k) { return static_cast<uint8_t>((c * k + 127) / 255); }

}  // namespace

// --- JPEG header queries -----------------------------------------------------------------

namespace {

// State of one header query. It lives outside the function that calls setjmp, so its contents are
// still well defined after a jump. Destroying the library object does not close the file, and
// closing the file leaves the header fields readable.
struct ConsultaJPEG {
    GestorErrorsJPEG gestor{};
    jpeg_decompress_struct d{};
    std::FILE* fitxer = nullptr;
};

// Reads the header of the open file; 0, or 1 after the library's message (the
// object is then destroyed).
int LlegeixCapcaleraConsulta(ConsultaJPEG* c, const char* nom)
{
    if (setjmp(c->gestor.PuntRecuperacio)) {
        DestrueixObjecteJPEG(&c->d);
        return 1;
    }
    c->gestor.PuntRecuperacioActiu = true;
    CreaObjecteDescompressioJPEG(&c->d, &c->gestor, nom);
    BibliotecaJPEG()->stdio_src(&c->d, c->fitxer);
    // TRUE asks for a real image: a file that holds only tables raises an error here instead of
    // coming back with no sizes.
    BibliotecaJPEG()->read_header(&c->d, TRUE);
    ComprovaEspaiColorJPEG(&c->d);
    // Once this function returns its frame is gone, and a jump to it would be undefined. The point
    // is therefore switched off before every normal exit, here and in the other cores.
    c->gestor.PuntRecuperacioActiu = false;
    return 0;
}

// Opens the file and reads its header: 0 with the object alive and the file
// closed, or 1 after a message.
int ObreConsultaJPEG(ConsultaJPEG* c, const std::string& nom)
{
    c->fitxer = ObreFitxer(nom, "rb");
    if (!c->fitxer) {
        MostraNoPucObrir(nom);
        return 1;
    }
    const int r = LlegeixCapcaleraConsulta(c, nom.c_str());
    // Closed on success and on failure alike, since the header is already in the object and the
    // queries read nothing more from the file.
    std::fclose(c->fitxer);
    c->fitxer = nullptr;
    return r;
}

}  // namespace

// Counts the planes that the rows are delivered in, not the components stored: CMYK and YCCK hold
// four but give three, because the row functions turn them into RGB. 0 means a space that cannot
// be delivered.
int DonaComponentsEspaiColorJPEG(j_decompress_ptr objecte)
{
    switch (objecte->jpeg_color_space) {
    case JCS_GRAYSCALE:
        return 1;
    case JCS_RGB:
    case JCS_YCbCr:
    case JCS_CMYK:
    case JCS_YCCK:
        return 3;
    default:
        return 0;
    }
}

int DonaComponentsLectorJPEG(const LectorFilesJPEG* lector)
{
    return DonaComponentsEspaiColorJPEG(const_cast<j_decompress_ptr>(&lector->Objecte));
}

// Like DonaComponentsLectorJPEG, but with a message when the space is unknown. A null or failed
// reader gives 0 in silence.
int ComprovaComponentsLectorJPEG(const LectorFilesJPEG* lector)
{
    // A reader that failed told why when it failed.
    if (!lector || lector->Fallat)
        return 0;
    const int c = DonaComponentsLectorJPEG(lector);
    if (c == 0)
        MostraEspaiColorDesconegut(lector->Nom.c_str(), lector->Objecte.num_components);
    return c;
}

// Gives dots per inch. Unit 1 is already in inches and unit 2 is per centimetre, so 118 becomes
// 118 x 2.54 = 299.72. With any other unit the density is only a pixel ratio: both values are then
// written as 0 and the result is 1.
int DonaResolucioJFIF(j_decompress_ptr objecte, double* x, double* y)
{
    double rx = 0.0, ry = 0.0;
    int resultat = 0;
    if (objecte->density_unit == 1) {
        rx = objecte->X_density;
        ry = objecte->Y_density;
    } else if (objecte->density_unit == 2) {
        rx = objecte->X_density * 2.54;
        ry = objecte->Y_density * 2.54;
    } else {
        resultat = 1;
    }
    if (x)
        *x = rx;
    if (y)
        *y = ry;
    return resultat;
}

// Points a decompression at another stream without restarting it. Bytes already in the source's
// buffer are used first, so the new stream has to stand where the old one had been read up to. It
// is valid only for a source made by stdio_src, whose layout it relies on.
void CanviaFitxerFontJPEG(j_decompress_ptr objecte, std::FILE* fitxer)
{
    // The standard file source keeps its stream right after the library's
    // public fields; its buffer and state stay as they are.
    struct FontEstandard {
        jpeg_source_mgr pub;
        std::FILE* infile;
    };
    if (objecte->src)
        reinterpret_cast<FontEstandard*>(objecte->src)->infile = fitxer;
}

// Any output pointer may be null, and none is written when the file cannot be opened or its header
// read. The object comes back alive from ObreConsultaJPEG, so this function has to destroy it.
int DonaMidesIResolucioFitxerJPEG(const std::string& nom, int* columnes, int* files, int* components,
                                  double* resolucio_x, double* resolucio_y)
{
    auto c = std::make_unique<ConsultaJPEG>();
    if (ObreConsultaJPEG(c.get(), nom) != 0)
        return 1;
    if (components)
        *components = DonaComponentsEspaiColorJPEG(&c->d);
    if (columnes)
        *columnes = static_cast<int>(c->d.image_width);
    if (files)
        *files = static_cast<int>(c->d.image_height);
    if (resolucio_x || resolucio_y)
        DonaResolucioJFIF(&c->d, resolucio_x, resolucio_y);
    DestrueixObjecteJPEG(&c->d);
    return 0;
}

int DonaMidesFitxerJPEG(const std::string& nom, int* columnes, int* files, int* components)
{
    return DonaMidesIResolucioFitxerJPEG(nom, columnes, files, components, nullptr, nullptr);
}

int DonaResolucioFitxerJPEG(const std::string& nom, double* resolucio_x, double* resolucio_y)
{
    return DonaMidesIResolucioFitxerJPEG(nom, nullptr, nullptr, nullptr, resolucio_x, resolucio_y);
}

namespace {

int DescriuConsultaJPEG(ConsultaJPEG* c, const std::string& nom, std::unique_ptr<MetaDadesCapa>& metadades);

}  // namespace

// Describes the raster from its header alone. The caller's metadades is replaced only at the very
// end of DescriuConsultaJPEG, so a failure leaves the old description in place.
int CreaMetaDadesRasterDeJPEG(const std::string& nom, std::unique_ptr<MetaDadesCapa>& metadades)
{
    auto c = std::make_unique<ConsultaJPEG>();
    if (ObreConsultaJPEG(c.get(), nom) != 0)
        return 1;
    return DescriuConsultaJPEG(c.get(), nom, metadades);
}

int CreaMetaDadesRasterDeJPEG(std::FILE* fitxer, const std::string& nom, std::unique_ptr<MetaDadesCapa>& metadades)
{
    auto c = std::make_unique<ConsultaJPEG>();
    // The caller may have just written to the stream. Flushing hands over pending bytes, and the
    // move to the start is needed because the library reads from the current position. The stream
    // stays open, and afterwards it stands wherever the library's buffered reading stopped.
    if (std::fflush(fitxer) != 0 || std::fseek(fitxer, 0, SEEK_SET) != 0) {
        MostraNoPucObrir(nom);
        return 1;
    }
    c->fitxer = fitxer;
    const int r = LlegeixCapcaleraConsulta(c.get(), nom.c_str());
    c->fitxer = nullptr;
    if (r != 0)
        return 1;
    return DescriuConsultaJPEG(c.get(), nom, metadades);
}

namespace {

// The description of the header read into the query, which it destroys.
int DescriuConsultaJPEG(ConsultaJPEG* c, const std::string& nom, std::unique_ptr<MetaDadesCapa>& metadades)
{
    // The header read refused any other space.
    const size_t n = c->d.jpeg_color_space == JCS_GRAYSCALE ? 1 : 3;
    const int32_t columnes = static_cast<int32_t>(c->d.image_width);
    const int32_t files = static_cast<int32_t>(c->d.image_height);
    std::unique_ptr<MetaDadesCapa> md =
        CreaMetaDadesRaster(1, std::nullopt, std::nullopt, n, nom, columnes, files, false, 11, std::nullopt);
    if (!md) {
        DestrueixObjecteJPEG(&c->d);
        return 1;
    }
    md->AspectesTecnics.QualitatJPEG = 0;
    // What is read from the header and the world file goes into the first band; the loop below
    // then copies it to the others, so that the three bands of a colour image agree and the file
    // is read once.
    DescriptorBanda& b0 = ConjuntBandesDe(*md).Bandes[0];
    DonaResolucioJFIF(&c->d, &b0.ResolucioEscanneigX, &b0.ResolucioEscanneigY);
    Envolupant& e = b0.Extensio.Env;
    LlegeixFitxerMon_TFW(b0.NomFitxer, columnes, files, e.MinX, e.MaxX, e.MinY, e.MaxY, b0.CostatCellaX,
                         &b0.CostatCellaY);
    for (size_t i = 1; i < n; ++i) {
        DescriptorBanda& b = ConjuntBandesDe(*md).Bandes[i];
        b.Extensio.Env = b0.Extensio.Env;
        b.CostatCellaX = b0.CostatCellaX;
        b.CostatCellaY = b0.CostatCellaY;
        b.ResolucioEscanneigX = b0.ResolucioEscanneigX;
        b.ResolucioEscanneigY = b0.ResolucioEscanneigY;
    }
    // Comes after the loop, when every band has its final extent, cell size and resolution.
    ActualitzaValorsComunsBandes(*md);
    DestrueixObjecteJPEG(&c->d);
    metadades = std::move(md);
    return 0;
}

}  // namespace

// Gives 8 for grey and 24 for colour, and 0 when the file cannot be read. A CMYK file also gives
// 24, as its rows are delivered in RGB.
uint8_t DonaBitsPixelFitxerJPEG(const std::string& nom)
{
    int components = 0;
    if (DonaMidesFitxerJPEG(nom, nullptr, nullptr, &components) != 0)
        return 0;
    return components == 1 ? 8 : components == 3 ? 24 : 0;
}

// --- JPEG row reader ----------------------------------------------------------------------

namespace {

// Opens the decompression up to the point where rows can be asked for. The order matters: the
// memory limit goes in before the library reserves anything large, and ComprovaMidaJPEG runs
// before start_decompress, which is where buffers for the whole image are made.
int ObreLectorJPEGNucli(LectorFilesJPEG* l, std::FILE* fitxer)
{
    if (setjmp(l->Gestor.PuntRecuperacio)) {
        DestrueixObjecteJPEG(&l->Objecte);
        return 1;
    }
    l->Gestor.PuntRecuperacioActiu = true;
    jpeg_decompress_struct* d = &l->Objecte;
    CreaObjecteDescompressioJPEG(d, &l->Gestor, l->Nom.c_str());
    LimitaMemoriaJPEG(Comu(d));
    BibliotecaJPEG()->stdio_src(d, fitxer);
    BibliotecaJPEG()->read_header(d, TRUE);
    ComprovaEspaiColorJPEG(d);
    d->dither_mode = JDITHER_NONE;
    // No scaling, so the output has the size of the image; LlegeixImatgeJPEGPlanar depends on it
    // when it sizes its planes by image_width and image_height.
    d->scale_num = 1;
    d->scale_denom = 1;
    BibliotecaJPEG()->calc_output_dimensions(d);
    ComprovaMidaJPEG(d, fitxer);
    // The row comes from the image pool and goes away with the object, so no close or error path
    // has to free it.
    l->Fila = (*d->mem->alloc_sarray)(Comu(d), JPOOL_IMAGE,
                                      d->output_width * static_cast<JDIMENSION>(d->output_components), 1);
    l->FilesPerLectura = 1;
    BibliotecaJPEG()->start_decompress(d);
    // A file of several scans is read through inside start_decompress, so its data may already
    // have run out by now. Otherwise all rows are taken as real until LlegeixFilesNucli learns
    // better.
    l->FilesAmbDades = l->Gestor.DadesAcabades ? l->Gestor.FilesAmbDades : d->output_height;
    l->Gestor.PuntRecuperacioActiu = false;
    return 0;
}

// A fatal error met by a reader or writer: its object is already destroyed.
template <class T>
int MarcaFallat(T* r)
{
    r->Fallat = true;
    r->Gestor.PuntRecuperacioActiu = false;
    return 1;
}

}  // namespace

// The stream remains the caller's: it must stay open while rows are read, and neither a failed
// opening nor TancaLectorFilesJPEG closes it. Null comes back after a message.
LectorFilesJPEG* ObreLectorFilesJPEG(std::FILE* fitxer, const std::string& nom)
{
    LectorFilesJPEG* l = CreaRegistre<LectorFilesJPEG>(nom);
    if (!l)
        return nullptr;
    if (ObreLectorJPEGNucli(l, fitxer) != 0) {
        delete l;
        return nullptr;
    }
    return l;
}

namespace {

// Rows of the library into files (the reader's own, or the caller's): false
// when none could be read.
bool LlegeixFilesNucli(LectorFilesJPEG* l, JSAMPARRAY files, JDIMENSION n)
{
    if (!l || l->Fallat)
        return false;
    if (setjmp(l->Gestor.PuntRecuperacio)) {
        DestrueixObjecteJPEG(&l->Objecte);
        MarcaFallat(l);
        return false;
    }
    l->Gestor.PuntRecuperacioActiu = true;
    // Kept so that the rows of this call can be split into real and made-up ones after reading.
    const JDIMENSION abans = l->Objecte.output_scanline;
    const JDIMENSION llegides = BibliotecaJPEG()->read_scanlines(&l->Objecte, files, n);
    l->Gestor.PuntRecuperacioActiu = false;
    if (l->Gestor.DadesAcabades) {
        l->FilesAmbDades = l->Gestor.FilesAmbDades;
        const JDIMENSION despres = abans + llegides;
        // Counts only the part of this call past the real data. With 100 real rows, a call that
        // goes from row 96 to 104 adds 104 - 100 = 4, and one from 100 to 101 adds 1.
        if (despres > l->FilesAmbDades)
            l->FilesInventades += despres - std::max(abans, l->FilesAmbDades);
    }
    // After the last row the library gives 0 rows, so asking once more comes back as false and not
    // as a repeated row.
    return llegides == n;
}

}  // namespace

int LlegeixFilaJPEG(LectorFilesJPEG* l, const PlansFila& plans)
{
    // A caller that gives fewer planes than the row fills gets a failure,
    // never a write through a null plane.
    if (!l)
        return 1;
    const jpeg_decompress_struct* d = &l->Objecte;
    const int c = d->output_components;
    // One component fills one plane, two fill two, and three or four fill three. The planes are
    // checked before the library is called, so a refused call does not use up a row.
    const int necessaris = c == 1 ? 1 : (c < 3 ? c : 3);
    for (int k = 0; k < necessaris; ++k)
        if (!plans.Pla[k])
            return 1;
    if (!LlegeixFilesNucli(l, l->Fila, l->FilesPerLectura))
        return 1;
    const JSAMPLE* s = l->Fila[0];
    const JDIMENSION n = d->output_width;
    if (c == 1) {
        std::memcpy(plans.Pla[0], s, n);
    } else if (d->out_color_space == JCS_CMYK && c == 4) {
        // Samples are inverted, 255 meaning no ink. White is 255 x 255 / 255 = 255, and a cyan of
        // 200 with a black of 128 gives (25600 + 127) / 255 = 100. YCCK files arrive here too,
        // since the library converts them to CMYK by default.
        for (JDIMENSION i = 0; i < n; ++i, s += 4) {
            plans.Pla[0][i] = CanalDeCMYK(s[0], s[3]);
            plans.Pla[1][i] = CanalDeCMYK(s[1], s[3]);
            plans.Pla[2][i] = CanalDeCMYK(s[2], s[3]);
        }
    } else {
        // Pixels are read at the library's own stride; a space of two
        // components fills two planes.
        const int usats = c < 3 ? c : 3;
        for (JDIMENSION i = 0; i < n; ++i, s += c)
            for (int k = 0; k < usats; ++k)
                plans.Pla[k][i] = s[k];
    }
    return 0;
}

// The caller's buffer needs one byte a pixel for grey and three for everything else. Grey and RGB
// avoid the copy through Fila; the other spaces need it, because a library row can be wider than
// the result.
int LlegeixFilaJPEGEntrellacada(LectorFilesJPEG* l, uint8_t* desti)
{
    if (!l || l->Fallat)
        return 1;
    const jpeg_decompress_struct* d = &l->Objecte;
    const int c = d->output_components;
    // Grey and RGB rows come from the library straight into place.
    if (c == 1 || (c == 3 && d->out_color_space == JCS_RGB)) {
        JSAMPROW fila = desti;
        return LlegeixFilesNucli(l, &fila, 1) ? 0 : 1;
    }
    if (!LlegeixFilesNucli(l, l->Fila, l->FilesPerLectura))
        return 1;
    const JSAMPLE* s = l->Fila[0];
    const JDIMENSION n = d->output_width;
    if (d->out_color_space == JCS_CMYK && c == 4) {
        for (JDIMENSION i = 0; i < n; ++i, s += 4, desti += 3) {
            desti[0] = CanalDeCMYK(s[0], s[3]);
            desti[1] = CanalDeCMYK(s[1], s[3]);
            desti[2] = CanalDeCMYK(s[2], s[3]);
        }
        return 0;
    }
    // Each pixel takes exactly three bytes here whatever the space holds, so a missing component
    // is written as 0: two components s0, s1 give s0, s1, 0.
    for (JDIMENSION i = 0; i < n; ++i, s += c)
        for (int k = 0; k < 3; ++k)
            *desti++ = k < c ? s[k] : 0;
    return 0;
}

// Accepts a reader in any state. For a failed one the library object is gone already and only the
// record is deleted; an error while finishing also ends in the deletion.
void TancaLectorFilesJPEG(LectorFilesJPEG* l)
{
    if (!l)
        return;
    if (!l->Fallat) {
        if (setjmp(l->Gestor.PuntRecuperacio)) {
            DestrueixObjecteJPEG(&l->Objecte);
            MarcaFallat(l);
        } else {
            l->Gestor.PuntRecuperacioActiu = true;
            // A reader closed before its last row ends without the library's
            // complaint about rows left unread.
            if (l->Objecte.output_scanline < l->Objecte.output_height)
                BibliotecaJPEG()->abort_decompress(&l->Objecte);
            else
                BibliotecaJPEG()->finish_decompress(&l->Objecte);
            l->Gestor.PuntRecuperacioActiu = false;
            DestrueixObjecteJPEG(&l->Objecte);
        }
    }
    delete l;
}

// Gives the image as whole planes one after another, one for grey and three for colour, or null
// after a failure. With a null lector it opens and closes its own. A given reader is left open,
// and should not have given rows yet, because image_height rows are asked for from wherever it
// stands.
std::unique_ptr<uint8_t[]> LlegeixImatgeJPEGPlanar(std::FILE* fitxer, const std::string& nom,
                                                   LectorFilesJPEG* lector)
{
    const bool propi = lector == nullptr;
    if (propi) {
        lector = ObreLectorFilesJPEG(fitxer, nom);
        if (!lector)
            return nullptr;
    }
    std::unique_ptr<uint8_t[]> imatge;
    const int c = ComprovaComponentsLectorJPEG(lector);
    if (c != 0) {
        const uint64_t columnes = lector->Objecte.image_width, files = lector->Objecte.image_height;
        const uint64_t pla = columnes * files;  // below 2^64: both sizes are 32-bit
        const uint64_t total = pla * static_cast<uint64_t>(c);
        // The planes are bound by the library's memory limit, as its own
        // buffers are: whether they are refused does not hang on the machine.
        const long limit = lector->Objecte.mem->max_memory_to_use;
        const bool massa = limit > 0 && total > static_cast<uint64_t>(limit);
        // At most three planes are needed, so a plane within a quarter of the size_t range
        // guarantees that total fits too. A larger one is not tried and falls into the
        // out-of-memory message below.
        if (massa)
            MostraMemoriaJPEGExcedida(Comu(&lector->Objecte), total);
        else if (pla <= std::numeric_limits<size_t>::max() / 4)
            imatge.reset(new (std::nothrow) uint8_t[total]);
        if (!imatge && !massa)
            MostraMissatgeSenseMemoria();
        if (imatge) {
            // A row the library cannot give leaves its place zeroed.
            std::memset(imatge.get(), 0, total);
            PlansFila plans;
            // For 100 x 50 pixels in colour the planes start at 0, 5000 and 10000. For grey all
            // three pointers share the one plane, and the row reader writes only through the
            // first.
            for (int k = 0; k < 3; ++k)
                plans.Pla[k] = imatge.get() + (c == 3 ? pla * static_cast<uint64_t>(k) : 0);
            for (uint64_t y = 0; y < files; ++y) {
                LlegeixFilaJPEG(lector, plans);
                for (int k = 0; k < 3; ++k)
                    plans.Pla[k] += columnes;
            }
        }
    }
    if (propi)
        TancaLectorFilesJPEG(lector);
    return imatge;
}

// --- Interleaving planes -------------------------------------------------------------------

namespace {

// One pixel a step: the whole job where the processor lacks the byte shuffle, and the last few
// pixels of the vector version.
void EntrellacaPlansBytes(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, size_t n, uint8_t* d)
{
    for (size_t j = 0; j < n; ++j, d += 3) {
        d[0] = p0[j];
        d[1] = p1[j];
        d[2] = p2[j];
    }
}

#if defined(__x86_64__)
// Byte i of output block k (16 pixels make 3 blocks of 16 bytes) comes from
// the plane (16k + i) % 3, sample (16k + i) / 3; -128 leaves it zero.
struct MascaresEntrellacat {
    int8_t m[3][3][16];  // block, plane, byte
};

// Fills the shuffle tables at compile time. For block 1, byte 0, p is 16: 16 % 3 = 1 and 16 / 3 =
// 5, so that byte is sample 5 of plane 1 and is -128 in the masks of the other two planes.
constexpr MascaresEntrellacat FesMascaresEntrellacat()
{
    MascaresEntrellacat t{};
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 16; ++i) {
                const int p = 16 * k + i;
                t.m[k][c][i] = static_cast<int8_t>(p % 3 == c ? p / 3 : -128);
            }
    return t;
}

// A scalar loop costs the three-band conversion about a fifth of the
// encoder's time; byte shuffles do 16 pixels a step.
__attribute__((target("ssse3"))) void EntrellacaPlansSSSE3(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                                                          size_t n, uint8_t* d)
{
    static constexpr MascaresEntrellacat M = FesMascaresEntrellacat();
    __m128i mascara[3][3];
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            mascara[k][c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(M.m[k][c]));
    size_t j = 0;
    // Runs only while 16 whole samples remain in each plane, so nothing is read or written past
    // the row. For 40 pixels it takes two steps and leaves 8 to the scalar loop.
    for (; j + 16 <= n; j += 16, d += 48) {
        const __m128i pla[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + j)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + j)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + j))};
        for (int k = 0; k < 3; ++k) {
            // Each output byte comes from one plane only and is zero in the other two shuffles, so
            // a plain OR joins the three without mixing samples.
            const __m128i bloc = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(pla[0], mascara[k][0]),
                                                           _mm_shuffle_epi8(pla[1], mascara[k][1])),
                                              _mm_shuffle_epi8(pla[2], mascara[k][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * k), bloc);
        }
    }
    EntrellacaPlansBytes(p0 + j, p1 + j, p2 + j, n - j, d);
}
#endif

}  // namespace

void EntrellacaPlans(const uint8_t* pla0, const uint8_t* pla1, const uint8_t* pla2, size_t n, uint8_t* desti)
{
#if defined(__x86_64__)
    // Asked of the processor at the first call: __builtin_cpu_supports
    // would bring in a constructor that asks it at every program's start.
    static const bool ssse3 = [] {
        // Leaf 1 of CPUID gives this feature bit in ecx, here c. When the leaf is not available
        // __get_cpuid returns 0 and the scalar loop is used.
        unsigned a, b, c, d;
        return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSSE3) != 0;
    }();
    // The test has to guard the call: the vector function is compiled for SSSE3 on its own, and
    // its instructions would fault on a processor without it.
    if (ssse3) {
        EntrellacaPlansSSSE3(pla0, pla1, pla2, n, desti);
        return;
    }
#endif
    EntrellacaPlansBytes(pla0, pla1, pla2, n, desti);
}

// --- JPEG row writer ----------------------------------------------------------------------

namespace {

// Prepares the compression up to where rows can be written. The library wants an input colour
// space before set_defaults, so RGB is put in first and the real one is chosen afterwards,
// followed by default_colorspace to derive the file's space from it.
int ObreEscriptorJPEGNucli(EscriptorFilesJPEG* e, std::FILE* fitxer, int components, uint16_t qualitat,
                           unsigned columnes, unsigned files)
{
    if (setjmp(e->Gestor.PuntRecuperacio)) {
        DestrueixObjecteJPEG(&e->Objecte);
        return 1;
    }
    e->Gestor.PuntRecuperacioActiu = true;
    jpeg_compress_struct* c = &e->Objecte;
    CreaObjecteCompressioJPEG(c, &e->Gestor, e->Nom.c_str());
    c->in_color_space = JCS_RGB;
    BibliotecaJPEG()->set_defaults(c);
    // FALSE lets the quantization steps pass 255 at low qualities, instead of cutting them to the
    // range of a baseline file.
    BibliotecaJPEG()->set_quality(c, qualitat, FALSE);
    c->image_width = columnes;
    c->image_height = files;
    // Three samples a pixel also for grey, which uses just the first third. Like the readers' row
    // it belongs to the image pool.
    e->Fila = (*c->mem->alloc_sarray)(Comu(c), JPOOL_IMAGE, columnes * 3, 1);
    e->FilesPerEscriptura = 1;
    // Exactly 1 means grey; any other count is written as RGB with three planes.
    if (components == 1) {
        c->in_color_space = JCS_GRAYSCALE;
        c->input_components = 1;
    } else {
        c->in_color_space = JCS_RGB;
        c->input_components = 3;
    }
    c->data_precision = 8;
    BibliotecaJPEG()->default_colorspace(c);
    if (components == 1)
        BibliotecaJPEG()->set_colorspace(c, JCS_GRAYSCALE);
    BibliotecaJPEG()->stdio_dest(c, fitxer);
    // TRUE writes all the tables, so the file can be read on its own.
    BibliotecaJPEG()->start_compress(c, TRUE);
    e->Gestor.PuntRecuperacioActiu = false;
    return 0;
}

}  // namespace

EscriptorFilesJPEG* ObreEscriptorFilesJPEG(std::FILE* fitxer, const std::string& nom, int components,
                                           uint16_t qualitat, unsigned columnes, unsigned files)
{
    EscriptorFilesJPEG* e = CreaRegistre<EscriptorFilesJPEG>(nom);
    if (!e)
        return nullptr;
    if (ObreEscriptorJPEGNucli(e, fitxer, components, qualitat, columnes, files) != 0) {
        delete e;
        return nullptr;
    }
    return e;
}

namespace {

// Rows to the library: 0, or 1 after a fatal error (the object is destroyed).
int EscriuFilesNucli(EscriptorFilesJPEG* e, JSAMPARRAY files, JDIMENSION n)
{
    if (setjmp(e->Gestor.PuntRecuperacio)) {
        DestrueixObjecteJPEG(&e->Objecte);
        return MarcaFallat(e);
    }
    e->Gestor.PuntRecuperacioActiu = true;
    BibliotecaJPEG()->write_scanlines(&e->Objecte, files, n);
    e->Gestor.PuntRecuperacioActiu = false;
    return 0;
}

}  // namespace

// Packs the planes into the record's row and passes it on. Grey reads only the first plane, while
// colour needs all three to be present, each with image_width samples.
int EscriuFilaJPEG(EscriptorFilesJPEG* e, const PlansFila& plans)
{
    if (!e || e->Fallat)
        return 1;
    jpeg_compress_struct* c = &e->Objecte;
    const JDIMENSION n = c->image_width;
    JSAMPLE* s = e->Fila[0];
    if (c->input_components == 1)
        std::memcpy(s, plans.Pla[0], n);
    else
        EntrellacaPlans(plans.Pla[0], plans.Pla[1], plans.Pla[2], n, s);
    return EscriuFilesNucli(e, e->Fila, e->FilesPerEscriptura);
}

// Passes the caller's row straight to the library, without the copy through Fila. It must hold
// image_width pixels, already interleaved as the writer was opened: one sample each for grey,
// three for RGB.
int EscriuFilaJPEGEntrellacada(EscriptorFilesJPEG* e, const uint8_t* fila)
{
    if (!e || e->Fallat)
        return 1;
    // The library only reads the rows it is given.
    JSAMPROW f = const_cast<JSAMPROW>(fila);
    return EscriuFilesNucli(e, &f, 1);
}

namespace {

// Ends the JPEG: 0, or 1 after a fatal error. No local changes between the
// recovery point and the jump back to it.
int AcabaEscriptorJPEG(EscriptorFilesJPEG* e)
{
    // Does not destroy the object, unlike the cores that write rows: TancaEscriptorFilesJPEG does
    // so after this call whether it went well or not.
    if (setjmp(e->Gestor.PuntRecuperacio))
        return MarcaFallat(e);
    e->Gestor.PuntRecuperacioActiu = true;
    BibliotecaJPEG()->finish_compress(&e->Objecte);
    e->Gestor.PuntRecuperacioActiu = false;
    return 0;
}

}  // namespace

// Gives 0 only when the file was completed. The library treats finishing with fewer rows than
// image_height as a fatal error, so closing early shows a message and gives 1. The record is
// deleted in every case and the stream is left to the caller.
int TancaEscriptorFilesJPEG(EscriptorFilesJPEG* e)
{
    if (!e)
        return 1;
    int resultat = 1;
    if (!e->Fallat) {
        resultat = AcabaEscriptorJPEG(e);
        DestrueixObjecteJPEG(&e->Objecte);
    }
    delete e;
    return resultat;
}

// --- GIF and BMP rows ---------------------------------------------------------------------

namespace {

// Uses a compression object as a carrier for its pools and error handling; nothing is compressed
// with it. The source fills in the image size and its kind of rows, so default_colorspace can only
// follow ComencaEntrada.
int ObreLectorGIFNucli(LectorFilesGIF* l, std::FILE* fitxer)
{
    if (setjmp(l->Gestor.PuntRecuperacio)) {
        DestrueixObjecteJPEG(&l->Objecte);
        return 1;
    }
    l->Gestor.PuntRecuperacioActiu = true;
    jpeg_compress_struct* c = &l->Objecte;
    CreaObjecteCompressioJPEG(c, &l->Gestor, l->Nom.c_str());
    c->in_color_space = JCS_RGB;
    BibliotecaJPEG()->set_defaults(c);
    // The source keeps this address and writes the colour map through it, so the slot is taken
    // from the object's pool and not from this frame.
    JSAMPARRAY* mapa = static_cast<JSAMPARRAY*>((*c->mem->alloc_small)(Comu(c), JPOOL_IMAGE, sizeof(JSAMPARRAY)));
    *mapa = nullptr;
    l->Font = IniciaFontGIF(c, mapa, &l->NombreColors, &l->TeTransparent, &l->IndexTransparent);
    // The source reads from this stream, so it has to be set between making the source and
    // starting it.
    l->Font->FitxerEntrada = fitxer;
    (*l->Font->ComencaEntrada)(c, l->Font);
    BibliotecaJPEG()->default_colorspace(c);
    RealitzaMatriusVirtualsJPEG(Comu(c));
    if (*mapa) {
        // The palette only points at the rows of the source's colour map. Both live in the image
        // pool and stop being valid when the object is destroyed.
        l->Paleta = static_cast<PaletaRGB*>((*c->mem->alloc_small)(Comu(c), JPOOL_IMAGE, sizeof(PaletaRGB)));
        for (int k = 0; k < 3; ++k)
            l->Paleta->Canal[k] = (*mapa)[k];
    }
    l->FilesAmbDades = c->image_height;
    l->Gestor.PuntRecuperacioActiu = false;
    return 0;
}

// Same steps as the GIF reader without the colour map: here the rows come out as three samples a
// pixel, which is what LlegeixFilaBMP expects.
int ObreLectorBMPNucli(LectorFilesBMP* l, std::FILE* fitxer)
{
    if (setjmp(l->Gestor.PuntRecuperacio)) {
        DestrueixObjecteJPEG(&l->Objecte);
        return 1;
    }
    l->Gestor.PuntRecuperacioActiu = true;
    jpeg_compress_struct* c = &l->Objecte;
    CreaObjecteCompressioJPEG(c, &l->Gestor, l->Nom.c_str());
    c->in_color_space = JCS_RGB;
    BibliotecaJPEG()->set_defaults(c);
    l->Font = IniciaFontBMP(c);
    l->Font->FitxerEntrada = fitxer;
    (*l->Font->ComencaEntrada)(c, l->Font);
    BibliotecaJPEG()->default_colorspace(c);
    RealitzaMatriusVirtualsJPEG(Comu(c));
    l->Gestor.PuntRecuperacioActiu = false;
    return 0;
}

// One row from a source module: its first sample row, or null when none
// could be given or the object failed.
template <class T>
const JSAMPLE* DonaFilaFont(T* l)
{
    // Works for any record with Objecte, Gestor, Font and Fallat. After a failure the object is
    // destroyed and the record marked, so the next call stops at this test and does not touch the
    // object.
    if (!l || l->Fallat)
        return nullptr;
    if (setjmp(l->Gestor.PuntRecuperacio)) {
        DestrueixObjecteJPEG(&l->Objecte);
        MarcaFallat(l);
        return nullptr;
    }
    l->Gestor.PuntRecuperacioActiu = true;
    const JDIMENSION n = (*l->Font->LlegeixFiles)(&l->Objecte, l->Font);
    l->Gestor.PuntRecuperacioActiu = false;
    // The row belongs to the source module, so callers copy it out before they ask for the next
    // one.
    return n == 1 ? l->Font->FilesMostres[0] : nullptr;
}

// Closes a GIF or BMP reader. The object is destroyed after both branches, so an error while the
// source ends still frees it; a reader that had failed before has none left to destroy.
template <class T>
void TancaLectorFont(T* l)
{
    if (!l)
        return;
    if (!l->Fallat) {
        if (setjmp(l->Gestor.PuntRecuperacio)) {
            MarcaFallat(l);
        } else {
            l->Gestor.PuntRecuperacioActiu = true;
            (*l->Font->AcabaEntrada)(&l->Objecte, l->Font);
            l->Gestor.PuntRecuperacioActiu = false;
        }
        DestrueixObjecteJPEG(&l->Objecte);
    }
    delete l;
}

// Hands one row to a destination module; 0, or 1 after a fatal error.
template <class T>
int EscriuFilaDesti(T* e)
{
    // The caller has already put the row into the destination's FilesMostres, so a single row is
    // announced here and no pointer is passed.
    if (setjmp(e->Gestor.PuntRecuperacio)) {
        DestrueixObjecteJPEG(&e->Objecte);
        return MarcaFallat(e);
    }
    e->Gestor.PuntRecuperacioActiu = true;
    (*e->Desti->EscriuFiles)(&e->Objecte, e->Desti, 1);
    e->Gestor.PuntRecuperacioActiu = false;
    return 0;
}

// Ends a destination's file: 0, or 1 after a fatal error. No local changes
// between the recovery point and the jump back to it.
template <class T>
int AcabaDesti(T* e)
{
    if (setjmp(e->Gestor.PuntRecuperacio))
        return MarcaFallat(e);
    e->Gestor.PuntRecuperacioActiu = true;
    (*e->Desti->AcabaSortida)(&e->Objecte, e->Desti);
    e->Gestor.PuntRecuperacioActiu = false;
    return 0;
}

// Gives 0 only when the destination could end its file. A null or already failed writer gives 1,
// so a caller that ignored the row results still learns of the failure on closing.
template <class T>
int TancaEscriptorDesti(T* e)
{
    if (!e)
        return 1;
    int resultat = 1;
    if (!e->Fallat) {
        resultat = AcabaDesti(e);
        DestrueixObjecteJPEG(&e->Objecte);
    }
    delete e;
    return resultat;
}

// Here a decompression object is the carrier: no JPEG is read, and the output fields that a
// decoder would compute are set by hand. DESTI_GIF_MIDES_DONADES tells the destination to take
// them as they are.
int ObreEscriptorGIFNucli(EscriptorFilesGIF* e, std::FILE* fitxer, const PaletaRGB& paleta, unsigned columnes,
                          unsigned files)
{
    if (setjmp(e->Gestor.PuntRecuperacio)) {
        DestrueixObjecteJPEG(&e->Objecte);
        return 1;
    }
    e->Gestor.PuntRecuperacioActiu = true;
    jpeg_decompress_struct* d = &e->Objecte;
    CreaObjecteDescompressioJPEG(d, &e->Gestor, e->Nom.c_str());
    d->output_width = columnes;
    d->output_height = files;
    d->out_color_space = JCS_RGB;
    d->data_precision = 8;
    d->actual_number_of_colors = e->NombreColors;
    d->desired_number_of_colors = e->NombreColors;
    e->MapaColors = (*d->mem->alloc_sarray)(Comu(d), JPOOL_IMAGE, 256, 3);
    for (int k = 0; k < 3; ++k) {
        // Entries past the colour count stay black. The copy is within the 256 samples because
        // ObreEscriptorFilesGIF hands over an empty palette when the count is larger.
        std::memset(e->MapaColors[k], 0, 256);
        if (e->NombreColors > 0 && paleta.Canal[k])
            std::memcpy(e->MapaColors[k], paleta.Canal[k], static_cast<size_t>(e->NombreColors));
    }
    d->colormap = e->MapaColors;
    d->output_components = 1;
    const unsigned indicadors =
        e->TeTransparent ? DESTI_GIF_MIDES_DONADES | DESTI_GIF_TRANSPARENT : DESTI_GIF_MIDES_DONADES;
    e->Desti = IniciaDestiGIF(d, indicadors, e->TeTransparent ? e->IndexTransparent : 0, nullptr);
    e->Desti->FitxerSortida = fitxer;
    (*e->Desti->ComencaSortida)(d, e->Desti);
    e->Gestor.PuntRecuperacioActiu = false;
    return 0;
}

int ObreEscriptorBMPNucli(EscriptorFilesBMP* e, std::FILE* fitxer, unsigned columnes, unsigned files)
{
    if (setjmp(e->Gestor.PuntRecuperacio)) {
        DestrueixObjecteJPEG(&e->Objecte);
        return 1;
    }
    e->Gestor.PuntRecuperacioActiu = true;
    jpeg_decompress_struct* d = &e->Objecte;
    CreaObjecteDescompressioJPEG(d, &e->Gestor, e->Nom.c_str());
    d->output_width = columnes;
    d->output_height = files;
    d->out_color_space = JCS_RGB;
    d->data_precision = 8;
    // Three components and no quantization: each row is full colour, with the samples interleaved
    // as EscriuFilaBMP leaves them.
    d->output_components = 3;
    d->quantize_colors = FALSE;
    e->Desti = IniciaDestiBMP(d, false, DESTI_BMP_MIDES_DONADES);
    e->Desti->FitxerSortida = fitxer;
    (*e->Desti->ComencaSortida)(d, e->Desti);
    // Any virtual array that the destination asks for can be used only once it is realised, so
    // this comes after ComencaSortida and before the first row.
    RealitzaMatriusVirtualsJPEG(Comu(d));
    e->Gestor.PuntRecuperacioActiu = false;
    return 0;
}

}  // namespace

LectorFilesGIF* ObreLectorFilesGIF(std::FILE* fitxer, const std::string& nom)
{
    LectorFilesGIF* l = CreaRegistre<LectorFilesGIF>(nom);
    if (!l)
        return nullptr;
    if (ObreLectorGIFNucli(l, fitxer) != 0) {
        delete l;
        return nullptr;
    }
    return l;
}

int LlegeixFilaGIF(LectorFilesGIF* l, const PlansFila& plans)
{
    const JSAMPLE* s = DonaFilaFont(l);
    if (!s)
        return 1;
    // Taken over after each row, because the source lowers its count when it finds that the data
    // has ended.
    l->FilesAmbDades = l->Font->FilesAmbDades;
    if (l->Font->FilaInventada)
        ++l->FilesInventades;
    const JDIMENSION n = l->Objecte.image_width;
    // With a remap table, set by AjustaPaletaAPaleta, each index is translated to the target
    // palette; it takes effect from the next row read. The table has 256 entries, so any index
    // byte stays within it. Only the first plane is filled.
    if (l->Remapa) {
        for (JDIMENSION i = 0; i < n; ++i)
            plans.Pla[0][i] = l->Remapa[s[i]];
    } else {
        std::memcpy(plans.Pla[0], s, n);
    }
    return 0;
}

void TancaLectorFilesGIF(LectorFilesGIF* l) { TancaLectorFont(l); }

EscriptorFilesGIF* ObreEscriptorFilesGIF(std::FILE* fitxer, const std::string& nom, const PaletaRGB& paleta,
                                         int nombre_colors, int transparent, uint8_t index_transparent,
                                         unsigned columnes, unsigned files)
{
    EscriptorFilesGIF* e = CreaRegistre<EscriptorFilesGIF>(nom);
    if (!e)
        return nullptr;
    // The map holds 256 entries: a larger count is the destination's own
    // error (1027), never a copy past the caller's arrays.
    e->NombreColors = nombre_colors < 0 ? 0 : nombre_colors;
    e->TeTransparent = transparent;
    e->IndexTransparent = index_transparent;
    PaletaRGB origen = paleta;
    // An empty palette makes the core skip its copies, while NombreColors keeps the large value
    // for the destination to refuse.
    if (e->NombreColors > 256) {
        origen = PaletaRGB{};
    }
    if (ObreEscriptorGIFNucli(e, fitxer, origen, columnes, files) != 0) {
        delete e;
        return nullptr;
    }
    return e;
}

// Copies the indices into the destination's own row and hands it over. The first plane must hold
// output_width samples; the others are not read.
int EscriuFilaGIF(EscriptorFilesGIF* e, const PlansFila& plans)
{
    if (!e || e->Fallat)
        return 1;
    std::memcpy(e->Desti->FilesMostres[0], plans.Pla[0], e->Objecte.output_width);
    return EscriuFilaDesti(e);
}

int TancaEscriptorFilesGIF(EscriptorFilesGIF* e) { return TancaEscriptorDesti(e); }

LectorFilesBMP* ObreLectorFilesBMP(std::FILE* fitxer, const std::string& nom)
{
    LectorFilesBMP* l = CreaRegistre<LectorFilesBMP>(nom);
    if (!l)
        return nullptr;
    if (ObreLectorBMPNucli(l, fitxer) != 0) {
        delete l;
        return nullptr;
    }
    return l;
}

int LlegeixFilaBMP(LectorFilesBMP* l, const PlansFila& plans)
{
    const JSAMPLE* s = DonaFilaFont(l);
    if (!s)
        return 1;
    const JDIMENSION n = l->Objecte.image_width;
    for (JDIMENSION i = 0; i < n; ++i, s += 3) {
        plans.Pla[0][i] = s[0];
        plans.Pla[1][i] = s[1];
        plans.Pla[2][i] = s[2];
    }
    return 0;
}

void TancaLectorFilesBMP(LectorFilesBMP* l) { TancaLectorFont(l); }

EscriptorFilesBMP* ObreEscriptorFilesBMP(std::FILE* fitxer, const std::string& nom, unsigned columnes,
                                         unsigned files)
{
    EscriptorFilesBMP* e = CreaRegistre<EscriptorFilesBMP>(nom);
    if (!e)
        return nullptr;
    if (ObreEscriptorBMPNucli(e, fitxer, columnes, files) != 0) {
        delete e;
        return nullptr;
    }
    return e;
}

int EscriuFilaBMP(EscriptorFilesBMP* e, const PlansFila& plans)
{
    if (!e || e->Fallat)
        return 1;
    JSAMPLE* s = e->Desti->FilesMostres[0];
    const JDIMENSION n = e->Objecte.output_width;
    for (JDIMENSION i = 0; i < n; ++i, s += 3) {
        s[0] = plans.Pla[0][i];
        s[1] = plans.Pla[1][i];
        s[2] = plans.Pla[2][i];
    }
    return EscriuFilaDesti(e);
}

int TancaEscriptorFilesBMP(EscriptorFilesBMP* e) { return TancaEscriptorDesti(e); }

namespace {

// Opens a GIF file and a reader on it for the queries; null after a message
// (the file then closed).
LectorFilesGIF* ObreLectorConsultaGIF(const std::string& nom, std::FILE*& f)
{
    f = ObreFitxer(nom, "rb");
    if (!f) {
        MostraNoPucObrir(nom);
        return nullptr;
    }
    LectorFilesGIF* l = ObreLectorFilesGIF(f, nom);
    if (!l) {
        std::fclose(f);
        f = nullptr;
    }
    return l;
}

}  // namespace

// Opens a full reader only for its sizes. A GIF stores a pixel ratio but no resolution, so both
// resolutions are given as 0, and components is 1 because the rows are indices. Nothing is written
// when the opening fails.
int DonaMidesIResolucioFitxerGIF(const std::string& nom, int* columnes, int* files, int* components,
                                 double* resolucio_x, double* resolucio_y)
{
    std::FILE* f = nullptr;
    LectorFilesGIF* l = ObreLectorConsultaGIF(nom, f);
    if (!l)
        return 1;
    if (columnes)
        *columnes = static_cast<int>(l->Objecte.image_width);
    if (files)
        *files = static_cast<int>(l->Objecte.image_height);
    if (components)
        *components = 1;
    if (resolucio_x)
        *resolucio_x = 0.0;
    if (resolucio_y)
        *resolucio_y = 0.0;
    TancaLectorFilesGIF(l);
    std::fclose(f);
    return 0;
}

// Describes the image as a single indexed band, with no georeference read. As with JPEG, the
// caller's description is replaced only after everything went well.
int CreaMetaDadesRasterDeGIF(const std::string& nom, std::unique_ptr<MetaDadesCapa>& metadades)
{
    std::FILE* f = nullptr;
    LectorFilesGIF* l = ObreLectorConsultaGIF(nom, f);
    if (!l)
        return 1;
    std::fclose(f);
    std::unique_ptr<MetaDadesCapa> md =
        CreaMetaDadesRaster(1, std::nullopt, std::nullopt, 1, nom, static_cast<int32_t>(l->Objecte.image_width),
                            static_cast<int32_t>(l->Objecte.image_height), true, 11, std::nullopt);
    TancaLectorFilesGIF(l);
    if (!md)
        return 1;
    ConjuntBandesDe(*md).Bandes[0].NomIndex = "COLOR";
    ConjuntBandesDe(*md).Bandes[0].Nom = "COLOR";
    ActualitzaValorsComunsBandes(*md);
    metadades = std::move(md);
    return 0;
}

int DonaMidesFitxerGIF(const std::string& nom, int* columnes, int* files)
{
    return DonaMidesIResolucioFitxerGIF(nom, columnes, files, nullptr, nullptr, nullptr);
}

// --- Palettes ---------------------------------------------------------------------------

const uint8_t ColorsReservatsPaleta[30][3] = {
    {0, 0, 255},     {0, 255, 255},   {0, 255, 0},     {255, 255, 0},   {255, 0, 0},     {255, 0, 255},
    {191, 191, 191}, {0, 128, 255},   {128, 0, 255},   {0, 255, 128},   {128, 255, 0},   {255, 128, 0},
    {255, 0, 128},   {128, 255, 255}, {128, 128, 255}, {128, 255, 128}, {255, 128, 255}, {255, 128, 128},
    {255, 255, 128}, {128, 128, 128}, {0, 0, 128},     {0, 128, 128},   {0, 128, 0},     {128, 128, 0},
    {128, 0, 0},     {128, 0, 128},   {64, 64, 64},    {0, 0, 0},       {255, 255, 255}, {0, 0, 0},
};

// Compares count first, then transparency, then colours, and gives 0 when all agree. Only zero or
// not zero should be relied on: a difference in having transparency gives 1 whichever side has it.
// The colours are packed R, G, B triples, unlike the separate channels of PaletaRGB.
int ComparaPaletes(const uint8_t* a, int n_a, int transparent_a, uint8_t index_a, const uint8_t* b, int n_b,
                   int transparent_b, uint8_t index_b)
{
    if (n_a != n_b)
        return n_a - n_b;
    if ((transparent_a != 0) != (transparent_b != 0))
        return 1;
    if (transparent_a && index_a != index_b)
        return static_cast<int>(index_a) - static_cast<int>(index_b);
    if (n_b <= 0)
        return 0;
    return std::memcmp(a, b, static_cast<size_t>(n_b) * 3);
}

namespace {

// The nearest target colour to (r, g, b), the target's transparent index
// skipped: absolute-difference sums, and squared distances when the best sum
// passes 30. 0 when no candidate exists.
int CercaColorProper(const PaletaRGB& desti, int n, int transparent, uint8_t index_transparent, int r, int g,
                     int b)
{
    auto cerca = [&](bool quadrats, long& millor) {
        int trobat = -1;
        millor = std::numeric_limits<long>::max();
        for (int j = 0; j < n; ++j) {
            if (transparent && j == index_transparent)
                continue;
            const long dr = desti.Canal[0][j] - r, dg = desti.Canal[1][j] - g, db = desti.Canal[2][j] - b;
            const long d = quadrats ? dr * dr + dg * dg + db * db : std::labs(dr) + std::labs(dg) + std::labs(db);
            // Strictly less, so the first of several equally near colours wins, and an exact match
            // ends the search.
            if (d < millor) {
                millor = d;
                trobat = j;
                if (d == 0)
                    break;
            }
        }
        return trobat;
    };
    long millor = 0;
    int trobat = cerca(false, millor);
    // For black, (40,0,0) beats (15,15,15) by sums, 40 against 45. As 40 passes 30 the search is
    // repeated with squares, 1600 against 675, and the second wins: for poor matches a large error
    // in one channel weighs more.
    if (trobat >= 0 && millor > 30)
        trobat = cerca(true, millor);
    return trobat < 0 ? 0 : trobat;
}

int AjustaPaletaNucli(LectorFilesGIF* l, const PaletaRGB& desti, int n_desti, int transparent_desti,
                      uint8_t index_transparent_desti)
{
    if (setjmp(l->Gestor.PuntRecuperacio)) {
        DestrueixObjecteJPEG(&l->Objecte);
        return MarcaFallat(l);
    }
    l->Gestor.PuntRecuperacioActiu = true;
    // The only step that can jump. The table belongs to the image pool, so it lasts until the
    // reader is closed.
    uint8_t* remapa = static_cast<uint8_t*>((*l->Objecte.mem->alloc_small)(Comu(&l->Objecte), JPOOL_IMAGE, 256));
    l->Gestor.PuntRecuperacioActiu = false;
    // Indices beyond the image's palette give 0, never pool leftovers.
    std::memset(remapa, 0, 256);
    const int n = l->NombreColors < 256 ? l->NombreColors : 256;
    // Without a palette the loop does nothing and every index maps to 0.
    for (int i = 0; i < n && l->Paleta; ++i) {
        // Transparent goes to transparent whatever the colours are. When the target has no
        // transparent index, this entry is matched by its colour like the others.
        if (l->TeTransparent && i == l->IndexTransparent && transparent_desti) {
            remapa[i] = index_transparent_desti;
            continue;
        }
        remapa[i] = static_cast<uint8_t>(CercaColorProper(desti, n_desti < 256 ? n_desti : 256, transparent_desti,
                                                          index_transparent_desti, l->Paleta->Canal[0][i],
                                                          l->Paleta->Canal[1][i], l->Paleta->Canal[2][i]));
    }
    l->Remapa = remapa;
    return 0;
}

}  // namespace

// Always gives 0. A failure inside shows in the reader's Fallat, so the next LlegeixFilaGIF gives
// 1. It can be called between rows, and affects those read after it.
int AjustaPaletaAPaleta(LectorFilesGIF* l, const PaletaRGB& desti, int n_desti, int transparent_desti,
                        uint8_t index_transparent_desti)
{
    if (!l || l->Fallat)
        return 0;
    AjustaPaletaNucli(l, desti, n_desti, transparent_desti, index_transparent_desti);
    return 0;
}

// Copies the input palette and adds the 30 reserved colours. Up to 226 input colours they all fit
// at the end. With 240, 16 are appended and the other 14 must be present already or take the place
// of an entry that has a near twin. Running out of twins is not an error: the result is still 0.
int CreaPaletaAmbColorsReservats(std::unique_ptr<PaletaRGBPropia>& sortida, unsigned& nombre,
                                 const PaletaRGB& entrada, int n_entrada, int transparent,
                                 uint8_t index_transparent)
{
    sortida.reset(new (std::nothrow) PaletaRGBPropia);
    if (!sortida) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    uint8_t* const* canal = sortida->Paleta.Canal;
    const int q = n_entrada < 0 ? 0 : n_entrada > 256 ? 256 : n_entrada;
    for (int k = 0; k < 3; ++k)
        if (q > 0)
            std::memcpy(canal[k], entrada.Canal[k], static_cast<size_t>(q));
    int n = q;
    int r = 0;
    for (; r < 30 && n < 256; ++r, ++n)
        for (int k = 0; k < 3; ++k)
            canal[k][n] = ColorsReservatsPaleta[r][k];
    // Final already: the steps below replace entries in place and never add one.
    nombre = static_cast<unsigned>(n);
    if (r == 30)
        return 0;
    // The transparent index is neither compared nor given up, since its colour does not count and
    // its slot must keep its meaning.
    auto exclos = [&](int i) { return transparent && i == index_transparent; };
    // Number of low bits ignored when two entries are compared. It is not reset for the next
    // reserved colour, so the tolerance only grows: once no twins are left at one level, the
    // search goes on from the next.
    int s = 3;
    for (; r < 30; ++r) {
        const uint8_t* c = ColorsReservatsPaleta[r];
        bool present = false;
        // A colour counts as present when an input entry shares the top four bits of each channel:
        // 250 and 255 both give 15, while 239 gives 14.
        for (int j = 0; j < q && !present; ++j)
            present = !exclos(j) && (canal[0][j] >> 4) == (c[0] >> 4) && (canal[1][j] >> 4) == (c[1] >> 4) &&
                      (canal[2][j] >> 4) == (c[2] >> 4);
        if (present)
            continue;
        bool posat = false;
        for (; s < 8 && !posat; ) {
            for (int k = 0; k < q && !posat; ++k) {
                if (exclos(k))
                    continue;
                for (int l = k + 1; l < n; ++l) {
                    if (exclos(l))
                        continue;
                    // With s at 3, 200 and 207 both give 25 and are twins, while 208 gives 26. The
                    // later entry l gives up its slot and k stays to stand for both.
                    if ((canal[0][k] >> s) == (canal[0][l] >> s) && (canal[1][k] >> s) == (canal[1][l] >> s) &&
                        (canal[2][k] >> s) == (canal[2][l] >> s)) {
                        for (int m = 0; m < 3; ++m)
                            canal[m][l] = c[m];
                        posat = true;
                        break;
                    }
                }
            }
            // No pair was left at this tolerance, so one more bit is dropped. At 7 only the top
            // bit of each channel counts; at 8 the search ends.
            if (!posat)
                ++s;
        }
        if (!posat)
            break;  // this one and all after it are left out
    }
    return 0;
}
