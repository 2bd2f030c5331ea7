// The entry of every test program: GoogleTest's, with every skip told.
//
// A program run whole (no filter given) leaves out the suites named Fill...,
// the bodies of child processes that other tests start. At its end the
// program lists each skipped test with its reason and, when VX_OMISSIONS
// names a folder, writes them there too (scripts/proves.sh gathers them into
// its verdict): GoogleTest counts a suite with a skipped test as passed.
// Under CI=true a skip fails the program, unless the test skipped through
// REQUEREIX_MAQUINA, for what the machine itself cannot give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"

namespace {

// Set by REQUEREIX_MAQUINA while the current test runs.
bool omissio_permesa = false;

struct Omissio {
    std::string prova;
    std::string motiu;
    bool permesa = false;
};

class InformeOmissions : public testing::EmptyTestEventListener {
public:
    explicit InformeOmissions(std::string programa) : programa_(std::move(programa)) {}

    bool HiHaOmissionsNoPermeses() const
    {
        for (const Omissio& o : omissions_)
            if (!o.permesa)
                return true;
        return false;
    }

private:
    void OnTestStart(const testing::TestInfo&) override { omissio_permesa = false; }

    void OnTestEnd(const testing::TestInfo& prova) override
    {
        const testing::TestResult& resultat = *prova.result();
        if (!resultat.Skipped())
            return;
        Omissio o;
        o.prova = std::string(prova.test_suite_name()) + "." + prova.name();
        o.permesa = omissio_permesa;
        for (int i = 0; i < resultat.total_part_count(); ++i)
            if (const testing::TestPartResult& part = resultat.GetTestPartResult(i); part.skipped()) {
                o.motiu = part.message();
                break;
            }
        // One line each, whatever the reason holds.
        for (char& c : o.motiu)
            if (c == '\n')
                c = ';';
        while (!o.motiu.empty() && (o.motiu.back() == ';' || o.motiu.back() == ' '))
            o.motiu.pop_back();
        if (o.motiu.empty())
            o.motiu = "(no reason given)";
        omissions_.push_back(std::move(o));
    }

    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        if (omissions_.empty())
            return;
        std::vector<std::string> linies;
        for (const Omissio& o : omissions_)
            linies.push_back(o.prova + " (" + programa_ + "): " + o.motiu +
                             (o.permesa ? " [the machine cannot give it]" : ""));
        std::printf("\nSkipped, with their reasons:\n");
        for (const std::string& l : linies)
            std::printf("  %s\n", l.c_str());
        if (EnCI() && HiHaOmissionsNoPermeses())
            std::printf("Under CI=true a skip is a failure, but where the machine cannot give what the test needs.\n");
        std::fflush(stdout);
        if (const char* carpeta = std::getenv("VX_OMISSIONS"); carpeta && *carpeta) {
            std::ofstream f(std::string(carpeta) + "/" + programa_ + "." + std::to_string(getpid()), std::ios::app);
            for (const std::string& l : linies)
                f << l << '\n';
        }
    }

    std::string programa_;
    std::vector<Omissio> omissions_;
};

}  // namespace

void PermetOmissio() { omissio_permesa = true; }

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(filter) == "*")
        GTEST_FLAG_SET(filter, "-Fill*.*");
    std::string programa = argc > 0 ? argv[0] : "proves";
    programa = programa.substr(programa.find_last_of('/') + 1);
    auto* informe = new InformeOmissions(programa);
    testing::UnitTest::GetInstance()->listeners().Append(informe);  // the listeners own it
    int codi = RUN_ALL_TESTS();
    if (EnCI() && informe->HiHaOmissionsNoPermeses())
        codi = 1;
    return codi;
}
