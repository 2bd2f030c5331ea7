// Shared helpers of the codec tests: images as PNM bytes, and drivers that run
// a source or a destination module inside a JPEG-library object with a
// recovery point, as the row readers and writers do.
#pragma once
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imatges/bmp_vx.h"
#include "imatges/gif_vx.h"
#include "imatges/modul_jpeg.h"

// Holds images as tightly packed 8-bit samples, converts them to and from PNM and makes repeatable
// test ones, so that a codec's output can be compared sample by sample. LlegeixAmbFont drives a
// source module from its start to one call past the last row and gathers image, palette and
// densities in a LecturaCodec; EscriuAmbDesti feeds an Imatge to a destination module as
// EscripturaCodec describes. Both drivers return 0, or the library's message code once a fatal
// error has jumped back to their setjmp, where the JPEG object is destroyed.
struct Imatge {
    int amplada = 0;
    int alcada = 0;
    int components = 3;
    std::vector<uint8_t> mostres;

    // Rows follow each other without padding: with 10 pixels of 3 components, row 2 starts at byte
    // 60. The cast comes first so that the product is taken in size_t. y is not checked.
    uint8_t* Fila(int y) { return mostres.data() + static_cast<size_t>(y) * amplada * components; }
    const uint8_t* Fila(int y) const { return mostres.data() + static_cast<size_t>(y) * amplada * components; }
    // Compares the dimensions and the component count too, so a 2 x 3 image differs from a 3 x 2
    // one with the same bytes.
    bool operator==(const Imatge&) const = default;
};

inline Imatge CreaImatge(int amplada, int alcada, int components)
{
    Imatge im;
    im.amplada = amplada;
    im.alcada = alcada;
    im.components = components;
    im.mostres.assign(static_cast<size_t>(amplada) * alcada * components, 0);
    return im;
}

// A P5 or P6 image of maxval 255 (comments allowed in the header).
inline std::optional<Imatge> LlegeixPNM(const std::string& b)
{
    size_t p = 0;
    // Loops because a comment may be followed by more space or by another comment.
    auto salta = [&] {
        for (;;) {
            while (p < b.size() && std::isspace(static_cast<unsigned char>(b[p])))
                ++p;
            if (p < b.size() && b[p] == '#') {
                while (p < b.size() && b[p] != '\n')
                    ++p;
            } else {
                return;
            }
        }
    };
    // Gives -1 when no digit follows, which the checks on size and maxval then reject.
    auto numero = [&]() -> long {
        salta();
        long n = 0;
        bool cap = true;
        while (p < b.size() && std::isdigit(static_cast<unsigned char>(b[p]))) {
            n = n * 10 + (b[p++] - '0');
            cap = false;
        }
        return cap ? -1 : n;
    };
    if (b.size() < 2 || b[0] != 'P' || (b[1] != '5' && b[1] != '6'))
        return std::nullopt;
    p = 2;
    Imatge im;
    im.components = b[1] == '6' ? 3 : 1;
    im.amplada = static_cast<int>(numero());
    im.alcada = static_cast<int>(numero());
    if (numero() != 255 || im.amplada <= 0 || im.alcada <= 0)
        return std::nullopt;
    // Steps over exactly one byte after the maxval. Calling salta here would swallow first samples
    // that happen to equal a space, a line feed or '#'.
    ++p;
    // If the header ends right after the maxval, p is already one past the end, and the length
    // test below still rejects the input. Bytes after the last sample are ignored.
    const size_t n = static_cast<size_t>(im.amplada) * im.alcada * im.components;
    if (b.size() < p + n)
        return std::nullopt;
    im.mostres.assign(b.begin() + static_cast<long>(p), b.begin() + static_cast<long>(p + n));
    return im;
}

inline std::string EscriuPNM(const Imatge& im)
{
    std::string s = (im.components == 3 ? "P6\n" : "P5\n") + std::to_string(im.amplada) + " " +
                    std::to_string(im.alcada) + "\n255\n";
    s.append(im.mostres.begin(), im.mostres.end());
    return s;
}

// The image's pixels as RGB through a palette of indices.
inline Imatge AplicaPaleta(const Imatge& index, const std::vector<uint8_t>& paleta)
{
    Imatge rgb = CreaImatge(index.amplada, index.alcada, 3);
    // Takes one index per pixel. An index past the palette gives black: with 2 entries (6 bytes),
    // index 2 would need bytes 6 to 8, so all three samples become 0.
    for (size_t i = 0; i < index.mostres.size(); ++i) {
        const size_t t = index.mostres[i];
        for (int k = 0; k < 3; ++k)
            rgb.mostres[3 * i + k] = 3 * t + k < paleta.size() ? paleta[3 * t + k] : 0;
    }
    return rgb;
}

// --- Reading through a source module -------------------------------------------

enum class Codec { BMP, GIF };

// The -1 defaults show a field that was not filled in. After a fatal error the driver sets codi
// and avisos; the other fields keep what they had at the jump.
struct LecturaCodec {
    int codi = 0;  // 0, or the code of the fatal error
    Imatge imatge;
    int unitat_densitat = -1;
    int densitat_x = -1;
    int densitat_y = -1;
    std::vector<uint8_t> paleta;  // GIF with indices: R, G, B per handed-back entry
    int32_t colors = -1;
    int32_t transparent = -1;
    int index_transparent = -1;
    long avisos = 0;
    int darrer_avis = 0;
};

struct ObjecteCompressioProva {
    GestorErrorsJPEG gestor{};
    // Zeroed, so that jpeg_destroy_compress finds a null memory manager and frees nothing if
    // creation fails early.
    jpeg_compress_struct c{};
};

struct ObjecteDescompressioProva {
    GestorErrorsJPEG gestor{};
    jpeg_decompress_struct d{};
};

namespace detall_codec {

// The recovery point lives in this frame; only the pointers given stay in
// use after a jump.
inline int ConduceixFont(ObjecteCompressioProva* o, std::FILE* f, const char* nom, Codec codec, bool index,
                         LecturaCodec* r)
{
    // setjmp gives 0 on the direct call and nonzero after a jump. Destroying the object frees its
    // pools, while the code stays readable because the error manager lies outside them.
    if (setjmp(o->gestor.PuntRecuperacio)) {
        r->codi = o->gestor.pub.msg_code;
        r->avisos = o->gestor.pub.num_warnings;
        jpeg_destroy_compress(&o->c);
        return r->codi;
    }
    // Raised once setjmp has filled the recovery point, and before creation, so that it is already
    // up if creating the object fails.
    o->gestor.PuntRecuperacioActiu = true;
    CreaObjecteCompressioJPEG(&o->c, &o->gestor, nom);
    o->c.density_unit = 7;  // marks fields the module leaves alone
    o->c.X_density = 77;
    o->c.Y_density = 77;
    ModulFontJPEG* m;
    JSAMPARRAY mapa = nullptr;
    // A marker: unless the module reports transparency, this byte must still be 0xEE at the end.
    uint8_t index_transparent = 0xEE;
    if (codec == Codec::BMP)
        m = IniciaFontBMP(&o->c);
    else
        m = IniciaFontGIF(&o->c, index ? &mapa : nullptr, &r->colors, &r->transparent, &index_transparent);
    m->FitxerEntrada = f;
    (*m->ComencaEntrada)(&o->c, m);
    // jpeg_start_compress, which would normally realise the virtual arrays, is not called here. It
    // is done by hand after the start step, which may request them, and before the first row.
    RealitzaMatriusVirtualsJPEG(reinterpret_cast<j_common_ptr>(&o->c));
    // The size is known only now that ComencaEntrada has run.
    r->imatge = CreaImatge(static_cast<int>(o->c.image_width), static_cast<int>(o->c.image_height),
                           o->c.input_components);
    const size_t mida_fila = static_cast<size_t>(o->c.image_width) * o->c.input_components;
    for (JDIMENSION y = 0; y < o->c.image_height; ++y) {
        if ((*m->LlegeixFiles)(&o->c, m) != 1) {
            ADD_FAILURE() << "row " << y << " not given";
            break;
        }
        // Copied at once, so that the samples outlive the next call and the object itself.
        std::memcpy(r->imatge.Fila(static_cast<int>(y)), m->FilesMostres[0], mida_fila);
    }
    // One call more than the image has rows must give 0.
    if ((*m->LlegeixFiles)(&o->c, m) != 0)
        ADD_FAILURE() << "a row past the last one was given";
    (*m->AcabaEntrada)(&o->c, m);
    r->unitat_densitat = o->c.density_unit;
    r->densitat_x = o->c.X_density;
    r->densitat_y = o->c.Y_density;
    // mapa stays null unless indices were asked of the GIF module. The map has one plane per
    // colour; the copy interleaves it as R0 G0 B0 R1 G1 B1, and must happen before the object is
    // destroyed.
    if (mapa && r->colors > 0) {
        for (int i = 0; i < r->colors && i < 256; ++i)
            for (int k = 0; k < 3; ++k)
                r->paleta.push_back(mapa[k][i]);
    }
    if (r->transparent == 1)
        r->index_transparent = index_transparent;
    else if (index_transparent != 0xEE)
        ADD_FAILURE() << "transparent index written without the flag";
    r->avisos = o->gestor.pub.num_warnings;
    r->darrer_avis = o->gestor.pub.msg_code;
    jpeg_destroy_compress(&o->c);
    return 0;
}

}  // namespace detall_codec

// Reads a file (program name) through the codec's source module.
inline LecturaCodec LlegeixAmbFont(const std::string& nom_programa, std::FILE* f, Codec codec, bool index = false)
{
    LecturaCodec r;
    // On the heap, not in the frame that calls setjmp, so its contents stay defined after a jump.
    auto objecte = std::make_unique<ObjecteCompressioProva>();
    detall_codec::ConduceixFont(objecte.get(), f, nom_programa.c_str(), codec, index, &r);
    return r;
}

// --- Writing through a destination module -----------------------------------------

struct EscripturaCodec {
    // Passed on as it stands, not derived from the image: a one-component image needs it set to
    // match.
    J_COLOR_SPACE espai = JCS_RGB;
    bool quantitzat = false;  // rows of indices into `paleta`
    std::vector<uint8_t> paleta;  // R, G, B per entry
    int components_mapa = 3;  // out_color_components of the map
    bool os2 = false;
    unsigned indicadors_gif = DESTI_GIF_MIDES_DONADES;
    uint8_t index_transparent = 0;
    int unitat_densitat = 0;
    int densitat_x = 0;
    int densitat_y = 0;
    int components = -1;  // output_components; -1: from the image
};

namespace detall_codec {

inline int ConduceixDesti(ObjecteDescompressioProva* o, std::FILE* f, const char* nom, Codec codec,
                          const EscripturaCodec* e, const Imatge* im)
{
    if (setjmp(o->gestor.PuntRecuperacio)) {
        jpeg_destroy_decompress(&o->d);
        return o->gestor.pub.msg_code;
    }
    o->gestor.PuntRecuperacioActiu = true;
    CreaObjecteDescompressioJPEG(&o->d, &o->gestor, nom);
    jpeg_decompress_struct* d = &o->d;
    // No JPEG is decoded: the output fields are the caller's.
    d->output_width = static_cast<JDIMENSION>(im->amplada);
    d->output_height = static_cast<JDIMENSION>(im->alcada);
    // An override changes just what the module is told; the rows copied below keep the width of
    // im->components.
    d->output_components = e->components >= 0 ? e->components : im->components;
    d->out_color_space = e->espai;
    d->data_precision = 8;
    d->density_unit = static_cast<UINT8>(e->unitat_densitat);
    d->X_density = static_cast<UINT16>(e->densitat_x);
    d->Y_density = static_cast<UINT16>(e->densitat_y);
    if (e->quantitzat) {
        d->quantize_colors = TRUE;
        const int n = static_cast<int>(e->paleta.size() / 3);
        d->actual_number_of_colors = n;
        d->out_color_components = e->components_mapa;
        // Three planes whatever components_mapa says, and at least one column, so that an empty
        // palette still gives a map while actual_number_of_colors is 0. The image pool frees it
        // with the object.
        d->colormap = (*d->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(n > 0 ? n : 1), 3);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                d->colormap[k][i] = e->paleta[3 * i + k];
    }
    ModulDestiJPEG* m;
    if (codec == Codec::BMP)
        m = IniciaDestiBMP(d, e->os2, DESTI_BMP_MIDES_DONADES);
    else
        m = IniciaDestiGIF(d, e->indicadors_gif, e->index_transparent, nullptr);
    m->FitxerSortida = f;
    // Takes the place of jpeg_start_decompress, which is not called: arrays requested when the
    // module was set up need storage before output starts.
    RealitzaMatriusVirtualsJPEG(reinterpret_cast<j_common_ptr>(d));
    (*m->ComencaSortida)(d, m);
    const size_t mida_fila = static_cast<size_t>(im->amplada) * im->components;
    for (int y = 0; y < im->alcada; ++y) {
        // The module takes its input from its own row buffer, so each row is placed there before
        // the call that writes it.
        std::memcpy(m->FilesMostres[0], im->Fila(y), mida_fila);
        (*m->EscriuFiles)(d, m, 1);
    }
    (*m->AcabaSortida)(d, m);
    jpeg_destroy_decompress(d);
    return 0;
}

}  // namespace detall_codec

inline int EscriuAmbDesti(const std::string& nom_programa, std::FILE* f, Codec codec, const EscripturaCodec& e,
                          const Imatge& im)
{
    auto objecte = std::make_unique<ObjecteDescompressioProva>();
    return detall_codec::ConduceixDesti(objecte.get(), f, nom_programa.c_str(), codec, &e, &im);
}

// Little-endian fields of a byte string.
inline uint32_t LlegeixU32(const std::string& b, size_t i)
{
    // Through uint8_t first, since a signed char of 0x80 would widen to 0xFFFFFF80 and spoil the
    // higher bytes. Bytes 78 56 34 12 give 0x12345678. All four must lie within the string.
    return static_cast<uint32_t>(static_cast<uint8_t>(b[i])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[i + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[i + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[i + 3])) << 24;
}
inline uint32_t LlegeixU16(const std::string& b, size_t i)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(b[i])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[i + 1])) << 8;
}
// Overwrites four bytes in place; the string does not grow, so i + 4 must not exceed its size.
inline void PosaU32(std::string& b, size_t i, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[i + k] = static_cast<char>(v >> (8 * k));
}
// Keeps the low 16 bits: 0x12345 is stored as 45 23.
inline void PosaU16(std::string& b, size_t i, uint32_t v)
{
    b[i] = static_cast<char>(v);
    b[i + 1] = static_cast<char>(v >> 8);
}

// A test image of varied colours.
inline Imatge ImatgeProva(int amplada, int alcada, int components, unsigned llavor = 1)
{
    Imatge im = CreaImatge(amplada, alcada, components);
    // Unsigned arithmetic wraps modulo 2^32, so the same size and seed give the same image on
    // every run.
    uint32_t x = llavor * 2654435761u + 12345;
    for (auto& v : im.mostres) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very short
        // cycles.
        v = static_cast<uint8_t>(x >> 16);
    }
    return im;
}

// An image of at most `colors` distinct colours (indices and their RGB).
inline Imatge ImatgeIndexada(int amplada, int alcada, int colors, unsigned llavor = 1)
{
    Imatge im = ImatgeProva(amplada, alcada, 1, llavor);
    // The result holds indices from 0 to colors - 1, which AplicaPaleta can turn into RGB: with 16
    // colours, sample 200 becomes 8. colors must be at least 1; above 255 it changes nothing.
    for (auto& v : im.mostres)
        v = static_cast<uint8_t>(v % colors);
    return im;
}
