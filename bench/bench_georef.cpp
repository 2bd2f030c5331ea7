// Forward and inverse steps of the projections on a million points: UTM,
// Mercator, Lambert conformal conic and Lambert azimuthal equal-area, all on
// the GRS 1980 ellipsoid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "georef/projeccions.h"

namespace {

constexpr int NOMBRE_PUNTS = 1000000;

DescriptorSistemaReferencia Sistema(const std::string& projeccio, const std::vector<std::pair<std::string, double>>& valors)
{
    DescriptorSistemaReferencia d;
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
    AssignaFuncionsProjeccio(d.Projeccio, &nombre, &parametre);
    for (int32_t i = 0; i < nombre(); ++i) {
        ParametreProjeccio p;
        p.ID_PARPRJ = parametre(&p.Valor, i);
        for (const auto& [nom, valor] : valors)
            if (nom == p.ID_PARPRJ)
                p.Valor = valor;
        d.Projeccio.Parametres.push_back(p);
    }
    d.Projeccio.InicialitzaProjeccio(d);
    return d;
}

// Longitude and latitude in radians around the given centre.
std::vector<double> Punts(double lon0, double lat0, double amplada)
{
    std::mt19937_64 g(42);
    std::uniform_real_distribution<double> u(-amplada / 2, amplada / 2);
    std::vector<double> p(3 * NOMBRE_PUNTS);
    for (int i = 0; i < NOMBRE_PUNTS; ++i) {
        p[3 * i] = (lon0 + u(g)) * GRAUS_A_RADIANS;
        p[3 * i + 1] = (lat0 + u(g)) * GRAUS_A_RADIANS;
        p[3 * i + 2] = 0;
    }
    return p;
}

void Executa(benchmark::State& estat, const DescriptorSistemaReferencia& d, std::vector<double> punts, bool inversa)
{
    std::vector<double> sortida(punts.size());
    if (inversa) {
        for (int i = 0; i < NOMBRE_PUNTS; ++i)
            d.Projeccio.ProjeccioDirecta(d, &sortida[3 * i], &punts[3 * i]);
        punts.swap(sortida);
    }
    const OperacioPas pas = inversa ? d.Projeccio.ProjeccioInversa : d.Projeccio.ProjeccioDirecta;
    std::vector<double> entrada(punts.size());
    for (auto _ : estat) {
        estat.PauseTiming();
        entrada = punts;  // an inverse may leave its input less the false origin
        estat.ResumeTiming();
        int32_t suma = 0;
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
void BM_LambertConicaDirecta(benchmark::State& s) { Executa(s, Sistema("Lambert_Conformal_Conic", LCC), Punts(3, 46.5, 20), false); }
void BM_LambertConicaInversa(benchmark::State& s) { Executa(s, Sistema("Lambert_Conformal_Conic", LCC), Punts(3, 46.5, 20), true); }

const std::vector<std::pair<std::string, double>> LAEA = {{"lambda_0", 10}, {"fi_1", 52}, {"fals_est", 4321000},
                                                          {"fals_nord", 3210000}};
void BM_LambertAzimutalDirecta(benchmark::State& s) { Executa(s, Sistema("Lambert_Azimuthal_Equal_Area", LAEA), Punts(10, 52, 40), false); }
void BM_LambertAzimutalInversa(benchmark::State& s) { Executa(s, Sistema("Lambert_Azimuthal_Equal_Area", LAEA), Punts(10, 52, 40), true); }

}  // namespace

BENCHMARK(BM_UTMDirecta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTMInversa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MercatorDirecta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MercatorInversa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LambertConicaDirecta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LambertConicaInversa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LambertAzimutalDirecta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LambertAzimutalInversa)->Unit(benchmark::kMillisecond);
