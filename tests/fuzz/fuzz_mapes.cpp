// Map files on any text: a copy of a map in another folder has every path
// key name the file the original's named (made full against each map's own
// folder; values with control characters, which name no file, aside), the
// copy's other keys are the original's, relocating the copy
// again changes nothing, and nothing but the copy is written (nor where the
// target was started).
#include <algorithm>

#include "base/cami.h"
#include "fuzz_comu.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini_util.h"
#include "inst_vxr/fitxers_mapa.h"
#include "inst_vxr/referencies.h"

namespace {

namespace fs = std::filesystem;

std::string Llegeix(const std::string& seccio, const std::string& clau, const std::string& fitxer)
{
    return GPPS_QL(seccio, clau, MARCA_CLAU_INI_ABSENT, 4096, fitxer);
}

// Made full against the folder and simplified ("a\.\b" is "a\b"), with no
// separators at its end (a relative path drops them all).
std::string Complet(const std::string& carpeta, const std::string& cami)
{
    if (DonaLongitudPrefixURL(cami, false) != 0)
        return cami;
    std::string complet = EsCamiAbsolut(cami) ? cami : UneixCami(carpeta, cami);
    SimplificaCami(complet);
    while (complet.size() > 3 && EsSeparadorCami(complet.back()))
        complet.pop_back();
    return complet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    const std::string text = fuzz::Text(dades, mida);
    if (fuzz::TeNul(text))
        return 0;
    const fs::path c = fuzz::UnitatC();
    fuzz::EscriuFitxer(c / "d" / "m.vxm", text);
    fs::create_directories(c / "w" / "x");
    const std::string vell = "c:\\d\\m.vxm", nou = "c:\\w\\x\\m.vxm";
    fuzz::NormalitzaINI(vell);
    const std::map<std::string, std::string> abans = fuzz::Contingut(c);

    BuidaCauINI();
    const int r = CopiaMapaIReubicaCamins(nou, vell);
    BuidaCauINI();
    std::map<std::string, std::string> despres = fuzz::Contingut(c);
    despres.erase("w/x/m.vxm");
    VX_COMPROVA(despres == abans, "wrote " + fuzz::Diferencies(abans, despres));
    if (r != 0)
        return 0;

    for (const std::string& seccio : DonaLlistaSeccionsINI(vell))
        for (const std::string& clau : DonaLlistaClausINI(vell, seccio)) {
            // A key whose name ends in a tab is listed as it is, but a
            // look-up trims the name it is given: no read reaches it.
            if (Retalla(clau) != clau)
                continue;
            const std::string v = Llegeix(seccio, clau, vell), n = Llegeix(seccio, clau, nou);
            const std::optional<ClauReferencia> ref = DonaClauReferenciaMapa(clau + "=" + v);
            // A control character (a NUL among them) is in no file name.
            if (std::any_of(v.begin(), v.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
                continue;
            // A key in any case is the key, as the map's reader finds it.
            if (!ref || !IgualsSenseMajuscules(ref->Nom, clau + "=") || EsCadenaEnBlanc(v) || EsValorAutomatic(v)) {
                VX_COMPROVA(n == v, "[" + seccio + "] " + clau + "=" + v + " became " + n);
                continue;
            }
            // By the system's rule for names: separators of either kind, and
            // a folder's final one, which goes when made relative.
            VX_COMPROVA(EsElMateixFitxer(Complet("c:\\w\\x\\", n), Complet("c:\\d\\", v)) == 1,
                        "[" + seccio + "] " + clau + "=" + v + " relocated as " + n);
        }

    // Relocated again from its own folder: nothing changes.
    const std::string copia = fuzz::LlegeixFitxer(c / "w" / "x" / "m.vxm");
    ReubicaCaminsMapa(nou, nou);
    BuidaCauINI();
    VX_COMPROVA(fuzz::LlegeixFitxer(c / "w" / "x" / "m.vxm") == copia, "relocating in place changed the map");
    return 0;
}
