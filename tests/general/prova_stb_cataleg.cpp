// The generated catalogues: every message number the code uses is defined in
// the three languages with the placeholders of its reference text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "comu/sistema_prova.h"
#include "general/stb.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"

namespace {

class ProvaCatalegReal : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        setenv("ORVALIS_TRANSCRIPCIO", Transcripcio().c_str(), 1);
        ReiniciaIU();
    }
    void TearDown() override
    {
        FinalitzaStb();
        ReiniciaIU();
        SistemaProva::TearDown();
    }
    std::string Transcripcio() const { return (Arrel() / "transcripcio.txt").string(); }
};

TEST_F(ProvaCatalegReal, EveryReferencedMessageExistsInTheThreeLanguages)
{
    const std::string programa = NomLinuxAPrograma(DirectoriBinaris() + "/inst_vx5.exe");
    ASSERT_EQ(IniciaStb(programa, MANTENIR_MISSATGES_EN_MEMORIA | AMB_STB_METADADES), 0);
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_CATALA);
    const std::pair<int, std::string> idiomes[] = {
        {IDIOMA_CASTELLA, "Castellano"}, {IDIOMA_ANGLES, "English"}, {IDIOMA_CATALA, "Catal\xE0"}};
    for (const auto& [idioma, nom] : idiomes) {
        ASSERT_EQ(CanviaIdiomaStb(idioma), 0);
        EXPECT_EQ(DonaIdiomaStb(), idioma);
        EXPECT_EQ(stb(0, msg::Idioma_stb), nom);
        for (const SignaturaMissatge& s : SignaturesMissatges) {
            EXPECT_EQ(EsIdDefinitStb(s.numero), 1) << s.numero << " in " << nom;
            EXPECT_EQ(SignaturaMarcadorsFormat(stb(0, s.numero)), s.placeholders) << s.numero << " in " << nom;
        }
    }
    // Nothing was reported: no text was refused, no line was malformed.
    EXPECT_EQ(LlegeixFitxer(Transcripcio()), "");
}

}  // namespace
