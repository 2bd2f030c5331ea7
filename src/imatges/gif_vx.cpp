/*
 * Reads the first image of a GIF file as rows for a JPEG compressor, and writes a decompressor's
 * rows as a GIF. On input, ComencaEntradaGIF parses everything up to the pixel data and picks the
 * row function; that function pulls indices through an LZW decoder, and an interlaced image has
 * four decoders sharing one file. On output, the header comes first, each row then feeds the LZW
 * compressor, and the closing step must run to send the codes still held. Errors go through
 * LlencaErrorJPEG, and the code after such a call counts on it not returning.
 */
#include "imatges/gif_vx.h"

#include <cstring>

#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

// An 8-bit index can reach 256 entries, so palette buffers have this size even when the file's
// table is shorter.
constexpr int ENTRADES_MAPA = 256;

j_common_ptr Comu(j_compress_ptr c) { return reinterpret_cast<j_common_ptr>(c); }
j_common_ptr Comu(j_decompress_ptr c) { return reinterpret_cast<j_common_ptr>(c); }

// Low byte first: the bytes 0x2C 0x01 give 0x012C, that is 300.
uint32_t U16(const uint8_t* b) { return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8; }

// --- Reader -----------------------------------------------------------------------

int LlegeixByteFitxer(FontGIF* m)
{
    const int c = std::getc(m->FitxerEntrada);
    if (c == EOF)
        LlencaErrorJPEG(Comu(m->objecte), JERR_INPUT_EOF);
    return c;
}

void LlegeixExacte(FontGIF* m, void* desti, size_t n)
{
    if (n > 0 && std::fread(desti, 1, n, m->FitxerEntrada) != n)
        LlencaErrorJPEG(Comu(m->objecte), JERR_INPUT_EOF);
}

// The next data sub-block of a decoder into buf, from the decoder's place in
// the file; its length (0 ends the data).
int LlegeixSubbloc(FontGIF* m, DescodificadorLZW* d, uint8_t* buf)
{
    // Decoders of an interlaced image take turns on the same file, so each keeps its own place and
    // seeks only when another has moved the file. A lone decoder stays in step with PosicioFitxer
    // and needs no seek, which lets it read a stream that cannot go back.
    if (d->Posicio != m->PosicioFitxer) {
        if (fseeko(m->FitxerEntrada, d->Posicio, SEEK_SET) != 0)
            LlencaErrorJPEG(Comu(m->objecte), JERR_FILE_READ);
        m->PosicioFitxer = d->Posicio;
    }
    const int n = LlegeixByteFitxer(m);
    LlegeixExacte(m, buf, static_cast<size_t>(n));
    // The length byte counts too: a sub-block of 255 bytes moves the place by 256.
    d->Posicio += 1 + n;
    m->PosicioFitxer = d->Posicio;
    return n;
}

// Stops at the zero length that ends a chain of sub-blocks, leaving the file just after it. The
// length is one byte, so at most 255 bytes go into buf.
void SaltaSubblocs(FontGIF* m)
{
    uint8_t buf[256];
    for (int n; (n = LlegeixByteFitxer(m)) > 0;)
        LlegeixExacte(m, buf, static_cast<size_t>(n));
}

// The file holds RGB triplets, while the map keeps one row for each component. Entries from
// entrades upwards keep their former value, which is black or, when an image's own palette is
// shorter, what the global one left. entrades must not exceed 256.
void LlegeixTaulaColors(FontGIF* m, int entrades)
{
    uint8_t taula[ENTRADES_MAPA * 3];
    LlegeixExacte(m, taula, static_cast<size_t>(entrades) * 3);
    for (int i = 0; i < entrades; ++i) {
        m->MapaColors[0][i] = taula[3 * i];
        m->MapaColors[1][i] = taula[3 * i + 1];
        m->MapaColors[2][i] = taula[3 * i + 2];
    }
}

// Called once the '!' has been read. Only the graphic control extension (0xF9) is interpreted, for
// its transparency flag and index; the sub-blocks of any other label are skipped. When several
// such extensions precede the image, the last one with the flag set gives the index.
void LlegeixExtensio(FontGIF* m)
{
    const int etiqueta = LlegeixByteFitxer(m);
    EmetTracaJPEG(Comu(m->objecte), GIF_TRACA_EXTENSIO, etiqueta);
    if (etiqueta == 0xF9) {
        if (LlegeixByteFitxer(m) != 4)
            LlencaErrorJPEG(Comu(m->objecte), GIF_NO_ES_GIF);
        uint8_t control[4];
        LlegeixExacte(m, control, sizeof control);
        if (control[0] & 0x01) {
            if (m->SortidaTransparent)
                *m->SortidaTransparent = 1;
            if (m->SortidaIndexTransparent)
                *m->SortidaIndexTransparent = control[3];
        }
        LlegeixByteFitxer(m);  // block terminator
    } else {
        SaltaSubblocs(m);
    }
}

// Goes back to the state that follows a clear code. With a minimum size of 8, the clear code is
// 256 and the end code 257, so new strings start at 258, codes have 9 bits and the width grows
// when SeguentCodi reaches 512. Prefix and Sufix need no wiping, because codes from SeguentCodi
// upwards are not looked up.
void ReiniciaLZW(FontGIF* m, DescodificadorLZW* d)
{
    d->MidaCodi = m->MidaCodiMinima + 1;
    d->CodiLimit = m->CodiNeteja * 2;
    d->SeguentCodi = m->CodiNeteja + 2;
    d->AlcadaPila = 0;
}

// A decoder at the start of the data, which begins at inici in the file.
void IniciaLZW(FontGIF* m, DescodificadorLZW* d, int64_t inici)
{
    std::memset(d, 0, sizeof *d);
    d->Posicio = inici;
    // The block starts as two carried bytes with no valid bits. The first LlegeixCodi therefore
    // loads a sub-block behind them and sets BitActual to 0 - 0 + 16, its first real bit.
    d->BytesBloc = 2;
    d->PrimerCop = true;
    ReiniciaLZW(m, d);
}

// Takes the next MidaCodi bits, lowest bit first, loading sub-blocks as needed. When the data runs
// out it returns the end code with a warning, and it goes on doing so without touching the file
// again.
int LlegeixCodi(FontGIF* m, DescodificadorLZW* d)
{
    // A loop and not a single test, since a sub-block of one byte may still be too short to
    // complete a code.
    while (d->BitActual + d->MidaCodi > d->BitsBloc) {
        if (d->SenseBlocs) {
            EmetAvisJPEG(Comu(m->objecte), GIF_SENSE_BITS);
            return m->CodiFinal;
        }
        // A code may straddle two sub-blocks. Fewer than 12 bits can be left over, so the last two
        // bytes are enough to carry to the front.
        d->Bloc[0] = d->Bloc[d->BytesBloc - 2];
        d->Bloc[1] = d->Bloc[d->BytesBloc - 1];
        const int n = LlegeixSubbloc(m, d, d->Bloc + 2);
        if (n == 0) {
            d->SenseBlocs = true;
            EmetAvisJPEG(Comu(m->objecte), GIF_SENSE_BITS);
            return m->CodiFinal;
        }
        // Moves the bit position to the same bit in the carried bytes. With 2056 bits in the block
        // and BitActual at 2051, it becomes 2051 - 2056 + 16 = 11, and bits 11 to 15 are the five
        // left over.
        d->BitActual = d->BitActual - d->BitsBloc + 16;
        d->BytesBloc = 2 + n;
        d->BitsBloc = d->BytesBloc * 8;
    }
    // Three bytes always cover a code: an offset of up to 7 bits plus a width of up to 12 makes 19
    // of the 24.
    const uint8_t* b = d->Bloc + d->BitActual / 8;
    const uint32_t acumulat = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16;
    const int codi = static_cast<int>((acumulat >> (d->BitActual & 7)) & ((1u << d->MidaCodi) - 1));
    d->BitActual += d->MidaCodi;
    return codi;
}

// The next pixel index of the image; 0 once the data has ended.
int LlegeixByteLZW(FontGIF* m, DescodificadorLZW* d)
{
    int codi;
    // The first call acts as if a clear code had been read, so a stream that does not begin with
    // one decodes as well; if it does, the loop below swallows it.
    if (d->PrimerCop) {
        d->PrimerCop = false;
        codi = m->CodiNeteja;
    } else if (d->AlcadaPila > 0) {
        // Pixels of the last string still waiting are handed out before any new code is read, and
        // also after the end of the data.
        return d->Pila[--d->AlcadaPila];
    } else if (d->DadesAcabades) {
        return 0;
    } else {
        codi = LlegeixCodi(m, d);
    }

    if (codi == m->CodiNeteja) {
        ReiniciaLZW(m, d);
        do {
            codi = LlegeixCodi(m, d);
        } while (codi == m->CodiNeteja);
        // Just after a clear the table holds no strings, so only a plain index is valid here.
        // Anything higher, the end code included, becomes index 0.
        if (codi > m->CodiNeteja) {
            EmetAvisJPEG(Comu(m->objecte), GIF_DADES_CORRUPTES);
            codi = 0;
        }
        d->CodiAnterior = codi;
        d->PrimerByte = codi;
        return codi;
    }

    if (codi == m->CodiFinal) {
        if (!d->SenseBlocs) {
            // The rest of the data is skipped where it stands.
            uint8_t buf[256];
            while (LlegeixSubbloc(m, d, buf) > 0) {
            }
            // Marks the data as used up, so that no later call reads past the zero-length block
            // that closed it.
            d->SenseBlocs = true;
        }
        EmetAvisJPEG(Comu(m->objecte), GIF_FINAL_PREMATUR);
        // The image asked for a pixel and got the end code, so this and all later pixels are 0. A
        // complete image stops asking before it gets here.
        d->DadesAcabades = true;
        return 0;
    }

    // Keeps the code as read, because codi is about to be walked down to its first byte and the
    // next entry needs the whole string as its prefix.
    int codi_llegit = codi;
    if (codi >= d->SeguentCodi) {
        // The code being defined: the previous string and its own first byte.
        if (codi > d->SeguentCodi) {
            EmetAvisJPEG(Comu(m->objecte), GIF_DADES_CORRUPTES);
            codi_llegit = 0;
        }
        // The repeated first byte is the string's last pixel, so it goes on the stack first and
        // comes out last.
        d->Pila[d->AlcadaPila++] = static_cast<uint8_t>(d->PrimerByte);
        codi = d->CodiAnterior;
    }
    // Every prefix is a smaller code, so the chain ends within the table; the
    // bound keeps the stack inside its 4096 bytes whatever the data.
    while (codi >= m->CodiNeteja && d->AlcadaPila < MIDA_TAULA_LZW) {
        // The chain runs from the last pixel back to the first. Pushing the suffixes on the way
        // makes later calls pop them in image order, while the first pixel is returned directly.
        d->Pila[d->AlcadaPila++] = d->Sufix[codi];
        codi = d->Prefix[codi];
    }
    if (codi >= m->CodiNeteja)
        codi = 0;
    d->PrimerByte = codi;

    // Each code after the first adds the previous string plus the first byte of this one. Once
    // 4096 codes exist the table stays as it is, and the width stays at 12, until a clear code
    // arrives.
    if (d->SeguentCodi < MIDA_TAULA_LZW) {
        d->Prefix[d->SeguentCodi] = static_cast<uint16_t>(d->CodiAnterior);
        d->Sufix[d->SeguentCodi] = static_cast<uint8_t>(d->PrimerByte);
        ++d->SeguentCodi;
        // With 9-bit codes, defining 511 brings SeguentCodi to 512, so the very next code is read
        // with 10 bits and the limit becomes 1024.
        if (d->SeguentCodi >= d->CodiLimit && d->MidaCodi < 12) {
            ++d->MidaCodi;
            d->CodiLimit <<= 1;
        }
    }
    d->CodiAnterior = codi_llegit;
    return d->PrimerByte;
}

// The next row of the decoder's stream as indices into desti; a row the data
// did not reach, wholly or in part, is marked as made up.
void DescodificaFila(FontGIF* m, DescodificadorLZW* d, JSAMPROW desti)
{
    const JDIMENSION amplada = m->objecte->image_width;
    if (d->DadesAcabades && d->AlcadaPila == 0) {
        std::memset(desti, 0, amplada);
    } else {
        for (JDIMENSION x = 0; x < amplada; ++x)
            desti[x] = static_cast<JSAMPLE>(LlegeixByteLZW(m, d));
    }
    m->FilaInventada = d->DadesAcabades;
    // FilesAmbDades ends up as the lowest row, in stream order, that the data did not complete. It
    // takes the minimum because the decoders of an interlaced image run out at different moments.
    if (d->DadesAcabades && d->FilaFlux < m->FilesAmbDades)
        m->FilesAmbDades = d->FilaFlux;
    // The count belongs to the decoder and is copied with it, so a decoder that starts at a later
    // pass goes on numbering from that row of the stream.
    ++d->FilaFlux;
}

// The decoder's next row into FilesMostres, as indices or RGB.
void DonaFila(FontGIF* m, DescodificadorLZW* d)
{
    // Each call overwrites this one-row buffer, so the caller must use the row before asking for
    // the next. Indices go straight into it when the caller asked for the palette; otherwise they
    // pass through m->Index, since RGB output takes three samples for each pixel.
    JSAMPLE* desti = m->FilesMostres[0];
    if (m->SortidaMapaColors) {
        DescodificaFila(m, d, desti);
        return;
    }
    DescodificaFila(m, d, m->Index);
    const JSAMPLE* index = m->Index;
    const JSAMPLE* r = m->MapaColors[0];
    const JSAMPLE* g = m->MapaColors[1];
    const JSAMPLE* b = m->MapaColors[2];
    for (JDIMENSION x = 0; x < m->objecte->image_width; ++x) {
        const unsigned t = index[x];
        *desti++ = r[t];
        *desti++ = g[t];
        *desti++ = b[t];
    }
}

// Returns the number of rows delivered: 1, or 0 once the image's height is reached, without
// decoding any further.
JDIMENSION LlegeixFilaSequencial(j_compress_ptr c, ModulFontJPEG* modul)
{
    FontGIF* m = static_cast<FontGIF*>(modul);
    if (m->FilaActual >= c->image_height)
        return 0;
    ++m->FilaActual;
    DonaFila(m, m->Descodificador[0]);
    return 1;
}

// Delivers rows from top to bottom although the stream holds them by passes. Each row comes from
// the decoder of its own pass: rows 0, 8, 16 from the first, 4, 12 from the second, 2, 6, 10 from
// the third and the odd ones from the fourth.
JDIMENSION LlegeixFilaEntrellacada(j_compress_ptr c, ModulFontJPEG* modul)
{
    FontGIF* m = static_cast<FontGIF*>(modul);
    if (m->FilaActual >= c->image_height)
        return 0;
    const JDIMENSION r = m->FilaActual++;
    // Each pass's rows are asked for in the order the stream holds them.
    const int pas = (r & 7) == 0 ? 0 : (r & 7) == 4 ? 1 : (r & 3) == 2 ? 2 : 3;
    DonaFila(m, m->Descodificador[pas]);
    return 1;
}

// First row of an interlaced image: the stream is decoded (and dropped) up to
// the start of its fourth pass, and each pass gets a decoder that starts at
// its first row; a pass the data does not reach gets the decoder that ran out.
JDIMENSION PreparaPassades(j_compress_ptr c, ModulFontJPEG* modul)
{
    FontGIF* m = static_cast<FontGIF*>(modul);
    DescodificadorLZW* d = m->Descodificador[3];
    *d = *m->Descodificador[0];
    const JDIMENSION inici[2] = {m->IniciPas2, m->IniciPas3};
    bool copiat[2] = {false, false};
    for (JDIMENSION s = 0;; ++s) {
        // The check comes before row s is decoded, so each copy stands exactly at the first row of
        // its pass. Both may be copied in one turn when a pass is empty, as with an image one row
        // high.
        for (int k = 0; k < 2; ++k)
            if (!copiat[k] && (s >= inici[k] || d->DadesAcabades)) {
                *m->Descodificador[k + 1] = *d;
                copiat[k] = true;
            }
        if (s >= m->IniciPas4 || d->DadesAcabades)
            break;
        DescodificaFila(m, d, m->Index);
    }
    // From now on rows go directly to the interlaced reader; preparing the passes again would
    // restart the decoders in the middle of the image.
    m->LlegeixFiles = LlegeixFilaEntrellacada;
    return LlegeixFilaEntrellacada(c, m);
}

// Bytes of the image's data sub-blocks from where the file stands, which is
// inici (the file goes back there); when the file ends first, those it holds.
uint64_t CompteBytesDades(FontGIF* m, int64_t inici)
{
    std::FILE* f = m->FitxerEntrada;
    uint64_t total = 0;
    uint8_t buf[256];
    for (int n; (n = std::getc(f)) != EOF && n != 0;) {
        const size_t llegits = std::fread(buf, 1, static_cast<size_t>(n), f);
        total += llegits;
        if (llegits < static_cast<size_t>(n))
            break;
    }
    // Clears the end-of-file mark that the count may have set, so that decoding starts with a
    // clean stream.
    std::clearerr(f);
    if (fseeko(f, inici, SEEK_SET) != 0)
        LlencaErrorJPEG(Comu(m->objecte), JERR_FILE_READ);
    return total;
}

// Reads up to the first byte of image data and leaves the compressor's input fields filled in.
// FitxerEntrada must be set and placed at the signature. The buffers come from the image pool, so
// they last as long as the image and nothing here frees them.
void ComencaEntradaGIF(j_compress_ptr c, ModulFontJPEG* modul)
{
    FontGIF* m = static_cast<FontGIF*>(modul);
    m->MapaColors = (*c->mem->alloc_sarray)(Comu(c), JPOOL_IMAGE, ENTRADES_MAPA, 3);
    for (int i = 0; i < 3; ++i)
        std::memset(m->MapaColors[i], 0, ENTRADES_MAPA);
    // Only the flag is reset; the caller's index is written just when a transparent colour is
    // found, so the flag must be looked at first.
    if (m->SortidaTransparent)
        *m->SortidaTransparent = 0;

    uint8_t capcalera[7];
    if (std::fread(capcalera, 1, 6, m->FitxerEntrada) != 6 || std::memcmp(capcalera, "GIF", 3) != 0)
        LlencaErrorJPEG(Comu(c), GIF_NO_ES_GIF);
    // An unknown version is only traced, and reading goes on.
    if (std::memcmp(capcalera + 3, "87a", 3) != 0 && std::memcmp(capcalera + 3, "89a", 3) != 0)
        EmetTracaJPEG(Comu(c), GIF_TRACA_VERSIO, capcalera[3], capcalera[4], capcalera[5]);

    // Reuses the buffer for the screen descriptor: byte 4 now holds the flags and byte 6 the pixel
    // aspect. The screen's size is not used, as the image brings its own.
    LlegeixExacte(m, capcalera, 7);
    // The three low bits give 2 to 256 entries: 2 << 0 = 2 and 2 << 7 = 256.
    const int mida_taula = 2 << (capcalera[4] & 7);
    if (capcalera[6] != 0 && capcalera[6] != 49)
        EmetTracaJPEG(Comu(c), GIF_TRACA_PIXELS_NO_QUADRATS);
    if (capcalera[4] & 0x80) {
        LlegeixTaulaColors(m, mida_taula);
        if (m->SortidaMapaColors)
            *m->SortidaMapaColors = m->MapaColors;
        if (m->SortidaNombreColors)
            *m->SortidaNombreColors = mida_taula;
    }

    // Goes through the blocks before the first image. Stray bytes only give a warning, and the end
    // of the file stops the loop with an error raised in LlegeixByteFitxer.
    for (;;) {
        const int c_bloc = LlegeixByteFitxer(m);
        if (c_bloc == ';')
            LlencaErrorJPEG(Comu(c), GIF_MASSA_POQUES_IMATGES);
        if (c_bloc == '!')
            LlegeixExtensio(m);
        else if (c_bloc == ',')
            break;
        else
            EmetAvisJPEG(Comu(c), GIF_CARACTER_FALS, c_bloc);
    }

    uint8_t descriptor[9];
    LlegeixExacte(m, descriptor, sizeof descriptor);
    // Bytes 0 to 3, the image's position on the screen, are not used.
    const JDIMENSION amplada = U16(descriptor + 4);
    const JDIMENSION alcada = U16(descriptor + 6);
    m->Entrellacat = (descriptor[8] & 0x40) != 0;
    if (descriptor[8] & 0x80) {
        // The image's own palette is the one its indices refer to.
        const int mida_local = 2 << (descriptor[8] & 7);
        LlegeixTaulaColors(m, mida_local);
        if (m->SortidaMapaColors)
            *m->SortidaMapaColors = m->MapaColors;
        if (m->SortidaNombreColors)
            *m->SortidaNombreColors = mida_local;
    }
    if (amplada == 0 || alcada == 0)
        LlencaErrorJPEG(Comu(c), GIF_NO_ES_GIF);

    // With 11 the first codes already have 12 bits, the widest that the decoder handles; a larger
    // minimum would need wider ones.
    m->MidaCodiMinima = LlegeixByteFitxer(m);
    if (m->MidaCodiMinima < 2 || m->MidaCodiMinima > 11)
        LlencaErrorJPEG(Comu(c), GIF_MIDA_CODI_FALSA, m->MidaCodiMinima);

    // The image's data is counted before anything is decoded: no more pixels
    // than its sub-blocks can code (a code of s bits, s at most 12, stands for
    // fewer than 2^s pixels: at most 4096 pixels for 12 bits). A stream that
    // cannot go back is read as it comes.
    const int64_t inici = ftello(m->FitxerEntrada);
    if (inici >= 0) {
        const uint64_t bytes = CompteBytesDades(m, inici);
        // Multiplied out to avoid a division, in 64 bits so that 65535 x 65535 x 12 cannot
        // overflow. For 100 x 100 pixels the left side is 120000: three bytes of data give 98304
        // and are refused, four give 131072 and pass.
        if (static_cast<uint64_t>(amplada) * alcada * 12 > bytes * 8 * MIDA_TAULA_LZW) {
            const char* nom = m->NomFitxer ? m->NomFitxer : DonaGestorErrorsJPEG(Comu(c))->NomFitxer;
            MostraMissatgeError(FormataStb(msg::Imatge_s_declara_u_x_u_mes_que_dades_llu_bytes, nom ? nom : "",
                                           static_cast<unsigned>(amplada), static_cast<unsigned>(alcada),
                                           static_cast<unsigned long long>(bytes)));
            AbandonaObjecteJPEG(Comu(c));
        }
    }
    // Must equal the first decoder's Posicio. When the stream cannot tell its place both are -1
    // and advance together, so a sequential image never asks for a seek.
    m->PosicioFitxer = inici;
    m->CodiNeteja = 1 << m->MidaCodiMinima;
    m->CodiFinal = m->CodiNeteja + 1;
    // Only the first decoder is initialised here; PreparaPassades fills the other three when the
    // first row is asked for.
    const int decodificadors = m->Entrellacat ? 4 : 1;
    for (int k = 0; k < decodificadors; ++k)
        m->Descodificador[k] = static_cast<DescodificadorLZW*>(
            (*c->mem->alloc_large)(Comu(c), JPOOL_IMAGE, sizeof(DescodificadorLZW)));
    IniciaLZW(m, m->Descodificador[0], inici);
    m->FilaActual = 0;
    m->FilesAmbDades = alcada;
    if (m->Entrellacat) {
        // Start of each pass, counted in rows of the stream. For a height of 10, the first pass
        // has 2 rows, the second 1 and the third 2, so the starts are 2, 3 and 5, and the 5 odd
        // rows complete the 10.
        m->IniciPas2 = (alcada + 7) / 8;
        m->IniciPas3 = m->IniciPas2 + (alcada + 3) / 8;
        m->IniciPas4 = m->IniciPas3 + (alcada + 1) / 4;
        m->LlegeixFiles = PreparaPassades;
    } else {
        m->LlegeixFiles = LlegeixFilaSequencial;
    }

    c->input_components = m->SortidaMapaColors ? 1 : 3;
    m->FilesMostres = (*c->mem->alloc_sarray)(Comu(c), JPOOL_IMAGE,
                                              amplada * static_cast<JDIMENSION>(c->input_components), 1);
    m->Index = (*c->mem->alloc_sarray)(Comu(c), JPOOL_IMAGE, amplada, 1)[0];
    m->AlcadaFilesMostres = 1;
    c->in_color_space = JCS_RGB;
    c->data_precision = 8;
    c->image_width = amplada;
    c->image_height = alcada;
    EmetTracaJPEG(Comu(c), GIF_TRACA_IMATGE, static_cast<int>(amplada), static_cast<int>(alcada), mida_taula);
}

void AcabaEntradaGIF(j_compress_ptr, ModulFontJPEG*) {}

// --- Writer -----------------------------------------------------------------------

void EscriuExacte(DestiGIF* m, const void* font, size_t n)
{
    if (std::fwrite(font, 1, n, m->FitxerSortida) != n)
        LlencaErrorJPEG(Comu(m->objecte), JERR_FILE_WRITE);
}

// The length goes in Paquet[0] and the data from Paquet[1]. An empty packet is not written, since
// a zero length would end the image data.
void BuidaPaquet(DestiGIF* m)
{
    if (m->BytesPaquet > 0) {
        m->Paquet[0] = static_cast<uint8_t>(m->BytesPaquet);
        EscriuExacte(m, m->Paquet, static_cast<size_t>(m->BytesPaquet) + 1);
        m->BytesPaquet = 0;
    }
}

// Adds a code above the bits still waiting and moves out whole bytes. At most 7 bits wait between
// calls, so 7 + 12 fits the 32-bit accumulator.
void EmetCodi(DestiGIF* m, unsigned codi)
{
    m->Acumulador |= static_cast<uint32_t>(codi) << m->BitsAcumulats;
    m->BitsAcumulats += m->MidaCodi;
    while (m->BitsAcumulats >= 8) {
        m->Paquet[++m->BytesPaquet] = static_cast<uint8_t>(m->Acumulador);
        if (m->BytesPaquet >= 255)
            BuidaPaquet(m);
        m->Acumulador >>= 8;
        m->BitsAcumulats -= 8;
    }
    // The test comes after the code is sent, which keeps the width in step with the reader: once
    // 511 is assigned, the next code still goes out with 9 bits and those after it have 10.
    if (m->SeguentCodi > m->CodiMaxim) {
        ++m->MidaCodi;
        // At 12 bits the limit is 4096 and not 4095: SeguentCodi can reach 4096 when the table
        // fills, and the width must not grow to 13.
        m->CodiMaxim = m->MidaCodi == 12 ? MIDA_TAULA_LZW : static_cast<uint16_t>((1u << m->MidaCodi) - 1);
    }
}

void NetejaTaula(DestiGIF* m)
{
    std::memset(m->TaulaCodis, 0, MIDA_HASH_GIF * sizeof(uint16_t));
    m->SeguentCodi = static_cast<uint16_t>(m->CodiNeteja + 2);
    // The clear code has to leave with the old width, because the reader is still using it; only
    // then does the width go back to the initial one.
    EmetCodi(m, m->CodiNeteja);
    m->MidaCodi = m->MidaCodiInicial;
    m->CodiMaxim = static_cast<uint16_t>((1u << m->MidaCodi) - 1);
}

// bits is the initial code width, one more than the minimum size written in the file. With 9, the
// clear code is 256, the end code 257 and the first string 258.
void IniciaCompressor(DestiGIF* m, int bits)
{
    m->MidaCodi = m->MidaCodiInicial = bits;
    m->CodiMaxim = static_cast<uint16_t>((1u << bits) - 1);
    m->CodiNeteja = static_cast<uint16_t>(1u << (bits - 1));
    m->CodiFinal = static_cast<uint16_t>(m->CodiNeteja + 1);
    m->SeguentCodi = static_cast<uint16_t>(m->CodiNeteja + 2);
    m->CapCodiEnEspera = true;
    m->BytesPaquet = 0;
    m->Acumulador = 0;
    m->BitsAcumulats = 0;
    // Zero marks a free slot, which works because stored codes start above the end code. The keys
    // need no clearing, as they are read only where the code is not zero.
    std::memset(m->TaulaCodis, 0, MIDA_HASH_GIF * sizeof(uint16_t));
    EmetCodi(m, m->CodiNeteja);
}

// Extends the pending string while the table knows it. At the first unknown extension it sends the
// pending code, stores the longer string as a new code and starts again from c. The last string
// stays pending for AcabaSortidaGIF.
void ComprimeixByte(DestiGIF* m, unsigned c)
{
    if (m->CapCodiEnEspera) {
        m->CodiEnEspera = static_cast<uint16_t>(c);
        m->CapCodiEnEspera = false;
        return;
    }
    // The sum is at most 255 x 16 + 4095 = 8175, so a single subtraction is enough provided that
    // MIDA_HASH_GIF is at least 4088.
    int i = static_cast<int>((c << 4) + m->CodiEnEspera);
    if (i >= MIDA_HASH_GIF)
        i -= MIDA_HASH_GIF;
    const int32_t clau = static_cast<int32_t>(static_cast<uint32_t>(m->CodiEnEspera) << 8 | c);
    if (m->TaulaCodis[i] != 0) {
        if (m->TaulaClaus[i] == clau) {
            m->CodiEnEspera = m->TaulaCodis[i];
            return;
        }
        // On a collision the probe goes back in steps that depend on the first slot. The search
        // ends only at a match or a free slot, so the table must have more slots than there are
        // codes to store.
        const int pas = i == 0 ? 1 : MIDA_HASH_GIF - i;
        for (;;) {
            i -= pas;
            if (i < 0)
                i += MIDA_HASH_GIF;
            if (m->TaulaCodis[i] == 0)
                break;
            if (m->TaulaClaus[i] == clau) {
                m->CodiEnEspera = m->TaulaCodis[i];
                return;
            }
        }
    }
    EmetCodi(m, m->CodiEnEspera);
    // i is still the free slot where the search ended. With all 4096 codes assigned, the new
    // string is not stored and the table starts afresh.
    if (m->SeguentCodi < MIDA_TAULA_LZW) {
        m->TaulaCodis[i] = m->SeguentCodi++;
        m->TaulaClaus[i] = clau;
    } else {
        NetejaTaula(m);
    }
    m->CodiEnEspera = static_cast<uint16_t>(c);
}

void ComencaSortidaGIF(j_decompress_ptr c, ModulDestiJPEG* modul)
{
    DestiGIF* m = static_cast<DestiGIF*>(modul);
    const int colors = c->quantize_colors ? c->actual_number_of_colors : ENTRADES_MAPA;
    JSAMPARRAY mapa = c->quantize_colors ? c->colormap : nullptr;
    if (colors > ENTRADES_MAPA)
        LlencaErrorJPEG(Comu(c), MASSA_ENTRADES_MAPA_COLORS, colors);
    // Rounds up to a power of two, as the header can state no other size: 5 colours take 3 bits
    // and a table of 8. Two colours take 1 bit, but the LZW minimum size is still 2.
    int bits = 1;
    while ((1 << bits) < colors)
        ++bits;
    const int mida_taula = 1 << bits;
    m->MidaTaulaColors = mida_taula;
    const int mida_codi_inicial = bits < 2 ? 2 : bits;

    uint8_t capcalera[13] = {'G', 'I', 'F', '8', static_cast<uint8_t>(m->Versio), 'a'};
    capcalera[6] = static_cast<uint8_t>(c->output_width);
    capcalera[7] = static_cast<uint8_t>(c->output_width >> 8);
    capcalera[8] = static_cast<uint8_t>(c->output_height);
    capcalera[9] = static_cast<uint8_t>(c->output_height >> 8);
    capcalera[10] = static_cast<uint8_t>(0x80 | (bits - 1) << 4 | (bits - 1));
    EscriuExacte(m, capcalera, sizeof capcalera);

    // Zeroed, so the entries added by the rounding are written as black.
    uint8_t taula[ENTRADES_MAPA * 3] = {};
    // Palette samples of more than 8 bits keep their upper 8: with 12 bits they are shifted by 4.
    const int desplacament = c->data_precision > 8 ? c->data_precision - 8 : 0;
    for (int i = 0; i < colors; ++i) {
        uint8_t* e = taula + 3 * i;
        if (mapa) {
            const bool rgb = c->out_color_space == JCS_RGB;
            e[0] = static_cast<uint8_t>(mapa[0][i] >> desplacament);
            e[1] = static_cast<uint8_t>(mapa[rgb ? 1 : 0][i] >> desplacament);
            e[2] = static_cast<uint8_t>(mapa[rgb ? 2 : 0][i] >> desplacament);
        } else {
            // A ramp of one colour is black: no division by count - 1.
            const unsigned g = colors > 1 ? (static_cast<unsigned>(i) * 255 + (colors - 1) / 2) / (colors - 1) : 0;
            e[0] = e[1] = e[2] = static_cast<uint8_t>(g);
        }
    }
    EscriuExacte(m, taula, static_cast<size_t>(mida_taula) * 3);

    if (m->Versio == '9') {
        const uint8_t control[8] = {0x21, 0xF9, 4, 1, 0, 0, m->IndexTransparent, 0};
        EscriuExacte(m, control, sizeof control);
    }
    uint8_t descriptor[11] = {','};
    descriptor[5] = static_cast<uint8_t>(c->output_width);
    descriptor[6] = static_cast<uint8_t>(c->output_width >> 8);
    descriptor[7] = static_cast<uint8_t>(c->output_height);
    descriptor[8] = static_cast<uint8_t>(c->output_height >> 8);
    // No palette of its own and not interlaced, so rows follow in their natural order.
    descriptor[9] = 0;
    descriptor[10] = static_cast<uint8_t>(mida_codi_inicial);
    EscriuExacte(m, descriptor, sizeof descriptor);
    IniciaCompressor(m, mida_codi_inicial + 1);
}

// Takes one row for each call, from FilesMostres[0], which the caller must have filled; the row
// count is ignored. Strings run on from one row to the next.
void EscriuFilesGIF(j_decompress_ptr c, ModulDestiJPEG* modul, JDIMENSION)
{
    DestiGIF* m = static_cast<DestiGIF*>(modul);
    const JSAMPLE* fila = m->FilesMostres[0];
    const unsigned mida_taula = static_cast<unsigned>(m->MidaTaulaColors);
    for (JDIMENSION x = 0; x < c->output_width; ++x) {
        unsigned v = fila[x];
        // A sample the colour table cannot index would be read as a control code.
        if (v >= mida_taula)
            v = 0;
        ComprimeixByte(m, v);
    }
}

// The order matters: the pending string, the end code, the last incomplete byte, the last packet,
// and only then the zero length and the ';' that close the file.
void AcabaSortidaGIF(j_decompress_ptr c, ModulDestiJPEG* modul)
{
    DestiGIF* m = static_cast<DestiGIF*>(modul);
    if (!m->CapCodiEnEspera)
        EmetCodi(m, m->CodiEnEspera);
    EmetCodi(m, m->CodiFinal);
    if (m->BitsAcumulats > 0) {
        m->Paquet[++m->BytesPaquet] = static_cast<uint8_t>(m->Acumulador);
        m->Acumulador = 0;
        m->BitsAcumulats = 0;
        if (m->BytesPaquet >= 255)
            BuidaPaquet(m);
    }
    BuidaPaquet(m);
    const uint8_t final[2] = {0, ';'};
    EscriuExacte(m, final, sizeof final);
    // Flushing here brings out write errors that buffering had hidden until now.
    if (std::fflush(m->FitxerSortida) != 0 || std::ferror(m->FitxerSortida))
        LlencaErrorJPEG(Comu(c), JERR_FILE_WRITE);
}

}  // namespace

// Only prepares the module: LlegeixFiles is set later, by ComencaEntradaGIF. The output pointers
// may be null when not wanted. A non-null mapa_colors also changes the rows, from RGB to palette
// indices with one component.
FontGIF* IniciaFontGIF(j_compress_ptr objecte, JSAMPARRAY* mapa_colors, int32_t* nombre_colors,
                       int32_t* transparent, uint8_t* index_transparent)
{
    FontGIF* m = CreaModulJPEG<FontGIF>(Comu(objecte));
    m->objecte = objecte;
    m->SortidaMapaColors = mapa_colors;
    m->SortidaNombreColors = nombre_colors;
    m->SortidaTransparent = transparent;
    m->SortidaIndexTransparent = index_transparent;
    m->ComencaEntrada = ComencaEntradaGIF;
    m->AcabaEntrada = AcabaEntradaGIF;
    return m;
}

// Checks that the output can be a GIF and prepares the module; nothing is written until
// ComencaSortida. files, when given, is the caller's row buffer and is used in place of a new one.
DestiGIF* IniciaDestiGIF(j_decompress_ptr c, unsigned indicadors, uint8_t index_transparent, JSAMPARRAY files)
{
    if (c->out_color_space != JCS_GRAYSCALE && c->out_color_space != JCS_RGB)
        LlencaErrorJPEG(Comu(c), GIF_SORTIDA_NO_GRIS_NI_RGB);
    if (c->out_color_space != JCS_GRAYSCALE || c->data_precision > 8) {
        // Must be set before the dimensions are computed, because output_components depends on it:
        // it is 1 with a palette and 3 for plain RGB, which the check below refuses.
        c->quantize_colors = TRUE;
        if (c->desired_number_of_colors > ENTRADES_MAPA)
            c->desired_number_of_colors = ENTRADES_MAPA;
    }
    if (!(indicadors & DESTI_GIF_MIDES_DONADES))
        BibliotecaJPEG()->calc_output_dimensions(c);
    DestiGIF* m = CreaModulJPEG<DestiGIF>(Comu(c));
    m->objecte = c;
    if (indicadors & DESTI_GIF_TRANSPARENT) {
        m->IndexTransparent = index_transparent;
        m->Versio = '9';
    } else {
        m->Versio = '7';
    }
    if (c->output_components != 1)
        LlencaErrorJPEG(Comu(c), GIF_SORTIDA_CONFOSA);
    // The screen and image sizes are 16-bit fields: never wrapped.
    if (c->output_width > 0xFFFF || c->output_height > 0xFFFF)
        LlencaErrorJPEG(Comu(c), JERR_IMAGE_TOO_BIG, 0xFFFF);
    if (c->output_width == 0 || c->output_height == 0)
        LlencaErrorJPEG(Comu(c), JERR_EMPTY_IMAGE);
    if (files) {
        m->FilesMostres = files;
    } else {
        m->FilesMostres = (*c->mem->alloc_sarray)(Comu(c), JPOOL_IMAGE, c->output_width, 1);
    }
    m->AlcadaFilesMostres = 1;
    m->TaulaCodis = static_cast<uint16_t*>(
        (*c->mem->alloc_small)(Comu(c), JPOOL_IMAGE, MIDA_HASH_GIF * sizeof(uint16_t)));
    m->TaulaClaus = static_cast<int32_t*>(
        (*c->mem->alloc_large)(Comu(c), JPOOL_IMAGE, MIDA_HASH_GIF * sizeof(int32_t)));
    m->ComencaSortida = ComencaSortidaGIF;
    m->EscriuFiles = EscriuFilesGIF;
    m->AcabaSortida = AcabaSortidaGIF;
    return m;
}
