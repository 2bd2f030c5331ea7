// Destination folders (desti.h): a handle of each opened once, and the
// folders below it reached from that handle without following a link.
#include "plataforma/desti.h"

#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plataforma/entorn.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"

struct DestiObert {
    std::string cami;  // Linux path, without a trailing '/' (but for "/")
    int fd = -1;
    DestiObert() = default;
    DestiObert(const DestiObert&) = delete;
    DestiObert& operator=(const DestiObert&) = delete;
    ~DestiObert()
    {
        if (fd >= 0)
            close(fd);
    }
};

namespace {

std::atomic<size_t> carpetes_obertes{0};

struct EstatDestins {
    // One element per registration; registrations of one folder share it.
    std::vector<std::shared_ptr<DestiObert>> registrats;
    std::vector<std::shared_ptr<DestiObert>> de_la_tirada;  // RegistraDestiPlataforma's
    bool retenir = false;
    std::unordered_map<std::string, std::shared_ptr<CarpetaDesti>> retingudes;  // by Linux path
};
EstatDestins Destins;

// A path as registrations and look-ups compare it: "." and ".." resolved by
// name, no doubled or trailing '/'.
std::string Normalitza(const std::string& cami)
{
    const bool net = cami.find("//") == std::string::npos && cami.find("/./") == std::string::npos &&
                     cami.find("/../") == std::string::npos && !cami.ends_with("/.") && !cami.ends_with("/..") &&
                     (cami.size() <= 1 || cami.back() != '/');
    if (net)
        return cami;
    std::string r = std::filesystem::path(cami).lexically_normal().string();
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r;
}

// The innermost registered destination a normalised absolute path lies below
// (never the destination itself), with the rest of the path after it.
std::shared_ptr<DestiObert> DestiDe(const std::string& cami, std::string_view& resta)
{
    std::shared_ptr<DestiObert> millor;
    for (const std::shared_ptr<DestiObert>& d : Destins.registrats) {
        if (millor && d->cami.size() <= millor->cami.size())
            continue;
        if (d->cami == "/") {
            if (cami.size() > 1 && cami[0] == '/') {
                millor = d;
                resta = std::string_view(cami).substr(1);
            }
        } else if (cami.size() > d->cami.size() + 1 && cami[d->cami.size()] == '/' &&
                   cami.compare(0, d->cami.size(), d->cami) == 0) {
            millor = d;
            resta = std::string_view(cami).substr(d->cami.size() + 1);
        }
    }
    return millor;
}

// What stands at a name, looked at as a place (O_PATH|O_NOFOLLOW): the name
// is looked up as every other look of the platform looks it up.
bool MiraNom(int carpeta, const char* nom, struct stat& st)
{
    const DescriptorPropi fd(openat(carpeta, nom, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    return fd.Fd() >= 0 && fstat(fd.Fd(), &st) == 0;
}

bool EsEnllac(int carpeta, const char* nom)
{
    struct stat st;
    return MiraNom(carpeta, nom, st) && S_ISLNK(st.st_mode);
}

// Kernels without openat2 (or a filter that refuses it) descend one
// component at a time.
std::atomic<bool> sense_openat2{false};

// openat2 beneath the folder with no link on the way; -1 with errno.
int ObreSotaSenseEnllacos(int base, const std::string& relatiu, int flags)
{
    open_how com{};
    com.flags = static_cast<uint64_t>(flags);
    com.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int intent = 0; intent < 8; ++intent) {
        const long fd = syscall(SYS_openat2, base, relatiu.c_str(), &com, sizeof com);
        if (fd >= 0)
            return static_cast<int>(fd);
        // A rename elsewhere on the file system while it resolved: again.
        if (errno != EAGAIN && errno != EINTR)
            break;
    }
    return -1;
}

// The folder at relatiu below the base reached without links: its descriptor
// (opened for reading, or only as a place when it may not be read, or
// nomes_lloc), or -1 with errno (ELOOP for a link on the way).
int Descendeix(int base, const std::string& relatiu, bool crea, bool nomes_lloc, bool& sincronitzable)
{
    const int flags = (nomes_lloc ? O_PATH : O_RDONLY) | O_DIRECTORY | O_CLOEXEC;
    sincronitzable = !nomes_lloc;
    if (!sense_openat2.load(std::memory_order_relaxed)) {
        int fd = ObreSotaSenseEnllacos(base, relatiu, flags);
        if (fd < 0 && errno == EACCES && !nomes_lloc) {
            sincronitzable = false;
            fd = ObreSotaSenseEnllacos(base, relatiu, O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (fd >= 0)
            return fd;
        if (errno == ENOSYS || errno == EPERM || errno == E2BIG) {
            sense_openat2.store(true, std::memory_order_relaxed);
        } else if (errno == ELOOP || errno == EXDEV) {
            errno = ELOOP;
            return -1;
        } else if (!(errno == ENOENT && crea)) {
            return -1;
        }
    }
    // One component at a time, each made when missing and asked for.
    sincronitzable = !nomes_lloc;
    int actual = base, propi = -1;
    for (size_t inici = 0; inici < relatiu.size();) {
        size_t final = relatiu.find('/', inici);
        if (final == std::string::npos)
            final = relatiu.size();
        const std::string component = relatiu.substr(inici, final - inici);
        inici = final + 1;
        if (component.empty() || component == ".")
            continue;
        const bool darrer = inici >= relatiu.size();
        const int flags_component = (darrer ? flags : O_PATH | O_DIRECTORY | O_CLOEXEC) | O_NOFOLLOW;
        int seguent = openat(actual, component.c_str(), flags_component);
        if (seguent < 0 && errno == ENOENT && crea) {
            if (mkdirat(actual, component.c_str(), 0777) == 0 || errno == EEXIST)
                seguent = openat(actual, component.c_str(), flags_component);
        }
        if (seguent < 0 && errno == EACCES && darrer && !nomes_lloc) {
            sincronitzable = false;
            seguent = openat(actual, component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (seguent < 0 && component == "..")
            errno = ELOOP;  // never above the destination
        if (seguent < 0) {
            int error = errno;
            if (error == ENOTDIR && EsEnllac(actual, component.c_str()))
                error = ELOOP;
            if (propi >= 0)
                close(propi);
            errno = error;
            return -1;
        }
        if (propi >= 0)
            close(propi);
        propi = actual = seguent;
    }
    if (propi < 0) {
        propi = fcntl(base, F_DUPFD_CLOEXEC, 0);
        sincronitzable = false;
    }
    return propi;
}


std::string CarpetaDe(const std::string& cami)
{
    const size_t tall = cami.rfind('/');
    if (tall == std::string::npos)
        return ".";
    return tall == 0 ? "/" : cami.substr(0, tall);
}

// What the link a place descriptor holds says (readlinkat(fd, "")); false
// with errno.
bool LlegeixEnllac(int fd, std::string& desti)
{
    char buf[PATH_MAX];
    const ssize_t n = readlinkat(fd, "", buf, sizeof buf);
    if (n < 0)
        return false;
    if (n == 0 || static_cast<size_t>(n) >= sizeof buf) {
        errno = n == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    desti.assign(buf, static_cast<size_t>(n));
    return true;
}

// A folder's handle (fd, taken over) as a held folder: its identity, and
// kept by its path while the run holds its folders. Null, with the handle
// closed and errno kept, where it cannot be looked at.
std::shared_ptr<CarpetaDesti> RetenCarpeta(int fd, bool sincronitzable, std::string cami,
                                           const std::shared_ptr<DestiObert>& desti, const std::string& relatiu)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    auto carpeta = std::make_shared<CarpetaDesti>();
    carpeta->fd = fd;
    carpetes_obertes.fetch_add(1, std::memory_order_relaxed);
    carpeta->dispositiu = st.st_dev;
    carpeta->inode = st.st_ino;
    carpeta->sincronitzable = sincronitzable;
    carpeta->desti = desti;
    carpeta->relatiu = relatiu;
    carpeta->cami = std::move(cami);
    if (Destins.retenir)
        Destins.retingudes.emplace(carpeta->cami, carpeta);
    return carpeta;
}

std::shared_ptr<CarpetaDesti> ObreCarpeta(const std::shared_ptr<DestiObert>& desti, const std::string& relatiu,
                                          bool crea)
{
    std::string cami = relatiu.empty() ? desti->cami : (desti->cami == "/" ? "" : desti->cami) + "/" + relatiu;
    if (Destins.retenir)
        if (const auto lloc = Destins.retingudes.find(cami); lloc != Destins.retingudes.end())
            return lloc->second;
    bool sincronitzable = false;
    int fd;
    if (relatiu.empty()) {
        fd = fcntl(desti->fd, F_DUPFD_CLOEXEC, 0);
        struct stat st;
        // The destination's own handle may be only a place.
        sincronitzable = fd >= 0 && (fcntl(fd, F_GETFL) & O_PATH) != O_PATH && fstat(fd, &st) == 0;
    } else {
        fd = Descendeix(desti->fd, relatiu, crea, false, sincronitzable);
    }
    if (fd < 0)
        return nullptr;
    return RetenCarpeta(fd, sincronitzable, std::move(cami), desti, relatiu);
}

std::shared_ptr<DestiObert> Registra(const std::string& cami_linux)
{
    if (cami_linux.empty() || cami_linux[0] != '/')
        return nullptr;
    const std::string cami = Normalitza(cami_linux);
    for (const std::shared_ptr<DestiObert>& d : Destins.registrats)
        if (d->cami == cami) {
            std::shared_ptr<DestiObert> mateix = d;  // the vector may grow below
            Destins.registrats.push_back(mateix);
            return mateix;
        }
    // Reached without a link the process may not follow, at any component:
    // the handle is the folder the path led to then, whatever stands there
    // later. Opened for reading from that place (a folder the process may
    // not read stays a place).
    int fd = ObreCarpetaSenseEnllacsAliens(cami, O_RDONLY);
    if (fd < 0 && errno == EACCES)
        fd = ObreCarpetaSenseEnllacsAliens(cami);
    if (fd < 0)
        return nullptr;
    auto desti = std::make_shared<DestiObert>();
    desti->cami = cami;
    desti->fd = fd;
    Destins.registrats.push_back(desti);
    return desti;
}

void Oblida(const std::shared_ptr<DestiObert>& desti)
{
    const auto lloc = std::find(Destins.registrats.begin(), Destins.registrats.end(), desti);
    if (lloc != Destins.registrats.end())
        Destins.registrats.erase(lloc);
}

}  // namespace

CarpetaDesti::~CarpetaDesti()
{
    if (fd >= 0) {
        close(fd);
        carpetes_obertes.fetch_sub(1, std::memory_order_relaxed);
    }
}

DestiPlataforma::DestiPlataforma(const std::string& cami_linux) : desti_(Registra(cami_linux)) {}

DestiPlataforma::~DestiPlataforma()
{
    if (desti_)
        Oblida(desti_);
}

DestiPlataforma::DestiPlataforma(DestiPlataforma&& altre) noexcept : desti_(std::move(altre.desti_))
{
    altre.desti_.reset();
}

DestiPlataforma& DestiPlataforma::operator=(DestiPlataforma&& altre) noexcept
{
    if (this != &altre) {
        if (desti_)
            Oblida(desti_);
        desti_ = std::move(altre.desti_);
        altre.desti_.reset();
    }
    return *this;
}

int RegistraDestiPlataforma(const std::string& nom)
{
    const std::string cami = NomProgramaALinux(nom);
    if (GanxosFitxers.DestiTriat)
        GanxosFitxers.DestiTriat(cami);
    std::shared_ptr<DestiObert> desti = Registra(cami);
    if (!desti)
        return -1;
    Destins.de_la_tirada.push_back(std::move(desti));
    return 0;
}

void OblidaDestinsPlataforma()
{
    for (const std::shared_ptr<DestiObert>& d : Destins.de_la_tirada)
        Oblida(d);
    Destins.de_la_tirada.clear();
    Destins.retingudes.clear();
}

const std::string& CamiDestiDe(const CarpetaDesti& carpeta) { return carpeta.desti ? carpeta.desti->cami : carpeta.cami; }

std::string LlocDesti::Germa(const std::string& fulla) const
{
    if (dir != AT_FDCWD)
        return fulla;
    const size_t tall = nom.rfind('/');
    return tall == std::string::npos ? fulla : nom.substr(0, tall + 1) + fulla;
}

bool CamiLinuxSenseEnllacs(const std::string& cami)
{
    if (cami.empty() || cami[0] != '/' || sense_openat2.load(std::memory_order_relaxed))
        return false;
    open_how com{};
    com.flags = O_PATH | O_CLOEXEC;
    com.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int intent = 0; intent < 8; ++intent) {
        const long fd = syscall(SYS_openat2, AT_FDCWD, cami.c_str(), &com, sizeof com);
        if (fd >= 0) {
            close(static_cast<int>(fd));
            return true;
        }
        // A missing component is met only after those before it were found,
        // none of them a link (that would have stopped the walk first).
        if (errno == ENOENT)
            return true;
        if (errno == ENOSYS || errno == EPERM || errno == E2BIG) {
            sense_openat2.store(true, std::memory_order_relaxed);
            return false;
        }
        if (errno != EAGAIN && errno != EINTR)
            return false;
    }
    return false;
}

int ObreCarpetaSenseEnllacsAliens(const std::string& cami, int flags)
{
    if (cami.empty() || cami[0] != '/') {
        errno = ENOENT;
        return -1;
    }
    // No link on the way, the usual case: one call.
    if (!sense_openat2.load(std::memory_order_relaxed)) {
        open_how com{};
        com.flags = static_cast<uint64_t>(flags | O_DIRECTORY | O_CLOEXEC);
        com.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd = -1;
        for (int intent = 0; intent < 8 && fd < 0; ++intent) {
            fd = syscall(SYS_openat2, AT_FDCWD, cami.c_str(), &com, sizeof com);
            if (fd < 0 && errno != EAGAIN && errno != EINTR)
                break;
        }
        if (fd >= 0)
            return static_cast<int>(fd);
        if (errno == ENOSYS || errno == EPERM || errno == E2BIG)
            sense_openat2.store(true, std::memory_order_relaxed);
        else if (errno != ELOOP && errno != EXDEV && errno != EAGAIN)
            return -1;
    }
    // One component at a time; a link's target takes its place on the way.
    std::deque<std::string> pendents;
    AfegeixComponents(pendents, cami);
    DescriptorPropi actual(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    int enllacos = 0;
    while (actual.Fd() >= 0 && !pendents.empty()) {
        const std::string component = std::move(pendents.front());
        pendents.pop_front();
        if (component == ".")
            continue;
        DescriptorPropi seguent(openat(actual.Fd(), component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st, carpeta;
        if (seguent.Fd() < 0 || fstat(seguent.Fd(), &st) != 0)
            return -1;
        if (S_ISLNK(st.st_mode)) {
            if (++enllacos > MAX_ENLLACOS || fstat(actual.Fd(), &carpeta) != 0 || !EnllacSeguible(st, carpeta)) {
                errno = ELOOP;
                return -1;
            }
            std::string desti;
            if (!LlegeixEnllac(seguent.Fd(), desti))
                return -1;
            if (desti[0] == '/')
                actual.Reinicia(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            AfegeixComponents(pendents, desti);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return -1;
        }
        actual = std::move(seguent);
    }
    if (actual.Fd() < 0 || (flags & O_PATH))
        return actual.Allibera();
    return openat(actual.Fd(), ".", flags | O_DIRECTORY | O_CLOEXEC);
}

int TrobaLlocSenseEnllacsAliens(const std::string& cami, LlocDesti& lloc)
{
    if (TrobaLlocDesti(cami, lloc) != 0)
        return -1;
    if (lloc.carpeta || lloc.dir != AT_FDCWD || cami.empty() || cami[0] != '/')
        return 0;
    const size_t tall = cami.rfind('/');
    auto carpeta = std::make_shared<DescriptorPropi>(ObreCarpetaSenseEnllacsAliens(tall == 0 ? "/" : cami.substr(0, tall)));
    if (carpeta->Fd() < 0)
        return -1;
    lloc.dir = carpeta->Fd();
    lloc.nom = cami.substr(tall + 1);
    lloc.propi = std::move(carpeta);
    return 0;
}

int TrobaLlocRetingut(const std::string& cami, LlocDesti& lloc)
{
    if (TrobaLlocDesti(cami, lloc) != 0)
        return -1;
    if (lloc.carpeta || cami.empty() || cami[0] != '/')
        return 0;
    const std::string normal = Normalitza(cami);
    const size_t tall = normal.rfind('/');
    std::string carpeta_cami = tall == 0 ? "/" : normal.substr(0, tall);
    std::string nom = normal.substr(tall + 1);
    if (nom.empty())
        nom.assign(1, '.');  // the root itself
    if (Destins.retenir)
        if (const auto lloc_retingut = Destins.retingudes.find(carpeta_cami); lloc_retingut != Destins.retingudes.end()) {
            lloc.carpeta = lloc_retingut->second;
            lloc.dir = lloc.carpeta->fd;
            lloc.nom = std::move(nom);
            return 0;
        }
    bool sincronitzable = true;
    int fd = ObreCarpetaSenseEnllacsAliens(carpeta_cami, O_RDONLY);
    if (fd < 0 && errno == EACCES) {
        sincronitzable = false;
        fd = ObreCarpetaSenseEnllacsAliens(carpeta_cami);
    }
    if (fd < 0)
        return -1;
    auto carpeta = RetenCarpeta(fd, sincronitzable, std::move(carpeta_cami), nullptr, "");
    if (!carpeta)
        return -1;
    lloc.carpeta = std::move(carpeta);
    lloc.dir = lloc.carpeta->fd;
    lloc.nom = std::move(nom);
    return 0;
}

bool LlegeixDestiEnllac(int fd, const std::string& cami, std::string& desti)
{
    if (!LlegeixEnllac(fd, desti))
        return false;
    if (desti[0] != '/') {
        const std::string carpeta = CarpetaDe(cami);
        desti = (carpeta == "/" ? "" : carpeta) + "/" + desti;
    }
    return true;
}

int SegueixEnllacLloc(std::string& cami, LlocDesti& lloc)
{
    // A place by path: its folder's descriptor first, from which the link is
    // looked at and whose owner the rule asks about.
    if (!lloc.carpeta && lloc.dir == AT_FDCWD && TrobaLlocSenseEnllacsAliens(cami, lloc) != 0)
        return -1;
    DescriptorPropi fd(openat(lloc.dir, lloc.nom.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st, carpeta;
    if (fd.Fd() < 0)
        return errno == ENOENT ? 0 : -1;
    if (fstat(fd.Fd(), &st) != 0)
        return -1;
    if (!S_ISLNK(st.st_mode))
        return 0;
    if ((lloc.dir != AT_FDCWD ? fstat(lloc.dir, &carpeta) : stat(CarpetaDe(cami).c_str(), &carpeta)) != 0)
        return -1;
    if (!EnllacSeguible(st, carpeta)) {
        errno = ERROR_ENLLAC_ALIE;
        return -1;
    }
    if (GanxosFitxers.EntradaMirada)
        GanxosFitxers.EntradaMirada(cami, 'c');
    std::string desti;
    if (!LlegeixDestiEnllac(fd.Fd(), cami, desti))
        return -1;
    cami = std::move(desti);
    lloc = LlocDesti{};
    return TrobaLlocSenseEnllacsAliens(cami, lloc) == 0 ? 1 : -1;
}

int ReobreDescriptor(int fd, int flags)
{
    char cami[32];
    std::snprintf(cami, sizeof cami, "/proc/self/fd/%d", fd);
    return open(cami, flags | O_CLOEXEC);
}

int TrobaLlocDesti(const std::string& cami, LlocDesti& lloc, bool crea_carpetes)
{
    lloc.carpeta.reset();
    lloc.propi.reset();
    lloc.dir = AT_FDCWD;
    if (Destins.registrats.empty() || cami.empty() || cami[0] != '/') {
        lloc.nom = cami;
        return 0;
    }
    const std::string normal = Normalitza(cami);
    std::string_view resta;
    const std::shared_ptr<DestiObert> desti = DestiDe(normal, resta);
    if (!desti) {
        // A registered destination itself is the folder of its handle.
        for (const std::shared_ptr<DestiObert>& d : Destins.registrats)
            if (d->cami == normal) {
                lloc.carpeta = ObreCarpeta(d, "", false);
                if (!lloc.carpeta)
                    return -1;
                lloc.dir = lloc.carpeta->fd;
                // Not = ".": GCC 12's -O3 then warns of an overlapping copy that cannot happen.
                lloc.nom.assign(1, '.');
                return 0;
            }
        lloc.nom = cami;
        return 0;
    }
    const size_t tall = resta.rfind('/');
    const std::string relatiu(tall == std::string_view::npos ? std::string_view() : resta.substr(0, tall));
    lloc.carpeta = ObreCarpeta(desti, relatiu, crea_carpetes);
    if (!lloc.carpeta)
        return -1;
    lloc.dir = lloc.carpeta->fd;
    lloc.nom = std::string(tall == std::string_view::npos ? resta : resta.substr(tall + 1));
    return 0;
}

bool EsEncaraCarpetaDesti(const CarpetaDesti& carpeta)
{
    if (carpeta.relatiu.empty())
        return true;  // the destination's own handle: fixed when registered
    bool sincronitzable = false;
    const int fd = Descendeix(carpeta.desti->fd, carpeta.relatiu, false, true, sincronitzable);
    struct stat st;
    const bool mateixa =
        fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == carpeta.dispositiu && st.st_ino == carpeta.inode;
    if (fd >= 0)
        close(fd);
    if (!mateixa)
        errno = ELOOP;
    return mateixa;
}

void RetenCarpetesDesti(bool retenir)
{
    Destins.retenir = retenir;
    if (!retenir)
        Destins.retingudes.clear();
}

void OblidaCarpetesDesti() { Destins.retingudes.clear(); }

void PosaDestinsSenseOpenat2(bool sense) { sense_openat2.store(sense, std::memory_order_relaxed); }

size_t CarpetesDestiObertes() { return carpetes_obertes.load(std::memory_order_relaxed); }

size_t MaximCarpetesDestiObertes()
{
    static const size_t maxim = [] {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return size_t{256};
        return std::max<size_t>(64, static_cast<size_t>(limit.rlim_cur) / 4);
    }();
    return maxim;
}

int CreaCarpetaIParesLinux(const std::string& carpeta)
{
    const std::string normal = Normalitza(carpeta);
    std::string_view resta;
    const std::shared_ptr<DestiObert> desti =
        normal.empty() || normal[0] != '/' ? nullptr : DestiDe(normal, resta);
    if (desti)
        return ObreCarpeta(desti, std::string(resta), true) ? 0 : -1;
    std::error_code ec;
    std::filesystem::create_directories(carpeta, ec);
    if (!ec)
        return 0;
    errno = ec.value();
    return -1;
}

int ComprovaCarpetaLinux(const std::string& cami)
{
    const std::string normal = Normalitza(cami);
    std::string_view resta;
    const std::shared_ptr<DestiObert> desti =
        normal.empty() || normal[0] != '/' ? nullptr : DestiDe(normal, resta);
    const size_t tall = resta.rfind('/');
    if (!desti || tall == std::string_view::npos)
        return 0;
    const std::string relatiu(resta.substr(0, tall));
    bool sincronitzable = false;
    const int fd = Descendeix(desti->fd, relatiu, false, true, sincronitzable);
    if (fd < 0)
        return errno == ENOENT ? 0 : -1;
    struct stat st;
    int r = fstat(fd, &st) == 0 ? 0 : -1;
    close(fd);
    // A folder kept open by the batch must still be the one found now.
    if (r == 0 && Destins.retenir) {
        const std::string cami_carpeta = (desti->cami == "/" ? "" : desti->cami) + "/" + relatiu;
        const auto lloc = Destins.retingudes.find(cami_carpeta);
        if (lloc != Destins.retingudes.end() &&
            (lloc->second->dispositiu != st.st_dev || lloc->second->inode != st.st_ino)) {
            errno = ELOOP;
            r = -1;
        }
    }
    return r;
}

int ObreCarpetaLecturaLinux(const std::string& carpeta)
{
    constexpr int FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // Elsewhere as opendir opens one.
    if (Destins.registrats.empty() || carpeta.empty() || carpeta[0] != '/')
        return open(carpeta.c_str(), FLAGS | O_NONBLOCK);
    const std::string normal = Normalitza(carpeta);
    for (const std::shared_ptr<DestiObert>& d : Destins.registrats)
        if (d->cami == normal)
            return openat(d->fd, ".", FLAGS);
    LlocDesti lloc;
    if (TrobaLlocDesti(normal, lloc) != 0)
        return -1;
    const int fd = openat(lloc.dir, lloc.nom.c_str(), lloc.carpeta ? FLAGS | O_NOFOLLOW : FLAGS | O_NONBLOCK);
    if (fd < 0 && lloc.carpeta && errno == ENOTDIR && EsEnllac(lloc.dir, lloc.nom.c_str()))
        errno = ELOOP;
    return fd;
}

int EliminaEnllacLinux(const std::string& cami)
{
    LlocDesti lloc;
    if (TrobaLlocDesti(cami, lloc) != 0)
        return errno == ENOENT ? 0 : -1;
    // The name goes by its name (no call removes what a descriptor holds):
    // only whoever may write the folder could have put another entry there.
    if (!EsEnllac(lloc.dir, lloc.nom.c_str()))
        return 0;
    return unlinkat(lloc.dir, lloc.nom.c_str(), 0);
}
