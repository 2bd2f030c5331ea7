// The web client loads libcurl (and the libraries it brings) the first time
// it is used, not at the start of every program that links the platform.
// The file of certificates sistema.ini names is trusted only as the run's own
// places are: the rows that start a request do so in a child process, so
// that libcurl stays out of this one.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "plataforma/internet.h"
#include "plataforma/prova_acl_comu.h"

namespace fs = std::filesystem;

namespace {

bool LibcurlCarregada()
{
    std::ifstream mapes("/proc/self/maps");
    std::string linia;
    while (std::getline(mapes, linia))
        if (linia.find("/libcurl.so.4") != std::string::npos)
            return true;
    return false;
}

TEST(Internet, LibcurlEsCarregaQuanEsFaServirPrimerCop)
{
    EXPECT_FALSE(LibcurlCarregada());
    EXPECT_EQ(LlegeixTempsInternet("Sun, 06 Nov 1994 08:49:37 GMT"), std::optional<std::time_t>(784111777));
    EXPECT_TRUE(LibcurlCarregada());
    std::string error;
    EXPECT_EQ(IniciaInternetPlataforma(error), 0);
    EXPECT_EQ(error, "");
    FinalitzaInternetPlataforma();
}

// What starting an https request answered: taken, or refused with its text.
struct Inici {
    bool acceptada = false;
    std::string error;
};

class ProvaCertificatsCA : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        ASSERT_EQ(geteuid(), 0u) << "files of another user's making need root (CI runs as root)";
        ASSERT_NE(Ningu(), nullptr);
        // Others may pass through the root to the folders below.
        fs::permissions(Arrel(), fs::perms::others_exec, fs::perm_options::add);
    }
    // A file of root's, mode 0644, in a folder of root's made with the mode given.
    static void Certificat(const fs::path& cami, fs::perms carpeta = fs::perms(0755))
    {
        fs::create_directories(cami.parent_path());
        fs::permissions(cami.parent_path(), carpeta);
        std::ofstream(cami) << "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n";
        fs::permissions(cami, fs::perms(0644));
    }
    // The CA file named in sistema.ini, and a request started in a child
    // process (from the folder given when there is one).
    Inici Inicia(const std::string& ca, const fs::path& carpeta_actual = {}) const
    {
        EscriuSistemaIni("[Unitats]\nC=drive_c\nZ=/\n[Internet]\nConnectat=1\nCertificatsCA=" + ca + "\n");
        int tub[2];
        if (pipe(tub) != 0)
            return {false, "no pipe"};
        const pid_t fill = fork();
        if (fill == 0) {
            close(tub[0]);
            if (!carpeta_actual.empty() && chdir(carpeta_actual.c_str()) != 0)
                _exit(3);
            ConnexioHTTP c;
            PeticioHTTP p;
            p.url = "https://127.0.0.1:9/f";
            const bool acceptada = c.Inicia(p);
            const std::string text = c.TextError();
            [[maybe_unused]] const ssize_t n = write(tub[1], text.data(), text.size());
            _exit(acceptada ? 0 : 1);
        }
        close(tub[1]);
        Inici r;
        char bloc[512];
        for (ssize_t n; (n = read(tub[0], bloc, sizeof bloc)) > 0;)
            r.error.append(bloc, static_cast<size_t>(n));
        close(tub[0]);
        int estat = 0;
        if (fill < 0 || waitpid(fill, &estat, 0) != fill || !WIFEXITED(estat) || WEXITSTATUS(estat) > 1)
            return {false, "the child ended badly: " + r.error};
        r.acceptada = WEXITSTATUS(estat) == 0;
        return r;
    }
    // Runs fes as nobody in a child: true when it returned true.
    static bool ComNingu(const std::function<bool()>& fes)
    {
        const pid_t fill = fork();
        if (fill == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(Ningu()->pw_gid, Ningu()->pw_gid, Ningu()->pw_gid) != 0 ||
                setresuid(Ningu()->pw_uid, Ningu()->pw_uid, Ningu()->pw_uid) != 0)
                _exit(2);
            _exit(fes() ? 0 : 1);
        }
        int estat = 0;
        return fill > 0 && waitpid(fill, &estat, 0) == fill && WIFEXITED(estat) && WEXITSTATUS(estat) == 0;
    }
    static void EsperaRefus(const Inici& r, const std::string& nom)
    {
        EXPECT_FALSE(r.acceptada);
        EXPECT_NE(r.error.find(CLAU_CERTIFICATS_CA), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(nom + ": another user may write"), std::string::npos) << r.error;
    }
};

// The file itself, root's and 0644, that an entry of its ACL lets nobody
// write (its group bits, the mask, show 0664 for root's own group).
TEST_F(ProvaCertificatsCA, ACaFileAnotherUserCanWriteThroughItsAclIsRefused)
{
    const fs::path ca = Arrel() / "cas" / "ca.pem";
    Certificat(ca);
    EXPECT_TRUE(Inicia(ca.string()).acceptada) << "the file as it stands is trusted";
    POSA_ACL(ca, "u::6,u:" + std::to_string(Ningu()->pw_uid) + ":6,g::4,m::6,o::4");
    ASSERT_TRUE(acl_prova::EscriuComA(ca, Ningu()->pw_uid, Ningu()->pw_gid)) << "the ACL lets nobody write it";
    EsperaRefus(Inicia(ca.string()), ca.string());
}

// Judged by the path as named: a link of root's to a good file, in a folder
// others can write without the sticky bit, is one nobody re-points to
// another file (here another of root's, which the folder of the file
// finally opened would pass), and the folder is named before and after.
TEST_F(ProvaCertificatsCA, ALinkInAFolderOthersCanWriteIsRefused)
{
    const fs::path bo = Arrel() / "cas" / "bo.pem", altre = Arrel() / "cas" / "altre.pem";
    Certificat(bo);
    Certificat(altre);
    const fs::path comuna = Arrel() / "comuna";
    fs::create_directories(comuna);
    fs::permissions(comuna, fs::perms::all);
    fs::create_symlink(bo, comuna / "ca.pem");
    EsperaRefus(Inicia((comuna / "ca.pem").string()), comuna.string());
    ASSERT_TRUE(ComNingu([&] {
        return symlink(altre.c_str(), (comuna / "nou").c_str()) == 0 &&
               rename((comuna / "nou").c_str(), (comuna / "ca.pem").c_str()) == 0;
    })) << "nobody re-points the link";
    ASSERT_EQ(fs::read_symlink(comuna / "ca.pem"), altre);
    EsperaRefus(Inicia((comuna / "ca.pem").string()), comuna.string());
    // Root's own link in root's folder is followed, and its file judged.
    fs::create_symlink(bo, Arrel() / "cas" / "enllac.pem");
    EXPECT_TRUE(Inicia((Arrel() / "cas" / "enllac.pem").string()).acceptada);
}

// The file in root's own folder, under a parent others can write: nobody
// can rename root's folder away and put one of theirs in its place.
TEST_F(ProvaCertificatsCA, AFolderOthersCanWriteAboveTheCaFileIsRefused)
{
    const fs::path comuna = Arrel() / "comuna";
    fs::create_directories(comuna);
    fs::permissions(comuna, fs::perms::all);
    const fs::path ca = comuna / "admin" / "ca.pem";
    Certificat(ca);
    EsperaRefus(Inicia(ca.string()), comuna.string());
    EXPECT_TRUE(ComNingu([&] { return rename((comuna / "admin").c_str(), (comuna / "vell").c_str()) == 0; }))
        << "nobody can move root's folder away";
}

// A relative path lies beside sistema.ini, wherever the program was started
// from: the current folder's file of that name (one anybody may write) is
// not the one read.
TEST_F(ProvaCertificatsCA, ARelativePathLiesBesideSistemaIni)
{
    Certificat(Arrel() / "ca.pem", fs::perms(0701));
    const fs::path fora = Arrel() / "fora";
    Certificat(fora / "ca.pem");
    fs::permissions(fora / "ca.pem", fs::perms(0666));
    const Inici r = Inicia("ca.pem", fora);
    EXPECT_TRUE(r.acceptada) << r.error;
    fs::remove(Arrel() / "ca.pem");
    EXPECT_FALSE(Inicia("ca.pem", fora).acceptada) << "the file beside sistema.ini is gone";
}

}  // namespace
