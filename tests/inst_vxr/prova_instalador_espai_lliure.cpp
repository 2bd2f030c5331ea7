// The free-space check counts what the run will add: the installer's copy of
// itself only when that same copy is not in the destination already (an
// upgrade of a few files must not need the installer's size again). A run
// refused for want of space says why in its closing line.
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstring>

#include "missatges/inst_vx5.h"
#include "prova_instalador_comu.h"

namespace {

// What stands at the installer's copy in the destination before the run
// that has little room.
enum class CopiaPrevia { Cap, Identica, UnByteDiferent };

struct CasEspaiLliure {
    const char* nom;
    CopiaPrevia copia;
    bool instala;  // else refused, nothing written
};
void PrintTo(const CasEspaiLliure& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaEspaiLliure : public ProvaInstalador, public ::testing::WithParamInterface<CasEspaiLliure> {
protected:
    void SetUp() override
    {
        ProvaInstalador::SetUp();
        PosaTemporalPropi();
    }

    // Every file under a folder of C: its size and a hash of its bytes.
    std::map<std::string, std::string> Contingut(const std::string& carpeta) const
    {
        std::map<std::string, std::string> r;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(L(carpeta))) {
            const std::string bytes = e.is_regular_file() ? LlegeixFitxer(e.path()) : std::string();
            r[fs::relative(e.path(), L(carpeta)).string()] =
                e.is_regular_file() ? std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>{}(bytes))
                                    : std::string("folder");
        }
        return r;
    }
};

TEST_P(ProvaEspaiLliure, CountsOnlyWhatTheRunAdds)
{
    REQUEREIX_PROGRAMA();
    const CasEspaiLliure& cas = GetParam();
    const std::string parametres = "[Orvalis]\r\nVersio=5\r\n";
    std::vector<EntradaProva> entrades;
    uintmax_t bytes = 3 * parametres.size();
    for (uint32_t i = 0; i < 3; ++i) {
        entrades.push_back({"dades\\e" + std::to_string(i) + ".bin", BytesAleatoris(64 * 1024, i)});
        bytes += entrades.back().dades.size();
    }
    EscriuPaquetAmbParametres(entrades, parametres);
    // The first installation, with room: it leaves the installer's copy.
    const ResultatExecucio primera = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    ASSERT_EQ(primera.codi, 0) << primera.errors << primera.sortida;
    const fs::path copia = L("Orvalis\\inst_vx5.exe");
    ASSERT_TRUE(LlegeixFitxer(copia) == LlegeixFitxer(Programa()));
    if (cas.copia == CopiaPrevia::Cap) {
        fs::remove(copia);
    } else if (cas.copia == CopiaPrevia::UnByteDiferent) {
        // The same size and time, one byte in the middle changed.
        struct stat st {};
        ASSERT_EQ(stat(copia.c_str(), &st), 0);
        std::string bytes_copia = LlegeixFitxer(copia);
        bytes_copia[bytes_copia.size() / 2] ^= 1;
        {
            std::ofstream f(copia, std::ios::binary | std::ios::trunc);
            f << bytes_copia;
        }
        const struct timespec temps[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, copia.c_str(), temps, 0), 0);
    }
    // Room for the packages' files, not for the installer's copy beside them.
    const uintmax_t lliure = bytes + fs::file_size(Programa()) / 2;
    EscriuSistemaIni(LlegeixFitxer(Arrel() / "sistema.ini") + "\n[EspaiLliure]\nC=" + std::to_string(lliure) + "\n");
    const std::map<std::string, std::string> abans = Contingut("Orvalis");

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    std::string motiu = Text(msg::Espai_insuficient_s_s_s, IDIOMA_CATALA);
    motiu = Cp1252AUtf8(motiu.substr(0, motiu.find('%')));
    if (cas.instala) {
        EXPECT_EQ(r.codi, 0) << r.errors << r.sortida << r.transcripcio;
        EXPECT_NE(r.sortida.find("La instal·lació ha acabat correctament."), std::string::npos) << r.sortida;
        EXPECT_EQ(r.transcripcio.find(motiu), std::string::npos) << r.transcripcio;
        EXPECT_TRUE(LlegeixFitxer(copia) == LlegeixFitxer(Programa()));
        return;
    }
    EXPECT_EQ(r.codi, 1) << r.errors << r.sortida << r.transcripcio;
    // The closing line names the reason with its figures, after "not finished".
    const std::string necessari = std::to_string(bytes + fs::file_size(Programa()));
    const std::string linia = r.sortida.substr(0, r.sortida.find('\n'));
    const size_t no_acabada = linia.find("inst_vx5: Instal·lació no acabada. ");
    EXPECT_NE(no_acabada, std::string::npos) << r.sortida;
    EXPECT_NE(linia.find(motiu + L("Orvalis").string() + ":", no_acabada), std::string::npos) << r.sortida;
    EXPECT_NE(linia.find(" " + necessari + " "), std::string::npos) << r.sortida;
    EXPECT_NE(linia.find(" " + std::to_string(lliure) + " "), std::string::npos) << r.sortida;
    EXPECT_EQ(Contingut("Orvalis"), abans);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaEspaiLliure,
    ::testing::Values(
        // An upgrade where the same installer already stands: it adds nothing, and fits.
        CasEspaiLliure{"CopiaIdenticaJaHiEs", CopiaPrevia::Identica, true},
        // A copy of the same size and time but other bytes is replaced: it counts whole.
        CasEspaiLliure{"CopiaDiferentDeLaMateixaMida", CopiaPrevia::UnByteDiferent, false},
        CasEspaiLliure{"CapCopia", CopiaPrevia::Cap, false}),
    [](const ::testing::TestParamInfo<CasEspaiLliure>& i) { return std::string(i.param.nom); });

// The run's temporary folder on a file system of its own (TMPDIR on a small
// tmpfs): what a package holds there while the references in its maps and
// pages are re-pointed counts too. Too small for it, nothing is written and
// the closing line names that folder with the figures; with room, the run
// installs.
struct CasTemporal {
    const char* nom;
    const char* mida;  // of the tmpfs
    bool instala;
    bool arrencada = false;  // too small for the installer's own package
};
void PrintTo(const CasTemporal& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaEspaiTemporal : public ProvaInstalador, public ::testing::WithParamInterface<CasTemporal> {
protected:
    void TearDown() override
    {
        if (muntat_)
            umount2(temporal_.c_str(), MNT_DETACH);
        unsetenv("TMPDIR");
        ProvaInstalador::TearDown();
    }
    fs::path temporal_;
    bool muntat_ = false;
};

TEST_P(ProvaEspaiTemporal, CountsWhatARunHoldsThere)
{
    REQUEREIX_PROGRAMA();
    ASSERT_EQ(geteuid(), 0u) << "mounting a file system needs root (CI runs as root)";
    const CasTemporal& cas = GetParam();
    temporal_ = DirectoriProva() / "tmp";
    fs::create_directories(temporal_);
    ASSERT_EQ(mount("tmpfs", temporal_.c_str(), "tmpfs", 0, (std::string("size=") + cas.mida).c_str()), 0)
        << std::strerror(errno);
    muntat_ = true;
    setenv("TMPDIR", temporal_.c_str(), 1);
    const std::string pagina(2 << 20, 'h');
    EscriuPaquetAmbParametres({{"dades\\a.txt", "a"},
                               {"mapa.vxm", "[VECTOR_1]\r\nFitxer=?dades\\llocs.pnt\r\n", 20010203, 4, 5, 3, 1},
                               {"dades\\llocs.pnt", "PNT"},
                               {"pagina.htm", pagina},
                               {"gran.bin", std::string(3 << 20, 'g')}},
                              "[Orvalis]\r\nVersio=5\r\n");

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    if (cas.arrencada) {
        // Too small for the installer's own package: said as such, naming
        // the folder, before anything is made in the destination.
        EXPECT_EQ(r.codi, 1) << r.errors << r.sortida << r.transcripcio;
        EXPECT_NE(r.sortida.find("There is not enough free space in " + temporal_.string() + "/orvalis-"),
                  std::string::npos)
            << r.sortida;
        EXPECT_NE(r.sortida.find("to unpack itself"), std::string::npos) << r.sortida;
        EXPECT_FALSE(Existeix("Orvalis"));
        return;
    }
    if (cas.instala) {
        EXPECT_EQ(r.codi, 0) << r.errors << r.sortida << r.transcripcio;
        EXPECT_TRUE(LlegeixFitxer(L("Orvalis\\pagina.htm")) == pagina);
        return;
    }
    EXPECT_EQ(r.codi, 1) << r.errors << r.sortida << r.transcripcio;
    std::string motiu = Text(msg::Espai_insuficient_s_s_s, IDIOMA_CATALA);
    motiu = Cp1252AUtf8(motiu.substr(0, motiu.find('%')));
    const std::string linia = r.sortida.substr(0, r.sortida.find('\n'));
    EXPECT_NE(linia.find(motiu + temporal_.string() + "/orvalis-"), std::string::npos) << r.sortida;
    EXPECT_NE(linia.find(" " + std::to_string(pagina.size() + std::strlen("[VECTOR_1]\r\nFitxer=?dades\\llocs.pnt\r\n")) + " "),
              std::string::npos)
        << r.sortida;
    for (const char* fitxer : {"Orvalis\\dades\\a.txt", "Orvalis\\gran.bin", "Orvalis\\mapa.vxm", "Orvalis\\pagina.htm"})
        EXPECT_FALSE(Existeix(fitxer)) << fitxer;
}

INSTANTIATE_TEST_SUITE_P(Casos, ProvaEspaiTemporal,
                         ::testing::Values(CasTemporal{"TooSmallForThePage", "1m", false},
                                           CasTemporal{"RoomForThePage", "16m", true},
                                           CasTemporal{"TooSmallForTheInstallersOwnPackage", "256k", false, true}),
                         [](const ::testing::TestParamInfo<CasTemporal>& i) { return std::string(i.param.nom); });

}  // namespace
