// The sample package of scripts/executa.sh, made by the same script
// (scripts/mostra.sh), installed twice in each language with a script of
// every dialog and box: the first run shows no warning, and the second asks
// about no file the first one wrote itself.
#include "comu/eines_prova.h"
#include "missatges/general.h"
#include "missatges/inst_vx5.h"
#include "prova_instalador_comu.h"

namespace {

struct IdiomaMostra {
    const char* nom;
    int idioma;  // IDIOMA_...
    int radio;   // its button in the language dialog
    const char* catalegs;  // the extension of its catalogues
};
void PrintTo(const IdiomaMostra& i, std::ostream* sortida) { *sortida << i.nom; }

class ProvaMostra : public ProvaInstalador, public ::testing::WithParamInterface<IdiomaMostra> {
protected:
    // The first run makes the folders it proposes (five questions); a later
    // one finds them.
    std::string Guio(bool primera) const
    {
        std::string guio = "dialeg IDOK DialegIdiomaInstalacio\n  clic " + std::to_string(GetParam().radio) +
                           "\n"
                           "dialeg IDOK DialegTipusInstalacio\n"
                           "dialeg IDOK DialegDirectoriInstalacio\n";
        if (primera)
            for (int i = 0; i < 5; ++i)
                guio += "quadre IDYES\n";
        guio += "dialeg IDOK DialegTancaAplicacions\n"
                "dialeg IDOK DLG_DADES_ORGANISME\n"
                "quadre IDOK " +
                Cp1252AUtf8(Text(msg::Instal_lacio_correcta, GetParam().idioma)) + "\n";
        return guio;
    }
};

TEST_P(ProvaMostra, InstallsCleanlyTwiceInEachLanguage)
{
    REQUEREIX_PROGRAMA();
    const fs::path portada = fs::path(DirectoriBinaris()).parent_path() / "generat" / "inst_vxr" / "portada.bmp";
    ASSERT_TRUE(fs::exists(fs::path(DirectoriBinaris()) / "empaqueta_vxz"));
    ASSERT_TRUE(fs::exists(portada));
    const fs::path mostra = DirectoriProva() / "mostra";
    const ResultatOrdre fet = ExecutaOrdre(
        {"bash", VX_FONTS_DIR "/scripts/mostra.sh", DirectoriBinaris(), portada.string(), mostra.string()});
    ASSERT_EQ(fet.codi, 0) << fet.sortida;
    const std::string paquet = NomLinuxAPrograma((mostra / "mostra.vxz").string());

    for (const bool primera : {true, false}) {
        SCOPED_TRACE(primera ? "first run" : "second run");
        const ResultatExecucio r = Executa("guio", {"/DT=c:\\Orvalis", paquet}, Guio(primera));
        EXPECT_EQ(r.codi, 0) << r.errors << r.transcripcio;
        EXPECT_TRUE(r.errors.empty()) << r.errors;
        EXPECT_EQ(r.transcripcio.find("DialegSobreEscriure"), std::string::npos) << r.transcripcio;
    }
    // The templates are where this language's installation looks for them.
    const std::string plantilles = "Orvalis\\" + Text(msg::Subdirectori_plantilles, GetParam().idioma);
    for (const char* plantilla : {"PlantillaCompleta.htm", "PlantillaCompletaInterna.htm", "PlantillaResum.htm"})
        EXPECT_NE(Llegeix(plantilles + "\\" + plantilla).find("<h1>"), std::string::npos) << plantilles;
    // The catalogues in use are this language's.
    for (const char* cataleg : {"general", "metadata"})
        EXPECT_EQ(Llegeix(std::string("Orvalis\\") + cataleg + ".stb"),
                  Llegeix(std::string("Orvalis\\") + cataleg + "." + GetParam().catalegs))
            << cataleg;
}

// The main command over programs already built: the last line it prints is
// the verdict, with the folder that holds the files.
TEST_F(ProvaInstalador, TheMainCommandEndsOnItsVerdict)
{
    REQUEREIX_PROGRAMA();
    const fs::path sistema = DirectoriProva() / "sistema_executa";
    const ResultatOrdre r = ExecutaOrdre({"env", "ORVALIS_BIN_DIR=" + DirectoriBinaris(),
                                          "ORVALIS_SISTEMA=" + sistema.string(), "ORVALIS_IU=defecte", "bash",
                                          VX_FONTS_DIR "/scripts/executa.sh"});
    ASSERT_EQ(r.codi, 0) << r.sortida << r.errors;
    std::string sortida = r.sortida;
    while (!sortida.empty() && sortida.back() == '\n')
        sortida.pop_back();
    const std::string darrera = sortida.substr(sortida.rfind('\n') + 1);
    EXPECT_EQ(darrera, "Installed: inst_vx5 ended with 0, and the files are in " +
                           (sistema / "drive_c" / "Orvalis").string() + " (c:\\Orvalis to the program).")
        << r.sortida;
}

INSTANTIATE_TEST_SUITE_P(Idiomes, ProvaMostra,
                         ::testing::Values(IdiomaMostra{"Catala", IDIOMA_CATALA, 101, "sca"},
                                           IdiomaMostra{"Castella", IDIOMA_CASTELLA, 102, "ses"},
                                           IdiomaMostra{"Angles", IDIOMA_ANGLES, 103, "sus"}),
                         [](const ::testing::TestParamInfo<IdiomaMostra>& i) { return std::string(i.param.nom); });

}  // namespace
