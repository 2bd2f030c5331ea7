// Processes of the platform: programs are started with an argument vector,
// never through a shell.
#pragma once
#include <string>
#include <vector>

// Wait results and limits, with the values the program relies on.
inline constexpr unsigned INFINITE = 0xFFFFFFFF;
inline constexpr int WAIT_OBJECT_0 = 0;
inline constexpr int WAIT_TIMEOUT = 0x102;
inline constexpr int WAIT_FAILED = -1;

// Start modes: wait for the program, or return at once.
inline constexpr int P_WAIT = 0;
inline constexpr int P_NOWAIT = 1;

// Splits a command line into arguments by the quoting rules of the command
// lines the program writes: blanks and tabs separate arguments outside double
// quotes; 2n backslashes before a quote give n and the quote opens or closes a
// quoted part, 2n+1 give n and a literal quote; "" inside a quoted part is a
// literal quote; other backslashes are literal. The first argument, the
// program, runs to the next quote when it starts with one, else to the next
// blank, and takes no escapes.
std::vector<std::string> DivideixLiniaOrdres(const std::string& linia);
// The same for a text with no program at its start.
std::vector<std::string> DivideixArguments(const std::string& text);

// Starts a program. arguments[0] is its name in program form (code page
// 1252, Windows form): a bare name is looked for in the folder of the running
// program and then in PATH; a name that ends in ".exe" also finds the Linux
// program without the extension. The other arguments pass to the program in
// UTF-8. The new process inherits no open file but the standard three.
// Result: the process's id, or -1.
int IniciaProcesPlataforma(const std::vector<std::string>& arguments);

// Waits for a process that IniciaProcesPlataforma started, at most the given
// milliseconds (INFINITE: no limit). WAIT_OBJECT_0 when it has ended (its
// exit code in *codi_sortida when given: the program's status, or 128 plus the
// signal that ended it), WAIT_TIMEOUT while it still runs, WAIT_FAILED.
int EsperaProcesPlataforma(int proces, unsigned milisegons, int* codi_sortida);

// Ends a running process at once and collects it; 0 or -1.
int AcabaProcesPlataforma(int proces);

// Leaves a process to itself: nobody will wait for it, and it is collected
// once it has ended.
void AbandonaProcesPlataforma(int proces);
