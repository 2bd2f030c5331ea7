// The resampler over whole files: bilinear 10 000 x 10 000 bytes to
// 8 000 x 8 000, beside a plain C loop of the same mapping and formula and
// ImageMagick's triangle filter on one thread over the same cells; and a
// reprojection from UTM to geographic with a grid of 16 against exact
// transformation of every cell (nearest neighbour, so that the mapping is
// what is measured).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "georef/geocentriques.h"
#include "georef/projeccions.h"
#include "georef/cadena_sr.h"
#include "plataforma/noms.h"
#include "raster/remostreig.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int32_t N_FONT = 10000, N_DESTI = 8000;

struct Temporal {
    fs::path arrel;
    Temporal()
    {
        std::string plantilla = (fs::temp_directory_path() / "vx_bench_XXXXXX").string();
        arrel = mkdtemp(plantilla.data());
    }
    ~Temporal()
    {
        std::error_code e;
        fs::remove_all(arrel, e);
    }
};

Temporal& Carpeta()
{
    static Temporal t;
    return t;
}

uint8_t ValorFont(int64_t c, int64_t r) { return static_cast<uint8_t>((r / 37 + c / 53) % 200 + (c * 7 + r * 13) % 8); }

// The source as a raster file and as a PGM for ImageMagick, made once.
const std::vector<uint8_t>& Font()
{
    static const std::vector<uint8_t> cel = [] {
        std::vector<uint8_t> v(static_cast<size_t>(N_FONT) * N_FONT);
        for (int64_t r = 0; r < N_FONT; ++r)
            for (int64_t c = 0; c < N_FONT; ++c)
                v[static_cast<size_t>(r * N_FONT + c)] = ValorFont(c, r);
        std::FILE* f = std::fopen((Carpeta().arrel / "font.img").c_str(), "wb");
        std::fwrite(v.data(), 1, v.size(), f);
        std::fclose(f);
        f = std::fopen((Carpeta().arrel / "font.pgm").c_str(), "wb");
        std::fprintf(f, "P5\n%d %d\n255\n", N_FONT, N_FONT);
        std::fwrite(v.data(), 1, v.size(), f);
        std::fclose(f);
        return v;
    }();
    return cel;
}

ParametresRemostreig Parametres(int32_t n_font, int32_t n_desti)
{
    ParametresRemostreig p;
    p.NomEntrada = NomLinuxAPrograma((Carpeta().arrel / "font.img").string());
    p.EnvEntrada = {0, static_cast<double>(n_font), 0, static_cast<double>(n_font)};
    p.CostatXEntrada = p.CostatYEntrada = 1;
    p.NColEntrada = p.NFilEntrada = n_font;
    p.TipusCellaEntrada = IMG_BYTE;
    p.NomSortida = NomLinuxAPrograma((Carpeta().arrel / "desti.img").string());
    p.EnvSortida = p.EnvEntrada;
    p.CostatXSortida = p.CostatYSortida = static_cast<double>(n_font) / n_desti;
    p.NColSortida = p.NFilSortida = n_desti;
    p.TipusCellaSortida = IMG_BYTE;
    p.MetodeInterpolacio = INTERP_BILINEAL;
    return p;
}

void BM_RemostreigBilineal(benchmark::State& estat)
{
    Font();
    for (auto _ : estat) {
        ParametresRemostreig p = Parametres(N_FONT, N_DESTI);
        if (RemostrejaRaster(p) != 0)
            estat.SkipWithError("resampling failed");
    }
    estat.SetItemsProcessed(estat.iterations() * int64_t{N_DESTI} * N_DESTI);
}
BENCHMARK(BM_RemostreigBilineal)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same cells read and written as plain C would: the whole source read,
// the stretch of each centre, the bilinear formula inlined, rows written.
void BM_BucleCBilineal(benchmark::State& estat)
{
    Font();
    for (auto _ : estat) {
        std::FILE* f = std::fopen((Carpeta().arrel / "font.img").c_str(), "rb");
        std::vector<uint8_t> cel(static_cast<size_t>(N_FONT) * N_FONT);
        if (std::fread(cel.data(), 1, cel.size(), f) != cel.size())
            estat.SkipWithError("read failed");
        std::fclose(f);
        std::FILE* s = std::fopen((Carpeta().arrel / "c.img").c_str(), "wb");
        std::vector<uint8_t> fila(N_DESTI);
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
        std::fclose(s);
        benchmark::DoNotOptimize(fila.data());
    }
    estat.SetItemsProcessed(estat.iterations() * int64_t{N_DESTI} * N_DESTI);
}
BENCHMARK(BM_BucleCBilineal)->Unit(benchmark::kMillisecond)->UseRealTime();

// ImageMagick on one thread, the same size change with its triangle filter.
void BM_ImageMagickTriangle(benchmark::State& estat)
{
    Font();
    const std::string font = (Carpeta().arrel / "font.pgm").string(), desti = (Carpeta().arrel / "im.pgm").string();
    const std::string mida = std::to_string(N_DESTI) + "x" + std::to_string(N_DESTI) + "!";
    std::vector<std::string> args = {"convert", "-limit", "thread", "1", font, "-filter", "Triangle", "-resize", mida,
                                     desti};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The system policy's memory and disk limits are below this image's
    // pixel cache; a policy of its own lets ImageMagick hold it.
    {
        std::FILE* f = std::fopen((Carpeta().arrel / "policy.xml").c_str(), "w");
        std::fputs("<policymap>\n"
                   "  <policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>\n"
                   "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
                   "  <policy domain=\"resource\" name=\"area\" value=\"1GP\"/>\n"
                   "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
                   "</policymap>\n",
                   f);
        std::fclose(f);
    }
    std::vector<std::string> entorn = {"MAGICK_CONFIGURE_PATH=" + Carpeta().arrel.string()};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("MAGICK_CONFIGURE_PATH=", 0) != 0)
            entorn.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : entorn)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto _ : estat) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "convert", nullptr, nullptr, argv.data(), envp.data()) != 0) {
            estat.SkipWithError("convert is missing");
            break;
        }
        int codi = 0;
        waitpid(pid, &codi, 0);
        if (!WIFEXITED(codi) || WEXITSTATUS(codi) != 0) {
            estat.SkipWithError("convert failed");
            break;
        }
    }
    estat.SetItemsProcessed(estat.iterations() * int64_t{N_DESTI} * N_DESTI);
}
BENCHMARK(BM_ImageMagickTriangle)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    constexpr int32_t n = 2000;
    static const bool fet = [] {
        std::vector<uint8_t> v(static_cast<size_t>(n) * n);
        for (int64_t r = 0; r < n; ++r)
            for (int64_t c = 0; c < n; ++c)
                v[static_cast<size_t>(r * n + c)] = ValorFont(c, r);
        std::FILE* f = std::fopen((Carpeta().arrel / "utm.img").c_str(), "wb");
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
