// The palette texts of converteix_raster ("I R G B" lines) on any bytes:
// a refusal names one of the text's lines; a palette read, written again in
// index order or backwards, reads back the same and equals itself; with the
// reserved colours it keeps its own first when they all fit; and its text
// read as a colour map gives its distinct colours in index order.
#include <algorithm>
#include <array>

#include "base/cadenes.h"
#include "fuzz_comu.h"
#include "imatges/mapacol.h"

namespace {

// Writes one line per colour from 0 to nombre - 1. With enrere the lines swap places but each
// keeps its own index, so three colours come out as 2, 1, 0 and still describe the same palette.
std::string ComText(const PaletaIndexada& p, bool enrere)
{
    std::vector<std::string> linies;
    for (int i = 0; i < p.nombre; ++i)
        linies.push_back(FormataCadena("%d %u %u %u\n", i, p.colors->Paleta.Canal[0][i],
                                       p.colors->Paleta.Canal[1][i], p.colors->Paleta.Canal[2][i]));
    if (enrere)
        std::reverse(linies.begin(), linies.end());
    std::string text;
    for (const std::string& l : linies)
        text += l;
    return text;
}

size_t Linies(const std::string& text)
{
    const size_t n = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    // The comparison adds one for a last line without a newline: "a\nb" gives 1 + 1 = 2, "a\n"
    // gives 1, and an empty text gives 0, so no refusal of an empty text can pass the check in the
    // caller.
    return n + (!text.empty() && text.back() != '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const std::string text = fuzz::Text(dades, mida);
    PaletaIndexada p;
    const size_t refusada = LlegeixPaletaIndexada(text, p);
    if (refusada != 0) {
        VX_COMPROVA(refusada <= Linies(text), "line " + std::to_string(refusada));
        return 0;
    }
    // Checked before nombre is cast to an unsigned type or bounds a loop, since a negative count
    // would become a huge size.
    VX_COMPROVA(p.nombre >= 0 && p.nombre <= 256, std::to_string(p.nombre));
    const std::vector<uint8_t> triplets = p.Triplets();
    // The comparison of the palette with itself further down passes a bare pointer and nombre, so
    // the three bytes per colour must be there.
    VX_COMPROVA(triplets.size() == 3 * static_cast<size_t>(p.nombre), std::to_string(triplets.size()));
    // The backwards pass shows that the reader places colours by their written index and not by
    // their position in the text.
    for (const bool enrere : {false, true}) {
        PaletaIndexada q;
        VX_COMPROVA(LlegeixPaletaIndexada(ComText(p, enrere), q) == 0, "written, not read back");
        VX_COMPROVA(q.nombre == p.nombre && q.Triplets() == triplets, "read back otherwise");
    }
    VX_COMPROVA(ComparaPaletes(triplets.data(), p.nombre, 0, 0, triplets.data(), p.nombre, 0, 0) == 0,
                "a palette differs from itself");

    std::unique_ptr<PaletaRGBPropia> amb_reservats;
    unsigned nombre = 0;
    VX_COMPROVA(CreaPaletaAmbColorsReservats(amb_reservats, nombre, p.colors->Paleta, p.nombre, 0, 0) == 0 &&
                    amb_reservats,
                "no palette with the reserved colours");
    VX_COMPROVA(nombre <= 256 && nombre >= static_cast<unsigned>(p.nombre), std::to_string(nombre));
    // With 226 colours the 30 extra ones end exactly at 256 and the count must match. With 240
    // they would need 270, so only the range 240 to 256 is required above.
    if (p.nombre + 30 <= 256) {
        VX_COMPROVA(nombre == static_cast<unsigned>(p.nombre) + 30, std::to_string(nombre));
        for (int i = 0; i < p.nombre; ++i)
            for (int k = 0; k < 3; ++k)
                VX_COMPROVA(amb_reservats->Paleta.Canal[k][i] == p.colors->Paleta.Canal[k][i],
                            "colour " + std::to_string(i) + " changed");
    }

    // The same colours through the colour-map reader.
    if (p.nombre == 0)
        return 0;
    const std::filesystem::path cami = fuzz::Arrel() / "paleta.txt";
    fuzz::EscriuFitxer(cami, ComText(p, false));
    // Keeps the first appearance of each colour: A, B, A gives A, B.
    std::vector<std::array<uint8_t, 3>> distints;
    for (int i = 0; i < p.nombre; ++i) {
        const std::array<uint8_t, 3> c = {p.colors->Paleta.Canal[0][i], p.colors->Paleta.Canal[1][i],
                                          p.colors->Paleta.Canal[2][i]};
        if (std::find(distints.begin(), distints.end(), c) == distints.end())
            distints.push_back(c);
    }
    std::FILE* f = std::fopen(cami.c_str(), "rb");
    VX_COMPROVA(f, "the palette written cannot be opened");
    ColorsMapa mapa;
    const int r = LlegeixColorsMapa(f, "paleta.txt", mapa);
    std::fclose(f);
    VX_COMPROVA(r == 0, "the palette is no colour map");
    std::vector<std::array<uint8_t, 3>> llegits;
    for (int i = 0; i < mapa.nombre; ++i)
        llegits.push_back({mapa.Canal[0][i], mapa.Canal[1][i], mapa.Canal[2][i]});
    // Compares order as well as number, so a failure reporting equal counts means a different
    // colour or a different order.
    VX_COMPROVA(llegits == distints, std::to_string(llegits.size()) + " colours, " +
                                         std::to_string(distints.size()) + " distinct");
    return 0;
}
