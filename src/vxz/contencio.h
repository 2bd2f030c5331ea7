// Where a file of a package may go. Extraction and every later step that
// places package files (entries moved into the chosen data folders, copies of
// them) ask the same two questions here, so that no stored name (a root, a
// drive, a UNC share, "..", an address, a link already on disk) can lead a
// file out of the folder it belongs in.
#pragma once
#include <filesystem>
#include <string>

#include "base/cadenes.h"
#include "plataforma/desti.h"

// Whether the path lies inside the folder (or is the folder): both mapped to
// their system location with "." and ".." resolved, and the part of the path
// that exists on disk followed through its links.
bool EsCamiDinsDirectori(const std::string& cami, const std::string& directori);

// The place a name stands for, as the file system tells names apart: two
// names with one key land on one file (they differ in case, in trailing dots
// or blanks, or in "." and ".." components). "" for a name that is no path.
std::string ClauLlocFitxer(const std::string& cami);

// A stored relative name joined under the folder; "" when the name is not a
// plain relative path (empty, rooted, with a drive or an address scheme, a
// ".." component, or characters no file name holds) or the result would not
// lie inside the folder.
std::string UneixCamiRelatiuDins(const std::string& directori, const std::string& relatiu);

// Whether a path that lies inside the folder by its name is led out of it by
// a link on the way, the path itself included (a link that leads nowhere
// counts as leading out).
bool SurtPerEnllac(const std::string& cami, const std::string& directori);

// Canviada: a folder this object had found inside has since become a link,
// or another folder stands in its place.
enum class ResultatDirectorisDins { Correcte, Fora, Error, Canviada };
// Makes the folders of the path below the folder (and the folder itself),
// each one checked, once made or found, to lie really inside it.
ResultatDirectorisDins PreparaDirectorisDins(const std::string& cami, const std::string& directori);

// The same for many paths below one folder (a package's entries): the folder
// is mapped, made and registered as a destination of the platform once (so
// that every write below it goes relative to its handle, desti.h), and each
// folder below it made and checked once, for as long as the object lives.
class DirectorisDins {
public:
    explicit DirectorisDins(std::string directori);
    // cami_linux: the path's system location when the caller has mapped it.
    ResultatDirectorisDins Prepara(const std::string& cami, const std::string* cami_linux = nullptr);
    // Whether the folder of a path (a system location) is reached from the
    // folder without a link now, looked at again even when Prepara found it
    // before (a file there is about to be read or asked about): Correcte,
    // Fora (a link there that this object had not met), Canviada or Error.
    ResultatDirectorisDins Comprova(const std::string& cami_linux);

private:
    bool Inicia();
    std::string directori_;
    std::filesystem::path linux_, real_;  // its system location, and where that really is
    DestiPlataforma desti_;
    // System folders found inside, looked up by a part of a longer path.
    ConjuntTextos comprovades_;
};

// A link standing where a file is to be written is removed, never followed,
// so that the file is made where its name says. 0, or -1 when it cannot go.
// (For a path already mapped to its system location: EliminaEnllacLinux.)
int TreuEnllacDelLloc(const std::string& cami);
// The place of a file the program makes inside the folder: its folders as
// PreparaDirectorisDins makes them, and a link in the file's own place gone.
ResultatDirectorisDins PreparaFitxerDins(const std::string& cami, const std::string& directori);
