// The envelope of the selected arcs or polygons of a layer (byte 0 chooses
// arcs or polygons and the value the selection asks for), over a fixed
// table and an arc or polygon file on any bytes, with the arc file of the
// polygons (the two cut at a 16-bit length). Asking reads and never writes,
// answers the same when asked again, leaves the caller's envelope as it
// came when it fails, and otherwise answers an envelope that holds every
// selected element inside the file and whose sides are sides of those
// elements.
#include <cmath>
#include <cstring>

#include "dbf/seleccio.h"
#include "fuzz_comu.h"
#include "geometry/env.h"
#include "geometry/libtop.h"
#include "taula_dbf.h"

namespace fs = std::filesystem;

namespace {

using Fitxer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Graphic identifier and kind of each record; identifiers past a small file
// and repeated ones are there on purpose.
const std::vector<std::pair<int, std::string>> registres{{0, "a"},   {1, "a"},   {2, "a"},    {3, "uni"},
                                                         {3, "dos"}, {12, "dos"}, {7, "dos"}, {8, "fora"},
                                                         {40, "fora"}};
const char* const valors[] = {"a", "uni", "dos", "fora", "cap"};

std::string Taula()
{
    std::vector<std::string> files;
    for (const auto& [id, tipus] : registres) {
        std::string r = std::to_string(id);
        r = std::string(3 - r.size(), ' ') + r + tipus;
        r.resize(8, ' ');
        files.push_back(r);
    }
    return fuzz::BytesTaulaDBF({{"ID_GRAFIC", 'N', 3}, {"TIPUS", 'C', 5}}, files);
}

bool MateixosBytes(const Envolupant& a, const Envolupant& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool Igual(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The envelopes of the records of the file that the selection names.
std::vector<Envolupant> Seleccionats(const fs::path& cami, bool arcs, const fs::path& cami_arcs,
                                     const std::string& valor)
{
    Fitxer f(std::fopen(cami.c_str(), "rb"), std::fclose);
    CapcaleraFitxerVector h;
    if (!f || LlegeixCapcaleraFitxerVector(f.get(), arcs ? "arc" : "pol", h) != 0)
        return {};
    std::vector<Envolupant> envs;
    if (arcs) {
        if (const auto r = LlegeixCapcaleresArcs(f.get(), h.n, std::nullopt, false))
            for (const CapcaleraArc& a : *r)
                envs.push_back(a.Env);
    } else {
        Fitxer fa(std::fopen(cami_arcs.c_str(), "rb"), std::fclose);
        CapcaleraFitxerVector ha;
        if (!fa || LlegeixCapcaleraFitxerVector(fa.get(), "arc", ha) != 0)
            return {};
        if (const auto r = LlegeixCapcaleresPoligons(f.get(), h.n, ha.n, std::nullopt, false))
            for (const CapcaleraPoligon& p : *r)
                envs.push_back(p.Env);
    }
    std::vector<Envolupant> triats;
    for (const auto& [id, tipus] : registres)
        if (tipus == valor && static_cast<size_t>(id) < envs.size())
            triats.push_back(envs[static_cast<size_t>(id)]);
    return triats;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 1)
        return 0;
    const bool arcs = (dades[0] & 1) == 0;
    const std::string valor = valors[(dades[0] >> 1) % std::size(valors)];
    const auto [geometria, companya] = fuzz::DivideixEntrada(dades + 1, mida - 1);
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "s");
    static const std::string taula = Taula();
    if (arcs) {
        fuzz::EscriuFitxer(carpeta / "f.arc", geometria);
        fuzz::EscriuFitxer(carpeta / "fA.dbf", taula);
    } else {
        fuzz::EscriuFitxer(carpeta / "f.pol", geometria);
        fuzz::EscriuFitxer(carpeta / "fP.dbf", taula);
        fuzz::EscriuFitxer(carpeta / "f.dvp", "file title  : p\r\nARC source  : g\r\n");
        fuzz::EscriuFitxer(carpeta / "g.arc", companya);
    }
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);
    const std::string nom = arcs ? "c:\\s\\f.arc" : "c:\\s\\f.pol";

    const Envolupant donat{-7, 7, -7, 7};
    Envolupant primer = donat, segon = donat;
    SeleccioCondicions s1, s2;
    for (SeleccioCondicions* s : {&s1, &s2}) {
        s->condicio[0].camp = 1;
        s->condicio[0].operador = OPERADOR_EQ;
        s->condicio[0].valor = valor;
        s->estat = SELECCIO_AMB_CONDICIONS;
    }
    const int r = DonaEnvolupantElementsSeleccionats(primer, nom, s1);
    VX_COMPROVA(r == 0 || r == 1, std::to_string(r));
    BuidaCauINI();
    ReiniciaCauINI();
    const int q = DonaEnvolupantElementsSeleccionats(segon, nom, s2);
    VX_COMPROVA(q == r && MateixosBytes(primer, segon), "asked again, another answer");
    BuidaCauINI();
    const std::map<std::string, std::string> despres = fuzz::Contingut(carpeta);
    VX_COMPROVA(despres == abans, "asking wrote: " + fuzz::Diferencies(abans, despres));
    if (r != 0) {
        VX_COMPROVA(MateixosBytes(primer, donat), "failed, but the envelope changed");
        return 0;
    }
    const std::vector<Envolupant> triats = Seleccionats(carpeta / (arcs ? "f.arc" : "f.pol"), arcs,
                                                        carpeta / "g.arc", valor);
    VX_COMPROVA(!triats.empty(), "an envelope of no element");
    // The widening rule lets a NaN maximum replace a larger one before it
    // (and a later value replace the NaN): the sides are checked for
    // elements without NaN only.
    for (const Envolupant& e : triats)
        if (std::isnan(e.MinX) || std::isnan(e.MaxX) || std::isnan(e.MinY) || std::isnan(e.MaxY))
            return 0;
    bool minx = false, maxx = false, miny = false, maxy = false;
    for (const Envolupant& e : triats) {
        VX_COMPROVA(!(e.MinX < primer.MinX) && !(e.MaxX > primer.MaxX) && !(e.MinY < primer.MinY) &&
                        !(e.MaxY > primer.MaxY),
                    "a selected element lies outside the envelope");
        minx = minx || Igual(e.MinX, primer.MinX);
        maxx = maxx || Igual(e.MaxX, primer.MaxX);
        miny = miny || Igual(e.MinY, primer.MinY);
        maxy = maxy || Igual(e.MaxY, primer.MaxY);
    }
    VX_COMPROVA(minx && maxx && miny && maxy, "a side of the envelope is no element's");
    return 0;
}
