// REL file names in both directions, multiband RELs of a folder, the data
// files a REL describes and the kinds of REL files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dbf/l_rel_vx.h"
#include "general/cami.h"
#include "general/ini.h"
#include "prova_dbf_comu.h"

namespace {

// Checks the rules that tie a data file to its REL and back: by the letter before ".rel", by the
// bands that a multiband REL lists, and by the kind the REL's contents give it. Each test writes
// small files into the test folder, calls the naming functions on them, and compares the results
// and the texts of the boxes shown. Questions take the default answer unless a script of answers
// is set first, so the script must come before the call it serves.
class ProvaNomsREL : public ProvaDBF {
protected:
    // A multiband REL whose bands are the files given (names of its folder).
    void PosaMultibanda(const std::string& rel, const std::vector<std::string>& fitxers) const
    {
        std::string text = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=";
        // Three passes are needed because the NomCamp_ keys must stand in [ATTRIBUTE_DATA] itself,
        // before the first band's header. For {"x.IMG", "y.img"} the list is "1,2", the names are
        // B1 and B2, and [ATTRIBUTE_DATA:B2] names y.img.
        for (size_t i = 0; i < fitxers.size(); ++i)
            text += (i ? "," : "") + std::to_string(i + 1);
        text += "\r\n";
        for (size_t i = 0; i < fitxers.size(); ++i)
            text += "NomCamp_" + std::to_string(i + 1) + "=B" + std::to_string(i + 1) + "\r\n";
        for (size_t i = 0; i < fitxers.size(); ++i)
            text += "[ATTRIBUTE_DATA:B" + std::to_string(i + 1) + "]\r\nNomFitxer=" + fitxers[i] + "\r\n";
        Posa(rel, text);
    }
};

TEST_F(ProvaNomsREL, SuffixMappingsEachWithItsOwnCoverage)
{
    // The two functions do not cover the same extensions: a.bmp derives aB.rel, but asking for the
    // suffix of its extension gives an empty text.
    struct Cas {
        const char* fitxer;
        const char* rel;     // DonaNomRELDeFitxerEx with option 2
        const char* sufix;   // DonaSufixRELDExtensio
    };
    for (const Cas& cas : {
             Cas{"a.pnt", "aT.rel", "T.rel"}, Cas{"a.ARC", "aA.rel", "A.rel"}, Cas{"a.nod", "aN.rel", "N.rel"},
             Cas{"a.pol", "aP.rel", "P.rel"}, Cas{"a.img", "aI.rel", "I.rel"}, Cas{"a.gif", "aI.rel", "I.rel"},
             Cas{"a.jpg", "aJ.rel", "J.rel"}, Cas{"a.png", "aG.rel", "G.rel"}, Cas{"a.jp2", "a2.rel", "2.rel"},
             Cas{"a.j2c", "aC.rel", "C.rel"}, Cas{"a.sid", "aS.rel", "S.rel"}, Cas{"a.bmp", "aB.rel", ""},
             Cas{"a.vec", "aV.rel", "V.rel"},
         }) {
        SCOPED_TRACE(cas.fitxer);
        std::string sufix;
        EXPECT_EQ(DonaNomRELDeFitxerEx(Nom(cas.fitxer), &sufix, 1, REL_NOM_DERIVAT), Nom(cas.rel));
        // Dropping one character leaves the suffix because each file's base name is the single
        // letter a.
        EXPECT_EQ(sufix, std::string(cas.rel).substr(1));
        EXPECT_EQ(DonaSufixRELDExtensio(DonaExtensio(cas.fitxer)), cas.sufix);
        // The extension is accepted with or without its dot.
        EXPECT_EQ(DonaSufixRELDExtensio("." + DonaExtensio(cas.fitxer)), cas.sufix);
    }
    // The suffix and the extension of a REL name, by its last letter.
    for (const auto& [rel, sufix, extensio] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"xT.rel", "T.rel", ".pnt"}, {"xg.rel", "G.rel", ".png"}, {"xI.rel", "I.rel", ".img"},
             {"x2.rel", "2.rel", ".jp2"}, {"xV.rel", "V.rel", ".vec"}, {"xB.rel", "", ".bmp"}}) {
        // The letter is matched without regard to case, so xg.rel gives G.rel. For xB.rel there is
        // an extension but no suffix; value_or makes an absent suffix and an empty one compare
        // alike.
        SCOPED_TRACE(rel);
        EXPECT_EQ(DonaSufixRELDeNomREL(Nom(rel), 0).value_or(""), sufix);
        EXPECT_EQ(DonaExtensioDeNomREL(Nom(rel), 0), extensio);
    }
    EXPECT_EQ(Quadres(), 0);
    EXPECT_EQ(DonaExtensioDeNomREL(Nom("xQ.rel"), 1), std::nullopt);
    EXPECT_EQ(DonaSufixRELDeNomREL(Nom(".rel"), 1), std::nullopt);
    EXPECT_EQ(TextsQuadres(), (std::vector<std::string>{
                                  "This program cannot consider c:\\t\\xQ.rel as a valid file name.",
                                  "This program cannot consider c:\\t\\.rel as a valid file name."}));
}

TEST_F(ProvaNomsREL, ExtensionsAreComparedWhole)
{
    // Starts with a text so that the failing call has to clear it.
    std::string sufix = "old";
    EXPECT_EQ(DonaNomRELDeFitxer(Nom("x.pntx"), &sufix, 1), "");
    EXPECT_EQ(sufix, "");
    EXPECT_EQ(DonaNomRELDeFitxer(Nom("x.pn"), nullptr, 0), "");
    EXPECT_EQ(DonaSufixRELDExtensio("imgx"), "");
    // One box for two refused names: x.pntx was asked with a last argument of 1, x.pn with 0.
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"No REL associated with the extension of c:\\t\\x.pntx"});
}

TEST_F(ProvaNomsREL, MultibandRELOfTheFolder)
{
    Posa("x.IMG", "");
    Posa("y.img", "");
    // Without any REL the derived name stands.
    EXPECT_EQ(DonaNomRELDeFitxer(Nom("x.IMG"), nullptr, 1), Nom("xI.rel"));
    // Only a multiband REL lists it.
    PosaMultibanda("abcI.rel", {"x.IMG", "y.img"});
    std::string sufix;
    // No xI.rel exists at this point, and the name abcI.rel shares nothing with the image's; it is
    // found by the band that names x.IMG.
    EXPECT_EQ(DonaNomRELDeFitxer(Nom("x.IMG"), &sufix, 1), Nom("abcI.rel"));
    EXPECT_EQ(sufix, "I.rel");
    EXPECT_EQ(CercaRELMultibandaADirectori(Nom("y.img")), Nom("abcI.rel"));
    // The derived REL wins when it lists the image.
    PosaMultibanda("xI.rel", {"x.IMG"});
    // abcI.rel still lists the image too, but without option 1 the REL of the derived name is
    // taken and nothing is asked.
    EXPECT_EQ(DonaNomRELDeFitxer(Nom("x.IMG"), nullptr, 1), Nom("xI.rel"));
    EXPECT_EQ(Quadres(), 0);

    // Option 1 finds both and asks; the default answer (No) fails.
    EXPECT_EQ(DonaNomRELDeFitxerEx(Nom("x.IMG"), &sufix, 1, REL_TOTS_ELS_MULTIBANDA), "");
    ASSERT_EQ(Quadres(), 1);
    const std::string pregunta = TextsQuadres()[0];
    EXPECT_EQ(pregunta.rfind("Different files containing metadata for the layer c:\\t\\x.IMG have been found:\r\n"
                             "\r\n     - c:\\t\\xI.rel\r\n     - c:\\t\\abcI.rel\r\n\r\n",
                             0),
              0u)
        << pregunta;
    // The question offers to change from the derived REL, first in the list, to the other one.
    // Answering No gives an empty name and Yes gives abcI.rel.
    EXPECT_NE(pregunta.find("Metadata from c:\\t\\abcI.rel file will be used"), std::string::npos);

    UsaGuio("quadre IDYES\n");
    EXPECT_EQ(DonaNomRELDeFitxerEx(Nom("x.IMG"), &sufix, 1, REL_TOTS_ELS_MULTIBANDA), Nom("abcI.rel"));
}

TEST_F(ProvaNomsREL, MultibandScanIsBounded)
{
    // A folder with a REL's name, which the scan has to get past.
    std::filesystem::create_directories(Cami("dirI.rel"));
    Posa("x.img", "");
    // 205 files pass the limit of 200, and the 17 that list x.img pass the 15 names the question
    // shows.
    for (int i = 0; i < 205; ++i)
        PosaMultibanda("m" + std::to_string(i) + "I.rel", {i < 17 ? "x.img" : "altre.img"});
    // 200 counted: the question; No drops the search for all.
    EXPECT_EQ(DonaNomRELDeFitxerEx(Nom("x.img"), nullptr, 1, REL_TOTS_ELS_MULTIBANDA), Nom("m0I.rel"));
    ASSERT_EQ(Quadres(), 1);
    EXPECT_EQ(TextsQuadres()[0], "There are more than 200 REL files in the directory c:\\t\\. Do you want to search "
                                 "for all files containing metadata for the layer c:\\t\\x.img?");

    // Yes: at most 15 listed, then "...".
    UsaGuio("quadre IDYES more than 200 REL\nquadre IDYES\n");
    // Two boxes come up: the first scripted answer fits the text about 200 files, the second
    // serves the choice of file. That is why the list is read from the last box.
    EXPECT_FALSE(DonaNomRELDeFitxerEx(Nom("x.img"), nullptr, 1, REL_TOTS_ELS_MULTIBANDA).empty());
    const std::string llista = TextsQuadres().back();
    size_t linies = 0;
    // The pattern includes "c:", so the closing "- ..." line isn't counted among the 15.
    for (size_t p = llista.find("\r\n     - c:"); p != std::string::npos; p = llista.find("\r\n     - c:", p + 1))
        ++linies;
    EXPECT_EQ(linies, 15u);
    EXPECT_NE(llista.find("\r\n     - ...\r\n\r\n"), std::string::npos);
}

TEST_F(ProvaNomsREL, DataFilesOfAREL)
{
    std::string ext;
    // Passed as a variable because the call may change it, as the numbered form does at the end.
    std::string rel = Nom("rodesA.rel");
    // Neither rodes.arc nor its REL is written in this test; the answer comes from the name, where
    // A stands for .arc.
    EXPECT_EQ(DonaFitxersDescritsPerREL(rel, ext, 0), std::vector<std::string>{Nom("rodes.arc")});
    EXPECT_EQ(ext, ".arc");
    Posa("b1.img", "");
    Posa("b2.img", "");
    PosaMultibanda("bandesI.rel", {"b1.img", "b2.img"});
    rel = Nom("bandesI.rel");
    EXPECT_EQ(DonaFitxersDescritsPerREL(rel, ext, 0), (std::vector<std::string>{Nom("b1.img"), Nom("b2.img")}));

    // The old form of a series: its images and their documentation.
    Posa("mapa1.img", "");
    // mapa3.img drops out because its documentation says UTM-30N where the first says UTM-31N, and
    // mapa.img because it has no number. The disagreement is shown as a warning and the other
    // images are still returned.
    Posa("mapa2.img", "");
    Posa("mapa3.img", "");
    Posa("mapa.img", "");
    Posa("mapa1.doc", "ref. system : UTM-31N\r\nref. units  : m\r\n");
    Posa("mapa2.doc", "ref. system : UTM-31N\r\nref. units  : m\r\n");
    Posa("mapa3.doc", "ref. system : UTM-30N\r\nref. units  : m\r\n");
    rel = Nom("mapaI.rel");
    EXPECT_EQ(DonaFitxersDescritsPerREL(rel, ext, FITXERS_REL_SERIE_ANTIGA | FITXERS_REL_AVISA_REFERENCIA),
              (std::vector<std::string>{Nom("mapa1.img"), Nom("mapa2.img")}));
    ASSERT_EQ(Quadres(), 1);
    EXPECT_EQ(TextsQuadres()[0], "Reference system inconsistence (UTM-31N and UTM-30N)\nbetween files "
                                 "c:\\t\\mapa1.doc\nand c:\\t\\mapa3.doc.\nIgnored.");
    // The numbered form names the series' REL afterwards.
    rel = Nom("mapa1I.rel");
    // Without the flag that asks for the warning, mapa3.img is left out all the same. The name
    // passed in, mapa1I.rel, is replaced by mapaI.rel.
    EXPECT_EQ(DonaFitxersDescritsPerREL(rel, ext, FITXERS_REL_SERIE_ANTIGA | FITXERS_REL_SERIE_NUMERADA),
              (std::vector<std::string>{Nom("mapa1.img"), Nom("mapa2.img")}));
    EXPECT_EQ(rel, Nom("mapaI.rel"));
}

TEST_F(ProvaNomsREL, KindsOfRELFiles)
{
    TaulaProva taula;
    taula.camps = {{"ID", 'N', 4}};
    Posa("t.dbf", taula.Bytes());
    Posa("rodes.arc", "");
    struct Cas {
        const char* nom;
        const char* text;  // null: no file
        int tipus;
    };
    // The name alone does not settle the kind. T.rel is written but has nothing before its suffix,
    // and counts as nonexistent. rodesA.rel is a layer because rodes.arc lies beside it, while
    // sensedadesA.rel has no such file and is no REL. imatgeI.rel and puntsX.rel are layers by
    // their sections, with no data file written for them.
    for (const Cas& cas : {
             Cas{"cap.rel", nullptr, TIPUS_REL_INEXISTENT},
             Cas{"T.rel", "[VERSIO]\r\nVers=4\r\n", TIPUS_REL_INEXISTENT},
             Cas{"t.dbf", "", TIPUS_REL_NO_REL},
             Cas{"serie.rel", "[DOCUMENT]\r\nTitolSerie=S\r\n", TIPUS_REL_SERIE},
             Cas{"serie6.rel", "[METADADES]\r\nhierarchyLevel=6\r\nhierarchyLevelName=##Serie##\r\n",
                 TIPUS_REL_SERIE},
             Cas{"t.rel", "[VERSIO]\r\nVers=4\r\n[TAULA_PRINCIPAL]\r\nTipusRelacio=RELACIO_N_N\r\n",
                 TIPUS_REL_NOMES_TAULA},
             Cas{"rodesA.rel", "[VERSIO]\r\nVers=4\r\n", TIPUS_REL_CAPA},
             Cas{"sensedadesA.rel", "[VERSIO]\r\nVers=4\r\n", TIPUS_REL_NO_REL},
             Cas{"imatgeI.rel", "[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=1\r\n", TIPUS_REL_CAPA},
             Cas{"puntsX.rel",
                 "[METADADES]\r\nhierarchyLevel=5\r\nhierarchyLevelName=##CapaFullPntDeTaula##\r\n",
                 TIPUS_REL_CAPA},
         }) {
        SCOPED_TRACE(cas.nom);
        // t.dbf must keep the table written above; putting its empty text there would spoil the
        // later checks that pair t.rel with it.
        if (cas.text && std::string(cas.nom) != "t.dbf")
            Posa(cas.nom, cas.text);
        // Set to a value that is no expected kind, so a call that failed to fill it would show.
        int tipus = -1;
        const int resultat = DonaTipusFitxerREL(Nom(cas.nom), tipus);
        EXPECT_EQ(tipus, cas.tipus);
        // The returned number only tells a layer from the rest; the other kinds are told apart by
        // the output argument.
        EXPECT_EQ(resultat, cas.tipus == TIPUS_REL_CAPA ? 1 : 0);
    }
    EXPECT_EQ(EsRELTaulaSenseAssociatRel(Nom("t.rel")), 1);
    EXPECT_EQ(EsRELDeFitxerTaula(Nom("t.rel"), Nom("t.dbf")), 1);
    EXPECT_EQ(EsRELDeFitxerTaula(Nom("t.rel"), Nom("u.dbf")), 0);
    // A points-from-table layer: T suffix and .pnt whatever its name.
    EXPECT_EQ(DonaSufixRELDeNomREL(Nom("puntsX.rel"), 1), "T.rel");
    EXPECT_EQ(DonaExtensioDeNomREL(Nom("puntsX.rel"), 1), ".pnt");
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaNomsREL, HierarchyLevels)
{
    uint8_t nivell = 9, nom = 9;
    Posa("h.rel", "[METADADES]\r\nhierarchyLevel=6\r\nhierarchyLevelName=##Serie##\r\n");
    EXPECT_EQ(DonaNivellJerarquicREL(Nom("h.rel"), &nivell, &nom), 0);
    // The level given back is not the number in the file: hierarchyLevel=6 comes out as 1.
    EXPECT_EQ(nivell, 1);
    EXPECT_EQ(nom, 4);
    // Leaving out the level's output is an error, but one without a box: the three texts checked
    // below belong to the other calls.
    EXPECT_EQ(DonaNivellJerarquicREL(Nom("h.rel"), nullptr, &nom), 1);
    Posa("h.rel", "[METADADES]\r\nhierarchyLevel=6\r\nhierarchyLevelName=##CapaFull##\r\n");
    EXPECT_EQ(DonaNivellJerarquicREL(Nom("h.rel"), &nivell, &nom), 1);
    // Two faults in one file. The level that isn't a number is reported, ignored and read as 0;
    // the unknown name then makes the call fail, which gives the last two boxes.
    Posa("h.rel", "[METADADES]\r\nhierarchyLevel=serie\r\nhierarchyLevelName=##Altre##\r\n");
    EXPECT_EQ(DonaNivellJerarquicREL(Nom("h.rel"), &nivell, &nom), 1);
    EXPECT_EQ(nivell, 0);
    EXPECT_EQ(TextsQuadres(),
              (std::vector<std::string>{
                  "The Hierarchical Level Name defined on metadata (Layer-sheet) is not allowed in this Hierarchical "
                  "Level (Series). Cannot continue.",
                  "Parameter \"hierarchyLevel\" in section [METADADES] from c:\\t\\h.rel file is wrong.\nIt will be "
                  "ignored.",
                  "The Hierarchical Level Name defined on metadata (##Altre##) is not recognized. Cannot continue."}));

    int es_capa = 9, te_pare = 9, tipus = 9;
    std::string pare;
    Posa("rodes.arc", "");
    Posa("rodesA.rel", "[METADADES]\r\nparentIdentifierFile1=c:\\t\\serie.rel\r\n");
    const std::string rel = Nom("rodesA.rel");
    DonaPareMetadadesREL(&rel, es_capa, te_pare, tipus, pare, 8);
    EXPECT_EQ(es_capa, 1);
    EXPECT_EQ(te_pare, 1);
    // The limit of 8 includes the terminator, so 7 characters of the path remain.
    EXPECT_EQ(pare, "c:\\t\\se");
    DonaPareMetadadesREL(nullptr, es_capa, te_pare, tipus, pare, 8);
    EXPECT_EQ(es_capa, 1);
}

TEST_F(ProvaNomsREL, Choosers)
{
    Posa("t.rel", "[VERSIO]\r\nVers=4\r\n[TAULA_PRINCIPAL]\r\nTipusRelacio=RELACIO_N_N\r\n");
    TaulaProva taula;
    taula.camps = {{"ID", 'N', 4}};
    Posa("t.dbf", taula.Bytes());
    Posa("xx.rel", "[VERSIO]\r\nVers=4\r\n");
    // The answers stand in the order in which the calls below use them. The second call takes two,
    // one for the file and one for the box that refuses xx.rel.
    UsaGuio("fitxer IDOK Open REL file\n text c:\\t\\t.rel\n"
            "fitxer IDOK Open REL file\n text c:\\t\\xx.rel\n"
            "quadre IDOK @41\n"
            "fitxer IDCANCEL\n"
            "fitxer IDOK Open DBF table\n text c:\\t\\t.dbf\n");
    std::string nom;
    EXPECT_EQ(DemanaFitxerRELExistent(nullptr, nom, 260, 0), TIPUS_REL_NOMES_TAULA);
    EXPECT_EQ(nom, "C:\\t\\t.rel");
    // A refused file gives the kind that means no REL and also clears the name left by the
    // previous call.
    EXPECT_EQ(DemanaFitxerRELExistent(nullptr, nom, 260, 0), TIPUS_REL_NO_REL);
    EXPECT_EQ(nom, "");
    EXPECT_EQ(DemanaFitxerREL(nullptr, 2, nullptr), "");
    EXPECT_EQ(DemanaTaulaDBF(nullptr, 1), "C:\\t\\t.dbf");
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"This program cannot consider C:\\t\\xx.rel as a valid file name."});
}

}  // namespace
