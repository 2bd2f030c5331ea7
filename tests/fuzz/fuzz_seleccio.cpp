// Stored selections on any text, over a small table: the conditions read
// evaluate, and the graphic identifiers come back sorted, without repeats
// and within the maximum.
#include "dbf/seleccio.h"
#include "fuzz_comu.h"
#include "taula_dbf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const std::filesystem::path carpeta = fuzz::Arrel() / "drive_c" / "t";
    // Made so that the identifiers need work: 2 comes twice and 7 lies past the maximum of 5 asked
    // for below. One record has no name and another no date, so conditions meet blank cells too.
    static const std::string rius = fuzz::BytesTaulaDBF(
        {{"ID_GRAFIC", 'N', 4}, {"NOM", 'C', 6}, {"CABAL", 'N', 6}, {"DATA", 'D', 8}},
        {"   1Ter     12.520200101", "   2Ebre   300.019991231", "   2Segre   80.1        ", "   7        -1.020001010"});
    fuzz::EscriuFitxer(carpeta / "rius.dbf", rius);
    fuzz::EscriuFitxer(carpeta / "sel.ini", fuzz::Text(dades, mida));

    for (const char* sufix : {"", "_1"}) {
        // The same path holds new text on every run, so each suffix starts from an empty cache.
        ReiniciaCauINI();
        SeleccioCondicions seleccio;
        LlegeixSeleccioCondicions(seleccio, sufix, "SELECCIO", "c:\\t\\sel.ini");
        uint32_t n = 0;
        std::vector<uint32_t> ids;
        // Refusing the selection is a valid outcome for arbitrary text; only a successful one has
        // identifiers to check.
        if (SeleccionaRegistresDBF("c:\\t\\rius.dbf", 5, seleccio, n, ids) != 0)
            continue;
        VX_COMPROVA(n <= ids.size(), std::to_string(n));
        for (uint32_t k = 0; k < n; ++k) {
            VX_COMPROVA(ids[k] <= 5, std::to_string(ids[k]));
            // The strict comparison catches both faults at once: 2, 2 fails as a repeat and 2, 1
            // as disorder.
            VX_COMPROVA(k == 0 || ids[k - 1] < ids[k], "identifiers out of order or repeated");
        }
    }
    ReiniciaCauINI();
    return 0;
}
