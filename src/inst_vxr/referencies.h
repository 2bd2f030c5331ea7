// What the collector of related files and the rewriter of paths share: the
// reference keys of map and REL lines, the links of HTML pages and the links
// that name no local file, and the cleaning of a reference as read.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Prefixes of the "Paleta" family of keys.
inline constexpr std::array<const char*, 8> PREFIXOS_PALETA = {
    "Color_", "ColorVores_", "VoresPoligons_", "Trames_", "ColorTrames_", "TipusSimbols_", "MidaSimbols_", "Font_"};

// The reference key a line begins with: its text with the '=', and whether
// it names a layer file (Fitxer=, FitxerR=, FitxerG=, FitxerB=, Fitxer<n>=).
struct ClauReferencia {
    std::string Nom;
    size_t Longitud = 0;
    bool Capa = false;
};

// The palette or symbol key a map line begins with ("Paleta=", a prefixed
// "Paleta=", "TaulaSimbols=", "FitxerSimbol="); none for an "<Automatic>" value.
std::optional<std::string> DonaClauCamiDeLiniaMapa(const std::string& linia);
// Every reference key of a map line: the layer keys, "SerieColorTextVisuLlegenda=",
// the palette and symbol keys, and "Fitxer" with one to ten digits.
std::optional<ClauReferencia> DonaClauReferenciaMapa(const std::string& linia);
// Every reference key of a REL line: "NomFitxer=", "Serie_1=", "ArcSource=",
// "parentIdentifierFile1=", "aggregateDatasetIdentifierFile=" and the palette
// and symbol keys.
std::optional<ClauReferencia> DonaClauReferenciaREL(const std::string& linia);

// CR and LF at the end, blanks at both ends and every double quote removed.
std::string& NetejaReferencia(std::string& referencia);
// A reference in folder-variable form: "%NAME%" and the rest of the path.
bool EsReferenciaVariable(const std::string& referencia);
// A link that names no local file: an anchor ('#') or any URL scheme the
// path layer knows.
bool EsEnllacNoLocal(const std::string& valor);
// 1 for a value that names no file but "<Automatic>" (blanks before it allowed).
int EsValorAutomatic(const std::string& text);
// The folded form of a path, for comparisons without regard to case and
// separators.
std::string ClauCami(const std::string& cami);
// A whole decimal number (blanks around it allowed) that fits a long.
bool LlegeixNombreSencer(const std::string& text, long& valor);

// The lines of a page as one text, each ended by '\n'.
std::string UneixLiniesHTML(const std::vector<std::string>& linies);
// Walks a page's tags: a, link (href), script, img (src) and body
// (background), comments skipped. Each link value (quotes removed) goes to
// the function, whose answer is written in its place between double quotes,
// with the tag and attribute names in lower case; every other character is
// copied. The page as written.
std::string RecorreEnllacosHTML(const std::string& text,
                                const std::function<std::optional<std::string>(const std::string&)>& enllac);
