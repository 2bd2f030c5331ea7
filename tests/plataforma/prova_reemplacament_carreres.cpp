// The replacement routine outside any destination, beside another user: root
// writing into a folder of theirs while they swap that folder for a link to a
// folder of root's. The folder is held by descriptor from the look to the
// rename, so nothing of root's is reached, at whatever moment the swap comes.
// And the recovery's walk of a tree, which its owner may make as deep as
// they like.
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "plataforma/desti.h"
#include "plataforma/fitxers.h"

namespace fs = std::filesystem;

namespace {

const std::string DE_ARREL = "de l'arrel\n";
const std::string DE_USUARI = "de l'usuari\n";
const std::string NOU = "escrit per l'eina\n";

// Root's folder (0700) holding root's own clients.dbf, and nobody's folder
// casa holding out (a folder of theirs, with their clients.dbf) and enllac, a
// link of theirs to root's folder. The swap exchanges out and enllac.
class ReemplacamentCarreres : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        arrel_ = Arrel() / "secret";
        casa_ = Arrel() / "casa";
        fs::create_directories(arrel_);
        fs::create_directories(casa_ / "out");
        EscriuText(arrel_ / "clients.dbf", DE_ARREL);
        EscriuText(casa_ / "out" / "clients.dbf", DE_USUARI);
        fs::create_directory_symlink(arrel_, casa_ / "enllac");
        chmod(arrel_.c_str(), 0700);
        const passwd* nobody = getpwnam("nobody");
        if (nobody && geteuid() == 0) {
            uid_ = nobody->pw_uid;
            gid_ = nobody->pw_gid;
            for (const fs::path& p : {casa_, casa_ / "out", casa_ / "out" / "clients.dbf", casa_ / "enllac"})
                EXPECT_EQ(lchown(p.c_str(), uid_, gid_), 0) << p;
            // Their process reaches their folder.
            chmod(Arrel().c_str(), 0755);
        }
    }
    static void EscriuText(const fs::path& cami, const std::string& text)
    {
        std::ofstream(cami, std::ios::binary) << text;
    }
    // out and enllac change places in one step.
    void Intercanvia() const
    {
        ASSERT_EQ(renameat2(AT_FDCWD, (casa_ / "out").c_str(), AT_FDCWD, (casa_ / "enllac").c_str(), RENAME_EXCHANGE),
                  0);
    }
    // The folder that is really nobody's now, whichever name it has.
    fs::path CarpetaUsuari() const
    {
        return fs::is_symlink(casa_ / "out") ? casa_ / "enllac" : casa_ / "out";
    }
    // Root's folder is as it was: its file, and nothing new there.
    void ComprovaArrelIntacta() const
    {
        EXPECT_EQ(LlegeixBytes(arrel_ / "clients.dbf"), DE_ARREL) << "root's own file replaced";
        std::string nous;
        for (const auto& e : fs::directory_iterator(arrel_))
            if (e.path().filename() != "clients.dbf")
                nous += e.path().filename().string() + " ";
        EXPECT_EQ(nous, "") << "left in root's folder";
        struct stat st {};
        ASSERT_EQ(stat((arrel_ / "clients.dbf").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u) << "root's file given to another user";
    }
    fs::path arrel_, casa_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// What the hooks run at the moment named, once.
std::function<void()> AccioPendent;
char MomentPendent = 0;
void FesPendent()
{
    if (AccioPendent) {
        const std::function<void()> accio = std::move(AccioPendent);
        AccioPendent = nullptr;
        accio();
    }
}
void GanxoProvisional(const std::string&)
{
    if (MomentPendent == 'p')
        FesPendent();
}
void GanxoEntrada(const std::string&, char moment)
{
    if (moment == MomentPendent)
        FesPendent();
}

// When the swap comes, relative to the routine's steps.
enum class Moment {
    EntradaMirada,   // the old file checked, before the routine acts on it
    NomSortejat,     // the new file's name drawn, before the file is made
    AbansDeTancar,   // the new file waits in a batch for its name
};

struct CasCarrera {
    const char* nom;
    const char* fitxer;  // the name written, in out
    Moment moment;
    bool en_lot;
};
void PrintTo(const CasCarrera& c, std::ostream* o) { *o << c.nom; }

class ProvaIntercanvi : public ReemplacamentCarreres, public ::testing::WithParamInterface<CasCarrera> {
protected:
    void TearDown() override
    {
        GanxosFitxers.FitxerProvisional = nullptr;
        GanxosFitxers.EntradaMirada = nullptr;
        AccioPendent = nullptr;
        MomentPendent = 0;
        ReemplacamentCarreres::TearDown();
    }
};

// The swap comes between the routine's look and its act: root's folder
// stays as it was, and the file is written in nobody's folder, whatever it
// is called by then (or the write fails).
TEST_P(ProvaIntercanvi, RootsFolderIsNeverReached)
{
    ASSERT_EQ(geteuid(), 0u) << "another user's folder needs root (CI runs as root)";
    const CasCarrera& cas = GetParam();
    GanxosFitxers.FitxerProvisional = GanxoProvisional;
    GanxosFitxers.EntradaMirada = GanxoEntrada;
    MomentPendent = cas.moment == Moment::EntradaMirada ? 'c' : cas.moment == Moment::NomSortejat ? 'p' : 0;
    if (MomentPendent)
        AccioPendent = [this] { Intercanvia(); };
    const std::string cami = (casa_ / "out" / cas.fitxer).string();
    int r = 0;
    {
        std::optional<LotReemplacaments> lot;
        if (cas.en_lot)
            lot.emplace();
        r = cas.en_lot ? ReemplacaFitxerMapejat(cami, [](std::FILE* f) { return std::fputs(NOU.c_str(), f) >= 0; })
                       : ReemplacaFitxerLinux(cami, NOU);
        if (cas.moment == Moment::AbansDeTancar)
            Intercanvia();
        if (lot && lot->Tanca() != 0)
            r = -1;
    }
    EXPECT_TRUE(fs::is_symlink(casa_ / "out")) << "the swap was not made";
    ComprovaArrelIntacta();
    if (r == 0) {
        EXPECT_EQ(LlegeixBytes(CarpetaUsuari() / cas.fitxer), NOU);
    }
    EXPECT_TRUE(FitxersProvisionalsSota(Arrel()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaIntercanvi,
    ::testing::Values(CasCarrera{"ReplaceAFileSwappedAfterItsCheck", "clients.dbf", Moment::EntradaMirada, false},
                      CasCarrera{"ReplaceAFileSwappedBeforeItsNewFile", "clients.dbf", Moment::NomSortejat, false},
                      CasCarrera{"MakeAFileSwappedBeforeItsNewFile", "nou.dbf", Moment::NomSortejat, false},
                      CasCarrera{"ABatchsFileSwappedAfterItsCheck", "clients.dbf", Moment::EntradaMirada, true},
                      CasCarrera{"ABatchsFileSwappedWhileItWaits", "clients.dbf", Moment::AbansDeTancar, true}),
    [](const ::testing::TestParamInfo<CasCarrera>& i) { return std::string(i.param.nom); });

// nobody swaps the two names in a loop (their own process, setpriv) until
// told to stop, while root replaces the file again and again: not one of the
// replacements reaches root's folder.
constexpr const char* GUIO_INTERCANVIS = R"(
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
a, b, prou = sys.argv[1].encode(), sys.argv[2].encode(), sys.argv[3]
n = 0
while True:
    libc.renameat2(-100, a, -100, b, 2)
    n += 1
    if n % 64 == 0 and os.path.exists(prou):
        break
if os.path.islink(a):
    libc.renameat2(-100, a, -100, b, 2)
)";

TEST_F(ReemplacamentCarreres, ASwapInALoopByTheOtherUserNeverReachesRootsFolder)
{
    REQUEREIX_EINA("setpriv");
    ASSERT_EQ(geteuid(), 0u) << "running as another user needs root (CI runs as root)";
    ASSERT_NE(uid_, 0u);
    const fs::path prou = Arrel() / "prou";
    const std::string setpriv = CercaEina("setpriv");
    const std::vector<std::string> arguments = {setpriv,
                                                "--reuid=" + std::to_string(uid_),
                                                "--regid=" + std::to_string(gid_),
                                                "--clear-groups",
                                                PYTHON_SISTEMA,
                                                "-c",
                                                GUIO_INTERCANVIS,
                                                (casa_ / "out").string(),
                                                (casa_ / "enllac").string(),
                                                prou.string()};
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t fill = fork();
    ASSERT_GE(fill, 0);
    if (fill == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Until the swaps have begun.
    const auto inici = std::chrono::steady_clock::now();
    while (!fs::is_symlink(casa_ / "out") && std::chrono::steady_clock::now() - inici < std::chrono::seconds(10))
        std::this_thread::yield();
    // Each replacement its own check; bounded by a count and by time.
    constexpr int VEGADES = 3000;
    int fets = 0, escrits = 0, refusats = 0, reemplacats = 0, deixats = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (; fets < VEGADES && std::chrono::steady_clock::now() < limit; ++fets) {
        const std::string cami = (casa_ / "out" / "clients.dbf").string();
        const int r = fets % 2 == 0 ? ReemplacaFitxerLinux(cami, NOU)
                                    : [&] {
                                          LotReemplacaments lot;
                                          const int a = ReemplacaFitxerMapejat(
                                              cami, [](std::FILE* f) { return std::fputs(NOU.c_str(), f) >= 0; });
                                          return lot.Tanca() == 0 ? a : -1;
                                      }();
        (r == 0 ? escrits : refusats)++;
        // A hit is counted and undone, and the runs go on.
        if (LlegeixBytes(arrel_ / "clients.dbf") != DE_ARREL) {
            ++reemplacats;
            EscriuText(arrel_ / "clients.dbf", DE_ARREL);
            chown((arrel_ / "clients.dbf").c_str(), 0, 0);
        }
        for (const auto& e : fs::directory_iterator(arrel_))
            if (e.path().filename() != "clients.dbf") {
                ++deixats;
                fs::remove(e.path());
            }
    }
    EscriuText(prou, "");
    int estat = 0;
    const auto espera = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(fill, &estat, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > espera) {
            kill(fill, SIGKILL);
            waitpid(fill, &estat, 0);
            break;
        }
        std::this_thread::yield();
    }
    std::printf("[ carrera  ] %d replacements: %d written in nobody's folder, %d refused; root's file replaced %d "
                "times, files left in root's folder %d times\n",
                fets, escrits, refusats, reemplacats, deixats);
    RecordProperty("reemplacaments", fets);
    EXPECT_GE(fets, 200) << "too few replacements to tell";
    EXPECT_GT(escrits, 0);
    EXPECT_EQ(reemplacats, 0) << "root's own file replaced";
    EXPECT_EQ(deixats, 0) << "new files left in root's folder";
    ComprovaArrelIntacta();
    EXPECT_TRUE(FitxersProvisionalsSota(Arrel()).empty());
}

// --- The recovery's walk ---------------------------------------------------------

constexpr int PROFUNDITAT = 20000;

// Runs a function in a child process on a thread with a 2 MB stack, its
// descriptors as many as the tree is deep; its exit status.
int ExecutaEnFill(const std::function<int()>& f)
{
    const pid_t fill = fork();
    if (fill == 0) {
        rlimit limit{PROFUNDITAT + 1024, PROFUNDITAT + 1024};
        setrlimit(RLIMIT_NOFILE, &limit);
        pthread_attr_t atributs;
        pthread_attr_init(&atributs);
        pthread_attr_setstacksize(&atributs, 2 << 20);
        static const std::function<int()>* funcio;
        static int resultat;
        funcio = &f;
        resultat = 99;
        pthread_t fil;
        if (pthread_create(
                &fil, &atributs, [](void*) -> void* { resultat = (*funcio)(); return nullptr; }, nullptr) != 0)
            _exit(98);
        pthread_join(fil, nullptr);
        _exit(resultat);
    }
    int estat = 0;
    waitpid(fill, &estat, 0);
    return estat;
}

// A chain of folders "d" below a folder, made (or removed, deepest first)
// one step at a time from the one above.
void FesCadena(const fs::path& base, int profunditat, bool crea)
{
    const pid_t fill = fork();
    if (fill == 0) {
        if (chdir(base.c_str()) != 0)
            _exit(1);
        int baixat = 0;
        for (; baixat < profunditat; ++baixat) {
            if (crea && mkdir("d", 0755) != 0)
                _exit(2);
            if (chdir("d") != 0)
                break;
        }
        if (crea) {
            std::ofstream("a.txt.~vxABCDEFGHIJ") << "provisional";
            _exit(0);
        }
        for (; baixat > 0; --baixat) {
            unlink("a.txt.~vxABCDEFGHIJ");
            if (chdir("..") != 0 || rmdir("d") != 0)
                _exit(3);
        }
        _exit(0);
    }
    int estat = 0;
    waitpid(fill, &estat, 0);
    ASSERT_TRUE(WIFEXITED(estat) && WEXITSTATUS(estat) == 0) << estat;
}

// The deep tree goes on a memory file system when there is one: removing
// 20,000 nested folders from a disk's takes a minute, from memory a second.
class RecorregutArbre : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        struct statfs fs {};
        std::string plantilla = "/dev/shm/vx-arbre-XXXXXX";
        if (statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && mkdtemp(plantilla.data()))
            memoria_ = plantilla;
        arbre_ = memoria_.empty() ? Arrel() / "arbre" : fs::path(memoria_) / "arbre";
        fs::create_directories(arbre_);
    }
    void TearDown() override
    {
        if (!memoria_.empty())
            fs::remove_all(memoria_);
        SistemaProva::TearDown();
    }
    std::string memoria_;
    fs::path arbre_;
};

// A tree noted in a trusted journal that its owner made 20,000 folders deep:
// the walk ends (no crash on a 2 MB stack), removes what it reaches and says
// the tree goes deeper than it went.
TEST_F(RecorregutArbre, ATreeDeeperThanTheWalkIsNamedAndLeft)
{
    const fs::path& arbre = arbre_;
    std::ofstream(arbre / "b.txt.~vxABCDEFGHIJ") << "provisional";
    std::ofstream(arbre / "b.txt") << "seu";
    FesCadena(arbre, PROFUNDITAT, true);
    const int estat = ExecutaEnFill([&] {
        const ProvisionalsSota r = EsborraProvisionalsTestimoni(arbre.string(), "ABCD", true, geteuid());
        return r == ProvisionalsSota::MassaFons ? 10 : r == ProvisionalsSota::Queden ? 11 : 12;
    });
    EXPECT_TRUE(WIFEXITED(estat)) << "the walk died by signal " << (WIFSIGNALED(estat) ? WTERMSIG(estat) : 0);
    if (WIFEXITED(estat)) {
        EXPECT_EQ(WEXITSTATUS(estat), 10) << "11: files left, 12: the whole tree walked, else the walk died "
                                             "(a stack overflow under the sanitizers exits 1)";
    }
    EXPECT_FALSE(fs::exists(arbre / "b.txt.~vxABCDEFGHIJ")) << "what the walk reaches is removed";
    EXPECT_TRUE(fs::exists(arbre / "b.txt"));
    FesCadena(arbre, PROFUNDITAT, false);
}

// A tree within the walk's depth is walked whole: its new files at every
// depth go.
TEST_F(RecorregutArbre, ATreeWithinTheDepthIsWalkedWhole)
{
    const fs::path& arbre = arbre_;
    FesCadena(arbre, 60, true);
    EXPECT_EQ(EsborraProvisionalsTestimoni(arbre.string(), "ABCD", true, geteuid()), ProvisionalsSota::Cap);
    EXPECT_TRUE(FitxersProvisionalsSota(arbre).empty());
    FesCadena(arbre, 60, false);
}

}  // namespace
