// Cell types of raster files and the bytes of one stored value. The image
// formats read and write raster rows through the raster library's hooks
// (imatges/ganxos_imatges.h), so the types they pass live here.
#pragma once
#include <cstdint>

// Cell type of a raster file: the data-type code taken as an unsigned byte,
// so the run-length forms read 255, 254, 253, 252 and 248.
using TipusCellaIMG = uint8_t;

inline constexpr TipusCellaIMG IMG_BIT = 0;
inline constexpr TipusCellaIMG IMG_BYTE = 1;
inline constexpr TipusCellaIMG IMG_INTEGER = 2;
inline constexpr TipusCellaIMG IMG_LONG = 3;
inline constexpr TipusCellaIMG IMG_REAL = 4;
inline constexpr TipusCellaIMG IMG_DOUBLE = 8;
inline constexpr TipusCellaIMG IMG_BIT_ANTIC = 10;  // one bit stream for the whole band
inline constexpr TipusCellaIMG IMG_BYTE_JPEG = 11;
inline constexpr TipusCellaIMG IMG_BYTE_JPEG2000 = 12;
inline constexpr TipusCellaIMG IMG_BYTE_MRSID = 13;
inline constexpr TipusCellaIMG IMG_BYTE_RLE = 255;
inline constexpr TipusCellaIMG IMG_INTEGER_RLE = 254;
inline constexpr TipusCellaIMG IMG_LONG_RLE = 253;
inline constexpr TipusCellaIMG IMG_REAL_RLE = 252;
inline constexpr TipusCellaIMG IMG_DOUBLE_RLE = 248;

// 1 for the run-length forms (255, 254, 253, 252, 248).
constexpr int EsTipusCellaRLE(TipusCellaIMG tipus)
{
    return tipus == 255 || tipus == 254 || tipus == 253 || tipus == 252 || tipus == 248;
}

// Bytes of one stored value: 1, 2, 4, 4, 8 for the plain and run-length
// forms, 1 for the image-coded bytes, 0 for bits and unknown codes.
constexpr unsigned DonaBytesValorIMG(TipusCellaIMG tipus)
{
    switch (tipus) {
    case 1: case 11: case 12: case 13: case 255: return 1;
    case 2: case 254: return 2;
    case 3: case 253: case 4: case 252: return 4;
    case 8: case 248: return 8;
    default: return 0;
    }
}
