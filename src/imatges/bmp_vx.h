// BMP codec modules: a source that reads an 8-bit colour-mapped or 24-bit
// Windows or OS/2 bitmap and gives RGB rows top row first, and a destination
// that writes an uncompressed bottom-up bitmap with the Windows or the OS/2
// 1.x header. Errors are raised through the object's GestorErrorsJPEG.
#pragma once
#include "imatges/modul_jpeg.h"

struct FontBMP : ModulFontJPEG {
    j_compress_ptr objecte;
    JSAMPARRAY MapaColors;  // rows R, G, B of 256 samples (entries past the file's map are black)
    jvirt_sarray_ptr ImatgeSencera;  // the file's rows in file order
    JDIMENSION FilaFont;  // rows still to give; only goes down
    JDIMENSION AmpladaFilaFitxer;  // bytes, a multiple of 4
    int BitsPixel;  // 8 or 24
    bool DeDaltABaix;  // negative height in the header: rows stored top row first
};

struct DestiBMP : ModulDestiJPEG {
    j_decompress_ptr objecte;
    bool EsOS2;  // the 12-byte OS/2 1.x header
    bool CopiaMostres;  // grey samples or colour indices; else RGB rows written B, G, R
    jvirt_sarray_ptr ImatgeSencera;
    JDIMENSION AmpladaDades;  // output_width x output_components
    JDIMENSION AmpladaFila;  // the data width rounded up to a multiple of 4
    JDIMENSION BytesFarciment;
    JDIMENSION FilaSortida;
};

// Bit 0 of IniciaDestiBMP's flags: the caller has set output_width,
// output_height, output_components, out_color_space and data_precision.
inline constexpr unsigned DESTI_BMP_MIDES_DONADES = 1;

// A source over the BMP file the caller puts in FitxerEntrada; after
// ComencaEntrada the caller realises the object's virtual arrays.
FontBMP* IniciaFontBMP(j_compress_ptr objecte);
// A destination writing to the caller's FitxerSortida; the file is written
// whole by AcabaSortida.
DestiBMP* IniciaDestiBMP(j_decompress_ptr objecte, bool os2, unsigned indicadors);
