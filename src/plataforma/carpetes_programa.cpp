/*
 * Derives the suite's folders from the path of the running executable, joining a relative path to
 * its folder and folding ".." by name: /opt/x/bin with ../lib/orvalis gives /opt/x/lib/orvalis.
 */
#include "plataforma/carpetes_programa.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

#include "plataforma/noms.h"

namespace fs = std::filesystem;

std::string DonaDirectoriProgramaLinux()
{
    char cami[PATH_MAX];
    // readlink adds no final zero, so the length it returns bounds the string.
    const ssize_t n = readlink("/proc/self/exe", cami, sizeof cami - 1);
    if (n <= 0)
        return {};
    return fs::path(std::string(cami, static_cast<size_t>(n))).parent_path().string();
}

std::string DonaDirectoriBibliotequesInstalades()
{
    const std::string programa = DonaDirectoriProgramaLinux();
    return programa.empty() ? programa : (fs::path(programa) / VX_BIBLIOTEQUES_RELATIVES).lexically_normal().string();
}

std::string DonaDirectoriDadesInstalades(const std::string& directori_programa)
{
    const std::string programa = DonaDirectoriProgramaLinux();
    const std::string directori = directori_programa.empty() ? std::string() : NomProgramaALinux(directori_programa);
    std::error_code ec;
    // equivalent compares the folders on disk, not their spelling; with ec, a folder that cannot
    // be looked at does not throw.
    if (programa.empty() || directori.empty() || !fs::equivalent(directori, programa, ec))
        return {};
    std::string dades = NomLinuxAPrograma((fs::path(programa) / VX_DADES_RELATIVES).lexically_normal().string());
    while (dades.size() > 3 && dades.back() == '\\')
        dades.pop_back();
    return dades;
}
