// The offer to download the decoding layer when it is missing, against
// Python's http.server on 127.0.0.1 serving a folder the test fills, over
// https with a certificate of the test's (tests/imatges/dades/https): a copy
// loads only when it is the layer this build made (the digest pinned in the
// library) and the server publishes that digest; any other is deleted and the
// layer stays missing. A plain-http server is never asked; a copy is checked
// again at every load and refused where another user could have changed it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <pwd.h>
#include <unistd.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/stb.h"
#include "general/web.h"
#include "imatges/mrsid.h"
#include "plataforma/noms.h"

namespace fs = std::filesystem;

namespace {

// The server: http.server on a port the system picks, serving a folder, over
// TLS when given a certificate and its key; each path asked for is appended
// to a log. It prints its port first.
constexpr const char* GUIO_SERVIDOR = R"(
import functools, http.server, os, ssl, sys
carpeta, certificat, clau, registre, vigilat = sys.argv[1:6]
class Gestor(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *a):
        pass
    def do_GET(self):
        with open(registre, 'a') as r:
            r.write(self.path + (' [' + str(os.path.exists(vigilat)) + ']' if vigilat else '') + '\n')
        super().do_GET()
s = http.server.HTTPServer(('127.0.0.1', 0), functools.partial(Gestor, directory=carpeta))
if certificat:
    c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    c.load_cert_chain(certificat, clau)
    s.socket = c.wrap_socket(s.socket, server_side=True)
print(s.server_address[1], flush=True)
s.serve_forever()
)";

// Killed at the end.
class ServidorCarpeta {
public:
    // The reason it did not start, "" when it runs. `tls`: https.
    // `vigilat`: a path whose presence each logged request notes ("[True]").
    std::string Inicia(const std::string& carpeta, bool tls, const std::string& registre,
                       const std::string& vigilat = "")
    {
        if (!TeEina(PYTHON_SISTEMA))
            return std::string(PYTHON_SISTEMA) + " is missing";
        const std::string dades = std::string(VX_DADES_DIR) + "/imatges/dades/https/";
        std::vector<std::string> args{PYTHON_SISTEMA,
                                      "-I",
                                      "-c",
                                      GUIO_SERVIDOR,
                                      carpeta,
                                      tls ? dades + "certificat.pem" : "",
                                      tls ? dades + "clau.pem" : "",
                                      registre,
                                      vigilat};
        return ArrencaServidorAmbPort(std::move(args), pid_, port_, false);
    }
    ~ServidorCarpeta() { Atura(); }
    void Atura()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// Whether a file is mapped into this process (a library loaded from it).
bool Mapat(const fs::path& fitxer)
{
    struct stat st{};
    if (stat(fitxer.c_str(), &st) != 0)
        return false;
    std::ifstream mapes("/proc/self/maps");
    std::string linia;
    while (std::getline(mapes, linia)) {
        std::istringstream camps(linia);
        std::string adreces, permisos, despl, dispositiu;
        unsigned long inode = 0;
        camps >> adreces >> permisos >> despl >> dispositiu >> inode;
        if (inode == st.st_ino)
            return true;
    }
    return false;
}

class ProvaDescarregaMrSID : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        ProvaUnitatC::SetUp();
        AlliberaDLLMrSID();
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
        ReiniciaWeb();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        UsaTranscripcio();
        servei_ = Arrel() / "servei";
        dlls_ = servei_ / "vxupdate" / "v5" / "dlls";
        fs::create_directories(dlls_);
        fs::create_directories(L("orvalis"));
        fs::permissions(L("orvalis"), fs::perms(0755));
        IniciaServidor(true, "");
    }
    // The server, over https or plain http, named in sistema.ini as given
    // ("" : its address without a scheme).
    void IniciaServidor(bool tls, const std::string& esquema)
    {
        servidor_.Atura();
        const std::string motiu = servidor_.Inicia(servei_.string(), tls, Registre().string(), vigilat_);
        REQUEREIX(motiu.empty(), motiu);
        EscriuSistemaIni("[Unitats]\nC=drive_c\nZ=/\n[Biblioteques]\nlti_dsdk_cdll.dll=" + Desti().string() +
                         "\n[Internet]\nConnectat=1\nServidorActualitzacions=" + esquema + "127.0.0.1:" +
                         std::to_string(servidor_.Port()) + "\nCertificatsCA=" + std::string(VX_DADES_DIR) +
                         "/imatges/dades/https/certificat.pem\n");
    }
    fs::path Registre() const { return Arrel() / "peticions.txt"; }
    std::string Peticions() const { return fs::exists(Registre()) ? LlegeixFitxer(Registre()) : std::string(); }
    void TearDown() override
    {
        AlliberaDLLMrSID();
        ReiniciaWeb();
        ProvaUnitatC::TearDown();
    }
    fs::path Desti() const { return L("orvalis/liblti.so"); }
    // The layer and its digest on the server (the digest as sha256sum writes it).
    // `afegit`: bytes put after the layer's, which still loads as it was.
    void Publica(const std::string& resum, const std::string& afegit = "") const
    {
        fs::copy_file(DirectoriBinaris() + "/liblti_dsdk_cdll.so", dlls_ / "lti_dsdk_cdll.dll",
                      fs::copy_options::overwrite_existing);
        if (!afegit.empty())
            std::ofstream(dlls_ / "lti_dsdk_cdll.dll", std::ios::binary | std::ios::app) << afegit;
        EscriuFitxer(fs::relative(dlls_ / "lti_dsdk_cdll.dll.sha256", Arrel()), resum + "  lti_dsdk_cdll.dll\n");
    }
    static std::string Resum(const std::string& fitxer)
    {
        const std::optional<std::string> s = Executa({"sha256sum", fitxer});
        return s ? s->substr(0, 64) : std::string();
    }

    ServidorCarpeta servidor_;
    fs::path servei_, dlls_;
    std::string vigilat_;
};

constexpr const char* PREGUNTA =
    "quadre IDYES Do you want to download the needed files from the Orvalis server automatically? (liblti.so)\n";

TEST_F(ProvaDescarregaMrSID, AVerifiedCopyLoads)
{
    REQUEREIX_EINA("sha256sum");
    const std::string resum = Resum(DirectoriBinaris() + "/liblti_dsdk_cdll.so");
    ASSERT_EQ(resum.size(), 64u);
    Publica(resum);
    UsaGuio(PREGUNTA);
    ASSERT_EQ(CarregaDLLMrSID(), 0) << Transcripcio();
    EXPECT_NE(DLLMrSID.Funcions.ltic_decode, nullptr);
    EXPECT_EQ(Resum(Desti().string()), resum);
    ComprovaGuioAcabat();
    // Loaded once: no question again.
    EXPECT_EQ(CarregaDLLMrSID(), 0);
    EXPECT_EQ(Quadres(), 1);
}

TEST_F(ProvaDescarregaMrSID, ACopyThatFailsVerificationIsDeleted)
{
    REQUEREIX_EINA("sha256sum");
    const std::string bo = Resum(DirectoriBinaris() + "/liblti_dsdk_cdll.so");
    ASSERT_EQ(bo.size(), 64u);
    // Another digest, a digest in a bad form, no digest at all.
    for (const std::string& publicat : {std::string(64, '0'), bo.substr(0, 63), bo + "0", std::string("")}) {
        SCOPED_TRACE(publicat);
        Publica(publicat);
        if (publicat.empty())
            fs::remove(dlls_ / "lti_dsdk_cdll.dll.sha256");
        UsaGuio(std::string(PREGUNTA) + (publicat.empty() ? "quadre IDOK 404\n" : "") +
                "quadre IDOK @9991\nquadre IDOK Cannot open lti_dsdk_cdll.dll file.\n");
        EXPECT_EQ(CarregaDLLMrSID(), 1);
        EXPECT_EQ(DLLMrSID.Biblioteca, nullptr);
        EXPECT_FALSE(fs::exists(Desti()));
        ComprovaGuioAcabat();
    }
    // Declined: nothing is fetched.
    UsaGuio("quadre IDNO (liblti.so)\nquadre IDOK Cannot open lti_dsdk_cdll.dll file.\n");
    EXPECT_EQ(CarregaDLLMrSID(), 1);
    EXPECT_FALSE(fs::exists(Desti()));
    ComprovaGuioAcabat();
}

// A library other than the build's layer, however it is served, never
// loads: it is the layer with bytes after it (it would load as it is), its
// digest published beside it.
TEST_F(ProvaDescarregaMrSID, AServedLibraryThatIsNotTheBuildsNeverLoads)
{
    REQUEREIX_EINA("sha256sum");
    const std::string afegit(4096, 'x');
    struct Cas {
        const char* nom;
        bool tls;
        const char* esquema;
        std::string guio;       // the boxes, after the question when one is asked
        bool demana;            // the server is asked for anything
    };
    const std::string no_obre = "quadre IDOK Cannot open lti_dsdk_cdll.dll file.\n";
    const std::vector<Cas> casos = {
        {"plain http named", false, "http://", "quadre IDOK is not https\n" + no_obre, false},
        {"plain http server, no scheme", false, "", std::string(PREGUNTA) + "quadre IDOK\nquadre IDOK\n" + no_obre,
         false},
        {"https with the copy's own digest", true, "", std::string(PREGUNTA) + "quadre IDOK @9991\n" + no_obre,
         true},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        AlliberaDLLMrSID();
        ReiniciaWeb();
        fs::remove(Registre());
        IniciaServidor(cas.tls, cas.esquema);
        Publica("", afegit);
        Publica(Resum((dlls_ / "lti_dsdk_cdll.dll").string()), afegit);
        UsaGuio(cas.guio);
        EXPECT_EQ(CarregaDLLMrSID(), 1) << Transcripcio();
        EXPECT_EQ(DLLMrSID.Biblioteca, nullptr);
        EXPECT_FALSE(Mapat(dlls_ / "lti_dsdk_cdll.dll"));
        EXPECT_FALSE(fs::exists(Desti()));
        EXPECT_EQ(Peticions().empty(), !cas.demana) << Peticions();
        ComprovaGuioAcabat();
    }
}

// The digest is one line: an answer longer than that is refused, even one
// that begins with the right digest.
TEST_F(ProvaDescarregaMrSID, ALongDigestAnswerIsRefused)
{
    REQUEREIX_EINA("sha256sum");
    const std::string resum = Resum(DirectoriBinaris() + "/liblti_dsdk_cdll.so");
    ASSERT_EQ(resum.size(), 64u);
    Publica(resum + "  lti_dsdk_cdll.dll\n" + std::string(1 << 20, '0'));
    UsaGuio(std::string(PREGUNTA) + "quadre IDOK passes the limit of 85 bytes\nquadre IDOK @9991\n" +
            "quadre IDOK Cannot open lti_dsdk_cdll.dll file.\n");
    EXPECT_EQ(CarregaDLLMrSID(), 1) << Transcripcio();
    EXPECT_EQ(DLLMrSID.Biblioteca, nullptr);
    EXPECT_FALSE(fs::exists(Desti()));
    ComprovaGuioAcabat();
}

// A copy is checked at every load, not once when it came: one changed since,
// or one where another user could have changed it, is refused with no offer
// to download, and nothing is loaded.
TEST_F(ProvaDescarregaMrSID, ACopyIsCheckedAgainAtEveryLoad)
{
    REQUEREIX_EINA("sha256sum");
    const std::string resum = Resum(DirectoriBinaris() + "/liblti_dsdk_cdll.so");
    ASSERT_EQ(resum.size(), 64u);
    Publica(resum);
    UsaGuio(PREGUNTA);
    ASSERT_EQ(CarregaDLLMrSID(), 0) << Transcripcio();
    ComprovaGuioAcabat();
    AlliberaDLLMrSID();

    struct Cas {
        const char* nom;
        std::function<void()> fes;
        const char* motiu;
    };
    const fs::path carpeta = Desti().parent_path();
    const std::vector<Cas> casos = {
        {"changed after its check",
         [&] { std::ofstream(Desti(), std::ios::binary | std::ios::app) << std::string(64, 'x'); },
         "is not the one this program was built with"},
        {"folder others can write", [&] { fs::permissions(carpeta, fs::perms(0777)); },
         "lies in a folder another user can write"},
        // A group with a member other than the owner (nobody's own group).
        {"folder its group can write",
         [&] {
             fs::permissions(carpeta, fs::perms(0775));
             const struct passwd* ningu = getpwnam("nobody");
             ASSERT_NE(ningu, nullptr);
             ASSERT_EQ(chown(carpeta.c_str(), static_cast<uid_t>(-1), ningu->pw_gid), 0);
         },
         "lies in a folder another user can write"},
        {"file others can write", [&] { fs::permissions(Desti(), fs::perms(0666)); },
         "lies in a folder another user can write"},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        fs::copy_file(DirectoriBinaris() + "/liblti_dsdk_cdll.so", Desti(), fs::copy_options::overwrite_existing);
        fs::permissions(Desti(), fs::perms(0755));
        fs::permissions(carpeta, fs::perms(0755));
        cas.fes();
        UsaGuio(std::string("quadre IDOK Cannot open lti_dsdk_cdll.dll file.\n"));
        EXPECT_EQ(CarregaDLLMrSID(), 1) << Transcripcio();
        EXPECT_EQ(DLLMrSID.Biblioteca, nullptr);
        EXPECT_FALSE(Mapat(Desti()));
        const std::vector<std::string> textos = TextsQuadres();
        ASSERT_FALSE(textos.empty());
        EXPECT_NE(textos.back().find(cas.motiu), std::string::npos) << textos.back();
        ComprovaGuioAcabat();
        AlliberaDLLMrSID();
    }
    fs::permissions(carpeta, fs::perms(0755));
    // As it was built: it loads again.
    fs::copy_file(DirectoriBinaris() + "/liblti_dsdk_cdll.so", Desti(), fs::copy_options::overwrite_existing);
    fs::permissions(Desti(), fs::perms(0755));
    EXPECT_EQ(CarregaDLLMrSID(), 0) << Transcripcio();
}

// The downloaded copy is checked before it takes the layer's name: when the
// server is asked for the digest, the body has come and nothing stands at the
// layer's name yet; a copy that fails leaves nothing there, one that passes
// is the layer afterwards.
TEST_F(ProvaDescarregaMrSID, ADownloadTakesTheLayersNameOnlyAfterItsCheck)
{
    REQUEREIX_EINA("sha256sum");
    const std::string bo = Resum(DirectoriBinaris() + "/liblti_dsdk_cdll.so");
    ASSERT_EQ(bo.size(), 64u);
    vigilat_ = Desti().string();
    for (const bool verificat : {false, true}) {
        SCOPED_TRACE(verificat ? "verified" : "refused");
        AlliberaDLLMrSID();
        ReiniciaWeb();
        fs::remove(Desti());
        fs::remove(Registre());
        IniciaServidor(true, "");
        Publica(verificat ? bo : std::string(64, '0'));
        UsaGuio(std::string(PREGUNTA) +
                (verificat ? "" : "quadre IDOK @9991\nquadre IDOK Cannot open lti_dsdk_cdll.dll file.\n"));
        EXPECT_EQ(CarregaDLLMrSID(), verificat ? 0 : 1) << Transcripcio();
        EXPECT_EQ(Peticions(), "/vxupdate/v5/dlls/lti_dsdk_cdll.dll [False]\n"
                               "/vxupdate/v5/dlls/lti_dsdk_cdll.dll.sha256 [False]\n");
        EXPECT_EQ(fs::exists(Desti()), verificat);
        // Nothing of the copy is left beside the layer's name.
        for (const auto& e : fs::directory_iterator(Desti().parent_path()))
            EXPECT_EQ(e.path(), Desti());
        ComprovaGuioAcabat();
    }
}

// A FIFO at the layer's name is refused at once, as not a regular file, with
// no offer to download: nothing waits for a writer. A watchdog releases a
// reader that waits, and the row fails if it had to.
TEST_F(ProvaDescarregaMrSID, AFifoAtTheLayersNameIsRefusedWithoutWaiting)
{
    ASSERT_EQ(mkfifo(Desti().c_str(), 0644), 0);
    std::atomic<bool> acabat = false, alliberat = false;
    std::thread vigilant([&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!acabat && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        while (!acabat) {
            const int fd = open(Desti().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                alliberat = true;
                close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    UsaGuio("quadre IDOK Cannot open lti_dsdk_cdll.dll file.\n");
    const int r = CarregaDLLMrSID();
    acabat = true;
    vigilant.join();
    EXPECT_EQ(r, 1);
    EXPECT_FALSE(alliberat) << "the load waited on the FIFO for a writer";
    EXPECT_EQ(DLLMrSID.Biblioteca, nullptr);
    const std::vector<std::string> textos = TextsQuadres();
    ASSERT_FALSE(textos.empty());
    EXPECT_NE(textos.back().find("not a regular file"), std::string::npos) << textos.back();
    EXPECT_EQ(Peticions(), "");
    ComprovaGuioAcabat();
}

// The build's own layer that the loader cannot load (a library it needs is
// unloadable: libopenjp2 masked by an empty file in a private mount
// namespace) is reported with the loader's reason and left where it is: it
// is not downloaded over, nor deleted.
TEST_F(ProvaDescarregaMrSID, ALayerThatCannotLoadIsReportedAndKept)
{
    REQUEREIX_EINA("sha256sum");
    REQUEREIX_EINA("ldd");
    const std::string capa = DirectoriBinaris() + "/liblti_dsdk_cdll.so";
    const std::string bo = Resum(capa);
    Publica(bo);
    fs::copy_file(capa, Desti(), fs::copy_options::overwrite_existing);
    fs::permissions(Desti(), fs::perms(0755));
    // Where the loader finds the layer's OpenJPEG.
    const std::optional<std::string> ldd = Executa({"ldd", capa});
    ASSERT_TRUE(ldd);
    const size_t p = ldd->find("libopenjp2.so.7 => ");
    ASSERT_NE(p, std::string::npos) << *ldd;
    const size_t inici = p + std::strlen("libopenjp2.so.7 => ");
    const std::string openjp2 = ldd->substr(inici, ldd->find(' ', inici) - inici);
    const fs::path buit = Arrel() / "buit.so";
    std::ofstream(buit).close();
    UsaGuio("quadre IDOK cannot be loaded\n");

    const pid_t fill = fork();
    ASSERT_GE(fill, 0);
    if (fill == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(buit.c_str(), openjp2.c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(77);
        // OpenJPEG must not be in the process already, or the loader reuses it.
        std::ifstream mapes("/proc/self/maps");
        std::string linia;
        while (std::getline(mapes, linia))
            if (linia.find("libopenjp2") != std::string::npos)
                _exit(78);
        _exit(CarregaDLLMrSID());
    }
    int estat = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(fill, &estat, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            kill(fill, SIGKILL);
            waitpid(fill, &estat, 0);
            FAIL() << "the child did not end";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(WIFEXITED(estat));
    REQUEREIX_MAQUINA(WEXITSTATUS(estat) != 77, "[the machine cannot give it] no private mount namespace");
    ASSERT_NE(WEXITSTATUS(estat), 78) << "OpenJPEG was already loaded in the test process";
    EXPECT_EQ(WEXITSTATUS(estat), 1);
    const std::string t = Transcripcio();
    EXPECT_NE(t.find("is the one this program was built with, but it cannot be loaded"), std::string::npos) << t;
    EXPECT_NE(t.find("libopenjp2.so.7"), std::string::npos) << t;
    EXPECT_EQ(t.find("Do you want to download"), std::string::npos) << t;
    EXPECT_EQ(Peticions(), "");
    // The layer as it was, and it loads once its library is back.
    EXPECT_EQ(Resum(Desti().string()), bo);
    EXPECT_EQ(CarregaDLLMrSID(), 0) << Transcripcio();
}

}  // namespace
