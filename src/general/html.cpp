/*
 * Converts text held in strings between plain, HTML and XML forms: it writes and reads entities,
 * strips tags, turns line feeds into break marks and back, takes values out of argument markers,
 * translates colours and picks the title out of an HTML file. The rewriting functions go through
 * the text from left to right and resume after what they have just written, so an inserted entity
 * is not scanned again. Where a function takes mida, it is a buffer size that counts a terminator,
 * even though the text is a std::string. The Latin-1 table serves both directions: encoding
 * indexes it by code, decoding searches it by name, and the title reader decodes through the same
 * lookup. The functions share no changing state, only these constant tables.
 */
#include "general/html.h"

#include <cstdio>
#include <new>

#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"

// Names are in lower case because the lookup ignores ASCII case, and each value has the "#RRGGBB"
// form that DonaColorDeTextHTML goes on to parse. The search is linear, so the alphabetical order
// is not needed for it to work. A new colour needs N_COLORS_HTML raised too, or the initialiser
// does not compile.
const std::array<EntradaColorHTML, N_COLORS_HTML> TaulaColorsHTML = {{
    {"aliceblue", "#F0F8FF"},       {"antiquewhite", "#FAEBD7"},     {"aqua", "#00FFFF"},
    {"aquamarine", "#7FFFD4"},      {"azure", "#F0FFFF"},            {"beige", "#F5F5DC"},
    {"bisque", "#FFE4C4"},          {"black", "#000000"},            {"blanchedalmond", "#FFEBCD"},
    {"blue", "#0000FF"},            {"blueviolet", "#8A2BE2"},       {"brown", "#A52A2A"},
    {"burlywood", "#DEB887"},       {"cadetblue", "#5F9EA0"},        {"chartreuse", "#7FFF00"},
    {"chocolate", "#D2691E"},       {"coral", "#FF7F50"},            {"cornflowerblue", "#6495ED"},
    {"cornsilk", "#FFF8DC"},        {"crimson", "#DC143C"},          {"cyan", "#00FFFF"},
    {"darkblue", "#00008B"},        {"darkcyan", "#008B8B"},         {"darkgoldenrod", "#B8860B"},
    {"darkgray", "#A9A9A9"},        {"darkgreen", "#006400"},        {"darkkhaki", "#BDB76B"},
    {"darkmagenta", "#8B008B"},     {"darkolivegreen", "#556B2F"},   {"darkorange", "#FF8C00"},
    {"darkorchid", "#9932CC"},      {"darkred", "#8B0000"},          {"darksalmon", "#E9967A"},
    {"darkseagreen", "#8FBC8F"},    {"darkslateblue", "#483D8B"},    {"darkslategray", "#2F4F4F"},
    {"darkturquoise", "#00CED1"},   {"darkviolet", "#9400D3"},       {"deeppink", "#FF1493"},
    {"deepskyblue", "#00BFFF"},     {"dimgray", "#696969"},          {"dodgerblue", "#1E90FF"},
    {"firebrick", "#B22222"},       {"floralwhite", "#FFFAF0"},      {"forestgreen", "#228B22"},
    {"fuchsia", "#FF00FF"},         {"gainsboro", "#DCDCDC"},        {"ghostwhite", "#F8F8FF"},
    {"gold", "#FFD700"},            {"goldenrod", "#DAA520"},        {"gray", "#808080"},
    {"green", "#008000"},           {"greenyellow", "#ADFF2F"},      {"honeydew", "#F0FFF0"},
    {"hotpink", "#FF69B4"},         {"indianred", "#CD5C5C"},        {"indigo", "#4B0082"},
    {"ivory", "#FFFFF0"},           {"khaki", "#F0E68C"},            {"lavender", "#E6E6FA"},
    {"lavenderblush", "#FFF0F5"},   {"lawngreen", "#7CFC00"},        {"lemonchiffon", "#FFFACD"},
    {"lightblue", "#ADD8E6"},       {"lightcoral", "#F08080"},       {"lightcyan", "#E0FFFF"},
    {"lightgoldenrodyellow", "#FAFAD2"}, {"lightgreen", "#90EE90"},  {"lightgrey", "#D3D3D3"},
    {"lightpink", "#FFB6C1"},       {"lightsalmon", "#FFA07A"},      {"lightseagreen", "#20B2AA"},
    {"lightskyblue", "#87CEFA"},    {"lightslategray", "#778899"},   {"lightsteelblue", "#B0C4DE"},
    {"lightyellow", "#FFFFE0"},     {"lime", "#00FF00"},             {"limegreen", "#32CD32"},
    {"linen", "#FAF0E6"},           {"magenta", "#FF00FF"},          {"maroon", "#800000"},
    {"mediumaquamarine", "#66CDAA"}, {"mediumblue", "#0000CD"},      {"mediumorchid", "#BA55D3"},
    {"mediumpurple", "#9370DB"},    {"mediumseagreen", "#3CB371"},   {"mediumslateblue", "#7B68EE"},
    {"mediumspringgreen", "#00FA9A"}, {"mediumturquoise", "#48D1CC"}, {"mediumvioletred", "#C71585"},
    {"midnightblue", "#191970"},    {"mintcream", "#F5FFFA"},        {"mistyrose", "#FFE4E1"},
    {"moccasin", "#FFE4B5"},        {"navajowhite", "#FFDEAD"},      {"navy", "#000080"},
    {"oldlace", "#FDF5E6"},         {"olive", "#808000"},            {"olivedrab", "#6B8E23"},
    {"orange", "#FFA500"},          {"orangered", "#FF4500"},        {"orchid", "#DA70D6"},
    {"palegoldenrod", "#EEE8AA"},   {"palegreen", "#98FB98"},        {"paleturquoise", "#AFEEEE"},
    {"palevioletred", "#DB7093"},   {"papayawhip", "#FFEFD5"},       {"peachpuff", "#FFDAB9"},
    {"peru", "#CD853F"},            {"pink", "#FFC0CB"},             {"plum", "#DDA0DD"},
    {"powderblue", "#B0E0E6"},      {"purple", "#800080"},           {"red", "#FF0000"},
    {"rosybrown", "#BC8F8F"},       {"royalblue", "#4169E1"},        {"saddlebrown", "#8B4513"},
    {"salmon", "#FA8072"},          {"sandybrown", "#F4A460"},       {"seagreen", "#2E8B57"},
    {"seashell", "#FFF5EE"},        {"sienna", "#A0522D"},           {"silver", "#C0C0C0"},
    {"skyblue", "#87CEEB"},         {"slateblue", "#6A5ACD"},        {"slategray", "#708090"},
    {"snow", "#FFFAFA"},            {"springgreen", "#00FF7F"},      {"steelblue", "#4682B4"},
    {"tan", "#D2B48C"},             {"teal", "#008080"},             {"thistle", "#D8BFD8"},
    {"tomato", "#FF6347"},          {"turquoise", "#40E0D0"},        {"violet", "#EE82EE"},
    {"wheat", "#F5DEB3"},           {"white", "#FFFFFF"},            {"whitesmoke", "#F5F5F5"},
    {"yellow", "#FFFF00"},          {"yellowgreen", "#9ACD32"},
}};

namespace {

// The entity names of the codes 161-255, in code order.
constexpr std::array<std::string_view, 95> ENTITATS_LATIN1 = {
    "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",
    "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34",
    "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave",
    "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve",
    "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",
    "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",
    "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave", "uacute",
    "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
// An entry's index plus this gives its code: "Agrave" has index 31, so its code is 192. Inserting
// or removing a name in the table would shift all the codes after it.
constexpr int PRIMER_CODI_LATIN1 = 161;

// A name without its '&' and ';', and the code it stands for.
struct EntitatMarca {
    std::string_view nom;
    int codi;
};
// These codes lie below 161, outside the indexed table, so they need explicit pairs. They are used
// for decoding only; the encoders spell their own replacements.
constexpr std::array<EntitatMarca, 5> ENTITATS_MARQUES = {
    {{"quot", 34}, {"apos", 39}, {"lt", 60}, {"gt", 62}, {"amp", 38}}};

// The leading blank belongs to the mark, which makes it 9 characters long. Both conversions use
// this constant, so what one writes the other recognises.
constexpr std::string_view MARCA_BR_REL = " <br REL>";

// Plain char may be signed, which would make codes above 127 negative; they would then fail the
// comparisons with 161 and could not serve as table indexes.
unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// Tags and marks compare by the ASCII rule, at a position within the text.
bool HiHaMarcaA(std::string_view text, size_t pos, std::string_view prefix)
{
    // The position is tested first because substr throws when it lies past the end; a position
    // equal to the size gives an empty view.
    return pos <= text.size() && ComencaSenseMajusculesASCII(text.substr(pos), prefix);
}

// Replaces text[i] by the replacement when the text from i on, replaced and
// with its terminator, is shorter than the buffer left from i; otherwise
// removes it and counts it. The position after what was written.
size_t SubstitueixOElimina(std::string& text, size_t i, std::string_view substitut, size_t mida, int& eliminats)
{
    // The character replaced makes room for the terminator, so the sum is the size needed, and it
    // must stay below mida. For "a&b" and "&amp;" it is 3 + 5 = 8: a mida of 9 takes the entity, a
    // mida of 8 drops the '&'.
    if (text.size() + substitut.size() < mida) {
        text.replace(i, 1, substitut);
        return i + substitut.size();
    }
    text.erase(i, 1);
    ++eliminats;
    return i;
}

// Removes a final closing tag (any case), leaving blanks, tabs and line ends
// after it in place.
void TreuEtiquetaFinal(std::string& text, std::string_view etiqueta)
{
    // Finds the last character that is not blank, so that "x</pre>\r\n" becomes "x\r\n". A text of
    // blanks only has no tag to remove.
    size_t fi = text.find_last_not_of(" \t\r\n");
    if (fi == std::string::npos)
        return;
    ++fi;
    // The length is compared first, since the unsigned subtraction would wrap round on a text
    // shorter than the tag.
    if (fi >= etiqueta.size() && HiHaMarcaA(text, fi - etiqueta.size(), etiqueta))
        text.erase(fi - etiqueta.size(), etiqueta.size());
}

// Position of the end of a marker's value (the single '>'), or npos.
size_t FinalValorMarca(std::string_view text, size_t inici)
{
    // Pairs are taken from the left, so in "a>>b>" the pair at 1 and 2 is skipped and the result
    // is 4, while in "a>>>" the third '>' ends the value.
    for (size_t i = inici; i < text.size(); ++i) {
        if (text[i] != '>')
            continue;
        if (i + 1 < text.size() && text[i + 1] == '>')
            ++i;
        else
            return i;
    }
    return std::string::npos;
}

// HTML tags: br and p give line ends (not after an XML declaration), closing
// tags CR LF with the flag; everything else goes.
void TreuEtiquetesHTMLPropiament(std::string& text, unsigned flags, bool declaracio_xml)
{
    size_t pos = 0;
    for (;;) {
        size_t obre = text.find('<', pos);
        // A '<' that is the last character cannot open a tag and stays in the text.
        if (obre == std::string::npos || obre + 1 == text.size())
            return;
        // The tag ends at the first '>' not followed by another: "<td>>5"
        // ends at its second '>'. In an argument marker ("<ARG=a>>b>") a
        // doubled '>' is one of the value's, so pairs are passed whole.
        const bool marca_arg = HiHaMarcaA(std::string_view(text).substr(obre), 0, "<ARG=");
        size_t tanca = obre + 1;
        for (;;) {
            tanca = text.find('>', tanca);
            // A tag that is never closed is left as it stands, with everything after it.
            if (tanca == std::string::npos)
                return;
            // A step of 1 lands on the second '>', which the next search finds again, so a run of
            // them ends the tag at its last one. A step of 2 passes the pair: in "<ARG=a>>b>" the
            // search goes from 6 to 8 and ends at 9.
            if (tanca + 1 < text.size() && text[tanca + 1] == '>')
                tanca += marca_arg ? 2 : 1;
            else
                break;
        }
        // A view into the text itself, valid only until the replacement below; substitut views
        // literals, so it outlives the change.
        std::string_view etiqueta(text.data() + obre, tanca - obre + 1);
        std::string_view substitut;
        // The name must be followed by a blank or by the final '>', so that "<pre>" is not taken
        // for "<p". Indexing at nom.size() stays in range because the tag ends in a '>' that the
        // name does not contain.
        auto es = [&](std::string_view nom) {
            return HiHaMarcaA(etiqueta, 0, nom) &&
                   (etiqueta.size() == nom.size() + 1 ? etiqueta.back() == '>' : etiqueta[nom.size()] == ' ');
        };
        if (!declaracio_xml && es("<br"))
            substitut = "\r\n";
        else if (!declaracio_xml && es("<p"))
            substitut = "\r\n\r\n";
        else if ((flags & TREU_ETIQUETES_SALT_TANCAR) && etiqueta.substr(0, 2) == "</")
            substitut = "\r\n";
        text.replace(obre, tanca - obre + 1, substitut);
        pos = obre + substitut.size();
    }
}

// XML elements: names go, attributes and values stay.
void TreuEtiquetesXML(std::string& text, unsigned flags)
{
    // One character is handled at a time according to where it lies. With no flags, <a b="1">t</a>
    // gives b="1"t: the name is dropped, the attribute and its quotes are copied, and so is the
    // text outside the tags.
    enum class Estat { fora, nom, atributs, valor_cometes, valor_simple };
    Estat estat = Estat::fora;
    bool tancament = false;
    std::string sortida;
    sortida.reserve(text.size());
    size_t i = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        // Line ends of the source are dropped in every state, even inside quoted values, so the
        // only ones in the result are those the flags ask for.
        if (c == '\r' || c == '\n')
            continue;
        switch (estat) {
        case Estat::fora:
            if (c != '<') {
                sortida += c;
                break;
            }
            // As in the HTML case, a '<' with nothing after it is kept as text.
            if (i + 1 == text.size()) {
                sortida += c;
                break;
            }
            tancament = text[i + 1] == '/';
            estat = Estat::nom;
            break;
        case Estat::nom:
            if (c == ' ')
                estat = Estat::atributs;
            else if (c == '>')
                estat = Estat::fora;
            break;
        case Estat::atributs:
            if (c == '>')
                estat = Estat::fora;
            else if (c == '=') {
                sortida += c;
                // The opening quote is written and stepped over here; otherwise the quoted state
                // would take it for the closing one and end the value at once.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    sortida += '"';
                    ++i;
                    estat = Estat::valor_cometes;
                }
                else
                    estat = Estat::valor_simple;
            }
            else if (c != '/')
                sortida += c;
            break;
        case Estat::valor_cometes:
            // Everything up to the closing quote is copied, so a '>' or '/' inside quotes is part
            // of the value and does not end the tag.
            sortida += c;
            if (c == '"') {
                if (flags & TREU_ETIQUETES_SALT_ATRIBUT)
                    sortida += "\r\n";
                estat = Estat::atributs;
            }
            break;
        case Estat::valor_simple:
            if (c == ' ') {
                if (flags & TREU_ETIQUETES_SALT_ATRIBUT) {
                    sortida += "\r\n";
                    // The blank that ended the value has become a line end, so one more blank
                    // after it is swallowed rather than left to start the new line.
                    if (i + 1 < text.size() && text[i + 1] == ' ')
                        ++i;
                }
                else
                    sortida += c;
                estat = Estat::atributs;
            }
            else if (c == '>') {
                if ((flags & TREU_ETIQUETES_SALT_TANCAR) && tancament)
                    sortida += "\r\n";
                estat = Estat::fora;
            }
            else if (c != '/')
                sortida += c;
            break;
        }
    }
    text = std::move(sortida);
}

}  // namespace

// Takes the name without '&' and ';' and gives its code, or -1 when it is unknown. Names compare
// exactly, because case tells "Agrave" (192) from "agrave" (224).
int DonaCaracterEntitatHTML(std::string_view nom)
{
    if (!nom.empty() && nom[0] == '#') {
        // sscanf needs a terminated string, which a view does not promise. It reads decimal digits
        // and ignores what follows them: "#65" gives 65, while "#x41" has no leading digit and
        // gives -1.
        std::string numero(nom.substr(1));
        int codi;
        return std::sscanf(numero.c_str(), "%d", &codi) == 1 ? codi : -1;
    }
    for (const EntitatMarca& e : ENTITATS_MARQUES)
        if (e.nom == nom)
            return e.codi;
    for (size_t i = 0; i < ENTITATS_LATIN1.size(); ++i)
        if (ENTITATS_LATIN1[i] == nom)
            return PRIMER_CODI_LATIN1 + static_cast<int>(i);
    return -1;
}

// Narrows the lookup to codes that fit in one non-null byte, so a caller can store the result in a
// char; "#0" and "#300" both give -1.
int DonaCaracterTextEntitatHTML(std::string_view nom)
{
    int codi = DonaCaracterEntitatHTML(nom);
    return (codi >= 1 && codi <= 255) ? codi : -1;
}

// Replaces bytes from 161 up by their named entities and returns how many had to be removed for
// lack of room. Markup characters are left alone; EscapaEntitatsHTML deals with those.
int CodificaEntitatsHTML(std::string& text, size_t mida)
{
    int eliminats = 0;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = Byte(text[i]);
        if (c < PRIMER_CODI_LATIN1) {
            ++i;
            continue;
        }
        std::string entitat = "&";
        // The last index is 255 - 161 = 94, the end of the 95 names, so no byte that gets here
        // falls outside the table.
        entitat += ENTITATS_LATIN1[c - PRIMER_CODI_LATIN1];
        entitat += ';';
        i = SubstitueixOElimina(text, i, entitat, mida, eliminats);
    }
    return eliminats;
}

// Escapes the characters that have a meaning in markup and returns the number removed for lack of
// room. Running it twice escapes the '&' of its own entities again.
int EscapaEntitatsHTML(std::string& text, size_t mida)
{
    int eliminats = 0;
    size_t i = 0;
    while (i < text.size()) {
        std::string_view substitut;
        switch (Byte(text[i])) {
        case '"': substitut = "&quot;"; break;
        case '&': substitut = "&amp;"; break;
        case '\'':
        case 146: substitut = "&apos;"; break;
        case '<': substitut = "&lt;"; break;
        case '>': substitut = "&gt;"; break;
        // Changed in place to the code of "middot" in the table above, so it takes no extra room;
        // substitut stays empty and the loop simply moves on.
        case 149: text[i] = static_cast<char>(183); break;
        default: break;
        }
        i = substitut.empty() ? i + 1 : SubstitueixOElimina(text, i, substitut, mida, eliminats);
    }
    return eliminats;
}

// Text that starts with "<html>" counts as HTML already and only loses its wrapper; other text
// gets '&' and '<' escaped so that it shows literally. Returns the number of characters removed
// for lack of room, which is 0 in the first case, where mida is not consulted.
int PreparaTextHTML(std::string& text, size_t mida)
{
    if (HiHaMarcaA(text, 0, "<html>")) {
        text.erase(0, 6);
        // The outer closing tag has to go first, because "</pre>" is only found when it is the
        // last thing in the text: "<html><pre>x</pre></html>" ends as "x".
        TreuEtiquetaFinal(text, "</html>");
        if (HiHaMarcaA(text, 0, "<pre>")) {
            text.erase(0, 5);
            TreuEtiquetaFinal(text, "</pre>");
        }
        return 0;
    }
    int eliminats = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&')
            i = SubstitueixOElimina(text, i, "&amp;", mida, eliminats);
        else if (text[i] == '<')
            i = SubstitueixOElimina(text, i, "&lt;", mida, eliminats);
        else
            ++i;
    }
    return eliminats;
}

// Changes the text in place and returns the same string, so that calls can be chained.
std::string& TreuEtiquetesHTML(std::string& text, unsigned flags)
{
    bool declaracio_xml = false;
    // The declaration must open the text in exactly this spelling. It is removed with one line end
    // after it, and from then on the HTML branch gives no line ends for br and p.
    if (text.compare(0, 14, "<?xml version=") == 0) {
        size_t fi = text.find('>');
        if (fi != std::string::npos) {
            ++fi;
            if (fi < text.size() && text[fi] == '\r')
                ++fi;
            if (fi < text.size() && text[fi] == '\n')
                ++fi;
            text.erase(0, fi);
            declaracio_xml = true;
        }
    }
    if (flags & TREU_ETIQUETES_XML)
        TreuEtiquetesXML(text, flags);
    else
        TreuEtiquetesHTMLPropiament(text, flags, declaracio_xml);
    return text;
}

// Returns 0 after reading the file and 1 when it falls back on the default, because the file does
// not open or memory runs short. A file without a title also gives 0 and leaves the buffer
// untouched.
int LlegeixTitolHTML(const std::string& fitxer, std::string& buffer, const std::string& defecte, size_t mida)
{
    // Only these three spellings are recognised; one such as "<tItLe>" is not.
    static constexpr std::string_view OBERTURES[] = {"<TITLE>", "<title>", "<Title>"};
    static constexpr std::string_view TANCAMENTS[] = {"</TITLE>", "</title>", "</Title>"};
    // The earliest of the three spellings of a tag, and its length.
    auto cerca = [](std::string_view linia, const std::string_view(&etiquetes)[3], size_t& longitud) {
        size_t millor = std::string::npos;
        for (std::string_view e : etiquetes) {
            // A missing tag gives npos, the largest value, so it never beats a position already
            // found; longitud is set only on a match.
            size_t p = linia.find(e);
            if (p < millor) {
                millor = p;
                longitud = e.size();
            }
        }
        return millor;
    };
    auto usa_defecte = [&]() {
        buffer = CopiaCadenaLimitada(defecte, mida);
        return 1;
    };

    FILE* f = ObreFitxer(fitxer, "rt");
    if (!f)
        return usa_defecte();
    try {
        std::string titol;
        bool trobat = false, acabat = false;
        std::string linia;
        // Lines as a text-mode read gives them: CR LF reads as LF.
        auto llegeix_linia = [&]() {
            // The closures share this one string, so a view into it holds only until the next
            // read. It comes back empty only at the end of the file, since even a blank line
            // contains its line feed.
            linia.clear();
            int c;
            while ((c = std::fgetc(f)) != EOF) {
                linia += static_cast<char>(c);
                if (c == '\n')
                    break;
            }
            if (linia.size() >= 2 && linia[linia.size() - 2] == '\r' && linia.back() == '\n')
                linia.erase(linia.size() - 2, 1);
            return !linia.empty();
        };
        // More title text: up to the closing tag, or the whole rest with
        // its line end as a blank.
        auto afegeix = [&](std::string_view resta) {
            // Called with the rest of the opening line and then with each whole line, so
            // "<title>One\nTwo</title>" gives "One Two".
            size_t longitud = 0;
            size_t tanca = cerca(resta, TANCAMENTS, longitud);
            if (tanca != std::string::npos) {
                titol.append(resta.substr(0, tanca));
                acabat = true;
                return;
            }
            titol.append(resta);
            if (!titol.empty() && titol.back() == '\n')
                titol.back() = ' ';
        };
        // Stopping at mida characters keeps a title that is never closed from drawing in the rest
        // of a long file; the excess is cut below.
        while (!acabat && titol.size() < mida && llegeix_linia()) {
            if (trobat) {
                afegeix(linia);
                continue;
            }
            size_t longitud = 0;
            size_t obre = cerca(linia, OBERTURES, longitud);
            if (obre == std::string::npos)
                continue;
            trobat = true;
            afegeix(std::string_view(linia).substr(obre + longitud));
        }
        std::fclose(f);
        if (!trobat)
            return 0;
        // Leaves mida - 1 characters, room for a terminator: with mida 10, six characters and the
        // three dots. Below 4 there is no room for the dots, so the title is just cut.
        if (mida > 0 && titol.size() >= mida) {
            if (mida > 3)
                titol = titol.substr(0, mida - 4) + "...";
            else
                titol.resize(mida - 1);
        }
        std::string resultat;
        for (size_t i = 0; i < titol.size(); ++i) {
            if (titol[i] != '&') {
                resultat += titol[i];
                continue;
            }
            // Without a ';', for instance when the cut above fell inside an entity, the name runs
            // to the end of the title and decoding stops there.
            size_t fi = titol.find(';', i + 1);
            std::string_view nom = std::string_view(titol).substr(i + 1, fi == std::string::npos ? std::string::npos
                                                                                                  : fi - i - 1);
            // "nbsp" is in neither table, as its code is just below the first one, and it becomes
            // an ordinary blank. Any other unknown name shows as '_'.
            int codi = nom == "nbsp" ? ' ' : DonaCaracterTextEntitatHTML(nom);
            resultat += codi == -1 ? '_' : static_cast<char>(codi);
            if (fi == std::string::npos)
                break;
            i = fi;
        }
        // Entities are decoded first, so that the bytes they give go through the same conversion
        // as the rest of the title.
        buffer = ConversorsJocCarac.JocCaracANSIAPrograma(resultat);
        return 0;
    }
    catch (const std::bad_alloc&) {
        std::fclose(f);
        return usa_defecte();
    }
}

// Replaces each line feed by the mark and cuts the text so that the result has at most mida - 1
// characters.
std::string& ConverteixSaltsAMarquesBR(std::string& text, size_t mida)
{
    // Also protects the mida - 1 below, which would wrap round to a huge limit.
    if (mida == 0)
        return text;
    if (text.size() < mida && text.find('\n') == std::string::npos)
        return text;  // most values: nothing to mark, nothing to cut
    // The longest start of the text whose result fits with its terminator.
    size_t llargada = 0, conservats = 0;
    for (; conservats < text.size(); ++conservats) {
        size_t pas = text[conservats] == '\n' ? MARCA_BR_REL.size() : 1;
        // A mark is taken whole or not at all. With mida 12, "ab\ncd" counts 2 + 9 = 11, then 'c'
        // would make 12, so the result is "ab" and the mark.
        if (llargada + pas > mida - 1)
            break;
        llargada += pas;
    }
    text.resize(conservats);
    std::string resultat;
    resultat.reserve(llargada);
    for (char c : text) {
        if (c == '\n')
            resultat += MARCA_BR_REL;
        else
            resultat += c;
    }
    text = std::move(resultat);
    return text;
}

// Turns the marks back into line feeds, in any ASCII case, and a backslash followed by a quote
// into the bare quote. The work is done on a copy, so if memory runs short a message is shown and
// the text stays as it was.
std::string& ConverteixMarquesBRaSalts(std::string& text)
{
    if (text.find_first_of("<\\") == std::string::npos)
        return text;  // most values: no mark to turn back
    try {
        std::string copia;
        copia.reserve(text.size());
        for (size_t i = 0; i < text.size();) {
            if (HiHaMarcaA(text, i, MARCA_BR_REL)) {
                copia += '\n';
                i += MARCA_BR_REL.size();
            }
            else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
                copia += '"';
                i += 2;
            }
            else
                copia += text[i++];
        }
        text = std::move(copia);
    }
    catch (const std::bad_alloc&) {
        MostraMissatgeError(stb(0, msg::Memoria_insuficient_per_processar));
    }
    return text;
}

// Tells whether the marker occurs with a closing '>' after it. ExtreuValorMarcaArg gives an empty
// text both for a missing marker and for an empty value, so this is the way to tell them apart.
int TeMarcaArg(std::string_view text, std::string_view marca)
{
    size_t p = CercaSubcadenaSenseMajuscules(text, marca);
    return p != std::string::npos && FinalValorMarca(text, p + marca.size()) != std::string::npos;
}

// Replaces the whole text by the marker's value: with "<ARG=", the text "x<ARG=a>>b>y" becomes
// "a>b".
std::string& ExtreuValorMarcaArg(std::string& text, std::string_view marca)
{
    size_t p = CercaSubcadenaSenseMajuscules(text, marca);
    size_t fi = p == std::string::npos ? p : FinalValorMarca(text, p + marca.size());
    if (fi == std::string::npos) {
        text.clear();
        return text;
    }
    std::string valor;
    for (size_t i = p + marca.size(); i < fi; ++i) {
        valor += text[i];
        // Before fi, any '>' met here is the first of a pair, because FinalValorMarca stopped at
        // the first single one; skipping the next character therefore drops just its twin.
        if (text[i] == '>')
            ++i;  // ">>" stands for '>'
    }
    text = std::move(valor);
    return text;
}

// Reads the first two characters only and ignores the rest, so callers can pass a longer tail:
// "F0F8FF" gives 240. Returns -1 when fewer than two are left or one is not a hexadecimal digit.
int LlegeixParellHexadecimal(std::string_view text)
{
    if (text.size() < 2)
        return -1;
    int alt = ValorDigitHex(text[0]), baix = ValorDigitHex(text[1]);
    return (alt < 0 || baix < 0) ? -1 : alt * 16 + baix;
}

// Accepts a colour name or "#RRGGBB" and returns 0, or 1 with the colour set to 0 when it is
// neither.
int DonaColorDeTextHTML(ColorHTML& color, std::string_view text)
{
    for (const EntradaColorHTML& e : TaulaColorsHTML) {
        std::string_view nom = e.nom;
        // The sizes must agree because the comparison is by prefix; without that, "blueviolet"
        // would match "blue". The value found then goes through the same parsing as a colour given
        // in digits.
        if (nom.size() == text.size() && HiHaMarcaA(text, 0, nom)) {
            text = e.valor;
            break;
        }
    }
    color = 0;
    // Seven characters are the least that fill the three pairs; any after them are ignored.
    if (text.size() < 7 || text[0] != '#')
        return 1;
    int r = LlegeixParellHexadecimal(text.substr(1)), g = LlegeixParellHexadecimal(text.substr(3)),
        b = LlegeixParellHexadecimal(text.substr(5));
    if (r < 0 || g < 0 || b < 0)
        return 1;
    // Red goes in the lowest byte, the reverse of the written order: "#FF8000" gives 0x0080FF.
    color = static_cast<ColorHTML>(r) | (static_cast<ColorHTML>(g) << 8) | (static_cast<ColorHTML>(b) << 16);
    return 0;
}

// The inverse of the packing above: 0x0080FF gives "#FF8000". Bits above the low 24 are ignored.
std::string EscriuColorHTML(ColorHTML color)
{
    // Exactly '#', six digits and the terminator; the masks keep each part to two digits, so
    // nothing is cut off.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return buffer;
}
