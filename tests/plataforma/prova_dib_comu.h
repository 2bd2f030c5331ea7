// Bitmap files made for the tests, and the outside readers that check them
// (netpbm's bmptopnm and ImageMagick's identify).
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/ordre_bytes.h"
#include "comu/eines_prova.h"

struct OpcionsBMP {
    uint32_t capcalera = 40;  // 12: the old form
    int32_t amplada = 1;
    int32_t alcada = 1;  // below 0: rows from the top
    uint16_t bits = 8;
    std::vector<std::array<uint8_t, 3>> colors;  // the colour table, red green blue
    uint32_t colors_usats = 0;
    uint32_t colors_importants = 0;
    uint32_t compressio = 0;
    std::optional<uint32_t> mida_declarada = std::nullopt;  // the file header's size field; none: the true size
};

// A whole bitmap file; the pixel function gives a colour index, or 0xRRGGBB
// for 24 bits, of the pixel at (x, y) from the top left corner.
inline std::string FesBMP(const OpcionsBMP& o, const std::function<uint32_t(int, int)>& pixel)
{
    std::string cap;
    AfegeixU32LE(cap, o.capcalera);
    if (o.capcalera == 12) {
        AfegeixU16LE(cap, static_cast<uint16_t>(o.amplada));
        AfegeixU16LE(cap, static_cast<uint16_t>(o.alcada));
        AfegeixU16LE(cap, 1);
        AfegeixU16LE(cap, o.bits);
    } else {
        AfegeixU32LE(cap, static_cast<uint32_t>(o.amplada));
        AfegeixU32LE(cap, static_cast<uint32_t>(o.alcada));
        AfegeixU16LE(cap, 1);
        AfegeixU16LE(cap, o.bits);
        AfegeixU32LE(cap, o.compressio);
        AfegeixU32LE(cap, 0);
        AfegeixU32LE(cap, 2835);
        AfegeixU32LE(cap, 2835);
        AfegeixU32LE(cap, o.colors_usats);
        AfegeixU32LE(cap, o.colors_importants);
        cap.resize(o.capcalera, '\0');
    }
    for (const auto& c : o.colors) {
        cap += static_cast<char>(c[2]);
        cap += static_cast<char>(c[1]);
        cap += static_cast<char>(c[0]);
        if (o.capcalera != 12)
            cap += '\0';
    }
    const int alcada = o.alcada < 0 ? -o.alcada : o.alcada;
    const size_t fila = (static_cast<size_t>(o.amplada) * o.bits + 31) / 32 * 4;
    std::string bits;
    for (int i = 0; i < alcada; ++i) {
        const int y = o.alcada < 0 ? i : alcada - 1 - i;
        std::string f(fila, '\0');
        for (int x = 0; x < o.amplada; ++x) {
            const uint32_t v = pixel(x, y);
            if (o.bits >= 8) {
                for (int k = 0; k < o.bits / 8; ++k)
                    f[static_cast<size_t>(x) * (o.bits / 8) + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
            } else {
                const size_t bit = static_cast<size_t>(x) * o.bits;
                f[bit / 8] = static_cast<char>(f[bit / 8] | (v << (8 - o.bits - bit % 8)));
            }
        }
        bits += f;
    }
    std::string fitxer = "BM";
    const uint32_t mida = static_cast<uint32_t>(14 + cap.size() + bits.size());
    AfegeixU32LE(fitxer, o.mida_declarada.value_or(mida));
    AfegeixU32LE(fitxer, 0);
    AfegeixU32LE(fitxer, static_cast<uint32_t>(14 + cap.size()));
    return fitxer + cap + bits;
}

// A grey-and-colour table of n entries.
inline std::vector<std::array<uint8_t, 3>> TaulaColors(size_t n)
{
    std::vector<std::array<uint8_t, 3>> t;
    for (size_t i = 0; i < n; ++i)
        t.push_back(
            {static_cast<uint8_t>(i * 37 + 5), static_cast<uint8_t>(255 - i * 11), static_cast<uint8_t>(i * 3)});
    return t;
}

// bmptopnm's reading of a bitmap as a binary PPM.
inline std::optional<std::string> PPMDeBmptopnm(const std::string& cami)
{
    const std::optional<std::string> pnm = Executa({"bmptopnm", cami});
    return pnm ? Executa({"ppmtoppm"}, *pnm) : std::nullopt;
}
