// The boxes of the library, in a command-line tool, told on standard error:
// they go to a transcript kept in memory whose texts are written out on
// demand, each box once, every file it names as the Linux path the user would
// type.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "plataforma/noms.h"
#include "plataforma/noms_text.h"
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
    // The texts of the boxes shown since the last call, one line each.
    void Escriu() const
    {
        std::istringstream f(transcripcio_);
        f.seekg(llegit_);
        std::string linia;
        bool primera = true;
        while (std::getline(f, linia)) {
            if (f.eof())
                break;  // a line still being written
            llegit_ = f.tellg();
            if (linia.rfind("== ", 0) == 0) {
                primera = true;
            } else if (linia.rfind("text: ", 0) == 0) {
                const std::string text = TextProgramaATerminal(Utf8ACp1252(linia.substr(6)));
                std::fprintf(stderr, "%s%s", primera ? "" : "\n", text.c_str());
                primera = false;
            } else if (linia.rfind("botons: ", 0) == 0 && !primera) {
                std::fputc('\n', stderr);
                primera = true;
            }
        }
    }
    // The boxes shown so far are not told: the tool says it better itself.
    void Descarta() const { llegit_ = static_cast<std::streamoff>(transcripcio_.size()); }

private:
    std::string transcripcio_;
    mutable std::streamoff llegit_ = 0;
};
