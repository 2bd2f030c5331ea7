// What the window, dialog and chooser modules of the platform share: the
// window record, the queue, and the plumbing of the front ends.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/dib.h"
#include "plataforma/finestres.h"
#include "plataforma/plantilles.h"
#include "plataforma/seleccio.h"

enum class TipusFinestra { principal, dialeg, control, navegador, fitxer };

using ProcedimentDialegIntern = intptr_t (*)(Finestra, unsigned, ParametreW, ParametreL);

struct FinestraPlataforma {
    TipusFinestra tipus = TipusFinestra::principal;
    bool viva = true;
    std::string text;  // caption, or a control's text
    intptr_t dades = 0;
    Finestra pare = nullptr;

    // Top-level window.
    std::string classe;
    ProcedimentFinestra procediment = nullptr;
    unsigned estil = 0;
    bool visible = false;
    bool fons_blanc = true;
    bool invalida = false;
    bool esborra_fons = false;
    int amplada = 0, alcada = 0;
    std::vector<uint8_t> imatge;  // RGB, rows from the top
    struct TextPintat {
        int x = 0, y = 0;
        std::string text;
    };
    std::vector<TextPintat> textos;  // until the background is erased

    // Dialog.
    std::string plantilla;
    std::vector<std::pair<int, std::string>> noms_resultats;  // from the template
    ProcedimentDialegIntern procediment_dialeg = nullptr;
    std::vector<Finestra> controls;
    bool acabat = false;
    intptr_t resultat = 0;
    int boto_defecte = 0;  // 0: none set (Enter gives IDOK)
    int focus = 0;

    // Control.
    int id = 0;
    TipusControl tipus_control = TipusControl::estatic;
    bool actiu = true;
    bool amagat = false;
    bool marcat = false;
    bool nomes_lectura = false;
    bool multilinia = false;
    bool sense_prefix = false;   // '&' is no accelerator
    bool linia_progres = false;  // shown in the terminal's progress line
    bool grup = false;
    size_t limit = 0;
    std::vector<std::string> elements;
    int seleccio = -1;
    int posicio = 0;  // progress bar
    std::string nom_imatge;
    // List view: columns (title, width in pixels) and rows of cells.
    std::vector<std::pair<std::string, int>> columnes;
    std::vector<std::vector<std::string>> files;
    unsigned estils_estesos = 0;  // kept, not drawn

    // Folder browser.
    ProcedimentNavegador procediment_navegador = nullptr;
    std::optional<ElementShell> seleccio_navegador;
    std::string estat_navegador;
    bool acceptar_actiu = true;
};

struct MissatgeCua {
    Finestra finestra = nullptr;
    unsigned missatge = 0;
    ParametreW w = 0;
    ParametreL l = 0;
};

struct ContextPintura {
    Finestra finestra = nullptr;
    Paleta paleta = nullptr;
    int mode_estirament = 1;
};

// A new window record, owned by the module's list until ReiniciaFinestres.
Finestra NovaFinestra(TipusFinestra tipus);
// Marks a record gone without calling any procedure (dialogs and controls).
void TancaFinestra(Finestra finestra);

// Dispatches every queued message (WM_QUIT stays queued and stops it), then
// paints what is due; stops early when the predicate says so.
void ServeixCua(bool (*atura)(Finestra), Finestra dialeg);
// Dispatches the queued messages of one window and its controls.
void ServeixCuaFinestra(Finestra finestra);

// What a control answers to a message sent to it (list and combo boxes take
// their add-string messages); 0 for any other.
intptr_t ProcedimentControl(Finestra control, unsigned missatge, ParametreW w, ParametreL l);

// Front ends.
// A text the terminal shows: catalogue message numero in the current language,
// used as the format of the arguments; the English format given (the same
// placeholders) with no catalogue open, and for every other front end, whose
// reasons go to standard error for whoever wrote the script.
std::string TextIU(unsigned numero, const char* angles, ...) __attribute__((format(printf, 2, 3)));
// A label as a control shows it: "&x" is x (the accelerator), "&&" is "&".
std::string EtiquetaSenseAcceleradors(const std::string& text);
// Throws away what was typed at the terminal and not read yet, so that keys
// pressed while the program was busy do not answer the next question. Input
// that is no terminal (a file of answers) is left alone.
void DescartaTecleigPendent();
// A line from the terminal; false when its input has ended.
bool LlegeixLiniaTerminal(std::string& linia);
// Discards pending keys, shows the prompt and takes a line without its outer
// blanks; false after reporting that the input has ended.
bool DemanaLiniaTerminal(std::string& linia);
// "That cannot be done: REASON." at the terminal.
void EscriuNoEsPotFerTerminal(const std::string& motiu);
// Writes text (code page 1252) to the terminal, ending an open progress line.
void EscriuTerminal(const std::string& text);
// The same for a text already in UTF-8.
void EscriuTerminalUtf8(const std::string& text);
// Redraws the progress line of the terminal.
void EscriuLiniaProgresTerminal(const std::string& text);
// Redraws the terminal's progress line of a dialog: its bars and the texts
// marked linia-progres (nothing for other front ends, or with none of them).
void RedibuixaLiniaProgres(Finestra dialeg);
// Reports why a front end gave no answer, and counts it.
void InformaFrontEnd(const std::string& motiu);

// Splits "VERB REST" of a script's detail line; the rest with its escapes
// ("\n", "\\") resolved.
void SeparaDetallGuio(const std::string& detall, std::string& verb, std::string& resta);
// Splits off a decimal identifier; false when the text does not begin with one.
bool TreuIdentificador(std::string& text, int& id);

// A text in a transcript's control line: quoted, with '\', '"' and line
// breaks escaped.
std::string CitaTextTranscripcio(const std::string& text);
