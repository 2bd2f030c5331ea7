/*
 * Fills ellipsoid and datum records from catalogue values, read one text field at a time and
 * turned into numbers here. The datum builder reads the shift values first, follows the group id
 * found with them to the group's description and ellipsoid, builds the ellipsoids, and at the end
 * picks the step functions that a transformation chain will call. The order matters: the shift
 * steps depend on the values just read, and the geocentric steps on the finished ellipsoid.
 */
#include "georef/datum_sr.h"

#include <cmath>
#include <cstdio>

#include "base/majuscules.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "georef/cataleg_sr.h"
#include "georef/geocentriques.h"

namespace {

constexpr size_t MIDA_VALOR = 255;
constexpr uint32_t CATALEG_EXACTE = CATALEG_COPIA_SUITE | CATALEG_COPIA_USUARI;
constexpr double SEGONS_A_GRAUS = 0.0002777777777777778;
constexpr double GRAUS_A_RADIANS_DATUM = 0.017453292519943295;
// The ellipsoid a record without SMAJORAXIS takes: International 1924.
constexpr double A_PER_DEFECTE = 6378388.0;
constexpr double RF_PER_DEFECTE = 297;

// An empty result means that no value was found. Callers pass no id when the REL file itself has
// to tell which record is meant.
std::optional<std::string> Valor(int font, const char* camp, const std::optional<std::string>& id,
                                 const std::optional<std::string>& fitxer_rel, uint32_t indicadors)
{
    return DonaValorCatalegSistemaReferencia(MIDA_VALOR, camp, id, REGISTRE_UNIC_CATALEG, font, std::nullopt,
                                             fitxer_rel, indicadors);
}

// "%lf" from the start of the text; false when nothing was read.
bool LlegeixReal(const std::optional<std::string>& text, double& valor)
{
    double v = 0;
    if (!text || std::sscanf(text->c_str(), "%lf", &v) != 1)
        return false;
    // Stored just after a successful read, so a missing or unreadable text leaves the caller's
    // default in place. Text after the number is ignored: "12.5 m" gives 12.5.
    valor = v;
    return true;
}

std::string Retalla(std::string text, size_t n)
{
    if (text.size() > n)
        text.resize(n);
    return text;
}

// A catalogue text with its message number, none when the source lacks it.
void PosaTextSTB(const std::optional<std::string>& valor, std::optional<std::string>& text, int16_t& stb)
{
    // The number goes back to 0 first, so that an absent text keeps no message number from an
    // earlier value.
    stb = 0;
    if (valor)
        text = DuplicaTextSTB(*valor, &stb);
    else
        text.reset();
}

// Fills one direction of the shift. The prefixes pick the columns: "R_" and "RS_" read R_DELTA_X
// and RS_DELTA_X, where "" and "S_" read DELTA_X and S_DELTA_X. The values stay in arc seconds and
// ppm here, since TriaPasCanviDatum converts them later.
void LlegeixParametresCanviDatum(ParametresCanviDatum& p, const char* prefix, const char* prefix_s,
                                 const std::optional<std::string>& id, const std::optional<std::string>& fitxer_rel)
{
    // Pointers and column names pair up by index, so a change in one list needs the same change in
    // the other and in the loop's count.
    double* const valors[] = {&p.DELTA_X, &p.DELTA_Y, &p.DELTA_Z, &p.OMEGA, &p.FI, &p.KAPPA, &p.ESCALAT};
    const char* const camps[] = {"DELTA_X", "DELTA_Y", "DELTA_Z", "OMEGA", "FI", "KAPPA", "ESCALAT"};
    for (size_t i = 0; i < 7; ++i) {
        *valors[i] = 0;
        LlegeixReal(Valor(FONT_PARDTM, (std::string(prefix) + camps[i]).c_str(), id, fitxer_rel, CATALEG_EXACTE),
                    *valors[i]);
    }
    double* const desviacions[] = {&p.S_DELTA_X, &p.S_DELTA_Y, &p.S_DELTA_Z};
    const char* const camps_s[] = {"DELTA_X", "DELTA_Y", "DELTA_Z"};
    // A deviation without a value stays at 1e300, which stands for not given, whereas a missing
    // shift counts as 0.
    for (size_t i = 0; i < 3; ++i) {
        *desviacions[i] = 1e300;
        LlegeixReal(Valor(FONT_PARDTM, (std::string(prefix_s) + camps_s[i]).c_str(), id, fitxer_rel, CATALEG_EXACTE),
                    *desviacions[i]);
    }
}

}  // namespace

int CreaDescriptorElipsoide(DescriptorElipsoide& elipsoide, const std::optional<std::string>& id_ellip,
                            const std::optional<std::string>& fitxer_rel, uint32_t indicadors)
{
    elipsoide = DescriptorElipsoide();
    std::optional<std::string> id;
    if (id_ellip)
        id = Retalla(*id_ellip, MAX_ID_CATALEG_SR);
    else if (std::optional<std::string> v = Valor(FONT_ELLIP, "ID_ELLIP", std::nullopt, fitxer_rel, indicadors))
        id = Retalla(*v, MAX_ID_CATALEG_SR);
    CarregaFontCatalegSistemaReferencia(FONT_ELLIP);
    // Added after the id has been looked up: that search runs with the caller's flags alone, while
    // the record's fields are read with the copies' bits too.
    indicadors |= CATALEG_COPIA_SUITE | CATALEG_COPIA_USUARI;
    // Reading the id back by itself is the test that some source holds the record.
    if (!id || !Valor(FONT_ELLIP, "ID_ELLIP", id, fitxer_rel, indicadors)) {
        // The ellipsoid asked for is named: the user has to find it.
        const char* taula = TaulaFitxersCatalegSistemesReferencia[FONT_ELLIP].FitxerFont;
        const std::string primer =
            id && !EsCadenaEnBlanc(*id)
                ? FormataStb(msg::Cataleg_no_coneix_elipsoide_s_taula_s, id->c_str(), taula)
                : FormataStb(msg::Parametre_s_codificat_no_a_taula_s, stb(1, msg::Id_ellipsoide).c_str(), taula);
        MostraMissatgeError(primer + "\n" + FormataStb(msg::Verifiqueu_versio_taula_s, taula));
        return 1;
    }
    elipsoide.ID_ELLIP = *id;
    PosaTextSTB(Valor(FONT_ELLIP, "DESC_ELLIP", id, fitxer_rel, indicadors), elipsoide.DESC_ELLIP,
                elipsoide.STB_DESC_ELLIP);
    double a = 0, rf = 0;
    // The defaults go in as a pair. A record with SMAJORAXIS but no readable RECFLATT is a sphere
    // of radius a, while one without SMAJORAXIS takes both defaults, even if it has a RECFLATT.
    if (LlegeixReal(Valor(FONT_ELLIP, "SMAJORAXIS", id, fitxer_rel, indicadors), a)) {
        if (!LlegeixReal(Valor(FONT_ELLIP, "RECFLATT", id, fitxer_rel, indicadors), rf))
            rf = 0;
    } else {
        a = A_PER_DEFECTE;
        rf = RF_PER_DEFECTE;
    }
    // A polar semi-axis that is not positive is no ellipsoid: refused as one
    // no source holds (a stays 0).
    if (ComprovaSemieixPolar(*id, a, rf) != 0) {
        elipsoide = DescriptorElipsoide();
        return 1;
    }
    elipsoide.SMAJORAXIS = a;
    elipsoide.RECFLATT = rf;
    elipsoide.SRC = Valor(FONT_ELLIP, "SRC", id, fitxer_rel, indicadors);
    // For a sphere the flattening and the eccentricities keep the 0 of the cleared record. Leaving
    // here also keeps the divisions by rf below from meeting a zero.
    if (rf == 0) {
        elipsoide.SemieixMenor = a;
        return 0;
    }
    // With a = 6378388 and rf = 297, b is about 6356911.946, e2 about 0.00672267 and the
    // flattening about 0.003367.
    const double b = a - a / rf;
    const double e2 = (a * a - b * b) / (a * a);
    elipsoide.SemieixMenor = b;
    elipsoide.Excentricitat2 = e2;
    // The divisor is b squared over a squared, which is above 0 because the polar semi-axis has
    // been checked already.
    elipsoide.SegonaExcentricitat2 = e2 / (1 - e2);
    elipsoide.Aplanament = 1 / rf;
    elipsoide.Excentricitat = std::sqrt(e2);
    elipsoide.Excentricitat4 = e2 * e2;
    elipsoide.Excentricitat6 = e2 * elipsoide.Excentricitat4;
    elipsoide.Excentricitat8 = elipsoide.Excentricitat4 * elipsoide.Excentricitat4;
    return 0;
}

int CreaDescriptorDatum(DescriptorDatum& datum, DescriptorElipsoide& elipsoide_sistema,
                        const std::optional<std::string>& id_datum, const std::optional<std::string>& id_ell_alt,
                        const std::optional<std::string>& fitxer_rel)
{
    datum = DescriptorDatum();
    std::optional<std::string> id;
    if (id_datum)
        id = Retalla(*id_datum, MAX_ID_CATALEG_SR);
    else if (std::optional<std::string> v = Valor(FONT_PARDTM, "ID_DATUM", std::nullopt, fitxer_rel, 0))
        id = Retalla(*v, MAX_ID_CATALEG_SR);
    // Without an id the name is left empty, and the pardtm lookups below run with no id.
    datum.ID_DATUM = id.value_or("");

    CarregaFontCatalegSistemaReferencia(FONT_PARDTM);
    PosaTextSTB(Valor(FONT_PARDTM, "LLOCS", id, fitxer_rel, CATALEG_EXACTE), datum.LLOCS, datum.STB_LLOCS);
    LlegeixParametresCanviDatum(datum.ParametresDirectes, "", "S_", id, fitxer_rel);
    LlegeixParametresCanviDatum(datum.ParametresInversos, "R_", "RS_", id, fitxer_rel);
    if (std::optional<std::string> n = Valor(FONT_PARDTM, "N_SAT", id, fitxer_rel, CATALEG_EXACTE)) {
        unsigned long n_sat = 0;
        if (std::sscanf(n->c_str(), "%lu", &n_sat) == 1)
            datum.N_SAT = static_cast<uint32_t>(n_sat);
    }
    datum.SRC = Valor(FONT_PARDTM, "SRC", id, fitxer_rel, CATALEG_EXACTE);
    std::optional<std::string> grup = Valor(FONT_PARDTM, "ID_GRUP", id, fitxer_rel, CATALEG_EXACTE);
    if (grup)
        datum.ID_GRUP = Retalla(*grup, MAX_ID_CATALEG_SR);

    CarregaFontCatalegSistemaReferencia(FONT_DATUM);
    // A group that was not found is passed on as no id, not as an empty one.
    const std::optional<std::string> id_grup = grup ? std::optional<std::string>(datum.ID_GRUP) : std::nullopt;
    PosaTextSTB(Valor(FONT_DATUM, "DESC_DATUM", id_grup, fitxer_rel, CATALEG_EXACTE), datum.DESC_DATUM,
                datum.STB_DESC_DATUM);

    const std::optional<std::string> elipsoide_grup = Valor(FONT_DATUM, "ID_ELLIP", id_grup, fitxer_rel, CATALEG_EXACTE);
    // A blank alternative counts as none. Then one ellipsoid is built and datum.Elipsoide stays
    // empty, which is how ElipsoideDatum knows that it has to give the system's.
    if (!id_ell_alt || EsCadenaEnBlanc(*id_ell_alt)) {
        CreaDescriptorElipsoide(elipsoide_sistema, elipsoide_grup, fitxer_rel, 0);
    } else {
        CreaDescriptorElipsoide(elipsoide_sistema, id_ell_alt, fitxer_rel, CATALEG_ELLIPSOIDE_ALT);
        datum.Elipsoide.emplace();
        CreaDescriptorElipsoide(*datum.Elipsoide, elipsoide_grup, fitxer_rel, 0);
    }

    // Both sets must be complete by now and go through here once each, since the choice can
    // convert them in place.
    TriaPasCanviDatum(datum.ParametresDirectes, datum.ID_DATUM, datum.PasCanviDatum, CANVI_DATUM_DIRECTE);
    TriaPasCanviDatum(datum.ParametresInversos, datum.ID_DATUM, datum.PasCanviDatumInvers, CANVI_DATUM_INVERS);

    // The same choice as ElipsoideDatum makes, repeated because there is no whole descriptor to
    // hand it here.
    const DescriptorElipsoide& el = datum.Elipsoide ? *datum.Elipsoide : elipsoide_sistema;
    if (el.RECFLATT != 0) {
        datum.PasGeodesiquesAGeocentriques = PasGeodesiquesAGeocentriquesElipsoide;
        datum.PasGeocentriquesAGeodesiques = PasGeocentriquesAGeodesiquesElipsoide;
    } else {
        datum.PasGeodesiquesAGeocentriques = PasGeodesiquesAGeocentriquesEsfera;
        datum.PasGeocentriquesAGeodesiques = PasGeocentriquesAGeodesiquesEsfera;
    }
    return 0;
}

int TriaPasCanviDatum(ParametresCanviDatum& p, const std::string& id_datum, OperacioPas& pas, int sentit)
{
    if (IgualsSenseMajusculesASCII(id_datum, "WGS 1984")) {
        pas = PasIdentitat;
        return 0;
    }
    // The values stay as read, so ESCALAT is 0 in this case and not the neutral factor 1. Code
    // that reads it has to tell the two cases apart.
    if (p.OMEGA == 0 && p.FI == 0 && p.KAPPA == 0 && p.ESCALAT == 0) {
        pas = sentit == CANVI_DATUM_DIRECTE ? PasCanviDatum3Parametres : PasCanviDatum3ParametresInvers;
        return 0;
    }
    // One arc second becomes about 4.848e-6 radians and 2.5 ppm the factor 1.0000025; a scale of 0
    // beside some rotation gives exactly 1. A second call on the same record would convert the
    // converted values again.
    p.OMEGA = p.OMEGA * SEGONS_A_GRAUS * GRAUS_A_RADIANS_DATUM;
    p.FI = p.FI * SEGONS_A_GRAUS * GRAUS_A_RADIANS_DATUM;
    p.KAPPA = p.KAPPA * SEGONS_A_GRAUS * GRAUS_A_RADIANS_DATUM;
    p.ESCALAT = p.ESCALAT * 1e-6 + 1;
    pas = sentit == CANVI_DATUM_DIRECTE ? PasCanviDatum7Parametres : PasCanviDatum7ParametresInvers;
    return 0;
}

void CompletaElipsoide(double& a, double& b, double& rf)
{
    // A given rf takes precedence and overwrites b: a = 6378388 and rf = 297 give b near
    // 6356911.946.
    if (rf != 0) {
        b = a - a / rf;
    } else if (b != 0) {
        // rf holds the flattening itself for a moment and is then inverted, unless it is 0: b
        // equal to a is a sphere, whose rf has to stay 0.
        rf = (a - b) / a;
        if (rf != 0)
            rf = 1 / rf;
    } else {
        b = a;
        rf = 0;
    }
}

int ComprovaSemieixPolar(const std::string& nom, double a, double rf)
{
    // An rf of 0 must not be divided by, so b is then a itself. With rf = 1 b comes to 0 and with
    // rf = 0.5 to -a, both refused.
    if (SemieixosPositius(a, rf != 0 ? a - a / rf : a))
        return 0;
    MostraMissatgeError(FormataStb(msg::Elipsoide_s_semieix_polar_no_positiu, nom.c_str(),
                                   FormataCadena("%.15g", a).c_str(), FormataCadena("%.15g", rf).c_str()));
    return 1;
}
