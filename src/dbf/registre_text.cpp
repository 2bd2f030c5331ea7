/*
 * Turns the record of a table, or the records a key finds, into text rows as HTML, XML or bare
 * values, and follows the joins of its fields into further tables. AfegeixTextRegistreBD4 does the
 * work and calls itself for joins; when a join finds several records the rows are copied, and
 * later text goes to the copies too. Rows and the viewer's global link tables in Htm2rich share
 * one index, so a copied row takes its table along. DonaTextsRegistreBD4 is the start: it resets
 * both and sets up the context that the nested calls share.
 */
#include "dbf/registre_text.h"

#include <algorithm>
#include <new>

#include "base/cadenes.h"
#include "base/cami.h"
#include "base/majuscules.h"
#include "dbf/f_dbf_valors.h"
#include "dbf/ganxos_taules.h"
#include "dbf/l_rel_vx.h"
#include "dbf/lect_dbf.h"
#include "general/cadenes.h"
#include "general/htm2rich.h"
#include "general/html.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "general/unitats.h"
#include "general/web.h"

namespace {

constexpr const char* MODUL_CONLOC = "..\\..\\..\\include\\dbf\\conloc";
constexpr int DECIMALS_MESURES = 4;

// The limit leaves room for the text to grow sixfold plus 16: 10 characters give 76. Text shown in
// the body goes through here, attribute values through Escapat.
std::string PerHTML(std::string text)
{
    PreparaTextHTML(text, text.size() * 6 + 16);
    return text;
}

std::string Escapat(std::string text)
{
    EscapaEntitatsHTML(text, text.size() * 6 + 16);
    return text;
}

bool EsImatge(const std::string& desti)
{
    const std::string e = MinusculesASCII(DonaExtensioDocument(desti));
    for (const char* x : {"jpg", "png", "gif", "jp2", "j2c", "sid"})
        if (e == x)
            return true;
    return false;
}

// A label of style 6 loses its " (T) (file)" suffix.
std::string TreuSufixTipus(const std::string& etiqueta)
{
    if (etiqueta.size() < 16 || etiqueta.back() != ')')
        return etiqueta;
    // In "Nom (C) (C:\d\taula.dbf)" the last " (" is at 7, what follows starts like a drive path,
    // and the four characters before it are " (C)", so 7 - 4 = 3 leaves "Nom". A label that fails
    // one of the tests is returned whole.
    const size_t obre = etiqueta.rfind(" (");
    if (obre == std::string::npos || obre < 4)
        return etiqueta;
    const std::string fitxer = etiqueta.substr(obre + 2);
    const bool es_fitxer = (fitxer.size() >= 2 && fitxer[1] == ':') || fitxer.rfind("\\\\", 0) == 0;
    if (!es_fitxer || etiqueta.compare(obre - 4, 2, " (") != 0 || etiqueta[obre - 1] != ')')
        return etiqueta;
    return etiqueta.substr(0, obre - 4);
}

// Tells where units appear: a_etiqueta puts them in the label, mesura writes them with the value,
// next to a converted one. DonaUnitats never returns both set.
struct UnitatsCamp {
    std::string text;
    bool a_etiqueta = false;
    bool mesura = false;  // the value is written twice, converted
    bool area = false;
};

UnitatsCamp DonaUnitats(const DescriptorCampDBF& camp, const ContextTextRegistre& ctx)
{
    UnitatsCamp u;
    u.text = camp.unitats;
    const uint8_t codi = camp.TipusCampGeoTopo;
    if (codi != 0) {
        std::string derivades;
        if (DonaUnitatsCampGeoTopo(codi, ctx.unitats_capa, derivades, MAX_UNITATS_CAMP_DBF + 1, 1) == 0 &&
            !derivades.empty()) {
            if ((codi == 5 || codi == 11 || codi == 13) && !u.text.empty() && !IgualsSenseMajusculesANSI(derivades, u.text))
                MostraMissatgeInformacio(FormataStb(msg::Unitats_camps_geometrics_s_s_s_s, derivades.c_str(),
                                                    derivades.c_str(), camp.NomCamp.c_str(), u.text.c_str()));
            u.text = derivades;
        }
    }
    std::string sistema, ref;
    GanxosTaules.DonaSistemaReferenciaPerDefecte(sistema, ref);
    const double conversor_long = UnitatsMesura().FactorConversorLong;
    const double conversor_area = UnitatsMesura().FactorConversorArea;
    const std::string capa = ctx.unitats_capa.value_or("");
    const bool interrogant = !camp.unitats.empty() && camp.unitats[0] == '?';
    bool fora = false;
    // Codes 5, 6, 11 and 12 are handled as lengths, 13 and 14 as areas. Codes 5, 11 and 13 compare
    // the layer's units with the reference units; 6, 12 and 14 look at the field's own. A match
    // sets fora, which keeps the units out of the label, so that mesura is not cancelled on their
    // account.
    switch (codi) {
    case 5:
    case 11:
        fora = conversor_long > 0 && IgualsSenseMajusculesANSI(capa, ref);
        u.mesura = true;
        break;
    case 6:
    case 12:
        fora = IgualsSenseMajusculesANSI(camp.unitats, ref) || (conversor_long > 0 && interrogant && ref == "m");
        u.mesura = true;
        break;
    case 13:
        fora = conversor_area > 0 && IgualsSenseMajusculesANSI(capa, ref);
        u.mesura = u.area = true;
        break;
    case 14:
        fora = (conversor_area > 0 && interrogant && ref == "m") ||
               IgualsSenseMajusculesANSI(camp.unitats, ref + SimbolQuadrat);
        u.mesura = u.area = true;
        break;
    default:
        break;
    }
    u.a_etiqueta = camp.MostrarUnitats != 0 && !fora;
    if (u.a_etiqueta)
        u.mesura = false;
    if (u.mesura && (u.area ? conversor_area <= 0 : conversor_long <= 0))
        u.mesura = false;
    return u;
}

// With reference units m, a length factor of 0.001 and the unit name km, 1500 gives "1500.0000 m
// (1.5000 km)".
std::string MesuraConvertida(double valor, bool area)
{
    std::string sistema, ref;
    GanxosTaules.DonaSistemaReferenciaPerDefecte(sistema, ref);
    if (area) {
        std::string quadrat = "\xb2";
        ConversorsJocCarac.JocCaracANSIAPrograma(quadrat);
        return FormataCadena("%.*f %s%s (%.*f %s)", DECIMALS_MESURES, valor, ref.c_str(), quadrat.c_str(),
                             DECIMALS_MESURES, valor * UnitatsMesura().FactorConversorArea,
                             UnitatsMesura().NomUnitatArea.c_str());
    }
    return FormataCadena("%.*f %s (%.*f %s)", DECIMALS_MESURES, valor, ref.c_str(), DECIMALS_MESURES,
                         valor * UnitatsMesura().FactorConversorLong, UnitatsMesura().NomUnitatLong.c_str());
}

bool Afegeix(TextsRegistre& t, const std::vector<size_t>& files, const std::string& text)
{
    for (size_t f : files) {
        if (f >= t.files.size()) {
            MostraErrorIntern(__LINE__, MODUL_CONLOC);
            return false;
        }
        t.files[f] += text;
    }
    return true;
}

// Row k has link table k of the rich-text viewer: the tables follow the rows.
bool AjustaTaulesEnllacos(const TextsRegistre& t)
{
    if (Htm2rich.TaulesEnllacos.size() >= t.files.size())
        return true;
    return RedimensionaLlistaTaulesEnllacos(t.files.size()) == 0;
}

// Adds a link entry for the value to the link tables of the rows: where the
// value stands in the row as the viewer shows it, the file that holds the
// link, and whether its target can be opened. The entry, or none when the
// tables could not grow.
std::optional<EntradaEnllacRich> AfegeixEntradaEnllac(const TextsRegistre& t, const std::vector<size_t>& files,
                                                      const std::string& prefix, const std::string& desti,
                                                      const std::string& propietari)
{
    if (!AjustaTaulesEnllacos(t) || files.empty())
        return std::nullopt;
    // The row as the viewer shows it: after the caller's prefix text.
    const std::string fila = prefix + t.files[files[0]];
    EntradaEnllacRich e;
    e.longitud = static_cast<int32_t>(Retalla(desti).size());
    size_t linies = 0;
    for (size_t p = fila.find("\r\n"); p != std::string::npos; p = fila.find("\r\n", p + 2))
        ++linies;
    e.linia = static_cast<int32_t>(linies);
    const int mesura = MostraHTMLEnRichEdit(nullptr, fila, propietari, "\r\n", 0, nullptr);
    e.inici = (mesura < 0 ? 0 : mesura) + 2;
    e.propietari = propietari;
    e.desti = desti;
    std::string document = desti, programa, ordre;
    // The entry is stored even when the target cannot be opened; actiu is then 0, and the caller
    // writes the value as plain text.
    e.actiu = ObreAmbProgramaAssociat(document, programa, ordre, propietari, false) != OBRIR_RES ? 1 : 0;
    for (size_t f : files) {
        if (f >= Htm2rich.TaulesEnllacos.size())
            continue;
        TaulaEnllacosRich& taula = Htm2rich.TaulesEnllacos[f];
        // nombre counts the entries in use and may be below the size of entrades. A full table has
        // to be enlarged before the entry is written at index nombre.
        if (taula.nombre >= taula.entrades.size() && AmpliaTaulaEnllacos(taula.nombre + 1, f) != 0)
            return std::nullopt;
        taula.entrades[taula.nombre++] = e;
    }
    return e;
}

// The target of a link described by the field written before: it becomes
// the target of each row's last link entry, and the value text last written
// in the row (after its ": ", up to its line end) is wrapped as a link.
bool EnllacaValorAnterior(TextsRegistre& t, const std::vector<std::pair<size_t, size_t>>& ultim_valor,
                          const std::string& desti, const std::string& propietari)
{
    if (!AjustaTaulesEnllacos(t))
        return false;
    std::string document = desti, programa, ordre;
    const uint8_t actiu = ObreAmbProgramaAssociat(document, programa, ordre, propietari, false) != OBRIR_RES ? 1 : 0;
    for (const auto& [f, inici] : ultim_valor) {
        TaulaEnllacosRich& taula = Htm2rich.TaulesEnllacos[f];
        if (taula.nombre > 0) {
            taula.entrades[taula.nombre - 1].desti = desti;
            taula.entrades[taula.nombre - 1].actiu = actiu;
        }
        std::string& fila = t.files[f];
        // Steps over the ": " before the value. For a value part ": a.jpg" that begins at 11, the
        // text to wrap runs from 13 up to 18. A row too short for this is left as it is.
        if (inici + 2 > fila.size())
            continue;
        const size_t fi = fila.find("\r\n", inici + 2);
        const size_t final_text = fi == std::string::npos ? fila.size() : fi;
        const std::string enllac = "<a href=>" + fila.substr(inici + 2, final_text - inici - 2) + "</a>\r\n";
        // The replaced piece includes the line end where there is one, because enllac brings its
        // own; otherwise the row would get a second one.
        fila.replace(inici + 2, (fi == std::string::npos ? fila.size() : fi + 2) - inici - 2, enllac);
    }
    return true;
}

// The record that begins at the table's file position, the position kept;
// none when its file is not open or the position is not a record's start.
int RegistreALaPosicio(DescriptorTaulaDBF& taula, std::vector<std::string>& registres)
{
    registres.clear();
    if (!taula.pfitxer || taula.BytesPerRegistre == 0)
        return 0;
    const long posicio = std::ftell(taula.pfitxer);
    if (posicio < 0 || static_cast<uint64_t>(posicio) < taula.OffsetPrimerRegistre)
        return 0;
    // With the first record at 200 and 50 bytes per record, position 300 gives 100 / 50 = record
    // 2, counted from 0; position 310 leaves a remainder of 10 and gives none.
    const uint64_t desplacament = static_cast<uint64_t>(posicio) - taula.OffsetPrimerRegistre;
    const uint64_t registre = desplacament / taula.BytesPerRegistre;
    if (desplacament % taula.BytesPerRegistre != 0 || registre >= taula.nRegistres)
        return 0;
    std::string b;
    const int llegit = LlegeixRegistreDBFObert(taula, static_cast<uint32_t>(registre), b);
    // Put back before the result is tested, so the position is also kept when the read fails.
    std::fseek(taula.pfitxer, posicio, SEEK_SET);
    if (llegit != 1)
        return 1;
    registres.push_back(std::move(b));
    return 0;
}

// The records of the table whose key field holds the key.
int CercaRegistres(DescriptorTaulaDBF& taula, uint16_t camp_clau, const std::string& clau, uint8_t tipus_relacio,
                   std::vector<std::string>& registres)
{
    registres.clear();
    // No usable key or field means no records, not an error; the caller then goes on as for a
    // record that was not found.
    if (clau == MARCA_CLAU_INI_ABSENT || EsCadenaEnBlanc(clau) || camp_clau >= taula.ncamps)
        return 0;
    // A table that was already open gets its position back and stays open; otherwise it is opened
    // just for this search and closed at the end.
    const bool obert = taula.pfitxer != nullptr;
    if (!obert) {
        taula.ModeLectura = "rb";
        if (ObreFitxerDBF(taula, FILA_TAULA_PRINCIPAL) != 0)
            return 1;
    }
    const DescriptorCampDBF& c = taula.Camp[camp_clau];
    std::vector<uint32_t> trobats;
    uint32_t n = 0;
    const long posicio = std::ftell(taula.pfitxer);
    std::string clau_cerca = clau;
    if (c.TipusCamp == 'N') {
        // Numbers compare as numbers: the cell is searched as the field shows it.
        double x = 0;
        // For a field with two decimals the key "7" becomes "7.00". A key that is not a number is
        // searched unchanged.
        if (LlegeixNombreDBF(clau, x))
            clau_cerca = FormataCadena("%.*f", c.DecimalsCamp, x);
    }
    CercaRegistresAmbValorDBF(taula.pfitxer, taula.nRegistres,
                              uint64_t{taula.OffsetPrimerRegistre} + c.BytesAcumulats, c.BytesPerCamp,
                              taula.BytesPerRegistre, clau_cerca, &n, &trobats, DonaJocCaracTaulaDBF(taula));
    // Relation types 0, 1, 2 and 5 take the first match alone; with other types the caller makes
    // separate rows for the further matches.
    if (trobats.size() > 1 && (tipus_relacio == 0 || tipus_relacio == 1 || tipus_relacio == 2 || tipus_relacio == 5))
        trobats.erase(trobats.begin() + 1, trobats.end());
    int resultat = 0;
    for (uint32_t r : trobats) {
        std::string b;
        // Leaves the loop instead of returning, so that the file still gets its position back or
        // is closed below.
        if (LlegeixRegistreDBFObert(taula, r, b) != 1) {
            resultat = 1;
            break;
        }
        registres.push_back(std::move(b));
    }
    if (obert)
        std::fseek(taula.pfitxer, posicio, SEEK_SET);
    else
        Tanca_Una_BaseDeDades(taula, FILA_TAULA_PRINCIPAL);
    return resultat;
}

}  // namespace

// Builds the value part of a link field from ": " to the line end, so it can stand where a plain
// value would. A target with an argument mark is shown as its text without tags plus the
// argument's value; an image is embedded just when its flag is set and there is no such mark.
std::string FormataEnllacHTML(const std::string& desti, unsigned flags)
{
    // Without a new window the text is for the rich-text viewer, whose link
    // tables hold the target as it is: the tag names none.
    const std::string href = Escapat(desti);
    std::string text = (flags & TEXT_REGISTRE_FINESTRA_NOVA)
                           ? FormataCadena(": <a href=\"%s\" target=\"_blank\">", href.c_str())
                           : std::string(": <a href=>");
    if (TeMarcaArg(desti, "<ARG=")) {
        std::string net = desti;
        TreuEtiquetesHTML(net, 0);
        net = RetallaFinal(net);
        std::string valor = desti;
        ExtreuValorMarcaArg(valor, "<ARG=");
        text += PerHTML(net + " " + valor);
    } else if ((flags & TEXT_REGISTRE_IMATGES) && EsImatge(desti)) {
        text += FormataCadena("\r\n<img src=\"%s\" border=\"0\" align=\"bottom\">", href.c_str());
    } else {
        text += PerHTML(desti);
    }
    return text + "</a>\r\n";
}

void AlliberaTextsRegistre(TextsRegistre& textos) { textos = TextsRegistre(); }

namespace {

int CopiaTaulesEnllacos(const TextsRegistre& t, const std::vector<size_t>& grup, const std::vector<size_t>& noves)
{
    if (!AjustaTaulesEnllacos(t)) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    for (size_t i = 0; i < noves.size(); ++i) {
        // New rows come copy by copy in the order of the group, so i modulo its size finds the row
        // they came from: with group 0, 3 and new rows 4 to 7, rows 4 and 6 take table 0, rows 5
        // and 7 table 3.
        const size_t font = grup[i % grup.size()];
        if (font < Htm2rich.TaulesEnllacos.size() && noves[i] < Htm2rich.TaulesEnllacos.size())
            Htm2rich.TaulesEnllacos[noves[i]] = Htm2rich.TaulesEnllacos[font];
    }
    return 0;
}

}  // namespace

int MultiplicaTextsRegistre(TextsRegistre& t, size_t n, size_t fila, const std::vector<size_t>& altres,
                            std::vector<size_t>& noves)
{
    noves.clear();
    std::vector<size_t> grup{fila};
    grup.insert(grup.end(), altres.begin(), altres.end());
    for (size_t g : grup)
        if (g >= t.files.size()) {
            MostraErrorIntern(__LINE__, MODUL_CONLOC);
            return 1;
        }
    // n is limited by itself before it is multiplied by the group size. Too many rows are reported
    // as lack of memory, and none has been added yet.
    if (n > MAX_FILES_TEXTS_REGISTRE || grup.size() * n > MAX_FILES_TEXTS_REGISTRE - t.files.size()) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    try {
        for (size_t k = 0; k < n; ++k)
            for (size_t g : grup) {
                // Adding a copy of the vector's own element is allowed even when push_back has to
                // move the elements. The order, by copy and then by group member, is what
                // AfegeixTextRegistreBD4 and CopiaTaulesEnllacos rely on.
                t.files.push_back(t.files[g]);
                noves.push_back(t.files.size() - 1);
            }
        // Each copy takes its row's link table.
        if (CopiaTaulesEnllacos(t, grup, noves) != 0)
            return 1;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    return 0;
}

// fila and altres are the rows that receive this table's text. Rows made for further records are
// added to extra, so that the caller can write its remaining fields to them too. After a failure
// the text added so far stays in the rows.
int AfegeixTextRegistreBD4(TextsRegistre& t, size_t fila, std::vector<size_t>& extra, const BD4& bd, int per_clau,
                           const std::string& clau, const std::vector<size_t>& altres,
                           const ContextTextRegistre& ctx)
{
    if (bd.tipus != BD4_DBF || !bd.taula_dbf) {
        MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC));
        return 1;
    }
    DescriptorTaulaDBF& taula = *bd.taula_dbf;
    uint16_t camp_clau = taula.CampRelacional;
    // A relational field out of range falls back on CampIdGrafic; if that is out of range too,
    // CercaRegistres finds nothing.
    if (camp_clau >= taula.ncamps)
        camp_clau = taula.CampIdGrafic;
    std::vector<std::string> registres;
    if ((per_clau ? CercaRegistres(taula, camp_clau, clau, bd.TipusRelacio, registres)
                  : RegistreALaPosicio(taula, registres)) != 0)
        return 1;
    // Counts for the main table. If that found no records the number stays 0, but its joins then
    // get MARCA_CLAU_INI_ABSENT as their key and find none either, so they cannot alter it.
    if (fila == 0 && altres.empty() && t.files.size() == 1 && t.registres_principals == 0)
        t.registres_principals = static_cast<uint32_t>(registres.size());
    const bool xml = (ctx.flags & TEXT_REGISTRE_XML) != 0;

    // The rows of each record: the row and the other rows, copied for every
    // record after the first.
    const size_t n = std::max<size_t>(registres.size(), 1);
    std::vector<std::vector<size_t>> grups(1);
    grups[0].push_back(fila);
    grups[0].insert(grups[0].end(), altres.begin(), altres.end());
    if (n > 1) {
        std::vector<size_t> noves;
        // Copied before this table's text is added, so the records start from the same contents.
        // With fila 2, altres {4} and three records, new rows 7 to 10 give the groups {2, 4}, {7,
        // 8} and {9, 10}.
        if (MultiplicaTextsRegistre(t, n - 1, fila, altres, noves) != 0)
            return 1;
        const size_t mida_grup = grups[0].size();
        for (size_t k = 1; k < n; ++k)
            grups.emplace_back(noves.begin() + static_cast<ptrdiff_t>((k - 1) * mida_grup),
                               noves.begin() + static_cast<ptrdiff_t>(k * mida_grup));
        extra.insert(extra.end(), noves.begin(), noves.end());
    }

    // Stays empty for a blank key. An absent key gives the bare message; another key is shown with
    // its field name, cut to 19 characters and "..." when it is longer than 20.
    std::string text_no_trobat;
    if (clau == MARCA_CLAU_INI_ABSENT)
        text_no_trobat = stb(0, msg::Sense_registre_associat);
    else if (!EsCadenaEnBlanc(clau)) {
        const std::string nom_clau = camp_clau < taula.ncamps ? taula.Camp[camp_clau].NomCamp : std::string();
        const std::string curta = clau.size() <= 20 ? clau : clau.substr(0, 19) + "...";
        text_no_trobat = FormataCadena("%s (%s ", stb(0, msg::Sense_registre_associat).c_str(), nom_clau.c_str()) +
                         "=/= " + curta + ")";
    }

    for (size_t k = 0; k < n; ++k) {
        const bool trobat = k < registres.size();
        std::vector<size_t> files = grups[k];  // grows with the rows nested joins make
        // Where the value text last written for a field begins, per row.
        std::vector<std::pair<size_t, size_t>> ultim_valor;
        for (uint16_t i = 0; i < taula.ncamps; ++i) {
            const DescriptorCampDBF& camp = taula.Camp[i];
            std::string valor;
            if (trobat) {
                const std::string& r = registres[k];
                valor = r.size() >= size_t{camp.BytesAcumulats} + camp.BytesPerCamp
                            ? r.substr(camp.BytesAcumulats, camp.BytesPerCamp)
                            : std::string();
                if (camp.TipusCamp == 'C')
                    JocCaracTaulaDBFAPrograma(taula, valor);
            } else {
                valor = text_no_trobat;
            }
            // A field that gives the target of the link another field describes.
            if (ctx.enllacos && camp.EsHipervincle && camp.MarcaEnllacREL1 != 0) {
                // The mark counts fields from 1. The target goes to the value written last, so a
                // descriptor further back than the field before is refused with a message. This
                // has to run before the field's own text, while ultim_valor still refers to the
                // earlier one.
                const int descriptor = camp.MarcaEnllacREL1 - 1;
                if (descriptor != i && descriptor != i - 1) {
                    MostraMissatgeError(stb(0, msg::Camp_descriptor_enllac_previ));
                } else if (!EnllacaValorAnterior(t, ultim_valor,
                                                 Retalla(valor).substr(0, MAX_DESTI_ENLLAC_RICH),
                                                 taula.NomFitxer)) {
                    return 1;
                }
            }
            const bool amb_joins = camp.ModeCamp == MODE_CAMP_AMB_JOINS && !camp.join.empty();
            // Leaving out the field's own text does not skip its joins, which are tested
            // separately further down.
            bool escriu = true;
            if (camp.ModeCamp == MODE_CAMP_OCULT || camp.ModeCamp == MODE_CAMP_ASSOCIAT_REL1)
                escriu = false;
            else if (camp.ModeCamp == MODE_CAMP_VISIBLE_2 && (!trobat || EsCadenaEnBlanc(valor)))
                escriu = false;
            else if (amb_joins && !(ctx.flags & TEXT_REGISTRE_CAMP_AMB_JOINS))
                escriu = false;
            if (escriu) {
                std::string text;
                const UnitatsCamp unitats = DonaUnitats(camp, ctx);
                if (!ctx.nomes_valors) {
                    if (camp.separador && !camp.separador->empty() && !xml)
                        text += PerHTML(*camp.separador);
                    std::string descripcio = DonaDescripcioCampDBF(taula, FILA_TAULA_PRINCIPAL, i, 1, ctx.idioma);
                    if (ctx.flags & TEXT_REGISTRE_SENSE_SUFIX_TIPUS)
                        descripcio = TreuSufixTipus(descripcio);
                    if (ctx.flags & TEXT_REGISTRE_VALORS_ESCAPATS)
                        descripcio = EscapaControlsTerminal(descripcio, "");
                    if (xml) {
                        text += "<FIELD name=\"" + Escapat(descripcio) + "\" ";
                    } else {
                        text += "<B>" + PerHTML(descripcio);
                        if (unitats.a_etiqueta)
                            text += " (<I>" + PerHTML(unitats.text) + "</I>)";
                        text += "</B>";
                    }
                }
                // Marks where the value part starts within text; added to the row's length below,
                // it gives the place that EnllacaValorAnterior rewrites.
                const size_t inici_valor = text.size();
                valor = RetallaFinal(valor);
                if (trobat && camp.TipusCamp == 'D')
                    FormataDataCampDBF(taula, FILA_TAULA_PRINCIPAL, i, valor);
                double x = 0;
                if (trobat && unitats.mesura && camp.TipusCamp == 'N' && LlegeixNombreDBF(valor, x))
                    valor = MesuraConvertida(x, unitats.area);
                if (ctx.flags & TEXT_REGISTRE_VALORS_ESCAPATS)
                    valor = EscapaControlsTerminal(valor, "");
                const bool intern = !camp.NomCamp.empty() && camp.NomCamp[0] == '_';
                const char tipus = camp.TipusCamp;
                if (intern || (tipus != 'C' && tipus != 'D' && tipus != 'L' && tipus != 'N')) {
                    const std::string avis =
                        FormataStb(intern ? msg::Camp_intern_c_no_suportat : msg::Camp_c_no_suportat, tipus);
                    text += xml ? "value=\"" + Escapat(avis) + "\" />" : ": " + (ctx.nomes_valors ? avis : PerHTML(avis)) + "\r\n";
                } else if (ctx.nomes_valors) {
                    text += valor + "\r\n";
                } else if (tipus == 'C' && ctx.enllacos && camp.EsHipervincle && trobat && !EsCadenaEnBlanc(valor) &&
                           [&] {
                               // Written as a link only when the viewer can open its target.
                               const std::optional<EntradaEnllacRich> e = AfegeixEntradaEnllac(
                                   t, files, ctx.prefix, Retalla(valor).substr(0, MAX_DESTI_ENLLAC_RICH),
                                   taula.NomFitxer);
                               // Adding the entry changes the link tables, so the call stands last
                               // in the condition and runs just for a filled link field. When the
                               // target cannot be opened, the value falls through to the plain
                               // branches below.
                               return e && e->actiu;
                           }()) {
                    const std::string desti = Retalla(valor).substr(0, MAX_DESTI_ENLLAC_RICH);
                    if (xml)
                        text += "value=\"" + Escapat(desti) + "\" is_link=\"yes\" " +
                                (EsImatge(desti) ? "is_image=\"yes\" " : "");
                    else
                        text += FormataEnllacHTML(desti, ctx.flags);
                } else if (xml) {
                    text += "value=\"" + Escapat(valor) + "\" ";
                } else {
                    text += ": " + (tipus == 'C' ? PerHTML(valor) : valor) + "\r\n";
                }
                // Closes the element unless the branch for unsupported fields has already done so,
                // which shows in the final ">".
                if (xml && !intern && tipus != '\0' && text.back() != '>') {
                    if (unitats.a_etiqueta)
                        text += "units=\"" + Escapat(unitats.text) + "\" ";
                    if (camp.separador && !camp.separador->empty())
                        text += "separator=\"" + Escapat(*camp.separador) + "\" />";
                    else
                        text += " />";
                }
                // Taken before the text is added: with a row of 40 characters and a value part at
                // 11, the start is 51. Afterwards the row's length would already include the text.
                ultim_valor.clear();
                for (size_t f : files)
                    if (f < t.files.size())
                        ultim_valor.emplace_back(f, t.files[f].size() + inici_valor);
                if (!Afegeix(t, files, text))
                    return 1;
            }
            if (amb_joins) {
                // Without a record this mark goes down as the key, so the joined tables write the
                // bare not-found message.
                std::string valor_clau = MARCA_CLAU_INI_ABSENT;
                if (trobat) {
                    const std::string& r = registres[k];
                    valor_clau = r.substr(camp.BytesAcumulats, camp.BytesPerCamp);
                    if (camp.TipusCamp == 'C')
                        JocCaracTaulaDBFAPrograma(taula, valor_clau);
                    // Numbers lose blanks on both sides, other values just the trailing ones, so
                    // leading blanks remain part of a text key.
                    valor_clau = camp.TipusCamp == 'N' ? Retalla(valor_clau) : RetallaFinal(valor_clau);
                }
                for (size_t j = 0; j < camp.join.size(); ++j) {
                    // Worked out anew for each join because files grows: if the first join turns
                    // one row into 2 and the second finds 3 records, 2 * 3 = 6 rows result, one
                    // per combination.
                    std::vector<size_t> altres_j(files.begin() + 1, files.end());
                    std::vector<size_t> noves;
                    if (AfegeixTextRegistreBD4(t, files[0], noves, camp.join[j], 1, valor_clau, altres_j, ctx) != 0)
                        return 1;
                    // The new rows take this record's remaining fields as well, and extra hands
                    // them on to the caller.
                    files.insert(files.end(), noves.begin(), noves.end());
                    extra.insert(extra.end(), noves.begin(), noves.end());
                }
            }
        }
    }
    return 0;
}

// An estimate from the table descriptions, which reads no record. It walks the joins with a stack
// of its own to add up the separators. Ten fields, 200 bytes of records and no separators give
// 2610 + 200 + 715 = 3525.
size_t DonaMidaTextRegistreBD4(const BD4& bd)
{
    size_t separadors = 0;
    std::vector<const BD4*> pila{&bd};
    while (!pila.empty()) {
        const BD4* b = pila.back();
        pila.pop_back();
        if (b->tipus != BD4_DBF || !b->taula_dbf)
            continue;
        for (const DescriptorCampDBF& c : b->taula_dbf->Camp) {
            separadors += c.separador ? c.separador->size() : 0;
            for (size_t j = 0; j < c.join.size(); ++j)
                pila.push_back(&c.join[j]);
        }
    }
    return 261 * size_t{DonaNombreTotalCampsBD4(bd)} + separadors + DonaMidaRegistresArbreBD4(bd) + 715;
}

// A 100-byte record with 4 fields and no separators gives 100 + 715 + 4 * 261 = 1859. Associated
// tables add their record size, 307 per field and their separators.
size_t DonaMidaTextRegistreDBF(const DescriptorTaulaDBF& taula)
{
    size_t mida = size_t{taula.BytesPerRegistre} + 715;
    for (const DescriptorCampDBF& c : taula.Camp) {
        mida += 255 + 6 + (c.separador ? c.separador->size() : 0);
        if (c.ModeCamp == MODE_CAMP_ASSOCIAT_REL1) {
            mida += c.associada.BytesPerRegistre + 307 * size_t{c.associada.ncamps};
            for (const DescriptorCampDBF& a : c.associada.Camp)
                mida += a.separador ? a.separador->size() : 0;
        }
    }
    return mida;
}

int DonaTextsRegistreBD4(const BD4& bd, TextsRegistre& textos, size_t mida, uint32_t clau,
                         const std::optional<std::string>& unitats_capa, int nomes_valors, int enllacos, int idioma,
                         unsigned flags)
{
    textos = TextsRegistre();
    textos.mida_fila = mida;
    ContextTextRegistre ctx{unitats_capa, nomes_valors, enllacos, idioma, flags, std::string()};
    try {
        textos.files.emplace_back();
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    // The row set starts afresh, and so do the viewer's link tables.
    Htm2rich.TaulesEnllacos.clear();
    if (RedimensionaLlistaTaulesEnllacos(1) != 0)
        return 1;
    // The rows made are already in textos, so extra is dropped here; it serves the nested calls.
    // The key goes in as decimal text, which CercaRegistres brings to the field's format when the
    // field is numeric.
    std::vector<size_t> extra;
    return AfegeixTextRegistreBD4(textos, 0, extra, bd, 1, FormataCadena("%lu", static_cast<unsigned long>(clau)),
                                  {}, ctx);
}
