// The lock files that keep processes apart: private to their user, and
// waited for a bounded time, the holder then named.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "plataforma/prova_enllacos_durs_comu.h"
#include "plataforma/bloqueig.h"

namespace {

namespace fs = std::filesystem;

class ProvaBloqueigFitxer : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        carpeta_ = open(Arrel().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(carpeta_, 0);
    }
    void TearDown() override
    {
        close(carpeta_);
        SistemaProva::TearDown();
    }
    int carpeta_ = -1;
};

// Any user who can open a lock file can hold it: one an older program left
// open to others is made private as it is taken.
TEST_F(ProvaBloqueigFitxer, IsAFileOnlyItsUserCanOpen)
{
    for (const bool abans : {false, true}) {
        SCOPED_TRACE(abans ? "left 0644" : "new");
        const fs::path fitxer = Arrel() / (abans ? "vell.bloqueig" : "nou.bloqueig");
        if (abans) {
            std::ofstream(fitxer) << "";
            ASSERT_EQ(chmod(fitxer.c_str(), 0644), 0);
        }
        BloqueigFitxer b;
        ASSERT_EQ(b.Pren(carpeta_, fitxer.filename(), std::chrono::milliseconds(0), false), ResultatBloqueig::Pres);
        struct stat st {};
        ASSERT_EQ(lstat(fitxer.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // A link at the name is no lock file of the user's: never followed.
    fs::create_symlink(Arrel() / "desti", Arrel() / "enllac.bloqueig");
    BloqueigFitxer b;
    EXPECT_EQ(b.Pren(carpeta_, "enllac.bloqueig", std::chrono::milliseconds(0), false), ResultatBloqueig::Ocupat);
    EXPECT_FALSE(fs::exists(Arrel() / "desti"));
}

// Held by another process, it is waited for as long as asked and no longer;
// the holder is named.
TEST_F(ProvaBloqueigFitxer, HeldElsewhereEndsTheWaitNamingTheHolder)
{
    int tub[2];
    ASSERT_EQ(pipe(tub), 0);
    const pid_t fill = fork();
    if (fill == 0) {
        const int fd = openat(carpeta_, "b.bloqueig", O_RDWR | O_CREAT, 0600);
        flock(fd, LOCK_EX);
        char c = 'x';
        [[maybe_unused]] const ssize_t n = write(tub[1], &c, 1);
        // Until the test closes its end.
        close(tub[1]);
        pause();
        _exit(0);
    }
    close(tub[1]);
    char c = 0;
    ASSERT_EQ(read(tub[0], &c, 1), 1);
    BloqueigFitxer b;
    const auto inici = std::chrono::steady_clock::now();
    const ResultatBloqueig r = b.Pren(carpeta_, "b.bloqueig", std::chrono::milliseconds(300), true);
    const auto durada = std::chrono::steady_clock::now() - inici;
    kill(fill, SIGKILL);
    waitpid(fill, nullptr, 0);
    close(tub[0]);
    EXPECT_EQ(r, ResultatBloqueig::Ocupat);
    EXPECT_FALSE(b.Tingut());
    EXPECT_EQ(b.Titular(), fill);
    EXPECT_GE(durada, std::chrono::milliseconds(300));
    EXPECT_LT(durada, std::chrono::seconds(10));
    // Its holder gone, it is had at once.
    EXPECT_EQ(b.Pren(carpeta_, "b.bloqueig", std::chrono::milliseconds(0), true), ResultatBloqueig::Pres);
}


// A lock file another user linked from a folder of theirs (where the
// kernel's guard is off: fs.protected_hardlinks 0, set for the link and put
// back) is no lock: the run's own folder gets a fresh file at the name, and
// the lock is taken on it, not refused as held with no holder. A lock a
// process holds stays held, the user's link whatever, and its holder named.
struct CasBloqueigEnllacat {
    const char* nom;
    const char* fitxer;
    bool esborra;  // the file goes when let go (a destination's), else stays (the registry's)
    bool tingut;   // another process holds it when the user links it
};

TEST_F(ProvaBloqueigFitxer, ALockFileAnotherUserLinkedIsNoLock)
{
    const passwd* ningu = getpwnam("nobody");
    REQUEREIX(geteuid() == 0 && ningu != nullptr, "another user's link needs root and the user nobody");
    // The user reaches the root's names (as a home folder lets them) and
    // owns a folder elsewhere.
    ASSERT_EQ(chmod(Arrel().c_str(), 0755), 0);
    const fs::path usuari = Arrel() / "usuari";
    fs::create_directories(usuari);
    ASSERT_EQ(chown(usuari.c_str(), ningu->pw_uid, ningu->pw_gid), 0);
    const std::vector<CasBloqueigEnllacat> casos = {
        {"the registry's lock file, let go and kept", "registre.bloqueig", false, false},
        {"a destination's lock file a killed run left", "inst_vx5.bloqueig", true, false},
        {"a lock another process holds", "tingut.bloqueig", true, true},
    };
    for (const CasBloqueigEnllacat& cas : casos) {
        SCOPED_TRACE(cas.nom);
        const fs::path fitxer = Arrel() / cas.fitxer;
        const fs::path enllac = usuari / cas.fitxer;
        int tub[2] = {-1, -1};
        pid_t titular = -1;
        if (cas.tingut) {
            ASSERT_EQ(pipe(tub), 0);
            titular = fork();
            if (titular == 0) {
                BloqueigFitxer b;
                const bool pres =
                    b.Pren(carpeta_, cas.fitxer, std::chrono::milliseconds(0), cas.esborra) == ResultatBloqueig::Pres;
                const char c = pres ? 'x' : '-';
                [[maybe_unused]] const ssize_t n = write(tub[1], &c, 1);
                pause();
                _exit(0);
            }
            close(tub[1]);
            char c = 0;
            ASSERT_EQ(read(tub[0], &c, 1), 1);
            ASSERT_EQ(c, 'x');
        } else {
            // Taken and let go (kept), or as a killed run leaves it.
            BloqueigFitxer b;
            ASSERT_EQ(b.Pren(carpeta_, cas.fitxer, std::chrono::milliseconds(0), false), ResultatBloqueig::Pres);
        }
        struct stat abans {};
        ASSERT_EQ(lstat(fitxer.c_str(), &abans), 0);
        bool maquina = false;
        const std::string motiu = enllacos_durs::EnllacaComA(fitxer, enllac, ningu->pw_uid, ningu->pw_gid, maquina);
        if (maquina) {
            if (titular > 0) {
                kill(titular, SIGKILL);
                waitpid(titular, nullptr, 0);
            }
            REQUEREIX_MAQUINA(false, motiu);
        }
        ASSERT_EQ(motiu, "");
        BloqueigFitxer b;
        const ResultatBloqueig r = b.Pren(carpeta_, cas.fitxer, std::chrono::milliseconds(200), cas.esborra);
        struct stat despres {};
        const bool hi_es = lstat(fitxer.c_str(), &despres) == 0;
        if (cas.tingut) {
            kill(titular, SIGKILL);
            waitpid(titular, nullptr, 0);
            close(tub[0]);
            EXPECT_EQ(r, ResultatBloqueig::Ocupat);
            EXPECT_EQ(b.Titular(), titular);
            EXPECT_TRUE(hi_es && despres.st_ino == abans.st_ino) << "a held lock's file was set aside";
        } else {
            EXPECT_EQ(r, ResultatBloqueig::Pres);
            EXPECT_TRUE(b.Tingut());
            ASSERT_TRUE(hi_es);
            EXPECT_NE(despres.st_ino, abans.st_ino) << "the linked file is still the lock";
            EXPECT_EQ(despres.st_nlink, 1u);
            EXPECT_EQ(despres.st_uid, geteuid());
            EXPECT_EQ(despres.st_mode & 07777, 0600u);
            // The user's link holds the old file, which no lock is taken on.
            struct stat seu {};
            ASSERT_EQ(lstat(enllac.c_str(), &seu), 0);
            EXPECT_EQ(seu.st_ino, abans.st_ino);
            EXPECT_EQ(seu.st_nlink, 1u);
            b.Allibera();
            EXPECT_EQ(fs::exists(fitxer), !cas.esborra);
            EXPECT_TRUE(fs::exists(enllac));
        }
    }
}

// Another user who links every new lock file the moment it is made (where
// the kernel's guard is off: set for each link and put back at once) does
// not keep the lock from the run: the fresh file the run made itself is its
// lock, whatever links it gets, and it keeps other processes out as any
// lock does, its holder named.
struct ReenllacamentsAliens {
    std::filesystem::path carpeta;  // the folder the lock lies in
    std::filesystem::path usuari;   // the user's own folder, for the links
    uid_t uid = 0;
    gid_t gid = 0;
    int fets = 0;
    std::string error;
    bool maquina = false;
};
ReenllacamentsAliens Reenllacaments;

void EnllacaFitxerNou(int, const std::string& nom)
{
    ReenllacamentsAliens& r = Reenllacaments;
    if (!r.error.empty())
        return;
    r.error = enllacos_durs::EnllacaComA(r.carpeta / nom, r.usuari / (nom + "." + std::to_string(r.fets)), r.uid,
                                         r.gid, r.maquina);
    if (r.error.empty())
        ++r.fets;
}

TEST_F(ProvaBloqueigFitxer, ALockFileRelinkedAsItIsMadeIsTakenAllTheSame)
{
    const passwd* ningu = getpwnam("nobody");
    REQUEREIX(geteuid() == 0 && ningu != nullptr, "another user's link needs root and the user nobody");
    ASSERT_EQ(chmod(Arrel().c_str(), 0755), 0);
    const fs::path usuari = Arrel() / "usuari";
    fs::create_directories(usuari);
    ASSERT_EQ(chown(usuari.c_str(), ningu->pw_uid, ningu->pw_gid), 0);
    Reenllacaments = {Arrel(), usuari, ningu->pw_uid, ningu->pw_gid, 0, "", false};
    struct Restaura {
        ~Restaura() { Reenllacaments = {}; }
    } restaura;
    for (const bool esborra : {true, false}) {
        SCOPED_TRACE(esborra ? "a destination's lock file, removed when let go" : "the registry's, kept");
        const std::string nom = esborra ? "inst_vx5.bloqueig" : "registre.bloqueig";
        // The lock file a run let go (or one a killed run left), linked by
        // the user; and each fresh one as it is made.
        {
            BloqueigFitxer b;
            ASSERT_EQ(b.Pren(carpeta_, nom, std::chrono::milliseconds(0), false), ResultatBloqueig::Pres);
        }
        EnllacaFitxerNou(carpeta_, nom);
        REQUEREIX_MAQUINA(!Reenllacaments.maquina, Reenllacaments.error);
        ASSERT_EQ(Reenllacaments.error, "");
        const int abans = Reenllacaments.fets;

        // A process takes it, the user linking each fresh file as it is
        // made; it tells what it got (1 taken, 0 not), how many fresh files
        // the user linked and what the name then holds, and holds on.
        int tub[2];
        ASSERT_EQ(pipe(tub), 0);
        const pid_t titular = fork();
        if (titular == 0) {
            GanxosBloqueig.FitxerNou = EnllacaFitxerNou;
            BloqueigFitxer b;
            const bool pres = b.Pren(carpeta_, nom, std::chrono::milliseconds(200), esborra) == ResultatBloqueig::Pres;
            struct stat st {};
            lstat((Arrel() / nom).c_str(), &st);
            const int informe[4] = {pres && b.Tingut() ? 1 : 0, Reenllacaments.fets - abans,
                                    static_cast<int>(st.st_nlink), static_cast<int>(st.st_mode & 07777)};
            [[maybe_unused]] const ssize_t n = write(tub[1], informe, sizeof informe);
            pause();
            _exit(0);
        }
        close(tub[1]);
        int informe[4] = {-1, -1, -1, -1};
        const bool llegit = read(tub[0], informe, sizeof informe) == static_cast<ssize_t>(sizeof informe);
        close(tub[0]);
        // Another process waits for it, and is told who holds it.
        BloqueigFitxer altre;
        const ResultatBloqueig r = altre.Pren(carpeta_, nom, std::chrono::milliseconds(200), esborra);
        const pid_t nomenat = altre.Titular();
        kill(titular, SIGKILL);
        waitpid(titular, nullptr, 0);
        ASSERT_TRUE(llegit);
        EXPECT_EQ(informe[0], 1) << "the relinked lock was not taken";
        EXPECT_EQ(informe[1], 1) << "fresh files made and linked";
        EXPECT_EQ(informe[2], 2) << "the fresh file has the user's link";
        EXPECT_EQ(informe[3], 0600);
        EXPECT_EQ(r, ResultatBloqueig::Ocupat) << "another process took the lock held";
        EXPECT_EQ(nomenat, titular);
        GanxosBloqueig.FitxerNou = nullptr;
    }
}

}  // namespace
