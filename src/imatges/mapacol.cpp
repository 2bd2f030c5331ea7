/*
 * Collects the colours of a palette file in two ways. LlegeixFitxerMapaColors picks the GIF, PPM
 * or text reader by the first byte, and all three feed AfegeixColor, which keeps the distinct
 * colours in the object's colormap; bad input leaves through the library's error exit.
 * LlegeixColorsMapa wraps that reading in its own object and recovery point and copies the result
 * out. LlegeixPaletaIndexada needs no decompression object: it parses lines that name their own
 * index and reports a bad one by its number.
 */
#include "imatges/mapacol.h"

#include <csetjmp>
#include <cstring>
#include <sstream>
#include <string>

#include "imatges/modul_jpeg.h"

namespace {

constexpr int MAX_COLORS_MAPA = 256;
constexpr int MIDA_LINIA_PALETA = 80;  // lines of at most 79 characters
constexpr int MIDA_MINIMA_LINIA_PALETA = 7;  // line feed included

j_common_ptr Comu(j_decompress_ptr d) { return reinterpret_cast<j_common_ptr>(d); }

[[noreturn]] void MapaInvalid(j_decompress_ptr d) { LlencaErrorJPEG(Comu(d), MAPA_COLORS_INVALID); }

void AfegeixColor(j_decompress_ptr d, unsigned r, unsigned g, unsigned b)
{
    // Samples are 8-bit: larger values keep their low byte, and such a colour
    // is never taken for one already in the map.
    JSAMPARRAY mapa = d->colormap;
    const int n = d->actual_number_of_colors;
    for (int i = 0; i < n; ++i)
        if (mapa[0][i] == r && mapa[1][i] == g && mapa[2][i] == b)
            return;
    // The limit is tested after the search, so repeats of the 256 colours held are accepted and
    // only a new colour is fatal.
    if (n >= MAX_COLORS_MAPA)
        LlencaErrorJPEG(Comu(d), JERR_QUANT_MANY_COLORS, MAX_COLORS_MAPA);
    mapa[0][n] = static_cast<JSAMPLE>(r & 0xFF);
    mapa[1][n] = static_cast<JSAMPLE>(g & 0xFF);
    mapa[2][n] = static_cast<JSAMPLE>(b & 0xFF);
    d->actual_number_of_colors = n + 1;
}

int LlegeixByte(j_decompress_ptr d, std::FILE* f)
{
    const int c = std::getc(f);
    if (c == EOF)
        MapaInvalid(d);
    return c;
}

// The caller has consumed the G, so capcalera[i] is byte i + 1 of the file: capcalera[9] is the
// flags byte at offset 10, whose top bit announces a global colour table.
void LlegeixMapaGIF(j_decompress_ptr d, std::FILE* f)
{
    unsigned char capcalera[12];
    for (unsigned char& c : capcalera)
        c = static_cast<unsigned char>(LlegeixByte(d, f));
    if (capcalera[0] != 'I' || capcalera[1] != 'F' || !(capcalera[9] & 0x80))
        MapaInvalid(d);
    // The low three bits give the size: flags 0x87 mean 2 << 7 = 256 entries, 0x80 mean 2.
    // Repeated entries collapse in the map.
    const int entrades = 2 << (capcalera[9] & 7);
    for (int i = 0; i < entrades; ++i) {
        const int r = LlegeixByte(d, f), g = LlegeixByte(d, f), b = LlegeixByte(d, f);
        AfegeixColor(d, static_cast<unsigned>(r), static_cast<unsigned>(g), static_cast<unsigned>(b));
    }
}

// An unsigned decimal of a PPM header or text pixel: blanks and comments
// before it, at least one digit, the character after it consumed. Values
// that pass 32 bits are refused rather than wrapped.
unsigned LlegeixNumeroPPM(j_decompress_ptr d, std::FILE* f)
{
    int c = LlegeixByte(d, f);
    for (;;) {
        if (c == '#') {
            while (c != '\n')
                c = LlegeixByte(d, f);
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            c = LlegeixByte(d, f);
        else if (c != '#')
            break;
    }
    if (c < '0' || c > '9')
        MapaInvalid(d);
    unsigned long long valor = 0;
    while (c >= '0' && c <= '9') {
        valor = valor * 10 + static_cast<unsigned>(c - '0');
        if (valor > 0xFFFFFFFFull)
            MapaInvalid(d);
        // Unlike before the first digit, the end of the file is accepted here, so a text image may
        // end right after its last sample.
        c = std::getc(f);
    }
    return static_cast<unsigned>(valor);
}

void LlegeixMapaPPM(j_decompress_ptr d, std::FILE* f)
{
    const int format = LlegeixByte(d, f);
    const unsigned amplada = LlegeixNumeroPPM(d, f);
    const unsigned alcada = LlegeixNumeroPPM(d, f);
    // Exactly one character is consumed after the maximum, which leaves a raw image on its first
    // sample; skipping more blanks could eat samples of value 10 or 32.
    const unsigned maxim = LlegeixNumeroPPM(d, f);
    if (amplada == 0 || alcada == 0 || maxim != 255)
        MapaInvalid(d);
    // More than 256 distinct colours fail on the 257th, so a huge header
    // reads at most what the file holds.
    const unsigned long long pixels = static_cast<unsigned long long>(amplada) * alcada;
    if (format == '3') {
        for (unsigned long long i = 0; i < pixels; ++i) {
            const unsigned r = LlegeixNumeroPPM(d, f), g = LlegeixNumeroPPM(d, f), b = LlegeixNumeroPPM(d, f);
            AfegeixColor(d, r, g, b);
        }
    } else if (format == '6') {
        for (unsigned long long i = 0; i < pixels; ++i) {
            const int r = LlegeixByte(d, f), g = LlegeixByte(d, f), b = LlegeixByte(d, f);
            AfegeixColor(d, static_cast<unsigned>(r), static_cast<unsigned>(g), static_cast<unsigned>(b));
        }
    } else {
        MapaInvalid(d);
    }
}

void LlegeixMapaText(j_decompress_ptr d, std::FILE* f)
{
    // The first character was already taken to tell the formats apart.
    std::rewind(f);
    char linia[MIDA_LINIA_PALETA];
    bool algun = false;
    // The first unfit line ends the palette, without an error if a colour came before it. The
    // leading index is dropped, so colours follow the order of the lines.
    while (std::fgets(linia, sizeof linia, f)) {
        if (std::strlen(linia) < MIDA_MINIMA_LINIA_PALETA)
            break;
        unsigned r = 0, g = 0, b = 0;
        if (std::sscanf(linia, "%*u %u %u %u", &r, &g, &b) != 3)
            break;
        AfegeixColor(d, r, g, b);
        algun = true;
    }
    if (!algun)
        MapaInvalid(d);
}

}  // namespace

void LlegeixFitxerMapaColors(j_decompress_ptr objecte, std::FILE* fitxer)
{
    objecte->colormap = (*objecte->mem->alloc_sarray)(Comu(objecte), JPOOL_IMAGE, MAX_COLORS_MAPA, 3);
    // AfegeixColor searches and appends by this count, so it must be zero before a reader runs.
    objecte->actual_number_of_colors = 0;
    const int c = std::getc(fitxer);
    if (c == 'G')
        LlegeixMapaGIF(objecte, fitxer);
    else if (c == 'P')
        LlegeixMapaPPM(objecte, fitxer);
    else
        LlegeixMapaText(objecte, fitxer);
}

namespace {

// The decompression object lives on the heap: what changes after setjmp is
// not a local of the function that called it.
struct ObjecteMapaColors {
    GestorErrorsJPEG gestor{};
    jpeg_decompress_struct d{};
};

}  // namespace

int LlegeixColorsMapa(std::FILE* fitxer, const char* nom, ColorsMapa& colors)
{
    const std::unique_ptr<ObjecteMapaColors> o = std::make_unique<ObjecteMapaColors>();
    // A fatal error lands here with a nonzero value. The caller's colors are filled after the last
    // reading step, so a failed call leaves them as they were.
    if (setjmp(o->gestor.PuntRecuperacio)) {
        DestrueixObjecteJPEG(&o->d);
        return 1;
    }
    o->gestor.PuntRecuperacioActiu = true;
    CreaObjecteDescompressioJPEG(&o->d, &o->gestor, nom);
    LlegeixFitxerMapaColors(&o->d, fitxer);
    colors.nombre = o->d.actual_number_of_colors;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < colors.nombre && i < MAX_COLORS_MAPA; ++i)
            colors.Canal[k][i] = o->d.colormap[k][i];
    o->gestor.PuntRecuperacioActiu = false;
    DestrueixObjecteJPEG(&o->d);
    return 0;
}

std::vector<uint8_t> PaletaIndexada::Triplets() const
{
    std::vector<uint8_t> t;
    for (int i = 0; i < nombre; ++i)
        for (int k = 0; k < 3; ++k)
            t.push_back(colors->Paleta.Canal[k][i]);
    return t;
}

size_t LlegeixPaletaIndexada(std::string_view text, PaletaIndexada& p)
{
    std::istringstream f{std::string(text)};
    std::string linia;
    size_t numero = 0;
    while (std::getline(f, linia)) {
        ++numero;
        std::istringstream in(linia);
        long v[4];
        int n = 0;
        while (n < 4 && in >> v[n])
            ++n;
        std::string resta;
        // With no number read, the stream is cleared and a word tried: none means a blank line,
        // while a word falls to the check below and is refused.
        if (n == 0 && !(in.clear(), in >> resta))
            continue;  // blank line
        // The count is tested first because v is only set up to n. Lines before the bad one have
        // already changed p.
        if (n != 4 || (in >> resta) || v[0] < 0 || v[0] > 255 || v[1] < 0 || v[1] > 255 || v[2] < 0 ||
            v[2] > 255 || v[3] < 0 || v[3] > 255)
            return numero;
        for (int k = 0; k < 3; ++k)
            p.colors->Paleta.Canal[k][v[0]] = static_cast<uint8_t>(v[k + 1]);
        // The line "5 10 20 30" raises the count to at least 6.
        if (v[0] + 1 > p.nombre)
            p.nombre = static_cast<int>(v[0] + 1);
    }
    return 0;
}
