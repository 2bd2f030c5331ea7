// converteix_raster beside the outside program that does the same work on the
// same 8000 x 8000 image, in the same run: JPEG decoding (djpeg) and encoding
// (cjpeg), PNG decoding (pngtopnm), GIF decoding (gif2rgb) and three byte
// bands written as one JPEG (cjpeg on the interleaved image); and a JPEG of
// one pixel, where only the start-up of each program counts (500 x 500 in
// the build's quick run). Both run as processes writing a file of the same
// format, which must hold the same bytes (the GIF's pixels the same, after
// the header the tool writes and gif2rgb does not). The files live
// in /dev/shm where there is one, so that the times are of the work and not
// of the disk. Beside them, the opening of the catalogue that each tool
// makes at its start.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "general/stb.h"
#include "plataforma/noms.h"

#include "comu_bench.h"

namespace fs = std::filesystem;

namespace {

const unsigned COSTAT = bench::MidaBench(8000u, 500u);

struct Entorn : bench::CarpetaBench {
    bool correcte = false;
    std::string Cami(const std::string& f) const { return (arrel / f).string(); }
    std::string Nom(const std::string& f) const { return NomLinuxAPrograma(Cami(f)); }
};

std::string Eina() { return std::string(VX_BIN_DIR) + "/converteix_raster"; }

// The bands and their REL, a PPM of the same pixels, a PGM, and the JPEG,
// PNG and GIF files the tool makes of them.
Entorn& DonaEntorn()
{
    static Entorn e;
    static const bool preparat = [] {
        const fs::path carpeta = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string plantilla = (carpeta / "vx_bench_XXXXXX").string();
        e.arrel = mkdtemp(plantilla.data());
        setenv("ORVALIS_SISTEMA", e.arrel.c_str(), 1);
        setenv("ORVALIS_IU", "defecte", 1);
        IniciaStb(NomLinuxAPrograma(fs::read_symlink("/proc/self/exe").string()),
                  MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
        if (!bench::EscriuImatgeIBandes(e.arrel, COSTAT))
            return true;
        // One pixel: the fixed start-up cost alone.
        {
            std::ofstream ppm(e.arrel / "pixel.ppm", std::ios::binary);
            ppm << "P6\n1 1\n255\n" << std::string(3, '\x80');
        }
        // The green band as a grey image, for the GIF.
        {
            std::ofstream pgm(e.arrel / "gris.pgm", std::ios::binary);
            std::ifstream verd(e.arrel / "g.img", std::ios::binary);
            pgm << "P5\n" << COSTAT << " " << COSTAT << "\n255\n" << verd.rdbuf();
        }
        e.correcte = bench::ExecutaSenseSortida({Eina(), "escriu", "jpeg", e.Cami("font.jpg"), e.Cami("font.ppm")}) == 0 &&
                     bench::ExecutaSenseSortida({Eina(), "escriu", "png", e.Cami("font.png"), e.Cami("font.ppm")}) == 0 &&
                     bench::ExecutaSenseSortida({Eina(), "escriu", "gif", e.Cami("font.gif"), e.Cami("gris.pgm")}) == 0;
        return true;
    }();
    (void)preparat;
    return e;
}

struct Cas {
    const char* nom;
    std::vector<std::string> eina;
    std::vector<std::string> par;
    std::string sortida_par;  // the peer's standard output, when it writes there
    std::string sortida_eina = "eina.out";
    bool sense_capcalera = false;  // the peer writes the pixels alone
};

Cas DonaCas(const Entorn& e, int i)
{
    const std::string f = e.Cami("font."), eina = e.Cami("eina.out"), par = e.Cami("par.out");
    switch (i) {
    case 0: return {"djpeg", {Eina(), "llegeix", f + "jpg", eina}, {"djpeg", "-pnm", "-outfile", par, f + "jpg"}, {}};
    case 1:
        return {"cjpeg", {Eina(), "escriu", "jpeg", eina, f + "ppm"},
                {"cjpeg", "-quality", "75", "-outfile", par, f + "ppm"}, {}};
    case 2: return {"pngtopnm", {Eina(), "llegeix", f + "png", eina}, {"pngtopnm", f + "png"}, par};
    case 3:
        return {"gif2rgb", {Eina(), "llegeix", f + "gif", eina}, {"gif2rgb", "-1", "-o", par, f + "gif"}, {},
                "eina.out", true};
    case 5:
        return {"cjpeg_1x1", {Eina(), "escriu", "jpeg", eina, e.Cami("pixel.ppm")},
                {"cjpeg", "-quality", "75", "-outfile", par, e.Cami("pixel.ppm")}, {}};
    default:
        // The JPEG alone, as cjpeg writes it: no description beside it.
        return {"cjpeg_bandes",
                {Eina(), "a-jpeg", e.Cami("eina.jpg"), e.Cami("r.img"), e.Cami("g.img"), e.Cami("b.img"), "--flags",
                 "0x48"},
                {"cjpeg", "-quality", "75", "-outfile", par, f + "ppm"}, {}, "eina.jpg"};
    }
}

// Empty when the tool's output holds the peer's bytes (after its PNM
// header, where the peer writes the pixels alone).
std::string ComparaSortides(const Entorn& e, const Cas& c)
{
    const fs::path eina = e.arrel / c.sortida_eina, par = e.arrel / "par.out";
    if (!c.sense_capcalera)
        return bench::ComparaFitxers(eina, par);
    auto a = bench::BytesFitxer(eina);
    const auto b = bench::BytesFitxer(par);
    if (!a || !b)
        return "an output cannot be read";
    const size_t inici = bench::IniciPixelsPNM(*a);
    if (inici == std::string::npos || a->compare(inici, std::string::npos, *b) != 0)
        return "the pixels differ";
    return {};
}

void BM_ConverteixRasterContraPar(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    if (!e.correcte) {
        state.SkipWithError("the input images could not be made");
        return;
    }
    const Cas cas = DonaCas(e, static_cast<int>(state.range(0)));
    bench::Comparacio c;
    c.obra = cas.nom;
    if (state.range(0) != 5)
        c.obra += " " + std::to_string(COSTAT) + "²";
    c.projecte = bench::CostatProces("converteix_raster", cas.eina);
    c.par = bench::CostatProces(cas.par[0], cas.par, "/dev/null",
                                cas.sortida_par.empty() ? "/dev/null" : cas.sortida_par);
    c.compara = [&] { return ComparaSortides(e, cas); };
    bench::ExecutaComparacio(state, c);
}

// What a tool pays at its start for its messages: the catalogue opened in
// Catalan and switched to English (two readings), beside the catalogue opened
// in English straight away (one).
void BM_CatalegEnAngles(benchmark::State& state)
{
    const std::string programa = NomLinuxAPrograma(fs::read_symlink("/proc/self/exe").string());
    const int flags = MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT;
    const bool directe = state.range(0) != 0;
    state.SetLabel(directe ? "IniciaStbEnIdioma" : "IniciaStb+CanviaIdiomaStb");
    for (auto _ : state) {
        const int r = directe ? IniciaStbEnIdioma(programa, flags, IDIOMA_ANGLES)
                              : (IniciaStb(programa, flags) != 0 ? 1 : CanviaIdiomaStb(IDIOMA_ANGLES));
        if (r != 0 || DonaIdiomaStb() != IDIOMA_ANGLES) {
            state.SkipWithError("the catalogue beside the benchmark could not be opened in English");
            break;
        }
    }
    FinalitzaStb();
}

}  // namespace

BENCHMARK(BM_CatalegEnAngles)->ArgName("directe")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// 0 JPEG decoding, 1 JPEG encoding, 2 PNG decoding, 3 GIF decoding, 4 three
// bands to one JPEG, 5 JPEG encoding of one pixel (the start-up of each).
BENCHMARK(BM_ConverteixRasterContraPar)
    ->ArgName("cas")
    ->DenseRange(0, 5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
