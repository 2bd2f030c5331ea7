/*
 * Keeps a process-wide list of palette handles, paints packed bitmaps into a window's RGB image
 * and writes RGB pixels out as a PPM file. Palette calls test a handle through Viva before reading
 * what it points to, so stale handles are refused. Drawing goes through DescriuDIB first: it turns
 * the header into offsets and sizes checked against the block, and DibuixaDIB relies on those
 * results when it reads rows and colours. EscriuPPM stands apart and takes its pixels as three
 * bytes each, the layout DibuixaDIB stores.
 */
#include "plataforma/dib.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/ordre_bytes.h"
#include "plataforma/finestres_intern.h"

// The object behind a Paleta handle. Freeing one only clears viva; the object and its address
// remain.
struct PaletaPlataforma {
    PaletaLogica logica;
    bool viva = true;
};

namespace {

// The vector holds pointers rather than objects, so a palette's address, which is the caller's
// handle, stays the same when the vector grows.
struct EstatPaletes {
    // Palettes stay until a reset, so a freed handle reads as dead.
    std::vector<std::unique_ptr<PaletaPlataforma>> paletes;
};
// Made at first use and never destroyed: nothing at start or exit for it.
EstatPaletes& Estat()
{
    static EstatPaletes* const estat = new EstatPaletes;
    return *estat;
}

// Made at first use and never destroyed: nothing at start or exit for it.
PaletaPlataforma& PaletaDefecte()
{
    static PaletaPlataforma* const paleta_defecte = new PaletaPlataforma;
    return *paleta_defecte;
}

// Compares the handle with the known addresses and dereferences it only after a match, so null or
// a stray pointer gives false. The default palette is not in the list and is tested first.
bool Viva(Paleta p)
{
    if (p == &PaletaDefecte())
        return true;
    for (const auto& q : Estat().paletes)
        if (q.get() == p)
            return q->viva;
    return false;
}

}  // namespace

Paleta CreaPaleta(const PaletaLogica& logica)
{
    // A count of 256 passes and 257 does not: later code can treat nombre_entrades as a valid
    // length for the fixed array.
    if (logica.versio != 0x300 || logica.nombre_entrades == 0 || logica.nombre_entrades > MAX_ENTRADES_PALETA)
        return nullptr;
    Estat().paletes.push_back(std::make_unique<PaletaPlataforma>());
    Estat().paletes.back()->logica = logica;
    return Estat().paletes.back().get();
}

bool EsborraPaleta(Paleta paleta)
{
    // The default palette passes Viva, so it needs its own test here. Freeing the same handle
    // twice returns false the second time.
    if (paleta == &PaletaDefecte() || !Viva(paleta))
        return false;
    paleta->viva = false;
    return true;
}

Paleta DonaPaletaPerDefecte() { return &PaletaDefecte(); }

Paleta SeleccionaPaleta(ContextPintura* context, Paleta paleta, bool)
{
    if (!context || !Viva(paleta))
        return nullptr;
    // The previous handle is returned as it was, even if it has been freed since it was selected;
    // selecting it again would then give null.
    Paleta anterior = context->paleta;
    context->paleta = paleta;
    return anterior;
}

unsigned RealitzaPaleta(ContextPintura* context)
{
    // Liveness is tested again because the palette can be freed while it is still selected in the
    // context.
    if (!context || !Viva(context->paleta) || context->paleta == &PaletaDefecte())
        return 0;
    return context->paleta->logica.nombre_entrades;
}

int PosaModeEstirament(ContextPintura* context, int mode)
{
    // The four modes are the consecutive numbers 1 to 4, so a range test covers them.
    if (!context || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    const int anterior = context->mode_estirament;
    context->mode_estirament = mode;
    return anterior;
}

ErrorDIB DescriuDIB(std::span<const uint8_t> bloc, DescripcioDIB& d)
{
    // Cleared first, so the optional fields read as 0 when the header is too short to have them.
    // After an error the description may be partly filled.
    d = DescripcioDIB{};
    if (bloc.size() < 4)
        return ErrorDIB::curt;
    d.mida_capcalera = LlegeixU32LE(&bloc[0]);
    // Sizes 13 to 15 fit neither form: the newer one needs at least 16 bytes to reach the end of
    // the bit count at offset 14.
    if (d.mida_capcalera < 12 || (d.mida_capcalera > 12 && d.mida_capcalera < 16))
        return ErrorDIB::capcalera;
    // Must come before the field reads below, which index the block without further checks.
    if (d.mida_capcalera > bloc.size())
        return ErrorDIB::curt;
    d.forma_antiga = d.mida_capcalera == 12;
    uint64_t colors_usats = 0;
    if (d.forma_antiga) {
        d.amplada = LlegeixU16LE(&bloc[4]);
        d.alcada = LlegeixU16LE(&bloc[6]);
        d.bits_per_pixel = LlegeixU16LE(&bloc[10]);
    } else {
        d.amplada = static_cast<int32_t>(LlegeixU32LE(&bloc[4]));
        d.alcada = static_cast<int32_t>(LlegeixU32LE(&bloc[8]));
        d.bits_per_pixel = LlegeixU16LE(&bloc[14]);
        // Each later field is read only if the header reaches its end: compression takes bytes 16
        // to 19, colours used bytes 32 to 35.
        if (d.mida_capcalera >= 20)
            d.compressio = LlegeixU32LE(&bloc[16]);
        if (d.mida_capcalera >= 36)
            colors_usats = LlegeixU32LE(&bloc[32]);
    }
    const uint16_t bpp = d.bits_per_pixel;
    if ((bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) || d.compressio != 0)
        return ErrorDIB::no_admes;
    // The height is held in 64 bits, so negating even the lowest 32-bit value does not overflow.
    const int64_t alcada = d.alcada < 0 ? -d.alcada : d.alcada;
    if (d.amplada < 1 || d.amplada > 32767 || alcada < 1 || alcada > 32767)
        return ErrorDIB::dimensions;
    // With 24 bits a table is optional; when the header declares one, its entries still count
    // towards where the bits start.
    d.colors_taula = colors_usats != 0 ? static_cast<uint32_t>(std::min<uint64_t>(colors_usats, 0xFFFFFFFF))
                     : bpp == 24       ? 0
                                       : 1u << bpp;
    if (d.colors_taula > MAX_ENTRADES_PALETA)
        return ErrorDIB::no_admes;
    // Rounds the row's bits up to whole 32-bit units. For 10 pixels of 4 bits: 40 + 31 = 71, 71 /
    // 32 = 2, times 4 gives 8 bytes.
    d.bytes_fila = (static_cast<uint64_t>(d.amplada) * bpp + 31) / 32 * 4;
    d.mida_bits = d.bytes_fila * static_cast<uint64_t>(alcada);
    d.desplacament_bits = d.mida_capcalera + static_cast<uint64_t>(d.colors_taula) * (d.forma_antiga ? 3 : 4);
    // The offset is compared first, so the subtraction after it cannot wrap below zero.
    if (d.desplacament_bits > bloc.size() || d.mida_bits > bloc.size() - d.desplacament_bits)
        return ErrorDIB::curt;
    return ErrorDIB::cap;
}

int DibuixaDIB(ContextPintura* context, int x, int y, int amplada, int alcada, std::span<const uint8_t> bloc,
               const uint8_t* bits)
{
    DescripcioDIB d;
    if (!context || !context->finestra || DescriuDIB(bloc, d) != ErrorDIB::cap || !bits)
        return 0;
    // The bits must lie inside the block with room for every row.
    const uint8_t* inici = bloc.data();
    // The bits may start later than the end of the colour table, as long as every row still fits
    // before the block's end.
    if (bits < inici + d.desplacament_bits || bits > inici + bloc.size() ||
        d.mida_bits > static_cast<uint64_t>(inici + bloc.size() - bits))
        return 0;
    Finestra f = context->finestra;
    const int64_t alcada_dib = d.alcada < 0 ? -d.alcada : d.alcada;
    const size_t entrada = d.forma_antiga ? 3 : 4;
    const int files = static_cast<int>(std::min<int64_t>(alcada, alcada_dib));
    const int columnes = static_cast<int>(std::min<int64_t>(amplada, d.amplada));
    if (f->imatge.empty())
        return files;  // no image is kept without a transcript to show it
    for (int fila = 0; fila < files; ++fila) {
        const int64_t yf = static_cast<int64_t>(y) + fila;
        // Rows outside the window are skipped but still counted in the result: 5 rows drawn at y =
        // -2 return 5.
        if (yf < 0 || yf >= f->alcada)
            continue;
        // A positive height means rows are stored from the bottom up: in a picture 3 rows high,
        // the top row is stored row 2.
        const uint64_t fila_dib =
            d.alcada < 0 ? static_cast<uint64_t>(fila) : static_cast<uint64_t>(alcada_dib - 1 - fila);
        const uint8_t* origen = bits + fila_dib * d.bytes_fila;
        for (int col = 0; col < columnes; ++col) {
            const int64_t xf = static_cast<int64_t>(x) + col;
            if (xf < 0 || xf >= f->amplada)
                continue;
            uint8_t rgb[3] = {0, 0, 0};
            if (d.bits_per_pixel == 24) {
                const uint8_t* p = origen + static_cast<size_t>(col) * 3;
                rgb[0] = p[2];
                rgb[1] = p[1];
                rgb[2] = p[0];
            } else {
                const unsigned bpp = d.bits_per_pixel;
                const size_t bit = static_cast<size_t>(col) * bpp;
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits, column 3
                // starts at bit 12: byte 1, shift 8 - 4 - 4 = 0, the low half.
                const unsigned index = (origen[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                if (index < d.colors_taula) {
                    // Colour entries, like 24-bit pixels, are stored blue, green, red, so the
                    // bytes are swapped into RGB order.
                    const uint8_t* c = inici + d.mida_capcalera + index * entrada;
                    rgb[0] = c[2];
                    rgb[1] = c[1];
                    rgb[2] = c[0];
                }
            }
            // The window image has no row padding: in a window 100 wide, pixel (2, 1) starts at (1
            // * 100 + 2) * 3 = 306.
            uint8_t* desti =
                &f->imatge[(static_cast<size_t>(yf) * static_cast<size_t>(f->amplada) + static_cast<size_t>(xf)) * 3];
            desti[0] = rgb[0];
            desti[1] = rgb[1];
            desti[2] = rgb[2];
        }
    }
    return files;
}

int EscriuPPM(int carpeta, const std::string& nom, int amplada, int alcada, const std::vector<uint8_t>& rgb)
{
    // Negative sizes are refused before the casts to size_t, which would turn them into huge
    // values.
    if (carpeta < 0 || nom.empty() || nom.find('/') != std::string::npos || amplada < 0 || alcada < 0 ||
        rgb.size() != static_cast<size_t>(amplada) * static_cast<size_t>(alcada) * 3)
        return -1;
    // Always a new file: a name already there (a painting of an earlier run
    // with the same transcript, or a link put in its place) is removed, never
    // written through; removing takes the name alone, in the folder held.
    constexpr int MODE = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(carpeta, nom.c_str(), MODE, 0666);
    // Removal is tried once; if the name is taken again before the second open, O_EXCL makes that
    // open fail and the result is -1.
    if (fd < 0 && errno == EEXIST && unlinkat(carpeta, nom.c_str(), 0) == 0)
        fd = openat(carpeta, nom.c_str(), MODE, 0666);
    if (fd < 0)
        return -1;
    char capcalera[64];
    // Two ten-digit numbers give at most 29 characters, so the text is not cut and n is its true
    // length.
    const int n = std::snprintf(capcalera, sizeof capcalera, "P6\n%d %d\n255\n", amplada, alcada);
    std::string bytes(capcalera, static_cast<size_t>(n));
    bytes.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    bool be = true;
    // A write may take fewer bytes than asked, so fet advances by what was accepted. An
    // interrupted call is repeated from the same place, and a result of 0 counts as failure, which
    // keeps the loop from spinning.
    for (size_t fet = 0; be && fet < bytes.size();) {
        const ssize_t escrit = write(fd, bytes.data() + fet, bytes.size() - fet);
        if (escrit < 0 && errno == EINTR)
            continue;
        be = escrit > 0;
        if (be)
            fet += static_cast<size_t>(escrit);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (close(fd) != 0)
        be = false;
    return be ? 0 : -1;
}
