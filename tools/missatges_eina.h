// The boxes of the library, in a command-line tool, told on standard error:
// they go to a transcript kept in memory whose texts are written out on
// demand, each box once, every file it names as the Linux path the user would
// type.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "base/cp1252.h"
#include "general/cadenes.h"
#include "plataforma/noms.h"
#include "plataforma/noms_text.h"
#include "plataforma/transcripcio.h"

namespace eina {

// A text of the program (1252) as a tool writes it on the terminal: UTF-8,
// every control character but those in conservats as \xHH, so that no text
// read from a file or a command line drives the terminal (ESC sequences, C1
// controls). A value read from a file is escaped whole, tab, line feed and
// carriage return too, so that it never forges a record line: only the
// tool's own separators, added around the escaped values, stay raw (and a
// text the library laid out in lines, with its values escaped already,
// keeps those given in conservats).
inline std::string TextTerminal(const std::string& text, std::string_view conservats = "")
{
    return Cp1252AUtf8(EscapaControlsTerminal(text, conservats));
}

// A file of the program as the Linux path the user would type, written on
// the terminal: every control character in it as \xHH (a path's are kept by
// none), so that a name never drives the terminal nor breaks its line.
inline std::string NomTerminal(const std::string& nom) { return EscapaControlsTerminalUtf8(NomProgramaALinux(nom), ""); }

// A text of the program (1252) that may name files, as the terminal shows
// it: each name as its Linux path, then every control character but tab and
// line feed as \xHH (names first: an escape's backslash would read as a
// folder's).
inline std::string TextProgramaTerminal(const std::string& text, std::string_view conservats = "\t\n")
{
    return EscapaControlsTerminalUtf8(TextProgramaATerminal(text), conservats);
}

}  // namespace eina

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

    // A failure the library reported, told on standard error: the boxes not
    // told yet as they stand, or, when the library showed none, the tool's
    // own reason with the file (a name of the program; none: empty) on its
    // first line, so that no failure ends in silence. Exit code 1.
    int Refusa(const std::string& fitxer, const std::string& motiu) const
    {
        const std::string text = Pendents();
        if (!text.empty())
            std::fputs(text.c_str(), stderr);
        else
            std::fputs(AmbFitxerAlPrincipi(eina::TextProgramaTerminal(motiu), fitxer.empty() ? std::string()
                                                                                              : eina::NomTerminal(fitxer))
                           .c_str(),
                       stderr);
        return 1;
    }

    // A refusal about a file (a name of the program), told on standard
    // error: the boxes of the run not told yet, or the tool's own reason when
    // the library showed none, the file's Linux path on the first line (the
    // reason is read after the file it is about). The caller ends with exit
    // code 1, printing no result. Deep in a tool's code, where no handle on
    // the boxes is kept.
    static void RefusaFitxer(const std::string& fitxer, const std::string& motiu)
    {
        std::string text = Actiu() ? Actiu()->Pendents() : std::string();
        if (text.empty())
            text = eina::TextProgramaTerminal(motiu);
        std::fputs(AmbFitxerAlPrincipi(text, eina::NomTerminal(fitxer)).c_str(), stderr);
    }

    // The same with the tool's own reason, which says it better than the
    // boxes shown so far: those are not told.
    static void RefusaFitxerAmbMotiu(const std::string& fitxer, const std::string& motiu)
    {
        if (Actiu())
            Actiu()->Descarta();
        RefusaFitxer(fitxer, motiu);
    }

    // A text (UTF-8, lines) whose first line names the file: as it stands
    // when it does, else with "FILE: " before it, after the tool's name where
    // the line begins with one ("topologia: FILE: ...").
    static std::string AmbFitxerAlPrincipi(std::string text, const std::string& linux)
    {
        if (text.empty() || text.back() != '\n')
            text += '\n';
        if (linux.empty() || text.substr(0, text.find('\n')).find(linux) != std::string::npos)
            return text;
        size_t lloc = 0;
        while (lloc < text.size() && ((text[lloc] >= 'a' && text[lloc] <= 'z') || (text[lloc] >= '0' && text[lloc] <= '9') ||
                                      text[lloc] == '_'))
            ++lloc;
        lloc = lloc > 0 && text.compare(lloc, 2, ": ") == 0 ? lloc + 2 : 0;
        return text.insert(lloc, linux + ": ");
    }

    // The boxes of the run not told yet, told on standard error, deep in a
    // tool's code: a refusal whose reason the library gave.
    static void EscriuActiu()
    {
        if (Actiu())
            Actiu()->Escriu();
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

    // The texts of the boxes not told yet, each ending its line; a box that
    // says what one told before says it (the same file refused by several
    // readers in turn) is told once.
    std::string Pendents() const
    {
        std::istringstream f(transcripcio_);
        f.seekg(llegit_);
        std::string linia, sortida, quadre;
        bool dins = false;
        const auto acaba = [&] {
            if (dins && dits_.insert(quadre).second)
                sortida += quadre + '\n';
            quadre.clear();
            dins = false;
        };
        while (std::getline(f, linia)) {
            if (f.eof())
                break;  // a line still being written
            llegit_ = f.tellg();
            if (linia.rfind("== ", 0) == 0) {
                acaba();
            } else if (linia.rfind("text: ", 0) == 0) {
                if (dins)
                    quadre += '\n';
                quadre += eina::TextProgramaTerminal(Utf8ACp1252(linia.substr(6)), "\t");
                dins = true;
            } else if (linia.rfind("botons: ", 0) == 0) {
                acaba();
            }
        }
        acaba();
        return sortida;
    }

    std::string transcripcio_;
    mutable std::streamoff llegit_ = 0;
    mutable std::set<std::string> dits_;
};
