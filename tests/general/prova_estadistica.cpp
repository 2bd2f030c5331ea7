// Statistics of value sets: the running block, the descriptor's table, the
// numeric and the text computations and their edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "general/estadistica.h"

namespace {

// Besides the descriptor, the routines share the global block Estadistiques, which holds the total
// of examined records and the quartile alternation. The fixture resets it before and after each
// test so that neither leaks into the next one.
class ProvaEstadistica : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReiniciaEstadistiques();
        CreaDescriptorEstadistiques(d);
    }
    void TearDown() override { ReiniciaEstadistiques(); }

    // The full computation over the values, after a reset.
    std::vector<double> Calcula(std::vector<double> valors, int amb_moda = 1)
    {
        // Clears the running values and texts but keeps the indicator bits, so a test can choose
        // averaging or the kind of range first and then call this.
        InicialitzaDescriptorEstadistiques(d);
        // Passes the same count as examined and as holding data. The routine sorts the array in
        // place; working on the by-value parameter keeps the caller's values as they were, and the
        // sorted copy is returned.
        EXPECT_EQ(CalculaEstadistiquesNumeriques(d, static_cast<int32_t>(valors.size()),
                                                 static_cast<int32_t>(valors.size()), valors.data(), amb_moda),
                  0);
        return valors;
    }
    double Valor(int estadistic) const { return d[estadistic].ValorEstadistic; }
    // The marker tells an entry that never got a text from one whose text is empty.
    std::string Text(int estadistic) const
    {
        return d[estadistic].TextEstadistic ? *d[estadistic].TextEstadistic : "(null)";
    }

    DescriptorEstadistiques d;
};

TEST(BlocEstadistic, ResetAndCompare)
{
    // The start values all differ from the reset ones, so a field the reset forgot would show.
    BlocEstadisticValors a{5, 1, 2, 3, 4};
    EXPECT_EQ(&InicialitzaBlocEstadistic(a), &a);
    EXPECT_EQ(a.Comptador, 0);
    EXPECT_EQ(a.Acumulador1, 1e300);
    EXPECT_EQ(a.Acumulador2, 1e300);
    // The extremes start at opposite far ends, so the first ordinary value replaces both.
    EXPECT_EQ(a.Minim, 1e300);
    EXPECT_EQ(a.Maxim, -1e300);

    // The next double after 1; multiplying by it moves a value only in its last binary places.
    const double u = 1.0 + 0x1p-52;
    struct Cas {
        BlocEstadisticValors b;
        int esperat;
    };
    const Cas casos[] = {
        {{}, 0},
        {{0, 1e300, 1e300, 1e300, -1e300 * u}, 0},  // within the tolerance
        {{1, 1e300, 1e300, 1e300, -1e300}, 1},
        {{0, 1e300, 1e300 * (1 - 1e-12), 1e300, -1e300}, 1},
        {{0, 1e300, 1e300, 7, -1e300}, 1},
        {{0, 0, 1e300, 1e300, -1e300}, 1},
    };
    for (const Cas& cas : casos) {
        // Both orders are tried, since the comparison must give the same answer either way round.
        EXPECT_EQ(ComparaBlocsEstadistics(&a, &cas.b), cas.esperat);
        EXPECT_EQ(ComparaBlocsEstadistics(&cas.b, &a), cas.esperat);
    }
    EXPECT_EQ(ComparaBlocsEstadistics(&a, nullptr), 1);
    EXPECT_EQ(ComparaBlocsEstadistics(nullptr, &a), 1);
    // Two null pointers are equal; a null against a block, on either side, is not.
    EXPECT_EQ(ComparaBlocsEstadistics(nullptr, nullptr), 0);
}

TEST_F(ProvaEstadistica, TheDescriptorsTable)
{
    struct Fila {
        uint16_t missatge;
        uint32_t bits;
        double inici;
    };
    // A row's position is the code of its statistic. The last three rows start at 1e300 after
    // creation, whereas InicialitzaDescriptorEstadistiques sets those entries to 0, so a new
    // descriptor and a reset one do not hold the same values.
    const Fila files[N_ESTADISTICS] = {
        {9244, 4, 0},     {9245, 4, 0},      {625, 0, 0},     {637, 2, 0},    {636, 2, 0},
        {624, 2, 0},      {626, 2, 0},       {627, 2, 0},     {628, 2, 0},    {629, 2, 1e300},
        {630, 2, -1e300}, {631, 0, 0},       {639, 2, 0},     {640, 2, 0},    {655, 2, 1e300},
        {656, 2, 1e300},  {657, 2, 1e300},
    };
    for (int i = 0; i < N_ESTADISTICS; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d[i].CodiEstadistic, i);
        EXPECT_EQ(d[i].IdMissatgeNom, files[i].missatge);
        EXPECT_EQ(d[i].IndicadorsEstadistic, files[i].bits);
        EXPECT_EQ(d[i].ValorEstadistic, files[i].inici);
        EXPECT_FALSE(d[i].TextEstadistic);
        EXPECT_NE(d[i].FuncioNumerica, nullptr);
        EXPECT_NE(d[i].FuncioText, nullptr);
    }
    // The requested bit stays; the mode's and the range's kind bits too.
    for (EntradaEstadistica& e : d) {
        // Every entry gets the integer kind and a text, so that building the table again shows
        // what it keeps and what it replaces.
        e.IndicadorsEstadistic = ESTADISTIC_DEMANAT | ESTADISTIC_ENTER;
        e.TextEstadistic = "x";
    }
    // Two kind bits at once: the rebuilt mean must keep its real bit and lose the integer one.
    d[EST_MITJANA].IndicadorsEstadistic = ESTADISTIC_DEMANAT | ESTADISTIC_REAL | ESTADISTIC_ENTER;
    CreaDescriptorEstadistiques(d);
    EXPECT_EQ(d[EST_N_REGISTRES_AMB_DADES].IndicadorsEstadistic, ESTADISTIC_DEMANAT | ESTADISTIC_ENTER);
    // The mode and the range have no kind bit of their own in the table, so the one set earlier
    // survives. The median's integer bit is replaced by its real one.
    EXPECT_EQ(d[EST_MODA].IndicadorsEstadistic, ESTADISTIC_DEMANAT | ESTADISTIC_ENTER);
    EXPECT_EQ(d[EST_RANG].IndicadorsEstadistic, ESTADISTIC_DEMANAT | ESTADISTIC_ENTER);
    EXPECT_EQ(d[EST_MITJANA].IndicadorsEstadistic, ESTADISTIC_DEMANAT | ESTADISTIC_REAL);
    EXPECT_EQ(d[EST_MEDIANA].IndicadorsEstadistic, ESTADISTIC_DEMANAT | ESTADISTIC_REAL);
    EXPECT_FALSE(d[EST_MODA].TextEstadistic);
}

TEST_F(ProvaEstadistica, ResetAndReleaseOfTexts)
{
    for (EntradaEstadistica& e : d) {
        e.ValorEstadistic = 7;
        e.TextEstadistic = "t";
    }
    // The count limits how many entries lose their text; with 0 none does, and the mode still has
    // its own.
    AlliberaTextosEstadistiques(d, 0);
    EXPECT_TRUE(d[EST_MODA].TextEstadistic);
    EXPECT_EQ(&InicialitzaDescriptorEstadistiques(d), &d);
    for (int i = 0; i < N_ESTADISTICS; i++) {
        SCOPED_TRACE(i);
        // Most values go back to 0, the extremes to their far ends. The two shares keep the 7, so
        // a caller cannot count on this reset to clear them.
        double esperat = 0;
        if (i == EST_MINIM)
            esperat = 1e300;
        else if (i == EST_MAXIM)
            esperat = -1e300;
        else if (i == EST_PERCENT_OCURRENCIES || i == EST_PERCENT_OCURRENCIES_NODATA)
            esperat = 7;  // left as they were
        EXPECT_EQ(Valor(i), esperat);
        EXPECT_FALSE(d[i].TextEstadistic);
    }
}

TEST_F(ProvaEstadistica, OrderStatisticsAverageOrAlternate)
{
    // Averaging is on in a fresh descriptor (the first quartile's real bit).
    Calcula({4, 2, 3, 1});
    // Of the sorted 1, 2, 3, 4 the quartile lies between 1 and 2, the median between 2 and 3 and
    // the third quartile between 3 and 4; the mean of the pair is taken.
    EXPECT_EQ(Valor(EST_PRIMER_QUARTIL), 1.5);
    EXPECT_EQ(Valor(EST_MEDIANA), 2.5);
    EXPECT_EQ(Valor(EST_TERCER_QUARTIL), 3.5);

    // Without it: the upper value first, then the lower, and so on.
    d[EST_PRIMER_QUARTIL].IndicadorsEstadistic &= ~ESTADISTIC_REAL;
    // The turn is kept in the global block, so the descriptor reset inside Calcula does not
    // restart it: the third round gives the upper values again.
    const double esperats[][3] = {{2, 3, 4}, {1, 2, 3}, {2, 3, 4}};
    for (const auto& e : esperats) {
        Calcula({1, 2, 3, 4});
        EXPECT_EQ(Valor(EST_PRIMER_QUARTIL), e[0]);
        EXPECT_EQ(Valor(EST_MEDIANA), e[1]);
        EXPECT_EQ(Valor(EST_TERCER_QUARTIL), e[2]);
    }
    // Equal neighbours neither average nor alternate.
    Calcula({1, 1, 5, 5});
    EXPECT_EQ(Valor(EST_PRIMER_QUARTIL), 1);
    EXPECT_EQ(Valor(EST_TERCER_QUARTIL), 5);
    // Three rounds of turns have left the mark at 1. Had the equal pair 1, 1 used up a turn, it
    // would have changed here.
    EXPECT_EQ(Estadistiques.AlternaPrimerQuartil, 1);
}

TEST_F(ProvaEstadistica, OrderStatisticIndices)
{
    struct Cas {
        std::vector<double> valors;
        double q1, mediana, q3;
    };
    const Cas casos[] = {
        {{7}, 7, 7, 7},
        // The third quartile of two values has no value after it.
        {{1, 2}, 1.5, 1.5, 2},
        {{1, 2, 3}, 1, 2, 3},
        {{1, 2, 3, 4, 5}, 1, 3, 4},
        {{1, 2, 3, 4, 5, 6, 7}, 2, 4, 6},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 2.5, 4.5, 6.5},
    };
    for (bool mitjana : {true, false}) {
        for (const Cas& cas : casos) {
            SCOPED_TRACE(cas.valors.size());
            // Without averaging, an even count gives the upper or the lower value depending on
            // earlier calls, so it has no single expected result. Odd counts fall on one value.
            if (!mitjana && cas.valors.size() % 2 == 0)
                continue;
            d[EST_PRIMER_QUARTIL].IndicadorsEstadistic = mitjana ? ESTADISTIC_REAL : 0;
            Calcula(cas.valors);
            EXPECT_EQ(Valor(EST_PRIMER_QUARTIL), cas.q1);
            EXPECT_EQ(Valor(EST_MEDIANA), cas.mediana);
            EXPECT_EQ(Valor(EST_TERCER_QUARTIL), cas.q3);
        }
    }
    d[EST_PRIMER_QUARTIL].IndicadorsEstadistic = 0;
    Calcula({2, 1});
    // The third quartile falls on the last of the two values, so there is no pair to choose from
    // and the turn does not matter.
    EXPECT_EQ(Valor(EST_TERCER_QUARTIL), 2);
}

TEST_F(ProvaEstadistica, ModeRunsAndShannon)
{
    struct Cas {
        std::vector<double> valors;
        double moda, percent, shannon;
    };
    // The runs are looked for in sorted order: 7, 5, 7, 5 becomes 5, 5, 7, 7, so 5 comes first
    // with 2 of 4, or 50 percent. Two halves have an entropy of 1 bit, and three single values
    // log2(3).
    const Cas casos[] = {
        // The first of two equally long runs wins.
        {{7, 5, 7, 5}, 5, 50, 1},
        {{3, 1, 2}, 1, 100.0 / 3, std::log2(3.0)},
        {{9, 9, 9}, 9, 100, 0},
        // The last value of the winning run.
        {{2, 1.0000001, 1.0}, 1.0000001, 100.0 / 3 * 2, -(2.0 / 3 * std::log2(2.0 / 3) + 1.0 / 3 * std::log2(1.0 / 3))},
        {{0, 0, -4}, 0, 100.0 / 3 * 2, -(2.0 / 3 * std::log2(2.0 / 3) + 1.0 / 3 * std::log2(1.0 / 3))},
    };
    for (const Cas& cas : casos) {
        Calcula(cas.valors);
        EXPECT_EQ(Valor(EST_MODA), cas.moda);
        EXPECT_DOUBLE_EQ(Valor(EST_PERCENT_MODA), cas.percent);
        // The entropy is a sum of rounded logarithms, so it is compared with a small margin and
        // not exactly.
        EXPECT_NEAR(Valor(EST_SHANNON), cas.shannon, 1e-14);
    }
    // 1.0 and 1.0000001 are one run, but not one value for the sum and mean.
    Calcula({1.0, 1.0000001});
    // Neighbours 1e-7 apart join one run, so the share is 100 and the entropy 0. This is much
    // looser than the tolerance for comparing blocks.
    EXPECT_EQ(Valor(EST_PERCENT_MODA), 100);
    EXPECT_EQ(Valor(EST_SHANNON), 0);
    EXPECT_EQ(Valor(EST_SUMATORI), 1.0 + 1.0000001);
    EXPECT_NE(Valor(EST_MITJANA), 1.0);
    EXPECT_GT(Valor(EST_VARIANCIA), 0);

    // Without the mode flag the three stay at their reset values.
    Calcula({5, 5, 7}, 0);
    EXPECT_EQ(Valor(EST_MODA), 0);
    EXPECT_EQ(Valor(EST_PERCENT_MODA), 0);
    EXPECT_EQ(Valor(EST_SHANNON), 0);
}

TEST_F(ProvaEstadistica, FullComputation)
{
    std::vector<double> ordenats = Calcula({4, -2, 10, 4});
    EXPECT_EQ(ordenats, (std::vector<double>{-2, 4, 4, 10}));  // left sorted
    EXPECT_EQ(Valor(EST_N_REGISTRES_EXAMINATS), 4);
    EXPECT_EQ(Valor(EST_N_REGISTRES_AMB_DADES), 4);
    EXPECT_EQ(Valor(EST_SUMATORI), 16);
    EXPECT_EQ(Valor(EST_MITJANA), 4);
    // The squared distances from the mean 4 are 36, 0, 0 and 36; their sum 72 is divided by all 4
    // values, not by 3.
    EXPECT_EQ(Valor(EST_VARIANCIA), 18);
    EXPECT_DOUBLE_EQ(Valor(EST_DESV_EST), std::sqrt(18.0));
    EXPECT_EQ(Valor(EST_MINIM), -2);
    EXPECT_EQ(Valor(EST_MAXIM), 10);
    EXPECT_EQ(Valor(EST_MODA), 4);

    // The range of integer values counts both ends.
    for (auto [bits, esperat] : {std::pair{ESTADISTIC_ENTER, 5.0}, std::pair{ESTADISTIC_REAL, 4.0}}) {
        d[EST_RANG].IndicadorsEstadistic = bits;
        Calcula({3, 7});
        EXPECT_EQ(Valor(EST_RANG), esperat);
        EXPECT_EQ(Valor(EST_MAXIM), 7);
    }

    // Without a reset the extremes and the sum run on; the mean follows the sum.
    InicialitzaDescriptorEstadistiques(d);
    std::vector<double> a = {5, 6}, b = {1, 2};
    CalculaEstadistiquesNumeriques(d, 2, 2, a.data(), 1);
    // The sum grows from 11 to 14, but the mean divides it by the 2 values of this call, giving 7.
    // Separate sets therefore need a reset between them.
    CalculaEstadistiquesNumeriques(d, 2, 2, b.data(), 1);
    EXPECT_EQ(Valor(EST_MINIM), 1);
    EXPECT_EQ(Valor(EST_MAXIM), 6);
    EXPECT_EQ(Valor(EST_SUMATORI), 14);
    EXPECT_EQ(Valor(EST_MITJANA), 7);
}

TEST_F(ProvaEstadistica, SharesOfOccurrences)
{
    std::vector<double> v = {1, 2, 3, 4};
    // Unset total: both shares 0.
    CalculaEstadistiquesNumeriques(d, 8, 4, v.data(), 0);
    EXPECT_EQ(Valor(EST_PERCENT_OCURRENCIES), 0);
    EXPECT_EQ(Valor(EST_PERCENT_OCURRENCIES_NODATA), 0);
    EXPECT_EQ(Valor(EST_N_REGISTRES_EXAMINATS), 8);
    Estadistiques.TotalRegistresExaminats = 10;
    CalculaEstadistiquesNumeriques(d, 8, 4, v.data(), 0);
    // 4 of 10 gives 40 for the records with data, and 8 of 10 gives 80 for the examined ones.
    EXPECT_EQ(Valor(EST_PERCENT_OCURRENCIES), 40);
    EXPECT_EQ(Valor(EST_PERCENT_OCURRENCIES_NODATA), 80);
    // A total of 0 gives shares of 0 instead of a division by zero.
    Estadistiques.TotalRegistresExaminats = 0;
    CalculaEstadistiquesNumeriques(d, 8, 4, v.data(), 0);
    EXPECT_EQ(Valor(EST_PERCENT_OCURRENCIES), 0);
}

TEST_F(ProvaEstadistica, MinimumAndMaximumOnly)
{
    InicialitzaDescriptorEstadistiques(d);
    // The 42 marks the entries this shorter computation must leave alone. The order statistics and
    // the mode are still worked out.
    for (int i : {EST_SUMATORI, EST_MITJANA, EST_VARIANCIA, EST_DESV_EST, EST_RANG})
        d[i].ValorEstadistic = 42;
    std::vector<double> v = {3, 9, 1};
    EXPECT_EQ(CalculaMinimMaximEstadistiques(d, 5, 3, v.data(), 1), 0);
    EXPECT_EQ(Valor(EST_MINIM), 1);
    EXPECT_EQ(Valor(EST_MAXIM), 9);
    EXPECT_EQ(Valor(EST_MEDIANA), 3);
    // Three different values make three runs of length one, and the first in sorted order wins.
    EXPECT_EQ(Valor(EST_MODA), 1);
    EXPECT_EQ(Valor(EST_N_REGISTRES_EXAMINATS), 5);
    for (int i : {EST_SUMATORI, EST_MITJANA, EST_VARIANCIA, EST_DESV_EST, EST_RANG})
        EXPECT_EQ(Valor(i), 42) << i;
}

TEST_F(ProvaEstadistica, NoValuesAtAll)
{
    InicialitzaDescriptorEstadistiques(d);
    // With no values the array may be null. The extremes keep their far ends, yet the range is 0
    // and not their difference.
    EXPECT_EQ(CalculaEstadistiquesNumeriques(d, 3, 0, nullptr, 1), 0);
    EXPECT_EQ(Valor(EST_N_REGISTRES_EXAMINATS), 3);
    EXPECT_EQ(Valor(EST_N_REGISTRES_AMB_DADES), 0);
    EXPECT_EQ(Valor(EST_MITJANA), 0);
    EXPECT_EQ(Valor(EST_MINIM), 1e300);
    EXPECT_EQ(Valor(EST_MAXIM), -1e300);
    EXPECT_EQ(Valor(EST_RANG), 0);
    EXPECT_EQ(CalculaMinimMaximEstadistiques(d, 3, 0, nullptr, 1), 0);
    EXPECT_EQ(CalculaEstadistiquesText(d, 0, nullptr), 0);
    EXPECT_EQ(Text(EST_N_REGISTRES_AMB_DADES), "0");
    EXPECT_EQ(Text(EST_MODA), "");
    EXPECT_EQ(Text(EST_MEDIANA), "");
    // The routines can also be called singly with a count of 0 and no array; the text ones must
    // still leave a text, even if it is an empty one.
    for (const EntradaEstadistica& e : d) {
        double r = 5;
        EXPECT_EQ(e.FuncioNumerica(0, nullptr, r), 0);
        std::optional<std::string> t;
        EXPECT_EQ(e.FuncioText(0, nullptr, t), 0);
        EXPECT_TRUE(t);
    }
}

TEST_F(ProvaEstadistica, TextComputation)
{
    InicialitzaDescriptorEstadistiques(d);
    // Case is ignored when sorting, so A and a are equal and either may come first; the checks on
    // the minimum and the mode accept both.
    const char* textos[] = {"b", "A", "a"};
    EXPECT_EQ(CalculaEstadistiquesText(d, 3, textos), 0);
    EXPECT_EQ(Estadistiques.TotalRegistresExaminats, 3);  // set from n when unset
    EXPECT_EQ(Text(EST_N_REGISTRES_EXAMINATS), "3");
    EXPECT_EQ(Text(EST_N_REGISTRES_AMB_DADES), "3");
    EXPECT_TRUE(Text(EST_MINIM) == "A" || Text(EST_MINIM) == "a") << Text(EST_MINIM);
    EXPECT_EQ(Text(EST_MAXIM), "b");
    EXPECT_TRUE(Text(EST_MODA) == "A" || Text(EST_MODA) == "a") << Text(EST_MODA);
    // The two equal letters make 2 of 3, printed with six decimals. The entropy of shares 2/3 and
    // 1/3 is 0.918296.
    EXPECT_EQ(Text(EST_PERCENT_MODA), "66.666667");
    EXPECT_EQ(Text(EST_SHANNON), "0.918296");
    EXPECT_EQ(Text(EST_TERCER_QUARTIL), "b");
    EXPECT_EQ(std::string(textos[2]), "b");  // left sorted
    // Only the listed entries get texts; no numeric value is set.
    EXPECT_EQ(Text(EST_MITJANA), "(null)");
    EXPECT_EQ(Text(EST_RANG), "(null)");
    // The text computation writes texts only, so the numeric values still stand as the reset left
    // them.
    EXPECT_EQ(Valor(EST_MINIM), 1e300);
    EXPECT_EQ(Valor(EST_MODA), 0);

    // An even count takes the value at the index: no average, no alternation.
    Estadistiques.TotalRegistresExaminats = 10;
    const char* quatre[] = {"d", "C", "b", "a"};
    // A second round would give other quartiles if texts took turns as numbers do. The array stays
    // sorted from the first round, which changes nothing.
    for (int vegada = 0; vegada < 2; vegada++) {
        InicialitzaDescriptorEstadistiques(d);
        EXPECT_EQ(CalculaEstadistiquesText(d, 4, quatre), 0);
        EXPECT_EQ(Text(EST_N_REGISTRES_EXAMINATS), "10");
        EXPECT_EQ(Text(EST_PRIMER_QUARTIL), "a");
        EXPECT_EQ(Text(EST_MEDIANA), "b");
        EXPECT_EQ(Text(EST_TERCER_QUARTIL), "C");
        EXPECT_EQ(Text(EST_MODA), "a");
        EXPECT_EQ(Text(EST_PERCENT_MODA), "25.000000");
        EXPECT_EQ(Text(EST_SHANNON), "2.000000");
    }
}

TEST_F(ProvaEstadistica, RoutinesOfTheEntries)
{
    std::vector<double> v = {8, 2, 5};
    double r = 1e300;
    // The result is 8 - 2 = 6, with nothing added for the second end.
    EXPECT_EQ(d[EST_RANG].FuncioNumerica(3, v.data(), r), 0);
    EXPECT_EQ(r, 6);  // afresh, whatever the start
    // The minimum runs on from the value passed in, so the start matters: both 4 and 3 lie above
    // the smallest value and give way to 2.
    r = 4;
    d[EST_MINIM].FuncioNumerica(3, v.data(), r);
    EXPECT_EQ(r, 2);
    r = 3;
    d[EST_MINIM].FuncioNumerica(3, v.data(), r);
    EXPECT_EQ(r, 2);
    r = 9;
    d[EST_MAXIM].FuncioNumerica(3, v.data(), r);
    EXPECT_EQ(r, 9);  // running: starts from the entry's value
    r = 100;
    d[EST_SUMATORI].FuncioNumerica(3, v.data(), r);
    EXPECT_EQ(r, 15);  // starts from 0
    d[EST_MITJANA].FuncioNumerica(3, v.data(), r);
    EXPECT_EQ(r, 5);
    d[EST_VARIANCIA].FuncioNumerica(3, v.data(), r);
    // The distances from the mean 5 are 3, 3 and 0, so 18 divided by 3 gives 6.
    EXPECT_EQ(r, 6);
    d[EST_DESV_EST].FuncioNumerica(3, v.data(), r);
    EXPECT_DOUBLE_EQ(r, std::sqrt(6.0));
    d[EST_MEDIANA].FuncioNumerica(3, v.data(), r);
    EXPECT_EQ(r, 5);
    // The order statistics need sorted values, and the caller's own array is left that way.
    EXPECT_EQ(v, (std::vector<double>{2, 5, 8}));
    d[EST_N_REGISTRES_EXAMINATS].FuncioNumerica(3, v.data(), r);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(Estadistiques.TotalRegistresExaminats, 3);
    // The first call stored 3 as the total because none was set. This count of 7 does not replace
    // it, and the stored 3 is returned.
    d[EST_N_REGISTRES_EXAMINATS].FuncioNumerica(7, v.data(), r);
    EXPECT_EQ(r, 3);  // nothing sets it back
    d[EST_PERCENT_OCURRENCIES_NODATA].FuncioNumerica(6, v.data(), r);
    // The share is taken against the stored total: 6 of 3 is 200, with no limit at 100.
    EXPECT_EQ(r, 200);

    const char* textos[] = {"x", "Y", "y"};
    std::optional<std::string> t;
    EXPECT_EQ(d[EST_MITJANA].FuncioText(3, textos, t), 0);
    // The mean has no meaning for texts: the routine succeeds and leaves an empty text.
    EXPECT_EQ(t, "");
    EXPECT_EQ(d[EST_MAXIM].FuncioText(3, textos, t), 0);
    EXPECT_TRUE(t == "Y" || t == "y");
    EXPECT_EQ(d[EST_MINIM].FuncioText(3, textos, t), 0);
    EXPECT_EQ(t, "x");
    EXPECT_EQ(d[EST_N_REGISTRES_AMB_DADES].FuncioText(3, textos, t), 0);
    EXPECT_EQ(t, "3");
}

}  // namespace
