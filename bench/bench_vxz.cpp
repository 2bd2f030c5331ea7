// Extraction of a large package of mixed entries against plain zlib inflate
// of the same data written to the same files, both in this process (the
// processor time of the whole process, every thread), the two trees the
// same. The package size in MB comes from VX_BENCH_VXZ_MB (default 200).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plataforma/noms.h"
#include "plataforma/sistema.h"
#include "vxz/vxm.h"

#include "paquet_escriptor.h"

#include "comu_bench.h"

namespace fs = std::filesystem;

namespace {

// Paths and entry list shared by both sides of the comparison. The destructor removes arrel, and
// with it the package and both output trees.
struct Entorn {
    fs::path arrel;
    fs::path paquet;
    fs::path desti, desti_zlib;
    uint64_t bytes = 0;
    // Kept in package order: InflaZlibIEscriu works out from the position whether an entry is
    // deflated.
    std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> entrades;  // name, data offset, packed size

    ~Entorn()
    {
        std::error_code ec;
        if (!arrel.empty())
            fs::remove_all(arrel, ec);
    }
};

// Fills n bytes from a linear congruential generator, so the same seed gives the same bytes on
// every run. Compressible content picks among 18 characters; the rest takes the top byte of each
// state.
std::string Contingut(size_t n, unsigned llavor, bool comprimible)
{
    std::string s(n, '\0');
    uint32_t x = llavor * 2654435761u + 7;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = comprimible ? "abcdefgh ijkl\n0123"[(x >> 16) % 18] : static_cast<char>(x >> 24);
    }
    return s;
}

void PreparaEntorn(Entorn& n)
{
    const char* mb = std::getenv("VX_BENCH_VXZ_MB");
    // The shift turns MB into bytes: 200 becomes 209,715,200.
    const uint64_t total = (mb ? std::strtoull(mb, nullptr, 10) : 200) << 20;
    n.arrel = bench::CreaSistemaBench();
    n.paquet = n.arrel / "gran.vxz";
    n.desti = n.arrel / "desti";
    n.desti_zlib = n.arrel / "zlib";

    // Mixed sizes and kinds: many small files, some of 1 MB, a few large
    // ones, compressible text deflated and noise stored.
    PaquetEscriptura p;
    unsigned i = 0;
    // Counts unpacked bytes and stops once the total is reached, so the last entry may carry the
    // package past it.
    while (n.bytes < total) {
        // The test for 19 must come first, since 19 % 5 is also 4. Entry 19 gets 24 MB, entry 4
        // gets 1 MB and entry 1 gets 4096 + 7919 = 12,015 bytes.
        const size_t mida = i % 20 == 19 ? (24u << 20) : i % 5 == 4 ? (1u << 20) : 4096 + (i * 7919u) % 60000;
        // Entries 2, 5, 8 and so on are noise. InflaZlibIEscriu repeats this rule, so the two must
        // change together.
        const bool soroll = i % 3 == 2;
        EntradaEscriptura en;
        en.cami = "dades\\d" + std::to_string(i % 10) + "\\f" + std::to_string(i) + ".bin";
        en.dades = Contingut(mida, i, !soroll);
        en.metode = soroll ? 0 : 8;
        en.tipus = 1;
        en.data = 20240101;
        n.bytes += mida;
        p.entrades.push_back(std::move(en));
        ++i;
    }
    {
        const std::string bytes = EscriuPaquetVXZ(p);
        // The temporary stream closes at the end of this statement, so the package is complete on
        // disk before it is reopened below.
        std::ofstream(n.paquet, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    p.entrades.clear();
    // Where each entry's packed data lies, for the plain zlib run.
    FILE* f = std::fopen(n.paquet.c_str(), "rb");
    PaquetVXZ llegit = ObrePaquetVXZ(f);
    std::fclose(f);
    for (const EntradaPaquetVXZ& en : llegit->Entrades) {
        std::string nom = en.CamiDesat;
        // Turns the package's backslashes into slashes, so that dades\d3\f13.bin names the same
        // relative path under both output trees.
        for (char& c : nom)
            if (c == '\\')
                c = '/';
        n.entrades.push_back({nom, {en.OffsetDades, en.MidaComprimida}});
    }
}

Entorn& DonaEntorn()
{
    static Entorn e;
    static const bool preparat = (PreparaEntorn(e), true);
    (void)preparat;
    return e;
}

// The same data inflated by zlib and written, nothing else.
bool InflaZlibIEscriu(const Entorn& e)
{
    std::vector<unsigned char> entrada(32768), sortida(32768);
    FILE* paquet = std::fopen(e.paquet.c_str(), "rb");
    if (!paquet)
        return false;
    bool be = true;
    for (size_t i = 0; i < e.entrades.size() && be; ++i) {
        const auto& [nom, lloc] = e.entrades[i];
        const fs::path cami = e.desti_zlib / nom;
        fs::create_directories(cami.parent_path());
        FILE* f = std::fopen(cami.c_str(), "wb");
        if (!f) {
            be = false;
            break;
        }
        // Entries are reached by their recorded offset, so nothing depends on where the previous
        // read ended.
        fseeko(paquet, lloc.first, SEEK_SET);
        uint64_t resta = lloc.second;
        // The same rule as soroll in PreparaEntorn, applied to the entry's position.
        const bool deflate = i % 3 != 2;
        z_stream z{};
        // Negative window bits select raw deflate data, with no zlib header or checksum around it.
        if (deflate)
            inflateInit2(&z, -MAX_WBITS);
        int r = Z_OK;
        while (resta > 0 && r != Z_STREAM_END) {
            // The limit of resta keeps the read inside this entry: 70,000 packed bytes are read as
            // 32,768, 32,768 and 4,464.
            const size_t n = std::fread(entrada.data(), 1, std::min<uint64_t>(resta, entrada.size()), paquet);
            if (n == 0) {
                be = false;
                break;
            }
            resta -= n;
            if (!deflate) {
                std::fwrite(entrada.data(), 1, n, f);
                continue;
            }
            z.next_in = entrada.data();
            z.avail_in = static_cast<uInt>(n);
            // A full output buffer may leave more data pending inside zlib, so inflate is called
            // again before new input is read. If nothing was pending, that call returns
            // Z_BUF_ERROR and writes no bytes, and the outer loop goes on with the next block.
            do {
                z.next_out = sortida.data();
                z.avail_out = static_cast<uInt>(sortida.size());
                r = inflate(&z, Z_NO_FLUSH);
                std::fwrite(sortida.data(), 1, sortida.size() - z.avail_out, f);
            } while (z.avail_out == 0 && r == Z_OK);
        }
        if (deflate)
            inflateEnd(&z);
        // fclose stands first so that the file is closed even after a failure; its result also
        // catches errors on the final flush.
        be = std::fclose(f) == 0 && be;
    }
    std::fclose(paquet);
    return be;
}

void BM_ExtreuContraZlib(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    const std::string desti = NomLinuxAPrograma(e.desti.string());
    const std::string paquet = NomLinuxAPrograma(e.paquet.string());
    bench::Comparacio c;
    c.obra = "extract " + std::to_string(e.bytes >> 20) + " MB, " + std::to_string(e.entrades.size()) + " entries";
    c.projecte = bench::CostatDinsProces("DescomprimeixPaquetVXZ", [&] {
        return static_cast<bool>(
            DescomprimeixPaquetVXZ(desti, paquet, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    });
    // Each side deletes only its own tree, untimed, before its run. Every run therefore creates
    // its files anew, and both trees are still there when compara reads them.
    c.projecte.prepara = [&] { fs::remove_all(e.desti); };
    c.par = bench::CostatDinsProces("zlib inflate + write", [&] { return InflaZlibIEscriu(e); });
    c.par.prepara = [&] { fs::remove_all(e.desti_zlib); };
    // Walks the package's entries and stops at the first file that differs or cannot be read in
    // either tree.
    c.compara = [&]() -> std::string {
        for (const auto& en : e.entrades) {
            const std::string d = bench::ComparaFitxers(e.desti / en.first, e.desti_zlib / en.first);
            if (!d.empty())
                return d;
        }
        return {};
    };
    bench::ExecutaComparacio(state, c);
}

BENCHMARK(BM_ExtreuContraZlib)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
