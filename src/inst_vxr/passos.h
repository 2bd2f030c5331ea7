// The steps of the install sequence that other modules carry out: the
// sequence reaches each of them through here alone.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "general/cami.h"
#include "plataforma/finestres.h"

// Configuration (the parameter file and the user's files).
int PasDesaCopiaParametres(const CadenaCami& directori);
int PasFusionaParametres(const CadenaCami& directori, int opcio_configuracio);
// A run that ends before the merge puts the parameter file back.
int PasRestauraCopiaParametres(std::string* restituit = nullptr);
int PasCopiaParametresDelServidor(const CadenaCami& servidor, const CadenaCami& configuracio);
int PasCopiaFitxersDeDirectori(const CadenaCami& font, const CadenaCami& desti, unsigned pregunta);
int PasCopiaFitxersUsuari(const CadenaCami& font, const CadenaCami& desti);
int PasComprovaMenuInicial(const CadenaCami& directori, bool pregunta);
int PasEsborraCopiesFitxersUsuari(const CadenaCami& directori);
int PasComprovaDataValPrj(const CadenaCami& programes, const CadenaCami& configuracio);
int PasComprovaPlantillesInforme(const CadenaCami& plantilles);
int PasEscriuDirectorisParametres(const CadenaCami& configuracio,
                                  const std::vector<std::pair<std::string, CadenaCami>>& directoris);

// The user's organisation, edited in the parameter file.
void PasDadesOrganisme(Finestra propietaria, const CadenaCami& fitxer_parametres);

// File associations: IDOK, or another answer when the user cancelled.
int PasEnllacaExtensions(const std::string& nom_producte, const CadenaCami& programes,
                         const CadenaCami& configuracio, unsigned indicadors);

// Shortcuts: the command interpreter's, and the Start-menu group with the
// desktop shortcut.
void PasCreaAccesDirecteConsola(const CadenaCami& directori, const CadenaCami& directori_treball);
void PasCreaGrupProgrames(const std::string& nom_producte, const std::string& forma_curta,
                          const CadenaCami& programes, const CadenaCami& configuracio, bool pregunta);
