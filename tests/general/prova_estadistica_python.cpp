// The numeric statistics checked against Python's statistics module on the
// same sets: mean, population variance and deviation, median (averaged),
// mode (the smallest of the most common values), Shannon index, sum,
// extremes, and the quartiles where this system's rule meets Python's
// "exclusive" method (n + 1 a multiple of 4); and sets of values near the
// largest double, or holding infinities, against its exact arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "general/estadistica.h"

namespace {

const char* const GUIO = R"(
import math, statistics, sys
from collections import Counter
x = [float(a) for a in sys.argv[1:]]
n = len(x)
r = {
    'mitjana': statistics.fmean(x),
    'variancia': statistics.pvariance(x),
    'desviacio': statistics.pstdev(x),
    'mediana': statistics.median(x),
    'moda': min(statistics.multimode(x)),
    'shannon': -sum(c / n * math.log2(c / n) for c in Counter(x).values()),
    'suma': math.fsum(x),
    'minim': min(x),
    'maxim': max(x),
}
if n >= 3 and (n + 1) % 4 == 0:
    q = statistics.quantiles(x, n=4, method='exclusive')
    r['q1'], r['q3'] = q[0], q[2]
for k, v in r.items():
    print(k, repr(float(v)))
)";

// Python's answers for the values; none when Python cannot be run.
std::optional<std::map<std::string, double>> ResultatsPython(const std::vector<double>& valors)
{
    std::vector<std::string> arguments = {"-c", GUIO};
    for (double v : valors) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", v);
        arguments.push_back(text);
    }
    const std::optional<std::string> sortida = ExecutaPython(arguments);
    if (!sortida)
        return std::nullopt;
    std::map<std::string, double> resultats;
    std::istringstream linies(*sortida);
    std::string clau, valor;
    while (linies >> clau >> valor)
        resultats[clau] = std::strtod(valor.c_str(), nullptr);
    return resultats;
}

struct Conjunt {
    const char* nom;
    std::vector<double> valors;
};

std::vector<Conjunt> Conjunts()
{
    std::mt19937 generador(20240611);
    auto enters = [&](size_t n, int de, int fins) {
        std::uniform_int_distribution<int> d(de, fins);
        std::vector<double> v(n);
        for (double& x : v)
            x = d(generador);
        return v;
    };
    auto quarts = [&](size_t n) {
        std::vector<double> v = enters(n, -400, 400);
        for (double& x : v)
            x /= 4;
        return v;
    };
    auto uniformes = [&](size_t n) {
        std::uniform_real_distribution<double> d(-1e3, 1e3);
        std::vector<double> v(n);
        for (double& x : v)
            x = d(generador);
        return v;
    };
    // Rounded to tenths: values this close to each other would be one run
    // for the float tolerance, where Python sees two values.
    auto normals = [&](size_t n) {
        std::normal_distribution<double> d(50, 12);
        std::vector<double> v(n);
        for (double& x : v)
            x = std::round(d(generador) * 10) / 10;
        return v;
    };
    return {
        {"one value", {42.5}},
        {"two values", {3, -1}},
        {"11 small integers", enters(11, 0, 5)},
        {"12 integers around 0", enters(12, -3, 3)},
        {"15 quarters", quarts(15)},
        {"100 integers", enters(100, 0, 20)},
        {"399 digits", enters(399, 0, 9)},
        {"7 reals", uniformes(7)},
        {"1000 normal tenths", normals(1000)},
        {"1003 normal tenths", normals(1003)},
    };
}

void EsperaProper(const char* nom, double nostre, double python)
{
    EXPECT_NEAR(nostre, python, 1e-12 * std::max(1.0, std::fabs(python))) << nom;
}

// The statistics Python gives for the same values (but the variance, which
// each case compares as it needs).
void EsperaComPython(const DescriptorEstadistiques& d, std::map<std::string, double>& p)
{
    EsperaProper("deviation", d[EST_DESV_EST].ValorEstadistic, p["desviacio"]);
    EsperaProper("median", d[EST_MEDIANA].ValorEstadistic, p["mediana"]);
    EsperaProper("shannon", d[EST_SHANNON].ValorEstadistic, p["shannon"]);
    EsperaProper("sum", d[EST_SUMATORI].ValorEstadistic, p["suma"]);
    EXPECT_EQ(d[EST_MODA].ValorEstadistic, p["moda"]);
    EXPECT_EQ(d[EST_MINIM].ValorEstadistic, p["minim"]);
    EXPECT_EQ(d[EST_MAXIM].ValorEstadistic, p["maxim"]);
    EXPECT_EQ(d[EST_RANG].ValorEstadistic, p["maxim"] - p["minim"]);
    if (p.count("q1")) {
        EXPECT_EQ(d[EST_PRIMER_QUARTIL].ValorEstadistic, p["q1"]);
        EXPECT_EQ(d[EST_TERCER_QUARTIL].ValorEstadistic, p["q3"]);
    }
}

TEST(EstadisticaPython, AgreesWithPythonStatistics)
{
    REQUEREIX_EINA(PYTHON_SISTEMA);
    ReiniciaEstadistiques();
    DescriptorEstadistiques d;
    CreaDescriptorEstadistiques(d);  // averages the order statistics
    for (const Conjunt& conjunt : Conjunts()) {
        SCOPED_TRACE(conjunt.nom);
        std::optional<std::map<std::string, double>> python = ResultatsPython(conjunt.valors);
        ASSERT_TRUE(python) << "python3 failed";
        std::map<std::string, double>& p = *python;

        std::vector<double> valors = conjunt.valors;
        const int32_t n = static_cast<int32_t>(valors.size());
        InicialitzaDescriptorEstadistiques(d);
        ASSERT_EQ(CalculaEstadistiquesNumeriques(d, n, n, valors.data(), 1), 0);

        EsperaProper("mean", d[EST_MITJANA].ValorEstadistic, p["mitjana"]);
        EsperaProper("variance", d[EST_VARIANCIA].ValorEstadistic, p["variancia"]);
        EsperaComPython(d, p);
    }
    ReiniciaEstadistiques();
}

// A NaN (a float band may hold one) is a value that is not there: with NaN
// put first, in the middle and last, every statistic is Python's on the
// values alone, and the three left out are counted.
TEST(EstadisticaPython, NaNIsLeftOutOfEveryStatistic)
{
    REQUEREIX_EINA(PYTHON_SISTEMA);
    ReiniciaEstadistiques();
    DescriptorEstadistiques d;
    CreaDescriptorEstadistiques(d);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Conjunt& conjunt : Conjunts()) {
        SCOPED_TRACE(conjunt.nom);
        std::optional<std::map<std::string, double>> python = ResultatsPython(conjunt.valors);
        ASSERT_TRUE(python) << "python3 failed";
        std::map<std::string, double>& p = *python;

        std::vector<double> valors = conjunt.valors;
        valors.insert(valors.begin(), nan);
        valors.insert(valors.begin() + static_cast<std::ptrdiff_t>(valors.size() / 2), nan);
        valors.push_back(nan);
        const int32_t n = static_cast<int32_t>(valors.size());
        InicialitzaDescriptorEstadistiques(d);
        ASSERT_EQ(CalculaEstadistiquesNumeriques(d, n, n, valors.data(), 1), 0);

        EXPECT_EQ(Estadistiques.ValorsNoNumericsDescartats, 3);
        EXPECT_EQ(d[EST_N_REGISTRES_EXAMINATS].ValorEstadistic, n);
        EXPECT_EQ(d[EST_N_REGISTRES_AMB_DADES].ValorEstadistic, n - 3);
        EsperaProper("mean", d[EST_MITJANA].ValorEstadistic, p["mitjana"]);
        EsperaComPython(d, p);
        // The entries' own routines leave it out too.
        std::vector<double> altres = {nan, 1, 3};
        double minim = 1e300;
        d[EST_MINIM].FuncioNumerica(3, altres.data(), minim);
        EXPECT_EQ(minim, 1);
        double mediana = 0;
        d[EST_MEDIANA].FuncioNumerica(3, altres.data(), mediana);
        EXPECT_EQ(mediana, 2);
    }
    // Nothing but NaN: no statistic of values, nothing read past the array.
    std::vector<double> buits = {nan, nan};
    InicialitzaDescriptorEstadistiques(d);
    ASSERT_EQ(CalculaEstadistiquesNumeriques(d, 2, 2, buits.data(), 1), 0);
    EXPECT_EQ(Estadistiques.ValorsNoNumericsDescartats, 2);
    EXPECT_EQ(d[EST_N_REGISTRES_AMB_DADES].ValorEstadistic, 0);
    EXPECT_EQ(d[EST_MINIM].ValorEstadistic, 1e300);
    EXPECT_EQ(d[EST_MAXIM].ValorEstadistic, -1e300);
    ReiniciaEstadistiques();
}

// Python's exact answers (statistics.mean and pvariance work in fractions)
// over the finite values given: a result that does not fit in a double is
// inf, as the sum of two values near the largest double is.
const char* const GUIO_GRANS = R"(
import math, statistics, sys
from fractions import Fraction
x = [float(a) for a in sys.argv[1:] if math.isfinite(float(a))]
def real(f):
    try:
        return float(f())
    except OverflowError:
        return math.inf
r = {
    'mitjana': statistics.mean(x),
    'variancia': real(lambda: statistics.pvariance(x)),
    'desviacio': statistics.pstdev(x),
    'suma': real(lambda: sum(Fraction(v) for v in x)),
    'minim': min(x),
    'maxim': max(x),
    'rang': real(lambda: Fraction(max(x)) - Fraction(min(x))),
    'rang_enter': real(lambda: int(max(x)) - int(min(x)) + 1),
    'descartats': len(sys.argv) - 1 - len(x),
}
for k, v in r.items():
    print(k, repr(float(v)))
)";

// Values past 1e300 (the mark of no value of the extremes) and near the
// largest double, where a plain sum overflows while the mean, the variance
// or the deviation fit; and infinities, which are left out as NaN is. Each
// statistic as Python gives it exactly; the entries' own routines agree.
TEST(EstadisticaPython, ValuesNearTheLargestDoubleAndInfinities)
{
    REQUEREIX_EINA(PYTHON_SISTEMA);
    ReiniciaEstadistiques();
    DescriptorEstadistiques d;
    CreaDescriptorEstadistiques(d);
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Conjunt> conjunts = {
        {"two values of 1e308", {1e308, 1e308}},
        {"1e308 and its negative", {1e308, -1e308}},
        {"a sum that overflows on the way and fits", {1e308, 1e308, -1e308}},
        {"near the largest double", {1.7e308, 1.7e308, -1.7e308}},
        {"negative, with one small value", {-1.7e308, -1.7e308, 1.7e308, 1e300}},
        {"past the marks", {2e300, 3e300, -5e300}},
        {"cancelling", {1e16, 1, -1e16}},
        {"an infinity and 1", {inf, 1}},
        {"both infinities among values", {-inf, 2, inf, 4, 1e308}},
    };
    for (const Conjunt& conjunt : conjunts) {
        SCOPED_TRACE(conjunt.nom);
        std::vector<std::string> arguments = {"-c", GUIO_GRANS};
        for (double v : conjunt.valors) {
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", v);
            arguments.push_back(text);
        }
        const std::optional<std::string> sortida = ExecutaPython(arguments);
        ASSERT_TRUE(sortida) << "python3 failed";
        std::map<std::string, double> p;
        std::istringstream linies(*sortida);
        std::string clau, valor;
        while (linies >> clau >> valor)
            p[clau] = std::strtod(valor.c_str(), nullptr);
        ASSERT_EQ(p.size(), 9u) << *sortida;

        for (uint32_t bits : {ESTADISTIC_REAL, ESTADISTIC_ENTER}) {
            d[EST_RANG].IndicadorsEstadistic = bits;
            std::vector<double> valors = conjunt.valors;
            const int32_t n = static_cast<int32_t>(valors.size());
            InicialitzaDescriptorEstadistiques(d);
            ASSERT_EQ(CalculaEstadistiquesNumeriques(d, n, n, valors.data(), 0), 0);
            EXPECT_EQ(Estadistiques.ValorsNoNumericsDescartats, p["descartats"]);
            EXPECT_EQ(d[EST_N_REGISTRES_AMB_DADES].ValorEstadistic, n - p["descartats"]);
            EXPECT_EQ(d[EST_MINIM].ValorEstadistic, p["minim"]);
            EXPECT_EQ(d[EST_MAXIM].ValorEstadistic, p["maxim"]);
            EXPECT_EQ(d[EST_RANG].ValorEstadistic, bits == ESTADISTIC_ENTER ? p["rang_enter"] : p["rang"]);
            EsperaProper("mean", d[EST_MITJANA].ValorEstadistic, p["mitjana"]);
            EsperaProper("deviation", d[EST_DESV_EST].ValorEstadistic, p["desviacio"]);
            if (std::isinf(p["variancia"]))
                EXPECT_EQ(d[EST_VARIANCIA].ValorEstadistic, p["variancia"]);
            else
                EsperaProper("variance", d[EST_VARIANCIA].ValorEstadistic, p["variancia"]);
            if (std::isinf(p["suma"]))
                EXPECT_EQ(d[EST_SUMATORI].ValorEstadistic, p["suma"]);
            else
                EsperaProper("sum", d[EST_SUMATORI].ValorEstadistic, p["suma"]);
        }

        // The entries' routines, each from its start value.
        const auto entrada = [&](int estadistic, double inici) {
            std::vector<double> valors = conjunt.valors;
            double r = inici;
            d[estadistic].FuncioNumerica(static_cast<int32_t>(valors.size()), valors.data(), r);
            return r;
        };
        EXPECT_EQ(entrada(EST_MINIM, 1e300), p["minim"]);
        EXPECT_EQ(entrada(EST_MAXIM, -1e300), p["maxim"]);
        EXPECT_EQ(entrada(EST_RANG, 0), p["rang"]);
        EsperaProper("mean routine", entrada(EST_MITJANA, 0), p["mitjana"]);
        EsperaProper("deviation routine", entrada(EST_DESV_EST, 0), p["desviacio"]);
        if (std::isinf(p["variancia"]))
            EXPECT_EQ(entrada(EST_VARIANCIA, 0), p["variancia"]);
        else
            EsperaProper("variance routine", entrada(EST_VARIANCIA, 0), p["variancia"]);
    }
    ReiniciaEstadistiques();
}

}  // namespace
