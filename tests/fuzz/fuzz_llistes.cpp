// List files on any text: the names read are absolute (addresses aside);
// written again (when none holds a double quote or a control character,
// which no file name does, or is an address), with absolute names or names relative to another list's folder, they read back
// as names of the same files, and the writer makes nothing but its list; the
// first name read alone is the first of the list.
#include "base/cami.h"
#include "fuzz_comu.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/llistes.h"

namespace {

namespace fs = std::filesystem;

std::string Noms(const LlistaCadenesComptada& l)
{
    std::string text;
    for (const std::string& n : l)
        text += "[" + n + "]";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    const fs::path c = fuzz::UnitatC();
    fuzz::EscriuFitxer(c / "d" / "l.lst", fuzz::Text(dades, mida));
    std::optional<LlistaCadenesComptada> noms = LlegeixLlistaFitxers("c:\\d\\l.lst");
    if (!noms)
        return 0;
    // Names are made full against the list's folder, but for what the path
    // algebra takes as an address (a URL, or "icon@2x.png" as a mail
    // address), which is kept as written.
    for (const std::string& n : *noms)
        VX_COMPROVA(!n.empty() && (EsCamiAbsolut(n) || DonaLongitudPrefixURL(n, true) != 0), n);
    // A double quote or a control character (a NUL among them) is in no
    // file name, and a name ending in a separator names a folder (written
    // back without it): such a line has no file name to keep. An address
    // is written as a file name of the current folder.
    for (const std::string& n : *noms) {
        if (n.back() == '\\' || n.back() == '/' || !EsCamiAbsolut(n))
            return 0;
        for (const char ch : n)
            if (ch == '"' || static_cast<unsigned char>(ch) < 0x20)
                return 0;
    }
    const std::optional<std::string> primer = LlegeixPrimerFitxerLlista("c:\\d\\l.lst");
    VX_COMPROVA(noms->empty() ? !primer : primer && *primer == noms->front(), "the first name");

    const std::map<std::string, std::string> abans = fuzz::Contingut(c);
    for (const bool absolut : {true, false}) {
        const fs::path w = fuzz::CarpetaBuida(c / "w" / "x");
        if (EscriuLlistaFitxers("c:\\w\\x\\l.lst", *noms, absolut) != 0)
            continue;
        VX_COMPROVA(fuzz::Arbre(w) == std::set<std::string>{"l.lst"}, "the writer made more than its list");
        const std::optional<LlistaCadenesComptada> llegits = LlegeixLlistaFitxers("c:\\w\\x\\l.lst");
        VX_COMPROVA(llegits, "written, not read back");
        // The same files by the system's rule for names: a name made
        // relative and read back takes the list's separators for the part
        // it climbs ("c:/x/a" may come back as "c:\x/a").
        bool iguals = llegits->size() == noms->size();
        for (size_t i = 0; iguals && i < noms->size(); ++i)
            iguals = EsElMateixFitxer((*llegits)[i], (*noms)[i]) == 1;
        VX_COMPROVA(iguals, Noms(*noms) + " read back as " + Noms(*llegits));
        std::error_code ec;
        fs::remove_all(c / "w", ec);
    }
    VX_COMPROVA(fuzz::Contingut(c) == abans, fuzz::Diferencies(abans, fuzz::Contingut(c)));
    return 0;
}
