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
        Actiu() = this;
    }
    ~MissatgesAErrors()
    {
        DesviaTranscripcio(nullptr);
        Actiu() = nullptr;
    }
    MissatgesAErrors(const MissatgesAErrors&) = delete;
    MissatgesAErrors& operator=(const MissatgesAErrors&) = delete;
    // The texts of the boxes shown since the last call, one line each.
    void Escriu() const { std::fputs(Pendents().c_str(), stderr); }

    // A refusal about a file (a name of the program), told on standard
    // error: the boxes of the run not told yet, or the tool's own reason when
    // the library showed none, and the file's Linux path after them when
    // they do not name it. The caller ends with exit code 1, printing no
    // result. Deep in a tool's code, where no handle on the boxes is kept.
    static void RefusaFitxer(const std::string& fitxer, const std::string& motiu)
    {
        std::string text = Actiu() ? Actiu()->Pendents() : std::string();
        if (text.empty())
            text = TextProgramaATerminal(motiu);
        if (text.back() != '\n')
            text += '\n';
        const std::string linux = NomProgramaALinux(fitxer);
        if (text.find(linux) == std::string::npos)
            text += " -> " + linux + "\n";
        std::fputs(text.c_str(), stderr);
    }

    // The boxes shown so far are not told: the tool says it better itself.
    void Descarta() const { llegit_ = static_cast<std::streamoff>(transcripcio_.size()); }

private:
    // The one a tool made for its run (a tool makes one).
    static const MissatgesAErrors*& Actiu()
    {
        static const MissatgesAErrors* actiu = nullptr;
        return actiu;
    }

    // The texts of the boxes not told yet, each ending its line.
    std::string Pendents() const
    {
        std::istringstream f(transcripcio_);
        f.seekg(llegit_);
        std::string linia, sortida;
        bool primera = true;
        while (std::getline(f, linia)) {
            if (f.eof())
                break;  // a line still being written
            llegit_ = f.tellg();
            if (linia.rfind("== ", 0) == 0) {
                primera = true;
            } else if (linia.rfind("text: ", 0) == 0) {
                if (!primera)
                    sortida += '\n';
                sortida += TextProgramaATerminal(Utf8ACp1252(linia.substr(6)));
                primera = false;
            } else if (linia.rfind("botons: ", 0) == 0 && !primera) {
                sortida += '\n';
                primera = true;
            }
        }
        return sortida;
    }

    std::string transcripcio_;
    mutable std::streamoff llegit_ = 0;
};
