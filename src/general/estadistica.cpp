#include "general/estadistica.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "missatges/general.h"
#include "general/nombres.h"
#include "general/ordena.h"
#include "general/text.h"

EstatEstadistiques Estadistiques;

namespace {

// 1 / ln 2: turns natural logarithms into bits.
constexpr double INVERS_LN_2 = 1.4426950408889634;

// --- Order and runs ----------------------------------------------------------

// A NaN or an infinity (a float band may hold either) is a value that is not
// there: the finite values move to the front, in their order, and their
// count is the n every statistic uses; how many were left out is kept in the
// module. An infinity left in would make the mean, the variance and the
// range infinite or NaN whatever the other values are.
int32_t TreuNoNumerics(int32_t n, double* valors)
{
    if (!valors)
        return n;
    int32_t numerics = 0;
    for (int32_t i = 0; i < n; i++)
        if (std::isfinite(valors[i]))
            valors[numerics++] = valors[i];
    for (int32_t i = numerics; i < n; i++)
        valors[i] = std::numeric_limits<double>::quiet_NaN();
    Estadistiques.ValorsNoNumericsDescartats = n > numerics ? n - numerics : 0;
    return numerics;
}

void OrdenaReals(int32_t n, double* valors)
{
    if (n > 1)
        OrdenaVector(valors, static_cast<size_t>(n), sizeof(double), ComparaDoublesCreixent);
}

void OrdenaTextos(int32_t n, const char** textos)
{
    if (n > 1)
        OrdenaVector(textos, static_cast<size_t>(n), sizeof(const char*), ComparaNomSenseMajuscules);
}

// Neighbours of one run: reals within the float tolerance, texts equal
// ignoring case.
bool MateixaTirada(double a, double b)
{
    return !SonDiferentsAmbToleranciaFloat(a, b);
}

bool MateixaTirada(const char* a, const char* b)
{
    return ComparaNomSenseMajuscules(&a, &b) == 0;
}

// Calls f(length) for each run of a sorted array, in order.
template <class T, class F>
void RecorreTirades(int32_t n, const T* valors, F f)
{
    int32_t inici = 0;
    for (int32_t i = 1; i <= n; i++)
        if (i == n || !MateixaTirada(valors[i - 1], valors[i])) {
            f(i - inici);
            inici = i;
        }
}

struct Moda {
    int32_t index = 0;     // the last value of the longest run
    int32_t longitud = 1;  // that run's length
};

// Among equally long runs the first wins; with no run longer than 1, the
// first value.
template <class T>
Moda CercaModa(int32_t n, const T* valors)
{
    Moda moda;
    int32_t final = 0;
    RecorreTirades(n, valors, [&](int32_t longitud) {
        final += longitud;
        if (longitud > moda.longitud)
            moda = {final - 1, longitud};
    });
    return moda;
}

template <class T>
double IndexShannon(int32_t n, const T* valors)
{
    double suma = 0;
    RecorreTirades(n, valors, [&](int32_t longitud) {
        const double p = static_cast<double>(longitud) / n;
        suma += p * std::log(p);
    });
    return -suma * INVERS_LN_2;
}

double PercentatgeModa(int32_t n, const Moda& moda)
{
    return 100.0 / n * moda.longitud;
}

double PercentatgeOcurrencies(int32_t n)
{
    const int32_t total = Estadistiques.TotalRegistresExaminats;
    if (total == -1 || total == 0)
        return 0;
    return n * 100.0 / total;
}

// --- Order statistics ----------------------------------------------------------

enum class Ordre { PrimerQuartil, Mediana, TercerQuartil };

int32_t IndexOrdre(int32_t n, Ordre ordre)
{
    const int64_t m = static_cast<int64_t>(n) + 1;
    int64_t i = 0;
    switch (ordre) {
    case Ordre::PrimerQuartil:
        i = m / 4 - (m >= 4 ? 1 : 0);
        break;
    case Ordre::Mediana:
        i = m / 2;
        if (i != 0)
            i--;
        break;
    case Ordre::TercerQuartil:
        i = 3 * m / 4 - (3 * m >= 4 ? 1 : 0);
        break;
    }
    return static_cast<int32_t>(i);
}

int& Alternanca(Ordre ordre)
{
    switch (ordre) {
    case Ordre::PrimerQuartil:
        return Estadistiques.AlternaPrimerQuartil;
    case Ordre::Mediana:
        return Estadistiques.AlternaMediana;
    case Ordre::TercerQuartil:
        break;
    }
    return Estadistiques.AlternaTercerQuartil;
}

// Of sorted values. An even count whose two middle values differ averages
// them, or else takes the upper and the lower one in turn.
double ValorOrdre(int32_t n, const double* valors, Ordre ordre)
{
    const int32_t i = IndexOrdre(n, ordre);
    if (n % 2 == 0 && i + 1 < n && SonDiferentsAmbToleranciaDouble(valors[i], valors[i + 1])) {
        if (Estadistiques.MitjanaEstadisticsOrdre)
            return valors[i] / 2 + valors[i + 1] / 2;
        int& alterna = Alternanca(ordre);
        alterna = !alterna;
        return valors[i + alterna];
    }
    return valors[i];
}

// --- Mean and spread -------------------------------------------------------------

// A sum of up to 2^31 finite values, each at most the largest double, scaled
// by 2^-32 cannot overflow.
constexpr int ESCALA_SUMA = 32;

// Neumaier's compensated sum: the rounding error of each addition is kept
// apart and added at the end, so that 1e16 + 1 - 1e16 gives 1.
double SumaCompensada(int32_t n, const double* valors, double inici, double escala)
{
    double suma = inici * escala, correccio = 0;
    for (int32_t i = 0; i < n; i++) {
        const double x = valors[i] * escala;
        const double t = suma + x;
        correccio += std::fabs(suma) >= std::fabs(x) ? (suma - t) + x : (x - t) + suma;
        suma = t;
    }
    return suma + correccio;
}

// The sum of the values after a start, and their mean (the whole sum over
// n). A sum that overflows on the way is taken again scaled down by a power
// of two (exact), so that the mean of values near the largest double is
// right; the sum itself is infinite only when it does not fit.
struct Sumatori {
    double suma;
    double mitjana;
};

Sumatori Suma(int32_t n, const double* valors, double inici)
{
    const double suma = SumaCompensada(n, valors, inici, 1);
    if (std::isfinite(suma) || !std::isfinite(inici))
        return {suma, n > 0 ? suma / n : 0};
    const double escalada = SumaCompensada(n, valors, inici, std::ldexp(1.0, -ESCALA_SUMA));
    const double mitjana = n > 0 ? std::ldexp(escalada / n, ESCALA_SUMA) : 0;
    return {std::ldexp(escalada, ESCALA_SUMA), mitjana};
}

// The population variance about a mean, and its square root. Deviations so
// large that their squares overflow are scaled down by a power of two first:
// the deviation is then right whenever it fits, and the variance infinite
// only when it does not.
struct Dispersio {
    double variancia;
    double desviacio;
};

Dispersio Variancia(int32_t n, const double* valors, double mitjana)
{
    double suma = 0;
    for (int32_t i = 0; i < n; i++)
        suma += (mitjana - valors[i]) * (mitjana - valors[i]);
    if (std::isfinite(suma) || !std::isfinite(mitjana) || n <= 0) {
        const double variancia = suma / n;
        return {variancia, variancia >= 0 ? std::sqrt(variancia) : std::numeric_limits<double>::quiet_NaN()};
    }
    // Halves cannot overflow: the largest deviation is below 2^(e + 1).
    double maxima = 0;
    for (int32_t i = 0; i < n; i++)
        maxima = std::max(maxima, std::fabs(mitjana / 2 - valors[i] / 2));
    int e = 0;
    std::frexp(maxima, &e);
    // Scaled deviations below 2^496: 2^31 squares of them stay below 2^1023.
    const int escala = 496 - (e + 1);
    suma = 0;
    for (int32_t i = 0; i < n; i++) {
        const double d = std::ldexp(mitjana, escala) - std::ldexp(valors[i], escala);
        suma += d * d;
    }
    return {std::ldexp(suma / n, -2 * escala), std::ldexp(std::sqrt(suma / n), -escala)};
}

// --- Numeric routines of the entries -------------------------------------------
// With no value, a result that needs one is left as it was.

int NumRegistresExaminats(int32_t n, double*, double& resultat)
{
    if (Estadistiques.TotalRegistresExaminats == -1)
        Estadistiques.TotalRegistresExaminats = n;
    resultat = Estadistiques.TotalRegistresExaminats;
    return 0;
}

int NumRegistresAmbDades(int32_t n, double*, double& resultat)
{
    resultat = n;
    return 0;
}

int NumModa(int32_t n, double* valors, double& resultat)
{
    if (n > 0) {
        OrdenaReals(n, valors);
        resultat = valors[CercaModa(n, valors).index];
    }
    return 0;
}

int NumPercentModa(int32_t n, double* valors, double& resultat)
{
    if (n > 0) {
        OrdenaReals(n, valors);
        resultat = PercentatgeModa(n, CercaModa(n, valors));
    }
    return 0;
}

int NumShannon(int32_t n, double* valors, double& resultat)
{
    if (n > 0) {
        OrdenaReals(n, valors);
        resultat = IndexShannon(n, valors);
    }
    return 0;
}

int NumMitjana(int32_t n, double* valors, double& resultat)
{
    if (n > 0)
        resultat = Suma(n, valors, 0).mitjana;
    return 0;
}

int NumVariancia(int32_t n, double* valors, double& resultat)
{
    if (n > 0)
        resultat = Variancia(n, valors, Suma(n, valors, 0).mitjana).variancia;
    return 0;
}

int NumDesviacio(int32_t n, double* valors, double& resultat)
{
    if (n > 0) {
        const double desviacio = Variancia(n, valors, Suma(n, valors, 0).mitjana).desviacio;
        if (desviacio >= 0)
            resultat = desviacio;
    }
    return 0;
}

int NumSumatori(int32_t n, double* valors, double& resultat)
{
    resultat = Suma(n, valors, 0).suma;
    return 0;
}

// The running extremes start from the result's value, or from the first
// value when the result holds the mark of no value yet (+1e300 for a
// minimum, -1e300 for a maximum): taken for a value, the mark would hide
// every value beyond it.
int NumMinim(int32_t n, double* valors, double& resultat)
{
    if (n > 0 && !SonDiferentsAmbToleranciaDouble(resultat, 1e300))
        resultat = valors[0];
    for (int32_t i = 0; i < n; i++)
        if (!(valors[i] >= resultat))
            resultat = valors[i];
    return 0;
}

int NumMaxim(int32_t n, double* valors, double& resultat)
{
    if (n > 0 && !SonDiferentsAmbToleranciaDouble(resultat, -1e300))
        resultat = valors[0];
    for (int32_t i = 0; i < n; i++)
        if (valors[i] > resultat)
            resultat = valors[i];
    return 0;
}

int NumRang(int32_t n, double* valors, double& resultat)
{
    double minim = n > 0 ? valors[0] : 1e300;
    double maxim = n > 0 ? valors[0] : -1e300;
    NumMinim(n, valors, minim);
    NumMaxim(n, valors, maxim);
    resultat = maxim - minim;
    return 0;
}

int NumPercentOcurrencies(int32_t n, double*, double& resultat)
{
    resultat = PercentatgeOcurrencies(n);
    return 0;
}

template <Ordre ordre>
int NumOrdre(int32_t n, double* valors, double& resultat)
{
    if (n > 0) {
        OrdenaReals(n, valors);
        resultat = ValorOrdre(n, valors, ordre);
    }
    return 0;
}

// An entry's routine over the values that are numbers.
template <FuncioEstadisticaNumerica calcula>
int SenseNoNumerics(int32_t n, double* valors, double& resultat)
{
    return calcula(TreuNoNumerics(n, valors), valors, resultat);
}

// --- Text routines of the entries ------------------------------------------------
// Each gives a new text; with no value, a result that needs one is empty.

// Runs an assignment of a text result, reporting out of memory as 1.
template <class F>
int DonaText(std::optional<std::string>& resultat, F f)
{
    try {
        resultat = f();
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

int TextRegistresExaminats(int32_t n, const char**, std::optional<std::string>& resultat)
{
    if (Estadistiques.TotalRegistresExaminats == -1)
        Estadistiques.TotalRegistresExaminats = n;
    return DonaText(resultat, [] { return FormataCadena("%d", Estadistiques.TotalRegistresExaminats); });
}

int TextRegistresAmbDades(int32_t n, const char**, std::optional<std::string>& resultat)
{
    return DonaText(resultat, [n] { return FormataCadena("%d", n); });
}

// Of sorted texts.
std::string ModaText(int32_t n, const char** textos)
{
    return n > 0 ? textos[CercaModa(n, textos).index] : "";
}

std::string PercentModaText(int32_t n, const char** textos)
{
    return n > 0 ? FormataCadena("%f", PercentatgeModa(n, CercaModa(n, textos))) : "";
}

std::string ShannonText(int32_t n, const char** textos)
{
    return n > 0 ? FormataCadena("%f", IndexShannon(n, textos)) : "";
}

std::string MinimText(int32_t n, const char** textos)
{
    return n > 0 ? textos[0] : "";
}

std::string MaximText(int32_t n, const char** textos)
{
    return n > 0 ? textos[n - 1] : "";
}

template <Ordre ordre>
std::string OrdreText(int32_t n, const char** textos)
{
    return n > 0 ? textos[IndexOrdre(n, ordre)] : "";
}

using TextDeOrdenats = std::string (*)(int32_t n, const char** textos);

// A routine over the texts once sorted.
template <TextDeOrdenats calcula>
int TextOrdenat(int32_t n, const char** textos, std::optional<std::string>& resultat)
{
    OrdenaTextos(n, textos);
    return DonaText(resultat, [&] { return calcula(n, textos); });
}

int TextBuit(int32_t, const char**, std::optional<std::string>& resultat)
{
    return DonaText(resultat, [] { return std::string(); });
}

// --- The table of statistics ---------------------------------------------------

struct DefinicioEstadistic {
    uint16_t missatge;
    uint32_t bits;  // ESTADISTIC_REAL or ESTADISTIC_ENTER; 0: left as they were
    double inici;
    FuncioEstadisticaNumerica numerica;
    FuncioEstadisticaText text;
};

const DefinicioEstadistic DEFINICIONS[N_ESTADISTICS] = {
    {msg::N_registres_examinats, ESTADISTIC_ENTER, 0, NumRegistresExaminats, TextRegistresExaminats},
    {msg::N_registres_amb_dades, ESTADISTIC_ENTER, 0, SenseNoNumerics<NumRegistresAmbDades>, TextRegistresAmbDades},
    {msg::T_Moda, 0, 0, SenseNoNumerics<NumModa>, TextOrdenat<ModaText>},
    {msg::T_percent_Moda, ESTADISTIC_REAL, 0, SenseNoNumerics<NumPercentModa>, TextOrdenat<PercentModaText>},
    {msg::T_Shannon, ESTADISTIC_REAL, 0, SenseNoNumerics<NumShannon>, TextOrdenat<ShannonText>},
    {msg::T_Mitjana, ESTADISTIC_REAL, 0, SenseNoNumerics<NumMitjana>, TextBuit},
    {msg::T_Desv_est, ESTADISTIC_REAL, 0, SenseNoNumerics<NumDesviacio>, TextBuit},
    {msg::T_Variancia, ESTADISTIC_REAL, 0, SenseNoNumerics<NumVariancia>, TextBuit},
    {msg::T_Sumatori, ESTADISTIC_REAL, 0, SenseNoNumerics<NumSumatori>, TextBuit},
    {msg::T_Minim, ESTADISTIC_REAL, 1e300, SenseNoNumerics<NumMinim>, TextOrdenat<MinimText>},
    {msg::T_Maxim, ESTADISTIC_REAL, -1e300, SenseNoNumerics<NumMaxim>, TextOrdenat<MaximText>},
    {msg::T_Rang, 0, 0, SenseNoNumerics<NumRang>, TextBuit},
    {msg::T_percent_ocurrencies, ESTADISTIC_REAL, 0, SenseNoNumerics<NumPercentOcurrencies>, TextBuit},
    {msg::T_percent_ocurrencies_NODATA, ESTADISTIC_REAL, 0, NumPercentOcurrencies, TextBuit},
    {msg::T_Primer_quartil, ESTADISTIC_REAL, 1e300, SenseNoNumerics<NumOrdre<Ordre::PrimerQuartil>>,
     TextOrdenat<OrdreText<Ordre::PrimerQuartil>>},
    {msg::T_Mediana, ESTADISTIC_REAL, 1e300, SenseNoNumerics<NumOrdre<Ordre::Mediana>>,
     TextOrdenat<OrdreText<Ordre::Mediana>>},
    {msg::T_Tercer_quartil, ESTADISTIC_REAL, 1e300, SenseNoNumerics<NumOrdre<Ordre::TercerQuartil>>,
     TextOrdenat<OrdreText<Ordre::TercerQuartil>>},
};

// Steps 1-5 shared by the full and the min/max computations; the values are
// sorted here.
void PartComuna(DescriptorEstadistiques& d, int32_t registres_examinats, int32_t n, double* valors,
                int amb_moda)
{
    d[EST_N_REGISTRES_EXAMINATS].ValorEstadistic = registres_examinats;
    d[EST_N_REGISTRES_AMB_DADES].ValorEstadistic = n;
    OrdenaReals(n, valors);
    if (amb_moda && n > 0) {
        const Moda moda = CercaModa(n, valors);
        d[EST_MODA].ValorEstadistic = valors[moda.index];
        d[EST_PERCENT_MODA].ValorEstadistic = PercentatgeModa(n, moda);
        d[EST_SHANNON].ValorEstadistic = IndexShannon(n, valors);
    }
    d[EST_PERCENT_OCURRENCIES].ValorEstadistic = PercentatgeOcurrencies(n);
    d[EST_PERCENT_OCURRENCIES_NODATA].ValorEstadistic = PercentatgeOcurrencies(registres_examinats);
    Estadistiques.MitjanaEstadisticsOrdre = (d[EST_PRIMER_QUARTIL].IndicadorsEstadistic & ESTADISTIC_REAL) != 0;
    if (n > 0) {
        d[EST_PRIMER_QUARTIL].ValorEstadistic = ValorOrdre(n, valors, Ordre::PrimerQuartil);
        d[EST_MEDIANA].ValorEstadistic = ValorOrdre(n, valors, Ordre::Mediana);
        d[EST_TERCER_QUARTIL].ValorEstadistic = ValorOrdre(n, valors, Ordre::TercerQuartil);
    }
}

}  // namespace

BlocEstadisticValors& InicialitzaBlocEstadistic(BlocEstadisticValors& bloc)
{
    bloc = BlocEstadisticValors{};
    return bloc;
}

int ComparaBlocsEstadistics(const BlocEstadisticValors* a, const BlocEstadisticValors* b)
{
    if (!a || !b)
        return a != b;
    return a->Comptador != b->Comptador || SonDiferentsAmbToleranciaDouble(a->Acumulador1, b->Acumulador1) ||
           SonDiferentsAmbToleranciaDouble(a->Acumulador2, b->Acumulador2) ||
           SonDiferentsAmbToleranciaDouble(a->Minim, b->Minim) ||
           SonDiferentsAmbToleranciaDouble(a->Maxim, b->Maxim);
}

void ReiniciaEstadistiques()
{
    Estadistiques = EstatEstadistiques{};
}

DescriptorEstadistiques& CreaDescriptorEstadistiques(DescriptorEstadistiques& descriptor)
{
    for (int i = 0; i < N_ESTADISTICS; i++) {
        EntradaEstadistica& e = descriptor[i];
        const DefinicioEstadistic& def = DEFINICIONS[i];
        e.CodiEstadistic = i;
        if (def.bits)
            e.IndicadorsEstadistic = (e.IndicadorsEstadistic & ~(ESTADISTIC_REAL | ESTADISTIC_ENTER)) | def.bits;
        e.ValorEstadistic = def.inici;
        e.TextEstadistic.reset();
        e.IdMissatgeNom = def.missatge;
        e.FuncioNumerica = def.numerica;
        e.FuncioText = def.text;
    }
    return descriptor;
}

DescriptorEstadistiques& InicialitzaDescriptorEstadistiques(DescriptorEstadistiques& descriptor)
{
    AlliberaTextosEstadistiques(descriptor, 1);
    for (int i = 0; i < N_ESTADISTICS; i++) {
        if (i == EST_PERCENT_OCURRENCIES || i == EST_PERCENT_OCURRENCIES_NODATA)
            continue;
        descriptor[i].ValorEstadistic = i == EST_MINIM ? 1e300 : i == EST_MAXIM ? -1e300 : 0;
    }
    return descriptor;
}

void AlliberaTextosEstadistiques(DescriptorEstadistiques& descriptor, int flag)
{
    if (flag != 1)
        return;
    for (EntradaEstadistica& e : descriptor)
        e.TextEstadistic.reset();
}

int CalculaEstadistiquesNumeriques(DescriptorEstadistiques& d, int32_t registres_examinats, int32_t n,
                                   double* valors, int amb_moda)
{
    n = TreuNoNumerics(n < 0 ? 0 : n, valors);
    double& minim = d[EST_MINIM].ValorEstadistic;
    double& maxim = d[EST_MAXIM].ValorEstadistic;
    NumMinim(n, valors, minim);
    NumMaxim(n, valors, maxim);
    const Sumatori sumatori = Suma(n, valors, d[EST_SUMATORI].ValorEstadistic);
    d[EST_SUMATORI].ValorEstadistic = sumatori.suma;
    if (n > 0) {
        // Integer values: both ends count (the 1 added last, where a large
        // maximum would swallow it).
        const double rang = maxim - minim;
        d[EST_RANG].ValorEstadistic = d[EST_RANG].IndicadorsEstadistic & ESTADISTIC_ENTER ? rang + 1 : rang;
    }
    PartComuna(d, registres_examinats, n, valors, amb_moda);
    if (n > 0) {
        d[EST_MITJANA].ValorEstadistic = sumatori.mitjana;
        const Dispersio dispersio = Variancia(n, valors, sumatori.mitjana);
        d[EST_VARIANCIA].ValorEstadistic = dispersio.variancia;
        if (dispersio.desviacio >= 0)
            d[EST_DESV_EST].ValorEstadistic = dispersio.desviacio;
    }
    return 0;
}

int CalculaMinimMaximEstadistiques(DescriptorEstadistiques& d, int32_t registres_examinats, int32_t n,
                                   double* valors, int amb_moda)
{
    n = TreuNoNumerics(n < 0 ? 0 : n, valors);
    NumMinim(n, valors, d[EST_MINIM].ValorEstadistic);
    NumMaxim(n, valors, d[EST_MAXIM].ValorEstadistic);
    PartComuna(d, registres_examinats, n, valors, amb_moda);
    return 0;
}

int CalculaEstadistiquesText(DescriptorEstadistiques& d, int32_t n, const char** textos)
{
    if (n < 0)
        n = 0;
    if (TextRegistresExaminats(n, textos, d[EST_N_REGISTRES_EXAMINATS].TextEstadistic) ||
        TextRegistresAmbDades(n, textos, d[EST_N_REGISTRES_AMB_DADES].TextEstadistic))
        return 1;
    OrdenaTextos(n, textos);
    const std::pair<int, TextDeOrdenats> resultats[] = {
        {EST_MODA, ModaText},
        {EST_MINIM, MinimText},
        {EST_MAXIM, MaximText},
        {EST_PERCENT_MODA, PercentModaText},
        {EST_SHANNON, ShannonText},
        {EST_PRIMER_QUARTIL, OrdreText<Ordre::PrimerQuartil>},
        {EST_MEDIANA, OrdreText<Ordre::Mediana>},
        {EST_TERCER_QUARTIL, OrdreText<Ordre::TercerQuartil>},
    };
    for (const auto& resultat : resultats) {
        const TextDeOrdenats calcula = resultat.second;
        if (DonaText(d[resultat.first].TextEstadistic, [&] { return calcula(n, textos); }))
            return 1;
    }
    return 0;
}
