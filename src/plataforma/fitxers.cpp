// File operations on program names, with the behaviour of Windows' file
// functions where the program relies on it (read-only files, attributes,
// case-blind names, folders that do not open as files). Below a registered
// destination (desti.h) each works relative to the handle of the entry's
// folder, reached without following a link; elsewhere by path name.
#include "plataforma/fitxers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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

// The hidden, system and archive marks (and a folder's read-only) into the
// extended attribute, through a path or a descriptor: posa writes the text,
// treu removes it. A file system without extended attributes keeps none.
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

unsigned LlegeixAtributsXattr(const std::string& cami)
{
    char buf[32];
    const ssize_t n = getxattr(cami.c_str(), XATTR_ATRIBUTS, buf, sizeof buf - 1);
    if (n <= 0)
        return 0;
    buf[n] = '\0';
    return static_cast<unsigned>(std::strtoul(buf, nullptr, 10));
}

bool EsNomesLectura(const struct stat& st, const LlocDesti& lloc)
{
    if (S_ISDIR(st.st_mode))
        return LlegeixAtributsXattr(lloc.CamiAccessible()) & ATRIBUT_NOMES_LECTURA;
    return (st.st_mode & 0222) == 0;
}

// An existing read-only file refuses whatever would write it (errno EACCES).
bool RefusaEscriptura(const LlocDesti& lloc)
{
    struct stat st;
    if (fstatat(lloc.dir, lloc.nom.c_str(), &st, 0) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & 0222) == 0) {
        errno = EACCES;
        return true;
    }
    return false;
}

// The place of a program name's entry (desti.h); false with errno.
bool LlocDeNom(const std::string& nom, LlocDesti& lloc)
{
    const std::string cami = NomProgramaALinux(nom);
    return !cami.empty() && TrobaLlocDesti(cami, lloc) == 0;
}

int EstatLinux(const LlocDesti& lloc, EstatFitxerPlataforma& estat)
{
    struct statx sx;
    const unsigned demanat = STATX_BASIC_STATS | STATX_BTIME;
    // A dangling link is still an entry of its folder.
    if (statx(lloc.dir, lloc.nom.c_str(), 0, demanat, &sx) != 0 &&
        statx(lloc.dir, lloc.nom.c_str(), AT_SYMLINK_NOFOLLOW, demanat, &sx) != 0)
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
    unsigned a = LlegeixAtributsXattr(lloc.CamiAccessible());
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

bool MateixInode(const LlocDesti& a, const LlocDesti& b)
{
    struct stat sa, sb;
    return fstatat(a.dir, a.nom.c_str(), &sa, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstatat(b.dir, b.nom.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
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

}  // namespace

bool EnllacSeguible(const struct stat& enllac)
{
    return S_ISLNK(enllac.st_mode) && (enllac.st_uid == geteuid() || enllac.st_uid == 0);
}

namespace {

// Whether an operation that follows a link at the entry may go on: no link
// there, or one EnllacSeguible lets be followed; else false with ELOOP.
bool EnllacPermes(const LlocDesti& lloc)
{
    struct stat st;
    if (fstatat(lloc.dir, lloc.nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode) ||
        EnllacSeguible(st))
        return true;  // a missing entry is the operation's own failure
    errno = ERROR_ENLLAC_ALIE;
    return false;
}

// The one way an entry is opened (see ObreFitxerPlataforma). The descriptor,
// or -1 with errno.
int ObreEntrada(const LlocDesti& lloc, int flags, struct stat& st)
{
    // Non-blocking while it opens: a pipe without a writer, or a device,
    // would hold the open (and the run) for as long as it likes.
    const int base = flags | O_NONBLOCK | O_CLOEXEC;
    int fd = openat(lloc.dir, lloc.nom.c_str(), base | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == ELOOP) {
        if (!EnllacPermes(lloc))
            return -1;
        fd = openat(lloc.dir, lloc.nom.c_str(), base, 0666);
    }
    if (fd < 0)
        return -1;
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EACCES;
    else if (!S_ISREG(st.st_mode) && (flags & O_ACCMODE) != O_WRONLY)
        error = ERROR_FITXER_NO_REGULAR;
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
    struct stat st;
    if (fstatat(lloc.dir, lloc.nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 1 : -1;
    if (S_ISLNK(st.st_mode)) {
        if (!EnllacSeguible(st)) {
            errno = ERROR_ENLLAC_ALIE;
            return -1;
        }
        if (fstatat(lloc.dir, lloc.nom.c_str(), &st, 0) != 0)
            return errno == ENOENT ? 1 : -1;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = ERROR_FITXER_NO_REGULAR;
        return -1;
    }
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
    LlocDesti lloc;
    if (!LlocDeNom(nom, lloc))
        return nullptr;
    if (m.find_first_of("wa+") != std::string::npos && RefusaEscriptura(lloc))
        return nullptr;
    int flags = 0;
    std::string mode_fdopen;
    if (!FlagsMode(m, flags, mode_fdopen))
        return nullptr;
    struct stat st;
    const int fd = ObreEntrada(lloc, flags, st);
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, mode_fdopen.c_str());
    if (!f)
        close(fd);
    return f;
}

namespace {

int LlegeixLloc(const LlocDesti& lloc, std::string& contingut, struct stat& st)
{
    contingut.clear();
    const int fd = ObreEntrada(lloc, O_RDONLY, st);
    if (fd < 0)
        return -1;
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

}  // namespace

int LlegeixFitxerPlataforma(const std::string& nom, std::string& contingut)
{
    contingut.clear();
    LlocDesti lloc;
    struct stat st;
    return LlocDeNom(nom, lloc) ? LlegeixLloc(lloc, contingut, st) : -1;
}

int CreaFitxerExclusiuPlataforma(const std::string& nom)
{
    LlocDesti lloc;
    if (!LlocDeNom(nom, lloc))
        return -1;
    const int fd = openat(lloc.dir, lloc.nom.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    if (cami.empty() || TrobaLlocDesti(cami, lloc) != 0)
        return -1;
    struct stat st;
    if (existeix) {
        if (fstatat(lloc.dir, lloc.nom.c_str(), &st, 0) == 0)
            return 1;
        if (errno == ENOENT)
            errno = EEXIST;  // a link to nothing: making the file would follow it
        return -1;
    }
    // The folder is asked instead of a file being made and deleted in it:
    // the same rights, read-only mounts and locked folders refuse, and the
    // folder is left untouched. "/." fails unless the folder is one.
    const size_t barra = cami.find_last_of('/');
    if (barra == std::string::npos || cami.size() - barra - 1 > NAME_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (lloc.carpeta)
        return faccessat(lloc.dir, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : -1;
    const std::string carpeta = cami.substr(0, barra) + "/.";
    return faccessat(AT_FDCWD, carpeta.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : -1;
}

namespace {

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

int EstatBasicFitxerLinux(const std::string& cami, EstatFitxerPlataforma& estat)
{
    LlocDesti lloc;
    struct stat st;
    if (TrobaLlocDesti(cami, lloc) != 0 || fstatat(lloc.dir, lloc.nom.c_str(), &st, 0) != 0)
        return -1;
    EstatBasic(st, estat);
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

int LlegeixFitxerLinux(const std::string& cami, std::string& contingut, EstatFitxerPlataforma* estat)
{
    contingut.clear();
    LlocDesti lloc;
    struct stat st;
    if (TrobaLlocDesti(cami, lloc) != 0)
        return -1;
    const int r = LlegeixLloc(lloc, contingut, st);
    if (r == 0 && estat)
        EstatBasic(st, *estat);
    return r;
}

// The place of a name that names an entry; false with ENOENT when a
// component is missing (no stat needed to know it).
static bool LlocExistent(const std::string& nom, LlocDesti& lloc)
{
    bool existeix = false;
    const std::string cami = NomProgramaALinux(nom, existeix);
    if (!cami.empty() && !existeix) {
        errno = ENOENT;
        return false;
    }
    return !cami.empty() && TrobaLlocDesti(cami, lloc) == 0;
}

int EstatFitxer(const std::string& nom, EstatFitxerPlataforma& estat)
{
    LlocDesti lloc;
    return LlocExistent(nom, lloc) ? EstatLinux(lloc, estat) : -1;
}

bool ExisteixFitxerPlataforma(const std::string& nom)
{
    LlocDesti lloc;
    struct stat st;
    return LlocExistent(nom, lloc) && fstatat(lloc.dir, lloc.nom.c_str(), &st, 0) == 0;
}

int EliminaFitxerPlataforma(const std::string& nom)
{
    LlocDesti lloc;
    if (!LlocDeNom(nom, lloc))
        return -1;
    struct stat st;
    if (fstatat(lloc.dir, lloc.nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)) {
        errno = EACCES;
        return -1;
    }
    return unlinkat(lloc.dir, lloc.nom.c_str(), 0);
}

int ReanomenaFitxerPlataforma(const std::string& vell, const std::string& nou)
{
    LlocDesti origen;
    struct stat st;
    if (!LlocDeNom(vell, origen) || fstatat(origen.dir, origen.nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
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
            return renameat(origen.dir, origen.nom.c_str(), lloc_desti.dir, lloc_desti.nom.c_str());
        }
    }
    if (TrobaLlocDesti(desti, lloc_desti) != 0)
        return -1;
    return renameat(origen.dir, origen.nom.c_str(), lloc_desti.dir, lloc_desti.nom.c_str());
}

int CreaDirectoriPlataforma(const std::string& nom)
{
    LlocDesti lloc;
    return LlocDeNom(nom, lloc) ? mkdirat(lloc.dir, lloc.nom.c_str(), 0777) : -1;
}

int EliminaDirectoriPlataforma(const std::string& nom)
{
    LlocDesti lloc;
    struct stat st;
    if (!LlocDeNom(nom, lloc) || fstatat(lloc.dir, lloc.nom.c_str(), &st, 0) != 0)
        return -1;
    if (S_ISDIR(st.st_mode) && EsNomesLectura(st, lloc)) {
        errno = EACCES;
        return -1;
    }
    return unlinkat(lloc.dir, lloc.nom.c_str(), AT_REMOVEDIR);
}

int PosaDatesFitxerPlataforma(const std::string& nom, const std::timespec* acces,
                              const std::timespec* modificacio)
{
    LlocDesti lloc;
    if (!LlocDeNom(nom, lloc) || !EnllacPermes(lloc) || RefusaEscriptura(lloc))
        return -1;
    struct timespec temps[2];
    temps[0] = acces ? *acces : timespec{0, UTIME_OMIT};
    temps[1] = modificacio ? *modificacio : timespec{0, UTIME_OMIT};
    return utimensat(lloc.dir, lloc.nom.c_str(), temps, 0) == 0 ? 0 : -1;
}

int PosaDataModificacioPlataforma(const std::string& nom, std::time_t data)
{
    const std::timespec t{data, 0};
    return PosaDatesFitxerPlataforma(nom, nullptr, &t);
}

int PosaAtributsPlataforma(const std::string& nom, unsigned atributs)
{
    LlocDesti lloc;
    struct stat st;
    if (!LlocDeNom(nom, lloc) || !EnllacPermes(lloc) || fstatat(lloc.dir, lloc.nom.c_str(), &st, 0) != 0)
        return -1;
    const char* cami = lloc.nom.c_str();
    const std::string accessible = lloc.CamiAccessible();
    const bool directori = S_ISDIR(st.st_mode);
    unsigned en_xattr = atributs & ATRIBUTS_EN_XATTR;
    if (directori)
        en_xattr |= atributs & ATRIBUT_NOMES_LECTURA;
    const mode_t mode = st.st_mode & 07777;
    mode_t final = mode;
    if (!directori) {
        if (atributs & ATRIBUT_NOMES_LECTURA)
            final = mode & ~0222;
        else if ((mode & 0222) == 0)
            final = mode | S_IWUSR;
    }
    // A file's extended attributes are written while it is writable.
    if (!directori && (mode & 0222) == 0 && fchmodat(lloc.dir, cami, mode | S_IWUSR, 0) != 0)
        return -1;
    int r = EscriuAtributsXattr(
        en_xattr,
        [&](const std::string& text) {
            return setxattr(accessible.c_str(), XATTR_ATRIBUTS, text.data(), text.size(), 0);
        },
        [&] { return removexattr(accessible.c_str(), XATTR_ATRIBUTS); });
    if (final != mode || (!directori && (mode & 0222) == 0))
        if (fchmodat(lloc.dir, cami, final, 0) != 0)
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
    LlocDesti entrada_lloc{nullptr, dirfd(d), ""};
    std::vector<std::pair<std::string, EntradaDirectoriPlataforma>> llista;
    while (const dirent* e = readdir(d)) {
        const std::string disc = e->d_name;
        if (disc == "." || disc == "..")
            continue;
        EntradaDirectoriPlataforma entrada;
        entrada_lloc.nom = disc;
        if (EstatLinux(entrada_lloc, entrada.estat) != 0)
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
    LlocDesti lloc;
    struct stat st;
    if (!LlocExistent(nom, lloc) || fstatat(lloc.dir, lloc.nom.c_str(), &st, 0) != 0)
        return -1;
    if ((mode & 2) && EsNomesLectura(st, lloc)) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

bool EsMateixFitxerPlataforma(const std::string& nom1, const std::string& nom2)
{
    LlocDesti a, b;
    struct stat sa, sb;
    return LlocDeNom(nom1, a) && LlocDeNom(nom2, b) && fstatat(a.dir, a.nom.c_str(), &sa, 0) == 0 &&
           fstatat(b.dir, b.nom.c_str(), &sb, 0) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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
    if (TrobaLlocDesti(cami, lloc) != 0 || EstatLinux(lloc, entrada.estat) != 0) {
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
