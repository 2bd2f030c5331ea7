// A batch of metadata work: the reference tables are looked for once per
// batch, found or not, and again in the next batch or outside any.
#include <gtest/gtest.h>

#include <filesystem>

#include "docrel/codis.h"
#include "docrel/lot_metadades.h"
#include "docrel/paraules_clau.h"
#include "prova_metadades_comu.h"

namespace {

class ProvaLotMetaDades : public ProvaMetadades {
protected:
    std::string directori_programa;
    void SetUp() override
    {
        ProvaMetadades::SetUp();
        // The program's folder, where the tables are looked for, starts empty.
        std::filesystem::create_directories(Cami("programa"));
        directori_programa = DirectoriPrograma;
        DirectoriPrograma = Nom("programa");
    }
    void TearDown() override
    {
        DirectoriPrograma = directori_programa;
        ProvaMetadades::TearDown();
    }
    void PosaTaula(const std::string& nom) const
    {
        std::filesystem::copy_file(std::filesystem::path(DirectoriBinaris()) / nom, Cami("programa") / nom,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::unique_ptr<MetaDadesCapa> LlegeixParaula(const std::string& claus)
    {
        Posa("k.rel", "[IDENTIFICATION]\r\nn_keywords=1\r\nkeyword1=x\r\n" + claus);
        TreuFitxerDeCauINI(Nom("k.rel"));
        std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
        md->InfoMD.MDIdiom = {};
        md->InfoMD.MDIdiom[0] = {"cat", "Catal\xE0"};
        LlegeixParaulesClau(Nom("k.rel"), *md, 0);
        TextsQuadres();
        return md;
    }
    // The thesaurus keyword of a layer, empty when it was not found.
    std::string ParaulaDelTesaure()
    {
        std::unique_ptr<MetaDadesCapa> md = LlegeixParaula("keyword_id1=1\r\n");
        return md->Identificacio.keywords.empty() ? "" : md->Identificacio.keywords[0].keyword[0];
    }
    // The type of a keyword of type 7, which the type table does not list:
    // 0 when the table was read, 7 without it.
    int32_t TipusSet()
    {
        std::unique_ptr<MetaDadesCapa> md = LlegeixParaula("keyword_type1=7\r\n");
        return md->Identificacio.keywords.empty() ? -1 : md->Identificacio.keywords[0].keyword_type;
    }
};

TEST_F(ProvaLotMetaDades, TaulaIdiomesQueFaltaNoEsBuscaFinsAlLotSeguent)
{
    {
        LotMetaDades lot;
        EXPECT_NE(DonaLotMetaDadesObert(), 0u);
        EXPECT_EQ(CarregaTaulaIdiomes(), 1);
        PosaTaula("language.dbf");
        EXPECT_EQ(CarregaTaulaIdiomes(), 1);
        {
            LotMetaDades niuat;  // the same batch
            EXPECT_EQ(CarregaTaulaIdiomes(), 1);
        }
    }
    EXPECT_EQ(DonaLotMetaDadesObert(), 0u);
    EXPECT_EQ(CarregaTaulaIdiomes(), 0);
    AlliberaTaulesIdiomes();
    LotMetaDades seguent;
    EXPECT_EQ(CarregaTaulaIdiomes(), 0);
}

TEST_F(ProvaLotMetaDades, TesaureObertUnCopPerLot)
{
    PosaTaula("o_kwttip.dbf");
    {
        LotMetaDades lot;
        EXPECT_EQ(ParaulaDelTesaure(), "");
        PosaTaula("o_kw.dbf");
        EXPECT_EQ(ParaulaDelTesaure(), "");  // still the batch's answer
    }
    EXPECT_EQ(ParaulaDelTesaure(), "Agricultura");
    LotMetaDades lot;
    EXPECT_EQ(ParaulaDelTesaure(), "Agricultura");
    EXPECT_EQ(ParaulaDelTesaure(), "Agricultura");  // a copy of the table the batch opened
}

TEST_F(ProvaLotMetaDades, TipusDeParaulaClauLlegitsUnCopPerLot)
{
    PosaTaula("o_kwttip.dbf");
    {
        LotMetaDades lot;
        EXPECT_EQ(TipusSet(), 0);
        std::filesystem::remove(Cami("programa") / "o_kwttip.dbf");
        EXPECT_EQ(TipusSet(), 0);  // the types the batch read
    }
    EXPECT_EQ(TipusSet(), 7);
}

}  // namespace
