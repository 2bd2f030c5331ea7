// Node building and the rings of a polygon (module libtop).
#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "base/ordre_bytes.h"
#include "dbf/e_rel_vx.h"
#include "dbf/l_rel_vx.h"
#include "dbf/param_rel.h"
#include "docrel/docdvc.h"
#include "docrel/metadata.h"
#include "docrel/md_de_doc.h"
#include "docrel/metadata_rel.h"
#include "general/missatge.h"
#include "missatges/general.h"
#include "general/ordena.h"
#include "general/stb.h"
#include "general/text.h"
#include "geometry/geoplana.h"
#include "geometry/libtop.h"
#include "geometry/topdbf.h"
#include "plataforma/fitxers.h"

namespace {

constexpr const char* MODUL = "libtop";
constexpr double DOS_PI_NODES = 6.283185307179586;


// Bytes at an offset of an open file, checked against its size.
bool LlegeixA(std::FILE* f, uint64_t offset, uint8_t* desti, size_t n)
{
    const int64_t mida = DonaMidaFitxerObert(f);
    // The remaining room is found by subtraction, once offset is known to lie within the file, so
    // a huge offset plus n cannot wrap round and pass. In a file of 100 bytes, 8 bytes at offset
    // 96 are refused because only 4 remain.
    if (mida < 0 || offset > static_cast<uint64_t>(mida) || n > static_cast<uint64_t>(mida) - offset)
        return false;
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(desti, 1, n, f) == n;
}

// One arc header, copied from the table in memory when there is one, otherwise decoded from its
// record in f_arc, so arcs may be null. When it returns false, r is unchanged.
bool LlegeixArc(std::FILE* f_arc, const CapcaleraArc* arcs, uint32_t n_arcs, uint32_t arc, CapcaleraArc& r)
{
    if (arc >= n_arcs)
        return false;
    if (arcs) {
        r = arcs[arc];
        return true;
    }
    uint8_t b[MIDA_CAPCALERA_ARC];
    if (!LlegeixA(f_arc, MIDA_CAPCALERA_FITXER_VECTOR + uint64_t{MIDA_CAPCALERA_ARC} * arc, b, sizeof b))
        return false;
    r.Env = {LlegeixDoubleLE(b), LlegeixDoubleLE(b + 8), LlegeixDoubleLE(b + 16), LlegeixDoubleLE(b + 24)};
    r.NVertexs = LlegeixU32LE(b + 32);
    r.Offset = LlegeixU32LE(b + 36);
    r.NodeInicial = LlegeixU32LE(b + 40);
    r.NodeFinal = LlegeixU32LE(b + 44);
    r.Longitud = LlegeixDoubleLE(b + 48);
    return true;
}

// Angle of the ray from des_de to cap_a, counterclockwise from east, in [0, 2pi). atan2 goes from
// -pi to pi, so the lower half plane is moved up a full turn: straight down is -pi/2 and returns
// 3pi/2, about 4.712.
double Direccio(const PuntXY& des_de, const PuntXY& cap_a)
{
    double a = std::atan2(cap_a.y - des_de.y, cap_a.x - des_de.x);
    if (a < 0)
        a += DOS_PI_NODES;
    // A direction so little below east that the sum rounds to 2pi is east.
    if (a >= DOS_PI_NODES)
        a = 0;
    return a;
}

// The node layer's documentation: the caller's record or the arc layer's,
// with the nodes' box, the comment that names the arc file and the
// tolerances, written as LAYER.dvn or as the metadata of LAYERN.rel. 0; 1.
int DocumentaNodes(const std::string& capa, const Envolupant& caixa, DocumentacioVector* doc_donat, bool envolupant,
                   const ToleranciesTopologia& t)
{
    std::unique_ptr<DocumentacioMetaDades> llegit;
    DocumentacioVector* doc = doc_donat;
    if (!doc) {
        // The arc layer's metadata as its reader finds it: a metadata REL
        // first (its title and comments), its old documentation otherwise.
        // The arc table is not needed here.
        std::unique_ptr<MetaDadesCapa> arcs;
        const int32_t r = LlegeixMetaDades(capa + ".arc", arcs, &llegit, LLEGEIX_MD_SENSE_TAULA);
        if ((r & MD_INCOMPLETA) || !llegit || !llegit->vector) {
            // A reader that found nothing at all has not said so.
            if (r & MD_NO_LLEGIDA)
                MostraMissatgeError(FormataCadena("%s\n -> %s", stb(0, msg::No_puc_obrir_documentacio).c_str(),
                                                  (capa + ".arc").c_str()));
            return 1;
        }
        doc = llegit->vector.get();
    }
    // Without envolupant the box is replaced only when the nodes do not fit in it: a record of 0
    // to 10 on both axes is kept for nodes from 2 to 8. A new box stays in the caller's record
    // after the return.
    if (envolupant || doc->MinX > caixa.MinX || doc->MaxX < caixa.MaxX || doc->MinY > caixa.MinY ||
        doc->MaxY < caixa.MaxY) {
        doc->MinX = caixa.MinX;
        doc->MaxX = caixa.MaxX;
        doc->MinY = caixa.MinY;
        doc->MaxY = caixa.MaxY;
    }
    // The node layer's comments start from nothing while the record's own are put aside. The
    // destructor puts them back on each way out, errors included, because doc may belong to the
    // caller.
    std::string anteriors = std::move(doc->Comments);
    doc->Comments.clear();
    struct Restaura {
        DocumentacioVector* doc;
        std::string& anteriors;
        ~Restaura() { doc->Comments = std::move(anteriors); }
    } restaura{doc, anteriors};
    std::string comentari = stb(100, msg::Nodes_fitxer_arcs_s);
    if (const size_t p = comentari.find("%s"); p != std::string::npos)
        comentari.replace(p, 2, capa);
    if (AfegeixComentari_DVC(*doc, comentari) != 0)
        return 1;
    AfegeixComentariTolerancies(doc->Comments, t.Precisio, t.Pseudogen, t.Arcs, t.Escurcades, t.Nodes,
                                t.Allargades);
    if (DonaVersioEnCrearREL() == 1) {
        const std::string nom = capa + ".dvn";
        if (EscriuDocumentacio_DVC(*doc, capa + ".nod", std::nullopt) != 0) {
            MostraMissatgeError(FormataStb(msg::No_puc_crear_s, nom.c_str()));
            return 1;
        }
        return 0;
    }
    AfegeixComentariComanda(doc->Comments);
    // The whole record: kind, title, reference system, the comments with the
    // tolerance and history lines. The node table's description, written
    // into the same REL just before, stays as it is.
    const std::string rel = capa + "N.rel";
    if (std::unique_ptr<MetaDadesCapa> md = CreaMetaDadesDeDocumentacio_DVC(*doc, 'N', rel, "\r\n"))
        EscriuMetaDades(rel, *md, nullptr, nullptr, ESCRIU_MD_SENSE_TAULA);
    return 0;
}

}  // namespace

// Orders ends by x and then y, so that equal positions become neighbours; ConstrueixFitxerNodes
// finds its groups by looking at neighbours only. No tolerance is applied: ends that differ in the
// last bit make two nodes.
int ComparaPuntsXY(const void* a, const void* b)
{
    const ExtremArc& p = *static_cast<const ExtremArc*>(a);
    const ExtremArc& q = *static_cast<const ExtremArc*>(b);
    if (p.x != q.x)
        return p.x < q.x ? -1 : 1;
    if (p.y != q.y)
        return p.y < q.y ? -1 : 1;
    return 0;
}

int ComparaExtremsPerArc(const void* a, const void* b)
{
    const uint32_t p = static_cast<const ExtremArc*>(a)->Arc, q = static_cast<const ExtremArc*>(b)->Arc;
    return p < q ? -1 : (p > q ? 1 : 0);
}

// Puts the end with the lower Cap first, which makes it the arc's initial node.
int ComparaExtremsPerCap(const void* a, const void* b)
{
    const uint8_t p = static_cast<const ExtremArc*>(a)->Cap, q = static_cast<const ExtremArc*>(b)->Cap;
    return p < q ? -1 : (p > q ? 1 : 0);
}

// Groups the arc ends that share a position into nodes and writes the .nod file, its table and its
// documentation, in that order. The ends are sorted twice: by position to number the nodes, then
// by arc to carry the numbers back into the arc headers. extrems must hold 2 * n_arcs entries and
// is left reordered. A return of 1 can come after files have been written, and arcs changes only
// in the last step.
int ConstrueixFitxerNodes(const std::string& capa, CapcaleraArc* arcs, uint32_t& n_nodes, ExtremArc* extrems,
                          uint32_t n_arcs, CapcaleraFitxerVector& capcalera, DocumentacioVector* doc,
                          bool envolupant, const ToleranciesTopologia& tolerancies,
                          std::vector<CapcaleraNode>* nodes_sortida)
{
    const uint64_t n_extrems = uint64_t{n_arcs} * 2;
    OrdenaVector(extrems, static_cast<size_t>(n_extrems), sizeof(ExtremArc), ComparaPuntsXY);
    std::vector<CapcaleraNode> nodes;
    std::string llistes;
    Envolupant caixa;  // a file of no arcs keeps the empty envelope
    std::vector<uint32_t> arcs_grup;
    try {
        for (uint64_t i = 0; i < n_extrems;) {
            uint64_t fi = i + 1;
            while (fi < n_extrems && extrems[fi].x == extrems[i].x && extrems[fi].y == extrems[i].y)
                ++fi;
            if (nodes.size() >= std::numeric_limits<uint32_t>::max()) {
                MostraMissatgeError(stb(0, msg::Memoria_insuficient));
                return 1;
            }
            const uint32_t node = static_cast<uint32_t>(nodes.size());
            const PuntXY p{extrems[i].x, extrems[i].y};
            AmpliaEnvolupantAmbPunts(&p, 1, caixa);
            arcs_grup.clear();
            for (uint64_t k = i; k < fi; ++k) {
                extrems[k].Node = node;
                // A closed arc has both ends here but enters the list once, so d counts arcs while
                // ends counts arc ends.
                if (std::find(arcs_grup.begin(), arcs_grup.end(), extrems[k].Arc) == arcs_grup.end())
                    arcs_grup.push_back(extrems[k].Arc);
            }
            const uint64_t ends = fi - i;
            const size_t d = arcs_grup.size();
            if (d > 0xFFFF) {
                MostraMissatgeError(FormataStb(msg::Error_inesperat_linia_ld_modul_s, 2393L, MODUL));
                return 1;
            }
            CapcaleraNode r;
            r.NArcs = static_cast<uint16_t>(d);
            // Three or more ends give 0, two ends of different arcs 1, a lone end 3, and the two
            // ends of one closed arc 2. The test on ends comes first because a closed arc touched
            // by another has d of 2 but three ends, and must be 0.
            r.Tipus = ends >= 3 ? 0 : (d == 2 ? 1 : (ends == 1 ? 3 : 2));
            if (llistes.size() > 0xFFFFFFFFu) {
                MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
                return 1;
            }
            // Relative to the start of the lists for now: where they start depends on the number
            // of nodes, known only after the loop.
            r.Offset = static_cast<uint32_t>(llistes.size());
            for (uint32_t a : arcs_grup)
                AfegeixU32LE(llistes, a);
            // Four zero bytes after an odd list keep each list at a multiple of 8 from the first:
            // three arcs take 12 bytes plus 4. NArcs does not count the padding.
            if (d % 2)
                llistes.append(4, '\0');
            nodes.push_back(r);
            i = fi;
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeError(stb(0, msg::Memoria_insuficient));
        return 1;
    }
    // The file is its header, the node records and then the lists. Offsets are stored in 32 bits,
    // so the whole size is checked before any of them is narrowed.
    const uint64_t inici_llistes = MIDA_CAPCALERA_FITXER_VECTOR + uint64_t{MIDA_CAPCALERA_NODE} * nodes.size();
    if (inici_llistes + llistes.size() > 0xFFFFFFFFu) {
        MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
        return 1;
    }
    capcalera.Tipus = ".nod";
    capcalera.VersioMajor = 1;
    capcalera.VersioMinor = 1;
    capcalera.Env = caixa;
    capcalera.n = static_cast<uint32_t>(nodes.size());
    std::string registres;
    // Each record takes 8 bytes: NArcs low byte first, Tipus, a zero and the absolute offset of
    // the list. MIDA_CAPCALERA_NODE has to agree, since inici_llistes is computed from it.
    for (const CapcaleraNode& r : nodes) {
        registres += static_cast<char>(r.NArcs & 0xFF);
        registres += static_cast<char>(r.NArcs >> 8);
        registres += static_cast<char>(r.Tipus);
        registres += '\0';
        AfegeixU32LE(registres, static_cast<uint32_t>(inici_llistes + r.Offset));
    }
    // The node file is written whole beside the old one and takes its place.
    const std::string nom = capa + ".nod";
    const int r = ReemplacaFitxer(nom, [&](std::FILE* f) {
        return EscriuCapcaleraFitxerVector(f, capcalera) == 0 &&
               std::fwrite(registres.data(), 1, registres.size(), f) == registres.size() &&
               std::fwrite(llistes.data(), 1, llistes.size(), f) == llistes.size();
    });
    if (r != 0) {
        MostraMissatgeError(FormataStb(msg::Error_escriptura_a_s, nom.c_str()));
        return 1;
    }
    n_nodes = capcalera.n;
    // The headers in memory get the same absolute offsets as the file, because
    // ComptaArcsAmbAngleMenor seeks straight to a node's Offset.
    for (CapcaleraNode& node : nodes)
        node.Offset = static_cast<uint32_t>(node.Offset + inici_llistes);
    if (EscriuTaulaNodes(capa, nodes.data(), n_nodes) != 0)
        return 1;
    if (DocumentaNodes(capa, caixa, doc, envolupant, tolerancies) != 0)
        return 1;
    if (nodes_sortida)
        *nodes_sortida = std::move(nodes);

    // Every arc owns exactly its two ends, and the arcs are 0 to n - 1.
    OrdenaVector(extrems, static_cast<size_t>(n_extrems), sizeof(ExtremArc), ComparaExtremsPerArc);
    for (uint64_t i = 0; i < n_extrems;) {
        uint64_t fi = i + 1;
        while (fi < n_extrems && extrems[fi].Arc == extrems[i].Arc)
            ++fi;
        // Once sorted, the ends of arc a must sit at 2a and 2a + 1, as the final loop indexes them
        // without searching. Ends of arcs 0, 0, 2, 2 fail at i = 2, where arc 2 is not 1.
        if (fi - i != 2 || extrems[i].Arc != i / 2) {
            std::string text = stb(0, msg::Mes_d_un_origen_i_final_arc) + "\n   [";
            for (uint64_t k = i; k < i + 3 && k < n_extrems; ++k)
                text += FormataCadena("%s(%f,%f)", k == i ? "" : ", ", extrems[k].x, extrems[k].y);
            MostraMissatgeError(text + "]");
            return 1;
        }
        OrdenaVector(extrems + i, 2, sizeof(ExtremArc), ComparaExtremsPerCap);
        i = fi;
    }
    for (uint32_t a = 0; a < n_arcs; ++a) {
        arcs[a].NodeInicial = extrems[2 * uint64_t{a}].Node;
        arcs[a].NodeFinal = extrems[2 * uint64_t{a} + 1].Node;
    }
    return 0;
}

// Chains a polygon's arcs into rings laid one after another in anells.Vertexs, with Z and Origens
// parallel to it. The arrays may be longer than their contents: NAnells and NVertexsAnell say what
// is valid. With afegeix the new rings follow those present; otherwise the count restarts at 0 and
// the storage is reused. After a return of 1, rings closed before the failure remain counted.
int ConstrueixAnellsPoligon(AnellsPoligon& anells, bool amb_z, bool amb_info, bool amb_origens, std::FILE* f_pol,
                            std::FILE* f_arc, const CapcaleraArc* arcs, uint32_t n_arcs, const CapcaleraZ* z_arcs,
                            const CapcaleraPoligon* poligons, uint32_t n_poligons, uint32_t poligon, bool afegeix,
                            int mode_z)
{
    try {
        uint64_t v = 0;
        if (afegeix) {
            for (uint32_t i = 0; i < anells.NAnells; ++i)
                v += anells.NVertexsAnell[i];
        } else {
            anells.NAnells = 0;
        }
        CapcaleraPoligon rec;
        if (poligons) {
            if (poligon >= n_poligons)
                return 1;
            rec = poligons[poligon];
        } else {
            uint8_t b[MIDA_CAPCALERA_POLIGON];
            // The polygon records come after one pair entry per arc, so n_arcs is needed to find
            // them even when arcs is null.
            if (!LlegeixA(f_pol,
                          MIDA_CAPCALERA_FITXER_VECTOR + uint64_t{MIDA_PARELLA_POLIGONS} * n_arcs +
                              uint64_t{MIDA_CAPCALERA_POLIGON} * poligon,
                          b, sizeof b))
                return 1;
            rec.NArcs = LlegeixU32LE(b + 32);
            rec.Offset = LlegeixU32LE(b + 44);
        }
        // The arc list and every arc it names are checked before any array grows.
        const auto llista = LlegeixLlistaArcsPoligon(f_pol, rec.Offset, rec.NArcs);
        if (!llista)
            return 1;
        uint64_t corrent = 0;
        uint64_t inici_anell = v;
        std::vector<double> z;
        for (const EntradaLlistaArcs& entrada : *llista) {
            CapcaleraArc arc;
            if (!LlegeixArc(f_arc, arcs, n_arcs, entrada.Arc, arc) || arc.NVertexs == 0)
                return 1;
            auto vertexs = LlegeixVertexsArc(f_arc, arc);
            if (!vertexs)
                return 1;
            const uint32_t c = arc.NVertexs;
            const bool invers = (entrada.Indicadors & ARC_INVERTIT) != 0;
            if (invers)
                std::reverse(vertexs->begin(), vertexs->end());
            if (anells.Vertexs.size() < v + c)
                anells.Vertexs.resize(static_cast<size_t>(v + c));
            std::copy(vertexs->begin(), vertexs->end(), anells.Vertexs.begin() + static_cast<ptrdiff_t>(v));
            if (amb_z) {
                if (!z_arcs)
                    return 1;
                z.assign(c, VALOR_Z_NO_DEFINIT);
                if (LlegeixValorsZVertexs(z.data(), f_arc, c, z_arcs[entrada.Arc], mode_z) != 0)
                    return 1;
                // Z values come in the arc's stored direction and must turn with its vertices, or
                // each height would land on the vertex at the opposite end.
                if (invers)
                    std::reverse(z.begin(), z.end());
                if (anells.Z.size() < v + c)
                    anells.Z.resize(static_cast<size_t>(v + c));
                std::copy(z.begin(), z.end(), anells.Z.begin() + static_cast<ptrdiff_t>(v));
            }
            if (amb_origens) {
                if (anells.Origens.size() < v + c)
                    anells.Origens.resize(static_cast<size_t>(v + c));
                const uint8_t indicadors = static_cast<uint8_t>((invers ? ARC_INVERTIT : 0) |
                                                                (entrada.Indicadors & ANELL_EXTERIOR));
                // A vertex where two arcs meet keeps both: Arc and VertexArc name the arc that
                // leaves it, SegonArc and VertexSegonArc the one that arrives. In a ring of arcs
                // of 3 and 4 vertices, position 2 is vertex 0 of the second arc and vertex 2 of
                // the first.
                OrigenVertex* o = anells.Origens.data() + v;
                o[0].Arc = entrada.Arc;
                o[0].VertexArc = invers ? c - 1 : 0;
                o[0].Indicadors = indicadors;
                // Cleared only at the start of a ring. At later joints the previous arc has
                // already written its second pair here, and clearing would lose it.
                if (corrent == 0) {
                    o[0].SegonArc = 0xFFFFFFFF;
                    o[0].VertexSegonArc = 0xFFFFFFFF;
                }
                // Interior vertices belong to one arc. A reversed arc counts back: with c of 5,
                // position 1 is vertex 3 of the stored arc.
                for (uint32_t i = 1; i + 1 < c; ++i)
                    o[i] = {entrada.Arc, invers ? c - 1 - i : i, 0xFFFFFFFF, 0xFFFFFFFF, indicadors};
                if (c > 1) {
                    o[c - 1].SegonArc = entrada.Arc;
                    o[c - 1].VertexSegonArc = invers ? 0 : c - 1;
                }
            }
            // The closing arc keeps all its vertices. The others advance by c - 1, so that the
            // next arc's first vertex overwrites the shared one: arcs of 3 and 4 vertices give a
            // ring of 6.
            if (entrada.Indicadors & ARC_TANCA_ANELL) {
                v += c;
                corrent += c;
                if (corrent > std::numeric_limits<uint32_t>::max())
                    return 1;
                if (anells.NVertexsAnell.size() <= anells.NAnells)
                    anells.NVertexsAnell.resize(anells.NAnells + 20);
                anells.NVertexsAnell[anells.NAnells] = static_cast<uint32_t>(corrent);
                if (amb_info) {
                    if (anells.Info.size() <= anells.NAnells)
                        anells.Info.resize(anells.NAnells + 20);
                    anells.Info[anells.NAnells].Exterior = (entrada.Indicadors & ANELL_EXTERIOR) ? 1 : 0;
                }
                if (amb_origens) {
                    // A ring's first and last positions are the same joint and must name the same
                    // two arcs: the last takes the leaving arc from the first, and the first takes
                    // the arriving arc from the last.
                    OrigenVertex& primer = anells.Origens[static_cast<size_t>(inici_anell)];
                    OrigenVertex& darrer = anells.Origens[static_cast<size_t>(v - 1)];
                    darrer.Arc = primer.Arc;
                    darrer.VertexArc = primer.VertexArc;
                    primer.SegonArc = darrer.SegonArc;
                    primer.VertexSegonArc = darrer.VertexSegonArc;
                    darrer.Indicadors = primer.Indicadors;
                }
                corrent = 0;
                inici_anell = v;
                ++anells.NAnells;
            } else {
                v += c - 1;
                corrent += c - 1;
            }
        }
        if (amb_info) {
            // Every ring of the arrays, those an earlier call appended too:
            // each hole is held by the first outer ring that holds its first
            // vertex, wherever that ring came from. Rings appended without
            // their records count as holes.
            if (anells.Info.size() < anells.NAnells)
                anells.Info.resize(anells.NAnells);
            // Start of each ring in Vertexs: rings of 5, 4 and 6 vertices start at 0, 5 and 9.
            std::vector<uint64_t> inicis(anells.NAnells);
            for (uint32_t i = 1; i < anells.NAnells; ++i)
                inicis[i] = inicis[i - 1] + anells.NVertexsAnell[i - 1];
            for (uint32_t i = 0; i < anells.NAnells; ++i) {
                InfoAnell& info = anells.Info[i];
                info.AnellContenidor = SENSE_ANELL;
                if (info.Exterior)
                    continue;
                const PuntXY& p = anells.Vertexs[static_cast<size_t>(inicis[i])];
                for (uint32_t j = 0; j < anells.NAnells; ++j) {
                    if (!anells.Info[j].Exterior)
                        continue;
                    if (PuntEnPoligon(anells.Vertexs.data() + inicis[j], &anells.NVertexsAnell[j], 1, p, nullptr,
                                      1e-5) != 0) {
                        info.AnellContenidor = j;
                        break;
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeError(stb(0, msg::Memoria_insuficient));
        return 1;
    }
    return 0;
}

// Direction of an arc at one of its ends, looking from that end into the arc. inici refers to the
// arc as travelled, so the start of a reversed arc is its stored end; hence invers != inici. The
// caller must pass an arc that is within arcs. The answer is 0 for east and also when there is no
// direction to give.
double DonaAngleExtremArc(std::FILE* f_arc, const CapcaleraArc* arcs, uint32_t arc, bool invers, bool inici)
{
    CapcaleraArc r;
    if (!arcs)
        return 0;
    r = arcs[arc];
    const bool a_inici = invers != inici;
    // An arc of fewer than two vertices has no direction at either end.
    if (r.NVertexs < 2) {
        MostraMissatgeError(FormataStb(msg::Error_inesperat_linia_ld_modul_s, 1703L, MODUL));
        return 0;
    }
    // A header cut down to two vertices makes LlegeixVertexsArc read just the end segment, however
    // long the arc is. For the stored end, the offset skips the first NVertexs - 2 points.
    CapcaleraArc dos = r;
    dos.NVertexs = 2;
    if (!a_inici)
        dos.Offset = static_cast<uint32_t>(r.Offset + uint64_t{MIDA_PUNT_XY} * (r.NVertexs - 2));
    // Has to come before dos is read: an offset beyond 32 bits was truncated by the cast above and
    // would lead to other vertices.
    if (!a_inici && uint64_t{r.Offset} + uint64_t{MIDA_PUNT_XY} * (r.NVertexs - 2) > 0xFFFFFFFFu)
        return 0;
    const auto v = LlegeixVertexsArc(f_arc, dos);
    if (!v)
        return 0;
    return a_inici ? Direccio((*v)[0], (*v)[1]) : Direccio((*v)[1], (*v)[0]);
}

// Rank of a direction among the arc ends at a node, by increasing angle from east. The direction
// is that of arc at the end cap_inicial chooses, whose node replaces the argument, or with punt
// the ray from node to that point. Arguments out of range and lists that cannot be read give 0.
uint32_t ComptaArcsAmbAngleMenor(const PuntXY* punt, uint32_t node, const uint32_t* arc, bool cap_inicial,
                                 std::FILE* f_nod, const CapcaleraNode* nodes, uint32_t n_nodes, std::FILE* f_arc,
                                 const CapcaleraArc* arcs, uint32_t n_arcs)
{
    if (!arcs || !nodes || (!punt && (!arc || *arc >= n_arcs)))
        return 0;
    if (!punt)
        node = cap_inicial ? arcs[*arc].NodeInicial : arcs[*arc].NodeFinal;
    if (node >= n_nodes)
        return 0;
    const uint32_t n = nodes[node].NArcs;
    std::vector<uint8_t> b(uint64_t{n} * 4);
    if (!LlegeixA(f_nod, nodes[node].Offset, b.data(), b.size()))
        return 0;
    std::vector<uint32_t> llista(n);
    for (uint32_t i = 0; i < n; ++i) {
        llista[i] = LlegeixU32LE(b.data() + 4 * uint64_t{i});
        if (llista[i] >= n_arcs)
            return 0;
    }
    double referencia;
    if (!punt) {
        referencia = DonaAngleExtremArc(f_arc, arcs, *arc, false, cap_inicial);
    } else {
        if (n == 0)
            return 0;
        const CapcaleraArc& primer = arcs[llista[0]];
        auto v = LlegeixVertexsArc(f_arc, primer);
        if (!v || v->empty())
            return 0;
        // Node headers carry no position here, so it is taken from whichever end of the first
        // listed arc touches the node.
        const PuntXY& posicio = primer.NodeInicial == node ? v->front() : v->back();
        referencia = Direccio(posicio, *punt);
    }
    uint32_t comptats = 0, menors = 0;
    // The list names a closed arc once, so both ends are tested and it can count twice. The end
    // that gives the reference is left out, but the other end of the same arc still counts.
    for (uint32_t a : llista) {
        if (arcs[a].NodeInicial == node && !(arc && a == *arc && cap_inicial)) {
            ++comptats;
            menors += DonaAngleExtremArc(f_arc, arcs, a, false, true) < referencia;
        }
        if (arcs[a].NodeFinal == node && !(arc && a == *arc && !cap_inicial)) {
            ++comptats;
            menors += DonaAngleExtremArc(f_arc, arcs, a, false, false) < referencia;
        }
    }
    // Past the largest angle the order wraps to the first. With ends at 30, 90 and 300 degrees, a
    // reference of 200 gives 2, while 350 has all three below it and gives 0.
    return menors == comptats ? 0 : menors;
}
