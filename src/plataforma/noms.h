// The file-name boundary: program names (Windows form, code page 1252) to
// Linux paths (UTF-8) and back.
//
// The code page conversions (base/cp1252.h) and the file-name comparison rule
// (base/majuscules.h) are pure and offered here too.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/cp1252.h"
#include "base/majuscules.h"

// A Windows-form path (either separator, drive, UNC or relative) to the Linux
// path it stands for; existing components are found without regard to case.
// Empty (errno set) for a name that stands for no path (an unmapped drive).
std::string NomProgramaALinux(const std::string& nom);
// The same, telling whether every component was found: when not, a stat of
// the path would fail (ENOENT) and need not be made.
std::string NomProgramaALinux(const std::string& nom, bool& existeix);

// Whether a Linux path is the folder or lies below it (by bytes, a '/'
// after the folder's text; every path lies in "/").
bool EsCamiLinuxDins(std::string_view cami, std::string_view carpeta);

// A Linux path back to the Windows form the program sees (Z: for /, or the
// drive whose folder holds it).
std::string NomLinuxAPrograma(const std::string& cami);

// The full Windows form of a program name: drive or UNC root, the current
// folders applied, separators '\', "." and ".." resolved (never above the root),
// trailing dots and blanks of each component dropped as Windows does. Empty for
// a name that is no path.
std::string DonaNomCompletPrograma(const std::string& nom);

// The Linux folder that holds a program name, and the name's last component
// as the program spelt it (UTF-8). False for a root or a name that is no path.
bool SeparaNomProgramaLinux(const std::string& nom, std::string& carpeta, std::string& darrer);

// The entry of a Linux folder that a component (UTF-8) names: the same spelling
// when it exists, else the first in byte order equal without regard to case.
bool TrobaNomSenseMajuscules(const std::string& carpeta, const std::string& component,
                             std::string& trobat);

// Names mapped through a folder before what it holds is kept and watched for
// changes (inotify): a short run maps a few names and never pays for the
// watches; a long one keeps the folders it goes through.
inline constexpr int MAPATGES_ABANS_DE_VIGILAR = 32;
// Many names are about to go through this Linux folder (a package's files
// into it): it is kept and watched from the next name through it on.
void AnunciaCarpetaConcorreguda(const std::string& carpeta);

// Folders are kept only on a file system this machine holds, whose every
// change the kernel sees (ext2/3/4, XFS, Btrfs, tmpfs, F2FS and the like); on
// a network or FUSE file system a watch hears nothing of what another client
// does, and every look-up there reads the folder.
// Tests: the type a statfs of a folder gives (f_type; negative when it cannot
// be told), in place of the kernel's answer.
struct GanxosNomsT {
    int64_t (*TipusSistemaFitxers)(const std::string& carpeta) = nullptr;
};
extern GanxosNomsT GanxosNoms;
// Tests: no folder is kept or watched, as where inotify is missing: every
// look-up reads the folder. Whatever was kept is dropped either way.
void PosaNomsSenseVigilancia(bool sense);
// For a process with few names left to look up: every folder kept is let
// go now and none is kept from here on. The kernel frees a watch some
// milliseconds after it is dropped, while the process goes on; watches
// still held at its exit are waited for there.
void DeixaDeVigilarNoms();

// Forgets the current folders (ReiniciaSistema calls it).
void ReiniciaNoms();
