// Fixtures of the tests of related files and path rewriting: DBF tables made
// in code, and the files of a small map data set.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/ordre_bytes.h"

// A dBASE III table: character fields (name, width), records of cells.
inline std::string TaulaDBFProva(const std::vector<std::pair<std::string, uint8_t>>& camps,
                                 const std::vector<std::vector<std::string>>& registres, uint8_t codi = 0x58)
{
    uint16_t longitud = 1;
    for (const auto& c : camps)
        longitud = static_cast<uint16_t>(longitud + c.second);
    std::string t(32, '\0');
    t[0] = 3;
    t[1] = 101;
    t[2] = 1;
    t[3] = 2;
    EscriuU32LE(t.data() + 4, static_cast<uint32_t>(registres.size()));
    EscriuU16LE(t.data() + 8, static_cast<uint16_t>(32 * camps.size() + 33));
    EscriuU16LE(t.data() + 10, longitud);
    t[29] = static_cast<char>(codi);
    for (const auto& [nom, amplada] : camps) {
        std::string d(32, '\0');
        d.replace(0, nom.size(), nom);
        d[11] = 'C';
        d[16] = static_cast<char>(amplada);
        t += d;
    }
    t += '\r';
    for (const auto& r : registres) {
        t += ' ';
        for (size_t i = 0; i < camps.size(); ++i) {
            std::string cella = i < r.size() ? r[i] : "";
            cella.resize(camps[i].second, ' ');
            t += cella;
        }
    }
    t += '\x1a';
    return t;
}

// A REL of the old form (version 3), without metadata.
inline std::string RELAntic() { return "[VERSIO]\r\nVers=3\r\nSubVers=0\r\n"; }
// A REL of version 4 with the subversion given.
inline std::string REL4(int subversio, const std::string& resta = "")
{
    return "[VERSIO]\r\nVers=4\r\nSubVers=" + std::to_string(subversio) + "\r\n" + resta;
}
