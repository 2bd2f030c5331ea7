#include "imatges/png_vx.h"

#include <csetjmp>
#include <cstring>
#include <limits>
#include <new>

#include "docrel/metadata.h"
#include "docrel/valors_comuns_bandes.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "imatges/biblioteca_png.h"
#include "imatges/modul_jpeg.h"

namespace {

constexpr size_t MIDA_SIGNATURA_PNG = 8;
// The largest expansion of deflate data (about 1032 to 1): an interlaced
// image larger than its file allows is refused before it is allocated.
constexpr uint64_t EXPANSIO_MAXIMA_DEFLATE = 1032;

// The loaded library: a reader or writer exists only once it has loaded.
const FuncionsPNG& Biblioteca() { return *BibliotecaPNG(); }

// png.h's png_jmpbuf, through the loaded library.
std::jmp_buf& Salt(png_structp png)
{
    return *Biblioteca().set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf));
}

void MostraNoPucObrir(const std::string& nom) { MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, nom.c_str())); }

const char* NomPNG(const LectorFilesPNG* l) { return l->Nom.empty() ? ".png" : l->Nom.c_str(); }

// The library's errors and warnings are the reader's, never its default
// handler's text on standard error naming no file: a warning goes into the
// reason of a later error; an error is kept and ends at the recovery point.
void AfegeixMotiu(LectorFilesPNG& l, png_const_charp text) noexcept
{
    // Called by the library, which is C: no exception may leave it.
    try {
        l.Motiu += l.Motiu.empty() ? "" : "; ";
        l.Motiu += text;
    } catch (const std::bad_alloc&) {
    }
}

[[noreturn]] void ErrorPNG(png_structp png, png_const_charp text)
{
    if (auto* l = static_cast<LectorFilesPNG*>(Biblioteca().get_error_ptr(png)))
        AfegeixMotiu(*l, text ? text : "");
    std::longjmp(Salt(png), 1);
}

void AvisPNG(png_structp png, png_const_charp text)
{
    auto* l = static_cast<LectorFilesPNG*>(Biblioteca().get_error_ptr(png));
    if (l && text && l->Motiu.size() <= 1024)
        AfegeixMotiu(*l, text);
}

// Bytes of the file for the library: a file that ends first is cut short.
void LlegeixDadesPNG(png_structp png, png_bytep dades, size_t n)
{
    auto* l = static_cast<LectorFilesPNG*>(Biblioteca().get_io_ptr(png));
    if (std::fread(dades, 1, n, l->Fitxer) != n) {
        l->Tallat = true;
        std::longjmp(Salt(png), 1);
    }
}

// Why a read failed, naming the file: cut short, or the library's reason.
void MostraFallada(const LectorFilesPNG* l)
{
    if (l->Tallat)
        MostraMissatgeError(FormataStb(msg::Imatge_png_s_tallada, NomPNG(l)));
    else
        MostraMissatgeError(FormataStb(msg::Imatge_png_s_malmesa_s, NomPNG(l), l->Motiu.c_str()));
}

// A file the library gave up on, or one past the limits: named when the
// caller gave its name.
void MostraMalmesaOMassaGran(const LectorFilesPNG* l)
{
    MostraMissatgeError(FormataStb(msg::Imatge_s_malmesa_o_massa_gran, l->Nom.empty() ? ".png" : l->Nom.c_str()));
}

// What a file can make the library allocate: rows the system can hold, and
// ancillary chunks of a few MB. The library only warns of a chunk past that
// limit and then allocates it all the same, so the chunks whose buffer it
// sizes from their length, and which the reader never uses (texts, ICC
// profiles, suggested palettes, EXIF, unknown chunks), are skipped unread.
void PosaLimits(png_structp png)
{
    Biblioteca().set_user_limits(png, MAX_COLUMNES_PNG, MAX_FILES_PNG);
    Biblioteca().set_chunk_malloc_max(png, MAX_MIDA_FRAGMENT_PNG);
    Biblioteca().set_chunk_cache_max(png, MAX_FRAGMENTS_AUXILIARS_PNG);
    static const png_byte ignorats[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
    Biblioteca().set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    Biblioteca().set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, ignorats, 6);
}

void DestrueixLector(LectorFilesPNG* l)
{
    if (l->Files) {
        for (uint32_t y = 0; y < l->Alcada; ++y)
            Biblioteca().free(l->Png, l->Files[y]);
        Biblioteca().free(l->Png, l->Files);
        l->Files = nullptr;
    }
    Biblioteca().destroy_read_struct(&l->Png, &l->Info, &l->InfoFinal);
}

enum class Reserva { Feta, Refusada, SenseMemoria };

// The whole interlaced image in rows allocated through the library; refused
// past what the file or the limit allows (what was allocated stays listed for
// DestrueixLector).
Reserva ReservaImatgeEntrellacada(LectorFilesPNG* l)
{
    const int64_t mida_fitxer = DonaMidaFitxerObertJPEG(l->Fitxer);
    const uint64_t total = static_cast<uint64_t>(l->MidaFila) * l->Alcada;
    if (total > MAX_MIDA_IMATGE_ENTRELLACADA_PNG ||
        (mida_fitxer >= 0 && total > static_cast<uint64_t>(mida_fitxer) * EXPANSIO_MAXIMA_DEFLATE + (1u << 20)))
        return Reserva::Refusada;
    l->Files = static_cast<png_bytepp>(Biblioteca().calloc(l->Png, sizeof(png_bytep) * l->Alcada));
    for (uint32_t y = 0; y < l->Alcada; ++y) {
        l->Files[y] = static_cast<png_bytep>(Biblioteca().malloc_warn(l->Png, l->MidaFila));
        if (!l->Files[y])
            return Reserva::SenseMemoria;
    }
    return Reserva::Feta;
}

int LlegeixCapcaleraNucli(LectorFilesPNG* l, Reserva* reserva)
{
    if (setjmp(Salt(l->Png)))
        return 1;
    Biblioteca().set_read_fn(l->Png, l, LlegeixDadesPNG);
    Biblioteca().set_sig_bytes(l->Png, static_cast<int>(MIDA_SIGNATURA_PNG));
    Biblioteca().read_info(l->Png, l->Info);
    Biblioteca().get_IHDR(l->Png, l->Info, &l->Amplada, &l->Alcada, &l->BitsProfunditat, &l->TipusColor,
                          &l->TipusEntrellacat, nullptr, nullptr);
    Biblioteca().set_strip_alpha(l->Png);
    Biblioteca().set_strip_16(l->Png);
    Biblioteca().set_packing(l->Png);
    if (l->TipusColor == PNG_COLOR_TYPE_PALETTE)
        Biblioteca().set_palette_to_rgb(l->Png);
    if (l->TipusColor == PNG_COLOR_TYPE_GRAY && l->BitsProfunditat < 8)
        Biblioteca().set_expand_gray_1_2_4_to_8(l->Png);
    // Grey images come out as RGB too, so that every row has the 4 bytes a
    // pixel that the size query and the description announce.
    if (l->TipusColor == PNG_COLOR_TYPE_GRAY || l->TipusColor == PNG_COLOR_TYPE_GRAY_ALPHA)
        Biblioteca().set_gray_to_rgb(l->Png);
    if (Biblioteca().get_valid(l->Png, l->Info, PNG_INFO_tRNS))
        Biblioteca().set_tRNS_to_alpha(l->Png);
    Biblioteca().set_filler(l->Png, 0xFF, PNG_FILLER_AFTER);
    Biblioteca().set_interlace_handling(l->Png);
    Biblioteca().read_update_info(l->Png, l->Info);
    l->MidaFila = Biblioteca().get_rowbytes(l->Png, l->Info);
    if (l->TipusEntrellacat != PNG_INTERLACE_NONE) {
        *reserva = ReservaImatgeEntrellacada(l);
        if (*reserva != Reserva::Feta)
            return 1;
        Biblioteca().read_image(l->Png, l->Files);
    }
    l->SeguentFila = 0;
    l->CapcaleraLlegida = true;
    return 0;
}

int LlegeixFilaNucli(LectorFilesPNG* l, png_bytep fila)
{
    if (setjmp(Salt(l->Png)))
        return 1;
    Biblioteca().read_row(l->Png, fila, nullptr);
    return 0;
}

int LlegeixFinalNucli(LectorFilesPNG* l)
{
    if (setjmp(Salt(l->Png)))
        return 1;
    Biblioteca().read_end(l->Png, l->InfoFinal);
    return 0;
}

int EscriuCapcaleraNucli(EscriptorFilesPNG* e)
{
    if (setjmp(Salt(e->Png)))
        return 1;
    Biblioteca().init_io(e->Png, e->Fitxer);
    Biblioteca().set_IHDR(e->Png, e->Info, e->Amplada, e->Alcada, e->BitsProfunditat, e->TipusColor,
                          e->TipusEntrellacat, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    static char clau[] = "Software";
    static char text[] = "Orvalis";
    png_text entrada{};
    entrada.compression = PNG_TEXT_COMPRESSION_NONE;
    entrada.key = clau;
    entrada.text = text;
    entrada.text_length = sizeof text - 1;
    Biblioteca().set_text(e->Png, e->Info, &entrada, 1);
    Biblioteca().write_info(e->Png, e->Info);
    Biblioteca().set_flush(e->Png, 10);
    return 0;
}

int EscriuFilaNucli(EscriptorFilesPNG* e, png_const_bytep fila)
{
    if (setjmp(Salt(e->Png)))
        return 1;
    Biblioteca().write_row(e->Png, fila);
    return 0;
}

int EscriuFinalNucli(EscriptorFilesPNG* e)
{
    if (setjmp(Salt(e->Png)))
        return 1;
    Biblioteca().write_end(e->Png, e->Info);
    return 0;
}

}  // namespace

LectorFilesPNG* ObreLectorFilesPNG(std::FILE* fitxer, const std::string& nom)
{
    if (!BibliotecaPNG())
        return nullptr;
    LectorFilesPNG* l = new (std::nothrow) LectorFilesPNG;
    if (!l) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
    l->Nom = nom;
    if (!fitxer) {
        MostraMissatgeError(stb(0, msg::Error_lectura_fitxer));
        delete l;
        return nullptr;
    }
    // A file shorter than the signature that begins as one is cut short;
    // any other is no PNG image.
    png_byte signatura[MIDA_SIGNATURA_PNG];
    const size_t llegits = std::fread(signatura, 1, MIDA_SIGNATURA_PNG, fitxer);
    if (llegits != MIDA_SIGNATURA_PNG || Biblioteca().sig_cmp(signatura, 0, MIDA_SIGNATURA_PNG) != 0) {
        const bool tallat = llegits > 0 && llegits < MIDA_SIGNATURA_PNG && Biblioteca().sig_cmp(signatura, 0, llegits) == 0;
        MostraMissatgeError(FormataStb(tallat ? msg::Imatge_png_s_tallada : msg::No_es_imatge_png_s, NomPNG(l)));
        delete l;
        return nullptr;
    }
    l->Png = Biblioteca().create_read_struct(PNG_LIBPNG_VER_STRING, l, ErrorPNG, AvisPNG);
    if (l->Png) {
        l->Info = Biblioteca().create_info_struct(l->Png);
        l->InfoFinal = Biblioteca().create_info_struct(l->Png);
    }
    if (!l->Png || !l->Info || !l->InfoFinal) {
        Biblioteca().destroy_read_struct(&l->Png, &l->Info, &l->InfoFinal);
        MostraMissatgeSenseMemoria();
        delete l;
        return nullptr;
    }
    PosaLimits(l->Png);
    l->Fitxer = fitxer;
    return l;
}

int LlegeixCapcaleraPNG(LectorFilesPNG* l)
{
    if (!l || l->Fallat)
        return 1;
    Reserva reserva = Reserva::Feta;
    if (LlegeixCapcaleraNucli(l, &reserva) != 0) {
        if (reserva == Reserva::SenseMemoria)
            MostraMissatgeSenseMemoria();
        else if (reserva == Reserva::Refusada)
            MostraMalmesaOMassaGran(l);
        else
            MostraFallada(l);
        l->Fallat = true;
        return 1;
    }
    return 0;
}

png_bytep ReservaFilaPNG(LectorFilesPNG* l)
{
    png_bytep fila = l && l->Png
                         ? static_cast<png_bytep>(Biblioteca().malloc_warn(l->Png, l->MidaFila ? l->MidaFila : 1))
                         : nullptr;
    if (!fila)
        MostraMissatgeSenseMemoria();
    return fila;
}

void AlliberaFilaPNG(LectorFilesPNG* l, png_bytep fila)
{
    if (l && l->Png)
        Biblioteca().free(l->Png, fila);
}

void AlliberaFilaPNG(EscriptorFilesPNG* e, png_bytep fila)
{
    if (e && e->Png)
        Biblioteca().free(e->Png, fila);
}

int LlegeixFilaPNG(LectorFilesPNG* l, png_bytep fila)
{
    if (!l || l->Fallat || !l->CapcaleraLlegida || l->SeguentFila >= l->Alcada)
        return 1;
    if (l->Files) {
        std::memcpy(fila, l->Files[l->SeguentFila], l->MidaFila);
    } else if (LlegeixFilaNucli(l, fila) != 0) {
        MostraFallada(l);
        l->Fallat = true;
        return 1;
    }
    ++l->SeguentFila;
    return 0;
}

int TancaLectorFilesPNG(LectorFilesPNG* l)
{
    if (!l)
        return 1;
    int resultat = l->Fallat ? 1 : 0;
    // The end is read only after every row; a reader closed early just ends.
    if (!l->Fallat && l->CapcaleraLlegida && (l->Files || l->SeguentFila >= l->Alcada)) {
        resultat = LlegeixFinalNucli(l);
        if (resultat != 0)
            MostraFallada(l);
    }
    DestrueixLector(l);
    delete l;
    return resultat;
}

void AbandonaLectorFilesPNG(LectorFilesPNG* l)
{
    if (!l)
        return;
    DestrueixLector(l);
    if (l->Fitxer)
        std::fclose(l->Fitxer);
    delete l;
}

EscriptorFilesPNG* ObreEscriptorFilesPNG(std::FILE* fitxer)
{
    if (!BibliotecaPNG())
        return nullptr;
    EscriptorFilesPNG* e = new (std::nothrow) EscriptorFilesPNG;
    if (e) {
        e->Png = Biblioteca().create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (e->Png)
            e->Info = Biblioteca().create_info_struct(e->Png);
    }
    if (!e || !e->Png || !e->Info) {
        if (e)
            Biblioteca().destroy_write_struct(&e->Png, &e->Info);
        MostraMissatgeSenseMemoria();
        delete e;
        return nullptr;
    }
    e->Fitxer = fitxer;
    return e;
}

int EscriuCapcaleraPNG(EscriptorFilesPNG* e, uint32_t amplada, uint32_t alcada)
{
    if (!e || e->Fallat)
        return 1;
    e->Amplada = amplada;
    e->Alcada = alcada;
    e->BitsProfunditat = 8;
    e->TipusColor = PNG_COLOR_TYPE_RGB_ALPHA;
    e->TipusEntrellacat = PNG_INTERLACE_NONE;
    if (EscriuCapcaleraNucli(e) != 0) {
        e->Fallat = true;
        return 1;
    }
    return 0;
}

int EscriuFilaPNG(EscriptorFilesPNG* e, png_const_bytep fila)
{
    if (!e || e->Fallat)
        return 1;
    if (EscriuFilaNucli(e, fila) != 0) {
        e->Fallat = true;
        return 1;
    }
    return 0;
}

int TancaEscriptorFilesPNG(EscriptorFilesPNG* e)
{
    if (!e)
        return 1;
    int resultat = e->Fallat ? 1 : EscriuFinalNucli(e);
    // The stream is flushed here so that a full disk is told, not lost.
    if (resultat == 0 && e->Fitxer && (std::fflush(e->Fitxer) != 0 || std::ferror(e->Fitxer)))
        resultat = 1;
    Biblioteca().destroy_write_struct(&e->Png, &e->Info);
    delete e;
    return resultat;
}

void AbandonaEscriptorFilesPNG(EscriptorFilesPNG* e)
{
    if (!e)
        return;
    Biblioteca().destroy_write_struct(&e->Png, &e->Info);
    if (e->Fitxer)
        std::fclose(e->Fitxer);
    delete e;
}

namespace {

int LlegeixInfoNucli(LectorFilesPNG* l)
{
    if (setjmp(Salt(l->Png)))
        return 1;
    Biblioteca().set_read_fn(l->Png, l, LlegeixDadesPNG);
    Biblioteca().set_sig_bytes(l->Png, static_cast<int>(MIDA_SIGNATURA_PNG));
    Biblioteca().read_info(l->Png, l->Info);
    Biblioteca().get_IHDR(l->Png, l->Info, &l->Amplada, &l->Alcada, &l->BitsProfunditat, &l->TipusColor,
                          &l->TipusEntrellacat, nullptr, nullptr);
    return 0;
}

}  // namespace

// The reader of a query: the file opened, the header's information read and
// the file closed; null after a message.
static LectorFilesPNG* ObreConsultaPNG(const std::string& nom)
{
    std::FILE* f = ObreFitxer(nom, "rb");
    if (!f) {
        MostraNoPucObrir(nom);
        return nullptr;
    }
    LectorFilesPNG* l = ObreLectorFilesPNG(f, nom);
    if (!l) {
        std::fclose(f);
        return nullptr;
    }
    if (LlegeixInfoNucli(l) != 0) {
        MostraFallada(l);
        AbandonaLectorFilesPNG(l);
        return nullptr;
    }
    std::fclose(f);
    l->Fitxer = nullptr;
    return l;
}

int DonaMidesIResolucioFitxerPNG(const std::string& nom, int* columnes, int* files, int* components,
                                 double* resolucio_x, double* resolucio_y)
{
    LectorFilesPNG* l = ObreConsultaPNG(nom);
    if (!l)
        return 1;
    if (resolucio_x)
        *resolucio_x = Biblioteca().get_x_pixels_per_meter(l->Png, l->Info) * 0.0254;
    if (resolucio_y)
        *resolucio_y = Biblioteca().get_y_pixels_per_meter(l->Png, l->Info) * 0.0254;
    if (components)
        *components = 4;
    if (columnes)
        *columnes = static_cast<int>(l->Amplada);
    if (files)
        *files = static_cast<int>(l->Alcada);
    AbandonaLectorFilesPNG(l);
    return 0;
}

int CreaMetaDadesRasterDePNG(const std::string& nom, std::unique_ptr<MetaDadesCapa>& metadades)
{
    LectorFilesPNG* l = ObreConsultaPNG(nom);
    if (!l)
        return 1;
    const int32_t columnes = static_cast<int32_t>(l->Amplada);
    const int32_t files = static_cast<int32_t>(l->Alcada);
    AbandonaLectorFilesPNG(l);
    // No resolution and no world file are read: the bands keep 0 to columns
    // by 0 to rows with cells of 1.
    std::unique_ptr<MetaDadesCapa> md =
        CreaMetaDadesRaster(1, std::nullopt, std::nullopt, 3, nom, columnes, files, false, 11, std::nullopt);
    if (!md)
        return 1;
    ActualitzaValorsComunsBandes(*md);
    metadades = std::move(md);
    return 0;
}
