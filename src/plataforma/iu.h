// User interface of the platform: message boxes and the front ends that answer
// them (terminal, unattended defaults, or a script), with an optional transcript.
#pragma once
#include <cstdio>
#include <string>

struct FinestraPlataforma;
using Finestra = FinestraPlataforma*;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Box kinds: buttons, icon and default button.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON1 = 0x0;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;

inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_DEFMASK = 0xF00;

// The front end is chosen by ORVALIS_IU, read at the first box after a reset:
//   terminal   a person answers at the terminal (the default when standard
//              input is a terminal);
//   defecte    every box answers with its default button (the default
//              otherwise);
//   guio:FILE  a script of answers (see guio.h).
// Every front end appends what it shows to the transcript (transcripcio.h).

// Shows a box and returns the button chosen. Text and caption are in the
// program's code page (1252). 0 when the front end cannot answer (the script
// does not expect this box, the terminal's input has ended): the reason has
// gone to standard error and the failure is counted.
int QuadreMissatge(Finestra propietaria, const std::string& text, const std::string& titol,
                   unsigned tipus);
// The name of a box's answer (IDOK, IDYES, ...) as the terminal shows its
// button, in the catalogue's language.
std::string DonaNomResposta(int resposta);
// The sound of a box kind (MB_ICONERROR, ...).
void AvisSonor(unsigned tipus);
Finestra DonaFinestraActiva();

enum class FrontEndIU { terminal, defecte, guio, desconegut };
// The front end in use; ORVALIS_IU is read at the first call after a reset.
FrontEndIU DonaFrontEndIU();

// Boxes and dialogs that got no answer since the start or the last reset.
int DonaErrorsIU();

// Forgets the front end, the script and the transcript, so that the next box
// reads the environment again (tests).
void ReiniciaIU();

// Streams of the terminal front end (stdin and stdout until set; tests).
void PosaFluxosTerminalIU(std::FILE* entrada, std::FILE* sortida);
