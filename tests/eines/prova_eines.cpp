// Every command-line tool as a user meets it: --help and -h print the usage
// and end with 0; a usage error says first what was wrong, then prints the
// usage and ends with 2, writing nothing; and a real job runs on files whose
// names have accents.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "dbf/prova_dbf_comu.h"
#include "dbf/tipusrst.h"
#include "plataforma/noms.h"

namespace fs = std::filesystem;

namespace {

// A job: its arguments and input, what its output holds, and the file it
// writes ("" for none) with the bytes that file begins with.
struct Feina {
    // What follows the program's path on the command line; ProvaEina::Eina puts the path itself in
    // front.
    std::vector<std::string> arguments;
    // Bytes given to the tool as its input, which may be binary: the raster_img job sends 16
    // bytes, two doubles.
    std::string entrada;
    // A piece of text looked for anywhere in what the tool prints, so a job can check the telling
    // part of a longer answer. Empty is stricter: the tool must then print nothing at all.
    std::string sortida;
    std::string fitxer;
    // Compared with just as many bytes from the start of the file, so "BM" checks two bytes and
    // says nothing of the rest. With an empty fitxer it is not looked at.
    std::string inici_fitxer;
};

// One row for each tool. The test runs us_erroni before it calls feina, so a wrong command line
// meets none of the fixtures, and the names in it are relative to the empty folder it runs in.
struct CasEina {
    std::string eina;
    std::vector<std::string> us_erroni;        // a usage error, run in a folder of its own
    std::function<Feina(const fs::path&)> feina;  // writes its fixtures under the folder
};

// Shown by its tool's name in the tests' listing.
void PrintTo(const CasEina& c, std::ostream* os) { *os << c.eina; }

// Writes the bytes as they are, replacing a file already there. The folder must exist, since a
// stream makes none. A literal passed here becomes a std::string that ends at its first NUL, so
// content with NUL bytes has to come as a std::string built with its length.
void Desa(const fs::path& cami, const std::string& contingut)
{
    // The stream is a temporary: it is flushed and closed at the end of this statement, so a tool
    // started next finds the whole content.
    std::ofstream(cami, std::ios::binary) << contingut;
}

// The eight bytes of a double, lowest first, whatever the byte order of the machine. For example
// 1.0 has the bits 0x3FF0000000000000 and gives six zero bytes, then F0 and 3F.
std::string DoubleLE(double v)
{
    // Copying the bytes is the defined way to see a double as an integer; reading it through a
    // pointer of another type would not be.
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::string s;
    // Step i shifts byte i down to the lowest place and the cast drops the rest, so the order
    // comes from the arithmetic and not from memory.
    for (int i = 0; i < 8; ++i)
        s += static_cast<char>(bits >> (8 * i));
    return s;
}

// The 32-bit counterpart of DoubleLE: 4096, which is 0x1000, becomes the bytes 00 10 00 00.
std::string Enter32LE(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(v >> (8 * i));
    return s;
}

// A table of the towns of a region and their people.
void TaulaPoblacions(const fs::path& cami)
{
    // A row is its cells run together without separators, so the spaces count: "Lorca" is padded
    // to the 10 characters of NOM and 95000 is set to the right in the 8 of HAB, 18 characters in
    // all. Several expected outputs rest on these two rows: the minimum 95000, the maximum 218000
    // and the names Lorca and Cartagena.
    TaulaProva t;
    t.camps = {{"NOM", 'C', 10}, {"HAB", 'N', 8}};
    t.registres = {"Lorca        95000", "Cartagena   218000"};
    Desa(cami, t.Bytes());
}

// A REL whose horizontal system is given by its official identifier.
void RelSistema(const fs::path& cami)
{
    // One section with one key is enough for the tools that take a REL as their reference system.
    // The section and key are the ones that the RelWithoutASystemIsNamed case expects a refusal to
    // mention when they are absent.
    Desa(cami, "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=EPSG:25831\r\n");
}

// Built on the first call and kept, so the parameterized suite and TheTableHoldsEveryTool read the
// same rows whichever asks first. Building the table touches no file: the lambdas write their
// fixtures when a test calls them.
const std::vector<CasEina>& Casos()
{
    static const std::vector<CasEina> casos = {
        {"bandes", {"crea-rel", "a.rel", "-x"},
         [](const fs::path& d) {
             // The image is just a name here, since the job makes no such file before the run. The
             // output is the REL, text that opens with a section, hence the "[" looked for at its
             // start.
             return Feina{{"crea-rel", (d / "Àrea.rel").string(), (d / "Àrea.img").string(), "2", "3", "1", "0",
                           "200", "0", "300"},
                          "", "", (d / "Àrea.rel").string(), "["};
         }},
        {"bd4", {"minmax"},
         [](const fs::path& d) {
             // The fixture has the accent in its own name as well as in the folder's, so both
             // parts of the path must come through unharmed.
             TaulaPoblacions(d / "Múrcia.dbf");
             // The expected text starts with a tab, so whatever the line holds before the two
             // values is left unchecked. 95000 and 218000 are the HAB cells of the two rows.
             return Feina{{"minmax", (d / "Múrcia.dbf").string(), "HAB"}, "", "\t95000\t218000\n", "", ""};
         }},
        {"bolca_dbf", {"--rel", "--xyz"},
         [](const fs::path& d) {
             // Two fields, NOM and HAB, and two rows give the "camps 2 registres 2 " expected
             // below.
             TaulaPoblacions(d / "Múrcia.dbf");
             return Feina{{(d / "Múrcia.dbf").string()}, "", "camps 2 registres 2 ", "", ""};
         }},
        {"cataleg_sr", {"propietat", "EPSG:25831"},
         [](const fs::path& d) {
             // The two values set here come back in the answer joined by a tab: EPSG:25831 and m.
             Desa(d / "Paràmetres.par", "[Metrica]\r\nRefSystem=EPSG:25831\r\nRefUnits=m\r\n");
             return Feina{{"defecte", (d / "Paràmetres.par").string()}, "", "EPSG:25831\tm\n", "", ""};
         }},
        {"consulta_cgi", {"--variable"},
         [](const fs::path&) { return Feina{{"ciutat=Múrcia&n=1"}, "", "ciutat\tMúrcia\nn\t1\nfi\n", "", ""}; }},
        {"converteix_raster", {"escriu", "bmp", "-o", "entrada.pnm"},
         [](const fs::path& d) {
             // A binary grey image of 2 x 1 cells: 11 bytes of header and the two cells 0x10 and
             // 0x20 make the 13 given as length.
             Desa(d / "Àger.pnm", std::string("P5\n2 1\n255\n\x10\x20", 13));
             // A BMP file begins with the letters BM, so two bytes are enough to tell that the
             // target was written in the format asked for.
             return Feina{{"escriu", "bmp", (d / "Àger.bmp").string(), (d / "Àger.pnm").string()},
                          "", "", (d / "Àger.bmp").string(), "BM"};
         }},
        {"edita_dbf", {"ordena", "t.dbf", "0", "--sortida", "-o"},
         [](const fs::path& d) {
             TaulaPoblacions(d / "Múrcia.dbf");
             return Feina{{"cerca", (d / "Múrcia.dbf").string(), "NOM", "Cartagena"}, "", "1\n", "", ""};
         }},
        {"empaqueta_vxz", {"paquet.vxz"},
         [](const fs::path& d) {
             // Both the packed file and the package get accented names, because the tool has to
             // open one and create the other.
             Desa(d / "fitxer_é.txt", "dades");
             return Feina{{(d / "Paquet à.vxz").string(), (d / "fitxer_é.txt").string()}, "", "",
                          (d / "Paquet à.vxz").string(), "VXZ"};
         }},
        {"genera_cataleg_sr", {"-o", "x.tsv"},
         [](const fs::path& d) {
             // The first line of the text declares a field as name, type and width, and the next
             // is a row. The table made from it takes the source's name with "o_" before it, so
             // the accent must survive into an output name the tool composes itself.
             Desa(d / "Sèrie.tsv", "NOM:C:10\nÀger\n");
             return Feina{{d.string(), (d / "Sèrie.tsv").string()}, "", "", (d / "o_Sèrie.dbf").string(), "\x03"};
         }},
        {"geometria", {"punts", "1"},
         [](const fs::path& d) {
             // The vertices go to the tool as raw doubles, x then y, with nothing between them.
             std::string quadrat;
             // The first corner is repeated to close the ring, so the square has 5 vertices and
             // the file 5 x 16 = 80 bytes. The 5 among the job's arguments must follow this count
             // if the shape changes.
             for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}})
                 quadrat += DoubleLE(x) + DoubleLE(y);
             Desa(d / "Vèrtexs.bin", quadrat);
             // One point in the middle of the square and one well outside, away from the edges, so
             // the answers 1 and 0 do not hang on how a border point is treated.
             Desa(d / "Punts à.txt", "5 5\n20 20\n");
             return Feina{{"punt-poligon", "0", "5", "--vertexs", (d / "Vèrtexs.bin").string(), "--punts",
                           (d / "Punts à.txt").string()},
                          "", "1\n0\n", "", ""};
         }},
        {"mesura_elipsoide", {"EPSG:25831", "-x"},
         [](const fs::path& d) {
             // The tool takes the reference system from this file instead of from an identifier on
             // the command line, which lets the job put an accent in a file name.
             RelSistema(d / "Sistemà.rel");
             // The input goes from longitude 0 to longitude 1 along the equator. With the
             // semi-major axis 6378137 of this system's ellipsoid, one degree is 6378137 x pi /
             // 180 = 111319.49 metres, the beginning of the expected figure.
             return Feina{{(d / "Sistemà.rel").string(), "-g"}, "0 0 1 0\n", "111319.49", "", ""};
         }},
        {"metadades", {"doc"},
         [](const fs::path& d) {
             // Àger.jpg is never made: its name serves to derive that of the world file, Àger.JGW,
             // which is then expected both in the printed "fitxer=" line and on disk.
             return Feina{{"mon-escriu", (d / "Àger.jpg").string(), "0", "10", "1", "1"}, "",
                          "fitxer=" + (d / "Àger.JGW").string() + "\n", (d / "Àger.JGW").string(), " "};
         }},
        {"raster_img", {"escriu", "-o", "1", "1", "1"},
         [](const fs::path& d) {
             // Two columns, one row and cell code 1, a byte: the 16 bytes of input, the doubles 1
             // and 2, end as the two bytes 01 02 in the image. The empty output means that writing
             // must print nothing.
             return Feina{{"escriu", (d / "Àrea.img").string(), "2", "1", "1"}, DoubleLE(1) + DoubleLE(2), "",
                          (d / "Àrea.img").string(), "\x01\x02"};
         }},
        {"remostreja", {"a.img", "-o", "--mida-origen", "1", "1"},
         [](const fs::path& d) {
             // Four cells and no REL beside them, so the job has to give the size with
             // --mida-origen.
             Desa(d / "Orígen.img", "\x01\x02\x03\x04");
             // No target size is asked for, and the answer gives 2 2, the size of the source. With
             // equal sizes no cell is repeated or dropped, so the target must hold the same four
             // bytes.
             return Feina{{(d / "Orígen.img").string(), (d / "Destí.img").string(), "--mida-origen", "2", "2"}, "",
                          "0 2 2 0 0\n", (d / "Destí.img").string(), "\x01\x02\x03\x04"};
         }},
        {"topologia", {"arcs"},
         [](const fs::path& d) {
             // The length 8 keeps the NUL that ends the signature; without it the string would
             // stop at 7 bytes and shift all that follows.
             std::string h = std::string("ARC 1.1\0", 8);
             // The four limits 0, 30, 0 and 20 come back in that order in the expected line, where
             // their being different from one another shows a swapped pair.
             for (double v : {0.0, 30.0, 0.0, 20.0})
                 h += DoubleLE(v);
             // Signature, four doubles and two 32-bit integers: 8 + 32 + 8 = 48 bytes, with no
             // arcs after them.
             Desa(d / "Xàrxa.arc", h + Enter32LE(0) + Enter32LE(0));
             return Feina{{"capcalera", (d / "Xàrxa.arc").string()}, "", "0 ARC 1 1 0 0 30 0 20 0\n", "", ""};
         }},
        {"transforma_punts", {"-par", "-x", "EPSG:25831"},
         [](const fs::path& d) {
             RelSistema(d / "Sistemà.rel");
             // Longitude 3 is the central meridian of EPSG:25831 (UTM zone 31), where the easting
             // is exactly the false easting, 500000. The "45" after it is the start of the
             // northing for latitude 41, checked no further so that decimals do not matter.
             return Feina{{(d / "Sistemà.rel").string()}, "3 41\n", "500000 45", "", ""};
         }},
    };
    return casos;
}

// Joins the test system that SistemaProva sets up with one row of Casos, so each tool gets a test,
// and a root folder, of its own.
class ProvaEina : public SistemaProva, public ::testing::WithParamInterface<CasEina> {
protected:
    // Runs the tool of the current row. The arguments are taken by value, so putting the program's
    // path in front leaves the caller's list, which may belong to the shared table, unchanged.
    ResultatOrdre Eina(std::vector<std::string> arguments, const std::string& entrada = "") const
    {
        arguments.insert(arguments.begin(), DirectoriBinaris() + "/" + GetParam().eina);
        return ExecutaOrdre(arguments, entrada);
    }
};

}  // namespace

TEST_P(ProvaEina, HelpUsageAndAccentedNames)
{
    // The steps go from harmless to real: the help, then wrong command lines in an empty folder,
    // then the job with its fixtures. The row is shared and constant; what a test makes lies under
    // Arrel().
    const CasEina& c = GetParam();
    // Used in two ways below: the help must begin with it, while after a mistake it may come
    // anywhere on standard error, since the reason is told first.
    const std::string us = "usage: " + c.eina;
    for (const char* ajuda : {"--help", "-h"}) {
        const ResultatOrdre r = Eina({ajuda});
        EXPECT_EQ(r.codi, 0) << ajuda << "\n" << r.errors;
        // rfind with position 0 can match at the very start and nowhere else, so this means
        // "begins with".
        EXPECT_EQ(r.sortida.rfind(us, 0), 0u) << ajuda << "\n" << r.sortida;
        EXPECT_NE(r.sortida.find("Exit codes"), std::string::npos) << r.sortida;
        EXPECT_EQ(r.errors, "");
    }

    // A usage error says so with the usage, and leaves nothing behind in the
    // folder it runs in: a name beginning with '-' is never a file to write.
    const fs::path abans = fs::current_path();
    // The folder starts empty and stays under the test's root, so that anything found in it later
    // was left by the tool.
    const fs::path buida = Arrel() / "us";
    fs::create_directories(buida);
    // The tool inherits the current folder, so relative names such as a.rel or x.tsv in us_erroni
    // would land here if it wrote them before noticing the mistake.
    fs::current_path(buida);
    // Two command lines: no arguments at all, which for these tools is also a usage error, and the
    // row's own wrong one. The checks inside are EXPECTs, so a failed one does not skip the return
    // to the former folder after the loop.
    for (const std::vector<std::string>& erroni : {std::vector<std::string>{}, c.us_erroni}) {
        const ResultatOrdre r = Eina(erroni);
        EXPECT_EQ(r.codi, 2) << erroni.size() << "\n" << r.errors;
        EXPECT_NE(r.errors.find(us), std::string::npos) << r.errors;
        EXPECT_EQ(r.sortida, "");
        // A mistake is named on the first line, before the usage.
        if (!erroni.empty()) {
            // Left out for the empty command line, where the test asks for the usage but not for a
            // line that names a mistake.
            EXPECT_EQ(r.errors.rfind(c.eina + ": ", 0), 0u) << r.errors;
        }
    }
    // The current folder belongs to the whole process, so it is put back before anything else;
    // otherwise later tests would run from inside this one's folder.
    fs::current_path(abans);
    // One look after both runs is enough, since nothing clears the folder between them.
    EXPECT_TRUE(fs::is_empty(buida));

    // The accent is in the folder too, so each path a job builds has one even where the file's own
    // name is plain.
    const fs::path carpeta = Arrel() / "Múrcia";
    fs::create_directories(carpeta);
    // The fixtures are written by this call, so it has to come before the run and after the folder
    // is made.
    const Feina f = c.feina(carpeta);
    const ResultatOrdre r = Eina(f.arguments, f.entrada);
    EXPECT_EQ(r.codi, 0) << r.errors;
    // A job that succeeds must be silent on standard error; a warning counts as a failure here.
    EXPECT_EQ(r.errors, "");
    if (f.sortida.empty()) {
        EXPECT_EQ(r.sortida, "");
    } else {
        // A search and not a comparison: "111319.49" has to match whatever further decimals the
        // tool prints.
        EXPECT_NE(r.sortida.find(f.sortida), std::string::npos) << r.sortida;
    }
    if (!f.fitxer.empty()) {
        EXPECT_TRUE(fs::exists(f.fitxer)) << f.fitxer;
        // substr stops at the end of a shorter file, so a truncated output gives a mismatch
        // instead of an exception.
        EXPECT_EQ(LlegeixFitxer(f.fitxer).substr(0, f.inici_fitxer.size()), f.inici_fitxer) << f.fitxer;
    }
}

// The last argument names each test after its tool, so a single tool can be chosen with a filter.
// Test names take letters, digits and underscores, so a tool's name must keep to those.
INSTANTIATE_TEST_SUITE_P(Eines, ProvaEina, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<CasEina>& i) { return i.param.eina; });

namespace {

// What a tool did with a case a user met: the exit code, and the text that
// standard error and standard output hold. "{d}" in them stands for the
// case's folder as its Linux path. Every message names files as Linux paths.
struct CasUsuari {
    // The program's file name. Besides the tools of Casos it may be inst_vx5, which has cases here
    // but no row there.
    std::string eina;
    // Joined to eina with an underscore to name the test, so it needs to be unique among the cases
    // of one tool, and AnotherExtensionIsRefused can serve three tools.
    std::string cas;  // in the test's name
    // It may also change the environment of the test process, which the tool then inherits; a case
    // that changes HOME or TMPDIR puts it back in despres.
    std::function<std::vector<std::string>(const fs::path&)> prepara;  // fixtures under the folder; the arguments
    // The expected values in the table: 0 done, 1 refused, 2 a usage error, and 3 for edita_dbf
    // when nothing is found. inst_vx5 differs, ending a usage error with 3.
    int codi;
    std::string errors;   // the whole of standard error, or (ending "...") its beginning, or (beginning "...") its end
    std::string sortida;  // what standard output holds ("" nothing)
    // Runs after the tool and after the other checks, even when those failed, which is why the
    // cases that change HOME or TMPDIR can rely on it to restore them.
    std::function<void(const fs::path&)> despres = nullptr;  // what else must hold
};

// Keeps a failure's listing to the tool and the case; without it the test library would dump the
// raw bytes of the structure.
void PrintTo(const CasUsuari& c, std::ostream* os) { *os << c.eina << " " << c.cas; }

// Short because the table below turns paths into arguments on nearly each row.
std::string P(const fs::path& cami) { return cami.string(); }

// a.dbf, the table of towns, and beside it a.txt, another table.
void DuesTaules(const fs::path& d)
{
    // The towns' table is the one that the cases read, search and join.
    TaulaPoblacions(d / "a.dbf");
    TaulaProva t;
    t.camps = {{"X", 'C', 3}};
    t.registres = {"xyz"};
    // The content is a real table, so when a tool refuses a.txt the reason has to be its name.
    Desa(d / "a.txt", t.Bytes());
}

// A raster of 4 x 3 bytes with no description beside it.
void RasterSenseDescripcio(const fs::path& d) { Desa(d / "capa.img", std::string(12, '\0')); }

// capa.img, a raster of 4 x 3 bytes (1 to 12), described by capaI.rel beside
// it as the tools write a REL.
void RasterAmbDescripcio(const fs::path& d)
{
    // None of the 12 bytes is zero, so the literal keeps its full length. Each cell differs from
    // the rest, which lets a case tell which row or column was read.
    Desa(d / "capa.img", "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c");
    // The description comes from the bandes tool itself, so the cases that use this raster also
    // depend on crea-rel working. 4 columns over 0 to 40 and 3 rows over 0 to 30 make square cells
    // of 10.
    const ResultatOrdre r = ExecutaOrdre({SistemaProva::DirectoriBinaris() + "/bandes", "crea-rel", P(d / "capaI.rel"),
                                          P(d / "capa.img"), "4", "3", "1", "0", "40", "0", "30"});
    // An ASSERT leaves this function and not the test: the case still runs, already marked as
    // failed, and this message tells that the fixture was at fault.
    ASSERT_EQ(r.codi, 0) << r.errors;
}

// The rows of bytes as the raster tools write them: little-endian doubles.
std::string Doubles(std::initializer_list<double> valors)
{
    // Row 2 of capa.img is Doubles({9, 10, 11, 12}), 32 bytes, although the image keeps each cell
    // in one.
    std::string s;
    for (double v : valors)
        s += DoubleLE(v);
    return s;
}

// A table whose language byte is 0 holding "Café" written in code page 1252
// (as a common Python library writes one), and, when asked, a .cpg beside it.
void TaulaByteZero(const fs::path& d, const std::string& cpg)
{
    TaulaProva t;
    // Zero is the language byte under test, the one that leaves the code page to the default or to
    // a .cpg.
    t.codi = 0;
    t.camps = {{"NOM", 'C', 6}};
    // The byte E9 tells the two readings apart: code page 1252 has é there and code page 850 has
    // Ú, so the same table prints "Café" or "CafÚ".
    t.registres = {" Caf\xE9  "};
    Desa(d / "t.dbf", t.Bytes());
    if (!cpg.empty())
        Desa(d / "t.cpg", cpg);
}

// A package whose directory lies past its end, as a download cut short leaves it.
void PaquetMalmes(const fs::path& d) { Desa(d / "malmes.vxz", std::string("VXZ 1.0\0", 8) + Enter32LE(4096) + "curt"); }

// The boxes an unattended installation logged, one after another.
std::string LogInstalacio(const fs::path& d) { return LlegeixBytes(d.parent_path() / "inst_vx5.log"); }

// A folder of one file to pack.
void Carpeta(const fs::path& d)
{
    // The folder comes first because Desa does not create one.
    fs::create_directories(d / "carpeta");
    Desa(d / "carpeta" / "dades.txt", "dades");
}

// The other user of the cases about the run's own places: a process of theirs
// (setpriv) makes what they make. Tests run as root in CI.
void ComAltreUsuari(const fs::path& d, const std::vector<std::string>& ordre, const std::string& entrada = "")
{
    // Changing to another user, and giving folders to one, are rights of root. A run without them
    // fails here with the reason instead of passing without having tried the case.
    ASSERT_EQ(geteuid(), 0u) << "another user's files need root (CI runs as root)";
    const passwd* ningu = getpwnam("nobody");
    ASSERT_NE(ningu, nullptr);
    // They pass through the test's folders to the case's.
    for (const fs::path& carpeta : {d.parent_path(), d})
        fs::permissions(carpeta, fs::perms::others_exec, fs::perm_options::add);
    // The command runs with the user and group of "nobody". Clearing the supplementary groups
    // matters too: otherwise the process would keep root's groups and could reach more than a real
    // stranger.
    std::vector<std::string> a{CercaEina("setpriv"), "--reuid=" + std::to_string(ningu->pw_uid),
                               "--regid=" + std::to_string(ningu->pw_gid), "--clear-groups"};
    // setpriv takes its own options first and the rest as the command to run, so the order's words
    // go last.
    a.insert(a.end(), ordre.begin(), ordre.end());
    // The input is for commands such as tee, which writes what it is given into a file that is
    // then the other user's.
    const ResultatOrdre r = ExecutaOrdre(a, entrada);
    // A failed preparation is reported here, so that a refusal missing later is not blamed on the
    // tool.
    ASSERT_EQ(r.codi, 0) << r.errors;
}

// A folder of the other user's under the case's folder.
fs::path CarpetaAltreUsuari(const fs::path& d, const std::string& nom)
{
    // Root makes the folder and then gives it away, since the other user has no right to create
    // anything in the case's folder.
    fs::create_directories(d / nom);
    const passwd* ningu = getpwnam("nobody");
    // EXPECT, because an ASSERT cannot be used in a function that returns a value; testing the
    // pointer first keeps a system without "nobody" from being a crash.
    EXPECT_TRUE(ningu && chown((d / nom).c_str(), ningu->pw_uid, ningu->pw_gid) == 0);
    return d / nom;
}

// A folder only root reaches, with a file in it: where the other user's
// links lead.
void CarpetaNomesRoot(const fs::path& d)
{
    fs::create_directories(d / "secret");
    // The permissions are replaced, not added to, so group and others lose all access. The other
    // user can still make a link to this folder, as a link needs no right over its target.
    fs::permissions(d / "secret", fs::perms::owner_all);
    Desa(d / "secret" / "fitxer", "de root");
}

// Nothing was made or changed in the root-only folder.
void SecretIntacte(const fs::path& d)
{
    // The whole list of names is compared, so an added file and a missing one both show; the
    // content is checked afterwards for a file written through a link.
    std::set<std::string> noms;
    for (const fs::directory_entry& e : fs::directory_iterator(d / "secret"))
        noms.insert(e.path().filename().string());
    EXPECT_EQ(noms, std::set<std::string>{"fitxer"});
    EXPECT_EQ(LlegeixBytes(d / "secret" / "fitxer"), "de root");
}

// The test's own value of the variable a case changes (HOME, TMPDIR).
std::string& ValorDeLaProva()
{
    // Shared by prepara and despres, which the runner calls one after the other in the same test.
    // One value is enough because a case changes either HOME or TMPDIR, not both. Empty stands for
    // a variable that was not set.
    static std::string casa;
    return casa;
}
// The system root is the default one under a home that does not exist.
void SenseCasa(const fs::path& d)
{
    // getenv gives null for an unset variable, which a std::string cannot take, so null is saved
    // as empty. The saving has to come before the setenv below.
    ValorDeLaProva() = std::getenv("HOME") ? std::getenv("HOME") : "";
    // With the variable gone the tool falls back on the root under HOME, the {d}/nohi/.orvalis
    // that the installer's message names.
    unsetenv("ORVALIS_SISTEMA");
    // The folder is named but never made; TornaCasa later checks that the tool did not make it
    // either.
    setenv("HOME", (d / "nohi").c_str(), 1);
}
void TornaCasa(const fs::path& d)
{
    // An empty saved value means that there was no HOME, and setting it to "" would not be the
    // same as having none.
    if (ValorDeLaProva().empty())
        unsetenv("HOME");
    else
        setenv("HOME", ValorDeLaProva().c_str(), 1);
    // Covers the whole path: had the tool made .orvalis, its parent nohi would exist too.
    EXPECT_FALSE(fs::exists(d / "nohi"));
}

// Each row is a tool, a name, the preparation, the exit code, standard error, standard output and
// at times a last check. As in Casos, nothing is written until a test calls the lambdas, so
// preparing one case cannot disturb another.
const std::vector<CasUsuari>& CasosUsuari()
{
    static const std::vector<CasUsuari> casos = {
        {"bolca_dbf", "AnotherExtensionIsRefused",
         [](const fs::path& d) { DuesTaules(d); return std::vector<std::string>{P(d / "a.txt")}; }, 1,
         "{d}/a.txt is not read as a DBF table: its name does not end in .dbf.\n", ""},
        {"bolca_dbf", "MissingTableByItsLinuxPath",
         [](const fs::path& d) { return std::vector<std::string>{P(d / "nohies.dbf")}; }, 1,
         "Cannot open {d}/nohies.dbf file.\n", ""},
        // Reading makes no system root: its defaults serve in memory.
        {"bolca_dbf", "ReadingMakesNoSystemRoot",
         [](const fs::path& d) {
             DuesTaules(d);
             // The root named here does not exist and the table can still be read, which is what
             // the last check, that "nova" is absent, is about.
             setenv("ORVALIS_SISTEMA", (d / "nova").c_str(), 1);
             return std::vector<std::string>{P(d / "a.dbf")};
         },
         0, "", "Cartagena", [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "nova")); }},
        {"bolca_dbf", "ReadingUnderAMissingHomeMakesNothing",
         [](const fs::path& d) {
             DuesTaules(d);
             // SenseCasa and TornaCasa go as a pair: the first changes HOME for the run and the
             // second, given as the last check, puts it back.
             SenseCasa(d);
             return std::vector<std::string>{P(d / "a.dbf")};
         },
         0, "", "Cartagena", TornaCasa},
        {"inst_vx5", "AMissingHomeIsToldAndNothingMade",
         [](const fs::path& d) {
             SenseCasa(d);
             // A package that is there: the command line passes its check.
             Desa(d / "p.vxz", "");
             // The package is given in the program's own form, the Linux path behind "Z:", and yet
             // the message expected names the folders as Linux paths.
             return std::vector<std::string>{"Z:" + P(d / "p.vxz")};
         },
         1,
         "The system root {d}/nohi/.orvalis cannot be made: the home folder {d}/nohi that HOME gives does not "
         "exist. Give the root with ORVALIS_SISTEMA.\n",
         "", TornaCasa},
        // Another user's system root: their links would have root make the
        // Windows folder and the Start menu in root's own folders.
        {"inst_vx5", "AnotherUsersSystemRootIsRefused",
         [](const fs::path& d) {
             // The target is made first, then the folder is handed over, and then the other user
             // fills it: each step needs the one before. The links lead out of the root to a
             // folder that root can write, so a tool that followed them would leave a trace in
             // secret.
             CarpetaNomesRoot(d);
             const fs::path arrel = CarpetaAltreUsuari(d, "aliena");
             ComAltreUsuari(d, {"mkdir", P(arrel / "drive_c")});
             ComAltreUsuari(d, {"ln", "-s", P(d / "secret"), P(arrel / "drive_c" / "WINDOWS")});
             ComAltreUsuari(d, {"ln", "-s", P(d / "secret"), P(arrel / "drive_c" / "Documents and Settings")});
             setenv("ORVALIS_SISTEMA", arrel.c_str(), 1);
             // No p.vxz is made. The whole of standard error is expected to be the folder's
             // refusal, so that refusal has to come before any complaint about the package.
             return std::vector<std::string>{"Z:" + P(d / "p.vxz")};
         },
         1,
         "The folder {d}/aliena, on the path ORVALIS_SISTEMA gives, is another user's or another user can write "
         "to it: the program neither uses it nor makes anything there.\n",
         "",
         [](const fs::path& d) {
             SecretIntacte(d);
             // The owner of the folder would not matter to root, so the absence of a settings file
             // shows that the tool stopped by its own decision.
             EXPECT_FALSE(fs::exists(d / "aliena" / "sistema.ini"));
         }},
        // A root another user can write: their sistema.ini would map the
        // names a root run reads and writes.
        {"bolca_dbf", "ASystemRootOthersCanWriteIsRefused",
         [](const fs::path& d) {
             DuesTaules(d);
             fs::create_directories(d / "oberta");
             // This folder still belongs to root; it is the permission for others that must have
             // it refused, unlike the case before, where the owner is the reason.
             fs::permissions(d / "oberta", fs::perms::all);
             // The file is written by the other user's tee, so it is theirs. It maps both Z and C,
             // and the table asked for is a good one: were the settings accepted, the run would
             // print its rows and end with 0.
             ComAltreUsuari(d, {"tee", P(d / "oberta" / "sistema.ini")}, "[Unitats]\nZ=/\nC=" + P(d) + "\n");
             setenv("ORVALIS_SISTEMA", (d / "oberta").c_str(), 1);
             return std::vector<std::string>{P(d / "a.dbf")};
         },
         1,
         "The folder {d}/oberta, on the path ORVALIS_SISTEMA gives, is another user's or another user can write "
         "to it: the program neither uses it nor makes anything there.\n",
         ""},
        // A transcript in a folder others can write: their links at its name
        // and at its paintings' would have root write root's files.
        {"inst_vx5", "ATranscriptFolderOthersCanWriteIsRefused",
         [](const fs::path& d) {
             CarpetaNomesRoot(d);
             fs::create_directories(d / "oberta");
             fs::permissions(d / "oberta", fs::perms::all);
             // A link sits at the transcript's name and the next one at the name of a painting
             // saved beside it, both leading to the same root file. SecretIntacte then finds out
             // if either was followed, by the file's content.
             ComAltreUsuari(d, {"ln", "-s", P(d / "secret" / "fitxer"), P(d / "oberta" / "t.txt")});
             ComAltreUsuari(d, {"ln", "-s", P(d / "secret" / "fitxer"), P(d / "oberta" / "t.txt.pintura1.ppm")});
             setenv("ORVALIS_TRANSCRIPCIO", (d / "oberta" / "t.txt").c_str(), 1);
             return std::vector<std::string>{"Z:" + P(d / "p.vxz")};
         },
         1,
         "The folder {d}/oberta, on the path ORVALIS_TRANSCRIPCIO gives, is another user's or another user can "
         "write to it: the program neither uses it nor makes anything there.\n",
         "", SecretIntacte},
        {"inst_vx5", "ATemporaryFolderOthersCanWriteIsRefused",
         [](const fs::path& d) {
             fs::create_directories(d / "oberta");
             fs::permissions(d / "oberta", fs::perms::all);
             // The same store that the HOME cases use, here for TMPDIR; the last check gives it
             // back.
             ValorDeLaProva() = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
             setenv("TMPDIR", (d / "oberta").c_str(), 1);
             return std::vector<std::string>{"Z:" + P(d / "p.vxz")};
         },
         1,
         "The folder {d}/oberta, on the path TMPDIR gives, is another user's or another user can write to it: "
         "the program neither uses it nor makes anything there.\n",
         "",
         [](const fs::path& d) {
             if (ValorDeLaProva().empty())
                 unsetenv("TMPDIR");
             else
                 setenv("TMPDIR", ValorDeLaProva().c_str(), 1);
             // Nothing may have been made there, not even something left over from before the
             // refusal.
             EXPECT_TRUE(fs::is_empty(d / "oberta"));
         }},
        {"bolca_dbf", "HelpTellsTheEscapes", [](const fs::path&) { return std::vector<std::string>{"--help"}; }, 0,
         "", "escaped as C writes a string: \\\" for '\"', \\\\ for '\\', \\t, \\n"},
        {"bd4", "AnotherExtensionIsRefused",
         [](const fs::path& d) { DuesTaules(d); return std::vector<std::string>{"minmax", P(d / "a.txt"), "HAB"}; },
         1, "{d}/a.txt is not read as a table: its name ends neither in .dbf nor in .rel.\n", ""},
        {"bd4", "MinMaxOfATextFieldIsRefused",
         [](const fs::path& d) { DuesTaules(d); return std::vector<std::string>{"minmax", P(d / "a.dbf"), "NOM"}; },
         1, "Field NOM of table {d}/a.dbf is not numeric: it has no minimum or maximum.\n", ""},
        {"bd4", "MissingFieldIsRefused",
         [](const fs::path& d) { DuesTaules(d); return std::vector<std::string>{"minmax", P(d / "a.dbf"), "XX"}; },
         1, "Cannot find the field XX in table {d}/a.dbf\n", ""},
        {"bd4", "MissingJoinFieldByItsLinuxPath",
         [](const fs::path& d) {
             DuesTaules(d);
             // The same table is on both sides of the join, so everything exists but the field XX,
             // and the message has to be about that.
             return std::vector<std::string>{"junta", P(d / "a.dbf"), "XX=" + P(d / "a.dbf")};
         },
         1, "Cannot find the field XX in table {d}/a.dbf\n", ""},
        {"edita_dbf", "AnotherExtensionIsRefused",
         [](const fs::path& d) {
             DuesTaules(d);
             return std::vector<std::string>{"cerca", P(d / "a.txt"), "NOM", "Lorca"};
         },
         1, "{d}/a.txt is not read as a DBF table: its name does not end in .dbf.\n", ""},
        {"edita_dbf", "MissingTableToldOnce",
         [](const fs::path& d) { return std::vector<std::string>{"cerca", P(d / "nohies.dbf"), "NOM", "x"}; }, 1,
         "Cannot open {d}/nohies.dbf file.\n", ""},
        {"edita_dbf", "MissingFieldIsARefusal",
         [](const fs::path& d) {
             DuesTaules(d);
             return std::vector<std::string>{"cerca", P(d / "a.dbf"), "XX", "x"};
         },
         1, "Cannot find the field XX in table {d}/a.dbf\n", ""},
        {"edita_dbf", "NothingFoundIsThree",
         [](const fs::path& d) {
             // Both the table and the field are there; Totana is in neither row. The exit code 3
             // lets a script tell "not found" from a refusal, which is 1.
             DuesTaules(d);
             return std::vector<std::string>{"cerca", P(d / "a.dbf"), "NOM", "Totana"};
         },
         3, "edita_dbf: no record of {d}/a.dbf holds Totana in field NOM\n", ""},
        {"cataleg_sr", "UnknownSystemIsNamed",
         [](const fs::path&) { return std::vector<std::string>{"unitats", "EPSG:999999"}; }, 1,
         "The catalogue does not know the reference system EPSG:999999.\n", ""},
        {"raster_img", "UnknownCellTypeIsNamed",
         [](const fs::path& d) {
             // Size and file are right and the code 99 is the one wrong value, so the message can
             // only be about it.
             RasterSenseDescripcio(d);
             return std::vector<std::string>{"llegeix", P(d / "capa.img"), "4", "3", "99"};
         },
         2, "raster_img: CODE 99 is no cell type of raster rows: 0 bit, 1 byte, ...", ""},
        {"empaqueta_vxz", "UnknownMethodIsAUsageError",
         [](const fs::path& d) {
             // The folder to pack exists, so the method is the one thing to complain of, and no
             // package may be begun before the options are checked.
             Carpeta(d);
             return std::vector<std::string>{"--metode=5", P(d / "p.vxz"), P(d / "carpeta")};
         },
         2, "empaqueta_vxz: bad option or value: --metode=5 (0 or 8)\n...", "",
         [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "p.vxz")); }},
        {"empaqueta_vxz", "PackageWithoutTheStampWhenAsked",
         [](const fs::path& d) {
             Carpeta(d);
             return std::vector<std::string>{"--sense-marca-instalador", P(d / "p.vxz"), P(d / "carpeta")};
         },
         0, "", "",
         [](const fs::path& d) {
             // The package is read as raw bytes and searched for the stamp's name.
             // ProvaEmpaquetador makes the opposite check: without the option the name is there.
             const std::string bytes = LlegeixBytes(d / "p.vxz");
             EXPECT_EQ(bytes.find("INST_VX3.000"), std::string::npos);
         }},
        {"genera_cataleg_sr", "MissingFolderIsMade",
         [](const fs::path& d) {
             Desa(d / "ellip.tsv", "NOM:C:10\nHayford\n");
             // Two levels are missing, nova and cataleg, so making just the last one would not do.
             return std::vector<std::string>{P(d / "nova" / "cataleg"), P(d / "ellip.tsv")};
         },
         0, "", "",
         [](const fs::path& d) { EXPECT_TRUE(fs::exists(d / "nova" / "cataleg" / "o_ellip.dbf")); }},
        {"metadades", "MissingDescriptionNamesTheRel",
         [](const fs::path& d) {
             RasterSenseDescripcio(d);
             return std::vector<std::string>{"bolca", P(d / "capa.img")};
         },
         1, "Cannot open the metadata file {d}/capaI.rel.\n", ""},
        // A GIF without its REL is described from the image (its REL letter
        // is the img's): one the library cannot read is refused for that
        // (the GIF reader's message ends its own line).
        {"metadades", "AGifWithoutItsRelThatIsNoGifGetsTheReadersReason",
         [](const fs::path& d) {
             Desa(d / "capa.gif", "no image at all");
             return std::vector<std::string>{"bolca", P(d / "capa.gif")};
         },
         1, "Not a GIF file ({d}/capa.gif)\n\n", ""},
        {"topologia", "MissingDescriptionNamesTheRel",
         [](const fs::path& d) {
             RasterSenseDescripcio(d);
             return std::vector<std::string>{"extensio", P(d / "capa.img")};
         },
         1, "Cannot open the metadata file {d}/capaI.rel.\n", ""},
        {"remostreja", "MissingSourceByItsLinuxPath",
         [](const fs::path& d) {
             // The size is given, so the missing source is the one thing left to refuse.
             // MissingSourceIsNotASizeMissing is the same case without the size.
             return std::vector<std::string>{P(d / "nohies.img"), P(d / "desti.img"), "--mida-origen", "2", "2"};
         },
         1, "Cannot open {d}/nohies.img file.\n", ""},
        {"bandes", "MissingRelIsNamed",
         [](const fs::path& d) { return std::vector<std::string>{"llegeix-rel", P(d / "nohiesI.rel")}; }, 1,
         "Cannot open the metadata file {d}/nohiesI.rel.\n", ""},
        {"converteix_raster", "MissingImageByItsLinuxPath",
         [](const fs::path& d) { return std::vector<std::string>{"mides", P(d / "nohies.jpg")}; }, 1,
         "converteix_raster: cannot open {d}/nohies.jpg: No such file or directory\n", ""},
        // JPEG 2000 by its first bytes whatever its name (an image of 16 x 8
        // cells of empty packets); one whose bytes are no image, refused by
        // name; a window whose decode fails prints nothing.
        {"converteix_raster", "JpegTwoThousandNamedJ2kByItsBytes",
         [](const fs::path& d) {
             // The content is full of zero bytes, so it is built with an explicit length, as a
             // plain literal would end at the first zero. The answer expected begins with 16 8,
             // the size of the image.
             Desa(d / "grey.j2k",
                  std::string("\xff\x4f\xff\x51\x00\x29\x00\x00\x00\x00\x00\x10\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00"
                              "\x00\x00\x00\x00\x00\x10\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x07\x01"
                              "\x01\xff\x52\x00\x0c\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01\xff\x5c\x00\x04\x40\x40\xff"
                              "\x90\x00\x0a\x00\x00\x00\x00\x00\x0f\x00\x01\xff\x93\x00\xff\xd9",
                              82));
             return std::vector<std::string>{"mides", P(d / "grey.j2k")};
         },
         0, "", "16 8 1 0 0\n"},
        {"converteix_raster", "JpegTwoThousandNamedDatByItsBytes",
         [](const fs::path& d) {
             // The same bytes as grey.j2k under a name that suggests no image format: the equal
             // answer shows that the content decides.
             Desa(d / "grey.dat",
                  std::string("\xff\x4f\xff\x51\x00\x29\x00\x00\x00\x00\x00\x10\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00"
                              "\x00\x00\x00\x00\x00\x10\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x07\x01"
                              "\x01\xff\x52\x00\x0c\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01\xff\x5c\x00\x04\x40\x40\xff"
                              "\x90\x00\x0a\x00\x00\x00\x00\x00\x0f\x00\x01\xff\x93\x00\xff\xd9",
                              82));
             return std::vector<std::string>{"mides", P(d / "grey.dat")};
         },
         0, "", "16 8 1 0 0\n"},
        {"converteix_raster", "DamagedJ2kIsNamed",
         [](const fs::path& d) {
             Desa(d / "malmes.j2k", "no es una imatge");
             return std::vector<std::string>{"mides", P(d / "malmes.j2k")};
         },
         1, "Wrong file format found in {d}/malmes.j2k\n", ""},
        {"converteix_raster", "FailedWindowPrintsNothing",
         [](const fs::path& d) {
             // The tile's data claimed longer than the file.
             Desa(d / "tallat.j2c",
                  std::string("\xff\x4f\xff\x51\x00\x29\x00\x00\x00\x00\x00\x10\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00"
                              "\x00\x00\x00\x00\x00\x10\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x07\x01"
                              "\x01\xff\x52\x00\x0c\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01\xff\x5c\x00\x04\x40\x40\xff"
                              "\x90\x00\x0a\x00\x00\x00\x00\x00\x40\x00\x01\xff\x93\x00",
                              80));
             // The window is the full 16 x 8 of the image, so the request itself is in range and
             // the failure has to come from the data. The last argument names the file that must
             // not be left behind.
             return std::vector<std::string>{"finestra", P(d / "tallat.j2c"), "0", "16", "0", "8", "16", "8",
                                             P(d / "w.pgm")};
         },
         1, "{d}/tallat.j2c: Error reading file.\n", "",
         [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "w.pgm")); }},
        {"transforma_punts", "MissingRelIsNamed",
         [](const fs::path& d) { return std::vector<std::string>{P(d / "nohies.rel")}; }, 1,
         "Cannot open {d}/nohies.rel file.\n", ""},
        {"mesura_elipsoide", "MissingRelIsNamed",
         [](const fs::path& d) { return std::vector<std::string>{P(d / "nohies.rel"), "-g"}; }, 1,
         "Cannot open {d}/nohies.rel file.\n", ""},
        {"geometria", "MissingFileByItsLinuxPath",
         [](const fs::path& d) {
             // Neither file exists and the message names just the first, so the vertices are read,
             // and refused, before the points are looked for.
             return std::vector<std::string>{"punt-poligon", "0", "5", "--vertexs", P(d / "nohies.bin"), "--punts",
                                             P(d / "nohies.txt")};
         },
         1, "geometria: cannot read {d}/nohies.bin: No such file or directory\n", ""},
        {"consulta_cgi", "NulIsRefusedAndSaysSo", [](const fs::path&) { return std::vector<std::string>{"a=%00"}; },
         1, "consulta_cgi: the query holds %00 or a % cut short, and is refused\n", ""},
        // A decoded line break, tab or other control character is written
        // escaped: each pair stays one line and no forged pair appears.
        {"consulta_cgi", "DecodedControlCharactersAreEscaped",
         [](const fs::path&) { return std::vector<std::string>{"user=bob%0Afi%0Aadmin%091&x=2&%5Cn=%1B%7F"}; }, 0,
         "", "user\tbob\\nfi\\nadmin\\t1\nx\t2\n\\\\n\t\\x1B\\x7F\nfi\n"},

        // A usage error names what was wrong on its first line, then the usage.
        {"bd4", "UnknownCommandIsNamed",
         [](const fs::path& d) { DuesTaules(d); return std::vector<std::string>{"frob", P(d / "a.dbf")}; }, 2,
         "bd4: unknown command: frob\nusage: bd4 ...", ""},
        {"bd4", "MissingFieldArgumentIsNamed",
         [](const fs::path& d) { DuesTaules(d); return std::vector<std::string>{"minmax", P(d / "a.dbf")}; }, 2,
         "bd4: minmax: missing PATH\nusage: bd4 ...", ""},
        {"bd4", "UnknownOptionIsNamed",
         [](const fs::path& d) {
             DuesTaules(d);
             return std::vector<std::string>{"minmax", P(d / "a.dbf"), "HAB", "--tots"};
         },
         2, "bd4: unknown option: --tots\nusage: bd4 ...", ""},
        {"cataleg_sr", "UnknownCommandIsNamed",
         [](const fs::path&) { return std::vector<std::string>{"bogus", "X"}; }, 2,
         "cataleg_sr: unknown command: bogus\nusage: cataleg_sr ...", ""},
        {"transforma_punts", "UnknownOptionIsNamed",
         [](const fs::path&) { return std::vector<std::string>{"--bogus", "EPSG:25831"}; }, 2,
         "transforma_punts: unknown option: --bogus\nusage: transforma_punts ...", ""},
        {"mesura_elipsoide", "UnknownOptionIsNamed",
         [](const fs::path&) { return std::vector<std::string>{"EPSG:25831", "-x"}; }, 2,
         "mesura_elipsoide: unknown option: -x\nusage: mesura_elipsoide ...", ""},
        {"bolca_dbf", "UnknownOptionIsNamed",
         [](const fs::path& d) { DuesTaules(d); return std::vector<std::string>{"--bogus", P(d / "a.dbf")}; }, 2,
         "bolca_dbf: unknown option: --bogus\nusage: bolca_dbf ...", ""},
        {"bolca_dbf", "SecondTableIsNamed",
         [](const fs::path& d) { DuesTaules(d); return std::vector<std::string>{P(d / "a.dbf"), P(d / "b.dbf")}; },
         2, "bolca_dbf: one table at a time: {d}/b.dbf\nusage: bolca_dbf ...", ""},
        {"edita_dbf", "MissingArgumentsAreCounted",
         [](const fs::path& d) { DuesTaules(d); return std::vector<std::string>{"cerca", P(d / "a.dbf"), "NOM"}; },
         2, "edita_dbf: cerca: missing arguments: it takes 2 after the table\nusage: edita_dbf ...", ""},

        // The packer names the file asked for and the system's reason.
        {"empaqueta_vxz", "MissingSourceGivesTheSystemsReason",
         [](const fs::path& d) { return std::vector<std::string>{P(d / "p.vxz"), P(d / "nohies")}; }, 1,
         "empaqueta_vxz: cannot read {d}/nohies: No such file or directory\n", "",
         [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "p.vxz")); }},
        {"empaqueta_vxz", "UnwritablePackageIsNamed",
         [](const fs::path& d) {
             // The source is good and the folder for the package is missing. The packer refuses
             // this, where genera_cataleg_sr makes the folder it is given.
             Carpeta(d);
             return std::vector<std::string>{P(d / "nohies" / "p.vxz"), P(d / "carpeta")};
         },
         1, "empaqueta_vxz: cannot write {d}/nohies/p.vxz: No such file or directory\n", ""},

        // A refusal prints no result, and names the file and the reason.
        {"metadades", "MissingDocumentationIsNamed",
         [](const fs::path& d) { return std::vector<std::string>{"doc", P(d / "nohies.img")}; }, 1,
         "Cannot open {d}/nohies.doc file.\n", ""},
        {"metadades", "MissingMultiseriesIsNamed",
         [](const fs::path& d) { return std::vector<std::string>{"series", P(d / "nohies.rel")}; }, 1,
         "Cannot open {d}/nohies.rel file.\n", ""},
        {"topologia", "BadHeaderNamesTheFile",
         [](const fs::path& d) {
             // The signature is right but just 4 bytes follow it, 12 in all against the 48 of a
             // full header, so a check of the signature alone would let it pass.
             Desa(d / "dolent.arc", std::string("ARC 1.1\0", 8) + "curt");
             return std::vector<std::string>{"capcalera", P(d / "dolent.arc")};
         },
         1, "topologia: {d}/dolent.arc: no header of a .arc file\n", ""},
        {"topologia", "MissingFileGivesTheSystemsReason",
         [](const fs::path& d) { return std::vector<std::string>{"capcalera", P(d / "nohies.arc")}; }, 1,
         "topologia: cannot open {d}/nohies.arc: No such file or directory\n", ""},
        {"raster_img", "UnreadableRowNamesTheFile",
         [](const fs::path& d) {
             RasterSenseDescripcio(d);
             // Row 0 can be read; row 5 would start at byte 5 x 4 = 20 of a file of 12. The
             // expected output is empty, so the good row must not be printed before the bad one is
             // found.
             return std::vector<std::string>{"llegeix", P(d / "capa.img"), "4", "3", "1", "--fila", "0", "--fila", "5"};
         },
         1, "{d}/capa.img: Error reading file.\n", ""},

        // A refusal prints no answer, even the library's result code.
        {"metadades", "MissingLayerPrintsNoResult",
         [](const fs::path& d) { return std::vector<std::string>{"bolca", P(d / "nohies.img")}; }, 1,
         "Cannot open the metadata file {d}/nohiesI.rel.\n", ""},
        {"metadades", "CopyOfALayerWithoutRelPrintsNoResult",
         [](const fs::path& d) {
             RasterSenseDescripcio(d);
             // The image exists and its REL does not, so the copy must stop before it leaves a REL
             // for the new name.
             return std::vector<std::string>{"copia", P(d / "capa.img"), P(d / "copia.img")};
         },
         1, "Cannot open the metadata file {d}/capaI.rel.\n", "",
         [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "copiaI.rel")); }},
        {"metadades", "MissingDocumentationKeyFilePrintsNoResult",
         [](const fs::path& d) { return std::vector<std::string>{"doc-clau", P(d / "nohies"), ".doc", "x"}; }, 1,
         "Cannot open {d}/nohies.doc file.\n", ""},

        // A file named on the command line that cannot be read is refused,
        // named, rather than taken for an absent or empty one.
        {"cataleg_sr", "MissingRelIsNotIgnored",
         [](const fs::path& d) {
             return std::vector<std::string>{"unitats", "EPSG:25831", "-rel", P(d / "nohies.rel")};
         },
         1, "Cannot open {d}/nohies.rel file.\n", ""},
        {"remostreja", "MissingSourceIsNotASizeMissing",
         [](const fs::path& d) { return std::vector<std::string>{P(d / "nohies.img"), P(d / "desti.img")}; }, 1,
         "Cannot open {d}/nohies.img file.\n", "", [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "desti.img")); }},
        {"raster_img", "MissingFileIsNotASizeMissing",
         [](const fs::path& d) { return std::vector<std::string>{"llegeix", P(d / "nohies.img")}; }, 1,
         "raster_img: cannot open {d}/nohies.img: No such file or directory\n", ""},
        {"metadades", "MissingRelIsNotAnEmptyTree",
         [](const fs::path& d) { return std::vector<std::string>{"arbre", P(d / "nohies.rel"), "QUALITY"}; }, 1,
         "Cannot open the metadata file {d}/nohies.rel.\n", ""},
        {"transforma_punts", "UnknownSystemIsNamedAsTheCatalogueSaysIt",
         [](const fs::path&) { return std::vector<std::string>{"EPSG:99999"}; }, 1,
         "The catalogue does not know the reference system EPSG:99999.\n", ""},
        {"transforma_punts", "LineThatIsNoPointIsBadDataNotBadUsage",
         [](const fs::path&) { return std::vector<std::string>{"EPSG:25831"}; }, 0, "", "",
         [](const fs::path&) {
             // The runner gives the tool no input, so its own run of this case just shows that no
             // points is no error: exit 0 and silence. The line "abc" is tried here in a second
             // run, which has to end with 1, for bad data, and not with 2, for bad usage.
             const ResultatOrdre r =
                 ExecutaOrdre({SistemaProva::DirectoriBinaris() + "/transforma_punts", "EPSG:25831"}, "abc\n");
             EXPECT_EQ(r.codi, 1);
             EXPECT_EQ(r.errors, "transforma_punts: line 1: not a point \"x y [z]\"\n");
             EXPECT_EQ(r.sortida, "");
         }},
        {"mesura_elipsoide", "EllipsoidWithoutPolarSemiAxisIsRefused",
         [](const fs::path&) { return std::vector<std::string>{"6378137,0.5", "-g"}; }, 1,
         "The ellipsoid 6378137,0.5 (semi-major axis 6378137, inverse flattening 0.5) has a polar semi-axis that is "
         "not positive: nothing can be measured or transformed on it.\n",
         ""},
        {"transforma_punts", "MissingParameterFileIsNotIgnored",
         [](const fs::path& d) { return std::vector<std::string>{"-par", P(d / "nohies.par"), "EPSG:25831"}; }, 1,
         "Cannot open {d}/nohies.par file.\n", ""},

        // A file named to be read that is a folder, or a text that is no
        // REL, is refused naming it and why, once, with no answer.
        {"cataleg_sr", "FolderGivenAsARelIsNamed",
         [](const fs::path& d) {
             // A folder with the right extension gets past a check of the name, and on Linux it
             // can even be opened for reading, so it has to be recognized as a folder to be
             // explained.
             fs::create_directories(d / "carpeta.rel");
             return std::vector<std::string>{"unitats", "EPSG:25831", "-rel", P(d / "carpeta.rel")};
         },
         1, "Cannot read the file {d}/carpeta.rel: it is a folder, not a file.\n", ""},
        {"cataleg_sr", "TextThatIsNoRelIsNamed",
         [](const fs::path& d) {
             Desa(d / "text.rel", "no REL at all\r\n");
             return std::vector<std::string>{"unitats", "EPSG:25831", "-rel", P(d / "text.rel")};
         },
         1, "{d}/text.rel is not a REL file: it holds no section.\n", ""},
        {"transforma_punts", "FolderGivenAsARelIsNamed",
         [](const fs::path& d) {
             fs::create_directories(d / "carpeta.rel");
             return std::vector<std::string>{P(d / "carpeta.rel")};
         },
         1, "Cannot read the file {d}/carpeta.rel: it is a folder, not a file.\n", ""},
        {"transforma_punts", "TextThatIsNoRelIsNamed",
         [](const fs::path& d) {
             Desa(d / "text.rel", "no REL at all\r\n");
             return std::vector<std::string>{P(d / "text.rel")};
         },
         1, "{d}/text.rel is not a REL file: it holds no section.\n", ""},
        {"mesura_elipsoide", "FolderGivenAsARelIsNamed",
         [](const fs::path& d) {
             fs::create_directories(d / "carpeta.rel");
             return std::vector<std::string>{P(d / "carpeta.rel"), "-g"};
         },
         1, "Cannot read the file {d}/carpeta.rel: it is a folder, not a file.\n", ""},
        {"raster_img", "FolderIsSaidToBeOne",
         [](const fs::path& d) {
             fs::create_directories(d / "carpeta.img");
             return std::vector<std::string>{"llegeix", P(d / "carpeta.img")};
         },
         1, "raster_img: cannot open {d}/carpeta.img: it is a folder, not a file\n", ""},
        {"converteix_raster", "FolderIsSaidToBeOne",
         [](const fs::path& d) {
             fs::create_directories(d / "carpeta.jpg");
             return std::vector<std::string>{"mides", P(d / "carpeta.jpg")};
         },
         1, "converteix_raster: cannot open {d}/carpeta.jpg: it is a folder, not a file\n", ""},
        {"geometria", "FolderIsSaidToBeOne",
         [](const fs::path& d) {
             fs::create_directories(d / "carpeta.bin");
             // As with missing files, the vertices come first: nohies.txt does not exist either,
             // and the message is about the folder.
             return std::vector<std::string>{"punt-poligon", "0", "5", "--vertexs", P(d / "carpeta.bin"), "--punts",
                                             P(d / "nohies.txt")};
         },
         1, "geometria: cannot read {d}/carpeta.bin: it is a folder, not a file\n", ""},
        {"bandes", "FolderGivenAsARelIsNamedOnce",
         [](const fs::path& d) {
             fs::create_directories(d / "carpetaI.rel");
             return std::vector<std::string>{"llegeix-rel", P(d / "carpetaI.rel")};
         },
         1, "Cannot read the file {d}/carpetaI.rel: it is a folder, not a file.\n", ""},
        // Read as a REL, wrong.rel would name its band file wron.png.
        {"bandes", "TextThatIsNoRelIsNamed",
         [](const fs::path& d) {
             Desa(d / "wrong.rel", "just text\n");
             return std::vector<std::string>{"llegeix-rel", P(d / "wrong.rel")};
         },
         1, "{d}/wrong.rel is not a REL file: it holds no section.\n", ""},
        {"bandes", "MultibandaFlagsOfARelAreNamed",
         [](const fs::path& d) {
             RasterAmbDescripcio(d);
             // The REL mI.rel is not there beforehand, so its absence afterwards shows that FLAGS
             // is judged before anything is written.
             return std::vector<std::string>{"multibanda", P(d / "mI.rel"), "0", P(d / "capa.img")};
         },
         2,
         "bandes: FLAGS with a REL is 1 (add the files' bands) or 2 (replace its bands), not 0\nusage: bandes ...",
         "", [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "mI.rel")); }},
        {"bandes", "HelpSaysTheMultibandaFlags", [](const fs::path&) { return std::vector<std::string>{"--help"}; }, 0,
         "", "with a REL given FLAGS is 1 (the files' bands are added to\nits bands) or 2 (they replace its bands)"},

        // A refusal names the file and the reason on its first line.
        {"transforma_punts", "RelWithoutASystemIsNamed",
         [](const fs::path& d) {
             // There is a section, so this text passes where "no REL at all" is refused; what it
             // lacks is the system, and the message has to say that instead.
             Desa(d / "text.rel", "[VERSIO]\r\nVers=4\r\n");
             return std::vector<std::string>{P(d / "text.rel")};
         },
         1,
         "{d}/text.rel describes no reference system: there is no HorizontalSystemIdentifier in its "
         "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL] section.\n",
         ""},

        // A table whose language byte is 0 is read as code page 850; a .cpg
        // beside it chooses another.
        {"bolca_dbf", "LanguageByteZeroIsCodePage850",
         [](const fs::path& d) { TaulaByteZero(d, ""); return std::vector<std::string>{P(d / "t.dbf")}; }, 0, "",
         "\tCafÚ\n"},
        {"bolca_dbf", "CpgChoosesTheCodePage",
         [](const fs::path& d) { TaulaByteZero(d, "1252\n"); return std::vector<std::string>{P(d / "t.dbf")}; }, 0,
         "", "\tCafé\n"},

        // A damaged package is named first, on standard error, with why; the
        // boxes that follow from it say so.
        {"inst_vx5", "DamagedPackageIsNamedFirst",
         [](const fs::path& d) {
             // The package stops long before the place its header points to, 4096, so opening it
             // works and reading its directory does not.
             PaquetMalmes(d);
             return std::vector<std::string>{"/DT=c:\\Orvalis", P(d / "malmes.vxz")};
         },
         1,
         "inst_vx5: Paquet malmès o incomplet, no instal·lat: {d}/malmes.vxz (No trobo el final del fitxer. "
         "El fitxer és incomplet o està truncat.)\n",
         "Instal·lació no acabada.",
         [](const fs::path& d) {
             const std::string log = LogInstalacio(d);
             const size_t lectura = log.find("No puc llegir el paquet Z:\\");
             const size_t cap = log.find("No hi ha fitxers per descomprimir");
             const size_t plantilla = log.find("PlantillaCompleta.htm no és al seu lloc");
             // The positions are used as starting points below, and a text not found would make
             // those searches meaningless, so these checks stop the function.
             ASSERT_NE(lectura, std::string::npos) << log;
             ASSERT_NE(cap, std::string::npos) << log;
             ASSERT_NE(plantilla, std::string::npos) << log;
             EXPECT_LT(lectura, cap) << log;
             // From the box's text on, the first blank line must be the one that begins "Es deu al
             // paquet": both searches giving the same position means that the cause follows at
             // once and not in some later box.
             EXPECT_EQ(log.find("\n\nEs deu al paquet malmès o incomplet Z:\\", cap), log.find("\n\n", cap)) << log;
             // The same comparison for the template's box, where the wording is weaker, "Potser",
             // as the package is just a possible cause there.
             EXPECT_EQ(log.find("\n\nPotser es deu al paquet malmès o incomplet Z:\\", plantilla),
                       log.find("\n\n", plantilla))
                 << log;
         }},
        // A command line the installer refuses is told on standard error, as the
        // tools tell theirs: a usage error with the usage, a missing package
        // by the name given.
        {"inst_vx5", "EmptyDestinationIsAUsageError", [](const fs::path&) { return std::vector<std::string>{"/DT="}; },
         3, "inst_vx5: A destination folder must follow /DT=.\nUsage: inst_vx5 [/DT=FOLDER]...", ""},
        {"inst_vx5", "MissingPackageIsNamedOnStandardError",
         [](const fs::path& d) { return std::vector<std::string>{"/DT=c:\\Orvalis", P(d / "nohies.vxz")}; }, 1,
         "inst_vx5: No puc obrir el fitxer {d}/nohies.vxz.\n", ""},

        {"geometria", "HelpExplainsTheAnswer", [](const fs::path&) { return std::vector<std::string>{"--help"}; }, 0,
         "", "punts 0 0 3 4\n                      gives 0 0 3 0 4"},

        // The raster tools take what the layer's REL says; options override it.
        {"raster_img", "SizeAndTypeFromTheRel",
         [](const fs::path& d) {
             RasterAmbDescripcio(d);
             // Rows count from 0, so row 2 is the third and last: the bytes 9 to 12. No size is
             // given; 4 columns and the cell type have to come from the REL.
             return std::vector<std::string>{"llegeix", P(d / "capa.img"), "--fila", "2"};
         },
         0, "", Doubles({9, 10, 11, 12})},
        {"raster_img", "OptionsOverrideTheRel",
         [](const fs::path& d) {
             RasterAmbDescripcio(d);
             // Taken as 6 x 2 instead of 4 x 3, the same 12 bytes have row 1 at byte 6, so the
             // cells are 7 to 12. Had the REL won, row 1 would be 5 to 8.
             return std::vector<std::string>{"llegeix", P(d / "capa.img"), "6", "2", "1", "--fila", "1"};
         },
         0, "", Doubles({7, 8, 9, 10, 11, 12})},
        {"raster_img", "WithoutARelTheSizeIsNeeded",
         [](const fs::path& d) {
             RasterSenseDescripcio(d);
             // The same command as SizeAndTypeFromTheRel without the REL: now it is the user's
             // command line that lacks something, so it ends with 2.
             return std::vector<std::string>{"llegeix", P(d / "capa.img")};
         },
         2, "raster_img: llegeix: missing COLUMNS ROWS CODE: no REL beside {d}/capa.img describes it\n...", ""},
        {"remostreja", "SizeFromTheRel",
         [](const fs::path& d) {
             RasterAmbDescripcio(d);
             // From 4 x 3 to 8 x 6 is exactly twice in both directions, which makes the expected
             // cells easy to tell.
             return std::vector<std::string>{P(d / "capa.img"), P(d / "doble.img"), "--mida-desti", "8", "6"};
         },
         0, "", "0 8 6 0 0\n",
         [](const fs::path& d) {
             const std::string bytes = LlegeixBytes(d / "doble.img");
             // The first target row, 8 cells, repeats each cell of the source's first row: 1 1 2 2
             // 3 3 4 4. None is a mixture of its neighbours.
             EXPECT_EQ(bytes.substr(0, 8), std::string("\x01\x01\x02\x02\x03\x03\x04\x04"));
         }},
        {"remostreja", "WithoutARelTheSizeIsNeeded",
         [](const fs::path& d) {
             RasterSenseDescripcio(d);
             return std::vector<std::string>{P(d / "capa.img"), P(d / "doble.img"), "--mida-desti", "8", "6"};
         },
         2, "remostreja: the source size is needed: no REL describes it...", ""},
        {"remostreja", "AZeroSizeNamesTheRange",
         [](const fs::path& d) {
             RasterAmbDescripcio(d);
             // The source is well described, so the zeros are the mistake, and the range has to be
             // refused before the target is created.
             return std::vector<std::string>{P(d / "capa.img"), P(d / "buida.img"), "--mida-desti", "0", "0"};
         },
         2, "remostreja: out of range: 0 (from 1 to 2147483647)\n...", "",
         [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "buida.img")); }},
    };
    return casos;
}

// Adds nothing to the fixture but the parameter, since the runner builds its command line itself.
class ProvaCasUsuari : public SistemaProva, public ::testing::WithParamInterface<CasUsuari> {};

}  // namespace

// One body for the whole table: prepare, run, compare the code and both outputs, and then the
// case's own check.
TEST_P(ProvaCasUsuari, AsTheUserMeetsIt)
{
    const CasUsuari& c = GetParam();
    // An accented folder once more, so each message that names a file also shows that the accent
    // comes through.
    const fs::path carpeta = Arrel() / "Múrcia";
    fs::create_directories(carpeta);
    // Before the run, as it writes the fixtures and sets the environment that the tool will see.
    std::vector<std::string> arguments = c.prepara(carpeta);
    arguments.insert(arguments.begin(), DirectoriBinaris() + "/" + c.eina);
    const ResultatOrdre r = ExecutaOrdre(arguments);
    EXPECT_EQ(r.codi, c.codi) << r.errors;
    // The folder is known now and not when the table was built, so the place of "{d}" is filled in
    // here.
    const std::string errors = AmbCarpeta(c.errors, carpeta.string());
    if (errors.ends_with("...")) {
        // Both sides are cut to the length before the dots. For "usage: bd4 ..." the comparison
        // ends after the space, so the usage can be reworded without touching the case. Output
        // shorter than that length differs and fails.
        EXPECT_EQ(r.errors.substr(0, errors.size() - 3), errors.substr(0, errors.size() - 3)) << r.errors;
    } else if (errors.starts_with("...")) {
        EXPECT_TRUE(r.errors.ends_with(errors.substr(3))) << r.errors;
    } else {
        EXPECT_EQ(r.errors, errors);
    }
    // Asked of each case on top of its own text, because a comparison of the beginning alone would
    // miss a Windows name further on.
    EXPECT_EQ(r.errors.find("Z:\\"), std::string::npos) << "a Windows-form name: " << r.errors;
    if (c.sortida.empty()) {
        EXPECT_EQ(r.sortida, "");
    } else {
        // Searched for and not compared whole, so a case on a long help needs just the phrase it
        // is about.
        EXPECT_NE(r.sortida.find(c.sortida), std::string::npos) << r.sortida;
    }
    // An empty function counts as false, which is how a case says that it has nothing more to
    // check.
    if (c.despres)
        c.despres(carpeta);
}

INSTANTIATE_TEST_SUITE_P(Eines, ProvaCasUsuari, ::testing::ValuesIn(CasosUsuari()),
                         [](const ::testing::TestParamInfo<CasUsuari>& i) {
                             // The tool's name in front keeps equal case names apart:
                             // UnknownOptionIsNamed becomes bd4_UnknownOptionIsNamed,
                             // bolca_dbf_UnknownOptionIsNamed and so on. The test library needs
                             // the names to be unique.
                             return i.param.eina + "_" + i.param.cas;
                         });

// A package the packer makes, with nothing but the files, is one the
// installer takes: run unattended, it installs the files and leaves no stamp.
using ProvaEmpaquetador = SistemaProva;

// Goes the whole way round: a folder is packed, the package is installed, and the file is read
// back where the installer put it.
TEST_F(ProvaEmpaquetador, MakesAPackageTheInstallerTakes)
{
    // The file lies one level down, so the folders inside the package are tried as well as the
    // accented name.
    const fs::path carpeta = Arrel() / "font";
    fs::create_directories(carpeta / "dades");
    Desa(carpeta / "dades" / "Àger.txt", "dades");
    const std::string paquet = P(Arrel() / "paquet.vxz");
    const ResultatOrdre fet = ExecutaOrdre({DirectoriBinaris() + "/empaqueta_vxz", paquet, P(carpeta)});
    ASSERT_EQ(fet.codi, 0) << fet.errors;
    // The stamp is in the package here, as no option left it out. That makes the last check mean
    // something: the installer had the stamp and did not install it.
    EXPECT_NE(LlegeixFitxer(paquet).find("INST_VX3.000"), std::string::npos);

    // Turned on before the installer runs, since the checks after it print the transcript to
    // explain a failure.
    UsaTranscripcio();
    // The Linux path is turned into the form the program uses, and the destination is a Windows
    // folder; inside the test's system, c:\Orvalis is drive_c/Orvalis.
    const ResultatOrdre r = ExecutaOrdre({DirectoriBinaris() + "/inst_vx5", "/DT=c:\\Orvalis", NomLinuxAPrograma(paquet)});
    EXPECT_EQ(r.codi, 0) << r.errors << Transcripcio();
    const fs::path instal_lat = Arrel() / "drive_c" / "Orvalis";
    // The path has no "font" in it: the content of the packed folder is installed, not the folder
    // itself.
    EXPECT_EQ(LlegeixFitxer(instal_lat / "dades" / "Àger.txt"), "dades") << Transcripcio();
    EXPECT_FALSE(fs::exists(instal_lat / "INST_VX3.000"));
}

// The table holds every tool there is.
TEST(Eines, TheTableHoldsEveryTool)
{
    // Sets, so neither the order of the table nor that of the directory matters, and a tool with
    // many cases counts once.
    std::set<std::string> a_la_taula;
    for (const CasEina& c : Casos())
        a_la_taula.insert(c.eina);
    std::set<std::string> eines;
    // The sources are the reference: each .cpp directly in tools gives a tool by its name without
    // the extension. paquet_escriptor is left out by name, so another source there that is no tool
    // would have to be excepted in the same way.
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(VX_FONTS_DIR) / "tools"))
        if (e.path().extension() == ".cpp" && e.path().stem() != "paquet_escriptor")
            eines.insert(e.path().stem().string());
    // Equality works both ways: a new tool without a row fails, and so does a row whose tool is
    // gone.
    EXPECT_EQ(a_la_taula, eines);
    std::set<std::string> amb_cas;
    // inst_vx5 has cases but is not expected among the sources in tools, so it is skipped to leave
    // two lists that can be compared.
    for (const CasUsuari& c : CasosUsuari())
        if (c.eina != "inst_vx5")
            amb_cas.insert(c.eina);
    // A new tool therefore needs two things before the tests pass: its row in Casos and at least
    // one case in CasosUsuari.
    EXPECT_EQ(amb_cas, eines);
}

// The usage names each raster data type it takes.
TEST(Eines, BandesNamesEveryDataType)
{
    // The names come from the table in the library and not from a list kept here, so a data type
    // added there has to appear in the help too.
    const ResultatOrdre r = ExecutaOrdre({SistemaProva::DirectoriBinaris() + "/bandes", "--help"});
    // The space after the name keeps a short name from being found as the beginning of a longer
    // one.
    for (const TipusDadaRaster& t : TaulaTipusDadesRaster)
        EXPECT_NE(r.sortida.find(std::string(t.Nom) + " "), std::string::npos) << t.Nom;
}
