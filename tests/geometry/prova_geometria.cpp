// The geometria tool: each command's answer, its exit codes and usage errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"

namespace {

// The list arrives by value, so the program path is put in front of a copy. The caller's own list
// still starts with the command name, which the failure messages print.
ResultatOrdre Geometria(std::vector<std::string> arguments, const std::string& entrada = "")
{
    arguments.insert(arguments.begin(), SistemaProva::DirectoriBinaris() + "/geometria");
    return ExecutaOrdre(arguments, entrada);
}

// The newline is kept in the result. When the text has none, find returns npos, npos + 1 wraps to
// 0 and the result is empty, so a comparison with a full line fails.
std::string PrimeraLinia(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

}  // namespace

TEST(EinaGeometria, AnswersOfEveryCommand)
{
    struct Cas {
        std::vector<std::string> arguments;
        std::string sortida;
    };
    // Answers are compared as text, so the number format counts too: 0.1 must appear with 17
    // significant digits. A box is printed as lowest x, highest x, lowest y, highest y: the points
    // (5,1), (2,7) and (-1,3) give -1 5 1 7. Without points the box is inverted, 1e300 to -1e300,
    // and amplia then turns such a box into exactly the one it is given.
    for (const Cas& c : std::vector<Cas>{
             {{"punts", "5", "1", "2", "7", "-1", "3"}, "0 -1 5 1 7\n"},
             {{"punts"}, "1 1.0000000000000001e+300 -1.0000000000000001e+300 1.0000000000000001e+300 "
                         "-1.0000000000000001e+300\n"},
             {{"punts", "0.1", "0.2"}, "0 0.10000000000000001 0.10000000000000001 0.20000000000000001 "
                                       "0.20000000000000001\n"},
             {{"parts", "2", "0", "1", "--", "1", "1", "2", "2", "3", "-3"}, "0 1 3 -3 2\n"},
             {{"parts", "0", "0", "--"}, "0 1.0000000000000001e+300 -1.0000000000000001e+300 "
                                         "1.0000000000000001e+300 -1.0000000000000001e+300\n"},
             {{"segment", "5", "1", "2", "7"}, "2 5 1 7\n"},
             {{"interseca", "0", "10", "0", "10", "10", "20", "5", "15"}, "1 10 10 5 10\n"},
             {{"interseca", "0", "10", "0", "10", "11", "20", "5", "15"}, "0\n"},
             {{"inclosa", "1", "9", "1", "9", "0", "10", "0", "10", "5"}, "1\n"},
             {{"inclosa", "0", "10", "0", "10", "0", "10", "0", "10", "5"}, "5\n"},
             {{"inclosa", "0", "9", "1", "9", "0", "10", "0", "10", "5"}, "0\n"},
             {{"iguals", "0", "1e-16"}, "1\n"},
             {{"iguals", "0", "1e-14"}, "0\n"},
             {{"no-definit", "-1e300"}, "1\n"},
             {{"no-definit", "nan"}, "1\n"},
             {{"no-definit", "1e299"}, "0\n"},
             {{"amplia", "1e300", "-1e300", "1e300", "-1e300", "1", "2", "3", "4"}, "1 2 3 4\n"},
             {{"centre", "2", "4", "-6", "10"}, "0 3 2 0\n"},
         }) {
        const ResultatOrdre r = Geometria(c.arguments);
        EXPECT_EQ(r.codi, 0) << c.arguments[0];
        EXPECT_EQ(r.sortida, c.sortida) << c.arguments[0];
    }
}

TEST(EinaGeometria, UsageErrors)
{
    // A wrong number of arguments, a word that is no number and a count that disagrees with the
    // data are all refused alike. For example, parts announces 2 vertices and then gives the
    // single point (1,1). Nothing may be printed before the refusal, hence the empty sortida.
    for (const std::vector<std::string>& a : std::vector<std::vector<std::string>>{
             {},
             {"res"},
             {"punts", "1"},
             {"punts", "1", "x"},
             {"parts", "2", "--", "1", "1"},
             {"parts", "1", "1"},
             {"parts", "-1", "--"},
             {"segment", "1", "2", "3"},
             {"interseca", "0", "1", "0", "1"},
             {"inclosa", "0", "1", "0", "1", "0", "1", "0", "1", "1.5"},
             {"centre", "1", "2", "3", "4", "5"},
         }) {
        const ResultatOrdre r = Geometria(a);
        // The first case has no arguments at all, so a[0] may not be read for the message without
        // this test.
        EXPECT_EQ(r.codi, 2) << (a.empty() ? "" : a[0]);
        EXPECT_EQ(r.sortida, "");
    }
}

TEST(EinaGeometria, PlanarCommands)
{
    const std::string quadrat = "0 0\n10 0\n10 10\n0 10\n0 0\n";
    struct Cas {
        std::vector<std::string> arguments;
        std::string entrada;
        std::string sortida;
    };
    // Some answers can be worked by hand. The distance is squared: (5,5) lies 5 above the segment,
    // giving 25. For sageta, 2 * (1 - cos(pi/4)) = 0.5858. In the last desplaca each end moves by
    // tan(1.5) = 14.10 along a segment of length 10, so the ends pass each other, at 14.10 and 10
    // - 14.10 = -4.10, and the leading number becomes 1.
    for (const Cas& c : std::vector<Cas>{
             {{"caixes", "5"}, quadrat, "1 1 1 0 10 0 10\n20 0 0 10 0 10\n400 0 0 10 0 10\n8000 0 0 10 0 10\n"},
             {{"valida", "0.1"}, quadrat, "1 0 4 0 0\n"},
             // The bow-tie: first and third segments cross.
             {{"valida", "0.1", "--index"}, "0 0\n10 10\n10 0\n0 10\n", "11 0 2 5 5\n"},
             // A line whose first vertex lies on a part's segment: joined or not.
             {{"valida-parts", "0.1", "2", "2", "--unio"}, "5 0\n5 5\n0 0\n10 0\n", "6 0 0 0 5 0\n"},
             {{"valida-parts", "0.1", "2", "2"}, "5 0\n5 5\n0 0\n10 0\n", "9 0 0 0 5 0\n"},
             {{"relacio", "0", "10", "0", "10", "2", "3", "2", "3", "0.5"}, "", "1\n"},
             {{"sobre-segment", "0.1", "0.1", "5", "0.05", "0", "0", "10", "0"}, "", "1 5 0\n"},
             {{"interseca-segments", "0.1", "0.1", "0", "0", "10", "10", "0", "10", "10", "0"}, "", "1 5 5\n"},
             {{"distancia", "0.01", "5", "5", "0", "0", "10", "0"}, "", "25 0 5 0\n"},
             {{"pas", "0", "100"}, "", "0.017453292519943295\n"},
             {{"pas", "200", "100"}, "", "6.2831853071795862\n"},
             {{"sageta", "1.5707963267948966", "2"}, "", "0.58578643762690485\n"},
             {{"ellipse", "1", "2", "0", "0", "-", "-", "-", "0.1"}, "", "1 2\n"},
             {{"punt-ellipse", "1", "0", "0", "0", "2", "1", "-", "0.01"}, "", "1\n"},
             {{"punt-ellipse", "3", "0", "0", "0", "2", "1", "-", "0.01"}, "", "0\n"},
             {{"desplaca", "0", "0", "10", "0", "1", "0", "0", "1"}, "", "0 0 1 10 1\n"},
             {{"desplaca", "0", "0", "10", "0", "1", "1.5", "1.5", "0"}, "", "1 14.101419947171717 -1 -4.101419947171717 -1\n"},
         }) {
        const ResultatOrdre r = Geometria(c.arguments, c.entrada);
        EXPECT_EQ(r.codi, 0) << c.arguments[0];
        EXPECT_EQ(r.sortida, c.sortida) << c.arguments[0];
    }
}

TEST(EinaGeometria, ArcsCloseAndPointsInPolygon)
{
    // A full circle closes on its first vertex; a quarter ends at its end angle.
    const ResultatOrdre cercle = Geometria({"arc", "0", "0", "1", "-", "-", "0.01"});
    ASSERT_EQ(cercle.codi, 0);
    EXPECT_EQ(PrimeraLinia(cercle.sortida), "1 0\n");
    // Searching back from size - 2 steps over the final newline and finds the one that ends the
    // line before, so the substring is exactly the last line with its own newline.
    EXPECT_EQ(cercle.sortida.substr(cercle.sortida.rfind('\n', cercle.sortida.size() - 2) + 1), "1 0\n");
    const ResultatOrdre quart = Geometria({"arc", "0", "0", "2", "0", "1.5707963267948966", "0.01"});
    ASSERT_EQ(quart.codi, 0);
    // The x is not zero because the double nearest to pi/2 is slightly off: 2 * cos of it is
    // 1.22e-16. The leading newline in the pattern demands a whole line that is not the first.
    EXPECT_NE(quart.sortida.find("\n1.2246467991473532e-16 2\n"), std::string::npos);

    const std::string vertexs = testing::TempDir() + "geometria_vertexs.bin";
    const std::string punts = testing::TempDir() + "geometria_punts.txt";
    {
        std::FILE* f = std::fopen(vertexs.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const double v[] = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0};
        std::fwrite(v, sizeof v, 1, f);  // little-endian host
        std::fclose(f);
        f = std::fopen(punts.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("5 5\n20 20\n10 5\n", f);
        std::fclose(f);
    }
    // The empty string stands for a run without the option, so both runs must agree. The answers
    // follow the order of the points file: (5,5) is inside, 1; (20,20) is outside, 0; (10,5) is on
    // the right side, 2.
    for (const char* index : {"", "--index"}) {
        std::vector<std::string> a{"punt-poligon", "0.01", "5", "--vertexs", vertexs, "--punts", punts};
        if (*index)
            a.push_back(index);
        const ResultatOrdre r = Geometria(a);
        EXPECT_EQ(r.codi, 0);
        EXPECT_EQ(r.sortida, "1\n0\n2\n");
    }
    // The square without its closing vertex (parts of 4 and 1): a point at
    // the height of its first vertex, whose last lies off it, is answered.
    {
        std::FILE* f = std::fopen(punts.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("5 0\n-1 0\n5 5\n", f);
        std::fclose(f);
    }
    // The same five vertices are split 4 + 1, so the left side from (0,10) to (0,0) belongs to no
    // part. (5,0) is still on the bottom side, (-1,0) outside and (5,5) inside.
    const ResultatOrdre obert = Geometria({"punt-poligon", "0.01", "4", "1", "--vertexs", vertexs, "--punts", punts});
    EXPECT_EQ(obert.codi, 0);
    EXPECT_EQ(obert.sortida, "2\n0\n1\n");
    // Counts that do not add up are a usage error; a missing file exit 1.
    EXPECT_EQ(Geometria({"punt-poligon", "0.01", "4", "--vertexs", vertexs, "--punts", punts}).codi, 2);
    EXPECT_EQ(Geometria({"punt-poligon", "0.01", "5", "--vertexs", vertexs + ".no", "--punts", punts}).codi, 1);
    // A bad number in the input text ends with 1, whereas a bad number among the arguments ends
    // with 2, as UsageErrors shows.
    EXPECT_EQ(Geometria({"valida", "0.1"}, "0 0\n1 x\n").codi, 1);
    EXPECT_EQ(Geometria({"arc", "0", "0", "1", "-", "-"}).codi, 2);
    std::remove(vertexs.c_str());
    std::remove(punts.c_str());
}
