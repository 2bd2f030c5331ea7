// The file-name boundary: program names (Windows form, code page 1252) to
// Linux paths (UTF-8) and back.
#pragma once
#include <string>

std::string Cp1252AUtf8(const std::string& text);
// Characters that 1252 lacks become '?'.
std::string Utf8ACp1252(const std::string& text);

// A Windows-form path (either separator, drive, UNC or relative) to the Linux
// path it stands for; existing components are found without regard to case.
std::string NomProgramaALinux(const std::string& nom);

// A Linux path back to the Windows form the program sees (Z: for /, or the
// drive whose folder holds it).
std::string NomLinuxAPrograma(const std::string& cami);
