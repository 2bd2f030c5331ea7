// Choosers of the platform: the shell's folder browser and the open and save
// file dialogs, answered by the front end (iu.h) like every dialog.
//
// Script entries (see guio.h for the line form):
//   carpeta ANSWER [TITLE]    the folder browser; TITLE as a box's TEXT.
//     detail lines:  tria PATH     select a folder (a path under the root: a
//                                  relative one is taken from the root), or
//                                  "::NAME", a virtual item of the desktop
//                    espera TEXT   the status text must be TEXT
//                    estat actiu|inactiu   the OK button's state
//     ANSWER IDOK accepts the selection (OK must be enabled), IDCANCEL cancels.
//   fitxer ANSWER [TITLE]     an open or save dialog.
//     detail lines:  text NAME     type a file name (relative: from the
//                                  dialog's folder)
//                    tria N        choose filter N (from 1)
//                    espera NAME   the name shown must be NAME
//     ANSWER IDOK presses OK with the name shown; when the name does not do
//     (a pattern, a missing file or folder, a refused overwrite) the dialog
//     stays open and the script's next entry goes on with it. IDCANCEL cancels.
// At the terminal, the browser takes a path to select, Enter for OK and "!"
// to cancel; a file dialog takes a name (then OK), Enter alone for OK, "#N"
// for a filter and "!" to cancel. The default front end presses OK; a chooser
// that cannot end so is a failure.
// The transcript records "carpeta", "fitxer-obrir" or "fitxer-desar" when the
// chooser opens and "fi-carpeta" or "fi-fitxer" when it ends.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "plataforma/finestres.h"

// A shell item (an item identifier list of Windows): a file-system folder or
// file by its path, or a virtual item, which has a display name and no path.
struct ElementShell {
    std::string cami;  // full Windows form; empty for a virtual item
    std::string nom;   // display name of a virtual item
};

// The desktop's parsing of a display name: an existing folder or file, in its
// full form, or "::NAME" for a virtual item. None otherwise.
std::optional<ElementShell> AnalitzaNomShell(const std::string& nom);
// The file-system path of an item; empty for a virtual item.
std::string DonaCamiElementShell(const ElementShell& element);

// Folder browser flags and events (the values of Windows).
inline constexpr unsigned BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr unsigned BIF_STATUSTEXT = 0x0004;
inline constexpr unsigned BIF_EDITBOX = 0x0010;
inline constexpr unsigned BIF_NEWDIALOGSTYLE = 0x0040;
inline constexpr unsigned BFFM_INITIALIZED = 1;
inline constexpr unsigned BFFM_SELCHANGED = 2;  // data: a const ElementShell* of the selection

// The browser's callback: the browser, the event, its data and the caller's
// parameter; answers 0.
using ProcedimentNavegador = int (*)(Finestra navegador, unsigned esdeveniment, intptr_t dada, intptr_t parametre);

struct InfoNavegadorCarpetes {
    Finestra propietaria = nullptr;
    std::optional<ElementShell> arrel;  // none: the desktop
    std::string titol;
    unsigned indicadors = 0;  // BIF_*
    ProcedimentNavegador procediment = nullptr;
    intptr_t parametre = 0;
};

// Runs the browser; the item chosen, or none when cancelled. The selection
// starts at the root; BFFM_INITIALIZED reaches the callback first, then
// BFFM_SELCHANGED at every change of selection (at once for the root when the
// callback selected nothing). OK starts enabled.
std::optional<ElementShell> NavegaCarpetes(const InfoNavegadorCarpetes& info);
// From the callback: select an item (BFFM_SELCHANGED follows), set the
// status text, enable or disable OK.
void PosaSeleccioNavegador(Finestra navegador, const ElementShell& element);
void PosaTextEstatNavegador(Finestra navegador, const std::string& text);
void ActivaAcceptarNavegador(Finestra navegador, bool actiu);

// File dialog flags (the values of Windows).
inline constexpr unsigned OFN_READONLY = 0x0001;
inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x0002;
inline constexpr unsigned OFN_HIDEREADONLY = 0x0004;
inline constexpr unsigned OFN_PATHMUSTEXIST = 0x0800;
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;

struct InfoNomFitxer {
    Finestra propietaria = nullptr;
    // The filter block: description and pattern strings alternating, each
    // ended by a NUL, an empty string at the end; empty for no filter.
    std::string filtre;
    unsigned index_filtre = 1;      // from 1
    std::string nom_fitxer;         // in: the name offered; out: the full path chosen
    size_t mida_maxima = 260;       // the chosen path must be shorter
    std::string directori_inicial;  // empty: the current folder
    std::string titol;
    unsigned indicadors = 0;       // OFN_*
    std::string extensio_defecte;  // added to a name typed without extension
};

// The open and save dialogs: 1 when a file was chosen (nom_fitxer and
// index_filtre updated), 0 when cancelled or when the front end cannot answer.
// A name is taken from the dialog's folder when relative; it must not be a
// pattern; with OFN_PATHMUSTEXIST its folder must exist, with
// OFN_FILEMUSTEXIST the file itself (also with the default extension added),
// and a save dialog with OFN_OVERWRITEPROMPT asks before an existing file.
int DemanaNomFitxerObrir(InfoNomFitxer& info);
int DemanaNomFitxerDesar(InfoNomFitxer& info);
