// Message boxes, silent mode, /SAC and the log file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "comu/sistema_prova.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/guio.h"
#include "plataforma/noms.h"

namespace fs = std::filesystem;

namespace {

const std::string SEPARADOR = std::string(56, '=') + "\n";

// Runs each test on a private tree where Arrel()/drive_c stands for C:, so c:\tmp\x.log is read
// back as drive_c/tmp/x.log.
class ProvaMissatge : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        // The logs under c:\tmp need their folder; a missing folder is the failure case and has
        // its own test.
        fs::create_directories(Arrel() / "drive_c" / "tmp");
        // The boxes show catalogue messages.
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        // Switched on for each test here, so a missing transcripcio.txt proves that no box was
        // shown.
        UsaTranscripcio();
    }
    std::string Log(const char* nom) const { return LlegeixFitxer(Arrel() / "drive_c" / "tmp" / nom); }
};

TEST_F(ProvaMissatge, BoxesShowTheirKindAndCaption)
{
    // Each script line is one expected box, with the answer to give and the text it must show.
    UsaGuio("quadre IDOK info\n"
            "quadre IDOK error\n"
            "quadre IDNO question\n");
    EXPECT_EQ(MostraMissatgeInformacio("info"), IDOK);
    EXPECT_EQ(MostraMissatgeErrorAmbTitol("error", "Own caption"), IDOK);
    // The default passed is IDYES but the script answers IDNO, so the result must come from the
    // box. The null caption falls back to TitolMissatges.
    EXPECT_EQ(MostraMissatgeAmbTipus(DonaFinestraActiva(), "question", nullptr, MB_YESNO | MB_ICONQUESTION, IDYES),
              IDNO);
    EXPECT_EQ(DonaErrorsIU(), 0);
    const std::string titol = TitolMissatges;
    // The error box is preceded by a sound record and carries the avis icon; the other two boxes
    // make no sound.
    EXPECT_EQ(Transcripcio(), "== quadre\ntitol: " + titol +
                                  "\nicona: informacio\ntext: info\nbotons: IDOK\nresposta: IDOK\n"
                                  "== so\nicona: error\n"
                                  "== quadre\ntitol: Own caption\nicona: avis\ntext: error\nbotons: IDOK\n"
                                  "resposta: IDOK\n"
                                  "== quadre\ntitol: " +
                                  titol + "\nicona: pregunta\ntext: question\nbotons: IDYES IDNO\nresposta: IDNO\n");
}

TEST_F(ProvaMissatge, SilentModeShowsNothingAndStillLogs)
{
    UsaGuio("");  // any box would fail
    // With no box to answer, the calls below return IDOK or the default given as last argument.
    ModeMut = 1;
    EXPECT_EQ(PosaFitxerLog("c:\\prog.exe", "c:\\tmp\\x.log"), 0);
    EXPECT_EQ(MostraMissatgeInformacio("one"), IDOK);
    EXPECT_EQ(MostraMissatgeError("two\n"), IDOK);
    // MB_YESNO alone preselects Yes and MB_DEFBUTTON2 preselects No, yet the results are IDNO and
    // IDYES: the last argument decides, not the button flag.
    EXPECT_EQ(MostraMissatgeAmbTipus(nullptr, "three", nullptr, MB_YESNO, IDNO), IDNO);
    EXPECT_EQ(MostraMissatgeAmbTipus(nullptr, "four", nullptr, MB_YESNO | MB_DEFBUTTON2, IDYES), IDYES);
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_FALSE(fs::exists(Arrel() / "transcripcio.txt"));
    // One record a box, a question's answer with it, in the terminal's encoding.
    const std::string ratlla = std::string(56, '-') + "\n";
    // "one" gains a line break while "two\n" keeps its single one, so a break is added only where
    // the text lacks it.
    EXPECT_EQ(Log("x.log"), SEPARADOR + "one\n" + ratlla + "two\n" + ratlla + "three\nResposta: No\n" + ratlla +
                                "four\nResposta: S\xC3\xAD\n" + ratlla);
}

TEST_F(ProvaMissatge, SacAnswersOnlyCallerTypedBoxesWithTheirDefault)
{
    // There is no entry for the question: if it were shown, it would count as an error.
    UsaGuio("quadre IDOK info\n"
            "quadre IDOK warning\n");
    ModeSAC = 1;
    // IDCANCEL is the caller's default, not the first button, which would be Yes.
    EXPECT_EQ(MostraMissatgeAmbTipus(nullptr, "Overwrite?", nullptr, MB_YESNOCANCEL, IDCANCEL), IDCANCEL);
    EXPECT_EQ(MostraMissatgeInformacio("info"), IDOK);
    EXPECT_EQ(MostraMissatgeError("warning"), IDOK);
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_EQ(Transcripcio().find("Overwrite?"), std::string::npos);
}

TEST_F(ProvaMissatge, LogNameComesFromTheProgram)
{
    ModeMut = 1;  // the log folders do not exist; no warning box wanted here
    // An empty nom derives the log from programa; a given nom is used as it stands.
    struct Cas {
        const char* programa;
        const char* nom;
        const char* log;  // nullptr: no log
    } casos[] = {
        {"C:\\X\\PROG.EXE", "", "C:\\X\\PROG.log"},
        {"c:\\x\\cerca.cgi", "", "c:\\x\\cerca.log"},
        {"c:\\x\\inst_vx5.Exe", "", "c:\\x\\inst_vx5.log"},
        {"c:\\x\\a.exe", "", "c:\\x\\a.log"},
        {".exe", "", nullptr},
        {"C:\\X\\PROG.COM", "", nullptr},
        {"", "", nullptr},
        {"C:\\X\\PROG.EXE", "d:\\altre.txt", "d:\\altre.txt"},
    };
    // EXE and CGI endings in either case become .log. COM gives no log, and neither does ".exe",
    // which has no name before the ending.
    for (const Cas& c : casos) {
        // A stale name makes the cases without a log prove that the old value is cleared.
        NomFitxerLog = "old";
        PosaFitxerLog(c.programa, c.nom);
        if (c.log)
            EXPECT_EQ(NomFitxerLog, std::optional<std::string>(c.log)) << c.programa;
        else
            EXPECT_FALSE(NomFitxerLog.has_value()) << c.programa;
    }
    AlliberaNomFitxerLog();
    EXPECT_FALSE(NomFitxerLog.has_value());
}

// A log that cannot be written is told once, and changes no answer.
TEST_F(ProvaMissatge, FailedAppendsGiveOneWarningAndKeepTheAnswers)
{
    // Set directly, without PosaFitxerLog, so the first failure comes from an append.
    NomFitxerLog = "c:\\no_such_folder\\x.log";
    // The @40 entry is the warning. It follows the box for "one", whose append fails, and does not
    // return after "two" or "three".
    UsaGuio("quadre IDOK one\n"
            "quadre IDOK @40\n"
            "quadre IDOK two\n"
            "quadre IDNO three\n");
    // Naming a log that cannot be written is not yet a failure; one is noted when an append is
    // tried.
    EXPECT_FALSE(HiHaFallidaLog());
    EXPECT_EQ(MostraMissatgeInformacio("one"), IDOK);
    EXPECT_EQ(AvisLogDonat, 1);
    EXPECT_TRUE(HiHaFallidaLog());
    EXPECT_EQ(MostraMissatgeError("two"), IDOK);
    EXPECT_EQ(MostraMissatgeAmbTipus(nullptr, "three", nullptr, MB_YESNO, IDYES), IDNO);
    EXPECT_EQ(DonaErrorsIU(), 0);
    // No entry left over proves that the warning really appeared.
    EXPECT_EQ(DonaEntradesPendentsGuio(), 0);

    // Silent mode reports nothing; the failure is still known.
    ReiniciaMissatges();
    UsaGuio("");
    ModeMut = 1;
    // The reset cleared the name too, so it is set again.
    NomFitxerLog = "c:\\no_such_folder\\x.log";
    EXPECT_EQ(MostraMissatgeInformacio("one"), IDOK);
    // This flag marks a warning shown, not a failure, so it stays 0 in silent mode.
    EXPECT_EQ(AvisLogDonat, 0);
    EXPECT_TRUE(HiHaFallidaLog());
    EXPECT_EQ(DonaErrorsIU(), 0);
}

TEST_F(ProvaMissatge, LogLines)
{
    const std::string log = "c:\\tmp\\linies.log";
    // An empty log name is accepted with 0 and writes nothing to the file checked below.
    EXPECT_EQ(AfegeixTextAlLog("", "nowhere", true), 0);
    EXPECT_EQ(AfegeixTextAlLog(log, "text", true), 0);
    EXPECT_EQ(AfegeixFormatAlLogVariable(log, "%d-%s|", 5, "x"), 0);
    // The number is padded to five digits, so 42 becomes 00042. In the next call the null second
    // text still leaves the space before it.
    EXPECT_EQ(EscriuLiniaLog(log, 42, "abc", "def"), 0);
    EXPECT_EQ(EscriuLiniaLog(log, 7, "abc", nullptr), 0);
    EXPECT_EQ(EscriuLiniaLogAmbData(log, 3, "x", "y"), 0);
    std::string text = Log("linies.log");
    // The pattern must match the whole file, so a lost, repeated or reordered append fails; only
    // the date and time are left open.
    EXPECT_TRUE(std::regex_match(text, std::regex("text\n5-x\\|> 00042 abc def\n> 00007 abc \n"
                                                  "\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d> 00003 x y\n")))
        << text;
}

}  // namespace
