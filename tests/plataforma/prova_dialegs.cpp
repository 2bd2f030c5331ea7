// Modal dialogs from templates: the templates themselves, the dialog
// procedure's events and control calls, and the three front ends (defaults,
// scripts, a person at a pseudo-terminal) with the transcript they write.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "general/missatge.h"
#include "general/text.h"
#include "plataforma/dialegs.h"
#include "plataforma/finestres.h"
#include "plataforma/guio.h"
#include "plataforma/plantilles.h"
#include "plataforma/prova_dialegs_comu.h"
#include "missatges/general.h"
#include "missatges/inst_vx5.h"

namespace fs = std::filesystem;

namespace {

class ProvaDialegs : public ProvaAmbDialegs {};

// --- The options dialog of a customised installation, as the installer runs it ---

struct Opcions {
    int copia = -1, configuracio = -1, extensions = -1, accessos = -1;
};
Opcions opcions;

intptr_t ProcOpcions(Finestra d, unsigned missatge, ParametreW w, ParametreL)
{
    if (missatge == WM_INITDIALOG) {
        PosaTextFinestra(d, stb(0, msg::Titol_finestra_instalador));
        for (int id = 710; id <= 713; ++id)
            MarcaBoto(d, id, BST_CHECKED);
        PosaFocusControl(d, IDOK);
        return 1;
    }
    if (missatge != WM_COMMAND)
        return 0;
    switch (ParaulaBaixa(w)) {
    case 710: {
        const bool copia = EstaMarcatBoto(d, 710) == BST_CHECKED;
        if (!copia)
            MarcaBoto(d, 711, BST_UNCHECKED);
        ActivaControl(d, 711, copia);
        return 1;
    }
    case IDOK:
        opcions.copia = EstaMarcatBoto(d, 710) ? 1 : 0;
        opcions.configuracio = EstaMarcatBoto(d, 711) ? 2 : 0;
        opcions.extensions = EstaMarcatBoto(d, 712) ? 2 : 0;
        opcions.accessos = EstaMarcatBoto(d, 713) ? 2 : 0;
        AcabaDialeg(d, IDOK);
        return 1;
    case IDCANCEL: AcabaDialeg(d, IDCANCEL); return 1;
    }
    return 0;
}

// --- A folder dialog: typing the program folder also sets the configuration
// folder, but not while the dialog fills its own fields ---

struct Carpetes {
    bool iniciat = false;
    int canvis = 0;
    std::string programa, configuracio;
};
Carpetes carpetes;

intptr_t ProcCarpetes(Finestra d, unsigned missatge, ParametreW w, ParametreL)
{
    if (missatge == WM_INITDIALOG) {
        carpetes.iniciat = false;
        PosaTextControl(d, 604, "c:\\Orvalis");
        PosaTextControl(d, 616, "c:\\Orvalis");
        PosaBotoPerDefecte(d, IDOK);
        carpetes.iniciat = true;
        return 1;
    }
    if (missatge != WM_COMMAND)
        return 0;
    if (ParaulaAlta(w) == EN_CHANGE) {
        ++carpetes.canvis;
        if (ParaulaBaixa(w) == 604 && carpetes.iniciat)
            PosaTextControl(d, 616, DonaTextControl(d, 604));
        return 1;
    }
    switch (ParaulaBaixa(w)) {
    case IDOK:
        carpetes.programa = DonaTextControl(d, 604);
        carpetes.configuracio = DonaTextControl(d, 616);
        if (carpetes.programa.empty()) {
            MostraMissatgeError("The program folder is empty.");
            return 1;  // the dialog stays
        }
        AcabaDialeg(d, IDOK);
        return 1;
    case IDCANCEL: AcabaDialeg(d, IDCANCEL); return 1;
    }
    return 0;
}

TEST_F(ProvaDialegs, EveryTemplateReadsAndItsTextsAreInTheCatalogue)
{
    UsaPlantillesFonts();
    // The templates the installer names, and their controls that the
    // procedures address.
    const struct {
        const char* nom;
        std::vector<int> controls;
    } esperades[] = {
        {"DialegPreparantInstalacioCA", {}},
        {"DialegPreparantInstalacioES", {}},
        {"DialegPreparantInstalacioUS", {}},
        {"DialegIdiomaInstalacio", {104, 101, 102, 103, 1}},
        {"DialegTipusInstalacio", {704, 715, 716, 717, 718, 719, 700, 702, 701, 703, 720, 721, 726, 722, 723, 725, 2}},
        {"DialegOpcionsInstalacio", {710, 711, 712, 713, 1, 2}},
        {"DialegDirectoriNomesPrograma", {603, 604, 605, 1, 2}},
        {"DialegDirectoriFontVXZIPrograma", {600, 601, 602, 603, 604, 605, 1, 2}},
        {"DialegDirectoriInstalacio",
         {603, 604, 605, 615, 616, 617, 620, 621, 622, 623, 635, 636, 637, 638, 639, 640, 641, 642, 643, 1, 2}},
        {"DialegDirectoriInstalacioVX3",
         {600, 601, 602, 603, 604, 605, 615, 616, 617, 620, 621, 622, 623, 635, 643, 1, 2}},
        {"DialegDirectoriInstalacioClientLAN",
         {603, 604, 605, 606, 607, 608, 609, 610, 611, 612, 613, 614, 615, 616, 617, 620, 621,
          622, 623, 630, 631, 632, 635, 636, 637, 638, 639, 640, 641, 642, 643, 1,   2}},
        {"DialegDescomprimintFitxersEx", {720, 721, 722, 723, 726, 727, 728, 729}},
        {"DialegDescomprimintFitxers", {720, 721, 722, 726, 727, 728}},
        {"DialegTancaAplicacions", {650, 1, 2, 741}},
        {"DialegLlistaFitxers", {742, 743, 1}},
        {"DialegTincUnAltreDisquet", {732, 730, 731}},
        {"DialegSobreEscriure", {650, 680, 6, 7, 681}},
        {"DLG_DADES_ORGANISME",
         {1001, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1, 2}},
        {"DialegEnllacExtensionsCA", {200, 455, 100, 104, 105, 109, 111, 115, 411, 412, 413, 414,
                                      451, 452, 453, 454, 120, 2,   300, 301, 1,   121, 122, 123}},
        {"DialegEnllacExtensionsES", {200, 455, 120, 2, 300, 301, 1, 121, 122, 123}},
        {"DialegEnllacExtensionsUS", {200, 455, 120, 2, 300, 301, 1, 121, 122, 123}},
        {"DialegDirectoriAccessosDirectes", {650, 651, 652, 653, 654, 656, 1, 2}},
        {"DialegParametresSistemaReferencia", {101, 102, 1}},
    };
    size_t fitxers = 0;
    for (const auto& e : fs::directory_iterator(DirectoriPlantillesFonts()))
        fitxers += e.path().extension() == ".dlg";
    EXPECT_EQ(fitxers, std::size(esperades));

    testing::internal::CaptureStderr();
    for (const auto& e : esperades) {
        const std::optional<PlantillaDialeg> p = CarregaPlantillaDialeg(e.nom);
        ASSERT_TRUE(p) << e.nom;
        for (int id : e.controls) {
            bool hi_es = false;
            for (const ControlPlantilla& c : p->controls)
                hi_es |= c.id == id;
            EXPECT_TRUE(hi_es) << e.nom << " lacks control " << id;
        }
        std::vector<std::string> textos{p->titol};
        for (const ControlPlantilla& c : p->controls)
            textos.push_back(c.text);
        for (const std::string& t : textos) {
            if (t.rfind("STB#", 0) == 0) {
                EXPECT_NE(stbDonaIDDeDescriptor(t.substr(4)), ID_STB_DESCONEGUT) << e.nom << ": " << t;
            }
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(DonaErrorsIU(), 0);
}

TEST_F(ProvaDialegs, MalformedTemplatesAreRefusedWithTheirLine)
{
    const struct {
        const char* text;
        const char* error;
    } casos[] = {
        {"titol \"x\"\n", "no \"plantilla\" line"},
        {"plantilla A\nplantilla B\n", "line 2"},
        {"plantilla A\ncontrol 70000 boto\n", "no control identifier"},
        {"plantilla A\ncontrol 1 finestra\n", "no kind of control"},
        {"plantilla A\ncontrol 1 boto volador \"x\"\n", "no option"},
        {"plantilla A\ncontrol 1 edit defecte\n", "default"},
        {"plantilla A\ncontrol 1 boto \"sense tancar\n", "double quotes"},
        {"plantilla A\ncontrol 1 boto STB#no-es-nom\n", "no message name"},
        {"plantilla A\ncontrol 5 boto\ncontrol 5 edit\n", "used twice"},
        {"plantilla A\nfinestra 1\n", "line 2"},
    };
    for (const auto& c : casos) {
        std::string error;
        EXPECT_FALSE(AnalitzaPlantillaDialeg(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
    std::string error;
    const std::optional<PlantillaDialeg> p = AnalitzaPlantillaDialeg(
        "# comment\n\nplantilla P\ntitol STB#Nom_producte\n"
        "control 10 edit limit=12 nomes-lectura \"a \\\"b\\\"\\nc \xC3\xA0\"\n"
        "control 11 radio grup marcat inactiu amagat\n",
        error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->titol, "STB#Nom_producte");
    ASSERT_EQ(p->controls.size(), 2u);
    EXPECT_EQ(p->controls[0].text, "a \"b\"\nc \xE0");
    EXPECT_EQ(p->controls[0].limit, 12u);
    EXPECT_TRUE(p->controls[0].nomes_lectura);
    EXPECT_TRUE(p->controls[1].grup && p->controls[1].marcat && p->controls[1].inactiu && p->controls[1].amagat);
    EXPECT_EQ(p->controls[1].text, "");
}

TEST_F(ProvaDialegs, DefaultFrontEndPressesTheDefaultButtonAfterInitialisation)
{
    UsaPlantillesFonts();
    UsaTranscripcio();
    opcions = {};
    EXPECT_EQ(DialegModal("DialegOpcionsInstalacio", nullptr, ProcOpcions), IDOK);
    EXPECT_EQ(opcions.copia, 1);
    EXPECT_EQ(opcions.configuracio, 2);
    EXPECT_EQ(opcions.accessos, 2);
    EXPECT_EQ(DonaErrorsIU(), 0);
    const std::string obert =
        "== dialeg\n"
        "plantilla: DialegOpcionsInstalacio\n"
        "titol: Instal\xC2\xB7lació d'Orvalis\n"
        "control: 710 casella \"&Desa/Actualitza els fitxers\" marcat\n"
        "control: 711 casella \"&Mantén i amplia la configuració d'Orvalis\" marcat\n"
        "control: 712 casella \"R&egistra les extensions\" marcat\n"
        "control: 713 casella \"C&rea un accés directe al menú Inicia de Windows\" marcat\n"
        "control: 1 boto \"D'&acord\" per-defecte focus\n"
        "control: 2 boto \"&Cancel\xC2\xB7la\"\n";
    const std::string t = Transcripcio();
    EXPECT_EQ(t.substr(0, obert.size()), obert);
    EXPECT_NE(t.find("== fi-dialeg\nplantilla: DialegOpcionsInstalacio\nresultat: IDOK\n"), std::string::npos) << t;
}

TEST_F(ProvaDialegs, ProgramSetEditTextRaisesItsChangeNotification)
{
    UsaPlantillesFonts();
    UsaGuio(
        "dialeg IDOK DialegDirectoriInstalacio\n"
        "    espera 616 c:\\Orvalis\n"
        "    text 604 d:\\Programes\\Orvalis\n"
        "    espera 616 d:\\Programes\\Orvalis\n"
        "    estat 1 per-defecte actiu visible\n");
    carpetes = {};
    EXPECT_EQ(DialegModal("DialegDirectoriInstalacio", nullptr, ProcCarpetes), IDOK);
    // Two while filling the fields, then the typed one and the copy it makes.
    EXPECT_EQ(carpetes.canvis, 4);
    EXPECT_EQ(carpetes.programa, "d:\\Programes\\Orvalis");
    EXPECT_EQ(carpetes.configuracio, "d:\\Programes\\Orvalis");
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_EQ(DonaEntradesPendentsGuio(), 0);
}

TEST_F(ProvaDialegs, ScriptGoesOnWithADialogThatStaysOpen)
{
    UsaPlantillesFonts();
    UsaTranscripcio();
    // OK with an empty field brings a warning and the dialog stays; the next
    // entry goes on with it.
    UsaGuio(
        "dialeg IDOK DialegDirectoriInstalacio\n"
        "    text 604\n"
        "quadre IDOK empty\n"
        "dialeg IDOK DialegDirectoriInstalacio\n"
        "    espera 604\n"
        "    text 604 e:\\Orvalis\n");
    carpetes = {};
    EXPECT_EQ(DialegModal("DialegDirectoriInstalacio", nullptr, ProcCarpetes), IDOK);
    EXPECT_EQ(carpetes.programa, "e:\\Orvalis");
    EXPECT_EQ(DonaErrorsIU(), 0);
    const std::string t = Transcripcio();
    EXPECT_LT(t.find("== dialeg\n"), t.find("== quadre\n"));
    EXPECT_LT(t.find("== quadre\n"), t.find("== fi-dialeg\n"));
    EXPECT_NE(t.find("control: 604 edit \"e:\\\\Orvalis\""), std::string::npos) << t;
}

TEST_F(ProvaDialegs, ScriptMismatchesFailClearlyAndEndTheDialog)
{
    UsaPlantillesFonts();
    const struct {
        const char* guio;
        const char* motiu;
    } casos[] = {
        {"dialeg IDOK DialegDirectoriInstalacioVX3\n", "expects the dialog DialegDirectoriInstalacioVX3"},
        {"dialeg IDOK\n    espera 616 x:\\\n", "expects \"x:\\\" in control 616"},
        {"dialeg IDOK\n    estat 1 inactiu\n", "is not inactiu"},
        {"dialeg IDOK\n    text 605 x\n", "no edit field"},
        {"dialeg IDOK\n    clic 999\n", "no such control"},
        {"dialeg IDOK\n    tria 604 x\n", "no list"},
        {"dialeg IDOK\n    salta 604\n", "is not text, clic"},
        {"quadre IDOK\n", "expects a quadre"},
        {"", "no more entries"},
    };
    for (const auto& c : casos) {
        UsaGuio(c.guio);
        carpetes = {};
        testing::internal::CaptureStderr();
        EXPECT_EQ(DialegModal("DialegDirectoriInstalacio", nullptr, ProcCarpetes), -1) << c.guio;
        const std::string error = testing::internal::GetCapturedStderr();
        EXPECT_NE(error.find(c.motiu), std::string::npos) << c.guio << " -> " << error;
        EXPECT_EQ(DonaErrorsIU(), 1) << c.guio;
    }
}

TEST_F(ProvaDialegs, DefaultFrontEndFailsWhenTheDefaultButtonCannotEndTheDialog)
{
    UsaPlantillesProva({{"Pagines",
                         "plantilla Pagines\n"
                         "control 120 estatic\n"
                         "control 301 boto defecte \"&>>\"\n"
                         "control 1 boto inactiu \"OK\"\n"},
                        {"Buit", "plantilla Buit\ncontrol 604 edit\ncontrol 616 edit\ncontrol 1 boto \"OK\"\n"}});
    // The default button moves through the pages until OK takes over.
    auto pagines = [](Finestra d, unsigned m, ParametreW w, ParametreL) -> intptr_t {
        static int pagina;
        if (m == WM_INITDIALOG)
            pagina = 1;
        if (m == WM_COMMAND && ParaulaBaixa(w) == 301 && ++pagina == 3) {
            ActivaControl(d, IDOK, true);
            ActivaControl(d, 301, false);
            PosaBotoPerDefecte(d, IDOK);
        }
        if (m == WM_COMMAND && ParaulaBaixa(w) == IDOK)
            AcabaDialeg(d, 50 + pagina);
        if (m == WM_INITDIALOG || m == WM_COMMAND)
            PosaTextControl(d, 120, "Page " + std::to_string(pagina));
        return 1;
    };
    UsaDefecte();
    EXPECT_EQ(DialegModal("Pagines", nullptr, pagines), 53);
    EXPECT_EQ(DonaErrorsIU(), 0);

    // OK with an empty field warns and stays: pressing it again would change nothing.
    carpetes = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(DialegModal("Buit", nullptr, ProcCarpetes), IDOK);  // filled at set-up
    carpetes = {};
    auto buit = [](Finestra d, unsigned m, ParametreW w, ParametreL l) -> intptr_t {
        if (m == WM_INITDIALOG)
            return 1;
        return ProcCarpetes(d, m, w, l);
    };
    EXPECT_EQ(DialegModal("Buit", nullptr, buit), -1);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find("stays as it was after its default button 1 was pressed"), std::string::npos) << error;
    EXPECT_EQ(DonaErrorsIU(), 1);
}

TEST_F(ProvaDialegs, ControlCallsOnListsRadiosAndStates)
{
    UsaPlantillesProva({{"Controls",
                         "plantilla Controls\n"
                         "control 10 llista\n"
                         "control 11 combo\n"
                         "control 20 radio grup \"a\"\n"
                         "control 21 radio \"b\"\n"
                         "control 22 radio \"c\"\n"
                         "control 30 radio grup \"d\"\n"
                         "control 40 edit limit=3\n"
                         "control 1 boto defecte \"OK\"\n"}});
    UsaGuio(
        "dialeg IDOK Controls\n"
        "    tria 11 DOWNLOAD\n"
        "    espera 11 Download\n"
        "    clic 21\n"
        "    estat 20 no-marcat\n"
        "    estat 30 marcat\n"
        "    text 40 abcdef\n"
        "    espera 40 abc\n");
    auto proc = [](Finestra d, unsigned m, ParametreW w, ParametreL) -> intptr_t {
        if (m == WM_INITDIALOG) {
            EXPECT_EQ(AfegeixElementLlista(d, 10, "C:\\DATA"), 0);
            EXPECT_EQ(AfegeixElementLlista(d, 10, "D:\\X"), 1);
            EXPECT_EQ(AfegeixElementLlista(d, 10, "c:\\data"), 2);
            EXPECT_EQ(TrobaElementLlista(d, 10, -1, "c:\\DATA"), 0);
            EXPECT_EQ(TrobaElementLlista(d, 10, 0, "c:\\DATA"), 2);  // after the first, going round
            EXPECT_EQ(TrobaElementLlista(d, 10, 2, "c:\\DATA"), 0);
            EXPECT_EQ(TrobaElementLlista(d, 10, -1, "c:\\DAT"), LB_ERR);  // whole texts only
            EXPECT_TRUE(SeleccionaElementLlista(d, 10, 2));
            EXPECT_EQ(EsborraElementLlista(d, 10, 0), 2);
            EXPECT_EQ(DonaSeleccioLlista(d, 10), 1);  // the selection follows its item
            EXPECT_EQ(EsborraElementLlista(d, 10, 5), LB_ERR);
            EXPECT_EQ(DonaTextElementLlista(d, 10, 0), "D:\\X");
            for (const char* f : {"Unknown", "Download", "Information"})
                AfegeixElementLlista(d, 11, f);
            EXPECT_EQ(DonaTextControl(d, 11), "");
            EXPECT_TRUE(MarcaBotoRadio(d, 20, 22, 20));
            EXPECT_TRUE(MarcaBoto(d, 30, BST_CHECKED));
            EXPECT_FALSE(MarcaBoto(d, 40, BST_CHECKED));  // not a button
            PosaTextControl(d, 40, "program texts are not cut");
            return 1;
        }
        if (m == WM_COMMAND && ParaulaBaixa(w) == 11) {
            EXPECT_EQ(ParaulaAlta(w), static_cast<unsigned>(CBN_SELCHANGE));
        }
        if (m == WM_COMMAND && ParaulaBaixa(w) == IDOK) {
            EXPECT_EQ(DonaSeleccioLlista(d, 11), 1);
            EXPECT_EQ(EstaMarcatBoto(d, 21), BST_CHECKED);
            EXPECT_EQ(EstaMarcatBoto(d, 20), BST_UNCHECKED);
            EXPECT_EQ(EstaMarcatBoto(d, 30), BST_CHECKED);  // another group
            EXPECT_EQ(DonaTextControl(d, 40, 2), "ab");
            AcabaDialeg(d, IDOK);
        }
        return 1;
    };
    EXPECT_EQ(DialegModal("Controls", nullptr, proc), IDOK);
    EXPECT_EQ(DonaErrorsIU(), 0);
}

// --- The main window, its queue of posted commands and the paints ---

std::vector<std::string> registre_ordres;

intptr_t ProcProgres(Finestra d, unsigned m, ParametreW w, ParametreL l)
{
    static int paquet;
    if (m == WM_INITDIALOG) {
        paquet = 0;
        PosaDadesFinestra(d, l);  // the owner
        PosaMissatgeCua(d, WM_COMMAND, 725, 0);
        return 1;
    }
    if (m != WM_COMMAND)
        return 0;
    registre_ordres.push_back("dialeg " + std::to_string(ParaulaBaixa(w)));
    if (ParaulaBaixa(w) == 725) {
        PosaPosicioBarraProgres(d, 723, 0);
        PosaMissatgeCua(d, WM_COMMAND, 724, 0);
    } else if (ParaulaBaixa(w) == 724) {
        ++paquet;
        // The long loop below drains the dialog's own message, not its owner's.
        PosaMissatgeCua(DonaDadesFinestra(d) ? reinterpret_cast<Finestra>(DonaDadesFinestra(d)) : nullptr, WM_COMMAND,
                        103, 0);
        PosaMissatgeCua(d, WM_COMMAND, 726, 0);
        PosaPosicioBarraProgres(d, 729, 100);
        BuidaMissatgesPendentsDialeg(d);
        PosaPosicioBarraProgres(d, 723, paquet * 40);
        if (paquet < 3)
            PosaMissatgeCua(d, WM_COMMAND, 724, 0);
        else
            AcabaDialeg(d, IDOK);
    }
    return 1;
}

intptr_t ProcPrincipal(Finestra f, unsigned m, ParametreW w, ParametreL l)
{
    switch (m) {
    case WM_CREATE:
        PosaMissatgeCua(f, WM_COMMAND, 100, 0);
        PosaMissatgeCua(f, WM_COMMAND, 102, 0);
        return 0;
    case WM_PAINT: {
        ContextPintura* c = ComencaPintura(f);
        AcabaPintura(f, c);
        return 0;
    }
    case WM_COMMAND:
        registre_ordres.push_back("finestra " + std::to_string(ParaulaBaixa(w)));
        if (ParaulaBaixa(w) == 100)
            InvalidaFinestra(f);
        if (ParaulaBaixa(w) == 102) {
            PosaMissatgeCua(f, WM_COMMAND, 101, 0);  // waits for the dialog
            registre_ordres.push_back("resultat " +
                                      std::to_string(DialegModal("DialegDescomprimintFitxersEx", f, ProcProgres,
                                                                 reinterpret_cast<ParametreL>(f))));
            PosaMissatgeCua(f, WM_COMMAND, 105, 0);
        }
        if (ParaulaBaixa(w) == 105)
            EnviaMissatge(f, WM_CLOSE, 0, 0);
        return 0;
    case WM_DESTROY: PosaMissatgeSortida(7); return 0;
    }
    return ProcedimentPerDefecte(f, m, w, l);
}

TEST_F(ProvaDialegs, PostedCommandsRunInOrderAndTheLoopEndsOnQuit)
{
    UsaPlantillesFonts();
    UsaTranscripcio();
    UsaGuio("");  // the dialog ends by itself: no entry is needed
    registre_ordres.clear();
    ClasseFinestra classe;
    classe.nom = "prova";
    classe.procediment = ProcPrincipal;
    ASSERT_EQ(RegistraClasseFinestra(classe), 1);
    EXPECT_EQ(RegistraClasseFinestra(classe), 0);
    EXPECT_EQ(CreaFinestra("desconeguda", "x", 0, 0, 0, 10, 10, nullptr, 0), nullptr);
    Finestra f = CreaFinestra("PROVA", "Finestra", WS_CAPTION, 50, 50, 4, 3, nullptr, 0);
    ASSERT_NE(f, nullptr);
    MostraFinestra(f, SW_SHOW);
    ActualitzaFinestra(f);
    EXPECT_EQ(BucleMissatges(), 7);
    EXPECT_FALSE(EsFinestraViva(f));
    EXPECT_FALSE(PosaMissatgeCua(f, WM_COMMAND, 1, 0));
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_EQ(registre_ordres,
              (std::vector<std::string>{"finestra 100", "finestra 102",
                                        "finestra 101",  // the dialog's loop serves every window in turn
                                        "dialeg 725", "dialeg 724", "dialeg 726", "finestra 103", "dialeg 724",
                                        "dialeg 726", "finestra 103", "dialeg 724", "dialeg 726", "resultat 1",
                                        "finestra 103", "finestra 105"}));
    const std::string t = Transcripcio();
    EXPECT_NE(t.find("== pintura\nfinestra: Finestra\nmida: 4x3\ncrc: "), std::string::npos) << t;
    size_t p = 0;
    std::vector<std::string> progres;
    while ((p = t.find("== progres\n", p)) != std::string::npos) {
        p += 11;
        progres.push_back(t.substr(p, t.find("== ", p) - p));
    }
    ASSERT_EQ(progres.size(), 4u) << t;  // 729 stays at 100 after its first change
    EXPECT_EQ(progres[0], "dialeg: DialegDescomprimintFitxersEx\ncontrol: 729\nvalor: 100\n");
    EXPECT_EQ(progres[3], "dialeg: DialegDescomprimintFitxersEx\ncontrol: 723\nvalor: 100\n");  // 120 clamped
}

TEST_F(ProvaDialegs, TerminalRedrawsOneProgressLine)
{
    UsaPlantillesFonts();
    std::FILE* entrada = std::tmpfile();
    std::FILE* sortida = std::tmpfile();
    ASSERT_TRUE(entrada && sortida);
    std::fputs("\n", entrada);
    std::rewind(entrada);
    setenv("ORVALIS_IU", "terminal", 1);
    ReiniciaIU();
    PosaFluxosTerminalIU(entrada, sortida);
    registre_ordres.clear();
    EXPECT_EQ(DialegModal("DialegDescomprimintFitxersEx", nullptr, ProcProgres), IDOK);
    EXPECT_EQ(QuadreMissatge(nullptr, "Fet", "T", MB_OK), IDOK);
    std::string mostrat;
    std::rewind(sortida);
    for (int ch; (ch = std::fgetc(sortida)) != EOF;)
        mostrat += static_cast<char>(ch);
    EXPECT_EQ(mostrat.rfind("\r723 [....................] 0%  729 [####################] 100%"
                            "\r723 [########............] 40%  729 [####################] 100%\r",
                            0),
              0u)
        << mostrat;
    // The box ends the progress line before it shows.
    EXPECT_NE(mostrat.find("\r723 [####################] 100%  729 [####################] 100%\n\n-- T --\nFet\n"),
              std::string::npos)
        << mostrat;
    std::fclose(entrada);
    std::fclose(sortida);
}

TEST_F(ProvaDialegs, ALoopWithNothingLeftToDoEndsInsteadOfWaiting)
{
    ClasseFinestra classe;
    classe.nom = "buida";
    classe.procediment = ProcedimentPerDefecte;
    ASSERT_EQ(RegistraClasseFinestra(classe), 1);
    Finestra f = CreaFinestra("buida", "", 0, 0, 0, 1, 1, nullptr, 0);
    ASSERT_NE(f, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(BucleMissatges(), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("nothing left to do"), std::string::npos);
}

// --- A person at the terminal and a script do the same ---

int ExecutaOpcionsICarpetes()
{
    opcions = {};
    carpetes = {};
    const intptr_t r1 = DialegModal("DialegOpcionsInstalacio", nullptr, ProcOpcions);
    const intptr_t r2 = DialegModal("DialegDirectoriNomesPrograma", nullptr, ProcCarpetes);
    // The result travels in the exit code: both answers and the options.
    return static_cast<int>(r1 * 64 + r2 * 16 + opcions.copia * 8 + (opcions.configuracio ? 4 : 0) +
                            (opcions.extensions ? 2 : 0) + (opcions.accessos ? 1 : 0)) &
           0xFF;
}

TEST_F(ProvaDialegs, TerminalAndScriptRunsGiveTheSameResultAndTranscript)
{
    UsaPlantillesFonts();
    UsaTranscripcio("terminal.txt");
    const ResultatTerminal terminal =
        ExecutaAlTerminal(ExecutaOpcionsICarpetes, {"711", "9", "713", "", "604=d:\\Orvalis \xC3\xA0", ""});
    EXPECT_EQ(terminal.linies_enviades, 6) << terminal.sortida;
    // OK(1), OK(1), copy, no configuration, extensions, no shortcuts.
    EXPECT_EQ(terminal.codi, 64 + 16 + 8 + 2) << terminal.sortida;
    // Labels show without their accelerators; the terminal's own texts are
    // the catalogue's, in the current language.
    EXPECT_NE(terminal.sortida.find("  710 [x] Desa/Actualitza els fitxers"), std::string::npos) << terminal.sortida;
    EXPECT_NE(terminal.sortida.find("    1 <D'acord> *"), std::string::npos) << terminal.sortida;
    EXPECT_EQ(terminal.sortida.find('&'), std::string::npos) << terminal.sortida;
    EXPECT_NE(terminal.sortida.find(Cp1252AUtf8(stb(0, msg::Ajuda_terminal_dialeg))), std::string::npos)
        << terminal.sortida;
    EXPECT_NE(terminal.sortida.find(Cp1252AUtf8(
                  FormataStb(msg::Terminal_no_es_pot_fer_s, stb(0, msg::Motiu_no_hi_ha_control).c_str()))),
              std::string::npos)
        << terminal.sortida;
    EXPECT_NE(terminal.sortida.find("  604 [c:\\Orvalis]"), std::string::npos) << terminal.sortida;

    UsaTranscripcio("guio.txt.transcripcio");
    UsaGuio(
        "dialeg IDOK DialegOpcionsInstalacio\n"
        "    clic 711\n"
        "    clic 713\n"
        "dialeg IDOK DialegDirectoriNomesPrograma\n"
        "    text 604 d:\\Orvalis \xC3\xA0\n");
    EXPECT_EQ(ExecutaOpcionsICarpetes(), terminal.codi);
    EXPECT_EQ(DonaErrorsIU(), 0);
    const std::string t = Transcripcio("terminal.txt");
    EXPECT_EQ(Transcripcio("guio.txt.transcripcio"), t);
    EXPECT_NE(t.find("control: 604 edit \"d:\\\\Orvalis \xC3\xA0\""), std::string::npos) << t;
    EXPECT_NE(t.find("control: 711 casella \"&Mantén i amplia la configuració d'Orvalis\"\n"), std::string::npos) << t;
}

TEST_F(ProvaDialegs, TerminalInputThatEndsLeavesTheDialogWithoutAnswer)
{
    UsaPlantillesFonts();
    std::FILE* entrada = std::tmpfile();
    std::FILE* sortida = std::tmpfile();
    ASSERT_TRUE(entrada && sortida);
    std::fputs("!\n", entrada);
    std::rewind(entrada);
    setenv("ORVALIS_IU", "terminal", 1);
    ReiniciaIU();
    PosaFluxosTerminalIU(entrada, sortida);
    EXPECT_EQ(DialegModal("DialegOpcionsInstalacio", nullptr, ProcOpcions), IDCANCEL);  // "!" closes
    testing::internal::CaptureStderr();
    EXPECT_EQ(DialegModal("DialegOpcionsInstalacio", nullptr, ProcOpcions), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(Cp1252AUtf8(stb(0, msg::Terminal_entrada_acabada))),
              std::string::npos);
    EXPECT_EQ(DonaErrorsIU(), 1);
    std::fclose(entrada);
    std::fclose(sortida);
}

}  // namespace
