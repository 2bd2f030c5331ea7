// Point and arc files on any bytes (byte 0 chooses which, and whether a node
// or polygon file names the arcs), read by name: the Z ranges, the
// envelope and the header flag. A file whose ranges are repaired then
// agrees with itself and is repaired no more; the flag set reads back set
// and changes only the header's flag byte; a check that fails or finds
// nothing to repair leaves the file byte for byte, a repair leaves its header
// and records so; nothing else is written.
#include <cstring>

#include "dbf/envolupant.h"
#include "fuzz_comu.h"
#include "geometry/libtop.h"

namespace fs = std::filesystem;

namespace {

const char* const noms[] = {"c:\\v\\f.pnt", "c:\\v\\f.arc", "c:\\v\\f.nod", "c:\\v\\f.pol"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 1)
        return 0;
    const uint8_t tria = dades[0];
    const std::string nom = noms[tria % std::size(noms)];
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "v");
    const bool punts = tria % 4 == 0;
    const fs::path geometria = carpeta / (punts ? "f.pnt" : "f.arc");
    const std::string bytes = fuzz::Text(dades + 1, mida - 1);
    fuzz::EscriuFitxer(geometria, bytes);
    if (tria % 4 == 3)
        fuzz::EscriuFitxer(carpeta / "f.dvp", "file title  : Polygons\r\nARC source  : f.arc\r\n");
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);

    double minim = 0, maxim = 0;
    const int rang = DonaRangZFitxer(nom, minim, maxim);
    VX_COMPROVA(rang >= 0, std::to_string(rang));
    Envolupant env;
    VX_COMPROVA(LlegeixEnvolupantFitxerVector(fuzz::Programa(geometria), env) == (bytes.size() >= 40 ? 0 : 1),
                "the envelope of a file of " + std::to_string(bytes.size()) + " bytes");
    const int indicador = DonaIndicadorCapcaleraVector(nom);
    VX_COMPROVA(indicador == 0 || indicador == 0x10, std::to_string(indicador));

    double cmin = 0, cmax = 0, dmin = 0, dmax = 0;
    const int comprovat = ComprovaRangsZ(nom, &cmin, &cmax, &dmin, &dmax, false);
    VX_COMPROVA(comprovat >= 0 && comprovat <= 3, std::to_string(comprovat));
    std::map<std::string, std::string> ara = fuzz::Contingut(carpeta);
    VX_COMPROVA(ara == abans, "reading changed the folder: " + fuzz::Diferencies(abans, ara));

    if (tria & 0x80) {
        const int reparat = ComprovaRangsZ(nom, &cmin, &cmax, &dmin, &dmax, true);
        VX_COMPROVA(reparat == comprovat, "checked " + std::to_string(comprovat) + ", repaired " + std::to_string(reparat));
        ara = fuzz::Contingut(carpeta);
        // A node file's ranges are read through the arcs and repaired in
        // none; through a polygon file only the arcs' own ranges are, not the
        // file's (which stays told, as 1).
        if (reparat == 0 || reparat == 3 || tria % 4 == 2) {
            VX_COMPROVA(ara == abans, "nothing to repair, but the folder changed: " + fuzz::Diferencies(abans, ara));
        } else {
            ara.erase(geometria.filename().string());
            std::map<std::string, std::string> resta = abans;
            resta.erase(geometria.filename().string());
            VX_COMPROVA(ara == resta, "a repair changed another file: " + fuzz::Diferencies(resta, ara));
            const std::string reparats = fuzz::LlegeixFitxer(geometria);
            // A repair writes Z ranges only: the header and the records it
            // read stay byte for byte.
            uint32_t n = 0;
            std::memcpy(&n, bytes.data() + 40, 4);
            const uint64_t fi_registres = 48 + uint64_t{n} * (punts ? 16 : 56);
            VX_COMPROVA(reparats.size() == bytes.size() && reparats.compare(0, fi_registres, bytes, 0, fi_registres) == 0,
                        "a repair wrote into the header or the records");
            const int despres = ComprovaRangsZ(nom, &cmin, &cmax, &dmin, &dmax, false);
            VX_COMPROVA(despres == 0 || (tria % 4 == 3 && despres == 1),
                        "repaired, but it still differs: " + std::to_string(despres));
            VX_COMPROVA(ComprovaRangsZ(nom, &cmin, &cmax, &dmin, &dmax, true) == despres &&
                            fuzz::LlegeixFitxer(geometria) == reparats,
                        "repaired twice, it changed");
        }
    } else if (tria & 0x40) {
        const int marcat = MarcaIndicadorCapcaleraVector(fuzz::Programa(geometria));
        const std::string despres = fuzz::LlegeixFitxer(geometria);
        if (marcat != 0) {
            VX_COMPROVA(despres == bytes, "not marked, but changed");
        } else {
            VX_COMPROVA(DonaIndicadorCapcaleraVector(fuzz::Programa(geometria)) == 0x10, "marked, but not read");
            VX_COMPROVA(despres.size() == bytes.size() && despres.substr(0, 7) == bytes.substr(0, 7) &&
                            despres.substr(8) == bytes.substr(8),
                        "marking changed more than the flag");
        }
    }
    return 0;
}
