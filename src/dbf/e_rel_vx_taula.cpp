// Writing a generic table's description into a REL file: the version-4
// sections through the INI cache, or the old form rewritten whole.
#include <algorithm>
#include <cstring>
#include <new>

#include "base/majuscules.h"
#include "base/marca_utf8.h"
#include "dbf/associades.h"
#include "dbf/bd4.h"
#include "dbf/e_rel_vx.h"
#include "dbf/param_rel.h"
#include "dbf/ganxos_taules.h"
#include "dbf/qualitat.h"
#include "dbf/seccions_rel.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/html.h"
#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/ini_util.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/iu.h"

namespace {

constexpr const char* MODUL_E_REL_VX = "e_rel_vx";
constexpr const char* SECCIO_VERSIO = "VERSIO";
// SeccionsConservadesREL1 compares names with these without regard to ASCII case and deletes any
// other section from its working copy, so a section added to the old form's display data survives
// a rewrite only if it is listed here.
constexpr std::array<const char*, 3> SECCIONS_CONSERVADES_REL1 = {NOM_REL_SERIES_CARTO, NOM_REL_COLOR_TEXT,
                                                                  NOM_REL_VISU_LLEGENDA};
// Both index converters at the end walk this list. A key added here is converted in both
// directions, but the constants it falls back to need a branch of their own in
// ConverteixNomsCampsAIndexsREL.
constexpr std::array<const char*, 4> CLAUS_INDEXADES_PER_CAMP = {
    NOM_REL_CampTextOQueIndexaColor, NOM_REL_CampQueIndexaGruix, NOM_REL_CampQueIndexaRadi,
    NOM_REL_CampQueIndexaNomSimbol};

// A line without its line break and its outer blanks.
std::string Retallada(const std::string& linia)
{
    std::string t = linia;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    TreuBlancsExtrems(t);
    return t;
}

// A write or a deletion (a null value) of the INI cache; a failure shows
// message 40.
bool Escriu(const std::string& seccio, const std::string& clau, TextINI valor, const std::string& rel)
{
    // The write reaches the INI cache, not the disk: callers finish with TreuDeCau to store it, or
    // with TreuFitxerDeCauINI to give it up.
    if (EscriuCadenaINI(seccio, clau, valor, rel))
        return true;
    MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
    return false;
}

bool Esborra(const std::string& seccio, const std::string& clau, const std::string& rel)
{
    return Escriu(seccio, clau, nullptr, rel);
}

// Writes the REL out of the INI cache and drops it from there.
void TreuDeCau(const std::string& rel) { EscriuCadenaINI(nullptr, nullptr, nullptr, rel); }

bool EsEscrivible(const std::string& rel)
{
    if (ComprovaEscripturaFitxer(rel, false) == 0)
        return true;
    MostraMissatgeError(FormataStb(msg::No_puc_escriure_fitxer_s, rel.c_str()) + ". " +
                        stb(1, msg::Esta_protegit_contra_escriptura));
    return false;
}

// A file name as a REL keeps it: relative to the REL's folder when it can be.
std::string NomRelatiu(const std::string& fitxer, const std::string& rel)
{
    std::string cami = fitxer;
    DonaCamiRelatiu(DonaAdrecaSenseSeparador(rel), cami);
    return cami;
}

bool Existeix(const std::string& nom) { return ComprovaAccesFitxer(nom, 0) == 0; }

std::vector<std::string> DivideixLiniesAmbSalts(const std::string& text)
{
    // Each piece keeps its own '\n', so joining the pieces gives back the text byte for byte,
    // which the whole-file edits rely on. "a\r\nb" gives "a\r\n" and "b"; an empty text gives no
    // lines, and a lone '\r' does not split.
    std::vector<std::string> linies;
    size_t inici = 0;
    while (inici < text.size()) {
        size_t fi = text.find('\n', inici);
        fi = fi == std::string::npos ? text.size() : fi + 1;
        linies.push_back(text.substr(inici, fi - inici));
        inici = fi;
    }
    return linies;
}

// The section a line heads, by the INI layer's own rule; none when it heads
// none. Only for text the layer reads: a broken header shows its message.
std::optional<std::string> SeccioEncapcalada(const std::string& linia)
{
    SeccioINI seccio;
    std::string resta;
    bool amb_duplicats = false;
    if (!LlegeixSeccioDeTextINI(linia, "", seccio, resta, amb_duplicats))
        return std::nullopt;
    return std::string(seccio.nom);
}

// The first line of the text that heads a section; the line count when none.
size_t PrimeraCapcalera(const std::vector<std::string>& linies, size_t des_de = 0)
{
    for (size_t i = des_de; i < linies.size(); ++i)
        if (SeccioEncapcalada(linies[i]))
            return i;
    return linies.size();
}

// The name of a hidden field's line ";NAME=...": capital letters, digits and
// '_', at most 10 characters.
bool EsLiniaCampAmagat(const std::string& t)
{
    // The position of '=' also measures the name, which starts after the ';'. In ";AREA=Surface"
    // it is 5, so the name has 4 characters; ";=x" gives 1 and is refused. A lower-case letter, as
    // in ";Note=x", makes the line a plain comment, which TreuSeccionsTaulaREL1 keeps.
    const size_t igual = t.find('=');
    if (t.size() < 2 || t[0] != ';' || igual == std::string::npos || igual < 2 || igual - 1 > MAX_NOM_CAMP_DBF)
        return false;
    for (size_t i = 1; i < igual; ++i) {
        const char c = t[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

// The field lines of the old form.
void AfegeixLiniesCampsREL1(std::string& text, const std::vector<DescriptorCampDBF>& camps)
{
    for (const DescriptorCampDBF& camp : camps) {
        // The separator goes just before the line of the field that carries it, so these two
        // writes must keep their order.
        if (camp.separador && camp.ModeCamp != MODE_CAMP_ASSOCIAT_REL1)
            text += std::string(CLAU_SEPARA) + "=" + PreparaTextSeparaPerREL(*camp.separador) + "\r\n";
        // One line: a line break written as it stands would begin another
        // field's line, so it goes in the REL's line mark.
        std::string descripcio = camp.DescripcioCamp[0];
        // Pairs are reduced to '\n' before the lone '\r' are replaced; in the other order each
        // CRLF would become two breaks and then two marks.
        ConverteixCRLFaLF(descripcio);
        std::replace(descripcio.begin(), descripcio.end(), '\r', '\n');
        ConverteixSaltsAMarquesBR(descripcio, descripcio.size() * 9 + 1);
        ConversorsJocCarac.JocCaracProgramaATXT(descripcio);
        // The leading ';' is what marks a field as hidden: AREA described as "Surface" becomes
        // ";AREA=Surface". EsLiniaCampAmagat recognises this same form when the blocks are removed
        // later, so the two must change together.
        text += (camp.ModeCamp == MODE_CAMP_OCULT ? ";" : "") + camp.NomCamp + "=" + descripcio + "\r\n";
    }
}

void AfegeixBlocAssociatREL1(std::string& text, const std::string& fitxer, const std::string& clau,
                             const std::string& principal, const std::vector<DescriptorCampDBF>& camps,
                             const std::string& rel)
{
    // The three keys come before the field lines, and the blank line sets the block apart from
    // what precedes it. The key field may be an empty text, in which case its line is still
    // written with nothing after the '='.
    text += "\r\n[" + std::string(SECCIO_ASSOCIAT_REL1) + "]\r\n";
    text += std::string(CLAU_NOM_FITXER) + "=" + NomRelatiu(fitxer, rel) + "\r\n";
    text += std::string(CLAU_ASSOCIAT_REL) + "=" + clau + "\r\n";
    text += std::string(CLAU_PRINCIPAL_REL) + "=" + principal + "\r\n";
    AfegeixLiniesCampsREL1(text, camps);
}

// The text of the old-form description of a table.
std::string TextTaulaREL1(const DescriptorTaulaDBF& t, const std::string& rel)
{
    std::string text = std::string("[").append(SECCIO_PRINCIPAL_REL1).append("]\r\n");
    // An index past the last field means that there is no graphic identifier; the key is then
    // written with an empty value rather than left out.
    text += std::string(CLAU_ID_GRAFIC) + "=" + (t.CampIdGrafic < t.Camp.size() ? t.Camp[t.CampIdGrafic].NomCamp : "") +
            "\r\n";
    AfegeixLiniesCampsREL1(text, t.Camp);
    // The blocks need a second pass over the fields: a header written in the middle of the first
    // pass would end the main section, and the fields after it would be read as part of the
    // associated table.
    for (uint16_t i = 0; i < t.Camp.size(); ++i) {
        const DescriptorCampDBF& camp = t.Camp[i];
        if (camp.ModeCamp == MODE_CAMP_ASSOCIAT_REL1) {
            // The associated table found for the field is preferred; when there is none, the
            // description held in the field itself supplies the file name, key and fields.
            const TaulaAssociadaREL1* a = DonaTaulaAssociadaDBF(t, i);
            const TaulaAssociadaREL1& bloc = a ? *a : camp.associada;
            const std::string clau = bloc.CampClau < bloc.Camp.size() ? bloc.Camp[bloc.CampClau].NomCamp : "";
            // Only the first join is written, and only if it is a DBF table that is present. Other
            // joins of the field leave nothing in the old form.
            AfegeixBlocAssociatREL1(text, bloc.NomFitxer, clau, camp.NomCamp, bloc.Camp, rel);
        } else if (camp.ModeCamp == MODE_CAMP_AMB_JOINS && !camp.join.empty() && camp.join[0].tipus == BD4_DBF &&
                   camp.join[0].taula_dbf) {
            const DescriptorTaulaDBF& j = *camp.join[0].taula_dbf;
            const std::string clau = j.CampRelacional < j.Camp.size() ? j.Camp[j.CampRelacional].NomCamp : "";
            AfegeixBlocAssociatREL1(text, j.NomFitxer, clau, camp.NomCamp, j.Camp, rel);
        }
    }
    return text;
}

// What the old-form rewrite keeps of the REL: its display sections, taken
// through the INI layer from a sibling copy, and apart the lines before the
// first of them, which belong to no section. None after message 42.
struct ConservatREL1 {
    std::string sense_seccio;  // ends with a line break when not empty
    std::string seccions;
};

std::optional<ConservatREL1> SeccionsConservadesREL1(const std::string& rel, std::string text)
{
    // The text goes to a file because the INI layer works on files, and the REL itself must stay
    // untouched until the new text is complete.
    const std::string temporal = CreaNomFitxerUnic(DonaAdreca(rel), "REL.TMP");
    if (temporal.empty() || ReemplacaFitxer(temporal, text) != 0) {
        // A failed write may have left a partial file behind, so it is deleted here. The message
        // builds its own path because the unique name can be empty.
        if (!temporal.empty())
            EsborraFitxer(temporal);
        MostraMissatgeError(FormataStb(msg::No_puc_crear_fitxer_temporal_s, (DonaAdrecaSenseSeparador(rel) + "\\REL.TMP").c_str()));
        return std::nullopt;
    }
    // The names come from a list taken before the loop, so deleting sections does not disturb the
    // walk. The deletions stay in the cache until TreuDeCau stores them, and only then can the
    // reduced text be read back from disk.
    for (const std::string& s : DonaLlistaSeccionsINI(temporal)) {
        bool conserva = false;
        for (const char* c : SECCIONS_CONSERVADES_REL1)
            conserva = conserva || IgualsSenseMajusculesASCII(s, c);
        if (!conserva)
            EscriuCadenaINI(s, nullptr, nullptr, temporal);
    }
    TreuDeCau(temporal);
    // No section listed: none kept, or a file the layer refuses, whose lines
    // are then not probed for headers.
    const bool amb_seccions = !DonaLlistaSeccionsINI(temporal).empty();
    // Listing the sections reads the file through the INI layer again, so its entry is dropped
    // before the temporary file is deleted.
    TreuFitxerDeCauINI(temporal);
    std::optional<std::string> conservat = LlegeixFitxerSencer(temporal, true);
    EsborraFitxer(temporal);
    if (!conservat) {
        MostraMissatgeError(FormataStb(msg::No_puc_crear_fitxer_temporal_s, temporal.c_str()));
        return std::nullopt;
    }
    const std::vector<std::string> linies = DivideixLiniesAmbSalts(*conservat);
    // With the lines "note", "" and "[X]" the header is at 2 and steps back to 1: "note" goes to
    // the part without section, the blank line and "[X]" to the sections. With no header the
    // position equals the line count, the loop does not run and all the text goes to the first
    // part.
    size_t capcalera = amb_seccions ? PrimeraCapcalera(linies) : linies.size();
    // The blank lines before the first section keep separating it.
    while (capcalera > 0 && capcalera < linies.size() && Retallada(linies[capcalera - 1]).empty())
        --capcalera;
    ConservatREL1 parts;
    for (size_t i = 0; i < linies.size(); ++i)
        (i < capcalera ? parts.sense_seccio : parts.seccions) += linies[i];
    // The new table description is joined directly after this part, so without a final line break
    // its first header would be glued to the last note.
    if (!parts.sense_seccio.empty() && parts.sense_seccio.back() != '\n')
        parts.sense_seccio += "\r\n";
    return parts;
}

int EscriuRELForma1(const std::string& rel, BD4& bd)
{
    if (bd.tipus != BD4_DBF || !bd.taula_dbf) {
        MostraMissatgeError(stb(0, msg::Tipus_camp_no_suportat) + "\n" + stb(1, msg::No_ha_estat_possible_construir_REL) +
                            ": " + rel + " (REL 1)\n");
        return -1;
    }
    const DescriptorTaulaDBF& t = *bd.taula_dbf;
    // Pending cached changes must be on disk before the file is read as text below, or the rewrite
    // would lose them.
    TreuDeCau(rel);
    ConservatREL1 conservat;
    if (Existeix(rel) && ComprovaEscripturaFitxer(rel, false) == 0) {
        std::optional<std::string> text = LlegeixTextFitxerINI(rel, true);
        if (!text)
            return -1;
        // Only a REL of the old form has table blocks to cut out by text; the sections of a
        // version-4 REL are filtered by name in the next step. The old DBF, if it opens with its
        // associated tables, lets commented field names be told from real notes; otherwise the cut
        // is made without a table.
        if (!EsREL4(rel)) {
            const std::string dbf = TreuExtensio(rel) + ".dbf";
            TaulaDBF vella = Existeix(dbf) ? ObreTaulaDBF(dbf) : nullptr;
            if (vella && ObreTaulesAssociadesREL1(*vella, 0) == 0)
                *text = TreuSeccionsTaulaREL1(*text, vella.get());
            else
                *text = TreuSeccionsTaulaREL1(*text, nullptr);
            AlliberaTaulaDBFAmbAssociades(vella);
        }
        std::optional<ConservatREL1> seccions = SeccionsConservadesREL1(rel, *text);
        if (!seccions)
            return -1;
        conservat = std::move(*seccions);
    }
    // Lines of no section (keys above the first header, the comments of a
    // block dropped) stay above the first section: after the new field lines
    // they would be read as more of them. Nobody reads them there, and
    // they are kept since a stored file may hold notes in that place.
    std::string nou = conservat.sense_seccio + TextTaulaREL1(t, rel) + conservat.seccions;
    // The mark depends on the whole text, so it is worked out once everything is joined and then
    // put at the very start.
    nou.insert(0, MarcaUtf8PerEscriure(nou));
    if (ReemplacaFitxer(rel, nou) != 0) {
        MostraMissatgeError(FormataStb(msg::No_puc_crear_s, rel.c_str()));
        return -1;
    }
    // These keys go through the cache on top of the file just replaced, hence the TreuDeCau that
    // follows. If one fails, only the cached keys are dropped; the description already on disk
    // stays.
    if (EscriuGeometriaITopologiaREL(t, bd.tipus, rel) != 0) {
        TreuFitxerDeCauINI(rel);
        return -1;
    }
    TreuDeCau(rel);
    return 0;
}

// The field and table names of the hyperlink question, quoted when they hold
// a blank.
std::string NomPerPregunta(std::string nom)
{
    if (nom.find(' ') != std::string::npos)
        nom = "\"" + nom + "\"";
    return nom;
}

}  // namespace

// --- Whole descriptions -----------------------------------------------------------------------------------

int EscriuRELDeBD4(const std::string& rel, const BD4& bd, unsigned flags)
{
    try {
        // No layer record: the descriptions are written in Catalan only.
        BD4 taula = bd;
        // The writer takes a non-const BD4 because the hyperlink question may change a field while
        // it is written, so a const caller goes through a BD4 object made here.
        return EscriuRELDeBD4AmbMetadades(rel, taula, flags, nullptr);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return -1;
    }
}

int EscriuTaulaDBFIREL(const std::string& dbf, std::string_view bytes, const std::string& rel, const BD4& bd,
                       unsigned flags)
{
    try {
        // The REL as it stands, with what the cache held for it, to put back.
        TreuDeCau(rel);
        // An unset value means that there was no REL, which is not the same as an empty one: the
        // first is undone by deleting the file, the second by writing back zero bytes.
        std::optional<std::string> vell;
        if (Existeix(rel)) {
            vell = LlegeixFitxerSencer(rel, true);
            if (!vell)
                return -1;
        }
        // The REL goes first because its old contents are in memory and can be restored. The DBF
        // is replaced last, so a failure in either step leaves no new table beside an old
        // description.
        if (EscriuRELDeBD4(rel, bd, flags) != 0)
            return -1;
        if (ReemplacaFitxer(dbf, bytes) == 0)
            return 0;
        MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, dbf.c_str()));
        // The cache entry goes before the file is restored; otherwise later reads could still be
        // answered with the description that is being undone.
        TreuFitxerDeCauINI(rel);
        if (vell ? ReemplacaFitxer(rel, *vell) != 0 : EsborraFitxer(rel) != 0)
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
        return -1;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return -1;
    }
}

int EscriuRELDeBD4AmbMetadades(const std::string& rel, BD4& bd, unsigned flags, const MetaDadesCapa* md)
{
    try {
        if (!(flags & ESCRIU_REL_SENSE_PROVA_ESCRIPTURA) && !EsEscrivible(rel))
            return -1;
        // The old-form flag wins over the version-4 flag. With neither, the configured version
        // decides, and any value other than VERSIO_CREAR_REL1 gives the version-4 sections.
        const bool versio4 = !(flags & ESCRIU_REL_FORMA_ANTIGA) &&
                             ((flags & ESCRIU_REL_VERSIO_4) || DonaVersioEnCrearREL() != VERSIO_CREAR_REL1);
        if (!versio4)
            return EscriuRELForma1(rel, bd);
        // What the cache held goes to disk first, so that a failure drops only
        // this description's writes and the file stays as it was.
        TreuDeCau(rel);
        // Mind the return values: EscriuSeccioTaulaREL and EscriuCampREL give 1 for success and 0
        // for failure, while the functions that write whole files give 0 for success. The flag is
        // added because the write test has been made or waived above.
        if (!EscriuSeccioTaulaREL(SECCIO_TAULA_PRINCIPAL, bd, rel, md, flags | ESCRIU_REL_SENSE_PROVA_ESCRIPTURA)) {
            TreuFitxerDeCauINI(rel);
            return -1;
        }
        TreuDeCau(rel);
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        TreuFitxerDeCauINI(rel);
        return -1;
    }
}

int EscriuSeccioTaulaREL(const std::string& seccio, BD4& bd, const std::string& rel, const MetaDadesCapa* md,
                         unsigned flags)
{
    // A marked table counts as written: nothing is touched and the caller goes on.
    if (bd.marca)
        return 1;
    // The flag excuses only this REL from the write test. It is cleared so that a joined table's
    // own REL, written further down by recursion, gets its test; EscriuCampREL sets it again for
    // joins that stay in the same file.
    if (flags & ESCRIU_REL_SENSE_PROVA_ESCRIPTURA)
        flags &= ~ESCRIU_REL_SENSE_PROVA_ESCRIPTURA;
    else if (!EsEscrivible(rel))
        return 0;
    const bool principal = IgualsSenseMajusculesASCII(seccio, SECCIO_TAULA_PRINCIPAL);
    const bool atributs = IgualsSenseMajusculesASCII(seccio, SECCIO_ATTRIBUTE_DATA);
    // This has to be asked before the first write, since the choice of whether to write the file
    // name depends on how things stood at the start.
    const bool rel_existia = Existeix(rel);

    if (flags & ESCRIU_REL_DESCRITA_AL_REL) {
        for (const std::string& s : DonaLlistaSeccionsINI(rel))
            if (IgualsSenseMajusculesASCII(s, seccio) || ComencaSenseMajusculesASCII(s, seccio + ":"))
                if (!Escriu(s, nullptr, nullptr, rel))
                    return 0;
        if (!Escriu(seccio, CLAU_DESCRITA_AL_REL, "1", rel))
            return 0;
    } else if (!Esborra(seccio, CLAU_DESCRITA_AL_REL, rel))
        return 0;

    if ((principal || atributs) &&
        (!Escriu(SECCIO_VERSIO, CLAU_VERS_REL, FormataCadena("%u", VERSIO_REL_ESCRITA), rel) ||
         !Escriu(SECCIO_VERSIO, CLAU_SUBVERS_REL, FormataCadena("%u", SUBVERSIO_REL_ESCRITA), rel)))
        return 0;

    if (principal) {
        if (bd.tipus != BD4_DBF || !bd.taula_dbf) {
            MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC));
            return 0;
        }
        const DescriptorTaulaDBF& t = *bd.taula_dbf;
        // An index out of range deletes the key, so that the identifier of an earlier description
        // does not remain. The entity field below follows the same rule, with a signed index where
        // a negative number means none.
        if (!Escriu(seccio, CLAU_ID_GRAFIC,
                    t.CampIdGrafic < t.Camp.size() ? TextINI(t.Camp[t.CampIdGrafic].NomCamp) : TextINI(nullptr), rel))
            return 0;
        const bool entitat = t.CampIdEntitat >= 0 && static_cast<size_t>(t.CampIdEntitat) < t.Camp.size();
        if (!Escriu(seccio, CLAU_ID_ENTITAT,
                    entitat ? TextINI(t.Camp[static_cast<size_t>(t.CampIdEntitat)].NomCamp) : TextINI(nullptr), rel))
            return 0;
    }

    // A joined table with a REL of its own is described there.
    if (bd.NomREL && !principal) {
        // Here the section holds just the name of the other REL. Unless the flag asks to keep an
        // existing one, the table is then described there as a main table, and since that call has
        // the main section, it cannot enter this branch again.
        if (!Escriu(seccio, CLAU_NOM_FITXER, NomRelatiu(*bd.NomREL, rel), rel))
            return 0;
        if ((flags & ESCRIU_REL_MANTE_REL_JOINS) && Existeix(*bd.NomREL))
            return 1;
        return EscriuSeccioTaulaREL(SECCIO_TAULA_PRINCIPAL, bd, *bd.NomREL, md, flags);
    }

    switch (bd.tipus) {
    case BD4_ODBC:
        if (!Escriu(seccio, CLAU_VIA, VIA_ODBC, rel))
            return 0;
        break;
    case BD4_RASTER:
        // Outside ATTRIBUTE_DATA the reader's default would take a raster for a DBF table.
        if (!Escriu(seccio, CLAU_VIA, atributs ? TextINI(nullptr) : TextINI(VIA_RASTER), rel))
            return 0;
        break;
    case BD4_DBF:
        if (!Esborra(seccio, CLAU_VIA, rel))
            return 0;
        break;
    default:
        MostraErrorIntern(1382, MODUL_E_REL_VX);
        return 0;
    }

    if (bd.tipus == BD4_DBF && bd.taula_dbf) {
        const std::string& dbf = bd.taula_dbf->NomFitxer;
        // A main table with a REL of its own gets its file name only if the REL is new or
        // describes nothing but a table. A main table without NomREL, or the ATTRIBUTE_DATA
        // section, gets none; a joined table's section gets its name.
        if (principal && bd.NomREL) {
            if ((!rel_existia || EsRELNomesDeTaula(rel)) && !Escriu(seccio, CLAU_NOM_FITXER, NomRelatiu(dbf, rel), rel))
                return 0;
        } else if (!principal && !atributs && !Escriu(seccio, CLAU_NOM_FITXER, NomRelatiu(dbf, rel), rel))
            return 0;
    }

    if (!Escriu(seccio, CLAU_TIPUS_RELACIO, DonaTextTipusRelacio(bd.TipusRelacio), rel))
        return 0;

    const uint32_t n = DonaNombreCampsBD4(bd);
    // The linking field is written for a joined table, including one described as the main table
    // of its own REL, where NomREL is set. It is left out for a main or attribute table with no
    // NomREL. A field index past the end deletes the key.
    if (!((principal || atributs) && !bd.NomREL) && n > 0) {
        const uint16_t clau = DonaCampRelacionalBD4(bd);
        if (!Escriu(seccio, CLAU_ASSOCIAT_REL, clau < n ? TextINI(DonaNomCampBD4(bd, clau, 0)) : TextINI(nullptr),
                    rel))
            return 0;
    }

    // Each field has its own section, named after the table's: field AREA of section X goes to
    // "X:AREA". The fields are taken by reference because the user's answer about a hyperlink is
    // stored in them.
    if (!atributs && bd.tipus == BD4_DBF && bd.taula_dbf)
        for (DescriptorCampDBF& camp : bd.taula_dbf->Camp)
            if (!EscriuCampREL(seccio + ":" + camp.NomCamp, camp, &bd, rel, md, flags))
                return 0;

    if (principal && bd.taula_dbf && EscriuGeometriaITopologiaREL(*bd.taula_dbf, bd.tipus, rel) != 0)
        return 0;
    return 1;
}

int EscriuCampREL(const std::string& seccio, DescriptorCampDBF& camp, const BD4* bd, const std::string& rel,
                  const MetaDadesCapa* md, unsigned flags)
{
    if (bd && bd->tipus != BD4_DBF) {
        MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC));
        return 0;
    }
    // A field with this mark gets none of its own keys written, only its joins, and among those
    // only the ones without a mark.
    const bool heretat = camp.marca != 0;
    if (heretat) {
        if (!Escriu(seccio, nullptr, nullptr, rel))
            return 0;
    } else {
        if (EscriuTextSeparaREL(camp.separador, seccio, rel) != 0) {
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
            return 0;
        }
        // All known forms of the descriptor key are cleared before writing, so a language that has
        // lost its text, or a key whose suffix has changed, does not keep an old description.
        if (!Esborra(seccio, CLAU_DESCRIPTOR, rel))
            return 0;
        for (const char* sufix : {"_cat", "_spa", "_eng", "_alt"})
            if (!Esborra(seccio, std::string(CLAU_DESCRIPTOR) + sufix, rel))
                return 0;
        // Without layer metadata only the first description is written, under the code "cat". With
        // metadata each slot takes its code from there, and a slot with a blank code or an empty
        // text is skipped.
        const int slots = md ? NOMBRE_IDIOMES_DESCRIPCIO : 1;
        for (int i = 0; i < slots; ++i) {
            const std::string codi = md ? GanxosTaules.CodiIdiomaMetadades(*md, static_cast<size_t>(i)) : std::string("cat");
            const std::string& descripcio = camp.DescripcioCamp[static_cast<size_t>(i)];
            if (EsCadenaEnBlanc(codi) || descripcio.empty())
                continue;
            const std::string clau =
                CLAU_DESCRIPTOR + DonaSufixClauDescriptor(codi, i == 0, (flags & ESCRIU_REL_SUFIX_SEMPRE) != 0);
            // A line break goes in the REL's line mark, as every free text of a REL.
            if (EscriuTextREL(seccio, clau, descripcio, rel) != 0)
                return 0;
        }

        // A missing key stands for the ordinary visible mode, so only the two other cases have a
        // value. The keys below do likewise: simbolitzable equal to 1 deletes its key, while 0 is
        // written as "0".
        const TextINI visible = camp.ModeCamp == MODE_CAMP_OCULT      ? TextINI("0")
                                : camp.ModeCamp == MODE_CAMP_VISIBLE_2 ? TextINI("2")
                                                                       : TextINI(nullptr);
        if (!Escriu(seccio, CLAU_VISIBLE, visible, rel))
            return 0;
        const std::string simbolitzable = FormataCadena("%ld", static_cast<long>(camp.simbolitzable));
        if (!Escriu(seccio, CLAU_SIMBOLITZABLE, camp.simbolitzable == 1 ? TextINI(nullptr) : TextINI(simbolitzable),
                    rel))
            return 0;

        const uint8_t defecte = DonaTractamentPerDefecte(camp.TipusCamp);
        const bool geotopo = camp.TipusCampGeoTopo != 0;
        // Kept as a lambda because it runs twice: now, and again if the user's answer changes the
        // treatment. A geometry or topology field has the key deleted; a treatment not set is
        // written as the default of its field type.
        auto escriu_tractament = [&] {
            if (geotopo)
                return Esborra(seccio, CLAU_TRACTAMENT_VARIABLE, rel);
            const uint8_t codi = camp.TractamentVariable == TRACTAMENT_NO_POSAT ? defecte : camp.TractamentVariable;
            if (EscriuTractamentVariableREL(seccio, CLAU_TRACTAMENT_VARIABLE, rel, defecte, codi, false))
                return true;
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
            return false;
        };
        if (!escriu_tractament())
            return 0;
        auto tractament = [&] {
            return camp.TractamentVariable == TRACTAMENT_NO_POSAT ? defecte : camp.TractamentVariable;
        };

        if (camp.TipusCamp == 'C') {
            // A hyperlink is expected to be categorical, so a text field with another treatment
            // raises the question. Without bd there is no table to name and the field is written
            // as it stands.
            if (camp.EsHipervincle && tractament() != TRACTAMENT_CATEGORIC && bd) {
                const std::string nom_camp =
                    NomPerPregunta(camp.DescripcioCamp[0].empty() ? camp.NomCamp : camp.DescripcioCamp[0]);
                const std::string nom_taula = NomPerPregunta(DonaNomPerMostrarBD4(*bd));
                const std::string text_tractament =
                    stb(0, tractament() == TRACTAMENT_ORDINAL ? msg::Ordinal : msg::Quantitatiu_continu);
                const std::string pregunta = FormataStb(msg::Camp_s_taula_s_tractament_s_hipervincle, nom_camp.c_str(),
                                                        nom_taula.c_str(), text_tractament.c_str()) +
                                             "\n\n" + stb(1, msg::Si_responeu_si_tractament_categoric);
                if (MostraMissatgeAmbTipus(DonaFinestraActiva(), pregunta, nullptr,
                                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO) == IDYES) {
                    // Yes makes the treatment categorical and rewrites its key, which was already
                    // stored with the old value; No gives up the hyperlink. Either way the change
                    // stays in camp, so the same question does not come up at the next writing of
                    // that object.
                    camp.TractamentVariable = TRACTAMENT_CATEGORIC;
                    if (!escriu_tractament())
                        return 0;
                } else
                    camp.EsHipervincle = 0;
            }
            // The value is formed after the question so that it reflects the answer; zero deletes
            // the key.
            const std::string valor = FormataCadena("%ld", static_cast<long>(camp.EsHipervincle));
            if (!Escriu(seccio, CLAU_ES_HIPERVINCLE, camp.EsHipervincle ? TextINI(valor) : TextINI(nullptr), rel))
                return 0;
        } else if (!Esborra(seccio, CLAU_ES_HIPERVINCLE, rel))
            return 0;

        const uint8_t gt = camp.TipusCampGeoTopo;
        const bool quantitatiu = tractament() == TRACTAMENT_QUANTITATIU_CONTINU;
        // Units are written only for a continuous quantitative field whose geometry or topology
        // code is one of these four and whose units are not "?". In other cases the key is
        // deleted, so units from an earlier treatment do not stay.
        const bool unitats_propies = gt == 0 || gt == 6 || gt == 12 || gt == 14;
        if (!Escriu(seccio, CLAU_UNITATS,
                    quantitatiu && camp.unitats != "?" && unitats_propies ? TextINI(camp.unitats) : TextINI(nullptr),
                    rel))
            return 0;
        const bool sense_unitats = !quantitatiu || camp.unitats.empty();
        const std::string mostrar = FormataCadena("%ld", static_cast<long>(camp.MostrarUnitats));
        TextINI valor_mostrar(mostrar);
        // Three cases. An ordinary field without units loses the key; a field with units, of
        // either kind, has it only when the value is not 1; a geometry or topology field without
        // units has it written even when it is 1.
        if (!geotopo && sense_unitats)
            valor_mostrar = nullptr;
        else if (!(geotopo && sense_unitats) && camp.MostrarUnitats == 1)
            valor_mostrar = nullptr;
        if (!Escriu(seccio, CLAU_MOSTRAR_UNITATS, valor_mostrar, rel))
            return 0;

        if (EscriuArbreQualitat(camp.qualitat, seccio + SUFIX_SECCIO_QUALITAT, rel) != 0) {
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
            return 0;
        }
    }

    // Joins. A series' joins are written without taking the tables over.
    unsigned flags_joins = flags | ESCRIU_REL_SENSE_PROVA_ESCRIPTURA;
    if (md && GanxosTaules.EsMetadadesDeSerie(*md))
        flags_joins &= ~ESCRIU_REL_DESCRITA_AL_REL;
    // The two vectors run in parallel: the aliases go into the index list, and the pointer at the
    // same position gives the table for that entry. A join skipped here must be missing from both.
    std::vector<ElementLlistaREL> elements;
    std::vector<BD4*> joins;
    for (size_t j = 0; j < camp.join.size(); ++j) {
        BD4* join = camp.join.Punter(j);
        if (heretat && join->marca)
            continue;
        elements.push_back({join->alies_join.value_or(""), join->alies.value_or("")});
        joins.push_back(join);
    }
    size_t k = 0;
    // The list writer supplies the section name for each entry, and the callback takes the next
    // join by counting, so it depends on being called once per element and in order. A call beyond
    // the last join returns 0, a failure.
    const int r = EscriuLlistaIndexsREL(seccio, CLAU_INDEXS_JOIN, PREFIX_CLAU_JOIN, rel, elements, PREFIX_SECCIO_TAULA,
                                        [&](const std::string& s, const ElementLlistaREL&) {
                                            return k < joins.size()
                                                       ? EscriuSeccioTaulaREL(s, *joins[k++], rel, md, flags_joins)
                                                       : 0;
                                        });
    return r == 0 ? 1 : 0;
}

int EscriuGeometriaITopologiaREL(const DescriptorTaulaDBF& taula, uint8_t tipus, const std::string& rel)
{
    if (tipus == BD4_ODBC) {
        MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC));
        return 1;
    }
    for (const DescriptorCampDBF& camp : taula.Camp) {
        // Code 0 and the code of the table's first entry have no key to write. A code with no
        // entry, or an entry with no key, is passed over without an error. Keys for which no field
        // is found are left as they are in the REL.
        if (camp.TipusCampGeoTopo == 0 || camp.TipusCampGeoTopo == TaulaCampsGeoTopo[0].codi)
            continue;
        const CampGeoTopo* entrada = DonaCampGeoTopo(camp.TipusCampGeoTopo);
        if (entrada && entrada->clau && !Escriu(SECCIO_GEOMETRIA_I_TOPOLOGIA, entrada->clau, camp.NomCamp, rel))
            return 1;
    }
    return 0;
}

// --- Whole-file edits --------------------------------------------------------------------------------------

std::string TreuSeccionsTaulaREL1(const std::string& text, const DescriptorTaulaDBF* taula)
{
    // The text is walked once with two states: bloc is on inside a [PRINCIPAL] or [ASSOCIAT]
    // block, and comentat while skipping an associated block that has been commented out. Outside
    // both, lines are copied unchanged.
    std::string resultat;
    bool bloc = false, comentat = false;
    for (const std::string& linia : DivideixLiniesAmbSalts(text)) {
        const std::string t = Retallada(linia);
        if (comentat) {
            if (!t.empty() && t[0] == ';')
                continue;
            // The first line without a leading ';' ends the commented block and is then treated by
            // the rules below, with bloc still on. A blank line is enough to end it.
            comentat = false;
        }
        if (!t.empty() && t[0] == '[') {
            bloc = IgualsSenseMajusculesASCII(t, "[PRINCIPAL]") || IgualsSenseMajusculesASCII(t, "[ASSOCIAT]");
            if (!bloc)
                resultat += linia;
            continue;
        }
        if (!bloc) {
            resultat += linia;
            continue;
        }
        // Inside a block of the table's description.
        if (IgualsSenseMajusculesASCII(t, ";[ASSOCIAT]")) {
            comentat = true;
            continue;
        }
        // Any other commented header also closes the block, so it and the lines after it are kept,
        // up to the next block of the table.
        if (t.rfind(";[", 0) == 0) {
            bloc = false;
            resultat += linia;
            continue;
        }
        // Within a block the keys, field lines, blank lines and hidden fields go; what may stay is
        // a comment. In ";AREA=Surface" the name is a valid field name and the line goes, while ";
        // checked in spring" stays.
        if (t.empty() || t[0] != ';' || EsLiniaCampAmagat(t))
            continue;
        // A comment holding just a field's name, such as ";AREA", goes only if the table is known
        // and has that exact name. With no table it is kept as a note.
        bool es_camp = false;
        if (taula)
            for (const DescriptorCampDBF& camp : taula->Camp)
                es_camp = es_camp || t.substr(1) == camp.NomCamp;
        if (!es_camp)
            resultat += linia;
    }
    return resultat;
}

int EsborraSeccionsTaulaREL1(const DescriptorTaulaDBF& taula, const std::string& rel)
{
    try {
        TreuDeCau(rel);
        std::optional<std::string> text = LlegeixTextFitxerINI(rel, true);
        if (!text)
            return 1;
        // The text is compared afterwards so that a REL with no table blocks is not rewritten.
        const std::string nou = TreuSeccionsTaulaREL1(*text, &taula);
        if (nou != *text && ReemplacaFitxer(rel, std::string(MarcaUtf8PerEscriure(nou)) + nou) != 0) {
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
            return 1;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

int MouSeccioVersioAlPrincipi(const std::string& rel)
{
    try {
        TreuDeCau(rel);
        std::optional<std::string> text = LlegeixTextFitxerINI(rel, true);
        if (!text)
            return 1;
        const std::vector<std::string> linies = DivideixLiniesAmbSalts(*text);
        // This finds the first line that is neither blank nor a ';' comment. The new text starts
        // there, so blank lines and comments ahead of it are not carried over.
        size_t primera = linies.size();
        for (size_t i = 0; i < linies.size() && primera == linies.size(); ++i) {
            const std::string t = Retallada(linies[i]);
            if (!t.empty() && t[0] != ';')
                primera = i;
        }
        // Headers are probed only in a file the INI layer reads and that
        // holds [VERSIO]; a file it refuses is read by nobody.
        bool amb_versio = false;
        for (const std::string& s : DonaLlistaSeccionsINI(rel))
            amb_versio = amb_versio || IgualsSenseMajusculesASCII(s, SECCIO_VERSIO);
        TreuFitxerDeCauINI(rel);
        size_t capcalera = linies.size(), versio = linies.size();
        // versio stays at the line count when [VERSIO] is missing or already heads the first
        // section, and that value means below that nothing is moved.
        if (amb_versio) {
            capcalera = PrimeraCapcalera(linies, primera);
            const std::optional<std::string> primer = capcalera < linies.size() ? SeccioEncapcalada(linies[capcalera])
                                                                                 : std::nullopt;
            const bool ja_primera = primer && IgualsSenseMajusculesASCII(*primer, SECCIO_VERSIO);
            for (size_t i = capcalera + 1; !ja_primera && i < linies.size() && versio == linies.size(); ++i) {
                const std::optional<std::string> s = SeccioEncapcalada(linies[i]);
                if (s && IgualsSenseMajusculesASCII(*s, SECCIO_VERSIO))
                    versio = i;
            }
        }
        // The lines before the first header belong to no section and stay
        // in front: moved to the end, they would join the last section.
        std::string nou;
        // With "[A]", "a=1", "[VERSIO]", "v=4" the header is at 0 and versio at 2, which gives
        // "[VERSIO]", "v=4", a blank line, "[A]", "a=1". Sections that follow [VERSIO] move with
        // it, so they also end up ahead of [A].
        for (size_t i = primera; i < linies.size(); ++i)
            if (versio == linies.size() || i < capcalera || i >= versio)
                nou += linies[i];
        if (versio != linies.size()) {
            // The last line of the file may lack a line break; without this one the next header
            // would be joined to it and lost.
            nou += "\r\n";
            for (size_t i = capcalera; i < versio; ++i)
                nou += linies[i];
        }
        if (nou != *text && ReemplacaFitxer(rel, std::string(MarcaUtf8PerEscriure(nou)) + nou) != 0) {
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
            return 1;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

int ConverteixIndexsCampsANomsREL(const DescriptorTaulaDBF& taula, const std::string& rel, const std::string& seccio)
{
    for (const char* clau : CLAUS_INDEXADES_PER_CAMP) {
        std::string valor = GPPS_QL(seccio, clau, "", 512, rel);
        TreuBlancsExtrems(valor);
        // Only plain digits count as an index, so a name already in place is left alone. The limit
        // of five digits also keeps std::stoul within range.
        if (valor.empty() || valor.find_first_not_of("0123456789") != std::string::npos || valor.size() > 5)
            continue;
        const unsigned long i = std::stoul(valor);
        // With value "3" the key receives the name of the fourth field, as indexes start at 0. An
        // index past the last field is left as it is.
        if (i < taula.Camp.size() && !Escriu(seccio, clau, taula.Camp[i].NomCamp, rel))
            return 1;
    }
    return 0;
}

int ConverteixNomsCampsAIndexsREL(const BD4& bd, const std::string& rel, const std::string& seccio)
{
    if (!bd.Implementacio()) {
        MostraErrorIntern(2504, MODUL_E_REL_VX);
        return 2;
    }
    if (bd.tipus != BD4_DBF || !bd.taula_dbf) {
        MostraMissatgeError(stb(0, msg::Taula_principal_ha_de_ser_DBF));
        return 2;
    }
    const DescriptorTaulaDBF& t = *bd.taula_dbf;
    bool constant = false;
    for (const char* clau : CLAUS_INDEXADES_PER_CAMP) {
        std::string valor = GPPS_QL(seccio, clau, "", 512, rel);
        TreuBlancsExtrems(valor);
        if (valor.empty())
            continue;
        // A value with a backquote is not looked up and is handled like a name that was not found.
        // An index already in place, such as "3", is compared as a name too, so this must run on a
        // REL that holds names.
        int index = -1;
        if (valor.find('`') == std::string::npos)
            for (size_t i = 0; i < t.Camp.size() && index < 0; ++i)
                if (IgualsSenseMajusculesASCII(t.Camp[i].NomCamp, valor))
                    index = static_cast<int>(i);
        if (index >= 0) {
            Escriu(seccio, clau, FormataCadena("%hu", static_cast<unsigned short>(index)), rel);
            continue;
        }
        // With no field to point to, the key is deleted along with the settings tied to it: for
        // the colour or text key, the text setting becomes "0" and the constant colours and class
        // count go. The result is then 1, after a single message for all the keys; 2 means the
        // table could not be used.
        constant = true;
        Esborra(seccio, clau, rel);
        if (std::strcmp(clau, NOM_REL_CampTextOQueIndexaColor) == 0) {
            Escriu(seccio, NOM_REL_TextPunt, "0", rel);
            Esborra(seccio, NOM_REL_ColorConstant_L, rel);
            Esborra(seccio, NOM_REL_ColorConstant_P, rel);
            Esborra(seccio, NOM_REL_N_ClassesLleg, rel);
        } else if (std::strcmp(clau, NOM_REL_CampQueIndexaGruix) == 0)
            Esborra(seccio, NOM_REL_GruixConstant_L, rel);
        else if (std::strcmp(clau, NOM_REL_CampQueIndexaRadi) == 0)
            Esborra(seccio, NOM_REL_RadiConstant, rel);
    }
    if (constant) {
        MostraMissatgeError(FormataStb(msg::Propietats_camp_passen_a_constants_s, rel.c_str()));
        return 1;
    }
    return 0;
}

int FormataDataAAAAMMDD(std::string& text, unsigned dia, unsigned mes, unsigned any)
{
    // Only upper limits are tested, so zeros pass, as does day 31 in any month: year 2024 with
    // month and day 0 gives "20240000". These limits keep the result at eight characters; day 5,
    // month 3 of 2024 gives "20240305".
    if (dia > 31 || mes > 12 || any > 9999) {
        text.clear();
        return 0;
    }
    text = FormataCadena("%04u%02u%02u", any, mes, dia);
    return 1;
}
