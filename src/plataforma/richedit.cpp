/*
 * Models a rich-edit control in memory: inserted text goes at the end, and beside it grow the list
 * of runs, the RTF streams and the paragraph formats. InsereixRTFRich turns its stream into plain
 * text with TextDeRTF and hands that to ReemplacaSeleccioRich, the same path plain text takes. The
 * rule that ties the functions together is that paragrafs holds one entry more than the text has
 * line ends, so its last entry is the paragraph at the caret. Line and point queries work from the
 * text itself, with the same three kinds of line end.
 */
#include "plataforma/richedit.h"

#include <algorithm>
#include <new>

#include "base/cadenes.h"
#include "plataforma/cataleg.h"

namespace {

// Line ends in [0, fi): LF, CR LF (counted once) and a lone CR.
long ComptaSalts(std::string_view text)
{
    long n = 0;
    // The CR of a CR LF is passed over and its LF counts for the pair: "a\r\nb\rc\n" gives 3. A CR
    // that ends the view counts at once, so callers that cut between CR and LF take one off again.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++n;
    return n;
}

// Copies into desti the members that font.mascara names and leaves the others as they were.
void CombinaFormat(FormatCaracterRich& desti, const FormatCaracterRich& font)
{
    constexpr uint32_t efectes[] = {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE};
    for (uint32_t bit : efectes)
        if (font.mascara & bit)
            desti.efectes = (desti.efectes & ~bit) | (font.efectes & bit);
    if (font.mascara & CFM_COLOR) {
        desti.color = font.color;
        // The automatic-colour bit has no mask bit of its own and travels with the colour; a plain
        // colour set over an automatic one clears it.
        desti.efectes = (desti.efectes & ~CFE_AUTOCOLOR) | (font.efectes & CFE_AUTOCOLOR);
    }
    if (font.mascara & CFM_SIZE)
        desti.altura = font.altura;
    if (font.mascara & CFM_FACE)
        desti.nom_font = font.nom_font.substr(0, MAX_NOM_FONT_RICH);
    // desti starts from a complete format, so after a partial merge all its members still count.
    desti.mascara = CFM_TOT;
}


bool EsLletra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

FormatCaracterRich ControlRich::FormatDefecteInicial()
{
    FormatCaracterRich f;
    f.mascara = CFM_TOT;
    f.efectes = CFE_AUTOCOLOR;
    // 200 twips are 10 points, at 20 twips to the point.
    f.altura = 200;
    f.nom_font = "MS Sans Serif";
    return f;
}

intptr_t ProcedimentPerDefecteRich(ControlRich* control, unsigned missatge, uintptr_t wparam, intptr_t lparam)
{
    control->rebuts.push_back({missatge, wparam, lparam});
    return 0;
}

void BuidaControlRich(ControlRich* control)
{
    control->text.clear();
    control->trams.clear();
    control->fluxos_rtf.clear();
    // One paragraph must remain even without text, because the paragraph calls and insertion read
    // paragrafs.back().
    control->paragrafs.assign(1, FormatParagrafRich{});
    control->format_seleccio = control->format_defecte;
    control->primera_linia_visible = 0;
}

FormatCaracterRich DonaFormatCaracterRich(const ControlRich* control, unsigned abast)
{
    return abast == SCF_SELECTION ? control->format_seleccio : control->format_defecte;
}

void PosaFormatCaracterRich(ControlRich* control, unsigned abast, const FormatCaracterRich& format)
{
    if (abast == SCF_SELECTION) {
        CombinaFormat(control->format_seleccio, format);
        return;
    }
    CombinaFormat(control->format_defecte, format);
    // With no text yet, a new default replaces the selection's format whole, including members set
    // on the selection before.
    if (control->text.empty())
        control->format_seleccio = control->format_defecte;
}

FormatParagrafRich DonaFormatParagrafRich(const ControlRich* control) { return control->paragrafs.back(); }

void PosaFormatParagrafRich(ControlRich* control, const FormatParagrafRich& format)
{
    FormatParagrafRich& p = control->paragrafs.back();
    if (format.mascara & PFM_STARTINDENT)
        p.sagnat_inicial = format.sagnat_inicial;
    if (format.mascara & PFM_NUMBERING)
        p.numeracio = format.numeracio;
    p.mascara = PFM_STARTINDENT | PFM_NUMBERING;
}

void ReemplacaSeleccioRich(ControlRich* control, std::string_view text)
{
    // front() below needs at least one character, and an empty insertion would leave a run of
    // length 0.
    if (text.empty())
        return;
    // Inserting "a\r\nb\n" into an empty control counts 2 line ends and so leaves three
    // paragraphs.
    long nous = ComptaSalts(text);
    // A CR LF split across two insertions counts once.
    if (!control->text.empty() && control->text.back() == '\r' && text.front() == '\n')
        --nous;
    // The run starts at the old length, so this is read before the append.
    size_t inici = control->text.size();
    control->text.append(text);
    control->trams.push_back({inici, text.size(), control->format_seleccio});
    FormatParagrafRich actual = control->paragrafs.back();
    for (long i = 0; i < nous; ++i)
        control->paragrafs.push_back(actual);
}

// Walks the stream once and keeps only the depth of groups, not their formats. On failure text may
// hold what was read so far, so a caller must look at the result first.
int TextDeRTF(std::string_view rtf, std::string& text)
{
    text.clear();
    if (rtf.substr(0, 6) != "{\\rtf1")
        return -1;
    int profunditat = 0;
    // Reading starts at the opening brace again, so that it is counted; "\rtf1" then passes as a
    // control word that gives no text.
    size_t i = 0;
    while (i < rtf.size()) {
        char c = rtf[i];
        if (c == '{') {
            ++profunditat;
            ++i;
        }
        else if (c == '}') {
            if (--profunditat < 0)
                return -1;
            ++i;
        }
        else if (c == '\r' || c == '\n')
            ++i;
        else if (c != '\\') {
            text += c;
            ++i;
        }
        else if (i + 1 >= rtf.size())
            return -1;
        else if (rtf[i + 1] == '\'') {
            // Both hexadecimal digits must be there: \'e9 gives 14 * 16 + 9 = 233, kept as one
            // byte.
            if (i + 3 >= rtf.size() || ValorDigitHex(rtf[i + 2]) < 0 || ValorDigitHex(rtf[i + 3]) < 0)
                return -1;
            text += static_cast<char>(ValorDigitHex(rtf[i + 2]) * 16 + ValorDigitHex(rtf[i + 3]));
            i += 4;
        }
        else if (!EsLletra(rtf[i + 1])) {
            // Control symbols: the escaped characters stand for themselves.
            char s = rtf[i + 1];
            // Other control symbols are passed over and give no text.
            if (s == '\\' || s == '{' || s == '}')
                text += s;
            i += 2;
        }
        else {
            size_t j = i + 1;
            while (j < rtf.size() && EsLletra(rtf[j]))
                ++j;
            std::string_view paraula = rtf.substr(i + 1, j - i - 1);
            // The numeric parameter, with its sign, is skipped unread, so "\li-720" is consumed as
            // a whole.
            if (j < rtf.size() && rtf[j] == '-')
                ++j;
            while (j < rtf.size() && rtf[j] >= '0' && rtf[j] <= '9')
                ++j;
            // One space after a control word belongs to the word; a second one is text.
            if (j < rtf.size() && rtf[j] == ' ')
                ++j;
            // The whole word is compared, so "\pard" does not end a line as "\par" does. Words not
            // named here give nothing.
            if (paraula == "par" || paraula == "line" || paraula == "row")
                text += "\r\n";
            else if (paraula == "cell" || paraula == "tab")
                text += '\t';
            i = j;
        }
    }
    return profunditat == 0 ? 0 : -1;
}

long InsereixRTFRich(ControlRich* control, std::string_view rtf)
{
    std::string text;
    if (TextDeRTF(rtf, text) != 0)
        return -1;
    // The stream is recorded before the insertion, while the text's length is still the position
    // where its text will go. A stream that gives no text is recorded too, though no run is added
    // for it.
    control->fluxos_rtf.push_back({control->text.size(), std::string(rtf)});
    ReemplacaSeleccioRich(control, text);
    return static_cast<long>(text.size());
}

long DonaSeleccioRich(const ControlRich* control) { return static_cast<long>(control->text.size()); }

long DonaLiniaDeCaracterRich(const ControlRich* control, long posicio)
{
    size_t fi = std::clamp<long>(posicio, 0, static_cast<long>(control->text.size()));
    // A position between the CR and the LF of a line end is still on its line.
    std::string_view abans(control->text.data(), fi);
    long n = ComptaSalts(abans);
    if (fi > 0 && fi < control->text.size() && abans.back() == '\r' && control->text[fi] == '\n')
        --n;
    return n;
}

long DonaCaracterDePuntRich(const ControlRich* control, int x, int y)
{
    const std::string& t = control->text;
    size_t inici = 0;
    // A y past the last line stays on the last line, and a negative y gives the first.
    for (int linia = 0; linia < y; ++linia) {
        size_t salt = t.find_first_of("\r\n", inici);
        if (salt == std::string::npos)
            break;
        inici = salt + ((t[salt] == '\r' && salt + 1 < t.size() && t[salt + 1] == '\n') ? 2 : 1);
    }
    size_t fi = t.find_first_of("\r\n", inici);
    if (fi == std::string::npos)
        fi = t.size();
    size_t columna = x < 0 ? 0 : static_cast<size_t>(x);
    // A column past the line's end answers that end: in "ab\ncd", (9, 0) gives 2 and (1, 1) gives
    // 3 + 1 = 4.
    return static_cast<long>(std::min(inici + columna, fi));
}

void DesplacaAlPrincipiRich(ControlRich* control) { control->primera_linia_visible = 0; }

ProcedimentFinestraRich CanviaProcedimentRich(ControlRich* control, ProcedimentFinestraRich procediment)
{
    ProcedimentFinestraRich anterior = control->procediment;
    control->procediment = procediment;
    return anterior;
}

intptr_t EnviaMissatgeRich(ControlRich* control, unsigned missatge, uintptr_t wparam, intptr_t lparam)
{
    // A control's procedure is called as the system calls it: no exception
    // leaves it; the message is dropped after the out-of-memory message.
    try {
        return control->procediment(control, missatge, wparam, lparam);
    } catch (const std::bad_alloc&) {
        MostraSenseMemoriaCataleg();
        return 0;
    }
}

void PostaMissatgeRich(ControlRich* control, unsigned missatge, uintptr_t wparam, intptr_t lparam)
{
    control->posats.push_back({missatge, wparam, lparam});
}

void PosaCursorRich(ControlRich* control, const std::string& nom) { control->cursor = nom; }

intptr_t ParametrePuntRich(int x, int y)
{
    // Each coordinate is cut to 16 bits first, so that the sign of a negative x does not spill
    // into y: (-1, 2) becomes 0x0002FFFF.
    return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                                 static_cast<uint16_t>(x));
}

// Going through int16_t brings the sign back: 0xFFFF reads as -1. Coordinates from -32768 to 32767
// survive the round trip.
int DonaXParametreRich(intptr_t lparam) { return static_cast<int16_t>(lparam & 0xFFFF); }

int DonaYParametreRich(intptr_t lparam) { return static_cast<int16_t>((lparam >> 16) & 0xFFFF); }
