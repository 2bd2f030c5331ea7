#include "comu/sistema_prova.h"

#include <fcntl.h>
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

void SistemaProva::SetUp()
{
    std::string plantilla = (fs::temp_directory_path() / "vx_prova_XXXXXX").string();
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
