/*
 * Reads the numbered aggregation sections of a REL into a list and takes from the linked cut in
 * that list what a sheet needs. LlegeixInfoAgregacio builds the list and decides which entries
 * count as links; DonaInfoTallAgregacio then picks the first linked cut, resolves it to a .pol
 * path and passes that path with the stored entity identifier to the envelope or the names
 * function. Both go through ObreTaulaTall, which turns the identifier into record numbers of the
 * polygon table. Running out of memory there becomes a message plus an empty optional. The last
 * two functions create or copy blocks of the metadata.
 */
#include "docrel/agregacio.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/cami.h"
#include "dbf/bd4.h"
#include "dbf/l_rel_vx.h"
#include "dbf/lect_dbf.h"
#include "dbf/tesaurus.h"
#include "docrel/codis.h"
#include "dbf/seccions_rel.h"
#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/ini_util.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "dbf/ganxos_taules.h"
#include "dbf/registres_topologia.h"
#include "docrel/ganxos_metadades.h"
#include "plataforma/flux.h"

namespace {

// The section loop stops when its counter reaches this value, so 99999 is the last section number
// it reads.
constexpr size_t MAX_SECCIONS_AGREGACIO = 100000;
// Greater than the limits 5 and 15 passed to the row check, so a code that is not in its list
// fails the same comparison as a row that is too high.
constexpr uint8_t FILA_NO_VALIDA = 0xFF;
constexpr uint8_t ORIGEN_TALL = 4;

// Turns a code into its row in the list; the first row wins when a code is repeated. The row
// travels in one byte and 255 means "not found", so a list must stay below 256 rows to keep that
// mark unambiguous.
uint8_t FilaDeCodi(long codi, std::span<const EntradaLlistaCodis> llista)
{
    for (size_t i = 0; i < llista.size(); ++i)
        if (codi == llista[i].codi)
            return static_cast<uint8_t>(i);
    return FILA_NO_VALIDA;
}

// The identifier of the file's metadata; a polygon file's lives in its
// polygon REL.
std::string DonaFileIdentifierAgregat(const std::string& cami)
{
    // For "tall.pol" the key is read from "tallP.rel"; a path with another extension is read as it
    // stands.
    std::string rel = cami;
    if (IgualsSenseMajuscules(DonaExtensio(cami), "pol"))
        rel = TreuExtensio(cami) + "P.rel";
    std::string id = LlegeixCadenaINI("METADADES", "FileIdentifier", "", 255, rel);
    TreuBlancsExtrems(id);
    return id;
}

// The cut's polygon table: its records with the entity identifier.
struct TaulaTall {
    BD4 bd;
    std::vector<uint32_t> registres;
};

// Opens the table of the polygon file and finds the records whose entity identifier equals
// id_entitat. With camp_obligatori the caller must also give i_camp, which receives the index of
// that field. A result always holds at least one record, so callers need no check for an empty
// list.
std::optional<TaulaTall> ObreTaulaTall(const std::string& poligons, const std::string& id_entitat,
                                       const char* camp_obligatori, uint16_t* i_camp)
{
    TaulaTall t;
    if (ObreBD4(TreuExtensio(poligons) + "P.rel", t.bd, std::nullopt, 0) != 0)
        return std::nullopt;
    if (t.bd.tipus != BD4_DBF || !t.bd.taula_dbf) {
        MostraErrorIntern(__LINE__, "agregacio");
        return std::nullopt;
    }
    DescriptorTaulaDBF& taula = *t.bd.taula_dbf;
    // The sign is tested before the cast because -1 would become 65535 as an unsigned 16-bit
    // index.
    if (taula.CampIdEntitat < 0 || static_cast<uint16_t>(taula.CampIdEntitat) >= taula.ncamps) {
        MostraMissatgeError(stb(0, msg::Tall_sense_camp_identificador_entitat));
        return std::nullopt;
    }
    // The field count serves as the "not found" mark, since valid indexes end one below it. The
    // name must match exactly, case included, and a table without the field gives no result and no
    // message here.
    if (camp_obligatori) {
        *i_camp = taula.ncamps;
        for (uint16_t i = 0; i < taula.ncamps; ++i)
            if (taula.Camp[i].NomCamp == camp_obligatori)
                *i_camp = i;
        if (*i_camp == taula.ncamps)
            return std::nullopt;
    }
    // The identifier is first put in the form the field stores, because the search compares it
    // with the cells; an identifier that does not fit the field stops here with the reason as its
    // message.
    const uint16_t camp = static_cast<uint16_t>(taula.CampIdEntitat);
    std::string valor = id_entitat, motiu;
    if (!FormataValorCampDBF(valor, taula.Camp[camp], &motiu, 0)) {
        MostraMissatgeError(motiu);
        return std::nullopt;
    }
    if (!CercaRegistresAmbValorCamp(taula.NomFitxer, camp, valor, t.registres, nullptr, 0, 0, 0) ||
        t.registres.empty())
        return std::nullopt;
    return t;
}

// The header of a topology file with a version 1 and a flag 0 or 1; false
// after its message.
bool ComprovaCapcalera(std::FILE* f, const std::string& nom, const char* extensio, CapcaleraFitxerVector& capcalera)
{
    const int r = GanxosTaules.LlegeixCapcaleraFitxerVector(f, extensio, capcalera);
    // Result 3 ends without a message from this function, unlike the other failures.
    if (r == 3)
        return false;
    if (r != 0) {
        MostraMissatgeError(FormataCadena("%s (%s)", stb(0, msg::Error_llegint_fitxer_original).c_str(), nom.c_str()));
        return false;
    }
    if (capcalera.VersioMajor != 1 || capcalera.Indicador > 1) {
        MostraMissatgeError(stb(0, msg::Versio_fitxer_vectorial_no_suportada));
        return false;
    }
    return true;
}

// Gives the file open and positioned after its header check, or null. The stream closes itself
// when the check fails, so callers have nothing to release.
Flux ObreTopologia(const std::string& nom, const char* extensio, CapcaleraFitxerVector& capcalera)
{
    Flux f(ObreFitxer(nom, "rb"));
    if (!f) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, nom.c_str()));
        return nullptr;
    }
    if (!ComprovaCapcalera(f.get(), nom, extensio, capcalera))
        return nullptr;
    return f;
}

}  // namespace

// Goes through the sections in order, so the first link of each association type is the one that
// stays. Sections without a path or with a file that cannot be read are skipped and do not make
// the call fail.
int LlegeixInfoAgregacio(std::vector<InfoAgregacio>& llista, const std::string& rel, uint8_t hierarchyLevel,
                         uint8_t hierarchyLevelName, bool nomes_enllac, bool informa)
{
    llista.clear();
    try {
        const int n = DonaNombreSeccionsNumeradesINI(PREFIX_SECCIO_AGREGACIO, rel);
        llista.reserve(static_cast<size_t>(std::max(n, 0)));
        for (int k = 1; k <= n; ++k) {
            if (static_cast<size_t>(k) >= MAX_SECCIONS_AGREGACIO) {
                MostraErrorIntern(__LINE__, "..\\..\\..\\include\\docrel\\metadata");
                break;
            }
            const std::string seccio = ClauNumerada(PREFIX_SECCIO_AGREGACIO, static_cast<size_t>(k));
            const std::string cami = LlegeixCamiREL(seccio, "aggregateDatasetIdentifierFile", rel);
            if (cami.empty())
                continue;
            if (ComprovaAccesFitxer(cami, 4) != 0) {
                if (informa)
                    MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, cami.c_str()) + "\r\n\r\n" +
                                        FormataStb(msg::Valor_clau_s_seccio_s_fitxer_s, "aggregateDatasetIdentifierFile",
                                                   seccio.c_str(), rel.c_str()));
                continue;
            }
            InfoAgregacio a;
            a.aggregateDatasetIdentifierFile = cami;
            a.FileIdentifierAgregat = DonaFileIdentifierAgregat(cami);
            // Reads a code and returns its row, limited to maxim. An unknown code gives 255 and
            // falls in the same branch as a row above maxim: it is reported if asked and replaced
            // by row 0, so the entry itself is kept.
            auto fila = [&](const char* clau, std::span<const EntradaLlistaCodis> codis, uint8_t maxim) -> uint8_t {
                const int32_t codi = LlegeixEnterINI(rel, seccio, clau, 0);
                const uint8_t f = FilaDeCodi(codi, codis);
                if (f <= maxim)
                    return f;
                if (informa)
                    MostraMissatgeError(FormataStb(msg::Valor_erroni_clau_seccio_fitxer,
                                                   std::to_string(codi).c_str(), clau, seccio.c_str(), rel.c_str()) +
                                        " " + stb(1, msg::Ignorat));
                return 0;
            };
            a.associationType = fila("associationType", CodisTipusAssociacio, 5);
            // A sheet is told from a series by both values together: the series level with the
            // sheet level name.
            const bool es_full = hierarchyLevel == NIVELL_JERARQUIC_SERIE && hierarchyLevelName == NOM_NIVELL_FULL;
            // Which key marks the link depends on who is asking: a layer uses EsRelDeSerie for its
            // sheet or its series, a sheet uses EsRelDeTall for its cut. Both end in the same
            // EsRelDeSerie member, so later code must also look at associationType to know what is
            // linked.
            if (hierarchyLevel == NIVELL_JERARQUIC_CAPA &&
                (a.associationType == ASSOCIACIO_FULL || a.associationType == ASSOCIACIO_SERIE_O_TALL))
                a.EsRelDeSerie = static_cast<uint8_t>(LlegeixEnterEnRangINI(rel, seccio, "EsRelDeSerie", 0, 1, 0));
            else if (es_full && a.associationType == ASSOCIACIO_SERIE_O_TALL)
                a.EsRelDeSerie = static_cast<uint8_t>(LlegeixEnterEnRangINI(rel, seccio, "EsRelDeTall", 0, 1, 0));
            if (a.EsRelDeSerie) {
                bool repetit = false;
                // Only links of the same type compete. A layer may therefore link one sheet (type
                // 2) and one series (type 3), but a second type 3 link loses its mark.
                for (const InfoAgregacio& b : llista)
                    repetit = repetit || (b.EsRelDeSerie && b.associationType == a.associationType);
                if (repetit) {
                    if (informa) {
                        uint16_t m1 = msg::Agregacio_s_full_repetit, m2 = msg::Agregacio_no_defineix_full;
                        if (a.associationType == ASSOCIACIO_SERIE_O_TALL) {
                            m1 = es_full ? msg::Agregacio_s_tall_repetit : msg::Agregacio_s_serie_repetida;
                            m2 = es_full ? msg::Agregacio_no_defineix_tall : msg::Agregacio_no_defineix_serie;
                        }
                        MostraMissatgeError(FormataStb(m1, cami.c_str()) + " " + stb(1, m2));
                    }
                    // The repeated entry stays in the list as a plain aggregation, except with
                    // nomes_enllac, where losing the mark also drops it below.
                    a.EsRelDeSerie = 0;
                } else if (es_full && a.associationType == ASSOCIACIO_SERIE_O_TALL) {
                    // The entity identifier is read just for the accepted cut link of a sheet, so
                    // in the other entries this function does not set it.
                    std::string id = LlegeixCadenaINI(seccio, "aggregateDataSetIdEntitat", "", 255, rel);
                    if (!EsCadenaEnBlanc(id))
                        a.aggregateDataSetIdEntitat = TreuBlancsExtrems(id);
                }
            }
            a.initiativeType = fila("initiativeType", CodisTipusIniciativa, 15);
            if (!nomes_enllac || a.EsRelDeSerie)
                llista.push_back(std::move(a));
        }
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        // A list read halfway is thrown away, so a result of 1 comes with an empty list.
        llista.clear();
        return 1;
    }
}

// The outputs are written only on success, so a caller can preset them and keep those values when
// the cut gives nothing. An output pointer may be null, and then nothing counts as found.
void DonaInfoTallAgregacio(const std::vector<InfoAgregacio>& llista, int que, Envolupant* envolupant,
                           std::string* noms, uint8_t* origen)
{
    for (const InfoAgregacio& a : llista) {
        if (a.associationType != ASSOCIACIO_SERIE_O_TALL || !a.EsRelDeSerie || a.aggregateDatasetIdentifierFile.empty())
            continue;
        std::string poligons = a.aggregateDatasetIdentifierFile;
        // A path that is not a .pol is taken as a REL: it must describe a .pol, and the first file
        // it describes, which has to be readable, replaces the path.
        if (!IgualsSenseMajuscules(DonaExtensio(poligons), "pol")) {
            std::string rel = poligons, extensio_dades;
            const auto extensio = DonaExtensioDeNomREL(poligons, 0);
            std::optional<std::vector<std::string>> fitxers;
            if (extensio && IgualsSenseMajuscules(*extensio, ".pol"))
                fitxers = DonaFitxersDescritsPerREL(rel, extensio_dades, 0);
            if (!fitxers || fitxers->empty() || ComprovaAccesFitxer((*fitxers)[0], 4) != 0) {
                MostraMissatgeError(FormataStb(msg::Tall_ha_de_ser_poligons_s, poligons.c_str()));
                return;
            }
            poligons = (*fitxers)[0];
        }
        bool trobat = false;
        if (que == TALL_ENVOLUPANT) {
            if (const std::optional<Envolupant> env = DonaEnvolupantPoligonsTall(poligons, a.aggregateDataSetIdEntitat);
                env && envolupant) {
                *envolupant = *env;
                trobat = true;
            }
        } else if (que == TALL_NOMS) {
            if (const std::optional<std::string> text = DonaNomsPoligonsTall(poligons, a.aggregateDataSetIdEntitat);
                text && noms) {
                *noms = *text;
                trobat = true;
            }
        } else {
            MostraMissatgeError(stb(0, msg::Opcio_no_valida));
        }
        if (trobat && origen)
            *origen = ORIGEN_TALL;
        // Ends after the first linked cut even when it gave nothing; later entries are not tried.
        return;
    }
}

// Joins the records of the table to the polygon headers through the graphic identifier stored in
// each record, and enlarges one envelope with every polygon reached. Records whose identifier
// cannot be read, or lies outside the file, are skipped and the rest still count.
std::optional<Envolupant> DonaEnvolupantPoligonsTall(const std::string& poligons, const std::string& id_entitat)
{
    try {
        std::optional<TaulaTall> t = ObreTaulaTall(poligons, id_entitat, nullptr, nullptr);
        if (!t)
            return std::nullopt;
        CapcaleraFitxerVector capcalera, capcalera_arcs;
        Flux f = ObreTopologia(poligons, ".pol", capcalera);
        if (!f)
            return std::nullopt;
        const std::string arcs = GanxosMetadades.DonaFitxerArcsDePoligons(poligons);
        // The arc file is opened for its header alone, as the arc count is needed to read the
        // polygon headers; the temporary stream closes at the end of this condition.
        if (arcs.empty() || !ObreTopologia(arcs, ".arc", capcalera_arcs))
            return std::nullopt;
        // The records follow the polygon file's pair of each arc.
        const std::optional<std::vector<CapcaleraPoligon>> pols =
            GanxosMetadades.LlegeixCapcaleresPoligons(f.get(), capcalera.n, capcalera_arcs.n, poligons, true);
        f.reset();
        if (!pols)
            return std::nullopt;
        DescriptorTaulaDBF& taula = *t->bd.taula_dbf;
        Envolupant env;  // empty
        for (uint32_t registre : t->registres) {
            std::string cella;
            if (taula.CampIdGrafic >= taula.ncamps || LlegeixCellaDBF(taula, taula.CampIdGrafic, registre, cella) != 1)
                continue;
            unsigned long index = 0;
            // The cell is text, so the number is scanned from it; it then indexes the headers from
            // 0, and with 10 polygons the last usable value is 9.
            if (std::sscanf(cella.c_str(), "%lu", &index) != 1)
                continue;
            if (index >= pols->size()) {
                MostraMissatgeError(FormataCadena("%s >= %s", stb(0, msg::Identificador_grafic_intern).c_str(),
                                                  stb(1, msg::Nombre_objectes_grafics).c_str()));
                continue;
            }
            AmpliaEnvolupant(env, (*pols)[index].Env);
        }
        // With no polygon added the envelope still has its four limits unset, which is returned as
        // no result rather than as an empty rectangle.
        if (!EsRealPosat(env.MinX) && !EsRealPosat(env.MaxX) && !EsRealPosat(env.MinY) && !EsRealPosat(env.MaxY))
            return std::nullopt;
        return env;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return std::nullopt;
    }
}

// Joins the names in the order of the found records, leaving out blank ones, so no separator
// appears without a name on both sides. Repeated names are kept.
std::optional<std::string> DonaNomsPoligonsTall(const std::string& poligons, const std::string& id_entitat)
{
    try {
        uint16_t camp = 0;
        std::optional<TaulaTall> t = ObreTaulaTall(poligons, id_entitat, "NOM_FULL", &camp);
        if (!t)
            return std::nullopt;
        DescriptorTaulaDBF& taula = *t->bd.taula_dbf;
        std::string text;
        for (size_t k = 0; k < t->registres.size(); ++k) {
            std::string nom;
            if (LlegeixCellaDBF(taula, camp, t->registres[k], nom) != 1)
                continue;
            TreuBlancsFinals(nom);
            if (EsCadenaEnBlanc(nom))
                continue;
            const std::string nou = text.empty() ? nom : text + " - " + nom;
            // A text of exactly 59 characters is complete only if no record remains; otherwise it
            // must be cut to show that something follows. With 50 characters so far and a name of
            // 10, the joined text has 63, so its first 56 plus "..." give 59.
            const bool queden = k + 1 < t->registres.size();
            if (nou.size() > MAX_NOMS_TALL || (nou.size() == MAX_NOMS_TALL && queden)) {
                text = nou.substr(0, MAX_NOMS_TALL - 3) + "...";
                break;
            }
            text = nou;
        }
        if (EsCadenaEnBlanc(text))
            return std::nullopt;
        return text;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return std::nullopt;
    }
}

int CreaNivellsSuperiors(MetaDadesCapa& md)
{
    try {
        // The new block is built before it is assigned, so if memory runs out the record keeps the
        // block it had.
        md.NivellsSuperiors = std::make_shared<MetaDadesNivellsSuperiors>();
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Touches only the six keyword members, leaving the rest of desti as it was. The columns' indexes
// and row size go with the table they refer to, so they have to be copied together. After a result
// of 1 some members may already hold the new values.
int CopiaParaulesClauIdentificacio(IdentificacioCapa& desti, const IdentificacioCapa& font)
{
    try {
        desti.MidaFilaTipusParaulaClau = font.MidaFilaTipusParaulaClau;
        desti.IndexCampIdTipus = font.IndexCampIdTipus;
        desti.IndexCampNomTipus = font.IndexCampNomTipus;
        desti.keywords = font.keywords;
        desti.TaulaTipusParaulaClau = font.TaulaTipusParaulaClau;
        desti.ValorsTipusParaulaClau = font.ValorsTipusParaulaClau;
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}
