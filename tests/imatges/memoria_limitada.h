// Reads of crafted files under a memory limit: the read runs in a forked
// child whose memory is limited, so a reader that allocates what the file
// cannot need fails there instead of taking the machine's memory. Without the
// sanitizers the limit is the child's address space and its peak the growth
// of its resident size; under AddressSanitizer (whose shadow memory takes far
// more address space, and whose allocations count in the resident size only
// once touched) the sanitizer allocator's hooks count the heap the child
// holds: its peak, and past the limit the child ends with code 99. A program
// that the child runs is measured by itself (OrdreProgramaLimitat), not with
// the test's memory that the child began with.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VX_AMB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_AMB_ASAN 1
#endif
#endif

#ifdef VX_AMB_ASAN
#include <dlfcn.h>

#include "imatges/comptador_heap.h"
#endif

inline constexpr uint64_t LIMIT_MEMORIA_PROVA = uint64_t{512} << 20;

struct ResultatLimitat {
    bool acabat = false;  // the child ended normally
    std::string text;     // what the read gave
    double segons = 0;
    long creixement_kb = -1;  // how far the read raised the child's peak memory
};

// The read's text comes back through a pipe; the child ends with _exit.
inline ResultatLimitat ExecutaAmbMemoriaLimitada(const std::function<std::string()>& lectura,
                                                 uint64_t limit = LIMIT_MEMORIA_PROVA)
{
    ResultatLimitat r;
    int tub[2];
    if (pipe(tub) != 0)
        return r;
    std::fflush(nullptr);
    const auto inici = std::chrono::steady_clock::now();
    const pid_t fill = fork();
    if (fill == 0) {
        close(tub[0]);
#ifndef VX_AMB_ASAN
        const rlimit l{limit, limit};
        if (setrlimit(RLIMIT_AS, &l) != 0)
            _exit(98);
        rusage abans{}, despres{};
        getrusage(RUSAGE_SELF, &abans);
        std::string text = lectura();
        getrusage(RUSAGE_SELF, &despres);
        text = std::to_string(despres.ru_maxrss - abans.ru_maxrss) + "\n" + text;
#else
        comptador_heap::Comenca(static_cast<int64_t>(limit), nullptr);
        std::string text = lectura();
        text = std::to_string(comptador_heap::Pic.load() / 1024) + "\n" + text;
#endif
        size_t fet = 0;
        while (fet < text.size()) {
            const ssize_t n = write(tub[1], text.data() + fet, text.size() - fet);
            if (n <= 0)
                _exit(97);
            fet += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(tub[1]);
    if (fill < 0) {
        close(tub[0]);
        return r;
    }
    char bloc[4096];
    for (ssize_t n; (n = read(tub[0], bloc, sizeof bloc)) > 0;)
        r.text.append(bloc, static_cast<size_t>(n));
    close(tub[0]);
    int estat = 0;
    waitpid(fill, &estat, 0);
    r.segons = std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count();
    r.acabat = WIFEXITED(estat) && WEXITSTATUS(estat) == 0;
    const size_t salt = r.text.find('\n');
    if (r.acabat && salt != std::string::npos) {
        r.creixement_kb = std::stol(r.text.substr(0, salt));
        r.text.erase(0, salt + 1);
    }
    return r;
}

// In the child, the command that runs a program (its argument vector) held to
// the limit and measured: under the sanitizers the program gets the counting
// library preloaded (after the sanitizer's runtime), which writes its peak
// heap into fitxer_pic and holds it to the limit; without them the child's
// address-space limit is the program's too, and the program is started from
// a small launcher that writes its peak resident size there. Either peak is
// the program's own: a process the test starts itself, by fork or by
// posix_spawn, would carry the test's peak memory through exec.
inline std::vector<std::string> OrdreProgramaLimitat(std::vector<std::string> ordre, uint64_t limit,
                                                     const std::string& fitxer_pic)
{
    std::remove(fitxer_pic.c_str());
#ifdef VX_AMB_ASAN
    Dl_info sanitizer{};
    dladdr(reinterpret_cast<void*>(&__sanitizer_get_allocated_size), &sanitizer);
    const std::string precarrega = std::string(sanitizer.dli_fname ? sanitizer.dli_fname : "") + ":" + VX_PIC_MEMORIA_SO;
    setenv("LD_PRELOAD", precarrega.c_str(), 1);
    setenv("VX_PIC_MEMORIA", fitxer_pic.c_str(), 1);
    setenv("VX_LIMIT_MEMORIA", std::to_string(limit).c_str(), 1);
#else
    (void)limit;
    ordre.insert(ordre.begin(), {VX_PIC_PROGRAMA, fitxer_pic});
#endif
    return ordre;
}

// The peak in KB of the program OrdreProgramaLimitat ran; -1 when unknown.
inline long PicProgramaKB(const std::string& fitxer_pic)
{
    std::ifstream f(fitxer_pic);
    long long bytes = -1;
    if (!(f >> bytes))
        return -1;
    return static_cast<long>(bytes / 1024);
}

// Message texts joined by line feeds, for one comparison.
inline std::string UneixTextos(const std::vector<std::string>& textos)
{
    std::string s;
    for (const std::string& t : textos)
        s += t + "\n";
    return s;
}
