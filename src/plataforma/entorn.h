// Text that reaches the program from outside it: command-line arguments and
// environment values, in the terminal's encoding. They are converted to code
// page 1252 here, at the edge, as every name inside the program is 1252.
#pragma once
#include <string>

// A text in the terminal's encoding (the locale's: UTF-8, or a 1252 or
// Latin-1 one) to code page 1252. False when it holds a character that code
// page 1252 lacks, or bytes that are no text of that encoding.
bool TextTerminalACp1252(const std::string& text, std::string& convertit);

// The Linux path (UTF-8) an environment variable gives: its value converted
// through code page 1252, or as it stands when that cannot hold it (the
// program's own check, ComprovaEntornPlataforma, refuses such a value before
// anything reads it). Empty when the variable is unset.
std::string DonaCamiEntorn(const char* variable);

// The environment values the platform takes names from (ORVALIS_SISTEMA,
// ORVALIS_DIALEGS, ORVALIS_TRANSCRIPCIO, ORVALIS_IU, TMPDIR, and HOME while it
// gives the default system root): the variable of the first one that code page
// 1252 cannot hold, or empty when all of them can.
std::string ComprovaEntornPlataforma();
