// The tables of topology files made from any arc or node file (byte 0
// chooses, bit 1 of it adds ellipsoidal lengths): the records the file's
// header lets be read become a table and its REL, written beside the layer
// and nowhere else, and the table reads back with one record per element
// holding its number, its counts and its nodes exactly, and its lengths
// within the field's decimals.
#include <cmath>
#include <cstdlib>

#include "dbf/bd4.h"
#include "dbf/l_rel_vx.h"
#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "fuzz_comu.h"
#include "geometry/libtop.h"
#include "geometry/topdbf.h"

namespace {

namespace fs = std::filesystem;

using Fitxer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Tables past this many records are only made, not read back.
constexpr uint32_t MAX_REGISTRES = 2000;

// Reads one cell as text; a cell that cannot be read stops the run with the field's name.
std::string Cella(DescriptorTaulaDBF& t, uint16_t camp, uint32_t registre)
{
    std::string cella;
    VX_COMPROVA(LlegeixCellaDBF(t, camp, registre, cella) == 1, t.Camp[camp].NomCamp);
    return cella;
}

// Checks a whole number against its cell, after choosing by the number of digits which form the
// cell must have: 12345 in a field four wide has to be asterisks, while 123 has to read back as
// 123.
void Enter(DescriptorTaulaDBF& t, uint16_t camp, uint32_t registre, uint64_t esperat)
{
    const std::string cella = Cella(t, camp, registre);
    const std::string text = std::to_string(esperat);
    // A value wider than its field is all '*', never cut.
    if (text.size() > t.Camp[camp].BytesPerCamp) {
        VX_COMPROVA(cella.find_first_not_of('*') == std::string::npos, cella);
        return;
    }
    char* fi = nullptr;
    const unsigned long long v = std::strtoull(cella.c_str(), &fi, 10);
    VX_COMPROVA(v == esperat, t.Camp[camp].NomCamp + ": " + cella + " for " + text);
}

// Checks a length against its cell. The cell must be readable even when its value is not compared,
// as with an infinite or NaN length or one the field shows as asterisks.
void Real(DescriptorTaulaDBF& t, uint16_t camp, uint32_t registre, double esperat)
{
    const std::string cella = Cella(t, camp, registre);
    if (!std::isfinite(esperat) || cella.find('*') != std::string::npos)
        return;
    const double v = std::strtod(cella.c_str(), nullptr);
    // Half a unit of the last decimal, which is 0.0005 for three decimals, plus a share for the
    // precision of a double, which matters only for large values: at 1e12 it adds 0.001.
    const double tolerancia = 0.5 * std::pow(10.0, -t.Camp[camp].DecimalsCamp) * (1 + 1e-9) + std::fabs(esperat) * 1e-15;
    VX_COMPROVA(std::fabs(v - esperat) <= tolerancia, t.Camp[camp].NomCamp + ": " + cella + " for " +
                                                           std::to_string(esperat));
}

// The REL written describes the table: its fields, in order.
void RevisaREL(const std::string& rel, const DescriptorTaulaDBF& t)
{
    // The cache is emptied first, so that the check rests on the REL as written.
    BuidaCauINI();
    BD4 bd;
    VX_COMPROVA(ObreBD4(rel, bd, std::nullopt, 0) == 0 && bd.taula_dbf, "the REL written does not read: " + rel);
    // Equal counts are required before the loop, which indexes both tables with the same number.
    VX_COMPROVA(bd.taula_dbf->ncamps == t.ncamps, std::to_string(bd.taula_dbf->ncamps));
    for (uint16_t i = 0; i < t.ncamps; ++i)
        VX_COMPROVA(bd.taula_dbf->Camp[i].NomCamp == t.Camp[i].NomCamp, bd.taula_dbf->Camp[i].NomCamp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    if (mida < 1)
        return 0;
    // Byte 0 equal to 0 gives arcs, 1 nodes and 2 arcs with ellipsoidal lengths; with nodes bit 1
    // has no effect.
    const bool arcs = (dades[0] & 1) == 0;
    const bool ellipsoidals = (dades[0] & 2) != 0;
    const fs::path c = fuzz::UnitatC();
    const fs::path cami = c / "d" / (arcs ? "t.arc" : "t.nod");
    fuzz::EscriuFitxer(cami, fuzz::Text(dades + 1, mida - 1));
    // Taken once the layer is in place, so the later comparison also proves that the layer itself
    // was not altered.
    const std::map<std::string, std::string> abans = fuzz::Contingut(c);
    Fitxer f(std::fopen(cami.c_str(), "rb"), std::fclose);
    if (!f)
        return 0;
    CapcaleraFitxerVector h;
    if (LlegeixCapcaleraFitxerVector(f.get(), arcs ? "arc" : "nod", h) != 0)
        return 0;

    const std::string capa = "c:\\d\\t";
    const char* taula = arcs ? "tA.dbf" : "tN.dbf";
    const char* rel = arcs ? "tA.rel" : "tN.rel";
    uint32_t n = 0;
    std::vector<CapcaleraArc> capcaleres_arcs;
    std::vector<CapcaleraNode> nodes;
    std::vector<double> longituds;
    int r = 0;
    if (arcs) {
        auto a = LlegeixCapcaleresArcs(f.get(), h.n, "t.arc", false);
        if (!a)
            return 0;
        capcaleres_arcs = std::move(*a);
        // The count comes from the records actually returned, and the table is held to this
        // number, not to the header's.
        n = static_cast<uint32_t>(capcaleres_arcs.size());
        // Invented lengths, normally unlike the arc's own, so that a mix-up of the two columns
        // shows: length 10 with a MinX of 3 gives 18.
        for (const CapcaleraArc& arc : capcaleres_arcs)
            longituds.push_back(arc.Longitud * 1.5 + arc.Env.MinX);
        // The highest node number any arc names, not a count of nodes: arcs 0 to 4 and 2 to 7 give
        // 7, and no arcs give 0.
        uint32_t n_nodes = 0;
        for (const CapcaleraArc& arc : capcaleres_arcs)
            n_nodes = std::max({n_nodes, arc.NodeInicial, arc.NodeFinal});
        r = EscriuTaulaArcs(capa, capcaleres_arcs.data(), n, n_nodes, ellipsoidals ? longituds.data() : nullptr,
                            ellipsoidals, "m");
    } else {
        auto a = LlegeixCapcaleresNodes(f.get(), h.n, "t.nod", false);
        if (!a)
            return 0;
        nodes = std::move(*a);
        n = static_cast<uint32_t>(nodes.size());
        r = EscriuTaulaNodes(capa, nodes.data(), n);
    }
    f.reset();
    std::map<std::string, std::string> despres = fuzz::Contingut(c);
    // The two expected outputs are taken out whether or not they exist, so what remains must match
    // the earlier contents. This comes before the result is looked at because a failed writing
    // must not touch other files either.
    despres.erase(std::string("d/") + taula);
    despres.erase(std::string("d/") + rel);
    VX_COMPROVA(despres == abans, "wrote " + fuzz::Diferencies(abans, despres));
    if (r != 0)
        return 0;

    TaulaDBF t = ObreTaulaDBF(std::string("c:\\d\\") + taula);
    VX_COMPROVA(t, "the table written does not open");
    VX_COMPROVA(t->nRegistres == n, std::to_string(t->nRegistres) + " records for " + std::to_string(n));
    RevisaREL(std::string("c:\\d\\") + rel, *t);
    for (uint32_t i = 0; i < n && i < MAX_REGISTRES; ++i) {
        // Walks the fields in the order they are written, so an optional field shifts those after
        // it: the initial node is field 3 without ellipsoidal lengths and field 4 with them.
        uint16_t k = 0;
        // Elements are numbered from 0, so the first field of each record repeats the record's own
        // index.
        Enter(*t, k++, i, i);
        if (arcs) {
            const CapcaleraArc& a = capcaleres_arcs[i];
            Enter(*t, k++, i, a.NVertexs);
            Real(*t, k++, i, a.Longitud);
            if (ellipsoidals)
                Real(*t, k++, i, longituds[i]);
            Enter(*t, k++, i, a.NodeInicial);
            Enter(*t, k++, i, a.NodeFinal);
        } else {
            Enter(*t, k++, i, nodes[i].NArcs);
            Enter(*t, k++, i, nodes[i].Tipus);
        }
    }
    BuidaCauINI();
    return 0;
}
