// Number texts: formatting of reals, padding, classification, and the
// system's number format.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "general/cadenes.h"
#include "plataforma/format_nombres.h"

// A value keeps the plain form while the digits reach, and otherwise gets n-1 decimals and an
// exponent. With n = 6, 1234.5678 uses four digits before the point and has two left, giving
// 1234.57. With n = 3, 0.000123456 needs six decimals, because the leading zeros do not count.
TEST(TextNombres, SignificantDigits)
{
    struct Cas {
        int n;
        double valor;
        const char* esperat;
    };
    for (const Cas& c : std::vector<Cas>{
             {6, 1234.5678, "1234.57"},
             {3, 0.000123456, "0.000123"},
             {3, 1.5e20, "1.50E+20"},
             {16, 0.1, "0.1000000000000000"},
             {16, 1e-3, "1.000000000000000E-03"},  // below the bound 10^-(18-16)
             {3, 999.7, "1000"},                    // rounding reaches the next power
             {3, 1000, "1000"},                     // exactly 10^n keeps the plain form
             {3, 1001, "1.00E+03"},
             {4, -2.5, "-2.500"},
             {20, 1.0 / 3, "0.3333333333333333"},  // n limited to 16
             {15, 123456789.123, "123456789.123000"},
             {3, 0, "0.000"},
             {0, 5, "0"},
             {-2, 5, "0"},
             {3, NAN, "NAN"},
         }) {
        std::string text = FormataRealDigitsSignificatius(c.n, c.valor);
        EXPECT_EQ(text, c.esperat) << c.n << " " << c.valor;
    }
}

TEST(TextNombres, DecimalsAndExponentBounds)
{
    // The bounds are strict: exactly 1e16 (1e7) keeps the plain form.
    EXPECT_EQ(FormataRealDecimals(2, 1e16), "10000000000000000.00");
    EXPECT_EQ(FormataRealDecimals(2, 1e17), "1.00E+17");
    // The lower bound is strict too: 1e-16 stays plain and shows as 0.00, while -1e-17 below it
    // takes an exponent. The bound is on the magnitude, so the sign does not matter.
    EXPECT_EQ(FormataRealDecimals(2, 1e-16), "0.00");
    EXPECT_EQ(FormataRealDecimals(2, -1e-17), "-1.00E-17");
    EXPECT_EQ(FormataRealDecimals(3, 0), "0.000");
    EXPECT_EQ(FormataRealDecimals(3, NAN), "NAN");
    // The width is a total, filled with blanks on the left: 3.14 takes four of the eight places,
    // so four blanks precede it.
    EXPECT_EQ(FormataRealDecimalsAmplada(8, 2, 3.14159), "    3.14");
    EXPECT_EQ(FormataRealDecimalsAmplada(10, 1, 2e20), "   2.0E+20");

    EXPECT_EQ(FormataRealFloatDecimals(1, 1e7f), "10000000.0");
    EXPECT_EQ(FormataRealFloatDecimals(1, 2e7f), "2.0E+07");
    EXPECT_EQ(FormataRealFloatDecimals(2, 1e-8f), "1.00E-08");
    EXPECT_EQ(FormataRealFloatAmplada(6, 1, 2.5f), "   2.5");
    // NAN comes back in its three characters, without filling the width of 6.
    EXPECT_EQ(FormataRealFloatAmplada(6, 1, NAN), "NAN");

    EXPECT_EQ(FormataReal7Decimals(0), "0.0000000");
    EXPECT_EQ(FormataReal7Decimals(1e7), "10000000.0000000");
    EXPECT_EQ(FormataReal7Decimals(1.0000001e7), "1.0000001E+07");
    EXPECT_EQ(FormataReal7Decimals(1e-7), "0.0000001");
    EXPECT_EQ(FormataReal7Decimals(-FLT_MAX), "-3.4028235E+38");
    EXPECT_EQ(FormataReal7Decimals(NAN), "NAN");
}

// Zeros go just from the decimals, up to an exponent if there is one, and the point goes with them
// when no decimal is left. The zeros of 100 belong to the value and stay. With no digit before the
// point, .000 becomes 0 rather than an empty text.
TEST(TextNombres, TrailingDecimalZeros)
{
    struct Cas {
        const char* text;
        const char* esperat;
    };
    for (const Cas& c : std::vector<Cas>{{"2.5000", "2.5"},
                                         {"3.000", "3"},
                                         {".000", "0"},
                                         {"1.500E+03", "1.5E+03"},
                                         {"2.000e-5", "2e-5"},
                                         {"100", "100"},
                                         {"100E+02", "100E+02"},
                                         {"2.5", "2.5"},
                                         {"", ""}}) {
        std::string text = c.text;
        EXPECT_EQ(TreuZerosDecimalsFinals(text), c.esperat) << c.text;
    }
    // Formatting and dropping zeros together, as the INI writer does.
    std::string text = FormataRealDigitsSignificatius(15, 0.25);
    EXPECT_EQ(TreuZerosDecimalsFinals(text), "0.25");
}

// The padded text has 16 significant digits, or 7 in the float variant, counted from the first
// nonzero digit: 12 gets 14 zeros, and -0.05 gets 15 after its 5. Blanks in front and whatever
// follows the number are dropped, and the zeros go in before an exponent.
TEST(TextNombres, PadToSignificantDigits)
{
    struct Cas {
        const char* text;
        const char* esperat;
        const char* esperat_float;
    };
    for (const Cas& c : std::vector<Cas>{
             {"12", "12.00000000000000", "12.00000"},
             {"1.5E3", "1.500000000000000E3", "1.500000E3"},
             {"  -0.05", "-0.05000000000000000", "-0.05000000"},
             {"0", "0.0000000000000000", "0.0000000"},
             {"12abc", "12.00000000000000", "12.00000"},
             {"3e-2 x", "3.000000000000000e-2", "3.000000e-2"},
             {"", "", ""},
             {"abc", "abc", "abc"},
             {"-", "-", "-"},  // no digit: no number
             {"   ", "   ", "   "},
             {"E5", "E5", "E5"},
             {"12345678901234567890", "12345678901234567890.", "12345678901234567890"},
         }) {
        EXPECT_EQ(CompletaDigitsSignificatius(c.text), c.esperat) << c.text;
        EXPECT_EQ(CompletaDigitsSignificatiusFloat(c.text), c.esperat_float) << c.text;
    }
    // A result beyond the static buffer leaves the text as given.
    std::string llarg = "1" + std::string(37, '0');
    // The longest result is 39 characters: 38 digits and the point fit, but after 39 digits there
    // is no room for the point. The float variant stops at 19 characters, so there 18 digits still
    // get a point and 19 do not.
    EXPECT_EQ(CompletaDigitsSignificatius(llarg), llarg + ".");
    llarg += "0";
    EXPECT_EQ(CompletaDigitsSignificatius(llarg), llarg);
    EXPECT_EQ(CompletaDigitsSignificatiusFloat("123456789012345678"), "123456789012345678.");
    EXPECT_EQ(CompletaDigitsSignificatiusFloat("1234567890123456789"), "1234567890123456789");

    // Padding lets "%lf" read every digit the text gives.
    double valor = 0;
    ASSERT_EQ(std::sscanf(CompletaDigitsSignificatius("0.1").c_str(), "%lf", &valor), 1);
    EXPECT_EQ(valor, 0.1);
}

// The first decimal comma is turned into a point in the caller's string, even when the text then
// fails: 1,2,3 is left as 1.2,3. Of the integers, -32766 is small and 32767 is not. A long row of
// nines still counts as ES_ENTER, so that class does not promise that the value fits an int.
TEST(TextNombres, ClassifyNumberText)
{
    struct Cas {
        const char* text;
        int tipus;
        // Digits after the point; -1 marks a real written without a point, such as 1E5, while 7.
        // gives 0.
        int decimals;
        const char* despres;
    };
    for (const Cas& c : std::vector<Cas>{
             {"123", ES_ENTER_PETIT, 0, "123"},
             {"-32766", ES_ENTER_PETIT, 0, "-32766"},
             {"32767", ES_ENTER, 0, "32767"},
             {"40000", ES_ENTER, 0, "40000"},
             {"99999999999999999999", ES_ENTER, 0, "99999999999999999999"},
             {"3,14", ES_REAL, 2, "3.14"},
             {"1E5", ES_REAL, -1, "1E5"},
             {"2.5d-3", ES_REAL, 1, "2.5d-3"},
             {" 7. ", ES_REAL, 0, " 7. "},
             {"12 3", NO_ES_NUMERO, 0, "12 3"},
             {"12 x", NO_ES_NUMERO, 0, "12 x"},
             {"1.2.3", NO_ES_NUMERO, 0, "1.2.3"},
             {"1,2,3", NO_ES_NUMERO, 0, "1.2,3"},
             {"1E5E2", NO_ES_NUMERO, 0, "1E5E2"},
             {"12a", NO_ES_NUMERO, 0, "12a"},
             {"-", NO_ES_NUMERO, 0, "-"},
             {".", NO_ES_NUMERO, 0, "."},
             {"", ES_TEXT_BUIT, 0, ""},
             {" \t ", ES_TEXT_BUIT, 0, " \t "},
         }) {
        std::string text = c.text;
        // No row expects 99, so a call that leaves decimals unwritten fails the check.
        int decimals = 99;
        EXPECT_EQ(DonaTipusNumeroText(text, &decimals), c.tipus) << c.text;
        EXPECT_EQ(decimals, c.decimals) << c.text;
        EXPECT_EQ(text, c.despres) << c.text;
    }
    std::string text = "5";
    EXPECT_EQ(DonaTipusNumeroText(text), ES_ENTER_PETIT);

    EXPECT_EQ(DonaNombreDecimalsText("3.1415E2"), 4);
    EXPECT_EQ(DonaNombreDecimalsText("3."), 0);
    EXPECT_EQ(DonaNombreDecimalsText("31"), 0);
}

TEST(TextNombres, ScanCountedText)
{
    const char dades[] = {'1', '2', '3', '4', '5', '6'};  // not terminated
    int valor = 0;
    // The count of 3 has to end the number before the 4. Plain sscanf needs a terminator, and
    // dades has none, so reading on would leave the array.
    EXPECT_EQ(EscanejaTextComptat(dades, 3, "%d", &valor), 1);
    EXPECT_EQ(valor, 123);
    double real = 0;
    std::string llarg = std::string(50, '0') + "2.5";
    EXPECT_EQ(EscanejaTextComptat(llarg.c_str(), 100, "%lf", &real), 1);  // stops at the NUL
    EXPECT_EQ(real, 2.5);
    EXPECT_EQ(EscanejaTextComptat("abc", 3, "%d", &valor), 0);
}

TEST(FormatSistema, Formats)
{
    FormatNombre defecte;
    FormatNombre europeu;
    europeu.DecimalSep = ",";
    europeu.ThousandSep = ".";
    FormatNombre indi;
    // With 32 the last group has three digits and those before it two, as in 12,34,56,789.
    indi.Grouping = 32;
    indi.NumDigits = 0;
    FormatNombre sense_zero;
    sense_zero.LeadingZero = 0;
    sense_zero.Grouping = 0;
    sense_zero.NumDigits = 3;

    struct Cas {
        const char* text;
        const FormatNombre* format;
        // Place of the minus for negative values: 0 uses parentheses, 1 and 2 put it in front
        // without and with a blank, 3 and 4 put it behind in the same way.
        unsigned ordre_negatiu;
        const char* esperat;
    };
    // Rounding has to follow the decimal text: the double nearest to 0.995 is slightly smaller and
    // would give 0.99, not 1.00. A carry can add a digit and so a separator, as in 999.995, and
    // -0.001 loses its sign because it rounds to zero.
    for (const Cas& c : std::vector<Cas>{
             {"1234567.891", &defecte, 1, "1,234,567.89"},
             {"1234567.891", &europeu, 1, "1.234.567,89"},
             {"123456789", &indi, 1, "12,34,56,789"},
             {"0.5", &sense_zero, 1, ".500"},
             {"1234.5", &sense_zero, 1, "1234.500"},
             {"0.995", &defecte, 1, "1.00"},
             {"999.995", &defecte, 1, "1,000.00"},
             {".5", &defecte, 1, "0.50"},
             {"007", &defecte, 1, "7.00"},
             {"-0.001", &defecte, 1, "0.00"},
             {"-1.5", &defecte, 0, "(1.50)"},
             {"-1.5", &defecte, 1, "-1.50"},
             {"-1.5", &defecte, 2, "- 1.50"},
             {"-1.5", &defecte, 3, "1.50-"},
             {"-1.5", &defecte, 4, "1.50 -"},
         }) {
        // The rows share these formats, so the negative order is set on a copy.
        FormatNombre format = *c.format;
        format.NegativeOrder = c.ordre_negatiu;
        std::string buffer;
        EXPECT_EQ(FormataNombreSistema(c.text, buffer, 100, &format), 0) << c.text;
        EXPECT_EQ(buffer, c.esperat) << c.text;
    }
}

TEST(FormatSistema, FailuresCopyTheTextAndReport)
{
    FormatNombre format;
    for (const char* dolent : {"", "-", ".", "abc", "1.2.3", "1e5", "+5", " 5", "5-"}) {
        // The old content shows that the buffer is overwritten, even by an empty text. With size
        // 3, two characters and the terminator fit, so abc is cut to ab, although the message
        // quotes it whole.
        std::string buffer = "brut";
        testing::internal::CaptureStderr();
        EXPECT_EQ(FormataNombreSistema(dolent, buffer, 3, &format), 1) << dolent;
        std::string consola = testing::internal::GetCapturedStderr();
        EXPECT_EQ(buffer, std::string(dolent).substr(0, 2)) << dolent;
        EXPECT_EQ(consola, std::string("Error a GetNumberFormat(") + dolent + ")=> : " +
                               DonaTextErrorSistema(ERROR_PARAMETRE_INCORRECTE) + "\n");
    }

    std::string buffer;
    testing::internal::CaptureStderr();
    EXPECT_EQ(FormataNombreSistema("1234", buffer, 8, &format), 1);  // "1,234.00" needs 9
    EXPECT_NE(testing::internal::GetCapturedStderr().find(DonaTextErrorSistema(ERROR_BUFFER_INSUFICIENT)),
              std::string::npos);
    EXPECT_EQ(buffer, "1234");
    EXPECT_EQ(FormataNombreSistema("1234", buffer, 9, &format), 0);
    EXPECT_EQ(buffer, "1,234.00");

    EXPECT_EQ(FormataNombreSistema("12", buffer, 10, nullptr), 1);
    EXPECT_EQ(buffer, "12");

    format.Grouping = 12;
    EXPECT_EQ(FormataNombreAmbFormat("12", format, 10, buffer), ERROR_PARAMETRE_INCORRECTE);
    // A valid grouping comes back first, so that the failure below can come just from the negative
    // order, 5 being one past the last form.
    format.Grouping = 3;
    format.NegativeOrder = 5;
    EXPECT_EQ(FormataNombreAmbFormat("12", format, 10, buffer), ERROR_PARAMETRE_INCORRECTE);
}
