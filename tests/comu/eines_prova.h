// Outside programs the tests check against (Debian's tools and the system
// Python): whether one is installed, the rule for a missing one, and runs of
// one with an argument vector, never through a shell.
#pragma once
#include <pwd.h>
#include <sys/types.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// The system Python: it has the modules of Debian's packages, which the
// python3 first on PATH may lack.
inline constexpr const char* PYTHON_SISTEMA = "/usr/bin/python3";

// Whether the tests run under CI (CI=true), where a missing tool is a failure.
bool EnCI();

// Full path of a program found on PATH ("" when there is none); a name with
// a '/' is taken as the path itself.
std::string CercaEina(const std::string& nom);
inline bool TeEina(const std::string& nom) { return !CercaEina(nom).empty(); }

// The user the permission cases run as, who owns nothing of the tests'.
inline const passwd* Ningu() { return getpwnam("nobody"); }

// What a run left: the exit code (-1 when it could not start or was killed),
// the standard output and the standard error.
struct ResultatOrdre {
    int codi = -1;
    std::string sortida;
    std::string errors;
};

// Runs a program (found on PATH) with an argument vector, the bytes given on
// its standard input and its errors kept apart. The output is taken through an
// unnamed file, so a daemon the program leaves behind holds nothing up.
ResultatOrdre ExecutaOrdre(const std::vector<std::string>& arguments, const std::string& entrada = "");

// A run to make: its argument vector and the bytes on its standard input.
struct Ordre {
    std::vector<std::string> arguments;
    std::string entrada;
};

// Runs independent programs side by side, as many at once as the machine has
// cores, each as ExecutaOrdre would; the results in the order given. A test
// that starts many short runs spends its time starting them one by one.
std::vector<ResultatOrdre> ExecutaOrdres(const std::vector<Ordre>& ordres);

// An expected text of a case with "{d}" standing for the case's folder.
std::string AmbCarpeta(std::string text, const std::string& carpeta);

// Standard output of a run; none when it could not run or did not end with 0.
std::optional<std::string> Executa(const std::vector<std::string>& arguments, const std::string& entrada = "");

// The same with the system Python, given its arguments.
std::optional<std::string> ExecutaPython(const std::vector<std::string>& arguments);

// A server started (argv[0] a path) with its standard output on a pipe and,
// unless errors is set, its standard error on /dev/null, and the port it
// prints on its first line within 10 s: "" when it runs (pid and port set),
// else why not (pid -1).
std::string ArrencaServidorAmbPort(std::vector<std::string> arguments, pid_t& pid, int& port, bool errors = true);

// The "Name : value" lines of lnkinfo's report on a link (Linux path; values
// in UTF-8); none when lnkinfo could not read it.
std::optional<std::map<std::string, std::string>> Lnkinfo(const std::string& enllac);

// Skips the test when the condition fails, and fails it under CI=true (in a
// function that returns void): what CI's machine gives (root, the tools of
// scripts/prepara.sh, the program built). The reason names what is missing.
#define REQUEREIX(condicio, motiu)      \
    do {                                \
        if (!(condicio)) {              \
            if (EnCI())                 \
                FAIL() << (motiu);      \
            GTEST_SKIP() << (motiu);    \
        }                               \
    } while (0)

// Marks the current test's skip as one CI allows (the test program's entry
// keeps the mark until the test ends).
void PermetOmissio();

// Skips the test when the condition fails, under CI=true too: only for what
// the machine itself cannot give (a kernel without loop devices), which the
// reason names. The verdict of scripts/proves.sh lists it.
#define REQUEREIX_MAQUINA(condicio, motiu)  \
    do {                                    \
        if (!(condicio)) {                  \
            PermetOmissio();                \
            GTEST_SKIP() << (motiu);        \
        }                                   \
    } while (0)

// The same for a tool that must be installed.
#define REQUEREIX_EINA(nom) REQUEREIX(TeEina(nom), std::string(nom) + " is missing")
