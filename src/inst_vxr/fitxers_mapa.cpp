/*
 * Rewrites and creates INI-style map files so that the paths in them hold from the folder where
 * the map lies. Relocation walks down from map to section to key: each recognised path value is
 * made full against the old map's folder, then relative to the new one, and written back only if
 * it changed. Renumbering translates field indexes through field names, from an old attribute
 * table to a new one. The remaining functions write small raster maps and read or write single
 * keys, with the same two path helpers converting between full and relative forms.
 */
#include "inst_vxr/fitxers_mapa.h"

#include <array>

#include "dbf/f_dbf.h"
#include "dbf/l_rel_vx.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/ini_util.h"
#include "general/jocarac.h"
#include "general/text.h"
#include "geometry/env.h"
#include "inst_vxr/fitxers_capa.h"
#include "inst_vxr/referencies.h"
#include "bandes/bandes_rel.h"

namespace {

constexpr size_t MIDA_VALOR_CAMI = 4096;

std::string Llegeix(const std::string& fitxer, const std::string& seccio, const std::string& clau,
                    const char* defecte = "")
{
    return GPPS_QL(seccio, clau, defecte, MIDA_VALOR_CAMI, fitxer);
}

// A path made full against a folder and simplified, without the system's
// length limit. An absolute one is simplified too, so that relocating a
// relocated map changes nothing.
std::string Complet(const std::string& carpeta, const std::string& cami)
{
    // A URL has no place relative to a folder, so it is returned untouched, neither joined nor
    // simplified.
    if (DonaLongitudPrefixURL(cami, false) != 0)
        return cami;
    std::string complet = EsCamiAbsolut(cami) ? cami : UneixCami(carpeta, cami);
    SimplificaCami(complet);
    return complet;
}

std::string Relatiu(const std::string& fitxer, std::string cami)
{
    DonaCamiRelatiu(DonaAdreca(fitxer), cami);
    return cami;
}

// A whole unsigned 16-bit number ("%hu" read whole), or none.
std::optional<uint16_t> LlegeixIndex(const std::string& text)
{
    const std::string net = Retalla(text);
    // At most five digits, so the conversion below cannot overflow; "70000" still passes here and
    // is turned down by the 0xFFFF check. A sign, or a blank between digits, gives none.
    if (net.empty() || net.size() > 5 || net.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long v = std::stoul(net);
    if (v > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(v);
}

std::string NomSeccio1(const char* tipus) { return FormataCadena("%s_1", tipus); }

}  // namespace

// The old map is only read. The keys are rewritten in the copy, so the copy must exist first; a
// failure at either earlier step returns 1 with no path relocated.
int CopiaMapaIReubicaCamins(const std::string& mapa_nou, const std::string& mapa_vell)
{
    if (CopiaFitxer(mapa_vell, mapa_nou, 0) != 0)
        return 1;
    if (CopiaDatesIAtributsFitxer(mapa_vell, mapa_nou) != 0)
        return 1;
    return ReubicaCaminsMapa(mapa_nou, mapa_vell);
}

// The new map must already hold the old one's content. The old map's path serves only to give the
// folder its relative values start from, so that file is not opened here.
int ReubicaCaminsMapa(const std::string& mapa_nou, const std::string& mapa_vell)
{
    if (ComprovaAccesFitxer(mapa_nou, 4) != 0)
        return 1;
    for (const std::string& seccio : DonaLlistaSeccionsINI(mapa_nou))
        ReubicaCaminsSeccioMapa(seccio, mapa_nou, mapa_vell);
    // With no section, key or value this changes no entry; in the manner of the Windows profile
    // functions, it asks for the file's pending writes to be flushed.
    EscriuCadenaINI(nullptr, nullptr, nullptr, mapa_nou);
    return 0;
}

// Every path key of the section, by the one set of map reference keys (the
// numbered "Fitxer<n>" keys too).
int ReubicaCaminsSeccioMapa(const std::string& seccio, const std::string& mapa_nou, const std::string& mapa_vell)
{
    for (const std::string& clau : DonaLlistaClausINI(mapa_nou, seccio)) {
        const std::optional<ClauReferencia> referencia =
            DonaClauReferenciaMapa(clau + "=" + Llegeix(mapa_nou, seccio, clau));
        // The recognised name carries its "=", so comparing it with the whole key lets through
        // only a key recognised in full, not one of which just a part matched.
        if (referencia && IgualsSenseMajuscules(referencia->Nom, clau + "="))
            ReubicaCamiClau(seccio, nullptr, clau, true, mapa_nou, mapa_vell);
    }
    return 0;
}

int ReubicaCamiClau(const std::string& seccio, const char* prefix, const std::string& clau, bool automatic,
                    const std::string& mapa_nou, const std::string& mapa_vell)
{
    const std::string completa = std::string(prefix ? prefix : "") + clau;
    // The value as a write leaves it, without the blanks and tabs at its
    // ends: relocated with them ("." and a tab is no "." element), the path
    // would change again at the next relocation, once written trimmed.
    const std::string valor = Retalla(Llegeix(mapa_nou, seccio, completa));
    if (EsCadenaEnBlanc(valor) || (automatic && EsValorAutomatic(valor)))
        return 0;
    // "C:name" goes by the drive's current folder where the map is read, not
    // by the map's folder: there is nothing to re-point, and rewriting it
    // would bake in this process's current folder.
    if (valor.size() >= 2 && valor[1] == ':' && (valor.size() == 2 || !EsSeparadorCami(valor[2])))
        return 0;
    // Example: with the old map in C:\a and the new one in C:\b, "d\x.img" becomes C:\a\d\x.img
    // and then "..\a\d\x.img".
    const std::string nou = Relatiu(mapa_nou, Complet(DonaAdreca(mapa_vell), valor));
    if (nou != valor)
        EscriuCadenaINI(seccio, completa, nou, mapa_nou);
    return 0;
}

namespace {

// The field name links both tables: if the key holds 3 and the old table's field 3 is found at 5
// in the new table, 5 is written. A value that is no number, lies outside the old table or names a
// field the new one lacks stays as it is. Run it once per change of table, since a second run
// would read the 5 as an old index.
void RenumeraIndexCampClau(const std::string& seccio, const char* prefix, const std::string& clau,
                           const std::string& mapa, const DescriptorTaulaDBF& nova, const DescriptorTaulaDBF& vella)
{
    const std::string completa = std::string(prefix ? prefix : "") + clau;
    const std::optional<uint16_t> index = LlegeixIndex(Llegeix(mapa, seccio, completa));
    if (!index || *index >= vella.ncamps || *index >= vella.Camp.size())
        return;
    const uint16_t nou = DonaIndexCampDBF(nova, FILA_TAULA_PRINCIPAL, vella.Camp[*index].NomCamp);
    if (nou == CAMP_DBF_INEXISTENT || nou == *index)
        return;
    EscriuCadenaINI(seccio, completa, FormataCadena("%hu", nou), mapa);
}

}  // namespace

int RenumeraCampsClausCapaVector(const std::string& seccio, const std::string& mapa, const std::string& capa_nova,
                                 const std::string& capa_vella)
{
    // The old layer's extension picks the letter for both layers' tables: for "rius.arc" the table
    // is "riusA.dbf". Any other extension has no table to compare and counts as done.
    std::string ext = DonaExtensio(capa_vella);
    ConversorsMajuscules.MinusculesCadena(ext);
    char lletra;
    if (ext == "pnt")
        lletra = 'T';
    else if (ext == "arc")
        lletra = 'A';
    else if (ext == "pol")
        lletra = 'P';
    else if (ext == "nod")
        lletra = 'N';
    else
        return 0;
    if (EsREL4(TreuExtensio(capa_nova) + lletra + ".rel"))
        return 0;
    // Both headers are read before any key is touched, so a table that cannot be opened leaves the
    // map unchanged.
    const TaulaDBF nova = LlegeixCapcaDBF(TreuExtensio(capa_nova) + lletra + ".dbf", 0);
    if (!nova)
        return 1;
    const TaulaDBF vella = LlegeixCapcaDBF(TreuExtensio(capa_vella) + lletra + ".dbf", 0);
    if (!vella)
        return 1;
    RenumeraIndexCampClau(seccio, nullptr, "CampTextOQueIndexaColor", mapa, *nova, *vella);
    for (const char* prefix : PREFIXOS_PALETA)
        RenumeraIndexCampClau(seccio, prefix, "CampTextOQueIndexaColor", mapa, *nova, *vella);
    EscriuCadenaINI(nullptr, nullptr, nullptr, mapa);
    return 0;
}

int EscriuMapaRaster(const std::string& mapa, const std::string& raster, const std::string* paleta,
                     const std::string& titol, const Envolupant& envolupant)
{
    EscriuCadenaINI("DOCUMENT", "Titol", titol, mapa);
    const std::string seccio = NomSeccio1("RASTER");
    EscriuCadenaINI(seccio, "Fitxer", Relatiu(mapa, raster), mapa);
    // Without a palette the key is not written at all; an automatic value is a keyword rather than
    // a path, so it must not be made relative.
    if (paleta && !paleta->empty())
        EscriuCadenaINI(seccio, "Paleta", EsValorAutomatic(*paleta) ? *paleta : Relatiu(mapa, *paleta), mapa);
    return EscriuEnvolupantsVista_VXM(&envolupant, &envolupant, mapa);
}

int EscriuMapaRasterRGB(const std::string& mapa, const std::string& vermell, const std::string& verd,
                        const std::string& blau, const std::string& titol, const Envolupant& envolupant)
{
    EscriuCadenaINI("DOCUMENT", "Titol", titol, mapa);
    const std::string seccio = NomSeccio1("RASTER_RGB");
    EscriuCadenaINI(seccio, "FitxerR", Relatiu(mapa, vermell), mapa);
    EscriuCadenaINI(seccio, "FitxerG", Relatiu(mapa, verd), mapa);
    EscriuCadenaINI(seccio, "FitxerB", Relatiu(mapa, blau), mapa);
    return EscriuEnvolupantsVista_VXM(&envolupant, &envolupant, mapa);
}

// Either output may be null when not wanted. Both are emptied first, so a return of 1 leaves no
// earlier value behind; when the band name is missing, the title is not read either.
int DonaPaletaITitolRaster(std::string* paleta, std::string* titol, const std::string& raster)
{
    if (paleta)
        paleta->clear();
    if (titol)
        titol->clear();
    const std::string rel = DonaNomRELDeFitxer(raster, nullptr, 0);
    if (rel.empty() || ComprovaAccesFitxer(rel, 4) != 0)
        return 1;
    if (paleta) {
        const std::string banda = DonaNomBandaDeFitxer(raster, rel);
        if (banda.empty())
            return 1;
        // A palette found nowhere is no failure: it stays empty and the title is still read.
        if (LlegeixClauAmbAlternatives(*paleta, "COLOR_TEXT", &banda, "Color_", "Paleta", true, true, rel) != 0)
            paleta->clear();
    }
    if (titol)
        *titol = LlegeixCadenaINI("IDENTIFICATION", "DatasetTitle", "", 256, rel);
    return 0;
}

// Tries from the most specific to the most general: the field's own section with the prefixed key,
// then the bare key, then the same two in the general section. For COLOR_TEXT, band B and
// "Color_", that is [COLOR_TEXT:B] Color_Paleta, Paleta, then [COLOR_TEXT] Color_Paleta, Paleta.
// When all are missing, valor keeps what it had.
int LlegeixClauAmbAlternatives(std::string& valor, const std::string& seccio, const std::string* camp,
                               const char* prefix, const std::string& clau, bool clau_sola, bool mante_automatic,
                               const std::string& fitxer)
{
    const std::string amb_prefix = std::string(prefix ? prefix : "") + clau;
    std::vector<std::pair<std::string, std::string>> intents;
    if (camp) {
        intents.emplace_back(seccio + ":" + *camp, amb_prefix);
        if (clau_sola)
            intents.emplace_back(seccio + ":" + *camp, clau);
    }
    intents.emplace_back(seccio, amb_prefix);
    if (clau_sola)
        intents.emplace_back(seccio, clau);
    for (const auto& [s, k] : intents) {
        // The marker as default tells a missing key, which moves on to the next attempt, from one
        // present but blank, which ends the search with an empty value and so hides the more
        // general keys.
        const std::string llegit = GPPS_QL(s, k, MARCA_CLAU_INI_ABSENT, 260, fitxer);
        if (llegit == MARCA_CLAU_INI_ABSENT)
            continue;
        if (EsCadenaEnBlanc(llegit)) {
            valor.clear();
            return 0;
        }
        valor = mante_automatic && EsValorAutomatic(llegit) ? llegit : Complet(DonaAdreca(fitxer), llegit);
        return 0;
    }
    return 1;
}

// Writes to one exact place, with no alternatives, in the form the reader above turns back into a
// full path. Blank and automatic values are kept as given only when mante_automatic is set.
int EscriuCamiClauSeccio(const std::string& valor, const std::string& seccio, const std::string* camp,
                         const char* prefix, const std::string& clau, bool mante_automatic, const std::string& fitxer)
{
    const std::string nom_seccio = camp ? seccio + ":" + *camp : seccio;
    const std::string completa = std::string(prefix ? prefix : "") + clau;
    const bool tal_qual = mante_automatic && (EsCadenaEnBlanc(valor) || EsValorAutomatic(valor));
    EscriuCadenaINI(nom_seccio, completa, tal_qual ? valor : Relatiu(fitxer, valor), fitxer);
    return 0;
}
