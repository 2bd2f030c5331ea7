// Running programs: a command line waited for with a time-out, a program with
// its arguments, and the path of the running program.
#pragma once
#include <string>
#include <vector>

#include "plataforma/processos.h"

// Full path of the running program; "" on failure.
std::string DonaCamiPrograma();

// Runs a command line (no shell) and waits at most the milliseconds given
// (INFINITE: no limit); a program still running then is ended. The wait
// result (WAIT_OBJECT_0 or WAIT_TIMEOUT), or -1 when it cannot be started.
int ExecutaProgramaIEspera(const std::string& linia, unsigned milisegons);

// Runs a program with the arguments joined by blanks (an argument that holds
// a blank is quoted). P_WAIT: the program's exit code; P_NOWAIT: its process
// id, at once (nobody need wait for it). -1 when it cannot be started.
int ExecutaProgramaAmbArguments(int mode, const std::string& programa, const std::vector<std::string>& arguments);
