/*
 * Reads and writes BMP files as source and destination modules around libjpeg objects. The reader
 * checks the headers and the colour map first; its first row call then loads all the pixel data
 * into a virtual array and swaps the LlegeixFiles pointer for the routine of 8 or 24 bits. The
 * writer gathers rows, already in file byte order, in another virtual array and writes headers,
 * map and rows at the end. Each virtual array must be realised between its request and the first
 * row. Errors leave through LlencaErrorJPEG, and the code after such a call counts on it not
 * returning.
 */
#include "imatges/bmp_vx.h"

#include <cstring>

namespace {

constexpr int MIDA_CAPCALERA_FITXER = 14;
constexpr int MIDA_CAPCALERA_OS2 = 12;
constexpr int MIDA_CAPCALERA_WINDOWS = 40;
constexpr int MIDA_CAPCALERA_MAXIMA = 124;  // V5; V4 (108) and OS/2 2.x (64) are read like 40
constexpr int ENTRADES_MAPA = 256;

j_common_ptr Comu(j_compress_ptr c) { return reinterpret_cast<j_common_ptr>(c); }
j_common_ptr Comu(j_decompress_ptr c) { return reinterpret_cast<j_common_ptr>(c); }

uint32_t U16(const uint8_t* b) { return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8; }
// BMP fields are little-endian: the bytes 36 03 00 00 give 0x336, or 822, on any host. Widening
// each byte before its shift keeps a top byte of 0x80 or more from overflowing an int.
uint32_t U32(const uint8_t* b)
{
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}
int32_t S32(const uint8_t* b) { return static_cast<int32_t>(U32(b)); }

void PosaU16(uint8_t* b, uint32_t v)
{
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}
void PosaU32(uint8_t* b, uint32_t v)
{
    // PosaU16 stores just the two low bytes of its value, so v needs no mask here.
    PosaU16(b, v);
    PosaU16(b + 2, v >> 16);
}

void LlegeixExacte(j_compress_ptr c, std::FILE* f, void* desti, size_t n)
{
    // A short read raises the end-of-input error, so callers never go on with a partly filled
    // buffer.
    if (n > 0 && std::fread(desti, 1, n, f) != n)
        LlencaErrorJPEG(Comu(c), JERR_INPUT_EOF);
}

void EscriuExacte(j_decompress_ptr c, std::FILE* f, const void* font, size_t n)
{
    if (std::fwrite(font, 1, n, f) != n)
        LlencaErrorJPEG(Comu(c), JERR_FILE_WRITE);
}

// --- Reader -----------------------------------------------------------------------

JSAMPROW FilaSeguent(FontBMP* m)
{
    // FilaFont counts down from the height. With 3 rows, a bottom-up file reads array rows 2, 1, 0
    // and a top-down one reads 3 - 1 - 2 = 0, then 1 and 2, so the top of the image comes first
    // either way. Callers test for zero beforehand, because the unsigned count would wrap.
    --m->FilaFont;
    const JDIMENSION fila = m->DeDaltABaix ? m->objecte->image_height - 1 - m->FilaFont : m->FilaFont;
    return (*m->objecte->mem->access_virt_sarray)(Comu(m->objecte), m->ImatgeSencera, fila, 1, FALSE)[0];
}

// Expands one row of colour indices to RGB triples in the row buffer; a result of 0 tells the
// caller that no rows are left.
JDIMENSION LlegeixFila8(j_compress_ptr c, ModulFontJPEG* modul)
{
    FontBMP* m = static_cast<FontBMP*>(modul);
    if (m->FilaFont == 0)
        return 0;
    const JSAMPLE* font = FilaSeguent(m);
    JSAMPLE* desti = m->FilesMostres[0];
    const JSAMPLE* r = m->MapaColors[0];
    const JSAMPLE* g = m->MapaColors[1];
    const JSAMPLE* b = m->MapaColors[2];
    for (JDIMENSION x = 0; x < c->image_width; ++x) {
        const unsigned t = font[x];  // below 256: the map always has 256 entries
        *desti++ = r[t];
        *desti++ = g[t];
        *desti++ = b[t];
    }
    return 1;
}

JDIMENSION LlegeixFila24(j_compress_ptr c, ModulFontJPEG* modul)
{
    FontBMP* m = static_cast<FontBMP*>(modul);
    if (m->FilaFont == 0)
        return 0;
    const JSAMPLE* font = FilaSeguent(m);
    JSAMPLE* desti = m->FilesMostres[0];
    // The file holds blue, green, red and the buffer takes red, green, blue, hence the reversed
    // indices.
    for (JDIMENSION x = 0; x < c->image_width; ++x, font += 3) {
        *desti++ = font[2];
        *desti++ = font[1];
        *desti++ = font[0];
    }
    return 1;
}

// First call: the whole pixel data into the virtual array, then the first row.
JDIMENSION PrecarregaImatge(j_compress_ptr c, ModulFontJPEG* modul)
{
    FontBMP* m = static_cast<FontBMP*>(modul);
    // The file is read strictly forward, yet a bottom-up bitmap must give its last stored row
    // first, so every row is loaded before one is returned.
    for (JDIMENSION fila = 0; fila < c->image_height; ++fila) {
        // TRUE marks the row as modified, so that the library's memory manager keeps it if it
        // swaps the array to disk.
        JSAMPARRAY desti = (*c->mem->access_virt_sarray)(Comu(c), m->ImatgeSencera, fila, 1, TRUE);
        LlegeixExacte(c, m->FitxerEntrada, desti[0], m->AmpladaFilaFitxer);
    }
    // The countdown starts once all rows are in; the pointer set next makes later calls skip the
    // load.
    m->FilaFont = c->image_height;
    if (m->BitsPixel == 8)
        m->LlegeixFiles = LlegeixFila8;
    else if (m->BitsPixel == 24)
        m->LlegeixFiles = LlegeixFila24;
    else
        LlencaErrorJPEG(Comu(c), BMP_NOMES_8_I_24_BITS);
    // The call that triggered the load must deliver a row as well, so it goes on through the new
    // pointer.
    return (*m->LlegeixFiles)(c, m);
}

// Checks the headers, reads the colour map and leaves the file at the first pixel row with the
// virtual array requested but not filled. The file is read forward only, so the steps follow its
// layout.
void ComencaEntradaBMP(j_compress_ptr c, ModulFontJPEG* modul)
{
    FontBMP* m = static_cast<FontBMP*>(modul);
    std::FILE* f = m->FitxerEntrada;
    uint8_t capcalera_fitxer[MIDA_CAPCALERA_FITXER];
    LlegeixExacte(c, f, capcalera_fitxer, sizeof capcalera_fitxer);
    if (capcalera_fitxer[0] != 'B' || capcalera_fitxer[1] != 'M')
        LlencaErrorJPEG(Comu(c), BMP_NO_COMENCA_AMB_BM);
    const uint32_t desplacament_dades = U32(capcalera_fitxer + 10);

    uint8_t capcalera[MIDA_CAPCALERA_MAXIMA];
    // The first four bytes of this header are its own length, which decides the layout of the
    // rest.
    LlegeixExacte(c, f, capcalera, 4);
    const uint32_t mida_capcalera = U32(capcalera);
    // These bounds keep the remaining read inside the 124-byte buffer and the subtraction of 4
    // from wrapping.
    if (mida_capcalera < MIDA_CAPCALERA_OS2 || mida_capcalera > MIDA_CAPCALERA_MAXIMA)
        LlencaErrorJPEG(Comu(c), BMP_LONGITUD_CAPCALERA);
    LlegeixExacte(c, f, capcalera + 4, mida_capcalera - 4);

    int64_t amplada = 0, alcada = 0;
    int mida_entrada_mapa = 0;
    int32_t colors_usats = 0;
    if (mida_capcalera == MIDA_CAPCALERA_OS2) {
        // This layout has unsigned 16-bit sizes, so its height cannot be negative and its rows are
        // bottom-up.
        amplada = U16(capcalera + 4);
        alcada = U16(capcalera + 6);
        m->BitsPixel = static_cast<int>(U16(capcalera + 10));
        // Map entries take 3 bytes in this layout and 4 in the longer ones, where the fourth byte
        // is ignored.
        if (m->BitsPixel == 8)
            mida_entrada_mapa = 3;
        else if (m->BitsPixel != 24)
            LlencaErrorJPEG(Comu(c), BMP_NOMES_8_I_24_BITS);
        if (U16(capcalera + 8) != 1)
            LlencaErrorJPEG(Comu(c), BMP_PLANS_NO_1);
        EmetTracaJPEG(Comu(c), m->BitsPixel == 8 ? BMP_TRACA_OS2_8_BITS : BMP_TRACA_OS2_24_BITS,
                      static_cast<int>(amplada), static_cast<int>(alcada));
    } else if (mida_capcalera == MIDA_CAPCALERA_WINDOWS || mida_capcalera == 64 || mida_capcalera == 108 ||
               mida_capcalera == MIDA_CAPCALERA_MAXIMA) {
        amplada = S32(capcalera + 4);
        alcada = S32(capcalera + 8);
        m->BitsPixel = static_cast<int>(U16(capcalera + 14));
        if (m->BitsPixel == 8)
            mida_entrada_mapa = 4;
        else if (m->BitsPixel != 24)
            LlencaErrorJPEG(Comu(c), BMP_NOMES_8_I_24_BITS);
        if (U16(capcalera + 12) != 1)
            LlencaErrorJPEG(Comu(c), BMP_PLANS_NO_1);
        // Any compression code but 0 is refused, since the loader expects the same number of bytes
        // in every row.
        if (U32(capcalera + 16) != 0)
            LlencaErrorJPEG(Comu(c), BMP_COMPRIMIT);
        const int32_t pixels_metre_x = S32(capcalera + 24);
        const int32_t pixels_metre_y = S32(capcalera + 28);
        // Pixels per metre become dots per centimetre (unit 2), dropping the fraction: 3780 gives
        // 37. Unless both are positive, the density already in the object stays.
        if (pixels_metre_x > 0 && pixels_metre_y > 0) {
            // The JFIF fields hold 16 bits.
            c->X_density = static_cast<UINT16>(pixels_metre_x / 100 > 65535 ? 65535 : pixels_metre_x / 100);
            c->Y_density = static_cast<UINT16>(pixels_metre_y / 100 > 65535 ? 65535 : pixels_metre_y / 100);
            c->density_unit = 2;
        }
        colors_usats = S32(capcalera + 32);
        EmetTracaJPEG(Comu(c), m->BitsPixel == 8 ? BMP_TRACA_8_BITS : BMP_TRACA_24_BITS,
                      static_cast<int>(amplada), static_cast<int>(alcada));
    } else {
        LlencaErrorJPEG(Comu(c), BMP_LONGITUD_CAPCALERA);
    }
    // A negative height stores the rows top row first.
    m->DeDaltABaix = alcada < 0;
    // Held in 64 bits, so that negating a height of -2147483648 does not overflow.
    if (alcada < 0)
        alcada = -alcada;
    if (amplada <= 0 || alcada == 0)
        LlencaErrorJPEG(Comu(c), BMP_LONGITUD_CAPCALERA);

    // The map has 256 entries whatever the file holds: indices past the
    // file's entries read black.
    m->MapaColors = (*c->mem->alloc_sarray)(Comu(c), JPOOL_IMAGE, ENTRADES_MAPA, 3);
    for (int i = 0; i < 3; ++i)
        std::memset(m->MapaColors[i], 0, ENTRADES_MAPA);
    // Bytes left between the headers and the pixels. With an offset of 1078 and a 40-byte header
    // this is 1078 - 54 = 1024, which a map of 256 entries of 4 bytes brings to 0. It is signed so
    // that an offset pointing inside the headers or the map shows up as negative.
    int64_t farciment = static_cast<int64_t>(desplacament_dades) - (mida_capcalera + MIDA_CAPCALERA_FITXER);
    if (mida_entrada_mapa > 0) {
        int entrades = ENTRADES_MAPA;
        // The upper bound keeps the read within mapa; a count of zero or less stands for a full
        // map of 256.
        if (colors_usats > ENTRADES_MAPA)
            LlencaErrorJPEG(Comu(c), BMP_MAPA_COLORS_NO_ADMES);
        if (colors_usats > 0)
            entrades = colors_usats;
        uint8_t mapa[ENTRADES_MAPA * 4];
        LlegeixExacte(c, f, mapa, static_cast<size_t>(entrades) * mida_entrada_mapa);
        for (int i = 0; i < entrades; ++i) {
            const uint8_t* e = mapa + i * mida_entrada_mapa;
            m->MapaColors[2][i] = e[0];
            m->MapaColors[1][i] = e[1];
            m->MapaColors[0][i] = e[2];
        }
        farciment -= static_cast<int64_t>(entrades) * mida_entrada_mapa;
    }
    if (farciment < 0)
        LlencaErrorJPEG(Comu(c), BMP_LONGITUD_CAPCALERA);
    uint8_t descartat[4096];
    // The gap is read away in blocks rather than skipped by a seek, so a file cut short here fails
    // at once.
    while (farciment > 0) {
        const size_t n = farciment > static_cast<int64_t>(sizeof descartat) ? sizeof descartat
                                                                              : static_cast<size_t>(farciment);
        LlegeixExacte(c, f, descartat, n);
        farciment -= static_cast<int64_t>(n);
    }

    const uint64_t bytes_dades = static_cast<uint64_t>(amplada) * (m->BitsPixel == 24 ? 3 : 1);
    // Rows are padded to 4 bytes: 5 pixels of 24 bits hold 15 bytes and occupy (15 + 3) & ~3 = 16.
    const uint64_t amplada_fila = (bytes_dades + 3) & ~uint64_t{3};
    const uint64_t mostres_fila = static_cast<uint64_t>(amplada) * 3;
    // Nothing is allocated for rows the file cannot hold.
    const int64_t mida_fitxer = DonaMidaFitxerObertJPEG(f);
    const long posicio = std::ftell(f);
    // When the size or the position cannot be had, this test is passed over and a short file fails
    // later, as its rows are loaded.
    if (mida_fitxer >= 0 && posicio >= 0) {
        const uint64_t resta = mida_fitxer > posicio ? static_cast<uint64_t>(mida_fitxer - posicio) : 0;
        // Dividing avoids a product that could overflow: with 100 bytes left and rows of 16, at
        // most 6 rows fit. The divisor is at least 4, as the width is at least 1.
        if (amplada_fila > resta || static_cast<uint64_t>(alcada) > resta / amplada_fila)
            LlencaErrorJPEG(Comu(c), JERR_INPUT_EOF);
    }
    if (amplada_fila > 0xFFFFFFFFu || mostres_fila > 0xFFFFFFFFu)
        LlencaErrorJPEG(Comu(c), JERR_WIDTH_OVERFLOW);
    m->AmpladaFilaFitxer = static_cast<JDIMENSION>(amplada_fila);
    m->ImatgeSencera = (*c->mem->request_virt_sarray)(Comu(c), JPOOL_IMAGE, FALSE, m->AmpladaFilaFitxer,
                                                      static_cast<JDIMENSION>(alcada), 1);
    m->LlegeixFiles = PrecarregaImatge;

    m->FilesMostres = (*c->mem->alloc_sarray)(Comu(c), JPOOL_IMAGE, static_cast<JDIMENSION>(mostres_fila), 1);
    m->AlcadaFilesMostres = 1;
    c->in_color_space = JCS_RGB;
    c->input_components = 3;
    c->data_precision = 8;
    c->image_width = static_cast<JDIMENSION>(amplada);
    c->image_height = static_cast<JDIMENSION>(alcada);
}

void AcabaEntradaBMP(j_compress_ptr, ModulFontJPEG*) {}

// --- Writer -----------------------------------------------------------------------

void EscriuFilesBMP(j_decompress_ptr c, ModulDestiJPEG* modul, JDIMENSION)
{
    DestiBMP* m = static_cast<DestiBMP*>(modul);
    JSAMPROW desti = (*c->mem->access_virt_sarray)(Comu(c), m->ImatgeSencera, m->FilaSortida, 1, TRUE)[0];
    ++m->FilaSortida;
    const JSAMPLE* font = m->FilesMostres[0];
    if (m->CopiaMostres) {
        std::memcpy(desti, font, c->output_width);
        desti += c->output_width;
    } else {
        for (JDIMENSION x = 0; x < c->output_width; ++x, font += 3) {
            *desti++ = font[2];
            *desti++ = font[1];
            *desti++ = font[0];
        }
    }
    // Samples past the pixels (caller's extra components) and the pad bytes are 0.
    const JDIMENSION escrits = m->CopiaMostres ? c->output_width : c->output_width * 3;
    std::memset(desti, 0, m->AmpladaFila - escrits);
}

void ComencaSortidaBMP(j_decompress_ptr, ModulDestiJPEG*) {}

void AcabaSortidaBMP(j_decompress_ptr c, ModulDestiJPEG* modul)
{
    DestiBMP* m = static_cast<DestiBMP*>(modul);
    std::FILE* f = m->FitxerSortida;
    // Quantised RGB holds colour indices, so like grey it becomes an 8-bit file with a map; just
    // unquantised RGB is written as 24 bits.
    const bool bits24 = c->out_color_space == JCS_RGB && !c->quantize_colors;
    const int entrades = bits24 ? 0 : ENTRADES_MAPA;
    if (!bits24 && c->colormap && c->actual_number_of_colors > ENTRADES_MAPA)
        LlencaErrorJPEG(Comu(c), MASSA_ENTRADES_MAPA_COLORS, c->actual_number_of_colors);
    const int mida_entrada = m->EsOS2 ? 3 : 4;
    // Also the offset of the pixels: 14 + 40 + 256 x 4 = 1078 for an 8-bit Windows file, 14 + 40 =
    // 54 for a 24-bit one.
    const uint32_t mida_capcalera = MIDA_CAPCALERA_FITXER + (m->EsOS2 ? MIDA_CAPCALERA_OS2 : MIDA_CAPCALERA_WINDOWS) +
                                    static_cast<uint32_t>(entrades * mida_entrada);
    const uint32_t mida_total = mida_capcalera + m->AmpladaFila * c->output_height;  // bounded at creation

    uint8_t capcalera_fitxer[MIDA_CAPCALERA_FITXER] = {'B', 'M'};
    PosaU32(capcalera_fitxer + 2, mida_total);
    PosaU32(capcalera_fitxer + 10, mida_capcalera);
    EscriuExacte(c, f, capcalera_fitxer, sizeof capcalera_fitxer);
    if (m->EsOS2) {
        uint8_t capcalera[MIDA_CAPCALERA_OS2] = {};
        PosaU32(capcalera, MIDA_CAPCALERA_OS2);
        PosaU16(capcalera + 4, c->output_width);
        PosaU16(capcalera + 6, c->output_height);
        PosaU16(capcalera + 8, 1);
        PosaU16(capcalera + 10, bits24 ? 24 : 8);
        EscriuExacte(c, f, capcalera, sizeof capcalera);
    } else {
        uint8_t capcalera[MIDA_CAPCALERA_WINDOWS] = {};
        PosaU32(capcalera, MIDA_CAPCALERA_WINDOWS);
        PosaU32(capcalera + 4, c->output_width);
        PosaU32(capcalera + 8, c->output_height);
        PosaU16(capcalera + 12, 1);
        PosaU16(capcalera + 14, bits24 ? 24 : 8);
        // The reverse of the reader's conversion: 37 dots per centimetre become 3700 pixels per
        // metre. With another unit the fields stay 0.
        if (c->density_unit == 2) {
            PosaU32(capcalera + 24, static_cast<uint32_t>(c->X_density) * 100);
            PosaU32(capcalera + 28, static_cast<uint32_t>(c->Y_density) * 100);
        }
        PosaU32(capcalera + 32, static_cast<uint32_t>(entrades));
        EscriuExacte(c, f, capcalera, sizeof capcalera);
    }

    if (!bits24) {
        // Zeroed and later written at full length, so entries past the colours in use are black
        // and the fourth byte of a Windows entry is 0.
        uint8_t mapa[ENTRADES_MAPA * 4] = {};
        int escrites = 0;
        auto posa = [&](int r, int g, int b) {
            uint8_t* e = mapa + escrites * mida_entrada;
            e[0] = static_cast<uint8_t>(b);
            e[1] = static_cast<uint8_t>(g);
            e[2] = static_cast<uint8_t>(r);
            ++escrites;
        };
        if (c->colormap) {
            for (int i = 0; i < c->actual_number_of_colors; ++i) {
                // A map of one component repeats its value three times to give a grey.
                if (c->out_color_components == 3)
                    posa(c->colormap[0][i], c->colormap[1][i], c->colormap[2][i]);
                else
                    posa(c->colormap[0][i], c->colormap[0][i], c->colormap[0][i]);
            }
        } else {
            // Without a colour map the samples are greys, and entry i holding grey i lets them
            // serve as indices.
            for (int i = 0; i < ENTRADES_MAPA; ++i)
                posa(i, i, i);
        }
        EscriuExacte(c, f, mapa, static_cast<size_t>(ENTRADES_MAPA) * mida_entrada);
    }

    // The test comes before the decrement, so the unsigned counter runs from the last row down to
    // 0 and the file ends up bottom row first.
    for (JDIMENSION fila = c->output_height; fila-- > 0;) {
        JSAMPARRAY font = (*c->mem->access_virt_sarray)(Comu(c), m->ImatgeSencera, fila, 1, FALSE);
        std::fwrite(font[0], 1, m->AmpladaFila, f);
    }
    // The stream's error flag keeps a failure of any row write above, and the flush brings out
    // what was still buffered.
    if (std::fflush(f) != 0 || std::ferror(f))
        LlencaErrorJPEG(Comu(c), JERR_FILE_WRITE);
}

}  // namespace

// LlegeixFiles is set later, by ComencaEntradaBMP, so that step must run before any row is asked
// for.
FontBMP* IniciaFontBMP(j_compress_ptr objecte)
{
    FontBMP* m = CreaModulJPEG<FontBMP>(Comu(objecte));
    m->objecte = objecte;
    m->ComencaEntrada = ComencaEntradaBMP;
    m->AcabaEntrada = AcabaEntradaBMP;
    return m;
}

// The output colour space and quantisation must be settled before this call, as the copy mode, the
// row width and the array size all derive from them.
DestiBMP* IniciaDestiBMP(j_decompress_ptr c, bool os2, unsigned indicadors)
{
    DestiBMP* m = CreaModulJPEG<DestiBMP>(Comu(c));
    m->objecte = c;
    m->EsOS2 = os2;
    if (c->out_color_space == JCS_GRAYSCALE)
        m->CopiaMostres = true;
    else if (c->out_color_space == JCS_RGB)
        m->CopiaMostres = c->quantize_colors;
    else
        LlencaErrorJPEG(Comu(c), BMP_SORTIDA_NO_GRIS_NI_RGB);
    // The sizes are needed here, before start_decompress would set them.
    if (!(indicadors & DESTI_BMP_MIDES_DONADES))
        BibliotecaJPEG()->calc_output_dimensions(c);
    // RGB rows written as triples need three samples a pixel.
    if (!m->CopiaMostres && c->output_components != 3)
        LlencaErrorJPEG(Comu(c), BMP_SORTIDA_NO_GRIS_NI_RGB);
    if (c->output_width == 0 || c->output_height == 0 || c->output_components < 1)
        LlencaErrorJPEG(Comu(c), JERR_EMPTY_IMAGE);
    // The header's fields bound the size: 16 bits (OS/2 1.x) or 31 bits, and
    // the file size in 32 bits.
    const uint64_t maxim = os2 ? 0xFFFF : 0x7FFFFFFF;
    if (c->output_width > maxim || c->output_height > maxim)
        LlencaErrorJPEG(Comu(c), JERR_IMAGE_TOO_BIG, static_cast<int>(maxim));
    const uint64_t amplada_dades = static_cast<uint64_t>(c->output_width) * static_cast<unsigned>(c->output_components);
    const uint64_t amplada_fila = (amplada_dades + 3) & ~uint64_t{3};
    // Taken from the larger of the two layouts, 14 + 40 + 1024 = 1078 bytes, so that one check
    // serves both.
    const uint64_t capcalera = MIDA_CAPCALERA_FITXER + MIDA_CAPCALERA_WINDOWS + ENTRADES_MAPA * 4;
    // The first test caps a row at 32 bits; with a height of at most 31 bits the product then fits
    // in 64.
    if (amplada_fila > 0xFFFFFFFFu || amplada_fila * c->output_height > 0xFFFFFFFFu - capcalera)
        LlencaErrorJPEG(Comu(c), JERR_IMAGE_TOO_BIG, static_cast<int>(maxim));
    m->AmpladaDades = static_cast<JDIMENSION>(amplada_dades);
    m->AmpladaFila = static_cast<JDIMENSION>(amplada_fila);
    m->BytesFarciment = m->AmpladaFila - m->AmpladaDades;
    m->ImatgeSencera =
        (*c->mem->request_virt_sarray)(Comu(c), JPOOL_IMAGE, FALSE, m->AmpladaFila, c->output_height, 1);
    m->FilaSortida = 0;
    m->FilesMostres = (*c->mem->alloc_sarray)(Comu(c), JPOOL_IMAGE, m->AmpladaFila, 1);
    m->AlcadaFilesMostres = 1;
    m->ComencaSortida = ComencaSortidaBMP;
    m->EscriuFiles = EscriuFilesBMP;
    m->AcabaSortida = AcabaSortidaBMP;
    return m;
}
