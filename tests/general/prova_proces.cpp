// Running programs: command lines split without a shell, time-outs, exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/proces.h"

namespace fs = std::filesystem;
using Vector = std::vector<std::string>;

namespace {

TEST(DivideixLiniaOrdres, FollowsTheQuotingRules)
{
    struct Cas {
        const char* linia;
        Vector arguments;
    } casos[] = {
        {"prog a  b\tc", {"prog", "a", "b", "c"}},
        {"\"c:\\Program Files\\x.exe\" \"a b\" c", {"c:\\Program Files\\x.exe", "a b", "c"}},
        {"c:\\dir\\p.exe c:\\dir\\ x", {"c:\\dir\\p.exe", "c:\\dir\\", "x"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},          // 3 backslashes and a quote: \"
        {"p \"a\\\\\" b", {"p", "a\\", "b"}},       // 2 backslashes close the quote: a\ .
        {"p \"a\"\"b\" \"\"", {"p", "a\"b", ""}},  // "" inside quotes, and an empty argument
        {"p a\"b c\"d", {"p", "ab cd"}},
        {"\"a\\\"b c", {"a\\", "b", "c"}},  // the program takes no escapes
        {"   ", {}},
    };
    for (const Cas& c : casos)
        EXPECT_EQ(DivideixLiniaOrdres(c.linia), c.arguments) << c.linia;
    EXPECT_EQ(DivideixArguments("\"a b\" c"), (Vector{"a b", "c"}));
}

class ProvaProces : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        // A program that writes each of its arguments, bracketed, into the file
        // its first argument names.
        EscriuFitxer("drive_c/bin/args.sh",
                     "#!/bin/sh\nout=$1\nshift\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out\"\n");
        // owner_all includes the execute permission, which the script needs to be started
        // directly.
        fs::permissions(Arrel() / "drive_c/bin/args.sh", fs::perms::owner_all);
    }
    std::string Sortida() const { return (Arrel() / "sortida.txt").string(); }
    // waitpid with WNOHANG gives 0 while a child still runs, a process number when it collects an
    // ended one, and -1 with ECHILD when there is none. Only that last answer counts as no
    // children left. The call itself collects an ended child, so a second call may answer
    // differently.
    static bool QuedenFills() { return waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD; }
};

TEST_F(ProvaProces, CommandLinesRunWithoutAShell)
{
    // The path is written in capitals while the file on disk is bin/args.sh. A shell would split
    // at the semicolon, expand $HOME and the star and run id; here they must reach the script as
    // typed.
    EXPECT_EQ(ExecutaProgramaIEspera("c:\\BIN\\ARGS.SH " + Sortida() + " \"x y\" a;b $HOME `id` *", 10000),
              WAIT_OBJECT_0);
    EXPECT_EQ(LlegeixFitxer(Sortida()), "[x y]\n[a;b]\n[$HOME]\n[`id`]\n[*]\n");
    EXPECT_FALSE(QuedenFills());
}

TEST_F(ProvaProces, TimeOutEndsTheProgram)
{
    auto inici = std::chrono::steady_clock::now();
    // A time-out of 0 does not wait at all, and 200 ms is also far below the 30 seconds of the
    // sleep.
    EXPECT_EQ(ExecutaProgramaIEspera("sleep 30", 0), WAIT_TIMEOUT);
    EXPECT_EQ(ExecutaProgramaIEspera("sleep.exe 30", 200), WAIT_TIMEOUT);
    // The bound of 10 seconds lies well below the 30 of a single sleep, so waiting for either
    // program to finish by itself would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - inici, std::chrono::seconds(10));
    EXPECT_FALSE(QuedenFills());  // ended and collected

    EXPECT_EQ(ExecutaProgramaIEspera("sleep.exe 0", INFINITE), WAIT_OBJECT_0);
    // A program that cannot be started, or an empty line, gives -1, which differs from both wait
    // results.
    EXPECT_EQ(ExecutaProgramaIEspera("c:\\no_such_program.exe", 100), -1);
    EXPECT_EQ(ExecutaProgramaIEspera("", 100), -1);
}

TEST_F(ProvaProces, ProgramsWithArguments)
{
    // The arguments come as a list, so "a b" stays one argument without quotes around it.
    EXPECT_EQ(ExecutaProgramaAmbArguments(P_WAIT, "c:\\bin\\args.sh", {Sortida(), "a b", "c", "d"}), 0);
    EXPECT_EQ(LlegeixFitxer(Sortida()), "[a b]\n[c]\n[d]\n");
    EXPECT_EQ(ExecutaProgramaAmbArguments(P_WAIT, "sh", {"-c", "exit 3"}), 3);
    EXPECT_EQ(ExecutaProgramaAmbArguments(P_WAIT, "c:\\bin\\none.exe", {}), -1);

    // P_NOWAIT returns a positive value instead of an exit code, and the ended child stays
    // uncollected for a while.
    int proces = ExecutaProgramaAmbArguments(P_NOWAIT, "true", {});
    EXPECT_GT(proces, 0);
    // Collected once it has ended, when the next program starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ExecutaProgramaAmbArguments(P_WAIT, "true", {}), 0);
    EXPECT_FALSE(QuedenFills());
}

TEST_F(ProvaProces, PathOfTheRunningProgram)
{
    std::string cami = DonaCamiPrograma();
    EXPECT_TRUE(cami.ends_with("\\proves_general.exe")) << cami;
}

}  // namespace
