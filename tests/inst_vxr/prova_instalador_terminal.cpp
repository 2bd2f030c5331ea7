// The installer at a terminal: a person's keystrokes, sent through tmux,
// answer each dialog and box, and the screen is read back.
#include <regex>

#include "comu/eines_prova.h"
#include "prova_instalador_comu.h"

namespace {

class ProvaInstaladorTerminal : public ProvaInstalador {
protected:
    void TearDown() override
    {
        if (!sessio_.empty())
            Tmux({"kill-server"});
        ProvaInstalador::TearDown();
    }

    // Runs tmux on this test's own server; its standard output ("" when it
    // could not run), whatever its exit code.
    std::string Tmux(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), {"tmux", "-L", Socol()});
        return ExecutaOrdre(arguments).sortida;
    }

    std::string Socol() const { return "orvalis-" + DirectoriProva().filename().string(); }

    std::string Pantalla() const { return Tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", sessio_}); }

    // The prompts shown so far: lines that start with "> " (or are ">" alone).
    size_t Indicadors() const
    {
        size_t n = 0;
        std::istringstream s(Pantalla());
        for (std::string linia; std::getline(s, linia);)
            if (linia == ">" || linia.rfind("> ", 0) == 0)
                ++n;
        return n;
    }

    // Waits until the screen shows the text; false after 30 seconds.
    bool Espera(const std::string& text) const
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            if (Pantalla().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    void PremCtrlC() const { Tmux({"send-keys", "-t", sessio_, "C-c"}); }

    // Types a line, as a person answering the prompt. The program throws away
    // what was typed before a prompt shows, so the line waits for its own.
    void Tecleja(const std::string& linia)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Indicadors() <= teclejades_ && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_GT(Indicadors(), teclejades_) << "no prompt for \"" << linia << "\"\n" << Pantalla();
        ++teclejades_;
        if (!linia.empty())
            Tmux({"send-keys", "-t", sessio_, "-l", linia});
        Tmux({"send-keys", "-t", sessio_, "Enter"});
    }

    // Starts the installer in a detached session of 200 x 60 characters.
    void Arrenca(const std::string& entorn = "")
    {
        sessio_ = "instalador";
        const std::string ordre = entorn + "ORVALIS_SISTEMA='" + Arrel().string() + "' ORVALIS_IU=terminal ORVALIS_DIALEGS='" +
                                  VX_FONTS_DIR "/recursos/dialegs' '" + Programa() + "'; echo \"EXIT=$?\"; sleep 60";
        Tmux({"new-session", "-d", "-s", sessio_, "-x", "200", "-y", "60", ordre});
    }

private:
    std::string sessio_;
    size_t teclejades_ = 0;  // lines typed
};

TEST_F(ProvaInstaladorTerminal, APersonInstallsAPackageAtTheTerminal)
{
    REQUEREIX_PROGRAMA();
    REQUEREIX(Tmux({"-V"}).find("tmux") != std::string::npos, "tmux is missing");
    for (const char* d : {"Orvalis\\Palettes", "Orvalis\\Symbols", "Orvalis\\Template", "Mapes"})
        fs::create_directories(L(d));
    EscriuPaquet("font\\aplic.vxz", {MarcaInstalador(), {"dades\\a.txt", "a"}, {"Orvalis.pus", "[Orvalis]\r\n"}});

    Arrenca();
    ASSERT_TRUE(Espera("[DialegIdiomaInstalacio]")) << Pantalla();
    Tecleja("103");  // English
    Tecleja("");     // OK, the default button
    ASSERT_TRUE(Espera("[DialegTipusInstalacio]")) << Pantalla();
    ASSERT_TRUE(Espera("<Typical>")) << Pantalla();  // the accelerator is no '&' on the screen
    Tecleja("700");
    ASSERT_TRUE(Espera("[DialegDirectoriInstalacioVX3]")) << Pantalla();
    Tecleja("601=c:\\font");
    Tecleja("622=c:\\Mapes");
    Tecleja("");
    ASSERT_TRUE(Espera("[DialegTancaAplicacions]")) << Pantalla();
    EXPECT_NE(Pantalla().find("To proceed updating, you should close all the Orvalis"), std::string::npos);
    Tecleja("741");  // the list of files
    ASSERT_TRUE(Espera("[DialegLlistaFitxers]")) << Pantalla();
    EXPECT_NE(Pantalla().find("dades\\a.txt"), std::string::npos) << Pantalla();
    Tecleja("");
    Tecleja("");
    ASSERT_TRUE(Espera("[DLG_DADES_ORGANISME]")) << Pantalla();
    // The progress line names the package and, before the file's bar, the
    // file at work (at the end, the reader's closing step).
    EXPECT_TRUE(std::regex_search(Pantalla(), std::regex(R"(c:\\font\\aplic\.vxz  723 \[#+\] 100%  [^ ].*  729 \[)")))
        << Pantalla();
    Tecleja("1009=Institut de Prova");
    Tecleja("");
    // No report templates came with the package: a warning to acknowledge.
    ASSERT_TRUE(Espera("File PlantillaCompleta.htm is not in its place")) << Pantalla();
    Tecleja("");
    ASSERT_TRUE(Espera("Installation successful.")) << Pantalla();
    Tecleja("");
    ASSERT_TRUE(Espera("EXIT=0")) << Pantalla();
    EXPECT_EQ(Pantalla().find("<&"), std::string::npos) << Pantalla();
    EXPECT_EQ(Llegeix("Orvalis\\dades\\a.txt"), "a");
    EXPECT_NE(Llegeix("Orvalis\\Orvalis.par").find("OrganisationName=Institut de Prova"), std::string::npos);
}

// Ctrl-C at a prompt after the parameter file was set aside ends the run as
// Cancel does: the file is back, no temporary file is left, exit code 2.
TEST_F(ProvaInstaladorTerminal, CtrlCRestoresTheParameterFile)
{
    REQUEREIX_PROGRAMA();
    REQUEREIX(Tmux({"-V"}).find("tmux") != std::string::npos, "tmux is missing");
    for (const char* d : {"Orvalis\\Palettes", "Orvalis\\Symbols", "Orvalis\\Template", "Mapes"})
        fs::create_directories(L(d));
    const std::string usuari = "[Orvalis]\r\nUsuari=jo\r\n";
    Escriu("Orvalis\\Orvalis.par", usuari);
    EscriuPaquet("font\\aplic.vxz", {MarcaInstalador(), {"dades\\a.txt", "a"}, {"Orvalis.pus", "[Orvalis]\r\n"}});
    const fs::path temporal = DirectoriProva() / "tmp";
    fs::create_directories(temporal);

    Arrenca("TMPDIR='" + temporal.string() + "' ");
    ASSERT_TRUE(Espera("[DialegIdiomaInstalacio]")) << Pantalla();
    Tecleja("103");
    Tecleja("");
    ASSERT_TRUE(Espera("[DialegTipusInstalacio]")) << Pantalla();
    Tecleja("700");
    ASSERT_TRUE(Espera("[DialegDirectoriInstalacioVX3]")) << Pantalla();
    Tecleja("601=c:\\font");
    Tecleja("622=c:\\Mapes");
    Tecleja("");
    ASSERT_TRUE(Espera("[DialegTancaAplicacions]")) << Pantalla();
    EXPECT_FALSE(Existeix("Orvalis\\Orvalis.par")) << "set aside by now";
    PremCtrlC();
    ASSERT_TRUE(Espera("EXIT=2")) << Pantalla();
    // The question was interrupted, not left by an input that ended.
    EXPECT_NE(Pantalla().find("Interrupted: the question has no answer."), std::string::npos) << Pantalla();
    EXPECT_EQ(Pantalla().find("input has ended"), std::string::npos) << Pantalla();
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.par"), usuari);
    EXPECT_FALSE(Existeix("Orvalis\\Orvalis.PAK"));
    EXPECT_FALSE(Existeix("Orvalis\\dades\\a.txt"));
    EXPECT_TRUE(fs::is_empty(temporal)) << "the private temporary folder stays";
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(Arrel()))
        EXPECT_EQ(e.path().filename().string().rfind("~VX", 0), std::string::npos) << e.path();
    EXPECT_FALSE(fs::exists(Arrel() / "inst_vx5.diari"));
}

// What the installer says on standard output and standard error names a file
// as the Linux path a person types, never in the program's Windows form (the
// log may keep both): a damaged package, a destination that is a file.
TEST_F(ProvaInstaladorTerminal, MessagesNameLinuxPaths)
{
    REQUEREIX_PROGRAMA();
    EscriuPaquet("font\\aplic.vxz", {MarcaInstalador(), {"dades\\a.txt", "a"}});
    Escriu("font\\malmes.vxz", "VXZ no");
    Escriu("d2", "a file, not a folder");
    const struct {
        const char* cas;
        std::vector<std::string> arguments;
        std::string cami;  // the file the closing line names
    } casos[] = {
        {"damaged package", {L("font\\malmes.vxz").string()}, L("font\\malmes.vxz").string()},
        {"destination that is a file", {"/DT=" + L("d2").string(), L("font\\aplic.vxz").string()}, L("d2").string()},
    };
    for (const auto& c : casos) {
        const ResultatExecucio r = Executa("defecte", c.arguments);
        EXPECT_EQ(r.codi, 1) << c.cas << "\n" << r.sortida << r.errors;
        EXPECT_NE(r.sortida.find(c.cami), std::string::npos) << c.cas << "\n" << r.sortida;
        for (const std::string& text : {r.sortida, r.errors})
            EXPECT_EQ(text.find(":\\"), std::string::npos) << c.cas << ": a Windows-form name\n" << text;
    }
}

}  // namespace
