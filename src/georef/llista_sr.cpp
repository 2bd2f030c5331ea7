/*
 * Builds the list of reference systems a user may pick from and answers searches on it.
 * CreaLlistaSistemesReferencia loads the catalogue's sources, reserves a slot for every possible
 * entry and fills the slots in a fixed order: the default system, the REL file's, the user's copy,
 * the suite's. OmpleElementLlistaSistemesReferencia fills one slot or rejects it, and nElements
 * advances only after a success, so the next candidate reuses a rejected slot. One identifier can
 * appear once per origin, and a search gives the first. Elements is finally cut to nElements, and
 * the filter keeps the two equal.
 */
#include "georef/llista_sr.h"

#include <new>

#include "dbf/f_dbf_valors.h"
#include "dbf/lect_dbf.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "georef/cataleg_sr.h"
#include "georef/unitats_sr.h"

namespace {

constexpr size_t MIDA_VALOR_CATALEG = 256;
constexpr size_t MIDA_ID_OFICIAL = 80;
constexpr size_t MAX_DESCRIPCIO_PER_DEFECTE = 255;

const FontCatalegSistemaReferencia& FontGeodes() { return CatalegSistemaReferencia().Fonts[FONT_GEODES]; }

std::string Retalla(std::string text, size_t maxim)
{
    if (text.size() > maxim)
        text.resize(maxim);
    return text;
}

// The entries of one copy of geodes.dbf: its distinct identifiers, sorted,
// each read from that copy alone. Nothing when its ID_GEODES is missing or
// not a character field.
void AfegeixCopia(LlistaSistemesReferencia& llista, const CopiaFontCataleg& copia, uint32_t indicadors, uint8_t origen)
{
    DescriptorTaulaDBF& taula = *copia.Taula;
    const uint16_t camp = DonaIndexCampDBF(taula, FILA_TAULA_PRINCIPAL, "ID_GEODES");
    if (camp == CAMP_DBF_INEXISTENT || taula.Camp[camp].TipusCamp != 'C')
        return;
    std::vector<std::string> valors;
    uint32_t n = 0;
    if (DonaValorsDiferentsCamp(&valors, nullptr, n, nullptr, taula, FILA_TAULA_PRINCIPAL, camp) != 1)
        return;
    for (uint32_t i = 0; i < n; ++i) {
        // The slot exists already: a copy's distinct identifiers cannot outnumber its records,
        // which the caller counted when it sized Elements.
        ElementLlistaSistemesReferencia& e = llista.Elements[llista.nElements];
        if (OmpleElementLlistaSistemesReferencia(e, valors[i], std::nullopt, indicadors) == 0) {
            e.Origens |= origen;
            ++llista.nElements;
        } else {
            e = ElementLlistaSistemesReferencia{};
        }
    }
    AlliberaValorsDiferents(&valors, nullptr);
}

}  // namespace

// Sets Origens back to 0, so callers must add their own origin flag after the call, not before. A
// rejected entry returns before its texts are touched.
int OmpleElementLlistaSistemesReferencia(ElementLlistaSistemesReferencia& element, const std::string& id,
                                         const std::optional<std::string>& fitxer_rel, uint32_t indicadors)
{
    const uint32_t lectura = indicadors | CATALEG_SENSE_MAJUSCULES;
    element.Origens = 0;
    std::optional<std::string> nomes = DonaValorCatalegSistemaReferencia(
        MIDA_VALOR_CATALEG, "NOMESORTID", id, REGISTRE_UNIC_CATALEG, FONT_GEODES, std::nullopt, fitxer_rel, lectura);
    // A system without a NOMESORTID value is kept. A marked one is rejected with flags 0x03, but
    // with 0x13 it is kept and Origens gets 0x10.
    if (nomes && DonaValorLogicDBF(nomes->empty() ? '\0' : (*nomes)[0], 'F') == 'T') {
        if (!(indicadors & ORIGEN_SR_NOMESORTID))
            return 1;
        element.Origens |= ORIGEN_SR_NOMESORTID;
    }
    std::optional<std::string> descripcio = DonaValorCatalegSistemaReferencia(
        MIDA_VALOR_CATALEG, "DESCGEODES", id, REGISTRE_UNIC_CATALEG, FONT_GEODES, std::nullopt, fitxer_rel, lectura);
    // The identifier stands in for an absent or blank description, so that the entry still has a
    // text to show.
    element.DESCGEODES = !descripcio || EsCadenaEnBlanc(*descripcio) ? id : DuplicaTextSTB(*descripcio, nullptr);
    element.UNITATS = Retalla(DonaUnitatsSistemaReferencia(id, fitxer_rel), MAX_UNITATS_LLISTA_SR);
    // CercaLlistaSistemesReferencia compares against this cut form, not the full identifier.
    element.ID_GEODES = Retalla(id, MAX_ID_LLISTA_SR);
    return 0;
}

std::unique_ptr<LlistaSistemesReferencia> CreaLlistaSistemesReferencia(uint32_t indicadors,
                                                                       const std::optional<std::string>& fitxer_rel)
{
    // The loads come first because the questions and record counts below read the copies of
    // geodes.dbf.
    CarregaFontCatalegSistemaReferencia(FONT_GEODES);
    CarregaFontCatalegSistemaReferencia(FONT_PRJ);
    const FontCatalegSistemaReferencia& geodes = FontGeodes();
    const bool suite = geodes.CopiaSuite.TeRegistres(), usuari = geodes.CopiaUsuari.TeRegistres();
    const bool vol_suite = indicadors & ORIGEN_SR_COPIA_SUITE, vol_usuari = indicadors & ORIGEN_SR_COPIA_USUARI;
    const bool hi_ha_rel = fitxer_rel && !fitxer_rel->empty();

    // An upper bound, since blank, repeated or rejected systems take no entry. With a REL file,
    // flags 0x0B, 300 records in the suite's copy and 20 in the user's, it is 1 + 1 + 300 + 20 =
    // 322.
    size_t lloc = (hi_ha_rel ? 1 : 0) + ((indicadors & ORIGEN_SR_PER_DEFECTE) ? 1 : 0);
    if (vol_suite && suite)
        lloc += geodes.CopiaSuite.Taula->nRegistres;
    if (vol_usuari && usuari)
        lloc += geodes.CopiaUsuari.Taula->nRegistres;
    if (lloc == 0) {
        const std::string cap = stb(1, msg::Cap_registre_per_mostrar);
        std::string avis;
        // The warning names the copies asked for. When both were asked for and neither has
        // records, the last branch is taken and just o_geodes.dbf is named.
        if (vol_suite && vol_usuari && suite && usuari)
            avis = FormataCadena("%s o_%s %s u_%s", cap.c_str(), "geodes.dbf", stb(1, msg::Conjuncio_i).c_str(),
                                 "geodes.dbf");
        else if (!vol_suite && !vol_usuari)
            avis = cap;
        else if (vol_usuari && !vol_suite)
            avis = usuari ? FormataCadena("%s u_%s", cap.c_str(), "geodes.dbf")
                          : FormataStb(msg::No_puc_obrir_s, "u_geodes.dbf");
        else
            avis = suite ? FormataCadena("%s o_%s", cap.c_str(), "geodes.dbf")
                         : FormataStb(msg::No_puc_obrir_s, "o_geodes.dbf");
        MostraMissatgeError(avis);
        return nullptr;
    }

    std::unique_ptr<LlistaSistemesReferencia> llista;
    try {
        llista = std::make_unique<LlistaSistemesReferencia>();
        llista->Elements.resize(lloc);
        if ((indicadors & ORIGEN_SR_PER_DEFECTE) && CamiFitxerParametres) {
            std::string id, unitats;
            DonaSistemaReferenciaPerDefecte(id, unitats);
            if (!EsCadenaEnBlanc(id)) {
                ConverteixIdOficialAIdGeodes(id, MIDA_ID_OFICIAL);
                ElementLlistaSistemesReferencia& e = llista->Elements[llista->nElements];
                if (OmpleElementLlistaSistemesReferencia(e, id, fitxer_rel, indicadors) == 0) {
                    // Units given with the default system win over those the catalogue gave for
                    // its identifier, so this must follow the fill.
                    if (!EsCadenaEnBlanc(unitats))
                        e.UNITATS = Retalla(unitats, MAX_UNITATS_LLISTA_SR);
                    e.Origens |= ORIGEN_SR_PER_DEFECTE;
                    e.DESCGEODES = Retalla(FormataStb(msg::Defecte_s, "RefSystem") + ": " + id, MAX_DESCRIPCIO_PER_DEFECTE);
                    ++llista->nElements;
                } else {
                    e = ElementLlistaSistemesReferencia{};
                }
            }
        }
        if (hi_ha_rel) {
            std::string id = LlegeixCadenaINI(SECCIO_REL_SISTEMA_HORITZONTAL, "HorizontalSystemIdentifier", "",
                                              MIDA_ID_OFICIAL, *fitxer_rel);
            // A missing key reads as "" and adds no entry; its reserved slot is dropped at the
            // end.
            if (!EsCadenaEnBlanc(id)) {
                ConverteixIdOficialAIdGeodes(id, MIDA_ID_OFICIAL);
                ElementLlistaSistemesReferencia& e = llista->Elements[llista->nElements];
                if (OmpleElementLlistaSistemesReferencia(e, id, fitxer_rel, indicadors) == 0) {
                    e.Origens |= ORIGEN_SR_FITXER_REL;
                    ++llista->nElements;
                } else {
                    e = ElementLlistaSistemesReferencia{};
                }
            }
        }
        // Clearing the other copy's flag keeps each entry's values from its own copy: flags 0x0B
        // become 0x0A for the user's pass and 0x09 for the suite's.
        if (vol_usuari && usuari)
            AfegeixCopia(*llista, geodes.CopiaUsuari, indicadors & ~uint32_t{ORIGEN_SR_COPIA_SUITE}, ORIGEN_SR_COPIA_USUARI);
        if (vol_suite && suite)
            AfegeixCopia(*llista, geodes.CopiaSuite, indicadors & ~uint32_t{ORIGEN_SR_COPIA_USUARI}, ORIGEN_SR_COPIA_SUITE);
        // Drops the unused slots. When every candidate was blank or rejected the list is returned
        // with nElements 0, not as null, so callers must check both.
        llista->Elements.resize(llista->nElements);
    } catch (const std::bad_alloc&) {
        // Whatever was built so far is released with the pointer.
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
    return llista;
}

// Moves the matching entries to a new vector, so the indexes and text pointers a caller took from
// the list before the call no longer hold.
int FiltraSistemesReferenciaEnGraus(LlistaSistemesReferencia& llista)
{
    std::vector<ElementLlistaSistemesReferencia> graus;
    for (ElementLlistaSistemesReferencia& e : llista.Elements)
        if (IgualsSenseMajuscules(e.UNITATS, "deg"))
            graus.push_back(std::move(e));
    llista.Elements.swap(graus);
    llista.nElements = static_cast<uint32_t>(llista.Elements.size());
    return llista.nElements == 0 ? 1 : 0;
}

void OmpleControlLlistaSistemesReferencia(Finestra control, unsigned missatge, const LlistaSistemesReferencia& llista)
{
    // Positions in the control match the list's indexes as long as the control does not sort its
    // strings.
    for (uint32_t i = 0; i < llista.nElements; ++i)
        EnviaMissatge(control, missatge, 0, reinterpret_cast<ParametreL>(llista.Elements[i].DESCGEODES.c_str()));
}

int32_t CercaLlistaSistemesReferencia(const LlistaSistemesReferencia& llista, const std::string& id)
{
    for (uint32_t i = 0; i < llista.nElements; ++i)
        if (IgualsSenseMajuscules(llista.Elements[i].ID_GEODES, id))
            return static_cast<int32_t>(i);
    return -1;
}

std::string DonaDescripcioLlistaSistemesReferencia(const LlistaSistemesReferencia& llista, const std::string& id)
{
    const int32_t i = CercaLlistaSistemesReferencia(llista, id);
    // The sign is tested before the cast, which would turn -1 into a huge index.
    return i < 0 ? std::string() : llista.Elements[static_cast<size_t>(i)].DESCGEODES;
}

void AlliberaElementLlistaSistemesReferencia(ElementLlistaSistemesReferencia& element)
{
    // Swapping with a temporary gives the text's memory back, where clear() may keep it. The other
    // fields stay as they are.
    std::string().swap(element.DESCGEODES);
}

void AlliberaLlistaSistemesReferencia(std::unique_ptr<LlistaSistemesReferencia>& llista) { llista.reset(); }
