// Message boxes, silent mode, the log file, the option parser and running
// programs.
#pragma once
#include <optional>
#include <string>

#include "plataforma/iu.h"

extern unsigned char ModeMut;  // silent: no box at all
extern unsigned char ModeSAC;  // caller-typed boxes give their default answer
extern std::optional<std::string> NomFitxerLog;
extern std::string TitolMissatges;
extern std::optional<std::string> DirectoriTreball;

int MostraMissatgeInformacio(const std::string& text);
int MostraMissatgeInformacioAmbTitol(const std::string& text, const char* titol);
int MostraMissatgeError(const std::string& text);
int MostraMissatgeErrorAmbTitol(const std::string& text, const char* titol);
int MostraMissatgeAmbTipus(Finestra finestra, const std::string& text, const char* titol,
                           unsigned tipus, int resposta_defecte);
int MostraMissatgeSenseMemoria();

// Message 486 for an internal error, with the source line and module.
int MostraErrorIntern(int linia, const char* modul);

// Puts the switches, the log and the caption back to their initial values (tests).
void ReiniciaMissatges();
