// The most frequent value of one field among the bands of a raster (or any
// array of records), and the layer-level values of a multiband layer set to
// the values most of its bands share.
//
// Every DonaValorMesFrequent* member takes the elements (any random-access
// range) and the projection that gives an element's value; the conditional
// members also take the projection of its condition byte. Each returns the
// address of the element holding the most frequent value: ties go to the
// value met first; an element is counted only against the elements after it.
// With one element it is returned whatever its condition; with none, or when
// no element qualifies, the result is null.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <ranges>
#include <string>

#include "dbf/qualitat.h"
#include "general/nombres.h"

struct MetaDadesCapa;

// Index of the most frequent value of n elements (considerat(k) tells
// whether element k takes part; igual(a, b) compares elements a and b), or
// none. The walk stops once no later value can outnumber the result.
template <class Igual, class Considerat>
std::optional<size_t> DonaIndexValorMesFrequent(size_t n, Igual igual, Considerat considerat)
{
    if (n == 0)
        return std::nullopt;
    if (n == 1)
        return 0;
    std::optional<size_t> resultat;
    size_t millor = 0, c = 0;
    for (size_t k = 0; k < n; ++k) {
        if (considerat(k) && (!resultat || !igual(k, *resultat))) {
            c = 1;
            for (size_t j = k + 1; j < n; ++j)
                if (considerat(j) && igual(j, k))
                    ++c;
            if (c > millor) {
                resultat = k;
                millor = c;
            }
        }
        if (k + c + 1 >= n)
            break;
    }
    return resultat;
}

namespace valors_frequents {

template <class R>
using Punter = decltype(&*std::ranges::begin(std::declval<R&>()));

// The element's address for the index found, or null.
template <class R, class Igual, class Considerat>
Punter<R> Cerca(R& elements, Igual igual, Considerat considerat)
{
    auto inici = std::ranges::begin(elements);
    const size_t n = static_cast<size_t>(std::ranges::size(elements));
    const auto element = [&](size_t i) -> decltype(auto) { return inici[static_cast<std::ptrdiff_t>(i)]; };
    const std::optional<size_t> i = DonaIndexValorMesFrequent(
        n, [&](size_t a, size_t b) { return igual(element(a), element(b)); },
        [&](size_t k) { return considerat(element(k)); });
    return i ? &element(*i) : nullptr;
}

inline bool IgualsReals(double a, double b) { return SonDiferentsAmbToleranciaDouble(a, b) == 0; }

// Both missing, or both present with equal values (optionals and pointers).
template <class A>
bool IgualsApuntats(const A& a, const A& b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

inline constexpr auto Tots = [](const auto&) { return true; };

}  // namespace valors_frequents

#define VX_MEMBRE_VALOR_FREQUENT(nom, compara)                                                         \
    template <std::ranges::random_access_range R, class Camp = std::identity>                        \
    auto nom(R&& elements, Camp camp = {})                                                             \
    {                                                                                                  \
        return valors_frequents::Cerca(                                                                \
            elements, [&](const auto& a, const auto& b) { return compara(std::invoke(camp, a), std::invoke(camp, b)); }, \
            valors_frequents::Tots);                                                                   \
    }

#define VX_MEMBRE_VALOR_FREQUENT_CONDICIONAL(nom, compara, valor_condicio)                             \
    template <std::ranges::random_access_range R, class Camp, class Condicio>                        \
    auto nom(R&& elements, Camp camp, Condicio condicio)                                               \
    {                                                                                                  \
        return valors_frequents::Cerca(                                                                \
            elements, [&](const auto& a, const auto& b) { return compara(std::invoke(camp, a), std::invoke(camp, b)); }, \
            [&](const auto& e) { return std::invoke(condicio, e) == (valor_condicio); });              \
    }

namespace valors_frequents {
inline constexpr auto Iguals = [](const auto& a, const auto& b) { return a == b; };
inline constexpr auto Reals = [](double a, double b) { return IgualsReals(a, b); };
inline constexpr auto Apuntats = [](const auto& a, const auto& b) { return IgualsApuntats(a, b); };
inline constexpr auto Arbres = [](const ArbreQualitat& a, const ArbreQualitat& b) { return SonIgualsArbresQualitat(a, b) != 0; };
}  // namespace valors_frequents

// 64-bit reals, equal within 25 double epsilons of the smaller magnitude.
VX_MEMBRE_VALOR_FREQUENT(DonaValorMesFrequentReal, valors_frequents::Reals)
// Signed 32-bit integers, bytes, characters and addresses (such as entries of
// the data-type table), by equality.
VX_MEMBRE_VALOR_FREQUENT(DonaValorMesFrequentEnter, valors_frequents::Iguals)
VX_MEMBRE_VALOR_FREQUENT(DonaValorMesFrequentCaracter, valors_frequents::Iguals)
VX_MEMBRE_VALOR_FREQUENT(DonaValorMesFrequentByte, valors_frequents::Iguals)
VX_MEMBRE_VALOR_FREQUENT(DonaValorMesFrequentPunter, valors_frequents::Iguals)
// Quality trees, by SonIgualsArbresQualitat.
VX_MEMBRE_VALOR_FREQUENT(DonaValorMesFrequentArbreQualitat, valors_frequents::Arbres)
// Owned texts (optional), equal when both are missing or both equal.
VX_MEMBRE_VALOR_FREQUENT(DonaValorMesFrequentTextPropi, valors_frequents::Apuntats)
// An array of owned texts, of pointers to bytes and of pointers to integers
// (optionals or pointers), each element its own value.
VX_MEMBRE_VALOR_FREQUENT(DonaValorMesFrequentLlistaTexts, valors_frequents::Apuntats)
VX_MEMBRE_VALOR_FREQUENT(DonaValorMesFrequentCaracterApuntat, valors_frequents::Apuntats)
VX_MEMBRE_VALOR_FREQUENT(DonaValorMesFrequentEnterApuntat, valors_frequents::Apuntats)
// Texts held in the element, compared exactly.
VX_MEMBRE_VALOR_FREQUENT(DonaValorMesFrequentText, valors_frequents::Iguals)
// Among the elements whose condition byte is 1 (the band has NODATA).
VX_MEMBRE_VALOR_FREQUENT_CONDICIONAL(DonaValorMesFrequentRealAmbNODATA, valors_frequents::Reals, 1)
VX_MEMBRE_VALOR_FREQUENT_CONDICIONAL(DonaValorMesFrequentTextAmbNODATA, valors_frequents::Iguals, 1)
VX_MEMBRE_VALOR_FREQUENT_CONDICIONAL(DonaValorMesFrequentTextPropiAmbNODATA, valors_frequents::Apuntats, 1)
// Among the elements whose condition byte is 3 (the band is quantitative).
VX_MEMBRE_VALOR_FREQUENT_CONDICIONAL(DonaValorMesFrequentCaracterQuantitatiu, valors_frequents::Iguals, 3)
VX_MEMBRE_VALOR_FREQUENT_CONDICIONAL(DonaValorMesFrequentTextQuantitatiu, valors_frequents::Iguals, 3)

#undef VX_MEMBRE_VALOR_FREQUENT
#undef VX_MEMBRE_VALOR_FREQUENT_CONDICIONAL

// Sets each layer-level value of the record and of its band set (size, cell
// sizes, scan resolutions, data type, row size, treatment, units, NODATA,
// resolution, positional accuracy, extent, illumination, spectral block) to
// the value most bands share. Bands held in jpg, jp2, j2c and sid files first
// take the coded byte types. A record whose table is not a raster with bands
// is left alone.
void ActualitzaValorsComunsBandes(MetaDadesCapa& metadades);
