// The suite's entry in Add/Remove Programs.
#pragma once
#include <string>

#include "general/cami.h"

// The Add/Remove Programs entry of the suite under HKEY_LOCAL_MACHINE; 1 or 0.
int EscriuEntradaDesinstallacio(const std::string& nom, const std::string& clau, const CadenaCami& directori,
                                const std::string& programa, const std::string& versio);
