// What a tool's run that reads one file does to the system around it, seen
// from outside through strace: no folder watched, nothing made durable but
// the file it writes, sistema.ini read and left as it stood, and no
// catalogue of a language the run does not speak opened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "dbf/prova_dbf_comu.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

namespace {

struct CasArrencada {
    std::string eina;
    std::vector<std::string> arguments;  // after the tool, with {d} for the fixtures' folder
    std::string sortida;                 // what the output begins with
    int codi = 0;
    bool escriu = false;  // it writes a file, made durable as every replacement is
};

void Desa(const fs::path& cami, const std::string& contingut)
{
    std::ofstream(cami, std::ios::binary) << contingut;
}

std::string Substitueix(std::string text, const std::string& carpeta)
{
    const size_t lloc = text.find("{d}");
    if (lloc != std::string::npos)
        text.replace(lloc, 3, carpeta);
    return text;
}

// The sanitizers' leak check cannot run under a tracer: off while this lives.
class SenseComprovacioFuites {
public:
    SenseComprovacioFuites()
    {
        const char* opcions = std::getenv("ASAN_OPTIONS");
        abans_ = opcions ? opcions : "";
        setenv("ASAN_OPTIONS", (abans_ + (abans_.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    }
    ~SenseComprovacioFuites()
    {
        if (abans_.empty())
            unsetenv("ASAN_OPTIONS");
        else
            setenv("ASAN_OPTIONS", abans_.c_str(), 1);
    }
    SenseComprovacioFuites(const SenseComprovacioFuites&) = delete;
    SenseComprovacioFuites& operator=(const SenseComprovacioFuites&) = delete;

private:
    std::string abans_;
};

class ArrencadaEina : public SistemaProva {};

}  // namespace

TEST_F(ArrencadaEina, ARunThatReadsOneFileWatchesNoFolderAndLeavesTheSystemAlone)
{
    REQUEREIX_EINA("strace");
    const fs::path d = Arrel() / "dades";
    fs::create_directories(d);
    Desa(d / "pixel.pnm", std::string("P5\n1 1\n255\n\x80", 12));
    TaulaProva t;
    t.camps = {{"NOM", 'C', 10}};
    t.registres = {"Lorca     "};
    Desa(d / "taula.dbf", t.Bytes());

    const std::vector<CasArrencada> casos = {
        {"converteix_raster", {"escriu", "jpeg", "{d}/pixel.jpg", "{d}/pixel.pnm"}, "", 0, true},
        {"converteix_raster", {"mides", "{d}/pixel.jpg"}, "1 1 1 "},
        {"bolca_dbf", {"{d}/taula.dbf"}, "camps 1 registres 1 "},
        {"cataleg_sr", {"oficial", "EPSG:25831"}, ""},
        {"geometria", {"punts", "0", "0", "1", "1"}, "0 0 1 0 1\n"},
        // A message shown: the English texts alone are read.
        {"converteix_raster", {"mides", "{d}/absent.jpg"}, "", 1},
    };
    // The system as an earlier run left it (a tool makes none).
    const std::string bin = DirectoriBinaris();
    DonaArrelSistema();
    const fs::path ini = Arrel() / "sistema.ini";
    struct stat abans {};
    ASSERT_EQ(stat(ini.c_str(), &abans), 0);

    const SenseComprovacioFuites sense_fuites;
    for (const CasArrencada& c : casos) {
        // A traced run that hangs is ended.
        std::vector<std::string> ordre = {
            "timeout", "120", "strace", "-f", "-qq", "-o", (Arrel() / "traca.txt").string(), "-e",
            "trace=%file,%desc,inotify_init1,inotify_add_watch,fsync,fdatasync,syncfs", bin + "/" + c.eina};
        for (const std::string& a : c.arguments)
            ordre.push_back(Substitueix(a, d.string()));
        SCOPED_TRACE(c.eina + " " + ordre.back());
        const ResultatOrdre r = ExecutaOrdre(ordre);
        EXPECT_EQ(r.codi, c.codi) << r.errors;
        EXPECT_EQ(r.sortida.rfind(c.sortida, 0), 0u) << r.sortida;
        std::ifstream f(Arrel() / "traca.txt");
        int crides = 0;
        for (std::string linia; std::getline(f, linia); ++crides) {
            EXPECT_EQ(linia.find("inotify_add_watch("), std::string::npos) << linia;
            if (!c.escriu) {
                EXPECT_EQ(linia.find("sync("), std::string::npos) << linia;
            }
            const bool sistema = linia.find("sistema.ini") != std::string::npos;
            for (const char* escriptura : {"O_WRONLY", "O_RDWR", "O_CREAT", "rename", "unlink"})
                EXPECT_FALSE(sistema && linia.find(escriptura) != std::string::npos) << linia;
            // The tools speak English: neither Catalan nor Spanish texts are read.
            for (const char* altre : {".stb\"", ".sca\"", ".ses\""})
                EXPECT_EQ(linia.find(altre), std::string::npos) << linia;
        }
        EXPECT_GT(crides, 0) << "strace wrote nothing";
    }
    struct stat despres {};
    ASSERT_EQ(stat(ini.c_str(), &despres), 0);
    EXPECT_EQ(despres.st_ino, abans.st_ino);
    EXPECT_EQ(despres.st_mtim.tv_sec, abans.st_mtim.tv_sec);
    EXPECT_EQ(despres.st_mtim.tv_nsec, abans.st_mtim.tv_nsec);
}

// A run in a system made before looks at each special folder at most once
// (one or two calls, as the C library makes a look) and makes or changes
// nothing there: it is there already, and a tool only reads.
TEST_F(ArrencadaEina, ALaterRunLooksAtEachSpecialFolderOnce)
{
    REQUEREIX_EINA("strace");
    const std::string bin = DirectoriBinaris();
    DonaArrelSistema();
    const fs::path traca = Arrel() / "traca.txt";
    {
        const SenseComprovacioFuites sense_fuites;
        const ResultatOrdre r = ExecutaOrdre({"timeout", "120", "strace", "-f", "-qq", "-o", traca.string(), "-e",
                                              "trace=%file,%desc", bin + "/cataleg_sr", "oficial", "EPSG:25831"});
        ASSERT_EQ(r.codi, 0) << r.errors;
    }
    std::vector<std::string> linies;
    std::ifstream f(traca);
    for (std::string linia; std::getline(f, linia);)
        linies.push_back(linia);
    ASSERT_FALSE(linies.empty()) << "strace wrote nothing";
    for (const char* clau : {CLAU_CARPETA_WINDOWS, CLAU_CARPETA_SISTEMA, CLAU_PROGRAMES_TOTS_USUARIS,
                             CLAU_ESCRIPTORI_TOTS_USUARIS, CLAU_PROGRAMES_USUARI, CLAU_ESCRIPTORI_USUARI}) {
        const std::string cami = NomProgramaALinux(LlegeixValorSistema(SECCIO_SISTEMA_CARPETES, clau, ""));
        ASSERT_TRUE(fs::is_directory(cami)) << clau;
        int vegades = 0;
        for (const std::string& linia : linies) {
            if (linia.find("\"" + cami + "\"") == std::string::npos)
                continue;
            ++vegades;
            for (const char* canvi : {"mkdir", "O_CREAT", "O_WRONLY", "O_RDWR", "rename", "unlink", "rmdir", "chmod",
                                      "chown", "utime"})
                EXPECT_EQ(linia.find(canvi), std::string::npos) << linia;
        }
        EXPECT_LE(vegades, 2) << cami;
    }
}

// The tools that may solve geodesics load PROJ, and the thirty libraries
// behind it, at the first one: a task that solves none never maps it. When it
// cannot be loaded, a length is refused with the reason.
TEST_F(ArrencadaEina, PROJIsLoadedOnlyForAGeodesic)
{
    const std::string bin = DirectoriBinaris();
    struct CasProj {
        std::vector<std::string> ordre;
        std::string entrada;
        bool proj;
    };
    const std::vector<CasProj> casos = {
        {{"transforma_punts", "EPSG:25831"}, "3 41\n", false},
        {{"mesura_elipsoide", "EPSG:25831", "-a"}, "0 0\n1 0\n1 1\n", false},
        {{"mesura_elipsoide", "EPSG:25831", "-g"}, "2 41 3 42\n", true},
    };
    // The shared objects the loader maps, as LD_DEBUG=files names them
    // ("file=NAME [0];").
    std::string nom_proj;
    for (const CasProj& c : casos) {
        std::vector<std::string> ordre = {"env", "LD_DEBUG=files", bin + "/" + c.ordre[0]};
        ordre.insert(ordre.end(), c.ordre.begin() + 1, c.ordre.end());
        SCOPED_TRACE(c.ordre[0] + " " + c.ordre.back());
        const ResultatOrdre r = ExecutaOrdre(ordre, c.entrada);
        ASSERT_EQ(r.codi, 0) << r.errors;
        EXPECT_FALSE(r.sortida.empty());
        const size_t lloc = r.errors.find("file=libproj");
        EXPECT_EQ(lloc != std::string::npos, c.proj) << r.errors;
        if (lloc != std::string::npos)
            nom_proj = r.errors.substr(lloc + 5, r.errors.find(' ', lloc) - lloc - 5);
    }
    ASSERT_FALSE(nom_proj.empty());

    // A folder searched first holds a file of that name that is no library.
    const fs::path falsa = Arrel() / "falsa";
    fs::create_directories(falsa);
    Desa(falsa / nom_proj, "no library");
    const ResultatOrdre r = ExecutaOrdre({"env", "LD_LIBRARY_PATH=" + falsa.string(), bin + "/mesura_elipsoide",
                                          "EPSG:25831", "-g"},
                                         "2 41 3 42\n");
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(r.sortida, "");
    EXPECT_NE(r.errors.find("Cannot load " + nom_proj), std::string::npos) << r.errors;
}

// libpng, zlib and libjpeg are loaded at their first use: a run that reads a
// table maps none of them (nor binds their symbols at start); a PNG maps
// libpng, and zlib with it, but not libjpeg; a JPEG maps the system's shared
// libjpeg (which its updates reach) and neither of the others. When a library
// cannot be loaded, its images are refused with the reason and nothing is
// written, and a run that needs none of it works as before.
TEST_F(ArrencadaEina, ImageLibrariesAreLoadedOnlyForTheirImages)
{
    REQUEREIX_EINA("pngtopnm");
    const std::string bin = DirectoriBinaris();
    const fs::path d = Arrel() / "dades";
    fs::create_directories(d);
    Desa(d / "pixel.pnm", std::string("P6\n1 1\n255\n\x80\x40\x20", 14));
    TaulaProva t;
    t.camps = {{"NOM", 'C', 10}};
    t.registres = {"Lorca     "};
    Desa(d / "taula.dbf", t.Bytes());
    struct CasBiblioteques {
        std::vector<std::string> ordre;  // with {d} for the fixtures' folder
        bool png;
        bool jpeg;  // the system's libjpeg is mapped
    };
    const std::vector<CasBiblioteques> casos = {
        {{"converteix_raster", "escriu", "jpeg", "{d}/pixel.jpg", "{d}/pixel.pnm"}, false, true},
        {{"converteix_raster", "mides", "{d}/pixel.jpg"}, false, true},
        {{"bolca_dbf", "{d}/taula.dbf"}, false, false},
        {{"converteix_raster", "escriu", "png", "{d}/pixel.png", "{d}/pixel.pnm"}, true, false},
        {{"converteix_raster", "mides", "{d}/pixel.png"}, true, false},
    };
    std::string nom_png, nom_jpeg;
    for (const CasBiblioteques& c : casos) {
        std::vector<std::string> ordre = {"env", "LD_DEBUG=files", bin + "/" + c.ordre[0]};
        for (size_t i = 1; i < c.ordre.size(); ++i)
            ordre.push_back(Substitueix(c.ordre[i], d.string()));
        SCOPED_TRACE(c.ordre[0] + " " + c.ordre[1] + " " + c.ordre.back());
        const ResultatOrdre r = ExecutaOrdre(ordre);
        ASSERT_EQ(r.codi, 0) << r.errors;
        const size_t lloc = r.errors.find("file=libpng");
        EXPECT_EQ(lloc != std::string::npos, c.png) << r.errors;
        EXPECT_EQ(r.errors.find("file=libz.") != std::string::npos, c.png) << r.errors;
        const size_t lloc_jpeg = r.errors.find("file=libjpeg.so");
        EXPECT_EQ(lloc_jpeg != std::string::npos, c.jpeg) << r.errors;
        if (lloc != std::string::npos)
            nom_png = r.errors.substr(lloc + 5, r.errors.find(' ', lloc) - lloc - 5);
        if (lloc_jpeg != std::string::npos)
            nom_jpeg = r.errors.substr(lloc_jpeg + 5, r.errors.find(' ', lloc_jpeg) - lloc_jpeg - 5);
    }
    ASSERT_FALSE(nom_png.empty());
    ASSERT_FALSE(nom_jpeg.empty());
    EXPECT_EQ(ExecutaOrdre({"pngtopnm", (d / "pixel.png").string()}).sortida,
              std::string("P6\n1 1\n255\n\x80\x40\x20", 14));

    // A folder searched first holds a file of that name that is no library.
    const fs::path falsa = Arrel() / "falsa";
    fs::create_directories(falsa);
    Desa(falsa / nom_png, "no library");
    const std::string entorn = "LD_LIBRARY_PATH=" + falsa.string();
    ResultatOrdre r = ExecutaOrdre({"env", entorn, bin + "/converteix_raster", "escriu", "png",
                                    (d / "nou.png").string(), (d / "pixel.pnm").string()});
    EXPECT_EQ(r.codi, 1);
    EXPECT_NE(r.errors.find("Cannot load " + nom_png), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists(d / "nou.png"));
    r = ExecutaOrdre({"env", entorn, bin + "/converteix_raster", "mides", (d / "pixel.png").string()});
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(r.sortida, "");
    EXPECT_NE(r.errors.find("Cannot load " + nom_png), std::string::npos) << r.errors;
    // A JPEG needs none of it.
    r = ExecutaOrdre({"env", entorn, bin + "/converteix_raster", "mides", (d / "pixel.jpg").string()});
    EXPECT_EQ(r.codi, 0) << r.errors;

    // The same for libjpeg: a JPEG is refused, read or written; a table needs
    // none of it.
    const fs::path falsa_jpeg = Arrel() / "falsa_jpeg";
    fs::create_directories(falsa_jpeg);
    Desa(falsa_jpeg / nom_jpeg, "no library");
    const std::string entorn_jpeg = "LD_LIBRARY_PATH=" + falsa_jpeg.string();
    r = ExecutaOrdre({"env", entorn_jpeg, bin + "/converteix_raster", "escriu", "jpeg", (d / "nou.jpg").string(),
                      (d / "pixel.pnm").string()});
    EXPECT_EQ(r.codi, 1);
    EXPECT_NE(r.errors.find("Cannot load " + nom_jpeg), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists(d / "nou.jpg"));
    r = ExecutaOrdre({"env", entorn_jpeg, bin + "/converteix_raster", "mides", (d / "pixel.jpg").string()});
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(r.sortida, "");
    EXPECT_NE(r.errors.find("Cannot load " + nom_jpeg), std::string::npos) << r.errors;
    r = ExecutaOrdre({"env", entorn_jpeg, bin + "/bolca_dbf", (d / "taula.dbf").string()});
    EXPECT_EQ(r.codi, 0) << r.errors;
    EXPECT_NE(r.sortida.find("Lorca"), std::string::npos) << r.sortida;
}
