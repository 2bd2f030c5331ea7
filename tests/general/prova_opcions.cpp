// The option parser, argument files and batch files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "comu/sistema_prova.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/opcions.h"
#include "general/stb.h"
#include "plataforma/fitxers.h"
#include "plataforma/guio.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own C: drive under Arrel(), so options and batch files can name c:\tmp
// without touching real folders.
class ProvaOpcions : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        fs::create_directories(Arrel() / "drive_c" / "tmp");
        // The boxes show catalogue messages.
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
    }
    // Takes a path relative to C: with forward slashes and gives its Linux path.
    fs::path C(const std::string& relatiu) const { return Arrel() / "drive_c" / relatiu; }
};

// The option and its value are overwritten with spaces, not cut out, so the rest of the line keeps
// its position and length.
TEST(TreuOpcioLiniaOrdres, TakesTheOptionAndItsValue)
{
    // majuscules asks for an exact match of case, fi_opcio lets a slash end the value, and digits
    // stops it at the first character that is no digit. With fi_opcio a doubled slash stands for
    // one: a//b gives a/b, but a/b gives a. mida counts a terminator, so 4 takes "abc" of "abcdef"
    // and leaves "def". Quotes stay in the value and use up room: size 5 gives "ab" with both
    // quotes.
    struct Cas {
        const char* linia;
        const char* opcio;
        bool majuscules, fi_opcio, digits;
        int mida;
        int trobat;
        const char* valor;
        const char* resta;
    } casos[] = {
        {"prog /mut x", "/MUT", false, false, false, 0, 1, "keep", "prog      x"},
        {"prog /mut x", "/MUT", true, false, false, 260, 0, "keep", "prog /mut x"},
        {"/DT=a//b c", "/DT=", false, true, false, 260, 1, "a/b", "         c"},
        {"/DT=a/b c", "/DT=", false, true, false, 260, 1, "a", "     /b c"},
        {"/DT=a/b c", "/DT=", false, false, false, 260, 1, "a/b", "        c"},
        {"/DT=a//", "/DT=", false, true, false, 260, 1, "a/", "       "},
        {"x /DT=\"c:\\my dir\"/MUT", "/dt=", false, true, false, 260, 1, "\"c:\\my dir\"",
         "x                /MUT"},
        {"/DT=\"open ended", "/DT=", false, true, false, 260, 1, "\"open ended", "               "},
        {"/X=abcdef g", "/X=", false, false, false, 4, 1, "abc", "      def g"},
        {"/X=\"abcdef\"", "/X=", false, false, false, 5, 1, "\"ab\"", "      cdef "},
        {"/N=123abc", "/N=", false, false, true, 260, 1, "123", "      abc"},
        {"/DTc:\\dades\\ /MUT", "/DT", false, true, false, 260, 1, "c:\\dades\\", "             /MUT"},
    };
    for (const Cas& c : casos) {
        std::string linia = c.linia;
        // The start value shows whether valor was written: it must survive when the option is not
        // found or mida is 0.
        std::string valor = "keep";
        EXPECT_EQ(TreuOpcioLiniaOrdres(linia, c.opcio, c.majuscules, c.fi_opcio, &valor, c.mida, c.digits),
                  c.trobat)
            << c.linia;
        EXPECT_EQ(valor, c.valor) << c.linia;
        EXPECT_EQ(linia, c.resta) << c.linia;
    }
    std::string linia = "a /LOG b";
    // A null valor is allowed for an option that is only to be detected and removed.
    EXPECT_EQ(TreuOpcioLiniaOrdres(linia, "/log", false, true, nullptr, 260, false), 1);
    EXPECT_EQ(linia, "a      b");
}

TEST_F(ProvaOpcions, MutWithALogName)
{
    std::string linia = "/MUT=c:\\tmp\\x.log paquet.vxz";
    EXPECT_EQ(LlegeixOpcionsGenerals(linia), 0);
    EXPECT_EQ(ModeMut, 1);
    EXPECT_EQ(ModeSAC, 0);
    EXPECT_EQ(NomFitxerLog, std::optional<std::string>("c:\\tmp\\x.log"));
    // The log is created while the options are read, already holding its separator line.
    EXPECT_EQ(LlegeixFitxer(C("tmp/x.log")), std::string(56, '=') + "\n");
    // The option is 17 characters long; with the space after it, 18 blanks come before the package
    // name.
    EXPECT_EQ(linia, std::string(18, ' ') + "paquet.vxz");
}

TEST_F(ProvaOpcions, SwitchesAndLogs)
{
    struct Cas {
        const char* linia;
        int mut, sac;
        const char* log;  // nullptr: none
    } casos[] = {
        {"/mut", 1, 0, nullptr},
        {"/SAC", 0, 1, nullptr},
        {"/SAC=c:\\tmp\\s.log", 0, 1, "c:\\tmp\\s.log"},
        {"/LOG=c:\\tmp\\l.log", 0, 0, "c:\\tmp\\l.log"},
        {"/LOGc:\\tmp\\j.log", 0, 0, "c:\\tmp\\j.log"},
        {"/MUT /SAC /LOG=c:\\tmp\\m.log", 1, 1, "c:\\tmp\\m.log"},
    };
    for (const Cas& c : casos) {
        // Modes and log name outlive a call, so without this reset a case would inherit the
        // switches of the one before.
        ReiniciaMissatges();
        std::string linia = c.linia;
        LlegeixOpcionsGenerals(linia);
        EXPECT_EQ(ModeMut, c.mut) << c.linia;
        EXPECT_EQ(ModeSAC, c.sac) << c.linia;
        // /LOG names a file without changing either mode, and its equals sign may be left out.
        EXPECT_EQ(NomFitxerLog, c.log ? std::optional<std::string>(c.log) : std::nullopt) << c.linia;
        EXPECT_EQ(linia.find_first_not_of(' '), std::string::npos) << linia;
    }
}

TEST_F(ProvaOpcions, SacAnswersQuestionsWithTheCallersDefault)
{
    // Only the information box is scripted; if the question were shown, it would count as an
    // error.
    UsaGuio("quadre IDOK shown\n");
    std::string linia = "/SAC";
    LlegeixOpcionsGenerals(linia);
    EXPECT_EQ(MostraMissatgeAmbTipus(nullptr, "Overwrite?", nullptr, MB_YESNO | MB_ICONQUESTION, IDNO), IDNO);
    EXPECT_EQ(MostraMissatgeInformacio("shown"), IDOK);
    EXPECT_EQ(DonaErrorsIU(), 0);
    // An empty script proves that /SAC did not suppress the information box.
    EXPECT_EQ(DonaEntradesPendentsGuio(), 0);
}

TEST_F(ProvaOpcions, WorkingFolder)
{
    struct Cas {
        const char* linia;
        const char* directori;
        const char* resta;
    } casos[] = {
        {"/DT=\"c:\\my dir\" x.vxz", "c:\\my dir", "x.vxz"},
        {"/dt=c:\\dades\\ x.vxz", "c:\\dades", "x.vxz"},
        {"/DTc:\\dades /MUT", "c:\\dades", ""},
        {"/DT=c:\\", "c:\\", ""},
    };
    for (const Cas& c : casos) {
        ReiniciaMissatges();
        std::string linia = c.linia;
        const size_t mida = linia.size();
        EXPECT_EQ(LlegeixOpcionsGenerals(linia), 0);
        // An assertion, because the next line dereferences the optional.
        ASSERT_TRUE(DirectoriTreball) << c.linia;
        // Compared in upper case, so a change of case in the folder name does not matter.
        EXPECT_EQ(MajusculesNomFitxer(*DirectoriTreball), MajusculesNomFitxer(c.directori)) << c.linia;
        EXPECT_EQ(linia.size(), mida);
        size_t inici = linia.find_first_not_of(' ');
        EXPECT_EQ(inici == std::string::npos ? "" : linia.substr(inici), c.resta) << c.linia;
    }

    std::string linia = "x.vxz";
    // Without /DT the current folder becomes the working folder.
    EXPECT_EQ(PosaDirectoriTreball(linia), 0);
    EXPECT_EQ(DirectoriTreball, std::optional<std::string>(DonaDirectoriActualPlataforma()));
    AlliberaOpcionsGenerals();
    EXPECT_FALSE(DirectoriTreball || NomFitxerLog);
}

TEST_F(ProvaOpcions, LongLinesPassTheirTailInAnArgumentFile)
{
    std::string curta = "prog a b";
    // The 8 characters fit in the limit of 250, so the line stays as it is and the call still
    // returns 1. The 4 is the position of the space where the arguments begin.
    EXPECT_EQ(PassaArgumentsAFitxer(curta, 4, 250), 1);
    EXPECT_EQ(curta, "prog a b");

    std::string cap(200, 'a');
    std::string cua = "\xE9" + std::string(98, 'z');  // 99 characters, one accented
    // 200 + 1 + 99 makes 300 characters, over the limit of 250, with the arguments starting at
    // position 200.
    std::string linia = cap + " " + cua;
    ASSERT_EQ(linia.size(), 300u);
    EXPECT_EQ(PassaArgumentsAFitxer(linia, 200, 250), 1);

    std::smatch m;
    // The head stays in the line and the tail is replaced by @ and the name of the argument file,
    // captured here for the checks below.
    ASSERT_TRUE(std::regex_match(linia, m, std::regex(cap + " @(.*\\\\ARG....\\.TMP)"))) << linia;
    const std::string fitxer = m[1];
    // The file holds the tail in the OEM code page; the accented byte would reveal a missing
    // conversion.
    std::string oem = cua;
    ConverteixANSIaOEM(oem);
    // After the tail the file carries an /ARG option with its own name.
    EXPECT_EQ(LlegeixFitxer(NomProgramaALinux(fitxer)), oem + " /ARG" + fitxer + "\n");
    // The file outlives the call, so the test deletes it.
    EliminaFitxerPlataforma(fitxer);
}

TEST_F(ProvaOpcions, BatchFiles)
{
    // "wt" starts the file afresh and "at" appends. Each call writes its own echo line, which is
    // why the line appears twice below.
    EXPECT_EQ(EscriuFitxerBat("dir", "c:\\tmp\\x.bat", "wt"), 1);
    EXPECT_EQ(EscriuFitxerBat("copy a b", "c:\\tmp\\x.bat", "at"), 1);
    EXPECT_EQ(LlegeixFitxer(C("tmp/x.bat")), "@echo off\ndir\n@echo off\ncopy a b\n");
    EXPECT_EQ(EscriuFitxerBat("del x", "c:\\tmp\\x.bat", "wt"), 1);
    EXPECT_EQ(LlegeixFitxer(C("tmp/x.bat")), "@echo off\ndel x\n");
    // One entry in the folder shows that no helper file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(C("tmp")), fs::directory_iterator()), 1);

    // A file that cannot be opened gives a single message box and the result 0.
    UsaGuio("quadre IDOK @3\n");
    EXPECT_EQ(EscriuFitxerBat("dir", "c:\\no_such_folder\\x.bat", "wt"), 0);
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_EQ(DonaEntradesPendentsGuio(), 0);
}

}  // namespace
