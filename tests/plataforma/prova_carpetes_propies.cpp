// The run's own places: a folder is trusted only when no other user owns or
// can write it or any folder on its path, and the files the run keeps there
// are written and read without following what another user could put at
// their names.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "plataforma/entorn.h"
#include "plataforma/sistema.h"
#include "plataforma/transcripcio.h"

namespace fs = std::filesystem;

namespace {

const passwd* Ningu() { return getpwnam("nobody"); }

void DeNingu(const fs::path& cami) { ASSERT_EQ(lchown(cami.c_str(), Ningu()->pw_uid, Ningu()->pw_gid), 0) << cami; }

// A layout under the case's folder, the folder to check in it, and what the
// check answers: "" passes, else the folder (relative to the case's) named.
struct CasCarpeta {
    std::string nom;
    std::function<void(const fs::path&)> prepara;
    std::string carpeta;
    bool comuna;
    std::string aliena;
};

void PrintTo(const CasCarpeta& c, std::ostream* os) { *os << c.nom; }

void Carpeta(const fs::path& cami, fs::perms permisos)
{
    fs::create_directories(cami);
    fs::permissions(cami, permisos);
}

const fs::perms COMUNA = fs::perms::all | fs::perms::sticky_bit;

const std::vector<CasCarpeta>& CasosCarpeta()
{
    static const std::vector<CasCarpeta> casos = {
        {"OwnFolder", [](const fs::path& d) { Carpeta(d / "a", fs::perms::owner_all); }, "a", false, ""},
        {"NotMadeYet", [](const fs::path&) {}, "a/b/c", false, ""},
        {"AnotherUsersFolder", [](const fs::path& d) { Carpeta(d / "a", fs::perms::owner_all); DeNingu(d / "a"); },
         "a/b", false, "a"},
        {"OthersCanWriteIt", [](const fs::path& d) { Carpeta(d / "a", fs::perms::all); }, "a", false, "a"},
        {"TheGroupCanWriteAFolderAbove",
         [](const fs::path& d) {
             Carpeta(d / "a", fs::perms::owner_all | fs::perms::group_all);
             Carpeta(d / "a/b", fs::perms::owner_all);
         },
         "a/b", false, "a"},
        {"OwnFolderInASharedStickyOne",
         [](const fs::path& d) {
             Carpeta(d / "t", COMUNA);
             Carpeta(d / "t/a", fs::perms::owner_all);
         },
         "t/a", false, ""},
        {"MadeInASharedStickyOne", [](const fs::path& d) { Carpeta(d / "t", COMUNA); }, "t/a", false, ""},
        {"AnotherUsersFolderInASharedStickyOne",
         [](const fs::path& d) {
             Carpeta(d / "t", COMUNA);
             Carpeta(d / "t/a", fs::perms::owner_all);
             DeNingu(d / "t/a");
         },
         "t/a", false, "t/a"},
        {"ASharedWritableFolderWithoutTheStickyBit",
         [](const fs::path& d) {
             Carpeta(d / "t", fs::perms::all);
             Carpeta(d / "t/a", fs::perms::owner_all);
         },
         "t/a", false, "t"},
        {"TheSharedFolderItselfOnlyForAFolderOfItsOwn", [](const fs::path& d) { Carpeta(d / "t", COMUNA); }, "t",
         false, "t"},
        {"TheSharedFolderItselfForTheTemporaryFolder", [](const fs::path& d) { Carpeta(d / "t", COMUNA); }, "t",
         true, ""},
        {"ALinkOfAnotherUserOnThePath",
         [](const fs::path& d) {
             Carpeta(d / "a", fs::perms::owner_all);
             fs::create_directory_symlink(d / "a", d / "l");
             DeNingu(d / "l");
         },
         "l/b", false, "l"},
        {"AnOwnLinkIsFollowedAndWhereItLeadsChecked",
         [](const fs::path& d) {
             Carpeta(d / "a", fs::perms::all);
             fs::create_directory_symlink("a", d / "l");
         },
         "l", false, "a"},
    };
    return casos;
}

class ProvaCarpetaAliena : public SistemaProva, public ::testing::WithParamInterface<CasCarpeta> {};

// Run as root (as CI runs) with the layouts the other user owns made so.
TEST_P(ProvaCarpetaAliena, EveryFolderOnThePathIsTheRunsOwn)
{
    ASSERT_EQ(geteuid(), 0u) << "another user's folders need root (CI runs as root)";
    ASSERT_NE(Ningu(), nullptr);
    const CasCarpeta& c = GetParam();
    const fs::path d = Arrel() / "cas";
    Carpeta(d, fs::perms::owner_all);
    c.prepara(d);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(CarpetaAliena((d / c.carpeta).string(), c.comuna), c.aliena.empty() ? "" : (d / c.aliena).string());
}

INSTANTIATE_TEST_SUITE_P(Casos, ProvaCarpetaAliena, ::testing::ValuesIn(CasosCarpeta()),
                         [](const ::testing::TestParamInfo<CasCarpeta>& i) { return i.param.nom; });

using ProvaLlocsPropis = SistemaProva;

// The way the tests lay out a root for another user (theirs, in a sticky
// shared folder) passes when that user runs; root's layout does not pass for
// that user when another user owns a folder above.
TEST_F(ProvaLlocsPropis, TheOtherUsersOwnRootPassesForThem)
{
    ASSERT_EQ(geteuid(), 0u) << "running as another user needs root (CI runs as root)";
    ASSERT_NE(Ningu(), nullptr);
    const fs::path comuna = Arrel() / "t";
    Carpeta(comuna, COMUNA);
    fs::permissions(Arrel(), fs::perms::others_exec, fs::perm_options::add);
    Carpeta(comuna / "seva", fs::perms::owner_all);
    DeNingu(comuna / "seva");
    Carpeta(comuna / "de_root", fs::perms::owner_all | fs::perms::others_exec);
    const auto com_ningu = [&](const fs::path& carpeta) {
        EXPECT_EXIT(
            {
                if (setgid(Ningu()->pw_gid) != 0 || setuid(Ningu()->pw_uid) != 0)
                    std::_Exit(3);
                std::_Exit(CarpetaAliena(carpeta.string()).empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << carpeta;
    };
    com_ningu(comuna / "seva");
    com_ningu(comuna / "seva" / "nova");
    com_ningu(comuna / "de_root");
}

// A FIFO at sistema.ini's name neither holds the run nor is taken for the
// settings: the defaults serve, and it stays as it was.
TEST_F(ProvaLlocsPropis, ASistemaIniThatIsNoFileHoldsNothing)
{
    ASSERT_EQ(mkfifo((Arrel() / "sistema.ini").c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            alarm(20);
            DonaArrelSistema();
            std::_Exit(LlegeixValorSistema(SECCIO_SISTEMA_PANTALLA, CLAU_BITS_PER_PIXEL, "") == "24" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::is_fifo(Arrel() / "sistema.ini"));
}

// A root that another user can write ends the run before anything is made
// in it, naming the folder and the variable.
TEST_F(ProvaLlocsPropis, AWritableRootEndsTheRunWithNothingMade)
{
    const fs::path arrel = Arrel() / "oberta";
    Carpeta(arrel, fs::perms::all);
    setenv("ORVALIS_SISTEMA", arrel.c_str(), 1);
    ReiniciaSistema();
    EXPECT_EXIT(DonaArrelSistema(), ::testing::ExitedWithCode(1),
                "The folder " + arrel.string() + ", on the path ORVALIS_SISTEMA gives");
    EXPECT_TRUE(fs::is_empty(arrel));
}

// The transcript is appended to only as a regular file at its own name: a
// link there is not followed, even the run's own.
TEST_F(ProvaLlocsPropis, TheTranscriptIsNeverWrittenThroughALink)
{
    const fs::path desti = Arrel() / "desti.txt";
    {
        std::ofstream f(desti);
        f << "abans";
    }
    fs::create_symlink(desti, Arrel() / "t.txt");
    setenv("ORVALIS_TRANSCRIPCIO", (Arrel() / "t.txt").c_str(), 1);
    ReiniciaTranscripcio();
    testing::internal::CaptureStderr();
    AfegeixTranscripcio({"quadre", {{"text", "hola"}}});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(LlegeixBytes(desti), "abans");
    EXPECT_TRUE(fs::is_symlink(Arrel() / "t.txt"));
    ReiniciaTranscripcio();
}

}  // namespace
