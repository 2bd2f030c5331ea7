// Small HTML text services: character entities both ways, escaping of markup
// characters, plain text made fit for HTML and markup stripped back to text,
// the title of an HTML file, the line-break marks of REL values, argument
// markers such as "<ARG=value>", and HTML colour names and #RRGGBB texts.
//
// The in-place transformations that may lengthen a text take the size of the
// caller's buffer (terminator included): a character whose replacement would
// not fit is removed instead, and counted.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A colour: red in the low byte, then green, then blue.
using ColorHTML = uint32_t;

struct EntradaColorHTML {
    const char* nom;    // lower case, at most 20 characters
    const char* valor;  // "#RRGGBB"
};
inline constexpr size_t N_COLORS_HTML = 140;
// The colour names of HTML browsers, in alphabetical order.
extern const std::array<EntradaColorHTML, N_COLORS_HTML> TaulaColorsHTML;

// Flags of TreuEtiquetesHTML.
inline constexpr unsigned TREU_ETIQUETES_XML = 1;          // elements and attributes, not HTML tags
inline constexpr unsigned TREU_ETIQUETES_SALT_TANCAR = 2;  // a closing tag gives CR LF
inline constexpr unsigned TREU_ETIQUETES_SALT_ATRIBUT = 4; // (XML) CR LF after each attribute value

// The code of an entity name (case counts; "#65" is 65); -1 when unknown or
// unreadable. "yuml" gives 255: callers compare the int with -1.
int DonaCaracterEntitatHTML(std::string_view nom);
// The code when it stands for one character of the text (1-255), else -1.
int DonaCaracterTextEntitatHTML(std::string_view nom);

// Each character 161-255 becomes "&name;". The number of characters dropped.
int CodificaEntitatsHTML(std::string& text, size_t mida);
// '"', '&', '\'', 146, '<', '>' become entities; 149 (bullet) becomes 183.
// The number of characters dropped.
int EscapaEntitatsHTML(std::string& text, size_t mida);
// Plain text ('&' and '<' escaped; the characters dropped), or text that
// begins with "<html>" (its <html> and <pre> wrappers removed; 0).
int PreparaTextHTML(std::string& text, size_t mida);
// Strips markup in place (TREU_ETIQUETES_* flags); returns the text.
std::string& TreuEtiquetesHTML(std::string& text, unsigned flags);

// The title of an HTML file into the buffer (at most mida - 1 characters,
// "..." at the end when cut; unchanged when the file has no title). 0, or 1
// after copying the default when the file does not open or memory is short.
int LlegeixTitolHTML(const std::string& fitxer, std::string& buffer, const std::string& defecte, size_t mida);

// Each LF becomes " <br REL>" (the end of the text cut first when the result
// would not fit), and back (any case; also \" becomes ").
std::string& ConverteixSaltsAMarquesBR(std::string& text, size_t mida);
std::string& ConverteixMarquesBRaSalts(std::string& text);

// A marker (any case) followed by a value ended by a single '>' (">>" in the
// value stands for '>'). The text becomes the value, or empty without one.
std::string& ExtreuValorMarcaArg(std::string& text, std::string_view marca);
int TeMarcaArg(std::string_view text, std::string_view marca);

// The first two characters as hexadecimal digits (0-255), or -1.
int LlegeixParellHexadecimal(std::string_view text);
// A colour name (any case) or "#RRGGBB" (characters after the seventh
// ignored): 0; 1 with colour 0 when neither reads.
int DonaColorDeTextHTML(ColorHTML& color, std::string_view text);
// "#RRGGBB".
std::string EscriuColorHTML(ColorHTML color);
