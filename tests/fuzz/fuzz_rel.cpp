// Table descriptions (REL files) on any text, beside small valid tables: the
// reader gives a whole table or an empty handle, joins stay within their
// depth, every table of the tree has its field array, and reading writes no
// file in the tables' folder. The columns of a table read: the table's own
// ('C', 'D', 'L' and 'N' fields) and each field's through its path in the
// tree of joins give every record of the table that holds the field, each
// value within the field's width and without trailing blanks, and a field of
// the table itself the same values both ways. A version triple kept under a
// key prefix reads as the file gives it, each part the caller's default
// where the file has none, and written to another REL reads back the same.
#include <cstring>

#include "dbf/bd4.h"
#include "dbf/cami_bd4.h"
#include "dbf/l_rel_vx.h"
#include "dbf/valors_bd4.h"
#include "fuzz_comu.h"
#include "general/ini.h"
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

// Fields looked at through their paths, at most.
constexpr uint32_t MAX_CAMINS = 64;

// A column's value: within the width, no blank at its end.
void RevisaValor(const char* valor, uint32_t amplada, const std::string& on)
{
    const size_t n = strnlen(valor, size_t{amplada} + 1);
    VX_COMPROVA(n <= amplada, on + ": a value past its width " + std::to_string(amplada));
    VX_COMPROVA(n == 0 || valor[n - 1] != ' ', on + ": a trailing blank in [" + std::string(valor, n) + "]");
}

void RevisaColumnes(const BD4& bd)
{
    ColumnesBD4 columnes;
    const bool propies = CarregaColumnesTaulaBD4(bd, columnes) == 1;
    if (propies) {
        const DescriptorTaulaDBF& t = *bd.taula_dbf;
        VX_COMPROVA(columnes.camps.size() == columnes.nColumnes && columnes.amplades.size() == columnes.nColumnes &&
                        columnes.offsets.size() == columnes.nColumnes,
                    std::to_string(columnes.nColumnes));
        VX_COMPROVA(columnes.nRegistres == t.nRegistres && columnes.files.files == t.nRegistres,
                    std::to_string(columnes.files.files) + " rows of " + std::to_string(t.nRegistres));
        for (uint32_t k = 0; k < columnes.nColumnes; ++k) {
            const DescriptorCampDBF& c = t.Camp[columnes.camps[k]];
            VX_COMPROVA(std::strchr("CDLN", c.TipusCamp) && c.TipusCamp && columnes.amplades[k] == c.BytesPerCamp,
                        c.NomCamp);
            for (size_t r = 0; r < columnes.files.files; ++r)
                RevisaValor(columnes.files.Fila(r) + columnes.offsets[k], columnes.amplades[k], c.NomCamp);
        }
    }
    for (uint32_t n = 0; n < MAX_CAMINS; ++n) {
        uint32_t index = n;
        AccesACampBD4 cami;
        if (!DonaAccesCampNEsimBD4(bd, index, FILTRE_CAMPS_TOTS, FILTRE_TIPUS_TOTS, cami))
            break;
        uint32_t camp = 0;
        const BD4* taula = TrobaTaulaDAccesACampBD4(bd, cami, &camp);
        FilesCampsDBF files;
        uint32_t registres = 0, amplada = 0;
        if (CarregaColumnaAccesBD4(bd, cami, files, registres, amplada) != 1)
            continue;
        VX_COMPROVA(taula && taula->tipus == BD4_DBF && taula->taula_dbf, "a column of no table");
        const DescriptorTaulaDBF& t = *taula->taula_dbf;
        const DescriptorCampDBF& c = t.Camp[camp];
        VX_COMPROVA(registres == t.nRegistres && files.files == t.nRegistres && amplada == c.BytesPerCamp,
                    c.NomCamp + ": " + std::to_string(registres) + " rows of " + std::to_string(t.nRegistres));
        for (size_t r = 0; r < files.files; ++r)
            RevisaValor(files.Fila(r), amplada, c.NomCamp);
        if (!propies || cami.pas.size() != 1)
            continue;
        for (uint32_t k = 0; k < columnes.nColumnes; ++k)
            if (columnes.camps[k] == camp)
                for (size_t r = 0; r < files.files; ++r)
                    VX_COMPROVA(std::strcmp(files.Fila(r), columnes.files.Fila(r) + columnes.offsets[k]) == 0,
                                c.NomCamp + ": another value in row " + std::to_string(r));
    }
}

bool MateixaVersio(const VersioREL& a, const VersioREL& b)
{
    return a.Vers == b.Vers && a.SubVers == b.SubVers && a.variant == b.variant;
}

// The symbols' version of [COLOR_TEXT], as a palette copy stamps it.
void RevisaVersio(const std::string& rel, const std::filesystem::path& altra)
{
    VersioREL a{1, 2, 'a'}, b{200, 201, 'z'};
    LlegeixVersioPrefixadaREL(rel, "COLOR_TEXT", "Simb_", a);
    LlegeixVersioPrefixadaREL(rel, "COLOR_TEXT", "Simb_", b);
    // Where the two reads differ, each kept its default.
    VX_COMPROVA(a.Vers == b.Vers || (a.Vers == 1 && b.Vers == 200), std::to_string(a.Vers) + " " + std::to_string(b.Vers));
    VX_COMPROVA(a.SubVers == b.SubVers || (a.SubVers == 2 && b.SubVers == 201), std::to_string(a.SubVers));
    VX_COMPROVA(a.variant == b.variant || (a.variant == 'a' && b.variant == 'z'), std::string(1, a.variant));
    std::error_code ec;
    std::filesystem::remove(altra, ec);
    const std::string copia = fuzz::Programa(altra);
    if (EscriuVersioPrefixadaREL(copia, "COLOR_TEXT", "Simb_", a) != 1)
        return;
    BuidaCauINI();
    VersioREL llegida{7, 7, 'q'};
    LlegeixVersioPrefixadaREL(copia, "COLOR_TEXT", "Simb_", llegida);
    // A variant written as a NUL is not written at all.
    VX_COMPROVA(MateixaVersio(llegida, a) || (a.variant == '\0' && llegida.variant == 'q'),
                "written " + std::to_string(a.Vers) + "." + std::to_string(a.SubVers) + " read back " +
                    std::to_string(llegida.Vers) + "." + std::to_string(llegida.SubVers));
    BuidaCauINI();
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
        RevisaColumnes(bd);
        AlliberaBD4(bd);
    }
    ReiniciaCauINI();
    RevisaVersio("c:\\t\\rius.rel", fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "w") / "versio.rel");
    std::string nous;
    for (const std::string& nom : fuzz::Arbre(carpeta))
        if (!abans.count(nom))
            nous += nom + " ";
    VX_COMPROVA(nous.empty(), "reading a table description wrote " + nous);
    VX_COMPROVA(fuzz::LlegeixFitxer(carpeta / "rius.dbf") == rius, "the table changed");
    return 0;
}
