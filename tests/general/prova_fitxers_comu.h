// Fixture of the file tests: drive C: in the temporary system root, the
// catalogue open, and boxes answered by a script when a test gives one.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

class ProvaFitxersBase : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        std::filesystem::create_directories(Arrel() / "drive_c");
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        // Any box not expected by the script is a failure.
        UsaGuio("");
    }

    void TearDown() override
    {
        // Every box shown was one the test's script expected.
        EXPECT_EQ(DonaErrorsIU(), 0);
        SistemaProva::TearDown();
    }

    // Files of a folder (Linux names), to see that nothing was left behind.
    std::vector<std::string> Contingut(const std::string& relatiu) const
    {
        std::vector<std::string> noms;
        for (const auto& e : std::filesystem::directory_iterator(L(relatiu)))
            noms.push_back(e.path().filename().string());
        std::sort(noms.begin(), noms.end());
        return noms;
    }

    // Runs the step in a child process as given by `prepara` (a lower file
    // size limit, another user) and gives its result; boxes are off there.
    int EnUnFill(const std::function<bool()>& prepara, const std::function<int()>& pas)
    {
        std::fflush(nullptr);
        const pid_t fill = fork();
        if (fill == 0) {
            ModeMut = 1;
            const int r = prepara() ? pas() : 99;
            // A child that became another user made a private folder of its own.
            EsborraDirectoriTemporalPrivat();
            _exit(r);
        }
        int estat = 0;
        waitpid(fill, &estat, 0);
        return WIFEXITED(estat) ? WEXITSTATUS(estat) : 100;
    }
};
