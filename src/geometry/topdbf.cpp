/*
 * Builds the attribute tables of topological layers in dBase form, with their REL descriptions,
 * and deletes a layer's files. The field definers scan the elements first, so that numeric fields
 * are wide enough for the largest values. EscriuTaula then composes fixed-width text records and
 * replaces the table whole, and EscriuREL describes it from the same descriptor. EscriuTaulaArcs
 * and EscriuTaulaNodes run this whole sequence, and the order in which they fill a record has to
 * match the order of the definer's fields.
 */
#include "geometry/topdbf.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "dbf/bd4.h"
#include "dbf/l_rel_vx.h"
#include "dbf/e_rel_vx.h"
#include "dbf/l_rel_vx.h"
#include "dbf/param_rel.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "missatges/general.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"

namespace {

constexpr const char* MODUL = "topdbf";
constexpr int LINIA_CAMPS_ARCS = 356;
constexpr int LINIA_CAMPS_NODES = 538;
constexpr uint8_t DECIMALS_LONG_ARC = 6;
constexpr uint8_t DECIMALS_ELLIPSOIDALS = 3;
constexpr size_t MIDA_BLOC_ESCRIPTURA = 1 << 16;

uint8_t Digits(uint32_t v) { return static_cast<uint8_t>(DonaNombreDigits(v)); }

// Width and decimals for 0 (or the smallest) to the largest value; with no
// elements there is no range: width 1 and the decimals asked for.
uint8_t MidaMesura(bool hi_ha_elements, double minim, double maxim, uint8_t& decimals)
{
    if (!hi_ha_elements)
        return 1;
    // decimals is a reference that the calculation may adjust, so callers pass a variable of their
    // own and set it again before each measure.
    return CalculaMidaCampNumeric(minim, maxim, decimals);
}

std::string AmbSufix(uint16_t missatge, uint16_t sufix)
{
    return FormataCadena("%s (%s)", stb(0, missatge).c_str(), stb(1, sufix).c_str());
}

void Camp(DescriptorTaulaDBF& taula, uint16_t i, const char* nom, const std::string& descripcio, uint8_t amplada,
          uint8_t decimals, uint8_t visible)
{
    InicialitzaCampDBF(taula.Camp[i], nom, descripcio.c_str(), 'N', amplada, decimals,
                       visible ? MODE_CAMP_VISIBLE : MODE_CAMP_OCULT);
}

// Field 0 is the graphic identifier, as the definers here put ID_GRAFIC first. CampRelacional gets
// n, one past the last index, so it points at no field.
void PreparaCamps(DescriptorTaulaDBF& taula, uint16_t n)
{
    taula.Camp = CreaVectorCampsDBF(n);
    taula.ncamps = n;
    taula.CampIdGrafic = 0;
    taula.CampRelacional = n;
}

// A value right-aligned in its field, exactly its width; a value that would
// not fit (a lying file's length or node) fills the field with '*' rather
// than leave digits cut off.
void PosaText(std::string& registre, const DescriptorCampDBF& camp, const std::string& text)
{
    // The record arrives blank, so the padding is already there: in a width of 6, 42 becomes four
    // blanks and 42, and 1234567 becomes six asterisks. BytesAcumulats is the field's offset in
    // the record.
    const size_t w = camp.BytesPerCamp;
    char* p = registre.data() + camp.BytesAcumulats;
    if (text.size() > w)
        std::memset(p, '*', w);
    else
        std::memcpy(p + (w - text.size()), text.data(), text.size());
}
void PosaEnter(std::string& registre, const DescriptorCampDBF& camp, uint64_t v)
{
    PosaText(registre, camp, FormataCadena("%llu", static_cast<unsigned long long>(v)));
}
// The format pads up to the width but does not cut, so a value too large comes out longer than its
// field and PosaText replaces it with asterisks.
void PosaReal(std::string& registre, const DescriptorCampDBF& camp, double v)
{
    PosaText(registre, camp, FormataCadena("%*.*f", camp.BytesPerCamp, camp.DecimalsCamp, v));
}

// Writes the table whole: the header, then each record composed by omple
// (which gets a blank record and its index). 0; 1 after message 40.
int EscriuTaula(DescriptorTaulaDBF& taula, uint32_t n,
                const std::function<void(std::string& registre, uint32_t i)>& omple)
{
    // The count has to be set before the header bytes are made, since a dBase header carries it.
    taula.nRegistres = n;
    const std::optional<std::string> capcalera = DonaBytesCapcaDBF(taula);
    if (!capcalera) {
        MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, taula.NomFitxer.c_str()));
        return 1;
    }
    const int r = ReemplacaFitxer(taula.NomFitxer, [&](std::FILE* f) {
        if (std::fwrite(capcalera->data(), 1, capcalera->size(), f) != capcalera->size())
            return false;
        const std::string buit(taula.BytesPerRegistre, ' ');
        std::string bloc;
        // A block is written as soon as it reaches 65536 bytes, so it passes that by less than one
        // record and the reserved room is enough.
        bloc.reserve(MIDA_BLOC_ESCRIPTURA + buit.size());
        std::string registre;
        for (uint32_t i = 0; i < n; ++i) {
            registre = buit;
            omple(registre, i);
            bloc += registre;
            // The last record also writes what is left in the block. With n of 0 the loop does not
            // run and the table is its header alone.
            if (bloc.size() >= MIDA_BLOC_ESCRIPTURA || i + 1 == n) {
                if (std::fwrite(bloc.data(), 1, bloc.size(), f) != bloc.size())
                    return false;
                bloc.clear();
            }
        }
        return true;
    });
    if (r != 0) {
        MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, taula.NomFitxer.c_str()));
        return 1;
    }
    return 0;
}

// The description of a written table, as LAYER + sufix; 0, or 1.
int EscriuREL(TaulaDBF taula, const std::string& rel)
{
    // The descriptor that wrote the table also describes it. Taken by value, it stays alive until
    // the BD4 built from it has been released.
    std::unique_ptr<BD4> bd = CreaBD4DeTaulaDBFIREL1(*taula, std::nullopt);
    if (!bd)
        return 1;
    const int r = EscriuRELDeBD4(rel, *bd, 0);
    AlliberaBD4(*bd);
    return r == -1 ? 1 : 0;
}

std::string NomAbsolut(const std::string& nom)
{
    std::string a = DonaCamiAbsolut(nom);
    return a.empty() ? nom : a;
}

// Suffixes added to a layer's base name. The letter before .dbf and .rel keeps apart layers that
// share a base: for roads, the arcs have roadsA.dbf and the nodes roadsN.dbf.
struct FitxersCapa {
    const char* geometria;
    const char* documentacio;
    const char* taula;
    const char* descripcio;
};
constexpr FitxersCapa FITXERS_ARCS{".arc", ".dva", "A.dbf", "A.rel"};
constexpr FitxersCapa FITXERS_NODES{".nod", ".dvn", "N.dbf", "N.rel"};
constexpr FitxersCapa FITXERS_POLIGONS{".pol", ".dvp", "P.dbf", "P.rel"};
constexpr FitxersCapa FITXERS_PUNTS{".pnt", ".dvt", "T.dbf", "T.rel"};

// The results of the deletions are not looked at, so one that fails does not stop the rest.
void EsborraFitxersCapa(const std::string& base, const FitxersCapa& f)
{
    EsborraFitxer(base + f.geometria);
    const std::string doc = base + f.documentacio;
    if (ComprovaAccesFitxer(doc, 2) == 0)
        EsborraFitxer(doc);
    EsborraFitxer(base + f.taula);
    const std::string rel = base + f.descripcio;
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
    EsborraFitxer(rel);
}

}  // namespace

int DonaUnitatsTipusGeoTopo(std::string& text, uint8_t tipus_unitats, const std::string& unitats)
{
    if (tipus_unitats == UNITATS_GEOTOPO_CAPA) {
        text = unitats;
    } else if (tipus_unitats == UNITATS_GEOTOPO_QUADRAT) {
        // 0xB2 is the superscript two in the ANSI code page. It is converted to the program's
        // character set before it is joined, so m becomes m with a raised 2.
        std::string dos = "\xB2";
        ConversorsJocCarac.JocCaracANSIAPrograma(dos);
        text = unitats + dos;
    } else {
        text.clear();
    }
    return 0;
}

// Finds fields by their default names, so it has to run after they have been named. Entry 0 of
// TaulaCampsGeoTopo is handled apart: it also sets CampIdGrafic, and its search stops at the first
// field that matches.
int PosaTipusGeoTopoCampsTopologia(DescriptorTaulaDBF& taula, const std::string& unitats)
{
    for (uint16_t i = 0; i < taula.Camp.size(); ++i)
        if (taula.Camp[i].NomCamp == TaulaCampsGeoTopo[0].nom_defecte) {
            taula.CampIdGrafic = i;
            DescriptorCampDBF& c = taula.Camp[i];
            c.TractamentVariable = TaulaCampsGeoTopo[0].tractament;
            DonaUnitatsTipusGeoTopo(c.unitats, TaulaCampsGeoTopo[0].unitats, unitats);
            c.MostrarUnitats = TaulaCampsGeoTopo[0].mostrar_unitats;
            break;
        }
    for (uint16_t i = 0; i < taula.Camp.size(); ++i) {
        // Starts at 1 because entry 0 was dealt with above. Fields that match no entry keep what
        // Camp gave them.
        for (size_t e = 1; e < TaulaCampsGeoTopo.size(); ++e) {
            const CampGeoTopo& entrada = TaulaCampsGeoTopo[e];
            if (taula.Camp[i].NomCamp != entrada.nom_defecte)
                continue;
            if (!PosaTipusGeoTopoCampDBF(taula, i, entrada.codi, BD4_DBF))
                return 1;
            DescriptorCampDBF& c = taula.Camp[i];
            c.TractamentVariable = entrada.tractament;
            DonaUnitatsTipusGeoTopo(c.unitats, entrada.unitats, unitats);
            c.MostrarUnitats = entrada.mostrar_unitats;
            break;
        }
    }
    return 0;
}

// Returns the number of fields, which EscriuTaulaArcs compares with the 5 or 6 it expects. When
// there are ellipsoidal lengths the table has two length fields, and ellipsoidal chooses which one
// is visible.
int DefineixCampsTaulaArcs(DescriptorTaulaDBF& taula, const CapcaleraArc* arcs, const double* longituds_ellipsoidals,
                           uint32_t n_arcs, uint32_t n_nodes, bool ellipsoidal, uint8_t decimals,
                           const std::string& unitats)
{
    const bool amb_ellipsoidals = longituds_ellipsoidals != nullptr;
    uint32_t max_vertexs = 0;
    double max_longitud = 0, max_ellipsoidal = 0;
    for (uint32_t i = 0; i < n_arcs; ++i) {
        max_vertexs = std::max(max_vertexs, arcs[i].NVertexs);
        if (i == 0 || arcs[i].Longitud > max_longitud)
            max_longitud = arcs[i].Longitud;
        if (amb_ellipsoidals && (i == 0 || longituds_ellipsoidals[i] > max_ellipsoidal))
            max_ellipsoidal = longituds_ellipsoidals[i];
    }
    const uint16_t n = amb_ellipsoidals ? 6 : 5;
    PreparaCamps(taula, n);
    uint16_t k = 0;
    // Identifiers run from 0 to n_arcs - 1, so the digits of n_arcs are enough: 10 arcs get a
    // width of 2 for 0 to 9.
    Camp(taula, k++, "ID_GRAFIC", stb(0, msg::Identificador_grafic_intern), Digits(n_arcs), 0, 0);
    Camp(taula, k++, "N_VERTEXS", stb(0, msg::Nombre_vertexs), Digits(max_vertexs), 0, 0);
    uint8_t d = decimals;
    uint8_t w = MidaMesura(n_arcs > 0, 0, max_longitud, d);
    Camp(taula, k++, "LONG_ARC",
         amb_ellipsoidals ? AmbSufix(msg::Longitud_arc, msg::Projeccio_minuscula) : stb(0, msg::Longitud_arc), w, d,
         ellipsoidal ? 0 : 1);
    if (amb_ellipsoidals) {
        d = DECIMALS_ELLIPSOIDALS;
        w = MidaMesura(n_arcs > 0, 0, max_ellipsoidal, d);
        Camp(taula, k++, "LONG_ARCE", AmbSufix(msg::Longitud_arc, msg::Ellipsoide_minuscula), w, d, ellipsoidal ? 1 : 0);
    }
    Camp(taula, k++, "NODE_INI", stb(0, msg::Node_inicial), Digits(n_nodes), 0, 0);
    Camp(taula, k++, "NODE_FI", stb(0, msg::Node_final), Digits(n_nodes), 0, 0);
    PosaTipusGeoTopoCampsTopologia(taula, unitats);
    return k;
}

int DefineixCampsTaulaNodes(DescriptorTaulaDBF& taula, const CapcaleraNode* nodes, uint32_t n_nodes)
{
    uint32_t max_arcs = 0;
    for (uint32_t i = 0; i < n_nodes; ++i)
        max_arcs = std::max<uint32_t>(max_arcs, nodes[i].NArcs);
    PreparaCamps(taula, 3);
    Camp(taula, 0, "ID_GRAFIC", stb(0, msg::Identificador_grafic_intern), Digits(n_nodes), 0, 0);
    Camp(taula, 1, "ARCS_A_NOD", stb(0, msg::Nombre_arcs_a_node), Digits(max_arcs), 0, 1);
    // One digit is enough for the types 0 to 3 that ConstrueixFitxerNodes assigns.
    Camp(taula, 2, "TIPUS_NODE", stb(0, msg::Tipus_node), 1, 0, 1);
    return 3;
}

// Modes 0, 1 and 2 add the ellipsoidal perimeter and area, 8 fields instead of 6. Modes 0 and 1
// show these and hide the projected ones; 2 does the opposite. Other values give the projected
// measures alone, visible. mesures needs n_poligons entries in all modes, because the vertex
// counts come from it.
int DefineixCampsTaulaPoligons(DescriptorTaulaDBF& taula, const CapcaleraPoligon* poligons,
                               const MesuresPoligonTaula* mesures, uint32_t n_poligons, int mode_mesures,
                               uint8_t decimals, const std::string& unitats)
{
    const bool amb_ellipsoidals = mode_mesures >= 0 && mode_mesures <= 2;
    const bool mostra_ellipsoidals = mode_mesures == 0 || mode_mesures == 1;
    uint32_t max_vertexs = 0, max_arcs = 0, max_polig = 0;
    double max_per = 0, max_per_e = 0, min_area = 0, max_area = 0, min_area_e = 0, max_area_e = 0;
    for (uint32_t i = 0; i < n_poligons; ++i) {
        const CapcaleraPoligon& p = poligons[i];
        const MesuresPoligonTaula& m = mesures[i];
        max_vertexs = std::max(max_vertexs, m.NVertexs);
        max_arcs = std::max(max_arcs, p.NArcs);
        max_polig = std::max(max_polig, p.NPoligonsElementals);
        // The first polygon sets the ranges, so the initial zeros do not take part: areas of 50
        // and 80 give 50 to 80, not 0 to 80.
        if (i == 0) {
            max_per = p.Perimetre;
            max_per_e = m.PerimetreEllipsoidal;
            min_area = max_area = p.Area;
            min_area_e = max_area_e = m.AreaEllipsoidal;
            continue;
        }
        max_per = std::max(max_per, p.Perimetre);
        max_per_e = std::max(max_per_e, m.PerimetreEllipsoidal);
        min_area = std::min(min_area, p.Area);
        max_area = std::max(max_area, p.Area);
        min_area_e = std::min(min_area_e, m.AreaEllipsoidal);
        max_area_e = std::max(max_area_e, m.AreaEllipsoidal);
    }
    const bool hi_ha = n_poligons > 0;
    const uint16_t n = amb_ellipsoidals ? 8 : 6;
    PreparaCamps(taula, n);
    uint16_t k = 0;
    auto descripcio = [&](uint16_t m) {
        return amb_ellipsoidals ? AmbSufix(m, msg::Projeccio_minuscula) : stb(0, m);
    };
    Camp(taula, k++, "ID_GRAFIC", stb(0, msg::Identificador_grafic_intern), Digits(n_poligons), 0, 0);
    Camp(taula, k++, "N_VERTEXS", stb(0, msg::Nombre_vertexs), Digits(max_vertexs), 0, 0);
    uint8_t d = decimals;
    uint8_t w = MidaMesura(hi_ha, 0, max_per, d);
    Camp(taula, k++, "PERIMETRE", descripcio(msg::Perimetre_poligon), w, d, mostra_ellipsoidals ? 0 : 1);
    if (amb_ellipsoidals) {
        d = DECIMALS_ELLIPSOIDALS;
        w = MidaMesura(hi_ha, 0, max_per_e, d);
        // PERIMETREE fills the 10 characters a dBase field name can have.
        Camp(taula, k++, "PERIMETREE", AmbSufix(msg::Perimetre_poligon, msg::Ellipsoide_minuscula), w, d,
             mostra_ellipsoidals ? 1 : 0);
    }
    d = decimals;
    // Areas are measured from their real minimum and perimeters from 0: a negative area needs room
    // for its sign, so the width has to hold both extremes.
    w = MidaMesura(hi_ha, min_area, max_area, d);
    Camp(taula, k++, "AREA", descripcio(msg::Area_poligon), w, d, mostra_ellipsoidals ? 0 : 1);
    if (amb_ellipsoidals) {
        d = DECIMALS_ELLIPSOIDALS;
        w = MidaMesura(hi_ha, min_area_e, max_area_e, d);
        Camp(taula, k++, "AREAE", AmbSufix(msg::Area_poligon, msg::Ellipsoide_minuscula), w, d, mostra_ellipsoidals ? 1 : 0);
    }
    Camp(taula, k++, "N_ARCS", stb(0, msg::Nombre_arcs), Digits(max_arcs), 0, 0);
    Camp(taula, k++, "N_POLIG", stb(0, msg::Nombre_poligons_elementals), Digits(max_polig), 0, 0);
    PosaTipusGeoTopoCampsTopologia(taula, unitats);
    return k;
}

int DefineixCampIdGrafic(DescriptorTaulaDBF& taula, uint32_t n_elements)
{
    PreparaCamps(taula, 1);
    Camp(taula, 0, "ID_GRAFIC", stb(0, msg::Identificador_grafic_intern), Digits(n_elements), 0, 0);
    return 1;
}

// Defines the fields, writes the table and then its REL. EscriuREL takes the descriptor over, so
// nothing may use taula after that call. longituds_ellipsoidals holds n_arcs values, or is null to
// leave LONG_ARCE out.
int EscriuTaulaArcs(const std::string& capa, const CapcaleraArc* arcs, uint32_t n_arcs, uint32_t n_nodes,
                    const double* longituds_ellipsoidals, bool ellipsoidal, const std::string& unitats)
{
    const uint16_t esperats = longituds_ellipsoidals ? 6 : 5;
    TaulaDBF taula = CreaTaulaDBF(esperats);
    if (!taula)
        return 1;
    try {
        if (DefineixCampsTaulaArcs(*taula, arcs, longituds_ellipsoidals, n_arcs, n_nodes, ellipsoidal,
                                   DECIMALS_LONG_ARC, unitats) != esperats) {
            MostraErrorIntern(LINIA_CAMPS_ARCS, MODUL);
            return 1;
        }
        taula->NomFitxer = NomAbsolut(capa + "A.dbf");
        const bool e = longituds_ellipsoidals != nullptr;
        const std::vector<DescriptorCampDBF>& c = taula->Camp;
        const int r = EscriuTaula(*taula, n_arcs, [&](std::string& reg, uint32_t i) {
            // k advances exactly as in DefineixCampsTaulaArcs; a field added there without its
            // value here would shift the later values into the wrong columns.
            uint16_t k = 0;
            PosaEnter(reg, c[k++], i);
            PosaEnter(reg, c[k++], arcs[i].NVertexs);
            PosaReal(reg, c[k++], arcs[i].Longitud);
            if (e)
                PosaReal(reg, c[k++], longituds_ellipsoidals[i]);
            PosaEnter(reg, c[k++], arcs[i].NodeInicial);
            PosaEnter(reg, c[k++], arcs[i].NodeFinal);
        });
        if (r != 0)
            return 1;
        return EscriuREL(std::move(taula), capa + "A.rel");
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// A node's identifier is its index in nodes, the same number ConstrueixFitxerNodes gives to the
// arc ends. NArcs and Tipus are the only members read, so Offset plays no part.
int EscriuTaulaNodes(const std::string& capa, const CapcaleraNode* nodes, uint32_t n_nodes)
{
    TaulaDBF taula = CreaTaulaDBF(3);
    if (!taula)
        return 1;
    try {
        if (DefineixCampsTaulaNodes(*taula, nodes, n_nodes) != 3) {
            MostraErrorIntern(LINIA_CAMPS_NODES, MODUL);
            return 1;
        }
        taula->NomFitxer = NomAbsolut(capa + "N.dbf");
        const std::vector<DescriptorCampDBF>& c = taula->Camp;
        const int r = EscriuTaula(*taula, n_nodes, [&](std::string& reg, uint32_t i) {
            PosaEnter(reg, c[0], i);
            PosaEnter(reg, c[1], nodes[i].NArcs);
            PosaEnter(reg, c[2], nodes[i].Tipus);
        });
        if (r != 0)
            return 1;
        return EscriuREL(std::move(taula), capa + "N.rel");
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// The nodes go as well, since they are built from the ends of the arcs. Without its extension,
// roads.arc leads to roadsA.dbf and roadsN.dbf.
int EsborraFitxersCapaArcs(const std::string& nom)
{
    const std::string base = TreuExtensio(nom);
    EsborraFitxersCapa(base, FITXERS_ARCS);
    EsborraFitxersCapa(base, FITXERS_NODES);
    return 0;
}

int EsborraFitxersCapaPoligons(const std::string& nom)
{
    // Arc and node files with the same base are left in place.
    EsborraFitxersCapa(TreuExtensio(nom), FITXERS_POLIGONS);
    return 0;
}

int EsborraFitxersCapaPunts(const std::string& nom)
{
    // For wells.pnt this takes wells.dvt, wellsT.dbf and wellsT.rel as well.
    EsborraFitxersCapa(TreuExtensio(nom), FITXERS_PUNTS);
    return 0;
}
