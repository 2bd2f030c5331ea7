// Shared set-up of the fuzz targets: a private system root for the process,
// the unattended front end, and a check that stops the run with a finding.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "plataforma/registre_plataforma.h"
#include "plataforma/sistema.h"

// What must hold; anything else is a finding (libFuzzer keeps the input).
#define VX_COMPROVA(condicio, text)                                                          \
    do {                                                                                     \
        if (!(condicio)) {                                                                   \
            std::fprintf(stderr, "fuzz: %s:%d: %s (%s)\n", __FILE__, __LINE__, #condicio,     \
                         std::string(text).c_str());                                         \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

namespace fuzz {

// The system root of this process (removed at exit), made at the first call
// in memory (/dev/shm) where the machine has it: every input writes files,
// and on a disk their flushes bound the inputs a second. The private
// temporary folder of the process goes there too.
inline const std::filesystem::path& Arrel()
{
    static const std::filesystem::path arrel = [] {
        const char* memoria = "/dev/shm";
        const std::filesystem::path base =
            access(memoria, W_OK | X_OK) == 0 ? std::filesystem::path(memoria) : std::filesystem::temp_directory_path();
        std::string plantilla = (base / "vx_fuzz_XXXXXX").string();
        if (!mkdtemp(plantilla.data()))
            std::abort();
        const std::string temporal = plantilla + "/tmp";
        if (mkdir(temporal.c_str(), 0700) != 0)
            std::abort();
        setenv("TMPDIR", temporal.c_str(), 1);
        setenv("ORVALIS_SISTEMA", plantilla.c_str(), 1);
        setenv("ORVALIS_IU", "defecte", 1);
        unsetenv("ORVALIS_TRANSCRIPCIO");
        static const std::string esborra = plantilla;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(esborra, ec);
        });
        return std::filesystem::path(plantilla);
    }();
    return arrel;
}

// The build's program folder (catalogues, the decoding layer), beside the
// folder of the fuzz targets.
inline std::filesystem::path CarpetaBinaris()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        std::abort();
    return exe.parent_path().parent_path() / "bin";
}

// Back to a clean state between inputs.
inline void Reinicia()
{
    Arrel();
    ReiniciaCauINI();
    ReiniciaRegistre();
    ReiniciaConversorsJocCarac();
    ReiniciaMissatges();
}

inline void EscriuFitxer(const std::filesystem::path& cami, const std::string& bytes)
{
    std::filesystem::create_directories(cami.parent_path());
    std::ofstream f(cami, std::ios::binary | std::ios::trunc);
    f << bytes;
}

inline std::string LlegeixFitxer(const std::filesystem::path& cami)
{
    std::ifstream f(cami, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Every file and folder below a folder (relative names), links not followed.
inline std::set<std::string> Arbre(const std::filesystem::path& arrel)
{
    std::set<std::string> noms;
    std::error_code ec;
    for (auto i = std::filesystem::recursive_directory_iterator(arrel, ec);
         !ec && i != std::filesystem::recursive_directory_iterator(); i.increment(ec))
        noms.insert(i->path().lexically_relative(arrel).string());
    return noms;
}

// The Windows-form name the program uses for a path of the system root.
inline std::string Programa(const std::filesystem::path& cami) { return NomLinuxAPrograma(cami.string()); }

inline std::string Text(const uint8_t* dades, size_t mida) { return std::string(reinterpret_cast<const char*>(dades), mida); }

}  // namespace fuzz
