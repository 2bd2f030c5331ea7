// Reads of crafted files under a memory limit: the read runs in a forked
// child whose address space is limited, so a reader that allocates what the
// file cannot need fails there instead of taking the machine's memory. Under
// AddressSanitizer the limit cannot be set (its shadow memory reserves far
// more): the read runs in the child without it, and the caller's checks that
// the file is refused quickly and with its message stand alone.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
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

inline constexpr uint64_t LIMIT_MEMORIA_PROVA = uint64_t{512} << 20;

struct ResultatLimitat {
    bool acabat = false;  // the child ended normally
    std::string text;     // what the read gave
    double segons = 0;
    long creixement_kb = -1;  // how far the read raised the child's peak resident memory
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
#else
        (void)limit;
#endif
        rusage abans{}, despres{};
        getrusage(RUSAGE_SELF, &abans);
        std::string text = lectura();
        getrusage(RUSAGE_SELF, &despres);
        text = std::to_string(despres.ru_maxrss - abans.ru_maxrss) + "\n" + text;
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

// Message texts joined by line feeds, for one comparison.
inline std::string UneixTextos(const std::vector<std::string>& textos)
{
    std::string s;
    for (const std::string& t : textos)
        s += t + "\n";
    return s;
}
