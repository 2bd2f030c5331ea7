// The installer's rules tested in this process: the overwrite rule, the
// installer stamp, the progress report, the steps after each package, the
// folders proposed and checked, the choice dialogs, the display warning and
// the bootstrap package.
#include "prova_instalador_comu.h"

#include "general/fitxers.h"
#include "general/portada.h"
#include "inst_vxr/descompressio.h"
#include "inst_vxr/dialegs_instalacio.h"
#include "inst_vxr/inst_vx5.h"
#include "plataforma/dialegs.h"
#include "plataforma/guio.h"
#include "plataforma/iu.h"
#include "missatges/inst_vx5.h"

namespace {

// Runs the installer's own functions inside the test process. The tests share the global
// Instalacio with the code they check, so it is reset before and after each one. Dialog answers
// come from a script file, and what was shown is read back from a transcript; both lie in the
// test's folder and are passed on through environment variables. A test fills Instalacio, calls
// UsaGuio with the answers it expects to need, then makes its calls in that same order.
class ProvaInstaladorIntern : public ProvaInstalador {
protected:
    void SetUp() override
    {
        ProvaInstalador::SetUp();
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        setenv("ORVALIS_DIALEGS", VX_FONTS_DIR "/recursos/dialegs", 1);
        setenv("ORVALIS_TRANSCRIPCIO", (DirectoriProva() / "transcripcio.txt").c_str(), 1);
        // The reset comes before the two titles because they are written into the same global
        // Instalacio.
        ReiniciaInstalador();
        Instalacio.TitolFinestraInstalador = "Orvalis installation";
        Instalacio.NomProducte = "Orvalis";
        // The script starts empty, so a test that expects a dialog has to supply its answers
        // through UsaGuio.
        UsaGuio("");
    }
    void TearDown() override
    {
        // The script is checked first, while the test's own interface state is still in place;
        // ReiniciaIU and the base TearDown come only after it.
        ComprovaGuioAcabat();
        ReiniciaInstalador();
        ReiniciaIU();
        unsetenv("ORVALIS_TRANSCRIPCIO");
        unsetenv("ORVALIS_DIALEGS");
        ProvaInstalador::TearDown();
    }

    // Replaces the whole script, so a test may call it again between two dialogs. The temporary
    // stream is closed at the end of its statement, which puts the text on disk before ReiniciaIU
    // starts the interface anew with the variable pointing to it.
    void UsaGuio(const std::string& text)
    {
        std::ofstream(DirectoriProva() / "guio.txt", std::ios::binary) << text;
        setenv("ORVALIS_IU", ("guio:" + (DirectoriProva() / "guio.txt").string()).c_str(), 1);
        ReiniciaIU();
    }
    std::string Transcripcio() const { return LlegeixFitxer(DirectoriProva() / "transcripcio.txt"); }

    // A package entry extracted (or to be extracted) at C:\cami.
    static EntradaPaquetVXZ Entrada(const std::string& desat, const std::string& sortida, uint32_t mida = 0)
    {
        EntradaPaquetVXZ e;
        e.CamiDesat = desat;
        e.CamiSortida = "C:\\" + sortida;
        // The date is one decimal number, year, month, day: 20010203 is 3 February 2001.
        e.Data = 20010203;
        e.Hora = 4;
        e.Minut = 5;
        // Seconds are counted in pairs: 3 stands for 6 seconds, so the entry's time is 04:05:06,
        // the same moment the tests build with HoraLocal(2001, 2, 3, 4, 5, 6).
        e.Segon2 = 3;
        e.MidaDescomprimida = mida;
        e.Extret = 1;
        return e;
    }
};

// --- The overwrite rule ---

TEST_F(ProvaInstaladorIntern, OverwriteRuleWithoutQuestion)
{
    const std::time_t paquet = HoraLocal(2001, 2, 3, 4, 5, 6);
    struct Cas {
        std::time_t disc;
        size_t mida_disc;
        int esperat;
    };
    // Older (outside the hour's tolerance): replaced. Same date, or exactly an
    // hour apart, with the same size: left.
    for (const Cas& c : {Cas{paquet - 2 * 86400, 5, 1}, Cas{paquet - 3590, 9, 1}, Cas{paquet, 5, 0},
                         Cas{paquet + 3600, 5, 0}, Cas{paquet - 3600, 5, 0}}) {
        // The tolerance is for a difference of an hour, not for anything up to an hour: a file
        // 3590 s older with 9 bytes is replaced, while one 3600 s older with the package's 5 bytes
        // is left.
        Escriu("f.txt", std::string(c.mida_disc, 'x'), c.disc);
        EXPECT_EQ(ComprovaSobreEscriureFitxer(Entrada("f.txt", "f.txt", 5), nullptr), c.esperat)
            << c.disc - paquet;
    }
}

// Seven calls but only five questions. The order of the calls matters, because the answer to the
// third one is kept in Instalacio and changes how the later ones are decided.
TEST_F(ProvaInstaladorIntern, OverwriteRuleAsksAndRemembersAllAnswers)
{
    const std::time_t paquet = HoraLocal(2001, 2, 3, 4, 5, 6);
    Escriu("igual.txt", "123456", paquet);
    Escriu("nou1.txt", "a", paquet + 86400);
    Escriu("nou2.txt", "a", paquet + 86400);
    Escriu("nou3.txt", "a", paquet + 86400);
    Escriu("vell.txt", "a", paquet - 86400);
    // Set once the file has been written, since the attribute is there to stand in the way of a
    // later overwrite.
    PosaAtributsFitxer("C:\\nou3.txt", ATRIBUT_NOMES_LECTURA);
    // Answers are taken in call order: Yes for igual.txt, No for nou1.txt, then 680 for nou2.txt,
    // which sets SiATot. The last two lines are the read-only questions for nou3.txt. The second
    // call for nou1.txt and the one for vell.txt have no line here, as they must be settled
    // without asking.
    UsaGuio("dialeg IDYES DialegSobreEscriure\n"
            "dialeg IDNO DialegSobreEscriure\n"
            "  estat 7 per-defecte\n"
            "dialeg 680 DialegSobreEscriure\n"
            "quadre IDNO is a read-only file.\n"
            "quadre IDYES is a read-only file.\n");
    // Same date, another size: the question, answered Yes.
    EXPECT_EQ(ComprovaSobreEscriureFitxer(Entrada("igual.txt", "igual.txt", 5), nullptr), 1);
    // Newer: the question (No by default), answered No.
    EXPECT_EQ(ComprovaSobreEscriureFitxer(Entrada("nou1.txt", "nou1.txt", 5), nullptr), 0);
    // Yes to all: this one and every later one without a question, but a
    // read-only file still asks.
    EXPECT_EQ(ComprovaSobreEscriureFitxer(Entrada("nou2.txt", "nou2.txt", 5), nullptr), 1);
    EXPECT_TRUE(Instalacio.SiATot);
    // The same file was refused two calls earlier and has not changed on disk; only the remembered
    // answer makes the result 1 now.
    EXPECT_EQ(ComprovaSobreEscriureFitxer(Entrada("nou1.txt", "nou1.txt", 5), nullptr), 1);
    EXPECT_EQ(ComprovaSobreEscriureFitxer(Entrada("nou3.txt", "nou3.txt", 5), nullptr), 0);
    EXPECT_EQ(DonaAtributsFitxer("C:\\nou3.txt") & ATRIBUT_NOMES_LECTURA, ATRIBUT_NOMES_LECTURA);
    // Yes also has to clear the read-only attribute, which the refusal just above left in place.
    EXPECT_EQ(ComprovaSobreEscriureFitxer(Entrada("nou3.txt", "nou3.txt", 5), nullptr), 1);
    EXPECT_EQ(DonaAtributsFitxer("C:\\nou3.txt") & ATRIBUT_NOMES_LECTURA, 0);
    EXPECT_EQ(ComprovaSobreEscriureFitxer(Entrada("vell.txt", "vell.txt", 5), nullptr), 1);

    const std::string t = Transcripcio();
    // The transcript quotes the question with its backslashes doubled.
    EXPECT_NE(t.find("File C:\\\\igual.txt already exists and has the same date than the compressed one"),
              std::string::npos) << t;
    EXPECT_NE(t.find("File C:\\\\nou1.txt already exists and is POSTERIOR to the compressed one"),
              std::string::npos);
    // The 6 bytes are the file on disk, "123456", and the 5 bytes below are the entry's size. Both
    // show second 06, the entry's from its stored 3 doubled.
    EXPECT_NE(t.find("6 bytes, modified on 03/02/2001 at 04:05:06"), std::string::npos) << t;
    EXPECT_NE(t.find("5 bytes, modified on 03/02/2001 at 04:05:06"), std::string::npos);
    EXPECT_NE(t.find("Overwrite C:\\\\igual.txt file?"), std::string::npos);
}

TEST_F(ProvaInstaladorIntern, NoToAllReplacesOnlyOlderFiles)
{
    const std::time_t paquet = HoraLocal(2001, 2, 3, 4, 5, 6);
    Escriu("nou1.txt", "a", paquet + 86400);
    Escriu("nou2.txt", "a", paquet + 86400);
    Escriu("vell.txt", "a", paquet - 86400);
    // One answer for three calls: 681 refuses nou1.txt and, without another question, nou2.txt.
    // The older vell.txt is still replaced, because the refusal covers only files that would have
    // raised the question.
    UsaGuio("dialeg 681 DialegSobreEscriure\n");
    EXPECT_EQ(ComprovaSobreEscriureFitxer(Entrada("nou1.txt", "nou1.txt", 5), nullptr), 0);
    EXPECT_EQ(ComprovaSobreEscriureFitxer(Entrada("nou2.txt", "nou2.txt", 5), nullptr), 0);
    EXPECT_EQ(ComprovaSobreEscriureFitxer(Entrada("vell.txt", "vell.txt", 5), nullptr), 1);
}

// --- The installer stamp ---

TEST_F(ProvaInstaladorIntern, InstallerStamp)
{
    Instalacio.CamiInstalador = "C:\\cd\\inst_vx5.exe";
    // The installer's own date is that of Entrada, 3 February 2001 at 04:05:06. Each stamp below
    // is compared with it.
    Instalacio.EntradaInstalador = Entrada("inst_vx5.exe", "cd\\inst_vx5.exe");
    // Builds a package whose second entry is the stamp. It lies in a sub-folder and after an
    // ordinary file, so it has to be found by its file name and not by its place in the package.
    auto paquet = [](int32_t data, uint8_t hora, uint8_t segon2) {
        CapcaleraPaquetVXZ p;
        p.Entrades.push_back(Entrada("a.txt", "a.txt"));
        EntradaPaquetVXZ marca = Entrada("sub\\inst_vx3.000", "sub\\inst_vx3.000");
        marca.Data = data;
        marca.Hora = hora;
        marca.Segon2 = segon2;
        p.Entrades.push_back(marca);
        return p;
    };
    CapcaleraPaquetVXZ sense_marca;
    sense_marca.Entrades.push_back(Entrada("a.txt", "a.txt"));
    // The three results are 2 for a package with no stamp, 0 when the installer is recent enough
    // and 1 when the stamp is newer, which also shows a message.
    EXPECT_EQ(ComprovaDataInstaladorDePaquet(sense_marca), 2);
    EXPECT_EQ(ComprovaDataInstaladorDePaquet(paquet(20010203, 4, 3)), 0);
    EXPECT_EQ(ComprovaDataInstaladorDePaquet(paquet(20010203, 5, 3)), 0) << "exactly one hour later";
    EXPECT_EQ(ComprovaDataInstaladorDePaquet(paquet(19990101, 4, 3)), 0);
    // The expected time is the stamp's: its stored 4 is second 08, against the installer's 06. Two
    // seconds are enough to warn although a whole hour is tolerated. Backslashes are doubled in
    // the script as they are in the transcript.
    UsaGuio("quadre IDOK 03/02/2001 04:05:08\\nand replace the program in: C:\\\\cd\\\\inst_vx5.exe.\n");
    EXPECT_EQ(ComprovaDataInstaladorDePaquet(paquet(20010203, 4, 4)), 1) << "two seconds later";
    EXPECT_NE(Transcripcio().find(Cp1252AUtf8(stb(0, msg::Obtenir_del_mateix_lloc_actualitzacions))),
              std::string::npos);
}

// --- Progress ---

std::function<void(Finestra)> AccioDialeg;
// A dialog procedure is a plain function and cannot capture anything, so it calls the global
// AccioDialeg with the dialog as soon as its controls exist, then closes with IDOK. AccioDialeg
// must be set before DialegModal, as calling an empty std::function throws.
intptr_t ProcedimentAccio(Finestra d, unsigned m, ParametreW, ParametreL)
{
    if (m == WM_INITDIALOG) {
        AccioDialeg(d);
        AcabaDialeg(d, IDOK);
        return 1;
    }
    return 0;
}

TEST_F(ProvaInstaladorIntern, ProgressStaysWithinZeroAndOneHundred)
{
    Instalacio.ControlsComunsDisponibles = true;
    std::vector<std::string> textos;
    std::vector<int> barres;
    // The action refers to this test's local vectors, so a later test that uses ProcedimentAccio
    // has to set an action of its own.
    AccioDialeg = [&](Finestra d) {
        ContextProgres c;
        c.Dialeg = d;
        c.BarraTotal = DonaControlDialeg(d, 723);
        c.TextPercentatgeTotal = DonaControlDialeg(d, 722);
        c.BarraFitxer = DonaControlDialeg(d, 729);
        c.TextPercentatgeFitxer = DonaControlDialeg(d, 728);
        c.TextNomFitxer = DonaControlDialeg(d, 727);
        auto anota = [&] {
            textos.push_back(DonaTextControl(d, 722) + " | " + DonaTextControl(d, 728));
            barres.push_back(DonaPosicioBarraProgres(d, 723));
        };
        // With a total of 100, the first file has 80 bytes: 40 done gives 40 % overall and 50 % of
        // the file, and its end gives 80 % and 100 %. A path starts an entry, a null name reports
        // a count within it and "*" ends it.
        c.TotalBytes = 100;
        MostraProgresDescompressio("C:\\Orvalis\\a.txt", 0, 80, &c);
        EXPECT_EQ(DonaTextControl(d, 727), "C:\\Orvalis\\a.txt");
        MostraProgresDescompressio(nullptr, 40, 80, &c);
        anota();
        MostraProgresDescompressio("*", 80, 80, &c);
        anota();
        // The package holds more than the total said: never past 100.
        MostraProgresDescompressio("C:\\Orvalis\\b.txt", 0, 50, &c);
        // The sum is now 80 + 50 = 130 bytes against the 100 announced, and both the text and the
        // bar must stop at 100.
        MostraProgresDescompressio("*", 50, 50, &c);
        anota();
        // Nothing to extract at all, and an empty file: all done.
        c.TotalBytes = c.BytesAbansFitxer = c.BytesFets = 0;
        // Without bar handles only the texts are updated. The note taken afterwards still reads
        // bar 723, so the last 100 in barres is the position b.txt left there. A size and a total
        // of zero must read as 100 %, with no division by zero.
        c.BarraTotal = c.BarraFitxer = nullptr;
        MostraProgresDescompressio("C:\\Orvalis\\c.txt", 0, 0, &c);
        MostraProgresDescompressio(nullptr, 0, 0, &c);
        anota();
    };
    ASSERT_EQ(DialegModal("DialegDescomprimintFitxersEx", nullptr, ProcedimentAccio), IDOK);
    EXPECT_EQ(textos, (std::vector<std::string>{"Progress:  40% | Progress:  50%", "Progress:  80% | Progress: 100%",
                                                "Progress: 100% | Progress: 100%",
                                                "Progress: 100% | Progress: 100%"}));
    EXPECT_EQ(barres, (std::vector<int>{40, 80, 100, 100}));
}

// The report drawn as text: an entry's start and end always, a count only for
// a large entry at a quarter; each text over the one before.
TEST_F(ProvaInstaladorIntern, ProgressDrawnAsText)
{
    ClasseFinestra classe;
    classe.nom = "progres";
    classe.procediment = ProcedimentPerDefecte;
    ASSERT_EQ(RegistraClasseFinestra(classe), 1);
    Finestra f = CreaFinestra("progres", "P", 0, 0, 0, 200, 40, nullptr, 0);
    ContextPintura* c = ComencaPintura(f);
    ASSERT_NE(c, nullptr);
    struct Cas {
        const char* nom;
        long fet, mida;
        const char* text;
    };
    // The rows depend on their order, since each one draws at the same place and a call that draws
    // nothing leaves the text before it. 300000 of 1000000 is 30 %, not a quarter, so " 25 %"
    // stays; an entry of 499999 bytes reports no count, so the " 50 %" of the 500000 byte one
    // stays.
    const Cas casos[] = {
        {"C:\\Orvalis\\dades\\a.txt", 0, 1000000, "  0 %  -> a.txt                    "},
        {nullptr, 0, 1000000, "  0 %"},
        {nullptr, 250000, 1000000, " 25 %"},
        {nullptr, 300000, 1000000, " 25 %"},  // not at a quarter
        {nullptr, 1000000, 1000000, " 100 %"},
        {nullptr, 250000, 500000, " 50 %"},
        {nullptr, 0, 499999, " 50 %"},  // a small entry
        {"*", 1000000, 1000000, "100 % ->"},
    };
    for (const Cas& k : casos) {
        MostraBarraProgresText(k.nom, k.fet, k.mida, c);
        EXPECT_EQ(DonaTextPintat(f, 10, 10), k.text) << (k.nom ? k.nom : "") << " " << k.fet << "/" << k.mida;
    }
    AcabaPintura(f, c);
    EXPECT_NE(Transcripcio().find("== text\nfinestra: P\nposicio: 10,10\ntext: 100 % ->\n"), std::string::npos)
        << Transcripcio();
}

// --- After each package ---

TEST_F(ProvaInstaladorIntern, EntriesOfTheDefaultSubfolderMoveToTheChosenFolder)
{
    Instalacio.Directoris.DirectoriProgrames = "C:\\Orv";
    Escriu("Orv\\Palettes\\sub\\a.p25", "a", HoraLocal(2001, 2, 3, 4, 5, 6));
    Escriu("Orv\\Palettes\\b.p25", "b");
    Escriu("Altres\\c.txt", "c");
    CapcaleraPaquetVXZ p;
    // The first two entries belong to the sub-folder although one differs in case and the other
    // uses a forward slash. Palettesx only begins with the same letters and must stay where it is.
    p.Entrades = {Entrada("palettes\\sub\\a.p25", "Orv\\Palettes\\sub\\a.p25"),
                  Entrada("Palettes/b.p25", "Orv\\Palettes\\b.p25"), Entrada("Palettesx\\c.txt", "Altres\\c.txt")};

    // The chosen folder is the default one: nothing moves.
    MouEntradesDeSubdirectoriPaquet(p, "C:\\Orv\\Palettes", "Palettes");
    EXPECT_TRUE(Existeix("Orv\\Palettes\\b.p25"));

    MouEntradesDeSubdirectoriPaquet(p, "C:\\P", "Palettes");
    EXPECT_EQ(Llegeix("P\\sub\\a.p25"), "a");
    // The move keeps the file's date as well as its path below the sub-folder.
    EXPECT_EQ(Hora("P\\sub\\a.p25"), HoraLocal(2001, 2, 3, 4, 5, 6));
    EXPECT_EQ(Llegeix("P\\b.p25"), "b");
    EXPECT_EQ(Llegeix("Altres\\c.txt"), "c");
    // The emptied folders go, up to the program folder and never it.
    EXPECT_FALSE(Existeix("Orv\\Palettes"));
    EXPECT_TRUE(Existeix("Orv"));
}

TEST_F(ProvaInstaladorIntern, ParameterFileAndCataloguesOfTheLanguage)
{
    // With Spanish chosen, the .pes file becomes Orvalis.par and the .ses catalogue replaces the
    // .stb already there. The Catalan files beside them must not be taken.
    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_CASTELLA), 0);
    Escriu("Orv\\Orvalis.pca", "ca");
    Escriu("Orv\\Orvalis.pes", "es", HoraLocal(2002, 1, 1, 0, 0, 0));
    Escriu("Orv\\x.ses", "es");
    Escriu("Orv\\x.sca", "ca");
    Escriu("Orv\\x.stb", "ca");
    CapcaleraPaquetVXZ p;
    p.Entrades = {Entrada("Orvalis.pca", "Orv\\Orvalis.pca"), Entrada("Orvalis.pes", "Orv\\Orvalis.pes")};
    CopiaParametresIdioma(p);
    EXPECT_EQ(Llegeix("Orv\\Orvalis.par"), "es");
    EXPECT_EQ(Hora("Orv\\Orvalis.par"), HoraLocal(2002, 1, 1, 0, 0, 0));
    CopiaCatalegsIdioma("C:\\Orv");
    EXPECT_EQ(Llegeix("Orv\\x.stb"), "es");

    Escriu("Orv\\INST_VX3.000", "");
    // The stamp is made read-only to check that this does not keep it from being deleted.
    PosaAtributsFitxer("C:\\Orv\\INST_VX3.000", ATRIBUT_NOMES_LECTURA);
    p.Entrades.push_back(Entrada("INST_VX3.000", "Orv\\INST_VX3.000"));
    EsborraMarcaDataInstalador(p);
    EXPECT_FALSE(Existeix("Orv\\INST_VX3.000"));
}

// --- Folders ---

TEST_F(ProvaInstaladorIntern, DataFoldersProposedFromTheParameterFile)
{
    DirectorisInstalacio d;
    d.DirectoriConfiguracio = "C:\\Conf";
    d.DirectoriProgrames = "C:\\Prog";
    d.DirectoriMapes = "C:\\Maps";
    d.DirectoriPaletesServidor = "C:\\Srv\\Pal";
    d.DirectoriSimbolsServidor = "C:\\Srv\\Sym";
    d.DirectoriPlantillesServidor = "C:\\Srv\\Tpl";

    // No parameter file: the program folder's sub-folders; a client's own
    // ones, or the server's when it keeps them there.
    LlegeixDirectorisParametres(d, true);
    EXPECT_EQ(d.DirectoriPaletes, "C:\\Prog\\Palettes");
    EXPECT_EQ(d.DirectoriPlantilles, "C:\\Prog\\Template");
    EXPECT_EQ(d.DirectoriMapes, "C:\\Maps");
    // For a network client the flag decides: true proposes sub-folders of the client's
    // configuration folder, false the server's own folders, here C:\Srv\Sym.
    Instalacio.UbicacioInstalacio = UBICACIO_CLIENT_XARXA;
    LlegeixDirectorisParametres(d, true);
    EXPECT_EQ(d.DirectoriSimbols, "C:\\Conf\\Symbols");
    LlegeixDirectorisParametres(d, false);
    EXPECT_EQ(d.DirectoriSimbols, "C:\\Srv\\Sym");
    Instalacio.UbicacioInstalacio = UBICACIO_LOCAL;

    // The program folder's file, then the configuration folder's first.
    Escriu("Prog\\Orvalis.par", "[Orvalis]\r\nPalDir=ProgPal\r\n");
    LlegeixDirectorisParametres(d, true);
    EXPECT_EQ(d.DirectoriPaletes, "C:\\Prog\\ProgPal");
    // Relative values start from the folder of the file that holds them: ..\Mapes in C:\Conf gives
    // C:\Mapes, and Pal gives C:\Conf\Pal. An asterisk stands for the default sub-folder, and a
    // full path such as D:\T is taken as it is.
    Escriu("Conf\\Orvalis.par", "[Orvalis]\r\nImgDir=..\\Mapes\r\nPalDir=Pal\r\nSimbolDir=*\r\nPlantillaDir=D:\\T\r\n");
    LlegeixDirectorisParametres(d, false);
    EXPECT_EQ(d.DirectoriMapes, "C:\\Mapes");
    EXPECT_EQ(d.DirectoriPaletes, "C:\\Prog\\ProgPal") << "left alone without the palettes";
    LlegeixDirectorisParametres(d, true);
    EXPECT_EQ(d.DirectoriPaletes, "C:\\Conf\\Pal");
    EXPECT_EQ(d.DirectoriSimbols, "C:\\Conf\\Symbols");
    EXPECT_EQ(d.DirectoriPlantilles, "D:\\T");
}

TEST_F(ProvaInstaladorIntern, FolderCheckAndWriteProbe)
{
    Escriu("Dins\\-", "the user's own file");
    Escriu("Fitxer", "not a folder");
    // Folders that exist raise no question, so the first line answers the third call. No refuses
    // C:\Nou\A, Yes then creates it, and the last Yes tries to make a folder below a plain file,
    // which fails and brings the message.
    UsaGuio("quadre IDNO @10008\n"
            "quadre IDYES @10008\n"
            "quadre IDYES @10008\n"
            "quadre IDOK Incorrect directory name C:\\\\Fitxer\\\\sub. Is it write protected (read only)?\n");
    EXPECT_EQ(ComprovaDirectoriInstalacio(nullptr, "C:\\Dins", false), 1);
    EXPECT_EQ(ComprovaDirectoriInstalacio(nullptr, "C:\\Dins", true), 1);
    // The probe leaves nothing behind and never touches a file of the user's.
    EXPECT_EQ(Llegeix("Dins\\-"), "the user's own file");
    EXPECT_EQ(std::distance(fs::directory_iterator(L("Dins")), fs::directory_iterator()), 1);

    EXPECT_EQ(ComprovaDirectoriInstalacio(nullptr, "C:\\Nou\\A", true), 0);
    // After a No not even the parent folder may have been made.
    EXPECT_FALSE(Existeix("Nou"));
    EXPECT_EQ(ComprovaDirectoriInstalacio(nullptr, "C:\\Nou\\A", false), 1);
    EXPECT_TRUE(fs::is_directory(L("Nou\\A")));
    EXPECT_TRUE(fs::is_empty(L("Nou\\A")));
    EXPECT_EQ(ComprovaDirectoriInstalacio(nullptr, "C:\\Fitxer\\sub", true), 0);
}

// --- The choice dialogs ---

TEST_F(ProvaInstaladorIntern, InstallTypeDialog)
{
    // A network client preselected: Upgrade files disabled; the server
    // disables Full.
    Instalacio.UbicacioInstalacio = UBICACIO_CLIENT_XARXA;
    // Control 717 is the network client and 718 the server, while 716, clicked further down, is
    // the local installation. Moving from 717 to 718 swaps which of 702 and 703 can be chosen.
    UsaGuio("dialeg IDCANCEL DialegTipusInstalacio\n"
            "  estat 717 marcat\n  estat 703 inactiu\n  estat 702 actiu per-defecte\n"
            "  clic 718\n  estat 702 inactiu\n  estat 703 actiu\n");
    EXPECT_EQ(DialegModal("DialegTipusInstalacio", nullptr, GestionaDialegTipusInstalacio), IDCANCEL);

    // The server's Typical: no configuration, extensions or shortcuts.
    UsaGuio("dialeg 700 DialegTipusInstalacio\n  clic 718\n");
    ASSERT_EQ(DialegModal("DialegTipusInstalacio", nullptr, GestionaDialegTipusInstalacio), IDOK);
    EXPECT_EQ(Instalacio.UbicacioInstalacio, UBICACIO_SERVIDOR);
    EXPECT_EQ(Instalacio.TipusInstalacio, TIPUS_TIPICA);
    EXPECT_EQ((std::vector<int>{Instalacio.OpcioCopiaFitxers, Instalacio.OpcioConfiguracio,
                                Instalacio.OpcioExtensions, Instalacio.OpcioAccessosDirectes}),
              (std::vector<int>{1, 0, 0, 0}));

    // Customized: a cancelled options dialog changes nothing but the
    // location; every box cleared gives no option at all.
    Instalacio.UbicacioInstalacio = UBICACIO_LOCAL;
    // Set to 1 beforehand, so that the zeros expected at the end can only come from the options
    // dialog.
    Instalacio.OpcioConfiguracio = Instalacio.OpcioExtensions = Instalacio.OpcioAccessosDirectes = 1;
    // One DialegModal call runs through all four dialogs, because cancelling the options returns
    // to the type dialog. In the last one, clearing 710 also unticks and disables 711 without a
    // click of its own.
    UsaGuio("dialeg 701 DialegTipusInstalacio\n  clic 717\n"
            "dialeg IDCANCEL DialegOpcionsInstalacio\n  estat 710 amagat\n  estat 711 marcat\n"
            "dialeg 701 DialegTipusInstalacio\n  clic 716\n"
            "dialeg IDOK DialegOpcionsInstalacio\n"
            "  clic 710\n  estat 711 inactiu no-marcat\n  clic 712\n  clic 713\n");
    ASSERT_EQ(DialegModal("DialegTipusInstalacio", nullptr, GestionaDialegTipusInstalacio), IDOK);
    EXPECT_EQ(Instalacio.TipusInstalacio, TIPUS_PERSONALITZADA);
    EXPECT_EQ(Instalacio.UbicacioInstalacio, UBICACIO_LOCAL);
    EXPECT_EQ((std::vector<int>{Instalacio.OpcioCopiaFitxers, Instalacio.OpcioConfiguracio,
                                Instalacio.OpcioExtensions, Instalacio.OpcioAccessosDirectes}),
              (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(ProvaInstaladorIntern, FolderDialogFollowsTheProgramAndConfigurationFolders)
{
    DirectorisInstalacio& d = Instalacio.Directoris;
    d.DirectoriFont = "C:\\cd";
    d.DirectoriProgrames = d.DirectoriConfiguracio = "C:\\Orvalis";
    d.DirectoriMapes = "C:\\Maps";
    Escriu("Nova\\Orvalis.par", "[Orvalis]\r\nPalDir=Pal\r\n");
    fs::create_directories(L("cd"));
    // A new program folder in 604 carries the configuration folder 616 and the palettes 636 with
    // it. Choosing C:\Nova then reads the parameter file there: PalDir gives C:\Nova\Pal, and the
    // symbols, which it does not name, fall back to C:\Nova\Symbols. The missing source folder in
    // 601 brings a message and the dialog again.
    UsaGuio("dialeg IDOK DialegDirectoriInstalacioVX3\n"
            "  espera 636 C:\\Orvalis\\Palettes\n"
            "  text 604 C:\\Prog\n  espera 616 C:\\Prog\n  espera 636 C:\\Prog\\Palettes\n"
            "  text 616 C:\\Nova\n  espera 636 C:\\Nova\\Pal\n  espera 639 C:\\Nova\\Symbols\n"
            "  text 601 C:\\no_hi_es\n"
            "quadre IDOK @869\n"
            "dialeg IDCANCEL DialegDirectoriInstalacioVX3\n");
    EXPECT_EQ(DialegModal("DialegDirectoriInstalacioVX3", nullptr, GestionaDialegDirectoriInstalacio), IDCANCEL);
}

TEST_F(ProvaInstaladorIntern, NetworkClientFolders)
{
    Instalacio.UbicacioInstalacio = UBICACIO_CLIENT_XARXA;
    Instalacio.OpcioCopiaFitxers = 0;
    DirectorisInstalacio& d = Instalacio.Directoris;
    d.DirectoriProgrames = "C:\\Srv";
    d.DirectoriPaletesServidor = "C:\\Srv\\Palettes";
    d.DirectoriSimbolsServidor = "C:\\Srv\\Symbols";
    d.DirectoriPlantillesServidor = "C:\\Srv\\Template";
    d.DirectoriConfiguracio = "C:\\Cli";
    d.DirectoriMapes = "C:\\Maps";
    // All the folders exist beforehand, so the first dialog needs no answer about creating one.
    for (const char* c : {"Srv\\Palettes", "Srv\\Symbols", "Srv\\Template", "Cli", "Maps"})
        fs::create_directories(L(c));
    // On the server: the server's folders, disabled, and none of them tested.
    UsaGuio("dialeg IDOK DialegDirectoriInstalacioClientLAN\n"
            "  estat 604 inactiu\n  estat 631 marcat\n  estat 636 inactiu\n  espera 636 C:\\Srv\\Palettes\n");
    ASSERT_EQ(DialegModal("DialegDirectoriInstalacioClientLAN", nullptr, GestionaDialegDirectoriInstalacio), IDOK);
    EXPECT_EQ(d.DirectoriPaletes, "C:\\Srv\\Palettes");
    EXPECT_FALSE(Existeix("Srv\\Palettes\\-"));

    // Locally, with a new configuration folder that has no parameter file.
    UsaGuio("dialeg IDOK DialegDirectoriInstalacioClientLAN\n"
            "  clic 632\n  estat 636 actiu\n  text 616 C:\\Cli2\n  espera 636 C:\\Cli2\\Palettes\n"
            "quadre IDYES @10008\nquadre IDYES @10008\nquadre IDYES @10008\nquadre IDYES @10008\n");
    // The four Yes answers are for C:\Cli2 and for its Palettes, Symbols and Template; C:\Maps
    // already exists and is not asked about.
    ASSERT_EQ(DialegModal("DialegDirectoriInstalacioClientLAN", nullptr, GestionaDialegDirectoriInstalacio), IDOK);
    EXPECT_EQ(d.DirectoriConfiguracio, "C:\\Cli2");
    EXPECT_TRUE(fs::is_directory(L("Cli2\\Template")));
}

// --- Display, version, bootstrap package ---

TEST_F(ProvaInstaladorIntern, ColourDepthWarning)
{
    struct Cas {
        std::string pantalla;
        int64_t colors;
        bool avis;
    };
    std::string actual = "BitsPerPixel=24\nPlans=1\n";
    // The count is two to the power of bits times planes: 15 bits give 32768 and a warning, 16
    // give 65536 and none. 32 bits in 4 planes would be 128 bits, so the result is held at 2 to
    // the 62nd, which still fits in int64_t. A value that cannot be read gives 0 and no warning.
    for (const Cas& c : {Cas{"BitsPerPixel=15\nPlans=1\n", 32768, true}, Cas{"BitsPerPixel=16\nPlans=1\n", 65536, false},
                         Cas{"BitsPerPixel=8\nPlans=1\n", 256, true}, Cas{"BitsPerPixel=32\nPlans=4\n", int64_t{1} << 62, false},
                         Cas{"BitsPerPixel=\nPlans=1\n", 0, false}}) {
        // The change replaces one piece of text with another, so actual must hold exactly what the
        // system file contains now; it is brought up to date right after.
        CanviaSistemaIni({{actual, c.pantalla}});
        actual = c.pantalla;
        EXPECT_EQ(DonaNombreColorsPantalla(), c.colors) << c.pantalla;
        UsaGuio(c.avis ? "quadre IDYES Your display shows only " + std::to_string(c.colors) + " colours.\nquadre IDOK Open the Control Panel\n"
                       : "");
        AvisaProfunditatColor(nullptr);
        // Checked for each case, before the next UsaGuio restarts the interface.
        EXPECT_EQ(DonaErrorsIU(), 0) << c.pantalla;
    }
}

TEST_F(ProvaInstaladorIntern, VersionProbeFailureReadsAsOldWindows)
{
    // The normal value is checked first, so that the result below is known to come from the
    // emptied field.
    EXPECT_EQ(LlegeixVersioSistemaOperatiu().plataforma, 2u);
    CanviaSistemaIni({{"IdPlataforma=2\n", "IdPlataforma=\n"}});
    const VersioSistemaOperatiu v = LlegeixVersioSistemaOperatiu();
    EXPECT_EQ(v.plataforma, PLATAFORMA_SENSE_VERSIO);
    EXPECT_EQ(v.major, 3u);
    EXPECT_EQ(v.menor, 1u);
    EXPECT_EQ(v.service_pack, "Without Win32s");
}

TEST_F(ProvaInstaladorIntern, BootstrapPackage)
{
    const std::string cami = NomLinuxAPrograma((DirectoriProva() / "arrencada.vxz").string());
    ASSERT_EQ(EscriuPaquetIncrustat(cami), 0);
    FILE* f = std::fopen((DirectoriProva() / "arrencada.vxz").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    PaquetVXZ paquet = ObrePaquetVXZ(f);
    // The file can be closed here because only the entries already read into memory are used from
    // now on.
    std::fclose(f);
    ASSERT_TRUE(paquet);
    std::vector<std::string> noms;
    for (const EntradaPaquetVXZ& e : paquet->Entrades) {
        noms.push_back(MajusculesNomFitxer(e.CamiDesat));
        EXPECT_EQ(e.Metode, METODE_VXZ_DEFLATE);
    }
    std::sort(noms.begin(), noms.end());
    // The expected list has 16 names: the cover plus three catalogues in five extensions each.
    // Both lists are sorted, so the order in the package does not matter, but a missing, extra or
    // repeated entry does.
    std::vector<std::string> esperat{"PORTADA.BMP"};
    for (const char* c : {"GENERAL", "INST_VX5", "METADATA"})
        for (const char* e : {"DST", "SCA", "SES", "STB", "SUS"})
            esperat.push_back(std::string(c) + "." + e);
    std::sort(esperat.begin(), esperat.end());
    EXPECT_EQ(noms, esperat);

    // Unpacked into the private temporary folder; the clean-up at exit takes
    // the cover and the installer's catalogue, and the others when flagged.
    std::string temporal;
    PaquetVXZ desempaquetat = DesempaquetaPaquetIncrustat(temporal);
    ASSERT_TRUE(desempaquetat);
    // The clean-up works from these fields of Instalacio, so they must be set before it is called.
    Instalacio.DirectoriTemporalInstalador = temporal;
    Instalacio.CamiPortada = temporal + "\\portada.bmp";
    const std::optional<BlocDIB> portada = CarregaFitxerBMP(Instalacio.CamiPortada);
    ASSERT_TRUE(portada);
    EXPECT_EQ(DonaAmpladaDIB(*portada), 533);
    EXPECT_EQ(DonaAlcadaDIB(*portada), 295);
    EXPECT_EQ(DonaBitsPerPixelDIB(*portada), 8);
    EXPECT_EQ(LlegeixFitxer(NomProgramaALinux(temporal + "\\inst_vx5.sus")),
              LlegeixFitxer(DirectoriBinaris() + "/inst_vx5.sus"));
    // Only the metadata catalogue is flagged, so it goes along with the cover and the installer's
    // own, while general.stb must still be there afterwards.
    Instalacio.EsborraCatalegMetadataTemporal = true;
    EsborraFitxersTemporalsInstalador();
    for (const char* nom : {"portada.bmp", "inst_vx5.stb", "inst_vx5.DST", "metadata.sus"})
        EXPECT_NE(ComprovaAccesFitxer(temporal + "\\" + nom, 0), 0) << nom;
    EXPECT_EQ(ComprovaAccesFitxer(temporal + "\\general.stb", 0), 0);
    // Deletes what the clean-up left, the general catalogue among it. Some entries are already
    // gone, so the results are not looked at.
    for (const EntradaPaquetVXZ& e : desempaquetat->Entrades)
        EsborraFitxer(e.CamiSortida);
    EXPECT_EQ(DonaErrorsIU(), 0);
}

}  // namespace
