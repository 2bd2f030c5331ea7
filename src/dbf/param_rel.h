// Settings of the REL reader and writer that are read once per run from the
// parameter file: the REL version to create (QSA VersioEnCrearREL) and the
// user's own organisation, section ORGANISME.
#pragma once
#include <cstdint>
#include <string>

#include "dbf/dades_organisme.h"

// The user's organisation with the given role index. It is read once per file
// (the parameter file found at start-up when fitxer is empty) with default
// role 13, and kept; a section that is missing, wrong or empty gives an empty
// record. The caller gets its own copy.
DadesOrganisme DonaOrganismeUsuari(const std::string& fitxer, uint8_t rol);
// Forgets the kept organisation, so that the next call reads the file again:
// after the section has been rewritten, and in tests.
void ReiniciaOrganismeUsuari();

// The REL version that new descriptions get: 4, 1, or 3 ("4+doc": version 4
// with the old documentation files). Read once per run.
inline constexpr int VERSIO_CREAR_REL4 = 4;
inline constexpr int VERSIO_CREAR_REL1 = 1;
inline constexpr int VERSIO_CREAR_REL4_DOC = 3;
int DonaVersioEnCrearREL();
// Reads the settings from the file (the parameter file found at start-up
// when empty); an unknown version gives message 398 and 4.
void LlegeixParametresREL(const std::string& fitxer);
// Forgets the settings, so that the next use reads them again (tests).
void ReiniciaParametresREL();
