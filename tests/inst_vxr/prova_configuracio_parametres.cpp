// The parameter file through one run: back-up, merge or restore, and the
// copies a network client takes from its server.
#include <optional>
#include <tuple>

#include "general/ini_util.h"
#include "general/fitxers.h"
#include "prova_configuracio_comu.h"

namespace {

using Clau = std::tuple<std::string, std::string, std::string>;  // section, key, value

struct CasFusio {
    const char* nom;
    std::optional<std::string> antic;  // none: no old file
    std::string nou;
    std::vector<Clau> esperades;             // "<absent>" for a key that must not be there
    std::vector<std::string> seccions;       // the new file's sections afterwards
    std::vector<std::string> fragments;      // texts the new file must still hold
};

}  // namespace

TEST_F(ProvaConfiguracio, MergeAddsOnlyWhatTheNewFileLacks)
{
    const std::vector<CasFusio> casos = {
        {"keys only in the old file and sections only in the old file",
         "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n", "[A]\r\nx=9\r\n",
         {{"A", "x", "9"}, {"A", "y", "2"}, {"B", "z", "3"}}, {"A", "B"}, {}},
        {"section names differing in case are one section",
         "[menus]\r\nMenuInicial=3\r\nExtra=e\r\n", "[MENUS]\r\nmenuinicial=0\r\n",
         {{"MENUS", "MenuInicial", "0"}, {"MENUS", "Extra", "e"}}, {"MENUS"}, {}},
        {"comments of the new file stay, commented keys of the old are no keys",
         "; old header\r\n[A]\r\n;w=5\r\nx=1\r\n", "; new header\r\n[A]\r\n; keep me\r\ny=2\r\n",
         {{"A", "x", "1"}, {"A", "y", "2"}, {"A", ";w", "<absent>"}}, {"A"},
         {"; new header", "; keep me"}},
        {"empty values count as present in either file",
         "[A]\r\ne=\r\nf=old\r\n", "[A]\r\nf=\r\n", {{"A", "e", ""}, {"A", "f", ""}}, {"A"}, {}},
        {"values keep their blanks and accents",
         "[A]\r\nq=\"  a b  \"\r\nn=M\xE0pes\r\n", "[A]\r\n",
         {{"A", "q", "  a b  "}, {"A", "n", "M\xE0pes"}}, {"A"}, {}},
        {"no old file leaves the new one as it was", std::nullopt, "[A]\r\nx=9\r\n",
         {{"A", "x", "9"}}, {"A"}, {"[A]\r\nx=9\r\n"}},
    };
    for (const CasFusio& c : casos) {
        SCOPED_TRACE(c.nom);
        std::filesystem::remove_all(L("cfg"));
        if (c.antic)
            Escriu("cfg\\Orvalis.PAK", *c.antic);
        Escriu("cfg\\Orvalis.par", c.nou);
        const std::string antic = Llegeix("cfg\\Orvalis.PAK");

        EXPECT_EQ(FusionaClausParametresAntics(C("cfg\\Orvalis.PAK"), C("cfg\\Orvalis.par")), 0);

        ReiniciaCauINI();  // what follows is read from disk
        for (const auto& [seccio, clau, valor] : c.esperades)
            EXPECT_EQ(Valor("cfg\\Orvalis.par", seccio, clau), valor) << seccio << "/" << clau;
        EXPECT_EQ(DonaLlistaSeccionsINI(C("cfg\\Orvalis.par")), c.seccions);
        const std::string text = Llegeix("cfg\\Orvalis.par");
        for (const std::string& f : c.fragments)
            EXPECT_NE(text.find(f), std::string::npos) << f << " in\n" << text;
        EXPECT_EQ(Llegeix("cfg\\Orvalis.PAK"), antic) << "the old file is only read";
    }
}

namespace {

enum class Final { fusio, fi_abans_fusio };

struct CasCicle {
    const char* nom;
    bool antic;       // an Orvalis.par before the run
    bool paquet;      // a package brings a new Orvalis.par
    int opcio;        // OpcioConfiguracio
    Final final;
    std::string par;  // Orvalis.par afterwards ("" none)
    std::string pak;  // Orvalis.PAK afterwards ("" none)
};

const std::string ANTIC = "[Orvalis]\r\nUsuari=u\r\nImgDir=Mapes\r\n";
const std::string NOU = "[Orvalis]\r\nImgDir=Nou\r\nVersio=5\r\n";

}  // namespace

TEST_F(ProvaConfiguracio, ParameterFileThroughARun)
{
    const std::vector<CasCicle> casos = {
        {"merged into the package's new file, back-up kept", true, true, 1, Final::fusio, "merged", ANTIC},
        {"merged with questions the same way", true, true, 2, Final::fusio, "merged", ANTIC},
        // Option 0 carries no configuration over: nothing is lost either.
        {"option 0: the new file stays as it came, the old one under the back-up name", true, true, 0,
         Final::fusio, NOU, ANTIC},
        {"no new file: the back-up takes its name again", true, false, 1, Final::fusio, ANTIC, ""},
        {"no new file, option 0", true, false, 0, Final::fusio, ANTIC, ""},
        {"no old file: the new one stays", false, true, 1, Final::fusio, NOU, ""},
        {"a run that ends puts the old file back over the new one", true, true, 1, Final::fi_abans_fusio, ANTIC,
         ""},
        {"a run that ends before extraction", true, false, 1, Final::fi_abans_fusio, ANTIC, ""},
        {"a run that ends with nothing set aside", false, true, 1, Final::fi_abans_fusio, NOU, ""},
    };
    for (const CasCicle& c : casos) {
        SCOPED_TRACE(c.nom);
        std::filesystem::remove_all(L("Orvalis"));
        std::filesystem::create_directories(L("Orvalis"));
        if (c.antic)
            Escriu("Orvalis\\Orvalis.par", ANTIC);

        EXPECT_EQ(DesaCopiaParametres(C("Orvalis")), 0);
        EXPECT_FALSE(Existeix("Orvalis\\Orvalis.par")) << "set aside before extraction";
        EXPECT_EQ(Existeix("Orvalis\\Orvalis.PAK"), c.antic);
        if (c.paquet)
            Escriu("Orvalis\\Orvalis.par", NOU);

        if (c.final == Final::fusio) {
            EXPECT_EQ(FusionaParametres(C("Orvalis"), c.opcio), 0);
        }
        EXPECT_EQ(RestauraCopiaParametres(), 0);  // what command 104 calls: nothing after a merge

        ReiniciaCauINI();
        if (c.par == "merged") {
            EXPECT_EQ(Valor("Orvalis\\Orvalis.par", "Orvalis", "ImgDir"), "Nou");
            EXPECT_EQ(Valor("Orvalis\\Orvalis.par", "Orvalis", "Versio"), "5");
            EXPECT_EQ(Valor("Orvalis\\Orvalis.par", "Orvalis", "Usuari"), "u");
        } else if (c.par.empty()) {
            EXPECT_FALSE(Existeix("Orvalis\\Orvalis.par"));
        } else {
            EXPECT_EQ(Llegeix("Orvalis\\Orvalis.par"), c.par);
        }
        if (c.pak.empty()) {
            EXPECT_FALSE(Existeix("Orvalis\\Orvalis.PAK"));
        } else {
            EXPECT_EQ(Llegeix("Orvalis\\Orvalis.PAK"), c.pak);
        }
        ReiniciaConfiguracio();
    }
}

TEST_F(ProvaConfiguracio, BackUpHoldsCachedChangesAndReplacesAnOlderOne)
{
    // An older back-up that was merged back (all its keys are in the file).
    Escriu("Orvalis\\Orvalis.par", ANTIC);
    Escriu("Orvalis\\Orvalis.PAK", "[Orvalis]\r\nUsuari=vell\r\n");
    ASSERT_EQ(PosaAtributsFitxer(C("Orvalis\\Orvalis.PAK"), ATRIBUT_NOMES_LECTURA), 0);
    ASSERT_EQ(EscriuCadenaINI("Orvalis", "Canvi", "encara a la cau", C("Orvalis\\Orvalis.par")), 1);

    EXPECT_EQ(DesaCopiaParametres(C("Orvalis")), 0);

    ReiniciaCauINI();
    EXPECT_FALSE(Existeix("Orvalis\\Orvalis.par"));
    EXPECT_EQ(Valor("Orvalis\\Orvalis.PAK", "Orvalis", "Canvi"), "encara a la cau");
    EXPECT_EQ(Valor("Orvalis\\Orvalis.PAK", "Orvalis", "Usuari"), "u");
    EXPECT_FALSE(Existeix("Orvalis\\Orvalis.P01"));
}

// A back-up that was never merged back (a key the file lacks) is not
// overwritten: it is kept under the next free name and the user is told.
TEST_F(ProvaConfiguracio, AnUnmergedBackUpIsKeptUnderADistinctName)
{
    Escriu("Orvalis\\Orvalis.par", ANTIC);
    Escriu("Orvalis\\Orvalis.PAK", "[Orvalis]\r\nDeFaTemps=1\r\n");
    Escriu("Orvalis\\Orvalis.P01", "ocupat");
    UsaGuio("quadre IDOK Orvalis.P02\n");

    EXPECT_EQ(DesaCopiaParametres(C("Orvalis")), 0);

    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.P01"), "ocupat");
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.P02"), "[Orvalis]\r\nDeFaTemps=1\r\n");
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.PAK"), ANTIC);
    EXPECT_FALSE(Existeix("Orvalis\\Orvalis.par"));
}

TEST_F(ProvaConfiguracio, ReadOnlyFilesAreLeftAlone)
{
    // A parameter file that cannot be written is not set aside.
    Escriu("Orvalis\\Orvalis.par", ANTIC);
    ASSERT_EQ(PosaAtributsFitxer(C("Orvalis\\Orvalis.par"), ATRIBUT_NOMES_LECTURA), 0);
    EXPECT_EQ(DesaCopiaParametres(C("Orvalis")), 0);
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.par"), ANTIC);
    EXPECT_FALSE(Existeix("Orvalis\\Orvalis.PAK"));
    EXPECT_EQ(RestauraCopiaParametres(), 0);
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.par"), ANTIC);

    // A read-only new file is not merged, and the back-up does not replace it.
    std::filesystem::remove_all(L("Orvalis"));
    Escriu("Orvalis\\Orvalis.par", ANTIC);
    EXPECT_EQ(DesaCopiaParametres(C("Orvalis")), 0);
    Escriu("Orvalis\\Orvalis.par", NOU);
    ASSERT_EQ(PosaAtributsFitxer(C("Orvalis\\Orvalis.par"), ATRIBUT_NOMES_LECTURA), 0);
    EXPECT_EQ(FusionaParametres(C("Orvalis"), 1), 0);
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.par"), NOU);
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.PAK"), ANTIC);
}

TEST_F(ProvaConfiguracio, RestoreTouchesOnlyWhatThisRunSetAside)
{
    // A back-up left by an earlier, finished run is not this run's.
    Escriu("Orvalis\\Orvalis.PAK", ANTIC);
    Escriu("Orvalis\\Orvalis.par", NOU);
    EXPECT_EQ(RestauraCopiaParametres(), 0);
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.par"), NOU);
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.PAK"), ANTIC);

    // A server sets aside its program folder's file; a read-only file that a
    // package left there is replaced by the user's.
    Escriu("Servidor\\Orvalis.par", ANTIC);
    EXPECT_EQ(DesaCopiaParametres(C("Servidor")), 0);
    Escriu("Servidor\\Orvalis.par", NOU);
    ASSERT_EQ(PosaAtributsFitxer(C("Servidor\\Orvalis.par"), ATRIBUT_NOMES_LECTURA), 0);
    EXPECT_EQ(RestauraCopiaParametres(), 0);
    EXPECT_EQ(Llegeix("Servidor\\Orvalis.par"), ANTIC);
    EXPECT_FALSE(Existeix("Servidor\\Orvalis.PAK"));
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.par"), NOU);
    EXPECT_EQ(RestauraCopiaParametres(), 0);  // done once
    EXPECT_EQ(Llegeix("Servidor\\Orvalis.par"), ANTIC);
}

TEST_F(ProvaConfiguracio, NetworkClientTakesTheServersFiles)
{
    // The server: its parameter file and some of the eight catalogue copies.
    const std::vector<std::string> noms = {"o_geodes.dbf", "o_datum.dbf", "o_pardtm.dbf", "o_ellip.dbf",
                                           "o_parprj.dbf", "o_prj.dbf",   "o_idofic.dbf", "o_valprj.ini"};
    Escriu("Servidor\\Orvalis.par", "[Orvalis]\r\nServidor=s\r\nImgDir=\\\\srv\\mapes\r\n");
    PosaHora("Servidor\\Orvalis.par", 1100000000);
    for (size_t i = 0; i < noms.size(); i += 2) {
        Escriu("Servidor\\" + noms[i], "copia " + noms[i]);
        PosaHora("Servidor\\" + noms[i], 1000000000 + static_cast<std::time_t>(i));
    }
    Escriu("Servidor\\u_geodes.dbf", "not a suite copy");
    // The client: the user's configuration and back-up copies of the catalogue files.
    Escriu("Client\\Orvalis.par", "[Orvalis]\r\nUsuari=u\r\nImgDir=c:\\meus\r\n");
    for (const char* nom : {"o_geodes.dbK", "o_valprj.inK", "o_prj.dbf"})
        Escriu(std::string("Client\\") + nom, "x");
    Escriu("Client\\altres.dbK", "x");

    EXPECT_EQ(DesaCopiaParametres(C("Client")), 0);
    EXPECT_EQ(CopiaParametresDelServidor(C("Servidor"), C("Client")), 0);
    EXPECT_EQ(Hora("Client\\Orvalis.par"), 1100000000);
    EXPECT_EQ(FusionaParametres(C("Client"), 1), 0);
    EXPECT_EQ(CopiaFitxersUsuari(C("Servidor"), C("Client")), 0);
    EXPECT_EQ(EsborraCopiesFitxersUsuari(C("Client")), 0);

    ReiniciaCauINI();
    EXPECT_EQ(Valor("Client\\Orvalis.par", "Orvalis", "Servidor"), "s");
    EXPECT_EQ(Valor("Client\\Orvalis.par", "Orvalis", "Usuari"), "u");
    EXPECT_EQ(Valor("Client\\Orvalis.par", "Orvalis", "ImgDir"), "\\\\srv\\mapes");
    for (size_t i = 0; i < noms.size(); ++i) {
        SCOPED_TRACE(noms[i]);
        if (i % 2 == 0) {
            EXPECT_EQ(Llegeix("Client\\" + noms[i]), "copia " + noms[i]);
            EXPECT_EQ(Hora("Client\\" + noms[i]), 1000000000 + static_cast<std::time_t>(i));
        } else {
            EXPECT_EQ(Existeix("Client\\" + noms[i]), noms[i] == "o_prj.dbf");
        }
    }
    EXPECT_FALSE(Existeix("Client\\u_geodes.dbf"));
    EXPECT_FALSE(Existeix("Client\\o_geodes.dbK"));
    EXPECT_FALSE(Existeix("Client\\o_valprj.inK"));
    EXPECT_TRUE(Existeix("Client\\altres.dbK"));

    // A server without a parameter file leaves the client's alone.
    EXPECT_EQ(CopiaParametresDelServidor(C("Buit"), C("Client")), 0);
    EXPECT_EQ(Valor("Client\\Orvalis.par", "Orvalis", "Usuari"), "u");
    EXPECT_EQ(CopiaFitxersUsuari(C("Buit"), C("Client")), 0);
    EXPECT_EQ(EsborraCopiesFitxersUsuari(C("Buit")), 0);
}
