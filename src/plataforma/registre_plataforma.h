// The registry of the system the program sees: a tree of keys with typed
// values under three roots, kept in $ORVALIS_SISTEMA/registre.reg.
//
// Names of keys and values are found without regard to case and keep the
// case they were made with. Texts are code page 1252 inside. The file has the
// text form of registry exports, but in UTF-8 (real exports are UTF-16LE):
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CLASSES_ROOT\.vxm]
//   @="Orvalis.Mapa"
//   "Content Type"="text/plain"
//
//   [HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced]
//   "HideFileExt"=dword:00000000
//   "EditFlags"=hex:00,00,01,00
//
// "@" is the default value; in quoted names and texts '\' and '"' are escaped
// with '\'. A REG_SZ text holding a NUL or a line break, any other string type
// and every other type but REG_DWORD and REG_BINARY are written "hex(N):"
// with N the type in hexadecimal (string types as UTF-16LE, as exports have
// them). Long hex lists go on with ",\" and an indented line. The file is
// written whole and in a stable order (keys and values sorted by their names
// in capitals, the default value first), through the one file-replacement
// routine, at defined points: when the last open key is closed (a change by
// path or through a root closes its key at once) unless a run keeps the
// changes for its end (lot_execucio.h), before a program is started, at exit
// and by DesaRegistre; a change to a read-only file is
// refused at once. It is read again when another process has
// replaced it and this one has no changes still to write; in a run the file
// is looked at once for what is read, and again only after the run hands its
// files over (as the profile files are), and a change made while the run
// holds others is not checked again (a file made read-only meanwhile is named
// when the run ends). Every write looks at the file first: when another
// process has changed it since it was read, it is read again and this
// process's changes are made on what it holds, so that neither loses the
// other's (a run writes at once, not in its batch, for that look to hold).
// From before that read until the new file has taken the name the write
// holds the registry's lock (an exclusive flock on registre.bloqueig beside
// the file, 0600, which the suite's programs take: README; waited for a
// bounded time, after which the write fails and the lock is named), and the
// new file is
// published only over the file it was merged with (else it is merged again).
// A program that takes no lock may still lose a change it makes between that
// last look and the rename; one it makes after the rename is seen by the next
// look, which compares the file with the stamp of the file this process wrote.
// A file that cannot be parsed is never overwritten: every call
// answers ERROR_REGISTRY_CORRUPT until it is mended.
//
// There are no access rights: any open key can be read and written.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A key opened by the calls below, or one of the roots.
using ClauRegistre = std::uintptr_t;
inline constexpr ClauRegistre HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr ClauRegistre HKEY_CURRENT_USER = 0x80000001;
inline constexpr ClauRegistre HKEY_LOCAL_MACHINE = 0x80000002;

// Types of values.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;

// Results of the calls.
inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;      // no such key or value
inline constexpr long ERROR_ACCESS_DENIED = 5;       // deleting a key that has subkeys
inline constexpr long ERROR_INVALID_HANDLE = 6;      // not an open key
inline constexpr long ERROR_INVALID_DATA = 13;       // a default value that is not REG_SZ
inline constexpr long ERROR_INVALID_PARAMETER = 87;  // a name with a control character, or a key
                                              // more than 512 levels below its root
inline constexpr long ERROR_BAD_PATHNAME = 161;      // an empty step in a key path
inline constexpr long ERROR_MORE_DATA = 234;         // the data exceed the size asked for
inline constexpr long ERROR_NO_MORE_ITEMS = 259;     // enumeration past the last item
inline constexpr long ERROR_CANTWRITE = 1013;        // registre.reg could not be written
inline constexpr long ERROR_REGISTRY_CORRUPT = 1015; // registre.reg could not be parsed
inline constexpr long ERROR_KEY_DELETED = 1018;      // the open key has been deleted

// A value: its type and its bytes as stored (texts with their final NUL).
struct ValorRegistre {
    uint32_t tipus = REG_NONE;
    std::string dades;

    // The bytes up to the first NUL.
    std::string Text() const;
    // The first four bytes, little-endian (0 when there are fewer).
    uint32_t Dword() const;
    bool operator==(const ValorRegistre&) const = default;
};
ValorRegistre ValorCadenaRegistre(const std::string& text, uint32_t tipus = REG_SZ);
ValorRegistre ValorDwordRegistre(uint32_t valor);
ValorRegistre ValorBinariRegistre(const std::string& bytes);

// Subkey paths are names joined by '\' (a final '\' is allowed); "" is the
// key itself. Every opened or created key must be closed.
long ObreClauRegistre(ClauRegistre pare, const std::string& subclau, ClauRegistre& clau);
long CreaClauRegistre(ClauRegistre pare, const std::string& subclau, ClauRegistre& clau,
                      bool* creada = nullptr);
long TancaClauRegistre(ClauRegistre clau);

// A value by name ("" the default value). Data longer than mida_maxima give
// ERROR_MORE_DATA with the type and no data.
long LlegeixValorRegistre(ClauRegistre clau, const std::string& nom, ValorRegistre& valor,
                          size_t mida_maxima = SIZE_MAX);
long EscriuValorRegistre(ClauRegistre clau, const std::string& nom, const ValorRegistre& valor);
long EsborraValorRegistre(ClauRegistre clau, const std::string& nom);
// Only a key without subkeys can be deleted.
long EsborraClauRegistre(ClauRegistre pare, const std::string& subclau);

// The subkeys and the values of a key in their sorted order, one by index.
long EnumeraClauRegistre(ClauRegistre clau, uint32_t index, std::string& nom);
long EnumeraValorRegistre(ClauRegistre clau, uint32_t index, std::string& nom, ValorRegistre& valor);

// The default value of a subkey as text: "" when it is not set; a value of
// another type gives ERROR_INVALID_DATA, with its text when it is a string type.
long LlegeixTextPerDefecteRegistre(ClauRegistre pare, const std::string& subclau, std::string& text);
// Sets the default value of a subkey (made when missing) to a REG_SZ text.
long EscriuTextPerDefecteRegistre(ClauRegistre pare, const std::string& subclau,
                                  const std::string& text);

// The Linux path of registre.reg, and the line that stopped its reading (0
// when it was read well).
std::string DonaFitxerRegistre();
// Whether the registry's name holds a link or no regular file: it is then
// neither read nor written (DonaLiniaErronaRegistre answers 1).
bool RegistreNoRegular();
// A copy of the damaged registry beside it (registre.reg.malmesNNN, a new
// file, 0600), made from the regular file opened without following a link:
// its Linux path, "" when none could be made.
std::string DesaCopiaRegistreMalmes();
// The registry's lock file that another process held past the wait, and
// that process (0 unknown), when the last write failed for it.
bool DonaBloqueigRegistreOcupat(std::string& fitxer, pid_t& titular);
int DonaLiniaErronaRegistre();

// Writes the changes not yet written: ERROR_SUCCESS, or ERROR_CANTWRITE with
// the tree back as the file holds it.
long DesaRegistre();

// In a run (lot_execucio.h), the pending changes go to its batch: the file's
// Linux path is added to escrits, or to fallits when it could not be written.
void DesaRegistreExecucio(std::vector<std::string>& escrits, std::vector<std::string>& fallits);

// Writes what is pending, then forgets the loaded tree and every open key (tests).
void ReiniciaRegistre();

// Test hooks: AbansDEscriure is called as a write is about to look whether
// another process has changed the file since this one read it;
// AbansDePublicar once the new file is written, before it takes the name.
struct GanxosRegistreT {
    void (*AbansDEscriure)() = nullptr;
    void (*AbansDePublicar)() = nullptr;
};
extern GanxosRegistreT GanxosRegistre;
