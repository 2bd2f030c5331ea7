// Settings of the REL reader that are read once per run from the parameter
// file: the user's own organisation, section ORGANISME.
#pragma once
#include <cstdint>
#include <string>

#include "docrel/organisme.h"

// The user's organisation with the given role index. It is read once per file
// (the parameter file found at start-up when fitxer is empty) with default
// role 13, and kept; a section that is missing, wrong or empty gives an empty
// record. The caller gets its own copy.
DadesOrganisme DonaOrganismeUsuari(const std::string& fitxer, uint8_t rol);
// Forgets the kept organisation, so that the next call reads the file again:
// after the section has been rewritten, and in tests.
void ReiniciaOrganismeUsuari();
