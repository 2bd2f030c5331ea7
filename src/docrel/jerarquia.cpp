// The ancestor search of the metadata reader: a REL that names its
// Multiseries is read again on its own (without ancestors), then its
// Multiseries and, for a Layer-sheet, the Series and Sheet its aggregations
// name, each read once without ancestors; the record is then merged from
// them. Also the reference system an arc or node layer borrows from a
// companion layer that belongs to a hierarchy.
#include <new>

#include "base/cami.h"
#include "dbf/bd4.h"
#include "dbf/l_rel_vx.h"
#include "docrel/agregacio.h"
#include "docrel/idiomes_md.h"
#include "docrel/mdjerarq.h"
#include "docrel/metadata.h"
#include "docrel/metadata_copia.h"
#include "docrel/metadata_rel.h"
#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

constexpr size_t SLOT_CAPA = 0;
constexpr size_t SLOT_SERIE = 1;
constexpr size_t SLOT_FULL = 2;
constexpr size_t SLOT_MULTISERIE = 3;
constexpr int32_t BITS_FATALS = MD_ERROR_INTERN | MD_NO_LLEGIDA | MD_INCOMPLETA;

// The level of a REL file that can be opened for reading; none otherwise.
bool LlegeixNivell(const std::string& rel, uint8_t& nivell, uint8_t& nom)
{
    return ComprovaAccesFitxer(rel, 4) == 0 && DonaNivellJerarquicREL(rel, &nivell, &nom) == 0;
}

bool EsNivell(uint8_t nivell, uint8_t nom, uint8_t nom_esperat)
{
    return nivell == NIVELL_JERARQUIC_SERIE && nom == nom_esperat;
}

void BuidaSlot(MetaDadesNivellsSuperiors& n, size_t slot)
{
    n.NomREL[slot].clear();
    n.MetaDades[slot] = MetaDadesCapa{};
}

void MissatgeNivellErroni(const std::string& que, uint16_t nivell)
{
    MostraMissatgeError(FormataStb(msg::Ha_de_ser_nivell_jerarquic_s_s, que.c_str(), stb(1, nivell).c_str()));
}

// Reads an ancestor into its slot; a read that fails drops the slot.
void LlegeixSlot(MetaDadesNivellsSuperiors& n, size_t slot, unsigned opcions, uint16_t nivell)
{
    std::unique_ptr<MetaDadesCapa> llegit;
    const int32_t bits = LlegeixMetaDades(n.NomREL[slot], llegit, nullptr, opcions | LLEGEIX_MD_SENSE_NIVELLS);
    if ((bits & BITS_FATALS) || !llegit) {
        MostraMissatgeError(FormataStb(msg::Nivell_jerarquic_s_no_llegit, stb(0, nivell).c_str()));
        BuidaSlot(n, slot);
        return;
    }
    llegit->NivellsSuperiors.reset();
    n.MetaDades[slot] = std::move(*llegit);
}

// The languages of a level checked against the Multiseries' (the question
// may replace them). 0, 5 or 6.
int ComprovaIdiomesSlot(MetaDadesCapa& md, size_t slot, uint16_t nivell)
{
    MetaDadesCapa& nivell_md = md.NivellsSuperiors->MetaDades[slot];
    // The check reads the Multiseries through the record's own block; lent
    // for the call only.
    nivell_md.NivellsSuperiors = md.NivellsSuperiors;
    const int r = ComprovaIdiomesNivellSuperior(nivell_md, nivell);
    nivell_md.NivellsSuperiors.reset();
    return r;
}

// The record read again from scratch, keeping what the reader had read of
// its level and parent.
void ReiniciaRegistre(MetaDadesCapa& md)
{
    MetaDadesCapa nou;
    InicialitzaMetaDades(nou);
    nou.hierarchyLevel = md.hierarchyLevel;
    nou.hierarchyLevelName = md.hierarchyLevelName;
    nou.parentIdentifierFile = md.parentIdentifierFile;
    nou.FileIdentifierPare = md.FileIdentifierPare;
    md = std::move(nou);
}

int32_t CercaAvantpassats(const std::string& rel, MetaDadesCapa& md, unsigned opcions, bool& acabat)
{
    if (CreaNivellsSuperiors(md) != 0)
        return MD_ERROR_INTERN | MD_INCOMPLETA;
    MetaDadesNivellsSuperiors& n = *md.NivellsSuperiors;
    uint8_t nivell = 0, nom = 0;

    // The parent must be a Multiseries that can be read.
    n.NomREL[SLOT_MULTISERIE] = md.parentIdentifierFile;
    if (!LlegeixNivell(n.NomREL[SLOT_MULTISERIE], nivell, nom)) {
        const std::string que = FormataCadena("%s (%s)", n.NomREL[SLOT_MULTISERIE].c_str(), stb(1, msg::Multiserie).c_str());
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, que.c_str()) + FormataCadena(" %s", stb(1, msg::Ignorat).c_str()));
        md.NivellsSuperiors.reset();
        return 0;
    }
    if (!EsNivell(nivell, nom, NOM_NIVELL_MULTISERIE)) {
        MissatgeNivellErroni(stb(0, msg::REL_indicat_com_a_pare), msg::Multiserie);
        md.NivellsSuperiors.reset();
        return 0;
    }

    // The REL's own metadata, without ancestors.
    std::unique_ptr<MetaDadesCapa> propi;
    const int32_t bits = LlegeixMetaDades(rel, propi, nullptr, opcions | LLEGEIX_MD_SENSE_NIVELLS);
    if ((bits & (MD_ERROR_INTERN | MD_NO_LLEGIDA)) || !propi)
        return bits | (propi ? 0 : MD_ERROR_INTERN | MD_INCOMPLETA);
    size_t slot_propi = SLOT_CAPA;
    uint16_t missatge_propi = msg::Capa_full;
    if (md.hierarchyLevel == NIVELL_JERARQUIC_SERIE) {
        slot_propi = md.hierarchyLevelName == NOM_NIVELL_SERIE ? SLOT_SERIE : SLOT_FULL;
        missatge_propi = slot_propi == SLOT_SERIE ? msg::Serie : msg::Full;
    } else if (propi->VisioGeneral.objects == 'I') {
        md = std::move(*propi);
        MostraMissatgeInformacio(stb(0, msg::Raster_en_serie_no_considerat));
        acabat = true;
        return bits;
    }
    if (bits & MD_INCOMPLETA) {
        // An incomplete own record is still the layer's: it stands alone
        // rather than leaving the caller a record without its own elements.
        md = std::move(*propi);
        acabat = true;
        return bits;
    }
    n.NomREL[slot_propi] = rel;
    n.MetaDades[slot_propi] = std::move(*propi);
    propi.reset();

    // The Multiseries itself.
    n.NomREL[SLOT_MULTISERIE] = md.parentIdentifierFile;
    if (!LlegeixNivell(n.NomREL[SLOT_MULTISERIE], nivell, nom))
        return bits | MD_NO_LLEGIDA | MD_INCOMPLETA;
    if (EsNivell(nivell, nom, NOM_NIVELL_MULTISERIE))
        LlegeixSlot(n, SLOT_MULTISERIE, opcions, msg::Multiserie);
    else {
        MissatgeNivellErroni(stb(0, msg::REL_indicat_com_a_pare), msg::Multiserie);
        BuidaSlot(n, SLOT_MULTISERIE);
    }
    if (const int r = ComprovaIdiomesSlot(md, slot_propi, missatge_propi); r != 0)
        return bits | r;

    // A Layer-sheet's Sheet and Series, from its aggregations.
    if (md.hierarchyLevel == NIVELL_JERARQUIC_CAPA) {
        const std::vector<InfoAgregacio> agregacions = n.MetaDades[SLOT_CAPA].Identificacio.AGGREGATION_INFO;
        for (const InfoAgregacio& a : agregacions) {
            if (!a.EsRelDeSerie || a.aggregateDatasetIdentifierFile.empty())
                continue;
            size_t slot;
            uint8_t nom_esperat;
            uint16_t missatge;
            if (a.associationType == ASSOCIACIO_FULL) {
                slot = SLOT_FULL;
                nom_esperat = NOM_NIVELL_FULL;
                missatge = msg::Full;
            } else if (a.associationType == ASSOCIACIO_SERIE_O_TALL) {
                slot = SLOT_SERIE;
                nom_esperat = NOM_NIVELL_SERIE;
                missatge = msg::Serie;
            } else
                continue;
            BuidaSlot(n, slot);
            n.NomREL[slot] = a.aggregateDatasetIdentifierFile;
            if (!LlegeixNivell(n.NomREL[slot], nivell, nom)) {
                MostraMissatgeError(FormataStb(msg::No_es_nom_fitxer_valid_s, n.NomREL[slot].c_str()));
                return bits | MD_NO_LLEGIDA | MD_INCOMPLETA;
            }
            if (EsNivell(nivell, nom, nom_esperat))
                LlegeixSlot(n, slot, opcions, missatge);
            else {
                MissatgeNivellErroni(FormataStb(msg::Agregacio_que_defineix_s, stb(1, missatge).c_str()), missatge);
                BuidaSlot(n, slot);
            }
            if (!n.NomREL[slot].empty())
                if (const int r = ComprovaIdiomesSlot(md, slot, missatge); r != 0)
                    return bits | r;
            if (!n.NomREL[SLOT_SERIE].empty() && !n.NomREL[SLOT_FULL].empty())
                break;
        }
    }

    if (HeretaMetaDadesNivellsSuperiors(&md) != 0) {
        MostraMissatgeError(FormataStb(msg::Error_heretant_nivells_superiors_s, DonaNomSenseAdreca(rel).c_str()));
        ReiniciaRegistre(md);
        return bits;
    }
    acabat = true;
    return bits;
}

// The parentIdentifierFile1 of a companion names a REL.
bool TePareREL(const std::string& rel)
{
    std::string pare = LlegeixCadenaINI("METADADES", "parentIdentifierFile1", "", 260, rel);
    TreuBlancsExtrems(pare);
    return !pare.empty() && IgualsSenseMajuscules(DonaExtensio(pare), "rel");
}

bool Existeix(const std::string& fitxer) { return ComprovaAccesFitxer(fitxer, 0) == 0; }

}  // namespace

int32_t CarregaNivellsSuperiors(const std::string& rel, MetaDadesCapa& md, unsigned opcions, bool& acabat)
{
    acabat = false;
    if (md.parentIdentifierFile.empty() || (opcions & LLEGEIX_MD_SENSE_NIVELLS))
        return 0;
    try {
        return CercaAvantpassats(rel, md, opcions, acabat);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        acabat = false;
        return MD_ERROR_INTERN | MD_INCOMPLETA;
    }
}

int HeretaSistemaReferenciaDeCapaGermana(const std::string& germana, MetaDadesCapa& md, bool amb_descriptor)
{
    if (germana.empty())
        return 1;
    std::unique_ptr<MetaDadesCapa> g;
    const int32_t bits = LlegeixMetaDades(germana, g, nullptr,
                                          LLEGEIX_MD_SENSE_TAULA | LLEGEIX_MD_SENSE_NIVELL2 |
                                              (amb_descriptor ? LLEGEIX_MD_DESCRIPTOR_SR : 0u));
    if ((bits & MD_NO_LLEGIDA) || !g)
        return 1;
    EsborraSistemaReferenciaHoritzontal(md.SRHoritzontal);
    if (CopiaBlocSistemaReferenciaHoritzontal(md.SRHoritzontal, g->SRHoritzontal, 0) != 0)
        return 1;
    if (md.TaulaAtributs.tipus == BD4_DBF && md.TaulaAtributs.taula_dbf)
        for (DescriptorCampDBF& camp : md.TaulaAtributs.taula_dbf->Camp)
            DonaUnitatsCampGeoTopo(camp.TipusCampGeoTopo, md.SRHoritzontal.unitats, camp.unitats, 66, 0);
    return 0;
}

int32_t HeretaSistemaReferenciaCapaCompanya(const std::string& rel, MetaDadesCapa& md, unsigned opcions)
{
    const uint8_t objectes = md.VisioGeneral.objects;
    if (objectes != 'A' && objectes != 'N')
        return 0;
    if (rel.size() < 5) {
        MostraMissatgeError(
            FormataStb(msg::Error_inesperat_linia_ld_modul_s, 1L, "..\\..\\..\\include\\docrel\\metadata"));
        return MD_ERROR_INTERN;
    }
    const bool descriptor = (opcions & LLEGEIX_MD_DESCRIPTOR_SR) != 0;
    const std::string base = rel.substr(0, rel.size() - 5);
    const std::string poligons = base + "P.rel";
    if (objectes == 'A') {
        if (EsCadenaEnBlanc(md.parentIdentifierFile) && Existeix(poligons) && TePareREL(poligons))
            HeretaSistemaReferenciaDeCapaGermana(poligons, md, descriptor);
        return 0;
    }
    const std::string arcs = base + "A.rel";
    if (!Existeix(arcs))
        return 0;
    if (TePareREL(arcs))
        HeretaSistemaReferenciaDeCapaGermana(arcs, md, descriptor);
    else if (Existeix(poligons) && TePareREL(poligons))
        HeretaSistemaReferenciaDeCapaGermana(poligons, md, descriptor);
    return 0;
}
