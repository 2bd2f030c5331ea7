/*
 * Gives a multiband layer the values that most of its bands share, each field being voted on
 * separately. ActualitzaValors works in a fixed order because some results steer later ones: coded
 * data types are assigned before the types are counted, and the treatment and the NODATA flag are
 * settled before the fields that depend on them. The spectral block comes last, through lists
 * built from the bands' optional data. Running out of memory is reported and not passed on to the
 * caller.
 */
#include "docrel/valors_comuns_bandes.h"

#include <new>
#include <vector>

#include "base/cami.h"
#include "docrel/metadata.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "dbf/bandes.h"
#include "dbf/tipusrst.h"

namespace {

using Bandes = std::vector<DescriptorBanda>;

// Codes of the data types whose bytes need a decoder, by file extension.
int CodiTipusCodificat(const std::string& fitxer)
{
    const std::string e = DonaExtensio(fitxer);
    if (IgualsSenseMajuscules(e, "jpg"))
        return 11;
    if (IgualsSenseMajuscules(e, "jp2") || IgualsSenseMajuscules(e, "j2c"))
        return 12;
    if (IgualsSenseMajuscules(e, "sid"))
        return 13;
    return 0;
}

// A band without a spectral block votes for "missing", which can win. With two bands lacking the
// block and one of 8 bits, BitsPerValor becomes 0.
void ActualitzaBlocEspectral(ConjuntBandes& cb)
{
    const Bandes& b = cb.Bandes;
    // One entry per band, missing when the band has no block.
    std::vector<std::optional<std::string>> longituds, radiancies;
    // These point into the bands' own blocks, so cb.Bandes must not change while they are in use.
    // The search compares the values pointed to, not the addresses.
    std::vector<const uint8_t*> bits, calibracions;
    std::vector<const int32_t*> gradacions;
    try {
        longituds.reserve(b.size());
        radiancies.reserve(b.size());
        bits.reserve(b.size());
        calibracions.reserve(b.size());
        gradacions.reserve(b.size());
        for (const DescriptorBanda& x : b) {
            const InfoEspectralBanda* e = x.InfoEspectral ? &*x.InfoEspectral : nullptr;
            longituds.push_back(e ? std::optional<std::string>(e->unitatsWavelength) : std::nullopt);
            radiancies.push_back(e ? std::optional<std::string>(e->unitatsL) : std::nullopt);
            bits.push_back(e ? &e->BitsPerValue : nullptr);
            calibracions.push_back(e ? &e->CalibRadiom : nullptr);
            gradacions.push_back(e ? &e->ToneGradation : nullptr);
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        // Leaves before any spectral field is assigned, so the previous values stay.
        return;
    }
    const std::optional<std::string>* l = DonaValorMesFrequentLlistaTexts(longituds);
    // Two different absences: l is null when there are no bands, *l is empty when the winning
    // entry is a band without a block.
    cb.UnitatsLongitudOna = l && *l ? **l : std::string();
    const std::optional<std::string>* r = DonaValorMesFrequentLlistaTexts(radiancies);
    cb.UnitatsRadiancia = r && *r ? **r : std::string();
    const uint8_t* const* p = DonaValorMesFrequentCaracterApuntat(bits);
    cb.BitsPerValor = p && *p ? **p : 0;
    p = DonaValorMesFrequentCaracterApuntat(calibracions);
    cb.CalibracioRadiometrica = p && *p ? **p : 0;
    const int32_t* const* g = DonaValorMesFrequentEnterApuntat(gradacions);
    // Absence is -1 here, not the 0 used for the two byte fields above.
    cb.GradacioTo = g && *g ? **g : -1;
}

}  // namespace

namespace {

void ActualitzaValors(MetaDadesCapa& md)
{
    ConjuntBandes* cb = DonaConjuntBandes(md);
    // The unconditional searches below are dereferenced without a test. That is valid only because
    // this line guarantees at least one band, and then they cannot return null.
    if (!cb || cb->Bandes.empty())
        return;
    Bandes& b = cb->Bandes;
    AspectesTecnicsCapa& t = md.AspectesTecnics;

    // 1-3.
    t.UbicacioAlternativa = DonaValorMesFrequentTextPropi(b, &DescriptorBanda::UbicacioAlternativa)->UbicacioAlternativa;
    t.BaseAlternativa = DonaValorMesFrequentTextPropi(b, &DescriptorBanda::BaseAlternativa)->BaseAlternativa;
    // Width and height are voted on apart, so the pair may match no band: 100x50, 100x60, 200x70
    // and 300x70 give 100 columns and 70 rows.
    t.columns = DonaValorMesFrequentEnter(b, &DescriptorBanda::Columnes)->Columnes;
    t.rows = DonaValorMesFrequentEnter(b, &DescriptorBanda::Files)->Files;
    t.CostatCellaX = DonaValorMesFrequentReal(b, &DescriptorBanda::CostatCellaX)->CostatCellaX;
    t.CostatCellaY = DonaValorMesFrequentReal(b, &DescriptorBanda::CostatCellaY)->CostatCellaY;
    t.ResolucioEscanneig_DPI = DonaValorMesFrequentReal(b, &DescriptorBanda::ResolucioEscanneigX)->ResolucioEscanneigX;
    t.ResolucioEscanneig_Y_DPI =
        DonaValorMesFrequentReal(b, &DescriptorBanda::ResolucioEscanneigY)->ResolucioEscanneigY;

    // 4. Bands whose data need a decoder take the coded byte types.
    for (DescriptorBanda& x : b) {
        const TipusDadaRaster* tipus = nullptr;
        // This changes the bands themselves, and must precede the vote on TipusDades below. A band
        // whose code is not found keeps the type it had.
        if (const int codi = CodiTipusCodificat(x.NomFitxer); codi && DonaTipusDadaRasterDeCodi(tipus, codi))
            x.TipusDades = tipus;
    }

    // 5-6.
    cb->TipusDades = DonaValorMesFrequentPunter(b, &DescriptorBanda::TipusDades)->TipusDades;
    cb->MidaFila = DonaValorMesFrequentEnter(b, &DescriptorBanda::MidaFila)->MidaFila;
    cb->TractamentVariable = DonaValorMesFrequentCaracter(b, &DescriptorBanda::TractamentVariable)->TractamentVariable;
    // Only quantitative bands vote on the units, and the text is cut to the length a DBF field
    // allows. Under any other treatment the band set keeps its former units.
    if (cb->TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU) {
        if (const DescriptorBanda* x =
                DonaValorMesFrequentTextQuantitatiu(b, &DescriptorBanda::unitats, &DescriptorBanda::TractamentVariable))
            cb->unitats = x->unitats.substr(0, MAX_UNITATS_CAMP_DBF);
        if (const DescriptorBanda* x = DonaValorMesFrequentCaracterQuantitatiu(b, &DescriptorBanda::MostrarUnitats,
                                                                               &DescriptorBanda::TractamentVariable))
            cb->MostrarUnitats = x->MostrarUnitats;
    }

    // 7. NODATA.
    cb->TeNODATA = DonaValorMesFrequentCaracter(b, &DescriptorBanda::TeNODATA)->TeNODATA;
    // Bands without NODATA do not vote: flags 1, 1, 0 with values -9999, -9999, 0 give -9999. The
    // three searches are independent and may pick different bands. They can also find no band at
    // all, hence the null tests.
    if (cb->TeNODATA) {
        if (const DescriptorBanda* x = DonaValorMesFrequentRealAmbNODATA(b, &DescriptorBanda::NODATA, &DescriptorBanda::TeNODATA))
            cb->NODATA = x->NODATA;
        if (const DescriptorBanda* x =
                DonaValorMesFrequentTextPropiAmbNODATA(b, &DescriptorBanda::TextNODATA, &DescriptorBanda::TeNODATA))
            cb->TextNODATA = x->TextNODATA;
        if (const DescriptorBanda* x =
                DonaValorMesFrequentTextAmbNODATA(b, &DescriptorBanda::DefinicioNODATA, &DescriptorBanda::TeNODATA))
            cb->DefinicioNODATA = x->DefinicioNODATA;
    } else {
        // Cleared so that no NODATA value from an earlier state survives once the flag is off.
        cb->TextNODATA.reset();
        cb->NODATA = 0;
        cb->DefinicioNODATA.clear();
    }

    // 8. Horizontal reference system.
    SistemaReferenciaHoritzontal& sr = md.SRHoritzontal;
    sr.resolution = DonaValorMesFrequentReal(b, &DescriptorBanda::resolution)->resolution;
    sr.ResolutionY = DonaValorMesFrequentReal(b, &DescriptorBanda::ResolutionY)->ResolutionY;
    sr.ResolutionUnits = DonaValorMesFrequentText(b, &DescriptorBanda::UnitatsResolucio)->UnitatsResolucio;
    sr.EquivalentScaleDenominator = static_cast<uint32_t>(
        DonaValorMesFrequentEnter(b, &DescriptorBanda::EquivalentScaleDenominator)->EquivalentScaleDenominator);
    const ArbreQualitat& arbre = DonaValorMesFrequentArbreQualitat(b, &DescriptorBanda::QualitatHoritzontal)->QualitatHoritzontal;
    // Releasing the layer's tree would destroy the source if both were the same object. Otherwise
    // the old content is released first, so the winner is not added on top of it.
    if (&arbre != &sr.qualitat) {
        AlliberaArbreQualitat(sr.qualitat);
        AfegeixArbreQualitat(sr.qualitat, arbre);
    }

    // 9-10. Each coordinate on its own, not the union of the bands.
    Envolupant& e = md.Extensio.Env;
    // Takes a pointer to the coordinate because the field lies two levels inside the band, out of
    // reach of a single member pointer. With MinX values of 0, 10 and 10 the result is 10,
    // although the union would start at 0.
    const auto coordenada = [&](double Envolupant::*c) {
        return DonaValorMesFrequentReal(b, [c](const DescriptorBanda& x) { return x.Extensio.Env.*c; })->Extensio.Env.*c;
    };
    e.MinX = coordenada(&Envolupant::MinX);
    e.MaxX = coordenada(&Envolupant::MaxX);
    e.MinY = coordenada(&Envolupant::MinY);
    e.MaxY = coordenada(&Envolupant::MaxY);
    md.Extensio.toler_env =
        DonaValorMesFrequentReal(b, [](const DescriptorBanda& x) { return x.Extensio.toler_env; })->Extensio.toler_env;
    // Called after the four coordinates and the tolerance are set, as it receives the whole record
    // and not the envelope.
    ActualitzaEnvolupantGlobal(md);

    // 11-12.
    cb->AngleElevacioIluminacio =
        DonaValorMesFrequentReal(b, &DescriptorBanda::AngleElevacioIluminacio)->AngleElevacioIluminacio;
    cb->AngleAzimutIluminacio = DonaValorMesFrequentReal(b, &DescriptorBanda::AngleAzimutIluminacio)->AngleAzimutIluminacio;
    ActualitzaBlocEspectral(*cb);
}

}  // namespace

// Text copies may throw halfway through. Fields already assigned are not rolled back, so after the
// message the record may be partly updated.
void ActualitzaValorsComunsBandes(MetaDadesCapa& md)
{
    try {
        ActualitzaValors(md);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
    }
}
