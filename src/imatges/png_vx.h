// PNG files by rows over libpng, loaded at the first file (biblioteca_png.h):
// a reader that gives every image as 8-bit red, green, blue and a filler byte
// of 255 per pixel, a writer of 8-bit RGBA images with one "Software" text
// chunk, and the size of a PNG file.
//
// The library's errors go through its default handlers (to the standard
// error stream) and jump back to the recovery point that each function of
// this module sets for itself: the function then reports 1 and the reader or
// writer is left for Abandona*, which destroys it and closes its file. No
// jump crosses a frame with a destructor.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <png.h>

struct MetaDadesCapa;

struct LectorFilesPNG {
    std::FILE* Fitxer = nullptr;  // the caller's
    std::string Nom;              // the file's name, for messages
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    png_infop InfoFinal = nullptr;
    png_bytepp Files = nullptr;  // an interlaced image, whole; else null
    uint32_t Amplada = 0;
    uint32_t Alcada = 0;
    int BitsProfunditat = 0;
    int TipusColor = 0;
    int TipusEntrellacat = 0;
    uint32_t SeguentFila = 0;
    size_t MidaFila = 0;  // bytes of a transformed row
    bool CapcaleraLlegida = false;
    bool Fallat = false;  // the library reported an error
    // Why the library gave up: the file ended before the data it declares,
    // or its own error (after its warnings), told with the file's name.
    bool Tallat = false;
    std::string Motiu;
};

struct EscriptorFilesPNG {
    std::FILE* Fitxer = nullptr;  // the caller's
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    uint32_t Amplada = 0;
    uint32_t Alcada = 0;
    int BitsProfunditat = 8;
    int TipusColor = PNG_COLOR_TYPE_RGB_ALPHA;
    int TipusEntrellacat = PNG_INTERLACE_NONE;
    bool Fallat = false;
};

// The largest image the reader takes: a row of 8 bytes a pixel (16-bit RGBA
// inside the library) of at most 64 MB, rows that fit an int, ancillary
// chunks of a few MB and a bounded count of them, an interlaced image whole
// in 1 GB. A file past them is refused before the library allocates for it.
inline constexpr uint32_t MAX_COLUMNES_PNG = uint32_t{8} << 20;
inline constexpr uint32_t MAX_FILES_PNG = 0x7FFFFFFF;
inline constexpr uint32_t MAX_MIDA_FRAGMENT_PNG = uint32_t{8} << 20;
inline constexpr uint32_t MAX_FRAGMENTS_AUXILIARS_PNG = 1000;
inline constexpr uint64_t MAX_MIDA_IMATGE_ENTRELLACADA_PNG = uint64_t{1} << 30;

// The reader of an open file at its start: null after message 19 (fewer than
// 8 bytes), 128 with ".png" (no PNG signature), 264 or 9924 (libpng cannot be
// loaded). The name is the one messages give.
LectorFilesPNG* ObreLectorFilesPNG(std::FILE* fitxer, const std::string& nom = {});
// Reads the header and sets the transformations (every colour type and depth
// comes out as R, G, B, 255 in 8 bits); an interlaced image is read whole
// here. 0, or 1 after a library error or a refusal of a file past the limits
// above (a message with the file's name).
int LlegeixCapcaleraPNG(LectorFilesPNG* lector);
// A row buffer of the transformed row size; null after message 264.
png_bytep ReservaFilaPNG(LectorFilesPNG* lector);
void AlliberaFilaPNG(LectorFilesPNG* lector, png_bytep fila);
void AlliberaFilaPNG(EscriptorFilesPNG* escriptor, png_bytep fila);
// The next row, top row first: 0, or 1 past the last row or after a library
// error.
int LlegeixFilaPNG(LectorFilesPNG* lector, png_bytep fila);
// Reads the end of the image and frees the reader; the file stays open. 0,
// or 1 when the end could not be read (the reader is freed all the same).
int TancaLectorFilesPNG(LectorFilesPNG* lector);
// Frees a reader in any state and closes its file.
void AbandonaLectorFilesPNG(LectorFilesPNG* lector);

// A writer to the caller's open file; null after message 264 or 9924.
EscriptorFilesPNG* ObreEscriptorFilesPNG(std::FILE* fitxer);
// Header (8-bit RGBA, no interlacing) and the text chunk; 0, or 1 after a
// library error.
int EscriuCapcaleraPNG(EscriptorFilesPNG* escriptor, uint32_t amplada, uint32_t alcada);
// A row of width x 4 bytes (R, G, B, A); 0, or 1 after a library error.
int EscriuFilaPNG(EscriptorFilesPNG* escriptor, png_const_bytep fila);
// Ends the image and frees the writer; the file stays open. 0, or 1 when the
// image could not be ended (a short image, a write error).
int TancaEscriptorFilesPNG(EscriptorFilesPNG* escriptor);
// Frees a writer in any state and closes its file.
void AbandonaEscriptorFilesPNG(EscriptorFilesPNG* escriptor);

// Columns, rows, components (always 4) and dots per inch from the pHYs chunk
// in metres (0.0 without one). 0, or 1 after a message. A null output is
// skipped.
int DonaMidesIResolucioFitxerPNG(const std::string& nom, int* columnes, int* files, int* components,
                                 double* resolucio_x, double* resolucio_y);
// A new description of the PNG: three bands "R", "G", "B" of type 11, 0 to
// columns by 0 to rows with cells of 1, scan resolution 0; 0, or 1 after a
// message.
int CreaMetaDadesRasterDePNG(const std::string& nom, std::unique_ptr<MetaDadesCapa>& metadades);
