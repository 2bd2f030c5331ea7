/*
 * Connects the JPEG library's error manager to the program's own message display. Each creation
 * function installs the replaced handlers, creates the object and then completes the manager. The
 * raising functions store a code and its parameters in that manager and call its handlers, so
 * library errors and codec errors share one path: format the text, show it and, when fatal, jump
 * to the driver's recovery point.
 */
#include "jpeg/modul_jpeg.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "general/missatge.h"

// Indexed by code minus 1000, so the order must follow CodiMissatgeAfegitJPEG: code 1016 picks
// entry 16, "Not a GIF file".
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

void MostraMissatgeJPEG(j_common_ptr objecte)
{
    // The library's formatter takes no buffer size; it expects room for JMSG_LENGTH_MAX
    // characters.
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
}

namespace {

// The library's fatal exit, in the suite's form: the message, then back to
// the driver's recovery point, which destroys the object.
[[noreturn]] void SurtErrorJPEG(j_common_ptr objecte)
{
    (*objecte->err->output_message)(objecte);
    GestorErrorsJPEG* gestor = DonaGestorErrorsJPEG(objecte);
    // Without a completed setjmp the jump buffer holds no valid context, so jumping through it
    // would be undefined.
    if (gestor->PuntRecuperacioActiu)
        std::longjmp(gestor->PuntRecuperacio, 1);
    // A driver that set no recovery point is a fault of the program.
    std::abort();
}

void PreparaGestor(GestorErrorsJPEG* gestor)
{
    // Fills only the library's part of the manager, so a recovery point stored before creation
    // survives. It also sets the default handlers, hence the replacements come after it.
    jpeg_std_error(&gestor->pub);
    gestor->pub.output_message = MostraMissatgeJPEG;
    gestor->pub.error_exit = SurtErrorJPEG;
}

void CompletaGestor(GestorErrorsJPEG* gestor, const char* nom)
{
    // Must follow jpeg_std_error, which clears the add-on table and its code range.
    gestor->pub.addon_message_table = MissatgesAfegitsJPEG;
    gestor->pub.first_addon_message = PRIMER_MISSATGE_AFEGIT_JPEG;
    gestor->pub.last_addon_message = DARRER_MISSATGE_AFEGIT_JPEG;
    gestor->NomFitxer = nom;
    gestor->pub.trace_level = 0;
}

}  // namespace

void CreaObjecteCompressioJPEG(jpeg_compress_struct* objecte, GestorErrorsJPEG* gestor, const char* nom)
{
    PreparaGestor(gestor);
    // Set before creation because the library reports creation failures through it; creation
    // clears the rest of the object but keeps this pointer.
    objecte->err = &gestor->pub;
    jpeg_create_compress(objecte);
    CompletaGestor(gestor, nom);
}

void CreaObjecteDescompressioJPEG(jpeg_decompress_struct* objecte, GestorErrorsJPEG* gestor, const char* nom)
{
    PreparaGestor(gestor);
    objecte->err = &gestor->pub;
    jpeg_create_decompress(objecte);
    CompletaGestor(gestor, nom);
}

void LlencaErrorJPEG(j_common_ptr objecte, int codi, int p1, int p2)
{
    // The parameters fill the text's placeholders in order: code 1013 with p1 = 12 reads "Bogus
    // GIF codesize 12".
    objecte->err->msg_code = codi;
    objecte->err->msg_parm.i[0] = p1;
    objecte->err->msg_parm.i[1] = p2;
    (*objecte->err->error_exit)(objecte);
    std::abort();  // error_exit never returns
}

void EmetAvisJPEG(j_common_ptr objecte, int codi, int p1)
{
    objecte->err->msg_code = codi;
    objecte->err->msg_parm.i[0] = p1;
    (*objecte->err->emit_message)(objecte, -1);
}

void EmetTracaJPEG(j_common_ptr objecte, int codi, int p1, int p2, int p3)
{
    objecte->err->msg_code = codi;
    objecte->err->msg_parm.i[0] = p1;
    objecte->err->msg_parm.i[1] = p2;
    objecte->err->msg_parm.i[2] = p3;
    (*objecte->err->emit_message)(objecte, 1);
}

int64_t DonaMidaFitxerObertJPEG(std::FILE* fitxer)
{
    struct stat estat {};
    // An empty regular file gives 0, distinct from the -1 of a null file, a failed fstat or a
    // pipe.
    if (!fitxer || fstat(fileno(fitxer), &estat) != 0 || !S_ISREG(estat.st_mode))
        return -1;
    return static_cast<int64_t>(estat.st_size);
}
