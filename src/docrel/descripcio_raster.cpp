/*
 * Gathers a raster's description from its REL in layers: the layer-wide size and envelope come
 * first, then the values of the chosen band replace them where that band gives usable ones. A
 * missing REL, a failed read or a size that is not positive gives no description at all, while a
 * missing envelope, type or NODATA only leaves that field unset.
 */
#include "docrel/descripcio_raster.h"

#include <memory>

#include "base/majuscules.h"
#include "dbf/bandes.h"
#include "dbf/l_rel_vx.h"
#include "dbf/tipusrst.h"
#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "general/fitxers.h"

std::optional<DescripcioRaster> DescripcioRasterDeREL(const std::string& nom)
{
    std::string sufix;
    const std::string rel = DonaNomRELDeFitxer(nom, &sufix, 0);
    if (rel.empty() || ComprovaAccesFitxer(rel, 0) != 0)
        return std::nullopt;
    std::unique_ptr<MetaDadesCapa> md;
    if ((LlegeixMetaDades(rel, md, nullptr, LLEGEIX_MD_SENSE_NIVELL2) & MD_NO_LLEGIDA) || !md)
        return std::nullopt;
    DescripcioRaster d;
    d.columnes = md->AspectesTecnics.columns;
    d.files = md->AspectesTecnics.rows;
    Envolupant env = md->Extensio.Env;
    const ConjuntBandes& bandes = ConjuntBandesDe(*md);
    const DescriptorBanda* banda = bandes.Bandes.empty() ? nullptr : &bandes.Bandes[0];
    // The first band is the default; a band whose file name equals the given name, case ignored,
    // replaces it, and the last match wins.
    for (const DescriptorBanda& b : bandes.Bandes)
        if (IgualsSenseMajusculesANSI(b.NomFitxer, nom))
            banda = &b;
    if (banda) {
        // Columns and rows are replaced only as a pair, so a band's width is never mixed with the
        // layer's height.
        if (banda->Columnes > 0 && banda->Files > 0) {
            d.columnes = banda->Columnes;
            d.files = banda->Files;
        }
        if (banda->Extensio.Env.MinX < banda->Extensio.Env.MaxX && banda->Extensio.Env.MinY < banda->Extensio.Env.MaxY)
            env = banda->Extensio.Env;
        if (const TipusDadaRaster* t = banda->TipusDades ? banda->TipusDades : bandes.TipusDades)
            d.tipus = static_cast<uint8_t>(t->Codi);
        if (banda->TeNODATA)
            d.nodata = banda->NODATA;
    }
    if (d.columnes <= 0 || d.files <= 0)
        return std::nullopt;
    // An unset envelope is held as 1e300s.
    if (env.MinX < env.MaxX && env.MinY < env.MaxY && env.MaxX < 1e299 && env.MaxY < 1e299)
        d.env = env;
    d.sistema = md->SRHoritzontal.HorizontalSystemIdentifier;
    return d;
}
