// Path rewriting after extraction on any file (byte 0 chooses a map, a REL,
// a table, an HTML page, or polygon or arc documentation): the rewrite
// leaves no file behind but its own and changes no other, a file it refuses
// stays as it was, and a file rewritten twice is rewritten again to the same
// bytes, as is a cycled-polygon list renumbered.
#include <iterator>
#include <vector>

#include "fuzz_comu.h"
#include "general/stb.h"
#include "inst_vxr/reescriu_camins.h"

namespace fs = std::filesystem;

namespace {

const char* const extensions[] = {"vxm", "rel", "dbf", "htm", "dvp", "dva"};

// The package's stored paths and where they were extracted, as the tests of
// the rewriting have them, with one path too long for a narrow table field.
const TaulaCamins& Taula()
{
    static const TaulaCamins taula = [] {
        // The system made first: its special folders are no file of a rewrite.
        VX_COMPROVA(!NomProgramaALinux("c:\\maps").empty(), "no drive C");
        const fs::path maps = fuzz::Arrel() / "drive_c" / "maps";
        const std::string llarg = std::string(40, 'd');
        fuzz::EscriuFitxer(maps / "data" / "roads.pnt", "PNT");
        fuzz::EscriuFitxer(maps / "page.htm", "");
        fuzz::EscriuFitxer(maps / llarg / "roads.pnt", "PNT");
        fuzz::EscriuFitxer(maps / "a.pol", "");
        CapcaleraPaquetVXZ paquet;
        for (const auto& [desat, sortida] : std::vector<std::pair<std::string, std::string>>{
                 {"C:\\old\\data\\roads.pnt", "c:\\maps\\data\\roads.pnt"},
                 {"C:\\old\\page.htm", "c:\\maps\\page.htm"},
                 {"data\\roads.pnt", "c:\\maps\\data\\roads.pnt"},
                 {"long.pnt", "c:\\maps\\" + llarg + "\\roads.pnt"}}) {
            EntradaPaquetVXZ e;
            e.CamiDesat = desat;
            e.CamiSortida = sortida;
            paquet.Entrades.push_back(e);
        }
        return CreaTaulaCamins(paquet);
    }();
    return taula;
}

// The names in one tree and not in the other.
std::string Diferencia(const std::set<std::string>& a, const std::set<std::string>& b)
{
    std::string d;
    for (const std::string& n : a)
        if (!b.count(n))
            d += "-" + n + " ";
    for (const std::string& n : b)
        if (!a.count(n))
            d += "+" + n + " ";
    return d;
}

int Reescriu(const std::string& nom)
{
    return ReescriuCaminsFitxer(nom, nom, nom, &Taula(), nullptr, nullptr, nullptr, ReapuntaReferenciaCami);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    if (mida < 1)
        return 0;
    const TaulaCamins& taula = Taula();
    (void)taula;
    const std::string extensio = extensions[dades[0] % std::size(extensions)];
    const fs::path maps = fuzz::Arrel() / "drive_c" / "maps";
    const fs::path cami = maps / ("f." + extensio);
    const std::string original = fuzz::Text(dades + 1, mida - 1);
    fuzz::EscriuFitxer(cami, original);
    const std::set<std::string> abans = fuzz::Arbre(fuzz::Arrel() / "drive_c");
    const std::string nom = "c:\\maps\\f." + extensio;

    const int r = Reescriu(nom);
    VX_COMPROVA(r == 0 || r == 1 || r == -1, std::to_string(r));
    VX_COMPROVA(fuzz::Arbre(fuzz::Arrel() / "drive_c") == abans,
                "the rewrite left or took a file: " + Diferencia(abans, fuzz::Arbre(fuzz::Arrel() / "drive_c")));
    VX_COMPROVA(fuzz::LlegeixFitxer(maps / "data" / "roads.pnt") == "PNT", "another file changed");
    const std::string escrit = fuzz::LlegeixFitxer(cami);
    if (r != 0) {
        VX_COMPROVA(escrit == original, "a refused file changed");
    } else {
        // The first rewrite may still clean what it wrote (blanks that quotes
        // held, a bare CR before a line's end); the second is final.
        VX_COMPROVA(Reescriu(nom) == 0, "rewritten once, not twice");
        const std::string segon = fuzz::LlegeixFitxer(cami);
        VX_COMPROVA(Reescriu(nom) == 0, "rewritten twice, not three times");
        const std::string tercer = fuzz::LlegeixFitxer(cami);
        VX_COMPROVA(tercer == segon, "rewritten again, it changed:\n" + segon + "\n---\n" + tercer);
    }
    if (extensio == "dva") {
        fuzz::EscriuFitxer(cami, original);
        const int n = ReescriuFitxerDVA(nom);
        VX_COMPROVA(fuzz::Arbre(fuzz::Arrel() / "drive_c") == abans,
                    "the list left or took a file: " + Diferencia(abans, fuzz::Arbre(fuzz::Arrel() / "drive_c")));
        const std::string llista = fuzz::LlegeixFitxer(cami);
        if (n < 0) {
            VX_COMPROVA(llista == original, "a refused list changed");
        } else {
            const int segon = ReescriuFitxerDVA(nom);
            VX_COMPROVA(segon >= 0, "a list written is refused");
            const std::string segona = fuzz::LlegeixFitxer(cami);
            VX_COMPROVA(ReescriuFitxerDVA(nom) == segon, "renumbered again, another count");
            VX_COMPROVA(fuzz::LlegeixFitxer(cami) == segona, "renumbered again, it changed");
        }
    }
    ReiniciaCauINI();
    return 0;
}
