// Colours kept in INI and REL files and palettes taken as colour cubes, on
// any bytes (byte 0 chooses the palette's form; then the INI text's length
// in 16 bits, the INI text, and the palette): a colour read from an INI key
// written to another file reads back the same, and so does its text; a
// palette reference copied between two RELs names the same file from the
// destination's folder, and only the destination changes; the cells of a
// palette's cube and of a reduced cube lie inside the cube, and the nearest
// colour found is one of them.
#include <vector>

#include "dbf/paleta.h"
#include "fuzz_comu.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/ini_util.h"

namespace {

namespace fs = std::filesystem;

const char* const extensions[] = {"p25", "pal", "p65", "dbf"};

void RevisaCub(const std::vector<CelaCubColor>& celes, int n)
{
    for (const CelaCubColor& c : celes)
        VX_COMPROVA(c.r < n && c.g < n && c.b < n, std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                                                       std::to_string(c.b) + " in " + std::to_string(n));
}

// The Color_Paleta of a REL made absolute against the REL's folder.
std::string PaletaAbsoluta(const std::string& rel)
{
    std::string valor = LlegeixCadenaINI("COLOR_TEXT", "Color_Paleta", "", 260, rel);
    TreuBlancsExtrems(valor);
    AfegeixAdrecaANom(DonaAdreca(rel), valor, true);
    return valor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    if (mida < 1)
        return 0;
    const std::string extensio = extensions[dades[0] % std::size(extensions)];
    const auto [ini, paleta] = fuzz::DivideixEntrada(dades + 1, mida - 1);
    if (fuzz::TeNul(ini))
        return 0;
    const fs::path c = fuzz::UnitatC();
    fuzz::EscriuFitxer(c / "d" / "oI.rel", ini);
    fuzz::EscriuFitxer(c / "d" / ("p." + extensio), paleta);
    fuzz::NormalitzaINI("c:\\d\\oI.rel");
    const std::map<std::string, std::string> d = fuzz::Contingut(c / "d");

    // Colours of INI keys, written elsewhere and read back.
    BuidaCauINI();
    for (const char* clau : {"Color_Fons", "Color_Text", "Color_Vora"})
        for (const int de_paleta : {0, 1}) {
            uint32_t color = 0x00010203;
            if (LlegeixColorINI("COLOR_TEXT", clau, color, "c:\\d\\oI.rel", de_paleta) != 0)
                continue;
            uint32_t text = ~color;
            VX_COMPROVA(LlegeixTextColor(DonaTextColor(color, true), text, de_paleta) == 0 && text == color,
                        DonaTextColor(color, true));
            VX_COMPROVA(EscriuColorINI("COLOR_TEXT", clau, color, "c:\\w\\c.ini"), "not written");
            uint32_t llegit = ~color;
            VX_COMPROVA(LlegeixColorINI("COLOR_TEXT", clau, llegit, "c:\\w\\c.ini", de_paleta) == 0 && llegit == color,
                        FormataTextColor(color) + " read back as " + FormataTextColor(llegit));
        }

    // The palette reference copied to a REL of another folder.
    fs::create_directories(c / "w" / "x");
    fuzz::EscriuFitxer(c / "w" / "x" / "dI.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n");
    BuidaCauINI();
    if (CopiaPaletaEntreRELs("c:\\w\\x\\dI.rel", "c:\\d\\oI.rel") == 0) {
        BuidaCauINI();
        BuidaCauINI();
        const std::string origen = LlegeixCadenaINI("COLOR_TEXT", "Color_Paleta", "", 260, "c:\\d\\oI.rel");
        // A reference ending in a separator names a folder, no palette: its
        // separator may go when it is made relative.
        if (!EsCadenaEnBlanc(origen) && origen != "<Automatic>" && origen.back() != '\\' && origen.back() != '/' &&
            ExisteixClauINI("COLOR_TEXT", "Color_Paleta", "c:\\w\\x\\dI.rel"))
            VX_COMPROVA(EsElMateixFitxer(PaletaAbsoluta("c:\\w\\x\\dI.rel"), PaletaAbsoluta("c:\\d\\oI.rel")) == 1,
                        PaletaAbsoluta("c:\\w\\x\\dI.rel") + " for " + PaletaAbsoluta("c:\\d\\oI.rel"));
    }
    BuidaCauINI();
    BuidaCauINI();
    VX_COMPROVA(fuzz::Contingut(c / "d") == d, "the source changed: " + fuzz::Diferencies(d, fuzz::Contingut(c / "d")));

    // The palette as colour cubes.
    for (const int n : {8, 256}) {
        const std::optional<std::vector<CelaCubColor>> celes = LlegeixPaletaCub(n, "c:\\d\\p." + extensio);
        if (!celes)
            continue;
        RevisaCub(*celes, n);
        if (!celes->empty()) {
            const int i = DonaIndexColorMesProper(celes->data(), celes->size(), 20, 7, 100, 200);
            VX_COMPROVA(i >= -1 && i < static_cast<int>(celes->size()), std::to_string(i));
        }
        if (n == 8) {
            std::vector<uint32_t> cub(8 * 8 * 8, 0);
            for (const CelaCubColor& cc : *celes)
                cub[(size_t{cc.r} * 8 + cc.g) * 8 + cc.b] += cc.compte;
            if (const std::optional<std::vector<CelaCubColor>> reduit = ReduiColorsCub(cub.data(), 8, nullptr, nullptr)) {
                VX_COMPROVA(reduit->size() <= MAX_CELES_CUB_COLOR, std::to_string(reduit->size()));
                RevisaCub(*reduit, 8);
            }
        }
    }
    return 0;
}
