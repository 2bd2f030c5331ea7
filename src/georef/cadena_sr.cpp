/*
 * Turns coordinates of one reference system into another by running a short list of step functions
 * taken from the two descriptors. CreaTransformacioSistemesReferencia has CreaPassosTransformacio
 * build a list for each direction asked for, and TransformaPunt runs one of them on a point.
 * Arrays, envelopes and single points to longitude and latitude go through TransformaPunt, while
 * TransformaCantonsEnvolupantAGeografiques calls two steps of a descriptor directly. The steps
 * keep pointers to the descriptors, which must stay alive while the chain is in use. A list
 * without steps is valid and leaves coordinates unchanged.
 */
#include "georef/cadena_sr.h"

#include <new>

#include "base/majuscules.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "general/unitats.h"
#include "georef/constructor_sr.h"
#include "georef/geocentriques.h"
#include "georef/mesures_elipsoide.h"
#include "georef/projeccions.h"

namespace {

// Collects the steps of one direction; a missing one is remembered with the
// system that lacks it.
class Passos {
public:
    Passos(std::array<PasTransformacio, MAX_PASSOS_TRANSFORMACIO>& passos, uint32_t& n) : passos_(passos), n_(n)
    {
        n_ = 0;
    }
    // PasIdentitat is dropped only when treu_identitat is set. A null step is not stored but marks
    // its system as lacking it; the first such system is kept, so the message names the earliest
    // gap in the chain.
    void Afegeix(const DescriptorSistemaReferencia& d, OperacioPas pas, bool treu_identitat = false)
    {
        if (treu_identitat && pas == PasIdentitat)
            return;
        if (!pas) {
            if (!falta_)
                falta_ = &d;
            return;
        }
        // The longest chain has eight steps (two of units, two projections, two to and from
        // geocentric, two datum shifts), which fills the array exactly.
        if (n_ < MAX_PASSOS_TRANSFORMACIO)
            passos_[n_++] = {&d, pas};
    }
    const DescriptorSistemaReferencia* Falta() const { return falta_; }

private:
    std::array<PasTransformacio, MAX_PASSOS_TRANSFORMACIO>& passos_;
    uint32_t& n_;
    const DescriptorSistemaReferencia* falta_ = nullptr;
};

}  // namespace

// The steps of de lead from its plane coordinates to longitude and latitude, and those of a lead
// from there to its own plane. With TRANSFORMACIO_GEOGRAFIQUES only one half is built: the first
// without TRANSFORMACIO_INVERSA, the second with it.
int CreaPassosTransformacio(std::array<PasTransformacio, MAX_PASSOS_TRANSFORMACIO>& passos, uint32_t& n,
                            const DescriptorSistemaReferencia& de, const DescriptorSistemaReferencia& a,
                            uint32_t indicadors)
{
    passos = {};
    n = 0;
    const bool geografiques = (indicadors & TRANSFORMACIO_GEOGRAFIQUES) != 0;
    // The same system on both sides needs no steps, and this is decided before the ellipsoids are
    // looked at. The shortcut does not hold for geographic chains, where both sides may be one
    // system and its projection must still be undone or applied.
    if (!geografiques && IgualsSenseMajusculesASCII(de.ID_GEODES, a.ID_GEODES))
        return 0;
    // An ellipsoid no source held (its builder named it) leaves a = 0: no
    // step can work on it, and a chain built anyway would give points that
    // look real.
    for (const DescriptorSistemaReferencia* s : {&de, &a})
        if (!(s->Elipsoide.SMAJORAXIS > 0) || !(ElipsoideDatum(*s).SMAJORAXIS > 0)) {
            MostraMissatgeError(FormataStb(msg::Sistema_referencia_s_sense_elipsoide, s->ID_GEODES.c_str()));
            return 1;
        }
    Passos p(passos, n);
    bool acabat = false;
    if (!(geografiques && (indicadors & TRANSFORMACIO_INVERSA))) {
        p.Afegeix(de, de.Projeccio.PasUnitatsAMetres, true);
        p.Afegeix(de, de.Projeccio.ProjeccioInversa);
        if (geografiques) {
            acabat = true;
        } else {
            const bool mateix_datum = (indicadors & TRANSFORMACIO_PER_ID_DATUM)
                                          ? IgualsSenseMajusculesASCII(de.Datum.ID_DATUM, a.Datum.ID_DATUM)
                                          : IgualsSenseMajusculesASCII(de.Datum.ID_GRUP, a.Datum.ID_GRUP);
            const bool mateix_elipsoide = IgualsSenseMajusculesASCII(de.Elipsoide.ID_ELLIP, a.Elipsoide.ID_ELLIP);
            // With equal datum and ellipsoid the longitude and latitude serve both systems and go
            // straight to the forward projection. If only the ellipsoid differs, the point still
            // passes through geocentric coordinates, but without a datum shift.
            if (!mateix_datum || !mateix_elipsoide) {
                p.Afegeix(de, de.Datum.PasGeodesiquesAGeocentriques);
                if (!mateix_datum) {
                    // The shift of the source is followed by the inverse shift of the target, so
                    // each datum needs only its own relation to a common frame. A shift that is
                    // the identity is left out.
                    p.Afegeix(de, de.Datum.PasCanviDatum, true);
                    p.Afegeix(a, a.Datum.PasCanviDatumInvers, true);
                }
                p.Afegeix(a, a.Datum.PasGeocentriquesAGeodesiques);
            }
        }
    }
    if (!acabat) {
        p.Afegeix(a, a.Projeccio.ProjeccioDirecta);
        p.Afegeix(a, a.Projeccio.PasMetresAUnitats, true);
    }
    if (const DescriptorSistemaReferencia* falta = p.Falta()) {
        // No step that a system lacks is ever called: the chain is not built.
        const std::string& nom = falta->Projeccio.ID_PRJ.empty() ? falta->ID_GEODES : falta->Projeccio.ID_PRJ;
        if (!falta->Projeccio.ParametreRefusat.empty())
            MostraMissatgeError(FormataStb(msg::Parametre_s_projeccio_s_sense_projeccio,
                                           falta->Projeccio.ParametreRefusat.c_str(), nom.c_str()));
        else
            MostraMissatgeError(FormataStb(msg::Projeccio_s_no_suportada, nom.c_str()));
        // The steps gathered so far are discarded, so the caller is left with an empty list and
        // not with one that has a gap.
        passos = {};
        n = 0;
        return 1;
    }
    return 0;
}

// A null origen gives null without a message. A direction that is not asked for keeps zero steps,
// and TransformaPunt would then return the point unchanged with result 0, so ask here for each
// direction that will be used.
std::unique_ptr<TransformacioSistemesReferencia> CreaTransformacioSistemesReferencia(
    const DescriptorSistemaReferencia* origen, const DescriptorSistemaReferencia* desti, uint32_t indicadors)
{
    if (!origen)
        return nullptr;
    std::unique_ptr<TransformacioSistemesReferencia> c;
    try {
        c = std::make_unique<TransformacioSistemesReferencia>();
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
    c->Origen = origen;
    c->Desti = desti ? desti : origen;
    // Each direction is built with the other direction's flag cleared, because
    // CreaPassosTransformacio reads TRANSFORMACIO_INVERSA to choose the half of a geographic
    // chain. The inverse list is built with the two systems swapped.
    if ((indicadors & TRANSFORMACIO_DIRECTA) &&
        CreaPassosTransformacio(c->PassosDirectes, c->NombrePassosDirectes, *c->Origen, *c->Desti,
                                indicadors & ~TRANSFORMACIO_INVERSA) != 0)
        return nullptr;
    if ((indicadors & TRANSFORMACIO_INVERSA) &&
        CreaPassosTransformacio(c->PassosInversos, c->NombrePassosInversos, *c->Desti, *c->Origen,
                                indicadors & ~TRANSFORMACIO_DIRECTA) != 0)
        return nullptr;
    return c;
}

int32_t TransformaPunt(const TransformacioSistemesReferencia& cadena, double* sortida, double* entrada,
                       uint32_t indicadors)
{
    // The direct list wins when both direction flags are set; without the direct flag the inverse
    // list is used.
    const bool directa = (indicadors & TRANSFORMACIO_DIRECTA) != 0;
    const PasTransformacio* passos = directa ? cadena.PassosDirectes.data() : cadena.PassosInversos.data();
    const uint32_t n = directa ? cadena.NombrePassosDirectes : cadena.NombrePassosInversos;
    double auxiliar[3];
    double* const desti = sortida ? sortida : entrada;
    if (n == 0) {
        if (sortida) {
            sortida[0] = entrada[0];
            sortida[1] = entrada[1];
            sortida[2] = entrada[2];
        }
        return 0;
    }
    if (n == 1) {
        if (sortida)
            return passos[0].Pas(*passos[0].Dades, sortida, entrada);
        // In place, the step writes to auxiliar first so that it does not overwrite the
        // coordinates it is still reading.
        const int32_t r = passos[0].Pas(*passos[0].Dades, auxiliar, entrada);
        entrada[0] = auxiliar[0];
        entrada[1] = auxiliar[1];
        entrada[2] = auxiliar[2];
        return r;
    }
    int32_t r = passos[0].Pas(*passos[0].Dades, auxiliar, entrada);
    double* actual = auxiliar;
    // The middle steps alternate between auxiliar and desti, so that no step reads and writes the
    // same buffer and two buffers serve any length of chain.
    for (uint32_t i = 1; i + 1 < n; ++i) {
        double* seguent = actual == auxiliar ? desti : auxiliar;
        r += passos[i].Pas(*passos[i].Dades, seguent, actual);
        actual = seguent;
    }
    // The last step must read from auxiliar and write to desti. With n = 3 the only middle step
    // leaves its result in desti, so it is copied back first; with n = 2 or n = 4 it is already in
    // auxiliar.
    if (actual == desti) {
        auxiliar[0] = desti[0];
        auxiliar[1] = desti[1];
        auxiliar[2] = desti[2];
    }
    r += passos[n - 1].Pas(*passos[n - 1].Dades, desti, auxiliar);
    return r;
}

void TransformaPunts(const TransformacioSistemesReferencia& cadena, double* punts, const uint32_t* n_punts,
                     uint32_t n_parts)
{
    // The parts lie one after another in punts, so only their total matters: parts of 3 and 2
    // points make 5 pairs, punts[0] to punts[9]. Each point enters the chain with a height of 0,
    // and the resulting height is dropped.
    size_t total = 0;
    for (uint32_t i = 0; i < n_parts; ++i)
        total += n_punts[i];
    for (size_t i = 0; i < total; ++i) {
        double p[3] = {punts[2 * i], punts[2 * i + 1], 0};
        TransformaPunt(cadena, nullptr, p, TRANSFORMACIO_DIRECTA);
        punts[2 * i] = p[0];
        punts[2 * i + 1] = p[1];
    }
}

// A straight edge may become a curve, so the corners alone could miss its extreme. Each side is
// sampled at its ends and at its quarters: for x from 0 to 100 these are 0, 25, 50, 75 and 100.
// The four shared corners bring the total to 16.
int TransformaEnvolupant(const TransformacioSistemesReferencia& cadena, Envolupant& env, uint32_t indicadors)
{
    const double x0 = env.MinX, x1 = env.MaxX, y0 = env.MinY, y1 = env.MaxY;
    const double dx = x1 - x0, dy = y1 - y0;
    const double qx = dx * 0.25, mx = dx * 0.5, tx = (dx * 3) * 0.25;
    const double qy = dy * 0.25, my = dy * 0.5, ty = (dy * 3) * 0.25;
    const double mostres[16][2] = {
        {x0, y0},      {x0, y0 + qy}, {x0, y0 + my}, {x0, y0 + ty}, {x0, y1},      {x0 + qx, y1},
        {x0 + mx, y1}, {x0 + tx, y1}, {x1, y1},      {x1, y0 + ty}, {x1, y0 + my}, {x1, y0 + qy},
        {x1, y0},      {x0 + tx, y0}, {x0 + mx, y0}, {x0 + qx, y0}};
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    for (int i = 0; i < 16; ++i) {
        double p[3] = {mostres[i][0], mostres[i][1], 0};
        TransformaPunt(cadena, nullptr, p, indicadors);
        // The first sample sets both limits, so a later value below the minimum cannot also be
        // above the maximum, and the else branches lose nothing.
        if (i == 0) {
            min_x = max_x = p[0];
            min_y = max_y = p[1];
            continue;
        }
        if (p[0] < min_x)
            min_x = p[0];
        else if (p[0] > max_x)
            max_x = p[0];
        if (p[1] < min_y)
            min_y = p[1];
        else if (p[1] > max_y)
            max_y = p[1];
    }
    env = {min_x, max_x, min_y, max_y};
    return 0;
}

int TransformaEnvolupantDirecte(const TransformacioSistemesReferencia& cadena, Envolupant& env)
{
    return TransformaEnvolupant(cadena, env, TRANSFORMACIO_DIRECTA);
}

int TransformaEnvolupantInvers(const TransformacioSistemesReferencia& cadena, Envolupant& env)
{
    return TransformaEnvolupant(cadena, env, TRANSFORMACIO_INVERSA);
}

int TransformaCantonsEnvolupantAGeografiques(const DescriptorSistemaReferencia& sistema, Envolupant& env)
{
    const DescriptorProjeccio& p = sistema.Projeccio;
    if (!p.PasUnitatsAMetres || !p.ProjeccioInversa)
        return 1;
    double a[3] = {env.MinX, env.MinY, 0}, b[3] = {env.MaxX, env.MaxY, 0}, m[3], g[3];
    // The units step runs even when it is the identity, since it is what fills m for the inverse
    // projection. Both corners were copied to a and b beforehand, so writing to env does not
    // disturb the second one.
    p.PasUnitatsAMetres(sistema, m, a);
    p.ProjeccioInversa(sistema, g, m);
    env.MinX = g[0];
    env.MinY = g[1];
    p.PasUnitatsAMetres(sistema, m, b);
    p.ProjeccioInversa(sistema, g, m);
    env.MaxX = g[0];
    env.MaxY = g[1];
    return 0;
}

int TransformaPuntALongitudLatitud(double* entrada, uint8_t definicio, const std::string& identificador,
                                   const DescriptorSistemaReferencia* descriptor, double* sortida, int informa)
{
    if (!entrada || definicio != 0)
        return 1;
    // A descriptor built here belongs to propi, which is declared before the chain and so outlives
    // it.
    std::unique_ptr<DescriptorSistemaReferencia> propi;
    if (!descriptor) {
        propi = CreaDescriptorSistemaReferencia(identificador, nullptr, std::nullopt, informa);
        if (!propi)
            return 1;
        descriptor = propi.get();
    }
    std::unique_ptr<TransformacioSistemesReferencia> cadena =
        CreaTransformacioSistemesReferencia(descriptor, nullptr, TRANSFORMACIO_DIRECTA | TRANSFORMACIO_GEOGRAFIQUES);
    if (!cadena)
        return 1;
    // A point a step could not transform has no longitude and latitude.
    if (TransformaPunt(*cadena, sortida, entrada, TRANSFORMACIO_DIRECTA) != 0)
        return 1;
    // The chain ends at the inverse projection, whose angles are in radians; only the two angles
    // are scaled to degrees, wherever the result was written.
    double* p = sortida ? sortida : entrada;
    p[0] *= RADIANS_A_GRAUS;
    p[1] *= RADIANS_A_GRAUS;
    return 0;
}

namespace {

// When no factor is known between the two units, the length comes back unchanged, just as for
// equal units.
double ConverteixLongitud(const std::string& de, const std::string& a, double longitud)
{
    if (EsMateixaUnitat(de, a))
        return longitud;
    double factor = 1;
    if (!DonaFactorConversioLongitud(de, factor, a))
        return longitud;
    return longitud * factor;
}

}  // namespace

double DonaLongitudEnUnitatsOrigen(const TransformacioSistemesReferencia& cadena, double longitud)
{
    return ConverteixLongitud(cadena.Desti->Projeccio.UnitatsSistema, cadena.Origen->Projeccio.UnitatsSistema, longitud);
}

double DonaLongitudEnUnitatsDesti(const TransformacioSistemesReferencia& cadena, double longitud)
{
    return ConverteixLongitud(cadena.Origen->Projeccio.UnitatsSistema, cadena.Desti->Projeccio.UnitatsSistema, longitud);
}

int PosaElipsoideMesuresSistemaReferencia(const DescriptorSistemaReferencia& sistema)
{
    const double a = sistema.Elipsoide.SMAJORAXIS, rf = sistema.Elipsoide.RECFLATT;
    // The constants for areas are prepared only once the ellipsoid has been accepted. The polar
    // semi-axis is passed as null, so the shape is given by the reciprocal flattening.
    if (PosaElipsoideMesures(a, nullptr, &rf) != 0)
        return 1;
    PreparaConstantsAreaElipsoide(a, rf);
    return 0;
}

void AlliberaTransformacioSistemesReferencia(std::unique_ptr<TransformacioSistemesReferencia>& cadena)
{
    cadena.reset();
}
