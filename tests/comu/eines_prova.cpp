#include "comu/eines_prova.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

bool EnCI()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

std::string CercaEina(const std::string& nom)
{
    if (nom.empty())
        return "";
    if (nom.find('/') != std::string::npos)
        return access(nom.c_str(), X_OK) == 0 ? nom : "";
    const char* path = std::getenv("PATH");
    std::string resta = path ? path : "";
    while (!resta.empty()) {
        const size_t dos_punts = resta.find(':');
        const std::string carpeta = resta.substr(0, dos_punts);
        if (!carpeta.empty() && access((carpeta + "/" + nom).c_str(), X_OK) == 0)
            return carpeta + "/" + nom;
        resta = dos_punts == std::string::npos ? "" : resta.substr(dos_punts + 1);
    }
    return "";
}

ResultatOrdre ExecutaOrdre(const std::vector<std::string>& arguments, const std::string& entrada)
{
    ResultatOrdre r;
    if (arguments.empty())
        return r;
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int in = memfd_create("entrada", MFD_CLOEXEC);
    const int sortida = memfd_create("sortida", MFD_CLOEXEC);
    const int errors = memfd_create("errors", MFD_CLOEXEC);
    const bool preparat = in >= 0 && sortida >= 0 && errors >= 0 &&
                          write(in, entrada.data(), entrada.size()) == static_cast<ssize_t>(entrada.size()) &&
                          lseek(in, 0, SEEK_SET) == 0;
    const pid_t pid = preparat ? fork() : -1;
    if (pid == 0) {
        if (dup2(in, STDIN_FILENO) < 0 || dup2(sortida, STDOUT_FILENO) < 0 || dup2(errors, STDERR_FILENO) < 0)
            _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int estat = 0;
    if (pid > 0 && waitpid(pid, &estat, 0) == pid && WIFEXITED(estat)) {
        r.codi = WEXITSTATUS(estat);
        char bloc[65536];
        ssize_t n;
        lseek(sortida, 0, SEEK_SET);
        while ((n = read(sortida, bloc, sizeof bloc)) > 0)
            r.sortida.append(bloc, static_cast<size_t>(n));
        lseek(errors, 0, SEEK_SET);
        while ((n = read(errors, bloc, sizeof bloc)) > 0)
            r.errors.append(bloc, static_cast<size_t>(n));
    }
    if (in >= 0)
        close(in);
    if (sortida >= 0)
        close(sortida);
    if (errors >= 0)
        close(errors);
    return r;
}

std::optional<std::string> Executa(const std::vector<std::string>& arguments, const std::string& entrada)
{
    ResultatOrdre r = ExecutaOrdre(arguments, entrada);
    if (r.codi != 0)
        return std::nullopt;
    return std::move(r.sortida);
}

std::optional<std::string> ExecutaPython(const std::vector<std::string>& arguments)
{
    std::vector<std::string> tots{PYTHON_SISTEMA};
    tots.insert(tots.end(), arguments.begin(), arguments.end());
    return Executa(tots);
}

std::optional<std::map<std::string, std::string>> Lnkinfo(const std::string& enllac)
{
    const std::optional<std::string> informe = Executa({"lnkinfo", enllac});
    if (!informe)
        return std::nullopt;
    std::map<std::string, std::string> camps;
    size_t inici = 0;
    while (inici < informe->size()) {
        const size_t fi = std::min(informe->find('\n', inici), informe->size());
        const std::string linia = informe->substr(inici, fi - inici);
        inici = fi + 1;
        const size_t separador = linia.find(": ");
        const size_t nom = linia.find_first_not_of('\t');
        if (separador == std::string::npos || nom >= separador)
            continue;
        const size_t fi_nom = linia.find_last_not_of("\t ", separador - 1);
        camps[linia.substr(nom, fi_nom + 1 - nom)] = linia.substr(separador + 2);
    }
    return camps;
}
