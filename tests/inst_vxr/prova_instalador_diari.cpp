// The journal a killed run leaves is followed only when its run's user (or
// root) wrote it, private, in a folder no other user can write, and no larger
// than a journal can be; and even then only inside the places its run made
// for itself: new files of its token and its user in the folders and trees
// it noted (a tree on its own file system), its private folder, a parameter
// file inside a destination. Anything else stays byte for byte, and the log
// names what was passed over.
#include <pwd.h>
#include <sys/mount.h>

#include <cstring>
#include <functional>
#include <optional>

#include "comu/eines_prova.h"
#include "general/missatge.h"
#include "inst_vxr/configuracio.h"
#include "inst_vxr/execucio.h"
#include "plataforma/desti.h"
#include "missatges/inst_vx5.h"
#include "prova_instalador_comu.h"

namespace {

const std::string PARAMETRES_PAQUET = "[Orvalis]\r\nVersio=5\r\n";

// What a file is, for a byte-for-byte comparison: kind, mode, owner, size,
// bytes (a link: where it leads); "" when nothing is there.
std::string Identitat(const fs::path& cami)
{
    struct stat st {};
    if (lstat(cami.c_str(), &st) != 0)
        return "";
    std::string r = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " + std::to_string(st.st_size);
    if (S_ISLNK(st.st_mode))
        r += " -> " + fs::read_symlink(cami).string();
    else if (S_ISREG(st.st_mode))
        r += " " + LlegeixBytes(cami);
    return r;
}

// Every entry below a folder with its identity.
std::map<std::string, std::string> Identitats(const fs::path& carpeta)
{
    std::map<std::string, std::string> r;
    r["."] = Identitat(carpeta);
    for (auto i = fs::recursive_directory_iterator(carpeta); i != fs::recursive_directory_iterator(); ++i)
        r[i->path().lexically_relative(carpeta).string()] = Identitat(i->path());
    return r;
}

// The text of a message with its first %s filled (UTF-8, as the log holds it).
std::string TextLog(uint16_t missatge, const std::string& s)
{
    std::string text = stb(0, missatge);
    text.replace(text.find("%s"), 2, s);
    return Cp1252AUtf8(text.substr(0, text.find("%s")));
}

class ProvaDiari : public ProvaInstalador {
public:
    void SetUp() override
    {
        ProvaInstalador::SetUp();
        llocs_ = DirectoriProva() / "llocs";
        fs::create_directories(llocs_);
    }
    void TearDown() override
    {
        if (muntat_)
            umount2(muntat_->c_str(), MNT_DETACH);
        ProvaInstalador::TearDown();
    }
    fs::path Diari() const { return Arrel() / "inst_vx5.diari"; }
    // A file of root's (as the run is) or of the user given.
    void Fitxer(const fs::path& cami, const std::string& bytes, uid_t propietari = 0, mode_t mode = 0644) const
    {
        fs::create_directories(cami.parent_path());
        std::ofstream(cami, std::ios::binary) << bytes;
        ASSERT_EQ(chmod(cami.c_str(), mode), 0);
        ASSERT_EQ(lchown(cami.c_str(), propietari, propietari == 0 ? 0 : Ningu()->pw_gid), 0);
    }
    std::string Log() const { return LlegeixFitxer(Arrel() / "inst_vx5.log"); }

    fs::path llocs_;  // outside the system root: where a journal's names lead
    std::optional<fs::path> muntat_;
};

// --- A journal another user planted ----------------------------------------

// The user who owns the system root writes a journal there naming root's
// files; root's next run installs, and every one of them stays byte for
// byte. The log names the journal.
struct CasPlantat {
    const char* nom;
    // Root's files under the folder, and the journal's text naming them.
    std::function<std::string(ProvaDiari&, const fs::path&)> prepara;
};
void PrintTo(const CasPlantat& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaDiariPlantat : public ProvaDiari, public ::testing::WithParamInterface<CasPlantat> {};

TEST_P(ProvaDiariPlantat, RootsFilesStayByteForByte)
{
    REQUEREIX_PROGRAMA();
    REQUEREIX_EINA("setpriv");
    REQUEREIX_EINA("tee");
    ASSERT_EQ(geteuid(), 0u) << "running as another user needs root (CI runs as root)";
    ASSERT_NE(Ningu(), nullptr);
    EscriuPaquetAmbParametres({{"dades\\a.txt", "a"}}, PARAMETRES_PAQUET);
    const std::string text = GetParam().prepara(*this, llocs_);
    ASSERT_FALSE(HasFatalFailure());
    // The user owns the system root and all in it.
    ASSERT_EQ(chown(Arrel().c_str(), Ningu()->pw_uid, Ningu()->pw_gid), 0);
    for (const auto& e : fs::recursive_directory_iterator(Arrel()))
        ASSERT_EQ(lchown(e.path().c_str(), Ningu()->pw_uid, Ningu()->pw_gid), 0);
    const ResultatOrdre plantat =
        ExecutaOrdre({"setpriv", "--reuid=" + std::to_string(Ningu()->pw_uid),
                      "--regid=" + std::to_string(Ningu()->pw_gid), "--clear-groups", "tee", Diari().string()},
                     text);
    ASSERT_EQ(plantat.codi, 0) << plantat.errors;
    const std::map<std::string, std::string> abans = Identitats(llocs_);

    // root takes no system root another user owns: the run ends before it
    // reads the journal or makes anything, naming the folder.
    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    EXPECT_EQ(r.codi, 1) << r.errors << r.transcripcio;
    EXPECT_NE(r.errors.find(Arrel().string()), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("ORVALIS_SISTEMA"), std::string::npos) << r.errors;
    EXPECT_FALSE(Existeix("Orvalis\\dades\\a.txt"));
    EXPECT_EQ(Identitats(llocs_), abans);
    EXPECT_TRUE(fs::exists(fs::symlink_status(Diari())));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaDiariPlantat,
    ::testing::Values(
        // A folder of root's named as a dead run's private folder.
        CasPlantat{"TemporalLine",
                   [](ProvaDiari& p, const fs::path& d) {
                       p.Fitxer(d / "orvalis-Vict01" / "secret.txt", "de root", 0, 0600);
                       chmod((d / "orvalis-Vict01").c_str(), 0700);
                       return "testimoni=AbCd\ntemporal=" + (d / "orvalis-Vict01").string() + "\n";
                   }},
        // A file of root's whose name looks like a new file of the run's.
        CasPlantat{"ProvisionalLine",
                   [](ProvaDiari& p, const fs::path& d) {
                       p.Fitxer(d / "job.sh.~vxAbCdqqqqqq", "de root");
                       return "testimoni=AbCd\nprovisional=" + (d / "job.sh.~vxAbCdqqqqqq").string() + "\n";
                   }},
        // root's files of the token the journal chose, anywhere in a tree.
        CasPlantat{"TokenAndTreeLines",
                   [](ProvaDiari& p, const fs::path& d) {
                       p.Fitxer(d / "arbre" / "a" / "b.dbf.~vxAbCdzzzzzz", "de root");
                       p.Fitxer(d / "arbre" / "c.~vxAbCd123456", "de root");
                       return "testimoni=AbCd\narbre=" + (d / "arbre").string() + "\n";
                   }},
        // root's job.sh in a sticky folder everyone writes, beside the user's
        // job.PAK, named as the parameter file set aside.
        CasPlantat{"ParameterFileLine",
                   [](ProvaDiari& p, const fs::path& d) {
                       const fs::path comuna = d / "comuna";
                       fs::create_directories(comuna);
                       chmod(comuna.c_str(), 01777);
                       p.Fitxer(comuna / "job.sh", "#!/bin/sh\necho root\n", 0, 0755);
                       p.Fitxer(comuna / "job.PAK", "#!/bin/sh\necho usuari\n", Ningu()->pw_uid, 0777);
                       std::string programa = "Z:" + (comuna / "job.sh").string();
                       std::replace(programa.begin(), programa.end(), '/', '\\');
                       return "testimoni=AbCd\narbre=" + comuna.string() + "\nparametres=" + programa + "\n";
                   }}),
    [](const ::testing::TestParamInfo<CasPlantat>& i) { return std::string(i.param.nom); });

// --- A journal of the run's own user ----------------------------------------

// A journal root wrote (as a root run does: 0600, in root's folder), naming
// things outside its run's places beside a new file of its own in a folder it
// noted: the run's file goes (the recovery ran), the rest stays byte for
// byte, and the log names each line passed over, or the journal.
struct CasLinia {
    const char* nom;
    // The files under the folder, and the journal's text; the run's own new
    // file llocs/bo/f.txt.~vxAbCdBo1234 and its folder's line come first.
    std::function<std::string(ProvaDiari&, const fs::path&)> prepara;
    std::vector<std::string> queden;  // below the folder, each as it was
    std::vector<std::string> van;     // below the folder, gone
    uint16_t missatge;                // what the log says (0: nothing)
    std::string al_log;               // and the text it names (a path below the folder: {d})
    mode_t mode = 0600;
    off_t mida = 0;                   // the journal's size, when larger than its text (a hole)
    bool actua = true;                // the recovery acts on the journal at all
};
void PrintTo(const CasLinia& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaDiariLinies : public ProvaDiari, public ::testing::WithParamInterface<CasLinia> {};

TEST_P(ProvaDiariLinies, OnlyThePlacesOfTheRunAreTouched)
{
    const CasLinia& cas = GetParam();
    ASSERT_EQ(geteuid(), 0u) << "files of another user need root (CI runs as root)";
    ASSERT_NE(Ningu(), nullptr);
    const fs::path d = llocs_;
    const fs::path bo = d / "bo" / "f.txt.~vxAbCdBo1234";
    Fitxer(bo, "del run");
    const std::string text = "testimoni=AbCd\ncarpeta=" + bo.parent_path().string() + "\n" + cas.prepara(*this, d);
    ASSERT_FALSE(HasFatalFailure());
    Fitxer(Diari(), text, 0, cas.mode);
    if (cas.mida > 0)
        fs::resize_file(Diari(), static_cast<uintmax_t>(cas.mida));
    std::map<std::string, std::string> abans;
    for (const std::string& q : cas.queden)
        abans[q] = Identitat(d / q);
    PosaFitxerLog("", NomLinuxAPrograma((Arrel() / "inst_vx5.log").string()));

    RecuperaExecucioInterrompuda();
    RegistraAvisosRecuperacio();

    EXPECT_EQ(fs::exists(bo), !cas.actua) << "the run's own new file";
    for (const std::string& q : cas.queden)
        EXPECT_EQ(Identitat(d / q), abans[q]) << q;
    for (const std::string& v : cas.van)
        EXPECT_FALSE(fs::exists(fs::symlink_status(d / v))) << v;
    std::string al_log = cas.al_log;
    if (const size_t p = al_log.find("{d}"); p != std::string::npos)
        al_log.replace(p, 3, d.string());
    const std::string log = Log();
    if (cas.missatge != 0) {
        EXPECT_NE(log.find(TextLog(cas.missatge, NomLinuxAPrograma(Diari().string()))), std::string::npos) << log;
        EXPECT_NE(log.find(al_log), std::string::npos) << al_log << "\n" << log;
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(Diari())));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaDiariLinies,
    ::testing::Values(
        // A new file's name in no place the journal noted.
        CasLinia{"ProvisionalOutsideEveryPlace",
                 [](ProvaDiari& p, const fs::path& d) {
                     p.Fitxer(d / "fora" / "x.~vxAbCdqqqqqq", "de fora");
                     return "provisional=" + (d / "fora" / "x.~vxAbCdqqqqqq").string() + "\n";
                 },
                 {"fora/x.~vxAbCdqqqqqq"}, {}, msg::Linia_diari_passada_s_s, "provisional={d}/fora/x.~vxAbCdqqqqqq"},
        // In a noted folder, but of another token than the journal's.
        CasLinia{"ProvisionalOfAnotherToken",
                 [](ProvaDiari&, const fs::path& d) {
                     std::ofstream(d / "bo" / "y.~vxWxYzqqqqqq") << "d'un altre";
                     return "provisional=" + (d / "bo" / "y.~vxWxYzqqqqqq").string() + "\n";
                 },
                 {"bo/y.~vxWxYzqqqqqq"}, {}, msg::Linia_diari_passada_s_s, "provisional={d}/bo/y.~vxWxYzqqqqqq"},
        // Of the token, in a noted folder and tree, but another user's file.
        CasLinia{"AnotherUsersFileOfTheToken",
                 [](ProvaDiari& p, const fs::path& d) {
                     p.Fitxer(d / "bo" / "z.~vxAbCdUsuari", "de l'usuari", Ningu()->pw_uid);
                     p.Fitxer(d / "arbre" / "a" / "z.~vxAbCdUsuari", "de l'usuari", Ningu()->pw_uid);
                     p.Fitxer(d / "arbre" / "a" / "r.~vxAbCdDelRun", "del run");
                     return "arbre=" + (d / "arbre").string() + "\nprovisional=" + (d / "bo" / "z.~vxAbCdUsuari").string() +
                            "\n";
                 },
                 {"bo/z.~vxAbCdUsuari", "arbre/a/z.~vxAbCdUsuari"}, {"arbre/a/r.~vxAbCdDelRun"},
                 msg::Linia_diari_passada_s_s, "provisional={d}/bo/z.~vxAbCdUsuari"},
        // A tree's walk stays on its file system: a file system mounted in it
        // keeps its files of the token.
        CasLinia{"TreeWalkStaysOnItsFileSystem",
                 [](ProvaDiari& p, const fs::path& d) {
                     fs::create_directories(d / "arbre" / "muntat");
                     if (mount("tmpfs", (d / "arbre" / "muntat").c_str(), "tmpfs", 0, "size=1m") == 0)
                         p.muntat_ = d / "arbre" / "muntat";
                     EXPECT_TRUE(p.muntat_) << "tmpfs cannot be mounted: " << std::strerror(errno);
                     p.Fitxer(d / "arbre" / "muntat" / "w.~vxAbCdMuntat", "d'un altre sistema de fitxers");
                     p.Fitxer(d / "arbre" / "v.~vxAbCdMateix", "del run");
                     return "arbre=" + (d / "arbre").string() + "\n";
                 },
                 {"arbre/muntat/w.~vxAbCdMuntat"}, {"arbre/v.~vxAbCdMateix"}, 0, ""},
        // A place that climbs out of the folder it names.
        CasLinia{"APlaceThatClimbs",
                 [](ProvaDiari& p, const fs::path& d) {
                     p.Fitxer(d / "x.~vxAbCdClimb1", "a dalt");
                     fs::create_directories(d / "sub");
                     return "arbre=" + (d / "sub" / "..").string() + "\n";
                 },
                 {"x.~vxAbCdClimb1"}, {}, msg::Linia_diari_passada_s_s, "arbre={d}/sub/.."},
        // A parameter file in a folder noted, not in a destination's tree.
        CasLinia{"ParameterFileOutsideADestination",
                 [](ProvaDiari& p, const fs::path& d) {
                     p.Fitxer(d / "bo" / "Orvalis.par", "[nou]");
                     p.Fitxer(d / "bo" / "Orvalis.PAK", "[vell]");
                     std::string programa = "Z:" + (d / "bo" / "Orvalis.par").string();
                     std::replace(programa.begin(), programa.end(), '/', '\\');
                     return "parametres=" + programa + "\n";
                 },
                 {"bo/Orvalis.par", "bo/Orvalis.PAK"}, {}, msg::Linia_diari_passada_s_s, "Orvalis.par"},
        // Another file than the parameter file, inside a destination's tree.
        CasLinia{"AnotherFileAsTheParameterFile",
                 [](ProvaDiari& p, const fs::path& d) {
                     p.Fitxer(d / "desti" / "job.sh", "de root", 0, 0755);
                     p.Fitxer(d / "desti" / "job.PAK", "altre");
                     std::string programa = "Z:" + (d / "desti" / "job.sh").string();
                     std::replace(programa.begin(), programa.end(), '/', '\\');
                     return "arbre=" + (d / "desti").string() + "\nparametres=" + programa + "\n";
                 },
                 {"desti/job.sh", "desti/job.PAK"}, {}, msg::Linia_diari_passada_s_s, "job.sh"},
        // A private folder only by its name: open to others, another user's,
        // a link.
        CasLinia{"PrivateFoldersOnlyByTheirName",
                 [](ProvaDiari& p, const fs::path& d) {
                     p.Fitxer(d / "orvalis-Obert1" / "f", "f");
                     chmod((d / "orvalis-Obert1").c_str(), 0755);
                     p.Fitxer(d / "orvalis-Usuari" / "f", "f");
                     chmod((d / "orvalis-Usuari").c_str(), 0700);
                     lchown((d / "orvalis-Usuari").c_str(), Ningu()->pw_uid, Ningu()->pw_gid);
                     p.Fitxer(d / "desti" / "f", "f");
                     fs::create_directory_symlink(d / "desti", d / "orvalis-Enllac");
                     return "temporal=" + (d / "orvalis-Obert1").string() + "\ntemporal=" + (d / "orvalis-Usuari").string() +
                            "\ntemporal=" + (d / "orvalis-Enllac").string() + "\n";
                 },
                 {"orvalis-Obert1", "orvalis-Obert1/f", "orvalis-Usuari", "orvalis-Usuari/f", "orvalis-Enllac", "desti/f"},
                 {}, msg::Linia_diari_passada_s_s, "temporal={d}/orvalis-Enllac"},
        // A journal larger than a journal can be: nothing of it is followed.
        CasLinia{"AnOversizedJournal",
                 [](ProvaDiari&, const fs::path&) { return std::string(); },
                 {"bo/f.txt.~vxAbCdBo1234"}, {}, msg::Diari_malmes_s, "", 0600, (off_t{64} << 20) + 1, false},
        // A journal others may read (as runs wrote it before): not followed.
        CasLinia{"AJournalOthersMayRead",
                 [](ProvaDiari&, const fs::path&) { return std::string(); },
                 {"bo/f.txt.~vxAbCdBo1234"}, {}, msg::Diari_no_fiable_s, "", 0644, 0, false}),
    [](const ::testing::TestParamInfo<CasLinia>& i) { return std::string(i.param.nom); });

// A network client takes the server's parameter file while its user's is
// set aside: the journal knows those bytes before they take the name, so a
// run that dies right after the copy has the user's file put back over it.
TEST_F(ProvaDiari, TheServersParameterFileTakenInIsToldFromTheUsers)
{
    const std::string usuari = "[Orvalis]\r\nUsuari=jo\r\n";
    Escriu("Cli\\Orvalis.par", usuari);
    Escriu("Srv\\Orvalis.par", PARAMETRES_PAQUET);
    ASSERT_EQ(RegistraDestiPlataforma("c:\\Cli"), 0);
    IniciaDiariExecucio();
    ASSERT_EQ(DesaCopiaParametres("c:\\Cli"), 0);
    ASSERT_EQ(CopiaParametresDelServidor("c:\\Srv", "c:\\Cli"), 0);
    ASSERT_EQ(Llegeix("Cli\\Orvalis.par"), PARAMETRES_PAQUET);
    // The run dies here: its journal stays, its state goes.
    ReiniciaExecucio();
    ReiniciaConfiguracio();
    OblidaDestinsPlataforma();

    EXPECT_EQ(RecuperaExecucioInterrompuda(), "c:\\Cli\\Orvalis.par");
    EXPECT_EQ(Llegeix("Cli\\Orvalis.par"), usuari);
    EXPECT_FALSE(Existeix("Cli\\Orvalis.PAK"));
    EXPECT_FALSE(fs::exists(Diari()));
}

// The journal a run writes is its user's alone, whatever the process's mask:
// it names the run's token and its private folder.
TEST_F(ProvaDiari, TheRunsJournalIsPrivate)
{
    const mode_t mascara = umask(0);
    IniciaDiariExecucio();
    umask(mascara);
    struct stat st {};
    ASSERT_EQ(stat(Diari().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EsborraDiariExecucio();
    EXPECT_FALSE(fs::exists(Diari()));
}

}  // namespace
