/*
 * Forwards the steps of the install sequence to the functions that carry them out, so that the
 * sequence needs none of their headers. Arguments go through unchanged, and a step that returns a
 * code hands back the called function's own, with no translation. Two steps do more: one opens a
 * modal dialog on the parameter file, and one records a failure. No state is kept between steps,
 * so their order is the caller's concern.
 */
#include "inst_vxr/passos.h"

#include "inst_vxr/configuracio.h"
#include "inst_vxr/dades_organisme.h"
#include "inst_vxr/enllac_accessos.h"
#include "inst_vxr/enllac_extensions.h"
#include "inst_vxr/execucio.h"

int PasDesaCopiaParametres(const CadenaCami& directori) { return DesaCopiaParametres(directori); }

int PasFusionaParametres(const CadenaCami& directori, int opcio_configuracio)
{
    return FusionaParametres(directori, opcio_configuracio);
}

int PasRestauraCopiaParametres(std::string* restituit) { return RestauraCopiaParametres(restituit); }

int PasCopiaParametresDelServidor(const CadenaCami& servidor, const CadenaCami& configuracio)
{
    return CopiaParametresDelServidor(servidor, configuracio);
}

int PasCopiaFitxersDeDirectori(const CadenaCami& font, const CadenaCami& desti, unsigned pregunta)
{
    return CopiaFitxersDeDirectori(font, desti, pregunta);
}

int PasCopiaFitxersUsuari(const CadenaCami& font, const CadenaCami& desti) { return CopiaFitxersUsuari(font, desti); }

int PasComprovaMenuInicial(const CadenaCami& directori, bool pregunta)
{
    return ComprovaMenuInicial(directori, pregunta);
}

int PasEsborraCopiesFitxersUsuari(const CadenaCami& directori) { return EsborraCopiesFitxersUsuari(directori); }

int PasComprovaDataValPrj(const CadenaCami& programes, const CadenaCami& configuracio)
{
    return ComprovaDataValPrj(programes, configuracio);
}

int PasComprovaPlantillesInforme(const CadenaCami& plantilles) { return ComprovaPlantillesInforme(plantilles); }

int PasEscriuDirectorisParametres(const CadenaCami& configuracio,
                                  const std::vector<std::pair<std::string, CadenaCami>>& directoris)
{
    return EscriuDirectorisParametres(configuracio, directoris);
}

void PasDadesOrganisme(Finestra propietaria, const CadenaCami& fitxer_parametres)
{
    // The dialog gets the path as a bare pointer to the caller's characters, carried in its
    // integer parameter. The caller's string must therefore stay alive and unchanged until the
    // modal dialog has closed.
    DialegModal("DLG_DADES_ORGANISME", propietaria, GestionaDialegDadesOrganisme,
                reinterpret_cast<ParametreL>(fitxer_parametres.c_str()));
}

int PasEnllacaExtensions(const std::string& nom_producte, const CadenaCami& programes,
                         const CadenaCami& configuracio, unsigned indicadors)
{
    return EnllacaExtensionsFitxers(nom_producte, programes, configuracio, indicadors);
}

void PasCreaAccesDirecteConsola(const CadenaCami& directori, const CadenaCami& directori_treball)
{
    // The step has no result to return, so a 0 is noted as a failed file, under the shortcut's
    // full path, and the sequence goes on.
    if (CreaAccesDirecteConsola(directori, directori_treball) == 0)
        AnotaFallida(TipusFallida::Fitxer, UneixCami(directori, "vx_app.lnk"));
}

void PasCreaGrupProgrames(const std::string& nom_producte, const std::string& forma_curta,
                          const CadenaCami& programes, const CadenaCami& configuracio, bool pregunta)
{
    CreaGrupProgrames(nom_producte, forma_curta, programes, configuracio, pregunta);
}
