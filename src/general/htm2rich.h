// A small subset of HTML shown in a rich-edit control: fonts, colours, bold,
// italic and underline, line and paragraph breaks, definition, bulleted and
// numbered lists, tables (inserted as RTF rows) and links. Links are kept in
// link tables, so that the window procedure put on the control shows the hand
// cursor over them and opens them with a click. Without a control the same
// parser only counts the characters and lines the text would give and picks
// up its title.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "general/html.h"
#include "plataforma/richedit.h"

// Flags of MostraHTMLEnRichEdit.
inline constexpr unsigned HTML_RICH_PREFORMATAT = 1;    // start in preformatted mode
inline constexpr unsigned HTML_RICH_ENLLACOS = 2;       // record links in the active table
inline constexpr unsigned HTML_RICH_MIDES_ENTERES = 16; // font sizes cut to whole numbers

inline constexpr size_t MAX_DESTI_ENLLAC_RICH = 1299;
inline constexpr size_t MAX_DESTI_OBERT_RICH = 511;  // what a click passes on
inline constexpr size_t MAX_NIVELLS_HTML_RICH = 10;  // font, effects and list stacks

// One link.
struct EntradaEnllacRich {
    int32_t inici = 0;     // position of its first character in the control
    int32_t longitud = 0;  // characters of the link text
    int32_t linia = 0;     // line of the control where it starts
    uint8_t actiu = 0;     // 1 a link, 0 an empty entry
    std::string desti;     // the href value, at most MAX_DESTI_ENLLAC_RICH characters
    std::string propietari;  // the caller's data: the file that holds the link
};

// Links in order of their lines; the capacity is entrades.size().
struct TaulaEnllacosRich {
    std::vector<EntradaEnllacRich> entrades;
    size_t nombre = 0;
};

// Opens a link's target on a click, given the file that holds the link.
using FuncioObreEnllacRich = int (*)(const std::string& desti, const std::string& propietari);
// The opener by default: ObreAmbProgramaAssociat, run.
int ObreEnllacAmbProgramaAssociat(const std::string& desti, const std::string& propietari);

struct EstatHtm2rich {
    std::vector<TaulaEnllacosRich> TaulesEnllacos;
    size_t TaulaEnllacosActiva = 0;
    // The control's procedure before the link procedure (one for the module,
    // so all such controls share one window class).
    ProcedimentFinestraRich ProcedimentAnterior = nullptr;
    // What a click on a link calls.
    FuncioObreEnllacRich ObreEnllac = ObreEnllacAmbProgramaAssociat;
};
extern EstatHtm2rich Htm2rich;
// Forgets the link tables and the saved procedure, and puts the opener back (tests).
void ReiniciaHtm2rich();

// What a rendering gives besides its count.
struct SortidaHTMLRich {
    int linies = 0;
    std::optional<std::string> titol;  // none when the text has no title
};

// Points of an HTML font size (0-7 by a table, interpolated, continued past 7).
double DonaPuntsMidaHTML(double mida);

// Renders the HTML into the control at its selection, or only measures it
// without a control. The characters written (each line break counted by the
// length of its text), or -1 after a message when memory runs short or the
// control refuses a table.
int MostraHTMLEnRichEdit(ControlRich* control, const std::string& html, const std::string& propietari,
                         const std::string& salt_linia, unsigned flags, SortidaHTMLRich* sortida);

// Empties the control and sets its default format: "MS Sans Serif", 180
// twips, colour 0, no bold, italic or underline (automatic colour kept).
void RestableixControlRich(ControlRich* control);
// Resets the control, then sets the default size (of an HTML size), face (at
// most 31 characters) and colour.
void FixaFormatPerDefecteRich(ControlRich* control, double mida_html, const std::string& nom_font, ColorHTML color);

// Link tables: 0, or 1 after "Out of memory" (AmpliaTaulaEnllacos then also
// empties the table).
int RedimensionaLlistaTaulesEnllacos(size_t n);
int AmpliaTaulaEnllacos(size_t capacitat_minima, size_t taula);
// Release the tables before the text of a control is replaced: links are
// appended after those already in table 0.
void AlliberaTaulesEnllacos();

// Puts the link procedure on the control, keeping the previous one.
void InstallaProcedimentEnllacos(ControlRich* control);
intptr_t ProcedimentFinestraEnllacos(ControlRich* control, unsigned missatge, uintptr_t wparam, intptr_t lparam);
