// A layer's description, as the tools tell a user who names a data file:
// the REL beside it is named by the data file and its kind's letter
// (capa.img is described by capaI.rel, capa.pnt by capaT.rel, capa.arc by
// capaA.rel), or an old layer has its documentation file (capa.doc, ...).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arguments_eina.h"
#include "bandes/bandes_rel.h"
#include "base/cadenes.h"
#include "base/cami.h"
#include "base/majuscules.h"
#include "dbf/bandes.h"
#include "dbf/fitxer_rel1.h"
#include "dbf/tipusrst.h"
#include "dbf/l_rel_vx.h"
#include "docrel/descripcio_raster.h"
#include "docrel/docdvc.h"
#include "docrel/fitxer_mon.h"
#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

// The REL a layer's data file needs, when neither it nor the old
// documentation is there; a REL named itself, when it is not there; none for
// a file of no layer's kind, nor for an image (JPEG, PNG, GIF, JPEG 2000,
// MrSID), which the library describes from the image itself when it has no
// REL: what failed there, its messages say.
inline std::optional<std::string> DescripcioAbsent(const std::string& nom)
{
    if (IgualsSenseMajusculesASCII(DonaExtensio(nom), "rel"))
        return ComprovaAccesFitxer(nom, 0) == 0 ? std::nullopt : std::optional<std::string>(nom);
    std::string sufix;
    const std::string rel = DonaNomRELDeFitxer(nom, &sufix, 0);
    if (rel.empty() || ComprovaAccesFitxer(rel, 0) == 0)
        return std::nullopt;
    // A GIF's REL letter is the img's: told by its extension.
    if ((!sufix.empty() && std::string_view("JG2CS").find(sufix[0]) != std::string_view::npos) ||
        IgualsSenseMajusculesASCII(DonaExtensio(nom), "gif"))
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

// A REL named on the command line that is not there is refused, naming it;
// one that cannot be read (a folder, no permission) is refused with the
// reason, once, rather than read as one that describes nothing.
inline void RequereixREL(const std::string& rel)
{
    if (ComprovaFitxerRegular(rel) == 1)
        throw eina::Refus{TextSenseDescripcio(rel)};
    eina::RequereixLlegible(rel);
}

// A layer named on the command line (any file of it, or its REL) whose
// description is not there is refused, naming the REL looked for.
inline void RequereixDescripcio(const std::string& nom)
{
    if (const std::optional<std::string> rel = DescripcioAbsent(nom))
        throw eina::Refus{TextSenseDescripcio(*rel)};
}

// --- A layer's files, for the check of outputs against inputs ---------------------

namespace eina {

// Looking for a layer's files shows nothing: a REL that does not read is the
// command's to refuse, if it reads it at all.
class SenseQuadres {
public:
    SenseQuadres() : anterior_(ModeMut) { ModeMut = 1; }
    ~SenseQuadres() { ModeMut = anterior_; }
    SenseQuadres(const SenseQuadres&) = delete;
    SenseQuadres& operator=(const SenseQuadres&) = delete;

private:
    unsigned char anterior_;
};

// The files a REL names: the band files it lists (or the one its name
// implies) and the file of every section that names one (NomFitxer: the
// common band file, each band's, the tables joined to the main table or to
// a band, its category tables), each as the readers take it, from the REL's
// folder. A REL that does not read names none.
inline void AfegeixFitxersDeREL(const std::string& rel, std::vector<std::string>& fitxers)
{
    std::vector<std::string> bandes;
    DonaFitxersBandesREL(bandes, rel);
    for (const std::string& b : bandes)
        if (!b.empty() && b[0] != '*' && b[0] != '?')
            fitxers.push_back(b);
    if (ComprovaFitxerRegular(rel) != 0)
        return;
    FitxerINIEnCau* f = TrobaFitxerINIEnCau(rel, 0);
    if (!f || !f->contingut)
        return;
    for (SeccioINI& seccio : f->contingut->seccions) {
        const ClauINI* clau = TrobaClauINI(seccio, CLAU_NOM_FITXER);
        if (!clau)
            continue;
        std::string nom(ValorLlegitINI(clau->valor));
        if (!nom.empty() && nom[0] != '*' && nom[0] != '?' && AfegeixAdrecaANomFitxer(DonaAdreca(rel), nom, true))
            fitxers.push_back(nom);
    }
}

// The files a layer's file brings with it. A command that reads the file
// counts them all among its inputs, whether it reads them or not: a write
// over any of them leaves the layer broken (capa.img read, capaI.rel
// written over by capa.gif's description or by raster bytes). The file; for
// a data file, the REL derived from its name and the REL the library finds
// for it (a multiband REL of its folder), its old documentation and its
// world files; for a table, the REL of its name; for each REL, the files it
// names (AfegeixFitxersDeREL).
// The RELs that describe a data file: the one derived from its name and the
// one the library finds for it, once each (mostly the same file).
inline std::vector<std::string> RELsDeFitxer(const std::string& nom)
{
    std::string sufix;
    std::vector<std::string> rels;
    for (const std::string& rel : {DonaNomRELDeFitxerEx(nom, &sufix, 0, REL_NOM_DERIVAT),
                                   DonaNomRELDeFitxer(nom, &sufix, 0)})
        if (!rel.empty() && (rels.empty() || rel != rels.front()))
            rels.push_back(rel);
    return rels;
}

inline GrupFitxers FitxersDeCapa(const std::string& nom)
{
    const SenseQuadres silenci;
    std::vector<std::string> fitxers = {nom};
    if (nom.empty())
        return fitxers;
    const std::string extensio = DonaExtensio(nom);
    std::vector<std::string> rels;
    if (IgualsSenseMajusculesASCII(extensio, "rel")) {
        rels.push_back(nom);
    } else if (IgualsSenseMajusculesASCII(extensio, "dbf")) {
        rels.push_back(DonaNomRELDeTaula(nom));
    } else {
        rels = RELsDeFitxer(nom);
        const std::string documentacio = DonaExtensioDocumentacio(extensio);
        if (!documentacio.empty())
            fitxers.push_back(TreuExtensio(nom) + documentacio);
        for (const std::string& mon : DonaNomsFitxerMonLlegits(nom))
            fitxers.push_back(mon);
    }
    for (const std::string& rel : rels) {
        fitxers.push_back(rel);
        AfegeixFitxersDeREL(rel, fitxers);
    }
    return fitxers;
}

// The layers' files of several files read (empty names skipped).
inline std::vector<GrupFitxers> FitxersDeCapes(const std::vector<std::string>& noms)
{
    std::vector<GrupFitxers> grups;
    for (const std::string& nom : noms)
        if (!nom.empty())
            grups.push_back(FitxersDeCapa(nom));
    return grups;
}

// What a command writes when it writes a layer's data file with its
// description: the file and the REL the metadata writer will write for it
// (the one derived from its name, or a multiband REL of its folder that
// lists it); a REL named is itself.
inline GrupFitxers FitxersEscritsCapa(const std::string& nom)
{
    const SenseQuadres silenci;
    std::vector<std::string> fitxers = {nom};
    if (nom.empty() || IgualsSenseMajusculesASCII(DonaExtensio(nom), "rel"))
        return fitxers;
    for (std::string& rel : RELsDeFitxer(nom))
        fitxers.push_back(std::move(rel));
    return fitxers;
}

}  // namespace eina
