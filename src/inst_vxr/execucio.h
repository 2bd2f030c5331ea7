// One run of the installer against its system root: the lock that keeps a
// second run out, the journal that lets the next run undo what a killed one
// left half done, the signals that end a run the way Cancel does, and the
// failures a run collects for its closing summary.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Exit codes of the program.
inline constexpr int SORTIDA_INSTALADA = 0;
inline constexpr int SORTIDA_FALLIDA = 1;    // failed or unfinished
inline constexpr int SORTIDA_CANCELADA = 2;  // cancelled by the user or by a signal
inline constexpr int SORTIDA_US = 3;         // bad usage, or the front end failed

// Takes the run's lock on the system root: 0 taken, 1 another run holds it
// (past a short wait).
int PrenBloqueigInstalacio();
// Takes the run's lock on a folder it installs into (a program name): two
// runs on one destination exclude each other whatever their system roots.
// 0 taken (or no folder to take it on), 1 another run holds it. Every lock
// is a file only the run's user can open (never a folder another user can
// open, which any user could hold).
int PrenBloqueigDesti(const std::string& directori);
// The sentence that names the lock file another run held, and its process
// when the system tells it ("" none was).
std::string DescriuBloqueigOcupat();
// A lock file (a Linux path) as a message names it, with the process that
// holds it when known (0 not).
std::string NomBloqueig(const std::string& fitxer, pid_t titular);
// Lets both kinds go.
void AlliberaBloqueigInstalacio();

// The journal of the run, kept in the system root while the run lasts (0600:
// it names the run's token and private folder), one line a note: its private
// temporary folder (a system path), every file the replacement routine is
// about to make beside another (noted before it exists) and the place it
// lies in, and the parameter file it has set aside and not merged or put
// back yet ("" none), after the destination that holds it, with what the
// run may leave at its name, each noted before it can stand there.
// IniciaDiariExecucio begins it (only under the lock) and makes the private
// folder, noted before it exists.
void IniciaDiariExecucio();
// The parameter file is noted with the identity of the file about to be set
// aside (device, inode, size, write time), and that once more with its
// change time after the rename (the back-up's program name); then, at each
// moment the run may have left a new file at the parameter file's name (a
// package extracted, the merge about to begin), that file's identity. The
// next run puts back only the file the killed run set aside, and only over
// nothing or a file it left.
void AnotaCopiaParametresPendent(const std::string& parametres);
void AnotaCopiaParametresApartada(const std::string& copia);
void AnotaParametresDeixats();
// What the run may leave at the parameter file's name while the user's is
// set aside, noted and flushed before it can stand there: the size and
// CRC-32 of its bytes, as a package's directory gives them for an entry, or
// of bytes, or of a file (a program name, read now) about to be copied
// there. The next run takes a file of those bytes at that name for one the
// killed run left, and puts the user's file back over it.
void AnotaContingutParametres(uint64_t mida, uint32_t crc);
void AnotaContingutParametres(std::string_view bytes);
void AnotaFitxerCopiatAParametres(const std::string& font);
// A run that ends in any orderly way drops its journal.
void EsborraDiariExecucio() noexcept;
// A journal left by an earlier run that never ended: the recovery acts on a
// destination only while it holds that destination's lock; the part of a
// destination whose lock another run holds stays in the journal for a later
// run, and the log says so. Otherwise: the parameter file it
// set aside is put back, the files it noted and its private folder go (only
// those: another run's files in a shared folder stay), and the journal with
// them. The parameter file put back, or "" when none was: a back-up that is
// not the file the killed run set aside, or a parameter file that is not
// what it left there (written since), stays as it is, and the log says so.
// Only a journal the run's user (or root) owns, private to its owner (0600,
// as every run writes it) and in a folder no other user can write, and not
// larger than a journal can be, is followed; any other is named in the log,
// not acted on, and dropped. Of a journal followed, only what lies in the
// places its run made for itself is touched: new files of its token, owned
// by its user, in the folders and destination trees it noted (a tree walked
// on its own file system, never through a link); its private folder
// ("orvalis-" and letters, private to its user); a parameter file
// (Orvalis.par) inside a destination it noted. Every other line is passed
// over and named in the log.
std::string RecuperaExecucioInterrompuda();
// What the recovery passed over, into the log (when there is one) once the
// catalogue is open.
void RegistraAvisosRecuperacio();
// The journal is never followed through a link, to read it or to write it: a
// journal found to be one is left as it is, and its Linux path given here
// ("" when none was) for the run to refuse to go on.
std::string DonaDiariEnllac();

// Ctrl-C, SIGTERM and SIGHUP ask the run to end as Cancel does; a second one
// is ignored, so that the clean-up (the parameter file put back, the new
// files removed) runs to its end. A run that has not seen the first within a
// few seconds (a step that does not come back) is ended as the signal ends a
// program; one that has seen it ends on its own, however long its clean-up.
void InstalaGestorsSenyals();
// Whether a signal asked the run to end; the first answer "yes" tells the run
// is ending, and from then on nothing ends it but SIGKILL.
bool HiHaInterrupcio();

// Failures of the run, by kind, each naming its file: a folder that cannot
// be used, and what a stopped extraction never tried, among them.
enum class TipusFallida {
    Fitxer,
    Paquet,
    PaquetSenseMarca,
    Associacions,
    Parametres,
    Directori,
    NoIntentat,
    CarpetesParametres,  // the data folders not written into the parameter file
    FitxerAlie,          // a link of another user's, or no regular file: left alone
    RegistreBloquejat,   // the registry's lock held by another program past the wait
    PaquetNoObert        // a package named or found that could not be opened
};
void AnotaFallida(TipusFallida tipus, const std::string& nom);
size_t NombreFallides();
// "What failed:" and one line per failure (at most the first 20 of a kind,
// then how many more, unless every one is asked for).
std::string ResumFallides(bool totes = false);

// The note a box that follows from the run's damaged packages ends with: for
// each package that could not be read, a line of the message (its %s the
// package) after a blank line; "" when every package could be read.
std::string NotaPaquetsMalmesos(uint16_t missatge);

// Forgets the failures and the interruption (tests and a new run).
void ReiniciaExecucio();
