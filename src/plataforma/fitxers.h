// File operations of the platform. Every name is a program name (Windows form,
// code page 1252): it is mapped to its Linux path here (see noms.h).
#pragma once
#include <sys/stat.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Attribute bits of a file, with the values the program relies on.
inline constexpr unsigned ATRIBUT_NOMES_LECTURA = 0x01;
inline constexpr unsigned ATRIBUT_AMAGAT = 0x02;
inline constexpr unsigned ATRIBUT_SISTEMA = 0x04;
inline constexpr unsigned ATRIBUT_DIRECTORI = 0x10;
inline constexpr unsigned ATRIBUT_ARXIU = 0x20;
inline constexpr unsigned ATRIBUT_NORMAL = 0x80;

struct EstatFitxerPlataforma {
    bool es_directori = false;
    uint64_t mida = 0;
    std::time_t modificacio = 0;  // seconds since 1970, UTC
    long modificacio_ns = 0;
    std::time_t acces = 0;
    std::time_t creacio = 0;  // birth time where the file system keeps it, else the change time
    unsigned atributs = 0;    // ATRIBUT_* bits
    uint64_t dispositiu = 0;
    uint64_t inode = 0;
    long acces_ns = 0;
    long creacio_ns = 0;
    unsigned mode = 0;  // permission bits (07777)
};

struct EntradaDirectoriPlataforma {
    std::string nom;  // file-name part, program code page
    EstatFitxerPlataforma estat;
};

// Read-only (ATRIBUT_NOMES_LECTURA) is a file without write bits, and is kept
// as Windows keeps it whoever runs the program: such a file is not opened for
// writing, removed, replaced by a rename or given new times. Hidden, system and
// archive live in the extended attribute "user.orvalis.atributs" where the file
// system allows it, else they are absent; so does read-only for a folder, which
// on Windows does not stop files being made in it.

// A symbolic link is followed only when its owner is the user the process
// runs as, or root (the system's own links, /var/run and the like), and so
// is the owner of the folder that holds it: a link another user made (in a
// folder that user may write) could otherwise send a root run's reads and
// writes to any file, and in a folder another user owns no link is followed
// at all, whoever owns it (that user may have put there a link root left
// elsewhere). Anything else met at a link is a foreign file: not followed,
// and refused by its caller. `enllac` is the link's own stat and `carpeta`
// its folder's, both taken from descriptors of what was looked at.
// A name is looked up once: opened without following, checked on that
// descriptor, and every later step (reading, mode, times, extended
// attributes, the target of a link followed) acts on the descriptor, never on
// the name again.
bool EnllacSeguible(const struct stat& enllac, const struct stat& carpeta);
// Whether a file is not a root run's to change: in a root run, a regular file
// with more than one hard link (where the kernel lets any user link any file,
// another name of it may be root's file outside the destination, linked there
// by that user). Its mode and attributes are left as they are
// (PosaAtributsPlataforma fails with EMLINK), and it lends nothing to what
// replaces it at this name: neither owner nor mode, nor its read-only mark,
// which does not stand in the way of the replacement or of a rename over it.
bool FitxerEnllacatAlie(const struct stat& st);
// The links a path may pass through before it is taken for a loop, as the
// kernel's own limit.
inline constexpr int MAX_ENLLACOS = 40;
// Why a name is refused by the rule above, and by readers: errno ELOOP, a
// link it does not let be followed; ENXIO, no regular file (a pipe, a device,
// a socket, or, for ComprovaFitxerRegularPlataforma, a folder), which a reader
// would wait on or read without end.
inline constexpr int ERROR_ENLLAC_ALIE = ELOOP;
inline constexpr int ERROR_FITXER_NO_REGULAR = ENXIO;
// What stands at a name, for the program to know before it reads, sets aside
// or rewrites it: 0 a regular file (reached through a link the rule lets be
// followed, if any), 1 nothing (a link that may be followed to nothing
// included), -1 anything else, with errno as above (or the lookup's own).
int ComprovaFitxerRegularPlataforma(const std::string& nom);

// fopen of the mapped name; a "t" in the mode is dropped; a folder does not
// open (EACCES). Every file of the program opens here or in
// LlegeixFitxerPlataforma, one way: without waiting on a pipe or a device
// (O_NONBLOCK while it opens), a link at the name followed only as
// EnllacSeguible says (else ERROR_ENLLAC_ALIE), and a mode that reads takes
// only a regular file (else ERROR_FITXER_NO_REGULAR).
FILE* ObreFitxerPlataforma(const std::string& nom, const char* mode);
// The whole file of the mapped name, opened as above, with one read where its
// size allows and never past the size it had when opened (a file that grows
// meanwhile is read as it was); only the kernel's own files (proc, sysfs),
// which say they are empty, are read to their end.
// 0; -1 it does not open (errno; a folder gives EACCES); -2 a read failed;
// -3 it is larger than maxim bytes when opened (errno EFBIG), read not at all.
int LlegeixFitxerPlataforma(const std::string& nom, std::string& contingut, uint64_t maxim = UINT64_MAX);
// No description or settings file (REL, INI, parameter file, sistema.ini)
// reaches this size; a larger one is refused unread, judged on what was
// opened: it would be held whole, several times over, in memory.
inline constexpr uint64_t MIDA_MAXIMA_FITXER_INI = uint64_t{32} << 20;
// Makes the file only when no file has the name (0 made, 1 exists, -1 error).
int CreaFitxerExclusiuPlataforma(const std::string& nom);
// Whether a file of the name could be made now, without making it: 0 yes,
// 1 a file has the name, -1 no (errno).
int ProvaCreacioFitxerPlataforma(const std::string& nom);
int EstatFitxer(const std::string& nom, EstatFitxerPlataforma& estat);  // 0 or -1
// One stat of a path already mapped to Linux: identity, size and times, no
// attributes (they need another call). 0 or -1.
int EstatBasicFitxerLinux(const std::string& cami, EstatFitxerPlataforma& estat);
// The same for an open descriptor.
int EstatBasicDescriptor(int fd, EstatFitxerPlataforma& estat);
// What EstatFitxer gives (attributes and creation time too) for a descriptor
// opened to read or write: a caller that holds the file asks it, not its
// name again. 0 or -1.
int EstatDescriptor(int fd, EstatFitxerPlataforma& estat);
// A path already mapped to Linux opened for reading as LlegeixFitxerLinux
// opens it (a link only as EnllacSeguible says, a regular file only, a
// folder refused with EACCES), with what the open file is (identity, size,
// times), for a caller that identifies a file and then reads it: one look.
// The descriptor (the caller closes it), or -1 with errno.
int ObreLecturaLinux(const std::string& cami, EstatFitxerPlataforma& estat);
// LlegeixFitxerPlataforma for a path already mapped to Linux (the platform's
// own files under the system root); estat, when given, receives what the
// open file was (identity, size, times) when it was read.
int LlegeixFitxerLinux(const std::string& cami, std::string& contingut, EstatFitxerPlataforma* estat = nullptr);
// The bytes of an open regular file from its start, never further than the
// size it was found to have (mida); false when a read fails (text then holds
// what was read before it).
bool LlegeixDescriptor(int fd, off_t mida, std::string& text);
bool ExisteixFitxerPlataforma(const std::string& nom);
int EliminaFitxerPlataforma(const std::string& nom);                                  // 0 or -1
int ReanomenaFitxerPlataforma(const std::string& vell, const std::string& nou);       // 0 or -1
int CreaDirectoriPlataforma(const std::string& nom);                                  // 0 or -1
int EliminaDirectoriPlataforma(const std::string& nom);                               // 0 or -1
int PosaDataModificacioPlataforma(const std::string& nom, std::time_t data);          // 0 or -1
// 0, or -1 (EMLINK for a file FitxerEnllacatAlie leaves as it is).
int PosaAtributsPlataforma(const std::string& nom, unsigned atributs);
// The same two for a new file still open for writing, not yet in its place
// (data null to leave its time), after its last write: read-only takes its
// write bits away, else its mode stays as made. 0 or -1.
int PosaDataIAtributsDescriptor(int fd, const std::time_t* data, unsigned atributs);
// The same with both times to the nanosecond; a null time is left as it is.
int PosaDatesIAtributsDescriptor(int fd, const std::timespec* acces, const std::timespec* modificacio,
                                 unsigned atributs);
// Entries of a folder (without "." and ".."), sorted as Windows lists them
// (without regard to case), or an empty list and -1.
int LlistaDirectoriPlataforma(const std::string& nom, std::vector<EntradaDirectoriPlataforma>& entrades);

// The one way a file gets new contents. The writer fills a new file and
// returns true; the new file is flushed to disk and takes the old one's place
// in one step, then the folder is flushed, so the file is always whole, old or
// new, and a file reported saved survives a power cut. A symbolic link at the
// name, or at a folder on the way outside a registered destination, is
// followed only when EnllacSeguible says so (else the name is a foreign file:
// nothing is written, -1 with ELOOP); a link followed keeps pointing
// where it did and what it points to changes; the old file's owner, group,
// permission bits and user attributes are kept where the process may, but
// for the set-user-ID and set-group-ID bits, which no new file gets, and but
// in a root run for an old file with more than one hard link, which lends
// neither owner nor mode (the new file is root's, mode 0644). A file the process may write in
// a folder where it may not make files (or whose owner it could not keep) is
// rewritten in place, its old contents kept aside in the private temporary
// folder and put back when the rewrite fails; never one with more than one
// hard link (EMLINK), whose other names would change with it. A read-only
// file, a folder or a writer that fails change nothing. Below a registered
// destination (desti.h) the new file is made and renamed relative to its
// folder's handle, and a folder on the way that is, or has become, a link
// fails with ELOOP. 0, or -1 with errno set and the old file as it was. In an
// open batch (LotReemplacaments, below) 0 means the new file is written and
// waits for its name; the batch reports what fails after that.
// When nou is given it receives what a stat of the name gives once the new
// file is in place (identity, size, times; no attributes).
int ReemplacaFitxer(const std::string& nom, const std::function<bool(std::FILE*)>& escriu,
                    EstatFitxerPlataforma* nou = nullptr);
int ReemplacaFitxer(const std::string& nom, std::string_view contingut, EstatFitxerPlataforma* nou = nullptr);
// The name of the new file the routine writes beside the old one ("NAME.~vx",
// the four characters of the process that made it, and six random ones;
// NAME cut short where the whole would pass the 255 bytes a file name may
// have; an earlier form lacked the four): one a killed run may have left
// behind.
bool EsFitxerProvisionalReemplacament(std::string_view nom);
// This process's four characters in the names of its new files.
const std::string& TestimoniProvisionals();
// Whether a name is one of those new files of the process whose token is given.
bool EsFitxerProvisionalDe(std::string_view nom, std::string_view testimoni);
// Whether a name (no folder) is one of those new files, of any process,
// written beside the file of the name given: exactly its form, nothing more.
bool EsFitxerProvisionalDeNom(std::string_view nom, const std::string& fitxer);
// Removes the new files of the process whose token is given, in a folder
// (and in every folder below it on the same file system when arbre), never
// following a link nor touching another file, nor one the user given
// (propietari) does not own. Queden when one of them is still there (or a
// folder below could not be read for want of descriptors or memory);
// MassaFons when the tree goes deeper than the walk goes (its folders past
// that depth are left as they are, whatever they hold).
enum class ProvisionalsSota { Cap, Queden, MassaFons };
ProvisionalsSota EsborraProvisionalsTestimoni(const std::string& carpeta, std::string_view testimoni, bool arbre,
                                              uid_t propietari);
// Whether such a file this process made could not be removed (its folder
// refused it): a journal that names it is kept for the next run.
bool QuedenFitxersProvisionals();
// Told of each such name (a Linux path) before the file is made: a program
// that keeps a journal of its run notes it there, so that what a killed run
// left can be removed later, and nothing that another process made. The
// names a batch's writer is about to make come together to the second hook
// when it is set (else to the first, one by one).
// LlocProvisionals is told, before such a file is made, where it lies: the
// registered destination it is below (arbre true: the whole tree) or else
// its own folder. A file system may put a new file's name on disk at any
// moment after it is made, before any flush: a journal makes the line that
// names the place durable before it returns, once per place, and the next
// run searches those places for this process's names. It is called with the
// names' lock held, perhaps from several threads in turn.
// PasPublicacio, when set, hears each step that makes a file durable or gives
// it its name, in order, with a Linux path: 'f' a new file flushed, 's' a
// file system flushed (a folder on it), 'r' a new file renamed to its name,
// 'c' a folder's entries flushed.
// EsperaEscriptors is told, on the calling thread and holding no lock, when
// a batch's caller must wait for its writers to free memory.
// TemporalPrivat is told the name of the process's private temporary folder
// (DonaDirectoriTemporalPrivat) before the folder is made.
// EntradaMirada, for tests, is told the Linux path of an entry a call has
// just looked at, at the moment another process could change what stands
// there: 'l' a link found at the name, before it is looked at as one; 'c'
// the entry checked, before the call acts on it ('t' when it is to set the
// entry's times); 'm' a call that only looks (a stat, a regular-file check)
// has looked, and its caller acts next; 'r' an entry found and to be renamed
// (ReanomenaFitxerPlataforma), before the rename.
// DestiTriat, for tests, is told a destination's Linux path just before it
// is opened to be registered (its folder was chosen and tested before).
struct GanxosFitxersT {
    void (*FitxerProvisional)(const std::string& cami) = nullptr;
    void (*FitxersProvisionals)(const std::vector<std::string>& camins) = nullptr;
    void (*LlocProvisionals)(const std::string& carpeta, bool arbre) = nullptr;
    void (*PasPublicacio)(char pas, const std::string& cami) = nullptr;
    void (*EsperaEscriptors)() = nullptr;
    void (*TemporalPrivat)(const std::string& cami) = nullptr;
    void (*EntradaMirada)(const std::string& cami, char moment) = nullptr;
    void (*DestiTriat)(const std::string& cami) = nullptr;
};
extern GanxosFitxersT GanxosFitxers;
// The same for a Linux path: the platform's own files under the system root.
// These never wait in a batch (below).
int ReemplacaFitxerLinux(const std::string& cami, const std::function<bool(std::FILE*)>& escriu);
int ReemplacaFitxerLinux(const std::string& cami, std::string_view contingut);
// ReemplacaFitxer for a program name the caller has already mapped
// (NomProgramaALinux): the new file waits in an open batch as there. A link
// at the name is not followed: the new file takes the link's place.
// entrada: the caller's token for this file (null none): a batch names a
// failure of it by the token too (PrenFallitsEntrades), whatever its folder
// is called by then.
int ReemplacaFitxerMapejat(const std::string& cami, const std::function<bool(std::FILE*)>& escriu,
                           const void* entrada = nullptr);
// ReemplacaFitxerMapejat for a writer that touches nothing but its stream
// and what it owns, and whose data are already checked. In an open batch a
// file that replaces none is then made by one of the batch's writer threads
// while the caller goes on; the batch reports its failure as that of any
// waiting file (Fallits). Elsewhere it is made at once.
struct OpcionsDeFons {
    // The caller has just seen that nothing stands at the name
    // (NomProgramaALinux's existeix), which is then not looked at again.
    bool absent = false;
    // The caller's token for this file, as for ReemplacaFitxerMapejat.
    const void* entrada = nullptr;
    // What the writer holds (its data): the writers of a batch hold a
    // bounded amount.
    size_t bytes = 0;
};
int ReemplacaFitxerMapejatDeFons(const std::string& cami, std::function<bool(std::FILE*)> escriu,
                                 const OpcionsDeFons& opcions = {});
// ReemplacaFitxerMapejatDeFons for a program name, saying where the file is
// made: de_fons true, by a writer thread (`nou` is then left as it was, the
// file's stamp being unknown until the batch has made it); false, at once,
// as ReemplacaFitxer. resultat: 0, or -1 with errno set.
struct ReemplacamentDeFons {
    int resultat;
    bool de_fons;
};
ReemplacamentDeFons ReemplacaFitxerPotserDeFons(const std::string& nom, std::function<bool(std::FILE*)> escriu,
                                                EstatFitxerPlataforma* nou);

// A command that replaces many files makes them durable together, as package
// managers do, while a batch is open: each replacement writes and closes its
// new file beside the old one and returns; the batch then flushes the waiting
// new files together (one flush of each file system they are on), renames
// each over its old file and flushes each folder once (or, past a few
// folders, each file system once more). A crash leaves every file whole, old
// or new: no file takes its name before it is on disk (but for files in the
// process's private temporary folder, which do not outlive it).
// A waiting file takes its name before the process looks at it: when a
// program name maps to it or to its folder, when it is replaced again, when a
// program is started, and at the latest when the outermost batch is closed
// or destroyed. Once many files wait, they take their names on a thread
// of the batch while the caller goes on, in the same order (flush, renames,
// folders); a name of theirs looked at waits for them. Batches nest; one
// thread calls. The outermost batch object holds the batch: its threads
// end by Tanca, or by its destruction, which does what Tanca does.
namespace reemplacament {
struct EstatLot;
}
class LotReemplacaments {
public:
    LotReemplacaments();
    ~LotReemplacaments();
    LotReemplacaments(const LotReemplacaments&) = delete;
    LotReemplacaments& operator=(const LotReemplacaments&) = delete;
    // Every waiting file to its name, the batch's threads joined (the batch
    // stays open until destroyed: files replaced later wait again). 0, or -1
    // when any file of the batch so far could not be flushed or renamed:
    // those keep their old contents (their new file is removed) and are
    // named by Fallits, as the Linux paths they were asked for; a folder that
    // could not be flushed is named there too.
    int Tanca();
    std::vector<std::string> Fallits() const;
    // The same, each with why it failed (errno; ELOOP: its folder became a
    // link, or another folder, before it could take its name).
    std::vector<std::pair<std::string, int>> FallitsAmbError() const;
    // The failures of the files given a token (entrada), taken out of the
    // lists above: each named by its token, whatever its folder is called
    // now. A folder that could not be flushed fails each file renamed in it.
    struct FallidaEntrada {
        const void* entrada;
        std::string nom;
        int error;
    };
    std::vector<FallidaEntrada> PrenFallitsEntrades();
    // A file given a token that replaced none when it was written is given
    // its name without replacing: when a file has appeared at the name since
    // (or at the name in other capitals), Tanca asks this, on the calling
    // thread, for the file there now: true, the new file replaces it; false,
    // the new file is dropped (no failure). Without it such a file fails with
    // EEXIST. Until this batch object is destroyed.
    void PosaDecisioNomOcupat(std::function<bool(const void* entrada)> decisio);
    // What the writer threads' bundles hold (the entries' data, up to 256 KB
    // each) is bounded by bytes: past this much given and not yet written,
    // the caller waits. With the bundle the caller fills, a batch holds at
    // most this and one bundle more; small files never reach it.
    static constexpr size_t MAX_BYTES_ESCRIPTORS = 16 << 20;
    // The bytes given to the writer threads and not yet written (from the
    // calling thread, or from a writer while the batch runs).
    static size_t BytesEscriptors();

private:
    // The outermost batch's own; a nested one's is empty.
    std::unique_ptr<reemplacament::EstatLot> propi_;
    reemplacament::EstatLot* estat_;
};
// Whether a Linux path (a file, or a folder holding some) has new files
// waiting in the open batch; if so they all take their names now. True when
// that happened (a case-blind name mapped before it may now find the file).
bool ConfirmaReemplacamentsPendents(const std::string& cami);
// Every waiting file takes its name now (before another program runs).
void ConfirmaTotsElsReemplacaments();

// The access test of the run time: mode 0 exists, 2 writable, 4 readable, 6
// both; 0 when allowed, else -1.
int AccesFitxerPlataforma(const std::string& nom, int mode);
// Access and modification times to the nanosecond; a null time is left as it is.
int PosaDatesFitxerPlataforma(const std::string& nom, const std::timespec* acces,
                              const std::timespec* modificacio);  // 0 or -1
// Both names reach the same file (the same device and inode).
bool EsMateixFitxerPlataforma(const std::string& nom1, const std::string& nom2);

// The file search of the system: the entries of the pattern's folder whose
// names match its last component, where '*' is any run, '?' any one character,
// case is ignored, "*.*" is every name, "NAME.*" also takes NAME and "NAME."
// only a name without extension. A pattern without wildcards gives the entry
// it names, spelt as on disk. 0 (the list may be empty), or -1 when the folder
// cannot be read.
int CercaFitxersPlataforma(const std::string& patro, std::vector<EntradaDirectoriPlataforma>& entrades);
// A file name (no folder) against such a pattern.
bool CoincideixPatroFitxer(const std::string& nom, const std::string& patro);

// Current folder of the process, and of a drive ('A'-'Z'), in Windows form
// without a trailing separator except at a root ("Z:\"). They start from the
// process's Linux folder; the name mapping of noms.cpp keeps and applies them.
std::string DonaDirectoriActualPlataforma();
std::string DonaDirectoriActualUnitat(char unitat);
int CanviaDirectoriActualPlataforma(const std::string& nom);  // 0 or -1

// Bytes the process may still write on the file system that holds the name
// (the deepest folder of it that exists); -1 when that cannot be known. The
// section [EspaiLliure] of sistema.ini, by drive letter, fixes the figure a
// drive answers (not written by default).
inline constexpr const char* SECCIO_SISTEMA_ESPAI_LLIURE = "EspaiLliure";
int64_t DonaEspaiLliurePlataforma(const std::string& nom);

// The private temporary folder in Windows form, with a trailing separator.
std::string DonaDirectoriTemporalPlataforma();

// Full path of the running program in Windows form (a Linux binary without an
// extension is seen as NAME.exe, so names derived from it follow the usual rules).
std::string DonaCamiProgramaPlataforma();
