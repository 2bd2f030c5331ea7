// Fixture of the configuration tests: drive C: in a temporary system root, the
// installer's catalogue open in English, every box answered by a script (none
// expected unless a test gives one) and written to a transcript.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/ini.h"
#include "general/stb.h"
#include "inst_vxr/configuracio.h"
#include "plataforma/guio.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"

class ProvaConfiguracio : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        std::filesystem::create_directories(Arrel() / "drive_c");
        UsaTranscripcio();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/inst_vx5.exe"), MANTENIR_MISSATGES_EN_MEMORIA),
                  0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        ReiniciaConfiguracio();
        UsaGuio("");
    }

    void TearDown() override
    {
        ComprovaGuioAcabat();
        ReiniciaConfiguracio();
        SistemaProva::TearDown();
    }

    // A key of an INI file under C:, or "<absent>".
    static std::string Valor(const std::string& fitxer, const std::string& seccio, const std::string& clau)
    {
        std::string v = LlegeixCadenaINI(seccio, clau, MARCA_CLAU_INI_ABSENT, 1024, C(fitxer));
        return v == MARCA_CLAU_INI_ABSENT ? "<absent>" : v;
    }
};
