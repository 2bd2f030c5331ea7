/*
 * Feeds raster bands to a JPEG compressor and takes decompressed rows back, through source and
 * destination modules. Each Inicia* function creates a module, stores the caller's pointers and
 * installs its hooks. The start hook fixes sizes, colour mapping and working rows, so it has to
 * run before the row hook, which handles one row a call through FilesMostres. Sources turn cell
 * values into palette indices or RGB samples; the raster destination writes one band file or three
 * and updates the band descriptions, while the row destination leaves each row in FilesMostres for
 * the two copy functions at the end.
 */
#include "imatges/rstjpeg.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/cadenes.h"
#include "dbf/f_dbf.h"
#include "dbf/paleta.h"
#include "docrel/metadata.h"
#include "general/cadenes.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "general/unitats.h"
#include "missatges/general.h"
#include "imatges/ganxos_imatges.h"

namespace {

// Relative tolerance for comparing cell values with the statistics and with NODATA, so that a
// value that passed through single precision still matches.
constexpr double EPSILON_RANG = 1.1920929e-7;  // 2^-23
constexpr int MAX_COLORS_MAPA = 256;

// Gives the common view of a compressor or a decompressor: both structures begin with the same
// fields, among them the memory manager used below.
template <class T>
j_common_ptr Comu(T* objecte)
{
    return reinterpret_cast<j_common_ptr>(objecte);
}

// A block of the image pool: it goes with the object, also after a jump.
template <class T>
T* ReservaPool(j_common_ptr objecte, size_t n)
{
    return static_cast<T*>((*objecte->mem->alloc_large)(objecte, JPOOL_IMAGE, n * sizeof(T)));
}

// Type codes 4 and -4 count as real; a band without a type does not.
bool EsTipusReal(const DescriptorBanda& b) { return b.TipusDades && (b.TipusDades->Codi == 4 || b.TipusDades->Codi == -4); }

// The code goes through one unsigned byte, so -1 becomes 255 and -4 becomes 252; a band without a
// type gives 0.
TipusCellaIMG TipusCella(const DescriptorBanda& b)
{
    return static_cast<TipusCellaIMG>(b.TipusDades ? static_cast<uint8_t>(b.TipusDades->Codi) : 0);
}

// Reads the palette into the map (at most 256 entries: indices are bytes);
// no library call is made while the palette record lives.
int32_t LlegeixPaletaAMapa(const char* nom, JSAMPARRAY mapa, int& reservat)
{
    PaletaColors p;
    // A palette that cannot be read gives 0 colours and leaves reservat alone; the caller then
    // falls back to a grey ramp.
    if (LlegeixPaleta(nom, p, PALETA_CLAUS_NUMERIQUES) != 0)
        return 0;
    const int32_t n = static_cast<int32_t>(std::min<uint32_t>(p.n_colors, MAX_COLORS_MAPA));
    // The last entry is the NODATA colour unless a marked one is found below; with several marked
    // entries the last of them wins. An empty palette gives -1 here, but also the count 0, with
    // which the caller ignores it.
    reservat = n - 1;
    for (int32_t i = 0; i < n; ++i) {
        mapa[0][i] = p.R[static_cast<size_t>(i)];
        mapa[1][i] = p.G[static_cast<size_t>(i)];
        mapa[2][i] = p.B[static_cast<size_t>(i)];
        if (p.Marca[static_cast<size_t>(i)] == MARCA_PALETA_NODATA)
            reservat = i;
    }
    AlliberaPaleta(p, PALETA_CLAUS_NUMERIQUES);
    return n;
}

void PreparaMapaColorsFont(j_common_ptr objecte, MapaColorsFontJPEG& m, JSAMPARRAY* sortida_mapa,
                           int32_t* sortida_nombre)
{
    // Three rows (red, green, blue) of 256 samples whatever the palette's size, so an index of one
    // byte stays inside the map.
    m.MapaColors = (*objecte->mem->alloc_sarray)(objecte, JPOOL_IMAGE, MAX_COLORS_MAPA, 3);
    int reservat = 0;
    m.NombreColors = m.NomPaleta ? LlegeixPaletaAMapa(m.NomPaleta, m.MapaColors, reservat) : 0;
    if (m.NombreColors > 0) {
        const int n = m.NombreColors;
        m.IndexReservat = static_cast<uint8_t>(reservat);
        // With a single colour, data and NODATA have to share index 0.
        if (n == 1) {
            m.IndexMinim = m.IndexMaxim = 0;
        } else {
            // Data values keep off the reserved entry when it is at either end of the palette.
            // With 16 colours, reserved entry 15 leaves 0 to 14 for data and reserved entry 0
            // leaves 1 to 15; a reserved entry in between does not narrow the range.
            m.IndexMinim = reservat == 0 ? 1 : 0;
            m.IndexMaxim = static_cast<uint8_t>(reservat == n - 1 ? n - 2 : n - 1);
        }
    } else {
        // Without a palette the map is a grey ramp in which index i has colour i: data take 0 to
        // 254 and 255 is kept for NODATA.
        m.NombreColors = MAX_COLORS_MAPA;
        for (int i = 0; i < MAX_COLORS_MAPA; ++i)
            m.MapaColors[0][i] = m.MapaColors[1][i] = m.MapaColors[2][i] = static_cast<JSAMPLE>(i);
        m.IndexReservat = 255;
        m.IndexMinim = 0;
        m.IndexMaxim = 254;
    }
    // The caller receives a pointer into the image pool, not a copy: it is valid only until the
    // library releases that pool.
    if (sortida_mapa)
        *sortida_mapa = m.MapaColors;
    if (sortida_nombre)
        *sortida_nombre = m.NombreColors;
}

// Chooses how a value becomes an index: as it is, or as Desplacament + Escala * value. It needs
// NombreColors, so PreparaMapaColorsFont has to come first. Example with 256 colours and an
// integer band from 1000 to 1499: the range is 500, the scale 0.512 and the offset -512, so 1250
// gives 128, while 1499 gives 255.488, which IndexDeValor clamps to 254 when 255 is reserved.
void CalculaRangIMapa(MapaColorsFontJPEG& m, const DescriptorBanda& b, bool condicio_real)
{
    // A minimum above the maximum means there are no usable statistics, and the range becomes 1.
    // Integer bands count both ends (0 to 255 are 256 values); real bands use the plain
    // difference.
    const double minim = b.Estadistics.Minim, maxim = b.Estadistics.Maxim;
    const bool real = EsTipusReal(b);
    double rang;
    if (minim > maxim)
        rang = 1;
    else
        rang = real ? maxim - minim : maxim - minim + 1;
    // A real band of one value would divide by zero.
    if (!(rang > 0))
        rang = 1;
    // A NODATA value outside the statistics takes one more place in the range.
    if (b.TeNODATA && (b.NODATA < minim - minim * EPSILON_RANG || b.NODATA > maxim + maxim * EPSILON_RANG))
        rang += 1;
    const double n = m.NombreColors;
    // Values serve directly as indices when the map has room for them and none is negative: bytes
    // from 0 to 200 with 256 colours keep their value. With condicio_real a real band is always
    // scaled, since truncation would drop its fractions.
    m.Identitat = n >= rang && n >= maxim && minim >= 0 && !(condicio_real && real);
    if (m.Identitat) {
        m.Escala = 1;
        m.Desplacament = 0;
    } else {
        m.Escala = n / rang;
        m.Desplacament = -minim * n / rang;
    }
}

// The index of a value already mapped: truncated toward zero and clamped
// (in doubles: no out-of-range integer conversion); NaN is NODATA.
uint8_t IndexDeValor(const MapaColorsFontJPEG& m, double v)
{
    if (std::isnan(v))
        return m.IndexReservat;
    v = std::trunc(v);
    if (v < m.IndexMinim)
        return m.IndexMinim;
    if (v > m.IndexMaxim)
        return m.IndexMaxim;
    return static_cast<uint8_t>(v);
}

// Writes pixel j as one index byte or as three samples looked up in the map; in the second case
// pixel 2 fills bytes 6, 7 and 8 of the row.
void PosaSortida(const MapaColorsFontJPEG& m, JSAMPROW fila, JDIMENSION j, bool index, uint8_t i)
{
    if (index) {
        fila[j] = i;
    } else {
        fila[3 * j] = m.MapaColors[0][i];
        fila[3 * j + 1] = m.MapaColors[1][i];
        fila[3 * j + 2] = m.MapaColors[2][i];
    }
}

void PosaDensitat(j_compress_ptr c, const MetaDadesCapa& md, double factor)
{
    // A factor of 0 means that no density is wanted: the fields of the object stay as they were.
    if (factor == 0)
        return;
    double cm = 1.0;
    DonaFactorConversioLongitud(md.SRHoritzontal.unitats, cm, "cm");
    const double d = std::trunc(md.AspectesTecnics.CostatCellaX * factor * cm);
    // Unit 2 is dots per centimetre in the JFIF header, hence the conversion to "cm" above.
    c->density_unit = 2;
    // Stored in 16 bits, the low bits kept; no undefined conversion.
    const uint16_t v = std::isfinite(d) && std::fabs(d) < 9.2e18 ? static_cast<uint16_t>(static_cast<int64_t>(d)) : 0;
    // Both axes take the density worked out from the X cell size. A result of 70000 is stored as
    // 4464 (70000 - 65536); one that is not finite, or too large for 64 bits, as 0.
    c->X_density = c->Y_density = v;
}

// Describes the samples to the library and reserves the one-row buffer that the row hooks fill.
// image_width must already be set, because the size of the buffer comes from it.
void PosaEntradaComuna(j_compress_ptr c, ModulFontJPEG* m, bool index)
{
    c->data_precision = 8;
    c->input_components = index ? 1 : 3;
    m->FilesMostres = (*c->mem->alloc_sarray)(Comu(c), JPOOL_IMAGE,
                                              c->image_width * static_cast<JDIMENSION>(c->input_components), 1);
    m->AlcadaFilesMostres = 1;
    c->in_color_space = JCS_RGB;
}

// --- The memory source --------------------------------------------------------

void ComencaBandaRaster(j_compress_ptr c, ModulFontJPEG* modul)
{
    // The order of the steps matters: the width comes before the row buffer that depends on it,
    // and the colour map before the mapping, which divides its number of colours by the range.
    auto* m = static_cast<FontBandaRasterJPEG*>(modul);
    const DescriptorBanda& b = ConjuntBandesDe(*m->MetaDades).Bandes[m->IndexBanda];
    c->image_width = static_cast<JDIMENSION>(b.Columnes);
    c->image_height = static_cast<JDIMENSION>(b.Files);
    m->Fila = 0;
    PosaDensitat(c, *m->MetaDades, m->FactorDensitat);
    PreparaMapaColorsFont(Comu(c), m->Mapa, m->SortidaMapaColors, m->SortidaNombreColors);
    // False lets a band described as real use its values directly too: this source reads each cell
    // as one byte, so there are no fractions to lose.
    CalculaRangIMapa(m->Mapa, b, false);
    if (m->SortidaIndexReservat)
        *m->SortidaIndexReservat = m->Mapa.IndexReservat;
    // A caller that asks for the colour map receives indices; otherwise the colours are already
    // applied and each pixel has three samples.
    PosaEntradaComuna(c, m, m->SortidaMapaColors != nullptr);
}

JDIMENSION LlegeixBandaRaster(j_compress_ptr c, ModulFontJPEG* modul)
{
    auto* m = static_cast<FontBandaRasterJPEG*>(modul);
    const DescriptorBanda& b = ConjuntBandesDe(*m->MetaDades).Bandes[m->IndexBanda];
    // Returns the number of rows delivered: 0 once all the rows of the band have been given.
    if (m->Fila >= b.Files)
        return 0;
    const MapaColorsFontJPEG& mp = m->Mapa;
    const bool index = m->SortidaMapaColors != nullptr;
    // The band lies in memory as consecutive rows without padding, one byte a cell: row 2 of an
    // image 100 wide begins at byte 200.
    const uint8_t* cel = m->Dades + static_cast<size_t>(m->Fila) * c->image_width;
    JSAMPROW fila = m->FilesMostres[0];
    // NODATA of byte cells: the value's low byte, or in the scaled mapping
    // with index output the value itself.
    const bool exacte = !mp.Identitat && index;
    // -1 equals no byte, so it stands for a NODATA that is absent or cannot be converted to an
    // integer.
    int nodata_byte = -1;
    if (b.TeNODATA && std::isfinite(b.NODATA) && std::fabs(b.NODATA) < 9.2e18) {
        const int64_t t = static_cast<int64_t>(std::trunc(b.NODATA));
        // The conversion to unsigned makes the low byte well defined for negatives: -1 gives 255
        // and -9999 gives 241.
        nodata_byte = static_cast<int>(static_cast<uint64_t>(t) & 0xFF);
    }
    for (JDIMENSION j = 0; j < c->image_width; ++j) {
        const uint8_t v = cel[j];
        // The exact comparison never matches a NODATA outside 0 to 255, whereas the other one
        // matches its low byte: with -9999, cells of 241 are NODATA.
        const bool es_nodata = b.TeNODATA && (exacte ? v == b.NODATA : v == nodata_byte);
        const uint8_t i = es_nodata ? mp.IndexReservat : IndexDeValor(mp, mp.Desplacament + mp.Escala * v);
        PosaSortida(mp, fila, j, index, i);
    }
    ++m->Fila;
    return 1;
}

void NoFaResFont(j_compress_ptr, ModulFontJPEG*) {}

// --- The file source ----------------------------------------------------------

void ComencaBandesRaster(j_compress_ptr c, ModulFontJPEG* modul)
{
    // A second band file selects the RGB mode, with three byte bands and no colour map; without it
    // a single band goes through the map as in the memory source.
    auto* m = static_cast<FontBandesRasterJPEG*>(modul);
    const std::vector<DescriptorBanda>& bandes = ConjuntBandesDe(*m->MetaDades).Bandes;
    const DescriptorBanda& b0 = bandes[m->IndexBanda[0]];
    c->image_width = static_cast<JDIMENSION>(b0.Columnes);
    c->image_height = static_cast<JDIMENSION>(b0.Files);
    PosaDensitat(c, *m->MetaDades, m->FactorDensitat);
    // In RGB mode the caller's map, count and reserved index are not filled in, and the row has
    // three samples even if a map was asked for.
    const bool index = m->SortidaMapaColors != nullptr && !m->FitxerBanda2;
    if (m->FitxerBanda2) {
        for (size_t k = 0; k < 3; ++k) {
            const DescriptorBanda& b = bandes[m->IndexBanda[k]];
            // The plane buffers below have one byte a cell, so each of the three bands must have
            // type code 1 or -1.
            if (!b.TipusDades || (b.TipusDades->Codi != 1 && b.TipusDades->Codi != -1)) {
                MostraMissatgeError(FormataCadena("%s\n (%s)", stb(0, msg::RGB_han_de_ser_byte).c_str(),
                                                  b.NomFitxer.c_str()));
                // The message is a complete statement of its own: its temporary strings are
                // already destroyed when the object is abandoned.
                AbandonaObjecteJPEG(Comu(c));
            }
        }
        for (uint8_t*& f : m->FilaBytes)
            f = ReservaPool<uint8_t>(Comu(c), c->image_width);
    } else {
        PreparaMapaColorsFont(Comu(c), m->Mapa, m->SortidaMapaColors, m->SortidaNombreColors);
        // True forces scaling for a real band: values from 0 to 10 with 256 colours get a scale of
        // 25.6, so 2.55 becomes index 65 instead of 2.
        CalculaRangIMapa(m->Mapa, b0, true);
        if (m->SortidaIndexReservat)
            *m->SortidaIndexReservat = m->Mapa.IndexReservat;
        // The row is read as doubles whatever the cell type of the file, so one mapping loop
        // serves all types.
        m->FilaReal = ReservaPool<double>(Comu(c), c->image_width);
    }
    PosaEntradaComuna(c, m, index);
}

JDIMENSION LlegeixBandesRaster(j_compress_ptr c, ModulFontJPEG* modul)
{
    // No row number is kept here: each call continues from where the previous one left the files,
    // so nothing else may move them between calls.
    auto* m = static_cast<FontBandesRasterJPEG*>(modul);
    const std::vector<DescriptorBanda>& bandes = ConjuntBandesDe(*m->MetaDades).Bandes;
    JSAMPROW fila = m->FilesMostres[0];
    const int32_t columnes = static_cast<int32_t>(c->image_width);
    if (m->FitxerBanda2) {
        std::FILE* fitxers[3] = {m->FitxerEntrada, m->FitxerBanda2, m->FitxerBanda3};
        for (size_t k = 0; k < 3; ++k) {
            const DescriptorBanda& b = bandes[m->IndexBanda[k]];
            const TipusCellaIMG t = TipusCella(b);
            // A missing file or a failed read in any of the three bands gives 0 rows, and the
            // sample row is not filled.
            if (!fitxers[k] ||
                GanxosImatges.LlegeixFilaIMG(fitxers[k], m->FilaBytes[k], columnes, t, b.MidaFila, DonaBytesValorIMG(t), 0) != 0)
                return 0;
        }
        EntrellacaPlans(m->FilaBytes[0], m->FilaBytes[1], m->FilaBytes[2], c->image_width, fila);
        return 1;
    }
    const DescriptorBanda& b = bandes[m->IndexBanda[0]];
    if (GanxosImatges.LlegeixFilaIMGDouble(m->FitxerEntrada, m->FilaReal, columnes, TipusCella(b), b.MidaFila) != 0)
        return 0;
    const MapaColorsFontJPEG& mp = m->Mapa;
    const bool index = m->SortidaMapaColors != nullptr;
    for (JDIMENSION j = 0; j < c->image_width; ++j) {
        const double v = m->FilaReal[j];
        // NaN counts as NODATA even when the band declares none.
        bool es_nodata = std::isnan(v);
        if (!es_nodata && b.TeNODATA) {
            const double n = b.NODATA;
            // The tolerance is about 3e-6 of the smaller magnitude: with a NODATA of -9999, values
            // within about 0.03 of it match. With a NODATA of 0 the tolerance is 0, so only 0
            // itself matches.
            es_nodata = std::fabs(v - n) <= 25 * EPSILON_RANG * std::fmin(std::fabs(v), std::fabs(n));
        }
        const uint8_t i = es_nodata ? mp.IndexReservat : IndexDeValor(mp, mp.Desplacament + mp.Escala * v);
        PosaSortida(mp, fila, j, index, i);
    }
    return 1;
}

// --- The raster destination -----------------------------------------------------

// The colour-map table's header, written straight to the stream (the table
// descriptor lives only here, out of reach of the library's jumps). False
// when it could not be written.
bool EscriuCapcaleraMapaDBF(std::FILE* f, uint32_t n)
{
    TaulaDBF t = CreaTaulaDBF(4);
    if (!t)
        return false;
    // Four numeric fields of width 3 without decimals: enough for an index up to 255 and its three
    // colour samples. The widths must agree with the record format in EscriuMapaColorsDesti.
    const char* noms[4] = {"CLAUSIMBOL", "R_COLOR", "G_COLOR", "B_COLOR"};
    for (int k = 0; k < 4; ++k)
        InicialitzaCampDBF(t->Camp[static_cast<size_t>(k)], noms[k], nullptr, 'N', 3, 0, MODE_CAMP_VISIBLE);
    t->ModeLectura = "wb";
    // The number of records is part of the header, so it has to be known and set before the bytes
    // are made; the records are written afterwards by the caller.
    t->nRegistres = n;
    const std::optional<std::string> capcalera = DonaBytesCapcaDBF(*t);
    return capcalera && std::fwrite(capcalera->data(), 1, capcalera->size(), f) == capcalera->size();
}

// Writes the colour map as DBF records or as text lines of index, red, green and blue. A
// decompressor without a map gets a grey ramp of n steps.
void EscriuMapaColorsDesti(j_decompress_ptr d, DestiRasterJPEG* m, int n)
{
    // Checked before anything is written: a larger index would also overflow the fixed DBF
    // columns.
    if (n > MAX_COLORS_MAPA)
        LlencaErrorJPEG(Comu(d), MASSA_ENTRADES_MAPA_COLORS, n);
    std::FILE* f = m->FitxerMapaColors;
    // A header that cannot be written leaves the entries to be written all the same.
    if (m->MapaColorsDBF)
        EscriuCapcaleraMapaDBF(f, static_cast<uint32_t>(n > 0 ? n : 0));
    // Brings samples of more than 8 bits down to 8: with 12 bits the shift is 4 and 4095 becomes
    // 255.
    const int desplacament = d->data_precision > 8 ? d->data_precision - 8 : 0;
    for (int i = 0; i < n; ++i) {
        unsigned c[3];
        if (d->colormap) {
            // A grey map has a single row, so its row 0 supplies all three components.
            for (int k = 0; k < 3; ++k)
                c[k] = static_cast<unsigned>(d->colormap[d->out_color_space == JCS_RGB ? k : 0][i]) >> desplacament;
        } else {
            // A ramp of 0 or 1 colours divides by nothing.
            const unsigned g = n > 1 ? (static_cast<unsigned>(i) * 255 + (static_cast<unsigned>(n) - 1) / 2) /
                                           (static_cast<unsigned>(n) - 1)
                                     : 0;
            // The ramp is rounded to the nearest value: 4 colours give 0, 85, 170 and 255.
            c[0] = c[1] = c[2] = g;
        }
        // The leading space of a DBF record is its mark of a record not deleted. Entry 5 in pure
        // red is a space followed by "  5255  0  0": 13 bytes, one for the mark and 3 for each of
        // the four fields.
        const int r = m->MapaColorsDBF ? std::fprintf(f, " %3u%3u%3u%3u", static_cast<unsigned>(i), c[0], c[1], c[2])
                                       : std::fprintf(f, "%d %u %u %u\n", i, c[0], c[1], c[2]);
        if (r < 0)
            LlencaErrorJPEG(Comu(d), JERR_FILE_WRITE);
    }
}

// Gives the band type code -1 and works out its row size again. Columnes must already hold the
// output width.
void PosaTipusByteRLE(j_decompress_ptr d, DescriptorBanda& b)
{
    const TipusDadaRaster* t = nullptr;
    DonaTipusDadaRasterDeCodi(t, -1);
    b.TipusDades = t;
    uint64_t mida = 0;
    DonaMidaFilaSegonsTipusDada(mida, -1, static_cast<uint32_t>(b.Columnes));
    b.MidaFila = static_cast<uint32_t>(mida);
    (void)d;
}

void ComencaRaster(j_decompress_ptr d, ModulDestiJPEG* modul)
{
    // Copies the output size into the band descriptions and sets type and value range before the
    // first row is written, since EscriuRaster takes the type and row size from them.
    auto* m = static_cast<DestiRasterJPEG*>(modul);
    std::vector<DescriptorBanda>& bandes = ConjuntBandesDe(*m->MetaDades).Bandes;
    DescriptorBanda& b0 = bandes[m->IndexBanda[0]];
    b0.Columnes = static_cast<int32_t>(d->output_width);
    b0.Files = static_cast<int32_t>(d->output_height);
    if (m->FitxerBanda2) {
        for (size_t k = 0; k < 3; ++k) {
            DescriptorBanda& b = bandes[m->IndexBanda[k]];
            b.Columnes = b0.Columnes;
            b.Files = b0.Files;
            PosaTipusByteRLE(d, b);
            b.Estadistics.Minim = 0;
            b.Estadistics.Maxim = 255;
        }
        // One sample a pixel (a grey output) goes to the three bands.
        m->GrisATotes = d->output_components == 1;
        for (uint8_t*& f : m->FilaBytes)
            f = ReservaPool<uint8_t>(Comu(d), d->output_width);
        return;
    }
    if (m->FitxerMapaColors) {
        // In single-band mode the cells are indices into this map, so the band's maximum is the
        // last index: 64 colours give 0 to 63.
        EscriuMapaColorsDesti(d, m, d->actual_number_of_colors);
        b0.Estadistics.Minim = 0;
        b0.Estadistics.Maxim = d->actual_number_of_colors - 1;
    } else {
        b0.Estadistics.Minim = 0;
        b0.Estadistics.Maxim = 255;
    }
    PosaTipusByteRLE(d, b0);
    m->FilaReal = ReservaPool<double>(Comu(d), d->output_width);
}

void EscriuRaster(j_decompress_ptr d, ModulDestiJPEG* modul, JDIMENSION)
{
    // Rows are written one after another at the current position of each file; the row number that
    // the library passes is not used.
    auto* m = static_cast<DestiRasterJPEG*>(modul);
    const std::vector<DescriptorBanda>& bandes = ConjuntBandesDe(*m->MetaDades).Bandes;
    const JSAMPROW fila = m->FilesMostres[0];
    const JDIMENSION w = d->output_width;
    if (m->FitxerBanda2) {
        // Splits the row into planes: pixel 2 takes samples 6, 7 and 8, or sample 2 three times
        // when the output is grey.
        uint8_t* const plans[3] = {m->FilaBytes[0], m->FilaBytes[1], m->FilaBytes[2]};
        const bool gris = m->GrisATotes;
        for (JDIMENSION j = 0; j < w; ++j)
            for (int k = 0; k < 3; ++k)
                plans[k][j] = gris ? fila[j] : fila[3 * j + static_cast<JDIMENSION>(k)];
        std::FILE* fitxers[3] = {m->FitxerSortida, m->FitxerBanda2, m->FitxerBanda3};
        for (size_t k = 0; k < 3; ++k) {
            const DescriptorBanda& b = bandes[m->IndexBanda[k]];
            const TipusCellaIMG t = TipusCella(b);
            // A missing file or a failed write is raised as an error of the library, because this
            // hook has no result to return.
            if (!fitxers[k] || GanxosImatges.EscriuFilaIMG(fitxers[k], m->FilaBytes[k], 1, static_cast<int32_t>(w), t, b.MidaFila,
                                             DonaBytesValorIMG(t)) != 0)
                LlencaErrorJPEG(Comu(d), JERR_FILE_WRITE);
        }
        return;
    }
    const DescriptorBanda& b = bandes[m->IndexBanda[0]];
    // The samples are widened to doubles because the row writer takes them so and converts to the
    // band's cell type.
    for (JDIMENSION j = 0; j < w; ++j)
        m->FilaReal[j] = fila[j];
    if (GanxosImatges.EscriuFilaIMGDouble(m->FitxerSortida, m->FilaReal, 1, static_cast<int32_t>(w), TipusCella(b), b.MidaFila) != 0)
        LlencaErrorJPEG(Comu(d), JERR_FILE_WRITE);
}

void NoFaRes(j_decompress_ptr, ModulDestiJPEG*) {}
void NoEscriuRes(j_decompress_ptr, ModulDestiJPEG*, JDIMENSION) {}

}  // namespace

// Stores the pointers without reading through them: the cells and the description must stay alive
// and in place until the last row is read. The image size is not set until the ComencaEntrada hook
// runs.
FontBandaRasterJPEG* IniciaFontBandaRasterJPEG(j_compress_ptr objecte, const char* nom_paleta, const uint8_t* dades,
                                               const MetaDadesCapa* metadades, size_t index_banda,
                                               double factor_densitat, JSAMPARRAY* mapa_colors,
                                               int32_t* nombre_colors, uint8_t* index_reservat)
{
    auto* m = CreaModulJPEG<FontBandaRasterJPEG>(Comu(objecte));
    m->objecte = objecte;
    m->Mapa.NomPaleta = nom_paleta;
    m->Dades = dades;
    m->MetaDades = metadades;
    m->IndexBanda = index_banda;
    m->FactorDensitat = factor_densitat;
    m->SortidaMapaColors = mapa_colors;
    m->SortidaNombreColors = nombre_colors;
    m->SortidaIndexReservat = index_reservat;
    m->ComencaEntrada = ComencaBandaRaster;
    m->LlegeixFiles = LlegeixBandaRaster;
    m->AcabaEntrada = NoFaResFont;
    return m;
}

// fitxer2 chooses the mode: when it is null, fitxer3, banda2 and banda3 play no part. The file of
// the first band is not a parameter: the rows are read from FitxerEntrada, which has to be set in
// the module before the first row.
FontBandesRasterJPEG* IniciaFontBandesRasterJPEG(j_compress_ptr objecte, const char* nom_paleta, size_t banda1,
                                                 std::FILE* fitxer2, size_t banda2, std::FILE* fitxer3,
                                                 size_t banda3, const MetaDadesCapa* metadades,
                                                 double factor_densitat, JSAMPARRAY* mapa_colors,
                                                 int32_t* nombre_colors, uint8_t* index_reservat)
{
    auto* m = CreaModulJPEG<FontBandesRasterJPEG>(Comu(objecte));
    m->objecte = objecte;
    m->Mapa.NomPaleta = nom_paleta;
    m->FitxerBanda2 = fitxer2;
    m->FitxerBanda3 = fitxer3;
    m->IndexBanda[0] = banda1;
    m->IndexBanda[1] = banda2;
    m->IndexBanda[2] = banda3;
    m->MetaDades = metadades;
    m->FactorDensitat = factor_densitat;
    m->SortidaMapaColors = mapa_colors;
    m->SortidaNombreColors = nombre_colors;
    m->SortidaIndexReservat = index_reservat;
    m->ComencaEntrada = ComencaBandesRaster;
    m->LlegeixFiles = LlegeixBandesRaster;
    // The working rows are in the image pool: nothing to free before the object.
    m->AcabaEntrada = NoFaResFont;
    return m;
}

// Must be called after the header is read and the output colour space chosen, and before
// decompression starts, because it may still change the quantization settings. The file of the
// first band is taken from FitxerSortida when rows are written, so it has to be set in the module
// by then.
DestiRasterJPEG* IniciaDestiRasterJPEG(j_decompress_ptr objecte, std::FILE* fitxer_mapa, const char* extensio_mapa,
                                       size_t banda1, std::FILE* fitxer2, size_t banda2, std::FILE* fitxer3,
                                       size_t banda3, MetaDadesCapa* metadades)
{
    if (objecte->out_color_space != JCS_GRAYSCALE && objecte->out_color_space != JCS_RGB)
        LlencaErrorJPEG(Comu(objecte), GIF_SORTIDA_NO_GRIS_NI_RGB);
    // A map file needs indexed output, and so do samples of more than 8 bits. The number of
    // colours is only ever lowered: a request for 16 stays 16.
    if (fitxer_mapa || objecte->data_precision > 8) {
        objecte->quantize_colors = TRUE;
        if (objecte->desired_number_of_colors > MAX_COLORS_MAPA)
            objecte->desired_number_of_colors = MAX_COLORS_MAPA;
    }
    // Comes after the quantization settings, because output_components depends on them (1 when
    // quantizing); the check and the row buffer below use the result.
    BibliotecaJPEG()->calc_output_dimensions(objecte);
    if (fitxer_mapa && objecte->output_components != 1)
        LlencaErrorJPEG(Comu(objecte), GIF_SORTIDA_CONFOSA);
    auto* m = CreaModulJPEG<DestiRasterJPEG>(Comu(objecte));
    m->objecte = objecte;
    m->FitxerMapaColors = fitxer_mapa;
    if (fitxer_mapa && extensio_mapa) {
        // The extension is accepted with or without its dot and in any case: ".DBF" and "dbf" both
        // choose the table format; other extensions give text.
        const char* e = extensio_mapa[0] == '.' ? extensio_mapa + 1 : extensio_mapa;
        m->MapaColorsDBF = IgualsSenseMajuscules(e, "dbf");
    }
    m->IndexBanda[0] = banda1;
    m->IndexBanda[1] = banda2;
    m->IndexBanda[2] = banda3;
    m->FitxerBanda2 = fitxer2;
    m->FitxerBanda3 = fitxer3;
    m->MetaDades = metadades;
    m->FilesMostres = (*objecte->mem->alloc_sarray)(
        Comu(objecte), JPOOL_IMAGE, objecte->output_width * static_cast<JDIMENSION>(objecte->output_components), 1);
    m->AlcadaFilesMostres = 1;
    m->ComencaSortida = ComencaRaster;
    m->EscriuFiles = EscriuRaster;
    m->AcabaSortida = NoFaRes;
    return m;
}

// A destination that writes nowhere: its hooks do nothing and the caller takes each row from
// FilesMostres, with CopiaFilaDestiJPEG for one sample a pixel or SeparaFilaDestiJPEG for three.
DestiFilesJPEG* IniciaDestiFilesJPEG(j_decompress_ptr objecte)
{
    // Grey images and deeper samples come out as indices into a colour map of at most 256 entries;
    // other images keep the components of their output colour space.
    if (objecte->jpeg_color_space == JCS_GRAYSCALE || objecte->data_precision > 8) {
        objecte->quantize_colors = TRUE;
        if (objecte->desired_number_of_colors > MAX_COLORS_MAPA)
            objecte->desired_number_of_colors = MAX_COLORS_MAPA;
    }
    // As in the raster destination, the dimensions have to follow the quantization settings, since
    // the row buffer is sized from them.
    BibliotecaJPEG()->calc_output_dimensions(objecte);
    DestiFilesJPEG* m = CreaModulJPEG<DestiFilesJPEG>(Comu(objecte));
    m->objecte = objecte;
    m->FilesMostres = (*objecte->mem->alloc_sarray)(
        Comu(objecte), JPOOL_IMAGE, objecte->output_width * static_cast<JDIMENSION>(objecte->output_components), 1);
    m->AlcadaFilesMostres = 1;
    m->ComencaSortida = NoFaRes;
    m->EscriuFiles = NoEscriuRes;
    m->AcabaSortida = NoFaRes;
    return m;
}

// Copies output_width bytes, which is a whole row only when the output has one sample a pixel;
// desti must have room for them. The next row overwrites the buffer, so the copy has to be made
// before it is read.
void CopiaFilaDestiJPEG(j_decompress_ptr objecte, const ModulDestiJPEG* modul, uint8_t* desti)
{
    std::memcpy(desti, modul->FilesMostres[0], objecte->output_width);
}

// Needs three samples a pixel: with fewer it would read past the row. Each plane must have room
// for output_width bytes; pixel 1 sends samples 3, 4 and 5 to position 1 of planes 0, 1 and 2.
void SeparaFilaDestiJPEG(j_decompress_ptr objecte, const ModulDestiJPEG* modul, const PlansFila& plans)
{
    const JSAMPROW fila = modul->FilesMostres[0];
    for (JDIMENSION j = 0; j < objecte->output_width; ++j)
        for (int k = 0; k < 3; ++k)
            plans.Pla[k][j] = fila[3 * j + static_cast<JDIMENSION>(k)];
}
