// A rich-edit control, as far as the HTML renderer uses one: text inserted at
// the selection with the selection's character format, paragraph formats, RTF
// streamed into the selection, positions and lines, and a window procedure
// that can be replaced. It keeps what it is given, so that callers can look at
// the result without a screen.
//
// Layout of the model: the selection is a caret, always at the end of the
// text (all the renderer needs). A line ends at LF, at CR LF or at a lone CR;
// a point (x, y) of the control is column x of line y, one unit per character.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Mask and effect bits of a character format (the values of Windows).
inline constexpr uint32_t CFM_BOLD = 0x00000001;
inline constexpr uint32_t CFM_ITALIC = 0x00000002;
inline constexpr uint32_t CFM_UNDERLINE = 0x00000004;
inline constexpr uint32_t CFM_FACE = 0x20000000;
inline constexpr uint32_t CFM_COLOR = 0x40000000;
inline constexpr uint32_t CFM_SIZE = 0x80000000;
inline constexpr uint32_t CFM_TOT = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_FACE | CFM_COLOR | CFM_SIZE;
inline constexpr uint32_t CFE_BOLD = 0x00000001;
inline constexpr uint32_t CFE_ITALIC = 0x00000002;
inline constexpr uint32_t CFE_UNDERLINE = 0x00000004;
inline constexpr uint32_t CFE_AUTOCOLOR = 0x40000000;  // governed by CFM_COLOR

// Which format a character-format call reads or sets.
inline constexpr unsigned SCF_DEFAULT = 0;
inline constexpr unsigned SCF_SELECTION = 1;

// Paragraph format mask and numbering kinds.
inline constexpr uint32_t PFM_STARTINDENT = 0x00000001;
inline constexpr uint32_t PFM_NUMBERING = 0x00000020;
inline constexpr uint16_t PFN_CAP = 0;
inline constexpr uint16_t PFN_BULLET = 1;
inline constexpr uint16_t PFN_ARABIC = 2;
inline constexpr uint16_t PFN_LCLETTER = 3;
inline constexpr uint16_t PFN_UCLETTER = 4;
inline constexpr uint16_t PFN_LCROMAN = 5;
inline constexpr uint16_t PFN_UCROMAN = 6;

// Mouse messages the link procedure handles.
inline constexpr unsigned WM_MOUSEMOVE = 0x0200;
inline constexpr unsigned WM_LBUTTONDOWN = 0x0201;
inline constexpr unsigned WM_LBUTTONUP = 0x0202;

inline constexpr size_t MAX_NOM_FONT_RICH = 31;

struct FormatCaracterRich {
    uint32_t mascara = 0;  // CFM_* bits: the members that count
    uint32_t efectes = 0;  // CFE_* bits
    int32_t altura = 0;    // twips
    uint32_t color = 0;    // red in the low byte, then green, then blue
    std::string nom_font;  // at most MAX_NOM_FONT_RICH characters
};

struct FormatParagrafRich {
    uint32_t mascara = 0;  // PFM_* bits
    int32_t sagnat_inicial = 0;  // twips
    uint16_t numeracio = PFN_CAP;
};

// Text inserted by one call, with the format it took.
struct TramRich {
    size_t inici = 0;
    size_t longitud = 0;
    FormatCaracterRich format;
};

// RTF streamed in, with the position where its text went.
struct FluxRTFRich {
    size_t posicio = 0;
    std::string rtf;
};

struct MissatgeRich {
    unsigned missatge = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
};

struct ControlRich;
using ProcedimentFinestraRich = intptr_t (*)(ControlRich* control, unsigned missatge, uintptr_t wparam,
                                             intptr_t lparam);

// The default procedure: keeps the message in `rebuts`, answers 0.
intptr_t ProcedimentPerDefecteRich(ControlRich* control, unsigned missatge, uintptr_t wparam, intptr_t lparam);

struct ControlRich {
    std::string text;
    std::vector<TramRich> trams;
    std::vector<FormatParagrafRich> paragrafs{FormatParagrafRich{}};  // one per line
    FormatCaracterRich format_defecte = FormatDefecteInicial();
    FormatCaracterRich format_seleccio = FormatDefecteInicial();  // what inserted text takes
    std::vector<FluxRTFRich> fluxos_rtf;
    size_t primera_linia_visible = 0;
    std::string cursor;  // name of the cursor resource last set over the control
    ProcedimentFinestraRich procediment = ProcedimentPerDefecteRich;
    std::vector<MissatgeRich> rebuts;  // reached the default procedure
    std::vector<MissatgeRich> posats;  // posted, not yet handled

    static FormatCaracterRich FormatDefecteInicial();
};

// Empties the text; formats of the selection come back to the default.
void BuidaControlRich(ControlRich* control);

// The default or the selection's character format, every member valid.
FormatCaracterRich DonaFormatCaracterRich(const ControlRich* control, unsigned abast);
// Sets the members of the mask on the default format or the selection's. On an
// empty control the default also becomes the selection's.
void PosaFormatCaracterRich(ControlRich* control, unsigned abast, const FormatCaracterRich& format);
// The paragraph at the selection.
FormatParagrafRich DonaFormatParagrafRich(const ControlRich* control);
void PosaFormatParagrafRich(ControlRich* control, const FormatParagrafRich& format);

// Inserts the text at the selection; new lines take the paragraph format of
// the line they are split from.
void ReemplacaSeleccioRich(ControlRich* control, std::string_view text);
// Reads the RTF and inserts its text at the selection (\par, \line and \row
// end lines, \cell and \tab give tabs); the characters inserted, or -1 when
// the stream is not RTF or its groups do not balance (nothing is inserted).
long InsereixRTFRich(ControlRich* control, std::string_view rtf);

long DonaSeleccioRich(const ControlRich* control);
long DonaLiniaDeCaracterRich(const ControlRich* control, long posicio);
// The character nearest a point of the control.
long DonaCaracterDePuntRich(const ControlRich* control, int x, int y);
void DesplacaAlPrincipiRich(ControlRich* control);
// The text that the RTF stands for, as InsereixRTFRich inserts it; 0, or -1.
int TextDeRTF(std::string_view rtf, std::string& text);

// The window procedure: replaced (the previous one is returned), called, and
// messages posted to the control's queue.
ProcedimentFinestraRich CanviaProcedimentRich(ControlRich* control, ProcedimentFinestraRich procediment);
intptr_t EnviaMissatgeRich(ControlRich* control, unsigned missatge, uintptr_t wparam, intptr_t lparam);
void PostaMissatgeRich(ControlRich* control, unsigned missatge, uintptr_t wparam, intptr_t lparam);
// The cursor over the control becomes the named cursor resource.
void PosaCursorRich(ControlRich* control, const std::string& nom);

// A point in the lparam of a mouse message, and back (x low word, y high word).
intptr_t ParametrePuntRich(int x, int y);
int DonaXParametreRich(intptr_t lparam);
int DonaYParametreRich(intptr_t lparam);
