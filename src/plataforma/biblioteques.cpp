#include "plataforma/biblioteques.h"

#include <dlfcn.h>

#include <filesystem>

#include "base/majuscules.h"
#include "plataforma/carpetes_programa.h"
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
