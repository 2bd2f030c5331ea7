// What the projections share: parameter lists, the figure test, constants,
// angle conversion, the float and double tests, the longitude wrap; and the
// operations each projection file hands to the registry.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>

#include "general/nombres.h"
#include "georef/projeccions.h"

struct DefinicioParametre {
    const char* nom;
    double defecte;
};

template <const auto& LLISTA>
int32_t NombreParametresDe()
{
    return static_cast<int32_t>(std::size(LLISTA));
}

template <const auto& LLISTA>
const char* ParametreDe(double* defecte, int32_t i)
{
    if (i < 0 || i >= static_cast<int32_t>(std::size(LLISTA)))
        return nullptr;
    if (defecte)
        *defecte = LLISTA[static_cast<std::size_t>(i)].defecte;
    return LLISTA[static_cast<std::size_t>(i)].nom;
}

template <const auto& LLISTA>
constexpr FuncionsProjeccio FuncionsDe(OperacioDescriuProjeccio descriu, OperacioInicialitzaProjeccio inicialitza)
{
    return {NombreParametresDe<LLISTA>, ParametreDe<LLISTA>, descriu, inicialitza};
}

// The two tolerant tests of the projections; against 0 only 0 itself holds.
inline bool IgualsFloat(double x, double y) { return !SonDiferentsAmbToleranciaFloat(x, y); }
inline bool IgualsDouble(double x, double y) { return !SonDiferentsAmbToleranciaDouble(x, y); }

enum class FiguraProjeccio { Qualsevol, NomesEsfera, NomesEllipsoide };

// Completes a parameter array shorter than the list with the list's names and
// defaults, so that no projection reads past what the builder gave.
void CompletaParametres(DescriptorProjeccio& projeccio, const DefinicioParametre* llista, std::size_t n);

// The start every initialisation shares: a usable ellipsoid (a finite and
// above 0; else 1 without a message, as the builder has reported it), the
// figure (else its message and 1), the parameter array completed.
int32_t ComencaInicialitzacio(DescriptorSistemaReferencia& d, FiguraProjeccio figura, const DefinicioParametre* llista,
                              std::size_t n);

template <const auto& LLISTA>
int32_t ComencaInicialitzacio(DescriptorSistemaReferencia& d, FiguraProjeccio figura)
{
    return ComencaInicialitzacio(d, figura, LLISTA, std::size(LLISTA));
}

// Angle parameters to radians, in place.
void ParametresARadians(DescriptorProjeccio& projeccio, std::initializer_list<int> index);

// Room for n constants, all 0: 0; message 264, NombreConstants 0 and 1 when
// memory runs out.
int32_t ReservaConstants(DescriptorProjeccio& projeccio, int32_t n);

// The parameter i as held; 0 for one the array lacks.
inline double ValorParametre(const DescriptorProjeccio& p, std::size_t i)
{
    return i < p.Parametres.size() ? p.Parametres[i].Valor : 0.0;
}

// A longitude brought into [-pi, pi].
inline double PortaLongitud(double l)
{
    if (l >= -PI_SR && l <= PI_SR)
        return l;
    if (!std::isfinite(l))
        return l;
    return std::remainder(l, DOS_PI_SR);
}

// 1 when a longitude handed to a forward step lay outside [-pi, pi].
inline int32_t LongitudForaDeRang(double l) { return l < -PI_SR || l > PI_SR ? 1 : 0; }

// The formulas every initialisation stores last.
inline void GuardaPassos(DescriptorProjeccio& p, OperacioPas inversa, OperacioPas directa)
{
    p.ProjeccioInversa = inversa;
    p.ProjeccioDirecta = directa;
}

// Operations of each family, bound by the registry.
extern const FuncionsProjeccio FuncionsLatLong;
extern const FuncionsProjeccio FuncionsUTM;
extern const FuncionsProjeccio FuncionsMercatorTransversa;
extern const FuncionsProjeccio FuncionsMercator;
extern const FuncionsProjeccio FuncionsCilindricaEquivalent;
extern const FuncionsProjeccio FuncionsCilindricaEquidistant;
extern const FuncionsProjeccio FuncionsMercatorObliqua;
extern const FuncionsProjeccio FuncionsLambertConica;
extern const FuncionsProjeccio FuncionsAlbers;
extern const FuncionsProjeccio FuncionsAzimutalEquidistant;
extern const FuncionsProjeccio FuncionsLambertAzimutal;
extern const FuncionsProjeccio FuncionsSinusoidal;
extern const FuncionsProjeccio FuncionsGoode;
extern const FuncionsProjeccio FuncionsGeoestacionaria;
