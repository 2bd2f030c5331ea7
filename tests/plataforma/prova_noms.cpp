#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "plataforma/desti.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

namespace {

class NomsProva : public SistemaProva {
protected:
    // Linux path of a name under the root.
    std::string A(const std::string& relatiu) const { return (Arrel() / relatiu).string(); }
    // The root in the Z: form the program sees.
    std::string ArrelZ() const
    {
        std::string r = "Z:" + Arrel().string();
        for (char& c : r)
            if (c == '/')
                c = '\\';
        return r;
    }
    // drive_c/<carpeta> made afresh with Sub/Vell.txt in it, as the cases
    // of kept folders start.
    fs::path AmbSubVell(const std::string& carpeta) const
    {
        const fs::path c = Arrel() / "drive_c" / carpeta;
        fs::remove_all(c);
        fs::create_directories(c / "Sub");
        std::ofstream(c / "Sub/Vell.txt") << "v";
        return c;
    }
};

// Every case of names twice: with the folders names go through kept and
// watched, and reading the disk at each look-up, as where inotify is missing
// or a file system is not to be trusted with it. The answers are the same.
class Noms : public NomsProva, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        NomsProva::SetUp();
        PosaNomsSenseVigilancia(!GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Cau, Noms, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& i) {
    return std::string(i.param ? "CarpetesVigilades" : "LlegintElDisc");
});

using PaginaCodiNoms = SistemaProva;

TEST_F(PaginaCodiNoms, Cp1252AgreesWithIconvAndEveryByteRoundTrips)
{
    std::string definits, tots;
    for (int b = 1; b < 256; ++b) {
        tots += static_cast<char>(b);
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            definits += static_cast<char>(b);
    }
    EXPECT_EQ(Utf8ACp1252(Cp1252AUtf8(tots)), tots);
    EXPECT_EQ(Cp1252AUtf8("\x81\x8d\x8f\x90\x9d"), "\u0081\u008d\u008f\u0090\u009d");
    EXPECT_EQ(Cp1252AUtf8("\x80\x9f"), "\u20ac\u0178");

    const fs::path entrada = Arrel() / "entrada";
    EscriuFitxer("entrada", definits);
    const auto iconv = Executa({"iconv", "-f", "CP1252", "-t", "UTF-8", entrada.string()});
    REQUEREIX(iconv, "iconv missing");
    EXPECT_EQ(Cp1252AUtf8(definits), *iconv);
}

TEST_F(PaginaCodiNoms, Utf8OutsideCp1252BecomesQuestionMarks)
{
    EXPECT_EQ(Utf8ACp1252("a\u0100b"), "a?b");           // a letter 1252 lacks
    EXPECT_EQ(Utf8ACp1252("\u0080"), "?");                // a C1 control 1252 puts elsewhere
    EXPECT_EQ(Utf8ACp1252("\U0001F600"), "?");            // outside the basic plane
    EXPECT_EQ(Utf8ACp1252("x\xff\xc3"), "x??");           // bytes that are no UTF-8
    EXPECT_EQ(Utf8ACp1252("\xc0\xaf"), "??");             // an overlong '/'
    EXPECT_EQ(Utf8ACp1252("\xed\xa0\x80"), "???");        // an encoded surrogate
}

TEST_P(Noms, ProgramNamesMapToLinuxPaths)
{
    EscriuFitxer("drive_c/Orvalis/Orvalis.par", "x");
    fs::create_directories(Arrel() / "drive_c/Dades");
    const std::string z = ArrelZ();
    const struct {
        std::string nom, cami;
    } casos[] = {
        {"c:\\Orvalis\\ORVALIS.PAR", A("drive_c/Orvalis/Orvalis.par")},
        {"C:/orvalis/orvalis.par", A("drive_c/Orvalis/Orvalis.par")},
        {"c:\\ORVALIS/Nou\\Fitxer.TXT", A("drive_c/Orvalis/Nou/Fitxer.TXT")},
        {"c:\\", A("drive_c")},
        {"c:\\..\\..\\Dades", A("drive_c/Dades")},
        {"c:\\a\\.\\b\\..\\\\dades\\", A("drive_c/a/dades")},
        {"c:\\dades. \\f.txt.", A("drive_c/Dades/f.txt")},
        {"\\\\Servidor\\Recurs\\dir\\f.txt", A("unc/Servidor/Recurs/dir/f.txt")},
        {"//servidor/recurs/../../x", A("unc/servidor/recurs/x")},
        {"\\\\servidor", A("unc/servidor")},
        {z + "\\drive_c\\ORVALIS", A("drive_c/Orvalis")},
        {"z:\\..\\..\\usr", "/usr"},
        {"Z:", "/"},
        {"q:\\x", ""},
        {"1:\\x", ""},
        {"\\\\.\\pipe\\x", ""},
        {"\\\\?\\c:\\x", ""},
        {"", ""},
        {std::string("c:\\a\0b", 6), A("drive_c/a")},
    };
    ASSERT_EQ(CanviaDirectoriActualPlataforma("z:\\"), 0);
    for (const auto& c : casos)
        EXPECT_EQ(NomProgramaALinux(c.nom), c.cami) << c.nom;
}

TEST_P(Noms, RelativeNamesFollowTheCurrentFolders)
{
    fs::create_directories(Arrel() / "drive_c/Orvalis/Sub");
    fs::create_directories(Arrel() / "unc/srv/sh/d");
    fs::create_directories(Arrel() / "drive_d");
    EscriuFitxer("sistema.ini", "[Unitats]\nC=drive_c\nD=drive_d\nZ=/\n");
    EscriuFitxer("drive_c/fitxer", "");

    ASSERT_EQ(CanviaDirectoriActualPlataforma("c:\\ORVALIS\\.\\sub\\.."), 0);
    EXPECT_EQ(DonaDirectoriActualPlataforma(), "C:\\ORVALIS");
    EXPECT_EQ(DonaDirectoriActualUnitat('c'), "C:\\ORVALIS");
    EXPECT_EQ(DonaDirectoriActualUnitat('D'), "D:\\");
    EXPECT_EQ(DonaDirectoriActualUnitat('1'), "");
    EXPECT_EQ(NomProgramaALinux("sub\\f.txt"), A("drive_c/Orvalis/Sub/f.txt"));
    EXPECT_EQ(NomProgramaALinux("..\\..\\..\\f.txt"), A("drive_c/f.txt"));
    EXPECT_EQ(NomProgramaALinux("\\f.txt"), A("drive_c/f.txt"));
    EXPECT_EQ(DonaNomCompletPrograma("sub/./x/../f.txt"), "C:\\ORVALIS\\sub\\f.txt");

    // A missing folder or a file leaves the current folder alone.
    EXPECT_EQ(CanviaDirectoriActualPlataforma("c:\\falta"), -1);
    EXPECT_EQ(CanviaDirectoriActualPlataforma("c:\\fitxer"), -1);
    EXPECT_EQ(DonaDirectoriActualPlataforma(), "C:\\ORVALIS");

    // Another drive becomes current; C: keeps its own current folder.
    ASSERT_EQ(CanviaDirectoriActualPlataforma("D:\\"), 0);
    EXPECT_EQ(DonaDirectoriActualPlataforma(), "D:\\");
    EXPECT_EQ(NomProgramaALinux("c:f.txt"), A("drive_c/Orvalis/f.txt"));
    EXPECT_EQ(NomProgramaALinux("c:"), A("drive_c/Orvalis"));
    EXPECT_EQ(NomProgramaALinux("f.txt"), A("drive_d/f.txt"));
    EXPECT_EQ(NomProgramaALinux("\\f.txt"), A("drive_d/f.txt"));

    // A share can be the current folder; its root is the share.
    ASSERT_EQ(CanviaDirectoriActualPlataforma("\\\\SRV\\sh\\d"), 0);
    EXPECT_EQ(DonaDirectoriActualPlataforma(), "\\\\SRV\\sh\\d");
    EXPECT_EQ(NomProgramaALinux("..\\..\\x"), A("unc/srv/sh/x"));
    EXPECT_EQ(NomProgramaALinux("\\x"), A("unc/srv/sh/x"));
    ASSERT_EQ(CanviaDirectoriActualPlataforma("\\\\srv\\sh"), 0);
    EXPECT_EQ(DonaDirectoriActualPlataforma(), "\\\\srv\\sh\\");
}

TEST_P(Noms, ExistingComponentsAreFoundWithoutRegardToCase)
{
    EscriuFitxer("drive_c/dir/a.txt", "");
    EscriuFitxer("drive_c/dir/A.txt", "");
    EscriuFitxer("drive_c/C\xc3\xa0rrega/\xc3\x89l.txt", "");
    EscriuFitxer("drive_c/\xc5\xa0/\xc3\xbf", "");
    EXPECT_EQ(NomProgramaALinux("c:\\DIR\\A.txt"), A("drive_c/dir/A.txt"));  // exact first
    EXPECT_EQ(NomProgramaALinux("c:\\Dir\\a.txt"), A("drive_c/dir/a.txt"));
    EXPECT_EQ(NomProgramaALinux("c:\\dir\\a.TXT"), A("drive_c/dir/A.txt"));  // first in byte order
    // Accented capitals of 1252 fold too, and the name reaches the disk in UTF-8.
    EXPECT_EQ(NomProgramaALinux("c:\\C\xc0RREGA\\\xe9L.txt"), A("drive_c/C\xc3\xa0rrega/\xc3\x89l.txt"));
    EXPECT_EQ(NomProgramaALinux("c:\\\x9a\\\x9f"), A("drive_c/\xc5\xa0/\xc3\xbf"));
    EXPECT_EQ(MajusculesNomFitxer("a\xe9\x9a\xff\xdf\xf7z"), "A\xc9\x8a\x9f\xdf\xf7Z");
}

// Folders a name went through are kept and watched: what other programs do
// in them afterwards is seen by the next name, as a look at the disk would.
TEST_P(Noms, ChangesBehindAKeptFolderAreSeen)
{
    struct Cas {
        const char* descripcio;
        std::function<bool(const fs::path& c)> canvia;  // raw, past the platform; false: cannot be made
        const char* nom;                                  // under c:\k
        const char* cami;                                 // under drive_c/k
        bool existeix;
    };
    const std::vector<Cas> casos = {
        {"a file made", [](const fs::path& c) { return !!(std::ofstream(c / "Sub/Nou.txt") << "n"); },
         "SUB\\NOU.TXT", "Sub/Nou.txt", true},
        {"a file removed", [](const fs::path& c) { return fs::remove(c / "Sub/Vell.txt"); }, "sub\\VELL.TXT",
         "Sub/VELL.TXT", false},
        {"a folder renamed in other capitals",
         [](const fs::path& c) {
             fs::rename(c / "Sub", c / "SUB");
             return true;
         },
         "sub\\vell.txt", "SUB/Vell.txt", true},
        {"a folder put in the place of another",
         [](const fs::path& c) {
             fs::rename(c / "Sub", c / "Antic");
             fs::create_directories(c / "Sub");
             return !!(std::ofstream(c / "Sub/Altre.txt") << "a");
         },
         "sub\\vell.txt", "Sub/vell.txt", false},
        {"a folder above removed and made again",
         [](const fs::path& c) {
             fs::remove_all(c);
             fs::create_directories(c / "sub");
             return !!(std::ofstream(c / "sub/VELL.txt") << "v");
         },
         "Sub\\Vell.txt", "sub/VELL.txt", true},
        // Not told by the folders' watches: the stat of the deepest folder sees it.
        {"a folder mounted over (root only)",
         [](const fs::path& c) { return mount("tmpfs", (c / "Sub").c_str(), "tmpfs", 0, "size=64k") == 0; },
         "sub\\vell.txt", "Sub/vell.txt", false},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.descripcio);
        const fs::path c = AmbSubVell("k");
        bool existeix = false;
        // Until the folders are kept, then once through them.
        for (int i = 0; i <= MAPATGES_ABANS_DE_VIGILAR; ++i)
            ASSERT_EQ(NomProgramaALinux("c:\\k\\sub\\vell.txt", existeix), A("drive_c/k/Sub/Vell.txt"));
        EXPECT_TRUE(existeix);
        if (!cas.canvia(c))
            continue;
        EXPECT_EQ(NomProgramaALinux(std::string("c:\\k\\") + cas.nom, existeix),
                  A(std::string("drive_c/k/") + cas.cami));
        EXPECT_EQ(existeix, cas.existeix);
        if (&cas == &casos.back())
            umount2((c / "Sub").c_str(), MNT_DETACH);
    }
}

// What changed in a folder before names kept going through it is seen, as
// well as what changes after.
TEST_P(Noms, ChangesBeforeAndAfterAFolderIsKeptAreSeen)
{
    const fs::path c = AmbSubVell("curta");
    const std::string nom = "c:\\curta\\sub\\vell.txt";
    bool existeix = false;
    for (int i = 1; i < MAPATGES_ABANS_DE_VIGILAR; ++i)
        ASSERT_EQ(NomProgramaALinux(nom, existeix), A("drive_c/curta/Sub/Vell.txt"));
    fs::rename(c / "Sub/Vell.txt", c / "Sub/VELL.txt");
    EXPECT_EQ(NomProgramaALinux(nom, existeix), A("drive_c/curta/Sub/VELL.txt"));
    // Through the kept folders, then as a name kept.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(NomProgramaALinux(nom, existeix), A("drive_c/curta/Sub/VELL.txt"));
    fs::rename(c / "Sub/VELL.txt", c / "Sub/vell.TXT");
    EXPECT_EQ(NomProgramaALinux(nom, existeix), A("drive_c/curta/Sub/vell.TXT"));
    EXPECT_TRUE(existeix);
}

// A folder many names are about to go through (a package's files) is kept,
// with those above it, from the next name through it on; a name made in it
// afterwards, in other capitals, is still found.
TEST_P(Noms, AnAnnouncedFolderIsKeptFromTheNextNameOn)
{
    const fs::path c = AmbSubVell("anunciada");
    bool existeix = false;
    ASSERT_EQ(NomProgramaALinux("c:\\anunciada\\sub\\vell.txt", existeix), A("drive_c/anunciada/Sub/Vell.txt"));
    AnunciaCarpetaConcorreguda(A("drive_c/anunciada/Sub"));
    EXPECT_EQ(NomProgramaALinux("c:\\anunciada\\sub\\nou.txt", existeix), A("drive_c/anunciada/Sub/nou.txt"));
    EXPECT_FALSE(existeix);
    std::ofstream(c / "Sub/NOU.txt") << "n";
    EXPECT_EQ(NomProgramaALinux("c:\\anunciada\\sub\\nou.txt", existeix), A("drive_c/anunciada/Sub/NOU.txt"));
    EXPECT_TRUE(existeix);
}

// A kept folder answers as a look at the disk does: among names that differ
// only in case the one asked for, else the first in byte order; accented
// capitals fold; a spelling removed or made afterwards is seen.
TEST_P(Noms, AKeptFolderFindsNamesAsTheDiskDoes)
{
    const fs::path c = Arrel() / "drive_c" / "dup";
    fs::create_directories(c);
    for (const char* nom : {"a.txt", "A.txt", "\xc3\x89l.txt", "b.txt"})
        std::ofstream(c / nom) << "x";
    AnunciaCarpetaConcorreguda(c.string());
    bool existeix = false;
    NomProgramaALinux("c:\\dup\\B.TXT", existeix);  // read through the folder, kept from now on
    struct Cas {
        std::function<void()> canvia;
        const char* nom;   // under c:\dup, code page 1252
        const char* cami;  // under drive_c/dup, UTF-8
        bool existeix;
    };
    const std::vector<Cas> casos = {
        {[] {}, "A.txt", "A.txt", true},
        {[] {}, "a.txt", "a.txt", true},
        {[] {}, "a.TXT", "A.txt", true},
        {[] {}, "\xe9L.TXT", "\xc3\x89l.txt", true},
        {[] {}, "c.txt", "c.txt", false},
        {[&] { fs::remove(c / "A.txt"); }, "a.TXT", "a.txt", true},
        {[&] { std::ofstream(c / "A.TXT") << "x"; }, "a.Txt", "A.TXT", true},
        {[&] { fs::rename(c / "\xc3\x89l.txt", c / "\xc3\xa9L.txt"); }, "\xc9l.txt", "\xc3\xa9L.txt", true},
        {[&] { fs::remove(c / "\xc3\xa9L.txt"); }, "\xc9l.txt", "\xc3\x89l.txt", false},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        cas.canvia();
        EXPECT_EQ(NomProgramaALinux(std::string("c:\\dup\\") + cas.nom, existeix),
                  A(std::string("drive_c/dup/") + cas.cami));
        EXPECT_EQ(existeix, cas.existeix);
    }
}

// A kept folder through thousands of changes, made as our replacements make
// them (a temporary name renamed over the final one) and some names removed:
// it still answers as the disk does.
TEST_P(Noms, AKeptFolderStaysTrueThroughThousandsOfChanges)
{
    const fs::path c = Arrel() / "drive_c" / "molts";
    fs::create_directories(c);
    AnunciaCarpetaConcorreguda(c.string());
    bool existeix = false;
    NomProgramaALinux("c:\\molts\\cap.txt", existeix);
    constexpr int N = 3000;
    for (int i = 0; i < N; ++i) {
        const std::string nom = "Fitxer" + std::to_string(i) + ".txt";
        std::ofstream(c / (nom + ".a1b2c3")) << i;
        fs::rename(c / (nom + ".a1b2c3"), c / nom);
        if (i % 3 == 2)
            fs::remove(c / ("Fitxer" + std::to_string(i - 1) + ".txt"));
        if (i % 500 == 0)  // the news read in several goes
            NomProgramaALinux("c:\\molts\\cap.txt", existeix);
    }
    for (int i = 0; i < N; i += 7) {
        SCOPED_TRACE(i);
        const std::string nom = "Fitxer" + std::to_string(i) + ".txt";
        const bool al_disc = fs::exists(c / nom);
        EXPECT_EQ(NomProgramaALinux("c:\\molts\\FITXER" + std::to_string(i) + ".TXT", existeix),
                  A("drive_c/molts/" + (al_disc ? nom : "FITXER" + std::to_string(i) + ".TXT")));
        EXPECT_EQ(existeix, al_disc);
        NomProgramaALinux("c:\\molts\\" + nom + ".a1b2c3", existeix);
        EXPECT_FALSE(existeix);
    }
}

// A link kept as a folder stands for wherever it points: pointed elsewhere
// (which its target's watch does not tell), what it holds is read again.
TEST_P(Noms, AKeptLinkPointedElsewhereIsFollowed)
{
    const fs::path c = AmbSubVell("l");
    fs::create_directories(c / "Altra");
    std::ofstream(c / "Altra/NOU.TXT") << "n";
    fs::create_directory_symlink("Sub", c / "Enllac");
    bool existeix = true;
    for (int i = 0; i <= MAPATGES_ABANS_DE_VIGILAR; ++i)
        ASSERT_EQ(NomProgramaALinux("c:\\l\\enllac\\nou.txt", existeix), A("drive_c/l/Enllac/nou.txt"));
    fs::remove(c / "Enllac");
    fs::create_directory_symlink("Altra", c / "Enllac");
    EXPECT_EQ(NomProgramaALinux("c:\\l\\enllac\\nou.txt", existeix), A("drive_c/l/Enllac/NOU.TXT"));
    EXPECT_TRUE(existeix);
}

// A folder reached by two paths (one through a link) has a single watch:
// what changes in it is seen through both.
TEST_P(Noms, AFolderReachedByTwoPathsSeesChangesThroughBoth)
{
    const fs::path c = AmbSubVell("d");
    fs::create_directory_symlink("Sub", c / "Enllac");
    AnunciaCarpetaConcorreguda((c / "Sub").string());
    AnunciaCarpetaConcorreguda((c / "Enllac").string());
    const std::string noms[] = {"c:\\d\\sub\\nou.txt", "c:\\d\\enllac\\nou.txt"};
    bool existeix = true;
    EXPECT_EQ(NomProgramaALinux(noms[0], existeix), A("drive_c/d/Sub/nou.txt"));
    EXPECT_EQ(NomProgramaALinux(noms[1], existeix), A("drive_c/d/Enllac/nou.txt"));
    std::ofstream(c / "Sub/NOU.TXT") << "n";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(NomProgramaALinux(noms[0], existeix), A("drive_c/d/Sub/NOU.TXT"));
        EXPECT_TRUE(existeix);
        EXPECT_EQ(NomProgramaALinux(noms[1], existeix), A("drive_c/d/Enllac/NOU.TXT"));
        EXPECT_TRUE(existeix);
    }
}

// A child process shares the kept folders' watches and their queue with its
// parent: what it maps must not take the news the parent is owed.
TEST_P(Noms, AChildMappingNamesLeavesTheParentItsNews)
{
    const fs::path c = AmbSubVell("k");
    bool existeix = false;
    for (int i = 0; i <= MAPATGES_ABANS_DE_VIGILAR; ++i)
        ASSERT_EQ(NomProgramaALinux("c:\\k\\sub\\vell.txt", existeix), A("drive_c/k/Sub/Vell.txt"));
    fs::rename(c / "Sub/Vell.txt", c / "Sub/VELL.txt");
    const pid_t fill = fork();
    if (fill == 0) {
        bool e = false;
        _exit(NomProgramaALinux("c:\\k\\sub\\vell.txt", e) == A("drive_c/k/Sub/VELL.txt") && e ? 0 : 1);
    }
    int estat = -1;
    ASSERT_EQ(waitpid(fill, &estat, 0), fill);
    EXPECT_TRUE(WIFEXITED(estat) && WEXITSTATUS(estat) == 0);
    EXPECT_EQ(NomProgramaALinux("c:\\k\\sub\\vell.txt", existeix), A("drive_c/k/Sub/VELL.txt"));
    EXPECT_TRUE(existeix);
    // And the watches are still the parent's: a later change is seen too.
    fs::rename(c / "Sub/VELL.txt", c / "Sub/vell.TXT");
    EXPECT_EQ(NomProgramaALinux("c:\\k\\sub\\vell.txt", existeix), A("drive_c/k/Sub/vell.TXT"));
}

// A name mapped again is answered from what was found the last time, until
// the kernel tells of a change to a name it looked up on the way; a change
// to other names of those folders leaves it be.
TEST_P(Noms, ANameMappedAgainSeesChangesToTheNamesItLookedUp)
{
    struct Cas {
        const char* descripcio;
        const char* nom;  // under c:\m
        std::function<void(const fs::path& c)> canvia;  // raw, past the platform
        const char* abans;  // under drive_c/m
        const char* despres;
        bool existeix;
    };
    const std::vector<Cas> casos = {
        {"the missing file made", "sub\\nou.txt", [](const fs::path& c) { std::ofstream(c / "Sub/NOU.txt") << "n"; },
         "Sub/nou.txt", "Sub/NOU.txt", true},
        {"the missing folder made", "nova\\x.txt", [](const fs::path& c) { fs::create_directories(c / "NOVA"); },
         "nova/x.txt", "NOVA/x.txt", false},
        {"an accented name made in other capitals", "sub\\\xe9s.txt",
         [](const fs::path& c) { std::ofstream(c / "Sub/\xc3\x89S.txt") << "e"; }, "Sub/\xc3\xa9s.txt",
         "Sub/\xc3\x89S.txt", true},
        {"the file removed", "sub\\vell.txt", [](const fs::path& c) { fs::remove(c / "Sub/Vell.txt"); },
         "Sub/Vell.txt", "Sub/vell.txt", false},
        {"the exact spelling made beside", "sub\\vell.txt",
         [](const fs::path& c) { std::ofstream(c / "Sub/vell.txt") << "e"; }, "Sub/Vell.txt", "Sub/vell.txt", true},
        {"the file renamed in other capitals", "sub\\vell.txt",
         [](const fs::path& c) { fs::rename(c / "Sub/Vell.txt", c / "Sub/VELL.txt"); }, "Sub/Vell.txt",
         "Sub/VELL.txt", true},
        {"the folder renamed in other capitals", "sub\\vell.txt",
         [](const fs::path& c) { fs::rename(c / "Sub", c / "SUB"); }, "Sub/Vell.txt", "SUB/Vell.txt", true},
        {"other names of the folders changed", "sub\\vell.txt",
         [](const fs::path& c) {
             std::ofstream(c / "Sub/Altre.txt") << "a";
             fs::create_directories(c / "Sub2");
             fs::remove(c / "Sub/Tercer.txt");
         },
         "Sub/Vell.txt", "Sub/Vell.txt", true},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.descripcio);
        const fs::path c = AmbSubVell("m");
        std::ofstream(c / "Sub/Tercer.txt") << "t";
        const std::string nom = std::string("c:\\m\\") + cas.nom;
        bool existeix = false;
        // Until the folders are kept, then once through them, then the name is kept.
        for (int i = 0; i <= MAPATGES_ABANS_DE_VIGILAR + 1; ++i)
            ASSERT_EQ(NomProgramaALinux(nom, existeix), A(std::string("drive_c/m/") + cas.abans));
        cas.canvia(c);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(NomProgramaALinux(nom, existeix), A(std::string("drive_c/m/") + cas.despres));
            EXPECT_EQ(existeix, cas.existeix);
        }
    }
}

// More names than are kept at once: those kept after the rest were dropped
// still see changes to the names they looked up.
TEST_P(Noms, NamesKeptBeyondTheLimitSeeChanges)
{
    const fs::path c = AmbSubVell("p");
    AnunciaCarpetaConcorreguda((c / "Sub").string());
    const auto nom = [](int i) { return "c:\\p\\sub\\f" + std::to_string(i) + ".txt"; };
    bool existeix = true;
    // Twice each: a name is kept from its second mapping on.
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 2; ++j)
            ASSERT_EQ(NomProgramaALinux(nom(i), existeix), A("drive_c/p/Sub/f" + std::to_string(i) + ".txt"));
    for (int i = 0; i < 100; ++i)
        std::ofstream(c / "Sub" / ("F" + std::to_string(i) + ".TXT")) << i;
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(NomProgramaALinux(nom(i), existeix), A("drive_c/p/Sub/F" + std::to_string(i) + ".TXT"));
        EXPECT_TRUE(existeix);
    }
}

// A name mapped again after the drives were set up afresh follows them.
TEST_P(Noms, ANameMappedAgainFollowsTheDrivesSetUpAfresh)
{
    AmbSubVell("m");
    const std::string nom = "c:\\m\\sub\\vell.txt";
    for (int i = 0; i <= MAPATGES_ABANS_DE_VIGILAR + 1; ++i)
        ASSERT_EQ(NomProgramaALinux(nom), A("drive_c/m/Sub/Vell.txt"));
    const fs::path altra = Arrel() / "altra";
    fs::create_directories(altra / "drive_c" / "M" / "SUB");
    std::ofstream(altra / "drive_c" / "M" / "SUB" / "VELL.TXT") << "v";
    setenv("ORVALIS_SISTEMA", altra.c_str(), 1);
    ReiniciaSistema();
    EXPECT_EQ(NomProgramaALinux(nom), (altra / "drive_c/M/SUB/VELL.TXT").string());
    setenv("ORVALIS_SISTEMA", Arrel().c_str(), 1);
    ReiniciaSistema();
    EXPECT_EQ(NomProgramaALinux(nom), A("drive_c/m/Sub/Vell.txt"));
}

TEST_P(Noms, LinuxPathsMapBackToProgramNames)
{
    fs::create_directories(Arrel() / "drive_c/Sub/D");
    fs::create_directories(Arrel() / "unc/srv/sh");
    EscriuFitxer("sistema.ini", "[Unitats]\nC=drive_c\nD=" + A("drive_c/Sub") + "\nZ=/\n");
    EXPECT_EQ(NomLinuxAPrograma(A("drive_c/Program/x.exe")), "C:\\Program\\x.exe");
    EXPECT_EQ(NomLinuxAPrograma(A("drive_c")), "C:\\");
    EXPECT_EQ(NomLinuxAPrograma(A("drive_c/Sub/D/f")), "D:\\D\\f");  // the longest folder
    EXPECT_EQ(NomLinuxAPrograma(A("unc/srv/sh/f")), "\\\\srv\\sh\\f");
    EXPECT_EQ(NomLinuxAPrograma("/"), "Z:\\");
    EXPECT_EQ(NomLinuxAPrograma("/usr/./lib/../bin"), "Z:\\usr\\bin");
    EXPECT_EQ(NomLinuxAPrograma(A("drive_c/caf\xc3\xa9 \xe2\x82\xac")), "C:\\caf\xe9 \x80");
    EXPECT_EQ(NomLinuxAPrograma(A("drive_c/\xc4\x80")), "C:\\?");

    // Reached through a link, a path still lands on its drive, also where
    // what follows the link is missing, and where the kernel cannot tell a
    // path without links in one call (no openat2).
    fs::create_directory_symlink(Arrel(), Arrel() / "enllac");
    for (const bool sense_openat2 : {false, true}) {
        PosaDestinsSenseOpenat2(sense_openat2);
        EXPECT_EQ(NomLinuxAPrograma(A("enllac/drive_c/x")), "C:\\x") << sense_openat2;
        EXPECT_EQ(NomLinuxAPrograma(A("enllac/drive_c/nou/f.txt")), "C:\\nou\\f.txt") << sense_openat2;
    }
    PosaDestinsSenseOpenat2(false);

    // Names go there and back.
    for (const std::string nom : {"C:\\Orvalis\\Caf\xe9.txt", "\\\\srv\\sh\\a b", "D:\\"})
        EXPECT_EQ(NomLinuxAPrograma(NomProgramaALinux(nom)), nom);
}

// Whether the process watches a folder: the inotify watches its descriptors
// hold, by inode.
bool Vigilada(const fs::path& carpeta)
{
    struct stat st;
    if (stat(carpeta.c_str(), &st) != 0)
        return false;
    char inode[32];
    std::snprintf(inode, sizeof inode, " ino:%lx ", static_cast<unsigned long>(st.st_ino));
    for (const auto& e : fs::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream f(e.path());
        std::string linia;
        while (std::getline(f, linia))
            if (linia.rfind("inotify wd:", 0) == 0 && linia.find(inode) != std::string::npos)
                return true;
    }
    return false;
}

// A folder is watched only on a file system whose every change the kernel
// sees, and only once names keep going through it: a short run sets up no
// watch, and on a network or FUSE file system, where a watch may never hear of
// another client's change, none is set up however many names go through. The
// answers are the disk's either way.
using VigilanciaNoms = NomsProva;

int64_t tipus_sistema_fitxers = -1;

TEST_F(VigilanciaNoms, FoldersAreWatchedOnlyOnLocalFileSystemsOnceNamesKeepGoingThroughThem)
{
    struct Cas {
        const char* descripcio;
        int64_t tipus;  // what a statfs of the folders answers
        int mapatges;
        bool vigilada;
    };
    const int N = MAPATGES_ABANS_DE_VIGILAR;
    const Cas casos[] = {
        {"ext4, a short run", EXT4_SUPER_MAGIC, N - 1, false},
        {"ext4", EXT4_SUPER_MAGIC, N, true},
        {"xfs", XFS_SUPER_MAGIC, N, true},
        {"btrfs", BTRFS_SUPER_MAGIC, N, true},
        {"tmpfs", TMPFS_MAGIC, N, true},
        {"overlay", OVERLAYFS_SUPER_MAGIC, N, true},
        {"NFS", NFS_SUPER_MAGIC, 4 * N, false},
        {"CIFS", CIFS_SUPER_MAGIC, 4 * N, false},
        {"SMB2", SMB2_SUPER_MAGIC, 4 * N, false},
        {"FUSE", FUSE_SUPER_MAGIC, 4 * N, false},
        {"Ceph", CEPH_SUPER_MAGIC, 4 * N, false},
        {"9P", V9FS_MAGIC, 4 * N, false},
        {"a type that cannot be told", -1, 4 * N, false},
    };
    GanxosNoms.TipusSistemaFitxers = [](const std::string&) { return tipus_sistema_fitxers; };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.descripcio);
        PosaNomsSenseVigilancia(false);  // nothing kept from the case before
        tipus_sistema_fitxers = cas.tipus;
        const fs::path c = AmbSubVell("v");
        bool existeix = false;
        for (int i = 0; i < cas.mapatges; ++i)
            ASSERT_EQ(NomProgramaALinux("c:\\v\\sub\\vell.txt", existeix), A("drive_c/v/Sub/Vell.txt"));
        EXPECT_EQ(Vigilada(c), cas.vigilada);
        EXPECT_EQ(Vigilada(c / "Sub"), cas.vigilada);
        // Another's file, in other capitals than the name asked for.
        std::ofstream(c / "Sub/Nou.txt") << "n";
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(NomProgramaALinux("c:\\v\\sub\\NOU.TXT", existeix), A("drive_c/v/Sub/Nou.txt"));
            EXPECT_TRUE(existeix);
        }
    }
}

// A process with few names left lets every folder go: no watch is left for
// its exit to wait on, none is set up again, and names kept until then are
// the disk's again.
TEST_F(VigilanciaNoms, FoldersLetGoAreNoLongerWatchedAndNamesComeFromTheDisk)
{
    GanxosNoms.TipusSistemaFitxers = nullptr;
    const fs::path c = AmbSubVell("d");
    bool existeix = false;
    for (int i = 0; i <= MAPATGES_ABANS_DE_VIGILAR + 1; ++i)
        ASSERT_EQ(NomProgramaALinux("c:\\d\\sub\\vell.txt", existeix), A("drive_c/d/Sub/Vell.txt"));
    ASSERT_TRUE(Vigilada(c / "Sub"));
    DeixaDeVigilarNoms();
    EXPECT_FALSE(Vigilada(c));
    EXPECT_FALSE(Vigilada(c / "Sub"));
    fs::rename(c / "Sub/Vell.txt", c / "Sub/VELL.txt");
    std::ofstream(c / "Sub/Nou.txt") << "n";
    for (int i = 0; i <= MAPATGES_ABANS_DE_VIGILAR + 1; ++i) {
        EXPECT_EQ(NomProgramaALinux("c:\\d\\sub\\vell.txt", existeix), A("drive_c/d/Sub/VELL.txt"));
        EXPECT_EQ(NomProgramaALinux("c:\\d\\SUB\\nou.txt", existeix), A("drive_c/d/Sub/Nou.txt"));
        EXPECT_TRUE(existeix);
    }
    EXPECT_FALSE(Vigilada(c / "Sub"));
}

}  // namespace
