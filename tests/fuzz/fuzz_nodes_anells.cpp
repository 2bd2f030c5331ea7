// An arc file and a polygon file on any bytes (cut at a 16-bit length; byte
// 0 chooses what is built): the nodes of the arcs, as the topology tool
// builds them, and the rings of the first polygons. The node file reads
// back as built, every arc end lies at the node of its coordinates and
// every node lists exactly the arcs that end there; the rings read with the
// arc and polygon records in memory and read one by one from the files are
// the same, and an appended polygon leaves the rings before it as they
// were; directions at arc ends lie in [0, 2pi); nothing is written but the
// node layer's files, and the arc and polygon files stay byte for byte.
#include <cmath>
#include <cstring>

#include "docrel/docdvc.h"
#include "fuzz_comu.h"
#include "geometry/libtop.h"

namespace fs = std::filesystem;

namespace {

using Fitxer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Arc ends compared pair by pair up to this many; polygons whose arcs hold
// more vertices than this are left out (the same arc may be named
// thousands of times, and only memory would be measured).
constexpr size_t MAX_EXTREMS_COMPARATS = 512;
constexpr uint64_t MAX_VERTEXS_POLIGON = 16384;
constexpr uint32_t MAX_POLIGONS = 4;
constexpr uint32_t MAX_ANGLES = 64;
constexpr double DOS_PI = 6.283185307179586;

bool MateixosBytes(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool AnellsIguals(const AnellsPoligon& a, const AnellsPoligon& b)
{
    if (a.NAnells != b.NAnells)
        return false;
    uint64_t v = 0;
    for (uint32_t i = 0; i < a.NAnells; ++i) {
        if (a.NVertexsAnell[i] != b.NVertexsAnell[i] || a.Info[i].Exterior != b.Info[i].Exterior ||
            a.Info[i].AnellContenidor != b.Info[i].AnellContenidor)
            return false;
        v += a.NVertexsAnell[i];
    }
    for (uint64_t k = 0; k < v; ++k) {
        const PuntXY &p = a.Vertexs[k], &q = b.Vertexs[k];
        if (!MateixosBytes(p.x, q.x) || !MateixosBytes(p.y, q.y))
            return false;
        if (!a.Origens.empty() || !b.Origens.empty()) {
            const OrigenVertex &o = a.Origens[k], &r = b.Origens[k];
            if (o.Arc != r.Arc || o.VertexArc != r.VertexArc || o.SegonArc != r.SegonArc ||
                o.VertexSegonArc != r.VertexSegonArc || o.Indicadors != r.Indicadors)
                return false;
        }
        if ((!a.Z.empty() || !b.Z.empty()) && !MateixosBytes(a.Z[k], b.Z[k]))
            return false;
    }
    return true;
}

// What every set of rings must be: its vertices within the arrays, each
// hole held by an outer ring or by none, each origin an arc vertex.
void ComprovaAnells(const AnellsPoligon& a, const std::vector<CapcaleraArc>& arcs, bool origens)
{
    uint64_t v = 0;
    for (uint32_t i = 0; i < a.NAnells; ++i) {
        v += a.NVertexsAnell[i];
        const uint32_t c = a.Info[i].AnellContenidor;
        VX_COMPROVA(c == SENSE_ANELL || (c < a.NAnells && a.Info[c].Exterior && !a.Info[i].Exterior),
                    "ring " + std::to_string(i) + " held by " + std::to_string(c));
    }
    VX_COMPROVA(v <= a.Vertexs.size(), "rings of " + std::to_string(v) + " vertices");
    if (origens)
        for (uint64_t k = 0; k < v; ++k) {
            const OrigenVertex& o = a.Origens[k];
            VX_COMPROVA(o.Arc < arcs.size() && o.VertexArc < arcs[o.Arc].NVertexs,
                        "vertex " + std::to_string(k) + " from arc " + std::to_string(o.Arc));
        }
}

// The node layer: the node file reads back as built, and the arcs' nodes
// agree with the ends' coordinates.
void ComprovaNodes(const fs::path& nod, const std::vector<CapcaleraArc>& arcs,
                   const std::vector<ExtremArc>& extrems, uint32_t n_nodes,
                   const std::vector<CapcaleraNode>& construits)
{
    Fitxer f(std::fopen(nod.c_str(), "rb"), std::fclose);
    VX_COMPROVA(f != nullptr, "no node file");
    CapcaleraFitxerVector h;
    VX_COMPROVA(LlegeixCapcaleraFitxerVector(f.get(), "nod", h) == 0 && h.n == n_nodes, "the node file's header");
    const auto nodes = LlegeixCapcaleresNodes(f.get(), h.n, std::nullopt, false);
    VX_COMPROVA(nodes && nodes->size() == construits.size(), "the node records");
    const uint32_t n_arcs = static_cast<uint32_t>(arcs.size());
    std::vector<std::set<uint32_t>> arcs_node(n_nodes);
    std::vector<uint32_t> extrems_node(n_nodes);
    for (uint32_t a = 0; a < n_arcs; ++a) {
        VX_COMPROVA(arcs[a].NodeInicial < n_nodes && arcs[a].NodeFinal < n_nodes, "arc " + std::to_string(a));
        for (const uint32_t node : {arcs[a].NodeInicial, arcs[a].NodeFinal}) {
            arcs_node[node].insert(a);
            ++extrems_node[node];
        }
    }
    for (uint32_t i = 0; i < n_nodes; ++i) {
        const CapcaleraNode &r = (*nodes)[i], &c = construits[i];
        VX_COMPROVA(r.NArcs == c.NArcs && r.Tipus == c.Tipus && r.Offset == c.Offset,
                    "node " + std::to_string(i) + " reads back otherwise");
        const auto llista = LlegeixArcsNode(f.get(), r);
        VX_COMPROVA(llista.has_value(), "node " + std::to_string(i) + ": its list past the end");
        const std::set<uint32_t> llegits(llista->begin(), llista->end());
        VX_COMPROVA(llegits.size() == llista->size() && llegits == arcs_node[i],
                    "node " + std::to_string(i) + " lists other arcs");
        VX_COMPROVA((r.Tipus == 3) == (extrems_node[i] == 1), "node " + std::to_string(i) + " of type " +
                                                                   std::to_string(r.Tipus) + " with " +
                                                                   std::to_string(extrems_node[i]) + " ends");
    }
    // Two ends share a node exactly when their coordinates are equal.
    if (extrems.size() <= MAX_EXTREMS_COMPARATS) {
        auto node = [&](const ExtremArc& e) {
            return e.Cap == 0 ? arcs[e.Arc].NodeInicial : arcs[e.Arc].NodeFinal;
        };
        for (size_t i = 0; i < extrems.size(); ++i)
            for (size_t j = i + 1; j < extrems.size(); ++j) {
                const bool iguals = extrems[i].x == extrems[j].x && extrems[i].y == extrems[j].y;
                VX_COMPROVA(iguals == (node(extrems[i]) == node(extrems[j])),
                            "ends " + std::to_string(i) + " and " + std::to_string(j));
            }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 1)
        return 0;
    const uint8_t tria = dades[0];
    const auto [bytes_arcs, bytes_poligons] = fuzz::DivideixEntrada(dades + 1, mida - 1);
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "v");
    const fs::path cami_arcs = carpeta / "f.arc", cami_poligons = carpeta / "f.pol";
    fuzz::EscriuFitxer(cami_arcs, bytes_arcs);
    fuzz::EscriuFitxer(cami_poligons, bytes_poligons);
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);

    Fitxer fa(std::fopen(cami_arcs.c_str(), "rb"), std::fclose);
    if (!fa)
        return 0;
    CapcaleraFitxerVector capcalera_arcs;
    if (LlegeixCapcaleraFitxerVector(fa.get(), "arc", capcalera_arcs) != 0)
        return 0;
    auto llegits = LlegeixCapcaleresArcs(fa.get(), capcalera_arcs.n, std::nullopt, false);
    if (!llegits)
        return 0;
    std::vector<CapcaleraArc> arcs = std::move(*llegits);
    const uint32_t n_arcs = static_cast<uint32_t>(arcs.size());

    // Directions at both ends of the first arcs.
    for (uint32_t a = 0; a < n_arcs && a < MAX_ANGLES; ++a)
        for (const bool invers : {false, true})
            for (const bool inici : {false, true}) {
                const double angle = DonaAngleExtremArc(fa.get(), arcs.data(), a, invers, inici);
                VX_COMPROVA(std::isnan(angle) || (angle >= 0 && angle < DOS_PI),
                            "arc " + std::to_string(a) + ": direction " + std::to_string(angle));
            }

    // The rings of the first polygons, both ways.
    Fitxer fp(std::fopen(cami_poligons.c_str(), "rb"), std::fclose);
    CapcaleraFitxerVector capcalera_poligons;
    if ((tria & 1) && fp && LlegeixCapcaleraFitxerVector(fp.get(), "pol", capcalera_poligons) == 0) {
        const auto poligons = LlegeixCapcaleresPoligons(fp.get(), capcalera_poligons.n, n_arcs, std::nullopt, false);
        const bool amb_z = tria & 2, origens = tria & 4;
        const int mode_z = (tria >> 3) & 3;
        std::optional<std::vector<CapcaleraZ>> z;
        if (amb_z) {
            double minim = 0, maxim = 0;
            z = LlegeixCapcaleresZArcs(fa.get(), arcs.data(), n_arcs, &minim, &maxim);
        }
        const uint32_t n_poligons = capcalera_poligons.n;
        AnellsPoligon acumulats;
        for (uint32_t p = 0; poligons && p < n_poligons && p < MAX_POLIGONS; ++p) {
            const auto llista = LlegeixLlistaArcsPoligon(fp.get(), (*poligons)[p].Offset, (*poligons)[p].NArcs);
            uint64_t vertexs = 0;
            for (size_t k = 0; llista && k < llista->size(); ++k)
                vertexs += (*llista)[k].Arc < n_arcs ? arcs[(*llista)[k].Arc].NVertexs : 0;
            if (vertexs > MAX_VERTEXS_POLIGON)
                continue;
            const CapcaleraZ* zs = z ? z->data() : nullptr;
            AnellsPoligon memoria, fitxers;
            const int r = ConstrueixAnellsPoligon(memoria, amb_z, true, origens, fp.get(), fa.get(), arcs.data(),
                                                  n_arcs, zs, poligons->data(), n_poligons, p, false, mode_z);
            const int s = ConstrueixAnellsPoligon(fitxers, amb_z, true, origens, fp.get(), fa.get(), nullptr, n_arcs,
                                                  zs, nullptr, n_poligons, p, false, mode_z);
            VX_COMPROVA(r == s, "polygon " + std::to_string(p) + ": " + std::to_string(r) + " from memory, " +
                                    std::to_string(s) + " from the files");
            if (r != 0)
                continue;
            VX_COMPROVA(AnellsIguals(memoria, fitxers),
                        "polygon " + std::to_string(p) + ": other rings from the files");
            ComprovaAnells(memoria, arcs, origens);
            // Appended after the rings of the polygons before it.
            const AnellsPoligon anteriors = acumulats;
            VX_COMPROVA(ConstrueixAnellsPoligon(acumulats, amb_z, true, origens, fp.get(), fa.get(), arcs.data(),
                                                n_arcs, zs, poligons->data(), n_poligons, p, true, mode_z) == 0,
                        "polygon " + std::to_string(p) + " not appended");
            VX_COMPROVA(acumulats.NAnells == anteriors.NAnells + memoria.NAnells, "appended rings");
            ComprovaAnells(acumulats, arcs, origens);
            uint64_t v = 0;
            for (uint32_t i = 0; i < anteriors.NAnells; ++i) {
                VX_COMPROVA(acumulats.NVertexsAnell[i] == anteriors.NVertexsAnell[i], "an earlier ring changed");
                v += anteriors.NVertexsAnell[i];
            }
            for (uint64_t k = 0; k < v; ++k)
                VX_COMPROVA(MateixosBytes(acumulats.Vertexs[k].x, anteriors.Vertexs[k].x) &&
                                MateixosBytes(acumulats.Vertexs[k].y, anteriors.Vertexs[k].y),
                            "an earlier vertex changed");
        }
    }

    // The nodes, from the first and last vertex of every arc.
    std::map<std::string, std::string> despres = fuzz::Contingut(carpeta);
    if (tria & 0x20) {
        // As the tool, only when every arc has its vertices in the file.
        std::vector<ExtremArc> extrems;
        for (uint32_t a = 0; a < n_arcs; ++a) {
            const auto v = LlegeixVertexsArc(fa.get(), arcs[a]);
            if (!v || v->empty())
                return 0;
            extrems.push_back({v->front().x, v->front().y, 0, a, 0});
            extrems.push_back({v->back().x, v->back().y, 1, a, 0});
        }
        fa.reset();
        fp.reset();
        const std::vector<ExtremArc> originals = extrems;
        DocumentacioVector doc;
        doc.ObjectType = "node";
        doc.MinX = capcalera_arcs.Env.MinX;
        doc.MaxX = capcalera_arcs.Env.MaxX;
        doc.MinY = capcalera_arcs.Env.MinY;
        doc.MaxY = capcalera_arcs.Env.MaxY;
        uint32_t n_nodes = 0;
        CapcaleraFitxerVector capcalera;
        std::vector<CapcaleraNode> nodes;
        const int r = ConstrueixFitxerNodes("c:\\v\\f", arcs.data(), n_nodes, extrems.data(), n_arcs, capcalera, &doc,
                                            tria & 0x40, ToleranciesTopologia{}, &nodes);
        BuidaCauINI();
        VX_COMPROVA(r == 0, "the nodes of " + std::to_string(n_arcs) + " arcs not built");
        ComprovaNodes(carpeta / "f.nod", arcs, originals, n_nodes, nodes);

        // Arc ends with a smaller direction at each arc's nodes: at most
        // the ends there.
        Fitxer fn(std::fopen((carpeta / "f.nod").c_str(), "rb"), std::fclose);
        Fitxer fa2(std::fopen(cami_arcs.c_str(), "rb"), std::fclose);
        for (uint32_t a = 0; fn && fa2 && a < n_arcs && a < MAX_ANGLES; ++a)
            for (const bool cap_inicial : {false, true}) {
                const uint32_t node = cap_inicial ? arcs[a].NodeInicial : arcs[a].NodeFinal;
                const uint32_t menors = ComptaArcsAmbAngleMenor(nullptr, 0, &a, cap_inicial, fn.get(), nodes.data(),
                                                                n_nodes, fa2.get(), arcs.data(), n_arcs);
                VX_COMPROVA(menors <= 2u * nodes[node].NArcs, std::to_string(menors));
            }
        despres = fuzz::Contingut(carpeta);
        for (const char* nou : {"f.nod", "fN.dbf", "fN.rel", "f.dvn"})
            despres.erase(nou);
    }
    VX_COMPROVA(despres == abans, "changed: " + fuzz::Diferencies(abans, despres));
    return 0;
}
