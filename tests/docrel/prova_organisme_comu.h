// Fixture of the party tests: INI files under c:\org of a temporary system,
// English messages, a transcript of the boxes shown, an empty INI cache.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "comu/sistema_prova.h"
#include "general/ini.h"
#include "general/stb.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"

class ProvaOrganisme : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        std::filesystem::create_directories(Arrel() / "drive_c" / "org");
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

    // The program's name of a file under c:\org, and its Linux path.
    static std::string Nom(const std::string& nom) { return "c:\\org\\" + nom; }
    std::filesystem::path Cami(const std::string& nom) const { return Arrel() / "drive_c" / "org" / nom; }
    void Posa(const std::string& nom, const std::string& contingut) const { EscriuFitxer(Cami(nom), contingut); }
    // The file as the disk holds it, after the cache has written it out.
    std::string Desa(const std::string& nom) const
    {
        EscriuCadenaINI(nullptr, nullptr, nullptr, Nom(nom));
        return LlegeixFitxer(Cami(nom));
    }
};
