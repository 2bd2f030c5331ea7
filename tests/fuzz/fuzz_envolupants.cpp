// The envelope of any file by its kind (byte 0 chooses the extension), with
// a companion beside it (its REL, documentation, world file or the layer a
// map names; the two cut at a 16-bit length): asking reads and never
// writes, answers within its codes, and asking again answers the same.
#include <cstring>

#include "dbf/envolupant.h"
#include "fuzz_comu.h"
#include "geometry/env.h"

namespace fs = std::filesystem;

namespace {

struct Tipus {
    const char* extensio;
    const char* company;
};

// Images are measured by their own header and a world file or REL.
const Tipus tipus[] = {{"vxm", "v.vec"},  {"vxm", "v.dvc"}, {"img", "fI.rel"}, {"img", "f.doc"}, {"vec", "f.dvc"},
                       {"pnt", "fT.rel"}, {"arc", "f.dva"}, {"jpg", "f.jgw"},  {"bmp", "fI.rel"}, {"gif", "f.gfw"},
                       {"png", "f.pgw"},  {"lst", "v.dvc"}};

bool Iguals(const Envolupant& a, const Envolupant& b)
{
    // Bytes, so that two NaNs read alike compare equal.
    return std::memcmp(&a.MinX, &b.MinX, sizeof(double)) == 0 && std::memcmp(&a.MaxX, &b.MaxX, sizeof(double)) == 0 &&
           std::memcmp(&a.MinY, &b.MinY, sizeof(double)) == 0 && std::memcmp(&a.MaxY, &b.MaxY, sizeof(double)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 1)
        return 0;
    const Tipus& t = tipus[dades[0] % std::size(tipus)];
    const auto [primer, company] = fuzz::DivideixEntrada(dades + 1, mida - 1);
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "e");
    fuzz::EscriuFitxer(carpeta / (std::string("f.") + t.extensio), primer);
    fuzz::EscriuFitxer(carpeta / t.company, company);
    // A REL or map with repeated sections or keys is written back merged by
    // the INI cache, whoever reads it: compared in its merged form.
    for (const auto& [nom_fitxer, bytes] : fuzz::Contingut(carpeta)) {
        const std::string ext = fs::path(nom_fitxer).extension().string();
        if (ext == ".rel" || ext == ".vxm")
            fuzz::NormalitzaINI("c:\\e\\" + nom_fitxer);
    }
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);
    const std::string nom = std::string("c:\\e\\f.") + t.extensio;

    Envolupant primera, segona;
    const int r = std::string(t.extensio) == "lst" ? DonaEnvolupantLlistaFitxers(primera, nom)
                                                   : DonaEnvolupantFitxer(primera, nom);
    VX_COMPROVA(r == 0 || r == 1, std::to_string(r));
    BuidaCauINI();
    ReiniciaCauINI();
    const int s = std::string(t.extensio) == "lst" ? DonaEnvolupantLlistaFitxers(segona, nom)
                                                   : DonaEnvolupantFitxer(segona, nom);
    VX_COMPROVA(s == r, "asked again, another answer: " + std::to_string(s));
    if (r == 0)
        VX_COMPROVA(Iguals(primera, segona), "asked again, another envelope");
    BuidaCauINI();
    const std::map<std::string, std::string> despres = fuzz::Contingut(carpeta);
    VX_COMPROVA(despres == abans, "asking wrote: " + fuzz::Diferencies(abans, despres));
    return 0;
}
