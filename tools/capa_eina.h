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
#include "docrel/descripcio_raster.h"
#include "docrel/docdvc.h"
#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "general/fitxers.h"
#include "general/stb.h"
#include "general/text.h"

// The REL a layer's data file needs, when neither it nor the old
// documentation is there; a REL named itself, when it is not there; none for
// a file of no layer's kind.
inline std::optional<std::string> DescripcioAbsent(const std::string& nom)
{
    if (IgualsSenseMajusculesASCII(DonaExtensio(nom), "rel"))
        return ComprovaAccesFitxer(nom, 0) == 0 ? std::nullopt : std::optional<std::string>(nom);
    std::string sufix;
    const std::string rel = DonaNomRELDeFitxer(nom, &sufix, 0);
    if (rel.empty() || ComprovaAccesFitxer(rel, 0) == 0)
        return std::nullopt;
    const std::string documentacio = DonaExtensioDocumentacio(DonaExtensio(nom));
    if (!documentacio.empty() && ComprovaAccesFitxer(TreuExtensio(nom) + documentacio, 0) == 0)
        return std::nullopt;
    return rel;
}

// The catalogue's "Cannot open the metadata file %s." naming the file
// looked for.
inline std::string TextSenseDescripcio(const std::string& rel)
{
    return FormataStb(msg::No_puc_obrir_documentacio_s, rel.c_str());
}

// A REL named on the command line that is not there is refused, naming it.
inline void RequereixREL(const std::string& rel)
{
    if (ComprovaAccesFitxer(rel, 0) != 0)
        throw eina::Refus{TextSenseDescripcio(rel)};
}

// A layer named on the command line (any file of it, or its REL) whose
// description is not there is refused, naming the REL looked for.
inline void RequereixDescripcio(const std::string& nom)
{
    if (const std::optional<std::string> rel = DescripcioAbsent(nom))
        throw eina::Refus{TextSenseDescripcio(*rel)};
}
