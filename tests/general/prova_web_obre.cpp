// Opening documents, URLs and mail addresses with their programs, and the
// script error report. The programs are small scripts that write the
// arguments they were given, one per line, beside themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/missatge.h"
#include "general/registre.h"
#include "general/stb.h"
#include "general/web.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "plataforma/registre_plataforma.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

namespace {

// The associations: a program with a blank in its path and a fixed argument
// after the placeholder, the browser, the mail program, and a program that
// does not exist.
const char* const REGISTRE = R"(Windows Registry Editor Version 5.00

[HKEY_CLASSES_ROOT\.txt]
@="txtfile"

[HKEY_CLASSES_ROOT\txtfile\shell\open\command]
@="\"C:\\prog\\editor de text.exe\" \"%1\" /s"

[HKEY_CLASSES_ROOT\.htm]
@="htmlfile"

[HKEY_CLASSES_ROOT\htmlfile\shell\open\command]
@="C:\\prog\\navegador.exe -nova \"%1\""

[HKEY_CLASSES_ROOT\mailto\shell\open\command]
@="C:\\prog\\correu.exe /m \"%1\""

[HKEY_CLASSES_ROOT\.abc]
@="abcfile"

[HKEY_CLASSES_ROOT\abcfile\shell\open\command]
@="C:\\prog\\absent.exe \"%1\""
)";

class ProvaWebObre : public SistemaProva {
protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so the module resets run while the
        // base's environment is in place.
        SistemaProva::SetUp();
        UsaTranscripcio();
        ReiniciaRegistre();
        ReiniciaAvisosRegistre();
        ReiniciaWeb();
        // A fatal assertion in SetUp makes gtest skip the test body, so no test runs on a
        // half-started library.
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris()) + "\\prova_web_obre.exe", SENSE_STB_PRIVAT), 0);
        // The tests compare message texts word for word in English, so the language has to be
        // fixed before any message is shown.
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        EscriuFitxer("registre.reg", REGISTRE);
        // Commands for the suite's own files are built from this folder, which is why the expected
        // ones begin with C:\prog, while the others take their path from the registry.
        DirectoriPrograma = "C:\\prog";
        // Three of these names, and VX32, lack the .exe that the commands carry. The tests still
        // expect them to run, so C:\prog\navegador.exe has to reach the file navegador. Vexid.exe
        // keeps its extension and covers the exact name.
        for (const char* nom : {"VX32", "Vexid.exe", "editor de text", "navegador", "correu"})
            FesPrograma(Arrel() / "drive_c" / "prog" / nom);
        // This one lies in the folder of the linking page, not in the program folder, because it
        // is opened as a document itself.
        FesPrograma(Arrel() / "drive_c" / "dades" / "eina.exe");
    }
    void TearDown() override
    {
        ReiniciaRegistre();
        ReiniciaWeb();
        SistemaProva::TearDown();
    }

    static void FesPrograma(const fs::path& cami)
    {
        fs::create_directories(cami.parent_path());
        std::ofstream f(cami);
        // The script writes to a .tmp file and renames it when done. The rename makes .args appear
        // complete, so a reader polling for its existence cannot catch half a list.
        f << "#!/bin/sh\n"
             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n";
        // Closing flushes the script before it is made executable; Linux also refuses to run a
        // file that is still open for writing.
        f.close();
        fs::permissions(cami, fs::perms::owner_all);
    }

    // The arguments a program was run with; empty when it has not run within
    // a few seconds.
    static std::vector<std::string> Arguments(const fs::path& programa, bool espera = true)
    {
        const fs::path fitxer = programa.string() + ".args";
        // With espera false the limit is already reached, so the file is looked for once and a
        // test that expects no run does not lose five seconds.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(espera ? 5 : 0);
        while (!fs::exists(fitxer) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<std::string> arguments;
        std::ifstream f(fitxer);
        // One line is one argument, so an argument holding a line break would come back as two. A
        // program run without arguments leaves an empty file, which gives the same empty vector as
        // a program that never ran.
        for (std::string linia; std::getline(f, linia);)
            arguments.push_back(linia);
        return arguments;
    }
    fs::path Prog(const char* nom) const { return Arrel() / "drive_c" / "prog" / nom; }
};

// One link and its expected outcome. The command is checked twice: ordre is the text handed back
// to the caller, quotes included, and arguments is the list the program saw after quoting was
// resolved.
struct CasObertura {
    // The text as it stands in the link, with any option in front and any <ARG=...> marker behind.
    const char* document;
    int tipus;
    const char* programa;
    const char* ordre;
    // The document parameter is also an output: a table link comes back with its absolute path and
    // a mail address with mailto: in front, while the other rows come back unchanged.
    const char* document_tornat;
    const char* executat;                  // the program that runs, under C:\prog
    std::vector<std::string> arguments;    // what it gets
};

TEST_F(ProvaWebObre, EachKindOfDocumentRunsItsProgramWithArguments)
{
    // Relative documents are resolved against the folder of this page, so mapa.vxm becomes
    // c:\dades\mapa.vxm.
    const std::string enllac = "c:\\dades\\llista.htm";
    const CasObertura casos[] = {
        // The suite's own files, with the working folder.
        {"mapa.vxm", OBRIR_MAPA, "\"C:\\prog\\VX32.exe\" /DT=\"c:\\treball dir\"",
         "\"C:\\prog\\VX32.exe\" /DT=\"c:\\treball dir\" c:\\dades\\mapa.vxm", "mapa.vxm", "VX32",
         {"/DT=c:\\treball dir", "c:\\dades\\mapa.vxm"}},
        // A marker's value and a blank in the path: both are arguments.
        {"dir amb blanc\\capa.img <ARG=x>", OBRIR_CAPA, "\"C:\\prog\\VX32.exe\" /DT=\"c:\\treball dir\"",
         "\"C:\\prog\\VX32.exe\" /DT=\"c:\\treball dir\" \"c:\\dades\\dir amb blanc\\capa.img\" x",
         "dir amb blanc\\capa.img <ARG=x>", "VX32", {"/DT=c:\\treball dir", "c:\\dades\\dir amb blanc\\capa.img", "x"}},
        // A value that would end a command line stays one argument.
        {"capa.pol <ARG=a>>b & \"c\">", OBRIR_CAPA, "\"C:\\prog\\VX32.exe\" /DT=\"c:\\treball dir\"",
         "\"C:\\prog\\VX32.exe\" /DT=\"c:\\treball dir\" c:\\dades\\capa.pol a>b & \"c\"",
         "capa.pol <ARG=a>>b & \"c\">", "VX32", {"/DT=c:\\treball dir", "c:\\dades\\capa.pol", "a>b & \"c\""}},
        // A table link: its option and its absolute path.
        {"/T taules\\t.dbf", OBRIR_TAULA, "\"C:\\prog\\Vexid.exe\" /DT=\"c:\\treball dir\"",
         "\"C:\\prog\\Vexid.exe\" /DT=\"c:\\treball dir\" /T c:\\dades\\taules\\t.dbf", "/T c:\\dades\\taules\\t.dbf",
         "Vexid.exe", {"/DT=c:\\treball dir", "/T", "c:\\dades\\taules\\t.dbf"}},
        // The program of the extension, quoted, with its fixed argument.
        {"text.txt", OBRIR_ASSOCIAT, "\"C:\\prog\\editor de text.exe\"",
         "\"C:\\prog\\editor de text.exe\" /s c:\\dades\\text.txt", "text.txt", "editor de text",
         {"/s", "c:\\dades\\text.txt"}},
        // URLs and mail addresses.
        {"http://exemple.cat/pagina.htm", OBRIR_URL, "C:\\prog\\navegador.exe",
         "C:\\prog\\navegador.exe -nova http://exemple.cat/pagina.htm", "http://exemple.cat/pagina.htm", "navegador",
         {"-nova", "http://exemple.cat/pagina.htm"}},
        {"persona@exemple.cat", OBRIR_URL, "C:\\prog\\correu.exe",
         "C:\\prog\\correu.exe /m mailto:persona@exemple.cat", "mailto:persona@exemple.cat", "correu",
         {"/m", "mailto:persona@exemple.cat"}},
    };
    // The blank is deliberate: the command must quote the folder, as in /DT="c:\treball dir", and
    // the program must still get it as the single argument /DT=c:\treball dir.
    DirectoriTreball = "c:\\treball dir";
    for (const CasObertura& c : casos) {
        SCOPED_TRACE(c.document);
        // Several rows run VX32. Without this removal Arguments would find the previous row's file
        // at once and compare old arguments.
        fs::remove(Prog(c.executat).string() + ".args");
        // The outputs start with a stale value, so a row passes only if the call really overwrites
        // them.
        std::string document = c.document, programa = "vell", ordre = "vell";
        EXPECT_EQ(ObreAmbProgramaAssociat(document, programa, ordre, enllac, true), c.tipus);
        EXPECT_EQ(programa, c.programa);
        EXPECT_EQ(ordre, c.ordre);
        EXPECT_EQ(document, c.document_tornat);
        // The text and the list can differ in quoting. For capa.pol the text ends in a>b & "c"
        // with nothing around it, yet the program gets that as one argument, so splitting ordre
        // again would not give the same result.
        EXPECT_EQ(Arguments(Prog(c.executat)), c.arguments);
    }
    // A successful opening is silent: no interface errors and not even a transcript file.
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_FALSE(fs::exists(Arrel() / "transcripcio.txt"));
}

TEST_F(ProvaWebObre, WithoutTheRunFlagOnlyTheKindComesBack)
{
    // The program is filled in only for kinds found through an association. The suite's own files,
    // a program and the unusable names leave it empty.
    const struct {
        const char* document;
        int tipus;
        const char* programa;
    } casos[] = {
        {"mapa.vxm", OBRIR_MAPA, ""},
        {"capa.VEC", OBRIR_CAPA, ""},
        {"t.dbf", OBRIR_TAULA, ""},
        {"text.txt", OBRIR_ASSOCIAT, "\"C:\\prog\\editor de text.exe\""},
        {"eina.exe", OBRIR_PROGRAMA, ""},
        {"www.exemple.cat", OBRIR_URL, "C:\\prog\\navegador.exe"},
        {"", OBRIR_RES, ""},
        {"a|b.txt", OBRIR_RES, ""},  // not a path
        {"c:\\dades\\", OBRIR_RES, ""},  // no name
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.document);
        std::string document = c.document, programa, ordre;
        EXPECT_EQ(ObreAmbProgramaAssociat(document, programa, ordre, "c:\\dades\\x.htm", false), c.tipus);
        EXPECT_EQ(programa, c.programa);
        EXPECT_EQ(ordre, "");
        // Without running, the document is left exactly as given, even where the kind is
        // recognised.
        EXPECT_EQ(document, c.document);
    }
    // Nothing should have been started, so these look once without waiting.
    EXPECT_TRUE(Arguments(Prog("VX32"), false).empty());
    EXPECT_TRUE(Arguments(Prog("Vexid.exe"), false).empty());
    EXPECT_TRUE(Arguments(Prog("editor de text"), false).empty());
    EXPECT_FALSE(fs::exists(Arrel() / "transcripcio.txt"));
}

TEST_F(ProvaWebObre, TableLinksNeedTheViewerBesideTheProgram)
{
    // The same kind of link gives OBRIR_TAULA while this file exists, so the result depends on the
    // file being there and not on the /T option alone.
    fs::remove(Prog("Vexid.exe"));
    std::string document = "/T t.dbf", programa, ordre;
    // Without the viewer a table is an ordinary file, and dbf has no program.
    EXPECT_EQ(ObreAmbProgramaAssociat(document, programa, ordre, "c:\\dades\\x.htm", true), OBRIR_RES);
    EXPECT_NE(Transcripcio().find("Cannot find any program to link to the mouse selection."), std::string::npos);
}

TEST_F(ProvaWebObre, AProgramDocumentIsItsOwnCommand)
{
    std::string document = "eina.exe <ARG=-v>", programa, ordre;
    EXPECT_EQ(ObreAmbProgramaAssociat(document, programa, ordre, "c:\\dades\\x.htm", true), OBRIR_PROGRAMA);
    // The marker's value follows the resolved path in the command, but the program receives only
    // -v, since the path is the command itself.
    EXPECT_EQ(ordre, "c:\\dades\\eina.exe -v");
    EXPECT_EQ(Arguments(Arrel() / "drive_c" / "dades" / "eina.exe"), std::vector<std::string>{"-v"});
    EXPECT_EQ(document, "eina.exe <ARG=-v>");
}

TEST_F(ProvaWebObre, FailuresAreReported)
{
    // No program for the extension: message 123, nothing runs.
    std::string document = "x.qqq", programa, ordre;
    EXPECT_EQ(ObreAmbProgramaAssociat(document, programa, ordre, "c:\\dades\\x.htm", true), OBRIR_RES);
    EXPECT_EQ(programa, "");
    EXPECT_NE(Transcripcio().find("text: Cannot find any program to link to the mouse selection."), std::string::npos);

    // A program that cannot start: message 211 with the command, kind 0.
    document = "y.abc";
    EXPECT_EQ(ObreAmbProgramaAssociat(document, programa, ordre, "c:\\dades\\x.htm", true), OBRIR_RES);
    // The command is still handed back after a failed start, so the caller can see what was tried.
    EXPECT_EQ(ordre, "C:\\prog\\absent.exe c:\\dades\\y.abc");
    EXPECT_NE(Transcripcio().find("text: WinExec error (2) (C:\\prog\\absent.exe c:\\dades\\y.abc). Please refer"),
              std::string::npos);
}

TEST_F(ProvaWebObre, TheBrowserOpensAText)
{
    // The & in the address must reach the browser inside one argument, not act as a separator.
    EXPECT_EQ(ObreAmbNavegador("http://exemple.cat/?a=1&b=2"), 0);
    EXPECT_EQ(Arguments(Prog("navegador")), (std::vector<std::string>{"-nova", "http://exemple.cat/?a=1&b=2"}));

    // The registry still names the browser but its file is gone, so the start fails and the result
    // turns to 1.
    fs::remove(Prog("navegador"));
    EXPECT_EQ(ObreAmbNavegador("http://exemple.cat/"), 1);
    const std::string t = Transcripcio();
    EXPECT_NE(t.find("text: Executable C:\\prog\\navegador.exe -nova http://exemple.cat/ is not valid or it does not "
                     "exist."),
              std::string::npos);
    EXPECT_NE(t.find("Error code: 2"), std::string::npos);

    // No browser at all: nothing to do, nothing to say.
    EscriuFitxer("registre.reg", "Windows Registry Editor Version 5.00\r\n\r\n");
    // The reset follows the rewriting of the file, so the next lookup works from a registry
    // without associations.
    ReiniciaRegistre();
    // The failure above wrote a transcript; it has to go, or the check that nothing was said would
    // fail.
    fs::remove(Arrel() / "transcripcio.txt");
    EXPECT_EQ(ObreAmbNavegador("http://exemple.cat/"), 0);
    EXPECT_FALSE(fs::exists(Arrel() / "transcripcio.txt"));
}

TEST_F(ProvaWebObre, ScriptErrorsShowWhereTheyHappened)
{
    ErrorScript error;
    error.Codi = 0x800a01b6;
    error.Descripcio = "Object doesn't support this property";
    error.Font = "script";
    error.Linia = 3;
    // The column counts from 1: the caret is expected after four blanks, under the x of "var x",
    // the fifth character.
    error.Caracter = 5;
    error.CodiFont = "var x = y.z();";
    MostraErrorScript(&error);
    // A null error is accepted and reported with a generic text.
    MostraErrorScript(nullptr);
    EXPECT_NE(Transcripcio().find("text: Code = 0x800a01b6\n"
                                  "text: Error Description = Object doesn't support this property\n"
                                  "text: Source = script\n"
                                  "text: Line: 3; Char: 5\n"
                                  "text: Source code:\n"
                                  "text: var x = y.z();\n"
                                  "text:     ^\n"),
              std::string::npos);
    EXPECT_NE(Transcripcio().find("text: Error desconegut\n"), std::string::npos);
}

}  // namespace
