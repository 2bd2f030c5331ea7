// The pure half of path algebra over Windows-form paths: characters, roots,
// parts, extensions, separators, joins and simplification. Nothing here asks
// the disk, the current folders or the case hooks (general/cami.h does).
//
// Both '\' and '/' are separators everywhere and ':' ends a drive prefix.
// Functions that add a separator add the path's own one (its first separator,
// '\' when it has none), so a path written with '/' stays with '/'.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Longest path text the system accepts (a buffer of 260 with its NUL).
inline constexpr size_t MAX_CAMI = 259;

// A path: 8-bit text in the program's code page.
using CadenaCami = std::string;

constexpr bool EsSeparadorCami(char c) { return c == '\\' || c == '/'; }

// Characters allowed in a file name, a file pattern (wildcards allowed) and a
// path. Byte values 0-31 are never allowed.
bool EsCaracterValidNomFitxer(char c);
bool EsCaracterValidPatroFitxer(char c);
bool EsCaracterValidCami(char c);

// 1 for "", a lone separator, "X:\" (any three characters ending in a
// separator) and a bare UNC share root "\\server\share"; 2 for "X:"; else 0.
int EsArrelCami(std::string_view cami);
// True when longer than one character and "X:..." or "\\...".
bool EsCamiAbsolut(std::string_view cami);

// Text after the last '\', '/' or ':'.
std::string DonaNomSenseAdreca(std::string_view cami);
std::string treu_adreca(std::string_view cami);
// The path without an extension of at most three characters (a dot among the
// last four characters with no separator after it); a trailing dot goes too.
std::string TreuExtensio(std::string_view cami);
// The characters after that dot (at most three); empty when there is none.
std::string DonaExtensio(std::string_view cami);
// Extension of a document name or address: after the last dot of the last
// element, at most four characters, a "#fragment" left out.
std::string DonaExtensioDocument(std::string_view nom);
// Replaces the extension; "." goes between unless the new one holds a dot.
void CanviaExtensio(std::string& nom, std::string_view extensio);

// Directory part without a trailing separator, roots kept: "X:\f" gives "X:\",
// "\f" gives "\", "X:f" gives "X:", "f" gives "", "\\s\h\f" and "\\s\h" give
// "\\s\h\".
std::string DonaAdreca(std::string_view cami);
// Text before the last separator: "X:\f" gives "X:", "\f" gives "", "X:f"
// gives "X:"; a UNC share root comes without its trailing separator.
std::string DonaAdrecaSenseSeparador(std::string_view cami);
// The first separator of the path, else the default.
char DonaSeparadorCami(std::string_view cami, char defecte = '\\');
// Removes a separator at the end unless the path is a root.
void TreuSeparadorFinal(std::string& cami);
// Appends the path's separator unless it ends with one; "" stays "".
void AfegeixSeparadorFinal(std::string& cami);
void PosaBarresInvertides(std::string& cami);
void PosaBarresDretes(std::string& cami);
// "\\server\share" of a UNC path, else "".
std::string DonaArrelUNC(std::string_view cami);
// "X:" of a drive path, else DonaArrelUNC.
std::string DonaArrelCami(std::string_view cami);

// A name in a folder: the folder's separator between them unless the folder is
// empty or ends with a separator or a drive's ':' (so "C:" and "" take the
// name as it is, relative to them). No dots resolved, no length checked.
std::string UneixCami(std::string_view carpeta, std::string_view nom);
// Removes "." elements and "name\.." pairs; 1 when the path changed, else 0.
// A UNC share root "\\server\share" is kept whole and never climbed above.
int SimplificaCami(std::string& cami);
// One "..\" per separator of a relative path, then its last element.
std::string FormaCamiAmunt(std::string_view cami);
