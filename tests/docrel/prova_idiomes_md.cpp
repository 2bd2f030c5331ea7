// Metadata languages: the language list kept as table codes, the slots from
// MDIdiom, the display slot, the list in step with the slots, the templates,
// characterSet and the parties of METADADES, and the multiseries' languages.
#include <gtest/gtest.h>

#include "docrel/idiomes_md.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "prova_metadades_comu.h"

namespace {

// Checks how the language slots, the language list, the templates and the parties are read from a
// REL file, and how the slots and the list are kept in step. Most tests pass key lines to Llegeix,
// which writes them to a file and reads them into a fresh InfoMetaDades, and then look at the
// fields and at the message boxes shown. The slots in MDIdiom are found through index fields such
// as IdiomaCatala, so the two have to agree. Some tests change global settings, which TearDown
// puts back.
class ProvaIdiomes : public ProvaMetadades {
protected:
    // These two globals outlive a test: Slots sets the parameter path and PlantillesJocIOrganismes
    // clears the ANSI flag. Left as they are, they would change what later tests read.
    void TearDown() override
    {
        FitxersTXTEnANSI = 1;
        CamiFitxerParametres.reset();
        ProvaMetadades::TearDown();
    }
    // Reduces the entries to their codes, in order, so that one comparison covers both content and
    // order.
    static std::vector<std::string> Codis(const std::vector<EntradaIdioma>& llista)
    {
        std::vector<std::string> codis;
        for (const EntradaIdioma& e : llista)
            codis.push_back(e.codi);
        return codis;
    }
    // The text is put right after the [METADADES] header, so plain keys fall in that section, and
    // a caller may open further sections in the same text. The read must return 0 even where a
    // test expects a warning box.
    InfoMetaDades Llegeix(const std::string& claus)
    {
        Posa("i.rel", "[METADADES]\r\n" + claus);
        InfoMetaDades info;
        InicialitzaInfoMetaDades(info);
        EXPECT_EQ(LlegeixInfoMetaDades(Nom("i.rel"), info, 0), 0);
        return info;
    }
};

TEST_F(ProvaIdiomes, LlistaIdiomes)
{
    Posa("l.rel", "[IDENTIFICATION]\r\nlanguage=cat, spa,cat,,xx,fr,CA\r\n");
    const std::vector<EntradaIdioma> l = LlegeixLlistaIdiomes("IDENTIFICATION", "language", Nom("l.rel"));
    // The blank before spa is trimmed, fr becomes fra, and the repeated cat and CA are dropped, as
    // is the empty item. Just xx, which is no known language, raises a box.
    EXPECT_EQ(Codis(l), (std::vector<std::string>{"cat", "spa", "fra"}));
    const std::vector<std::string> q = TextsQuadres();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0].find("Wrong value xx in key language"), std::string::npos) << q[0];
}

TEST_F(ProvaIdiomes, Slots)
{
    InfoMetaDades info = Llegeix("MDIdiom=eng,cat\r\n");
    EXPECT_EQ(info.MDIdiom[0].codi, "eng");
    EXPECT_EQ(info.MDIdiom[1].codi, "cat");
    EXPECT_EQ(info.MDIdiom[1].nom, "Catalan");
    EXPECT_EQ(info.IdiomaAngles, 0u);
    EXPECT_EQ(info.IdiomaCatala, 1u);
    EXPECT_EQ(info.IdiomaMostrar, 0u);  // the catalogue is English
    // With no language key the list is filled from the slots.
    EXPECT_EQ(Codis(info.language), (std::vector<std::string>{"eng", "cat"}));

    info = Llegeix("MDIdiom=fra,deu\r\nlanguage=spa,deu,fra\r\n");
    EXPECT_EQ(info.MDIdiom[0].codi, "fra");
    EXPECT_TRUE(info.MDIdiom[1].codi.empty());
    EXPECT_EQ(info.IdiomaAlternatiu, 0u);
    // The slot language fra moves to the front; spa and deu follow in the order of the key.
    EXPECT_EQ(Codis(info.language), (std::vector<std::string>{"fra", "spa", "deu"}));
    EXPECT_EQ(DonaTextIdiomesMetaDades(info.MDIdiom), "fra");

    Posa("Orvalis.par", "[CONFIG_METADATA]\r\nIdiomaMostrar=alt\r\n");
    // The path has to be set before the reads below, which take IdiomaMostrar=alt from that file.
    CamiFitxerParametres = Nom("Orvalis.par");
    info = Llegeix("MDIdiom=cat,spa\r\n");
    EXPECT_EQ(info.IdiomaMostrar, 0u);  // no alt slot, no English slot
    info = Llegeix("MDIdiom=cat,eng\r\n");
    EXPECT_EQ(info.IdiomaMostrar, 1u);  // the catalogue's English
    info = Llegeix("MDIdiom=cat,eng,ita\r\n");
    EXPECT_EQ(info.IdiomaMostrar, 2u);
    // There is no Spanish slot, so the answer is 2, the slot of ita; Catalan has its own slot 0.
    EXPECT_EQ(DonaSlotIdioma(info, IDIOMA_CASTELLA), 2u);
    EXPECT_EQ(DonaSlotIdioma(info, IDIOMA_CATALA), 0u);
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaIdiomes, SincronitzaIInforma)
{
    InfoMetaDades info;
    InicialitzaInfoMetaDades(info);
    info.MDIdiom[0] = {"cat", "Catal\xE0"};
    info.MDIdiom[1] = {"spa", ""};
    // Just slots 0 and 1 are filled here, and IdiomaAngles points at neither, so eng counts as an
    // ordinary list entry.
    info.IdiomaAngles = 4;
    info.IdiomaCatala = 0;
    info.IdiomaCastella = 1;
    info.language = {{"eng", 0}, {"spa", 0}, {"deu", 0}};
    ASSERT_EQ(SincronitzaLlistaIdiomes(info, true), 0);
    // From eng, spa, deu: cat is missing and is added first, spa moves up behind it, and eng and
    // deu keep their order. The one box names the added cat.
    EXPECT_EQ(Codis(info.language), (std::vector<std::string>{"cat", "spa", "eng", "deu"}));
    const std::vector<std::string> q = TextsQuadres();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0].find("\"[cat] Catal"), std::string::npos) << q[0];
    std::vector<EntradaIdioma> l = {{"a", 0}, {"b", 0}, {"c", 0}};
    EXPECT_EQ(MouEntradaIdioma(l, 2, 0), 0);
    EXPECT_EQ(Codis(l), (std::vector<std::string>{"c", "a", "b"}));
    // Index 3 is one past the last of three entries, so the move is refused with 1.
    EXPECT_EQ(MouEntradaIdioma(l, 3, 0), 1);
}

TEST_F(ProvaIdiomes, PlantillesJocIOrganismes)
{
    // With no MDIdiom key, the keys ending in 2 fill PlantillesHTM[0]; with MDIdiom=eng, as in
    // CamiDePlantillaQueNoEsResol, that entry takes the keys ending in 1.
    InfoMetaDades info = Llegeix("PlantillaHTM2=p.htm\r\nFitxerHTM2=capa.htm\r\nMostrarBuidesHTM2=1\r\n"
                                 "nOrganismes=2\r\n[METADADES:ORGANISME_1]\r\nOrganisationName=ICGC\r\n"
                                 "[METADADES:ORGANISME_2]\r\nIndividualName=\r\n");
    ASSERT_TRUE(info.PlantillesHTM[0].PlantillaHTM);
    EXPECT_EQ(*info.PlantillesHTM[0].PlantillaHTM, "c:\\md\\p.htm");
    EXPECT_EQ(info.PlantillesHTM[0].FitxerHTM[0], "c:\\md\\capa.htm");
    EXPECT_EQ(info.PlantillesHTM[0].MostrarBuidesHTM, 1);
    // No key sets this switch: it is on once a template is taken.
    EXPECT_EQ(info.PlantillesHTM[0].ActualitzarFitxerHTM, 1);
    EXPECT_FALSE(info.PlantillesHTM[1].PlantillaHTM);
    // Two parties are announced, but the second has just an empty name and is left out.
    ASSERT_EQ(info.Organismes.size(), 1u);
    EXPECT_EQ(info.Organismes[0].OrganisationName, "ICGC");
    EXPECT_EQ(Quadres(), 0);

    Llegeix("characterSet=850\r\n");
    std::vector<std::string> q = TextsQuadres();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0].find("character code 8859part1 (as specified in Orvalis.par)"), std::string::npos) << q[0];
    EXPECT_NE(q[0].find("JocCaracTXTPerDefecte"), std::string::npos) << q[0];
    Llegeix("characterSet=999\r\n");
    q = TextsQuadres();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0].find("Parameter \"characterSet\""), std::string::npos) << q[0];
    // With the ANSI flag off, characterSet=850 agrees with the text files, so the box seen above
    // no longer appears.
    FitxersTXTEnANSI = 0;
    Llegeix("characterSet=850\r\n");
    EXPECT_EQ(Quadres(), 0);
}

// A count read as "%u" reads it: what follows its digits is not looked at,
// and a text with no leading count is wrong and gives no party.
TEST_F(ProvaIdiomes, NombreOrganismes)
{
    struct Cas {
        const char* valor;
        size_t parts;
        bool avis;
    };
    // Both party sections are present in each case, so the number of parties depends on the count
    // alone.
    const Cas casos[] = {{"2", 2, false}, {"2x", 2, false}, {"x2", 0, true}, {"", 0, true}};
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.valor);
        const InfoMetaDades info = Llegeix(std::string("nOrganismes=") + c.valor +
                                           "\r\n[METADADES:ORGANISME_1]\r\nOrganisationName=A\r\n"
                                           "[METADADES:ORGANISME_2]\r\nOrganisationName=B\r\n");
        EXPECT_EQ(info.Organismes.size(), c.parts);
        const std::vector<std::string> q = TextsQuadres();
        ASSERT_EQ(q.size(), c.avis ? 1u : 0u);
        if (c.avis) {
            EXPECT_NE(q[0].find("in key nOrganismes in section [METADADES]"), std::string::npos) << q[0];
        }
    }
}

// A template or page path that cannot be put under the REL's folder (here
// too long for a path) names no file: it is not taken, and a template not
// taken leaves its switches off.
TEST_F(ProvaIdiomes, CamiDePlantillaQueNoEsResol)
{
    const std::string llarg = std::string(300, 'p') + ".htm";
    InfoMetaDades info = Llegeix("MDIdiom=eng\r\nPlantillaHTM1=" + llarg + "\r\nFitxerHTM1=" + llarg +
                                 "\r\nMostrarBuidesHTM1=1\r\n");
    EXPECT_FALSE(info.PlantillesHTM[0].PlantillaHTM);
    EXPECT_FALSE(info.PlantillesHTM[0].FitxerHTM[0]);
    EXPECT_EQ(info.PlantillesHTM[0].MostrarBuidesHTM, 0);
    EXPECT_EQ(info.PlantillesHTM[0].ActualitzarFitxerHTM, 0);
    // A page that cannot be resolved does not take its template with it.
    info = Llegeix("MDIdiom=eng\r\nPlantillaHTM1=p.htm\r\nFitxerHTM1=" + llarg + "\r\n");
    ASSERT_TRUE(info.PlantillesHTM[0].PlantillaHTM);
    EXPECT_EQ(*info.PlantillesHTM[0].PlantillaHTM, "c:\\md\\p.htm");
    EXPECT_FALSE(info.PlantillesHTM[0].FitxerHTM[0]);
}

TEST_F(ProvaIdiomes, IdiomesDeLaMultiserie)
{
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    // Without a multiseries there is nothing to ask, and the block's origin
    // is the multiseries' level all the same.
    EXPECT_EQ(ComprovaIdiomesNivellSuperior(*md, msg::Capa_full), 0);
    EXPECT_EQ(md->InfoMD.NivellHerenciaIdiomes, 3);
    // Cleared so that the next call is seen to set the level again.
    md->InfoMD.NivellHerenciaIdiomes = 0;
    md->NivellsSuperiors = std::make_shared<MetaDadesNivellsSuperiors>();
    md->NivellsSuperiors->NomREL[3] = "c:\\md\\multi.rel";
    InfoMetaDades& ms = md->NivellsSuperiors->MetaDades[3].InfoMD;
    // With the same languages on both sides there is nothing to ask, and no box appears.
    ms = md->InfoMD;
    EXPECT_EQ(ComprovaIdiomesNivellSuperior(*md, msg::Capa_full), 0);
    EXPECT_EQ(md->InfoMD.NivellHerenciaIdiomes, 3);
    EXPECT_EQ(Quadres(), 0);

    // ms refers to the multiseries' own record, so this gives it a Catalan slot that the layer
    // lacks.
    ms.MDIdiom[1] = {"cat", "Catalan"};
    ms.IdiomaCatala = 1;
    // Answering No returns 6 and leaves the layer's slots as they were; answering Yes returns 0
    // and brings over both the slot and its index.
    UsaGuio("quadre IDNO\n");
    EXPECT_EQ(ComprovaIdiomesNivellSuperior(*md, msg::Capa_full), 6);
    EXPECT_TRUE(md->InfoMD.MDIdiom[1].codi.empty());
    UsaGuio("quadre IDYES\n");
    EXPECT_EQ(ComprovaIdiomesNivellSuperior(*md, msg::Capa_full), 0);
    EXPECT_EQ(md->InfoMD.MDIdiom[1].codi, "cat");
    EXPECT_EQ(md->InfoMD.IdiomaCatala, 1u);
}

}  // namespace
