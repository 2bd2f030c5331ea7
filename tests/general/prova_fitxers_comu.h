// Fixture of the file tests: drive C: in the temporary system root, the
// catalogue open, and boxes answered by a script when a test gives one.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/stb.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"

class ProvaFitxersBase : public SistemaProva {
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

    void UsaGuio(const std::string& contingut)
    {
        EscriuFitxer("guio.txt", contingut);
        setenv("ORVALIS_IU", ("guio:" + (Arrel() / "guio.txt").string()).c_str(), 1);
        ReiniciaIU();
    }

    // "C:\rel" and the Linux path it stands for.
    static std::string C(const std::string& relatiu) { return "C:\\" + relatiu; }
    std::filesystem::path L(std::string relatiu) const
    {
        std::replace(relatiu.begin(), relatiu.end(), '\\', '/');
        return Arrel() / "drive_c" / relatiu;
    }
    void Escriu(const std::string& relatiu, const std::string& contingut) const
    {
        EscriuFitxer(std::filesystem::path("drive_c") / L(relatiu).lexically_relative(Arrel() / "drive_c"),
                     contingut);
    }
    std::string Llegeix(const std::string& relatiu) const { return LlegeixFitxer(L(relatiu)); }
    // Files of a folder (Linux names), to see that nothing was left behind.
    std::vector<std::string> Contingut(const std::string& relatiu) const
    {
        std::vector<std::string> noms;
        for (const auto& e : std::filesystem::directory_iterator(L(relatiu)))
            noms.push_back(e.path().filename().string());
        std::sort(noms.begin(), noms.end());
        return noms;
    }
    void PosaHoraModificacio(const std::string& relatiu, std::time_t segons) const
    {
        const struct timespec temps[2] = {{segons, 0}, {segons, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, L(relatiu).c_str(), temps, 0), 0);
    }
};
