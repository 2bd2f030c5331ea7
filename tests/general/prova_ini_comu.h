// Fixture of the INI tests: files under c:\ini of a temporary system, English
// messages, a transcript of the boxes shown, and an empty INI cache.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "comu/sistema_prova.h"
#include "general/ini.h"
#include "general/stb.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"

class ProvaINI : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        ReiniciaCauINI();
        std::filesystem::create_directories(Arrel() / "drive_c" / "ini");
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        UsaTranscripcio();
    }
    void TearDown() override
    {
        ReiniciaCauINI();
        ReiniciaIU();
        SistemaProva::TearDown();
    }

    // The program's name of a file under c:\ini, and its Linux path.
    static std::string Nom(const std::string& nom) { return "c:\\ini\\" + nom; }
    std::filesystem::path Cami(const std::string& nom) const { return Arrel() / "drive_c" / "ini" / nom; }
    // Written as another program would: the cache is not told.
    void Posa(const std::string& nom, const std::string& contingut) const
    {
        std::ofstream(Cami(nom), std::ios::binary) << contingut;
    }
    std::string Contingut(const std::string& nom) const { return LlegeixFitxer(Cami(nom)); }
};
