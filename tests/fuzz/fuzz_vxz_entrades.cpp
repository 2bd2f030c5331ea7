// One package's entries taken out one at a time, as the installer takes the
// entries it chooses, and a map package's extent: the header read alone
// keeps no entry; an entry extracted alone (and one whose paths are then
// re-pointed) lands inside the destination and reads back as the package
// declared it; nothing outside the destination changes; the extent leaves
// nothing in the temporary folder, and the package never changes.
#include <zlib.h>

#include "dbf/envolupant.h"
#include "fuzz_comu.h"
#include "general/fitxers.h"
#include "inst_vxr/reescriu_camins.h"
#include "vxz/vxm.h"

namespace fs = std::filesystem;

namespace {

using Flux = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

Flux Obre(const std::string& nom) { return Flux(ObreFitxer(nom, "rb"), std::fclose); }

// The entry's file as the package declared it.
void ComprovaExtreta(const EntradaPaquetVXZ& e, const fs::path& desti)
{
    const std::string cami = NomProgramaALinux(e.CamiSortida);
    const fs::path relatiu = fs::path(cami).lexically_relative(desti);
    VX_COMPROVA(!relatiu.empty() && *relatiu.begin() != "..", e.CamiSortida);
    const std::string llegit = fuzz::LlegeixFitxer(cami);
    VX_COMPROVA(llegit.size() == e.MidaDescomprimida, e.CamiSortida);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(llegit.data()), static_cast<uInt>(llegit.size()));
    VX_COMPROVA(crc == e.CRC32, e.CamiSortida);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida == 0)
        return 0;
    // The extraction re-points paths as the installer does.
    InstallaReescripturaCaminsVXZ();
    static const fs::path treball = fuzz::Arrel() / "drive_c" / "treball";
    const fs::path desti = treball / "desti", fora = treball / "fora";
    std::error_code ec;
    fs::remove_all(treball, ec);
    fs::create_directories(desti);
    fuzz::EscriuFitxer(fora / "secret.txt", "SECRET");
    fs::create_directory_symlink(fora, desti / "enllac");
    const std::string bytes = fuzz::Text(dades, mida);
    fuzz::EscriuFitxer(treball / "m.vxz", bytes);
    const std::string paquet_nom = "C:\\treball\\m.vxz";
    ReiniciaFallidesExtraccio();

    // The header alone: nothing of the directory or the description.
    if (Flux f = Obre(paquet_nom)) {
        PaquetVXZ capcalera = LlegeixNomesCapcaleraPaquetVXZ(f.get());
        if (capcalera)
            VX_COMPROVA(capcalera->Entrades.empty() && !capcalera->Descripcio && capcalera->OffsetDirectori == 0,
                        "the header alone kept more than the header");
    }

    if (Flux f = Obre(paquet_nom)) {
        PaquetVXZ paquet = ObrePaquetVXZ(f.get());
        if (paquet && CalculaCamiSortidaEntrades(*paquet, std::string("C:\\treball\\desti"), 0) == 0) {
            for (size_t i = 0; i < paquet->Entrades.size(); ++i) {
                EntradaPaquetVXZ& e = paquet->Entrades[i];
                if (!e.Extret)
                    continue;
                // Every other entry with its paths re-pointed after it, as
                // the installer does for an entry it takes on its own.
                if (i % 2 == 0) {
                    if (ExtreuEntradaPaquetVXZ(e, f.get(), nullptr, nullptr, nullptr, nullptr) == 0)
                        ComprovaExtreta(e, desti);
                    else
                        VX_COMPROVA(!e.Extret, "failed, but marked extracted: " + e.CamiSortida);
                } else {
                    VX_COMPROVA(ExtreuEntradaIReapuntaCamins(f.get(), *paquet, e, nullptr, nullptr, nullptr, nullptr,
                                                             nullptr, nullptr) == 0,
                                e.CamiSortida);
                    if (e.Extret) {
                        const fs::path relatiu = fs::path(NomProgramaALinux(e.CamiSortida)).lexically_relative(desti);
                        VX_COMPROVA(!relatiu.empty() && *relatiu.begin() != "..", e.CamiSortida);
                    }
                }
                VX_COMPROVA(fuzz::Arbre(fora) == std::set<std::string>{"secret.txt"},
                            "a file appeared outside the destination: " + e.CamiSortida);
                VX_COMPROVA(fuzz::LlegeixFitxer(fora / "secret.txt") == "SECRET",
                            "a file outside the destination changed: " + e.CamiSortida);
            }
        }
        BuidaCauINI();
    }
    for (const fs::directory_entry& e : fs::directory_iterator(treball)) {
        const std::string nom = e.path().filename().string();
        VX_COMPROVA(nom == "desti" || nom == "fora" || nom == "m.vxz", nom);
    }

    // The extent of a map package: its root map's whole view, or its layers
    // measured in a folder of the temporary folder; all of it removed again,
    // with the installer's rewriting pass too (whose failure half-way through
    // an extraction once left the files it had written).
    const fs::path temporal = DonaDirectoriTemporalPrivat();
    const std::map<std::string, std::string> abans = fuzz::Contingut(temporal);
    const std::map<std::string, std::string> treball_abans = fuzz::Contingut(treball);
    Envolupant envolupant;
    const int r = DonaEnvolupantPaquetVXZ(envolupant, paquet_nom, nullptr, nullptr, nullptr, nullptr);
    VX_COMPROVA(r == 0 || r == 1, std::to_string(r));
    BuidaCauINI();
    const std::map<std::string, std::string> despres = fuzz::Contingut(temporal);
    VX_COMPROVA(despres == abans, "the extent left files behind: " + fuzz::Diferencies(abans, despres));
    const std::map<std::string, std::string> treball_despres = fuzz::Contingut(treball);
    VX_COMPROVA(treball_despres == treball_abans,
                "the extent changed the work folder: " + fuzz::Diferencies(treball_abans, treball_despres));
    VX_COMPROVA(fuzz::LlegeixFitxer(treball / "m.vxz") == bytes, "the package changed");
    VX_COMPROVA(fuzz::Arbre(fora) == std::set<std::string>{"secret.txt"} &&
                    fuzz::LlegeixFitxer(fora / "secret.txt") == "SECRET",
                "a file outside the destination changed");
    return 0;
}
