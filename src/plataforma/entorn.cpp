#include "plataforma/entorn.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdlib>

#include "base/cp1252.h"

namespace {

// The codeset of the user's locale, read without changing the program's own.
const std::string& JocCaractersTerminal()
{
    static const std::string joc = [] {
        std::string j;
        if (locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
            const char* c = nl_langinfo_l(CODESET, l);
            j = c ? c : "";
            freelocale(l);
        }
        std::transform(j.begin(), j.end(), j.begin(), [](unsigned char x) { return std::toupper(x); });
        return j;
    }();
    return joc;
}

bool EsASCII(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool TextTerminalACp1252(const std::string& text, std::string& convertit)
{
    // ASCII reads the same in every encoding the terminal may have.
    if (EsASCII(text)) {
        convertit = text;
        return true;
    }
    const std::string& joc = JocCaractersTerminal();
    if (joc == "ISO-8859-1" || joc == "ISO8859-1" || joc == "CP1252" || joc == "WINDOWS-1252") {
        convertit = text;
        return true;
    }
    // UTF-8, and also the C locale's ASCII: names on this system are UTF-8.
    convertit = Utf8ACp1252(text);
    return Cp1252AUtf8(convertit) == text;
}

std::string DonaCamiEntorn(const char* variable)
{
    const char* e = std::getenv(variable);
    if (!e)
        return {};
    std::string valor = e;
    std::string convertit;
    if (EsASCII(valor) || !TextTerminalACp1252(valor, convertit))
        return valor;
    return Cp1252AUtf8(convertit);
}

std::string ComprovaEntornPlataforma()
{
    const char* sistema = std::getenv("ORVALIS_SISTEMA");
    const bool arrel_per_defecte = !(sistema && *sistema);
    for (const char* variable :
         {"ORVALIS_SISTEMA", "ORVALIS_DIALEGS", "ORVALIS_TRANSCRIPCIO", "ORVALIS_IU", "TMPDIR", "HOME"}) {
        if (std::string(variable) == "HOME" && !arrel_per_defecte)
            continue;
        const char* valor = std::getenv(variable);
        std::string convertit;
        if (valor && !TextTerminalACp1252(valor, convertit))
            return variable;
    }
    return {};
}
