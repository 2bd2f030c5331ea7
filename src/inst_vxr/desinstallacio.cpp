/*
 * Registers the suite for removal by the system: a key is made under the machine-wide Uninstall
 * branch and filled with the command lines and texts shown there, the constants supplying the
 * fixed ones.
 */
#include "inst_vxr/desinstallacio.h"

#include <new>
#include <utility>

#include "general/missatge.h"
#include "inst_vxr/enllac_registre.h"

namespace {

constexpr const char* CLAU_DESINSTALLACIO = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The maker's pages of the uninstall entry.
constexpr const char* EDITOR_SUITE = "Orvalis-DURAX";
constexpr const char* URL_PRODUCTE = "https://www.orvalis.example/";
constexpr const char* URL_ACTUALITZACIONS = "https://www.orvalis.example/update/";
constexpr const char* URL_CONTACTE = "https://www.orvalis.example/contact/";
constexpr const char* ADRECA_CONTACTE = "support@orvalis.example";

}  // namespace

int EscriuEntradaDesinstallacio(const std::string& nom, const std::string& clau, const CadenaCami& directori,
                                const std::string& programa, const std::string& versio)
{
    Clau entrada;
    if (!entrada.Crea(HKEY_LOCAL_MACHINE, std::string(CLAU_DESINSTALLACIO) + "\\" + clau))
        return 0;
    // With an empty directori, programa is used as it stands. The path is quoted in both command
    // lines, so a folder with spaces does not split the command.
    std::string cami = programa;
    if (!directori.empty())
        AfegeixAdrecaANom(directori, cami, false);
    const std::pair<const char*, std::string> valors[] = {
        {"UninstallString", Cometes(cami) + " /UNINSTALL"},
        {"DisplayName", nom},
        {"ModifyPath", Cometes(cami)},
        {"DisplayVersion", versio},
        {"Publisher", EDITOR_SUITE},
        {"URLInfoAbout", URL_PRODUCTE},
        {"URLUpdateInfo", URL_ACTUALITZACIONS},
        {"HelpLink", URL_CONTACTE},
        {"Contact", ADRECA_CONTACTE},
    };
    // Values go in table order and the first failure ends the call with 0; nothing here removes
    // the key or the values already written.
    for (const auto& [valor, text] : valors)
        if (!EscriuText(*entrada, valor, text))
            return 0;
    return 1;
}
