// PNG rows through the row reader against netpbm's pngtopnm decoding the
// same file to /dev/null, in the same run: the two times and their ratio
// (the reader should stay within 1.2 times pngtopnm). pngtopnm runs as a
// process, so its time includes starting it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imatges/png_vx.h"

// Handed to posix_spawnp, so that pngtopnm starts with this process's environment.
extern char** environ;

namespace {

constexpr unsigned AMPLADA = 4000;
constexpr unsigned ALCADA = 3000;

std::string NomImatge()
{
    // The static makes the image once per process, at the first call, which comes before any
    // timing starts.
    static const std::string nom = [] {
        const std::string n = (std::filesystem::temp_directory_path() / "bench_png_pngtopnm.png").string();
        std::FILE* f = std::fopen(n.c_str(), "wb");
        EscriptorFilesPNG* e = ObreEscriptorFilesPNG(f);
        EscriuCapcaleraPNG(e, AMPLADA, ALCADA);
        std::vector<uint8_t> fila(AMPLADA * 4);
        for (unsigned y = 0; y < ALCADA; ++y) {
            for (unsigned x = 0; x < AMPLADA; ++x) {
                // The product wraps at 32 bits and the shift keeps the top 3 bits, a noise of 0 to
                // 7. At x = 1, y = 0 it is 4, so the pixel is 4, 54, 104. The sum can reach 345,
                // hence the mask.
                const uint32_t soroll = (x * 2654435761u ^ y * 40503u) >> 29;
                for (unsigned k = 0; k < 3; ++k)
                    fila[4 * x + k] = static_cast<uint8_t>((x / 37 + y / 23 + k * 50 + soroll) & 0xFF);
                fila[4 * x + 3] = 255;
            }
            EscriuFilaPNG(e, fila.data());
        }
        // The writer goes first, while the file it writes to is still open.
        TancaEscriptorFilesPNG(e);
        std::fclose(f);
        return n;
    }();
    return nom;
}

// Seconds to open, read and close the whole image, or -1 unless exactly ALCADA rows were read.
double SegonsLector(const std::string& nom)
{
    const auto inici = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(nom.c_str(), "rb");
    LectorFilesPNG* l = ObreLectorFilesPNG(f);
    unsigned files = 0;
    if (l && LlegeixCapcaleraPNG(l) == 0) {
        png_bytep fila = ReservaFilaPNG(l);
        // Stops at the first row that fails; the count then falls short and the result is -1.
        while (files < ALCADA && LlegeixFilaPNG(l, fila) == 0)
            ++files;
        // The row is released through the reader, so it has to go before the reader is closed.
        AlliberaFilaPNG(l, fila);
        TancaLectorFilesPNG(l);
    }
    std::fclose(f);
    if (files != ALCADA)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count();
}

double SegonsPngtopnm(const std::string& nom)
{
    const auto inici = std::chrono::steady_clock::now();
    posix_spawn_file_actions_t accions;
    posix_spawn_file_actions_init(&accions);
    // These opens take place in the child only; this process keeps its own output, and pngtopnm
    // writes no pixels to disk.
    posix_spawn_file_actions_addopen(&accions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&accions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // posix_spawnp wants an array of non-const pointers ended by a null one; it does not change
    // the strings.
    std::vector<char*> argv = {const_cast<char*>("pngtopnm"), const_cast<char*>(nom.c_str()), nullptr};
    pid_t pid = 0;
    // Searches PATH and returns an error number, not -1. A program that cannot be executed may
    // instead show up as exit status 127, which the check after waitpid catches.
    const int r = posix_spawnp(&pid, argv[0], &accions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&accions);
    if (r != 0)
        return -1;
    int estat = 0;
    // Waits for the end, so the time covers the whole decoding, and leaves no zombie behind.
    waitpid(pid, &estat, 0);
    if (!WIFEXITED(estat) || WEXITSTATUS(estat) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count();
}

void BM_FilesPNGContraPngtopnm(benchmark::State& state)
{
    const std::string nom = NomImatge();
    double lector = 0, eina = 0;
    for (auto _ : state) {
        const double a = SegonsLector(nom), b = SegonsPngtopnm(nom);
        // A failed run leaves before its times are added, so -1 never enters the sums.
        if (a < 0 || b < 0) {
            state.SkipWithError(a < 0 ? "rows missing" : "pngtopnm did not run");
            break;
        }
        lector += a;
        eina += b;
        // The benchmark's own time is the reader's alone; pngtopnm's appears only in the counters.
        state.SetIterationTime(a);
    }
    const double n = static_cast<double>(state.iterations());
    // When the first iteration fails eina is still 0 and no counters are set. The ratio is of the
    // sums: 3.0 s against 2.5 s gives 1.2.
    if (n > 0 && eina > 0) {
        state.counters["lector_s"] = lector / n;
        state.counters["pngtopnm_s"] = eina / n;
        state.counters["rati"] = lector / eina;
    }
}

}  // namespace

BENCHMARK(BM_FilesPNGContraPngtopnm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
