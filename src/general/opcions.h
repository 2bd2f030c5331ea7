// The library's command-line options (/DT, /MUT, /LOG, /SAC), argument files
// for overlong command lines, and one-command batch files.
#pragma once
#include <string>

// Takes an option out of a command line: 1 when found, else 0 with the line
// and the value unchanged. The option's characters, and those of its value,
// are blanked in the line, which keeps its length. The value follows the
// option: a quoted value runs to the closing quote (both kept); any other
// runs to the next blank, or with fi_opcio also to the option's first
// character unless doubled ("a//b" is "a/b"); with digits only decimal digits
// are taken. The value holds at most mida_valor - 1 characters; a size of 0 or
// less, or no value string, takes no value.
int TreuOpcioLiniaOrdres(std::string& linia, const std::string& opcio, bool majuscules, bool fi_opcio,
                         std::string* valor, int mida_valor, bool digits);

// Takes the library's options out of the command line: the working folder,
// then /MUT=, /MUT, /LOG=, /LOG, /SAC= and /SAC. Result 0.
int LlegeixOpcionsGenerals(std::string& linia);

// The working folder from /DT= or /DT, else the current folder: 0, or 1 when
// no folder could be had.
int PosaDirectoriTreball(std::string& linia);
void AlliberaOpcionsGenerals();

// When the line is longer than maxim, cuts it at tall (that character is
// dropped), writes the tail in OEM into a new temporary file "ARG????.TMP"
// followed by " /ARG" and the file's path, and appends " @" and the path to
// the line. 1 when done or not needed; 0 after a message, the line unchanged.
int PassaArgumentsAFitxer(std::string& linia, size_t tall, size_t maxim);

// Writes "@echo off", the command and a line break into the file opened with
// the mode ("w..." replaces the file, "a..." appends). 1, or 0 after a message.
int EscriuFitxerBat(const std::string& ordre, const std::string& fitxer, const char* mode);
