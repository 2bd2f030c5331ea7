// The tests' system roots leave nothing in the temporary folder, however a
// test program ends: inside a test (the fixture never torn down), or in the
// child of a death test. The program is run by the test below as a top
// process of its own, in a temporary folder of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "prova_jerarquia_comu.h"

namespace fs = std::filesystem;

namespace {

// How the child run ends its test: "sortida" (as a killed run, no exit
// handler runs) or "mort" (death tests of either style, then a normal end).
constexpr const char* ENTORN_FINAL = "VX_PROVA_FINAL";

// Run as a top process by the test below, with the hierarchy fixture's files
// in its root.
class FillRastre : public ProvaSerieMapes {};

TEST_F(FillRastre, AcabaDinsLaProva)
{
    const char* final = std::getenv(ENTORN_FINAL);
    if (!final)
        GTEST_SKIP() << "the body of a child process: VX_PROVA_FINAL is not set";
    ASSERT_TRUE(fs::exists(Cami("fulls.rel")));
    if (std::string(final) == "sortida") {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    // A forked child, and a new run of the program whose fixture makes a root
    // of its own before the statement ends it.
    const std::string estil = GTEST_FLAG_GET(death_test_style);
    for (const char* s : {"fast", "threadsafe"}) {
        GTEST_FLAG_SET(death_test_style, s);
        EXPECT_EXIT(std::_Exit(fs::exists(Cami("fulls.rel")) ? 0 : 1), ::testing::ExitedWithCode(0), "") << s;
    }
    GTEST_FLAG_SET(death_test_style, estil);
}

class RastreProves : public SistemaProva {
protected:
    static std::set<std::string> Noms(const fs::path& carpeta)
    {
        std::set<std::string> noms;
        for (const fs::directory_entry& e : fs::directory_iterator(carpeta))
            noms.insert(e.path().filename().string());
        return noms;
    }
};

// A run that ends inside a test leaves only its own folder of roots, which
// the next run removes; a run that ends normally, after death tests, leaves
// nothing. The folder of a run still going stays: its process is alive, or
// (its PID not seen from here) it holds the folder's lock; other programs'
// folders stay too.
TEST_F(RastreProves, ARunLeavesNothingInTheTemporaryFolderHoweverItEnds)
{
    const fs::path tmp = Arrel() / "tmp";
    fs::create_directory(tmp);
    std::fflush(nullptr);
    const pid_t morta = fork();
    ASSERT_GE(morta, 0);
    if (morta == 0)
        _exit(0);
    ASSERT_EQ(waitpid(morta, nullptr, 0), morta);
    const std::string viva = "vx_prova_" + std::to_string(getpid()) + "_viva";
    const std::string bloquejada = "vx_prova_" + std::to_string(morta) + "_bloquejada";
    const std::set<std::string> alienes = {viva, bloquejada, "vx_prova_aliena", "vx_prova_1x_aliena"};
    for (const std::string& n : alienes)
        fs::create_directory(tmp / n);
    // Held by this process as a run going on elsewhere holds its own.
    struct Bloqueig {
        int fd;
        ~Bloqueig()
        {
            if (fd >= 0)
                close(fd);
        }
    } const bloqueig{open((tmp / bloquejada / "bloqueig").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600)};
    ASSERT_GE(bloqueig.fd, 0);
    ASSERT_EQ(flock(bloqueig.fd, LOCK_SH), 0);
    const auto executa = [&](const std::string& final) {
        return ExecutaOrdre({"env", "-u", "VX_PROVA_CARPETA", "TMPDIR=" + tmp.string(),
                             std::string(ENTORN_FINAL) + "=" + final, "timeout", "300",
                             fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=FillRastre.*"});
    };

    // 1. Ends inside its test: its folder stays, with the fixture's files.
    ResultatOrdre r = executa("sortida");
    ASSERT_EQ(r.codi, 0) << r.sortida << r.errors;
    std::set<std::string> noms = Noms(tmp);
    for (const std::string& n : alienes)
        EXPECT_EQ(noms.erase(n), 1u) << n;
    ASSERT_EQ(noms.size(), 1u) << ::testing::PrintToString(noms);
    const fs::path deixada = tmp / *noms.begin();
    EXPECT_EQ(deixada.filename().string().rfind("vx_prova_", 0), 0u) << deixada;
    std::vector<std::string> fulls;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(deixada))
        if (e.path().filename() == "fulls.rel")
            fulls.push_back(e.path().lexically_relative(deixada).string());
    EXPECT_EQ(fulls.size(), 1u) << ::testing::PrintToString(fulls);

    // 2. Death tests, then a normal end: nothing of either run is left.
    r = executa("mort");
    ASSERT_EQ(r.codi, 0) << r.sortida << r.errors;
    EXPECT_NE(r.sortida.find("[  PASSED  ] 1 test."), std::string::npos) << r.sortida;
    EXPECT_EQ(Noms(tmp), alienes);
}

}  // namespace
