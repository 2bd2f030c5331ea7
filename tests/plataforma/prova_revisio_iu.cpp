// Front ends under odd input: scripts with unusual bytes or typos, dialogs
// whose default button never ends them, and what a terminal types or sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "plataforma/dialegs.h"
#include "plataforma/finestres.h"
#include "plataforma/guio.h"
#include "plataforma/iu.h"
#include "plataforma/prova_dialegs_comu.h"

namespace {

class ProvaRevisioIU : public ProvaAmbDialegs {
protected:
    // What a terminal stream received.
    static std::string Llegeix(std::FILE* f)
    {
        std::string text;
        // The front end writes through this same stream, so its position stands at the end;
        // without going back to the start nothing would be read.
        std::rewind(f);
        // ch is an int so that a byte 0xFF stays distinct from EOF.
        for (int ch; (ch = std::fgetc(f)) != EOF;)
            text += static_cast<char>(ch);
        return text;
    }
};

TEST_F(ProvaRevisioIU, ScriptsWithOddBytesAnswerOrFailWithTheirReason)
{
    // Long enough to outgrow any small fixed buffer, it serves both in scripts and in the message
    // they are matched against.
    const std::string llarg(100000, 'x');
    struct Cas {
        std::string guio;
        int resposta;       // 0: the script fails
        const char* motiu;  // then part of the report
    } casos[] = {
        {"\xEF\xBB\xBF# answers\r\nquadre IDNO Sobreescriu\r\n", IDNO, ""},
        {"\xEF\xBB\xBFquadre IDNO\n", IDNO, ""},
        {"quadre IDNO " + llarg + "\n", IDNO, ""},
        {"quadre IDNO Sobreescriu y" + llarg + "\n", 0, "expects a box with"},
        {"quadre\n", 0, "the quadre entry has no answer"},
        {"quadre  IDNO\n", 0, "the quadre entry has no answer"},
        {"quadre\tIDNO\n", 0, "is not quadre, dialeg, carpeta or fitxer"},
        {"quadra IDNO\n", 0, "\"quadra\" is not quadre, dialeg, carpeta or fitxer"},
        {"quadre IDNO Sobreescriu \xE0\n", 0, "line 1 is not UTF-8 text"},          // written in 1252
        {"# ok\nquadre IDNO a \xE2\x86\x92 b\n", 0, "line 2 is not UTF-8 text"},  // an arrow 1252 lacks
        {"quadre IDNO\n    clic 1\n", 0, "line 1: a box takes no detail lines"},
        {"# old\rquadre IDNO\r", 0, "line 1 holds a carriage return"},  // CR alone ends no line
    };
    for (const Cas& c : casos) {
        UsaGuio(c.guio);
        testing::internal::CaptureStderr();
        // The message reads "Sobreescriu xxx...", so an entry giving "Sobreescriu" or only the run
        // of x matches (the text may stand anywhere in it), while "Sobreescriu y..." does not. The
        // lone \xE0 is a 1252 letter in the program's own text, which must not fail as it does in
        // a script.
        const int resposta =
            QuadreMissatge(nullptr, "Sobreescriu " + llarg + " \xE0?", "T", MB_YESNO | MB_ICONQUESTION);
        const std::string avis = testing::internal::GetCapturedStderr();
        EXPECT_EQ(resposta, c.resposta) << c.guio.substr(0, 40);
        // One error for each failing script and none for the others: the count has to start again
        // with each script, or the later cases would see the sum.
        EXPECT_EQ(DonaErrorsIU(), c.resposta ? 0 : 1) << c.guio.substr(0, 40);
        if (c.resposta == 0) {
            EXPECT_NE(avis.find(c.motiu), std::string::npos) << c.guio.substr(0, 40) << " -> " << avis.substr(0, 300);
        }
    }

    // A folder where the script should be cannot be read.
    std::filesystem::create_directory(Arrel() / "carpeta");
    // Set by hand, because UsaGuio takes the text of a script and here the path itself is the
    // case.
    setenv("ORVALIS_IU", ("guio:" + (Arrel() / "carpeta").string()).c_str(), 1);
    ReiniciaIU();
    testing::internal::CaptureStderr();
    // 0 is the identifier of no button (IDOK is 1), so a failed box cannot be mistaken for an
    // answer.
    EXPECT_EQ(QuadreMissatge(nullptr, "x", "T", MB_OK), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot read the script"), std::string::npos);
}

// --- Dialogs ---

intptr_t ProcOK(Finestra d, unsigned m, ParametreW w, ParametreL)
{
    // The result is the identifier of the button pressed, 1 for IDOK or 2 for IDCANCEL; a command
    // from another control, such as the box 10, leaves the dialog open.
    if (m == WM_COMMAND && (ParaulaBaixa(w) == IDOK || ParaulaBaixa(w) == IDCANCEL))
        AcabaDialeg(d, static_cast<intptr_t>(ParaulaBaixa(w)));
    return m == WM_INITDIALOG || m == WM_COMMAND;
}

TEST_F(ProvaRevisioIU, ScriptDetailWithATypoInItsIdentifierFails)
{
    UsaPlantillesProva({{"Casella", "plantilla Casella\ncontrol 10 casella \"a\"\ncontrol 1 boto \"OK\"\n"}});
    const struct {
        const char* guio;
        const char* motiu;
    } casos[] = {
        {"dialeg IDOK\n    clic 10O1\n", "has no control identifier"},  // letter O: no control 10
        {"dialeg IDOK\n    clic 10 1\n", "has more than the control identifier"},
    };
    for (const auto& c : casos) {
        UsaGuio(c.guio);
        testing::internal::CaptureStderr();
        // -1 tells a failed dialog from one ended by a button, since ProcOK ends it only with 1 or
        // 2.
        EXPECT_EQ(DialegModal("Casella", nullptr, ProcOK), -1) << c.guio;
        const std::string avis = testing::internal::GetCapturedStderr();
        EXPECT_NE(avis.find(c.motiu), std::string::npos) << c.guio << " -> " << avis;
        EXPECT_EQ(DonaErrorsIU(), 1) << c.guio;
    }
    // The same template and procedure with well-formed identifiers reach IDOK, so the failures
    // above come from the detail lines alone.
    UsaGuio("dialeg IDOK Casella\n    clic 10\n    estat 10 marcat\n");
    EXPECT_EQ(DialegModal("Casella", nullptr, ProcOK), IDOK);
    ComprovaGuioAcabat();
}

// A dialog whose default button only moves it on: the procedure ends it by
// itself after so many presses, which the default front end must never reach.
constexpr int MOLTES_PREMUDES = 100000;
// Kept outside the procedure because it must last from one message to the next, and the test reads
// it once the dialog is over.
int premudes = 0;
bool en_cercle = false;  // the pages go round instead of counting up

intptr_t ProcSenseFi(Finestra d, unsigned m, ParametreW w, ParametreL)
{
    // Each dialog counts from zero, so the second case does not inherit the presses of the first.
    if (m == WM_INITDIALOG)
        premudes = 0;
    // The identifier is tested before the increment, so only presses of 301 count. The result 99
    // would differ from the -1 that the test expects.
    if (m == WM_COMMAND && ParaulaBaixa(w) == 301 && ++premudes == MOLTES_PREMUDES)
        AcabaDialeg(d, 99);
    // Going round, the text runs Page 0, 1, 2 and the third press shows Page 0 again, a state
    // already seen. Counting up, every press gives a new text, so only a limit on the presses can
    // stop it.
    if (m == WM_INITDIALOG || m == WM_COMMAND)
        PosaTextControl(d, 120, "Page " + std::to_string(en_cercle ? premudes % 3 : premudes));
    return m == WM_INITDIALOG || m == WM_COMMAND;
}

TEST_F(ProvaRevisioIU, DefaultFrontEndGivesUpOnADialogThatNeverEnds)
{
    // 301 is the default although an OK button exists: the front end presses the default, and
    // ProcSenseFi would not end on OK either.
    UsaPlantillesProva({{"SenseFi",
                         "plantilla SenseFi\ncontrol 120 estatic\ncontrol 301 boto defecte \"&>>\"\n"
                         "control 1 boto \"OK\"\n"}});
    UsaTranscripcio();
    const struct {
        bool cercle;
        const char* motiu;
    } casos[] = {
        {true, "comes back to what it showed before after its default button 301 was pressed"},
        {false, "has not ended after its default button was pressed 1000 times"},
    };
    for (const auto& c : casos) {
        en_cercle = c.cercle;
        UsaDefecte();
        testing::internal::CaptureStderr();
        EXPECT_EQ(DialegModal("SenseFi", nullptr, ProcSenseFi), -1);
        const std::string avis = testing::internal::GetCapturedStderr();
        EXPECT_NE(avis.find(c.motiu), std::string::npos) << avis;
        // Confirms that the front end gave up by itself, before the procedure reached its own end.
        EXPECT_LT(premudes, MOLTES_PREMUDES);
        EXPECT_EQ(DonaErrorsIU(), 1);
    }
    EXPECT_NE(Transcripcio().find("== fi-dialeg\nplantilla: SenseFi\nresultat: -1\n"), std::string::npos);
}

// --- The terminal ---

TEST_F(ProvaRevisioIU, TerminalRefusesALineThatIsNotUtf8Or1252)
{
    UsaPlantillesProva({{"Nom", "plantilla Nom\ncontrol 604 edit\ncontrol 1 boto defecte \"OK\"\n"}});
    std::string nom;
    // Without captures the lambda can serve as a plain procedure, so the address of nom travels as
    // the dialog's parameter: WM_INITDIALOG stores it with the window and OK fetches it from
    // there.
    auto proc = [](Finestra d, unsigned m, ParametreW w, ParametreL l) -> intptr_t {
        // The text is copied before ProcOK ends the dialog, while the control can still be read.
        if (m == WM_COMMAND && ParaulaBaixa(w) == IDOK)
            *reinterpret_cast<std::string*>(DonaDadesFinestra(d)) = DonaTextControl(d, 604);
        if (m == WM_INITDIALOG)
            PosaDadesFinestra(d, l);
        return ProcOK(d, m, w, l);
    };
    // In the second case \xC5\x91 is refused and the field stays open to a new try; \xC3\xA0 is
    // then accepted and reaches the program as the single 1252 byte \xE0.
    const struct {
        const char* entrada;
        intptr_t resultat;
        const char* nom;
    } casos[] = {
        {"604=x\xE0\n\n", IDOK, ""},                   // Latin-1 bytes: refused, then Enter
        {"604=\xC5\x91\n604=\xC3\xA0\n\n", IDOK, "\xE0"},  // a letter 1252 lacks, then one it has
        {"604=x\xE0\n", -1, ""},                        // refused, then the input ends
    };
    setenv("ORVALIS_IU", "terminal", 1);
    // The refusal is compared in its English wording below, so the language has to be fixed first.
    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
    for (const auto& c : casos) {
        ReiniciaIU();
        std::FILE* entrada = std::tmpfile();
        std::FILE* sortida = std::tmpfile();
        ASSERT_TRUE(entrada && sortida);
        std::fputs(c.entrada, entrada);
        // Writing left the position at the end; unless rewound, the front end would find no input
        // at all.
        std::rewind(entrada);
        PosaFluxosTerminalIU(entrada, sortida);
        // A mark that no case expects: it tells an OK that stored an empty text from one that
        // stored nothing.
        nom = "-";
        testing::internal::CaptureStderr();
        EXPECT_EQ(DialegModal("Nom", nullptr, proc, reinterpret_cast<ParametreL>(&nom)), c.resultat) << c.entrada;
        testing::internal::GetCapturedStderr();
        // When the input ends first, OK is never pressed and nom keeps its mark, so there is
        // nothing to compare.
        if (c.resultat == IDOK) {
            EXPECT_EQ(nom, c.nom) << c.entrada;
        }
        EXPECT_NE(Llegeix(sortida).find("That cannot be done: the line is not UTF-8 text"), std::string::npos)
            << c.entrada;
        // The front end lets go of the streams before they are closed, so it is not left with
        // pointers to closed files.
        PosaFluxosTerminalIU(nullptr, nullptr);
        std::fclose(entrada);
        std::fclose(sortida);
    }
}

TEST_F(ProvaRevisioIU, TerminalProgressLineThatShrinksLeavesNoOldDigits)
{
    UsaPlantillesProva({{"Barra", "plantilla Barra\ncontrol 700 progres\n"}});
    auto proc = [](Finestra d, unsigned m, ParametreW, ParametreL) -> intptr_t {
        if (m == WM_INITDIALOG) {
            PosaPosicioBarraProgres(d, 700, 100);
            PosaPosicioBarraProgres(d, 700, 5);  // the next package starts
            PosaPosicioBarraProgres(d, 700, 10);
            // Ending inside WM_INITDIALOG means that no line is ever asked for, so the input can
            // be an empty file.
            AcabaDialeg(d, IDOK);
        }
        return 1;
    };
    std::FILE* entrada = std::tmpfile();
    std::FILE* sortida = std::tmpfile();
    ASSERT_TRUE(entrada && sortida);
    setenv("ORVALIS_IU", "terminal", 1);
    ReiniciaIU();
    PosaFluxosTerminalIU(entrada, sortida);
    EXPECT_EQ(DialegModal("Barra", nullptr, proc), IDOK);
    // Each redraw starts with a carriage return and no newline, writing over the last one. "5%"
    // takes two blanks to cover "100%"; "10%" is longer than "5%" and needs none. The bar has 20
    // cells, so 5 fills one and 10 fills two.
    EXPECT_EQ(Llegeix(sortida), "\r700 [####################] 100%"
                                "\r700 [#...................] 5%  "
                                "\r700 [##..................] 10%");
    PosaFluxosTerminalIU(nullptr, nullptr);
    std::fclose(entrada);
    std::fclose(sortida);
}

// The progress line says what is at work: the texts marked for it (a
// package's and a file's name, '&' and all) beside the bars.
TEST_F(ProvaRevisioIU, TerminalProgressLineNamesThePackageAndTheFile)
{
    UsaPlantillesProva({{"Paquets", "plantilla Paquets\ncontrol 721 estatic sense-prefix linia-progres\n"
                                    "control 722 estatic \"&Progres\"\ncontrol 723 progres\n"
                                    "control 727 estatic sense-prefix linia-progres\ncontrol 729 progres\n"}});
    auto proc = [](Finestra d, unsigned m, ParametreW, ParametreL) -> intptr_t {
        if (m == WM_INITDIALOG) {
            PosaTextControl(d, 721, "c:\\font\\aplic.vxz");
            PosaTextControl(d, 727, "dades\\R&D.txt");
            PosaPosicioBarraProgres(d, 729, 50);
            // Only a text changes here, with no new bar position, and the line must still be drawn
            // again.
            PosaTextControl(d, 727, "dades\\b.txt");
            AcabaDialeg(d, IDOK);
        }
        return 1;
    };
    std::FILE* entrada = std::tmpfile();
    std::FILE* sortida = std::tmpfile();
    ASSERT_TRUE(entrada && sortida);
    setenv("ORVALIS_IU", "terminal", 1);
    ReiniciaIU();
    PosaFluxosTerminalIU(entrada, sortida);
    EXPECT_EQ(DialegModal("Paquets", nullptr, proc), IDOK);
    const std::string mostrat = Llegeix(sortida);
    // Texts and bars follow the order of the template, two spaces apart, and only bars carry their
    // identifier. Bar 723 was never set and shows 0%.
    EXPECT_NE(mostrat.find("\rc:\\font\\aplic.vxz  723 [....................] 0%  dades\\R&D.txt  "
                           "729 [##########..........] 50%"),
              std::string::npos)
        << mostrat;
    EXPECT_NE(mostrat.find("\rc:\\font\\aplic.vxz  723 [....................] 0%  dades\\b.txt  "
                           "729 [##########..........] 50%"),
              std::string::npos)
        << mostrat;
    // "Progr" is found whether or not the & is dropped from the label of 722, so either form would
    // be caught.
    EXPECT_EQ(mostrat.find("Progr"), std::string::npos) << "only the marked texts";
    PosaFluxosTerminalIU(nullptr, nullptr);
    std::fclose(entrada);
    std::fclose(sortida);
}

// Keys pressed while the program was busy do not answer the question shown
// after: only what is typed at its prompt does.
TEST_F(ProvaRevisioIU, TerminalDiscardsKeysTypedBeforeThePrompt)
{
    // The child needs a real terminal, where keys can wait unread; the temporary files of the
    // other tests cannot show that. The parent types and reads through mestre.
    int mestre = -1;
    const pid_t fill = forkpty(&mestre, nullptr, nullptr, nullptr);
    ASSERT_GE(fill, 0);
    if (fill == 0) {
        setenv("ORVALIS_IU", "terminal", 1);
        ReiniciaIU();
        usleep(300000);  // busy: the first line arrives now
        const int resposta = QuadreMissatge(nullptr, "Continue?", "T", MB_YESNO);
        std::fflush(stdout);
        // The answer travels as the exit status. _exit skips the exit handlers copied from the
        // test process and does not flush stdio, hence the fflush before it.
        _exit(resposta);
    }
    ASSERT_EQ(write(mestre, "1\n", 2), 2);  // Yes, typed ahead
    std::string sortida;
    bool escrit = false;
    for (;;) {
        pollfd p{mestre, POLLIN, 0};
        // Twenty seconds without output end the wait, so a silent child cannot hold this loop for
        // ever.
        if (poll(&p, 1, 20000) <= 0)
            break;
        char buf[1024];
        const ssize_t n = read(mestre, buf, sizeof buf);
        // On Linux, reading the master once the child has gone gives an error rather than end of
        // file; both end the loop.
        if (n <= 0)
            break;
        sortida.append(buf, static_cast<size_t>(n));
        // The search covers everything received so far, because the prompt may arrive split
        // between two reads. escrit keeps the answer from being typed twice.
        if (!escrit && sortida.find("\n> ") != std::string::npos) {
            escrit = write(mestre, "2\n", 2) == 2;  // No, at the prompt
        }
    }
    int estat = 0;
    // The child is collected before the master is closed, since closing it would hang up the
    // child's terminal and could kill it with a signal.
    ASSERT_EQ(waitpid(fill, &estat, 0), fill);
    close(mestre);
    ASSERT_TRUE(WIFEXITED(estat)) << sortida;
    // IDNO comes only from the line typed at the prompt; had the early "1" been taken, the status
    // would be IDYES.
    EXPECT_EQ(WEXITSTATUS(estat), IDNO) << sortida;
}

}  // namespace
