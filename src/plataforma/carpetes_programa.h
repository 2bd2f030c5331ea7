// Where the files that travel with the programs lie. A program looks for them
// beside itself first (a build's bin folder, or the suite copied as one
// folder), then where an installation puts them, relative to its own folder
// as the build was told (bin/../share/orvalis for the catalogues and the
// tables the programs read, bin/../lib/orvalis for the image decoding layer),
// so that an installation works wherever its prefix lies.
#pragma once
#include <string>

// The Linux folder of the running program ("" when the system does not say).
std::string DonaDirectoriProgramaLinux();

// The Linux folder where an installation puts the libraries the running
// program loads from its own suite ("" when its folder is unknown); it may
// not exist.
std::string DonaDirectoriBibliotequesInstalades();

// For a program folder (Windows form, a final separator or none): where an
// installation puts the catalogues and tables, in Windows form without a
// final separator, when the folder is the running program's own; "" for any
// other folder. The folder answered may not exist.
std::string DonaDirectoriDadesInstalades(const std::string& directori_programa);
