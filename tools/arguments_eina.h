// A tool's command line: its numbers, its file names and the conventions
// every tool keeps. "--help" or "-h" as the first argument prints the usage
// on standard output (exit 0); a usage error prints what was wrong and the
// usage on standard error (exit 2). A text that is not wholly a number, or
// lies outside its range, is a usage error.
#pragma once
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plataforma/noms.h"
#include "sense_memoria_eina.h"

namespace eina {

struct ErrorUs {
    std::string text;
};

inline double Real(const std::string& s)
{
    char* fi = nullptr;
    const double v = std::strtod(s.c_str(), &fi);
    if (s.empty() || *fi != '\0')
        throw ErrorUs{"not a number: " + s};
    return v;
}

inline long long Enter(const std::string& s, long long minim, long long maxim)
{
    errno = 0;
    char* fi = nullptr;
    const long long v = std::strtoll(s.c_str(), &fi, 10);
    if (s.empty() || *fi != '\0' || errno == ERANGE || v < minim || v > maxim)
        throw ErrorUs{"not a valid integer: " + s};
    return v;
}

// A file named on the command line (a Linux path, UTF-8 as the terminal
// gives it) as the program names it. The name hooks convert UTF-8 to 1252
// themselves: converting before them as well turns every accent into '?'.
// A name beginning with '-' is a mistyped option, never a file to write.
inline std::string NomFitxer(const std::string& argument)
{
    if (argument.empty())
        throw ErrorUs{"an empty file name"};
    if (argument[0] == '-')
        throw ErrorUs{"not a file name: " + argument};
    if (Cp1252AUtf8(Utf8ACp1252(argument)) != argument)
        throw ErrorUs{"the name " + argument + " holds characters that code page 1252 cannot hold"};
    return NomLinuxAPrograma(argument);
}

inline bool EsAjuda(const std::string& argument) { return argument == "--help" || argument == "-h"; }

// What was wrong (when anything is said), then the usage; exit code 2.
inline int ErrorUsEina(const char* eina, const std::string& text, const char* us)
{
    if (!text.empty())
        std::fprintf(stderr, "%s: %s\n", eina, text.c_str());
    std::fputs(us, stderr);
    return 2;
}

// Runs a tool's body under the conventions above; out of memory as
// ExecutaEina says.
template <typename Cos>
int Executa(const char* eina, const char* us, int argc, char** argv, Cos cos) noexcept
{
    return ExecutaEina(eina, [&] {
        if (argc > 1 && EsAjuda(argv[1])) {
            std::fputs(us, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        try {
            return cos();
        } catch (const ErrorUs& e) {
            return ErrorUsEina(eina, e.text, us);
        }
    });
}

}  // namespace eina
