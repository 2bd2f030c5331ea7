// The choices at the start of the installation: the language, the install
// type with its location, the options of a customized installation and the
// folders. They write into the installer's state (inst_vx5.h).
#pragma once
#include <string>

#include "inst_vxr/inst_vx5.h"
#include "plataforma/dialegs.h"

// The language dialog ends with OK; each click switches the catalogue.
intptr_t GestionaDialegIdiomaInstalacio(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l);
// The install-type, options and folder dialogs end with IDOK or IDCANCEL. The
// folder dialog serves the five folder templates; unattended, a folder its
// checks refuse ends it with DIRECTORI_NO_UTILITZABLE (DonaDirectoriRefusat
// names the folder), as nobody is there to type another.
intptr_t GestionaDialegTipusInstalacio(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l);
intptr_t GestionaDialegOpcionsInstalacio(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l);
intptr_t GestionaDialegDirectoriInstalacio(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l);

// Proposes the data folders from the Orvalis.par of the configuration folder,
// else of the program folder; the palettes, symbols and templates folders too
// when amb_paletes.
void LlegeixDirectorisParametres(DirectorisInstalacio& directoris, bool amb_paletes);
// Reads the four data-folder fields, proposes again and writes them back.
void ActualitzaDirectorisDialeg(Finestra dialeg);
// A network client's choice between the server's and its own palettes,
// symbols and templates folders.
void CanviaUbicacioPaletesDialeg(Finestra dialeg);
// 1 when the folder can be used: an existing one, or one created after the
// question; with prova, one in which a file can be made. Else 0.
int ComprovaDirectoriInstalacio(Finestra propietaria, const std::string& directori, bool prova);
inline constexpr intptr_t DIRECTORI_NO_UTILITZABLE = IDABORT;
// The last folder the folder dialog's checks refused.
std::string DonaDirectoriRefusat();

// Forgets the folder dialog's state (tests).
void ReiniciaDialegsInstalacio();
