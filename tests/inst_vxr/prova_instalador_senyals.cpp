// A signal and what the run says of itself: its exit code and closing line
// agree. A signal once the work is done leaves a finished run finished (0,
// "finished correctly"); one that comes before the run could have its
// handlers in place ends it as Cancel does (2, "not finished", nothing left),
// not the process by the signal.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "missatges/inst_vx5.h"
#include "plataforma/fitxers.h"
#include "prova_instalador_comu.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
extern "C" void __asan_init();
#endif

namespace {

const std::string PARAMETRES = "[Orvalis]\r\nVersio=5\r\n";

struct CasSenyal {
    const char* nom;
    int senyal;
};
void PrintTo(const CasSenyal& c, std::ostream* sortida) { *sortida << c.nom; }

const auto CASOS_SENYAL = ::testing::Values(CasSenyal{"Term", SIGTERM}, CasSenyal{"CtrlC", SIGINT},
                                            CasSenyal{"TerminalTancat", SIGHUP});
std::string NomCas(const ::testing::TestParamInfo<CasSenyal>& i) { return i.param.nom; }

// A signal raised in the child as the run publishes a file whose Linux path
// ends so: set before the fork, read by the hook there. The mark is made as
// it is raised.
struct SenyalPendent {
    std::string fitxer;
    std::string marca;
    int senyal = 0;
    bool fet = false;
};
SenyalPendent Pendent;

class ProvaSenyals : public ProvaInstalador, public ::testing::WithParamInterface<CasSenyal> {
protected:
    void SetUp() override
    {
        ProvaInstalador::SetUp();
        PosaTemporalPropi();
        EscriuPaquetAmbParametres({{"dades\\a.txt", "a"}}, PARAMETRES);
    }
    void TearDown() override
    {
        Pendent = SenyalPendent{};
        ProvaInstalador::TearDown();
    }

    static void PosaGanxos()
    {
        GanxosFitxers.PasPublicacio = [](char pas, const std::string& cami) {
            if (Pendent.fet || pas != 'r' || !cami.ends_with(Pendent.fitxer))
                return;
            Pendent.fet = true;
            const int fd = open(Pendent.marca.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                close(fd);
            std::raise(Pendent.senyal);
        };
    }

    // The run left nothing of its own: no journal, no lock, no private folder.
    void ComprovaResNoQueda() const
    {
        EXPECT_FALSE(fs::exists(Arrel() / "inst_vx5.diari"));
        EXPECT_FALSE(fs::exists(Arrel() / "inst_vx5.bloqueig"));
        EXPECT_TRUE(fs::is_empty(TemporalPropi()));
    }
};

// The signal comes as the run gives the registry its name: among the last
// files it publishes together, after its last look for a signal, when
// nothing is left to stop. The run finishes, and says so with 0.
TEST_P(ProvaSenyals, OnceTheWorkIsDoneLeaveTheRunFinished)
{
    REQUEREIX_PROGRAMA();
    Pendent = {"/registre.reg", (DirectoriProva() / "senyal").string(), GetParam().senyal, false};
    const ResultatExecucio r = ExecutaAmbGanxos({"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"}, PosaGanxos);
    ASSERT_TRUE(fs::exists(DirectoriProva() / "senyal")) << "the registry was not published\n" << r.sortida;
    EXPECT_EQ(r.codi, 0) << r.sortida << r.errors;
    const std::string correcta = Cp1252AUtf8(Text(msg::Instal_lacio_correcta, IDIOMA_CATALA));
    EXPECT_NE(r.sortida.find("inst_vx5: " + correcta + " (codi de sortida 0"), std::string::npos) << r.sortida;
    EXPECT_EQ(Llegeix("Orvalis\\dades\\a.txt"), "a");
    ComprovaResNoQueda();
}

// The signal comes as the package's file is published, the user's parameter
// file set aside: the run ends as Cancel does, puts the user's file back and
// its closing line says so, naming it.
TEST_P(ProvaSenyals, MidRunTheClosingLineSaysTheParameterFileIsBack)
{
    REQUEREIX_PROGRAMA();
    const std::string usuari = "[Orvalis]\r\nVersio=4\r\nUsuari=jo\r\n";
    Escriu("Orvalis\\Orvalis.par", usuari);
    Pendent = {"/dades/a.txt", (DirectoriProva() / "senyal").string(), GetParam().senyal, false};
    const ResultatExecucio r = ExecutaAmbGanxos({"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"}, PosaGanxos);
    ASSERT_TRUE(fs::exists(DirectoriProva() / "senyal")) << "the file was not published\n" << r.sortida;
    EXPECT_EQ(r.codi, 2) << r.sortida << r.errors;
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.par"), usuari);
    std::string tornat = Cp1252AUtf8(Text(msg::Parametres_tornats_s, IDIOMA_CATALA));
    tornat = tornat.substr(0, tornat.find("%s"));
    const std::string linia = r.sortida.substr(r.sortida.rfind("inst_vx5: "));
    EXPECT_NE(linia.find(Cp1252AUtf8(Text(msg::Instal_lacio_no_acabada, IDIOMA_CATALA))), std::string::npos) << linia;
    EXPECT_NE(linia.find(tornat + L("Orvalis\\Orvalis.par").string()), std::string::npos) << linia;
    EXPECT_NE(linia.find("(codi de sortida 2"), std::string::npos) << linia;
    ComprovaResNoQueda();
}

// The signal comes as the program starts, from a library's initialisation
// before main (a library preloaded into it): the run ends as Cancel ends
// it, told, and leaves nothing.
TEST_P(ProvaSenyals, BeforeMainEndTheRunAsCancel)
{
    REQUEREIX_PROGRAMA();
    std::string precarrega = VX_SENYAL_EN_ARRENCAR_SO;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's runtime comes first, as it must.
    Dl_info sanitizer{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&__asan_init), &sanitizer), 0);
    precarrega = std::string(sanitizer.dli_fname) + ":" + precarrega;
#endif
    setenv("LD_PRELOAD", precarrega.c_str(), 1);
    setenv("VX_SENYAL_EN_ARRENCAR", std::to_string(GetParam().senyal).c_str(), 1);
    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    unsetenv("LD_PRELOAD");
    unsetenv("VX_SENYAL_EN_ARRENCAR");
    EXPECT_EQ(r.codi, 2) << "-1: ended by the signal\n" << r.sortida << r.errors;
    const std::string no_acabada = Cp1252AUtf8(Text(msg::Instal_lacio_no_acabada, IDIOMA_CATALA));
    EXPECT_NE(r.sortida.find("inst_vx5: " + no_acabada + " (codi de sortida 2"), std::string::npos) << r.sortida;
    EXPECT_FALSE(Existeix("Orvalis\\dades\\a.txt"));
    ComprovaResNoQueda();
}

INSTANTIATE_TEST_SUITE_P(Casos, ProvaSenyals, CASOS_SENYAL, NomCas);

}  // namespace
