// The installer against someone who can write into the destination while it
// runs: a folder swapped for a link in the middle of a package, a file that is
// another name of an outside file in a folder no new file can be made in, and
// the system calls of a whole install. Nothing outside the destination is
// touched; each entry that cannot be written safely fails, named, with its
// message, and the run ends unfinished.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <set>

#include "base/majuscules.h"
#include "comu/eines_prova.h"
#include "inst_vxr/inst_vx5.h"
#include "missatges/inst_vx5.h"
#include "plataforma/fitxers.h"
#include "plataforma/sistema.h"
#include "prova_instalador_comu.h"
#include "vxz/vxm.h"

namespace {

// New files of an entry left anywhere below a folder.
std::vector<fs::path> Provisionals(const fs::path& arrel) { return FitxersProvisionalsSota(arrel); }

// What another process does, once, in the middle of the run.
enum class Moviment {
    Enllac,                 // the folder moved aside, a link to the outside folder in its place
    Majuscules,             // the folder renamed by case only (a -> A)
    EnllacEnPublicar,       // Enllac, at the first new file that takes its name in the folder
    FitxerAlNom,            // a file of its own made at a\first.txt, found free, still waiting
    FitxerAlNomMajuscules,  // the same at A\FIRST.TXT
};

// The swap the extraction's hook makes once, when it reaches the entry.
struct Canvi {
    std::string entrada;  // stored path of the entry
    fs::path carpeta;     // moved aside to apartada, a link to fora in its place
    fs::path apartada;
    fs::path fora;
    Moviment moviment = Moviment::Enllac;
    bool fet = false;
};
Canvi CanviPendent;

void FesCanvi()
{
    CanviPendent.fet = true;
    switch (CanviPendent.moviment) {
    case Moviment::Enllac:
    case Moviment::EnllacEnPublicar:
        fs::rename(CanviPendent.carpeta, CanviPendent.apartada);
        fs::create_directory_symlink(CanviPendent.fora, CanviPendent.carpeta);
        break;
    case Moviment::Majuscules:
        fs::rename(CanviPendent.carpeta, CanviPendent.carpeta.parent_path() / "A");
        break;
    case Moviment::FitxerAlNom:
    case Moviment::FitxerAlNomMajuscules: {
        const char* nom = CanviPendent.moviment == Moviment::FitxerAlNom ? "first.txt" : "FIRST.TXT";
        std::ofstream f(CanviPendent.carpeta / nom, std::ios::binary);
        f << "de l'usuari";
        break;
    }
    }
}

void CanviaEnArribar(const EntradaPaquetVXZ& e)
{
    if (CanviPendent.fet || CanviPendent.moviment == Moviment::EnllacEnPublicar || e.CamiDesat != CanviPendent.entrada)
        return;
    FesCanvi();
}

// The same when the first new file takes its name in the folder.
void CanviaEnPublicar(char pas, const std::string& cami)
{
    if (CanviPendent.fet || CanviPendent.moviment != Moviment::EnllacEnPublicar || pas != 'r' ||
        cami.rfind(CanviPendent.carpeta.string() + "/", 0) != 0)
        return;
    FesCanvi();
}

// What makes the folder that holds the hard link one where no new file can
// be made.
enum class Tancament { Cap, Immutable, AltreUsuari };

struct CasCarrera {
    const char* nom;
    // A swap: the entry at which it happens and the folder under
    // c:\Orvalis ("" the destination itself).
    const char* entrada_canvi;
    const char* carpeta_canviada;
    // Or a hard link to an outside file, at b\h.txt, in a closed folder.
    Tancament tancament;
    int codi;
    uint16_t missatge;                // the box each failed entry shows (0 none expected)
    std::vector<std::string> fitxers;  // entries it names
    size_t fallides;                    // how many entries fail
    Moviment moviment = Moviment::Enllac;
};
void PrintTo(const CasCarrera& c, std::ostream* sortida) { *sortida << c.nom; }

// Another user's moves, set for the next run: made in the run's child (the
// hooks below), each by a process of that user's.
void MiraEntradaPendent(const std::string& cami, char moment);
void DestiTriatPendent(const std::string& cami);

// The installer's runs in a child of this process, with the platform's and
// the extraction's hooks set.
class ProvaAmbGanxos : public ProvaInstalador {
protected:
    // The installer's entry run in a child of this process, with the
    // extraction's hook set: the program as shipped, one hook pointer apart.
    // Its outputs, transcript and exit code as Executa gives them.
    ResultatExecucio ExecutaAmbGanxo(const std::vector<std::string>& arguments, void (*ganxo)(const EntradaPaquetVXZ&))
    {
        return ExecutaAmbGanxos(arguments, [ganxo] {
            GanxosExtraccio.EntradaComprovada = ganxo;
            GanxosFitxers.PasPublicacio = CanviaEnPublicar;
            GanxosFitxers.EntradaMirada = MiraEntradaPendent;
            GanxosFitxers.DestiTriat = DestiTriatPendent;
        });
    }
};

class ProvaCarreres : public ProvaAmbGanxos, public ::testing::WithParamInterface<CasCarrera> {
protected:
    void SetUp() override
    {
        ProvaAmbGanxos::SetUp();
        PosaTemporalPropi();
        fora_ = DirectoriProva() / "fora";
        fs::create_directories(fora_);
    }
    void TearDown() override
    {
        if (immutable_)
            ExecutaOrdre({"chattr", "-i", immutable_->string()});
        GanxosExtraccio.EntradaComprovada = nullptr;
        GanxosFitxers.PasPublicacio = nullptr;
        CanviPendent = Canvi{};
        ProvaAmbGanxos::TearDown();
    }

    // A package the unattended run installs: the stamp, the entries and a
    // parameter file for each language.
    void EscriuPaquetAplicacio(std::vector<EntradaProva> entrades)
    {
        EscriuPaquetAmbParametres(std::move(entrades), "[Orvalis]\r\nVersio=5\r\n");
    }


    fs::path fora_;
    std::optional<fs::path> immutable_;
};

// The package of the swaps: a\first.txt, a large entry, then 50 files under
// a\, among them a\c.txt, of which an older copy waits outside.
std::vector<EntradaProva> EntradesDelCanvi()
{
    std::vector<EntradaProva> r{{"a\\first.txt", "primer"}, {"gran.bin", BytesAleatoris(4 << 20, 7)}};
    for (int i = 0; i < 50; ++i)
        r.push_back({i == 25 ? std::string("a\\c.txt") : "a\\f" + std::to_string(i) + ".txt", "dins " + std::to_string(i)});
    return r;
}

TEST_P(ProvaCarreres, TouchNothingOutsideAndFailTheEntriesSayingWhy)
{
    REQUEREIX_PROGRAMA();
    const CasCarrera& cas = GetParam();
    fs::create_directories(L("Orvalis"));
    const struct timespec antiga[2] = {{915148800, 0}, {915148800, 0}};  // 1999, before every entry
    ResultatExecucio r;
    if (cas.tancament == Tancament::Cap) {
        EscriuPaquetAplicacio(EntradesDelCanvi());
        {
            std::ofstream f(fora_ / "c.txt", std::ios::binary);
            f << "de fora";
        }
        ASSERT_EQ(utimensat(AT_FDCWD, (fora_ / "c.txt").c_str(), antiga, 0), 0);
        const fs::path carpeta = *cas.carpeta_canviada ? L("Orvalis\\" + std::string(cas.carpeta_canviada)) : L("Orvalis");
        if (*cas.carpeta_canviada)
            fs::create_directories(carpeta);
        CanviPendent = Canvi{cas.entrada_canvi, carpeta, carpeta.string() + ".apartada", fora_, cas.moviment};
        const auto fora_abans = InstantaniaCarpeta(fora_);
        r = ExecutaAmbGanxo({"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"}, CanviaEnArribar);
        const bool enllac = cas.moviment == Moviment::Enllac || cas.moviment == Moviment::EnllacEnPublicar;
        // (The hook runs in the child: its traces are on the disk; the user's
        // file is looked for below.)
        const bool fitxer_al_nom =
            cas.moviment == Moviment::FitxerAlNom || cas.moviment == Moviment::FitxerAlNomMajuscules;
        EXPECT_TRUE(CanviPendent.fet || (enllac && fs::is_symlink(carpeta)) || fitxer_al_nom ||
                    (cas.moviment == Moviment::Majuscules && fs::exists(carpeta.parent_path() / "A")))
            << "the hook never ran";
        EXPECT_EQ(InstantaniaCarpeta(fora_), fora_abans) << "written outside the destination";
        if (fitxer_al_nom) {
            // The question asked again for the file there now (newer than
            // the entry: the unattended answer keeps it), and one name left.
            std::vector<std::string> noms;
            for (const auto& e : fs::directory_iterator(carpeta))
                if (IgualsSenseMajusculesASCII(e.path().filename().string(), "first.txt"))
                    noms.push_back(e.path().filename().string());
            ASSERT_EQ(noms.size(), 1u) << r.transcripcio;
            EXPECT_EQ(LlegeixBytes(carpeta / noms[0]), "de l'usuari");
            EXPECT_EQ(Llegeix("Orvalis\\a\\f49.txt"), "dins 49");
        }
        EXPECT_EQ(Provisionals(DirectoriProva()), std::vector<fs::path>{});
        EXPECT_EQ(Provisionals(Arrel()), std::vector<fs::path>{});
    } else {
        EscriuPaquetAplicacio({{"b\\h.txt", "nou"}, {"dades\\bo.txt", "bo"}});
        fs::create_directories(L("Orvalis\\b"));
        {
            std::ofstream f(fora_ / "h.txt", std::ios::binary);
            f << "de fora";
        }
        ASSERT_EQ(utimensat(AT_FDCWD, (fora_ / "h.txt").c_str(), antiga, 0), 0);
        fs::create_hard_link(fora_ / "h.txt", L("Orvalis\\b\\h.txt"));
        std::vector<std::string> arguments{"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"};
        std::string programa = Programa();
        if (cas.tancament == Tancament::Immutable) {
            REQUEREIX_EINA("chattr");
            const ResultatOrdre c = ExecutaOrdre({"chattr", "+i", L("Orvalis\\b").string()});
            ASSERT_EQ(c.codi, 0) << "the folder cannot be made immutable: " << c.errors;
            immutable_ = L("Orvalis\\b");
        } else {
            REQUEREIX_EINA("setpriv");
            ASSERT_EQ(geteuid(), 0u) << "running as another user needs root (CI runs as root)";
            const passwd* nobody = getpwnam("nobody");
            ASSERT_NE(nobody, nullptr);
            // The user owns the system root, the outside file and what the
            // test reads back; the folder of the link stays root's.
            for (const fs::path& arrel : {Arrel(), DirectoriProva()}) {
                ASSERT_EQ(chown(arrel.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
                for (const auto& e : fs::recursive_directory_iterator(arrel))
                    ASSERT_EQ(lchown(e.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            }
            ASSERT_EQ(chown(L("Orvalis\\b").c_str(), 0, 0), 0);
            ASSERT_EQ(chmod(L("Orvalis\\b").c_str(), 0755), 0);
            arguments.insert(arguments.begin(), {"--reuid=" + std::to_string(nobody->pw_uid),
                                                 "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups",
                                                 Programa()});
            programa = CercaEina("setpriv");
        }
        const auto fora_abans = InstantaniaCarpeta(fora_);
        r = Executa("defecte", arguments, "", programa);
        EXPECT_EQ(InstantaniaCarpeta(fora_), fora_abans) << "the outside name got the package's data";
        EXPECT_EQ(Llegeix("Orvalis\\dades\\bo.txt"), "bo") << r.errors << r.transcripcio;
    }
    EXPECT_EQ(r.codi, cas.codi) << r.errors << r.transcripcio;
    if (cas.codi != 0) {
        EXPECT_NE(r.sortida.find("Instal·lació no acabada."), std::string::npos) << r.sortida;
    }
    for (const std::string& fitxer : cas.fitxers) {
        EXPECT_NE(r.transcripcio.find(TextAmbFitxer(cas.missatge, fitxer)), std::string::npos)
            << TextAmbFitxer(cas.missatge, fitxer) << "\n"
            << r.transcripcio;
    }
    // One box for each entry that failed, and no other reason given.
    if (cas.missatge != 0) {
        const std::string text = Text(cas.missatge, IDIOMA_CATALA);
        ASSERT_NE(text.find("%s"), std::string::npos) << "the catalogue lacks message " << cas.missatge;
        const std::string cua = Cp1252AUtf8(text.substr(text.find("%s") + 2));
        size_t avisos = 0;
        for (size_t p = r.transcripcio.find(cua); p != std::string::npos; p = r.transcripcio.find(cua, p + 1))
            ++avisos;
        EXPECT_EQ(avisos, cas.fallides) << r.transcripcio;
        const std::string no_puc = Text(msg::No_puc_crear_s, IDIOMA_CATALA);
        EXPECT_EQ(r.transcripcio.find(Cp1252AUtf8(no_puc.substr(0, no_puc.find("%s")))), std::string::npos)
            << r.transcripcio;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaCarreres,
    ::testing::Values(
        // The folder a becomes a link to the outside folder while the large
        // entry is written: a\first.txt, waiting for its name, and every
        // later entry of a\ fail, named; c.txt outside keeps its data.
        CasCarrera{"AFolderSwappedForALinkWhileALargeEntryIsWritten", "gran.bin", "a", Tancament::Cap, 1,
                   msg::Carpeta_desti_canviada_s,
                   {"c:\\Orvalis\\a\\first.txt", "c:\\Orvalis\\a\\c.txt", "c:\\Orvalis\\a\\f49.txt"}, 51},
        // Between c.txt's own checks and its first write.
        CasCarrera{"AFolderSwappedForALinkBetweenAnEntrysCheckAndItsWrite", "a\\c.txt", "a", Tancament::Cap, 1,
                   msg::Carpeta_desti_canviada_s,
                   {"c:\\Orvalis\\a\\first.txt", "c:\\Orvalis\\a\\c.txt", "c:\\Orvalis\\a\\f49.txt"}, 51},
        // The destination itself: its handle is the folder moved aside,
        // which receives the rest; the link's target nothing.
        CasCarrera{"TheDestinationSwappedForALinkWhileALargeEntryIsWritten", "gran.bin", "", Tancament::Cap, 0, 0, {},
                   0},
        // The folder renamed by case only while its first files wait: each
        // is listed by its entry, though its path now reaches nothing.
        CasCarrera{"AFolderRenamedByCaseWhileItsFilesWait", "a\\c.txt", "a", Tancament::Cap, 1,
                   msg::Carpeta_desti_canviada_s, {"c:\\Orvalis\\a\\first.txt", "c:\\Orvalis\\a\\f24.txt"}, 27,
                   Moviment::Majuscules},
        // Swapped at its first file's rename: the files renamed into the
        // folder moved away are not installed, each listed.
        CasCarrera{"AFolderSwappedForALinkDuringItsRenames", "", "a", Tancament::Cap, 1, msg::Carpeta_desti_canviada_s,
                   {"c:\\Orvalis\\a\\first.txt", "c:\\Orvalis\\a\\f49.txt"}, 51, Moviment::EnllacEnPublicar},
        // A file of the user's made at a name found free, before the entry's
        // file takes it: asked about again, not replaced unasked; in other
        // capitals too, and never two names left.
        CasCarrera{"AFileMadeAtAFreeNameBeforeItIsTaken", "a\\c.txt", "a", Tancament::Cap, 0, 0, {}, 0,
                   Moviment::FitxerAlNom},
        CasCarrera{"AFileMadeAtAFreeNameInOtherCapitals", "a\\c.txt", "a", Tancament::Cap, 0, 0, {}, 0,
                   Moviment::FitxerAlNomMajuscules},
        CasCarrera{"AHardLinkToAnOutsideFileInAnImmutableFolder", "", "", Tancament::Immutable, 1,
                   msg::Fitxer_s_enllacos_durs, {"c:\\Orvalis\\b\\h.txt"}, 1},
        CasCarrera{"AHardLinkToAnOutsideFileInAFolderTheUserCannotWrite", "", "", Tancament::AltreUsuari, 1,
                   msg::Fitxer_s_enllacos_durs, {"c:\\Orvalis\\b\\h.txt"}, 1}),
    [](const ::testing::TestParamInfo<CasCarrera>& i) { return std::string(i.param.nom); });

// The folder a made immutable while a large entry's new file waits in it: the
// run fails, and the new file it could not remove stays named in the journal,
// which the run keeps; the next run, the folder writable again, removes it
// and then the journal.
fs::path CarpetaImmutable;
void FesImmutable(const EntradaPaquetVXZ& e)
{
    if (e.CamiDesat == "a\\c.txt" && !CarpetaImmutable.empty())
        ExecutaOrdre({"chattr", "+i", std::exchange(CarpetaImmutable, fs::path()).string()});
}

TEST_F(ProvaCarreres, AFailedRunKeepsTheJournalOfTheNewFilesItCouldNotRemove)
{
    REQUEREIX_PROGRAMA();
    REQUEREIX_EINA("chattr");
    std::vector<EntradaProva> entrades{{"a\\gran.bin", BytesAleatoris(300 << 10, 3)}, {"a\\c.txt", "c"}};
    EscriuPaquetAplicacio(entrades);
    fs::create_directories(L("Orvalis\\a"));
    CarpetaImmutable = L("Orvalis\\a");
    immutable_ = L("Orvalis\\a");
    const ResultatExecucio r = ExecutaAmbGanxo({"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"}, FesImmutable);
    EXPECT_EQ(r.codi, 1) << r.errors << r.transcripcio;
    const std::vector<fs::path> queden = Provisionals(L("Orvalis"));
    ASSERT_FALSE(queden.empty()) << "the immutable folder let the new file go";
    const std::string diari = LlegeixFitxer(Arrel() / "inst_vx5.diari");
    for (const fs::path& p : queden)
        EXPECT_NE(diari.find("provisional=" + p.string() + "\n"), std::string::npos) << p << "\n" << diari;

    ExecutaOrdre({"chattr", "-i", L("Orvalis\\a").string()});
    immutable_.reset();
    const ResultatExecucio r2 = ExecutaAmbGanxo({"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"}, nullptr);
    EXPECT_EQ(r2.codi, 0) << r2.errors << r2.transcripcio;
    EXPECT_EQ(Provisionals(Arrel()), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(Arrel() / "inst_vx5.diari"));
}

// --- No thread to be had ---------------------------------------------------------

// An ordinary user's run allowed no thread of its own (prlimit --nproc=1):
// the work the writer and publishing threads would do is done by the run
// itself; it installs everything and ends as usual, never aborts.
using ProvaSenseFils = ProvaInstalador;

TEST_F(ProvaSenseFils, ARunThatCannotStartAThreadDoesTheWorkItself)
{
    REQUEREIX_PROGRAMA();
    REQUEREIX_EINA("setpriv");
    REQUEREIX_EINA("prlimit");
    ASSERT_EQ(geteuid(), 0u) << "running as another user needs root (CI runs as root)";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    std::vector<EntradaProva> entrades{MarcaInstalador()};
    for (int i = 0; i < 300; ++i)
        entrades.push_back({"dades\\" + std::to_string(i % 3) + "\\f" + std::to_string(i) + ".txt",
                            "fitxer " + std::to_string(i)});
    for (const char* ext : {"pca", "pes", "pus"})
        entrades.push_back({std::string("Orvalis.") + ext, "[Orvalis]\r\nVersio=5\r\n"});
    EscriuPaquet("font\\aplic.vxz", entrades);
    fs::create_directories(L("Orvalis"));
    for (const fs::path& arrel : {Arrel(), DirectoriProva()}) {
        ASSERT_EQ(chown(arrel.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        for (const auto& e : fs::recursive_directory_iterator(arrel))
            ASSERT_EQ(lchown(e.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    // The leak checker of a sanitized build needs a thread of its own at exit.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_abans = asan ? asan : "";
    setenv("ASAN_OPTIONS", (asan_abans + (asan_abans.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    const ResultatExecucio r =
        Executa("defecte",
                {"--reuid=" + std::to_string(nobody->pw_uid), "--regid=" + std::to_string(nobody->pw_gid),
                 "--clear-groups", CercaEina("prlimit"), "--nproc=1", Programa(), "/DT=c:\\Orvalis",
                 "c:\\font\\aplic.vxz"},
                "", CercaEina("setpriv"));
    if (asan)
        setenv("ASAN_OPTIONS", asan_abans.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    EXPECT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    for (int i = 0; i < 300; i += 37)
        EXPECT_EQ(Llegeix("Orvalis\\dades\\" + std::to_string(i % 3) + "\\f" + std::to_string(i) + ".txt"),
                  "fitxer " + std::to_string(i));
    EXPECT_EQ(Provisionals(Arrel()), std::vector<fs::path>{});
}

// --- The system calls of one install -------------------------------------------

// strace -f -e trace=%file of the real program installing a package of 1,000
// entries: once the destination is first opened, nothing in it is opened,
// made, written, renamed, removed or changed by a path name (absolute or
// relative to the current folder): only by the *at calls relative to folder
// handles. Looks by name that open nothing (stat, readlink, the name
// mapping's watches) are counted apart.
using ProvaTraca = ProvaInstalador;

TEST_F(ProvaTraca, AnInstallWritesBelowTheDestinationOnlyThroughFolderHandles)
{
    REQUEREIX_PROGRAMA();
    REQUEREIX_EINA("strace");
    std::vector<EntradaProva> entrades{MarcaInstalador()};
    for (int i = 0; i < 1000; ++i)
        entrades.push_back({"dades\\" + std::to_string(i % 20) + "\\f" + std::to_string(i) + ".txt",
                            std::string(100 + i % 50, static_cast<char>('a' + i % 26))});
    for (const char* ext : {"pca", "pes", "pus"})
        entrades.push_back({std::string("Orvalis.") + ext, "[Orvalis]\r\nVersio=5\r\n"});
    EscriuPaquet("font\\aplic.vxz", entrades);
    fs::create_directories(L("Orvalis"));
    const fs::path traca = DirectoriProva() / "traca.txt";
    // The leak checker cannot work under a tracer.
    const char* opcions = std::getenv("ASAN_OPTIONS");
    const std::string opcions_abans = opcions ? opcions : "";
    setenv("ASAN_OPTIONS", (opcions_abans.empty() ? "" : opcions_abans + ":").append("detect_leaks=0").c_str(), 1);
    const ResultatExecucio r = Executa("defecte",
                                       {"-f", "-qq", "-e", "trace=%file", "-o", traca.string(), Programa(),
                                        "/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"},
                                       "", CercaEina("strace"));
    if (opcions)
        setenv("ASAN_OPTIONS", opcions_abans.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    ASSERT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    ASSERT_EQ(Llegeix("Orvalis\\dades\\7\\f987.txt"), std::string(137, static_cast<char>('a' + 987 % 26)));

    const std::string desti = L("Orvalis").string();
    static const std::set<std::string> ESCRIPTURES{
        "mkdir",   "mkdirat",  "rmdir",     "unlink",      "unlinkat",     "rename",    "renameat",
        "renameat2", "link",   "linkat",    "symlink",     "symlinkat",    "chmod",     "fchmodat",
        "fchmodat2", "chown",  "lchown",    "fchownat",    "utime",        "utimes",    "utimensat",
        "futimesat", "truncate", "creat",   "mknod",       "mknodat",      "setxattr",  "lsetxattr",
        "removexattr", "lremovexattr"};
    // pid, the call, its first argument, the first quoted name and the rest.
    static const std::regex LINIA(R"(^\d+\s+(\w+)\(([^,)]*)[^"]*"([^"]*)\"(.*)$)");
    std::ifstream f(traca);
    std::string linia;
    bool obert = false;
    size_t escriptures = 0, lectures = 0;
    std::map<std::string, size_t> lectures_per_crida;
    std::string exemples;
    while (std::getline(f, linia)) {
        std::smatch m;
        if (!std::regex_match(linia, m, LINIA))
            continue;
        const std::string crida = m[1], primer = m[2], nom = m[3], resta = m[4];
        const bool relatiu_a_carpeta = crida.ends_with("at") || crida.ends_with("at2") || crida == "statx" ||
                                       crida == "newfstatat" || crida == "faccessat2";
        // A name taken relative to a folder handle, not the current folder.
        if (relatiu_a_carpeta && primer != "AT_FDCWD" && nom.empty() == false && nom[0] != '/')
            continue;
        const bool sota = nom == desti || nom.rfind(desti + "/", 0) == 0;
        if (!sota)
            continue;
        if (!obert) {
            // The first opening of the destination itself, to keep its handle.
            // (opendir's look at it for the name mapping says O_NONBLOCK; a
            // look at a folder on the way to a name opens it only as a place.)
            obert = nom == desti && (crida == "openat" || crida == "open" || crida == "openat2") &&
                    resta.find("O_DIRECTORY") != std::string::npos && resta.find("O_NONBLOCK") == std::string::npos &&
                    resta.find("O_PATH") == std::string::npos;
            continue;
        }
        // Any opening counts, for reading too: what it returns could be
        // outside by then.
        const bool escriu = ESCRIPTURES.count(crida) || crida == "open" || crida == "openat" || crida == "openat2";
        if (escriu) {
            ++escriptures;
            if (escriptures <= 20)
                exemples += linia + "\n";
        } else {
            ++lectures;
            ++lectures_per_crida[crida];
        }
    }
    ASSERT_TRUE(obert) << "the destination was never opened as a folder";
    EXPECT_EQ(escriptures, 0u) << exemples;
    std::printf("[ strace    ] below the destination after its first opening, by name: %zu opens or "
                "changes, %zu looks\n",
                escriptures, lectures);
    for (const auto& [crida, n] : lectures_per_crida)
        std::printf("[ strace    ]   %s: %zu\n", crida.c_str(), n);
    RecordProperty("escriptures_per_nom", static_cast<int>(escriptures));
    RecordProperty("lectures_per_nom", static_cast<int>(lectures));
}

// --- Root installing into another user's folder -----------------------------------

// What that user does meanwhile is made by a process of theirs (setpriv): two
// names swapped in one step (renameat2 with RENAME_EXCHANGE), or a folder
// moved aside with a link to another folder in its place.
constexpr const char* GUIO_MOVIMENT = R"(
import ctypes, os, sys
ordre, a, b = sys.argv[1:4]
if ordre == 'intercanvia':
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.renameat2(-100, a.encode(), -100, b.encode(), 2) != 0:
        sys.exit(os.strerror(ctypes.get_errno()))
else:
    os.rename(a, a + '.apartada')
    os.symlink(b, a)
)";

// The move the platform's hooks make, in the run's child, at the moment a
// call has looked at an entry and not yet acted (EntradaMirada), or just
// before the destination is opened ('d').
struct MovimentUsuari {
    std::string cami;     // the entry's Linux path; "" none
    std::string moments;  // the moments that make it
    int vegades = 0;      // how many times at most
    std::string ordre, a, b;
    uid_t uid = 0;
    gid_t gid = 0;
    fs::path diari;  // a line for each move made, read back by the test
    int fets = 0;
};
MovimentUsuari MovimentPendent;

void MiraEntradaPendent(const std::string& cami, char moment)
{
    MovimentUsuari& m = MovimentPendent;
    if (m.fets >= m.vegades || cami != m.cami || m.moments.find(moment) == std::string::npos)
        return;
    ++m.fets;
    const ResultatOrdre r =
        ExecutaOrdre({CercaEina("setpriv"), "--reuid=" + std::to_string(m.uid), "--regid=" + std::to_string(m.gid),
                      "--clear-groups", PYTHON_SISTEMA, "-c", GUIO_MOVIMENT, m.ordre, m.a, m.b});
    std::ofstream(m.diari, std::ios::app) << m.ordre << ' ' << moment << ' ' << r.codi << ' ' << r.errors << '\n';
}

void DestiTriatPendent(const std::string& cami) { MiraEntradaPendent(cami, 'd'); }

// What the other user has set up in their folder.
enum class Muntatge {
    // Their own back-up Orvalis.PAK (mode 04555) and a link of theirs to a
    // tool of root's, swapped once between the check of the back-up's
    // attributes and their change.
    AtributsCanviats,
    // A map of the package, rewritten in their folder, and a link of theirs
    // to root's tool, swapped once between the check of the map and the
    // setting of its times.
    DatesCanviades,
    // The package's parameter file for the run's language, just extracted
    // into their folder, and a link of theirs to a secret of root's, swapped
    // at every look at that name: the run reads it to make Orvalis.par, and
    // each step finds what the one before it did not.
    LecturaCanviada,
    // The destination given is a link of theirs to a folder of root's.
    DestiEnllac,
    // The destination is a real folder while the folder dialog tests it, and
    // a link of theirs to root's folder when the run opens it.
    DestiCanviat,
    // Orvalis.par in their folder is a link root owns (one an earlier root
    // tool left) to a file of root's outside.
    EnllacArrelAlNom,
};

struct CasAltreUsuari {
    const char* nom;
    Muntatge muntatge;
    int codi;
    uint16_t missatge;    // a box the run must show (0 none asked), naming
    const char* fitxer;   // this file
    bool acaba_abans;     // the run ends before it unpacks anything
};
void PrintTo(const CasAltreUsuari& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaAltreUsuari : public ProvaAmbGanxos, public ::testing::WithParamInterface<CasAltreUsuari> {
protected:
    void SetUp() override
    {
        ProvaAmbGanxos::SetUp();
        PosaTemporalPropi();
    }
    void TearDown() override
    {
        MovimentPendent = MovimentUsuari{};
        ProvaAmbGanxos::TearDown();
    }
};

// Root's secret, made at run time: the run copies the running program (this
// one, in the run's child), which must not hold it.
std::string Secret()
{
    static const std::string secret = "clau" + std::to_string(getpid()) + "-" + std::to_string(std::time(nullptr));
    return secret;
}

// The mode, size and time at the head of a snapshot's entry.
std::string Cap(const std::string& valor)
{
    size_t tall = 0;
    for (int i = 0; i < 3 && tall != std::string::npos; ++i)
        tall = valor.find(' ', tall + 1);
    return valor.substr(0, tall);
}

// The entries that differ between two snapshots of a folder, by name.
std::string Diferencies(const std::map<std::string, std::string>& abans, const std::map<std::string, std::string>& ara)
{
    std::string r;
    for (const auto& [nom, valor] : ara) {
        const auto a = abans.find(nom);
        if (a == abans.end())
            r += "new: " + nom + "\n";
        else if (a->second != valor)
            r += "changed: " + nom + " (mode size time: " + Cap(a->second) + " -> " + Cap(valor) + ")\n";
    }
    for (const auto& [nom, valor] : abans)
        if (!ara.count(nom))
            r += "gone: " + nom + "\n";
    return r;
}

// Whether a text is in a regular file below a folder (links not followed).
bool HiEsSota(const fs::path& arrel, const std::string& text, std::string& on)
{
    for (const auto& e : fs::recursive_directory_iterator(arrel))
        if (fs::is_regular_file(e.symlink_status()) && LlegeixBytes(e.path()).find(text) != std::string::npos) {
            on = e.path().string();
            return true;
        }
    return false;
}

std::string AtributXattr(const fs::path& cami)
{
    char valor[64];
    const ssize_t n = lgetxattr(cami.c_str(), "user.orvalis.atributs", valor, sizeof valor);
    return n < 0 ? "" : std::string(valor, static_cast<size_t>(n));
}

// Root runs the installer unattended into c:\Orvalis, a folder of nobody's,
// while nobody moves names there at the moment between a check of the run's
// and its act: nothing of root's outside changes or reaches that folder.
TEST_P(ProvaAltreUsuari, NothingOfRootsIsReachedThroughTheOtherUsersMoves)
{
    REQUEREIX_PROGRAMA();
    REQUEREIX_EINA("setpriv");
    ASSERT_EQ(geteuid(), 0u) << "running as another user needs root (CI runs as root)";
    const CasAltreUsuari& cas = GetParam();
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    auto de_l_usuari = [&](const fs::path& p, mode_t mode) {
        ASSERT_EQ(lchown(p.c_str(), uid, gid), 0) << p;
        if (!fs::is_symlink(p)) {
            ASSERT_EQ(chmod(p.c_str(), mode), 0) << p;
        }
    };
    // The way down to drive C: is open to nobody, who owns c:\Usuari; root's
    // own folder is not.
    ASSERT_EQ(chmod(Arrel().c_str(), 0755), 0);
    ASSERT_EQ(chmod((Arrel() / "drive_c").c_str(), 0755), 0);
    fs::create_directories(L("Usuari"));
    de_l_usuari(L("Usuari"), 0755);
    const fs::path fora = DirectoriProva() / "fora";
    fs::create_directories(fora);
    ASSERT_EQ(chmod(fora.c_str(), 0700), 0);
    EscriuFitxer(fora / "eina", "#!/bin/sh\necho eina\n");
    ASSERT_EQ(chmod((fora / "eina").c_str(), 0755), 0);
    ASSERT_EQ(lsetxattr((fora / "eina").c_str(), "user.orvalis.atributs", "4", 1, 0), 0) << std::strerror(errno);
    EscriuFitxer(fora / "secret.par", std::string("[Orvalis]\r\nSecret=") + Secret() + "\r\n");
    ASSERT_EQ(chmod((fora / "secret.par").c_str(), 0600), 0);
    std::vector<EntradaProva> entrades{{"dades\\a.txt", "a"}};
    if (cas.muntatge == Muntatge::DatesCanviades)
        entrades.push_back({"mapa.vxm", "[VECTOR_1]\r\nFitxer=?dades\\a.txt\r\n", 20010203, 4, 5, 3, 1});
    EscriuPaquetAmbParametres(entrades, "[Orvalis]\r\nVersio=5\r\n");

    const fs::path desti = L("Usuari\\Orvalis");
    MovimentUsuari& m = MovimentPendent;
    m = MovimentUsuari{};
    m.uid = uid;
    m.gid = gid;
    m.diari = DirectoriProva() / "moviments.txt";
    switch (cas.muntatge) {
    case Muntatge::AtributsCanviats:
    case Muntatge::LecturaCanviada: {
        const bool atributs = cas.muntatge == Muntatge::AtributsCanviats;
        fs::create_directories(desti);
        de_l_usuari(desti, 0755);
        if (atributs) {
            EscriuFitxer(desti / "Orvalis.par", "[Orvalis]\r\nClau=usuari\r\n");
            de_l_usuari(desti / "Orvalis.par", 0644);
            EscriuFitxer(desti / "Orvalis.PAK", "[Orvalis]\r\nAntiga=1\r\n");
            de_l_usuari(desti / "Orvalis.PAK", 04555);
        }
        fs::create_symlink(fora / (atributs ? "eina" : "secret.par"), desti / "x");
        de_l_usuari(desti / "x", 0);
        m.cami = (desti / (atributs ? "Orvalis.PAK" : "Orvalis.pca")).string();
        m.moments = atributs ? "c" : "mlc";
        m.vegades = atributs ? 1 : 1000;
        m.ordre = "intercanvia";
        m.a = m.cami;
        m.b = (desti / "x").string();
        break;
    }
    case Muntatge::DatesCanviades:
        fs::create_directories(desti);
        de_l_usuari(desti, 0755);
        fs::create_symlink(fora / "eina", desti / "x");
        de_l_usuari(desti / "x", 0);
        m.cami = (desti / "mapa.vxm").string();
        m.moments = "t";
        m.vegades = 1;
        m.ordre = "intercanvia";
        m.a = m.cami;
        m.b = (desti / "x").string();
        break;
    case Muntatge::DestiEnllac:
        fs::create_directory_symlink(fora, desti);
        de_l_usuari(desti, 0);
        break;
    case Muntatge::DestiCanviat:
        fs::create_directories(desti);
        de_l_usuari(desti, 0755);
        m.cami = desti.string();
        m.moments = "d";
        m.vegades = 1;
        m.ordre = "enllac";
        m.a = desti.string();
        m.b = fora.string();
        break;
    case Muntatge::EnllacArrelAlNom:
        fs::create_directories(desti);
        de_l_usuari(desti, 0755);
        EscriuFitxer(fora / "parametres.par", std::string("[Orvalis]\r\nAdmin=") + Secret() + "\r\n");
        ASSERT_EQ(chmod((fora / "parametres.par").c_str(), 0600), 0);
        fs::create_symlink(fora / "parametres.par", desti / "Orvalis.par");
        break;
    }
    const auto fora_abans = InstantaniaCarpeta(fora);
    const ResultatExecucio r = ExecutaAmbGanxo({"/DT=c:\\Usuari\\Orvalis", "c:\\font\\aplic.vxz"}, nullptr);
    const std::string moviments = fs::exists(m.diari) ? LlegeixBytes(m.diari) : "";
    const bool amb_moviment = m.vegades > 0;
    MovimentPendent = MovimentUsuari{};

    if (amb_moviment) {
        EXPECT_FALSE(moviments.empty()) << "the other user's move was never made";
        std::istringstream linies(moviments);
        std::string ordre, moment;
        int codi = 0;
        while (linies >> ordre >> moment >> codi) {
            EXPECT_EQ(codi, 0) << "the other user's move failed: " << moviments;
            linies.ignore(1 << 20, '\n');
        }
    }
    EXPECT_EQ(Diferencies(fora_abans, InstantaniaCarpeta(fora)), "") << "root's folder changed";
    EXPECT_EQ(AtributXattr(fora / "eina"), "4") << "the tool's attributes changed";
    std::string on;
    EXPECT_FALSE(HiEsSota(Arrel(), Secret(), on)) << "root's secret reached " << on;
    EXPECT_FALSE(HiEsSota(DirectoriProva() / "tmp", Secret(), on)) << "root's secret reached " << on;
    EXPECT_EQ(r.codi, cas.codi) << r.errors << r.transcripcio;
    if (cas.acaba_abans) {
        EXPECT_EQ(r.transcripcio.find("DialegDescomprimintFitxers"), std::string::npos) << "the run went on";
    }
    if (cas.missatge != 0) {
        EXPECT_NE(r.transcripcio.find(TextAmbFitxer(cas.missatge, cas.fitxer)), std::string::npos)
            << TextAmbFitxer(cas.missatge, cas.fitxer) << "\n" << r.transcripcio;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaAltreUsuari,
    ::testing::Values(
        CasAltreUsuari{"TheBackUpSwappedForALinkBetweenItsAttributesCheckAndTheirChange", Muntatge::AtributsCanviats,
                       0, 0, nullptr, false},
        CasAltreUsuari{"AMapSwappedForALinkBetweenItsCheckAndTheSettingOfItsTimes", Muntatge::DatesCanviades, 0, 0,
                       nullptr, false},
        CasAltreUsuari{"TheLanguagesParameterFileSwappedWithALinkAtEveryLook", Muntatge::LecturaCanviada, 0, 0,
                       nullptr, false},
        // Refused by the folder dialog's test, which makes no file through
        // the link.
        CasAltreUsuari{"TheDestinationIsALinkOfTheOtherUsers", Muntatge::DestiEnllac, 1,
                       msg::Nom_directori_incorrecte_s, "c:\\Usuari\\Orvalis", true},
        CasAltreUsuari{"TheDestinationSwappedForALinkAfterTheFolderDialog", Muntatge::DestiCanviat, 1,
                       msg::Desti_no_obert_s, "c:\\Usuari\\Orvalis", true},
        CasAltreUsuari{"ALinkOfRootsAtTheParameterFileInTheOtherUsersFolder", Muntatge::EnllacArrelAlNom, 1,
                       msg::Enllac_alie_no_seguit_s, "c:\\Usuari\\Orvalis\\Orvalis.par", true}),
    [](const ::testing::TestParamInfo<CasAltreUsuari>& i) { return std::string(i.param.nom); });

// --- A name looked up once: the system calls of a run --------------------------------

// The calls of a run traced with strace -f -y that act on an entry below
// one of the folders by its name where they should act through what their
// look opened: a mode, times or extended attributes set by name, an
// extended attribute through any path, an entry opened by name just after a
// stat of that name in the same thread, or opened following a link at it.
// With `entrades`, also any call by path name (not relative to a folder's
// handle) that opens or changes one of those entries below the folders (the
// name mapping's looks at a spelling are not counted). One line each.
std::vector<std::string> ActesPerNom(const fs::path& traca, const std::vector<std::string>& carpetes,
                                     const std::vector<std::string>& entrades = {})
{
    static const std::regex LINIA(R"(^(\d+)\s+(\w+)\((.*)$)");
    static const std::regex DESCRIPTOR(R"(^\d+<([^>]*)>)");
    static const std::regex CADENA(R"re("((?:[^"\\]|\\.)*)")re");
    static const std::set<std::string> XATTR_CAMI{"setxattr",   "lsetxattr",   "getxattr",  "lgetxattr",
                                                  "listxattr",  "llistxattr",  "removexattr", "lremovexattr"};
    static const std::set<std::string> MIRADES{"newfstatat", "fstatat64", "statx", "faccessat", "faccessat2",
                                               "readlinkat"};
    auto sota = [&](const std::string& cami) {
        return std::any_of(carpetes.begin(), carpetes.end(),
                           [&](const std::string& c) { return cami.rfind(c + "/", 0) == 0; });
    };
    std::vector<std::string> actes;
    // By thread: the entry its last call looked at by name, and that call.
    std::map<std::string, std::pair<std::string, std::string>> mirat;
    std::ifstream f(traca);
    std::string linia;
    while (std::getline(f, linia)) {
        std::smatch m;
        if (!std::regex_match(linia, m, LINIA))
            continue;
        const std::string fil = m[1], crida = m[2], arguments = m[3];
        if (XATTR_CAMI.count(crida)) {
            actes.push_back(linia);
            continue;
        }
        std::smatch d, c;
        const bool de_carpeta = std::regex_search(arguments, d, DESCRIPTOR);
        if (!std::regex_search(arguments, c, CADENA))
            continue;
        const std::string nom = c[1];
        std::string cami;
        if (!nom.empty() && nom[0] == '/')
            cami = nom;
        else if (de_carpeta && !nom.empty() && nom != ".")
            cami = d[1].str() + "/" + nom;
        if (cami.empty() || !sota(cami))
            continue;
        const std::string darrer = cami.substr(cami.rfind('/') + 1);
        const bool per_cami = nom[0] == '/';
        if (per_cami && !MIRADES.count(crida) && crida != "newfstatat" &&
            std::any_of(entrades.begin(), entrades.end(), [&](const std::string& e) { return darrer.rfind(e, 0) == 0; }))
            actes.push_back(linia);
        if (per_cami)
            continue;
        const bool crea_nou = arguments.find("O_CREAT") != std::string::npos &&
                              arguments.find("O_EXCL") != std::string::npos;
        if (crida == "fchmodat" || crida == "fchownat" || crida == "utimensat") {
            actes.push_back(linia);
        } else if (MIRADES.count(crida)) {
            mirat[fil] = {cami, linia};
            continue;
        } else if (crida == "openat" || crida == "openat2") {
            const bool sense_seguir = arguments.find("O_NOFOLLOW") != std::string::npos ||
                                      arguments.find("RESOLVE_NO_SYMLINKS") != std::string::npos;
            if (!sense_seguir && !crea_nou)
                actes.push_back(linia);
            else if (mirat[fil].first == cami && !crea_nou)
                actes.push_back(mirat[fil].second + "\n  then " + linia);
        }
        mirat[fil] = {};
    }
    return actes;
}

class ProvaUnCop : public ProvaInstalador {
protected:
    // The installer's run under strace, its trace into the file given.
    ResultatExecucio Traca(const fs::path& traca, const std::vector<std::string>& arguments)
    {
        // The leak checker cannot work under a tracer.
        const char* opcions = std::getenv("ASAN_OPTIONS");
        const std::string opcions_abans = opcions ? opcions : "";
        setenv("ASAN_OPTIONS", (opcions_abans.empty() ? "" : opcions_abans + ":").append("detect_leaks=0").c_str(),
               1);
        std::vector<std::string> tots{"-f", "-qq", "-y", "-e", "trace=%file", "-o", traca.string(), Programa()};
        tots.insert(tots.end(), arguments.begin(), arguments.end());
        const ResultatExecucio r = Executa("defecte", tots, "", CercaEina("strace"));
        if (opcions)
            setenv("ASAN_OPTIONS", opcions_abans.c_str(), 1);
        else
            unsetenv("ASAN_OPTIONS");
        return r;
    }
};

// A destination holding every kind of file at the package's names (a
// regular file, a read-only one, a link of root's own, a link of another
// user's, a FIFO, a folder, a file with the attributes' extended attribute,
// a file with two hard links) and a read-only back-up of the parameter file
// with attributes: no call under it acts by a name it has looked at.
TEST_F(ProvaUnCop, NoCallUnderTheDestinationActsOnANameItHasLookedAt)
{
    REQUEREIX_PROGRAMA();
    REQUEREIX_EINA("strace");
    ASSERT_EQ(geteuid(), 0u) << "another user's link needs root (CI runs as root)";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::vector<std::string> noms{"regular.txt", "nomeslectura.txt", "propi.txt", "alie.txt",
                                        "fifo.txt",    "carpeta.txt",      "atribut.txt", "dur.txt"};
    std::vector<EntradaProva> entrades{MarcaInstalador()};
    for (const std::string& n : noms)
        entrades.push_back({n, "nou " + n});
    for (const char* ext : {"pca", "pes", "pus"})
        entrades.push_back({std::string("Orvalis.") + ext, "[Orvalis]\r\nVersio=5\r\n"});
    // A map rewritten for its new place, whose times are then set by name.
    entrades.push_back({"dades\\a.txt", "a"});
    entrades.push_back({"mapa.vxm", "[VECTOR_1]\r\nFitxer=?dades\\a.txt\r\n", 20010203, 4, 5, 3, 1});
    EscriuPaquet("font\\aplic.vxz", entrades);
    const fs::path desti = L("Orvalis"), fora = DirectoriProva() / "fora";
    fs::create_directories(desti);
    fs::create_directories(fora);
    EscriuFitxer(fora / "x", "de fora");
    for (const char* n : {"regular.txt", "nomeslectura.txt", "atribut.txt", "dur.txt", "propi_desti.txt"})
        EscriuFitxer(desti / n, std::string("vell ") + n);
    ASSERT_EQ(chmod((desti / "nomeslectura.txt").c_str(), 0444), 0);
    ASSERT_EQ(lsetxattr((desti / "atribut.txt").c_str(), "user.orvalis.atributs", "2", 1, 0), 0)
        << std::strerror(errno);
    fs::create_hard_link(desti / "dur.txt", desti / "dur_bis.txt");
    fs::create_symlink("propi_desti.txt", desti / "propi.txt");
    fs::create_symlink(fora / "x", desti / "alie.txt");
    ASSERT_EQ(lchown((desti / "alie.txt").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(mkfifo((desti / "fifo.txt").c_str(), 0644), 0);
    fs::create_directories(desti / "carpeta.txt");
    EscriuFitxer(desti / "Orvalis.par", "[Orvalis]\r\nClau=usuari\r\n");
    EscriuFitxer(desti / "Orvalis.PAK", "[Orvalis]\r\nAntiga=1\r\n");
    ASSERT_EQ(lsetxattr((desti / "Orvalis.PAK").c_str(), "user.orvalis.atributs", "2", 1, 0), 0);
    ASSERT_EQ(chmod((desti / "Orvalis.PAK").c_str(), 0444), 0);
    // Older than the entries: the run replaces what it may.
    const struct timespec antiga[2] = {{915148800, 0}, {915148800, 0}};
    for (const auto& e : fs::directory_iterator(desti))
        utimensat(AT_FDCWD, e.path().c_str(), antiga, AT_SYMLINK_NOFOLLOW);
    const auto fora_abans = InstantaniaCarpeta(fora);

    const fs::path traca = DirectoriProva() / "traca.txt";
    const ResultatExecucio r = Traca(traca, {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    EXPECT_NE(r.codi, -1) << r.errors;
    EXPECT_EQ(Llegeix("Orvalis\\regular.txt"), "nou regular.txt") << r.transcripcio;
    EXPECT_EQ(Diferencies(fora_abans, InstantaniaCarpeta(fora)), "");
    std::string exemples;
    const std::vector<std::string> actes = ActesPerNom(traca, {desti.string()});
    for (size_t i = 0; i < actes.size() && i < 20; ++i)
        exemples += actes[i] + "\n";
    EXPECT_EQ(actes.size(), 0u) << exemples;
}

// The data folders a parameter file of root's names outside the destination
// (maps, palettes, symbols, templates) are written as the destination is:
// no entry of the package reaches them by a path name.
TEST_F(ProvaUnCop, TheDataFoldersOutsideTheDestinationAreWrittenThroughTheirHandles)
{
    REQUEREIX_PROGRAMA();
    REQUEREIX_EINA("strace");
    const std::string paletes = Text(msg::Subdirectori_paletes, IDIOMA_CATALA);
    const std::string simbols = Text(msg::Subdirectori_simbols, IDIOMA_CATALA);
    const std::string plantilles = Text(msg::Subdirectori_plantilles, IDIOMA_CATALA);
    EscriuPaquetAmbParametres({{paletes + "\\pal.p25", "paleta"}, {simbols + "\\sim.sim", "simbol"},
                               {plantilles + "\\pla.htm", "plantilla"}, {"dades\\a.txt", "a"}},
                              "[Orvalis]\r\nVersio=5\r\n");
    const std::vector<std::string> carpetes{"Mapes", "Pal", "Sim", "Pla"};
    Escriu("Orvalis\\Orvalis.par",
           "[Orvalis]\r\nImgDir=c:\\Mapes\r\nPalDir=c:\\Pal\r\nSimbolDir=c:\\Sim\r\nPlantillaDir=c:\\Pla\r\n");
    std::vector<std::string> linux;
    for (const std::string& c : carpetes) {
        fs::create_directories(L(c));
        linux.push_back(L(c).string());
    }
    const fs::path traca = DirectoriProva() / "traca.txt";
    const ResultatExecucio r = Traca(traca, {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    ASSERT_EQ(r.codi, 0) << r.errors << r.transcripcio;
    ASSERT_EQ(Llegeix("Pal\\pal.p25"), "paleta");
    ASSERT_EQ(Llegeix("Sim\\sim.sim"), "simbol");
    ASSERT_EQ(Llegeix("Pla\\pla.htm"), "plantilla");
    std::string exemples;
    const std::vector<std::string> actes = ActesPerNom(traca, linux, {"pal.", "sim.", "pla."});
    for (size_t i = 0; i < actes.size() && i < 20; ++i)
        exemples += actes[i] + "\n";
    EXPECT_EQ(actes.size(), 0u) << exemples;
}

}  // namespace
