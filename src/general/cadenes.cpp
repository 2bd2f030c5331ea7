/*
 * Edits, measures and converts byte strings: blanks, quotes, splits, lists of strings, escapes,
 * single bits and number texts. Functions that take a std::string& mostly edit it in place and
 * return it, so calls can be nested, while those that take a string_view leave their input alone.
 * Where a size limits the result it counts the ending NUL, so 10 leaves room for 9 characters. No
 * function here keeps data between calls. The number formatters choose between plain and exponent
 * form by magnitude, and the functions after them trim, complete or classify such texts.
 */
#include "general/cadenes.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "base/cp1252.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/text.h"
#include "plataforma/format_nombres.h"

namespace {

// Takes a negative char without trouble, which isdigit does not accept.
bool EsDigit(char c) { return c >= '0' && c <= '9'; }

// Separators that identifiers and significant-character counts leave out.
bool EsSeparadorNom(char c)
{
    return c == ' ' || c == '\t' || c == '.' || c == ',' || c == ';' || c == ':' || c == '"';
}

int MajusculaHook(char c)
{
    // The cast keeps bytes from 0x80 up positive; where char is signed, accented letters would
    // otherwise arrive as negative codes.
    return ConversorsMajuscules.MajusculaCaracter(static_cast<unsigned char>(c));
}

}  // namespace

// --- Blanks, trims and line ends -------------------------------------------

int EsCadenaEnBlanc(std::string_view text)
{
    // An empty text counts as blank, since all_of holds for an empty range.
    return std::all_of(text.begin(), text.end(), EsBlanc) ? 1 : 0;
}

int TeBlancsExtrems(std::string_view text)
{
    if (text.empty())
        return 0;
    return EsBlanc(text.front()) || (text.size() > 1 && EsBlanc(text.back())) ? 1 : 0;
}

std::string& TreuBlancsInicials(std::string& text)
{
    size_t i = 0;
    while (i < text.size() && EsBlanc(text[i]))
        ++i;
    text.erase(0, i);
    return text;
}

std::string& TreuBlancsFinals(std::string& text)
{
    size_t n = text.size();
    while (n > 0 && EsBlanc(text[n - 1]))
        --n;
    text.resize(n);
    return text;
}

// The trailing blanks go first, so that the erase at the front has fewer characters to shift.
std::string& TreuBlancsExtrems(std::string& text) { return TreuBlancsInicials(TreuBlancsFinals(text)); }

std::string& TreuBlancsInicialsDeCamp(std::string& text, size_t n)
{
    // A text that does not begin with a blank comes back whole, not cut to n. One that does is cut
    // to the field first: "  ab" with n = 3 becomes "  a" and then "a".
    if (text.empty() || !EsBlanc(text[0]))
        return text;
    text.resize(std::min(n, text.size()));
    return TreuBlancsInicials(text);
}

std::string& TreuBlancsFinalsDesDe(std::string& text, size_t n)
{
    // Acts when the character at n - 1 is a blank, and cuts at the start of that run of blanks,
    // dropping what follows position n too: "ab  cd" with n = 4 becomes "ab".
    if (n == 0 || n > text.size() || !EsBlanc(text[n - 1]))
        return text;
    size_t fi = n - 1;
    while (fi > 0 && EsBlanc(text[fi - 1]))
        --fi;
    text.resize(fi);
    return text;
}

std::string& NormalitzaBlancs(std::string& text)
{
    std::string resultat;
    resultat.reserve(text.size());
    for (char c : text) {
        if (EsBlanc(c)) {
            // A run is reduced to one space, also at the ends, which are not trimmed: "  a   b "
            // becomes " a b ".
            if (resultat.empty() || resultat.back() != ' ')
                resultat += ' ';
        } else {
            resultat += c;
        }
    }
    text = std::move(resultat);
    return text;
}

int TreuSaltsLiniaFinals(std::string& text)
{
    size_t n = text.size();
    // Takes off a mixture of CR and LF in whatever order; the result 1 tells the caller that
    // something was removed.
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n'))
        --n;
    if (n == text.size())
        return 0;
    text.resize(n);
    return 1;
}

std::string& ConverteixLFaCRLF(std::string& text)
{
    std::string resultat;
    resultat.reserve(text.size() + ComptaCaracter(text, '\n'));
    for (char c : text) {
        // Expects bare LFs: a CR already standing before the LF is copied as well, and the line
        // would end in CR CR LF.
        if (c == '\n')
            resultat += '\r';
        resultat += c;
    }
    text = std::move(resultat);
    return text;
}

std::string& ConverteixCRLFaLF(std::string& text)
{
    // In place, the text only shrinking: every INI file read passes here.
    size_t desti = 0, inici = 0;
    for (size_t i = text.find("\r\n"); i != std::string::npos; i = text.find("\r\n", inici)) {
        // The ranges may overlap, hence move and not copy. In "a\r\nb" the "a" stays, inici goes
        // to the LF at 2 and the tail "\nb" moves to 1, giving "a\nb". desti does not pass inici,
        // so the next search still sees text that has not been overwritten.
        std::char_traits<char>::move(text.data() + desti, text.data() + inici, i - inici);
        desti += i - inici;
        inici = i + 1;  // the LF begins the next run
    }
    std::char_traits<char>::move(text.data() + desti, text.data() + inici, text.size() - inici);
    text.resize(desti + text.size() - inici);
    return text;
}

std::string& TreuDarreraParaula(std::string& text)
{
    // Without this first trim a trailing blank would end the search at once and no word would go:
    // "un dos " becomes "un", and a lone word becomes an empty text.
    TreuBlancsFinals(text);
    size_t n = text.size();
    while (n > 0 && !EsBlanc(text[n - 1]))
        --n;
    text.resize(n);
    return TreuBlancsFinals(text);
}

// --- Copies and appends ----------------------------------------------------

std::string CopiaCadenaLimitada(std::string_view text, size_t mida)
{
    // Without this check mida - 1 would wrap to the highest size_t and the whole text would be
    // copied. With mida = 4, "abcdef" gives "abc".
    if (mida == 0)
        return {};
    return std::string(text.substr(0, mida - 1));
}

std::string& ConcatenaCadenaLimitada(std::string& buffer, std::string_view text, size_t mida)
{
    // The limit is on the total length. A buffer that already fills it is left as it is, not cut,
    // and the test also keeps the subtraction below from wrapping.
    if (mida > 0 && buffer.size() < mida - 1)
        buffer.append(text.substr(0, mida - 1 - buffer.size()));
    return buffer;
}

std::string& AfegeixCadenaLimitada(std::string& buffer, std::string_view text, size_t n)
{
    // Unlike ConcatenaCadenaLimitada, n limits the piece added and not the total: n = 4 adds at
    // most 3 characters whatever the buffer holds.
    if (n > 0)
        buffer.append(text.substr(0, n - 1));
    return buffer;
}

std::string DuplicaCadenaAmbPrefix(std::string_view text, char c)
{
    std::string resultat(1, c);
    resultat.append(text);
    return resultat;
}

std::string DuplicaCadenaMidaMinima(std::string_view text, size_t mida)
{
    std::string resultat;
    // The minimum is on the capacity; size() is still the length of text.
    resultat.reserve(std::max(mida, text.size()));
    resultat.assign(text);
    return resultat;
}

std::string& RedimensionaCadena(std::string& text, size_t n)
{
    // A smaller n cuts the text, while a larger one reserves room without changing its length.
    if (n < text.size())
        text.resize(n);
    else
        text.reserve(n);
    return text;
}

int AfegeixACadenaDinamica(std::string& cadena, std::string_view text)
{
    try {
        // append leaves the string unchanged when it throws, so after a result of 1 cadena still
        // holds its old text.
        cadena.append(text);
    } catch (const std::bad_alloc&) {
        return 1;
    } catch (const std::length_error&) {
        return 1;
    }
    return 0;
}

std::string CopiaTextSenseAccelerador(std::string_view text)
{
    if (EsCadenaEnBlanc(text))
        return {};
    std::string resultat(text);
    // One '&' goes, the first: "&Desa" gives "Desa", and "a && b" gives "a & b".
    size_t i = resultat.find('&');
    if (i != std::string::npos)
        resultat.erase(i, 1);
    return resultat;
}

std::string CopiaTextSensePuntsSuspensius(std::string_view text)
{
    if (text.ends_with("..."))
        text.remove_suffix(3);
    return std::string(text);
}

std::string& TreuCaracterFinal(std::string& text, char c)
{
    // Removes one character at most: "a;;" with ';' gives "a;".
    if (!text.empty() && text.back() == c)
        text.pop_back();
    return text;
}

std::string CopiaTextSenseCaracterFinal(std::string_view text, char c)
{
    std::string resultat(text);
    return TreuCaracterFinal(resultat, c);
}

// --- Quotes and delimiters -------------------------------------------------

std::string& PosaEntreCometes(std::string& text, size_t n)
{
    // n limits the content, so the result can have n + 2 characters. Quotes inside the text are
    // not doubled.
    text.resize(std::min(n, text.size()));
    text.insert(text.begin(), '"');
    text += '"';
    return text;
}

std::string& PosaCometesSiBlancsExtrems(std::string& text)
{
    if (TeBlancsExtrems(text))
        PosaEntreCometes(text, text.size());
    return text;
}

std::string& PosaCometesSiCal(std::string& text)
{
    // A text that already begins with a quote gets another pair, so that TreuCometesDobles, which
    // takes off one pair, gives back the original.
    if ((!text.empty() && text[0] == '"') || TeBlancsExtrems(text))
        PosaEntreCometes(text, text.size());
    return text;
}

namespace {

template <typename Funcio>
int PosaCometesDinamica(std::string& text, Funcio posa)
{
    // Makes room for both quotes before posa runs, so that it need not reallocate. The result is 0
    // in each case; a failed allocation leaves as an exception.
    text.reserve(text.size() + 2);
    posa(text);
    return 0;
}

}  // namespace

int PosaCometesSiBlancsExtremsDinamica(std::string& text)
{
    return PosaCometesDinamica(text, PosaCometesSiBlancsExtrems);
}

int PosaCometesSiCalDinamica(std::string& text) { return PosaCometesDinamica(text, PosaCometesSiCal); }

namespace {

std::string& TreuCometes(std::string& text, char cometa)
{
    // A lone quote mark is kept, and the closing one may be absent: "'abc" and "'abc'" both give
    // "abc" for the single quote.
    if (text.size() > 1 && text[0] == cometa) {
        text.erase(0, 1);
        TreuCaracterFinal(text, cometa);
    }
    return text;
}

}  // namespace

std::string& TreuCometesDobles(std::string& text) { return TreuCometes(text, '"'); }

std::string& TreuCometesSimples(std::string& text) { return TreuCometes(text, '\''); }

std::string& EnvoltaIDuplicaDelimitadors(std::string& text, char obertura, char tancament)
{
    std::string resultat(1, obertura);
    for (char c : text) {
        // Doubling both delimiters lets a reader tell them from the closing one: "a]b" between '['
        // and ']' becomes "[a]]b]".
        if (c == obertura || c == tancament)
            resultat += c;
        resultat += c;
    }
    resultat += tancament;
    text = std::move(resultat);
    return text;
}

// --- Search, split and count -----------------------------------------------

std::string& SubstitueixCaracter(std::string& text, char c, char d)
{
    std::replace(text.begin(), text.end(), c, d);
    return text;
}

std::string& SubstitueixSubcadena(std::string& text, std::string_view de, std::string_view a)
{
    // An empty pattern would be found again at the same place without end.
    if (de.empty())
        return text;
    std::string resultat;
    size_t inici = 0;
    for (size_t i = text.find(de); i != std::string::npos; i = text.find(de, inici)) {
        resultat.append(text, inici, i - inici);
        resultat.append(a);
        // The search goes on after the piece replaced and does not look into the replacement, so
        // "a" to "aa" ends, and "aaa" with "aa" to "b" gives "ba".
        inici = i + de.size();
    }
    resultat.append(text, inici);
    text = std::move(resultat);
    return text;
}

bool IgualsSenseMajuscules(std::string_view a, std::string_view b)
{
    // The sizes have to be compared first, because equal is given no end for b and would read past
    // a shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return MajusculaHook(x) == MajusculaHook(y); });
}

bool ComencaSenseMajuscules(std::string_view text, std::string_view prefix)
{
    // The length test keeps a text shorter than the prefix from matching; an empty prefix matches
    // whatever the text.
    return text.size() >= prefix.size() && IgualsSenseMajuscules(text.substr(0, prefix.size()), prefix);
}

size_t CercaSubcadenaSenseMajuscules(std::string_view text, std::string_view patro)
{
    // Compares with MajusculaASCII and not with the converter of IgualsSenseMajuscules, so the two
    // functions may disagree on accented letters.
    auto igual = [](char x, char y) { return MajusculaASCII(x) == MajusculaASCII(y); };
    auto i = std::search(text.begin(), text.end(), patro.begin(), patro.end(), igual);
    // An empty pattern is found at 0, even in an empty text, where begin and end are the same.
    if (i == text.end() && !patro.empty())
        return std::string_view::npos;
    return static_cast<size_t>(i - text.begin());
}

size_t ComptaCaracter(std::string_view text, char c)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

size_t ComptaSubcadena(std::string_view text, std::string_view patro)
{
    if (patro.empty())
        return 0;
    size_t n = 0;
    // Matches do not overlap: "aaaa" holds "aa" twice, not three times.
    for (size_t i = text.find(patro); i != std::string_view::npos; i = text.find(patro, i + patro.size()))
        ++n;
    return n;
}

std::optional<std::string> SeparaPerCaracter(std::string& text, char c)
{
    size_t i = text.find(c);
    // nullopt means that c is absent and text is unchanged. "a=" split at '=' returns an empty
    // string instead, and text becomes "a".
    if (i == std::string::npos)
        return std::nullopt;
    std::string resta = text.substr(i + 1);
    text.resize(i);
    return resta;
}

std::optional<std::string> SeparaPerSubcadena(std::string& text, std::string_view patro)
{
    size_t i = text.find(patro);
    if (i == std::string::npos)
        return std::nullopt;
    // The rest is copied before text is cut, since it lives in the part that the cut drops. The
    // pattern itself goes to neither side.
    std::string resta = text.substr(i + patro.size());
    text.resize(i);
    return resta;
}

size_t ComptaParaules(std::string_view text)
{
    size_t n = 0;
    bool dins = false;
    for (char c : text) {
        if (EsBlanc(c)) {
            dins = false;
        } else if (!dins) {
            // Counts beginnings: a word adds one at its first character, so blanks at the ends or
            // in runs make no difference.
            dins = true;
            ++n;
        }
    }
    return n;
}

size_t ComptaCaractersSignificatius(std::string_view text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !EsSeparadorNom(c); }));
}

int AbreviaTextEnNom(std::string_view text, std::string& nom, size_t n)
{
    nom.clear();
    // Too few significant characters, or a name over 256, falls back to the first n characters
    // with '_' for separators and returns 1. The name is then shorter than n if the text is.
    if (n > 256 || ComptaCaractersSignificatius(text) < n) {
        for (char c : text.substr(0, n))
            nom += EsSeparadorNom(c) ? '_' : c;
        return 1;
    }
    if (n == 0)
        return 0;
    // Enough significant characters: one upper-case block of k per word.
    size_t paraules = ComptaParaules(text);
    // Rounded up, so that the blocks together reach n before the words run out: "Vista general
    // planta" with n = 6 has 3 words and k = 2, giving "VIGEPL".
    size_t k = (n + paraules - 1) / paraules;
    size_t i = 0;
    while (nom.size() < n) {
        while (i < text.size() && EsBlanc(text[i]))
            ++i;
        size_t fi = i;
        while (fi < text.size() && !EsBlanc(text[fi]))
            ++fi;
        // A word shorter than k is filled up with '_', which keeps the blocks aligned: "A casa
        // gran" with n = 6 gives "A_CAGR". The last block stops early once the name has n
        // characters.
        for (size_t j = 0; j < k && nom.size() < n; ++j) {
            if (i + j < fi)
                nom += TreuAccentCaracter(ConverteixCaracterAMajusculaANSI(static_cast<unsigned char>(text[i + j])));
            else
                nom += '_';
        }
        i = fi;
    }
    return 0;
}

// --- Lists of strings ended by an empty string -----------------------------

size_t DonaFinalLlistaDobleNul(std::string_view llista)
{
    // Jumps from string to string and stops at the empty one: in "a\0b\0\0" i goes 0, 2, 4 and the
    // result is 4. A list without its end gives the length of the view.
    size_t i = 0;
    while (i < llista.size() && llista[i] != '\0') {
        size_t fi = llista.find('\0', i);
        i = fi == std::string_view::npos ? llista.size() : fi + 1;
    }
    return i;
}

size_t DonaMidaLlistaDobleNul(std::string_view llista) { return DonaFinalLlistaDobleNul(llista) + 1; }

std::string_view DonaElementLlistaDobleNul(std::string_view llista, size_t i)
{
    // Bounds the walk: the min with it keeps npos + 1 from wrapping to 0 and starting again at the
    // first string. Element 1 of "a\0b\0\0" starts at 2 and is "b"; an index past the last string
    // gives an empty view.
    size_t final = DonaFinalLlistaDobleNul(llista);
    size_t inici = 0;
    for (; i > 0 && inici < final; --i)
        inici = std::min(llista.find('\0', inici), final) + 1;
    if (inici >= final)
        return {};
    size_t fi = llista.find('\0', inici);
    return llista.substr(inici, (fi == std::string_view::npos ? llista.size() : fi) - inici);
}

std::string DuplicaLlistaDobleNul(std::string_view llista)
{
    // Takes the strings with their NULs and puts the closing one back; bytes after the end of the
    // list are not copied.
    std::string copia(llista.substr(0, DonaFinalLlistaDobleNul(llista)));
    copia += '\0';
    return copia;
}

size_t SeparaEnLlistaDobleNul(std::string& text, char c)
{
    if (text.empty()) {
        text.assign(2, '\0');
        return 0;
    }
    SubstitueixCaracter(text, c, '\0');
    // One NUL closes the last string and the other the list: "a;b" becomes "a\0b\0\0", with 3
    // NULs, and the count returned is 2.
    text.append(2, '\0');
    return ComptaCaracter(text, '\0') - 1;
}

size_t UneixLlistaDobleNul(std::string& llista, char c)
{
    // Drops the closing NUL and what follows it, so that the NULs left belong to strings:
    // "a\0b\0\0" with ';' ends as "a;b" and returns 2.
    llista.resize(DonaFinalLlistaDobleNul(llista));
    if (llista.empty())
        return 0;
    llista.pop_back();  // the NUL of the last string
    size_t n = ComptaCaracter(llista, '\0') + 1;
    SubstitueixCaracter(llista, '\0', c);
    return n;
}

// --- Escapes ---------------------------------------------------------------

std::string& InterpretaSequenciesEscapament(std::string& text)
{
    if (text.size() < 2)
        return text;
    std::string resultat;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is copied as it stands.
        if (text[i] != '\\' || i + 1 == text.size()) {
            resultat += text[i];
            continue;
        }
        // An unknown escape keeps its backslash. A double backslash is consumed as a pair and
        // stays double, so an 'n' after it is an ordinary letter and not a line end.
        char s = text[++i];
        if (s == 'n')
            resultat += '\n';
        else if (s == 'r')
            resultat += '\r';
        else if (s == 't')
            resultat += '\t';
        else
            resultat.append({'\\', s});
    }
    text = std::move(resultat);
    return text;
}

std::string& InterpretaSequenciesEscapamentC(std::string& text)
{
    if (text.size() < 2)
        return text;
    static constexpr std::string_view lletres = "abfnrt";
    static constexpr std::string_view controls = "\a\b\f\n\r\t";
    std::string resultat;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            resultat += text[i];
            continue;
        }
        char s = text[++i];
        // The two strings run in parallel: 'n' is at 3 in lletres, and controls[3] is the line
        // feed. For other characters just the backslash goes, which turns an escaped quote or
        // backslash into the bare character.
        size_t k = lletres.find(s);
        resultat += k == std::string_view::npos ? s : controls[k];
    }
    text = std::move(resultat);
    return text;
}

std::string& EscapaCaractersControl(std::string& text, size_t mida)
{
    static constexpr std::string_view controls = "\a\b\t\n\f\r\"\\";
    static constexpr std::string_view lletres = "abtnfr\"\\";
    size_t maxim = mida > 0 ? mida - 1 : 0;
    if (text.size() > maxim)
        text.resize(maxim);
    for (size_t i = 0; i < text.size(); ++i) {
        size_t k = controls.find(text[i]);
        if (k == std::string_view::npos)
            continue;
        // Room for the backslash is made by dropping the last character, so an escape is not cut
        // in half. With mida = 5, "ab", LF, "c" loses the "c" and becomes "ab\n" in 4 characters;
        // "abc" and LF loses the LF itself.
        if (text.size() + 1 > maxim) {
            text.pop_back();
            if (i >= text.size())
                break;  // the character to escape was the one dropped
        }
        text[i] = '\\';
        text.insert(i + 1, 1, lletres[k]);
        // Steps over the letter just inserted. A quote or a backslash there is itself in controls
        // and would be escaped again.
        ++i;
    }
    return text;
}

namespace {

// A character as \xHH: the byte of a 1252 text, the code point of a C1
// control or an invalid byte of a UTF-8 one.
void AfegeixEscapat(std::string& sortida, unsigned b)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    sortida += "\\x";
    sortida += HEX[(b >> 4) & 0xF];
    sortida += HEX[b & 0xF];
}

}  // namespace

bool EsControlTerminal(char32_t c, std::string_view conservats)
{
    // The characters in conservats are spared below 0x20; DEL and the C1 controls count as
    // controls whatever it holds.
    if (c < 0x20)
        return conservats.find(static_cast<char>(c)) == std::string_view::npos;
    return c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

std::string EscapaControlsTerminal(std::string_view text, std::string_view conservats)
{
    std::string sortida;
    sortida.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // The decoded character is tested, not the byte: in code page 1252 the byte 0x80 is the
        // euro sign, though the code 0x80 is a C1 control. What is written is the byte.
        if (EsControlTerminal(CodiDeByte1252(b), conservats))
            AfegeixEscapat(sortida, b);
        else
            sortida += c;
    }
    return sortida;
}

std::string EscapaControlsTerminalUtf8(std::string_view text, std::string_view conservats)
{
    std::string sortida;
    sortida.reserve(text.size());
    for (const char32_t c : DescodificaUtf8(text)) {
        // Invalid bytes arrive as 0xDC00 plus the byte, so 0xDCE9 is written as \xE9. They have to
        // be caught here, since EsControlTerminal does not match them and they would go out as
        // characters.
        if (c >= 0xDC80 && c <= 0xDCFF)  // a byte that begins no valid sequence
            AfegeixEscapat(sortida, static_cast<unsigned>(c - 0xDC00));
        else if (EsControlTerminal(c, conservats))
            AfegeixEscapat(sortida, static_cast<unsigned>(c));
        else
            AfegeixUtf8(sortida, c);
    }
    return sortida;
}

// --- Bits, wide strings and the system's number format ---------------------

void NetejaBit(unsigned char& byte, unsigned n)
{
    // A bit number of 8 or more leaves the byte unchanged, here and in PosaBit.
    if (n < 8)
        byte = static_cast<unsigned char>(byte & ~(1u << n));
}

void PosaBit(unsigned char& byte, unsigned n)
{
    if (n < 8)
        byte = static_cast<unsigned char>(byte | (1u << n));
}

// The bit test binds tighter than &&, so an n of 8 or more gives 0.
int EsBitPosat(unsigned char byte, unsigned n) { return n < 8 && (byte >> n) & 1u ? 1 : 0; }

unsigned char DonaXorCaracters(std::string_view text)
{
    unsigned char x = 0;
    for (char c : text)
        x ^= static_cast<unsigned char>(c);
    return x;
}

int CopiaCadenaAmplaEnANSI(std::u16string_view text, std::string& buffer, size_t mida)
{
    // Cleared first, so that a text that does not fit leaves an empty buffer and not a cut one.
    buffer.clear();
    std::string ansi = ConverteixDeCadenaAmpla(text);
    if (ansi.size() + 1 > mida) {
        MostraMissatgeError(DonaTextErrorSistema(ERROR_BUFFER_INSUFICIENT));
        return 1;
    }
    buffer = std::move(ansi);
    return 0;
}

int FormataNombreSistema(std::string_view text, std::string& buffer, size_t mida, const FormatNombre* format)
{
    // Without a format the text goes out as it is, limited to mida, and the result 1 says that it
    // was not formatted.
    if (format == nullptr) {
        buffer = CopiaCadenaLimitada(text, mida);
        return 1;
    }
    int error = FormataNombreAmbFormat(text, *format, mida, buffer);
    if (error == 0)
        return 0;
    // printf needs an ending NUL, which a string_view does not promise. The buffer is printed as
    // the failed call left it, before the plain text replaces it.
    std::string copia(text);
    std::fprintf(stderr, "Error a GetNumberFormat(%s)=>%s", copia.c_str(), buffer.c_str());
    std::fprintf(stderr, " : %s\n", DonaTextErrorSistema(error).c_str());
    buffer = CopiaCadenaLimitada(text, mida);
    return 1;
}

// --- Number texts ----------------------------------------------------------

namespace {

bool FormaExponent(double valor, double superior, double inferior)
{
    double a = std::fabs(valor);
    // Zero is kept out, or it would fall under the lower limit and be written with an exponent.
    // The limits themselves still take the plain form.
    return valor != 0 && (a > superior || a < inferior);
}

}  // namespace

std::string FormataRealDigitsSignificatius(int n, double valor)
{
    if (std::isnan(valor))
        return "NAN";
    // Zero is written with n decimals, "0.000" for n = 3. With n below 1 the result is "0" for
    // whatever number comes in.
    if (valor == 0 || n < 1)
        return FormataCadena("%.*f", std::max(n, 0), 0.0);
    n = std::min(n, 16);
    std::string text = FormataCadena("%.*E", n - 1, valor);
    double a = std::fabs(valor);
    // Plain form is kept for sizes from 10^-(18 - n) to 10^n. With n = 3, 12.345 becomes "12.3",
    // while 1234.567 is over 1000 and stays "1.23E+03".
    if (a >= std::pow(10.0, -(18 - n)) && a <= std::pow(10.0, n)) {
        // Plain form of the value as rounded to n digits.
        double arrodonit = std::strtod(CompletaDigitsSignificatius(text).c_str(), nullptr);
        // The exponent is read after rounding, which may have raised it: 999.96 with n = 3 prints
        // as 1.00E+03, so the decimals are max(3 - 3 - 1, 0) = 0 and the text is "1000".
        int exponent = std::atoi(text.c_str() + text.find('E') + 1);
        text = FormataCadena("%.*f", std::max(n - exponent - 1, 0), arrodonit);
    }
    return text;
}

std::string FormataRealDecimals(int decimals, double valor)
{
    if (std::isnan(valor))
        return "NAN";
    return FormataCadena(FormaExponent(valor, 1e16, 1e-16) ? "%.*E" : "%.*f", decimals, valor);
}

std::string FormataRealDecimalsAmplada(int amplada, int decimals, double valor)
{
    // The width is not applied to "NAN", so a column of such texts loses its alignment there.
    if (std::isnan(valor))
        return "NAN";
    return FormataCadena(FormaExponent(valor, 1e16, 1e-16) ? "%*.*E" : "%*.*f", amplada, decimals, valor);
}

std::string FormataRealFloatDecimals(int decimals, float valor)
{
    if (std::isnan(valor))
        return "NAN";
    // The float versions change to the exponent above 1e7 and below 1e-7, where those for double
    // use 1e16 and 1e-16.
    return FormataCadena(FormaExponent(valor, 1e7, 1e-7) ? "%.*E" : "%.*f", decimals, static_cast<double>(valor));
}

std::string FormataRealFloatAmplada(int amplada, int decimals, float valor)
{
    if (std::isnan(valor))
        return "NAN";
    return FormataCadena(FormaExponent(valor, 1e7, 1e-7) ? "%*.*E" : "%*.*f", amplada, decimals,
                         static_cast<double>(valor));
}

std::string FormataReal7Decimals(double valor)
{
    if (std::isnan(valor))
        return "NAN";
    return FormataCadena(FormaExponent(valor, 1e7, 1e-7) ? "%.7E" : "%.7f", valor);
}

std::string& TreuZerosDecimalsFinals(std::string& text)
{
    size_t e = text.find('E');
    if (e == std::string::npos)
        e = text.find('e');
    if (e == std::string::npos)
        e = text.size();
    // The zeros are taken from the part before the exponent, which is put back unchanged:
    // "1.500E+03" becomes "1.5E+03". A text without a point, such as "100", is left alone, as its
    // zeros count.
    std::string mantissa = text.substr(0, e);
    if (mantissa.empty() || mantissa.back() != '0' || mantissa.find('.') == std::string::npos)
        return text;
    // Ends at the point at the latest, which the test above has made sure of.
    while (mantissa.back() == '0')
        mantissa.pop_back();
    if (mantissa.back() == '.')
        mantissa.pop_back();
    // A text such as ".000" has lost everything by now and becomes "0".
    if (mantissa.empty())
        mantissa = '0';
    text.replace(0, e, mantissa);
    return text;
}

namespace {

std::string CompletaDigits(std::string_view text, size_t digits, size_t mida)
{
    if (text.empty())
        return {};
    std::string resultat;
    size_t significatius = 0;
    bool punt = false;
    bool numeric = false;  // a digit or a point has been seen
    // Adds the point if there is none, then zeros up to `digits` significant ones: "12E3" with 7
    // digits gets a point and 5 zeros and ends as "12.00000E3".
    auto completa = [&] {
        if (!punt)
            resultat += '.';
        if (significatius < digits)
            resultat.append(digits - significatius, '0');
    };
    size_t i = 0;
    while (i < text.size() && EsBlanc(text[i]))
        ++i;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (EsDigit(c)) {
            numeric = true;
            // Leading zeros do not count: "0.0123" has 3 significant digits, so with 7 it gets 4
            // zeros more.
            if (c != '0' || significatius > 0)
                ++significatius;
            resultat += c;
        } else if (c == '+' || c == '-') {
            resultat += c;
        } else if (c == '.') {
            numeric = punt = true;
            resultat += c;
        } else {
            break;
        }
    }
    // A text with no digit nor point is no number: it stays as given.
    if (!numeric)
        return std::string(text);
    // Has to run before the exponent is copied, so that the zeros land in the mantissa.
    completa();
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        resultat += text[i++];
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            resultat += text[i++];
        while (i < text.size() && EsDigit(text[i]))
            resultat += text[i++];
    }
    // A completed text that would not fit in mida with its NUL is given up, and the original is
    // returned.
    if (resultat.size() >= mida)
        return std::string(text);
    return resultat;
}

}  // namespace

std::string CompletaDigitsSignificatius(std::string_view text) { return CompletaDigits(text, 16, 40); }

std::string CompletaDigitsSignificatiusFloat(std::string_view text) { return CompletaDigits(text, 7, 20); }

int DonaNombreDecimalsText(std::string_view text)
{
    size_t i = text.find('.');
    if (i == std::string_view::npos)
        return 0;
    int n = 0;
    // Stops at the first character that is not a digit, so "1.25E3" has 2 decimals.
    while (++i < text.size() && EsDigit(text[i]))
        ++n;
    return n;
}

int DonaTipusNumeroText(std::string& text, int* decimals)
{
    // Stays at -1 for a real without a point: "1E5" is ES_REAL with -1 decimals, while "1." has 0.
    // Results other than ES_REAL report 0.
    int nombre_decimals = -1;
    auto resultat = [&](int tipus) {
        if (decimals != nullptr)
            *decimals = tipus == ES_REAL ? nombre_decimals : 0;
        return tipus;
    };
    size_t i = 0;
    while (i < text.size() && EsBlanc(text[i]))
        ++i;
    if (i == text.size())
        return resultat(ES_TEXT_BUIT);
    bool punt = false, exponent = false, digit = false, acabat = false;
    for (; i < text.size(); ++i) {
        char& c = text[i];
        if (EsBlanc(c)) {
            // Blanks may come after the number but not within it: "12 3" is refused at the 3.
            acabat = true;
            continue;
        }
        if (acabat)
            return resultat(NO_ES_NUMERO);
        if (EsDigit(c)) {
            digit = true;
            if (punt && !exponent)
                ++nombre_decimals;
        } else if (c == '.' || c == ',') {
            if (punt)
                return resultat(NO_ES_NUMERO);
            // c refers to the caller's text, so a decimal comma is changed to a point there. The
            // change stays even if a later character makes the text no number.
            c = '.';
            punt = true;
            nombre_decimals = 0;
        } else if (c == 'D' || c == 'd' || c == 'E' || c == 'e') {
            if (exponent)
                return resultat(NO_ES_NUMERO);
            exponent = true;
        } else if (c != '+' && c != '-') {
            return resultat(NO_ES_NUMERO);
        }
    }
    // Signs, points and exponent letters without a digit are no number.
    if (!digit)
        return resultat(NO_ES_NUMERO);
    if (punt || exponent)
        return resultat(ES_REAL);
    // strtoll stops at the limits of long long on overflow, so an integer with too many digits
    // still falls outside the small range and is ES_ENTER.
    long long valor = std::strtoll(text.c_str(), nullptr, 10);
    return resultat(valor >= -32766 && valor <= 32766 ? ES_ENTER_PETIT : ES_ENTER);
}

int EscanejaTextComptat(const char* text, size_t n, const char* format, ...)
{
    // Looks for a NUL within the first n bytes, so text need not be terminated. The copy gives
    // vsscanf the NUL it needs and keeps it from reading further; its result is returned as it is,
    // EOF included.
    const char* fi = static_cast<const char*>(std::memchr(text, '\0', n));
    std::string copia(text, fi != nullptr ? static_cast<size_t>(fi - text) : n);
    va_list arguments;
    va_start(arguments, format);
    int resultat = std::vsscanf(copia.c_str(), format, arguments);
    va_end(arguments);
    return resultat;
}
