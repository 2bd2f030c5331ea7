/*
 * Reads the language settings of a layer's metadata from its REL file and keeps the data's
 * language list in step with the slots its texts use. The slots are filled first, because the list
 * is then completed and reordered from them and the template keys carry their codes. Four indexes,
 * one each for Catalan, Spanish and English and one shared by other languages, point into the slot
 * array, so indexes and array must change together. The display slot falls back through several
 * choices and ends at 0. Codes are checked against the language table, and running out of memory
 * is reported to the user and returned as a failure or an empty list.
 */
#include "docrel/idiomes_md.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "dbf/f_dbf.h"
#include "docrel/codis.h"
#include "docrel/metadata_copia.h"
#include "docrel/organisme.h"
#include "dbf/seccions_rel.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/iu.h"

namespace {

constexpr size_t MIDA_LLISTA = 512;
// Language names are cut to one less than this, 84 bytes.
constexpr size_t MIDA_NOM_IDIOMA = 85;

// Splits at commas and trims each piece, keeping the empty ones: "cat,,eng" gives three items and
// an empty text gives one. Callers must skip the empty items themselves.
std::vector<std::string> Items(const std::string& text)
{
    std::vector<std::string> items;
    size_t inici = 0;
    while (inici <= text.size()) {
        size_t coma = text.find(',', inici);
        if (coma == std::string::npos)
            coma = text.size();
        std::string item = text.substr(inici, coma - inici);
        items.push_back(TreuBlancsExtrems(item));
        inici = coma + 1;
    }
    return items;
}

// The record of language.dbf whose ID_LANG is the code (case and trailing
// blanks ignored); -1 when none.
int64_t CercaIdioma(const TaulaDBFSencera& taula, uint16_t camp, const std::string& codi)
{
    const size_t n = DonaNombreRegistresTaulaDBFSencera(taula);
    for (size_t i = 0; i < n; ++i)
        if (IgualsSenseMajuscules(DonaCellaTaulaDBFSencera(taula, i, camp), RetallaFinal(codi)))
            return static_cast<int64_t>(i);
    return -1;
}

// A name that is not found gives an index at or beyond the field count, and the caller's fixed
// position is used in its place.
uint16_t CampIdioma(const TaulaDBFSencera& taula, const char* nom, uint16_t defecte)
{
    const uint16_t i = DonaIndexCampDBF(*taula.Taula, -1, nom);
    return i < taula.Taula->ncamps ? i : defecte;
}

void AvisaValorErroni(const std::string& valor, const char* clau, const char* seccio, const std::string& fitxer)
{
    MostraMissatgeError(
        FormataStb(msg::Valor_erroni_clau_seccio_fitxer, valor.c_str(), clau, seccio, fitxer.c_str()));
}

// Returns a reference so that the caller can set the index directly. Every code other than the
// three named ones shares IdiomaAlternatiu, which is why only one such language can have a slot.
uint32_t& IndexIdioma(InfoMetaDades& info, const std::string& codi)
{
    if (codi == "cat")
        return info.IdiomaCatala;
    if (codi == "spa")
        return info.IdiomaCastella;
    if (codi == "eng")
        return info.IdiomaAngles;
    return info.IdiomaAlternatiu;
}

// True only for a valid position in MDIdiom, so a slot that passes can be used as an index without
// another test.
bool EsUsat(uint32_t slot) { return slot < NOMBRE_IDIOMES_METADADES; }

// Templates are numbered from 0 here and from 1 in the file: t = 0 reads PlantillaHTM1 and the
// FitxerHTM1 keys. The slots must already be filled, since each file key ends in a suffix made
// from a slot's code.
void LlegeixPlantilla(const std::string& fitxer, InfoMetaDades& info, size_t t, unsigned flags)
{
    PlantillaHTMMetaDades& p = info.PlantillesHTM[t];
    // Later steps assign a text only when its key has a value, so texts from an earlier reading
    // have to be dropped first.
    AlliberaTextsPlantillaHTM(p);
    const std::string n = std::to_string(t + 1);
    const std::string plantilla = LlegeixCamiREL(SECCIO_METADADES, "PlantillaHTM" + n, fitxer);
    if (!plantilla.empty())
        p.PlantillaHTM = plantilla;
    for (size_t i = 0; i < NOMBRE_IDIOMES_METADADES; ++i) {
        const std::string& codi = info.MDIdiom[i].codi;
        if (EsCadenaEnBlanc(codi))
            continue;
        const std::string cami =
            LlegeixCamiREL(SECCIO_METADADES, "FitxerHTM" + n + DonaSufixIdiomaREL(codi, i, flags), fitxer);
        if (!cami.empty())
            p.FitxerHTM[i] = cami;
    }
    // The two options are read only when there is a template; otherwise both are 0, even if some
    // FitxerHTM file was found. With a template and no keys, empty elements are hidden and the
    // file is updated.
    if (p.PlantillaHTM) {
        p.MostrarBuidesHTM =
            static_cast<uint8_t>(LlegeixEnterEnRangINI(fitxer, SECCIO_METADADES, "MostrarBuidesHTM" + n, 0, 1, 0));
        p.ActualitzarFitxerHTM = LlegeixEnterEnRangINI(fitxer, SECCIO_METADADES, "ActualitzarFitxerHTM" + n, 0, 1, 1);
    } else {
        p.MostrarBuidesHTM = 0;
        p.ActualitzarFitxerHTM = 0;
    }
}

// The numeric options do not count as content: a template or at least one file name is needed.
bool TeContingut(const PlantillaHTMMetaDades& p)
{
    if (p.PlantillaHTM)
        return true;
    for (const auto& f : p.FitxerHTM)
        if (f)
            return true;
    return false;
}

// Compares the declared character set with the one the text files are read in, and only informs
// the user: nothing is converted or stored. The default follows FitxersTXTEnANSI.
void ComprovaJocCaracters(const std::string& fitxer)
{
    const char* defecte = FitxersTXTEnANSI ? "006" : "850";
    std::string codi = LlegeixCadenaINI(SECCIO_METADADES, "characterSet", defecte, 64, fitxer);
    TreuBlancsExtrems(codi);
    const JocCaracters* joc = nullptr;
    // Entries with an empty code are passed over, so a blank characterSet matches none and is
    // reported as an error.
    for (const JocCaracters& j : JocsCaracters)
        if (*j.codi && codi == j.codi)
            joc = &j;
    if (!joc) {
        MostraMissatgeError(FormataStb(msg::Parametre_s_seccio_s_fitxer_s_erroni_valor_s, "characterSet",
                                       SECCIO_METADADES, fitxer.c_str(), defecte));
        return;
    }
    const bool llegit_ansi = FitxersTXTEnANSI != 0;
    const bool es_ansi = joc == &JocsCaracters[INDEX_JOC_8859_1];
    const bool es_oem = joc == &JocsCaracters[INDEX_JOC_OEM_850];
    if ((llegit_ansi && es_ansi) || (!llegit_ansi && es_oem))
        return;
    const char* lectura = llegit_ansi ? JocsCaracters[INDEX_JOC_8859_1].nom : JocsCaracters[INDEX_JOC_OEM_850].nom;
    std::string text = FormataStb(msg::Joc_caracters_metadades_diferent_s_s, lectura, joc->nom);
    // The hint about the default reading set is added only when the declared set is one of the two
    // that FitxersTXTEnANSI chooses between.
    if (es_ansi || es_oem)
        text += "\r\n\r\n" + stb(0, msg::Control_joc_caracters_JocCaracTXTPerDefecte);
    MostraMissatgeInformacio(text);
}

}  // namespace

std::vector<EntradaIdioma> LlegeixLlistaIdiomes(const std::string& seccio, const std::string& clau,
                                                const std::string& fitxer)
{
    std::vector<EntradaIdioma> llista;
    const std::string text = LlegeixCadenaINI(seccio, clau, "", MIDA_LLISTA, fitxer);
    if (EsCadenaEnBlanc(text) || CarregaTaulaIdiomes() != 0)
        return llista;
    const TaulaDBFSencera& taula = *DonaTaulaIdiomes();
    const uint16_t camp = DonaIndexCampDBF(*taula.Taula, -1, "ID_LANG");
    // Codes cannot be looked up without this field, so the list is returned empty after the
    // message.
    if (camp >= taula.Taula->ncamps) {
        MostraMissatgeError(FormataStb(msg::No_puc_trobar_camp_s_taula_s, "ID_LANG",
                                       taula.NomFitxer.value_or("language.dbf").c_str()));
        return llista;
    }
    try {
        for (std::string item : Items(text)) {
            if (item.empty())
                continue;
            // The item is kept as written for the error message, while its normalised copy is used
            // for the search.
            std::string codi = item;
            NormalitzaCodiIdioma(codi);
            const int64_t registre = CercaIdioma(taula, camp, codi);
            // The table's spelling replaces the typed one, because later steps compare codes
            // exactly. The three built-in codes are accepted even when the table has no record for
            // them.
            if (registre >= 0)
                codi = DonaCellaTaulaDBFSencera(taula, static_cast<size_t>(registre), camp);
            else if (codi != "cat" && codi != "spa" && codi != "eng") {
                AvisaValorErroni(item, clau.c_str(), seccio.c_str(), fitxer);
                continue;
            }
            // Repeats are looked for after the code is resolved, so two spellings of one language
            // count as the same: "cat, eng, CAT" keeps two entries.
            const bool repetit = std::any_of(llista.begin(), llista.end(), [&](const EntradaIdioma& e) {
                return IgualsSenseMajuscules(e.codi, codi);
            });
            if (!repetit)
                llista.push_back({codi, 0});
        }
        llista.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        // A partly built list is discarded, so the caller gets the whole list or an empty one.
        llista.clear();
    }
    return llista;
}

// Fills the slots from MDIdiom and then chooses the display slot. If the key is blank or the
// language table cannot be loaded, the slots in info stay as they were and only the display slot
// is worked out again. The result is always 0; rejected codes are shown to the user.
int LlegeixIdiomesMetaDades(const std::string& fitxer, InfoMetaDades& info)
{
    const std::string text = LlegeixCadenaINI(SECCIO_METADADES, "MDIdiom", "", MIDA_LLISTA, fitxer);
    if (!EsCadenaEnBlanc(text) && CarregaTaulaIdiomes() == 0) {
        const TaulaDBFSencera& taula = *DonaTaulaIdiomes();
        const uint16_t camp_id = CampIdioma(taula, "ID_LANG", 0);
        // The language names are taken in the language of the program's own messages, with Catalan
        // for any value other than Spanish or English.
        const char* nom_camp = DonaIdiomaStb() == IDIOMA_CASTELLA ? "NOM_ES"
                               : DonaIdiomaStb() == IDIOMA_ANGLES ? "NOM_US"
                                                                  : "NOM_CA";
        const uint16_t camp_nom = CampIdioma(taula, nom_camp, 2);
        // The array and its four indexes are cleared together, so no index is left pointing at a
        // language from an earlier reading.
        info.MDIdiom = {};
        info.IdiomaCatala = info.IdiomaCastella = info.IdiomaAngles = info.IdiomaAlternatiu = SENSE_IDIOMA_METADADES;
        size_t j = 0;
        for (std::string item : Items(text)) {
            if (item.empty() || j >= NOMBRE_IDIOMES_METADADES)
                continue;
            NormalitzaCodiIdioma(item);
            const bool propi = item == "cat" || item == "spa" || item == "eng";
            // Once a language outside the three own ones has taken the alternative slot, further
            // ones are skipped without a message.
            if (!propi && EsUsat(info.IdiomaAlternatiu))
                continue;
            const int64_t registre = CercaIdioma(taula, camp_id, item);
            if (registre < 0 && !propi) {
                AvisaValorErroni(item, "MDIdiom", SECCIO_METADADES, fitxer);
                continue;
            }
            // An own language with no record in the table keeps its code as its name too.
            std::string codi = item, nom = item;
            if (registre >= 0) {
                codi = DonaCellaTaulaDBFSencera(taula, static_cast<size_t>(registre), camp_id);
                nom = DonaCellaTaulaDBFSencera(taula, static_cast<size_t>(registre), camp_nom);
            }
            // Only the j slots filled so far are compared, ignoring case, so a repeated language
            // takes no second slot.
            bool ja_hi_es = false;
            for (size_t k = 0; k < j; ++k)
                ja_hi_es = ja_hi_es || IgualsSenseMajuscules(info.MDIdiom[k].codi, codi);
            if (ja_hi_es)
                continue;
            // Slots are filled without gaps from 0, and j moves on only when an item is accepted.
            // Skipped items therefore leave no blank slot between used ones.
            info.MDIdiom[j].codi = codi.substr(0, 3);
            info.MDIdiom[j].nom = nom.substr(0, MIDA_NOM_IDIOMA - 1);
            for (uint32_t* index : {&info.IdiomaCatala, &info.IdiomaCastella, &info.IdiomaAngles, &info.IdiomaAlternatiu})
                if (*index == j)
                    *index = SENSE_IDIOMA_METADADES;
            IndexIdioma(info, info.MDIdiom[j].codi) = static_cast<uint32_t>(j);
            ++j;
        }
    }
    std::string mostrar;
    // Without a parameter file the text stays empty, matches none of the names below and leaves
    // the choice to the program's language.
    if (CamiFitxerParametres)
        mostrar = LlegeixCadenaINI("CONFIG_METADATA", "IdiomaMostrar", "", 16, *CamiFitxerParametres);
    TreuBlancsExtrems(mostrar);
    uint32_t slot = SENSE_IDIOMA_METADADES;
    if (IgualsSenseMajuscules(mostrar, "cat"))
        slot = info.IdiomaCatala;
    else if (IgualsSenseMajuscules(mostrar, "spa"))
        slot = info.IdiomaCastella;
    else if (IgualsSenseMajuscules(mostrar, "eng"))
        slot = info.IdiomaAngles;
    else if (IgualsSenseMajuscules(mostrar, "alt"))
        slot = info.IdiomaAlternatiu;
    // The requested language may have no slot in this layer. With cat in slot 0 and spa in slot 1,
    // a request for "eng" gives 1 in a Spanish program and 0 in an English one.
    if (!EsUsat(slot)) {
        const int idioma = DonaIdiomaStb();
        slot = idioma == IDIOMA_CATALA ? info.IdiomaCatala
               : idioma == IDIOMA_CASTELLA ? info.IdiomaCastella
               : idioma == IDIOMA_ANGLES ? info.IdiomaAngles
                                         : SENSE_IDIOMA_METADADES;
    }
    // Slot 0 is the last resort even when no slot is filled, so IdiomaMostrar is always a valid
    // position, though its code may be blank.
    info.IdiomaMostrar = EsUsat(slot) ? slot : 0;
    return 0;
}

int MouEntradaIdioma(std::vector<EntradaIdioma>& llista, size_t de, size_t a)
{
    if (de >= llista.size() || a >= llista.size())
        return 1;
    // Rotating only the range between the two positions moves the entry and shifts the rest by
    // one. In A, B, C, D, moving 0 to 2 gives B, C, A, D, and moving 2 to 0 gives C, A, B, D.
    if (de < a)
        std::rotate(llista.begin() + static_cast<std::ptrdiff_t>(de), llista.begin() + static_cast<std::ptrdiff_t>(de) + 1,
                    llista.begin() + static_cast<std::ptrdiff_t>(a) + 1);
    else if (de > a)
        std::rotate(llista.begin() + static_cast<std::ptrdiff_t>(a), llista.begin() + static_cast<std::ptrdiff_t>(de),
                    llista.begin() + static_cast<std::ptrdiff_t>(de) + 1);
    return 0;
}

int SincronitzaLlistaIdiomes(InfoMetaDades& info, bool informa)
{
    try {
        // First the missing languages are added at the end; placing them is left to the second
        // loop, which needs every used language to be in the list.
        for (uint32_t slot : {info.IdiomaCatala, info.IdiomaCastella, info.IdiomaAngles, info.IdiomaAlternatiu}) {
            if (!EsUsat(slot))
                continue;
            const IdiomaMetaDades& idioma = info.MDIdiom[slot];
            const bool hi_es = std::any_of(info.language.begin(), info.language.end(),
                                           [&](const EntradaIdioma& e) { return e.codi == idioma.codi; });
            if (hi_es)
                continue;
            info.language.push_back({idioma.codi, 0});
            if (informa) {
                // The message shows the code with the name, or the code alone when the name is
                // blank.
                const std::string nom = EsCadenaEnBlanc(idioma.nom)
                                            ? idioma.codi
                                            : FormataCadena("[%s] %s", idioma.codi.c_str(), idioma.nom.c_str());
                MostraMissatgeInformacio(FormataStb(msg::Idioma_multilingue_no_inclos_s, nom.c_str()));
            }
        }
        // Slots are handled in rising order, so those already placed stay at the front. With the
        // list fra, cat, spa and the slots cat, spa, the first pass gives cat, fra, spa and the
        // second cat, spa, fra.
        for (size_t k = 0; k < NOMBRE_IDIOMES_METADADES; ++k) {
            const std::string& codi = info.MDIdiom[k].codi;
            if (EsCadenaEnBlanc(codi))
                continue;
            for (size_t i = 0; i < info.language.size(); ++i)
                if (info.language[i].codi == codi) {
                    if (i != k)
                        MouEntradaIdioma(info.language, i, std::min(k, info.language.size() - 1));
                    // The search stops here since the move has changed the positions being walked.
                    break;
                }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// The fallback is IdiomaMostrar as it stands, so LlegeixIdiomesMetaDades must have set it before
// this is called.
uint32_t DonaSlotIdioma(const InfoMetaDades& info, int idioma)
{
    uint32_t slot = SENSE_IDIOMA_METADADES;
    if (idioma == IDIOMA_CATALA)
        slot = info.IdiomaCatala;
    else if (idioma == IDIOMA_ANGLES)
        slot = info.IdiomaAngles;
    else if (idioma == IDIOMA_CASTELLA)
        slot = info.IdiomaCastella;
    return EsUsat(slot) ? slot : info.IdiomaMostrar;
}

// The two numeric options keep their values; LlegeixPlantilla sets them again after this call.
void AlliberaTextsPlantillaHTM(PlantillaHTMMetaDades& plantilla)
{
    plantilla.PlantillaHTM.reset();
    AlliberaTextosIdioma(plantilla.FitxerHTM);
}

// Fields are written into info as they are read, so a return of 1 can leave it partly filled and
// the caller should not use it as a complete record.
int LlegeixInfoMetaDades(const std::string& fitxer, InfoMetaDades& info, unsigned flags)
{
    try {
        info.language = LlegeixLlistaIdiomes(SECCIO_METADADES, "language", fitxer);
        LlegeixIdiomesMetaDades(fitxer, info);
        // Languages missing from the list are added silently while reading, since informa is
        // false.
        if (SincronitzaLlistaIdiomes(info, false) != 0)
            return 1;
        LlegeixPlantilla(fitxer, info, 0, flags);
        LlegeixPlantilla(fitxer, info, 1, flags);
        // A second template on its own is moved to the first place, so when there is any content
        // it is found at position 0.
        if (!TeContingut(info.PlantillesHTM[0]) && TeContingut(info.PlantillesHTM[1])) {
            info.PlantillesHTM[0] = std::move(info.PlantillesHTM[1]);
            // Moving from an optional text leaves it still holding a value, so the second template
            // must be replaced by an empty one or it would still seem to have content.
            info.PlantillesHTM[1] = PlantillaHTMMetaDades{};
            info.PlantillesHTM[1].ActualitzarFitxerHTM = 0;
        }
        // The marker tells a missing key from one that is present but empty: a missing key leaves
        // the interval as initialised, while an empty value still goes to the date reader.
        const std::string data = LlegeixCadenaINI(SECCIO_METADADES, "dateStamp", MARCA_CLAU_INI_ABSENT, MIDA_LLISTA, fitxer);
        InicialitzaIntervalDates(info.dateStamp);
        if (data != MARCA_CLAU_INI_ABSENT) {
            std::vector<IntervalDataHora> dates =
                LlegeixLlistaIntervalsDates(data, SECCIO_METADADES, "dateStamp", fitxer, LLEGEIX_DATA_HORA_SOLAR);
            if (!dates.empty())
                info.dateStamp = dates[0];
        }
        info.NivellHerenciaDateStamp = 0;
        ComprovaJocCaracters(fitxer);

        info.Organismes.clear();
        const std::string text_n = LlegeixCadenaINI(SECCIO_METADADES, "nOrganismes", MARCA_CLAU_INI_ABSENT, 64, fitxer);
        unsigned n = 0;
        if (text_n != MARCA_CLAU_INI_ABSENT) {
            // A leading count is the count: "2x" is 2, as "%u" reads it.
            if (std::sscanf(text_n.c_str(), "%u", &n) != 1) {
                // A text with no leading number, such as "x2", is reported and counted as no
                // parties.
                AvisaValorErroni(text_n, "nOrganismes", SECCIO_METADADES, fitxer);
                n = 0;
            }
        }
        const std::string prefix = std::string(SECCIO_METADADES) + ":ORGANISME_";
        // The section name is built from the number k, not from the position in the result, so
        // gaps in the numbering do not shift the parties that follow.
        for (size_t k : DonaSeccionsNumeradesPresents(prefix, n, fitxer)) {
            DadesOrganisme o;
            // Only running out of memory stops the reading. After any other result the party is
            // kept or dropped according to whether it holds data.
            if (LlegeixOrganisme(o, ClauNumerada(prefix, k), fitxer, INDEX_ROL_DESCONEGUT) == ORGANISME_SENSE_MEMORIA)
                return 1;
            if (EsOrganismeAmbDades(&o))
                info.Organismes.push_back(std::move(o));
        }
        // A stable sort keeps parties that OrdreOrganismes ranks as equal in the order in which
        // they were read.
        std::stable_sort(info.Organismes.begin(), info.Organismes.end(),
                         [](const DadesOrganisme& a, const DadesOrganisme& b) { return OrdreOrganismes(a, b) < 0; });
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

std::string DonaTextIdiomesMetaDades(const IdiomesMetaDades& idiomes)
{
    std::string text;
    for (const IdiomaMetaDades& i : idiomes) {
        if (EsCadenaEnBlanc(i.codi))
            break;
        text += (text.empty() ? "" : ", ") + i.codi;
    }
    return text;
}

int ComprovaIdiomesNivellSuperior(MetaDadesCapa& md, uint16_t missatge_nivell)
{
    // With no ancestors, or no multiseries named in position 3, there is nothing to compare: the
    // level is set and the user is not asked.
    if (!md.NivellsSuperiors || md.NivellsSuperiors->NomREL[3].empty()) {
        md.InfoMD.NivellHerenciaIdiomes = 3;
        return 0;
    }
    InfoMetaDades& multiserie = md.NivellsSuperiors->MetaDades[3].InfoMD;
    try {
        // A different display slot is enough to raise the question, even when the languages
        // themselves agree.
        if (ComparaIdiomesMetaDades(&md.InfoMD, &multiserie, 0) != 0 ||
            md.InfoMD.IdiomaMostrar != multiserie.IdiomaMostrar) {
            const std::string text =
                FormataCadena("%s\n\n- %s: %s", stb(0, msg::Idiomes_metadades_diferents_nivells).c_str(),
                              stb(1, missatge_nivell).c_str(), DonaTextIdiomesMetaDades(md.InfoMD.MDIdiom).c_str()) +
                FormataCadena("\n- %s: %s\n\n%s", stb(0, msg::Multiserie).c_str(),
                              DonaTextIdiomesMetaDades(multiserie.MDIdiom).c_str(),
                              stb(1, msg::Es_preservaran_idiomes_multiserie).c_str()) +
                FormataCadena("\n\n%s", stb(0, msg::Segur_que_voleu_continuar).c_str());
            // The second button, No, is the default, so accepting the box without choosing does
            // not replace the languages. Any answer other than Yes returns 6 with the layer's
            // languages unchanged.
            if (MostraMissatgeAmbTipus(DonaFinestraActiva(), text, nullptr,
                                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDYES) != IDYES)
                return 6;
            // The slots and all five indexes are copied together, because each index is a position
            // in MDIdiom and would name another language if it were kept with a different array.
            md.InfoMD.MDIdiom = multiserie.MDIdiom;
            md.InfoMD.IdiomaCatala = multiserie.IdiomaCatala;
            md.InfoMD.IdiomaCastella = multiserie.IdiomaCastella;
            md.InfoMD.IdiomaAngles = multiserie.IdiomaAngles;
            md.InfoMD.IdiomaAlternatiu = multiserie.IdiomaAlternatiu;
            md.InfoMD.IdiomaMostrar = multiserie.IdiomaMostrar;
        }
        // Reached when the languages already agreed and when the user accepted the replacement, so
        // both cases record the same origin level.
        md.InfoMD.NivellHerenciaIdiomes = 3;
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 5;
    }
}
