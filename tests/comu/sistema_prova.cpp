#include "comu/sistema_prova.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "dbf/param_rel.h"
#include "general/aleatori.h"
#include "general/cami.h"
#include "plataforma/desti.h"
#include "plataforma/fitxers.h"
#include "general/estadistica.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/portada.h"
#include "general/registre.h"
#include "general/stb.h"
#include "general/unitats.h"
#include "general/web.h"
#include "inst_vxr/configuracio.h"
#include "inst_vxr/inst_vx5.h"
#include "plataforma/guio.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "plataforma/portaretalls.h"
#include "plataforma/registre_plataforma.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

void ReiniciaEstatProces()
{
    // From the top layer down: a layer's state may hold what those below gave it.
    ReiniciaInstalador();  // its dialogs and extraction too
    ReiniciaConfiguracio();
    ReiniciaOrganismeUsuari();
    ReiniciaStb();  // closes the catalogue
    ReiniciaCauINI();
    ReiniciaMissatges();
    ReiniciaConversorsJocCarac();
    ReiniciaAvisosRegistre();
    ReiniciaWeb();
    ReiniciaPortada();
    ReiniciaCami();
    ReiniciaAleatori();
    ReiniciaEstadistiques();
    ReiniciaUnitatsMesura();
    ReiniciaIU();  // script, transcript and windows
    ReiniciaPortaretalls();
    ReiniciaRegistre();
    ReiniciaSistema();  // and the current folders
    GanxosNoms = {};
    PosaNomsSenseVigilancia(false);  // the kept folders too
    PosaDestinsSenseOpenat2(false);
}

namespace {

// Every root of a run of the tests lies in one folder of the top process,
// "vx_prova_<pid>_XXXXXX", removed as that process exits; processes it
// starts (a death test's re-run, a tool) find it in the environment and make
// their roots there, so a process that ends inside a test, which never tears
// its fixture down, leaves nothing of its own. A folder whose process ended
// without exiting (killed, or _Exit inside a test) is removed by the next
// run: its process is gone and nothing holds the lock the process took on
// it (the lock guards a run in another PID namespace, or a reused PID).
constexpr const char* VARIABLE_CARPETA_PROVES = "VX_PROVA_CARPETA";
constexpr const char* PREFIX_CARPETA_PROVES = "vx_prova_";
constexpr const char* NOM_BLOQUEIG_PROVES = "bloqueig";

struct CarpetaProvesT {
    fs::path cami;
    pid_t propietari = 0;
    int bloqueig = -1;  // its lock file, locked (shared) while the process lives
};
CarpetaProvesT CarpetaProves;

void EsborraCarpetaProves()
{
    // Only the process that made it: a forked child exits with the same handlers.
    if (CarpetaProves.propietari != getpid() || CarpetaProves.cami.empty())
        return;
    std::error_code ec;
    fs::remove_all(CarpetaProves.cami, ec);
}

// The folders of earlier runs whose process no longer exists (ours only).
void EsborraCarpetesOrfes(const fs::path& temporal)
{
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(temporal, ec)) {
        const std::string nom = e.path().filename().string();
        if (nom.rfind(PREFIX_CARPETA_PROVES, 0) != 0)
            continue;
        const std::string resta = nom.substr(std::char_traits<char>::length(PREFIX_CARPETA_PROVES));
        const size_t guio = resta.find('_');
        if (guio == std::string::npos || guio == 0 ||
            resta.find_first_not_of("0123456789") != guio)
            continue;  // an older run's root, or another program's
        struct stat st {};
        if (lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            continue;
        const long pid = std::strtol(resta.substr(0, guio).c_str(), nullptr, 10);
        if (pid <= 0 || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        // Its lock is a file only its owner can open (the folder itself is
        // open to others, who could hold a lock on it); a folder without one
        // was never taken.
        const int fd = open((e.path() / NOM_BLOQUEIG_PROVES).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno != ENOENT)
            continue;
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) == 0)
            fs::remove_all(e.path(), ec);
        if (fd >= 0)
            close(fd);
    }
}

const fs::path& DonaCarpetaProves()
{
    if (!CarpetaProves.cami.empty())
        return CarpetaProves.cami;
    // The top process's, which removes it; a child that became another user
    // and cannot write there makes a folder of its own.
    if (const char* heretada = std::getenv(VARIABLE_CARPETA_PROVES);
        heretada && *heretada && fs::is_directory(heretada) && access(heretada, W_OK | X_OK) == 0) {
        CarpetaProves.cami = heretada;
        return CarpetaProves.cami;
    }
    const fs::path temporal = fs::temp_directory_path();
    EsborraCarpetesOrfes(temporal);
    std::string plantilla =
        (temporal / (PREFIX_CARPETA_PROVES + std::to_string(getpid()) + "_XXXXXX")).string();
    if (mkdtemp(plantilla.data()) == nullptr)
        return CarpetaProves.cami;
    // Locked before another run could see it unlocked (until then its PID
    // lives), through a file no other user can open.
    const int bloqueig = open((fs::path(plantilla) / NOM_BLOQUEIG_PROVES).c_str(),
                              O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (bloqueig >= 0)
        flock(bloqueig, LOCK_SH);
    // Others may pass through to a root a test opens to them (as nobody).
    chmod(plantilla.c_str(), 0755);
    CarpetaProves = {plantilla, getpid(), bloqueig};
    setenv(VARIABLE_CARPETA_PROVES, plantilla.c_str(), 1);
    std::atexit(EsborraCarpetaProves);
    return CarpetaProves.cami;
}

}  // namespace

void SistemaProva::SetUp()
{
    const fs::path& carpeta = DonaCarpetaProves();
    ASSERT_FALSE(carpeta.empty()) << "no folder for the tests' roots in " << fs::temp_directory_path();
    std::string plantilla = (carpeta / "arrel_XXXXXX").string();
    char* creat = mkdtemp(plantilla.data());
    ASSERT_NE(creat, nullptr);
    arrel_ = creat;
    setenv("ORVALIS_SISTEMA", arrel_.c_str(), 1);
    setenv("ORVALIS_IU", "defecte", 1);
    unsetenv("ORVALIS_TRANSCRIPCIO");
    // The program's own dialog templates, as main has them, unless a test
    // names the folder (a test before may have left it named).
    unsetenv("ORVALIS_DIALEGS");
    ReiniciaEstatProces();
}

void SistemaProva::TearDown()
{
    ReiniciaEstatProces();
    std::error_code ec;
    fs::remove_all(arrel_, ec);
    unsetenv("ORVALIS_TRANSCRIPCIO");
    unsetenv("ORVALIS_SISTEMA");
}

void SistemaProva::EscriuFitxer(const fs::path& relatiu, const std::string& contingut) const
{
    fs::path cami = arrel_ / relatiu;
    fs::create_directories(cami.parent_path());
    {
        std::ofstream f(cami, std::ios::binary);
        f << contingut;
    }
    // A file put in place is new to the program: the INI cache, which does
    // not look at the disk between its moments, keeps no older copy of it.
    TreuFitxerDeCauINI(NomLinuxAPrograma(cami.string()));
}

std::string LlegeixBytes(const fs::path& cami)
{
    std::string bytes;
    const int fd = open(cami.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        bytes.reserve(static_cast<size_t>(st.st_size));
    char bloc[1 << 16];
    for (ssize_t n; (n = read(fd, bloc, sizeof bloc)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        bytes.append(bloc, static_cast<size_t>(n));
    }
    close(fd);
    return bytes;
}

std::string SistemaProva::LlegeixFitxer(const fs::path& cami) { return LlegeixBytes(cami); }

std::string SistemaProva::DirectoriBinaris()
{
    const char* e = std::getenv("VX_BIN_DIR");
    return e ? e : VX_BIN_DIR;
}

void SistemaProva::UsaGuio(const std::string& contingut, const std::string& nom) const
{
    EscriuFitxer(nom, contingut);
    setenv("ORVALIS_IU", ("guio:" + (arrel_ / nom).string()).c_str(), 1);
    ReiniciaIU();
}

void SistemaProva::UsaDefecte()
{
    setenv("ORVALIS_IU", "defecte", 1);
    ReiniciaIU();
}

void SistemaProva::ComprovaGuioAcabat()
{
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_EQ(DonaEntradesPendentsGuio(), 0);
}

void SistemaProva::UsaTranscripcio(const std::string& nom) const
{
    setenv("ORVALIS_TRANSCRIPCIO", (arrel_ / nom).c_str(), 1);
    ReiniciaIU();
}

std::string SistemaProva::Transcripcio(const std::string& nom) const { return LlegeixFitxer(arrel_ / nom); }

std::vector<std::string> SistemaProva::TextsQuadres() const
{
    const fs::path cami = arrel_ / "transcripcio.txt";
    std::vector<std::string> textos;
    std::ifstream f(cami);
    std::string linia;
    bool en_quadre = false, primer = true;
    while (std::getline(f, linia)) {
        if (linia.rfind("== ", 0) == 0) {
            en_quadre = linia == "== quadre";
            primer = true;
        } else if (en_quadre && linia.rfind("text: ", 0) == 0) {
            if (primer)
                textos.push_back(linia.substr(6));
            else
                textos.back() += "\n" + linia.substr(6);
            primer = false;
        }
    }
    f.close();
    fs::remove(cami);
    return textos;
}

int SistemaProva::Quadres() const
{
    const std::string t = Transcripcio();
    int n = 0;
    for (size_t p = t.find("== quadre"); p != std::string::npos; p = t.find("== quadre", p + 1))
        ++n;
    return n;
}

void SistemaProva::EscriuSistemaIni(const std::string& text) const
{
    EscriuFitxer("sistema.ini", text);
    ReiniciaSistema();
}

void SistemaProva::CanviaSistemaIni(const std::vector<std::pair<std::string, std::string>>& canvis) const
{
    DonaArrelSistema();  // makes sistema.ini when there is none yet
    std::string text = LlegeixFitxer(arrel_ / "sistema.ini");
    for (const auto& [vell, nou] : canvis) {
        const size_t p = text.find(vell);
        ASSERT_NE(p, std::string::npos) << vell;
        text.replace(p, vell.size(), nou);
    }
    EscriuSistemaIni(text);
}

fs::path ProvaUnitatC::L(std::string relatiu) const
{
    std::replace(relatiu.begin(), relatiu.end(), '\\', '/');
    return Arrel() / "drive_c" / relatiu;
}

void ProvaUnitatC::Escriu(const std::string& relatiu, const std::string& contingut, std::time_t hora) const
{
    EscriuFitxer(L(relatiu).lexically_relative(Arrel()), contingut);
    if (hora != 0)
        PosaHora(relatiu, hora);
}

void ProvaUnitatC::PosaHora(const std::string& relatiu, std::time_t segons) const
{
    const struct timespec temps[2] = {{segons, 0}, {segons, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, L(relatiu).c_str(), temps, 0), 0) << relatiu;
}

std::time_t ProvaUnitatC::Hora(const std::string& relatiu) const
{
    struct stat st {};
    stat(L(relatiu).c_str(), &st);
    return st.st_mtime;
}

std::time_t HoraLocal(int any, int mes, int dia, int hora, int minut, int segon)
{
    std::tm t{};
    t.tm_year = any - 1900;
    t.tm_mon = mes - 1;
    t.tm_mday = dia;
    t.tm_hour = hora;
    t.tm_min = minut;
    t.tm_sec = segon;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

std::string& XaY(std::string& s)
{
    std::replace(s.begin(), s.end(), 'X', 'Y');
    return s;
}

std::string& YaX(std::string& s)
{
    std::replace(s.begin(), s.end(), 'Y', 'X');
    return s;
}

void SistemaProva::UsaGanxosXaY()
{
    ConversorsJocCarac.JocCaracProgramaASistema = XaY;
    ConversorsJocCarac.JocCaracSistemaAPrograma = YaX;
}

std::vector<std::filesystem::path> FitxersProvisionalsSota(const std::filesystem::path& arrel)
{
    std::vector<std::filesystem::path> r;
    for (const auto& e : std::filesystem::recursive_directory_iterator(arrel))
        if (EsFitxerProvisionalReemplacament(e.path().filename().string()))
            r.push_back(e.path());
    return r;
}

bool MataPrimerUsArrel(const fs::path& arrel)
{
    std::fflush(nullptr);
    const pid_t fill = fork();
    if (fill < 0)
        return false;
    if (fill == 0) {
        setenv("ORVALIS_SISTEMA", arrel.c_str(), 1);
        ReiniciaEstatProces();
        GanxosFitxers.PasPublicacio = [](char pas, const std::string& cami) {
            if (pas == 'r' && cami.ends_with("/sistema.ini"))
                raise(SIGKILL);
        };
        DonaArrelSistema();
        _exit(0);
    }
    int estat = 0;
    return waitpid(fill, &estat, 0) == fill && WIFSIGNALED(estat) && WTERMSIG(estat) == SIGKILL;
}

std::map<std::string, std::string> InstantaniaCarpeta(const fs::path& arrel)
{
    std::map<std::string, std::string> r;
    for (auto i = fs::recursive_directory_iterator(arrel); i != fs::recursive_directory_iterator(); ++i) {
        struct stat st {};
        lstat(i->path().c_str(), &st);
        std::string& valor = r[i->path().lexically_relative(arrel).string()];
        valor = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtime) + " ";
        if (S_ISREG(st.st_mode))
            valor += LlegeixBytes(i->path());
    }
    return r;
}

std::string BytesAleatoris(size_t mida, uint32_t llavor)
{
    std::string d(mida, '\0');
    for (char& c : d) {
        llavor = llavor * 1664525u + 1013904223u;
        c = static_cast<char>(llavor >> 24);
    }
    return d;
}

uint32_t LlavorProva()
{
    if (const char* text = std::getenv("PROVA_LLAVOR"); text && *text)
        return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    return std::random_device{}();
}

std::string LlavorPerReproduir(uint32_t llavor)
{
    return "seed " + std::to_string(llavor) + " (PROVA_LLAVOR=" + std::to_string(llavor) + " replays it)";
}
