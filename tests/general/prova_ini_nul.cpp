// A NUL inside a value: every reader gives the value up to it, as the file
// system takes a name up to it and as a written value ends there, so one
// value never names two files. The file keeps its bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/ini_util.h"
#include "prova_ini_comu.h"

using namespace std::string_literals;

namespace {

struct LectorNul {
    const char* lector;
    std::function<std::string(const std::string&)> llegeix;  // of the file
    std::string esperat;
};

}  // namespace

TEST_F(ProvaINI, AValueEndsAtItsNulForEveryReader)
{
    const std::string text = "[A]\r\nx=ab\0cd.jpg\r\nn=12\0 34\r\ny=1\r\n"s;
    const std::vector<LectorNul> lectors = {
        {"LlegeixCadenaINI", [](const std::string& f) { return LlegeixCadenaINI("A", "x", "", 100, f); }, "ab"},
        {"GPPS_QL read again", [](const std::string& f) { return GPPS_QL("A", "x", "", 3, f); }, "ab"},
        {"needed size",
         [](const std::string& f) {
             size_t necessaria = 0;
             LlegeixCadenaINIAmbMida("A", "x", "", 100, f, necessaria);
             return std::to_string(necessaria);
         },
         "3"},
        {"LlegeixEnterINI", [](const std::string& f) { return std::to_string(LlegeixEnterINI(f, "A", "n", -1)); },
         "12"},
        {"LlegeixSeccioINI", [](const std::string& f) { return LlegeixSeccioINI("A", 100, f, nullptr); },
         "x=ab\0n=12\0y=1\0"s},
    };
    for (const LectorNul& l : lectors) {
        SCOPED_TRACE(l.lector);
        ReiniciaCauINI();
        Posa("n.ini", text);
        EXPECT_EQ(l.llegeix(Nom("n.ini")), l.esperat);
        BuidaCauINI();
        EXPECT_EQ(Contingut("n.ini"), text);  // read only: the file as it was
    }
    EXPECT_EQ(Quadres(), 0);
}
