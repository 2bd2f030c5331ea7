#include "docrel/metadata_altres.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <span>

#include "docrel/metadata.h"
#include "dbf/seccions_rel.h"
#include "general/aleatori.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/datahora.h"
#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/ini_util.h"
#include "general/missatge.h"
#include "general/fitxers.h"
#include "general/nombres.h"
#include "dbf/bd4.h"
#include "docrel/llinatge.h"
#include "dbf/qualitat.h"
#include "general/stb.h"
#include "dbf/bandes.h"
#include "imatges/jpeg_vx.h"
#include "imatges/mrsid.h"
#include "imatges/png_vx.h"

int CreaMetaDadesRasterDeImatge(const std::string& fitxer, char sufix, std::unique_ptr<MetaDadesCapa>& out)
{
    out.reset();
    int columnes = 0, files = 0, components = 1, codi = 1;
    double rx = 0, ry = 0;
    switch (sufix) {
    case 'J':
        if (DonaMidesIResolucioFitxerJPEG(fitxer, &columnes, &files, &components, &rx, &ry) != 0)
            return 1;
        codi = 11;
        break;
    case 'G':
        if (DonaMidesIResolucioFitxerPNG(fitxer, &columnes, &files, &components, &rx, &ry) != 0)
            return 1;
        components = 3;
        break;
    case '2':
    case 'C':
    case 'S': {
        uint32_t a = 0, h = 0;
        uint16_t b = 1;
        if (DonaMidesFitxerMrSID(fitxer, 0, &a, &h, &b) != 0)
            return 1;
        columnes = static_cast<int>(a);
        files = static_cast<int>(h);
        components = b;
        codi = sufix == 'S' ? 13 : 12;
        break;
    }
    default:
        if (DonaMidesIResolucioFitxerGIF(fitxer, &columnes, &files, &components, &rx, &ry) != 0)
            return 1;
        components = 1;
        break;
    }
    out = CreaMetaDadesRaster(1, std::nullopt, std::nullopt, components == 1 ? 1 : 3, fitxer, columnes, files,
                              false, codi, std::nullopt);
    if (!out)
        return 1;
    out->VisioGeneral.objects = 'I';
    out->AspectesTecnics.columns = columnes;
    out->AspectesTecnics.rows = files;
    out->AspectesTecnics.ResolucioEscanneig_DPI = rx;
    out->AspectesTecnics.ResolucioEscanneig_Y_DPI = ry;
    out->Extensio.Env = Envolupant{0, static_cast<double>(columnes), 0, static_cast<double>(files)};
    return 0;
}

