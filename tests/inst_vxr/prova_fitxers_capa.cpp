// The files a map or layer needs: the collectors over files read in place
// and through a package's path table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "comu/sistema_prova.h"
#include "general/jocarac.h"
#include "general/stb.h"
#include "inst_vxr/fitxers_capa.h"
#include "inst_vxr/referencies.h"
#include "inst_vxr/prova_camins_comu.h"
#include "plataforma/noms.h"

namespace {

// Tests write small files with Escriu under a Linux-style path, and run a collector on the same
// file under its program path from C(). They check the returned list, the result and the number of
// message boxes given by Quadres().
class ProvaFitxersCapa : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/inst_vx5.exe"), MANTENIR_MISSATGES_EN_MEMORIA), 0);
        UsaDefecte();
        UsaTranscripcio();
    }

    // Runs the general collector on one file and compares its result with the expected one, 0 for
    // success and 1 for failure. The names come back in the order they were collected, so a test
    // that compares whole vectors also checks the order.
    std::vector<std::string> Recull(const std::string& cami, uint32_t opcions = 0, int esperat = 0)
    {
        LlistaFitxersRelacionats llista;
        llista.Opcions = opcions;
        EXPECT_EQ(CercaFitxersRelacionats(llista, C(cami)), esperat) << Transcripcio();
        std::vector<std::string> noms;
        // Cuts the three characters of the drive prefix, as in "C:\", so expected names can be
        // written relative to the root.
        for (const std::string& c : llista.Camins)
            noms.push_back(c.substr(3));
        return noms;
    }

    // A point layer with its companions, found by name: roads.pnt leads to roadsT.dbf, roadsT.rel
    // and roads.dvt, and photo.jpg to photoJ.rel. The second row has an empty FOTO cell, which
    // must neither add a path nor be reported.
    void CapaPunts()
    {
        Escriu("d/roads.pnt", "PNT");
        Escriu("d/roadsT.dbf", TaulaDBFProva({{"ID", 4}, {"FOTO", 20}}, {{"1", "photo.jpg"}, {"2", ""}}));
        Escriu("d/roadsT.rel", RELAntic());
        Escriu("d/roads.dvt", "x");
        Escriu("d/photo.jpg", "JPG");
        Escriu("d/photoJ.rel", RELAntic());
    }
};

TEST_F(ProvaFitxersCapa, PointLayerCollectsTableCellsDescriptionAndDocumentationInOrder)
{
    CapaPunts();
    // The files named in the cells come straight after the table, with their own companions, and
    // before the REL and the documentation of the layer.
    EXPECT_EQ(Recull("d\\roads.pnt"), (std::vector<std::string>{"d\\roads.pnt", "d\\roadsT.dbf", "d\\photo.jpg",
                                                                  "d\\photoJ.rel", "d\\roadsT.rel", "d\\roads.dvt"}));
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaFitxersCapa, MissingDocumentationIsReportedAndFailsTheCollector)
{
    CapaPunts();
    // Only the documentation is taken away, so the failure and the single box can have no other
    // cause.
    std::filesystem::remove(L("d/roads.dvt"));
    Recull("d\\roads.pnt", 0, 1);
    const std::vector<std::string> textos = TextsQuadres();
    // This has to be an ASSERT, because the next line indexes the first text.
    ASSERT_EQ(textos.size(), 1u);
    EXPECT_NE(textos[0].find("roads.dvt"), std::string::npos);
}

TEST_F(ProvaFitxersCapa, HyperlinkFieldsByRELVersion)
{
    // 4.1: every character field; 4.2: only fields marked EsHipervincle=1.
    struct Cas {
        int subversio;
        std::vector<std::string> esperat;
    };
    // The same files are written on both passes and only the subversion changes. a.htm exists both
    // times, so its absence under 4.2 comes from the missing mark on field A and not from a
    // missing file. No .dvt is written here, yet the result is still 0, unlike the layer with an
    // old REL.
    for (const Cas& cas : {Cas{1, {"d\\p.pnt", "d\\pT.dbf", "d\\a.htm", "d\\b.htm", "d\\pT.rel"}},
                           Cas{2, {"d\\p.pnt", "d\\pT.dbf", "d\\b.htm", "d\\pT.rel"}}}) {
        Escriu("d/p.pnt", "PNT");
        Escriu("d/pT.dbf", TaulaDBFProva({{"A", 10}, {"B", 10}}, {{"a.htm", "b.htm"}}));
        Escriu("d/pT.rel", REL4(cas.subversio, "[METADADES]\r\n[TAULA_PRINCIPAL:B]\r\nEsHipervincle=1\r\n") +
                               "[VERSIO]\r\nVersMetaDades=4\r\n");
        Escriu("d/a.htm", "<html></html>");
        Escriu("d/b.htm", "<html></html>");
        EXPECT_EQ(Recull("d\\p.pnt"), cas.esperat) << "4." << cas.subversio;
    }
}

// Fitxer3 stands for the numbered layer keys and brings a.doc from beside the image. In the symbol
// table only FI_ICONA is followed: x.bmp exists but is named in ALTRE, so it must stay out. The
// list follows the order of the keys in the map.
TEST_F(ProvaFitxersCapa, MapKeysAutomaticPaletteNumberedFileAndSymbolTable)
{
    Escriu("m/map.vxm",
           "[VECTOR_1]\r\nPaleta=<Automatic>\r\nFitxer3=a.img\r\nTaulaSimbols=symbols.dbf\r\n"
           "Color_Paleta=p.pal\r\n");
    Escriu("m/a.img", "IMG");
    Escriu("m/a.doc", "doc");
    Escriu("m/symbols.dbf", TaulaDBFProva({{"FI_ICONA", 12}, {"ALTRE", 12}}, {{"icon.bmp", "x.bmp"}}));
    Escriu("m/icon.bmp", "BM");
    Escriu("m/x.bmp", "BM");
    Escriu("m/p.pal", "0 0 0 0");
    EXPECT_EQ(Recull("m\\map.vxm"), (std::vector<std::string>{"m\\map.vxm", "m\\a.img", "m\\a.doc", "m\\symbols.dbf",
                                                               "m\\icon.bmp", "m\\p.pal"}));
    // Only the legend, palettes and symbols with 0x200.
    EXPECT_EQ(Recull("m\\map.vxm", RELACIONATS_MAPA_NOMES_AUXILIARS),
              (std::vector<std::string>{"m\\symbols.dbf", "m\\icon.bmp", "m\\p.pal"}));
}

// An old REL, read by keys and as text: "<Automatic>" names no file after
// "Paleta=", "TaulaSimbols=" or "FitxerSimbol=" (nothing reported missing).
TEST_F(ProvaFitxersCapa, OldRELAsTextAutomaticNamesNoFile)
{
    Escriu("o/o.pnt", "PNT");
    Escriu("o/oT.dbf", TaulaDBFProva({{"ID", 4}}, {{"1"}}));
    // The real palette comes after the automatic values and in another section, so finding b.pal
    // shows that reading goes on past them.
    Escriu("o/oT.rel", RELAntic() + "[ESTIL]\r\nPaleta=<Automatic>\r\nTaulaSimbols=<Automatic>\r\n"
                                      "FitxerSimbol=<Automatic>\r\n[ALTRE]\r\nPaleta=b.pal\r\n");
    // Without this file the collector would report missing documentation and return 1, as a layer
    // with an old REL does.
    Escriu("o/o.dvt", "x");
    Escriu("o/b.pal", "0 0 0 0");
    const std::vector<std::string> r = Recull("o\\o.pnt");
    EXPECT_NE(std::find(r.begin(), r.end(), "o\\b.pal"), r.end()) << Transcripcio();
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
}

TEST_F(ProvaFitxersCapa, HtmlLinksAnchorsCommentsAndOtherSchemes)
{
    Escriu("h/index.htm",
           "<HTML><A HREF=\"page.htm#top\">x</A> <a href=\"mailto:a@b.c\">m</a> <a href=\"#here\">h</a>\r\n"
           "<!-- <a href=\"hidden.htm\"> -->\r\n<img\r\n src=pic.gif> <a href=\"https://x.org/a.htm\">w</a>\r\n"
           "<a href=\"javascript:go()\">j</a> <body background=\"file://back.jpg\">\r\n");
    // This page links back to the first one, so the collector must notice files already listed, or
    // it would go round without end.
    Escriu("h/page.htm", "<a href=\"index.htm\">back</a>");
    Escriu("h/pic.gif", "GIF");
    Escriu("h/hidden.htm", "");
    Escriu("h/back.jpg", "J");
    Escriu("h/backJ.rel", RELAntic());
    EXPECT_EQ(Recull("h\\index.htm"), (std::vector<std::string>{"h\\index.htm", "h\\page.htm", "h\\pic.gif",
                                                                 "h\\back.jpg", "h\\backJ.rel"}));
}

TEST_F(ProvaFitxersCapa, ASecondReferenceInAnyCaseAddsNothing)
{
    LlistaFitxersRelacionats llista;
    // Both spellings name one file, since letter case and the kind of slash do not count. Adding
    // it again returns 0 like the first time, so a repeat is not an error.
    EXPECT_EQ(AfegeixALlistaFitxersRelacionats(llista, "C:\\a\\Roads.PNT"), 0);
    EXPECT_EQ(AfegeixALlistaFitxersRelacionats(llista, "c:/A/roads.pnt"), 0);
    EXPECT_EQ(llista.Camins.size(), 1u);
    EXPECT_EQ(EsALlistaFitxersRelacionats(llista, "C:\\A\\ROADS.pnt"), 1);
}

// Both passes use the same table, cell and level code, and only the level name differs.
// "##Serie##" leads to the file named in field F, and "##Full##" does not.
TEST_F(ProvaFitxersCapa, SeriesLevelNameDecidesWhetherTablesAreRead)
{
    for (const std::string nom : {"##Serie##", "##Full##"}) {
        Escriu("s/sT.rel", REL4(2, "[METADADES]\r\nhierarchyLevel=006\r\nhierarchyLevelName=" + nom +
                                       "\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=sT.dbf\r\n"
                                       "[TAULA_PRINCIPAL:F]\r\nEsHipervincle=1\r\n"));
        Escriu("s/sT.dbf", TaulaDBFProva({{"F", 10}}, {{"f.htm"}}));
        Escriu("s/f.htm", "");
        const std::vector<std::string> llista = Recull("s\\sT.rel");
        const bool amb_camps = std::find(llista.begin(), llista.end(), "s\\f.htm") != llista.end();
        EXPECT_EQ(amb_camps, nom == "##Serie##") << nom;
    }
}

TEST_F(ProvaFitxersCapa, PathTableTranslatesStoredPathsBlindToCaseAndSeparators)
{
    TaulaCamins taula;
    CapcaleraPaquetVXZ paquet;
    // The entries are deliberately out of alphabetical order, so the lookups cannot depend on the
    // order in which the package lists them.
    for (const auto& [desat, sortida] : std::vector<std::pair<std::string, std::string>>{
             {"data\\b.pnt", "D:\\m\\data\\b.pnt"}, {"A.vxm", "D:\\m\\A.vxm"}, {"data\\a.pnt", "D:\\m\\data\\a.pnt"}}) {
        EntradaPaquetVXZ e;
        e.CamiDesat = desat;
        e.CamiSortida = sortida;
        paquet.Entrades.push_back(e);
    }
    taula = CreaTaulaCamins(paquet);
    EXPECT_EQ(TradueixCamiDesat("DATA/B.PNT", &taula), "D:\\m\\data\\b.pnt");
    EXPECT_EQ(TradueixCamiDesat("a.vxm", &taula), "D:\\m\\A.vxm");
    // An unknown path comes back unchanged from the translation, so a caller who must know whether
    // it was found needs CercaCamiDesat, which then yields nothing.
    EXPECT_EQ(TradueixCamiDesat("other.pnt", &taula), "other.pnt");
    EXPECT_FALSE(CercaCamiDesat("other.pnt", &taula));
    // The way back, from output path to stored path, is just as blind to case and slashes, and
    // returns the spelling kept in the package.
    EXPECT_EQ(CercaCamiDesatDeSortida("d:/M/data/A.pnt", &taula), "data\\a.pnt");
}

TEST_F(ProvaFitxersCapa, PathHelpersTable)
{
    struct Cas {
        std::string referencia, referent, esperat;
        int resultat;
    };
    // Quotes, blanks and line ends are trimmed, and a relative name is joined to the folder of the
    // referring file: "..\x.img" from C:\m\sub gives C:\m\x.img. A leading "*" or "?" is dropped;
    // after "?" the path stays relative. A blank, a web address and a %DATA% path return 1. The
    // 300-letter name must come through uncut.
    for (const Cas& c : std::vector<Cas>{
             {"  \"data\\x.img\"\r\n", "C:\\m\\map.vxm", "C:\\m\\data\\x.img", 0},
             {"*C:\\old\\x.img", "C:\\m\\map.vxm", "C:\\old\\x.img", 0},
             {"?..\\x.img", "C:\\m\\map.vxm", "..\\x.img", 0},
             {"..\\x.img", "C:\\m\\sub\\map.vxm", "C:\\m\\x.img", 0},
             {"   ", "C:\\m\\map.vxm", "", 1},
             {"http://x.org/a.img", "C:\\m\\map.vxm", "", 1},
             {"%DATA%\\a.img", "C:\\m\\map.vxm", "", 1},
             {std::string(300, 'a') + ".img", "C:\\m\\map.vxm", "C:\\m\\" + std::string(300, 'a') + ".img", 0},
         }) {
        std::string r = c.referencia;
        EXPECT_EQ(CompletaCamiRelacionat(r, c.referent), c.resultat) << c.referencia;
        // The path is compared only on success, so the empty expected values of the refused cases
        // say nothing about what is left in the string.
        if (c.resultat == 0) {
            EXPECT_EQ(r, c.esperat) << c.referencia;
        }
    }
    // The suffix is cut when it follows the given extension. When the suffix holds a dot itself,
    // as in "#a.b", the text is left whole.
    EXPECT_EQ(TreuSufixCamiSegonsExtensio("page.htm#top", "htm"), "page.htm");
    EXPECT_EQ(TreuSufixCamiSegonsExtensio("dir.v2/page.htm#a.b", "htm"), "dir.v2/page.htm#a.b");
    EXPECT_EQ(TreuSufixCamiSegonsExtensio("/R3 t.dbf", "dbf"), "t.dbf");
    // Only the first 7 characters are compared, exactly the length of "C:\Data", so the "\x" that
    // follows in the second path does not count.
    EXPECT_EQ(ComparaCaminsSenseMajuscules("C:\\Data", "c:/data\\x", 7), 0);
    // Blanks and tabs may come before the mark, but no other text.
    EXPECT_EQ(EsValorAutomatic(" \t<Automatic>"), 1);
    EXPECT_EQ(EsValorAutomatic("x<Automatic>"), 0);
}

TEST_F(ProvaFitxersCapa, ReferenceKeysOfMapAndRELLines)
{
    struct Cas {
        std::string linia, clau;
        bool capa;
    };
    // An empty key in the table means that the line is no reference. Digits may follow "Fitxer",
    // as in Fitxer12, but eleven of them or a letter such as X are refused. The names include the
    // equals sign, and Capa is true for the layer files but not for palettes or series.
    for (const Cas& c : std::vector<Cas>{{"Fitxer=a.img", "Fitxer=", true},
                                         {"FitxerG=g.img", "FitxerG=", true},
                                         {"Fitxer12=x.pnt", "Fitxer12=", true},
                                         {"Fitxer12345678901=x.pnt", "", false},
                                         {"FitxerX=x", "", false},
                                         {"Paleta=<Automatic>", "", false},
                                         {"ColorTrames_Paleta=p.pal", "ColorTrames_Paleta=", false},
                                         {"SerieColorTextVisuLlegenda=s.rel", "SerieColorTextVisuLlegenda=", false},
                                         {"NomFitxer=x.dbf", "", false}}) {
        const auto clau = DonaClauReferenciaMapa(c.linia);
        EXPECT_EQ(clau ? clau->Nom : "", c.clau) << c.linia;
        if (clau) {
            EXPECT_EQ(clau->Capa, c.capa) << c.linia;
        }
    }
    EXPECT_EQ(DonaClauReferenciaREL("parentIdentifierFile1=p.rel")->Nom, "parentIdentifierFile1=");
    // The two key sets differ: "NomFitxer=" counts in a REL but not in a map, and "Fitxer=" the
    // other way round.
    EXPECT_EQ(DonaClauReferenciaREL("NomFitxer=x.dbf")->Nom, "NomFitxer=");
    EXPECT_FALSE(DonaClauReferenciaREL("Fitxer=x.dbf"));
}

TEST_F(ProvaFitxersCapa, DvaFormatCheck)
{
    // Both files declare two entries. The bad one has a different label where "Ciclat 2" should
    // stand, and gives 1, while a file that cannot be found gives -1, so callers can tell the two
    // apart.
    Escriu("f/good.dva", "Nr Ciclats  : 2\r\nCiclat 1    : a\r\nCiclat 2    : b\r\n");
    Escriu("f/bad.dva", "Nr Ciclats  : 2\r\nCiclat 1    : a\r\ncomment     : x\r\n");
    EXPECT_EQ(ComprovaFormatFitxerDVA(C("f\\good.dva")), 0);
    EXPECT_EQ(ComprovaFormatFitxerDVA(C("f\\bad.dva")), 1);
    EXPECT_EQ(ComprovaFormatFitxerDVA(C("f\\none.dva")), -1);
    EXPECT_EQ(Quadres(), 2);
}

TEST_F(ProvaFitxersCapa, BadDBFHeaderIsReportedNotRead)
{
    std::string t = TaulaDBFProva({{"A", 10}}, {{"x.htm"}});
    // Byte 8 is the low byte of the header length. One field needs 32 + 32 + 1 = 65 bytes, and 40
    // does not fit the rule for any number of fields.
    t[8] = 40;  // header length not 32n + 1
    Escriu("b/t.dbf", t);
    LlistaFitxersRelacionats llista;
    // The null path table means that the files are read in place. The result must be a failure
    // with at least one box; the exact number is left open.
    EXPECT_EQ(CercaFitxersRelacionatsDBF(llista, C("b\\t.dbf"), nullptr), 1);
    EXPECT_GE(Quadres(), 1);
}

// A table whose language byte is 0 names its files in the code page of the
// .cpg beside it.
TEST_F(ProvaFitxersCapa, TableCellsInTheCodePageOfTheCpg)
{
    const std::string foto = "fot\xF2.jpg";  // in the program's code page
    // On disk the name is in UTF-8, where this letter takes two bytes, while the program's code
    // page uses the single byte F2.
    Escriu("d/fot\xC3\xB2.jpg", "JPG");
    Escriu("d/fot\xC3\xB2J.rel", RELAntic());
    for (const std::string cpg : {"1252", "UTF-8", "OEM 850"}) {
        SCOPED_TRACE(cpg);
        // The cell is written in the code page that the .cpg declares on this pass: unchanged for
        // 1252, converted for the other two.
        std::string cella = foto;
        if (cpg == "UTF-8")
            cella = Cp1252AUtf8(foto);
        else if (cpg == "OEM 850")
            ConverteixANSIaOEM(cella);
        Escriu("d/roads.pnt", "PNT");
        // The final 0 is the language byte, which leaves the .cpg as the only hint about the
        // encoding.
        Escriu("d/roadsT.dbf", TaulaDBFProva({{"ID", 4}, {"FOTO", 20}}, {{"1", cella}}, 0));
        Escriu("d/roadsT.cpg", cpg);
        Escriu("d/roadsT.rel", RELAntic());
        Escriu("d/roads.dvt", "x");
        // The same list is expected on all three passes: whatever the table used, the path comes
        // back in the program's code page, and the companion of the photo is found from it.
        EXPECT_EQ(Recull("d\\roads.pnt"), (std::vector<std::string>{"d\\roads.pnt", "d\\roadsT.dbf", "d\\" + foto,
                                                                      "d\\fot\xF2J.rel", "d\\roadsT.rel",
                                                                      "d\\roads.dvt"}));
    }
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
}

}  // namespace
