// The merge of a layer's record from its hierarchy levels. Each element is
// the own record's, the first level's that holds it (a chain), or the union
// of the levels' lists; what comes from another level keeps its level.
#include "docrel/mdjerarq.h"

#include <algorithm>
#include <new>
#include <optional>

#include "dbf/bd4.h"
#include "dbf/l_rel_vx.h"
#include "docrel/agregacio.h"
#include "docrel/jerarquia_intern.h"
#include "docrel/llinatge.h"
#include "docrel/metadata_copia.h"
#include "docrel/organisme.h"
#include "dbf/qualitat.h"
#include "general/cadenes.h"
#include "general/datahora.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "georef/copia_sr.h"
#include "georef/descriptor_sr.h"

namespace {

constexpr const char* MODUL_MDJERARQ = "..\\..\\..\\include\\docrel\\mdjerarq";

// Pairs a borrowed record with the level number written into inherited elements: 0 for the own
// record, 1 for the Sheet, 2 for the Series and 3 for the Multiseries. The pointer owns nothing,
// so it is good only while the record's block of upper levels stays in place.
struct Font {
    const MetaDadesCapa* md;
    uint8_t nivell;
};

// Falls back to the shared empty record, so callers can read Multiseries fields without a null
// test and simply find them unset.
const MetaDadesCapa& Multiserie(const NivellsFusio& n) { return n.multiserie ? *n.multiserie : RegistreBuit(); }

// The chain: own, then (for a Layer-sheet) the Sheet and the Series, then the
// Multiseries, taken even when it does not hold the element unless
// nomes_si_te.
template <typename Te>
std::optional<Font> Cadena(const NivellsFusio& n, Te te, bool nomes_si_te = false)
{
    // The own record wins whenever it holds the element. For a layer with a blank summary, a Sheet
    // with a blank one and a Series with text, the result is the Series with level 2.
    if (te(*n.propi))
        return Font{n.propi, 0};
    if (n.capa) {
        if (n.full && te(*n.full))
            return Font{n.full, 1};
        if (n.serie && te(*n.serie))
            return Font{n.serie, 2};
    }
    // Without nomes_si_te this point always yields a value, which is why callers dereference the
    // result unchecked. With it, the result is empty when no level holds the element, so those
    // callers must test it.
    const MetaDadesCapa& m = Multiserie(n);
    if (nomes_si_te && !te(m))
        return std::nullopt;
    return Font{&m, 3};
}

// The levels of a union, in the order they are appended.
std::vector<Font> Unio(const NivellsFusio& n)
{
    // The order decides which level an element is credited to, because the list functions skip
    // what is already in the destination. A title present in both the Multiseries and the own
    // record is therefore kept once, with level 3. For a layer with all levels the order is 3, 1,
    // 2, 0.
    std::vector<Font> nivells;
    if (n.multiserie)
        nivells.push_back({n.multiserie, 3});
    if (n.capa && n.full)
        nivells.push_back({n.full, 1});
    if (n.capa && n.serie)
        nivells.push_back({n.serie, 2});
    nivells.push_back({n.propi, 0});
    return nivells;
}

// Runs a step and returns its own result code, turning a memory failure into a message and 1.
// Calls may be nested: the inner one reports the failure and returns 1, which the outer one passes
// on without a second message. Other exceptions go through.
template <typename F>
int AmbMemoria(F f)
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Stamps one level on all measures of the tree, both for the measure and for its value, so it must
// run before measures of another level are added.
void PosaNivellsArbre(ArbreQualitat& arbre, uint8_t nivell)
{
    for (ParametreQualitat& p : arbre.Parameter)
        for (IndicadorQualitat& i : p.Indicator)
            for (MesuraQualitat& m : i.Measure)
                m.NivellHerencia = m.NivellHerenciaValor = nivell;
}

// The Multiseries' tree with its levels, then the other levels' measures.
int FusionaArbresQualitat(ArbreQualitat& arbre, const NivellsFusio& n,
                          const ArbreQualitat& (*de)(const MetaDadesCapa&))
{
    // Clearing the destination loses nothing, since the own measures are read again from n.propi,
    // a separate record in the block, by the last call below.
    AlliberaArbreQualitat(arbre);
    if (AfegeixArbreQualitat(arbre, de(Multiserie(n))) != 0)
        return 1;
    // Only the Multiseries' measures are in the tree at this moment. Stamping later would
    // overwrite the levels given to the Series, the Sheet and the own record.
    PosaNivellsArbre(arbre, 3);
    if (n.capa) {
        if (n.serie && AfegeixArbreQualitatNivell(arbre, de(*n.serie), 2) != 0)
            return 1;
        if (n.full && AfegeixArbreQualitatNivell(arbre, de(*n.full), 1) != 0)
            return 1;
    }
    return AfegeixArbreQualitatNivell(arbre, de(*n.propi), 0);
}

// The returned pointer refers to the caller's string, so it is valid only while that string lives
// unchanged. An unknown letter gives a single blank instead of a message text.
const char* NomObjecte(uint8_t lletra, std::string& text)
{
    const uint16_t m = DonaMissatgeTipusObjecte(lletra);
    text = m ? stb(0, m) : std::string(" ");
    return text.c_str();
}

// Warns when a layer's object type disagrees with its Series; it changes nothing and does not stop
// the merge. It reads the type from md, so that field must already have been filled from the own
// record.
void ComprovaTipusObjecte(const MetaDadesCapa& md, const NivellsFusio& n)
{
    if (!n.capa || !n.serie)
        return;
    const uint8_t s = n.serie->VisioGeneral.objects;
    const uint8_t c = md.VisioGeneral.objects;
    // A node layer, or one with no type, is accepted under an arc Series. A Series of 'A' with a
    // layer of 'N' is silent, while a Series of 'P' with a layer of 'A' warns.
    if (s == c || (c == 'N' && s == 'A') || (c == 0 && s == 'A'))
        return;
    // Each name needs its own buffer, because NomObjecte returns a pointer into the string it is
    // given.
    std::string ts, tc;
    const std::string text =
        FormataStb(msg::Serie_informa_tipus_objecte_s_c, NomObjecte(s, ts), s ? s : ' ') + "\n\n" +
        FormataStb(msg::Capa_full_informa_tipus_objecte_s_c, NomObjecte(c, tc), c ? c : ' ') + "\n\n" +
        stb(0, msg::Valors_haurien_de_ser_iguals) + " " +
        FormataStb(msg::Continuar_cal_corregir_divergencia_s, stb(1, msg::Documentant_tipus_objecte_serie).c_str());
    MostraMissatgeError(text);
}

// The four warnings of differing reference systems.
void AvisSistema(uint16_t missatge, uint16_t nivell)
{
    // Here nivell is a message identifier whose text names the level, not one of the level numbers
    // 0 to 3.
    MostraMissatgeError(FormataStb(missatge, stb(1, nivell).c_str()));
}

// The decision shared by the horizontal and vertical systems: the block to
// copy and its level; the warnings are given on the way.
template <typename Defineix, typename Difereixen>
Font TriaSistema(const NivellsFusio& n, Defineix defineix, Difereixen difereixen)
{
    const MetaDadesCapa& propi = *n.propi;
    // Unlike Cadena, the upper levels take precedence here: a defined Multiseries system replaces
    // the own one even if that is defined too. The warning is given only when both are defined and
    // differ, and the choice stays the same.
    if (n.multiserie && defineix(*n.multiserie)) {
        if (defineix(propi) && difereixen(propi, *n.multiserie))
            AvisSistema(msg::Sistema_referencia_s_diferent_multiserie, n.missatge_nivell);
        return {n.multiserie, 3};
    }
    // A Series or a Sheet has no other level to ask, so its own block is used, defined or not.
    if (!n.capa)
        return {n.propi, 0};
    // The Sheet goes before the Series. If both are defined and differ, the user is only informed,
    // and the Sheet's system is then compared with the layer's own.
    if (n.full && defineix(*n.full)) {
        if (n.serie && defineix(*n.serie) && difereixen(*n.serie, *n.full))
            MostraMissatgeInformacio(stb(0, msg::Sistemes_referencia_serie_full_diferents));
        if (defineix(propi) && difereixen(propi, *n.full))
            AvisSistema(msg::Sistema_referencia_s_diferent_full, msg::Capa_full);
        return {n.full, 1};
    }
    if (n.serie && defineix(*n.serie)) {
        if (defineix(propi) && difereixen(propi, *n.serie))
            AvisSistema(msg::Sistema_referencia_s_diferent_serie, msg::Capa_full);
        return {n.serie, 2};
    }
    // Reached when no upper level defines a system. The own block may be undefined as well, but
    // the caller always gets a block to copy.
    return {n.propi, 0};
}

const ArbreQualitat& QualitatH(const MetaDadesCapa& md) { return md.SRHoritzontal.qualitat; }
const ArbreQualitat& QualitatV(const MetaDadesCapa& md) { return md.SRVertical.qualitat; }

bool NivellsDe(const MetaDadesCapa& md, NivellsFusio& n) { return DonaNivellsFusio(md, n); }

// The Series' description of one of the layer's fields.
int HeretaCampSerie(DescriptorCampDBF& camp, const DescriptorCampDBF& de_serie, const DescriptorCampDBF* propi)
{
    // Marks the field as described by the Series. From here the Series' description and display
    // settings replace those the field had from the layer.
    camp.marca = 2;
    camp.DescripcioCamp = de_serie.DescripcioCamp;
    camp.TractamentVariable = de_serie.TractamentVariable;
    // Geo-topological fields keep their units, which HeretaTaulaAtributs may just have derived
    // from the inherited reference system.
    if (camp.TipusCampGeoTopo == 0)
        camp.unitats = de_serie.unitats;
    camp.MostrarUnitats = de_serie.MostrarUnitats;
    camp.MarcaEnllacREL1 = de_serie.MarcaEnllacREL1;
    camp.ModeCamp = de_serie.ModeCamp;
    camp.simbolitzable = de_serie.simbolitzable;
    camp.separador = de_serie.separador;
    // The tree is rebuilt in order: the Series' measures are copied and stamped with level 2, then
    // the own field's are added with level 0. The own ones come from propi, a different object, so
    // emptying this tree does not lose them.
    AlliberaArbreQualitat(camp.qualitat);
    if (AfegeixArbreQualitat(camp.qualitat, de_serie.qualitat) != 0)
        return 1;
    PosaNivellsArbre(camp.qualitat, 2);
    if (propi && AfegeixArbreQualitatNivell(camp.qualitat, propi->qualitat, 0) != 0)
        return 1;
    // With no joins in the Series there is nothing to merge, and the field's existing joins stay
    // as they are.
    if (de_serie.join.empty())
        return 0;
    // The joins are gathered in a separate list so that the Series' come first. A failed copy
    // returns before camp.join has been touched.
    LlistaJoinsBD4 joins;
    for (size_t j = 0; j < de_serie.join.size(); ++j) {
        auto copia = std::make_unique<BD4>();
        if (CopiaBD4(*copia, de_serie.join[j]) != 0)
            return 1;
        // Marks the copied table and the tables joined below it, so that all of them can be told
        // from the layer's own joins.
        MarcaBD4ComHeretada(copia.get(), 2, true);
        joins.Afegeix(std::move(copia));
    }
    // The layer's joins are moved, not copied. After this loop camp.join holds only emptied
    // tables, until the next statement replaces it.
    for (size_t j = 0; j < camp.join.size(); ++j)
        joins.Afegeix(std::make_unique<BD4>(std::move(camp.join[j])));
    camp.join = std::move(joins);
    return 0;
}

}  // namespace

// --- The levels ------------------------------------------------------------------------

const MetaDadesCapa& RegistreBuit()
{
    // Built once, on the first call, and alive until the program ends, so pointers to it kept in a
    // Font do not dangle. It is shared by all callers and must stay unmodified.
    static const MetaDadesCapa buit;
    return buit;
}

// Resolves which records take part in a merge. It returns false when the record has no block of
// upper levels or its own level has no name there. The pointers placed in n refer into that block,
// so the block must outlive them.
bool DonaNivellsFusio(const MetaDadesCapa& md, NivellsFusio& n)
{
    if (!md.NivellsSuperiors)
        return false;
    const MetaDadesNivellsSuperiors& s = *md.NivellsSuperiors;
    n = NivellsFusio{};
    n.capa = md.hierarchyLevel == NIVELL_JERARQUIC_CAPA;
    // Positions in the block are not the level numbers of Font. In the block 0 is the layer, 1 the
    // Series, 2 the Sheet and 3 the Multiseries, whereas as an inheritance level the Sheet is 1
    // and the Series 2.
    size_t propi = 0;
    if (n.capa)
        n.missatge_nivell = msg::Capa_full;
    else if (md.hierarchyLevelName == NOM_NIVELL_SERIE) {
        propi = 1;
        n.missatge_nivell = msg::Serie;
    } else {
        propi = 2;
        n.missatge_nivell = msg::Full;
    }
    // An empty name means the level is absent. At this point n has already been reset and partly
    // filled, so callers must not use it after a false result.
    if (s.NomREL[propi].empty())
        return false;
    n.propi = &s.MetaDades[propi];
    n.rel_propi = s.NomREL[propi];
    // Sheet and Series are set only for a layer. For the other kinds both pointers stay null, and
    // the merge is between the own record and the Multiseries.
    if (n.capa) {
        if (!s.NomREL[2].empty()) {
            n.full = &s.MetaDades[2];
            n.rel_full = s.NomREL[2];
        }
        if (!s.NomREL[1].empty()) {
            n.serie = &s.MetaDades[1];
            n.rel_serie = s.NomREL[1];
        }
    }
    if (!s.NomREL[3].empty()) {
        n.multiserie = &s.MetaDades[3];
        n.rel_multiserie = s.NomREL[3];
    }
    return true;
}

// --- Small tests and list operations ------------------------------------------------------

int HiHaTextIdioma(const TextosIdiomes& textos)
{
    // A text that is present but blank counts as missing, so a summary made only of spaces lets
    // Cadena go on to the next level.
    for (const std::optional<std::string>& t : textos)
        if (t && !EsCadenaEnBlanc(*t))
            return 1;
    return 0;
}

int EsSistemaReferenciaHoritzontalIndefinit(const SistemaReferenciaHoritzontal& s)
{
    // All the conditions must hold together. A system with an identifier counts as defined even if
    // both units are "?", and so does one with a known unit on a single axis.
    return s.HorizontalSystemDefinition == 1 && EsCadenaEnBlanc(s.HorizontalSystemIdentifier) && s.unitats == "?" &&
                   s.unitatsY == "?"
               ? 1
               : 0;
}

int EsSistemaReferenciaVerticalIndefinit(const SistemaReferenciaVertical& s) { return s.unitats == "?" ? 1 : 0; }

// Returns 0 for any other letter, including 0 itself; NomObjecte turns that into a blank name.
uint16_t DonaMissatgeTipusObjecte(uint8_t lletra)
{
    switch (lletra) {
    case 'T':
        return msg::Punts;
    case 'A':
        return msg::Arcs;
    case 'N':
        return msg::Nodes;
    case 'P':
        return msg::Poligons;
    default:
        return 0;
    }
}

int AfegeixTitolsAlternatiusNivell(std::vector<TitolAlternatiu>& desti, const std::vector<TitolAlternatiu>& font,
                                   uint8_t nivell)
{
    // Titles are equal only if the text matches exactly; the level is not compared. The first
    // occurrence stays with its level, and repeats within font itself are dropped too.
    return AmbMemoria([&] {
        for (const TitolAlternatiu& t : font) {
            if (std::any_of(desti.begin(), desti.end(),
                            [&](const TitolAlternatiu& d) { return d.AlternateTitle == t.AlternateTitle; }))
                continue;
            TitolAlternatiu copia = t;
            copia.NivellHerencia = nivell;
            desti.push_back(std::move(copia));
        }
        return 0;
    });
}

int AfegeixEntradesIdiomaNivell(std::vector<EntradaIdioma>& desti, const std::vector<EntradaIdioma>& font,
                                uint8_t nivell)
{
    return AmbMemoria([&] {
        for (const EntradaIdioma& e : font) {
            // Only the code identifies a language, so one already listed from another level keeps
            // the level it has.
            if (std::any_of(desti.begin(), desti.end(), [&](const EntradaIdioma& d) { return d.codi == e.codi; }))
                continue;
            desti.push_back(EntradaIdioma{e.codi, nivell});
        }
        return 0;
    });
}

int AfegeixOrganismesNivell(std::vector<DadesOrganisme>& desti, const std::vector<DadesOrganisme>& font,
                            uint8_t nivell)
{
    return AmbMemoria([&] {
        for (const DadesOrganisme& o : font) {
            // The inheritance level is left out of the comparison. Otherwise the same organisation
            // found at two levels would look different and be listed twice.
            if (std::any_of(desti.begin(), desti.end(), [&](const DadesOrganisme& d) {
                    return ComparaOrganismes(d, o, ORGANISMES_SENSE_NIVELL_HERENCIA) == 0;
                }))
                continue;
            DadesOrganisme copia;
            // On a failed copy the entries already appended stay in desti; the caller gets 1 and
            // must give up the merge.
            if (CopiaOrganisme(o, copia) != 0)
                return 1;
            copia.NivellHerencia = nivell;
            desti.push_back(std::move(copia));
        }
        return 0;
    });
}

int AfegeixProcessosNivell(std::vector<ProcesLlinatge>& desti, const std::vector<ProcesLlinatge>& font,
                           uint8_t nivell)
{
    return AmbMemoria([&] {
        for (const ProcesLlinatge& p : font) {
            // As with the organisations, the level is ignored when looking for repeats. The steps
            // are not sorted afterwards, so the order of the calls is the final order of the
            // process list.
            if (std::any_of(desti.begin(), desti.end(), [&](const ProcesLlinatge& d) {
                    return ComparaProcessosLlinatge(d, p, LLINATGE_SENSE_NIVELL_HERENCIA) == 0;
                }))
                continue;
            ProcesLlinatge copia;
            if (CopiaProcesLlinatge(copia, p) != 0)
                return 1;
            copia.NivellHerencia = nivell;
            desti.push_back(std::move(copia));
        }
        return 0;
    });
}

void MarcaCategoriesTematiquesNivell(CategoriesTematiques& categories, const CategoriesTematiques& font,
                                     uint8_t nivell)
{
    // A level above 7 is refused with a message and the categories stay unchanged. The function
    // returns nothing, so the caller cannot tell.
    if (nivell > 7) {
        MostraMissatgeError(FormataStb(msg::Error_inesperat_linia_ld_modul_s, 1003L, MODUL_MDJERARQ));
        return;
    }
    // Flags are only ever switched on, and a category already set takes the new level. The last
    // call wins, the opposite of the list functions: a topic marked with 3 and then with 2 ends
    // with level 2.
    for (size_t i = 0; i < NOMBRE_CATEGORIES_TEMATIQUES; ++i)
        if (font.flag[i]) {
            categories.flag[i] = 1;
            categories.NivellHerencia[i] = nivell;
        }
}

int HiHaCategoriesTematiques(const MetaDadesCapa& md)
{
    const auto& f = md.Identificacio.topicCategory.flag;
    return std::any_of(f.begin(), f.end(), [](uint8_t x) { return x != 0; }) ? 1 : 0;
}

int AfegeixArbreQualitatNivell(ArbreQualitat& arbre, const ArbreQualitat& font, uint8_t nivell)
{
    return AmbMemoria([&] {
        // When a tree is appended to itself, a copy is walked instead, because adding measures
        // could move the vectors being iterated. For two different trees the copy is just an empty
        // tree.
        const ArbreQualitat copia = &arbre == &font ? font : ArbreQualitat{};
        const ArbreQualitat& f = &arbre == &font ? copia : font;
        for (const ParametreQualitat& p : f.Parameter) {
            const std::string tp = DonaTextReferenciaMissatge(p.Parameter);
            for (const IndicadorQualitat& i : p.Indicator) {
                const std::string ti = DonaTextReferenciaMissatge(i.Indicator);
                // Measures are added one at a time by their resolved texts, with nivell given for
                // both the measure and its value. A failure stops the walk and leaves the earlier
                // measures in place.
                for (const MesuraQualitat& m : i.Measure)
                    if (AfegeixMesuraArbreQualitat(arbre, tp, ti, DonaTextReferenciaMissatge(m.Measure), m.TypeValues,
                                                   m.ResultValue, m.ResultUnits, nivell, nivell, false) != 0)
                        return 1;
            }
        }
        return 0;
    });
}

// Hands back a position and not a pointer, because later growth of the vector may move the
// entries. On failure index is left untouched and the message takes titol, or the program's name
// if it is null.
int AfegeixInfoAgregacio(std::vector<InfoAgregacio>& llista, size_t& index, const char* titol)
{
    try {
        llista.emplace_back();
        index = llista.size() - 1;
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeErrorAmbTitol(stb(0, msg::Memoria_insuficient), titol ? titol : NomPrograma.c_str());
        return 1;
    }
}

int AfegeixAgregacioMultiserie(MetaDadesCapa& md)
{
    // A record without a parent file has nothing to add, which counts as success.
    if (EsCadenaEnBlanc(md.parentIdentifierFile))
        return 0;
    size_t i = 0;
    if (AfegeixInfoAgregacio(md.Identificacio.AGGREGATION_INFO, i, nullptr) != 0)
        return 1;
    return AmbMemoria([&] {
        // The reference is taken after the entry has been appended and the list does not grow
        // again here, so it stays valid.
        InfoAgregacio& a = md.Identificacio.AGGREGATION_INFO[i];
        a.aggregateDatasetIdentifierFile = md.parentIdentifierFile;
        // The parent's identifier is read from its own metadata file, with an empty text as the
        // default.
        a.FileIdentifierAgregat = LlegeixCadenaINI("METADADES", "FileIdentifier", "", 255, md.parentIdentifierFile);
        a.associationType = ASSOCIACIO_FULL;
        a.EsRelDeSerie = 1;
        a.aggregateDataSetIdEntitat = "##Multiserie##";
        a.initiativeType = 2;
        return 0;
    });
}

// Copies the identity part of the block and then gives desti its own descriptor, so that the two
// records do not share one through the pointer. The arguments must be different objects, since the
// reset of desti's descriptor would also clear the source's.
int CopiaDefinicioSistemaReferenciaHoritzontal(SistemaReferenciaHoritzontal& desti,
                                               const SistemaReferenciaHoritzontal& font)
{
    if (CopiaBlocSistemaReferenciaHoritzontal(desti, font, SR_HORITZONTAL_NOMES_IDENTITAT) != 0)
        return 1;
    return AmbMemoria([&] {
        desti.descriptor.reset();
        if (font.descriptor) {
            auto descriptor = std::make_shared<DescriptorSistemaReferencia>();
            if (CopiaDescriptorSistemaReferencia(*descriptor, *font.descriptor) != 0)
                return 1;
            // Assigned only once the copy is complete; if it fails, desti is left with no
            // descriptor and not with a partial one.
            desti.descriptor = std::move(descriptor);
        }
        return 0;
    });
}

// Marks a table and, if recursiu, follows the joins of its fields down to tables that have none. A
// null table gives 1, but the recursive calls ignore that result, so an empty join does not stop
// the marking.
int MarcaBD4ComHeretada(BD4* taula, uint8_t nivell, bool recursiu)
{
    if (!taula)
        return 1;
    taula->marca = nivell;
    if (taula->tipus == BD4_DBF && taula->taula_dbf)
        for (DescriptorCampDBF& camp : taula->taula_dbf->Camp) {
            camp.marca = 2;
            if (recursiu)
                for (size_t j = 0; j < camp.join.size(); ++j)
                    MarcaBD4ComHeretada(camp.join.Punter(j), nivell, true);
        }
    return 0;
}

// --- The merge steps ----------------------------------------------------------------------------

int HeretaIdentificacio(MetaDadesCapa& md, const MetaDadesCapa& propi)
{
    // Each step works out the levels again from md, so it can also be called alone, provided the
    // block of upper levels is there.
    NivellsFusio n;
    if (!NivellsDe(md, n))
        return 1;
    return AmbMemoria([&] {
        IdentificacioCapa& id = md.Identificacio;
        id.DatasetTitle = propi.Identificacio.DatasetTitle;
        id.DatasetTitleEnBDDocumental = propi.Identificacio.DatasetTitleEnBDDocumental;
        // The list is emptied first because md may already hold titles, which would be taken as
        // repeats and keep their old level.
        id.AlternateTitle.clear();
        for (const Font& f : Unio(n))
            if (AfegeixTitolsAlternatiusNivell(id.AlternateTitle, f.md->Identificacio.AlternateTitle, f.nivell) != 0)
                return 1;
        // The data languages come only from the own record, unlike the metadata languages in
        // HeretaInfoMetaDades, which are a union.
        id.language.clear();
        for (const EntradaIdioma& e : propi.Identificacio.language)
            id.language.push_back(EntradaIdioma{e.codi, 0});
        id.topicCategory = CategoriesTematiques{};
        MarcaCategoriesTematiquesNivell(id.topicCategory, Multiserie(n).Identificacio.topicCategory, 3);
        if (n.capa) {
            if (n.full)
                MarcaCategoriesTematiquesNivell(id.topicCategory, n.full->Identificacio.topicCategory, 1);
            if (n.serie)
                MarcaCategoriesTematiquesNivell(id.topicCategory, n.serie->Identificacio.topicCategory, 2);
            // A layer's own topics count only if no upper level gave one. With topic 2 set in the
            // Series and topic 5 in the layer, the result is topic 2 alone, with level 2. For a
            // Series or a Sheet, the own topics are added to the Multiseries' instead.
            if (!HiHaCategoriesTematiques(md))
                MarcaCategoriesTematiquesNivell(id.topicCategory, propi.Identificacio.topicCategory, 0);
        } else
            MarcaCategoriesTematiquesNivell(id.topicCategory, propi.Identificacio.topicCategory, 0);
        if (CopiaParaulesClauIdentificacio(id, propi.Identificacio) != 0)
            return 1;
        if (CopiaInfoAgregacio(id.AGGREGATION_INFO, propi.Identificacio.AGGREGATION_INFO) != 0)
            return 1;
        // Comes after the own aggregations have been copied, so the parent's entry is appended to
        // the finished list.
        return AfegeixAgregacioMultiserie(md);
    });
}

int HeretaDescripcioGeneral(MetaDadesCapa& md, const MetaDadesCapa& propi)
{
    NivellsFusio n;
    if (!NivellsDe(md, n))
        return 1;
    return AmbMemoria([&] {
        VisioGeneralCapa& v = md.VisioGeneral;
        const VisioGeneralCapa& pv = propi.VisioGeneral;
        // Must be set before the check below, which compares md's type with the Series', and
        // before HeretaTaulaAtributs, which reads it too.
        v.objects = pv.objects;
        ComprovaTipusObjecte(md, n);

        const Font resum = *Cadena(n, [](const MetaDadesCapa& x) { return HiHaTextIdioma(x.VisioGeneral.summary) != 0; });
        if (DuplicaTextosIdiomes(v.summary, resum.md->VisioGeneral.summary) != 0)
            return 1;
        // Taken from the same level as the summary, so that the text and this value do not come
        // from different records.
        v.SummaryEnBDDocumental = resum.md->VisioGeneral.SummaryEnBDDocumental;
        v.NivellHerenciaSummary = resum.nivell;

        v.Organismes.clear();
        for (const Font& f : Unio(n))
            if (AfegeixOrganismesNivell(v.Organismes, f.md->VisioGeneral.Organismes, f.nivell) != 0)
                return 1;
        // The sort is stable, so organisations that OrdreOrganismes ranks equal stay in the order
        // of the union.
        std::stable_sort(v.Organismes.begin(), v.Organismes.end(),
                         [](const DadesOrganisme& a, const DadesOrganisme& b) { return OrdreOrganismes(a, b) < 0; });

        v.CreationDate = pv.CreationDate;
        if (DuplicaIntervalsDates(v.ActualizationDate, pv.ActualizationDate) != 0)
            return 1;
        // Reset beforehand because the chain may find nothing. The dates then stay empty with
        // level 0, instead of being credited to the Multiseries.
        v.ContentDate.clear();
        v.NivellHerenciaContentDate = 0;
        if (const std::optional<Font> f =
                Cadena(n, [](const MetaDadesCapa& x) { return !x.VisioGeneral.ContentDate.empty(); }, true)) {
            if (DuplicaIntervalsDates(v.ContentDate, f->md->VisioGeneral.ContentDate) != 0)
                return 1;
            v.NivellHerenciaContentDate = f->nivell;
        }
        v.ContentMaintenance = pv.ContentMaintenance;

        // The technical aspects are not inherited; they are the own record's at any level.
        AspectesTecnicsCapa& t = md.AspectesTecnics;
        const AspectesTecnicsCapa& pt = propi.AspectesTecnics;
        t.TipusFitxer = pt.TipusFitxer;
        t.MidaUsuari = pt.MidaUsuari;
        t.MidaUsuariEnBDDocumental = pt.MidaUsuariEnBDDocumental;
        t.DescMidaUsuari = pt.DescMidaUsuari;
        t.UbicacioAlternativa = pt.UbicacioAlternativa;
        t.BaseAlternativa = pt.BaseAlternativa;
        t.Ciclat = pt.Ciclat;
        t.ArcSource = pt.ArcSource;
        t.comment = pt.comment;
        return 0;
    });
}

int HeretaSistemaReferenciaHoritzontal(MetaDadesCapa& md, const MetaDadesCapa& propi)
{
    NivellsFusio n;
    if (!NivellsDe(md, n))
        return 1;
    (void)propi;
    return AmbMemoria([&] {
        SistemaReferenciaHoritzontal& h = md.SRHoritzontal;
        const Font sistema = TriaSistema(
            n, [](const MetaDadesCapa& x) { return !EsSistemaReferenciaHoritzontalIndefinit(x.SRHoritzontal); },
            [](const MetaDadesCapa& a, const MetaDadesCapa& b) {
                return ComparaSistemaReferenciaHoritzontal(&a.SRHoritzontal, &b.SRHoritzontal,
                                                           SR_HORITZONTAL_NOMES_IDENTITAT) != 0;
            });
        if (CopiaDefinicioSistemaReferenciaHoritzontal(h, sistema.md->SRHoritzontal) != 0)
            return 1;
        h.NivellHerenciaSistema = sistema.nivell;

        // A value on either axis is enough. The two resolutions and their units are then taken
        // from one level, so a number is never paired with another level's units.
        auto te_resolucio = [](const MetaDadesCapa& x) {
            return x.SRHoritzontal.resolution != 0 || x.SRHoritzontal.ResolutionY != 0;
        };
        if (const std::optional<Font> f = Cadena(n, te_resolucio, true)) {
            h.resolution = f->md->SRHoritzontal.resolution;
            h.ResolutionY = f->md->SRHoritzontal.ResolutionY;
            h.ResolutionUnits = f->md->SRHoritzontal.ResolutionUnits;
            h.NivellHerenciaResolucio = f->nivell;
        } else if (!n.capa) {
            // A Series or Sheet takes the Multiseries' values even when unset.
            const SistemaReferenciaHoritzontal& m = Multiserie(n).SRHoritzontal;
            h.resolution = m.resolution;
            h.ResolutionY = m.ResolutionY;
            h.ResolutionUnits = m.ResolutionUnits;
        }
        const Font escala = *Cadena(n, [](const MetaDadesCapa& x) { return x.SRHoritzontal.EquivalentScaleDenominator != 0; });
        h.EquivalentScaleDenominator = escala.md->SRHoritzontal.EquivalentScaleDenominator;
        // When no level has a scale, Cadena still answers with the Multiseries. For a Sheet with 0
        // everywhere the level becomes 0, while with 25000 in the Multiseries it stays 3. For a
        // layer the level is kept as it came.
        h.NivellHerenciaEscala = escala.nivell == 3 && !n.capa && h.EquivalentScaleDenominator == 0 ? 0 : escala.nivell;

        return FusionaArbresQualitat(h.qualitat, n, QualitatH);
    });
}

int HeretaSistemaReferenciaVertical(MetaDadesCapa& md, const MetaDadesCapa& propi)
{
    NivellsFusio n;
    if (!NivellsDe(md, n))
        return 1;
    (void)propi;
    return AmbMemoria([&] {
        const Font sistema = TriaSistema(
            n, [](const MetaDadesCapa& x) { return !EsSistemaReferenciaVerticalIndefinit(x.SRVertical); },
            [](const MetaDadesCapa& a, const MetaDadesCapa& b) {
                return ComparaSistemaReferenciaVertical(&a.SRVertical, &b.SRVertical) != 0;
            });
        if (CopiaBlocSistemaReferenciaVertical(md.SRVertical, sistema.md->SRVertical) != 0)
            return 1;
        // Set after the block copy, so that it replaces any level the copy may have brought from
        // the source.
        md.SRVertical.NivellHerencia = sistema.nivell;
        // The tree is rebuilt level by level, so that each measure carries
        // the level it came from.
        return FusionaArbresQualitat(md.SRVertical.qualitat, n, QualitatV);
    });
}

int HeretaTaulaAtributs(MetaDadesCapa& md, const MetaDadesCapa& propi)
{
    NivellsFusio n;
    if (!NivellsDe(md, n))
        return 1;
    // The own table is the base: the Series can redescribe its fields but cannot add or remove
    // any.
    if (CopiaBD4(md.TaulaAtributs, propi.TaulaAtributs) != 0)
        return 1;
    return AmbMemoria([&] {
        BD4& taula = md.TaulaAtributs;
        const bool dbf = taula.tipus == BD4_DBF && taula.taula_dbf;
        const bool es_serie = !n.capa && md.hierarchyLevelName == NOM_NIVELL_SERIE;
        // If the inherited system has other units than the own one, geo-topological fields must be
        // expressed in the new units. This relies on HeretaSistemaReferenciaHoritzontal having run
        // first, since it reads the level and units that step leaves in md.
        if ((n.capa || es_serie) && md.SRHoritzontal.NivellHerenciaSistema != 0 &&
            md.SRHoritzontal.unitats != propi.SRHoritzontal.unitats && dbf)
            for (DescriptorCampDBF& camp : taula.taula_dbf->Camp)
                if (camp.TipusCampGeoTopo != 0)
                    DonaUnitatsCampGeoTopo(camp.TipusCampGeoTopo, md.SRHoritzontal.unitats, camp.unitats, 66, 1);

        if (!n.capa || !n.serie || !dbf)
            return 0;
        const BD4& de_serie = n.serie->TaulaAtributs;
        if (de_serie.tipus != BD4_DBF || !de_serie.taula_dbf)
            return 0;
        // In this accepted mismatch the Series' table belongs to another kind of object, so its
        // field descriptions are not applied.
        if (md.VisioGeneral.objects == 'N' && n.serie->VisioGeneral.objects == 'A')
            return 0;
        const DescriptorTaulaDBF* taula_propia =
            propi.TaulaAtributs.tipus == BD4_DBF ? propi.TaulaAtributs.taula_dbf.get() : nullptr;
        for (const DescriptorCampDBF& sc : de_serie.taula_dbf->Camp) {
            std::vector<DescriptorCampDBF>& camps = taula.taula_dbf->Camp;
            const auto it = std::find_if(camps.begin(), camps.end(),
                                         [&](const DescriptorCampDBF& c) { return c.NomCamp == sc.NomCamp; });
            // A field the Series describes but the layer lacks is reported and skipped; the merge
            // goes on. The message shows "description (NAME)", or just the name if the first
            // description is blank.
            if (it == camps.end()) {
                const std::string camp = EsCadenaEnBlanc(sc.DescripcioCamp[0])
                                             ? sc.NomCamp
                                             : FormataCadena("%s (%s)", sc.DescripcioCamp[0].c_str(), sc.NomCamp.c_str());
                MostraMissatgeError(FormataStb(msg::Serie_informa_camp_s_absent, camp.c_str()) +
                                    FormataStb(msg::Continuar_cal_corregir_divergencia_s,
                                               stb(1, msg::Documentant_camp_absent_capa_full).c_str()));
                continue;
            }
            // The position found in md's table is reused in the own table, since the one was
            // copied from the other. The bounds test covers a shorter list, and null then means
            // that no own measures are added.
            const size_t i = static_cast<size_t>(it - camps.begin());
            const DescriptorCampDBF* propi_camp =
                taula_propia && i < taula_propia->Camp.size() ? &taula_propia->Camp[i] : nullptr;
            if (HeretaCampSerie(*it, sc, propi_camp) != 0)
                return 1;
        }
        return 0;
    });
}

int HeretaLlinatge(MetaDadesCapa& md, const MetaDadesCapa& propi)
{
    NivellsFusio n;
    if (!NivellsDe(md, n))
        return 1;
    (void)propi;
    return AmbMemoria([&] {
        Llinatge& l = md.llinatge;
        // The statement and the description of the sources are looked up separately, so they may
        // come from different levels, each with its own level recorded.
        const Font declaracio =
            *Cadena(n, [](const MetaDadesCapa& x) { return HiHaTextIdioma(x.llinatge.LineageStatement) != 0; });
        if (DuplicaTextosIdiomes(l.LineageStatement, declaracio.md->llinatge.LineageStatement) != 0)
            return 1;
        l.NivellHerenciaLineageStatement = declaracio.nivell;
        const Font fonts =
            *Cadena(n, [](const MetaDadesCapa& x) { return HiHaTextIdioma(x.llinatge.DescripcioFonts) != 0; });
        if (DuplicaTextosIdiomes(l.DescripcioFonts, fonts.md->llinatge.DescripcioFonts) != 0)
            return 1;
        l.NivellHerenciaDescripcioFonts = fonts.nivell;
        l.Process.clear();
        for (const Font& f : Unio(n))
            if (AfegeixProcessosNivell(l.Process, f.md->llinatge.Process, f.nivell) != 0)
                return 1;
        return 0;
    });
}

int HeretaInfoMetaDades(MetaDadesCapa& md, const MetaDadesCapa& propi)
{
    NivellsFusio n;
    if (!NivellsDe(md, n))
        return 1;
    return AmbMemoria([&] {
        InfoMetaDades& info = md.InfoMD;
        const InfoMetaDades& pi = propi.InfoMD;
        for (size_t k = 0; k < info.PlantillesHTM.size(); ++k)
            if (CopiaPlantillaHTMMetaDades(info.PlantillesHTM[k], pi.PlantillesHTM[k]) != 0)
                return 1;
        // Here the languages of all the levels are joined, and the first level of the union that
        // has a code gives it its level.
        info.language.clear();
        for (const Font& f : Unio(n))
            if (AfegeixEntradesIdiomaNivell(info.language, f.md->InfoMD.language, f.nivell) != 0)
                return 1;
        info.MDIdiom = pi.MDIdiom;
        info.IdiomaCatala = pi.IdiomaCatala;
        info.IdiomaCastella = pi.IdiomaCastella;
        info.IdiomaAngles = pi.IdiomaAngles;
        info.IdiomaAlternatiu = pi.IdiomaAlternatiu;
        info.IdiomaMostrar = pi.IdiomaMostrar;
        info.NivellHerenciaIdiomes = pi.NivellHerenciaIdiomes;
        // A non-zero year at either end makes the date count as present. If no record has one, the
        // Multiseries' empty date is copied with level 3.
        const Font data = *Cadena(n, [](const MetaDadesCapa& x) {
            return x.InfoMD.dateStamp.Inici.AnyData != 0 || x.InfoMD.dateStamp.Final.AnyData != 0;
        });
        info.dateStamp = data.md->InfoMD.dateStamp;
        info.NivellHerenciaDateStamp = data.nivell;
        info.Organismes.clear();
        for (const Font& f : Unio(n))
            if (AfegeixOrganismesNivell(info.Organismes, f.md->InfoMD.Organismes, f.nivell) != 0)
                return 1;
        std::stable_sort(info.Organismes.begin(), info.Organismes.end(),
                         [](const DadesOrganisme& a, const DadesOrganisme& b) { return OrdreOrganismes(a, b) < 0; });
        return 0;
    });
}

// Fills md from its block of upper levels and returns 0, or 1 at the first failure. The steps
// write straight into md, so after a failure it is left partly merged.
int HeretaMetaDadesNivellsSuperiors(MetaDadesCapa* md)
{
    if (!md)
        return 1;
    NivellsFusio n;
    if (!DonaNivellsFusio(*md, n))
        return 1;
    // The own record stays in the block, which the record keeps.
    const MetaDadesCapa& propi = *n.propi;
    // These fields go first because the steps depend on them: each one picks its levels from
    // hierarchyLevel and hierarchyLevelName, and the aggregation entry is built from
    // parentIdentifierFile.
    const int r = AmbMemoria([&] {
        md->FileIdentifier = propi.FileIdentifier;
        md->BD_Documental = propi.BD_Documental;
        md->Id_BD_Documental = propi.Id_BD_Documental;
        md->hierarchyLevel = propi.hierarchyLevel;
        md->hierarchyLevelName = propi.hierarchyLevelName;
        md->parentIdentifierFile = propi.parentIdentifierFile;
        return 0;
    });
    if (r != 0)
        return 1;
    // The order matters: the attribute table step reads the object type set by the general
    // description and the units and level set by the horizontal system. All the steps read propi
    // from the block, so none of them may release or replace it.
    for (auto pas : {HeretaIdentificacio, HeretaDescripcioGeneral, HeretaSistemaReferenciaHoritzontal,
                     HeretaSistemaReferenciaVertical, HeretaExtensio, HeretaTaulaAtributs, HeretaLlinatge,
                     HeretaInfoMetaDades})
        if (pas(*md, propi) != 0)
            return 1;
    return 0;
}
