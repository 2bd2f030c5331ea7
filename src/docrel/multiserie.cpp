/*
 * Finds the tables of a map series by following the joins declared in a REL, and loads the list of
 * its series. The look-ups for Series, Sheets and Cuts share one walk over the joins of a field
 * section; the Cuts look-up first runs the Sheets one to learn in which REL and section to go on.
 * Reading the series checks the level of the REL, resolves the table, copies three fields to
 * memory and closes the table files before it builds the list. The link search at the end works
 * only on a record already in memory.
 */
#include "docrel/multiserie.h"

#include <new>

#include "base/cami.h"
#include "dbf/f_dbf.h"
#include "dbf/l_rel_vx.h"
#include "dbf/lect_dbf.h"
#include "docrel/agregacio.h"
#include "docrel/metadata.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

constexpr const char* TAULA_PRINCIPAL = "TAULA_PRINCIPAL";

// When no absolute path can be made, the folder is taken from the name as given.
std::string CarpetaDe(const std::string& fitxer)
{
    const std::string absolut = DonaCamiAbsolut(fitxer);
    return DonaAdreca(absolut.empty() ? fitxer : absolut);
}

// A value of the REL made a full path against the folder of the REL.
std::string CamiComplet(const std::string& rel, std::string valor)
{
    TreuBlancsExtrems(valor);
    return UneixAdrecaINom(CarpetaDe(rel), valor);
}

bool EsREL(const std::string& fitxer) { return IgualsSenseMajuscules(DonaExtensio(fitxer), "rel"); }

// The file the joins of a field section lead to: the first join whose table
// section names a file.
std::string CadenaJoins(const std::string& rel, const std::string& seccio_camp, bool segueix_rel, std::string* seccio)
{
    // Cleared before the first return, so a caller never keeps a section from an earlier look-up
    // when nothing is found.
    if (seccio)
        seccio->clear();
    std::string noms = LlegeixCadenaINI(seccio_camp, "IndexsJoinTaula", "", 512, rel);
    if (EsCadenaEnBlanc(noms))
        return {};
    // Each turn cuts the first name off the list: "J1, J2" gives "J1", then " J2", which must be
    // trimmed before it can form the key JoinTaula_J2. A join without a table, or a table without
    // a file, is passed over and the next one is tried.
    std::optional<std::string> resta = noms;
    while (resta) {
        std::string nom = *resta;
        resta = SeparaPerCaracter(nom, ',');
        TreuBlancsExtrems(nom);
        const std::string taula = LlegeixCadenaINI(seccio_camp, "JoinTaula_" + nom, "", 512, rel);
        if (EsCadenaEnBlanc(taula))
            continue;
        const std::string nom_fitxer = LlegeixCadenaINI("TAULA_" + taula, "NomFitxer", "", 260, rel);
        if (EsCadenaEnBlanc(nom_fitxer))
            continue;
        const std::string fitxer = CamiComplet(rel, nom_fitxer);
        if (!segueix_rel || !EsREL(fitxer)) {
            // A joined REL describes its own table, so the section is then to be read in that REL;
            // for a plain table, TAULA_ plus the join's table name is a section of the REL passed
            // in.
            if (seccio)
                *seccio = EsREL(fitxer) ? TAULA_PRINCIPAL : "TAULA_" + taula;
            return fitxer;
        }
        const std::string principal = LlegeixCadenaINI(TAULA_PRINCIPAL, "NomFitxer", "", 512, fitxer);
        if (EsCadenaEnBlanc(principal))
            continue;
        if (seccio)
            *seccio = TAULA_PRINCIPAL;
        // The name comes from the joined REL, so it is resolved against that REL's folder and not
        // against the first one's.
        return CamiComplet(fitxer, principal);
    }
    return {};
}

std::string SeccioCamp(const std::string& seccio, const char* camp) { return seccio + ":" + camp; }

}  // namespace

std::string DonaFitxerTaulaPrincipal(const std::string& rel)
{
    const std::string nom = LlegeixCadenaINI(TAULA_PRINCIPAL, "NomFitxer", "", 260, rel);
    if (EsCadenaEnBlanc(nom))
        return TreuExtensio(rel) + ".dbf";
    return CamiComplet(rel, nom);
}

std::string DonaFitxerTaulaSeries(const std::string& rel, bool segueix_rel)
{
    return CadenaJoins(rel, SeccioCamp(TAULA_PRINCIPAL, "ID_TEMA"), segueix_rel, nullptr);
}

std::string DonaFitxerTaulaFulls(const std::string& rel, bool segueix_rel, std::string* seccio)
{
    return CadenaJoins(rel, SeccioCamp(TAULA_PRINCIPAL, "ID_FULL"), segueix_rel, seccio);
}

std::string DonaFitxerTaulaTalls(const std::string& rel, bool segueix_rel)
{
    std::string seccio;
    // The REL is not followed here: if the Sheets table is given as a REL, its name is needed to
    // read the ID_TALL joins. They are then in its TAULA_PRINCIPAL:ID_TALL; otherwise they are in
    // a section such as TAULA_FULLS:ID_TALL of the first REL.
    const std::string fulls = DonaFitxerTaulaFulls(rel, false, &seccio);
    if (fulls.empty())
        return {};
    return CadenaJoins(EsREL(fulls) ? fulls : rel, SeccioCamp(seccio, "ID_TALL"), segueix_rel, nullptr);
}

// --- The series of a multiseries ----------------------------------------------------------

std::unique_ptr<SeriesMultiserie> LlegeixSeriesDeMultiserie(const std::string& rel)
{
    uint8_t nivell = 0, nom = 0;
    if (ComprovaAccesFitxer(rel, 4) != 0 || DonaNivellJerarquicREL(rel, &nivell, &nom) != 0 ||
        nivell != NIVELL_JERARQUIC_SERIE || nom != NOM_NIVELL_MULTISERIE)
        return nullptr;
    const std::string fitxer = DonaFitxerTaulaSeries(rel, true);
    if (EsCadenaEnBlanc(fitxer) || ComprovaAccesFitxer(fitxer, 4) != 0)
        return nullptr;
    TaulaDBF taula = ObreTaulaDBF(fitxer);
    if (!taula)
        return nullptr;
    const char* const noms[3] = {"ID_TEMA", "ID_DATA", "FITXER"};
    uint16_t camps[3];
    for (size_t k = 0; k < 3; ++k) {
        camps[k] = DonaIndexCampDBF(*taula, FILA_TAULA_PRINCIPAL, noms[k]);
        // A missing field would read the first field's values.
        if (camps[k] == CAMP_DBF_INEXISTENT) {
            MostraMissatgeError(FormataStb(msg::No_puc_trobar_camp_s_taula_s, noms[k], fitxer.c_str()));
            return nullptr;
        }
    }
    FilesCampsDBF files;
    if (CarregaCampsDBFEnMemoria(*taula, 3, camps, files, 1, 0, TREU_BLANCS_FINALS_CAMP) == 0)
        return nullptr;
    // The rows are in memory by now, so the files can be closed; the field widths in taula->Camp
    // are still needed below.
    TancaFitxersTaulaDBF(*taula);
    try {
        auto llista = std::make_unique<SeriesMultiserie>();
        llista->NomFitxer = fitxer;
        llista->nSeries = static_cast<uint32_t>(files.files);
        llista->series.reserve(files.files);
        // Counts down with an unsigned index: three records are visited as 2, 1, 0, and an empty
        // table gives no turn and an empty list.
        for (size_t i = files.files; i-- > 0;) {
            const char* fila = files.Fila(i);
            std::string cella[3];
            size_t posicio = 0;
            for (size_t k = 0; k < 3; ++k) {
                cella[k] = fila + posicio;
                // Each cell takes its field width plus one byte for the terminator: widths of 10
                // and 8 put the three cells at 0, 11 and 20.
                posicio += taula->Camp[camps[k]].BytesPerCamp + 1u;
                TreuBlancsExtrems(cella[k]);
            }
            SerieMultiserie s;
            s.IdSerie = (cella[0] + "_" + cella[1]).substr(0, 254);
            s.FITXER = UneixAdrecaINom(CarpetaDe(rel), cella[2]);
            llista->series.push_back(std::move(s));
        }
        return llista;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

void AlliberaSeriesDeMultiserie(std::unique_ptr<SeriesMultiserie>& series) { series.reset(); }

int DonaIndexAgregacioSerie(const MetaDadesCapa* md)
{
    if (!md || md->hierarchyLevel != NIVELL_JERARQUIC_CAPA || md->hierarchyLevelName != NOM_NIVELL_CAPA_FULL)
        return -1;
    const std::vector<InfoAgregacio>& a = md->Identificacio.AGGREGATION_INFO;
    // Both conditions must hold for the same entry, and the first match wins: if entries 1 and 3
    // qualify, the result is 1.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].associationType == ASSOCIACIO_SERIE_O_TALL && a[i].EsRelDeSerie)
            return static_cast<int>(i);
    return -1;
}
