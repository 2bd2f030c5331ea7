// The programs as a distribution installs them: `cmake --install` of the
// build whose programs the tests run, into a staging folder (DESTDIR) under
// another prefix, and the programs run from there: they find their
// catalogues, tables and decoding layer where the installation put them;
// each library a program loads by name is declared in it as packaging tools
// read it; and a tool taken out alone says which file it misses and where it
// looked for it.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "dbf/prova_dbf_comu.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* PREFIX = "/opt/orvalis";

void Desa(const fs::path& cami, const std::string& contingut) { std::ofstream(cami, std::ios::binary) << contingut; }

// A grey image of 16 x 8 pixels.
std::string PGM()
{
    std::string pgm = "P5\n16 8\n255\n";
    for (int i = 0; i < 16 * 8; ++i)
        pgm += static_cast<char>(i * 7);
    return pgm;
}

// Reads `mida` bytes at `lloc` of a file into `desti`: false past its end.
bool Llegeix(std::ifstream& f, uint64_t lloc, void* desti, size_t mida)
{
    f.seekg(static_cast<std::streamoff>(lloc));
    return static_cast<bool>(f.read(static_cast<char*>(desti), static_cast<std::streamsize>(mida)));
}

// The payloads of a program's dlopen notes (SHT_NOTE sections, owner "FDO",
// type 0x407c0c0a), read note by note by their own sizes, as packaging tools
// read them.
std::vector<std::string> NotesDlopen(const fs::path& programa)
{
    std::vector<std::string> notes;
    std::ifstream f(programa, std::ios::binary);
    Elf64_Ehdr e;
    if (!Llegeix(f, 0, &e, sizeof e) || std::memcmp(e.e_ident, ELFMAG, SELFMAG) != 0 || e.e_ident[EI_CLASS] != ELFCLASS64) {
        ADD_FAILURE() << programa << " is no 64-bit ELF file";
        return notes;
    }
    for (size_t i = 0; i < e.e_shnum; ++i) {
        Elf64_Shdr s;
        if (!Llegeix(f, e.e_shoff + i * sizeof s, &s, sizeof s)) {
            ADD_FAILURE() << programa << ": a section header past the end";
            break;
        }
        std::string seccio(s.sh_type == SHT_NOTE ? s.sh_size : 0, '\0');
        if (s.sh_type != SHT_NOTE || !Llegeix(f, s.sh_offset, seccio.data(), seccio.size()))
            continue;
        for (size_t p = 0; p + sizeof(Elf64_Nhdr) <= seccio.size();) {
            Elf64_Nhdr n;
            std::memcpy(&n, seccio.data() + p, sizeof n);
            const size_t nom = p + sizeof n, desc = nom + ((n.n_namesz + 3) & ~size_t{3});
            const size_t seguent = desc + ((n.n_descsz + 3) & ~size_t{3});
            if (seguent > seccio.size()) {
                ADD_FAILURE() << programa << ": a note runs past its section";
                break;
            }
            if (n.n_type == 0x407c0c0a && n.n_namesz == 4 && seccio.compare(nom, 4, std::string("FDO\0", 4)) == 0)
                notes.push_back(std::string(seccio.c_str() + desc, strnlen(seccio.c_str() + desc, n.n_descsz)));
            p = seguent;
        }
    }
    return notes;
}

// What the programs' notes declare: for each program, its libraries as
// "feature soname", the payloads parsed by the system Python as the JSON of
// the convention they must be; none when one is not.
std::optional<std::map<std::string, std::multimap<std::string, std::string>>> Declarades(
    const std::vector<fs::path>& programes)
{
    std::vector<std::string> arguments{"-c",
                                       "import json, sys\n"
                                       "for a in sys.argv[1:]:\n"
                                       "    programa, nota = a.split('=', 1)\n"
                                       "    for o in json.loads(nota):\n"
                                       "        assert o['priority'] in ('required', 'recommended', 'suggested')\n"
                                       "        assert o['feature'] and o['description'] and o['soname']\n"
                                       "        for s in o['soname']:\n"
                                       "            print(programa, o['feature'], s)\n"};
    std::map<std::string, std::multimap<std::string, std::string>> declarades;
    for (const fs::path& programa : programes) {
        declarades[programa.filename().string()];
        for (const std::string& nota : NotesDlopen(programa))
            arguments.push_back(programa.filename().string() + "=" + nota);
    }
    const std::optional<std::string> sortida = ExecutaPython(arguments);
    if (!sortida)
        return std::nullopt;
    std::istringstream linies(*sortida);
    for (std::string programa, funcionalitat, soname; linies >> programa >> funcionalitat >> soname;)
        declarades[programa].emplace(funcionalitat, soname);
    return declarades;
}

class InstalacioEines : public SistemaProva {
protected:
    // The build whose programs the tests run, installed once for the suite.
    static void SetUpTestSuite()
    {
        char plantilla[] = "/tmp/vx_instalacio_XXXXXX";
        if (!mkdtemp(plantilla)) {
            error_ = "no staging folder";
            return;
        }
        staging_ = plantilla;
        const fs::path construccio = fs::path(DirectoriBinaris()).parent_path();
        const ResultatOrdre r = ExecutaOrdre(
            {"/usr/bin/env", "DESTDIR=" + staging_.string(), VX_CMAKE, "--install", construccio.string(), "--prefix", PREFIX});
        if (r.codi != 0)
            error_ = "cmake --install " + construccio.string() + " ended with " + std::to_string(r.codi) + ":\n" +
                     r.sortida + r.errors;
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        if (!staging_.empty())
            fs::remove_all(staging_, ec);
        staging_.clear();
        error_.clear();
    }
    void SetUp() override
    {
        SistemaProva::SetUp();
        ASSERT_EQ(error_, "");
    }

    static fs::path Instalat(const std::string& relatiu) { return staging_ / fs::path(PREFIX).relative_path() / relatiu; }
    static fs::path Programa(const std::string& nom) { return Instalat("bin") / nom; }

    static fs::path staging_;
    static std::string error_;
};

fs::path InstalacioEines::staging_;
std::string InstalacioEines::error_;

}  // namespace

TEST_F(InstalacioEines, TheInstalledProgramsFindTheirCataloguesTablesAndDecodingLayer)
{
    // Each file in its place: nothing but programs in bin.
    EXPECT_TRUE(fs::is_regular_file(Programa("inst_vx5")));
    EXPECT_TRUE(fs::is_regular_file(Instalat(VX_DADES_INSTALADES) / "general.DST"));
    EXPECT_TRUE(fs::is_regular_file(Instalat(VX_DADES_INSTALADES) / "o_geodes.dbf"));
    EXPECT_TRUE(fs::is_regular_file(Instalat(VX_BIBLIOTEQUES_INSTALADES) / "liblti_dsdk_cdll.so"));
    for (const fs::directory_entry& e : fs::directory_iterator(Instalat("bin")))
        EXPECT_EQ(access(e.path().c_str(), X_OK), 0) << e.path();

    const fs::path d = Arrel() / "dades";
    fs::create_directories(d);
    // The general catalogue's message, not its absence.
    ResultatOrdre r = ExecutaOrdre({Programa("bolca_dbf").string(), (d / "nohies.dbf").string()});
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(r.errors, "Cannot open " + (d / "nohies.dbf").string() + " file.\n");
    // The reference-system catalogue's tables.
    r = ExecutaOrdre({Programa("cataleg_sr").string(), "unitats", "EPSG:25831"});
    EXPECT_EQ(r.codi, 0) << r.errors;
    EXPECT_EQ(r.sortida, "m\n");
    // The decoding layer, on an image OpenJPEG wrote.
    REQUEREIX_EINA("opj_compress");
    Desa(d / "f.pgm", PGM());
    ASSERT_TRUE(Executa({"opj_compress", "-i", (d / "f.pgm").string(), "-o", (d / "f.jp2").string(), "-n", "2"}));
    r = ExecutaOrdre({Programa("converteix_raster").string(), "mides", (d / "f.jp2").string()});
    EXPECT_EQ(r.codi, 0) << r.errors;
    EXPECT_EQ(r.sortida, "16 8 1 0 0\n");
}

TEST_F(InstalacioEines, AToolCopiedAloneSaysWhichCatalogueItMissesAndWhere)
{
    const fs::path sola = Arrel() / "sola";
    fs::create_directories(sola / "bin");
    fs::copy_file(Programa("bolca_dbf"), sola / "bin" / "bolca_dbf");
    TaulaProva t;
    t.camps = {{"NOM", 'C', 10}};
    t.registres = {"Lorca     "};
    Desa(Arrel() / "t.dbf", t.Bytes());

    const ResultatOrdre r = ExecutaOrdre({(sola / "bin" / "bolca_dbf").string(), (Arrel() / "t.dbf").string()});
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(r.sortida, "");
    EXPECT_EQ(r.errors, "ERROR: Cannot find the message catalogue general.DST, which the program needs. It was "
                        "looked for at:\n  " +
                            (sola / "bin" / "general.DST").string() + "\n  " +
                            (sola / "bin" / VX_DADES_RELATIVES / "general.DST").lexically_normal().string() +
                            "\nInstall the program with its catalogues (cmake --install), or put the catalogue "
                            "files beside it.\n");
}

TEST_F(InstalacioEines, AToolWithoutTheDecodingLayerSaysWhereItLookedForIt)
{
    REQUEREIX_EINA("opj_compress");
    const fs::path sola = Arrel() / "sola";
    fs::create_directories(sola / "bin");
    fs::copy_file(Programa("converteix_raster"), sola / "bin" / "converteix_raster");
    for (const fs::directory_entry& e : fs::directory_iterator(Instalat(VX_DADES_INSTALADES)))
        if (e.path().stem() == "general")
            fs::copy_file(e.path(), sola / "bin" / e.path().filename());
    Desa(Arrel() / "f.pgm", PGM());
    ASSERT_TRUE(Executa({"opj_compress", "-i", (Arrel() / "f.pgm").string(), "-o", (Arrel() / "f.jp2").string(), "-n", "2"}));

    const ResultatOrdre r =
        ExecutaOrdre({(sola / "bin" / "converteix_raster").string(), "mides", (Arrel() / "f.jp2").string()});
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(r.sortida, "");
    EXPECT_EQ(r.errors, "Cannot open lti_dsdk_cdll.dll file.\nCannot find liblti_dsdk_cdll.so, the layer that "
                        "decodes JPEG 2000 images. It was looked for at:\n  " +
                            (sola / "bin" / "liblti_dsdk_cdll.so").string() + "\n  " +
                            (sola / "bin" / VX_BIBLIOTEQUES_RELATIVES / "liblti_dsdk_cdll.so").lexically_normal().string() +
                            "\nInstall the programs with it (cmake --install), or put the file at one of those "
                            "places.\n");
}

// What a program loads by name as it works (the loader's own report,
// LD_DEBUG=files) is declared in it; and every library declared can be
// loaded by that name here.
TEST_F(InstalacioEines, EachLibraryAProgramLoadsByNameIsDeclaredInIt)
{
    std::vector<fs::path> programes;
    for (const fs::directory_entry& e : fs::directory_iterator(Instalat("bin")))
        programes.push_back(e.path());
    const auto declarades = Declarades(programes);
    ASSERT_TRUE(declarades) << "a dlopen note is not valid JSON of the convention";

    const fs::path d = Arrel() / "dades";
    fs::create_directories(d);
    Desa(d / "f.pgm", PGM());
    Desa(d / "s.rel", "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=EPSG:25831\r\n");
    struct Feina {
        std::string programa;
        std::vector<std::string> arguments;
        std::string entrada;
        std::string funcionalitat;  // the library the work loads, as declared
    };
    const std::vector<Feina> feines = {
        {"converteix_raster", {"escriu", "jpeg", (d / "f.jpg").string(), (d / "f.pgm").string()}, "", "jpeg"},
        {"converteix_raster", {"escriu", "png", (d / "f.png").string(), (d / "f.pgm").string()}, "", "png"},
        {"mesura_elipsoide", {(d / "s.rel").string(), "-g"}, "0 0 1 0\n", "proj"},
        // The bootstrap package is unpacked before the empty destination is refused.
        {"inst_vx5", {"/DT="}, "", "zlib"},
    };
    // The loader names each object a dlopen loads, and who asked: the
    // sanitizers' runtime asks in the program's stead.
    const std::regex carregada(R"(file=([^ /]+) \[0\];\s+dynamically loaded by (\S+))");
    for (const Feina& f : feines) {
        SCOPED_TRACE(f.programa + " " + f.funcionalitat);
        const fs::path programa = Programa(f.programa);
        std::vector<std::string> arguments{"/usr/bin/env", "LD_DEBUG=files", programa.string()};
        arguments.insert(arguments.end(), f.arguments.begin(), f.arguments.end());
        const ResultatOrdre r = ExecutaOrdre(arguments, f.entrada);
        const std::multimap<std::string, std::string>& seves = declarades->at(f.programa);
        bool feta = false;
        for (std::sregex_iterator i(r.errors.begin(), r.errors.end(), carregada), fi; i != fi; ++i) {
            const std::string objecte = (*i)[1], qui = (*i)[2];
            if (qui != programa.string() && qui.find("/libasan.so") == std::string::npos &&
                qui.find("/libubsan.so") == std::string::npos)
                continue;
            bool declarada = false;
            for (const auto& [funcionalitat, soname] : seves) {
                declarada = declarada || soname == objecte;
                feta = feta || (funcionalitat == f.funcionalitat && soname == objecte);
            }
            EXPECT_TRUE(declarada) << f.programa << " loads " << objecte << ", which it does not declare";
        }
        EXPECT_TRUE(feta) << f.programa << " did not load what it declares for " << f.funcionalitat << ":\n"
                          << r.errors.substr(0, 4000);
    }

    // Each library declared can be loaded by its name here.
    std::set<std::string> funcionalitats, sonames;
    for (const auto& [programa, seves] : *declarades) {
        for (const auto& [funcionalitat, soname] : seves) {
            funcionalitats.insert(funcionalitat);
            sonames.insert(soname);
        }
    }
    for (const std::string& soname : sonames) {
        void* b = dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL);
        EXPECT_NE(b, nullptr) << soname << ": " << dlerror();
        if (b)
            dlclose(b);
    }
    EXPECT_EQ(funcionalitats, (std::set<std::string>{"curl", "jpeg", "png", "proj", "zlib"}));
}
