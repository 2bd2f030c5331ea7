// The platform's writes below a registered destination: a folder swapped for
// a link (before a call, as the replacement routine starts, or while a new
// file waits in a batch) leads nothing out of the destination, and a file
// with another hard link is never rewritten in place.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "plataforma/desti.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

namespace {

const std::string VELL = "contingut vell\r\n";
const std::string DE_FORA = "un fitxer de fora\r\n";
const std::string NOU = "contingut nou\r\n";

std::string Llegeix(const fs::path& cami)
{
    std::ifstream f(cami, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void Escriu(const fs::path& cami, const std::string& text)
{
    std::ofstream(cami, std::ios::binary) << text;
}

// New files of the replacement routine left anywhere below a folder.
std::string Provisionals(const fs::path& arrel)
{
    std::string r;
    for (const fs::path& p : FitxersProvisionalsSota(arrel))
        r += p.string() + " ";
    return r;
}

// What the replacement routine's journal hook runs when it is next called.
std::function<void()> AlCrearProvisional;
void GanxoProvisional(const std::string&)
{
    if (AlCrearProvisional) {
        const std::function<void()> accio = std::move(AlCrearProvisional);
        AlCrearProvisional = nullptr;
        accio();
    }
}

class ReemplacamentDesti : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        desti_ = Arrel() / "desti";
        fora_ = Arrel() / "fora";
        fs::create_directories(desti_ / "a" / "b");
        fs::create_directories(fora_ / "b");
        Escriu(desti_ / "a" / "c.txt", VELL);
        Escriu(desti_ / "a" / "b" / "d.txt", VELL);
        Escriu(desti_ / "x.txt", NOU);
        Escriu(fora_ / "c.txt", DE_FORA);
        Escriu(fora_ / "b" / "d.txt", DE_FORA);
        GanxosFitxers.FitxerProvisional = GanxoProvisional;
    }
    void TearDown() override
    {
        GanxosFitxers.FitxerProvisional = nullptr;
        AlCrearProvisional = nullptr;
        SistemaProva::TearDown();
    }

    // The destination's folder a moved aside and a link to the outside folder in its place.
    void CanviaCarpetaPerEnllac() const
    {
        fs::rename(desti_ / "a", desti_ / "a.vell");
        fs::create_directory_symlink(fora_, desti_ / "a");
    }
    fs::path desti_, fora_;

public:
    // A name below the destination as the program gives it, and its Linux path.
    std::string P(const std::string& relatiu) const { return NomLinuxAPrograma((desti_ / relatiu).string()); }
    std::string L(const std::string& relatiu) const { return (desti_ / relatiu).string(); }
};

// When the folder a becomes a link to the outside folder.
enum class Moment {
    Abans,           // before the call
    EnComencar,      // as the replacement routine makes its new file
    AbansDeTancar,   // after the call, while the new file waits in the batch
    PerLaCrida,      // the operation makes the change itself
};

struct CasDesti {
    const char* nom;
    Moment moment;
    bool en_lot;
    // The operation: 0 or -1 (errno set), as the platform answers.
    std::function<int(const ReemplacamentDesti&)> opera;
};
void PrintTo(const CasDesti& c, std::ostream* o) { *o << c.nom; }

// Each case twice: folders below the destination descended by openat2, and
// one component at a time, as where the kernel lacks it.
class ProvaCarpetaCanviada : public ReemplacamentDesti,
                             public ::testing::WithParamInterface<std::tuple<CasDesti, bool>> {
protected:
    void SetUp() override
    {
        ReemplacamentDesti::SetUp();
        PosaDestinsSenseOpenat2(std::get<1>(GetParam()));
    }
};

// Each write below a folder that is, or becomes, a link to an outside folder
// fails with ELOOP (or is named with it by the batch) and changes nothing
// outside; the folder moved aside keeps its file and no new file is left.
TEST_P(ProvaCarpetaCanviada, FailsAndWritesNothingOutside)
{
    const CasDesti& cas = std::get<0>(GetParam());
    DestiPlataforma desti(desti_.string());
    ASSERT_TRUE(desti.Valid());
    const auto fora_abans = InstantaniaCarpeta(fora_);
    if (cas.moment == Moment::Abans)
        CanviaCarpetaPerEnllac();
    if (cas.moment == Moment::EnComencar)
        AlCrearProvisional = [this] { CanviaCarpetaPerEnllac(); };
    int r = 0, error = 0;
    std::vector<std::pair<std::string, int>> fallits;
    {
        std::optional<LotReemplacaments> lot;
        if (cas.en_lot)
            lot.emplace();
        errno = 0;
        r = cas.opera(*this);
        error = errno;
        if (cas.moment == Moment::AbansDeTancar)
            CanviaCarpetaPerEnllac();
        if (lot) {
            EXPECT_EQ(r, 0) << "a batch reports what fails when it closes";
            EXPECT_EQ(lot->Tanca(), -1);
            fallits = lot->FallitsAmbError();
        }
    }
    if (cas.en_lot) {
        ASSERT_FALSE(fallits.empty());
        for (const auto& [nom, e] : fallits)
            EXPECT_EQ(e, ELOOP) << nom;
    } else {
        EXPECT_EQ(r, -1);
        EXPECT_EQ(error, ELOOP) << std::strerror(error);
    }
    EXPECT_EQ(InstantaniaCarpeta(fora_), fora_abans) << "written outside the destination";
    EXPECT_EQ(Provisionals(Arrel()), "");
    EXPECT_TRUE(fs::is_symlink(desti_ / "a"));
    EXPECT_EQ(Llegeix(desti_ / "a.vell" / "c.txt"), VELL);
    EXPECT_EQ(Llegeix(desti_ / "a.vell" / "b" / "d.txt"), VELL);
}

std::function<bool(std::FILE*)> EscriuNou()
{
    return [](std::FILE* f) { return std::fwrite(NOU.data(), 1, NOU.size(), f) == NOU.size(); };
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaCarpetaCanviada,
    ::testing::Combine(::testing::Values(
        CasDesti{"ReplaceAFileWhoseFolderIsALink", Moment::Abans, false,
                 [](const ReemplacamentDesti& p) { return ReemplacaFitxer(p.P("a\\c.txt"), NOU); }},
        CasDesti{"ReplaceAFileWhoseFolderBecomesALinkAsTheRoutineStarts", Moment::EnComencar, false,
                 [](const ReemplacamentDesti& p) { return ReemplacaFitxer(p.P("a\\c.txt"), NOU); }},
        CasDesti{"MakeAFileWhoseFolderBecomesALinkAsTheRoutineStarts", Moment::EnComencar, false,
                 [](const ReemplacamentDesti& p) { return ReemplacaFitxer(p.P("a\\nou.txt"), NOU); }},
        CasDesti{"ReplaceAFileTwoFoldersBelowALink", Moment::Abans, false,
                 [](const ReemplacamentDesti& p) { return ReemplacaFitxer(p.P("a\\b\\d.txt"), NOU); }},
        CasDesti{"AnExtractedFileWhoseFolderBecomesALinkAsTheRoutineStarts", Moment::EnComencar, false,
                 [](const ReemplacamentDesti& p) { return ReemplacaFitxerMapejat(p.L("a/c.txt"), EscriuNou()); }},
        CasDesti{"ReplacedFileWaitingInABatch", Moment::AbansDeTancar, true,
                 [](const ReemplacamentDesti& p) { return ReemplacaFitxer(p.P("a\\c.txt"), NOU); }},
        CasDesti{"NewFileMadeByAWriterThreadWaitingInABatch", Moment::AbansDeTancar, true,
                 [](const ReemplacamentDesti& p) {
                     return ReemplacaFitxerMapejatDeFons(p.L("a/nou.txt"), EscriuNou(), {.absent = true});
                 }},
        CasDesti{"FilesOfAFolderKeptOpenByTheBatch", Moment::PerLaCrida, true,
                 [](const ReemplacamentDesti& p) {
                     // The first call keeps a/b open; the link appears as
                     // the second starts, whose file goes through it too.
                     const int r = ReemplacaFitxerMapejat(p.L("a/b/u.txt"), EscriuNou());
                     AlCrearProvisional = [&p] {
                         fs::rename(p.L("a"), p.L("a.vell"));
                         fs::create_directory_symlink(p.L("../fora"), p.L("a"));
                     };
                     return r == 0 ? ReemplacaFitxerMapejat(p.L("a/b/d.txt"), EscriuNou()) : r;
                 }},
        CasDesti{"MakeAFolder", Moment::Abans, false,
                 [](const ReemplacamentDesti& p) { return CreaDirectoriPlataforma(p.P("a\\nova")); }},
        CasDesti{"MakeFoldersWithTheirParents", Moment::Abans, false,
                 [](const ReemplacamentDesti& p) { return CreaCarpetaIParesLinux(p.L("a/nova/mes")); }},
        CasDesti{"RemoveAFile", Moment::Abans, false,
                 [](const ReemplacamentDesti& p) { return EliminaFitxerPlataforma(p.P("a\\c.txt")); }},
        CasDesti{"RenameAFileIntoTheFolder", Moment::Abans, false,
                 [](const ReemplacamentDesti& p) { return ReanomenaFitxerPlataforma(p.P("x.txt"), p.P("a\\c.txt")); }},
        CasDesti{"SetAFilesTime", Moment::Abans, false,
                 [](const ReemplacamentDesti& p) { return PosaDataModificacioPlataforma(p.P("a\\c.txt"), 86400); }},
        CasDesti{"SetAFilesAttributes", Moment::Abans, false,
                 [](const ReemplacamentDesti& p) {
                     return PosaAtributsPlataforma(p.P("a\\c.txt"), ATRIBUT_NOMES_LECTURA | ATRIBUT_AMAGAT);
                 }},
        // A listing read through the link would name outside files as the
        // folder's.
        CasDesti{"ListAFolder", Moment::Abans, false,
                 [](const ReemplacamentDesti& p) {
                     std::vector<EntradaDirectoriPlataforma> entrades;
                     return LlistaDirectoriPlataforma(p.P("a"), entrades);
                 }},
        CasDesti{"ListAFolderBelowALink", Moment::Abans, false,
                 [](const ReemplacamentDesti& p) {
                     std::vector<EntradaDirectoriPlataforma> entrades;
                     return LlistaDirectoriPlataforma(p.P("a\\b"), entrades);
                 }},
        CasDesti{"OpenAFileForWriting", Moment::Abans, false,
                 [](const ReemplacamentDesti& p) {
                     std::FILE* f = ObreFitxerPlataforma(p.P("a\\c.txt"), "wb");
                     if (!f)
                         return -1;
                     std::fputs("escrit", f);
                     std::fclose(f);
                     return 0;
                 }}),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<CasDesti, bool>>& i) {
        return std::string(std::get<0>(i.param).nom) + (std::get<1>(i.param) ? "_ComponentAComponent" : "");
    });

// The cases below twice as well, by openat2 and one component at a time.
class ReemplacamentDestiCamins : public ReemplacamentDesti, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ReemplacamentDesti::SetUp();
        PosaDestinsSenseOpenat2(GetParam());
    }
};
INSTANTIATE_TEST_SUITE_P(Descens, ReemplacamentDestiCamins, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "ComponentAComponent" : "Openat2");
                         });

// The destination's handle is the folder that was registered: one moved away
// and replaced by a link still receives the writes, and the link's target
// none.
TEST_P(ReemplacamentDestiCamins, TheDestinationMovedAwayStillReceivesTheWrites)
{
    DestiPlataforma desti(desti_.string());
    ASSERT_TRUE(desti.Valid());
    const auto fora_abans = InstantaniaCarpeta(fora_);
    fs::rename(desti_, Arrel() / "desti.vell");
    fs::create_directory_symlink(fora_, desti_);
    EXPECT_EQ(ReemplacaFitxer(P("x.txt"), VELL), 0);
    EXPECT_EQ(ReemplacaFitxer(P("a\\c.txt"), NOU), 0);
    EXPECT_EQ(InstantaniaCarpeta(fora_), fora_abans);
    EXPECT_EQ(Llegeix(Arrel() / "desti.vell" / "x.txt"), VELL);
    EXPECT_EQ(Llegeix(Arrel() / "desti.vell" / "a" / "c.txt"), NOU);
}

// A destination is opened from the root of the file system through no link
// the process may not follow, at any component: its own links (and root's)
// in folders of its own (or root's) are followed, another user's link, or
// any link in another user's folder, makes it fail (ELOOP), and nothing is
// written where it leads.
TEST_P(ReemplacamentDestiCamins, ADestinationIsOpenedThroughNoLinkTheProcessMayNotFollow)
{
    ASSERT_EQ(geteuid(), 0u) << "another user's link needs root to make (CI runs as root)";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    auto alie = [&](const fs::path& p) { ASSERT_EQ(lchown(p.c_str(), nobody->pw_uid, nobody->pw_gid), 0); };
    fs::create_directory_symlink(desti_, Arrel() / "propi");
    fs::create_directory_symlink(Arrel(), Arrel() / "propi_cami");
    fs::create_directory_symlink(desti_, Arrel() / "alie");
    alie(Arrel() / "alie");
    fs::create_directory_symlink(Arrel(), Arrel() / "alie_cami");
    alie(Arrel() / "alie_cami");
    fs::create_directories(Arrel() / "usuari");
    alie(Arrel() / "usuari");
    fs::create_directory_symlink(desti_, Arrel() / "usuari" / "d");
    const struct {
        const char* cami;  // below the system root
        bool valid;
    } casos[] = {{"desti", true},         {"propi", true},           {"propi_cami/desti", true},
                 {"alie", false},         {"alie_cami/desti", false}, {"usuari/d", false},
                 {"propi_cami/alie", false}};
    for (const auto& cas : casos) {
        const fs::path cami = Arrel() / cas.cami;
        errno = 0;
        DestiPlataforma desti(cami.string());
        EXPECT_EQ(desti.Valid(), cas.valid) << cas.cami;
        if (!cas.valid) {
            EXPECT_EQ(errno, ELOOP) << cas.cami;
            continue;
        }
        const std::string nom = NomLinuxAPrograma((cami / "r.txt").string());
        EXPECT_EQ(ReemplacaFitxer(nom, cas.cami), 0) << cas.cami;
        EXPECT_EQ(Llegeix(desti_ / "r.txt"), cas.cami);
    }
}

// What stays as it was: a file's own link is followed by the routine (the
// user's parameter file may live elsewhere), while an extracted file takes a
// link's place; folders of the destination that are no links are written as
// before, in a batch and out of it.
TEST_P(ReemplacamentDestiCamins, AFilesOwnLinkAndPlainFoldersBehaveAsBefore)
{
    DestiPlataforma desti(desti_.string());
    ASSERT_TRUE(desti.Valid());
    fs::create_symlink(fora_ / "c.txt", desti_ / "propi.txt");
    fs::create_symlink(fora_ / "b" / "d.txt", desti_ / "extret.txt");
    EXPECT_EQ(ReemplacaFitxer(P("propi.txt"), NOU), 0);
    EXPECT_TRUE(fs::is_symlink(desti_ / "propi.txt"));
    EXPECT_EQ(Llegeix(fora_ / "c.txt"), NOU);
    EXPECT_EQ(ReemplacaFitxerMapejat(L("extret.txt"), EscriuNou()), 0);
    EXPECT_FALSE(fs::is_symlink(desti_ / "extret.txt"));
    EXPECT_EQ(Llegeix(desti_ / "extret.txt"), NOU);
    EXPECT_EQ(Llegeix(fora_ / "b" / "d.txt"), DE_FORA);
    {
        LotReemplacaments lot;
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(ReemplacaFitxerMapejatDeFons(L("a/b/n" + std::to_string(i) + ".txt"), EscriuNou(), {.absent = true}), 0);
        ASSERT_EQ(ReemplacaFitxer(P("a\\c.txt"), NOU), 0);
        ASSERT_EQ(CreaCarpetaIParesLinux(L("a/e/f")), 0);
        ASSERT_EQ(ReemplacaFitxerMapejat(L("a/e/f/g.txt"), EscriuNou()), 0);
        EXPECT_EQ(lot.Tanca(), 0);
    }
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(Llegeix(desti_ / "a" / "b" / ("n" + std::to_string(i) + ".txt")), NOU);
    EXPECT_EQ(Llegeix(desti_ / "a" / "c.txt"), NOU);
    EXPECT_EQ(Llegeix(desti_ / "a" / "e" / "f" / "g.txt"), NOU);
    EXPECT_EQ(CarpetesDestiObertes(), 0u) << "the batch let its folders go";
    EXPECT_EQ(Provisionals(Arrel()), "");
}

// --- Hard links ---------------------------------------------------------------

// Where no new file can be made beside the old one.
enum class CarpetaTancada { AltreUsuari, Immutable };
struct CasEnllacDur {
    const char* nom;
    CarpetaTancada carpeta;
};
void PrintTo(const CasEnllacDur& c, std::ostream* o) { *o << c.nom; }

class ProvaEnllacDur : public SistemaProva, public ::testing::WithParamInterface<CasEnllacDur> {
protected:
    void TearDown() override
    {
        if (immutable_)
            ExecutaOrdre({"chattr", "-i", immutable_->string()});
        SistemaProva::TearDown();
    }
    std::optional<fs::path> immutable_;
};

// The file in the closed folder is another name of a file outside it: the
// routine would rewrite it in place, so that the outside file would get the
// new contents. It fails with EMLINK and both names keep theirs; a file of
// one name beside it is still rewritten in place.
TEST_P(ProvaEnllacDur, IsNotRewrittenInPlace)
{
    const bool altre_usuari = GetParam().carpeta == CarpetaTancada::AltreUsuari;
    ASSERT_EQ(geteuid(), 0u) << "the case needs root to close the folder (CI runs as root)";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    fs::permissions(Arrel(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                 fs::perms::group_read | fs::perms::others_read);
    const fs::path tancada = Arrel() / "tancada", fora = Arrel() / "fora";
    fs::create_directories(tancada);
    fs::create_directories(fora);
    Escriu(fora / "h.txt", VELL);
    fs::create_hard_link(fora / "h.txt", tancada / "h.txt");
    Escriu(tancada / "sol.txt", VELL);
    const std::string privat = DonaDirectoriTemporalPrivat();
    ASSERT_FALSE(privat.empty());
    if (altre_usuari) {
        for (const fs::path& f : {fora, fora / "h.txt", tancada / "sol.txt", fs::path(privat)})
            ASSERT_EQ(chown(f.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    } else {
        const ResultatOrdre r = ExecutaOrdre({"chattr", "+i", tancada.string()});
        ASSERT_EQ(r.codi, 0) << "the folder cannot be made immutable: " << r.errors;
        immutable_ = tancada;
    }
    NomProgramaALinux("Z:\\");  // the system settings are read before the child
    int tub[2];
    ASSERT_EQ(pipe(tub), 0);
    const pid_t fill = fork();
    ASSERT_GE(fill, 0);
    if (fill == 0) {
        close(tub[0]);
        std::string informe;
        if (altre_usuari && (setgroups(0, nullptr) != 0 || setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
                             setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)) {
            informe = "cannot become nobody";
        } else {
            errno = 0;
            const int r = ReemplacaFitxer(NomLinuxAPrograma((tancada / "h.txt").string()), NOU);
            const int error = errno;
            if (r != -1 || error != EMLINK)
                informe += "hard-linked file: " + std::to_string(r) + " " + std::strerror(error) + "\n";
            if (ReemplacaFitxer(NomLinuxAPrograma((tancada / "sol.txt").string()), NOU) != 0)
                informe += std::string("a file of one name was not rewritten in place: ") + std::strerror(errno) + "\n";
        }
        if (!informe.empty() && write(tub[1], informe.data(), informe.size()) < 0)
            _exit(2);
        _exit(0);
    }
    close(tub[1]);
    std::string informe;
    char bloc[512];
    for (ssize_t n; (n = read(tub[0], bloc, sizeof bloc)) > 0;)
        informe.append(bloc, static_cast<size_t>(n));
    close(tub[0]);
    int estat = 0;
    waitpid(fill, &estat, 0);
    EXPECT_TRUE(WIFEXITED(estat) && WEXITSTATUS(estat) == 0);
    EXPECT_EQ(informe, "");
    EXPECT_EQ(Llegeix(fora / "h.txt"), VELL) << "the other name outside got the new contents";
    EXPECT_EQ(Llegeix(tancada / "h.txt"), VELL);
    EXPECT_EQ(Llegeix(tancada / "sol.txt"), NOU);
    EXPECT_EQ(Provisionals(Arrel()), "");
}

INSTANTIATE_TEST_SUITE_P(Carpetes, ProvaEnllacDur,
                         ::testing::Values(CasEnllacDur{"AFolderTheUserCannotWrite", CarpetaTancada::AltreUsuari},
                                           CasEnllacDur{"AnImmutableFolder", CarpetaTancada::Immutable}),
                         [](const ::testing::TestParamInfo<CasEnllacDur>& i) { return std::string(i.param.nom); });

}  // namespace
