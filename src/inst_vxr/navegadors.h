// The web browsers' viewer lists: the package type offered to Internet
// Explorer and Netscape Navigator as a type the suite's program shows.
#pragma once
#include <string>

#include "general/cami.h"

// Offers vx32.exe of the program folder as the viewer of "application/x-vxz"
// in iexplore.ini (only when that file is writable); 1 written, else 0.
int RegistraVisorInternetExplorer(const CadenaCami& programes);
// Offers the program that opens the extension now as the viewer of the MIME
// type in the Navigator INI file that win.ini names and, with amb_registre,
// in Navigator's registry settings when they exist. 1 when anything was
// written, else 0.
int RegistraVisorNetscape(const std::string& extensio, bool amb_registre, const std::string& tipus_mime);
