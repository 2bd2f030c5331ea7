// A package's maps hold the packer's marked references until the run
// re-points them. A run cut short at the moment a map takes its name (killed,
// or told to stop) never leaves a map with marked references in the
// destination, nor puts one over a working map, and the run after it leaves
// every map re-pointed.
#include <csignal>

#include "plataforma/fitxers.h"
#include "prova_instalador_comu.h"

namespace {

constexpr int MAPES = 5;

// The signal the run gets when the first map in the destination takes its
// name (0 none), and whether it was sent.
int SenyalEnPublicarMapa = 0;
std::string DestiMapes;

void EnviaEnPublicarMapa(char pas, const std::string& cami)
{
    if (SenyalEnPublicarMapa == 0 || pas != 'r' || cami.rfind(DestiMapes + "/", 0) != 0 ||
        cami.size() < 4 || cami.compare(cami.size() - 4, 4, ".vxm") != 0)
        return;
    const int senyal = SenyalEnPublicarMapa;
    SenyalEnPublicarMapa = 0;
    std::raise(senyal);
}

struct CasMapesInterromputs {
    const char* nom;
    int senyal;
    bool actualitzacio;  // a working older version is installed first
};
void PrintTo(const CasMapesInterromputs& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaMapesInterromputs : public ProvaInstalador, public ::testing::WithParamInterface<CasMapesInterromputs> {
protected:
    void SetUp() override
    {
        ProvaInstalador::SetUp();
        PosaTemporalPropi();
    }
    void TearDown() override
    {
        GanxosFitxers.PasPublicacio = nullptr;
        ProvaInstalador::TearDown();
    }

    // A package of MAPES root maps, each naming its layer by a marked
    // reference, of the version given (its stamp and a key of the maps).
    void EscriuPaquetMapes(int versio) const
    {
        std::vector<EntradaProva> entrades;
        const int32_t data = versio == 1 ? 20010203 : 20020304;
        for (int i = 0; i < MAPES; ++i) {
            const std::string n = std::to_string(i);
            entrades.push_back({"Mapes\\m" + n + ".vxm",
                                "[VECTOR_1]\r\nFitxer=*Mapes\\c" + n + ".pnt\r\n[VERSIO]\r\nMapa=" + std::to_string(versio) +
                                    "\r\n",
                                data, 4, 5, 3, 1});
            entrades.push_back({"Mapes\\c" + n + ".pnt", "PNT " + std::to_string(versio), data});
        }
        EscriuPaquetAmbParametres(entrades, "[Orvalis]\r\nVersio=5\r\n");
    }

    // Each map in the destination: its name and bytes.
    std::map<std::string, std::string> Mapes() const
    {
        std::map<std::string, std::string> r;
        const fs::path carpeta = L("Orvalis\\Mapes");
        if (!fs::exists(carpeta))
            return r;
        for (const auto& e : fs::directory_iterator(carpeta))
            if (e.path().extension() == ".vxm")
                r[e.path().filename().string()] = LlegeixFitxer(e.path());
        return r;
    }

    // The maps that still hold a marked reference.
    std::string Marcats() const
    {
        std::string r;
        for (const auto& [nom, text] : Mapes())
            if (text.find("=*") != std::string::npos || text.find("=?") != std::string::npos)
                r += nom + " ";
        return r;
    }

    // Whether every map of the version is in place, re-pointed to its layer.
    ::testing::AssertionResult TotsReapuntats(int versio) const
    {
        const std::map<std::string, std::string> mapes = Mapes();
        if (mapes.size() != MAPES)
            return ::testing::AssertionFailure() << mapes.size() << " maps";
        for (const auto& [nom, text] : mapes) {
            const std::string n = nom.substr(1, nom.size() - 5);
            if (text.find("Fitxer=c" + n + ".pnt\r\n") == std::string::npos ||
                text.find("Mapa=" + std::to_string(versio)) == std::string::npos)
                return ::testing::AssertionFailure() << nom << ":\n" << text;
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_P(ProvaMapesInterromputs, LeaveNoMarkedMapAndTheNextRunRepointsThemAll)
{
    REQUEREIX_PROGRAMA();
    const CasMapesInterromputs& cas = GetParam();
    const std::vector<std::string> arguments{"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"};
    if (cas.actualitzacio) {
        EscriuPaquetMapes(1);
        const ResultatExecucio r = Executa("defecte", arguments);
        ASSERT_EQ(r.codi, 0) << r.errors << r.transcripcio;
        ASSERT_TRUE(TotsReapuntats(1));
    }
    const std::map<std::string, std::string> abans = Mapes();
    EscriuPaquetMapes(2);
    DestiMapes = L("Orvalis\\Mapes").string();
    const int senyal = cas.senyal;
    const ResultatExecucio tallada = ExecutaAmbGanxos(arguments, [senyal] {
        SenyalEnPublicarMapa = senyal;
        GanxosFitxers.PasPublicacio = EnviaEnPublicarMapa;
    });
    // No map with marked references, and none of the new version put over a
    // working one before it was re-pointed.
    EXPECT_EQ(Marcats(), "");
    if (cas.senyal == SIGTERM) {
        EXPECT_EQ(tallada.codi, 2) << tallada.errors << tallada.transcripcio;
        EXPECT_NE(tallada.sortida.find("inst_vx5: Instal·lació no acabada.  El fitxer de paràmetres "),
                  std::string::npos)
            << tallada.sortida;
        EXPECT_NE(tallada.sortida.find(" (codi de sortida 2"), std::string::npos) << tallada.sortida;
        // Stopped at the signal: the roots it had not reached keep the
        // working maps they had.
        size_t antics = 0;
        for (const auto& [nom, text] : Mapes())
            antics += abans.count(nom) != 0 && abans.at(nom) == text;
        EXPECT_GE(antics, 1u) << "the run did not stop at the signal";
    } else {
        EXPECT_EQ(tallada.codi, -1) << "the run was not killed";
    }

    const ResultatExecucio r = Executa("defecte", arguments);
    EXPECT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    EXPECT_EQ(Marcats(), "");
    EXPECT_TRUE(TotsReapuntats(2));
    EXPECT_TRUE(FitxersProvisionalsSota(L("Orvalis")).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaMapesInterromputs,
    ::testing::Values(CasMapesInterromputs{"MortEnPublicarInstalacio", SIGKILL, false},
                      CasMapesInterromputs{"MortEnPublicarActualitzacio", SIGKILL, true},
                      CasMapesInterromputs{"TermEnReapuntarActualitzacio", SIGTERM, true}),
    [](const ::testing::TestParamInfo<CasMapesInterromputs>& i) { return std::string(i.param.nom); });

}  // namespace
