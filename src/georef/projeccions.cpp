/*
 * Binds a projection's name to the operations that describe and initialise it, implements
 * geographic degrees as one more projection, and holds the helpers the initialisations share.
 * AssignaFuncionsProjeccio looks the name up in a fixed table and stores the initialisation in the
 * descriptor; running that initialisation is what stores the inverse and direct steps. So the
 * order is bind, initialise, then transform points. Steps report trouble through their result, 0
 * or 1, while still writing a usable point.
 */
#include "georef/projeccions.h"

#include <array>
#include <new>

#include "base/majuscules.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "georef/projeccio_comu.h"

namespace {

struct EntradaRegistre {
    const char* nom;
    const FuncionsProjeccio* funcions;
};

// Only addresses are stored here, so the table does not depend on the order in which the other
// files' objects are initialised. The position of an entry is the index DonaNomProjeccio takes,
// and the length must match NOMBRE_PROJECCIONS: a shorter list would leave null names for the
// search to compare.
const std::array<EntradaRegistre, NOMBRE_PROJECCIONS> REGISTRE = {{
    {"lat/long", &FuncionsLatLong},
    {"Sinusoidal", &FuncionsSinusoidal},
    {"Azimuthal_Equidistant", &FuncionsAzimutalEquidistant},
    {"Lambert_Azimuthal_Equal_Area", &FuncionsLambertAzimutal},
    {"Lambert_Conformal_Conic", &FuncionsLambertConica},
    {"UTM", &FuncionsUTM},
    {"Cylindrical_Equidistant", &FuncionsCilindricaEquidistant},
    {"Cylindrical_Equal_Area", &FuncionsCilindricaEquivalent},
    {"Goode_Homolosine", &FuncionsGoode},
    {"Mercator", &FuncionsMercator},
    {"Transverse_Mercator", &FuncionsMercatorTransversa},
    {"Albers_Equal_Area_Conic", &FuncionsAlbers},
    {"Oblique_Mercator", &FuncionsMercatorObliqua},
    {"Geostationary", &FuncionsGeoestacionaria},
}};

// --- lat/long ------------------------------------------------------------------

int32_t NombreParametresLatLong() { return 0; }
const char* ParametreLatLong(double*, int32_t) { return nullptr; }

std::string DescriuBuit(const DescriptorProjeccio&) { return {}; }

int32_t LatLongInversa(const DescriptorSistemaReferencia&, double* sortida, double* entrada)
{
    int32_t r = 0;
    double l = entrada[0] * GRAUS_A_RADIANS;
    double f = entrada[1] * GRAUS_A_RADIANS;
    // Values out of range are clamped and flagged, not wrapped: 190 degrees leaves as pi with
    // result 1, not as -170 degrees.
    if (l > PI_SR)
        l = PI_SR, r = 1;
    else if (l < -PI_SR)
        l = -PI_SR, r = 1;
    if (f > PI_2_SR)
        f = PI_2_SR, r = 1;
    else if (f < -PI_2_SR)
        f = -PI_2_SR, r = 1;
    sortida[0] = l;
    sortida[1] = f;
    sortida[2] = entrada[2];
    return r;
}

int32_t LatLongDirecta(const DescriptorSistemaReferencia&, double* sortida, double* entrada)
{
    int32_t r = 0;
    // The limits are tested in radians before converting, so a clamped coordinate comes out as
    // exactly 180 or 90 degrees, free of rounding.
    if (entrada[0] > PI_SR)
        sortida[0] = 180, r = 1;
    else if (entrada[0] < -PI_SR)
        sortida[0] = -180, r = 1;
    else
        sortida[0] = entrada[0] * RADIANS_A_GRAUS;
    if (entrada[1] > PI_2_SR)
        sortida[1] = 90, r = 1;
    else if (entrada[1] < -PI_2_SR)
        sortida[1] = -90, r = 1;
    else
        sortida[1] = entrada[1] * RADIANS_A_GRAUS;
    sortida[2] = entrada[2];
    return r;
}

// Cannot fail: degrees need neither an ellipsoid nor parameters, so the checks of
// ComencaInicialitzacio are left out. Constants are emptied because the descriptor may hold those
// of an earlier initialisation.
int32_t InicialitzaLatLong(DescriptorSistemaReferencia& d)
{
    d.Projeccio.Constants.clear();
    d.Projeccio.NombreConstants = 0;
    GuardaPassos(d.Projeccio, LatLongInversa, LatLongDirecta);
    return 0;
}

}  // namespace

const FuncionsProjeccio FuncionsLatLong = {NombreParametresLatLong, ParametreLatLong, DescriuBuit, InicialitzaLatLong};

int AssignaFuncionsProjeccio(DescriptorProjeccio& projeccio, OperacioNombreParametresProjeccio* nombre,
                             OperacioParametreProjeccio* parametre)
{
    const FuncionsProjeccio* f = CercaFuncionsProjeccio(projeccio.ID_PRJ);
    if (!f)
        return 1;
    if (nombre)
        *nombre = f->DonaNombreParametresProjeccio;
    if (parametre)
        *parametre = f->DonaParametreProjeccio;
    // Steps already held by the descriptor stay in place until the initialisation stored here is
    // run.
    projeccio.InicialitzaProjeccio = f->InicialitzaProjeccio;
    projeccio.DescriuProjeccio = f->DescriuProjeccio;
    return 0;
}

const FuncionsProjeccio* CercaFuncionsProjeccio(const std::string& id_prj)
{
    for (const EntradaRegistre& e : REGISTRE)
        if (IgualsSenseMajusculesASCII(id_prj, e.nom))
            return e.funcions;
    return nullptr;
}

const char* DonaNomProjeccio(int i)
{
    return i >= 0 && i < NOMBRE_PROJECCIONS ? REGISTRE[static_cast<std::size_t>(i)].nom : nullptr;
}

// --- Shared by the projections ------------------------------------------------

void CompletaParametres(DescriptorProjeccio& projeccio, const DefinicioParametre* llista, std::size_t n)
{
    // Starting at the present size keeps the values given and adds just the missing tail: with one
    // value for a list of three, entries 1 and 2 get their defaults. Matching is by position;
    // names are not compared.
    for (std::size_t i = projeccio.Parametres.size(); i < n; ++i) {
        ParametreProjeccio p;
        p.ID_PARPRJ = llista[i].nom;
        p.Valor = llista[i].defecte;
        projeccio.Parametres.push_back(p);
    }
    if (projeccio.NombreParametres < n)
        projeccio.NombreParametres = static_cast<uint32_t>(n);
}

int32_t ComencaInicialitzacio(DescriptorSistemaReferencia& d, FiguraProjeccio figura, const DefinicioParametre* llista,
                              std::size_t n)
{
    // Cleared before the first check, so a refusal from an earlier attempt does not outlive this
    // one.
    d.Projeccio.ParametreRefusat.clear();
    const double a = d.Elipsoide.SMAJORAXIS;
    if (!std::isfinite(a) || a <= 0)
        return 1;
    // An inverse flattening of exactly 0 stands for the sphere.
    const bool esfera = d.Elipsoide.RECFLATT == 0;
    unsigned missatge = 0;
    if (figura == FiguraProjeccio::NomesEsfera && !esfera)
        missatge = msg::Proj_s_no_model_ellip_prova_esferic;
    else if (figura == FiguraProjeccio::NomesEllipsoide && esfera)
        missatge = msg::Proj_s_no_model_esferic_prova_ellip;
    if (missatge) {
        const DescriptorProjeccio& p = d.Projeccio;
        const std::string& nom = p.DESC_PRJ && !p.DESC_PRJ->empty() ? *p.DESC_PRJ : p.ID_PRJ;
        MostraMissatgeError(FormataStb(missatge, nom.c_str()));
        return 1;
    }
    // Done last, so a refused ellipsoid or figure leaves the parameter array as it was.
    CompletaParametres(d.Projeccio, llista, n);
    return 0;
}

// Multiplies in place, so it must run once per value given in degrees: a second run would turn 90
// into 1.5708 and then 0.0274. Positions beyond the array are skipped.
void ParametresARadians(DescriptorProjeccio& projeccio, std::initializer_list<int> index)
{
    for (int i : index)
        if (static_cast<std::size_t>(i) < projeccio.Parametres.size())
            projeccio.Parametres[static_cast<std::size_t>(i)].Valor *= GRAUS_A_RADIANS;
}

int32_t ReservaConstants(DescriptorProjeccio& projeccio, int32_t n)
{
    try {
        projeccio.Constants.assign(static_cast<std::size_t>(n), 0.0);
    } catch (const std::bad_alloc&) {
        projeccio.Constants.clear();
        projeccio.NombreConstants = 0;
        MostraMissatgeSenseMemoria();
        return 1;
    }
    // Set only once the array exists, so the count never promises more constants than there are.
    projeccio.NombreConstants = n;
    return 0;
}
