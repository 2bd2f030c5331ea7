/*
 * Runs modal dialogs as plain data, with no window system drawing them. DialegModal turns a
 * template into a dialog and its controls, sends WM_INITDIALOG, then gives turns to the front end
 * in force (default button, script or terminal) until the dialog is marked as ended. A turn
 * changes a control's fields first and sends WM_COMMAND after, so the procedure already reads the
 * new state, and then the message queue is served. The functions that take a dialog and an id work
 * on those same fields, which are also what the transcript records and the terminal prints.
 */
#include "plataforma/dialegs.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "base/majuscules.h"
#include "missatges/general.h"
#include "plataforma/cataleg.h"
#include "plataforma/finestres_intern.h"
#include "plataforma/guio.h"
#include "plataforma/llistavista.h"
#include "plataforma/noms.h"
#include "plataforma/transcripcio.h"

// Its Acabat member may be empty; DialegModal tests it before each call and calls it while the
// dialog and its controls still exist.
GanxosDialegsT GanxosDialegs;

namespace {

// The order of the tests matters: null is ruled out first, and the type is read only from a window
// still marked alive.
bool EsDialeg(Finestra f) { return f && f->viva && f->tipus == TipusFinestra::dialeg; }

// Finds a control by id within one dialog. Null, a closed window or a window that is no dialog
// gives null, so callers need to test only this result. Where several controls share an id, the
// first in template order is found and the later ones cannot be reached this way.
Finestra Control(Finestra dialeg, int id)
{
    if (!EsDialeg(dialeg))
        return nullptr;
    for (Finestra c : dialeg->controls)
        if (c->id == id)
            return c;
    return nullptr;
}

// Null is accepted and is no list, so the result of Control can be passed straight in;
// EsBotoMarcable works the same way.
bool EsLlista(Finestra c)
{
    return c && (c->tipus_control == TipusControl::llista || c->tipus_control == TipusControl::combo);
}
bool EsBotoMarcable(Finestra c)
{
    return c && (c->tipus_control == TipusControl::casella || c->tipus_control == TipusControl::radio);
}

std::string ResolText(const std::string& text) { return ResolTextCataleg(text); }

// A window that is no longer a live dialog counts as ended, so loops that wait on it stop instead
// of reading its fields.
bool Acabat(Finestra dialeg) { return !EsDialeg(dialeg) || dialeg->acabat; }

void Serveix(Finestra dialeg) { ServeixCua(Acabat, dialeg); }

// A boto_defecte of 0 means that none was set, and IDOK stands in. The id returned may therefore
// belong to no control; Prem copes with that case.
int BotoPerDefecte(Finestra dialeg) { return dialeg->boto_defecte ? dialeg->boto_defecte : IDOK; }

// --- What the dialog shows ---

std::string LiniaControl(Finestra dialeg, Finestra c)
{
    // This line serves the transcript and the messages of failed checks, and through EstatVisible
    // it also decides whether a press changed anything. A new state of a control that is left out
    // here goes unnoticed by the default front end, which may then take a changed dialog for one
    // that stands still.
    std::string linia = std::to_string(c->id) + " " + NomTipusControl(c->tipus_control) + " ";
    switch (c->tipus_control) {
    case TipusControl::combo:
        // A combo shows its chosen item, not its text field. A selection of -1 means none and must
        // not be used as an index.
        linia += CitaTextTranscripcio(c->seleccio >= 0 ? c->elements[static_cast<size_t>(c->seleccio)] : "");
        break;
    case TipusControl::imatge: linia += CitaTextTranscripcio(c->nom_imatge); break;
    default: linia += CitaTextTranscripcio(c->text); break;
    }
    if (c->tipus_control == TipusControl::progres)
        linia += " posicio=" + std::to_string(c->posicio);
    if (EsLlista(c))
        linia += " seleccio=" + std::to_string(c->seleccio);
    if (EsBotoMarcable(c) && c->marcat)
        linia += " marcat";
    if (!c->actiu)
        linia += " inactiu";
    if (c->amagat)
        linia += " amagat";
    if (c->nomes_lectura)
        linia += " nomes-lectura";
    if (c->tipus_control == TipusControl::boto && c->id == BotoPerDefecte(dialeg))
        linia += " per-defecte";
    // Controls with id 0 are left out, since a focus field of 0 would otherwise mark every one of
    // them.
    if (dialeg->focus == c->id && c->id != 0)
        linia += " focus";
    return linia;
}

// Writes the controls in template order, each followed by its own contents: items for a list or
// combo, columns and then rows for a list view. Hidden controls are written too, marked as such.
void AfegeixControls(Finestra dialeg, RegistreTranscripcio& registre)
{
    for (Finestra c : dialeg->controls) {
        registre.camps.push_back({"control", LiniaControl(dialeg, c)});
        if (EsLlista(c))
            for (const std::string& e : c->elements)
                registre.camps.push_back({"element", std::to_string(c->id) + " " + CitaTextTranscripcio(e)});
        if (c->tipus_control == TipusControl::llistavista) {
            for (size_t i = 0; i < c->columnes.size(); ++i)
                registre.camps.push_back({"columna", std::to_string(c->id) + " " + std::to_string(i) + " " +
                                                         CitaTextTranscripcio(c->columnes[i].first) + " " +
                                                         std::to_string(c->columnes[i].second)});
            for (size_t i = 0; i < c->files.size(); ++i) {
                std::string fila = std::to_string(c->id) + " " + std::to_string(i);
                for (const std::string& cela : c->files[i])
                    fila.append(" ").append(CitaTextTranscripcio(cela));
                registre.camps.push_back({"fila", fila});
            }
        }
    }
}

// A list view as a table: a column of w pixels takes about w / 8 characters.
std::string TaulaLlistaVista(Finestra c)
{
    // Makes a cell exactly n bytes wide, never less than 1. At 80 pixels n is 10: a text of 12
    // bytes becomes its first 9 and "~", and one of 4 gets 6 blanks. At 8 pixels or fewer n is 1,
    // so a longer text shrinks to "~" alone.
    auto ajusta = [](std::string text, int amplada) {
        const size_t n = amplada > 8 ? static_cast<size_t>(amplada / 8) : 1;
        if (text.size() > n)
            text = text.substr(0, n > 1 ? n - 1 : 0) + "~";
        return text + std::string(n - text.size(), ' ');
    };
    std::string text = "table:";
    auto linia = [&](auto cela) {
        std::string l = "\n|";
        for (size_t i = 0; i < c->columnes.size(); ++i)
            l.append(" ").append(ajusta(cela(i), c->columnes[i].second)).append(" |");
        return l;
    };
    // The header puts each column's index before its title, because that index is what a person
    // types to resize it: "ID=COLUMN WIDTH".
    text += linia([&](size_t i) { return std::to_string(i) + ":" + c->columnes[i].first; });
    // Cells are read by column index without a check, so each row has to hold at least as many
    // cells as there are columns.
    for (const std::vector<std::string>& fila : c->files)
        text += linia([&](size_t i) { return fila[i]; });
    return text;
}

// Everything the front end could see, to tell whether a press changed anything.
std::string EstatVisible(Finestra dialeg)
{
    // Reuses the transcript's records as a fingerprint: title, controls, items, columns and rows,
    // hidden controls included. Two equal strings mean that nothing recorded there has changed.
    RegistreTranscripcio r;
    AfegeixControls(dialeg, r);
    std::string text = dialeg->text;
    for (const auto& [clau, valor] : r.camps)
        text += "\n" + clau + valor;
    return text;
}

std::string Descripcio(Finestra dialeg) { return "the dialog " + dialeg->plantilla + " [" + dialeg->text + "]"; }

std::string BarraText(int posicio)
{
    std::string barra(20, '.');
    // Each of the 20 cells stands for 5 percent, rounded down: 47 gives 9 '#' and 11 dots. The
    // position must lie in 0 to 100, or the fill would run past the string;
    // PosaPosicioBarraProgres clamps it to that range.
    std::fill_n(barra.begin(), posicio / 5, '#');
    return "[" + barra + "] " + std::to_string(posicio) + "%";
}

// A control's text as the dialog shows it: an accelerator is no '&'.
std::string TextMostrat(Finestra c)
{
    // Only labels lose their accelerator marks. In an edit field an '&' is part of what was typed,
    // and a label with sense_prefix shows its '&' as it is.
    const bool etiqueta = c->tipus_control == TipusControl::estatic || c->tipus_control == TipusControl::marc ||
                          c->tipus_control == TipusControl::boto || c->tipus_control == TipusControl::casella ||
                          c->tipus_control == TipusControl::radio;
    return etiqueta && !c->sense_prefix ? EtiquetaSenseAcceleradors(c->text) : c->text;
}

// What a dialog showed when it ended, and the name of the value it ended
// with: the template's, which says what the value means (a dialog may end with
// a value that is also another button's id), else the label of the button of
// that id, else "".
std::string TextFiDialeg(Finestra dialeg, std::string& resposta)
{
    std::string text = EtiquetaSenseAcceleradors(dialeg->text) + " [" + dialeg->plantilla + "]";
    resposta.clear();
    for (const auto& [valor, nom] : dialeg->noms_resultats)
        if (valor == dialeg->resultat)
            resposta = nom;
    for (Finestra c : dialeg->controls) {
        const std::string valor = TextMostrat(c);
        // The label is looked for before hidden controls are skipped, so a button that is hidden
        // by the time the dialog ends can still name the result. A name from the template wins,
        // because resposta is then no longer empty.
        if (resposta.empty() && c->tipus_control == TipusControl::boto && c->id == dialeg->resultat)
            resposta = valor;
        if (c->amagat)
            continue;
        if (c->tipus_control == TipusControl::estatic && !valor.empty())
            text += "\n" + valor;
        else if (c->tipus_control == TipusControl::edit)
            text += "\n[" + valor + "]";
        else if ((c->tipus_control == TipusControl::casella || c->tipus_control == TipusControl::radio) && c->marcat)
            text += "\n[x] " + valor;
    }
    return text;
}

void MostraTerminal(Finestra dialeg)
{
    std::string text = "\n== " + EtiquetaSenseAcceleradors(dialeg->text) + " [" + dialeg->plantilla + "] ==\n";
    for (Finestra c : dialeg->controls) {
        if (c->amagat)
            continue;
        std::string id = std::to_string(c->id);
        // Right-aligns the id in 5 places and adds a blank, so id 42 is preceded by 3 blanks and
        // the text starts at the seventh place. The indent used for continuation lines below has
        // the same 6 blanks; change both together.
        std::string linia = std::string(id.size() < 5 ? 5 - id.size() : 0, ' ') + id + " ";
        const std::string valor = TextMostrat(c);
        switch (c->tipus_control) {
        case TipusControl::estatic: linia += valor; break;
        case TipusControl::marc: linia += "-- " + valor + " --"; break;
        case TipusControl::edit: linia += "[" + valor + "]"; break;
        case TipusControl::boto: linia += "<" + valor + ">"; break;
        case TipusControl::casella: linia += std::string(c->marcat ? "[x] " : "[ ] ") + valor; break;
        case TipusControl::radio: linia += std::string(c->marcat ? "(o) " : "( ) ") + valor; break;
        case TipusControl::llista:
        case TipusControl::combo:
            linia += c->tipus_control == TipusControl::llista ? TextIU(msg::Terminal_llista, "list:")
                                                               : TextIU(msg::Terminal_desplegable, "combo:");
            for (size_t i = 0; i < c->elements.size(); ++i) {
                // The chosen item is printed between '>' and '<'; with a selection of -1 no item
                // matches.
                bool triat = static_cast<int>(i) == c->seleccio;
                linia += std::string(i ? " |" : "") + " " + (triat ? ">" : "") + c->elements[i] + (triat ? "<" : "");
            }
            break;
        case TipusControl::progres: linia += BarraText(c->posicio); break;
        case TipusControl::imatge: linia += TextIU(msg::Terminal_imatge_s, "picture %s", c->nom_imatge.c_str()); break;
        case TipusControl::llistavista: linia += TaulaLlistaVista(c); break;
        }
        // The lines of a multi-line text keep the control's indent.
        std::string sagnat = "\n      ";
        // Each step jumps over the whole replacement, because that text begins with a line break
        // itself: searching again from the same place would find it for ever.
        for (size_t p = 0; (p = linia.find('\n', p)) != std::string::npos; p += sagnat.size())
            linia.replace(p, 1, sagnat);
        linia.erase(std::remove(linia.begin(), linia.end(), '\r'), linia.end());
        // The marks are added after the line breaks are indented, so they follow the last line of
        // a multi-line text.
        if (c->tipus_control == TipusControl::boto && c->id == BotoPerDefecte(dialeg))
            linia += " *";
        if (!c->actiu)
            linia += " (" + TextIU(msg::Terminal_inactiu, "disabled") + ")";
        if (c->nomes_lectura)
            linia += " (" + TextIU(msg::Terminal_nomes_lectura, "read-only") + ")";
        text += linia + "\n";
    }
    text += TextIU(msg::Ajuda_terminal_dialeg,
                   "ID to press, tick or pick; ID=TEXT to type or choose; Enter for *; ! to close") +
            "\n";
    EscriuTerminal(text);
}

// --- What a person (or a script) does ---

bool Usable(Finestra c, std::string& motiu)
{
    // Tells whether a person could act on the control, and otherwise gives the reason. A control
    // both hidden and disabled is reported as hidden.
    if (!c) {
        motiu = TextIU(msg::Motiu_no_hi_ha_control, "there is no such control");
        return false;
    }
    if (c->amagat || !c->actiu) {
        motiu = c->amagat ? TextIU(msg::Motiu_control_d_amagat, "control %d is hidden", c->id)
                          : TextIU(msg::Motiu_control_d_inactiu, "control %d is disabled", c->id);
        return false;
    }
    return true;
}

void EnviaOrdre(Finestra dialeg, Finestra c, int id, unsigned notificacio)
{
    // Packs the message as WM_COMMAND is defined: the control's id and the notification code share
    // the first parameter, the control's handle goes in the second. The handle is null when a
    // command is sent for a button the dialog does not have.
    EnviaMissatge(dialeg, WM_COMMAND, FesParametreW(static_cast<unsigned>(id), notificacio),
                  reinterpret_cast<ParametreL>(c));
}

void TancaPerUsuari(Finestra dialeg)
{
    // The procedure gets WM_CLOSE first. Only when it answers 0 and has not ended the dialog does
    // the close become an IDCANCEL command. That command is sent without asking Usable, so closing
    // works even where the cancel button is missing, hidden or disabled.
    if (EnviaMissatge(dialeg, WM_CLOSE, 0, 0) == 0 && !Acabat(dialeg))
        EnviaOrdre(dialeg, Control(dialeg, IDCANCEL), IDCANCEL, BN_CLICKED);
}

bool Clica(Finestra dialeg, int id, std::string& motiu)
{
    Finestra c = Control(dialeg, id);
    if (!Usable(c, motiu))
        return false;
    switch (c->tipus_control) {
    case TipusControl::boto: break;
    case TipusControl::casella: c->marcat = !c->marcat; break;
    case TipusControl::radio: {
        // The radios of its group: from the control that starts it to the next one.
        auto it = std::find(dialeg->controls.begin(), dialeg->controls.end(), c);
        // Walks back to the nearest control that starts a group, or to the first of the dialog.
        // With ids 10 (group), 11, 12 and 20 (group), pressing 12 goes back to 10, clears 10, 11
        // and 12, stops at 20 and then ticks 12.
        auto inici = it;
        while (inici != dialeg->controls.begin() && !(*inici)->grup)
            --inici;
        for (auto j = inici; j != dialeg->controls.end(); ++j) {
            // The first control is exempt from the test because it usually carries the group mark
            // itself; without the exemption the loop would end before clearing anything.
            if (j != inici && (*j)->grup)
                break;
            if ((*j)->tipus_control == TipusControl::radio)
                (*j)->marcat = false;
        }
        c->marcat = true;
        break;
    }
    default: motiu = TextIU(msg::Motiu_control_d_no_es_pot_premer, "control %d cannot be pressed", id); return false;
    }
    // Sent after the tick has changed, so a procedure that asks EstaMarcatBoto while handling the
    // command gets the new state.
    EnviaOrdre(dialeg, c, id, BN_CLICKED);
    return true;
}

bool Escriu(Finestra dialeg, int id, std::string text, std::string& motiu)
{
    Finestra c = Control(dialeg, id);
    if (!Usable(c, motiu))
        return false;
    if (c->tipus_control != TipusControl::edit || c->nomes_lectura) {
        motiu = c->nomes_lectura ? TextIU(msg::Motiu_control_d_nomes_lectura, "control %d is read-only", id)
                                 : TextIU(msg::Motiu_control_d_no_edicio, "control %d is no edit field", id);
        return false;
    }
    // A limit of 0 means no limit. A longer text is cut without an error, and the limit counts
    // bytes, not characters.
    if (c->limit && text.size() > c->limit)
        text.resize(c->limit);
    c->text = text;
    // EN_CHANGE goes out even when the new text equals the old one.
    EnviaOrdre(dialeg, c, id, EN_CHANGE);
    return true;
}

bool Tria(Finestra dialeg, int id, const std::string& text, std::string& motiu)
{
    Finestra c = Control(dialeg, id);
    if (!Usable(c, motiu))
        return false;
    if (!EsLlista(c)) {
        motiu = TextIU(msg::Motiu_control_d_no_llista, "control %d is no list", id);
        return false;
    }
    // Searches from the first item, so among equal items the first is chosen. If nothing matches,
    // the old selection stays and no command is sent.
    const int index = TrobaElementLlista(dialeg, id, -1, text);
    if (index < 0) {
        motiu = TextIU(msg::Motiu_llista_d_sense_element_s, "list %d holds no item \"%s\"", id, text.c_str());
        return false;
    }
    c->seleccio = index;
    EnviaOrdre(dialeg, c, id, c->tipus_control == TipusControl::llista ? LBN_SELCHANGE : CBN_SELCHANGE);
    return true;
}

// "COLUMN WIDTH": a column of a list view resized, as by dragging its edge.
bool Amplada(Finestra dialeg, int id, const std::string& text, std::string& motiu)
{
    Finestra c = Control(dialeg, id);
    if (!Usable(c, motiu))
        return false;
    if (c->tipus_control != TipusControl::llistavista) {
        motiu = "control " + std::to_string(id) + " is no list view";
        return false;
    }
    // Both values start at -1, and amplada stays there unless every test below passes, so a single
    // check afterwards covers all malformed input.
    int columna = -1;
    long amplada = -1;
    std::string resta = text;
    // The identifier takes the blank after the column with it.
    if (resta.find(' ') != std::string::npos && TreuIdentificador(resta, columna) && !resta.empty() &&
        resta.size() <= 6 && resta.find_first_not_of("0123456789") == std::string::npos)
        amplada = std::strtol(resta.c_str(), nullptr, 10);
    if (amplada < 0) {
        motiu = "\"" + text + "\" is not a column and a width in pixels";
        return false;
    }
    if (!PosaAmpladaColumnaLlistaVista(c, columna, static_cast<int>(amplada))) {
        motiu = "list view " + std::to_string(id) + " has no column " + std::to_string(columna);
        return false;
    }
    return true;
}

// Presses a button as the answer of a turn (see the header).
bool Prem(Finestra dialeg, int id, std::string& motiu)
{
    Finestra c = Control(dialeg, id);
    // A dialog without a cancel or OK button can still be answered with IDCANCEL or IDOK. When the
    // button does exist, the press goes through Clica, so a hidden or disabled one refuses the
    // answer.
    if (!c && id == IDCANCEL) {
        TancaPerUsuari(dialeg);
        return true;
    }
    if (!c && id == IDOK) {
        EnviaOrdre(dialeg, nullptr, IDOK, BN_CLICKED);
        return true;
    }
    return Clica(dialeg, id, motiu);
}

bool ComprovaEstat(Finestra c, const std::string& paraules, std::string& motiu)
{
    // Takes the words one by one and stops at the first that does not hold. Doubled blanks give
    // empty words, which are skipped, so an empty list passes. An unknown word fails, so a
    // misspelt state cannot pass unnoticed.
    size_t p = 0;
    while (p < paraules.size()) {
        size_t fi = paraules.find(' ', p);
        const std::string w = paraules.substr(p, fi == std::string::npos ? fi : fi - p);
        p = fi == std::string::npos ? paraules.size() : fi + 1;
        if (w.empty())
            continue;
        bool be;
        if (w == "marcat")
            be = c->marcat;
        else if (w == "no-marcat")
            be = !c->marcat;
        else if (w == "actiu")
            be = c->actiu;
        else if (w == "inactiu")
            be = !c->actiu;
        else if (w == "visible")
            be = !c->amagat;
        else if (w == "amagat")
            be = c->amagat;
        else if (w == "nomes-lectura")
            be = c->nomes_lectura;
        else if (w == "per-defecte")
            be = c->tipus_control == TipusControl::boto && c->id == BotoPerDefecte(c->pare);
        else {
            motiu = "\"" + w + "\" is no state";
            return false;
        }
        if (!be) {
            motiu = "control " + std::to_string(c->id) + " is not " + w + ": " + LiniaControl(c->pare, c);
            return false;
        }
    }
    return true;
}

bool AplicaDetall(Finestra dialeg, const std::string& detall, std::string& motiu)
{
    std::string verb, resta;
    SeparaDetallGuio(detall, verb, resta);
    // Handled before the identifier is looked for, since closing names no control.
    if (verb == "tanca") {
        TancaPerUsuari(dialeg);
        return true;
    }
    int id = 0;
    // The identifier ends at a blank or at the end: "clic 10O1" names no control 10.
    const size_t fi_id = resta.find_first_not_of("0123456789");
    if ((fi_id != std::string::npos && resta[fi_id] != ' ') || !TreuIdentificador(resta, id)) {
        motiu = "\"" + detall + "\" has no control identifier";
        return false;
    }
    if (verb == "text")
        return Escriu(dialeg, id, resta, motiu);
    if (verb == "clic") {
        if (!resta.empty()) {
            motiu = "\"" + detall + "\" has more than the control identifier";
            return false;
        }
        return Clica(dialeg, id, motiu);
    }
    if (verb == "tria")
        return Tria(dialeg, id, resta, motiu);
    if (verb == "amplada")
        return Amplada(dialeg, id, resta, motiu);
    // The verbs above look up their control themselves. What gets this far is espera, estat or an
    // unknown verb, so an unknown verb with a missing control is reported as a missing control.
    Finestra c = Control(dialeg, id);
    if (!c) {
        motiu = Descripcio(dialeg) + " has no control " + std::to_string(id);
        return false;
    }
    if (verb == "espera") {
        // The comparison is exact. For a list or combo the text is that of the selected item, or
        // empty when none is selected.
        const std::string text = DonaTextControl(dialeg, id);
        if (text != resta) {
            motiu = "expects \"" + resta + "\" in control " + std::to_string(id) + ", but it shows \"" + text + "\"";
            return false;
        }
        return true;
    }
    if (verb == "estat")
        return ComprovaEstat(c, resta, motiu);
    motiu = "\"" + verb + "\" is not text, clic, tria, amplada, espera, estat or tanca";
    return false;
}

// --- The turns of the front ends: false when no answer can be had ---

// Presses of the default button after which a dialog that still shows new
// states is taken as one that never ends.
constexpr size_t MAXIM_PREMUDES_DEFECTE = 1000;

// vistos: the states the dialog showed before each earlier press. A press that
// brings one back would go round for ever.
bool TornDefecte(Finestra dialeg, std::set<std::string>& vistos)
{
    const int id = BotoPerDefecte(dialeg);
    const std::string abans = EstatVisible(dialeg);
    // Stored before the press, so that a later turn can recognise this state. If the dialog shows
    // A, then B, then A again, the second press finds A among the stored states and the turn
    // fails.
    vistos.insert(abans);
    std::string motiu;
    if (!Prem(dialeg, id, motiu)) {
        InformaFrontEnd(Descripcio(dialeg) + ": its default button cannot be pressed: " + motiu);
        return false;
    }
    Serveix(dialeg);
    // Must come before the comparisons: a dialog that ends often looks just as it did before the
    // press, and would be reported as stuck.
    if (Acabat(dialeg))
        return true;
    const std::string despres = EstatVisible(dialeg);
    // Tested before the set, which already holds abans; in the other order an unchanged dialog
    // would get the message about coming back to an earlier state.
    if (despres == abans) {
        InformaFrontEnd(Descripcio(dialeg) + " stays as it was after its default button " + std::to_string(id) +
                        " was pressed");
        return false;
    }
    if (vistos.count(despres)) {
        InformaFrontEnd(Descripcio(dialeg) + " comes back to what it showed before after its default button " +
                        std::to_string(id) + " was pressed, so pressing it cannot end the dialog");
        return false;
    }
    if (vistos.size() >= MAXIM_PREMUDES_DEFECTE) {
        InformaFrontEnd(Descripcio(dialeg) + " has not ended after its default button was pressed " +
                        std::to_string(vistos.size()) + " times");
        return false;
    }
    return true;
}

bool TornGuio(Finestra dialeg)
{
    // Each turn takes one entry of the script. If the entry's answer leaves the dialog open, the
    // next turn needs another entry for the same dialog.
    const EntradaGuio* entrada = TreuEntradaGuio("dialeg", Descripcio(dialeg));
    if (!entrada)
        return false;
    // An entry without a template name fits whichever dialog comes up.
    if (!entrada->text.empty() && entrada->text != dialeg->plantilla) {
        FallaGuio(*entrada, "expects the dialog " + entrada->text + ", but the program shows " + Descripcio(dialeg));
        return false;
    }
    for (const std::string& detall : entrada->detalls) {
        std::string motiu;
        // An earlier step may have ended the dialog through its command, so this is asked before
        // each step and once more before the answer.
        if (Acabat(dialeg)) {
            FallaGuio(*entrada, "the dialog ended before \"" + detall + "\"");
            return false;
        }
        if (!AplicaDetall(dialeg, detall, motiu)) {
            FallaGuio(*entrada, "in " + Descripcio(dialeg) + ", \"" + detall + "\": " + motiu);
            return false;
        }
        // Served after each step, so that a following espera or estat sees the effect of messages
        // the step left in the queue.
        Serveix(dialeg);
    }
    std::string motiu;
    if (Acabat(dialeg)) {
        FallaGuio(*entrada, "the dialog ended before its answer " + entrada->resposta);
        return false;
    }
    // Goes through Prem and not Clica, so a script can answer IDOK or IDCANCEL to a dialog that
    // has no such button.
    if (!Prem(dialeg, DonaRespostaGuio(entrada->resposta), motiu)) {
        FallaGuio(*entrada, "answers " + entrada->resposta + " to " + Descripcio(dialeg) + ": " + motiu);
        return false;
    }
    Serveix(dialeg);
    return true;
}

bool TornTerminal(Finestra dialeg)
{
    MostraTerminal(dialeg);
    // Repeats only while the input cannot be carried out, printing the reason without drawing the
    // dialog again. One action that succeeds ends the turn, and DialegModal then starts another,
    // which shows the new state. Only the end of the input returns false.
    for (;;) {
        std::string linia;
        if (!DemanaLiniaTerminal(linia))
            return false;
        std::string motiu;
        bool fet = false;
        int id = 0;
        std::string resta = linia;
        if (linia.empty()) {
            fet = Prem(dialeg, BotoPerDefecte(dialeg), motiu);
        } else if (linia == "!") {
            TancaPerUsuari(dialeg);
            // A bare number such as "12" presses, ticks or picks that control. This uses Clica, so
            // unlike the empty line it needs the control to exist.
            fet = true;
        } else if (TreuIdentificador(resta, id) && resta.empty()) {
            fet = Clica(dialeg, id, motiu);
        } else if (TreuIdentificador(resta = linia, id) && !resta.empty() && resta[0] == '=') {
            // The kind of control decides what the value means: a column width, an item or typed
            // text. A missing control falls through to Escriu, which reports it.
            Finestra c = Control(dialeg, id);
            if (c && c->tipus_control == TipusControl::llistavista)
                fet = Amplada(dialeg, id, resta.substr(1), motiu);
            else
                fet = EsLlista(c) ? Tria(dialeg, id, resta.substr(1), motiu) : Escriu(dialeg, id, resta.substr(1), motiu);
        } else {
            motiu = TextIU(msg::Motiu_no_es_ordre, "not a command");
        }
        if (fet) {
            Serveix(dialeg);
            return true;
        }
        EscriuNoEsPotFerTerminal(motiu);
    }
}

void RegistraProgres(Finestra dialeg, Finestra c)
{
    // A bar moves once or twice for every file of a package: its record is
    // made only when a transcript will hold it.
    if (HiHaTranscripcio())
        AfegeixTranscripcio({"progres",
                             {{"dialeg", dialeg->plantilla},
                              {"control", std::to_string(c->id)},
                              {"valor", std::to_string(c->posicio)}}});
    // Outside the test on purpose: the terminal's line is redrawn whether or not a transcript is
    // kept.
    RedibuixaLiniaProgres(dialeg);
}

}  // namespace

intptr_t ProcedimentControl(Finestra control, unsigned missatge, ParametreW, ParametreL l)
{
    // The only messages handled are the two that add a string, each for its own kind of control;
    // anything else gets 0.
    const bool afegeix = (control->tipus_control == TipusControl::llista && missatge == LB_ADDSTRING) ||
                         (control->tipus_control == TipusControl::combo && missatge == CB_ADDSTRING);
    if (!afegeix)
        return 0;
    // A null text is refused here, since a std::string cannot be built from a null pointer.
    if (!l)
        return LB_ERR;
    control->elements.emplace_back(reinterpret_cast<const char*>(l));
    // The index of the new item, as the message promises: the first one added returns 0.
    return static_cast<intptr_t>(control->elements.size()) - 1;
}

void RedibuixaLiniaProgres(Finestra dialeg)
{
    if (!EsDialeg(dialeg) || DonaFrontEndIU() != FrontEndIU::terminal)
        return;
    // The bars, with the texts that say what they measure (the package, the file).
    std::string linia;
    for (Finestra c : dialeg->controls) {
        if (c->amagat)
            continue;
        std::string part;
        if (c->tipus_control == TipusControl::progres)
            part = std::to_string(c->id) + " " + BarraText(c->posicio);
        else if (c->linia_progres)
            part = TextMostrat(c);
        // The progress display is a single line, so a line break in a label becomes a blank and
        // carriage returns are dropped.
        std::replace(part.begin(), part.end(), '\n', ' ');
        std::erase(part, '\r');
        if (!part.empty())
            linia += (linia.empty() ? "" : "  ") + part;
    }
    if (!linia.empty())
        EscriuLiniaProgresTerminal(linia);
}

intptr_t DialegModal(const std::string& nom_plantilla, Finestra propietaria, ProcedimentDialeg procediment,
                     ParametreL parametre)
{
    const std::optional<PlantillaDialeg> plantilla = CarregaPlantillaDialeg(nom_plantilla);
    // A missing template or procedure counts as an error and gives -1, the same value a dialog
    // gets when its front end has no answer. No window has been made yet, so there is nothing to
    // close.
    if (!plantilla || !procediment) {
        ComptaErrorIU();
        return -1;
    }
    // Taken before the first text is resolved. The comparison after the controls are built shows
    // whether memory ran out in between.
    const ComptesSenseMemoria sense_memoria = DonaComptesSenseMemoria();
    Finestra dialeg = NovaFinestra(TipusFinestra::dialeg);
    // Memory that runs out in the dialog's own loop, outside its procedure,
    // leaves by exception: the dialog is gone all the same, and a procedure
    // that was started hears WM_DESTROY.
    struct Tancament {
        Finestra dialeg;
        bool iniciat = false;
        bool tancat = false;
        ~Tancament()
        {
            if (tancat)
                return;
            // A procedure that never received WM_INITDIALOG must not receive WM_DESTROY, so this
            // is sent only once iniciat is set.
            if (iniciat)
                EnviaMissatge(dialeg, WM_DESTROY, 0, 0);
            // The controls go before the dialog, because the list being walked belongs to it.
            for (Finestra c : dialeg->controls)
                TancaFinestra(c);
            TancaFinestra(dialeg);
        }
    } tancament{dialeg};
    dialeg->plantilla = plantilla->nom;
    dialeg->noms_resultats = plantilla->resultats;
    dialeg->text = ResolText(plantilla->titol);
    dialeg->pare = propietaria;
    dialeg->procediment_dialeg = procediment;
    for (const ControlPlantilla& p : plantilla->controls) {
        Finestra c = NovaFinestra(TipusFinestra::control);
        c->pare = dialeg;
        c->id = p.id;
        c->tipus_control = p.tipus;
        c->text = ResolText(p.text);
        c->grup = p.grup;
        c->actiu = !p.inactiu;
        c->amagat = p.amagat;
        c->marcat = p.marcat;
        c->nomes_lectura = p.nomes_lectura;
        c->multilinia = p.multilinia;
        c->sense_prefix = p.sense_prefix;
        c->linia_progres = p.linia_progres;
        c->limit = p.limit;
        c->nom_imatge = p.imatge;
        // If several controls are marked as default, the last one wins; if none is, the field is
        // left alone and BotoPerDefecte decides.
        if (p.defecte)
            dialeg->boto_defecte = p.id;
        dialeg->controls.push_back(c);
    }
    // A text that could not be had for want of memory (the catalogue said
    // so): the dialog is not run, and ends as cancelled, as one whose
    // procedure runs out of memory.
    if (DonaComptesSenseMemoria().vegades != sense_memoria.vegades)
        return IDCANCEL;

    // Set before the message is sent, so that WM_DESTROY still follows if the procedure leaves
    // WM_INITDIALOG by exception.
    tancament.iniciat = true;
    EnviaMissatge(dialeg, WM_INITDIALOG, 0, parametre);
    // Recorded after WM_INITDIALOG, so the transcript shows the title and controls as the
    // procedure has filled them in, not as the template gave them.
    RegistreTranscripcio obert{"dialeg", {{"plantilla", dialeg->plantilla}, {"titol", dialeg->text}}};
    AfegeixControls(dialeg, obert);
    AfegeixTranscripcio(obert);

    std::set<std::string> vistos;  // by the default front end
    for (;;) {
        // Served before the front end is asked. A dialog ended during WM_INITDIALOG or by a queued
        // message leaves the loop here without using up a script entry or a line of input.
        Serveix(dialeg);
        if (Acabat(dialeg))
            break;
        bool resposta = false;
        switch (DonaFrontEndIU()) {
        case FrontEndIU::defecte: resposta = TornDefecte(dialeg, vistos); break;
        case FrontEndIU::guio: resposta = TornGuio(dialeg); break;
        case FrontEndIU::terminal: resposta = TornTerminal(dialeg); break;
        case FrontEndIU::desconegut:
            std::fprintf(stderr,
                         "orvalis: ORVALIS_IU is not terminal, defecte or guio:FILE; the dialog has no answer\n");
            break;
        }
        if (!resposta) {
            if (DonaFrontEndIU() != FrontEndIU::defecte)  // the default front end has counted it
                ComptaErrorIU();
            // A turn can also fail because the dialog ended too early for the script; its own
            // result is then kept. Otherwise it is forced to end with -1.
            if (!Acabat(dialeg)) {
                dialeg->acabat = true;
                dialeg->resultat = -1;
            }
            break;
        }
    }

    // A value the template names means that; any other is the button pressed.
    std::string nom_resultat = NomRespostaGuio(static_cast<int>(dialeg->resultat));
    for (const auto& [valor, nom] : dialeg->noms_resultats)
        if (valor == dialeg->resultat)
            nom_resultat = nom;
    RegistreTranscripcio final{"fi-dialeg", {{"plantilla", dialeg->plantilla}, {"resultat", nom_resultat}}};
    AfegeixControls(dialeg, final);
    AfegeixTranscripcio(final);
    if (GanxosDialegs.Acabat) {
        std::string resposta;
        const std::string text = TextFiDialeg(dialeg, resposta);
        GanxosDialegs.Acabat(text, dialeg->resultat, resposta);
    }
    // Copied before the windows are closed and before WM_DESTROY, so an AcabaDialeg call made
    // while that message is handled no longer changes what is returned.
    const intptr_t resultat = dialeg->resultat;
    // From here on the closing is done by the lines below, and the guard's destructor must not
    // repeat it.
    tancament.tancat = true;
    EnviaMissatge(dialeg, WM_DESTROY, 0, 0);
    for (Finestra c : dialeg->controls)
        TancaFinestra(c);
    TancaFinestra(dialeg);
    return resultat;
}

bool AcabaDialeg(Finestra dialeg, intptr_t resultat)
{
    if (!EsDialeg(dialeg))
        return false;
    // Only marks the dialog. The windows stay usable until the procedure returns and DialegModal
    // notices the mark, and a second call before then replaces the result.
    dialeg->acabat = true;
    dialeg->resultat = resultat;
    return true;
}

std::string DonaPlantillaDialeg(Finestra dialeg) { return EsDialeg(dialeg) ? dialeg->plantilla : ""; }

Finestra DonaControlDialeg(Finestra dialeg, int id) { return Control(dialeg, id); }

int DonaIdControl(Finestra control)
{
    // Null, a closed window and a dialog all give 0.
    return control && control->viva && control->tipus == TipusFinestra::control ? control->id : 0;
}

bool PosaTextControl(Finestra dialeg, int id, const std::string& text)
{
    Finestra c = Control(dialeg, id);
    if (!c)
        return false;
    // Setting a combo's text means choosing the item that matches it. Without a match the call
    // fails and the selection stays; no command is sent either way.
    if (c->tipus_control == TipusControl::combo) {
        const int index = TrobaElementLlista(dialeg, id, -1, text);
        if (index < 0)
            return false;
        c->seleccio = index;
        return true;
    }
    // Compared before the assignment, and used only to spare a redraw. EN_CHANGE below is sent for
    // an edit field even when the text is the same, so a procedure that sets a field while
    // handling that field's EN_CHANGE needs its own stop.
    const bool canvia = c->text != text;
    c->text = text;
    if (c->tipus_control == TipusControl::edit)
        EnviaOrdre(dialeg, c, id, EN_CHANGE);
    if (canvia && c->linia_progres)
        RedibuixaLiniaProgres(dialeg);
    return true;
}

std::string DonaTextControl(Finestra dialeg, int id, size_t maxim)
{
    Finestra c = Control(dialeg, id);
    if (!c)
        return "";
    std::string text = c->text;
    if (EsLlista(c))
        text = c->seleccio >= 0 ? c->elements[static_cast<size_t>(c->seleccio)] : "";
    // The cut counts bytes, so it can fall inside a character that takes several.
    if (text.size() > maxim)
        text.resize(maxim);
    return text;
}

bool MarcaBoto(Finestra dialeg, int id, unsigned estat)
{
    Finestra c = Control(dialeg, id);
    if (!EsBotoMarcable(c))
        return false;
    // Only BST_CHECKED ticks the button; any other value clears it. No command is sent, unlike a
    // press by a front end.
    c->marcat = estat == BST_CHECKED;
    return true;
}

unsigned EstaMarcatBoto(Finestra dialeg, int id)
{
    Finestra c = Control(dialeg, id);
    return EsBotoMarcable(c) && c->marcat ? BST_CHECKED : BST_UNCHECKED;
}

bool MarcaBotoRadio(Finestra dialeg, int primer, int darrer, int id)
{
    if (!EsBotoMarcable(Control(dialeg, id)))
        return false;
    // The set is a range of ids, not the template's group that Clica uses, and it takes in check
    // boxes as well. With 10 to 12 and id 11, 11 is ticked while 10 and 12 are cleared. An id
    // outside the range clears the whole range and ticks nothing.
    for (Finestra c : dialeg->controls)
        if (EsBotoMarcable(c) && c->id >= primer && c->id <= darrer)
            c->marcat = c->id == id;
    return true;
}

bool ActivaControl(Finestra dialeg, int id, bool actiu)
{
    Finestra c = Control(dialeg, id);
    if (!c)
        return false;
    c->actiu = actiu;
    return true;
}

bool EstaActiuControl(Finestra dialeg, int id)
{
    Finestra c = Control(dialeg, id);
    return c && c->actiu;
}

bool MostraControl(Finestra dialeg, int id, bool visible)
{
    Finestra c = Control(dialeg, id);
    if (!c)
        return false;
    // Changes only this control's own flag. A hidden control keeps its text and state, but Usable
    // refuses actions on it.
    c->amagat = !visible;
    return true;
}

bool EsVisibleControl(Finestra dialeg, int id)
{
    Finestra c = Control(dialeg, id);
    return c && !c->amagat;
}

bool LimitaTextControl(Finestra dialeg, int id, size_t maxim)
{
    Finestra c = Control(dialeg, id);
    if (!c || c->tipus_control != TipusControl::edit)
        return false;
    // Takes effect when a front end next types into the field. Text already there is not cut, nor
    // is text set through PosaTextControl; 0 lifts the limit.
    c->limit = maxim;
    return true;
}

bool PosaNomesLecturaControl(Finestra dialeg, int id, bool nomes_lectura)
{
    Finestra c = Control(dialeg, id);
    if (!c || c->tipus_control != TipusControl::edit)
        return false;
    // Stops only typing through Escriu; PosaTextControl can still change the field.
    c->nomes_lectura = nomes_lectura;
    return true;
}

bool PosaBotoPerDefecte(Finestra dialeg, int id)
{
    if (!EsDialeg(dialeg))
        return false;
    // The id is not checked against the controls, and 0 goes back to IDOK.
    dialeg->boto_defecte = id;
    return true;
}

int DonaBotoPerDefecte(Finestra dialeg) { return EsDialeg(dialeg) ? BotoPerDefecte(dialeg) : 0; }

bool PosaFocusControl(Finestra dialeg, int id)
{
    if (!Control(dialeg, id))
        return false;
    // Only noted for the dialog's records; no message is sent to the procedure.
    dialeg->focus = id;
    return true;
}

int DonaFocusDialeg(Finestra dialeg) { return EsDialeg(dialeg) ? dialeg->focus : 0; }

int AfegeixElementLlista(Finestra dialeg, int id, const std::string& text)
{
    Finestra c = Control(dialeg, id);
    if (!EsLlista(c))
        return LB_ERR;
    c->elements.push_back(text);
    return static_cast<int>(c->elements.size()) - 1;
}

int TrobaElementLlista(Finestra dialeg, int id, int despres_de, const std::string& text)
{
    Finestra c = Control(dialeg, id);
    if (!EsLlista(c) || c->elements.empty())
        return LB_ERR;
    const int n = static_cast<int>(c->elements.size());
    // Starts after the given item and wraps round, so each item is looked at once and the given
    // one last. With 4 items and despres_de 1 the order is 2, 3, 0, 1; with 3 the start is 4,
    // which the remainder turns into 0. A negative or too large value starts at the first item.
    const int inici = despres_de < 0 || despres_de >= n ? 0 : despres_de + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (inici + k) % n;
        if (IgualsNomsFitxer(c->elements[static_cast<size_t>(i)], text))
            return i;
    }
    return LB_ERR;
}

int EsborraElementLlista(Finestra dialeg, int id, int index)
{
    Finestra c = Control(dialeg, id);
    if (!EsLlista(c) || index < 0 || index >= static_cast<int>(c->elements.size()))
        return LB_ERR;
    c->elements.erase(c->elements.begin() + index);
    // Keeps the selection on the same item as the later ones move down: with 3 selected, erasing 1
    // makes it 2, and erasing 3 leaves none selected.
    if (c->seleccio == index)
        c->seleccio = -1;
    else if (c->seleccio > index)
        --c->seleccio;
    return static_cast<int>(c->elements.size());
}

int DonaNombreElementsLlista(Finestra dialeg, int id)
{
    Finestra c = Control(dialeg, id);
    return EsLlista(c) ? static_cast<int>(c->elements.size()) : LB_ERR;
}

std::string DonaTextElementLlista(Finestra dialeg, int id, int index)
{
    Finestra c = Control(dialeg, id);
    if (!EsLlista(c) || index < 0 || index >= static_cast<int>(c->elements.size()))
        return "";
    return c->elements[static_cast<size_t>(index)];
}

bool SeleccionaElementLlista(Finestra dialeg, int id, int index)
{
    Finestra c = Control(dialeg, id);
    // An index of -1 is allowed and clears the selection. The procedure gets no command for a
    // selection made here.
    if (!EsLlista(c) || index < -1 || index >= static_cast<int>(c->elements.size()))
        return false;
    c->seleccio = index;
    return true;
}

int DonaSeleccioLlista(Finestra dialeg, int id)
{
    Finestra c = Control(dialeg, id);
    // LB_ERR is -1, so the result alone does not tell a list with nothing selected from an id that
    // is no list.
    return EsLlista(c) ? c->seleccio : LB_ERR;
}

bool BuidaLlista(Finestra dialeg, int id)
{
    Finestra c = Control(dialeg, id);
    if (!EsLlista(c))
        return false;
    c->elements.clear();
    // Has to go with the clearing: code that shows the selected item uses any selection of 0 or
    // more as an index.
    c->seleccio = -1;
    return true;
}

bool PosaPosicioBarraProgres(Finestra dialeg, int id, int posicio)
{
    Finestra c = Control(dialeg, id);
    if (!c || c->tipus_control != TipusControl::progres)
        return false;
    posicio = std::clamp(posicio, 0, 100);
    // A position equal to the old one after clamping makes no record and no redraw, so 120 on a
    // bar already at 100 does nothing.
    if (c->posicio != posicio) {
        c->posicio = posicio;
        RegistraProgres(dialeg, c);
    }
    return true;
}

int DonaPosicioBarraProgres(Finestra dialeg, int id)
{
    Finestra c = Control(dialeg, id);
    return c && c->tipus_control == TipusControl::progres ? c->posicio : 0;
}

void BuidaMissatgesPendentsDialeg(Finestra dialeg)
{
    if (EsDialeg(dialeg))
        ServeixCuaFinestra(dialeg);
}
