// Descriptive statistics of a set of values (counts, mode, Shannon index,
// mean, deviation, variance, sum, extremes, range, shares of occurrences,
// quartiles and median), kept in a fixed table of 17 entries; and the small
// running block of a field or band, which this module only resets and
// compares.
//
// Every routine that needs order sorts the caller's array in place (reals
// ascending, texts ascending ignoring case), so the array is left sorted. The
// module keeps a few process-wide values (the total of records examined and
// the alternation of the order statistics): computations must not run
// concurrently or nest.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The running statistics of a DBF field or a raster band. The two
// accumulators belong to the owners; +1e300 and -1e300 mean no value yet.
struct BlocEstadisticValors {
    int32_t Comptador = 0;
    double Acumulador1 = 1e300;
    double Acumulador2 = 1e300;
    double Minim = 1e300;
    double Maxim = -1e300;
};

// Counter 0, the first three reals +1e300, the maximum -1e300.
BlocEstadisticValors& InicialitzaBlocEstadistic(BlocEstadisticValors& bloc);
// 0 when both are null, or the counters are equal and every real equals its
// counterpart within the tolerance of doubles; 1 otherwise.
int ComparaBlocsEstadistics(const BlocEstadisticValors* a, const BlocEstadisticValors* b);

// The statistics, by their number (their place in the descriptor).
enum NumeroEstadistic : int32_t {
    EST_N_REGISTRES_EXAMINATS = 0,
    EST_N_REGISTRES_AMB_DADES = 1,
    EST_MODA = 2,
    EST_PERCENT_MODA = 3,
    EST_SHANNON = 4,
    EST_MITJANA = 5,
    EST_DESV_EST = 6,
    EST_VARIANCIA = 7,
    EST_SUMATORI = 8,
    EST_MINIM = 9,
    EST_MAXIM = 10,
    EST_RANG = 11,
    EST_PERCENT_OCURRENCIES = 12,
    EST_PERCENT_OCURRENCIES_NODATA = 13,
    EST_PRIMER_QUARTIL = 14,
    EST_MEDIANA = 15,
    EST_TERCER_QUARTIL = 16,
};
inline constexpr int N_ESTADISTICS = 17;

// Bits of IndicadorsEstadistic.
inline constexpr uint32_t ESTADISTIC_DEMANAT = 1;  // requested by the caller
inline constexpr uint32_t ESTADISTIC_REAL = 2;     // real-valued result (on the first
                                            // quartile: average the order statistics)
inline constexpr uint32_t ESTADISTIC_ENTER = 4;    // integer-valued result (on the range:
                                            // integer values, both ends count)

// Computes a numeric result from n values into resultat (which may hold a
// start value); 0 on success.
using FuncioEstadisticaNumerica = int (*)(int32_t n, double* valors, double& resultat);
// Computes a text result from n texts; 0 on success, 1 when out of memory.
using FuncioEstadisticaText = int (*)(int32_t n, const char** textos, std::optional<std::string>& resultat);

struct EntradaEstadistica {
    int32_t CodiEstadistic = 0;
    uint32_t IndicadorsEstadistic = 0;
    double ValorEstadistic = 0;
    std::optional<std::string> TextEstadistic;  // none: no text result
    uint16_t IdMissatgeNom = 0;                 // the caption's message
    FuncioEstadisticaNumerica FuncioNumerica = nullptr;
    FuncioEstadisticaText FuncioText = nullptr;
};

using DescriptorEstadistiques = std::array<EntradaEstadistica, N_ESTADISTICS>;

// Process-wide values of the module.
struct EstatEstadistiques {
    // Denominator of the shares of occurrences and value of statistic 0; -1
    // unset. A caller that analyses groups sets it to the total beforehand.
    int32_t TotalRegistresExaminats = -1;
    // Alternation of the first quartile, the median and the third quartile
    // when an even count does not average.
    int AlternaPrimerQuartil = 0;
    int AlternaMediana = 0;
    int AlternaTercerQuartil = 0;
    // Taken from bit ESTADISTIC_REAL of the first quartile at each computation.
    int MitjanaEstadisticsOrdre = 0;
    // How many values of the last numeric computation were NaN or infinite:
    // such a value is not there, left out of every statistic (and moved to
    // the end of the caller's array, as NaN).
    int32_t ValorsNoNumericsDescartats = 0;
};
extern EstatEstadistiques Estadistiques;
// Puts the module's values back to their start (tests).
void ReiniciaEstadistiques();

// Fills the 17 entries: number, caption, routines, start value, no text, and
// the bits of the result's kind (the mode's and the range's are left as they
// were; the requested bit is never touched).
DescriptorEstadistiques& CreaDescriptorEstadistiques(DescriptorEstadistiques& descriptor);
// Drops the text results and sets the values back: 0, except +1e300 for the
// minimum and -1e300 for the maximum; the shares of occurrences are left.
DescriptorEstadistiques& InicialitzaDescriptorEstadistiques(DescriptorEstadistiques& descriptor);
// With flag 1, drops every text result; any other flag does nothing.
void AlliberaTextosEstadistiques(DescriptorEstadistiques& descriptor, int flag);

// The full computation over n reals (left sorted, NaN and infinities left
// out and moved last; their count in Estadistiques). The minimum, maximum and
// sum continue from the entries' values (an extreme from the first value
// while it holds its mark of no value); the mode, its share and the Shannon
// index only with amb_moda. The sum is compensated, and the mean, variance
// and deviation are right whenever they fit in a double, however large the
// values. 0.
int CalculaEstadistiquesNumeriques(DescriptorEstadistiques& descriptor, int32_t registres_examinats,
                                   int32_t n, double* valors, int amb_moda);
// The same without sum, mean, variance, deviation and range.
int CalculaMinimMaximEstadistiques(DescriptorEstadistiques& descriptor, int32_t registres_examinats,
                                   int32_t n, double* valors, int amb_moda);
// The text results over n texts (the pointers are left sorted; none may be
// null): counts, mode, minimum, maximum, share of the mode, Shannon index and
// the order statistics. Sets no numeric value. 0, or 1 when out of memory.
int CalculaEstadistiquesText(DescriptorEstadistiques& descriptor, int32_t n, const char** textos);
