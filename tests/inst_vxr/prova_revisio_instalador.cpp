// Review cases of the installer: a server's data sub-folders, files already in
// the chosen data folders, and a Cancel pressed while a package is extracted.
#include "prova_instalador_comu.h"

#include "general/fitxers.h"
#include "inst_vxr/descompressio.h"
#include "inst_vxr/inst_vx5.h"
#include "plataforma/dialegs.h"
#include "plataforma/iu.h"
#include "missatges/inst_vx5.h"

namespace {

using ProvaRevisioInstalacio = ProvaInstalador;

// A server whose program folder is not the default one keeps the packages'
// palettes, symbols and templates under its own program folder, where its
// clients look for them.
TEST_F(ProvaRevisioInstalacio, AServerKeepsItsDataFoldersUnderItsProgramFolder)
{
    REQUEREIX_PROGRAMA();
    EscriuPaquet("font\\aplic.vxz", {MarcaInstalador(),
                                     {"Orvalis.pus", "[Orvalis]\r\nVersio=5\r\n"},
                                     {"Palettes\\p.p25", "p"},
                                     {"Symbols\\s.sym", "s"}});
    const ResultatExecucio r =
        Executa("guio", {},
                "dialeg IDOK DialegIdiomaInstalacio\n  clic 103\n"
                "dialeg 700 DialegTipusInstalacio\n  clic 718\n"
                "dialeg IDOK DialegDirectoriFontVXZIPrograma\n  text 601 c:\\font\n  text 604 c:\\Srv\n"
                "quadre IDYES @10008\n"
                "dialeg IDOK DialegTancaAplicacions\n"
                "dialeg IDOK DLG_DADES_ORGANISME\n"
                "quadre IDOK Installation successful.\n");
    ASSERT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    EXPECT_EQ(Llegeix("Srv\\Palettes\\p.p25"), "p");
    EXPECT_EQ(Llegeix("Srv\\Symbols\\s.sym"), "s");
    EXPECT_FALSE(Existeix("Orvalis"));
}

// A network client installed in Catalan from a server installed in English:
// the server's catalogues stay English, and its data folders are found under
// the names they have there.
TEST_F(ProvaRevisioInstalacio, ANetworkClientLeavesTheServerAsItIs)
{
    REQUEREIX_PROGRAMA();
    fs::create_directories(L("Srv"));
    fs::copy_file(Programa(), L("Srv\\inst_vx5"));
    for (const char* nom : {"VX_WNT.exe", "VX32.exe"})
        Escriu(std::string("Srv\\") + nom, "x");
    Escriu("Srv\\general.stb", "server's English catalogue");
    Escriu("Srv\\general.sca", "Catalan catalogue");
    Escriu("Srv\\general.sus", "server's English catalogue");
    Escriu("Srv\\Palettes\\p.p25", "p");
    Escriu("Srv\\Symbols\\s.sym", "s");
    for (const char* nom : {"PlantillaCompleta.htm", "PlantillaCompletaInterna.htm", "PlantillaResum.htm"})
        Escriu(std::string("Srv\\Template\\") + nom, "<html></html>");

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Cli"}, "", L("Srv\\inst_vx5").string());
    ASSERT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    EXPECT_EQ(Llegeix("Srv\\general.stb"), "server's English catalogue");
    EXPECT_EQ(r.transcripcio.find("PlantillaCompleta"), std::string::npos) << r.transcripcio;
    ASSERT_FALSE(r.resum.empty());
    EXPECT_EQ(r.resum.back(), "quadre " + PrimeraLinia(Text(msg::Instal_lacio_correcta, IDIOMA_CATALA)));
    const std::string parametres = Llegeix("Cli\\Orvalis.par");
    EXPECT_NE(parametres.find("PalDir=..\\Srv\\Palettes"), std::string::npos) << parametres;
    EXPECT_NE(parametres.find("PlantillaDir=..\\Srv\\Template"), std::string::npos) << parametres;
}

}  // namespace

namespace {

class ProvaRevisioDescompressio : public ProvaInstalador {
protected:
    void SetUp() override
    {
        ProvaInstalador::SetUp();
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        setenv("ORVALIS_DIALEGS", VX_FONTS_DIR "/recursos/dialegs", 1);
        ReiniciaInstalador();
        Instalacio.TitolFinestraInstalador = "Orvalis installation";
        Instalacio.NomProducte = "Orvalis";
        UsaTranscripcio();
        UsaGuio("");
    }
    void TearDown() override
    {
        ComprovaGuioAcabat();
        ReiniciaInstalador();
        ReiniciaIU();
        unsetenv("ORVALIS_DIALEGS");
        ProvaInstalador::TearDown();
    }

    // An entry of the package stamped 03/02/2001 04:05:06, extracted at C:\sortida.
    static EntradaPaquetVXZ Entrada(const std::string& desat, const std::string& sortida, uint32_t mida)
    {
        EntradaPaquetVXZ e;
        e.CamiDesat = desat;
        e.CamiSortida = "C:\\" + sortida;
        e.Data = 20010203;
        e.Hora = 4;
        e.Minut = 5;
        e.Segon2 = 3;
        e.MidaDescomprimida = mida;
        e.Extret = 1;
        return e;
    }
};

// Files already in the chosen palettes folder go by the overwrite rule: an
// older one is replaced, one of the same date and size is left silently, a
// newer one only after the question. The copies this run extracted under the
// default sub-folder go either way; one the run did not extract stays.
TEST_F(ProvaRevisioDescompressio, MovedEntriesFollowTheOverwriteRule)
{
    Instalacio.Directoris.DirectoriProgrames = "C:\\Orv";
    const std::time_t paquet = HoraLocal(2001, 2, 3, 4, 5, 6);
    struct Cas {
        const char* nom;
        std::time_t hora_usuari;
        std::string usuari;
        bool extret;
        std::string esperat;
    };
    const Cas casos[] = {
        {"vell.p25", paquet - 86400, "user", true, "new"},
        {"igual.p25", paquet, "new", true, "new"},
        {"nou.p25", paquet + 86400, "user", true, "user"},
        {"noextret.p25", paquet + 86400, "user", false, "user"},
    };
    CapcaleraPaquetVXZ p;
    for (const Cas& c : casos) {
        Escriu(std::string("Orv\\Palettes\\") + c.nom, "new", paquet);
        Escriu(std::string("Pal\\") + c.nom, c.usuari, c.hora_usuari);
        EntradaPaquetVXZ e = Entrada(std::string("Palettes\\") + c.nom, std::string("Orv\\Palettes\\") + c.nom, 3);
        e.Extret = c.extret;
        p.Entrades.push_back(e);
    }
    UsaGuio("dialeg IDNO DialegSobreEscriure\n"
            "dialeg IDNO DialegSobreEscriure\n");
    MouEntradesDeSubdirectoriPaquet(p, "C:\\Pal", "Palettes");
    for (const Cas& c : casos) {
        EXPECT_EQ(Llegeix(std::string("Pal\\") + c.nom), c.esperat) << c.nom;
        EXPECT_EQ(Existeix(std::string("Orv\\Palettes\\") + c.nom), !c.extret) << c.nom;
    }
    EXPECT_EQ(Hora("Pal\\vell.p25"), paquet);
    EXPECT_EQ(Hora("Pal\\nou.p25"), paquet + 86400);
}

// Cancel pressed while a package is being extracted ends the dialog with
// Cancel, even when that package was the last one.
bool CancelPosat = false;
intptr_t CancelaDurantExtraccio(Finestra d, unsigned m, ParametreW w, ParametreL l)
{
    if (m == WM_COMMAND && ParaulaBaixa(w) == 724 && !CancelPosat) {
        PosaMissatgeCua(d, WM_COMMAND, IDCANCEL, 0);
        CancelPosat = true;
    }
    return GestionaDialegDescomprimintFitxers(d, m, w, l);
}

TEST_F(ProvaRevisioDescompressio, CancelDuringTheLastPackageIsNoSuccess)
{
    Escriu("cd\\inst_vx5.exe", "x");
    Instalacio.CamiInstalador = "C:\\cd\\inst_vx5.exe";
    Instalacio.EntradaInstalador.CamiSortida = Instalacio.CamiInstalador;
    ASSERT_EQ(LlegeixDataIAtributsFitxer(Instalacio.EntradaInstalador), 0);
    Instalacio.Directoris.DirectoriFont = "C:\\font";
    Instalacio.Directoris.DirectoriProgrames = "C:\\Orv";
    EscriuPaquet("font\\aplic.vxz", {MarcaInstalador(), {"a.txt", "a"}});
    UsaGuio("dialeg IDOK DialegTancaAplicacions\n");
    CancelPosat = false;
    EXPECT_EQ(DialegModal("DialegDescomprimintFitxers", nullptr, CancelaDurantExtraccio), IDCANCEL);
    EXPECT_TRUE(CancelPosat);
}

}  // namespace
