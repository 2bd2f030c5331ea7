// Sorting a 1 000 000-record table on a text key and on a numeric key,
// against sort(1) of the same keys exported as text, in the same run: the
// counters give the ratio.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/tesaurus.h"
#include "general/stb.h"
#include "plataforma/noms.h"

namespace {

namespace fs = std::filesystem;
constexpr uint32_t REGISTRES = 1000000;

struct Temporal {
    fs::path arrel;
    Temporal()
    {
        std::string plantilla = (fs::temp_directory_path() / "vx_bench_XXXXXX").string();
        arrel = mkdtemp(plantilla.data());
        setenv("ORVALIS_IU", "defecte", 1);
        // The table: a 12-character text key and an 'N' 12.3 key.
        std::FILE* f = std::fopen((arrel / "gran.dbf").c_str(), "wb");
        unsigned char h[32] = {3, 124, 1, 1};
        const uint32_t n = REGISTRES;
        const uint16_t lh = 32 * 2 + 33, lr = 1 + 12 + 12;
        std::memcpy(h + 4, &n, 4);
        std::memcpy(h + 8, &lh, 2);
        std::memcpy(h + 10, &lr, 2);
        h[29] = 0x58;
        std::fwrite(h, 1, 32, f);
        unsigned char d[32] = {'T', 'E', 'X', 'T'};
        d[11] = 'C';
        d[16] = 12;
        std::fwrite(d, 1, 32, f);
        unsigned char e[32] = {'V', 'A', 'L', 'O', 'R'};
        e[11] = 'N';
        e[16] = 12;
        e[17] = 3;
        std::fwrite(e, 1, 32, f);
        std::fputc(0x0D, f);
        std::FILE* textos = std::fopen((arrel / "textos.txt").c_str(), "wb");
        std::FILE* valors = std::fopen((arrel / "valors.txt").c_str(), "wb");
        uint64_t x = 88172645463325252ull;
        char registre[32];
        for (uint32_t j = 0; j < n; ++j) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            char text[13];
            for (int k = 0; k < 12; ++k)
                text[k] = static_cast<char>('a' + (x >> (5 * k)) % 26);
            text[12] = 0;
            const double v = static_cast<double>(x % 200000000) / 1000.0 - 100000.0;
            std::snprintf(registre, sizeof registre, " %s%12.3f", text, v);
            std::fwrite(registre, 1, lr, f);
            std::fprintf(textos, "%s\n", text);
            std::fprintf(valors, "%.3f\n", v);
        }
        std::fclose(f);
        std::fclose(textos);
        std::fclose(valors);
        IniciaStb(NomLinuxAPrograma("/proc/self/exe"), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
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

void Ordena(benchmark::State& estat, uint16_t clau)
{
    const std::string font = NomLinuxAPrograma((Carpeta().arrel / "gran.dbf").string());
    const std::string desti = NomLinuxAPrograma((Carpeta().arrel / "ordenada.dbf").string());
    for (auto _ : estat)
        if (OrdenaTaulaDBF(font, 1, {clau}, {0}, 0, desti, 0) != 1)
            estat.SkipWithError("failed");
    estat.SetItemsProcessed(estat.iterations() * int64_t{REGISTRES});
}

void Sort(benchmark::State& estat, const char* fitxer, const char* opcio)
{
    const std::string entrada = (Carpeta().arrel / fitxer).string();
    const std::string sortida = (Carpeta().arrel / "sort.txt").string();
    std::vector<std::string> arguments = {"sort"};
    if (*opcio)
        arguments.push_back(opcio);
    arguments.insert(arguments.end(), {"-o", sortida, entrada});
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("LC_ALL", "C", 1);
    for (auto _ : estat) {
        pid_t pid = 0;
        int estat_fill = 0;
        if (posix_spawnp(&pid, "sort", nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &estat_fill, 0) != pid || !WIFEXITED(estat_fill) || WEXITSTATUS(estat_fill) != 0)
            estat.SkipWithError("sort failed");
    }
    estat.SetItemsProcessed(estat.iterations() * int64_t{REGISTRES});
}

void BM_OrdenaTaulaText(benchmark::State& e) { Ordena(e, 0); }
void BM_SortText(benchmark::State& e) { Sort(e, "textos.txt", ""); }
void BM_OrdenaTaulaNumero(benchmark::State& e) { Ordena(e, 1); }
void BM_SortNumero(benchmark::State& e) { Sort(e, "valors.txt", "-g"); }

BENCHMARK(BM_OrdenaTaulaText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrdenaTaulaNumero)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortNumero)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
