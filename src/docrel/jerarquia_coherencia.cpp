// The extent of a merged record: the envelope is taken level by level, and
// each envelope must lie inside those of the levels above it (a warning
// names the levels and their RELs when it does not).
#include "base/cami.h"
#include "docrel/jerarquia_intern.h"
#include "docrel/mdjerarq.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

// Stands for "no side sticks out beyond the tolerance". ComprovaContingut stays silent only if
// EsRealPosat rejects this value, so the two must change together.
constexpr double EXCES_NUL = -1e300;

// One set side is enough to count as an envelope. A level with a partial envelope therefore wins
// over the levels above it, and its unset sides are not filled in from them.
bool TeEnvolupant(const MetaDadesCapa* md)
{
    if (!md)
        return false;
    const Envolupant& e = md->Extensio.Env;
    return EsRealPosat(e.MinX) || EsRealPosat(e.MaxX) || EsRealPosat(e.MinY) || EsRealPosat(e.MaxY);
}

std::string NomNivell(uint16_t nivell) { return stb(0, nivell); }

std::string NomHeretat(uint16_t nivell, uint16_t de)
{
    return NomNivell(nivell) + " " + FormataStb(msg::Heretat_de_s, NomNivell(de).c_str());
}

// Warns when the inner envelope sticks out of the outer level's; rel_interior
// empty when the inner envelope has no REL of its own.
void ComprovaContingut(const std::string& interior, const std::string& rel_interior, const MetaDadesCapa* exterior,
                       uint16_t nom_exterior, const std::string& rel_exterior, const Envolupant& env,
                       double tolerancia)
{
    if (!exterior)
        return;
    const double d = DonaExcesEnvolupant(&exterior->Extensio.Env, &env, tolerancia);
    if (!EsRealPosat(d))
        return;
    std::string valor = FormataCadena("%.4f", d);
    TreuZerosDecimalsFinals(valor);
    std::string text =
        FormataStb(msg::Envolupant_s_no_continguda_en_s, interior.c_str(), NomNivell(nom_exterior).c_str());
    if (rel_interior.empty())
        text += FormataCadena("%s(%s / max. dif.=%s)", "\r\n", DonaNomSenseAdreca(rel_exterior).c_str(), valor.c_str());
    else
        text += FormataCadena("%s(%s / %s / max. dif.=%s)", "\r\n", DonaNomSenseAdreca(rel_interior).c_str(),
                              DonaNomSenseAdreca(rel_exterior).c_str(), valor.c_str());
    MostraMissatgeError(text);
}

// The tolerance travels with the envelope, as it belongs to the level that supplied the
// coordinates. The inheritance level is not set here: each branch of HeretaExtensio does that
// itself.
void Pren(MetaDadesCapa& md, const MetaDadesCapa& de)
{
    md.Extensio.Env = de.Extensio.Env;
    md.Extensio.toler_env = de.Extensio.toler_env;
}

// A list made only of blank codes counts as having none, so the search goes on to the next level.
bool TeIdentificador(const MetaDadesCapa* md)
{
    if (!md)
        return false;
    for (const std::string& t : md->Extensio.GeographicIdentifierCode)
        if (!EsCadenaEnBlanc(t))
            return true;
    return false;
}

}  // namespace

// Returns the largest overrun of the four sides that is above the tolerance; a side unset in
// either envelope is not compared. With outer X from 0 to 100, inner X from -3 to 105, Y inside
// and tolerance 1, the overruns are 3 and 5 and the result is 5. With tolerance 5 neither counts,
// as the test is strict, and EXCES_NUL comes back.
double DonaExcesEnvolupant(const Envolupant* exterior, const Envolupant* interior, double tolerancia)
{
    if (!exterior || !interior)
        return 0;
    const Envolupant& o = *exterior;
    const Envolupant& i = *interior;
    double resultat = EXCES_NUL;
    auto considera = [&](double d) {
        if (d > tolerancia && d > resultat)
            resultat = d;
    };
    if (EsRealPosat(o.MinX) && EsRealPosat(i.MinX))
        considera(o.MinX - i.MinX);
    if (EsRealPosat(o.MaxX) && EsRealPosat(i.MaxX) && i.MaxX > o.MaxX)
        considera(i.MaxX - o.MaxX);
    if (EsRealPosat(o.MinY) && EsRealPosat(i.MinY) && i.MinY < o.MinY)
        considera(o.MinY - i.MinY);
    if (EsRealPosat(o.MaxY) && EsRealPosat(i.MaxY) && i.MaxY > o.MaxY)
        considera(i.MaxY - o.MaxY);
    return resultat;
}

// Fills the extent of md from the nearest level that has one and notes its origin as a number: 0
// own, 1 sheet, 2 series, 3 multiseries. Envelope and geographic identifiers are searched
// separately, so they may come from different levels. When md has no levels to merge it is left as
// it is, and the result is still 0.
int HeretaExtensio(MetaDadesCapa& md, const MetaDadesCapa& propi)
{
    NivellsFusio n;
    if (!DonaNivellsFusio(md, n))
        return 0;
    ExtensioCapa& e = md.Extensio;
    const MetaDadesCapa* full = n.full;
    const MetaDadesCapa* serie = n.serie;
    const MetaDadesCapa* ms = n.multiserie;
    const std::string capa_full = NomNivell(msg::Capa_full);
    if (n.capa) {
        auto comprova_propi = [&] {
            ComprovaContingut(capa_full, n.rel_propi, full, msg::Full, n.rel_full, e.Env, propi.Extensio.toler_env);
            ComprovaContingut(capa_full, n.rel_propi, serie, msg::Serie, n.rel_serie, e.Env, propi.Extensio.toler_env);
            ComprovaContingut(capa_full, n.rel_propi, ms, msg::Multiserie, n.rel_multiserie, e.Env,
                              propi.Extensio.toler_env);
        };
        if (propi.Extensio.NivellHerenciaEnv == 0 && TeEnvolupant(&propi)) {
            // The copy goes first: the checks read e.Env, which is part of md.
            Pren(md, propi);
            comprova_propi();
            e.NivellHerenciaEnv = 0;
        } else if (TeEnvolupant(full)) {
            Pren(md, *full);
            const std::string nom = NomHeretat(msg::Capa_full, msg::Full);
            ComprovaContingut(nom, n.rel_full, serie, msg::Serie, n.rel_serie, e.Env, full->Extensio.toler_env);
            ComprovaContingut(nom, n.rel_full, ms, msg::Multiserie, n.rel_multiserie, e.Env, full->Extensio.toler_env);
            // A sheet that inherited its envelope passes on its own origin number: a sheet marked
            // 2 gives 2 here, and only one marked 0 gives 1.
            e.NivellHerenciaEnv = full->Extensio.NivellHerenciaEnv != 0 ? full->Extensio.NivellHerenciaEnv : 1;
        } else if (TeEnvolupant(serie)) {
            Pren(md, *serie);
            ComprovaContingut(NomHeretat(msg::Capa_full, msg::Serie), n.rel_serie, ms, msg::Multiserie,
                              n.rel_multiserie, e.Env, serie->Extensio.toler_env);
            e.NivellHerenciaEnv = 2;
        } else if (TeEnvolupant(ms)) {
            Pren(md, *ms);
            e.NivellHerenciaEnv = 3;
        } else {
            Pren(md, propi);
            comprova_propi();
            // An envelope read from the geometry file or a cut keeps its
            // origin: it is no envelope of the REL to write back.
            e.NivellHerenciaEnv = propi.Extensio.NivellHerenciaEnv;
        }
    } else if (TeEnvolupant(&propi)) {
        Pren(md, propi);
        // A series or a sheet has only the multiseries above it, so one check is enough. The cases
        // differ in how the warning names the inner level and whether it shows its REL.
        const bool es_serie = md.hierarchyLevelName == NOM_NIVELL_SERIE;
        if (es_serie)
            ComprovaContingut(NomNivell(msg::Serie), n.rel_propi, ms, msg::Multiserie, n.rel_multiserie, e.Env,
                              propi.Extensio.toler_env);
        else if (propi.Extensio.NivellHerenciaEnv == 0)
            ComprovaContingut(NomNivell(msg::Full), n.rel_propi, ms, msg::Multiserie, n.rel_multiserie, e.Env,
                              propi.Extensio.toler_env);
        else
            ComprovaContingut(NomHeretat(msg::Full, msg::Tall), {}, ms, msg::Multiserie, n.rel_multiserie, e.Env,
                              propi.Extensio.toler_env);
        e.NivellHerenciaEnv = propi.Extensio.NivellHerenciaEnv;
    } else {
        // With nothing of its own, the record takes the multiseries envelope even if that is
        // unset; without a multiseries the envelope is emptied, so md keeps no earlier
        // coordinates.
        if (ms)
            Pren(md, *ms);
        else
            e.Env = Envolupant{};
        e.NivellHerenciaEnv = 3;
    }

    // The geographic identifiers.
    const MetaDadesCapa* font_id = nullptr;
    // Holds when neither the record nor, for a layer-sheet, its sheet or series gives identifiers;
    // the source is then the multiseries or the empty record.
    uint8_t nivell_id = 3;
    if (TeIdentificador(&propi)) {
        font_id = &propi;
        nivell_id = propi.Extensio.NivellHerenciaGeographicIdentifierCode;
    } else if (n.capa && TeIdentificador(full)) {
        font_id = full;
        nivell_id = full->Extensio.NivellHerenciaGeographicIdentifierCode != 0
                        ? full->Extensio.NivellHerenciaGeographicIdentifierCode
                        : 1;
    } else if (n.capa && TeIdentificador(serie)) {
        font_id = serie;
        nivell_id = 2;
    }
    if (!font_id)
        font_id = ms ? ms : &RegistreBuit();
    e.GeographicIdentifierCode = font_id->Extensio.GeographicIdentifierCode;
    e.NivellHerenciaGeographicIdentifierCode = nivell_id;

    e.CentreEscenaNominal = propi.Extensio.CentreEscenaNominal;
    e.CartographicPrincipalPointOfSymmetry = propi.Extensio.CartographicPrincipalPointOfSymmetry;
    // Must come after the envelope is settled: for objects other than 'I' the global envelope is
    // simply the one chosen above.
    e.EnvGlobal = md.VisioGeneral.objects == 'I' ? propi.Extensio.EnvGlobal : e.Env;
    return 0;
}
