// The geometria tool: each command's answer, its exit codes and usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comu/eines_prova.h"

namespace {

ResultatOrdre Geometria(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), std::string(VX_BIN_DIR) + "/geometria");
    return ExecutaOrdre(arguments);
}

}  // namespace

TEST(EinaGeometria, AnswersOfEveryCommand)
{
    struct Cas {
        std::vector<std::string> arguments;
        std::string sortida;
    };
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
        EXPECT_EQ(r.codi, 2) << (a.empty() ? "" : a[0]);
        EXPECT_EQ(r.sortida, "");
    }
}
