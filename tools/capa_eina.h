// A layer's description, as the tools tell a user who names a data file:
// the REL beside it is named by the data file and its kind's letter
// (capa.img is described by capaI.rel, capa.pnt by capaT.rel, capa.arc by
// capaA.rel), or an old layer has its documentation file (capa.doc, ...).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "arguments_eina.h"
#include "base/cadenes.h"
#include "base/cami.h"
#include "base/majuscules.h"
#include "dbf/bandes.h"
#include "dbf/tipusrst.h"
#include "dbf/l_rel_vx.h"
#include "docrel/docdvc.h"
#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "general/fitxers.h"
#include "general/stb.h"
#include "general/text.h"

// The REL a layer's data file needs, when neither it nor the old
// documentation is there; none for a REL or a file of no layer's kind.
inline std::optional<std::string> DescripcioAbsent(const std::string& nom)
{
    std::string sufix;
    const std::string rel = DonaNomRELDeFitxer(nom, &sufix, 0);
    if (rel.empty() || ComprovaAccesFitxer(rel, 0) == 0)
        return std::nullopt;
    const std::string documentacio = DonaExtensioDocumentacio(DonaExtensio(nom));
    if (!documentacio.empty() && ComprovaAccesFitxer(TreuExtensio(nom) + documentacio, 0) == 0)
        return std::nullopt;
    return rel;
}

// The catalogue's "Cannot open metadata file." naming the file looked for.
inline std::string TextSenseDescripcio(const std::string& rel)
{
    return FormataCadena("%s\n -> %s", stb(0, msg::No_puc_obrir_documentacio).c_str(), rel.c_str());
}

// A REL named on the command line that is not there is refused, naming it.
inline void RequereixREL(const std::string& rel)
{
    if (ComprovaAccesFitxer(rel, 0) != 0)
        throw eina::Refus{TextSenseDescripcio(rel)};
}

// What the REL beside a raster says of it: what a tool would otherwise ask
// for on its command line.
struct DescripcioRaster {
    int32_t columnes = 0;
    int32_t files = 0;
    std::optional<Envolupant> env;   // none when the REL gives no usable one
    std::optional<uint8_t> tipus;    // the cell type of its rows, as an unsigned byte
    std::optional<double> nodata;
    std::string sistema;             // the horizontal system; empty when not given
};

// The description of a raster data file (a name of the program) from the
// REL its name gives (capa.img: capaI.rel), the band whose file it is (else
// the first); none when there is no such REL or it gives no size.
inline std::optional<DescripcioRaster> DescripcioRasterDeREL(const std::string& nom)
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
    for (const DescriptorBanda& b : bandes.Bandes)
        if (IgualsSenseMajusculesANSI(b.NomFitxer, nom))
            banda = &b;
    if (banda) {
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
