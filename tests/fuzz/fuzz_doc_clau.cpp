// Single keys of a layer's old documentation on any text (byte 0 chooses
// the file's kind and the key): a value rewritten reads back at its
// occurrence when no short line comes before it, and every other line stays
// as it was; a key written in place changes one line or adds one; a
// polygon file recorded in an arcs file is listed by its reader; copying
// the documentation to another layer writes that layer's file only.
#include <vector>

#include "docrel/docdvc.h"
#include "fuzz_comu.h"

namespace {

namespace fs = std::filesystem;

const char* const extensions[] = {".doc", ".dvc", ".dva", ".dvt", ".dvp", ".dvn"};
const char* const capes[] = {"img", "vec", "arc", "pnt", "pol", "nod"};
const char* const claus[] = {"file title", "category 1", "comment", "ref. system", "Ciclat 1", "min. X", "data type",
                             "legend cats"};

// Lines as the key reader ends them (CR LF, LF or a bare CR).
std::vector<std::string> Linies(const std::string& text)
{
    std::vector<std::string> linies;
    size_t i = 0;
    while (i < text.size()) {
        const size_t fi = text.find_first_of("\r\n", i);
        if (fi == std::string::npos) {
            linies.push_back(text.substr(i));
            break;
        }
        linies.push_back(text.substr(i, fi - i));
        i = fi + (text[fi] == '\r' && fi + 1 < text.size() && text[fi + 1] == '\n' ? 2 : 1);
    }
    return linies;
}

bool Comenca(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    ReiniciaDocDvc();
    PosaJocsCaracPerDefecte("1252", "1252");
    if (mida < 1)
        return 0;
    const size_t tipus = (dades[0] & 0x7F) % std::size(extensions);
    const std::string extensio = extensions[tipus];
    const std::string desti_ext = capes[tipus];
    const std::string clau = claus[((dades[0] & 0x7F) / std::size(extensions)) % std::size(claus)];
    const uint16_t ocurrencia = 1 + (dades[0] >> 7);
    const std::string text = fuzz::Text(dades + 1, mida - 1);
    const fs::path c = fuzz::UnitatC();
    const fs::path fitxer = c / "d" / ("f" + extensio);
    fuzz::EscriuFitxer(fitxer, text);
    const std::string capa = "c:\\d\\f";

    // Reading a key.
    std::string valor;
    const int llegit = LlegeixValorClauDocumentacio(capa, extensio, clau, valor, "def", ocurrencia);
    VX_COMPROVA(llegit == 0 || (llegit == 2 && valor == "def"), std::to_string(llegit));

    // Rewriting it: the counted line changes, or one is added; the rest stays.
    const std::string nou = "Nou valor " + std::to_string(mida);
    if (CanviaValorClauDocumentacio(capa, extensio, clau, nou, ocurrencia) == 0) {
        const std::vector<std::string> abans = Linies(text), despres = Linies(fuzz::LlegeixFitxer(fitxer));
        size_t comptades = 0, canviada = abans.size();
        for (size_t i = 0; i < abans.size() && canviada == abans.size(); ++i)
            if (Comenca(abans[i], clau) && ++comptades == ocurrencia)
                canviada = i;
        VX_COMPROVA(despres.size() == abans.size() + (canviada == abans.size() ? 1 : 0),
                    std::to_string(despres.size()) + " lines for " + std::to_string(abans.size()));
        for (size_t i = 0; i < abans.size(); ++i)
            if (i != canviada)
                VX_COMPROVA(despres[i] == abans[i], "line " + std::to_string(i) + " changed");
        bool llegible = true;
        for (size_t i = 0; i < canviada && i < abans.size(); ++i)
            llegible = llegible && abans[i].size() > 12;
        // Only the first occurrence is found once the line has been added.
        if (llegible && (canviada < abans.size() || comptades + 1 == ocurrencia)) {
            std::string llegida;
            VX_COMPROVA(LlegeixValorClauDocumentacio(capa, extensio, clau, llegida, "", ocurrencia) == 0 &&
                            llegida == nou,
                        "rewritten as '" + nou + "', read back as '" + llegida + "'");
        }
    }

    // Writing it in place: one line changes, or one is added at the end.
    const std::string abans = fuzz::LlegeixFitxer(fitxer);
    if (EscriuClauDocumentacio(capa + extensio, clau, "escrit", 0) == 1) {
        const std::vector<std::string> a = Linies(abans), d = Linies(fuzz::LlegeixFitxer(fitxer));
        size_t diferents = 0;
        for (size_t i = 0; i < std::min(a.size(), d.size()); ++i)
            diferents += a[i] != d[i];
        VX_COMPROVA(diferents <= 1 && d.size() <= a.size() + 1, std::to_string(diferents) + " lines changed");
    }

    // A polygon file recorded in an arcs file, and the documentation copied.
    if (extensio == ".dva") {
        fuzz::EscriuFitxer(c / "d" / "p.pol", "");
        if (AfegeixCiclatAArcs(capa + ".arc", "c:\\d\\p.pol") == 0) {
            std::unique_ptr<DocumentacioVector> doc = LlegeixDocumentacio_DVC(capa + ".arc", std::nullopt);
            VX_COMPROVA(doc, "an arcs file recorded a polygon file and does not read");
            bool hi_es = false;
            for (const std::string& p : doc->Ciclats)
                hi_es = hi_es || p.find("p.pol") != std::string::npos;
            VX_COMPROVA(hi_es, "the polygon file is not listed");
        }
    }
    const std::map<std::string, std::string> d = fuzz::Contingut(c / "d");
    fuzz::CarpetaBuida(c / "w");
    CopiaDocumentacioCapa("c:\\w\\g." + desti_ext, desti_ext, capa + "." + desti_ext, desti_ext);
    for (const std::string& nom : fuzz::Arbre(c / "w"))
        VX_COMPROVA(nom == "g" + extensio, "the copy wrote " + nom);
    VX_COMPROVA(fuzz::Contingut(c / "d") == d, "the copy changed its source");
    return 0;
}
