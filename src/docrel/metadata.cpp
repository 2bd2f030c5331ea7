/*
 * Reads the version stamp of a REL through the INI layer and manages the life of a layer's
 * metadata record: creation, defaults, clearing and release. A record gets its defaults from
 * InicialitzaMetaDades and is emptied by EsborraMetaDades, which hands each sub-record to its own
 * clearing function. Its ancestor block holds further records of the same type, so clearing is
 * recursive, with a flag that stops it at the ancestors. The raster functions all reach the bands
 * through DonaConjuntBandes, which checks the kind of the attribute table first. The remaining
 * setters change one part of the record: NODATA, global envelope, reference system, categories or
 * languages.
 */
#include "docrel/metadata.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "docrel/idiomes_md.h"
#include "georef/cataleg_sr.h"
#include "georef/unitats_sr.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

constexpr size_t MIDA_VALOR_VERSIO = 512;
constexpr const char* VALOR_ABSENT = "*";

// The value of the key, or none when absent: the default "*" comes back,
// and a stored value that begins with '*' counts the same.
bool LlegeixValorVersio(const std::string& rel, const char* clau, std::string& valor)
{
    valor = LlegeixCadenaINI(SECCIO_VERSIO_METADADES, clau, VALOR_ABSENT, MIDA_VALOR_VERSIO, rel);
    // An empty string counts as present, so DonaVersMetaDades gives 0 for it and not the 1 of an
    // absent key.
    return valor.empty() || valor[0] != '*';
}

// One unsigned number after leading blanks; a sign is not a digit ("-1" and
// "+5" give 0, as any value that does not begin with one), and a number past
// the type's range stays at its largest value.
uint32_t EscanejaVersio(const std::string& valor)
{
    // The cast to unsigned char is needed because isspace is undefined for negative char values,
    // which accented bytes can give.
    size_t i = 0;
    while (i < valor.size() && std::isspace(static_cast<unsigned char>(valor[i])))
        ++i;
    uint64_t n = 0;
    // Clamping at each digit keeps n * 10 + 9 far inside 64 bits, however long the number.
    // "4294967296" reaches 429496729, then 4294967296, and is cut to 4294967295; "5b" stops at the
    // letter and gives 5.
    for (; i < valor.size() && valor[i] >= '0' && valor[i] <= '9'; ++i)
        n = std::min<uint64_t>(n * 10 + static_cast<uint64_t>(valor[i] - '0'), UINT32_MAX);
    return static_cast<uint32_t>(n);
}

}  // namespace

int EsRELDeMetaDades(const std::string& rel)
{
    std::string valor;
    if (!LlegeixValorVersio(rel, CLAU_VERS_METADADES, valor))
        return 0;
    // Text that does not start with a number converts to 0 and so fails the test, as an absent key
    // does.
    return std::strtol(valor.c_str(), nullptr, 10) >= 4 ? 1 : 0;
}

uint32_t DonaVersMetaDades(const std::string& rel)
{
    std::string valor;
    if (!LlegeixValorVersio(rel, CLAU_VERS_METADADES, valor))
        return 1;
    return EscanejaVersio(valor);
}

uint32_t DonaSubVersMetaDades(const std::string& rel)
{
    std::string valor;
    if (!LlegeixValorVersio(rel, CLAU_SUBVERS_METADADES, valor))
        return 0;
    return EscanejaVersio(valor);
}

int EsMetaDadesVersioActual(const std::string& rel)
{
    // An absent sub-version reads as 0, so a REL with only VersMetaDades=5 is current, while 5
    // with sub-version 1 is not.
    return DonaVersMetaDades(rel) == VERSIO_METADADES_ACTUAL &&
                   DonaSubVersMetaDades(rel) == SUBVERSIO_METADADES_ACTUAL
               ? 1
               : 0;
}

int EsMetaDadesVersio5OPosterior(const std::string& rel)
{
    // The limit is the current-version constant, not a literal 5: raising that constant also
    // changes which RELs pass here.
    return DonaVersMetaDades(rel) >= VERSIO_METADADES_ACTUAL ? 1 : 0;
}

// Lets a caller release a buffer and return in one expression. The block must come from malloc or
// its relatives; memory from new must not be passed.
int32_t AlliberaIRetorna(int32_t valor, void* bloc)
{
    std::free(bloc);
    return valor;
}

int PosaNODATABanda(MetaDadesCapa& metadades, size_t i_banda, int flag, double valor,
                    const std::optional<std::string>& definicio)
{
    ConjuntBandes* bandes = DonaConjuntBandes(metadades);
    if (!bandes || i_banda >= bandes->Bandes.size())
        return MostraErrorIntern(__LINE__, "metadata"), 1;
    DescriptorBanda& banda = bandes->Bandes[i_banda];
    // The flag is stored before the cell type is looked at, so it stays changed when the type
    // turns out to be unknown.
    banda.TeNODATA = static_cast<unsigned char>(flag & 0xFF);
    if (flag == 0) {
        banda.TextNODATA.reset();
        banda.DefinicioNODATA.clear();
        return 0;
    }
    // A band without a data type gets code 1000, which matches no case and ends in the error
    // branch.
    const int codi = banda.TipusDades ? banda.TipusDades->Codi : 1000;
    // NaN fails every range test and so takes the default.
    auto dins = [valor](double minim, double maxim) { return valor >= minim && valor <= maxim; };
    // Each case fixes the value first and then formats the stored one, so the text describes what
    // was kept. For code 1 a value of 300 is out of 0 to 255 and becomes 255; for code 2 it is
    // kept.
    std::string text;
    switch (codi) {
    case 0:
    case 10:
        banda.NODATA = dins(0, 1) ? valor : 0;
        text = FormataRealDecimals(0, banda.NODATA);
        break;
    case 1:
    case 11:
    case 12:
    case 13:
    case -1:
        banda.NODATA = dins(0, 255) ? valor : 255;
        text = FormataRealDecimals(0, banda.NODATA);
        break;
    case 2:
    case -2:
        banda.NODATA = dins(-32768, 32767) ? valor : -32768;
        text = FormataRealDecimals(0, banda.NODATA);
        break;
    case 3:
    case -3:
        banda.NODATA = dins(-2147483648.0, 2147483647.0) ? valor : -2147483648.0;
        text = FormataRealDecimals(0, banda.NODATA);
        break;
    case 4:
    case -4:
        // The limits are the largest float rounded up, so a value equal to that float still
        // passes; the default is the exact lowest float.
        banda.NODATA = dins(-3.4028235e38, 3.4028235e38) ? valor : -3.4028234663852886e38;
        text = FormataReal7Decimals(banda.NODATA);
        break;
    case 8:
    case -8:
        // No range test here: NaN and infinities are stored as they come.
        banda.NODATA = valor;
        text = FormataRealDecimals(15, banda.NODATA);
        break;
    default:
        MostraMissatgeError(stb(0, msg::Cas_no_previst));
        return 1;
    }
    banda.TextNODATA = text;
    // Without a definition the band keeps its earlier one; only flag 0 empties it.
    if (definicio)
        banda.DefinicioNODATA = definicio->substr(0, MAX_DEFINICIO_NODATA);
    return 0;
}

// The kind is tested before the pointer is used, and the result may be null. The record keeps
// ownership, so the pointer must not be held across a call that replaces the attribute table.
ConjuntBandes* DonaConjuntBandes(MetaDadesCapa& md)
{
    return md.TaulaAtributs.tipus == BD4_RASTER ? md.TaulaAtributs.bandes.get() : nullptr;
}

const ConjuntBandes* DonaConjuntBandes(const MetaDadesCapa& md)
{
    return md.TaulaAtributs.tipus == BD4_RASTER ? md.TaulaAtributs.bandes.get() : nullptr;
}

const std::vector<DescriptorBanda>& DonaBandesMetaDades(const MetaDadesCapa& md)
{
    // One shared empty list serves all records without bands, so the returned reference stays
    // valid and callers can loop without a null test.
    static const std::vector<DescriptorBanda> cap;
    const ConjuntBandes* bandes = DonaConjuntBandes(md);
    return bandes ? bandes->Bandes : cap;
}

ConjuntBandes& PosaConjuntBandes(MetaDadesCapa& md)
{
    // Read before AlliberaBD4 and put back at the end, so the relation type survives whatever that
    // call does to the table.
    const uint8_t relacio = md.TaulaAtributs.TipusRelacio;
    AlliberaBD4(md.TaulaAtributs);
    md.TaulaAtributs.bandes = std::make_unique<ConjuntBandes>();
    md.TaulaAtributs.tipus = BD4_RASTER;
    md.TaulaAtributs.TipusRelacio = relacio;
    return *md.TaulaAtributs.bandes;
}

// Not a plain getter: on a record whose table is a DBF one it goes through PosaConjuntBandes and
// that table is released. Use DonaConjuntBandes or the const overload just to look.
ConjuntBandes& ConjuntBandesDe(MetaDadesCapa& md)
{
    if (ConjuntBandes* b = DonaConjuntBandes(md))
        return *b;
    return PosaConjuntBandes(md);
}

const ConjuntBandes& ConjuntBandesDe(const MetaDadesCapa& md)
{
    static const ConjuntBandes buit;
    const ConjuntBandes* b = DonaConjuntBandes(md);
    return b ? *b : buit;
}

// ---- the record ----

const std::array<NomNivellJerarquic, 6> NomsNivellsJerarquics{{
    {msg::Capa_full, "##CapaFull##", 0},
    {msg::Tall, "##Tall##", 0},
    {msg::Capa_full_punts_de_taula, "##CapaFullPntDeTaula##", 0},
    {msg::Multiserie, "##Multiserie##", 1},
    {msg::Serie, "##Serie##", 1},
    {msg::Full, "##Full##", 1},
}};

std::unique_ptr<MetaDadesCapa> CreaMetaDades()
{
    // The guard covers the defaults as well as the allocation, since filling strings and lists can
    // also run out of memory.
    try {
        auto metadades = std::make_unique<MetaDadesCapa>();
        InicialitzaMetaDades(*metadades);
        return metadades;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

int InicialitzaMetaDades(MetaDadesCapa& md)
{
    // Assigning a fresh record drops everything held before, including this record's share of the
    // ancestor block. The lines below then set the defaults.
    md = MetaDadesCapa{};
    md.hierarchyLevel = 0;
    md.hierarchyLevelName = 0;
    InicialitzaIdentificacioCapa(md.Identificacio);
    md.VisioGeneral.SummaryEnBDDocumental = 0;
    InicialitzaIntervalDates(md.VisioGeneral.CreationDate);
    md.AspectesTecnics.MidaUsuari = REAL_NO_POSAT;
    md.AspectesTecnics.MidaUsuariEnBDDocumental = 0;
    // The starting system is Local with units "?", unlike the struct's own default 0, which means
    // Cartographic.
    md.SRHoritzontal.HorizontalSystemDefinition = 1;
    md.SRHoritzontal.unitats = '?';
    md.SRHoritzontal.unitatsY = '?';
    md.SRVertical.unitats = '?';
    md.SRHoritzontal.FactorDistorsio = 1.0;
    md.SRHoritzontal.NivellHerenciaSistema = 0;
    md.Extensio.Env = {REAL_NO_POSAT, REAL_NO_POSAT, REAL_NO_POSAT, REAL_NO_POSAT};
    md.Extensio.NivellHerenciaEnv = 0;
    md.Extensio.CartographicPrincipalPointOfSymmetry = {REAL_NO_POSAT, REAL_NO_POSAT, REAL_NO_POSAT};
    md.Extensio.EnvGlobal = {REAL_NO_POSAT, REAL_NO_POSAT, REAL_NO_POSAT, REAL_NO_POSAT};
    md.TaulaAtributs.TipusRelacio = 4;
    return InicialitzaInfoMetaDades(md.InfoMD);
}

// Empties the owned contents but does not restore defaults: the hierarchy level, object kind and
// creation date, among others, keep their values. Call InicialitzaMetaDades before using the
// record again.
void EsborraMetaDades(MetaDadesCapa* md, unsigned flags)
{
    if (!md)
        return;
    md->FileIdentifier.clear();
    md->BD_Documental.reset();
    md->Id_BD_Documental.clear();
    md->FileIdentifierPare.clear();
    md->parentIdentifierFile.clear();
    md->DelegacioMetaDades.reset();
    EsborraIdentificacioCapa(md->Identificacio);
    EsborraVisioGeneralCapa(md->VisioGeneral, md->AspectesTecnics);
    EsborraSistemesReferenciaCapa(*md);
    // Zeros, not REAL_NO_POSAT: after clearing, the envelope no longer reads as "not given" the
    // way a newly initialised one does.
    md->Extensio.Env = {0, 0, 0, 0};
    AlliberaBD4(md->TaulaAtributs);
    AlliberaLlinatge(md->llinatge);
    EsborraInfoMetaDades(md->InfoMD);
    if (!(flags & ESBORRA_SENSE_NIVELLS_SUPERIORS)) {
        // The block is held by shared_ptr, so emptying it affects every other holder too; they see
        // free slots afterwards.
        if (md->NivellsSuperiors)
            EsborraNivellsSuperiors(*md->NivellsSuperiors);
        md->NivellsSuperiors.reset();
    }
}

// Clears with flags 0, so the ancestors go as well. The caller's pointer ends null, which makes a
// second call harmless.
void AlliberaMetaDades(std::unique_ptr<MetaDadesCapa>& md)
{
    if (!md)
        return;
    EsborraMetaDades(md.get(), 0);
    md.reset();
}

void ActualitzaEnvolupantGlobal(MetaDadesCapa& md)
{
    if (md.VisioGeneral.objects != 'I') {
        md.Extensio.EnvGlobal = md.Extensio.Env;
        return;
    }
    // Starts inverted, minimum high and maximum low, so that the first band replaces all four
    // sides. Bands spanning X 0 to 100 and 50 to 200 give 0 to 200; with no bands the box stays
    // inverted.
    Envolupant e{REAL_NO_POSAT, -REAL_NO_POSAT, REAL_NO_POSAT, -REAL_NO_POSAT};
    for (const DescriptorBanda& b : DonaBandesMetaDades(md)) {
        e.MinX = std::min(e.MinX, b.Extensio.Env.MinX);
        e.MaxX = std::max(e.MaxX, b.Extensio.Env.MaxX);
        e.MinY = std::min(e.MinY, b.Extensio.Env.MinY);
        e.MaxY = std::max(e.MaxY, b.Extensio.Env.MaxY);
    }
    md.Extensio.EnvGlobal = e;
}

int PosaSistemaReferenciaHoritzontal(MetaDadesCapa& md, const std::string& sistema)
{
    std::string id = sistema.substr(0, 41);
    ConverteixIdOficialAIdGeodes(id, 42);
    SistemaReferenciaHoritzontal& h = md.SRHoritzontal;
    if (id == "Grafic-Orvalis") {
        h.HorizontalSystemDefinition = 2;
        h.HorizontalSystemIdentifier.clear();
        return 0;
    }
    // The catalogue test is whether the projection has a known conformal property. "plane" is kept
    // out of it because it means a local system, handled below.
    if (id != "plane" && DonaPropietatProjeccio(id, PROPIETAT_CONFORME) != PROPIETAT_DESCONEGUDA) {
        h.HorizontalSystemDefinition = 0;
        h.HorizontalSystemIdentifier = id;
        h.unitats = DonaUnitatsSistemaReferencia(id, std::nullopt).substr(0, MAX_UNITATS_SR);
        // The catalogue gives one unit, used for both axes.
        h.unitatsY = h.unitats;
        h.FactorDistorsio = 1.0;
        return 0;
    }
    // Reached by "plane" and by unknown names alike. An unknown name therefore also turns the
    // record Local and loses its earlier identifier, and only the result 99 tells the two apart.
    h.HorizontalSystemDefinition = 1;
    h.HorizontalSystemIdentifier.clear();
    return id == "plane" ? 0 : 99;
}

void PosaUnitatsVerticals(MetaDadesCapa& md, const std::string& unitats)
{
    md.SRVertical.unitats = unitats.substr(0, MAX_UNITATS_SR);
}

// Later entries move down by one, so to remove several, go from the highest index to the lowest.
// An index past the end removes nothing and still gives 0.
int TreuCiclat(MetaDadesCapa& md, size_t index)
{
    std::vector<std::string>& c = md.AspectesTecnics.Ciclat;
    if (index < c.size())
        c.erase(c.begin() + static_cast<std::ptrdiff_t>(index));
    if (c.empty())
        c.shrink_to_fit();
    return 0;
}

void InicialitzaIdentificacioCapa(IdentificacioCapa& id)
{
    for (std::string& t : id.DatasetTitle)
        t.clear();
    id.DatasetTitleEnBDDocumental = 0;
    id.AlternateTitle.clear();
    id.language.clear();
    id.AGGREGATION_INFO.clear();
    id.topicCategory = CategoriesTematiques{};
}

// Any nonzero bit counts as 1. Level 0 marks every category as the layer's own, so earlier
// inheritance marks are lost.
void PosaCategoriesTematiques(CategoriesTematiques& categories, uint8_t bit)
{
    categories.flag.fill(bit ? 1 : 0);
    categories.NivellHerencia.fill(0);
}

void InicialitzaIdiomesMetaDades(InfoMetaDades& info)
{
    info.MDIdiom = {};
    // Each index names the slot holding that language, the reverse of MDIdiom. With Catalan
    // messages, slot 0 gets "cat", IdiomaCatala becomes 0 and the others stay at 4, meaning none.
    info.IdiomaCatala = info.IdiomaCastella = info.IdiomaAngles = SENSE_IDIOMA_METADADES;
    info.IdiomaAlternatiu = SENSE_IDIOMA_METADADES;
    switch (DonaIdiomaStb()) {
    case IDIOMA_CATALA:
        info.MDIdiom[0].codi = "cat";
        info.IdiomaCatala = 0;
        break;
    case IDIOMA_CASTELLA:
        info.MDIdiom[0].codi = "spa";
        info.IdiomaCastella = 0;
        break;
    // Any other message language falls back to English, so slot 0 always has a code.
    default:
        info.MDIdiom[0].codi = "eng";
        info.IdiomaAngles = 0;
        break;
    }
    info.MDIdiom[0].nom = stb(0, msg::Idioma_stb).substr(0, 84);
    info.IdiomaMostrar = 0;
    info.NivellHerenciaIdiomes = 0;
}

int InicialitzaInfoMetaDades(InfoMetaDades& info)
{
    info.language.clear();
    InicialitzaIdiomesMetaDades(info);
    InicialitzaIntervalDates(info.dateStamp);
    // Comes last because the slots must be filled before the language list is matched to them; its
    // result is the result of the whole initialisation.
    return SincronitzaLlistaIdiomes(info, false);
}


// Leaves each text absent rather than empty, unlike the titles and comments, which are plain
// strings and become "".
void AlliberaTextosIdioma(TextosIdiomes& textos)
{
    for (std::optional<std::string>& t : textos)
        t.reset();
}

// Goes further than InicialitzaIdentificacioCapa by also dropping the keywords and their type
// table, but it leaves the topic categories as they are.
void EsborraIdentificacioCapa(IdentificacioCapa& id)
{
    for (std::string& t : id.DatasetTitle)
        t.clear();
    id.DatasetTitleEnBDDocumental = 0;
    id.AlternateTitle.clear();
    id.language.clear();
    id.keywords.clear();
    id.AGGREGATION_INFO.clear();
    id.TaulaTipusParaulaClau.reset();
    id.ValorsTipusParaulaClau.clear();
}

void EsborraVisioGeneralCapa(VisioGeneralCapa& visio, AspectesTecnicsCapa& tecnics)
{
    AlliberaTextosIdioma(visio.summary);
    visio.SummaryEnBDDocumental = 0;
    visio.NivellHerenciaSummary = 0;
    visio.Organismes.clear();
    visio.ActualizationDate.clear();
    visio.ContentDate.clear();
    EsborraAspectesTecnicsCapa(tecnics);
}

// Only texts, lists and the platform data are dropped; rows, columns, cell sizes and scan
// resolution keep their numbers.
void EsborraAspectesTecnicsCapa(AspectesTecnicsCapa& t)
{
    AlliberaTextosIdioma(t.DescMidaUsuari);
    t.UbicacioAlternativa.reset();
    t.BaseAlternativa.reset();
    t.Ciclat.clear();
    t.ArcSource.clear();
    for (std::string& c : t.comment)
        c.clear();
    AlliberaPlataformesAspectesTecnics(t);
}

void AlliberaPlataformesAspectesTecnics(AspectesTecnicsCapa& t) { t.PlataformesInstruments.reset(); }

void EsborraSistemaReferenciaHoritzontal(SistemaReferenciaHoritzontal& h)
{
    // 0 means Cartographic, here with an empty identifier, so a cleared system differs from an
    // initialised one, which is Local.
    h.HorizontalSystemDefinition = 0;
    h.HorizontalSystemIdentifier.clear();
    h.unitats.clear();
    h.unitatsY.clear();
    h.ResolutionUnits.clear();
    h.resolution = h.ResolutionY = 0;
    h.EquivalentScaleDenominator = 0;
    h.NivellHerenciaSistema = h.NivellHerenciaResolucio = h.NivellHerenciaEscala = 0;
    h.FactorDistorsio = 1.0;
    // Gives up only this record's share; the descriptor lives on while another record holds it.
    h.descriptor.reset();
    AlliberaArbreQualitat(h.qualitat);
}

void EsborraSistemaReferenciaVertical(SistemaReferenciaVertical& v)
{
    v.unitats.clear();
    AlliberaArbreQualitat(v.qualitat);
}

void EsborraSistemesReferenciaCapa(MetaDadesCapa& md)
{
    EsborraSistemaReferenciaHoritzontal(md.SRHoritzontal);
    EsborraSistemaReferenciaVertical(md.SRVertical);
}

// The language slots, the date stamp and the templates' display and update settings are kept.
void EsborraInfoMetaDades(InfoMetaDades& info)
{
    for (PlantillaHTMMetaDades& p : info.PlantillesHTM) {
        AlliberaTextosIdioma(p.FitxerHTM);
        p.PlantillaHTM.reset();
    }
    info.language.clear();
    info.Organismes.clear();
}

void EsborraNivellsSuperiors(MetaDadesNivellsSuperiors& nivells)
{
    for (size_t i = 0; i < nivells.NomREL.size(); ++i) {
        // The REL name alone decides whether a slot is in use: a record without a name is skipped,
        // so a loaded level must have its name set to be cleared.
        if (nivells.NomREL[i].empty())
            continue;
        nivells.NomREL[i].clear();
        // The flag keeps the recursion one level deep: an ancestor's own block, if it had one, is
        // not followed.
        EsborraMetaDades(&nivells.MetaDades[i], ESBORRA_SENSE_NIVELLS_SUPERIORS);
    }
}
