#include "plataforma/biblioteques.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>

#include "base/majuscules.h"
#include "plataforma/carpetes_programa.h"
#include "plataforma/entorn.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

namespace {

std::string DirectoriProgramaLinux()
{
    const std::string directori = DonaDirectoriProgramaLinux();
    return directori.empty() ? std::string(".") : directori;
}

// "x.dll" is "libx.so"; a name without that extension keeps it and gets ".so".
std::string NomObjecteCompartit(const std::string& nom)
{
    std::string base = nom;
    if (base.size() > 4 && IgualsSenseMajusculesASCII(base.substr(base.size() - 4), ".dll"))
        base.resize(base.size() - 4);
    return "lib" + base + ".so";
}

std::string TextErrorDl()
{
    const char* e = dlerror();
    return e ? std::string(e) : std::string();
}

}  // namespace

std::vector<std::string> DonaLlocsBiblioteca(const std::string& nom)
{
    const std::string valor = LlegeixValorSistema(SECCIO_SISTEMA_BIBLIOTEQUES, nom, "");
    const fs::path directori = DirectoriProgramaLinux();
    if (!valor.empty()) {
        const fs::path cami = Cp1252AUtf8(valor);
        return {cami.is_absolute() ? cami.string() : (directori / cami).string()};
    }
    const std::string objecte = Cp1252AUtf8(NomObjecteCompartit(nom));
    std::vector<std::string> llocs{(directori / objecte).string()};
    if (const std::string instalades = DonaDirectoriBibliotequesInstalades(); !instalades.empty())
        llocs.push_back((fs::path(instalades) / objecte).string());
    return llocs;
}

std::string DonaCamiBiblioteca(const std::string& nom)
{
    const std::vector<std::string> llocs = DonaLlocsBiblioteca(nom);
    for (const std::string& lloc : llocs) {
        std::error_code ec;
        if (fs::exists(lloc, ec))
            return lloc;
    }
    return llocs.front();
}

namespace {

void* Obre(const std::string& cami, std::string& error)
{
    dlerror();
    void* h = dlopen(cami.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        error = Utf8ACp1252(TextErrorDl());
    return h;
}

}  // namespace

void* CarregaBiblioteca(const std::string& nom, std::string& error)
{
    return Obre(DonaCamiBiblioteca(nom), error);
}

namespace {

bool PropietariFiable(const struct stat& st) { return st.st_uid == geteuid() || st.st_uid == 0; }

}  // namespace

int ObreFitxerFiable(const std::string& cami, std::string& error, bool& altres)
{
    altres = false;
    // The path as named, as the system root's is judged: every folder on it
    // and every link on the way, each link's folder included; not only the
    // folder of the file it leads to, which another user could re-point
    // from above. What passes, no other user can change: the name then
    // leads where it was judged.
    std::string falta;
    if (const std::string aliena = CarpetaAliena(cami, false, &falta); !aliena.empty()) {
        error = Utf8ACp1252(aliena + (aliena == cami ? ": another user may write it"
                                                      : ": another user may write in it"));
        altres = true;
        return -1;
    }
    if (!falta.empty()) {
        error = Utf8ACp1252(cami + ": " + std::strerror(ENOENT));
        return -1;
    }
    // Without waiting: a pipe or a device at the name would hold the open
    // (a FIFO until some writer comes); what it is, is judged on the
    // descriptor before a byte is read.
    const int fd = open(cami.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = Utf8ACp1252(cami + ": " + std::strerror(errno));
        return -1;
    }
    auto refusa = [&](const std::string& motiu, bool d_altres) {
        error = Utf8ACp1252(motiu);
        altres = d_altres;
        close(fd);
        return -1;
    };
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return refusa(cami + ": not a regular file", false);
    const int estat = fcntl(fd, F_GETFL);
    if (estat < 0 || fcntl(fd, F_SETFL, estat & ~O_NONBLOCK) != 0)
        return refusa(cami + ": " + std::strerror(errno), false);
    if (!PropietariFiable(st) || EscrivibleAltri(st, fd))
        return refusa(cami + ": another user may write it", true);
    return fd;
}

int ObreBibliotecaPerComprovar(const std::string& nom, std::string& cami, std::string& error, bool& altres)
{
    cami = DonaCamiBiblioteca(nom);
    return ObreFitxerFiable(cami, error, altres);
}

void* CarregaBibliotecaDescriptor(int fd, std::string& error)
{
    return Obre("/proc/self/fd/" + std::to_string(fd), error);
}

void* CarregaBibliotecaSistema(const std::string& objecte, std::string& error)
{
    return Obre(objecte, error);
}

void* DonaFuncioBiblioteca(void* biblioteca, const std::string& funcio, std::string& error)
{
    if (!biblioteca) {
        error = "no library";
        return nullptr;
    }
    dlerror();
    void* f = dlsym(biblioteca, funcio.c_str());
    if (!f)
        error = Utf8ACp1252(TextErrorDl());
    return f;
}

void AlliberaBiblioteca(void* biblioteca)
{
    if (biblioteca)
        dlclose(biblioteca);
}
