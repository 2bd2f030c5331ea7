// The suite's shortcuts: links (.lnk) and Internet shortcuts (.url) made
// through the platform's shortcut objects, the command-interpreter shortcut,
// the Start-menu program group with its desktop shortcut, and the dialog that
// chooses the group, for whom, and whether a desktop shortcut is made.
#pragma once
#include <cstdint>
#include <string>

#include "general/cami.h"
#include "plataforma/dialegs.h"

// Modes of the group: who sees it and the desktop shortcut.
inline constexpr int ACCESSOS_CANCELAT = 0;
inline constexpr int ACCESSOS_SENSE_ESCRIPTORI = 1;
inline constexpr int ACCESSOS_TOTS_USUARIS = 2;     // desktop shortcut for all users
inline constexpr int ACCESSOS_USUARI_ACTUAL = 3;    // desktop shortcut for the current user

// The product's web page behind the group's Internet shortcut.
inline constexpr const char* URL_WEB_PRODUCTE = "https://www.orvalis.example/";

// A link to the target with the arguments, working folder and show command
// (1 normal, 3 maximised, 7 minimised). 1 when every property was set and the
// file saved; 0 otherwise (a link path longer than MAX_CAMI included).
int CreaAccesDirecte(const std::string& desti, const std::string& arguments, const std::string& enllac,
                     const std::string& directori_treball, int mostra);
// Sets the icon of an existing link; 1 only when the link was read, the icon
// set and the link saved again.
int PosaIconaAccesDirecte(const std::string& enllac, const std::string& fitxer_icona, int index);
// An Internet shortcut to the URL; 1 on success.
int CreaAccesDirecteInternet(const std::string& enllac, const std::string& url, const std::string& directori_treball,
                             int mostra);
// Sets the icon of an existing Internet shortcut; 1 on success.
int PosaIconaAccesDirecteInternet(const std::string& enllac, const std::string& fitxer_icona, int index);

// vx_app.lnk in the folder, to cmd.exe of the system folder, started in the
// working folder. When cmd.exe is not there or the link cannot be made, a
// warning asks the user to make it by hand. 1 when made, else 0.
int CreaAccesDirecteConsola(const CadenaCami& directori, const CadenaCami& directori_treball);

// The Start-menu group of the product (short form for the chooser's title)
// with the main program, the table program and the web page, then the desktop
// shortcut. With demana the shortcut-folder dialog decides the group and the
// desktop shortcut; without it the group goes to the all-users Programs folder
// (else the current user's) with a desktop shortcut. 0 done, 1 stopped (a
// step that failed leaves what was made before it).
int CreaGrupProgrames(const std::string& nom_producte, const std::string& nom_curt, const CadenaCami& programes,
                      const CadenaCami& configuracio, bool demana);

// The parameter of DialegDirectoriAccessosDirectes: the group name goes in
// and comes out as chosen, with the group folder.
struct DadesDialegAccessos {
    std::string NomProducte;
    std::string NomCurt;
    std::string NomGrup;
    CadenaCami CarpetaGrup;
};
// Ends with one of the ACCESSOS_* modes.
intptr_t GestionaDialegDirectoriAccessosDirectes(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l);

// 1 when the group folder exists or was created (after a question with
// demana) and a file can be made in it, else 0 (after a warning when it
// cannot be written).
int ComprovaCarpetaGrupProgrames(const CadenaCami& carpeta, const std::string& nom, bool demana);

// The product's link on the desktop of all users (mode 2, falling back to the
// current user's) or of the current user (mode 3). 0 made, 1 not.
int CreaAccesDirecteEscriptori(int mode, const std::string& nom_producte, const CadenaCami& programes,
                               const CadenaCami& configuracio);
