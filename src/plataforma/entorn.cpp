#include "plataforma/entorn.h"

#include <fcntl.h>
#include <grp.h>
#include <langinfo.h>
#include <limits.h>
#include <pwd.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "base/cp1252.h"
#include "missatges/general.h"
#include "plataforma/cataleg.h"
#include "plataforma/fitxers.h"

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


std::string Pare(const std::string& carpeta)
{
    const size_t barra = carpeta.rfind('/');
    return barra == 0 || barra == std::string::npos ? "/" : carpeta.substr(0, barra);
}

}  // namespace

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

bool GrupNomesDelPropietari(gid_t grup, uid_t propietari)
{
    // As Debian's ssh (user-group-modes): the group's only member is the
    // owner, by its primary group or its member list; a group with no member
    // at all serves set-group-ID programs and is nobody's own.
    const group* g = getgrgid(grup);
    if (!g)
        return false;
    std::vector<std::string> llista;
    for (char** m = g->gr_mem; m && *m; ++m)
        llista.emplace_back(*m);
    bool membres = false;
    for (const std::string& nom : llista) {
        const passwd* pw = getpwnam(nom.c_str());
        if (!pw || pw->pw_uid != propietari)
            return false;
        membres = true;
    }
    bool altre = false;
    setpwent();
    while (const passwd* pw = getpwent())
        if (pw->pw_gid == grup) {
            membres = true;
            if (pw->pw_uid != propietari) {
                altre = true;
                break;
            }
        }
    endpwent();
    return membres && !altre;
}

namespace {

// The access ACL as the kernel keeps it (linux/posix_acl_xattr.h): a version
// word, then entries of tag, permissions and id, all little-endian.
constexpr const char* XATTR_ACL_ACCES = "system.posix_acl_access";
constexpr uint32_t VERSIO_ACL = 2;
constexpr size_t MIDA_CAPCALERA_ACL = 4, MIDA_ENTRADA_ACL = 8;
constexpr uint16_t ACL_USUARI_PROPIETARI = 0x01, ACL_USUARI = 0x02, ACL_GRUP_PROPIETARI = 0x04, ACL_GRUP = 0x08,
                   ACL_MASCARA = 0x10, ACL_ALTRES = 0x20;
constexpr uint16_t ACL_ESCRIPTURA = 0x02;

uint32_t LlegeixLE(const unsigned char* p, size_t bytes)
{
    uint32_t valor = 0;
    for (size_t i = bytes; i > 0; --i)
        valor = (valor << 8) | p[i - 1];
    return valor;
}

// llegeix(buffer, mida) as getxattr: the ACL's bytes, its size with a null
// buffer, or -1 with errno.
template <typename Llegeix>
bool EscrivibleAltriAcl(const struct stat& st, Llegeix llegeix)
{
    if ((st.st_mode & S_IWOTH) != 0)
        return true;
    // With an extended ACL the group bits are its mask, which bounds every
    // entry but the owner's: without write there, no entry grants it.
    if ((st.st_mode & S_IWGRP) == 0)
        return false;
    std::vector<unsigned char> acl;
    ssize_t n = -1;
    for (int intent = 0; intent < 4; ++intent) {
        n = llegeix(nullptr, 0);
        if (n < 0)
            break;
        acl.resize(static_cast<size_t>(n));
        n = llegeix(acl.data(), acl.size());
        if (n >= 0 || errno != ERANGE)
            break;  // else it grew meanwhile
    }
    if (n < 0) {
        // No ACL beyond the mode bits (or none the file system keeps): the
        // group bits are the owning group's.
        if (errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP)
            return !GrupNomesDelPropietari(st.st_gid, st.st_uid);
        return true;
    }
    const size_t mida = static_cast<size_t>(n);
    if (mida < MIDA_CAPCALERA_ACL || (mida - MIDA_CAPCALERA_ACL) % MIDA_ENTRADA_ACL != 0 ||
        LlegeixLE(acl.data(), 4) != VERSIO_ACL)
        return true;
    for (size_t p = MIDA_CAPCALERA_ACL; p < mida; p += MIDA_ENTRADA_ACL) {
        const auto etiqueta = static_cast<uint16_t>(LlegeixLE(&acl[p], 2));
        const bool escriu = (LlegeixLE(&acl[p + 2], 2) & ACL_ESCRIPTURA) != 0;
        const auto id = LlegeixLE(&acl[p + 4], 4);
        switch (etiqueta) {
        case ACL_USUARI_PROPIETARI:
        case ACL_MASCARA:
        case ACL_ALTRES:  // the mode's own bits, judged above
            break;
        case ACL_USUARI:
            if (escriu && id != st.st_uid)
                return true;
            break;
        case ACL_GRUP:
            if (escriu && !GrupNomesDelPropietari(static_cast<gid_t>(id), st.st_uid))
                return true;
            break;
        case ACL_GRUP_PROPIETARI:
            if (escriu && !GrupNomesDelPropietari(st.st_gid, st.st_uid))
                return true;
            break;
        default:
            return true;  // an entry of a kind not known here
        }
    }
    return false;
}

}  // namespace

bool EscrivibleAltri(const struct stat& st, int fd)
{
    return EscrivibleAltriAcl(st, [fd](void* valor, size_t mida) {
        const ssize_t n = fgetxattr(fd, XATTR_ACL_ACCES, valor, mida);
        if (n >= 0 || errno != EBADF)
            return n;
        // A place descriptor (O_PATH) takes no call of extended attributes:
        // /proc/self/fd leads to the very file it holds.
        return getxattr(("/proc/self/fd/" + std::to_string(fd)).c_str(), XATTR_ACL_ACCES, valor, mida);
    });
}

bool EscrivibleAltri(const struct stat& st, const std::string& cami)
{
    return EscrivibleAltriAcl(st, [&cami](void* valor, size_t mida) {
        return lgetxattr(cami.c_str(), XATTR_ACL_ACCES, valor, mida);
    });
}

std::string CarpetaAliena(const std::string& carpeta, bool comuna, std::string* falta)
{
    if (falta)
        falta->clear();
    const uid_t usuari = geteuid();
    const auto de_confianca = [usuari](const struct stat& st) { return st.st_uid == usuari || st.st_uid == 0; };
    // Others can rename or remove what a folder holds, unless it is sticky.
    const auto oberta = [](const struct stat& st, const std::string& cami) {
        return EscrivibleAltri(st, cami) && (st.st_mode & S_ISVTX) == 0;
    };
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
            sencer = false;  // the rest is missing
            if (falta)
                *falta = seguent;
            break;
        }
        // A link or a folder of the run's user or root, in a folder others
        // can write: only the sticky bit keeps them from putting another
        // in its place.
        if (oberta(st, fet))
            return fet;
        if (S_ISLNK(fill.st_mode)) {
            char desti[PATH_MAX];
            const ssize_t n = readlink(seguent.c_str(), desti, sizeof desti - 1);
            if (!de_confianca(fill) || n <= 0 || ++salts > MAX_ENLLACOS)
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
        fet = seguent;
        st = fill;
    }
    // The last folder reached: the place itself, or the folder its missing
    // part will be made in (a sticky shared one serves, as above).
    if (EscrivibleAltri(st, fet) && !((st.st_mode & S_ISVTX) != 0 && (comuna || !sencer)))
        return fet;
    return {};
}

namespace {

std::string TextMissatge(unsigned numero, const char* angles, const std::string& a, const std::string& b)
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
    return text;
}

}  // namespace

void AvisaAmbMissatge(unsigned numero, const char* angles, const std::string& a, const std::string& b)
{
    std::fprintf(stderr, "%s\n", Cp1252AUtf8(TextMissatge(numero, angles, a, b)).c_str());
    std::fflush(stderr);
}

void AcabaAmbMissatge(unsigned numero, const char* angles, const std::string& a, const std::string& b)
{
    AvisaAmbMissatge(numero, angles, a, b);
    // The places are asked for deep inside any call, none of which could go
    // on without them: the run ends here, as main would end it, with nothing made.
    std::exit(1);
}

void RefusaCarpetaAliena(const std::string& carpeta, const char* variable)
{
    AcabaAmbMissatge(msg::Carpeta_aliena_s_s, TEXT_CARPETA_ALIENA, Utf8ACp1252(carpeta), variable);
}

void RefusaCarpetaInexistent(const std::string& carpeta, const char* variable)
{
    AcabaAmbMissatge(msg::Carpeta_inexistent_s_s,
                     "The folder %s, on the path %s gives, does not exist: the program does not make it, and "
                     "uses no place in it.",
                     Utf8ACp1252(carpeta), variable);
}

int ObreLlocPropi(const std::string& carpeta, const char* variable, bool comuna)
{
    std::string falta;
    if (const std::string aliena = CarpetaAliena(carpeta, comuna, &falta); !aliena.empty())
        RefusaCarpetaAliena(aliena, variable);
    if (!falta.empty())
        RefusaCarpetaInexistent(falta, variable);
    // No other user can change a folder of the path that passed: its name
    // leads where it was checked.
    return open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
