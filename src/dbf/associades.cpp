/*
 * Applies the REL file of a DBF table to its fields (descriptions, visibility, separators,
 * geometry types) and then links other tables to them as the [ASSOCIAT] blocks say. For each link
 * the key column of the other table is loaded into a sorted cache, shared by fields that link the
 * same file by the same key, so a value becomes a record number by binary search without file
 * access. ObreTaulesAssociadesREL1 goes by the field modes that LlegeixDescripcionsCampsREL sets
 * and so comes second: the block of a hidden field is read but not linked.
 * AlliberaTaulesAssociadesREL1 undoes the links, also after a failure half way.
 */
#include "dbf/associades.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "base/majuscules.h"
#include "dbf/l_rel_vx.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/html.h"
#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/ordena.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

constexpr const char* MODUL_CAPCA_DBF = "CapcaDBF";
// Stands for a blank or NaN key. NaN compares false both ways and would break the sorted order;
// this value equals itself and sorts after ordinary numbers, so a blank key finds a blank record
// and not a zero.
constexpr double CLAU_NUMERICA_BUIDA = 1e300;
constexpr uint16_t MAX_CAMP_ID_GRAFIC = 256;

// The DBF field types that can link two tables: character, date, logical and numeric. Both the
// main field and the key field of the associated table have to pass.
bool EsTipusClau(char tipus) { return tipus == 'C' || tipus == 'D' || tipus == 'L' || tipus == 'N'; }

// The REL of a table: the text after the name's last '.' becomes "rel".
std::optional<std::string> DonaNomRELTaula(const std::string& nom)
{
    const size_t punt = nom.rfind('.');
    if (punt == std::string::npos)
        return std::nullopt;
    return nom.substr(0, punt + 1) + "rel";
}

// One line of a text file, without its line break.
struct LiniaREL {
    std::string text;
    bool amb_salt;
};

// A break at the very end opens no further line: "a\r\nb" gives {"a", true} and {"b", false},
// while "a\r\n" gives just {"a", true}. amb_salt is kept because TextSeparador ends its text with
// a break only if the line had one.
std::vector<LiniaREL> DivideixLinies(const std::string& contingut)
{
    std::vector<LiniaREL> linies;
    size_t inici = 0;
    while (inici < contingut.size()) {
        size_t fi = contingut.find('\n', inici);
        const bool salt = fi != std::string::npos;
        if (!salt)
            fi = contingut.size();
        std::string linia = contingut.substr(inici, fi - inici);
        while (!linia.empty() && (linia.back() == '\r' || linia.back() == '\n'))
            linia.pop_back();
        linies.push_back({std::move(linia), salt});
        inici = fi + 1;
    }
    return linies;
}

// Section headers are compared through this, so an indented "[PRINCIPAL]" or one followed by tabs
// is still found.
std::string Retallada(const std::string& linia)
{
    size_t a = 0, b = linia.size();
    while (a < b && (linia[a] == ' ' || linia[a] == '\t' || linia[a] == '\r' || linia[a] == '\n'))
        ++a;
    while (b > a && (linia[b - 1] == ' ' || linia[b - 1] == '\t' || linia[b - 1] == '\r' || linia[b - 1] == '\n'))
        --b;
    return linia.substr(a, b - a);
}

// The first word of the part before '=', whole; whether the line holds '='.
std::string DonaParaulaClau(const std::string& linia, bool& te_igual)
{
    std::string clau;
    te_igual = DonaClauDeLiniaClauValor(clau, linia, linia.size() + 1) >= 0;
    size_t a = 0;
    while (a < clau.size() && (clau[a] == ' ' || clau[a] == '\t'))
        ++a;
    size_t b = a;
    while (b < clau.size() && clau[b] != ' ' && clau[b] != '\t')
        ++b;
    return clau.substr(a, b - a);
}

std::string DonaValorLinia(const std::string& linia)
{
    std::string valor;
    DonaValorDeLiniaClauValor(valor, linia, linia.size() + 1);
    return valor;
}

// A -SEPARA- line's text: CR LF alone without '='; else the value in the
// program's code page, line marks or escapes turned back, LF as CR LF, ended
// by the line's own break.
std::string TextSeparador(const LiniaREL& linia, bool te_igual)
{
    if (!te_igual)
        return "\r\n";
    std::string text = DonaValorLinia(linia.text);
    ConversorsJocCarac.JocCaracTXTAPrograma(text);
    if (ComencaSenseMajusculesASCII(text, "<html>"))
        ConverteixMarquesBRaSalts(text);
    else
        // The stored form escapes backslashes and quotes too (as the
        // version-4 reader undoes them): read with the plain escapes, every
        // rewrite doubled a separator's backslashes.
        InterpretaSequenciesEscapamentC(text);
    // Comes after the marks or escapes are turned back, so that the line feeds they produce become
    // CR LF too.
    ConverteixLFaCRLF(text);
    if (linia.amb_salt)
        text += "\r\n";
    return text;
}

// The field lines of a [PRINCIPAL] or [ASSOCIAT] block, from line k up to the
// next line that begins with '[' (k then stands on it) or the end. A word
// without ';' naming no field is given to no_trobat, which says whether to
// go on.
template <class NoTrobat>
bool LlegeixLiniesCamps(const std::vector<LiniaREL>& linies, size_t& k, std::vector<DescriptorCampDBF>& camps,
                        NoTrobat no_trobat)
{
    // The text of the last separator line, held until a field line that finds its field takes it.
    // Lines that match nothing leave it waiting, a second separator line replaces it, and one with
    // no field after it in the block is dropped.
    std::optional<std::string> separador;
    for (; k < linies.size(); ++k) {
        bool te_igual = false;
        const std::string paraula = DonaParaulaClau(linies[k].text, te_igual);
        if (paraula.empty())
            continue;
        if (paraula[0] == '[')
            return true;
        if (paraula == CLAU_SEPARA) {
            separador = TextSeparador(linies[k], te_igual);
            continue;
        }
        // ";CODI=text" describes a field without showing it: its ModeCamp stays as the caller left
        // it.
        const bool amagat = paraula[0] == ';';
        const std::string nom = amagat ? paraula.substr(1) : paraula;
        DescriptorCampDBF* trobat = nullptr;
        // Without ';' the first field of that name is taken, and a repeated line with '=' replaces
        // its description. With ';' only a field with no description yet will do, so such a line
        // never overwrites one, and a second ";CODI=" line goes to the next field named CODI, if
        // there is one.
        for (DescriptorCampDBF& camp : camps)
            if (camp.NomCamp == nom && (!amagat || camp.DescripcioCamp[0].empty())) {
                trobat = &camp;
                break;
            }
        if (!trobat) {
            // A ';' line that names no field passes silently, as a comment would; any other
            // unknown word is put to the caller. On false, k stays on the offending line.
            if (!amagat && !no_trobat(paraula))
                return false;
            continue;
        }
        if (!amagat)
            trobat->ModeCamp = MODE_CAMP_VISIBLE;
        if (te_igual) {
            std::string descripcio = DonaValorLinia(linies[k].text);
            ConversorsJocCarac.JocCaracTXTAPrograma(descripcio);
            trobat->DescripcioCamp[0] = descripcio.substr(0, MAX_DESCRIPCIO_CAMP_DBF);
        }
        // A moved-from optional still holds a value, so without the reset the next field would be
        // given a separator as well.
        if (separador) {
            trobat->separador = std::move(separador);
            separador.reset();
        }
    }
    return true;
}

void LlegeixDescripcionsREL4(DescriptorTaulaDBF& taula, const std::string& rel)
{
    // ncamps is one past the last index and means that no field was found;
    // LlegeixTipusGeoTopoCampsREL relies on this when it tests the index against the number of
    // fields.
    taula.CampIdGrafic = taula.ncamps;
    std::string id = GPPS_QL(SECCIO_TAULA_PRINCIPAL, CLAU_ID_GRAFIC, "", 256, rel);
    TreuBlancsExtrems(id);
    if (!id.empty()) {
        for (uint16_t i = 0; i < taula.Camp.size(); ++i)
            if (IgualsSenseMajusculesASCII(taula.Camp[i].NomCamp, id)) {
                if (i >= MAX_CAMP_ID_GRAFIC)
                    MostraErrorIntern(175, MODUL_CAPCA_DBF);
                taula.CampIdGrafic = i;
                break;
            }
    }
    // In this form each field has a section of its own, named after the main section and the
    // field, so the order of the file plays no part and a separator is read straight from its
    // field's section.
    for (DescriptorCampDBF& camp : taula.Camp) {
        const std::string seccio = FormataCadena("%s:%s", SECCIO_TAULA_PRINCIPAL, camp.NomCamp.c_str());
        camp.DescripcioCamp[0] = GPPS_QL(seccio, CLAU_DESCRIPTOR, "", MAX_DESCRIPCIO_CAMP_DBF + 1, rel);
        const int32_t visible = LlegeixEnterEnRangINI(rel, seccio, CLAU_VISIBLE, 0, 2, 1);
        // A 2 is stored as MODE_CAMP_VISIBLE; 0 and 1 are stored as they are.
        camp.ModeCamp = static_cast<uint8_t>(visible == 2 ? MODE_CAMP_VISIBLE : visible);
        camp.separador = LlegeixTextSeparaREL(seccio, rel);
    }
}

void LlegeixDescripcionsREL1(DescriptorTaulaDBF& taula, const std::string& rel)
{
    taula.CampIdGrafic = taula.ncamps;
    std::string id = GPPS_QL(SECCIO_PRINCIPAL_REL1, CLAU_ID_GRAFIC, "", 256, rel);
    TreuBlancsExtrems(id);
    if (!id.empty()) {
        for (uint16_t i = 0; i < taula.Camp.size(); ++i)
            if (IgualsSenseMajusculesASCII(taula.Camp[i].NomCamp, id)) {
                // An index of 256 or more is reported and not stored, so CampIdGrafic goes on
                // saying that there is none.
                if (i >= MAX_CAMP_ID_GRAFIC)
                    MostraErrorIntern(232, MODUL_CAPCA_DBF);
                else
                    taula.CampIdGrafic = i;
                break;
            }
    }
    // The field lines are walked by hand rather than looked up by key, because their order
    // matters: a separator line belongs to the next field line that finds its field.
    std::optional<std::string> contingut = LlegeixTextFitxerINI(rel, false);
    if (!contingut)
        return;
    const std::vector<LiniaREL> linies = DivideixLinies(*contingut);
    size_t k = 0;
    while (k < linies.size() && Retallada(linies[k].text) != "[PRINCIPAL]")
        ++k;
    if (k >= linies.size())
        return;
    // This may put k past the end when the header is the last line; the loop in LlegeixLiniesCamps
    // then simply finds no lines.
    k += 2;  // the header and the IdGrafic line after it
    // An unknown name is reported but does not stop the reading, so the fields after it still get
    // their texts. In an [ASSOCIAT] block that is linked, the same case is a failure.
    LlegeixLiniesCamps(linies, k, taula.Camp, [&](const std::string& paraula) {
        MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, rel.c_str()) +
                            FormataStb(msg::Camp_s_no_trobat_a_PRINCIPAL, paraula.c_str()));
        return true;
    });
}

// Texts: by bytes up to the NUL; values: by < and >.
int ComparaEntradesText(const void* a, const void* b)
{
    return std::strcmp(static_cast<const EntradaClauTextRelacional*>(a)->text,
                       static_cast<const EntradaClauTextRelacional*>(b)->text);
}
int ComparaEntradesNumeriques(const void* a, const void* b)
{
    const double va = static_cast<const EntradaClauNumericaRelacional*>(a)->valor;
    const double vb = static_cast<const EntradaClauNumericaRelacional*>(b)->valor;
    return va < vb ? -1 : va > vb ? 1 : 0;
}
// The key comes first and the stored entry second. This function and the numeric one below must
// order exactly as the two above, by which the entries were sorted, or the binary search would
// turn the wrong way.
int ComparaClauText(const void* clau, const void* cella)
{
    return std::strcmp(static_cast<const char*>(clau), static_cast<const EntradaClauTextRelacional*>(cella)->text);
}
int ComparaClauNumerica(const void* clau, const void* cella)
{
    const double va = *static_cast<const double*>(clau);
    const double vb = static_cast<const EntradaClauNumericaRelacional*>(cella)->valor;
    return va < vb ? -1 : va > vb ? 1 : 0;
}

// Used both to fill the cache and to read the key sought, so that the two sides agree: " 12.50"
// and "12.5" both give 12.5 and match. Blank text is caught first, since strtod would make it 0
// and blank records would be found under zero.
double ValorClauNumerica(const std::string& text)
{
    if (EsCadenaEnBlanc(text))
        return CLAU_NUMERICA_BUIDA;
    const double v = std::strtod(text.c_str(), nullptr);
    return std::isnan(v) ? CLAU_NUMERICA_BUIDA : v;
}

// Every failure of a block: the tables released, the block's main field
// hidden.
int FallaAssociades(DescriptorTaulaDBF& taula, int camp_principal)
{
    // The order matters: the release turns every linked field back to visible, so hiding the main
    // field any earlier would be undone. With -1 no field is hidden, for failures that cannot be
    // pinned on one.
    AlliberaTaulesAssociadesREL1(taula);
    if (camp_principal >= 0)
        taula.Camp[static_cast<size_t>(camp_principal)].ModeCamp = MODE_CAMP_OCULT;
    return 1;
}

}  // namespace

// --- Field texts ---------------------------------------------------------------

void LlegeixDescripcionsCampsREL(DescriptorTaulaDBF& taula)
{
    std::optional<std::string> rel = DonaNomRELTaula(taula.NomFitxer);
    if (!rel) {
        MostraErrorIntern(125, MODUL_CAPCA_DBF);
        return;
    }
    // Without a readable REL the fields keep the modes they came with; they are hidden below only
    // once there is a file to say which to show.
    if (ComprovaAccesFitxer(*rel, 4) != 0)
        return;
    // The old form shows only the fields it lists, so those it leaves out must start hidden. The
    // version-4 reader sets the mode of every field itself.
    for (DescriptorCampDBF& camp : taula.Camp)
        camp.ModeCamp = MODE_CAMP_OCULT;
    if (EsREL4(*rel))
        LlegeixDescripcionsREL4(taula, *rel);
    else
        LlegeixDescripcionsREL1(taula, *rel);
    // Last, because it needs the CampIdGrafic that the readers above set.
    LlegeixTipusGeoTopoCampsREL(taula);
}

void LlegeixTipusGeoTopoCampsREL(DescriptorTaulaDBF& taula)
{
    const std::string rel = TreuExtensio(taula.NomFitxer) + ".rel";
    if (ComprovaAccesFitxer(rel, 4) != 0)
        return;
    // Entry 0 of the table is not looked up by name: its code goes to the field already found as
    // CampIdGrafic. When that is ncamps, the test fails and no field gets it.
    if (taula.CampIdGrafic < taula.Camp.size())
        taula.Camp[taula.CampIdGrafic].TipusCampGeoTopo = TaulaCampsGeoTopo[0].codi;
    for (size_t e = 1; e < TaulaCampsGeoTopo.size(); ++e) {
        const CampGeoTopo& entrada = TaulaCampsGeoTopo[e];
        std::string nom = GPPS_QL(SECCIO_GEOMETRIA_I_TOPOLOGIA, entrada.clau, entrada.nom_defecte, 256, rel);
        TreuBlancsExtrems(nom);
        // Each entry marks the first field of its name, without regard to case. If two entries
        // name the same field, the later code stays.
        for (DescriptorCampDBF& camp : taula.Camp)
            if (IgualsSenseMajusculesASCII(camp.NomCamp, nom)) {
                camp.TipusCampGeoTopo = entrada.codi;
                break;
            }
    }
}

// --- Associated tables ------------------------------------------------------------------

int ObreTaulesAssociadesREL1(DescriptorTaulaDBF& taula, int informa)
{
    // Gives 0 when the links are made or there are none to make (no REL, or no [ASSOCIAT] block),
    // and 1 on failure, with no link left standing if reading the blocks had begun. informa
    // governs the messages shown from here; PreparaCampRelacional shows its own either way.
    std::optional<std::string> rel = DonaNomRELTaula(DonaCamiAbsolut(taula.NomFitxer));
    if (!rel) {
        if (informa)
            MostraErrorIntern(3215, MODUL_CAPCA_DBF);
        return 1;
    }
    if (ComprovaAccesFitxer(*rel, 4) != 0)
        return 0;
    if (EsREL4(*rel)) {
        if (informa)
            MostraMissatgeError(
                FormataCadena("%s -> REL4\n%s", rel->c_str(), stb(0, msg::No_disponible_en_aquesta_versio).c_str()));
        return 1;
    }
    std::optional<std::string> contingut = LlegeixTextFitxerINI(*rel, false);
    if (!contingut)
        return 0;
    auto error = [&](const std::string& text) {
        if (informa)
            MostraMissatgeError(text);
    };
    const std::string format = FormataStb(msg::Format_fitxer_erroni_s, rel->c_str());
    try {
        const std::vector<LiniaREL> linies = DivideixLinies(*contingut);
        size_t k = 0;
        while (k < linies.size() && Retallada(linies[k].text) != "[ASSOCIAT]")
            ++k;
        if (k >= linies.size())
            return 0;
        const std::string directori = DonaAdreca(*rel);
        // Blocks have to follow one another: the field reader stops at the next line that begins
        // with '[', and a header other than [ASSOCIAT] ends the loop.
        while (k < linies.size() && Retallada(linies[k].text) == "[ASSOCIAT]") {
            ++k;
            // The three keys of the block, in order.
            auto cerca_clau = [&](const char* clau, std::string& valor) {
                // Blank lines and ';' lines are passed over, but the first other line must be the
                // key asked for, followed by '='. k moves past it only on success, so the next
                // call begins at the line after.
                for (; k < linies.size(); ++k) {
                    bool te_igual = false;
                    const std::string paraula = DonaParaulaClau(linies[k].text, te_igual);
                    if (paraula.empty() || paraula[0] == ';')
                        continue;
                    if (!IgualsSenseMajusculesASCII(paraula, clau) || !te_igual) {
                        error(format + FormataCadena("\n\"%s=\" not found.", clau));
                        return false;
                    }
                    valor = DonaValorLinia(linies[k].text);
                    TreuBlancsExtrems(valor);
                    ++k;
                    return true;
                }
                error(format);
                return false;
            };
            std::string nom_fitxer, nom_associat, nom_principal;
            if (!cerca_clau(CLAU_NOM_FITXER, nom_fitxer) || !cerca_clau(CLAU_ASSOCIAT_REL, nom_associat) ||
                !cerca_clau(CLAU_PRINCIPAL_REL, nom_principal))
                return FallaAssociades(taula, -1);
            // A relative name is taken from the directory of the REL. It has to be complete before
            // the link is made, because fields are found to share a file by comparing these names
            // exactly.
            if (!EsCamiAbsolut(nom_fitxer) && !AfegeixAdrecaANom(directori, nom_fitxer, true))
                nom_fitxer = directori + nom_fitxer;

            int principal = -1;
            for (size_t i = 0; i < taula.Camp.size(); ++i)
                if (EsTipusClau(taula.Camp[i].TipusCamp) && taula.Camp[i].NomCamp == nom_principal) {
                    principal = static_cast<int>(i);
                    break;
                }
            if (principal < 0) {
                error(format + FormataStb(msg::Camp_s_no_trobat_a_PRINCIPAL, nom_principal.c_str()));
                return FallaAssociades(taula, -1);
            }
            DescriptorCampDBF& camp = taula.Camp[static_cast<size_t>(principal)];
            bool enllacat = false;
            // A second block for the same main field is reported but is no failure: the first link
            // stays, and this block's field lines are read and dropped.
            if (camp.ModeCamp == MODE_CAMP_ASSOCIAT_REL1) {
                error(stb(0, msg::Dos_tesaurus_mateix_camp_PRINCIPAL));
            } else if (camp.ModeCamp != MODE_CAMP_OCULT) {
                enllacat = true;
                // Marked before anything is opened, so that FallaAssociades, which goes by this
                // mode, also clears a link that is only half filled.
                camp.ModeCamp = MODE_CAMP_ASSOCIAT_REL1;
                TaulaAssociadaREL1& a = camp.associada;
                a = TaulaAssociadaREL1();
                a.NomFitxer = nom_fitxer;
                // If another linked field already names this file, its index is noted and the file
                // is not opened a second time.
                for (size_t j = 0; j < taula.Camp.size(); ++j)
                    if (static_cast<int>(j) != principal && taula.Camp[j].ModeCamp == MODE_CAMP_ASSOCIAT_REL1 &&
                        taula.Camp[j].associada.NomFitxer == nom_fitxer) {
                        a.CampPropietari = static_cast<int16_t>(j);
                        break;
                    }
                if (a.CampPropietari == CAMP_PROPIETARI_ASSOCIADA) {
                    ReconnectaRecursXarxa(nom_fitxer);
                    a.pfitxer = ObreFitxer(nom_fitxer, "rb");
                    if (!a.pfitxer || !LlegeixSegellFitxer(nom_fitxer, a.segell)) {
                        error(FormataStb(msg::No_puc_obrir_s, nom_fitxer.c_str()));
                        return FallaAssociades(taula, principal);
                    }
                }
                // The header is read for each link, also when the file is shared, so every linked
                // field has its own copy of the field list, with its own modes, descriptions and
                // separators.
                TaulaDBF capca = LlegeixCapcaFitxerDBF(nom_fitxer, 0);
                if (!capca) {
                    error(FormataStb(msg::Format_fitxer_erroni_s, nom_fitxer.c_str()));
                    return FallaAssociades(taula, principal);
                }
                a.CodiJocCaracters = capca->CodiJocCaracters;
                a.JocCaracCpg = capca->JocCaracCpg;
                a.nRegistres = capca->nRegistres;
                a.OffsetPrimerRegistre = capca->OffsetPrimerRegistre;
                a.BytesPerRegistre = capca->BytesPerRegistre;
                a.ncamps = capca->ncamps;
                a.Camp = std::move(capca->Camp);
                for (size_t c = 0; c < a.Camp.size(); ++c) {
                    DescriptorCampDBF& ca = a.Camp[c];
                    ca.ModeCamp = MODE_CAMP_OCULT;
                    // A "LINK" text field right after a "DESCLINK" field is marked with its own
                    // index: with DESCLINK at 3 and LINK at 4, LINK gets 4. Index 0 has no field
                    // before it and cannot be marked, so 0 is free to mean none.
                    ca.MarcaEnllacREL1 = c >= 1 && ca.TipusCamp == 'C' && ca.NomCamp == "LINK" &&
                                                 a.Camp[c - 1].NomCamp == "DESCLINK"
                                             ? static_cast<uint8_t>(c)
                                             : 0;
                }
                int clau = -1;
                for (size_t c = 0; c < a.Camp.size(); ++c)
                    if (EsTipusClau(a.Camp[c].TipusCamp) && a.Camp[c].NomCamp == nom_associat) {
                        clau = static_cast<int>(c);
                        break;
                    }
                if (clau < 0) {
                    error(format + FormataStb(msg::Camp_s_no_trobat_a_ASSOCIAT, nom_associat.c_str()));
                    return FallaAssociades(taula, principal);
                }
                const DescriptorCampDBF& camp_clau = a.Camp[static_cast<size_t>(clau)];
                // Text keys are compared whole, padding included, so fields of different widths
                // would not match even for the same word.
                if (camp_clau.TipusCamp != camp.TipusCamp || camp_clau.BytesPerCamp != camp.BytesPerCamp) {
                    error(format + FormataStb(msg::Camps_AssociatRel_s_PrincipalRel_s_mateix_tipus,
                                              nom_associat.c_str(), nom_principal.c_str()));
                    return FallaAssociades(taula, principal);
                }
                a.CampClau = static_cast<uint16_t>(clau);
                // Needs CampClau, the field list and the record layout set above, and the file
                // still open. A 0 does not undo the link; it only records that there is no key
                // cache to search.
                a.PucFerCercaBinaria = static_cast<uint8_t>(PreparaCampRelacional(static_cast<uint16_t>(principal), taula));
            }
            // The block's own field lines.
            std::vector<DescriptorCampDBF> ignorats;
            // The lines are read even when the block is not linked, so that k reaches the next
            // header. The empty list then matches no name, and the callback lets the unknown ones
            // pass.
            std::vector<DescriptorCampDBF>& camps_bloc =
                enllacat ? taula.Camp[static_cast<size_t>(principal)].associada.Camp : ignorats;
            bool correcte = LlegeixLiniesCamps(linies, k, camps_bloc, [&](const std::string& paraula) {
                if (!enllacat)
                    return true;
                error(format + FormataStb(msg::Camp_s_no_trobat_a_ASSOCIAT, paraula.c_str()));
                return false;
            });
            if (!correcte)
                return FallaAssociades(taula, principal);
        }
        // The keys are in memory by now, so no file needs to stay open; PreparaCampRelacional
        // shows the way back, reopening a closed file when it has to read.
        TancaFitxersAssociatsDBF(taula);
        return 0;
    } catch (const std::bad_alloc&) {
        if (informa)
            MostraMissatgeSenseMemoria();
        return FallaAssociades(taula, -1);
    }
}

// Gives 1 when the keys of field i can be searched, also for a table without records, and 0 when
// they cannot. It can be called with the file open or closed.
int PreparaCampRelacional(uint16_t i, DescriptorTaulaDBF& taula)
{
    if (!DonaTaulaAssociadaDBF(taula, i))
        return 0;
    TaulaAssociadaREL1& a = taula.Camp[i].associada;
    for (size_t j = 0; j < taula.Camp.size(); ++j) {
        if (j == i || taula.Camp[j].ModeCamp != MODE_CAMP_ASSOCIAT_REL1 ||
            taula.Camp[j].associada.NomFitxer != a.NomFitxer)
            continue;
        // One file can be linked by several fields only through the same key field, since they
        // share a single cache, sorted by that key.
        if (taula.Camp[j].associada.CampClau != a.CampClau) {
            MostraMissatgeError(stb(0, msg::BD_ASSOCIAT_no_enllacable_per_mes_dun_camp));
            return 0;
        }
        a.CauClaus = taula.Camp[j].associada.CauClaus;
        return 1;
    }
    a.CauClaus.reset();
    // No cache is built for an empty table; the search takes a null cache as nothing found.
    if (a.nRegistres == 0)
        return 1;
    if (a.CampClau >= a.Camp.size())
        return 0;
    // The file may belong to another field, so the owner's handle is asked for. A file opened here
    // is closed here, whether or not the reading succeeds, and one that was open already is left
    // open.
    const bool obert_aqui = !DonaTaulaAssociadaPropietariaDBF(taula, i)->pfitxer;
    if (obert_aqui && ObreFitxerDBF(taula, i) != 0)
        return 0;
    const DescriptorCampDBF& clau = a.Camp[a.CampClau];
    bool llegit = true;
    try {
        a.CauClaus = ConstrueixCauClausRelacional(DonaTaulaAssociadaPropietariaDBF(taula, i)->pfitxer,
                                                  a.OffsetPrimerRegistre, a.BytesPerRegistre, a.nRegistres,
                                                  clau.BytesAcumulats, clau.BytesPerCamp, clau.TipusCamp, llegit);
    } catch (const std::bad_alloc&) {
        MostraMissatgeError(FormataStb(msg::Memoria_insuficient_lu_bytes,
                                       static_cast<unsigned long>(a.nRegistres) * (clau.BytesPerCamp + 1u)));
        llegit = false;
    }
    if (obert_aqui)
        Tanca_Una_BaseDeDades(taula, i);
    if (!llegit) {
        a.CauClaus.reset();
        MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, a.NomFitxer.c_str()));
        return 0;
    }
    return 1;
}

CauClausCompartida ConstrueixCauClausRelacional(std::FILE* fitxer, uint16_t offset_primer_registre,
                                                uint16_t bytes_per_registre, uint32_t registres,
                                                uint16_t desplacament, uint8_t amplada, char tipus, bool& llegit)
{
    // A null result has two meanings, which llegit tells apart: true for a table without records,
    // false for a failed read.
    llegit = true;
    if (registres == 0)
        return nullptr;
    // The key must lie wholly within the record, or the copies below would run past the end of the
    // block read.
    if (!fitxer || desplacament + static_cast<size_t>(amplada) > bytes_per_registre) {
        llegit = false;
        return nullptr;
    }
    auto cau = std::make_shared<CauClausRelacional>();
    cau->tipus = tipus;
    cau->amplada = amplada;
    const bool numerica = tipus == 'N';
    if (numerica)
        cau->valors.resize(registres);
    else {
        // One slot per record, of the field's width plus a NUL: with width 5, record 3 starts at
        // byte 3 * 6 = 18. The entries point into this block, so it gets its full size first and
        // must not be resized or copied away from them afterwards.
        cau->bloc.resize(static_cast<size_t>(registres) * (amplada + 1u));
        cau->textos.resize(registres);
    }
    // Whole records in blocks, one sequential pass.
    constexpr size_t REGISTRES_PER_BLOC = 4096;
    std::vector<char> bloc(static_cast<size_t>(bytes_per_registre) * REGISTRES_PER_BLOC);
    if (std::fseek(fitxer, offset_primer_registre, SEEK_SET) != 0) {
        llegit = false;
        return nullptr;
    }
    std::string text;
    for (uint32_t fet = 0; fet < registres;) {
        // For 10000 records the passes read 4096, 4096 and 1808. A short read fails the whole
        // cache, so no half-filled one is handed out. fet is advanced by the inner loop, which is
        // why the outer one has no step.
        const size_t n = std::min<size_t>(REGISTRES_PER_BLOC, registres - fet);
        if (std::fread(bloc.data(), bytes_per_registre, n, fitxer) != n) {
            llegit = false;
            return nullptr;
        }
        for (size_t r = 0; r < n; ++r, ++fet) {
            const char* cella = bloc.data() + r * bytes_per_registre + desplacament;
            if (numerica) {
                text.assign(cella, amplada);
                // Records are numbered from 0. After the sort this number is the only tie between
                // a key and its record.
                cau->valors[fet] = {fet, ValorClauNumerica(text)};
            } else {
                char* desti = cau->bloc.data() + static_cast<size_t>(fet) * (amplada + 1u);
                std::memcpy(desti, cella, amplada);
                desti[amplada] = '\0';
                cau->textos[fet] = {fet, desti};
            }
        }
    }
    // Only the entries are moved; the texts stay in their slots, so the pointers remain good.
    if (numerica)
        OrdenaVector(cau->valors.data(), cau->valors.size(), sizeof(EntradaClauNumericaRelacional),
                     ComparaEntradesNumeriques);
    else
        OrdenaVector(cau->textos.data(), cau->textos.size(), sizeof(EntradaClauTextRelacional), ComparaEntradesText);
    return cau;
}

// Gives the record number counted from 0, or -1. When several records hold the same key, one of
// them is given, with no promise of which.
int64_t CercaClauCauRelacional(const CauClausRelacional* cau, const std::string& clau)
{
    if (!cau || cau->Nombre() == 0)
        return -1;
    const size_t n = cau->Nombre();
    const ptrdiff_t pista = static_cast<ptrdiff_t>(n / 2);
    // Numeric keys match by value, so "007" finds a stored "7". Dates and logicals take the text
    // path below.
    if (cau->tipus == 'N') {
        const double valor = ValorClauNumerica(clau);
        const ptrdiff_t p = CercaBinariaAmbPista(&valor, cau->valors.data(), n, sizeof(EntradaClauNumericaRelacional),
                                                 ComparaClauNumerica, pista);
        // A position alone is not taken as a hit: the entry there must also compare equal to the
        // key.
        if (p < 0 || ComparaClauNumerica(&valor, &cau->valors[static_cast<size_t>(p)]) != 0)
            return -1;
        return cau->valors[static_cast<size_t>(p)].registre;
    }
    // The stored texts keep their padding, so the key must be padded to the field's width: "AB"
    // does not find "AB   ".
    const ptrdiff_t p = CercaBinariaAmbPista(clau.c_str(), cau->textos.data(), n, sizeof(EntradaClauTextRelacional),
                                             ComparaClauText, pista);
    if (p < 0 || ComparaClauText(clau.c_str(), &cau->textos[static_cast<size_t>(p)]) != 0)
        return -1;
    return cau->textos[static_cast<size_t>(p)].registre;
}

int64_t RegistreOnEsValorRelacional(const DescriptorTaulaDBF& taula, uint16_t camp_relacional, const std::string& clau)
{
    // A field without an associated table also gives -1, as a missing key does, but only after a
    // message.
    const TaulaAssociadaREL1* a = DonaTaulaAssociadaDBF(taula, camp_relacional);
    if (!a) {
        MostraMissatgeError(
            "Should implement REL4 structures in RegistreOnEsValorRelacional().\nPlease contact technical support.");
        return -1;
    }
    return CercaClauCauRelacional(a->CauClaus.get(), clau);
}

// Closes the files alone: field lists and key caches stay, so searches go on working. Fields that
// share another's file have no handle and are passed over.
void TancaFitxersAssociatsDBF(DescriptorTaulaDBF& taula)
{
    for (size_t i = 0; i < taula.Camp.size(); ++i) {
        TaulaAssociadaREL1& a = taula.Camp[i].associada;
        if (!a.pfitxer)
            continue;
        const int resultat = std::fclose(a.pfitxer);
        // Cleared even when fclose fails, since the stream can no longer be used and a second
        // close would be undefined.
        a.pfitxer = nullptr;
        if (resultat != 0)
            MostraMissatgeError(FormataCadena("%s BDAs: %s %hd", stb(0, msg::Error_tancant_fitxer).c_str(),
                                              stb(1, msg::Camp).c_str(), static_cast<short>(i)));
    }
}

void AlliberaTaulesAssociadesREL1(DescriptorTaulaDBF& taula)
{
    // The files must be closed first, because the reset below would lose their handles. A cache
    // shared by several fields is freed when the last of them lets go of it.
    TancaFitxersAssociatsDBF(taula);
    for (DescriptorCampDBF& camp : taula.Camp)
        if (camp.ModeCamp == MODE_CAMP_ASSOCIAT_REL1) {
            camp.associada = TaulaAssociadaREL1();
            // A hidden field is never linked, so visible is the mode to go back to.
            camp.ModeCamp = MODE_CAMP_VISIBLE;
        }
}

void AlliberaTaulaDBFAmbAssociades(TaulaDBF& taula)
{
    if (!taula)
        return;
    // The links go first, while the table that holds their open files still exists. A null table
    // is accepted and nothing is done.
    AlliberaTaulesAssociadesREL1(*taula);
    AlliberaTaulaDBF(taula);
}

void AlliberaSeparadorsTaulaDBF(DescriptorTaulaDBF& taula)
{
    for (DescriptorCampDBF& camp : taula.Camp) {
        camp.separador.reset();
        // Fields of linked tables have separators of their own, given by the lines of their
        // [ASSOCIAT] block.
        for (DescriptorCampDBF& associat : camp.associada.Camp)
            associat.separador.reset();
    }
}
