// A machine that stops abruptly while the installer runs: the system root
// (destination and journal) on a file system of its own, shut down with
// nothing more written, as a power cut leaves a disk. Every file is then
// whole, old or new; the next run recovers, and leaves nothing temporary.
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "prova_instalador_comu.h"

namespace {

// Shuts an ext4 file system down at once, its journal not flushed.
#ifndef EXT4_IOC_SHUTDOWN
#define EXT4_IOC_SHUTDOWN 0x8004587D
#endif
constexpr uint32_t EXT4_GOING_FLAGS_NOLOGFLUSH = 2;

const std::string PARAMETRES_USUARI = "[Orvalis]\r\nVersio=4\r\nUsuari=jo\r\n[Propi]\r\nclau=valor\r\n";
const std::string PARAMETRES_PAQUET = "[Orvalis]\r\nVersio=5\r\n[Nova]\r\na=1\r\n";

// A command's exit code, its output dropped.
int Ordre(const std::string& ordre) { return std::system((ordre + " >/dev/null 2>&1").c_str()); }

bool HiHaEina(const char* nom) { return Ordre(std::string("command -v ") + nom) == 0; }

// An ext4 image mounted through a loop device over a folder, unmounted (and
// its loop device released) however the test ends.
class SistemaFitxersProva {
public:
    SistemaFitxersProva(fs::path imatge, fs::path punt) : imatge_(std::move(imatge)), punt_(std::move(punt)) {}
    SistemaFitxersProva(const SistemaFitxersProva&) = delete;
    SistemaFitxersProva& operator=(const SistemaFitxersProva&) = delete;
    ~SistemaFitxersProva() { Desmunta(); }

    // "" when made and mounted, else why not.
    std::string Crea()
    {
        if (truncate_(imatge_, 256 << 20) != 0)
            return "cannot make the image: " + std::string(std::strerror(errno));
        if (Ordre("mkfs.ext4 -q -F -N 65536 " + imatge_.string()) != 0)
            return "mkfs.ext4 failed";
        return Munta();
    }
    std::string Munta()
    {
        // A mount namespace another process made meanwhile (a test of another
        // program run beside this one) holds a copy of the last mount: the
        // stopped file system lives on its loop device until that process
        // ends, and a second one over the same image would read it half
        // written. Its end is waited for.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ImatgeEnUs() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (ImatgeEnUs())
            return "a loop device still holds " + imatge_.string() + " after 60 s";
        const ResultatOrdre r = ExecutaOrdre({"mount", "-o", "loop", imatge_.string(), punt_.string()});
        if (r.codi != 0) {
            // Only the kernel says whether the machine gives no loop device;
            // any other failure is mount's, in its own words.
            const std::string dispositiu = DispositiuLoopLliure();
            sense_dispositiu_ = !dispositiu.empty();
            return sense_dispositiu_ ? "the kernel gives no loop device: " + dispositiu
                                     : "mount -o loop exited with " + std::to_string(r.codi) + ": " + r.errors;
        }
        muntat_ = true;
        return "";
    }
    // Asks the kernel for a free loop device, and opens it: "" when it gives
    // one, else why not.
    static std::string DispositiuLoopLliure()
    {
        const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (control < 0)
            return "/dev/loop-control: " + std::string(std::strerror(errno));
        const int n = ioctl(control, LOOP_CTL_GET_FREE);
        const int error = errno;
        close(control);
        if (n < 0)
            return "LOOP_CTL_GET_FREE: " + std::string(std::strerror(error));
        const std::string nom = "/dev/loop" + std::to_string(n);
        const int fd = open(nom.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return nom + ": " + std::strerror(errno);
        close(fd);
        return "";
    }
    bool SenseDispositiu() const { return sense_dispositiu_; }
    // Whether a loop device still has the image behind it.
    bool ImatgeEnUs() const
    {
        std::error_code ec;
        for (const auto& d : fs::directory_iterator("/sys/block", ec)) {
            const fs::path fons = d.path() / "loop" / "backing_file";
            std::ifstream f(fons);
            std::string cami;
            if (f && std::getline(f, cami) && fs::path(cami) == fs::weakly_canonical(imatge_, ec))
                return true;
        }
        return false;
    }
    // Everything written so far to disk.
    void Sincronitza() const
    {
        const int fd = open(punt_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            syncfs(fd);
            close(fd);
        }
    }
    // The power cut: nothing more reaches the disk. 0 or errno.
    int Atura() const
    {
        const int fd = open(punt_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        uint32_t opcions = EXT4_GOING_FLAGS_NOLOGFLUSH;
        const int r = ioctl(fd, EXT4_IOC_SHUTDOWN, &opcions) == 0 ? 0 : errno;
        close(fd);
        return r;
    }
    bool Desmunta()
    {
        if (!muntat_)
            return true;
        // A lazy unmount still releases the loop device once the last user goes.
        const bool net = umount(punt_.c_str()) == 0 || umount2(punt_.c_str(), MNT_DETACH) == 0;
        muntat_ = !net;
        return net;
    }

private:
    static int truncate_(const fs::path& cami, off_t mida)
    {
        const int fd = open(cami.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        const int r = ftruncate(fd, mida);
        close(fd);
        return r;
    }
    fs::path imatge_, punt_;
    bool muntat_ = false;
    bool sense_dispositiu_ = false;
};

class ProvaAturada : public ProvaInstalador {
protected:
    void TearDown() override
    {
        unsetenv("TMPDIR");
        ProvaInstalador::TearDown();
    }
    pid_t Arrenca(const std::vector<std::string>& arguments) const
    {
        setenv("ORVALIS_IU", "defecte", 1);
        const pid_t pid = ArrencaAmb(Programa(), arguments, "/dev/null", "/dev/null");
        EXPECT_GT(pid, 0);
        return pid;
    }
    // Whether a parameter file's text holds a key (with its value).
    static bool TeClau(const std::string& text, const std::string& clau)
    {
        return text.find(clau) != std::string::npos;
    }
};

// PROVA_ATURADES=ENTRIES,STOPS sets the size (the default keeps CI quick);
// PROVA_LLAVOR replays the moments of a failure, drawn as thousandths of a
// whole run's length.
TEST_F(ProvaAturada, EveryFileIsWholeAndTheNextRunLeavesNothingTemporary)
{
    REQUEREIX_PROGRAMA();
    REQUEREIX(geteuid() == 0, "mounting a file system needs root");
    for (const char* eina : {"mkfs.ext4", "mount"})
        REQUEREIX(HiHaEina(eina), std::string(eina) + " is missing");
    int entrades = 2000;
    int vegades = 6;
    if (const char* mida = std::getenv("PROVA_ATURADES"))
        std::sscanf(mida, "%d,%d", &entrades, &vegades);

    // The root as the fixture made it, moved onto the new file system.
    const fs::path copia = DirectoriProva() / "arrel";
    fs::copy(Arrel(), copia, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    SistemaFitxersProva disc(DirectoriProva() / "disc.img", Arrel());
    if (const std::string per_que = disc.Crea(); !per_que.empty()) {
        // Only a kernel that gives no loop device excuses the row in CI.
        REQUEREIX_MAQUINA(!disc.SenseDispositiu(), per_que);
        REQUEREIX(false, per_que);
    }
    fs::copy(copia, Arrel(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::create_directories(Arrel() / "tmp");
    setenv("TMPDIR", (Arrel() / "tmp").c_str(), 1);

    // Half the files are there before (old), all come in the package (new).
    auto nom = [](int i) { return "dades\\" + std::to_string(i % 40) + "\\f" + std::to_string(i) + ".txt"; };
    auto vell = [](int i) { return "vell " + std::to_string(i) + std::string(i % 300, 'v'); };
    auto nou = [](int i) { return "nou " + std::to_string(i) + std::string((i * 7) % 500, 'n'); };
    std::vector<EntradaProva> paquet{MarcaInstalador()};
    for (int i = 0; i < entrades; ++i)
        paquet.push_back({nom(i), nou(i)});
    for (const char* ext : {"pca", "pes", "pus"})
        paquet.push_back({std::string("Orvalis.") + ext, PARAMETRES_PAQUET});
    EscriuPaquet("font\\aplic.vxz", paquet);
    // Older than the package's, so that a run replaces them.
    const std::time_t abans = HoraLocal(1999, 1, 2, 3, 4, 5);
    auto comenca = [&] {
        fs::remove_all(L("Orvalis"));
        Escriu("Orvalis\\Orvalis.par", PARAMETRES_USUARI);
        for (int i = 0; i < entrades; i += 2)
            Escriu("Orvalis\\" + nom(i), vell(i), abans);
        disc.Sincronitza();
    };
    const std::vector<std::string> arguments{"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"};

    // A whole run, to stop within its length.
    comenca();
    const auto inici = std::chrono::steady_clock::now();
    ASSERT_EQ(Executa("defecte", arguments).codi, 0);
    const long durada = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inici).count());
    const uint32_t llavor = LlavorProva();
    SCOPED_TRACE(LlavorPerReproduir(llavor) + ", a run of " + std::to_string(durada) + " us");
    std::mt19937 aleatori(llavor);
    for (int vegada = 0; vegada < vegades && !HasFatalFailure(); ++vegada) {
        comenca();
        const int milesimes = std::uniform_int_distribution<int>(0, 1000)(aleatori);
        const long espera = durada * milesimes / 1000;
        SCOPED_TRACE("stopped after " + std::to_string(milesimes) + "/1000 of the run, " + std::to_string(espera) +
                     " us");
        const pid_t pid = Arrenca(arguments);
        ASSERT_GT(pid, 0);
        // The moment is a share of a measured run, as a power cut would fall.
        std::this_thread::sleep_for(std::chrono::microseconds(espera));
        const int error = disc.Atura();
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ASSERT_EQ(error, 0) << std::strerror(error);
        ASSERT_TRUE(disc.Desmunta()) << std::strerror(errno);
        ASSERT_EQ(disc.Munta(), "");

        // What the disk kept: each file whole, old or new.
        int vells = 0, nous = 0;
        for (int i = 0; i < entrades; ++i) {
            const fs::path cami = L("Orvalis\\" + nom(i));
            if (!fs::exists(cami)) {
                EXPECT_EQ(i % 2, 1) << cami << " was there before and is gone";
                continue;
            }
            const std::string text = LlegeixFitxer(cami);
            if (text == nou(i))
                ++nous;
            else if (i % 2 == 0 && text == vell(i))
                ++vells;
            else
                ADD_FAILURE() << cami << " is neither old nor new: " << text.size() << " bytes";
        }
        std::string parametres;
        for (const char* fitxer : {"Orvalis\\Orvalis.par", "Orvalis\\Orvalis.PAK"})
            if (Existeix(fitxer))
                parametres += Llegeix(fitxer);
        EXPECT_TRUE(TeClau(parametres, "Usuari=jo") && TeClau(parametres, "clau=valor")) << parametres;

        // The next run recovers: it ends well, every file is new and the user's
        // keys are kept, nothing temporary is left.
        const ResultatExecucio r = Executa("defecte", arguments);
        EXPECT_EQ(r.codi, 0) << vells << " old, " << nous << " new; " << r.errors << r.transcripcio;
        for (int i = 0; i < entrades; ++i)
            EXPECT_EQ(Llegeix("Orvalis\\" + nom(i)), nou(i)) << nom(i);
        const std::string par = Llegeix("Orvalis\\Orvalis.par");
        EXPECT_TRUE(TeClau(par, "Usuari=jo") && TeClau(par, "clau=valor") && TeClau(par, "Versio=5")) << par;
        const std::vector<fs::path> provisionals = FitxersProvisionalsSota(Arrel());
        EXPECT_TRUE(provisionals.empty()) << provisionals.size() << " left, the first "
                                          << (provisionals.empty() ? "" : provisionals.front().string());
    }
    EXPECT_TRUE(disc.Desmunta());
}

// A journal a killed run left names its token and the places its new files
// were made in: the next run removes, there, the files with that token's
// names, below a destination's tree or in a folder itself, and nothing else:
// not another run's, not a link, not a file that merely looks alike.
TEST_F(ProvaAturada, TheNextRunRemovesTheKilledRunsNewFilesByItsToken)
{
    REQUEREIX_PROGRAMA();
    EscriuPaquet("font\\aplic.vxz", {MarcaInstalador(), {"dades\\a.txt", "a"}});
    const fs::path desti = L("Orvalis");
    const fs::path altra = DirectoriProva() / "altra";
    fs::create_directories(desti / "x" / "y");
    fs::create_directories(altra / "sub");
    const std::vector<fs::path> van{desti / "x" / "y" / "f.txt.~vxAbCdzz1234", desti / "g.~vxAbCdqqqqqq",
                                    altra / "h.dbf.~vxAbCd0a0a0a"};
    const std::vector<fs::path> queden{desti / "g.~vxWxYzqqqqqq",           // another run's
                                       altra / "sub" / "k.~vxAbCdbbbbbb",  // below a folder, not a tree
                                       desti / "x" / "f.~vxAbCd1234",      // too short for the token
                                       desti / "x" / "~vxAbCdzzzzzz.txt"};
    for (const fs::path& p : van)
        EscriuFitxer(p, "nou");
    for (const fs::path& p : queden)
        EscriuFitxer(p, "d'algu");
    const fs::path enllac = desti / "l.txt.~vxAbCdrrrrrr";
    fs::create_symlink(altra / "sub" / "k.~vxAbCdbbbbbb", enllac);
    EscriuFitxer(Arrel() / "inst_vx5.diari", "testimoni=WxYz\ntestimoni=AbCd\narbre=" + desti.string() +
                                                 "\ncarpeta=" + altra.string() + "\n");
    // Private, as a run writes it.
    fs::permissions(Arrel() / "inst_vx5.diari", fs::perms::owner_read | fs::perms::owner_write);

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    EXPECT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    for (const fs::path& p : van)
        EXPECT_FALSE(fs::exists(p)) << p;
    for (const fs::path& p : queden)
        EXPECT_EQ(LlegeixFitxer(p), "d'algu") << p;
    EXPECT_TRUE(fs::is_symlink(enllac));
    EXPECT_FALSE(fs::exists(Arrel() / "inst_vx5.diari"));
}

}  // namespace
