// Installing many small files on disk as a user does: inst_vx5 run
// unattended on a package of 2,000 and of 20,000 small deflated entries in
// 20 folders (40 and 400 in the build's quick run), a fresh system root each
// run as scripts/executa.sh runs it, against `unzip` of a zip of the same
// files followed by `sync` (the installer makes what it writes durable, unzip
// does not). Both are processes; their processor seconds are reported beside
// the wall time, and every file of the package must come out the same on
// both sides. The files go under TMPDIR (a disk, not tmpfs, for the figure
// that counts).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "comu_bench.h"

namespace fs = std::filesystem;

namespace {

constexpr int CARPETES = 20;

struct Entorn : bench::CarpetaBench {
    std::map<int, bool> fets;  // packages made, by size
    fs::path Arbre(int n) const { return arrel / ("arbre" + std::to_string(n)); }
    fs::path Paquet(int n) const { return arrel / ("paquet" + std::to_string(n) + ".vxz"); }
    fs::path Zip(int n) const { return arrel / ("paquet" + std::to_string(n) + ".zip"); }
};

std::string Eina(const char* nom) { return std::string(VX_BIN_DIR) + "/" + nom; }

Entorn& DonaEntorn()
{
    static Entorn e;
    if (e.arrel.empty()) {
        std::string plantilla = (fs::temp_directory_path() / "vx_bench_XXXXXX").string();
        e.arrel = mkdtemp(plantilla.data());
    }
    return e;
}

std::string Contingut(int i)
{
    std::string text;
    for (int j = 0; j < 8; ++j)
        text += "linia " + std::to_string(j) + " del fitxer " + std::to_string(i) + "\n";
    return text;
}

// The files as a tree, and the tree as a package (with the installer's
// stamp, dated as the installer so that it accepts the package) and as a
// zip; false when either could not be made.
bool PreparaPaquets(int n)
{
    Entorn& e = DonaEntorn();
    if (e.fets.count(n))
        return e.fets[n];
    const fs::path arbre = e.Arbre(n);
    for (int i = 0; i < n; ++i) {
        const fs::path carpeta = arbre / ("c" + std::to_string(i % CARPETES));
        fs::create_directories(carpeta);
        std::ofstream(carpeta / ("fitxer" + std::to_string(i) + ".txt"), std::ios::binary) << Contingut(i);
    }
    std::ofstream(arbre / "INST_VX3.000").close();
    std::error_code ec;
    fs::last_write_time(arbre / "INST_VX3.000", fs::last_write_time(Eina("inst_vx5"), ec), ec);
    bool be = !ec && bench::ExecutaSenseSortida({Eina("empaqueta_vxz"), e.Paquet(n).string(), arbre.string()}) == 0;
    const fs::path actual = fs::current_path();
    fs::current_path(arbre);
    be = be && bench::ExecutaSenseSortida({"zip", "-q", "-r", "-6", e.Zip(n).string(), "."}) == 0;
    fs::current_path(actual);
    return e.fets[n] = be;
}

// Empty when every file of the tree (but the stamp) is in the folder with
// the same bytes, else the first that is not.
std::string ComparaArbre(const fs::path& arbre, const fs::path& carpeta)
{
    for (const fs::directory_entry& f : fs::recursive_directory_iterator(arbre)) {
        if (!f.is_regular_file() || f.path().filename() == "INST_VX3.000")
            continue;
        const fs::path relatiu = fs::relative(f.path(), arbre);
        const auto a = bench::BytesFitxer(f.path()), b = bench::BytesFitxer(carpeta / relatiu);
        if (!b)
            return (carpeta / relatiu).string() + " is missing";
        if (a != b)
            return (carpeta / relatiu).string() + " differs";
    }
    return {};
}

void BM_InstallaContraUnzip(benchmark::State& state)
{
    const int n = bench::MidaBench(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)) / 50);
    if (!PreparaPaquets(n)) {
        state.SkipWithError("the package or the zip could not be made");
        return;
    }
    Entorn& e = DonaEntorn();
    const fs::path sistema = e.arrel / "sistema", desti_unzip = e.arrel / "unzip";
    bench::Comparacio c;
    c.obra = "install " + std::to_string(n) + " small files";
    c.projecte = bench::CostatProces("inst_vx5", {Eina("inst_vx5"), "/DT=c:\\Orvalis", "Z:" + e.Paquet(n).string()});
    c.projecte.prepara = [&] {
        fs::remove_all(sistema);
        setenv("ORVALIS_SISTEMA", sistema.c_str(), 1);
        setenv("ORVALIS_IU", "defecte", 1);
        unsetenv("ORVALIS_TRANSCRIPCIO");
    };
    c.par.nom = "unzip + sync";
    c.par.prepara = [&] { fs::remove_all(desti_unzip); };
    c.par.executa = [&] {
        return bench::Seguides(bench::MesuraExecucioIMemoria({"unzip", "-q", "-o", e.Zip(n).string(), "-d",
                                                              desti_unzip.string()},
                                                             "/dev/null"),
                               bench::MesuraExecucioIMemoria({"sync"}, "/dev/null"));
    };
    c.compara = [&] {
        std::string d = ComparaArbre(e.Arbre(n), sistema / "drive_c" / "Orvalis");
        return d.empty() ? ComparaArbre(e.Arbre(n), desti_unzip) : d;
    };
    bench::ExecutaComparacio(state, c);
}

BENCHMARK(BM_InstallaContraUnzip)->Arg(2000)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
