// The metadata record: initial values by catalogue language, clearing with
// and without the ancestor block, the global envelope and the Ciclat list.
#include <gtest/gtest.h>

#include "docrel/metadata.h"
#include "prova_metadades_comu.h"

namespace {

// Checks the metadata record in memory, without reading or writing a REL. Each test builds a
// record with CreaMetaDades, changes or clears it through the docrel functions and then looks at
// its fields. InicialSegonsIdioma sets the string language before building, because a new record
// takes its first metadata language from it.
class ProvaRegistre : public ProvaMetadades {};

TEST_F(ProvaRegistre, InicialSegonsIdioma)
{
    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_CATALA), 0);
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    ASSERT_TRUE(md);
    const InfoMetaDades& info = md->InfoMD;
    EXPECT_EQ(info.MDIdiom[0].codi, "cat");
    EXPECT_EQ(info.MDIdiom[0].nom, "Catal\xE0");
    // Each Idioma index holds that language's slot in MDIdiom. Slots run from 0 to 3, so 4 stands
    // for a language without a slot.
    EXPECT_EQ(info.IdiomaCatala, 0u);
    EXPECT_EQ(info.IdiomaCastella, 4u);
    EXPECT_EQ(info.IdiomaAngles, 4u);
    EXPECT_EQ(info.IdiomaAlternatiu, 4u);
    EXPECT_EQ(info.IdiomaMostrar, 0u);
    ASSERT_EQ(info.language.size(), 1u);
    EXPECT_EQ(info.language[0].codi, "cat");
    // A new envelope has 1e300 in its maxima too, unlike an empty global envelope, whose maxima
    // are -1e300.
    EXPECT_EQ(md->Extensio.Env.MinX, 1e300);
    EXPECT_EQ(md->Extensio.Env.MaxY, 1e300);
    EXPECT_EQ(md->SRHoritzontal.FactorDistorsio, 1.0);
    EXPECT_EQ(md->SRHoritzontal.unitats, "?");
    EXPECT_EQ(md->SRVertical.unitats, "?");
    EXPECT_EQ(md->SRHoritzontal.HorizontalSystemDefinition, 1);
    EXPECT_EQ(md->TaulaAtributs.TipusRelacio, 4);
    EXPECT_EQ(md->AspectesTecnics.MidaUsuari, 1e300);

    for (int idioma : {IDIOMA_ANGLES, IDIOMA_CASTELLA}) {
        ASSERT_EQ(CanviaIdiomaStb(idioma), 0);
        std::unique_ptr<MetaDadesCapa> altre = CreaMetaDades();
        EXPECT_EQ(altre->InfoMD.MDIdiom[0].codi, idioma == IDIOMA_ANGLES ? "eng" : "spa");
    }
}

TEST_F(ProvaRegistre, EsborratINivellsSuperiors)
{
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    md->NivellsSuperiors = std::make_shared<MetaDadesNivellsSuperiors>();
    md->NivellsSuperiors->NomREL[1] = "c:\\s.rel";
    md->NivellsSuperiors->MetaDades[1].FileIdentifier = "serie";
    md->FileIdentifier = "capa";
    // With this flag the layer's own fields are cleared and the ancestor block survives; with 0
    // the block goes as well.
    EsborraMetaDades(md.get(), ESBORRA_SENSE_NIVELLS_SUPERIORS);
    EXPECT_TRUE(md->FileIdentifier.empty());
    ASSERT_TRUE(md->NivellsSuperiors);
    EXPECT_EQ(md->NivellsSuperiors->MetaDades[1].FileIdentifier, "serie");
    EsborraMetaDades(md.get(), 0);
    EXPECT_FALSE(md->NivellsSuperiors);
    AlliberaMetaDades(md);
    EXPECT_FALSE(md);
    std::unique_ptr<MetaDadesCapa> nul;
    AlliberaMetaDades(nul);
    EsborraMetaDades(nullptr, 0);
}

TEST_F(ProvaRegistre, EnvolupantGlobalICiclat)
{
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    md->VisioGeneral.objects = 'I';
    // A raster's global envelope is gathered from its bands, so without bands it stays inverted.
    // With b1 and b2 below, MinX is min(0, -5) = -5 and MaxY is max(10, 20) = 20.
    ActualitzaEnvolupantGlobal(*md);
    EXPECT_EQ(md->Extensio.EnvGlobal.MinX, 1e300);
    EXPECT_EQ(md->Extensio.EnvGlobal.MaxX, -1e300);
    DescriptorBanda b1, b2;
    b1.Extensio.Env = {0, 10, 0, 10};
    b2.Extensio.Env = {-5, 3, 2, 20};
    PosaConjuntBandes(*md).Bandes = {b1, b2};
    ActualitzaEnvolupantGlobal(*md);
    EXPECT_EQ(md->Extensio.EnvGlobal.MinX, -5);
    EXPECT_EQ(md->Extensio.EnvGlobal.MaxY, 20);

    md->VisioGeneral.objects = 'T';
    md->Extensio.Env = {1, 2, 3, 4};
    // For 'T' the global envelope follows Env, although the bands are still in the record: MaxY
    // becomes 4, not 20.
    ActualitzaEnvolupantGlobal(*md);
    EXPECT_EQ(md->Extensio.EnvGlobal.MaxY, 4);

    md->AspectesTecnics.Ciclat = {"a.pol"};
    EXPECT_EQ(TreuCiclat(*md, 0), 0);
    EXPECT_TRUE(md->AspectesTecnics.Ciclat.empty());
}

TEST_F(ProvaRegistre, SistemaHoritzontalDeNom)
{
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    EXPECT_EQ(PosaSistemaReferenciaHoritzontal(*md, "Grafic-Orvalis"), 0);
    EXPECT_EQ(md->SRHoritzontal.HorizontalSystemDefinition, 2);
    EXPECT_EQ(PosaSistemaReferenciaHoritzontal(*md, "plane"), 0);
    EXPECT_EQ(md->SRHoritzontal.HorizontalSystemDefinition, 1);
    // An unknown name returns 99 and leaves the definition set by the previous call.
    EXPECT_EQ(PosaSistemaReferenciaHoritzontal(*md, "NoSistema-XYZ"), 99);
    EXPECT_EQ(md->SRHoritzontal.HorizontalSystemDefinition, 1);
}

}  // namespace
