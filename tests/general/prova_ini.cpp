// The INI reader and writer and its cache.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "plataforma/fitxers.h"
#include "prova_ini_comu.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

const std::string MARCA = MARCA_CLAU_INI_ABSENT;

std::string Llegeix(const char* seccio, const char* clau, const std::string& fitxer, size_t mida = 512)
{
    return LlegeixCadenaINI(seccio, clau, MARCA_CLAU_INI_ABSENT, mida, fitxer);
}

TEST_F(ProvaINI, ReadsKeysAsTheFileFormatSays)
{
    struct Cas {
        const char* descripcio;
        const char* fitxer;
        const char* seccio;
        const char* clau;
        std::string esperat;
    };
    const Cas casos[] = {
        {"blanks trimmed, CR LF", "[A]\r\nx= 1 \r\n", "A", "x", "1"},
        {"tabs of a value stay", "[A]\nx=\t1\t\n", "A", "x", "\t1\t"},
        {"double quotes keep blanks", "[A]\nx=\" a \"\n", "A", "x", " a "},
        {"single quotes go", "[A]\nx='b'\n", "A", "x", "b"},
        {"a lone quote stays", "[A]\nx=\"\n", "A", "x", "\""},
        {"section name trimmed", "[ \tA ]\nx=1\n", "A", "x", "1"},
        {"names ignore case", "[a]\nX=1\n", "A", "x", "1"},
        {"accented names ignore case", "[\xC0rea]\n\xC9s=1\n", "\xE0REA", "\xE9S", "1"},
        {"comment line", "[A]\n;x=1\n", "A", ";x", MARCA},
        {"key before the first header", "x=1\n[A]\ny=2\n", "A", "x", MARCA},
        {"key name trimmed of blanks", "[A]\n  x  =1\n", "A", "x", "1"},
        {"a tab stays in a key name", "[A]\n\tx=1\n", "A", "x", MARCA},
        {"value after the first '='", "[A]\nx=1=2\n", "A", "x", "1=2"},
        {"text after the header ignored", "[A] junk\nx=1\n", "A", "x", "1"},
        {"no header, no data", "x=1\n", "A", "x", MARCA},
        {"empty value", "[A]\nx=\n", "A", "x", ""},
        {"no final line break", "[A]\nx=1", "A", "x", "1"},
        {"later section", "[A]\nx=1\n\n; c\n[B]\ny=2\n", "B", "y", "2"},
        {"line without '=' is a comment", "[A]\nfree text\nx=1\n", "A", "free text", MARCA},
    };
    int n = 0;
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.descripcio);
        std::string nom = "l" + std::to_string(n++) + ".ini";
        Posa(nom, cas.fitxer);
        EXPECT_EQ(Llegeix(cas.seccio, cas.clau, Nom(nom)), cas.esperat);
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaINI, MissingThingsGiveTheDefault)
{
    Posa("a.ini", "[A]\r\nx=1\r\n");
    EXPECT_EQ(Llegeix("A", "y", Nom("a.ini")), MARCA);
    EXPECT_EQ(LlegeixCadenaINI("A", "y", "", 100, Nom("a.ini")), "");
    EXPECT_EQ(LlegeixCadenaINI("B", "x", " \"def\" ", 100, Nom("a.ini")), "def");  // prepared like a value
    EXPECT_EQ(LlegeixCadenaINI("A", "x", "d", 100, Nom("cap.ini")), "d");
    EXPECT_EQ(LlegeixCadenaINI("A", "x", "d", 100, "  "), "d");
    size_t necessaria = 99;
    EXPECT_EQ(LlegeixCadenaINIAmbMida("A", "x", "def", 100, Nom("cap.ini"), necessaria), "def");
    EXPECT_EQ(necessaria, 0u);
    // Reading a missing file neither caches nor creates it.
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, Nom("cap.ini")), 1);
    EXPECT_FALSE(fs::exists(Cami("cap.ini")));
}

TEST_F(ProvaINI, ValuesAreBoundedAndReportTheirSize)
{
    Posa("a.ini", "[A]\r\nx=abcdef\r\n");
    size_t necessaria = 0;
    EXPECT_EQ(LlegeixCadenaINIAmbMida("A", "x", "", 4, Nom("a.ini"), necessaria), "abc");
    EXPECT_EQ(necessaria, 7u);
    EXPECT_EQ(LlegeixCadenaINI("A", "x", "", 1, Nom("a.ini")), "");
    EXPECT_EQ(LlegeixCadenaINIAmbMida("A", "y", "12", 100, Nom("a.ini"), necessaria), "12");
    EXPECT_EQ(necessaria, 3u);
}

TEST_F(ProvaINI, NullKeyAndNullSectionListNamesInFileOrder)
{
    Posa("l.ini", "[B]\r\nz=1\r\ny=2\r\n[A]\r\nx=3\r\n[C]\r\n");
    const std::string f = Nom("l.ini");
    EXPECT_EQ(LlegeixCadenaINI(nullptr, nullptr, "", 100, f), "B\0A\0C\0"s);
    EXPECT_EQ(LlegeixCadenaINI(nullptr, "x", "", 100, f), "B\0A\0C\0"s);
    size_t necessaria = 0;
    EXPECT_EQ(LlegeixCadenaINIAmbMida("B", nullptr, "", 100, f, necessaria), "z\0y\0"s);
    EXPECT_EQ(necessaria, 5u);
    // Cut to size - 2 when it does not fit.
    EXPECT_EQ(LlegeixCadenaINI("B", nullptr, "", 5, f), "z\0y\0"s);
    EXPECT_EQ(LlegeixCadenaINI("B", nullptr, "", 4, f), "z\0"s);
    EXPECT_EQ(LlegeixCadenaINI(nullptr, nullptr, "", 3, f), "B"s);
    EXPECT_EQ(LlegeixCadenaINI("C", nullptr, "def", 100, f), "");
    EXPECT_EQ(LlegeixCadenaINI("D", nullptr, "def", 100, f), "def");
}

// A list cut to any size still tells the size of the whole list.
TEST_F(ProvaINI, ListsCutToAnySizeReportTheWholeSize)
{
    Posa("l.ini", "[B]\r\nz=1\r\ny=2\r\n[A]\r\nx=3\r\n[C]\r\n");
    const std::string f = Nom("l.ini");
    struct Cas {
        size_t mida;
        std::string claus;     // of [B]
        std::string seccions;  // of the file
    };
    const std::vector<Cas> casos = {
        {0, "", ""},           {1, "", ""},         {2, "", ""},
        {3, "z", "B"},         {4, "z\0"s, "B\0"s}, {5, "z\0y\0"s, "B\0A"s},
        {6, "z\0y\0"s, "B\0A\0"s}, {7, "z\0y\0"s, "B\0A\0C\0"s}, {100, "z\0y\0"s, "B\0A\0C\0"s},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.mida);
        size_t necessaria = 0;
        EXPECT_EQ(LlegeixCadenaINIAmbMida("B", nullptr, "", cas.mida, f, necessaria), cas.claus);
        EXPECT_EQ(necessaria, 5u);
        EXPECT_EQ(LlegeixCadenaINIAmbMida(nullptr, nullptr, "", cas.mida, f, necessaria), cas.seccions);
        EXPECT_EQ(necessaria, 7u);
    }
}

// Reads of one section follow one another; a section that went, came back
// elsewhere or belongs to another file is looked up again.
TEST_F(ProvaINI, SectionsAreFoundAgainAfterTheFileChanges)
{
    const std::string m = Nom("m.ini"), n = Nom("n.ini");
    Posa("m.ini", "[A]\r\nk=1\r\n[B]\r\nk=2\r\n");
    Posa("n.ini", "[A]\r\nk=9\r\n");
    struct Pas {
        const char* descripcio;
        std::function<void()> fes;
        const char* a;  // [A] k of m.ini afterwards
        const char* b;  // [B] k of m.ini afterwards
    };
    const std::vector<Pas> passos = {
        {"as read", [] {}, "1", "2"},
        {"the section deleted", [&] { EXPECT_EQ(EscriuCadenaINI("A", nullptr, nullptr, m), 1); }, "def", "2"},
        {"the section added at the end", [&] { EXPECT_EQ(EscriuCadenaINI("a", "k", "3", m), 1); }, "3", "2"},
        {"the same section of another file",
         [&] {
             EXPECT_EQ(Llegeix("A", "k", m), "3");
             EXPECT_EQ(Llegeix("A", "k", n), "9");
         },
         "3", "2"},
        {"written back and changed by another program",
         [&] {
             EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, m), 0);
             Posa("m.ini", "[C]\r\nk=5\r\n[B]\r\nk=6\r\n[A]\r\nk=4\r\n");
         },
         "4", "6"},
    };
    for (const Pas& pas : passos) {
        SCOPED_TRACE(pas.descripcio);
        pas.fes();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(LlegeixCadenaINI("A", "k", "def", 100, m), pas.a);
            EXPECT_EQ(LlegeixCadenaINI("A", "k", "def", 100, m), pas.a);
            EXPECT_EQ(LlegeixCadenaINI("B", "k", "def", 100, m), pas.b);
        }
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaINI, GPPS_QLReadsAgainWhatFilledTheBuffer)
{
    const std::string llarg(100, 'v');
    Posa("g.ini", "[A]\r\nx=" + llarg + "\r\ny=1\r\n");
    EXPECT_EQ(GPPS_QL("A", "x", "", 10, Nom("g.ini")), llarg);
    EXPECT_EQ(GPPS_QL("A", nullptr, "", 3, Nom("g.ini")), "x\0y\0"s);
    EXPECT_EQ(GPPS_QL("A", "y", "", 2, Nom("g.ini")), "1");
    EXPECT_EQ(Quadres(), 0);
    EXPECT_EQ(GPPS_QL("A", nullptr, "", 1, Nom("g.ini")), "");
    EXPECT_EQ(Quadres(), 1);
    EXPECT_NE(Transcripcio().find("Strange nSize in GPPS_QL"), std::string::npos);
}

TEST_F(ProvaINI, WrittenValuesAreTrimmedAndQuotedBack)
{
    const std::string f = Nom("nou.ini");
    EXPECT_EQ(EscriuCadenaINI(" A ", " x ", "  v  ", f), 1);
    EXPECT_EQ(EscriuCadenaINI("A", "y", "\" w \"", f), 1);
    EXPECT_EQ(EscriuCadenaINI("A", "z", "'q'", f), 1);
    EXPECT_EQ(EscriuCadenaINI("A", "q", "\"'q'\"", f), 1);
    EXPECT_EQ(EscriuCadenaINI("A", "e", "\"\"", f), 1);
    EXPECT_EQ(Llegeix("A", "x", f), "v");
    EXPECT_EQ(Llegeix("A", "y", f), " w ");
    EXPECT_EQ(Llegeix("A", "z", f), "q");
    EXPECT_EQ(Llegeix("A", "q", f), "'q'");
    EXPECT_EQ(Llegeix("A", "e", f), "\"\"");
    // A line break would add keys or sections to the file.
    EXPECT_EQ(EscriuCadenaINI("A", "x", "1\r\n[B]\r\nk=2", f), 0);
    EXPECT_EQ(EscriuCadenaINI("A", "x\ny", "1", f), 0);
    EXPECT_EQ(EscriuCadenaINI("A\nB", "x", "1", f), 0);
    // So would names that read back as a header, a comment or another key; a
    // blank section would make the whole file unreadable.
    for (const char* clau : {"[B]", ";k", "a=b"})
        EXPECT_EQ(EscriuCadenaINI("A", clau, "1", f), 0) << clau;
    for (const char* seccio : {" ", "A]x"})
        EXPECT_EQ(EscriuCadenaINI(seccio, "k", "1", f), 0) << seccio;
    EXPECT_EQ(Llegeix("A", "x", f), "v");
    EXPECT_EQ(EscriuCadenaINI("A", "r", "a\rb", f), 1);  // a lone CR is kept
    EXPECT_FALSE(fs::exists(Cami("nou.ini")));
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, f), 0);
    EXPECT_EQ(Contingut("nou.ini"), "[A]\r\nx=v\r\ny=\" w \"\r\nz=q\r\nq=\"'q'\"\r\ne=\"\"\"\"\r\nr=a\rb\r\n");
    // And they read back the same from the disk.
    EXPECT_EQ(Llegeix("A", "y", f), " w ");
    EXPECT_EQ(Llegeix("A", "r", f), "a\rb");
    EXPECT_EQ(Llegeix("A", "q", f), "'q'");
    EXPECT_EQ(Llegeix("A", "e", f), "\"\"");
}

TEST_F(ProvaINI, ReadModifyWriteKeepsEverythingElseByteForByte)
{
    const std::string abans =
        "; Parameter file\r\n"
        "; second line\r\n"
        "\r\n"
        "[Orvalis]\r\n"
        "ImgDir=c:\\maps\r\n"
        "; the palettes\r\n"
        "; \tindented\r\n"
        "PalDir=c:\\pal\r\n"
        "Buit=\r\n"
        "Espais=\" a \"\r\n"
        "\r\n"
        "; menus\r\n"
        "\r\n"
        "[MENUS]\r\n"
        "MenuInicial=3\r\n"
        "Titol=&Main\r\n"
        "\r\n"
        "; end of file\r\n";
    Posa("Orvalis.par", abans);
    const std::string f = Nom("Orvalis.par");
    EXPECT_EQ(Llegeix("MENUS", "MenuInicial", f), "3");
    EXPECT_EQ(EscriuCadenaINI("MENUS", "MenuInicial", "0", f), 1);
    EXPECT_EQ(EscriuCadenaINI("Orvalis", "ImgDir", "c:\\maps", f), 1);  // unchanged value
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, f), 0);
    std::string despres = abans;
    despres.replace(despres.find("MenuInicial=3"), 13, "MenuInicial=0");
    EXPECT_EQ(Contingut("Orvalis.par"), despres);

    // A key added goes to the end of its section, a new section to the end of the file.
    EXPECT_EQ(EscriuCadenaINI("Orvalis", "SimbolDir", "c:\\sim", f), 1);
    EXPECT_EQ(EscriuCadenaINI("NOVA", "k", "1", f), 1);
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, f), 0);
    despres.replace(despres.find("\r\n\r\n; menus"), 0, "\r\nSimbolDir=c:\\sim");
    despres.replace(despres.find("\r\n; end of file"), 0, "\r\n[NOVA]\r\nk=1\r\n");
    EXPECT_EQ(Contingut("Orvalis.par"), despres);
}

TEST_F(ProvaINI, TextOfAFileWithoutSectionsStaysAComment)
{
    // Written after the new section, its key lines would become keys of it.
    Posa("n.ini", "; notes\r\nx=1\r\n");
    const std::string f = Nom("n.ini");
    EXPECT_EQ(EscriuCadenaINI("A", "k", "v", f), 1);
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, f), 0);
    EXPECT_EQ(Contingut("n.ini"), "; notes\r\nx=1\r\n\r\n[A]\r\nk=v\r\n");
    EXPECT_EQ(LlegeixCadenaINI("A", nullptr, "", 100, f), "k\0"s);
}

TEST_F(ProvaINI, WriteBackUsesTheWrittenForm)
{
    // LF line ends, blank lines between keys, a comment without its blank line.
    Posa("w.ini", "; head\n[A]\nx=1\n\n\ny=2\n; tail of A\n[B]\nz=3\n\n\n; end\n\n");
    EXPECT_EQ(EscriuCadenaINI("B", "z", "4", Nom("w.ini")), 1);
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, Nom("w.ini")), 0);
    EXPECT_EQ(Contingut("w.ini"),
              "; head\r\n\r\n[A]\r\nx=1\r\ny=2\r\n\r\n; tail of A\r\n\r\n[B]\r\nz=4\r\n\r\n; end\r\n");
}

TEST_F(ProvaINI, RepeatedSectionsMergeIntoTheFirst)
{
    Posa("d.ini", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nz=3\r\n");
    const std::string f = Nom("d.ini");
    EXPECT_EQ(Llegeix("A", "z", f), "3");
    EXPECT_EQ(Llegeix("A", "x", f), "1");
    EXPECT_EQ(LlegeixCadenaINI(nullptr, nullptr, "", 100, f), "A\0B\0"s);
    // Merged in memory only: reading writes nothing, at a drop or at exit.
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, f), 0);
    EXPECT_EQ(Contingut("d.ini"), "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nz=3\r\n");
    EXPECT_EQ(Llegeix("A", "z", f), "3");
    BuidaCauINI();
    EXPECT_EQ(Contingut("d.ini"), "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nz=3\r\n");
    // A change written through the cache writes the merged form.
    EXPECT_EQ(EscriuCadenaINI("B", "y", "4", f), 1);
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, f), 0);
    EXPECT_EQ(Contingut("d.ini"), "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=4\r\n");
}

TEST_F(ProvaINI, AssociatSectionsMayRepeat)
{
    const std::string text = "[ASSOCIAT]\r\nk=1\r\n\r\n[ASSOCIAT]\r\nk=2\r\n";
    Posa("r.rel", text);
    EXPECT_EQ(LlegeixCadenaINI(nullptr, nullptr, "", 100, Nom("r.rel")), "ASSOCIAT\0ASSOCIAT\0"s);
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, Nom("r.rel")), 0);
    EXPECT_EQ(Contingut("r.rel"), text);
}

TEST_F(ProvaINI, RepeatedKeysKeepTheFirst)
{
    struct Cas {
        const char* fitxer;
        std::string claus;
        const char* valor_x;
        int avisos;
        const char* escrit;  // after a change is written back; nullptr: unchanged
    };
    const Cas casos[] = {
        {"[A]\r\nX=1\r\nx=2\r\n", "X\0"s, "1", 1, "[A]\r\nX=1\r\n"},
        {"[A]\r\nx=1\r\ny=0\r\nx=1\r\n", "x\0y\0"s, "1", 0, "[A]\r\nx=1\r\ny=0\r\n"},
        {"[A]\r\n-SEPARA-=a\r\nx=1\r\n-separa-=b\r\n", "-SEPARA-\0x\0-separa-\0"s, "1", 0, nullptr},
        // Written back without the duplicate: indented lines still read the same.
        {"[A]\r\n  [B]\r\nx=1\r\nx=1\r\n", "x\0"s, "1", 0, "[A]\r\n [B]\r\nx=1\r\n"},
        {"[A]\r\n ;y=1\r\nx=1\r\nx=2\r\n", ";y\0x\0"s, "1", 1, "[A]\r\n ;y=1\r\nx=1\r\n"},
        {"[A]\r\nx=1\r\nx=1\r\n  [B\r\n", "x\0"s, "1", 0, "[A]\r\nx=1\r\n\r\n [B\r\n"},
        {"  [B]\r\n[A]\r\nx=1\r\nx=1\r\n", "x\0"s, "1", 0, " [B]\r\n\r\n[A]\r\nx=1\r\n"},
    };
    int n = 0;
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.fitxer);
        std::string nom = "k" + std::to_string(n++) + ".ini";
        Posa(nom, cas.fitxer);
        int abans = Quadres();
        EXPECT_EQ(LlegeixCadenaINI("A", nullptr, "", 100, Nom(nom)), cas.claus);
        EXPECT_EQ(Llegeix("A", "x", Nom(nom)), cas.valor_x);
        EXPECT_EQ(Quadres() - abans, cas.avisos);
        // Resolved in memory: the file only read stays as it was.
        EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, Nom(nom)), 0);
        EXPECT_EQ(Contingut(nom), cas.fitxer);
        // A change (here undone) writes the file without its duplicates.
        EXPECT_EQ(EscriuCadenaINI("A", "x", "9", Nom(nom)), 1);
        EXPECT_EQ(EscriuCadenaINI("A", "x", cas.valor_x, Nom(nom)), 1);
        EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, Nom(nom)), 0);
        EXPECT_EQ(Contingut(nom), cas.escrit ? cas.escrit : cas.fitxer);
        EXPECT_EQ(LlegeixCadenaINI(nullptr, nullptr, "", 100, Nom(nom)), "A\0"s);
        EXPECT_EQ(LlegeixCadenaINI("A", nullptr, "", 100, Nom(nom)), cas.claus);
    }
    std::string t = Transcripcio();
    EXPECT_NE(t.find("Wrong file format found in " + Nom("k0.ini") +
                     " Duplicate key (X) in the section A. First key ocurrence will be assumed."),
              std::string::npos)
        << t;
}

// Every section and key of a file, in file order, as "[S]" and "k=v" lines.
std::string TotElFitxer(const std::string& fitxer)
{
    auto noms = [](const std::string& llista) {
        std::vector<std::string> v;
        for (size_t i = 0, fi; (fi = llista.find('\0', i)) != std::string::npos; i = fi + 1)
            v.push_back(llista.substr(i, fi - i));
        return v;
    };
    std::string text;
    for (const std::string& s : noms(LlegeixCadenaINI(nullptr, nullptr, "", 4096, fitxer))) {
        text += "[" + s + "]\n";
        for (const std::string& k : noms(LlegeixCadenaINI(s, nullptr, "", 4096, fitxer)))
            text += k + "=" + Llegeix(s.c_str(), k.c_str(), fitxer) + "\n";
    }
    return text;
}

// Indented lines: "  [B]" and "  [B" are ignored and " ;x=1" is the key ";x".
// A file only read is not written back, its duplicated key included; the
// write-back of a change keeps all of that as it reads.
TEST_F(ProvaINI, IndentedLinesReadTheSameWhenWrittenBack)
{
    Posa("sagnat.ini", LlegeixFitxer(fs::path(VX_DADES_DIR) / "general" / "dades" / "sagnat.ini"));
    const std::string f = Nom("sagnat.ini");
    const std::string llegit = "[Orvalis]\nImgDir=c:\\maps\n;Comentada=1\nPalDir=c:\\pal\nBuit=\n"
                               "[MENUS]\nMenuInicial=3\n";
    EXPECT_EQ(TotElFitxer(f), llegit);
    EXPECT_EQ(Quadres(), 1);  // the duplicated ImgDir

    const std::string original = Contingut("sagnat.ini");
    BuidaCauINI();  // as at exit
    EXPECT_EQ(Contingut("sagnat.ini"), original);
    EXPECT_EQ(TotElFitxer(f), llegit);
    EXPECT_EQ(Quadres(), 2);  // read again, warned again

    EXPECT_EQ(EscriuCadenaINI("MENUS", "MenuInicial", "0", f), 1);
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, f), 0);
    const std::string escrit =
        "; Indented lines: ignored, or read as keys\r\n\r\n"
        "[Orvalis]\r\n [Antiga]\r\nImgDir=c:\\maps\r\n ;Comentada=1\r\n\t[Tabulada]\r\nPalDir=c:\\pal\r\n"
        " [Oberta\r\nBuit=\r\n\r\n"
        "[MENUS]\r\n [Menus2]\r\nMenuInicial=0\r\n\r\n [Final]\r\n";
    EXPECT_EQ(Contingut("sagnat.ini"), escrit);
    std::string canviat = llegit;
    canviat.replace(canviat.find("MenuInicial=3"), 13, "MenuInicial=0");
    EXPECT_EQ(TotElFitxer(f), canviat);
    EXPECT_EQ(Quadres(), 2);
}

TEST_F(ProvaINI, DeletedKeysAndSectionsHandTheirCommentsOn)
{
    Posa("c.ini",
         "[A]\r\n; about x\r\nx=1\r\n; about y\r\ny=2\r\n; about z\r\nz=3\r\n\r\n; about B\r\n\r\n[B]\r\nw=4\r\n");
    const std::string f = Nom("c.ini");
    EXPECT_EQ(EscriuCadenaINI("A", "x", nullptr, f), 1);
    EXPECT_EQ(EscriuCadenaINI("A", "z", nullptr, f), 1);  // the last key's comment goes with it
    EXPECT_EQ(EscriuCadenaINI("A", "cap", nullptr, f), 1);
    EXPECT_EQ(Llegeix("A", "x", f), MARCA);
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, f), 0);
    EXPECT_EQ(Contingut("c.ini"), "[A]\r\n; about x\r\n; about y\r\ny=2\r\n\r\n; about B\r\n\r\n[B]\r\nw=4\r\n");

    EXPECT_EQ(EscriuCadenaINI("B", nullptr, "any", f), 1);  // a null key deletes, whatever the value
    EXPECT_EQ(LlegeixCadenaINI(nullptr, nullptr, "", 100, f), "A\0"s);
    EXPECT_EQ(EscriuCadenaINI("B", nullptr, nullptr, f), 1);
    EXPECT_EQ(EscriuCadenaINI("A", nullptr, nullptr, f), 1);
    EXPECT_EQ(LlegeixCadenaINI(nullptr, nullptr, "", 100, f), "");
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, f), 0);
    EXPECT_EQ(Contingut("c.ini"), "\r\n; about B\r\n");

    // Of keys that may repeat, the first goes and the next takes its place.
    Posa("s.ini", "[A]\r\n-SEPARA-=a\r\nx=1\r\n-SEPARA-=b\r\ny=2\r\n");
    EXPECT_EQ(EscriuCadenaINI("A", "-SEPARA-", nullptr, Nom("s.ini")), 1);
    EXPECT_EQ(Llegeix("A", "-SEPARA-", Nom("s.ini")), "b");
    EXPECT_EQ(EscriuCadenaINI("A", "x", nullptr, Nom("s.ini")), 1);
    EXPECT_EQ(Llegeix("A", "y", Nom("s.ini")), "2");
    EXPECT_EQ(LlegeixCadenaINI("A", nullptr, "", 100, Nom("s.ini")), "-SEPARA-\0y\0"s);
}

// Many sections of many keys, written, read under other capitals, partly
// deleted and written again: every name keeps leading to its own value, in
// the cache and once written back.
TEST_F(ProvaINI, ManyNamesStayFoundThroughWritesAndDeletions)
{
    const std::string f = Nom("molts.ini");
    const int seccions = 24, claus = 50;
    auto seccio = [](int i, bool majuscules) { return (majuscules ? "SEC" : "Sec") + std::to_string(i) + ":Part"; };
    auto clau = [](int j, bool majuscules) {
        return (majuscules ? "PARAMETER" : "Parameter") + std::to_string(j) + (majuscules ? "RESULTVALUE" : "ResultValue");
    };
    auto valor = [](int i, int j, bool nou) { return std::to_string(i) + (nou ? "/" : ".") + std::to_string(j); };
    // Sections i % 4 == 1 are deleted, and keys j % 3 == 0 deleted then written again.
    auto comprova = [&](bool reescrites) {
        for (int i = 0; i < seccions; ++i) {
            for (int j = 0; j < claus; ++j) {
                SCOPED_TRACE(seccio(i, false) + " " + clau(j, false));
                std::string esperat = valor(i, j, j % 3 == 0);
                if (i % 4 == 1 || (j % 3 == 0 && !reescrites))
                    esperat = MARCA;
                ASSERT_EQ(Llegeix(seccio(i, true).c_str(), clau(j, true).c_str(), f), esperat);
            }
        }
    };
    for (int i = 0; i < seccions; ++i)
        for (int j = 0; j < claus; ++j)
            ASSERT_EQ(EscriuCadenaINI(seccio(i, false), clau(j, false), valor(i, j, false), f), 1);
    for (int i = 0; i < seccions; ++i) {
        if (i % 4 == 1) {
            ASSERT_EQ(EscriuCadenaINI(seccio(i, true), nullptr, nullptr, f), 1);
            continue;
        }
        for (int j = 0; j < claus; j += 3)
            ASSERT_EQ(EscriuCadenaINI(seccio(i, true), clau(j, true), nullptr, f), 1);
    }
    comprova(false);
    for (int i = 0; i < seccions; ++i)
        for (int j = 0; j < claus && i % 4 != 1; j += 3)
            ASSERT_EQ(EscriuCadenaINI(seccio(i, false), clau(j, false), valor(i, j, true), f), 1);
    comprova(true);
    // The keys written again follow the ones that stayed, in file order.
    const std::string llista = LlegeixCadenaINI(seccio(2, true), nullptr, "", 1 << 16, f);
    EXPECT_EQ(llista.substr(0, llista.find('\0')), clau(1, false));
    EXPECT_EQ(llista.substr(llista.rfind('\0', llista.size() - 2) + 1), clau(48, false) + '\0');

    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, f), 0);
    comprova(true);
    EXPECT_EQ(Quadres(), 0);
}

// Names meet under the program's case rule, the one in force when a name is
// looked for, not the one of an earlier look-up.
TEST_F(ProvaINI, NamesFollowTheProgramsCaseRule)
{
    Posa("a.ini", "[A]\r\n\xE0=ansi\r\n\x85=oem\r\n");
    EXPECT_EQ(Llegeix("a", "\xC0", Nom("a.ini")), "ansi");
    ReiniciaCauINI();
    ConversorsMajuscules = {ConverteixCaracterAMajusculaOEM, ConverteixAMajusculesOEM, ConverteixCaracterAMinusculaOEM,
                            ConverteixAMinusculesOEM};
    EXPECT_EQ(Llegeix("a", "\xB7", Nom("a.ini")), "oem");
    EXPECT_EQ(Llegeix("a", "\xC0", Nom("a.ini")), MARCA);
    ReiniciaConversorsJocCarac();
}

TEST_F(ProvaINI, MalformedHeadersFailTheLoading)
{
    struct Cas {
        const char* fitxer;
        const char* missatge;
    };
    const Cas casos[] = {
        {"[A]\r\nx=1\r\n[B\r\ny=2\r\n", "Section name is not closed in file "},
        {"[ ]\r\nx=1\r\n", "No section name found in file "},
    };
    int n = 0;
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.fitxer);
        std::string nom = "m" + std::to_string(n++) + ".ini";
        Posa(nom, cas.fitxer);
        EXPECT_EQ(Llegeix("A", "x", Nom(nom)), MARCA);
        EXPECT_EQ(EscriuCadenaINI("A", "x", "2", Nom(nom)), 0);
        EXPECT_EQ(Contingut(nom), cas.fitxer);
        EXPECT_NE(Transcripcio().find(cas.missatge + Nom(nom)), std::string::npos);
    }
}

// The disk is looked at when a file enters the cache and when it is written
// back; other programs' changes in between are not seen, under any name of
// the file, and are seen once the file has been dropped.
TEST_F(ProvaINI, AFileChangedOnDiskIsReadAgainOnlyAfterLeavingTheCache)
{
    const std::string f = Nom("a.ini");
    struct Canvi {
        const char* descripcio;
        std::function<void()> fes;
        const char* despres;  // what a read gives once the file is dropped
    };
    const std::vector<Canvi> canvis = {
        {"rewritten in place", [&] { Posa("a.ini", "[A]\r\nx=22\r\n"); }, "22"},
        {"replaced by another file",
         [&] {
             Posa("b.ini", "[A]\r\nx=333\r\n");
             fs::rename(Cami("b.ini"), Cami("a.ini"));
         },
         "333"},
        {"removed", [&] { fs::remove(Cami("a.ini")); }, MARCA.c_str()},
    };
    Posa("a.ini", "[A]\r\nx=1\r\n");
    std::string abans = "1";
    for (const Canvi& c : canvis) {
        SCOPED_TRACE(c.descripcio);
        EXPECT_EQ(Llegeix("A", "x", f), abans);
        c.fes();
        EXPECT_EQ(Llegeix("A", "x", f), abans);
        EXPECT_EQ(Llegeix("A", "x", "C:/Ini/sub/../a.ini"), abans);  // a name not seen before
        ASSERT_EQ(CanviaDirectoriActualPlataforma("c:\\ini"), 0);
        EXPECT_EQ(Llegeix("A", "x", "a.ini"), abans);  // nor a relative one
        TreuFitxerDeCauINI(f);
        EXPECT_EQ(Llegeix("A", "x", f), c.despres);
        abans = c.despres;
    }
    EXPECT_EQ(Quadres(), 0);
}

// Another program re-points a link at the file's name while the cache loads
// it (at the second look at the link, where a reader that looks and then
// reads by name looks again): the cache keeps the keys of the very file it
// knows the identity and stamp of, and each file's other name reads that
// file's own keys.
TEST_F(ProvaINI, AFileIsReadAsTheFileItsIdentityNames)
{
    Posa("u.ini", "[A]\r\nx=1\r\n");
    Posa("d.ini", "[A]\r\nx=2\r\n");
    fs::create_symlink("u.ini", Cami("a.ini"));
    static int mirades;
    mirades = 0;
    GanxosFitxers.EntradaMirada = [](const std::string& cami, char moment) {
        if (moment == 'l' && cami.ends_with("/a.ini") && ++mirades == 2) {
            fs::remove(cami);
            fs::create_symlink("d.ini", cami);
        }
    };
    struct Treu {
        ~Treu() { GanxosFitxers.EntradaMirada = nullptr; }
    } treu;
    EXPECT_EQ(Llegeix("A", "x", Nom("a.ini")), "1");
    EXPECT_EQ(Llegeix("A", "x", Nom("u.ini")), "1");
    EXPECT_EQ(Llegeix("A", "x", Nom("d.ini")), "2");
    EXPECT_EQ(Quadres(), 0);
}

// Write-backs inside a batch wait for their names together; the cache reads
// them back new and knows them as its own.
TEST_F(ProvaINI, FilesWrittenBackInABatchReadBackNew)
{
    auto nom = [](int i) { return Nom("f" + std::to_string(i) + ".ini"); };
    {
        LotReemplacaments lot;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(EscriuCadenaINI("A", "k", std::to_string(i), nom(i)), 1);
            ASSERT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, nom(i)), 0);
        }
        EXPECT_FALSE(fs::exists(Cami("f0.ini")));
        EXPECT_EQ(Llegeix("A", "k", nom(1)), "1");
        EXPECT_EQ(Contingut("f1.ini"), "[A]\r\nk=1\r\n");
        ASSERT_EQ(EscriuCadenaINI("A", "k", "x", nom(2)), 1);
        ASSERT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, nom(2)), 0);
        EXPECT_EQ(lot.Tanca(), 0);
    }
    EXPECT_EQ(Contingut("f0.ini"), "[A]\r\nk=0\r\n");
    EXPECT_EQ(Contingut("f2.ini"), "[A]\r\nk=x\r\n");
    EXPECT_EQ(Quadres(), 0);  // no question: the stamps were the cache's own
}

TEST_F(ProvaINI, ChangesOnBothSidesAskBeforeOverwriting)
{
    UsaGuio("quadre IDCANCEL has been modified (date and time have been changed). It will be overwritten.\n"
            "quadre IDOK has been modified\n");
    const std::string f = Nom("a.ini");
    for (int resposta : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(resposta);
        Posa("a.ini", "[A]\r\nx=1\r\n");
        EXPECT_EQ(EscriuCadenaINI("A", "x", "2", f), 1);
        Posa("a.ini", "[A]\r\nx=333\r\n");
        EXPECT_EQ(Llegeix("A", "x", f), "2");  // the cached change is kept
        EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, f), 0);
        EXPECT_EQ(Contingut("a.ini"), resposta == IDOK ? "[A]\r\nx=2\r\n" : "[A]\r\nx=333\r\n");
    }
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_EQ(Quadres(), 2);
}

TEST_F(ProvaINI, AFailedWriteLeavesTheOldFileWhole)
{
    std::string gran = "[A]\r\n";
    for (int i = 0; i < 1000; ++i)
        gran += "clau" + std::to_string(i) + "=valor " + std::to_string(i) + "\r\n";
    Posa("a.ini", gran);
    const std::string f = Nom("a.ini");
    EXPECT_EQ(EscriuCadenaINI("A", "clau1", "nou", f), 1);

    // Writes past 8 KB fail, as on a full disk.
    auto senyal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    rlimit petit = limit;
    petit.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &petit), 0);
    int r = EscriuCadenaINI(nullptr, nullptr, nullptr, f);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, senyal);

    EXPECT_EQ(r, 0);
    EXPECT_EQ(Contingut("a.ini"), gran);
    EXPECT_EQ(std::distance(fs::directory_iterator(Cami("")), fs::directory_iterator()), 1);
    EXPECT_NE(Transcripcio().find("Write error on file " + f), std::string::npos);
}

TEST_F(ProvaINI, AReadOnlyFileIsNotWritten)
{
    Posa("a.ini", "[A]\r\nx=1\r\n");
    fs::permissions(Cami("a.ini"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(EscriuCadenaINI("A", "x", "2", Nom("a.ini")), 1);
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, Nom("a.ini")), 0);
    EXPECT_EQ(Contingut("a.ini"), "[A]\r\nx=1\r\n");
    EXPECT_NE(Transcripcio().find("Cannot write on file " + Nom("a.ini")), std::string::npos);
}

TEST_F(ProvaINI, AWrittenFileKeepsItsAttributes)
{
    Posa("a.ini", "[A]\r\nx=1\r\n");
    const std::string f = Nom("a.ini");
    EstatFitxerPlataforma estat;
    REQUEREIX(PosaAtributsPlataforma(f, ATRIBUT_AMAGAT) == 0 && EstatFitxer(f, estat) == 0 &&
                  (estat.atributs & ATRIBUT_AMAGAT),
              "the temporary folder's file system keeps no user extended attributes");
    EXPECT_EQ(EscriuCadenaINI("A", "x", "2", f), 1);
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, f), 0);
    EXPECT_EQ(Contingut("a.ini"), "[A]\r\nx=2\r\n");
    ASSERT_EQ(EstatFitxer(f, estat), 0);
    EXPECT_TRUE(estat.atributs & ATRIBUT_AMAGAT);
}

TEST_F(ProvaINI, OneFileUnderEveryNameOfIt)
{
    Posa("a.ini", "[A]\r\nx=1\r\n");
    fs::create_directories(Cami("sub"));
    EXPECT_EQ(EscriuCadenaINI("A", "x", "2", Nom("a.ini")), 1);
    EXPECT_EQ(Llegeix("A", "x", "C:\\INI\\A.INI"), "2");
    EXPECT_EQ(Llegeix("A", "x", "c:/ini/sub/../a.ini"), "2");
    TreuFitxerDeCauINI("C:\\Ini\\A.ini");
    EXPECT_EQ(Llegeix("A", "x", Nom("a.ini")), "1");  // dropped without writing
}

TEST_F(ProvaINI, TheLeastRecentlyUsedFileLeavesAFullCache)
{
    auto nom = [](size_t i) { return Nom("f" + std::to_string(i) + ".ini"); };
    for (size_t i = 0; i < MAX_FITXERS_CAU_INI; ++i)
        ASSERT_EQ(EscriuCadenaINI("A", "k", std::to_string(i), nom(i)), 1);
    EXPECT_EQ(Llegeix("A", "k", nom(0)), "0");  // f0 is now the most recent
    Posa("g.ini", "[A]\r\nk=g\r\n");
    EXPECT_EQ(Llegeix("A", "k", Nom("g.ini")), "g");
    EXPECT_TRUE(fs::exists(Cami("f1.ini")));
    EXPECT_EQ(Contingut("f1.ini"), "[A]\r\nk=1\r\n");
    EXPECT_FALSE(fs::exists(Cami("f0.ini")));
    EXPECT_FALSE(fs::exists(Cami("f2.ini")));
    BuidaCauINI();
    EXPECT_EQ(Contingut("f0.ini"), "[A]\r\nk=0\r\n");
    EXPECT_EQ(Contingut("f309.ini"), "[A]\r\nk=309\r\n");
}

TEST_F(ProvaINI, ParsedSectionTextsForTheUtilities)
{
    SeccioINI seccio;
    std::string resta;
    bool duplicats = true;
    ASSERT_TRUE(LlegeixSeccioDeTextINI("\n; c\n[S]\nx=1\n; tail\n", "", seccio, resta, duplicats));
    EXPECT_EQ(seccio.nom, "S");
    EXPECT_EQ(seccio.comentari, "; c");
    ASSERT_EQ(seccio.claus.size(), 1u);
    EXPECT_EQ(resta, "; tail\n");
    EXPECT_FALSE(duplicats);
    EXPECT_FALSE(LlegeixSeccioDeTextINI("[S\nx=1\n", "", seccio, resta, duplicats));
    EXPECT_NE(Transcripcio().find("text: Section name is not closed\n"), std::string::npos);
}

// Short sections are looked through and long ones indexed: around the
// boundary, keys read, repeat, go and come back the same either way.
TEST_F(ProvaINI, SectionsOfAnySizeFindTheirKeys)
{
    for (int n = 6; n <= 11; ++n) {
        SCOPED_TRACE(n);
        std::string text = "[A]\r\n-SEPARA-=s1\r\n";
        for (int j = 0; j < n; ++j)
            text += "k" + std::to_string(j) + "=" + std::to_string(j) + "\r\n";
        text += "K0=repeated\r\n-SEPARA-=s2\r\n";
        const std::string nom = "n" + std::to_string(n) + ".ini";
        Posa(nom, text);
        const std::string f = Nom(nom);
        for (int j = 0; j < n; ++j)
            ASSERT_EQ(Llegeix("a", ("K" + std::to_string(j)).c_str(), f), std::to_string(j));
        EXPECT_EQ(Llegeix("A", "-separa-", f), "s1");
        EXPECT_EQ(Llegeix("A", ("k" + std::to_string(n)).c_str(), f), MARCA);
        // One key out and two in: the list crosses the boundary both ways.
        ASSERT_EQ(EscriuCadenaINI("A", "K1", nullptr, f), 1);
        EXPECT_EQ(Llegeix("A", "k1", f), MARCA);
        ASSERT_EQ(EscriuCadenaINI("A", "x", "1", f), 1);
        ASSERT_EQ(EscriuCadenaINI("A", "y", "2", f), 1);
        ASSERT_EQ(EscriuCadenaINI("A", "X", "3", f), 1);
        EXPECT_EQ(Llegeix("A", "x", f), "3");
        EXPECT_EQ(Llegeix("A", "Y", f), "2");
        EXPECT_EQ(Llegeix("A", ("k" + std::to_string(n - 1)).c_str(), f), std::to_string(n - 1));
        EXPECT_EQ(Llegeix("A", "-SEPARA-", f), "s1");
        EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, f), 0);
        std::string esperat = "[A]\r\n-SEPARA-=s1\r\nk0=0\r\n";
        for (int j = 2; j < n; ++j)
            esperat += "k" + std::to_string(j) + "=" + std::to_string(j) + "\r\n";
        esperat += "-SEPARA-=s2\r\nx=3\r\ny=2\r\n";
        EXPECT_EQ(Contingut(nom), esperat);
    }
    EXPECT_EQ(Quadres(), 6);  // the repeated key, once a file
}

// A program may rewrite the keys of one cached file again and again: what
// its arena hands out stays within a few times what the file holds, and the
// file rebuilt into a fresh arena reads and writes back as one never rebuilt.
TEST_F(ProvaINI, ManyRewritesOfACachedFileKeepItsMemoryBounded)
{
    const std::string text =
        "; head\r\n\r\n[A]\r\nx=1\r\n; of y\r\ny=\" quoted \"\r\n\r\n"
        "[ASSOCIAT]\r\np=1\r\n\r\n[ASSOCIAT]\r\np=2\r\n\r\n"
        "; of B\r\n\r\n[B]\r\n-SEPARA-=a\r\nz=3\r\n-SEPARA-=b\r\n\r\n; end\r\n";
    Posa("molt.ini", text);
    Posa("poc.ini", text);
    const std::string f = Nom("molt.ini");
    const std::string nom_llarg(40, 'k'), valor_llarg(60, 'v');
    for (int i = 0; i < 20000; ++i) {
        ASSERT_EQ(EscriuCadenaINI("Temporal amb un nom prou llarg", nom_llarg, valor_llarg, f), 1);
        ASSERT_EQ(EscriuCadenaINI("A", nom_llarg + std::to_string(i % 7), valor_llarg, f), 1);
        ASSERT_EQ(EscriuCadenaINI("A", "x", std::string(1 + i % 50, 'x'), f), 1);
        ASSERT_EQ(EscriuCadenaINI("A", nom_llarg + std::to_string(i % 7), nullptr, f), 1);
        ASSERT_EQ(EscriuCadenaINI("Temporal amb un nom prou llarg", nullptr, nullptr, f), 1);
    }
    FitxerINIEnCau* cau = TrobaFitxerINIEnCau(f, 0);
    ASSERT_NE(cau, nullptr);
    // Some 30 MB were handed out in all.
    EXPECT_LT(cau->contingut->arena.Lliurats(), 512u * 1024);
    // What was copied into a fresh arena lives there, and so do later keys.
    std::pmr::memory_resource* arena = &cau->contingut->arena;
    for (const SeccioINI& seccio : cau->contingut->seccions) {
        EXPECT_EQ(seccio.nom.get_allocator().resource(), arena);
        EXPECT_EQ(seccio.claus.get_allocator().resource(), arena);
        for (const ClauINI& clau : seccio.claus)
            EXPECT_EQ(clau.valor.get_allocator().resource(), arena);
    }

    const std::string g = Nom("poc.ini");
    for (const std::string& nom : {f, g}) {
        ASSERT_EQ(EscriuCadenaINI("A", "x", "2", nom), 1);
        ASSERT_EQ(EscriuCadenaINI("B", "w", "4", nom), 1);
        EXPECT_EQ(Llegeix("A", "y", nom), " quoted ");
        EXPECT_EQ(Llegeix("B", "-SEPARA-", nom), "a");
        EXPECT_EQ(LlegeixCadenaINI("B", nullptr, "", 100, nom), "-SEPARA-\0z\0-SEPARA-\0w\0"s);
        EXPECT_EQ(LlegeixCadenaINI(nullptr, nullptr, "", 100, nom), "A\0ASSOCIAT\0ASSOCIAT\0B\0"s);
        EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, nom), 0);
    }
    EXPECT_EQ(Contingut("molt.ini"), Contingut("poc.ini"));
    EXPECT_NE(Contingut("molt.ini").find("x=2\r\n; of y\r\ny=\" quoted \"\r\n"), std::string::npos);
}

}  // namespace
