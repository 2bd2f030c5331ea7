// Shared set-up of the fuzz targets: a private system root for the process,
// the unattended front end, and a check that stops the run with a finding.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "plataforma/fitxers.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "plataforma/registre_plataforma.h"
#include "plataforma/sistema.h"

// What must hold; anything else is a finding (libFuzzer keeps the input).
// The text is told with its control characters and NULs escaped.
#define VX_COMPROVA(condicio, text)                                                          \
    do {                                                                                     \
        if (!(condicio)) {                                                                   \
            std::fprintf(stderr, "fuzz: %s:%d: %s (%s)\n", __FILE__, __LINE__, #condicio,     \
                         fuzz::Visible(std::string(text)).c_str());                          \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

namespace fuzz {

// A text with its control characters shown as \xNN, for a finding's text.
inline std::string Visible(const std::string& text)
{
    static const char xifres[] = "0123456789abcdef";
    std::string v;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\n')
            v += std::string("\\x") + xifres[c >> 4] + xifres[c & 15];
        else
            v += ch;
    }
    return v;
}

// The system root of this process (removed at exit), made at the first call
// in memory (/dev/shm) where the machine has it: every input writes files,
// and on a disk their flushes bound the inputs a second. The private
// temporary folder of the process goes there too. A launcher may name the
// folder the root goes in (VX_FUZZ_ARRELS): scripts/fuzz.sh gives each run
// one of its own and removes it after the run, for a run stopped by a
// finding never reaches the removal at exit.
inline const std::filesystem::path& Arrel()
{
    static const std::filesystem::path arrel = [] {
        const char* memoria = "/dev/shm";
        const char* donada = std::getenv("VX_FUZZ_ARRELS");
        const std::filesystem::path base = donada && *donada                     ? std::filesystem::path(donada)
                                           : access(memoria, W_OK | X_OK) == 0 ? std::filesystem::path(memoria)
                                                                                : std::filesystem::temp_directory_path();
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

// A program folder of the process holding copies of the build's message
// catalogues and reference tables (made once), for targets that put a file
// of their own beside them (a user's copy of a table, say); the library's
// program folder is pointed at it.
inline const std::filesystem::path& CarpetaProgramaPropia()
{
    static const std::filesystem::path carpeta = [] {
        const std::filesystem::path p = Arrel() / "programa";
        std::filesystem::create_directories(p);
        std::error_code ec;
        for (const auto& f : std::filesystem::directory_iterator(CarpetaBinaris(), ec)) {
            const std::string ext = f.path().extension().string();
            if (ext == ".dbf" || ext == ".ini" || ext == ".DST" || ext == ".stb" || ext == ".sca" || ext == ".ses" ||
                ext == ".sus")
                std::filesystem::copy_file(f.path(), p / f.path().filename(),
                                           std::filesystem::copy_options::overwrite_existing, ec);
        }
        return p;
    }();
    DirectoriPrograma = NomLinuxAPrograma(carpeta.string());
    return carpeta;
}

// Every file below a folder with its bytes (relative names; folders map to
// ""), links not followed: what a run may not change.
inline std::map<std::string, std::string> Contingut(const std::filesystem::path& arrel)
{
    std::map<std::string, std::string> fitxers;
    std::error_code ec;
    for (auto i = std::filesystem::recursive_directory_iterator(arrel, ec);
         !ec && i != std::filesystem::recursive_directory_iterator(); i.increment(ec)) {
        const std::string nom = i->path().lexically_relative(arrel).string();
        fitxers[nom] = i->is_regular_file(ec) && !i->is_symlink(ec) ? LlegeixFitxer(i->path()) : std::string();
    }
    return fitxers;
}

// Every file below a folder with its size and change time, for a folder
// too big to read at each input (a program folder).
inline std::map<std::string, std::string> EstatFitxers(const std::filesystem::path& arrel)
{
    std::map<std::string, std::string> fitxers;
    std::error_code ec;
    for (auto i = std::filesystem::recursive_directory_iterator(arrel, ec);
         !ec && i != std::filesystem::recursive_directory_iterator(); i.increment(ec)) {
        struct stat s {};
        if (lstat(i->path().c_str(), &s) != 0)
            continue;
        fitxers[i->path().lexically_relative(arrel).string()] =
            std::to_string(s.st_size) + "@" + std::to_string(s.st_mtim.tv_sec) + "." + std::to_string(s.st_mtim.tv_nsec);
    }
    return fitxers;
}

// The names that differ between two states of a folder (added, removed or
// changed), for a finding's text.
inline std::string Diferencies(const std::map<std::string, std::string>& abans,
                               const std::map<std::string, std::string>& despres)
{
    std::string text;
    for (const auto& [nom, bytes] : despres) {
        const auto i = abans.find(nom);
        if (i == abans.end())
            text += "+" + nom + " ";
        else if (i->second != bytes)
            text += "~" + nom + " ";
    }
    for (const auto& [nom, bytes] : abans)
        if (!despres.count(nom))
            text += "-" + nom + " ";
    return text;
}

// The folder the program takes as current, as a Linux path: where a name
// written without its folder lands. The platform fixes it at its first use
// (the folder the target was started from) and a chdir of the process does
// not move it.
inline std::filesystem::path CarpetaActualPrograma()
{
    Arrel();  // the system root the platform's names are mapped by
    return NomProgramaALinux(DonaDirectoriActualPlataforma());
}

// The entries of a folder itself, not below it: files and links by size and
// change time, folders by name. For the folder a target was started from,
// which may be large (a build's, a checkout's).
inline std::map<std::string, std::string> EntradesCarpeta(const std::filesystem::path& carpeta)
{
    std::map<std::string, std::string> entrades;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(carpeta, ec)) {
        struct stat s {};
        if (lstat(e.path().c_str(), &s) != 0)
            continue;
        entrades[e.path().filename().string()] =
            S_ISDIR(s.st_mode) ? std::string("/")
                               : std::to_string(s.st_size) + "@" + std::to_string(s.st_mtim.tv_sec) + "." +
                                     std::to_string(s.st_mtim.tv_nsec);
    }
    return entrades;
}

// Made first thing in an input of a target that writes files: when the
// input ends (at any return) the program's current folder, the folder the
// target was started from, must hold what it held. With the folders the
// target looks at itself, every folder a run could write to is checked.
class CarpetaActualIntacta {
public:
    CarpetaActualIntacta() : carpeta_(CarpetaActualPrograma()), abans_(EntradesCarpeta(carpeta_)) {}
    CarpetaActualIntacta(const CarpetaActualIntacta&) = delete;
    CarpetaActualIntacta& operator=(const CarpetaActualIntacta&) = delete;
    ~CarpetaActualIntacta()
    {
        const std::map<std::string, std::string> despres = EntradesCarpeta(carpeta_);
        VX_COMPROVA(despres == abans_, "wrote into the current folder " + carpeta_.string() + ": " +
                                           Diferencies(abans_, despres));
    }

private:
    std::filesystem::path carpeta_;
    std::map<std::string, std::string> abans_;
};

// An empty folder of the system root (what an earlier input left removed).
inline std::filesystem::path CarpetaBuida(const std::filesystem::path& cami)
{
    std::error_code ec;
    std::filesystem::remove_all(cami, ec);
    std::filesystem::create_directories(cami);
    return cami;
}

// Drive C: of the system root without what an earlier input left there: the
// folders the platform makes when the system starts (the Windows folder, the
// users' folders) stay, everything else goes.
inline std::filesystem::path UnitatC()
{
    const std::filesystem::path c = Arrel() / "drive_c";
    static const std::set<std::string> sistema = [&] {
        DonaArrelSistema();
        std::set<std::string> noms;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(c, ec))
            noms.insert(e.path().filename().string());
        return noms;
    }();
    std::error_code ec;
    std::vector<std::filesystem::path> sobrants;
    for (const auto& e : std::filesystem::directory_iterator(c, ec))
        if (!sistema.count(e.path().filename().string()))
            sobrants.push_back(e.path());
    for (const std::filesystem::path& p : sobrants)
        std::filesystem::remove_all(p, ec);
    return c;
}

// True when an INI text holds a NUL byte. A value read ends at a NUL, as a
// value written does, but the file keeps the bytes after it until the line
// is written again, so such a text does not come back as read; the round
// trips leave it out.
inline bool TeNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// An INI or REL file read through the INI cache and the cache emptied. The
// cache never writes back a file it only read, so a file with repeated
// sections or keys stays as it was (it is not merged); a file is compared
// with what this leaves on disk.
inline void NormalitzaINI(const std::string& fitxer)
{
    GPPS_QL("VERSIO", "Vers", "", 8, fitxer);
    BuidaCauINI();
}

// The input cut in two at a 16-bit little-endian length: the first part and
// the rest (what is left when the length passes the end).
inline std::pair<std::string, std::string> DivideixEntrada(const uint8_t* dades, size_t mida)
{
    if (mida < 2)
        return {};
    const size_t n = std::min<size_t>(dades[0] | size_t{dades[1]} << 8, mida - 2);
    return {Text(dades + 2, n), Text(dades + 2 + n, mida - 2 - n)};
}

// True when a text names a file through drive Z:, which maps to the
// machine's root: a description that names its files there would have the
// run write beside them, outside the system root of the process.
inline bool NomenaUnitatZ(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if ((text[i] == 'z' || text[i] == 'Z') && text[i + 1] == ':')
            return true;
    return false;
}

// The decoding layer of the build's program folder, named in the root's
// sistema.ini once per process.
inline void PosaCapaDescodificacio()
{
    static const bool fet = [] {
        const std::filesystem::path capa = CarpetaBinaris() / "liblti_dsdk_cdll.so";
        EscriuFitxer(Arrel() / "sistema.ini",
                     "[Unitats]\nC=drive_c\nZ=/\n[Biblioteques]\nlti_dsdk_cdll.dll=" + capa.string() + "\n");
        ReiniciaSistema();
        return true;
    }();
    (void)fet;
}

}  // namespace fuzz
