// The front ends of the message boxes: defaults, scripts, the terminal, and
// the transcript they all write.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "comu/sistema_prova.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/guio.h"
#include "plataforma/iu.h"
#include "plataforma/plantilles.h"
#include "plataforma/noms.h"
#include "plataforma/transcripcio.h"

namespace {

// Fixture for the message box front ends. The tests choose one through ORVALIS_IU, a script or the
// terminal's streams, and that choice lives outside the fixture, so TearDown has to undo it.
class ProvaIU : public SistemaProva {
protected:
    // The base set-up goes first, and the catalogue is opened after it. A fatal ASSERT here makes
    // googletest skip the test body, so no test runs with its messages missing.
    void SetUp() override
    {
        SistemaProva::SetUp();
        // Scripts may name catalogue messages.
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
    }
    // Undoes the set-up in reverse: the front end is reset while the base fixture's environment
    // still stands, then the base takes that down.
    void TearDown() override
    {
        ReiniciaIU();
        SistemaProva::TearDown();
    }
};

TEST_F(ProvaIU, DefaultFrontEndAnswersWithTheDefaultButton)
{
    // MB_DEFBUTTONn counts positions in the row of buttons, not answers: MB_DEFBUTTON2 gives IDNO
    // for Yes/No but IDRETRY for Abort/Retry/Ignore.
    struct Cas {
        unsigned tipus;
        int resposta;
    } casos[] = {
        {MB_OK | MB_ICONINFORMATION, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},  // no third button: the first
    };
    for (const Cas& c : casos)
        EXPECT_EQ(QuadreMissatge(nullptr, "text", "titol", c.tipus), c.resposta) << std::hex << c.tipus;
    // Falling back to the first button, as in the last case, is not counted as an error.
    EXPECT_EQ(DonaErrorsIU(), 0);
}

TEST_F(ProvaIU, TranscriptRecordsEveryBoxAndSoundInUtf8)
{
    UsaTranscripcio();
    // A sound leaves a record of its own with just its icon: no title, text or answer.
    AvisSonor(MB_ICONERROR);
    // The box takes single-byte text and the transcript holds UTF-8: byte E0 comes out as C3 A0,
    // and ED as C3 AD. The line break splits the message into two "text:" lines.
    EXPECT_EQ(QuadreMissatge(nullptr, "Fitxer \xE0 esborrar?\nSegur?", "T\xEDtol",
                             MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2),
              IDNO);
    // A message that ends in a line break gives one more, empty "text:" line, so the record keeps
    // the difference between "fi" and "fi\n". With no icon flag the icon is written as "cap".
    EXPECT_EQ(QuadreMissatge(nullptr, "fi\n", "T", MB_OK), IDOK);
    // Compared whole, so an extra record, a missing one or a change of order fails too.
    EXPECT_EQ(Transcripcio(),
              "== so\n"
              "icona: error\n"
              "== quadre\n"
              "titol: T\xC3\xADtol\n"
              "icona: pregunta\n"
              "text: Fitxer \xC3\xA0 esborrar?\n"
              "text: Segur?\n"
              "botons: IDYES IDNO IDCANCEL\n"
              "resposta: IDNO\n"
              "== quadre\n"
              "titol: T\n"
              "icona: cap\n"
              "text: fi\n"
              "text: \n"
              "botons: IDOK\n"
              "resposta: IDOK\n");
}

// A command-line tool keeps the records in memory, with no file to make, and
// the environment's file takes them again afterwards.
TEST_F(ProvaIU, TranscriptTurnedAsideToATextLeavesTheFileAlone)
{
    UsaTranscripcio();
    EXPECT_EQ(QuadreMissatge(nullptr, "primer", "T", MB_OK), IDOK);
    std::string desviada;
    // From here the records go to the string, which must outlive the diversion; the nullptr call
    // below ends it.
    DesviaTranscripcio(&desviada);
    AvisSonor(MB_ICONWARNING);
    EXPECT_EQ(QuadreMissatge(nullptr, "a\n\xE0", "T", MB_OK), IDOK);
    DesviaTranscripcio(nullptr);
    EXPECT_EQ(QuadreMissatge(nullptr, "darrer", "T", MB_OK), IDOK);
    // The diverted text has the form the file has, UTF-8 included, and holds just the two records
    // made in between.
    EXPECT_EQ(desviada,
              "== so\nicona: avis\n"
              "== quadre\ntitol: T\nicona: cap\ntext: a\ntext: \xC3\xA0\nbotons: IDOK\nresposta: IDOK\n");
    const std::string fitxer = Transcripcio();
    EXPECT_NE(fitxer.find("text: primer\n"), std::string::npos);
    EXPECT_NE(fitxer.find("text: darrer\n"), std::string::npos);
    // "avis" is the icon word of the diverted sound, so finding it in the file would mean that the
    // record went to both places.
    EXPECT_EQ(fitxer.find("avis"), std::string::npos) << fitxer;
}

TEST_F(ProvaIU, ScriptAnswersBoxesInTurn)
{
    UsaGuio("# answers\n"
            "\n"
            "quadre IDNO Overwrite c:\\x\\\\a.txt\n"
            "quadre IDRETRY @40\n"
            "quadre IDOK\n"
            "quadre 7 dos\\nl\xC3\xADnies\n");
    UsaTranscripcio();
    EXPECT_EQ(DonaEntradesPendentsGuio(), 4);
    // The entry lacks the closing question mark, so this passes because part of the box's text is
    // enough.
    EXPECT_EQ(QuadreMissatge(nullptr, "Overwrite c:\\x\\a.txt?", "T", MB_YESNO), IDNO);
    // The entry @40 names a catalogue message, and it matches although the box shows that message
    // with a file name filled in.
    EXPECT_EQ(QuadreMissatge(nullptr, FormataStb(msg::Error_escriptura_fitxer_s, "c:\\log.txt"), "T",
                             MB_RETRYCANCEL | MB_ICONWARNING),
              IDRETRY);
    EXPECT_EQ(QuadreMissatge(nullptr, "anything", "T", MB_OK), IDOK);
    // The script is UTF-8 and the box single-byte, so C3 AD in the one has to match ED in the
    // other.
    EXPECT_EQ(QuadreMissatge(nullptr, "dos\nl\xEDnies", "T", MB_YESNO), IDNO);
    EXPECT_EQ(DonaEntradesPendentsGuio(), 0);
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_NE(Transcripcio().find("text: Overwrite c:\\x\\a.txt?\nbotons: IDYES IDNO\nresposta: IDNO\n"),
              std::string::npos);
}

TEST_F(ProvaIU, ScriptFailuresAreReportedAndNeverHang)
{
    // Each script fails against the same box, "Overwrite?" with a lone OK button: wrong text, an
    // answer that is no button of the box, the wrong kind of entry, an unknown answer, a misplaced
    // detail line, an empty script and a missing one.
    struct Cas {
        const char* guio;  // nullptr: no script file at all
        const char* avis;  // part of the message on standard error
    } casos[] = {
        {"quadre IDYES Delete\n", "expects a box with \"Delete\""},
        {"quadre IDYES @40\n", "expects a box with \"@40\""},
        {"quadre IDNO\n", "answers IDNO, which is not a button"},
        {"dialeg IDOK\n", "expects a dialeg"},
        {"quadre IDMAYBE\n", "\"IDMAYBE\" is not an answer"},
        {"  detail\nquadre IDOK\n", "a detail line before any entry"},
        {"# nothing\n", "no more entries"},
        {nullptr, "cannot read the script"},
    };
    for (const Cas& c : casos) {
        if (c.guio) {
            UsaGuio(c.guio);
        } else {
            // This case names a file that does not exist, so the variable is set by hand and the
            // front end reset to start afresh with it.
            setenv("ORVALIS_IU", ("guio:" + (Arrel() / "no_such_script").string()).c_str(), 1);
            ReiniciaIU();
        }
        // Captures both calls together; the expected words may come from either of them.
        testing::internal::CaptureStderr();
        int primera = QuadreMissatge(nullptr, "Overwrite?", "T", MB_OK);
        int segona = QuadreMissatge(nullptr, "Overwrite?", "T", MB_OK);  // the script is out of step
        std::string avis = testing::internal::GetCapturedStderr();
        // 0 is no button's identifier, so a caller can tell a failed box from an answered one.
        EXPECT_EQ(primera, 0) << c.avis;
        EXPECT_EQ(segona, 0) << c.avis;
        // One error for each of the two boxes. The count is 2 in every case, not a growing sum, so
        // it starts again with each script.
        EXPECT_EQ(DonaErrorsIU(), 2) << c.avis;
        EXPECT_NE(avis.find(c.avis), std::string::npos) << avis;
    }
}

TEST_F(ProvaIU, ScriptKeepsDetailLinesForDialogs)
{
    UsaGuio("dialeg IDOK Folders\n"
            "  1001 c:\\Orvalis\n"
            "\t1002 X\n"
            "quadre IDOK\n");
    // Takes the entry directly, as a dialog would; the second argument describes what is asking.
    const EntradaGuio* e = TreuEntradaGuio("dialeg", "the folder dialog");
    ASSERT_NE(e, nullptr);
    // Script lines are counted from 1.
    EXPECT_EQ(e->linia, 1);
    EXPECT_EQ(e->text, "Folders");
    // Lines that begin with blanks or a tab belong to the entry above them and are kept without
    // that indent.
    EXPECT_EQ(e->detalls, (std::vector<std::string>{"1001 c:\\Orvalis", "1002 X"}));
    // The next box gets the second entry: the detail lines went with their dialog and are not left
    // in the queue.
    EXPECT_EQ(QuadreMissatge(nullptr, "x", "T", MB_OK), IDOK);
}

TEST_F(ProvaIU, TerminalShowsTheBoxAndReadsTheChoice)
{
    setenv("ORVALIS_IU", "terminal", 1);
    UsaTranscripcio();
    // The typed initials and the word "warning" below depend on the language, so it is fixed
    // first.
    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
    // An empty line takes the default button, a number picks by position, and an initial works in
    // either case with blanks around it. In the fourth case "9" and "maybe" are refused and the
    // box asks again until "R". When input ends there is no answer, and the result is 0.
    struct Cas {
        const char* entrada;
        unsigned tipus;
        int resposta;
    } casos[] = {
        {"\n", MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {"3\n", MB_YESNOCANCEL, IDCANCEL},
        {" y \n", MB_YESNO | MB_DEFBUTTON2, IDYES},
        {"9\nmaybe\nR\n", MB_ABORTRETRYIGNORE, IDRETRY},
        {"", MB_OK, 0},  // input ended
    };
    for (const Cas& c : casos) {
        std::FILE* entrada = std::tmpfile();
        std::FILE* sortida = std::tmpfile();
        ASSERT_TRUE(entrada && sortida);
        std::fputs(c.entrada, entrada);
        // Needed between writing and reading the same stream, and it puts the terminal at the
        // first reply.
        std::rewind(entrada);
        PosaFluxosTerminalIU(entrada, sortida);
        testing::internal::CaptureStderr();
        EXPECT_EQ(QuadreMissatge(nullptr, "S\xF3n dues l\xEDnies", "Av\xEDs", c.tipus | MB_ICONWARNING),
                  c.resposta)
            << c.entrada;
        // Ends the capture and drops the text; the answer, the screen and the error count are what
        // this test checks.
        testing::internal::GetCapturedStderr();

        std::string mostrat;
        std::rewind(sortida);
        // The int keeps EOF apart from a byte FF, which a char could confuse with it.
        for (int ch; (ch = std::fgetc(sortida)) != EOF;)
            mostrat += static_cast<char>(ch);
        EXPECT_NE(mostrat.find("-- Av\xC3\xADs [warning] --\nS\xC3\xB3n dues l\xC3\xADnies\n"), std::string::npos)
            << mostrat;
        std::fclose(entrada);
        std::fclose(sortida);
    }
    PosaFluxosTerminalIU(nullptr, nullptr);
    // Just the ended input counts as an error; the two refused replies before "R" do not. The
    // count runs over all five cases.
    EXPECT_EQ(DonaErrorsIU(), 1);
    EXPECT_NE(Transcripcio().find("resposta: IDRETRY\n"), std::string::npos);
}

// A box at the terminal names a file as the Linux path a person types, the
// words after it as they were.
TEST_F(ProvaIU, TerminalNamesFilesByTheirLinuxPaths)
{
    setenv("ORVALIS_IU", "terminal", 1);
    std::FILE* entrada = std::tmpfile();
    std::FILE* sortida = std::tmpfile();
    ASSERT_TRUE(entrada && sortida);
    std::fputs("\n", entrada);
    std::rewind(entrada);
    PosaFluxosTerminalIU(entrada, sortida);
    // The blank after ".vxz" ends the path, so the words in brackets must come out unchanged apart
    // from their encoding.
    EXPECT_EQ(QuadreMissatge(nullptr, "Paquet malm\xE8s: C:\\Orvalis\\p\xE0quet.vxz (no instal\xB7lat)", "Av\xEDs",
                             MB_OK | MB_ICONERROR),
              IDOK);
    std::string mostrat;
    std::rewind(sortida);
    for (int ch; (ch = std::fgetc(sortida)) != EOF;)
        mostrat += static_cast<char>(ch);
    // Takes the streams away from the terminal before they are closed, so that it holds no pointer
    // to a closed file.
    PosaFluxosTerminalIU(nullptr, nullptr);
    std::fclose(entrada);
    std::fclose(sortida);
    // C:\Orvalis becomes the folder drive_c/Orvalis under the test's root, the backslashes turn
    // into slashes, and the accented letter of the file name becomes UTF-8.
    EXPECT_NE(mostrat.find("Paquet malm\xC3\xA8s: " + (Arrel() / "drive_c" / "Orvalis").string() +
                           "/p\xC3\xA0quet.vxz (no instal\xC2\xB7lat)\n"),
              std::string::npos)
        << mostrat;
    // The Linux path replaces the Windows one and is not merely shown beside it.
    EXPECT_EQ(mostrat.find("C:\\"), std::string::npos) << mostrat;
}

// The terminal's own words (buttons, icon, help) are the catalogue's in the
// run's language, and a button's initial there answers it.
TEST_F(ProvaIU, TerminalSpeaksTheLanguageOfTheRun)
{
    setenv("ORVALIS_IU", "terminal", 1);
    // MB_DEFBUTTON3 puts the star on the third button. Initials follow the language: "s" answers
    // Sí in Catalan, "c" Cancelar in Spanish, "n" No in English. In the last case "x" is no
    // initial, so the help appears and the empty line then takes the default, IDCANCEL.
    const struct {
        int idioma;
        const char* entrada;
        int resposta;
        const char* mostrat;
    } casos[] = {
        {IDIOMA_CATALA, "s\n", IDYES, "-- T [pregunta] --\nX\n1) S\xC3\xAD  2) No  3) Cancel\xC2\xB7la *\n> "},
        {IDIOMA_CASTELLA, "c\n", IDCANCEL, "-- T [pregunta] --\nX\n1) S\xC3\xAD  2) No  3) Cancelar *\n> "},
        {IDIOMA_ANGLES, "n\n", IDNO, "-- T [question] --\nX\n1) Yes  2) No  3) Cancel *\n> "},
        {IDIOMA_CATALA, "x\n\n", IDCANCEL, "Responeu amb un n\xC3\xBAmero"},
    };
    for (const auto& c : casos) {
        ASSERT_EQ(CanviaIdiomaStb(c.idioma), 0);
        std::FILE* entrada = std::tmpfile();
        std::FILE* sortida = std::tmpfile();
        ASSERT_TRUE(entrada && sortida);
        std::fputs(c.entrada, entrada);
        std::rewind(entrada);
        PosaFluxosTerminalIU(entrada, sortida);
        EXPECT_EQ(QuadreMissatge(nullptr, "X", "T", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3), c.resposta)
            << c.entrada;
        std::string mostrat;
        std::rewind(sortida);
        for (int ch; (ch = std::fgetc(sortida)) != EOF;)
            mostrat += static_cast<char>(ch);
        EXPECT_NE(mostrat.find(c.mostrat), std::string::npos) << mostrat;
        PosaFluxosTerminalIU(nullptr, nullptr);
        std::fclose(entrada);
        std::fclose(sortida);
    }
    EXPECT_EQ(DonaErrorsIU(), 0);
}

TEST_F(ProvaIU, UnknownFrontEndGivesNoAnswer)
{
    setenv("ORVALIS_IU", "finestres", 1);
    ReiniciaIU();
    testing::internal::CaptureStderr();
    // An unknown name does not fall back to the default front end, which would have answered IDOK.
    EXPECT_EQ(QuadreMissatge(nullptr, "x", "T", MB_OK), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ORVALIS_IU=finestres"), std::string::npos);
}

// The dialog script and the dialog templates are opened as every input is:
// a FIFO at their names holds nothing (the run is told and goes on), and a
// link another user made is not followed.
TEST_F(ProvaIU, AScriptOrTemplateThatIsNoFileHoldsNothing)
{
    // Opening a FIFO that has no writer normally blocks the reader, so a plain open of this script
    // would hang the run.
    ASSERT_EQ(mkfifo((Arrel() / "guio.txt").c_str(), 0600), 0);
    std::filesystem::create_directory(Arrel() / "dialegs");
    ASSERT_EQ(mkfifo((Arrel() / "dialegs" / "QUADRE.dlg").c_str(), 0600), 0);
    // Good files behind links another user made: read through them, they
    // would answer the box and give the template.
    const passwd* ningu = getpwnam("nobody");
    // getpwnam gives null when the system has no such user, and the owner's numbers are read from
    // it below.
    ASSERT_NE(ningu, nullptr);
    EscriuFitxer("guio_bo.txt", "quadre IDOK\n");
    EscriuFitxer("dialegs/ENLLAC_BO.dlg", "plantilla ENLLAC\n");
    std::filesystem::create_symlink(Arrel() / "guio_bo.txt", Arrel() / "enllac.txt");
    std::filesystem::create_symlink(Arrel() / "dialegs" / "ENLLAC_BO.dlg", Arrel() / "dialegs" / "ENLLAC.dlg");
    // lchown changes the link itself, where chown would follow it and change the good file. Giving
    // a file to another user needs privilege, so the test must run with it.
    for (const char* enllac : {"enllac.txt", "dialegs/ENLLAC.dlg"})
        ASSERT_EQ(lchown((Arrel() / enllac).c_str(), ningu->pw_uid, ningu->pw_gid), 0) << enllac;
    // Runs in a child process, so its environment changes and resets do not reach this one. The
    // alarm ends a child that hangs, which then fails the check on the exit code. Codes 2 to 5
    // tell which step went wrong: script FIFO, template FIFO, script link, template link. The
    // pattern wants the two script messages in that order.
    EXPECT_EXIT(
        {
            alarm(20);
            setenv("ORVALIS_IU", ("guio:" + (Arrel() / "guio.txt").string()).c_str(), 1);
            ReiniciaIU();
            if (QuadreMissatge(nullptr, "text", "T", MB_OK) == IDOK)
                std::_Exit(2);
            setenv("ORVALIS_DIALEGS", (Arrel() / "dialegs").c_str(), 1);
            if (CarregaPlantillaDialeg("QUADRE"))
                std::_Exit(3);
            setenv("ORVALIS_IU", ("guio:" + (Arrel() / "enllac.txt").string()).c_str(), 1);
            ReiniciaIU();
            if (QuadreMissatge(nullptr, "text", "T", MB_OK) == IDOK)
                std::_Exit(4);
            std::_Exit(CarregaPlantillaDialeg("ENLLAC") ? 5 : 0);
        },
        ::testing::ExitedWithCode(0),
        "cannot read the script: it is no regular file.*cannot read the script: a link another user made");
}

}  // namespace
