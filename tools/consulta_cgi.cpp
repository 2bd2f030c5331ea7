// consulta_cgi QUERY [--variable NAME [--n N] [--majuscules]]: the variables
// of a URL-encoded query string, decoded as a gateway script reads them.
//
//   NAME<TAB>VALUE     one line per pair, in order, then a line "fi"
//
// Names and values are written escaped, so that each pair is one line and no
// decoded text passes for a separator or for another line: "\\" for '\',
// \t, \n, \r, and \xHH for the other control characters (below 0x20, 0x7F,
// and the bytes 0x81 0x8D 0x8F 0x90 0x9D, which become C1 controls).
//
// With --variable only the value of occurrence N (from 0, default 0) of that
// variable is written; --majuscules compares the name without regard to
// case. Texts are code page 1252 inside and UTF-8 on the terminal.
//
// Exit codes: 0 done; 1 the variable does not occur (or the query holds
// "%00" or a '%' with fewer than two characters after it, which is refused:
// after the pairs before it, without "fi"); 2 a wrong command line.
#include <cstdio>
#include <string>

#include "arguments_eina.h"
#include "base/cp1252.h"
#include "general/cadenes.h"
#include "inst_vxr/cgi.h"

namespace {

const char* const US =
    "usage: consulta_cgi QUERY [--variable NAME [--n N] [--majuscules]]\n"
    "The variables of a URL-encoded query string (a=1&b=x%20y), decoded as a gateway\n"
    "script reads them: a line NAME<TAB>VALUE for each, then \"fi\".\n"
    "Names and values are escaped: \\\\ for '\\', \\t, \\n, \\r, \\xHH for other control characters.\n"
    "  --variable NAME  only the value of that variable\n"
    "  --n N            its occurrence N, from 0 (default 0)\n"
    "  --majuscules     the name compared without regard to case\n"
    "Exit codes: 0 done, 1 the variable does not occur or the query holds %00\n"
    "or a % with fewer than two characters after it, 2 bad usage.\n";

// A decoded text as written: escaped as the header says, in UTF-8.
std::string Escapa(const std::string& text)
{
    std::string r;
    for (const char c : text) {
        switch (c) {
        case '\\': r += "\\\\"; break;
        case '\t': r += "\\t"; break;
        case '\n': r += "\\n"; break;
        case '\r': r += "\\r"; break;
        default: r += c;
        }
    }
    return Cp1252AUtf8(EscapaControlsTerminal(r, ""));
}

int ErrorUs(const std::string& text) { return eina::ErrorUsEina("consulta_cgi", text, US); }

int Principal(int argc, char** argv)
{
    std::optional<std::string> consulta, variable;
    long long n = 0;
    bool n_donat = false, majuscules = false;
    try {
        for (int a = 1; a < argc; ++a) {
            const std::string arg = argv[a];
            if (arg == "--variable" && a + 1 < argc)
                variable = Utf8ACp1252(argv[++a]);
            else if (arg == "--n" && a + 1 < argc) {
                n = eina::Enter(argv[++a], 0, 0x7FFFFFFF);
                n_donat = true;
            } else if (arg == "--majuscules")
                majuscules = true;
            else if ((arg == "--variable" || arg == "--n") && a + 1 == argc)
                return ErrorUs("missing the value of " + arg);
            else if (arg.rfind("--", 0) == 0 || consulta)
                return ErrorUs(eina::ArgumentSobrer(arg).text);
            else
                consulta = Utf8ACp1252(arg);
        }
    } catch (const eina::ErrorUs& e) {
        return ErrorUs(e.text);
    }
    if (!consulta || ((n_donat || majuscules) && !variable))
        return ErrorUs(!consulta ? "no query" : "--n and --majuscules go with --variable");

    if (variable) {
        const std::optional<std::string> valor = DonaValorVariableConsultaCGI(
            *variable, *consulta, static_cast<int>(n), majuscules ? CGI_SENSE_MAJUSCULES : 0);
        if (!valor) {
            // Why there is none: the walk refused the query, or no such pair.
            std::string nom, v;
            int r = LlegeixParellConsultaCGI(nom, v, consulta->c_str());
            while (r == PARELL_CGI_LLEGIT)
                r = LlegeixParellConsultaCGI(nom, v, nullptr);
            if (r == PARELL_CGI_REFUSAT)
                std::fprintf(stderr, "consulta_cgi: the query holds %%00 or a %% cut short, and is refused\n");
            else if (n > 0)
                std::fprintf(stderr, "consulta_cgi: the variable %s does not occur in the query %lld times\n",
                             Escapa(*variable).c_str(), n + 1);
            else
                std::fprintf(stderr, "consulta_cgi: the variable %s does not occur in the query\n",
                             Escapa(*variable).c_str());
            return 1;
        }
        std::printf("%s\n", Escapa(*valor).c_str());
        return 0;
    }
    std::string nom, valor;
    int r = LlegeixParellConsultaCGI(nom, valor, consulta->c_str());
    while (r == PARELL_CGI_LLEGIT) {
        std::printf("%s\t%s\n", Escapa(nom).c_str(), Escapa(valor).c_str());
        r = LlegeixParellConsultaCGI(nom, valor, nullptr);
    }
    if (r == PARELL_CGI_REFUSAT) {
        std::fprintf(stderr, "consulta_cgi: the query holds %%00 or a %% cut short, and is refused\n");
        return 1;
    }
    std::printf("fi\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return eina::Executa("consulta_cgi", US, argc, argv, [&] { return Principal(argc, argv); });
}
