// The cover picture on any bytes, loaded from its BMP file and painted in a
// window as the installer paints it: a picture that loads is drawn whole
// (every row), and each pixel of a picture with a colour table is one of the
// table's colours, or black for an index past the table.
#include <cstdlib>
#include <span>

#include "fuzz_comu.h"
#include "general/portada.h"
#include "plataforma/dib.h"
#include "plataforma/finestres.h"

namespace {

namespace fs = std::filesystem;

// Pictures past this many pixels are only loaded.
constexpr int64_t MAX_PIXELS = 1 << 14;

// What the window paints, and what the painting answered.
struct Pintura {
    const BlocDIB* imatge = nullptr;
    int files = -1;
};
Pintura pintura;

intptr_t ProcPinta(Finestra f, unsigned m, ParametreW w, ParametreL l)
{
    if (m != WM_PAINT)
        return ProcedimentPerDefecte(f, m, w, l);
    ContextPintura* c = ComencaPintura(f);
    const BlocDIB& b = *pintura.imatge;
    pintura.files = DibuixaDIB(c, 0, 0, DonaAmpladaDIB(b), DonaAlcadaDIB(b), b, DonaBitsDIB(b));
    AcabaPintura(f, c);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "portada");
    fuzz::EscriuFitxer(carpeta / "portada.bmp", fuzz::Text(dades, mida));
    const std::optional<BlocDIB> imatge = CarregaFitxerBMP("C:\\portada\\portada.bmp");
    if (!imatge)
        return 0;
    DescripcioDIB d;
    if (DescriuDIB(std::span<const uint8_t>(*imatge), d) != ErrorDIB::cap)
        return 0;
    const int64_t alcada = d.alcada < 0 ? -d.alcada : d.alcada;
    if (d.amplada * alcada > MAX_PIXELS)
        return 0;

    const fs::path transcripcio = carpeta / "t.txt";
    setenv("ORVALIS_TRANSCRIPCIO", transcripcio.c_str(), 1);
    ReiniciaIU();
    ClasseFinestra classe;
    classe.nom = "portada";
    classe.procediment = ProcPinta;
    RegistraClasseFinestra(classe);
    pintura = Pintura{&*imatge, -1};
    Finestra f = CreaFinestra("portada", "P", 0, 0, 0, static_cast<int>(d.amplada), static_cast<int>(alcada), nullptr,
                              0);
    MostraFinestra(f, SW_SHOW);
    ActualitzaFinestra(f);
    const std::string ppm = fuzz::LlegeixFitxer(transcripcio.string() + ".pintura1.ppm");
    unsetenv("ORVALIS_TRANSCRIPCIO");
    ReiniciaIU();
    VX_COMPROVA(pintura.files == alcada, std::to_string(pintura.files) + " rows drawn of " + std::to_string(alcada));

    // The painting's pixels: P6, its size, 255, then RGB.
    int amplada_ppm = 0, alcada_ppm = 0, maxim = 0, n = 0;
    VX_COMPROVA(std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &amplada_ppm, &alcada_ppm, &maxim, &n) == 3 && maxim == 255,
                "no painting");
    const size_t inici = static_cast<size_t>(n) + 1;
    VX_COMPROVA(ppm.size() == inici + static_cast<size_t>(amplada_ppm) * static_cast<size_t>(alcada_ppm) * 3,
                "a painting of " + std::to_string(ppm.size()) + " bytes");
    if (d.bits_per_pixel == 24)
        return 0;
    std::set<uint32_t> colors{0};
    const size_t entrada = d.forma_antiga ? 3 : 4;
    for (uint32_t i = 0; i < d.colors_taula; ++i) {
        const uint8_t* c = imatge->data() + d.mida_capcalera + i * entrada;
        colors.insert(uint32_t{c[2]} << 16 | uint32_t{c[1]} << 8 | c[0]);
    }
    for (int64_t y = 0; y < std::min<int64_t>(alcada, alcada_ppm); ++y)
        for (int64_t x = 0; x < std::min<int64_t>(d.amplada, amplada_ppm); ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(ppm.data() + inici + (y * amplada_ppm + x) * 3);
            VX_COMPROVA(colors.count(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]),
                        "pixel " + std::to_string(x) + ", " + std::to_string(y) + " is no colour of the table");
        }
    return 0;
}
