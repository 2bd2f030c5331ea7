// Table descriptions (REL files) on any text, beside small valid tables: the
// reader gives a whole table or an empty handle, joins stay within their
// depth, every table of the tree has its field array, and reading writes no
// file in the tables' folder.
#include "dbf/bd4.h"
#include "dbf/l_rel_vx.h"
#include "fuzz_comu.h"
#include "taula_dbf.h"

namespace {

// Joins below a table, counting its depth; false past the limit.
bool Revisa(const BD4& bd, size_t profunditat)
{
    if (profunditat > MAX_PROFUNDITAT_JOINS_REL + 1)
        return false;
    if (bd.tipus == BD4_BUIDA)
        return true;
    if (!bd.taula_dbf)
        return true;
    const DescriptorTaulaDBF& t = *bd.taula_dbf;
    VX_COMPROVA(t.Camp.size() == t.ncamps, t.NomFitxer);
    for (const DescriptorCampDBF& c : t.Camp)
        for (size_t j = 0; j < c.join.size(); ++j)
            if (!Revisa(c.join[j], profunditat + 1))
                return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const std::filesystem::path carpeta = fuzz::Arrel() / "drive_c" / "t";
    static const std::string rius = fuzz::BytesTaulaDBF(
        {{"ID", 'N', 4}, {"CODI", 'C', 4}, {"NOM", 'C', 10}}, {"   1A1  Ter       ", "   2B2  Ebre      "});
    static const std::string comarques =
        fuzz::BytesTaulaDBF({{"CODI", 'C', 4}, {"COMARCA", 'C', 10}}, {"A1  Osona     ", "B2  Baix Ebre "});
    fuzz::EscriuFitxer(carpeta / "rius.dbf", rius);
    fuzz::EscriuFitxer(carpeta / "comarques.dbf", comarques);
    fuzz::EscriuFitxer(carpeta / "rius.rel", fuzz::Text(dades, mida));
    const std::set<std::string> abans = fuzz::Arbre(carpeta);

    for (unsigned flags : {0u, LLEGEIX_REL_DESCRITA_AL_REL | LLEGEIX_REL_TOLERANT}) {
        ReiniciaCauINI();
        BD4 bd;
        const int r = ObreBD4("c:\\t\\rius.rel", bd, std::nullopt, flags);
        VX_COMPROVA(r == 0 || r == -1, std::to_string(r));
        if (r != 0) {
            VX_COMPROVA(bd.tipus == BD4_BUIDA && !bd.taula_dbf && !bd.bandes, "a failed read left a table");
            continue;
        }
        VX_COMPROVA(bd.tipus != BD4_BUIDA, "read, but empty");
        VX_COMPROVA(Revisa(bd, 0), "joins nested too deep");
    }
    std::string nous;
    for (const std::string& nom : fuzz::Arbre(carpeta))
        if (!abans.count(nom))
            nous += nom + " ";
    VX_COMPROVA(nous.empty(), "reading a table description wrote " + nous);
    VX_COMPROVA(fuzz::LlegeixFitxer(carpeta / "rius.dbf") == rius, "the table changed");
    return 0;
}
