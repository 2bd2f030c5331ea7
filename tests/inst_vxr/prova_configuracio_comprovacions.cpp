// The checks after the merge (start menu, projection-parameter file, report
// templates), the data folders written into the parameter file and the copy
// of a whole folder.
#include "general/fitxers.h"
#include "prova_configuracio_comu.h"

namespace {

// One row of the start menu table. The answer drives two things: it becomes the script line and it
// sets how many boxes are expected, one with an answer and none with nullptr.
struct CasMenu {
    const char* nom;
    std::string par;        // Orvalis.par
    // Passed on as the second argument of ComprovaMenuInicial. With false, menu 3 gives way to
    // menu 0 and no box appears.
    bool pregunta;
    const char* resposta;   // script answer; nullptr: no box expected
    // The return value expected: 0 when the file ends with menu 0 or without the key, 1 when
    // another menu stays the start menu.
    int resultat;
    std::string menu;       // MenuInicial afterwards
    // Left empty where no box is expected, and then no wording is compared.
    std::string text;       // the question (UTF-8)
};

// Both wordings of the question end with this, so one script line, which quotes its last words,
// answers either of them.
const std::string QUESTIO_FINAL = "\n\nDo you want the full menu to become the default menu?";

}  // namespace

TEST_F(ProvaConfiguracio, StartMenu)
{
    // The file holds the title in code page 1252, where E0 is à, while the box is compared in
    // UTF-8 and without the ampersand. The hex escape ends at the s; a letter from a to f in its
    // place would be read as part of the number.
    const std::string menu3 = "[MENUS]\r\nMenuInicial=3\r\n[MENU_3]\r\nTitol=&B\xE0sic\r\n";
    // Menu 3 gets the short recommendation and menu 5 the longer warning. Each ampersand of a
    // title is dropped, doubled ones too: "Men&u && co" is shown as "Menu  co", with two blanks.
    // Menu 4 has no title to show, so no question is put and the menu stays, with result 1.
    const std::vector<CasMenu> casos = {
        {"the full menu already", "[MENUS]\r\nMenuInicial=0\r\n", true, nullptr, 0, "0", ""},
        {"no key means the full menu", "[Orvalis]\r\n", true, nullptr, 0, "<absent>", ""},
        {"asked, Yes", menu3, true, "IDYES", 0, "0",
         "Your configuration uses the menu \"Bàsic\" as the start menu.\n"
         "The full menu is recommended to reach the newly installed functions." + QUESTIO_FINAL},
        {"asked, No", menu3, true, "IDNO", 1, "3", ""},
        {"not asked", menu3, false, nullptr, 0, "0", ""},
        {"menu 5 explains more", "[MENUS]\r\nMenuInicial=5\r\n[MENU_5]\r\nTitol=Men&u && co\r\n", true, "IDYES",
         0, "0",
         "Your configuration uses the menu \"Menu  co\" as the start menu.\n"
         "This menu does not give access to all the functions of the program.\n"
         "If you keep it, some of the newly installed functions will not be reachable from the menus." +
             QUESTIO_FINAL},
        {"a menu without a title is left", "[MENUS]\r\nMenuInicial=4\r\n", true, nullptr, 1, "4", ""},
    };
    for (const CasMenu& c : casos) {
        SCOPED_TRACE(c.nom);
        Escriu("cfg\\Orvalis.par", c.par);
        // A script line is the answer followed by a piece of the box's text. An empty script means
        // that no box may come up.
        UsaGuio(c.resposta ? std::string("quadre ") + c.resposta + " the full menu to become the default menu?\n"
                           : "");

        EXPECT_EQ(ComprovaMenuInicial(C("cfg"), c.pregunta), c.resultat);

        const std::vector<std::string> missatges = TextsQuadres();
        EXPECT_EQ(missatges.size(), c.resposta ? 1u : 0u);
        if (!c.text.empty()) {
            EXPECT_EQ(missatges, std::vector<std::string>{c.text});
        }
        // Empties the INI cache so that the value below comes from the disk and proves that the
        // change was written.
        ReiniciaCauINI();
        EXPECT_EQ(Valor("cfg\\Orvalis.par", "MENUS", "MenuInicial"), c.menu);
        // An entry still pending would mean that the expected question never came up.
        EXPECT_EQ(DonaEntradesPendentsGuio(), 0);
    }
}

TEST_F(ProvaConfiguracio, StartMenuUnattendedTakesTheFullMenu)
{
    Escriu("cfg\\Orvalis.par", "[MENUS]\r\nMenuInicial=2\r\n[MENU_2]\r\nTitol=Simple\r\n");
    UsaDefecte();
    // The question is still put and recorded once; the default answer gives what IDYES gives in
    // the table above, menu 0 and result 0.
    EXPECT_EQ(ComprovaMenuInicial(C("cfg"), true), 0);
    EXPECT_EQ(TextsQuadres().size(), 1u);
    EXPECT_EQ(Valor("cfg\\Orvalis.par", "MENUS", "MenuInicial"), "0");
}

namespace {

constexpr std::time_t DIA_11_MARC_2003 = 1047340800;  // 00:00:00 UTC
// Exactly 86400 seconds after the day before, and the first time that is accepted: one second less
// is still reported.
constexpr std::time_t DIA_12_MARC_2003 = 1047427200;

struct CasValPrj {
    const char* nom;
    std::time_t configuracio;  // 0: no file
    std::time_t programes;
    // Gives the program folder as the configuration folder too, spelt c:\PROG, so that both
    // arguments name one folder.
    bool mateixa_carpeta;
    const char* reportat;      // the file reported, or nullptr
};

}  // namespace

TEST_F(ProvaConfiguracio, ProjectionParameterFileDate)
{
    // The two folders are judged apart: a new file in the configuration folder does not hide an
    // old one in the program folder. When both arguments are one folder there is a single report,
    // with the path as the second argument spells it.
    const std::vector<CasValPrj> casos = {
        {"11 March 2003 is reported", DIA_11_MARC_2003, 0, false, "C:\\cfg\\o_valprj.ini"},
        {"a second before the date", DIA_12_MARC_2003 - 1, 0, false, "C:\\cfg\\o_valprj.ini"},
        {"12 March 2003 is not", DIA_12_MARC_2003, 0, false, nullptr},
        {"later is not", DIA_12_MARC_2003 + 86400 * 400, 0, false, nullptr},
        {"the program folder's when the configuration has none", 0, DIA_11_MARC_2003, false,
         "C:\\prog\\o_valprj.ini"},
        {"the program folder's when the configuration's is new", DIA_12_MARC_2003, DIA_11_MARC_2003, false,
         "C:\\prog\\o_valprj.ini"},
        {"one folder written in two cases is tested once", 0, DIA_11_MARC_2003, true, "c:\\PROG\\o_valprj.ini"},
        {"no file anywhere", 0, 0, false, nullptr},
    };
    for (const CasValPrj& c : casos) {
        SCOPED_TRACE(c.nom);
        // Both folders start empty, since a file left by the case before would spoil the rows
        // where 0 stands for no file.
        std::filesystem::remove_all(L("cfg"));
        std::filesystem::remove_all(L("prog"));
        std::filesystem::create_directories(L("cfg"));
        std::filesystem::create_directories(L("prog"));
        if (c.configuracio) {
            Escriu("cfg\\o_valprj.ini", "[UTM]\r\n");
            // The time is set after the writing, which would itself stamp the file with the
            // present time.
            PosaHora("cfg\\o_valprj.ini", c.configuracio);
        }
        if (c.programes) {
            Escriu("prog\\o_valprj.ini", "[UTM]\r\n");
            PosaHora("prog\\o_valprj.ini", c.programes);
        }
        UsaGuio(c.reportat ? "quadre IDOK is a version previous to needed one\n" : "");

        // The same folder may be written in another case.
        EXPECT_EQ(ComprovaDataValPrj(C("prog"), c.mateixa_carpeta ? "c:\\PROG" : C("cfg")), c.reportat ? 1 : 0);

        // Stays empty when nothing is to be reported, so the comparison also proves that no box
        // came up.
        std::vector<std::string> esperats;
        if (c.reportat)
            esperats.push_back(std::string("File ") + c.reportat +
                               " is a version previous to needed one. You have to update general.vxz (or "
                               "alternativelly aplic.vxz).\nYou can get it from the same place where you obtained "
                               "the other upgrade files.");
        EXPECT_EQ(TextsQuadres(), esperats);
        EXPECT_EQ(DonaEntradesPendentsGuio(), 0);
    }
}

TEST_F(ProvaConfiguracio, ReportTemplates)
{
    const std::vector<std::string> plantilles = {"PlantillaCompleta.htm", "PlantillaCompletaInterna.htm",
                                                 "PlantillaResum.htm"};
    struct Cas {
        // In the order of the names in plantilles, one flag for each.
        std::vector<bool> presents;
        const char* absent;
    };
    // Only the first missing template is named: with all three gone, the one box speaks of
    // PlantillaCompleta.htm.
    const std::vector<Cas> casos = {
        {{true, true, true}, nullptr},
        {{true, false, true}, "PlantillaCompletaInterna.htm"},
        {{false, false, false}, "PlantillaCompleta.htm"},
        {{true, true, false}, "PlantillaResum.htm"},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.absent ? c.absent : "all there");
        std::filesystem::remove_all(L("Plantilles"));
        std::filesystem::create_directories(L("Plantilles"));
        for (size_t i = 0; i < plantilles.size(); ++i)
            if (c.presents[i])
                Escriu("Plantilles\\" + plantilles[i], "<html></html>");
        UsaGuio(c.absent ? "quadre IDOK is not in its place\n" : "");

        EXPECT_EQ(ComprovaPlantillesInforme(C("Plantilles")), c.absent ? 1 : 0);

        std::vector<std::string> esperats;
        if (c.absent)
            esperats.push_back(std::string("File ") + c.absent +
                               " is not in its place (C:\\Plantilles directory). You have to update "
                               "plantill.vxz.\nYou can get it from the same place where you obtained the other "
                               "upgrade files.");
        EXPECT_EQ(TextsQuadres(), esperats);
    }
}

TEST_F(ProvaConfiguracio, DataFoldersWrittenIntoTheParameterFile)
{
    struct Cas {
        const char* clau;
        const char* directori;
        const char* valor;
    };
    // Folders on the parameter file's drive are written relative to its folder, compared without
    // regard to case: from C:\Orvalis, C:\Dades\Simbols becomes ..\Dades\Simbols, and the folder
    // itself a dot. Another drive or a network path has no relative form and is kept whole.
    const std::vector<Cas> casos = {
        {"ImgDir", "C:\\Orvalis\\Mapes", "Mapes"},
        {"PalDir", "c:\\orvalis\\Paletes\\Noves", "Paletes\\Noves"},
        {"SimbolDir", "C:\\Dades\\Simbols", "..\\Dades\\Simbols"},
        {"PlantillaDir", "C:\\Orvalis", "."},
        {"ImgDir", "D:\\Mapes", "D:\\Mapes"},
        {"PalDir", "\\\\servidor\\dades\\Paletes", "\\\\servidor\\dades\\Paletes"},
    };
    // Written once, before the loop, so the cases pile up in one file and the second ImgDir and
    // PalDir replace the first.
    Escriu("Orvalis\\Orvalis.par", "; user's file\r\n[Orvalis]\r\nUsuari=u\r\n");
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.directori);
        EXPECT_EQ(EscriuDirectoriParametres(C("Orvalis"), c.directori, c.clau), 0);
        // Written to disk at once: a fresh cache reads it.
        ReiniciaCauINI();
        EXPECT_EQ(Valor("Orvalis\\Orvalis.par", "Orvalis", c.clau), c.valor);
    }
    EXPECT_EQ(Valor("Orvalis\\Orvalis.par", "Orvalis", "Usuari"), "u");
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // user's comment still opens the file.
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.par").rfind("; user's file", 0), 0u);

    // Several at once, with one write of the file.
    EXPECT_EQ(EscriuDirectorisParametres(C("Orvalis"), {{"ImgDir", "C:\\Orvalis\\Imatges"},
                                                          {"SimbolDir", "C:\\Simbols"}}),
              0);
    ReiniciaCauINI();
    EXPECT_EQ(Valor("Orvalis\\Orvalis.par", "Orvalis", "ImgDir"), "Imatges");
    EXPECT_EQ(Valor("Orvalis\\Orvalis.par", "Orvalis", "SimbolDir"), "..\\Simbols");
    EXPECT_EQ(Valor("Orvalis\\Orvalis.par", "Orvalis", "Usuari"), "u");
}

namespace {

struct CasCopia {
    const char* nom;
    // The number of the question's message, which the script matches as @10515; 0 copies without
    // asking.
    unsigned pregunta;
    const char* resposta;  // script answer; nullptr: no box
    const char* font;
    const char* desti;
    bool copiat;
};

}  // namespace

TEST_F(ProvaConfiguracio, FolderCopy)
{
    // The last three rows give a question number but expect no box: a missing folder, or a target
    // that is the source in another case and with a closing backslash, ends the copy before
    // anything is asked.
    const std::vector<CasCopia> casos = {
        {"without a question", 0, nullptr, "srv\\Paletes", "loc\\Paletes", true},
        {"asked, Yes", 10515, "IDYES", "srv\\Paletes", "loc\\Paletes", true},
        {"asked, No", 10515, "IDNO", "srv\\Paletes", "loc\\Paletes", false},
        {"a missing source", 10515, nullptr, "srv\\Cap", "loc\\Paletes", false},
        {"a missing target", 10515, nullptr, "srv\\Paletes", "loc\\Cap", false},
        {"the same folder in another case", 10515, nullptr, "srv\\Paletes", "SRV\\paletes\\", false},
    };
    for (const CasCopia& c : casos) {
        SCOPED_TRACE(c.nom);
        std::filesystem::remove_all(L("srv"));
        std::filesystem::remove_all(L("loc"));
        Escriu("srv\\Paletes\\a.pal", "a");
        Escriu("srv\\Paletes\\b.p25", "b");
        // A time long past, so that a copy stamped with the present time would fail the check
        // below.
        PosaHora("srv\\Paletes\\b.p25", 1000000000);
        ASSERT_EQ(PosaAtributsFitxer(C("srv\\Paletes\\b.p25"), ATRIBUT_NOMES_LECTURA), 0);
        Escriu("srv\\Paletes\\sub\\c.pal", "c");
        // Hidden needs extended attributes; without them the file is an ordinary one.
        Escriu("srv\\Paletes\\amagat.pal", "h");
        // The attribute is read back as well as set, because the expected result further down
        // depends on whether the file really is hidden here.
        const bool amagat = PosaAtributsFitxer(C("srv\\Paletes\\amagat.pal"), ATRIBUT_AMAGAT) == 0 &&
                            (DonaAtributsFitxer(C("srv\\Paletes\\amagat.pal")) & ATRIBUT_AMAGAT);
        // Older content under the same name shows whether the copy replaced the file or left it
        // alone.
        Escriu("loc\\Paletes\\a.pal", "old");
        UsaGuio(c.resposta ? std::string("quadre ") + c.resposta + " @10515\n" : "");

        // A refusal, a missing folder and a copy onto itself all return 0 too, so only the files
        // tell whether anything was copied.
        EXPECT_EQ(CopiaFitxersDeDirectori(C(c.font), C(c.desti), c.pregunta), 0);

        EXPECT_EQ(Llegeix("loc\\Paletes\\a.pal"), c.copiat ? "a" : "old");
        EXPECT_EQ(Existeix("loc\\Paletes\\b.p25"), c.copiat);
        if (c.copiat) {
            EXPECT_EQ(Hora("loc\\Paletes\\b.p25"), 1000000000);
            EXPECT_EQ(DonaAtributsFitxer(C("loc\\Paletes\\b.p25")) & ATRIBUT_NOMES_LECTURA,
                      static_cast<int>(ATRIBUT_NOMES_LECTURA));
        }
        // Folders and hidden files are not part of the copy.
        EXPECT_FALSE(Existeix("loc\\Paletes\\sub"));
        // Where the hidden attribute could not be kept, the file is an ordinary one and is copied
        // with the others.
        EXPECT_EQ(Existeix("loc\\Paletes\\amagat.pal"), c.copiat && !amagat);
        EXPECT_EQ(Llegeix("srv\\Paletes\\a.pal"), "a");
        EXPECT_EQ(DonaEntradesPendentsGuio(), 0);
        // The texts are fetched and dropped; this test checks its boxes through the script alone.
        TextsQuadres();
    }
}
