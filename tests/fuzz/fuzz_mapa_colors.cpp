// Colour-map files on any bytes (a GIF's colour table, a PPM image, a text
// palette): the map holds 1 to 256 colours, and its distinct colours, written
// again as a text palette and as a raw PPM, read back the same, in the same
// order.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "fuzz_comu.h"
#include "imatges/mapacol.h"

namespace {

using Colors = std::vector<std::array<uint8_t, 3>>;

// The map read into a decompression object that only carries it.
struct Mapa {
    GestorErrorsJPEG gestor{};
    jpeg_decompress_struct d{};
    int nombre = 0;
    uint8_t colors[256][3] = {};
};

int LlegeixMapa(Mapa* m, std::FILE* f)
{
    if (setjmp(m->gestor.PuntRecuperacio)) {
        jpeg_destroy_decompress(&m->d);
        return 1;
    }
    m->gestor.PuntRecuperacioActiu = true;
    CreaObjecteDescompressioJPEG(&m->d, &m->gestor, nullptr);
    LlegeixFitxerMapaColors(&m->d, f);
    m->nombre = m->d.actual_number_of_colors;
    for (int i = 0; i < m->nombre && i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            m->colors[i][k] = m->d.colormap[k][i];
    m->gestor.PuntRecuperacioActiu = false;
    jpeg_destroy_decompress(&m->d);
    return 0;
}

std::optional<Colors> Llegeix(const std::filesystem::path& cami)
{
    std::FILE* f = std::fopen(cami.c_str(), "rb");
    if (!f)
        return std::nullopt;
    auto m = std::make_unique<Mapa>();
    const int r = LlegeixMapa(m.get(), f);
    std::fclose(f);
    if (r != 0)
        return std::nullopt;
    VX_COMPROVA(m->nombre >= 1 && m->nombre <= 256, std::to_string(m->nombre));
    Colors c;
    for (int i = 0; i < m->nombre; ++i)
        c.push_back({m->colors[i][0], m->colors[i][1], m->colors[i][2]});
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const std::filesystem::path cami = fuzz::Arrel() / "mapa";
    fuzz::EscriuFitxer(cami, fuzz::Text(dades, mida));
    const std::optional<Colors> mapa = Llegeix(cami);
    if (!mapa)
        return 0;
    // A sample past 255 is kept as its low byte without being taken for a
    // colour already held: the map may hold a colour twice.
    Colors distints;
    for (const auto& c : *mapa)
        if (std::find(distints.begin(), distints.end(), c) == distints.end())
            distints.push_back(c);

    std::string text, ppm = "P6\n" + std::to_string(distints.size()) + " 1\n255\n";
    for (size_t i = 0; i < distints.size(); ++i) {
        const auto& c = distints[i];
        text += std::to_string(i) + " " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " +
                std::to_string(c[2]) + "\n";
        ppm.append(reinterpret_cast<const char*>(c.data()), 3);
    }
    for (const std::string& escrit : {text, ppm}) {
        fuzz::EscriuFitxer(cami, escrit);
        const std::optional<Colors> llegit = Llegeix(cami);
        VX_COMPROVA(llegit && *llegit == distints, escrit.substr(0, 2) + ": " + std::to_string(distints.size()));
    }
    return 0;
}
