// An allocation that fails reaches the program's boundary, which shows the
// out-of-memory message: the failure is injected through a replaced
// operator new that fails once, at a chosen allocation. The boundaries: the
// installer's entry, the dispatch of dialog procedures, and the callbacks
// that C libraries (libjpeg, libcurl) make into the program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "comu/sistema_prova.h"
#include "docrel/organisme.h"
#include "general/stb.h"
#include "inst_vxr/dades_organisme.h"
#include "inst_vxr/inst_vx5.h"
#include "imatges/jpeg_vx.h"
#include "plataforma/dialegs.h"
#include "plataforma/internet.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "plataforma/plantilles.h"
#include "missatges/inst_vx5.h"

namespace {

// Allocations still to succeed before the one that fails; negative: none fails.
long allocacions_abans_de_fallar = -1;
// Only the test's thread counts: what other threads allocate (the batch's
// writers) neither fails nor moves the count from one run to the next.
const std::thread::id FIL_PROVA = std::this_thread::get_id();

void* Reserva(std::size_t mida)
{
    if (allocacions_abans_de_fallar < 0 || std::this_thread::get_id() != FIL_PROVA)
        return std::malloc(mida ? mida : 1);
    if (allocacions_abans_de_fallar == 0) {
        allocacions_abans_de_fallar = -1;
        return nullptr;
    }
    if (allocacions_abans_de_fallar > 0)
        --allocacions_abans_de_fallar;
    return std::malloc(mida ? mida : 1);
}

}  // namespace

// Every replacement below takes from and gives back to malloc. GCC 12, once
// it inlines them into gtest's test factories at -O2, pairs a sized delete
// with the plain new there and warns of a mismatch that is not one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t mida)
{
    if (void* p = Reserva(mida))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t mida) { return operator new(mida); }
void* operator new(std::size_t mida, const std::nothrow_t&) noexcept { return Reserva(mida); }
void* operator new[](std::size_t mida, const std::nothrow_t&) noexcept { return Reserva(mida); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

class ProvaMemoria : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/inst_vx5.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | AMB_STB_METADADES),
                  0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
    }
    void TearDown() override
    {
        allocacions_abans_de_fallar = -1;
        SistemaProva::TearDown();
    }
    std::string SenseMemoria() const { return Cp1252AUtf8(stb(0, msg::Memoria_insuficient)); }
};

// How many allocations a call makes.
template <typename Crida>
long ComptaAllocacions(Crida crida)
{
    const long molts = 1L << 40;
    allocacions_abans_de_fallar = molts;
    crida();
    const long usades = molts - allocacions_abans_de_fallar;
    allocacions_abans_de_fallar = -1;
    return usades;
}

// What a run of the installer left: its exit code, the texts of its boxes
// and what it wrote on its standard output (the closing line).
struct FiExecucio {
    int codi = -1;
    std::vector<std::string> quadres;
    std::string sortida;
};

class ProvaMemoriaInstalador : public ProvaMemoria {
protected:
    void SetUp() override
    {
        ProvaMemoria::SetUp();
        // The texts a run may end with, in each language, from the catalogue
        // the build made; then closed, as a process starts without it.
        for (int idioma : {IDIOMA_CATALA, IDIOMA_ANGLES, IDIOMA_CASTELLA}) {
            TextsIdioma t;
            t.sense_memoria = Cp1252AUtf8(stb(0, msg::Memoria_insuficient, idioma));
            t.format_final = Cp1252AUtf8(stb(0, msg::Linia_final_codi_d_registre_s, idioma));
            t.format_sense_registre = Cp1252AUtf8(stb(0, msg::Linia_final_codi_d, idioma));
            ASSERT_FALSE(t.sense_memoria.empty());
            ASSERT_FALSE(t.format_final.empty());
            ASSERT_FALSE(t.format_sense_registre.empty());
            textos_.push_back(t);
        }
        ReiniciaStb();
    }
    void TearDown() override
    {
        // What ExecutaInstalador set up for the process, as a fresh one has it.
        RegistraPlantillesIncrustades(nullptr, 0);
        for (int senyal : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGXFSZ})
            signal(senyal, SIG_DFL);
        ProvaMemoria::TearDown();
    }

    // A run as main makes it (the program's own dialog templates, no
    // argument: the packages beside the program, none here), unattended,
    // with allocation `fallada` failing (-1: none); `restants` is what was
    // left of the count.
    FiExecucio ExecutaComMain(long fallada, long* restants = nullptr) const
    {
        // A fresh process's state, as each run of main has it.
        ReiniciaEstatProces();
        UsaTranscripcio();
        const std::filesystem::path sortida = Arrel() / "sortida.txt";
        std::fflush(stdout);
        const int desat = dup(1);
        const int f = open(sortida.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(f, 1);
        close(f);
        char programa[] = "inst_vx5";
        char* argv[] = {programa, nullptr};
        FiExecucio fi;
        allocacions_abans_de_fallar = fallada;
        try {
            fi.codi = ExecutaInstalador(1, argv);
        } catch (const std::bad_alloc&) {
            fi.codi = -2;  // it left the entry: main would end by std::terminate
        }
        if (restants)
            *restants = allocacions_abans_de_fallar;
        allocacions_abans_de_fallar = -1;
        std::fflush(stdout);
        dup2(desat, 1);
        close(desat);
        fi.quadres = TextsQuadres();
        fi.sortida = LlegeixFitxer(sortida);
        return fi;
    }

    // The closing lines a run that ran out of memory may end with: the
    // message and the code and log in one language (English where no
    // catalogue was had: the built-in text), before the log was set or after.
    std::vector<std::string> LiniesFinalsSenseMemoria() const
    {
        const std::string registre = (Arrel() / "inst_vx5.log").string();
        std::vector<std::string> linies;
        for (const TextsIdioma& t : textos_) {
            std::string amb = t.format_final, sense = t.format_sense_registre;
            amb.replace(amb.find("%d"), 2, "1");
            amb.replace(amb.find("%s"), 2, registre);
            sense.replace(sense.find("%d"), 2, "1");
            linies.push_back("inst_vx5: " + t.sense_memoria + " (" + amb + ")\n");
            linies.push_back("inst_vx5: " + t.sense_memoria + " (" + sense + ")\n");
        }
        return linies;
    }

    struct TextsIdioma {
        std::string sense_memoria;          // message 264 (UTF-8)
        std::string format_final;           // the closing line's code and log
        std::string format_sense_registre;  // the same without a log
    };
    std::vector<TextsIdioma> textos_;
};

// The installer run as main runs it, failing one allocation at points drawn
// over the whole run (PROVA_MEMORIA=totes: at every one; PROVA_LLAVOR replays
// a draw). Each run ends with result 1; after the boxes the run had shown
// before, one box, the out-of-memory message (the catalogue's, or its
// built-in text where no catalogue is loaded); and a closing line that says
// it in that language, in the terminal's encoding. An allocation the run can
// do without (a thread's, a sort's scratch) changes nothing.
TEST_F(ProvaMemoriaInstalador, AFailedAllocationReachesTheInstallersEntry)
{
    // A first run makes what a process makes once; the second is counted.
    long resta = 0;
    const long molts = 1L << 40;
    ExecutaComMain(-1);
    const FiExecucio sencera = ExecutaComMain(molts, &resta);
    const long usades = molts - resta;
    ASSERT_EQ(sencera.codi, 1) << sencera.sortida;  // no package beside the program
    ASSERT_EQ(sencera.quadres.size(), 2u);  // no package to unpack, none installed
    ASSERT_GT(usades, 1000);  // the whole run, its dialogs included
    const std::vector<std::string> finals = LiniesFinalsSenseMemoria();

    const uint32_t llavor = LlavorProva();
    SCOPED_TRACE(LlavorPerReproduir(llavor));
    std::vector<long> punts{0};
    const char* totes = std::getenv("PROVA_MEMORIA");
    if (totes && std::string(totes) == "totes") {
        for (long n = 1; n < usades; ++n)
            punts.push_back(n);
    } else {
        // One drawn in each of 24 stretches, the last one's end included.
        std::mt19937 aleatori(llavor);
        const long trams = 24;
        for (long t = 0; t < trams; ++t)
            punts.push_back(1 + (usades - 1) * t / trams +
                            std::uniform_int_distribution<long>(0, (usades - 1) / trams)(aleatori));
    }
    for (long n : punts) {
        SCOPED_TRACE(n);
        long restants = 0;
        const FiExecucio fi = ExecutaComMain(n, &restants);
        const bool igual = fi.codi == sencera.codi && fi.quadres == sencera.quadres && fi.sortida == sencera.sortida;
        // Past a run's end (a run may make a few allocations fewer), or one
        // it did without: the run as without the failure.
        if (restants != -1 || igual) {
            EXPECT_TRUE(igual) << fi.sortida;
            EXPECT_TRUE(restants == -1 || n >= usades - usades / 100) << restants;
            continue;
        }
        EXPECT_EQ(fi.codi, 1) << fi.sortida;
        // The boxes the run showed before, then the message alone.
        if (fi.quadres.empty()) {
            ADD_FAILURE() << "no box; " << fi.sortida;
            continue;
        }
        const std::vector<std::string> abans(fi.quadres.begin(), fi.quadres.end() - 1);
        EXPECT_TRUE(abans.size() <= sencera.quadres.size() &&
                    std::equal(abans.begin(), abans.end(), sencera.quadres.begin()))
            << ::testing::PrintToString(fi.quadres);
        // The closing line: the message, with the code and log in its language.
        const auto linia = std::find(finals.begin(), finals.end(), fi.sortida);
        if (linia == finals.end()) {
            ADD_FAILURE() << fi.sortida << ::testing::PrintToString(fi.quadres);
            continue;
        }
        const std::string& missatge = textos_[static_cast<size_t>(linia - finals.begin()) / 2].sense_memoria;
        EXPECT_EQ(fi.quadres.back(), missatge);
    }
}

// A procedure whose command allocates, failing at once; it counts the
// WM_DESTROY it hears.
constexpr unsigned ORDRE_RESERVA = 40001;
int destruccions = 0;

intptr_t ProcedimentQueReserva(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL)
{
    switch (missatge) {
    case WM_INITDIALOG: PosaMissatgeCua(dialeg, WM_COMMAND, ORDRE_RESERVA, 0); return 1;
    case WM_COMMAND:
        if (ParaulaBaixa(w) != ORDRE_RESERVA)
            return 0;
        allocacions_abans_de_fallar = 0;
        PosaTextFinestra(dialeg, std::string(1000, 'x'));
        AcabaDialeg(dialeg, IDOK);
        return 1;
    case WM_DESTROY: ++destruccions; return 1;
    default: return 0;
    }
}

// An allocation that fails inside a dialog's procedure stops there: the
// message, and the dialog ends as cancelled, its procedure told of its end;
// the next dialog runs as usual.
TEST_F(ProvaMemoria, ADialogProcedureThatRunsOutOfMemoryEndsTheDialogCancelled)
{
    setenv("ORVALIS_DIALEGS", (std::string(VX_FONTS_DIR) + "/recursos/dialegs").c_str(), 1);
    UsaTranscripcio();
    destruccions = 0;
    EXPECT_EQ(DialegModal("DLG_DADES_ORGANISME", nullptr, ProcedimentQueReserva), IDCANCEL);
    EXPECT_EQ(allocacions_abans_de_fallar, -1);
    EXPECT_EQ(destruccions, 1);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{SenseMemoria()});
    EXPECT_EQ(DonaFinestraActiva(), nullptr);

    UsaGuio("dialeg IDCANCEL DLG_DADES_ORGANISME\n");
    DadesOrganisme organisme;
    organisme.OrganisationName = "Agencia";
    EXPECT_EQ(DialegModal("DLG_DADES_ORGANISME", nullptr, GestionaDialegDadesOrganismeMetaDades,
                          reinterpret_cast<ParametreL>(&organisme)),
              IDCANCEL);
    ComprovaGuioAcabat();
    unsetenv("ORVALIS_DIALEGS");
}

// The organisation dialog on a caller's record, failing at each allocation
// its opening makes: always the message alone, the dialog cancelled and the
// caller's record as it was.
TEST_F(ProvaMemoria, TheOrganisationDialogRunningOutOfMemoryWhileOpeningIsCancelled)
{
    setenv("ORVALIS_DIALEGS", (std::string(VX_FONTS_DIR) + "/recursos/dialegs").c_str(), 1);
    UsaTranscripcio();
    DadesOrganisme organisme;
    organisme.IndividualName = "Anna Puig";
    organisme.OrganisationName = "Agencia";
    organisme.RecursosEnLinia.resize(2);
    organisme.RecursosEnLinia[0].linkage = "http://a.example";
    organisme.RecursosEnLinia[1].linkage = "http://b.example";
    const DadesOrganisme original = organisme;
    static long fallada = -1;
    struct Procediment {
        static intptr_t Crida(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l)
        {
            if (missatge != WM_INITDIALOG)
                return GestionaDialegDadesOrganismeMetaDades(dialeg, missatge, w, l);
            // What was left (-1: it failed), also when the failure leaves by exception.
            struct Desarma {
                ~Desarma()
                {
                    fallada = allocacions_abans_de_fallar;
                    allocacions_abans_de_fallar = -1;
                }
            } desarma;
            allocacions_abans_de_fallar = fallada;
            return GestionaDialegDadesOrganismeMetaDades(dialeg, missatge, w, l);
        }
    };
    // How many allocations the opening makes.
    fallada = 1L << 40;
    UsaGuio("dialeg IDCANCEL DLG_DADES_ORGANISME\n");
    ASSERT_EQ(DialegModal("DLG_DADES_ORGANISME", nullptr, Procediment::Crida, reinterpret_cast<ParametreL>(&organisme)),
              IDCANCEL);
    ComprovaGuioAcabat();
    const long usades = (1L << 40) - fallada;
    ASSERT_GT(usades, 10);
    TextsQuadres();
    ReiniciaIU();
    UsaTranscripcio();
    UsaDefecte();  // a dialog still open after a failure would be accepted
    for (long n = 0; n < usades; ++n) {
        SCOPED_TRACE(n);
        fallada = n;
        EXPECT_EQ(DialegModal("DLG_DADES_ORGANISME", nullptr, Procediment::Crida,
                              reinterpret_cast<ParametreL>(&organisme)),
                  IDCANCEL);
        EXPECT_EQ(fallada, -1);
        EXPECT_EQ(TextsQuadres(), std::vector<std::string>{SenseMemoria()});
        EXPECT_EQ(ComparaOrganismes(organisme, original, 0), 0);
        EXPECT_EQ(organisme.RecursosEnLinia.size(), 2u);
    }
    unsetenv("ORVALIS_DIALEGS");
}

// libjpeg calls the program back to show its messages; an allocation that
// fails there must not unwind through the library: the reader still ends
// with its failure, after the library's message or the out-of-memory one.
TEST_F(ProvaMemoria, ALibjpegMessageCallbackThatRunsOutOfMemoryDoesNotUnwindTheLibrary)
{
    EscriuFitxer("no_jpeg.jpg", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'));
    const std::string nom = NomLinuxAPrograma((Arrel() / "no_jpeg.jpg").string());
    UsaTranscripcio();
    int columnes = 0;
    const long usades = ComptaAllocacions([&] { EXPECT_EQ(DonaMidesFitxerJPEG(nom, &columnes, nullptr, nullptr), 1); });
    const std::vector<std::string> textos = TextsQuadres();
    ASSERT_EQ(textos.size(), 1u);
    ASSERT_GT(usades, 2);
    int sense_memoria = 0;
    for (long n = 0; n < usades; ++n) {
        SCOPED_TRACE(n);
        allocacions_abans_de_fallar = n;
        int r = -1;
        try {
            r = DonaMidesFitxerJPEG(nom, &columnes, nullptr, nullptr);
        } catch (const std::bad_alloc&) {
            // Before or after the library ran: the program's own code.
            allocacions_abans_de_fallar = -1;
            TextsQuadres();
            continue;
        }
        allocacions_abans_de_fallar = -1;
        EXPECT_EQ(r, 1);
        const std::vector<std::string> ara = TextsQuadres();
        ASSERT_EQ(ara.size(), 1u);
        if (ara[0] == SenseMemoria())
            ++sense_memoria;
        else
            EXPECT_EQ(ara, textos);
    }
    EXPECT_GT(sense_memoria, 0);  // some failures fell inside the callback
}

// A one-answer HTTP server on the loopback, that allocates nothing while it
// serves (the failing allocation is counted for the whole process).
class ServidorUnaResposta {
public:
    ServidorUnaResposta()
    {
        escolta_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in adreca{};
        adreca.sin_family = AF_INET;
        adreca.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t mida = sizeof adreca;
        if (bind(escolta_, reinterpret_cast<sockaddr*>(&adreca), sizeof adreca) == 0 &&
            getsockname(escolta_, reinterpret_cast<sockaddr*>(&adreca), &mida) == 0 && listen(escolta_, 1) == 0)
            port_ = ntohs(adreca.sin_port);
        fil_ = std::thread([this] { Serveix(); });
    }
    ~ServidorUnaResposta()
    {
        shutdown(escolta_, SHUT_RDWR);
        fil_.join();
        close(escolta_);
    }
    int Port() const { return port_; }

private:
    void Serveix()
    {
        const int c = accept(escolta_, nullptr, nullptr);
        if (c < 0)
            return;
        char peticio[4096];
        size_t llegits = 0;
        while (llegits < sizeof peticio) {
            const ssize_t r = read(c, peticio + llegits, sizeof peticio - llegits);
            if (r <= 0)
                break;
            llegits += static_cast<size_t>(r);
            if (memmem(peticio, llegits, "\r\n\r\n", 4))
                break;
        }
        static const char RESPOSTA[] = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello";
        [[maybe_unused]] const ssize_t escrits = write(c, RESPOSTA, sizeof RESPOSTA - 1);
        close(c);
    }
    int escolta_ = -1;
    int port_ = 0;
    std::thread fil_;
};

// libcurl calls the program back with headers and data; an allocation that
// fails there stops the transfer inside the library and is raised again
// once the library has returned, so that it travels on to the boundary.
TEST_F(ProvaMemoria, ALibcurlCallbackThatRunsOutOfMemoryIsRaisedAfterTheLibraryReturns)
{
    for (long n : {0L, 1L, 2L}) {
        SCOPED_TRACE(n);
        ServidorUnaResposta servidor;
        ASSERT_GT(servidor.Port(), 0);
        ConnexioHTTP connexio;
        PeticioHTTP peticio;
        peticio.url = "http://127.0.0.1:" + std::to_string(servidor.Port()) + "/";
        ASSERT_TRUE(connexio.Inicia(peticio));
        allocacions_abans_de_fallar = n;
        bool sense_memoria = false;
        try {
            for (int i = 0; i < 500 && !connexio.Acabada(); ++i)
                connexio.Avanca(20);
        } catch (const std::bad_alloc&) {
            sense_memoria = true;
        }
        allocacions_abans_de_fallar = -1;
        EXPECT_TRUE(sense_memoria);
        // The library saw the transfer fail and finished it in order.
        EXPECT_TRUE(connexio.Acabada());
        EXPECT_NE(connexio.CodiError(), 0);
    }
}

}  // namespace
