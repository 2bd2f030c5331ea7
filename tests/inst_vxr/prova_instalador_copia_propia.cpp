// The installer's copy of itself that an earlier run left in the program
// folder, byte for byte the running program: a root run keeps it only when
// it is root's, has one name, no set-user-ID or set-group-ID bit, and no
// other user can write it. Any other is written again as a new file is:
// root's, one name, neither bit, the running program's permission bits.
#include <sys/stat.h>

#include "comu/eines_prova.h"
#include "prova_instalador_comu.h"

namespace {

struct CasCopiaPropia {
    const char* nom;
    mode_t mode;         // of the copy there before the run
    bool de_ningu;       // nobody owns it
    bool segon_enllac;   // a second name for it in a folder of nobody's
    bool queda;          // kept as it is (else written again)
};
void PrintTo(const CasCopiaPropia& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaCopiaPropia : public ProvaInstalador, public ::testing::WithParamInterface<CasCopiaPropia> {
protected:
    void SetUp() override
    {
        ProvaInstalador::SetUp();
        PosaTemporalPropi();
    }
};

TEST_P(ProvaCopiaPropia, IsKeptOnlyWhenItIsTheRunsUsersAlone)
{
    REQUEREIX_PROGRAMA();
    ASSERT_EQ(geteuid(), 0u) << "files of another user need root (CI runs as root)";
    ASSERT_NE(Ningu(), nullptr);
    const CasCopiaPropia& cas = GetParam();
    EscriuPaquetAmbParametres({{"dades\\a.txt", "a"}}, "[Orvalis]\r\nVersio=5\r\n");
    const fs::path copia = L("Orvalis\\inst_vx5.exe");
    fs::create_directories(copia.parent_path());
    ASSERT_TRUE(fs::copy_file(Programa(), copia));
    ASSERT_EQ(chmod(copia.c_str(), cas.mode), 0);
    if (cas.de_ningu) {
        ASSERT_EQ(lchown(copia.c_str(), Ningu()->pw_uid, Ningu()->pw_gid), 0);
    }
    // (chown clears the set-id bits: the mode goes on after it.)
    ASSERT_EQ(chmod(copia.c_str(), cas.mode), 0);
    const fs::path altre_nom = DirectoriProva() / "ningu" / "inst_vx5.exe";
    if (cas.segon_enllac) {
        fs::create_directories(altre_nom.parent_path());
        ASSERT_EQ(lchown(altre_nom.parent_path().c_str(), Ningu()->pw_uid, Ningu()->pw_gid), 0);
        fs::create_hard_link(copia, altre_nom);
    }
    struct stat abans {};
    ASSERT_EQ(lstat(copia.c_str(), &abans), 0);

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    EXPECT_EQ(r.codi, 0) << r.errors << r.sortida << r.transcripcio;
    struct stat despres {}, programa {};
    ASSERT_EQ(lstat(copia.c_str(), &despres), 0);
    ASSERT_EQ(stat(Programa().c_str(), &programa), 0);
    ASSERT_TRUE(S_ISREG(despres.st_mode));
    EXPECT_TRUE(LlegeixFitxer(copia) == LlegeixFitxer(Programa()));
    if (cas.queda) {
        EXPECT_EQ(despres.st_ino, abans.st_ino) << "written again";
        EXPECT_EQ(despres.st_mode & 07777, cas.mode);
        return;
    }
    EXPECT_NE(despres.st_ino, abans.st_ino) << "kept";
    EXPECT_EQ(despres.st_uid, 0u);
    EXPECT_EQ(despres.st_nlink, 1u);
    EXPECT_EQ(despres.st_mode & 07777, programa.st_mode & 0777) << std::oct << despres.st_mode;
    if (cas.segon_enllac) {
        EXPECT_TRUE(LlegeixFitxer(altre_nom) == LlegeixFitxer(Programa()));
        struct stat st {};
        ASSERT_EQ(lstat(altre_nom.c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, abans.st_ino) << "the other name keeps the old file";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaCopiaPropia,
    ::testing::Values(CasCopiaPropia{"TheRunsUsersOwn", 0755, false, false, true},
                      CasCopiaPropia{"SetUserID", 04755, false, false, false},
                      CasCopiaPropia{"SetGroupIDAndWritableByAll", 02777, false, false, false},
                      CasCopiaPropia{"WritableByAll", 0777, false, false, false},
                      CasCopiaPropia{"AnotherUsers", 0755, true, false, false},
                      CasCopiaPropia{"AnotherUsersWritableByAll", 0666, true, false, false},
                      CasCopiaPropia{"ASecondNameInAnotherUsersFolder", 0755, false, true, false}),
    [](const ::testing::TestParamInfo<CasCopiaPropia>& i) { return std::string(i.param.nom); });

}  // namespace
