// Fixture of the configuration tests: drive C: in a temporary system root, the
// installer's catalogue open in English, every box answered by a script (none
// expected unless a test gives one) and written to a transcript.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/ini.h"
#include "general/stb.h"
#include "inst_vxr/configuracio.h"
#include "plataforma/guio.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"

class ProvaConfiguracio : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        std::filesystem::create_directories(Arrel() / "drive_c");
        setenv("ORVALIS_TRANSCRIPCIO", (Arrel() / "transcripcio.txt").c_str(), 1);
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/inst_vx5.exe"), MANTENIR_MISSATGES_EN_MEMORIA),
                  0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        ReiniciaConfiguracio();
        UsaGuio("");
    }

    void TearDown() override
    {
        // Every box shown was one the script expected, and none it expected is missing.
        EXPECT_EQ(DonaErrorsIU(), 0);
        EXPECT_EQ(DonaEntradesPendentsGuio(), 0);
        ReiniciaConfiguracio();
        unsetenv("ORVALIS_TRANSCRIPCIO");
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
        std::filesystem::create_directories(L(relatiu).parent_path());
        std::ofstream f(L(relatiu), std::ios::binary);
        f << contingut;
    }
    std::string Llegeix(const std::string& relatiu) const { return LlegeixFitxer(L(relatiu)); }
    bool Existeix(const std::string& relatiu) const { return std::filesystem::exists(L(relatiu)); }
    void PosaHora(const std::string& relatiu, std::time_t segons) const
    {
        const struct timespec temps[2] = {{segons, 0}, {segons, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, L(relatiu).c_str(), temps, 0), 0);
    }
    std::time_t Hora(const std::string& relatiu) const
    {
        struct stat st {};
        stat(L(relatiu).c_str(), &st);
        return st.st_mtime;
    }

    // A key of an INI file under C:, or "<absent>".
    static std::string Valor(const std::string& fitxer, const std::string& seccio, const std::string& clau)
    {
        std::string v = LlegeixCadenaINI(seccio, clau, MARCA_CLAU_INI_ABSENT, 1024, C(fitxer));
        return v == MARCA_CLAU_INI_ABSENT ? "<absent>" : v;
    }

    // The texts of the boxes shown so far (UTF-8), and the transcript emptied.
    std::vector<std::string> Missatges() const
    {
        const std::filesystem::path cami = Arrel() / "transcripcio.txt";
        std::vector<std::string> textos;
        std::ifstream f(cami);
        std::string linia;
        bool en_quadre = false, primer = true;
        while (std::getline(f, linia)) {
            if (linia.rfind("== ", 0) == 0) {
                en_quadre = linia == "== quadre";
                primer = true;
            } else if (en_quadre && linia.rfind("text: ", 0) == 0) {
                if (primer)
                    textos.push_back(linia.substr(6));
                else
                    textos.back() += "\n" + linia.substr(6);
                primer = false;
            }
        }
        f.close();
        std::filesystem::remove(cami);
        return textos;
    }
};
