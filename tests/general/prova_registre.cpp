/*
 * Checks how the program associated with an extension, its icon, the Explorer setting for visible
 * extensions and the kind of Windows installation are found. The tests write a registre.reg text
 * file, a win.ini and marker files under a temporary root, call the lookup functions and compare
 * the results. Lookups go from the user's choice to the extension's class, then to the extension's
 * own key and at last to win.ini. The registry and its reports are shared state, reset before and
 * after each fixture test. The last test gives a malformed registry file and expects one report,
 * an unchanged file and an answer from win.ini.
 */
#include "general/registre.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/stb.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "plataforma/registre_plataforma.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

namespace {

class ProvaRegistre : public SistemaProva {
protected:
    void SetUp() override
    {
        // The base class comes first here and last in TearDown, so both resets run while the
        // fixture's root is in place.
        SistemaProva::SetUp();
        ReiniciaRegistre();
        ReiniciaAvisosRegistre();
        DonaArrelSistema();  // makes the Windows folder
    }
    void TearDown() override
    {
        ReiniciaRegistre();
        ReiniciaAvisosRegistre();
        SistemaProva::TearDown();
    }
    // Replaces the whole registry file with the header and the given keys. Values are escaped
    // twice: four backslashes in the C++ source are two in the file and one in the value read,
    // while key paths need just the two of C++.
    void EscriuRegistre(const std::string& claus) const
    {
        EscriuFitxer("registre.reg", "Windows Registry Editor Version 5.00\r\n\r\n" + claus);
    }
};

// One line to split. The function changes the line in place, so programa is what linia must hold
// afterwards; amb_arguments false passes a null pointer for the arguments.
struct CasSeparacio {
    const char* linia;
    bool amb_arguments;
    int resultat;
    const char* programa;
    const char* arguments;
};

TEST(SeparaProgramaIArguments, Casos)
{
    // The program ends at a known extension, its quotes are dropped, and the %1 and %2 marks go
    // away with their quotes. So C:\Prog\ed.exe /a %1 /b %2 gives the arguments "/a /b". Without
    // an extension the first quoted text or word is kept, quotes included, and the rest is
    // discarded. An unclosed quote gives 0 and leaves the line as it was; a line starting with a
    // blank gives 0 and an empty line.
    const CasSeparacio casos[] = {
        {"\"C:\\Prog Files\\Editor.exe\" \"%1\" /s", true, 1, "C:\\Prog Files\\Editor.exe", "/s"},
        {"\"C:\\Prog Files\\Editor.exe\" /s \"%1\"", true, 1, "C:\\Prog Files\\Editor.exe", "/s"},
        {"C:\\Prog\\ed.EXE %1 %2", true, 1, "C:\\Prog\\ed.EXE", ""},
        {"C:\\Prog\\ed.exe /a %1 /b %2", true, 1, "C:\\Prog\\ed.exe", "/a /b"},
        {"C:\\WINDOWS\\rundll32.exe shell32.dll,OpenAs_RunDLL %1", true, 1, "C:\\WINDOWS\\rundll32.exe",
         "shell32.dll,OpenAs_RunDLL"},
        {"notepad.exe ^.txt", true, 1, "notepad.exe", "^.txt"},
        {"c:\\x\\run.bat\t", true, 1, "c:\\x\\run.bat", ""},
        // ".exe" is tried before ".com", wherever they lie.
        {"C:\\Tools.com\\app.exe /x", true, 1, "C:\\Tools.com\\app.exe", "/x"},
        // Without the arguments asked for, they stay in the line.
        {"\"C:\\Prog Files\\Editor.exe\" \"%1\" /s", false, 1, "C:\\Prog Files\\Editor.exe /s", ""},
        // No executable extension: the first quoted text or word.
        {"\"C:\\Prog Files\\viewer\" /x %1", true, 1, "\"C:\\Prog Files\\viewer\"", ""},
        {"\"C:\\Prog Files\\viewer /x", true, 0, "\"C:\\Prog Files\\viewer /x", ""},
        {"mspaint /x", true, 1, "mspaint", ""},
        {"viewer", true, 1, "viewer", ""},
        {" /x", true, 0, "", ""},
        {"", true, 0, "", ""},
    };
    for (const CasSeparacio& c : casos) {
        // The old text in arguments shows that the function clears it when the line has none.
        std::string linia = c.linia, arguments = "vell";
        EXPECT_EQ(SeparaProgramaIArguments(linia, c.amb_arguments ? &arguments : nullptr), c.resultat) << c.linia;
        EXPECT_EQ(linia, c.programa) << c.linia;
        if (c.amb_arguments) {
            EXPECT_EQ(arguments, c.arguments) << c.linia;
        }
    }
}

TEST_F(ProvaRegistre, ProgramaAssociat)
{
    // The .vxm class has both an "obre" and an "open" command, and its default verb names "obre",
    // so the answer tells which one was followed. The .abc class has an empty command, .dbf an
    // empty class, .doc a command under its own key, and mailto is a key without a point.
    EscriuRegistre(
        "[HKEY_CLASSES_ROOT\\.vxm]\r\n@=\"Orvalis.Mapa\"\r\n\r\n"
        "[HKEY_CLASSES_ROOT\\Orvalis.Mapa\\shell]\r\n@=\"obre\"\r\n\r\n"
        "[HKEY_CLASSES_ROOT\\Orvalis.Mapa\\shell\\obre\\command]\r\n"
        "@=\"\\\"C:\\\\Orvalis\\\\vx32.exe\\\" /DT=c:\\\\Orvalis \\\"%1\\\"\"\r\n\r\n"
        "[HKEY_CLASSES_ROOT\\Orvalis.Mapa\\shell\\open\\command]\r\n@=\"C:\\\\Altre\\\\altre.exe %1\"\r\n\r\n"
        "[HKEY_CLASSES_ROOT\\.txt]\r\n@=\"txtfile\"\r\n\r\n"
        "[HKEY_CLASSES_ROOT\\txtfile\\shell\\open\\command]\r\n@=\"C:\\\\WINDOWS\\\\notepad.exe %1\"\r\n\r\n"
        "[HKEY_CLASSES_ROOT\\.abc]\r\n@=\"abcfile\"\r\n\r\n"
        "[HKEY_CLASSES_ROOT\\abcfile\\shell\\open\\command]\r\n@=\"\"\r\n\r\n"
        "[HKEY_CLASSES_ROOT\\.doc\\shell\\open\\command]\r\n@=\"wordpad.exe \\\"%1\\\"\"\r\n\r\n"
        "[HKEY_CLASSES_ROOT\\.dbf]\r\n@=\"\"\r\n\r\n"
        "[HKEY_CLASSES_ROOT\\mailto\\shell\\open\\command]\r\n"
        "@=\"\\\"C:\\\\Mail\\\\mail.exe\\\" /m \\\"%1\\\"\"\r\n\r\n");
    // The zzz entry is empty and must count as no program, whereas abc and dbf are reached after
    // the registry gives nothing. The ^.abc mark is not removed from the arguments as %1 is.
    EscriuFitxer("drive_c/WINDOWS/win.ini",
                 "[Extensions]\r\nabc=C:\\ABC\\abc.exe ^.abc\r\nzzz=\r\ndbf=C:\\DB\\db.exe ^.dbf\r\n");

    // The exe and Bat rows succeed with both texts empty, since such a file is itself the program.
    // The zzz row fails: the program keeps its "?" but the arguments are cleared.
    struct Cas {
        const char* extensio;
        int resultat;
        const char* programa;
        const char* arguments;
    } casos[] = {
        {"vxm", 1, "C:\\Orvalis\\vx32.exe", "/DT=c:\\Orvalis"},  // the default verb
        {"TXT", 1, "C:\\WINDOWS\\notepad.exe", ""},             // no default verb: open
        {"abc", 1, "C:\\ABC\\abc.exe", "^.abc"},                 // an empty command: win.ini
        {"dbf", 1, "C:\\DB\\db.exe", "^.dbf"},                   // an empty class: the key itself
        {"doc", 1, "wordpad.exe", ""},                           // no class: the key itself
        {"mailto", 1, "C:\\Mail\\mail.exe", "/m"},
        {"exe", 1, "", ""},
        {"Bat", 1, "", ""},
        {"zzz", 0, "?", ""},
    };
    for (const Cas& c : casos) {
        std::string programa = "?", arguments = "?";
        EXPECT_EQ(DonaProgramaAssociatExtensio(programa, c.extensio, &arguments), c.resultat) << c.extensio;
        EXPECT_EQ(programa, c.programa) << c.extensio;
        EXPECT_EQ(arguments, c.arguments) << c.extensio;
    }

    // The program chosen in Explorer comes first, when it is a text.
    ClauRegistre clau;
    const std::string fileexts = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
    // From here on .txt has an application chosen by the user, which must win over the notepad
    // command found above.
    ASSERT_EQ(CreaClauRegistre(HKEY_CURRENT_USER, fileexts + ".txt", clau), ERROR_SUCCESS);
    ASSERT_EQ(EscriuValorRegistre(clau, "Application", ValorCadenaRegistre("MyEdit.exe")), ERROR_SUCCESS);
    TancaClauRegistre(clau);
    ASSERT_EQ(CreaClauRegistre(HKEY_CURRENT_USER, fileexts + ".vxm", clau), ERROR_SUCCESS);
    // The same value with type REG_EXPAND_SZ does not count as a text, so the choice for .vxm is
    // ignored.
    ASSERT_EQ(EscriuValorRegistre(clau, "Application", ValorCadenaRegistre("MyEdit.exe", REG_EXPAND_SZ)),
              ERROR_SUCCESS);
    TancaClauRegistre(clau);
    // The key is in small letters while the chosen name is MyEdit.exe: the lookup must not depend
    // on case.
    ASSERT_EQ(EscriuTextPerDefecteRegistre(HKEY_CLASSES_ROOT, "Applications\\myedit.exe\\shell\\open\\command",
                                           "\"C:\\My\\MyEdit.exe\" -n \"%1\""),
              ERROR_SUCCESS);

    std::string programa, arguments;
    EXPECT_EQ(DonaOrdreObrirAplicacioExtensio(programa, "txt", &arguments), 1);
    EXPECT_EQ(programa, "C:\\My\\MyEdit.exe");
    EXPECT_EQ(arguments, "-n");
    // With a null arguments pointer the remaining "-n" stays in the program text, after the %1
    // mark has been removed.
    EXPECT_EQ(DonaProgramaAssociatExtensio(programa, "txt", nullptr), 1);
    EXPECT_EQ(programa, "C:\\My\\MyEdit.exe -n");
    // The direct question about the chosen application gives 0, both for the refused type and for
    // .abc, which has no choice; the general lookup then goes on to the class and finds vx32.exe.
    EXPECT_EQ(DonaOrdreObrirAplicacioExtensio(programa, "vxm", nullptr), 0);
    EXPECT_EQ(DonaOrdreObrirAplicacioExtensio(programa, "abc", nullptr), 0);
    EXPECT_EQ(DonaProgramaAssociatExtensio(programa, "vxm", &arguments), 1);
    EXPECT_EQ(programa, "C:\\Orvalis\\vx32.exe");
}

TEST_F(ProvaRegistre, IconaAssociada)
{
    // A DefaultIcon value is a path and an index after a comma: "C:\Orvalis\vx32.exe",3 gives the
    // path without quotes and 3. The .doc value has no comma, so its index is 0, and it lies under
    // the extension's own key because .doc has no class.
    EscriuRegistre("[HKEY_CLASSES_ROOT\\.vxm]\r\n@=\"Orvalis.Mapa\"\r\n\r\n"
                   "[HKEY_CLASSES_ROOT\\Orvalis.Mapa\\DefaultIcon]\r\n@=\"\\\"C:\\\\Orvalis\\\\vx32.exe\\\",3\"\r\n\r\n"
                   "[HKEY_CLASSES_ROOT\\.doc\\DefaultIcon]\r\n@=\"C:\\\\Word\\\\word.exe\"\r\n\r\n"
                   "[HKEY_CLASSES_ROOT\\.abc]\r\n@=\"abcfile\"\r\n\r\n"
                   "[HKEY_CLASSES_ROOT\\abcfile\\DefaultIcon]\r\n@=\"\"\r\n\r\n");
    ASSERT_EQ(EscriuTextPerDefecteRegistre(HKEY_CLASSES_ROOT, ".txt", "txtfile"), ERROR_SUCCESS);
    ClauRegistre clau;
    ASSERT_EQ(CreaClauRegistre(HKEY_CLASSES_ROOT, "txtfile\\DefaultIcon", clau), ERROR_SUCCESS);
    // An expandable value comes back with %SystemRoot% unexpanded, and the index may be negative,
    // here -152.
    ASSERT_EQ(EscriuValorRegistre(clau, "",
                                  ValorCadenaRegistre("%SystemRoot%\\system32\\shell32.dll,-152", REG_EXPAND_SZ)),
              ERROR_SUCCESS);
    TancaClauRegistre(clau);

    struct Cas {
        const char* extensio;
        int resultat;
        const char* fitxer;
        long index;
    } casos[] = {
        {"vxm", 1, "C:\\Orvalis\\vx32.exe", 3},
        {"txt", 1, "%SystemRoot%\\system32\\shell32.dll", -152},
        {"doc", 1, "C:\\Word\\word.exe", 0},
        {"abc", 0, "?", 99},
        {"zzz", 0, "?", 99},
    };
    for (const Cas& c : casos) {
        // The starting values "?" and 99 must survive a failed lookup, as the abc and zzz rows
        // expect.
        std::string fitxer = "?";
        long index = 99;
        EXPECT_EQ(DonaIconaAssociadaExtensio(fitxer, index, c.extensio), c.resultat) << c.extensio;
        EXPECT_EQ(fitxer, c.fitxer) << c.extensio;
        EXPECT_EQ(index, c.index) << c.extensio;
    }
}

TEST_F(ProvaRegistre, ExtensionsVisiblesExplorador)
{
    const std::string clau = "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced]\r\n";
    // The stored value says "hide", so 0 means visible and gives 1. The value name matches in any
    // case. A string "0", binary data of two bytes or a missing value gives 0, the same as hidden.
    struct Cas {
        const char* valor;
        int resultat;
    } casos[] = {
        {"\"HideFileExt\"=dword:00000000\r\n", 1}, {"\"hidefileext\"=dword:00000001\r\n", 0},
        {"\"HideFileExt\"=\"0\"\r\n", 0},          {"\"HideFileExt\"=hex(4):00,00\r\n", 0},
        {"\"Altre\"=dword:00000000\r\n", 0},
    };
    EXPECT_EQ(DonaExtensionsVisiblesExplorador(), 0);
    for (const Cas& c : casos) {
        // The file is rewritten without a reset between cases, so the new contents must be
        // noticed.
        EscriuRegistre(clau + c.valor);
        EXPECT_EQ(DonaExtensionsVisiblesExplorador(), c.resultat) << c.valor;
    }

    // With the file gone, setting the value has to create it again. The last call sets 0, so the
    // file must end up with the opposite number, dword 1, right under its key line.
    fs::remove(Arrel() / "registre.reg");
    EXPECT_EQ(PosaExtensionsVisiblesExplorador(1), 1);
    EXPECT_EQ(DonaExtensionsVisiblesExplorador(), 1);
    EXPECT_EQ(PosaExtensionsVisiblesExplorador(0), 1);
    EXPECT_EQ(DonaExtensionsVisiblesExplorador(), 0);
    EXPECT_NE(LlegeixFitxer(Arrel() / "registre.reg").find(clau + "\"HideFileExt\"=dword:00000001\r\n"),
              std::string::npos);
}

TEST_F(ProvaRegistre, TipusInstallacioWindows)
{
    // Result 1 means no system32\kernel32.dll and no win32s16.dll, with or without win.com. Result
    // 0 needs win.com and system32\kernel32.dll and nothing contradictory. Result 2 comes from
    // kernel32.dll without win.com, a second kernel32.dll in the Windows or system folder, or
    // win32s16.dll in either. The mixed spellings show that case does not matter.
    struct Cas {
        std::vector<const char*> fitxers;
        int resultat;
    } casos[] = {
        {{}, 1},
        {{"win.com"}, 1},
        {{"system32/kernel32.dll"}, 2},
        {{"WIN.COM", "System32/Kernel32.dll"}, 0},
        {{"WIN.COM", "SYSTEM32/KERNEL32.DLL", "SYSTEM/KERNEL32.DLL"}, 2},
        {{"WIN.COM", "SYSTEM32/KERNEL32.DLL", "kernel32.dll"}, 2},
        {{"WIN.COM", "SYSTEM32/KERNEL32.DLL", "system/win32s16.dll"}, 2},
        {{"win32s16.dll"}, 2},
    };
    const fs::path windows = Arrel() / "drive_c" / "WINDOWS";
    for (const Cas& c : casos) {
        // The folder is emptied first, since a file left from the previous case would change the
        // result.
        fs::remove_all(windows);
        fs::create_directories(windows);
        std::string llista;
        for (const char* f : c.fitxers) {
            EscriuFitxer(fs::path("drive_c/WINDOWS") / f, "x");
            llista += std::string(f) + " ";
        }
        EXPECT_EQ(DonaTipusInstallacioWindows(), c.resultat) << llista;
    }
}

// An unreadable registry file is reported once and left as it is; win.ini
// still answers.
TEST_F(ProvaRegistre, FitxerDeRegistreMalmes)
{
    UsaTranscripcio();
    // The report is compared in English, so the catalogue is opened and switched before the
    // registry is first read. SENSE_STB_PRIVAT avoids the need for a private catalogue named after
    // this program.
    ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris()) + "\\prova_registre.exe", SENSE_STB_PRIVAT), 0);
    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
    // The value abcfile lacks its quotes, which makes the file malformed.
    EscriuRegistre("[HKEY_CLASSES_ROOT\\.abc]\r\n@=abcfile\r\n");
    EscriuFitxer("drive_c/WINDOWS/win.ini", "[Extensions]\r\nabc=C:\\ABC\\abc.exe ^.abc\r\n");

    std::string programa;
    EXPECT_EQ(DonaProgramaAssociatExtensio(programa, "abc", nullptr), 1);
    EXPECT_EQ(programa, "C:\\ABC\\abc.exe ^.abc");
    // The setting is refused, because writing would replace contents that could not be read.
    EXPECT_EQ(PosaExtensionsVisiblesExplorador(1), 0);
    EXPECT_EQ(DonaExtensionsVisiblesExplorador(), 0);

    const std::string transcripcio = Transcripcio();
    const std::string text = "text: Wrong file format found in " + NomLinuxAPrograma(DonaFitxerRegistre()) + "\n";
    const size_t primer = transcripcio.find(text);
    EXPECT_NE(primer, std::string::npos) << transcripcio;
    // The search goes on one character after the first match: three calls met the bad file, yet a
    // second report must not exist.
    EXPECT_EQ(transcripcio.find(text, primer + 1), std::string::npos) << transcripcio;
    EXPECT_EQ(LlegeixFitxer(Arrel() / "registre.reg"),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\.abc]\r\n@=abcfile\r\n");
}

}  // namespace
