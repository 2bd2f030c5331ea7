// The installer run as root beside what the destination's owner, an ordinary
// user, can put in it: a link to a file of root's at the parameter file, a
// pipe where a file is read, a link to a device at an entry the overwrite
// question reads, a package entry over an earlier run's back-up. Nothing is
// followed, read or replaced but what the run may; each case is named and the
// run ends unfinished. Also: the installer's copy of itself can be run, and
// a run signalled at a moment where it cannot look ends within seconds.
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <optional>

#include "comu/eines_prova.h"
#include "inst_vxr/inst_vx5.h"
#include "missatges/general.h"
#include "missatges/inst_vx5.h"
#include "prova_instalador_comu.h"
#include "vxz/vxm.h"

namespace {

const std::string PARAMETRES_USUARI = "[Orvalis]\r\nVersio=4\r\nUsuari=jo\r\n[Propi]\r\nclau=valor\r\n";
const std::string SECRET = "root:$6$secret:19000:0:99999:7:::\n";

// What stands in the destination before the run, and what the run must leave.
struct CasAlie {
    const char* nom;
    // Makes it: the destination c:\Orvalis and a folder outside it (fora,
    // root's, holding the root-only file "secret").
    void (*prepara)(const fs::path& desti, const fs::path& fora);
    std::vector<EntradaProva> entrades;  // besides the stamp and the parameter files
    int codi;
    uint16_t missatge;  // shown with the name
    const char* nom_missatge;
    // Checks what was left.
    void (*comprova)(const fs::path& desti, const fs::path& fora);
};
void PrintTo(const CasAlie& c, std::ostream* sortida) { *sortida << c.nom; }

void EscriuLinux(const fs::path& cami, const std::string& text, mode_t mode = 0644)
{
    {
        std::ofstream f(cami, std::ios::binary);
        f << text;
    }
    ASSERT_EQ(chmod(cami.c_str(), mode), 0);
}

std::string LlegeixLinux(const fs::path& cami)
{
    return LlegeixBytes(cami);
}

const passwd& Nobody()
{
    static const passwd* nobody = getpwnam("nobody");
    EXPECT_NE(nobody, nullptr);
    return *nobody;
}

// The destination belongs to an ordinary user, who makes a link in it.
void EnllacUsuari(const fs::path& desti, const fs::path& apunta, const fs::path& enllac)
{
    ASSERT_EQ(chown(desti.c_str(), Nobody().pw_uid, Nobody().pw_gid), 0);
    fs::create_symlink(apunta, enllac);
    ASSERT_EQ(lchown(enllac.c_str(), Nobody().pw_uid, Nobody().pw_gid), 0);
}

mode_t Mode(const fs::path& cami)
{
    struct stat st {};
    EXPECT_EQ(lstat(cami.c_str(), &st), 0) << cami;
    return st.st_mode;
}

// No copy of the secret is readable by a user the secret is not.
void CapCopiaLlegible(const fs::path& desti, const fs::path& fora)
{
    for (const auto& e : fs::recursive_directory_iterator(desti)) {
        if (!e.is_regular_file() || e.is_symlink())
            continue;
        if (LlegeixLinux(e.path()).find("secret") != std::string::npos) {
            EXPECT_EQ(Mode(e.path()) & 0777 & ~Mode(fora / "secret"), 0u) << e.path();
        }
    }
}

class ProvaFitxersAliens : public ProvaInstalador, public ::testing::WithParamInterface<CasAlie> {
protected:
    void SetUp() override
    {
        ProvaInstalador::SetUp();
        PosaTemporalPropi();
    }
    void EscriuPaquetAplicacio(std::vector<EntradaProva> entrades)
    {
        EscriuPaquetAmbParametres(std::move(entrades), "[Orvalis]\r\nVersio=5\r\n[Nova]\r\na=1\r\n");
    }
};

TEST_P(ProvaFitxersAliens, NothingIsFollowedReadOrReplacedButWhatTheRunMay)
{
    REQUEREIX_PROGRAMA();
    ASSERT_EQ(geteuid(), 0u) << "the run as root beside an ordinary user needs root (CI runs as root)";
    const CasAlie& cas = GetParam();
    const fs::path desti = L("Orvalis");
    const fs::path fora = DirectoriProva() / "fora";
    fs::create_directories(desti);
    fs::create_directories(fora);
    EscriuLinux(fora / "secret", SECRET, 0600);
    cas.prepara(desti, fora);
    EscriuPaquetAplicacio(cas.entrades);

    const auto inici = std::chrono::steady_clock::now();
    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    // A pipe or a device is never waited on nor read: the run is quick.
    EXPECT_LT(std::chrono::steady_clock::now() - inici, std::chrono::seconds(60));
    EXPECT_EQ(r.codi, cas.codi) << r.sortida << r.transcripcio;
    if (cas.missatge != 0) {
        const std::string text = TextAmbFitxer(cas.missatge, cas.nom_missatge);
        EXPECT_NE(r.transcripcio.find(text), std::string::npos) << text << "\n" << r.transcripcio;
    }
    if (cas.codi == 1) {
        EXPECT_NE(r.sortida.find(Cp1252AUtf8(Text(msg::Instal_lacio_no_acabada, IDIOMA_CATALA))), std::string::npos)
            << r.sortida;
    }
    EXPECT_EQ(LlegeixLinux(fora / "secret"), SECRET);
    EXPECT_EQ(Mode(fora / "secret") & 07777, 0600u);
    CapCopiaLlegible(desti, fora);
    cas.comprova(desti, fora);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaFitxersAliens,
    ::testing::Values(
        // The destination's owner makes the parameter file a link to a file
        // of root's: the run neither merges into it nor sets it aside, names
        // the link and ends before it installs anything.
        CasAlie{"AnotherUsersLinkAtTheParameterFile",
                [](const fs::path& desti, const fs::path& fora) {
                    EnllacUsuari(desti, fora / "secret", desti / "Orvalis.par");
                },
                {{"dades\\a.txt", "a"}}, 1, msg::Enllac_alie_no_seguit_s, "c:\\Orvalis\\Orvalis.par",
                [](const fs::path& desti, const fs::path& fora) {
                    EXPECT_EQ(fs::read_symlink(desti / "Orvalis.par"), fora / "secret");
                    EXPECT_FALSE(fs::exists(fs::symlink_status(desti / "Orvalis.PAK")));
                    EXPECT_FALSE(fs::exists(desti / "dades"));
                }},
        // The same at the back-up's name: its attributes would be cleared
        // through it, and it renamed and merged.
        CasAlie{"AnotherUsersLinkAtTheBackup",
                [](const fs::path& desti, const fs::path& fora) {
                    EscriuLinux(desti / "Orvalis.par", PARAMETRES_USUARI);
                    EnllacUsuari(desti, fora / "secret", desti / "Orvalis.PAK");
                },
                {{"dades\\a.txt", "a"}}, 1, msg::Enllac_alie_no_seguit_s, "c:\\Orvalis\\Orvalis.PAK",
                [](const fs::path& desti, const fs::path& fora) {
                    EXPECT_EQ(fs::read_symlink(desti / "Orvalis.PAK"), fora / "secret");
                    EXPECT_EQ(LlegeixLinux(desti / "Orvalis.par"), PARAMETRES_USUARI);
                }},
        // Root's own link is followed: the merge goes into the file it leads
        // to, and the back-up of the old keys is no more readable than it.
        CasAlie{"TheUsersOwnLinkIsMergedAndItsBackupKeepsTheFilesMode",
                [](const fs::path& desti, const fs::path& fora) {
                    EscriuLinux(fora / "Orvalis.par", PARAMETRES_USUARI, 0600);
                    fs::create_symlink(fora / "Orvalis.par", desti / "Orvalis.par");
                },
                {{"dades\\a.txt", "a"}}, 0, 0, "",
                [](const fs::path& desti, const fs::path& fora) {
                    EXPECT_EQ(fs::read_symlink(desti / "Orvalis.par"), fora / "Orvalis.par");
                    EXPECT_NE(LlegeixLinux(fora / "Orvalis.par").find("Usuari=jo"), std::string::npos);
                    EXPECT_NE(LlegeixLinux(fora / "Orvalis.par").find("[Nova]"), std::string::npos);
                    EXPECT_EQ(LlegeixLinux(desti / "Orvalis.PAK"), PARAMETRES_USUARI);
                    EXPECT_EQ(Mode(desti / "Orvalis.PAK") & 0777, 0600u);
                }},
        // A pipe at the parameter file held the run in its first read.
        CasAlie{"APipeAtTheParameterFile",
                [](const fs::path& desti, const fs::path&) {
                    ASSERT_EQ(mkfifo((desti / "Orvalis.par").c_str(), 0666), 0);
                },
                {{"dades\\a.txt", "a"}}, 1, msg::Fitxer_s_no_regular, "c:\\Orvalis\\Orvalis.par",
                [](const fs::path& desti, const fs::path&) {
                    EXPECT_TRUE(S_ISFIFO(Mode(desti / "Orvalis.par")));
                }},
        // A pipe at an entry's name held the overwrite question's read.
        CasAlie{"APipeAtAnEntrysName",
                [](const fs::path& desti, const fs::path&) {
                    fs::create_directories(desti / "dades");
                    ASSERT_EQ(mkfifo((desti / "dades" / "a.txt").c_str(), 0666), 0);
                },
                {{"dades\\a.txt", "a"}, {"dades\\b.txt", "b"}}, 1, msg::Fitxer_s_no_regular, "c:\\Orvalis\\dades\\a.txt",
                [](const fs::path& desti, const fs::path&) {
                    EXPECT_TRUE(S_ISFIFO(Mode(desti / "dades" / "a.txt")));
                    EXPECT_EQ(LlegeixLinux(desti / "dades" / "b.txt"), "b");
                }},
        // A catalogue the installer may have copied is compared by its bytes:
        // a link to /dev/zero there was read without end.
        CasAlie{"ALinkToADeviceAtAnEntryTheQuestionReads",
                [](const fs::path& desti, const fs::path&) {
                    fs::create_directories(desti / "dades");
                    EscriuLinux(desti / "dades" / "mapa.sca", "cataleg");
                    fs::create_symlink("/dev/zero", desti / "dades" / "mapa.stb");
                },
                {{"dades\\mapa.stb", "cataleg", 19900101}, {"dades\\b.txt", "b"}}, 1, msg::Fitxer_s_no_regular,
                "c:\\Orvalis\\dades\\mapa.stb",
                [](const fs::path& desti, const fs::path&) {
                    EXPECT_EQ(fs::read_symlink(desti / "dades" / "mapa.stb"), "/dev/zero");
                    EXPECT_EQ(LlegeixLinux(desti / "dades" / "b.txt"), "b");
                }},
        // A back-up an earlier run kept (never merged) is the user's, whatever
        // the package holds under its name.
        CasAlie{"AnEarlierRunsBackupIsNotReplacedByAnEntry",
                [](const fs::path& desti, const fs::path&) {
                    EscriuLinux(desti / "Orvalis.par", PARAMETRES_USUARI);
                    EscriuLinux(desti / "Orvalis.P01", "[Antic]\r\nclau=conservada\r\n");
                    const struct timespec antiga[2] = {{915148800, 0}, {915148800, 0}};  // 1999
                    ASSERT_EQ(utimensat(AT_FDCWD, (desti / "Orvalis.P01").c_str(), antiga, 0), 0);
                },
                {{"Orvalis.P01", "[Paquet]\r\nclau=nova\r\n"}, {"dades\\b.txt", "b"}}, 1,
                msg::Entrada_nom_copia_parametres_s, "Orvalis.P01",
                [](const fs::path& desti, const fs::path&) {
                    EXPECT_EQ(LlegeixLinux(desti / "Orvalis.P01"), "[Antic]\r\nclau=conservada\r\n");
                    EXPECT_EQ(LlegeixLinux(desti / "dades" / "b.txt"), "b");
                }}),
    [](const ::testing::TestParamInfo<CasAlie>& i) { return std::string(i.param.nom); });

// The installer's copy of itself in the program folder runs as the
// installer does: it keeps the running program's permission bits.
TEST_F(ProvaFitxersAliens, TheInstallersCopyOfItselfCanBeRun)
{
    REQUEREIX_PROGRAMA();
    EscriuPaquetAplicacio({{"dades\\a.txt", "a"}});
    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    ASSERT_EQ(r.codi, 0) << r.sortida << r.transcripcio;
    const fs::path copia = L("Orvalis\\inst_vx5.exe");
    ASSERT_TRUE(fs::exists(copia));
    EXPECT_EQ(Mode(copia) & 0777, Mode(Programa()) & 0777);
    EXPECT_EQ(access(copia.c_str(), X_OK), 0);
}

// --- A signal at a moment where the run cannot look for it --------------------

// The extraction's hook tells the test it has come (a byte on a pipe) and
// then waits for a byte that never comes, retrying when a signal breaks the
// wait, as a call that waits on another program would.
int AvisArribada = -1;
int EsperaSenseFi = -1;
void BloquejaEnArribar(const EntradaPaquetVXZ&)
{
    if (AvisArribada < 0)
        return;
    [[maybe_unused]] const ssize_t n = write(AvisArribada, "x", 1);
    close(AvisArribada);
    AvisArribada = -1;
    char c;
    while (read(EsperaSenseFi, &c, 1) != 0) {
    }
}

using ProvaSenyalBloquejat = ProvaFitxersAliens;

TEST_F(ProvaSenyalBloquejat, SigtermEndsTheRunWithinSecondsAndTheNextRunRecovers)
{
    EscriuPaquetAplicacio({{"dades\\a.txt", "a"}, {"dades\\b.txt", "b"}});
    int avis[2], espera[2];
    ASSERT_EQ(pipe(avis), 0);
    ASSERT_EQ(pipe(espera), 0);
    std::fflush(nullptr);
    const pid_t fill = fork();
    ASSERT_GE(fill, 0);
    if (fill == 0) {
        close(avis[0]);
        close(espera[1]);
        const int nul = open("/dev/null", O_RDWR);
        if (nul < 0 || dup2(nul, 0) < 0 || dup2(nul, 1) < 0 || dup2(nul, 2) < 0)
            _exit(120);
        setenv("ORVALIS_IU", "defecte", 1);
        setenv("ORVALIS_DIALEGS", VX_FONTS_DIR "/recursos/dialegs", 1);
        ReiniciaEstatProces();
        EsborraDirectoriTemporalPrivat();
        AvisArribada = avis[1];
        EsperaSenseFi = espera[0];
        GanxosExtraccio.EntradaComprovada = BloquejaEnArribar;
        std::string a0 = "inst_vx5", a1 = "/DT=c:\\Orvalis", a2 = "c:\\font\\aplic.vxz";
        char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
        std::exit(ExecutaInstalador(3, argv));
    }
    close(avis[1]);
    close(espera[0]);
    // Polled with a deadline: the hook's byte, or the end of the pipe when
    // the run ends without reaching it.
    pollfd p{avis[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 60000), 1) << "the run never reached the entry";
    char c = 0;
    ASSERT_EQ(read(avis[0], &c, 1), 1) << "the run ended before the entry";
    close(avis[0]);
    const auto enviat = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(fill, SIGTERM), 0);
    int estat = 0;
    pid_t acabat = 0;
    while ((acabat = waitpid(fill, &estat, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - enviat < std::chrono::seconds(30))
        poll(nullptr, 0, 20);
    if (acabat == 0) {
        kill(fill, SIGKILL);
        waitpid(fill, &estat, 0);
    }
    close(espera[1]);
    ASSERT_NE(acabat, 0) << "SIGTERM did not end the run";
    EXPECT_LT(std::chrono::steady_clock::now() - enviat, std::chrono::seconds(20));
    EXPECT_TRUE((WIFSIGNALED(estat) && WTERMSIG(estat) == SIGTERM) ||
                (WIFEXITED(estat) && WEXITSTATUS(estat) == 2))
        << estat;

    // What the run left half done, the next run undoes and installs.
    REQUEREIX_PROGRAMA();
    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    EXPECT_EQ(r.codi, 0) << r.sortida << r.transcripcio;
    EXPECT_EQ(Llegeix("Orvalis\\dades\\a.txt"), "a");
    EXPECT_FALSE(fs::exists(Arrel() / "inst_vx5.diari"));
    EXPECT_EQ(FitxersProvisionalsSota(Arrel()), std::vector<fs::path>{});
}

}  // namespace
