/*
 * Converts raster, BMP and GIF images to JPEG or GIF, and JPEG files to BMP, GIF or raster, along
 * with their descriptions and world files. Each conversion gathers its options in a plain argument
 * struct, opens its outputs through EscriuSortides and, with them open, runs a driver that holds
 * the setjmp recovery point. The driver moves rows from a source module or the JPEG decoder to the
 * encoder or a destination module. The output's REL is written before the outputs take their
 * names, so a failure there also gives up the image.
 */
#include "imatges/conversio_raster.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/cami.h"
#include "dbf/l_rel_vx.h"
#include "docrel/valors_comuns_bandes.h"
#include "docrel/fitxer_mon.h"
#include "docrel/llinatge.h"
#include "docrel/metadata.h"
#include "docrel/organisme.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/proces.h"
#include "general/stb.h"
#include "general/text.h"
#include "geometry/env.h"
#include "georef/unitats_sr.h"
#include "dbf/bandes.h"
#include "imatges/bandes_fitxer.h"
#include "imatges/bmp_vx.h"
#include "imatges/gif_vx.h"
#include "imatges/jpeg_vx.h"
#include "imatges/mapacol.h"
#include "imatges/rstjpeg.h"
#include "missatges/general.h"
#include "plataforma/fitxers.h"
#include "plataforma/flux.h"

namespace {

const char* const MODUL = "conversio_raster";

template <class T>
j_common_ptr Comu(T* objecte)
{
    return reinterpret_cast<j_common_ptr>(objecte);
}

// Returns 1, the failure result of the conversions, so that a caller can report and leave in one
// statement.
int AvisaNom(uint16_t numero, const std::string& nom)
{
    MostraMissatgeError(FormataStb(numero, nom.c_str()));
    return 1;
}

int AvisaBandaNoDescrita()
{
    MostraMissatgeError(FormataCadena("%s\n%s", stb(0, msg::Bandes_rgb_han_de_ser_rel_multibanda).c_str(),
                                      stb(1, msg::No_es_pot_continuar).c_str()));
    return 1;
}

// Falls back to the name as given when no absolute path comes back, so that the search for a band
// by its file still has a name to compare.
std::string Absolut(const std::string& nom)
{
    std::string a = DonaCamiAbsolut(nom);
    return a.empty() ? nom : a;
}

// A given minimum or maximum replaces the band's own only when it is set.
void AplicaMinimMaxim(DescriptorBanda& b, double minim, double maxim)
{
    if (!EsRealNoDefinit(minim))
        b.Estadistics.Minim = minim;
    if (!EsRealNoDefinit(maxim))
        b.Estadistics.Maxim = maxim;
}

// --- Outputs written beside their names ----------------------------------------

// Each output is written through the replacement routine, one inside the
// other, so every new file takes its name only after `escriu` succeeded with
// all of them open. The first failure to create or to rename an output gets
// its message; a failing `escriu` has reported its own.
struct EscripturaSortides {
    const std::vector<std::string>& noms;
    const std::function<bool(const std::vector<std::FILE*>&)>& escriu;
    // One slot a name, filled as each level opens its file; the writer receives the files in the
    // order of the names.
    std::vector<std::FILE*> fitxers;
    bool avisat = false;
};

// The depth of the recursion is the index of the output: level i holds output i open while level i
// + 1 runs, and past the last name the real writer is called. With two outputs the second is
// therefore finished before the first.
bool EscriuNivell(EscripturaSortides& x, size_t i)
{
    if (i == x.noms.size())
        return x.escriu(x.fitxers);
    bool dins = false, be = false;
    const int r = ReemplacaFitxer(x.noms[i], [&](std::FILE* f) {
        dins = true;
        x.fitxers[i] = f;
        be = EscriuNivell(x, i + 1);
        return be;
    });
    // Here dins says that the file was created and be that all the inner levels succeeded. A
    // message is due when creation failed (dins false) or when the inside worked and the rename
    // failed (both true). When dins is true and be false, the failure came from deeper and has
    // already been reported.
    if (r != 0 && !x.avisat && (!dins || be)) {
        x.avisat = true;
        AvisaNom(dins ? msg::Error_escriptura_fitxer_s : msg::No_puc_crear_s, x.noms[i]);
    }
    return r == 0;
}

// 0 when every output took its name, else 1 after a message.
int EscriuSortides(const std::vector<std::string>& noms,
                   const std::function<bool(const std::vector<std::FILE*>&)>& escriu)
{
    // The struct keeps references to both arguments, which is sound because the recursion ends
    // before this function returns.
    EscripturaSortides x{noms, escriu, std::vector<std::FILE*>(noms.size(), nullptr)};
    return EscriuNivell(x, 0) ? 0 : 1;
}

// --- Descriptions -------------------------------------------------------------------

// The lineage step of the running program and the REL of the output: 0, or
// 1 after message 40.
int EscriuDescripcio(const std::string& sortida, MetaDadesCapa& md)
{
    // The layer's common values are derived from its bands, so they are refreshed after the
    // callers' last changes to the bands and before the REL is written.
    ActualitzaValorsComunsBandes(md);
    const std::optional<DadesOrganisme> organisme = DonaOrganismeDeNomIRol(nullptr, 6);
    AfegeixProcesDelPrograma(md.llinatge, organisme ? &*organisme : nullptr, nullptr, nullptr, nullptr);
    const int32_t r = EscriuMetaDades(sortida, md, nullptr, nullptr, 0);
    // ESCRIU_MD_OPCIONAL_FALLIDA counts as success here, so the conversion keeps its image.
    if (r != 0 && r != ESCRIU_MD_OPCIONAL_FALLIDA)
        return AvisaNom(msg::Error_escriptura_fitxer_s, sortida);
    return 0;
}

// The world file of the image from a band's extent and cells (a failure to
// write it is not the conversion's).
void EscriuMonDeBanda(const std::string& imatge, const std::optional<std::string>& extensio, const DescriptorBanda& b)
{
    // The corner handed over is the upper left one, the minimum X with the maximum Y.
    EscriuFitxerMon_TFW(imatge, extensio, b.Extensio.Env.MinX, b.Extensio.Env.MaxY, b.CostatCellaX, b.CostatCellaY);
}

std::string TextSenseAccelerador(uint16_t numero) { return CopiaTextSenseAccelerador(stb(0, numero)); }

// --- The library objects ---------------------------------------------------------------

// Kept on the heap by the caller: the drivers below hold nothing with a
// destructor, so the library's jump back to their recovery point skips none.
struct ObjectesJPEG {
    GestorErrorsJPEG gestor{};
    jpeg_compress_struct c{};
    jpeg_decompress_struct d{};
};

// Rows from a source to a GIF destination that shares its row buffer; the
// decompression object only carries the output parameters. False when the
// source gave out before the last row.
bool PassaFilesAGIF(ObjectesJPEG* o, ModulFontJPEG* font, bool transparent, uint8_t index_transparent,
                    std::FILE* sortida)
{
    jpeg_compress_struct* c = &o->c;
    jpeg_decompress_struct* d = &o->d;
    // The destination reads its sizes from the decompression object, which has decoded no header
    // here, so they are copied from the source's object. The source must have started already, as
    // it stores the colour map and the number of colours in d.
    d->output_width = c->image_width;
    d->output_height = c->image_height;
    d->out_color_space = JCS_RGB;
    d->data_precision = 8;
    d->desired_number_of_colors = d->actual_number_of_colors;
    // Each pixel is one palette index, although the colours of the map are RGB.
    d->output_components = 1;
    const unsigned indicadors =
        transparent ? DESTI_GIF_MIDES_DONADES | DESTI_GIF_TRANSPARENT : DESTI_GIF_MIDES_DONADES;
    DestiGIF* desti = IniciaDestiGIF(d, indicadors, transparent ? index_transparent : 0, font->FilesMostres);
    desti->FitxerSortida = sortida;
    (*desti->ComencaSortida)(d, desti);
    JDIMENSION fila = 0;
    while (fila < c->image_height) {
        const JDIMENSION n = (*font->LlegeixFiles)(c, font);
        // Leaves the GIF unfinished; the callers turn this into a failed write, so the file never
        // takes its name.
        if (n == 0)
            return false;
        (*desti->EscriuFiles)(d, desti, n);
        fila += n;
    }
    (*desti->AcabaSortida)(d, desti);
    return true;
}

// Inputs of the driver below, with sense_files as its result. The pointers are borrowed and the
// caller keeps what they point to alive.
struct ArgumentsBandaAGIF {
    const char* paleta;
    const uint8_t* dades;
    const MetaDadesCapa* md;
    size_t banda;
    double densitat;
    bool transparent;
    std::FILE* sortida;
    bool sense_files;
};

// 0, or 1 after the library's message.
int ConduceixBandaAGIF(ObjectesJPEG* o, const char* nom, ArgumentsBandaAGIF* a)
{
    // setjmp gives 0 when the point is set and another value when the error handler jumps back to
    // it. The cleanup reaches everything through o, a parameter not changed after setjmp, so its
    // value is still defined after the jump.
    if (setjmp(o->gestor.PuntRecuperacio)) {
        DestrueixObjecteJPEG(&o->d);
        DestrueixObjecteJPEG(&o->c);
        return 1;
    }
    // From here an error may jump back. The mark is cleared before the function returns, since a
    // jump into a function that has ended is undefined.
    o->gestor.PuntRecuperacioActiu = true;
    CreaObjecteCompressioJPEG(&o->c, &o->gestor, nom);
    CreaObjecteDescompressioJPEG(&o->d, &o->gestor, nom);
    // set_defaults derives the JPEG colour space from in_color_space, so a value must be there
    // before the call.
    o->c.in_color_space = JCS_RGB;
    BibliotecaJPEG()->set_defaults(&o->c);
    uint8_t reservat = 0;
    // The source gets the addresses of the map and colour count of d, and of reservat, so its
    // results land where the GIF destination will look for them.
    FontBandaRasterJPEG* font =
        IniciaFontBandaRasterJPEG(&o->c, a->paleta, a->dades, a->md, a->banda, a->densitat, &o->d.colormap,
                                  &o->d.actual_number_of_colors, &reservat);
    // This source takes its samples from the memory in a->dades and needs no file.
    font->FitxerEntrada = nullptr;
    (*font->ComencaEntrada)(&o->c, font);
    // Repeated after the source has started, as that step may set another input colour space than
    // the one assumed above.
    BibliotecaJPEG()->default_colorspace(&o->c);
    a->sense_files = !PassaFilesAGIF(o, font, a->transparent, reservat, a->sortida);
    (*font->AcabaEntrada)(&o->c, font);
    o->gestor.PuntRecuperacioActiu = false;
    DestrueixObjecteJPEG(&o->d);
    DestrueixObjecteJPEG(&o->c);
    return 0;
}

enum class TipusEntrada { BMP, GIF, IMG, ALTRE };

struct ArgumentsImatge {
    TipusEntrada tipus;
    bool sortida_gif;
    std::FILE* entrada;
    const char* nom_entrada;
    std::FILE* banda2;  // null: one band
    std::FILE* banda3;
    std::FILE* sortida;
    const char* paleta;
    size_t bandes[3];
    const MetaDadesCapa* md;
    double densitat;
    int qualitat;
    unsigned flags;
    bool transparent;  // img to GIF: the band has NODATA
    bool sense_files;
};

// Drives an image to JPEG or GIF. For a JPEG, c compresses the rows and d is never created; for a
// GIF, c just carries the source while d describes the output.
int ConduceixImatge(ObjectesJPEG* o, const char* nom, ArgumentsImatge* a)
{
    if (setjmp(o->gestor.PuntRecuperacio)) {
        DestrueixObjecteJPEG(&o->d);
        DestrueixObjecteJPEG(&o->c);
        return 1;
    }
    o->gestor.PuntRecuperacioActiu = true;
    jpeg_compress_struct* c = &o->c;
    CreaObjecteCompressioJPEG(c, &o->gestor, nom);
    if (a->sortida_gif)
        CreaObjecteDescompressioJPEG(&o->d, &o->gestor, nom);
    c->in_color_space = JCS_RGB;
    BibliotecaJPEG()->set_defaults(c);
    if (!a->sortida_gif) {
        c->optimize_coding = (a->flags & CONVERSIO_JPEG_OPTIMITZAT) ? TRUE : FALSE;
        // FALSE does not hold the quantisation values to the baseline limit of 255, which makes a
        // difference at very low qualities.
        BibliotecaJPEG()->set_quality(c, a->qualitat, FALSE);
    }
    // A GIF needs the source's palette, which goes straight into d; a JPEG has none, so the source
    // gets null pointers.
    JSAMPARRAY* mapa = a->sortida_gif ? &o->d.colormap : nullptr;
    int32_t* colors = a->sortida_gif ? &o->d.actual_number_of_colors : nullptr;
    // A copy that a GIF source receives by address, so its value is looked at again once the
    // source has started.
    int32_t transparent = a->transparent ? 1 : 0;
    uint8_t index_transparent = 0;
    ModulFontJPEG* font = nullptr;
    switch (a->tipus) {
    case TipusEntrada::BMP:
        // A BMP source gives RGB triples while the GIF path moves one index a pixel, so this pair
        // is refused.
        if (a->sortida_gif)
            LlencaErrorJPEG(Comu(c), FORMAT_ENTRADA_DESCONEGUT);
        font = IniciaFontBMP(c);
        break;
    case TipusEntrada::GIF:
        font = IniciaFontGIF(c, mapa, colors, a->sortida_gif ? &transparent : nullptr,
                             a->sortida_gif ? &index_transparent : nullptr);
        // The objects are named after the output; the GIF's refusal names it.
        static_cast<FontGIF*>(font)->NomFitxer = a->nom_entrada;
        break;
    case TipusEntrada::IMG:
        font = IniciaFontBandesRasterJPEG(c, a->paleta, a->bandes[0], a->banda2, a->bandes[1], a->banda3,
                                          a->bandes[2], a->md, a->sortida_gif ? 0.0 : a->densitat, mapa, colors,
                                          a->sortida_gif ? &index_transparent : nullptr);
        break;
    case TipusEntrada::ALTRE:
        LlencaErrorJPEG(Comu(c), FORMAT_ENTRADA_DESCONEGUT);
    }
    // The file must be in place before the source starts, because that step reads its header.
    font->FitxerEntrada = a->entrada;
    (*font->ComencaEntrada)(c, font);
    BibliotecaJPEG()->default_colorspace(c);
    if (a->sortida_gif) {
        // start_compress would realise the virtual arrays, but the GIF path never calls it, so
        // they are realised here before the first row.
        RealitzaMatriusVirtualsJPEG(Comu(c));
        a->sense_files = !PassaFilesAGIF(o, font, transparent != 0, index_transparent, a->sortida);
    } else {
        // Must follow default_colorspace, which would otherwise put the colour space back to the
        // default for the input.
        if (a->flags & CONVERSIO_JPEG_GRIS)
            BibliotecaJPEG()->set_colorspace(c, JCS_GRAYSCALE);
        // The scan script follows the final colour space.
        if (a->flags & CONVERSIO_JPEG_PROGRESSIU)
            BibliotecaJPEG()->simple_progression(c);
        BibliotecaJPEG()->stdio_dest(c, a->sortida);
        // TRUE writes a complete JPEG, with all its tables.
        BibliotecaJPEG()->start_compress(c, TRUE);
        // write_scanlines advances next_scanline, so the loop ends when the encoder has taken the
        // whole height.
        while (c->next_scanline < c->image_height) {
            const JDIMENSION n = (*font->LlegeixFiles)(c, font);
            // Leaves the loop rather than the function, so that the source is still closed and the
            // objects are destroyed.
            if (n == 0) {
                a->sense_files = true;
                break;
            }
            BibliotecaJPEG()->write_scanlines(c, font->FilesMostres, n);
        }
        (*font->AcabaEntrada)(c, font);
        // finish_compress raises an error when it has had fewer rows than the height, so after a
        // short source the object is just destroyed.
        if (!a->sense_files)
            BibliotecaJPEG()->finish_compress(c);
    }
    if (a->sortida_gif)
        (*font->AcabaEntrada)(c, font);
    o->gestor.PuntRecuperacioActiu = false;
    DestrueixObjecteJPEG(&o->d);
    DestrueixObjecteJPEG(c);
    return 0;
}

enum class TipusSortida { BMP, GIF, IMG, ALTRE };

// All inputs except amplada and alcada, which the driver fills with the JPEG's own size, before
// any scaling, for SituaBandesSortida.
struct ArgumentsJPEG {
    TipusSortida tipus;
    std::FILE* jpeg;
    std::FILE* sortida;
    int nombre_colors;
    unsigned escala_num, escala_den;
    unsigned flags;
    bool gris;  // grey output
    std::FILE* mapa_lectura;  // the colours to quantise to, or null
    std::FILE* mapa_escriptura;  // the colour map written, or null
    const char* extensio_mapa;
    size_t bandes[3];
    std::FILE* banda2;
    std::FILE* banda3;
    MetaDadesCapa* md;
    JDIMENSION amplada, alcada;  // of the JPEG
};

// Keeps libjpeg's order: source, header, parameters, start, rows, finish. The parameters go
// between read_header, which sets them to defaults, and start_decompress, which fixes them.
int ConduceixJPEG(ObjectesJPEG* o, const char* nom, ArgumentsJPEG* a)
{
    if (setjmp(o->gestor.PuntRecuperacio)) {
        DestrueixObjecteJPEG(&o->d);
        return 1;
    }
    o->gestor.PuntRecuperacioActiu = true;
    jpeg_decompress_struct* d = &o->d;
    CreaObjecteDescompressioJPEG(d, &o->gestor, nom);
    LimitaMemoriaJPEG(Comu(d));
    BibliotecaJPEG()->stdio_src(d, a->jpeg);
    BibliotecaJPEG()->read_header(d, TRUE);
    ComprovaEspaiColorJPEG(d);
    a->amplada = d->image_width;
    a->alcada = d->image_height;
    // A number of colours implies quantising by itself, without the flag.
    if (a->nombre_colors > 0) {
        d->desired_number_of_colors = a->nombre_colors;
        d->quantize_colors = TRUE;
    }
    if (a->gris)
        d->out_color_space = JCS_GRAYSCALE;
    if (a->flags & CONVERSIO_QUANTIFICA)
        d->quantize_colors = TRUE;
    if (a->flags & CONVERSIO_SENSE_SUAVITZAT)
        d->do_fancy_upsampling = FALSE;
    if (a->flags & CONVERSIO_QUANTIFICA_UNA_PASSADA)
        d->two_pass_quantize = FALSE;
    // Without dithering a pixel's index depends on its own colour alone, so equal colours give
    // equal indices.
    d->dither_mode = JDITHER_NONE;
    // The output size is the JPEG's times num/den, rounded up: 1 and 2 turn 1001 columns into 501.
    d->scale_num = a->escala_num;
    d->scale_denom = a->escala_den;
    ModulDestiJPEG* desti = nullptr;
    switch (a->tipus) {
    case TipusSortida::BMP:
        // Undoes any quantising asked for, so a BMP comes out as grey or 24-bit RGB. It has to
        // come before IniciaDestiBMP, which chooses its row layout from this value.
        d->quantize_colors = FALSE;
        desti = IniciaDestiBMP(d, false, 0);
        break;
    case TipusSortida::GIF:
        desti = IniciaDestiGIF(d, 0, 0, nullptr);
        break;
    case TipusSortida::IMG:
        if (a->mapa_lectura)
            LlegeixFitxerMapaColors(d, a->mapa_lectura);
        desti = IniciaDestiRasterJPEG(d, a->mapa_escriptura, a->extensio_mapa, a->bandes[0], a->banda2,
                                      a->bandes[1], a->banda3, a->bandes[2], a->md);
        break;
    case TipusSortida::ALTRE:
        LlencaErrorJPEG(Comu(d), FORMAT_ENTRADA_DESCONEGUT);
    }
    ComprovaMidaJPEG(d, a->jpeg);
    desti->FitxerSortida = a->sortida;
    BibliotecaJPEG()->start_decompress(d);
    (*desti->ComencaSortida)(d, desti);
    while (d->output_scanline < d->output_height) {
        const JDIMENSION n = BibliotecaJPEG()->read_scanlines(d, desti->FilesMostres, desti->AlcadaFilesMostres);
        // With no rows delivered output_scanline would stay where it is and the loop would not
        // end.
        if (n == 0)
            LlencaErrorJPEG(Comu(d), JERR_INPUT_EOF);
        (*desti->EscriuFiles)(d, desti, n);
    }
    (*desti->AcabaSortida)(d, desti);
    // This releases the library's image pool, where a destination such as the BMP one keeps its
    // rows, so AcabaSortida has to come first.
    BibliotecaJPEG()->finish_decompress(d);
    o->gestor.PuntRecuperacioActiu = false;
    DestrueixObjecteJPEG(d);
    return 0;
}

// The parameter file's path for the default reference system, found once.
struct EstatConversioRaster {
    std::optional<std::string> FitxerParametres;
};
EstatConversioRaster EstatConversio;

void PosaSistemaReferenciaPerDefecte(MetaDadesCapa& md)
{
    if (!EstatConversio.FitxerParametres)
        EstatConversio.FitxerParametres = TrobaFitxerAuxiliar("Orvalis.par", DonaAdreca(DonaCamiPrograma()));
    // The path is remembered but the file is read at each call, so changed defaults are picked up
    // by the next conversion.
    LlegeixSistemaReferenciaPerDefecte(EstatConversio.FitxerParametres);
    std::string id, unitats;
    DonaSistemaReferenciaPerDefecte(id, unitats);
    md.SRHoritzontal.HorizontalSystemDefinition = 0;
    md.SRHoritzontal.HorizontalSystemIdentifier = id;
    md.SRHoritzontal.unitats = unitats;
    md.SRHoritzontal.unitatsY = unitats;
}

// True for an image without a ground position: cells of 1 by 1 from a corner at exactly 0, 0. The
// tolerance on the cell sides is 25 x 1.19e-7, about 0.000003.
bool EsGraellaPixels(const DescriptorBanda& b)
{
    const double tol = 25 * FLT_EPSILON;
    return std::fabs(b.CostatCellaX - 1) <= tol && std::fabs(b.CostatCellaY - 1) <= tol && b.Extensio.Env.MinX == 0 &&
           b.Extensio.Env.MinY == 0;
}

}  // namespace

int PosaNomICanalBanda(DescriptorBanda& banda, int32_t canal, const std::string& text)
{
    try {
        banda.NomIndex = text;
        banda.Nom = text;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    // Reached once both names are stored, so after a failed allocation the band keeps its old
    // channel.
    banda.Canal = canal;
    return 0;
}

int ConverteixBandaAGIF(const std::string& nom_gif, const uint8_t* dades, const std::optional<std::string>& paleta,
                        MetaDadesCapa& md, size_t index_banda, double minim, double maxim, double factor_densitat,
                        const std::optional<std::string>& extensio_mon, unsigned flags)
{
    if (!IgualsSenseMajuscules(DonaExtensio(nom_gif), "gif")) {
        MostraMissatgeError(stb(0, msg::No_implem_per_a_JPEG));
        return 0;
    }
    ConjuntBandes* cb = DonaConjuntBandes(md);
    // The index and the data are checked before an output is created, since the driver uses both
    // as they come.
    if (!cb || index_banda >= cb->Bandes.size() || !dades) {
        MostraErrorIntern(__LINE__, MODUL);
        return 1;
    }
    DescriptorBanda& b = cb->Bandes[index_banda];
    // Changes the caller's record, so a given minimum or maximum is still there after the call.
    AplicaMinimMaxim(b, minim, maxim);
    auto o = std::make_unique<ObjectesJPEG>();
    // The palette's text pointer stays good because the caller's string outlives the driver. A
    // band with NODATA gets a transparent GIF.
    ArgumentsBandaAGIF a{paleta ? paleta->c_str() : nullptr, dades, &md, index_banda, factor_densitat,
                         b.TeNODATA != 0, nullptr, false};
    const int r = EscriuSortides({nom_gif}, [&](const std::vector<std::FILE*>& f) {
        a.sortida = f[0];
        if (ConduceixBandaAGIF(o.get(), nom_gif.c_str(), &a) != 0)
            return false;
        if (a.sense_files) {
            // Names the raster's file, as it is the source that ran out of rows, not the GIF.
            AvisaNom(msg::Error_llegint_s_fitxer_corrupte, b.NomFitxer);
            return false;
        }
        return true;
    });
    if (r != 0)
        return 1;
    // Written once the GIF has its final name, so a failed conversion leaves no world file.
    if (flags & CONVERSIO_FITXER_MON)
        EscriuMonDeBanda(nom_gif, extensio_mon, b);
    return 0;
}

namespace {

// The description of a band file by the REL beside it, naming the file by
// its absolute path; none when no REL describes it.
std::optional<DescriptorBanda> DescripcioPropiaBanda(const std::string& fitxer, const std::string& absolut)
{
    // An empty name and a REL that cannot be accessed both count as having no description, without
    // a message.
    const std::string rel = DonaNomRELDeFitxer(fitxer, nullptr, 0);
    if (rel.empty() || ComprovaAccesFitxer(rel, 0) != 0)
        return std::nullopt;
    std::unique_ptr<MetaDadesCapa> md;
    std::optional<DescriptorBanda> banda;
    if (!(LlegeixMetaDades(fitxer, md, nullptr, 0) & MD_INCOMPLETA) && md && DonaConjuntBandes(*md)) {
        const int i = CercaBandaPerFitxerICanal(ConjuntBandesDe(*md), absolut, 0);
        if (i >= 0) {
            banda.emplace();
            // Copied out because the record that owns the band is released below; a failed copy
            // gives the same result as no description.
            if (CopiaDescriptorBanda(*banda, ConjuntBandesDe(*md).Bandes[static_cast<size_t>(i)]) != 0)
                banda.reset();
            else {
                banda->NomFitxer = absolut;
                // Its index in its own REL may be another band's here:
                // it takes its file's name.
                banda->NomIndex.clear();
                banda->Nom.clear();
            }
        }
    }
    // A reading marked incomplete may still have left a record, so the release depends on the
    // pointer and not on the result.
    if (md)
        AlliberaMetaDades(md);
    return banda;
}

}  // namespace

int ConverteixImatgeAJPEG(const std::string& sortida, const std::string& entrada,
                          const std::optional<std::string>& segon, const std::optional<std::string>& tercer,
                          double minim, double maxim, int qualitat, double factor_densitat,
                          const std::optional<std::string>& extensio_mon, unsigned flags)
{
    // The extension of the output alone decides between GIF and JPEG; any name that is not "gif"
    // becomes a JPEG.
    const bool gif = IgualsSenseMajuscules(DonaExtensio(sortida), "gif");
    const std::string ext = DonaExtensio(entrada);
    const TipusEntrada tipus = IgualsSenseMajuscules(ext, "bmp")   ? TipusEntrada::BMP
                               : IgualsSenseMajuscules(ext, "gif") ? TipusEntrada::GIF
                               : IgualsSenseMajuscules(ext, "img") ? TipusEntrada::IMG
                                                                   : TipusEntrada::ALTRE;
    std::vector<char> memories[3];  // the band files' buffers, closed before them
    Flux f_entrada(ObreFitxer(entrada, "rb"));
    if (!f_entrada)
        return AvisaNom(msg::No_puc_obrir_s, entrada);

    ArgumentsImatge a{};
    a.tipus = tipus;
    a.sortida_gif = gif;
    a.entrada = f_entrada.get();
    a.nom_entrada = entrada.c_str();
    a.densitat = factor_densitat;
    a.qualitat = qualitat;
    a.flags = flags;
    Flux f2(nullptr), f3(nullptr);
    std::unique_ptr<MetaDadesCapa> md;
    bool tres = false;
    std::string nom_paleta;
    if (tipus == TipusEntrada::IMG) {
        // The second name has two uses: an "img" is the second colour band and calls for a third
        // name, while any other name is the palette of a single band. For a GIF it is always the
        // palette.
        tres = !gif && segon && IgualsSenseMajuscules(DonaExtensio(*segon), "img");
        if (tres) {
            if (!tercer) {
                MostraMissatgeError(stb(0, msg::Nombre_de_parametres_incorrecte));
                return 1;
            }
            f2.reset(ObreFitxer(*segon, "rb"));
            if (!f2)
                return AvisaNom(msg::No_puc_obrir_s, *segon);
            f3.reset(ObreFitxer(*tercer, "rb"));
            if (!f3)
                return AvisaNom(msg::No_puc_obrir_s, *tercer);
            // Rows of the three files are read in turn: a few dozen rows a
            // read call rather than two calls a row.
            std::FILE* fitxers[3] = {f_entrada.get(), f2.get(), f3.get()};
            for (int k = 0; k < 3; ++k) {
                // 262144 bytes a file: with rows of 8000 bytes, about 32 rows in one read.
                memories[k].resize(size_t{256} << 10);
                // A stream's buffer can be replaced only before its first read, so this precedes
                // the driver.
                std::setvbuf(fitxers[k], memories[k].data(), _IOFBF, memories[k].size());
            }
        } else if (segon) {
            nom_paleta = *segon;
        }
        if ((LlegeixMetaDades(entrada, md, nullptr, 0) & MD_INCOMPLETA) || !md || !DonaConjuntBandes(*md))
            return 1;
        ConjuntBandes& cb = ConjuntBandesDe(*md);
        const int i1 = CercaBandaPerFitxerICanal(cb, Absolut(entrada), 0);
        if (i1 < 0)
            return AvisaBandaNoDescrita();
        // All three start on the first band, so the indices are valid for a single band and the
        // other two are just replaced when found.
        a.bandes[0] = a.bandes[1] = a.bandes[2] = static_cast<size_t>(i1);
        if (gif)
            AplicaMinimMaxim(cb.Bandes[a.bandes[0]], minim, maxim);
        if (tres) {
            const std::string rel = DonaNomRELDeFitxer(entrada, nullptr, 0);
            // Starts true when no notice is due: the first file has no REL of its own, or the flag
            // silences it. Setting it after the notice keeps the third band from repeating what
            // the second has told.
            bool informat = !(!rel.empty() && ComprovaAccesFitxer(rel, 0) == 0) || (flags & CONVERSIO_SENSE_AVIS_BANDA);
            const std::string* noms[2] = {&*segon, &*tercer};
            for (int k = 0; k < 2; ++k) {
                const std::string absolut = Absolut(*noms[k]);
                const int i = CercaBandaPerFitxerICanal(cb, absolut, 0);
                if (i >= 0) {
                    a.bandes[k + 1] = static_cast<size_t>(i);
                    continue;
                }
                if (!informat) {
                    MostraMissatgeInformacio(
                        FormataCadena("%s\n%s", stb(0, msg::Bandes_rgb_han_de_ser_rel_multibanda).c_str(),
                                      stb(1, msg::Es_deixa_continuar).c_str()));
                    informat = true;
                }
                // A band that its own REL describes keeps that description
                // (its name, texts, cell type, statistics); only a band
                // without one takes the first band's.
                if (const std::optional<DescriptorBanda> propia = DescripcioPropiaBanda(*noms[k], absolut)) {
                    // The added band is the last one of the record; it serves this conversion and
                    // goes into the output's description.
                    cb.Bandes.push_back(*propia);
                    a.bandes[k + 1] = cb.Bandes.size() - 1;
                    continue;
                }
                // push_back may move the vector and leave this reference dangling, so it is taken
                // again for each band and used only before the new one is added.
                const DescriptorBanda& p = cb.Bandes[a.bandes[0]];
                DescriptorBanda n{};
                n.NomFitxer = absolut;
                n.Columnes = p.Columnes;
                n.Files = p.Files;
                n.CostatCellaX = p.CostatCellaX;
                n.CostatCellaY = p.CostatCellaY;
                n.TipusDades = p.TipusDades;
                n.MidaFila = p.MidaFila;
                n.ModeBanda = p.ModeBanda;
                n.TractamentVariable = p.TractamentVariable;
                n.unitats = p.unitats;
                n.MostrarUnitats = p.MostrarUnitats;
                n.resolution = p.resolution;
                n.ResolutionY = p.ResolutionY;
                n.Extensio = p.Extensio;
                n.Estadistics = p.Estadistics;
                cb.Bandes.push_back(std::move(n));
                a.bandes[k + 1] = cb.Bandes.size() - 1;
            }
            const DescriptorBanda& p = cb.Bandes[a.bandes[0]];
            for (int k = 1; k < 3; ++k) {
                const DescriptorBanda& q = cb.Bandes[a.bandes[k]];
                // The three files are joined pixel by pixel, so a difference in columns or rows
                // would mix samples of different places; the check covers bands found in the
                // record as well as added ones.
                if (q.Columnes != p.Columnes || q.Files != p.Files) {
                    MostraMissatgeError(FormataCadena("%s\n (%s <-> %s; REL4)",
                                                      stb(0, msg::Nombre_columnes_files_incoherent).c_str(),
                                                      q.NomFitxer.c_str(), p.NomFitxer.c_str()));
                    return 1;
                }
            }
            a.banda2 = f2.get();
            a.banda3 = f3.get();
        }
        a.md = md.get();
        a.paleta = nom_paleta.empty() ? nullptr : nom_paleta.c_str();
        a.transparent = cb.Bandes[a.bandes[0]].TeNODATA != 0;
    }

    auto o = std::make_unique<ObjectesJPEG>();
    const std::string absolut_sortida = Absolut(sortida);
    const int r = EscriuSortides({sortida}, [&](const std::vector<std::FILE*>& f) {
        a.sortida = f[0];
        if (ConduceixImatge(o.get(), sortida.c_str(), &a) != 0)
            return false;
        if (a.sense_files) {
            AvisaNom(msg::Error_llegint_s_fitxer_corrupte, entrada);
            return false;
        }
        // A GIF gets no REL, and without a record, as with a GIF input, there is no extent from
        // which to write a world file.
        if (gif) {
            if (md && (flags & CONVERSIO_FITXER_MON))
                EscriuMonDeBanda(sortida, extensio_mon, ConjuntBandesDe(*md).Bandes[a.bandes[0]]);
            return true;
        }
        if (flags & CONVERSIO_SENSE_REL) {
            if (md && (flags & CONVERSIO_FITXER_MON))
                EscriuMonDeBanda(sortida, extensio_mon, ConjuntBandesDe(*md).Bandes[a.bandes[0]]);
            return true;
        }
        // The description of the JPEG written.
        size_t b[3] = {a.bandes[0], a.bandes[1], a.bandes[2]};
        // BMP and GIF inputs bring no record, so one is made from the JPEG just written, through
        // its file that is still open.
        if (!md) {
            if (CreaMetaDadesRasterDeJPEG(f[0], sortida, md) != 0 || !md)
                return true;  // the image stays, without REL nor world file
            b[0] = 0;
            // A grey JPEG has one band, and the missing ones then point to band 0, so no index
            // goes past the record.
            b[1] = ConjuntBandesDe(*md).Bandes.size() > 1 ? 1 : 0;
            b[2] = ConjuntBandesDe(*md).Bandes.size() > 2 ? 2 : 0;
        }
        // The field is unsigned, so the value is held to 0-100: -5 is stored as 0 and 120 as 100.
        md->AspectesTecnics.QualitatJPEG = static_cast<uint16_t>(qualitat < 0 ? 0 : qualitat > 100 ? 100 : qualitat);
        ConjuntBandes& cb = ConjuntBandesDe(*md);
        // True when one band is the origin of the whole JPEG: a single raster band, or any input
        // written in grey.
        const bool una = (tipus == TipusEntrada::IMG && !tres) || (flags & CONVERSIO_JPEG_GRIS);
        if (una) {
            // The band is brought to the front because the resize below keeps element 0 alone.
            MouBanda(&cb, static_cast<int>(b[0]), 0);
            DescriptorBanda& u = cb.Bandes[0];
            u.NomFitxer = absolut_sortida;
            for (size_t i = 1; i < cb.Bandes.size(); ++i)
                BuidaDescriptorBanda(cb.Bandes[i]);
            cb.Bandes.resize(1);
            const TipusDadaRaster* t = nullptr;
            DonaTipusDadaRasterDeCodi(t, 11);
            cb.Bandes[0].TipusDades = t;
            cb.Bandes[0].Canal = 0;
            if (!(flags & CONVERSIO_JPEG_GRIS)) {
                // A single raster band not written in grey is compressed as RGB, so the REL needs
                // three bands: copies of the first, on channels 0, 1 and 2 and named R, G and B.
                cb.Bandes.resize(3);
                const char* noms[3] = {"R", "G", "B"};
                for (size_t k = 1; k < 3; ++k)
                    if (CopiaDescriptorBanda(cb.Bandes[k], cb.Bandes[0]) != 0)
                        return false;
                for (size_t k = 0; k < 3; ++k)
                    if (PosaNomICanalBanda(cb.Bandes[k], static_cast<int32_t>(k), noms[k]) != 0)
                        return false;
            }
        } else {
            std::vector<DescriptorBanda> tres_bandes;
            // The bands keep the record's order while Canal tells their part. With b = {2, 0, 1}
            // the bands 0, 1 and 2 stay in that order and get channels 1, 2 and 0. An index
            // repeated in b gives one band.
            std::vector<size_t> ordre;
            for (size_t i = 0; i < cb.Bandes.size(); ++i)
                if (i == b[0] || i == b[1] || i == b[2])
                    ordre.push_back(i);
            for (size_t i : ordre) {
                tres_bandes.push_back(cb.Bandes[i]);
                DescriptorBanda& t = tres_bandes.back();
                t.NomFitxer = absolut_sortida;
                t.Canal = i == b[0] ? 0 : i == b[1] ? 1 : 2;
            }
            for (size_t i = 0; i < cb.Bandes.size(); ++i)
                if (i != b[0] && i != b[1] && i != b[2])
                    BuidaDescriptorBanda(cb.Bandes[i]);
            cb.Bandes = std::move(tres_bandes);
        }
        if (flags & CONVERSIO_JPEG_GRIS) {
            std::string& titol = md->Identificacio.DatasetTitle[0];
            ConcatenaCadenaLimitada(titol, " [", 256);
            ConcatenaCadenaLimitada(titol, TextSenseAccelerador(msg::T_gris), 256);
            ConcatenaCadenaLimitada(titol, "]", 256);
        }
        for (DescriptorBanda& d : cb.Bandes)
            d.ModeBanda = MODE_CAMP_VISIBLE;
        // A failure here fails the whole write, so the JPEG does not take its name without its
        // description.
        if (EscriuDescripcio(sortida, *md) != 0)
            return false;
        if (flags & CONVERSIO_FITXER_MON) {
            // Takes the band on channel 0, which need not be the first of the record; the first
            // one serves when the search finds none.
            const int i = CercaBandaPerFitxerICanal(cb, absolut_sortida, 0);
            EscriuMonDeBanda(sortida, extensio_mon, cb.Bandes[i < 0 ? 0 : static_cast<size_t>(i)]);
        }
        return true;
    });
    if (md)
        AlliberaMetaDades(md);
    return r;
}

namespace {

TipusSortida TipusSortidaDeNom(const std::string& sortida)
{
    const std::string ext = DonaExtensio(sortida);
    return IgualsSenseMajuscules(ext, "bmp")   ? TipusSortida::BMP
           : IgualsSenseMajuscules(ext, "gif") ? TipusSortida::GIF
           : IgualsSenseMajuscules(ext, "img") ? TipusSortida::IMG
                                               : TipusSortida::ALTRE;
}

// What the steps of a JPEG's conversion share. Each step gives 0 to go on,
// or the conversion's 1.
struct ConversioJPEG {
    const std::string& jpeg;
    const std::string& sortida;
    const std::optional<std::string>& segon;
    const std::optional<std::string>& tercer;
    // Its raw pointers lead into other members, such as the record, the palette file and the
    // extension text, so those must stay as they are until the driver is done.
    ArgumentsJPEG a{};
    bool quantifica = false;
    Flux f_jpeg{nullptr};
    // The main output comes first, followed by the palette to write or by the second and third
    // bands. ConverteixASortides takes the open files in this same order.
    std::vector<std::string> sortides{};
    std::unique_ptr<MetaDadesCapa> md{};
    Flux f_mapa{nullptr};
    std::string extensio_mapa{};
    // No REL describes the JPEG: the output's is made anew.
    bool nou = false;
    // Three band files out: the second and third names are "img".
    bool tres = false;
    std::string absolut_jpeg{};
    // The described bands of the JPEG's first, second and third channels.
    size_t ib[3] = {0, 0, 0};
};

// The JPEG's REL, when it has one, and the bands that describe its channels.
int TrobaBandesDescrites(ConversioJPEG& c)
{
    int components = 0;
    // The number of components is taken from the JPEG itself, as its REL may describe fewer
    // channels.
    if (DonaMidesFitxerJPEG(c.jpeg, nullptr, nullptr, &components) != 0)
        return 1;
    const bool jpeg_gris = components != 3;
    const std::string rel = DonaNomRELDeFitxer(c.jpeg, nullptr, 0);
    c.nou = rel.empty() || ComprovaAccesFitxer(rel, 0) != 0;
    if (c.nou)
        return 0;
    if ((LlegeixMetaDades(c.jpeg, c.md, nullptr, 0) & MD_INCOMPLETA) || !c.md || !DonaConjuntBandes(*c.md))
        return 1;
    const ConjuntBandes& cb = ConjuntBandesDe(*c.md);
    const int i0 = CercaBandaPerFitxerICanal(cb, c.absolut_jpeg, 0);
    if (i0 < 0)
        return AvisaBandaNoDescrita();
    // A channel that the REL does not describe falls back to the first channel's band, so the
    // three indices are always valid. For a JPEG without three components they stay equal.
    c.ib[0] = c.ib[1] = c.ib[2] = static_cast<size_t>(i0);
    if (!jpeg_gris) {
        const int i1 = CercaBandaPerFitxerICanal(cb, c.absolut_jpeg, 1);
        const int i2 = CercaBandaPerFitxerICanal(cb, c.absolut_jpeg, 2);
        c.ib[1] = i1 < 0 ? c.ib[0] : static_cast<size_t>(i1);
        c.ib[2] = i2 < 0 ? c.ib[0] : static_cast<size_t>(i2);
    }
    return 0;
}

// The second name: none for grey, a palette written (or, quantising, read),
// or the second band file with the third.
int TriaSortidesRaster(ConversioJPEG& c)
{
    if (!c.segon) {
        // Forces grey even when the flag for it was not given, since there is nowhere to put a
        // palette or two more bands.
        c.a.gris = true;
        return 0;
    }
    const std::string e2 = DonaExtensio(*c.segon);
    if (IgualsSenseMajuscules(e2, "p25") || IgualsSenseMajuscules(e2, "dbf")) {
        // Brought to lower case with its dot, whatever the case of the name. A text that is not
        // empty also tells the later steps that there is a palette.
        c.extensio_mapa = IgualsSenseMajuscules(e2, "dbf") ? ".dbf" : ".p25";
        // When quantising, the palette is an input: it is opened for reading and kept out of the
        // outputs, which would replace it. Otherwise its colours come out of the conversion and it
        // joins the list.
        if (c.quantifica) {
            c.f_mapa.reset(ObreFitxer(*c.segon, "rt"));
            if (!c.f_mapa)
                return AvisaNom(msg::No_puc_obrir_s, *c.segon);
            c.a.mapa_lectura = c.f_mapa.get();
        } else {
            c.sortides.push_back(*c.segon);
        }
        return 0;
    }
    if (IgualsSenseMajuscules(e2, "img")) {
        if (!c.tercer) {
            MostraMissatgeError(stb(0, msg::Nombre_de_parametres_incorrecte));
            return 1;
        }
        c.tres = true;
        c.sortides.push_back(*c.segon);
        c.sortides.push_back(*c.tercer);
        return 0;
    }
    MostraMissatgeError(FormataStb(msg::Parametre_incorrecte, "4") + " " +
                        FormataStb(msg::Extensio_fitxer_erronia_s, e2.c_str()));
    return 1;
}

// A new description with one band per output file.
int CreaDescripcioNova(ConversioJPEG& c)
{
    const size_t n = c.tres ? 3 : 1;
    c.md = CreaMetaDadesRaster(1, std::nullopt, std::nullopt, n, Absolut(c.sortida), 0, 0, false, 1, std::nullopt);
    if (!c.md)
        return 1;
    c.md->VisioGeneral.objects = 'I';
    std::vector<DescriptorBanda>& bandes = ConjuntBandesDe(*c.md).Bandes;
    for (size_t k = 0; k < bandes.size(); ++k) {
        DescriptorBanda& b = bandes[k];
        // The creation call received the first file's name alone, so the other two bands get
        // theirs here.
        if (k > 0)
            b.NomFitxer = Absolut(k == 1 ? *c.segon : *c.tercer);
        b.Canal = 0;
        b.TeNODATA = 0;
        b.ModeBanda = MODE_CAMP_VISIBLE;
        b.TractamentVariable = 3;
        b.MostrarUnitats = 0;
    }
    return 0;
}

// The one output band: the first channel's, its description joined from the
// three channels' and marked grey or quantised.
DescriptorBanda DescriuBandaUnica(const ConversioJPEG& c, const ConjuntBandes& cb)
{
    const size_t* ib = c.ib;
    // A copy, because the caller empties the bands of the record once the new ones are built.
    DescriptorBanda b = cb.Bandes[ib[0]];
    b.NomFitxer = Absolut(c.sortida);
    b.Canal = 0;
    std::string& d = b.DescripcioBanda[0];
    // Equal indices mean that one band describes all the channels, so its text already serves for
    // the whole.
    if (!(ib[0] == ib[1] && ib[1] == ib[2])) {
        const std::string& d1 = cb.Bandes[ib[1]].DescripcioBanda[0];
        const std::string& d2 = cb.Bandes[ib[2]].DescripcioBanda[0];
        // The two separators add 4 characters and the test allows for 6: texts of 80, 85 and 85
        // make 250 + 6 = 256 and are still joined. A blank text or a longer sum gets the general
        // text instead.
        if (!EsCadenaEnBlanc(d) && !EsCadenaEnBlanc(d1) && !EsCadenaEnBlanc(d2) &&
            d.size() + d1.size() + d2.size() + 6 <= 256)
            d += FormataCadena(", %s, %s", d1.c_str(), d2.c_str());
        else
            d = CopiaCadenaLimitada(stb(0, msg::Color_a_la_paleta), 256);
    }
    if (c.a.gris) {
        ConcatenaCadenaLimitada(d, " [", 257);
        ConcatenaCadenaLimitada(d, TextSenseAccelerador(msg::T_gris), 257);
        ConcatenaCadenaLimitada(d, "]", 257);
    }
    if (c.quantifica) {
        ConcatenaCadenaLimitada(d, " [", 257);
        ConcatenaCadenaLimitada(d, TextSenseAccelerador(msg::Paleta_predefinida), 257);
        ConcatenaCadenaLimitada(d, "]", 257);
    }
    // The new samples are greys or palette indices, to which the units of the channel do not
    // apply.
    b.unitats.clear();
    return b;
}

// The three output bands, each its channel's; a REL of one band gives them
// the colour names.
std::vector<DescriptorBanda> DescriuTresBandes(const ConversioJPEG& c, const ConjuntBandes& cb)
{
    std::vector<DescriptorBanda> noves;
    const uint16_t textos[3] = {msg::T_vermell_R, msg::T_verd_G, msg::T_blau_B};
    const bool una = cb.Bandes.size() == 1;
    const std::string* fitxers[3] = {&c.sortida, &*c.segon, &*c.tercer};
    for (size_t k = 0; k < 3; ++k) {
        // A record of one band is copied three times; otherwise each output takes the band of its
        // channel, which may repeat the first when the REL lacks one.
        DescriptorBanda b = cb.Bandes[una ? 0 : c.ib[k]];
        if (una) {
            if (k > 0) {
                // Cleared names are filled again by the numbering below, once all three bands
                // exist.
                b.NomIndex.clear();
                b.Nom.clear();
            }
            b.DescripcioBanda[0] = TextSenseAccelerador(textos[k]);
        }
        b.NomFitxer = Absolut(*fitxers[k]);
        b.Canal = 0;
        noves.push_back(std::move(b));
    }
    // Copies of one band need names of their own in the REL.
    for (size_t k = 1; k < 3; ++k)
        if (EsCadenaEnBlanc(noves[k].Nom) || noves[k].Nom == noves[0].Nom) {
            // Numbered from the position: a first band called "ortho" gives "ortho_2" and
            // "ortho_3".
            const std::string nom = FormataCadena("%s_%zu", noves[0].Nom.c_str(), k + 1);
            PosaNomICanalBanda(noves[k], 0, nom);
        }
    return noves;
}

// The JPEG's description made the output's: its bands replaced by the
// output's. One band is the record of a file of its own: it keeps that band
// alone and gets an identifier of its own. 0, or 1 after message 264.
int DescriuBandesSortida(ConversioJPEG& c)
{
    ConjuntBandes& cb = ConjuntBandesDe(*c.md);
    std::vector<DescriptorBanda> noves;
    if (!c.tres)
        noves.push_back(DescriuBandaUnica(c, cb));
    else
        noves = DescriuTresBandes(c, cb);
    // The old bands are emptied after the new ones are complete, because those were copied from
    // them.
    for (DescriptorBanda& b : cb.Bandes)
        BuidaDescriptorBanda(b);
    cb.Bandes = std::move(noves);
    return c.tres ? 0 : EliminaBandesDAltresFitxers(*c.md, std::nullopt, 0);
}

// A raster output: its other files and the description of its bands.
int PreparaSortidaRaster(ConversioJPEG& c)
{
    // This must come first: it decides whether the record is new and finds the channels' bands.
    // The choice of outputs follows, as both ways of describing them depend on its grey and
    // three-band results.
    if (const int r = TrobaBandesDescrites(c))
        return r;
    if (const int r = TriaSortidesRaster(c))
        return r;
    if (c.nou) {
        if (const int r = CreaDescripcioNova(c))
            return r;
    } else if (DescriuBandesSortida(c) != 0)
        return 1;
    c.a.md = c.md.get();
    // These indices count in the rebuilt record, whose bands are the outputs in order; those in ib
    // belonged to the JPEG's record and no longer apply.
    c.a.bandes[0] = 0;
    c.a.bandes[1] = c.tres ? 1 : 0;
    c.a.bandes[2] = c.tres ? 2 : 0;
    c.a.extensio_mapa = c.extensio_mapa.empty() ? nullptr : c.extensio_mapa.c_str();
    return 0;
}

// The first band's extent and cells, from the world file for a new
// description (with the default reference system unless they are a pixel
// grid) or scaled with the image; the other bands take them.
void SituaBandesSortida(ConversioJPEG& c)
{
    std::vector<DescriptorBanda>& bandes = ConjuntBandesDe(*c.md).Bandes;
    DescriptorBanda& b0 = bandes[0];
    if (c.nou) {
        Envolupant& e = b0.Extensio.Env;
        LlegeixFitxerMon_TFW(c.jpeg, b0.Columnes, b0.Files, e.MinX, e.MaxX, e.MinY, e.MaxY, b0.CostatCellaX,
                             &b0.CostatCellaY);
        c.md->Extensio.Env = e;
        if (!EsGraellaPixels(b0))
            PosaSistemaReferenciaPerDefecte(*c.md);
    } else if (c.a.escala_num != c.a.escala_den && b0.Columnes > 0 && b0.Files > 0) {
        // With a JPEG of 1000 columns and 500 in the band, a cell of 10 becomes 10 x 1000 / 500 =
        // 20, so the columns still cover the same extent, which is left as it was.
        b0.CostatCellaX *= static_cast<double>(c.a.amplada) / b0.Columnes;
        b0.CostatCellaY *= static_cast<double>(c.a.alcada) / b0.Files;
    }
    for (size_t k = 1; k < bandes.size(); ++k) {
        bandes[k].CostatCellaX = b0.CostatCellaX;
        bandes[k].CostatCellaY = b0.CostatCellaY;
        bandes[k].Extensio = b0.Extensio;
    }
}

// With every output open: the conversion, then a raster's REL.
bool ConverteixASortides(ConversioJPEG& c, ObjectesJPEG* o, const std::vector<std::FILE*>& f)
{
    ArgumentsJPEG& a = c.a;
    a.sortida = f[0];
    if (a.tipus == TipusSortida::IMG) {
        // Position 0 is the main output; k then walks the remaining files in the order their names
        // were added.
        size_t k = 1;
        // A palette that is read also has its extension set but holds no place among the outputs,
        // hence the double test.
        if (!a.mapa_lectura && !c.extensio_mapa.empty())
            a.mapa_escriptura = f[k++];
        if (c.tres) {
            a.banda2 = f[k++];
            a.banda3 = f[k++];
        }
    }
    // The library's message has been shown by now, so false is enough; the outputs are then given
    // up.
    if (ConduceixJPEG(o, c.jpeg.c_str(), &a) != 0)
        return false;
    if (a.tipus != TipusSortida::IMG)
        return true;
    SituaBandesSortida(c);
    return EscriuDescripcio(c.sortida, *c.md) == 0;
}

}  // namespace

int ConverteixJPEGAFormat(const std::string& jpeg, const std::string& sortida, const std::optional<std::string>& segon,
                          const std::optional<std::string>& tercer, int nombre_colors, unsigned escala_num,
                          unsigned escala_den, unsigned flags)
{
    ConversioJPEG c{jpeg, sortida, segon, tercer};
    // An unknown extension passes here and is refused by the driver, which raises the error for
    // it.
    c.a.tipus = TipusSortidaDeNom(sortida);
    c.a.nombre_colors = nombre_colors;
    c.a.escala_num = escala_num;
    c.a.escala_den = escala_den;
    c.a.flags = flags;
    c.a.gris = (flags & CONVERSIO_SORTIDA_GRIS) != 0;
    c.quantifica = nombre_colors > 0 || (flags & CONVERSIO_QUANTIFICA);
    // Opened ahead of everything else, so a missing JPEG is reported before any output is created.
    c.f_jpeg.reset(ObreFitxer(jpeg, "rb"));
    if (!c.f_jpeg)
        return AvisaNom(msg::No_puc_obrir_s, jpeg);
    c.a.jpeg = c.f_jpeg.get();
    c.sortides = {sortida};
    c.absolut_jpeg = Absolut(jpeg);
    // BMP and GIF outputs go without a REL, and the second and third names are not used for them.
    if (c.a.tipus == TipusSortida::IMG)
        if (const int r = PreparaSortidaRaster(c))
            return r;
    auto o = std::make_unique<ObjectesJPEG>();
    const int r = EscriuSortides(
        c.sortides, [&](const std::vector<std::FILE*>& f) { return ConverteixASortides(c, o.get(), f); });
    // Released after the writing has ended, because the driver and the REL both work on this
    // record.
    if (c.md)
        AlliberaMetaDades(c.md);
    return r;
}
