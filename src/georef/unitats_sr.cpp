/*
 * Answers which units a reference system uses, which system and units apply by default, and what
 * properties its projection has. Catalogue answers take up to two lookups: the system's own
 * record, then, through its ID_PRJ, the record of its projection. Defaults come from the INI
 * parameter file and are kept in a single shared state object, together with a flag read on first
 * demand. Each catalogue source is loaded before it is consulted.
 */
#include "georef/unitats_sr.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "general/cadenes.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "general/unitats.h"
#include "georef/cataleg_sr.h"

EstatUnitatsSistemaReferencia& UnitatsSistemaReferencia()
{
    // Created at the first call and never freed, so it can still be used by code that runs while
    // the program exits.
    static auto* const unitats = new EstatUnitatsSistemaReferencia;
    return *unitats;
}

namespace {

constexpr size_t MIDA_VALOR = 255;
constexpr size_t MIDA_UNITATS = MAX_UNITATS_SR + 1;
constexpr size_t MIDA_ID_SISTEMA = MAX_ID_SISTEMA_PER_DEFECTE + 1;
// Used only by DonaSistemaReferenciaPerDefecte; LlegeixSistemaReferenciaPerDefecte falls back to
// "plane" and \"pixels\" instead.
inline constexpr const char* SISTEMA_PER_DEFECTE = "UTM-31N-RI/VOR";
inline constexpr const char* UNITATS_PER_DEFECTE = "m";

std::string Retalla(std::string text, size_t n)
{
    if (text.size() > n)
        text.resize(n);
    return text;
}

// atol's reading: leading blanks, an optional sign, digits; 0 for none. Out
// of range values stay at the edge of a 32-bit value.
int32_t LlegeixEnterAtol(const std::string& text)
{
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    // Matters where long has 64 bits. Where it has 32, strtol itself stops at the edge, so
    // "3000000000" gives 2147483647 either way.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

std::string FitxerParametres() { return CamiFitxerParametres ? *CamiFitxerParametres : std::string(); }

// The first of the two lookups: from a system to the identifier of its projection, empty when the
// catalogue gives none.
std::optional<std::string> ProjeccioDelSistema(const std::string& id)
{
    CarregaFontCatalegSistemaReferencia(FONT_GEODES);
    return DonaValorCatalegSistemaReferencia(MIDA_VALOR, "ID_PRJ", id, REGISTRE_UNIC_CATALEG, FONT_GEODES,
                                             std::nullopt, std::nullopt, CATALEG_SISTEMES);
}

}  // namespace

std::string DonaUnitatsSistemaReferencia(const std::optional<std::string>& id,
                                         const std::optional<std::string>& fitxer_rel)
{
    CarregaFontCatalegSistemaReferencia(FONT_GEODES);
    const FontCatalegSistemaReferencia& geodes = CatalegSistemaReferencia().Fonts[FONT_GEODES];
    // An error only when neither copy of the catalogue has a path and the caller names no file of
    // its own; one of the three is enough to go on.
    if (!geodes.CopiaSuite.Cami && !geodes.CopiaUsuari.Cami && !fitxer_rel) {
        const char* fitxer = TaulaFitxersCatalegSistemesReferencia[FONT_GEODES].FitxerFont;
        const std::string noms = FormataCadena("o_%s %s u_%s", fitxer, stb(1, msg::Conjuncio_o).c_str(), fitxer);
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, noms.c_str()));
        return {};
    }
    std::optional<std::string> unitats = DonaValorCatalegSistemaReferencia(
        MIDA_UNITATS, "UNITATS", id, REGISTRE_UNIC_CATALEG, FONT_GEODES, std::nullopt, fitxer_rel, CATALEG_SISTEMES);
    // A blank value counts as missing, so the units of the projection are tried next. If those are
    // missing too, the result is an empty text, without a message.
    if (unitats && !EsCadenaEnBlanc(*unitats))
        return Retalla(*unitats, MAX_UNITATS_SR);
    std::optional<std::string> de_projeccio = DonaUnitatsProjeccioSistemaReferencia(id);
    return de_projeccio ? *de_projeccio : std::string();
}

// Follows the system to its projection and reads the units there. Nothing is returned when either
// lookup fails or no system is given; a value that is present but blank is returned as it is.
std::optional<std::string> DonaUnitatsProjeccioSistemaReferencia(const std::optional<std::string>& id)
{
    if (!id)
        return std::nullopt;
    std::optional<std::string> projeccio = ProjeccioDelSistema(*id);
    if (!projeccio)
        return std::nullopt;
    CarregaFontCatalegSistemaReferencia(FONT_PRJ);
    std::optional<std::string> unitats = DonaValorCatalegSistemaReferencia(
        MIDA_VALOR, "UNITATS", projeccio, REGISTRE_UNIC_CATALEG, FONT_PRJ, std::nullopt, std::nullopt,
        CATALEG_COPIA_SUITE);
    if (!unitats)
        return std::nullopt;
    return Retalla(*unitats, MAX_UNITATS_SR);
}

void LlegeixSistemaReferenciaPerDefecte(const std::optional<std::string>& fitxer)
{
    const std::string nom = fitxer ? *fitxer : FitxerParametres();
    EstatUnitatsSistemaReferencia& e = UnitatsSistemaReferencia();
    // This must be settled before the units, since they may be derived from it.
    e.SistemaReferenciaPerDefecte = LlegeixCadenaINI("Metrica", "RefSystem", "plane", MIDA_ID_SISTEMA, nom);
    const std::string unitats = LlegeixCadenaINI("Metrica", "RefUnits", "", MIDA_VALOR, nom);
    // Without RefUnits the units are looked up from the system just read, and "pixels" is the last
    // resort, so the default units do not end up empty.
    if (unitats.empty()) {
        e.UnitatsPerDefecte = DonaUnitatsSistemaReferencia(e.SistemaReferenciaPerDefecte, std::nullopt);
        if (e.UnitatsPerDefecte.empty())
            e.UnitatsPerDefecte = "pixels";
    } else {
        e.UnitatsPerDefecte = Retalla(unitats, MAX_UNITATS_SR);
    }
    LlegeixUnitatsMesura(nom);
}

// Reads the file on each call and leaves the shared state alone. The two keys fall back
// separately: a file with RefSystem but no RefUnits gives that system with "m", without asking the
// catalogue.
void DonaSistemaReferenciaPerDefecte(std::string& id, std::string& unitats)
{
    if (CamiFitxerParametres) {
        id = LlegeixCadenaINI("Metrica", "RefSystem", SISTEMA_PER_DEFECTE, MIDA_ID_SISTEMA, *CamiFitxerParametres);
        unitats = LlegeixCadenaINI("Metrica", "RefUnits", UNITATS_PER_DEFECTE, MIDA_UNITATS, *CamiFitxerParametres);
    } else {
        id = std::string(SISTEMA_PER_DEFECTE);
        unitats = std::string(UNITATS_PER_DEFECTE);
    }
}

int32_t LlegeixCampsAmbMesuresEllipsoidals()
{
    // A missing key reads as "1", while a text without digits gives 0.
    const std::string text = LlegeixCadenaINI("QSA", "CampsAmbMesuresEllipsoidals", "1", MIDA_VALOR, FitxerParametres());
    const int32_t valor = LlegeixEnterAtol(text);
    UnitatsSistemaReferencia().CampsAmbMesuresEllipsoidals = static_cast<uint8_t>(valor);
    UnitatsSistemaReferencia().CampsAmbMesuresEllipsoidalsLlegit = true;
    return valor;
}

int32_t DonaCampsAmbMesuresEllipsoidals()
{
    // The file is read on first demand only. A later change to it goes unseen until
    // LlegeixCampsAmbMesuresEllipsoidals is called again or the state is reset.
    if (!UnitatsSistemaReferencia().CampsAmbMesuresEllipsoidalsLlegit)
        LlegeixCampsAmbMesuresEllipsoidals();
    return UnitatsSistemaReferencia().CampsAmbMesuresEllipsoidals;
}

int DonaPropietatProjeccio(const std::optional<std::string>& id, int propietat)
{
    // Indexed by the property number; the null entry fills position 0, and the range check below
    // has to come before the table is used.
    static constexpr const char* COLUMNES[] = {nullptr, "CONFORME", "EQUIVALENT", "EQUIDISTAN"};
    if (!id || propietat < PROPIETAT_CONFORME || propietat > PROPIETAT_EQUIDISTANT)
        return PROPIETAT_DESCONEGUDA;
    // Properties belong to the projection, so systems that share one get the same answer.
    std::optional<std::string> projeccio = ProjeccioDelSistema(*id);
    if (!projeccio)
        return PROPIETAT_DESCONEGUDA;
    CarregaFontCatalegSistemaReferencia(FONT_PRJ);
    std::optional<std::string> valor =
        DonaValorCatalegSistemaReferencia(MIDA_VALOR, COLUMNES[propietat], projeccio, REGISTRE_UNIC_CATALEG, FONT_PRJ,
                                          std::nullopt, std::nullopt, CATALEG_COPIA_SUITE);
    if (!valor)
        return PROPIETAT_DESCONEGUDA;
    // The catalogue's number is passed on as read, not reduced to yes or no; text without digits
    // gives 0.
    return LlegeixEnterAtol(*valor);
}

// Assigns into the existing object, so references already taken from UnitatsSistemaReferencia stay
// valid and see the reset values.
void ReiniciaUnitatsSistemaReferencia() { UnitatsSistemaReferencia() = EstatUnitatsSistemaReferencia(); }
