// Rewriting the paths inside extracted files: the rewrite hook, each file
// kind, the widening of table fields, cycled-polygon lists, folder variables
// and the packing side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "base/ordre_bytes.h"
#include "comu/sistema_prova.h"
#include "docrel/docdvc.h"
#include "general/stb.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "inst_vxr/reescriu_camins.h"
#include "inst_vxr/prova_camins_comu.h"
#include "plataforma/noms.h"

namespace {

// Gives each test a small extracted package: files on disk under maps, and a table that leads from
// the path stored at packing to the place of extraction. The tests rewrite references through that
// table and compare the resulting bytes.
class ProvaReescriuCamins : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/inst_vx5.exe"), MANTENIR_MISSATGES_EN_MEMORIA), 0);
        UsaDefecte();
        UsaTranscripcio();
        Escriu("maps/data/roads.pnt", "PNT");
        Escriu("maps/page.htm", "");
        Escriu("maps/city.vxm", "");
        // The first five entries lead to three real files: roads.pnt and city.vxm are stored both
        // under an absolute and under a relative name, so a reference in either form can be looked
        // up.
        for (const auto& [desat, sortida] : std::vector<std::pair<std::string, std::string>>{
                 {"C:\\old\\data\\roads.pnt", C("maps\\data\\roads.pnt")},
                 {"C:\\old\\page.htm", C("maps\\page.htm")},
                 {"C:\\old\\city.vxm", C("maps\\city.vxm")},
                 {"data\\roads.pnt", C("maps\\data\\roads.pnt")},
                 {"city.vxm", C("maps\\city.vxm")},
                 // In the package, but not on disk after extraction.
                 {"C:\\old\\lost.pnt", C("maps\\lost.pnt")},
                 {"C:\\old\\lost.htm", C("maps\\lost.htm")}}) {
            EntradaPaquetVXZ e;
            e.CamiDesat = desat;
            e.CamiSortida = sortida;
            paquet_.Entrades.push_back(e);
        }
        // The table is made from the entries present at this moment. A test that adds an entry to
        // paquet_ has to build it again, or the new path is not found.
        taula_ = CreaTaulaCamins(paquet_);
    }

    void TearDown() override
    {
        // Done here and not only in the test that sets it, so that an assertion which ends that
        // test early does not leave DATA set for the next one.
        unsetenv("DATA");
        ReiniciaReescripturaCamins();
        SistemaProva::TearDown();
    }

    // Re-points one reference as if maps\city.vxm held it, so relative results start from maps.
    // The text comes back as the return value and the outcome in resultat: 1 when a place was
    // found, 0 when not, although a mark may have been taken off even then.
    std::string Reapunta(const std::string& referencia, int& resultat, DescripcioPaquetVXZ* d = nullptr)
    {
        std::string sortida;
        resultat = ReapuntaReferenciaCami(sortida, referencia, C("maps\\city.vxm"), &taula_, d, nullptr, nullptr);
        return sortida;
    }

    // Passes one path for all three path parameters, so the file is rewritten where it stands. The
    // result is 0 on success.
    int Reescriu(const std::string& relatiu, DescripcioPaquetVXZ* d = nullptr)
    {
        return ReescriuCaminsFitxer(C(relatiu), C(relatiu), C(relatiu), &taula_, d, nullptr, nullptr,
                                    ReapuntaReferenciaCami);
    }

    CapcaleraPaquetVXZ paquet_;
    TaulaCamins taula_;
};

TEST_F(ProvaReescriuCamins, HookTable)
{
    struct Cas {
        std::string referencia, esperat;
        int resultat;
    };
    // The leading mark chooses the form written: '*' relative to the holding file, '?' the full
    // path. "*C:\old\data\roads.pnt" is looked up without its mark, found at maps\data\roads.pnt
    // and written from maps\city.vxm as data\roads.pnt. The lookup ignores case and takes either
    // slash, as the third case shows. A well-formed marked path that is not in the package still
    // loses its mark, with result 0.
    for (const Cas& c : std::vector<Cas>{
             {"*C:\\old\\data\\roads.pnt", "data\\roads.pnt", 1},
             {"?C:\\old\\data\\roads.pnt", C("maps\\data\\roads.pnt"), 1},
             {"?c:/OLD/data/roads.pnt", C("maps\\data\\roads.pnt"), 1},
             // Unmarked and relative: relative to the holding file's stored place.
             {"data\\roads.pnt", "data\\roads.pnt", 0},
             {"*C:\\old\\page.htm#top", "page.htm#top", 1},
             {"*C:\\gone\\x.pnt", "C:\\gone\\x.pnt", 0},
             // Found in the package but not readable where it was put: the
             // reference names that place as it is, neither made relative nor
             // given its suffix back.
             {"*C:\\old\\lost.pnt", C("maps\\lost.pnt"), 1},
             {"*C:\\old\\lost.htm#top", C("maps\\lost.htm"), 1},
             {"?C:\\old\\lost.htm#top", C("maps\\lost.htm"), 1},
             {"x<y>.pnt", "x<y>.pnt", 0},
             {"http://x.org/a.pnt", "http://x.org/a.pnt", 0},
             // Not marks: the packing side marks only a path with nothing a
             // path may not hold, so a declined value stays as it was.
             {"***", "***", 0},
             {"*", "*", 0},
             {"?*C:\\gone\\x.pnt", "?*C:\\gone\\x.pnt", 0},
             {"*x<y>.pnt", "*x<y>.pnt", 0},
         }) {
        int r = -9;
        EXPECT_EQ(Reapunta(c.referencia, r), c.esperat) << c.referencia;
        EXPECT_EQ(r, c.resultat) << c.referencia;
    }
}

TEST_F(ProvaReescriuCamins, MapLinesRewrittenOthersKeptAndFailureLeavesTheFile)
{
    // Fitxer2 has blanks and quotes around its value; the expected text shows both gone, while
    // lines whose value is no path come back as they were. Color_Paleta loses only its mark, since
    // its file is not in the package.
    Escriu("maps/city.vxm", "[DOCUMENT]\r\nTitol=City\r\n[VECTOR_1]\r\nFitxer=*C:\\old\\data\\roads.pnt\r\n"
                            "Fitxer2= \"?C:\\old\\data\\roads.pnt\" \r\nPaleta=<Automatic>\r\n"
                            "Color_Paleta=*C:\\gone\\p.pal\r\nTrames_Paleta=***\r\n");
    ASSERT_EQ(Reescriu("maps\\city.vxm"), 0);
    EXPECT_EQ(Llegeix("maps/city.vxm"),
              "[DOCUMENT]\r\nTitol=City\r\n[VECTOR_1]\r\nFitxer=data\\roads.pnt\r\nFitxer2=" + C("maps\\data\\roads.pnt") +
                  "\r\nPaleta=<Automatic>\r\nColor_Paleta=C:\\gone\\p.pal\r\nTrames_Paleta=***\r\n");
    // Written again, nothing changes.
    const std::string abans = Llegeix("maps/city.vxm");
    // The second pass meets values that no longer carry marks, and must leave them alone for a
    // rewrite to be repeatable.
    ASSERT_EQ(Reescriu("maps\\city.vxm"), 0);
    EXPECT_EQ(Llegeix("maps/city.vxm"), abans);
    // Neither file exists, so the different results come from the extension: -1 for a kind that is
    // not rewritten, 1 for a map that cannot be read.
    EXPECT_EQ(Reescriu("maps\\other.txt"), -1);
    EXPECT_EQ(Reescriu("maps\\none.vxm"), 1);
}

TEST_F(ProvaReescriuCamins, HtmlAnchorsKeptSeparatorsForwardOtherSchemesUntouched)
{
    // Four things to keep apart: a marked link with an anchor, a link of another scheme, an
    // unquoted attribute, and a marked link inside an HTML comment, which has to stay marked.
    Escriu("maps/index.htm", "<P><A HREF=\"*C:\\old\\page.htm#top\">a</A>\n<a href=\"ftp://h/x.htm\">f</a> "
                             "<IMG SRC=*C:\\old\\data\\roads.pnt alt=x>\n<!-- <a href=\"*C:\\old\\page.htm\"> -->\n");
    ASSERT_EQ(Reescriu("maps\\index.htm"), 0);
    // A rewritten tag comes out with its name and attribute in lower case, its value quoted and
    // its separators as forward slashes; tags not rewritten keep their spelling. The line ends
    // become CR LF throughout, although the input had LF alone.
    EXPECT_EQ(Llegeix("maps/index.htm"),
              "<P><a href=\"page.htm#top\">a</A>\r\n<a href=\"ftp://h/x.htm\">f</a> "
              "<img src=\"data/roads.pnt\" alt=x>\r\n<!-- <a href=\"*C:\\old\\page.htm\"> -->\r\n");
}

TEST_F(ProvaReescriuCamins, TableFieldWidenedOnceRecordsIntactCountKept)
{
    // The new path needs 35 characters in a field of 20.
    const std::string llarg = std::string(25, 'd') + "\\roads.pnt";
    Escriu("maps/" + std::string(25, 'd') + "/roads.pnt", "PNT");
    EntradaPaquetVXZ e;
    e.CamiDesat = "long.pnt";
    e.CamiSortida = C("maps\\" + llarg);
    paquet_.Entrades.push_back(e);
    taula_ = CreaTaulaCamins(paquet_);
    // F and G both receive the long path in the first record, so each has to grow, and the later
    // records must be laid out again to the new widths.
    Escriu("maps/t.dbf", TaulaDBFProva({{"ID", 3}, {"F", 20}, {"G", 20}},
                                       {{"1", "*long.pnt", "*long.pnt"}, {"2", "plain", "*C:\\old\\page.htm"}, {"3", "", ""}}));
    ASSERT_EQ(Reescriu("maps\\t.dbf"), 0) << Transcripcio();
    const std::string t = Llegeix("maps/t.dbf");
    // In a DBF header the record count is at byte 4 and the record length at byte 10. Field
    // descriptors of 32 bytes follow the 32-byte header, each with its field's length at byte 16,
    // so the two offsets below belong to F and G.
    EXPECT_EQ(LlegeixU32LE(t.data() + 4), 3u);
    EXPECT_EQ(static_cast<uint8_t>(t[32 + 32 + 16]), 35);
    EXPECT_EQ(static_cast<uint8_t>(t[32 + 64 + 16]), 35);
    EXPECT_EQ(LlegeixU16LE(t.data() + 10), 1 + 3 + 35 + 35);
    // The records start after the header, three descriptors and a terminator byte: 32 + 96 + 1 =
    // 129. Each takes the deletion flag and the fields: 1 + 3 + 35 + 35 = 74. With the closing
    // 0x1A the file has 129 + 222 + 1 = 352 bytes.
    const size_t inici = 32 * 3 + 33, longitud = 74;
    ASSERT_EQ(t.size(), inici + 3 * longitud + 1);
    EXPECT_EQ(t.substr(inici, longitud), " 1  " + llarg + llarg);
    EXPECT_EQ(t.substr(inici + longitud, longitud),
              " 2  plain" + std::string(30, ' ') + "page.htm" + std::string(27, ' '));
    EXPECT_EQ(t.substr(inici + 2 * longitud, longitud), " 3  " + std::string(70, ' '));
    EXPECT_EQ(t.back(), '\x1a');
}

TEST_F(ProvaReescriuCamins, ReferenceLongerThanAFieldCanHoldStaysAsReadAndIsReported)
{
    // The '?' mark asks for the full path, which below the drive already takes 5 + 120 + 1 + 120 +
    // 6 = 252 characters; with the root in front it no longer fits a field.
    const std::string carpeta = std::string(120, 'e') + "\\" + std::string(120, 'f');
    Escriu("maps/" + std::string(120, 'e') + "/" + std::string(120, 'f') + "/x.pnt", "PNT");
    EntradaPaquetVXZ e;
    e.CamiDesat = "x.pnt";
    e.CamiSortida = C("maps\\" + carpeta + "\\x.pnt");
    paquet_.Entrades.push_back(e);
    taula_ = CreaTaulaCamins(paquet_);
    const std::string original = TaulaDBFProva({{"F", 10}}, {{"?x.pnt"}});
    Escriu("maps/t.dbf", original);
    // The call still succeeds: one reference that does not fit is reported in a box and does not
    // fail the table, whose bytes stay the same, mark included.
    ASSERT_EQ(Reescriu("maps\\t.dbf"), 0);
    EXPECT_EQ(Llegeix("maps/t.dbf"), original);
    EXPECT_EQ(Quadres(), 1);
}

TEST_F(ProvaReescriuCamins, WideningOneFieldKeepsTheOthers)
{
    Escriu("maps/w.dbf", TaulaDBFProva({{"A", 2}, {"B", 3}}, {{"ab", "cde"}, {"fg", "hij"}}));
    // Widens field 0 from 2 to 5. Records grow from 1 + 2 + 3 = 6 bytes to 9 and start at 32 + 64
    // + 1 = 97, so both fill the 18 bytes compared below.
    ASSERT_EQ(ReescriuCaminsFitxerDBF(C("maps\\w.dbf"), 0, 5), 0);
    const std::string t = Llegeix("maps/w.dbf");
    EXPECT_EQ(t.substr(97, 18), " ab   cde fg   hij");
    // The table has two fields, so index 7 names none: the call fails and must not have touched
    // the file.
    EXPECT_EQ(ReescriuCaminsFitxerDBF(C("maps\\w.dbf"), 7, 5), 1);
    EXPECT_EQ(Llegeix("maps/w.dbf"), t);
}

TEST_F(ProvaReescriuCamins, CycledPolygonListsKeepTheirCountAndARewriteIsFinal)
{
    // Only a and c exist beside the list; b, named in the cases below, is the missing polygon. The
    // lists name polygons without their extension.
    Escriu("maps/a.pol", "");
    Escriu("maps/c.pol", "");
    const std::string capcalera = "file title  : Arcs\r\nref. system : UTM-31N-RI/VOR\r\nref. units  : m\r\n"
                                  "unit dist.  : 1.000000\r\nmin. X      : 0\r\nmax. X      : 10\r\n"
                                  "min. Y      : 0\r\nmax. Y      : 10\r\npos'n error : 1\r\n"
                                  "resolution  : 1\r\ntolerance   : 0.5\r\n";
    struct Cas {
        const char* nom;
        std::string abans, despres;
        int ciclats;
    };
    // In the first case b is dropped, so the count falls from 3 to 2 and "Ciclat 3" becomes
    // "Ciclat 2". Lines outside the list keep their order, and a file without a count line gains
    // one with 0.
    for (const Cas& c : std::vector<Cas>{
             {"a missing polygon is dropped and the rest renumbered",
              "Nr Ciclats  : 3\r\nCiclat 1    : a\r\nCiclat 2    : b\r\nCiclat 3    : " + C("maps\\c") +
                  "\r\ncomment     : end\r\nfree text\r\n",
              "Nr Ciclats  : 2\r\nCiclat 1    : a\r\nCiclat 2    : " + C("maps\\c") +
                  "\r\ncomment     : end\r\nfree text\r\n",
              2},
             {"a comment before the count", "comment     : c\r\nNr Ciclats  : 1\r\nCiclat 1    : a\r\n",
              "comment     : c\r\nNr Ciclats  : 1\r\nCiclat 1    : a\r\n", 1},
             {"no list", "comment     : c\r\n", "Nr Ciclats  : 0\r\ncomment     : c\r\n", 0},
             {"every polygon missing", "Nr Ciclats  : 1\r\nCiclat 1    : b\r\ncomment     : c\r\n",
              "Nr Ciclats  : 0\r\ncomment     : c\r\n", 0},
         }) {
        SCOPED_TRACE(c.nom);
        Escriu("maps/l.dva", capcalera + c.abans);
        // The result is the number of polygons kept, so 0 is a valid outcome and not a failure.
        EXPECT_EQ(ReescriuFitxerDVA(C("maps\\l.dva")), c.ciclats);
        EXPECT_EQ(Llegeix("maps/l.dva"), capcalera + c.despres);
        // The installed file is one the reader takes, and a second pass
        // changes nothing.
        EXPECT_TRUE(LlegeixDocumentacio_DVC(C("maps\\l.arc"), std::nullopt));
        EXPECT_EQ(ReescriuFitxerDVA(C("maps\\l.dva")), c.ciclats);
        EXPECT_EQ(Llegeix("maps/l.dva"), capcalera + c.despres);
    }
    // This text has no header lines and announces two polygons but names one. The -1 is distinct
    // from the 0 of an emptied list.
    Escriu("maps/bad.dva", "Nr Ciclats  : 2\r\nCiclat 1    : a\r\n");
    EXPECT_EQ(ReescriuFitxerDVA(C("maps\\bad.dva")), -1);
}

TEST_F(ProvaReescriuCamins, FolderVariableFromEnvironmentThenParameterFile)
{
    // The same file name in two folders shows by the resulting path which source gave the variable
    // its value.
    Escriu("shared/env/x.img", "I");
    Escriu("shared/par/x.img", "I");
    Escriu("Orvalis/Orvalis.par", "[VARIABLES_PATH]\r\nDATA=" + C("shared\\par") + "\r\n");
    PosaFitxerParametresVariables(C("Orvalis\\Orvalis.par"));
    // The folder found for a variable is kept in the description, as the DirectoriResolt check
    // below shows. Each lookup therefore starts from a new one, so that an earlier answer cannot
    // stand in for the source under test.
    auto descripcio = [] {
        DescripcioPaquetVXZ d;
        VariableCamiPaquet v;
        v.Nom = "DATA";
        d.Variables.push_back(v);
        return d;
    };
    int r = 0;
    DescripcioPaquetVXZ d = descripcio();
    // The environment holds the folder as a Linux path, while the reference comes back in the
    // program's form. The parameter file defines DATA as well, so this also shows that the
    // environment goes first.
    setenv("DATA", NomProgramaALinux(C("shared\\env")).c_str(), 1);
    EXPECT_EQ(Reapunta("%DATA%\\x.img", r, &d), C("shared\\env\\x.img"));
    EXPECT_EQ(r, 1);
    ASSERT_TRUE(d.Variables[0].DirectoriResolt);
    unsetenv("DATA");
    d = descripcio();
    // With the environment variable gone the parameter file answers, and the variable's name
    // matches in any case.
    EXPECT_EQ(Reapunta("%data%\\x.img", r, &d), C("shared\\par\\x.img"));
    // Marked '*': written relative to the holding file.
    d = descripcio();
    EXPECT_EQ(Reapunta("*%DATA%\\x.img", r, &d), "..\\shared\\par\\x.img");
    // A variable nobody resolves leaves the reference as it was.
    d = descripcio();
    EXPECT_EQ(Reapunta("%OTHER%\\x.img", r, &d), "%OTHER%\\x.img");
    EXPECT_EQ(r, 0);
}

TEST_F(ProvaReescriuCamins, PackingSideMarksReferences)
{
    Escriu("src/data/a.img", "I");
    Escriu("src/page.htm", "");
    Escriu("shared/s.img", "I");
    DescripcioPaquetVXZ d;
    VariableCamiPaquet v;
    v.Nom = "SH";
    // The folder is given already resolved, so this test needs neither the environment nor a
    // parameter file.
    v.DirectoriResolt = C("shared");
    d.Variables.push_back(v);
    struct Cas {
        std::string referencia;
        std::optional<std::string> carpeta;
        std::string esperat;
        int resultat;
    };
    // Without a folder the mark records how the reference was written: '*' for relative, '?' for
    // absolute, followed by the full path. With one, a file inside it is written relative to it
    // and marked '*', even if the reference was absolute. "..\shared\s.img" read from src falls
    // outside src but inside SH's folder, so it becomes "*%SH%\s.img". What is not found stays
    // unmarked, with 0.
    for (const Cas& c : std::vector<Cas>{
             {"data\\a.img", std::nullopt, "*" + C("src\\data\\a.img"), 1},
             {C("src\\data\\a.img"), std::nullopt, "?" + C("src\\data\\a.img"), 1},
             {C("src\\data\\a.img"), C("src"), "*data\\a.img", 1},
             {"page.htm#x", C("src"), "*page.htm#x", 1},
             {"..\\shared\\s.img", C("src"), "*%SH%\\s.img", 1},
             {"missing.img", C("src"), "missing.img", 0},
             {"http://x/a.img", C("src"), "http://x/a.img", 0},
         }) {
        std::string sortida;
        EXPECT_EQ(PreparaCamiPerDesar(sortida, c.referencia, C("src\\map.vxm"), c.carpeta, &d), c.resultat)
            << c.referencia;
        EXPECT_EQ(sortida, c.esperat) << c.referencia;
    }
}

// A table whose language byte is 0 holds its paths in the code page of the
// .cpg beside it: read and written back in it.
TEST_F(ProvaReescriuCamins, TableCellsInTheCodePageOfTheCpg)
{
    // The name on disk is in UTF-8, while the package entry below has the same name in code page
    // 1252, where the accented letter is the single byte E0.
    Escriu("maps/\xC3\xA0rees.htm", "");
    EntradaPaquetVXZ e;
    e.CamiDesat = "C:\\old\\\xE0rees.htm";
    e.CamiSortida = C("maps\\\xE0rees.htm");
    paquet_.Entrades.push_back(e);
    taula_ = CreaTaulaCamins(paquet_);
    for (const std::string cpg : {"1252", "UTF-8", "OEM 850"}) {
        SCOPED_TRACE(cpg);
        // Takes its text by value because the OEM conversion changes the string in place.
        auto codifica = [&](std::string text) {
            if (cpg == "UTF-8")
                return Cp1252AUtf8(text);
            if (cpg == "OEM 850")
                ConverteixANSIaOEM(text);
            return text;
        };
        // The last argument, 0, is the language byte, which leaves the .cpg file to say how the
        // cells are encoded.
        Escriu("maps/c.dbf", TaulaDBFProva({{"ID", 3}, {"F", 20}}, {{"1", codifica("*C:\\old\\\xE0rees.htm")}}, 0));
        Escriu("maps/c.cpg", cpg);
        ASSERT_EQ(Reescriu("maps\\c.dbf"), 0) << Transcripcio();
        std::string nou = codifica("\xE0rees.htm");
        // Padded after encoding because the field's width counts bytes: the nine-letter name takes
        // 10 bytes in UTF-8 and 9 in the other two, leaving 10 or 11 blanks.
        nou.resize(20, ' ');
        EXPECT_EQ(Llegeix("maps/c.dbf").substr(32 * 2 + 33, 24), " 1  " + nou);
    }
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
}

}  // namespace
