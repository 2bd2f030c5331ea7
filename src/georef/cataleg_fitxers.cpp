/*
 * Lists the catalogue's sources in the order of the FONT_ numbers, so that a source number
 * directly indexes its file name, key field and user-copy flag.
 */
#include "georef/cataleg_fitxers.h"

const std::array<FitxerCatalegSistemaReferencia, NOMBRE_FITXERS_CATALEG_SR>
    TaulaFitxersCatalegSistemesReferencia = {{
        {"geodes.dbf", "ID_GEODES", FONT_AMB_COPIA_USUARI},
        {"datum.dbf", "ID_GRUP", FONT_AMB_COPIA_USUARI},
        {"pardtm.dbf", "ID_DATUM", FONT_AMB_COPIA_USUARI},
        {"ellip.dbf", "ID_ELLIP", FONT_AMB_COPIA_USUARI},
        {"parprj.dbf", "ID_PRJ", 0},
        {"prj.dbf", "ID_PRJ", 0},
        {"idofic.dbf", "PSIDGEODES", FONT_AMB_COPIA_USUARI},
        {"valprj.ini", nullptr, FONT_AMB_COPIA_USUARI},
    }};
