#include "general/stb_lectura.h"

#include <cstdlib>
#include <string_view>

#include "base/cadenes.h"
#include "general/stb.h"

// Reads one line; false at the end of the file.
bool LlegeixLinia(FILE* fitxer, LiniaStb& linia)
{
    // Gathered on the stack and copied once, the file read by this thread
    // alone: the catalogue is read at every program start.
    char tros[LONGITUD_LINIA_STB];
    size_t n = 0;
    linia.tallada = false;
    linia.amb_salt = false;
    int c;
    bool alguna = false;
    while ((c = getc_unlocked(fitxer)) != EOF) {
        alguna = true;
        if (c == '\n') {
            linia.amb_salt = true;
            break;
        }
        if (n < LONGITUD_LINIA_STB)
            tros[n++] = static_cast<char>(c);
        else
            linia.tallada = true;
    }
    linia.text.assign(tros, n);
    return alguna;
}


char DescodificaEscapament(char c)
{
    switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    default: return c;
    }
}

std::string DescodificaText(const std::string& cru)
{
    std::string text;
    for (size_t i = 0; i < cru.size(); ++i) {
        if (cru[i] == '\\' && i + 1 < cru.size())
            text.push_back(DescodificaEscapament(cru[++i]));
        else
            text.push_back(cru[i]);
    }
    return text;
}

// Splits at blanks (as scanf's %s does).
std::vector<std::string> Paraules(const std::string& text, size_t maxim)
{
    std::vector<std::string> paraules;
    size_t i = 0;
    while (paraules.size() < maxim) {
        while (i < text.size() && EsEspaiC(text[i]))
            ++i;
        if (i == text.size())
            break;
        size_t inici = i;
        while (i < text.size() && !EsEspaiC(text[i]))
            ++i;
        paraules.push_back(text.substr(inici, i - inici));
    }
    return paraules;
}

// A message number as scanf's %hu reads it, refusing what does not fit.
bool LlegeixNumero(const std::string& paraula, unsigned long& numero)
{
    size_t i = 0;
    numero = 0;
    while (i < paraula.size() && paraula[i] >= '0' && paraula[i] <= '9') {
        numero = numero * 10 + static_cast<unsigned long>(paraula[i] - '0');
        if (numero > 0xFFFF)
            return false;
        ++i;
    }
    return i > 0;
}


// Every conversion the C library's printf knows, those that take no argument
// ('%' and 'm') included.
bool EsConversio(char c)
{
    return c != '\0' && std::string_view("diouxXeEfFgGaAcspnbBCSm%").find(c) != std::string_view::npos;
}

// 0 not a definition line, 1 read, -1 a definition line without name and number.
int LlegeixLiniaDefinicio(const std::string& linia, std::string& nom, unsigned long& numero)
{
    size_t i = 0;
    while (i < linia.size() && (linia[i] == ' ' || linia[i] == '\t'))
        ++i;
    if (linia.compare(i, 7, "#define") != 0)
        return 0;
    std::vector<std::string> paraules = Paraules(linia.substr(i + 7), 2);
    if (paraules.size() < 2 || !LlegeixNumero(paraules[1], numero))
        return -1;
    nom = paraules[0];
    return 1;
}

// The part of a messages line outside comments that may hold an entry; empty
// when none. Text before a "/*" is never read.
std::string PartForaComentaris(const std::string& linia, bool& en_comentari)
{
    size_t pos = 0;
    for (;;) {
        if (en_comentari) {
            size_t fi = linia.find("*/", pos);
            if (fi == std::string::npos)
                return {};
            pos = fi + 2;
            en_comentari = false;
        }
        size_t inici = linia.find("/*", pos);
        if (inici == std::string::npos)
            return linia.substr(pos);
        en_comentari = true;
        pos = inici + 2;
    }
}

std::string SignaturaMarcadorsFormat(const std::string& text)
{
    std::string signatura;
    size_t i = 0;
    const size_t n = text.size();
    auto car = [&](size_t p) { return p < n ? text[p] : '\0'; };
    auto es_digit = [&](size_t p) { return car(p) >= '0' && car(p) <= '9'; };
    while (i < n) {
        if (text[i] != '%') {
            ++i;
            continue;
        }
        size_t p = i + 1;
        // The printf flags; 'I' too, unless it begins the length "I64".
        while (car(p) != '\0' && (std::string_view("-+ #0'").find(car(p)) != std::string_view::npos ||
                                   (car(p) == 'I' && text.compare(p, 3, "I64") != 0)))
            ++p;
        // Argument positions are never filled by the code: such a text is refused.
        auto posicio = [&](size_t q) {
            size_t inici = q;
            while (es_digit(q))
                ++q;
            return q > inici && car(q) == '$' ? q : std::string::npos;
        };
        std::string part = "%";
        size_t dolar = std::string::npos;
        if (car(p) == '*') {
            part += '*';
            dolar = posicio(++p);
        } else {
            dolar = posicio(p);
            while (es_digit(p))
                ++p;
        }
        if (dolar == std::string::npos && car(p) == '.') {
            // A point alone is a precision of 0.
            if (car(++p) == '*') {
                part += ".*";
                dolar = posicio(++p);
            } else {
                while (es_digit(p))
                    ++p;
            }
        }
        if (dolar != std::string::npos) {
            signatura += "%$";
            i = dolar + 1;
            continue;
        }
        for (const char* longitud : {"hh", "h", "ll", "l", "L", "q", "z", "Z", "j", "t", "I64"}) {
            std::string_view l(longitud);
            if (text.compare(p, l.size(), l) == 0 && EsConversio(car(p + l.size()))) {
                part += l;
                p += l.size();
                break;
            }
        }
        const bool estels = part.find('*') != std::string::npos;
        if (!EsConversio(car(p)) || car(p) == '%' || car(p) == 'm') {
            // No argument is read but those of the stars, which no reference
            // text has in such a place: the marker refuses the text.
            if (estels)
                signatura += part + '?';
            i = EsConversio(car(p)) ? p + 1 : i + 1;
            continue;
        }
        signatura += part + car(p);
        i = p + 1;
    }
    return signatura;
}
