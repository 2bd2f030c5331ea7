// Colour palettes on any bytes (byte 0 chooses the form, .p25, .pal, .p65 or
// .dbf, and the flags): what is read, written under another name of the same
// form, reads back the same, and the writer makes nothing but that file.
#include <cmath>
#include <iterator>

#include "dbf/paleta.h"
#include "fuzz_comu.h"

namespace {

const char* const extensions[] = {"p25", "pal", "p65", "dbf"};

bool MateixaClau(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    if (mida < 1)
        return 0;
    const std::string extensio = extensions[dades[0] % std::size(extensions)];
    // Bits 2 to 5 of byte 0: numeric keys, text keys, descriptions, 16 bits.
    const int flags = (dades[0] >> 2) & (PALETA_CLAUS_NUMERIQUES | PALETA_CLAUS_TEXT | PALETA_DESCRIPCIONS |
                                         PALETA_16_BITS);
    const std::filesystem::path c = fuzz::Arrel() / "drive_c";
    std::error_code ec;
    std::filesystem::remove_all(c / "w", ec);
    fuzz::EscriuFitxer(c / "d" / ("p." + extensio), fuzz::Text(dades + 1, mida - 1));
    std::filesystem::create_directories(c / "w");

    PaletaColors p;
    if (LlegeixPaleta("c:\\d\\p." + extensio, p, flags) != 0)
        return 0;
    VX_COMPROVA(p.Marca.size() == p.n_colors, std::to_string(p.n_colors));
    VX_COMPROVA(EscriuPaleta("c:\\w\\q." + extensio, p, flags) == 0, "a palette read is not written");
    const std::set<std::string> escrits = fuzz::Arbre(c / "w");
    VX_COMPROVA(escrits.size() == 1 && *escrits.begin() == "q." + extensio,
                "the writer made " + std::to_string(escrits.size()));

    PaletaColors q;
    VX_COMPROVA(LlegeixPaleta("c:\\w\\q." + extensio, q, flags) == 0, "written, not read back");
    VX_COMPROVA(q.n_colors == p.n_colors, std::to_string(q.n_colors) + " of " + std::to_string(p.n_colors));
    VX_COMPROVA(q.R == p.R && q.G == p.G && q.B == p.B, "8-bit channels");
    VX_COMPROVA(q.R16 == p.R16 && q.G16 == p.G16 && q.B16 == p.B16, "16-bit channels");
    VX_COMPROVA(q.Marca == p.Marca, "marks");
    VX_COMPROVA(q.ClauText == p.ClauText, "text keys");
    VX_COMPROVA(q.Descripcio == p.Descripcio, "descriptions");
    VX_COMPROVA(q.ClauNumerica.size() == p.ClauNumerica.size(), "numeric keys");
    for (size_t i = 0; i < p.ClauNumerica.size(); ++i)
        VX_COMPROVA(MateixaClau(q.ClauNumerica[i], p.ClauNumerica[i]),
                    std::to_string(p.ClauNumerica[i]) + " read back as " + std::to_string(q.ClauNumerica[i]));
    AlliberaPaleta(p, flags);
    AlliberaPaleta(q, flags);
    return 0;
}
