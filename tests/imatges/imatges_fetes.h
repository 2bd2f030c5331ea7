// Image files made in code for the tests: PNG chunks and headers (a length
// may lie), JPEG 2000 codestreams whose header says any size, tiles and
// bands, alone or in JP2 boxes, and GIF and JPEG files of any declared size
// with as much or as little data as a case needs.
#pragma once
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

// A PNG chunk: length, type, data, CRC; the length given when it must lie.
inline std::string Fragment(const std::string& tipus, const std::string& dades, int64_t llargada = -1)
{
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const std::string cos = tipus + dades;
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(cos.data()), static_cast<uInt>(cos.size())));
    return be32(static_cast<uint32_t>(llargada < 0 ? dades.size() : llargada)) + cos + be32(crc);
}

inline std::string IHDR(uint32_t amplada, uint32_t alcada, int bits, int color, int entrellacat)
{
    std::string d;
    for (uint32_t v : {amplada, alcada})
        for (int k = 3; k >= 0; --k)
            d += static_cast<char>(v >> (8 * k));
    d += {static_cast<char>(bits), static_cast<char>(color), 0, 0, static_cast<char>(entrellacat)};
    return "\x89PNG\r\n\x1a\n" + Fragment("IHDR", d);
}

inline void PosaBE(std::string& s, uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        s += static_cast<char>(v >> (8 * i));
}

// A codestream of one resolution, one layer and no coded data (every packet
// empty): its header says the size, tiles and 8-bit bands given, whatever
// they cost to decode.
inline std::string CodiJ2K(uint32_t amplada, uint32_t alcada, uint32_t ample_rajola, uint32_t alt_rajola,
                           uint16_t components)
{
    std::string c = "\xFF\x4F\xFF\x51";
    PosaBE(c, 38 + 3u * components, 2);
    PosaBE(c, 0, 2);
    for (uint32_t v : {amplada, alcada, 0u, 0u, ample_rajola, alt_rajola, 0u, 0u})
        PosaBE(c, v, 4);
    PosaBE(c, components, 2);
    for (uint16_t k = 0; k < components; ++k)
        c += std::string("\x07\x01\x01", 3);
    // COD: LRCP, one layer, no transform of colours or levels, 64 x 64 blocks, 5-3.
    c += std::string("\xFF\x52\x00\x0C\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01", 14);
    // QCD: no quantisation, one subband.
    c += std::string("\xFF\x5C\x00\x04\x40\x40", 6);
    const uint64_t rajoles = uint64_t{(amplada + ample_rajola - 1) / ample_rajola} *
                             ((alcada + alt_rajola - 1) / alt_rajola);
    // Tile-parts for the first tiles only: the file stays small.
    for (uint64_t t = 0; t < std::min<uint64_t>(rajoles, 2); ++t) {
        c += std::string("\xFF\x90\x00\x0A", 4);
        PosaBE(c, static_cast<uint32_t>(t), 2);
        PosaBE(c, 12 + 2 + components, 4);
        c += std::string("\x00\x01\xFF\x93", 4);
        c += std::string(components, '\0');
    }
    return c + "\xFF\xD9";
}

// The codestream in JP2 boxes (signature, file type, header, codestream).
inline std::string EnJP2(const std::string& codi, uint32_t amplada, uint32_t alcada, uint16_t components)
{
    auto caixa = [](const char* tipus, const std::string& contingut) {
        std::string b;
        PosaBE(b, static_cast<uint32_t>(8 + contingut.size()), 4);
        return b + tipus + contingut;
    };
    std::string ihdr;
    PosaBE(ihdr, alcada, 4);
    PosaBE(ihdr, amplada, 4);
    PosaBE(ihdr, components, 2);
    ihdr += std::string("\x07\x07\x00\x00", 4);
    const std::string colr("\x01\x00\x00\x00\x00\x00\x11", 7);
    return std::string("\x00\x00\x00\x0CjP  \x0D\x0A\x87\x0A", 12) +
           caixa("ftyp", std::string("jp2 \0\0\0\0jp2 ", 12)) +
           caixa("jp2h", caixa("ihdr", ihdr) + caixa("colr", colr)) + caixa("jp2c", codi);
}

// --- GIF and JPEG files that declare more than they hold --------------------------

// Bytes as GIF data sub-blocks of up to 255 bytes (no terminator).
inline std::string EnSubblocsGIF(const std::string& bytes)
{
    std::string blocs;
    for (size_t i = 0; i < bytes.size(); i += 255) {
        const std::string tros = bytes.substr(i, 255);
        blocs += static_cast<char>(tros.size());
        blocs += tros;
    }
    return blocs;
}

// The LZW codes (minimum code size 2) of that many pixels of index 0, as
// compact as LZW allows: after the clear code, 0, then each new code one
// pixel longer than the last (6 is "00", code k stands for k - 4 pixels)
// until the table is full, then 4095 (4091 pixels) again and again, a last
// code for the pixels left and the end code; packed low bits first, with
// the code sizes a decoder follows.
inline std::string LZWZerosGIF(uint64_t pixels)
{
    std::string bytes;
    uint32_t acumulador = 0;
    int bits = 0, mida = 3, limit = 8, seguent = 6;
    auto emet = [&](int codi) {
        acumulador |= static_cast<uint32_t>(codi) << bits;
        for (bits += mida; bits >= 8; bits -= 8, acumulador >>= 8)
            bytes += static_cast<char>(acumulador & 0xFF);
    };
    // A code read after the first one defines the next entry, which may
    // widen the codes after it.
    auto defineix = [&] {
        if (seguent < 4096 && ++seguent >= limit && mida < 12) {
            ++mida;
            limit <<= 1;
        }
    };
    emet(4);
    emet(0);
    uint64_t falten = pixels - 1;
    while (falten > 0) {
        const uint64_t llarg = seguent < 4096 ? static_cast<uint64_t>(seguent - 4) : 4091;
        const int codi = falten >= llarg ? (seguent < 4096 ? seguent : 4095)
                                         : (falten == 1 ? 0 : static_cast<int>(falten + 4));
        emet(codi);
        falten -= falten >= llarg ? llarg : falten;
        defineix();
    }
    emet(5);
    if (bits > 0)
        bytes += static_cast<char>(acumulador & 0xFF);
    return bytes;
}

// A GIF89a of two colours whose one image has the size given: minimum code
// size 2, the data sub-blocks given, the terminator and the trailer, then
// zeros up to total bytes.
inline std::string GIFFet(uint16_t amplada, uint16_t alcada, bool entrellacat, const std::string& subblocs,
                          size_t total = 0)
{
    auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    std::string g = "GIF89a" + u16(amplada) + u16(alcada) + std::string("\x80\0\0", 3) +
                    std::string("\0\0\0\xFF\xFF\xFF", 6);
    g += "," + u16(0) + u16(0) + u16(amplada) + u16(alcada) + static_cast<char>(entrellacat ? 0x40 : 0) + '\x02';
    g += subblocs + std::string(1, '\0') + ";";
    if (g.size() < total)
        g.append(total - g.size(), '\0');
    return g;
}

// A JPEG made in memory by the library: a smooth image of the size given,
// grey (1 component), YCbCr (3) or of any other count in no named colour
// space (the library writes such a frame as it stands), baseline or
// progressive, Huffman or arithmetic coding.
inline std::string JPEGFet(int amplada, int alcada, int components, bool progressiu = false, bool aritmetic = false,
                           int qualitat = 75)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* memoria = nullptr;
    unsigned long mida = 0;
    jpeg_mem_dest(&c, &memoria, &mida);
    c.image_width = static_cast<JDIMENSION>(amplada);
    c.image_height = static_cast<JDIMENSION>(alcada);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_UNKNOWN;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, qualitat, TRUE);
    if (progressiu)
        jpeg_simple_progression(&c);
    c.arith_code = aritmetic ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    std::string fila(static_cast<size_t>(amplada) * static_cast<size_t>(components), '\0');
    for (int y = 0; y < alcada; ++y) {
        for (int x = 0; x < amplada; ++x)
            for (int k = 0; k < components; ++k)
                fila[static_cast<size_t>(x * components + k)] =
                    static_cast<char>((x * (k + 1) / 5 + y * (3 - k) / 4 + x * y / 997) % 256);
        JSAMPROW files[1] = {reinterpret_cast<JSAMPROW>(fila.data())};
        jpeg_write_scanlines(&c, files, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string jpeg(reinterpret_cast<const char*>(memoria), mida);
    std::free(memoria);
    return jpeg;
}

// The JPEG with the size of its frame header changed.
inline std::string CanviaMidaJPEG(std::string jpeg, uint16_t amplada, uint16_t alcada)
{
    for (size_t i = 2; i + 9 <= jpeg.size();) {
        const unsigned marca = static_cast<unsigned char>(jpeg[i + 1]);
        const size_t llargada = static_cast<size_t>(static_cast<unsigned char>(jpeg[i + 2])) << 8 |
                                static_cast<unsigned char>(jpeg[i + 3]);
        if (marca >= 0xC0 && marca <= 0xCF && marca != 0xC4 && marca != 0xC8 && marca != 0xCC) {
            jpeg[i + 5] = static_cast<char>(alcada >> 8);
            jpeg[i + 6] = static_cast<char>(alcada & 0xFF);
            jpeg[i + 7] = static_cast<char>(amplada >> 8);
            jpeg[i + 8] = static_cast<char>(amplada & 0xFF);
            break;
        }
        i += 2 + llargada;
    }
    return jpeg;
}
