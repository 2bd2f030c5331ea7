/*
 * Duplicates, compares and strips whole metadata records, block by block. DuplicaMetaDades chains
 * the block copies and drops the whole copy if one fails; ComparaMetaDades chains the block
 * comparisons and stops at the first difference. Block copies return 0 on success and 1 on
 * failure, mostly through AmbMemoria, which turns a lack of memory into a message and a 1;
 * comparisons return 0 for equal. Upper-level records are copied by calling DuplicaMetaDades again
 * with a flag that stops it from going further up. After duplicating, PosaFitxersBandesACopia can
 * point the bands at the files of the new place.
 */
#include "docrel/metadata_copia.h"

#include <cmath>
#include <new>

#include "base/cami.h"
#include "dbf/bd4.h"
#include "dbf/l_rel_vx.h"
#include "docrel/metadata_rel.h"
#include "docrel/plataformes.h"
#include "general/aleatori.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/nombres.h"
#include "georef/copia_sr.h"
#include "georef/descriptor_sr.h"
#include "dbf/bandes.h"

namespace {

// With the six characters of the suffix, an identifier has at most 248 + 6 = 254 characters.
constexpr size_t MAX_NOM_IDENTIFICADOR = 248;
constexpr size_t SUFIX_IDENTIFICADOR = 6;  // "_" and five digits

// Remembers for the whole process that the random generator has been seeded, so that it is seeded
// from the clock on the first identifier and not again on later ones.
struct EstatIdentificadorFitxerT {
    bool llavor = false;
};
EstatIdentificadorFitxerT EstatIdentificadorFitxer;

// Real numbers are compared within a tolerance, not bit by bit. This one uses the double tolerance
// and the next one the float tolerance, which the band geometry test relies on.
bool DifReal(double a, double b) { return SonDiferentsAmbToleranciaDouble(a, b) != 0; }
bool DifRealFloat(double a, double b) { return SonDiferentsAmbToleranciaFloat(a, b) != 0; }

// Two absent names are equal, and an absent one differs from a present one. Past the first test
// both have the same state, so checking a is enough before dereferencing b. Any answer of
// EsElMateixFitxer other than 1 counts as different.
bool DifFitxer(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (a.has_value() != b.has_value())
        return true;
    return a && EsElMateixFitxer(*a, *b) != 1;
}

// Lists are compared position by position, so the same organisations in another order count as a
// difference. The size test must come first because the loop indexes both lists with the length of
// a.
bool DifOrganismes(const std::vector<DadesOrganisme>& a, const std::vector<DadesOrganisme>& b)
{
    if (a.size() != b.size())
        return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (ComparaOrganismes(a[i], b[i], 0) != 0)
            return true;
    return false;
}

bool DifIntervals(const std::vector<IntervalDataHora>& a, const std::vector<IntervalDataHora>& b)
{
    if (a.size() != b.size())
        return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (ComparaIntervalsDates(a[i], b[i]) != 0)
            return true;
    return false;
}

// The inheritance level counts too: the same language code, inherited in one list and the record's
// own in the other, makes them differ.
bool DifEntradesIdioma(const std::vector<EntradaIdioma>& a, const std::vector<EntradaIdioma>& b)
{
    if (a.size() != b.size())
        return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].codi != b[i].codi || a[i].NivellHerencia != b[i].NivellHerencia)
            return true;
    return false;
}

int CopiaTaulaAtributs(MetaDadesCapa& desti, const MetaDadesCapa& font)
{
    return CopiaBD4(desti.TaulaAtributs, font.TaulaAtributs);
}

int ComparaTaulaAtributs(const MetaDadesCapa& a, const MetaDadesCapa& b)
{
    return ComparaBD4(&a.TaulaAtributs, &b.TaulaAtributs, 0) != 0 ? 1 : 0;
}

// Runs a copy that returns 0 or 1 and passes its result through. Only std::bad_alloc is caught
// here; it is reported to the user and becomes 1, so callers have a single failure code to test.
template <typename F>
int AmbMemoria(F&& copia)
{
    try {
        return copia();
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Calls EsborraMarquesBD4 for each join of each field, and that function comes back here when the
// joined database has a DBF table. The pair thus walks down the whole chain of joined tables.
void EsborraMarquesTaulaDBF(DescriptorTaulaDBF& taula)
{
    for (DescriptorCampDBF& camp : taula.Camp) {
        camp.marca = 0;
        for (size_t j = 0; j < camp.join.size(); ++j)
            EsborraMarquesBD4(camp.join[j]);
    }
}

}  // namespace

// --- The record ---------------------------------------------------------------------

std::string CreaIdentificadorFitxer(const std::string& nom)
{
    // Seeding on each call could restart the same sequence when several identifiers are made
    // within one tick of the clock.
    if (!EstatIdentificadorFitxer.llavor) {
        InicialitzaAleatoriRellotge();
        EstatIdentificadorFitxer.llavor = true;
    }
    std::string base = TreuExtensio(DonaNomSenseAdreca(nom));
    if (base.size() > MAX_NOM_IDENTIFICADOR)
        base.resize(MAX_NOM_IDENTIFICADOR);
    // The number is padded with zeros to five digits, so the suffix has a fixed length: "mapa.rel"
    // with 42 gives "mapa_00042". DuplicaMetaDades relies on that length to cut the suffix off
    // again.
    return FormataCadena("%s_%05d", base.c_str(), static_cast<int>(DonaAleatoriMenorQue(100000)));
}

// Returns a separate record owned by the caller, or null when any block fails. The flags decide
// whether the copy keeps the identifier, the links to its parent and the records of the upper
// levels.
std::unique_ptr<MetaDadesCapa> DuplicaMetaDades(const MetaDadesCapa& font, unsigned flags)
{
    std::unique_ptr<MetaDadesCapa> copia = CreaMetaDades();
    if (!copia)
        return nullptr;
    try {
        MetaDadesCapa& c = *copia;
        c.FileIdentifier = font.FileIdentifier;
        c.BD_Documental = font.BD_Documental;
        c.Id_BD_Documental = font.Id_BD_Documental;
        c.hierarchyLevel = font.hierarchyLevel;
        c.hierarchyLevelName = font.hierarchyLevelName;
        if (!(flags & DUPLICA_SENSE_JERARQUIA)) {
            c.parentIdentifierFile = font.parentIdentifierFile;
            c.FileIdentifierPare = font.FileIdentifierPare;
            // A failed delegation copy is thrown as a lack of memory to reach the common clean-up
            // in the handler below.
            if (CopiaDelegacioMetaDades(c.DelegacioMetaDades, font.DelegacioMetaDades) != 0)
                throw std::bad_alloc();
        }
        // The chain of || stops at the first block that fails, so later blocks are not copied. The
        // partial copy is then released as a whole, which is why no block has to undo the ones
        // before it.
        const bool fallada =
            CopiaIdentificacioCapa(c.Identificacio, font.Identificacio) != 0 ||
            CopiaVisioGeneralCapa(c.VisioGeneral, c.AspectesTecnics, font.VisioGeneral, font.AspectesTecnics) != 0 ||
            CopiaBlocSistemaReferenciaHoritzontal(c.SRHoritzontal, font.SRHoritzontal, 0) != 0 ||
            CopiaBlocSistemaReferenciaVertical(c.SRVertical, font.SRVertical) != 0 ||
            CopiaExtensioCapa(c.Extensio, font.Extensio) != 0 || CopiaTaulaAtributs(c, font) != 0 ||
            CopiaLlinatge(c.llinatge, font.llinatge) != 0 || CopiaInfoMetaDades(c.InfoMD, font.InfoMD, flags) != 0;
        if (fallada) {
            AlliberaMetaDades(copia);
            return nullptr;
        }
        // The old suffix is removed before a new one is made, or suffixes would pile up with each
        // duplication. "mapa_00042" loses its last six characters, becomes "mapa" and gets a new
        // number, such as "mapa_31870". An identifier shorter than six characters leaves an empty
        // base, so the new one is just the suffix.
        if (!(flags & DUPLICA_MATEIX_IDENTIFICADOR)) {
            std::string nom = c.FileIdentifier;
            if (nom.size() >= SUFIX_IDENTIFICADOR)
                nom.resize(nom.size() - SUFIX_IDENTIFICADOR);
            else
                nom.clear();
            c.FileIdentifier = CreaIdentificadorFitxer(nom);
        }
        // A copy without hierarchy ends here: with the inheritance levels set to 0 nothing in it
        // refers to a parent, and the upper-level records are not attached.
        if (flags & DUPLICA_SENSE_JERARQUIA) {
            EsborraNivellsHerencia(c);
            return copia;
        }
        if (!(flags & DUPLICA_SENSE_NIVELLS_SUPERIORS) && CopiaNivellsSuperiors(c, font) != 0) {
            AlliberaMetaDades(copia);
            return nullptr;
        }
        return copia;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        AlliberaMetaDades(copia);
        return nullptr;
    }
}

// Renames the bands of a duplicated raster for a destination that may be a REL or an image file,
// and gives the copy its own temporary join tables. A record that is not a raster, or has no
// bands, is left alone and counts as success. The source path is used just to find which band the
// user's file was.
int PosaFitxersBandesACopia(MetaDadesCapa& md, const std::string& desti, const std::string& font,
                            unsigned opcions_escriptura)
{
    ConjuntBandes* bandes = DonaConjuntBandes(md);
    if (md.VisioGeneral.objects != 'I' || !bandes || bandes->Bandes.empty())
        return 0;
    try {
        const std::string absolut = DonaCamiAbsolut(desti);
        if (absolut.empty())
            return 1;
        const bool es_rel = IgualsSenseMajuscules(DonaExtensio(absolut), "rel");
        std::string base_rel;  // a REL's data base: its name without the kind letter
        if (es_rel) {
            base_rel = TreuExtensio(absolut);
            // The name needs a kind suffix and at least one character before it, because the last
            // character is removed next.
            if (DonaSufixRELDeNomREL(absolut, 0).value_or("").empty() || base_rel.size() < 2)
                return 1;
            base_rel.pop_back();
        }
        // The new names are gathered apart from the bands, since the search below still has to
        // compare the bands' old names with the source path.
        std::vector<std::string> noms;
        const std::string carpeta = DonaAdreca(absolut);
        for (const DescriptorBanda& b : bandes->Bandes) {
            // A single band takes the destination's name: beside a REL whose base is "mapa", a
            // band "x.img" becomes "mapa.img", while an image destination is used as it is.
            // Several bands keep their own file names and just move to the destination folder.
            if (bandes->Bandes.size() == 1)
                noms.push_back(es_rel ? base_rel + "." + DonaExtensio(b.NomFitxer) : absolut);
            else
                noms.push_back(UneixCami(carpeta, DonaNomSenseAdreca(b.NomFitxer)));
        }
        // With several bands and an image as destination, the band that was read from the source
        // file takes the destination name itself. If none matches, i stays 0 and the first band
        // takes it.
        if (bandes->Bandes.size() > 1 && !es_rel) {
            const std::string llegit = DonaCamiAbsolut(font);
            size_t i = 0;
            for (size_t k = 0; k < bandes->Bandes.size(); ++k)
                if (EsElMateixFitxer(bandes->Bandes[k].NomFitxer, llegit) == 1) {
                    i = k;
                    break;
                }
            noms[i] = absolut;
        }
        // Tables are copied unless the options exclude them, either directly or by asking for
        // documentation without sections.
        const bool taules = !(opcions_escriptura & ESCRIU_MD_SENSE_TAULA) &&
                            !((opcions_escriptura & ESCRIU_MD_DOCUMENTACIO) && !(opcions_escriptura & ESCRIU_MD_SECCIONS));
        for (size_t k = 0; k < noms.size(); ++k) {
            DescriptorBanda& b = bandes->Bandes[k];
            // The name is set before the joins are handled because the names of the copied tables
            // derive from it.
            b.NomFitxer = std::move(noms[k]);
            if (!taules || !b.JoinsTemporals)
                continue;
            // The temporary table stays the source's (its owner deletes it);
            // the copy gets a table of its own beside its band.
            for (size_t j = 0; j < b.join.size(); ++j) {
                BD4& t = b.join[j];
                // The source path must be taken from the join before its table is renamed below,
                // or the copy would have no source to read from.
                const std::string dbf = DonaNomFitxerDBFDeBD4(t);
                if (dbf.empty() || !t.taula_dbf)
                    continue;
                // The first table takes the band's base name and later ones add their index: for
                // "mapa.img" they are "mapa.dbf", "mapa_1.dbf" and "mapa_2.dbf".
                const std::string base =
                    TreuExtensio(b.NomFitxer) + (j ? FormataCadena("_%zu", j) : std::string());
                if (CopiaFitxer(dbf, base + ".dbf", 0) != 0)
                    return 1;
                // The descriptor is pointed at the new file only after the copy has succeeded.
                t.taula_dbf->NomFitxer = base + ".dbf";
                t.NomREL = base + ".rel";
            }
            // The tables beside the band now belong to the copy, so its joins no longer count as
            // temporary.
            b.JoinsTemporals = 0;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Builds a new set of upper levels instead of sharing the source's pointer, so changes in one
// record do not reach the other. A source without upper levels leaves the destination as it was.
int CopiaNivellsSuperiors(MetaDadesCapa& desti, const MetaDadesCapa& font)
{
    if (!font.NivellsSuperiors)
        return 0;
    return AmbMemoria([&] {
        auto nivells = std::make_shared<MetaDadesNivellsSuperiors>();
        for (size_t i = 0; i < nivells->NomREL.size(); ++i) {
            // A level without a REL name is unused and keeps its default record.
            if (font.NivellsSuperiors->NomREL[i].empty())
                continue;
            nivells->NomREL[i] = font.NivellsSuperiors->NomREL[i];
            // The flag keeps DuplicaMetaDades from calling this function again for the duplicated
            // level, which ends the recursion after one step.
            std::unique_ptr<MetaDadesCapa> copia =
                DuplicaMetaDades(font.NivellsSuperiors->MetaDades[i], DUPLICA_SENSE_NIVELLS_SUPERIORS);
            if (copia) {
                copia->NivellsSuperiors.reset();
                nivells->MetaDades[i] = std::move(*copia);
            }
        }
        // Attached once the loop is done, so running out of memory halfway leaves the
        // destination's earlier levels in place.
        desti.NivellsSuperiors = std::move(nivells);
        return 0;
    });
}

// Returns 0 for equal and 1 for different, with two null records counting as equal. The text in
// diferencia is written just when there is a difference, so a caller must not read it after a 0.
// The flags reach the identification block alone; the other blocks are compared in full.
int ComparaMetaDades(const MetaDadesCapa* a, const MetaDadesCapa* b, unsigned flags, std::string* diferencia)
{
    // The first block that differs is named for the caller that reports it.
    auto difereix = [&](const char* bloc) {
        if (diferencia)
            *diferencia = bloc;
        return 1;
    };
    if (!a && !b)
        return 0;
    if (!a || !b)
        return difereix("record");
    if (a->FileIdentifier != b->FileIdentifier)
        return difereix("METADADES/FileIdentifier");
    if (a->BD_Documental != b->BD_Documental || a->Id_BD_Documental != b->Id_BD_Documental)
        return difereix("documentary database");
    if (a->hierarchyLevel != b->hierarchyLevel || a->hierarchyLevelName != b->hierarchyLevelName)
        return difereix("METADADES/hierarchyLevel");
    if (ComparaDelegacioMetaDades(a->DelegacioMetaDades, b->DelegacioMetaDades) != 0)
        return difereix("delegation");
    if (a->parentIdentifierFile != b->parentIdentifierFile || a->FileIdentifierPare != b->FileIdentifierPare)
        return difereix("METADADES/parentIdentifier");
    if (ComparaIdentificacioCapa(&a->Identificacio, &b->Identificacio, flags) != 0)
        return difereix("IDENTIFICATION");
    if (ComparaVisioGeneralCapa(a->VisioGeneral, a->AspectesTecnics, b->VisioGeneral, b->AspectesTecnics) != 0)
        return difereix("OVERVIEW");
    if (ComparaSistemaReferenciaHoritzontal(&a->SRHoritzontal, &b->SRHoritzontal, 0) != 0)
        return difereix("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL");
    if (ComparaSistemaReferenciaVertical(&a->SRVertical, &b->SRVertical) != 0)
        return difereix("SPATIAL_REFERENCE_SYSTEM:VERTICAL");
    if (ComparaExtensioCapa(&a->Extensio, &b->Extensio) != 0)
        return difereix("EXTENT");
    if (ComparaTaulaAtributs(*a, *b) != 0)
        return difereix("attribute table");
    if (ComparaLlinatges(a->llinatge, b->llinatge, 0) != 0)
        return difereix("QUALITY:LINEAGE");
    if (ComparaInfoMetaDades(&a->InfoMD, &b->InfoMD) != 0)
        return difereix("METADADES");
    return 0;
}

// Clears the mark of a database and of all that hangs from it. Types other than DBF and ODBC, or a
// missing table descriptor, end the descent.
void EsborraMarquesBD4(BD4& bd)
{
    bd.marca = 0;
    if ((bd.tipus == BD4_DBF || bd.tipus == BD4_ODBC) && bd.taula_dbf)
        EsborraMarquesTaulaDBF(*bd.taula_dbf);
}

// Turns what was inherited into the record's own: the values stay and their inheritance levels
// become 0, while the parent's identifiers are emptied. A new field with an inheritance level has
// to be reset here too, or copies made without hierarchy would still show it as inherited.
void EsborraNivellsHerencia(MetaDadesCapa& md)
{
    md.parentIdentifierFile.clear();
    md.FileIdentifierPare.clear();
    IdentificacioCapa& id = md.Identificacio;
    for (TitolAlternatiu& t : id.AlternateTitle)
        t.NivellHerencia = 0;
    for (EntradaIdioma& e : id.language)
        e.NivellHerencia = 0;
    id.topicCategory.NivellHerencia.fill(0);
    // The mark that ties an aggregation to a series is dropped, but the entry itself stays.
    for (InfoAgregacio& a : id.AGGREGATION_INFO)
        a.EsRelDeSerie = 0;
    VisioGeneralCapa& v = md.VisioGeneral;
    v.NivellHerenciaSummary = 0;
    v.NivellHerenciaContentDate = 0;
    for (DadesOrganisme& o : v.Organismes)
        o.NivellHerencia = 0;
    SistemaReferenciaHoritzontal& h = md.SRHoritzontal;
    h.NivellHerenciaSistema = h.NivellHerenciaResolucio = h.NivellHerenciaEscala = 0;
    TreuHerenciaArbreQualitat(h.qualitat);
    md.SRVertical.NivellHerencia = 0;
    TreuHerenciaArbreQualitat(md.SRVertical.qualitat);
    md.Extensio.NivellHerenciaEnv = 0;
    md.Extensio.NivellHerenciaGeographicIdentifierCode = 0;
    // The attribute table is cleared through the recursive walk, so joined tables at any depth
    // lose their marks as well.
    EsborraMarquesBD4(md.TaulaAtributs);
    for (EntradaIdioma& e : md.InfoMD.language)
        e.NivellHerencia = 0;
    md.InfoMD.NivellHerenciaIdiomes = 0;
    md.InfoMD.NivellHerenciaDateStamp = 0;
    for (DadesOrganisme& o : md.InfoMD.Organismes)
        o.NivellHerencia = 0;
    md.llinatge.NivellHerenciaLineageStatement = 0;
    md.llinatge.NivellHerenciaDescripcioFonts = 0;
    PosaNivellHerenciaProcessos(md.llinatge, 0);
    // The call above receives the lineage as a whole; the organisations of each process hold a
    // level of their own, which is reset here.
    for (ProcesLlinatge& p : md.llinatge.Process)
        for (DadesOrganisme& o : p.Organisme)
            o.NivellHerencia = 0;
}

// Tells whether the block holds something worth writing. The slot narrows the search for the title
// alone; the tests after it do not depend on the language.
int TeContingutIdentificacio(const IdentificacioCapa& id, size_t slot)
{
    // A slot equal to or above the number of languages means any language, so one non-empty title
    // is enough.
    if (slot < NOMBRE_IDIOMES_METADADES) {
        if (!id.DatasetTitle[slot].empty())
            return 1;
    } else {
        for (const std::string& t : id.DatasetTitle)
            if (!t.empty())
                return 1;
    }
    for (const TitolAlternatiu& t : id.AlternateTitle)
        if (!t.AlternateTitle.empty())
            return 1;
    for (uint8_t f : id.topicCategory.flag)
        if (f)
            return 1;
    for (const EntradaIdioma& e : id.language)
        if (!e.codi.empty())
            return 1;
    // An aggregation entry with all four of these fields empty or zero does not count as content.
    for (const InfoAgregacio& a : id.AGGREGATION_INFO)
        if (!a.FileIdentifierAgregat.empty() || !a.aggregateDatasetIdentifierFile.empty() || a.associationType ||
            a.initiativeType)
            return 1;
    return 0;
}

// Returns 1 when the two bands cover the same grid: same columns and rows, same envelope within
// the float tolerance and same reference system. An index out of range gives 0, not an error.
int EsMateixaGeometriaBanda(const MetaDadesCapa& a, size_t i, const MetaDadesCapa& b, size_t j, int flag)
{
    const ConjuntBandes& ba = ConjuntBandesDe(a);
    const ConjuntBandes& bb = ConjuntBandesDe(b);
    if (i >= ba.Bandes.size() || j >= bb.Bandes.size())
        return 0;
    const DescriptorBanda& x = ba.Bandes[i];
    const DescriptorBanda& y = bb.Bandes[j];
    if (x.Columnes != y.Columnes || x.Files != y.Files)
        return 0;
    const Envolupant& ex = x.Extensio.Env;
    const Envolupant& ey = y.Extensio.Env;
    if (DifRealFloat(ex.MinX, ey.MinX) || DifRealFloat(ex.MinY, ey.MinY) || DifRealFloat(ex.MaxX, ey.MaxX) ||
        DifRealFloat(ex.MaxY, ey.MaxY))
        return 0;
    const SistemaReferenciaHoritzontal& ha = a.SRHoritzontal;
    const SistemaReferenciaHoritzontal& hb = b.SRHoritzontal;
    // Identifiers and units are compared without regard to case, unlike
    // ComparaSistemaReferenciaHoritzontal, where a change of case is a difference. The distortion
    // factor has to match exactly.
    if (ha.HorizontalSystemDefinition != hb.HorizontalSystemDefinition ||
        !IgualsSenseMajuscules(ha.HorizontalSystemIdentifier, hb.HorizontalSystemIdentifier) ||
        !IgualsSenseMajuscules(ha.unitats, hb.unitats) || !IgualsSenseMajuscules(ha.unitatsY, hb.unitatsY) ||
        ha.FactorDistorsio != hb.FactorDistorsio)
        return 0;
    // A non-zero flag also requires the same cell width.
    if (flag && DifRealFloat(x.CostatCellaX, y.CostatCellaX))
        return 0;
    return 1;
}

// --- Copies of the blocks --------------------------------------------------------

int CopiaDelegacioMetaDades(std::optional<DelegacioMetaDades>& desti, const std::optional<DelegacioMetaDades>& font)
{
    if (!font)
        return 0;
    return AmbMemoria([&] {
        desti = *font;
        return 0;
    });
}

// As with the delegation, an empty source list keeps whatever the destination had.
int CopiaInfoAgregacio(std::vector<InfoAgregacio>& desti, const std::vector<InfoAgregacio>& font)
{
    if (font.empty())
        return 0;
    return AmbMemoria([&] {
        desti = font;
        return 0;
    });
}

int CopiaIdentificacioCapa(IdentificacioCapa& desti, const IdentificacioCapa& font)
{
    return AmbMemoria([&] {
        desti = font;
        return 0;
    });
}

// The work is done on a local copy that is moved to the destination at the end, so a failure
// leaves the destination as it was.
int CopiaAspectesTecnicsCapa(AspectesTecnicsCapa& desti, const AspectesTecnicsCapa& font)
{
    return AmbMemoria([&] {
        AspectesTecnicsCapa copia = font;
        // The pointer brought by the plain copy is released first, and the platforms are then
        // duplicated, so that the copy does not depend on the source's object.
        copia.PlataformesInstruments.reset();
        if (DuplicaInfoPlataformaInstrument(copia.PlataformesInstruments, font.PlataformesInstruments) != 0)
            return 1;
        desti = std::move(copia);
        return 0;
    });
}

int CopiaVisioGeneralCapa(VisioGeneralCapa& desti, AspectesTecnicsCapa& desti_tecnics, const VisioGeneralCapa& font,
                          const AspectesTecnicsCapa& font_tecnics)
{
    const int r = AmbMemoria([&] {
        desti.ActualizationDate.clear();
        desti.ContentDate.clear();
        desti = font;
        return 0;
    });
    // The technical block is tried only if the overview was copied, and the first failure code is
    // the one returned.
    return r != 0 ? r : CopiaAspectesTecnicsCapa(desti_tecnics, font_tecnics);
}

int CopiaBlocSistemaReferenciaHoritzontal(SistemaReferenciaHoritzontal& desti, const SistemaReferenciaHoritzontal& font,
                                          unsigned flags)
{
    return AmbMemoria([&] {
        // With this flag just the definition, identifier, units and distortion factor are
        // replaced; the destination keeps its own resolution, scale, descriptor and quality.
        if (flags & SR_HORITZONTAL_NOMES_IDENTITAT) {
            desti.HorizontalSystemDefinition = font.HorizontalSystemDefinition;
            desti.HorizontalSystemIdentifier = font.HorizontalSystemIdentifier;
            desti.unitats = font.unitats;
            desti.unitatsY = font.unitatsY;
            desti.FactorDistorsio = font.FactorDistorsio;
            return 0;
        }
        SistemaReferenciaHoritzontal copia = font;
        // The plain copy shares the descriptor through its pointer. It is let go and a new one is
        // filled, so that editing the copy's reference system cannot change the source's. A source
        // without a descriptor gives a copy without one.
        copia.descriptor.reset();
        if (font.descriptor) {
            auto descriptor = std::make_shared<DescriptorSistemaReferencia>();
            if (CopiaDescriptorSistemaReferencia(*descriptor, *font.descriptor) != 0)
                return 1;
            copia.descriptor = std::move(descriptor);
        }
        // The tree that came with the plain copy is released before the source's is added, so that
        // AfegeixArbreQualitat starts from an emptied tree. The destination is not touched until
        // both steps succeed.
        AlliberaArbreQualitat(copia.qualitat);
        if (AfegeixArbreQualitat(copia.qualitat, font.qualitat) != 0)
            return 1;
        desti = std::move(copia);
        return 0;
    });
}

int CopiaBlocSistemaReferenciaVertical(SistemaReferenciaVertical& desti, const SistemaReferenciaVertical& font)
{
    return AmbMemoria([&] {
        SistemaReferenciaVertical copia = font;
        AlliberaArbreQualitat(copia.qualitat);
        if (AfegeixArbreQualitat(copia.qualitat, font.qualitat) != 0)
            return 1;
        desti = std::move(copia);
        return 0;
    });
}

int CopiaPlantillaHTMMetaDades(PlantillaHTMMetaDades& desti, const PlantillaHTMMetaDades& font)
{
    return AmbMemoria([&] {
        desti = font;
        return 0;
    });
}

int CopiaInfoMetaDades(InfoMetaDades& desti, const InfoMetaDades& font, unsigned flags)
{
    return AmbMemoria([&] {
        desti.language.clear();
        InfoMetaDades copia = font;
        // A copy that gets a new identifier does not keep the HTM templates and their output
        // files, which stay with the source record. Keeping the identifier keeps them too.
        if (!(flags & DUPLICA_MATEIX_IDENTIFICADOR))
            copia.PlantillesHTM = {};
        desti = std::move(copia);
        return 0;
    });
}

// --- Comparisons of the blocks -----------------------------------------------------------

int ComparaDelegacioMetaDades(const std::optional<DelegacioMetaDades>& a, const std::optional<DelegacioMetaDades>& b)
{
    if (!a && !b)
        return 0;
    if (!a || !b)
        return 1;
    return a->NomFitxer != b->NomFitxer || a->TipusDonaMetaDades != b->TipusDonaMetaDades ? 1 : 0;
}

int ComparaTextosIdioma(const TextosIdiomes& a, const TextosIdiomes& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return 1;
    return 0;
}

int ComparaTextosIdioma(const std::array<std::string, NOMBRE_IDIOMES_METADADES>& a,
                        const std::array<std::string, NOMBRE_IDIOMES_METADADES>& b)
{
    return a != b ? 1 : 0;
}

// Titles, keywords and aggregations are compared in order, so the same entries in another sequence
// count as different. Each list's size is checked before its loop, which indexes both sides.
int ComparaIdentificacioCapa(const IdentificacioCapa* pa, const IdentificacioCapa* pb, unsigned flags)
{
    if (!pa && !pb)
        return 0;
    if (!pa || !pb)
        return 1;
    const IdentificacioCapa& a = *pa;
    const IdentificacioCapa& b = *pb;
    if (a.DatasetTitle != b.DatasetTitle || a.DatasetTitleEnBDDocumental != b.DatasetTitleEnBDDocumental ||
        a.AlternateTitle.size() != b.AlternateTitle.size())
        return 1;
    for (size_t i = 0; i < a.AlternateTitle.size(); ++i) {
        const TitolAlternatiu& x = a.AlternateTitle[i];
        const TitolAlternatiu& y = b.AlternateTitle[i];
        if (x.AlternateTitle != y.AlternateTitle || x.EnBDDocumental != y.EnBDDocumental ||
            x.NivellHerencia != y.NivellHerencia)
            return 1;
    }
    if (a.topicCategory.flag != b.topicCategory.flag || DifEntradesIdioma(a.language, b.language) ||
        a.keywords.size() != b.keywords.size())
        return 1;
    for (size_t i = 0; i < a.keywords.size(); ++i) {
        const ParaulaClau& x = a.keywords[i];
        const ParaulaClau& y = b.keywords[i];
        if (x.keyword != y.keyword || x.keyword_type != y.keyword_type || x.keyword_id != y.keyword_id ||
            x.OrigenTesaure != y.OrigenTesaure)
            return 1;
    }
    // The flag skips the table of keyword types together with its values and field indexes, since
    // these describe that table. The keywords themselves have been compared by then in either
    // case.
    if (!(flags & COMPARA_SENSE_TAULA_TIPUS_PARAULA_CLAU)) {
        const DescriptorTaulaDBF* ta = a.TaulaTipusParaulaClau ? &*a.TaulaTipusParaulaClau : nullptr;
        const DescriptorTaulaDBF* tb = b.TaulaTipusParaulaClau ? &*b.TaulaTipusParaulaClau : nullptr;
        if (ComparaTaulesDBF(ta, tb, 0) != 0)
            return 1;
        const auto& va = a.ValorsTipusParaulaClau;
        const auto& vb = b.ValorsTipusParaulaClau;
        if (va.empty() != vb.empty())
            return 1;
        if (!va.empty()) {
            if (va.size() != vb.size())
                return 1;
            for (size_t i = 0; i < va.size(); ++i)
                if (va[i] != vb[i])
                    return 1;
        }
        if (a.MidaFilaTipusParaulaClau != b.MidaFilaTipusParaulaClau || a.IndexCampIdTipus != b.IndexCampIdTipus ||
            a.IndexCampNomTipus != b.IndexCampNomTipus)
            return 1;
    }
    if (a.AGGREGATION_INFO.size() != b.AGGREGATION_INFO.size())
        return 1;
    for (size_t i = 0; i < a.AGGREGATION_INFO.size(); ++i) {
        const InfoAgregacio& x = a.AGGREGATION_INFO[i];
        const InfoAgregacio& y = b.AGGREGATION_INFO[i];
        if (x.FileIdentifierAgregat != y.FileIdentifierAgregat ||
            x.aggregateDatasetIdentifierFile != y.aggregateDatasetIdentifierFile ||
            x.associationType != y.associationType || x.EsRelDeSerie != y.EsRelDeSerie ||
            x.aggregateDataSetIdEntitat != y.aggregateDataSetIdEntitat || x.initiativeType != y.initiativeType)
            return 1;
    }
    return 0;
}

// Compares the overview first and goes on to the technical block only when it is equal, mirroring
// the pairing in CopiaVisioGeneralCapa.
int ComparaVisioGeneralCapa(const VisioGeneralCapa& a, const AspectesTecnicsCapa& ta, const VisioGeneralCapa& b,
                            const AspectesTecnicsCapa& tb)
{
    if (a.objects != b.objects || ComparaTextosIdioma(a.summary, b.summary) != 0 ||
        a.SummaryEnBDDocumental != b.SummaryEnBDDocumental || a.NivellHerenciaSummary != b.NivellHerenciaSummary ||
        ComparaIntervalsDates(a.CreationDate, b.CreationDate) != 0 ||
        DifIntervals(a.ActualizationDate, b.ActualizationDate) || a.ContentMaintenance != b.ContentMaintenance ||
        DifIntervals(a.ContentDate, b.ContentDate) || a.NivellHerenciaContentDate != b.NivellHerenciaContentDate ||
        DifOrganismes(a.Organismes, b.Organismes))
        return 1;
    return ComparaAspectesTecnicsCapa(&ta, &tb);
}

int ComparaAspectesTecnicsCapa(const AspectesTecnicsCapa* pa, const AspectesTecnicsCapa* pb)
{
    if (!pa && !pb)
        return 0;
    if (!pa || !pb)
        return 1;
    const AspectesTecnicsCapa& a = *pa;
    const AspectesTecnicsCapa& b = *pb;
    // Sizes and resolutions go through the double tolerance, while the counts of columns and rows
    // must match exactly. The list size closes this test because the loop below indexes both
    // lists.
    if (a.TipusFitxer != b.TipusFitxer || DifReal(a.MidaUsuari, b.MidaUsuari) ||
        a.MidaUsuariEnBDDocumental != b.MidaUsuariEnBDDocumental ||
        ComparaTextosIdioma(a.DescMidaUsuari, b.DescMidaUsuari) != 0 || a.UbicacioAlternativa != b.UbicacioAlternativa ||
        a.BaseAlternativa != b.BaseAlternativa || a.columns != b.columns || a.rows != b.rows ||
        DifReal(a.CostatCellaX, b.CostatCellaX) || DifReal(a.CostatCellaY, b.CostatCellaY) ||
        DifReal(a.ResolucioEscanneig_DPI, b.ResolucioEscanneig_DPI) ||
        DifReal(a.ResolucioEscanneig_Y_DPI, b.ResolucioEscanneig_Y_DPI) || a.Ciclat.size() != b.Ciclat.size())
        return 1;
    for (size_t i = 0; i < a.Ciclat.size(); ++i)
        if (EsElMateixFitxer(a.Ciclat[i], b.Ciclat[i]) != 1)
            return 1;
    if (EsElMateixFitxer(a.ArcSource, b.ArcSource) != 1 || a.QualitatJPEG != b.QualitatJPEG ||
        ComparaTextosIdioma(a.comment, b.comment) != 0)
        return 1;
    // The raw pointers may be null, as a record need not have platform data.
    return ComparaInfoPlataformaInstrument(a.PlataformesInstruments.get(), b.PlataformesInstruments.get());
}

int ComparaSistemaReferenciaHoritzontal(const SistemaReferenciaHoritzontal* pa, const SistemaReferenciaHoritzontal* pb,
                                        unsigned flags)
{
    if (!pa && !pb)
        return 0;
    if (!pa || !pb)
        return 1;
    const SistemaReferenciaHoritzontal& a = *pa;
    const SistemaReferenciaHoritzontal& b = *pb;
    if (a.HorizontalSystemDefinition != b.HorizontalSystemDefinition ||
        a.HorizontalSystemIdentifier != b.HorizontalSystemIdentifier)
        return 1;
    // The identity-only flag leaves the descriptor out, but the units and the distortion factor
    // are still compared below before it returns 0. These are the same fields that the
    // identity-only copy transfers.
    if (!(flags & SR_HORITZONTAL_NOMES_IDENTITAT) &&
        ComparaDescriptorsSistemaReferencia(a.descriptor.get(), b.descriptor.get()) != 0)
        return 1;
    if (a.unitats != b.unitats || a.unitatsY != b.unitatsY || DifReal(a.FactorDistorsio, b.FactorDistorsio))
        return 1;
    if (flags & SR_HORITZONTAL_NOMES_IDENTITAT)
        return 0;
    if (a.NivellHerenciaSistema != b.NivellHerenciaSistema || DifReal(a.resolution, b.resolution) ||
        DifReal(a.ResolutionY, b.ResolutionY) || a.ResolutionUnits != b.ResolutionUnits ||
        a.NivellHerenciaResolucio != b.NivellHerenciaResolucio ||
        a.EquivalentScaleDenominator != b.EquivalentScaleDenominator ||
        a.NivellHerenciaEscala != b.NivellHerenciaEscala)
        return 1;
    // The quality trees go last, once all the plain fields are known to match. The helper answers
    // true for equal, so its result is inverted to this file's 0 for equal.
    return SonIgualsArbresQualitat(a.qualitat, b.qualitat) ? 0 : 1;
}

int ComparaSistemaReferenciaVertical(const SistemaReferenciaVertical* a, const SistemaReferenciaVertical* b)
{
    if (!a && !b)
        return 0;
    if (!a || !b)
        return 1;
    if (a->unitats != b->unitats)
        return 1;
    return SonIgualsArbresQualitat(a->qualitat, b->qualitat) ? 0 : 1;
}

int ComparaIdiomesMetaDades(const InfoMetaDades* pa, const InfoMetaDades* pb, unsigned flags)
{
    if (!pa && !pb)
        return 0;
    if (!pa || !pb)
        return 1;
    const InfoMetaDades& a = *pa;
    const InfoMetaDades& b = *pb;
    // Without the flag each language slot must match in code and name, and the four language
    // indexes too. With it, just the codes in use on both sides matter.
    if (!(flags & IDIOMES_NOMES_CODIS_USATS)) {
        for (size_t k = 0; k < NOMBRE_IDIOMES_METADADES; ++k)
            if (a.MDIdiom[k].codi != b.MDIdiom[k].codi || a.MDIdiom[k].nom != b.MDIdiom[k].nom)
                return 1;
        return a.IdiomaCatala != b.IdiomaCatala || a.IdiomaCastella != b.IdiomaCastella ||
                       a.IdiomaAngles != b.IdiomaAngles || a.IdiomaAlternatiu != b.IdiomaAlternatiu
                   ? 1
                   : 0;
    }
    // A slot passes if either code is blank, if the codes agree, or if it is the alternative
    // language of both records. For example, "fr" against "de" in slot 2 passes when both have
    // IdiomaAlternatiu equal to 2, and otherwise makes the result 1.
    for (size_t k = 0; k < NOMBRE_IDIOMES_METADADES; ++k) {
        if (EsCadenaEnBlanc(a.MDIdiom[k].codi) || EsCadenaEnBlanc(b.MDIdiom[k].codi))
            continue;
        if (a.MDIdiom[k].codi == b.MDIdiom[k].codi)
            continue;
        if (a.IdiomaAlternatiu == k && b.IdiomaAlternatiu == k)
            continue;
        return 1;
    }
    return 0;
}

int ComparaInfoMetaDades(const InfoMetaDades* pa, const InfoMetaDades* pb)
{
    if (!pa && !pb)
        return 0;
    if (!pa || !pb)
        return 1;
    const InfoMetaDades& a = *pa;
    const InfoMetaDades& b = *pb;
    // Template names and output files are compared as files through DifFitxer, so two absent names
    // match and one absent name does not.
    for (size_t t = 0; t < a.PlantillesHTM.size(); ++t) {
        const PlantillaHTMMetaDades& x = a.PlantillesHTM[t];
        const PlantillaHTMMetaDades& y = b.PlantillesHTM[t];
        if (x.MostrarBuidesHTM != y.MostrarBuidesHTM)
            return 1;
        for (size_t i = 0; i < x.FitxerHTM.size(); ++i)
            if (DifFitxer(x.FitxerHTM[i], y.FitxerHTM[i]))
                return 1;
        if (DifFitxer(x.PlantillaHTM, y.PlantillaHTM) || x.ActualitzarFitxerHTM != y.ActualitzarFitxerHTM)
            return 1;
    }
    // Passing 0 asks for the strict comparison of languages, names and indexes included.
    if (DifEntradesIdioma(a.language, b.language) || ComparaIdiomesMetaDades(&a, &b, 0) != 0 ||
        ComparaIntervalsDates(a.dateStamp, b.dateStamp) != 0 || a.NivellHerenciaDateStamp != b.NivellHerenciaDateStamp ||
        DifOrganismes(a.Organismes, b.Organismes))
        return 1;
    return 0;
}
