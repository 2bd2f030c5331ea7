// The Start-menu group chosen in the shortcut-folder dialog: for whom, the
// group's name, the desktop shortcut, the question for a new group, and the
// systems where only one Programs folder can be offered.
#include "inst_vxr/prova_accessos_comu.h"

namespace fs = std::filesystem;

namespace {

// The digits that start the names keep the three paths in sorted order, so a bare Grup() can be
// compared with the sorted list from FitxersAccessos(). An empty folder gives plain names with no
// leading slash.
std::vector<std::string> Grup(const std::string& carpeta)
{
    const std::string prefix = carpeta.empty() ? "" : carpeta + "/";
    return {prefix + "1 Orvalis.lnk", prefix + "2 VexidDades.lnk", prefix + "3 Orvalis web site.url"};
}

// Sorts again after appending because vector equality depends on order:
// "Tots/Escriptori/Orvalis.lnk" is added last but must come before "Tots/Programes/Orvalis/1
// Orvalis.lnk".
std::vector<std::string> Amb(std::vector<std::string> v, const std::vector<std::string>& mes)
{
    v.insert(v.end(), mes.begin(), mes.end());
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

// Each row is judged on the return value, the exact set of files under both Tots and Usuari, and
// the result the transcript records for the dialog.
TEST_F(ProvaAccessos, GrupTriatAlDialeg)
{
    struct Cas {
        const char* nom;
        CarpetesSistema carpetes;
        std::vector<std::string> previs;  // folders made first, under drive C:
        const char* guio;                 // nullptr: every dialog and box takes its default
        int resultat;
        const char* fi_dialeg;  // the dialog's result in the transcript; nullptr: no dialog
        // Must be in sorted order, relative to drive C:; an empty list means that no file at all
        // may appear.
        std::vector<std::string> fitxers;
    };
    const CarpetesSistema mateixa{"C:\\Usuari\\Programes", "C:\\Tots\\Escriptori", "C:\\Usuari\\Programes",
                                  "C:\\Usuari\\Escriptori"};
    const CarpetesSistema nomes_tots{"C:\\Tots\\Programes", "C:\\Tots\\Escriptori", "", "C:\\Usuari\\Escriptori"};
    // Both desktops stay available here, so it is the lack of a Programs folder alone that ends
    // the call with 1.
    const CarpetesSistema cap{"", "C:\\Tots\\Escriptori", "", "C:\\Usuari\\Escriptori"};
    // A script lists its answers in the order the windows appear. Answering IDNO to the new-group
    // question brings the dialog back, so that row needs a second "dialeg" entry to end it. Button
    // 652 also closes the dialog: the folder picker follows, then the dialog opens again with 651
    // holding "Eines", the chosen path relative to the user's Programs folder. Rows whose group
    // folder already exists, the empty name included, have no "quadre" entry because no question
    // is expected.
    const Cas casos[] = {
        {"tots els usuaris, grup nou",
         {},
         {},
         "dialeg IDOK DialegDirectoriAccessosDirectes\n"
         " espera 650 Orvalis program group:\n"
         " espera 651 Orvalis\n"
         " espera 652 E&xplore...\n"
         " estat 653 actiu marcat\n"
         " estat 654 actiu no-marcat\n"
         " espera 656 Create shortcut on your desktop\n"
         " estat 656 marcat\n"
         " estat 1 per-defecte\n"
         "quadre IDYES @10009\n",
         0, "ACCESSOS_TOTS_USUARIS",
         Amb(Grup("Tots/Programes/Orvalis"), {"Tots/Escriptori/Orvalis.lnk"})},
        {"per defecte", {}, {}, nullptr, 0, "ACCESSOS_TOTS_USUARIS",
         Amb(Grup("Tots/Programes/Orvalis"), {"Tots/Escriptori/Orvalis.lnk"})},
        {"usuari actual, un altre nom, sense escriptori",
         {},
         {},
         "dialeg IDOK\n"
         " clic 654\n"
         " clic 656\n"
         " text 651 Orvalis 5\n"
         "quadre IDYES Program group Orvalis 5 doesn't exist.\n",
         0, "ACCESSOS_SENSE_ESCRIPTORI",
         Grup("Usuari/Programes/Orvalis 5")},
        {"no es crea el grup, i despres es cancel.la",
         {},
         {},
         "dialeg IDOK\n"
         "quadre IDNO @10009\n"
         "dialeg IDCANCEL\n",
         1, "ACCESSOS_CANCELAT",
         {}},
        {"cancel.lat", {}, {}, "dialeg IDCANCEL\n", 1, "ACCESSOS_CANCELAT", {}},
        {"grup existent: cap pregunta",
         {},
         {"Tots/Programes/Orvalis"},
         "dialeg IDOK\n",
         0, "ACCESSOS_TOTS_USUARIS",
         Amb(Grup("Tots/Programes/Orvalis"), {"Tots/Escriptori/Orvalis.lnk"})},
        {"nom buit: la carpeta de programes mateixa",
         {},
         {},
         "dialeg IDOK\n"
         " text 651\n",
         0, "ACCESSOS_TOTS_USUARIS",
         Amb(Grup("Tots/Programes"), {"Tots/Escriptori/Orvalis.lnk"})},
        {"mateixa carpeta de programes: nomes l'usuari actual",
         mateixa,
         {},
         "dialeg IDOK\n"
         " estat 653 inactiu no-marcat\n"
         " estat 654 inactiu marcat\n"
         "quadre IDYES @10009\n",
         0, "ACCESSOS_USUARI_ACTUAL",
         Amb(Grup("Usuari/Programes/Orvalis"), {"Usuari/Escriptori/Orvalis.lnk"})},
        {"sense carpeta de l'usuari: nomes tots els usuaris",
         nomes_tots,
         {},
         "dialeg IDOK\n"
         " estat 653 inactiu marcat\n"
         " estat 654 inactiu no-marcat\n"
         "quadre IDYES @10009\n",
         0, "ACCESSOS_TOTS_USUARIS",
         Amb(Grup("Tots/Programes/Orvalis"), {"Tots/Escriptori/Orvalis.lnk"})},
        {"cap carpeta de programes: ni dialeg", cap, {}, "", 1, nullptr, {}},
        {"explora una carpeta de l'usuari",
         {},
         {"Usuari/Programes/Eines"},
         "dialeg 652\n"
         " clic 654\n"
         "carpeta IDOK Select VX program group\n"
         " tria C:\\Usuari\\Programes\\Eines\n"
         "dialeg IDOK\n"
         " espera 651 Eines\n",
         0, "ACCESSOS_USUARI_ACTUAL",
         Amb(Grup("Usuari/Programes/Eines"), {"Usuari/Escriptori/Orvalis.lnk"})},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        // Wipes drive C:, so links of the previous row cannot be counted in this one. It has to
        // run before the folders in previs are made, or it would delete them.
        PosaSistema(cas.carpetes);
        for (const std::string& carpeta : cas.previs)
            fs::create_directories(C(carpeta));
        // The reference points into the array, so the subtraction gives the row's index: the first
        // row writes transcripcio_0.txt. With a name per row, a dialog recorded earlier cannot
        // upset the row that expects none.
        const std::string transcripcio = std::string("transcripcio_") + std::to_string(&cas - casos) + ".txt";
        UsaTranscripcio(transcripcio);
        // An empty script is not the same as nullptr: "" expects no window at all, while nullptr
        // lets each one take its default.
        if (cas.guio)
            UsaGuio(cas.guio);
        else
            UsaDefecte();
        EXPECT_EQ(CreaGrupProgrames("Orvalis", "VX", "C:\\Orvalis", "C:\\Orvalis\\Config", true), cas.resultat);
        EXPECT_EQ(FitxersAccessos(), cas.fitxers);
        ComprovaGuioAcabat();
        // The result is named by what it means for this dialog (2 is "all users", not IDCANCEL).
        const std::string t = Transcripcio(transcripcio);
        // Ties the result to this dialog by matching two adjacent lines. When the dialog was
        // opened twice, a match on either run is enough.
        const std::string fi = "plantilla: DialegDirectoriAccessosDirectes\nresultat: ";
        if (cas.fi_dialeg)
            EXPECT_NE(t.find(fi + cas.fi_dialeg + "\n"), std::string::npos) << t;
        else
            EXPECT_EQ(t.find("DialegDirectoriAccessosDirectes"), std::string::npos) << t;
        unsetenv("ORVALIS_TRANSCRIPCIO");
    }
}

// A script that gives the dialog no answer stops the group.
TEST_F(ProvaAccessos, DialegSenseResposta)
{
    // The only answer is for a message box, but the first window to open is the dialog, so the
    // script does not fit it.
    UsaGuio("quadre IDOK\n");
    // The error is expected here, so its text is captured and dropped to keep it out of the test
    // output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreaGrupProgrames("Orvalis", "VX", "C:\\Orvalis", "C:\\Orvalis\\Config", true), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(DonaErrorsIU(), 1);
    EXPECT_TRUE(FitxersAccessos().empty());
    // Replaces the script that was never used up, since TearDown() checks that the current script
    // is finished.
    UsaGuio("");
}
