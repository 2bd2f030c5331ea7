// Modal dialogs built from templates (plantilles.h), driven by a dialog
// procedure, and the calls on their controls.
//
// A dialog runs its own loop: WM_INITDIALOG reaches the procedure, then the
// queue is served (posted commands in order, paints when it is empty) until
// the dialog ends or waits for the user. Then the front end takes one turn:
//   defecte    presses the default button (the one set by the template or by
//              PosaBotoPerDefecte, else IDOK). A press that leaves the dialog
//              open and as it was cannot end it: that is a failure.
//   guio:FILE  takes the script's next entry, which must be
//                dialeg ANSWER [TEMPLATE]
//              (TEMPLATE, when given, the template's exact name), applies its
//              detail lines in turn, serving the queue after each, and then
//              presses the button ANSWER (with no such control, IDOK is sent
//              as Enter would, and IDCANCEL closes the dialog). When the dialog
//              is still open after that, the next "dialeg" entry goes on with
//              it. Detail lines:
//                text ID TEXT     type into an edit (cut to its limit)
//                clic ID          press a button, tick a check box, pick a radio
//                tria ID TEXT     choose the item of a list or combo box
//                                 with that text (case ignored)
//                amplada ID COL W give column COL of a list view the width
//                                 W in pixels, as a person dragging its edge
//                espera ID TEXT   the control's text (a list's or combo's
//                                 selected item) must be TEXT
//                estat ID WORDS   each word must hold: marcat, no-marcat,
//                                 actiu, inactiu, visible, amagat,
//                                 nomes-lectura, per-defecte
//                tanca            close the dialog (as its close box)
//              A line that cannot be applied or does not hold is a failure.
//   terminal   shows the caption and the controls, and reads one command:
//              ID (press, tick or pick), ID=TEXT (type, or choose an item),
//              ID=COL W (a list view's column width), Enter (the default
//              button) or "!" (close).
// A dialog that ends by itself (its own posted commands end it) takes no
// turn, so a script has no entry for it. On a failure the reason goes to
// standard error, it counts as a request without answer (DonaErrorsIU), and
// the dialog ends with -1.
//
// The transcript records "dialeg" after WM_INITDIALOG (template, caption, each
// control as "ID KIND "TEXT" STATES", each item of a list, and each column
// "ID N "TITLE" WIDTH" and row "ID N "CELL"..." of a list view), "fi-dialeg"
// when it ends (template, result, controls), and "progres" at every change of
// a progress bar.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "plataforma/finestres.h"

using ProcedimentDialeg = intptr_t (*)(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l);

// Notification codes of WM_COMMAND (high word of w; the low word is the
// control's identifier, l its handle).
inline constexpr unsigned BN_CLICKED = 0;
inline constexpr unsigned LBN_SELCHANGE = 1;
inline constexpr unsigned CBN_SELCHANGE = 1;
inline constexpr unsigned EN_CHANGE = 0x0300;

// Check states.
inline constexpr unsigned BST_UNCHECKED = 0;
inline constexpr unsigned BST_CHECKED = 1;

inline constexpr int LB_ERR = -1;

// Messages a list box and a combo box take through EnviaMissatge: the text
// (code page 1252, NUL-ended) in l added at the end; its index, or LB_ERR.
inline constexpr unsigned LB_ADDSTRING = 0x0180;
inline constexpr unsigned CB_ADDSTRING = 0x0143;

// Told of each dialog that ends: its caption and template and the texts it
// shows (fields in brackets, ticked boxes with [x]), in the program's code
// page; the value it ended with; and that value's name when the template
// names it, else the label of the button of that identifier, else "" (the
// answer's standard name applies). The general library writes it to its log,
// the answer in the catalogue's language.
struct GanxosDialegsT {
    void (*Acabat)(const std::string& text, intptr_t resultat, const std::string& resposta) = nullptr;
};
extern GanxosDialegsT GanxosDialegs;

// Runs a modal dialog: the value given to AcabaDialeg, or -1 when the template
// cannot be loaded or the front end gives no answer. The parameter reaches
// WM_INITDIALOG as l; WM_DESTROY reaches the procedure when the dialog ends.
// A procedure answers nonzero for a message it handled; WM_CLOSE that it does
// not handle becomes the command IDCANCEL.
intptr_t DialegModal(const std::string& plantilla, Finestra propietaria, ProcedimentDialeg procediment,
                     ParametreL parametre = 0);
// Ends the dialog with a value once the current message is handled; false
// for a window that is no running dialog.
bool AcabaDialeg(Finestra dialeg, intptr_t resultat);
// The template a dialog was made from.
std::string DonaPlantillaDialeg(Finestra dialeg);

// A control of the dialog, or null; and the identifier of a control.
Finestra DonaControlDialeg(Finestra dialeg, int id);
int DonaIdControl(Finestra control);

// Sets a control's text (for a combo box, the item of that text is chosen
// when there is one); setting an edit's text raises EN_CHANGE at once.
bool PosaTextControl(Finestra dialeg, int id, const std::string& text);
// A control's text (a combo box: the chosen item), at most maxim characters.
std::string DonaTextControl(Finestra dialeg, int id, size_t maxim = SIZE_MAX);

// Check boxes and radio buttons (no notification).
bool MarcaBoto(Finestra dialeg, int id, unsigned estat);
unsigned EstaMarcatBoto(Finestra dialeg, int id);
// Checks id and clears the other radio buttons and check boxes whose
// identifiers lie from primer to darrer.
bool MarcaBotoRadio(Finestra dialeg, int primer, int darrer, int id);

bool ActivaControl(Finestra dialeg, int id, bool actiu);
bool EstaActiuControl(Finestra dialeg, int id);
bool MostraControl(Finestra dialeg, int id, bool visible);
bool EsVisibleControl(Finestra dialeg, int id);
// The most characters a person can type into an edit (0: no limit); the
// program's own texts are not cut.
bool LimitaTextControl(Finestra dialeg, int id, size_t maxim);
bool PosaNomesLecturaControl(Finestra dialeg, int id, bool nomes_lectura);

// The default push button, and the control with the focus (0: none).
bool PosaBotoPerDefecte(Finestra dialeg, int id);
int DonaBotoPerDefecte(Finestra dialeg);  // IDOK when none was set
bool PosaFocusControl(Finestra dialeg, int id);
int DonaFocusDialeg(Finestra dialeg);

// List boxes and combo boxes. Indices from 0; LB_ERR on failure.
int AfegeixElementLlista(Finestra dialeg, int id, const std::string& text);  // at the end; its index
// The first item from the one after despres_de (-1: from the first), going
// round, whose whole text equals the given one without regard to case.
int TrobaElementLlista(Finestra dialeg, int id, int despres_de, const std::string& text);
int EsborraElementLlista(Finestra dialeg, int id, int index);  // the items left
int DonaNombreElementsLlista(Finestra dialeg, int id);
std::string DonaTextElementLlista(Finestra dialeg, int id, int index);
bool SeleccionaElementLlista(Finestra dialeg, int id, int index);  // -1: none
int DonaSeleccioLlista(Finestra dialeg, int id);                   // -1: none
bool BuidaLlista(Finestra dialeg, int id);

// Progress bars: 0 to 100 (values outside are clamped); the last one is kept.
bool PosaPosicioBarraProgres(Finestra dialeg, int id, int posicio);
int DonaPosicioBarraProgres(Finestra dialeg, int id);

// Dispatches the queued messages of the dialog and its controls, for a long
// loop that keeps the dialog alive.
void BuidaMissatgesPendentsDialeg(Finestra dialeg);
