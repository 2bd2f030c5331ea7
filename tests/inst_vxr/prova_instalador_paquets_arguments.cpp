// The packages a run is given: one it cannot open or read fails the run,
// named, and more than one package or destination on the command line is bad
// usage, refused before anything is made, as every refused command line is.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "missatges/general.h"
#include "missatges/inst_vx5.h"
#include "prova_instalador_comu.h"

namespace {

// What stands at the package's name.
enum class Inobrible { Fifo, EnllacDevNull };

struct CasInobrible {
    const char* nom;
    Inobrible tipus;
};
void PrintTo(const CasInobrible& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaPaquetsInobribles : public ProvaInstalador, public ::testing::WithParamInterface<CasInobrible> {
protected:
    void SetUp() override
    {
        ProvaInstalador::SetUp();
        PosaTemporalPropi();
    }
};

TEST_P(ProvaPaquetsInobribles, FailTheRunNamingThePackage)
{
    REQUEREIX_PROGRAMA();
    const CasInobrible& cas = GetParam();
    fs::create_directories(L("font"));
    const fs::path paquet = L("font\\mal.vxz");
    if (cas.tipus == Inobrible::Fifo)
        ASSERT_EQ(mkfifo(paquet.c_str(), 0644), 0);
    else
        fs::create_symlink("/dev/null", paquet);
    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\mal.vxz"});
    EXPECT_EQ(r.codi, 1) << r.errors << r.sortida << r.transcripcio;
    EXPECT_EQ(r.sortida.find("La instal·lació ha acabat correctament."), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find("Instal·lació no acabada."), std::string::npos) << r.sortida;
    const std::string nom = paquet.string();  // the terminal names Linux paths
    EXPECT_NE(r.sortida.find(TextAmbFitxer(msg::Paquet_no_obert_s, nom)), std::string::npos)
        << r.sortida;
    EXPECT_NE(r.errors.find(TextAmbFitxer(msg::Paquet_no_obert_s, nom)), std::string::npos) << r.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaPaquetsInobribles,
    ::testing::Values(CasInobrible{"Fifo", Inobrible::Fifo}, CasInobrible{"EnllacADevNull", Inobrible::EnllacDevNull}),
    [](const ::testing::TestParamInfo<CasInobrible>& i) { return std::string(i.param.nom); });

// A package its user may not read (mode 000), the run as that user: the same
// failure, with the system's reason. The run's own places (its system root,
// its temporary folder, the transcript's folder) are that user's.
TEST_F(ProvaPaquetsInobribles, ModeZeroAsAUserFailsTheRun)
{
    REQUEREIX_PROGRAMA();
    REQUEREIX_EINA("setpriv");
    ASSERT_EQ(geteuid(), 0u) << "running as another user needs root (CI runs as root)";
    const passwd* ningu = getpwnam("nobody");
    ASSERT_NE(ningu, nullptr);
    for (const fs::path& p : {DirectoriProva(), TemporalPropi()})
        ASSERT_EQ(chown(p.c_str(), ningu->pw_uid, ningu->pw_gid), 0);
    const std::vector<std::string> com_a_ningu{"--reuid=" + std::to_string(ningu->pw_uid),
                                               "--regid=" + std::to_string(ningu->pw_gid), "--clear-groups"};
    std::vector<std::string> prova{CercaEina("setpriv")};
    prova.insert(prova.end(), com_a_ningu.begin(), com_a_ningu.end());
    prova.insert(prova.end(), {"test", "-w", DirectoriProva().string()});
    REQUEREIX(ExecutaOrdre(prova).codi == 0, "nobody cannot reach the test's folder " + DirectoriProva().string());
    const fs::path paquet = DirectoriProva() / "mal.vxz";
    EscriuPaquetAmbParametres({{"dades\\a.txt", "a"}}, "[Orvalis]\r\nVersio=5\r\n", "font\\bo.vxz");
    fs::copy_file(L("font\\bo.vxz"), paquet);
    ASSERT_EQ(chown(paquet.c_str(), ningu->pw_uid, ningu->pw_gid), 0);
    ASSERT_EQ(chmod(paquet.c_str(), 0), 0);
    const fs::path arrel = DirectoriProva() / "arrel_ningu";
    std::vector<std::string> arguments = com_a_ningu;
    arguments.insert(arguments.end(), {Programa(), "/DT=c:\\Orvalis", paquet.string()});
    setenv("ORVALIS_SISTEMA", arrel.c_str(), 1);
    const ResultatExecucio r = Executa("defecte", arguments, "", CercaEina("setpriv"));
    setenv("ORVALIS_SISTEMA", Arrel().c_str(), 1);
    EXPECT_EQ(r.codi, 1) << r.errors << r.sortida << r.transcripcio;
    EXPECT_EQ(r.sortida.find("La instal·lació ha acabat correctament."), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find("Instal·lació no acabada."), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find(TextAmbFitxer(msg::Paquet_no_obert_s, paquet.string())), std::string::npos) << r.sortida;
    EXPECT_NE(r.errors.find(TextAmbFitxer(msg::Paquet_no_obert_s, paquet.string())), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("Permission denied"), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists(arrel / "drive_c" / "Orvalis" / "dades" / "a.txt"));
}

// Two packages, or two destinations, named are not joined into one name
// (the second /DT= was read as part of the package's): bad usage, both
// named, and nothing made, the system root included.
struct CasUsDoble {
    const char* nom;
    std::vector<std::string> arguments;  // {P} and {E} the two packages
    const char* motiu;                   // the reason's start, as standard error tells it
};
void PrintTo(const CasUsDoble& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaUsDoble : public ProvaInstalador, public ::testing::WithParamInterface<CasUsDoble> {};

TEST_P(ProvaUsDoble, IsBadUsageNamingBothAndMakesNothing)
{
    REQUEREIX_PROGRAMA();
    const CasUsDoble& cas = GetParam();
    EscriuPaquetAmbParametres({{"dades\\a.txt", "a"}}, "[Orvalis]\r\nVersio=5\r\n", "font\\p.vxz");
    EscriuPaquetAmbParametres({{"dades\\b.txt", "b"}}, "[Orvalis]\r\nVersio=5\r\n", "font\\extra.vxz");
    auto posa = [this](std::string text) {
        for (const auto& [marca, paquet] : {std::pair{"{P}", "font\\p.vxz"}, std::pair{"{E}", "font\\extra.vxz"}})
            if (const size_t p = text.find(marca); p != std::string::npos)
                text.replace(p, 3, L(paquet).string());
        return text;
    };
    std::vector<std::string> arguments;
    for (const std::string& a : cas.arguments)
        arguments.push_back(posa(a));
    const fs::path nova = DirectoriProva() / "arrel_nova";
    setenv("ORVALIS_SISTEMA", nova.c_str(), 1);
    const ResultatExecucio r = Executa("defecte", arguments);
    setenv("ORVALIS_SISTEMA", Arrel().c_str(), 1);
    EXPECT_EQ(r.codi, 3) << r.errors << r.sortida;
    EXPECT_EQ(r.errors.rfind("inst_vx5: " + posa(cas.motiu) + "\nUsage: inst_vx5", 0), 0u) << r.errors;
    EXPECT_EQ(r.sortida, "");
    EXPECT_FALSE(fs::exists(nova)) << "the refused run made its system root";
    EXPECT_FALSE(fs::exists(L("Orvalis")));
    EXPECT_FALSE(fs::exists(L("x")));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaUsDoble,
    ::testing::Values(
        CasUsDoble{"DosPaquets", {"/DT=c:\\Orvalis", "{P}", "{E}"}, "more than one package: {P} and {E}"},
        CasUsDoble{"DestiAbansIDespres", {"/DT=c:\\x", "{P}", "/DT=c:\\y"},
                   "the option /DT is given more than once: /DT=c:\\x and /DT=c:\\y"},
        CasUsDoble{"DuesDestinsSenseCapPaquet", {"/DT=c:\\x", "/dt=c:\\Orvalis"},
                   "the option /DT is given more than once: /DT=c:\\x and /dt=c:\\Orvalis"}),
    [](const ::testing::TestParamInfo<CasUsDoble>& i) { return std::string(i.param.nom); });

// A refused command line is checked before anything is made: no system root
// (nor, in one that is there, a log, a lock or a journal), nothing left in
// the temporary folder; the reason comes from the catalogue all the same, on
// standard error and in a box: a usage error's in English, as every other
// usage error and the usage itself are; a package that cannot be had (a
// folder given as one named as a folder) in the run's language.
struct CasLiniaRefusada {
    const char* nom;
    std::vector<std::string> arguments;  // "{FONT}" the test's source folder
    int codi;
    uint16_t missatge;
    const char* argument;  // its %s, "{FONT}" as above
    const char* sistema_ini;  // "" no system root before the run; {TEMPORAL} the runs' TMPDIR
    int idioma = IDIOMA_CATALA;  // the reason's
};
void PrintTo(const CasLiniaRefusada& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaLiniesRefusades : public ProvaInstalador, public ::testing::WithParamInterface<CasLiniaRefusada> {
protected:
    void SetUp() override
    {
        ProvaInstalador::SetUp();
        PosaTemporalPropi();
    }
};

TEST_P(ProvaLiniesRefusades, MakeNothing)
{
    REQUEREIX_PROGRAMA();
    const CasLiniaRefusada& cas = GetParam();
    auto font = [this](std::string text) {
        if (const size_t p = text.find("{FONT}"); p != std::string::npos)
            text.replace(p, 6, L("font").string());
        return text;
    };
    fs::create_directories(L("font"));
    const fs::path nova = DirectoriProva() / "arrel_nova";
    std::map<std::string, std::string> abans;
    if (*cas.sistema_ini) {
        fs::create_directories(nova);
        // A drive reaches the temporary folder (the catalogue the run unpacks), not the one named.
        std::string text = cas.sistema_ini;
        text.replace(text.find("{TEMPORAL}"), 10, TemporalPropi().string());
        std::ofstream(nova / "sistema.ini", std::ios::binary) << text;
        // A killed run's journal and lock file: a run that took the lock
        // and recovered would read, rewrite or remove them.
        std::ofstream(nova / "inst_vx5.diari", std::ios::binary) << "testimoni=AbCd\n";
        std::ofstream(nova / "inst_vx5.bloqueig", std::ios::binary).close();
        fs::permissions(nova / "inst_vx5.bloqueig", fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(nova / "inst_vx5.diari", fs::perms::owner_read | fs::perms::owner_write);
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(nova))
            abans[e.path().string()] = e.is_regular_file() ? LlegeixFitxer(e.path()) : "folder";
    }
    std::vector<std::string> arguments;
    for (const std::string& a : cas.arguments)
        arguments.push_back(font(a));
    setenv("ORVALIS_SISTEMA", nova.c_str(), 1);
    const ResultatExecucio r = Executa("defecte", arguments);
    setenv("ORVALIS_SISTEMA", Arrel().c_str(), 1);
    EXPECT_EQ(r.codi, cas.codi) << r.errors << r.sortida;
    std::string motiu = Cp1252AUtf8(Text(cas.missatge, cas.idioma));
    if (const size_t p = motiu.find("%s"); p != std::string::npos)
        motiu.replace(p, 2, font(cas.argument));
    EXPECT_EQ(r.errors.rfind("inst_vx5: " + motiu + "\n", 0), 0u) << r.errors;
    EXPECT_EQ(r.errors.find("Usage: inst_vx5") != std::string::npos, cas.codi == 3) << r.errors;
    EXPECT_NE(r.transcripcio.find(motiu), std::string::npos) << r.transcripcio;
    EXPECT_EQ(r.sortida, "");
    if (*cas.sistema_ini) {
        std::map<std::string, std::string> despres;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(nova))
            despres[e.path().string()] = e.is_regular_file() ? LlegeixFitxer(e.path()) : "folder";
        EXPECT_EQ(despres, abans) << "the refused run wrote in its system root";
    } else {
        EXPECT_FALSE(fs::exists(nova)) << "the refused run made its system root";
    }
    EXPECT_TRUE(fs::is_empty(TemporalPropi()));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaLiniesRefusades,
    ::testing::Values(
        CasLiniaRefusada{"DestiBuit", {"/DT="}, 3, msg::Desti_buit, "", "", IDIOMA_ANGLES},
        CasLiniaRefusada{"DestiBuitEntreCometes", {"/DT=\"\"", "c:\\font\\p.vxz"}, 3, msg::Desti_buit, "", "",
                         IDIOMA_ANGLES},
        CasLiniaRefusada{"PaquetAbsent", {"{FONT}/absent.vxz"}, 1, msg::No_puc_obrir_s, "{FONT}/absent.vxz", ""},
        CasLiniaRefusada{"CarpetaComAPaquet", {"/DT=c:\\Orvalis", "{FONT}"}, 1, msg::Paquet_es_carpeta_s, "{FONT}",
                         ""},
        // In a root that is there: no log, no lock, no journal.
        CasLiniaRefusada{"CapUnitatArribaALaCarpeta", {"/DT=/srv/orvalis"}, 3, msg::Cap_unitat_carpeta_s,
                         "/srv/orvalis", "[Unitats]\nC=drive_c\nZ=\nT={TEMPORAL}\n", IDIOMA_ANGLES}),
    [](const ::testing::TestParamInfo<CasLiniaRefusada>& i) { return std::string(i.param.nom); });

}  // namespace
