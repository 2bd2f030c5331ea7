// Another user who links the run's lock files, each new one the moment it is
// made (where the kernel's guard is off: set for each link and put back at
// once), does not keep the run out: with no other run there, it installs.
#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include "missatges/inst_vx5.h"
#include "plataforma/bloqueig.h"
#include "plataforma/prova_enllacos_durs_comu.h"
#include "prova_instalador_comu.h"

namespace {

// Read by the hook in the run's child: the user and the folder their links go to.
struct EnllacosUsuari {
    fs::path carpeta;
    uid_t uid = 0;
    gid_t gid = 0;
    int fets = 0;
} Usuari;

// Links the lock file just made, as the user, into the user's folder.
void EnllacaComLUsuari(int carpeta, const std::string& nom)
{
    char cami[PATH_MAX];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(carpeta)).c_str(), cami, sizeof cami - 1);
    if (n <= 0)
        return;
    bool maquina = false;
    enllacos_durs::EnllacaComA(fs::path(std::string(cami, static_cast<size_t>(n))) / nom,
                               Usuari.carpeta / (nom + "." + std::to_string(Usuari.fets++)), Usuari.uid, Usuari.gid,
                               maquina);
}

using ProvaBloqueigRenovacions = ProvaInstalador;

TEST_F(ProvaBloqueigRenovacions, AUserLinkingEveryNewLockFileDoesNotKeepTheRunOut)
{
    REQUEREIX_PROGRAMA();
    const passwd* ningu = Ningu();
    REQUEREIX(geteuid() == 0 && ningu != nullptr, "another user's links need root and the user nobody");
    PosaTemporalPropi();
    EscriuPaquetAmbParametres({{"dades\\a.txt", "a"}}, "[Orvalis]\r\nVersio=5\r\n");
    // The user reaches the system root's names, and has a folder of their
    // own on the same file system.
    ASSERT_EQ(chmod(Arrel().c_str(), 0755), 0);
    const fs::path usuari = DirectoriProva() / "usuari";
    fs::create_directories(usuari);
    ASSERT_EQ(chown(usuari.c_str(), ningu->pw_uid, ningu->pw_gid), 0);
    Usuari = {usuari, ningu->pw_uid, ningu->pw_gid, 0};
    // The lock file a killed run left, linked by the user.
    const fs::path bloqueig = Arrel() / "inst_vx5.bloqueig";
    std::ofstream(bloqueig).close();
    ASSERT_EQ(chmod(bloqueig.c_str(), 0600), 0);
    bool maquina = false;
    const std::string motiu = enllacos_durs::EnllacaComA(bloqueig, usuari / "primer", ningu->pw_uid, ningu->pw_gid,
                                                         maquina);
    REQUEREIX_MAQUINA(!maquina, motiu);
    ASSERT_EQ(motiu, "");

    const ResultatExecucio r = ExecutaAmbGanxos({"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"},
                                                [] { GanxosBloqueig.FitxerNou = EnllacaComLUsuari; });
    Usuari = {};
    EXPECT_EQ(r.codi, 0) << r.sortida << r.errors;
    const std::string correcta = Cp1252AUtf8(Text(msg::Instal_lacio_correcta, IDIOMA_CATALA));
    EXPECT_NE(r.sortida.find("inst_vx5: " + correcta), std::string::npos) << r.sortida;
    EXPECT_EQ(Llegeix("Orvalis\\dades\\a.txt"), "a");
    // Every new lock file the run made got the user's link (the system
    // root's among them); the run let them go and removed them.
    size_t enllacos = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(usuari))
        enllacos += e.path().filename() != "primer";
    EXPECT_GE(enllacos, 1u);
    EXPECT_FALSE(fs::exists(bloqueig));
}

}  // namespace
