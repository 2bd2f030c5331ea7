// Small valid DBF tables made in code, for the targets that read a file
// beside a table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

struct CampTaula {
    std::string nom;
    char tipus;
    uint8_t amplada;
};

// A dBASE III table: header, descriptors, 0x0D, records (each given without
// its deletion byte, already of the record's width).
inline std::string BytesTaulaDBF(const std::vector<CampTaula>& camps, const std::vector<std::string>& registres)
{
    size_t llarg = 1;
    for (const CampTaula& c : camps)
        llarg += c.amplada;
    const size_t capcalera = 32 + 32 * camps.size() + 1;
    std::string b(32, '\0');
    b[0] = 3;
    b[1] = 126;
    b[2] = 1;
    b[3] = 1;
    const uint32_t n = static_cast<uint32_t>(registres.size());
    for (int i = 0; i < 4; ++i)
        b[4 + i] = static_cast<char>(n >> (8 * i));
    b[8] = static_cast<char>(capcalera & 0xFF);
    b[9] = static_cast<char>(capcalera >> 8);
    b[10] = static_cast<char>(llarg & 0xFF);
    b[11] = static_cast<char>(llarg >> 8);
    for (const CampTaula& c : camps) {
        std::string d(32, '\0');
        d.replace(0, c.nom.size(), c.nom);
        d[11] = c.tipus;
        d[16] = static_cast<char>(c.amplada);
        b += d;
    }
    b += '\x0D';
    for (const std::string& r : registres)
        b += ' ' + r;
    return b;
}

}  // namespace fuzz
