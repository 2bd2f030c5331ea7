// The file-name boundary: program names (Windows form, code page 1252) to
// Linux paths (UTF-8) and back.
//
// The code page conversions (base/cp1252.h) and the file-name comparison rule
// (base/majuscules.h) are pure and offered here too.
#pragma once
#include <string>

#include "base/cp1252.h"
#include "base/majuscules.h"

// A Windows-form path (either separator, drive, UNC or relative) to the Linux
// path it stands for; existing components are found without regard to case.
// Empty (errno set) for a name that stands for no path (an unmapped drive).
std::string NomProgramaALinux(const std::string& nom);
// The same, telling whether every component was found: when not, a stat of
// the path would fail (ENOENT) and need not be made.
std::string NomProgramaALinux(const std::string& nom, bool& existeix);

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
constexpr int MAPATGES_ABANS_DE_VIGILAR = 32;
// Many names are about to go through this Linux folder (a package's files
// into it): it is kept and watched from the next name through it on.
void AnunciaCarpetaConcorreguda(const std::string& carpeta);


// Forgets the current folders (ReiniciaSistema calls it).
void ReiniciaNoms();
