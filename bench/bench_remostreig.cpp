// The resampler over whole files: bilinear 10 000 x 10 000 bytes to
// 8 000 x 8 000 (1 000 to 800 in the build's quick run). As a user runs it,
// the remostreja tool beside gdalwarp with plain bilinear weights on one
// thread (-r bilinear -wo XSCALE=1 -wo YSCALE=1: no widening of the kernel
// when shrinking), both processes reading and writing raw bytes in /dev/shm
// (the peer's source in GDAL's EHdr form, its output in its ENVI form),
// whose outputs must be the same bytes. Inside the process, the library
// beside a plain C loop of the same mapping and formula, the same bytes
// again. And a reprojection from UTM to geographic with a grid of 16 against
// exact transformation of every cell (nearest neighbour, so that the mapping
// is what is measured).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "georef/cadena_sr.h"
#include "georef/geocentriques.h"
#include "georef/projeccions.h"
#include "plataforma/noms.h"
#include "raster/remostreig.h"

#include "comu_bench.h"

namespace {

namespace fs = std::filesystem;

const int32_t N_FONT = bench::MidaBench(10000, 1000), N_DESTI = bench::MidaBench(8000, 800);

struct Temporal {
    fs::path arrel;
    Temporal()
    {
        const fs::path carpeta = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string plantilla = (carpeta / "vx_bench_XXXXXX").string();
        arrel = mkdtemp(plantilla.data());
        setenv("ORVALIS_SISTEMA", arrel.c_str(), 1);
        setenv("ORVALIS_IU", "defecte", 1);
    }
    ~Temporal()
    {
        std::error_code e;
        fs::remove_all(arrel, e);
    }
    std::string Cami(const char* f) const { return (arrel / f).string(); }
};

Temporal& Carpeta()
{
    static Temporal t;
    return t;
}

uint8_t ValorFont(int64_t c, int64_t r) { return static_cast<uint8_t>((r / 37 + c / 53) % 200 + (c * 7 + r * 13) % 8); }

// A raw header of GDAL's EHdr form for n x n bytes, georeferenced as the
// resampler's envelope 0..n (cell 1, the first centre at 0.5, n - 0.5).
void EscriuCapcaleraEHdr(const fs::path& cami, int32_t n)
{
    std::FILE* f = std::fopen(cami.c_str(), "w");
    std::fprintf(f,
                 "NROWS %d\nNCOLS %d\nNBANDS 1\nNBITS 8\nPIXELTYPE UNSIGNEDINT\nBYTEORDER I\nLAYOUT BIL\n"
                 "ULXMAP 0.5\nULYMAP %d.5\nXDIM 1\nYDIM 1\n",
                 n, n, n - 1);
    std::fclose(f);
}

// The source as a raster file, and the same bytes as the peer's raw image
// (a link) with its header, made once.
void Font()
{
    static const bool fet = [] {
        std::vector<uint8_t> v(static_cast<size_t>(N_FONT) * N_FONT);
        for (int64_t r = 0; r < N_FONT; ++r)
            for (int64_t c = 0; c < N_FONT; ++c)
                v[static_cast<size_t>(r * N_FONT + c)] = ValorFont(c, r);
        std::FILE* f = std::fopen(Carpeta().Cami("font.img").c_str(), "wb");
        std::fwrite(v.data(), 1, v.size(), f);
        std::fclose(f);
        fs::create_hard_link(Carpeta().arrel / "font.img", Carpeta().arrel / "font.bil");
        EscriuCapcaleraEHdr(Carpeta().arrel / "font.hdr", N_FONT);
        return true;
    }();
    (void)fet;
}

ParametresRemostreig Parametres(int32_t n_font, int32_t n_desti)
{
    ParametresRemostreig p;
    p.NomEntrada = NomLinuxAPrograma(Carpeta().Cami("font.img"));
    p.EnvEntrada = {0, static_cast<double>(n_font), 0, static_cast<double>(n_font)};
    p.CostatXEntrada = p.CostatYEntrada = 1;
    p.NColEntrada = p.NFilEntrada = n_font;
    p.TipusCellaEntrada = IMG_BYTE;
    p.NomSortida = NomLinuxAPrograma(Carpeta().Cami("desti.img"));
    p.EnvSortida = p.EnvEntrada;
    p.CostatXSortida = p.CostatYSortida = static_cast<double>(n_font) / n_desti;
    p.NColSortida = p.NFilSortida = n_desti;
    p.TipusCellaSortida = IMG_BYTE;
    p.MetodeInterpolacio = INTERP_BILINEAL;
    return p;
}

// The same cells read and written as plain C would: the whole source read,
// the stretch of each centre, the bilinear formula inlined, rows written.
bool BucleCBilineal()
{
    std::FILE* f = std::fopen(Carpeta().Cami("font.img").c_str(), "rb");
    std::vector<uint8_t> cel(static_cast<size_t>(N_FONT) * N_FONT);
    const bool llegit = f && std::fread(cel.data(), 1, cel.size(), f) == cel.size();
    if (f)
        std::fclose(f);
    if (!llegit)
        return false;
    std::FILE* s = std::fopen(Carpeta().Cami("c.img").c_str(), "wb");
    if (!s)
        return false;
    std::vector<uint8_t> fila(static_cast<size_t>(N_DESTI));
    const double pas = static_cast<double>(N_FONT) / N_DESTI;
    for (int32_t r = 0; r < N_DESTI; ++r) {
        const double y = (r + 0.5) * pas;
        double by = std::floor(y - 0.5);
        by = by < 0 ? 0 : by > N_FONT - 2 ? N_FONT - 2 : by;
        const double dy = y - by - 0.5;
        const uint8_t* f0 = cel.data() + static_cast<size_t>(by) * N_FONT;
        const uint8_t* f1 = f0 + N_FONT;
        for (int32_t c = 0; c < N_DESTI; ++c) {
            const double x = (c + 0.5) * pas;
            double bx = std::floor(x - 0.5);
            bx = bx < 0 ? 0 : bx > N_FONT - 2 ? N_FONT - 2 : bx;
            const double dx = x - bx - 0.5;
            const auto k = static_cast<size_t>(bx);
            const double ul = f0[k], ur = f0[k + 1], ll = f1[k], lr = f1[k + 1];
            const double v = ul + (ur - ul) * dx + (ll - ul) * dy + (ul - ur - ll + lr) * dx * dy;
            fila[static_cast<size_t>(c)] = static_cast<uint8_t>(v + 0.5);
        }
        std::fwrite(fila.data(), 1, fila.size(), s);
    }
    return std::fclose(s) == 0;
}

// As a user runs it: the tool and gdalwarp, both processes.
void BM_RemostrejaContraGdalwarp(benchmark::State& state)
{
    Font();
    const Temporal& t = Carpeta();
    const std::string n = std::to_string(N_FONT), m = std::to_string(N_DESTI);
    bench::Comparacio c;
    c.obra = "bilinear " + n + "² to " + m + "²";
    c.projecte = bench::CostatProces("remostreja", {std::string(VX_BIN_DIR) + "/remostreja", t.Cami("font.img"),
                                                    t.Cami("desti.img"), "--metode", "bilineal", "--mida-origen", n,
                                                    n, "--mida-desti", m, m});
    c.par = bench::CostatProces("gdalwarp", {"gdalwarp", "-q", "-overwrite", "-r", "bilinear", "-wo", "XSCALE=1", "-wo",
                                             "YSCALE=1", "-ts", m, m, "-of", "ENVI", t.Cami("font.bil"),
                                             t.Cami("gdal.raw")});
    c.compara = [&] { return bench::ComparaFitxers(t.arrel / "desti.img", t.arrel / "gdal.raw"); };
    bench::ExecutaComparacio(state, c);
}
BENCHMARK(BM_RemostrejaContraGdalwarp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Inside the process: the library and the plain loop of its formula.
void BM_RemostreigContraBucleC(benchmark::State& state)
{
    Font();
    bench::Comparacio c;
    c.obra = "bilinear " + std::to_string(N_FONT) + "² to " + std::to_string(N_DESTI) + "², in the process";
    c.projecte = bench::CostatDinsProces("RemostrejaRaster", [] {
        ParametresRemostreig p = Parametres(N_FONT, N_DESTI);
        return RemostrejaRaster(p) == 0;
    });
    c.par = bench::CostatDinsProces("plain C loop", BucleCBilineal);
    c.compara = [] { return bench::ComparaFitxers(Carpeta().arrel / "desti.img", Carpeta().arrel / "c.img"); };
    bench::ExecutaComparacio(state, c);
}
BENCHMARK(BM_RemostreigContraBucleC)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- Reprojection: a grid of nodes against exact transformation -----------------------

int32_t GrausARadians(const DescriptorSistemaReferencia&, double* out, double* in)
{
    out[0] = in[0] * GRAUS_A_RADIANS;
    out[1] = in[1] * GRAUS_A_RADIANS;
    out[2] = in[2];
    return 0;
}

DescriptorElipsoide Elipsoide(double a, double rf)
{
    DescriptorElipsoide e;
    const double b = a - a / rf;
    e.SMAJORAXIS = a;
    e.RECFLATT = rf;
    e.SemieixMenor = b;
    e.Excentricitat2 = (a * a - b * b) / (a * a);
    e.SegonaExcentricitat2 = e.Excentricitat2 / (1 - e.Excentricitat2);
    e.Aplanament = 1 / rf;
    e.Excentricitat = std::sqrt(e.Excentricitat2);
    e.Excentricitat4 = e.Excentricitat2 * e.Excentricitat2;
    e.Excentricitat6 = e.Excentricitat2 * e.Excentricitat4;
    e.Excentricitat8 = e.Excentricitat4 * e.Excentricitat4;
    return e;
}

// UTM 31N on ED50 (International 1924, three-parameter shift to WGS 1984).
const DescriptorSistemaReferencia& UTM31()
{
    static const DescriptorSistemaReferencia d = [] {
        DescriptorSistemaReferencia s;
        s.Elipsoide = Elipsoide(6378388, 297);
        s.Datum.ParametresDirectes.DELTA_X = -87;
        s.Datum.ParametresDirectes.DELTA_Y = -98;
        s.Datum.ParametresDirectes.DELTA_Z = -121;
        s.Datum.ParametresInversos.DELTA_X = 87;
        s.Datum.ParametresInversos.DELTA_Y = 98;
        s.Datum.ParametresInversos.DELTA_Z = 121;
        s.Projeccio.ID_PRJ = "UTM";
        OperacioNombreParametresProjeccio nombre = nullptr;
        OperacioParametreProjeccio parametre = nullptr;
        AssignaFuncionsProjeccio(s.Projeccio, &nombre, &parametre);
        for (int32_t i = 0; nombre && i < nombre(); ++i) {
            ParametreProjeccio p;
            p.ID_PARPRJ = parametre(&p.Valor, i);
            if (p.ID_PARPRJ == "zone")
                p.Valor = 31;
            s.Projeccio.Parametres.push_back(p);
        }
        s.Projeccio.NombreParametres = static_cast<uint32_t>(s.Projeccio.Parametres.size());
        s.Projeccio.InicialitzaProjeccio(s);
        return s;
    }();
    return d;
}

void BM_ReprojeccioUTMAGeografiques(benchmark::State& estat)
{
    const int32_t n = bench::MidaBench(2000, 400);
    static const bool fet = [n] {
        std::vector<uint8_t> v(static_cast<size_t>(n) * n);
        for (int64_t r = 0; r < n; ++r)
            for (int64_t c = 0; c < n; ++c)
                v[static_cast<size_t>(r * n + c)] = ValorFont(c, r);
        std::FILE* f = std::fopen(Carpeta().Cami("utm.img").c_str(), "wb");
        std::fwrite(v.data(), 1, v.size(), f);
        std::fclose(f);
        return true;
    }();
    (void)fet;
    const DescriptorSistemaReferencia& utm = UTM31();
    // Geographic degrees on WGS 1984 to UTM on ED50: the chain of a datum change.
    DescriptorSistemaReferencia geo;
    geo.Elipsoide = Elipsoide(6378137, 298.257223563);
    TransformacioSistemesReferencia cadena;
    cadena.PassosInversos[0] = PasTransformacio{&geo, GrausARadians};
    cadena.PassosInversos[1] = PasTransformacio{&geo, PasGeodesiquesAGeocentriquesElipsoide};
    cadena.PassosInversos[2] = PasTransformacio{&utm, PasCanviDatum3ParametresInvers};
    cadena.PassosInversos[3] = PasTransformacio{&utm, PasGeocentriquesAGeodesiquesElipsoide};
    cadena.PassosInversos[4] = PasTransformacio{&utm, utm.Projeccio.ProjeccioDirecta};
    cadena.NombrePassosInversos = 5;
    for (auto _ : estat) {
        ParametresRemostreig p;
        p.NomEntrada = NomLinuxAPrograma((Carpeta().arrel / "utm.img").string());
        p.EnvEntrada = {400000, 460000, 4600000, 4660000};
        p.CostatXEntrada = p.CostatYEntrada = 30;
        p.NColEntrada = p.NFilEntrada = n;
        p.NomSortida = NomLinuxAPrograma((Carpeta().arrel / "geo.img").string());
        p.EnvSortida = {1.8, 2.5, 41.55, 42.1};
        p.NColSortida = p.NFilSortida = n;
        p.CostatXSortida = 0.7 / n;
        p.CostatYSortida = 0.55 / n;
        p.Transformacio = &cadena;
        p.PasMalla = static_cast<uint32_t>(estat.range(0));
        p.MetodeInterpolacio = INTERP_VEI_PROPER;
        if (RemostrejaRaster(p) != 0)
            estat.SkipWithError("reprojection failed");
    }
    estat.SetItemsProcessed(estat.iterations() * int64_t{n} * n);
}
BENCHMARK(BM_ReprojeccioUTMAGeografiques)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
