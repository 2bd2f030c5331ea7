// The title of an HTML file and the date of a web server's answer, on any
// bytes. Byte 0 is the size of the title's buffer, the rest both the file's
// text and the date's text. The title is read (0), never longer than the
// buffer holds, and a file without a title tag leaves the buffer as it was;
// nothing is written. A date that is read, written in the web's form (from
// the year 1970 to 9999), reads back as the same time.
#include <ctime>

#include "fuzz_comu.h"
#include "general/html.h"
#include "plataforma/internet.h"

namespace {

namespace fs = std::filesystem;

bool TeEtiquetaTitol(const std::string& text)
{
    for (const char* e : {"<TITLE>", "<title>", "<Title>"})
        if (text.find(e) != std::string::npos)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 1)
        return 0;
    const size_t buffer = dades[0];
    const std::string text = fuzz::Text(dades + 1, mida - 1);
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "h");
    fuzz::EscriuFitxer(carpeta / "p.htm", text);
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);

    const std::string anterior = "anterior";
    std::string titol = anterior;
    const int r = LlegeixTitolHTML("c:\\h\\p.htm", titol, "defecte", buffer);
    VX_COMPROVA(r == 0, std::to_string(r));
    if (!TeEtiquetaTitol(text))
        VX_COMPROVA(titol == anterior, "a title from a file without one: " + fuzz::Visible(titol));
    else if (buffer > 0)
        VX_COMPROVA(titol.size() < buffer, std::to_string(titol.size()) + " characters in a buffer of " +
                                               std::to_string(buffer));
    VX_COMPROVA(fuzz::Contingut(carpeta) == abans, "reading the title changed the folder");

    if (text.find('\0') != std::string::npos)
        return 0;
    const std::optional<std::time_t> temps = LlegeixTempsInternet(text);
    if (!temps)
        return 0;
    const std::string escrit = FormataTempsInternet(*temps);
    std::tm t{};
    if (escrit.empty() || !gmtime_r(&*temps, &t) || t.tm_year < 70)
        return 0;
    const std::optional<std::time_t> altra = LlegeixTempsInternet(escrit);
    VX_COMPROVA(altra && *altra == *temps, escrit + " read back as " + (altra ? std::to_string(*altra) : "nothing") +
                                               ", not " + std::to_string(*temps));
    return 0;
}
