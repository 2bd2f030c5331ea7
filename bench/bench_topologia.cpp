// Hot paths of the topology files and the planar geometry, same run:
// - checking the Z ranges of an arc file of 1,000,000 arcs
//   (VX_BENCH_ARCS), against md5sum reading the same file (a process: a
//   scale for one pass over the bytes, not the same work);
// - 1000 points in a polygon of 1,000,000 vertices, with and without the
//   vertex box index;
// - validating a line of 20,000 vertices against itself, with and without
//   the index.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "geometry/geoplana.h"
#include "geometry/libtop.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

#include "comu_bench.h"

namespace fs = std::filesystem;

namespace {

struct Entorn {
    fs::path arrel;
    fs::path arcs;
    uint32_t n = 0;
    ~Entorn()
    {
        std::error_code ec;
        // An empty arrel means no folder was made, so there is nothing to remove.
        if (!arrel.empty())
            fs::remove_all(arrel, ec);
    }
};

void Posa32(std::string& s, uint32_t v)
{
    // Lowest byte first whatever the host's order: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(v >> (8 * i));
}
void PosaD(std::string& s, double d)
{
    uint64_t v;
    // Takes the bits of the double unchanged; the low half is then written first, which makes
    // eight little-endian bytes.
    std::memcpy(&v, &d, 8);
    Posa32(s, static_cast<uint32_t>(v));
    Posa32(s, static_cast<uint32_t>(v >> 32));
}

// Arcs of 3 vertices; every third with a constant height, the others with
// one height per vertex.
void PreparaEntorn(Entorn& e)
{
    const char* n = std::getenv("VX_BENCH_ARCS");
    // Text that is not a number gives 0 arcs, and the file then has its headers only.
    e.n = n ? static_cast<uint32_t>(std::strtoul(n, nullptr, 10)) : 1000000;
    e.arrel = bench::CreaSistemaBench();
    e.arcs = e.arrel / "gran.arc";
    std::ofstream f(e.arcs, std::ios::binary);
    std::string s = "ARC 1.1";
    s += '\0';
    for (double d : {0.0, 1.0, 0.0, 1.0})
        PosaD(s, d);
    Posa32(s, e.n);
    Posa32(s, 0);
    // Where the vertices start: a 48-byte header (8 of signature, 32 of doubles, two 32-bit
    // numbers) and 56 bytes per arc. For 1,000,000 arcs that is 56,000,048.
    const uint64_t blocs = 48 + 56ull * e.n;
    for (uint32_t i = 0; i < e.n; ++i) {
        for (double d : {0.0, 1.0, 0.0, 1.0})
            PosaD(s, d);
        Posa32(s, 3);
        // Each arc has 3 vertices of 16 bytes, so arc 2 starts 96 bytes after blocs. Offsets are
        // kept in 32 bits; the default file, about 147 MB, is well within them.
        Posa32(s, static_cast<uint32_t>(blocs + 48ull * i));
        Posa32(s, i);
        Posa32(s, i + 1);
        PosaD(s, 2);
        // Written out by the megabyte to keep memory small. Offsets are computed from the counts,
        // never from the size of s, so emptying it does not disturb them.
        if (s.size() > (1u << 20)) {
            f << s;
            s.clear();
        }
    }
    for (uint32_t i = 0; i < e.n; ++i) {
        for (int k = 0; k < 3; ++k) {
            PosaD(s, i + k);
            PosaD(s, k);
        }
        if (s.size() > (1u << 20)) {
            f << s;
            s.clear();
        }
    }
    // The Z section follows the vertices: 32 bytes of header (16 zeros, the minimum and the
    // maximum), 24 bytes per arc and then the heights.
    const uint64_t z = blocs + 48ull * e.n;
    s.append(16, '\0');
    // The last arc need not hold the highest value: with 4 arcs, arc 3 is constant at 3 while arc
    // 2 reaches 4.
    double maxim = -1e300;
    for (uint32_t i = 0; i < e.n; ++i)
        maxim = std::max(maxim, i % 3 == 0 ? double(i) : i + 2.0);
    PosaD(s, 0);
    PosaD(s, e.n ? maxim : -1e300);
    uint64_t valors = z + 32 + 24ull * e.n;
    for (uint32_t i = 0; i < e.n; ++i) {
        const bool constant = i % 3 == 0;
        PosaD(s, i);
        PosaD(s, constant ? i : i + 2.0);
        Posa32(s, constant ? 0xFFFFFFFF : 1);
        Posa32(s, static_cast<uint32_t>(valors));
        // One double for a constant arc, three for the others. The loop that writes the heights
        // must follow the same order and sizes, or the offsets would point elsewhere.
        valors += constant ? 8 : 24;
        if (s.size() > (1u << 20)) {
            f << s;
            s.clear();
        }
    }
    for (uint32_t i = 0; i < e.n; ++i) {
        if (i % 3 == 0) {
            PosaD(s, i);
        } else {
            for (int k = 0; k < 3; ++k)
                PosaD(s, i + k);
        }
        if (s.size() > (1u << 20)) {
            f << s;
            s.clear();
        }
    }
    // Writes what is left under a megabyte; the stream closes on return, so the file is complete
    // before anything reads it.
    f << s;
}

Entorn& DonaEntorn()
{
    static Entorn e;
    // The comma expression runs the preparation once, after e has been constructed.
    static const bool preparat = (PreparaEntorn(e), true);
    (void)preparat;
    return e;
}

void BM_RangsZContraMd5sum(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    const std::string nom = NomLinuxAPrograma(e.arcs.string());
    bench::Comparacio c;
    c.obra = "Z ranges of " + std::to_string(e.n) + " arcs";
    c.projecte = bench::CostatDinsProces(
        "ComprovaRangsZ", [&] { return ComprovaRangsZ(nom, nullptr, nullptr, nullptr, nullptr, false) == 0; });
    // No compara is set: a digest and a check of ranges give no outputs to hold against each
    // other.
    c.par = bench::CostatProces("md5sum", {"md5sum", e.arcs.string()});
    bench::ExecutaComparacio(state, c);
}

// A star-shaped ring of a million vertices and 1000 points around it.
struct Poligon {
    std::vector<PuntXY> v;
    uint32_t n = 0;
    IndexCaixesVertexs index;
    std::vector<PuntXY> punts;
    Poligon()
    {
        // The fixed seed gives the same ring and points in each run of one build.
        std::mt19937 g(7);
        std::uniform_real_distribution<double> r(900, 1000);
        // One less than a million, since the first vertex is repeated at the end to close the
        // ring.
        const int costats = 1000000 - 1;
        for (int i = 0; i < costats; ++i) {
            const double a = 2 * M_PI * i / costats;
            // Angles only grow and the radius stays between 900 and 1000, so the sides are ragged
            // but do not cross.
            const double q = r(g);
            v.push_back({q * std::cos(a), q * std::sin(a)});
        }
        v.push_back(v[0]);
        n = static_cast<uint32_t>(v.size());
        ConstrueixIndexCaixesVertexs(&index, v.data(), &n, 1);
        // The square is wider than the ring, so points fall on both sides: (100, 200) is inside,
        // (1050, 0) outside.
        std::uniform_real_distribution<double> u(-1100, 1100);
        for (int i = 0; i < 1000; ++i)
            punts.push_back({u(g), u(g)});
    }
};

const Poligon& DonaPoligon()
{
    static const Poligon p;
    return p;
}

void BM_PuntEnPoligon(benchmark::State& state)
{
    const Poligon& p = DonaPoligon();
    const IndexCaixesVertexs* index = state.range(0) ? &p.index : nullptr;
    int dins = 0;
    for (auto _ : state)
        for (const PuntXY& q : p.punts)
            dins += PuntEnPoligon(p.v.data(), &p.n, 1, q, index, 1e-9);
    // Using the count keeps the compiler from dropping the calls.
    benchmark::DoNotOptimize(dins);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}

// A meander of 20,000 vertices that never touches itself.
void BM_ValidaLinia(benchmark::State& state)
{
    // x grows by 1 at each vertex, so the line is the graph of a function and cannot meet itself.
    std::vector<PuntXY> v;
    for (int i = 0; i < 20000; ++i)
        v.push_back({i * 1.0, 50 * std::sin(i * 0.01)});
    const uint32_t n = static_cast<uint32_t>(v.size());
    IndexCaixesVertexs index;
    // Built in both cases and before the loop, so its cost is not in the times.
    ConstrueixIndexCaixesVertexs(&index, v.data(), &n, 1);
    ValidacioLinia l;
    l.Vertexs = v.data();
    l.n = n;
    l.Index = state.range(0) ? &index : nullptr;
    for (auto _ : state) {
        ValidaLinia(l, 0.001);
        if (l.Codi != 0) {
            state.SkipWithError("the meander is not valid");
            break;
        }
    }
}

}  // namespace

BENCHMARK(BM_RangsZContraMd5sum)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Argument 0 runs without the index and 1 with it, here and in the next benchmark.
BENCHMARK(BM_PuntEnPoligon)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidaLinia)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
