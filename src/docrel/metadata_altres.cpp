/*
 * Builds the metadata record of a raster in memory, from an image's own header or from values the
 * caller gives. CreaMetaDadesRasterDeImatge asks a hook of GanxosMetadades for the image's size,
 * hands it to CreaMetaDadesRaster, and adds the scan resolution and pixel envelope to the record
 * it gets back. CreaMetaDadesRaster fills the reference system, then the band set, then the bands,
 * and runs ActualitzaValorsComunsBandes once they are filled. A failed step yields no record: the
 * first method returns 1, the second a null pointer.
 */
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
#include "docrel/ganxos_metadades.h"
#include "georef/unitats_sr.h"
#include "docrel/valors_comuns_bandes.h"

// The output is emptied before anything is read, so a caller that gets 1 finds no record in it.
int CreaMetaDadesRasterDeImatge(const std::string& fitxer, char sufix, std::unique_ptr<MetaDadesCapa>& out)
{
    out.reset();
    int columnes = 0, files = 0, components = 1, codi = 1;
    double rx = 0, ry = 0;
    switch (sufix) {
    case 'J':
        if (GanxosMetadades.DonaMidesIResolucioFitxerJPEG(fitxer, &columnes, &files, &components, &rx, &ry) != 0)
            return 1;
        codi = 11;
        break;
    case 'G':
        if (GanxosMetadades.DonaMidesIResolucioFitxerPNG(fitxer, &columnes, &files, &components, &rx, &ry) != 0)
            return 1;
        // Replaces the count the hook gave, so a PNG always gets three bands.
        components = 3;
        break;
    case '2':
    case 'C':
    // This hook gives no resolution, so both scan resolutions stay 0 for these three suffixes.
    case 'S': {
        uint32_t a = 0, h = 0;
        uint16_t b = 1;
        if (GanxosMetadades.DonaMidesFitxerMrSID(fitxer, 0, &a, &h, &b) != 0)
            return 1;
        columnes = static_cast<int>(a);
        files = static_cast<int>(h);
        components = b;
        codi = sufix == 'S' ? 13 : 12;
        break;
    }
    default:
        if (GanxosMetadades.DonaMidesIResolucioFitxerGIF(fitxer, &columnes, &files, &components, &rx, &ry) != 0)
            return 1;
        components = 1;
        break;
    }
    // One component gives one band and any other count gives three: a four-component JPEG is
    // described as R, G and B. Type 1 without a system leaves the horizontal identifier as
    // CreaMetaDades made it.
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

// Ownership of the finished record passes to the caller. The band count must be above zero, and
// the type code must be known to DonaTipusDadaRasterDeCodi, or the partly built record is released
// and null is returned.
std::unique_ptr<MetaDadesCapa> CreaMetaDadesRaster(uint8_t tipus, const std::optional<std::string>& sistema,
                                                   const std::optional<std::string>& unitats, size_t n_bandes,
                                                   const std::optional<std::string>& fitxer, int32_t columnes,
                                                   int32_t files, bool numerats, int codi_tipus,
                                                   const std::optional<std::string>& unitats_banda)
{
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    if (!md)
        return nullptr;
    try {
        SistemaReferenciaHoritzontal& sr = md->SRHoritzontal;
        sr.HorizontalSystemDefinition = tipus;
        // Type 0 fills a missing system or unit with the default one, each independently. Other
        // types take the unit from the string table and no identifier.
        if (tipus == 0) {
            std::string id_defecte, unitats_defecte;
            DonaSistemaReferenciaPerDefecte(id_defecte, unitats_defecte);
            sr.HorizontalSystemIdentifier = CopiaCadenaLimitada(sistema ? *sistema : id_defecte, 80);
            sr.unitats = CopiaCadenaLimitada(unitats ? *unitats : unitats_defecte, 66);
        } else {
            if (sistema)
                sr.HorizontalSystemIdentifier = CopiaCadenaLimitada(*sistema, 80);
            sr.unitats = unitats ? CopiaCadenaLimitada(*unitats, 66) : stb(0, 1058);
        }
        sr.unitatsY = sr.unitats;
        md->SRVertical.unitats.clear();

        std::unique_ptr<ConjuntBandes> nou = CreaConjuntBandes();
        if (!nou) {
            AlliberaMetaDades(md);
            return nullptr;
        }
        md->VisioGeneral.objects = 'I';
        ConjuntBandes& cb = PosaConjuntBandes(*md);
        cb = std::move(*nou);
        md->TaulaAtributs.TipusRelacio = 2;
        cb.Bandes = CreaVectorBandes(n_bandes);
        if (cb.Bandes.size() != n_bandes || n_bandes == 0) {
            AlliberaMetaDades(md);
            return nullptr;
        }
        if (fitxer) {
            for (DescriptorBanda& b : cb.Bandes)
                b.NomFitxer = *fitxer;
            md->Identificacio.DatasetTitle[0] = TreuExtensio(DonaNomSenseAdreca(*fitxer));
            md->AspectesTecnics.TipusFitxer = 1;
        }
        const TipusDadaRaster* t = nullptr;
        // Must succeed before the band loop, which dereferences the type to work out the row size.
        if (!DonaTipusDadaRasterDeCodi(t, codi_tipus)) {
            AlliberaMetaDades(md);
            return nullptr;
        }
        for (size_t i = 0; i < n_bandes; ++i) {
            DescriptorBanda& b = cb.Bandes[i];
            b.Columnes = columnes;
            b.Files = files;
            b.ModeBanda = MODE_CAMP_VISIBLE;
            b.Canal = static_cast<int32_t>(i);
            b.TipusDades = t;
            uint64_t mida = 0;
            // A negative column count is taken as 0, since the cast to unsigned would otherwise
            // turn it into a huge width.
            DonaMidaFilaSegonsTipusDada(mida, t->Codi, static_cast<uint32_t>(columnes < 0 ? 0 : columnes));
            b.MidaFila = static_cast<uint32_t>(mida);
            b.Estadistics.Minim = 0;
            b.Estadistics.Maxim = 255;
            b.unitats = unitats_banda ? CopiaCadenaLimitada(*unitats_banda, 66) : std::string("DN");
            if (numerats) {
                b.NomIndex = b.Nom = std::to_string(i + 1);
            } else if (i == 0) {
                b.NomIndex = n_bandes == 1 ? "BW" : "R";
                b.Nom = n_bandes == 1 ? "B&W" : "R";
            } else {
                // Index 0 was handled above, hence the shift by one. Five unnumbered bands are
                // named R, G, B, K and 5: the fifth has i = 4, past the table, and takes its
                // position counted from 1.
                static const char* const noms[] = {"G", "B", "K"};
                b.NomIndex = b.Nom = i <= 3 ? std::string(noms[i - 1]) : std::to_string(i + 1);
            }
            // Cells of side 1 make the envelope equal to the pixel counts: 640 by 480 spans 0 to
            // 640 and 0 to 480.
            b.CostatCellaX = b.CostatCellaY = 1.0;
            b.Extensio.Env = Envolupant{0, static_cast<double>(columnes), 0, static_cast<double>(files)};
        }
        if (fitxer) {
            DonaIntervalDatesFitxers(md->VisioGeneral.CreationDate, std::vector<std::string>{*fitxer}, true);
            DonaDataHoraActual(md->InfoMD.dateStamp.Inici);
            InicialitzaData(md->InfoMD.dateStamp.Final);
        }
        ActualitzaValorsComunsBandes(*md);
        return md;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        AlliberaMetaDades(md);
        return nullptr;
    }
}
