// Message boxes, silent mode and the log file.
//
// Every box is appended to the log file when one is set, as one record: its
// text, a question's answer ("Answer: Yes"), then a line of 56 '-'. So is
// every dialog that ends, with its answer; one that ends before a catalogue is
// open waits for it, so that its answer is in the catalogue's language. The
// log is written in the terminal's encoding (UTF-8), never through a link.
// The box functions return the box's answer (IDOK when no box is shown),
// whether or not the log could be written.
#pragma once
#include <cstdarg>
#include <optional>
#include <string>

#include "plataforma/iu.h"

extern unsigned char ModeMut;  // silent: no box at all
extern unsigned char ModeSAC;  // caller-typed boxes give their default answer
extern std::optional<std::string> NomFitxerLog;
extern int AvisLogDonat;  // a failed append to the log has been reported
extern std::string TitolMissatges;  // caption of the boxes that get none of their own
extern std::optional<std::string> DirectoriTreball;  // set by the option parser

int MostraMissatgeInformacio(const std::string& text);
int MostraMissatgeInformacioAmbTitol(const std::string& text, const char* titol);
int MostraMissatgeError(const std::string& text);
int MostraMissatgeErrorAmbTitol(const std::string& text, const char* titol);
// Questions go through here, so that /SAC answers them with resposta_defecte.
int MostraMissatgeAmbTipus(Finestra finestra, const std::string& text, const char* titol,
                           unsigned tipus, int resposta_defecte);
// The out-of-memory message (264) in the catalogue's language; where no
// catalogue is open, or it cannot give the text, the built-in one
// (TEXT_SENSE_MEMORIA). Shows nothing about the catalogue, never throws.
std::string TextSenseMemoria() noexcept;
// Shows TextSenseMemoria, noted (AnotaSenseMemoria).
int MostraMissatgeSenseMemoria();

// Message 486 for an internal error, with the source line and module.
int MostraErrorIntern(int linia, const char* modul);

// Appending to a log file (a program name): 0 when done or when no file is
// given, 1 when the file cannot be written, is a link or is read-only
// (reported once per run once a catalogue is open, never in silent mode).
int AfegeixTextAlLog(const std::string& fitxer, const std::string& text, bool salt_linia);
int AfegeixFormatAlLog(const std::string& fitxer, const char* format, va_list arguments, bool salt_linia);
// One record: the text, a line break where it has none, and the separator.
int AfegeixRegistreAlLog(const std::string& fitxer, const std::string& text);
int AfegeixFormatAlLogVariable(const std::string& fitxer, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// "> %05d %s %s\n", and the same after the local date and time.
int EscriuLiniaLog(const std::string& fitxer, int numero, const std::string& text, const char* text2);
int EscriuLiniaLogAmbData(const std::string& fitxer, int numero, const std::string& text, const char* text2);

// Sets the log file: the name when not empty, else the program's path with
// ".exe" or ".cgi" replaced by ".log" (else no log), and appends the separator
// line. The result of that append.
int PosaFitxerLog(const std::string& cami_programa, const std::string& nom);
void AlliberaNomFitxerLog();
// Writes the records of dialogs that ended while no catalogue was open, with
// their answers in the current language (English without a catalogue). A
// program that opens its catalogue after a dialog calls it then; any later
// record writes them first.
void EscriuRegistresPendentsLog();
// Whether an append to the log has failed in this run.
bool HiHaFallidaLog();

// Puts the switches, the log, the working folder and the caption back to
// their initial values, and makes the next box choose its front end again
// (tests).
void ReiniciaMissatges();
