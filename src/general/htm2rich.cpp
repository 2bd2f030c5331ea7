/*
 * Turns HTML text into the contents of a rich edit control, and makes its links respond to the
 * mouse. One pass walks the text once: characters gather in a buffer, each tag first flushes that
 * buffer and then changes the format for what follows, and a table is laid out apart and streamed
 * in as RTF. Without a control the same pass only counts characters and lines and picks up the
 * title. Links are recorded by position in the tables of the global Htm2rich, which the window
 * procedure at the end searches on mouse moves and clicks; that procedure must be installed on the
 * control first.
 */
#include "general/htm2rich.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <new>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/ordena.h"
#include "general/text.h"
#include "general/web.h"

EstatHtm2rich Htm2rich;

int ObreEnllacAmbProgramaAssociat(const std::string& desti, const std::string& propietari)
{
    // The program and command strings go in empty and nothing is read back from them; only the
    // result code is passed on.
    std::string document = desti, programa, ordre;
    return ObreAmbProgramaAssociat(document, programa, ordre, propietari, true);
}

// Assigning a fresh state drops the link tables and the saved previous procedure together, so a
// control still hooked would no longer reach its former procedure.
void ReiniciaHtm2rich() { Htm2rich = EstatHtm2rich{}; }

namespace {

constexpr const char* MODUL = "htm2rich";
constexpr const char* FONT_INICIAL = "MS Sans Serif";
// 20 twips make a point, so this is 9 points.
constexpr int32_t MIDA_INICIAL = 180;  // twips
// With this size the factor in RTFTaula is 1.6 * 0.625 = 1, so a table character takes exactly
// TWIPS_PER_CARACTER.
constexpr double MIDA_HTML_INICIAL = 1.6;
// The low byte is red and the high one blue, the reverse of HTML's RRGGBB order.
constexpr ColorHTML COLOR_ENLLAC = 0xFF0000;  // blue
constexpr int32_t SAGNAT_NIVELL = 400;        // twips per list level
constexpr int32_t SAGNAT_PICS = 200;          // room for the bullet or number
constexpr double TWIPS_PER_CARACTER = 115.0;  // table columns at the starting size
constexpr unsigned MAX_SPAN = 1000;           // as browsers cap colspan
// Font ignores a longer colour value, leaving the colour as it was.
constexpr size_t MAX_COLOR = 20;
// Column edges stop here so that they still fit the signed 32-bit numbers of RTF.
constexpr size_t MAX_TWIPS_TAULA = 0x7FFFFFFF;
constexpr const char* CURSOR_ENLLAC = "CURSMANETA";

// Kinds of list level.
constexpr int LLISTA_CAP = 0;
constexpr int LLISTA_PICS = 2;
constexpr int LLISTA_NUMEROS = 3;
constexpr int LLISTA_LLETRES_MAJ = 4;
constexpr int LLISTA_LLETRES_MIN = 5;
constexpr int LLISTA_ROMANS_MAJ = 6;
constexpr int LLISTA_ROMANS_MIN = 7;

// The effects that tags stack and restore. Other bits of the format, such as the automatic colour,
// stay out of the stack and survive a closing tag.
constexpr uint32_t EFECTES_TEXT = CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE;
constexpr uint32_t MASCARA_EFECTES = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;

// Points to twips, rounded: 8.8 points give 176. The comparison is written so that infinity and
// NaN also end at the cap, since converting them to an integer would be undefined.
int32_t Twips(double punts)
{
    double t = std::round(punts * 20);
    return t < 2e9 ? static_cast<int32_t>(t) : 2000000000;
}

uint16_t NumeracioDeLlista(int tipus)
{
    switch (tipus) {
    case LLISTA_PICS: return PFN_BULLET;
    case LLISTA_NUMEROS: return PFN_ARABIC;
    case LLISTA_LLETRES_MAJ: return PFN_UCLETTER;
    case LLISTA_LLETRES_MIN: return PFN_LCLETTER;
    case LLISTA_ROMANS_MAJ: return PFN_UCROMAN;
    case LLISTA_ROMANS_MIN: return PFN_LCROMAN;
    default: return PFN_CAP;
    }
}

// The value of an attribute given with its '=' ("href="): quoted, or up to
// the next blank.
std::optional<std::string> ValorAtribut(std::string_view etiqueta, std::string_view atribut)
{
    // The search ignores case, and the '=' in the name sought means the value starts right after
    // the match.
    size_t p = CercaSubcadenaSenseMajuscules(etiqueta, atribut);
    if (p == std::string_view::npos)
        return std::nullopt;
    size_t v = p + atribut.size();
    if (v < etiqueta.size() && etiqueta[v] == '"') {
        size_t fi = etiqueta.find('"', v + 1);
        // When the closing quote is missing, npos serves as the length and the value runs to the
        // end of the tag.
        return std::string(etiqueta.substr(v + 1, fi == std::string_view::npos ? fi : fi - v - 1));
    }
    // Looking for a plain space is enough, because LlegeixEtiqueta has already turned tabs and
    // line breaks into spaces.
    size_t fi = etiqueta.find(' ', v);
    return std::string(etiqueta.substr(v, fi == std::string_view::npos ? fi : fi - v));
}

// Comparison for CercaRangIguals: the key is a bare line number, the cell a whole link entry.
// Comparing rather than subtracting avoids overflow.
int ComparaLiniaEnllac(const void* clau, const void* cella)
{
    int32_t a = *static_cast<const int32_t*>(clau);
    int32_t b = static_cast<const EntradaEnllacRich*>(cella)->linia;
    return a < b ? -1 : (a > b ? 1 : 0);
}

// What one font tag replaced, so that its closing tag can put it back. Only the fields whose flag
// is set hold a meaningful earlier value; a link uses the same record for its colour.
struct NivellFont {
    bool color = false, mida = false, nom = false;  // what the font tag changed
    ColorHTML color_anterior = 0;
    int32_t mida_anterior = 0;
    double mida_html_anterior = 0;
    std::string nom_anterior;
};

// The length decides the column width. It counts an escaped character as one but a format code at
// its full written size, so a th cell holding "Name" counts 7 + 4 + 3 = 14.
struct CellaTaula {
    size_t longitud = 0;  // characters of its RTF text, as written unescaped
    unsigned span = 1;
};

// The text of all the row's cells runs together, each closed by its \cell code; the cell list
// holds only what the column edges need.
struct FilaTaula {
    std::string rtf;
    std::vector<CellaTaula> celles;
};

// One rendering (or measuring) pass.
struct Renderitzador {
    // Null for a measuring pass. The strings below are references, so the caller's must outlive
    // the pass.
    ControlRich* control;
    const std::string& html;
    const std::string& propietari;
    const std::string& salt;
    unsigned flags;

    // The full format in force. Tags change it here first and then send the control only the
    // fields named by a mask.
    FormatCaracterRich format;
    std::array<NivellFont, MAX_NIVELLS_HTML_RICH> fonts{};
    size_t n_fonts = 0;
    ColorHTML color = 0;
    int32_t mida = MIDA_INICIAL;
    std::string nom_font = FONT_INICIAL;
    std::array<uint32_t, MAX_NIVELLS_HTML_RICH> efectes{};
    size_t n_efectes = 0;
    // Entry 0 stands for "in no list" and stays LLISTA_CAP, so an li outside a list reads a valid
    // entry and gets no number.
    std::array<int, MAX_NIVELLS_HTML_RICH + 1> llistes{};  // kind of levels 1-10
    size_t n_llistes = 0;
    // Kept beside the size in twips because RTFTaula scales its columns by the HTML size.
    double mida_html = MIDA_HTML_INICIAL;

    bool preformatat = false;
    bool dins_enllac = false;
    bool titol_pendent = false;
    // True at the start and after a paragraph break with no text since. It makes "</p><p>" give
    // one break instead of two, and lets the first item of a list start without a further line
    // break.
    bool salt_paragraf = true;
    // Nothing written since the start or the last line break, or a blank
    // last: a further blank is folded away. Kept across tags, so that the
    // blank between "a</b> b" stays.
    bool blanc_final = true;
    bool blanc_titol = true;  // the same for the title being gathered

    std::string text;
    // Counts bytes handed to Insereix, line breaks included at the length of the caller's break
    // string.
    long caracters = 0;
    int linies = 0;
    std::optional<std::string> titol;

    Renderitzador(ControlRich* c, const std::string& h, const std::string& p, const std::string& s, unsigned f)
        : control(c), html(h), propietari(p), salt(s), flags(f), preformatat((f & HTML_RICH_PREFORMATAT) != 0)
    {
    }

    // --- Output -----------------------------------------------------------

    void Insereix(std::string_view t)
    {
        if (t.empty())
            return;
        if (control)
            ReemplacaSeleccioRich(control, t);
        caracters += static_cast<long>(t.size());
    }

    void InsereixSalt()
    {
        Insereix(salt);
        ++linies;
        blanc_final = true;
    }

    // Two line breaks, the second leaving an empty line, unless a paragraph break already stands
    // there.
    void SaltParagraf()
    {
        if (!salt_paragraf) {
            InsereixSalt();
            InsereixSalt();
        }
        salt_paragraf = true;
    }

    // Just after a paragraph break the line is already new, so only the flag is consumed; the next
    // call does insert a break. In a list, the first li adds nothing and the second starts a new
    // line.
    void SaltLinia()
    {
        if (salt_paragraf)
            salt_paragraf = false;
        else
            InsereixSalt();
    }

    // Text gathered so far: the title when one is pending, else shown.
    void Buida()
    {
        // The title goes to the result, not to the control or the character count. The first tag
        // after the title tag, normally its closing one, ends it.
        if (titol_pendent) {
            titol = text;
            titol_pendent = false;
        }
        else
            Insereix(text);
        text.clear();
    }

    // The selection is the bare insertion point, so the format holds for the text inserted next;
    // text already inserted keeps its own.
    void AplicaFormat(uint32_t mascara)
    {
        if (!control)
            return;
        FormatCaracterRich f = format;
        f.mascara = mascara;
        PosaFormatCaracterRich(control, SCF_SELECTION, f);
    }

    // Needs a control: unlike AplicaFormat it does not test for one, and it is reached only past
    // the test in TractaEtiqueta. The default numbering, sent with PFM_NUMBERING, takes bullets or
    // numbers off the paragraph.
    void AplicaParagraf(uint32_t mascara, int32_t sagnat, uint16_t numeracio = PFN_CAP)
    {
        FormatParagrafRich p;
        p.mascara = mascara;
        p.sagnat_inicial = sagnat;
        p.numeracio = numeracio;
        PosaFormatParagrafRich(control, p);
    }

    void PosaColor(ColorHTML c)
    {
        color = c;
        format.color = c;
        // While the automatic colour bit is set, a rich edit control ignores the colour given, so
        // it must be cleared for the colour to show.
        format.efectes &= ~CFE_AUTOCOLOR;
        AplicaFormat(CFM_COLOR);
    }

    void PosaMida(int32_t twips)
    {
        mida = twips;
        format.altura = twips;
        AplicaFormat(CFM_SIZE);
    }

    void PosaNomFont(const std::string& nom)
    {
        nom_font = nom;
        format.nom_font = nom;
        AplicaFormat(CFM_FACE);
    }

    // --- Gathering text ---------------------------------------------------

    // One character of text into a buffer (the gathered text, or a table
    // cell through `escriu`), with blanks folded unless preformatted.
    template <typename Escriu>
    void Acumula(char c, bool& blanc, Escriu escriu)
    {
        // Carriage returns vanish and a run of blanks becomes one space: "a \r\n b" is gathered as
        // "a b". The caller's flag carries the state from one call to the next.
        if (!preformatat) {
            if (c == '\r')
                return;
            if (c == '\t' || c == '\n' || c == ' ') {
                if (!blanc) {
                    escriu(' ');
                    blanc = true;
                }
                return;
            }
        }
        escriu(c);
        // In preformatted text a blank is written as it is but still noted, so that folding starts
        // correctly after the closing pre tag.
        blanc = EsBlancOSalt(c);
    }

    // An entity from the '&' at i: at most 6 characters up to ';', then the
    // character after the name is consumed. The code (1-255) or -1; i moves on.
    int LlegeixEntitat(size_t& i)
    {
        std::string nom;
        size_t j = i + 1;
        while (j < html.size() && nom.size() < 6 && html[j] != ';')
            nom += html[j++];
        if (j < html.size())
            ++j;
        i = j;
        return DonaCaracterTextEntitatHTML(nom);
    }

    void AcumulaText(char c)
    {
        // The title folds with its own flag and leaves the paragraph and line state of the visible
        // text alone.
        if (titol_pendent) {
            Acumula(c, blanc_titol, [&](char x) { text += x; });
            return;
        }
        // Blanks alone do not end a paragraph break: the spaces and line ends between "</p>" and
        // "<p>" must not cause a second one.
        if (!EsBlancOSalt(c))
            salt_paragraf = false;
        // Line breaks of preformatted text go in as text, not through InsereixSalt, so they are
        // counted here.
        if (preformatat && c == '\n')
            ++linies;
        Acumula(c, blanc_final, [&](char x) { text += x; });
    }

    // The tag from the '<' at i, blanks and line breaks folded; i moves past
    // its '>'. None when the text ends first.
    std::optional<std::string> LlegeixEtiqueta(size_t& i)
    {
        std::string etiqueta;
        size_t j = i + 1;
        // Folding leaves a single space between parts: "<a" and "href=x" on two lines become "a
        // href=x", which is what NomEtiqueta and ValorAtribut rely on.
        for (; j < html.size() && html[j] != '>'; ++j) {
            if (EsBlancOSalt(html[j])) {
                if (etiqueta.empty() || etiqueta.back() != ' ')
                    etiqueta += ' ';
            }
            else
                etiqueta += html[j];
        }
        // i is left unmoved here: Mostra then stops and drops the unfinished tag, and Taula gives
        // the table up.
        if (j >= html.size())
            return std::nullopt;
        i = j + 1;
        return etiqueta;
    }

    static std::string NomEtiqueta(std::string_view etiqueta)
    {
        return MinusculesASCII(etiqueta.substr(0, etiqueta.find(' ')));
    }

    // --- Tags -------------------------------------------------------------

    void Efecte(uint32_t bit)
    {
        // Saves the effects as they were before the tag. In "<b><i>" the stack holds none and then
        // bold, so the first closing tag returns to bold and the next to plain.
        if (n_efectes < MAX_NIVELLS_HTML_RICH)
            efectes[n_efectes++] = format.efectes & EFECTES_TEXT;
        format.efectes |= bit;
        AplicaFormat(MASCARA_EFECTES);
    }

    void TreuEfecte()
    {
        if (n_efectes == 0)
            return;
        // Only bold, italic and underline are replaced; the remaining effect bits stay as they are
        // now.
        format.efectes = (format.efectes & ~EFECTES_TEXT) | efectes[--n_efectes];
        AplicaFormat(MASCARA_EFECTES);
    }

    void DesaFont(const NivellFont& nivell)
    {
        if (n_fonts < MAX_NIVELLS_HTML_RICH)
            fonts[n_fonts++] = nivell;
    }

    void Font(std::string_view etiqueta)
    {
        NivellFont nivell;
        ColorHTML c;
        std::optional<std::string> v = ValorAtribut(etiqueta, "color=");
        if (v && !v->empty() && v->size() <= MAX_COLOR && DonaColorDeTextHTML(c, *v) == 0) {
            nivell.color = true;
            nivell.color_anterior = color;
            PosaColor(c);
        }
        v = ValorAtribut(etiqueta, "size=");
        double m;
        // Only a digit or a point may begin the size, so a relative one such as "+1" is ignored.
        if (v && !v->empty() && ((*v)[0] == '.' || ((*v)[0] >= '0' && (*v)[0] <= '9')) &&
            std::sscanf(v->c_str(), "%lf", &m) == 1) {
            // A size of 3.5 is cut to 3 and gives 12 points, 240 twips; without the flag it is 13
            // points, 260 twips.
            if (flags & HTML_RICH_MIDES_ENTERES)
                m = std::trunc(m);
            nivell.mida = true;
            nivell.mida_anterior = mida;
            nivell.mida_html_anterior = mida_html;
            mida_html = m;
            PosaMida(Twips(DonaPuntsMidaHTML(m)));
        }
        v = ValorAtribut(etiqueta, "face=");
        // Longer names are ignored, whereas FixaFormatPerDefecteRich cuts them.
        if (v && !v->empty() && v->size() <= MAX_NOM_FONT_RICH) {
            nivell.nom = true;
            nivell.nom_anterior = nom_font;
            PosaNomFont(*v);
        }
        if (nivell.color || nivell.mida || nivell.nom)
            DesaFont(nivell);
    }

    void TreuFont()
    {
        if (n_fonts == 0)
            return;
        // Puts back just what the matching level changed, through the same setters, so the fields,
        // the format and the control stay in agreement.
        NivellFont nivell = fonts[--n_fonts];
        if (nivell.color)
            PosaColor(nivell.color_anterior);
        if (nivell.mida) {
            mida_html = nivell.mida_html_anterior;
            PosaMida(nivell.mida_anterior);
        }
        if (nivell.nom)
            PosaNomFont(nivell.nom_anterior);
    }

    // 0, or -1 when the link table cannot grow.
    int ObreEnllac(std::string_view etiqueta)
    {
        // An anchor without a destination is no link: nothing is saved or formatted, and
        // dins_enllac stays false so that its closing tag does nothing either.
        std::optional<std::string> desti = ValorAtribut(etiqueta, "href=");
        if (!desti)
            return 0;
        NivellFont nivell;
        nivell.color = true;
        nivell.color_anterior = color;
        DesaFont(nivell);
        Efecte(CFE_UNDERLINE);
        PosaColor(COLOR_ENLLAC);
        if (flags & HTML_RICH_ENLLACOS) {
            TaulaEnllacosRich& taula = Htm2rich.TaulesEnllacos[Htm2rich.TaulaEnllacosActiva];
            // The room is made before the reference to the entry is taken, since growing the
            // vector moves its entries.
            if (taula.nombre >= taula.entrades.size() &&
                AmpliaTaulaEnllacos(taula.nombre + 1, Htm2rich.TaulaEnllacosActiva) != 0)
                return -1;
            EntradaEnllacRich& e = taula.entrades[taula.nombre];
            // The entry is filled at index nombre but not yet counted. Only TancaEnllac sets its
            // length and raises the count, so a link left open is not found by the mouse.
            e.inici = static_cast<int32_t>(DonaSeleccioRich(control));
            e.linia = static_cast<int32_t>(DonaLiniaDeCaracterRich(control, e.inici));
            e.longitud = 0;
            e.actiu = 1;
            e.propietari = propietari;
            e.desti = desti->substr(0, MAX_DESTI_ENLLAC_RICH);
        }
        dins_enllac = true;
        return 0;
    }

    void TancaEnllac()
    {
        // Guards both the format stacks and the table: without an open link there is no entry at
        // index nombre to complete.
        if (!dins_enllac)
            return;
        // Undoes the colour and the underline that ObreEnllac put on the two stacks.
        TreuFont();
        TreuEfecte();
        if (flags & HTML_RICH_ENLLACOS) {
            TaulaEnllacosRich& taula = Htm2rich.TaulesEnllacos[Htm2rich.TaulaEnllacosActiva];
            EntradaEnllacRich& e = taula.entrades[taula.nombre];
            e.longitud = static_cast<int32_t>(DonaSeleccioRich(control)) - e.inici;
            ++taula.nombre;
        }
        dins_enllac = false;
    }

    void ObreLlista(int tipus)
    {
        // The break comes before the new format, so the indent falls on the new paragraph and not
        // on the one just ended.
        SaltParagraf();
        if (n_llistes < MAX_NIVELLS_HTML_RICH)
            llistes[++n_llistes] = tipus;
        AplicaParagraf(PFM_STARTINDENT | PFM_NUMBERING, static_cast<int32_t>(n_llistes) * SAGNAT_NIVELL);
    }

    void TancaLlista()
    {
        SaltParagraf();
        if (n_llistes == 0)
            return;
        llistes[n_llistes--] = LLISTA_CAP;
        // The level has already dropped, so this is the indent of the enclosing list: leaving
        // level 2 gives 400 twips, leaving level 1 gives 0.
        AplicaParagraf(PFM_STARTINDENT | PFM_NUMBERING, static_cast<int32_t>(n_llistes) * SAGNAT_NIVELL);
    }

    static int TipusLlistaOrdenada(std::string_view etiqueta)
    {
        // The value's case matters here: "A" and "a" are different numberings. An unknown or
        // missing type gives plain numbers.
        std::optional<std::string> tipus = ValorAtribut(etiqueta, "type=");
        if (!tipus)
            return LLISTA_NUMEROS;
        if (*tipus == "A")
            return LLISTA_LLETRES_MAJ;
        if (*tipus == "a")
            return LLISTA_LLETRES_MIN;
        if (*tipus == "I")
            return LLISTA_ROMANS_MAJ;
        if (*tipus == "i")
            return LLISTA_ROMANS_MIN;
        return LLISTA_NUMEROS;
    }

    // Handles a tag whose '>' ends just before i; a table moves i past its
    // closing tag. 0, or -1 after a message.
    int TractaEtiqueta(const std::string& etiqueta, size_t& i)
    {
        std::string nom = NomEtiqueta(etiqueta);
        // The level before the tag acts. An opening dl raises n_llistes afterwards and so computes
        // its indent from the new count.
        const int32_t nivell = static_cast<int32_t>(n_llistes);
        if (nom == "br")
            InsereixSalt();
        else if (nom == "p" || nom == "/p")
            SaltParagraf();
        else if (nom == "pre")
            preformatat = true;
        else if (nom == "/pre")
            preformatat = false;
        else if (nom == "title") {
            titol_pendent = true;
            blanc_titol = true;
        }
        else if (!control)
            return 0;
        else if (nom == "a")
            return ObreEnllac(etiqueta);
        else if (nom.compare(0, 2, "/a") == 0)
            TancaEnllac();
        else if (nom == "font")
            Font(etiqueta);
        else if (nom == "/font")
            TreuFont();
        else if (nom == "b")
            Efecte(CFE_BOLD);
        else if (nom == "i")
            Efecte(CFE_ITALIC);
        else if (nom == "u")
            Efecte(CFE_UNDERLINE);
        else if (nom == "/b" || nom == "/i" || nom == "/u")
            TreuEfecte();
        else if (nom == "dl") {
            // A definition list takes a level without numbering. Terms stand one step left of
            // their definitions: in a first-level list dt is at 0 twips and dd at 400.
            SaltParagraf();
            if (n_llistes < MAX_NIVELLS_HTML_RICH)
                llistes[++n_llistes] = LLISTA_CAP;
            AplicaParagraf(PFM_STARTINDENT, (static_cast<int32_t>(n_llistes) - 1) * SAGNAT_NIVELL);
        }
        else if (nom == "/dl") {
            SaltParagraf();
            if (n_llistes > 0) {
                AplicaParagraf(PFM_STARTINDENT, (nivell - 1) * SAGNAT_NIVELL);
                --n_llistes;
            }
        }
        else if (nom == "dt") {
            SaltLinia();
            if (n_llistes > 0)
                AplicaParagraf(PFM_STARTINDENT, (nivell - 1) * SAGNAT_NIVELL);
        }
        else if (nom == "dd") {
            SaltLinia();
            AplicaParagraf(PFM_STARTINDENT, nivell * SAGNAT_NIVELL);
        }
        else if (nom == "ul")
            ObreLlista(LLISTA_PICS);
        else if (nom == "ol")
            ObreLlista(TipusLlistaOrdenada(etiqueta));
        else if (nom == "/ul" || nom == "/ol")
            TancaLlista();
        else if (nom == "li") {
            SaltLinia();
            // The item starts 200 twips left of the level's indent, to make room for its mark: 200
            // at level 1, 600 at level 2.
            AplicaParagraf(PFM_STARTINDENT | PFM_NUMBERING, nivell * SAGNAT_NIVELL - SAGNAT_PICS,
                           NumeracioDeLlista(llistes[n_llistes]));
        }
        else if (nom == "table")
            return Taula(i);
        return 0;
    }

    // --- Tables -----------------------------------------------------------

    // Lays out the table whose content starts at i and streams it in as RTF;
    // i moves past its closing tag. A table without cells or without its
    // closing tag is left to the ordinary parse (i unchanged). 0, or -1.
    int Taula(size_t& i)
    {
        std::vector<FilaTaula> files;
        bool cella_oberta = false;
        bool blanc = true;
        bool tancada = false;

        // Valid only once a cell has been opened in the last row; the loop calls it, through codi
        // and escriu, only while cella_oberta is true.
        auto cella = [&]() -> CellaTaula& { return files.back().celles.back(); };
        // A code of the row's RTF text: counted as written; a blank after it
        // keeps the text that follows (a digit above all) out of the code.
        auto codi = [&](std::string_view c) {
            files.back().rtf += c;
            if (c.back() != ' ')
                files.back().rtf += ' ';
            cella().longitud += c.size();
        };
        auto escriu = [&](char c) {
            std::string& rtf = files.back().rtf;
            unsigned char b = static_cast<unsigned char>(c);
            // The backslash and the braces are RTF's own syntax and would break the table if
            // written bare.
            if (c == '\\' || c == '{' || c == '}') {
                rtf += '\\';
                rtf += c;
            }
            else if (b >= 0x80) {
                char hex[5];
                // Four characters and the final null fill the buffer exactly: byte E9 becomes
                // \'e9.
                std::snprintf(hex, sizeof hex, "\\'%02x", b);
                rtf += hex;
            }
            else
                rtf += c;
            ++cella().longitud;
        };
        auto tanca_cella = [&]() {
            if (cella_oberta)
                files.back().rtf += "\\cell ";
            cella_oberta = false;
        };

        // Works on its own index, so that giving up leaves the caller's position just after the
        // opening tag.
        size_t j = i;
        while (j < html.size()) {
            char c = html[j];
            if (c == '&') {
                int codi_entitat = LlegeixEntitat(j);
                // The decoded character passes through the same escaping as typed text, so an
                // entity that yields a brace cannot upset the RTF. Text outside cells is dropped.
                if (cella_oberta && codi_entitat != -1)
                    Acumula(static_cast<char>(codi_entitat), blanc, escriu);
                continue;
            }
            if (c != '<') {
                if (cella_oberta)
                    Acumula(c, blanc, escriu);
                ++j;
                continue;
            }
            std::optional<std::string> etiqueta = LlegeixEtiqueta(j);
            if (!etiqueta)
                break;
            std::string nom = NomEtiqueta(*etiqueta);
            if (nom == "/table") {
                tancada = true;
                break;
            }
            if (nom == "tr" || nom == "/tr") {
                // The open cell must be closed before a row is added, because its \cell code goes
                // to the last row of the list.
                tanca_cella();
                if (nom == "tr")
                    files.emplace_back();
            }
            else if (nom == "td" || nom == "th") {
                // A cell may come without a tr before it; it then opens the first row itself.
                if (files.empty())
                    files.emplace_back();
                tanca_cella();
                CellaTaula nova;
                unsigned span;
                std::optional<std::string> v = ValorAtribut(*etiqueta, "colspan=");
                // A span of 0 becomes 1, which keeps fi - 1 in RTFTaula from going below zero; the
                // upper limit bounds the column numbers.
                if (v && std::sscanf(v->c_str(), "%u", &span) == 1)
                    nova.span = std::clamp(span, 1u, MAX_SPAN);
                files.back().celles.push_back(nova);
                cella_oberta = true;
                // Each cell starts as if after a blank, so spaces before its first word are
                // dropped.
                blanc = true;
                if (nom == "th")
                    codi("\\qc\\b1 ");
            }
            else if (!cella_oberta)
                continue;
            else if (nom == "/td")
                tanca_cella();
            else if (nom == "/th") {
                // Bold has to end before the \cell code, or it would run on into the next cell.
                codi("\\b0");
                tanca_cella();
            }
            else if (nom == "b")
                codi("\\b1");
            else if (nom == "/b")
                codi("\\b0");
            else if (nom == "u")
                codi("\\ul1");
            else if (nom == "/u")
                codi("\\ulnone ");
            else if (nom == "i")
                codi("\\i1");
            else if (nom == "/i")
                codi("\\i0");
            else if (nom == "br" || nom == "p") {
                codi(nom == "br" ? "\\line " : "\\par ");
                blanc = true;
            }
        }
        // A table may end with its last cell still open; every cell needs its \cell code to match
        // its \cellx.
        if (!files.empty())
            tanca_cella();
        bool te_celles = std::any_of(files.begin(), files.end(), [](const FilaTaula& f) { return !f.celles.empty(); });
        if (!tancada || !te_celles)
            return 0;
        // From here the table is consumed, and the main pass goes on after its closing tag.
        i = j;
        if (InsereixRTFRich(control, RTFTaula(files)) < 0) {
            MostraErrorIntern(__LINE__, MODUL);
            return -1;
        }
        blanc_final = true;
        return 0;
    }

    std::string RTFTaula(const std::vector<FilaTaula>& files) const
    {
        // Right edge of each column in characters: the widest of the
        // previous edge plus a cell that ends in the column. Only the columns
        // where some cell ends move the edge, so only those are kept (in one
        // pass over the cells, as a table may have very many).
        std::map<size_t, size_t> mes_llarga;  // last column of a cell -> the longest such cell
        for (const FilaTaula& f : files) {
            size_t fi = 0;
            for (const CellaTaula& c : f.celles) {
                // fi is the number of columns used so far, so fi - 1 is the last column this cell
                // covers. A cell of span 2 after one of span 1 ends in column 2, counting from 0.
                fi += c.span;
                size_t& m = mes_llarga[fi - 1];
                m = std::max(m, c.longitud);
            }
        }
        // The same edges in twips, each column's width truncated.
        std::map<size_t, size_t> twips;
        const double factor = TWIPS_PER_CARACTER * (mida_html * 0.625);
        size_t vora = 0;
        // The map runs in column order, so each edge builds on the one before. At the starting
        // size, longest cells of 5 and 10 characters give edges at 575 and 575 + 1150 = 1725
        // twips.
        for (const auto& [columna, longitud] : mes_llarga) {
            double total = static_cast<double>(vora) + std::trunc(static_cast<double>(longitud) * factor);
            vora = total < static_cast<double>(MAX_TWIPS_TAULA) ? static_cast<size_t>(total) : MAX_TWIPS_TAULA;
            twips[columna] = vora;
        }

        std::string rtf = "{\\rtf1\r\n";
        for (const FilaTaula& f : files) {
            // A row without cells (an empty tr) is left out: RTF has no row
            // of no cells (readers close a row never opened), and HTML shows
            // none.
            if (f.celles.empty())
                continue;
            rtf += "\\trowd \r\n";
            // RTF wants the right edges of all the row's cells before their contents. Each one is
            // found in the map, since the first loop made an entry for every column where a cell
            // ends.
            size_t fi = 0;
            for (const CellaTaula& c : f.celles) {
                fi += c.span;
                rtf += FormataCadena("\\cellx%zu", twips[fi - 1]);
            }
            rtf += "\\intbl ";
            // Drops the blank after the last \cell, as the backslash of \row already ends that
            // code.
            std::string_view text = f.rtf;
            if (!text.empty() && text.back() == ' ')
                text.remove_suffix(1);
            rtf += text;
            rtf += "\\row";
        }
        rtf += "\r\n}";
        return rtf;
    }

    // --- The pass ---------------------------------------------------------

    int Mostra()
    {
        if (control) {
            // Starts from the control's own format, so that effects set by tags are added to it.
            format = DonaFormatCaracterRich(control, SCF_SELECTION);
            if (flags & HTML_RICH_ENLLACOS) {
                // An existing first table keeps its entries, and the links of this pass are added
                // after them. Just one table is left, so the active index must be 0.
                if (RedimensionaLlistaTaulesEnllacos(1) != 0)
                    return -1;
                if (Htm2rich.TaulaEnllacosActiva != 0) {
                    MostraErrorIntern(__LINE__, MODUL);
                    return -1;
                }
            }
        }
        size_t i = 0;
        while (i < html.size()) {
            char c = html[i];
            // A decoded character goes straight to the text, so an entity for '<' does not open a
            // tag.
            if (c == '&') {
                int codi = LlegeixEntitat(i);
                if (codi != -1)
                    AcumulaText(static_cast<char>(codi));
                continue;
            }
            if (c != '<') {
                AcumulaText(c);
                ++i;
                continue;
            }
            // Must come before the tag is handled: the text gathered belongs to the format, and
            // the position, in force before it.
            Buida();
            std::optional<std::string> etiqueta = LlegeixEtiqueta(i);
            if (!etiqueta)
                break;
            if (TractaEtiqueta(*etiqueta, i) != 0)
                return -1;
        }
        Insereix(text);
        text.clear();
        if (control)
            DesplacaAlPrincipiRich(control);
        // The count is a long and the result an int, so it is capped rather than wrapped to a
        // negative number, which would read as failure.
        return static_cast<int>(std::min<long>(caracters, INT32_MAX));
    }
};

}  // namespace

double DonaPuntsMidaHTML(double mida)
{
    static constexpr double PUNTS[8] = {0, 7, 10, 12, 14, 18, 24, 36};
    // Written as a negation so that NaN also gives the smallest size instead of reaching the table
    // index.
    if (!(mida > 0))
        return 7;
    // Beyond the table each further unit adds the last step, 36 - 24 = 12 points: size 8 gives 48.
    if (mida >= 7)
        return PUNTS[7] + (mida - 7) * (PUNTS[7] - PUNTS[6]);
    int i = static_cast<int>(mida);
    // Interpolates between neighbouring sizes: 1.6 gives 7 + 0.6 * (10 - 7) = 8.8 points. Since
    // the size is below 7 here, i + 1 stays inside the table.
    return PUNTS[i] + (mida - i) * (PUNTS[i + 1] - PUNTS[i]);
}

int MostraHTMLEnRichEdit(ControlRich* control, const std::string& html, const std::string& propietari,
                         const std::string& salt_linia, unsigned flags, SortidaHTMLRich* sortida)
{
    // Running out of memory at any depth of the pass ends here as -1. What was already inserted
    // stays in the control, and the caller's output is filled only on success.
    try {
        Renderitzador r(control, html, propietari, salt_linia, flags);
        int n = r.Mostra();
        if (n >= 0 && sortida) {
            sortida->linies = r.linies;
            sortida->titol = std::move(r.titol);
        }
        return n;
    }
    catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return -1;
    }
}

void RestableixControlRich(ControlRich* control)
{
    BuidaControlRich(control);
    FormatCaracterRich f = DonaFormatCaracterRich(control, SCF_DEFAULT);
    f.mascara = CFM_TOT;
    f.nom_font = FONT_INICIAL;
    f.altura = MIDA_INICIAL;
    f.color = 0;
    // Clears bold, italic and the rest, keeping only the automatic colour if the control had it;
    // where it is set, the colour 0 above has no effect.
    f.efectes &= CFE_AUTOCOLOR;
    PosaFormatCaracterRich(control, SCF_DEFAULT, f);
}

void FixaFormatPerDefecteRich(ControlRich* control, double mida_html, const std::string& nom_font, ColorHTML color)
{
    // Empties the control too, so this belongs before the HTML is shown, not after.
    RestableixControlRich(control);
    FormatCaracterRich f;
    f.mascara = CFM_SIZE | CFM_FACE | CFM_COLOR;
    f.altura = Twips(DonaPuntsMidaHTML(mida_html));
    f.nom_font = nom_font.substr(0, MAX_NOM_FONT_RICH);
    f.color = color;
    PosaFormatCaracterRich(control, SCF_DEFAULT, f);
}

int RedimensionaLlistaTaulesEnllacos(size_t n)
{
    try {
        // Growing adds empty tables, shrinking discards the last ones, and tables kept hold on to
        // their links.
        Htm2rich.TaulesEnllacos.resize(n);
        return 0;
    }
    catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

int AmpliaTaulaEnllacos(size_t capacitat_minima, size_t taula)
{
    if (taula >= Htm2rich.TaulesEnllacos.size()) {
        MostraErrorIntern(__LINE__, MODUL);
        return 1;
    }
    TaulaEnllacosRich& t = Htm2rich.TaulesEnllacos[taula];
    try {
        // Grows by at least 20 entries past those in use, so that a page of many links does not
        // resize for each one: a full table of 20 asked for 21 becomes 40.
        size_t capacitat = std::max(capacitat_minima, t.nombre + 20);
        if (capacitat > t.entrades.size())
            t.entrades.resize(capacitat);  // new entries are inactive
        return 0;
    }
    catch (const std::bad_alloc&) {
        // On failure the table is emptied and its count set to 0 with it, so that the count does
        // not exceed the entries present. All links recorded in it are lost.
        t.entrades = {};
        t.nombre = 0;
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

void AlliberaTaulesEnllacos() { Htm2rich.TaulesEnllacos = {}; }

void InstallaProcedimentEnllacos(ControlRich* control)
{
    // Saving our own procedure as the previous one would make it call itself.
    if (control->procediment == ProcedimentFinestraEnllacos)
        return;
    // A single previous procedure is kept for the whole program, so each installation replaces the
    // one saved before.
    Htm2rich.ProcedimentAnterior = CanviaProcedimentRich(control, ProcedimentFinestraEnllacos);
}

// Looks for a link under the mouse: the point gives a character, the character its line, and the
// line the range of entries that begin on it. A hit shows the link cursor on a move and opens the
// link on a click. Apart from a click that runs out of memory, messages go on to the previous
// procedure.
intptr_t ProcedimentFinestraEnllacos(ControlRich* control, unsigned missatge, uintptr_t wparam, intptr_t lparam)
{
    if ((missatge == WM_MOUSEMOVE || missatge == WM_LBUTTONDOWN) &&
        Htm2rich.TaulaEnllacosActiva < Htm2rich.TaulesEnllacos.size()) {
        const TaulaEnllacosRich& taula = Htm2rich.TaulesEnllacos[Htm2rich.TaulaEnllacosActiva];
        long caracter = DonaCaracterDePuntRich(control, DonaXParametreRich(lparam), DonaYParametreRich(lparam));
        int32_t linia = static_cast<int32_t>(DonaLiniaDeCaracterRich(control, caracter));
        size_t n = 0;
        // Only the first nombre entries are searched, as the rest are spare or unfinished. Finding
        // one range needs the entries of a line to stand together, which holds because links are
        // recorded in text order.
        ptrdiff_t primer = CercaRangIguals(&linia, taula.entrades.data(), taula.nombre, sizeof(EntradaEnllacRich),
                                           ComparaLiniaEnllac, -1, n);
        const EntradaEnllacRich* enllac = nullptr;
        for (size_t k = 0; primer >= 0 && k < n && !enllac; ++k) {
            const EntradaEnllacRich& e = taula.entrades[static_cast<size_t>(primer) + k];
            // The end is inclusive: the character just after the link text counts.
            if (e.actiu && e.inici <= caracter && caracter <= e.inici + e.longitud)
                enllac = &e;
        }
        if (enllac && missatge == WM_MOUSEMOVE)
            PosaCursorRich(control, CURSOR_ENLLAC);
        else if (enllac) {
            try {
                // Copies: the opener may replace the tables.
                std::string desti = enllac->desti.substr(0, MAX_DESTI_OBERT_RICH);
                std::string propietari = enllac->propietari;
                Htm2rich.ObreEnllac(desti, propietari);
            }
            catch (const std::bad_alloc&) {
                MostraMissatgeSenseMemoria();
                return 0;
            }
            // The button-down still goes to the previous procedure below; the button-up posted
            // here ends that press, so the control is not left as if the button were held.
            PostaMissatgeRich(control, WM_LBUTTONUP, wparam, lparam);
        }
    }
    return Htm2rich.ProcedimentAnterior ? Htm2rich.ProcedimentAnterior(control, missatge, wparam, lparam) : 0;
}
