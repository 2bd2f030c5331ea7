/*
 * Makes the suite's shortcuts through the platform's link objects and builds the Start-menu group
 * from them. CreaGrupProgrames leads: the group folder and mode come from the modal dialog or,
 * unattended, from the Programs folders. ComprovaCarpetaGrupProgrames proves the folder writable
 * before the first link is made, and the desktop link comes last. The dialog and its caller share
 * one DadesDialegAccessos, filled before the dialog ends with a mode. Paths stay in the program's
 * character set and are converted just before they reach a link object, so the general link
 * functions receive converted strings while CreaAccesProgramaPrincipal converts its own.
 */
#include "inst_vxr/enllac_accessos.h"

#include <new>
#include <optional>

#include "base/cami.h"
#include "general/fitxers.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/portada.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/carpetes.h"
#include "plataforma/enllacos.h"
#include "plataforma/noms.h"
#include "vxz/contencio.h"
#include "missatges/inst_vx5.h"

namespace {

constexpr const char* PLANTILLA_DIALEG = "DialegDirectoriAccessosDirectes";
constexpr int ID_ETIQUETA = 650;
constexpr int ID_NOM_GRUP = 651;
constexpr int ID_EXPLORA = 652;
constexpr int ID_TOTS_USUARIS = 653;
constexpr int ID_USUARI_ACTUAL = 654;
constexpr int ID_ESCRIPTORI = 656;

constexpr const char* PROGRAMA_PRINCIPAL = "vx32.exe";
constexpr const char* PROGRAMA_TAULES = "vexid.exe";

// Convert once, at the call that hands a path to a link object: a path converted twice would name
// another file as soon as it holds a character that differs between the two sets.
std::string ASistema(std::string text) { return ConversorsJocCarac.JocCaracProgramaASistema(text); }
std::string APrograma(std::string text) { return ConversorsJocCarac.JocCaracSistemaAPrograma(text); }


// A special folder in the program's character set.
std::optional<std::string> CarpetaEspecial(int csidl)
{
    std::optional<std::string> carpeta = DonaCarpetaEspecial(csidl);
    if (carpeta)
        carpeta = APrograma(*carpeta);
    return carpeta;
}

// A link's target, arguments, working folder and window; false when one is
// not valid.
bool OmpleEnllac(EnllacShell& e, const std::string& desti, const std::string& arguments,
                 const std::string& directori_treball, int mostra)
{
    // Each setter gives 0 on success and the chain stops at the first that does not, so after
    // false the link is only partly filled and the callers drop it unsaved.
    return PosaCamiEnllac(e, desti) == 0 && PosaArgumentsEnllac(e, arguments) == 0 &&
           PosaDirectoriTreballEnllac(e, directori_treball) == 0 && PosaMostraEnllac(e, mostra) == 0;
}

// The product's main program as a maximised link with its own icon, written
// once: read back for its icon, the new link would have to take its name
// before the rest of the run's files.
bool CreaAccesProgramaPrincipal(const std::string& enllac, const CadenaCami& programes,
                                const CadenaCami& configuracio)
{
    // The target doubles as the icon file, index 0 below, so both must use the same converted
    // path.
    const std::string programa = ASistema(UneixCami(programes, PROGRAMA_PRINCIPAL));
    const std::string cami = ASistema(enllac);
    EnllacShell e;
    if (enllac.size() > MAX_CAMI || !OmpleEnllac(e, programa, "", ASistema(configuracio), MOSTRA_MAXIMITZADA))
        return false;
    // Without its icon the link is still made, and the step fails.
    const bool amb_icona = PosaIconaEnllac(e, programa, 0) == 0;
    // The save has to stand first in this test: with amb_icona first, a failed icon would
    // short-circuit it and no link would be written.
    return DesaEnllac(e, cami) == 0 && amb_icona;
}

// An empty member means that the system gave no such folder, which is a normal case that the
// callers test before use.
struct CarpetesProgrames {
    std::optional<std::string> tots_usuaris, usuari;
};

CarpetesProgrames DonaCarpetesProgrames()
{
    return {CarpetaEspecial(CSIDL_COMMON_PROGRAMS), CarpetaEspecial(CSIDL_PROGRAMS)};
}

// Null until WM_INITDIALOG has stored the pointer, so the handler tests it before it dereferences.
DadesDialegAccessos* Dades(Finestra dialeg) { return reinterpret_cast<DadesDialegAccessos*>(DonaDadesFinestra(dialeg)); }

void IniciaDialeg(Finestra dialeg, const DadesDialegAccessos& dades)
{
    PosaTextFinestra(dialeg, TitolMissatges);
    PosaTextControl(dialeg, ID_EXPLORA, stb(0, msg::Explorar));
    PosaTextControl(dialeg, ID_ETIQUETA, FormataStb(msg::Grup_programes_s, dades.NomProducte.c_str()));
    PosaTextControl(dialeg, IDOK, stb(0, msg::D_acord));
    PosaTextControl(dialeg, IDCANCEL, stb(0, msg::Cancela));
    PosaTextControl(dialeg, ID_NOM_GRUP, dades.NomGrup);
    PosaFocusControl(dialeg, IDOK);
    PosaBotoPerDefecte(dialeg, IDOK);

    // Both choices only when the two Programs folders are there and differ;
    // otherwise the one that is there, and the current user's when the same.
    const CarpetesProgrames carpetes = DonaCarpetesProgrames();
    // Compared in file-name capitals, so C:\Menu and c:\menu count as one folder and offer no
    // choice.
    const bool dues = carpetes.tots_usuaris && carpetes.usuari &&
                      MajusculesNomFitxer(*carpetes.tots_usuaris) != MajusculesNomFitxer(*carpetes.usuari);
    PosaTextControl(dialeg, ID_TOTS_USUARIS, stb(0, msg::Visible_tots_usuaris));
    PosaTextControl(dialeg, ID_USUARI_ACTUAL, stb(0, msg::Visible_usuari_actual));
    // The two buttons are enabled or disabled together. When disabled, the mark set below still
    // decides, because AcceptaDialeg reads the mark and not the enabled state.
    ActivaControl(dialeg, ID_TOTS_USUARIS, dues);
    ActivaControl(dialeg, ID_USUARI_ACTUAL, dues);
    const bool tots = dues || !carpetes.usuari;
    MarcaBotoRadio(dialeg, ID_TOTS_USUARIS, ID_USUARI_ACTUAL, tots ? ID_TOTS_USUARIS : ID_USUARI_ACTUAL);
    PosaTextControl(dialeg, ID_ESCRIPTORI, stb(0, msg::Crear_acces_directe_escriptori));
    MarcaBoto(dialeg, ID_ESCRIPTORI, BST_CHECKED);
}

// Each early return leaves the dialog open with its data untouched, so the user can correct the
// name or cancel. The data is written after the folder has passed its check, just before the
// dialog ends.
void AcceptaDialeg(Finestra dialeg, DadesDialegAccessos& dades)
{
    const bool tots = EstaMarcatBoto(dialeg, ID_TOTS_USUARIS) == BST_CHECKED;
    const CarpetesProgrames carpetes = DonaCarpetesProgrames();
    const std::optional<std::string>& base = tots ? carpetes.tots_usuaris : carpetes.usuari;
    // A group needs a Programs folder under it: never one relative to the
    // current folder.
    if (!base)
        return;
    const std::string nom = DonaTextControl(dialeg, ID_NOM_GRUP, MAX_CAMI);
    const CadenaCami grup = UneixCami(*base, nom);
    // With true, a missing folder is created only after the user agrees; a refusal comes back here
    // as 0, like a folder that cannot be written.
    if (!ComprovaCarpetaGrupProgrames(grup, nom, true))
        return;
    dades.NomGrup = nom;
    dades.CarpetaGrup = grup;
    // The desktop box is looked at first: unmarked, the mode is ACCESSOS_SENSE_ESCRIPTORI whoever
    // the group is for, and that choice survives only in CarpetaGrup. Marked, the radio button
    // picks 2 for all users or 3 for the current one.
    const int mode = EstaMarcatBoto(dialeg, ID_ESCRIPTORI) != BST_CHECKED ? ACCESSOS_SENSE_ESCRIPTORI
                     : tots                                                ? ACCESSOS_TOTS_USUARIS
                                                                           : ACCESSOS_USUARI_ACTUAL;
    AcabaDialeg(dialeg, mode);
}

}  // namespace

// The strings go to the link object as they come, so the caller has already converted them to the
// system's character set.
int CreaAccesDirecte(const std::string& desti, const std::string& arguments, const std::string& enllac,
                     const std::string& directori_treball, int mostra)
{
    if (enllac.size() > MAX_CAMI)
        return 0;
    EnllacShell e;
    if (!OmpleEnllac(e, desti, arguments, directori_treball, mostra))
        return 0;
    return DesaEnllac(e, enllac) == 0 ? 1 : 0;
}

// The link is loaded before the icon is set, so that saving it back keeps its target, arguments
// and folder.
int PosaIconaAccesDirecte(const std::string& enllac, const std::string& fitxer_icona, int index)
{
    EnllacShell e;
    if (enllac.size() > MAX_CAMI || CarregaEnllac(enllac, e) != 0 || PosaIconaEnllac(e, fitxer_icona, index) != 0)
        return 0;
    return DesaEnllac(e, enllac) == 0 ? 1 : 0;
}

int CreaAccesDirecteInternet(const std::string& enllac, const std::string& url, const std::string& directori_treball,
                             int mostra)
{
    if (enllac.size() > MAX_CAMI)
        return 0;
    EnllacInternet e;
    if (PosaUrlEnllacInternet(e, url) != 0 || PosaDirectoriTreballEnllacInternet(e, directori_treball) != 0 ||
        PosaMostraEnllacInternet(e, mostra) != 0)
        return 0;
    return DesaEnllacInternet(e, enllac) == 0 ? 1 : 0;
}

// Same load, change and save as for the ordinary link: starting from an empty object would lose
// the URL.
int PosaIconaAccesDirecteInternet(const std::string& enllac, const std::string& fitxer_icona, int index)
{
    EnllacInternet e;
    if (enllac.size() > MAX_CAMI || CarregaEnllacInternet(enllac, e) != 0 ||
        PosaIconaEnllacInternet(e, fitxer_icona, index) != 0)
        return 0;
    return DesaEnllacInternet(e, enllac) == 0 ? 1 : 0;
}

int CreaAccesDirecteConsola(const CadenaCami& directori, const CadenaCami& directori_treball)
{
    // The system folder arrives in the system's character set; it is brought to the program's for
    // the file check and converted back for the link.
    const std::string consola = APrograma(UneixCami(DonaDirectoriSistemaWindows(), "cmd.exe"));
    const std::string enllac = UneixCami(directori, "vx_app.lnk");
    // Written as an extracted file is: through no link in its place (the
    // folder itself is not made).
    if (ComprovaAccesFitxer(consola, 0) == 0 && TreuEnllacDelLloc(enllac) == 0 &&
        CreaAccesDirecte(ASistema(consola), "", ASistema(enllac), ASistema(directori_treball), MOSTRA_NORMAL))
        return 1;
    MostraMissatgeError(FormataStb(msg::No_puc_crear_s_acces_directe_CMD_s, enllac.c_str(), directori.c_str()));
    return 0;
}

// Both ways of choosing a group pass through here. The check leaves the folder in place even when
// the probe then fails, and a "no" to the question returns 0 without a further warning.
int ComprovaCarpetaGrupProgrames(const CadenaCami& carpeta, const std::string& nom, bool demana)
{
    if (ComprovaAccesFitxer(carpeta, 0) != 0 && demana &&
        MostraMissatgeAmbTipus(DonaFinestraActiva(), FormataStb(msg::Grup_programes_s_no_existeix_crear, nom.c_str()),
                               nullptr, MB_YESNO | MB_ICONQUESTION, IDYES) != IDYES)
        return 0;
    // A probe of a name no file has, so nothing of the user's is touched.
    std::string prova;
    // Run for an existing folder as well. A folder that cannot be made and one that takes no file
    // both leave prova empty, and so end in the same warning.
    if (CreaDirectoriIPares(carpeta) == 0)
        prova = CreaNomFitxerUnicEx(carpeta, "-", ".tmp", 8, NOM_UNIC_ALEATORI);
    if (prova.empty()) {
        MostraMissatgeError(FormataStb(msg::Nom_grup_programes_incorrecte_s, nom.c_str()) + " " +
                            stb(0, msg::Protegit_contra_escriptura));
        return 0;
    }
    // The probe has to go at once, or it would stay in the user's Start menu beside the links.
    EsborraFitxer(prova);
    return 1;
}

intptr_t GestionaDialegDirectoriAccessosDirectes(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l)
{
    if (missatge == WM_INITDIALOG) {
        // The parameter is the caller's DadesDialegAccessos; only its address is kept, so it must
        // live until the dialog ends.
        PosaDadesFinestra(dialeg, l);
        if (Dades(dialeg))
            IniciaDialeg(dialeg, *Dades(dialeg));
        return 1;
    }
    if (missatge != WM_COMMAND || !Dades(dialeg))
        return 0;
    DadesDialegAccessos& dades = *Dades(dialeg);
    switch (ParaulaBaixa(w)) {
    case ID_EXPLORA:
        // The radio button of the moment tells the chooser whether to work on the group of all
        // users.
        DemanaCarpetaGrupProgrames(dialeg, ID_NOM_GRUP, FormataStb(msg::Seleccioneu_grup_programes_s, dades.NomCurt.c_str()),
                                   EstaMarcatBoto(dialeg, ID_TOTS_USUARIS) == BST_CHECKED);
        return 1;
    case IDOK:
        AcceptaDialeg(dialeg, dades);
        return 1;
    case IDCANCEL:
        AcabaDialeg(dialeg, ACCESSOS_CANCELAT);
        return 1;
    default:
        return 0;
    }
}

int CreaAccesDirecteEscriptori(int mode, const std::string& nom_producte, const CadenaCami& programes,
                               const CadenaCami& configuracio)
{
    std::optional<std::string> escriptori;
    if (mode == ACCESSOS_TOTS_USUARIS)
        escriptori = CarpetaEspecial(CSIDL_COMMON_DESKTOPDIRECTORY);
    // Reached with escriptori still empty in mode 3, or in mode 2 when the common desktop was not
    // found. Modes 0 and 1 get no folder and return 1 below.
    if (mode == ACCESSOS_TOTS_USUARIS || mode == ACCESSOS_USUARI_ACTUAL)
        if (!escriptori)
            escriptori = CarpetaEspecial(CSIDL_DESKTOPDIRECTORY);
    if (!escriptori)
        return 1;
    return CreaAccesProgramaPrincipal(UneixCami(*escriptori, nom_producte + ".lnk"), programes, configuracio) ? 0 : 1;
}

int CreaGrupProgrames(const std::string& nom_producte, const std::string& nom_curt, const CadenaCami& programes,
                      const CadenaCami& configuracio, bool demana)
{
    const CarpetesProgrames carpetes = DonaCarpetesProgrames();
    // Without any Programs folder there is nowhere to put a group.
    if (!carpetes.tots_usuaris && !carpetes.usuari)
        return 1;

    CadenaCami grup;
    int mode;
    if (demana) {
        // The product name is also the proposed group name, which the user may change in the
        // dialog.
        DadesDialegAccessos dades{nom_producte, nom_curt, nom_producte, {}};
        const intptr_t resultat = DialegModal(PLANTILLA_DIALEG, DonaFinestraActiva(),
                                              GestionaDialegDirectoriAccessosDirectes,
                                              reinterpret_cast<ParametreL>(&dades));
        // A range test rather than a comparison with the cancel mode: 0 stops here, and so does a
        // result outside 1 to 3, before it can be used as a mode.
        if (resultat < ACCESSOS_SENSE_ESCRIPTORI || resultat > ACCESSOS_USUARI_ACTUAL)
            return 1;
        mode = static_cast<int>(resultat);
        grup = dades.CarpetaGrup;
    } else {
        // The base folder follows the same test as the mode, so *carpetes.usuari is read only when
        // the common folder is missing; the check at the top guarantees that it is then there.
        mode = carpetes.tots_usuaris ? ACCESSOS_TOTS_USUARIS : ACCESSOS_USUARI_ACTUAL;
        const std::string& base = carpetes.tots_usuaris ? *carpetes.tots_usuaris : *carpetes.usuari;
        grup = UneixCami(base, nom_producte);
        if (!ComprovaCarpetaGrupProgrames(grup, nom_producte, false))
            return 1;
    }

    if (!CreaAccesProgramaPrincipal(UneixCami(grup, "1 Orvalis.lnk"), programes, configuracio))
        return 1;
    if (!CreaAccesDirecte(ASistema(UneixCami(programes, PROGRAMA_TAULES)), "", ASistema(UneixCami(grup, "2 VexidDades.lnk")),
                          ASistema(configuracio), MOSTRA_NORMAL))
        return 1;
    const std::string web = UneixCami(grup, "3 " + stb(0, msg::Lloc_web_Orvalis) + ".url");
    if (!CreaAccesDirecteInternet(ASistema(web), URL_WEB_PRODUCTE, ASistema(configuracio), MOSTRA_MAXIMITZADA))
        return 1;
    // The result is dropped on purpose of the contract: the group is complete by now, so a desktop
    // link that fails still gives 0.
    if (mode == ACCESSOS_TOTS_USUARIS || mode == ACCESSOS_USUARI_ACTUAL)
        CreaAccesDirecteEscriptori(mode, nom_producte, programes, configuracio);
    return 0;
}
