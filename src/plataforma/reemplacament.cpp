// The one way a file gets new contents (ReemplacaFitxer, see fitxers.h).
//
// The usual path writes a file beside the old one, gives it the old one's
// owner, group, permission bits and user attributes, flushes it to disk and
// renames it over the old one: a crash leaves the old file or the new one,
// never a part of either, and never an empty file. The folder is not flushed
// after the rename: a crash may undo it, which leaves the old file (or, for a
// new one, none). A symbolic link is followed, so what it points to changes
// and the link stays.
//
// While a batch of replacements is open (LotReemplacaments), the new file is
// written and closed beside the old one and waits; the batch flushes the
// waiting files together (one flush of each file system, whose cost hardly
// grows with the files it carries), then renames them, then flushes their
// folders. Many waiting files do this in parts, each on a thread of its own
// while the caller writes the next.
//
// A writer that may run on another thread (ReemplacaFitxerMapejatDeFons)
// makes a file that replaces none on one of a few threads of the batch, while
// the caller goes on; the batch waits for them before it flushes anything.
// Waiting files in the process's private temporary folder take their names
// without a flush: nothing there outlives the process.
//
// When no file can be made beside it (a folder the process may not write) or
// the new file could not be given the old one's owner and group, the file is
// rewritten in place instead: the new contents are first made whole in the
// private temporary folder, the old contents are kept aside there, and they
// are written back if the rewrite fails half-way. A file with more than one
// hard link is never rewritten in place: its other names, wherever they are,
// would change with it.
//
// Below a registered destination (desti.h) everything happens relative to
// the handle of the file's folder, reached from the destination without a
// link: the new file is made, renamed, flushed and removed there, and the
// folder is checked to be still the one its path reaches just before the
// rename that publishes the file.
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/cadenes.h"
#include "base/majuscules.h"
#include "plataforma/desti.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

namespace {

constexpr int MAX_ENLLACOS = 40;  // as the kernel's own limit
constexpr size_t MIDA_BLOC_COPIA = 1 << 16;

// A file made here, removed unless kept; its stream or descriptor closed.
// nom is as the *at calls take it, relative to the folder's handle when
// there is one.
struct FitxerProvisional {
    std::shared_ptr<CarpetaDesti> carpeta;
    std::string nom;
    int fd = -1;
    std::FILE* f = nullptr;
    std::unique_ptr<char[]> memoria;
    FitxerProvisional() = default;
    FitxerProvisional(const FitxerProvisional&) = delete;
    FitxerProvisional& operator=(const FitxerProvisional&) = delete;
    ~FitxerProvisional() { Descarta(); }
    int Dir() const { return carpeta ? carpeta->fd : AT_FDCWD; }
    void Descarta()
    {
        const int error = errno;
        if (f)
            std::fclose(f);
        else if (fd >= 0)
            close(fd);
        if (!nom.empty())
            unlinkat(Dir(), nom.c_str(), 0);
        f = nullptr;
        fd = -1;
        nom.clear();
        errno = error;
    }
    bool Crea(std::string plantilla)
    {
        fd = mkostemp(plantilla.data(), O_CLOEXEC);
        if (fd < 0)
            return false;
        nom = std::move(plantilla);
        return true;
    }
    // The stream's buffer is given, not sized by asking the system: the
    // caller's (MIDA_BLOC_COPIA bytes, free until the stream is closed), or
    // one of its own.
    bool Obre(char* bloc = nullptr)
    {
        if (!f)
            f = fdopen(fd, "w+b");
        if (!f)
            return false;
        if (!bloc) {
            memoria = std::make_unique_for_overwrite<char[]>(MIDA_BLOC_COPIA);
            bloc = memoria.get();
        }
        return setvbuf(f, bloc, _IOFBF, MIDA_BLOC_COPIA) == 0;
    }
    // Closes the stream after flushing it (to disk unless told); false with errno.
    bool Tanca(bool a_disc = true)
    {
        bool bo = std::fflush(f) == 0 && (!a_disc || fsync(fileno(f)) == 0);
        int error = errno;
        if (std::fclose(f) != 0 && bo) {
            bo = false;
            error = errno;
        }
        f = nullptr;
        fd = -1;
        errno = error;
        return bo;
    }
};

// Where a file goes: its Linux path (links resolved) and how the *at calls
// reach it (its folder's handle below a destination, else the path).
struct Lloc {
    std::string cami;
    LlocDesti desti;
    int Dir() const { return desti.dir; }
    const char* Nom() const { return desti.nom.c_str(); }
};

constexpr std::string_view MARCA_PROVISIONAL = ".~vx";
constexpr size_t LLETRES_PROVISIONAL = 6;

// The new file beside the old one is "NAME.~vx" and six random characters,
// NAME cut short (at the start of a character) where the whole would pass
// the 255 bytes a file name may have. This gives the part before the random
// characters.
std::string BaseProvisional(const std::string& cami)
{
    const size_t inici = cami.rfind('/') + 1;  // 0 without a folder
    size_t llargada = cami.size() - inici;
    const size_t cabuda = NAME_MAX - MARCA_PROVISIONAL.size() - LLETRES_PROVISIONAL;
    if (llargada > cabuda) {
        llargada = cabuda;
        while (llargada > 0 && (static_cast<unsigned char>(cami[inici + llargada]) & 0xC0) == 0x80)
            --llargada;
    }
    return cami.substr(0, inici + llargada) + std::string(MARCA_PROVISIONAL);
}

// A small generator seeded by the kernel (splitmix64): a Mersenne twister
// and its seed device weigh 10 KB, touched by the first name of every run.
// O_EXCL, not the draw, keeps two files from one name.
uint64_t SorteigSeguent()
{
    static uint64_t estat = [] {
        uint64_t llavor = 0;
        if (getrandom(&llavor, sizeof llavor, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof llavor))
            llavor = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     static_cast<uint64_t>(getpid());
        return llavor;
    }();
    uint64_t z = (estat += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Completes each base with its random characters. The journal hook hears of
// every name before its file exists (the names of a writer's bundle with one
// call), so a run killed at any moment has noted all it made.
void SorteijaNoms(std::vector<std::string>& noms)
{
    static constexpr char LLETRES[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Writers of a batch make files at once: one of them at a time draws
    // names and notes them.
    static std::mutex mutex_noms;
    const std::lock_guard bloqueig(mutex_noms);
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
        SorteijaNoms(nom);
        if (ObreAlCostat(p, lloc, std::move(nom[0]), substitueix))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// The writer's contents into a new stream, flushed. False with errno.
bool EscriuProvisional(FitxerProvisional& p, const std::function<bool(std::FILE*)>& escriu, char* bloc = nullptr)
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
// a link at the name is not followed but replaced, as a missing file. Each
// step below a destination is reached from its handle. 0 or -1; existeix
// and st tell of that file.
int ResolEnllacos(const std::string& nom_linux, bool segueix, Lloc& lloc, bool& existeix, struct stat& st)
{
    lloc.cami = nom_linux;
    for (int i = 0; i < MAX_ENLLACOS; ++i) {
        if (TrobaLlocDesti(lloc.cami, lloc.desti) != 0)
            return -1;
        existeix = fstatat(lloc.Dir(), lloc.Nom(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!existeix && errno != ENOENT)
            return -1;
        if (!existeix || !S_ISLNK(st.st_mode))
            return 0;
        if (!segueix) {
            existeix = false;
            return 0;
        }
        std::string desti(PATH_MAX, '\0');
        const ssize_t n = readlinkat(lloc.Dir(), lloc.Nom(), desti.data(), desti.size());
        if (n < 0)
            return -1;
        desti.resize(static_cast<size_t>(n));
        if (desti.empty()) {
            errno = ENOENT;
            return -1;
        }
        if (desti[0] != '/')
            desti = Carpeta(lloc.cami) + "/" + desti;
        lloc.cami = std::move(desti);
    }
    errno = ELOOP;
    return -1;
}

// The old file's owner and group, then its permission bits (a change of
// owner clears set-id bits, so the mode goes last). False when the owner or
// group cannot be kept.
bool PosaPropietariIMode(int fd, const struct stat& vell)
{
    struct stat nou;
    if (fstat(fd, &nou) != 0)
        return false;
    if ((nou.st_uid != vell.st_uid || nou.st_gid != vell.st_gid) && fchown(fd, vell.st_uid, vell.st_gid) != 0)
        return false;
    return fchmod(fd, vell.st_mode & 07777) == 0;
}

// The old file's attributes in the user namespace (hidden, system, archive);
// what the file system does not keep is left out.
void CopiaAtributsUsuari(const Lloc& lloc, int desti)
{
    const std::string font = lloc.desti.CamiAccessible();
    const ssize_t mida = llistxattr(font.c_str(), nullptr, 0);
    if (mida <= 0)
        return;
    std::vector<char> noms(static_cast<size_t>(mida));
    const ssize_t n = llistxattr(font.c_str(), noms.data(), noms.size());
    for (ssize_t i = 0; i < n;) {
        const std::string nom(noms.data() + i);
        i += static_cast<ssize_t>(nom.size()) + 1;
        if (nom.rfind("user.", 0) != 0)
            continue;
        const ssize_t m = lgetxattr(font.c_str(), nom.c_str(), nullptr, 0);
        if (m < 0)
            continue;
        std::vector<char> valor(static_cast<size_t>(m) + 1);
        const ssize_t v = lgetxattr(font.c_str(), nom.c_str(), valor.data(), valor.size());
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

// --- The batch ----------------------------------------------------------------

// A new file written and closed, waiting for its name. Below a destination
// both names are bare names in the folder whose handle is held here. A batch
// holds thousands of these: only what differs from the folder is kept (the
// new file's name is the destination's with its random characters).
struct Pendent {
    std::string desti;  // links resolved
    std::string nom;    // as asked for, to name a failure; empty when the same path as desti
    dev_t dispositiu;
    std::shared_ptr<CarpetaDesti> carpeta;
    char lletres[LLETRES_PROVISIONAL];

    Pendent(const std::string& provisional, const std::string& desti_, const std::string& nom_, dev_t dispositiu_,
            std::shared_ptr<CarpetaDesti> carpeta_)
        : dispositiu(dispositiu_), carpeta(std::move(carpeta_))
    {
        desti = carpeta ? desti_.substr(desti_.rfind('/') + 1) : desti_;
        if (nom_ != CamiDesti())
            nom = nom_;
        provisional.copy(lletres, LLETRES_PROVISIONAL, provisional.size() - LLETRES_PROVISIONAL);
    }
    // The new file's name, as the *at calls take it, into nom_nou.
    void Provisional(std::string& nom_nou) const
    {
        nom_nou = BaseProvisional(desti);
        nom_nou.append(lletres, LLETRES_PROVISIONAL);
    }
    // The folder, and the Linux paths of the file and of the name asked for.
    std::string CamiCarpeta() const { return carpeta ? carpeta->cami : Carpeta(desti); }
    std::string CamiDesti() const
    {
        return carpeta ? (carpeta->cami == "/" ? "/" : carpeta->cami + "/") + desti : desti;
    }
    std::string Nom() const { return nom.empty() ? CamiDesti() : nom; }
};

// A file of the batch that did not take its name, and why (errno).
struct FallidaLot {
    std::string nom;
    int error;
};

// Waiting files are handed to a thread that gives them their names while the
// caller goes on, one part at a time: as soon as the part before has its
// names and this many wait, or, waiting for that part, past MAX_PENDENTS.
// Each costs some memory and, if the run is killed, leaves a new file
// behind; at most two parts are held at once.
constexpr size_t MIN_PENDENTS_DE_FONS = 1024;
constexpr size_t MAX_PENDENTS = 8192;
// A file this large waiting in a batch starts its writeback at once.
constexpr off_t MIDA_ESCRIPTURA_AVANCADA = 1 << 20;
// Past this many folders, their entries go to disk with one flush of the
// file system rather than one flush each.
constexpr size_t MAX_CARPETES_UNA_A_UNA = 8;
// Files go to the writers in bundles, so that handing them over costs
// little next to making them; past this many bundles not yet taken (what
// waits in memory) the caller waits.
constexpr size_t ENCARRECS_PER_FEIX = 32;
constexpr size_t MAX_FEIXOS_EN_CUA = 8;

// A new file that replaces none, for a writer thread to make.
struct Encarrec {
    Lloc lloc;        // links resolved
    std::string nom;  // as asked for
    dev_t dispositiu;
    std::function<bool(std::FILE*)> escriu;
};

// The writer threads of a batch and what they have made. Only they and the
// calling thread, under the mutex, touch it.
struct Escriptors {
    std::mutex mutex;
    std::condition_variable feina, espai, buit;
    std::deque<std::vector<Encarrec>> cua;
    // Bundles made, back to the caller, whose memory they hold: freed by the
    // thread that took it, it goes back without waiting on that thread's
    // allocator, and the caller fills them again.
    std::vector<std::vector<Encarrec>> tornats;
    size_t sense_acabar = 0;  // bundles in the queue or being written
    bool plegueu = false;
    std::vector<Pendent> fets;
    std::vector<FallidaLot> fallits;
    std::vector<std::thread> fils;
};

// Folder paths looked up by a part of a longer path, without a copy.
using ConjuntCarpetes = ConjuntTextos;

struct Publicacio;

struct EstatLot {
    int oberts = 0;
    bool registrat = false;
    std::vector<Pendent> pendents;
    std::unique_ptr<Escriptors> escriptors;
    std::vector<Encarrec> feix;  // not yet handed to the writers
    // Bundles back from the writers; emptied, to be filled again.
    std::vector<std::vector<Encarrec>> tornats, buits;
    size_t encarregats = 0;      // given to the writers since they last stopped
    // The folders with waiting files, and a hash of each waiting file's
    // folder and name in capitals: a name another call spells with other
    // capitals still finds its file (a hash that another name shares only
    // makes the batch confirm sooner).
    ConjuntCarpetes carpetes_pendents;
    std::unordered_set<size_t> noms_pendents;
    // A descriptor on each file system written, opened before its first new
    // file was: flushing through it reports every write-back error since.
    std::unordered_map<std::string, dev_t> dispositiu_carpeta;
    std::unordered_map<dev_t, int> descriptors;
    std::vector<FallidaLot> fallits;
    std::unique_ptr<Publicacio> publicant;
};

// Waiting files taking their names on a thread of their own. Its thread
// touches only pendents, descriptors (its own, closed when it is done),
// privat, fallits and acabada; the caller keeps the names, to wait for it
// before one is looked at.
struct Publicacio {
    std::vector<Pendent> pendents;
    std::unordered_map<dev_t, int> descriptors;
    std::string privat;
    std::vector<FallidaLot> fallits;
    ConjuntCarpetes carpetes_pendents;
    std::unordered_set<size_t> noms_pendents;
    std::atomic<bool> acabada{false};
    std::thread fil;
};

EstatLot Lot;

// The folder part of a path, as Carpeta gives it, without a copy.
std::string_view CarpetaDe(std::string_view cami)
{
    const size_t tall = cami.rfind('/');
    if (tall == std::string_view::npos)
        return ".";
    return tall == 0 ? std::string_view("/") : cami.substr(0, tall);
}

size_t HashPendent(std::string_view carpeta, std::string_view cami)
{
    const size_t tall = cami.rfind('/');
    const size_t h = std::hash<std::string_view>{}(carpeta);
    const std::string_view nom = tall == std::string_view::npos ? cami : cami.substr(tall + 1);
    const size_t n = HashNomFitxerUtf8(nom);
    return h ^ (n + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

void AnotaPendent(const std::string& cami)
{
    const std::string_view carpeta = CarpetaDe(cami);
    Lot.noms_pendents.insert(HashPendent(carpeta, cami));
    if (Lot.carpetes_pendents.find(carpeta) == Lot.carpetes_pendents.end())
        Lot.carpetes_pendents.emplace(carpeta);
}

bool EsPendentEn(const ConjuntCarpetes& carpetes, const std::unordered_set<size_t>& noms, const std::string& cami)
{
    if (carpetes.empty())
        return false;
    if (carpetes.find(std::string_view(cami)) != carpetes.end())
        return true;  // a folder with waiting files, which a listing would miss
    const std::string_view carpeta = CarpetaDe(cami);
    return carpetes.find(carpeta) != carpetes.end() && noms.count(HashPendent(carpeta, cami));
}

bool EsPendent(const std::string& cami)
{
    return EsPendentEn(Lot.carpetes_pendents, Lot.noms_pendents, cami) ||
           (Lot.publicant && EsPendentEn(Lot.publicant->carpetes_pendents, Lot.publicant->noms_pendents, cami));
}

void OblidaPendents()
{
    Lot.carpetes_pendents.clear();
    Lot.noms_pendents.clear();
}

// The file system of a folder, with its descriptor kept; false when the
// folder cannot be opened (its files are then replaced one by one).
bool DispositiuDeCarpeta(const std::string& carpeta, dev_t& dispositiu)
{
    if (const auto lloc = Lot.dispositiu_carpeta.find(carpeta); lloc != Lot.dispositiu_carpeta.end()) {
        dispositiu = lloc->second;
        return true;
    }
    const int fd = open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    dispositiu = st.st_dev;
    Lot.dispositiu_carpeta.emplace(carpeta, dispositiu);
    if (!Lot.descriptors.emplace(dispositiu, fd).second)
        close(fd);
    return true;
}

// The same for a file's place: below a destination, its folder's handle.
bool DispositiuDeLloc(const Lloc& lloc, dev_t& dispositiu)
{
    const std::shared_ptr<CarpetaDesti>& carpeta = lloc.desti.carpeta;
    if (!carpeta)
        return DispositiuDeCarpeta(Carpeta(lloc.cami), dispositiu);
    if (!carpeta->sincronitzable)
        return false;
    dispositiu = carpeta->dispositiu;
    if (Lot.dispositiu_carpeta.find(carpeta->cami) == Lot.dispositiu_carpeta.end())
        Lot.dispositiu_carpeta.emplace(carpeta->cami, dispositiu);
    if (!Lot.descriptors.count(dispositiu)) {
        const int fd = fcntl(carpeta->fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return false;
        Lot.descriptors.emplace(dispositiu, fd);
    }
    return true;
}

void TancaDescriptors()
{
    for (const auto& [dispositiu, fd] : Lot.descriptors)
        close(fd);
    Lot.descriptors.clear();
    Lot.dispositiu_carpeta.clear();
}

// Makes the files of one bundle at a time: each written and closed beside
// its place, or named among the failures.
void Treballa(Escriptors& e)
{
    // One stream buffer serves each file in turn.
    const auto bloc = std::make_unique_for_overwrite<char[]>(MIDA_BLOC_COPIA);
    std::unique_lock bloqueig(e.mutex);
    for (;;) {
        e.feina.wait(bloqueig, [&] { return e.plegueu || !e.cua.empty(); });
        if (e.cua.empty())
            return;
        std::vector<Encarrec> feix = std::move(e.cua.front());
        e.cua.pop_front();
        e.espai.notify_one();
        bloqueig.unlock();
        const int error = errno;
        std::vector<Pendent> fets;
        std::vector<FallidaLot> fallits;
        std::vector<std::string> noms;
        noms.reserve(feix.size());
        for (const Encarrec& encarrec : feix)
            noms.push_back(BaseProvisional(encarrec.lloc.cami));
        SorteijaNoms(noms);
        for (size_t i = 0; i < feix.size(); ++i) {
            Encarrec& encarrec = feix[i];
            FitxerProvisional nou;
            // A name taken meanwhile is drawn again.
            const bool fet = ObreAlCostat(nou, encarrec.lloc, std::move(noms[i]), false) ||
                             (errno == EEXIST && CreaAlCostat(nou, encarrec.lloc, false));
            if (fet && EscriuProvisional(nou, encarrec.escriu, bloc.get()) && nou.Tanca(false)) {
                fets.emplace_back(nou.nom, encarrec.lloc.cami, encarrec.nom, encarrec.dispositiu,
                                  std::move(nou.carpeta));
                nou.nom.clear();
            } else {
                fallits.push_back({std::move(encarrec.nom), errno});
            }
        }
        errno = error;
        bloqueig.lock();
        e.tornats.push_back(std::move(feix));
        std::move(fets.begin(), fets.end(), std::back_inserter(e.fets));
        std::move(fallits.begin(), fallits.end(), std::back_inserter(e.fallits));
        if (--e.sense_acabar == 0)
            e.buit.notify_all();
    }
}

// The bundle gathered so far to the writers, started with the first.
void DonaFeix()
{
    if (Lot.feix.empty())
        return;
    if (!Lot.escriptors)
        Lot.escriptors = std::make_unique<Escriptors>();
    Escriptors& e = *Lot.escriptors;
    std::unique_lock bloqueig(e.mutex);
    e.espai.wait(bloqueig, [&] { return e.cua.size() < MAX_FEIXOS_EN_CUA; });
    e.cua.push_back(std::move(Lot.feix));
    ++e.sense_acabar;
    Lot.tornats.swap(e.tornats);
    // One more thread while bundles outnumber them: a batch of a few files
    // starts one. Past a few, files made in the same folders only wait for
    // each other.
    static const size_t max_fils = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    const bool un_mes = e.fils.size() < max_fils && e.sense_acabar > e.fils.size();
    bloqueig.unlock();
    if (un_mes)
        e.fils.emplace_back(Treballa, std::ref(e));
    e.feina.notify_one();
    for (std::vector<Encarrec>& tornat : Lot.tornats) {
        tornat.clear();
        Lot.buits.push_back(std::move(tornat));
    }
    Lot.tornats.clear();
    Lot.feix.clear();
    if (!Lot.buits.empty()) {
        Lot.feix.swap(Lot.buits.back());
        Lot.buits.pop_back();
    }
    Lot.feix.reserve(ENCARRECS_PER_FEIX);
}

void Encarrega(Encarrec encarrec)
{
    Lot.feix.push_back(std::move(encarrec));
    ++Lot.encarregats;
    if (Lot.feix.size() >= ENCARRECS_PER_FEIX)
        DonaFeix();
}

// The writers finish what they were given (and stop, unless they are to go
// on); what they made waits with the rest, what failed is noted.
void AturaEscriptors(bool continuen = false)
{
    DonaFeix();
    Lot.encarregats = 0;
    if (!Lot.escriptors)
        return;
    Escriptors& e = *Lot.escriptors;
    {
        std::unique_lock bloqueig(e.mutex);
        e.buit.wait(bloqueig, [&] { return e.sense_acabar == 0; });
        e.plegueu = !continuen;
    }
    if (!continuen) {
        e.feina.notify_all();
        for (std::thread& fil : e.fils)
            fil.join();
    }
    // Moved whole where it can be: the two lists are never held side by side.
    if (Lot.pendents.empty())
        Lot.pendents.swap(e.fets);
    else
        std::move(e.fets.begin(), e.fets.end(), std::back_inserter(Lot.pendents));
    e.fets.clear();
    std::move(e.fallits.begin(), e.fallits.end(), std::back_inserter(Lot.fallits));
    e.fallits.clear();
    if (!continuen) {
        Lot.escriptors.reset();
        Lot.buits.clear();
    }
}

// Past this many waiting files in more than one folder, the folders' renames
// run on a few threads (those of one folder only wait for each other).
constexpr size_t MIN_PENDENTS_EN_PARALLEL = 256;
constexpr unsigned MAX_FILS_RENOMENA = 4;

// A folder the batch renamed files in, and its handle below a destination.
struct CarpetaRenomenada {
    std::string cami;
    std::shared_ptr<CarpetaDesti> carpeta;
    dev_t dispositiu;
};

// Gives each waiting file that is on disk (a_disc[i]) its name (fet[i]),
// removing the others (error[i] says why); the folders written, each once. A
// folder below a destination is first checked to be still the one its path
// reaches: one that has become a link, or another folder, takes none.
std::vector<CarpetaRenomenada> Renomena(const std::vector<Pendent>& pendents, const std::vector<char>& a_disc,
                                        std::vector<char>& fet, std::vector<int>& error)
{
    std::unordered_map<std::string, std::vector<size_t>> per_carpeta;
    for (size_t i = 0; i < pendents.size(); ++i)
        per_carpeta[pendents[i].CamiCarpeta()].push_back(i);
    std::vector<const std::vector<size_t>*> grups;
    for (const auto& [carpeta, indexs] : per_carpeta)
        grups.push_back(&indexs);
    std::atomic<size_t> seguent{0};
    const auto treballa = [&] {
        std::string provisional;
        for (size_t g; (g = seguent.fetch_add(1)) < grups.size();) {
            const CarpetaDesti* comprovada = nullptr;
            bool es_ella = true;
            for (const size_t i : *grups[g]) {
                const Pendent& p = pendents[i];
                if (p.carpeta && p.carpeta.get() != comprovada) {
                    es_ella = EsEncaraCarpetaDesti(*p.carpeta);
                    comprovada = p.carpeta.get();
                }
                const int dir = p.carpeta ? p.carpeta->fd : AT_FDCWD;
                const char* desti = p.desti.c_str();
                p.Provisional(provisional);
                if (!a_disc[i])
                    error[i] = EIO;
                else if (!es_ella)
                    error[i] = ELOOP;
                else
                    fet[i] = renameat(dir, provisional.c_str(), dir, desti) == 0;
                if (!fet[i]) {
                    if (error[i] == 0)
                        error[i] = errno;
                    unlinkat(dir, provisional.c_str(), 0);
                }
            }
        }
    };
    const int error_inicial = errno;
    std::vector<std::thread> fils;
    if (pendents.size() >= MIN_PENDENTS_EN_PARALLEL && grups.size() > 1) {
        const unsigned n = std::min({std::thread::hardware_concurrency(), MAX_FILS_RENOMENA,
                                     static_cast<unsigned>(grups.size())});
        try {
            for (unsigned k = 1; k < n; ++k)
                fils.emplace_back(treballa);
        } catch (const std::system_error&) {
            // Fewer threads: the others' share is taken below.
        }
    }
    treballa();
    for (std::thread& fil : fils)
        fil.join();
    errno = error_inicial;
    std::vector<CarpetaRenomenada> carpetes;
    for (const auto& [carpeta, indexs] : per_carpeta) {
        const auto renomenat = std::find_if(indexs.begin(), indexs.end(), [&](size_t i) { return fet[i] != 0; });
        if (renomenat != indexs.end())
            carpetes.push_back({carpeta, pendents[*renomenat].carpeta, pendents[*renomenat].dispositiu});
    }
    std::sort(carpetes.begin(), carpetes.end(),
              [](const CarpetaRenomenada& a, const CarpetaRenomenada& b) { return a.cami < b.cami; });
    return carpetes;
}

// Every waiting file to disk with one flush of each file system written,
// then the renames, then the folders' entries to disk: a name never reaches
// a file that is not yet on disk. descriptors: one on each file system of the
// files, opened before the first of them was written. privat: the process's
// private temporary folder, whose files take their names without a flush.
// Failures go to fallits.
void Publica(std::vector<Pendent>& pendents, const std::unordered_map<dev_t, int>& descriptors,
             const std::string& privat, std::vector<FallidaLot>& fallits)
{
    const int error = errno;
    // Files in the process's private temporary folder end with it (or are
    // removed after a crash): they take their names without a flush.
    if (!privat.empty()) {
        const auto es_privat = [&](const Pendent& p) {
            const std::string carpeta = p.CamiCarpeta();
            return carpeta.compare(0, privat.size(), privat) == 0 &&
                   (carpeta.size() == privat.size() || carpeta[privat.size()] == '/');
        };
        const auto primer_privat = std::stable_partition(pendents.begin(), pendents.end(),
                                                         [&](const Pendent& p) { return !es_privat(p); });
        if (primer_privat != pendents.end()) {
            std::vector<Pendent> privats(std::make_move_iterator(primer_privat),
                                         std::make_move_iterator(pendents.end()));
            pendents.erase(primer_privat, pendents.end());
            std::vector<char> fet(privats.size(), 0);
            std::vector<int> errors(privats.size(), 0);
            Renomena(privats, std::vector<char>(privats.size(), 1), fet, errors);
            for (size_t i = 0; i < privats.size(); ++i)
                if (!fet[i])
                    fallits.push_back({privats[i].Nom(), errors[i]});
        }
    }
    std::unordered_map<dev_t, bool> dispositius;
    for (const Pendent& p : pendents)
        if (!dispositius.count(p.dispositiu))
            dispositius[p.dispositiu] = syncfs(descriptors.at(p.dispositiu)) == 0;
    std::vector<char> a_disc(pendents.size(), 0);
    for (size_t i = 0; i < pendents.size(); ++i)
        a_disc[i] = dispositius.at(pendents[i].dispositiu);
    std::vector<char> fet(pendents.size(), 0);
    std::vector<int> errors(pendents.size(), 0);
    std::vector<CarpetaRenomenada> carpetes = Renomena(pendents, a_disc, fet, errors);
    for (size_t i = 0; i < pendents.size(); ++i)
        if (!fet[i])
            fallits.push_back({pendents[i].Nom(), errors[i]});
    if (carpetes.size() <= MAX_CARPETES_UNA_A_UNA) {
        for (const CarpetaRenomenada& c : carpetes)
            if (!SincronitzaCarpeta(c.carpeta, c.cami))
                fallits.push_back({c.cami, errno});
    } else {
        for (const auto& [dispositiu, bo] : dispositius)
            if (bo && syncfs(descriptors.at(dispositiu)) != 0)
                for (const CarpetaRenomenada& c : carpetes)
                    if (c.dispositiu == dispositiu)
                        fallits.push_back({c.cami, EIO});
    }
    // The folders held open go with the files that needed them.
    pendents.clear();
    errno = error;
}

// The part of the batch on its way to its names has taken them: what
// failed is noted with the rest.
void EsperaPublicacio()
{
    if (!Lot.publicant)
        return;
    Publicacio& p = *Lot.publicant;
    if (p.fil.joinable())
        p.fil.join();
    std::move(p.fallits.begin(), p.fallits.end(), std::back_inserter(Lot.fallits));
    Lot.publicant.reset();
}

// Every waiting file takes its name before the caller goes on.
void ConfirmaPendents()
{
    EsperaPublicacio();
    AturaEscriptors();
    OblidaPendents();
    if (Lot.pendents.empty())
        return;
    std::vector<Pendent> pendents = std::move(Lot.pendents);
    Lot.pendents.clear();
    Publica(pendents, Lot.descriptors, DonaDirectoriTemporalPrivatFet(), Lot.fallits);
    OblidaCarpetesDesti();
}

// The files waiting so far take their names on a thread of their own while
// the caller goes on (a name of theirs looked at waits for them). The next
// files are flushed through descriptors opened after their part was handed
// over, so that a write-back error this flush reports first is reported to
// their own flush too.
void PublicaDeFons()
{
    EsperaPublicacio();
    AturaEscriptors(true);
    if (Lot.pendents.empty()) {
        OblidaPendents();
        return;
    }
    auto p = std::make_unique<Publicacio>();
    p->pendents = std::move(Lot.pendents);
    Lot.pendents.clear();
    p->descriptors = std::move(Lot.descriptors);
    Lot.descriptors.clear();
    Lot.dispositiu_carpeta.clear();
    p->privat = DonaDirectoriTemporalPrivatFet();
    p->carpetes_pendents = std::move(Lot.carpetes_pendents);
    p->noms_pendents = std::move(Lot.noms_pendents);
    OblidaPendents();
    const auto publica = [](Publicacio& q) {
        Publica(q.pendents, q.descriptors, q.privat, q.fallits);
        for (const auto& [dispositiu, fd] : q.descriptors)
            close(fd);
        q.descriptors.clear();
        q.acabada.store(true, std::memory_order_release);
    };
    try {
        p->fil = std::thread(publica, std::ref(*p));
    } catch (const std::system_error&) {
        publica(*p);  // no thread: here, now
    }
    Lot.publicant = std::move(p);
}

// Hands the waiting files over when the time has come (above).
void PublicaSiCal()
{
    const size_t n = Lot.pendents.size() + Lot.encarregats;
    if (n >= MAX_PENDENTS ||
        (n >= MIN_PENDENTS_DE_FONS && (!Lot.publicant || Lot.publicant->acabada.load(std::memory_order_acquire))))
        PublicaDeFons();
}

bool LotObert() { return Lot.oberts > 0; }

// A child made by fork leaves its parent's waiting files alone and starts
// without a batch.
void OblidaLotAlFill()
{
    // The writer threads are not in the child, and their lock may be held.
    [[maybe_unused]] Escriptors* del_pare = Lot.escriptors.release();
    [[maybe_unused]] Publicacio* publicant = Lot.publicant.release();
    Lot.feix.clear();
    Lot.encarregats = 0;
    Lot.oberts = 0;
    Lot.pendents.clear();
    OblidaPendents();
    Lot.fallits.clear();
    TancaDescriptors();
    RetenCarpetesDesti(false);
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
// change too.
int ReescriuAlLloc(const Lloc& lloc, int error_germa, const std::function<bool(std::FILE*)>& escriu,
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
    const int desti = openat(lloc.Dir(), lloc.Nom(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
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

// de_fons, when given: a new file may be made by the batch's writers, and
// it says whether it was.
// absent: the caller has just seen that nothing stands at the name.
// segueix: a link at the name is followed (else it is replaced).
int Reemplaca(const std::string& nom_linux, std::function<bool(std::FILE*)> escriu, EstatFitxerPlataforma* estat_nou,
              bool en_lot, bool* de_fons = nullptr, bool absent = false, bool segueix = true)
{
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
    if (absent) {
        lloc.cami = nom_linux;
        if (TrobaLlocDesti(lloc.cami, lloc.desti) != 0)
            return -1;
    } else if (ResolEnllacos(nom_linux, segueix, lloc, existeix, vell) != 0) {
        return -1;
    }
    const std::string& cami = lloc.cami;
    // A new file still waiting for this name takes it first: the writer may
    // read it, and the old file's owner and mode are looked at below.
    if (LotObert() &&
        (ConfirmaReemplacamentsPendents(cami) || (cami != nom_linux && ConfirmaReemplacamentsPendents(nom_linux)))) {
        existeix = fstatat(lloc.Dir(), lloc.Nom(), &vell, AT_SYMLINK_NOFOLLOW) == 0;
        if (!existeix && errno != ENOENT)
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
        // Read-only is kept as Windows keeps it, whoever runs the program.
        if ((vell.st_mode & 0222) == 0) {
            errno = EACCES;
            return -1;
        }
        if (faccessat(lloc.Dir(), lloc.Nom(), W_OK, AT_EACCESS) != 0)
            return -1;
    }

    if (en_lot && de_fons && !existeix) {
        *de_fons = true;
        AnotaPendent(cami);
        if (cami != nom_linux)
            AnotaPendent(nom_linux);
        Encarrega({std::move(lloc), nom_linux, dispositiu, std::move(escriu)});
        PublicaSiCal();
        return 0;
    }

    FitxerProvisional nou;
    if (!CreaAlCostat(nou, lloc, existeix)) {
        const int error = errno;
        if (existeix && (error == EACCES || error == EPERM))
            return ReescriuAlLloc(lloc, error, escriu, estat_nou);
        return -1;
    }
    if (existeix) {
        if (!PosaPropietariIMode(nou.fd, vell)) {
            const int error = errno;
            nou.Descarta();
            return ReescriuAlLloc(lloc, error, escriu, estat_nou);
        }
        CopiaAtributsUsuari(lloc, nou.fd);
    }
    if (!EscriuProvisional(nou, escriu))
        return -1;
    // A large file waiting in a batch starts on its way to the disk now,
    // while the run goes on: the flush that publishes it then waits far less
    // (the installer's copy of itself is 4 MB). Only started, never waited
    // for: a failure is that flush's to tell. (The writer threads make only
    // small files: an extraction's and INI files.)
    if (en_lot && lseek(nou.fd, 0, SEEK_CUR) >= MIDA_ESCRIPTURA_AVANCADA)
        sync_file_range(nou.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    // Renames keep the inode, its size and its modification time.
    if (estat_nou && EstatBasicDescriptor(fileno(nou.f), *estat_nou) != 0)
        return -1;
    if (!nou.Tanca(!en_lot))
        return -1;
    if (en_lot) {
        AnotaPendent(cami);
        if (cami != nom_linux)
            AnotaPendent(nom_linux);
        Lot.pendents.emplace_back(nou.nom, cami, nom_linux, dispositiu, lloc.desti.carpeta);
        nou.nom.clear();
        PublicaSiCal();
        return 0;
    }
    // The folder written in must still be the one the name reaches.
    if (lloc.desti.carpeta && !EsEncaraCarpetaDesti(*lloc.desti.carpeta))
        return -1;
    if (renameat(nou.Dir(), nou.nom.c_str(), lloc.Dir(), lloc.Nom()) != 0)
        return -1;
    // The folder is not flushed: a crash may undo the rename, which leaves
    // the old file whole.
    nou.nom.clear();
    return 0;
}

}  // namespace

int ReemplacaFitxerLinux(const std::string& cami, const std::function<bool(std::FILE*)>& escriu)
{
    return Reemplaca(cami, escriu, nullptr, false);
}

LotReemplacaments::LotReemplacaments()
{
    if (Lot.oberts++ == 0) {
        Lot.fallits.clear();
        RetenCarpetesDesti(true);
    }
    if (!Lot.registrat) {
        Lot.registrat = true;
        pthread_atfork(nullptr, nullptr, OblidaLotAlFill);
        // Files written at exit (the INI cache's) go straight to their names.
        std::atexit([] {
            ConfirmaPendents();
            TancaDescriptors();
            RetenCarpetesDesti(false);
            Lot.oberts = 0;
        });
    }
}

LotReemplacaments::~LotReemplacaments()
{
    if (Lot.oberts > 0 && --Lot.oberts == 0) {
        ConfirmaPendents();
        TancaDescriptors();
        RetenCarpetesDesti(false);
    }
}

int LotReemplacaments::Tanca()
{
    ConfirmaPendents();
    return Lot.fallits.empty() ? 0 : -1;
}

std::vector<std::string> LotReemplacaments::Fallits() const
{
    std::vector<std::string> noms;
    for (const FallidaLot& f : Lot.fallits)
        noms.push_back(f.nom);
    return noms;
}

std::vector<std::pair<std::string, int>> LotReemplacaments::FallitsAmbError() const
{
    std::vector<std::pair<std::string, int>> r;
    for (const FallidaLot& f : Lot.fallits)
        r.emplace_back(f.nom, f.error);
    return r;
}

bool ConfirmaReemplacamentsPendents(const std::string& cami)
{
    if (!EsPendent(cami))
        return false;
    ConfirmaPendents();
    return true;
}

void ConfirmaTotsElsReemplacaments()
{
    if (LotObert())
        ConfirmaPendents();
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
    return cami.empty() ? -1 : Reemplaca(cami, escriu, nou, true, nullptr, !existeix);
}

int ReemplacaFitxerMapejat(const std::string& cami, const std::function<bool(std::FILE*)>& escriu)
{
    return Reemplaca(cami, escriu, nullptr, true, nullptr, false, false);
}

int ReemplacaFitxerMapejatDeFons(const std::string& cami, std::function<bool(std::FILE*)> escriu, bool absent)
{
    bool de_fons = false;
    return Reemplaca(cami, std::move(escriu), nullptr, true, &de_fons, absent, false);
}

int ReemplacaFitxerPotserDeFons(const std::string& nom, std::function<bool(std::FILE*)> escriu,
                                EstatFitxerPlataforma* nou, bool& de_fons)
{
    de_fons = false;
    bool existeix = false;
    const std::string cami = NomProgramaALinux(nom, existeix);
    return cami.empty() ? -1 : Reemplaca(cami, std::move(escriu), nou, true, &de_fons, !existeix);
}

int ReemplacaFitxer(const std::string& nom, std::string_view contingut, EstatFitxerPlataforma* nou)
{
    return ReemplacaFitxer(nom, EscriptorDe(contingut), nou);
}

bool EsFitxerProvisionalReemplacament(std::string_view nom)
{
    constexpr size_t COLA = MARCA_PROVISIONAL.size() + LLETRES_PROVISIONAL;
    return nom.size() > COLA && nom.substr(nom.size() - COLA, MARCA_PROVISIONAL.size()) == MARCA_PROVISIONAL;
}
