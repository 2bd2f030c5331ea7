/*
 * Turns command lines into argument lists, finds the executable a program name stands for, spawns
 * it and then waits for it, kills it or lets it go. Callers hold a process only by its pid, and it
 * stays a child until collected once: by a wait that sees it end, by the kill, or by the sweep of
 * abandoned pids. After that the pid must not be used again, since the system may give it to
 * another process. The abandoned list is the state kept between calls, swept without blocking at
 * each start and each abandonment.
 */
#include "plataforma/processos.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/cadenes.h"
#include "base/majuscules.h"
#include "plataforma/carpetes_programa.h"
#include "plataforma/fitxers.h"
#include "plataforma/lot_execucio.h"
#include "plataforma/noms.h"

extern char** environ;

namespace {

struct EstatProcessos {
    std::vector<pid_t> abandonats;
};
// Made at first use and never destroyed: nothing at start or exit for it.
EstatProcessos& Estat()
{
    static EstatProcessos* const estat = new EstatProcessos;
    return *estat;
}

// One argument from position i by the argument rules; i ends after it.
std::string LlegeixArgument(const std::string& text, size_t& i)
{
    std::string arg;
    bool entre_cometes = false;
    while (i < text.size() && (entre_cometes || !EsBlanc(text[i]))) {
        if (text[i] == '\\') {
            // The whole run is counted first, as its meaning depends on what follows. Three
            // backslashes and a quote give one backslash and a literal quote; four give two, and
            // the quote is left for the next turn to open or close a part.
            size_t n = 0;
            while (i < text.size() && text[i] == '\\') {
                ++n;
                ++i;
            }
            if (i < text.size() && text[i] == '"') {
                arg.append(n / 2, '\\');
                if (n % 2) {
                    arg += '"';
                    ++i;
                }
            } else {
                arg.append(n, '\\');
            }
        } else if (text[i] == '"') {
            if (entre_cometes && i + 1 < text.size() && text[i + 1] == '"') {
                arg += '"';
                i += 2;
            } else {
                entre_cometes = !entre_cometes;
                ++i;
            }
        } else {
            arg += text[i++];
        }
    }
    return arg;
}

// An empty quoted pair still yields an empty argument. Each read starts on a nonblank, so it
// consumes at least one character and the loop ends.
void AfegeixArguments(const std::string& text, size_t i, std::vector<std::string>& arguments)
{
    for (;;) {
        while (i < text.size() && EsBlanc(text[i]))
            ++i;
        if (i >= text.size())
            return;
        arguments.push_back(LlegeixArgument(text, i));
    }
}

bool EsExecutable(const std::string& cami)
{
    struct stat st;
    return stat(cami.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(cami.c_str(), X_OK) == 0;
}

bool AcabaEnExe(const std::string& nom)
{
    return nom.size() >= 4 && IgualsSenseMajusculesASCII(nom.substr(nom.size() - 4), ".exe");
}

// The Linux program a program name stands for; empty when there is none.
std::string TrobaPrograma(const std::string& nom)
{
    // Both spellings are tried in one folder before the next, the exact name first.
    std::vector<std::string> noms{nom};
    if (AcabaEnExe(nom))
        noms.push_back(nom.substr(0, nom.size() - 4));

    if (nom.find_first_of("\\/:") != std::string::npos) {
        for (const std::string& n : noms) {
            std::string cami = NomProgramaALinux(n);
            if (EsExecutable(cami))
                return cami;
        }
        return {};
    }
    std::vector<std::string> directoris{DonaDirectoriProgramaLinux()};
    const char* path = std::getenv("PATH");
    std::string llista = path ? path : "/usr/bin:/bin";
    for (size_t inici = 0;;) {
        size_t fi = llista.find(':', inici);
        std::string d = llista.substr(inici, fi == std::string::npos ? fi : fi - inici);
        if (!d.empty())  // an empty item would mean the current folder: never searched
            directoris.push_back(d);
        // Tested after the item is taken, since the last one has no colon behind it.
        if (fi == std::string::npos)
            break;
        inici = fi + 1;
    }
    for (const std::string& d : directoris) {
        if (d.empty())
            continue;
        for (const std::string& n : noms) {
            std::string cami = d + "/" + Cp1252AUtf8(n);
            if (EsExecutable(cami))
                return cami;
        }
    }
    return {};
}

void RecullAbandonats()
{
    // Zero means still running, so the pid stays; the pid itself or an error means nothing is left
    // to collect.
    std::erase_if(Estat().abandonats, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace

std::vector<std::string> DivideixLiniaOrdres(const std::string& linia)
{
    std::vector<std::string> arguments;
    size_t i = 0;
    while (i < linia.size() && EsBlanc(linia[i]))
        ++i;
    if (i >= linia.size())
        return arguments;
    size_t fi;
    if (linia[i] == '"') {
        fi = linia.find('"', i + 1);
        arguments.push_back(linia.substr(i + 1, fi == std::string::npos ? fi : fi - i - 1));
        fi = fi == std::string::npos ? linia.size() : fi + 1;
    } else {
        fi = i;
        while (fi < linia.size() && !EsBlanc(linia[fi]))
            ++fi;
        arguments.push_back(linia.substr(i, fi - i));
    }
    AfegeixArguments(linia, fi, arguments);
    return arguments;
}

std::vector<std::string> DivideixArguments(const std::string& text)
{
    std::vector<std::string> arguments;
    AfegeixArguments(text, 0, arguments);
    return arguments;
}

int IniciaProcesPlataforma(const std::vector<std::string>& arguments)
{
    RecullAbandonats();
    if (arguments.empty())
        return -1;
    std::string programa = TrobaPrograma(arguments[0]);
    if (programa.empty())
        return -1;

    std::vector<std::string> utf8{programa};
    for (size_t i = 1; i < arguments.size(); ++i)
        utf8.push_back(Cp1252AUtf8(arguments[i]));
    // These pointers go into the strings of utf8, which must not change until the spawn is done.
    std::vector<char*> argv;
    for (std::string& a : utf8)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The program may read the registry and the files replaced so far: it
    // finds every change made.
    PublicaFitxersExecucio();
    posix_spawn_file_actions_t accions;
    if (posix_spawn_file_actions_init(&accions) != 0)
        return -1;
    posix_spawn_file_actions_addclosefrom_np(&accions, 3);
    pid_t pid = -1;
    int error = posix_spawn(&pid, programa.c_str(), &accions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&accions);
    return error == 0 ? static_cast<int>(pid) : -1;
}

int EsperaProcesPlataforma(int proces, unsigned milisegons, int* codi_sortida)
{
    using rellotge = std::chrono::steady_clock;
    // Fixed once, so interrupted waits do not extend the time allowed.
    const auto limit = rellotge::now() + std::chrono::milliseconds(milisegons);
    auto pausa = std::chrono::milliseconds(1);
    int status = 0;
    for (;;) {
        // Without a limit this blocks until the end. Otherwise it only looks, so 0 milliseconds
        // means a single look.
        pid_t r = waitpid(proces, &status, milisegons == INFINITE ? 0 : WNOHANG);
        if (r == proces)
            break;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return WAIT_FAILED;
        }
        auto ara = rellotge::now();
        if (ara >= limit)
            return WAIT_TIMEOUT;
        // Pauses double up to 50 ms and are cut at the deadline: a 10 ms limit sleeps about 1, 2,
        // 4 and 3, then looks once more.
        std::this_thread::sleep_for(std::min<rellotge::duration>(pausa, limit - ara));
        pausa = std::min(pausa * 2, std::chrono::milliseconds(50));
    }
    // A process ended by SIGKILL, signal 9, gives 137.
    if (codi_sortida)
        *codi_sortida = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return WAIT_OBJECT_0;
}

int AcabaProcesPlataforma(int proces)
{
    // A child that has ended but is not yet collected still accepts the signal, so the result is 0
    // for it too.
    if (kill(proces, SIGKILL) != 0)
        return -1;
    while (waitpid(proces, nullptr, 0) < 0)
        if (errno != EINTR)
            return -1;
    return 0;
}

void AbandonaProcesPlataforma(int proces)
{
    // Listed before the sweep, so a process that has already ended is collected at once.
    Estat().abandonats.push_back(static_cast<pid_t>(proces));
    RecullAbandonats();
}
