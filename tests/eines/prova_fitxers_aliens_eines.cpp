// root runs a tool over a folder another user owns: a name that user puts
// beside the output, at it, or in place of a file the tool has just written,
// never leads the tool to read or write a file of root's. Every file a tool
// opens goes through the platform's open and replacement rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "plataforma/fitxers.h"

namespace fs = std::filesystem;

namespace {

const std::string SECRET = "secret de root\n";

class ProvaFitxersAliensEines : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        ASSERT_EQ(geteuid(), 0u) << "another user's files need root (CI runs as root)";
        ASSERT_NE(Ningu(), nullptr);
        secret_ = Arrel() / "root" / "secret.txt";
        fs::create_directories(secret_.parent_path());
        std::ofstream(secret_, std::ios::binary) << SECRET;
        ASSERT_EQ(chmod(secret_.c_str(), 0600), 0);
        usuari_ = Arrel() / "usuari";
        fs::create_directories(usuari_);
        DeLUsuari(usuari_);
    }
    // A name the user made (a link they own, a folder of theirs).
    static void DeLUsuari(const fs::path& cami) { ASSERT_EQ(lchown(cami.c_str(), Ningu()->pw_uid, Ningu()->pw_gid), 0); }
    void EnllacDeLUsuari(const fs::path& cami) const
    {
        fs::create_symlink(secret_, cami);
        DeLUsuari(cami);
    }
    std::string Eina(const std::string& nom) const { return DirectoriBinaris() + "/" + nom; }

    fs::path secret_;  // root's, readable by root only
    fs::path usuari_;  // the user's folder the tool writes in
};

// --- The packer --------------------------------------------------------------

// The user has put a link to root's file where the package or a name beside
// it is to go: the link is not followed, root's file keeps its bytes.
struct CasEmpaquetador {
    const char* nom;
    const char* enllac;  // the user's link, beside the package
    int codi;            // the packer's exit code
};
void PrintTo(const CasEmpaquetador& c, std::ostream* os) { *os << c.nom; }

class ProvaEmpaquetadorAlie : public ProvaFitxersAliensEines, public ::testing::WithParamInterface<CasEmpaquetador> {};

TEST_P(ProvaEmpaquetadorAlie, AUsersLinkNeverLeadsThePackage)
{
    const CasEmpaquetador& cas = GetParam();
    const fs::path fonts = Arrel() / "fonts";
    fs::create_directories(fonts);
    std::ofstream(fonts / "a.txt", std::ios::binary) << BytesAleatoris(4096, 5);
    const fs::path enllac = usuari_ / cas.enllac;
    EnllacDeLUsuari(enllac);

    const ResultatOrdre r = ExecutaOrdre({Eina("empaqueta_vxz"), (usuari_ / "pkg.vxz").string(), fonts.string()});
    EXPECT_EQ(r.codi, cas.codi) << r.errors;
    EXPECT_EQ(LlegeixBytes(secret_), SECRET);
    EXPECT_TRUE(fs::is_symlink(enllac));
    EXPECT_EQ(fs::read_symlink(enllac), secret_);
    if (cas.codi == 0) {
        ASSERT_FALSE(fs::is_symlink(usuari_ / "pkg.vxz"));
        const std::string paquet = LlegeixBytes(usuari_ / "pkg.vxz");
        EXPECT_EQ(paquet.substr(0, 7), "VXZ 1.0");
        EXPECT_NE(paquet.find("a.txt"), std::string::npos);
    } else {
        EXPECT_NE(r.errors.find("cannot write " + (usuari_ / "pkg.vxz").string()), std::string::npos) << r.errors;
    }
    for (const auto& e : fs::directory_iterator(usuari_))
        EXPECT_FALSE(EsFitxerProvisionalReemplacament(e.path().filename().string())) << e.path();
}

INSTANTIATE_TEST_SUITE_P(Casos, ProvaEmpaquetadorAlie,
                         ::testing::Values(CasEmpaquetador{"BesideThePackage", "pkg.vxz.tmp", 0},
                                           CasEmpaquetador{"AtThePackage", "pkg.vxz", 1}),
                         [](const ::testing::TestParamInfo<CasEmpaquetador>& i) { return std::string(i.param.nom); });

// The user's process (setpriv): it waits, by inotify, for a file of one of
// their folders to be closed after a read, then moves that folder aside and
// puts in its place a link to another folder. A line when it watches and one
// when it has moved the folder.
constexpr const char* GUIO_CARPETA_CANVIADA = R"(
import ctypes, os, struct, sys
carpeta, nom, desti = sys.argv[1:4]
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init1(os.O_CLOEXEC)
IN_CLOSE_NOWRITE = 0x10
if fd < 0 or libc.inotify_add_watch(fd, carpeta.encode(), IN_CLOSE_NOWRITE) < 0:
    sys.exit(os.strerror(ctypes.get_errno()))
print('watching', flush=True)
tancat = False
while not tancat:
    bloc = os.read(fd, 65536)
    i = 0
    while i < len(bloc):
        _, mascara, _, llargada = struct.unpack_from('iIII', bloc, i)
        if bloc[i + 16:i + 16 + llargada].rstrip(b'\0') == nom.encode():
            tancat = True
        i += 16 + llargada
os.rename(carpeta, carpeta + '.apartada')
os.symlink(desti, carpeta)
print('moved', flush=True)
)";

// A process started with its standard output on a pipe, read line by line;
// killed, if it still runs, when the test ends.
class ProcesAmbSortida {
public:
    explicit ProcesAmbSortida(const std::vector<std::string>& arguments)
    {
        int canonada[2];
        if (pipe2(canonada, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t accions;
        posix_spawn_file_actions_init(&accions);
        posix_spawn_file_actions_adddup2(&accions, canonada[1], 1);
        std::vector<std::string> args = arguments;
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &accions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&accions);
        close(canonada[1]);
        sortida_ = canonada[0];
    }
    ~ProcesAmbSortida()
    {
        if (sortida_ >= 0)
            close(sortida_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ProcesAmbSortida(const ProcesAmbSortida&) = delete;
    ProcesAmbSortida& operator=(const ProcesAmbSortida&) = delete;

    // The next line; "" when the output ends or nothing comes for 30 s.
    std::string Linia()
    {
        std::string linia;
        for (;;) {
            pollfd p{sortida_, POLLIN, 0};
            if (sortida_ < 0 || poll(&p, 1, 30000) <= 0)
                return "";
            char c;
            if (read(sortida_, &c, 1) != 1)
                return "";
            if (c == '\n')
                return linia;
            linia += c;
        }
    }

private:
    pid_t pid_ = -1;
    int sortida_ = -1;
};

// Root packs a folder the user owns. The moment the packer has read a file
// of a sub-folder and closed it, the user puts in the sub-folder's place a
// link to a folder only root can read, holding a file of the same name: the
// package holds the user's file as it was read, never root's.
TEST_F(ProvaFitxersAliensEines, APackedFolderSwappedForALinkLeadsNowhereElse)
{
    REQUEREIX_EINA("setpriv");
    const passwd* ningu = Ningu();
    // The user reaches their folder through the test's own.
    ASSERT_EQ(chmod(Arrel().c_str(), 0755), 0);
    const fs::path dades = usuari_ / "dades";
    fs::create_directories(dades / "a");
    std::ofstream(dades / "a" / "f.txt", std::ios::binary) << "del usuari\n";
    // Files the packer reads after that one, as a user's folder has.
    fs::create_directories(dades / "b");
    for (int i = 0; i < 300; ++i)
        std::ofstream(dades / "b" / ("g" + std::to_string(i) + ".txt"), std::ios::binary) << i;
    DeLUsuari(dades);
    for (const auto& e : fs::recursive_directory_iterator(dades))
        DeLUsuari(e.path());
    const fs::path de_root = secret_.parent_path() / "carpeta";
    fs::create_directories(de_root);
    ASSERT_EQ(chmod(de_root.c_str(), 0700), 0);
    std::ofstream(de_root / "f.txt", std::ios::binary) << SECRET;

    ProcesAmbSortida usuari({CercaEina("setpriv"), "--reuid=" + std::to_string(ningu->pw_uid),
                             "--regid=" + std::to_string(ningu->pw_gid), "--clear-groups", PYTHON_SISTEMA, "-c",
                             GUIO_CARPETA_CANVIADA, (dades / "a").string(), "f.txt", de_root.string()});
    ASSERT_EQ(usuari.Linia(), "watching");
    const fs::path paquet = Arrel() / "paquet.vxz";
    const ResultatOrdre r = ExecutaOrdre({Eina("empaqueta_vxz"), "--metode=0", paquet.string(), dades.string()});
    ASSERT_EQ(usuari.Linia(), "moved") << "the user's move was not made";
    ASSERT_TRUE(fs::is_symlink(dades / "a"));
    EXPECT_EQ(r.codi, 0) << r.errors;
    const std::string bytes = LlegeixBytes(paquet);
    EXPECT_EQ(bytes.find(SECRET), std::string::npos) << "root's file is in the package";
    EXPECT_NE(bytes.find("del usuari\n"), std::string::npos) << r.errors;
    EXPECT_NE(bytes.find("a\\f.txt"), std::string::npos);
}

// --- A tool run under a tracer -------------------------------------------------

// Runs a program with its arguments under ptrace, the hook told of each file
// it is about to open by name (the path, and the open's flags) before the
// kernel opens it: what the hook does then happens at that very moment of
// the run. The exit code (-1 when it did not end by itself); false in
// *tracat when the kernel gives no system call information.
int ExecutaTracat(const std::vector<std::string>& arguments,
                  const std::function<void(const std::string& cami, uint64_t flags)>& ganxo, bool* tracat)
{
    *tracat = true;
    std::vector<std::string> entorn;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
            entorn.emplace_back(*e);
    // The leak checker of a sanitized build cannot run under ptrace.
    const char* asan = std::getenv("ASAN_OPTIONS");
    entorn.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
    std::vector<char*> argv, envp;
    std::vector<std::string> args = arguments;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : entorn)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t fill = fork();
    if (fill < 0)
        return -1;
    if (fill == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int estat = 0;
    waitpid(fill, &estat, 0);
    ptrace(PTRACE_SETOPTIONS, fill, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC);
    ptrace(PTRACE_SYSCALL, fill, nullptr, nullptr);
    for (;;) {
        const pid_t fil = waitpid(-1, &estat, __WALL);
        if (fil < 0)
            return -1;
        if (WIFEXITED(estat) || WIFSIGNALED(estat)) {
            if (fil == fill)
                return WIFEXITED(estat) ? WEXITSTATUS(estat) : -1;
            continue;
        }
        int senyal = 0;
        if (WSTOPSIG(estat) == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info {};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, fil, sizeof info, &info) <= 0) {
                *tracat = false;
                kill(fill, SIGKILL);
            } else if (info.op == PTRACE_SYSCALL_INFO_ENTRY &&
                       (info.entry.nr == __NR_openat || info.entry.nr == __NR_open)) {
                const bool at = info.entry.nr == __NR_openat;
                const uint64_t adreca = info.entry.args[at ? 1 : 0];
                char cami[4096] = {};
                const iovec local{cami, sizeof cami - 1}, remot{reinterpret_cast<void*>(adreca), sizeof cami - 1};
                if (process_vm_readv(fil, &local, 1, &remot, 1, 0) > 0)
                    ganxo(std::string(cami, strnlen(cami, sizeof cami)), info.entry.args[at ? 2 : 1]);
            }
        } else if (WSTOPSIG(estat) != SIGTRAP && WSTOPSIG(estat) != SIGSTOP) {
            senyal = WSTOPSIG(estat);  // the program's own signal, passed on
        }
        ptrace(PTRACE_SYSCALL, fil, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(senyal)));
    }
}

// --- The catalogue tool -------------------------------------------------------

// The user who owns the catalogue folder swaps, at the moment the tool opens a
// file there to read it back, that file for a link to root's file: the table
// root writes holds its own header, never root's file.
TEST_F(ProvaFitxersAliensEines, TheCatalogueReadsNoFileBackByName)
{
    const fs::path font = Arrel() / "fonts" / "ellip.tsv";
    fs::create_directories(font.parent_path());
    std::ofstream(font, std::ios::binary) << "NOM:C:10\tA:N:12:3\nHayford\t6378388\n";
    const fs::path cataleg = usuari_ / "cataleg";
    fs::create_directories(cataleg);
    DeLUsuari(cataleg);
    std::vector<std::string> canviats;
    bool tracat = true;
    const int codi = ExecutaTracat(
        {Eina("genera_cataleg_sr"), cataleg.string(), font.string()},
        [&](const std::string& cami, uint64_t flags) {
            struct stat st {};
            if (!cami.starts_with(cataleg.string() + "/") || (flags & O_ACCMODE) != O_RDONLY ||
                (flags & (O_CREAT | O_DIRECTORY)) != 0 || lstat(cami.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                return;
            fs::rename(cami, cami + ".apartat");
            EnllacDeLUsuari(cami);
            canviats.push_back(cami);
        },
        &tracat);
    REQUEREIX_MAQUINA(tracat, "the kernel gives no system call information to a tracer");
    EXPECT_EQ(codi, 0);
    const std::string taula = LlegeixBytes(cataleg / "o_ellip.dbf");
    EXPECT_EQ(taula.find("secret"), std::string::npos) << "root's file read into the table; swapped: "
                                                        << testing::PrintToString(canviats);
    ASSERT_GT(taula.size(), 32u);
    EXPECT_EQ(taula[0], '\x03');
    EXPECT_NE(taula.find("NOM"), std::string::npos);
    EXPECT_NE(taula.find("Hayford"), std::string::npos);
    EXPECT_EQ(LlegeixBytes(secret_), SECRET);
}

// The catalogue's missing output folders are made from their held parents,
// never through the user's link: root's own folder behind it gets nothing,
// and nothing is written.
TEST_F(ProvaFitxersAliensEines, TheCataloguesMissingFoldersAreNotMadeThroughAUsersLink)
{
    const fs::path font = Arrel() / "fonts" / "ellip.tsv";
    fs::create_directories(font.parent_path());
    std::ofstream(font, std::ios::binary) << "NOM:C:10\nHayford\n";
    const fs::path privada = Arrel() / "root" / "privada";
    fs::create_directories(privada);
    ASSERT_EQ(chmod(privada.c_str(), 0700), 0);
    fs::create_directory_symlink(privada, usuari_ / "sub");
    DeLUsuari(usuari_ / "sub");
    const ResultatOrdre r =
        ExecutaOrdre({Eina("genera_cataleg_sr"), (usuari_ / "sub" / "deeper" / "cataleg").string(), font.string()});
    EXPECT_EQ(r.codi, 1) << r.errors;
    EXPECT_NE(r.errors.find("cannot make the folder"), std::string::npos) << r.errors;
    EXPECT_TRUE(fs::is_empty(privada));
}

// Missing folders the tool makes for its output are 0755 whatever the umask.
TEST_F(ProvaFitxersAliensEines, TheCataloguesFoldersAreMadeWithAnExplicitMode)
{
    const fs::path font = Arrel() / "fonts" / "ellip.tsv";
    fs::create_directories(font.parent_path());
    std::ofstream(font, std::ios::binary) << "NOM:C:10\nHayford\n";
    const fs::path cataleg = Arrel() / "nova" / "cataleg";
    const mode_t abans = umask(002);
    const ResultatOrdre r = ExecutaOrdre({Eina("genera_cataleg_sr"), cataleg.string(), font.string()});
    umask(abans);
    EXPECT_EQ(r.codi, 0) << r.errors;
    for (const fs::path& carpeta : {Arrel() / "nova", cataleg})
        EXPECT_EQ(fs::status(carpeta).permissions(), static_cast<fs::perms>(0755)) << carpeta;
    EXPECT_TRUE(fs::exists(cataleg / "o_ellip.dbf"));
}

// An unknown option is named on the first line, whatever else is missing.
TEST_F(ProvaFitxersAliensEines, TheCatalogueNamesAnUnknownOption)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--bogus"}, std::vector<std::string>{"--bogus", "a", "b.tsv"},
          std::vector<std::string>{"a", "-x", "b.tsv"}}) {
        std::vector<std::string> ordre{Eina("genera_cataleg_sr")};
        ordre.insert(ordre.end(), arguments.begin(), arguments.end());
        const ResultatOrdre r = ExecutaOrdre(ordre);
        EXPECT_EQ(r.codi, 2) << r.errors;
        const std::string opcio = arguments[0] == "a" ? arguments[1] : arguments[0];
        EXPECT_EQ(r.errors.substr(0, r.errors.find('\n')), "genera_cataleg_sr: unknown option: " + opcio);
    }
    EXPECT_FALSE(fs::exists("a"));
}

// --- Palettes -----------------------------------------------------------------

// A palette the user's link names is not read: the tool refuses it.
TEST_F(ProvaFitxersAliensEines, APaletteThroughAUsersLinkIsRefused)
{
    std::ofstream(secret_, std::ios::binary) << "0 1 2 3\n1 4 5 6\n";
    EnllacDeLUsuari(usuari_ / "p.pal");
    const ResultatOrdre r = ExecutaOrdre({Eina("converteix_raster"), "crea-paleta", (usuari_ / "p.pal").string()});
    EXPECT_EQ(r.codi, 1) << r.sortida;
    EXPECT_EQ(r.sortida, "");
    EXPECT_NE(r.errors.find("cannot open " + (usuari_ / "p.pal").string()), std::string::npos) << r.errors;
}

}  // namespace
