/*
 * Writes and reads typed values (texts, reals, codes, paths) as keys of an INI file, and finds or
 * deletes numbered keys and sections. Writers turn the value into one string and pass it to
 * EscriuValorREL or straight to EscriuCadenaINI; a value that is not set deletes its key, so
 * absence is how "no value" is stored. Text goes through TextAValorREL on the way out and
 * ValorRELAText on the way in, and the two must change together. Writers return 0, or 1 after a
 * message. No state is kept between calls.
 */
#include "dbf/seccions_rel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/majuscules.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/html.h"
#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/ini_util.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

// A value read whole: its first try fits most values.
constexpr size_t MIDA_LECTURA = 512;

// Returns 1 so that a writer can show the message and fail in one statement.
int ErrorEscriptura(const std::string& fitxer)
{
    MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, fitxer.c_str()));
    return 1;
}

bool EsBlancOTab(char c) { return c == ' ' || c == '\t'; }

// What the INI writer would change: blanks or tabs at the ends (trimmed) and
// one pair of enclosing quotes (removed).
bool CalCometes(std::string_view valor)
{
    if (valor.empty())
        return false;
    const char primer = valor.front(), darrer = valor.back();
    // The size test keeps a lone quote character from counting as a pair enclosing nothing.
    return EsBlancOTab(primer) || EsBlancOTab(darrer) ||
           (valor.size() >= 2 && primer == darrer && (primer == '"' || primer == '\''));
}

// The numbers from 1 up to nombre that hi_es finds, until MAX_NUMERATS_ABSENTS
// in a row are not found.
template <class HiEs>
std::vector<size_t> NumerosPresents(uint64_t nombre, HiEs hi_es)
{
    // Gaps are tolerated because the count of misses restarts at every hit; only an unbroken run
    // of them ends the search. That run also bounds the work when nombre is a huge number read
    // from a damaged file. The result is in ascending order, and empty for nombre 0.
    std::vector<size_t> presents;
    size_t absents = 0;
    for (uint64_t n = 1; n <= nombre && absents < MAX_NUMERATS_ABSENTS; ++n) {
        if (hi_es(static_cast<size_t>(n))) {
            presents.push_back(static_cast<size_t>(n));
            absents = 0;
        } else {
            ++absents;
        }
    }
    return presents;
}

}  // namespace

// False for NaN, the infinities and the marker REAL_NO_POSAT with either sign. The marker is
// compared with a tolerance of 25 double epsilons relative to its size, so one that lost its last
// digits through text still counts as not set.
bool EsRealPosat(double valor)
{
    if (!std::isfinite(valor))
        return false;
    const double tolerancia = 25 * 2.220446049250313e-16 * REAL_NO_POSAT;
    return std::fabs(std::fabs(valor) - REAL_NO_POSAT) > tolerancia;
}

// The first slot has no suffix unless SUFIX_PRIMER_IDIOMA asks for it: "spa" gives "" in slot 0
// and "_spa" in slot 1.
std::string DonaSufixIdiomaREL(std::string_view codi, size_t slot, unsigned flags)
{
    if (slot == 0 && !(flags & SUFIX_PRIMER_IDIOMA))
        return {};
    return std::string("_") + DonaCodiIdiomaSufix(codi);
}

// Codes outside the three share "alt", so two such languages get the same suffix. The pointer is
// to a literal and needs no release.
const char* DonaCodiIdiomaSufix(std::string_view codi)
{
    for (const char* c : {"cat", "spa", "eng"})
        if (IgualsSenseMajusculesASCII(codi, c))
            return c;
    return "alt";
}

std::string ClauNumerada(std::string_view prefix, size_t n)
{
    // 24 characters hold the 20 digits of the largest 64-bit number. to_chars writes no
    // terminator, hence the append up to r.ptr. The number has no leading zeros: prefix "Camp"
    // with 7 gives "Camp7".
    char xifres[24];
    const auto r = std::to_chars(xifres, xifres + sizeof xifres, n);
    std::string clau;
    clau.reserve(prefix.size() + static_cast<size_t>(r.ptr - xifres));
    clau.append(prefix).append(xifres, r.ptr);
    return clau;
}

std::vector<size_t> DonaSeccionsNumeradesPresents(const std::string& prefix, uint64_t nombre,
                                                  const std::string& fitxer)
{
    return NumerosPresents(nombre, [&](size_t n) { return ExisteixSeccioINI(ClauNumerada(prefix, n), fitxer) != 0; });
}

// A number is present when at least one of the prefixes has a key with it; with no prefixes the
// result is empty.
std::vector<size_t> DonaClausNumeradesPresents(const std::string& seccio, std::span<const std::string_view> prefixos,
                                               uint64_t nombre, const std::string& fitxer)
{
    return NumerosPresents(nombre, [&](size_t n) {
        return std::any_of(prefixos.begin(), prefixos.end(), [&](std::string_view p) {
            return ExisteixClauINI(seccio, ClauNumerada(p, n), fitxer) != 0;
        });
    });
}

std::string TextAValorREL(std::string_view text)
{
    std::string valor;
    valor.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF, a lone CR and a lone LF are one line break.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            valor += '\n';
        } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
            // Only the backslash is written here, doubled; the quote is copied on the next turn. A
            // backslash before anything else stays single.
            valor += "\\\\";
        } else {
            valor += c;
        }
    }
    ConverteixSaltsAMarquesBR(valor, valor.size() * 9 + 1);
    // Tested last, on the string that will be written. Text already in quotes gets a second pair,
    // so that the one removed is the added one and the text keeps its own.
    if (CalCometes(valor))
        valor = "\"" + valor + "\"";
    return valor;
}

// Not an exact inverse for line breaks: a text written with a lone LF comes back with CR LF.
std::string ValorRELAText(std::string_view valor)
{
    std::string text(valor);
    ConverteixMarquesBRaSalts(text);
    if (text.find_first_of("\r\n") == std::string::npos)
        return text;
    // Every line break as CR LF, by the writer's rule: a mark, and a lone CR
    // (which the INI reader keeps inside a value), are one each, and so is a
    // CR before a mark.
    std::string resultat;
    resultat.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            resultat += "\r\n";
        } else {
            resultat += c;
        }
    }
    return resultat;
}

int EscriuTextREL(const std::string& seccio, const std::string& clau, const std::optional<std::string>& text,
                  const std::string& fitxer)
{
    try {
        // No text deletes the key, while an empty text is written as an empty value;
        // LlegeixTextREL tells the two apart.
        if (!text)
            return EsborraClauREL(seccio, clau, fitxer);
        if (EscriuCadenaINI(seccio, clau, TextAValorREL(*text), fitxer) != 1)
            return ErrorEscriptura(fitxer);
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

std::optional<std::string> LlegeixTextREL(const std::string& seccio, const std::string& clau,
                                          const std::string& fitxer, size_t mida)
{
    try {
        // The marker as default separates an absent key from an empty one. nullopt is also the
        // result when memory runs out, after its message.
        const std::string valor = GPPS_QL(seccio, clau, MARCA_CLAU_INI_ABSENT, MIDA_LECTURA, fitxer);
        if (valor == MARCA_CLAU_INI_ABSENT)
            return std::nullopt;
        std::string text = ValorRELAText(valor);
        // mida counts a terminator, as a buffer size would: 10 keeps at most 9 bytes, 0 sets no
        // limit. The cut comes after the conversion, so each line break counts as two bytes.
        if (mida > 0 && text.size() > mida - 1)
            text.resize(mida - 1);
        return text;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return std::nullopt;
    }
}

// EscriuCadenaINI reports success as 1; here it becomes 0. A nullopt value deletes the key, which
// is what EsborraClauREL relies on.
int EscriuValorREL(const std::string& seccio, const std::string& clau, const std::optional<std::string>& valor,
                   const std::string& fitxer)
{
    if (EscriuCadenaINI(seccio, clau, valor, fitxer) != 1)
        return ErrorEscriptura(fitxer);
    return 0;
}

int EsborraClauREL(const std::string& seccio, const std::string& clau, const std::string& fitxer)
{
    return EscriuValorREL(seccio, clau, std::nullopt, fitxer);
}

int EsborraSeccioREL(const std::string& seccio, const std::string& fitxer)
{
    // A null key means the whole section, with all its keys.
    if (EscriuCadenaINI(seccio, nullptr, nullptr, fitxer) != 1)
        return ErrorEscriptura(fitxer);
    return 0;
}

std::string FormataRealREL(double valor, int digits)
{
    // A whole number within the digits reads the same written as an integer;
    // most coordinates and counts are, and the general form costs three
    // formatted prints.
    if (digits >= 15 && std::fabs(valor) < 1e15 && valor == std::trunc(valor)) {
        // Below 1e15 the conversion to long long is exact and has at most 15 digits, so nothing is
        // rounded. NaN and the infinities fail the tests above and take the general form. Minus
        // zero is written as "0".
        char xifres[24];
        const auto r = std::to_chars(xifres, xifres + sizeof xifres, static_cast<long long>(valor));
        return std::string(xifres, r.ptr);
    }
    std::string text = FormataRealDigitsSignificatius(digits, valor);
    return TreuZerosDecimalsFinals(text);
}

int EscriuRealREL(const std::string& seccio, const std::string& clau, double valor, const std::string& fitxer,
                  int digits)
{
    if (!EsRealPosat(valor))
        return EsborraClauREL(seccio, clau, fitxer);
    return EscriuValorREL(seccio, clau, FormataRealREL(valor, digits), fitxer);
}

double LlegeixRealREL(const std::string& seccio, const std::string& clau, double defecte, const std::string& fitxer)
{
    return LlegeixRealINI(fitxer, seccio, clau, defecte, 15);
}

// The shortest text that reads back as the same double, without the rounding to a number of digits
// of FormataRealREL: 0.1 gives "0.1".
std::string FormataRealExacte(double valor)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, valor);
    return std::string(text, r.ptr);
}

std::optional<double> LlegeixRealExacte(std::string_view text)
{
    std::string t(text);
    TreuBlancsExtrems(t);
    if (t.empty())
        return std::nullopt;
    char* fi = nullptr;
    const double valor = std::strtod(t.c_str(), &fi);
    // The number must take up the whole trimmed text: "12.5" is accepted, "12.5m" is not.
    if (fi != t.c_str() + t.size())
        return std::nullopt;
    return valor;
}

// At least three characters, padded with zeros: 7 gives "007", and 1234 keeps its four digits.
std::string FormataCodiREL(int codi) { return FormataCadena("%03d", codi); }

int EscriuCodiREL(const std::string& seccio, const std::string& clau, int codi, const std::string& fitxer)
{
    return EscriuValorREL(seccio, clau, FormataCodiREL(codi), fitxer);
}

int EscriuCamiREL(const std::string& seccio, const std::string& clau, const std::string& cami,
                  const std::string& fitxer)
{
    if (EsCadenaEnBlanc(cami))
        return EsborraClauREL(seccio, clau, fitxer);
    std::string relatiu = cami;
    // The path is made relative to the folder of the file itself, taken from its absolute path
    // because fitxer may be relative. LlegeixCamiREL must start from the same folder.
    DonaCamiRelatiu(DonaAdreca(DonaCamiAbsolut(fitxer)), relatiu);
    return EscriuValorREL(seccio, clau, relatiu, fitxer);
}

// Empty when the key is absent, blank or cannot be resolved; callers cannot tell these cases
// apart.
std::string LlegeixCamiREL(const std::string& seccio, const std::string& clau, const std::string& fitxer)
{
    std::string cami = GPPS_QL(seccio, clau, "", MIDA_LECTURA, fitxer);
    TreuBlancsExtrems(cami);
    // A path that cannot be put under the REL's folder names no file of it.
    if (cami.empty() || !AfegeixAdrecaANom(DonaAdreca(DonaCamiAbsolut(fitxer)), cami, true))
        return {};
    return cami;
}

// Stops at the first missing number, unlike the searches above that allow gaps: from 3, with keys
// 3, 4 and 6, it deletes 3 and 4 and leaves 6. If a deletion fails, the earlier ones stay done.
int EsborraClausNumeradesDesDeREL(const std::string& seccio, const std::string& prefix, size_t primer,
                                  const std::string& fitxer)
{
    for (size_t n = primer;; ++n) {
        const std::string clau = ClauNumerada(prefix, n);
        if (LlegeixCadenaINI(seccio, clau, MARCA_CLAU_INI_ABSENT, 32, fitxer) == MARCA_CLAU_INI_ABSENT)
            return 0;
        if (EsborraClauREL(seccio, clau, fitxer) != 0)
            return 1;
    }
}
