#include "plataforma/biblioteques.h"

#include <dlfcn.h>

#include <filesystem>

#include "base/majuscules.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

namespace {

std::string DirectoriProgramaLinux()
{
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : p.parent_path().string();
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

std::string DonaCamiBiblioteca(const std::string& nom)
{
    const std::string valor = LlegeixValorSistema(SECCIO_SISTEMA_BIBLIOTEQUES, nom, "");
    const fs::path directori = DirectoriProgramaLinux();
    if (valor.empty())
        return (directori / Cp1252AUtf8(NomObjecteCompartit(nom))).string();
    const fs::path cami = Cp1252AUtf8(valor);
    return cami.is_absolute() ? cami.string() : (directori / cami).string();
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
