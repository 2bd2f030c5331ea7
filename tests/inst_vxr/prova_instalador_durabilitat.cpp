// Durability belongs to the installer's run: what it writes of its own (the
// registry, INI files, shortcuts, its copy) is flushed to disk together, not
// file by file; what it writes is whole after the run; and a file it could
// not write at the end is a failure of the run.
#include <fstream>
#include <sstream>

#include "plataforma/fitxers.h"
#include "plataforma/registre_plataforma.h"
#include "prova_instalador_comu.h"

namespace {

constexpr const char* STRACE = "/usr/bin/strace";

class ProvaDurabilitat : public ProvaInstalador {
protected:
    ResultatExecucio Instala() const { return Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"}); }
    size_t Provisionals() const { return FitxersProvisionalsSota(Arrel()).size(); }
};

// A package holding only its stamp, on a system that has seen a run: the
// run's fixed cost in flushes stays small (it was about 300, one or two for
// each registry and INI change).
TEST_F(ProvaDurabilitat, AStampOnlyRunFlushesFewTimes)
{
    REQUEREIX_PROGRAMA();
    REQUEREIX(fs::exists(STRACE), std::string(STRACE) + " is missing");
    EscriuPaquet("font\\aplic.vxz", {MarcaInstalador()});
    ASSERT_EQ(Instala().codi, 0);
    const fs::path traca = Arrel().parent_path() / (Arrel().filename().string() + "_traca.txt");
    // The leak checker of a sanitized build cannot run under ptrace.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_abans = asan ? asan : "";
    setenv("ASAN_OPTIONS", (asan_abans + (asan_abans.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    const ResultatExecucio r =
        Executa("defecte",
                {"-f", "-qq", "-o", traca.string(), "-e", "trace=fsync,fdatasync,syncfs", Programa(),
                 "/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"},
                "", STRACE);
    if (asan)
        setenv("ASAN_OPTIONS", asan_abans.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    ASSERT_EQ(r.codi, 0) << r.errors;
    std::ifstream f(traca);
    std::string linia, crides;
    size_t n = 0;
    while (std::getline(f, linia))
        if (linia.find("fsync(") != std::string::npos || linia.find("syncfs(") != std::string::npos ||
            linia.find("fdatasync(") != std::string::npos) {
            ++n;
            crides += linia + "\n";
        }
    fs::remove(traca);
    EXPECT_GT(n, 0u) << "the run makes its files durable";
    EXPECT_LE(n, 20u) << crides;

    // What the run wrote is whole.
    EXPECT_EQ(Provisionals(), 0u);
    ReiniciaRegistre();
    EXPECT_EQ(DonaLiniaErronaRegistre(), 0);
    std::string classe;
    EXPECT_EQ(LlegeixTextPerDefecteRegistre(HKEY_CLASSES_ROOT, ".vxz", classe), ERROR_SUCCESS);
    EXPECT_FALSE(classe.empty());
    EXPECT_NE(LlegeixFitxer(Arrel() / "drive_c" / "WINDOWS" / "win.ini").find("[Extensions]"), std::string::npos);
}

// win.ini cannot be written when the run ends (a folder stands at its name):
// the run is unfinished and says so; the registry is written all the same.
TEST_F(ProvaDurabilitat, AFileThatCannotBeWrittenAtTheEndFailsTheRun)
{
    REQUEREIX_PROGRAMA();
    const fs::path win_ini = Arrel() / "drive_c" / "WINDOWS" / "win.ini";
    fs::remove(win_ini);
    fs::create_directories(win_ini / "ple");
    EscriuPaquet("font\\aplic.vxz", {MarcaInstalador(), {"dades\\a.txt", "a"}});
    const ResultatExecucio r = Instala();
    EXPECT_EQ(r.codi, 1) << r.errors << r.transcripcio;
    EXPECT_NE(r.sortida.find("Què ha fallat:"), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find("win.ini"), std::string::npos) << r.sortida;
    EXPECT_TRUE(fs::is_directory(win_ini / "ple"));
    EXPECT_EQ(Llegeix("Orvalis\\dades\\a.txt"), "a");
    EXPECT_EQ(Provisionals(), 0u);
    ReiniciaRegistre();
    std::string classe;
    EXPECT_EQ(LlegeixTextPerDefecteRegistre(HKEY_CLASSES_ROOT, ".vxz", classe), ERROR_SUCCESS);
    EXPECT_FALSE(classe.empty());
}

}  // namespace
