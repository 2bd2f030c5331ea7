#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "comu/sistema_prova.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

namespace {

using Sistema = SistemaProva;

std::set<std::string> Noms(const fs::path& carpeta)
{
    std::set<std::string> r;
    for (const auto& e : fs::directory_iterator(carpeta))
        r.insert(e.path().filename().string());
    return r;
}

TEST_F(Sistema, FirstUseWritesSistemaIniWithDefaults)
{
    EXPECT_EQ(DonaArrelSistema(), Arrel().string());
    EXPECT_EQ(Noms(Arrel()), (std::set<std::string>{"sistema.ini", "drive_c", "unc"}));
    EXPECT_EQ(LlegeixValorSistema("UNITATS", "c", "?"), "drive_c");
    EXPECT_EQ(LlegeixValorSistema(SECCIO_SISTEMA_UNITATS, "Z", "?"), "/");
    EXPECT_EQ(LlegeixValorSistema(SECCIO_SISTEMA_UNITATS, "D", "cap"), "cap");
    EXPECT_EQ(LlegeixValorSistema("Falta", "Z", "cap"), "cap");
    EXPECT_EQ(LlegeixValorSistema(SECCIO_SISTEMA_WINDOWS, CLAU_ID_PLATAFORMA, ""), "2");
    EXPECT_EQ(LlegeixValorSistema(SECCIO_SISTEMA_WINDOWS, CLAU_VERSIO_MAJOR, ""), "5");
    EXPECT_EQ(LlegeixValorSistema(SECCIO_SISTEMA_PANTALLA, CLAU_BITS_PER_PIXEL, ""), "24");
    EXPECT_EQ(DonaCarpetaUnitat('c'), (Arrel() / "drive_c").string());
    EXPECT_EQ(DonaCarpetaUnitat('Z'), "/");
    EXPECT_EQ(DonaCarpetaUnitat('D'), "");

    // The Windows folders and the special folders exist on the C: drive.
    for (const char* clau : {CLAU_CARPETA_WINDOWS, CLAU_CARPETA_SISTEMA, CLAU_PROGRAMES_TOTS_USUARIS,
                             CLAU_ESCRIPTORI_TOTS_USUARIS, CLAU_PROGRAMES_USUARI, CLAU_ESCRIPTORI_USUARI}) {
        const std::string carpeta = LlegeixValorSistema(SECCIO_SISTEMA_CARPETES, clau, "");
        ASSERT_EQ(carpeta.substr(0, 3), "C:\\") << clau;
        const std::string cami = NomProgramaALinux(carpeta);
        EXPECT_EQ(cami.rfind((Arrel() / "drive_c").string(), 0), 0u) << clau;
        EXPECT_TRUE(fs::is_directory(cami)) << clau;
    }
    EXPECT_EQ(NomProgramaALinux("c:\\windows\\SYSTEM32"), (Arrel() / "drive_c/WINDOWS/system32").string());

    // Written once: a later process reads what is there (and what it lacks
    // takes its default).
    EscriuSistemaIni("[Windows]\nVersioMajor=6\n[Unitats]\nC=\n");
    EXPECT_EQ(LlegeixValorSistema(SECCIO_SISTEMA_WINDOWS, CLAU_VERSIO_MAJOR, ""), "6");
    EXPECT_EQ(DonaCarpetaUnitat('C'), "");
}

// A sistema.ini a user wrote with one section, in a root no program has
// made yet: what it lacks takes its default, in a run that only reads (a
// tool: it makes nothing) as in one that makes the root; what it gives stays.
struct CasSistemaIniParcial {
    const char* nom;
    const char* text;
    const char* seccio;
    const char* clau;
    const char* valor;
};

void PrintTo(const CasSistemaIniParcial& c, std::ostream* os) { *os << c.nom; }

class SistemaIniParcial : public SistemaProva, public ::testing::WithParamInterface<CasSistemaIniParcial> {};

TEST_P(SistemaIniParcial, WhatItLacksTakesItsDefault)
{
    const CasSistemaIniParcial& c = GetParam();
    for (const bool nomes_lectura : {true, false}) {
        SCOPED_TRACE(nomes_lectura ? "a run that only reads" : "a run that makes the root");
        fs::remove_all(Arrel());
        fs::create_directory(Arrel());
        {
            std::ofstream f(Arrel() / "sistema.ini", std::ios::binary);
            f << c.text;
        }
        ReiniciaSistema();
        PosaSistemaNomesLectura(nomes_lectura);
        EXPECT_EQ(DonaCarpetaUnitat('C'), (Arrel() / "drive_c").string());
        EXPECT_EQ(DonaCarpetaUnitat('Z'), "/");
        EXPECT_EQ(LlegeixValorSistema(SECCIO_SISTEMA_CARPETES, CLAU_CARPETA_SISTEMA, ""), "C:\\WINDOWS\\system32");
        EXPECT_EQ(LlegeixValorSistema(SECCIO_SISTEMA_PANTALLA, CLAU_BITS_PER_PIXEL, ""), "24");
        EXPECT_EQ(LlegeixValorSistema(c.seccio, c.clau, "?"), c.valor);
        EXPECT_EQ(NomProgramaALinux("C:\\WINDOWS"), (Arrel() / "drive_c/WINDOWS").string());
        // The user's file is theirs: read, not rewritten.
        EXPECT_EQ(LlegeixFitxer(Arrel() / "sistema.ini"), c.text);
        EXPECT_EQ(fs::is_directory(Arrel() / "drive_c/WINDOWS/system32"), !nomes_lectura);
        PosaSistemaNomesLectura(false);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, SistemaIniParcial,
    ::testing::Values(
        CasSistemaIniParcial{"OnlyTheCertificates", "[Internet]\nCertificatsCA=/etc/ca.pem\n", "Internet",
                             "CertificatsCA", "/etc/ca.pem"},
        CasSistemaIniParcial{"AnEmptySection", "[Biblioteques]\n", "Biblioteques", "x", "?"},
        CasSistemaIniParcial{"OneKeyOfASection", "[Windows]\nVersioMajor=6\n", "Windows", "VersioMenor", "1"},
        CasSistemaIniParcial{"AFurtherDriveOnly", "[Unitats]\nD=/srv\n", "Unitats", "D", "/srv"},
        // The mark an editor writes first does not hide the first section.
        CasSistemaIniParcial{"AfterAByteOrderMark", "\xEF\xBB\xBF[Unitats]\r\nD=/srv\r\n", "Unitats", "D", "/srv"}),
    [](const ::testing::TestParamInfo<CasSistemaIniParcial>& i) { return std::string(i.param.nom); });

// A sistema.ini the program cannot use is named with the reason, and the
// defaults serve; nothing is written over it.
struct CasSistemaIniInservible {
    const char* nom;
    void (*prepara)(const fs::path& arrel);
    const char* motiu;
};

void PrintTo(const CasSistemaIniInservible& c, std::ostream* os) { *os << c.nom; }

class SistemaIniInservible : public SistemaProva, public ::testing::WithParamInterface<CasSistemaIniInservible> {};

TEST_P(SistemaIniInservible, ItIsNamedWithTheReason)
{
    const CasSistemaIniInservible& c = GetParam();
    c.prepara(Arrel());
    ASSERT_FALSE(HasFatalFailure());
    const fs::path ini = Arrel() / "sistema.ini";
    const fs::file_type tipus = fs::symlink_status(ini).type();
    const std::string abans = tipus == fs::file_type::regular ? LlegeixFitxer(ini) : "";
    ReiniciaSistema();
    testing::internal::CaptureStderr();
    EXPECT_EQ(DonaCarpetaUnitat('C'), (Arrel() / "drive_c").string());
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find((Arrel() / "sistema.ini").string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.motiu), std::string::npos) << error;
    EXPECT_EQ(fs::symlink_status(ini).type(), tipus);
    if (tipus == fs::file_type::regular) {
        EXPECT_EQ(LlegeixFitxer(ini), abans);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, SistemaIniInservible,
    ::testing::Values(
        CasSistemaIniInservible{"ALink",
                                [](const fs::path& a) {
                                    std::ofstream(a / "altre.ini") << "[Unitats]\nC=/\n";
                                    fs::create_symlink("altre.ini", a / "sistema.ini");
                                },
                                "it is a symbolic link"},
        CasSistemaIniInservible{"AFolder", [](const fs::path& a) { fs::create_directory(a / "sistema.ini"); },
                                "it is no regular file"},
        CasSistemaIniInservible{"AnotherUsersFile",
                                [](const fs::path& a) {
                                    std::ofstream(a / "sistema.ini") << "[Unitats]\nC=/\n";
                                    ASSERT_EQ(chown((a / "sistema.ini").c_str(), 65534, 65534), 0);
                                },
                                "another user owns it"},
        // Larger than any settings file: refused on its size, unread (a
        // sparse file: the size is all it has).
        CasSistemaIniInservible{"LargerThanAnySettingsFile",
                                [](const fs::path& a) {
                                    std::ofstream(a / "sistema.ini") << "[Unitats]\nC=/\n";
                                    fs::resize_file(a / "sistema.ini", MIDA_MAXIMA_FITXER_INI + 1);
                                },
                                "it is larger than 33554432 bytes"},
        CasSistemaIniInservible{"LinesEndedByALoneCR",
                                [](const fs::path& a) {
                                    std::ofstream(a / "sistema.ini") << "[Unitats]\rC=/\rZ=/\r";
                                },
                                "its lines end in a lone CR"},
        CasSistemaIniInservible{"RandomBytes",
                                [](const fs::path& a) {
                                    std::ofstream(a / "sistema.ini", std::ios::binary) << BytesAleatoris(4096, 101);
                                },
                                "it is no UTF-8 text"},
        CasSistemaIniInservible{"AStrayLine",
                                [](const fs::path& a) {
                                    std::ofstream(a / "sistema.ini") << "[Unitats]\nC=/\nZ /\n";
                                },
                                "line 3 is neither a section header, a key of a section nor a comment"},
        CasSistemaIniInservible{"AKeyBeforeAnySection",
                                [](const fs::path& a) { std::ofstream(a / "sistema.ini") << "C=/\n[Unitats]\n"; },
                                "line 1 is neither"},
        CasSistemaIniInservible{"AHeaderNotClosed",
                                [](const fs::path& a) { std::ofstream(a / "sistema.ini") << "\n[Unitats\nC=/\n"; },
                                "line 2 is neither"},
        // One mark is skipped, as every reader skips one: a second is text.
        CasSistemaIniInservible{"TwoByteOrderMarks",
                                [](const fs::path& a) {
                                    std::ofstream(a / "sistema.ini") << "\xEF\xBB\xBF\xEF\xBB\xBF[Unitats]\nC=/\n";
                                },
                                "line 1 is neither"}),
    [](const ::testing::TestParamInfo<CasSistemaIniInservible>& i) { return std::string(i.param.nom); });

// The installer reads the system before its command line is checked, and
// again after: a sistema.ini that cannot be used is named once. The same
// file changed since is named again.
TEST_F(Sistema, ASistemaIniThatCannotBeUsedIsNamedOnce)
{
    const fs::path ini = Arrel() / "sistema.ini";
    const auto vegades = [&](const std::string& text) {
        size_t n = 0;
        for (size_t p = 0; (p = text.find(ini.string() + " cannot be used", p)) != std::string::npos; ++p)
            ++n;
        return n;
    };
    std::ofstream(ini) << "[Unitats]\rC=/\r";
    testing::internal::CaptureStderr();
    PosaSistemaNomesLectura(true);
    ReiniciaSistema();
    EXPECT_EQ(DonaCarpetaUnitat('C'), (Arrel() / "drive_c").string());
    PosaSistemaNomesLectura(false);
    ReiniciaSistema();
    EXPECT_EQ(DonaCarpetaUnitat('C'), (Arrel() / "drive_c").string());
    std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(vegades(error), 1u) << error;

    std::ofstream(ini) << "[Unitats]\nC=/\nZ /\n";
    testing::internal::CaptureStderr();
    ReiniciaSistema();
    EXPECT_EQ(DonaCarpetaUnitat('C'), (Arrel() / "drive_c").string());
    error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(vegades(error), 1u) << error;
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
}

// A first use killed while sistema.ini's new file is written beside it (no
// journal can name that file yet) leaves it; the next use that makes the
// system removes it, and only such files: the replacement routine's exact
// form beside sistema.ini, regular, of the run's user. A use that only
// reads (a tool) removes nothing.
TEST_F(Sistema, AKilledFirstUseLeavesNoNewFileOfSistemaIniForGood)
{
    const fs::path arrel = Arrel() / "nova";
    std::fflush(nullptr);
    const pid_t fill = fork();
    ASSERT_GE(fill, 0);
    if (fill == 0) {
        setenv("ORVALIS_SISTEMA", arrel.c_str(), 1);
        ReiniciaEstatProces();
        // The new file written and flushed, before it takes its name.
        GanxosFitxers.PasPublicacio = [](char pas, const std::string& cami) {
            if (pas == 'f' && cami.ends_with("/sistema.ini"))
                raise(SIGKILL);
        };
        DonaArrelSistema();
        _exit(0);
    }
    int estat = 0;
    ASSERT_EQ(waitpid(fill, &estat, 0), fill);
    ASSERT_TRUE(WIFSIGNALED(estat) && WTERMSIG(estat) == SIGKILL) << "the first use was not killed";
    const std::set<std::string> deixats = Noms(arrel);
    ASSERT_EQ(deixats.size(), 1u);
    const std::string deixat = *deixats.begin();
    ASSERT_EQ(deixat.rfind("sistema.ini.~vx", 0), 0u) << deixat;
    ASSERT_EQ(deixat.size(), std::string("sistema.ini.~vx").size() + 10) << deixat;

    // Another process's new file of the run's user goes too; what merely
    // looks like one stays.
    const std::string base = "sistema.ini.~vx";
    const std::string altre_proces = base + "Qr5Z" + "a1B2c3";
    std::ofstream(arrel / altre_proces) << "[Unitats]\n";
    const std::string altre_usuari = base + "Uu00" + "xxxxxx";
    std::ofstream(arrel / altre_usuari) << "x";
    ASSERT_EQ(chown((arrel / altre_usuari).c_str(), 65534, 65534), 0);
    std::ofstream(Arrel() / "fora.txt") << "fora";
    const std::string enllac = base + "Ll00" + "yyyyyy";
    fs::create_symlink(Arrel() / "fora.txt", arrel / enllac);
    const std::string carpeta = base + "Cc00" + "zzzzzz";
    fs::create_directory(arrel / carpeta);
    const std::set<std::string> semblants = {
        base + "Aa00" + "bbbbb",   base + "Aa00" + "bbbbbbb", base + "Aa00" + "bbb-bb",
        "Sistema.ini.~vxAa00bbbbbb", "registre.reg.~vxAa00bbbbbb", "sistema.ini~vxAa00bbbbbb"};
    for (const std::string& nom : semblants)
        std::ofstream(arrel / nom) << "x";

    std::set<std::string> queden = {altre_usuari, enllac, carpeta};
    queden.insert(semblants.begin(), semblants.end());
    std::set<std::string> abans = queden;
    abans.insert({deixat, altre_proces});
    setenv("ORVALIS_SISTEMA", arrel.c_str(), 1);
    PosaSistemaNomesLectura(true);
    ReiniciaSistema();
    DonaArrelSistema();
    EXPECT_EQ(Noms(arrel), abans);
    PosaSistemaNomesLectura(false);

    ReiniciaSistema();
    DonaArrelSistema();
    std::set<std::string> despres = Noms(arrel);
    EXPECT_TRUE(despres.count("sistema.ini"));
    for (const std::string& nom : {std::string("sistema.ini"), std::string("drive_c"), std::string("unc")})
        despres.erase(nom);
    EXPECT_EQ(despres, queden);
    EXPECT_EQ(LlegeixFitxer(Arrel() / "fora.txt"), "fora");
    setenv("ORVALIS_SISTEMA", Arrel().c_str(), 1);
}

TEST_F(Sistema, SettingsTakeFurtherDrivesAndComeIn1252)
{
    EscriuFitxer("sistema.ini",
                 "; comment\n[ unitats ]\r\nd = dades\r\nE=/usr\nC=\nz=/\n\n"
                 "[Carpetes]\nEscriptoriUsuari = D:\\Escriptori de Jos\xc3\xa9\n");
    EXPECT_EQ(DonaCarpetaUnitat('D'), (Arrel() / "dades").string());
    EXPECT_EQ(DonaCarpetaUnitat('e'), "/usr");
    EXPECT_EQ(DonaCarpetaUnitat('C'), "");
    EXPECT_EQ(NomProgramaALinux("c:\\x"), "");
    EXPECT_EQ(LlegeixValorSistema("CARPETES", "escriptoriusuari", ""), "D:\\Escriptori de Jos\xe9");
    EXPECT_TRUE(fs::is_directory(Arrel() / "dades/Escriptori de Jos\xc3\xa9"));
    EXPECT_EQ(NomLinuxAPrograma("/usr/bin"), "E:\\bin");
}

// A later run finds the system made: sistema.ini is read and left as it is,
// and only a special folder removed since is made again.
TEST_F(Sistema, ALaterRunReadsTheSystemAndMakesOnlyWhatIsMissing)
{
    DonaArrelSistema();
    const fs::path ini = Arrel() / "sistema.ini";
    const std::string text = LlegeixFitxer(ini);
    struct stat abans {};
    ASSERT_EQ(stat(ini.c_str(), &abans), 0);
    fs::remove_all(Arrel() / "drive_c/WINDOWS/system32");
    // Spelt in other capitals: the name mapping finds it, and no twin is made.
    fs::rename(Arrel() / "drive_c/Documents and Settings", Arrel() / "drive_c/DOCUMENTS AND SETTINGS");
    ReiniciaSistema();
    EXPECT_EQ(DonaArrelSistema(), Arrel().string());
    struct stat despres {};
    ASSERT_EQ(stat(ini.c_str(), &despres), 0);
    EXPECT_EQ(despres.st_ino, abans.st_ino);
    EXPECT_EQ(despres.st_mtim.tv_nsec, abans.st_mtim.tv_nsec);
    EXPECT_EQ(LlegeixFitxer(ini), text);
    EXPECT_TRUE(fs::is_directory(Arrel() / "drive_c/WINDOWS/system32"));
    EXPECT_EQ(Noms(Arrel() / "drive_c"), (std::set<std::string>{"WINDOWS", "DOCUMENTS AND SETTINGS"}));

    // A drive's folder given through a link: a path through another link to
    // the same folder is that drive's too.
    fs::create_directories(Arrel() / "dades");
    fs::create_directory_symlink(Arrel() / "dades", Arrel() / "enllac");
    fs::create_directory_symlink(Arrel() / "dades", Arrel() / "altre");
    EscriuSistemaIni("[Unitats]\nD=enllac\nZ=/\n");
    EXPECT_EQ(DonaCarpetaUnitat('D'), (Arrel() / "enllac").string());
    EXPECT_EQ(NomLinuxAPrograma((Arrel() / "altre/x.txt").string()), "D:\\x.txt");
    EXPECT_EQ(DonaCarpetaRealUnitat('D'), fs::canonical(Arrel() / "dades").string());
}

// sistema.ini is not flushed to disk when first made: one that a crash left
// empty is made again, never read as a system without drives or folders.
TEST_F(Sistema, AnEmptySistemaIniIsMadeAgain)
{
    DonaArrelSistema();
    const std::string text = LlegeixFitxer(Arrel() / "sistema.ini");
    fs::remove_all(Arrel() / "drive_c");
    EscriuSistemaIni("");
    EXPECT_EQ(DonaCarpetaUnitat('C'), (Arrel() / "drive_c").string());
    EXPECT_EQ(LlegeixFitxer(Arrel() / "sistema.ini"), text);
    EXPECT_TRUE(fs::is_directory(Arrel() / "drive_c/WINDOWS/system32"));
}

// A process killed as its first use published sistema.ini, before it made
// the rest, leaves a half-made root: the next process makes what it lacks
// (the folders and the command interpreter that shortcuts check for), and
// only that: an interpreter in other capitals is the interpreter.
TEST_F(Sistema, AHalfMadeRootGetsWhatItLacks)
{
    ASSERT_TRUE(MataPrimerUsArrel(Arrel())) << "the first use was not killed";
    const fs::path sistema32 = Arrel() / "drive_c/WINDOWS/system32";
    ASSERT_TRUE(fs::exists(Arrel() / "sistema.ini"));
    ASSERT_FALSE(fs::exists(sistema32));

    ReiniciaSistema();
    DonaArrelSistema();
    ASSERT_EQ(Noms(sistema32), std::set<std::string>{"cmd.exe"});
    fs::rename(sistema32 / "cmd.exe", sistema32 / "CMD.EXE");
    ReiniciaSistema();
    DonaArrelSistema();
    EXPECT_EQ(Noms(sistema32), std::set<std::string>{"CMD.EXE"});
}

TEST_F(Sistema, RootFollowsTheEnvironment)
{
    const fs::path altra = Arrel() / "altra";
    setenv("ORVALIS_SISTEMA", (altra.string() + "/./").c_str(), 1);
    ReiniciaSistema();
    EXPECT_EQ(DonaArrelSistema(), altra.string());
    EXPECT_TRUE(fs::exists(altra / "sistema.ini"));

    // Unset, it is .orvalis in the home folder.
    const char* home = std::getenv("HOME");
    const std::string home_desat = home ? home : "";
    setenv("HOME", Arrel().c_str(), 1);
    unsetenv("ORVALIS_SISTEMA");
    ReiniciaSistema();
    EXPECT_EQ(DonaArrelSistema(), (Arrel() / ".orvalis").string());
    EXPECT_TRUE(fs::exists(Arrel() / ".orvalis/sistema.ini"));
    if (home)
        setenv("HOME", home_desat.c_str(), 1);
    else
        unsetenv("HOME");
}

// Run as a child by the test below: makes the private temporary folder, puts a
// file in it and reports where it is, then ends normally.
TEST(FillTemporal, FaCarpetaTemporal)
{
    const char* informe = std::getenv("VX_PROVA_INFORME_TEMPORAL");
    if (!informe)
        GTEST_SKIP() << "the body of a child process: VX_PROVA_INFORME_TEMPORAL is not set";
    const std::string& temporal = DonaDirectoriTemporalPrivat();
    ASSERT_FALSE(temporal.empty());
    std::ofstream(temporal + "/dins") << "x";
    std::ofstream(informe) << temporal << "\n" << DonaDirectoriTemporalPlataforma();
}

TEST_F(Sistema, PrivateTemporaryFolderGoesWithTheProcess)
{
    const fs::path informe = Arrel() / "informe";
    const fs::path tmp = Arrel() / "tmp";
    fs::create_directory(tmp);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("VX_PROVA_INFORME_TEMPORAL", informe.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        if (!std::freopen("/dev/null", "w", stdout))
            _exit(127);
        execl("/proc/self/exe", "prova_sistema", "--gtest_filter=FillTemporal.*",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int estat = 0;
    ASSERT_EQ(waitpid(pid, &estat, 0), pid);
    ASSERT_TRUE(WIFEXITED(estat) && WEXITSTATUS(estat) == 0);
    std::ifstream f(informe);
    std::string linux_, programa;
    std::getline(f, linux_);
    std::getline(f, programa);
    EXPECT_EQ(fs::path(linux_).parent_path(), tmp);
    EXPECT_EQ(fs::path(linux_).filename().string().rfind("orvalis-", 0), 0u);
    EXPECT_FALSE(fs::exists(linux_));
    EXPECT_EQ(programa, NomLinuxAPrograma(linux_) + "\\");
    EXPECT_EQ(Noms(tmp), std::set<std::string>{});
}

TEST_F(Sistema, ForkedChildLeavesItsParentsTemporaryFolder)
{
    const std::string temporal = DonaDirectoriTemporalPrivat();
    ASSERT_TRUE(fs::is_directory(temporal));
    EXPECT_EQ(NomProgramaALinux(DonaDirectoriTemporalPlataforma()), temporal);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
        std::exit(0);  // runs the exit handlers, as a child that ends normally would
    int estat = 0;
    ASSERT_EQ(waitpid(pid, &estat, 0), pid);
    EXPECT_TRUE(fs::is_directory(temporal));
}

}  // namespace
