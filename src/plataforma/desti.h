// Destination folders. A folder that a command fills (an installation's
// program and configuration folders, the folder a package is unpacked into)
// is opened once when it is registered; from then on every write the platform
// makes below it (the replacement routine and its batch, new folders,
// removals, renames, times, attributes, opens) works relative to that handle,
// descending each folder below it without following a link: openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has it, else one
// component at a time with O_NOFOLLOW | O_DIRECTORY. A folder on the way that
// is a link, or has become one, fails the operation with ELOOP, so a folder
// swapped for a link while a command runs cannot lead a write out of the
// destination. The last component is each operation's own affair (the
// replacement routine follows a file's own link, as it always has, unless
// told not to).
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

struct DestiObert;

// A descriptor its holder closes.
class DescriptorPropi {
public:
    DescriptorPropi() = default;
    explicit DescriptorPropi(int fd) : fd_(fd) {}
    ~DescriptorPropi() { Reinicia(); }
    DescriptorPropi(const DescriptorPropi&) = delete;
    DescriptorPropi& operator=(const DescriptorPropi&) = delete;
    DescriptorPropi(DescriptorPropi&& altre) noexcept : fd_(std::exchange(altre.fd_, -1)) {}
    DescriptorPropi& operator=(DescriptorPropi&& altre) noexcept
    {
        if (this != &altre)
            Reinicia(std::exchange(altre.fd_, -1));
        return *this;
    }
    int Fd() const { return fd_; }
    void Reinicia(int fd = -1)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }
    int Allibera() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// Registers a folder (a Linux path; it must exist) as a destination for as
// long as the object lives. Registrations of one folder share its handle,
// opened once from the root of the file system without a link the process
// may not follow (ObreCarpetaSenseEnllacsAliens). Valid() is false when the
// folder did not open so: below it the platform then goes by path name, as
// it does elsewhere.
class DestiPlataforma {
public:
    DestiPlataforma() = default;
    explicit DestiPlataforma(const std::string& cami_linux);
    ~DestiPlataforma();
    DestiPlataforma(const DestiPlataforma&) = delete;
    DestiPlataforma& operator=(const DestiPlataforma&) = delete;
    DestiPlataforma(DestiPlataforma&& altre) noexcept;
    DestiPlataforma& operator=(DestiPlataforma&& altre) noexcept;
    bool Valid() const { return desti_ != nullptr; }

private:
    std::shared_ptr<DestiObert> desti_;
};

// The same for a whole run, by program name, until OblidaDestinsPlataforma
// (the installer registers its destination once its folders are chosen).
// 0, or -1 with errno when the folder does not open so (ELOOP: a link on
// the way that may not be followed).
int RegistraDestiPlataforma(const std::string& nom);
void OblidaDestinsPlataforma();

// A folder below a registered destination (or the destination itself),
// reached from its handle without a link and held open.
struct CarpetaDesti {
    int fd = -1;
    dev_t dispositiu = 0;
    ino_t inode = 0;
    bool sincronitzable = false;  // opened for reading: fsync and syncfs take it
    std::shared_ptr<const DestiObert> desti;  // null: a folder under no destination (TrobaLlocRetingut)
    std::string relatiu;  // its components below the destination, '/' between them
    std::string cami;     // its Linux path
    CarpetaDesti() = default;
    CarpetaDesti(const CarpetaDesti&) = delete;
    CarpetaDesti& operator=(const CarpetaDesti&) = delete;
    ~CarpetaDesti();
};

// The Linux path of the registered destination a folder lies below (its own
// path for a folder under no destination).
const std::string& CamiDestiDe(const CarpetaDesti& carpeta);

// Where the *at calls reach an entry named by a Linux path: below a registered
// destination, its folder's handle (carpeta, dir) and its own name in it;
// elsewhere AT_FDCWD and the path itself. (dir may also be a folder's
// descriptor held by the caller, with no carpeta.)
struct LlocDesti {
    std::shared_ptr<CarpetaDesti> carpeta;
    int dir = AT_FDCWD;
    std::string nom;
    // The folder's descriptor when this place holds it (a folder outside the
    // destinations reached without a link the process may not follow).
    std::shared_ptr<const DescriptorPropi> propi;
    // Another entry of the same folder, as the *at calls take it (fulla is a
    // bare name).
    std::string Germa(const std::string& fulla) const;
};
// The folder of a Linux path reached from the root of the file system one
// component at a time, each opened as a place without following
// (O_PATH|O_NOFOLLOW, or one openat2 with RESOLVE_NO_SYMLINKS when no link
// is on the way): a link on the way is followed only as EnllacSeguible
// (fitxers.h) says, its target read from its own descriptor. Its descriptor
// (O_PATH, or opened with the flags given: O_RDONLY to read it), or -1 with
// errno (ELOOP: a link that may not be followed).
int ObreCarpetaSenseEnllacsAliens(const std::string& cami, int flags = O_PATH);
// Whether an absolute Linux path, as far as it exists, passes no link (its
// last component included): then it is its own real path. One openat2 tells;
// false also where the kernel cannot (no openat2), or another error stops it.
bool CamiLinuxSenseEnllacs(const std::string& cami);

// The place of a Linux path for a call that makes, renames and flushes there
// (the replacement routine): as TrobaLlocDesti below a registered
// destination; elsewhere (an absolute path) its folder reached by
// ObreCarpetaSenseEnllacsAliens, opened for reading (only as a place where
// it may not be read), and held as a CarpetaDesti of no destination
// (desti null), kept as a destination's folders are while a batch keeps
// them. Every later step acts relative to that descriptor, so a folder
// swapped for a link after the look cannot lead the writes elsewhere.
int TrobaLlocRetingut(const std::string& cami, LlocDesti& lloc);

// The place of a Linux path. A registered destination itself is "." of its
// handle. A path below a registered destination has its
// folder reached from the destination's handle (made, with the folders above
// it, when crea_carpetes); a folder kept open by an open batch (below) is
// taken as it is. 0, or -1 with errno: ELOOP when a folder on the way is a
// link, ENOENT or ENOTDIR when one is missing or no folder.
int TrobaLlocDesti(const std::string& cami, LlocDesti& lloc, bool crea_carpetes = false);
// The same, but a path under no destination has its folder reached by
// ObreCarpetaSenseEnllacsAliens and held by the place: for what makes or
// follows a name there.
int TrobaLlocSenseEnllacsAliens(const std::string& cami, LlocDesti& lloc);

// A link at a place, looked at once through its own descriptor
// (O_PATH|O_NOFOLLOW): when the rule lets it be followed, cami and lloc
// become its target's (read with readlinkat(fd, ""), never from the name
// again) and 1; 0 when no link stands there now (the caller looks again);
// -1 with errno (ERROR_ENLLAC_ALIE: a link the rule does not let be
// followed). A place by path is first given its folder's descriptor, which
// the rule asks about.
int SegueixEnllacLloc(std::string& cami, LlocDesti& lloc);
// The target of the link a place descriptor holds, as a Linux path (a
// relative one joined to the folder of cami, the link's path); false with
// errno.
bool LlegeixDestiEnllac(int fd, const std::string& cami, std::string& desti);
// The file a place descriptor (O_PATH) holds, opened again with the flags
// through /proc/self/fd: the very file, whatever stands at its name now.
// The descriptor, or -1 with errno.
int ReobreDescriptor(int fd, int flags);

// Whether the folder is still the one its path reaches from the destination
// now, without a link on the way; false with errno ELOOP when it is not (a
// link or another folder stands there now, or a folder above it changed).
bool EsEncaraCarpetaDesti(const CarpetaDesti& carpeta);

// While a batch of replacements is open the folders reached are kept open and
// taken again without descending (each file's folder is checked again before
// its new file takes its name). The batch turns this on and off; Oblida
// closes those kept so far.
void RetenCarpetesDesti(bool retenir);
void OblidaCarpetesDesti();
// Folders held open now, and how many a batch may hold before it must let
// some go (a part of the process's descriptors).
size_t CarpetesDestiObertes();
size_t MaximCarpetesDestiObertes();
// Tests: folders are descended one component at a time, as where the kernel
// lacks openat2 (false: openat2 is tried again).
void PosaDestinsSenseOpenat2(bool sense);

// A folder of a Linux path made with its parents, those below a registered
// destination relative to its handle. 0, or -1 with errno (ELOOP: a folder on
// the way is a link).
int CreaCarpetaIParesLinux(const std::string& carpeta);
// Whether the folder of a Linux path below a registered destination is still
// reached from it without a link, looked at now and not as kept: 0 (also for
// a path under no destination, or whose folder is missing), or -1 with errno
// ELOOP.
int ComprovaCarpetaLinux(const std::string& cami);
// A folder opened for reading (its listing), by a Linux path: below a
// registered destination (or the destination itself) from its handle, with
// no link on the way nor at the folder (ELOOP); elsewhere by the path. The
// descriptor, or -1 with errno.
int ObreCarpetaLecturaLinux(const std::string& carpeta);
// A symbolic link at a Linux path is removed (relative to its folder's handle
// below a destination), never followed. 0 (removed, or no link there) or -1.
int EliminaEnllacLinux(const std::string& cami);
