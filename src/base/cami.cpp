/*
 * Takes paths apart, joins them and simplifies them purely as text. The functions that return a
 * folder first ask DonaArrelUNC where a share root ends, so that a cut does not fall inside
 * "\\server\share". The extension functions share one bounded search for the dot, which keeps what
 * is removed, returned and replaced in agreement. Simplification repeats a pass that makes one
 * change and starts again, so one erasure may leave text that the next pass finishes.
 */
#include "base/cami.h"

#include <algorithm>

namespace {

// Gives NUL past the end, which is neither a dot nor a separator, so callers can look one or two
// places ahead without a bounds test.
char Car(std::string_view s, size_t i) { return i < s.size() ? s[i] : '\0'; }

size_t DarrerSeparador(std::string_view cami) { return cami.find_last_of("\\/"); }

// Position of the dot that begins an extension of at most three characters.
size_t PuntExtensio(std::string_view cami)
{
    // The dot may stand at most three characters before the end: "a.txt" looks at places 4 to 1
    // and finds it, "a.html" looks at 5 to 2 and misses the dot at 1.
    size_t minim = cami.size() > 4 ? cami.size() - 4 : 0;
    for (size_t i = cami.size(); i > minim; --i) {
        char c = cami[i - 1];
        if (c == '.')
            return i - 1;
        // A dot before this separator belongs to a folder name, as in "a.b\c".
        if (EsSeparadorCami(c))
            break;
    }
    return std::string_view::npos;
}

// One pass of the simplification from position inici; true when it changed.
// The first arrel characters (a UNC share root) are never touched or climbed.
bool PasSimplificacio(std::string& c, size_t inici, size_t arrel)
{
    std::string_view resta = std::string_view(c).substr(inici);
    if (resta == ".") {
        c.erase(inici);
        return true;
    }
    if (resta.size() >= 2 && resta[0] == '.' && EsSeparadorCami(resta[1])) {
        c.erase(inici, 2);
        return true;
    }
    if (resta.size() >= 2 && resta[0] == '.' && resta[1] == '.') {
        size_t fi = resta.find_first_not_of('.');
        if (fi == std::string_view::npos)
            return false;
        // What follows the kept dots is simplified with inici moved past them: "..\a\..\b" goes on
        // from place 3, so the climb from "a" cannot eat the leading "..\".
        if (EsSeparadorCami(resta[fi]))  // a leading ".." stays
            return PasSimplificacio(c, inici + fi + 1, arrel);
    }
    for (size_t i = std::max(inici, arrel); i < c.size(); ++i) {
        // A "." straight after a drive goes with its separator: "C:.\f" becomes "C:f", still
        // relative to the drive's current folder.
        if (c[i] == ':' && Car(c, i + 1) == '.' && EsSeparadorCami(Car(c, i + 2))) {
            c.erase(i + 1, 2);
            return true;
        }
        if (!EsSeparadorCami(c[i]) || Car(c, i + 1) != '.')
            continue;
        size_t fi = c.find_first_of("\\/", i + 1);
        if (fi == std::string::npos)
            fi = c.size();
        std::string_view element = std::string_view(c).substr(i + 1, fi - i - 1);
        if (element == ".") {
            // The separator after the dot goes too when there is one: "a\.\b" becomes "a\b", and
            // "a\." becomes "a\".
            c.erase(i + 1, fi < c.size() ? 2 : 1);
            return true;
        }
        if (element.find_first_not_of('.') != std::string_view::npos)
            return false;  // a name that begins with a dot
        // Covers "\..", "C:\.." and dots right after a share root, where climbing would remove the
        // root itself.
        if (i == inici || i == arrel || EsSeparadorCami(c[i - 1]) || c[i - 1] == ':')
            return false;  // nothing named to climb out of
        // The ':' counts as a limit so that in "C:a\..\b" the name to remove is "a" and the drive
        // stays.
        size_t anterior = c.find_last_of("\\/:", i - 1);
        size_t inici_element = anterior == std::string::npos || anterior < inici ? inici : anterior + 1;
        // Removes the name, its separator and one dot, and leaves the rest to later passes:
        // "a\b\..\c" becomes "a\.\c", then "a\c". A longer run of dots climbs further in the same
        // way, as "a\b\...\c" first becomes "a\..\c".
        c.erase(inici_element, i + 2 - inici_element);
        return true;
    }
    return false;
}

}  // namespace

bool EsCaracterValidNomFitxer(char c)
{
    // Where char is signed, an accented 1252 letter is negative and would be refused as a control
    // character without the cast.
    if (static_cast<unsigned char>(c) < 32)
        return false;
    return std::string_view("\"*/:<>?\\|").find(c) == std::string_view::npos;
}

bool EsCaracterValidPatroFitxer(char c)
{
    if (static_cast<unsigned char>(c) < 32)
        return false;
    // Unlike the file name test, this one lets '*' and '?' through.
    return std::string_view("\"/:<>\\|").find(c) == std::string_view::npos;
}

bool EsCaracterValidCami(char c)
{
    if (static_cast<unsigned char>(c) < 32)
        return false;
    return std::string_view("\"<>|").find(c) == std::string_view::npos;
}

int EsArrelCami(std::string_view cami)
{
    if (cami.empty())
        return 1;
    if (cami.size() == 1 && EsSeparadorCami(cami[0]))
        return 1;
    if (cami.size() == 2 && cami[1] == ':')
        return 2;
    if (cami.size() == 3 && EsSeparadorCami(cami[2]))
        return 1;
    // Five characters is the shortest share root, "\\s\h". One more separator after the first two
    // makes a root; "\\s\h\" has two and gives 0, which lets TreuSeparadorFinal shorten it.
    if (cami.size() >= 5 && EsSeparadorCami(cami[0]) && EsSeparadorCami(cami[1])) {
        size_t separadors = 0;
        for (size_t i = 2; i < cami.size(); ++i)
            separadors += EsSeparadorCami(cami[i]);
        if (separadors == 1)
            return 1;
    }
    return 0;
}

bool EsCamiAbsolut(std::string_view cami)
{
    return cami.size() > 1 && (cami[1] == ':' || (EsSeparadorCami(cami[0]) && EsSeparadorCami(cami[1])));
}

std::string DonaNomSenseAdreca(std::string_view cami)
{
    size_t p = cami.find_last_of("\\/:");
    return std::string(p == std::string_view::npos ? cami : cami.substr(p + 1));
}

std::string TreuExtensio(std::string_view cami)
{
    size_t p = PuntExtensio(cami);
    return std::string(p == std::string_view::npos ? cami : cami.substr(0, p));
}

std::string DonaExtensio(std::string_view cami)
{
    size_t p = PuntExtensio(cami);
    return p == std::string_view::npos ? std::string() : std::string(cami.substr(p + 1));
}

std::string DonaExtensioDocument(std::string_view nom)
{
    size_t s = DarrerSeparador(nom);
    std::string_view element = s == std::string_view::npos ? nom : nom.substr(s + 1);
    // The fragment goes before the dot is looked for, so "page.html#s.2" gives "html" and not "2".
    // Without a '#' the search gives npos and the whole element stays.
    element = element.substr(0, element.find('#'));
    size_t p = element.rfind('.');
    if (p == std::string_view::npos)
        return {};
    return std::string(element.substr(p + 1, 4));
}

void CanviaExtensio(std::string& nom, std::string_view extensio)
{
    // extensio must not be a view into nom, which is overwritten here before extensio is read. An
    // old extension longer than three characters stays: "a.html" with "txt" becomes "a.html.txt".
    nom = TreuExtensio(nom);
    if (extensio.find('.') == std::string_view::npos)
        nom += '.';
    nom += extensio;
}

// The same as DonaAdrecaSenseSeparador but for roots, which keep their separator.
std::string DonaAdreca(std::string_view cami)
{
    const size_t p = cami.find_last_of("\\/:");
    if (p == std::string_view::npos || cami[p] == ':')
        return DonaAdrecaSenseSeparador(cami);
    const std::string unc = DonaArrelUNC(cami);
    // The last separator lies inside the root or right after it: "\\s\h" has p 3 and "\\s\h\f" has
    // p 5, against a root of 5 characters. Both give the root plus a separator.
    if (!unc.empty() && p <= unc.size())
        return unc + DonaSeparadorCami(cami);
    // Here the separator is part of the root: "C:\f" cut before it would give "C:", the drive's
    // current folder.
    if (p == 0 || (p == 2 && cami[1] == ':'))
        return std::string(cami.substr(0, p + 1));
    return std::string(cami.substr(0, p));
}

std::string DonaAdrecaSenseSeparador(std::string_view cami)
{
    size_t p = cami.find_last_of("\\/:");
    if (p == std::string_view::npos)
        return {};
    if (cami[p] == ':')
        return std::string(cami.substr(0, p + 1));
    std::string unc = DonaArrelUNC(cami);
    // Cutting "\\s\h" at its last separator would leave "\\s", so the root is returned whole.
    if (!unc.empty() && p <= unc.size())
        return unc;
    return std::string(cami.substr(0, p));
}

char DonaSeparadorCami(std::string_view cami, char defecte)
{
    size_t p = cami.find_first_of("\\/");
    return p == std::string_view::npos ? defecte : cami[p];
}

void TreuSeparadorFinal(std::string& cami)
{
    // One separator goes per call, so "a\\" still ends with one. "C:\" and "\" are roots and stay.
    if (!cami.empty() && EsSeparadorCami(cami.back()) && EsArrelCami(cami) == 0)
        cami.pop_back();
}

// A bare "C:" becomes "C:\", which turns the drive's current folder into its root; UneixCami
// leaves that prefix alone.
void AfegeixSeparadorFinal(std::string& cami)
{
    if (!cami.empty() && !EsSeparadorCami(cami.back()))
        cami += DonaSeparadorCami(cami);
}

void PosaBarresInvertides(std::string& cami)
{
    for (char& c : cami)
        if (c == '/')
            c = '\\';
}

void PosaBarresDretes(std::string& cami)
{
    for (char& c : cami)
        if (c == '\\')
            c = '/';
}

std::string DonaArrelUNC(std::string_view cami)
{
    if (cami.size() < 2 || !EsSeparadorCami(cami[0]) || !EsSeparadorCami(cami[1]))
        return {};
    size_t s = cami.find_first_of("\\/", 2);
    if (s == std::string_view::npos || s == 2)
        return {};
    size_t f = cami.find_first_of("\\/", s + 1);
    if (f == std::string_view::npos)
        f = cami.size();
    // Two separators in a row, or a text that ends after the server, leave the share name empty,
    // so there is no root.
    if (f == s + 1)
        return {};
    return std::string(cami.substr(0, f));
}

std::string DonaArrelCami(std::string_view cami)
{
    if (cami.size() < 2)
        return {};
    if (cami[1] == ':')
        return std::string(cami.substr(0, 2));
    return DonaArrelUNC(cami);
}

// The loop ends because a pass that reports a change has erased at least one character.
int SimplificaCami(std::string& cami)
{
    bool canviat = false;
    // The root is found again after each pass: a leading ".\" may go.
    while (PasSimplificacio(cami, 0, DonaArrelUNC(cami).size()))
        canviat = true;
    return canviat ? 1 : 0;
}

std::string FormaCamiAmunt(std::string_view cami)
{
    if ((cami.size() >= 3 && cami[1] == ':' && EsSeparadorCami(cami[2])) ||
        (cami.size() >= 2 && EsSeparadorCami(cami[0]) && EsSeparadorCami(cami[1])))
        return std::string(cami);
    // The drive prefix is set aside before the separators are counted: "C:a\f" gives "C:..\f", and
    // "a\b\f" gives "..\..\f".
    std::string r(cami.substr(0, cami.size() >= 2 && cami[1] == ':' ? 2 : 0));
    cami.remove_prefix(r.size());
    size_t darrer = std::string_view::npos;
    for (size_t i = 0; i < cami.size(); ++i) {
        if (EsSeparadorCami(cami[i])) {
            r += "..";
            r += cami[i];
            darrer = i;
        }
    }
    r += cami.substr(darrer == std::string_view::npos ? 0 : darrer + 1);
    return r;
}

std::string treu_adreca(std::string_view cami) { return DonaNomSenseAdreca(cami); }

std::string UneixCami(std::string_view carpeta, std::string_view nom)
{
    std::string cami(carpeta);
    if (!cami.empty() && !EsSeparadorCami(cami.back()) && cami.back() != ':')
        cami += DonaSeparadorCami(cami);
    return cami += nom;
}
