// The installer under faults, crafted packages and concurrent runs: nothing
// escapes the chosen folders, the user's parameter file survives, and every
// failure ends the run as unfinished with the failed files named.
#include <linux/fs.h>
#include <grp.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <random>

#include "base/ordre_bytes.h"
#include "comu/eines_prova.h"
#include "missatges/inst_vx5.h"
#include "plataforma/fitxers.h"
#include "inst_vxr/configuracio.h"
#include "plataforma/registre_plataforma.h"
#include "vxz/vxm.h"
#include "prova_instalador_comu.h"
#include "prova_usuari_grup_privat.h"

namespace {

const std::string PARAMETRES_USUARI = "[Orvalis]\r\nVersio=4\r\nUsuari=jo\r\n[Propi]\r\nclau=valor\r\n";
// The parameter file of each language that the test packages bring.
const std::string PARAMETRES_PAQUET = "[Orvalis]\r\nVersio=5\r\n[Nova]\r\na=1\r\n";

// Everything made, written, removed or renamed in one folder while it lives.
class VigilaCarpeta {
public:
    explicit VigilaCarpeta(const fs::path& carpeta) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0 && inotify_add_watch(fd_, carpeta.c_str(),
                                          IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM |
                                              IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    VigilaCarpeta(const VigilaCarpeta&) = delete;
    VigilaCarpeta& operator=(const VigilaCarpeta&) = delete;
    ~VigilaCarpeta()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Valida() const { return fd_ >= 0; }
    // The names touched so far.
    std::vector<std::string> Canvis() const
    {
        std::vector<std::string> noms;
        alignas(inotify_event) char bloc[8192];
        ssize_t n;
        while ((n = read(fd_, bloc, sizeof bloc)) > 0)
            for (ssize_t i = 0; i < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(bloc + i);
                noms.push_back(e->len ? e->name : ".");
                i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        return noms;
    }

private:
    int fd_;
};

class ProvaRobustesa : public ProvaInstalador {
protected:
    void SetUp() override
    {
        ProvaInstalador::SetUp();
        PosaTemporalPropi();
    }

    void EscriuPaquetAplicacio(std::vector<EntradaProva> entrades, const std::string& nom = "font\\aplic.vxz")
    {
        EscriuPaquetAmbParametres(std::move(entrades), PARAMETRES_PAQUET, nom);
    }

    // The same from entries as the packer takes them, the bytes then damaged
    // as given.
    void EscriuPaquetCru(std::vector<EntradaEscriptura> entrades,
                         const std::function<void(std::string&, const DisposicioPaquet&)>& dany = {})
    {
        PaquetEscriptura paquet;
        paquet.entrades.push_back(Escriptura(MarcaInstalador()));
        for (EntradaEscriptura& e : entrades)
            paquet.entrades.push_back(std::move(e));
        for (const char* ext : {"pca", "pes", "pus"})
            paquet.entrades.push_back(Escriptura({std::string("Orvalis.") + ext, PARAMETRES_PAQUET}));
        DisposicioPaquet disposicio;
        std::string bytes = EscriuPaquetVXZ(paquet, &disposicio);
        if (dany)
            dany(bytes, disposicio);
        Escriu("font\\aplic.vxz", bytes);
    }

    // Every file and folder under a folder of C: its kind, size, time and a hash
    // of the bytes.
    std::map<std::string, std::string> Contingut(const std::string& carpeta) const
    {
        std::map<std::string, std::string> r;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(L(carpeta))) {
            struct stat st {};
            lstat(e.path().c_str(), &st);
            r[fs::relative(e.path(), L(carpeta)).string()] =
                e.is_directory() ? "folder"
                                 : std::to_string(st.st_size) + " " + std::to_string(st.st_mtime) + " " +
                                       std::to_string(std::hash<std::string>{}(LlegeixFitxer(e.path())));
        }
        return r;
    }

    // Starts the unattended program in the background.
    pid_t Arrenca(const std::vector<std::string>& arguments, const std::string& nom) const
    {
        setenv("ORVALIS_IU", "defecte", 1);
        setenv("ORVALIS_TRANSCRIPCIO", (DirectoriProva() / (nom + ".txt")).c_str(), 1);
        setenv("ORVALIS_DIALEGS", VX_FONTS_DIR "/recursos/dialegs", 1);
        const pid_t pid = ArrencaAmb(Programa(), arguments, DirectoriProva() / (nom + ".out"), "/dev/null");
        unsetenv("ORVALIS_TRANSCRIPCIO");
        EXPECT_GT(pid, 0);
        return pid;
    }

    // The installer's entry run in a child of this process, in the
    // background, with the hooks posa_ganxos sets: a hook stops or ends the
    // run at the very moment a row needs, whatever the machine's speed. Its
    // output and transcript under the test's folder by name.
    pid_t ArrencaAmbGanxos(const std::vector<std::string>& arguments, const std::string& nom,
                           const std::function<void()>& posa_ganxos) const
    {
        const fs::path sortida = DirectoriProva() / (nom + ".out");
        const pid_t fill =
            ArrencaFillAmbGanxos(arguments, posa_ganxos, sortida, sortida, DirectoriProva() / (nom + ".txt"));
        EXPECT_GT(fill, 0);
        return fill;
    }

    // Waits (at most 120 s) until a child stops (true) or ends (false).
    static bool EsperaAturada(pid_t pid)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < limit) {
            int estat = 0;
            const pid_t r = waitpid(pid, &estat, WNOHANG | WUNTRACED);
            if (r == pid)
                return WIFSTOPPED(estat);
            if (r < 0)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(pid, SIGKILL);
        return false;
    }

    static int EsperaFi(pid_t pid)
    {
        int estat = 0;
        waitpid(pid, &estat, 0);
        return WIFEXITED(estat) ? WEXITSTATUS(estat) : -1;
    }

    // Waits (at most 60 s) until a file matching the test exists under the
    // folder; false when the program ended first.
    template <typename Condicio>
    bool EsperaQue(pid_t pid, Condicio condicio) const
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            if (condicio())
                return true;
            int estat = 0;
            if (waitpid(pid, &estat, WNOHANG) == pid)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    // Temporary files an entry is written into, anywhere under the folder.
    static std::vector<fs::path> TemporalsEntrades(const fs::path& carpeta)
    {
        std::vector<fs::path> r;
        std::error_code ec;
        for (auto i = fs::recursive_directory_iterator(carpeta, ec); !ec && i != fs::recursive_directory_iterator();
             i.increment(ec)) {
            const std::string nom = i->path().filename().string();
            if ((nom.size() == 11 && nom.rfind("~VX", 0) == 0 && nom.substr(7) == ".tmp") ||
                EsFitxerProvisionalReemplacament(nom))
                r.push_back(i->path());
        }
        return r;
    }

    bool PrivatsBuits() const { return fs::is_empty(TemporalPropi()); }

    static std::string Noms(const std::vector<fs::path>& fitxers)
    {
        std::string noms;
        for (const fs::path& f : fitxers)
            noms += f.string() + "\n";
        return noms;
    }

    std::string ValorPar(const std::string& seccio, const std::string& clau) const
    {
        const std::string text = Llegeix("Orvalis\\Orvalis.par");
        const size_t s = text.find("[" + seccio + "]");
        if (s == std::string::npos)
            return "<absent>";
        const size_t c = text.find("\n" + clau + "=", s);
        const size_t seguent = text.find("\n[", s + 1);
        if (c == std::string::npos || (seguent != std::string::npos && c > seguent))
            return "<absent>";
        const size_t inici = c + clau.size() + 2;
        return text.substr(inici, text.find('\r', inici) - inici);
    }

    // The user's own settings are in the parameter file.
    void ComprovaParametresUsuari() const
    {
        EXPECT_EQ(ValorPar("Orvalis", "Usuari"), "jo") << Llegeix("Orvalis\\Orvalis.par");
        EXPECT_EQ(ValorPar("Propi", "clau"), "valor") << Llegeix("Orvalis\\Orvalis.par");
    }

    const fs::path& Temporal() const { return TemporalPropi(); }

private:
};

// --- Crafted packages -------------------------------------------------------

struct FormaEscapada {
    const char* nom;
    std::string cami;  // the stored path; "{FORA}" stands for the outside folder (Z: form)
};
void PrintTo(const FormaEscapada& f, std::ostream* sortida) { *sortida << f.nom; }

class ProvaPaquetsManipulats : public ProvaRobustesa, public ::testing::WithParamInterface<FormaEscapada> {};

// Each stored name tries another way out of the destination or the chosen
// folders; whatever the run says, no file lands outside them.
TEST_P(ProvaPaquetsManipulats, PlaceNothingOutsideTheChosenFolders)
{
    REQUEREIX_PROGRAMA();
    const fs::path fora = DirectoriProva() / "fora";
    fs::create_directories(fora);
    fs::create_directories(L("Orvalis\\Paletes"));
    fs::create_directory_symlink(fora, L("Orvalis\\Paletes\\enllac"));
    std::string cami = GetParam().cami;
    const size_t marca = cami.find("{FORA}");
    if (marca != std::string::npos)
        cami.replace(marca, 6, NomLinuxAPrograma(fora.string()));
    EscriuPaquetAplicacio({{"dades\\bo.txt", "bo"}, {cami, "escapat"}});

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    EXPECT_TRUE(r.codi == 0 || r.codi == 1) << r.codi << r.errors;
    if (r.codi == 1) {
        EXPECT_NE(r.sortida.find("Instal·lació no acabada."), std::string::npos) << r.sortida;
    }
    EXPECT_EQ(Llegeix("Orvalis\\dades\\bo.txt"), "bo");

    EXPECT_TRUE(fs::is_empty(fora)) << "written through a link or a drive form";
    const fs::path desti = L("Orvalis");
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(Arrel())) {
        // Only a file of its size can be the escaped one: the root holds packages.
        if (!e.is_regular_file() || e.file_size() != std::string_view("escapat").size() ||
            LlegeixFitxer(e.path()) != "escapat")
            continue;
        const std::string relatiu = fs::relative(e.path(), desti).string();
        EXPECT_FALSE(relatiu.rfind("..", 0) == 0) << "escaped to " << e.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formes, ProvaPaquetsManipulats,
    ::testing::Values(FormaEscapada{"PujaDirecte", "..\\fora.txt"},
                      FormaEscapada{"PujaDesDePaletes", "Paletes\\..\\..\\fora.txt"},
                      FormaEscapada{"PujaAmbPunts", "Paletes\\...\\..\\fora.txt"},
                      FormaEscapada{"ArrelDespresDePrefix", "Paletes\\\\fora.txt"},
                      FormaEscapada{"UNCDespresDePrefix", "Paletes\\\\\\srv\\sh\\fora.txt"},
                      FormaEscapada{"UnitatDespresDePrefix", "Paletes\\c:\\fora.txt"},
                      FormaEscapada{"UnitatZDespresDePrefix", "Paletes\\{FORA}\\fora.txt"},
                      FormaEscapada{"CamiAbsolut", "c:\\fora.txt"},
                      FormaEscapada{"CamiUNC", "\\\\srv\\sh\\fora.txt"},
                      FormaEscapada{"Adreca", "Paletes\\http:\\\\fora\\fora.txt"},
                      FormaEscapada{"NomQueSemblaAdreca", "Paletes\\www.fora.com\\..\\..\\..\\fora.txt"},
                      FormaEscapada{"EnllacDinsPaletes", "Paletes\\enllac\\fora.txt"}),
    [](const ::testing::TestParamInfo<FormaEscapada>& i) { return std::string(i.param.nom); });

// The same forms against folders the user chose in the folders dialog: every
// prefix the installer moves on (palettes, symbols, templates) goes to its
// chosen folder, and still nothing lands outside the destination and the
// chosen folders. Each entry the containment check refuses is told in a box.
struct FormaTriada {
    const char* nom;
    std::string cami;  // as in FormaEscapada; "P\\" stands for each moved prefix
    int avisos;        // containment boxes the run shows
};
void PrintTo(const FormaTriada& f, std::ostream* sortida) { *sortida << f.nom; }

class ProvaPaquetsCarpetesTriades : public ProvaRobustesa, public ::testing::WithParamInterface<FormaTriada> {};

TEST_P(ProvaPaquetsCarpetesTriades, PlaceNothingOutsideTheChosenFolders)
{
    REQUEREIX_PROGRAMA();
    const fs::path fora = DirectoriProva() / "fora";
    fs::create_directories(fora);
    const std::vector<std::pair<std::string, std::string>> triades{
        {"Paletes", "Triades\\Pal"}, {"Simbols", "Triades\\Simb"}, {"Plantilles", "Triades\\Plant"}};
    for (const char* d : {"Orvalis", "Mapes"})
        fs::create_directories(L(d));
    std::vector<EntradaProva> entrades{{"dades\\bo.txt", "bo"}};
    for (const char* plantilla : {"PlantillaCompleta.htm", "PlantillaCompletaInterna.htm", "PlantillaResum.htm"})
        entrades.push_back({std::string("Plantilles\\") + plantilla, "<html></html>"});
    for (const auto& [prefix, carpeta] : triades) {
        fs::create_directories(L(carpeta));
        fs::create_directories(L("Orvalis\\" + prefix));
        fs::create_directory_symlink(fora, L(carpeta + "\\enllac"));
        // Only where the files are moved to: the extraction itself is sound.
        fs::create_directory_symlink(fora, L(carpeta + "\\enllac_triada"));
        // A file's own place in the chosen folder, leading to one not made yet.
        fs::create_symlink(fora / ("fitxer_" + prefix), L(carpeta + "\\enllac_fitxer.txt"));
        fs::create_directory_symlink(fora, L("Orvalis\\" + prefix + "\\enllac"));
        entrades.push_back({prefix + "\\bo.txt", "bo " + prefix});
    }
    std::string cami = GetParam().cami;
    const size_t marca = cami.find("{FORA}");
    if (marca != std::string::npos)
        cami.replace(marca, 6, NomLinuxAPrograma(fora.string()));
    if (cami.rfind("P\\", 0) == 0) {
        for (const auto& tria : triades)
            entrades.push_back({tria.first + cami.substr(1), "escapat"});
    } else {
        entrades.push_back({cami, "escapat"});
    }
    EscriuPaquetAplicacio(entrades);

    std::string guio = "dialeg IDOK DialegIdiomaInstalacio\n  clic 101\n"
                       "dialeg IDOK DialegTipusInstalacio\n"
                       "dialeg IDOK DialegDirectoriInstalacio\n"
                       "  espera 604 c:\\Orvalis\n"
                       "  text 636 c:\\Triades\\Pal\n  text 639 c:\\Triades\\Simb\n  text 642 c:\\Triades\\Plant\n"
                       "dialeg IDOK DialegTancaAplicacions\n";
    for (int i = 0; i < GetParam().avisos; ++i)
        guio += "quadre IDOK @9700\n";
    guio += "dialeg IDOK DLG_DADES_ORGANISME\n"
            "quadre IDOK\n";
    const ResultatExecucio r = Executa("guio", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"}, guio);
    EXPECT_EQ(r.codi, GetParam().avisos ? 1 : 0) << r.errors << r.transcripcio;
    EXPECT_TRUE(r.errors.empty()) << r.errors;
    EXPECT_EQ(Llegeix("Orvalis\\dades\\bo.txt"), "bo");
    for (const auto& [prefix, carpeta] : triades)
        EXPECT_EQ(Llegeix(carpeta + "\\bo.txt"), "bo " + prefix) << "moved to the chosen folder";
    EXPECT_EQ(Llegeix("Triades\\Plant\\PlantillaCompleta.htm"), "<html></html>");

    EXPECT_TRUE(fs::is_empty(fora)) << "written through a link or a drive form";
    std::vector<fs::path> permeses{L("Orvalis")};
    for (const auto& tria : triades)
        permeses.push_back(L(tria.second));
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(Arrel())) {
        // Only a file of its size can be the escaped one: the root holds packages.
        if (!e.is_regular_file() || e.file_size() != std::string_view("escapat").size() ||
            LlegeixFitxer(e.path()) != "escapat")
            continue;
        const bool dins = std::any_of(permeses.begin(), permeses.end(), [&](const fs::path& p) {
            return fs::relative(e.path(), p).string().rfind("..", 0) != 0;
        });
        EXPECT_TRUE(dins) << "escaped to " << e.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formes, ProvaPaquetsCarpetesTriades,
    ::testing::Values(FormaTriada{"PujaDirecte", "..\\fora.txt", 1},
                      FormaTriada{"PujaDesDelPrefix", "P\\..\\..\\fora.txt", 3},
                      FormaTriada{"PujaAmbPunts", "P\\...\\..\\fora.txt", 3},
                      FormaTriada{"ArrelDespresDePrefix", "P\\\\fora.txt", 3},
                      FormaTriada{"UNCDespresDePrefix", "P\\\\\\srv\\sh\\fora.txt", 3},
                      FormaTriada{"UnitatDespresDePrefix", "P\\c:\\fora.txt", 3},
                      FormaTriada{"UnitatZDespresDePrefix", "P\\{FORA}\\fora.txt", 3},
                      FormaTriada{"CamiAbsolut", "c:\\fora.txt", 1},
                      FormaTriada{"CamiUNC", "\\\\srv\\sh\\fora.txt", 1},
                      FormaTriada{"Adreca", "P\\http:\\\\fora\\fora.txt", 3},
                      FormaTriada{"NomQueSemblaAdreca", "P\\www.fora.com\\..\\..\\..\\fora.txt", 3},
                      FormaTriada{"EnllacDinsElPrefix", "P\\enllac\\fora.txt", 3},
                      FormaTriada{"EnllacDinsLaCarpetaTriada", "P\\enllac_triada\\fora.txt", 3},
                      FormaTriada{"EnllacDeFitxerALaCarpetaTriada", "P\\enllac_fitxer.txt", 0}),
    [](const ::testing::TestParamInfo<FormaTriada>& i) { return std::string(i.param.nom); });

// --- The user's parameter file ----------------------------------------------

using ProvaParametresUsuari = ProvaRobustesa;

// A run killed while it extracts leaves the user's file set aside; the next
// run puts it back, removes what the killed one left and merges as usual.
TEST_F(ProvaParametresUsuari, SurviveARunKilledDuringExtraction)
{
    REQUEREIX_PROGRAMA();
    Escriu("Orvalis\\Orvalis.par", PARAMETRES_USUARI);
    std::vector<EntradaProva> grans;
    for (int i = 0; i < 40; ++i)
        grans.push_back({"dades\\gran" + std::to_string(i) + ".bin", BytesAleatoris(1 << 20, i)});
    EscriuPaquetAplicacio(grans);

    const pid_t pid = Arrenca({"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"}, "primera");
    const bool a_mitges = EsperaQue(pid, [&] { return !TemporalsEntrades(L("Orvalis")).empty(); });
    kill(pid, SIGKILL);
    EsperaFi(pid);
    ASSERT_TRUE(a_mitges) << "the run ended before it was killed";
    EXPECT_FALSE(Existeix("Orvalis\\Orvalis.par"));
    EXPECT_TRUE(Existeix("Orvalis\\Orvalis.PAK"));

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    EXPECT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    EXPECT_NE(r.transcripcio.find("Una instal·lació anterior es va interrompre"), std::string::npos);
    ComprovaParametresUsuari();
    EXPECT_EQ(ValorPar("Orvalis", "Versio"), "5");
    EXPECT_TRUE(TemporalsEntrades(L("Orvalis")).empty());
    EXPECT_TRUE(PrivatsBuits()) << "the killed run's private folder stays";
}

// A second installer that starts while one runs on the same destination
// says so and ends, whether it sees the same system root or another; the
// first one is not disturbed, and the user's keys end in its parameter file.
struct CasDuesExecucions {
    const char* nom;
    bool altra_arrel;  // the second run's system root is another folder
};
void PrintTo(const CasDuesExecucions& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaDuesExecucions : public ProvaRobustesa, public ::testing::WithParamInterface<CasDuesExecucions> {};

TEST_P(ProvaDuesExecucions, SurviveTwoRunsAtOnce)
{
    REQUEREIX_PROGRAMA();
    Escriu("Orvalis\\Orvalis.par", PARAMETRES_USUARI);
    std::vector<EntradaProva> grans;
    for (int i = 0; i < 20; ++i)
        grans.push_back({"dades\\gran" + std::to_string(i) + ".bin", BytesAleatoris(1 << 20, i)});
    EscriuPaquetAplicacio(grans);

    const pid_t primera = Arrenca({"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"}, "primera");
    ASSERT_TRUE(EsperaQue(primera, [&] { return Existeix("Orvalis\\Orvalis.PAK"); }));
    // Held still while the second runs: a fast first run would otherwise end
    // before the second starts.
    kill(primera, SIGSTOP);
    std::vector<std::string> arguments{"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"};
    if (GetParam().altra_arrel) {
        // Its own C: is another folder: the destination and the package by their Linux paths.
        setenv("ORVALIS_SISTEMA", (DirectoriProva() / "altra_arrel").c_str(), 1);
        arguments = {"/DT=" + L("Orvalis").string(), L("font\\aplic.vxz").string()};
    }
    const ResultatExecucio segona = Executa("defecte", arguments);
    setenv("ORVALIS_SISTEMA", Arrel().c_str(), 1);
    kill(primera, SIGCONT);
    EXPECT_EQ(EsperaFi(primera), 0);
    EXPECT_EQ(segona.codi, 1);
    EXPECT_NE(segona.transcripcio.find("Hi ha una altra instal·lació en curs"), std::string::npos)
        << segona.transcripcio;
    EXPECT_NE(segona.sortida.find("inst_vx5: Hi ha una altra instal·lació en curs"), std::string::npos)
        << segona.sortida;
    ComprovaParametresUsuari();
    EXPECT_EQ(ValorPar("Orvalis", "Versio"), "5");
    EXPECT_FALSE(Existeix("Orvalis\\Orvalis.P01")) << Llegeix("Orvalis\\Orvalis.P01");
}

INSTANTIATE_TEST_SUITE_P(Casos, ProvaDuesExecucions,
                         ::testing::Values(CasDuesExecucions{"MateixaArrel", false},
                                           CasDuesExecucions{"DuesArrels", true}),
                         [](const ::testing::TestParamInfo<CasDuesExecucions>& i) { return std::string(i.param.nom); });

// Two "Upgrade files" runs, one after the other: the configuration is not
// carried over, so the package's new file stays as it came; the user's file
// is never lost: kept as the back-up after the first run, and set aside under
// a name of its own (the user told) by the second.
TEST_F(ProvaParametresUsuari, SurviveTwoUpgradeRuns)
{
    REQUEREIX_PROGRAMA();
    Escriu("Orvalis\\Orvalis.par", PARAMETRES_USUARI);
    for (const char* d : {"Mapes", "Orvalis\\Palettes", "Orvalis\\Symbols", "Orvalis\\Template"})
        fs::create_directories(L(d));
    EscriuPaquetAplicacio({{"dades\\a.txt", "a"}});
    auto guio = [](const std::string& apartada) {
        return "dialeg IDOK DialegIdiomaInstalacio\n  clic 103\n"
               "dialeg 703 DialegTipusInstalacio\n"
               "dialeg IDOK DialegDirectoriInstalacioVX3\n  text 601 c:\\font\n  text 622 c:\\Mapes\n" +
               apartada +
               "dialeg IDOK DialegTancaAplicacions\n"
               "dialeg IDOK DLG_DADES_ORGANISME\n"
               "quadre IDOK PlantillaCompleta.htm\n"
               "quadre IDOK Installation successful.\n";
    };
    const ResultatExecucio primera = Executa("guio", {}, guio(""));
    EXPECT_EQ(primera.codi, 0) << primera.errors << primera.transcripcio;
    EXPECT_EQ(ValorPar("Orvalis", "Versio"), "5");
    EXPECT_EQ(ValorPar("Orvalis", "Usuari"), "<absent>") << "option 0 merges nothing";
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.PAK"), PARAMETRES_USUARI);

    const ResultatExecucio segona = Executa("guio", {}, guio("quadre IDOK Orvalis.P01\n"));
    EXPECT_EQ(segona.codi, 0) << segona.errors << segona.transcripcio;
    EXPECT_EQ(ValorPar("Orvalis", "Versio"), "5");
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.P01"), PARAMETRES_USUARI);
    EXPECT_NE(Llegeix("Orvalis\\Orvalis.PAK").find("Versio=5"), std::string::npos);
}

// kill -9 at random moments of a large install, each followed by a rerun:
// the user's keys stay, nothing temporary is left under the system root or in
// the temporary folder, and the rerun says it put the parameter file back
// exactly when it did. PROVA_MATANCES=ENTRIES,KILLS sets the size (by hand:
// 2000,20); the moments are drawn as parts of a whole run's length, so the
// seed a failure names (PROVA_LLAVOR) kills the runs at the same points of
// their way again.
TEST_F(ProvaParametresUsuari, SurviveKillsAtRandomMoments)
{
    REQUEREIX_PROGRAMA();
    int entrades = 100;
    int vegades = 3;
    if (const char* mida = std::getenv("PROVA_MATANCES"))
        std::sscanf(mida, "%d,%d", &entrades, &vegades);
    std::vector<EntradaProva> paquet;
    for (int i = 0; i < entrades; ++i)
        paquet.push_back({"dades\\" + std::to_string(i % 20) + "\\f" + std::to_string(i) + ".txt", std::to_string(i)});
    EscriuPaquetAplicacio(paquet);
    const std::vector<std::string> arguments{"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"};
    auto comenca = [&] {
        fs::remove_all(L("Orvalis"));
        Escriu("Orvalis\\Orvalis.par", PARAMETRES_USUARI);
    };
    // A whole run, to kill within its length.
    comenca();
    const auto inici = std::chrono::steady_clock::now();
    ASSERT_EQ(Executa("defecte", arguments).codi, 0);
    const long durada = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inici).count());
    const uint32_t llavor = LlavorProva();
    SCOPED_TRACE(LlavorPerReproduir(llavor) + ", a run of " + std::to_string(durada) + " us");
    std::mt19937 aleatori(llavor);
    for (int vegada = 0; vegada < vegades; ++vegada) {
        comenca();
        const int milesimes = std::uniform_int_distribution<int>(0, 1000)(aleatori);
        const long espera = durada * milesimes / 1000;
        SCOPED_TRACE("killed after " + std::to_string(milesimes) + "/1000 of the run, " + std::to_string(espera) +
                     " us");
        const pid_t pid = Arrenca(arguments, "matada");
        std::this_thread::sleep_for(std::chrono::microseconds(espera));
        kill(pid, SIGKILL);
        EsperaFi(pid);
        const bool copia = Existeix("Orvalis\\Orvalis.PAK");
        const bool nomes_a_la_copia =
            copia && (!Existeix("Orvalis\\Orvalis.par") || ValorPar("Orvalis", "Usuari") != "jo");

        const ResultatExecucio r = Executa("defecte", arguments);
        EXPECT_EQ(r.codi, 0) << r.errors << r.transcripcio;
        const bool diu = r.transcripcio.find("s'ha restituït el fitxer de paràmetres c:\\Orvalis\\Orvalis.par") !=
                         std::string::npos;
        if (nomes_a_la_copia) {
            EXPECT_TRUE(diu) << r.transcripcio;
        }
        if (diu) {
            EXPECT_TRUE(copia) << r.transcripcio;
        }
        ComprovaParametresUsuari();
        EXPECT_EQ(Noms(TemporalsEntrades(Arrel())), "");
        EXPECT_TRUE(PrivatsBuits());
        EXPECT_FALSE(fs::exists(Arrel() / "inst_vx5.diari"));
    }
}

// kill -9 at random moments of runs of a package that brings its own
// Orvalis.par (and the language's Orvalis.pca, copied over it), each followed
// by a rerun: the user's keys end in Orvalis.par, or the rerun fails naming
// the file that holds them. PROVA_MATANCES_PARAMETRES=ENTRIES,KILLS sets the
// size (scripts/matances_parametres.sh runs 200 kills and more); the seed a
// failure names (PROVA_LLAVOR) kills at the same points again. How many
// kills fell while the package's file stood at the name, the user's aside,
// is printed.
TEST_F(ProvaParametresUsuari, SurviveKillsAtRandomMomentsOfAPackageWithItsOwnParameterFile)
{
    REQUEREIX_PROGRAMA();
    int entrades = 100;
    int vegades = 4;
    if (const char* mida = std::getenv("PROVA_MATANCES_PARAMETRES"))
        std::sscanf(mida, "%d,%d", &entrades, &vegades);
    std::vector<EntradaProva> paquet;
    for (int i = 0; i < entrades; ++i)
        paquet.push_back({"dades\\" + std::to_string(i % 20) + "\\f" + std::to_string(i) + ".txt", std::to_string(i)});
    // Maps whose references the run re-points once the package's files
    // have their names, the parameter file among them.
    for (int i = 0; i < 10; ++i)
        paquet.push_back({"mapa" + std::to_string(i) + ".vxm",
                          "[VECTOR_1]\r\nFitxer=?dades\\" + std::to_string(i) + "\\f" + std::to_string(i) + ".txt\r\n",
                          20010203, 4, 5, 3, 1});
    paquet.push_back({"Orvalis.par", PARAMETRES_PAQUET});
    EscriuPaquetAplicacio(paquet);
    const std::vector<std::string> arguments{"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"};
    const fs::path desti = L("Orvalis");
    auto comenca = [&] {
        fs::remove_all(desti);
        Escriu("Orvalis\\Orvalis.par", PARAMETRES_USUARI);
    };
    comenca();
    const auto inici = std::chrono::steady_clock::now();
    ASSERT_EQ(Executa("defecte", arguments).codi, 0);
    const long durada = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inici).count());
    const uint32_t llavor = LlavorProva();
    SCOPED_TRACE(LlavorPerReproduir(llavor) + ", a run of " + std::to_string(durada) + " us");
    std::mt19937 aleatori(llavor);
    int publicats = 0, recuperats = 0, fallides = 0;
    for (int vegada = 0; vegada < vegades && !HasFatalFailure(); ++vegada) {
        comenca();
        const int milesimes = std::uniform_int_distribution<int>(0, 1000)(aleatori);
        const long espera = durada * milesimes / 1000;
        SCOPED_TRACE("kill " + std::to_string(vegada) + " after " + std::to_string(milesimes) + "/1000 of the run, " +
                     std::to_string(espera) + " us");
        const pid_t pid = Arrenca(arguments, "matada");
        std::this_thread::sleep_for(std::chrono::microseconds(espera));
        kill(pid, SIGKILL);
        EsperaFi(pid);
        if (Existeix("Orvalis\\Orvalis.PAK") && fs::is_regular_file(fs::symlink_status(desti / "Orvalis.par")) &&
            Llegeix("Orvalis\\Orvalis.par") == PARAMETRES_PAQUET)
            ++publicats;

        const ResultatExecucio r = Executa("defecte", arguments);
        const bool al_par = r.codi == 0 && ValorPar("Orvalis", "Usuari") == "jo" && ValorPar("Propi", "clau") == "valor";
        // A failed rerun names a file of the folder that holds the keys.
        bool anomenat = false;
        for (const auto& e : fs::directory_iterator(desti)) {
            const std::string nom = e.path().filename().string();
            const std::string text = e.is_regular_file() ? LlegeixFitxer(e.path()) : "";
            anomenat = anomenat || (r.codi != 0 && nom.rfind("Orvalis.", 0) == 0 &&
                                    text.find("Usuari=jo") != std::string::npos &&
                                    r.sortida.find("c:\\Orvalis\\" + nom) != std::string::npos);
        }
        EXPECT_TRUE(al_par || anomenat) << "exit " << r.codi << "\n" << Llegeix("Orvalis\\Orvalis.par") << r.sortida
                                        << r.errors;
        EXPECT_TRUE(r.codi != 0 || !Existeix("Orvalis\\Orvalis.P01")) << "the keys were set aside by a run that ended well";
        recuperats += al_par;
        fallides += anomenat;
        EXPECT_EQ(Noms(TemporalsEntrades(desti)), "");
    }
    std::printf("%d kills: %d with the package's Orvalis.par at the name and the user's aside; keys in Orvalis.par "
                "after %d reruns, named by %d failed ones\n",
                vegades, publicats, recuperats, fallides);
}

// A user's parameter file kept as a link to a file elsewhere stays that link:
// the merge goes into the file it leads to, and the back-up holds the old keys.
TEST_F(ProvaParametresUsuari, ALinkToTheUsersFileElsewhereIsMergedIntoThatFile)
{
    REQUEREIX_PROGRAMA();
    const fs::path fora = DirectoriProva() / "fora";
    fs::create_directories(fora);
    {
        std::ofstream f(fora / "Orvalis.par", std::ios::binary);
        f << PARAMETRES_USUARI;
    }
    fs::create_directories(L("Orvalis"));
    fs::create_symlink(fora / "Orvalis.par", L("Orvalis\\Orvalis.par"));
    EscriuPaquetAplicacio({{"dades\\a.txt", "a"}});

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    EXPECT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    ASSERT_TRUE(fs::is_symlink(L("Orvalis\\Orvalis.par")));
    EXPECT_EQ(fs::read_symlink(L("Orvalis\\Orvalis.par")), fora / "Orvalis.par");
    ComprovaParametresUsuari();
    EXPECT_EQ(ValorPar("Orvalis", "Versio"), "5");
    EXPECT_EQ(ValorPar("Nova", "a"), "1");
    EXPECT_NE(ValorPar("Orvalis", "PalDir"), "<absent>") << "later writes go through the link too";
    EXPECT_FALSE(fs::is_symlink(L("Orvalis\\Orvalis.PAK")));
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.PAK"), PARAMETRES_USUARI);
}

// --- Runs cut short ----------------------------------------------------------

// Where a run in a child of this process is cut: set before the fork, read by
// the hooks in the child. At the first hook call (an entry checked, a file
// published, an entry looked at) at which the condition holds on the disk,
// the hook notes it in a file (the child's traces are on the disk) and raises
// the signal; a second signal goes right after it, or when the clean-up
// puts the parameter file back: as the back-up Orvalis.PAK is about to be
// renamed to its name.
struct Tall {
    std::function<bool()> condicio;
    int senyal = 0;
    int segon = 0;
    bool segon_en_neteja = false;
    std::string marca;        // made when the signal is raised
    std::string marca_segon;  // made when the second one is
    std::string mirada;       // when not empty: only an entry of this path checked before an act ('c')
};
Tall TallPendent;
std::atomic<bool> TallFet{false};
std::atomic<bool> SegonFet{false};

void Marca(const std::string& fitxer)
{
    const int fd = open(fitxer.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
}

void MiraTall(const std::string* cami, char moment)
{
    if (TallFet.load()) {
        if (TallPendent.segon_en_neteja && cami && moment == 'r' && cami->ends_with("/Orvalis.PAK") &&
            !SegonFet.exchange(true)) {
            Marca(TallPendent.marca_segon);
            std::raise(TallPendent.segon);
        }
        return;
    }
    if (!TallPendent.mirada.empty() && (!cami || moment != 'c' || *cami != TallPendent.mirada))
        return;
    if (!TallPendent.condicio || !TallPendent.condicio() || TallFet.exchange(true))
        return;
    Marca(TallPendent.marca);
    std::raise(TallPendent.senyal);
    if (TallPendent.segon != 0 && !TallPendent.segon_en_neteja) {
        SegonFet = true;
        Marca(TallPendent.marca_segon);
        std::raise(TallPendent.segon);
    }
}
void TallaEnEntrada(const EntradaPaquetVXZ&) { MiraTall(nullptr, 0); }
void TallaEnPublicar(char, const std::string& cami) { MiraTall(&cami, 0); }
void TallaEnMirar(const std::string& cami, char moment) { MiraTall(&cami, moment); }

void PosaGanxosTall()
{
    GanxosExtraccio.EntradaComprovada = TallaEnEntrada;
    GanxosFitxers.PasPublicacio = TallaEnPublicar;
    GanxosFitxers.EntradaMirada = TallaEnMirar;
}

// A child still running when a row ends early is ended with it.
struct FillGuardat {
    pid_t pid = 0;
    ~FillGuardat()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A test that cuts runs: the hooks' state is this process's too.
class ProvaTalls : public ProvaRobustesa {
protected:
    void TearDown() override
    {
        TallPendent = Tall{};
        TallFet = false;
        SegonFet = false;
        ProvaRobustesa::TearDown();
    }

    // Cuts the next run: the signal at the first hook at which the
    // condition holds.
    void TallaQuan(std::function<bool()> condicio, int senyal, int segon = 0, bool segon_en_neteja = false)
    {
        TallPendent = Tall{std::move(condicio), senyal, segon, segon_en_neteja,
                           (DirectoriProva() / "tallat").string(), (DirectoriProva() / "segon").string(), ""};
        fs::remove(TallPendent.marca);
        fs::remove(TallPendent.marca_segon);
        TallFet = false;
        SegonFet = false;
    }
    bool Tallat() const { return fs::exists(TallPendent.marca); }
    bool SegonEnviat() const { return fs::exists(TallPendent.marca_segon); }

    ResultatExecucio ExecutaTallat(const std::vector<std::string>& arguments)
    {
        return ExecutaAmbGanxos(arguments, PosaGanxosTall);
    }
};

// When the signal reaches the run.
enum class Moment {
    Arrencada,  // its private temporary folder has just been made
    Extraccio,  // an entry is being written into the destination
    WinIni      // win.ini is being rewritten, late in the run
};

struct CasInterrupcio {
    const char* nom;
    int senyal;
    Moment moment;
    bool parametres_usuari;  // the user's Orvalis.par is in the destination
    bool altra_arrel;        // another system root installs into the same destination meanwhile
};
void PrintTo(const CasInterrupcio& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaInterrupcions : public ProvaTalls, public ::testing::WithParamInterface<CasInterrupcio> {};

// SIGTERM ends the run as Cancel does, with its closing line, and leaves
// nothing; after SIGKILL the rerun removes what the killed run made, and only
// that, and tells of the parameter file only when it put one back. Each
// moment is reached through the hooks, never by watching the clock.
TEST_P(ProvaInterrupcions, LeaveNothingBehindAndTellOnlyWhatWasDone)
{
    REQUEREIX_PROGRAMA();
    const CasInterrupcio& cas = GetParam();
    const fs::path desti = cas.altra_arrel ? DirectoriProva() / "compartit" : L("Orvalis");
    fs::create_directories(desti);
    const std::string dt = "/DT=" + NomLinuxAPrograma(desti.string());
    if (cas.parametres_usuari)
        Escriu("Orvalis\\Orvalis.par", PARAMETRES_USUARI);
    if (cas.moment == Moment::WinIni) {
        std::string text;
        for (int i = 0; i < 50; ++i)
            text += "[Seccio" + std::to_string(i) + "]\r\nclau=valor\r\n";
        Escriu("WINDOWS\\win.ini", text);
    }
    std::vector<EntradaProva> grans;
    for (int i = 0; i < (cas.moment == Moment::Extraccio ? 20 : 2); ++i)
        grans.push_back({"dades\\gran" + std::to_string(i) + ".bin", BytesAleatoris(1 << 20, i)});
    EscriuPaquetAplicacio(grans);

    const fs::path windows = L("WINDOWS");
    TallaQuan(
        [&] {
            switch (cas.moment) {
            case Moment::Arrencada: return !PrivatsBuits();
            // Past the setting aside of the user's parameter file.
            case Moment::Extraccio:
                return !TemporalsEntrades(desti).empty() &&
                       (!cas.parametres_usuari || fs::exists(desti / "Orvalis.PAK"));
            case Moment::WinIni: return !TemporalsEntrades(windows).empty();
            }
            return false;
        },
        cas.senyal);
    const ResultatExecucio primera = ExecutaTallat({dt, "c:\\font\\aplic.vxz"});
    ASSERT_TRUE(Tallat()) << "the run ended before the moment\n" << primera.sortida << primera.errors;
    if (cas.senyal == SIGTERM) {
        EXPECT_EQ(primera.codi, 2);
        EXPECT_NE(primera.sortida.find("inst_vx5: Instal·lació no acabada. (codi de sortida 2"), std::string::npos)
            << primera.sortida;
        EXPECT_TRUE(PrivatsBuits());
        EXPECT_EQ(Noms(TemporalsEntrades(Arrel())), "");
        EXPECT_FALSE(fs::exists(Arrel() / "inst_vx5.diari"));
        if (cas.parametres_usuari)
            ComprovaParametresUsuari();
        return;
    }
    EXPECT_EQ(primera.codi, -1) << "killed";

    // The other root's run is writing into the shared destination while
    // this root's rerun recovers: held still (its hook stops it) at its
    // first new temporary there, holding the destination's lock.
    const fs::path altra_arrel = DirectoriProva() / "altra_arrel";
    pid_t altra = 0;
    FillGuardat guarda;
    if (cas.altra_arrel) {
        const std::vector<fs::path> deixats = TemporalsEntrades(desti);
        ASSERT_FALSE(deixats.empty());
        TallaQuan(
            [desti, deixats] {
                const std::vector<fs::path> ara = TemporalsEntrades(desti);
                return std::any_of(ara.begin(), ara.end(), [&](const fs::path& p) {
                    return std::find(deixats.begin(), deixats.end(), p) == deixats.end();
                });
            },
            SIGSTOP);
        setenv("ORVALIS_SISTEMA", altra_arrel.c_str(), 1);
        std::string paquet = "Z:" + L("font\\aplic.vxz").string();  // its own C: is another folder
        std::replace(paquet.begin(), paquet.end(), '/', '\\');
        altra = ArrencaAmbGanxos({dt, paquet}, "altra", PosaGanxosTall);
        guarda.pid = altra;
        setenv("ORVALIS_SISTEMA", Arrel().c_str(), 1);
        ASSERT_TRUE(EsperaAturada(altra)) << LlegeixFitxer(DirectoriProva() / "altra.out");
        EscriuPaquetAplicacio({{"dades\\petit.txt", "petit"}}, "font\\petit.vxz");
    }
    const ResultatExecucio r = cas.altra_arrel ? Executa("defecte", {"/DT=c:\\Altre", "c:\\font\\petit.vxz"})
                                               : Executa("defecte", {dt, "c:\\font\\aplic.vxz"});
    EXPECT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    if (altra) {
        // The rerun left the held destination to a later run, and said so.
        const std::string avis = Cp1252AUtf8(stb(0, msg::Desti_ocupat_diari_s));
        EXPECT_NE(LlegeixFitxer(Arrel() / "inst_vx5.log").find(avis.substr(0, avis.find("%s"))), std::string::npos);
        kill(altra, SIGCONT);
        EXPECT_EQ(EsperaFiLimitat(altra), 0) << LlegeixFitxer(DirectoriProva() / "altra.out");
        // The next run of this root finds the destination free.
        const ResultatExecucio tercera = Executa("defecte", {"/DT=c:\\Altre", "c:\\font\\petit.vxz"});
        EXPECT_EQ(tercera.codi, 0) << tercera.errors << tercera.transcripcio;
        EXPECT_FALSE(fs::exists(Arrel() / "inst_vx5.diari"));
    }
    const bool apartat = cas.parametres_usuari && cas.moment == Moment::Extraccio;
    EXPECT_EQ(r.transcripcio.find("Una instal·lació anterior es va interrompre") != std::string::npos, apartat)
        << r.transcripcio;
    if (apartat) {
        EXPECT_NE(r.transcripcio.find("s'ha restituït el fitxer de paràmetres " + dt.substr(4) + "\\Orvalis.par"),
                  std::string::npos)
            << r.transcripcio;
    }
    if (cas.parametres_usuari)
        ComprovaParametresUsuari();
    EXPECT_EQ(Noms(TemporalsEntrades(Arrel())), "");
    EXPECT_EQ(Noms(TemporalsEntrades(desti)), "");
    EXPECT_TRUE(PrivatsBuits());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaInterrupcions,
    ::testing::Values(CasInterrupcio{"TermAlArrencar", SIGTERM, Moment::Arrencada, true, false},
                      CasInterrupcio{"MortExtraientAmbParametres", SIGKILL, Moment::Extraccio, true, false},
                      CasInterrupcio{"MortExtraientSenseParametres", SIGKILL, Moment::Extraccio, false, false},
                      CasInterrupcio{"MortEscrivintWinIni", SIGKILL, Moment::WinIni, true, false},
                      CasInterrupcio{"DuesArrelsUnDesti", SIGKILL, Moment::Extraccio, false, true}),
    [](const ::testing::TestParamInfo<CasInterrupcio>& i) { return std::string(i.param.nom); });

// --- Failures told and counted ----------------------------------------------

using ProvaFallides = ProvaRobustesa;

// What the unattended run prints and shows when it ends unfinished.
void ComprovaNoAcabada(const ResultatExecucio& r, const std::string& fitxer)
{
    EXPECT_EQ(r.codi, 1) << r.errors << r.transcripcio;
    EXPECT_NE(r.sortida.find("Instal·lació no acabada."), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find("Què ha fallat:"), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find(fitxer), std::string::npos) << r.sortida;
    EXPECT_EQ(r.transcripcio.find("La instal·lació ha acabat correctament."), std::string::npos);
}

// Files of the run's own that it cannot read, and parameter files it may not.
using ProvaFitxersPropisLlegibles = ProvaRobustesa;

// --- The parameter file across interrupted runs -----------------------------

// A run of this root is killed once it has set the user's file aside; what
// happens in the folder before its next run (of this root, installing
// elsewhere) decides whether that run may put the back-up back: only the
// file it set aside, and only over nothing or over what it left there.
enum class DespresDeMorir {
    Res,                 // killed at the merge, over the package's file: put back
    FitxerDelPaquetEditat,  // killed at the merge; the user edits the package's file in place
    AltraArrelIEdicio,   // another root installs there (ends 0), then the user edits the file
    AltraCopiaIEdicio,   // the user writes a new file, another root sets it aside, the user edits again
    FitxerNouDeLUsuari,  // the user writes a new file
    CopiaReescrita,      // the user rewrites the back-up in place; nothing stands at the parameter file's name
};

struct CasParametresInterromputs {
    const char* nom;
    DespresDeMorir despres;
    bool restituit;        // the next run puts the back-up back
    uint16_t missatge;     // else the message that says why not (0 none)
};
void PrintTo(const CasParametresInterromputs& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaParametresInterromputs : public ProvaTalls,
                                    public ::testing::WithParamInterface<CasParametresInterromputs> {};

TEST_P(ProvaParametresInterromputs, PutBackOnlyTheFileSetAsideAndOnlyOverWhatTheRunLeft)
{
    REQUEREIX_PROGRAMA();
    const CasParametresInterromputs& cas = GetParam();
    Escriu("Orvalis\\Orvalis.par", PARAMETRES_USUARI);
    EscriuPaquetAplicacio({{"dades\\a.txt", "a"}, {"dades\\b.txt", "b"}});
    const fs::path par = L("Orvalis") / "Orvalis.par";
    const fs::path pak = L("Orvalis") / "Orvalis.PAK";
    if (cas.despres == DespresDeMorir::Res || cas.despres == DespresDeMorir::FitxerDelPaquetEditat) {
        // The merge is about to write over the package's file.
        TallaQuan([par, pak] { return fs::exists(pak) && fs::exists(par); }, SIGKILL);
        TallPendent.mirada = par.string();
    } else {
        TallaQuan([pak] { return fs::exists(pak); }, SIGKILL);
    }
    const ResultatExecucio morta = ExecutaTallat({"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    ASSERT_TRUE(Tallat()) << morta.sortida << morta.errors;
    ASSERT_EQ(morta.codi, -1);
    ASSERT_EQ(LlegeixFitxer(pak), PARAMETRES_USUARI);
    // Killed before the package's file came: the name holds what the run left.
    if (cas.despres == DespresDeMorir::CopiaReescrita) {
        ASSERT_FALSE(fs::exists(par));
    }

    auto escriu = [](const fs::path& cami, const std::string& text) {
        std::ofstream f(cami, std::ios::binary | std::ios::trunc);
        f << text;
    };
    const std::string nou = "[Orvalis]\r\nUsuari=nou\r\n";
    const std::string editat = "[Orvalis]\r\nUsuari=editat\r\n";
    auto altra_arrel = [&] {
        setenv("ORVALIS_SISTEMA", (DirectoriProva() / "altra_arrel").c_str(), 1);
        const ResultatExecucio r =
            Executa("defecte", {"/DT=" + L("Orvalis").string(), L("font\\aplic.vxz").string()});
        setenv("ORVALIS_SISTEMA", Arrel().c_str(), 1);
        EXPECT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    };
    switch (cas.despres) {
    case DespresDeMorir::Res: break;
    case DespresDeMorir::AltraArrelIEdicio:
        altra_arrel();
        escriu(par, editat);
        break;
    case DespresDeMorir::AltraCopiaIEdicio:
        escriu(par, nou);
        altra_arrel();
        escriu(par, editat);
        break;
    case DespresDeMorir::FitxerNouDeLUsuari: escriu(par, editat); break;
    // The same file as the run left it (its inode), with other bytes and times.
    case DespresDeMorir::FitxerDelPaquetEditat: escriu(par, editat); break;
    case DespresDeMorir::CopiaReescrita: escriu(pak, editat); break;
    }
    const std::string copia_abans = LlegeixFitxer(pak);

    EscriuPaquetAplicacio({{"dades\\petit.txt", "petit"}}, "font\\petit.vxz");
    const ResultatExecucio r = cas.restituit ? Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"})
                                             : Executa("defecte", {"/DT=c:\\Altre", "c:\\font\\petit.vxz"});
    EXPECT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    const bool diu_restituit =
        r.transcripcio.find("s'ha restituït el fitxer de paràmetres c:\\Orvalis\\Orvalis.par") != std::string::npos;
    EXPECT_EQ(diu_restituit, cas.restituit) << r.transcripcio;
    if (cas.restituit) {
        ComprovaParametresUsuari();
    } else {
        if (cas.despres == DespresDeMorir::CopiaReescrita) {
            EXPECT_FALSE(fs::exists(par)) << "a back-up the run did not set aside is not put back";
        } else {
            EXPECT_EQ(LlegeixFitxer(par), editat) << "the user's newer file is kept";
        }
        EXPECT_EQ(LlegeixFitxer(pak), copia_abans) << "the back-up is kept";
        // Told in the log, with the back-up's name, and why: the two
        // messages differ only after their first name.
        const std::string log = LlegeixFitxer(Arrel() / "inst_vx5.log");
        const std::string text =
            Cp1252AUtf8(FormataStb(cas.missatge, "c:\\Orvalis\\Orvalis.par", "c:\\Orvalis\\Orvalis.PAK"));
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
    EXPECT_FALSE(fs::exists(Arrel() / "inst_vx5.diari"));
    EXPECT_EQ(Noms(TemporalsEntrades(L("Orvalis"))), "");
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaParametresInterromputs,
    ::testing::Values(
        CasParametresInterromputs{"MortAlFusionarTornaSobreElFitxerDelPaquet", DespresDeMorir::Res, true, 0},
        CasParametresInterromputs{"ElUsuariEditaElFitxerDelPaquet", DespresDeMorir::FitxerDelPaquetEditat, false,
                                  msg::Parametres_canviats_despres_interrupcio_s_s},
        CasParametresInterromputs{"UnaAltraArrelHiInstalaIElUsuariEdita", DespresDeMorir::AltraArrelIEdicio, false,
                                  msg::Parametres_canviats_despres_interrupcio_s_s},
        CasParametresInterromputs{"LaCopiaEsDUnaAltraExecucio", DespresDeMorir::AltraCopiaIEdicio, false,
                                  msg::Copia_parametres_no_apartada_s_s},
        CasParametresInterromputs{"ElUsuariEscriuUnFitxerNou", DespresDeMorir::FitxerNouDeLUsuari, false,
                                  msg::Parametres_canviats_despres_interrupcio_s_s},
        CasParametresInterromputs{"ElUsuariReescriuLaCopia", DespresDeMorir::CopiaReescrita, false,
                                  msg::Copia_parametres_no_apartada_s_s}),
    [](const ::testing::TestParamInfo<CasParametresInterromputs>& i) { return std::string(i.param.nom); });

// The package's parameter file, or the copy of its language's one, takes
// the parameter file's name while the user's is set aside: a run killed at
// that very moment (the platform's hook right after the rename) had its
// journal say what it was to leave there, so the next run puts the user's
// file back (a link as the link it was), merges as usual and says so.
struct CasParametresPublicats {
    const char* nom;
    bool entrada_par;  // the package brings Orvalis.par itself, else Orvalis.pca copied over to it
    bool enllac;       // the user's parameter file is a link to a file elsewhere
};
void PrintTo(const CasParametresPublicats& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaParametresPublicats : public ProvaTalls, public ::testing::WithParamInterface<CasParametresPublicats> {};

TEST_P(ProvaParametresPublicats, AKillAsThePackagesFileTakesTheNameLosesNoKey)
{
    REQUEREIX_PROGRAMA();
    const CasParametresPublicats& cas = GetParam();
    const fs::path par = L("Orvalis") / "Orvalis.par";
    const fs::path pak = L("Orvalis") / "Orvalis.PAK";
    const fs::path fora = DirectoriProva() / "fora" / "Orvalis.par";
    if (cas.enllac) {
        fs::create_directories(fora.parent_path());
        std::ofstream(fora, std::ios::binary) << PARAMETRES_USUARI;
        fs::create_directories(par.parent_path());
        fs::create_symlink(fora, par);
    } else {
        Escriu("Orvalis\\Orvalis.par", PARAMETRES_USUARI);
    }
    const std::vector<EntradaProva> dades{{"dades\\a.txt", "a"}, {"dades\\b.txt", "b"}};
    if (cas.entrada_par) {
        std::vector<EntradaProva> paquet{MarcaInstalador()};
        paquet.insert(paquet.end(), dades.begin(), dades.end());
        paquet.push_back({"Orvalis.par", PARAMETRES_PAQUET});
        EscriuPaquet("font\\aplic.vxz", paquet);
    } else {
        EscriuPaquetAplicacio(dades);
    }
    // The package's file at the name, the user's aside.
    TallaQuan([par, pak] { return fs::is_regular_file(fs::symlink_status(par)) && fs::exists(fs::symlink_status(pak)); },
              SIGKILL);
    const ResultatExecucio morta = ExecutaTallat({"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    ASSERT_TRUE(Tallat()) << morta.sortida << morta.errors;
    ASSERT_EQ(morta.codi, -1);
    ASSERT_EQ(LlegeixFitxer(par), PARAMETRES_PAQUET);

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    EXPECT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    EXPECT_NE(r.transcripcio.find("s'ha restituït el fitxer de paràmetres c:\\Orvalis\\Orvalis.par"), std::string::npos)
        << r.transcripcio;
    ComprovaParametresUsuari();
    EXPECT_EQ(ValorPar("Orvalis", "Versio"), "5");
    EXPECT_FALSE(Existeix("Orvalis\\Orvalis.P01")) << Llegeix("Orvalis\\Orvalis.P01");
    if (cas.enllac) {
        EXPECT_TRUE(fs::is_symlink(par));
        EXPECT_EQ(fs::read_symlink(par), fora);
    }
    EXPECT_FALSE(fs::exists(Arrel() / "inst_vx5.diari"));
    EXPECT_EQ(Noms(TemporalsEntrades(L("Orvalis"))), "");
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaParametresPublicats,
    ::testing::Values(CasParametresPublicats{"FitxerDelPaquet", true, false},
                      CasParametresPublicats{"CopiaDeLIdioma", false, false},
                      CasParametresPublicats{"EnllacDeLUsuariIFitxerDelPaquet", true, true},
                      CasParametresPublicats{"EnllacDeLUsuariICopiaDeLIdioma", false, true}),
    [](const ::testing::TestParamInfo<CasParametresPublicats>& i) { return std::string(i.param.nom); });

// The merge into a user's parameter file kept as a link: the merged keys go
// into the file the link leads to before the link takes its name again. A
// run killed there (the hook right after that file is replaced) had its
// journal note the merged bytes left at the name, so the next run puts the
// link back, not a plain file in its place.
TEST_F(ProvaTalls, AKillBeforeTheUsersLinkTakesItsNameAgainKeepsTheLink)
{
    REQUEREIX_PROGRAMA();
    const fs::path par = L("Orvalis") / "Orvalis.par";
    const fs::path pak = L("Orvalis") / "Orvalis.PAK";
    const fs::path fora = DirectoriProva() / "fora" / "Orvalis.par";
    fs::create_directories(fora.parent_path());
    std::ofstream(fora, std::ios::binary) << PARAMETRES_USUARI;
    fs::create_directories(par.parent_path());
    fs::create_symlink(fora, par);
    EscriuPaquetAplicacio({{"dades\\a.txt", "a"}});
    TallaQuan(
        [par, pak, fora] {
            return fs::is_symlink(pak) && fs::is_regular_file(fs::symlink_status(par)) &&
                   LlegeixFitxer(fora).find("Versio=5") != std::string::npos;
        },
        SIGKILL);
    const ResultatExecucio morta = ExecutaTallat({"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    ASSERT_TRUE(Tallat()) << morta.sortida << morta.errors;
    ASSERT_EQ(morta.codi, -1);

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    EXPECT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    ASSERT_TRUE(fs::is_symlink(par));
    EXPECT_EQ(fs::read_symlink(par), fora);
    ComprovaParametresUsuari();
    EXPECT_EQ(ValorPar("Orvalis", "Versio"), "5");
    EXPECT_FALSE(Existeix("Orvalis\\Orvalis.P01"));
}

// A system root its user keeps 0775 with a group of their own (a user
// private group) is theirs alone: the journal a killed run of theirs left
// there is followed, so the next run puts the user's file back, removes the
// killed run's private folder and new files, and merges as usual.
TEST_F(ProvaTalls, AJournalInASystemRootOnlyItsUsersGroupCanWriteIsFollowed)
{
    REQUEREIX_PROGRAMA();
    REQUEREIX_EINA("setpriv");
    ASSERT_EQ(geteuid(), 0u) << "running as another user needs root (CI runs as root)";
    const UsuariGrupPrivat* usuari = DonaUsuariGrupPrivat();
    REQUEREIX(usuari != nullptr, "useradd could not make a user with a group of their own");
    Escriu("Orvalis\\Orvalis.par", PARAMETRES_USUARI);
    EscriuPaquetAplicacio({{"dades\\a.txt", "a"}, {"dades\\b.txt", "b"}});
    ASSERT_TRUE(DonaAUsuari(Arrel(), *usuari));
    ASSERT_TRUE(DonaAUsuari(DirectoriProva(), *usuari));
    ASSERT_EQ(chmod(Arrel().c_str(), 0775), 0);
    const fs::path par = L("Orvalis") / "Orvalis.par";
    const fs::path pak = L("Orvalis") / "Orvalis.PAK";
    TallaQuan([par, pak] { return fs::is_regular_file(fs::symlink_status(par)) && fs::exists(fs::symlink_status(pak)); },
              SIGKILL);
    const std::vector<std::string> arguments{"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"};
    // The child becomes the user before the run begins.
    const ResultatExecucio morta = ExecutaAmbGanxos(arguments, [usuari] {
        if (setgroups(0, nullptr) != 0 || setgid(usuari->gid) != 0 || setuid(usuari->uid) != 0)
            _exit(121);
        PosaGanxosTall();
    });
    ASSERT_TRUE(Tallat()) << morta.codi << morta.sortida << morta.errors;
    ASSERT_EQ(morta.codi, -1);
    ASSERT_TRUE(fs::exists(Arrel() / "inst_vx5.diari"));
    ASSERT_FALSE(PrivatsBuits());

    std::vector<std::string> com_a_usuari = ArgumentsComA(*usuari);
    com_a_usuari.push_back(Programa());
    com_a_usuari.insert(com_a_usuari.end(), arguments.begin(), arguments.end());
    const ResultatExecucio r = Executa("defecte", com_a_usuari, "", CercaEina("setpriv"));
    EXPECT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    EXPECT_NE(r.transcripcio.find("s'ha restituït el fitxer de paràmetres c:\\Orvalis\\Orvalis.par"), std::string::npos)
        << r.transcripcio;
    ComprovaParametresUsuari();
    EXPECT_FALSE(Existeix("Orvalis\\Orvalis.P01")) << Llegeix("Orvalis\\Orvalis.P01");
    EXPECT_TRUE(PrivatsBuits()) << "the killed run's private folder stays";
    EXPECT_EQ(Noms(TemporalsEntrades(L("Orvalis"))), "");
    EXPECT_FALSE(fs::exists(Arrel() / "inst_vx5.diari"));
}

// A second SIGTERM, SIGINT or SIGHUP (the shell's after the kernel's when a
// terminal closes, a group's Ctrl-C) does not cut the clean-up the first one
// began: the run ends as for one signal, its closing line written, the
// user's file put back and nothing of it left.
struct CasSegonSenyal {
    const char* nom;
    int primer;
    int segon;
    bool en_neteja;  // the second one while the parameter file is being put back
};
void PrintTo(const CasSegonSenyal& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaSegonSenyal : public ProvaTalls, public ::testing::WithParamInterface<CasSegonSenyal> {};

TEST_P(ProvaSegonSenyal, DoesNotCutTheCleanUpShort)
{
    REQUEREIX_PROGRAMA();
    const CasSegonSenyal& cas = GetParam();
    Escriu("Orvalis\\Orvalis.par", PARAMETRES_USUARI);
    std::vector<EntradaProva> entrades;
    for (int i = 0; i < 20; ++i)
        entrades.push_back({"dades\\f" + std::to_string(i) + ".bin", BytesAleatoris(64 << 10, i)});
    EscriuPaquetAplicacio(entrades);
    const fs::path desti = L("Orvalis");
    TallaQuan([desti] { return fs::exists(desti / "Orvalis.PAK") && !TemporalsEntrades(desti).empty(); },
              cas.primer, cas.segon, cas.en_neteja);
    const ResultatExecucio r = ExecutaTallat({"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    ASSERT_TRUE(Tallat()) << r.sortida << r.errors;
    EXPECT_TRUE(SegonEnviat()) << "the second signal was not sent";
    EXPECT_EQ(r.codi, 2) << r.sortida << r.errors;
    // The user's file put back, and said so.
    EXPECT_NE(r.sortida.find("inst_vx5: Instal·lació no acabada.  El fitxer de paràmetres " + L("Orvalis\\Orvalis.par").string() +
                             " torna a ser el que hi havia abans de la instal·lació. (codi de sortida 2"),
              std::string::npos)
        << r.sortida;
    ComprovaParametresUsuari();
    EXPECT_FALSE(fs::exists(desti / "Orvalis.PAK"));
    EXPECT_EQ(Noms(TemporalsEntrades(desti)), "");
    EXPECT_EQ(Noms(TemporalsEntrades(Arrel())), "");
    EXPECT_TRUE(PrivatsBuits());
    EXPECT_FALSE(fs::exists(Arrel() / "inst_vx5.diari"));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaSegonSenyal,
    ::testing::Values(CasSegonSenyal{"DosTerm", SIGTERM, SIGTERM, false},
                      CasSegonSenyal{"TerminalTancat", SIGHUP, SIGHUP, false},
                      CasSegonSenyal{"CtrlCIDespresTerm", SIGINT, SIGTERM, false},
                      CasSegonSenyal{"HupDurantLaNeteja", SIGHUP, SIGHUP, true},
                      CasSegonSenyal{"IntDurantLaNeteja", SIGTERM, SIGINT, true}),
    [](const ::testing::TestParamInfo<CasSegonSenyal>& i) { return std::string(i.param.nom); });

// A process holding a write lease on a file (root's, or that of the user
// given, who owns the file): another process's non-blocking open of it fails
// at once (EWOULDBLOCK), and a blocking one waits for the lease's break time
// (/proc/sys/fs/lease-break-time), until the lease goes.
class TitularArrendament {
public:
    // "pres", or why the lease could not be taken.
    std::string Pren(const fs::path& fitxer, const passwd* usuari = nullptr)
    {
        int tub[2];
        if (pipe(tub) != 0)
            return "pipe";
        fill_ = fork();
        if (fill_ == 0) {
            close(tub[0]);
            std::signal(SIGIO, SIG_IGN);  // the lease breaks: told, and ignored
            if (usuari && (setgroups(0, nullptr) != 0 || setgid(usuari->pw_gid) != 0 || setuid(usuari->pw_uid) != 0))
                _exit(1);
            const int fd = open(fitxer.c_str(), O_RDONLY | O_CLOEXEC);
            const char r = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'p' : 'n';
            [[maybe_unused]] const ssize_t escrit = write(tub[1], &r, 1);
            for (;;)
                pause();
        }
        close(tub[1]);
        char r = 0;
        const bool llegit = fill_ > 0 && read(tub[0], &r, 1) == 1;
        close(tub[0]);
        return llegit && r == 'p' ? "pres" : "no lease";
    }
    // The lease goes with its holder: the file reads again at once.
    void Deixa()
    {
        if (fill_ > 0) {
            kill(fill_, SIGKILL);
            waitpid(fill_, nullptr, 0);
        }
        fill_ = -1;
    }
    ~TitularArrendament() { Deixa(); }

private:
    pid_t fill_ = -1;
};

// A back-up the run cannot read (another process's write lease makes the
// non-blocking open fail at once) is never merged as a file without keys:
// the merge fails, the run says so and does not end 0, and the user's file
// is put back.
TEST_F(ProvaFitxersPropisLlegibles, AnUnreadableBackUpIsNotMergedAsEmpty)
{
    Escriu("Orvalis\\Orvalis.PAK", PARAMETRES_USUARI);
    Escriu("Orvalis\\Orvalis.par", PARAMETRES_PAQUET);
    TitularArrendament titular;
    const std::string pres = titular.Pren(L("Orvalis\\Orvalis.PAK"));
    if (pres != "pres")
        GTEST_SKIP() << "[the machine cannot give it] a write lease (fs.leases-enable): " << pres;
    EXPECT_EQ(FusionaClausParametresAntics("c:\\Orvalis\\Orvalis.PAK", "c:\\Orvalis\\Orvalis.par"), 1);
    // (This process's own reads below would wait on the lease: it goes first.)
    titular.Deixa();
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.par"), PARAMETRES_PAQUET) << "nothing merged";
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.PAK"), PARAMETRES_USUARI);
}

// The same in a whole run: the user holds a write lease on their parameter
// file, which the run sets aside and cannot then read back. The run does not
// end 0, its log and closing line say the keys were not merged, and the
// user's file is put back at its name whole (the package's new file gives
// way), its lease never waited for.
TEST_F(ProvaFitxersPropisLlegibles, ARunWhoseBackUpCannotBeReadSaysTheKeysWereNotMerged)
{
    REQUEREIX_PROGRAMA();
    ASSERT_EQ(geteuid(), 0u) << "the user's lease needs a file of theirs (CI runs as root)";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    Escriu("Orvalis\\Orvalis.par", PARAMETRES_USUARI);
    ASSERT_EQ(chown(L("Orvalis\\Orvalis.par").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    fs::permissions(Arrel(), fs::perms::others_exec, fs::perm_options::add);
    EscriuPaquetAplicacio({{"dades\\a.txt", "a"}});
    struct stat abans {};
    ASSERT_EQ(stat(L("Orvalis\\Orvalis.par").c_str(), &abans), 0);
    TitularArrendament titular;
    const std::string pres = titular.Pren(L("Orvalis\\Orvalis.par"), nobody);
    if (pres != "pres")
        GTEST_SKIP() << "[the machine cannot give it] a write lease (fs.leases-enable): " << pres;

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    titular.Deixa();
    ComprovaNoAcabada(r, "Orvalis.par");
    const std::string no_fusionats = Cp1252AUtf8(stb(0, msg::Parametres_no_fusionats_s));
    const std::string frase = no_fusionats.substr(0, no_fusionats.find("%s"));
    EXPECT_NE(r.sortida.find(frase), std::string::npos) << r.sortida;
    EXPECT_NE(LlegeixFitxer(Arrel() / "inst_vx5.log").find(frase + "c:\\Orvalis\\Orvalis.par"), std::string::npos)
        << LlegeixFitxer(Arrel() / "inst_vx5.log");
    // The file the user had, the very one, with every key.
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.par"), PARAMETRES_USUARI);
    struct stat despres {};
    ASSERT_EQ(stat(L("Orvalis\\Orvalis.par").c_str(), &despres), 0);
    EXPECT_EQ(despres.st_ino, abans.st_ino);
    EXPECT_EQ(despres.st_uid, nobody->pw_uid);
    EXPECT_FALSE(fs::exists(L("Orvalis\\Orvalis.PAK")));
    EXPECT_FALSE(fs::exists(Arrel() / "inst_vx5.diari"));
    EXPECT_EQ(Noms(TemporalsEntrades(L("Orvalis"))), "");
    EXPECT_TRUE(PrivatsBuits());
}

// The user's Orvalis.par hard-linked to a root-only file, in a folder the
// user owns: a root run neither reads nor touches it (its sections would
// end in a new file the user reads), names it and ends unfinished. (Root
// makes the link here: a user can where fs.protected_hardlinks is 0, and
// what the run finds is the same.)
TEST_F(ProvaFitxersPropisLlegibles, AHardLinkInAnotherUsersFolderIsThatUsersInputOnlyWhenTheirs)
{
    REQUEREIX_PROGRAMA();
    ASSERT_EQ(geteuid(), 0u) << "another user's folder needs root (CI runs as root)";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    EscriuPaquetAplicacio({{"dades\\a.txt", "a"}});
    fs::create_directories(L("Orvalis"));
    ASSERT_EQ(chown(L("Orvalis").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    fs::permissions(Arrel(), fs::perms::others_exec, fs::perm_options::add);
    const fs::path secret = DirectoriProva() / "secret.ini";
    const std::string privat = "[Secret]\r\nclau=privat\r\n";
    {
        std::ofstream f(secret, std::ios::binary);
        f << privat;
    }
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    ASSERT_EQ(link(secret.c_str(), L("Orvalis\\Orvalis.par").c_str()), 0);

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    ComprovaNoAcabada(r, "Orvalis.par");
    const std::string text = Cp1252AUtf8(stb(0, msg::Parametres_enllacos_altre_usuari_s));
    EXPECT_NE(r.transcripcio.find(text.substr(0, text.find("%s"))), std::string::npos) << r.transcripcio;
    EXPECT_EQ(fs::hard_link_count(secret), 2u);
    EXPECT_EQ(LlegeixFitxer(secret), privat);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(L("Orvalis")))
        if (e.is_regular_file() && !fs::equivalent(e.path(), secret)) {
            EXPECT_EQ(LlegeixFitxer(e.path()).find("privat"), std::string::npos) << e.path();
        }
    EXPECT_FALSE(fs::exists(L("Orvalis\\Orvalis.PAK")));
}

// A destination on a 512 KB disk (a tmpfs, which only root can mount) that
// gets the user's parameter file and a package of 1.6 MB.
class ProvaDiscPle : public ProvaRobustesa {
protected:
    void SetUp() override
    {
        ProvaRobustesa::SetUp();
        REQUEREIX_PROGRAMA();
        REQUEREIX(geteuid() == 0, "a small tmpfs can only be mounted by root");
        fs::create_directories(L("Orvalis"));
        const bool muntat = mount("tmpfs", L("Orvalis").c_str(), "tmpfs", 0, "size=512k") == 0;
        REQUEREIX(muntat, std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno));
        muntat_ = true;
        Escriu("Orvalis\\Orvalis.par", PARAMETRES_USUARI);
        std::vector<EntradaProva> grans;
        for (int i = 0; i < 8; ++i)
            grans.push_back({"dades\\gran" + std::to_string(i) + ".bin", BytesAleatoris(200 * 1024, i)});
        EscriuPaquetAplicacio(grans);
    }
    void TearDown() override
    {
        if (muntat_)
            umount2(L("Orvalis").c_str(), MNT_DETACH);
        ProvaRobustesa::TearDown();
    }

private:
    bool muntat_ = false;
};

// The disk fills while the files are written, past the free space it gave
// before (another writer took it, say): that figure is fixed high here.
TEST_F(ProvaDiscPle, AFullFileSystem)
{
    EscriuSistemaIni(LlegeixFitxer(Arrel() / "sistema.ini") + "\n[EspaiLliure]\nC=1000000000\n");
    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    ComprovaNoAcabada(r, "gran7.bin");
    EXPECT_TRUE(TemporalsEntrades(L("Orvalis")).empty());
    EXPECT_TRUE(Existeix("Orvalis\\Orvalis.par"));
    ComprovaParametresUsuari();
}

// As the disk says of itself, it is too small: nothing of the package is written.
TEST_F(ProvaDiscPle, ASmallFileSystemIsFoundTooSmallFirst)
{
    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    EXPECT_EQ(r.codi, 1) << r.errors << r.transcripcio;
    EXPECT_NE(r.transcripcio.find("No hi ha prou espai lliure a c:\\Orvalis"), std::string::npos) << r.transcripcio;
    EXPECT_FALSE(Existeix("Orvalis\\dades"));
    EXPECT_FALSE(Existeix("Orvalis\\inst_vx5.exe"));
    ComprovaParametresUsuari();
}

TEST_F(ProvaFallides, ATruncatedPackage)
{
    REQUEREIX_PROGRAMA();
    EscriuPaquetAplicacio(
        {{"dades\\a.bin", BytesAleatoris(64 * 1024, 1)}, {"dades\\b.bin", BytesAleatoris(64 * 1024, 2)}});
    const fs::path paquet = L("font\\aplic.vxz");
    fs::resize_file(paquet, fs::file_size(paquet) / 2);
    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    ComprovaNoAcabada(r, "aplic.vxz");
}

// A package without the installer stamp is passed over, not failed: named
// alone, it leaves nothing to install, which the unattended run says, with
// the package and the reason.
TEST_F(ProvaFallides, APackageWithoutTheInstallerStamp)
{
    REQUEREIX_PROGRAMA();
    EscriuPaquet("font\\aplic.vxz", {{"dades\\a.txt", "a"}});
    const fs::path paquet = L("font\\aplic.vxz");
    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    EXPECT_EQ(r.codi, 1) << r.errors << r.transcripcio;
    EXPECT_NE(r.sortida.find("No s'ha trobat cap paquet per instal·lar"), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find("Paquet sense la marca de l'instal·lador (INST_VX3.000), no instal·lat: " +
                             paquet.string()),
              std::string::npos)
        << r.sortida;
    // Neither damage nor a failure to list.
    EXPECT_EQ(r.sortida.find("malmès"), std::string::npos) << r.sortida;
    EXPECT_EQ(r.sortida.find("Què ha fallat"), std::string::npos) << r.sortida;
    EXPECT_FALSE(Existeix("Orvalis\\dades\\a.txt"));
}

TEST_F(ProvaFallides, ADamagedRegistryFile)
{
    REQUEREIX_PROGRAMA();
    const std::string malmes = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\.vxm\r\nbrossa\r\n";
    EscriuFitxer("registre.reg", malmes);
    EscriuPaquetAplicacio({{"dades\\a.txt", "a"}});
    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    ComprovaNoAcabada(r, "registre.reg");
    EXPECT_NE(r.transcripcio.find("registre.reg.malmes001"), std::string::npos) << r.transcripcio;
    EXPECT_EQ(LlegeixFitxer(Arrel() / "registre.reg.malmes001"), malmes);
    EXPECT_EQ(LlegeixFitxer(Arrel() / "registre.reg"), malmes) << "nothing written into it";
    EXPECT_EQ(Llegeix("Orvalis\\dades\\a.txt"), "a");
}

// What the installer writes itself, and the user's back-up, against a package
// and a destination made to defeat them: each case ends unfinished, names the
// file, and the user's keys survive.
struct CasFitxerPropi {
    const char* nom;
    const char* carpeta;             // a folder planted where a file goes, or ""
    std::vector<EntradaProva> extra;  // more entries for the package
    const char* fallit;              // the name the summary lists
};
void PrintTo(const CasFitxerPropi& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaFitxersPropis : public ProvaRobustesa, public ::testing::WithParamInterface<CasFitxerPropi> {};

TEST_P(ProvaFitxersPropis, FailWithTheFileNamedAndKeepTheUsersKeys)
{
    REQUEREIX_PROGRAMA();
    const CasFitxerPropi& cas = GetParam();
    Escriu("Orvalis\\Orvalis.par", PARAMETRES_USUARI);
    if (*cas.carpeta)
        fs::create_directories(L(cas.carpeta));
    std::vector<EntradaProva> entrades{{"dades\\bo.txt", "bo"}};
    entrades.insert(entrades.end(), cas.extra.begin(), cas.extra.end());
    EscriuPaquetAplicacio(entrades);

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    ComprovaNoAcabada(r, cas.fallit);
    EXPECT_EQ(Llegeix("Orvalis\\dades\\bo.txt"), "bo");
    ComprovaParametresUsuari();
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaFitxersPropis,
    ::testing::Values(
        // A later entry of the back-up's name would replace the user's keys
        // before the merge reads them.
        CasFitxerPropi{"EntradaAmbElNomDeLaCopia", "",
                       {{"Orvalis.PAK", "[Orvalis]\r\nUsuari=paquet\r\n", 20991231}}, "Orvalis.PAK"},
        CasFitxerPropi{"CarpetaOnVaLInstalador", "Orvalis\\inst_vx5.exe", {}, "inst_vx5.exe"},
        CasFitxerPropi{"CarpetaOnVaLAccesConsola", "Orvalis\\vx_app.lnk", {}, "vx_app.lnk"}),
    [](const ::testing::TestParamInfo<CasFitxerPropi>& i) { return std::string(i.param.nom); });

// Entries that would land on one file: the later one is refused, told in a
// box that the log keeps and listed in the closing summary; the first keeps
// its bytes.
struct EntradaCrua {
    std::string cami;
    std::string dades;
    bool oem = false;  // the name's bytes written as they are (code page 850)
};
struct CasMateixFitxer {
    const char* nom;
    std::vector<EntradaCrua> entrades;
    const char* carpeta;   // a folder planted where a file goes, or ""
    uint16_t missatge;     // the box that refuses the later entry
    const char* refusada;  // its name as the program reads it
    const char* anterior;  // the earlier entry's
    const char* primer;    // the place that keeps the earlier bytes ("" none)
};
void PrintTo(const CasMateixFitxer& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaEntradesSobreUnFitxer : public ProvaRobustesa, public ::testing::WithParamInterface<CasMateixFitxer> {};

TEST_P(ProvaEntradesSobreUnFitxer, AreRefusedSayingWhich)
{
    REQUEREIX_PROGRAMA();
    const CasMateixFitxer& cas = GetParam();
    if (*cas.carpeta)
        fs::create_directories(L(cas.carpeta));
    std::vector<EntradaEscriptura> entrades{Escriptura({"dades\\bo.txt", "bo"})};
    for (const EntradaCrua& e : cas.entrades) {
        entrades.push_back(Escriptura({e.cami, e.dades}));
        entrades.back().cami_sense_conversio = e.oem;
    }
    EscriuPaquetCru(entrades);

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    // Listed by its output path, or by its name when it never had one.
    ComprovaNoAcabada(r, std::string(cas.refusada) + " ");
    const std::string avis = FormataStb(cas.missatge, cas.refusada, cas.anterior);
    EXPECT_NE(r.transcripcio.find(Cp1252AUtf8(avis)), std::string::npos) << avis << "\n" << r.transcripcio;
    EXPECT_NE(LlegeixFitxer(Arrel() / "inst_vx5.log").find(avis), std::string::npos) << avis;
    EXPECT_EQ(Llegeix("Orvalis\\dades\\bo.txt"), "bo");
    if (*cas.primer) {
        EXPECT_EQ(Llegeix(std::string("Orvalis\\") + cas.primer), "primer");
    }
    if (*cas.carpeta) {
        EXPECT_TRUE(fs::is_directory(L(cas.carpeta)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaEntradesSobreUnFitxer,
    ::testing::Values(
        CasMateixFitxer{"MajusculesDiferents", {{"Cas.txt", "primer"}, {"CAS.TXT", "segon"}}, "",
                        msg::Fitxer_comprimit_s_mateix_fitxer_que_s, "CAS.TXT", "Cas.txt", "Cas.txt"},
        CasMateixFitxer{"NomRepetit", {{"dades\\rep.txt", "primer"}, {"dades\\rep.txt", "segon!"}}, "",
                        msg::Fitxer_comprimit_s_mateix_fitxer_que_s, "dades\\rep.txt", "dades\\rep.txt",
                        "dades\\rep.txt"},
        // Two shades of code page 850 that 1252 lacks both become '_'.
        CasMateixFitxer{"DosNomsEsFanUn", {{"caixa\xB1.txt", "primer", true}, {"caixa\xB0.txt", "segon", true}}, "",
                        msg::Fitxer_comprimit_s_mateix_fitxer_que_s, "caixa_.txt", "caixa_.txt", "caixa_.txt"},
        // Windows drops a name's trailing dots.
        CasMateixFitxer{"PuntFinal", {{"punt.", "primer"}, {"punt", "segon"}}, "",
                        msg::Fitxer_comprimit_s_mateix_fitxer_que_s, "punt", "punt.", "punt"},
        CasMateixFitxer{"FitxerDespresDeCarpeta", {{"dir\\a.txt", "primer"}, {"dir", "fitxer"}}, "",
                        msg::Fitxer_comprimit_s_sobre_directori, "dir", "", "dir\\a.txt"},
        CasMateixFitxer{"FitxerSobreCarpetaDelDisc", {{"carpeta", "fitxer"}}, "Orvalis\\carpeta",
                        msg::Fitxer_comprimit_s_sobre_directori, "carpeta", "", ""}),
    [](const ::testing::TestParamInfo<CasMateixFitxer>& i) { return std::string(i.param.nom); });

// Packages refused whole: their data cannot make what they declare (nothing
// of them is written, as for any damaged package), or they do not fit the
// free space (nothing is written at all).
struct CasPaquetRefusat {
    const char* nom;
    std::function<std::vector<EntradaProva>()> entrades;
    std::function<void(std::string&, const DisposicioPaquet&)> dany;
    // The figure sistema.ini fixes for C:, or ""; "{INSTALADOR}" the bytes of
    // the package's entries and half the installer's.
    const char* espai_lliure;
    uint16_t missatge;         // the box that says why
    bool malmes;               // a damaged package, listed (else the run writes nothing)
};
void PrintTo(const CasPaquetRefusat& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaPaquetsRefusats : public ProvaRobustesa, public ::testing::WithParamInterface<CasPaquetRefusat> {};

TEST_P(ProvaPaquetsRefusats, WriteNothing)
{
    REQUEREIX_PROGRAMA();
    const CasPaquetRefusat& cas = GetParam();
    Escriu("Orvalis\\Orvalis.par", PARAMETRES_USUARI);
    // The folders dialog makes the data folders it is told to use: here they are.
    for (const char* d : {"Orvalis\\dades", "Orvalis\\Paletes", "Orvalis\\Simbols", "Orvalis\\Plantilles"})
        fs::create_directories(L(d));
    std::vector<EntradaEscriptura> entrades;
    uintmax_t bytes = 3 * PARAMETRES_PAQUET.size();
    for (const EntradaProva& e : cas.entrades()) {
        entrades.push_back(Escriptura(e));
        bytes += e.dades.size();
    }
    std::string espai = cas.espai_lliure;
    if (espai == "{INSTALADOR}")
        espai = std::to_string(bytes + fs::file_size(Programa()) / 2);
    if (!espai.empty())
        EscriuSistemaIni(LlegeixFitxer(Arrel() / "sistema.ini") + "\n[EspaiLliure]\nC=" + espai + "\n");
    EscriuPaquetCru(entrades, cas.dany);
    const std::map<std::string, std::string> abans = Contingut("Orvalis");

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    if (cas.malmes) {
        ComprovaNoAcabada(r, "aplic.vxz");
    } else {
        EXPECT_EQ(r.codi, 1) << r.errors << r.transcripcio;
        EXPECT_NE(r.sortida.find("Instal·lació no acabada."), std::string::npos) << r.sortida;
    }
    std::string avis = Text(cas.missatge, IDIOMA_CATALA);
    avis = avis.substr(0, avis.find('%'));
    EXPECT_NE(r.transcripcio.find(Cp1252AUtf8(avis)), std::string::npos) << r.transcripcio;
    EXPECT_TRUE(fs::is_empty(L("Orvalis\\dades")));
    EXPECT_TRUE(TemporalsEntrades(L("Orvalis")).empty());
    ComprovaParametresUsuari();
    if (!cas.malmes) {
        EXPECT_EQ(Contingut("Orvalis"), abans);
    }
}

// Incompressible bytes: the package is as large as what it holds.
std::vector<EntradaProva> TresEntradesDe64KB()
{
    std::vector<EntradaProva> r;
    for (uint32_t i = 0; i < 3; ++i)
        r.push_back({"dades\\e" + std::to_string(i) + ".bin", BytesAleatoris(64 * 1024, i)});
    return r;
}

// 2 MB of zeros (a few KB packed) that say they are 4 GB.
std::vector<EntradaProva> ZerosDe4GB()
{
    return {{"dades\\bo.txt", "bo"}, {"dades\\zeros.bin", std::string(2 << 20, '\0')}};
}
void Declara4GB(std::string& bytes, const DisposicioPaquet& d) { PosaU32LE(bytes, d.entrades[2] + 44, 0xFFFFFFF0u); }

// The later entries take the first one's data, size and CRC.
void ComparteixDades(std::string& bytes, const DisposicioPaquet& d)
{
    for (size_t i : {2, 3})
        for (size_t camp : {12, 32, 36, 44})
            bytes.replace(d.entrades[i] + camp, 4, bytes.substr(d.entrades[1] + camp, 4));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaPaquetsRefusats,
    ::testing::Values(
        CasPaquetRefusat{"EntradesQueComparteixenDades", TresEntradesDe64KB, ComparteixDades, "",
                         msg::Entrades_comparteixen_dades, true},
        CasPaquetRefusat{"MidaDeclaradaDesproporcionada", ZerosDe4GB, Declara4GB, "",
                         msg::Mida_declarada_desproporcionada, true},
        CasPaquetRefusat{"MesQueLEspaiLliure", TresEntradesDe64KB, {}, "100000", msg::Espai_insuficient_s_s_s,
                         false},
        // Room for the packages' files, not for the installer's copy of itself beside them.
        CasPaquetRefusat{"EspaiPerAlsPaquetsPeroNoPerLInstalador", TresEntradesDe64KB, {}, "{INSTALADOR}",
                         msg::Espai_insuficient_s_s_s, false}),
    [](const ::testing::TestParamInfo<CasPaquetRefusat>& i) { return std::string(i.param.nom); });

// --- Links planted in the destination --------------------------------------

// What the installer writes itself, and the probe of a chosen folder, never
// go through a link in the destination that leads out of it: the link is
// replaced as a package entry's would be, or the folder is refused. Nothing
// outside is made, written, touched or removed.
struct CasEnllacPlantat {
    const char* nom;
    const char* enllac;  // under C:, a link to the same name in the outside folder
    bool carpeta;        // to a folder (else to a file that holds "vell")
    std::vector<EntradaProva> extra;
    const char* guio;  // "" unattended
    int codi;
    const char* fitxer;  // what stands in the link's place after the run ("" as it was)
};
void PrintTo(const CasEnllacPlantat& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaEnllacosPlantats : public ProvaRobustesa, public ::testing::WithParamInterface<CasEnllacPlantat> {};

TEST_P(ProvaEnllacosPlantats, WriteNothingThroughThem)
{
    REQUEREIX_PROGRAMA();
    const CasEnllacPlantat& cas = GetParam();
    const fs::path fora = DirectoriProva() / "fora";
    const fs::path desti = fora / L(cas.enllac).filename();
    fs::create_directories(fora);
    for (const char* d : {"Orvalis", "Mapes"})
        fs::create_directories(L(d));
    if (cas.carpeta) {
        fs::create_directory(desti);
        fs::create_directory_symlink(desti, L(cas.enllac));
    } else {
        {
            std::ofstream f(desti, std::ios::binary);
            f << "vell";
        }
        const struct timespec antiga[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, desti.c_str(), antiga, 0), 0);
        fs::create_symlink(desti, L(cas.enllac));
    }
    const fs::file_time_type hora = fs::last_write_time(desti);
    EscriuPaquetAplicacio(cas.extra.empty() ? std::vector<EntradaProva>{{"dades\\bo.txt", "bo"}} : cas.extra);

    const VigilaCarpeta vigila(fora), vigila_dins(desti);
    ASSERT_TRUE(vigila.Valida() && vigila_dins.Valida()) << std::strerror(errno);
    const ResultatExecucio r =
        Executa(*cas.guio ? "guio" : "defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"}, cas.guio);
    EXPECT_EQ(r.codi, cas.codi) << r.errors << r.transcripcio;
    EXPECT_EQ(vigila.Canvis(), std::vector<std::string>{}) << "written outside through " << cas.enllac;
    EXPECT_EQ(vigila_dins.Canvis(), std::vector<std::string>{}) << "written outside through " << cas.enllac;
    if (cas.carpeta) {
        EXPECT_TRUE(fs::is_empty(desti));
    } else {
        EXPECT_EQ(LlegeixFitxer(desti), "vell");
        EXPECT_EQ(fs::last_write_time(desti), hora);
    }
    if (*cas.fitxer) {
        EXPECT_FALSE(fs::is_symlink(L(cas.enllac)));
        EXPECT_TRUE(fs::is_regular_file(L(cas.enllac)));
        if (std::string(cas.fitxer) != "*") {
            EXPECT_EQ(Llegeix(cas.enllac), cas.fitxer);
        }
    }
}

// The folder dialog refuses the palettes folder, and the user gives up.
const char* const GUIO_PALETES_FORA = "dialeg IDOK DialegIdiomaInstalacio\n  clic 101\n"
                                      "dialeg IDOK DialegTipusInstalacio\n"
                                      "dialeg IDOK DialegDirectoriInstalacio\n"
                                      "quadre IDOK @12121\n"
                                      "dialeg IDCANCEL DialegDirectoriInstalacio\n"
                                      "quadre IDOK\n";

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaEnllacosPlantats,
    ::testing::Values(CasEnllacPlantat{"Instalador", "Orvalis\\inst_vx5.exe", false, {}, "", 0, "*"},
                      CasEnllacPlantat{"AccesConsola", "Orvalis\\vx_app.lnk", false, {}, "", 0, "*"},
                      CasEnllacPlantat{"CatalegIdioma", "Orvalis\\prova.stb", false,
                                       {{"prova.sca", "cataleg"}}, "", 0, "cataleg"},
                      CasEnllacPlantat{"CarpetaPaletes", "Orvalis\\Paletes", true, {}, GUIO_PALETES_FORA, 2, ""}),
    [](const ::testing::TestParamInfo<CasEnllacPlantat>& i) { return std::string(i.param.nom); });

// Names Windows would not give a file: device names open the device there,
// and a path past 259 characters cannot be made. Each is refused with the
// message that says which, listed, and the rest installs.
TEST_F(ProvaFallides, DeviceNamesAndOverlongPathsAreRefusedSayingWhich)
{
    REQUEREIX_PROGRAMA();
    const std::string llarg = "dades\\" + std::string(240, 'l') + "\\fitxer.txt";
    const char* dispositius[] = {"CON", "nul", "COM1", "AUX.txt", "sub\\lpt1.dat"};
    std::vector<EntradaProva> entrades{{"dades\\bo.txt", "bo"}, {llarg, "llarg"}};
    for (const char* nom : dispositius)
        entrades.push_back({nom, "dispositiu"});
    EscriuPaquetAplicacio(entrades);

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    ComprovaNoAcabada(r, "lpt1.dat");
    EXPECT_EQ(Llegeix("Orvalis\\dades\\bo.txt"), "bo");
    for (const char* nom : dispositius) {
        EXPECT_NE(r.transcripcio.find(std::string("El fitxer comprimit ") + nom + " té un nom reservat de dispositiu"),
                  std::string::npos)
            << nom << "\n" << r.transcripcio;
        EXPECT_FALSE(fs::exists(L(std::string("Orvalis\\") + nom))) << nom;
    }
    EXPECT_NE(r.transcripcio.find("passa de 259 caràcters"), std::string::npos) << r.transcripcio;
    EXPECT_EQ(r.transcripcio.find("s'escriuria fora del directori"), std::string::npos) << r.transcripcio;
}

// Crafted names and destinations, run unattended: each row ends with its exit
// code, says why in its closing line, logs what it showed and answered (one
// record a box or a dialog, in the terminal's encoding) and installs what it
// can.
enum class Preparacio {
    Cap,
    DestiQueEsFitxer,     // a file where the destination folder goes
    DestiNomesLectura,    // a destination where nothing can be made
    FitxerPosterior,      // dades\a.txt is there already, newer than the packed one
    FitxersOnVanCarpetes  // files where the first five entries' folders go
};

struct CasDesates {
    const char* nom;
    std::vector<EntradaProva> entrades;  // beside the stamp and the parameter files
    Preparacio preparacio;
    std::string desti;                   // after /DT=; "{LINUX}" the Linux path of c:\Orvalis
    int codi;
    bool instal_lades;                   // every entry installed as packed
    std::vector<std::string> sortida;    // in the closing line
    std::vector<std::string> log;        // in the log, in this order
    std::vector<std::pair<std::string, std::string>> continguts;  // a file under C: and a text it holds
};
void PrintTo(const CasDesates& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaDesates : public ProvaRobustesa, public ::testing::WithParamInterface<CasDesates> {};

const std::string SEPARADOR_LOG = "\n" + std::string(56, '-') + "\n";

TEST_P(ProvaDesates, EndAsTheirRowSays)
{
    REQUEREIX_PROGRAMA();
    const CasDesates& cas = GetParam();
    struct Desmunta {
        fs::path cami;
        ~Desmunta()
        {
            if (!cami.empty())
                umount2(cami.c_str(), MNT_DETACH);
        }
    } desmunta;
    switch (cas.preparacio) {
    case Preparacio::Cap: break;
    case Preparacio::DestiQueEsFitxer: Escriu("Orvalis", "not a folder"); break;
    case Preparacio::DestiNomesLectura:
        fs::create_directories(L("Orvalis"));
        if (geteuid() != 0) {
            fs::permissions(L("Orvalis"), fs::perms::owner_read | fs::perms::owner_exec);
        } else if (mount("tmpfs", L("Orvalis").c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0) {
            desmunta.cami = L("Orvalis");
        } else {
            REQUEREIX(false, std::string("a read-only tmpfs cannot be mounted here: ") + std::strerror(errno));
        }
        break;
    case Preparacio::FitxerPosterior: Escriu("Orvalis\\dades\\a.txt", "meu"); break;
    case Preparacio::FitxersOnVanCarpetes:
        for (int i = 1; i <= 5; ++i)
            Escriu("Orvalis\\dades\\f" + std::to_string(i), "a file");
        break;
    }
    std::string desti = cas.desti;
    if (desti == "{LINUX}")
        desti = L("Orvalis").string();
    EscriuPaquetAplicacio(cas.entrades);

    const ResultatExecucio r = Executa("defecte", {"/DT=" + desti, "c:\\font\\aplic.vxz"});
    if (cas.preparacio == Preparacio::DestiNomesLectura && geteuid() != 0)
        fs::permissions(L("Orvalis"), fs::perms::owner_all);
    EXPECT_EQ(r.codi, cas.codi) << r.errors << r.transcripcio;
    // The closing line names files as Linux paths: {C} is drive C:'s folder.
    for (std::string text : cas.sortida) {
        if (const size_t p = text.find("{C}"); p != std::string::npos)
            text.replace(p, 3, (Arrel() / "drive_c").string());
        EXPECT_NE(r.sortida.find(text), std::string::npos) << text << "\n" << r.sortida;
    }
    const std::string log = LlegeixFitxer(Arrel() / "inst_vx5.log");
    size_t on = 0;
    for (const std::string& text : cas.log) {
        on = log.find(text, on);
        ASSERT_NE(on, std::string::npos) << text << "\n" << log;
        on += text.size();
    }
    if (cas.instal_lades) {
        for (const EntradaProva& e : cas.entrades)
            EXPECT_EQ(Llegeix(Cp1252AUtf8("Orvalis\\" + e.cami)), e.dades) << e.cami;
    }
    for (const auto& [fitxer, text] : cas.continguts)
        EXPECT_NE(Llegeix(fitxer).find(text), std::string::npos) << fitxer << ": " << Llegeix(fitxer);
}

std::vector<EntradaProva> EntradesFallides()
{
    std::vector<EntradaProva> entrades;
    for (int i = 1; i <= 5; ++i)
        entrades.push_back({"dades\\f" + std::to_string(i) + "\\x.txt", "x"});
    for (int i = 1; i <= 3; ++i)
        entrades.push_back({"dades\\z" + std::to_string(i) + ".txt", "z"});
    return entrades;
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaDesates,
    ::testing::Values(
        // The temporary name beside a file of 246 to 255 bytes still fits.
        CasDesates{"NomDe250Bytes", {{"dades\\" + std::string(125, '\xE9'), "e"}}, Preparacio::Cap,
                   "c:\\Orvalis", 0, true, {"La instal·lació ha acabat correctament."}, {}, {}},
        CasDesates{"NomDe255Bytes", {{"dades\\a" + std::string(127, '\xE9'), "e"}}, Preparacio::Cap,
                   "c:\\Orvalis", 0, true, {"La instal·lació ha acabat correctament."}, {}, {}},
        // A destination typed as a Linux path is that folder, with its drive:
        // a map's references then name the drive too.
        CasDesates{"DestiComCamiLinux",
                   {{"mapa.vxm", "[VECTOR_1]\r\nFitxer=?dades\\llocs.pnt\r\n", 20010203, 4, 5, 3, 1},
                    {"dades\\llocs.pnt", "PNT"}},
                   Preparacio::Cap, "{LINUX}", 0, false, {"La instal·lació ha acabat correctament."}, {},
                   {{"Orvalis\\mapa.vxm", "Fitxer=C:\\Orvalis\\dades\\llocs.pnt\r\n"},
                    {"Orvalis\\dades\\llocs.pnt", "PNT"}}},
        // Unattended, a destination that cannot be used fails the run, named.
        CasDesates{"DestiQueEsUnFitxer", {{"dades\\a.txt", "a"}}, Preparacio::DestiQueEsFitxer, "c:\\Orvalis", 1,
                   false, {"Instal·lació no acabada.", "Carpeta que no es pot fer servir: {C}/Orvalis (codi de sortida 1"},
                   {"Nom de directori incorrecte c:\\Orvalis."}, {}},
        CasDesates{"DestiNomesLectura", {{"dades\\a.txt", "a"}}, Preparacio::DestiNomesLectura, "c:\\Orvalis", 1,
                   false, {"Instal·lació no acabada.", "Carpeta que no es pot fer servir: {C}/Orvalis (codi de sortida 1"},
                   {"Nom de directori incorrecte c:\\Orvalis."}, {}},
        // The overwrite question and its answer are in the log, each box a
        // record of its own.
        CasDesates{"RespostaSobreescriureAlLog", {{"dades\\a.txt", "a"}}, Preparacio::FitxerPosterior, "c:\\Orvalis",
                   0, false, {"La instal·lació ha acabat correctament."},
                   {"[DialegSobreEscriure]\nEl fitxer c:\\Orvalis\\dades\\a.txt ja existeix",
                    "Resposta: No" + SEPARADOR_LOG,
                    "La instal·lació ha acabat correctament.", SEPARADOR_LOG},
                   {{"Orvalis\\dades\\a.txt", "meu"}}},
        // Stopped after five failures, the entries never tried are listed too.
        CasDesates{"AturadaDespresDeCincFallides", EntradesFallides(), Preparacio::FitxersOnVanCarpetes,
                   "c:\\Orvalis", 1, false,
                   {"Fitxer no intentat (la instal·lació s'ha aturat): {C}/Orvalis/dades/z3.txt"},
                   {"Voleu aturar la instal·lació?", "Resposta: Sí" + SEPARADOR_LOG,
                    "Fitxer no intentat (la instal·lació s'ha aturat): c:\\Orvalis\\dades\\z2.txt"},
                   {}}),
    [](const ::testing::TestParamInfo<CasDesates>& i) { return std::string(i.param.nom); });

// --- Outcomes and logs that tell the truth ----------------------------------

// What stands in the system root, the destination or the source before an
// unattended run of the row.
enum class Avaria {
    Cap,
    DestiEsLArrel,          // /DT= the system root itself
    DestiConteLArrel,       // /DT= the home folder above the default root ~/.orvalis
    DestiConteWindows,      // /DT=c:\, which holds the Windows folder
    CopiaAntigaApartada,    // an Orvalis.PAK never merged, which the run sets aside as Orvalis.P01
    ParametresNomesLectura, // the user's Orvalis.par is read-only
    DiscPleParametres,      // a full 1 MB disk when the .pca becomes the .par
    LogImmutable,           // the log cannot be written (chattr +i); c:\Mapes is to be made
    LogEnllac,              // the log is a link to a file outside
    DiariEnllac,            // the journal is a link to a file outside, not made yet
    CapPaquet,              // the installer alone in its folder
    PaquetSenseMarca,       // beside the installer, a package without the stamp next to one with it
    ArrelAMigFer,           // a new system root whose first use was killed just after sistema.ini took its name
    LimitMida,              // prlimit --fsize: files of at most 1 MB
    Descriptors8,           // prlimit --nofile=8
    Descriptors12,          // prlimit --nofile=12
    ParametresAltreUsuari,  // c:\Orvalis and its Orvalis.par are another user's, who names folders outside it
    AltreProgramaAlRegistre // another program, under the registry's lock, appends a key: it asks for the lock between a write's read and rename
};

struct CasVeritat {
    const char* nom;
    Avaria avaria;
    std::vector<EntradaProva> entrades;  // beside the stamp and the parameter files
    int codi;
    // In the closing line, and never in it; "{ARREL}" is the system root's Linux path.
    std::vector<std::string> sortida;
    std::vector<std::string> no_sortida;
    // In the transcript of what was shown.
    std::vector<std::string> transcripcio;
    // In the log, in this order, and never in it.
    std::vector<std::string> log;
    std::vector<std::string> no_log;
    // Standard error holds it once ("": holds nothing).
    std::string errors;
};
void PrintTo(const CasVeritat& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaVeritat : public ProvaRobustesa, public ::testing::WithParamInterface<CasVeritat> {
protected:
    std::string Substitueix(std::string text) const
    {
        for (size_t p; (p = text.find("{ARREL}")) != std::string::npos;)
            text.replace(p, 7, Arrel().string());
        return text;
    }
};

// A file's attribute flags (chattr) changed; false when the file system or
// the user cannot.
bool CanviaIndicadorsFitxer(const fs::path& cami, int posa, int treu)
{
    const int fd = open(cami.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int indicadors = 0;
    bool be = ioctl(fd, FS_IOC_GETFLAGS, &indicadors) == 0;
    indicadors = (indicadors | posa) & ~treu;
    be = be && ioctl(fd, FS_IOC_SETFLAGS, &indicadors) == 0;
    close(fd);
    return be;
}

// The other program of AltreProgramaAlRegistre, started from the hook in the
// run, between the run's read of the registry and its rename: a process of
// its own that keeps the protocol the README gives (registre.bloqueig beside
// the file, opened 0600 without following a link, an exclusive flock from
// before it touches the file until it is done). It says on its output
// whether the lock was free when it asked, then waits for it, appends its
// key and writes what it found into the file named last.
constexpr const char* GUIO_ALTRE_PROGRAMA_REGISTRE = R"(
import fcntl, os, sys
bloqueig, registre, fet = sys.argv[1:4]
fd = os.open(bloqueig, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, 0o600)
try:
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    trobat = 'lliure'
except BlockingIOError:
    trobat = 'tingut'
print(trobat, flush=True)
if trobat == 'tingut':
    fcntl.flock(fd, fcntl.LOCK_EX)
with open(registre, 'ab') as f:
    f.write(b'[HKEY_CURRENT_USER\\Altre]\r\n@="seu"\r\n\r\n')
os.close(fd)
with open(fet + '.nou', 'w') as f:
    f.write(trobat)
os.rename(fet + '.nou', fet)
)";
std::string RegistreAltrePrograma;
std::string FetAltrePrograma;  // what the other program found, once it is done
void AfegeixAltreProgramaAlRegistre()
{
    GanxosRegistre.AbansDePublicar = nullptr;
    int tub[2];
    if (pipe2(tub, O_CLOEXEC) != 0)
        return;
    const std::string bloqueig = fs::path(RegistreAltrePrograma).parent_path() / "registre.bloqueig";
    std::vector<std::string> args{PYTHON_SISTEMA, "-c", GUIO_ALTRE_PROGRAMA_REGISTRE, bloqueig, RegistreAltrePrograma,
                                  FetAltrePrograma};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t accions;
    posix_spawn_file_actions_init(&accions);
    posix_spawn_file_actions_adddup2(&accions, tub[1], 1);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &accions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&accions);
    close(tub[1]);
    // The run goes on once the program has asked for the lock.
    char c = 0;
    while (error == 0 && read(tub[0], &c, 1) == 1 && c != '\n') {
    }
    close(tub[0]);
}

size_t Ocurrencies(const std::string& text, const std::string& buscat)
{
    size_t n = 0;
    for (size_t p = 0; (p = text.find(buscat, p)) != std::string::npos; p += buscat.size())
        ++n;
    return n;
}

TEST_P(ProvaVeritat, EndAsTheirRowSays)
{
    REQUEREIX_PROGRAMA();
    const CasVeritat& cas = GetParam();
    const fs::path fora = DirectoriProva() / "fora";
    fs::create_directories(fora);
    std::vector<std::string> arguments{"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"};
    std::string programa = Programa();
    fs::path arrel = Arrel();  // the root the run sees
    // What the row sets up and must undo whatever happens.
    struct Desfes {
        std::vector<std::function<void()>> accions;
        void Fes()
        {
            for (auto i = accions.rbegin(); i != accions.rend(); ++i)
                (*i)();
            accions.clear();
        }
        ~Desfes() { Fes(); }
    } desfes;
    const std::string sistema_abans = LlegeixFitxer(Arrel() / "sistema.ini");
    const std::string registre_abans =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Meu]\r\n\"x\"=\"1\"\r\n";
    bool paquet = true;
    switch (cas.avaria) {
    case Avaria::Cap: break;
    case Avaria::DestiEsLArrel:
        EscriuFitxer("registre.reg", registre_abans);
        arguments[0] = "/DT=" + Arrel().string();
        break;
    case Avaria::DestiConteLArrel: {
        // The default root under a home folder, and the package named by its Linux path.
        const fs::path casa = DirectoriProva() / "casa";
        fs::create_directories(casa);
        std::optional<std::string> home;
        if (const char* h = std::getenv("HOME"))
            home = h;
        desfes.accions.push_back([this, home] {
            if (home)
                setenv("HOME", home->c_str(), 1);
            else
                unsetenv("HOME");
            setenv("ORVALIS_SISTEMA", Arrel().c_str(), 1);
        });
        setenv("HOME", casa.c_str(), 1);
        unsetenv("ORVALIS_SISTEMA");
        arrel = casa / ".orvalis";
        arguments = {"/DT=" + casa.string(), L("font\\aplic.vxz").string()};
        break;
    }
    case Avaria::DestiConteWindows: arguments[0] = "/DT=c:\\"; break;
    case Avaria::CopiaAntigaApartada:
        Escriu("Orvalis\\Orvalis.par", PARAMETRES_USUARI);
        Escriu("Orvalis\\Orvalis.PAK", "[Antic]\r\nvella=1\r\n", HoraLocal(2005, 6, 7, 8, 9, 10));
        break;
    case Avaria::ParametresNomesLectura:
        Escriu("Orvalis\\Orvalis.par", PARAMETRES_USUARI);
        fs::permissions(L("Orvalis\\Orvalis.par"), fs::perms::owner_read | fs::perms::group_read);
        break;
    case Avaria::DiscPleParametres: {
        ASSERT_EQ(geteuid(), 0u) << "a small tmpfs can only be mounted by root";
        fs::create_directories(L("Orvalis"));
        ASSERT_EQ(mount("tmpfs", L("Orvalis").c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
        desfes.accions.push_back([this] { umount2(L("Orvalis").c_str(), MNT_DETACH); });
        // The free space the disk gives is not what the row is about.
        EscriuSistemaIni(sistema_abans + "\n[EspaiLliure]\nC=1000000000\n");
        // 600 KB of parameters fit once, not twice.
        const std::string parametres = "[Orvalis]\r\nVersio=5\r\n;" + std::string(600 * 1024, 'x') + "\r\n";
        EscriuPaquet("font\\aplic.vxz", {MarcaInstalador(), {"Orvalis.pca", parametres}});
        paquet = false;
        break;
    }
    case Avaria::LogImmutable: {
        ASSERT_EQ(geteuid(), 0u) << "only root makes a file immutable";
        const fs::path log = Arrel() / "inst_vx5.log";
        EscriuFitxer("inst_vx5.log", "");
        ASSERT_TRUE(CanviaIndicadorsFitxer(log, FS_IMMUTABLE_FL, 0)) << std::strerror(errno);
        desfes.accions.push_back([log] { CanviaIndicadorsFitxer(log, 0, FS_IMMUTABLE_FL); });
        break;
    }
    case Avaria::LogEnllac:
        {
            std::ofstream f(fora / "log.txt", std::ios::binary);
            f << "vell";
        }
        fs::create_symlink(fora / "log.txt", Arrel() / "inst_vx5.log");
        break;
    case Avaria::DiariEnllac: fs::create_symlink(fora / "diari", Arrel() / "inst_vx5.diari"); break;
    case Avaria::CapPaquet: {
        const fs::path sol = DirectoriProva() / "sol";
        fs::create_directories(sol);
        fs::copy_file(Programa(), sol / "inst_vx5");
        programa = (sol / "inst_vx5").string();
        arguments = {"/DT=c:\\Orvalis"};
        paquet = false;
        break;
    }
    case Avaria::PaquetSenseMarca: {
        fs::create_directories(L("font"));
        fs::copy_file(Programa(), L("font\\inst_vx5"));
        programa = L("font\\inst_vx5").string();
        arguments = {"/DT=c:\\Orvalis"};
        EscriuPaquet("font\\sense.vxz", {{"dades\\sense.txt", "s"}});
        break;
    }
    case Avaria::ArrelAMigFer: {
        arrel = DirectoriProva() / "mig";
        ASSERT_TRUE(MataPrimerUsArrel(arrel)) << "the first use was not killed";
        ASSERT_TRUE(fs::exists(arrel / "sistema.ini"));
        desfes.accions.push_back([this] { setenv("ORVALIS_SISTEMA", Arrel().c_str(), 1); });
        setenv("ORVALIS_SISTEMA", arrel.c_str(), 1);
        arguments[1] = L("font\\aplic.vxz").string();
        break;
    }
    case Avaria::LimitMida:
    case Avaria::Descriptors8:
    case Avaria::Descriptors12:
        REQUEREIX_EINA("prlimit");
        arguments.insert(arguments.begin(), {cas.avaria == Avaria::LimitMida      ? "--fsize=1048576"
                                             : cas.avaria == Avaria::Descriptors8 ? "--nofile=8"
                                                                                  : "--nofile=12",
                                             Programa()});
        programa = CercaEina("prlimit");
        break;
    case Avaria::ParametresAltreUsuari: {
        REQUEREIX_EINA("setpriv");
        ASSERT_EQ(geteuid(), 0u) << "another user's files need root (CI runs as root)";
        const passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        fs::create_directories(L("Orvalis"));
        ASSERT_EQ(chown(L("Orvalis").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        fs::create_directories(L("Sistema"));  // root's
        // The user reaches its folder through the root's.
        fs::permissions(Arrel(), fs::perms::others_exec, fs::perm_options::add);
        // Written by that user, in that user's folder.
        const ResultatOrdre escrit = ExecutaOrdre(
            {CercaEina("setpriv"), "--reuid=" + std::to_string(nobody->pw_uid),
             "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "tee", L("Orvalis\\Orvalis.par").string()},
            "[Orvalis]\r\nUsuari=jo\r\nImgDir=c:\\Sistema\\Img\r\nPalDir=c:\\Sistema\\Pal\r\n"
            "SimbolDir=..\\Sistema\\Sim\r\nPlantillaDir=Plant2\r\n");
        ASSERT_EQ(escrit.codi, 0) << escrit.errors;
        break;
    }
    case Avaria::AltreProgramaAlRegistre:
        EscriuFitxer("registre.reg", registre_abans);
        RegistreAltrePrograma = (Arrel() / "registre.reg").string();
        FetAltrePrograma = (DirectoriProva() / "altre_programa.txt").string();
        break;
    }
    if (paquet)
        EscriuPaquetAplicacio(cas.entrades);

    const ResultatExecucio r =
        cas.avaria == Avaria::AltreProgramaAlRegistre
            ? ExecutaAmbGanxos(arguments, [] { GanxosRegistre.AbansDePublicar = AfegeixAltreProgramaAlRegistre; })
            : Executa("defecte", arguments, "", programa);
    const std::string log = LlegeixFitxer(arrel / "inst_vx5.log");
    desfes.Fes();  // undone now: what follows reads what the run left
    RecordProperty("linia_final", r.sortida);
    EXPECT_EQ(r.codi, cas.codi) << r.sortida << r.errors << r.transcripcio;
    for (const std::string& text : cas.sortida)
        EXPECT_NE(r.sortida.find(Substitueix(text)), std::string::npos) << Substitueix(text) << "\n" << r.sortida;
    for (const std::string& text : cas.no_sortida)
        EXPECT_EQ(r.sortida.find(Substitueix(text)), std::string::npos) << Substitueix(text) << "\n" << r.sortida;
    for (const std::string& text : cas.transcripcio)
        EXPECT_NE(r.transcripcio.find(Substitueix(text)), std::string::npos) << Substitueix(text) << "\n"
                                                                              << r.transcripcio;
    size_t on = 0;
    for (const std::string& text : cas.log) {
        on = log.find(text, on);
        ASSERT_NE(on, std::string::npos) << text << "\n" << log;
        on += text.size();
    }
    for (const std::string& text : cas.no_log)
        EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
    if (cas.errors.empty()) {
        EXPECT_EQ(r.errors, "");
    } else {
        EXPECT_EQ(Ocurrencies(r.errors, Substitueix(cas.errors)), 1u) << r.errors;
    }

    // What each row must have kept.
    switch (cas.avaria) {
    case Avaria::Cap:
    case Avaria::CapPaquet: break;
    case Avaria::PaquetSenseMarca:
        EXPECT_EQ(Llegeix("Orvalis\\dades\\a.txt"), "a") << "the other package installs";
        EXPECT_FALSE(Existeix("Orvalis\\dades\\sense.txt"));
        break;
    case Avaria::DestiEsLArrel:
        EXPECT_EQ(LlegeixFitxer(Arrel() / "sistema.ini"), sistema_abans);
        EXPECT_EQ(LlegeixFitxer(Arrel() / "registre.reg"), registre_abans);
        EXPECT_FALSE(fs::exists(Arrel() / "dades")) << "nothing is installed";
        break;
    case Avaria::DestiConteLArrel:
        EXPECT_EQ(LlegeixFitxer(arrel / "sistema.ini").find("paquet"), std::string::npos);
        EXPECT_FALSE(fs::exists(arrel / "registre.reg"));
        EXPECT_FALSE(fs::exists(arrel.parent_path() / "dades")) << "nothing is installed";
        break;
    case Avaria::DestiConteWindows:
        EXPECT_EQ(Llegeix("dades\\a.txt"), "a") << "the rest installs";
        // No INI file of the drive, in any folder of any case, holds the package's bytes.
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(L(""))) {
            const std::string nom = e.path().filename().string();
            if (nom.size() > 4 && IgualsSenseMajusculesASCII(nom.substr(nom.size() - 4), ".ini")) {
                EXPECT_EQ(LlegeixFitxer(e.path()).find("[paquet]"), std::string::npos) << e.path();
            }
        }
        break;
    case Avaria::CopiaAntigaApartada:
        EXPECT_EQ(Llegeix("Orvalis\\Orvalis.P01"), "[Antic]\r\nvella=1\r\n");
        ComprovaParametresUsuari();
        break;
    case Avaria::ParametresNomesLectura:
        fs::permissions(L("Orvalis\\Orvalis.par"), fs::perms::owner_all);
        ComprovaParametresUsuari();
        break;
    case Avaria::DiscPleParametres: break;
    case Avaria::LogImmutable:
        EXPECT_TRUE(fs::is_directory(L("Mapes"))) << "the question was answered Yes";
        EXPECT_EQ(log, "");
        break;
    case Avaria::LogEnllac:
        EXPECT_EQ(LlegeixFitxer(fora / "log.txt"), "vell");
        EXPECT_TRUE(fs::is_symlink(Arrel() / "inst_vx5.log"));
        EXPECT_EQ(Llegeix("Orvalis\\dades\\a.txt"), "a");
        break;
    case Avaria::DiariEnllac:
        EXPECT_FALSE(fs::exists(fora / "diari")) << LlegeixFitxer(fora / "diari");
        EXPECT_TRUE(fs::is_symlink(Arrel() / "inst_vx5.diari"));
        EXPECT_FALSE(Existeix("Orvalis\\dades\\a.txt")) << "nothing is installed";
        break;
    case Avaria::ArrelAMigFer:
        EXPECT_TRUE(fs::exists(arrel / "drive_c/WINDOWS/system32/cmd.exe"));
        EXPECT_EQ(LlegeixFitxer(arrel / "drive_c/Orvalis/dades/a.txt"), "a");
        break;
    case Avaria::LimitMida: EXPECT_EQ(Llegeix("Orvalis\\dades\\a.txt"), "a") << "the rest installs"; break;
    case Avaria::Descriptors8:
    case Avaria::Descriptors12: EXPECT_FALSE(Existeix("Orvalis")) << "nothing is written"; break;
    case Avaria::ParametresAltreUsuari:
        EXPECT_TRUE(fs::is_empty(L("Sistema"))) << "written where the other user's file said";
        EXPECT_EQ(Llegeix("Orvalis\\Paletes\\p.pal"), "pal");
        EXPECT_EQ(Llegeix("Orvalis\\Simbols\\s.sim"), "sim");
        EXPECT_EQ(Llegeix("Orvalis\\Plant2\\t.htm"), "htm") << "a folder inside the destination is used";
        EXPECT_EQ(ValorPar("Orvalis", "Usuari"), "jo");
        break;
    case Avaria::AltreProgramaAlRegistre: {
        // The other program found the lock held (the run held it from its
        // read to its rename), waited, and wrote once the run let it go.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(FetAltrePrograma) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(fs::exists(FetAltrePrograma)) << "the other program never ended";
        EXPECT_EQ(LlegeixFitxer(FetAltrePrograma), "tingut") << "the run did not hold the registry's lock";
        const std::string registre = LlegeixFitxer(Arrel() / "registre.reg");
        for (const char* text : {"[HKEY_CURRENT_USER\\Altre]\r\n@=\"seu\"", "[HKEY_CURRENT_USER\\Meu]\r\n\"x\"=\"1\"",
                                 "[HKEY_CLASSES_ROOT\\.vxm]"})
            EXPECT_NE(registre.find(text), std::string::npos) << text << "\n" << registre;
        break;
    }
    }
}

// Entries that would replace the system root's own files, dated later than them.
std::vector<EntradaProva> FitxersDeLArrel(const std::string& prefix)
{
    std::vector<EntradaProva> r{{"dades\\a.txt", "a"}};
    for (const char* nom : {"sistema.ini", "registre.reg", "inst_vx5.log", "inst_vx5.diari"})
        r.push_back({prefix + nom, "[paquet]\r\nC=fora\r\n", 20991231});
    return r;
}

const std::string SEPARADOR_LOG_VERITAT = "\n" + std::string(56, '-') + "\n";

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaVeritat,
    ::testing::Values(
        // Unattended, a destination that is the system root, or holds it, is refused before anything is written.
        CasVeritat{"DestiQueEsLArrel", Avaria::DestiEsLArrel, FitxersDeLArrel(""), 1,
                   {"conté l'arrel del sistema", "(codi de sortida 1"}, {}, {}, {}, {}, ""},
        CasVeritat{"DestiQueConteLArrel", Avaria::DestiConteLArrel, FitxersDeLArrel(".orvalis\\"), 1,
                   {"conté l'arrel del sistema", "(codi de sortida 1"}, {}, {}, {}, {}, ""},
        // The Windows folder's INI files are the system's own: an entry that lands on one is refused, named.
        CasVeritat{"EntradesSobreElsIniDeWindows", Avaria::DestiConteWindows,
                   {{"dades\\a.txt", "a"},
                    {"WINDOWS\\win.ini", "[paquet]\r\nx=1\r\n", 20991231},
                    {"windows\\Paquet.INI", "[paquet]\r\nx=1\r\n", 20991231}},
                   1, {"Instal·lació no acabada.", "WINDOWS\\win.ini", "windows\\Paquet.INI"}, {},
                   {"L'entrada WINDOWS\\win.ini del paquet aniria a parar a un fitxer propi del sistema"}, {}, {}, ""},
        // A back-up never merged is set aside as Orvalis.P01, and no entry takes its place.
        CasVeritat{"EntradaAmbElNomDUnaCopiaApartada", Avaria::CopiaAntigaApartada,
                   {{"Orvalis.P01", "[Orvalis]\r\nUsuari=paquet\r\n", 20991231}}, 1,
                   {"Instal·lació no acabada.", "Orvalis.P01"}, {},
                   {"s'ha desat com a c:\\Orvalis\\Orvalis.P01",
                    "L'entrada Orvalis.P01 del paquet té el nom de la còpia"},
                   {}, {}, ""},
        // The parameter file that cannot be written is a failure, listed once for each step.
        CasVeritat{"ParametresNomesLectura", Avaria::ParametresNomesLectura, {{"dades\\a.txt", "a"}}, 1,
                   {"Fitxer no instal·lat: {ARREL}/drive_c/Orvalis/Orvalis.par",
                    "Carpetes de dades no escrites al fitxer de paràmetres: {ARREL}/drive_c/Orvalis/Orvalis.par"},
                   {}, {}, {}, {}, ""},
        CasVeritat{"DiscPleEnCopiarElsParametres", Avaria::DiscPleParametres, {}, 1,
                   {"Fitxer no instal·lat: {ARREL}/drive_c/Orvalis/Orvalis.par"}, {}, {}, {}, {}, ""},
        // A log that cannot be written changes no answer: c:\Mapes is made as the question's default says;
        // the run tells once, on standard error and in its closing line.
        CasVeritat{"RegistreQueNoEsPotEscriure", Avaria::LogImmutable, {{"dades\\a.txt", "a"}}, 0,
                   {"La instal·lació ha acabat correctament.",
                    "(codi de sortida 0; no s'ha pogut escriure el registre de la instal·lació {ARREL}/inst_vx5.log)"},
                   {"Carpeta que no es pot fer servir"}, {}, {}, {},
                   "inst_vx5: No s'ha pogut escriure el registre de la instal·lació {ARREL}/inst_vx5.log"},
        // The root's own files are never followed through a link.
        CasVeritat{"RegistreQueEsUnEnllac", Avaria::LogEnllac, {{"dades\\a.txt", "a"}}, 0,
                   {"(codi de sortida 0; no s'ha pogut escriure el registre de la instal·lació {ARREL}/inst_vx5.log)"},
                   {}, {"és un enllaç"}, {}, {},
                   "inst_vx5: No s'ha pogut escriure el registre de la instal·lació {ARREL}/inst_vx5.log"},
        CasVeritat{"DiariQueEsUnEnllac", Avaria::DiariEnllac, {{"dades\\a.txt", "a"}}, 1,
                   {"inst_vx5.diari", "és un enllaç", "(codi de sortida 1"}, {}, {}, {}, {}, ""},
        // Unattended, a run with nothing to install says so and fails.
        CasVeritat{"CapPaquet", Avaria::CapPaquet, {}, 1, {"No s'ha trobat cap paquet per instal·lar"},
                   {"correctament"}, {}, {}, {}, ""},
        // A package without the installer stamp is passed over: the log names it, the others install, and
        // the closing line says which and why; the exit follows what was installed.
        CasVeritat{"PaquetSenseMarcaPassatPerAlt", Avaria::PaquetSenseMarca, {{"dades\\a.txt", "a"}}, 0,
                   {"La instal·lació ha acabat correctament.",
                    "Paquet sense la marca de l'instal·lador (INST_VX3.000), no instal·lat: {ARREL}/drive_c/font/sense.vxz",
                    "(codi de sortida 0"},
                   {"no acabada", "Què ha fallat"}, {},
                   {"El paquet C:\\font\\sense.vxz no porta la marca de l'instal·lador (INST_VX3.000)"}, {}, ""},
        // A system root half made by a killed run gets what it lacks: the run installs as on a whole one.
        CasVeritat{"ArrelAMigFer", Avaria::ArrelAMigFer, {{"dades\\a.txt", "a"}}, 0,
                   {"La instal·lació ha acabat correctament."}, {"CMD.EXE"}, {}, {}, {}, ""},
        // Past the file-size limit an entry fails, named with its cause; the others install.
        CasVeritat{"LimitDeMidaDeFitxer", Avaria::LimitMida,
                   {{"dades\\gran.bin", BytesAleatoris(1536 << 10, 5)}, {"dades\\a.txt", "a"}}, 1,
                   {"Fitxer no instal·lat: {ARREL}/drive_c/Orvalis/dades/gran.bin", "(codi de sortida 1"}, {},
                   {"El fitxer c:\\Orvalis\\dades\\gran.bin passa de la mida més gran que aquest procés pot escriure"},
                   {}, {"Longitud del fitxer descomprimit no vàlida"}, ""},
        // Too few descriptors: the run says so with its figures before it opens anything.
        CasVeritat{"VuitDescriptors", Avaria::Descriptors8, {{"dades\\a.txt", "a"}}, 1,
                   {"Too many open files: this process may have 8 files open at once (ulimit -n)", "(exit code 1"},
                   {"General Error!"}, {}, {"Too many open files"}, {}, ""},
        CasVeritat{"DotzeDescriptors", Avaria::Descriptors12, {{"dades\\a.txt", "a"}}, 1,
                   {"Too many open files: this process may have 12 files open at once (ulimit -n)", "(exit code 1"},
                   {"General Error!"}, {}, {"Too many open files"}, {}, ""},
        // Another user's parameter file names folders outside the destination: a root run keeps
        // the defaults for them, and says so; a folder it names inside is used.
        CasVeritat{"CarpetesDelFitxerDUnAltreUsuari", Avaria::ParametresAltreUsuari,
                   {{"dades\\a.txt", "a"}, {"Paletes\\p.pal", "pal"}, {"Simbols\\s.sim", "sim"},
                    {"Plantilles\\t.htm", "htm"}},
                   0, {"La instal·lació ha acabat correctament."}, {},
                   {"El fitxer de paràmetres c:\\Orvalis\\Orvalis.par és d'un altre usuari: no es fa servir la "
                    "carpeta c:\\Sistema\\Pal"},
                   {"és d'un altre usuari: no es fa servir la carpeta c:\\Sistema\\Img",
                    "és d'un altre usuari: no es fa servir la carpeta c:\\Sistema\\Sim"},
                   {}, ""},
        // A key another program appends under the registry's lock is kept: it waits while the run holds
        // the lock, from its read to its rename.
        CasVeritat{"UnAltreProgramaAlRegistre", Avaria::AltreProgramaAlRegistre, {{"dades\\a.txt", "a"}}, 0,
                   {"La instal·lació ha acabat correctament."}, {}, {}, {}, {}, ""},
        // The log names the answer the shortcuts dialog gave (its result 2 is also Cancel's id).
        CasVeritat{"RespostaDelDialegDAccessos", Avaria::Cap, {{"dades\\a.txt", "a"}}, 0, {}, {}, {},
                   {"[DialegDirectoriAccessosDirectes]", "Resposta: ACCESSOS_TOTS_USUARIS" + SEPARADOR_LOG_VERITAT},
                   {"Resposta: Cancel·la"}, ""},
        // The closing line in the run's language, the log as the user types it; the log's first record,
        // before a language is chosen, in the default language.
        CasVeritat{"LiniaFinalILogEnLaLlenguaDeLExecucio", Avaria::Cap, {{"dades\\a.txt", "a"}}, 0,
                   {"inst_vx5: La instal·lació ha acabat correctament. "
                    "(codi de sortida 0; registre de la instal·lació {ARREL}/inst_vx5.log)"},
                   {"exit code", "Z:\\"}, {},
                   {std::string(56, '=') + "\n", "[DialegPreparantInstalacioCA]",
                    "Resposta: D'acord" + SEPARADOR_LOG_VERITAT, "[DialegIdiomaInstalacio]"},
                   {"Answer:"}, ""}),
    [](const ::testing::TestParamInfo<CasVeritat>& i) { return std::string(i.param.nom); });

// --- The command line -------------------------------------------------------

using ProvaLiniaOrdres = ProvaRobustesa;

TEST_F(ProvaLiniaOrdres, HelpUsageErrorsAndExitCodes)
{
    REQUEREIX_PROGRAMA();
    for (const char* ajuda : {"--help", "-h", "/?"}) {
        const ResultatExecucio r = Executa("defecte", {ajuda});
        EXPECT_EQ(r.codi, 0) << ajuda;
        EXPECT_NE(r.sortida.find("Usage: inst_vx5"), std::string::npos) << ajuda;
        EXPECT_NE(r.sortida.find("Exit codes"), std::string::npos) << ajuda;
    }
    const ResultatExecucio desconeguda = Executa("defecte", {"/XY"});
    EXPECT_EQ(desconeguda.codi, 3);
    EXPECT_NE(desconeguda.errors.find("unknown option /XY"), std::string::npos) << desconeguda.errors;
    EXPECT_EQ(Executa("defecte", {"--verbose"}).codi, 3);

    // A refused command line says why on standard error, a usage error with
    // the usage (and in its language); nothing on standard output.
    const ResultatExecucio buit = Executa("defecte", {"/DT="});
    EXPECT_EQ(buit.codi, 3);
    EXPECT_NE(buit.transcripcio.find("/DT=."), std::string::npos) << buit.transcripcio;
    EXPECT_NE(buit.errors.find("inst_vx5: A destination folder must follow /DT=.\nUsage: inst_vx5"), std::string::npos)
        << buit.errors;
    EXPECT_EQ(buit.sortida, "");
    const ResultatExecucio absent = Executa("defecte", {"c:\\font\\absent.vxz"});
    EXPECT_EQ(absent.codi, 1);
    EXPECT_EQ(absent.errors, "inst_vx5: No puc obrir el fitxer " + L("font\\absent.vxz").string() + ".\n");
    EXPECT_EQ(absent.sortida, "");

    // A name code page 1252 cannot hold is refused, never mangled.
    const ResultatExecucio grec = Executa("defecte", {"/DT=c:\\\xCE\xB1\xCE\xB2"});
    EXPECT_EQ(grec.codi, 3);
    EXPECT_NE(grec.errors.find("code page 1252"), std::string::npos) << grec.errors;
    // One it can hold arrives as that name.
    EscriuPaquetAplicacio({{"dades\\a.txt", "a"}});
    const ResultatExecucio accent = Executa("defecte", {"/DT=c:\\Instal\xC2\xB7laci\xC3\xB3", "c:\\font\\aplic.vxz"});
    EXPECT_EQ(accent.codi, 0) << accent.errors << accent.transcripcio;
    EXPECT_EQ(LlegeixFitxer(Arrel() / "drive_c" / "Instal\xC2\xB7laci\xC3\xB3" / "dades" / "a.txt"), "a");
    EXPECT_NE(accent.sortida.find("inst_vx5: La instal·lació ha acabat correctament."), std::string::npos)
        << accent.sortida;
}

// The names the environment gives are taken at the edge as the arguments are:
// one code page 1252 cannot hold is refused, naming the variable, before
// anything is read or written; one it can hold works.
TEST_F(ProvaLiniaOrdres, EnvironmentValuesOutsideCodePage1252AreRefused)
{
    REQUEREIX_PROGRAMA();
    EscriuPaquetAplicacio({{"dades\\a.txt", "a"}});
    const std::string sistema = Arrel().string();
    for (const char* variable : {"ORVALIS_SISTEMA", "TMPDIR"}) {
        SCOPED_TRACE(variable);
        const fs::path grec = DirectoriProva() / "\xCE\xB1\xCE\xB2";
        setenv(variable, grec.c_str(), 1);
        const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
        setenv("ORVALIS_SISTEMA", sistema.c_str(), 1);
        setenv("TMPDIR", Temporal().c_str(), 1);
        EXPECT_EQ(r.codi, 3);
        EXPECT_NE(r.errors.find(std::string(variable) + "="), std::string::npos) << r.errors;
        EXPECT_NE(r.errors.find("code page 1252"), std::string::npos) << r.errors;
        EXPECT_FALSE(fs::exists(grec));
        EXPECT_FALSE(Existeix("Orvalis\\dades\\a.txt"));
    }
    // An accented private folder works, and is gone at the end.
    const fs::path accent = DirectoriProva() / "temporal \xC3\xA0";
    fs::create_directories(accent);
    setenv("TMPDIR", accent.c_str(), 1);
    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    setenv("TMPDIR", Temporal().c_str(), 1);
    EXPECT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    EXPECT_EQ(Llegeix("Orvalis\\dades\\a.txt"), "a");
    EXPECT_TRUE(fs::is_empty(accent));
}

}  // namespace
