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

#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <set>

#include "base/majuscules.h"
#include "comu/eines_prova.h"
#include "inst_vxr/inst_vx5.h"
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

class ProvaCarreres : public ProvaInstalador, public ::testing::WithParamInterface<CasCarrera> {
protected:
    void SetUp() override
    {
        ProvaInstalador::SetUp();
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
        ProvaInstalador::TearDown();
    }

    // A package the unattended run installs: the stamp, the entries and a
    // parameter file for each language.
    void EscriuPaquetAplicacio(std::vector<EntradaProva> entrades)
    {
        EscriuPaquetAmbParametres(std::move(entrades), "[Orvalis]\r\nVersio=5\r\n");
    }

    // The installer's entry run in a child of this process, with the
    // extraction's hook set: the program as shipped, one hook pointer apart.
    // Its outputs, transcript and exit code as Executa gives them.
    ResultatExecucio ExecutaAmbGanxo(const std::vector<std::string>& arguments, void (*ganxo)(const EntradaPaquetVXZ&))
    {
        return ExecutaAmbGanxos(arguments, [ganxo] {
            GanxosExtraccio.EntradaComprovada = ganxo;
            GanxosFitxers.PasPublicacio = CanviaEnPublicar;
        });
    }

    // The text of a message with its one file name, in UTF-8 as a transcript holds it.
    static std::string TextAmbFitxer(uint16_t missatge, const std::string& fitxer)
    {
        std::string text = Text(missatge, IDIOMA_CATALA);
        const size_t s = text.find("%s");
        if (s != std::string::npos)
            text.replace(s, 2, fitxer);
        return Cp1252AUtf8(text);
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
            // (opendir's look at it for the name mapping says O_NONBLOCK).
            obert = nom == desti && (crida == "openat" || crida == "open") &&
                    resta.find("O_DIRECTORY") != std::string::npos && resta.find("O_NONBLOCK") == std::string::npos;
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

}  // namespace
