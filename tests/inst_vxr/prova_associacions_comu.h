// Shared set-up of the association tests: a temporary system with the
// installer's catalogue open in English and the registry file written in the
// form registry exports have (shown here with "\n" line ends).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "comu/sistema_prova.h"
#include "general/registre.h"
#include "general/stb.h"
#include "inst_vxr/enllac_extensions.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "plataforma/registre_plataforma.h"
#include "plataforma/sistema.h"

class ProvaAssociacions : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        DonaArrelSistema();  // makes the Windows folder
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/inst_vx5.exe"), MANTENIR_MISSATGES_EN_MEMORIA),
                  0);
        ASSERT_EQ(IniciaStbL(IDIOMA_ANGLES), 0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
    }

    static std::string AmbCRLF(std::string text)
    {
        std::string r;
        for (char c : text) {
            if (c == '\n')
                r += '\r';
            r += c;
        }
        return r;
    }
    static std::string SenseCR(const std::string& text)
    {
        std::string r;
        for (char c : text)
            if (c != '\r')
                r += c;
        return r;
    }
    // The registry's keys, written as registre.reg holds them after its header.
    void EscriuRegistre(const std::string& claus)
    {
        EscriuFitxer("registre.reg", AmbCRLF("Windows Registry Editor Version 5.00\n\n" + claus));
        ReiniciaRegistre();
    }
    // registre.reg after its header, with "\n" line ends.
    std::string Registre() const
    {
        const std::string text = SenseCR(LlegeixFitxer(Arrel() / "registre.reg"));
        const std::string capcalera = "Windows Registry Editor Version 5.00\n\n";
        return text.rfind(capcalera, 0) == 0 ? text.substr(capcalera.size()) : text;
    }
    // A file of the Windows folder, with "\n" line ends.
    std::string FitxerWindows(const std::string& nom) const
    {
        return SenseCR(LlegeixFitxer(Arrel() / "drive_c" / "WINDOWS" / nom));
    }
    void EscriuFitxerWindows(const std::string& nom, const std::string& text) const
    {
        EscriuFitxer(std::string("drive_c/WINDOWS/") + nom, AmbCRLF(text));
    }
};
