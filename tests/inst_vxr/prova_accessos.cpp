// Links and Internet shortcuts of the installer, the command-interpreter
// shortcut, the group folder check and the Start-menu group made without the
// dialog.
#include "inst_vxr/prova_accessos_comu.h"

namespace fs = std::filesystem;

namespace {

const EnllacEsperat ORVALIS_MAXIMITZAT{"C:\\Orvalis\\vx32.exe", "", "C:\\Orvalis\\Config",
                                               "C:\\Orvalis\\vx32.exe", 0, MOSTRA_MAXIMITZADA};
const EnllacEsperat VEXID{"C:\\Orvalis\\vexid.exe", "", "C:\\Orvalis\\Config", "", 0, MOSTRA_NORMAL};

}  // namespace

TEST_F(ProvaAccessos, GrupLlegitPerEinesExternes)
{
    REQUEREIX(TeEina("lnkinfo") && TeEina(PYTHON_SISTEMA), "lnkinfo (liblnk-utils) or python3 is missing");
    EscriuFitxer("drive_c/Orvalis/vx32.exe", "MZ");
    ASSERT_EQ(CreaGrupProgrames("Orvalis", "VX", "C:\\Orvalis", "C:\\Orvalis\\Config", false), 0);

    ComprovaEnllac(C("Tots/Programes/Orvalis/1 Orvalis.lnk"), ORVALIS_MAXIMITZAT);
    ComprovaEnllac(C("Tots/Programes/Orvalis/2 VexidDades.lnk"), VEXID);
    ComprovaEnllac(C("Tots/Escriptori/Orvalis.lnk"), ORVALIS_MAXIMITZAT);

    const fs::path url = C("Tots/Programes/Orvalis/3 Orvalis web site.url");
    EXPECT_EQ(SeccioURL(url), "URL=https://www.orvalis.example/\nWorkingDirectory=C:\\Orvalis\\Config\n"
                              "ShowCommand=3\n");
    ASSERT_EQ(PosaIconaAccesDirecteInternet(NomLinuxAPrograma(url.string()), "C:\\Orvalis\\vx32.exe", 2), 1);
    EXPECT_EQ(SeccioURL(url), "URL=https://www.orvalis.example/\nWorkingDirectory=C:\\Orvalis\\Config\n"
                              "ShowCommand=3\nIconFile=C:\\Orvalis\\vx32.exe\nIconIndex=2\n");
}

// The group without the dialog: the all-users Programs folder, else the
// current user's; the desktop of the same kind, the all-users one falling
// back to the current user's. No question is asked.
TEST_F(ProvaAccessos, GrupSenseDemanar)
{
    struct Cas {
        const char* nom;
        CarpetesSistema carpetes;
        int resultat;
        std::vector<std::string> fitxers;
    };
    const std::vector<std::string> grup_tots = {"Tots/Programes/Orvalis/1 Orvalis.lnk",
                                                "Tots/Programes/Orvalis/2 VexidDades.lnk",
                                                "Tots/Programes/Orvalis/3 Orvalis web site.url"};
    const auto amb = [](std::vector<std::string> v, const std::vector<std::string>& mes) {
        v.insert(v.end(), mes.begin(), mes.end());
        std::sort(v.begin(), v.end());
        return v;
    };
    const Cas casos[] = {
        {"totes les carpetes", {}, 0, amb(grup_tots, {"Tots/Escriptori/Orvalis.lnk"})},
        {"sense programes comuns",
         {"", "C:\\Tots\\Escriptori", "C:\\Usuari\\Programes", "C:\\Usuari\\Escriptori"},
         0,
         {"Usuari/Escriptori/Orvalis.lnk", "Usuari/Programes/Orvalis/1 Orvalis.lnk",
          "Usuari/Programes/Orvalis/2 VexidDades.lnk", "Usuari/Programes/Orvalis/3 Orvalis web site.url"}},
        {"sense escriptori comu",
         {"C:\\Tots\\Programes", "", "C:\\Usuari\\Programes", "C:\\Usuari\\Escriptori"},
         0,
         amb(grup_tots, {"Usuari/Escriptori/Orvalis.lnk"})},
        {"sense cap escriptori", {"C:\\Tots\\Programes", "", "C:\\Usuari\\Programes", ""}, 0, grup_tots},
        {"sense cap carpeta de programes", {"", "C:\\Tots\\Escriptori", "", "C:\\Usuari\\Escriptori"}, 1, {}},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        PosaSistema(cas.carpetes);
        UsaGuio("");
        EXPECT_EQ(CreaGrupProgrames("Orvalis", "VX", "C:\\Orvalis", "C:\\Orvalis\\Config", false), cas.resultat);
        EXPECT_EQ(FitxersAccessos(), cas.fitxers);
        ComprovaGuioAcabat();
    }
}

// A step that fails stops the group there: what was made before stays, the
// rest (the desktop shortcut too) is not made, and no message is shown.
TEST_F(ProvaAccessos, PasQueFallaAturaElGrup)
{
    fs::create_directories(C("Tots/Programes/Orvalis/2 VexidDades.lnk"));
    EXPECT_EQ(CreaGrupProgrames("Orvalis", "VX", "C:\\Orvalis", "C:\\Orvalis\\Config", false), 1);
    EXPECT_EQ(FitxersAccessos(), std::vector<std::string>{"Tots/Programes/Orvalis/1 Orvalis.lnk"});

    // A group folder that cannot be made: the warning, and nothing at all.
    PosaSistema(CarpetesSistema{});
    EscriuFitxer("drive_c/Tots/Programes/Orvalis", "not a folder");
    UsaGuio("quadre IDOK Incorrect program group name Orvalis. Is it write protected (read only)?\n");
    EXPECT_EQ(CreaGrupProgrames("Orvalis", "VX", "C:\\Orvalis", "C:\\Orvalis\\Config", false), 1);
    EXPECT_EQ(FitxersAccessos(), std::vector<std::string>{"Tots/Programes/Orvalis"});
}

TEST_F(ProvaAccessos, ComprovaCarpetaGrup)
{
    struct Cas {
        const char* nom;
        const char* previ;  // made before: "carpeta" (with a file "-" in it) or "fitxer" at the group
        bool demana;
        const char* guio;
        int resultat;
        bool carpeta_despres;
    };
    const Cas casos[] = {
        {"existeix, amb pregunta", "carpeta", true, "", 1, true},
        {"existeix, sense pregunta", "carpeta", false, "", 1, true},
        {"no existeix, Si", nullptr, true, "quadre IDYES @10009\n", 1, true},
        {"no existeix, No", nullptr, true, "quadre IDNO Program group Eines doesn't exist.\n", 0, false},
        {"no existeix, sense pregunta", nullptr, false, "", 1, true},
        {"un fitxer al seu lloc", "fitxer", false,
         "quadre IDOK Incorrect program group name Eines. Is it write protected (read only)?\n", 0, false},
    };
    const fs::path grup = C("Tots/Programes/Eines/Orvalis");
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        PosaSistema(CarpetesSistema{});
        const std::string previ = cas.previ ? cas.previ : "";
        if (previ == "carpeta")
            EscriuFitxer("drive_c/Tots/Programes/Eines/Orvalis/-", "the user's own file");
        else if (previ == "fitxer")
            EscriuFitxer("drive_c/Tots/Programes/Eines", "a file");
        UsaGuio(cas.guio);
        EXPECT_EQ(ComprovaCarpetaGrupProgrames("C:\\Tots\\Programes\\Eines\\Orvalis", "Eines", cas.demana),
                  cas.resultat);
        EXPECT_EQ(fs::is_directory(grup), cas.carpeta_despres);
        // The probe leaves nothing behind and touches nothing of the user's.
        if (cas.carpeta_despres) {
            const size_t esperats = previ == "carpeta" ? 1 : 0;
            EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(grup), fs::directory_iterator())),
                      esperats);
            if (previ == "carpeta") {
                EXPECT_EQ(LlegeixFitxer(grup / "-"), "the user's own file");
            }
        }
        ComprovaGuioAcabat();
    }
}

TEST_F(ProvaAccessos, AccesDirecteConsola)
{
    REQUEREIX(TeEina("lnkinfo"), "lnkinfo (liblnk-utils) is missing");
    struct Cas {
        const char* nom;
        bool consola;
        const char* carpeta;
        const char* guio;
        int resultat;
    };
    const Cas casos[] = {
        {"amb cmd.exe", true, "C:\\Orvalis", "", 1},
        {"sense cmd.exe", false, "C:\\Orvalis",
         "quadre IDOK Cannot create C:\\\\Orvalis\\\\vx_app.lnk. Please, create a shortcut to CMD.EXE in "
         "C:\\\\Orvalis directory manually.\n",
         0},
        {"carpeta absent", true, "C:\\Absent", "quadre IDOK @10510\n", 0},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        PosaSistema(CarpetesSistema{});
        fs::create_directories(C("Orvalis/Config"));
        // The system makes its interpreter; the row without it takes it away.
        if (cas.consola)
            EscriuFitxer("drive_c/WINDOWS/system32/cmd.exe", "MZ");
        else
            fs::remove(C("WINDOWS/system32/cmd.exe"));
        UsaGuio(cas.guio);
        EXPECT_EQ(CreaAccesDirecteConsola(cas.carpeta, "C:\\Orvalis\\Config"), cas.resultat);
        const fs::path enllac = NomProgramaALinux(std::string(cas.carpeta) + "\\vx_app.lnk");
        if (cas.resultat) {
            ComprovaEnllac(enllac, {"C:\\WINDOWS\\system32\\cmd.exe", "", "C:\\Orvalis\\Config", "", 0, MOSTRA_NORMAL});
        } else {
            EXPECT_FALSE(fs::exists(enllac));
        }
        ComprovaGuioAcabat();
    }
}

TEST_F(ProvaAccessos, EnllacosRefusats)
{
    fs::create_directories(C("E"));
    // A link path the system would cut to another name is refused.
    const std::string llarg = "C:\\E\\" + std::string(251, 'a') + ".lnk";
    ASSERT_EQ(llarg.size(), MAX_CAMI + 1);
    EXPECT_EQ(CreaAccesDirecte("C:\\E\\vx32.exe", "", llarg, "C:\\E", MOSTRA_NORMAL), 0);
    EXPECT_EQ(CreaAccesDirecteInternet(llarg, URL_WEB_PRODUCTE, "C:\\E", MOSTRA_NORMAL), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(C("E")), fs::directory_iterator()), 0);
    // A show command the shell does not keep, or no target: no file.
    EXPECT_EQ(CreaAccesDirecte("C:\\E\\vx32.exe", "", "C:\\E\\a.lnk", "C:\\E", 2), 0);
    EXPECT_EQ(CreaAccesDirecte("", "", "C:\\E\\a.lnk", "C:\\E", MOSTRA_NORMAL), 0);
    EXPECT_FALSE(fs::exists(C("E/a.lnk")));

    // The icon of a missing link, or of a file that is no link.
    EXPECT_EQ(PosaIconaAccesDirecte("C:\\E\\cap.lnk", "C:\\E\\vx32.exe", 0), 0);
    EscriuFitxer("drive_c/E/text.lnk", "not a link");
    EXPECT_EQ(PosaIconaAccesDirecte("C:\\E\\text.lnk", "C:\\E\\vx32.exe", 0), 0);
    EXPECT_EQ(LlegeixFitxer(C("E/text.lnk")), "not a link");
    EXPECT_EQ(PosaIconaAccesDirecteInternet("C:\\E\\text.lnk", "C:\\E\\vx32.exe", 0), 0);

    // An icon set but not saved is no success, and the link stays as it was.
    ASSERT_EQ(CreaAccesDirecte("C:\\E\\vx32.exe", "/p", "C:\\E\\b.lnk", "C:\\E", MOSTRA_NORMAL), 1);
    const std::string abans = LlegeixFitxer(C("E/b.lnk"));
    fs::permissions(C("E/b.lnk"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(PosaIconaAccesDirecte("C:\\E\\b.lnk", "C:\\E\\vx32.exe", 0), 0);
    EXPECT_EQ(LlegeixFitxer(C("E/b.lnk")), abans);
}
