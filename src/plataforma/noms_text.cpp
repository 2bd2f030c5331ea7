#include "plataforma/noms_text.h"

#include <string_view>

#include "plataforma/noms.h"

namespace {

bool EsLletra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool EsAlfanumeric(char c) { return EsLletra(c) || (c >= '0' && c <= '9'); }

// What ends a name inside a text: a line end, a tab, or what no file name holds.
bool AcabaNom(char c) { return std::string_view("\r\n\t\"<>|*?").find(c) != std::string_view::npos; }

// An absolute name begins at i: "X:\" or "\\server", never inside a word.
bool ComencaNom(const std::string& t, size_t i)
{
    if (i + 2 >= t.size() || (i > 0 && (EsAlfanumeric(t[i - 1]) || t[i - 1] == '\\')))
        return false;
    if (EsLletra(t[i]) && t[i + 1] == ':' && t[i + 2] == '\\')
        return true;
    return t[i] == '\\' && t[i + 1] == '\\' && t[i + 2] != '\\' && t[i + 2] != ' ' && !AcabaNom(t[i + 2]);
}

}  // namespace

std::string TextProgramaATerminal(const std::string& text)
{
    std::string sortida;
    size_t copiat = 0;  // the text before this is in sortida
    for (size_t i = 0; i < text.size(); ++i) {
        if (!ComencaNom(text, i))
            continue;
        size_t fi = i + 2;
        while (fi < text.size() && !AcabaNom(text[fi]) && !(text[fi] == ' ' && ComencaNom(text, fi + 1)))
            ++fi;
        const bool unitat = text[i] != '\\';
        const size_t barra = text.rfind('\\', fi - 1);
        // The folders that hold it: a drive's root, or all up to the last backslash.
        std::string carpetes;
        if (unitat)
            carpetes = text.substr(i, barra == i + 2 ? 3 : barra - i);
        else if (barra > i + 1)
            carpetes = text.substr(i, barra - i);
        const std::string linux = carpetes.empty() ? std::string() : NomProgramaALinux(carpetes);
        if (!linux.empty()) {
            sortida += Cp1252AUtf8(text.substr(copiat, i - copiat));
            sortida += linux;
            if (linux.back() != '/')
                sortida += '/';
            copiat = barra + 1;
        }
        i = fi - 1;
    }
    return sortida + Cp1252AUtf8(text.substr(copiat));
}
