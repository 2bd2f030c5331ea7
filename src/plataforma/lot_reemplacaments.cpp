// The batch of replacements (LotReemplacaments, see fitxers.h) and its
// threads: the writers that make new files that replace none while the
// caller goes on, and the one that gives a part of the waiting files their
// names.
//
// While a batch is open, the new file is written and closed beside the old
// one and waits; the batch flushes the waiting files together (one flush of
// each file system, whose cost hardly grows with the files it carries), then
// renames them, then flushes their folders. Many waiting files do this in
// parts, each on a thread of its own while the caller writes the next.
// Waiting files in the process's private temporary folder take their names
// without a flush: nothing there outlives the process.
//
// A file that replaced none when it was written takes its name without
// replacing: one made there since (or in other capitals) is decided about
// again (PosaDecisioNomOcupat). A failure is kept with the caller's token
// for its file, so that it is named by it whatever its folder is called by
// then. A folder is checked to be still the destination's before its first
// rename and after its last.
//
// The batch (EstatLot) belongs to the outermost LotReemplacaments, and so
// do its threads: the writers stay until the batch's Tanca or its end, the
// thread giving names until the next part or a confirmation needs them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/cadenes.h"
#include "base/majuscules.h"
#include "plataforma/desti.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "plataforma/reemplacament_intern.h"
#include "plataforma/sistema.h"

namespace reemplacament {

// A new file written and closed, waiting for its name. Below a destination
// both names are bare names in the folder whose handle is held here. A batch
// holds thousands of these: only what differs from the folder is kept (the
// new file's name is the destination's with its random characters).
struct Pendent {
    std::string desti;  // links resolved
    std::string nom;    // as asked for, to name a failure; empty when the same path as desti
    dev_t dispositiu;
    std::shared_ptr<CarpetaDesti> carpeta;
    const void* entrada;  // the caller's token, to name a failure by
    bool lliure;          // it replaced none: its name is given without replacing
    char lletres[LLETRES_PROVISIONAL];

    Pendent(const std::string& provisional, const std::string& desti_, const std::string& nom_, dev_t dispositiu_,
            std::shared_ptr<CarpetaDesti> carpeta_, const void* entrada_, bool lliure_)
        : dispositiu(dispositiu_), carpeta(std::move(carpeta_)), entrada(entrada_), lliure(lliure_)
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
    const void* entrada = nullptr;
};

// A file given a token whose name was taken (in these or other capitals:
// existent) since it was found free: it waits, on disk, for the decision
// about the file there now.
struct Ocupat {
    Pendent pendent;
    std::string existent;  // as the *at calls take it
};

// Waiting files are handed to a thread that gives them their names while the
// caller goes on, one part at a time: as soon as the part before has its
// names and this many wait, or, waiting for that part, past MAX_PENDENTS.
// Each costs some memory and, if the run is killed, leaves a new file
// behind; at most two parts are held at once.
constexpr size_t MIN_PENDENTS_DE_FONS = 1024;
constexpr size_t MAX_PENDENTS = 8192;
// Past this many folders, their entries go to disk with one flush of the
// file system rather than one flush each.
constexpr size_t MAX_CARPETES_UNA_A_UNA = 8;
// Files go to the writers in bundles, so that handing them over costs
// little next to making them; past this many bundles not yet taken (what
// waits in memory) the caller waits.
constexpr size_t ENCARRECS_PER_FEIX = 32;
constexpr size_t MAX_FEIXOS_EN_CUA = 8;
// What the writers' bundles hold is bounded by bytes (see the class).
constexpr size_t MAX_BYTES_ESCRIPTORS = LotReemplacaments::MAX_BYTES_ESCRIPTORS;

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
    size_t bytes = 0;         // what their writers hold
    bool plegueu = false;
    std::vector<Pendent> fets;
    std::vector<FallidaLot> fallits;
    std::vector<std::thread> fils;
};

// Folder paths looked up by a part of a longer path, without a copy.
using ConjuntCarpetes = ConjuntTextos;

struct Publicacio;

// An open batch: its waiting files, its threads and what failed. The
// outermost LotReemplacaments owns it; a nested one joins it.
struct EstatLot {
    std::vector<Pendent> pendents;
    std::unique_ptr<Escriptors> escriptors;
    std::vector<Encarrec> feix;  // not yet handed to the writers
    size_t bytes_feix = 0;       // what its writers hold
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
    // Files whose name was taken since it was found free, and who decides
    // about them (PosaDecisioNomOcupat).
    std::vector<Ocupat> ocupats;
    std::function<bool(const void*)> decisio;
    const LotReemplacaments* amo_decisio = nullptr;

    void AnotaPendent(const std::string& cami);
    bool EsPendent(const std::string& cami);
    void OblidaPendents();
    bool DispositiuDeCarpeta(const std::string& carpeta, dev_t& dispositiu);
    bool DispositiuDeLloc(const Lloc& lloc, dev_t& dispositiu);
    void TancaDescriptors();
    void DonaFeix();
    void Encarrega(Encarrec encarrec);
    void AturaEscriptors(bool continuen);
    void EsperaPublicacio();
    // Every waiting file takes its name before the caller goes on; the
    // writers stop too when plegueu, else they wait for more.
    void ConfirmaPendents(bool plegueu);
    void ResolOcupats();
    void PublicaDeFons();
    void PublicaSiCal();
    void EsperaAlLot(FitxerProvisional& nou, const std::string& cami, const std::string& nom_linux, dev_t dispositiu,
                     const std::shared_ptr<CarpetaDesti>& carpeta, const void* entrada, bool lliure);
    void EncarregaAlLot(Encarrec encarrec);
    // Every waiting file to its name, every thread joined, the decisions
    // about taken names made: 0, or -1 when anything of the batch failed.
    int Tanca();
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
    bool decideix = false;
    std::vector<Ocupat> ocupats;
    ConjuntCarpetes carpetes_pendents;
    std::unordered_set<size_t> noms_pendents;
    std::atomic<bool> acabada{false};
    std::thread fil;
};

// The open batch, if any: the replacements of the process wait in it.
EstatLot* Obert = nullptr;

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

void EstatLot::AnotaPendent(const std::string& cami)
{
    const std::string_view carpeta = CarpetaDe(cami);
    noms_pendents.insert(HashPendent(carpeta, cami));
    if (carpetes_pendents.find(carpeta) == carpetes_pendents.end())
        carpetes_pendents.emplace(carpeta);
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

bool EstatLot::EsPendent(const std::string& cami)
{
    return EsPendentEn(carpetes_pendents, noms_pendents, cami) ||
           (publicant && EsPendentEn(publicant->carpetes_pendents, publicant->noms_pendents, cami));
}

void EstatLot::OblidaPendents()
{
    carpetes_pendents.clear();
    noms_pendents.clear();
}

// The file system of a folder, with its descriptor kept; false when the
// folder cannot be opened (its files are then replaced one by one).
bool EstatLot::DispositiuDeCarpeta(const std::string& carpeta, dev_t& dispositiu)
{
    if (const auto lloc = dispositiu_carpeta.find(carpeta); lloc != dispositiu_carpeta.end()) {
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
    dispositiu_carpeta.emplace(carpeta, dispositiu);
    if (!descriptors.emplace(dispositiu, fd).second)
        close(fd);
    return true;
}

// The same for a file's place: below a destination, its folder's handle.
bool EstatLot::DispositiuDeLloc(const Lloc& lloc, dev_t& dispositiu)
{
    const std::shared_ptr<CarpetaDesti>& carpeta = lloc.desti.carpeta;
    if (!carpeta)
        return DispositiuDeCarpeta(Carpeta(lloc.cami), dispositiu);
    if (!carpeta->sincronitzable)
        return false;
    dispositiu = carpeta->dispositiu;
    if (dispositiu_carpeta.find(carpeta->cami) == dispositiu_carpeta.end())
        dispositiu_carpeta.emplace(carpeta->cami, dispositiu);
    if (!descriptors.count(dispositiu)) {
        const int fd = fcntl(carpeta->fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return false;
        descriptors.emplace(dispositiu, fd);
    }
    return true;
}

void EstatLot::TancaDescriptors()
{
    for (const auto& [dispositiu, fd] : descriptors)
        close(fd);
    descriptors.clear();
    dispositiu_carpeta.clear();
}

// Makes the files of one bundle: each written and closed beside its place,
// or named among the failures. Lock held on entry and on return.
void FesFeix(Escriptors& e, std::unique_lock<std::mutex>& bloqueig, char* bloc)
{
    std::vector<Encarrec> feix = std::move(e.cua.front());
    e.cua.pop_front();
    e.espai.notify_one();
    bloqueig.unlock();
    const int error = errno;
    std::vector<Pendent> fets;
    std::vector<FallidaLot> fallits;
    std::vector<std::string> noms;
    std::vector<const Lloc*> llocs;
    noms.reserve(feix.size());
    llocs.reserve(feix.size());
    size_t bytes = 0;
    for (const Encarrec& encarrec : feix) {
        noms.push_back(BaseProvisional(encarrec.lloc.cami));
        llocs.push_back(&encarrec.lloc);
        bytes += encarrec.bytes;
    }
    SorteijaNoms(noms, llocs);
    for (size_t i = 0; i < feix.size(); ++i) {
        Encarrec& encarrec = feix[i];
        FitxerProvisional nou;
        // A name taken meanwhile is drawn again.
        const bool fet = ObreAlCostat(nou, encarrec.lloc, std::move(noms[i]), false) ||
                         (errno == EEXIST && CreaAlCostat(nou, encarrec.lloc, false));
        if (fet && EscriuProvisional(nou, encarrec.escriu, bloc) && nou.Tanca(false)) {
            fets.emplace_back(nou.nom, encarrec.lloc.cami, encarrec.nom, encarrec.dispositiu,
                              std::move(nou.carpeta), encarrec.entrada, true);
            nou.nom.clear();
        } else {
            fallits.push_back({std::move(encarrec.nom), errno, encarrec.entrada});
        }
        // What the writer holds goes now, not with the bundle's reuse.
        encarrec.escriu = nullptr;
    }
    errno = error;
    bloqueig.lock();
    e.tornats.push_back(std::move(feix));
    std::move(fets.begin(), fets.end(), std::back_inserter(e.fets));
    std::move(fallits.begin(), fallits.end(), std::back_inserter(e.fallits));
    e.bytes -= bytes;
    e.espai.notify_one();
    if (--e.sense_acabar == 0)
        e.buit.notify_all();
}

// A writer thread: one bundle at a time until told to stop.
void Treballa(Escriptors& e)
{
    // One stream buffer serves each file in turn.
    const auto bloc = std::make_unique_for_overwrite<char[]>(MIDA_BLOC_COPIA);
    std::unique_lock bloqueig(e.mutex);
    for (;;) {
        e.feina.wait(bloqueig, [&] { return e.plegueu || !e.cua.empty(); });
        if (e.cua.empty())
            return;
        FesFeix(e, bloqueig, bloc.get());
    }
}

// The bundle gathered so far to the writers, started with the first. Where
// no thread can be started and none runs, the bundle is made here.
void EstatLot::DonaFeix()
{
    if (feix.empty())
        return;
    if (!escriptors)
        escriptors = std::make_unique<Escriptors>();
    Escriptors& e = *escriptors;
    std::unique_lock bloqueig(e.mutex);
    const auto hi_cap = [&] {
        return e.cua.size() < MAX_FEIXOS_EN_CUA && (e.bytes == 0 || e.bytes + bytes_feix <= MAX_BYTES_ESCRIPTORS);
    };
    if (!hi_cap() && GanxosFitxers.EsperaEscriptors) {
        bloqueig.unlock();
        GanxosFitxers.EsperaEscriptors();
        bloqueig.lock();
    }
    e.espai.wait(bloqueig, hi_cap);
    e.bytes += bytes_feix;
    bytes_feix = 0;
    e.cua.push_back(std::move(feix));
    ++e.sense_acabar;
    tornats.swap(e.tornats);
    // One more thread while bundles outnumber them: a batch of a few files
    // starts one. Past a few, files made in the same folders only wait for
    // each other.
    static const size_t max_fils = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    const bool un_mes = e.fils.size() < max_fils && e.sense_acabar > e.fils.size();
    bloqueig.unlock();
    bool sense_fils = false;
    if (un_mes) {
        try {
            e.fils.emplace_back(Treballa, std::ref(e));
        } catch (const std::exception&) {  // not started (system_error) or no memory for it (bad_alloc)
            sense_fils = e.fils.empty();
        }
    }
    if (sense_fils) {
        // No thread to be had: the caller makes what waits, as a writer would.
        const auto bloc = std::make_unique_for_overwrite<char[]>(MIDA_BLOC_COPIA);
        bloqueig.lock();
        while (!e.cua.empty())
            FesFeix(e, bloqueig, bloc.get());
        bloqueig.unlock();
    } else {
        e.feina.notify_one();
    }
    for (std::vector<Encarrec>& tornat : tornats) {
        tornat.clear();
        buits.push_back(std::move(tornat));
    }
    tornats.clear();
    feix.clear();
    if (!buits.empty()) {
        feix.swap(buits.back());
        buits.pop_back();
    }
    feix.reserve(ENCARRECS_PER_FEIX);
}

void EstatLot::Encarrega(Encarrec encarrec)
{
    bytes_feix += encarrec.bytes;
    feix.push_back(std::move(encarrec));
    ++encarregats;
    if (feix.size() >= ENCARRECS_PER_FEIX)
        DonaFeix();
}

// The writers finish what they were given (and stop, unless they are to go
// on); what they made waits with the rest, what failed is noted.
void EstatLot::AturaEscriptors(bool continuen)
{
    DonaFeix();
    encarregats = 0;
    if (!escriptors)
        return;
    Escriptors& e = *escriptors;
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
    if (pendents.empty())
        pendents.swap(e.fets);
    else
        std::move(e.fets.begin(), e.fets.end(), std::back_inserter(pendents));
    e.fets.clear();
    std::move(e.fallits.begin(), e.fallits.end(), std::back_inserter(fallits));
    e.fallits.clear();
    if (!continuen) {
        escriptors.reset();
        buits.clear();
    }
}

// Past this many waiting files in more than one folder, the folders' renames
// run on a few threads (those of one folder only wait for each other).
constexpr size_t MIN_PENDENTS_EN_PARALLEL = 256;
constexpr unsigned MAX_FILS_RENOMENA = 4;

// A folder the batch renamed files in, and its handle below a destination;
// the files that took their names in it.
struct CarpetaRenomenada {
    std::string cami;
    std::shared_ptr<CarpetaDesti> carpeta;
    dev_t dispositiu;
    std::vector<size_t> fets;
};

void Pas(char pas, const std::string& cami)
{
    if (GanxosFitxers.PasPublicacio)
        GanxosFitxers.PasPublicacio(pas, cami);
}

// A new file given its name. Without replacing (lliure) when it replaced
// none: a file that has appeared at the name since gives EEXIST. A file
// system that refuses the flag gets a link, then the new file's name goes;
// one without links either, the rename as it is.
bool PosaNom(int dir, const char* provisional, const char* desti, bool lliure)
{
    if (!lliure)
        return renameat(dir, provisional, dir, desti) == 0;
    if (renameat2(dir, provisional, dir, desti, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    if (linkat(dir, provisional, dir, desti, 0) == 0) {
        unlinkat(dir, provisional, 0);
        return true;
    }
    if (errno == EEXIST)
        return false;
    return renameat(dir, provisional, dir, desti) == 0;
}

// The bare name of a waiting file's place.
std::string_view Fulla(const Pendent& p)
{
    const std::string_view desti = p.desti;
    return p.carpeta ? desti : desti.substr(desti.rfind('/') + 1);
}

// The names in a folder that the case-blind keys given match, by key: a
// file made since its name was found free, spelt in other capitals.
std::unordered_map<std::string, std::string> NomsSenseMajuscules(const Pendent& p,
                                                                 std::unordered_map<std::string, std::string> claus)
{
    const int fd = p.carpeta ? openat(p.carpeta->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : open(p.CamiCarpeta().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::unordered_map<std::string, std::string> trobats;
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0)
            close(fd);
        return trobats;
    }
    // Closed also when memory runs out half way through the listing.
    const std::unique_ptr<DIR, int (*)(DIR*)> tanca(d, closedir);
    // A folder may hold many names: only those whose case-blind hash is a
    // waiting file's get a key made.
    std::unordered_set<size_t> hashos;
    for (const auto& [clau, nom] : claus)
        hashos.insert(HashNomFitxerUtf8(nom));
    while (const dirent* e = readdir(d)) {
        const std::string_view nom = e->d_name;
        if (!hashos.count(HashNomFitxerUtf8(nom)) || nom == "." || nom == ".." || EsFitxerProvisionalReemplacament(nom))
            continue;
        std::string clau = ClauNomFitxerUtf8(nom);
        const auto lloc = claus.find(clau);
        if (lloc != claus.end() && lloc->second != nom)
            trobats.emplace(std::move(clau), nom);
    }
    return trobats;
}

// What Renomena did: the folders it gave names in, the files that failed
// (index, errno) and those whose name was taken since (index, the name there).
struct Renomenats {
    std::vector<CarpetaRenomenada> carpetes;
    std::vector<std::pair<size_t, int>> fallits;
    std::vector<std::pair<size_t, std::string>> ocupats;
};

// Gives each waiting file whose file system was flushed (dispositius, by
// device; null: all are on disk) its name, removing the others; the folders written,
// each once. A folder below a destination is checked to be still the one its
// path reaches before its first rename and after its last: one that has
// become a link, or another folder, takes none, and a file renamed into a
// folder moved away meanwhile is not in its place. A file given a token that
// replaced none and whose name was taken since is left for the decision
// about the file there (ocupats) when decideix, else fails with EEXIST; one
// without a token replaces what is there, as before.
Renomenats Renomena(const std::vector<Pendent>& pendents, const std::unordered_map<dev_t, bool>* dispositius,
                    bool decideix)
{
    Renomenats r;
    std::vector<std::pair<size_t, std::string>>& ocupats = r.ocupats;
    std::vector<char> a_disc(pendents.size(), 1), fet(pendents.size(), 0);
    std::vector<int> error(pendents.size(), 0);
    if (dispositius)
        for (size_t i = 0; i < pendents.size(); ++i)
            a_disc[i] = dispositius->at(pendents[i].dispositiu);
    std::unordered_map<std::string, std::vector<size_t>> per_carpeta;
    for (size_t i = 0; i < pendents.size(); ++i)
        per_carpeta[pendents[i].CamiCarpeta()].push_back(i);
    std::vector<const std::vector<size_t>*> grups;
    for (const auto& [carpeta, indexs] : per_carpeta)
        grups.push_back(&indexs);
    std::mutex mutex_ocupats;
    std::atomic<size_t> seguent{0};
    const auto treballa = [&] {
        std::string provisional;
        for (size_t g; (g = seguent.fetch_add(1)) < grups.size();) {
            const std::vector<size_t>& grup = *grups[g];
            // Files found free, by the key of their names in any capitals.
            std::unordered_map<std::string, std::string> claus;
            for (const size_t i : grup)
                if (pendents[i].lliure && a_disc[i])
                    claus.emplace(ClauNomFitxerUtf8(Fulla(pendents[i])), Fulla(pendents[i]));
            const std::unordered_map<std::string, std::string> altres =
                claus.empty() ? std::unordered_map<std::string, std::string>{}
                              : NomsSenseMajuscules(pendents[grup.front()], std::move(claus));
            const CarpetaDesti* comprovada = nullptr;
            bool es_ella = true;
            for (const size_t i : grup) {
                const Pendent& p = pendents[i];
                if (p.carpeta && p.carpeta.get() != comprovada) {
                    es_ella = EsEncaraCarpetaDesti(*p.carpeta);
                    comprovada = p.carpeta.get();
                }
                const int dir = p.carpeta ? p.carpeta->fd : AT_FDCWD;
                const char* desti = p.desti.c_str();
                p.Provisional(provisional);
                std::string existent;
                if (p.lliure && !altres.empty())
                    if (const auto lloc = altres.find(ClauNomFitxerUtf8(Fulla(p))); lloc != altres.end())
                        existent = p.carpeta ? lloc->second : Carpeta(p.desti) + "/" + lloc->second;
                if (!a_disc[i]) {
                    error[i] = EIO;
                } else if (!es_ella) {
                    error[i] = ELOOP;
                } else if (existent.empty()) {
                    fet[i] = PosaNom(dir, provisional.c_str(), desti, p.lliure);
                    if (!fet[i] && errno == EEXIST)
                        existent = p.desti;
                }
                if (!existent.empty() && !fet[i] && error[i] == 0) {
                    if (decideix && p.entrada) {
                        const std::lock_guard bloqueig(mutex_ocupats);
                        ocupats.emplace_back(i, std::move(existent));
                        continue;  // its new file waits for the decision
                    }
                    if (p.entrada)
                        error[i] = EEXIST;
                    else
                        fet[i] = renameat(dir, provisional.c_str(), dir, existent.c_str()) == 0;
                }
                if (fet[i]) {
                    Pas('r', p.CamiDesti());
                } else {
                    if (error[i] == 0)
                        error[i] = errno;
                    EliminaProvisional(dir, provisional.c_str());
                }
            }
            // Moved away while its files took their names: they are not in
            // the destination.
            if (comprovada && !EsEncaraCarpetaDesti(*comprovada))
                for (const size_t i : grup)
                    if (fet[i]) {
                        fet[i] = 0;
                        error[i] = ELOOP;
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
        } catch (const std::exception&) {  // system_error or bad_alloc
            // Fewer threads: the others' share is taken below.
        }
    }
    treballa();
    for (std::thread& fil : fils)
        fil.join();
    errno = error_inicial;
    for (size_t i = 0; i < pendents.size(); ++i)
        if (!fet[i] && error[i] != 0)
            r.fallits.emplace_back(i, error[i]);
    for (const auto& [carpeta, indexs] : per_carpeta) {
        std::vector<size_t> fets;
        std::copy_if(indexs.begin(), indexs.end(), std::back_inserter(fets), [&](size_t i) { return fet[i] != 0; });
        if (!fets.empty()) {
            const Pendent& p = pendents[fets.front()];
            r.carpetes.push_back({carpeta, p.carpeta, p.dispositiu, std::move(fets)});
        }
    }
    std::sort(r.carpetes.begin(), r.carpetes.end(),
              [](const CarpetaRenomenada& a, const CarpetaRenomenada& b) { return a.cami < b.cami; });
    return r;
}

// A folder's entries could not be flushed: the folder is named, and each
// file given a token that took its name in it (the name may not outlive a
// crash).
void FallidaCarpeta(const CarpetaRenomenada& c, const std::vector<Pendent>& pendents, int error,
                    std::vector<FallidaLot>& fallits)
{
    fallits.push_back({c.cami, error, nullptr});
    for (const size_t i : c.fets)
        if (pendents[i].entrada)
            fallits.push_back({pendents[i].Nom(), error, pendents[i].entrada});
}

// Every waiting file to disk with one flush of each file system written,
// then the renames, then the folders' entries to disk: a name never reaches
// a file that is not yet on disk. descriptors: one on each file system of the
// files, opened before the first of them was written. privat: the process's
// private temporary folder, whose files take their names without a flush.
// Failures go to fallits; files whose name was taken since, to ocupats when
// decideix.
void Publica(std::vector<Pendent>& pendents, const std::unordered_map<dev_t, int>& descriptors,
             const std::string& privat, std::vector<FallidaLot>& fallits, bool decideix, std::vector<Ocupat>& ocupats)
{
    const int error = errno;
    const auto anota_fallits = [&](const std::vector<Pendent>& llista, const Renomenats& fets) {
        for (const auto& [i, e] : fets.fallits)
            fallits.push_back({llista[i].Nom(), e, llista[i].entrada});
    };
    const auto aparta_ocupats = [&](std::vector<Pendent>& llista, Renomenats& fets) {
        for (auto& [i, existent] : fets.ocupats)
            ocupats.push_back({std::move(llista[i]), std::move(existent)});
    };
    // Files in the process's private temporary folder end with it (or are
    // removed after a crash): they take their names without a flush.
    if (!privat.empty()) {
        const auto es_privat = [&](const Pendent& p) { return EsCamiLinuxDins(p.CamiCarpeta(), privat); };
        const auto primer_privat = std::stable_partition(pendents.begin(), pendents.end(),
                                                         [&](const Pendent& p) { return !es_privat(p); });
        if (primer_privat != pendents.end()) {
            std::vector<Pendent> privats(std::make_move_iterator(primer_privat),
                                         std::make_move_iterator(pendents.end()));
            pendents.erase(primer_privat, pendents.end());
            Renomenats fets = Renomena(privats, nullptr, decideix);
            anota_fallits(privats, fets);
            aparta_ocupats(privats, fets);
        }
    }
    std::unordered_map<dev_t, bool> dispositius;
    for (const Pendent& p : pendents)
        if (!dispositius.count(p.dispositiu)) {
            Pas('s', p.CamiCarpeta());
            dispositius[p.dispositiu] = syncfs(descriptors.at(p.dispositiu)) == 0;
        }
    Renomenats fets = Renomena(pendents, &dispositius, decideix);
    anota_fallits(pendents, fets);
    const std::vector<CarpetaRenomenada>& carpetes = fets.carpetes;
    if (carpetes.size() <= MAX_CARPETES_UNA_A_UNA) {
        for (const CarpetaRenomenada& c : carpetes) {
            Pas('c', c.cami);
            if (!SincronitzaCarpeta(c.carpeta, c.cami))
                FallidaCarpeta(c, pendents, errno, fallits);
        }
    } else {
        for (const auto& [dispositiu, bo] : dispositius) {
            if (!bo)
                continue;
            for (const CarpetaRenomenada& c : carpetes)
                if (c.dispositiu == dispositiu)
                    Pas('c', c.cami);
            if (syncfs(descriptors.at(dispositiu)) != 0)
                for (const CarpetaRenomenada& c : carpetes)
                    if (c.dispositiu == dispositiu)
                        FallidaCarpeta(c, pendents, EIO, fallits);
        }
    }
    aparta_ocupats(pendents, fets);
    // The folders held open go with the files that needed them.
    pendents.clear();
    errno = error;
}

// The part of the batch on its way to its names has taken them: what
// failed is noted with the rest.
void EstatLot::EsperaPublicacio()
{
    if (!publicant)
        return;
    Publicacio& p = *publicant;
    if (p.fil.joinable())
        p.fil.join();
    std::move(p.fallits.begin(), p.fallits.end(), std::back_inserter(fallits));
    std::move(p.ocupats.begin(), p.ocupats.end(), std::back_inserter(ocupats));
    publicant.reset();
}

void EstatLot::ConfirmaPendents(bool plegueu)
{
    EsperaPublicacio();
    AturaEscriptors(!plegueu);
    OblidaPendents();
    if (pendents.empty())
        return;
    std::vector<Pendent> llista = std::move(pendents);
    pendents.clear();
    Publica(llista, descriptors, DonaDirectoriTemporalPrivatFet(), fallits, decisio != nullptr, ocupats);
    OblidaCarpetesDesti();
}

// Files whose name was taken since it was found free: the decision about
// the file there now, on the calling thread. Replaced, the new file takes
// the name as it is spelt there and the folder is flushed; kept, the new
// file goes (no failure). Without a decision, a failure (EEXIST).
void EstatLot::ResolOcupats()
{
    std::vector<Ocupat> llista = std::move(ocupats);
    ocupats.clear();
    std::string provisional;
    for (Ocupat& o : llista) {
        const Pendent& p = o.pendent;
        const int dir = p.carpeta ? p.carpeta->fd : AT_FDCWD;
        p.Provisional(provisional);
        int error = EEXIST;
        bool substitueix = false;
        if (decisio) {
            try {
                substitueix = decisio(p.entrada);
                error = 0;
            } catch (...) {
                error = ENOMEM;
            }
        }
        if (substitueix) {
            if (p.carpeta && !EsEncaraCarpetaDesti(*p.carpeta)) {
                error = ELOOP;
            } else if (renameat(dir, provisional.c_str(), dir, o.existent.c_str()) != 0) {
                error = errno;
            } else {
                Pas('r', p.CamiDesti());
                Pas('c', p.CamiCarpeta());
                if (SincronitzaCarpeta(p.carpeta, p.CamiCarpeta()))
                    continue;
                error = errno;
                provisional.clear();  // renamed: nothing to remove
            }
        }
        if (!provisional.empty())
            EliminaProvisional(dir, provisional.c_str());
        if (error != 0)
            fallits.push_back({p.Nom(), error, p.entrada});
    }
}

// The files waiting so far take their names on a thread of their own while
// the caller goes on (a name of theirs looked at waits for them). The next
// files are flushed through descriptors opened after their part was handed
// over, so that a write-back error this flush reports first is reported to
// their own flush too.
void EstatLot::PublicaDeFons()
{
    EsperaPublicacio();
    AturaEscriptors(true);
    if (pendents.empty()) {
        OblidaPendents();
        return;
    }
    auto p = std::make_unique<Publicacio>();
    p->pendents = std::move(pendents);
    pendents.clear();
    p->descriptors = std::move(descriptors);
    descriptors.clear();
    dispositiu_carpeta.clear();
    p->privat = DonaDirectoriTemporalPrivatFet();
    p->decideix = decisio != nullptr;
    p->carpetes_pendents = std::move(carpetes_pendents);
    p->noms_pendents = std::move(noms_pendents);
    OblidaPendents();
    const auto publica = [](Publicacio& q) {
        Publica(q.pendents, q.descriptors, q.privat, q.fallits, q.decideix, q.ocupats);
        for (const auto& [dispositiu, fd] : q.descriptors)
            close(fd);
        q.descriptors.clear();
        q.acabada.store(true, std::memory_order_release);
    };
    try {
        p->fil = std::thread(publica, std::ref(*p));
    } catch (const std::exception&) {  // system_error or bad_alloc
        publica(*p);  // no thread: here, now
    }
    publicant = std::move(p);
}

// Hands the waiting files over when the time has come (above).
void EstatLot::PublicaSiCal()
{
    const size_t n = pendents.size() + encarregats;
    if (n >= MAX_PENDENTS ||
        (n >= MIN_PENDENTS_DE_FONS && (!publicant || publicant->acabada.load(std::memory_order_acquire))))
        PublicaDeFons();
}

void EstatLot::EsperaAlLot(FitxerProvisional& nou, const std::string& cami, const std::string& nom_linux,
                           dev_t dispositiu, const std::shared_ptr<CarpetaDesti>& carpeta, const void* entrada,
                           bool lliure)
{
    AnotaPendent(cami);
    if (cami != nom_linux)
        AnotaPendent(nom_linux);
    pendents.emplace_back(nou.nom, cami, nom_linux, dispositiu, carpeta, entrada, lliure);
    nou.nom.clear();
    PublicaSiCal();
}

void EstatLot::EncarregaAlLot(Encarrec encarrec)
{
    AnotaPendent(encarrec.lloc.cami);
    if (encarrec.lloc.cami != encarrec.nom)
        AnotaPendent(encarrec.nom);
    Encarrega(std::move(encarrec));
    PublicaSiCal();
}

int EstatLot::Tanca()
{
    ConfirmaPendents(true);
    ResolOcupats();
    return fallits.empty() ? 0 : -1;
}

bool LotObert() { return Obert != nullptr; }
void ConfirmaPendents() { Obert->ConfirmaPendents(false); }
bool DispositiuDeLloc(const Lloc& lloc, dev_t& dispositiu) { return Obert->DispositiuDeLloc(lloc, dispositiu); }
void EsperaAlLot(FitxerProvisional& nou, const std::string& cami, const std::string& nom_linux, dev_t dispositiu,
                 const std::shared_ptr<CarpetaDesti>& carpeta, const void* entrada, bool lliure)
{
    Obert->EsperaAlLot(nou, cami, nom_linux, dispositiu, carpeta, entrada, lliure);
}
void EncarregaAlLot(Encarrec encarrec) { Obert->EncarregaAlLot(std::move(encarrec)); }

}  // namespace reemplacament

using namespace reemplacament;

LotReemplacaments::LotReemplacaments()
{
    if (!Obert) {
        propi_ = std::make_unique<EstatLot>();
        Obert = propi_.get();
        RetenCarpetesDesti(true);
    }
    estat_ = Obert;
}

LotReemplacaments::~LotReemplacaments()
{
    if (estat_->amo_decisio == this) {
        estat_->decisio = nullptr;
        estat_->amo_decisio = nullptr;
    }
    if (propi_) {
        propi_->Tanca();
        propi_->TancaDescriptors();
        RetenCarpetesDesti(false);
        Obert = nullptr;
    }
}

int LotReemplacaments::Tanca() { return estat_->Tanca(); }

void LotReemplacaments::PosaDecisioNomOcupat(std::function<bool(const void* entrada)> decisio)
{
    estat_->decisio = std::move(decisio);
    estat_->amo_decisio = estat_->decisio ? this : nullptr;
}

size_t LotReemplacaments::BytesEscriptors()
{
    Escriptors* e = Obert ? Obert->escriptors.get() : nullptr;
    if (!e)
        return 0;
    std::lock_guard bloqueig(e->mutex);
    return e->bytes;
}

std::vector<LotReemplacaments::FallidaEntrada> LotReemplacaments::PrenFallitsEntrades()
{
    std::vector<FallidaLot>& fallits = estat_->fallits;
    std::vector<FallidaEntrada> r;
    const auto resta =
        std::stable_partition(fallits.begin(), fallits.end(), [](const FallidaLot& f) { return f.entrada == nullptr; });
    for (auto f = resta; f != fallits.end(); ++f)
        r.push_back({f->entrada, std::move(f->nom), f->error});
    fallits.erase(resta, fallits.end());
    return r;
}

std::vector<std::string> LotReemplacaments::Fallits() const
{
    std::vector<std::string> noms;
    for (const FallidaLot& f : estat_->fallits)
        noms.push_back(f.nom);
    return noms;
}

std::vector<std::pair<std::string, int>> LotReemplacaments::FallitsAmbError() const
{
    std::vector<std::pair<std::string, int>> r;
    for (const FallidaLot& f : estat_->fallits)
        r.emplace_back(f.nom, f.error);
    return r;
}

bool ConfirmaReemplacamentsPendents(const std::string& cami)
{
    if (!Obert || !Obert->EsPendent(cami))
        return false;
    Obert->ConfirmaPendents(false);
    return true;
}

void ConfirmaTotsElsReemplacaments()
{
    if (Obert)
        Obert->ConfirmaPendents(false);
}
