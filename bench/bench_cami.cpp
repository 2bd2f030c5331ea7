// Path splitting and joining against a plain std::string split of the same
// paths, to see what the Windows path rules cost.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "general/cami.h"

namespace {

// The five shapes a Windows path can take here: drive, UNC, forward slashes, drive-relative and
// bare name. One timed iteration goes through the whole list, so a reported time is for five
// paths.
const std::vector<std::string> CAMINS = {
    R"(C:\Orvalis\Dades\Mapes\catalunya\comarques.vxm)",
    R"(\\servidor\dades\raster\ortofoto_25cm\full_289-2-1.img)",
    "c:/orvalis/simbols/punts.dbf",
    R"(D:relatiu\capa.rel)",
    "nom_sense_directori.pal",
};

void PartitSimple(benchmark::State& estat)
{
    for (auto _ : estat)
        for (const std::string& c : CAMINS) {
            // The colon counts as a separator so that "D:capa.rel" would also split. In
            // "D:relatiu\capa.rel" the backslash at index 9 is the last match, and substr(10)
            // gives "capa.rel".
            size_t p = c.find_last_of("\\/:");
            // The bare name has no separator and takes the npos branch, which copies the whole
            // string.
            benchmark::DoNotOptimize(p == std::string::npos ? c : c.substr(p + 1));
        }
}
BENCHMARK(PartitSimple);

void NomSenseAdreca(benchmark::State& estat)
{
    for (auto _ : estat)
        for (const std::string& c : CAMINS)
            benchmark::DoNotOptimize(DonaNomSenseAdreca(c));
}
BENCHMARK(NomSenseAdreca);

void UnioSimple(benchmark::State& estat)
{
    const std::string directori = R"(C:\Orvalis\Dades\Mapes)";
    for (auto _ : estat) {
        std::string nom = directori + "\\" + "comarques.vxm";
        benchmark::DoNotOptimize(nom);
    }
}
BENCHMARK(UnioSimple);

void AdrecaANom(benchmark::State& estat)
{
    const std::string directori = R"(C:\Orvalis\Dades\Mapes)";
    for (auto _ : estat) {
        // Both names are set again inside the loop, so each call starts from the same text
        // whatever an earlier call did to it.
        std::string nom = "comarques.vxm";
        benchmark::DoNotOptimize(AfegeixAdrecaANom(directori, nom, true));
        nom = R"(..\..\Simbols\punts.dbf)";
        benchmark::DoNotOptimize(AfegeixAdrecaANom(directori, nom, true));
    }
}
BENCHMARK(AdrecaANom);

void CamiRelatiu(benchmark::State& estat)
{
    const std::string base = R"(C:\Orvalis\Dades\Mapes\catalunya)";
    for (auto _ : estat) {
        std::string cami = R"(C:\Orvalis\Dades\Raster\ortofoto\full.img)";
        benchmark::DoNotOptimize(DonaCamiRelatiu(base, cami));
    }
}
BENCHMARK(CamiRelatiu);

}  // namespace
