/*
 * Copies, compares and empties the descriptors that make up a reference system. Copies go through
 * one template that returns 0, or 1 after telling that memory ran out. Comparisons return 0 for
 * equal and 1 for different, with no ordering, and go down from the system to its projection,
 * ellipsoid and datum. They take pointers, settle absent ones through Presencia first, and compare
 * the descriptors' real numbers with a tolerance but texts and function pointers exactly. The
 * release functions drop optional texts and lists, leaving the plain fields as they were, except
 * for the system, which is destroyed whole.
 */
#include "georef/copia_sr.h"

#include <new>
#include <optional>
#include <string>

#include "dbf/l_rel_vx.h"
#include "general/missatge.h"
#include "general/nombres.h"

namespace {

// A copy made whole aside and then moved in: a failure leaves the
// destination empty rather than half the source's.
template <typename T>
int Copia(T& desti, const T& font)
{
    try {
        // The allocations of the copy happen here, while desti is still untouched. Copying a
        // descriptor onto itself therefore works too.
        T copia = font;
        desti = std::move(copia);
        return 0;
    } catch (const std::bad_alloc&) {
        desti = T();
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Derived values that differ only by rounding count as equal.
bool Diferents(double a, double b) { return SonDiferentsAmbToleranciaDouble(a, b) != 0; }

// Two absent texts are equal, but an absent text differs from an empty one. The contents are
// compared only when both are there.
bool Diferents(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    return a.has_value() != b.has_value() || (a && *a != *b);
}

// Settles the comparison when a pointer is null: 0 for both null, 1 for just one, and -1 when both
// are there and the fields must be compared. Callers return any result of 0 or more at once, so
// past that line both pointers can be dereferenced.
template <typename T>
int Presencia(const T* a, const T* b)
{
    if (!a && !b)
        return 0;
    return !a || !b ? 1 : -1;
}

}  // namespace

// These three copy all the fields, function pointers and derived values included, so the copy
// needs no new initialisation.
int CopiaParametreProjeccio(ParametreProjeccio& desti, const ParametreProjeccio& font) { return Copia(desti, font); }
int CopiaDescriptorProjeccio(DescriptorProjeccio& desti, const DescriptorProjeccio& font) { return Copia(desti, font); }
int CopiaDescriptorElipsoide(DescriptorElipsoide& desti, const DescriptorElipsoide& font) { return Copia(desti, font); }

// The two system ellipsoids are accepted but not used. A datum without its own Elipsoide stays so
// in the copy, and then refers to the ellipsoid of the system it is placed in.
int CopiaDescriptorDatum(DescriptorDatum& desti, DescriptorElipsoide&, const DescriptorDatum& font,
                         const DescriptorElipsoide&)
{
    // An empty Elipsoide is the system's own on either side.
    return Copia(desti, font);
}

// The system is copied as one value: if memory fails in any of its parts, the whole destination is
// left empty, not only that part.
int CopiaDescriptorSistemaReferencia(DescriptorSistemaReferencia& desti, const DescriptorSistemaReferencia& font)
{
    return Copia(desti, font);
}

// Names, units, texts and STB indices must match exactly; only Valor has a tolerance.
int ComparaParametresProjeccio(const ParametreProjeccio* a, const ParametreProjeccio* b)
{
    if (int r = Presencia(a, b); r >= 0)
        return r;
    return a->ID_PARPRJ != b->ID_PARPRJ || Diferents(a->DESCPARPRJ, b->DESCPARPRJ) ||
                   Diferents(a->N_ISO19115, b->N_ISO19115) || a->STB_DESCPARPRJ != b->STB_DESCPARPRJ ||
                   a->UNITATS != b->UNITATS || Diferents(a->Valor, b->Valor)
               ? 1
               : 0;
}

// Compares the result of the construction as well as the identity: two projections with the same
// ID_PRJ differ if their parameters, constants, area or steps do.
int ComparaDescriptorsProjeccio(const DescriptorProjeccio* a, const DescriptorProjeccio* b)
{
    if (int r = Presencia(a, b); r >= 0)
        return r;
    if (a->ID_PRJ != b->ID_PRJ || Diferents(a->DESC_PRJ, b->DESC_PRJ) || a->STB_DESC_PRJ != b->STB_DESC_PRJ ||
        a->ID_VALPRJ != b->ID_VALPRJ || Diferents(a->descriptor, b->descriptor) ||
        a->STB_descriptor != b->STB_descriptor || a->UnitatsSistema != b->UnitatsSistema ||
        a->UnitatsProjeccio != b->UnitatsProjeccio || Diferents(a->SRC, b->SRC) || a->Propietats != b->Propietats ||
        a->NombreParametres != b->NombreParametres)
        return 1;
    // The sizes are checked apart from NombreParametres because the loop indexes both vectors with
    // the size of the first.
    if (a->Parametres.size() != b->Parametres.size())
        return 1;
    // Parameters are paired by position, so the same ones in another order count as different.
    for (size_t i = 0; i < a->Parametres.size(); ++i)
        if (ComparaParametresProjeccio(&a->Parametres[i], &b->Parametres[i]))
            return 1;
    // The same guard for the constants: both the stored count and the real size must agree before
    // the loop.
    if (a->NombreConstants != b->NombreConstants || a->Constants.size() != b->Constants.size())
        return 1;
    for (size_t i = 0; i < a->Constants.size(); ++i)
        if (Diferents(a->Constants[i], b->Constants[i]))
            return 1;
    if (ComparaEnvolupantsAmbTolerancia(&a->AmbitProjeccio, &b->AmbitProjeccio))
        return 1;
    // The steps are compared as function pointers. One projection with identity unit steps and
    // another that scales are different even if the rest matches.
    return a->InicialitzaProjeccio != b->InicialitzaProjeccio || a->ProjeccioInversa != b->ProjeccioInversa ||
                   a->ProjeccioDirecta != b->ProjeccioDirecta || a->PasUnitatsAMetres != b->PasUnitatsAMetres ||
                   a->PasMetresAUnitats != b->PasMetresAUnitats || Diferents(a->FactorUnitats, b->FactorUnitats) ||
                   Diferents(a->FactorUnitatsInvers, b->FactorUnitatsInvers) || a->DescriuProjeccio != b->DescriuProjeccio
               ? 1
               : 0;
}

// Includes the derived values, such as the eccentricities and their powers, so an ellipsoid whose
// derived fields were not filled differs from one that has them.
int ComparaDescriptorsElipsoide(const DescriptorElipsoide* a, const DescriptorElipsoide* b)
{
    if (int r = Presencia(a, b); r >= 0)
        return r;
    if (a->ID_ELLIP != b->ID_ELLIP || Diferents(a->DESC_ELLIP, b->DESC_ELLIP) || a->STB_DESC_ELLIP != b->STB_DESC_ELLIP)
        return 1;
    // A table of pointers to members lets one loop compare all these fields. A real field added to
    // the descriptor is not compared until it is listed here.
    const double DescriptorElipsoide::*const reals[] = {
        &DescriptorElipsoide::SMAJORAXIS,     &DescriptorElipsoide::RECFLATT,       &DescriptorElipsoide::SemieixMenor,
        &DescriptorElipsoide::Aplanament,     &DescriptorElipsoide::Excentricitat,  &DescriptorElipsoide::Excentricitat2,
        &DescriptorElipsoide::Excentricitat4, &DescriptorElipsoide::Excentricitat6, &DescriptorElipsoide::Excentricitat8,
        &DescriptorElipsoide::SegonaExcentricitat2};
    for (auto camp : reals)
        if (Diferents(a->*camp, b->*camp))
            return 1;
    return Diferents(a->SRC, b->SRC) ? 1 : 0;
}

int ComparaParametresCanviDatum(const ParametresCanviDatum* a, const ParametresCanviDatum* b)
{
    if (int r = Presencia(a, b); r >= 0)
        return r;
    // As with the ellipsoid, a parameter of the datum change takes part in the comparison only if
    // it is in this list.
    const double ParametresCanviDatum::*const reals[] = {
        &ParametresCanviDatum::DELTA_X, &ParametresCanviDatum::DELTA_Y,   &ParametresCanviDatum::DELTA_Z,
        &ParametresCanviDatum::OMEGA,   &ParametresCanviDatum::FI,        &ParametresCanviDatum::KAPPA,
        &ParametresCanviDatum::ESCALAT, &ParametresCanviDatum::S_DELTA_X, &ParametresCanviDatum::S_DELTA_Y,
        &ParametresCanviDatum::S_DELTA_Z};
    for (auto camp : reals)
        if (Diferents(a->*camp, b->*camp))
            return 1;
    return 0;
}

// The system ellipsoids stand in for a datum that has none of its own. They may be null; two
// datums left without any ellipsoid are equal in that respect.
int ComparaDescriptorsDatum(const DescriptorDatum* a, const DescriptorDatum* b,
                            const DescriptorElipsoide* elipsoide_sistema_a, const DescriptorElipsoide* elipsoide_sistema_b)
{
    if (int r = Presencia(a, b); r >= 0)
        return r;
    if (a->ID_DATUM != b->ID_DATUM || a->ID_GRUP != b->ID_GRUP || Diferents(a->DESC_DATUM, b->DESC_DATUM) ||
        a->STB_DESC_DATUM != b->STB_DESC_DATUM || Diferents(a->LLOCS, b->LLOCS) || a->STB_LLOCS != b->STB_LLOCS ||
        ComparaParametresCanviDatum(&a->ParametresDirectes, &b->ParametresDirectes) ||
        ComparaParametresCanviDatum(&a->ParametresInversos, &b->ParametresInversos) ||
        a->PasCanviDatum != b->PasCanviDatum || a->PasCanviDatumInvers != b->PasCanviDatumInvers ||
        a->PasGeodesiquesAGeocentriques != b->PasGeodesiquesAGeocentriques ||
        a->PasGeocentriquesAGeodesiques != b->PasGeocentriquesAGeodesiques)
        return 1;
    // What is compared is the ellipsoid in effect, not where it is stored: a datum with its own
    // copy of the system's ellipsoid equals one that leaves it empty.
    const DescriptorElipsoide* ea = a->Elipsoide ? &*a->Elipsoide : elipsoide_sistema_a;
    const DescriptorElipsoide* eb = b->Elipsoide ? &*b->Elipsoide : elipsoide_sistema_b;
    if (ComparaDescriptorsElipsoide(ea, eb))
        return 1;
    return a->N_SAT != b->N_SAT || Diferents(a->SRC, b->SRC) ? 1 : 0;
}

int ComparaDescriptorsSistemaReferencia(const DescriptorSistemaReferencia* a, const DescriptorSistemaReferencia* b)
{
    if (int r = Presencia(a, b); r >= 0)
        return r;
    if (a->ID_GEODES != b->ID_GEODES || Diferents(a->DESCGEODES, b->DESCGEODES) ||
        a->STB_DESCGEODES != b->STB_DESCGEODES)
        return 1;
    if (ComparaDescriptorsProjeccio(&a->Projeccio, &b->Projeccio) ||
        ComparaDescriptorsElipsoide(&a->Elipsoide, &b->Elipsoide))
        return 1;
    // Each datum is given the ellipsoid of its own system, so that an empty one is resolved on the
    // right side.
    return ComparaDescriptorsDatum(&a->Datum, &b->Datum, &a->Elipsoide, &b->Elipsoide);
}

// Only the optional texts are dropped; the name, units and value remain readable.
void AlliberaParametreProjeccio(ParametreProjeccio& p)
{
    p.DESCPARPRJ.reset();
    p.N_ISO19115.reset();
}

void AlliberaDescriptorProjeccio(DescriptorProjeccio& p)
{
    p.DESC_PRJ.reset();
    p.descriptor.reset();
    p.SRC.reset();
    // Swapping with an empty temporary gives the storage back, which clear() alone need not do.
    // The counts are zeroed along with the lists so that both still agree.
    std::vector<ParametreProjeccio>().swap(p.Parametres);
    p.NombreParametres = 0;
    std::vector<double>().swap(p.Constants);
    p.NombreConstants = 0;
}

// The axes and the values derived from them are kept; only the texts go.
void AlliberaDescriptorElipsoide(DescriptorElipsoide& e)
{
    e.DESC_ELLIP.reset();
    e.SRC.reset();
}

// Drops the datum's own ellipsoid, after which the datum counts as using the system's. The second
// argument is not touched, as it belongs to the system.
void AlliberaDescriptorDatum(DescriptorDatum& datum, const DescriptorElipsoide&)
{
    datum.Elipsoide.reset();
    datum.DESC_DATUM.reset();
    datum.LLOCS.reset();
    datum.SRC.reset();
}

// Destroys the descriptor with all it owns and leaves the caller's pointer null, so a second call
// does nothing.
void AlliberaDescriptorSistemaReferencia(std::unique_ptr<DescriptorSistemaReferencia>& descriptor) { descriptor.reset(); }
