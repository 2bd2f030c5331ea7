/*
 * Finds where map lines, REL lines and HTML pages hold references to other files, and cleans,
 * classifies and normalises the text of those references. The line functions match the start of a
 * line against known keys and hand back the key, with its '=' included, so a caller can cut the
 * value off after it. The REL lookup falls back on the map's palette and symbol lookup, which in
 * turn drops automatic values. HTML goes another way: the whole text is scanned and copied, and a
 * callback decides the new value of each link found. No state is kept here between calls.
 */
#include "inst_vxr/referencies.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/majuscules.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/jocarac.h"

namespace {

// Key names as the INI layer that reads them matches them: without regard to
// case. The key is given back as this module spells it.
bool Comenca(const std::string& linia, const std::string& prefix) { return ComencaSenseMajuscules(linia, prefix); }

std::optional<ClauReferencia> Clau(const std::string& nom, bool capa = false)
{
    // The names passed in end in '=', so their length is also the offset of the value: 7 for
    // "Fitxer=".
    return ClauReferencia{nom, nom.size(), capa};
}

bool EsBlancHTML(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::optional<std::string> DonaClauCamiDeLiniaMapa(const std::string& linia)
{
    // The first match wins, as later tests run only while this is empty.
    std::optional<std::string> clau;
    if (Comenca(linia, "Paleta="))
        clau = "Paleta=";
    for (const char* prefix : PREFIXOS_PALETA)
        if (!clau && Comenca(linia, std::string(prefix) + "Paleta="))
            clau = std::string(prefix) + "Paleta=";
    for (const char* nom : {"TaulaSimbols=", "FitxerSimbol="})
        if (!clau && Comenca(linia, nom))
            clau = nom;
    // An automatic value names no file, so "Paleta=<Automatic>" gives no key even though the key
    // itself matched.
    if (clau && EsValorAutomatic(linia.substr(clau->size())))
        return std::nullopt;
    return clau;
}

std::optional<ClauReferencia> DonaClauReferenciaMapa(const std::string& linia)
{
    for (const char* nom : {"Fitxer=", "FitxerR=", "FitxerG=", "FitxerB="})
        if (Comenca(linia, nom))
            return Clau(nom, true);
    if (Comenca(linia, "SerieColorTextVisuLlegenda="))
        return Clau("SerieColorTextVisuLlegenda=");
    if (std::optional<std::string> clau = DonaClauCamiDeLiniaMapa(linia))
        return Clau(*clau);
    // "Fitxer" with one to ten digits: the collector of what a map needs
    // takes these keys as layer files (so they travel in the package), and
    // the map copier re-points them; the rewriting after extraction takes
    // them too, or the files it brought would stay named where the package
    // was made.
    if (Comenca(linia, "Fitxer")) {
        size_t i = 6;
        while (i < linia.size() && i < 16 && linia[i] >= '0' && linia[i] <= '9')
            ++i;
        // At least one digit and then '=' are required. "Fitxer12=a" stops at i = 8 and gives the
        // key "Fitxer12="; with eleven digits the scan stops at 16 on a digit, and the line is not
        // taken.
        if (i > 6 && i < linia.size() && linia[i] == '=')
            return Clau("Fitxer" + linia.substr(6, i + 1 - 6), true);
    }
    return std::nullopt;
}

std::optional<ClauReferencia> DonaClauReferenciaREL(const std::string& linia)
{
    for (const char* nom :
         {"NomFitxer=", "Serie_1=", "ArcSource=", "parentIdentifierFile1=", "aggregateDatasetIdentifierFile="})
        if (Comenca(linia, nom))
            return Clau(nom);
    if (std::optional<std::string> clau = DonaClauCamiDeLiniaMapa(linia))
        return Clau(*clau);
    return std::nullopt;
}

// Edits the string in place and returns that same string. Quotes go last, so blanks just inside
// them are kept.
std::string& NetejaReferencia(std::string& referencia)
{
    while (!referencia.empty() && (referencia.back() == '\r' || referencia.back() == '\n'))
        referencia.pop_back();
    TreuBlancsExtrems(referencia);
    std::erase(referencia, '"');
    return referencia;
}

bool EsReferenciaVariable(const std::string& referencia)
{
    return referencia.size() > 2 && referencia[0] == '%' && referencia.find('%', 1) != std::string::npos;
}

// A blank value counts as not local too, so there is no file to look for.
bool EsEnllacNoLocal(const std::string& valor)
{
    const size_t inici = valor.find_first_not_of(" \t");
    if (inici == std::string::npos)
        return true;
    return valor[inici] == '#' || DonaLongitudPrefixURL(std::string_view(valor).substr(inici), false) != 0;
}

// Gives a form for comparing paths regardless of case and separator style: "dades/a.rel" becomes
// "DADES\A.REL".
std::string ClauCami(const std::string& cami)
{
    std::string clau = cami;
    for (char& c : clau)
        c = EsSeparadorCami(c) ? '\\' : static_cast<char>(ConversorsMajuscules.MajusculaCaracter(c));
    return clau;
}

bool LlegeixNombreSencer(const std::string& text, long& valor)
{
    const std::string net = Retalla(text);
    if (net.empty())
        return false;
    char* fi = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    const long v = std::strtol(net.c_str(), &fi, 10);
    // The whole text must be a number: "12x" fails at 'x'. On failure valor keeps what it had.
    if (errno != 0 || *fi != '\0' || fi == net.c_str())
        return false;
    valor = v;
    return true;
}

// Each line gets its '\n', the last one included.
std::string UneixLiniesHTML(const std::vector<std::string>& linies)
{
    std::string text;
    for (const std::string& l : linies) {
        text += l;
        text += '\n';
    }
    return text;
}

// Copies the text while passing each link value to the callback; an empty result keeps the value
// as read. Recognised tag and attribute names come out in the lower case of the table, and values
// always in double quotes.
std::string RecorreEnllacosHTML(const std::string& text,
                                const std::function<std::optional<std::string>(const std::string&)>& enllac)
{
    static constexpr std::pair<std::string_view, std::string_view> ETIQUETES[] = {
        {"a", "href"}, {"link", "href"}, {"script", "src"}, {"img", "src"}, {"body", "background"}};
    std::string sortida;
    sortida.reserve(text.size() + text.size() / 8);
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        if (text[i] != '<') {
            sortida += text[i++];
            continue;
        }
        // Comments are copied whole, so links inside them never reach the callback.
        if (text.compare(i, 4, "<!--") == 0) {
            const size_t fi = text.find("-->", i + 4);
            const size_t final = fi == std::string::npos ? n : fi + 3;
            sortida.append(text, i, final - i);
            i = final;
            continue;
        }
        const std::pair<std::string_view, std::string_view>* etiqueta = nullptr;
        // The blank required after the name keeps "<abbr " from being taken for "<a".
        for (const auto& e : ETIQUETES)
            if (i + 1 + e.first.size() < n &&
                ComencaSenseMajusculesASCII(std::string_view(text).substr(i + 1), e.first) &&
                EsBlancHTML(text[i + 1 + e.first.size()]))
                etiqueta = &e;
        if (!etiqueta) {
            const size_t fi = text.find('>', i);
            const size_t final = fi == std::string::npos ? n : fi + 1;
            sortida.append(text, i, final - i);
            i = final;
            continue;
        }
        const std::string_view atribut = etiqueta->second;
        sortida += '<';
        sortida += etiqueta->first;
        // Stops on the blank after the tag name, not past it, because the attribute test below
        // needs a blank in front of the name.
        i += 1 + etiqueta->first.size();
        bool entre_cometes = false;
        while (i < n) {
            const char c = text[i];
            if (c == '"') {
                entre_cometes = !entre_cometes;
                sortida += c;
                ++i;
                continue;
            }
            // A '>' inside quotes does not end the tag.
            if (!entre_cometes && c == '>') {
                sortida += c;
                ++i;
                break;
            }
            if (!entre_cometes && EsBlancHTML(c) &&
                ComencaSenseMajusculesASCII(std::string_view(text).substr(i + 1), atribut) &&
                i + 1 + atribut.size() < n && text[i + 1 + atribut.size()] == '=') {
                sortida += c == '\n' ? std::string("\n") : std::string(" ");
                sortida += atribut;
                sortida += '=';
                // Skips the blank, the attribute name and the '='.
                i += 2 + atribut.size();
                std::string valor;
                if (i < n && text[i] == '"') {
                    const size_t fi = text.find('"', i + 1);
                    // Without a closing quote the value runs to the end of the text.
                    const size_t final = fi == std::string::npos ? n : fi;
                    valor = text.substr(i + 1, final - i - 1);
                    i = fi == std::string::npos ? n : fi + 1;
                } else {
                    // An unquoted value ends at a blank or '>', which is left for the loop:
                    // "href=x.htm>" becomes "href="x.htm">".
                    size_t fi = i;
                    while (fi < n && !EsBlancHTML(text[fi]) && text[fi] != '>')
                        ++fi;
                    valor = text.substr(i, fi - i);
                    i = fi;
                }
                const std::optional<std::string> nou = enllac(valor);
                sortida += '"';
                sortida += nou ? *nou : valor;
                sortida += '"';
                continue;
            }
            sortida += c;
            ++i;
        }
    }
    return sortida;
}

int EsValorAutomatic(const std::string& text)
{
    const size_t inici = text.find_first_not_of(" \t");
    // 11 is the length of "<Automatic>". The match is case-sensitive, allows leading blanks and
    // ignores what follows.
    return inici != std::string::npos && text.compare(inici, 11, "<Automatic>") == 0 ? 1 : 0;
}
