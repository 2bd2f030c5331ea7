// The system root's own files, which a package never replaces: the drive map
// (sistema.ini), the registry (registre.reg), the log, the run's journal, and
// the INI files of the Windows folder. The lock is the root folder itself.
#pragma once
#include <string>

// Whether a folder (a program name) is the system root or holds it.
bool ConteArrelSistema(const std::string& directori);

// Whether a file (a program name) is one of the system's own files: found
// through links and without regard to case, whether it exists yet or not.
bool EsFitxerSistema(const std::string& fitxer);

// From here on, until the next call, the package reader refuses every entry
// placed on one of the system's own files, in a box that names it; the
// destination tells whether any entry can be one at all.
void ProtegeixFitxersSistema(const std::string& desti);

// Forgets the protection and its files (tests).
void ReiniciaFitxersSistema();
