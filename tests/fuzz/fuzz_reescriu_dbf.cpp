// Tables of any bytes, with the installer's widening of one character field
// (the field and the new width in the input's first two bytes): a table
// refused stays as it was byte for byte; a table widened reads back with as
// many records and fields, the field as wide as asked and every other width
// as it was, each cell of another field the same and the widened field's
// cells the same text padded with blanks; nothing else is written.
#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "fuzz_comu.h"
#include "inst_vxr/reescriu_camins.h"

namespace {

namespace fs = std::filesystem;

// The cells of the first records and fields of a table, or none when the
// reader refuses it.
struct TaulaLlegida {
    uint32_t registres = 0;
    std::vector<std::string> noms;
    std::vector<char> tipus;
    std::vector<unsigned> amplades;
    std::vector<std::vector<std::optional<std::string>>> celles;  // [record][field]
};

std::optional<TaulaLlegida> Llegeix(const std::string& nom)
{
    TaulaDBF t = LlegeixCapcaFitxerDBF(nom, 0);
    if (!t)
        return std::nullopt;
    TaulaLlegida c;
    c.registres = t->nRegistres;
    for (const DescriptorCampDBF& camp : t->Camp) {
        c.noms.push_back(camp.NomCamp);
        c.tipus.push_back(camp.TipusCamp);
        c.amplades.push_back(camp.BytesPerCamp);
    }
    for (uint32_t r = 0; r < std::min<uint32_t>(t->nRegistres, 16); ++r) {
        c.celles.emplace_back();
        for (uint16_t i = 0; i < std::min<size_t>(t->Camp.size(), 16); ++i) {
            std::string cella;
            if (LlegeixCellaDBF(*t, i, r, cella) == 1)
                c.celles.back().push_back(cella);
            else
                c.celles.back().push_back(std::nullopt);
        }
    }
    TancaFitxersTaulaDBF(*t);
    return c;
}

std::string SenseBlancsFinals(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 2)
        return 0;
    const uint16_t camp = dades[0];
    const uint8_t amplada = dades[1];
    const std::string taula = fuzz::Text(dades + 2, mida - 2);
    const fs::path d = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "t");
    fuzz::EscriuFitxer(d / "t.dbf", taula);
    const std::string nom = "c:\\t\\t.dbf";
    const std::optional<TaulaLlegida> abans = Llegeix(nom);

    const int r = ReescriuCaminsFitxerDBF(nom, camp, amplada);
    VX_COMPROVA(r == 0 || r == 1, std::to_string(r));
    VX_COMPROVA(fuzz::Arbre(d) == std::set<std::string>{"t.dbf"}, "another file was left");
    const std::string escrit = fuzz::LlegeixFitxer(d / "t.dbf");
    if (r == 1) {
        VX_COMPROVA(escrit == taula, "a table refused changed");
        return 0;
    }
    if (!abans)
        return 0;
    const std::optional<TaulaLlegida> despres = Llegeix(nom);
    VX_COMPROVA(despres, "a table that read does not read widened");
    VX_COMPROVA(despres->registres == abans->registres, "the records are another number");
    VX_COMPROVA(despres->noms == abans->noms && despres->tipus == abans->tipus, "the fields changed");
    VX_COMPROVA(camp < abans->tipus.size() && abans->tipus[camp] == 'C', "a field that is no text was widened");
    for (size_t i = 0; i < abans->amplades.size(); ++i)
        VX_COMPROVA(despres->amplades[i] == (i == camp ? amplada : abans->amplades[i]),
                    abans->noms[i] + ": width " + std::to_string(despres->amplades[i]));
    VX_COMPROVA(despres->celles.size() == abans->celles.size(), "records");
    for (size_t f = 0; f < abans->celles.size(); ++f)
        for (size_t i = 0; i < abans->celles[f].size(); ++i) {
            const std::optional<std::string>& a = abans->celles[f][i];
            const std::optional<std::string>& b = despres->celles[f][i];
            const std::string on = abans->noms[i] + " in record " + std::to_string(f) + ": ";
            VX_COMPROVA(a.has_value() == b.has_value(), on + "read once only");
            if (!a)
                continue;
            if (i != camp)
                VX_COMPROVA(*a == *b, on + *a + " became " + *b);
            else
                VX_COMPROVA(SenseBlancsFinals(*a) == SenseBlancsFinals(*b), on + *a + " became " + *b);
        }
    return 0;
}
