/*
 * Runs outside programs for the tests and collects what they leave. Input and output go through
 * memory files: the input is written whole before the start and the output is read after the
 * process has ended, so neither side can block on a full pipe. ExecutaOrdre makes one run with
 * fork, and Executa, ExecutaPython and Lnkinfo build on it; ExecutaOrdres keeps several going
 * through Inicia and Acaba, which must be called as a pair. Servers are started apart, over a real
 * pipe, because their first line is needed while they still run.
 */
#include "comu/eines_prova.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <thread>

// Only the exact value "true" counts; an unset variable or "1" does not.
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
        // Empty entries of PATH are skipped, not taken as the current directory.
        if (!carpeta.empty() && access((carpeta + "/" + nom).c_str(), X_OK) == 0)
            return carpeta + "/" + nom;
        // The last entry has no colon after it; emptying the rest ends the loop.
        resta = dos_punts == std::string::npos ? "" : resta.substr(dos_punts + 1);
    }
    return "";
}

namespace {

// All that a run wrote to one of its unnamed files.
std::string LlegeixTot(int fitxer)
{
    std::string text;
    char bloc[65536];
    ssize_t n;
    // The descriptor shares its position with the child's copy, which leaves it at the end of what
    // was written.
    lseek(fitxer, 0, SEEK_SET);
    while ((n = read(fitxer, bloc, sizeof bloc)) > 0)
        text.append(bloc, static_cast<size_t>(n));
    return text;
}

// A run of ExecutaOrdres under way: its process and its standard input,
// output and errors as unnamed files.
struct Proces {
    pid_t pid = -1;
    int fitxers[3] = {-1, -1, -1};
};

// posix_spawn rather than fork: the child does not copy the test's memory
// map, which the sanitizers make large.
Proces Inicia(const Ordre& ordre)
{
    Proces p;
    if (ordre.arguments.empty())
        return p;
    const char* noms[3] = {"entrada", "sortida", "errors"};
    for (int i = 0; i < 3; ++i)
        p.fitxers[i] = memfd_create(noms[i], MFD_CLOEXEC);
    // Writing moves the shared position to the end; without the rewind the child would find its
    // input empty.
    if (p.fitxers[0] < 0 || p.fitxers[1] < 0 || p.fitxers[2] < 0 ||
        write(p.fitxers[0], ordre.entrada.data(), ordre.entrada.size()) != static_cast<ssize_t>(ordre.entrada.size()) ||
        lseek(p.fitxers[0], 0, SEEK_SET) != 0)
        return p;
    std::vector<char*> argv;
    for (const std::string& a : ordre.arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t accions;
    posix_spawn_file_actions_init(&accions);
    // The copies on 0, 1 and 2 survive the exec, while the originals are closed by MFD_CLOEXEC.
    for (int i = 0; i < 3; ++i)
        posix_spawn_file_actions_adddup2(&accions, p.fitxers[i], i);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &accions, nullptr, argv.data(), environ) == 0)
        p.pid = pid;
    posix_spawn_file_actions_destroy(&accions);
    return p;
}

// Waits for a run, reads its files and closes them. The wait comes first, as the output is
// complete only then; a process that never started or was killed by a signal keeps code -1 and
// empty texts.
ResultatOrdre Acaba(Proces& p)
{
    ResultatOrdre r;
    int estat = 0;
    if (p.pid > 0 && waitpid(p.pid, &estat, 0) == p.pid && WIFEXITED(estat)) {
        r.codi = WEXITSTATUS(estat);
        r.sortida = LlegeixTot(p.fitxers[1]);
        r.errors = LlegeixTot(p.fitxers[2]);
    }
    for (int f : p.fitxers)
        if (f >= 0)
            close(f);
    return r;
}

}  // namespace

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
        // _exit skips the exit handlers and stdio buffers that the child copied from the test
        // program.
        if (dup2(in, STDIN_FILENO) < 0 || dup2(sortida, STDOUT_FILENO) < 0 || dup2(errors, STDERR_FILENO) < 0)
            _exit(127);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails.
        _exit(127);
    }
    int estat = 0;
    if (pid > 0 && waitpid(pid, &estat, 0) == pid && WIFEXITED(estat)) {
        r.codi = WEXITSTATUS(estat);
        r.sortida = LlegeixTot(sortida);
        r.errors = LlegeixTot(errors);
    }
    if (in >= 0)
        close(in);
    if (sortida >= 0)
        close(sortida);
    if (errors >= 0)
        close(errors);
    return r;
}

std::vector<ResultatOrdre> ExecutaOrdres(const std::vector<Ordre>& ordres)
{
    // hardware_concurrency may return 0; at least 1 is needed, or the loop would take the front of
    // an empty queue.
    const size_t alhora = std::max(1u, std::thread::hardware_concurrency());
    std::vector<ResultatOrdre> resultats(ordres.size());
    // Waited for in the order started: the runs of one batch are alike.
    std::deque<std::pair<size_t, Proces>> en_curs;
    for (size_t i = 0; i < ordres.size(); ++i) {
        // With all places taken, the oldest run is finished before another starts. Its index
        // travels with it, so its result lands in the place of its order.
        if (en_curs.size() == alhora) {
            resultats[en_curs.front().first] = Acaba(en_curs.front().second);
            en_curs.pop_front();
        }
        en_curs.emplace_back(i, Inicia(ordres[i]));
    }
    // The runs still going when the orders are used up.
    for (auto& [i, p] : en_curs)
        resultats[i] = Acaba(p);
    return resultats;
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
        // A last line without a newline ends at the end of the text.
        const size_t fi = std::min(informe->find('\n', inici), informe->size());
        const std::string linia = informe->substr(inici, fi - inici);
        inici = fi + 1;
        const size_t separador = linia.find(": ");
        const size_t nom = linia.find_first_not_of('\t');
        // Skips lines without ": " and those with no name before it, such as blank ones.
        if (separador == std::string::npos || nom >= separador)
            continue;
        // Drops the padding between name and colon: a tab, "Size", two spaces and ": 5" give
        // "Size" with the value "5". A repeated name keeps its last value.
        const size_t fi_nom = linia.find_last_not_of("\t ", separador - 1);
        camps[linia.substr(nom, fi_nom + 1 - nom)] = linia.substr(separador + 2);
    }
    return camps;
}

std::string ArrencaServidorAmbPort(std::vector<std::string> arguments, pid_t& pid, int& port, bool errors)
{
    pid = -1;
    port = 0;
    int canal[2];
    if (pipe2(canal, O_CLOEXEC) != 0)
        return "pipe";
    posix_spawn_file_actions_t accions;
    posix_spawn_file_actions_init(&accions);
    posix_spawn_file_actions_adddup2(&accions, canal[1], 1);
    if (!errors)
        posix_spawn_file_actions_addopen(&accions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int r = posix_spawn(&pid, argv[0], &accions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&accions);
    // The parent's copy of the writing end must go, or a server that dies would never show as end
    // of file below.
    close(canal[1]);
    if (r != 0) {
        pid = -1;
        close(canal[0]);
        return "spawn";
    }
    std::string linia;
    pollfd p{canal[0], POLLIN, 0};
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (linia.find('\n') == std::string::npos && std::chrono::steady_clock::now() < limit) {
        // Short waits, so that the 10 s limit is checked even when the server prints nothing.
        if (poll(&p, 1, 200) <= 0)
            continue;
        char c;
        // End of file before the newline means that nobody holds the writing end any more.
        if (read(canal[0], &c, 1) != 1)
            break;
        linia += c;
    }
    close(canal[0]);
    // atoi gives 0 for an empty line or one that does not start with a number, which counts as no
    // port.
    port = std::atoi(linia.c_str());
    return port > 0 ? "" : "no port: " + linia;
}

// Replaces each "{d}", searching from the start every time: "{d}/a" with "/t" gives "/t/a". The
// folder must not contain "{d}" itself, or the loop would not end.
std::string AmbCarpeta(std::string text, const std::string& carpeta)
{
    for (size_t p; (p = text.find("{d}")) != std::string::npos;)
        text.replace(p, 3, carpeta);
    return text;
}
