// The web client against a hostile server the test runs in a thread on
// 127.0.0.1: answers cut inside their headers, dates past year 9999, bodies
// without end, lengths past 63 bits, redirections to other services while
// the library refuses settings. Each server answers a bounded number of
// connections, waits a bounded time for each, and sends a bounded body.
#include <gtest/gtest.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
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
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comu/eines_prova.h"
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
    // The requests received so far, one after another.
    std::string Peticions()
    {
        std::lock_guard<std::mutex> b(mutex_);
        return peticions_;
    }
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
        {
            std::lock_guard<std::mutex> b(mutex_);
            peticions_ += peticio;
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
    std::mutex mutex_;
    std::string peticions_;
};

// The TLS server: Python's ssl on 127.0.0.1, with a certificate and its key,
// answering one connection with each answer in turn. An answer is given as
// "<end><version>:<hexadecimal bytes>": after the request and its body it
// sends the bytes, then ends the connection as <end> says: 't' the TCP
// connection closed without TLS's close_notify, as anyone on the path could;
// 'n' close_notify first (then the client's awaited); 'r' a TCP reset.
// <version> '2' holds TLS to 1.2, '3' lets it choose. It prints its port
// first; it gives up after 20 s without a connection, 10 s without a byte.
constexpr const char* GUIO_TLS = R"(
import binascii, socket, ssl, struct, sys
certificat, clau = sys.argv[1:3]
def context(versio):
    c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    c.load_cert_chain(certificat, clau)
    if versio == '2':
        c.maximum_version = ssl.TLSVersion.TLSv1_2
    return c
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen(4)
s.settimeout(20)
print(s.getsockname()[1], flush=True)
for r in sys.argv[3:]:
    fi, versio, resposta = r[0], r[1], binascii.unhexlify(r[3:])
    try:
        conn, _ = s.accept()
    except OSError:
        break
    conn.settimeout(10)
    t = None
    try:
        t = context(versio).wrap_socket(conn, server_side=True)
        dades = b''
        while b'\r\n\r\n' not in dades and len(dades) < 65536:
            b = t.recv(4096)
            if not b:
                break
            dades += b
        capcaleres, _, cos = dades.partition(b'\r\n\r\n')
        llargada = 0
        for linia in capcaleres.split(b'\r\n')[1:]:
            nom, _, valor = linia.partition(b':')
            if nom.strip().lower() == b'content-length':
                llargada = int(valor)
        while len(cos) < llargada:
            b = t.recv(4096)
            if not b:
                break
            cos += b
        t.sendall(resposta)
        if fi == 'n':
            t.unwrap()
        elif fi == 'r':
            t.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
    except (OSError, ssl.SSLError, ValueError):
        pass
    finally:
        if t is not None:
            t.close()
        conn.close()
)";

std::string Hex(const std::string& bytes)
{
    static const char* const xifres = "0123456789abcdef";
    std::string h;
    for (const unsigned char c : bytes) {
        h += xifres[c >> 4];
        h += xifres[c & 15];
    }
    return h;
}

// How the TLS server ends a connection after its answer.
enum class FiTLS : char {
    SenseCloseNotify = 't',
    AmbCloseNotify = 'n',
    Reinici = 'r',  // a TCP reset
};
struct RespostaTLS {
    RespostaTLS(std::string t, FiTLS f = FiTLS::SenseCloseNotify, bool v12 = false)
        : text(std::move(t)), fi(f), tls12(v12)
    {
    }
    std::string text;
    FiTLS fi;
    bool tls12;  // TLS 1.2 at most
};

// Killed at the end.
class ServidorTLS {
public:
    // The reason it did not start, "" when it runs.
    std::string Inicia(const std::string& certificat, const std::string& clau,
                       const std::vector<RespostaTLS>& respostes)
    {
        if (!TeEina(PYTHON_SISTEMA))
            return std::string(PYTHON_SISTEMA) + " is missing";
        std::vector<std::string> args{PYTHON_SISTEMA, "-I", "-c", GUIO_TLS, certificat, clau};
        for (const RespostaTLS& r : respostes)
            args.push_back(std::string{static_cast<char>(r.fi), r.tls12 ? '2' : '3', ':'} + Hex(r.text));
        return ArrencaServidorAmbPort(std::move(args), pid_, port_, false);
    }
    ~ServidorTLS()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::string URL(const std::string& cami = "/f") const { return "https://127.0.0.1:" + std::to_string(port_) + cami; }
    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// The test's certificate for 127.0.0.1 and its key (self-signed: its own CA).
std::string CertificatProva() { return std::string(VX_DADES_DIR) + "/imatges/dades/https/certificat.pem"; }
std::string ClauProva() { return std::string(VX_DADES_DIR) + "/imatges/dades/https/clau.pem"; }

// What a child in a private mount namespace gives back when the machine
// allows none.
constexpr int SENSE_ESPAI_PRIVAT = 77;

// Runs `fes` in a child process with a mount namespace of its own, after
// `munta` (in the child, in that namespace) has made its mounts: the child's
// exit code; SENSE_ESPAI_PRIVAT when the machine gives no such namespace;
// -1 when the child passed `limit` (it is killed).
int ExecutaEnEspaiPrivat(const std::function<bool()>& munta, const std::function<int()>& fes,
                         std::chrono::seconds limit)
{
    const pid_t fill = fork();
    if (fill < 0)
        return -2;
    if (fill == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(SENSE_ESPAI_PRIVAT);
        if (!munta())
            _exit(SENSE_ESPAI_PRIVAT);
        _exit(fes());
    }
    const auto fi = std::chrono::steady_clock::now() + limit;
    int estat = 0;
    while (waitpid(fill, &estat, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > fi) {
            kill(fill, SIGKILL);
            waitpid(fill, &estat, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(estat) ? WEXITSTATUS(estat) : -3;
}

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

// Over https, a body whose end only the connection's close marks (no length,
// not chunked) and no close_notify came before the close is a cut answer: an
// attacker on the path ends it where it likes. It is refused and the good
// file stays; a body whose end its length or its last chunk marks is taken
// whole.
TEST_F(ProvaWebHostil, AnHttpsBodyThatOnlyTheCloseEndsIsRefused)
{
    const struct {
        const char* nom;
        std::string resposta;
        const char* desat;  // what the file then holds; null: refused
    } casos[] = {
        {"no length, cut", "HTTP/1.1 200 OK\r\n\r\nPARTIAL", nullptr},
        {"HTTP/1.0, no length", "HTTP/1.0 200 OK\r\nConnection: close\r\n\r\nPARTIAL", nullptr},
        {"length cut short", "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\nPARTIAL", nullptr},
        {"chunked, cut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\nPARTIAL\r\n", nullptr},
        {"length, whole", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nWHOLE", "WHOLE"},
        {"chunked, whole", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nWHOLE\r\n0\r\n\r\n",
         "WHOLE"},
    };
    for (const auto& cas : casos) {
        SCOPED_TRACE(cas.nom);
        EscriuSistemaIni("[Unitats]\nC=drive_c\nZ=/\n[Internet]\nConnectat=1\nCertificatsCA=" + CertificatProva() +
                         "\n");
        EscriuVell();
        ServidorTLS s;
        const std::string motiu = s.Inicia(CertificatProva(), ClauProva(), {cas.resposta});
        REQUEREIX(motiu.empty(), motiu);
        const int r = DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0);
        if (cas.desat) {
            EXPECT_EQ(r, 0) << Transcripcio();
            EXPECT_EQ(LlegeixFitxer(Local()), cas.desat);
        } else {
            EXPECT_NE(r, 0);
            ComprovaVell();
        }
    }
}

// A body that only the close ends is whole over https when the server's
// close_notify came before the close: a CGI program's answer to a POST
// (HTTP/1.0, which has no chunks) and a download alike, over TLS 1.3 and
// 1.2. A reset, a body shorter than its length, or a close_notify on the
// connection of a redirection before the answer proves nothing.
TEST_F(ProvaWebHostil, AnHttpsBodyEndedByACleanCloseIsTaken)
{
    EscriuFitxer("drive_c/cos.txt", "dades=1");
    const auto avis = FiTLS::AmbCloseNotify;
    const struct {
        const char* nom;
        bool post;
        std::vector<RespostaTLS> respostes;
        const char* desat;  // what the file then holds; null: refused
        bool sense_avisos = false;  // the library refuses the TLS callback
    } casos[] = {
        {"GET, close_notify", false, {{"HTTP/1.1 200 OK\r\n\r\nWHOLE", avis}}, "WHOLE"},
        {"GET, HTTP/1.0, TLS 1.2, close_notify",
         false,
         {{"HTTP/1.0 200 OK\r\nConnection: close\r\n\r\nWHOLE", avis, true}},
         "WHOLE"},
        {"POST, close_notify", true, {{"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nANSWER", avis}}, "ANSWER"},
        {"POST, no close_notify", true, {{"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nANSWER"}}, nullptr},
        {"GET, a reset", false, {{"HTTP/1.1 200 OK\r\n\r\nPARTIAL", FiTLS::Reinici}}, nullptr},
        {"GET, TLS 1.2, no close_notify", false, {{"HTTP/1.1 200 OK\r\n\r\nPARTIAL", FiTLS::SenseCloseNotify, true}},
         nullptr},
        {"GET, length cut short, close_notify",
         false,
         {{"HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\nPARTIAL", avis}},
         nullptr},
        {"GET, close_notify of a redirection only",
         false,
         {{"HTTP/1.1 302 Found\r\nLocation: /g\r\n\r\nmoved", avis}, {"HTTP/1.1 200 OK\r\n\r\nPARTIAL"}},
         nullptr},
        // A library that takes no TLS callback (another TLS library) gives
        // no proof of the close.
        {"GET, close_notify unseen", false, {{"HTTP/1.1 200 OK\r\n\r\nWHOLE", avis}}, nullptr, true},
    };
    for (const auto& cas : casos) {
        SCOPED_TRACE(cas.nom);
        SimulaOpcionsCurlRefusades(cas.sense_avisos ? std::vector<int>{CURLOPT_SSL_CTX_FUNCTION} : std::vector<int>{});
        EscriuSistemaIni("[Unitats]\nC=drive_c\nZ=/\n[Internet]\nConnectat=1\nCertificatsCA=" + CertificatProva() +
                         "\n");
        EscriuVell();
        fs::remove(Arrel() / "transcripcio.txt");
        ServidorTLS s;
        const std::string motiu = s.Inicia(CertificatProva(), ClauProva(), cas.respostes);
        REQUEREIX(motiu.empty(), motiu);
        const int r = cas.post ? EnviaPOST(fitxer_, nullptr, "127.0.0.1", static_cast<uint16_t>(s.Port()), "/cgi",
                                           "", "", "", "c:\\cos.txt", INTERNET_FLAG_SECURE, nullptr, 0)
                               : DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0, LimitsDescarrega{1 << 20, 30});
        if (cas.desat) {
            EXPECT_EQ(r, 0) << Transcripcio();
            EXPECT_EQ(LlegeixFitxer(Local()), cas.desat);
        } else {
            EXPECT_NE(r, 0);
            ComprovaVell();
        }
    }
}

// "https:/host" (one slash) is https to libcurl: the request goes over TLS,
// and so must every redirection; a 302 to plain http is not followed.
TEST_F(ProvaWebHostil, AnHttpsUrlWithOneSlashIsHeldToHttps)
{
    ServidorHostil clar;
    ASSERT_TRUE(clar.Inicia({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nplain"}}));
    for (const char* esquema : {"https:/", "HTTPS:/"}) {
        SCOPED_TRACE(esquema);
        EscriuSistemaIni("[Unitats]\nC=drive_c\nZ=/\n[Internet]\nConnectat=1\nCertificatsCA=" + CertificatProva() +
                         "\n");
        EscriuVell();
        ServidorTLS s;
        const std::string motiu =
            s.Inicia(CertificatProva(), ClauProva(),
                     {"HTTP/1.1 302 Found\r\nLocation: " + clar.URL() + "\r\nContent-Length: 0\r\n\r\n"});
        REQUEREIX(motiu.empty(), motiu);
        const std::string url = std::string(esquema) + "127.0.0.1:" + std::to_string(s.Port()) + "/f";
        EXPECT_EQ(EsquemaURL(url), "https");
        EXPECT_NE(DescarregaURL(fitxer_, nullptr, url, 0, nullptr, 0, LimitsDescarrega{1 << 20, 20}), 0);
        EXPECT_EQ(clar.Connexions(), 0);
        ComprovaVell();
    }
    // And a URL it reads as https passes the https-only rule.
    EXPECT_EQ(EsquemaURL("http:/127.0.0.1/f"), "http");
    EXPECT_EQ(EsquemaURL("127.0.0.1/f"), "http");
    EXPECT_EQ(EsquemaURL("file:///etc/passwd"), "file");
}

// The status is the first line's: a header line that looks like a status
// line does not start a new answer (it is no name and colon, so the answer
// is not well-formed).
TEST_F(ProvaWebHostil, AStatusComesFromTheFirstLineOnly)
{
    EscriuVell();
    ServidorHostil s;
    ASSERT_TRUE(s.Inicia({{"HTTP/1.1 404 Not Found\r\nHTTP/1.1 200 OK: x\r\nContent-Length: 5\r\n\r\nerror"}}));
    EXPECT_EQ(DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0), 2);
    EXPECT_TRUE(Mostrat("not well-formed: HTTP/1.1 200 OK: x")) << Transcripcio();
    ComprovaVell();
}

// Only identity is asked for, and only identity taken: a compressed body
// would be saved compressed.
TEST_F(ProvaWebHostil, AContentCodingNotAskedForIsRefused)
{
    const std::string gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00", 20);
    for (const char* codificacio : {"gzip", "br", "identity, gzip"}) {
        SCOPED_TRACE(codificacio);
        EscriuVell();
        fs::remove(Arrel() / "transcripcio.txt");
        ServidorHostil s;
        ASSERT_TRUE(s.Inicia({{"HTTP/1.1 200 OK\r\nContent-Encoding: " + std::string(codificacio) +
                               "\r\nContent-Length: 20\r\n\r\n" + gzip}}));
        EXPECT_NE(DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0), 0);
        EXPECT_TRUE(Mostrat("Content-Encoding")) << Transcripcio();
        EXPECT_NE(s.Peticions().find("Accept-Encoding: identity\r\n"), std::string::npos) << s.Peticions();
        ComprovaVell();
    }
    ServidorHostil s;
    ASSERT_TRUE(s.Inicia({{"HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nContent-Length: 5\r\n\r\nplain"}}));
    EXPECT_EQ(DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0), 0) << Transcripcio();
    EXPECT_EQ(LlegeixFitxer(Local()), "plain");
}

// What ends a body, and which headers an answer has, are read as HTTP reads
// them, or the answer is refused and the good file stays: two lengths (the
// library takes the last), a transfer coding other than chunked alone (none
// other was asked for; one not ending in chunked leaves the end to the
// close), a name with a blank before its colon or a folded line (a coding
// the library does not see). One length repeated, or Chunked in capitals,
// is taken.
TEST_F(ProvaWebHostil, AnswersWithAmbiguousHeadersAreRefused)
{
    const std::string gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00", 20);
    const struct {
        const char* nom;
        std::string resposta;
        const char* desat;   // what the file then holds; null: refused
        const char* motiu;   // what the refusal says
    } casos[] = {
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 5\r\n\r\n0123456789", nullptr,
         "Content-Length given twice, with different values: 10, 5"},
        {"a list of two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5, 10\r\n\r\n0123456789", nullptr,
         "Content-Length"},
        {"xchunked, closed after the headers", "HTTP/1.1 200 OK\r\nTransfer-Encoding: xchunked\r\n\r\n", nullptr,
         "Transfer-Encoding not understood: xchunked"},
        {"gzip before chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n14\r\n" + gzip + "\r\n0\r\n\r\n", nullptr,
         "Transfer-Encoding not understood: gzip, chunked"},
        {"chunked twice",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n"
         "f\r\n5\r\nWHOLE\r\n0\r\n\r\n\r\n0\r\n\r\n",
         nullptr, "Transfer-Encoding not understood: chunked, chunked"},
        {"a blank before the colon", "HTTP/1.1 200 OK\r\nContent-Encoding : gzip\r\nContent-Length: 20\r\n\r\n" + gzip,
         nullptr, "not well-formed: Content-Encoding : gzip"},
        {"a folded line", "HTTP/1.1 200 OK\r\nContent-Encoding:\r\n gzip\r\nContent-Length: 20\r\n\r\n" + gzip,
         nullptr, "not well-formed:  gzip"},
        {"one length twice", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nWHOLE", "WHOLE", ""},
        {"a list of one length", "HTTP/1.1 200 OK\r\nContent-Length: 5, 5\r\n\r\nWHOLE", "WHOLE", ""},
        {"Chunked in capitals", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5\r\nWHOLE\r\n0\r\n\r\n", "WHOLE",
         ""},
    };
    for (const auto& cas : casos) {
        SCOPED_TRACE(cas.nom);
        EscriuVell();
        fs::remove(Arrel() / "transcripcio.txt");
        ServidorHostil s;
        ASSERT_TRUE(s.Inicia({{cas.resposta}}));
        const int r = DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0, LimitsDescarrega{1 << 20, 30});
        if (cas.desat) {
            EXPECT_EQ(r, 0) << Transcripcio();
            EXPECT_EQ(LlegeixFitxer(Local()), cas.desat);
        } else {
            EXPECT_NE(r, 0);
            EXPECT_TRUE(Mostrat(cas.motiu)) << Transcripcio();
            ComprovaVell();
        }
    }
}

// A body trickled, never idle, is stopped by the low-speed limit long before
// the limit of the whole transfer, and the good file stays.
TEST_F(ProvaWebHostil, ATrickledBodyIsStopped)
{
    EscriuVell();
    ServidorHostil s;
    // A byte every 100 ms for 30 s: 10 bytes a second, never silent.
    ASSERT_TRUE(s.Inicia({{"HTTP/1.1 200 OK\r\nContent-Length: 300\r\n\r\n", 300, 1, std::chrono::milliseconds(100)}}));
    const auto inici = std::chrono::steady_clock::now();
    EXPECT_EQ(DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0, LimitsDescarrega{1 << 20, 60, 1024, 2}), 4);
    EXPECT_LT(std::chrono::steady_clock::now() - inici, std::chrono::seconds(20));
    EXPECT_LT(s.Enviats(), 200u);
    ComprovaVell();
}

// A Last-Modified more than a day past the present is no date: the file keeps
// the time it was written, and a newer copy is still taken afterwards.
TEST_F(ProvaWebHostil, ADateFarInTheFutureIsIgnored)
{
    const std::time_t ara = std::time(nullptr);
    const std::string nou = FormataTempsInternet(ara + 3 * 3600);
    ServidorHostil s;
    ASSERT_TRUE(s.Inicia({{"HTTP/1.1 200 OK\r\nLast-Modified: Fri, 01 Jan 2100 00:00:00 GMT\r\n"
                           "Content-Length: 5\r\n\r\nfutur"},
                          {"HTTP/1.1 200 OK\r\nLast-Modified: " + nou + "\r\nContent-Length: 6\r\n\r\nhonest"}}));
    EscriuVell();
    EXPECT_EQ(DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0), 0) << Transcripcio();
    EXPECT_EQ(LlegeixFitxer(Local()), "futur");
    EXPECT_GE(DataLocal(), ara - 60);
    EXPECT_LE(DataLocal(), ara + 60);
    EXPECT_EQ(DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, DESCARREGA_SI_MES_NOU), 0) << Transcripcio();
    EXPECT_EQ(LlegeixFitxer(Local()), "honest");
    EXPECT_EQ(DataLocal(), ara + 3 * 3600);
}

// [Internet] CertificatsCA= stands in place of the system's trust: a server
// certified only by a CA of the system's folder (/etc/ssl/certs, given a CA
// of the test's in a private mount namespace) is refused. With that CA as
// the file it is accepted, which shows the server itself is sound.
TEST_F(ProvaWebHostil, TheCaFileReplacesTheSystemsTrust)
{
    REQUEREIX_EINA("openssl");
    const fs::path d = Arrel() / "ca";
    fs::create_directories(d / "sistema");
    const std::string ca = (d / "ca.pem").string(), ca_clau = (d / "ca.key").string();
    const std::string srv = (d / "srv.pem").string(), srv_clau = (d / "srv.key").string();
    EscriuFitxer(fs::relative(d / "ext.cnf", Arrel()), "subjectAltName=IP:127.0.0.1\n");
    ASSERT_TRUE(Executa({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-keyout", ca_clau, "-out", ca, "-days", "2", "-subj", "/CN=Sistema de prova"}));
    ASSERT_TRUE(Executa({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                         "-keyout", srv_clau, "-out", (d / "srv.csr").string(), "-subj", "/CN=127.0.0.1"}));
    ASSERT_TRUE(Executa({"openssl", "x509", "-req", "-in", (d / "srv.csr").string(), "-CA", ca, "-CAkey", ca_clau,
                         "-CAcreateserial", "-out", srv, "-days", "2", "-extfile", (d / "ext.cnf").string()}));
    const std::optional<std::string> hash = Executa({"openssl", "x509", "-hash", "-noout", "-in", ca});
    ASSERT_TRUE(hash && hash->size() >= 8);
    fs::copy_file(ca, d / "sistema" / (hash->substr(0, 8) + ".0"));
    fs::copy_file(ca, d / "sistema" / "ca-certificates.crt");

    ServidorTLS s;
    const std::string resposta = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nWHOLE";
    const std::string motiu = s.Inicia(srv, srv_clau, {resposta, resposta});
    REQUEREIX(motiu.empty(), motiu);

    // The test's own CA named: the server is trusted.
    EscriuSistemaIni("[Unitats]\nC=drive_c\nZ=/\n[Internet]\nConnectat=1\nCertificatsCA=" + ca + "\n");
    EscriuVell();
    EXPECT_EQ(DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0), 0) << Transcripcio();
    EXPECT_EQ(LlegeixFitxer(Local()), "WHOLE");

    // Another CA named, the test's one in the system's folder: refused.
    EscriuSistemaIni("[Unitats]\nC=drive_c\nZ=/\n[Internet]\nConnectat=1\nCertificatsCA=" + CertificatProva() + "\n");
    EscriuVell();
    const std::string sistema = (d / "sistema").string();
    const int r = ExecutaEnEspaiPrivat(
        [&] { return mount(sistema.c_str(), "/etc/ssl/certs", nullptr, MS_BIND, nullptr) == 0; },
        [&] { return DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0); }, std::chrono::seconds(60));
    REQUEREIX_MAQUINA(r != SENSE_ESPAI_PRIVAT, "[the machine cannot give it] no private mount namespace");
    EXPECT_NE(r, 0) << Transcripcio();
    EXPECT_NE(r, -1) << "the child did not end";
    ComprovaVell();
}

// A CA file another user can write (or owns) is no trust of this user's: the
// request is refused before any connection, and the good file stays.
TEST_F(ProvaWebHostil, ACaFileAnotherUserCanWriteIsRefused)
{
    REQUEREIX(geteuid() == 0, "needs root to give a file to another user");
    const passwd* ningu = getpwnam("nobody");
    REQUEREIX(ningu, "no user nobody");
    const fs::path carpeta = Arrel() / "cas";
    fs::create_directories(carpeta);
    const fs::path ca = carpeta / "ca.pem";
    const struct {
        const char* nom;
        std::function<void()> fes;
    } casos[] = {
        {"others can write it", [&] { fs::permissions(ca, fs::perms(0666)); }},
        // A group with a member other than the owner (nobody's own group).
        {"its group can write it", [&] {
             fs::permissions(ca, fs::perms(0664));
             ASSERT_EQ(chown(ca.c_str(), static_cast<uid_t>(-1), ningu->pw_gid), 0);
         }},
        {"another user owns it", [&] { ASSERT_EQ(chown(ca.c_str(), ningu->pw_uid, ningu->pw_gid), 0); }},
        {"a folder others can write", [&] { fs::permissions(carpeta, fs::perms(0777)); }},
    };
    for (const auto& cas : casos) {
        SCOPED_TRACE(cas.nom);
        fs::remove(ca);
        fs::copy_file(CertificatProva(), ca);
        fs::permissions(ca, fs::perms(0644));
        fs::permissions(carpeta, fs::perms(0755));
        cas.fes();
        EscriuSistemaIni("[Unitats]\nC=drive_c\nZ=/\n[Internet]\nConnectat=1\nCertificatsCA=" + ca.string() + "\n");
        EscriuVell();
        fs::remove(Arrel() / "transcripcio.txt");
        ServidorHostil s;
        ASSERT_TRUE(s.Inicia({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nWHOLE"}}));
        EXPECT_NE(DescarregaURL(fitxer_, nullptr, s.URL(), 0, nullptr, 0), 0);
        EXPECT_EQ(s.Connexions(), 0);
        EXPECT_TRUE(Mostrat("CertificatsCA")) << Transcripcio();
        EXPECT_TRUE(Mostrat("another user may write")) << Transcripcio();
        fs::permissions(carpeta, fs::perms(0755));
        ComprovaVell();
    }
}

// A resolver that never answers holds the call no longer than its limits: the
// library gives up at its time and does not then wait for its resolver. The
// resolver (in a private mount namespace) is a name server on loopback that
// reads and never answers, asked once with 30 s to wait.
TEST_F(ProvaWebHostil, AResolverThatNeverAnswersIsBounded)
{
    const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    a.sin_addr.s_addr = htonl(0x7f090a0b);  // 127.9.10.11
    const bool escolta = udp >= 0 && bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    REQUEREIX(escolta, "cannot listen on 127.9.10.11:53 (needs root)");
    const fs::path resolv = Arrel() / "resolv.conf";
    EscriuFitxer("resolv.conf", "nameserver 127.9.10.11\noptions timeout:30 attempts:1\n");
    const auto inici = std::chrono::steady_clock::now();
    const int r = ExecutaEnEspaiPrivat(
        [&] { return mount(resolv.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0; },
        [&] {
            for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
                unsetenv(v);
            return DescarregaURL(fitxer_, nullptr, "http://vx-sense-resposta.test/f", 0, nullptr, 0,
                                 LimitsDescarrega{1 << 20, 2});
        },
        std::chrono::seconds(60));
    const auto durada = std::chrono::steady_clock::now() - inici;
    close(udp);
    REQUEREIX_MAQUINA(r != SENSE_ESPAI_PRIVAT, "[the machine cannot give it] no private mount namespace");
    EXPECT_NE(r, 0);
    EXPECT_NE(r, -1) << "the child did not end";
    EXPECT_LT(durada, std::chrono::seconds(20));
}

}  // namespace
