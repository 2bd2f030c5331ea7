// Text that reaches the program from outside it: command-line arguments and
// environment values, in the terminal's encoding. They are converted to code
// page 1252 here, at the edge, as every name inside the program is 1252.
#pragma once
#include <sys/stat.h>

#include <deque>
#include <string>

// A text in the terminal's encoding (the locale's: UTF-8, or a 1252 or
// Latin-1 one) to code page 1252. False when it holds a character that code
// page 1252 lacks, or bytes that are no text of that encoding.
bool TextTerminalACp1252(const std::string& text, std::string& convertit);

// The Linux path (UTF-8) an environment variable gives: its value converted
// through code page 1252, or as it stands when that cannot hold it (the
// program's own check, ComprovaEntornPlataforma, refuses such a value before
// anything reads it). Empty when the variable is unset.
std::string DonaCamiEntorn(const char* variable);

// The environment values the platform takes names from (ORVALIS_SISTEMA,
// ORVALIS_DIALEGS, ORVALIS_TRANSCRIPCIO, ORVALIS_IU, TMPDIR, and HOME while it
// gives the default system root): the variable of the first one that code page
// 1252 cannot hold, or empty when all of them can.
std::string ComprovaEntornPlataforma();

// The run's own places (the system root, the folder of the private temporary
// folder, the transcript's folder) are trusted only as ssh's StrictModes
// trusts a home: every folder on the path, from "/" down, is owned by the
// run's user or root, and no other user can write it (EscrivibleAltri). A
// folder others can write is let pass only as a sticky folder (as /tmp) over
// the next folder or link on the path when that one is the run's user's or
// root's: there nobody else can rename or remove it; a link is held to the
// same rule as a folder, and followed only when its owner is the run's user
// or root. With `comuna`, the folder itself may be such a sticky shared
// folder: the caller only makes a private folder of its own in it.
// Folders of the path that do not exist yet: with `falta`, it receives the
// first of them (a place the run does not make is refused); without it, they
// are the run's to make (from a held parent: FesCarpetesDesDeLaBase).
// Empty when the folder passes; else the first folder (or link) that does not.
std::string CarpetaAliena(const std::string& carpeta, bool comuna = false, std::string* falta = nullptr);

// The components of a path ("/" separated, empty ones dropped) put at the
// front of a queue of names still to walk, in their order.
void AfegeixComponents(std::deque<std::string>& cua, const std::string& cami);

// Whether a folder or file another user could write, as Debian's ssh judges
// it (its user-group-modes rule): writable by others, or by a group that
// holds a member other than the owner (its member list, and every user whose
// primary group it is); a group whose only member is the owner (a user
// private group, as a login with umask 002 makes them) is the owner's. A
// group with no member at all is nobody's own (set-group-ID programs use
// such groups).
// Its POSIX access ACL counts too: where the group bits grant write (with an
// extended ACL they are its mask), a named user other than the owner, or a
// named group or the owning group judged by the rule above, that holds write
// makes it another user's. The ACL is read from the descriptor (a place
// descriptor, O_PATH, serves) or from the path (a link at it not followed)
// that st was taken from; one that is there but cannot be read or understood
// counts as another user's.
bool EscrivibleAltri(const struct stat& st, int fd);
bool EscrivibleAltri(const struct stat& st, const std::string& cami);
bool GrupNomesDelPropietari(gid_t grup, uid_t propietari);

// A place the run only uses, never makes (the transcript's folder, TMPDIR):
// the run ends (exit 1) naming it when it is another user's (as
// CarpetaAliena) or a folder of its path is missing; else the folder opened
// (-1 when it cannot be opened), which the caller holds and acts from.
int ObreLlocPropi(const std::string& carpeta, const char* variable, bool comuna = false);

// Ends the run (exit code 1) on standard error with the message naming the
// folder that did not pass and the environment variable that led to it.
// Called before the place is used, and before anything is made in it.
[[noreturn]] void RefusaCarpetaAliena(const std::string& carpeta, const char* variable);
// The same for a folder of a place's path that does not exist.
[[noreturn]] void RefusaCarpetaInexistent(const std::string& carpeta, const char* variable);
// The same end with a message of the general catalogue with two texts (1252),
// its English text given for a run whose catalogue is not open yet.
[[noreturn]] void AcabaAmbMissatge(unsigned numero, const char* angles, const std::string& a, const std::string& b);
// The same message on standard error, and the run goes on.
void AvisaAmbMissatge(unsigned numero, const char* angles, const std::string& a, const std::string& b);
