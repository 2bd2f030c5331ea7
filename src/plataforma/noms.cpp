// Placeholder name boundary.
#include "plataforma/noms.h"

std::string Cp1252AUtf8(const std::string& text) { return text; }
std::string Utf8ACp1252(const std::string& text) { return text; }
std::string NomProgramaALinux(const std::string& nom) { return nom; }
std::string NomLinuxAPrograma(const std::string& cami) { return cami; }
