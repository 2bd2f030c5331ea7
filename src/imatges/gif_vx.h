// GIF codec modules: a source that decodes the first image of a GIF87a or
// GIF89a file and gives its rows top row first, as RGB pixels or as colour
// indices, and a destination that writes rows of colour indices (or grey
// samples) as a single-image LZW-compressed GIF, GIF89a with a transparent
// index when asked. Errors are raised through the object's GestorErrorsJPEG;
// corrupt LZW data only warns and gives zeros.
#pragma once
#include "imatges/modul_jpeg.h"

inline constexpr int MIDA_TAULA_LZW = 4096;
inline constexpr int MIDA_HASH_GIF = 5003;

// One LZW decoder over the image's data sub-blocks, reading them at its own
// place in the file: a copy goes on from where the original was, so that each
// pass of an interlaced image has a decoder of its own.
struct DescodificadorLZW {
    int64_t Posicio;  // of the next sub-block's length byte
    uint8_t Bloc[256 + 4];  // the first two bytes keep the last two of the previous block
    int BytesBloc;
    int BitsBloc;
    int BitActual;
    bool SenseBlocs;
    bool DadesAcabades;  // the data ended before the pixels asked of it: zeros from then on
    int MidaCodi;
    int CodiLimit;
    int SeguentCodi;
    bool PrimerCop;
    int CodiAnterior;
    int PrimerByte;
    int AlcadaPila;
    JDIMENSION FilaFlux;  // the row of the data stream it decodes next
    uint16_t Prefix[MIDA_TAULA_LZW];
    uint8_t Sufix[MIDA_TAULA_LZW];
    uint8_t Pila[MIDA_TAULA_LZW];
};

struct FontGIF : ModulFontJPEG {
    j_compress_ptr objecte;
    JSAMPARRAY MapaColors;  // rows R, G, B of 256 samples

    int MidaCodiMinima;
    int CodiNeteja;
    int CodiFinal;
    int64_t PosicioFitxer;  // where FitxerEntrada stands
    // The decoder of each pass of an interlaced image (0 of any other),
    // image pool.
    DescodificadorLZW* Descodificador[4];
    JSAMPROW Index;  // one row of indices, for RGB rows
    const char* NomFitxer;  // named in messages; null: the object's name

    bool Entrellacat;
    JDIMENSION FilaActual;
    JDIMENSION IniciPas2;
    JDIMENSION IniciPas3;
    JDIMENSION IniciPas4;
    // Rows of the data stream that its data held: the image's height until
    // the data ends. Rows given past it are made up (zeros).
    JDIMENSION FilesAmbDades;
    bool FilaInventada;  // the last row given was made up, wholly or in part

    JSAMPARRAY* SortidaMapaColors;
    int32_t* SortidaNombreColors;
    int32_t* SortidaTransparent;
    uint8_t* SortidaIndexTransparent;
};

struct DestiGIF : ModulDestiJPEG {
    j_decompress_ptr objecte;
    // LZW output
    int MidaCodi;
    uint16_t CodiMaxim;
    int MidaCodiInicial;
    uint32_t Acumulador;
    int BitsAcumulats;
    uint16_t CodiEnEspera;
    bool CapCodiEnEspera;
    uint16_t CodiNeteja;
    uint16_t CodiFinal;
    uint16_t SeguentCodi;
    uint16_t* TaulaCodis;  // MIDA_HASH_GIF slots, 0 empty
    int32_t* TaulaClaus;  // MIDA_HASH_GIF slots
    int BytesPaquet;
    uint8_t Paquet[256];  // length byte, then up to 255 bytes
    char Versio;  // '7' or '9'
    uint8_t IndexTransparent;
    int MidaTaulaColors;  // 2^b: samples at or above it are written as 0
};

// Flags of IniciaDestiGIF.
inline constexpr unsigned DESTI_GIF_MIDES_DONADES = 1;  // output size, components and colours set by the caller
inline constexpr unsigned DESTI_GIF_TRANSPARENT = 2;  // GIF89a with a transparent index

// A source over the GIF file the caller puts in FitxerEntrada. With a
// colour-map out-pointer the rows hold indices and the image's palette (the
// local one when the image has its own) and its entry count are handed back;
// the transparency flag is set to 0, or 1 with the index when a Graphic
// Control Extension before the image declares one. ComencaEntrada refuses
// (after its message) an image of more pixels than its data sub-blocks can
// code: an LZW code of at most 12 bits stands for at most 4096 pixels. The
// rows of an interlaced image are decoded as they are asked for, each pass by
// a decoder of its own, so no image is held whole. After ComencaEntrada the
// caller realises the object's virtual arrays.
FontGIF* IniciaFontGIF(j_compress_ptr objecte, JSAMPARRAY* mapa_colors, int32_t* nombre_colors,
                       int32_t* transparent, uint8_t* index_transparent);
// A destination writing to the caller's FitxerSortida; the caller's row buffer
// (null: one of its own) becomes FilesMostres.
DestiGIF* IniciaDestiGIF(j_decompress_ptr objecte, unsigned indicadors, uint8_t index_transparent,
                         JSAMPARRAY files);
