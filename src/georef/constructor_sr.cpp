/*
 * Builds the descriptor of a reference system by reading catalogue cells one at a time through
 * Valor. CreaDescriptorSistemaReferencia finds the system's row, takes from it the projection,
 * units, datum and ellipsoid names, and hands these to CreaDescriptorProjeccio and
 * CreaDescriptorDatum. Parameter values are laid one over another in the same field, so the order
 * of the reads decides which source wins. The initialisation step of the projection comes last,
 * since it receives the whole descriptor. A missing cell travels as an empty optional, which is
 * kept apart from a blank one in several decisions.
 */
#include "georef/constructor_sr.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "base/majuscules.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/nombres.h"
#include "general/stb.h"
#include "general/text.h"
#include "general/unitats.h"
#include "georef/cataleg_sr.h"
#include "georef/datum_sr.h"
#include "georef/geocentriques.h"
#include "georef/projeccions.h"
#include "georef/unitats_sr.h"

namespace {

// Size limit given to each catalogue read; the compound section name built in
// CreaDescriptorSistemaReferencia is cut to one less, 254.
constexpr size_t MIDA_VALOR = 255;
// Projections are found in prj.dbf and parprj.dbf as the registry finds them,
// whatever the case an ID_PRJ is written in ("uTm" is UTM).
constexpr uint32_t CATALEG_SUITE_I_REL = CATALEG_COPIA_SUITE | CATALEG_SENSE_MAJUSCULES;
// Unlike the set above, this one asks for the user's copy as well and does not ask for case to be
// ignored, so valprj keys are looked up as written.
constexpr uint32_t CATALEG_EXACTE = CATALEG_COPIA_SUITE | CATALEG_COPIA_USUARI;
// With neither copy asked for, only the REL file can answer. It serves to find out which
// identifier the REL file itself names when the caller gave none.
constexpr uint32_t CATALEG_NOMES_REL = 0;

// Fixes the arguments that do not change between reads, so the calls differ only in source, field,
// key, flags and record. Without a record number it asks for the single record of the key.
std::optional<std::string> Valor(int font, const char* camp, const std::optional<std::string>& id,
                                 const std::optional<std::string>& fitxer_rel, uint32_t indicadors,
                                 int32_t registre = REGISTRE_UNIC_CATALEG)
{
    return DonaValorCatalegSistemaReferencia(MIDA_VALOR, camp, id, registre, font, std::nullopt, fitxer_rel,
                                             indicadors);
}

// Cuts to n bytes at most; a shorter text comes back unchanged. Identifiers and units pass through
// here to keep within the descriptor's limits.
std::string Retalla(std::string text, size_t n)
{
    if (text.size() > n)
        text.resize(n);
    return text;
}

// A missing cell and a blank one count alike here. Code that must tell them apart tests the
// optional directly.
bool EnBlanc(const std::optional<std::string>& v) { return !v || EsCadenaEnBlanc(*v); }

// Sets a text and its STB index together. The index is zeroed first, so a missing value leaves no
// text and index 0 instead of what was there before.
void PosaTextSTB(const std::optional<std::string>& valor, std::optional<std::string>& text, int16_t& stb)
{
    stb = 0;
    if (valor)
        text = DuplicaTextSTB(*valor, &stb);
    else
        text.reset();
}

// A logical cell of the catalogue: true when its first character is 1, O, S,
// T or Y in either case.
bool ValorLogicCella(const std::optional<std::string>& v)
{
    if (!v || v->empty())
        return false;
    // Only the first character decides: "Si" and "True" are true, while "No", "0" and a text
    // starting with a space are false.
    switch ((*v)[0]) {
    case '1': case 'O': case 'o': case 'S': case 's': case 'T': case 't': case 'Y': case 'y':
        return true;
    default:
        return false;
    }
}

void MissatgeParametreTaula(unsigned missatge, const std::string& parametre, const char* taula)
{
    MostraMissatgeError(FormataStb(missatge, parametre.c_str(), taula) + "\n" +
                        FormataStb(msg::Verifiqueu_versio_taula_s, taula));
}

// Chooses the unit conversion steps from the two unit texts, which must already be filled. The
// factor starts at 1, so if either text is blank no conversion is asked for and the identity steps
// are set.
void PassosUnitats(DescriptorProjeccio& p)
{
    double factor = 1;
    if (!EsCadenaEnBlanc(p.UnitatsSistema) && !EsCadenaEnBlanc(p.UnitatsProjeccio))
        DonaFactorConversioLongitud(p.UnitatsSistema, factor, p.UnitatsProjeccio);
    // A factor within float tolerance of 1 is stored as exactly 1 with identity steps, so equal
    // units bring no rounding. Otherwise both directions are stored: a factor of 1000 gives an
    // inverse of 0.001.
    if (!SonDiferentsAmbToleranciaFloat(factor, 1)) {
        p.FactorUnitats = 1;
        p.FactorUnitatsInvers = 1;
        p.PasUnitatsAMetres = PasIdentitat;
        p.PasMetresAUnitats = PasIdentitat;
        return;
    }
    p.FactorUnitats = factor;
    p.FactorUnitatsInvers = 1 / factor;
    p.PasUnitatsAMetres = PasEscalaFactorUnitats;
    p.PasMetresAUnitats = PasEscalaFactorUnitatsInvers;
}

// Packs the projection's properties in one word: three codes, each shifted to its own place, and
// two flags. No REL file is passed, so these come from the catalogue alone. A missing cell is
// coded as an empty text.
uint32_t Propietats(const std::string& id_prj)
{
    const std::optional<std::string> id = id_prj;
    auto codi = [&](const char* camp) { return CodiPropietatDeColumna(Valor(FONT_PRJ, camp, id, std::nullopt, CATALEG_SUITE_I_REL).value_or("")); };
    uint32_t p = codi("EQUIVALENT") << DESPLACAMENT_PROPIETAT_EQUIVALENT;
    p |= codi("EQUIDISTAN") << DESPLACAMENT_PROPIETAT_EQUIDISTANT;
    p |= codi("CONFORME") << DESPLACAMENT_PROPIETAT_CONFORME;
    if (ValorLogicCella(Valor(FONT_PRJ, "ESFERICA", id, std::nullopt, CATALEG_SUITE_I_REL)))
        p |= PROPIETAT_ESFERICA;
    if (ValorLogicCella(Valor(FONT_PRJ, "ELLIPSDAL", id, std::nullopt, CATALEG_SUITE_I_REL)))
        p |= PROPIETAT_ELLIPSOIDAL;
    return p;
}

}  // namespace

// Zero, negative zero included, gives 1, so the result is never 0 and can be used as a factor. A
// NaN fails the comparison and gives -1.
int32_t DonaSigne(double x) { return x >= 0 ? 1 : -1; }

// valor is written only on success. CreaDescriptorProjeccio relies on this to lay sources over
// each other: a text that cannot be read leaves the value of the previous source in place.
int LlegeixValorParametreProjeccio(double& valor, const std::string& text, const std::string& projeccio,
                                   const std::string& parametre)
{
    if (IgualsSenseMajusculesASCII(projeccio, "UTM")) {
        if (IgualsSenseMajusculesASCII(parametre, "hemisphere")) {
            if (IgualsSenseMajusculesASCII(text, "N"))
                valor = 0;
            else if (IgualsSenseMajusculesASCII(text, "S"))
                valor = 1;
            else if (IgualsSenseMajusculesASCII(text, "auto"))
                valor = -INFINITY;
            else {
                MostraMissatgeError(FormataStb(msg::Parametre_incorrecte, "hemisphere"));
                return 1;
            }
            return 0;
        }
        if (IgualsSenseMajusculesASCII(parametre, "zone")) {
            if (IgualsSenseMajusculesASCII(text, "auto")) {
                // Minus infinity marks "auto". It cannot be confused with a value read from a
                // number, since the range test here and the finite test below both refuse
                // infinities.
                valor = -INFINITY;
                return 0;
            }
            double v = 0;
            // The range test also refuses "nan" and "inf". Reading stops at the first character
            // that does not fit, so "31N" gives 31; "0" and "61" are refused. Fractions are not
            // rounded.
            if (std::sscanf(text.c_str(), "%lf", &v) == 1 && v > 0 && v <= 60) {
                valor = v;
                return 0;
            }
            MostraMissatgeError(FormataStb(msg::Parametre_incorrecte, "zone"));
            return 1;
        }
    }
    // Other parameters, including those of UTM that are neither hemisphere nor zone, are read
    // here. "12.5abc" gives 12.5; "abc" returns 1 without a message.
    double v = 0;
    // "nan" and "inf" read as numbers too, but no coordinate survives them:
    // such a text gives no value, as one that does not read.
    if (std::sscanf(text.c_str(), "%lf", &v) != 1 || !std::isfinite(v))
        return 1;
    valor = v;
    return 0;
}

int CreaDescriptorProjeccio(DescriptorProjeccio& projeccio, const std::optional<std::string>& id_prj,
                            const std::optional<std::string>& id_valprj, const std::optional<std::string>& fitxer_rel,
                            const std::optional<std::string>& unitats_sistema)
{
    // Starts from a fresh descriptor, so nothing of an earlier projection survives, whichever way
    // the function returns. Anything the caller wants to set must be set after this call.
    projeccio = DescriptorProjeccio();
    if (EnBlanc(id_prj)) {
        MostraMissatgeError(FormataStb(msg::Projeccio_s_no_suportada, " "));
        return 1;
    }
    projeccio.ID_PRJ = Retalla(*id_prj, MAX_ID_CATALEG_SR);
    const std::optional<std::string> id = projeccio.ID_PRJ;
    CarregaFontCatalegSistemaReferencia(FONT_PRJ);
    OperacioNombreParametresProjeccio nombre = nullptr;
    OperacioParametreProjeccio parametre = nullptr;
    // Sets the projection's functions in the descriptor and hands back two more: one that counts
    // its parameters and one that gives the name and default of each.
    if (AssignaFuncionsProjeccio(projeccio, &nombre, &parametre) != 0) {
        MostraMissatgeError(FormataStb(msg::Projeccio_s_no_suportada, projeccio.ID_PRJ.c_str()));
        return 1;
    }
    PosaTextSTB(Valor(FONT_PRJ, "DESC_PRJ", id, fitxer_rel, CATALEG_SUITE_I_REL), projeccio.DESC_PRJ,
                projeccio.STB_DESC_PRJ);
    projeccio.UnitatsProjeccio =
        Retalla(Valor(FONT_PRJ, "UNITATS", id, fitxer_rel, CATALEG_SUITE_I_REL).value_or(""), MAX_UNITATS_DESCRIPTOR_SR);
    projeccio.UnitatsSistema = Retalla(unitats_sistema.value_or(""), MAX_UNITATS_DESCRIPTOR_SR);
    // Must come after both unit texts are stored, as the steps are chosen from them.
    PassosUnitats(projeccio);
    projeccio.Propietats = Propietats(projeccio.ID_PRJ);

    // A projection without parameters ends here with success, before the valprj section is looked
    // at, so ID_VALPRJ, descriptor and SRC keep their initial state.
    const int32_t n = nombre ? nombre() : 0;
    if (n <= 0)
        return 0;
    try {
        projeccio.Parametres.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        // Lack of memory is told but not returned as an error: the projection stays usable in
        // form, with an empty list and NombreParametres still 0.
        MostraMissatgeSenseMemoria();
        projeccio.Parametres.clear();
        return 0;
    }
    // Set only after the resize succeeded, so the count and the size of the vector agree.
    projeccio.NombreParametres = static_cast<uint32_t>(n);
    CarregaFontCatalegSistemaReferencia(FONT_PARPRJ);
    for (int32_t i = 0; i < n; ++i) {
        ParametreProjeccio& p = projeccio.Parametres[static_cast<size_t>(i)];
        // Writes the projection's own default in Valor and returns the name; this is the lowest
        // layer of the value.
        const char* nom = parametre(&p.Valor, i);
        p.ID_PARPRJ = Retalla(nom ? nom : "", MAX_ID_CATALEG_SR);
        // -1 marks a parameter not yet seen in the table. A matching row replaces it, and the loop
        // after the reading reports those that still have it.
        p.STB_DESCPARPRJ = -1;
    }
    const char* taula_parprj = TaulaFitxersCatalegSistemesReferencia[FONT_PARPRJ].FitxerFont;
    // Walks the rows of this projection by record index until one gives no name. Rows are matched
    // to parameters by name, so their order in the table does not matter.
    for (int32_t r = 0;; ++r) {
        const std::optional<std::string> nom_parametre = Valor(FONT_PARPRJ, "ID_PARPRJ", id, fitxer_rel, CATALEG_SUITE_I_REL, r);
        if (!nom_parametre)
            break;
        ParametreProjeccio* trobat = nullptr;
        // The projection key ignores case, but the parameter name must match exactly.
        for (ParametreProjeccio& p : projeccio.Parametres)
            if (p.ID_PARPRJ == *nom_parametre) {
                trobat = &p;
                break;
            }
        if (trobat) {
            ParametreProjeccio& p = *trobat;
            p.STB_DESCPARPRJ = 0;
            PosaTextSTB(Valor(FONT_PARPRJ, "DESCPARPRJ", id, fitxer_rel, CATALEG_SUITE_I_REL, r), p.DESCPARPRJ,
                        p.STB_DESCPARPRJ);
            // A blank cell gives no value.
            const std::optional<std::string> defecte = Valor(FONT_PARPRJ, "VALOR_DEF", id, fitxer_rel, CATALEG_SUITE_I_REL, r);
            // The result is not checked: a default that cannot be read leaves the one the
            // projection gave.
            if (!EnBlanc(defecte))
                LlegeixValorParametreProjeccio(p.Valor, *defecte, projeccio.ID_PRJ, p.ID_PARPRJ);
            p.UNITATS = Retalla(Valor(FONT_PARPRJ, "UNITATS", id, fitxer_rel, CATALEG_SUITE_I_REL, r).value_or(""),
                                MAX_UNITATS_DESCRIPTOR_SR);
            p.N_ISO19115 = Valor(FONT_PARPRJ, "N_ISO19115", id, fitxer_rel, CATALEG_SUITE_I_REL, r);
        } else {
            // A row the projection does not know is reported and skipped; the remaining rows are
            // still read.
            MissatgeParametreTaula(msg::Parametre_s_taula_s_no_codificat, *nom_parametre, taula_parprj);
        }
        // A REL key answers every record index alike: the list ends with
        // the first value that only the REL file gives.
        if (!Valor(FONT_PARPRJ, "ID_PARPRJ", id, std::nullopt, CATALEG_COPIA_SUITE | CATALEG_SENSE_MAJUSCULES, r))
            break;
    }
    for (const ParametreProjeccio& p : projeccio.Parametres)
        if (p.STB_DESCPARPRJ == -1)
            MissatgeParametreTaula(msg::Parametre_s_codificat_no_a_taula_s, p.ID_PARPRJ, taula_parprj);

    std::optional<std::string> seccio;
    // A section given by the caller wins even when blank; the REL file is asked for its own only
    // when none was given.
    if (id_valprj)
        seccio = Retalla(*id_valprj, MAX_ID_VALPRJ);
    else if (std::optional<std::string> v = Valor(FONT_VALPRJ, "ID_VALPRJ", std::nullopt, fitxer_rel, CATALEG_NOMES_REL))
        seccio = Retalla(*v, MAX_ID_VALPRJ);
    // Without a section there is nothing to look up in the catalogue, but a REL file may still
    // hold values, so reading goes on when there is one.
    if (EnBlanc(seccio) && !fitxer_rel)
        return 0;
    projeccio.ID_VALPRJ = seccio.value_or("");
    CarregaFontCatalegSistemaReferencia(FONT_VALPRJ);
    PosaTextSTB(Valor(FONT_VALPRJ, "descriptor", seccio, fitxer_rel, CATALEG_EXACTE), projeccio.descriptor,
                projeccio.STB_descriptor);
    projeccio.SRC = Valor(FONT_VALPRJ, "SRC", seccio, fitxer_rel, CATALEG_EXACTE);
    // The parameter's name is the field name in the section. Values found here are the last layer
    // and replace the defaults; a parameter without an entry keeps what it had.
    for (ParametreProjeccio& p : projeccio.Parametres)
        if (std::optional<std::string> v = Valor(FONT_VALPRJ, p.ID_PARPRJ.c_str(), seccio, fitxer_rel, CATALEG_EXACTE))
            LlegeixValorParametreProjeccio(p.Valor, *v, projeccio.ID_PRJ, p.ID_PARPRJ);
    return 0;
}

// Returns null when memory, sources or the projection name are lacking. informa silences only the
// messages shown directly here; those of CreaDescriptorProjeccio appear in either case.
std::unique_ptr<DescriptorSistemaReferencia> CreaDescriptorSistemaReferencia(const std::optional<std::string>& id_donat,
                                                                             const Envolupant* ambit,
                                                                             const std::optional<std::string>& fitxer_rel,
                                                                             int informa)
{
    std::unique_ptr<DescriptorSistemaReferencia> d;
    try {
        d = std::make_unique<DescriptorSistemaReferencia>();
    } catch (const std::bad_alloc&) {
        if (informa)
            MostraMissatgeSenseMemoria();
        return nullptr;
    }
    std::optional<std::string> id;
    if (id_donat)
        id = Retalla(*id_donat, MAX_ID_CATALEG_SR);
    else if (std::optional<std::string> v = Valor(FONT_GEODES, "ID_GEODES", std::nullopt, fitxer_rel, CATALEG_NOMES_REL))
        id = Retalla(*v, MAX_ID_CATALEG_SR);
    d->ID_GEODES = id.value_or("");

    CarregaFontCatalegSistemaReferencia(FONT_GEODES);
    const FontCatalegSistemaReferencia& geodes = CatalegSistemaReferencia().Fonts[FONT_GEODES];
    // One source is enough: either copy of the table or a REL file. The copies are examined only
    // after the load above.
    if (!geodes.CopiaSuite.Cami && !geodes.CopiaUsuari.Cami && !fitxer_rel) {
        if (informa) {
            const char* fitxer = TaulaFitxersCatalegSistemesReferencia[FONT_GEODES].FitxerFont;
            const std::string noms = FormataCadena("o_%s %s u_%s", fitxer, stb(1, msg::Conjuncio_o).c_str(), fitxer);
            MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, noms.c_str()));
        }
        return nullptr;
    }
    PosaTextSTB(Valor(FONT_GEODES, "DESCGEODES", id, fitxer_rel, CATALEG_SISTEMES), d->DESCGEODES, d->STB_DESCGEODES);
    const std::optional<std::string> id_prj = Valor(FONT_GEODES, "ID_PRJ", id, fitxer_rel, CATALEG_SISTEMES);
    if (EnBlanc(id_prj)) {
        // A system no source holds is told as such, not as a projection.
        if (informa) {
            // With no identifier at all there is no system name to call unknown, so the message is
            // the one about the projection.
            const bool conegut = !id || Valor(FONT_GEODES, "ID_GEODES", id, fitxer_rel, CATALEG_SISTEMES);
            MostraMissatgeError(FormataStb(conegut ? msg::Projeccio_s_no_suportada : msg::Sistema_referencia_desconegut_s,
                                           d->ID_GEODES.c_str()));
        }
        return nullptr;
    }
    std::string unitats;
    const std::optional<std::string> unitats_sistema = Valor(FONT_GEODES, "UNITATS", id, fitxer_rel, CATALEG_SISTEMES);
    // The system's own units come first; a missing or blank cell falls back to the units of its
    // projection.
    if (!EnBlanc(unitats_sistema))
        unitats = *unitats_sistema;
    else if (std::optional<std::string> u = DonaUnitatsProjeccioSistemaReferencia(id))
        unitats = *u;
    unitats = Retalla(unitats, MAX_UNITATS_DESCRIPTOR_SR);

    std::optional<std::string> seccio = Valor(FONT_GEODES, "ID_VALPRJ", id, fitxer_rel, CATALEG_SISTEMES);
    // Sections are named by projection and value set: "UTM" with "31N" looks for "UTM:31N". A
    // missing or blank cell is passed on without the prefix.
    if (seccio && !EsCadenaEnBlanc(*seccio))
        seccio = Retalla(*id_prj + ":" + *seccio, MIDA_VALOR - 1);
    // The result is not checked: with an unknown projection the datum and ellipsoid are still
    // filled and the descriptor is returned.
    CreaDescriptorProjeccio(d->Projeccio, id_prj, seccio, fitxer_rel, unitats);

    const std::optional<std::string> id_datum = Valor(FONT_GEODES, "ID_DATUM", id, fitxer_rel, CATALEG_SISTEMES);
    const std::optional<std::string> id_ell_alt = Valor(FONT_GEODES, "ID_ELL_ALT", id, fitxer_rel, CATALEG_SISTEMES);
    CreaDescriptorDatum(d->Datum, d->Elipsoide, id_datum, id_ell_alt, fitxer_rel);

    // Has to follow CreaDescriptorProjeccio, which resets the whole projection and would erase the
    // area.
    d->Projeccio.AmbitProjeccio = ambit ? *ambit : Envolupant();
    // Runs last because it is given the complete descriptor, with parameters, area, datum and
    // ellipsoid in place. The pointer is empty when no functions were assigned.
    if (d->Projeccio.InicialitzaProjeccio)
        d->Projeccio.InicialitzaProjeccio(*d);
    return d;
}
