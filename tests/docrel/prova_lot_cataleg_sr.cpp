// A batch of metadata work holds the reference-system catalogue: a user's
// copy that is missing is looked for once in the batch, not again for every
// layer, and one the user adds meanwhile is seen once the batch ends; a
// missing suite's copy is told at every layer, batch or not.
#include <gtest/gtest.h>

#include <filesystem>

#include "comu/eines_prova.h"
#include "docrel/lot_metadades.h"
#include "docrel/metadata.h"
#include "general/missatge.h"
#include "georef/cataleg_sr.h"
#include "georef/unitats_sr.h"
#include "prova_metadades_comu.h"

namespace {

namespace fs = std::filesystem;

const char* const GEODES_SUITE = "ID_GEODES:C:12\tUNITATS:C:10\tID_PRJ:C:20\nSIS-A\tm\tUTM\n";
const char* const GEODES_USUARI = "ID_GEODES:C:12\tUNITATS:C:10\tID_PRJ:C:20\nSIS-U\tkm\t\n";

class ProvaLotCataleg : public ProvaMetadades {
protected:
    std::string directori_programa;
    void SetUp() override
    {
        ProvaMetadades::SetUp();
        directori_programa = DirectoriPrograma;
        ReiniciaCatalegSistemaReferencia();
        ReiniciaUnitatsSistemaReferencia();
        // A layer whose system only the user's copy describes.
        Posa("capaT.rel",
             "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n\r\n[METADADES]\r\nFileIdentifier=capa\r\n\r\n"
             "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemDefinition=Cartographic\r\n"
             "HorizontalSystemIdentifier=SIS-U\r\n");
    }
    void TearDown() override
    {
        ReiniciaCatalegSistemaReferencia();
        ReiniciaUnitatsSistemaReferencia();
        DirectoriTreball.reset();
        DirectoriPrograma = directori_programa;
        ProvaMetadades::TearDown();
    }
    fs::path Carpeta() const { return Arrel() / "cataleg"; }
    // o_NAME.dbf, or the user's u_NAME.dbf, made by the build's generator in
    // the folder the catalogue looks in first.
    void Taula(const std::string& nom, const std::string& text, const std::string& prefix)
    {
        const fs::path font = Arrel() / "fonts" / (nom + ".tsv");
        EscriuFitxer(fs::relative(font, Arrel()), text);
        const fs::path generat = Arrel() / "generat";
        fs::create_directories(Carpeta());
        fs::create_directories(generat);
        const ResultatOrdre r = ExecutaOrdre({DirectoriBinaris() + "/genera_cataleg_sr", generat.string(), font.string()});
        ASSERT_EQ(r.codi, 0) << nom;
        fs::rename(generat / ("o_" + nom + ".dbf"), Carpeta() / (prefix + nom + ".dbf"));
        DirectoriTreball = NomLinuxAPrograma(Carpeta().string());
    }
    // The layer's units as the metadata reader gives them ("?" unknown).
    std::string Unitats()
    {
        std::unique_ptr<MetaDadesCapa> md;
        LlegeixMetaDades(Nom("capaT.rel"), md, nullptr, LLEGEIX_MD_SENSE_TAULA);
        return md ? md->SRHoritzontal.unitats : "no record";
    }
};

TEST_F(ProvaLotCataleg, CopiaUsuariQueFaltaNoEsBuscaFinsAlLotSeguent)
{
    Taula("geodes", GEODES_SUITE, "o_");
    {
        LotMetaDades lot;
        EXPECT_EQ(Unitats(), "?");
        Taula("geodes", GEODES_USUARI, "u_");
        EXPECT_EQ(Unitats(), "?");  // the batch looked for it once
        {
            LotMetaDades niuat;  // the same batch
            EXPECT_EQ(Unitats(), "?");
        }
    }
    EXPECT_EQ(Unitats(), "km");
    LotMetaDades seguent;
    EXPECT_EQ(Unitats(), "km");
}

TEST_F(ProvaLotCataleg, SenseLotLaCopiaUsuariEsBuscaACadaCapa)
{
    Taula("geodes", GEODES_SUITE, "o_");
    EXPECT_EQ(Unitats(), "?");
    Taula("geodes", GEODES_USUARI, "u_");
    EXPECT_EQ(Unitats(), "km");
}

TEST_F(ProvaLotCataleg, CopiaSuiteQueFaltaEsDiuACadaCapaDelLot)
{
    // No suite's copy where the catalogue looks: the program's folder is one
    // of the places, so it is an empty one for the test.
    fs::create_directories(Arrel() / "programa");
    DirectoriPrograma = NomLinuxAPrograma((Arrel() / "programa").string());
    fs::create_directories(Carpeta());
    DirectoriTreball = NomLinuxAPrograma(Carpeta().string());
    // The boxes naming the suite's copy since the last look (a look takes them).
    const auto dits = [this] {
        size_t n = 0;
        for (const std::string& text : TextsQuadres())
            n += text.find("o_geodes.dbf") != std::string::npos;
        return n;
    };
    dits();
    EXPECT_EQ(Unitats(), "?");
    EXPECT_EQ(Unitats(), "?");
    const size_t sense_lot = dits();
    {
        LotMetaDades lot;
        EXPECT_EQ(Unitats(), "?");
        EXPECT_EQ(Unitats(), "?");
    }
    EXPECT_GT(sense_lot, 0u);
    EXPECT_EQ(dits(), sense_lot);
}

}  // namespace
