/*
 * Checks reading, writing and deleting of INI settings on real files under the test's root,
 * comparing whole files byte for byte so that a change to a neighbouring line shows up. The
 * fixture makes the Windows folder first, and each test then writes its own starting file, calls
 * the profile functions and reads the result back through them or straight from disk. Calls that
 * name no file work on win.ini. The writing and deleting functions answer 1 for success and 0 for
 * a refusal, and a refusal must leave the file as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <filesystem>
#include <string>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "plataforma/perfil.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

namespace {

class ProvaPerfil : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        DonaArrelSistema();  // makes the Windows folder
    }
    // Relative to Arrel(): EscriuFitxer takes it as it stands, while reading and chmod join it to
    // the root themselves.
    static constexpr const char* WIN_INI = "drive_c/WINDOWS/win.ini";
    void EscriuWinIni(const std::string& text) const { EscriuFitxer(WIN_INI, text); }
    std::string WinIni() const { return LlegeixFitxer(Arrel() / WIN_INI); }
};

TEST_F(ProvaPerfil, LecturesComWindows)
{
    // The odd lines are deliberate: a key before any section, blanks around names and values, an
    // opening quote with no end, a repeated key and a repeated section.
    EscriuWinIni("clau_orfe=1\r\n"
                 "[windows]\r\n"
                 "load=\r\n"
                 "  run = prog.exe  \r\n"
                 "; comentari=no\r\n"
                 "\r\n"
                 "[ Extensions ]\r\n"
                 "txt=notepad.exe ^.txt\r\n"
                 "Doc = \"  winword.exe ^.doc  \"\r\n"
                 "xls='excel.exe'\r\n"
                 "mig=\"abc\r\n"
                 "txt=segon\r\n"
                 "[extensions]\r\n"
                 "pdf=acro.exe\r\n"
                 "[Buida]\r\n");
    // Names match without regard to case, and the first of two equal keys wins. One matching pair
    // of quotes is dropped but the blanks inside it stay, while the lone quote of mig is kept. The
    // default comes back without its trailing blanks, and a key present with no value gives ""
    // instead of the default.
    struct Cas {
        const char *seccio, *clau, *defecte, *esperat;
    } casos[] = {
        {"windows", "run", "d", "prog.exe"},
        {"WINDOWS", "LOAD", "d", ""},
        {"windows", "; comentari", "d", "d"},
        {"extensions", "TXT", "", "notepad.exe ^.txt"},
        {"Extensions", "doc", "", "  winword.exe ^.doc  "},
        {"Extensions", "xls", "", "excel.exe"},
        {"Extensions", "mig", "", "\"abc"},
        {"Extensions", "pdf", "cap", "cap"},  // only the first section of a name counts
        {"Nohi", "x", "def  ", "def"},
        {"", "clau_orfe", "d", "d"},
        {"Buida", "x", "", ""},
    };
    for (const Cas& c : casos)
        EXPECT_EQ(LlegeixCadenaPerfil(c.seccio, c.clau, c.defecte), c.esperat) << c.seccio << "/" << c.clau;
    EXPECT_EQ(LlegeixCadenaPerfil("windows", "run", "d", "nohi.ini"), "d");

    // A whole section comes back trimmed, "  run = prog.exe  " as "run=prog.exe", without its
    // comment and blank lines.
    const std::vector<std::string> windows = {"load=", "run=prog.exe"};
    EXPECT_EQ(LlegeixSeccioPerfil("Windows"), windows);
    EXPECT_TRUE(LlegeixSeccioPerfil("Buida").empty());
}

TEST_F(ProvaPerfil, EscripturesAlLlocQueToca)
{
    EscriuWinIni("; inici\r\n"
                 "[windows]\r\n"
                 "  Run = prog.exe  \r\n"
                 "; nota\r\n"
                 "\r\n"
                 "[Extensions]\r\n"
                 "txt=notepad.exe ^.txt\r\n");
    // A changed line is written anew without its blanks, but the key keeps the file's spelling: "
    // Run = prog.exe  " becomes "Run=nou.exe /s".
    EXPECT_EQ(EscriuCadenaPerfil("WINDOWS", "run", "nou.exe /s"), 1);
    // A new key goes after the last line of its section that is not blank, so the blank line
    // before the next header stays a separator.
    EXPECT_EQ(EscriuCadenaPerfil("windows", "Load", ""), 1);
    EXPECT_EQ(EscriuCadenaPerfil("Extensions", "vxz", "C:\\Orvalis\\vx32.exe ^.vxz"), 1);
    EXPECT_EQ(EscriuCadenaPerfil("Netscape", "ini", "C:\\Netscape\\netscape.ini"), 1);
    EXPECT_EQ(WinIni(), "; inici\r\n"
                        "[windows]\r\n"
                        "Run=nou.exe /s\r\n"
                        "; nota\r\n"
                        "Load=\r\n"
                        "\r\n"
                        "[Extensions]\r\n"
                        "txt=notepad.exe ^.txt\r\n"
                        "vxz=C:\\Orvalis\\vx32.exe ^.vxz\r\n"
                        "\r\n"
                        "[Netscape]\r\n"
                        "ini=C:\\Netscape\\netscape.ini\r\n");

    // Deleting a section takes its lines up to the next header, its closing blank line included,
    // so [Netscape] follows the blank line of [windows].
    EXPECT_EQ(EsborraClauPerfil("windows", "RUN"), 1);
    EXPECT_EQ(EsborraSeccioPerfil("extensions"), 1);
    EXPECT_EQ(WinIni(), "; inici\r\n"
                        "[windows]\r\n"
                        "; nota\r\n"
                        "Load=\r\n"
                        "\r\n"
                        "[Netscape]\r\n"
                        "ini=C:\\Netscape\\netscape.ini\r\n");
}

TEST_F(ProvaPerfil, FitxerNouIFinalsDeLinia)
{
    // A missing file is made in the Windows folder with CRLF; deleting from
    // it makes nothing.
    EXPECT_EQ(EsborraClauPerfil("Viewers", "TYPE0", "iexplore.ini"), 1);
    // Checked before the first write below, which does make the file.
    EXPECT_FALSE(fs::exists(Arrel() / "drive_c/WINDOWS/iexplore.ini"));
    EXPECT_EQ(DonaCamiFitxerPerfil("iexplore.ini"), "C:\\WINDOWS\\iexplore.ini");
    EXPECT_EQ(EscriuCadenaPerfil("Viewers", "TYPE0", "application/x-vxz", "iexplore.ini"), 1);
    EXPECT_EQ(LlegeixFitxer(Arrel() / "drive_c/WINDOWS/iexplore.ini"), "[Viewers]\r\nTYPE0=application/x-vxz\r\n");

    // A file with LF line ends keeps them; a full path is used as it is.
    EscriuFitxer("drive_c/Netscape/netscape.ini", "[Suffixes]\nimage/gif=gif\n");
    // The path differs in case from the folder and file on disk; a match by exact case would miss
    // the existing file.
    EXPECT_EQ(EscriuCadenaPerfil("Suffixes", "application/x-vxz", "vxz", "c:\\netscape\\NETSCAPE.INI"), 1);
    EXPECT_EQ(LlegeixFitxer(Arrel() / "drive_c/Netscape/netscape.ini"),
              "[Suffixes]\nimage/gif=gif\napplication/x-vxz=vxz\n");

    // A line ending in a CR of its own (then CR LF) reads the same after a write.
    EscriuFitxer("drive_c/WINDOWS/cr.ini", "[A]\nx=1\r\r\n[B]\ny=2\n");
    // Only the CR next to the LF belongs to the line end; the one before it is part of the value.
    EXPECT_EQ(LlegeixSeccioPerfil("A", "cr.ini"), (std::vector<std::string>{"x=1\r"}));
    // The write goes to the other section, so any change to A would come from copying its lines.
    EXPECT_EQ(EscriuCadenaPerfil("B", "z", "3", "cr.ini"), 1);
    EXPECT_EQ(LlegeixSeccioPerfil("A", "cr.ini"), (std::vector<std::string>{"x=1\r"}));
}

TEST_F(ProvaPerfil, SeccionsSenceres)
{
    EscriuWinIni("[A]\r\nx=1\r\n; c\r\ny=2\r\n\r\n[B]\r\nz=3\r\n[a]\r\nx=4\r\n");
    // Replaces the lines of the first section of that name, comment included, and stores the new
    // ones as given. The later [a] is left alone.
    EXPECT_EQ(EscriuSeccioPerfil("a", {"p=5", "q = 6"}), 1);
    EXPECT_EQ(EscriuSeccioPerfil("C", {"r=7"}), 1);
    EXPECT_EQ(WinIni(), "[A]\r\np=5\r\nq = 6\r\n\r\n[B]\r\nz=3\r\n[a]\r\nx=4\r\n\r\n[C]\r\nr=7\r\n");
    // Reading trims around the equals sign, so the stored "q = 6" comes back as "q=6".
    const std::vector<std::string> a = {"p=5", "q=6"};
    EXPECT_EQ(LlegeixSeccioPerfil("A"), a);

    // Deleting a section takes every section of its name.
    EXPECT_EQ(EsborraSeccioPerfil("A"), 1);
    // The blank line before [C] went too, since it belonged to the second [a].
    EXPECT_EQ(WinIni(), "[B]\r\nz=3\r\n[C]\r\nr=7\r\n");
}

// Line breaks would make keys or sections of their own; a read-only file is
// not replaced.
TEST_F(ProvaPerfil, EscripturesRefusades)
{
    const std::string text = "[windows]\r\nrun=a.exe\r\n";
    EscriuWinIni(text);
    // Besides line breaks, these are names that would read back as something else: "a=b" as key a,
    // "[x" as the start of a header, "win]dows" as a header cut short, and empty or blank names.
    struct Cas {
        const char *seccio, *clau, *valor;
    } casos[] = {
        {"windows", "run", "b.exe\r\n[Altra]"},
        {"windows", "run\nx", "b"},
        {"windows", "a=b", "c"},
        {"windows", "", "c"},
        {"windows", "[x", "c"},
        {"win]dows", "run", "c"},
        {"  ", "run", "c"},
    };
    for (const Cas& c : casos)
        EXPECT_EQ(EscriuCadenaPerfil(c.seccio, c.clau, c.valor), 0) << c.seccio << "/" << c.clau;
    // One bad line refuses the whole list; a=1 must not be written either.
    EXPECT_EQ(EscriuSeccioPerfil("windows", {"a=1", "b=2\n[x]"}), 0);
    EXPECT_EQ(EscriuSeccioPerfil("windows", {"a=1", " [x]", "b=2"}), 0);  // b would go to x
    EXPECT_EQ(WinIni(), text);

    // In a root run the kernel would let the write through despite mode 0444, so the refusal has
    // to hold there as well.
    ASSERT_EQ(chmod((Arrel() / WIN_INI).c_str(), 0444), 0);
    EXPECT_EQ(EscriuCadenaPerfil("windows", "run", "b.exe"), 0);
    EXPECT_EQ(EsborraSeccioPerfil("windows"), 0);
    EXPECT_EQ(WinIni(), text);
    // A folder that does not exist makes the write fail.
    EXPECT_EQ(EscriuCadenaPerfil("x", "y", "z", "C:\\NoHiHa\\a.ini"), 0);
}

// What the profile functions write, a common INI reader reads back.
TEST_F(ProvaPerfil, LlegibleAmbUnLectorINI)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA), "python3 is missing");
    EscriuWinIni("[windows]\r\nrun=\r\n");
    ASSERT_EQ(EscriuCadenaPerfil("Extensions", "vxz", "C:\\Orvalis\\vx32.exe ^.vxz"), 1);
    ASSERT_EQ(EscriuCadenaPerfil("windows", "load", "x.exe"), 1);
    ASSERT_EQ(EscriuSeccioPerfil("Viewers", {"TYPE0=application/x-vxz"}), 1);
    // configparser lowers key names, so TYPE0 is asked for as type0; interpolation is off so that
    // a percent sign would have no special meaning.
    const std::optional<std::string> llegit =
        ExecutaPython({"-c",
                       "import configparser,sys; c=configparser.ConfigParser(interpolation=None);"
                       " c.read(sys.argv[1], encoding='cp1252');"
                       " print(c['Extensions']['vxz'], c['windows']['load'], c['Viewers']['type0'], sep='|')",
                       (Arrel() / WIN_INI).string()});
    ASSERT_TRUE(llegit);
    EXPECT_EQ(*llegit, "C:\\Orvalis\\vx32.exe ^.vxz|x.exe|application/x-vxz\n");
}

}  // namespace
