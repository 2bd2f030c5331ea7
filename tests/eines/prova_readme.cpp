// The README's examples of the command-line tools run as written: each shell
// block that calls a tool, and each command of a tool in its text, in the
// order the README gives them, in one shell that starts in an empty folder
// with the built tools first on PATH, as a reader pastes them one after
// another. Each ends with 0 and says nothing on standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"

namespace fs = std::filesystem;

namespace {

// The command-line tools: one source each in tools/.
std::set<std::string> Eines()
{
    std::set<std::string> eines;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(VX_FONTS_DIR) / "tools"))
        if (e.path().extension() == ".cpp" && e.path().stem() != "paquet_escriptor")
            eines.insert(e.path().stem().string());
    return eines;
}

// The tools a piece of shell runs: the first word of a command, at the start
// of a line or after a pipe, a ';' or a '&&'.
std::set<std::string> EinesCridades(const std::string& codi, const std::set<std::string>& eines)
{
    static const std::regex ordre(R"((?:^|\n|\||;|&&)[ \t]*([a-z_0-9]+)[ \t]+\S)");
    std::set<std::string> cridades;
    for (std::sregex_iterator i(codi.begin(), codi.end(), ordre), fi; i != fi; ++i)
        if (eines.count((*i)[1].str()))
            cridades.insert((*i)[1].str());
    return cridades;
}

struct Exemple {
    std::string codi;
    std::set<std::string> eines;
};

// The examples of the README, in order: its "sh" blocks and its inline code
// that run a tool.
std::vector<Exemple> Exemples(const std::string& readme, const std::set<std::string>& eines)
{
    std::vector<Exemple> exemples;
    std::istringstream linies(readme);
    std::string linia, text, bloc;
    bool en_bloc = false, bloc_sh = false;
    const auto afegeix = [&](const std::string& codi) {
        const std::set<std::string> cridades = EinesCridades(codi, eines);
        if (!cridades.empty())
            exemples.push_back({codi, cridades});
    };
    // The text between blocks: its code spans, which may run over a line end.
    const auto spans = [&] {
        static const std::regex span("`([^`]+)`");
        for (std::sregex_iterator i(text.begin(), text.end(), span), fi; i != fi; ++i) {
            std::string codi = (*i)[1].str();
            for (char& c : codi)
                if (c == '\n')
                    c = ' ';
            afegeix(codi);
        }
        text.clear();
    };
    while (std::getline(linies, linia)) {
        if (linia.rfind("```", 0) == 0) {
            if (en_bloc) {
                if (bloc_sh)
                    afegeix(bloc);
                bloc.clear();
            } else {
                spans();
                bloc_sh = linia == "```sh";
            }
            en_bloc = !en_bloc;
        } else if (en_bloc) {
            bloc += linia + "\n";
        } else {
            text += linia + "\n";
        }
    }
    spans();
    return exemples;
}

class ProvaReadme : public SistemaProva {};

}  // namespace

TEST_F(ProvaReadme, EveryToolExampleRunsAsWritten)
{
    const std::set<std::string> eines = Eines();
    const std::vector<Exemple> exemples = Exemples(LlegeixFitxer(fs::path(VX_FONTS_DIR) / "README.md"), eines);

    // Every tool has an example there.
    std::set<std::string> amb_exemple;
    for (const Exemple& e : exemples)
        amb_exemple.insert(e.eines.begin(), e.eines.end());
    EXPECT_EQ(amb_exemple, eines);

    // One script: each example in the shell itself (a cd holds for the next
    // ones), its exit code and its output kept apart.
    const fs::path inici = Arrel() / "inici", sortides = Arrel() / "sortides", temporal = Arrel() / "tmp";
    for (const fs::path& d : {inici, sortides, temporal})
        fs::create_directories(d);
    std::string guio = "set -o pipefail\n";
    for (size_t i = 0; i < exemples.size(); ++i) {
        const std::string n = std::to_string(i);
        guio += "{\n" + exemples[i].codi + "\n} >'" + (sortides / (n + ".out")).string() + "' 2>'" +
                (sortides / (n + ".err")).string() + "' </dev/null\necho $? >'" + (sortides / (n + ".codi")).string() +
                "'\n";
    }
    const std::string path = DirectoriBinaris() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    const ResultatOrdre r = ExecutaOrdre({"/usr/bin/env", "-C", inici.string(), "PATH=" + path,
                                          "TMPDIR=" + temporal.string(), "HOME=" + Arrel().string(), "/bin/bash",
                                          "-c", guio});
    ASSERT_EQ(r.codi, 0) << r.errors;
    for (size_t i = 0; i < exemples.size(); ++i) {
        const std::string n = std::to_string(i);
        SCOPED_TRACE(exemples[i].codi);
        EXPECT_EQ(LlegeixFitxer(sortides / (n + ".codi")), "0\n") << LlegeixFitxer(sortides / (n + ".err"));
        EXPECT_EQ(LlegeixFitxer(sortides / (n + ".err")), "");
    }
}
