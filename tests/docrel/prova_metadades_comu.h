// Fixture of the metadata tests: REL files under c:\md of a temporary system,
// the catalogues beside the built programs in the language asked, a
// transcript of the boxes shown, an empty INI cache.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "comu/sistema_prova.h"
#include "docrel/codis.h"
#include "docrel/llinatge.h"
#include "general/ini.h"
#include "general/stb.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"

class ProvaMetadades : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        std::filesystem::create_directories(Arrel() / "drive_c" / "md");
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        UsaTranscripcio();
    }
    void TearDown() override
    {
        AlliberaTaulesIdiomes();
        ReiniciaEstatLlinatge();
        ReiniciaCauINI();
        ReiniciaIU();
        SistemaProva::TearDown();
    }

    static std::string Nom(const std::string& nom) { return "c:\\md\\" + nom; }
    std::filesystem::path Cami(const std::string& nom) const { return Arrel() / "drive_c" / "md" / nom; }
    void Posa(const std::string& nom, const std::string& contingut) const { EscriuFitxer(Cami(nom), contingut); }
    // The file as the disk holds it, after the cache has written it out; the
    // cache then forgets it, so that the next read comes from the disk.
    std::string Desa(const std::string& nom) const
    {
        EscriuCadenaINI(nullptr, nullptr, nullptr, Nom(nom));
        TreuFitxerDeCauINI(Nom(nom));
        return LlegeixFitxer(Cami(nom));
    }
};
