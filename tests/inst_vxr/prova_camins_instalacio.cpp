// End to end: a map package made by the packer with its references marked,
// installed by the program unattended; every reference inside the installed
// map, RELs, tables, documentation and page names where its file now lies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "comu/eines_prova.h"
#include "inst_vxr/prova_camins_comu.h"
#include "inst_vxr/prova_instalador_comu.h"

namespace {

class ProvaCaminsInstalacio : public ProvaInstalador {
protected:
    void TearDown() override
    {
        unsetenv("DATA");
        ProvaInstalador::TearDown();
    }

    // A file of the packed folder.
    void Font(const std::string& relatiu, const std::string& contingut) const
    {
        const fs::path cami = DirectoriProva() / "src" / relatiu;
        fs::create_directories(cami.parent_path());
        std::ofstream(cami, std::ios::binary) << contingut;
    }

    static std::string Z(const fs::path& cami) { return NomLinuxAPrograma(cami.string()); }
};

TEST_F(ProvaCaminsInstalacio, MapPackageReferencesFollowTheFilesToTheirNewPlaces)
{
    REQUEREIX_PROGRAMA();
    const fs::path prova = DirectoriProva();
    // Files outside the package, under two folder variables: where the
    // packer found them, and where the installing machine keeps them.
    for (const char* c : {"env_font", "par_font", "env_instal", "par_instal"})
        fs::create_directories(prova / c);
    for (const char* c : {"env_font/x.img", "par_font/y.img", "env_instal/x.img", "par_instal/y.img"})
        std::ofstream(prova / c) << "IMG";

    Font("INST_VX3.000", "");
    Font("city.vxm", "[DOCUMENT]\r\nTitol=City\r\n[VECTOR_1]\r\nFitxer=data\\roads.pnt\r\n"
                     "[VECTOR_2]\r\nFitxer=data\\lakes.pol\r\nColor_Paleta=<Automatic>\r\n"
                     "[VECTOR_3]\r\nFitxer=?data\\wells.pnt\r\n"
                     "[RASTER_1]\r\nFitxer=..\\env_font\\x.img\r\nFitxer2=" +
                         Z(prova / "par_font" / "y.img") + "\r\n");
    // A point layer whose old-form table names a photo, a page with an
    // anchor and a file under a variable.
    Font("data/roads.pnt", "PNT");
    Font("data/roadsT.dbf", TaulaDBFProva({{"ID", 3}, {"FOTO", 12}, {"DOC", 20}, {"RASTER", 20}},
                                          {{"1", "photo.jpg", "..\\doc\\info.htm#sec", "..\\..\\env_font\\x.img"},
                                           {"2", "", "nothing", ""}}));
    Font("data/roadsT.rel", RELAntic());
    Font("data/roads.dvt", "doc");
    Font("data/photo.jpg", "JPG");
    Font("data/photoJ.rel", RELAntic());
    Font("data/wells.pnt", "PNT");
    Font("data/wellsT.dbf", TaulaDBFProva({{"ID", 3}}, {{"1"}}));
    Font("data/wellsT.rel", RELAntic());
    Font("data/wells.dvt", "doc");
    // A polygon layer with a version-4 description joining a table of links,
    // its arcs and nodes, and a list of cycled polygons one of which is gone.
    Font("data/lakes.pol", "POL");
    Font("data/lakesP.dbf", TaulaDBFProva({{"ID", 3}, {"NOTA", 20}}, {{"1", "not a link.htm"}}));
    Font("data/lakesP.rel", REL4(2, "[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n[TAULA_NOMS]\r\nNomFitxer=names.dbf\r\n"
                                    "[TAULA_NOMS:WEB]\r\nEsHipervincle=1\r\n"));
    Font("data/names.dbf", TaulaDBFProva({{"WEB", 20}}, {{"..\\doc\\info.htm"}}));
    Font("data/lakes.dvp", "ARC source  : lakes\r\n");
    Font("data/lakes.arc", "ARC");
    Font("data/lakesA.dbf", TaulaDBFProva({{"ID", 3}}, {{"1"}}));
    Font("data/lakesA.rel", RELAntic());
    Font("data/lakes.dva", "Nr Ciclats  : 2\r\nCiclat 1    : lakes\r\nCiclat 2    : gone\r\n");
    Font("data/lakes.nod", "NOD");
    Font("data/lakesN.dbf", TaulaDBFProva({{"ID", 3}}, {{"1"}}));
    Font("data/lakesN.rel", RELAntic());
    Font("data/lakes.dvn", "doc");
    Font("doc/info.htm", "<HTML><A HREF=\"page2.htm#top\">p</A> <img src=\"../data/photo.jpg\">\n"
                         "<a href=\"http://example.org/x.htm\">w</a></HTML>\n");
    Font("doc/page2.htm", "<a name=\"top\"></a>\n");

    fs::create_directories(L("font"));
    const ResultatOrdre paquet = ExecutaOrdre(
        {DirectoriBinaris() + "/empaqueta_vxz", "--versio=2.0", "--tipus=1", "--marca", "--arrel=city.vxm",
         "--data=20000101000000", "--variable=DATA|Data|" + Z(prova / "env_font"),
         "--variable=BASE|Base|" + Z(prova / "par_font"), L("font/city.vxz").string(), (prova / "src").string()});
    ASSERT_EQ(paquet.codi, 0);

    // DATA from the environment; BASE from the user's parameter file.
    setenv("DATA", (prova / "env_instal").c_str(), 1);
    Escriu("Desti\\Orvalis.par", "[Orvalis]\r\nVersio=4\r\n[VARIABLES_PATH]\r\nBASE=" + Z(prova / "par_instal") + "\r\n");
    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Desti", "c:\\font\\city.vxz"});
    ASSERT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    for (const std::string& linia : r.resum)
        EXPECT_EQ(linia.rfind("quadre", 0) == 0 && linia.find("Cannot open") != std::string::npos, false) << linia;

    const std::string P = "c:\\Desti";  // as the command line gives it
    EXPECT_EQ(Llegeix("Desti\\city.vxm"),
              "[DOCUMENT]\r\nTitol=City\r\n[VECTOR_1]\r\nFitxer=data\\roads.pnt\r\n"
              "[VECTOR_2]\r\nFitxer=data\\lakes.pol\r\nColor_Paleta=<Automatic>\r\n"
              "[VECTOR_3]\r\nFitxer=" + P + "\\data\\wells.pnt\r\n"
              "[RASTER_1]\r\nFitxer=" + Z(prova / "env_instal" / "x.img") + "\r\nFitxer2=" +
                  Z(prova / "par_instal" / "y.img") + "\r\n");
    const std::string rel = Llegeix("Desti\\data\\lakesP.rel");
    EXPECT_NE(rel.find("NomFitxer=names.dbf\r\n"), std::string::npos) << rel;
    EXPECT_EQ(Llegeix("Desti\\data\\lakes.dvp"), "ARC source  : lakes.arc\r\n");
    EXPECT_EQ(Llegeix("Desti\\data\\lakes.dva"), "Nr Ciclats  : 1\r\nCiclat 1    : lakes\r\n");
    EXPECT_EQ(Llegeix("Desti\\doc\\info.htm"),
              "<HTML><a href=\"page2.htm#top\">p</A> <img src=\"../data/photo.jpg\">\r\n"
              "<a href=\"http://example.org/x.htm\">w</a></HTML>\r\n");
    EXPECT_FALSE(Existeix("Desti\\INST_VX3.000"));

    // The widened table, read by two outside readers with every record whole.
    const std::string x = Z(prova / "env_instal" / "x.img");
    const std::string dbf = L("Desti\\data\\roadsT.dbf").string();
    REQUEREIX(TeEina(PYTHON_SISTEMA) && ExecutaPython({"-c", "import dbfread"}).has_value(),
              "python3-dbfread is missing");
    const std::optional<std::string> python = ExecutaPython(
        {"-c",
         "import sys, dbfread\n"
         "t = dbfread.DBF(sys.argv[1], encoding='cp1252')\n"
         "print(len(t), ' '.join('%s:%d' % (f.name, f.length) for f in t.fields))\n"
         "for r in t: print('|'.join(r.values()))\n",
         dbf});
    ASSERT_TRUE(python);
    EXPECT_EQ(*python, "2 ID:3 FOTO:15 DOC:20 RASTER:" + std::to_string(x.size()) + "\n1|photo.jpg|..\\doc\\info.htm#sec|" +
                           x + "\n2||nothing|\n");
    REQUEREIX_EINA("dbfdump");
    const std::optional<std::string> dump = ::Executa(std::vector<std::string>{"dbfdump", dbf});
    ASSERT_TRUE(dump);
    EXPECT_NE(dump->find(x), std::string::npos) << *dump;
    EXPECT_NE(dump->find("photo.jpg"), std::string::npos) << *dump;
    EXPECT_NE(dump->find("nothing"), std::string::npos) << *dump;
}

}  // namespace
