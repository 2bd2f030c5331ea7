// Forward and inverse steps of the projections on a million points: UTM,
// Mercator, Lambert conformal conic and Lambert azimuthal equal-area, all on
// the GRS 1980 ellipsoid. Then ten million points of UTM 31N to WGS 84
// degrees and back through two transformation chains of the catalogue's
// systems, against PROJ's C API on the same points in the same process (200
// thousand in the build's quick run): a sample agrees within 10^-8 degrees
// on the way and every point within 1 mm back.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "general/stb.h"
#include "georef/cadena_sr.h"
#include "georef/constructor_sr.h"
#include "georef/projeccions.h"
#include "plataforma/noms.h"

#include "comu_bench.h"

namespace {

constexpr int NOMBRE_PUNTS = 1000000;

// Builds a reference system by hand, without the catalogue: ellipsoid constants, then the
// projection's functions, then its parameters, then its initialisation. A name in valors that the
// projection does not have is ignored.
DescriptorSistemaReferencia Sistema(const std::string& projeccio, const std::vector<std::pair<std::string, double>>& valors)
{
    DescriptorSistemaReferencia d;
    // The flattening gives b = 6378137 - 21384.686 = 6356752.314, from which the squared
    // eccentricity is about 0.0066944.
    const double a = 6378137, rf = 298.257222101, b = a - a / rf;
    DescriptorElipsoide& e = d.Elipsoide;
    e.SMAJORAXIS = a;
    e.RECFLATT = rf;
    e.SemieixMenor = b;
    e.Excentricitat2 = (a * a - b * b) / (a * a);
    e.SegonaExcentricitat2 = e.Excentricitat2 / (1 - e.Excentricitat2);
    e.Excentricitat = std::sqrt(e.Excentricitat2);
    e.Excentricitat4 = e.Excentricitat2 * e.Excentricitat2;
    e.Excentricitat6 = e.Excentricitat4 * e.Excentricitat2;
    e.Excentricitat8 = e.Excentricitat4 * e.Excentricitat4;
    d.Projeccio.ID_PRJ = projeccio;
    OperacioNombreParametresProjeccio nombre = nullptr;
    OperacioParametreProjeccio parametre = nullptr;
    // Fills in the two pointers, null until here, that the loop below calls to count and name the
    // parameters.
    AssignaFuncionsProjeccio(d.Projeccio, &nombre, &parametre);
    for (int32_t i = 0; i < nombre(); ++i) {
        ParametreProjeccio p;
        // The call returns the parameter's name and may set its value through the pointer. That
        // value stands unless valors has the same name, as "zone" with 31 for UTM.
        p.ID_PARPRJ = parametre(&p.Valor, i);
        for (const auto& [nom, valor] : valors)
            if (nom == p.ID_PARPRJ)
                p.Valor = valor;
        d.Projeccio.Parametres.push_back(p);
    }
    // Comes last, once the ellipsoid and every parameter are in place.
    d.Projeccio.InicialitzaProjeccio(d);
    return d;
}

// Longitude and latitude in radians around the given centre.
std::vector<double> Punts(double lon0, double lat0, double amplada)
{
    std::mt19937_64 g(42);
    // amplada is the full width in degrees: 6 around longitude 3 gives 0 to 6. The 160 used for
    // Mercator stops at 80 degrees of latitude, short of the poles, where the projection has no
    // finite value.
    std::uniform_real_distribution<double> u(-amplada / 2, amplada / 2);
    std::vector<double> p(3 * NOMBRE_PUNTS);
    for (int i = 0; i < NOMBRE_PUNTS; ++i) {
        p[3 * i] = (lon0 + u(g)) * GRAUS_A_RADIANS;
        p[3 * i + 1] = (lat0 + u(g)) * GRAUS_A_RADIANS;
        p[3 * i + 2] = 0;
    }
    return p;
}

// Times one direction of a projection. The points come by value because the inverse case replaces
// them.
void Executa(benchmark::State& estat, const DescriptorSistemaReferencia& d, std::vector<double> punts, bool inversa)
{
    std::vector<double> sortida(punts.size());
    // An inverse needs projected coordinates, so the points first go through the forward step,
    // outside the timing, and the results become the input.
    if (inversa) {
        for (int i = 0; i < NOMBRE_PUNTS; ++i)
            d.Projeccio.ProjeccioDirecta(d, &sortida[3 * i], &punts[3 * i]);
        punts.swap(sortida);
    }
    const OperacioPas pas = inversa ? d.Projeccio.ProjeccioInversa : d.Projeccio.ProjeccioDirecta;
    std::vector<double> entrada(punts.size());
    for (auto _ : estat) {
        // The copy is kept out of the measured time.
        estat.PauseTiming();
        entrada = punts;  // an inverse may leave its input less the false origin
        estat.ResumeTiming();
        int32_t suma = 0;
        // The returned codes are only added up, to keep the calls from being optimised away.
        for (int i = 0; i < NOMBRE_PUNTS; ++i)
            suma += pas(d, &sortida[3 * i], &entrada[3 * i]);
        benchmark::DoNotOptimize(suma);
        benchmark::DoNotOptimize(sortida.data());
    }
    estat.SetItemsProcessed(estat.iterations() * NOMBRE_PUNTS);
}

void BM_UTMDirecta(benchmark::State& s) { Executa(s, Sistema("UTM", {{"zone", 31}}), Punts(3, 45, 6), false); }
void BM_UTMInversa(benchmark::State& s) { Executa(s, Sistema("UTM", {{"zone", 31}}), Punts(3, 45, 6), true); }
void BM_MercatorDirecta(benchmark::State& s) { Executa(s, Sistema("Mercator", {}), Punts(0, 0, 160), false); }
void BM_MercatorInversa(benchmark::State& s) { Executa(s, Sistema("Mercator", {}), Punts(0, 0, 160), true); }

const std::vector<std::pair<std::string, double>> LCC = {{"lambda_0", 3}, {"fi_0", 46.5}, {"fi_1", 44}, {"fi_2", 49},
                                                         {"fals_est", 700000}, {"fals_nord", 6600000}};
// The 20 degrees around 46.5 cover latitudes 36.5 to 56.5, so the points lie on both sides of the
// parallels 44 and 49.
void BM_LambertConicaDirecta(benchmark::State& s) { Executa(s, Sistema("Lambert_Conformal_Conic", LCC), Punts(3, 46.5, 20), false); }
void BM_LambertConicaInversa(benchmark::State& s) { Executa(s, Sistema("Lambert_Conformal_Conic", LCC), Punts(3, 46.5, 20), true); }

const std::vector<std::pair<std::string, double>> LAEA = {{"lambda_0", 10}, {"fi_1", 52}, {"fals_est", 4321000},
                                                          {"fals_nord", 3210000}};
void BM_LambertAzimutalDirecta(benchmark::State& s) { Executa(s, Sistema("Lambert_Azimuthal_Equal_Area", LAEA), Punts(10, 52, 40), false); }
void BM_LambertAzimutalInversa(benchmark::State& s) { Executa(s, Sistema("Lambert_Azimuthal_Equal_Area", LAEA), Punts(10, 52, 40), true); }

// --- UTM 31N to WGS 84 degrees and back, ours and PROJ's ----------------------

const size_t PUNTS_CADENA = bench::MidaBench<size_t>(10000000, 200000);

// UTM 31N coordinates within 100 km of the central meridian (under 3 degrees
// of longitude) and 0 to 70 degrees north, as (x, y) pairs.
const std::vector<double>& PuntsUTM()
{
    static std::vector<double> p;
    // The points are generated once. Callers that transform in place must copy them, as the
    // reference is to the shared vector.
    if (!p.empty())
        return p;
    std::mt19937_64 g(31);
    std::uniform_real_distribution<double> x(400000, 600000), y(0, 7800000);
    p.resize(2 * PUNTS_CADENA);
    for (size_t i = 0; i < PUNTS_CADENA; ++i) {
        p[2 * i] = x(g);
        p[2 * i + 1] = y(g);
    }
    return p;
}

// The transformations are made from pointers to the two systems. Members are destroyed in reverse
// order, so the transformations go before the systems.
struct CadenesUTM {
    std::unique_ptr<DescriptorSistemaReferencia> utm, ll;
    std::unique_ptr<TransformacioSistemesReferencia> anada, tornada;
};

const CadenesUTM& Cadenes()
{
    static CadenesUTM c;
    // After a failed build anada is still null, so the next call tries again; the caller has to
    // test both transformations.
    if (c.anada)
        return c;
    // Set before the two systems are created by name.
    DirectoriPrograma = NomLinuxAPrograma(VX_BIN_DIR);
    c.utm = CreaDescriptorSistemaReferencia("UTM-31N-WGS84", nullptr, std::nullopt, 1);
    c.ll = CreaDescriptorSistemaReferencia("LatLong-WGS84", nullptr, std::nullopt, 1);
    if (c.utm && c.ll) {
        c.anada = CreaTransformacioSistemesReferencia(c.utm.get(), c.ll.get(), TRANSFORMACIO_DIRECTA);
        c.tornada = CreaTransformacioSistemesReferencia(c.ll.get(), c.utm.get(), TRANSFORMACIO_DIRECTA);
    }
    return c;
}

// Owns a PROJ context and the transformation made in it. pj stays null if PROJ cannot build it, so
// test it before calling Transforma.
struct ProjUTM {
    PJ_CONTEXT* ctx = nullptr;
    PJ* pj = nullptr;
    ProjUTM()
    {
        ctx = proj_context_create();
        PJ* p = proj_create_crs_to_crs(ctx, "EPSG:32631", "EPSG:4326", nullptr);
        if (p) {
            // EPSG:4326 puts latitude first. The normalised copy takes and gives x, y and
            // longitude, latitude, the order used on our side. It is an object of its own, so the
            // first one can be destroyed.
            pj = proj_normalize_for_visualization(ctx, p);
            proj_destroy(p);
        }
    }
    ~ProjUTM()
    {
        proj_destroy(pj);
        proj_context_destroy(ctx);
    }
    void Transforma(std::vector<double>& p, PJ_DIRECTION sentit) const
    {
        // Works in place on x, y pairs: both strides are two doubles, with y starting one double
        // after x. The count is fixed, so p must hold 2 * PUNTS_CADENA values.
        proj_trans_generic(pj, sentit, p.data(), 2 * sizeof(double), PUNTS_CADENA, p.data() + 1, 2 * sizeof(double),
                           PUNTS_CADENA, nullptr, 0, 0, nullptr, 0, 0);
    }
};

// Ours and PROJ's agree within 1 mm and 1e-8 degrees on a sample.
bool Coincideixen(const CadenesUTM& c, const ProjUTM& proj)
{
    // 20,000 values are 10,000 points, so PUNTS_CADENA must not be less than that.
    std::vector<double> nostres(PuntsUTM().begin(), PuntsUTM().begin() + 20000);
    // Full size because Transforma always handles PUNTS_CADENA points; those beyond the sample are
    // zeros and are not compared.
    std::vector<double> seus(PUNTS_CADENA * 2, 0);
    std::copy(nostres.begin(), nostres.end(), seus.begin());
    const uint32_t n = static_cast<uint32_t>(nostres.size() / 2);
    TransformaPunts(*c.anada, nostres.data(), &n, 1);
    proj.Transforma(seus, PJ_FWD);
    // The values are degrees here, and 1e-8 of a degree of latitude is about 1.1 mm on the ground.
    for (size_t i = 0; i < nostres.size(); ++i)
        if (std::fabs(nostres[i] - seus[i]) > 1e-8)
            return false;
    // Each side goes back from its own degrees. The results are metres again, hence the other
    // tolerance.
    TransformaPunts(*c.tornada, nostres.data(), &n, 1);
    proj.Transforma(seus, PJ_INV);
    for (size_t i = 0; i < nostres.size(); ++i)
        if (std::fabs(nostres[i] - seus[i]) > 1e-3)
            return false;
    return true;
}

void BM_UTMGeograficsUTMContraPROJ(benchmark::State& estat)
{
    const CadenesUTM& c = Cadenes();
    if (!c.anada || !c.tornada) {
        estat.SkipWithError("the catalogue's systems could not be built");
        return;
    }
    ProjUTM proj;
    if (!proj.pj) {
        estat.SkipWithError("PROJ could not build EPSG:32631 to EPSG:4326");
        return;
    }
    // Checked on the sample first, so that two chains that disagree are not timed.
    if (!Coincideixen(c, proj)) {
        estat.SkipWithError("ours and PROJ's differ");
        return;
    }
    std::vector<double> nostres, seus;
    const uint32_t n = static_cast<uint32_t>(PUNTS_CADENA);
    bench::Comparacio k;
    k.obra = std::to_string(PUNTS_CADENA) + " points UTM 31N to WGS 84 degrees and back";
    k.projecte = bench::CostatDinsProces("TransformaPunts", [&] {
        TransformaPunts(*c.anada, nostres.data(), &n, 1);
        TransformaPunts(*c.tornada, nostres.data(), &n, 1);
        return true;
    });
    // Both steps overwrite their points, so each run has to start from a new copy of the UTM
    // coordinates.
    k.projecte.prepara = [&] { nostres = PuntsUTM(); };
    k.par = bench::CostatDinsProces("PROJ", [&] {
        proj.Transforma(seus, PJ_FWD);
        proj.Transforma(seus, PJ_INV);
        return true;
    });
    k.par.prepara = [&] { seus = PuntsUTM(); };
    k.compara = [&]() -> std::string {
        // Compares the two round trips with each other, not with the starting points. The negated
        // test also rejects NaN. Values come in pairs, so i = 7 is the y of point 3.
        for (size_t i = 0; i < nostres.size(); ++i)
            if (!(std::fabs(nostres[i] - seus[i]) <= 1e-3))
                return "point " + std::to_string(i / 2) + " comes back elsewhere";
        return {};
    };
    bench::ExecutaComparacio(estat, k);
}

}  // namespace

BENCHMARK(BM_UTMDirecta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTMInversa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MercatorDirecta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MercatorInversa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LambertConicaDirecta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LambertConicaInversa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LambertAzimutalDirecta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LambertAzimutalInversa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTMGeograficsUTMContraPROJ)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
