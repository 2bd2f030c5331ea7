/*
 * Turns text into reals in layers. One word goes through strtod, a template splits a text into
 * words and hands each to the reader it is given, and the point reader builds on that line by
 * line, growing a flat list of coordinates beside a list of counts. Range errors travel through
 * errno, so it must be tested straight after the conversion.
 */
#include "general/nombres_linia.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr std::string_view BLANCS_LINIA = " \t\r";
constexpr std::string_view SEPARADORS = " \t\n\v\f\r";

}  // namespace

bool LlegeixRealSencer(std::string_view text, double& valor)
{
    // Without this an empty text would pass as 0, since strtod would stop at the start, which is
    // also the end.
    if (text.empty())
        return false;
    // strtod needs its text ended by a NUL; one inside the text ends it
    // early, and the check on the end below refuses the word.
    const std::string copia(text);
    char* fi = nullptr;
    errno = 0;
    valor = std::strtod(copia.c_str(), &fi);
    // Leading blanks are skipped by strtod and pass; "1.5x" or "1.5 " stops short of the end and
    // fails.
    return fi == copia.c_str() + copia.size();
}

bool LlegeixRealFinit(std::string_view text, double& valor)
{
    // The conversion must stay first in the chain: it clears errno and fills valor, which the
    // other two tests read.
    return LlegeixRealSencer(text, valor) && errno == 0 && std::isfinite(valor);
}

namespace {

// Each word of the text read by llegeix into v, at most maxim of them.
template <typename Llegeix>
bool LlegeixParaules(std::string_view text, size_t maxim, std::vector<double>& v, Llegeix llegeix)
{
    v.clear();
    size_t p = 0;
    while ((p = text.find_first_not_of(SEPARADORS, p)) != std::string_view::npos) {
        const size_t fi = std::min(text.find_first_of(SEPARADORS, p), text.size());
        double x = 0;
        // The count is tested before the word is read, so one word too many fails even when it is
        // no number.
        if (v.size() == maxim || !llegeix(text.substr(p, fi - p), x))
            return false;
        v.push_back(x);
        p = fi;
    }
    return true;
}

}  // namespace

bool LlegeixNombresLinia(std::string_view linia, size_t minim, size_t maxim, std::vector<double>& v)
{
    return LlegeixParaules(linia, maxim, v, LlegeixRealFinit) && v.size() >= minim;
}

bool LlegeixRealsText(std::string_view text, std::vector<double>& v)
{
    return LlegeixParaules(text, SIZE_MAX, v, LlegeixRealSencer);
}

bool EsLiniaBlanca(std::string_view linia) { return linia.find_first_not_of(BLANCS_LINIA) == std::string_view::npos; }

bool EsLiniaComentari(std::string_view linia)
{
    const size_t p = linia.find_first_not_of(BLANCS_LINIA);
    return p != std::string_view::npos && linia[p] == '#';
}

size_t LlegeixPartsLinies(std::istream& entrada, double factor, bool anells, std::vector<double>& punts,
                          std::vector<uint32_t>& parts)
{
    punts.clear();
    parts.clear();
    // Ends the current part and opens an empty one. If the current one is still empty nothing
    // happens, so several blank lines in a row act as one.
    auto tanca_part = [&]() {
        if (parts.empty() || parts.back() == 0)
            return;
        if (anells) {
            // Index of the ring's first X: with 10 coordinates stored and 3 points in the part, 10
            // - 6 = 4. A ring of one point is its own last point and gets no copy.
            const size_t inici = punts.size() - 2 * static_cast<size_t>(parts.back());
            if (punts[inici] != punts[punts.size() - 2] || punts[inici + 1] != punts.back()) {
                punts.push_back(punts[inici]);
                punts.push_back(punts[inici + 1]);
                ++parts.back();
            }
        }
        parts.push_back(0);
    };
    parts.push_back(0);
    std::string linia;
    std::vector<double> v;
    for (size_t n = 1; std::getline(entrada, linia); ++n) {
        if (EsLiniaComentari(linia))
            continue;
        if (EsLiniaBlanca(linia)) {
            tanca_part();
            continue;
        }
        if (!LlegeixNombresLinia(linia, 2, 2, v))
            return n;
        punts.push_back(v[0] * factor);
        punts.push_back(v[1] * factor);
        ++parts.back();
    }
    tanca_part();
    // Closing the last part opened an empty one after it, which must not reach the caller.
    while (!parts.empty() && parts.back() == 0)
        parts.pop_back();
    return 0;
}
