// Helpers the benchmarks share: running an outside program for comparison,
// and writing a large DBF table fast (header by the library, records raw).
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dbf/f_dbf.h"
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

// Runs a program (a path, or a name found on PATH) reading the file entrada
// and with its output dropped: the seconds it took, or -1 when it did not
// run or failed.
inline double SegonsExecucio(const std::vector<std::string>& arguments, const std::string& entrada)
{
    const auto inici = std::chrono::steady_clock::now();
    posix_spawn_file_actions_t accions;
    posix_spawn_file_actions_init(&accions);
    posix_spawn_file_actions_addopen(&accions, STDIN_FILENO, entrada.c_str(), O_RDONLY, 0);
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
    if (!WIFEXITED(estat) || WEXITSTATUS(estat) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count();
}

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

}  // namespace bench
