// Topology files on any bytes (byte 0 chooses points, arcs, nodes or
// polygons): a header whose count is accepted has every record inside the
// file, and every vertex block, node arc list, polygon arc list and Z section
// read lies inside the file and holds the count its record gives.
#include "fuzz_comu.h"
#include "geometry/libtop.h"

namespace {

// The order is part of the input format: byte 0 modulo 4 is the index, so 5 gives 1, an arc file.
// Reordering the entries would change what saved inputs test.
const char* tipus_fitxer[] = {"pnt", "arc", "nod", "pol"};

using Fitxer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 1)
        return 0;
    const char* tipus = tipus_fitxer[dades[0] % std::size(tipus_fitxer)];
    const std::filesystem::path cami = fuzz::Arrel() / (std::string("t.") + tipus);
    fuzz::EscriuFitxer(cami, fuzz::Text(dades + 1, mida - 1));
    // Byte 0 only selects the type and is not written, so every bound below is measured against
    // one byte less than the input.
    const uint64_t mida_fitxer = mida - 1;
    // The deleter closes the file on each early return below.
    Fitxer f(std::fopen(cami.c_str(), "rb"), std::fclose);
    if (!f)
        return 0;
    VX_COMPROVA(DonaMidaFitxerObert(f.get()) == static_cast<int64_t>(mida_fitxer), "size");
    CapcaleraFitxerVector h;
    if (LlegeixCapcaleraFitxerVector(f.get(), tipus, h) != 0)
        return 0;
    const uint32_t n = h.n;
    double minim = 0, maxim = 0;

    // The branches go by letters of the extension. "pnt" and "pol" share the first one, so
    // polygons are told apart by the second and points fall to the last branch.
    if (tipus[0] == 'a') {
        auto arcs = LlegeixCapcaleresArcs(f.get(), n, "t.arc", false);
        if (!arcs)
            return 0;
        // Records start at byte 48, after the header. The count is widened to 64 bits before the
        // product, so a huge count cannot wrap round to a small size and pass.
        VX_COMPROVA(arcs->size() == n && 48 + uint64_t{n} * MIDA_CAPCALERA_ARC <= mida_fitxer, "arc records");
        for (const CapcaleraArc& a : *arcs)
            if (auto v = LlegeixVertexsArc(f.get(), a)) {
                VX_COMPROVA(v->size() == a.NVertexs, std::to_string(v->size()));
                VX_COMPROVA(a.Offset + uint64_t{a.NVertexs} * MIDA_PUNT_XY <= mida_fitxer, "vertices past the end");
            }
        // No value is an accepted answer. A value must lie between the end of the arc records and
        // the end of the file, both included.
        if (const std::optional<uint64_t> e = DonaFinalVertexsArcs(arcs->data(), n, mida_fitxer))
            VX_COMPROVA(*e <= mida_fitxer && *e >= 48 + uint64_t{n} * MIDA_CAPCALERA_ARC,
                        "vertex end past the file or among the records: " + std::to_string(*e));
        if (auto z = LlegeixCapcaleresZArcs(f.get(), arcs->data(), n, &minim, &maxim)) {
            VX_COMPROVA(z->size() == n, std::to_string(z->size()));
            for (uint32_t i = 0; i < n; ++i) {
                const CapcaleraArc& a = (*arcs)[i];
                // The count comes from the input and sizes the buffer below; the limit keeps that
                // to 4096 doubles, 32 KiB, for each arc.
                if (a.NVertexs > 4096)
                    continue;
                // One slot per vertex, the same count that is passed to the read.
                std::vector<double> valors(a.NVertexs);
                LlegeixValorsZVertexs(valors.data(), f.get(), a.NVertexs, (*z)[i], MODE_Z_MAXIM);
            }
        }
    } else if (tipus[0] == 'n') {
        auto nodes = LlegeixCapcaleresNodes(f.get(), n, "t.nod", false);
        if (!nodes)
            return 0;
        VX_COMPROVA(nodes->size() == n && 48 + uint64_t{n} * MIDA_CAPCALERA_NODE <= mida_fitxer, "node records");
        for (const CapcaleraNode& node : *nodes)
            if (auto l = LlegeixArcsNode(f.get(), node)) {
                VX_COMPROVA(l->size() == node.NArcs, std::to_string(l->size()));
                // With 32 bits, a count of 0x40000000 times 4 would be 2^32 and wrap to 0; in 64
                // bits it stays past the end and fails.
                VX_COMPROVA(node.Offset + uint64_t{node.NArcs} * 4 <= mida_fitxer, "arc list past the end");
            }
    } else if (tipus[0] == 'p' && tipus[1] == 'o') {
        auto pols = LlegeixCapcaleresPoligons(f.get(), n, 0, "t.pol", false);
        if (!pols)
            return 0;
        VX_COMPROVA(pols->size() == n && 48 + uint64_t{n} * MIDA_CAPCALERA_POLIGON <= mida_fitxer,
                    "polygon records");
        // A list that cannot be read is passed over; only one that is returned must have the
        // recorded count and fit in the file.
        for (const CapcaleraPoligon& p : *pols)
            if (auto l = LlegeixLlistaArcsPoligon(f.get(), p.Offset, p.NArcs)) {
                VX_COMPROVA(l->size() == p.NArcs, std::to_string(l->size()));
                VX_COMPROVA(p.Offset + uint64_t{p.NArcs} * MIDA_ENTRADA_LLISTA_ARCS <= mida_fitxer,
                            "arc list past the end");
            }
    } else {
        // Points have no record list read here, so their extent is checked only once the Z headers
        // are accepted.
        if (auto z = LlegeixCapcaleresZPunts(f.get(), n, &minim, &maxim)) {
            VX_COMPROVA(z->size() == n, std::to_string(z->size()));
            VX_COMPROVA(48 + uint64_t{n} * MIDA_PUNT_XY <= mida_fitxer, "points past the end");
            // Each point has a single Z value, so one double is buffer enough for a count of 1.
            for (const CapcaleraZ& zc : *z) {
                double valor = 0;
                LlegeixValorsZVertexs(&valor, f.get(), 1, zc, MODE_Z_MINIM);
            }
        }
    }
    return 0;
}
