// The installer from end to end: the real program run with a script of
// answers (or unattended) in a temporary system, checked by the tree it
// leaves, the files' dates, the parameter file and the transcript.
#include "prova_instalador_comu.h"
#include "missatges/inst_vx5.h"

namespace {

struct Idioma {
    int codi;
    int radio;  // of the language dialog
    const char* extensio_parametres;
    const char* extensio_cataleg;
};
void PrintTo(const Idioma& idioma, std::ostream* sortida) { *sortida << idioma.extensio_cataleg; }

const Idioma Idiomes[] = {{IDIOMA_ANGLES, 103, "pus", "sus"},
                          {IDIOMA_CATALA, 101, "pca", "sca"},
                          {IDIOMA_CASTELLA, 102, "pes", "ses"}};

class ProvaInstalacioTipica : public ProvaInstalador, public ::testing::WithParamInterface<Idioma> {
protected:
    std::string Paletes() const { return Text(msg::Subdirectori_paletes, GetParam().codi); }
    std::string Simbols() const { return Text(msg::Subdirectori_simbols, GetParam().codi); }
    std::string Plantilles() const { return Text(msg::Subdirectori_plantilles, GetParam().codi); }

    // What an earlier installation left, and the two packages beside it.
    void PreparaSistema()
    {
        Escriu("Orvalis\\Orvalis.par", "[Orvalis]\r\nVersio=4\r\nUsuari=jo\r\n[Vella]\r\nb=2\r\n",
               HoraLocal(2005, 6, 7, 8, 9, 10));
        Escriu("Orvalis\\dades\\nou.txt", "antic", HoraLocal(1999, 1, 1, 12, 0, 0));
        Escriu("Orvalis\\dades\\vell.txt", "local", HoraLocal(2010, 1, 1, 12, 0, 0));
        fs::create_directories(L("Mapes_usuari"));
        fs::create_directories(L("Orvalis\\" + Simbols()));
        fs::create_directories(L("Orvalis\\" + Plantilles()));
        EscriuPaquet("font\\aplic.vxz",
                     {MarcaInstalador(),
                      {"Orvalis.pca", "[Orvalis]\r\nVersio=5\r\nIdioma=ca\r\n[Nova]\r\na=1\r\n"},
                      {"Orvalis.pes", "[Orvalis]\r\nVersio=5\r\nIdioma=es\r\n[Nova]\r\na=1\r\n"},
                      {"Orvalis.pus", "[Orvalis]\r\nVersio=5\r\nIdioma=en\r\n[Nova]\r\na=1\r\n"},
                      {"prova.stb", "ca"},
                      {"prova.sca", "ca"},
                      {"prova.ses", "es"},
                      {"prova.sus", "en"},
                      {"dades\\nou.txt", "nou"},
                      {Paletes() + "\\p1.p25", "paleta"},
                      {Plantilles() + "\\PlantillaCompleta.htm", "<html></html>"},
                      {Plantilles() + "\\PlantillaCompletaInterna.htm", "<html></html>"},
                      {Plantilles() + "\\PlantillaResum.htm", "<html></html>"}});
        EscriuPaquet("font\\dades.vxz", {MarcaInstalador(), {"dades\\vell.txt", "del paquet"}});
    }

    std::string Guio() const
    {
        return "dialeg IDOK DialegIdiomaInstalacio\n"
               "  clic " + std::to_string(GetParam().radio) + "\n"
               "dialeg 700 DialegTipusInstalacio\n"
               "dialeg IDOK DialegDirectoriInstalacioVX3\n"
               "  espera 604 c:\\Orvalis\n"
               "  text 601 c:\\font\n"
               "  text 622 c:\\Mapes_usuari\n"
               "  text 636 c:\\MyPal\n"
               "quadre IDYES @10008\n"
               "dialeg IDOK DialegTancaAplicacions\n"
               "dialeg IDNO DialegSobreEscriure\n"
               "dialeg IDOK DLG_DADES_ORGANISME\n"
               "  text 1009 Institut de Prova\n"
               "quadre IDOK " + Cp1252AUtf8(Text(msg::Instal_lacio_correcta, GetParam().codi)) + "\n";
    }
};

TEST_P(ProvaInstalacioTipica, InstallsTwoPackagesInTheChosenLanguage)
{
    REQUEREIX_PROGRAMA();
    const Idioma& idioma = GetParam();
    PreparaSistema();
    const ResultatExecucio r = Executa("guio", {}, Guio());
    ASSERT_EQ(r.codi, 0) << r.errors;

    // The transcript: every dialog and box in order, in the chosen language.
    auto t = [&idioma](uint16_t n) { return Text(n, idioma.codi); };
    const std::vector<std::string> esperat{
        "dialeg DialegPreparantInstalacioCA",
        "dialeg DialegIdiomaInstalacio",
        "dialeg DialegTipusInstalacio",
        "dialeg DialegDirectoriInstalacioVX3",
        "quadre " + PrimeraLinia(FormataCadena(t(msg::Directori_s_no_existeix_crear).c_str(), "c:\\MyPal")),
        "dialeg DialegDescomprimintFitxersEx",
        "dialeg DialegTancaAplicacions",
        "dialeg DialegSobreEscriure",
        "dialeg DLG_DADES_ORGANISME",
        "quadre " + PrimeraLinia(t(msg::Instal_lacio_correcta)),
    };
    EXPECT_EQ(r.resum, esperat) << r.transcripcio;
    EXPECT_NE(r.transcripcio.find(Cp1252AUtf8("text: " + t(msg::Actualitzacions_posteriors))), std::string::npos);

    // The tree: both packages extracted, the stamps gone, the palettes moved.
    EXPECT_TRUE(Existeix("Orvalis\\inst_vx5.exe"));
    EXPECT_EQ(fs::file_size(L("Orvalis\\inst_vx5.exe")), fs::file_size(Programa()));
    EXPECT_FALSE(Existeix("Orvalis\\INST_VX3.000"));
    EXPECT_EQ(Llegeix("MyPal\\p1.p25"), "paleta");
    EXPECT_FALSE(Existeix("Orvalis\\" + Paletes())) << "the emptied default palettes folder stays";
    for (const char* p : {"PlantillaCompleta.htm", "PlantillaCompletaInterna.htm", "PlantillaResum.htm"})
        EXPECT_TRUE(Existeix("Orvalis\\" + Plantilles() + "\\" + p)) << p;

    // The overwrite rule: the older file replaced silently, the newer one kept
    // after the answer No.
    EXPECT_EQ(Llegeix("Orvalis\\dades\\nou.txt"), "nou");
    EXPECT_EQ(Hora("Orvalis\\dades\\nou.txt"), HoraLocal(2001, 2, 3, 4, 5, 6));
    EXPECT_EQ(Llegeix("Orvalis\\dades\\vell.txt"), "local");
    EXPECT_EQ(Hora("Orvalis\\dades\\vell.txt"), HoraLocal(2010, 1, 1, 12, 0, 0));

    // The catalogues of the chosen language are the default ones.
    EXPECT_EQ(Llegeix("Orvalis\\prova.stb"), Llegeix(std::string("Orvalis\\prova.") + idioma.extensio_cataleg));

    // The parameter file: the language's new file with the old keys it lacked
    // and the chosen folders; the old one kept as the back-up.
    const std::string par = Llegeix("Orvalis\\Orvalis.par");
    const std::string idioma_par = idioma.codi == IDIOMA_ANGLES ? "en" : idioma.codi == IDIOMA_CATALA ? "ca" : "es";
    EXPECT_NE(par.find("Idioma=" + idioma_par), std::string::npos) << par;
    EXPECT_NE(par.find("Versio=5"), std::string::npos) << par;
    EXPECT_EQ(par.find("Versio=4"), std::string::npos) << par;
    EXPECT_NE(par.find("Usuari=jo"), std::string::npos) << par;
    EXPECT_NE(par.find("[Vella]"), std::string::npos) << par;
    EXPECT_NE(par.find("a=1"), std::string::npos) << par;
    EXPECT_NE(par.find("ImgDir=..\\Mapes_usuari"), std::string::npos) << par;
    EXPECT_NE(par.find("PalDir=..\\MyPal"), std::string::npos) << par;
    EXPECT_NE(par.find("SimbolDir=" + Simbols()), std::string::npos) << par;
    EXPECT_NE(par.find("PlantillaDir=" + Plantilles()), std::string::npos) << par;
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.PAK"), "[Orvalis]\r\nVersio=4\r\nUsuari=jo\r\n[Vella]\r\nb=2\r\n");
    EXPECT_NE(par.find("OrganisationName=Institut de Prova"), std::string::npos) << par;

    // The shortcuts: the command interpreter's in both folders, the group.
    EXPECT_TRUE(Existeix("Orvalis\\vx_app.lnk"));
    EXPECT_TRUE(Existeix("Documents and Settings\\All Users\\Start Menu\\Programs\\Orvalis\\1 Orvalis.lnk"));
}

INSTANTIATE_TEST_SUITE_P(Idiomes, ProvaInstalacioTipica, ::testing::ValuesIn(Idiomes),
                         [](const ::testing::TestParamInfo<Idioma>& i) { return std::string(i.param.extensio_cataleg); });

// Cancelling at any dialog ends with "Unfinished installation." and leaves the
// system as it was, the parameter file included.
class ProvaCancelacio : public ProvaInstalador, public ::testing::WithParamInterface<const char*> {};

TEST_P(ProvaCancelacio, LeavesTheSystemAsItWas)
{
    REQUEREIX_PROGRAMA();
    Escriu("Orvalis\\Orvalis.par", "[Orvalis]\r\nVersio=4\r\n", HoraLocal(2005, 6, 7, 8, 9, 10));
    for (const char* d : {"Mapes", "Orvalis\\Palettes", "Orvalis\\Symbols", "Orvalis\\Template"})
        fs::create_directories(L(d));
    EscriuPaquet("font\\aplic.vxz", {MarcaInstalador(), {"Orvalis.pus", "[Orvalis]\r\nVersio=5\r\n"}});
    const std::map<std::string, std::string> abans = Instantania();

    const std::string idioma = "dialeg IDOK DialegIdiomaInstalacio\n  clic 103\n";
    const std::string tipus = "dialeg 700 DialegTipusInstalacio\n";
    const std::string directoris = "dialeg IDOK DialegDirectoriInstalacioVX3\n  text 601 c:\\font\n  text 622 c:\\Mapes\n";
    const std::string fi = "quadre IDOK @10107\n";
    const std::map<std::string, std::string> guions{
        {"idioma", "dialeg IDCANCEL DialegIdiomaInstalacio\n" + fi},
        {"tipus", idioma + "dialeg IDCANCEL DialegTipusInstalacio\n" + fi},
        {"opcions", idioma + "dialeg 701 DialegTipusInstalacio\ndialeg IDCANCEL DialegOpcionsInstalacio\n"
                             "dialeg IDCANCEL DialegTipusInstalacio\n" + fi},
        {"directoris", idioma + tipus + "dialeg IDCANCEL DialegDirectoriInstalacioVX3\n" + fi},
        {"aplicacions", idioma + tipus + directoris + "dialeg IDCANCEL DialegTancaAplicacions\n" + fi},
    };
    const ResultatExecucio r = Executa("guio", {}, guions.at(GetParam()));
    EXPECT_EQ(r.codi, 2) << r.errors << r.transcripcio;  // cancelled by the user
    ASSERT_FALSE(r.resum.empty());
    // The language dialog is answered before English is chosen.
    const int idioma_final = std::string(GetParam()) == "idioma" ? IDIOMA_CATALA : IDIOMA_ANGLES;
    EXPECT_EQ(r.resum.back(), "quadre " + PrimeraLinia(Text(msg::Instal_lacio_no_acabada, idioma_final)));
    EXPECT_EQ(Instantania(), abans);
}

INSTANTIATE_TEST_SUITE_P(Dialegs, ProvaCancelacio,
                         ::testing::Values("idioma", "tipus", "opcions", "directoris", "aplicacions"));

using ProvaInstalacio = ProvaInstalador;

// A package stamped later than the running installer is refused with the
// stamp and the installer's path; nothing is installed.
TEST_F(ProvaInstalacio, RefusesAPackageThatNeedsANewerInstaller)
{
    REQUEREIX_PROGRAMA();
    fs::create_directories(L("Orvalis"));
    for (const char* d : {"Mapes", "Orvalis\\Palettes", "Orvalis\\Symbols", "Orvalis\\Template"})
        fs::create_directories(L(d));
    EscriuPaquet("font\\nou.vxz", {{"INST_VX3.000", "", 20990102, 3, 4, 5}, {"dades\\x.txt", "x"}});
    const std::map<std::string, std::string> abans = Instantania();
    const ResultatExecucio r =
        Executa("guio", {},
                "dialeg IDOK DialegIdiomaInstalacio\n  clic 103\n"
                "dialeg 700 DialegTipusInstalacio\n"
                "dialeg IDOK DialegDirectoriInstalacioVX3\n  text 601 c:\\font\n  text 622 c:\\Mapes\n"
                "quadre IDOK 02/01/2099 03:04:10\n"
                "quadre IDOK @10107\n");
    EXPECT_EQ(r.codi, 1) << r.errors << r.transcripcio;
    EXPECT_NE(r.transcripcio.find("text: You need to get an installation program"), std::string::npos);
    EXPECT_NE(r.transcripcio.find("inst_vx5.exe."), std::string::npos);
    EXPECT_FALSE(Existeix("Orvalis\\dades\\x.txt"));
    EXPECT_EQ(Instantania(), abans);
}

// A script that does not fit what the program shows makes the exit code
// non-zero, and so does a script with entries left over.
TEST_F(ProvaInstalacio, AFailedScriptGivesANonZeroExitCode)
{
    REQUEREIX_PROGRAMA();
    EXPECT_NE(Executa("guio", {}, "dialeg IDOK DialegTipusInstalacio\n").codi, 0);
    const ResultatExecucio sobrant = Executa(
        "guio", {}, "dialeg IDCANCEL DialegIdiomaInstalacio\nquadre IDOK @10107\nquadre IDOK\n");
    EXPECT_EQ(sobrant.codi, 3);  // the front end failed
    EXPECT_NE(sobrant.errors.find("not used"), std::string::npos);
}

// The destination on the command line: quotes and a trailing backslash go, a
// drive root keeps its backslash; a package named that does not exist ends
// the run before any window.
TEST_F(ProvaInstalacio, CommandLine)
{
    REQUEREIX_PROGRAMA();
    const std::string fins_directoris = "dialeg IDOK DialegIdiomaInstalacio\n  clic 103\ndialeg 700 DialegTipusInstalacio\n";
    struct Cas {
        std::vector<std::string> arguments;
        std::string programes;
    };
    for (const Cas& c : {Cas{{"/DT=c:\\Program Files\\Orv\\"}, "c:\\Program Files\\Orv"},
                         Cas{{"/DT=e:\\"}, "e:\\"},
                         Cas{{"/DTd:\\Dest"}, "d:\\Dest"},
                         Cas{{"   "}, "c:\\Orvalis"},
                         // One argument that carries its own quotes and blanks.
                         Cas{{"/DT=\"e:\\My Dir\\\""}, "e:\\My Dir"}}) {
        const ResultatExecucio r = Executa("guio", c.arguments,
                                           fins_directoris + "dialeg IDCANCEL DialegDirectoriInstalacioVX3\n"
                                                             "  espera 604 " + c.programes + "\n"
                                                             "  espera 616 " + c.programes + "\n"
                                                             "quadre IDOK @10107\n");
        EXPECT_EQ(r.codi, 2) << c.programes << "\n" << r.errors;
    }
    const ResultatExecucio absent = Executa("guio", {"c:\\no\\hi_es.vxz"}, "quadre IDOK @3\n");
    EXPECT_EQ(absent.codi, 1) << absent.errors;
    EXPECT_EQ(absent.resum, (std::vector<std::string>{"dialeg DialegPreparantInstalacioCA",
                                                      "quadre " + PrimeraLinia(FormataCadena(
                                                                      Text(msg::No_puc_obrir_s, IDIOMA_CATALA).c_str(),
                                                                      "c:\\no\\hi_es.vxz"))}));
}

// Unattended, the whole installation runs with the default answers: the
// package named on the command line is installed into the folder of /DT=.
TEST_F(ProvaInstalacio, UnattendedInstallation)
{
    REQUEREIX_PROGRAMA();
    EscriuPaquet("font\\aplic.vxz", {MarcaInstalador(),
                                     {"Orvalis.pca", "[Orvalis]\r\nVersio=5\r\n"},
                                     {"dades\\a.txt", "a"},
                                     {"Paletes\\p.p25", "p"}});
    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Desti", "c:\\font\\aplic.vxz"});
    EXPECT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    EXPECT_EQ(Llegeix("Desti\\dades\\a.txt"), "a");
    EXPECT_EQ(Llegeix("Desti\\Paletes\\p.p25"), "p");
    EXPECT_NE(Llegeix("Desti\\Orvalis.par").find("Versio=5"), std::string::npos);
    EXPECT_FALSE(Existeix("Desti\\INST_VX3.000"));
    ASSERT_FALSE(r.resum.empty());
    EXPECT_EQ(r.resum.back(), "quadre " + PrimeraLinia(Text(msg::Instal_lacio_correcta, IDIOMA_CATALA)));
}

}  // namespace
