// Shared by the tests of dialogs, choosers and the cover picture: a temporary
// system with the installer's catalogue open, test templates, and a run of
// code at a pseudo-terminal.
#pragma once
#include <gtest/gtest.h>

#include <pty.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/stb.h"
#include "plataforma/dialegs.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"

class ProvaAmbDialegs : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        unsetenv("ORVALIS_DIALEGS");
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/inst_vx5.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | AMB_STB_METADADES),
                  0);
        ReiniciaIU();
    }
    void TearDown() override
    {
        unsetenv("ORVALIS_DIALEGS");
        PosaFluxosTerminalIU(nullptr, nullptr);
        ReiniciaIU();
        SistemaProva::TearDown();
    }

    static std::string DirectoriPlantillesFonts() { return std::string(VX_FONTS_DIR) + "/recursos/dialegs"; }
    void UsaPlantillesFonts() { setenv("ORVALIS_DIALEGS", DirectoriPlantillesFonts().c_str(), 1); }
    // Test templates in a folder of their own: name and text of each.
    void UsaPlantillesProva(const std::vector<std::pair<std::string, std::string>>& plantilles)
    {
        for (const auto& [nom, text] : plantilles)
            EscriuFitxer("dialegs/" + nom + ".dlg", text);
        setenv("ORVALIS_DIALEGS", (Arrel() / "dialegs").c_str(), 1);
    }

    struct ResultatTerminal {
        int codi = -1;
        std::string sortida;
        int linies_enviades = 0;
    };
    // Runs fn in a child process whose terminal is a pseudo-terminal, with the
    // terminal front end; after each prompt ("\n> ") the next line is typed.
    static ResultatTerminal ExecutaAlTerminal(const std::function<int()>& fn, const std::vector<std::string>& linies)
    {
        ResultatTerminal r;
        int mestre = -1;
        const pid_t fill = forkpty(&mestre, nullptr, nullptr, nullptr);
        if (fill < 0)
            return r;
        if (fill == 0) {
            setenv("ORVALIS_IU", "terminal", 1);
            ReiniciaIU();
            const int codi = fn();
            std::fflush(stdout);
            _exit(codi & 0xFF);
        }
        size_t seguent = 0, vistos = 0;
        bool encallat = false;
        for (;;) {
            pollfd p{mestre, POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0) {
                encallat = true;  // the child waits for ever: give up rather than hang
                break;
            }
            char buf[4096];
            const ssize_t n = read(mestre, buf, sizeof buf);
            if (n <= 0)
                break;
            r.sortida.append(buf, static_cast<size_t>(n));
            size_t pos = 0, prompts = 0;
            while ((pos = r.sortida.find("\n> ", pos)) != std::string::npos) {
                ++prompts;
                pos += 3;
            }
            while (vistos < prompts) {
                ++vistos;
                if (seguent < linies.size()) {
                    const std::string l = linies[seguent++] + "\n";
                    if (write(mestre, l.data(), l.size()) != static_cast<ssize_t>(l.size()))
                        break;
                    ++r.linies_enviades;
                }
            }
        }
        if (encallat)
            kill(fill, SIGKILL);
        int estat = 0;
        if (waitpid(fill, &estat, 0) == fill && WIFEXITED(estat))
            r.codi = WEXITSTATUS(estat);
        close(mestre);
        return r;
    }
};
