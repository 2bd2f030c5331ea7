// Helpers the benchmarks share: running an outside program for comparison,
// the comparison of the project with a peer that every benchmark reports
// the same way, and writing a large DBF table fast (header by the library,
// records raw).
#pragma once
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dbf/bandes.h"
#include "dbf/f_dbf.h"
#include "docrel/metadata.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

extern char** environ;

namespace bench {

// Runs a program found on PATH with its output dropped: its exit code, or -1.
inline int ExecutaSenseSortida(const std::vector<std::string>& arguments)
{
    posix_spawn_file_actions_t accions;
    posix_spawn_file_actions_init(&accions);
    posix_spawn_file_actions_addopen(&accions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int resultat = posix_spawnp(&pid, argv[0], &accions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&accions);
    if (resultat != 0)
        return -1;
    int estat = 0;
    waitpid(pid, &estat, 0);
    return WIFEXITED(estat) ? WEXITSTATUS(estat) : -1;
}

// The time, the processor time and the peak resident memory (KB) of one run
// of a program.
struct Execucio {
    double segons = -1;  // -1 when it did not run or failed
    double segons_cpu = 0;
    long memoria_kb = 0;
};

// Runs a program (a path, or a name found on PATH) reading the file entrada,
// its output to the file sortida (dropped by default).
inline Execucio MesuraExecucio(const std::vector<std::string>& arguments, const std::string& entrada,
                               const std::string& sortida = "/dev/null")
{
    const auto inici = std::chrono::steady_clock::now();
    posix_spawn_file_actions_t accions;
    posix_spawn_file_actions_init(&accions);
    posix_spawn_file_actions_addopen(&accions, STDIN_FILENO, entrada.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&accions, STDOUT_FILENO, sortida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int resultat = posix_spawnp(&pid, argv[0], &accions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&accions);
    Execucio e;
    if (resultat != 0)
        return e;
    int estat = 0;
    rusage us{};
    wait4(pid, &estat, 0, &us);
    if (!WIFEXITED(estat) || WEXITSTATUS(estat) != 0)
        return e;
    e.segons = std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count();
    e.segons_cpu = static_cast<double>(us.ru_utime.tv_sec + us.ru_stime.tv_sec) +
                   static_cast<double>(us.ru_utime.tv_usec + us.ru_stime.tv_usec) / 1e6;
    e.memoria_kb = us.ru_maxrss;
    return e;
}

// The same with the peak memory of the program alone: a child's peak starts
// at its parent's size when it is started, so the program runs under
// /usr/bin/time (a small parent) where there is one, which writes the peak.
inline Execucio MesuraExecucioIMemoria(const std::vector<std::string>& arguments, const std::string& entrada,
                                       const std::string& sortida = "/dev/null")
{
    if (access("/usr/bin/time", X_OK) != 0)
        return MesuraExecucio(arguments, entrada, sortida);
    char nom[] = "/tmp/vx_bench_memoria_XXXXXX";
    const int fd = mkstemp(nom);
    if (fd < 0)
        return MesuraExecucio(arguments, entrada, sortida);
    close(fd);
    std::vector<std::string> amb_time = {"/usr/bin/time", "-f", "%M", "-o", nom};
    amb_time.insert(amb_time.end(), arguments.begin(), arguments.end());
    Execucio e = MesuraExecucio(amb_time, entrada, sortida);
    std::ifstream f(nom);
    long kb = 0;
    if (f >> kb)
        e.memoria_kb = kb;
    unlink(nom);
    return e;
}

// --- The project beside a peer -----------------------------------------------
//
// Every comparison runs the same way: one warm-up run of each side, then at
// least 5 runs of each interleaved (the order swapped every round, so that a
// drift of the machine falls on both), each run's output checked against the
// other side's where both should write the same; it reports the median of
// each side with its least and greatest, the ratio project/peer of each round
// (median, least and greatest: lower is better), processor seconds of each
// whole process, peak memory of each side and the machine's load. Under
// VX_BENCH_RAPID (the build's quick run) one run of each and no warm-up.
// VX_BENCH_EXECUCIONS sets the number of runs; VX_BENCH_TAULA names a file
// that each comparison adds one Markdown table row to.

// The 1-minute load average of the machine.
inline double CarregaMaquina()
{
    double carrega = -1;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &carrega) != 1)
            carrega = -1;
        std::fclose(f);
    }
    return carrega;
}

// A field of /proc/self/status in KB (VmRSS, VmHWM).
inline long CampEstatKB(const char* camp)
{
    std::ifstream f("/proc/self/status");
    const std::string prefix = std::string(camp) + ":";
    for (std::string linia; std::getline(f, linia);)
        if (linia.rfind(prefix, 0) == 0)
            return std::atol(linia.c_str() + prefix.size());
    return 0;
}

// Work done inside this process: its wall time, the processor time of the
// whole process (every thread) and, for memory, how far the peak resident
// size rose above the size before it (the kernel's peak is reset first).
inline Execucio MesuraDinsProces(const std::function<bool()>& feina)
{
    // Large blocks mapped and given back whole, as in a fresh process: a
    // block freed by an earlier run must neither hide the work's memory nor
    // spare it the faults of touching new pages.
    static const bool limits = (mallopt(M_MMAP_THRESHOLD, 1 << 17), mallopt(M_TRIM_THRESHOLD, 1 << 17), true);
    (void)limits;
    std::ofstream("/proc/self/clear_refs") << "5";
    const long base = CampEstatKB("VmRSS");
    rusage abans{}, despres{};
    getrusage(RUSAGE_SELF, &abans);
    const auto inici = std::chrono::steady_clock::now();
    const bool be = feina();
    const double segons = std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count();
    getrusage(RUSAGE_SELF, &despres);
    Execucio e;
    if (!be)
        return e;
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    e.segons = segons;
    e.segons_cpu = s(despres.ru_utime) + s(despres.ru_stime) - s(abans.ru_utime) - s(abans.ru_stime);
    e.memoria_kb = std::max(CampEstatKB("VmHWM") - base, 0L);
    return e;
}

// Two runs one after the other as one: times added, the larger peak.
inline Execucio Seguides(const Execucio& a, const Execucio& b)
{
    Execucio e;
    if (a.segons < 0 || b.segons < 0)
        return e;
    e.segons = a.segons + b.segons;
    e.segons_cpu = a.segons_cpu + b.segons_cpu;
    e.memoria_kb = std::max(a.memoria_kb, b.memoria_kb);
    return e;
}

// One side of a comparison.
struct Costat {
    std::string nom;
    std::function<Execucio()> executa;   // one run; segons < 0 when it failed
    std::function<void()> prepara;       // before each run, not timed (may be empty)
    bool dins_proces = false;            // its memory is the rise of this process's peak
};

struct Comparacio {
    std::string obra;  // the work both sides do
    Costat projecte, par;
    // After a run of each side: empty when their outputs agree, else what
    // differs. Empty function: the outputs are not alike.
    std::function<std::string()> compara;
};

inline bool ModeRapid() { return std::getenv("VX_BENCH_RAPID") != nullptr; }

// Quick mode's smaller size, else the size of the figure.
template <typename T>
T MidaBench(T normal, T rapida)
{
    return ModeRapid() ? rapida : normal;
}

inline int NombreExecucions()
{
    if (ModeRapid())
        return 1;
    const char* n = std::getenv("VX_BENCH_EXECUCIONS");
    return n ? std::max(5, std::atoi(n)) : 5;
}

// Median, least and greatest of some values.
struct Resum {
    double mediana = 0, minim = 0, maxim = 0;
};

inline Resum Resumeix(std::vector<double> v)
{
    Resum r;
    if (v.empty())
        return r;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    r.mediana = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    r.minim = v.front();
    r.maxim = v.back();
    return r;
}

// Runs the comparison as the one iteration of a benchmark registered with
// ->Iterations(1)->UseManualTime(): its time is the project's median.
inline void ExecutaComparacio(benchmark::State& state, const Comparacio& c)
{
    const int n = NombreExecucions();
    std::vector<double> t_proj, t_par, cpu_proj, cpu_par, rati, carrega;
    long mem_proj = 0, mem_par = 0;
    std::string error, comprovacio = c.compara ? "" : "not alike";
    auto executa = [&](const Costat& k) {
        if (k.prepara)
            k.prepara();
        return k.executa();
    };
    for (auto _ : state) {
        for (int i = ModeRapid() ? 0 : -1; i < n && error.empty(); ++i) {
            const double carrega_ara = CarregaMaquina();
            Execucio a, b;
            if (i % 2 == 0) {
                a = executa(c.projecte);
                b = a.segons < 0 ? Execucio{} : executa(c.par);
            } else {
                b = executa(c.par);
                a = b.segons < 0 ? Execucio{} : executa(c.projecte);
            }
            if (a.segons < 0 || b.segons < 0) {
                error = (a.segons < 0 ? c.projecte.nom : c.par.nom) + " failed";
                break;
            }
            if (comprovacio.empty()) {
                const std::string diferencia = c.compara();
                if (!diferencia.empty()) {
                    error = "the outputs differ: " + diferencia;
                    break;
                }
                comprovacio = "same output";
            }
            if (i < 0)
                continue;  // the warm-up
            t_proj.push_back(a.segons);
            t_par.push_back(b.segons);
            cpu_proj.push_back(a.segons_cpu);
            cpu_par.push_back(b.segons_cpu);
            rati.push_back(a.segons / b.segons);
            carrega.push_back(carrega_ara);
            mem_proj = std::max(mem_proj, a.memoria_kb);
            mem_par = std::max(mem_par, b.memoria_kb);
        }
        const Resum p = Resumeix(t_proj);
        state.SetIterationTime(error.empty() ? p.mediana : 0);
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const Resum p = Resumeix(t_proj), q = Resumeix(t_par), r = Resumeix(rati), cp = Resumeix(cpu_proj),
                cq = Resumeix(cpu_par), l = Resumeix(carrega);
    state.SetLabel(c.obra + ": " + c.projecte.nom + " / " + c.par.nom + ", " + comprovacio);
    state.counters["proj_s"] = p.mediana;
    state.counters["par_s"] = q.mediana;
    state.counters["rati"] = r.mediana;
    state.counters["rati_min"] = r.minim;
    state.counters["rati_max"] = r.maxim;
    state.counters["proj_cpu_s"] = cp.mediana;
    state.counters["par_cpu_s"] = cq.mediana;
    state.counters["proj_MB"] = static_cast<double>(mem_proj) / 1024;
    state.counters["par_MB"] = static_cast<double>(mem_par) / 1024;
    state.counters["carrega"] = l.mediana;
    if (const char* taula = std::getenv("VX_BENCH_TAULA")) {
        if (std::FILE* f = std::fopen(taula, "a")) {
            auto mb = [](long kb, bool dins) {
                char b[32];
                std::snprintf(b, sizeof b, "%s%.1f", dins ? "+" : "", static_cast<double>(kb) / 1024);
                return std::string(b);
            };
            std::fprintf(f,
                         "| %s | %s %.3f s [%.3f–%.3f], cpu %.3f s | %s %.3f s [%.3f–%.3f], cpu %.3f s | "
                         "%.2f [%.2f–%.2f] | %s / %s | %.1f [%.1f–%.1f] | %s |\n",
                         c.obra.c_str(), c.projecte.nom.c_str(), p.mediana, p.minim, p.maxim, cp.mediana,
                         c.par.nom.c_str(), q.mediana, q.minim, q.maxim, cq.mediana, r.mediana, r.minim, r.maxim,
                         mb(mem_proj, c.projecte.dins_proces).c_str(), mb(mem_par, c.par.dins_proces).c_str(),
                         l.mediana, l.minim, l.maxim, comprovacio.c_str());
            std::fclose(f);
        }
    }
}

// A process side: the program run with its standard input and output (the
// peak memory its own, under /usr/bin/time).
inline Costat CostatProces(const std::string& nom, const std::vector<std::string>& arguments,
                           const std::string& entrada = "/dev/null", const std::string& sortida = "/dev/null")
{
    Costat k;
    k.nom = nom;
    k.executa = [=] { return MesuraExecucioIMemoria(arguments, entrada, sortida); };
    return k;
}

// An in-process side: true when the work succeeded.
inline Costat CostatDinsProces(const std::string& nom, const std::function<bool()>& feina)
{
    Costat k;
    k.nom = nom;
    k.executa = [=] { return MesuraDinsProces(feina); };
    k.dins_proces = true;
    return k;
}

// The bytes of a file, or none when it cannot be read.
inline std::optional<std::string> BytesFitxer(const std::filesystem::path& cami)
{
    std::ifstream f(cami, std::ios::binary);
    if (!f)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Empty when the two files hold the same bytes, else what differs.
inline std::string ComparaFitxers(const std::filesystem::path& a, const std::filesystem::path& b)
{
    const auto x = BytesFitxer(a), y = BytesFitxer(b);
    if (!x || !y)
        return (!x ? a : b).string() + " cannot be read";
    if (*x == *y)
        return {};
    const auto dif = std::mismatch(x->begin(), x->end(), y->begin(), y->end());
    return a.filename().string() + " (" + std::to_string(x->size()) + " bytes) and " + b.filename().string() + " (" +
           std::to_string(y->size()) + " bytes) differ at byte " + std::to_string(dif.first - x->begin());
}

// Empty when the file holds the number (a peer's printed count), else both.
inline std::string ComparaNombre(const std::filesystem::path& fitxer, long long nombre)
{
    const auto text = BytesFitxer(fitxer);
    if (!text || std::atoll(text->c_str()) != nombre)
        return "the counts differ: " + std::to_string(nombre) + " and " + text.value_or("nothing");
    return {};
}

// Where the pixels of a binary PNM image (P5, P6) start: after the magic
// number, the width, the height and the largest value, comments skipped;
// npos when the header is cut short.
inline size_t IniciPixelsPNM(const std::string& pnm)
{
    size_t i = 2;
    for (int camp = 0; camp < 3; ++camp) {
        while (i < pnm.size() && (std::isspace(static_cast<unsigned char>(pnm[i])) || pnm[i] == '#')) {
            if (pnm[i] == '#')
                i = pnm.find('\n', i);
            if (i == std::string::npos)
                return i;
            ++i;
        }
        while (i < pnm.size() && std::isdigit(static_cast<unsigned char>(pnm[i])))
            ++i;
    }
    return i < pnm.size() ? i + 1 : std::string::npos;
}

// A folder of a benchmark's files, removed with them at its end.
struct CarpetaBench {
    std::filesystem::path arrel;
    ~CarpetaBench()
    {
        std::error_code ec;
        if (!arrel.empty())
            std::filesystem::remove_all(arrel, ec);
    }
};

// A fresh system root in the temporary folder, the unattended front end,
// the platform set up on it; the caller removes the folder.
inline std::filesystem::path CreaSistemaBench()
{
    std::string plantilla = (std::filesystem::temp_directory_path() / "vx_bench_XXXXXX").string();
    const std::filesystem::path arrel = mkdtemp(plantilla.data());
    setenv("ORVALIS_SISTEMA", arrel.c_str(), 1);
    setenv("ORVALIS_IU", "defecte", 1);
    ReiniciaSistema();
    return arrel;
}

// The folder of a benchmark's files, removed with it.
struct ArrelBench {
    std::filesystem::path arrel;
    ArrelBench() = default;
    ArrelBench(const ArrelBench&) = delete;
    ArrelBench& operator=(const ArrelBench&) = delete;
    ~ArrelBench()
    {
        std::error_code ec;
        if (!arrel.empty())
            std::filesystem::remove_all(arrel, ec);
    }
};

// A table of n records: fields as (name, (type, width)), each record's bytes
// (deletion mark included) from registre(i).
inline void EscriuTaula(const std::filesystem::path& cami,
                        const std::vector<std::pair<const char*, std::pair<char, int>>>& camps, uint32_t n,
                        const std::function<std::string(uint32_t)>& registre)
{
    TaulaDBF t = CreaTaulaDBF(static_cast<uint16_t>(camps.size()));
    for (size_t i = 0; i < camps.size(); ++i)
        InicialitzaCampDBF(t->Camp[i], camps[i].first, nullptr, camps[i].second.first,
                           static_cast<uint8_t>(camps[i].second.second), 0, 1);
    EscriuCapcaDBF(*t, NomLinuxAPrograma(cami.string()).c_str(), 0);
    {
        std::ofstream f(cami, std::ios::binary | std::ios::app);
        std::string bloc;
        for (uint32_t i = 0; i < n; ++i) {
            bloc += registre(i);
            if (bloc.size() > (1u << 20)) {
                f << bloc;
                bloc.clear();
            }
        }
        f << bloc;
    }
    t->nRegistres = n;
    EscriuNombreRegistresDBF(*t);
}

// A colour image of costat x costat pixels, smooth with some noise as a
// scanned map is, written into carpeta as font.ppm and as three byte bands
// r.img, g.img and b.img that one REL describes (the catalogue started, the
// system root set): false when the bands could not be described.
inline bool EscriuImatgeIBandes(const std::filesystem::path& carpeta, unsigned costat)
{
    {
        std::ofstream ppm(carpeta / "font.ppm", std::ios::binary);
        ppm << "P6\n" << costat << " " << costat << "\n255\n";
        std::ofstream bandes[3];
        const char* noms[3] = {"r.img", "g.img", "b.img"};
        for (int k = 0; k < 3; ++k)
            bandes[k].open(carpeta / noms[k], std::ios::binary);
        std::string fila(size_t{costat} * 3, '\0'), pla[3];
        for (std::string& p : pla)
            p.resize(costat);
        for (unsigned y = 0; y < costat; ++y) {
            for (unsigned x = 0; x < costat; ++x) {
                const uint32_t soroll = (x * 2654435761u ^ y * 40503u) >> 29;
                for (unsigned k = 0; k < 3; ++k) {
                    const char v = static_cast<char>((x / 37 + y / 23 + k * 50 + soroll) & 0xFF);
                    fila[x * 3 + k] = v;
                    pla[k][x] = v;
                }
            }
            ppm << fila;
            for (int k = 0; k < 3; ++k)
                bandes[k] << pla[k];
        }
    }
    auto nom = [&](const char* f) { return NomLinuxAPrograma((carpeta / f).string()); };
    std::unique_ptr<MetaDadesCapa> md =
        CreaMetaDadesRaster(1, std::nullopt, std::nullopt, 3, nom("r.img"), costat, costat, false, 1, std::nullopt);
    if (!md)
        return false;
    const double c = costat;
    md->AspectesTecnics.columns = md->AspectesTecnics.rows = costat;
    md->Extensio.Env = Envolupant{0, c, 0, c};
    const char* noms[3] = {"r.img", "g.img", "b.img"};
    for (size_t k = 0; k < 3; ++k) {
        DescriptorBanda& b = ConjuntBandesDe(*md).Bandes[k];
        b.NomFitxer = nom(noms[k]);
        b.Canal = 0;
        b.MidaFila = costat;
        b.CostatCellaX = b.CostatCellaY = 1;
        b.Extensio.Env = Envolupant{0, c, 0, c};
    }
    return EscriuMetaDades(nom("r.img"), *md, nullptr, nullptr, 0) == 0;
}

}  // namespace bench
