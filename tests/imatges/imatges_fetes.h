// Image files made in code for the tests: PNG chunks and headers (a length
// may lie), and JPEG 2000 codestreams whose header says any size, tiles and
// bands, alone or in JP2 boxes.
#pragma once
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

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
