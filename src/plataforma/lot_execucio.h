// A run whose own files are made durable together, as package managers do
// (the installer's run). While one is open, the registry and the profile
// files keep their changes in memory, and every file the process replaces is
// written without a flush and waits in one batch (LotReemplacaments).
// Closing the run writes the registry and each changed profile file once,
// then flushes every waiting file (one flush of each file system), renames
// them and flushes their folders: a crash leaves each file whole, old or new.
// Before another program starts the same happens (PublicaFitxersExecucio),
// so that it reads all the run has made. Programs that open no run write each
// change at once, as before.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "plataforma/fitxers.h"

class LotExecucio {
public:
    LotExecucio();
    ~LotExecucio();
    LotExecucio(const LotExecucio&) = delete;
    LotExecucio& operator=(const LotExecucio&) = delete;
    // Writes what waits and ends the run (a second call only answers again).
    // 0, or -1 when the registry or a profile file could not be written
    // (then or when the run published its files before): Fallits names them
    // as Linux paths, their old contents stay and the changes are lost.
    int Tanca();
    std::vector<std::string> Fallits() const { return fallits_; }

private:
    std::optional<LotReemplacaments> lot_;
    std::vector<std::string> fallits_;
};

// Whether a run is open.
bool HiHaLotExecucio();

// In a run, the registry and the changed profile files are written and every
// waiting file takes its name now (before another program runs); elsewhere
// the registry's pending changes are written and any open batch confirmed.
void PublicaFitxersExecucio();
