#include "imatges/gif_vx.h"

#include <cstring>

namespace {

constexpr int ENTRADES_MAPA = 256;

j_common_ptr Comu(j_compress_ptr c) { return reinterpret_cast<j_common_ptr>(c); }
j_common_ptr Comu(j_decompress_ptr c) { return reinterpret_cast<j_common_ptr>(c); }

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

// One data sub-block into buf; its length (0 ends the data).
int LlegeixSubbloc(FontGIF* m, uint8_t* buf)
{
    const int n = LlegeixByteFitxer(m);
    LlegeixExacte(m, buf, static_cast<size_t>(n));
    return n;
}

void SaltaSubblocs(FontGIF* m)
{
    uint8_t buf[256];
    while (LlegeixSubbloc(m, buf) > 0) {
    }
}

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

void ReiniciaLZW(FontGIF* m)
{
    m->MidaCodi = m->MidaCodiMinima + 1;
    m->CodiLimit = m->CodiNeteja * 2;
    m->SeguentCodi = m->CodiNeteja + 2;
    m->CimPila = m->Pila;
}

void IniciaLZW(FontGIF* m)
{
    m->BytesBloc = 2;
    m->BitsBloc = 0;
    m->BitActual = 0;
    m->SenseBlocs = false;
    m->CodiNeteja = 1 << m->MidaCodiMinima;
    m->CodiFinal = m->CodiNeteja + 1;
    m->PrimerCop = true;
    ReiniciaLZW(m);
}

int LlegeixCodi(FontGIF* m)
{
    while (m->BitActual + m->MidaCodi > m->BitsBloc) {
        if (m->SenseBlocs) {
            EmetAvisJPEG(Comu(m->objecte), GIF_SENSE_BITS);
            return m->CodiFinal;
        }
        m->Bloc[0] = m->Bloc[m->BytesBloc - 2];
        m->Bloc[1] = m->Bloc[m->BytesBloc - 1];
        const int n = LlegeixSubbloc(m, m->Bloc + 2);
        if (n == 0) {
            m->SenseBlocs = true;
            EmetAvisJPEG(Comu(m->objecte), GIF_SENSE_BITS);
            return m->CodiFinal;
        }
        m->BitActual = m->BitActual - m->BitsBloc + 16;
        m->BytesBloc = 2 + n;
        m->BitsBloc = m->BytesBloc * 8;
    }
    const uint8_t* b = m->Bloc + m->BitActual / 8;
    const uint32_t acumulat = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16;
    const int codi = static_cast<int>((acumulat >> (m->BitActual & 7)) & ((1u << m->MidaCodi) - 1));
    m->BitActual += m->MidaCodi;
    return codi;
}

// The next pixel index of the image.
int LlegeixByteLZW(FontGIF* m)
{
    int codi;
    if (m->PrimerCop) {
        m->PrimerCop = false;
        codi = m->CodiNeteja;
    } else if (m->CimPila > m->Pila) {
        return *--m->CimPila;
    } else {
        codi = LlegeixCodi(m);
    }

    if (codi == m->CodiNeteja) {
        ReiniciaLZW(m);
        do {
            codi = LlegeixCodi(m);
        } while (codi == m->CodiNeteja);
        if (codi > m->CodiNeteja) {
            EmetAvisJPEG(Comu(m->objecte), GIF_DADES_CORRUPTES);
            codi = 0;
        }
        m->CodiAnterior = codi;
        m->PrimerByte = codi;
        return codi;
    }

    if (codi == m->CodiFinal) {
        if (!m->SenseBlocs) {
            SaltaSubblocs(m);
            m->SenseBlocs = true;
        }
        EmetAvisJPEG(Comu(m->objecte), GIF_FINAL_PREMATUR);
        return 0;
    }

    int codi_llegit = codi;
    if (codi >= m->SeguentCodi) {
        // The code being defined: the previous string and its own first byte.
        if (codi > m->SeguentCodi) {
            EmetAvisJPEG(Comu(m->objecte), GIF_DADES_CORRUPTES);
            codi_llegit = 0;
        }
        *m->CimPila++ = static_cast<uint8_t>(m->PrimerByte);
        codi = m->CodiAnterior;
    }
    // Every prefix is a smaller code, so the chain ends within the table; the
    // bound keeps the stack inside its 4096 bytes whatever the data.
    const uint8_t* fi_pila = m->Pila + MIDA_TAULA_LZW;
    while (codi >= m->CodiNeteja && m->CimPila < fi_pila) {
        *m->CimPila++ = m->Sufix[codi];
        codi = m->Prefix[codi];
    }
    if (codi >= m->CodiNeteja)
        codi = 0;
    m->PrimerByte = codi;

    if (m->SeguentCodi < MIDA_TAULA_LZW) {
        m->Prefix[m->SeguentCodi] = static_cast<uint16_t>(m->CodiAnterior);
        m->Sufix[m->SeguentCodi] = static_cast<uint8_t>(m->PrimerByte);
        ++m->SeguentCodi;
        if (m->SeguentCodi >= m->CodiLimit && m->MidaCodi < 12) {
            ++m->MidaCodi;
            m->CodiLimit <<= 1;
        }
    }
    m->CodiAnterior = codi_llegit;
    return m->PrimerByte;
}

// One row of indices as the caller asked them: as they are, or RGB.
void DonaFila(FontGIF* m, const JSAMPLE* index)
{
    JSAMPLE* desti = m->FilesMostres[0];
    const JDIMENSION amplada = m->objecte->image_width;
    if (m->SortidaMapaColors) {
        std::memcpy(desti, index, amplada);
        return;
    }
    const JSAMPLE* r = m->MapaColors[0];
    const JSAMPLE* g = m->MapaColors[1];
    const JSAMPLE* b = m->MapaColors[2];
    for (JDIMENSION x = 0; x < amplada; ++x) {
        const unsigned t = index[x];
        *desti++ = r[t];
        *desti++ = g[t];
        *desti++ = b[t];
    }
}

JDIMENSION LlegeixFilaSequencial(j_compress_ptr c, ModulFontJPEG* modul)
{
    FontGIF* m = static_cast<FontGIF*>(modul);
    if (m->FilesDonades >= c->image_height)
        return 0;
    ++m->FilesDonades;
    JSAMPLE* desti = m->FilesMostres[0];
    const JDIMENSION amplada = c->image_width;
    if (m->SortidaMapaColors) {
        for (JDIMENSION x = 0; x < amplada; ++x)
            desti[x] = static_cast<JSAMPLE>(LlegeixByteLZW(m));
    } else {
        const JSAMPLE* r = m->MapaColors[0];
        const JSAMPLE* g = m->MapaColors[1];
        const JSAMPLE* b = m->MapaColors[2];
        for (JDIMENSION x = 0; x < amplada; ++x) {
            const int t = LlegeixByteLZW(m);
            *desti++ = r[t];
            *desti++ = g[t];
            *desti++ = b[t];
        }
    }
    return 1;
}

JDIMENSION LlegeixFilaEntrellacada(j_compress_ptr c, ModulFontJPEG* modul)
{
    FontGIF* m = static_cast<FontGIF*>(modul);
    if (m->FilaActual >= c->image_height)
        return 0;
    const JDIMENSION r = m->FilaActual++;
    JDIMENSION fila;
    switch (r & 7) {
    case 0:
        fila = r / 8;
        break;
    case 4:
        fila = r / 8 + m->IniciPas2;
        break;
    case 2:
    case 6:
        fila = r / 4 + m->IniciPas3;
        break;
    default:
        fila = r / 2 + m->IniciPas4;
        break;
    }
    DonaFila(m, (*c->mem->access_virt_sarray)(Comu(c), m->ImatgeSencera, fila, 1, FALSE)[0]);
    return 1;
}

// First call of an interlaced file: the whole image, in stream order.
JDIMENSION CarregaEntrellacada(j_compress_ptr c, ModulFontJPEG* modul)
{
    FontGIF* m = static_cast<FontGIF*>(modul);
    for (JDIMENSION fila = 0; fila < c->image_height; ++fila) {
        JSAMPROW desti = (*c->mem->access_virt_sarray)(Comu(c), m->ImatgeSencera, fila, 1, TRUE)[0];
        for (JDIMENSION x = 0; x < c->image_width; ++x)
            desti[x] = static_cast<JSAMPLE>(LlegeixByteLZW(m));
    }
    const JDIMENSION h = c->image_height;
    m->IniciPas2 = (h + 7) / 8;
    m->IniciPas3 = m->IniciPas2 + (h + 3) / 8;
    m->IniciPas4 = m->IniciPas3 + (h + 1) / 4;
    m->FilaActual = 0;
    m->LlegeixFiles = LlegeixFilaEntrellacada;
    return LlegeixFilaEntrellacada(c, m);
}

void ComencaEntradaGIF(j_compress_ptr c, ModulFontJPEG* modul)
{
    FontGIF* m = static_cast<FontGIF*>(modul);
    m->MapaColors = (*c->mem->alloc_sarray)(Comu(c), JPOOL_IMAGE, ENTRADES_MAPA, 3);
    for (int i = 0; i < 3; ++i)
        std::memset(m->MapaColors[i], 0, ENTRADES_MAPA);
    if (m->SortidaTransparent)
        *m->SortidaTransparent = 0;

    uint8_t capcalera[7];
    if (std::fread(capcalera, 1, 6, m->FitxerEntrada) != 6 || std::memcmp(capcalera, "GIF", 3) != 0)
        LlencaErrorJPEG(Comu(c), GIF_NO_ES_GIF);
    if (std::memcmp(capcalera + 3, "87a", 3) != 0 && std::memcmp(capcalera + 3, "89a", 3) != 0)
        EmetTracaJPEG(Comu(c), GIF_TRACA_VERSIO, capcalera[3], capcalera[4], capcalera[5]);

    LlegeixExacte(m, capcalera, 7);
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

    m->MidaCodiMinima = LlegeixByteFitxer(m);
    if (m->MidaCodiMinima < 2 || m->MidaCodiMinima > 11)
        LlencaErrorJPEG(Comu(c), GIF_MIDA_CODI_FALSA, m->MidaCodiMinima);

    m->Prefix = static_cast<uint16_t*>(
        (*c->mem->alloc_large)(Comu(c), JPOOL_IMAGE, MIDA_TAULA_LZW * sizeof(uint16_t)));
    m->Sufix = static_cast<uint8_t*>((*c->mem->alloc_large)(Comu(c), JPOOL_IMAGE, MIDA_TAULA_LZW));
    m->Pila = static_cast<uint8_t*>((*c->mem->alloc_large)(Comu(c), JPOOL_IMAGE, MIDA_TAULA_LZW));
    std::memset(m->Prefix, 0, MIDA_TAULA_LZW * sizeof(uint16_t));
    std::memset(m->Sufix, 0, MIDA_TAULA_LZW);
    IniciaLZW(m);

    // No more pixels than the rest of the file can code (a code of at least 3
    // bits gives at most 4096 pixels): an interlaced image is held whole, and
    // the rows of any other are all given, zeros once its data has ended.
    const int64_t mida_fitxer = DonaMidaFitxerObertJPEG(m->FitxerEntrada);
    const long posicio = std::ftell(m->FitxerEntrada);
    if (mida_fitxer >= 0 && posicio >= 0) {
        const uint64_t resta = mida_fitxer > posicio ? static_cast<uint64_t>(mida_fitxer - posicio) : 0;
        if (static_cast<uint64_t>(amplada) * alcada > resta * 8 / 3 * MIDA_TAULA_LZW)
            LlencaErrorJPEG(Comu(c), JERR_INPUT_EOF);
    }
    if (m->Entrellacat) {
        m->ImatgeSencera = (*c->mem->request_virt_sarray)(Comu(c), JPOOL_IMAGE, FALSE, amplada, alcada, 1);
        m->LlegeixFiles = CarregaEntrellacada;
    } else {
        m->LlegeixFiles = LlegeixFilaSequencial;
    }

    c->input_components = m->SortidaMapaColors ? 1 : 3;
    m->FilesMostres = (*c->mem->alloc_sarray)(Comu(c), JPOOL_IMAGE,
                                              amplada * static_cast<JDIMENSION>(c->input_components), 1);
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

void BuidaPaquet(DestiGIF* m)
{
    if (m->BytesPaquet > 0) {
        m->Paquet[0] = static_cast<uint8_t>(m->BytesPaquet);
        EscriuExacte(m, m->Paquet, static_cast<size_t>(m->BytesPaquet) + 1);
        m->BytesPaquet = 0;
    }
}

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
    if (m->SeguentCodi > m->CodiMaxim) {
        ++m->MidaCodi;
        m->CodiMaxim = m->MidaCodi == 12 ? MIDA_TAULA_LZW : static_cast<uint16_t>((1u << m->MidaCodi) - 1);
    }
}

void NetejaTaula(DestiGIF* m)
{
    std::memset(m->TaulaCodis, 0, MIDA_HASH_GIF * sizeof(uint16_t));
    m->SeguentCodi = static_cast<uint16_t>(m->CodiNeteja + 2);
    EmetCodi(m, m->CodiNeteja);
    m->MidaCodi = m->MidaCodiInicial;
    m->CodiMaxim = static_cast<uint16_t>((1u << m->MidaCodi) - 1);
}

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
    std::memset(m->TaulaCodis, 0, MIDA_HASH_GIF * sizeof(uint16_t));
    EmetCodi(m, m->CodiNeteja);
}

void ComprimeixByte(DestiGIF* m, unsigned c)
{
    if (m->CapCodiEnEspera) {
        m->CodiEnEspera = static_cast<uint16_t>(c);
        m->CapCodiEnEspera = false;
        return;
    }
    int i = static_cast<int>((c << 4) + m->CodiEnEspera);
    if (i >= MIDA_HASH_GIF)
        i -= MIDA_HASH_GIF;
    const int32_t clau = static_cast<int32_t>(static_cast<uint32_t>(m->CodiEnEspera) << 8 | c);
    if (m->TaulaCodis[i] != 0) {
        if (m->TaulaClaus[i] == clau) {
            m->CodiEnEspera = m->TaulaCodis[i];
            return;
        }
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

    uint8_t taula[ENTRADES_MAPA * 3] = {};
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
    descriptor[9] = 0;
    descriptor[10] = static_cast<uint8_t>(mida_codi_inicial);
    EscriuExacte(m, descriptor, sizeof descriptor);
    IniciaCompressor(m, mida_codi_inicial + 1);
}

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
    if (std::fflush(m->FitxerSortida) != 0 || std::ferror(m->FitxerSortida))
        LlencaErrorJPEG(Comu(c), JERR_FILE_WRITE);
}

}  // namespace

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

DestiGIF* IniciaDestiGIF(j_decompress_ptr c, unsigned indicadors, uint8_t index_transparent, JSAMPARRAY files)
{
    if (c->out_color_space != JCS_GRAYSCALE && c->out_color_space != JCS_RGB)
        LlencaErrorJPEG(Comu(c), GIF_SORTIDA_NO_GRIS_NI_RGB);
    if (c->out_color_space != JCS_GRAYSCALE || c->data_precision > 8) {
        c->quantize_colors = TRUE;
        if (c->desired_number_of_colors > ENTRADES_MAPA)
            c->desired_number_of_colors = ENTRADES_MAPA;
    }
    if (!(indicadors & DESTI_GIF_MIDES_DONADES))
        jpeg_calc_output_dimensions(c);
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
