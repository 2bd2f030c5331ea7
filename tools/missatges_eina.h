// The boxes of the library, in a command-line tool, told on standard error:
// they go to a transcript kept in memory whose texts are written out on demand.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "plataforma/transcripcio.h"

class MissatgesAErrors {
public:
    MissatgesAErrors()
    {
        DesviaTranscripcio(&transcripcio_);
        setenv("ORVALIS_IU", "defecte", 1);
    }
    ~MissatgesAErrors() { DesviaTranscripcio(nullptr); }
    MissatgesAErrors(const MissatgesAErrors&) = delete;
    MissatgesAErrors& operator=(const MissatgesAErrors&) = delete;
    // The texts of the boxes shown so far, one line each.
    void Escriu() const
    {
        std::istringstream f(transcripcio_);
        std::string linia;
        bool primera = true;
        while (std::getline(f, linia)) {
            if (linia.rfind("== ", 0) == 0) {
                primera = true;
            } else if (linia.rfind("text: ", 0) == 0) {
                std::fprintf(stderr, "%s%s", primera ? "" : "\n", linia.c_str() + 6);
                primera = false;
            } else if (linia.rfind("botons: ", 0) == 0 && !primera) {
                std::fputc('\n', stderr);
                primera = true;
            }
        }
    }

private:
    std::string transcripcio_;
};
