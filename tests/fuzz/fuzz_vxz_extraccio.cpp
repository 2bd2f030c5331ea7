// Extraction of any package: nothing is written outside the destination
// folder (a link inside it that points out included), nothing outside it
// changes, and every entry reported extracted reads back as the package
// declared it (size and CRC-32).
#include <zlib.h>

#include <map>

#include "fuzz_comu.h"
#include "vxz/vxm.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida == 0)
        return 0;
    static const fs::path treball = fuzz::Arrel() / "drive_c" / "treball";
    const fs::path desti = treball / "desti", fora = treball / "fora";
    std::error_code ec;
    fs::remove_all(treball, ec);
    fs::create_directories(desti);
    fuzz::EscriuFitxer(fora / "secret.txt", "SECRET");
    fs::create_directory_symlink(fora, desti / "enllac");
    fuzz::EscriuFitxer(treball / "m.vxz", fuzz::Text(dades, mida));

    PaquetVXZ paquet = DescomprimeixPaquetVXZ(std::string("C:\\treball\\desti"), "C:\\treball\\m.vxz", 0, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr);

    VX_COMPROVA(fuzz::Arbre(fora) == std::set<std::string>{"secret.txt"}, "a file appeared outside the destination");
    VX_COMPROVA(fuzz::LlegeixFitxer(fora / "secret.txt") == "SECRET", "a file outside the destination changed");
    VX_COMPROVA((fuzz::Arbre(treball).size() >= 3), "the work folder lost a file");
    for (const fs::directory_entry& e : fs::directory_iterator(treball)) {
        const std::string nom = e.path().filename().string();
        VX_COMPROVA(nom == "desti" || nom == "fora" || nom == "m.vxz", nom);
    }
    VX_COMPROVA(fuzz::LlegeixFitxer(treball / "m.vxz") == fuzz::Text(dades, mida), "the package changed");
    if (!paquet)
        return 0;

    // Paths inside the files of a root entry are rewritten after extraction;
    // no two entries are extracted onto one file.
    std::map<std::string, int> usos;
    bool amb_arrel = false;
    for (const EntradaPaquetVXZ& e : paquet->Entrades) {
        amb_arrel |= e.Arrel != 0;
        if (e.Extret)
            ++usos[NomProgramaALinux(e.CamiSortida)];
    }
    if (amb_arrel)
        return 0;
    for (const EntradaPaquetVXZ& e : paquet->Entrades) {
        if (!e.Extret)
            continue;
        const std::string cami = NomProgramaALinux(e.CamiSortida);
        const fs::path relatiu = fs::path(cami).lexically_relative(desti);
        VX_COMPROVA(!relatiu.empty() && *relatiu.begin() != "..", e.CamiSortida);
        VX_COMPROVA(usos[cami] == 1, "two entries were extracted onto one file: " + e.CamiSortida);
        const std::string llegit = fuzz::LlegeixFitxer(cami);
        VX_COMPROVA(llegit.size() == e.MidaDescomprimida, e.CamiSortida);
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(llegit.data()), static_cast<uInt>(llegit.size()));
        VX_COMPROVA(crc == e.CRC32, e.CamiSortida);
    }
    return 0;
}
