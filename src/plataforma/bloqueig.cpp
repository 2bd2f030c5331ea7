#include "plataforma/bloqueig.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "plataforma/entorn.h"

GanxosBloqueigT GanxosBloqueig;

namespace {

// The lock files this process holds: a second open file of one would only
// find this process's own lock.
std::mutex MutexBloqueigsTinguts;
std::vector<std::pair<dev_t, ino_t>> BloqueigsTinguts;

bool EsBloqueigTingut(const struct stat& st)
{
    const std::lock_guard bloqueig(MutexBloqueigsTinguts);
    return std::find(BloqueigsTinguts.begin(), BloqueigsTinguts.end(), std::pair{st.st_dev, st.st_ino}) != BloqueigsTinguts.end();
}

// How often a held lock is looked at again while it is waited for.
constexpr auto INTERVAL_ESPERA_BLOQUEIG = std::chrono::milliseconds(20);

// How many times a lock file with another link is set aside for a fresh one
// before the name counts as no lock file (a user linking each new file).
constexpr int MAX_FITXERS_NOUS = 8;

// Whether the folder is the run's user's own, and no other user can write
// it: there a name is the run's to remove and make again.
bool EsCarpetaPropia(int carpeta)
{
    struct stat st {};
    return fstat(carpeta, &st) == 0 && st.st_uid == geteuid() && !EscrivibleAltri(st, carpeta);
}

// Whether the name still holds the file fd locks: a process that let it go
// may have removed the name meanwhile (and another made a new file under
// it), and a lock counts only on the file the name holds.
bool NomEsEncaraElFitxer(int carpeta, const std::string& nom, const struct stat& st)
{
    struct stat ara {};
    return fstatat(carpeta, nom.c_str(), &ara, AT_SYMLINK_NOFOLLOW) == 0 && ara.st_dev == st.st_dev &&
           ara.st_ino == st.st_ino;
}

// A lock file with another link, which no one holds now (fd holds its lock):
// the name, while it is still that file, is removed and a fresh private
// file made there. Wherever the kernel lets any user link any file, a user
// can link the run's lock file from their own folder, and would otherwise
// keep the lock from every later run with no holder to name. The fresh
// file's descriptor; -1 when the name changed meanwhile or another process
// made the fresh file first (torna true: looked at again), or when no file
// could be made (errno).
//
// The fresh file is the caller's to lock at once, whatever links it gets
// from then on: the run made it itself, private, in its own folder, so a
// link to it lets nobody else open it. Opened again by its name, it could
// have got such a link in between, and a process relinking each new file
// would use up every renewal.
int RenovaFitxerBloqueig(int carpeta, const std::string& nom, const struct stat& st, bool& torna)
{
    torna = true;
    if (!NomEsEncaraElFitxer(carpeta, nom, st))
        return -1;  // another process renewed it
    if (unlinkat(carpeta, nom.c_str(), 0) != 0 && errno != ENOENT) {
        torna = false;
        return -1;
    }
    const int fd = openat(carpeta, nom.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        torna = errno == EEXIST;  // another process made it first
        return -1;
    }
    if (GanxosBloqueig.FitxerNou)
        GanxosBloqueig.FitxerNou(carpeta, nom);
    return fd;
}

}  // namespace

BloqueigFitxer::BloqueigFitxer(BloqueigFitxer&& altre) noexcept
    : fd_(std::exchange(altre.fd_, -1)),
      carpeta_(std::exchange(altre.carpeta_, -1)),
      nom_(std::move(altre.nom_)),
      esborra_(altre.esborra_),
      compartit_(std::exchange(altre.compartit_, false)),
      titular_(altre.titular_)
{
}

BloqueigFitxer& BloqueigFitxer::operator=(BloqueigFitxer&& altre) noexcept
{
    if (this != &altre) {
        Allibera();
        fd_ = std::exchange(altre.fd_, -1);
        carpeta_ = std::exchange(altre.carpeta_, -1);
        nom_ = std::move(altre.nom_);
        esborra_ = altre.esborra_;
        compartit_ = std::exchange(altre.compartit_, false);
        titular_ = altre.titular_;
    }
    return *this;
}

ResultatBloqueig BloqueigFitxer::Pren(int carpeta, const std::string& nom, std::chrono::milliseconds espera,
                                      bool esborra, bool (*atura)())
{
    Allibera();
    titular_ = 0;
    const auto limit = std::chrono::steady_clock::now() + espera;
    int renovats = 0;
    for (;;) {
        // Private to the user, never through a link: nobody else can open it
        // to hold it, nor put another file in its place (the folder is the
        // caller's to have checked).
        const int fd = openat(carpeta, nom.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno == ELOOP ? ResultatBloqueig::Ocupat : ResultatBloqueig::SenseFitxer;
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
            close(fd);
            return ResultatBloqueig::Ocupat;
        }
        // A file with another link is no lock of the run's. A process of
        // the user's holding it (a lock linked while held) is waited for as
        // any holder; else, in the run's own folder, the name gets a fresh
        // file.
        if (st.st_nlink != 1) {
            if (!EsCarpetaPropia(carpeta) || renovats >= MAX_FITXERS_NOUS) {
                close(fd);
                titular_ = TitularBloqueig(st.st_dev, st.st_ino);
                return ResultatBloqueig::Ocupat;
            }
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                bool torna = false;
                const int nou = RenovaFitxerBloqueig(carpeta, nom, st, torna);
                const int error = errno;
                close(fd);
                if (nou < 0 && !torna)
                    return error == EACCES || error == EPERM || error == EROFS ? ResultatBloqueig::SenseFitxer
                                                                               : ResultatBloqueig::Ocupat;
                ++renovats;
                struct stat st_nou {};
                // (Another process of the user's that opened it first and
                // holds it is waited for as any holder, looked at again.)
                if (nou >= 0 && fstat(nou, &st_nou) == 0 && flock(nou, LOCK_EX | LOCK_NB) == 0 &&
                    NomEsEncaraElFitxer(carpeta, nom, st_nou))
                    return Conserva(nou, st_nou, carpeta, nom, esborra);
                if (nou >= 0)
                    close(nou);
                continue;
            }
        } else if ((st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) {
            close(fd);
            return ResultatBloqueig::Ocupat;
        }
        if (EsBloqueigTingut(st)) {
            close(fd);
            compartit_ = true;
            return ResultatBloqueig::Pres;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (NomEsEncaraElFitxer(carpeta, nom, st))
                return Conserva(fd, st, carpeta, nom, esborra);
            close(fd);
            continue;
        }
        const int error = errno;
        close(fd);
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK)
            return ResultatBloqueig::SenseFitxer;
        if (std::chrono::steady_clock::now() >= limit || (atura && atura())) {
            titular_ = TitularBloqueig(st.st_dev, st.st_ino);
            return ResultatBloqueig::Ocupat;
        }
        std::this_thread::sleep_for(INTERVAL_ESPERA_BLOQUEIG);
    }
}

ResultatBloqueig BloqueigFitxer::Conserva(int fd, const struct stat& st, int carpeta, const std::string& nom,
                                          bool esborra)
{
    carpeta_ = fcntl(carpeta, F_DUPFD_CLOEXEC, 0);
    if (esborra && carpeta_ < 0) {
        close(fd);
        return ResultatBloqueig::SenseFitxer;
    }
    fd_ = fd;
    nom_ = nom;
    esborra_ = esborra;
    const std::lock_guard bloqueig(MutexBloqueigsTinguts);
    BloqueigsTinguts.emplace_back(st.st_dev, st.st_ino);
    return ResultatBloqueig::Pres;
}

void BloqueigFitxer::Allibera() noexcept
{
    compartit_ = false;
    if (fd_ < 0)
        return;
    struct stat st {};
    if (fstat(fd_, &st) == 0) {
        {
            const std::lock_guard bloqueig(MutexBloqueigsTinguts);
            const auto i = std::find(BloqueigsTinguts.begin(), BloqueigsTinguts.end(), std::pair{st.st_dev, st.st_ino});
            if (i != BloqueigsTinguts.end())
                BloqueigsTinguts.erase(i);
        }
        // Removed while it is held and only while the name is still this
        // file: a process that opened it meanwhile waits, then finds the name
        // gone and makes its own.
        if (esborra_ && carpeta_ >= 0 && NomEsEncaraElFitxer(carpeta_, nom_, st))
            unlinkat(carpeta_, nom_.c_str(), 0);
    }
    close(fd_);
    fd_ = -1;
    if (carpeta_ >= 0)
        close(carpeta_);
    carpeta_ = -1;
}

pid_t TitularBloqueig(dev_t dispositiu, ino_t inode)
{
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line
    // has "->" after its number.
    std::ifstream locks("/proc/locks");
    char buscat[64];
    std::snprintf(buscat, sizeof buscat, "%02x:%02x:%lu", major(dispositiu), minor(dispositiu),
                  static_cast<unsigned long>(inode));
    std::string linia;
    while (std::getline(locks, linia)) {
        std::istringstream camps(linia);
        std::string numero, tipus, mode, acces, fitxer;
        long pid = 0;
        if (!(camps >> numero >> tipus) || tipus == "->" || !(camps >> mode >> acces >> pid >> fitxer))
            continue;
        if (fitxer == buscat && pid > 0)
            return static_cast<pid_t>(pid);
    }
    return 0;
}
