// The web client against a hostile server the test runs in a thread on
// 127.0.0.1: answers cut inside their headers, dates past year 9999, bodies
// without end, lengths past 63 bits, redirections to other services while
// the library refuses settings. Each server answers a bounded number of
// connections, waits a bounded time for each, and sends a bounded body.
#include <gtest/gtest.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/stb.h"
#include "general/web.h"
#include "plataforma/internet.h"
#include "plataforma/noms.h"

namespace fs = std::filesystem;

namespace {

// One answer: its bytes as they go, then `cos` body bytes of 'x' in blocks
// of `bloc`, `pausa` between blocks, until the client goes.
struct Resposta {
    std::string text;
    uint64_t cos = 0;
    size_t bloc = 1 << 16;
    std::chrono::milliseconds pausa{0};
};

class ServidorHostil {
public:
    // Answers one connection with each answer in turn; false when it cannot listen.
    bool Inicia(std::vector<Resposta> respostes)
    {
        escolta_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t mida = sizeof a;
        if (escolta_ < 0 || bind(escolta_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(escolta_, 4) != 0 || getsockname(escolta_, reinterpret_cast<sockaddr*>(&a), &mida) != 0)
            return false;
        port_ = ntohs(a.sin_port);
        fil_ = std::thread([this, r = std::move(respostes)] { Serveix(r); });
        return true;
    }
    ~ServidorHostil()
    {
        atura_ = true;
        if (fil_.joinable())
            fil_.join();
        if (escolta_ >= 0)
            close(escolta_);
    }
    int Port() const { return port_; }
    std::string URL(const std::string& cami = "/f") const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + cami;
    }
    int Connexions() const { return connexions_; }
    uint64_t Enviats() const { return enviats_; }

private:
    void Serveix(const std::vector<Resposta>& respostes)
    {
        for (const Resposta& r : respostes) {
            pollfd p{escolta_, POLLIN, 0};
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!atura_ && std::chrono::steady_clock::now() < limit && poll(&p, 1, 100) <= 0) {
            }
            if (atura_ || !(p.revents & POLLIN))
                return;
            const int c = accept4(escolta_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                return;
            ++connexions_;
            Respon(c, r);
            close(c);
        }
    }
    void Respon(int c, const Resposta& r)
    {
        // The request, up to its blank line.
        std::string peticio;
        pollfd p{c, POLLIN, 0};
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (peticio.find("\r\n\r\n") == std::string::npos && peticio.size() < 65536 &&
               std::chrono::steady_clock::now() < limit && !atura_) {
            if (poll(&p, 1, 100) <= 0)
                continue;
            char b[4096];
            const ssize_t n = recv(c, b, sizeof b, 0);
            if (n <= 0)
                return;
            peticio.append(b, static_cast<size_t>(n));
        }
        if (send(c, r.text.data(), r.text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(r.text.size()))
            return;
        const std::string bloc(r.bloc, 'x');
        for (uint64_t enviat = 0; enviat < r.cos && !atura_;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(bloc.size(), r.cos - enviat));
            const ssize_t k = send(c, bloc.data(), n, MSG_NOSIGNAL);
            if (k <= 0)
                return;
            enviat += static_cast<uint64_t>(k);
            enviats_ += static_cast<uint64_t>(k);
            if (r.pausa.count())
                std::this_thread::sleep_for(r.pausa);
        }
    }

    int escolta_ = -1;
    int port_ = 0;
    std::thread fil_;
    std::atomic<bool> atura_ = false;
    std::atomic<int> connexions_ = 0;
    std::atomic<uint64_t> enviats_ = 0;
};

constexpr std::time_t DATA_VELLA = 1000000000;

class ProvaWebHostil : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
        EscriuSistemaIni("[Unitats]\nC=drive_c\nZ=/\n[Internet]\nConnectat=1\n");
        fs::create_directories(Arrel() / "drive_c" / "baixades");
        UsaTranscripcio();
        ReiniciaWeb();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris()) + "\\prova_web.exe", SENSE_STB_PRIVAT), 0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
    }
    void TearDown() override
    {
        SimulaOpcionsCurlRefusades({});
        ReiniciaWeb();
        SistemaProva::TearDown();
    }
    fs::path Local() const { return Arrel() / "drive_c" / "baixades" / "f.txt"; }
    void EscriuVell() const
    {
        std::ofstream(Local(), std::ios::binary) << "el fitxer bo";
        utimbuf t{DATA_VELLA, DATA_VELLA};
        utime(Local().c_str(), &t);
    }
    // The earlier file, byte for byte and with its time, alone in its folder.
    void ComprovaVell() const
    {
        EXPECT_EQ(LlegeixFitxer(Local()), "el fitxer bo");
        struct stat st{};
        ASSERT_EQ(stat(Local().c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, DATA_VELLA);
        std::vector<std::string> noms;
        for (const auto& e : fs::directory_iterator(Local().parent_path()))
            noms.push_back(e.path().filename().string());
        EXPECT_EQ(noms, std::vector<std::string>{"f.txt"});
    }
    std::time_t DataLocal() const
    {
        struct stat st{};
        return stat(Local().c_str(), &st) == 0 ? st.st_mtime : -1;
    }
    bool Mostrat(const std::string& text) const { return Transcripcio().find(text) != std::string::npos; }

    const std::string fitxer_ = "c:\\baixades\\f.txt";
};

// A header block without the blank line that ends it is no answer: the
// download fails, says so, and the good file stays.
TEST_F(ProvaWebHostil, AnAnswerCutInsideItsHeadersKeepsTheFile)
{
    for (const char* tallada : {"HTTP/1.1 200 OK\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 5",
                                "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", "HTTP/1.1 200 OK\r\nLast-Modified: Mon"}) {
        SCOPED_TRACE(tallada);
        EscriuVell();
        fs::remove(Arrel() / "transcripcio.txt");
        ServidorHostil s;
        ASSERT_TRUE(s.Inicia({{tallada}}));
        EXPECT_NE(DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0), 0);
        EXPECT_TRUE(Mostrat("text: Internet comunication error")) << Transcripcio();
        ComprovaVell();
    }
}

// A date past year 9999 is no date: the file keeps the time it was written,
// and a newer copy on an honest server is still taken afterwards.
TEST_F(ProvaWebHostil, ADatePastYear9999IsIgnored)
{
    EXPECT_EQ(LlegeixTempsInternet("Mon, 01 Jan 70000 00:00:00 GMT"), std::nullopt);
    EXPECT_EQ(LlegeixTempsInternet("Sun, 01 Jan 65536 00:00:00 GMT"), std::nullopt);
    EXPECT_EQ(LlegeixTempsInternet("Fri, 31 Dec 9999 23:59:59 GMT"), std::optional<std::time_t>(253402300799));

    const std::time_t ara = std::time(nullptr);
    const std::string nou = FormataTempsInternet(ara + 3 * 3600);
    ServidorHostil s;
    ASSERT_TRUE(s.Inicia({{"HTTP/1.1 200 OK\r\nLast-Modified: Mon, 01 Jan 70000 00:00:00 GMT\r\n"
                           "Content-Length: 5\r\n\r\nlluny"},
                          {"HTTP/1.1 200 OK\r\nLast-Modified: " + nou + "\r\nContent-Length: 4\r\n\r\nhonest"}}));
    EscriuVell();
    EXPECT_EQ(DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0), 0) << Transcripcio();
    EXPECT_EQ(LlegeixFitxer(Local()), "lluny");
    EXPECT_GE(DataLocal(), ara - 60);
    EXPECT_LE(DataLocal(), ara + 60);
    EXPECT_EQ(DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, DESCARREGA_SI_MES_NOU), 0) << Transcripcio();
    EXPECT_EQ(LlegeixFitxer(Local()), "hone");
    EXPECT_EQ(DataLocal(), ara + 3 * 3600);
}

// A body is held to the caller's size and time: past either the download
// ends, says so, and the earlier file stays; the server is not read to its end.
TEST_F(ProvaWebHostil, ABodyPastItsLimitsEndsTheDownload)
{
    {
        SCOPED_TRACE("size");
        EscriuVell();
        ServidorHostil s;
        ASSERT_TRUE(s.Inicia({{"HTTP/1.1 200 OK\r\n\r\n", uint64_t{32} << 20}}));
        const auto inici = std::chrono::steady_clock::now();
        EXPECT_EQ(DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0, LimitsDescarrega{1 << 20, 60}), 4);
        EXPECT_LT(std::chrono::steady_clock::now() - inici, std::chrono::seconds(30));
        EXPECT_TRUE(Mostrat("passes the limit of 1048576 bytes")) << Transcripcio();
        EXPECT_LT(s.Enviats(), uint64_t{16} << 20);
        ComprovaVell();
    }
    {
        SCOPED_TRACE("declared size");
        EscriuVell();
        ServidorHostil s;
        ASSERT_TRUE(s.Inicia({{"HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n", 2000000}}));
        EXPECT_EQ(DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0, LimitsDescarrega{1 << 20, 60}), 4);
        EXPECT_TRUE(Mostrat("passes the limit of 1048576 bytes")) << Transcripcio();
        ComprovaVell();
    }
    {
        SCOPED_TRACE("time");
        EscriuVell();
        ServidorHostil s;
        // A byte every 100 ms for 8 s: never idle, never done in 2 s.
        ASSERT_TRUE(s.Inicia({{"HTTP/1.1 200 OK\r\n\r\n", 80, 1, std::chrono::milliseconds(100)}}));
        const auto inici = std::chrono::steady_clock::now();
        EXPECT_EQ(DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0, LimitsDescarrega{1 << 20, 2}), 4);
        EXPECT_LT(std::chrono::steady_clock::now() - inici, std::chrono::seconds(6));
        ComprovaVell();
    }
}

// A length that is no 63-bit number is refused, not taken as the largest one.
TEST_F(ProvaWebHostil, AContentLengthPast63BitsIsRefused)
{
    EscriuVell();
    ServidorHostil s;
    ASSERT_TRUE(s.Inicia({{"HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\nabc"}}));
    ControlEsperaDescarrega control;
    control.TempsEspera = 30000;
    EXPECT_NE(DescarregaURL(fitxer_, nullptr, s.URL(), 0, &control, 0), 0);
    EXPECT_NE(control.Total, INT32_MAX);
    EXPECT_TRUE(Mostrat("Content-Length")) << Transcripcio();
    ComprovaVell();
}

// Where the library refuses a setting, the older one stands in, or the
// download ends before any connection: a redirection to FTP is never followed.
TEST_F(ProvaWebHostil, ARefusedSettingNeverLoosensTheRequest)
{
    // The older bitmask options, by number: the headers mark them deprecated.
    const int bits = CURLOPTTYPE_LONG + 181, redir_bits = CURLOPTTYPE_LONG + 182;
    const std::vector<int> text = {CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR};
    const struct {
        const char* nom;
        std::vector<int> refusades;
        bool connecta;  // the request goes, with the older setting
    } casos[] = {
        {"text protocols", text, true},
        {"both protocol forms", {CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR, bits, redir_bits}, false},
        {"redirections", {CURLOPT_REDIR_PROTOCOLS_STR, redir_bits}, false},
        {"total time", {CURLOPT_TIMEOUT}, false},
        {"certificate check", {CURLOPT_SSL_VERIFYPEER}, false},
    };
    for (const auto& cas : casos) {
        SCOPED_TRACE(cas.nom);
        EscriuVell();
        fs::remove(Arrel() / "transcripcio.txt");
        ServidorHostil ftp;
        ASSERT_TRUE(ftp.Inicia({{"220 hola\r\n"}}));
        ServidorHostil s;
        ASSERT_TRUE(s.Inicia({{"HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1:" + std::to_string(ftp.Port()) +
                               "/f.txt\r\nContent-Length: 0\r\n\r\n"}}));
        SimulaOpcionsCurlRefusades(cas.refusades);
        EXPECT_NE(DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0), 0);
        SimulaOpcionsCurlRefusades({});
        EXPECT_EQ(s.Connexions(), cas.connecta ? 1 : 0);
        EXPECT_EQ(ftp.Connexions(), 0);
        if (!cas.connecta) {
            EXPECT_TRUE(Mostrat("text: InternetOpen:")) << Transcripcio();
        }
        ComprovaVell();
    }
}

// A program with no handler ended by SIGTERM while the body comes leaves
// nothing beside the local file, which stays as it was.
TEST_F(ProvaWebHostil, ADownloadEndedBySigtermLeavesNoTemporary)
{
    EscriuVell();
    ServidorHostil s;
    ASSERT_TRUE(s.Inicia({{"HTTP/1.1 200 OK\r\n\r\n", 200, 1, std::chrono::milliseconds(50)}}));
    const pid_t fill = fork();
    ASSERT_GE(fill, 0);
    if (fill == 0) {
        signal(SIGTERM, SIG_DFL);
        DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0);
        _exit(0);
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s.Enviats() < 20 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(s.Enviats(), 20u);
    kill(fill, SIGTERM);
    int estat = 0;
    ASSERT_EQ(waitpid(fill, &estat, 0), fill);
    EXPECT_TRUE(WIFSIGNALED(estat) && WTERMSIG(estat) == SIGTERM);
    ComprovaVell();
}

}  // namespace
