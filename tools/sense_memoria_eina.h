// The out-of-memory end of a command-line tool: an allocation that fails
// anywhere travels up to main, which says so on standard error (the
// catalogue's message when one is open) and ends with exit code 1.
#pragma once
#include <cstdio>
#include <new>
#include <string>

#include "missatges/general.h"
#include "plataforma/cataleg.h"
#include "plataforma/noms.h"

inline int AcabaSenseMemoriaEina(const char* eina) noexcept
{
    try {
        const std::string text = Cp1252AUtf8(MissatgeCataleg(msg::Memoria_insuficient));
        std::fprintf(stderr, "%s: %s\n", eina, text.empty() ? "Out of memory" : text.c_str());
    } catch (...) {
        std::fprintf(stderr, "%s: Out of memory\n", eina);
    }
    return 1;
}

// Runs a tool's body: its exit code, or 1 after the out-of-memory message.
template <typename Cos>
int ExecutaEina(const char* eina, Cos cos) noexcept
{
    try {
        return cos();
    } catch (const std::bad_alloc&) {
        return AcabaSenseMemoriaEina(eina);
    }
}
