/*
 * Moves titles, categories, keywords, summary, dates, organisations, user size and extent between
 * the keys of a REL file and a MetaDadesCapa. Reader and writer go through these groups in much
 * the same order, and both choose the keys of multilingual texts from the language slots in
 * md.InfoMD.MDIdiom, which must be filled first. A bad value or a failed write sets a bit in the
 * result and the remaining groups are still handled. What has a non-zero inheritance level is left
 * out when writing, and text held in the document database is stored as a marker in place of its
 * content.
 */
#include "docrel/segon_nivell.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/cami.h"
#include "dbf/bd_documental.h"
#include "dbf/l_rel_vx.h"
#include "dbf/param_rel.h"
#include "docrel/agregacio.h"
#include "docrel/idiomes_md.h"
#include "docrel/paraules_clau.h"
#include "docrel/plataformes.h"
#include "dbf/seccions_rel.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/ini_util.h"
#include "general/missatge.h"
#include "general/nombres.h"
#include "general/stb.h"
#include "general/temps_fitxer.h"
#include "general/text.h"

namespace {

constexpr const char* S_IDENTIFICACIO = "IDENTIFICATION";
constexpr const char* S_VISIO = "OVERVIEW";
constexpr const char* S_TECNICS = "OVERVIEW:ASPECTES_TECNICS";
constexpr const char* S_EXTENT = "EXTENT";
constexpr const char* BD_DOCUMENTAL = "#BD_DOCUMENTAL#";
// Used as a bit: the readers OR it with 1, their mark for lack of memory, so both can be reported
// together.
constexpr int ERRONI = 16;
constexpr size_t MIDA_TITOL = 255;
constexpr size_t MIDA_MANTENIMENT = 50;
constexpr size_t MIDA_NOM_ANTIC = 160;

std::string Sufix(const MetaDadesCapa& md, size_t slot, unsigned flags)
{
    return DonaSufixIdiomaREL(md.InfoMD.MDIdiom[slot].codi, slot, flags);
}

bool SlotUsat(const MetaDadesCapa& md, size_t slot) { return !EsCadenaEnBlanc(md.InfoMD.MDIdiom[slot].codi); }

// The last letter of the name before the extension decides: "mapaI.rel" counts as raster,
// "mapaT.rel" does not. The test for an empty name must come first, because back() on an empty
// string is undefined.
bool EsRaster(const std::string& fitxer)
{
    const std::string nom = TreuExtensio(DonaNomSenseAdreca(fitxer));
    return !nom.empty() && (nom.back() == 'I' || nom.back() == 'i');
}

bool Absent(const std::string& valor) { return valor == MARCA_CLAU_INI_ABSENT; }

// The marker used as default lets callers tell a missing key from one that is present but empty;
// test the result with Absent.
std::string LlegeixValor(const char* seccio, const std::string& clau, const std::string& fitxer, size_t mida = 512)
{
    return GPPS_QL(seccio, clau, MARCA_CLAU_INI_ABSENT, mida, fitxer);
}

// A list of dates and ranges; the solar-time mark is accepted in every date.
int LlegeixDates(const char* seccio, const char* clau, const std::string& fitxer,
                 std::vector<IntervalDataHora>& dates)
{
    // Cleared before reading, so a missing or blank key gives an empty list and counts as success,
    // with no dates left from an earlier read.
    dates.clear();
    const std::string text = LlegeixValor(seccio, clau, fitxer);
    if (Absent(text) || EsCadenaEnBlanc(text))
        return 0;
    dates = LlegeixLlistaIntervalsDates(text, seccio, clau, fitxer, LLEGEIX_DATA_HORA_SOLAR);
    // The text is known not to be blank here, so an empty list can only mean that it gave no
    // dates.
    return dates.empty() ? ERRONI : 0;
}

int EscriuDates(const char* seccio, const char* clau, const std::vector<IntervalDataHora>& dates,
                const std::string& fitxer)
{
    // With no dates the key is removed, so that the next read finds it absent.
    if (dates.empty())
        return EsborraClauREL(seccio, clau, fitxer);
    std::string text;
    if (FormataLlistaIntervalsDates(text, dates) != 0)
        return 1;
    return EscriuValorREL(seccio, clau, EsCadenaEnBlanc(text) ? std::nullopt : std::optional<std::string>(text),
                          fitxer);
}

// A known role or an origin in the document database is enough to count as data, even when the
// three names are empty.
bool EsOrganismeBuit(const DadesOrganisme& o)
{
    return o.role == INDEX_ROL_DESCONEGUT && !o.OrigenBDDocumental && o.IndividualName.empty() &&
           o.PositionName.empty() && o.OrganisationName.empty();
}

int LlegeixOrganismes(const std::string& fitxer, MetaDadesCapa& md)
{
    int r = 0;
    std::vector<DadesOrganisme>& llista = md.VisioGeneral.Organismes;
    llista.clear();
    const uint32_t versio = DonaVersMetaDades(fitxer);
    // Files from 4.2 on keep each organisation in a numbered section; earlier ones have plain keys
    // per role. Thus 4.1 takes the else branch, while 4.2 and 5.0 take this one.
    if (versio > 4 || (versio == 4 && DonaSubVersMetaDades(fitxer) >= 2)) {
        const std::string text = LlegeixValor(S_VISIO, "nOrganismes", fitxer, 64);
        if (Absent(text))
            return 0;
        unsigned n = 0;
        char sobra = 0;
        std::string t = text;
        TreuBlancsExtrems(t);
        // The extra %c detects trailing characters: "3" converts one item and passes, "3x"
        // converts two and is rejected. Signs are refused beforehand because %u accepts "-1" and
        // turns it into a huge count.
        if (t.empty() || t[0] == '-' || t[0] == '+' || std::sscanf(t.c_str(), "%u%c", &n, &sobra) != 1) {
            MostraMissatgeError(FormataStb(msg::Valor_erroni_clau_seccio_fitxer, text.c_str(), "nOrganismes", S_VISIO,
                                           fitxer.c_str()));
            return ERRONI;
        }
        int32_t autor_bd = 0;
        const std::string prefix = std::string(S_VISIO) + ":ORGANISME_";
        for (size_t k : DonaSeccionsNumeradesPresents(prefix, n, fitxer)) {
            DadesOrganisme o;
            const int lr = LlegeixOrganisme(o, ClauNumerada(prefix, k), fitxer, INDEX_ROL_DESCONEGUT, 1, &md,
                                            llista.size(), &autor_bd);
            // An organisation that cannot be read only adds its bit; the ones after it are still
            // read.
            if (lr != ORGANISME_LLEGIT) {
                r |= lr == ORGANISME_SENSE_MEMORIA ? 1 : ERRONI;
                continue;
            }
            // A record without names or role is still kept when it has online resources.
            if (EsOrganismeBuit(o) && o.RecursosEnLinia.empty())
                continue;
            llista.push_back(std::move(o));
        }
        // Runs once the list is complete and before the sort below, because the database call is
        // given the author's index in the list and sorting would change it. Only the first author
        // that comes from the database is looked up.
        if (autor_bd) {
            for (size_t i = 0; i < llista.size(); ++i)
                if (llista[i].role == INDEX_ROL_AUTOR && llista[i].OrigenBDDocumental) {
                    if (LlegeixElementBDDocumental(4, &md, i, 0) == 3)
                        r |= ERRONI;
                    break;
                }
        }
    } else {
        // Turns a name from an old key into an organisation with just a role and a name, cut to
        // 159 characters. Blank names add nothing.
        auto afegeix = [&](const std::string& nom, uint8_t rol) {
            if (EsCadenaEnBlanc(nom))
                return;
            DadesOrganisme o;
            o.role = rol;
            o.OrganisationName = nom.substr(0, MIDA_NOM_ANTIC - 1);
            llista.push_back(std::move(o));
        };
        // The unnumbered key is read only when there are no numbered ones, so a coordinator
        // written both ways is not added twice.
        const int coordinadors = DonaNombreClausNumeradesINI(S_VISIO, "Coordinador", fitxer, 1);
        if (coordinadors > 0)
            for (int k = 1; k <= coordinadors; ++k)
                afegeix(LlegeixCadenaINI(S_VISIO, ClauNumerada("Coordinador", static_cast<size_t>(k)), "",
                                         MIDA_NOM_ANTIC, fitxer),
                        0);
        else
            afegeix(LlegeixCadenaINI(S_VISIO, "Coordinador", "", MIDA_NOM_ANTIC, fitxer), 0);
        // The order of this array sets the role numbers: Promotor is 1, Editor 2 and Distribuidor
        // 3, with 0 already used for Coordinador. Reordering it would change the roles given to
        // old files.
        const char* rols[] = {"Promotor", "Editor", "Distribuidor"};
        for (uint8_t rol = 1; rol <= 3; ++rol) {
            const int n = DonaNombreClausNumeradesINI(S_VISIO, rols[rol - 1], fitxer, 1);
            for (int k = 1; k <= n; ++k)
                afegeix(LlegeixCadenaINI(S_VISIO, ClauNumerada(rols[rol - 1], static_cast<size_t>(k)), "",
                                         MIDA_NOM_ANTIC, fitxer),
                        rol);
        }
    }
    // A stable sort keeps organisations that the comparator ranks equal in the order they had in
    // the file.
    std::stable_sort(llista.begin(), llista.end(),
                     [](const DadesOrganisme& a, const DadesOrganisme& b) { return OrdreOrganismes(a, b) < 0; });
    llista.shrink_to_fit();
    return r;
}

int EscriuOrganismes(const std::string& fitxer, MetaDadesCapa& md, unsigned flags)
{
    int r = 0;
    std::vector<DadesOrganisme>& llista = md.VisioGeneral.Organismes;
    // Changes the record in memory as well as the file: the current user joins the list as
    // processor. The comparison keeps repeated saves from adding the same user again, and a user
    // without data is not added.
    if (!(flags & NIVELL2_SENSE_CANVIS)) {
        const DadesOrganisme usuari = DonaOrganismeUsuari("", INDEX_ROL_PROCESSADOR);
        const bool hi_es = std::any_of(llista.begin(), llista.end(),
                                       [&](const DadesOrganisme& o) { return ComparaOrganismes(o, usuari, 0) == 0; });
        if (!hi_es && EsOrganismeAmbDades(&usuari))
            AfegeixOrganismeALlista(llista, usuari);
    }
    // Only entries with inheritance level 0 belong to this REL. When there are none the count key
    // is removed, not written as 0.
    const bool propis = std::any_of(llista.begin(), llista.end(),
                                    [](const DadesOrganisme& o) { return o.NivellHerencia == 0; });
    size_t n = 0;
    if (propis) {
        r |= EscriuValorREL(S_VISIO, "nOrganismes", std::to_string(DonaNombreOrganismesAEscriure(md)), fitxer);
        bool autor_bd = false;
        for (const DadesOrganisme& o : llista) {
            if (o.NivellHerencia != 0)
                continue;
            // A single section is written for the authors that come from the document database,
            // however many the list holds. DonaNombreOrganismesAEscriure applies the same rule, so
            // the two must change together.
            if (o.role == INDEX_ROL_AUTOR && o.OrigenBDDocumental) {
                if (autor_bd)
                    continue;
                autor_bd = true;
            }
            // The number advances only for entries really written: inheritance levels 0, 1, 0 give
            // ORGANISME_1 and ORGANISME_2 with no gap.
            EscriuOrganisme(o, FormataCadena("%s:ORGANISME_%zu", S_VISIO, ++n), fitxer, INDEX_ROL_DESCONEGUT);
        }
    } else {
        r |= EsborraClauREL(S_VISIO, "nOrganismes", fitxer);
    }
    // Removes sections left by a longer list, each with its online resources, up to the first
    // number not found. If two were written over four, sections 3 and 4 go.
    for (size_t k = n + 1;; ++k) {
        const std::string seccio = FormataCadena("%s:ORGANISME_%zu", S_VISIO, k);
        if (!ExisteixSeccioINI(seccio, fitxer))
            break;
        r |= EsborraSeccioREL(seccio, fitxer);
        for (size_t j = 1; ExisteixSeccioINI(seccio + ":ONLINE_RESOURCE_" + std::to_string(j), fitxer); ++j)
            r |= EsborraSeccioREL(seccio + ":ONLINE_RESOURCE_" + std::to_string(j), fitxer);
    }
    // The keys of the old layout are dropped on every write, so the same organisations do not
    // remain in both forms.
    r |= EsborraClausNumeradesDesDeREL(S_VISIO, "Coordinador", 1, fitxer);
    r |= EsborraClauREL(S_VISIO, "Coordinador", fitxer);
    for (const char* prefix : {"Promotor", "Editor", "Distribuidor"})
        r |= EsborraClausNumeradesDesDeREL(S_VISIO, prefix, 1, fitxer);
    return r;
}

bool DifereixDeLEnvolupant(double global, double capa)
{
    return SonDiferentsAmbToleranciaDouble(global, capa) != 0;
}

}  // namespace

// Must skip exactly what the loop in EscriuOrganismes skips, or nOrganismes would disagree with
// the sections. Inheritance levels 0, 0, 2 give 2, or 1 if the first two are both authors from the
// document database.
size_t DonaNombreOrganismesAEscriure(const MetaDadesCapa& md)
{
    size_t n = 0;
    bool autor_bd = false;
    for (const DadesOrganisme& o : md.VisioGeneral.Organismes) {
        if (o.NivellHerencia != 0)
            continue;
        if (o.role == INDEX_ROL_AUTOR && o.OrigenBDDocumental) {
            if (autor_bd)
                continue;
            autor_bd = true;
        }
        ++n;
    }
    return n;
}

int LlegeixDataCreacio(const std::string& fitxer, MetaDadesCapa& md)
{
    // Reset first, so that a missing or wrong key does not leave the date of a previous read.
    InicialitzaIntervalDates(md.VisioGeneral.CreationDate);
    std::vector<IntervalDataHora> dates;
    const int r = LlegeixDates(S_VISIO, "CreationDate", fitxer, dates);
    // The key is parsed as a list, but only its first interval is kept.
    if (!dates.empty())
        md.VisioGeneral.CreationDate = dates[0];
    return r;
}

int EscriuDataCreacio(const std::string& fitxer, MetaDadesCapa& md, unsigned flags)
{
    IntervalDataHora& data = md.VisioGeneral.CreationDate;
    // Unless told to keep things unchanged, the date in the record is discarded and worked out
    // again from the files the REL describes. If no files are found it stays at its reset value.
    if (!(flags & NIVELL2_SENSE_CANVIS)) {
        InicialitzaIntervalDates(data);
        std::string rel = fitxer, extensio;
        if (const auto fitxers = DonaFitxersDescritsPerREL(rel, extensio, 0); fitxers && !fitxers->empty())
            DonaIntervalDatesFitxers(data, *fitxers, true);
    }
    // Year 0 at both ends means there is no date, so the key is removed; one known end is enough
    // to write it.
    if (data.Inici.AnyData == 0 && data.Final.AnyData == 0)
        return EsborraClauREL(S_VISIO, "CreationDate", fitxer);
    std::string text;
    // A span over this one interval lets it go through the formatter made for lists.
    if (FormataLlistaIntervalsDates(text, std::span<const IntervalDataHora>(&data, 1)) != 0)
        return 1;
    return EscriuValorREL(S_VISIO, "CreationDate", EsCadenaEnBlanc(text) ? std::nullopt : std::optional<std::string>(text),
                          fitxer);
}

// Takes the hierarchy level, the aggregation data and the horizontal reference system from md as
// they stand, so they must be filled before this call.
int LlegeixExtensioNivell2(const std::string& fitxer, MetaDadesCapa& md, unsigned flags)
{
    int r = 0;
    ExtensioCapa& e = md.Extensio;
    bool tots_blancs = true;
    for (size_t k = 0; k < NOMBRE_IDIOMES_METADADES; ++k) {
        e.GeographicIdentifierCode[k].clear();
        if (!SlotUsat(md, k))
            continue;
        e.GeographicIdentifierCode[k] =
            LlegeixTextREL(S_EXTENT, "GeographicIdentifierCode" + Sufix(md, k, flags), fitxer,
                           MAX_GEOGRAPHIC_IDENTIFIER_CODE + 1)
                .value_or("");
        // Only slots with a language count here; one non-blank identifier is enough to turn off
        // the fallback below.
        tots_blancs = tots_blancs && EsCadenaEnBlanc(e.GeographicIdentifierCode[k]);
    }
    e.NivellHerenciaGeographicIdentifierCode = 0;
    // A sheet of a series with no identifier of its own gets one from its aggregation data, placed
    // in slot 0 only.
    if (tots_blancs && md.hierarchyLevel == NIVELL_JERARQUIC_SERIE && md.hierarchyLevelName == NOM_NIVELL_FULL)
        DonaInfoTallAgregacio(md.Identificacio.AGGREGATION_INFO, TALL_NOMS, nullptr, &e.GeographicIdentifierCode[0],
                              nullptr);
    e.CentreEscenaNominal = LlegeixTextREL(S_EXTENT, "CentreEscenaNominal", fitxer, MAX_CENTRE_ESCENA_NOMINAL + 1)
                                .value_or("");
    double* p = e.CartographicPrincipalPointOfSymmetry.data();
    p[0] = p[1] = p[2] = REAL_NO_POSAT;
    // For other layers the three coordinates stay at REAL_NO_POSAT and the key is not even read.
    // The writer uses the same condition before storing them.
    if (EsRaster(fitxer) && md.SRHoritzontal.HorizontalSystemDefinition == 0 &&
        LlegeixRealsSeparatsPerComesINI(fitxer, S_EXTENT, "CartographicPrincipalPointOfSymmetry", REAL_NO_POSAT, p[0],
                                        p[1], &p[2]) != 0)
        r |= ERRONI;
    // Read into a local, not into e.EnvGlobal, because ActualitzaEnvolupantGlobal recalculates
    // that member just below. Each side is then replaced on its own: a REL with only MinXGlobal
    // changes MinX and keeps the other three computed values.
    const Envolupant global{LlegeixRealREL(S_EXTENT, "MinXGlobal", REAL_NO_POSAT, fitxer),
                            LlegeixRealREL(S_EXTENT, "MaxXGlobal", REAL_NO_POSAT, fitxer),
                            LlegeixRealREL(S_EXTENT, "MinYGlobal", REAL_NO_POSAT, fitxer),
                            LlegeixRealREL(S_EXTENT, "MaxYGlobal", REAL_NO_POSAT, fitxer)};
    ActualitzaEnvolupantGlobal(md);
    // Global members the REL gives override those computed from the bands.
    if (EsRealPosat(global.MinX))
        e.EnvGlobal.MinX = global.MinX;
    if (EsRealPosat(global.MaxX))
        e.EnvGlobal.MaxX = global.MaxX;
    if (EsRealPosat(global.MinY))
        e.EnvGlobal.MinY = global.MinY;
    if (EsRealPosat(global.MaxY))
        e.EnvGlobal.MaxY = global.MaxY;
    return r;
}

int LlegeixMetaDadesNivell2(const std::string& fitxer, MetaDadesCapa& md, unsigned flags)
{
    int r = 0;
    try {
        IdentificacioCapa& id = md.Identificacio;
        id.AlternateTitle.clear();
        const int n_titols = DonaNombreClausNumeradesINI(S_IDENTIFICACIO, "AlternateTitle", fitxer, 1);
        for (int k = 1; k <= n_titols; ++k) {
            const std::optional<std::string> titol = LlegeixTextREL(
                S_IDENTIFICACIO, ClauNumerada("AlternateTitle", static_cast<size_t>(k)), fitxer, MIDA_TITOL);
            // A blank title is dropped, as an empty one is.
            if (!titol || EsCadenaEnBlanc(*titol))
                continue;
            TitolAlternatiu t;
            t.AlternateTitle = *titol;
            id.AlternateTitle.push_back(std::move(t));
            // The title has to be in the list already, because the database call receives its
            // index.
            if (*titol == BD_DOCUMENTAL)
                LlegeixElementBDDocumental(3, &md, id.AlternateTitle.size() - 1, 0);
        }
        const std::string categories = LlegeixValor(S_IDENTIFICACIO, "topicCategory", fitxer);
        if (!Absent(categories) && LlegeixCategoriesTematiques(categories, id.topicCategory) != 0) {
            MostraMissatgeError(FormataStb(msg::Valor_erroni_clau_seccio_fitxer, categories.c_str(), "topicCategory",
                                           S_IDENTIFICACIO, fitxer.c_str()));
            r |= ERRONI;
        }
        id.language = LlegeixLlistaIdiomes(S_IDENTIFICACIO, "language", fitxer);
        r |= LlegeixParaulesClau(fitxer, md, flags);

        VisioGeneralCapa& v = md.VisioGeneral;
        for (size_t k = 0; k < NOMBRE_IDIOMES_METADADES; ++k) {
            v.summary[k].reset();
            if (SlotUsat(md, k))
                v.summary[k] = LlegeixTextREL(S_VISIO, "summary" + Sufix(md, k, flags), fitxer);
        }
        // Only slot 0 can carry the marker, as in the writer. A missing summary is an empty
        // optional, which never equals a string, so it triggers no lookup.
        if (v.summary[0] == BD_DOCUMENTAL)
            LlegeixElementBDDocumental(6, &md, 0, 0);
        // A summary read from this file is its own. The level must go back to 0, or the next write
        // would take the text for inherited and delete it; the same goes for ContentDate.
        v.NivellHerenciaSummary = 0;
        r |= LlegeixDataCreacio(fitxer, md);
        r |= LlegeixDates(S_VISIO, "ActualizationDate", fitxer, v.ActualizationDate);
        r |= LlegeixDates(S_VISIO, "ContentDate", fitxer, v.ContentDate);
        v.NivellHerenciaContentDate = 0;
        v.ContentMaintenance = LlegeixTextREL(S_VISIO, "ContentMaintenance", fitxer, MIDA_MANTENIMENT).value_or("");
        r |= LlegeixOrganismes(fitxer, md);

        AspectesTecnicsCapa& t = md.AspectesTecnics;
        t.MidaUsuari = REAL_NO_POSAT;
        t.MidaUsuariEnBDDocumental = 0;
        AlliberaTextosIdioma(t.DescMidaUsuari);
        std::string mida = LlegeixValor(S_TECNICS, "MidaUsuari", fitxer, 64);
        // Remembers that the marker was found, so that the descriptions below are read even if the
        // lookup leaves the size unset.
        bool de_bd = false;
        if (!Absent(mida)) {
            TreuBlancsExtrems(mida);
            // The marker has to be tested before the number, since it would otherwise end up in
            // the error branch.
            if (mida == BD_DOCUMENTAL) {
                de_bd = true;
                LlegeixElementBDDocumental(7, &md, 0, 0);
            } else if (const std::optional<double> valor = LlegeixRealExacte(CompletaDigitsSignificatius(mida))) {
                t.MidaUsuari = *valor;
            } else {
                MostraMissatgeError(FormataStb(msg::Parametre_s_fitxer_s_erroni_valor_s, "MidaUsuari", fitxer.c_str(),
                                               FormataCadena("%f", REAL_NO_POSAT).c_str()));
                r |= ERRONI;
            }
        }
        // A description without a size is ignored; the slots then stay as they were released
        // above.
        if (EsRealPosat(t.MidaUsuari) || de_bd)
            for (size_t k = 0; k < NOMBRE_IDIOMES_METADADES; ++k)
                if (SlotUsat(md, k))
                    t.DescMidaUsuari[k] = LlegeixTextREL(S_TECNICS, "DescMidaUsuari" + Sufix(md, k, flags), fitxer);
        if (EsRaster(fitxer) && LlegeixPlataformesInstruments(fitxer, md) != 0)
            r |= ERRONI;
        r |= LlegeixExtensioNivell2(fitxer, md, flags);
        return r;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        // Keeps the error bits gathered so far and adds the memory one; md is left partly filled.
        return r | 1;
    }
}

// Not just a writer: through the creation date and the organisations it may also change md, unless
// NIVELL2_SENSE_CANVIS is given.
int EscriuMetaDadesNivell2(const std::string& fitxer, MetaDadesCapa& md, unsigned flags)
{
    int r = 0;
    try {
        const IdentificacioCapa& id = md.Identificacio;
        // Counts only the titles written. With three titles of which the second is inherited, the
        // third becomes AlternateTitle2, and the deletion after the loop starts at
        // AlternateTitle3.
        size_t n = 0;
        for (const TitolAlternatiu& t : id.AlternateTitle) {
            // A blank title is skipped: the numbering stays without gaps.
            if (t.NivellHerencia != 0 || (!t.EnBDDocumental && EsCadenaEnBlanc(t.AlternateTitle)))
                continue;
            r |= EscriuTextREL(S_IDENTIFICACIO, ClauNumerada("AlternateTitle", ++n),
                               t.EnBDDocumental ? std::string(BD_DOCUMENTAL) : t.AlternateTitle, fitxer);
        }
        r |= EsborraClausNumeradesDesDeREL(S_IDENTIFICACIO, "AlternateTitle", n + 1, fitxer);
        r |= EscriuValorREL(S_IDENTIFICACIO, "topicCategory", DonaCodisCategoriesTematiques(id.topicCategory), fitxer);
        std::string llengues;
        // The comma goes before every code but the first, giving for example "cat,spa".
        for (const EntradaIdioma& e : id.language)
            llengues += (llengues.empty() ? "" : ",") + e.codi;
        r |= EscriuValorREL(S_IDENTIFICACIO, "language",
                            llengues.empty() ? std::nullopt : std::optional<std::string>(llengues), fitxer);
        r |= EscriuParaulesClau(fitxer, md, flags);

        const VisioGeneralCapa& v = md.VisioGeneral;
        // The suffix of a key depends on the languages in use and on the flags, so a change in
        // either would leave texts under the old names. Every variant is therefore deleted before
        // the current ones are written.
        for (const char* clau : {"summary", "summary_cat", "summary_spa", "summary_eng", "summary_alt"})
            r |= EsborraClauREL(S_VISIO, clau, fitxer);
        if (v.NivellHerenciaSummary == 0)
            for (size_t k = 0; k < NOMBRE_IDIOMES_METADADES; ++k) {
                if (!SlotUsat(md, k))
                    continue;
                if (k == 0 && v.SummaryEnBDDocumental)
                    r |= EscriuTextREL(S_VISIO, "summary" + Sufix(md, k, flags), std::string(BD_DOCUMENTAL), fitxer);
                else if (v.summary[k])
                    r |= EscriuTextREL(S_VISIO, "summary" + Sufix(md, k, flags), v.summary[k], fitxer);
            }
        // The request to delete wins: EscriuDataCreacio is not called, so the date in md is not
        // recalculated either.
        if (flags & NIVELL2_ESBORRA_DATA_CREACIO)
            r |= EsborraClauREL(S_VISIO, "CreationDate", fitxer);
        else
            r |= EscriuDataCreacio(fitxer, md, flags);
        r |= EscriuDates(S_VISIO, "ActualizationDate", v.ActualizationDate, fitxer);
        if (v.NivellHerenciaContentDate != 0)
            r |= EsborraClauREL(S_VISIO, "ContentDate", fitxer);
        else
            r |= EscriuDates(S_VISIO, "ContentDate", v.ContentDate, fitxer);
        r |= EscriuTextREL(S_VISIO, "ContentMaintenance",
                           EsCadenaEnBlanc(v.ContentMaintenance) ? std::nullopt
                                                                  : std::optional<std::string>(v.ContentMaintenance),
                           fitxer);
        r |= EscriuOrganismes(fitxer, md, flags);

        const AspectesTecnicsCapa& t = md.AspectesTecnics;
        // Shared by the two branches that have a size. As with the summary, all variants go first,
        // and failures add to the outer r, captured by reference.
        auto escriu_descripcions = [&] {
            for (const char* clau :
                 {"DescMidaUsuari", "DescMidaUsuari_cat", "DescMidaUsuari_spa", "DescMidaUsuari_eng", "DescMidaUsuari_alt"})
                r |= EsborraClauREL(S_TECNICS, clau, fitxer);
            for (size_t k = 0; k < NOMBRE_IDIOMES_METADADES; ++k)
                if (SlotUsat(md, k) && t.DescMidaUsuari[k])
                    r |= EscriuTextREL(S_TECNICS, "DescMidaUsuari" + Sufix(md, k, flags), t.DescMidaUsuari[k], fitxer);
        };
        // The marker is written even if a size was fetched, so the next read looks it up again and
        // the fetched number is not frozen in the file.
        if (t.MidaUsuariEnBDDocumental) {
            r |= EscriuValorREL(S_TECNICS, "MidaUsuari", BD_DOCUMENTAL, fitxer);
            escriu_descripcions();
        } else if (EsRealPosat(t.MidaUsuari)) {
            r |= EscriuValorREL(S_TECNICS, "MidaUsuari", FormataRealREL(t.MidaUsuari, 16), fitxer);
            escriu_descripcions();
        } else {
            // Without a size the descriptions go too, in step with the reader, which does not read
            // them in that case.
            r |= EsborraClauREL(S_TECNICS, "MidaUsuari", fitxer);
            for (const char* clau :
                 {"DescMidaUsuari", "DescMidaUsuari_cat", "DescMidaUsuari_spa", "DescMidaUsuari_eng", "DescMidaUsuari_alt"})
                r |= EsborraClauREL(S_TECNICS, clau, fitxer);
        }
        const bool raster = EsRaster(fitxer);
        if (raster && EscriuPlataformesInstruments(fitxer, md) != 0) {
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, fitxer.c_str()));
            r |= 1;
        }

        const ExtensioCapa& e = md.Extensio;
        for (const char* clau : {"GeographicIdentifierCode", "GeographicIdentifierCode_cat", "GeographicIdentifierCode_spa",
                                 "GeographicIdentifierCode_eng", "GeographicIdentifierCode_alt"})
            r |= EsborraClauREL(S_EXTENT, clau, fitxer);
        // The variants were deleted above, so an inherited identifier, or a blank one, simply
        // leaves no key.
        if (e.NivellHerenciaGeographicIdentifierCode == 0)
            for (size_t k = 0; k < NOMBRE_IDIOMES_METADADES; ++k)
                if (SlotUsat(md, k) && !EsCadenaEnBlanc(e.GeographicIdentifierCode[k]))
                    r |= EscriuTextREL(S_EXTENT, "GeographicIdentifierCode" + Sufix(md, k, flags),
                                       e.GeographicIdentifierCode[k], fitxer);
        r |= EscriuTextREL(S_EXTENT, "CentreEscenaNominal",
                           EsCadenaEnBlanc(e.CentreEscenaNominal) ? std::nullopt
                                                                   : std::optional<std::string>(e.CentreEscenaNominal),
                           fitxer);
        // Principal point and global envelope are touched only for rasters; in the REL of another
        // kind of layer these keys stay as they are.
        if (raster) {
            const double* p = e.CartographicPrincipalPointOfSymmetry.data();
            if (md.SRHoritzontal.HorizontalSystemDefinition == 0 && HiHaValorDefinit3(p[0], p[1], p[2]))
                r |= EscriuValorREL(S_EXTENT, "CartographicPrincipalPointOfSymmetry",
                                    FormataRealREL(p[0]) + "," + FormataRealREL(p[1]) + "," + FormataRealREL(p[2]),
                                    fitxer);
            else
                r |= EsborraClauREL(S_EXTENT, "CartographicPrincipalPointOfSymmetry", fitxer);
            // The three arrays run in the same order, since index i ties a global side to the
            // layer's side and to its key. A side equal to the layer's own within tolerance is not
            // stored: a global MaxX of 500 against 400 is written, 400 against 400 is deleted.
            const double globals[] = {e.EnvGlobal.MinX, e.EnvGlobal.MaxX, e.EnvGlobal.MinY, e.EnvGlobal.MaxY};
            const double capa[] = {e.Env.MinX, e.Env.MaxX, e.Env.MinY, e.Env.MaxY};
            const char* claus[] = {"MinXGlobal", "MaxXGlobal", "MinYGlobal", "MaxYGlobal"};
            for (size_t i = 0; i < 4; ++i) {
                // An unset member is deleted, never written as 1e+300.
                if (EsRealPosat(globals[i]) && DifereixDeLEnvolupant(globals[i], capa[i]))
                    r |= EscriuValorREL(S_EXTENT, claus[i], FormataRealREL(globals[i], 16), fitxer);
                else
                    r |= EsborraClauREL(S_EXTENT, claus[i], fitxer);
            }
        }
        // All the bits collapse into one code, so the caller cannot tell which group failed or
        // why.
        return r ? ERRONI : 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return ERRONI;
    }
}
