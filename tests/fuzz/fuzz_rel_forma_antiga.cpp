// Table descriptions (REL files) on any text, beside a small table and one it
// may associate: moving [VERSIO] to the front keeps every section with its
// keys; the old-form rewrite of the table read keeps the display sections as
// they were, leaves no file but the REL behind, reads back with the same
// fields, descriptions and hidden fields, and a second rewrite changes
// nothing; removing the table's old-form description leaves no [PRINCIPAL]
// or [ASSOCIAT] and every other section as it was.
#include <cctype>

#include "dbf/bd4.h"
#include "dbf/e_rel_vx.h"
#include "dbf/f_dbf.h"
#include "dbf/l_rel_vx.h"
#include "fuzz_comu.h"
#include "general/ini_util.h"
#include "taula_dbf.h"

namespace {

namespace fs = std::filesystem;

using ClausINI = std::map<std::string, std::map<std::string, std::string>>;

std::string Majuscules(std::string_view text)
{
    std::string m(text);
    for (char& c : m)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return m;
}

// Every section of a file with its keys and values, as read from disk now;
// none when the INI layer refuses the file.
std::optional<ClausINI> Claus(const std::string& fitxer)
{
    ReiniciaCauINI();
    ClausINI claus;
    FitxerINIEnCau* f = TrobaFitxerINIEnCau(fitxer, 0);
    if (!f || !f->contingut) {
        ReiniciaCauINI();
        return std::nullopt;
    }
    for (const SeccioINI& s : f->contingut->seccions) {
        std::map<std::string, std::string>& c = claus[Majuscules(s.nom)];
        for (const ClauINI& k : s.claus)
            c[Majuscules(k.nom)] = std::string(k.valor);
    }
    ReiniciaCauINI();
    return claus;
}

// Only the sections named.
ClausINI Seccions(const ClausINI& claus, const std::set<std::string>& noms, bool dins)
{
    ClausINI s;
    for (const auto& [nom, c] : claus)
        if (noms.count(nom) == static_cast<size_t>(dins))
            s[nom] = c;
    return s;
}

std::string NomsSeccions(const ClausINI& claus)
{
    std::string text;
    for (const auto& [nom, c] : claus)
        text += "[" + nom + "] ";
    return text;
}

// What of a table the old form holds: each field's name, description and
// whether it is hidden.
std::vector<std::string> CampsDescrits(const BD4& bd)
{
    std::vector<std::string> camps;
    if (!bd.taula_dbf)
        return camps;
    for (const DescriptorCampDBF& c : bd.taula_dbf->Camp)
        camps.push_back(c.NomCamp + "=" + c.DescripcioCamp[0] + (c.ModeCamp == MODE_CAMP_OCULT ? " (hidden)" : ""));
    return camps;
}

std::string Junts(const std::vector<std::string>& camps)
{
    std::string text;
    for (const std::string& c : camps)
        text += c + "|";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    const std::string entrada = fuzz::Text(dades, mida);
    // A NUL cannot be written back as read; a file of drive Z: takes the run
    // elsewhere.
    if (fuzz::TeNul(entrada) || fuzz::NomenaUnitatZ(entrada))
        return 0;
    const fs::path d = fuzz::UnitatC() / "t";
    static const std::string rius = fuzz::BytesTaulaDBF({{"ID", 'N', 4}, {"CODI", 'C', 4}, {"NOM", 'C', 10}},
                                                        {"   1A1  Ter       ", "   2B2  Ebre      "});
    static const std::string comarques =
        fuzz::BytesTaulaDBF({{"CODI", 'C', 4}, {"COMARCA", 'C', 10}}, {"A1  Osona     ", "B2  Baix Ebre "});
    fuzz::EscriuFitxer(d / "rius.dbf", rius);
    fuzz::EscriuFitxer(d / "comarques.dbf", comarques);
    fuzz::EscriuFitxer(d / "rius.rel", entrada);
    fuzz::EscriuFitxer(d / "v.rel", entrada);
    const std::string rel = "c:\\t\\rius.rel", v = "c:\\t\\v.rel";
    // What the INI layer merges (repeated sections or keys) is written back
    // by whoever reads the file: the merged form is the one compared.
    fuzz::NormalitzaINI(rel);
    fuzz::NormalitzaINI(v);
    const std::set<std::string> fitxers{"comarques.dbf", "rius.dbf", "rius.rel", "v.rel"};

    // [VERSIO] to the front. A file the INI layer refuses is read by nobody:
    // only what is written beside it is looked at.
    const std::optional<ClausINI> abans = Claus(v);
    VX_COMPROVA(MouSeccioVersioAlPrincipi(v) == 0, "moving [VERSIO] failed");
    const std::optional<ClausINI> moguda = Claus(v);
    VX_COMPROVA(!abans || moguda == abans,
                "a section or key changed with [VERSIO] moved: " + NomsSeccions(moguda.value_or(ClausINI{})));
    if (abans && abans->count("VERSIO")) {
        const std::vector<std::string> ordre = DonaLlistaSeccionsINI(v);
        VX_COMPROVA(!ordre.empty() && Majuscules(ordre[0]) == "VERSIO", "[VERSIO] is not first");
        ReiniciaCauINI();
    }

    // The old-form rewrite of what was read.
    const std::set<std::string> conservades{"SERIES_CARTO", "COLOR_TEXT", "VISU_LLEGENDA"};
    const std::optional<ClausINI> inicials = Claus(rel);
    const ClausINI visualitzacio = Seccions(inicials.value_or(ClausINI{}), conservades, true);
    ReiniciaCauINI();
    BD4 bd;
    if (inicials && ObreBD4("c:\\t\\rius.dbf", bd, std::nullopt, 0) == 0 && bd.tipus == BD4_DBF &&
        EscriuRELDeBD4(rel, bd, ESCRIU_REL_FORMA_ANTIGA) == 0) {
        BuidaCauINI();
        VX_COMPROVA(fuzz::Arbre(d) == fitxers, "the rewrite left another file");
        const std::optional<ClausINI> llegides = Claus(rel);
        VX_COMPROVA(llegides, "the rewrite does not read as an INI file");
        const ClausINI& escrites = *llegides;
        VX_COMPROVA(Seccions(escrites, conservades, true) == visualitzacio, "a display section changed");
        VX_COMPROVA(escrites.count("PRINCIPAL"), "no [PRINCIPAL] written");
        BD4 rellegit;
        VX_COMPROVA(ObreBD4("c:\\t\\rius.dbf", rellegit, std::nullopt, 0) == 0, "the REL written does not read");
        VX_COMPROVA(CampsDescrits(rellegit) == CampsDescrits(bd),
                    Junts(CampsDescrits(bd)) + " read back as " + Junts(CampsDescrits(rellegit)));
        VX_COMPROVA(EscriuRELDeBD4(rel, rellegit, ESCRIU_REL_FORMA_ANTIGA) == 0, "a second rewrite failed");
        BuidaCauINI();
        // Lines of no section (text that is no key) the first rewrite kept
        // may go with the second, whose blank lines differ too: what the
        // INI layer reads is compared.
        VX_COMPROVA(Claus(rel) == std::optional<ClausINI>(escrites), "a second rewrite changed the REL");

        // The table's description removed.
        const std::set<std::string> taula{"PRINCIPAL", "ASSOCIAT"};
        const ClausINI altres = Seccions(escrites, taula, false);
        VX_COMPROVA(EsborraSeccionsTaulaREL1(*rellegit.taula_dbf, rel) == 0, "removing the description failed");
        const ClausINI queden = Claus(rel).value_or(ClausINI{});
        VX_COMPROVA(Seccions(queden, taula, true).empty(), "the description stays: " + NomsSeccions(queden));
        VX_COMPROVA(queden == altres, "another section changed: " + NomsSeccions(queden));
    }
    BuidaCauINI();
    VX_COMPROVA(fuzz::Arbre(d) == fitxers, "a file was added or removed");
    VX_COMPROVA(fuzz::LlegeixFitxer(d / "rius.dbf") == rius && fuzz::LlegeixFitxer(d / "comarques.dbf") == comarques,
                "a table changed");
    return 0;
}
