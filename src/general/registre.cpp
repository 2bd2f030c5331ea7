/*
 * Answers how the user's system opens files by walking the registry, and falls back to win.ini
 * when the class gives no command. The public registry questions first call AvisaSiRegistreMalmes,
 * which shares one flag so that a damaged registry file is reported a single time. A command line
 * found on the way goes to SeparaProgramaIArguments, which cuts it in place into program and fixed
 * arguments. Results are 1 or 0, and a missing key or value counts as an ordinary 0, not as an
 * error to show.
 */
#include "general/registre.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/noms.h"
#include "plataforma/perfil.h"
#include "plataforma/registre_plataforma.h"

namespace {

constexpr const char* CLAU_EXPLORADOR_AVANCAT =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
constexpr const char* CLAU_EXPLORADOR_FILEEXTS =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.";
constexpr const char* VALOR_AMAGA_EXTENSIONS = "HideFileExt";
constexpr std::array<const char*, 5> EXTENSIONS_EXECUTABLES = {".exe", ".pif", ".bat", ".com", ".cmd"};

struct AvisosRegistre {
    bool fitxer_malmes = false;  // the unreadable registry file has been reported
};
AvisosRegistre avisos_registre;

// Reports once that the registry file cannot be read; the look-ups go on and
// find nothing there.
void AvisaSiRegistreMalmes()
{
    if (avisos_registre.fitxer_malmes || DonaLiniaErronaRegistre() == 0)
        return;
    // Set before the message is shown, so that a look-up made while it is on the screen does not
    // report again.
    avisos_registre.fitxer_malmes = true;
    const std::string fitxer = NomLinuxAPrograma(DonaFitxerRegistre());
    MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, fitxer.c_str()));
}

void TreuCometes(std::string& text)
{
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
}

// The class of an extension: the default value of its key, or the key itself
// ("mailto" for mailto: links).
std::string ClasseExtensio(const std::string& extensio)
{
    if (IgualsSenseMajuscules(extensio, "mailto"))
        return extensio;
    const std::string clau = "." + extensio;
    std::string classe;
    // An extension without a class, or with an empty one, may hold its shell and DefaultIcon keys
    // itself: "xyz" then gives ".xyz".
    if (LlegeixTextPerDefecteRegistre(HKEY_CLASSES_ROOT, clau, classe) != ERROR_SUCCESS || classe.empty())
        return clau;
    return classe;
}

}  // namespace

int DonaExtensionsVisiblesExplorador()
{
    AvisaSiRegistreMalmes();
    ClauRegistre clau;
    if (ObreClauRegistre(HKEY_CURRENT_USER, CLAU_EXPLORADOR_AVANCAT, clau) != ERROR_SUCCESS)
        return 0;
    ValorRegistre valor;
    const long r = LlegeixValorRegistre(clau, VALOR_AMAGA_EXTENSIONS, valor);
    TancaClauRegistre(clau);
    // A missing value, another type or a length other than four bytes counts as extensions hidden.
    return r == ERROR_SUCCESS && valor.tipus == REG_DWORD && valor.dades.size() == 4 &&
           valor.Dword() == 0;
}

int PosaExtensionsVisiblesExplorador(int mostra)
{
    AvisaSiRegistreMalmes();
    ClauRegistre clau;
    if (CreaClauRegistre(HKEY_CURRENT_USER, CLAU_EXPLORADOR_AVANCAT, clau) != ERROR_SUCCESS)
        return 0;
    // The value says hide, the parameter says show, so the two are opposites: mostra 1 writes 0.
    const long r = EscriuValorRegistre(clau, VALOR_AMAGA_EXTENSIONS, ValorDwordRegistre(mostra ? 0 : 1));
    TancaClauRegistre(clau);
    return r == ERROR_SUCCESS;
}

int SeparaProgramaIArguments(std::string& linia, std::string* arguments)
{
    try {
        if (arguments)
            arguments->clear();
        const char* extensio = nullptr;
        // The order of the table decides which extension is taken, not the place in the line.
        for (const char* e : EXTENSIONS_EXECUTABLES)
            if (CercaSubcadenaSenseMajuscules(linia, e) != std::string::npos) {
                extensio = e;
                break;
            }

        // With no known extension the program is the quoted part, quotes included, or the text up
        // to the first blank. What follows is dropped and arguments stays empty.
        if (!extensio) {
            if (!linia.empty() && linia[0] == '"') {
                const size_t tancament = linia.find('"', 1);
                if (tancament == std::string::npos)
                    return 0;
                linia.resize(tancament + 1);
            } else if (const size_t blanc = linia.find(' '); blanc != std::string::npos) {
                linia.resize(blanc);
            }
            return linia.empty() ? 0 : 1;
        }

        int marques = 0;
        // The numbers are tried from 1 until one is missing, so a %3 without a %2 stays in the
        // line. The line "C:\p\w.exe" "%1" /x loses %1, then the empty quotes, which leaves two
        // blanks before /x.
        for (int n = 1;; ++n) {
            const std::string marca = '%' + std::to_string(n);
            if (linia.find(marca) == std::string::npos)
                break;
            SubstitueixSubcadena(linia, marca, "");
            SubstitueixSubcadena(linia, "\"\"", "");
            ++marques;
        }
        // One pass for each placeholder removed closes the gaps they left.
        for (int i = 0; i < marques; ++i)
            SubstitueixSubcadena(linia, "  ", " ");
        // Trailing blanks go first, so that a line that held nothing but the program and its
        // placeholders gives no arguments.
        linia.erase(linia.find_last_not_of(" \t") + 1);

        // The path ends with the extension, or with the quote that closes it.
        size_t fi = CercaSubcadenaSenseMajuscules(linia, extensio) + 4;
        // In "C:\p\w.exe" /x the extension ends at position 11, where the closing quote stands, so
        // fi becomes 12.
        if (fi < linia.size() && linia[fi] == '"')
            ++fi;
        // Skips the one separator at fi. The test that fi lies inside the line keeps fi + 1 within
        // what substr accepts.
        if (arguments && fi < linia.size()) {
            *arguments = linia.substr(fi + 1);
            linia.resize(fi);
        }
        TreuCometes(linia);
        return 1;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
}

// Two look-ups: the extension's key gives the application's name, and the name gives its open
// command. programa is written once a command has been found, so a 0 before that leaves the
// caller's text as it was.
int DonaOrdreObrirAplicacioExtensio(std::string& programa, const std::string& extensio,
                                    std::string* arguments)
{
    try {
        if (arguments)
            arguments->clear();
        AvisaSiRegistreMalmes();
        ClauRegistre clau;
        if (ObreClauRegistre(HKEY_CURRENT_USER, CLAU_EXPLORADOR_FILEEXTS + extensio, clau) != ERROR_SUCCESS)
            return 0;
        ValorRegistre aplicacio;
        const long r = LlegeixValorRegistre(clau, "Application", aplicacio);
        TancaClauRegistre(clau);
        if (r != ERROR_SUCCESS || aplicacio.tipus != REG_SZ || aplicacio.Text().empty())
            return 0;
        std::string ordre;
        if (LlegeixTextPerDefecteRegistre(HKEY_CLASSES_ROOT,
                                          "Applications\\" + aplicacio.Text() + "\\shell\\open\\command",
                                          ordre) != ERROR_SUCCESS ||
            ordre.empty())
            return 0;
        programa = ordre;
        return SeparaProgramaIArguments(programa, arguments);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// The sources are asked in a fixed order: executable extensions, the user's choice in Explorer,
// the class's command, then the Extensions section of the profile. The first that has a command
// decides.
int DonaProgramaAssociatExtensio(std::string& programa, const std::string& extensio,
                                 std::string* arguments)
{
    if (arguments)
        arguments->clear();
    AvisaSiRegistreMalmes();
    if (!IgualsSenseMajuscules(extensio, "mailto")) {
        const std::string amb_punt = "." + extensio;
        for (const char* e : EXTENSIONS_EXECUTABLES)
            if (IgualsSenseMajuscules(amb_punt, e)) {
                programa.clear();
                return 1;
            }
        if (DonaOrdreObrirAplicacioExtensio(programa, extensio, arguments))
            return 1;
    }

    const std::string classe = ClasseExtensio(extensio);
    std::string verb;
    if (LlegeixTextPerDefecteRegistre(HKEY_CLASSES_ROOT, classe + "\\shell", verb) != ERROR_SUCCESS)
        verb.clear();
    std::string ordre;
    // The default value of the shell key names the preferred verb, and "open" stands in when there
    // is none: class "txtfile" gives "txtfile\shell\open\command".
    const std::string clau_ordre = classe + "\\shell\\" + (verb.empty() ? "open" : verb) + "\\command";
    if (LlegeixTextPerDefecteRegistre(HKEY_CLASSES_ROOT, clau_ordre, ordre) == ERROR_SUCCESS &&
        !ordre.empty()) {
        programa = ordre;
        return SeparaProgramaIArguments(programa, arguments);
    }

    ordre = LlegeixCadenaPerfil("Extensions", extensio, "");
    if (ordre.empty())
        return 0;
    programa = ordre;
    return SeparaProgramaIArguments(programa, arguments);
}

int DonaIconaAssociadaExtensio(std::string& fitxer_icona, long& index, const std::string& extensio)
{
    AvisaSiRegistreMalmes();
    std::string valor;
    const long r =
        LlegeixTextPerDefecteRegistre(HKEY_CLASSES_ROOT, ClasseExtensio(extensio) + "\\DefaultIcon", valor);
    // ERROR_INVALID_DATA is let through as long as some text came with it.
    if ((r != ERROR_SUCCESS && r != ERROR_INVALID_DATA) || valor.empty())
        return 0;
    // The last comma is the separator, so a path may hold commas itself: "C:\a,b.dll,-3" gives
    // "C:\a,b.dll" and -3.
    const size_t coma = valor.rfind(',');
    if (coma == std::string::npos) {
        fitxer_icona = valor;
        index = 0;
    } else {
        fitxer_icona = valor.substr(0, coma);
        index = std::atol(valor.c_str() + coma + 1);
    }
    TreuCometes(fitxer_icona);
    return 1;
}

int DonaTipusInstallacioWindows()
{
    try {
        const std::string windows = DonaDirectoriWindows();
        const auto existeix = [&](const char* nom) { return ComprovaAccesFitxer(windows + nom, 0) == 0; };
        const bool win_com = existeix("\\WIN.COM");
        const bool kernel32_nt = existeix("\\SYSTEM32\\KERNEL32.DLL");
        const bool kernel32 = existeix("\\SYSTEM\\KERNEL32.DLL") || existeix("\\KERNEL32.DLL");
        const bool win32s = existeix("\\SYSTEM\\WIN32S16.DLL") || existeix("\\WIN32S16.DLL");
        // The order of the tests matters: either of these files settles the answer as 2 before
        // WIN.COM is looked at. Of what remains, KERNEL32.DLL in SYSTEM32 gives 0 with WIN.COM and
        // 2 without it, and its absence gives 1.
        if (kernel32 || win32s)
            return 2;
        if (win_com && kernel32_nt)
            return 0;
        return kernel32_nt ? 2 : 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void ReiniciaAvisosRegistre()
{
    avisos_registre = AvisosRegistre{};
}
