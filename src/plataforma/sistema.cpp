// The system the program sees. Its root is $ORVALIS_SISTEMA (default
// ~/.orvalis). On first use sistema.ini is read (or its defaults taken) and
// kept until ReiniciaSistema, and the root, sistema.ini with the defaults and
// the folders below are made where missing; a run that only reads
// (PosaSistemaNomesLectura: the tools) makes nothing and keeps the defaults
// in memory. A root, existing or to be made, is used only when it is the
// run's own (CarpetaAliena): another user's root would map every name the
// run writes, and its links would lead the run's writes anywhere.
//
// sistema.ini is a Linux file in UTF-8 (values reach the program in 1252;
// one byte-order mark before it is skipped), its lines ended by LF or CR LF,
// each blank, a comment (';' or '#'), a section header or a key of a
// section. A file otherwise, or larger than any settings file, is named with
// the reason and the defaults serve; nothing is written over it.
//
//   [Unitats]      drive letter = Linux folder; a relative folder lies under the
//                  root; an empty value leaves the drive unmapped.
//                  Defaults: C=drive_c, Z=/
//   [Carpetes]     special folders, in Windows form:
//                  Windows, Sistema (the system folder),
//                  ProgramesTotsUsuaris, EscriptoriTotsUsuaris (Programs menu and
//                  desktop of all users), ProgramesUsuari, EscriptoriUsuari (of
//                  the current user). Those under the root are made on first use.
//   [Windows]      the version the probes answer: VersioMajor, VersioMenor,
//                  VersioCompilacio, IdPlataforma (2 = NT), ServicePack.
//   [Pantalla]     the display the probes answer: BitsPerPixel, Plans.
//   [Internet]     Connectat=1|0 fixes the connection state the web client
//                  answers (not written by default: without it the state comes
//                  from the machine's network interfaces).
//   [EspaiLliure]  drive letter = bytes: the free space that drive answers
//                  (not written by default: the file system's own figure).
//
// UNC shares live under unc/SERVER/SHARE in the root.
#include "plataforma/sistema.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/cadenes.h"
#include "base/cp1252.h"
#include "base/majuscules.h"
#include "base/marca_utf8.h"
#include "plataforma/carpetes_fetes.h"
#include "plataforma/cataleg.h"
#include "plataforma/entorn.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "plataforma/transcripcio.h"
#include "missatges/general.h"

namespace fs = std::filesystem;

namespace {

// The mode of the folders the run makes for itself: never the umask's (a
// login's umask 002 would make them group-writable); the umask may still
// take bits away.
constexpr mode_t MODE_CARPETA_PROPIA = 0755;

struct EntradaSistema {
    std::string seccio, clau, valor;  // UTF-8, as in the file
};

struct EstatSistema {
    bool iniciat = false;
    std::string arrel;
    std::vector<EntradaSistema> entrades;
    std::array<std::string, 26> unitats, unitats_reals;
    std::string unc, unc_real;
    // The root was given by HOME (no ORVALIS_SISTEMA).
    bool per_defecte = false;
    // There is no sistema.ini (or it is empty): the defaults' text is
    // written when the root is made.
    bool ini_nou = true;
    std::string text;
    // The root, sistema.ini and the folders below were made; the root is
    // held open from then on (or from its reading, when it existed), so that
    // what the run writes in it by name relative to it stays there.
    bool fet = false;
    int descriptor = -1;
    // The folders with their links resolved are found at the first question
    // about them: most runs never ask.
    bool reals_fets = false;
};
// Made at first use and never destroyed: nothing at start or exit for it.
EstatSistema& EstatSistemaActual()
{
    static EstatSistema* const estat_sistema = new EstatSistema;
    return *estat_sistema;
}

// The private temporary folder outlives ReiniciaSistema: it is the process's.
struct TemporalPrivat {
    std::string cami;
    pid_t propietari = 0;
    bool esborrat_a_la_sortida = false;  // the removal at exit is registered
};
// Made at first use and never destroyed: nothing at start or exit for it.
TemporalPrivat& TemporalPrivatActual()
{
    static TemporalPrivat* const temporal_privat = new TemporalPrivat;
    return *temporal_privat;
}

std::string CarpetaAbsoluta(const std::string& cami)
{
    std::error_code ec;
    fs::path p = fs::absolute(cami, ec);
    if (ec)
        p = cami;
    std::string r = p.lexically_normal().string();
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r;
}

std::string CarpetaReal(const std::string& cami)
{
    std::error_code ec;
    std::string r = fs::weakly_canonical(cami, ec).string();
    if (ec)
        return cami;
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r;
}

bool EstaDins(const std::string& carpeta, const std::string& cami)
{
    return cami == carpeta ||
           (cami.size() > carpeta.size() && cami.compare(0, carpeta.size(), carpeta) == 0 &&
            cami[carpeta.size()] == '/');
}

std::string NomUsuari()
{
    if (const char* e = std::getenv("USER"); e && *e)
        return e;
    if (const passwd* pw = getpwuid(getuid()))
        return pw->pw_name;
    return "usuari";
}

std::string ArrelPerDefecte()
{
    std::string h = DonaCamiEntorn("HOME");
    if (h.empty())
        if (const passwd* pw = getpwuid(getuid()))
            h = pw->pw_dir;
    return (h.empty() ? std::string("/tmp") : h) + "/.orvalis";
}

std::string TextPerDefecte()
{
    const std::string usuari = NomUsuari();
    return "; The system the program sees. Written on first use; edit it freely.\n"
           "; [Unitats]: drive = Linux folder (relative: under this folder).\n"
           "[Unitats]\n"
           "C=drive_c\n"
           "Z=/\n"
           "\n"
           "; Special folders, in Windows form.\n"
           "[Carpetes]\n"
           "Windows=C:\\WINDOWS\n"
           "Sistema=C:\\WINDOWS\\system32\n"
           "ProgramesTotsUsuaris=C:\\Documents and Settings\\All Users\\Start Menu\\Programs\n"
           "EscriptoriTotsUsuaris=C:\\Documents and Settings\\All Users\\Desktop\n"
           "ProgramesUsuari=C:\\Documents and Settings\\" + usuari + "\\Start Menu\\Programs\n"
           "EscriptoriUsuari=C:\\Documents and Settings\\" + usuari + "\\Desktop\n"
           "\n"
           "; What the version and display probes answer.\n"
           "[Windows]\n"
           "VersioMajor=5\n"
           "VersioMenor=1\n"
           "VersioCompilacio=2600\n"
           "IdPlataforma=2\n"
           "ServicePack=Service Pack 3\n"
           "\n"
           "[Pantalla]\n"
           "BitsPerPixel=24\n"
           "Plans=1\n";
}

// Why sistema.ini cannot be used: a message of the catalogue (with a
// number for those that take one), or a system error. Kept as numbers, not
// as text, so that a reading with the catalogue open and one without tell
// the same reason.
struct MotiuSistema {
    unsigned missatge = 0;
    int error = 0;  // errno, for a reason the system gives
    long long valor = 0;
    bool operator==(const MotiuSistema&) const = default;
    bool Buit() const { return missatge == 0 && error == 0; }
};

// The text sistema.ini holds (one byte-order mark skipped) as entries; a
// reason when it is no such text: not UTF-8 (a NUL, random bytes), lines
// ended by a lone CR, or a line that is neither blank, a comment (';' or
// '#'), a section header ("[name]", text after the ']' aside) nor a key
// ("name=value") of a section. Read loosely, any of them would leave the
// system on its defaults without a word.
MotiuSistema Analitza(std::string_view text, std::vector<EntradaSistema>& entrades)
{
    entrades.clear();
    if (text.find('\0') != std::string_view::npos)
        return {msg::Motiu_no_text_utf8};
    for (const char32_t c : DescodificaUtf8(text))
        if (c >= 0xDC80 && c <= 0xDCFF)  // a byte that begins no UTF-8 sequence
            return {msg::Motiu_no_text_utf8};
    std::string seccio;
    long numero = 0;
    for (size_t inici = 0; inici < text.size();) {
        const size_t fi = std::min(text.find('\n', inici), text.size());
        std::string_view vista = text.substr(inici, fi - inici);
        inici = fi + 1;
        ++numero;
        if (!vista.empty() && vista.back() == '\r')
            vista.remove_suffix(1);
        if (vista.find('\r') != std::string_view::npos)
            return {msg::Motiu_linies_acabades_cr};
        const std::string linia = Retalla(vista, BLANCS);
        if (linia.empty() || linia[0] == ';' || linia[0] == '#')
            continue;
        const MotiuSistema mala{msg::Motiu_linia_d_no_seccio_clau_comentari, 0, numero};
        if (linia[0] == '[') {
            const size_t tanca = linia.find(']');
            if (tanca == std::string::npos)
                return mala;
            seccio = Retalla(linia.substr(1, tanca - 1), BLANCS);
            if (seccio.empty())
                return mala;
            continue;
        }
        const size_t igual = linia.find('=');
        if (igual == std::string::npos || seccio.empty())
            return mala;
        std::string clau = Retalla(linia.substr(0, igual), BLANCS);
        if (clau.empty())
            return mala;
        entrades.push_back({seccio, std::move(clau), Retalla(linia.substr(igual + 1), BLANCS)});
    }
    return {};
}

const EntradaSistema* Troba(const std::string& seccio, const std::string& clau)
{
    for (const EntradaSistema& e : EstatSistemaActual().entrades)
        if (IgualsSenseMajusculesASCII(e.seccio, seccio) && IgualsSenseMajusculesASCII(e.clau, clau))
            return &e;
    return nullptr;
}

// A folder under the root, opened from the root's descriptor one component at
// a time and made where missing (when `fes`): a link on the way is followed
// only when the run's user owns it. -1 when it cannot be had.
int ObreCarpetaDins(const std::string& cami, bool fes)
{
    const EstatSistema& e = EstatSistemaActual();
    if (e.descriptor < 0 || !EstaDins(e.arrel, cami))
        return -1;
    int carpeta = fcntl(e.descriptor, F_DUPFD_CLOEXEC, 0);
    for (size_t inici = e.arrel.size() + 1; carpeta >= 0 && inici < cami.size() + 1;) {
        const size_t fi = std::min(cami.find('/', inici), cami.size());
        const std::string nom = cami.substr(inici, fi - inici);
        inici = fi + 1;
        if (nom.empty() || nom == ".")
            continue;
        int fill = openat(carpeta, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fill < 0 && errno == ENOENT && fes && mkdirat(carpeta, nom.c_str(), MODE_CARPETA_PROPIA) == 0)
            fill = openat(carpeta, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fill < 0 && (errno == ELOOP || errno == ENOTDIR) &&
            fstatat(carpeta, nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
            st.st_uid == geteuid())
            fill = openat(carpeta, nom.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(carpeta);
        carpeta = fill;
    }
    return carpeta;
}

// Drive folders, the UNC folder and the special folders under the root exist,
// as a Windows installation has them.
void FesCarpetes()
{
    const std::string& arrel = EstatSistemaActual().arrel;
    const auto fes = [&](const std::string& cami) {
        if (cami.empty() || cami == arrel)
            return;
        if (const int fd = ObreCarpetaDins(cami, true); fd >= 0)
            close(fd);
    };
    for (const std::string& u : EstatSistemaActual().unitats)
        fes(u);
    fes(EstatSistemaActual().unc);
    for (const EntradaSistema& e : EstatSistemaActual().entrades) {
        if (!IgualsSenseMajusculesASCII(e.seccio, SECCIO_SISTEMA_CARPETES))
            continue;
        bool existeix = false;
        const std::string cami = NomProgramaALinux(Utf8ACp1252(e.valor), existeix);
        if (!existeix)
            fes(cami);
    }
}

// The system has the command interpreter in its system folder, as every
// Windows NT installation does (shortcuts to it check that it is there). Made
// whenever it is missing, as the folders are: a run killed after sistema.ini
// was written and before this left a system that every later run would fail
// on. Never through a link at its name.
void FesInterpretOrdres()
{
    const EntradaSistema* sistema = Troba(SECCIO_SISTEMA_CARPETES, "Sistema");
    if (!sistema)
        return;
    // Found in any capitals, as the program would find it.
    bool existeix = false;
    const std::string cmd = NomProgramaALinux(Utf8ACp1252(sistema->valor) + "\\cmd.exe", existeix);
    if (existeix || cmd.empty() || !EstaDins(EstatSistemaActual().arrel, cmd))
        return;
    const size_t barra = cmd.rfind('/');
    const int carpeta = ObreCarpetaDins(cmd.substr(0, barra), false);
    if (carpeta < 0)
        return;
    const int fd = openat(carpeta, cmd.c_str() + barra + 1, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0)
        close(fd);
    close(carpeta);
}

// A reason for a sistema.ini the program cannot use: the catalogue's text
// when one is open (sistema.ini is read before the catalogue is found).
std::string TextMotiu(const MotiuSistema& m)
{
    if (m.error != 0)
        return Utf8ACp1252(std::strerror(m.error));
    std::string text;
    const char* angles = "";
    switch (m.missatge) {
    case msg::Motiu_enllac_simbolic: angles = "it is a symbolic link"; break;
    case msg::Motiu_no_fitxer_regular: angles = "it is no regular file"; break;
    case msg::Motiu_fitxer_altre_usuari: angles = "another user owns it"; break;
    case msg::Motiu_no_text_utf8: angles = "it is no UTF-8 text"; break;
    case msg::Motiu_linies_acabades_cr: angles = "its lines end in a lone CR, not in LF or CR LF"; break;
    case msg::Motiu_passa_llu_bytes: {
        const auto maxim = static_cast<unsigned long long>(MIDA_MAXIMA_FITXER_INI);
        text = FormataMissatgeCataleg(m.missatge, maxim);
        return !text.empty() ? text
                             : FormataCadena("it is larger than %llu bytes, more than any settings file holds", maxim);
    }
    case msg::Motiu_linia_d_no_seccio_clau_comentari: {
        const int linia = static_cast<int>(m.valor);
        text = FormataMissatgeCataleg(m.missatge, linia);
        return !text.empty()
                   ? text
                   : FormataCadena("line %d is neither a section header, a key of a section nor a comment", linia);
    }
    }
    text = MissatgeCataleg(m.missatge);
    return text.empty() ? angles : text;
}

// What was last said of a sistema.ini (its root, its identity, the reason):
// a run that reads the system again (the installer reads it before and after
// its command line is checked) says it once. Kept past ReiniciaSistema.
struct AvisSistemaIni {
    std::string arrel;
    dev_t dispositiu = 0;
    ino_t inode = 0;
    time_t canvi = 0;
    long canvi_ns = 0;
    MotiuSistema motiu;
    bool operator==(const AvisSistemaIni&) const = default;
};
AvisSistemaIni& DarrerAvisSistemaIni()
{
    static AvisSistemaIni* const avis = new AvisSistemaIni;
    return *avis;
}

void AvisaSistemaIni(int arrel, const std::string& cami, const MotiuSistema& motiu)
{
    AvisSistemaIni avis{EstatSistemaActual().arrel, 0, 0, 0, 0, motiu};
    if (struct stat st {}; fstatat(arrel, "sistema.ini", &st, AT_SYMLINK_NOFOLLOW) == 0) {
        avis.dispositiu = st.st_dev;
        avis.inode = st.st_ino;
        avis.canvi = st.st_ctim.tv_sec;
        avis.canvi_ns = st.st_ctim.tv_nsec;
    }
    if (avis == DarrerAvisSistemaIni())
        return;
    DarrerAvisSistemaIni() = avis;
    AvisaAmbMissatge(msg::Sistema_ini_s_inservible_s,
                     "The system settings file %s cannot be used: %s. The program takes the default settings.",
                     Utf8ACp1252(cami), TextMotiu(motiu));
}

// sistema.ini's entries, read from the root's descriptor only when it is a
// regular file of the run's user or root (a FIFO would hold the run before
// anything else, a link would read anywhere) no larger than any settings
// file (judged on what was opened, before a byte is read), never further
// than its size; one byte-order mark at its start skipped, as every reader
// skips it (base/marca_utf8.h). `nou`: there is none, or it is empty, and
// the defaults go in its place. One that is there and cannot be used is
// named with the reason, and the defaults serve.
std::vector<EntradaSistema> LlegeixSistemaIni(int arrel, const std::string& cami, bool& nou)
{
    nou = false;
    std::vector<EntradaSistema> entrades;
    const int fd = openat(arrel, "sistema.ini", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    MotiuSistema motiu;
    if (fd < 0) {
        nou = errno == ENOENT;
        if (errno == ELOOP)
            motiu = {msg::Motiu_enllac_simbolic};
        else if (!nou)
            motiu.error = errno;
    } else {
        struct stat st {};
        std::string text;
        if (fstat(fd, &st) != 0)
            motiu.error = errno;
        else if (!S_ISREG(st.st_mode))
            motiu = {msg::Motiu_no_fitxer_regular};
        else if (st.st_uid != geteuid() && st.st_uid != 0)
            motiu = {msg::Motiu_fitxer_altre_usuari};
        else if (static_cast<uint64_t>(st.st_size) > MIDA_MAXIMA_FITXER_INI)
            motiu = {msg::Motiu_passa_llu_bytes};
        else if (!LlegeixDescriptor(fd, st.st_size, text))
            motiu.error = errno;
        else if (st.st_size == 0)
            // An empty file (a full disk, a hand edit) would read as a system
            // with no drives or folders: it is made again.
            nou = true;
        else
            motiu = Analitza(SenseMarcaUtf8(text), entrades);
        close(fd);
    }
    if (!motiu.Buit()) {
        entrades.clear();
        AvisaSistemaIni(arrel, cami, motiu);
    }
    return entrades;
}

const char* VariableArrel() { return EstatSistemaActual().per_defecte ? "HOME" : "ORVALIS_SISTEMA"; }

// The root passes as the run's own, or the run ends naming it.
void ComprovaArrel()
{
    if (const std::string aliena = CarpetaAliena(EstatSistemaActual().arrel); !aliena.empty())
        RefusaCarpetaAliena(aliena, VariableArrel());
}

// sistema.ini of a root that exists (once it passes as the run's own), else
// the defaults, in memory. Makes nothing.
void LlegeixSistema()
{
    EstatSistema& estat = EstatSistemaActual();
    const std::string e = DonaCamiEntorn("ORVALIS_SISTEMA");
    estat.per_defecte = e.empty();
    estat.arrel = CarpetaAbsoluta(!e.empty() ? e : ArrelPerDefecte());
    const std::string& arrel = estat.arrel;

    // A root that cannot be read still gets the default system.
    struct stat st {};
    if (stat(arrel.c_str(), &st) == 0) {
        ComprovaArrel();
        estat.descriptor = open(arrel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (estat.descriptor >= 0)
            estat.entrades = LlegeixSistemaIni(estat.descriptor, arrel + "/sistema.ini", estat.ini_nou);
    }
    // What the file lacks, a section or a key, takes its default: a file
    // of one section still maps the drives the program names its folders by.
    estat.text = TextPerDefecte();
    std::vector<EntradaSistema> defecte;
    Analitza(estat.text, defecte);
    for (EntradaSistema& d : defecte)
        if (!Troba(d.seccio, d.clau))
            estat.entrades.push_back(std::move(d));

    for (const EntradaSistema& en : estat.entrades) {
        if (!IgualsSenseMajusculesASCII(en.seccio, SECCIO_SISTEMA_UNITATS) || en.clau.size() != 1)
            continue;
        char u = en.clau[0];
        if (u >= 'a' && u <= 'z')
            u = static_cast<char>(u - 'a' + 'A');
        if (u < 'A' || u > 'Z' || !estat.unitats[u - 'A'].empty())
            continue;
        if (en.valor.empty())
            continue;
        const std::string carpeta =
            CarpetaAbsoluta(en.valor[0] == '/' ? en.valor : arrel + "/" + en.valor);
        estat.unitats[u - 'A'] = carpeta;
    }
    estat.unc = arrel + "/unc";
    estat.iniciat = true;
}

// The base folder of the private temporary folders (TMPDIR, else /tmp).
std::string BaseTemporal()
{
    const std::string tmpdir = DonaCamiEntorn("TMPDIR");
    return CarpetaAbsoluta(!tmpdir.empty() ? tmpdir : "/tmp");
}

// The base folder checked and held: a shared sticky folder serves, the run
// makes a private folder of its own in it; a missing one is refused (the run
// does not make it). -1 when it cannot be opened.
int ObreBaseTemporal() { return ObreLlocPropi(BaseTemporal(), "TMPDIR", true); }

void ComprovaBaseTemporal()
{
    if (const int fd = ObreBaseTemporal(); fd >= 0)
        close(fd);
}

// The run only reads the system (PosaSistemaNomesLectura).
bool NomesLectura = false;

void FesSistema();

// Reads the system: sistema.ini of a root that exists (once it passes as the
// run's own), else the defaults; then makes what is missing, unless the run
// only reads.
void IniciaSistema()
{
    if (EstatSistemaActual().iniciat)
        return;
    LlegeixSistema();
    if (!NomesLectura)
        FesSistema();
}

// What a run killed as it wrote sistema.ini left beside it: the first run
// writes it before any journal could name its new file. Removed at the next
// start that makes the system, and only that: names of exactly the
// replacement routine's form of a new file beside sistema.ini, regular
// files of the run's user, never followed.
void EsborraProvisionalsSistemaIni(int arrel)
{
    const int fd = openat(arrel, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* carpeta = fdopendir(fd);
    if (!carpeta) {
        close(fd);
        return;
    }
    // Closed also when memory runs out half way through the listing.
    const std::unique_ptr<DIR, int (*)(DIR*)> tanca(carpeta, closedir);
    std::vector<std::string> noms;
    while (const dirent* e = readdir(carpeta))
        if (EsFitxerProvisionalDeNom(e->d_name, "sistema.ini"))
            noms.emplace_back(e->d_name);
    for (const std::string& nom : noms) {
        struct stat st {};
        if (fstatat(dirfd(carpeta), nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == geteuid())
            unlinkat(dirfd(carpeta), nom.c_str(), 0);
    }
}

// Makes the root, sistema.ini and the folders below, once every place of
// the run has passed as its own: nothing is made in any of them before.
void FesSistema()
{
    EstatSistema& estat = EstatSistemaActual();
    if (estat.fet)
        return;
    HiHaTranscripcio();  // refuses a transcript's folder another user can write
    ComprovaBaseTemporal();
    const std::string& arrel = estat.arrel;
    if (estat.descriptor < 0) {
        ComprovaArrel();  // the part that exists
        if (estat.per_defecte) {
            // ~/.orvalis of a home that is not there (HOME=/nonexistent, a
            // service's account): making the home too would leave a tree
            // nobody asked for.
            const std::string casa = arrel.substr(0, arrel.rfind('/'));
            struct stat st {};
            if (stat(casa.empty() ? "/" : casa.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                AcabaAmbMissatge(msg::Carpeta_personal_inexistent_s_s,
                                 "The system root %s cannot be made: the home folder %s that HOME gives does not "
                                 "exist. Give the root with ORVALIS_SISTEMA.",
                                 Utf8ACp1252(arrel), Utf8ACp1252(casa));
        }
        // Each missing folder made from its parent's descriptor, and the
        // root held from there: no name looked up again.
        estat.descriptor = FesCarpetesDesDeLaBase(arrel, MODE_CARPETA_PROPIA);
        // Made now: the folders made, or one another user put in their place meanwhile.
        ComprovaArrel();
    }
    estat.fet = true;
    if (estat.descriptor >= 0)
        EsborraProvisionalsSistemaIni(estat.descriptor);
    if (estat.ini_nou && estat.descriptor >= 0) {
        ReemplacaFitxerLinux(arrel + "/sistema.ini", estat.text);
        estat.ini_nou = false;
    }
    FesCarpetes();
    FesInterpretOrdres();
}

void FesCarpetesReals()
{
    IniciaSistema();
    if (EstatSistemaActual().reals_fets)
        return;
    for (size_t i = 0; i < EstatSistemaActual().unitats.size(); ++i)
        if (!EstatSistemaActual().unitats[i].empty())
            EstatSistemaActual().unitats_reals[i] = CarpetaReal(EstatSistemaActual().unitats[i]);
    EstatSistemaActual().unc_real = CarpetaReal(EstatSistemaActual().unc);
    EstatSistemaActual().reals_fets = true;
}

void EsborraTemporalPrivat()
{
    // A child made by fork that ends through exit must not take its parent's folder.
    if (TemporalPrivatActual().cami.empty() || getpid() != TemporalPrivatActual().propietari)
        return;
    std::error_code ec;
    fs::remove_all(TemporalPrivatActual().cami, ec);
}

int IndexUnitat(char unitat)
{
    if (unitat >= 'a' && unitat <= 'z')
        unitat = static_cast<char>(unitat - 'a' + 'A');
    return (unitat >= 'A' && unitat <= 'Z') ? unitat - 'A' : -1;
}

}  // namespace

const std::string& DonaArrelSistema()
{
    IniciaSistema();
    return EstatSistemaActual().arrel;
}

void PosaSistemaNomesLectura(bool nomes_lectura) { NomesLectura = nomes_lectura; }

int DonaDescriptorArrelSistema()
{
    return EstatSistemaActual().fet ? EstatSistemaActual().descriptor : -1;
}

std::string LlegeixValorSistema(const std::string& seccio, const std::string& clau,
                                const std::string& defecte)
{
    IniciaSistema();
    const EntradaSistema* e = Troba(seccio, clau);
    return e ? Utf8ACp1252(e->valor) : defecte;
}

const std::string& DonaDirectoriTemporalPrivat()
{
    // The folder serves while the process may write in it: a child that has
    // become another user since its parent made it makes its own (which it
    // removes at its end, as the parent does its own).
    if (!TemporalPrivatActual().cami.empty() &&
        faccessat(AT_FDCWD, TemporalPrivatActual().cami.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return TemporalPrivatActual().cami;
    const int carpeta_base = ObreBaseTemporal();
    if (carpeta_base < 0)
        return TemporalPrivatActual().cami;
    const std::string base = BaseTemporal() + "/orvalis-";
    // The name is drawn here rather than by mkdtemp so that a journal hears it
    // before the folder exists: a run killed at any moment leaves no folder
    // the next one cannot name.
    static constexpr char lletres[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int intent = 0; intent < 100; ++intent) {
        unsigned char sort[6];
        if (getrandom(sort, sizeof sort, 0) != static_cast<ssize_t>(sizeof sort))
            break;
        std::string nom = base;
        for (unsigned char c : sort)
            nom += lletres[c % (sizeof lletres - 1)];
        if (GanxosFitxers.TemporalPrivat)
            GanxosFitxers.TemporalPrivat(nom);
        // In the folder checked, whatever its name leads to by now.
        if (mkdirat(carpeta_base, nom.c_str() + nom.rfind('/') + 1, 0700) != 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        if (!TemporalPrivatActual().esborrat_a_la_sortida)
            std::atexit(EsborraTemporalPrivat);
        TemporalPrivatActual().esborrat_a_la_sortida = true;
        TemporalPrivatActual().cami = nom;
        TemporalPrivatActual().propietari = getpid();
        break;
    }
    close(carpeta_base);
    return TemporalPrivatActual().cami;
}

const std::string& DonaDirectoriTemporalPrivatFet() { return TemporalPrivatActual().cami; }

void EsborraDirectoriTemporalPrivat()
{
    EsborraTemporalPrivat();
    TemporalPrivatActual().cami.clear();
}

std::string DonaCarpetaUnitat(char unitat)
{
    IniciaSistema();
    const int i = IndexUnitat(unitat);
    return i < 0 ? "" : EstatSistemaActual().unitats[i];
}

std::string DonaCarpetaRealUnitat(char unitat)
{
    FesCarpetesReals();
    const int i = IndexUnitat(unitat);
    return i < 0 ? "" : EstatSistemaActual().unitats_reals[i];
}

std::string DonaCarpetaUNC()
{
    IniciaSistema();
    return EstatSistemaActual().unc;
}

std::string DonaCarpetaRealUNC()
{
    FesCarpetesReals();
    return EstatSistemaActual().unc_real;
}

void ReiniciaSistema()
{
    if (EstatSistemaActual().descriptor >= 0)
        close(EstatSistemaActual().descriptor);
    EstatSistemaActual() = EstatSistema{};
    ReiniciaNoms();
}
