// Device-independent bitmaps and palettes: what painting a packed bitmap (a
// bitmap header, its colour table and its pixel bits in one block) needs, and
// a PPM writer for what a window shows.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "plataforma/finestres.h"

// A logical palette with room for 256 entries.
struct EntradaPaleta {
    uint8_t vermell = 0;
    uint8_t verd = 0;
    uint8_t blau = 0;
    uint8_t indicadors = 0;
};
inline constexpr size_t MAX_ENTRADES_PALETA = 256;
struct PaletaLogica {
    uint16_t versio = 0x300;
    uint16_t nombre_entrades = 0;
    std::array<EntradaPaleta, MAX_ENTRADES_PALETA> entrades{};
};

struct PaletaPlataforma;
using Paleta = PaletaPlataforma*;

// A palette object made from a logical palette; null when its version is not
// 0x300 or its count is 0 or above 256.
Paleta CreaPaleta(const PaletaLogica& logica);
// Frees a palette made by CreaPaleta (not the default one); false otherwise.
bool EsborraPaleta(Paleta paleta);
// The palette every paint context starts with.
Paleta DonaPaletaPerDefecte();
// Selects a palette into a paint context: the previous one, or null when the
// palette is not a live one.
Paleta SeleccionaPaleta(ContextPintura* context, Paleta paleta, bool fons);
// Entries of the selected palette mapped to the display; 0 when none.
unsigned RealitzaPaleta(ContextPintura* context);

// Stretch modes; the previous one, 0 for an invalid mode.
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
int PosaModeEstirament(ContextPintura* context, int mode);

// The geometry of a packed bitmap, as read from its header.
struct DescripcioDIB {
    uint32_t mida_capcalera = 0;
    bool forma_antiga = false;  // 12-byte header: 3-byte colour entries
    int64_t amplada = 0;
    int64_t alcada = 0;  // below 0: rows from the top
    uint16_t bits_per_pixel = 0;
    uint32_t compressio = 0;
    uint32_t colors_taula = 0;       // entries of the colour table
    uint64_t bytes_fila = 0;         // rows padded to 4 bytes
    uint64_t desplacament_bits = 0;  // from the block's start
    uint64_t mida_bits = 0;
};

enum class ErrorDIB {
    cap,
    curt,        // the block ends inside the header, the colour table or the bits
    capcalera,   // a header size that no form has
    no_admes,    // compressed, of 16 or 32 bits per pixel, or too many colours
    dimensions,  // no pixels, or more than 32767 on a side
};

// Reads and checks the header of a packed bitmap against the block's size:
// header form, an uncompressed picture of 1, 4, 8 or 24 bits per pixel, sides
// of 1 to 32767 pixels, a colour table of at most 256 entries (the colours-
// used field, else 2 to the power of the bits, none for 24 bits) and all the
// rows, inside the block.
ErrorDIB DescriuDIB(std::span<const uint8_t> bloc, DescripcioDIB& descripcio);

// Draws a packed bitmap at (x, y) of the context's window, at most amplada x
// alcada pixels from its top left corner, its colours taken from its own
// colour table (an index past the table is black). The bits must lie inside
// the block where the header places them. The number of rows drawn; 0 when the
// block does not pass DescriuDIB or the bits are elsewhere.
int DibuixaDIB(ContextPintura* context, int x, int y, int amplada, int alcada, std::span<const uint8_t> bloc,
               const uint8_t* bits);

// Writes a binary PPM (P6, maxval 255) of 3-byte RGB pixels as a new file of
// the name (no '/') in the folder held open (carpeta): made and, where a name
// is already there, removed from that descriptor, never by a path.
// 0, or -1 when the pixels do not fit the size or the file cannot be written.
int EscriuPPM(int carpeta, const std::string& nom, int amplada, int alcada, const std::vector<uint8_t>& rgb);
