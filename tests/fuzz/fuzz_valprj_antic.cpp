// The check of the suite's copy of the projection-parameter file, on any
// bytes and any modification time (the input's first byte places the file
// in the configuration folder, the program folder, or one folder for both;
// the next eight give the time in seconds): it is reported exactly when the
// copy it looks at first (the configuration folder's, then the program
// folder's) is older than 12 March 2003, whatever it holds, and nothing is
// written or touched.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "fuzz_comu.h"
#include "georef/cataleg_fitxers.h"
#include "inst_vxr/configuracio.h"

namespace {

namespace fs = std::filesystem;

// 12 March 2003, 00:00:00 UTC.
constexpr int64_t DATA_MINIMA = 1047427200;

// The file with its bytes and time; false when the time cannot be set.
bool Posa(const fs::path& cami, const std::string& bytes, int64_t segons)
{
    fuzz::EscriuFitxer(cami, bytes);
    const struct timespec temps[2] = {{static_cast<time_t>(segons), 0}, {static_cast<time_t>(segons), 0}};
    struct stat s {};
    return utimensat(AT_FDCWD, cami.c_str(), temps, 0) == 0 && stat(cami.c_str(), &s) == 0 &&
           s.st_mtim.tv_sec == segons;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 9)
        return 0;
    const uint8_t on = dades[0];
    uint64_t bits = 0;
    std::memcpy(&bits, dades + 1, 8);
    // From 1601, where the program's file times begin, some four thousand
    // years on.
    const int64_t segons = -11644473600 + static_cast<int64_t>(bits % (uint64_t{1} << 37));
    const std::string bytes = fuzz::Text(dades + 9, mida - 9);
    const fs::path c = fuzz::UnitatC();
    const fs::path cfg = fuzz::CarpetaBuida(c / "cfg"), prog = fuzz::CarpetaBuida(c / "prog");
    const std::string nom =
        std::string(PREFIX_COPIA_SUITE_CATALEG_SR) + TaulaFitxersCatalegSistemesReferencia[FONT_VALPRJ].FitxerFont;
    const bool una_carpeta = on & 4;
    // A second file, a day newer or older, in the other folder.
    const int64_t altre = segons + ((on & 8) ? 86400 : -86400);
    bool vell_cfg = false, vell_prog = false;
    if ((on & 1) && !una_carpeta) {
        if (!Posa(cfg / nom, bytes, segons))
            return 0;
        vell_cfg = segons < DATA_MINIMA;
    }
    if (on & 2) {
        const int64_t t = (on & 1) && !una_carpeta ? altre : segons;
        if (!Posa(prog / nom, bytes, t))
            return 0;
        vell_prog = t < DATA_MINIMA;
    }
    const std::map<std::string, std::string> abans = fuzz::Contingut(cfg), abans_prog = fuzz::Contingut(prog);
    const std::map<std::string, std::string> estat = fuzz::EstatFitxers(cfg), estat_prog = fuzz::EstatFitxers(prog);

    const int r = ComprovaDataValPrj("c:\\prog", una_carpeta ? "c:\\PROG" : "c:\\cfg");
    // With two folders, an old copy in either is reported.
    const bool esperat = vell_cfg || vell_prog;
    VX_COMPROVA(r == (esperat ? 1 : 0),
                "reported " + std::to_string(r) + " for a copy of time " + std::to_string(segons));
    VX_COMPROVA(fuzz::Contingut(cfg) == abans && fuzz::Contingut(prog) == abans_prog, "a file was written");
    VX_COMPROVA(fuzz::EstatFitxers(cfg) == estat && fuzz::EstatFitxers(prog) == estat_prog, "a file was touched");
    return 0;
}
