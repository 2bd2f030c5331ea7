// The web client against servers the test starts on 127.0.0.1: Python's
// http.server (tests/general/dades/web/servidor_http.py) and pyftpdlib
// (servidor_ftp.py), run with the system Python as child processes and killed
// at the end.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/aleatori.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/web.h"
#include "plataforma/guio.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

namespace {

// A server script run as a child process: it prints its port on its first
// line. Killed when the object goes.
class Servidor {
public:
    // The reason it did not start, "" when it runs.
    std::string Inicia(const std::string& guio, const std::vector<std::string>& arguments)
    {
        if (!TeEina(PYTHON_SISTEMA))
            return std::string(PYTHON_SISTEMA) + " is missing";
        const std::string cami = std::string(VX_DADES_DIR) + "/general/dades/web/" + guio;
        // -I runs Python isolated: variables such as PYTHONPATH and the user's own site-packages
        // do not affect the server.
        std::vector<std::string> args{PYTHON_SISTEMA, "-I", cami};
        args.insert(args.end(), arguments.begin(), arguments.end());
        return ArrencaServidorAmbPort(std::move(args), pid_, port_);
    }
    ~Servidor()
    {
        // Without a started child pid_ is -1, and kill(-1, ...) would signal every process this
        // user may signal. waitpid collects the killed child, so that no zombie stays for the rest
        // of the run.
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

// Skips (or fails under CI) when the server cannot run here.
#define INICIA_SERVIDOR(servidor, ...)                            \
    do {                                                          \
        const std::string motiu = (servidor).Inicia(__VA_ARGS__); \
        REQUEREIX(motiu.empty(), motiu);                          \
    } while (0)

// A port of 127.0.0.1 that nobody listens on.
int PortLliure()
{
    // Binding to port 0 (adreca is zeroed) makes the kernel pick a free port, and getsockname
    // tells which one. listen is never called, so connections to it are refused; a failed bind or
    // getsockname gives 0.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adreca{};
    adreca.sin_family = AF_INET;
    adreca.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t mida = sizeof adreca;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&adreca), sizeof adreca) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&adreca), &mida) == 0)
        port = ntohs(adreca.sin_port);
    close(s);
    return port;
}

constexpr std::time_t DATA_SERVIDOR = 1600000000;  // 2020-09-13 12:26:40 UTC

// Fixture with an emulated drive C:, the internet set as connected, English messages and a running
// HTTP server. The tests name files the program's way, as c:\baixades\f.txt, and check them
// through Local(), the same file seen from Linux. Messages go to a transcript file under Arrel();
// when it does not exist, nothing was shown.
class ProvaWeb : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        // Loopback only, never through a proxy the environment may name.
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
        // C=drive_c maps C: to the folder made on the next line. Connectat is what
        // EstaConnectatInternet goes by; some tests rewrite this file to switch it off.
        EscriuSistemaIni("[Unitats]\nC=drive_c\nZ=/\n[Internet]\nConnectat=1\n");
        fs::create_directories(Arrel() / "drive_c" / "baixades");
        UsaTranscripcio();
        ReiniciaWeb();
        ReiniciaAleatori();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris()) + "\\prova_web.exe", SENSE_STB_PRIVAT), 0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        // Last, since it may end SetUp early when the server cannot run; TearDown then finds the
        // rest in place.
        INICIA_SERVIDOR(http_, "servidor_http.py", {});
    }
    // The server outlives this function: http_ is a member, so it is killed when the fixture
    // object is destroyed.
    void TearDown() override
    {
        ReiniciaWeb();
        SistemaProva::TearDown();
    }

    std::string URL(const std::string& cami) const
    {
        return "http://127.0.0.1:" + std::to_string(http_.Port()) + cami;
    }
    static std::string URLData(std::time_t data, const std::string& text)
    {
        // The server sends the number as Last-Modified and the rest as the body:
        // /data/1600000000/hola gives "hola" dated 13 September 2020.
        return "/data/" + std::to_string(data) + "/" + text;
    }
    fs::path Local(const char* nom = "f.txt") const { return Arrel() / "drive_c" / "baixades" / nom; }
    void EscriuLocal(const std::string& contingut, std::time_t data, const char* nom = "f.txt") const
    {
        // The unnamed stream is closed at the end of this statement. It has to be, because a write
        // after utime would replace the date just set.
        std::ofstream(Local(nom), std::ios::binary) << contingut;
        utimbuf t{data, data};
        utime(Local(nom).c_str(), &t);
    }
    std::time_t DataLocal(const char* nom = "f.txt") const
    {
        struct stat st {};
        return stat(Local(nom).c_str(), &st) == 0 ? st.st_mtime : -1;
    }
    // Only the files the test made lie in the downloads folder: nothing was
    // left beside them.
    std::vector<std::string> Baixades() const
    {
        std::vector<std::string> noms;
        for (const auto& e : fs::directory_iterator(Arrel() / "drive_c" / "baixades"))
            noms.push_back(e.path().filename().string());
        // directory_iterator promises no order; sorted names can be compared with a list.
        std::sort(noms.begin(), noms.end());
        return noms;
    }
    bool Mostrat(const std::string& text) const { return Transcripcio().find(text) != std::string::npos; }

    const std::string fitxer_ = "c:\\baixades\\f.txt";
    Servidor http_;
};

TEST_F(ProvaWeb, GetWritesTheFileWithTheServersDate)
{
    std::string capcaleres;
    EXPECT_EQ(DescarregaURL(fitxer_, &capcaleres, URL(URLData(DATA_SERVIDOR, "hola")), 0, nullptr, 0), 0);
    EXPECT_EQ(LlegeixFitxer(Local()), "hola");
    EXPECT_EQ(DataLocal(), DATA_SERVIDOR);
    // rfind at position 0 is a starts-with check. The status line and the closing blank line
    // belong to the headers given back.
    EXPECT_EQ(capcaleres.rfind("HTTP/1.", 0), 0u);
    EXPECT_NE(capcaleres.find("Last-Modified: Sun, 13 Sep 2020 12:26:40 GMT\r\n"), std::string::npos);
    EXPECT_EQ(capcaleres.substr(capcaleres.size() - 4), "\r\n\r\n");

    // A redirection is followed; its own headers are not given back.
    EXPECT_EQ(DescarregaURL(fitxer_, &capcaleres, URL("/redirigeix/1500000000/segon"), 0, nullptr, 0), 0);
    EXPECT_EQ(LlegeixFitxer(Local()), "segon");
    EXPECT_EQ(DataLocal(), 1500000000);
    EXPECT_EQ(capcaleres.find("302"), std::string::npos);

    // Without a date the file keeps the time it was written; without a local
    // file the body is read and dropped.
    EXPECT_EQ(DescarregaURL(fitxer_, nullptr, URL("/text/sense_data"), 0, nullptr, 0), 0);
    EXPECT_EQ(LlegeixFitxer(Local()), "sense_data");
    EXPECT_GT(DataLocal(), DATA_SERVIDOR);
    ControlEsperaDescarrega control;
    // In milliseconds, and ample here, so the control only serves to read the counts: "descartat"
    // is 9 bytes.
    control.TempsEspera = 10000;
    EXPECT_EQ(DescarregaURL("", nullptr, URL("/text/descartat"), 0, &control, 0), 0);
    EXPECT_EQ(control.Rebuts, 9);
    EXPECT_EQ(control.Total, 9);
    EXPECT_EQ(Baixades(), std::vector<std::string>{"f.txt"});
    EXPECT_FALSE(fs::exists(Arrel() / "transcripcio.txt"));
}

TEST_F(ProvaWeb, OnlyWhenNewerComparesWithAnHourOfTolerance)
{
    // Only a difference of exactly 3600 seconds is forgiven. It is no range: a file 1 second older
    // is fetched, and so is one 3601 seconds older.
    const struct {
        const char* descripcio;
        std::optional<std::time_t> local;  // none: no local file
        bool descarrega;
    } casos[] = {
        {"exactly one hour older", DATA_SERVIDOR - 3600, false},
        {"the same time", DATA_SERVIDOR, false},
        {"newer", DATA_SERVIDOR + 10, false},
        {"one hour and a second older", DATA_SERVIDOR - 3601, true},
        {"a second older", DATA_SERVIDOR - 1, true},
        {"missing", std::nullopt, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.descripcio);
        fs::remove(Local());
        if (c.local)
            EscriuLocal("vell", *c.local);
        EXPECT_EQ(DescarregaURL(fitxer_, nullptr, URL(URLData(DATA_SERVIDOR, "nou")), 0, nullptr,
                                DESCARREGA_SI_MES_NOU),
                  0);
        EXPECT_EQ(LlegeixFitxer(Local()), c.descarrega ? "nou" : "vell");
        // *c.local is read only for rows that keep the file, and these all have a date.
        EXPECT_EQ(DataLocal(), c.descarrega ? DATA_SERVIDOR : *c.local);
    }
}

TEST_F(ProvaWeb, FailuresKeepTheEarlierFile)
{
    const int port_lliure = PortLliure();
    // Result 2 stands for a request without a usable answer (404, no connection, a scheme that is
    // not served), 4 for a body that breaks off or, further down, a local file that cannot be
    // created.
    const struct {
        std::string url;
        int resultat;
        std::string missatge;
    } casos[] = {
        {URL("/no_hi_es"), 2, "text: Internet comunication error 404: Not Found"},
        {"http://127.0.0.1:" + std::to_string(port_lliure) + "/x", 2,
         "text: Cannot find the server or DNS error for URL http://127.0.0.1:" + std::to_string(port_lliure) + "/x"},
        {URL("/tallat"), 4, "text: InternetReadFile Error: "},
        {"file:///etc/passwd", 2, "text: Internet comunication error"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.url);
        // Each row needs its own transcript, or a message of an earlier row could satisfy Mostrat.
        fs::remove(Arrel() / "transcripcio.txt");
        EscriuLocal("vell", 1000000000);
        EXPECT_EQ(DescarregaURL(fitxer_, nullptr, c.url, 0, nullptr, 0), c.resultat);
        EXPECT_TRUE(Mostrat(c.missatge)) << Transcripcio();
        // Old content, old date and no second file in the folder: a download that breaks off must
        // not touch the target or leave a partial file beside it.
        EXPECT_EQ(LlegeixFitxer(Local()), "vell");
        EXPECT_EQ(DataLocal(), 1000000000);
        EXPECT_EQ(Baixades(), std::vector<std::string>{"f.txt"});
    }
    // A file that cannot be made.
    fs::remove(Arrel() / "transcripcio.txt");
    EXPECT_EQ(DescarregaURL("c:\\no_hi_es\\f.txt", nullptr, URL("/text/x"), 0, nullptr, 0), 4);
    EXPECT_TRUE(Mostrat("text: Cannot create c:\\no_hi_es\\f.txt file."));
}

TEST_F(ProvaWeb, TheTimeOutCancelsOrAsks)
{
    using namespace std::chrono;
    const auto inici = steady_clock::now();
    // Never ask: cancelled while reading, or while opening.
    EscriuLocal("vell", 1000000000);
    ControlEsperaDescarrega control;
    control.TempsEspera = 300;
    control.Flags = ESPERA_SENSE_PREGUNTAR;
    // Giving up while the body is read is 1, a cancellation; giving up while the address is still
    // being opened is 4, as the next call shows.
    EXPECT_EQ(DescarregaURL(fitxer_, nullptr, URL("/lent"), 0, &control, 0), 1);
    // The answer announces 1000 bytes, but only 10 arrive before the time-out.
    EXPECT_EQ(control.Total, 1000);
    EXPECT_EQ(control.Rebuts, 10);
    EXPECT_EQ(LlegeixFitxer(Local()), "vell");
    EXPECT_EQ(Baixades(), std::vector<std::string>{"f.txt"});
    EXPECT_EQ(DescarregaURL(fitxer_, nullptr, URL("/obertura_lenta"), 0, &control, 0), 4);
    // control still held 10 from the call before, so this also shows that the count starts again.
    EXPECT_EQ(control.Rebuts, 0);
    EXPECT_FALSE(fs::exists(Arrel() / "transcripcio.txt"));

    // The question box: Retry doubles the time-out, Cancel ends.
    UsaGuio("quadre IDRETRY Maximum download waiting time for this kind of files (0.300 seconds) has been reached.\n"
            "quadre IDCANCEL (0.600 seconds)\n");
    // A new control drops ESPERA_SENSE_PREGUNTAR; with it the scripted boxes would not be shown.
    control = ControlEsperaDescarrega{};
    control.TempsEspera = 300;
    EXPECT_EQ(DescarregaURL(fitxer_, nullptr, URL("/lent"), 0, &control, 0), 1);
    EXPECT_EQ(control.TempsEspera, 600u);
    EXPECT_TRUE(Mostrat("10 of 1000 total bytes have been downloaded at the moment."));
    // No mismatch with the script and, below, no entry left over: both expected boxes appeared.
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_EQ(DonaEntradesPendentsGuio(), 0);
    EXPECT_LT(steady_clock::now() - inici, seconds(8));
}

// The waiting dialog as a program that uses the service would supply it.
const char* const PLANTILLA = R"(plantilla DLG_DEFINIR_TEMPS_ESPERA
control 101 estatic multilinia
control 102 estatic
control 103 edit
control 105 casella
control 4 boto defecte
control 2 boto
)";

// A control with Plantilla and Procediment asks through a dialog in place of the plain question
// box. The first half runs without the template file, the second with it.
TEST_F(ProvaWeb, TheWaitingDialogSetsANewTimeOut)
{
    ControlEsperaDescarrega control;
    control.TempsEspera = 300;
    control.Plantilla = PLANTILLA_TEMPS_ESPERA;
    control.Procediment = GestionaDialegTempsEspera;
    control.Flags = ESPERA_OFERIR_PER_DEFECTE;

    // The program holds no such template: the dialog's default answer, the
    // doubled time-out, which here lets a paused download finish.
    control.TempsEspera = 100;
    EXPECT_EQ(DescarregaURL(fitxer_, nullptr, URL("/pausa"), 0, &control, 0), 0);
    EXPECT_EQ(LlegeixFitxer(Local()), "abcdef");
    // 100 doubles to 200, and a slow run may need another doubling, hence "at least" and not
    // "equal".
    EXPECT_GE(control.TempsEspera, 200u);
    EXPECT_EQ(control.Flags, ESPERA_OFERIR_PER_DEFECTE);
    EXPECT_EQ(DonaErrorsIU(), 0);

    // With the template: a longer time-out kept as the default, then Cancel.
    EscriuFitxer("dialegs/DLG_DEFINIR_TEMPS_ESPERA.dlg", PLANTILLA);
    // Set only now, because the first half depends on the template not being found.
    setenv("ORVALIS_DIALEGS", (Arrel() / "dialegs").c_str(), 1);
    // Each dialog offers twice the current time in seconds: 300 ms gives 0.600. Entering 0.9,
    // ticking box 105 and pressing 4 makes it 900 ms, so the next dialog offers 1.800, and
    // IDCANCEL ends the download.
    UsaGuio("dialeg 4 DLG_DEFINIR_TEMPS_ESPERA\n"
            "  estat 105 visible no-marcat\n"
            "  espera 103 0.600\n"
            "  espera 102 Maximum download time:\n"
            "  text 103 0.9\n"
            "  clic 105\n"
            "dialeg IDCANCEL DLG_DEFINIR_TEMPS_ESPERA\n"
            "  espera 103 1.800\n");
    // The first half left a complete file here. With it gone, the check at the end can show that a
    // cancelled download creates none.
    fs::remove(Local());
    control.TempsEspera = 300;
    EXPECT_EQ(DescarregaURL(fitxer_, nullptr, URL("/lent"), 0, &control, 0), 1);
    unsetenv("ORVALIS_DIALEGS");
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_EQ(DonaEntradesPendentsGuio(), 0);
    // The last accepted value; the 1.800 that was only offered is not stored.
    EXPECT_EQ(control.TempsEspera, 900u);
    EXPECT_EQ(control.Flags, ESPERA_OFERIR_PER_DEFECTE | ESPERA_TRIAT_PER_DEFECTE);
    EXPECT_TRUE(Mostrat("Maximum download waiting time for this kind of files (0.900 seconds) has been reached."));
    EXPECT_TRUE(Mostrat("10 of 1000 total bytes have been downloaded at the moment."));
    EXPECT_TRUE(
        Mostrat("Please indicate a higher maximum download waiting time to continue the download or cancel it."));
    EXPECT_TRUE(Mostrat("&Retry"));
    EXPECT_FALSE(fs::exists(Local()));
    EXPECT_TRUE(Baixades().empty());
}

// A refused entry shows a message box and keeps the dialog open, so the script answers box and
// dialog by turns until a value is accepted.
TEST_F(ProvaWeb, TheDialogChecksTheNewTimeOut)
{
    // The entry 0.3 equals the current 300 ms and is refused, so the new time has to be strictly
    // higher. "nan" is refused although C's number parsing accepts it.
    EscriuFitxer("dialegs/DLG_DEFINIR_TEMPS_ESPERA.dlg", PLANTILLA);
    setenv("ORVALIS_DIALEGS", (Arrel() / "dialegs").c_str(), 1);
    // The check box is not offered.
    UsaGuio("dialeg 4 DLG_DEFINIR_TEMPS_ESPERA\n"
            "  estat 105 amagat\n"
            "  text 103 \n"
            "quadre IDOK There are empty boxes\n"
            "dialeg 4\n"
            "  text 103 dos\n"
            "quadre IDOK There are boxes with non numerical values.\n"
            "dialeg 4\n"
            "  text 103 nan\n"
            "quadre IDOK There are boxes with non numerical values.\n"
            "dialeg 4\n"
            "  text 103 0.3\n"
            "quadre IDOK The new waiting time has to be higher than the initial waiting time.\n"
            "dialeg 4\n"
            "  text 103 -5\n"
            "quadre IDOK The new waiting time has to be higher than the initial waiting time.\n"
            "dialeg 4\n"
            "  text 103  0.45 \n"
            "dialeg IDCANCEL\n");
    // Flags stays without ESPERA_OFERIR_PER_DEFECTE, which is why the script finds check box 105
    // hidden.
    ControlEsperaDescarrega control;
    control.TempsEspera = 300;
    control.Plantilla = PLANTILLA_TEMPS_ESPERA;
    control.Procediment = GestionaDialegTempsEspera;
    EXPECT_EQ(DescarregaURL(fitxer_, nullptr, URL("/lent"), 0, &control, 0), 1);
    unsetenv("ORVALIS_DIALEGS");
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_EQ(DonaEntradesPendentsGuio(), 0);
    // The spaces around 0.45 are ignored; the dialog that follows is cancelled and leaves the 450
    // as it is.
    EXPECT_EQ(control.TempsEspera, 450u);
    EXPECT_EQ(control.Flags, 0u);
}

TEST_F(ProvaWeb, PostSendsTheFileAndKeepsTheAnswer)
{
    std::string cos = "a=1&b=2\n";
    // The explicit length of 10 keeps the leading zero byte, where a plain C string would end.
    // With the high bytes it shows that the body is sent as binary.
    cos += std::string("\0\xFF\x80 binari", 10);
    EscriuFitxer("drive_c/enviar.bin", cos);
    TitolMissatges = "Orvalis 5";
    std::string capcaleres;
    EXPECT_EQ(EnviaPOST("c:\\baixades\\resposta.txt", &capcaleres, "127.0.0.1", static_cast<uint16_t>(http_.Port()),
                        "eco", "", "", "X-Prova: u\r\n", "c:\\enviar.bin", 0, nullptr, 0),
              0);
    // The server echoes headers it received and then the body byte for byte. The User-Agent is
    // TitolMissatges; without a content type from the caller that line stays empty.
    EXPECT_EQ(LlegeixFitxer(Local("resposta.txt")),
              "User-Agent: Orvalis 5\nX-Prova: u\nContent-Type: \nVersio: HTTP/1.0\n" + cos);
    EXPECT_NE(capcaleres.find(" 200 "), std::string::npos);

    // The caller's content type, and an empty body.
    EXPECT_EQ(EnviaPOST("c:\\baixades\\resposta.txt", nullptr, "127.0.0.1", static_cast<uint16_t>(http_.Port()),
                        "/eco", "", "", "Content-Type: text/plain\r\nX-Prova: v", "", 0, nullptr, 0),
              0);
    // An empty file name sends an empty body, and the last extra header need not end in a line
    // break. "eco" and "/eco" reach the same object.
    EXPECT_EQ(LlegeixFitxer(Local("resposta.txt")),
              "User-Agent: Orvalis 5\nX-Prova: v\nContent-Type: text/plain\nVersio: HTTP/1.0\n");

    // A file to send that is missing, and an object the server lacks.
    EXPECT_EQ(EnviaPOST("", nullptr, "127.0.0.1", static_cast<uint16_t>(http_.Port()), "eco", "", "", "",
                        "c:\\no_hi_es.bin", 0, nullptr, 0),
              2);
    EXPECT_TRUE(Mostrat("text: Cannot open c:\\no_hi_es.bin file."));
    EXPECT_EQ(EnviaPOST("", nullptr, "127.0.0.1", static_cast<uint16_t>(http_.Port()), "altre", "", "", "", "", 0,
                        nullptr, 0),
              2);
    EXPECT_TRUE(Mostrat("text: Internet comunication error 404: Not Found"));
}

TEST_F(ProvaWeb, HttpDatesAreRfc1123)
{
    EscriuLocal("x", 784111777);
    EXPECT_EQ(DonaDataHTTP(fitxer_), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(DonaDataHTTP("c:\\baixades\\no_hi_es.txt"), "");
    const std::string ara = DonaDataHTTP("");
    // An ASSERT, because substr(26) throws on a text shorter than that. The date and time with
    // their trailing space take 26 characters and GMT makes 29.
    ASSERT_EQ(ara.size(), 29u);
    EXPECT_EQ(ara.substr(26), "GMT");
    EXPECT_TRUE(EstaConnectatInternet());
    // The changed setting is seen at the next question, without any reset.
    EscriuSistemaIni("[Unitats]\nC=drive_c\n[Internet]\nConnectat=0\n");
    EXPECT_FALSE(EstaConnectatInternet());
}

TEST_F(ProvaWeb, DownloadWithWaitingTimeTellsHowToGetTheFileByHand)
{
    // Both lines are built from the call's arguments: the page name, and the local path split into
    // f.txt and c:\baixades.
    const std::string manual =
        "text: You need to establish connection with the following network address: Pagina d'ajuda\n"
        "text: manually download the file f.txt and copy it to c:\\baixades directory.";
    // Not connected.
    EscriuSistemaIni("[Unitats]\nC=drive_c\n[Internet]\nConnectat=0\n");
    EXPECT_EQ(DescarregaFitxerAmbTempsEspera(nullptr, fitxer_, URL("/text/x"), "Pagina d'ajuda", nullptr, 0), 1);
    EXPECT_TRUE(Mostrat("text: Internet connection is not available.\n" + manual)) << Transcripcio();
    // An update check of an existing file says nothing.
    EscriuLocal("vell", 1000000000);
    fs::remove(Arrel() / "transcripcio.txt");
    // With DESCARREGA_ACTUALITZA and a file already there, being offline is no failure. The
    // transcript was removed so that its absence proves the silence.
    EXPECT_EQ(DescarregaFitxerAmbTempsEspera(nullptr, fitxer_, URL("/text/x"), "", nullptr, DESCARREGA_ACTUALITZA), 0);
    EXPECT_FALSE(fs::exists(Arrel() / "transcripcio.txt"));

    EscriuSistemaIni("[Unitats]\nC=drive_c\n[Internet]\nConnectat=1\n");
    // A failed download: the warning, then the way by hand; the earlier file stays.
    EscriuLocal("vell", 1000000000);
    // The 404 that DescarregaURL reports as 2 becomes 1 here.
    EXPECT_EQ(DescarregaFitxerAmbTempsEspera(nullptr, fitxer_, URL("/no_hi_es"), "Pagina d'ajuda", nullptr, 0), 1);
    EXPECT_TRUE(Mostrat("text: Internet comunication error 404: Not Found\n"));
    EXPECT_TRUE(Mostrat(manual));
    EXPECT_EQ(LlegeixFitxer(Local()), "vell");
    // A folder that cannot be written: message 68 and the address itself.
    fs::remove(Arrel() / "transcripcio.txt");
    EXPECT_EQ(DescarregaFitxerAmbTempsEspera(nullptr, "c:\\no_hi_es\\f.txt", URL("/text/x"), "", nullptr, 0), 1);
    EXPECT_TRUE(Mostrat("text: Cannot write on file c:\\no_hi_es\\f.txt\n"
                        "text: You need to establish connection with the following network address: " +
                        URL("/text/x")));

    // Asking first: No gives 1 (0 for an update check), Yes downloads.
    UsaGuio("quadre IDNO Do you want to download the needed files from the Orvalis server automatically? (f.txt)\n"
            "quadre IDYES (f.txt)\n");
    // The first script entry answers No, so the old file stays; the second call meets the Yes.
    EXPECT_EQ(DescarregaFitxerAmbTempsEspera(nullptr, fitxer_, URL("/text/nou"), "", nullptr, DESCARREGA_PREGUNTA), 1);
    EXPECT_EQ(LlegeixFitxer(Local()), "vell");
    EXPECT_EQ(DescarregaFitxerAmbTempsEspera(nullptr, fitxer_, URL("/text/nou"), "", nullptr, DESCARREGA_PREGUNTA), 0);
    EXPECT_EQ(LlegeixFitxer(Local()), "nou");
    EXPECT_EQ(DonaErrorsIU(), 0);
}

TEST_F(ProvaWeb, TheUpdateCheckRunsWhenTheDrawGivesZero)
{
    // The draws that the calls will make.
    ReiniciaAleatori();
    // crida is the number of the call that will get a 0. With draws 7, 31, 0 it would be 3: two
    // calls do nothing and the third asks the server. This holds only while each call makes one
    // draw below 50 and nothing else draws in between.
    int crida = 1;
    while (DonaAleatoriMenorQue(50) != 0)
        ++crida;
    ReiniciaAleatori();

    const std::string url = URL(URLData(DATA_SERVIDOR, "nou"));
    // A day older than the server's copy, so a call that really asks replaces it. One hour would
    // not do, being the forgiven difference.
    EscriuLocal("vell", DATA_SERVIDOR - 86400);
    for (int i = 1; i < crida; ++i) {
        EXPECT_EQ(DescarregaFitxerAmbTempsEspera(nullptr, fitxer_, url, "", nullptr, DESCARREGA_ACTUALITZA), 0);
        ASSERT_EQ(LlegeixFitxer(Local()), "vell") << "call " << i;
    }
    EXPECT_EQ(DescarregaFitxerAmbTempsEspera(nullptr, fitxer_, url, "", nullptr, DESCARREGA_ACTUALITZA), 0);
    EXPECT_EQ(LlegeixFitxer(Local()), "nou");
    EXPECT_EQ(DataLocal(), DATA_SERVIDOR);

    // A missing file is always fetched, and a read-only one never.
    fs::remove(Local());
    EXPECT_EQ(DescarregaFitxerAmbTempsEspera(nullptr, fitxer_, url, "", nullptr, DESCARREGA_ACTUALITZA), 0);
    EXPECT_EQ(LlegeixFitxer(Local()), "nou");
    EscriuLocal("vell", DATA_SERVIDOR - 86400);
    fs::permissions(Local(), fs::perms::owner_read);
    // Uses DESCARREGA_SI_MES_NOU and not the update check, so that a draw cannot be what leaves
    // the file alone.
    EXPECT_EQ(DescarregaFitxerAmbTempsEspera(nullptr, fitxer_, url, "", nullptr, DESCARREGA_SI_MES_NOU), 0);
    EXPECT_EQ(LlegeixFitxer(Local()), "vell");
    EXPECT_FALSE(fs::exists(Arrel() / "transcripcio.txt"));
}

// Adds an FTP server and a local tree to ProvaWeb. The tests upload from c:\base and look for the
// result directly in the server's folder on disk.
class ProvaFTP : public ProvaWeb {
protected:
    void SetUp() override
    {
        ProvaWeb::SetUp();
        // A skip or failure in the base SetUp only returns from that function, so it has to be
        // checked here before going on.
        if (IsSkipped() || HasFailure())
            return;
        arrel_ftp_ = Arrel() / "servidor_ftp";
        // pujades/a exists on the server and pujades/b does not; the failure test relies on the
        // missing one.
        fs::create_directories(arrel_ftp_ / "pujades" / "a");
        INICIA_SERVIDOR(ftp_, "servidor_ftp.py", {arrel_ftp_.string()});
        servidor_ = "127.0.0.1:" + std::to_string(ftp_.Port());
        EscriuFitxer("drive_c/base/a/u.txt", "primer\r\n");
        // Mixed line ends and a zero byte: a transfer that converted line ends would change this
        // file. The length 6 keeps the bytes after the zero.
        EscriuFitxer("drive_c/base/dos.bin", std::string("\0\x01\xFF\r\n\n", 6));
        EscriuFitxer("drive_c/base/b/tres.txt", "tercer");
    }
    fs::path arrel_ftp_;
    std::string servidor_;
    Servidor ftp_;
};

TEST_F(ProvaFTP, FilesGoUnderTheirRelativePaths)
{
    EXPECT_EQ(PujaFitxersFTP(servidor_, "usuari", "clau", "pujades", {"c:\\base\\a\\u.txt", "c:\\base\\dos.bin"},
                             "c:\\base"),
              0);
    EXPECT_EQ(LlegeixFitxer(arrel_ftp_ / "pujades" / "a" / "u.txt"), "primer\r\n");
    EXPECT_EQ(LlegeixFitxer(arrel_ftp_ / "pujades" / "dos.bin"), std::string("\0\x01\xFF\r\n\n", 6));
    // An absolute remote folder.
    EXPECT_EQ(PujaFitxersFTP(servidor_, "usuari", "clau", "/pujades/a", {"c:\\base\\dos.bin"}, "c:\\base"), 0);
    EXPECT_EQ(LlegeixFitxer(arrel_ftp_ / "pujades" / "a" / "dos.bin"), std::string("\0\x01\xFF\r\n\n", 6));
    EXPECT_FALSE(fs::exists(Arrel() / "transcripcio.txt"));
}

TEST_F(ProvaFTP, FailuresAreReportedWithTheServersReply)
{
    // Result 4 belongs to the steps before any transfer, a refused login or remote folder; 2 to a
    // single file, refused by the server or missing locally.
    const struct {
        const char* contrasenya;
        const char* carpeta;
        std::vector<std::string> fitxers;
        int resultat;
        const char* missatge;
    } casos[] = {
        {"dolenta", "pujades", {"c:\\base\\dos.bin"}, 4, "text: InternetConnect:\ntext: 530 "},
        {"clau", "no_hi_es", {"c:\\base\\dos.bin"}, 4, "text: FtpSetCurrentDirectory:\ntext: 550 "},
        // The remote subfolder b does not exist: the list stops there.
        {"clau", "pujades", {"c:\\base\\b\\tres.txt", "c:\\base\\dos.bin"}, 2, "text: FtpPutFile:\ntext: 550 "},
        {"clau", "pujades", {"c:\\base\\no_hi_es.txt"}, 2, "text: Cannot open c:\\base\\no_hi_es.txt file."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.missatge);
        fs::remove(Arrel() / "transcripcio.txt");
        EXPECT_EQ(PujaFitxersFTP(servidor_, "usuari", c.contrasenya, c.carpeta, c.fitxers, "c:\\base"), c.resultat);
        EXPECT_TRUE(Mostrat(c.missatge)) << Transcripcio();
    }
    // The first two rows fail before any transfer, and in the third dos.bin stands after the file
    // that fails, so it never arrives.
    EXPECT_FALSE(fs::exists(arrel_ftp_ / "pujades" / "dos.bin"));
}

}  // namespace
