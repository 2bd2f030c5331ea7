// The one way a file gets new contents (ReemplacaFitxer, see fitxers.h).
//
// The usual path writes a file beside the old one, gives it the old one's
// owner, group, permission bits (never a set-id bit; in a root run none of
// these from a file with another link) and user attributes, flushes it to disk,
// renames it over the old one and flushes the folder: a crash leaves the old
// file or the new one, never a part of either, and never an empty file; once
// the call returns, the new one. A symbolic link is followed when
// EnllacSeguible allows it, so what it points to changes and the link stays;
// any other link is a foreign file, left alone.
//
// While a batch of replacements is open (LotReemplacaments), the new file
// waits for its name in the batch (lot_reemplacaments.cpp), which makes the
// waiting files durable together.
//
// When no file can be made beside it (a folder the process may not write) or
// the new file could not be given the old one's owner and group, the file is
// rewritten in place instead: the new contents are first made whole in the
// private temporary folder, the old contents are kept aside there, and they
// are written back if the rewrite fails half-way. A file with more than one
// hard link is never rewritten in place: its other names, wherever they are,
// would change with it.
//
// Everything happens relative to a handle of the file's folder, opened once
// (desti.h): below a registered destination reached from it without a link,
// and checked to be still the one its path reaches just before the rename
// that publishes the file; elsewhere reached from the root without a link
// EnllacSeguible refuses. The new file is made, given its owner and mode,
// flushed, renamed and removed there, and the folder flushed through it: a
// folder swapped for a link after the look leads nothing elsewhere.
//
// The old file is looked up once, as a place (O_PATH|O_NOFOLLOW): its
// owner, mode, write access and user attributes, the target of a link at its
// name, and a rewrite in place all come from that descriptor, never from its
// name again. Only the rename that publishes the new file names it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/cadenes.h"
#include "base/majuscules.h"
#include "plataforma/desti.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "plataforma/reemplacament_intern.h"
#include "plataforma/sistema.h"

namespace reemplacament {

// A file this large waiting in a batch starts its writeback at once.
constexpr off_t MIDA_ESCRIPTURA_AVANCADA = 1 << 20;

// Whether a new file could not be removed (a folder that refused it): a
// journal naming it must stay for the next run.
std::atomic<bool> ProvisionalsRomanents{false};

void EliminaProvisional(int dir, const char* nom)
{
    if (unlinkat(dir, nom, 0) != 0 && errno != ENOENT)
        ProvisionalsRomanents.store(true, std::memory_order_relaxed);
}
// The new file beside the old one is "NAME.~vx", the process's token and six
// random characters, NAME cut short (at the start of a character) where the
// whole would pass the 255 bytes a file name may have. This gives the part
// before the random characters.
std::string BaseProvisional(const std::string& cami)
{
    const size_t inici = cami.rfind('/') + 1;  // 0 without a folder
    size_t llargada = cami.size() - inici;
    const size_t cabuda = NAME_MAX - MARCA_PROVISIONAL.size() - MIDA_TESTIMONI - LLETRES_PROVISIONAL;
    if (llargada > cabuda) {
        llargada = cabuda;
        while (llargada > 0 && (static_cast<unsigned char>(cami[inici + llargada]) & 0xC0) == 0x80)
            --llargada;
    }
    return cami.substr(0, inici + llargada) + std::string(MARCA_PROVISIONAL) + TestimoniProvisionals();
}

// A seed from the kernel (the clock and the process when it has none to give).
uint64_t LlavorNova()
{
    uint64_t llavor = 0;
    if (getrandom(&llavor, sizeof llavor, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof llavor))
        llavor = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 static_cast<uint64_t>(getpid());
    return llavor;
}

// A small generator seeded by the kernel (splitmix64): a Mersenne twister
// and its seed device weigh 10 KB, touched by the first name of every run.
// O_EXCL, not the draw, keeps two files from one name.
uint64_t SorteigSeguent()
{
    static uint64_t estat = LlavorNova();
    uint64_t z = (estat += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Writers of a batch make files at once: one of them at a time draws names
// and notes them, and the lines of their places reach the disk meanwhile.
std::mutex& MutexNoms()
{
    static std::mutex mutex;
    return mutex;
}

constexpr char LLETRES[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Where the next run looks for a new file made at a place: the registered
// destination it is below, else its own folder.
void AnunciaLloc(const Lloc& lloc)
{
    if (lloc.desti.carpeta && lloc.desti.carpeta->desti)
        GanxosFitxers.LlocProvisionals(CamiDestiDe(*lloc.desti.carpeta), true);
    else if (lloc.desti.carpeta)
        GanxosFitxers.LlocProvisionals(lloc.desti.carpeta->cami, false);
    else
        GanxosFitxers.LlocProvisionals(Carpeta(lloc.cami), false);
}

// Completes each base with its random characters. The journal hooks hear of
// every name, and of its place, before its file exists (the names of a
// writer's bundle with one call), so a run killed at any moment has noted all
// it made.
void SorteijaNoms(std::vector<std::string>& noms, const std::vector<const Lloc*>& llocs)
{
    const std::lock_guard bloqueig(MutexNoms());
    if (GanxosFitxers.LlocProvisionals) {
        const DestiObert* anterior = nullptr;
        for (const Lloc* lloc : llocs) {
            // A bundle's files mostly share a destination: its place is told once.
            const DestiObert* desti = lloc->desti.carpeta ? lloc->desti.carpeta->desti.get() : nullptr;
            if (desti && desti == anterior)
                continue;
            anterior = desti;
            AnunciaLloc(*lloc);
        }
    }
    for (std::string& nom : noms)
        for (size_t i = 0; i < LLETRES_PROVISIONAL; ++i)
            nom += LLETRES[SorteigSeguent() % (sizeof LLETRES - 1)];
    if (GanxosFitxers.FitxersProvisionals)
        GanxosFitxers.FitxersProvisionals(noms);
    else if (GanxosFitxers.FitxerProvisional)
        for (const std::string& nom : noms)
            GanxosFitxers.FitxerProvisional(nom);
}

// Makes the new file of a name drawn for the place; false with errno
// (EEXIST: another file has the name).
bool ObreAlCostat(FitxerProvisional& p, const Lloc& lloc, std::string nom, bool substitueix)
{
    // A file that replaces nothing gets the mode any new file gets; one
    // replacing another is private until it has the old one's owner and
    // mode.
    std::string relatiu = lloc.desti.carpeta ? nom.substr(nom.rfind('/') + 1) : std::move(nom);
    const int fd = openat(lloc.Dir(), relatiu.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          substitueix ? 0600 : 0666);
    if (fd < 0)
        return false;
    p.carpeta = lloc.desti.carpeta;
    p.fd = fd;
    p.nom = std::move(relatiu);
    return true;
}

bool CreaAlCostat(FitxerProvisional& p, const Lloc& lloc, bool substitueix)
{
    const std::string base = BaseProvisional(lloc.cami);
    for (int intent = 0; intent < 100; ++intent) {
        std::vector<std::string> nom{base};
        SorteijaNoms(nom, {&lloc});
        if (ObreAlCostat(p, lloc, std::move(nom[0]), substitueix))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// The writer's contents into a new stream, flushed. False with errno.
bool EscriuProvisional(FitxerProvisional& p, const std::function<bool(std::FILE*)>& escriu, char* bloc)
{
    if (!p.Obre(bloc))
        return false;
    errno = 0;
    if (!escriu(p.f)) {
        if (errno == 0)
            errno = EIO;
        return false;
    }
    return std::fflush(p.f) == 0;
}

std::string Carpeta(const std::string& cami)
{
    const size_t tall = cami.rfind('/');
    if (tall == std::string::npos)
        return ".";
    return tall == 0 ? "/" : cami.substr(0, tall);
}

// The place a name reaches through its links (a dangling link gives the name
// its last link points to, where the file will be made); with segueix false
// a link at the name is not followed but replaced, as a missing file. A link
// EnllacSeguible refuses, at the name or at a folder on the way, makes the
// name a foreign file: -1 with ELOOP. Its folder is held by descriptor
// (TrobaLlocRetingut), below a destination or not, and each later step acts
// relative to it. 0 or -1; existeix and st tell of that file, and vell holds
// it as a place (O_PATH).
int ResolEnllacos(const std::string& nom_linux, bool segueix, Lloc& lloc, bool& existeix, struct stat& st,
                  DescriptorPropi& vell)
{
    lloc.cami = nom_linux;
    for (int i = 0; i < MAX_ENLLACOS; ++i) {
        if (TrobaLlocRetingut(lloc.cami, lloc.desti) != 0)
            return -1;
        vell.Reinicia(openat(lloc.Dir(), lloc.Nom(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        existeix = vell.Fd() >= 0;
        if (!existeix)
            return errno == ENOENT ? 0 : -1;
        if (fstat(vell.Fd(), &st) != 0)
            return -1;
        if (!S_ISLNK(st.st_mode))
            return 0;
        existeix = false;
        if (!segueix) {
            vell.Reinicia();
            return 0;
        }
        if (GanxosFitxers.EntradaMirada)
            GanxosFitxers.EntradaMirada(lloc.cami, 'l');
        // The rule asks about the folder that holds the link too: its handle
        // (a relative path's folder by name).
        struct stat carpeta;
        if ((lloc.Dir() != AT_FDCWD ? fstat(lloc.Dir(), &carpeta) : stat(Carpeta(lloc.cami).c_str(), &carpeta)) != 0)
            return -1;
        if (!EnllacSeguible(st, carpeta)) {
            errno = ELOOP;
            return -1;
        }
        if (GanxosFitxers.EntradaMirada)
            GanxosFitxers.EntradaMirada(lloc.cami, 'c');
        std::string desti;
        if (!LlegeixDestiEnllac(vell.Fd(), lloc.cami, desti))
            return -1;
        lloc.cami = std::move(desti);
    }
    vell.Reinicia();
    errno = ELOOP;
    return -1;
}

// The mode a new file gets in place of an old one that lends it none.
constexpr mode_t MODE_SENSE_HERENCIA = 0644;

// The old file's owner and group, then its permission bits (a change of
// owner clears set-id bits, so the mode goes last). False when the owner or
// group cannot be kept. As package managers do, no set-user-ID or
// set-group-ID bit reaches the new file: its bytes are not the program the
// bit was given to. In a root run an old file with another link lends
// neither owner nor mode: where the kernel lets any user link any file,
// that name may be another user's link to a root-owned program, and the new
// file stays root's own with a plain mode.
bool PosaPropietariIMode(int fd, const struct stat& vell)
{
    if (FitxerEnllacatAlie(vell))
        return fchmod(fd, MODE_SENSE_HERENCIA) == 0;
    struct stat nou;
    if (fstat(fd, &nou) != 0)
        return false;
    if ((nou.st_uid != vell.st_uid || nou.st_gid != vell.st_gid) && fchown(fd, vell.st_uid, vell.st_gid) != 0)
        return false;
    return fchmod(fd, vell.st_mode & 07777 & ~(S_ISUID | S_ISGID)) == 0;
}

// The old file's attributes in the user namespace (hidden, system, archive),
// read from the file its place descriptor holds (opened again for reading:
// no call of extended attributes takes a place descriptor); what the file
// system does not keep, or the process may not read, is left out.
void CopiaAtributsUsuari(int vell, int desti)
{
    const DescriptorPropi font(ReobreDescriptor(vell, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    const ssize_t mida = font.Fd() < 0 ? -1 : flistxattr(font.Fd(), nullptr, 0);
    if (mida <= 0)
        return;
    std::vector<char> noms(static_cast<size_t>(mida));
    const ssize_t n = flistxattr(font.Fd(), noms.data(), noms.size());
    for (ssize_t i = 0; i < n;) {
        const std::string nom(noms.data() + i);
        i += static_cast<ssize_t>(nom.size()) + 1;
        if (nom.rfind("user.", 0) != 0)
            continue;
        const ssize_t m = fgetxattr(font.Fd(), nom.c_str(), nullptr, 0);
        if (m < 0)
            continue;
        std::vector<char> valor(static_cast<size_t>(m) + 1);
        const ssize_t v = fgetxattr(font.Fd(), nom.c_str(), valor.data(), valor.size());
        if (v >= 0)
            fsetxattr(desti, nom.c_str(), valor.data(), static_cast<size_t>(v), 0);
    }
}

// A folder's entries to disk. A folder that cannot be opened for it is left
// as it is; a file system that cannot flush folders says EINVAL.
bool SincronitzaCarpeta(const std::string& carpeta)
{
    const int fd = open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool bo = fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    close(fd);
    errno = error;
    return bo;
}

// The same for a folder reached from a destination: through its handle.
bool SincronitzaCarpeta(const std::shared_ptr<CarpetaDesti>& carpeta, const std::string& cami)
{
    if (!carpeta)
        return SincronitzaCarpeta(cami);
    if (!carpeta->sincronitzable)
        return true;
    return fsync(carpeta->fd) == 0 || errno == EINVAL;
}

// The whole of one descriptor over the start of another, which is then cut
// to that length and flushed. False with errno.
bool CopiaDescriptor(int font, int desti)
{
    std::vector<char> bloc(MIDA_BLOC_COPIA);
    off_t posicio = 0;
    for (;;) {
        const ssize_t n = pread(font, bloc.data(), bloc.size(), posicio);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        for (ssize_t escrit = 0; escrit < n;) {
            const ssize_t m = pwrite(desti, bloc.data() + escrit, static_cast<size_t>(n - escrit), posicio + escrit);
            if (m < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            escrit += m;
        }
        posicio += n;
    }
    return ftruncate(desti, posicio) == 0 && fsync(desti) == 0;
}

// A file the process may write in a folder where it may not make one (or
// whose owner it could not give a new file): rewritten in place, the old
// contents put back when the rewrite fails. Never a file with more than one
// hard link (EMLINK): another name of it, perhaps outside the folder, would
// change too. The old file is the one its place descriptor holds.
int ReescriuAlLloc(const Lloc& lloc, int vell_lloc, int error_germa, const std::function<bool(std::FILE*)>& escriu,
                   EstatFitxerPlataforma* estat_nou)
{
    const std::string& privat = DonaDirectoriTemporalPrivat();
    if (privat.empty()) {
        errno = error_germa;
        return -1;
    }
    FitxerProvisional nou;
    if (!nou.Crea(privat + "/nou-XXXXXX") || !EscriuProvisional(nou, escriu))
        return -1;
    const int desti = ReobreDescriptor(vell_lloc, O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (desti < 0)
        return -1;
    struct stat st;
    int error = 0;
    if (fstat(desti, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else if (st.st_nlink > 1)
        error = EMLINK;
    else if (lloc.desti.carpeta && !EsEncaraCarpetaDesti(*lloc.desti.carpeta))
        error = ELOOP;
    FitxerProvisional vell;
    if (error == 0 && (!vell.Crea(privat + "/vell-XXXXXX") || !CopiaDescriptor(desti, vell.fd)))
        error = errno;
    if (error != 0) {
        close(desti);
        errno = error;
        return -1;
    }
    if (CopiaDescriptor(fileno(nou.f), desti)) {
        // New bytes are no longer the program a set-id bit was given to (a
        // root write keeps the bits where another's would clear them).
        if ((st.st_mode & (S_ISUID | S_ISGID)) != 0)
            fchmod(desti, st.st_mode & 07777 & ~(S_ISUID | S_ISGID));
        // The times the writer gave its new file (an extracted entry's
        // stamp, a copy's source times) are the file's.
        struct stat escrit;
        if (fstat(fileno(nou.f), &escrit) == 0) {
            const struct timespec temps[2] = {escrit.st_atim, escrit.st_mtim};
            futimens(desti, temps);
        }
        if (estat_nou)
            EstatBasicDescriptor(desti, *estat_nou);
        return close(desti) == 0 ? 0 : -1;
    }
    error = errno;
    if (!CopiaDescriptor(vell.fd, desti))
        vell.nom.clear();  // the old contents stay in the private folder for as long as it lasts
    close(desti);
    errno = error;
    return -1;
}

// How one replacement goes.
struct OpcionsReemplacament {
    bool en_lot = false;   // the new file may wait in an open batch
    bool de_fons = false;  // a new file that replaces none may be made by the batch's writers
    bool absent = false;   // the caller has just seen that nothing stands at the name
    bool segueix = true;   // a link at the name is followed (when EnllacSeguible), else replaced
    const void* entrada = nullptr;  // the caller's token, to name a failure in the batch by
    size_t bytes = 0;               // what the writer holds, for a writer thread
};

// fet_de_fons, when given, says whether the batch's writers make the file.
int Reemplaca(const std::string& nom_linux, std::function<bool(std::FILE*)> escriu, EstatFitxerPlataforma* estat_nou,
              const OpcionsReemplacament& opcions, bool* fet_de_fons = nullptr)
{
    const bool absent = opcions.absent;
    bool en_lot = opcions.en_lot;
    if (nom_linux.empty()) {
        errno = ENOENT;
        return -1;
    }
    // Past a number of folders held open the batch lets them go first.
    if (LotObert() && CarpetesDestiObertes() >= MaximCarpetesDestiObertes())
        ConfirmaPendents();
    Lloc lloc;
    bool existeix = false;
    struct stat vell;
    DescriptorPropi fd_vell;  // the old file, as a place
    if (absent) {
        lloc.cami = nom_linux;
        if (TrobaLlocRetingut(lloc.cami, lloc.desti) != 0)
            return -1;
    } else if (ResolEnllacos(nom_linux, opcions.segueix, lloc, existeix, vell, fd_vell) != 0) {
        return -1;
    }
    const std::string& cami = lloc.cami;
    // A new file still waiting for this name takes it first: the writer may
    // read it, and the old file's owner and mode are looked at below.
    if (LotObert() &&
        (ConfirmaReemplacamentsPendents(cami) || (cami != nom_linux && ConfirmaReemplacamentsPendents(nom_linux)))) {
        fd_vell.Reinicia(openat(lloc.Dir(), lloc.Nom(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        existeix = fd_vell.Fd() >= 0;
        if (!existeix && errno != ENOENT)
            return -1;
        if (existeix && fstat(fd_vell.Fd(), &vell) != 0)
            return -1;
        if (existeix && S_ISLNK(vell.st_mode))
            existeix = false;  // one not followed is replaced
    }
    // In a batch the file system's descriptor is there before the new file
    // is written, so that its flush reports any failure of it.
    dev_t dispositiu = 0;
    en_lot = en_lot && LotObert() && DispositiuDeLloc(lloc, dispositiu);
    if (existeix) {
        if (S_ISDIR(vell.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        if (!S_ISREG(vell.st_mode)) {
            errno = EINVAL;
            return -1;
        }
        // Read-only is kept as Windows keeps it, whoever runs the program;
        // a file that lends nothing lends no read-only mark either.
        if ((vell.st_mode & 0222) == 0 && !FitxerEnllacatAlie(vell)) {
            errno = EACCES;
            return -1;
        }
        if (faccessat(fd_vell.Fd(), "", W_OK, AT_EACCESS | AT_EMPTY_PATH) != 0)
            return -1;
        if (GanxosFitxers.EntradaMirada)
            GanxosFitxers.EntradaMirada(lloc.cami, 'c');
    }

    if (en_lot && opcions.de_fons && !existeix) {
        if (fet_de_fons)
            *fet_de_fons = true;
        EncarregaAlLot({std::move(lloc), nom_linux, dispositiu, std::move(escriu), opcions.entrada, opcions.bytes});
        return 0;
    }

    FitxerProvisional nou;
    if (!CreaAlCostat(nou, lloc, existeix)) {
        const int error = errno;
        if (existeix && (error == EACCES || error == EPERM))
            return ReescriuAlLloc(lloc, fd_vell.Fd(), error, escriu, estat_nou);
        return -1;
    }
    if (existeix) {
        if (!PosaPropietariIMode(nou.fd, vell)) {
            const int error = errno;
            nou.Descarta();
            return ReescriuAlLloc(lloc, fd_vell.Fd(), error, escriu, estat_nou);
        }
        CopiaAtributsUsuari(fd_vell.Fd(), nou.fd);
    }
    if (!EscriuProvisional(nou, escriu))
        return -1;
    // Renames keep the inode, its size and its modification time.
    if (estat_nou && EstatBasicDescriptor(fileno(nou.f), *estat_nou) != 0)
        return -1;
    // A large file waiting in a batch starts on its way to the disk now,
    // while the run goes on: the flush that publishes it then waits far less
    // (the installer's copy of itself is 4 MB). Only started, never waited
    // for: a failure is that flush's to tell. (The writer threads make only
    // small files: an extraction's and INI files.) Its size is the stat's
    // just taken, when one was.
    if (en_lot && (estat_nou ? static_cast<off_t>(estat_nou->mida) : lseek(nou.fd, 0, SEEK_CUR)) >=
                      MIDA_ESCRIPTURA_AVANCADA)
        sync_file_range(nou.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (!en_lot)
        Pas('f', cami);
    if (!nou.Tanca(!en_lot))
        return -1;
    if (en_lot) {
        EsperaAlLot(nou, cami, nom_linux, dispositiu, lloc.desti.carpeta, opcions.entrada, !existeix);
        return 0;
    }
    // The folder written in must still be the one the name reaches.
    if (lloc.desti.carpeta && !EsEncaraCarpetaDesti(*lloc.desti.carpeta))
        return -1;
    if (renameat(nou.Dir(), nou.nom.c_str(), lloc.Dir(), lloc.Nom()) != 0)
        return -1;
    nou.nom.clear();
    Pas('r', cami);
    // The name to disk too: a file reported saved survives a power cut.
    Pas('c', Carpeta(cami));
    return SincronitzaCarpeta(lloc.desti.carpeta, Carpeta(cami)) ? 0 : -1;
}

}  // namespace reemplacament

using namespace reemplacament;

int ReemplacaFitxerLinux(const std::string& cami, const std::function<bool(std::FILE*)>& escriu)
{
    return Reemplaca(cami, escriu, nullptr, {});
}

namespace {

std::function<bool(std::FILE*)> EscriptorDe(std::string_view contingut)
{
    return [contingut](std::FILE* f) {
        return std::fwrite(contingut.data(), 1, contingut.size(), f) == contingut.size();
    };
}

}  // namespace

int ReemplacaFitxerLinux(const std::string& cami, std::string_view contingut)
{
    return ReemplacaFitxerLinux(cami, EscriptorDe(contingut));
}

int ReemplacaFitxer(const std::string& nom, const std::function<bool(std::FILE*)>& escriu,
                    EstatFitxerPlataforma* nou)
{
    // The mapping has just read the folders: a name it did not find is not there.
    bool existeix = false;
    const std::string cami = NomProgramaALinux(nom, existeix);
    return cami.empty() ? -1 : Reemplaca(cami, escriu, nou, {.en_lot = true, .absent = !existeix});
}

int ReemplacaFitxerMapejat(const std::string& cami, const std::function<bool(std::FILE*)>& escriu,
                           const void* entrada)
{
    return Reemplaca(cami, escriu, nullptr, {.en_lot = true, .segueix = false, .entrada = entrada});
}

int ReemplacaFitxerMapejatDeFons(const std::string& cami, std::function<bool(std::FILE*)> escriu,
                                 const OpcionsDeFons& opcions)
{
    return Reemplaca(cami, std::move(escriu), nullptr,
                     {.en_lot = true, .de_fons = true, .absent = opcions.absent, .segueix = false,
                      .entrada = opcions.entrada, .bytes = opcions.bytes});
}

ReemplacamentDeFons ReemplacaFitxerPotserDeFons(const std::string& nom, std::function<bool(std::FILE*)> escriu,
                                                EstatFitxerPlataforma* nou)
{
    ReemplacamentDeFons r{-1, false};
    // The mapping has just read the folders: a name it did not find is not there.
    bool existeix = false;
    const std::string cami = NomProgramaALinux(nom, existeix);
    if (!cami.empty())
        r.resultat = Reemplaca(cami, std::move(escriu), nou, {.en_lot = true, .de_fons = true, .absent = !existeix},
                               &r.de_fons);
    return r;
}


int ReemplacaFitxer(const std::string& nom, std::string_view contingut, EstatFitxerPlataforma* nou)
{
    return ReemplacaFitxer(nom, EscriptorDe(contingut), nou);
}

bool QuedenFitxersProvisionals() { return ProvisionalsRomanents.load(std::memory_order_relaxed); }

namespace {

// Whether a name has the new files' tail: the mark, then lletres characters.
bool TeCuaProvisional(std::string_view nom, size_t lletres)
{
    const size_t cua = MARCA_PROVISIONAL.size() + lletres;
    return nom.size() > cua && nom.substr(nom.size() - cua, MARCA_PROVISIONAL.size()) == MARCA_PROVISIONAL;
}

bool EsProvisionalDe(std::string_view nom, std::string_view testimoni)
{
    return testimoni.size() == MIDA_TESTIMONI && TeCuaProvisional(nom, MIDA_TESTIMONI + LLETRES_PROVISIONAL) &&
           nom.substr(nom.size() - MIDA_TESTIMONI - LLETRES_PROVISIONAL, MIDA_TESTIMONI) == testimoni;
}

// How deep a walk goes, and so how many folders it holds open at once: a
// tree deeper than any the run makes is not one of its places' own.
constexpr size_t MAX_PROFUNDITAT_ESCOMBRADA = 128;

// The removal below one folder's handle (closed here): only regular files
// of the token that the user given owns; a folder below is walked (arbre)
// only on the tree's own file system, never through a link, so the walk
// stays inside the place it was given. The walk keeps its folders on a
// stack of its own (a tree as deep as its owner likes would exhaust the
// process's) and holds at most a bounded number open: past that depth the
// tree is left as it is.
ProvisionalsSota EsborraProvisionalsSota(int fd, std::string_view testimoni, bool arbre, uid_t propietari,
                                         dev_t dispositiu)
{
    const size_t maxim = std::min(MAX_PROFUNDITAT_ESCOMBRADA, MaximCarpetesDestiObertes());
    // Room for the whole stack first: a folder once opened is always held by
    // it, and closed with it whatever ends the walk (memory running out too).
    std::vector<std::unique_ptr<DIR, int (*)(DIR*)>> pila;
    try {
        pila.reserve(maxim + 1);
    } catch (...) {
        close(fd);
        throw;
    }
    bool queden = false, massa_fons = false;
    const auto entra = [&](int carpeta) {
        DIR* d = fdopendir(carpeta);
        if (!d) {
            close(carpeta);
            queden = queden || errno == EMFILE || errno == ENFILE || errno == ENOMEM;
            return;
        }
        pila.emplace_back(d, closedir);
    };
    entra(fd);
    while (!pila.empty()) {
        DIR* d = pila.back().get();
        const dirent* e = readdir(d);
        if (!e) {
            pila.pop_back();
            continue;
        }
        const std::string_view nom = e->d_name;
        if (nom == "." || nom == "..")
            continue;
        const bool provisional = (e->d_type == DT_REG || e->d_type == DT_UNKNOWN) && EsProvisionalDe(nom, testimoni);
        if (!provisional && !(arbre && (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN)))
            continue;
        struct stat st {};
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
            continue;
        if (provisional && S_ISREG(st.st_mode)) {
            if (st.st_uid == propietari && unlinkat(dirfd(d), e->d_name, 0) != 0 && errno != ENOENT)
                queden = true;
        } else if (arbre && S_ISDIR(st.st_mode) && st.st_dev == dispositiu) {
            if (pila.size() >= maxim) {
                massa_fons = true;
                continue;
            }
            const int filla = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (filla >= 0)
                entra(filla);
            else if (errno == EMFILE || errno == ENFILE || errno == ENOMEM)
                queden = true;
        }
    }
    if (massa_fons)
        return ProvisionalsSota::MassaFons;
    return queden ? ProvisionalsSota::Queden : ProvisionalsSota::Cap;
}

}  // namespace

bool EsFitxerProvisionalReemplacament(std::string_view nom)
{
    return TeCuaProvisional(nom, MIDA_TESTIMONI + LLETRES_PROVISIONAL) || TeCuaProvisional(nom, LLETRES_PROVISIONAL);
}

const std::string& TestimoniProvisionals()
{
    // Drawn apart from the names' generator, which only the names' lock guards.
    static const std::string testimoni = [] {
        uint64_t sorteig = LlavorNova();
        std::string t;
        for (size_t i = 0; i < MIDA_TESTIMONI; ++i, sorteig /= sizeof LLETRES - 1)
            t += LLETRES[sorteig % (sizeof LLETRES - 1)];
        return t;
    }();
    return testimoni;
}

bool EsFitxerProvisionalDe(std::string_view nom, std::string_view testimoni)
{
    return EsProvisionalDe(nom, testimoni);
}

bool EsFitxerProvisionalDeNom(std::string_view nom, const std::string& fitxer)
{
    // The base is this process's: its token's characters are any process's.
    const std::string base = BaseProvisional(fitxer);
    const size_t fix = base.size() - MIDA_TESTIMONI;
    if (nom.size() != base.size() + LLETRES_PROVISIONAL || nom.substr(0, fix) != std::string_view(base).substr(0, fix))
        return false;
    const std::string_view lletres(LLETRES, sizeof LLETRES - 1);
    return nom.find_first_not_of(lletres, fix) == std::string_view::npos;
}

ProvisionalsSota EsborraProvisionalsTestimoni(const std::string& carpeta, std::string_view testimoni, bool arbre,
                                              uid_t propietari)
{
    if (testimoni.size() != MIDA_TESTIMONI)
        return ProvisionalsSota::Cap;
    const int fd = open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == EMFILE || errno == ENFILE || errno == ENOMEM ? ProvisionalsSota::Queden
                                                                     : ProvisionalsSota::Cap;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return ProvisionalsSota::Cap;
    }
    return EsborraProvisionalsSota(fd, testimoni, arbre, propietari, st.st_dev);
}
