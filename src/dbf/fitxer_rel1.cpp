/*
 * Changes how a table's REL declares its fields, in either of the two forms a REL can have. Each
 * of the four editing functions derives the REL name from the table name and asks EsREL4 which
 * form it is. A version-4 REL goes straight to the INI functions. Otherwise the file is read by
 * LlegeixFitxerREL1 into blocks of lines, the blocks are edited in memory, and EscriuFitxerREL1
 * joins them and replaces the file. The two edits that receive a field index look the name up in
 * the DBF header first, so that header has to hold the name the REL still uses.
 */
#include "dbf/fitxer_rel1.h"

#include <new>

#include "base/majuscules.h"
#include "base/marca_utf8.h"
#include "dbf/f_dbf.h"
#include "dbf/l_rel_vx.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/ini_util.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"

namespace {

constexpr const char* CLAU_PRINCIPAL_REL_LINIA = "PrincipalRel";
constexpr const char* CLAU_COLOR_TEXT = "CampTextOQueIndexaColor";

// The right end also loses CR and LF, because block lines keep their line breaks. The result is a
// view into the argument and lives no longer than it.
std::string_view TreuBlancsVora(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// A line's key and value: the text before the first '=' (after an optional
// ';'), and the text after it; none without '='.
struct ClauLinia {
    bool amagada;
    std::string_view clau;
    std::string_view valor;
};
// Only a ';' in the very first position hides the line, and only one is taken off. The split is at
// the first '=', so ";NOM=a=b" gives a hidden key NOM with value "a=b". A section header without
// '=' gives none, so it never matches a field. Both views point into linia.
std::optional<ClauLinia> DonaClauLinia(std::string_view linia)
{
    ClauLinia c{false, {}, {}};
    if (!linia.empty() && linia[0] == ';') {
        c.amagada = true;
        linia.remove_prefix(1);
    }
    const size_t igual = linia.find('=');
    if (igual == std::string_view::npos)
        return std::nullopt;
    c.clau = TreuBlancsVora(linia.substr(0, igual));
    c.valor = TreuBlancsVora(linia.substr(igual + 1));
    return c;
}

// Hidden lines match too, so a commented-out declaration is found and edited like a visible one.
bool EsLiniaDelCamp(std::string_view linia, const std::string& nom)
{
    std::optional<ClauLinia> c = DonaClauLinia(linia);
    return c && IgualsSenseMajusculesASCII(c->clau, nom);
}

// Key and value are both compared whole, ignoring ASCII case. With admet_amagada false a line
// behind ';' does not count, even when its key and value agree.
bool EsLiniaAmbValor(std::string_view linia, const char* clau, const std::string& valor, bool admet_amagada)
{
    std::optional<ClauLinia> c = DonaClauLinia(linia);
    return c && (admet_amagada || !c->amagada) && IgualsSenseMajusculesASCII(c->clau, clau) &&
           IgualsSenseMajusculesASCII(c->valor, valor);
}

// A line that holds just its CR LF counts as empty, since trimming removes the break.
bool EsLiniaBuida(std::string_view linia) { return TreuBlancsVora(linia).empty(); }

std::string SeccioCampREL4(const std::string& nom_camp)
{
    return std::string(SECCIO_TAULA_PRINCIPAL) + ":" + nom_camp;
}

// The field's name from the table's header; none after a message.
std::optional<std::string> DonaNomCampDeCapcalera(const std::string& nom_taula, uint16_t index)
{
    TaulaDBF t = LlegeixCapcaDBF(nom_taula, 0);
    if (!t)
        return std::nullopt;
    // The index comes from the caller, so it is checked against the fields read from the header
    // before it is used as a subscript.
    if (index >= t->Camp.size()) {
        MostraMissatgeError(FormataStb(msg::Taula_s_sense_camps_valids, t->NomFitxer.c_str()));
        return std::nullopt;
    }
    return t->Camp[index].NomCamp;
}

// Gives false in every case, so that a caller can show the message and return its failure in one
// statement.
bool ErrorEscripturaREL4(const std::string& rel)
{
    MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
    return false;
}

}  // namespace

FitxerREL1::~FitxerREL1()
{
    if (pfitxer)
        std::fclose(pfitxer);
}

std::string DonaNomRELDeTaula(const std::string& nom_taula) { return TreuExtensio(nom_taula) + ".rel"; }

// Returns a structure only when Principal is set, which is why the editing functions dereference
// it without a test. Running out of memory at any point of the reading ends in a message and null.
std::unique_ptr<FitxerREL1> LlegeixFitxerREL1(const std::string& nom_taula)
{
    const std::string rel = DonaNomRELDeTaula(nom_taula);
    if (EsREL4(rel)) {
        MostraMissatgeError(FormataCadena("%s (REL4)\n[%s]", stb(0, msg::Encara_no_implementat).c_str(),
                                          nom_taula.c_str()));
        return nullptr;
    }
    try {
        // Changes written through the INI cache must reach the file first.
        // (A copy the cache merely loaded is not modified: what the INI form
        // repeats, and the old form keeps, stays on disk.)
        if (FitxerINIEnCau* cau = TrobaFitxerINIEnCau(rel, 0); cau && cau->modificat)
            DesaFitxerINI(*cau);
        // One byte-order mark at its start skipped, as every reader does.
        std::optional<std::string> contingut = LlegeixTextFitxerINI(rel, false);
        if (!contingut) {
            MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, rel.c_str()));
            return nullptr;
        }
        auto fitxer = std::make_unique<FitxerREL1>();
        fitxer->NomFitxer = rel;
        BlocREL1 bloc;
        // A second [PRINCIPAL] or [COLOR_TEXT] sets this flag inside the lambda, which cannot
        // return from the function. The reading runs to its end and the structure is then
        // discarded, so an ambiguous file is never edited.
        bool error_format = false;
        // Files the collected block by its first line. A hidden ";[PRINCIPAL]" is not taken as the
        // main section and joins the other text with its lines. The final clear is needed because
        // the moves leave bloc in an unspecified state, or full of moved-out strings, and the next
        // section reuses it.
        auto arxiva = [&]() {
            if (bloc.empty())
                return;
            const std::string& primera = bloc.front();
            if (ComencaSenseMajusculesASCII(primera, "[PRINCIPAL]")) {
                if (fitxer->Principal)
                    error_format = true;
                fitxer->Principal = std::move(bloc);
            } else if (ComencaSenseMajusculesASCII(primera, "[ASSOCIAT]") ||
                       ComencaSenseMajusculesASCII(primera, ";[ASSOCIAT]")) {
                fitxer->Associat.push_back(std::move(bloc));
            } else if (ComencaSenseMajusculesASCII(primera, "[COLOR_TEXT]") ||
                       ComencaSenseMajusculesASCII(primera, ";[COLOR_TEXT]")) {
                if (fitxer->ColorText)
                    error_format = true;
                fitxer->ColorText = std::move(bloc);
            } else {
                for (std::string& linia : bloc)
                    fitxer->AltreText.push_back(std::move(linia));
            }
            bloc.clear();
        };
        size_t inici = 0;
        const std::string& text = *contingut;
        while (inici < text.size()) {
            size_t fi = text.find('\n', inici);
            // fi is the position after the line break, so each line keeps its own break. In
            // "[A]\r\nX=1" the first line is characters 0 to 4 and the second, which has no break,
            // runs from 5 to the end at 8.
            fi = fi == std::string::npos ? text.size() : fi + 1;
            std::string linia = text.substr(inici, fi - inici);
            inici = fi;
            // A header closes the block gathered so far before it opens its own. The test looks at
            // the first characters only, so an indented "[" stays an ordinary line.
            if (!linia.empty() && (linia[0] == '[' || (linia[0] == ';' && linia.size() > 1 && linia[1] == '[')))
                arxiva();
            bloc.push_back(std::move(linia));
        }
        // The last block has no header after it to close it.
        arxiva();
        if (error_format) {
            MostraMissatgeError(stb(0, msg::Format_REL_erroni));
            return nullptr;
        }
        if (!fitxer->Principal) {
            MostraMissatgeError(stb(0, msg::No_trobo_seccio_PRINCIPAL_REL));
            return nullptr;
        }
        return fitxer;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

// The whole text is built in memory before the file is touched, so a missing [PRINCIPAL], an empty
// name or a lack of memory returns with nothing written.
bool EscriuFitxerREL1(FitxerREL1& rel)
{
    if (!rel.Principal) {
        MostraMissatgeError(stb(0, msg::No_trobo_seccio_PRINCIPAL_REL));
        return false;
    }
    if (rel.NomFitxer.empty()) {
        MostraMissatgeError(stb(0, msg::Nom_fitxer_buit));
        return false;
    }
    std::string text;
    try {
        // Blocks go out in another order than read: one that ended the file
        // without a line break gets one, or the next block's first line
        // would join its last.
        auto afegeix = [&](const BlocREL1& bloc) {
            if (!bloc.empty() && !text.empty() && text.back() != '\n')
                text += "\r\n";
            for (const std::string& linia : bloc)
                text += linia;
        };
        afegeix(*rel.Principal);
        for (const BlocREL1& bloc : rel.Associat)
            afegeix(bloc);
        if (rel.ColorText)
            afegeix(*rel.ColorText);
        afegeix(rel.AltreText);
        // The mark of a file that had one is dropped, as every writer drops
        // it; one the text itself begins with is kept past the reader.
        text.insert(0, MarcaUtf8PerEscriure(text));
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return false;
    }
    // The cached copy is dropped only after the replacement has succeeded; on failure the function
    // returns before reaching that step.
    if (ReemplacaFitxer(rel.NomFitxer, text) != 0) {
        MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
        return false;
    }
    // The cache reads the new file when next asked.
    TreuFitxerDeCauINI(rel.NomFitxer);
    return true;
}

void AlliberaFitxerREL1(std::unique_ptr<FitxerREL1>& rel) { rel.reset(); }

// Only the value 1 hides the line. NOM, Client and 1 give ";NOM=Client" with its CR LF.
std::string FormaLiniaREL1(const std::string& nom, const std::string& valor, int amagat)
{
    return (amagat == 1 ? ";" : "") + nom + "=" + valor + "\r\n";
}

// In a version-4 REL an empty description writes no descriptor key and a visible field writes no
// visibility key, so keys already present keep their values.
bool AfegeixCampREL(const std::string& nom_taula, const std::string& nom_camp, const std::string& descripcio,
                    int amagat)
{
    const std::string rel = DonaNomRELDeTaula(nom_taula);
    if (EsREL4(rel)) {
        const std::string seccio = SeccioCampREL4(nom_camp);
        if (!descripcio.empty() && !EscriuCadenaINI(seccio, CLAU_DESCRIPTOR, descripcio, rel))
            return ErrorEscripturaREL4(rel);
        if (amagat && !EscriuCadenaINI(seccio, CLAU_VISIBLE, "0", rel))
            return ErrorEscripturaREL4(rel);
        return true;
    }
    std::unique_ptr<FitxerREL1> fitxer = LlegeixFitxerREL1(nom_taula);
    if (!fitxer)
        return false;
    std::string text = descripcio;
    // The old form is written as raw text, so the description is converted before the line is
    // built; the version-4 branch hands it over unconverted.
    ConversorsJocCarac.JocCaracProgramaATXT(text);
    BlocREL1& principal = *fitxer->Principal;
    std::string linia = FormaLiniaREL1(nom_camp, text, amagat);
    // A field the block declares already (a line left from before) gets the
    // new line in the place of its first one, and its other lines go: a
    // second declaration would be shadowed by the first for every reader.
    // The header and the IdGrafic line that follows it declare no field.
    auto declara = [&](size_t i) {
        // The exception covers position 1 only: a field that is itself named IdGrafic is still
        // recognised from position 2 on.
        return i > 0 && !(i == 1 && EsLiniaDelCamp(principal[i], "IdGrafic")) &&
               EsLiniaDelCamp(principal[i], nom_camp);
    };
    size_t primera = 0;
    while (primera < principal.size() && !declara(primera))
        ++primera;
    if (primera < principal.size()) {
        principal[primera] = std::move(linia);
        // Runs from the back so that an erase does not shift the positions still to be visited.
        // With primera 2 and six lines it visits 5, 4 and 3.
        for (size_t i = principal.size(); i-- > primera + 1;)
            if (declara(i))
                principal.erase(principal.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
        // Trailing empty lines go first, so the new declaration follows the last one directly; a
        // single empty line is put back after it. The size test keeps the header line.
        while (principal.size() > 1 && EsLiniaBuida(principal.back()))
            principal.pop_back();
        // The block's last line may lack its line break (the end of the file).
        if (!principal.empty() && !principal.back().empty() && principal.back().back() != '\n')
            principal.back() += "\r\n";
        principal.push_back(std::move(linia));
        principal.push_back("\r\n");
    }
    if (!EscriuFitxerREL1(*fitxer)) {
        MostraMissatgeError(stb(0, msg::No_ha_estat_possible_construir_REL));
        return false;
    }
    return true;
}

// The name comes from the caller, so the table's header is not read here. An old-form REL is
// written again even when no line matched.
bool EliminaCampREL(const std::string& nom_taula, const std::string& nom_camp, uint16_t index_camp)
{
    const std::string rel = DonaNomRELDeTaula(nom_taula);
    if (EsREL4(rel)) {
        // A null key together with a null value asks for the field's whole section to go.
        if (!EscriuCadenaINI(SeccioCampREL4(nom_camp), nullptr, nullptr, rel))
            return ErrorEscripturaREL4(rel);
        return true;
    }
    std::unique_ptr<FitxerREL1> fitxer = LlegeixFitxerREL1(nom_taula);
    if (!fitxer)
        return false;
    BlocREL1& principal = *fitxer->Principal;
    std::erase_if(principal, [&](const std::string& linia) { return EsLiniaDelCamp(linia, nom_camp); });
    for (size_t i = 0; i < fitxer->Associat.size(); ++i) {
        bool del_camp = false;
        // A hidden PrincipalRel line does not tie the section to the field. Only the first section
        // that matches is removed.
        for (const std::string& linia : fitxer->Associat[i])
            del_camp = del_camp || EsLiniaAmbValor(linia, CLAU_PRINCIPAL_REL_LINIA, nom_camp, false);
        if (del_camp) {
            fitxer->Associat.erase(fitxer->Associat.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (fitxer->ColorText) {
        // [COLOR_TEXT] refers to the field by its index, not its name, and the comparison is
        // between texts: "3" matches, "03" does not. Hidden lines count here, as the section
        // itself may be a commented one.
        const std::string index = std::to_string(index_camp);
        for (const std::string& linia : *fitxer->ColorText)
            if (EsLiniaAmbValor(linia, CLAU_COLOR_TEXT, index, true)) {
                fitxer->ColorText.reset();
                break;
            }
    }
    return EscriuFitxerREL1(*fitxer);
}

bool CanviaNomCampREL(const std::string& nom_taula, uint16_t index_camp, const std::string& nom_nou)
{
    // Has to run while the table's header still holds the old name, since that is the name
    // searched for in the REL.
    const std::optional<std::string> vell = DonaNomCampDeCapcalera(nom_taula, index_camp);
    if (!vell)
        return false;
    const std::string rel = DonaNomRELDeTaula(nom_taula);
    if (EsREL4(rel)) {
        const std::string seccio_vella = SeccioCampREL4(*vell);
        // A field without a section of its own has nothing to rename, which counts as success.
        if (!ExisteixSeccioINI(seccio_vella, rel))
            return true;
        // The whole section, however long.
        size_t mida = 0;
        // This first read serves to learn the section's size in mida; its text is replaced by that
        // of the second read, made with enough room.
        std::string text = LlegeixSeccioINI(seccio_vella, 2, rel, &mida);
        text = LlegeixSeccioINI(seccio_vella, mida + 2, rel, nullptr);
        // The new section is written before the old one is deleted, so a failed write leaves the
        // old section in place.
        if (!EscriuSeccioINI(SeccioCampREL4(nom_nou), text, rel) ||
            !EscriuCadenaINI(seccio_vella, nullptr, nullptr, rel))
            return ErrorEscripturaREL4(rel);
        return true;
    }
    std::unique_ptr<FitxerREL1> fitxer = LlegeixFitxerREL1(nom_taula);
    if (!fitxer)
        return false;
    for (std::string& linia : *fitxer->Principal) {
        if (EsLiniaDelCamp(linia, *vell)) {
            const bool amagada = !linia.empty() && linia[0] == ';';
            // Everything from '=' on is kept, line break included: ";NOM=Client" renamed to CODI
            // becomes ";CODI=Client". The '=' surely exists, because the line has just matched as
            // key and value.
            linia = (amagada ? ";" : "") + nom_nou + linia.substr(linia.find('='));
            break;
        }
    }
    for (BlocREL1& bloc : fitxer->Associat)
        for (std::string& linia : bloc)
            if (EsLiniaAmbValor(linia, CLAU_PRINCIPAL_REL_LINIA, *vell, false)) {
                linia = std::string(CLAU_PRINCIPAL_REL_LINIA) + "=" + nom_nou + "\r\n";
                // Leaves only the inner loop, so the remaining [ASSOCIAT] sections are searched
                // too, and several may refer to the same field.
                break;
            }
    return EscriuFitxerREL1(*fitxer);
}

bool CanviaDescripcioCampREL(const std::string& nom_taula, uint16_t index_camp, const std::string& descripcio)
{
    const std::optional<std::string> nom = DonaNomCampDeCapcalera(nom_taula, index_camp);
    if (!nom)
        return false;
    const std::string rel = DonaNomRELDeTaula(nom_taula);
    if (EsREL4(rel)) {
        const std::string seccio = SeccioCampREL4(*nom);
        // An empty description is passed as a null text rather than an empty one, as in the
        // removal of a section.
        if (!EscriuCadenaINI(seccio, CLAU_DESCRIPTOR, descripcio.empty() ? TextINI(nullptr) : TextINI(descripcio),
                             rel))
            return ErrorEscripturaREL4(rel);
        return true;
    }
    std::unique_ptr<FitxerREL1> fitxer = LlegeixFitxerREL1(nom_taula);
    if (!fitxer)
        return false;
    for (std::string& linia : *fitxer->Principal) {
        if (EsLiniaDelCamp(linia, *nom)) {
            const bool amagada = !linia.empty() && linia[0] == ';';
            // The line is rebuilt whole, so the hidden mark has to be read from the old one first.
            // Only the first matching line changes; when none matches, no declaration is added and
            // the file is written with the lines it had.
            linia = FormaLiniaREL1(*nom, descripcio, amagada ? 1 : 0);
            break;
        }
    }
    return EscriuFitxerREL1(*fitxer);
}
