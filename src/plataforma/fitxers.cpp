// File operations on program names, with the behaviour of Windows' file
// functions where the program relies on it (read-only files, attributes,
// case-blind names, folders that do not open as files). Below a registered
// destination (desti.h) each works relative to the handle of the entry's
// folder, reached without following a link; elsewhere by path name.
//
// A name is looked up once: each call opens the entry it names without
// following a link (for reading where it may, which a regular file or a
// folder allows; else only as a place, O_PATH), checks what it opened, and
// acts on that descriptor (its bytes, mode, times, extended attributes); a
// link the rule lets be followed is followed from its own descriptor
// (SegueixEnllacLloc), never by its name again.
#include "plataforma/fitxers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "plataforma/desti.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

GanxosFitxersT GanxosFitxers;

namespace {

constexpr const char* XATTR_ATRIBUTS = "user.orvalis.atributs";
constexpr unsigned ATRIBUTS_EN_XATTR = ATRIBUT_AMAGAT | ATRIBUT_SISTEMA | ATRIBUT_ARXIU;
// fchmodat2 (Linux 6.6), which the C library's headers may not name yet.
constexpr long CRIDA_FCHMODAT2 = 452;

void Mira(const std::string& cami, char moment)
{
    if (GanxosFitxers.EntradaMirada)
        GanxosFitxers.EntradaMirada(cami, moment);
}

// The path through /proc/self/fd that reaches what a descriptor holds.
std::string CamiDescriptor(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The hidden, system and archive marks (and a folder's read-only) into the
// extended attribute: posa writes the text, treu removes it. A file system
// without extended attributes keeps none.
template <class Posa, class Treu>
int EscriuAtributsXattr(unsigned valor, Posa posa, Treu treu)
{
    int r = 0;
    if (valor) {
        const std::string text = std::to_string(valor);
        r = posa(text);
    } else if ((r = treu()) != 0 && errno == ENODATA) {
        r = 0;
    }
    return r != 0 && errno == ENOTSUP ? 0 : r;
}

// The Linux path of a program name, and its place; false with errno.
bool LlocDeNom(const std::string& nom, std::string& cami, LlocDesti& lloc)
{
    cami = NomProgramaALinux(nom);
    return !cami.empty() && TrobaLlocDesti(cami, lloc) == 0;
}

// The same for a name that names an entry; false with ENOENT when a
// component is missing (no look needed to know it).
bool LlocExistent(const std::string& nom, std::string& cami, LlocDesti& lloc)
{
    bool existeix = false;
    cami = NomProgramaALinux(nom, existeix);
    if (!cami.empty() && !existeix) {
        errno = ENOENT;
        return false;
    }
    return !cami.empty() && TrobaLlocDesti(cami, lloc) == 0;
}

// The same for a name to be made or followed: outside the destinations its
// folder is reached without a link the process may not follow, and held.
bool LlocPerCrear(const std::string& nom, std::string& cami, LlocDesti& lloc)
{
    cami = NomProgramaALinux(nom);
    return !cami.empty() && TrobaLlocSenseEnllacsAliens(cami, lloc) == 0;
}

// How a look treats a link at the name.
enum class Enllac {
    Entrada,         // the link is the entry
    Segueix,         // followed as EnllacSeguible says, else refused (ELOOP); to nothing, nothing is there
    SegueixOAlie,    // the same, but a link it does not let be followed is the entry
    SegueixOEnllac,  // followed when it may be and leads somewhere; else the link is the entry
};

// An entry looked up once and held (see the top of this file).
struct Entrada {
    std::string cami;  // Linux path of what was reached
    LlocDesti lloc;
    DescriptorPropi fd;       // -1 when nothing stands there
    bool nomes_lloc = false;  // fd was opened as a place (O_PATH)
    struct stat st {};
    bool Existeix() const { return fd.Fd() >= 0; }
};

// The entry at its place opened as a place; 0 (nothing there included) or -1.
int ObreLloc(Entrada& e)
{
    e.fd.Reinicia(openat(e.lloc.dir, e.lloc.nom.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    e.nomes_lloc = true;
    if (e.fd.Fd() < 0)
        return errno == ENOENT ? 0 : -1;
    return fstat(e.fd.Fd(), &e.st) == 0 ? 0 : -1;
}

// Looks the entry of a place up (see Entrada); 0 (e.Existeix() false when
// nothing stands there) or -1 with errno.
int MiraEntrada(const std::string& cami, const LlocDesti& lloc, Enllac enllac, Entrada& e)
{
    e.cami = cami;
    e.lloc = lloc;
    // The last link followed, which SegueixOEnllac gives when its target is missing.
    std::string cami_enllac;
    LlocDesti lloc_enllac;
    for (int intent = 0; intent <= MAX_ENLLACOS; ++intent) {
        // Non-blocking while it opens: a pipe without a writer would hold it.
        e.fd.Reinicia(openat(e.lloc.dir, e.lloc.nom.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        e.nomes_lloc = false;
        if (e.fd.Fd() >= 0)
            return fstat(e.fd.Fd(), &e.st) == 0 ? 0 : -1;
        if (errno == ENOENT) {
            if (enllac != Enllac::SegueixOEnllac || cami_enllac.empty())
                return 0;
            e.cami = std::move(cami_enllac);
            e.lloc = std::move(lloc_enllac);
            return ObreLloc(e);
        }
        // One the process may not read, a socket...: as a place (a link that
        // stands there by then is looked at as one, below).
        if (errno != ELOOP) {
            if (ObreLloc(e) != 0)
                return -1;
            if (!e.Existeix() || !S_ISLNK(e.st.st_mode))
                return 0;
        }
        if (enllac == Enllac::Entrada)
            return ObreLloc(e);
        Mira(e.cami, 'l');
        std::string cami_abans = e.cami;
        LlocDesti lloc_abans = e.lloc;
        const int r = SegueixEnllacLloc(e.cami, e.lloc);
        if (r < 0 && errno == ERROR_ENLLAC_ALIE && enllac != Enllac::Segueix)
            return ObreLloc(e);  // the link, as a foreign file (its place may be its folder's now)
        if (r < 0)
            return -1;
        if (r == 1) {
            cami_enllac = std::move(cami_abans);
            lloc_enllac = std::move(lloc_abans);
        }
    }
    errno = ELOOP;
    return -1;
}

// The same, for an entry that must be there: -1 with ENOENT when nothing is.
int MiraEntradaExistent(const std::string& cami, const LlocDesti& lloc, Enllac enllac, Entrada& e)
{
    if (MiraEntrada(cami, lloc, enllac, e) != 0)
        return -1;
    if (!e.Existeix()) {
        errno = ENOENT;
        return -1;
    }
    return 0;
}

// The same for a program name.
int MiraNomExistent(const std::string& nom, Enllac enllac, Entrada& e)
{
    std::string cami;
    LlocDesti lloc;
    return LlocDeNom(nom, cami, lloc) ? MiraEntradaExistent(cami, lloc, enllac, e) : -1;
}

// What stands at a place, as a place (no link followed); false with errno.
bool MiraLloc(const LlocDesti& lloc, struct stat& st)
{
    Entrada e;
    e.lloc = lloc;
    if (ObreLloc(e) != 0)
        return false;
    if (!e.Existeix()) {
        errno = ENOENT;
        return false;
    }
    st = e.st;
    return true;
}

// The hidden, system and archive marks of what a descriptor holds (of the
// given mode), and a folder's read-only; none where the process may not read
// it (a place descriptor).
unsigned LlegeixAtributsXattr(int fd, bool nomes_lloc, mode_t mode)
{
    if (nomes_lloc || (!S_ISREG(mode) && !S_ISDIR(mode)))
        return 0;
    char buf[32];
    const ssize_t n = fgetxattr(fd, XATTR_ATRIBUTS, buf, sizeof buf - 1);
    if (n <= 0)
        return 0;
    buf[n] = '\0';
    return static_cast<unsigned>(std::strtoul(buf, nullptr, 10));
}

unsigned LlegeixAtributsXattr(const Entrada& e)
{
    return LlegeixAtributsXattr(e.fd.Fd(), e.nomes_lloc, e.st.st_mode);
}

bool EsNomesLectura(const Entrada& e)
{
    if (S_ISDIR(e.st.st_mode))
        return LlegeixAtributsXattr(e) & ATRIBUT_NOMES_LECTURA;
    return (e.st.st_mode & 0222) == 0;
}

// A new mode for the entry held. A place descriptor takes one through
// fchmodat2 with AT_EMPTY_PATH (Linux 6.6), or before it through
// /proc/self/fd, which leads to the very file held, not to a name.
int CanviaMode(const Entrada& e, mode_t mode)
{
    if (!e.nomes_lloc)
        return fchmod(e.fd.Fd(), mode);
    if (syscall(CRIDA_FCHMODAT2, e.fd.Fd(), "", mode, AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != ENOSYS && errno != EINVAL)
        return -1;
    return chmod(CamiDescriptor(e.fd.Fd()).c_str(), mode);
}

// The marks into the entry held. No call of extended attributes takes a
// place descriptor (this kernel's neither): one the process may not read is
// reached through /proc/self/fd, which leads to that very file.
int EscriuAtributs(const Entrada& e, unsigned valor)
{
    const std::string cami = e.nomes_lloc ? CamiDescriptor(e.fd.Fd()) : std::string();
    return EscriuAtributsXattr(
        valor,
        [&](const std::string& text) {
            return e.nomes_lloc ? setxattr(cami.c_str(), XATTR_ATRIBUTS, text.data(), text.size(), 0)
                                : fsetxattr(e.fd.Fd(), XATTR_ATRIBUTS, text.data(), text.size(), 0);
        },
        [&] {
            return e.nomes_lloc ? removexattr(cami.c_str(), XATTR_ATRIBUTS) : fremovexattr(e.fd.Fd(), XATTR_ATRIBUTS);
        });
}

// The whole state of what a descriptor holds (nomes_lloc: opened as a place).
int EstatObert(int fd, bool nomes_lloc, EstatFitxerPlataforma& estat)
{
    struct statx sx;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return -1;
    estat = EstatFitxerPlataforma{};
    estat.es_directori = S_ISDIR(sx.stx_mode);
    estat.mida = sx.stx_size;
    estat.modificacio = sx.stx_mtime.tv_sec;
    estat.modificacio_ns = sx.stx_mtime.tv_nsec;
    estat.acces = sx.stx_atime.tv_sec;
    estat.acces_ns = sx.stx_atime.tv_nsec;
    const statx_timestamp& creacio = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
    estat.creacio = creacio.tv_sec;
    estat.creacio_ns = creacio.tv_nsec;
    unsigned a = LlegeixAtributsXattr(fd, nomes_lloc, sx.stx_mode);
    if (estat.es_directori) {
        a = (a & (ATRIBUTS_EN_XATTR | ATRIBUT_NOMES_LECTURA)) | ATRIBUT_DIRECTORI;
    } else {
        a &= ATRIBUTS_EN_XATTR;
        if ((sx.stx_mode & 0222) == 0)
            a |= ATRIBUT_NOMES_LECTURA;
    }
    estat.atributs = a ? a : ATRIBUT_NORMAL;
    estat.dispositiu = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    estat.inode = sx.stx_ino;
    estat.mode = sx.stx_mode & 07777;
    return 0;
}

int EstatLinux(const std::string& cami, const LlocDesti& lloc, EstatFitxerPlataforma& estat)
{
    // A link that leads nowhere, or that may not be followed, is still an
    // entry of its folder.
    Entrada e;
    if (MiraEntradaExistent(cami, lloc, Enllac::SegueixOEnllac, e) != 0)
        return -1;
    return EstatObert(e.fd.Fd(), e.nomes_lloc, estat);
}

// The flags of open(2) for a mode of fopen, and the mode fdopen takes.
bool FlagsMode(const std::string& mode, int& flags, std::string& mode_fdopen)
{
    const bool mes = mode.find('+') != std::string::npos;
    switch (mode.empty() ? '\0' : mode[0]) {
    case 'r': flags = mes ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (mes ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (mes ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return false;
    }
    if (mode.find('x') != std::string::npos)
        flags |= O_EXCL;
    flags |= O_CLOEXEC;
    mode_fdopen = std::string(1, mode[0]) + (mes ? "+" : "") + "b";
    return true;
}

std::string UneixLinux(const std::string& carpeta, const std::string& nom)
{
    return (!carpeta.empty() && carpeta.back() == '/') ? carpeta + nom : carpeta + "/" + nom;
}

// '*' and '?' over texts already in capitals.
bool CoincideixComodins(const std::string& nom, const std::string& patro)
{
    size_t i = 0, j = 0, estrella = std::string::npos, marca = 0;
    while (i < nom.size()) {
        if (j < patro.size() && (patro[j] == '?' || patro[j] == nom[i])) {
            ++i, ++j;
        } else if (j < patro.size() && patro[j] == '*') {
            estrella = j++;
            marca = i;
        } else if (estrella != std::string::npos) {
            j = estrella + 1;
            i = ++marca;
        } else {
            return false;
        }
    }
    while (j < patro.size() && patro[j] == '*')
        ++j;
    return j == patro.size();
}

std::string DarrerComponent(const std::string& nom_complet)
{
    const size_t tall = nom_complet.find_last_of('\\');
    return tall == std::string::npos ? nom_complet : nom_complet.substr(tall + 1);
}

// The one way an entry is opened (see ObreFitxerPlataforma): at its name
// without following, and checked on what opened. A read-only file is
// refused before a write could truncate it (the process may be root). The
// descriptor, or -1 with errno.
int ObreEntrada(const std::string& cami, const LlocDesti& lloc, int flags, struct stat& st)
{
    // Non-blocking while it opens: a pipe without a writer, or a device,
    // would hold the open (and the run) for as long as it likes.
    const int base = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int acces = flags & O_ACCMODE;
    std::string cami_entrada = cami;
    LlocDesti lloc_entrada = lloc;
    int fd = -1;
    for (int intent = 0; fd < 0; ++intent) {
        fd = openat(lloc_entrada.dir, lloc_entrada.nom.c_str(), base, 0666);
        if (fd >= 0)
            break;
        if (errno != ELOOP || intent >= MAX_ENLLACOS)
            return -1;
        // A link: looked at through its own descriptor, and followed from it
        // when the rule lets it; else a foreign file (ELOOP).
        Mira(cami_entrada, 'l');
        if (SegueixEnllacLloc(cami_entrada, lloc_entrada) < 0)
            return -1;
    }
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EACCES;
    else if (!S_ISREG(st.st_mode) && acces != O_WRONLY)
        error = ERROR_FITXER_NO_REGULAR;
    // Read-only is kept as Windows keeps it, whoever runs the program.
    else if (S_ISREG(st.st_mode) && acces != O_RDONLY && (st.st_mode & 0222) == 0)
        error = EACCES;
    else if (S_ISREG(st.st_mode) && (flags & O_TRUNC) && ftruncate(fd, 0) != 0)
        error = errno;
    // The flag goes once open (a file system of the network may heed it for
    // a regular file too); of the flags F_SETFL sets, only O_APPEND is ours.
    else if (fcntl(fd, F_SETFL, flags & O_APPEND) != 0)
        error = errno;
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Files of the kernel's own, which give their contents only to a read.
bool EsFitxerDelNucli(int fd)
{
    constexpr long PROC = 0x9fa0, SYSFS = 0x62656572;
    struct statfs sf;
    return fstatfs(fd, &sf) == 0 && (sf.f_type == PROC || sf.f_type == SYSFS);
}

}  // namespace

bool EnllacSeguible(const struct stat& enllac, const struct stat& carpeta)
{
    const uid_t jo = geteuid();
    return S_ISLNK(enllac.st_mode) && (enllac.st_uid == jo || enllac.st_uid == 0) &&
           (carpeta.st_uid == jo || carpeta.st_uid == 0);
}

bool FitxerEnllacatAlie(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_nlink > 1 && geteuid() == 0;
}

int ComprovaFitxerRegularPlataforma(const std::string& nom)
{
    bool existeix = false;
    const std::string cami = NomProgramaALinux(nom, existeix);
    LlocDesti lloc;
    if (cami.empty())
        return -1;
    if (!existeix)
        return 1;
    if (TrobaLlocDesti(cami, lloc) != 0)
        return errno == ENOENT ? 1 : -1;
    Entrada e;
    if (MiraEntrada(cami, lloc, Enllac::Segueix, e) != 0)
        return errno == ENOENT ? 1 : -1;
    if (!e.Existeix())
        return 1;
    if (!S_ISREG(e.st.st_mode)) {
        errno = ERROR_FITXER_NO_REGULAR;
        return -1;
    }
    Mira(e.cami, 'm');
    return 0;
}

FILE* ObreFitxerPlataforma(const std::string& nom, const char* mode)
{
    if (!mode || !*mode) {
        errno = EINVAL;
        return nullptr;
    }
    std::string m;
    for (const char* c = mode; *c; ++c)
        if (*c != 't')
            m += *c;
    std::string cami;
    LlocDesti lloc;
    if (!LlocDeNom(nom, cami, lloc))
        return nullptr;
    int flags = 0;
    std::string mode_fdopen;
    if (!FlagsMode(m, flags, mode_fdopen))
        return nullptr;
    struct stat st;
    const int fd = ObreEntrada(cami, lloc, flags, st);
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, mode_fdopen.c_str());
    if (!f)
        close(fd);
    return f;
}

namespace {

int LlegeixLloc(const std::string& cami, const LlocDesti& lloc, std::string& contingut, struct stat& st,
                uint64_t maxim = UINT64_MAX)
{
    contingut.clear();
    const int fd = ObreEntrada(cami, lloc, O_RDONLY, st);
    if (fd < 0)
        return -1;
    // Measured on what was opened, before a byte is allocated for it.
    if (static_cast<uint64_t>(st.st_size) > maxim) {
        close(fd);
        errno = EFBIG;
        return -3;
    }
    // One byte more than the size, so that a file of the size it had ends
    // with that read; one that grew meanwhile is cut at that size.
    const bool fins_al_final = st.st_size == 0 && EsFitxerDelNucli(fd);
    const size_t mida = static_cast<size_t>(st.st_size);
    size_t llegit = 0;
    contingut.resize(fins_al_final ? 65536 : mida + 1);
    for (;;) {
        if (fins_al_final && llegit == contingut.size())
            contingut.resize(contingut.size() * 2);
        const ssize_t n = read(fd, contingut.data() + llegit, contingut.size() - llegit);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            close(fd);
            contingut.clear();
            errno = e;
            return -2;
        }
        if (n == 0)
            break;
        llegit += static_cast<size_t>(n);
        if (!fins_al_final && llegit >= mida)
            break;
    }
    close(fd);
    contingut.resize(fins_al_final ? llegit : std::min(llegit, mida));
    return 0;
}

void EstatBasic(const struct stat& st, EstatFitxerPlataforma& estat)
{
    estat = EstatFitxerPlataforma{};
    estat.es_directori = S_ISDIR(st.st_mode);
    estat.mida = static_cast<uint64_t>(st.st_size);
    estat.modificacio = st.st_mtim.tv_sec;
    estat.modificacio_ns = st.st_mtim.tv_nsec;
    estat.acces = st.st_atim.tv_sec;
    estat.acces_ns = st.st_atim.tv_nsec;
    estat.dispositiu = st.st_dev;
    estat.inode = st.st_ino;
    estat.mode = st.st_mode & 07777;
}

}  // namespace

int LlegeixFitxerPlataforma(const std::string& nom, std::string& contingut, uint64_t maxim)
{
    contingut.clear();
    std::string cami;
    LlocDesti lloc;
    struct stat st;
    return LlocDeNom(nom, cami, lloc) ? LlegeixLloc(cami, lloc, contingut, st, maxim) : -1;
}

int CreaFitxerExclusiuPlataforma(const std::string& nom)
{
    std::string cami;
    LlocDesti lloc;
    if (!LlocPerCrear(nom, cami, lloc))
        return -1;
    const int fd = openat(lloc.dir, lloc.nom.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EEXIST ? 1 : -1;
    close(fd);
    return 0;
}

int ProvaCreacioFitxerPlataforma(const std::string& nom)
{
    bool existeix = false;
    const std::string cami = NomProgramaALinux(nom, existeix);
    LlocDesti lloc;
    if (cami.empty())
        return -1;
    if (existeix) {
        Entrada e;
        if (TrobaLlocDesti(cami, lloc) != 0 || MiraEntrada(cami, lloc, Enllac::SegueixOAlie, e) != 0)
            return -1;
        if (e.Existeix())
            return 1;
        errno = EEXIST;  // a link to nothing: making the file would follow it
        return -1;
    }
    // The folder is asked instead of a file being made and deleted in it:
    // the same rights, read-only mounts and locked folders refuse, and the
    // folder is left untouched.
    const size_t barra = cami.find_last_of('/');
    if (barra == std::string::npos || cami.size() - barra - 1 > NAME_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // The folder held as the replacement holds it: in a batch, the one it
    // holds already, asked without opening it again for each new file.
    if (TrobaLlocRetingut(cami, lloc) != 0)
        return -1;
    if (lloc.dir != AT_FDCWD)
        return faccessat(lloc.dir, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : -1;
    return faccessat(AT_FDCWD, (cami.substr(0, barra) + "/.").c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : -1;
}

int EstatBasicFitxerLinux(const std::string& cami, EstatFitxerPlataforma& estat)
{
    LlocDesti lloc;
    Entrada e;
    if (TrobaLlocDesti(cami, lloc) != 0 || MiraEntradaExistent(cami, lloc, Enllac::Segueix, e) != 0)
        return -1;
    EstatBasic(e.st, estat);
    return 0;
}

int EstatBasicDescriptor(int fd, EstatFitxerPlataforma& estat)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    EstatBasic(st, estat);
    return 0;
}

int EstatDescriptor(int fd, EstatFitxerPlataforma& estat)
{
    return EstatObert(fd, false, estat);
}

int ObreLecturaLinux(const std::string& cami, EstatFitxerPlataforma& estat)
{
    LlocDesti lloc;
    struct stat st;
    if (TrobaLlocDesti(cami, lloc) != 0)
        return -1;
    const int fd = ObreEntrada(cami, lloc, O_RDONLY, st);
    if (fd >= 0)
        EstatBasic(st, estat);
    return fd;
}

int LlegeixFitxerLinux(const std::string& cami, std::string& contingut, EstatFitxerPlataforma* estat)
{
    contingut.clear();
    LlocDesti lloc;
    struct stat st;
    if (TrobaLlocDesti(cami, lloc) != 0)
        return -1;
    const int r = LlegeixLloc(cami, lloc, contingut, st);
    if (r == 0 && estat)
        EstatBasic(st, *estat);
    return r;
}

int EstatFitxer(const std::string& nom, EstatFitxerPlataforma& estat)
{
    std::string cami;
    LlocDesti lloc;
    const int r = LlocExistent(nom, cami, lloc) ? EstatLinux(cami, lloc, estat) : -1;
    if (r == 0)
        Mira(cami, 'm');
    return r;
}

bool ExisteixFitxerPlataforma(const std::string& nom)
{
    std::string cami;
    LlocDesti lloc;
    Entrada e;
    return LlocExistent(nom, cami, lloc) && MiraEntrada(cami, lloc, Enllac::SegueixOAlie, e) == 0 && e.Existeix();
}

int EliminaFitxerPlataforma(const std::string& nom)
{
    std::string cami;
    LlocDesti lloc;
    struct stat st;
    if (!LlocDeNom(nom, cami, lloc) || !MiraLloc(lloc, st))
        return -1;
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)) {
        errno = EACCES;
        return -1;
    }
    // A name goes by its name: no call removes what a descriptor holds.
    return unlinkat(lloc.dir, lloc.nom.c_str(), 0);
}

namespace {

bool MateixInode(const LlocDesti& a, const LlocDesti& b)
{
    struct stat sa, sb;
    return MiraLloc(a, sa) && MiraLloc(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// An existing read-only file refuses whatever would replace it (EACCES),
// but for one whose mark is not the run's (FitxerEnllacatAlie).
bool RefusaEscriptura(const LlocDesti& lloc)
{
    struct stat st;
    if (MiraLloc(lloc, st) && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0 && !FitxerEnllacatAlie(st)) {
        errno = EACCES;
        return true;
    }
    return false;
}

}  // namespace

int ReanomenaFitxerPlataforma(const std::string& vell, const std::string& nou)
{
    std::string cami_vell;
    LlocDesti origen;
    struct stat st;
    if (!LlocDeNom(vell, cami_vell, origen) || !MiraLloc(origen, st))
        return -1;
    std::string carpeta, darrer, trobat;
    if (!SeparaNomProgramaLinux(nou, carpeta, darrer)) {
        errno = EINVAL;
        return -1;
    }
    std::string desti = UneixLinux(carpeta, darrer);
    LlocDesti lloc_desti;
    if (TrobaNomSenseMajuscules(carpeta, darrer, trobat)) {
        // The same file under another case is a change of case; any other file
        // of that name is replaced, never given a twin.
        LlocDesti existent;
        if (TrobaLlocDesti(UneixLinux(carpeta, trobat), existent) != 0)
            return -1;
        if (!MateixInode(existent, origen)) {
            lloc_desti = std::move(existent);
            if (RefusaEscriptura(lloc_desti))
                return -1;
            Mira(cami_vell, 'r');
            return renameat(origen.dir, origen.nom.c_str(), lloc_desti.dir, lloc_desti.nom.c_str());
        }
    }
    if (TrobaLlocDesti(desti, lloc_desti) != 0)
        return -1;
    Mira(cami_vell, 'r');
    return renameat(origen.dir, origen.nom.c_str(), lloc_desti.dir, lloc_desti.nom.c_str());
}

int CreaDirectoriPlataforma(const std::string& nom)
{
    std::string cami;
    LlocDesti lloc;
    return LlocPerCrear(nom, cami, lloc) ? mkdirat(lloc.dir, lloc.nom.c_str(), 0777) : -1;
}

int EliminaDirectoriPlataforma(const std::string& nom)
{
    Entrada e;
    if (MiraNomExistent(nom, Enllac::Entrada, e) != 0)
        return -1;
    if (S_ISDIR(e.st.st_mode) && EsNomesLectura(e)) {
        errno = EACCES;
        return -1;
    }
    return unlinkat(e.lloc.dir, e.lloc.nom.c_str(), AT_REMOVEDIR);
}

int PosaDatesFitxerPlataforma(const std::string& nom, const std::timespec* acces,
                              const std::timespec* modificacio)
{
    Entrada e;
    if (MiraNomExistent(nom, Enllac::Segueix, e) != 0)
        return -1;
    // Read-only is kept as Windows keeps it, whoever runs the program.
    if (!S_ISDIR(e.st.st_mode) && (e.st.st_mode & 0222) == 0) {
        errno = EACCES;
        return -1;
    }
    Mira(e.cami, 't');
    const struct timespec temps[2] = {acces ? *acces : timespec{0, UTIME_OMIT},
                                      modificacio ? *modificacio : timespec{0, UTIME_OMIT}};
    if (!e.nomes_lloc)
        return futimens(e.fd.Fd(), temps) == 0 ? 0 : -1;
    if (utimensat(e.fd.Fd(), "", temps, AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;
    // A kernel whose utimensat takes no place descriptor: /proc/self/fd
    // leads to the very file held, never to a name looked up again.
    return utimensat(AT_FDCWD, CamiDescriptor(e.fd.Fd()).c_str(), temps, 0) == 0 ? 0 : -1;
}

int PosaDataModificacioPlataforma(const std::string& nom, std::time_t data)
{
    const std::timespec t{data, 0};
    return PosaDatesFitxerPlataforma(nom, nullptr, &t);
}

int PosaAtributsPlataforma(const std::string& nom, unsigned atributs)
{
    Entrada e;
    if (MiraNomExistent(nom, Enllac::Segueix, e) != 0)
        return -1;
    // Not this run's to change: its other name may be a file outside the
    // destination, which a chmod here would change too.
    if (FitxerEnllacatAlie(e.st)) {
        errno = EMLINK;
        return -1;
    }
    Mira(e.cami, 'c');
    const bool directori = S_ISDIR(e.st.st_mode);
    unsigned en_xattr = atributs & ATRIBUTS_EN_XATTR;
    if (directori)
        en_xattr |= atributs & ATRIBUT_NOMES_LECTURA;
    const mode_t mode = e.st.st_mode & 07777;
    mode_t final = mode;
    if (!directori) {
        if (atributs & ATRIBUT_NOMES_LECTURA)
            final = mode & ~0222;
        else if ((mode & 0222) == 0)
            final = mode | S_IWUSR;
    }
    // A file's extended attributes are written while it is writable.
    if (!directori && (mode & 0222) == 0 && CanviaMode(e, mode | S_IWUSR) != 0)
        return -1;
    int r = EscriuAtributs(e, en_xattr);
    if (final != mode || (!directori && (mode & 0222) == 0))
        if (CanviaMode(e, final) != 0)
            r = -1;
    return r == 0 ? 0 : -1;
}

int PosaDataIAtributsDescriptor(int fd, const std::time_t* data, unsigned atributs)
{
    const std::timespec modificacio{data ? *data : 0, 0};
    return PosaDatesIAtributsDescriptor(fd, nullptr, data ? &modificacio : nullptr, atributs);
}

int PosaDatesIAtributsDescriptor(int fd, const std::timespec* acces, const std::timespec* modificacio,
                                 unsigned atributs)
{
    int r = 0;
    if (acces || modificacio) {
        const struct timespec temps[2] = {acces ? *acces : std::timespec{0, UTIME_OMIT},
                                          modificacio ? *modificacio : std::timespec{0, UTIME_OMIT}};
        r = futimens(fd, temps);
    }
    if (EscriuAtributsXattr(
            atributs & ATRIBUTS_EN_XATTR,
            [&](const std::string& text) { return fsetxattr(fd, XATTR_ATRIBUTS, text.data(), text.size(), 0); },
            [&] { return fremovexattr(fd, XATTR_ATRIBUTS); }) != 0)
        r = -1;
    struct stat st;
    if ((atributs & ATRIBUT_NOMES_LECTURA) && (fstat(fd, &st) != 0 || fchmod(fd, st.st_mode & 07777 & ~0222) != 0))
        r = -1;
    return r == 0 ? 0 : -1;
}

int LlistaDirectoriPlataforma(const std::string& nom, std::vector<EntradaDirectoriPlataforma>& entrades)
{
    entrades.clear();
    const std::string cami = NomProgramaALinux(nom);
    if (cami.empty())
        return -1;
    const int fd = ObreCarpetaLecturaLinux(cami);
    DIR* d = fd < 0 ? nullptr : fdopendir(fd);
    if (!d) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    // Closed also when memory runs out half way through the listing.
    const std::unique_ptr<DIR, int (*)(DIR*)> tanca(d, closedir);
    // Each entry is looked at through the folder's own descriptor.
    LlocDesti entrada_lloc{nullptr, dirfd(d), "", nullptr};
    std::vector<std::pair<std::string, EntradaDirectoriPlataforma>> llista;
    while (const dirent* e = readdir(d)) {
        const std::string disc = e->d_name;
        if (disc == "." || disc == "..")
            continue;
        EntradaDirectoriPlataforma entrada;
        entrada_lloc.nom = disc;
        if (EstatLinux(UneixLinux(cami, disc), entrada_lloc, entrada.estat) != 0)
            continue;
        entrada.nom = Utf8ACp1252(disc);
        llista.emplace_back(MajusculesNomFitxer(entrada.nom), std::move(entrada));
    }
    std::sort(llista.begin(), llista.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.nom < b.second.nom;
    });
    for (auto& [clau, entrada] : llista)
        entrades.push_back(std::move(entrada));
    return 0;
}

int AccesFitxerPlataforma(const std::string& nom, int mode)
{
    std::string cami;
    LlocDesti lloc;
    Entrada e;
    if (!LlocExistent(nom, cami, lloc) || MiraEntradaExistent(cami, lloc, Enllac::SegueixOAlie, e) != 0)
        return -1;
    // A link that may not be followed is there, and is neither read nor written.
    if (S_ISLNK(e.st.st_mode) && mode != 0) {
        errno = ERROR_ENLLAC_ALIE;
        return -1;
    }
    if ((mode & 2) && EsNomesLectura(e)) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

bool EsMateixFitxerPlataforma(const std::string& nom1, const std::string& nom2)
{
    std::string cami1, cami2;
    LlocDesti a, b;
    Entrada ea, eb;
    return LlocDeNom(nom1, cami1, a) && LlocDeNom(nom2, cami2, b) &&
           MiraEntrada(cami1, a, Enllac::SegueixOEnllac, ea) == 0 && ea.Existeix() &&
           MiraEntrada(cami2, b, Enllac::SegueixOEnllac, eb) == 0 && eb.Existeix() &&
           ea.st.st_dev == eb.st.st_dev && ea.st.st_ino == eb.st.st_ino;
}

bool CoincideixPatroFitxer(const std::string& nom, const std::string& patro)
{
    const std::string n = MajusculesNomFitxer(nom), p = MajusculesNomFitxer(patro);
    if (p == "*" || p == "*.*")
        return true;
    const bool sense_extensio = n.find('.') == std::string::npos;
    if (p.size() > 2 && p.ends_with(".*") && sense_extensio &&
        CoincideixComodins(n, p.substr(0, p.size() - 2)))
        return true;
    if (p.size() > 1 && p.back() == '.' && p.find_first_not_of('.') != std::string::npos)
        return sense_extensio && CoincideixComodins(n, p.substr(0, p.size() - 1));
    return CoincideixComodins(n, p);
}

int CercaFitxersPlataforma(const std::string& patro, std::vector<EntradaDirectoriPlataforma>& entrades)
{
    entrades.clear();
    size_t tall = patro.find_last_of("\\/");
    if (tall == std::string::npos && patro.size() >= 2 && patro[1] == ':')
        tall = 1;
    const std::string carpeta = tall == std::string::npos ? "." : patro.substr(0, tall + 1);
    const std::string nom = tall == std::string::npos ? patro : patro.substr(tall + 1);
    if (nom.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (nom.find_first_of("*?") != std::string::npos) {
        std::vector<EntradaDirectoriPlataforma> totes;
        if (LlistaDirectoriPlataforma(carpeta, totes) != 0)
            return -1;
        for (EntradaDirectoriPlataforma& e : totes)
            if (CoincideixPatroFitxer(e.nom, nom))
                entrades.push_back(std::move(e));
        return 0;
    }
    const std::string cami = NomProgramaALinux(patro);
    LlocDesti lloc;
    if (cami.empty())
        return -1;
    EntradaDirectoriPlataforma entrada;
    if (TrobaLlocDesti(cami, lloc) != 0 || EstatLinux(cami, lloc, entrada.estat) != 0) {
        if (lloc.carpeta)
            return 0;  // its folder is there: the entry is not
        const std::string pare = cami.substr(0, std::max<size_t>(cami.rfind('/'), 1));
        struct stat st;
        if (stat(pare.c_str(), &st) != 0)
            return -1;
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return -1;
        }
        return 0;
    }
    // The spelling on disk, unless the name is one the platform gives (NAME.exe).
    const std::string demanat = DarrerComponent(DonaNomCompletPrograma(patro));
    entrada.nom = Utf8ACp1252(cami.substr(cami.rfind('/') + 1));
    if (MajusculesNomFitxer(entrada.nom) != MajusculesNomFitxer(demanat))
        entrada.nom = demanat;
    entrades.push_back(std::move(entrada));
    return 0;
}

int64_t DonaEspaiLliurePlataforma(const std::string& nom)
{
    const std::string complet = DonaNomCompletPrograma(nom);
    if (complet.size() >= 2 && complet[1] == ':') {
        const std::string fixat = LlegeixValorSistema(SECCIO_SISTEMA_ESPAI_LLIURE, complet.substr(0, 1), "");
        char* final = nullptr;
        const long long valor = std::strtoll(fixat.c_str(), &final, 10);
        if (!fixat.empty() && *final == '\0' && valor >= 0)
            return valor;
    }
    std::string cami = NomProgramaALinux(nom);
    if (cami.empty())
        return -1;
    struct statvfs sv;
    while (statvfs(cami.c_str(), &sv) != 0) {
        const size_t tall = cami.rfind('/');
        if ((errno != ENOENT && errno != ENOTDIR) || tall == std::string::npos || cami == "/")
            return -1;
        cami = cami.substr(0, std::max<size_t>(tall, 1));
    }
    return static_cast<int64_t>(sv.f_bavail) * static_cast<int64_t>(sv.f_frsize);
}

std::string DonaDirectoriTemporalPlataforma()
{
    const std::string& temporal = DonaDirectoriTemporalPrivat();
    if (temporal.empty())
        return "";
    std::string r = NomLinuxAPrograma(temporal);
    if (!r.empty() && r.back() != '\\')
        r += '\\';
    return r;
}

std::string DonaCamiProgramaPlataforma()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "";
    std::string r = NomLinuxAPrograma(std::string(buf, static_cast<size_t>(n)));
    if (!r.empty() && DarrerComponent(r).find('.') == std::string::npos)
        r += ".exe";
    return r;
}

bool LlegeixDescriptor(int fd, off_t mida, std::string& text)
{
    text.resize(static_cast<size_t>(mida));
    size_t llegit = 0;
    while (llegit < text.size()) {
        const ssize_t n = pread(fd, text.data() + llegit, text.size() - llegit, static_cast<off_t>(llegit));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            text.resize(llegit);
            return n == 0;
        }
        llegit += static_cast<size_t>(n);
    }
    return true;
}
