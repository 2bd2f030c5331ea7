// Single values of the old documentation files of layers (.doc, .dvc, .dva,
// .dvp...): fixed-column key lines "key         : value".
#pragma once
#include <cstdint>
#include <string>

// Sets valor to the default, then looks for the occurrence-th line (from 1)
// that begins with the key among the lines longer than 12 characters at the
// file's start. 0 found (valor from the 15th character, in the program's code
// page); 1 the file does not open (message 3); 2 not found.
int LlegeixValorClauDocumentacio(const std::string& capa, const std::string& extensio, const std::string& clau,
                                 std::string& valor, const std::string& defecte, uint16_t ocurrencia);
