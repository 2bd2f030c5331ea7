// Helpers the benchmarks share: running an outside program for comparison,
// and writing a large DBF table fast (header by the library, records raw).
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dbf/bandes.h"
#include "dbf/f_dbf.h"
#include "docrel/metadata.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

extern char** environ;

namespace bench {

// Runs a program found on PATH with its output dropped: its exit code, or -1.
inline int ExecutaSenseSortida(const std::vector<std::string>& arguments)
{
    posix_spawn_file_actions_t accions;
    posix_spawn_file_actions_init(&accions);
    posix_spawn_file_actions_addopen(&accions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int resultat = posix_spawnp(&pid, argv[0], &accions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&accions);
    if (resultat != 0)
        return -1;
    int estat = 0;
    waitpid(pid, &estat, 0);
    return WIFEXITED(estat) ? WEXITSTATUS(estat) : -1;
}

// The time, the processor time and the peak resident memory (KB) of one run
// of a program.
struct Execucio {
    double segons = -1;  // -1 when it did not run or failed
    double segons_cpu = 0;
    long memoria_kb = 0;
};

// Runs a program (a path, or a name found on PATH) reading the file entrada,
// its output to the file sortida (dropped by default).
inline Execucio MesuraExecucio(const std::vector<std::string>& arguments, const std::string& entrada,
                               const std::string& sortida = "/dev/null")
{
    const auto inici = std::chrono::steady_clock::now();
    posix_spawn_file_actions_t accions;
    posix_spawn_file_actions_init(&accions);
    posix_spawn_file_actions_addopen(&accions, STDIN_FILENO, entrada.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&accions, STDOUT_FILENO, sortida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int resultat = posix_spawnp(&pid, argv[0], &accions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&accions);
    Execucio e;
    if (resultat != 0)
        return e;
    int estat = 0;
    rusage us{};
    wait4(pid, &estat, 0, &us);
    if (!WIFEXITED(estat) || WEXITSTATUS(estat) != 0)
        return e;
    e.segons = std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count();
    e.segons_cpu = static_cast<double>(us.ru_utime.tv_sec + us.ru_stime.tv_sec) +
                   static_cast<double>(us.ru_utime.tv_usec + us.ru_stime.tv_usec) / 1e6;
    e.memoria_kb = us.ru_maxrss;
    return e;
}

// The same with the peak memory of the program alone: a child's peak starts
// at its parent's size when it is started, so the program runs under
// /usr/bin/time (a small parent) where there is one, which writes the peak.
inline Execucio MesuraExecucioIMemoria(const std::vector<std::string>& arguments, const std::string& entrada,
                                       const std::string& sortida = "/dev/null")
{
    if (access("/usr/bin/time", X_OK) != 0)
        return MesuraExecucio(arguments, entrada, sortida);
    char nom[] = "/tmp/vx_bench_memoria_XXXXXX";
    const int fd = mkstemp(nom);
    if (fd < 0)
        return MesuraExecucio(arguments, entrada, sortida);
    close(fd);
    std::vector<std::string> amb_time = {"/usr/bin/time", "-f", "%M", "-o", nom};
    amb_time.insert(amb_time.end(), arguments.begin(), arguments.end());
    Execucio e = MesuraExecucio(amb_time, entrada, sortida);
    std::ifstream f(nom);
    long kb = 0;
    if (f >> kb)
        e.memoria_kb = kb;
    unlink(nom);
    return e;
}

// The seconds of a run with its output dropped, or -1 when it did not run or
// failed.
inline double SegonsExecucio(const std::vector<std::string>& arguments, const std::string& entrada)
{
    return MesuraExecucio(arguments, entrada).segons;
}

// A folder of a benchmark's files, removed with them at its end.
struct CarpetaBench {
    std::filesystem::path arrel;
    ~CarpetaBench()
    {
        std::error_code ec;
        if (!arrel.empty())
            std::filesystem::remove_all(arrel, ec);
    }
};

// A fresh system root in the temporary folder, the unattended front end,
// the platform set up on it; the caller removes the folder.
inline std::filesystem::path CreaSistemaBench()
{
    std::string plantilla = (std::filesystem::temp_directory_path() / "vx_bench_XXXXXX").string();
    const std::filesystem::path arrel = mkdtemp(plantilla.data());
    setenv("ORVALIS_SISTEMA", arrel.c_str(), 1);
    setenv("ORVALIS_IU", "defecte", 1);
    ReiniciaSistema();
    return arrel;
}

// The folder of a benchmark's files, removed with it.
struct ArrelBench {
    std::filesystem::path arrel;
    ArrelBench() = default;
    ArrelBench(const ArrelBench&) = delete;
    ArrelBench& operator=(const ArrelBench&) = delete;
    ~ArrelBench()
    {
        std::error_code ec;
        if (!arrel.empty())
            std::filesystem::remove_all(arrel, ec);
    }
};

// A table of n records: fields as (name, (type, width)), each record's bytes
// (deletion mark included) from registre(i).
inline void EscriuTaula(const std::filesystem::path& cami,
                        const std::vector<std::pair<const char*, std::pair<char, int>>>& camps, uint32_t n,
                        const std::function<std::string(uint32_t)>& registre)
{
    TaulaDBF t = CreaTaulaDBF(static_cast<uint16_t>(camps.size()));
    for (size_t i = 0; i < camps.size(); ++i)
        InicialitzaCampDBF(t->Camp[i], camps[i].first, nullptr, camps[i].second.first,
                           static_cast<uint8_t>(camps[i].second.second), 0, 1);
    EscriuCapcaDBF(*t, NomLinuxAPrograma(cami.string()).c_str(), 0);
    {
        std::ofstream f(cami, std::ios::binary | std::ios::app);
        std::string bloc;
        for (uint32_t i = 0; i < n; ++i) {
            bloc += registre(i);
            if (bloc.size() > (1u << 20)) {
                f << bloc;
                bloc.clear();
            }
        }
        f << bloc;
    }
    t->nRegistres = n;
    EscriuNombreRegistresDBF(*t);
}

// A colour image of costat x costat pixels, smooth with some noise as a
// scanned map is, written into carpeta as font.ppm and as three byte bands
// r.img, g.img and b.img that one REL describes (the catalogue started, the
// system root set): false when the bands could not be described.
inline bool EscriuImatgeIBandes(const std::filesystem::path& carpeta, unsigned costat)
{
    {
        std::ofstream ppm(carpeta / "font.ppm", std::ios::binary);
        ppm << "P6\n" << costat << " " << costat << "\n255\n";
        std::ofstream bandes[3];
        const char* noms[3] = {"r.img", "g.img", "b.img"};
        for (int k = 0; k < 3; ++k)
            bandes[k].open(carpeta / noms[k], std::ios::binary);
        std::string fila(size_t{costat} * 3, '\0'), pla[3];
        for (std::string& p : pla)
            p.resize(costat);
        for (unsigned y = 0; y < costat; ++y) {
            for (unsigned x = 0; x < costat; ++x) {
                const uint32_t soroll = (x * 2654435761u ^ y * 40503u) >> 29;
                for (unsigned k = 0; k < 3; ++k) {
                    const char v = static_cast<char>((x / 37 + y / 23 + k * 50 + soroll) & 0xFF);
                    fila[x * 3 + k] = v;
                    pla[k][x] = v;
                }
            }
            ppm << fila;
            for (int k = 0; k < 3; ++k)
                bandes[k] << pla[k];
        }
    }
    auto nom = [&](const char* f) { return NomLinuxAPrograma((carpeta / f).string()); };
    std::unique_ptr<MetaDadesCapa> md =
        CreaMetaDadesRaster(1, std::nullopt, std::nullopt, 3, nom("r.img"), costat, costat, false, 1, std::nullopt);
    if (!md)
        return false;
    const double c = costat;
    md->AspectesTecnics.columns = md->AspectesTecnics.rows = costat;
    md->Extensio.Env = Envolupant{0, c, 0, c};
    const char* noms[3] = {"r.img", "g.img", "b.img"};
    for (size_t k = 0; k < 3; ++k) {
        DescriptorBanda& b = ConjuntBandesDe(*md).Bandes[k];
        b.NomFitxer = nom(noms[k]);
        b.Canal = 0;
        b.MidaFila = costat;
        b.CostatCellaX = b.CostatCellaY = 1;
        b.Extensio.Env = Envolupant{0, c, 0, c};
    }
    return EscriuMetaDades(nom("r.img"), *md, nullptr, nullptr, 0) == 0;
}

}  // namespace bench
