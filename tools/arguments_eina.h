// A tool's command line: its numbers, its file names and the conventions
// every tool keeps. "--help" or "-h" as the first argument prints the usage
// on standard output (exit 0); a usage error prints what was wrong and the
// usage on standard error (exit 2). A text that is not wholly a number, or
// lies outside its range, is a usage error. A refusal the tool makes itself
// (Refus) prints its reason on standard error (exit 1).
#pragma once
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "base/cami.h"
#include "base/majuscules.h"
#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"
#include "plataforma/flux.h"
#include "plataforma/noms.h"
#include "plataforma/noms_text.h"
#include "plataforma/sistema.h"
#include "missatges_eina.h"
#include "sense_memoria_eina.h"

namespace eina {

struct ErrorUs {
    std::string text;
};

// The reason, a text of the program (1252) that may name files; none when
// it was told already.
struct Refus {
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
    if (s.empty() || *fi != '\0')
        throw ErrorUs{"not a valid integer: " + s};
    // A number the value cannot take: the range it can, so that the user
    // knows what to give instead.
    if (errno == ERANGE || v < minim || v > maxim)
        throw ErrorUs{"out of range: " + s + " (from " + std::to_string(minim) + " to " + std::to_string(maxim) + ")"};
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

// Why a file of the program cannot be read, in a few words that follow
// "cannot open NAME: ": what stands at the name when it is no regular file
// (a folder, a pipe or a device, a link that is not followed), else the
// system's reason (nothing there, no permission). None when it opens for
// reading. Every tool says it so: a folder is never "Permission denied".
inline std::optional<std::string> MotiuNoLlegible(const std::string& nom)
{
    errno = 0;
    const int regular = ComprovaFitxerRegular(nom);
    int error = regular == 1 ? ENOENT : errno;
    if (regular == 0) {
        errno = 0;
        Flux f(ObreFitxer(nom, "rb"));
        if (f)
            return std::nullopt;
        error = errno;
    }
    if (error == ERROR_FITXER_NO_REGULAR) {
        std::error_code ec;
        if (std::filesystem::is_directory(NomProgramaALinux(nom), ec))
            return "it is a folder, not a file";
        return "it is not a regular file (a pipe, a device or a socket)";
    }
    if (error == ERROR_ENLLAC_ALIE)
        return "it is reached through a symbolic link that is not followed (another user's, or a loop)";
    return std::string(std::strerror(error != 0 ? error : EIO));
}

// A file named on the command line for the tool to read (a name of the
// program): one that cannot be read is refused, named with the reason,
// rather than taken for an empty or absent one. Needs the catalogue.
inline std::string RequereixLlegible(const std::string& nom)
{
    if (const std::optional<std::string> motiu = MotiuNoLlegible(nom)) {
        if (ComprovaFitxerRegular(nom) == 1)
            throw Refus{FormataStb(msg::No_puc_obrir_s, nom.c_str())};
        throw Refus{FormataStb(msg::No_puc_llegir_s_s, nom.c_str(), motiu->c_str())};
    }
    return nom;
}

// The same from the command line's argument.
inline std::string NomFitxerLlegible(const std::string& argument) { return RequereixLlegible(NomFitxer(argument)); }

// A REL named for the tool to read: readable as above, and a REL, a text of
// sections, rather than any text, in which no reader would find a key and
// whose want of a system or of bands would be taken for an answer. One the
// INI reader refuses (NUL bytes, too large) is refused with its words. Needs
// the catalogue.
// Its second half, for a file known to be readable: the INI reader's verdict.
inline void RequereixSeccionsREL(const std::string& nom)
{
    const FitxerINIEnCau* f = TrobaFitxerINIEnCau(nom, 0);
    if (!f) {
        MissatgesAErrors::RefusaFitxer(nom, FormataStb(msg::No_es_fitxer_REL_s, nom.c_str()));
        throw Refus{};
    }
    if (!f->contingut || f->contingut->seccions.empty())
        throw Refus{FormataStb(msg::No_es_fitxer_REL_s, nom.c_str())};
}

inline std::string RequereixRELLlegible(const std::string& nom)
{
    RequereixLlegible(nom);
    RequereixSeccionsREL(nom);
    return nom;
}

// Files that go with one file named, the first: a layer's data file with
// its REL and band files, an image with its world file.
using GrupFitxers = std::vector<std::string>;

// Every file a command will write (data, its REL, a world file, tables, a
// palette: names of the program), in groups by the file named that brings
// it, against every file it reads, companions included (capa_eina.h lists a
// layer's): an output that is one of the inputs, by its name (the
// platform's names ignore case, as a name that finds the existing file
// does), or the same file after links (device and inode), is refused with
// message 88 naming both, before anything is written; where either is a
// companion of a file named, a sentence says whose (the REL capa.gif would
// be given is capa.img's). Empty names are skipped; an output that does not
// exist yet is only its name. Needs the catalogue.
inline void RefusaGrupsSortidaEntrada(const std::vector<GrupFitxers>& sortides,
                                      const std::vector<GrupFitxers>& entrades)
{
    for (const GrupFitxers& gs : sortides)
        for (const std::string& sortida : gs)
            for (const GrupFitxers& ge : entrades)
                for (const std::string& entrada : ge) {
                    if (sortida.empty() || entrada.empty() || EsElMateixFitxer(entrada, sortida) != 1)
                        continue;
                    std::string text = FormataStb(msg::Fitxers_s_i_s_mateix_fitxer, entrada.c_str(), sortida.c_str());
                    // (Appended in two steps: " " + a temporary is what GCC's
                    // optimised -Wrestrict takes for an overlapping copy.)
                    if (&entrada != &ge.front())
                        text.append(" ").append(
                            FormataStb(msg::Fitxer_s_va_amb_s_llegit, entrada.c_str(), ge.front().c_str()));
                    if (&sortida != &gs.front())
                        text.append(" ").append(
                            FormataStb(msg::Fitxer_s_escrit_amb_s, sortida.c_str(), gs.front().c_str()));
                    throw Refus{text};
                }
}

// The same, each file its own.
inline void RefusaSortidesQueSonEntrades(const std::vector<std::string>& sortides,
                                         const std::vector<std::string>& entrades)
{
    std::vector<GrupFitxers> s, e;
    for (const std::string& f : sortides)
        s.push_back({f});
    for (const std::string& f : entrades)
        e.push_back({f});
    RefusaGrupsSortidaEntrada(s, e);
}

// The same for a command that writes one file.
inline void RefusaSortidaQueEsEntrada(const std::string& sortida, const std::vector<std::string>& entrades)
{
    RefusaSortidesQueSonEntrades({sortida}, entrades);
}

// A table named on the command line, as the program names it. The table
// layer reads NAME.dbf for any NAME.EXT, so a name that does not end in
// ".dbf" (or ".rel", where a table description will do) is refused rather
// than another file read. Needs the catalogue.
inline std::string NomTaula(const std::string& argument, bool o_rel = false)
{
    const std::string nom = NomFitxer(argument);
    const std::string extensio = DonaExtensio(nom);
    if (IgualsSenseMajusculesASCII(extensio, "dbf") || (o_rel && IgualsSenseMajusculesASCII(extensio, "rel")))
        return nom;
    throw Refus{FormataStb(o_rel ? msg::No_es_taula_dbf_ni_rel_s : msg::No_es_taula_dbf_s, Utf8ACp1252(argument).c_str())};
}

inline bool EsAjuda(const std::string& argument) { return argument == "--help" || argument == "-h"; }

// What was wrong with a command line, said the same way by every tool: the
// first line of a usage error names the unknown command or option, the
// argument too many, or the one missing.
inline ErrorUs OrdreDesconeguda(const std::string& ordre) { return ErrorUs{"unknown command: " + ordre}; }

inline ErrorUs ArgumentSobrer(const std::string& argument)
{
    if (argument.size() > 1 && argument[0] == '-')
        return ErrorUs{"unknown option: " + argument};
    return ErrorUs{"unexpected argument: " + argument};
}

inline ErrorUs ArgumentQueFalta(const std::string& ordre, const std::string& nom)
{
    return ErrorUs{(ordre.empty() ? std::string() : ordre + ": ") + "missing " + nom};
}

// An option a command takes, and how many values follow it.
struct OpcioOrdre {
    const char* nom;
    size_t valors = 0;
};

// The arguments of a command from index `inici` of `a`, before it counts
// them: the first with the form of a long option ("--" and a name) that is
// none of the command's is a usage error naming it, so that the first line
// names what was mistyped rather than an argument missing. The values of
// the command's options are skipped; a bare "--" is no option.
inline void ComprovaOpcionsConegudes(const std::vector<std::string>& a, size_t inici,
                                     const std::vector<OpcioOrdre>& opcions)
{
    for (size_t i = inici; i < a.size(); ++i) {
        if (a[i].size() <= 2 || a[i][0] != '-' || a[i][1] != '-')
            continue;
        const OpcioOrdre* coneguda = nullptr;
        for (const OpcioOrdre& o : opcions)
            if (a[i] == o.nom)
                coneguda = &o;
        if (!coneguda)
            throw ErrorUs{"unknown option: " + a[i]};
        i += coneguda->valors;
    }
}

// A command a[0] with its arguments, between minim and maxim of them counting
// the command: too few says how many it needs, too many names the first over.
inline void ComprovaNombreArguments(const std::vector<std::string>& a, size_t minim, size_t maxim)
{
    if (a.size() < minim)
        throw ErrorUs{a[0] + ": missing arguments: " + std::to_string(a.size() - 1) + " given, " +
                      std::to_string(minim - 1) + (maxim > minim ? " or more" : "") + " needed"};
    if (a.size() > maxim)
        throw ArgumentSobrer(a[maxim]);
}

// The arguments of a command, given from index `inici` of `a`, against the
// names it takes, of which the first `obligats` are needed: too few names the
// first missing, too many the first one over.
inline void ComprovaArguments(const std::vector<std::string>& a, size_t inici, const std::string& ordre,
                              std::initializer_list<const char*> noms, size_t obligats)
{
    const size_t donats = a.size() > inici ? a.size() - inici : 0;
    if (donats < obligats)
        throw ArgumentQueFalta(ordre, noms.begin()[donats]);
    if (donats > noms.size())
        throw ArgumentSobrer(a[inici + noms.size()]);
}

// What was wrong (when anything is said; an argument in it never drives the
// terminal), then the usage; exit code 2.
inline int ErrorUsEina(const char* eina, const std::string& text, const char* us)
{
    if (!text.empty())
        std::fprintf(stderr, "%s: %s\n", eina, EscapaControlsTerminalUtf8(text, "").c_str());
    std::fputs(us, stderr);
    return 2;
}

// Runs a tool's body under the conventions above; out of memory as
// ExecutaEina says.
template <typename Cos>
int Executa(const char* eina, const char* us, int argc, char** argv, Cos cos) noexcept
{
    // A tool only reads the system root: it makes none (PosaSistemaNomesLectura).
    PosaSistemaNomesLectura(true);
    return ExecutaEina(eina, [&] {
        if (argc > 1 && EsAjuda(argv[1])) {
            std::fputs(us, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        try {
            return cos();
        } catch (const ErrorUs& e) {
            return ErrorUsEina(eina, e.text, us);
        } catch (const Refus& r) {
            if (!r.text.empty())
                std::fprintf(stderr, "%s\n", TextProgramaTerminal(r.text).c_str());
            return 1;
        }
    });
}

}  // namespace eina
