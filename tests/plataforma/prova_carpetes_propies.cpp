// The run's own places: a folder is trusted only when no other user owns or
// can write it or any folder on its path, and the files the run keeps there
// are written and read without following what another user could put at
// their names.
#include <fcntl.h>
#include <grp.h>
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

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "plataforma/entorn.h"
#include "plataforma/prova_acl_comu.h"
#include "plataforma/fitxers.h"
#include "plataforma/sistema.h"
#include "plataforma/transcripcio.h"

namespace fs = std::filesystem;

namespace {

// Real users and groups made for the tests (as root), removed when the
// process that made them ends: `sol` alone in its group (a user private
// group, as a Debian login has it), `amb` in a group that also lists `altre`.
struct UsuarisProva {
    bool fets = false;
    std::string sol, amb, altre;
    uid_t uid_sol = 0, uid_amb = 0;
    gid_t gid_sol = 0, gid_amb = 0;
    pid_t creador = 0;
};

UsuarisProva& Usuaris()
{
    static UsuarisProva u;
    return u;
}

void EsborraUsuarisProva()
{
    const UsuarisProva& u = Usuaris();
    if (!u.fets || getpid() != u.creador)
        return;
    for (const std::string& nom : {u.sol, u.amb, u.altre})
        [[maybe_unused]] const int r = std::system(("userdel " + nom + " 2>/dev/null").c_str());
    for (const std::string& nom : {u.sol, u.amb})
        [[maybe_unused]] const int r = std::system(("groupdel " + nom + " 2>/dev/null").c_str());
}

// False when the machine cannot make them (no useradd, not root).
bool FesUsuarisProva()
{
    UsuarisProva& u = Usuaris();
    if (u.fets)
        return true;
    const std::string n = std::to_string(getpid());
    u.sol = "vqs" + n;
    u.amb = "vqa" + n;
    u.altre = "vqb" + n;
    u.creador = getpid();
    const std::string sense = " -M -N -d / -s /usr/sbin/nologin ";
    for (const std::string& ordre :
         {"groupadd " + u.sol, "useradd" + sense + "-g " + u.sol + " " + u.sol, "groupadd " + u.amb,
          "useradd" + sense + "-g " + u.amb + " " + u.amb, "useradd" + sense + "-g nogroup -G " + u.amb + " " + u.altre})
        if (std::system((ordre + " >/dev/null 2>&1").c_str()) != 0) {
            u.fets = true;
            EsborraUsuarisProva();
            u.fets = false;
            return false;
        }
    u.fets = true;
    std::atexit(EsborraUsuarisProva);
    // One at a time: getpwnam answers in one buffer.
    const passwd* pw = getpwnam(u.sol.c_str());
    if (!pw)
        return false;
    u.uid_sol = pw->pw_uid;
    u.gid_sol = pw->pw_gid;
    pw = getpwnam(u.amb.c_str());
    if (!pw)
        return false;
    u.uid_amb = pw->pw_uid;
    u.gid_amb = pw->pw_gid;
    return true;
}

#define CAL_USUARIS_PROVA()                                                                                   \
    do {                                                                                                      \
        ASSERT_EQ(geteuid(), 0u) << "making users needs root (CI runs as root)";                              \
        if (!FesUsuarisProva())                                                                               \
            GTEST_SKIP() << "[the machine cannot give it] useradd and groupadd could not make the test users"; \
    } while (0)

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
        // A group another user is in (nobody, by its primary group).
        {"TheGroupCanWriteAFolderAbove",
         [](const fs::path& d) {
             Carpeta(d / "a", fs::perms::owner_all | fs::perms::group_all);
             ASSERT_EQ(chown((d / "a").c_str(), 0, Ningu()->pw_gid), 0);
             Carpeta(d / "a/b", fs::perms::owner_all);
         },
         "a/b", false, "a"},
        // A group that lists another user as a member: a root-owned 0775
        // folder of it stays refused.
        {"AGroupListingAnotherUserCanWriteIt",
         [](const fs::path& d) {
             Carpeta(d / "a", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                  fs::perms::others_exec);
             ASSERT_EQ(chown((d / "a").c_str(), 0, Usuaris().gid_amb), 0);
         },
         "a", false, "a"},
        // The owner's own group (root's, whose only member is root), as a
        // user private group is: group write is the owner's.
        {"TheOwnersOwnGroupCanWriteIt",
         [](const fs::path& d) {
             Carpeta(d / "a", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                  fs::perms::others_exec);
             ASSERT_EQ(chown((d / "a").c_str(), 0, 0), 0);
         },
         "a", false, ""},
        // A link of root's in a folder others can write without the sticky
        // bit: they can put another link in its place.
        {"ARootLinkInAWritableFolderWithoutTheStickyBit",
         [](const fs::path& d) {
             Carpeta(d / "a", fs::perms::owner_all);
             Carpeta(d / "t", fs::perms::all);
             fs::create_directory_symlink(d / "a", d / "t/l");
         },
         "t/l", false, "t"},
        {"ARootLinkInASharedStickyFolder",
         [](const fs::path& d) {
             Carpeta(d / "a", fs::perms::owner_all);
             Carpeta(d / "t", COMUNA);
             fs::create_directory_symlink(d / "a", d / "t/l");
         },
         "t/l", false, ""},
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
        // POSIX ACLs: the group bits show the mask, and the owning group
        // (root's) is the owner's; the entries say who else may write.
        {"ANamedUserEntryCanWriteIt",
         [](const fs::path& d) {
             Carpeta(d / "a", fs::perms(0755));
             POSA_ACL(d / "a", "u::7,u:" + std::to_string(Ningu()->pw_uid) + ":7,g::5,m::7,o::5");
         },
         "a", false, "a"},
        {"ANamedGroupEntryOfAnotherUserCanWriteIt",
         [](const fs::path& d) {
             Carpeta(d / "a", fs::perms(0755));
             POSA_ACL(d / "a", "u::7,g::5,g:" + std::to_string(Ningu()->pw_gid) + ":7,m::7,o::5");
         },
         "a", false, "a"},
        {"ANamedUserEntryOnAFolderAbove",
         [](const fs::path& d) {
             Carpeta(d / "a", fs::perms(0755));
             Carpeta(d / "a/b", fs::perms::owner_all);
             POSA_ACL(d / "a", "u::7,u:" + std::to_string(Ningu()->pw_uid) + ":7,g::5,m::7,o::5");
         },
         "a/b", false, "a"},
        // The mask takes the write away; entries for the owner and root's
        // own group grant it to nobody else.
        {"ANamedUserEntryTheMaskHolds",
         [](const fs::path& d) {
             Carpeta(d / "a", fs::perms(0755));
             POSA_ACL(d / "a", "u::7,u:" + std::to_string(Ningu()->pw_uid) + ":7,g::5,m::5,o::5");
         },
         "a", false, ""},
        {"NamedEntriesOfTheOwnerAlone",
         [](const fs::path& d) {
             Carpeta(d / "a", fs::perms(0755));
             POSA_ACL(d / "a", "u::7,u:0:7,g::5,g:0:7,m::7,o::5");
         },
         "a", false, ""},
    };
    return casos;
}

class ProvaCarpetaAliena : public SistemaProva, public ::testing::WithParamInterface<CasCarpeta> {};

// Run as root (as CI runs) with the layouts the other user owns made so.
TEST_P(ProvaCarpetaAliena, EveryFolderOnThePathIsTheRunsOwn)
{
    CAL_USUARIS_PROVA();
    ASSERT_NE(Ningu(), nullptr);
    const CasCarpeta& c = GetParam();
    const fs::path d = Arrel() / "cas";
    Carpeta(d, fs::perms::owner_all);
    c.prepara(d);
    ASSERT_FALSE(HasFatalFailure());
    if (IsSkipped())
        return;
    EXPECT_EQ(CarpetaAliena((d / c.carpeta).string(), c.comuna), c.aliena.empty() ? "" : (d / c.aliena).string());
}

INSTANTIATE_TEST_SUITE_P(Casos, ProvaCarpetaAliena, ::testing::ValuesIn(CasosCarpeta()),
                         [](const ::testing::TestParamInfo<CasCarpeta>& i) { return i.param.nom; });

using ProvaLlocsPropis = SistemaProva;

// Folders are held as places (O_PATH), which take no call of extended
// attributes: the ACL is read through what the descriptor holds, and a
// folder without one is judged by its group as before (root's own).
TEST_F(ProvaLlocsPropis, TheAclIsReadFromAPlaceDescriptor)
{
    ASSERT_EQ(geteuid(), 0u) << "a folder of root's own group needs root (CI runs as root)";
    ASSERT_NE(Ningu(), nullptr);
    const fs::path carpeta = Arrel() / "lloc";
    Carpeta(carpeta, fs::perms(0775));
    ASSERT_EQ(chown(carpeta.c_str(), 0, 0), 0);
    const auto judica = [&] {
        const int fd = open(carpeta.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        EXPECT_EQ(fstat(fd, &st), 0);
        const bool aliena = EscrivibleAltri(st, fd);
        close(fd);
        return aliena;
    };
    EXPECT_FALSE(judica());
    POSA_ACL(carpeta, "u::7,u:" + std::to_string(Ningu()->pw_uid) + ":7,g::5,m::7,o::5");
    EXPECT_TRUE(judica());
}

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

// The same for a root whose ACL lets another user write it: its mode bits
// (0775, root's own group) pass.
TEST_F(ProvaLlocsPropis, ARootAnotherUserCanWriteThroughItsAclEndsTheRun)
{
    ASSERT_EQ(geteuid(), 0u) << "a root of root's own group needs root (CI runs as root)";
    ASSERT_NE(Ningu(), nullptr);
    const fs::path arrel = Arrel() / "acl";
    Carpeta(arrel, fs::perms(0755));
    ASSERT_EQ(chown(arrel.c_str(), 0, 0), 0);
    POSA_ACL(arrel, "u::7,u:" + std::to_string(Ningu()->pw_uid) + ":7,g::5,m::7,o::5");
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

// A login with umask 002 (a user private group, as Debian and Ubuntu make
// them) and a home of mode 0775: a user alone in its group gets ~/.orvalis
// made 0755, and every later run takes it as its own; a user whose group
// holds another user is refused, naming the home, with nothing made.
struct CasUmask {
    const char* nom;
    bool sol;  // the user is alone in its group
    int sortida;
};

void PrintTo(const CasUmask& c, std::ostream* os) { *os << c.nom; }

class ProvaUmaskGrup : public SistemaProva, public ::testing::WithParamInterface<CasUmask> {};

TEST_P(ProvaUmaskGrup, AUserPrivateGroupIsTheOwners)
{
    CAL_USUARIS_PROVA();
    const CasUmask& c = GetParam();
    const uid_t uid = c.sol ? Usuaris().uid_sol : Usuaris().uid_amb;
    const gid_t gid = c.sol ? Usuaris().gid_sol : Usuaris().gid_amb;
    fs::permissions(Arrel(), fs::perms::others_exec, fs::perm_options::add);
    const fs::path casa = Arrel() / "casa";
    fs::create_directory(casa);
    ASSERT_EQ(chown(casa.c_str(), uid, gid), 0);
    ASSERT_EQ(chmod(casa.c_str(), 0775), 0);
    const fs::path arrel = casa / ".orvalis";
    EXPECT_EXIT(
        {
            alarm(20);
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                std::_Exit(3);
            umask(002);
            unsetenv("ORVALIS_SISTEMA");
            unsetenv("TMPDIR");
            setenv("HOME", casa.c_str(), 1);
            // Two runs: the one that makes the root, and a later one.
            for (int run = 0; run < 2; ++run) {
                ReiniciaSistema();
                DonaArrelSistema();
                struct stat st {};
                if (stat(arrel.c_str(), &st) != 0 || (st.st_mode & 07777) != 0755)
                    std::_Exit(4);
                if (stat((arrel / "drive_c").c_str(), &st) != 0 || (st.st_mode & 07777) != 0755)
                    std::_Exit(5);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(c.sortida), c.sortida == 0 ? "" : casa.string());
    if (c.sortida != 0) {
        EXPECT_FALSE(fs::exists(arrel));
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, ProvaUmaskGrup,
                         ::testing::Values(CasUmask{"AloneInItsGroup", true, 0},
                                           CasUmask{"InAGroupWithAnotherUser", false, 1}),
                         [](const ::testing::TestParamInfo<CasUmask>& i) { return std::string(i.param.nom); });

// Root's run with umask 002 makes its root and the folders below 0755.
TEST_F(ProvaLlocsPropis, RootsRunMakesItsFoldersWithAnExplicitMode)
{
    const fs::path arrel = Arrel() / "nou" / "arrel";
    setenv("ORVALIS_SISTEMA", arrel.c_str(), 1);
    ReiniciaSistema();
    const mode_t abans = umask(002);
    DonaArrelSistema();
    umask(abans);
    for (const fs::path& carpeta : {Arrel() / "nou", arrel, arrel / "drive_c", arrel / "drive_c/WINDOWS"})
        EXPECT_EQ(fs::status(carpeta).permissions(), static_cast<fs::perms>(0755)) << carpeta;
}

// A place the run uses but does not make (the transcript's folder, TMPDIR)
// is refused while a folder of its path is missing: another user could
// make it, with a link below, once it was checked.
struct CasLlocInexistent {
    const char* nom;
    const char* variable;
    std::function<void()> usa;
};

void PrintTo(const CasLlocInexistent& c, std::ostream* os) { *os << c.nom; }

class ProvaLlocInexistent : public SistemaProva, public ::testing::WithParamInterface<CasLlocInexistent> {};

TEST_P(ProvaLlocInexistent, AMissingPartIsRefused)
{
    const CasLlocInexistent& c = GetParam();
    const fs::path falta = Arrel() / "X";
    const std::string valor = std::string(c.variable) == "TMPDIR" ? (falta / "sub").string()
                                                                   : (falta / "sub" / "t.txt").string();
    setenv(c.variable, valor.c_str(), 1);
    ReiniciaTranscripcio();
    EXPECT_EXIT(c.usa(), ::testing::ExitedWithCode(1), falta.string() + ", on the path " + c.variable);
    EXPECT_FALSE(fs::exists(falta));
    unsetenv(c.variable);
    ReiniciaTranscripcio();
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaLlocInexistent,
    ::testing::Values(
        CasLlocInexistent{"Transcript", "ORVALIS_TRANSCRIPCIO",
                          [] { AfegeixTranscripcio({"quadre", {{"text", "hola"}}}); }},
        CasLlocInexistent{"TemporaryFolder", "TMPDIR",
                          [] {
                              EsborraDirectoriTemporalPrivat();
                              DonaDirectoriTemporalPrivat();
                          }}),
    [](const ::testing::TestParamInfo<CasLlocInexistent>& i) { return std::string(i.param.nom); });

// The transcript's folder is held from its check: a folder put in its
// place by name later (a link to another folder) gets nothing.
TEST_F(ProvaLlocsPropis, TheTranscriptGoesToTheFolderChecked)
{
    const fs::path carpeta = Arrel() / "t";
    const fs::path altra = Arrel() / "altra";
    fs::create_directory(carpeta);
    fs::create_directory(altra);
    setenv("ORVALIS_TRANSCRIPCIO", (carpeta / "t.txt").c_str(), 1);
    ReiniciaTranscripcio();
    AfegeixTranscripcio({"quadre", {{"text", "u"}}});
    fs::rename(carpeta, Arrel() / "vella");
    fs::create_directory_symlink(altra, carpeta);
    AfegeixTranscripcio({"quadre", {{"text", "dos"}}});
    EXPECT_TRUE(fs::is_empty(altra));
    EXPECT_EQ(LlegeixBytes(Arrel() / "vella" / "t.txt"), "== quadre\ntext: u\n== quadre\ntext: dos\n");
    unsetenv("ORVALIS_TRANSCRIPCIO");
    ReiniciaTranscripcio();
}

// The private temporary folder is made in the folder TMPDIR named when it
// was checked, from its descriptor: one put at that name meanwhile gets
// nothing.
TEST_F(ProvaLlocsPropis, ThePrivateTemporaryFolderIsMadeInTheFolderChecked)
{
    const fs::path base = Arrel() / "tmp";
    fs::create_directory(base);
    setenv("TMPDIR", base.c_str(), 1);
    EsborraDirectoriTemporalPrivat();
    static fs::path base_estatica;
    base_estatica = base;
    GanxosFitxers.TemporalPrivat = [](const std::string&) {
        fs::rename(base_estatica, base_estatica.string() + ".vella");
        fs::create_directory(base_estatica);
    };
    DonaDirectoriTemporalPrivat();
    GanxosFitxers.TemporalPrivat = nullptr;
    EXPECT_TRUE(fs::is_empty(base));
    int fets = 0;
    for (const auto& e : fs::directory_iterator(base.string() + ".vella")) {
        EXPECT_EQ(e.path().filename().string().rfind("orvalis-", 0), 0u);
        EXPECT_EQ(fs::status(e.path()).permissions(), fs::perms::owner_all);
        ++fets;
    }
    EXPECT_EQ(fets, 1);
    fs::remove_all(base.string() + ".vella");
    EsborraDirectoriTemporalPrivat();
    unsetenv("TMPDIR");
}

}  // namespace
