// The offer to download the decoding layer when it is missing, against
// Python's http.server on 127.0.0.1 serving a folder the test fills: a copy
// whose published SHA-256 matches loads; any other is deleted and the layer
// stays missing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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

// http.server on a port the system picks, serving a folder; killed at the end.
class ServidorCarpeta {
public:
    // The reason it did not start, "" when it runs.
    std::string Inicia(const std::string& carpeta)
    {
        if (!TeEina(PYTHON_SISTEMA))
            return std::string(PYTHON_SISTEMA) + " is missing";
        int canal[2];
        if (pipe(canal) != 0)
            return "pipe";
        posix_spawn_file_actions_t accions;
        posix_spawn_file_actions_init(&accions);
        posix_spawn_file_actions_adddup2(&accions, canal[1], 1);
        posix_spawn_file_actions_addopen(&accions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&accions, canal[0]);
        posix_spawn_file_actions_addclose(&accions, canal[1]);
        std::vector<std::string> args{PYTHON_SISTEMA, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                                      "--directory", carpeta};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int r = posix_spawn(&pid_, PYTHON_SISTEMA, &accions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&accions);
        close(canal[1]);
        if (r != 0) {
            pid_ = -1;
            close(canal[0]);
            return "spawn";
        }
        // "Serving HTTP on 127.0.0.1 port N (...)"
        std::string linia;
        pollfd p{canal[0], POLLIN, 0};
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (linia.find('\n') == std::string::npos && std::chrono::steady_clock::now() < limit) {
            if (poll(&p, 1, 200) <= 0)
                continue;
            char c;
            if (read(canal[0], &c, 1) != 1)
                break;
            linia += c;
        }
        close(canal[0]);
        const size_t i = linia.find(" port ");
        port_ = i == std::string::npos ? 0 : std::atoi(linia.c_str() + i + 6);
        return port_ > 0 ? "" : "no port: " + linia;
    }
    ~ServidorCarpeta()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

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
        const std::string motiu = servidor_.Inicia(servei_.string());
        REQUEREIX(motiu.empty(), motiu);
        EscriuSistemaIni("[Unitats]\nC=drive_c\nZ=/\n[Biblioteques]\nlti_dsdk_cdll.dll=" + Desti().string() +
                         "\n[Internet]\nConnectat=1\nServidorActualitzacions=127.0.0.1:" +
                         std::to_string(servidor_.Port()) + "\n");
    }
    void TearDown() override
    {
        AlliberaDLLMrSID();
        ReiniciaWeb();
        ProvaUnitatC::TearDown();
    }
    fs::path Desti() const { return L("orvalis/liblti.so"); }
    // The layer and its digest on the server (the digest as sha256sum writes it).
    void Publica(const std::string& resum) const
    {
        fs::copy_file(DirectoriBinaris() + "/liblti_dsdk_cdll.so", dlls_ / "lti_dsdk_cdll.dll",
                      fs::copy_options::overwrite_existing);
        EscriuFitxer(fs::relative(dlls_ / "lti_dsdk_cdll.dll.sha256", Arrel()), resum + "  lti_dsdk_cdll.dll\n");
    }
    static std::string Resum(const std::string& fitxer)
    {
        const std::optional<std::string> s = Executa({"sha256sum", fitxer});
        return s ? s->substr(0, 64) : std::string();
    }

    ServidorCarpeta servidor_;
    fs::path servei_, dlls_;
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

}  // namespace
