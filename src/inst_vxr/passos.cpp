#include "inst_vxr/passos.h"

#include "inst_vxr/configuracio.h"
#include "inst_vxr/enllac_extensions.h"

int PasDesaCopiaParametres(const CadenaCami& directori) { return DesaCopiaParametres(directori); }

int PasFusionaParametres(const CadenaCami& directori, int opcio_configuracio)
{
    return FusionaParametres(directori, opcio_configuracio);
}

int PasRestauraCopiaParametres() { return RestauraCopiaParametres(); }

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

int PasEscriuDirectoriParametres(const CadenaCami& configuracio, const CadenaCami& directori,
                                 const std::string& clau)
{
    return EscriuDirectoriParametres(configuracio, directori, clau);
}

// The organisation dialog is not part of the installer yet: nothing to edit.
void PasDadesOrganisme(Finestra, const CadenaCami&) {}

int PasEnllacaExtensions(const std::string& nom_producte, const CadenaCami& programes,
                         const CadenaCami& configuracio, unsigned indicadors)
{
    return EnllacaExtensionsFitxers(nom_producte, programes, configuracio, indicadors);
}

// The shortcuts are not part of the installer yet: none is made.
void PasCreaAccesDirecteConsola(const CadenaCami&, const CadenaCami&) {}
void PasCreaGrupProgrames(const std::string&, const std::string&, const CadenaCami&, const CadenaCami&, bool) {}
