#include "plataforma/entorn.h"

#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "base/cp1252.h"
#include "missatges/general.h"
#include "plataforma/cataleg.h"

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

namespace {

// The message where no catalogue is open yet (the places are checked before
// the catalogue is found): its English text.
constexpr const char* TEXT_CARPETA_ALIENA =
    "The folder %s, on the path %s gives, is another user's or another user can write to it: the program "
    "neither uses it nor makes anything there.";

void AfegeixComponents(std::deque<std::string>& cua, const std::string& cami)
{
    std::deque<std::string> nous;
    for (size_t inici = 0; inici <= cami.size();) {
        const size_t fi = std::min(cami.find('/', inici), cami.size());
        if (fi > inici)
            nous.push_back(cami.substr(inici, fi - inici));
        inici = fi + 1;
    }
    cua.insert(cua.begin(), nous.begin(), nous.end());
}

std::string Pare(const std::string& carpeta)
{
    const size_t barra = carpeta.rfind('/');
    return barra == 0 || barra == std::string::npos ? "/" : carpeta.substr(0, barra);
}

}  // namespace

std::string CarpetaAliena(const std::string& carpeta, bool comuna)
{
    const uid_t usuari = geteuid();
    const auto de_confianca = [usuari](const struct stat& st) { return st.st_uid == usuari || st.st_uid == 0; };
    std::deque<std::string> pendents;
    if (carpeta.empty() || carpeta[0] != '/') {
        char actual[PATH_MAX];
        if (!getcwd(actual, sizeof actual))
            return carpeta;
        AfegeixComponents(pendents, actual);
    }
    {
        std::deque<std::string> propis;
        AfegeixComponents(propis, carpeta);
        pendents.insert(pendents.end(), propis.begin(), propis.end());
    }
    // The path walked so far holds no link; st is its last folder's.
    std::string fet = "/";
    struct stat st {};
    if (lstat("/", &st) != 0 || !de_confianca(st))
        return "/";
    bool sencer = true;
    for (int salts = 0; !pendents.empty();) {
        const std::string c = pendents.front();
        pendents.pop_front();
        if (c == ".")
            continue;
        if (c == "..") {
            fet = Pare(fet);
            if (lstat(fet.c_str(), &st) != 0)
                return fet;
            continue;
        }
        const std::string seguent = fet == "/" ? "/" + c : fet + "/" + c;
        struct stat fill {};
        if (lstat(seguent.c_str(), &fill) != 0) {
            sencer = false;  // the rest is the run's to make
            break;
        }
        if (S_ISLNK(fill.st_mode)) {
            char desti[PATH_MAX];
            const ssize_t n = readlink(seguent.c_str(), desti, sizeof desti - 1);
            if (!de_confianca(fill) || n <= 0 || ++salts > 40)
                return seguent;
            const std::string text(desti, static_cast<size_t>(n));
            AfegeixComponents(pendents, text);
            if (text[0] == '/') {
                fet = "/";
                lstat("/", &st);
            }
            continue;
        }
        if (!de_confianca(fill))
            return seguent;
        // A folder above that others can write, with a folder of the run's
        // user or root below: only the sticky bit keeps them from renaming it.
        if ((st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0)
            return fet;
        fet = seguent;
        st = fill;
    }
    // The last folder reached: the place itself, or the folder its missing
    // part will be made in (a sticky shared one serves, as above).
    if ((st.st_mode & 022) != 0 && !((st.st_mode & S_ISVTX) != 0 && (comuna || !sencer)))
        return fet;
    return {};
}

void AcabaAmbMissatge(unsigned numero, const char* angles, const std::string& a, const std::string& b)
{
    std::string text = FormataMissatgeCataleg(numero, a.c_str(), b.c_str());
    if (text.empty()) {
        text = angles;
        size_t p = 0;
        for (const std::string* valor : {&a, &b})
            if ((p = text.find("%s", p)) != std::string::npos) {
                text.replace(p, 2, *valor);
                p += valor->size();
            }
    }
    std::fprintf(stderr, "%s\n", Cp1252AUtf8(text).c_str());
    std::fflush(stderr);
    // The places are asked for deep inside any call, none of which could go
    // on without them: the run ends here, as main would end it, with nothing made.
    std::exit(1);
}

void RefusaCarpetaAliena(const std::string& carpeta, const char* variable)
{
    AcabaAmbMissatge(msg::Carpeta_aliena_s_s, TEXT_CARPETA_ALIENA, Utf8ACp1252(carpeta), variable);
}
