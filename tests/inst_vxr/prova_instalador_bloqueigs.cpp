// The locks that keep runs apart, against another user and another run: an
// unprivileged user who holds what they can open (the destination folder, the
// system root, a registry lock an older run left open to them) neither stops
// root's run nor holds it for ever; a run whose recovery meets a destination
// another run is installing into leaves it, and the user's keys, alone.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "comu/eines_prova.h"
#include "missatges/inst_vx5.h"
#include "plataforma/fitxers.h"
#include "prova_instalador_comu.h"
#include "prova_usuari_grup_privat.h"
#include "vxz/vxm.h"

namespace {

const std::string PARAMETRES_PAQUET = "[Orvalis]\r\nVersio=5\r\n";
const std::string PARAMETRES_USUARI = "[Orvalis]\r\nUsuari=jo\r\n";

// A process of nobody's (setpriv) that opens a name read-only, takes an
// exclusive flock on it and holds it until its standard input closes.
constexpr const char* GUIO_TITULAR = R"(
import fcntl, os, sys
try:
    fd = os.open(sys.argv[1], os.O_RDONLY)
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    print('pres', flush=True)
except OSError as e:
    print('no', e.strerror, flush=True)
sys.stdin.read()
)";

class TitularAltreUsuari {
public:
    // The first line the holder writes: "pres" once it holds the lock.
    std::string Pren(const fs::path& cami)
    {
        int entrada[2], sortida[2];
        if (pipe2(entrada, O_CLOEXEC) != 0 || pipe2(sortida, O_CLOEXEC) != 0)
            return "no pipe";
        pid_ = fork();
        if (pid_ == 0) {
            dup2(entrada[0], 0);
            dup2(sortida[1], 1);
            const std::string uid = "--reuid=" + std::to_string(Ningu()->pw_uid);
            const std::string gid = "--regid=" + std::to_string(Ningu()->pw_gid);
            const std::string setpriv = CercaEina("setpriv");
            execl(setpriv.c_str(), setpriv.c_str(), uid.c_str(), gid.c_str(), "--clear-groups", PYTHON_SISTEMA, "-c",
                  GUIO_TITULAR, cami.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(entrada[0]);
        close(sortida[1]);
        entrada_ = entrada[1];
        sortida_ = sortida[0];
        std::string linia;
        char c = 0;
        pollfd p{sortida_, POLLIN, 0};
        // Its answer, or its end: a minute at most.
        while (poll(&p, 1, 60000) == 1 && read(sortida_, &c, 1) == 1 && c != '\n')
            linia += c;
        return linia;
    }
    pid_t Pid() const { return pid_; }
    ~TitularAltreUsuari()
    {
        if (entrada_ >= 0)
            close(entrada_);
        if (sortida_ >= 0)
            close(sortida_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
    int entrada_ = -1;
    int sortida_ = -1;
};

// --- Recovery beside another run on the destination -------------------------

// The other run's moment: its first entry, after it has decided what of the
// parameter file to keep and before it publishes the package's. There, in
// the other run's child, the interrupted run's system root starts a run of
// its own (the program as shipped), whose outcome goes to a file.
struct AltraExecucio {
    fs::path arrel;      // its system root
    fs::path resultat;   // its exit code, standard output and log
    bool feta = false;
};
AltraExecucio AltraPendent;

void ExecutaAltraEnArribar(const EntradaPaquetVXZ& e)
{
    AltraExecucio& a = AltraPendent;
    if (a.feta || e.CamiDesat != "dades\\a.txt")
        return;
    a.feta = true;
    const std::string propi = getenv("ORVALIS_SISTEMA");
    setenv("ORVALIS_SISTEMA", a.arrel.c_str(), 1);
    unsetenv("ORVALIS_TRANSCRIPCIO");
    const ResultatOrdre r = ExecutaOrdre({SistemaProva::DirectoriBinaris() + "/inst_vx5", "/DT=c:\\Orvalis",
                                          "c:\\font\\aplic.vxz"});
    setenv("ORVALIS_SISTEMA", propi.c_str(), 1);
    std::ofstream(a.resultat, std::ios::binary) << r.codi << "\n" << r.sortida;
}

// --- The table ----------------------------------------------------------------

enum class Situacio {
    // nobody holds a flock on the destination folder (root's, 0755) for the run.
    CarpetaDestiAltreUsuari,
    // nobody holds a flock on the system root (root's, 0755) for the run.
    ArrelAltreUsuari,
    // registre.bloqueig left 0644 by an older run: nobody opened it and holds it.
    RegistreAltreUsuari,
    // A run killed mid-install (this system root) left the user's Orvalis.par
    // set aside as Orvalis.PAK and its journal; a root run of another system
    // root installs into the same destination, and this system root's next
    // run starts at the moment between that run's decision and its act.
    RecuperacioDuranteAltraExecucio,
};

struct CasBloqueig {
    const char* nom;
    Situacio situacio;
    int codi;
};
void PrintTo(const CasBloqueig& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaBloqueigs : public ProvaInstalador, public ::testing::WithParamInterface<CasBloqueig> {
protected:
    void SetUp() override
    {
        ProvaInstalador::SetUp();
        PosaTemporalPropi();
    }
    void TearDown() override
    {
        AltraPendent = AltraExecucio{};
        ProvaInstalador::TearDown();
    }
};

// The keys of the user's parameter file, wherever the run left them under
// the destination (Orvalis.par or a back-up of it).
bool ClausUsuariSota(const fs::path& desti)
{
    for (const auto& e : fs::directory_iterator(desti))
        if (e.path().filename().string().rfind("Orvalis.", 0) == 0 && e.is_regular_file() &&
            LlegeixBytes(e.path()).find("Usuari=jo") != std::string::npos)
            return true;
    return false;
}

TEST_P(ProvaBloqueigs, NoOtherUserOrRunCostsTheInstallationOrTheUsersKeys)
{
    REQUEREIX_PROGRAMA();
    REQUEREIX_EINA("setpriv");
    ASSERT_EQ(geteuid(), 0u) << "running as another user needs root (CI runs as root)";
    ASSERT_NE(Ningu(), nullptr);
    const CasBloqueig& cas = GetParam();
    // The way down to the destination is open to nobody, as a system's is.
    for (const fs::path& p : {Arrel(), Arrel() / "drive_c"})
        ASSERT_EQ(chmod(p.c_str(), 0755), 0);
    const fs::path desti = L("Orvalis");
    fs::create_directories(desti);
    ASSERT_EQ(chmod(desti.c_str(), 0755), 0);
    EscriuPaquetAmbParametres({{"dades\\a.txt", "a"},
                               {"mapa.vxm", "[VECTOR_1]\r\nFitxer=?dades\\llocs.pnt\r\n", 20010203, 4, 5, 3, 1},
                               {"dades\\llocs.pnt", "PNT"}},
                              PARAMETRES_PAQUET);
    const std::vector<std::string> arguments{"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"};

    TitularAltreUsuari titular;
    ResultatExecucio r;
    switch (cas.situacio) {
    case Situacio::CarpetaDestiAltreUsuari:
    case Situacio::ArrelAltreUsuari:
        ASSERT_EQ(titular.Pren(cas.situacio == Situacio::ArrelAltreUsuari ? Arrel() : desti), "pres");
        r = Executa("defecte", arguments);
        break;
    case Situacio::RegistreAltreUsuari: {
        const fs::path bloqueig = Arrel() / "registre.bloqueig";
        EscriuFitxer("registre.bloqueig", "");
        ASSERT_EQ(chmod(bloqueig.c_str(), 0644), 0);
        ASSERT_EQ(titular.Pren(bloqueig), "pres");
        r = Executa("defecte", arguments);
        // The lock file named, with the process that holds it.
        EXPECT_NE(r.sortida.find(Arrel().string() + "/registre.bloqueig (procés " + std::to_string(titular.Pid()) + ")"),
                  std::string::npos)
            << r.sortida;
        struct stat st {};
        ASSERT_EQ(stat(bloqueig.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "the lock stays open to other users";
        break;
    }
    case Situacio::RecuperacioDuranteAltraExecucio: {
        // What the killed run left: the back-up, and a journal that names it.
        EscriuFitxer("drive_c/Orvalis/Orvalis.PAK", PARAMETRES_USUARI);
        const std::string testimoni(TestimoniProvisionals().size(), 'Q');
        EscriuFitxer("inst_vx5.diari", "testimoni=" + testimoni + "\narbre=" + desti.string() + "\nparametres=" +
                                            NomLinuxAPrograma(desti / "Orvalis.par") + "\n");
        ASSERT_EQ(chmod((Arrel() / "inst_vx5.diari").c_str(), 0600), 0);
        AltraPendent = {Arrel(), DirectoriProva() / "altra.txt"};
        // The other run, of another system root, names the same folders by their Linux paths.
        setenv("ORVALIS_SISTEMA", (DirectoriProva() / "arrel_b").c_str(), 1);
        r = ExecutaAmbGanxos({"/DT=" + desti.string(), L("font\\aplic.vxz").string()},
                             [] { GanxosExtraccio.EntradaComprovada = ExecutaAltraEnArribar; });
        setenv("ORVALIS_SISTEMA", Arrel().c_str(), 1);
        ASSERT_TRUE(fs::exists(DirectoriProva() / "altra.txt")) << "the interrupted system's run never started";
        const std::string altra = LlegeixBytes(DirectoriProva() / "altra.txt");
        EXPECT_EQ(altra.substr(0, 2), "1\n") << altra;
        EXPECT_NE(altra.find("Hi ha una altra instal·lació en curs"), std::string::npos) << altra;
        EXPECT_NE(altra.find(desti.string() + "/inst_vx5.bloqueig"), std::string::npos) << altra;
        const std::string log = LlegeixBytes(Arrel() / "inst_vx5.log");
        std::string avis = Cp1252AUtf8(stb(0, msg::Desti_ocupat_diari_s));
        avis = avis.substr(0, avis.find("%s")) + NomLinuxAPrograma(desti.string());
        EXPECT_NE(log.find(avis), std::string::npos) << log;
        EXPECT_TRUE(ClausUsuariSota(desti)) << "the user's keys are gone";
        EXPECT_NE(LlegeixBytes(desti / "Orvalis.par").find("Usuari=jo"), std::string::npos)
            << LlegeixBytes(desti / "Orvalis.par");
        // The part of the journal kept is followed by the system's next run.
        ASSERT_NE(LlegeixBytes(Arrel() / "inst_vx5.diari").find("parametres="), std::string::npos);
        const ResultatExecucio seguent = Executa("defecte", arguments);
        EXPECT_EQ(seguent.codi, 0) << seguent.sortida << seguent.errors;
        EXPECT_FALSE(fs::exists(Arrel() / "inst_vx5.diari"));
        EXPECT_NE(LlegeixBytes(desti / "Orvalis.par").find("Usuari=jo"), std::string::npos);
        break;
    }
    }
    EXPECT_EQ(r.codi, cas.codi) << r.sortida << r.errors << r.transcripcio;
    if (cas.codi == 0) {
        EXPECT_EQ(LlegeixBytes(desti / "dades" / "a.txt"), "a");
    }
    // Every lock file goes with the run that took it.
    for (const fs::path& p : {Arrel() / "inst_vx5.bloqueig", desti / "inst_vx5.bloqueig"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << p;
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaBloqueigs,
    ::testing::Values(CasBloqueig{"AnotherUserHoldsTheDestinationFolder", Situacio::CarpetaDestiAltreUsuari, 0},
                      CasBloqueig{"AnotherUserHoldsTheSystemRoot", Situacio::ArrelAltreUsuari, 0},
                      // Waited for a bounded time, then the registry is not written.
                      CasBloqueig{"AnotherUserHoldsARegistryLockAnOlderRunLeftOpen", Situacio::RegistreAltreUsuari, 1},
                      CasBloqueig{"RecoveryWhileARunOfAnotherSystemRootInstallsThere",
                                  Situacio::RecuperacioDuranteAltraExecucio, 0}),
    [](const ::testing::TestParamInfo<CasBloqueig>& i) { return std::string(i.param.nom); });

// --- A destination its user's own group can write ---------------------------------

// Two system roots of one user install into one destination of that user's.
// A folder that only the user's own group (a user private group) can write
// besides them is theirs alone: it holds its lock itself, so a run of the
// other system root is refused while the first holds it, whatever the
// group's write bit; the user's keys end in the parameter file.
struct CasDestiGrupPropi {
    const char* nom;
    mode_t mode;
};
void PrintTo(const CasDestiGrupPropi& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaDestiGrupPropi : public ProvaInstalador, public ::testing::WithParamInterface<CasDestiGrupPropi> {
protected:
    void SetUp() override
    {
        ProvaInstalador::SetUp();
        PosaTemporalPropi();
    }
    void TearDown() override
    {
        if (primera_ > 0) {
            kill(primera_, SIGKILL);
            waitpid(primera_, nullptr, 0);
        }
        ProvaInstalador::TearDown();
    }
    pid_t primera_ = 0;
};

TEST_P(ProvaDestiGrupPropi, KeepsARunOfAnotherSystemRootOut)
{
    REQUEREIX_PROGRAMA();
    REQUEREIX_EINA("setpriv");
    ASSERT_EQ(geteuid(), 0u) << "running as another user needs root (CI runs as root)";
    const UsuariGrupPrivat* usuari = DonaUsuariGrupPrivat();
    REQUEREIX(usuari != nullptr, "useradd could not make a user with a group of their own");
    const fs::path desti = DirectoriProva() / "compartit";
    fs::create_directories(desti);
    std::ofstream(desti / "Orvalis.par", std::ios::binary) << PARAMETRES_USUARI;
    EscriuPaquetAmbParametres({{"dades\\a.txt", "a"}}, PARAMETRES_PAQUET);
    ASSERT_TRUE(DonaAUsuari(Arrel(), *usuari));
    ASSERT_TRUE(DonaAUsuari(DirectoriProva(), *usuari));
    ASSERT_EQ(chmod(desti.c_str(), GetParam().mode), 0);
    auto com_a_usuari = [&] {
        std::vector<std::string> a = ArgumentsComA(*usuari);
        a.insert(a.end(), {Programa(), "/DT=" + desti.string(), L("font\\aplic.vxz").string()});
        return a;
    };

    // The first run held still once it has set the user's file aside.
    setenv("ORVALIS_IU", "defecte", 1);
    std::vector<std::string> primera = com_a_usuari();
    primera_ = ArrencaAmb(CercaEina("setpriv"), primera, DirectoriProva() / "primera.out", "/dev/null");
    ASSERT_GT(primera_, 0);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(desti / "Orvalis.PAK") && std::chrono::steady_clock::now() < limit) {
        if (waitpid(primera_, nullptr, WNOHANG) != 0) {
            primera_ = 0;
            FAIL() << "the first run ended before it set the file aside\n"
                   << LlegeixBytes(DirectoriProva() / "primera.out");
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(kill(primera_, SIGSTOP), 0);
    ASSERT_TRUE(fs::exists(desti / "Orvalis.PAK"));

    setenv("ORVALIS_SISTEMA", (DirectoriProva() / "altra_arrel").c_str(), 1);
    const ResultatExecucio segona = Executa("defecte", com_a_usuari(), "", CercaEina("setpriv"));
    setenv("ORVALIS_SISTEMA", Arrel().c_str(), 1);
    kill(primera_, SIGCONT);
    const int codi_primera = EsperaFiLimitat(primera_);
    primera_ = 0;
    EXPECT_EQ(segona.codi, 1) << segona.sortida << segona.errors;
    EXPECT_NE(segona.sortida.find("inst_vx5: Hi ha una altra instal·lació en curs"), std::string::npos)
        << segona.sortida;
    EXPECT_NE(segona.sortida.find(desti.string() + "/inst_vx5.bloqueig"), std::string::npos) << segona.sortida;
    EXPECT_EQ(codi_primera, 0) << LlegeixBytes(DirectoriProva() / "primera.out");
    EXPECT_NE(LlegeixBytes(desti / "Orvalis.par").find("Usuari=jo"), std::string::npos)
        << LlegeixBytes(desti / "Orvalis.par");
    EXPECT_FALSE(fs::exists(desti / "Orvalis.P01"));
}

INSTANTIATE_TEST_SUITE_P(Casos, ProvaDestiGrupPropi,
                         ::testing::Values(CasDestiGrupPropi{"NoGroupWrites", 0755},
                                           CasDestiGrupPropi{"OnlyTheUsersOwnGroupWrites", 0775}),
                         [](const ::testing::TestParamInfo<CasDestiGrupPropi>& i) { return std::string(i.param.nom); });

// --- A registry that cannot be read whole -----------------------------------------

// The run writes no association into it, and keeps a copy of it beside it:
// made new and private to the run's user, from the regular file itself. A
// name that holds a link is neither followed nor copied: what it leads to
// (root's secret, readable inside a folder only root can enter) never
// reaches a file of the system root.
struct CasRegistreMalmes {
    const char* nom;
    bool enllac;          // registre.reg is a link to the secret; else a damaged file
    uint16_t missatge;    // the box that names it
};
void PrintTo(const CasRegistreMalmes& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaRegistreMalmes : public ProvaInstalador, public ::testing::WithParamInterface<CasRegistreMalmes> {
protected:
    void SetUp() override
    {
        ProvaInstalador::SetUp();
        PosaTemporalPropi();
    }
};

TEST_P(ProvaRegistreMalmes, IsCopiedOnlyFromTheRegularFileIntoAPrivateCopy)
{
    REQUEREIX_PROGRAMA();
    const CasRegistreMalmes& cas = GetParam();
    const fs::path fora = DirectoriProva() / "fora";
    fs::create_directories(fora);
    ASSERT_EQ(chmod(fora.c_str(), 0700), 0);
    const std::string secret = "clau-" + std::to_string(getpid());
    std::ofstream(fora / "secret.reg", std::ios::binary) << "[no es un registre " << secret << "\r\n";
    ASSERT_EQ(chmod((fora / "secret.reg").c_str(), 0644), 0);
    const fs::path registre = Arrel() / "registre.reg";
    if (cas.enllac)
        fs::create_symlink(fora / "secret.reg", registre);
    else
        EscriuFitxer("registre.reg", "[no es un registre " + secret + "\r\n");
    EscriuPaquetAmbParametres({{"dades\\a.txt", "a"}}, PARAMETRES_PAQUET);

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    EXPECT_EQ(r.codi, 1) << r.sortida << r.errors;
    std::string text = stb(0, cas.missatge);
    text = Cp1252AUtf8(text.substr(0, text.find("%s"))) + NomLinuxAPrograma(registre.string());
    EXPECT_NE(r.transcripcio.find(text), std::string::npos) << text << "\n" << r.transcripcio;
    std::vector<fs::path> copies;
    for (const auto& e : fs::directory_iterator(Arrel()))
        if (e.path().filename().string().rfind("registre.reg.malmes", 0) == 0)
            copies.push_back(e.path());
    if (cas.enllac) {
        EXPECT_TRUE(copies.empty()) << copies.front();
        EXPECT_TRUE(fs::is_symlink(registre));
        for (const auto& e : fs::recursive_directory_iterator(Arrel())) {
            if (fs::is_regular_file(e.symlink_status())) {
                EXPECT_EQ(LlegeixBytes(e.path()).find(secret), std::string::npos) << "the secret reached " << e.path();
            }
        }
    } else {
        ASSERT_EQ(copies.size(), 1u);
        struct stat st {};
        ASSERT_EQ(lstat(copies[0].c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(LlegeixBytes(copies[0]), LlegeixBytes(registre));
    }
    EXPECT_EQ(LlegeixBytes(fora / "secret.reg"), "[no es un registre " + secret + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaRegistreMalmes,
    ::testing::Values(CasRegistreMalmes{"ALinkToASecretOfRoots", true, msg::Fitxer_sistema_enllac_s},
                      CasRegistreMalmes{"ADamagedFile", false, msg::Registre_malmes_s_ld_s}),
    [](const ::testing::TestParamInfo<CasRegistreMalmes>& i) { return std::string(i.param.nom); });

}  // namespace
