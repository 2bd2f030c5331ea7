// Files another user can reach into: the decoding layer a POSIX ACL lets
// another user write, and, in a root run, names another user hard-linked to
// root's files outside (where fs.protected_hardlinks is 0): their mode and
// marks are not the run's to change, and what replaces them leaves the
// outside file as it was.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "plataforma/biblioteques.h"
#include "plataforma/fitxers.h"
#include "plataforma/prova_acl_comu.h"
#include "plataforma/prova_enllacos_durs_comu.h"

namespace fs = std::filesystem;

namespace {

using ProvaCapaAliena = SistemaProva;

// The layer as sistema.ini maps it, root's, 0755, in root's folder: opened to
// be checked; an entry of its ACL that lets nobody write it (the mask shows
// as 0775, root's own group) refuses it as another user's.
TEST_F(ProvaCapaAliena, ALayerAnotherUserCanWriteThroughItsAclIsRefused)
{
    ASSERT_NE(Ningu(), nullptr);
    const fs::path capa = Arrel() / "capes" / "libcapa.so";
    fs::create_directories(capa.parent_path());
    fs::permissions(capa.parent_path(), fs::perms(0755));
    std::ofstream(capa) << "not loaded here";
    fs::permissions(capa, fs::perms(0755));
    EscriuSistemaIni("[Unitats]\nC=drive_c\nZ=/\n[Biblioteques]\ncapa.dll=" + capa.string() + "\n");
    std::string cami, error;
    bool altres = true;
    const int fd = ObreBibliotecaPerComprovar("capa.dll", cami, error, altres);
    EXPECT_GE(fd, 0) << error;
    EXPECT_FALSE(altres);
    EXPECT_EQ(cami, capa.string());
    if (fd >= 0)
        close(fd);

    POSA_ACL(capa, "u::7,u:" + std::to_string(Ningu()->pw_uid) + ":7,g::5,m::7,o::5");
    EXPECT_EQ(ObreBibliotecaPerComprovar("capa.dll", cami, error, altres), -1);
    EXPECT_TRUE(altres);
    EXPECT_NE(error.find("another user may write it"), std::string::npos) << error;
}

// Root's files outside any destination, and names nobody linked to them in
// a folder of theirs on drive C:.
class ProvaEnllacosDursAliens : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        ProvaUnitatC::SetUp();
        ASSERT_EQ(geteuid(), 0u) << "root's files and another user's links need root (CI runs as root)";
        ASSERT_NE(Ningu(), nullptr);
        fs::permissions(Arrel(), fs::perms::others_exec, fs::perm_options::add);
        fs::create_directories(Arrel() / "fora");
        fs::permissions(Arrel() / "fora", fs::perms(0755));
        fs::create_directories(L("seva"));
        fs::permissions(L(""), fs::perms(0755));
        ASSERT_EQ(chown(L("seva").c_str(), Ningu()->pw_uid, Ningu()->pw_gid), 0);
    }
    // A file of root's with the mode given, outside, and nobody's link to it
    // at the name given under C:\seva.
    void Enllacat(const fs::path& fitxer, mode_t mode, const std::string& enllac)
    {
        const std::string nom = fitxer.filename().string();
        std::ofstream(fitxer) << "root's " << nom;
        EXPECT_EQ(chmod(fitxer.c_str(), mode), 0);
        bool maquina = false;
        const std::string motiu = enllacos_durs::EnllacaComA(fitxer, L("seva\\" + enllac), Ningu()->pw_uid,
                                                             Ningu()->pw_gid, maquina);
        if (maquina)
            REQUEREIX_MAQUINA(false, "[the machine cannot give it] " + motiu);
        EXPECT_EQ(motiu, "");
    }
    static void ComprovaIntacte(const fs::path& fitxer, mode_t mode)
    {
        struct stat st {};
        ASSERT_EQ(lstat(fitxer.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << fitxer;
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(LlegeixFitxer(fitxer), "root's " + fitxer.filename().string());
    }
};

// Each call on such a name in a root run: attributes given or taken are
// refused, leaving the inode as it was; a replacement or a rename over it
// takes the name (its read-only mark in nobody's way), lending nothing.
TEST_F(ProvaEnllacosDursAliens, ARootRunChangesNoFileThroughAnotherUsersHardLink)
{
    struct Cas {
        const char* nom;
        mode_t mode;
        std::function<int(const std::string&)> crida;  // on the program name; 0 or -1
        int resultat;
        bool substituit;  // the name holds a new file of root's, without a set-id bit
    };
    const std::vector<Cas> casos = {
        {"read-only cleared", 0440, [](const std::string& n) { return PosaAtributsPlataforma(n, ATRIBUT_NORMAL); },
         -1, false},
        {"read-only set on a set-user-ID program", 04555,
         [](const std::string& n) { return PosaAtributsPlataforma(n, ATRIBUT_NOMES_LECTURA | ATRIBUT_AMAGAT); }, -1,
         false},
        {"replaced", 0440, [](const std::string& n) { return ReemplacaFitxer(n, std::string_view("new")); }, 0, true},
        {"renamed over", 04555,
         [this](const std::string& n) {
             Escriu("seva\\nou.txt", "new");
             return ReanomenaFitxerPlataforma(C("seva\\nou.txt"), n);
         },
         0, true},
    };
    for (size_t i = 0; i < casos.size(); ++i) {
        const Cas& cas = casos[i];
        SCOPED_TRACE(cas.nom);
        const std::string nom = "entrada" + std::to_string(i) + ".txt";
        const fs::path fitxer = Arrel() / "fora" / ("fitxer" + std::to_string(i));
        Enllacat(fitxer, cas.mode, nom);
        if (IsSkipped() || HasFailure())
            return;
        errno = 0;
        EXPECT_EQ(cas.crida(C("seva\\" + nom)), cas.resultat) << std::strerror(errno);
        if (cas.resultat != 0) {
            EXPECT_EQ(errno, EMLINK);
        }
        ComprovaIntacte(fitxer, cas.mode);
        struct stat st {};
        ASSERT_EQ(lstat(L("seva\\" + nom).c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, cas.substituit ? 1u : 2u);
        if (cas.substituit) {
            EXPECT_EQ(Llegeix("seva\\" + nom), "new");
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(st.st_mode & 07000, 0u);
        }
    }
}

}  // namespace
