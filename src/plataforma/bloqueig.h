// Locks that keep two processes apart: an exclusive flock on a lock file
// only the process's user can open (0600, made without following a link in a
// folder the caller knows no other user can write). Never on a folder, nor on
// a file others can open: anyone who can open it could hold it as long as
// they like. A lock is waited for a bounded time; a process killed lets it go
// with its descriptors.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <string>

enum class ResultatBloqueig {
    Pres,       // taken (or this process holds that file already)
    Ocupat,     // another process holds it past the wait, or the name is no lock file of this user's
    SenseFitxer // no file can be had there (a folder that takes no new file)
};

class BloqueigFitxer {
public:
    BloqueigFitxer() = default;
    ~BloqueigFitxer() { Allibera(); }
    BloqueigFitxer(BloqueigFitxer&& altre) noexcept;
    BloqueigFitxer& operator=(BloqueigFitxer&& altre) noexcept;
    BloqueigFitxer(const BloqueigFitxer&) = delete;
    BloqueigFitxer& operator=(const BloqueigFitxer&) = delete;

    // Takes the lock on the file nom in the folder held by carpeta (its
    // descriptor is duplicated, not kept), waiting at most espera while
    // another process holds it (atura, when given, ends the wait early when
    // it answers true). esborra: the file goes when the lock is let go (a
    // process waiting on it then looks again at what the name holds). A
    // file at the name with another hard link (another user's link to it,
    // where the kernel allows one) is no lock: in a folder the user owns,
    // unless a process holds it, the name gets a fresh file, locked as it is
    // made (links it gets after that change nothing: nobody else can open
    // it).
    ResultatBloqueig Pren(int carpeta, const std::string& nom, std::chrono::milliseconds espera, bool esborra,
                          bool (*atura)() = nullptr);
    // Lets it go (removing the file when asked, only while it still holds
    // it under its name).
    void Allibera() noexcept;
    bool Tingut() const { return fd_ >= 0 || compartit_; }
    // The process that held it when Pren found it held (0 unknown).
    pid_t Titular() const { return titular_; }

private:
    // Keeps fd, which locks the file st the name holds: Pres.
    ResultatBloqueig Conserva(int fd, const struct stat& st, int carpeta, const std::string& nom, bool esborra);

    int fd_ = -1;
    int carpeta_ = -1;
    std::string nom_;
    bool esborra_ = false;
    bool compartit_ = false;  // another BloqueigFitxer of this process holds the file
    pid_t titular_ = 0;
};

// FitxerNou, for tests, is told of each fresh lock file Pren has just made in
// place of one with another link (the folder's descriptor and the name),
// before it locks it: the moment another user could link it.
struct GanxosBloqueigT {
    void (*FitxerNou)(int carpeta, const std::string& nom) = nullptr;
};
extern GanxosBloqueigT GanxosBloqueig;

// The process holding a flock on the file with this device and inode, as
// /proc/locks tells it (0 when none is seen).
pid_t TitularBloqueig(dev_t dispositiu, ino_t inode);
