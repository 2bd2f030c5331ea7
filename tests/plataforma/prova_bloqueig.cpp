// The lock files that keep processes apart: private to their user, and
// waited for a bounded time, the holder then named.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "comu/sistema_prova.h"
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

}  // namespace
