// A layer of a map series read with its Multiseries, Series and Sheet: the
// ancestor search and its dropped levels, the merge with the inheritance
// levels, the record written back with only its own elements, the loops, and
// the reference system an arc or node layer borrows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "docrel/mdjerarq.h"
#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "prova_jerarquia_comu.h"

namespace {

using ProvaJerarquia = ProvaSerieMapes;

bool Conte(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The boxes' texts without the CR of their line breaks.
std::vector<std::string> SenseCR(std::vector<std::string> q)
{
    // The vector came in by value, so the erasing touches this copy alone. With the CRs gone, the
    // expected texts below can write a line break as a plain "\n".
    for (std::string& t : q)
        std::erase(t, '\r');
    return q;
}

// The whole path from disk: puntsT.rel names its Multiseries, Sheet and Series, the read finds
// them and the merge fills what the layer lacks. Each assertion pairs a value with the level tag
// left beside it, and a later write depends on those tags to leave inherited data out.
TEST_F(ProvaJerarquia, CapaFullFusionadaAmbElsSeusNivells)
{
    std::unique_ptr<MetaDadesCapa> md;
    ASSERT_EQ(Llegeix("puntsT.rel", md), 0) << Transcripcio();
    ASSERT_TRUE(md);
    ASSERT_TRUE(md->NivellsSuperiors);
    // The slots of NomREL do not follow the inheritance tags. The slots are 0 layer, 1 Series, 2
    // Sheet, 3 Multiseries, while the tags are 0 own, 1 Sheet, 2 Series, 3 Multiseries. A summary
    // taken from NomREL[1] therefore carries tag 2, and mixing up the two numberings swaps Sheet
    // and Series.
    const MetaDadesNivellsSuperiors& n = *md->NivellsSuperiors;
    EXPECT_TRUE(Conte(n.NomREL[0], "puntsT.rel"));
    EXPECT_TRUE(Conte(n.NomREL[1], "serie.rel"));
    EXPECT_TRUE(Conte(n.NomREL[2], "full.rel"));
    EXPECT_TRUE(Conte(n.NomREL[3], "ms.rel"));

    // Own.
    EXPECT_EQ(md->FileIdentifier, "punts_1");
    EXPECT_EQ(md->Identificacio.DatasetTitle[0], "Points");
    // Chain: the Sheet has no summary, the Series has.
    EXPECT_EQ(md->VisioGeneral.summary[0].value_or(""), "Series summary");
    // The search goes from the nearest level outwards: layer (none), Sheet (none), Series (found),
    // so the tag is 2 and the "MS summary" of the Multiseries is never reached.
    EXPECT_EQ(md->VisioGeneral.NivellHerenciaSummary, 2);
    // Chain to the Multiseries.
    EXPECT_EQ(md->llinatge.LineageStatement[0].value_or(""), "MS lineage");
    EXPECT_EQ(md->llinatge.NivellHerenciaLineageStatement, 3);
    EXPECT_EQ(md->SRHoritzontal.unitats, "m");
    EXPECT_EQ(md->SRHoritzontal.NivellHerenciaSistema, 3);
    // Chain held only: no level has a content date.
    EXPECT_TRUE(md->VisioGeneral.ContentDate.empty());
    // With no date at any level the tag stays 0. The summary behaves differently: when no level
    // has one, its tag ends at 3, as ResumEnCadena shows.
    EXPECT_EQ(md->VisioGeneral.NivellHerenciaContentDate, 0);
    // Union: the parties of every level, sorted by role.
    const auto& o = md->VisioGeneral.Organismes;
    // A union, not a choice: the layer's own party does not hide those above it. Each entry has
    // its own tag, since one list can mix parties of several levels. The Multiseries and the layer
    // both use role 007, and the ancestor's party is expected before the own one.
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o[0].OrganisationName, "Mapping agency");
    EXPECT_EQ(o[0].NivellHerencia, 3);
    EXPECT_EQ(o[1].OrganisationName, "Own party");
    EXPECT_EQ(o[1].NivellHerencia, 0);
    EXPECT_EQ(o[2].OrganisationName, "Theme editor");
    EXPECT_EQ(o[2].NivellHerencia, 2);
    ASSERT_EQ(md->Identificacio.AlternateTitle.size(), 2u);
    EXPECT_EQ(md->Identificacio.AlternateTitle[0].NivellHerencia, 3);
    EXPECT_EQ(md->Identificacio.AlternateTitle[1].AlternateTitle, "Own");
    // Topic categories: the ancestors' set, the own "oceans" dropped.
    const CategoriesTematiques& c = md->Identificacio.topicCategory;
    // Category codes count from 1 and flags from 0, so 001 is flag[0], 006 is flag[5] and the
    // layer's own 014 is flag[13]. Category 001 stands in both the Multiseries and the Series, and
    // the tag is that of the nearer one, 2.
    EXPECT_EQ(c.flag[0], 1);
    EXPECT_EQ(c.NivellHerencia[0], 2);
    EXPECT_EQ(c.flag[5], 1);
    EXPECT_EQ(c.NivellHerencia[5], 2);
    EXPECT_EQ(c.flag[13], 0);
    // The envelope: the own one came from the geometry file, so the Sheet's
    // (from its cut) is taken with the cut's level.
    EXPECT_EQ(md->Extensio.Env.MinX, 3);
    // The cut gives sheet F1 polygons 3 and 7, with boxes X 3 to 4, Y 3 to 5 and X 7 to 8, Y 7 to
    // 9. Their union is X 3 to 8, Y 3 to 9, hence MinX 3 and MaxY 9 instead of the 4 and 5 in the
    // header of punts.pnt.
    EXPECT_EQ(md->Extensio.Env.MaxY, 9);
    EXPECT_EQ(md->Extensio.NivellHerenciaEnv, 4);
    // The link to the Multiseries is added after the own aggregations.
    ASSERT_EQ(md->Identificacio.AGGREGATION_INFO.size(), 3u);
    // The REL has two aggregations of its own, the Sheet and the Series, so the added link is the
    // third. Its marker text is how the next test recognises it in a written file.
    EXPECT_EQ(md->Identificacio.AGGREGATION_INFO[2].aggregateDataSetIdEntitat, "##Multiserie##");
    EXPECT_EQ(md->Identificacio.AGGREGATION_INFO[2].FileIdentifierAgregat, "ms_1");
    EXPECT_EQ(md->InfoMD.Organismes.size(), 1u);
    EXPECT_EQ(md->InfoMD.Organismes[0].NivellHerencia, 3);
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
}

// The counterpart of the merge: a merged record goes to disk and must come out without what it
// took from above. If inherited values were written, they would return as the layer's own at the
// next read and hide later changes in the ancestors.
TEST_F(ProvaJerarquia, EscritaTornaNomesElQueEsPropi)
{
    std::unique_ptr<MetaDadesCapa> md;
    ASSERT_EQ(Llegeix("puntsT.rel", md), 0) << Transcripcio();
    ASSERT_EQ(EscriuMetaDades(Nom("puntsT.rel"), *md, nullptr, nullptr, 0x485), 0) << Transcripcio();
    const std::string rel = Desa("puntsT.rel");
    // One text for each kind of inheritance: chained summary and lineage, parties, the added
    // Multiseries link, the alternate title "Common", the cut's envelope and the borrowed
    // reference system. "MinX" can be sought bare because the layer has no envelope of its own in
    // the REL.
    for (const char* heretat : {"Series summary", "MS summary", "Theme editor", "Mapping agency", "Series office",
                                "##Multiserie##", "MS lineage", "Common", "MinX", "unitats=m"})
        EXPECT_FALSE(Conte(rel, heretat)) << heretat << "\n" << rel;
    // The links to the three ancestors count as own data. Losing them would cut the layer off from
    // its series at the next read.
    for (const char* propi : {"Own party", "Points", "parentIdentifierFile1=ms.rel", "full.rel", "serie.rel", "Own"})
        EXPECT_TRUE(Conte(rel, propi)) << propi << "\n" << rel;
    EXPECT_FALSE(Conte(rel, "topicCategory=001")) << rel;
    // Read again, the same merge.
    std::unique_ptr<MetaDadesCapa> de_nou;
    ASSERT_EQ(Llegeix("puntsT.rel", de_nou), 0) << Transcripcio();
    EXPECT_EQ(de_nou->VisioGeneral.Organismes.size(), 3u);
    EXPECT_EQ(de_nou->VisioGeneral.NivellHerenciaSummary, 2);
    // Still three: had the added Multiseries link been saved, the second read would find it as an
    // own aggregation and could add another.
    EXPECT_EQ(de_nou->Identificacio.AGGREGATION_INFO.size(), 3u);
}

// A REL that is itself an ancestor takes its own slot, not slot 0: serie.rel fills slot 1, with
// the Multiseries above it in slot 3. What it holds itself keeps tag 0, although another level is
// now involved.
TEST_F(ProvaJerarquia, SerieINomesLaMultiserie)
{
    std::unique_ptr<MetaDadesCapa> md;
    ASSERT_EQ(Llegeix("serie.rel", md), 0) << Transcripcio();
    ASSERT_TRUE(md->NivellsSuperiors);
    EXPECT_TRUE(md->NivellsSuperiors->NomREL[0].empty());
    EXPECT_TRUE(md->NivellsSuperiors->NomREL[2].empty());
    EXPECT_TRUE(Conte(md->NivellsSuperiors->NomREL[1], "serie.rel"));
    EXPECT_TRUE(Conte(md->NivellsSuperiors->NomREL[3], "ms.rel"));
    EXPECT_EQ(md->VisioGeneral.summary[0].value_or(""), "Series summary");
    EXPECT_EQ(md->VisioGeneral.NivellHerenciaSummary, 0);
    // A Series takes the Multiseries' categories and then its own.
    EXPECT_EQ(md->Identificacio.topicCategory.NivellHerencia[0], 0);
    EXPECT_EQ(md->Identificacio.topicCategory.NivellHerencia[5], 0);
    EXPECT_EQ(md->Extensio.Env.MaxX, 500);
    EXPECT_EQ(md->Extensio.NivellHerenciaEnv, 0);
    // The Sheet's envelope came from its cut: named as such, without its REL.
    std::unique_ptr<MetaDadesCapa> full;
    std::string ms = LlegeixFitxer(Cami("ms.rel"));
    // The cut's envelope reaches X 8, so lowering the Multiseries' limit from 1000 to 7 makes the
    // Sheet stick out by 8 - 7 = 1, the "max. dif.=1" expected below. The count 9 is the length of
    // "MaxX=1000", and the text must be present, as replace throws when find returns npos.
    ms.replace(ms.find("MaxX=1000"), 9, "MaxX=7");
    Posa("ms.rel", ms);
    ASSERT_EQ(Llegeix("full.rel", full), 0);
    EXPECT_EQ(full->Extensio.NivellHerenciaEnv, 4);
    const std::string t = Transcripcio();
    EXPECT_TRUE(Conte(t, "Bounding Box of the \"Sheet (inherited from \"Cut\")\" should be contained in the "
                         "Geographic Bounding Box of the \"Multiseries\"")) << t;
    EXPECT_TRUE(Conte(t, "(ms.rel / max. dif.=1)")) << t;
}

// A wrong link costs the layer that one level, not the whole read: a message is raised and the
// record is still delivered. The cases differ in the kind of link that is wrong.
TEST_F(ProvaJerarquia, NivellsDescartatsAmbElSeuMissatge)
{
    struct Cas {
        const char* nom;
        std::string rel;
        const char* text;
    } casos[] = {
        // A layer that is its own parent.
        {"proper", "[METADADES]\r\nparentIdentifierFile1=properT.rel\r\n",
         "The REL file indicated as parentIdentifierFile must be a \"Multiseries\" hierarchical level REL and it "
         "is not. It will be ignored."},
        // A Sheet aggregation that names the layer, a REL of level 0.
        {"full", PuntsREL("fullT.rel"),
         "The aggregated information that defines \"Sheet\" must be a \"Sheet\" hierarchical level REL and it "
         "is not. It will be ignored."},
        // Two Series links: the second is not taken.
        {"dues", PuntsREL() +
                     "[IDENTIFICATION:AGGREGATION_INFO3]\r\naggregateDatasetIdentifierFile=ms.rel\r\n"
                     "associationType=003\r\nEsRelDeSerie=1\r\n",
         "already there is another aggregation file that defines it"},
    };
    for (const Cas& c : casos) {
        const std::string nom = std::string(c.nom) + "T.rel";
        Posa(nom, std::string(VERSIO) + c.rel);
        std::unique_ptr<MetaDadesCapa> md;
        const int32_t r = Llegeix(nom, md);
        // Bits 2 and 4 of the result must be clear, while bit 1 is left open, as a dropped level
        // may be reported without the read having failed.
        EXPECT_EQ(r & 6, 0) << c.nom;
        ASSERT_TRUE(md) << c.nom;
        std::string t;
        // The texts are joined before the search, so the check does not depend on how many boxes
        // appear or in which order.
        for (const std::string& q : TextsQuadres())
            t += q + "\n";
        EXPECT_TRUE(Conte(t, c.text)) << c.nom << "\n" << t;
    }
}

// Loops made through DONA_METADADES, where one REL leaves its metadata to another. The read has to
// end, drop the level that cannot be resolved and keep the layer's own data.
TEST_F(ProvaJerarquia, MultiserieDelegadaALaCapaEsRefusada)
{
    // The circle is bucleT.rel, its parent ms2.rel, and bucleT.rel again as the file ms2.rel
    // delegates to. Following it without a stop would never end.
    Posa("ms2.rel", std::string(VERSIO) +
                        "[METADADES]\r\nhierarchyLevel=006\r\nhierarchyLevelName=##Multiserie##\r\n"
                        "[DONA_METADADES]\r\nNomFitxer=bucleT.rel\r\n");
    Posa("bucleT.rel", std::string(VERSIO) + "[METADADES]\r\nparentIdentifierFile1=ms2.rel\r\n"
                                             "[OVERVIEW]\r\nsummary=Own\r\n");
    std::unique_ptr<MetaDadesCapa> md;
    EXPECT_EQ(Llegeix("bucleT.rel", md) & 6, 0);
    ASSERT_TRUE(md);
    EXPECT_TRUE(md->NivellsSuperiors->NomREL[3].empty());
    EXPECT_EQ(md->VisioGeneral.summary[0].value_or(""), "Own");
    const std::string t = Transcripcio();
    EXPECT_TRUE(Conte(t, "Hierarchical level \"Multiseries\" REL file can not be correctly read.")) << t;

    // Two Series delegated to each other.
    Posa("s1.rel", std::string(VERSIO) + "[METADADES]\r\nhierarchyLevel=006\r\nhierarchyLevelName=##Serie##\r\n"
                                         "[DONA_METADADES]\r\nNomFitxer=s2.rel\r\n");
    Posa("s2.rel", std::string(VERSIO) + "[DONA_METADADES]\r\nNomFitxer=s1.rel\r\n");
    // Here the layer is outside the circle: it links s1.rel, which delegates to s2.rel, which
    // delegates back. The Series slot must end empty, as a half-read Series would pass on wrong
    // values.
    Posa("cicleT.rel", std::string(VERSIO) + PuntsREL("full.rel", "s1.rel"));
    ASSERT_EQ(Llegeix("cicleT.rel", md) & 6, 0);
    EXPECT_TRUE(md->NivellsSuperiors->NomREL[1].empty());
    EXPECT_TRUE(Conte(Transcripcio(), "Hierarchical level \"Series\" REL file can not be correctly read."));
}

// Two kinds of REL that may name a parent but do not inherit from it. For the raster no levels are
// built at all, so NivellsSuperiors is null and must be tested before use.
TEST_F(ProvaJerarquia, RasterITallAmbPare)
{
    Posa("rI.rel", std::string(VERSIO) +
                       "[METADADES]\r\nparentIdentifierFile1=ms.rel\r\n[OVERVIEW]\r\nsummary=Raster\r\n"
                       "[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns=4\r\nrows=4\r\n");
    std::unique_ptr<MetaDadesCapa> md;
    Llegeix("rI.rel", md);
    ASSERT_TRUE(md);
    EXPECT_FALSE(md->NivellsSuperiors);
    EXPECT_EQ(md->VisioGeneral.summary[0].value_or(""), "Raster");
    EXPECT_TRUE(Conte(Transcripcio(), "does not consider at the moment the option of incorporating raster files"));

    // A fresh transcript separates the messages of this second half from the raster's, so the text
    // sought below can come only from the cut.
    UsaTranscripcio("t2.txt");
    Posa("tP.rel", std::string(VERSIO) +
                       "[METADADES]\r\nhierarchyLevelName=##Tall##\r\nparentIdentifierFile1=ms.rel\r\n");
    Llegeix("tP.rel", md);
    ASSERT_TRUE(md);
    EXPECT_TRUE(md->parentIdentifierFile.empty());
    // The cut loses the parent's file name but keeps its identifier: "ms_1" is the FileIdentifier
    // found in ms.rel.
    EXPECT_EQ(md->FileIdentifierPare, "ms_1");
    EXPECT_TRUE(Conte(Transcripcio("t2.txt"), "can not have a parentIdentifierFile defined"));
}

// A node or arc layer without a reference system takes that of a related layer, and the tag comes
// along: xarxaN.rel has no parent itself, yet shows 3, because xarxaA.rel got its system from the
// Multiseries.
TEST_F(ProvaJerarquia, NodesIArcsManllevenElSistema)
{
    Posa("xarxaA.rel", std::string(VERSIO) + "[METADADES]\r\nparentIdentifierFile1=ms.rel\r\n");
    Posa("xarxaN.rel", std::string(VERSIO));
    std::unique_ptr<MetaDadesCapa> md;
    EXPECT_EQ(Llegeix("xarxaN.rel", md) & 6, 0);
    ASSERT_TRUE(md);
    EXPECT_EQ(md->SRHoritzontal.unitats, "m");
    EXPECT_EQ(md->SRHoritzontal.NivellHerenciaSistema, 3);
    // An arc layer without a parent takes its polygon layer's.
    Topologia("xarxa2.arc", ".arc", {});
    // The polygon layer is tied to the arcs by ArcSource, and its own system is inherited too, so
    // the arc layer gets "m" in two steps: ms.rel to xarxa2P.rel, then to xarxa2A.rel.
    Posa("xarxa2P.rel", std::string(VERSIO) + "[METADADES]\r\nparentIdentifierFile1=ms.rel\r\n"
                                              "[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=xarxa2.arc\r\n");
    Posa("xarxa2A.rel", std::string(VERSIO));
    EXPECT_EQ(Llegeix("xarxa2A.rel", md) & 6, 0);
    EXPECT_EQ(md->SRHoritzontal.unitats, "m");
}

// --- The merge on records made here --------------------------------------------------

MetaDadesCapa Registre(uint8_t nivell, uint8_t nom)
{
    // Initialised before the two levels are set, so fields a test does not touch have their empty
    // values and cannot look like data of that level.
    MetaDadesCapa r;
    InicialitzaMetaDades(r);
    r.hierarchyLevel = nivell;
    r.hierarchyLevelName = nom;
    return r;
}

// A Layer-sheet's record with its four levels (a level not given is free).
struct Jerarquia {
    MetaDadesCapa capa = Registre(0, 0), full = Registre(1, 5), serie = Registre(1, 4), ms = Registre(1, 3);
    bool amb_full = true, amb_serie = true, amb_ms = true;

    // Builds the state a read leaves before merging and runs the merge on it. The layer's own
    // record goes into slot 0 while md itself starts blank, so what a test finds in md was put
    // there by the merge. The slots receive copies, which lets a test alter the same Jerarquia and
    // merge it again.
    std::unique_ptr<MetaDadesCapa> Fusiona(int esperat = 0)
    {
        auto md = std::make_unique<MetaDadesCapa>(Registre(0, 0));
        md->NivellsSuperiors = std::make_shared<MetaDadesNivellsSuperiors>();
        auto& n = *md->NivellsSuperiors;
        n.NomREL[0] = "c:\\md\\capaT.rel";
        n.MetaDades[0] = capa;
        if (amb_serie) {
            n.NomREL[1] = "c:\\md\\serie.rel";
            n.MetaDades[1] = serie;
        }
        if (amb_full) {
            n.NomREL[2] = "c:\\md\\full.rel";
            n.MetaDades[2] = full;
        }
        if (amb_ms) {
            n.NomREL[3] = "c:\\md\\ms.rel";
            n.MetaDades[3] = ms;
        }
        EXPECT_EQ(HeretaMetaDadesNivellsSuperiors(md.get()), esperat);
        return md;
    }
};

using FusioJerarquia = ProvaMetadades;

// The chain rule, one level removed at a time: the nearest holder wins with tags 0, 1, 2, 3. When
// none holds a summary, the result is empty but the tag is 3, so a tag above 0 does not prove that
// a value was found.
TEST_F(FusioJerarquia, ResumEnCadena)
{
    struct Cas {
        bool capa, full, serie, ms;
        const char* resum;
        int nivell;
    } casos[] = {{true, true, true, true, "capa", 0},   {false, true, true, true, "full", 1},
                 {false, false, true, true, "serie", 2}, {false, false, false, true, "ms", 3},
                 {false, false, false, false, "", 3}};
    for (const Cas& c : casos) {
        Jerarquia j;
        if (c.capa)
            j.capa.VisioGeneral.summary[0] = "capa";
        if (c.full)
            j.full.VisioGeneral.summary[0] = "full";
        if (c.serie)
            j.serie.VisioGeneral.summary[0] = "serie";
        if (c.ms)
            j.ms.VisioGeneral.summary[0] = "ms";
        // Set in all the cases: if a blank second text counted as content, the Series would win
        // the last two rows with tag 2 instead of 3.
        j.serie.VisioGeneral.summary[1] = " ";  // blank: holds nothing
        auto md = j.Fusiona();
        EXPECT_EQ(md->VisioGeneral.summary[0].value_or(""), c.resum) << c.resum;
        EXPECT_EQ(md->VisioGeneral.NivellHerenciaSummary, c.nivell) << c.resum;
    }
    // Without a record, or with one whose NivellsSuperiors is null, there is nothing to merge and
    // the function returns 1 instead of the usual 0.
    EXPECT_EQ(HeretaMetaDadesNivellsSuperiors(nullptr), 1);
    MetaDadesCapa sense = Registre(0, 0);
    EXPECT_EQ(HeretaMetaDadesNivellsSuperiors(&sense), 1);
}

TEST_F(FusioJerarquia, OrganismesCategoriesIDates)
{
    Jerarquia j;
    DadesOrganisme comu;
    comu.role = 6;
    comu.OrganisationName = "ICGC";
    j.ms.VisioGeneral.Organismes.push_back(comu);
    // push_back has already copied the party into the Multiseries, so this changes only the
    // layer's copy. The comparison must ignore the tag: the two count as one party, and the one
    // kept carries 3, the Multiseries' tag. If tags were compared, the list would have three
    // entries.
    comu.NivellHerencia = 1;  // equal but for its level
    j.capa.VisioGeneral.Organismes.push_back(comu);
    DadesOrganisme de_serie;
    de_serie.role = 2;
    de_serie.OrganisationName = "Z";
    j.serie.VisioGeneral.Organismes.push_back(de_serie);
    j.ms.Identificacio.topicCategory.flag[0] = 1;
    j.serie.Identificacio.topicCategory.flag[0] = 1;
    j.serie.Identificacio.topicCategory.flag[5] = 1;
    j.capa.Identificacio.topicCategory.flag[13] = 1;
    auto md = j.Fusiona();
    const auto& o = md->VisioGeneral.Organismes;
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].OrganisationName, "Z");
    EXPECT_EQ(o[0].NivellHerencia, 2);
    EXPECT_EQ(o[1].OrganisationName, "ICGC");
    EXPECT_EQ(o[1].NivellHerencia, 3);
    const CategoriesTematiques& c = md->Identificacio.topicCategory;
    EXPECT_TRUE(c.flag[0] && c.flag[5] && !c.flag[13]);
    EXPECT_EQ(c.NivellHerencia[0], 2);
    EXPECT_EQ(c.NivellHerencia[5], 2);
    // No dates anywhere.
    EXPECT_TRUE(md->VisioGeneral.ContentDate.empty());
    EXPECT_EQ(md->VisioGeneral.NivellHerenciaContentDate, 0);
    // The two dates differ when nothing is found: the content date's tag stays 0, while the date
    // stamp's ends at 3 with an empty year.
    EXPECT_EQ(md->InfoMD.NivellHerenciaDateStamp, 3);
    EXPECT_EQ(md->InfoMD.dateStamp.Inici.AnyData, 0);

    // No category above: the own ones stay, with level 0.
    Jerarquia k;
    // With no category in any ancestor, the layer's set is not replaced. The same flag[13] was
    // dropped above because the Multiseries and Series had some.
    k.capa.Identificacio.topicCategory.flag[13] = 1;
    k.serie.VisioGeneral.ContentDate.push_back({});
    k.serie.VisioGeneral.ContentDate[0].Inici.AnyData = 2001;
    auto m2 = k.Fusiona();
    EXPECT_TRUE(m2->Identificacio.topicCategory.flag[13]);
    EXPECT_EQ(m2->Identificacio.topicCategory.NivellHerencia[13], 0);
    ASSERT_EQ(m2->VisioGeneral.ContentDate.size(), 1u);
    EXPECT_EQ(m2->VisioGeneral.NivellHerenciaContentDate, 2);

    // A level tag above 7 is an internal error.
    CategoriesTematiques a, b;
    b.flag[2] = 1;
    MarcaCategoriesTematiquesNivell(a, b, 8);
    EXPECT_EQ(a.flag[2], 0);
    EXPECT_TRUE(Conte(Transcripcio(), "line 1003, module")) << Transcripcio();
}

// A DBF table handle with the named text fields; each field gets n joins.
void TaulaAmbCamps(BD4& bd, const std::vector<std::pair<std::string, int>>& camps, const std::string& alies)
{
    TaulaDBF t = CreaTaulaDBF(static_cast<uint16_t>(camps.size()));
    for (size_t i = 0; i < camps.size(); ++i) {
        InicialitzaCampDBF(t->Camp[i], camps[i].first, "", 'C', 10, 0,
                           camps[i].second ? MODE_CAMP_AMB_JOINS : MODE_CAMP_VISIBLE);
        for (int k = 0; k < camps[i].second; ++k) {
            auto join = std::make_unique<BD4>();
            IniciaBD4(*join, BD4_DBF, CreaTaulaDBF(1), 4);
            join->alies = alies + std::to_string(k);
            t->Camp[i].join.Afegeix(std::move(join));
        }
    }
    // Offsets depend on the type and width of all the fields, so they are computed once the loop
    // is done and before the table is moved into the handle.
    CalculaDesplacamentsCampsDBF(*t);
    IniciaBD4(bd, BD4_DBF, std::move(t), 4);
}

// How the Series documents the layer's fields. A is in both tables and takes the Series'
// description, units and treatment; C is the layer's alone and stays unmarked; B and D are missing
// from the layer and raise one box each. Both sides declare object type T, so no type warning
// disturbs the count of two.
TEST_F(FusioJerarquia, CampsDeLaSerie)
{
    Jerarquia j;
    j.capa.VisioGeneral.objects = 'T';
    j.serie.VisioGeneral.objects = 'T';
    TaulaAmbCamps(j.capa.TaulaAtributs, {{"A", 2}, {"C", 0}}, "propi");
    TaulaAmbCamps(j.serie.TaulaAtributs, {{"A", 3}, {"B", 0}, {"D", 0}}, "serie");
    DescriptorCampDBF& a = j.serie.TaulaAtributs.taula_dbf->Camp[0];
    a.DescripcioCamp[0] = "Alpha";
    a.unitats = "kg";
    a.TractamentVariable = TRACTAMENT_ORDINAL;
    j.serie.TaulaAtributs.taula_dbf->Camp[1].DescripcioCamp[0] = "Beta";
    auto md = j.Fusiona();
    const DescriptorCampDBF& f = md->TaulaAtributs.taula_dbf->Camp[0];
    EXPECT_EQ(f.DescripcioCamp[0], "Alpha");
    EXPECT_EQ(f.unitats, "kg");
    EXPECT_EQ(f.TractamentVariable, TRACTAMENT_ORDINAL);
    EXPECT_EQ(f.marca, 2);
    // Three joins of the Series plus the layer's two. The Series' come first with mark 2 and the
    // own ones follow with mark 0, so join indices of the layer shift by three after the merge.
    ASSERT_EQ(f.join.size(), 5u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(f.join[k].alies.value_or(""), "serie" + std::to_string(k));
        EXPECT_EQ(f.join[k].marca, 2);
    }
    EXPECT_EQ(f.join[3].alies.value_or(""), "propi0");
    EXPECT_EQ(f.join[3].marca, 0);
    EXPECT_EQ(md->TaulaAtributs.taula_dbf->Camp[1].marca, 0);
    const std::vector<std::string> q = SenseCR(TextsQuadres());
    ASSERT_EQ(q.size(), 2u);
    // The field name stands in brackets after its description when there is one, as in "Beta (B)".
    // D has no description and appears by its name alone.
    EXPECT_EQ(q[0], "The Series informs that the field \"Beta (B)\" should be part of the main table of the "
                    "Layer-Sheet, but it is not in this layer.Continuing is allowed but it is necessary to correct "
                    "this divergence (documenting the field that is lacking in the main table of the Layer-Sheet).");
    EXPECT_TRUE(Conte(q[1], "field \"D\" should")) << q[1];

    // A node layer under an arc Series: no field check and no object-type warning.
    Jerarquia k;
    k.capa.VisioGeneral.objects = 'N';
    k.serie.VisioGeneral.objects = 'A';
    TaulaAmbCamps(k.capa.TaulaAtributs, {{"A", 0}}, "p");
    TaulaAmbCamps(k.serie.TaulaAtributs, {{"B", 0}}, "s");
    k.Fusiona();
    // Field B is missing from the layer and N differs from A, so either check would have raised a
    // box here.
    EXPECT_EQ(Quadres(), 0);
    // A point layer under an arc Series.
    k.capa.VisioGeneral.objects = 'T';
    // Removing the Series' fields silences the missing-field check, leaving the object type as the
    // one possible warning of this second merge.
    k.serie.TaulaAtributs = BD4();
    k.Fusiona();
    const std::vector<std::string> t = SenseCR(TextsQuadres());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], "The Series informs that the type of object is \"Arcs\" (A).\n\nThe Layer-Sheet informs that "
                    "the type of object \"Points\" (T).\n\nThese two values should be equal. Continuing is allowed "
                    "but it is necessary to correct this divergence (documenting the correct object type in the "
                    "Series or detaching the Layer of this Series).");
}

// The units are the same for all the systems made here, so two of them differ only by identifier
// and a mismatch box can have no other cause.
void Sistema(MetaDadesCapa& md, const char* id)
{
    md.SRHoritzontal.HorizontalSystemDefinition = 0;
    md.SRHoritzontal.HorizontalSystemIdentifier = id;
    md.SRHoritzontal.unitats = md.SRHoritzontal.unitatsY = "m";
}

// The reference system goes against the usual chain: an ancestor's replaces the layer's own, with
// a warning when they differ. Among ancestors the nearest wins, Sheet, then Series, then
// Multiseries.
TEST_F(FusioJerarquia, SistemesDeReferencia)
{
    {
        Jerarquia j;
        Sistema(j.capa, "A");
        Sistema(j.ms, "B");
        auto md = j.Fusiona();
        EXPECT_EQ(md->SRHoritzontal.HorizontalSystemIdentifier, "B");
        EXPECT_EQ(md->SRHoritzontal.NivellHerenciaSistema, 3);
        const std::vector<std::string> q = SenseCR(TextsQuadres());
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0], "The Reference System of this hierarchical level (Layer-sheet) and that of the Multiseries "
                        "must be equal and they are not. The Reference System of this level will be overwritten.");
    }
    {
        Jerarquia j;
        Sistema(j.capa, "A");
        Sistema(j.full, "C");
        Sistema(j.serie, "D");
        auto md = j.Fusiona();
        EXPECT_EQ(md->SRHoritzontal.HorizontalSystemIdentifier, "C");
        EXPECT_EQ(md->SRHoritzontal.NivellHerenciaSistema, 1);
        const std::vector<std::string> q = SenseCR(TextsQuadres());
        // Two separate disagreements: Series D against Sheet C, and the layer's A against the
        // Sheet's C. The Sheet is nearer, so C is the result and D is not compared with the layer
        // again.
        ASSERT_EQ(q.size(), 2u);
        EXPECT_TRUE(Conte(q[0], "The Reference Systems  defined in the Series and in the Sheet")) << q[0];
        EXPECT_TRUE(Conte(q[1], "(Layer-sheet) and that of the Sheet must be equal")) << q[1];
    }
    {
        Jerarquia j;
        Sistema(j.capa, "A");
        Sistema(j.serie, "D");
        j.serie.SRHoritzontal.resolution = 5;
        j.ms.SRHoritzontal.EquivalentScaleDenominator = 50000;
        auto md = j.Fusiona();
        // System, resolution and scale are inherited one by one, each with its own tag. Here the
        // first two come from the Series and the scale from the Multiseries, so one tag cannot
        // stand for the whole group.
        EXPECT_EQ(md->SRHoritzontal.NivellHerenciaSistema, 2);
        EXPECT_EQ(md->SRHoritzontal.resolution, 5);
        EXPECT_EQ(md->SRHoritzontal.NivellHerenciaResolucio, 2);
        EXPECT_EQ(md->SRHoritzontal.EquivalentScaleDenominator, 50000u);
        EXPECT_EQ(md->SRHoritzontal.NivellHerenciaEscala, 3);
        const std::vector<std::string> q = SenseCR(TextsQuadres());
        ASSERT_EQ(q.size(), 1u);
        EXPECT_TRUE(Conte(q[0], "(Layer-sheet) and that of the Series must be equal")) << q[0];
    }
}

// Envelopes are written MinX, MaxX, MinY, MaxY. The result is the largest overshoot of the inner
// one: i2 passes o by 0.5 on MinX and by 12 - 10 = 2 on MaxY, giving 2. With no overshoot it is
// -1e300, not 0. A side set to 1e300 is left out, so i3 does not exceed o2, and a null envelope
// gives 0.
TEST_F(FusioJerarquia, ExcesDEnvolupant)
{
    const Envolupant o{0, 10, 0, 10};
    const Envolupant i1{0, 10, 0, 10}, i2{-0.5, 10, 0, 12}, o2{1e300, 10, 0, 10}, i3{-5, 10, 0, 10};
    EXPECT_EQ(DonaExcesEnvolupant(&o, &i1, 0), -1e300);
    EXPECT_EQ(DonaExcesEnvolupant(&o, &i2, 1), 2);
    EXPECT_EQ(DonaExcesEnvolupant(&o2, &i3, 0), -1e300);
    EXPECT_EQ(DonaExcesEnvolupant(nullptr, &i1, 0), 0);
}

// An envelope typed in the REL stays even when it sticks out of the one above, and the user is
// warned. One that is missing comes from the nearest level and is then checked against the levels
// further up.
TEST_F(FusioJerarquia, ExtensioIElsSeusAvisos)
{
    {
        Jerarquia j;
        j.capa.Extensio.Env = {0, 12.5, 0, 10};
        j.full.Extensio.Env = {0, 10, 0, 10};
        auto md = j.Fusiona();
        // The own envelope is kept whole, 12.5 included, and not clipped to the Sheet's 10. The
        // warning reports the difference, 2.5, with the contained file named first and the
        // container second.
        EXPECT_EQ(md->Extensio.NivellHerenciaEnv, 0);
        EXPECT_EQ(md->Extensio.EnvGlobal.MaxX, 12.5);
        const std::vector<std::string> q = SenseCR(TextsQuadres());
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0], "The Geographic Bounding Box of the \"Layer-sheet\" should be contained in the Geographic "
                        "Bounding Box of the \"Sheet\" and is not it. Continuing is allowed but it is necessary to "
                        "correct this divergence.\n(capaT.rel / full.rel / max. dif.=2.5)");
    }
    {
        Jerarquia j;
        j.full.Extensio.Env = {0, 10, 0, 10};
        j.serie.Extensio.Env = {0, 9, 0, 10};
        auto md = j.Fusiona();
        EXPECT_EQ(md->Extensio.Env.MaxX, 10);
        EXPECT_EQ(md->Extensio.NivellHerenciaEnv, 1);
        const std::vector<std::string> q = SenseCR(TextsQuadres());
        ASSERT_EQ(q.size(), 1u);
        // The envelope now belongs to the Sheet, so the text says where it was inherited from and
        // the file named first is full.rel, not the layer's. The excess over the Series is 10 - 9
        // = 1.
        EXPECT_TRUE(Conte(q[0], "of the \"Layer-sheet (inherited from \"Sheet\")\" should be contained in the "
                                "Geographic Bounding Box of the \"Series\"")) << q[0];
        EXPECT_TRUE(Conte(q[0], "(full.rel / serie.rel / max. dif.=1)")) << q[0];
    }
    {
        // An envelope from the geometry file, no envelope above: it stays,
        // with its origin, so it is not written into the REL.
        Jerarquia j;
        j.capa.Extensio.Env = {1, 2, 3, 4};
        j.capa.Extensio.NivellHerenciaEnv = 5;
        auto md = j.Fusiona();
        EXPECT_EQ(md->Extensio.Env.MinY, 3);
        EXPECT_EQ(md->Extensio.NivellHerenciaEnv, 5);
        EXPECT_EQ(Quadres(), 0);
    }
}

}  // namespace
