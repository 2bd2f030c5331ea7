// The bytes a process holds from malloc and new, counted by the sanitizer
// allocator's hooks: under AddressSanitizer neither an address-space limit
// nor the resident size tells what a process asked for. The count keeps its
// peak since it began; past its limit the process writes the peak and ends
// at once with code 99, as one past an address-space limit would have failed.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void* p);
int __sanitizer_install_malloc_and_free_hooks(void (*reserva)(const volatile void*, size_t),
                                              void (*allibera)(const volatile void*));
}

namespace comptador_heap {

inline constexpr int CODI_LIMIT_PASSAT = 99;

inline std::atomic<int64_t> Tingut{0};
inline std::atomic<int64_t> Pic{0};
inline int64_t Limit = 0;  // 0: none
inline const char* Fitxer = nullptr;  // where the peak goes, or none

// The peak in bytes into Fitxer, without allocating (a hook may be running).
inline void EscriuPic()
{
    if (!Fitxer)
        return;
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%lld\n", static_cast<long long>(Pic.load()));
    const int fd = open(Fitxer, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return;
    const bool escrit = write(fd, text, static_cast<size_t>(n)) == n;
    close(fd);
    if (!escrit)
        _exit(98);
}

inline void EnReservar(const volatile void*, size_t mida)
{
    const int64_t ara = Tingut.fetch_add(static_cast<int64_t>(mida)) + static_cast<int64_t>(mida);
    int64_t pic = Pic.load();
    while (ara > pic && !Pic.compare_exchange_weak(pic, ara)) {
    }
    if (Limit > 0 && ara > Limit) {
        EscriuPic();
        _exit(CODI_LIMIT_PASSAT);
    }
}

// The block is still the program's while the hook runs.
inline void EnAlliberar(const volatile void* p) { Tingut.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(p))); }

// Counts from now on: what is freed of older blocks lowers the count, so the
// peak is the most the process held above what it held here.
inline void Comenca(int64_t limit, const char* fitxer)
{
    Tingut = 0;
    Pic = 0;
    Limit = limit;
    Fitxer = fitxer;
    // Once in a process: each call adds a pair of hooks, and a second pair
    // would count every block twice.
    [[maybe_unused]] static const int instal_lats = __sanitizer_install_malloc_and_free_hooks(EnReservar, EnAlliberar);
}

}  // namespace comptador_heap
