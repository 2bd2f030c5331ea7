#include "inst_vxr/execucio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "general/cami.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "missatges/inst_vx5.h"
#include "general/text.h"
#include "inst_vxr/configuracio.h"
#include "plataforma/biblioteca_zlib.h"
#include "plataforma/bloqueig.h"
#include "plataforma/desti.h"
#include "plataforma/entorn.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

namespace {

constexpr const char* NOM_DIARI = "inst_vx5.diari";
constexpr const char* NOM_BLOQUEIG = "inst_vx5.bloqueig";
// How long a run waits for a lock another run holds before it ends saying so.
constexpr std::chrono::milliseconds ESPERA_BLOQUEIG{2000};
constexpr size_t MAX_FALLIDES_MOSTRADES = 20;
// A journal holds a line for each new file of its run, of a few hundred
// bytes at most: one larger than this (hundreds of thousands of files) is
// taken as damaged, and never read into memory.
constexpr off_t MIDA_MAXIMA_DIARI = off_t{64} << 20;
// The lines of a journal passed over that the log names one by one.
constexpr size_t MAX_AVISOS_DIARI = 20;
// A parameter file is a few kilobytes: one larger than this is never read to
// be told by its bytes (a file to be copied there is then not noted, and a
// file there is not taken for the run's).
constexpr off_t MIDA_MAXIMA_PARAMETRES = off_t{16} << 20;

struct EstatExecucioT {
    BloqueigFitxer bloqueig;                      // the system root's
    std::vector<BloqueigFitxer> bloqueigs_desti;  // the destination folders'
    std::vector<std::pair<dev_t, ino_t>> carpetes_desti;  // and those folders
    // The lock file (a Linux path) that another process held, and that process (0 unknown).
    std::string bloqueig_ocupat;
    pid_t titular_ocupat = 0;
    // The recovery kept lines of the journal for a later run: it stays.
    bool diari_conservat = false;
    int carpeta_diari = -1;  // the system root, where the journal lies
    int diari = -1;     // the journal, open for appending while the run lasts
    std::string cami_diari;
    std::string diari_enllac;  // a journal found to be a link
    std::vector<std::pair<TipusFallida, std::string>> fallides;
    // The places whose line is on disk, and the private folder, which the
    // recovery removes whole. The platform tells of places with its names'
    // lock held; the run itself tells of a parameter file's destination.
    std::mutex mutex_llocs;
    std::vector<std::pair<std::string, bool>> llocs;
    std::string temporal;
    // What the recovery passed over, for the log once the catalogue is open:
    // a message and its texts.
    std::vector<std::tuple<uint16_t, std::string, std::string>> avisos;
    size_t avisos_amagats = 0;
    // The parameter file (a Linux path) whose back-up the journal names, ""
    // none: what the run leaves at its name is noted by its identity.
    std::string parametres_pendents;
};
EstatExecucioT EstatExecucio;

volatile std::sig_atomic_t SenyalsRebuts = 0;
volatile std::sig_atomic_t PrimerSenyal = 0;
// The run has seen the signal and is ending: the clean-up runs.
volatile std::sig_atomic_t NetejaComencada = 0;
// How long a signalled run may take to end as Cancel does before it is ended
// as the signal itself would end it.
constexpr unsigned SEGONS_PER_ACABAR = 5;

std::string CamiDiari() { return DonaArrelSistema() + "/" + NOM_DIARI; }

// One write a note: a run killed at any moment leaves whole lines.
void Anota(const std::string& clau, const std::string& valor)
{
    if (EstatExecucio.diari < 0)
        return;
    const std::string linia = clau + "=" + valor + "\n";
    // A journal that cannot be written only costs the next run its clean-up.
    [[maybe_unused]] const ssize_t escrit = write(EstatExecucio.diari, linia.data(), linia.size());
}

// An absolute Linux path as the run writes one: no empty, "." or ".."
// component, no separator at its end. Any other names another place than
// it spells, or climbs out of the one it seems to name.
bool EsCamiLinuxNormal(std::string_view cami)
{
    if (cami.empty() || cami[0] != '/' || cami.find('\0') != std::string_view::npos)
        return false;
    if (cami == "/")
        return true;
    for (size_t inici = 1;;) {
        const size_t final = std::min(cami.find('/', inici), cami.size());
        const std::string_view component = cami.substr(inici, final - inici);
        if (component.empty() || component == "." || component == "..")
            return false;
        if (final == cami.size())
            return true;
        inici = final + 1;
    }
}

// A token as the platform draws one.
bool EsTestimoni(std::string_view testimoni)
{
    return testimoni.size() == TestimoniProvisionals().size() &&
           std::all_of(testimoni.begin(), testimoni.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

std::string CarpetaDe(const std::string& cami)
{
    const size_t tall = cami.rfind('/');
    return tall == 0 ? "/" : cami.substr(0, tall);
}

// What became of a new file a journal names: removed (or gone already),
// still there (its folder refused), or not the run's to remove (no regular
// file of the journal's user; never followed through a link).
enum class Provisional { Esborrat, Queda, Alie };

Provisional EsborraProvisional(const std::string& cami, uid_t propietari)
{
    const int carpeta = open(CarpetaDe(cami).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (carpeta < 0)
        return Provisional::Esborrat;
    const std::string nom = cami.substr(cami.rfind('/') + 1);
    struct stat st {};
    Provisional r = Provisional::Esborrat;
    if (fstatat(carpeta, nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        r = Provisional::Esborrat;
    else if (!S_ISREG(st.st_mode) || st.st_uid != propietari)
        r = Provisional::Alie;
    else if (unlinkat(carpeta, nom.c_str(), 0) != 0 && errno != ENOENT)
        r = Provisional::Queda;
    close(carpeta);
    return r;
}

void AnotaProvisional(const std::string& cami) { Anota("provisional", cami); }

// Where new files are about to be made: the place's line reaches the disk
// before any of them can, so that the next run finds them by this run's
// token whatever the file system kept.
void AnotaLloc(const std::string& carpeta, bool arbre)
{
    const std::lock_guard bloqueig(EstatExecucio.mutex_llocs);
    if (EstatExecucio.diari < 0 || (!EstatExecucio.temporal.empty() && EsCamiLinuxDins(carpeta, EstatExecucio.temporal)))
        return;
    for (const auto& [lloc, es_arbre] : EstatExecucio.llocs)
        if (es_arbre ? EsCamiLinuxDins(carpeta, lloc) : carpeta == lloc)
            return;
    Anota(arbre ? "arbre" : "carpeta", carpeta);
    fdatasync(EstatExecucio.diari);
    EstatExecucio.llocs.emplace_back(carpeta, arbre);
}

// A writer's names in one write, whole lines all.
void AnotaProvisionals(const std::vector<std::string>& camins)
{
    if (EstatExecucio.diari < 0)
        return;
    std::string linies;
    for (const std::string& cami : camins)
        linies.append("provisional=").append(cami).append("\n");
    [[maybe_unused]] const ssize_t escrit = write(EstatExecucio.diari, linies.data(), linies.size());
}

// A journal's text through its descriptor, from its start, never past the
// cap; false when it is larger or cannot be read.
bool LlegeixDiari(int fd, std::string& text)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size > MIDA_MAXIMA_DIARI)
        return false;
    // A failed read reads as what was read before it, as a cut journal does.
    LlegeixDescriptor(fd, st.st_size, text);
    return true;
}

// The new files of this run's own journal, and whether any is still there
// (each removed first where it can be).
bool QuedenProvisionals(const std::string& text)
{
    bool queden = false;
    for (size_t inici = 0, final; (final = text.find('\n', inici)) != std::string::npos; inici = final + 1) {
        const std::string_view linia(text.data() + inici, final - inici);
        if (!linia.starts_with("provisional="))
            continue;
        const std::string cami(linia.substr(linia.find('=') + 1));
        queden = (EsCamiLinuxNormal(cami) && EsborraProvisional(cami, geteuid()) == Provisional::Queda) || queden;
    }
    return queden;
}

// What the log is to say of a journal, once the catalogue can give it.
void Avisa(uint16_t missatge, const std::string& text, const std::string& text2 = "")
{
    if (EstatExecucio.avisos.size() < MAX_AVISOS_DIARI)
        EstatExecucio.avisos.emplace_back(missatge, text, text2);
    else
        ++EstatExecucio.avisos_amagats;
}

// What the journal opened at a run's beginning is: one the recovery may
// follow, its text read (0); one that cannot be looked at (1); or one it
// must not follow (-1: not the run's user's nor root's, open to other users,
// in a folder other users may write, larger than a journal can be, or no
// regular file), named for the log.
int ComprovaDiari(int carpeta, int fd, std::string& text)
{
    struct stat st {}, sc {};
    if (fstat(fd, &st) != 0 || fstat(carpeta, &sc) != 0)
        return 1;
    const std::string nom = NomLinuxAPrograma(CamiDiari());
    auto fiable = [](uid_t uid) { return uid == geteuid() || uid == 0; };
    // Only the run's user, or root, can have written a journal that is theirs,
    // private, in a folder no other user can write: anyone else may have
    // planted it to have a root run remove or replace files of theirs choosing.
    if (S_ISREG(st.st_mode) &&
        (!fiable(st.st_uid) || (st.st_mode & 077) != 0 || !fiable(sc.st_uid) || EscrivibleAltri(sc, carpeta))) {
        Avisa(msg::Diari_no_fiable_s, nom);
        return -1;
    }
    if (!S_ISREG(st.st_mode) || !LlegeixDiari(fd, text)) {
        Avisa(msg::Diari_malmes_s, nom);
        return -1;
    }
    return 0;
}

// How deep BuidaCarpeta goes: deeper than any folder the run makes, and far
// from what the stack holds.
constexpr unsigned MAX_PROFUNDITAT_BUIDADA = 128;

// Empties a folder through its handle (closed here): every entry goes, no
// link is followed, no other file system entered. True when it is empty; a
// tree deeper than the bound stays.
bool BuidaCarpeta(int fd, dev_t dispositiu, unsigned profunditat = 0)
{
    if (profunditat >= MAX_PROFUNDITAT_BUIDADA) {
        close(fd);
        return false;
    }
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return false;
    }
    bool buida = true;
    while (const dirent* e = readdir(d)) {
        const std::string_view nom = e->d_name;
        if (nom == "." || nom == "..")
            continue;
        struct stat st {};
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
            buida = false;
        } else if (!S_ISDIR(st.st_mode)) {
            buida = unlinkat(dirfd(d), e->d_name, 0) == 0 && buida;
        } else {
            const int filla = st.st_dev == dispositiu
                                  ? openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                  : -1;
            buida = filla >= 0 && BuidaCarpeta(filla, dispositiu, profunditat + 1) && unlinkat(dirfd(d), e->d_name, AT_REMOVEDIR) == 0 &&
                    buida;
        }
    }
    closedir(d);
    return buida;
}

// A dead run's private temporary folder, whole: only a folder of the name
// the platform gives one ("orvalis-" and letters), itself no link, private
// to the journal's user. False when something else stands there.
bool EsborraCarpetaPrivada(const std::string& cami, uid_t propietari)
{
    const std::string nom = cami.substr(cami.rfind('/') + 1);
    constexpr std::string_view PREFIX = "orvalis-";
    if (!nom.starts_with(PREFIX) || nom.size() == PREFIX.size() ||
        !std::all_of(nom.begin() + PREFIX.size(), nom.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        return false;
    if (cami == DonaDirectoriTemporalPrivatFet())
        return true;
    const int pare = open(CarpetaDe(cami).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pare < 0)
        return errno == ENOENT;
    bool bo = true;
    const int fd = openat(pare, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        bo = errno == ENOENT;
    } else if (fstat(fd, &st) != 0 || st.st_uid != propietari || (st.st_mode & 077) != 0) {
        close(fd);
        bo = false;
    } else if (BuidaCarpeta(fd, st.st_dev)) {
        unlinkat(pare, nom.c_str(), AT_REMOVEDIR);
    }
    close(pare);
    return bo;
}

// A line of a journal passed over, named for the log (a Linux path shown in
// the program's code page).
void PassaPerAlt(const std::string& clau, const std::string& valor)
{
    Avisa(msg::Linia_diari_passada_s_s, NomLinuxAPrograma(CamiDiari()),
          clau + "=" + (clau == "parametres" ? valor : Utf8ACp1252(valor)));
}

// A file's identity as the journal notes it: device, inode, size and write
// time, then its change time, or "- -" where the rename that sets a file
// aside is still to change it. Every field a run that did not make the file
// could not give another file (the inode reused, the size and the write
// time set again), the change time least of all.
std::string IdentitatFitxer(const struct stat& st, bool amb_canvi)
{
    std::string r = std::to_string(static_cast<unsigned long long>(st.st_dev)) + " " +
                    std::to_string(static_cast<unsigned long long>(st.st_ino)) + " " +
                    std::to_string(static_cast<long long>(st.st_size)) + " " +
                    std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + " " + std::to_string(st.st_mtim.tv_nsec);
    if (!amb_canvi)
        return r + " - -";
    return r + " " + std::to_string(static_cast<long long>(st.st_ctim.tv_sec)) + " " + std::to_string(st.st_ctim.tv_nsec);
}

// Whether a file is the one an identity the journal noted names: every field
// it gives, the change time when it gives one.
bool TeIdentitat(const struct stat& st, const std::string& anotada)
{
    return anotada == IdentitatFitxer(st, true) || anotada == IdentitatFitxer(st, false);
}

// The identity of what stands at a Linux path, not followed; "" nothing.
std::string IdentitatCami(const std::string& cami, bool amb_canvi)
{
    struct stat st {};
    return lstat(cami.c_str(), &st) == 0 ? IdentitatFitxer(st, amb_canvi) : std::string();
}

// The CRC-32 of bytes, as a package gives its entries'; none without zlib.
std::optional<uint32_t> Crc32(std::string_view bytes)
{
    const FuncionsZlib* z = BibliotecaZlib();
    if (!z)
        return std::nullopt;
    uLong crc = z->crc32(0, Z_NULL, 0);
    for (size_t fet = 0; fet < bytes.size();) {
        const uInt n = static_cast<uInt>(std::min<size_t>(bytes.size() - fet, size_t{1} << 30));
        crc = z->crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + fet), n);
        fet += n;
    }
    return static_cast<uint32_t>(crc);
}

// Bytes as the journal notes them: their size and CRC-32.
std::string TextContingut(uint64_t mida, uint32_t crc)
{
    return FormataCadena("%llu %08lx", static_cast<unsigned long long>(mida), static_cast<unsigned long>(crc));
}

// Whether the file found at a Linux path (st, not followed) holds bytes the
// journal noted: read through a descriptor of that same file, never further
// than its size.
bool TeContingutAnotat(const std::string& cami, const struct stat& st, const std::vector<std::string>& continguts)
{
    const std::string prefix = std::to_string(static_cast<long long>(st.st_size)) + " ";
    if (!S_ISREG(st.st_mode) || st.st_size > MIDA_MAXIMA_PARAMETRES ||
        std::none_of(continguts.begin(), continguts.end(), [&](const std::string& c) { return c.starts_with(prefix); }))
        return false;
    const int fd = open(cami.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat obert {};
    std::string bytes;
    const bool llegit = fstat(fd, &obert) == 0 && obert.st_dev == st.st_dev && obert.st_ino == st.st_ino &&
                        S_ISREG(obert.st_mode) && LlegeixDescriptor(fd, obert.st_size, bytes) &&
                        static_cast<off_t>(bytes.size()) == obert.st_size;
    close(fd);
    const std::optional<uint32_t> crc = llegit ? Crc32(bytes) : std::nullopt;
    return crc && std::find(continguts.begin(), continguts.end(), TextContingut(bytes.size(), *crc)) != continguts.end();
}

// The back-up of a killed run's parameter file goes back to its name only
// when it is the file that run set aside (copia: its identity) and the name
// holds nothing, or a file that run left there: one it noted once there
// (deixats: its identity), or one of the bytes it noted before any could be
// there (continguts). A file written since (by the user, or by another run
// that installed into the folder) is newer than the back-up, and another
// back-up at its name is not the killed run's. Either way both stay as they
// are, the log says why.
enum class Restitucio { Feta, Res, NoFeta };

Restitucio RestauraParametres(const std::string& parametres, const std::string& copia_anotada,
                              const std::vector<std::string>& deixats, const std::vector<std::string>& continguts)
{
    std::string copia = parametres;
    CanviaExtensio(copia, "PAK");
    // The copy the run set aside is a regular file; a link or anything else
    // at either name is not the run's to move.
    if (ComprovaFitxerRegular(copia) != 0 || ComprovaFitxerRegular(parametres) < 0)
        return Restitucio::Res;
    struct stat st {};
    if (lstat(NomProgramaALinux(copia).c_str(), &st) != 0)
        return Restitucio::Res;
    if (copia_anotada.empty() || !TeIdentitat(st, copia_anotada)) {
        Avisa(msg::Copia_parametres_no_apartada_s_s, parametres, copia);
        return Restitucio::NoFeta;
    }
    const std::string cami_parametres = NomProgramaALinux(parametres);
    if (lstat(cami_parametres.c_str(), &st) == 0
            ? std::none_of(deixats.begin(), deixats.end(), [&](const std::string& d) { return TeIdentitat(st, d); }) &&
                  !TeContingutAnotat(cami_parametres, st, continguts)
            : errno != ENOENT) {
        Avisa(msg::Parametres_canviats_despres_interrupcio_s_s, parametres, copia);
        return Restitucio::NoFeta;
    }
    TreuAtributsFitxer(parametres);
    return CanviaNomFitxer(copia, parametres) == 0 ? Restitucio::Feta : Restitucio::Res;
}

extern "C" void AtenSenyal(int senyal)
{
    // A further signal (the shell's SIGHUP after the kernel's, a group's
    // Ctrl-C) finds the run ending already: it is not to cut short the
    // clean-up, which puts the parameter file back and removes what the run
    // made. Only SIGKILL stops that, and the journal then repairs it.
    if (SenyalsRebuts > 0)
        return;
    SenyalsRebuts = 1;
    // The run looks for the signal between its steps and ends as Cancel
    // does. A step that does not come back soon (a call that waits on what
    // another program holds, thousands of files still to publish) does not
    // keep it: the run is then ended as the signal ends a program, and what
    // it leaves the journal lets the next run undo.
    PrimerSenyal = senyal;
    alarm(SEGONS_PER_ACABAR);
}

extern "C" void AcabaSenseEsperar(int)
{
    // (The run saw the signal meanwhile: its clean-up goes on to its end.)
    if (NetejaComencada)
        return;
    const int senyal = PrimerSenyal != 0 ? static_cast<int>(PrimerSenyal) : SIGTERM;
    std::signal(senyal, SIG_DFL);
    std::raise(senyal);
}

// A lock another process holds past the wait, noted for the message that
// ends the run. 1.
int NotaBloqueigOcupat(const std::string& fitxer, const BloqueigFitxer& bloqueig)
{
    EstatExecucio.bloqueig_ocupat = fitxer;
    EstatExecucio.titular_ocupat = bloqueig.Titular();
    return 1;
}

bool AturaEsperaBloqueig() { return HiHaInterrupcio(); }

// The system root for a lock: the descriptor it has been held by since it
// was made (a copy, the caller's to close), whatever its name leads to now;
// by its name only where the run holds none.
int ObreArrelSistema()
{
    const std::string& arrel = DonaArrelSistema();
    const int tinguda = DonaDescriptorArrelSistema();
    return tinguda >= 0 ? fcntl(tinguda, F_DUPFD_CLOEXEC, 0) : open(arrel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Takes the lock of the folder at a Linux path, into bloqueig: 0 taken (or
// no folder, or no file to take it on), 1 another run holds it.
//
// Where the lock lies: one file for every run on that folder whatever its
// system root, in a folder no other user can write (else that user could
// hold it, or put another file in its place). A folder of the run's user
// that no other user can write (EscrivibleAltri: a group that only its
// owner holds is the owner's) holds its own lock file. Any other folder is
// locked by a file in the system root, named by the folder's device and
// inode: another user can write into that folder already, and runs of other
// system roots on it are not kept apart.
//
// A folder among tingudes (by device and inode) has its lock held by this
// run already: its lock file is not looked up again. identitat receives the
// folder's.
using IdentitatCarpeta = std::pair<dev_t, ino_t>;
int PrenBloqueigCarpeta(const std::string& cami, BloqueigFitxer& bloqueig,
                        const std::vector<IdentitatCarpeta>& tingudes = {}, IdentitatCarpeta* identitat = nullptr)
{
    // The folder its name reaches now, through no link the run may not
    // follow: a lock file is never made where another user's link leads.
    // Reached from its parent's handle: below the destination nothing is
    // opened by its path (unless the folder itself is a link).
    const size_t barra = cami.rfind('/');
    if (barra == std::string::npos || barra + 1 == cami.size())
        return 0;
    const int pare = ObreCarpetaSenseEnllacsAliens(barra == 0 ? "/" : cami.substr(0, barra));
    if (pare < 0)
        return 0;
    int fd = openat(pare, cami.c_str() + barra + 1, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(pare);
    // (O_NOFOLLOW|O_DIRECTORY on a link says ENOTDIR.)
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR))
        fd = ObreCarpetaSenseEnllacsAliens(cami, O_RDONLY | O_DIRECTORY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0)
            close(fd);
        return 0;
    }
    if (identitat)
        *identitat = {st.st_dev, st.st_ino};
    if (std::find(tingudes.begin(), tingudes.end(), IdentitatCarpeta{st.st_dev, st.st_ino}) != tingudes.end()) {
        close(fd);
        return 0;
    }
    int carpeta = fd;
    std::string nom = NOM_BLOQUEIG;
    std::string fitxer = cami + "/" + NOM_BLOQUEIG;
    if (st.st_uid != geteuid() || EscrivibleAltri(st, fd)) {
        close(fd);
        carpeta = ObreArrelSistema();
        if (carpeta < 0)
            return 0;
        nom = FormataCadena("inst_vx5.%lx.%lu.bloqueig", static_cast<unsigned long>(st.st_dev),
                            static_cast<unsigned long>(st.st_ino));
        fitxer = DonaArrelSistema() + "/" + nom;
    }
    const ResultatBloqueig r = bloqueig.Pren(carpeta, nom, ESPERA_BLOQUEIG, true, AturaEsperaBloqueig);
    close(carpeta);
    return r == ResultatBloqueig::Ocupat ? NotaBloqueigOcupat(fitxer, bloqueig) : 0;
}

}  // namespace

int PrenBloqueigInstalacio()
{
    if (EstatExecucio.bloqueig.Tingut())
        return 0;
    // A file in the system root, which no other user can write: a run that
    // is killed lets it go with its descriptors, one that ends removes it.
    const int carpeta = ObreArrelSistema();
    if (carpeta < 0)
        return 0;
    const ResultatBloqueig r =
        EstatExecucio.bloqueig.Pren(carpeta, NOM_BLOQUEIG, ESPERA_BLOQUEIG, true, AturaEsperaBloqueig);
    close(carpeta);
    if (r != ResultatBloqueig::Ocupat)
        return 0;
    return NotaBloqueigOcupat(DonaArrelSistema() + "/" + NOM_BLOQUEIG, EstatExecucio.bloqueig);
}

int PrenBloqueigDesti(const std::string& directori)
{
    // A folder this run holds already is known by its identity; one whose
    // lock file is another lock of the run's (the system root's) by that file.
    BloqueigFitxer bloqueig;
    IdentitatCarpeta identitat{};
    const int r =
        PrenBloqueigCarpeta(NomProgramaALinux(directori), bloqueig, EstatExecucio.carpetes_desti, &identitat);
    if (bloqueig.Tingut()) {
        EstatExecucio.bloqueigs_desti.push_back(std::move(bloqueig));
        EstatExecucio.carpetes_desti.push_back(identitat);
    }
    return r;
}

std::string NomBloqueig(const std::string& fitxer, pid_t titular)
{
    const std::string nom = NomLinuxAPrograma(fitxer);
    return titular > 0 ? FormataStb(msg::Fitxer_proces_s_ld, nom.c_str(), static_cast<long>(titular)) : nom;
}

std::string DescriuBloqueigOcupat()
{
    if (EstatExecucio.bloqueig_ocupat.empty())
        return "";
    return FormataStb(msg::Bloqueig_tingut_s,
                      NomBloqueig(EstatExecucio.bloqueig_ocupat, EstatExecucio.titular_ocupat).c_str());
}

void AlliberaBloqueigInstalacio()
{
    // The destinations' first: the system root's keeps a second run of it
    // out until this one has let go of everything.
    for (auto i = EstatExecucio.bloqueigs_desti.rbegin(); i != EstatExecucio.bloqueigs_desti.rend(); ++i)
        i->Allibera();
    EstatExecucio.bloqueigs_desti.clear();
    EstatExecucio.carpetes_desti.clear();
    EstatExecucio.bloqueig.Allibera();
}

static void AnotaTemporal(const std::string& cami)
{
    Anota("temporal", cami);
    EstatExecucio.temporal = cami;
}

void IniciaDiariExecucio()
{
    if (EstatExecucio.diari >= 0)
        return;
    EstatExecucio.cami_diari = CamiDiari();
    const int carpeta = open(DonaArrelSistema().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (carpeta < 0)
        return;
    // Private to the run's user: it names the run's token and its private
    // folder. What the recovery kept (new files it could not remove) stays in
    // it; anything else at the name is not this run's to write to.
    const int fd =
        openat(carpeta, NOM_DIARI, O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
        ((st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0)) {
        if (fd < 0 && errno == ELOOP)
            EstatExecucio.diari_enllac = EstatExecucio.cami_diari;
        if (fd >= 0)
            close(fd);
        close(carpeta);
        return;
    }
    EstatExecucio.diari = fd;
    EstatExecucio.carpeta_diari = carpeta;
    // The token goes first: every place noted after it is searched for it.
    Anota("testimoni", TestimoniProvisionals());
    // The private folder is named before it is made (unless something made
    // it already).
    if (!DonaDirectoriTemporalPrivatFet().empty()) {
        AnotaTemporal(DonaDirectoriTemporalPrivatFet());
    } else {
        GanxosFitxers.TemporalPrivat = AnotaTemporal;
        DonaDirectoriTemporalPrivat();
        GanxosFitxers.TemporalPrivat = nullptr;
    }
    fdatasync(EstatExecucio.diari);
    EstatExecucio.llocs.clear();
    GanxosFitxers.LlocProvisionals = AnotaLloc;
    GanxosFitxers.FitxerProvisional = AnotaProvisional;
    GanxosFitxers.FitxersProvisionals = AnotaProvisionals;
}

void AnotaCopiaParametresPendent(const std::string& parametres)
{
    // The destination it lies in is noted first: the next run puts back only
    // a parameter file inside a destination of its run.
    if (!parametres.empty() && EstatExecucio.diari >= 0) {
        LlocDesti lloc;
        const std::string cami = NomProgramaALinux(parametres);
        if (!cami.empty() && TrobaLlocDesti(cami, lloc) == 0 && lloc.carpeta)
            AnotaLloc(CamiDestiDe(*lloc.carpeta), true);
    }
    EstatExecucio.parametres_pendents.clear();
    if (parametres.empty() || EstatExecucio.diari < 0) {
        Anota("parametres", parametres);
        return;
    }
    // With the identity of the file about to be set aside, in one write: the
    // rename keeps all of it but the change time, noted once it is made.
    const std::string cami = NomProgramaALinux(parametres);
    EstatExecucio.parametres_pendents = cami;
    const std::string linies = "parametres=" + parametres + "\ncopia_parametres=" + IdentitatCami(cami, false) + "\n";
    [[maybe_unused]] const ssize_t escrit = write(EstatExecucio.diari, linies.data(), linies.size());
    // On disk before the rename can be: a power cut may keep the rename.
    fdatasync(EstatExecucio.diari);
}

void AnotaCopiaParametresApartada(const std::string& copia)
{
    if (EstatExecucio.parametres_pendents.empty())
        return;
    if (const std::string identitat = IdentitatCami(NomProgramaALinux(copia), true); !identitat.empty())
        Anota("copia_parametres", identitat);
}

void AnotaParametresDeixats()
{
    if (EstatExecucio.parametres_pendents.empty())
        return;
    if (const std::string identitat = IdentitatCami(EstatExecucio.parametres_pendents, true); !identitat.empty())
        Anota("parametres_deixat", identitat);
}

void AnotaContingutParametres(uint64_t mida, uint32_t crc)
{
    if (EstatExecucio.parametres_pendents.empty() || EstatExecucio.diari < 0)
        return;
    Anota("parametres_contingut", TextContingut(mida, crc));
    // A batch's flush of the destination may not reach the journal's disk.
    fdatasync(EstatExecucio.diari);
}

void AnotaFitxerCopiatAParametres(const std::string& font)
{
    if (EstatExecucio.parametres_pendents.empty() || EstatExecucio.diari < 0)
        return;
    // Unread, or too large, it is not noted: a file of its bytes there after a
    // kill is then taken for the user's, and both stay.
    if (const std::optional<std::string> bytes = LlegeixFitxerSencer(font, false, MIDA_MAXIMA_PARAMETRES))
        AnotaContingutParametres(*bytes);
}

void AnotaContingutParametres(std::string_view bytes)
{
    if (EstatExecucio.parametres_pendents.empty() || static_cast<uint64_t>(bytes.size()) > MIDA_MAXIMA_PARAMETRES)
        return;
    if (const std::optional<uint32_t> crc = Crc32(bytes))
        AnotaContingutParametres(bytes.size(), *crc);
}

void EsborraDiariExecucio() noexcept
{
    // Only the run that began the journal drops it: another run's stays.
    if (EstatExecucio.diari < 0)
        return;
    GanxosFitxers.LlocProvisionals = nullptr;
    GanxosFitxers.FitxerProvisional = nullptr;
    GanxosFitxers.FitxersProvisionals = nullptr;
    // A new file it names that is still there (a folder that refused its
    // removal) keeps the journal, for the next run's recovery. It is read
    // back through the descriptor that wrote it.
    bool queden = EstatExecucio.diari_conservat;
    if (!queden && QuedenFitxersProvisionals()) {
        try {
            std::string text;
            queden = !LlegeixDiari(EstatExecucio.diari, text) || QuedenProvisionals(text);
        } catch (...) {
            queden = true;
        }
    }
    close(EstatExecucio.diari);
    EstatExecucio.diari = -1;
    if (!queden)
        unlinkat(EstatExecucio.carpeta_diari, NOM_DIARI, 0);
    close(EstatExecucio.carpeta_diari);
    EstatExecucio.carpeta_diari = -1;
}

std::string RecuperaExecucioInterrompuda()
{
    EstatExecucio.avisos.clear();
    EstatExecucio.avisos_amagats = 0;
    const int carpeta = open(DonaArrelSistema().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (carpeta < 0)
        return "";
    // Looked up once: every later step acts on what this open found.
    const int fd = openat(carpeta, NOM_DIARI, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            EstatExecucio.diari_enllac = CamiDiari();
        close(carpeta);
        return "";
    }
    std::string text;
    const int estat = ComprovaDiari(carpeta, fd, text);
    struct stat st {};
    fstat(fd, &st);
    close(fd);
    if (estat != 0) {
        // Not acted on, and named in the log: the name is this run's for its own journal.
        if (estat < 0)
            unlinkat(carpeta, NOM_DIARI, 0);
        close(carpeta);
        return "";
    }
    // Only the journal's user's files are its run's.
    const uid_t propietari = st.st_uid;
    // A destination is recovered only while this run holds its lock: another
    // run installing there (of another system root) decided what to keep
    // from what it found, and would publish over what the recovery put back.
    // One whose lock another run holds keeps its part of the journal for a
    // later run. The locks go when the recovery ends.
    std::vector<BloqueigFitxer> bloqueigs;
    std::vector<std::string> ocupats;
    for (size_t inici = 0, final; (final = text.find('\n', inici)) != std::string::npos; inici = final + 1) {
        const std::string_view linia(text.data() + inici, final - inici);
        if (!linia.starts_with("arbre="))
            continue;
        const std::string valor(linia.substr(6));
        if (!EsCamiLinuxNormal(valor) || std::find(ocupats.begin(), ocupats.end(), valor) != ocupats.end())
            continue;
        BloqueigFitxer bloqueig;
        if (PrenBloqueigCarpeta(valor, bloqueig) != 0) {
            ocupats.push_back(valor);
            Avisa(msg::Desti_ocupat_diari_s, NomLinuxAPrograma(valor));
        }
        if (bloqueig.Tingut())
            bloqueigs.push_back(std::move(bloqueig));
    }
    auto en_ocupat = [&](const std::string& cami) {
        return std::any_of(ocupats.begin(), ocupats.end(), [&](const std::string& o) { return EsCamiLinuxDins(cami, o); });
    };
    std::string parametres;
    std::string copia_parametres;                 // the identity of the file it set aside
    std::vector<std::string> parametres_deixats;  // and of those it left at the parameter file's name
    std::vector<std::string> continguts;          // and the bytes it was to leave there
    std::vector<std::string> temporals;
    std::vector<std::string> arbres;  // the destinations, where a parameter file may be put back
    std::vector<std::pair<std::string, bool>> llocs;
    std::string queden;  // lines of new files still there, and of places still holding some
    std::string testimoni;
    std::string testimoni_anotat;  // the last token whose line went into queden
    // Within a place of the run's: one it noted (a destination's tree, or a
    // folder), or its private folder.
    auto dins_lloc = [&](const std::string& cami) {
        const std::string carpeta_fitxer = CarpetaDe(cami);
        return std::any_of(llocs.begin(), llocs.end(),
                           [&](const auto& l) { return l.second ? EsCamiLinuxDins(cami, l.first) : carpeta_fitxer == l.first; }) ||
               std::any_of(temporals.begin(), temporals.end(), [&](const std::string& t) { return EsCamiLinuxDins(cami, t); });
    };
    // A line kept for a later run, after the token it was noted under.
    auto conserva = [&](const std::string& linia) {
        if (!testimoni.empty() && testimoni_anotat != testimoni)
            queden.append("testimoni=").append(testimoni).append("\n");
        testimoni_anotat = testimoni;
        queden.append(linia).append("\n");
    };
    // A line the kill cut short (no line break) says nothing, nor one with a
    // NUL, which no line the run writes has: names end at a NUL, so its
    // value would name another file than it spells.
    for (size_t inici = 0, final; (final = text.find('\n', inici)) != std::string::npos; inici = final + 1) {
        const std::string linia = text.substr(inici, final - inici);
        const size_t igual = linia.find('=');
        if (igual == std::string::npos || linia.find('\0') != std::string::npos) {
            Avisa(msg::Linia_diari_passada_s_s, NomLinuxAPrograma(CamiDiari()), Utf8ACp1252(linia.substr(0, linia.find('\0'))));
            continue;
        }
        const std::string clau = linia.substr(0, igual);
        const std::string valor = linia.substr(igual + 1);
        if (clau == "parametres") {
            parametres = valor;
            copia_parametres.clear();
            parametres_deixats.clear();
            continguts.clear();
        } else if (clau == "copia_parametres") {
            copia_parametres = valor;
        } else if (clau == "parametres_deixat") {
            parametres_deixats.push_back(valor);
        } else if (clau == "parametres_contingut") {
            continguts.push_back(valor);
        } else if ((clau == "provisional" || clau == "arbre" || clau == "carpeta") && EsCamiLinuxNormal(valor) &&
                   en_ocupat(valor)) {
            conserva(linia);
            if (clau != "provisional")
                llocs.emplace_back(valor, clau == "arbre");
            if (clau == "arbre")
                arbres.push_back(valor);
        } else if (clau == "testimoni") {
            testimoni = EsTestimoni(valor) ? valor : "";
            if (testimoni.empty())
                PassaPerAlt(clau, valor);
        } else if (clau == "temporal") {
            if (EsCamiLinuxNormal(valor))
                temporals.push_back(valor);
            else
                PassaPerAlt(clau, valor);
        } else if (clau == "provisional") {
            // A new file of the token noted before it, inside a place of the run's.
            const Provisional r =
                EsCamiLinuxNormal(valor) && EsFitxerProvisionalDe(valor.substr(valor.rfind('/') + 1), testimoni) &&
                        dins_lloc(valor)
                    ? EsborraProvisional(valor, propietari)
                    : Provisional::Alie;
            if (r == Provisional::Alie)
                PassaPerAlt(clau, valor);
            else if (r == Provisional::Queda)
                queden.append(linia).append("\n");
        } else if ((clau == "arbre" || clau == "carpeta") && EsCamiLinuxNormal(valor)) {
            llocs.emplace_back(valor, clau == "arbre");
            if (clau == "arbre")
                arbres.push_back(valor);
            // A place's new files carry the token noted before it; a tree
            // deeper than the walk goes is named and left.
            const ProvisionalsSota r = testimoni.empty() ? ProvisionalsSota::Cap
                                                         : EsborraProvisionalsTestimoni(valor, testimoni, clau == "arbre", propietari);
            if (r == ProvisionalsSota::MassaFons) {
                Avisa(msg::Arbre_diari_massa_fons_s, NomLinuxAPrograma(valor));
            } else if (r == ProvisionalsSota::Queden) {
                if (testimoni_anotat != testimoni)
                    queden.append("testimoni=").append(testimoni).append("\n");
                testimoni_anotat = testimoni;
                queden.append(linia).append("\n");
            }
        } else {
            PassaPerAlt(clau, valor);
        }
    }
    // The parameter file is put back only inside a destination of the run's.
    std::string restituit;
    if (!parametres.empty()) {
        const std::string cami = NomProgramaALinux(parametres);
        const bool dins = EsCamiLinuxNormal(cami) && IgualsNomsFitxer(DonaNomSenseAdreca(parametres), NOM_FITXER_PARAMETRES) &&
                          std::any_of(arbres.begin(), arbres.end(),
                                      [&](const std::string& a) { return cami != a && EsCamiLinuxDins(cami, a); });
        if (!dins)
            PassaPerAlt("parametres", parametres);
        else if (en_ocupat(cami)) {
            queden.append("parametres=").append(parametres).append("\n");
            if (!copia_parametres.empty())
                queden.append("copia_parametres=").append(copia_parametres).append("\n");
            for (const std::string& deixat : parametres_deixats)
                queden.append("parametres_deixat=").append(deixat).append("\n");
            for (const std::string& contingut : continguts)
                queden.append("parametres_contingut=").append(contingut).append("\n");
        } else if (RestauraParametres(parametres, copia_parametres, parametres_deixats, continguts) == Restitucio::Feta)
            restituit = parametres;
    }
    for (const std::string& temporal : temporals)
        if (!EsborraCarpetaPrivada(temporal, propietari))
            PassaPerAlt("temporal", temporal);
    // The journal goes only once none of its new files is left, nor a
    // destination that another run held.
    EstatExecucio.diari_conservat = !ocupats.empty();
    if (queden.empty())
        unlinkat(carpeta, NOM_DIARI, 0);
    else
        ReemplacaFitxerLinux(CamiDiari(), queden);  // else the whole journal stays
    close(carpeta);
    return restituit;
}

void RegistraAvisosRecuperacio()
{
    if (NomFitxerLog) {
        for (const auto& [missatge, text, text2] : EstatExecucio.avisos)
            AfegeixRegistreAlLog(*NomFitxerLog, FormataStb(missatge, text.c_str(), text2.c_str()));
        if (EstatExecucio.avisos_amagats > 0)
            AfegeixRegistreAlLog(*NomFitxerLog, FormataStb(msg::I_n_mes_lu, static_cast<unsigned long>(EstatExecucio.avisos_amagats)));
    }
    EstatExecucio.avisos.clear();
    EstatExecucio.avisos_amagats = 0;
}

std::string DonaDiariEnllac() { return EstatExecucio.diari_enllac; }

void InstalaGestorsSenyals()
{
    struct sigaction accio {};
    accio.sa_handler = AtenSenyal;
    sigemptyset(&accio.sa_mask);
    // No SA_RESTART: a prompt waiting for the terminal gives up at once.
    accio.sa_flags = 0;
    for (int senyal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(senyal, &accio, nullptr);
    accio.sa_handler = AcabaSenseEsperar;
    sigaction(SIGALRM, &accio, nullptr);
}

bool HiHaInterrupcio()
{
    if (SenyalsRebuts == 0)
        return false;
    // The run has seen the signal and ends now as Cancel does: the alarm,
    // there for a step that would not come back, must not cut its clean-up.
    if (!NetejaComencada) {
        NetejaComencada = 1;
        alarm(0);
    }
    return true;
}

void AnotaFallida(TipusFallida tipus, const std::string& nom) { EstatExecucio.fallides.emplace_back(tipus, nom); }

size_t NombreFallides() { return EstatExecucio.fallides.size(); }

std::string ResumFallides(bool totes)
{
    std::string resum = stb(0, msg::Que_ha_fallat);
    std::map<TipusFallida, size_t> mostrades;
    std::map<TipusFallida, size_t> amagades;
    for (const auto& [tipus, nom] : EstatExecucio.fallides) {
        if (mostrades[tipus]++ >= MAX_FALLIDES_MOSTRADES && !totes) {
            ++amagades[tipus];
            continue;
        }
        uint16_t missatge = msg::Fitxer_no_instal_lat_s;
        if (tipus == TipusFallida::Paquet)
            missatge = msg::Paquet_malmes_s;
        else if (tipus == TipusFallida::PaquetSenseMarca)
            missatge = msg::Paquet_sense_marca_no_instal_lat_s;
        else if (tipus == TipusFallida::Associacions)
            missatge = msg::Associacions_no_escrites_s;
        else if (tipus == TipusFallida::Parametres)
            missatge = msg::Parametres_no_fusionats_s;
        else if (tipus == TipusFallida::Directori)
            missatge = msg::Directori_no_utilitzable_s;
        else if (tipus == TipusFallida::NoIntentat)
            missatge = msg::Fitxer_no_intentat_s;
        else if (tipus == TipusFallida::CarpetesParametres)
            missatge = msg::Carpetes_no_escrites_parametres_s;
        else if (tipus == TipusFallida::FitxerAlie)
            missatge = msg::Fitxer_alie_no_tocat_s;
        else if (tipus == TipusFallida::RegistreBloquejat)
            missatge = msg::Registre_bloquejat_s;
        else if (tipus == TipusFallida::PaquetNoObert)
            missatge = msg::Paquet_no_obert_s;
        resum.append("\n").append(FormataStb(missatge, nom.c_str()));
    }
    for (const auto& [tipus, n] : amagades)
        resum.append("\n").append(FormataStb(msg::I_n_mes_lu, static_cast<unsigned long>(n)));
    return resum;
}

std::string NotaPaquetsMalmesos(uint16_t missatge)
{
    std::string nota;
    for (const auto& [tipus, nom] : EstatExecucio.fallides) {
        const std::string linia = FormataStb(missatge, nom.c_str());
        if (tipus == TipusFallida::Paquet && nota.find(linia) == std::string::npos)
            nota.append(nota.empty() ? "\n\n" : "\n").append(linia);
    }
    return nota;
}

void ReiniciaExecucio()
{
    AlliberaBloqueigInstalacio();
    if (EstatExecucio.diari >= 0)
        close(EstatExecucio.diari);
    EstatExecucio.diari = -1;
    if (EstatExecucio.carpeta_diari >= 0)
        close(EstatExecucio.carpeta_diari);
    EstatExecucio.carpeta_diari = -1;
    EstatExecucio.diari_enllac.clear();
    EstatExecucio.bloqueig_ocupat.clear();
    EstatExecucio.titular_ocupat = 0;
    EstatExecucio.diari_conservat = false;
    EstatExecucio.avisos.clear();
    EstatExecucio.avisos_amagats = 0;
    GanxosFitxers.LlocProvisionals = nullptr;
    GanxosFitxers.FitxerProvisional = nullptr;
    GanxosFitxers.FitxersProvisionals = nullptr;
    EstatExecucio.fallides.clear();
    alarm(0);
    SenyalsRebuts = 0;
    PrimerSenyal = 0;
    NetejaComencada = 0;
    EstatExecucio.parametres_pendents.clear();
}
