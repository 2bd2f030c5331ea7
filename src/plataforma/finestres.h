// Windows of the platform: one thread, window classes with their procedures,
// a queue of posted messages served in order by the message loop, and the
// paint handler, which draws into a picture the window keeps (the transcript
// records each paint, and can dump it as a PPM image).
//
// Nothing here is shown on a screen: what a person sees goes through the front
// ends of iu.h (terminal, defecte, guio:FILE), which answer the modal dialogs
// (dialegs.h), the choosers (seleccio.h) and the message boxes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "plataforma/iu.h"

// Messages, with the values of Windows.
inline constexpr unsigned WM_CREATE = 0x0001;
inline constexpr unsigned WM_DESTROY = 0x0002;
inline constexpr unsigned WM_PAINT = 0x000F;
inline constexpr unsigned WM_CLOSE = 0x0010;
inline constexpr unsigned WM_QUIT = 0x0012;
inline constexpr unsigned WM_INITDIALOG = 0x0110;
inline constexpr unsigned WM_COMMAND = 0x0111;
inline constexpr unsigned WM_USER = 0x0400;

// Show commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW = 5;

// Window styles the program gives (kept, not drawn).
inline constexpr unsigned WS_CAPTION = 0x00C00000;
inline constexpr unsigned CS_VREDRAW = 0x0001;
inline constexpr unsigned CS_HREDRAW = 0x0002;

// The two parameters of a message, and the words of the first.
using ParametreW = uintptr_t;
using ParametreL = intptr_t;
constexpr ParametreW FesParametreW(unsigned baixa, unsigned alta)
{
    return static_cast<ParametreW>((baixa & 0xFFFFu) | ((alta & 0xFFFFu) << 16));
}
constexpr unsigned ParaulaBaixa(ParametreW w) { return static_cast<unsigned>(w & 0xFFFFu); }
constexpr unsigned ParaulaAlta(ParametreW w) { return static_cast<unsigned>((w >> 16) & 0xFFFFu); }

// A window procedure: the window, the message and its two parameters.
using ProcedimentFinestra = intptr_t (*)(Finestra finestra, unsigned missatge, ParametreW w, ParametreL l);

struct ClasseFinestra {
    std::string nom;
    ProcedimentFinestra procediment = nullptr;
    unsigned estil = 0;  // CS_* bits
    std::string icona;   // resource names, kept for the record
    std::string cursor;
    bool fons_blanc = true;  // the background a paint erases to (else black)
};

// 1 when registered; 0 for a class without a name or procedure, or one whose
// name is taken.
int RegistraClasseFinestra(const ClasseFinestra& classe);

// Makes a top-level window of a registered class with a client area of the
// given size, white until painted; WM_CREATE reaches its procedure (with the
// parameter as l) before this returns. Null for an unknown class, or when
// WM_CREATE answers -1 (the window is destroyed again).
Finestra CreaFinestra(const std::string& classe, const std::string& titol, unsigned estil, int x, int y, int amplada,
                      int alcada, Finestra propietaria, ParametreL parametre);
// Shows or hides; a window shown for the first time is due for painting.
void MostraFinestra(Finestra finestra, int ordre);
// Paints now when the window is due for painting.
void ActualitzaFinestra(Finestra finestra);
// Marks the whole window due for painting, its background erased first.
void InvalidaFinestra(Finestra finestra);
// WM_DESTROY reaches the procedure, then the window is gone: later messages
// to it are dropped. 1, or 0 for a window that is not alive.
int DestrueixFinestra(Finestra finestra);
bool EsFinestraViva(Finestra finestra);

// Caption of a window or dialog, text of a control.
bool PosaTextFinestra(Finestra finestra, const std::string& text);
std::string DonaTextFinestra(Finestra finestra);

// One value the program keeps with a window (its own state).
void PosaDadesFinestra(Finestra finestra, intptr_t dades);
intptr_t DonaDadesFinestra(Finestra finestra);

// Calls the window's procedure at once and gives its answer (0 for a window
// that is not alive). An allocation that fails inside the procedure ends the
// message there, after the out-of-memory message: a dialog then ends with
// IDCANCEL; a main window ends the program (WM_QUIT with code 1), or, during
// WM_CREATE, answers -1 so that CreaFinestra fails.
intptr_t EnviaMissatge(Finestra finestra, unsigned missatge, ParametreW w, ParametreL l);
// Appends the message to the queue; false for a window that is not alive. A
// null window posts a message of the thread.
bool PosaMissatgeCua(Finestra finestra, unsigned missatge, ParametreW w, ParametreL l);
// Posts WM_QUIT with the exit code.
void PosaMissatgeSortida(int codi);
// Serves the queue in order until WM_QUIT, and gives its code. When the queue
// is empty, windows due for painting get WM_PAINT; when nothing at all is left
// to do the loop could only wait for ever: it says so and gives -1.
int BucleMissatges();

// The default handling: WM_CLOSE destroys the window, WM_PAINT paints nothing
// but background; anything else answers 0.
intptr_t ProcedimentPerDefecte(Finestra finestra, unsigned missatge, ParametreW w, ParametreL l);

// Painting. A paint context draws into the window's picture (dib.h draws
// device-independent bitmaps and palettes into it).
struct ContextPintura;
// Starts painting a window (its background erased when it was invalidated so).
ContextPintura* ComencaPintura(Finestra finestra);
// Ends painting: the window is no longer due, and the transcript records the
// picture (its size and CRC-32, and a PPM file "<transcript>.pintura<N>.ppm"
// written beside the transcript).
void AcabaPintura(Finestra finestra, ContextPintura* context);


// Writes a text at (x, y) of the context's window, over what an earlier text
// left there. The picture keeps no glyphs: the window keeps the text until its
// background is erased, and the transcript records it. False without a
// context.
bool EscriuTextContext(ContextPintura* context, int x, int y, const std::string& text);
// The text last written at (x, y) of the window; empty when none.
std::string DonaTextPintat(Finestra finestra, int x, int y);

// Forgets every window, class and queued message (tests; ReiniciaIU calls it).
void ReiniciaFinestres();

// Terminal streams and the count of unanswered requests, kept by iu.cpp and
// shared with the dialogs and choosers.
std::FILE* DonaEntradaTerminalIU();
std::FILE* DonaSortidaTerminalIU();
void ComptaErrorIU();
