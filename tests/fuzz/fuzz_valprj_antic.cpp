// The suite's copy of the projection-parameter file on any bytes and any
// modification time (the input's first byte places the file in the
// configuration folder, the program folder, or one folder for both; the next
// eight give the time in seconds; the rest is the file).
// The installer's check: it is reported exactly when the copy it looks at
// first (the configuration folder's, then the program folder's) is older
// than 12 March 2003, whatever it holds, and nothing is written or touched.
// Then the file as the reference-system catalogue reads it, in the program
// folder: a projection of each kind the catalogue holds takes every value
// the file gives in its section for a parameter (as the INI layer reads the
// key) that is a finite number, and holds no other NaN or infinity than the
// "auto" of a UTM zone or hemisphere; the systems built on it are described
// and take points through their chains; nothing in the program folder
// changes.
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "fuzz_comu.h"
#include "general/ini.h"
#include "georef/cataleg_fitxers.h"
#include "georef/cataleg_sr.h"
#include "georef/constructor_sr.h"
#include "georef/descripcio_sr.h"
#include "inst_vxr/configuracio.h"
#include "transformacions_sr.h"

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

// A system of each projection the catalogue holds, with its projection and
// the section of the file that holds its values.
struct SistemaCataleg {
    const char* id;
    const char* projeccio;
    const char* seccio;
};
constexpr SistemaCataleg SISTEMES[] = {
    {"UTM-31N-ETRS89", "UTM", "UTM:31N"},
    {"BNG-OSGB36", "Transverse_Mercator", "Transverse_Mercator:BNG"},
    {"Mercator-WGS84", "Mercator", "Mercator:WGS84-Mon"},
    {"PseudoMercator-WGS84", "Mercator", "Mercator:PseudoMercator"},
    {"EASE2-Global-WGS84", "Cylindrical_Equal_Area", "Cylindrical_Equal_Area:EASE2-Global"},
    {"EASE-Global-Esfera", "Cylindrical_Equal_Area", "Cylindrical_Equal_Area:EASE-Global"},
    {"Equidistant-Mon-Esfera", "Cylindrical_Equidistant", "Cylindrical_Equidistant:Mon"},
    {"LCC-Europa-ETRS89", "Lambert_Conformal_Conic", "Lambert_Conformal_Conic:ETRS-LCC"},
    {"LAEA-Europa-ETRS89", "Lambert_Azimuthal_Equal_Area", "Lambert_Azimuthal_Equal_Area:ETRS-LAEA"},
    {"EASE2-Nord-WGS84", "Lambert_Azimuthal_Equal_Area", "Lambert_Azimuthal_Equal_Area:EASE2-Nord"},
    {"LAEA-EUA-Esfera", "Lambert_Azimuthal_Equal_Area", "Lambert_Azimuthal_Equal_Area:EUA-Atles"},
    {"Alaska1-NAD83", "Oblique_Mercator", "Oblique_Mercator:Alaska1"},
    {"Albers-EUA-Esfera", "Albers_Equal_Area_Conic", "Albers_Equal_Area_Conic:EUA-Esfera"},
    {"AzEq-PolNord-Esfera", "Azimuthal_Equidistant", "Azimuthal_Equidistant:PolNord"},
    {"Sinusoidal-Mon-Esfera", "Sinusoidal", "Sinusoidal:Mon"},
    {"Goode-Mon-Esfera", "Goode_Homolosine", "Goode_Homolosine:Interromput"},
    {"Geoestacionari-75W", "Geostationary", "Geostationary:75W"},
};

bool MateixValor(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The catalogue reads the copy as the suite's own in the program folder.
void LlegeixComElCataleg(const std::string& bytes)
{
    const fs::path& programa = fuzz::CarpetaProgramaPropia();
    const std::string nom =
        std::string(PREFIX_COPIA_SUITE_CATALEG_SR) + TaulaFitxersCatalegSistemesReferencia[FONT_VALPRJ].FitxerFont;
    fuzz::EscriuFitxer(programa / nom, bytes);
    const std::string fitxer = fuzz::Programa(programa / nom);
    ReiniciaCatalegSistemaReferencia();
    const std::map<std::string, std::string> abans = fuzz::EstatFitxers(programa);
    for (const SistemaCataleg& s : SISTEMES) {
        DescriptorProjeccio p;
        CreaDescriptorProjeccio(p, std::string(s.projeccio), std::string(s.seccio), std::nullopt, std::nullopt);
        VX_COMPROVA(p.Parametres.size() == p.NombreParametres, s.id);
        for (const ParametreProjeccio& parametre : p.Parametres) {
            // A NaN or an infinity would carry into every coordinate.
            VX_COMPROVA(std::isfinite(parametre.Valor) || (std::string(s.projeccio) == "UTM" && parametre.Valor == -INFINITY),
                        std::string(s.id) + " " + parametre.ID_PARPRJ + " " + std::to_string(parametre.Valor));
            // The zone and hemisphere of UTM take words of their own.
            if (std::string(s.projeccio) == "UTM" && parametre.ID_PARPRJ != "c_tissot")
                continue;
            const std::string text = GPPS_QL(s.seccio, parametre.ID_PARPRJ, MARCA_CLAU_INI_ABSENT, 256, fitxer);
            double valor = 0;
            // A value longer than a catalogue cell is cut; such are left out.
            // A text that reads as no finite number gives no value.
            if (text == MARCA_CLAU_INI_ABSENT || text.size() > 200 || std::sscanf(text.c_str(), "%lf", &valor) != 1 ||
                !std::isfinite(valor))
                continue;
            VX_COMPROVA(MateixValor(parametre.Valor, valor), std::string(s.id) + " " + parametre.ID_PARPRJ + "=" + text +
                                                                 " read as " + std::to_string(parametre.Valor));
        }
        std::unique_ptr<DescriptorSistemaReferencia> sistema =
            CreaDescriptorSistemaReferencia(std::string(s.id), nullptr, std::nullopt, 0);
        if (!sistema)
            continue;
        VX_COMPROVA(DescriuSistemaReferencia(*sistema, 7).has_value(), s.id);
        fuzz::ComprovaTransformacions(*sistema, nullptr);
    }
    VX_COMPROVA(fuzz::EstatFitxers(programa) == abans, "the program folder changed");
    // The build's copy back for the next input.
    std::error_code ec;
    fs::copy_file(fuzz::CarpetaBinaris() / nom, programa / nom, fs::copy_options::overwrite_existing, ec);
    ReiniciaCatalegSistemaReferencia();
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
    PosaJocsCaracPerDefecte("1252", "1252");
    LlegeixComElCataleg(bytes);
    return 0;
}
