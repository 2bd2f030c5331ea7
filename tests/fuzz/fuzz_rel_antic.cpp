// Old-form table descriptions on any text, beside a small table: a REL read
// and written keeps every section and every line it had (a byte-order mark
// at its start is no line's: read past, not written), and writing what was
// read once more changes nothing; a field declared reads back in [PRINCIPAL] with its
// description, a description changed reads back, and a field removed is
// gone from it; nothing but the REL is written.
#include <algorithm>

#include "base/marca_utf8.h"
#include "dbf/fitxer_rel1.h"
#include "fuzz_comu.h"
#include "general/cadenes.h"
#include "taula_dbf.h"

namespace {

namespace fs = std::filesystem;

// Lines that open a section (hidden or not), in order.
std::vector<std::string> Seccions(const std::string& text)
{
    std::vector<std::string> s;
    size_t inici = 0;
    while (inici < text.size()) {
        size_t fi = text.find('\n', inici);
        fi = fi == std::string::npos ? text.size() : fi + 1;
        const std::string linia = text.substr(inici, fi - inici);
        if (!linia.empty() && (linia[0] == '[' || (linia[0] == ';' && linia.size() > 1 && linia[1] == '[')))
            s.push_back(linia.substr(0, linia.find_first_of("\r\n")));
        inici = fi;
    }
    std::sort(s.begin(), s.end());
    return s;
}

// Every line of a text without its line end, sorted: a REL written again
// has its blocks in another order, never other lines.
std::vector<std::string> Linies(const std::string& text)
{
    std::vector<std::string> l;
    size_t inici = 0;
    while (inici < text.size()) {
        size_t fi = text.find('\n', inici);
        fi = fi == std::string::npos ? text.size() : fi + 1;
        std::string linia = text.substr(inici, fi - inici);
        TreuSaltsLiniaFinals(linia);
        l.push_back(linia);
        inici = fi;
    }
    std::sort(l.begin(), l.end());
    return l;
}

// The line of [PRINCIPAL] that declares the field, without its line end.
std::optional<std::string> LiniaCamp(const std::string& camp)
{
    std::unique_ptr<FitxerREL1> rel = LlegeixFitxerREL1("c:\\d\\r.dbf");
    VX_COMPROVA(rel && rel->Principal, "the REL written does not read back");
    for (const std::string& l : *rel->Principal) {
        std::string linia = l;
        TreuSaltsLiniaFinals(linia);
        if (linia.rfind(camp + "=", 0) == 0 || linia.rfind(";" + camp + "=", 0) == 0)
            return linia;
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    const std::string entrada = fuzz::Text(dades, mida);
    const fs::path c = fuzz::UnitatC();
    const fs::path d = c / "d";
    static const std::string taula = fuzz::BytesTaulaDBF({{"NOM", 'C', 2}, {"NOMBRE", 'N', 5}}, {"ab  1.0"});
    fuzz::EscriuFitxer(d / "r.dbf", taula);
    fuzz::EscriuFitxer(d / "r.rel", entrada);
    // The kind of REL is asked through the INI cache, which merges repeated
    // sections: the REL as the cache leaves it is the one read.
    fuzz::NormalitzaINI("c:\\d\\r.rel");
    // The text as every reader reads it: a byte-order mark at its start is
    // no line's, and no writer writes it again.
    const std::string text(SenseMarcaUtf8(fuzz::LlegeixFitxer(d / "r.rel")));

    BuidaCauINI();
    std::unique_ptr<FitxerREL1> rel = LlegeixFitxerREL1("c:\\d\\r.dbf");
    if (!rel)
        return 0;
    VX_COMPROVA(EscriuFitxerREL1(*rel), "a REL read is not written");
    const std::string escrit = fuzz::LlegeixFitxer(d / "r.rel");
    VX_COMPROVA(Seccions(std::string(SenseMarcaUtf8(escrit))) == Seccions(text), "the sections changed");
    VX_COMPROVA(Linies(std::string(SenseMarcaUtf8(escrit))) == Linies(text), "the lines changed");
    rel = LlegeixFitxerREL1("c:\\d\\r.dbf");
    VX_COMPROVA(rel && EscriuFitxerREL1(*rel), "written, not read back");
    VX_COMPROVA(fuzz::LlegeixFitxer(d / "r.rel") == escrit, "a second writing changed the REL");
    rel.reset();

    // A field declared, described again, and removed.
    if (AfegeixCampREL("c:\\d\\r.dbf", "NOU", "Nou camp", 0)) {
        VX_COMPROVA(LiniaCamp("NOU") == std::optional<std::string>("NOU=Nou camp"), "the field declared");
        VX_COMPROVA(Seccions(std::string(SenseMarcaUtf8(fuzz::LlegeixFitxer(d / "r.rel")))) == Seccions(text),
                    "the sections changed");
        const bool declarat = LiniaCamp("NOMBRE").has_value();
        if (CanviaDescripcioCampREL("c:\\d\\r.dbf", 1, "Xifra") && declarat) {
            const std::optional<std::string> l = LiniaCamp("NOMBRE");
            VX_COMPROVA(l && (*l == "NOMBRE=Xifra" || *l == ";NOMBRE=Xifra"), l.value_or("no line"));
        }
        if (EliminaCampREL("c:\\d\\r.dbf", "NOU", 2))
            VX_COMPROVA(!LiniaCamp("NOU"), "the field removed is still declared");
    }
    VX_COMPROVA(fuzz::Arbre(d) == (std::set<std::string>{"r.dbf", "r.rel"}), "wrote more than the REL");
    VX_COMPROVA(fuzz::LlegeixFitxer(d / "r.dbf") == taula, "the table changed");
    BuidaCauINI();
    return 0;
}
