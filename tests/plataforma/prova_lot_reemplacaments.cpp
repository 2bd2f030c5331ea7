// Batches of replacements: new files wait beside their old ones and take
// their names together, flushed first; the process never sees a stale name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "plataforma/processos.h"

namespace fs = std::filesystem;

namespace {

class LotReemplacament : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        carpeta_ = Arrel() / "lot";
        fs::create_directories(carpeta_);
    }
    fs::path L(const std::string& nom) const { return carpeta_ / nom; }
    std::string P(const std::string& nom) const { return NomLinuxAPrograma(L(nom).string()); }
    // The folder's names but the waiting new files.
    std::vector<std::string> Noms() const
    {
        std::vector<std::string> noms;
        for (const auto& e : fs::directory_iterator(carpeta_))
            if (!EsFitxerProvisionalReemplacament(e.path().filename().string()))
                noms.push_back(e.path().filename().string());
        std::sort(noms.begin(), noms.end());
        return noms;
    }
    size_t Provisionals() const
    {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(carpeta_))
            n += EsFitxerProvisionalReemplacament(e.path().filename().string());
        return n;
    }
    // The batch closes with exactly these failures, in any order.
    static void ComprovaFallits(LotReemplacaments& lot, std::vector<std::string> esperats)
    {
        EXPECT_EQ(lot.Tanca(), -1);
        std::vector<std::string> fallits = lot.Fallits();
        std::sort(fallits.begin(), fallits.end());
        std::sort(esperats.begin(), esperats.end());
        EXPECT_EQ(fallits, esperats);
    }
    // A child replacing every file again and again, each time in a batch,
    // killed after esperes ms: each file is whole.
    void MataIComprova(int fitxers, size_t mida, int esperes);
    fs::path carpeta_;
};

TEST_F(LotReemplacament, NewFilesWaitUntilTheBatchCloses)
{
    EscriuFitxer(L("a.ini"), "vell a");
    {
        LotReemplacaments lot;
        ASSERT_EQ(ReemplacaFitxer(P("a.ini"), "nou a"), 0);
        ASSERT_EQ(ReemplacaFitxer(P("b.ini"), "nou b"), 0);
        // Looked at by raw system calls, past the platform: nothing moved yet.
        EXPECT_EQ(LlegeixFitxer(L("a.ini")), "vell a");
        EXPECT_FALSE(fs::exists(L("b.ini")));
        EXPECT_EQ(Provisionals(), 2u);
        {
            LotReemplacaments inner;  // a nested batch joins the open one
            ASSERT_EQ(ReemplacaFitxer(P("c.ini"), "nou c"), 0);
        }
        EXPECT_FALSE(fs::exists(L("c.ini")));
        EXPECT_EQ(lot.Tanca(), 0);
        EXPECT_TRUE(lot.Fallits().empty());
        EXPECT_EQ(LlegeixFitxer(L("a.ini")), "nou a");
        EXPECT_EQ(LlegeixFitxer(L("b.ini")), "nou b");
        EXPECT_EQ(LlegeixFitxer(L("c.ini")), "nou c");
        // Open still: later replacements wait again, until the end of the scope.
        ASSERT_EQ(ReemplacaFitxer(P("a.ini"), "nou a 2"), 0);
        EXPECT_EQ(LlegeixFitxer(L("a.ini")), "nou a");
    }
    EXPECT_EQ(LlegeixFitxer(L("a.ini")), "nou a 2");
    EXPECT_EQ(Provisionals(), 0u);
    // Without a batch a replacement is in place when it returns.
    ASSERT_EQ(ReemplacaFitxer(P("b.ini"), "nou b 2"), 0);
    EXPECT_EQ(LlegeixFitxer(L("b.ini")), "nou b 2");
    EXPECT_EQ(Provisionals(), 0u);
}

// What the process reads through a program name.
std::string LlegeixPerNom(const std::string& nom)
{
    FILE* f = ObreFitxerPlataforma(nom, "rb");
    if (!f)
        return "(not opened)";
    char buf[64] = {};
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    return std::string(buf, n);
}

// Whatever way the process looks at a waiting file, it finds the new one.
TEST_F(LotReemplacament, TheProcessSeesWhatItReplaced)
{
    struct Cas {
        const char* descripcio;
        std::function<std::string()> mira;  // what the process finds
    };
    const std::vector<Cas> casos = {
        {"opened by its name",
         [this] {
             return LlegeixPerNom(P("x.ini"));
         }},
        {"opened by its name in other capitals",
         [this] {
             return LlegeixPerNom(P("X.INI"));
         }},
        {"its size",
         [this] {
             EstatFitxerPlataforma e;
             return EstatFitxer(P("x.ini"), e) == 0 ? std::to_string(e.mida) : std::string("(none)");
         }},
        {"its folder listed",
         [this] {
             std::vector<EntradaDirectoriPlataforma> entrades;
             LlistaDirectoriPlataforma(NomLinuxAPrograma(carpeta_.string()), entrades);
             std::string noms;
             for (const auto& e : entrades)
                 noms += e.nom + " ";
             return noms;
         }},
        {"renamed",
         [this] {
             if (ReanomenaFitxerPlataforma(P("x.ini"), P("y.ini")) != 0)
                 return std::string("(not renamed)");
             return LlegeixFitxer(L("y.ini"));
         }},
        {"another file renamed over it",
         [this] {
             EscriuFitxer(L("z.ini"), "z");
             if (ReanomenaFitxerPlataforma(P("z.ini"), P("x.ini")) != 0)
                 return std::string("(not renamed)");
             return LlegeixFitxer(L("x.ini"));
         }},
        {"a new file opened in other capitals",
         [this] {
             if (ReemplacaFitxer(P("Nou.ini"), "nou") != 0)
                 return std::string("(not replaced)");
             return LlegeixPerNom(P("NOU.INI")) + (fs::exists(L("NOU.INI")) ? " (a twin)" : "");
         }},
        {"replaced again",
         [this] {
             if (ReemplacaFitxer(P("x.ini"), "nou 2") != 0)
                 return std::string("(not replaced)");
             return LlegeixFitxer(L("x.ini"));  // waits again: the first one is in place
         }},
    };
    const std::vector<std::string> esperat = {"nou", "nou", "3", "x.ini ", "nou", "z", "nou", "nou"};
    for (size_t i = 0; i < casos.size(); ++i) {
        SCOPED_TRACE(casos[i].descripcio);
        fs::remove_all(carpeta_);
        fs::create_directories(carpeta_);
        EscriuFitxer(L("x.ini"), "vell, més llarg");
        LotReemplacaments lot;
        ASSERT_EQ(ReemplacaFitxer(P("x.ini"), "nou"), 0);
        EXPECT_EQ(casos[i].mira(), esperat[i]);
        EXPECT_EQ(lot.Tanca(), 0);
        EXPECT_EQ(Provisionals(), 0u);
    }
}

TEST_F(LotReemplacament, TheStatGivenBackIsTheFileInPlace)
{
    for (bool en_lot : {false, true}) {
        SCOPED_TRACE(en_lot);
        std::optional<LotReemplacaments> lot;
        if (en_lot)
            lot.emplace();
        EstatFitxerPlataforma donat;
        ASSERT_EQ(ReemplacaFitxer(P("s.ini"), std::string(1000, 's'), &donat), 0);
        lot.reset();
        EstatFitxerPlataforma real;
        ASSERT_EQ(EstatBasicFitxerLinux(L("s.ini").string(), real), 0);
        EXPECT_EQ(donat.inode, real.inode);
        EXPECT_EQ(donat.dispositiu, real.dispositiu);
        EXPECT_EQ(donat.mida, 1000u);
        EXPECT_EQ(donat.modificacio, real.modificacio);
        EXPECT_EQ(donat.modificacio_ns, real.modificacio_ns);
    }
}

TEST_F(LotReemplacament, AProgramStartedFindsTheNewFiles)
{
    EscriuFitxer(L("font.txt"), "vell");
    LotReemplacaments lot;
    ASSERT_EQ(ReemplacaFitxer(P("font.txt"), "nou"), 0);
    const int proces = IniciaProcesPlataforma({"/bin/cp", L("font.txt").string(), L("copia.txt").string()});
    ASSERT_GE(proces, 0);
    int codi = -1;
    ASSERT_EQ(EsperaProcesPlataforma(proces, 10000, &codi), 0);
    EXPECT_EQ(codi, 0);
    EXPECT_EQ(LlegeixFitxer(L("copia.txt")), "nou");
}

TEST_F(LotReemplacament, AFileThatCannotTakeItsNameKeepsItsOldContentsAndIsNamed)
{
    EscriuFitxer(L("bo.ini"), "vell");
    LotReemplacaments lot;
    ASSERT_EQ(ReemplacaFitxer(P("bo.ini"), "nou"), 0);
    ASSERT_EQ(ReemplacaFitxer(P("dolent.ini"), "nou"), 0);
    // A folder now stands where the new file was to go: its rename fails.
    ASSERT_EQ(mkdir(L("dolent.ini").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(L("dolent.ini/ple").c_str(), 0755), 0);
    EXPECT_EQ(lot.Tanca(), -1);
    EXPECT_EQ(lot.Fallits(), std::vector<std::string>{L("dolent.ini").string()});
    EXPECT_EQ(LlegeixFitxer(L("bo.ini")), "nou");
    EXPECT_TRUE(fs::is_directory(L("dolent.ini")));
    EXPECT_EQ(Provisionals(), 0u);
}

// The child below replaces files in the folder the row gives it, each way a
// file gets its name, between marks the trace shows (a close of a descriptor
// no process has): one before all, one after each kind of save, so that each
// save's flushes are looked for in its own window and a later save's flush
// cannot stand in for them.
constexpr const char* ENTORN_CARPETA_DURABILITAT = "VX_PROVA_CARPETA_DURABILITAT";
constexpr int MARCA_INICI = -7001, MARCA_FI = -7002, MARCA_SOL = -7003, MARCA_SOL2 = -7004;
constexpr int FITXERS_DE_FONS = 1100;  // past the part the batch names on a thread of its own

class FillDurabilitat : public LotReemplacament {};

// Run only as the row's traced child.
TEST_F(FillDurabilitat, ReplacesFilesEachWay)
{
    const char* carpeta = std::getenv(ENTORN_CARPETA_DURABILITAT);
    if (!carpeta)
        return;
    carpeta_ = carpeta;
    close(MARCA_INICI);
    EXPECT_EQ(ReemplacaFitxerLinux(L("sol.ini").string(), "sol"), 0);
    close(MARCA_SOL);
    EXPECT_EQ(ReemplacaFitxer(P("sol2.ini"), "sol"), 0);
    close(MARCA_SOL2);
    {
        LotReemplacaments lot;
        EXPECT_EQ(ReemplacaFitxer(P("vell.ini"), "nou"), 0);
        EXPECT_EQ(ReemplacaFitxer(P("b\\nou.ini"), "nou"), 0);
        EXPECT_EQ(ReemplacaFitxerMapejatDeFons(L("b/fons.ini").string(),
                                               [](std::FILE* f) { return std::fputs("fons", f) >= 0; }),
                  0);
        for (int i = 0; i < FITXERS_DE_FONS; ++i)
            EXPECT_EQ(ReemplacaFitxer(P("m\\f" + std::to_string(i) + ".ini"), "m"), 0);
        EXPECT_EQ(lot.Tanca(), 0);
    }
    close(MARCA_FI);
}

// A system call as strace -f -y wrote it: its name, its arguments (each
// descriptor followed by its path in <>), what it returned, and the lines
// where it started and ended (one thread's call may be cut by another's).
struct Crida {
    std::string nom;
    std::vector<std::string> arguments;
    long resultat = -1;
    size_t inici = 0, fi = 0;
};

// The arguments of a call, split at the commas outside quotes and <>.
std::vector<std::string> Arguments(const std::string& text)
{
    std::vector<std::string> arguments(1);
    bool cometes = false;
    int angles = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (cometes && c == '\\' && i + 1 < text.size()) {
            arguments.back() += text[++i];
            continue;
        }
        if (c == '"')
            cometes = !cometes;
        else if (!cometes && c == '<')
            ++angles;
        else if (!cometes && c == '>' && angles > 0)
            --angles;
        if (c == ',' && !cometes && angles == 0) {
            arguments.emplace_back();
            i += i + 1 < text.size() && text[i + 1] == ' ';
            continue;
        }
        arguments.back() += c;
    }
    return arguments;
}

std::vector<Crida> LlegeixTraca(const fs::path& fitxer)
{
    std::vector<Crida> crides;
    std::map<std::string, Crida> tallades;  // by thread
    std::ifstream f(fitxer);
    std::string linia;
    for (size_t n = 0; std::getline(f, linia); ++n) {
        const size_t espai = linia.find(' ');
        if (espai == std::string::npos)
            continue;
        const std::string fil = linia.substr(0, espai);
        std::string resta = linia.substr(espai + 1);
        while (!resta.empty() && resta.front() == ' ')
            resta.erase(0, 1);
        Crida crida;
        std::string text;
        if (resta.rfind("<... ", 0) == 0) {
            const size_t tall = resta.find(" resumed>");
            const auto lloc = tallades.find(fil);
            if (tall == std::string::npos || lloc == tallades.end())
                continue;
            crida = std::move(lloc->second);
            tallades.erase(lloc);
            text = crida.arguments.front() + resta.substr(tall + 9);
        } else {
            const size_t parentesi = resta.find('(');
            if (parentesi == std::string::npos)
                continue;
            crida.nom = resta.substr(0, parentesi);
            crida.inici = n;
            text = resta.substr(parentesi + 1);
            const size_t tallada = text.rfind(" <unfinished ...>");
            if (tallada != std::string::npos) {
                crida.arguments = {text.substr(0, tallada)};
                tallades[fil] = std::move(crida);
                continue;
            }
        }
        // "ARGUMENTS)", padded, " = RESULT".
        const size_t igual = text.rfind(" = ");
        if (igual == std::string::npos)
            continue;
        crida.resultat = std::strtol(text.c_str() + igual + 3, nullptr, 10);
        const size_t tanca = text.find_last_not_of(' ', igual);
        if (tanca == std::string::npos || text[tanca] != ')')
            continue;
        crida.arguments = Arguments(text.substr(0, tanca));
        crida.fi = n;
        crides.push_back(std::move(crida));
    }
    std::sort(crides.begin(), crides.end(), [](const Crida& a, const Crida& b) { return a.inici < b.inici; });
    return crides;
}

// The path strace gives a descriptor ("5</a/b>"), or "" when it gives none.
std::string CamiDescriptor(const std::string& argument)
{
    const size_t obre = argument.find('<');
    if (obre == std::string::npos || argument.back() != '>')
        return "";
    return argument.substr(obre + 1, argument.size() - obre - 2);
}

// A path argument of a call, quoted, relative to a folder descriptor.
std::string CamiRelatiu(const std::string& carpeta, std::string nom)
{
    if (nom.size() >= 2 && nom.front() == '"')
        nom = nom.substr(1, nom.size() - 2);
    return nom.front() == '/' ? nom : CamiDescriptor(carpeta) + "/" + nom;
}

// A name is never given before its file's data are on disk (the file flushed,
// or its file system after the file was closed), and its folder is flushed
// after it, as the system calls of a traced run show: alone, in a batch, made
// by a writer thread, named by the batch's own thread. A file reported saved
// survives a power cut.
TEST_F(LotReemplacament, ANameIsGivenOnlyAfterItsDataAndItsFolderIsFlushedAfter)
{
    REQUEREIX_EINA("strace");
    carpeta_ = fs::canonical(carpeta_);  // as the trace names it
    fs::create_directories(L("b"));
    fs::create_directories(L("m"));
    EscriuFitxer(L("vell.ini"), "vell");
    const fs::path traca = Arrel() / "traca.txt";
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The leak check of the sanitizers traces the process itself, which strace already does.
    const ResultatOrdre r = ExecutaOrdre(
        {"timeout", "240", "strace", "-f", "-qq", "-y", "-s", "4096", "-o", traca.string(), "-e",
         "trace=close,fsync,fdatasync,syncfs,sync,rename,renameat,renameat2", "env",
         std::string(ENTORN_CARPETA_DURABILITAT) + "=" + carpeta_.string(),
         "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0", fs::read_symlink("/proc/self/exe").string(),
         "--gtest_filter=FillDurabilitat.*"});
    REQUEREIX(r.errors.find("ptrace") == std::string::npos || r.errors.find("not permitted") == std::string::npos,
              "the machine does not let strace trace a process");
    ASSERT_EQ(r.codi, 0) << r.sortida << r.errors;

    const std::vector<Crida> totes = LlegeixTraca(traca);
    const auto es_marca = [](const Crida& c, int marca) {
        return c.nom == "close" && !c.arguments.empty() && c.arguments[0] == std::to_string(marca);
    };
    const auto marca = [&](int m) {
        return std::find_if(totes.begin(), totes.end(), [&](const Crida& c) { return es_marca(c, m); });
    };
    const auto inici = marca(MARCA_INICI), sol = marca(MARCA_SOL), sol2 = marca(MARCA_SOL2), fi = marca(MARCA_FI);
    ASSERT_TRUE(inici != totes.end() && fi != totes.end() && inici < sol && sol < sol2 && sol2 < fi)
        << "the child's marks are not in the trace";
    // What the calls between the marks did, by path: each name given (the
    // rename, and the new file it gave the name to), the last close of each
    // file, each flush of a file or folder, and each flush of a file system.
    struct Nom {
        const Crida* crida;
        std::string nou;
    };
    std::map<std::string, Nom> noms;
    std::map<std::string, size_t> tancats;
    std::map<std::string, std::vector<const Crida*>> flushos;
    std::vector<const Crida*> flushos_fs;
    for (auto c = inici + 1; c != fi; ++c) {
        if (c->resultat != 0 || c->arguments.empty())
            continue;
        if (c->nom == "rename" && c->arguments.size() >= 2)
            noms.try_emplace(CamiRelatiu("<>", c->arguments[1]), Nom{&*c, CamiRelatiu("<>", c->arguments[0])});
        else if ((c->nom == "renameat" || c->nom == "renameat2") && c->arguments.size() >= 4)
            noms.try_emplace(CamiRelatiu(c->arguments[2], c->arguments[3]),
                             Nom{&*c, CamiRelatiu(c->arguments[0], c->arguments[1])});
        else if (c->nom == "close")
            tancats[CamiDescriptor(c->arguments[0])] = c->fi;
        else if (c->nom == "fsync" || c->nom == "fdatasync")
            flushos[CamiDescriptor(c->arguments[0])].push_back(&*c);
        else if (c->nom == "syncfs" || c->nom == "sync")
            flushos_fs.push_back(&*c);
    }
    // A flush of the path or of the file system, started after one line and
    // ended before another.
    const auto flush_entre = [&](const std::string& cami, size_t despres, size_t abans) {
        const auto entre = [&](const Crida* c) { return c->inici > despres && c->fi < abans; };
        const auto d = flushos.find(cami);
        return (d != flushos.end() && std::any_of(d->second.begin(), d->second.end(), entre)) ||
               std::any_of(flushos_fs.begin(), flushos_fs.end(), entre);
    };

    std::vector<fs::path> fitxers = {L("sol.ini"), L("sol2.ini"), L("vell.ini"), L("b/nou.ini"), L("b/fons.ini")};
    for (int i = 0; i < FITXERS_DE_FONS; ++i)
        fitxers.push_back(L("m/f" + std::to_string(i) + ".ini"));
    // Each fault names its file; past a few, the rest are only counted.
    size_t fallades = 0;
    const auto falla = [&](const fs::path& fitxer, const char* que) {
        if (++fallades <= 5)
            ADD_FAILURE() << fitxer.string() << ": " << que;
    };
    // The window of each kind of save: its own marks.
    const auto finestra = [&](const fs::path& fitxer) {
        if (fitxer == L("sol.ini"))
            return std::pair{inici->fi, sol->inici};
        if (fitxer == L("sol2.ini"))
            return std::pair{sol->fi, sol2->inici};
        return std::pair{sol2->fi, fi->inici};
    };
    for (const fs::path& fitxer : fitxers) {
        const auto nom = noms.find(fitxer.string());
        if (nom == noms.end()) {
            falla(fitxer, "never given its name");
            continue;
        }
        const Crida& rename = *nom->second.crida;
        const auto [obre, tanca] = finestra(fitxer);
        if (rename.inici < obre || rename.fi > tanca) {
            falla(fitxer, "given its name outside its save's window");
            continue;
        }
        const std::string& nou = nom->second.nou;
        // Its data on disk before the rename started: the new file flushed
        // (before it was closed), or its file system after it was closed.
        const auto tancat = tancats.find(nou);
        const auto d = flushos.find(nou);
        const bool fitxer_a_disc = d != flushos.end() && std::any_of(d->second.begin(), d->second.end(),
                                                                    [&](const Crida* c) { return c->fi < rename.inici; });
        if (!fitxer_a_disc && (tancat == tancats.end() || !flush_entre("", tancat->second, rename.inici)))
            falla(fitxer, "named before its data were flushed");
        // Its folder to disk after it: the folder flushed, or its file system.
        if (!flush_entre(fitxer.parent_path().string(), rename.fi, tanca))
            falla(fitxer, "its folder was not flushed after its name, within its save");
    }
    EXPECT_EQ(fallades, 0u) << "of " << fitxers.size() << " files";
    EXPECT_EQ(LlegeixFitxer(L("b/fons.ini")), "fons");
    EXPECT_EQ(LlegeixFitxer(L("m/f0.ini")), "m");
}

// A file found free whose name another process takes before the batch
// gives it (at the same name, or in other capitals): the batch asks about
// the file there now; it replaces it only when told to, leaves one name
// either way, and without anyone to ask fails, named by its token.
struct CasNomOcupat {
    const char* nom;
    const char* altre;  // the name the other process makes
    int decisio;        // 1 replace, 0 keep, -1 nobody asked
};
void PrintTo(const CasNomOcupat& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaNomOcupat : public LotReemplacament, public ::testing::WithParamInterface<CasNomOcupat> {};

TEST_P(ProvaNomOcupat, TheFileThereNowIsDecidedAbout)
{
    const CasNomOcupat& cas = GetParam();
    for (const bool de_fons : {false, true}) {
        SCOPED_TRACE(de_fons ? "made by a writer thread" : "made by the caller");
        fs::remove_all(carpeta_);
        fs::create_directories(carpeta_);
        const int testimoni = 0;
        std::vector<const void*> preguntes;
        std::vector<LotReemplacaments::FallidaEntrada> fallits;
        {
            LotReemplacaments lot;
            if (cas.decisio >= 0)
                lot.PosaDecisioNomOcupat([&](const void* entrada) {
                    preguntes.push_back(entrada);
                    return cas.decisio == 1;
                });
            const auto escriu = [](std::FILE* f) { return std::fputs("del lot", f) >= 0; };
            const std::string cami = L("Nou.txt").string();
            ASSERT_EQ(de_fons ? ReemplacaFitxerMapejatDeFons(cami, escriu, {.absent = true, .entrada = &testimoni})
                              : ReemplacaFitxerMapejat(cami, escriu, &testimoni),
                      0);
            EscriuFitxer(L(cas.altre), "de l'altre");
            EXPECT_EQ(lot.Tanca(), cas.decisio >= 0 ? 0 : -1);
            fallits = lot.PrenFallitsEntrades();
        }
        EXPECT_EQ(preguntes, cas.decisio >= 0 ? std::vector<const void*>{&testimoni} : std::vector<const void*>{});
        EXPECT_EQ(Noms(), std::vector<std::string>{cas.altre});
        EXPECT_EQ(LlegeixFitxer(L(cas.altre)), cas.decisio == 1 ? "del lot" : "de l'altre");
        if (cas.decisio >= 0) {
            EXPECT_TRUE(fallits.empty());
        } else {
            ASSERT_EQ(fallits.size(), 1u);
            EXPECT_EQ(fallits[0].entrada, &testimoni);
            EXPECT_EQ(fallits[0].error, EEXIST);
        }
        EXPECT_EQ(Provisionals(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, ProvaNomOcupat,
                         ::testing::Values(CasNomOcupat{"ReplacedWhenTold", "Nou.txt", 1},
                                           CasNomOcupat{"KeptWhenTold", "Nou.txt", 0},
                                           CasNomOcupat{"FailsWithNobodyToAsk", "Nou.txt", -1},
                                           CasNomOcupat{"OtherCapitalsReplacedWhenTold", "NOU.TXT", 1},
                                           CasNomOcupat{"OtherCapitalsKeptWhenTold", "NOU.TXT", 0},
                                           CasNomOcupat{"OtherCapitalsFailWithNobodyToAsk", "NOU.TXT", -1}),
                         [](const ::testing::TestParamInfo<CasNomOcupat>& i) { return std::string(i.param.nom); });

// Many files over several folders take their names on a few threads: each
// failure is still named for its own file, and its new file goes.
TEST_F(LotReemplacament, ManyFoldersRenamedTogetherNameEachFailure)
{
    constexpr int CARPETES = 3, PER_CARPETA = 150;
    auto cami = [&](int c, int i) { return L("c" + std::to_string(c)) / ("f" + std::to_string(i) + ".txt"); };
    auto dolent = [](int c, int i) { return i % 50 == 7 + c; };
    std::vector<std::string> esperats;
    {
        LotReemplacaments lot;
        for (int c = 0; c < CARPETES; ++c) {
            fs::create_directories(L("c" + std::to_string(c)));
            for (int i = 0; i < PER_CARPETA; ++i)
                ASSERT_EQ(ReemplacaFitxer(NomLinuxAPrograma(cami(c, i).string()), "fitxer " + std::to_string(i)), 0);
        }
        for (int c = 0; c < CARPETES; ++c)
            for (int i = 0; i < PER_CARPETA; ++i)
                if (dolent(c, i)) {
                    // A folder that is not empty now stands at the name.
                    fs::create_directories(cami(c, i) / "ple");
                    esperats.push_back(cami(c, i).string());
                }
        ComprovaFallits(lot, esperats);
    }
    for (int c = 0; c < CARPETES; ++c) {
        for (int i = 0; i < PER_CARPETA; ++i)
            if (dolent(c, i))
                EXPECT_TRUE(fs::is_directory(cami(c, i))) << cami(c, i);
            else
                EXPECT_EQ(LlegeixFitxer(cami(c, i)), "fitxer " + std::to_string(i)) << cami(c, i);
        for (const auto& e : fs::directory_iterator(L("c" + std::to_string(c))))
            EXPECT_FALSE(EsFitxerProvisionalReemplacament(e.path().filename().string())) << e.path();
    }
}

// Files made by the batch's writer threads: each failure is named for its
// own file and leaves nothing of it; the others take their names.
TEST_F(LotReemplacament, AWriterThreadsFailureIsNamedForItsFileAndLeavesNothing)
{
    constexpr int FITXERS = 200;
    auto dolent = [](int i) { return i % 37 == 5; };
    std::vector<std::string> esperats;
    {
        LotReemplacaments lot;
        for (int i = 0; i < FITXERS; ++i) {
            const std::string nom = "f" + std::to_string(i) + ".txt";
            const std::string text = "fitxer " + std::to_string(i);
            ASSERT_EQ(ReemplacaFitxerMapejatDeFons(L(nom).string(),
                                                   [text, falla = dolent(i)](std::FILE* f) {
                                                       // Half written, then failed.
                                                       std::fwrite(text.data(), 1, text.size() / 2, f);
                                                       std::fflush(f);
                                                       return !falla && std::fwrite(text.data() + text.size() / 2, 1,
                                                                                    text.size() - text.size() / 2,
                                                                                    f) == text.size() - text.size() / 2;
                                                   }),
                      0);
            if (dolent(i))
                esperats.push_back(L(nom).string());
        }
        ComprovaFallits(lot, esperats);
    }
    for (int i = 0; i < FITXERS; ++i) {
        const fs::path cami = L("f" + std::to_string(i) + ".txt");
        if (dolent(i))
            EXPECT_FALSE(fs::exists(cami)) << cami;
        else
            EXPECT_EQ(LlegeixFitxer(cami), "fitxer " + std::to_string(i));
    }
    EXPECT_EQ(Provisionals(), 0u);
}

// Past a thousand or so waiting files the batch gives them their names on a
// thread of its own while more are written: a file of such a part looked at
// by its name is there, whole, and each failure of a part is named when the
// batch closes, as any other.
TEST_F(LotReemplacament, PartsNamedWhileMoreAreWrittenAreWaitedForAndNameTheirFailures)
{
    constexpr int FITXERS = 3000;
    auto nom = [](int i) { return "f" + std::to_string(i) + ".txt"; };
    auto text = [](int i) { return "fitxer " + std::to_string(i); };
    auto dolent = [](int i) { return i % 700 == 3; };
    std::vector<std::string> esperats;
    {
        LotReemplacaments lot;
        for (int i = 0; i < FITXERS; ++i) {
            if (dolent(i)) {
                // A folder stands at the name, unknown to the caller: the
                // rename fails.
                fs::create_directories(L(nom(i)) / "ple");
                esperats.push_back(L(nom(i)).string());
            }
            ASSERT_EQ(ReemplacaFitxerMapejatDeFons(
                          L(nom(i)).string(),
                          [t = text(i)](std::FILE* f) { return std::fwrite(t.data(), 1, t.size(), f) == t.size(); },
                          {.absent = true}),
                      0);
            // The last file of a part just handed over (as the batch counts
            // now), looked at at once.
            if (i == 1023 || i == 2047) {
                EXPECT_EQ(LlegeixPerNom(P(nom(i))), text(i));
            }
        }
        ComprovaFallits(lot, esperats);
    }
    for (int i = 0; i < FITXERS; ++i) {
        if (dolent(i))
            EXPECT_TRUE(fs::is_directory(L(nom(i)))) << i;
        else
            ASSERT_EQ(LlegeixFitxer(L(nom(i))), text(i)) << i;
    }
    EXPECT_EQ(Provisionals(), 0u);
}

// The journal hears of each writer thread's new file before it exists, and
// a file still being written is whole once the process looks at its name.
TEST_F(LotReemplacament, WriterThreadsNoteTheirFilesFirstAndTheProcessWaitsForThem)
{
    static std::vector<std::string> anotats;
    static std::vector<std::string> ja_hi_eren;
    anotats.clear();
    ja_hi_eren.clear();
    GanxosFitxers.FitxerProvisional = [](const std::string& cami) {
        anotats.push_back(cami);
        if (access(cami.c_str(), F_OK) == 0)
            ja_hi_eren.push_back(cami);
    };
    constexpr int FITXERS = 100;
    const std::string gran(200000, 'x');
    {
        LotReemplacaments lot;
        for (int i = 0; i < FITXERS; ++i)
            ASSERT_EQ(ReemplacaFitxerMapejatDeFons(L("g" + std::to_string(i) + ".txt").string(),
                                                   [gran](std::FILE* f) {
                                                       return std::fwrite(gran.data(), 1, gran.size(), f) ==
                                                              gran.size();
                                                   }),
                      0);
        // The last one given, looked at by its program name at once.
        EXPECT_EQ(fs::file_size(NomProgramaALinux(P("g" + std::to_string(FITXERS - 1) + ".txt"))), gran.size());
        EXPECT_EQ(lot.Tanca(), 0);
    }
    GanxosFitxers.FitxerProvisional = nullptr;
    EXPECT_TRUE(ja_hi_eren.empty());
    for (int i = 0; i < FITXERS; ++i) {
        const std::string cami = L("g" + std::to_string(i) + ".txt").string();
        EXPECT_EQ(std::count_if(anotats.begin(), anotats.end(),
                                [&](const std::string& a) {
                                    return a.rfind(cami + ".~vx", 0) == 0 &&
                                           EsFitxerProvisionalReemplacament(fs::path(a).filename().string());
                                }),
                  1)
            << cami;
        EXPECT_EQ(fs::file_size(cami), gran.size());
    }
    EXPECT_EQ(Provisionals(), 0u);
}

// A run killed at any moment leaves every file whole: one generation's
// contents or another's, never a mixture or a cut. (A kill keeps what the
// kernel holds; the flush before each rename is what carries this to a power
// cut.)
TEST_F(LotReemplacament, AKilledRunLeavesEveryFileWhole)
{
    // A few large files, and enough small ones that parts of the batch take
    // their names on another thread while more are written.
    struct Cas {
        int fitxers;
        size_t mida;
    };
    for (const Cas cas : {Cas{40, 20000}, Cas{1500, 600}})
        for (int esperes : {0, 2, 10, 50, 200})
            MataIComprova(cas.fitxers, cas.mida, esperes);
}

void LotReemplacament::MataIComprova(int fitxers, size_t mida, int esperes)
{
    SCOPED_TRACE(testing::Message() << fitxers << " files, killed after " << esperes << " ms");
    auto contingut = [mida](int generacio, int fitxer) {
        std::string text = "generacio " + std::to_string(generacio) + " fitxer " + std::to_string(fitxer) + "\n";
        while (text.size() < mida)
            text += text;
        return text;
    };
    fs::remove_all(carpeta_);
    fs::create_directories(carpeta_);
    for (int i = 0; i < fitxers; ++i)
        EscriuFitxer(L("f" + std::to_string(i) + ".rel"), contingut(0, i));
    NomProgramaALinux("Z:\\");  // the system settings are read before the child
    int tub[2];
    ASSERT_EQ(pipe(tub), 0);
    const pid_t fill = fork();
    ASSERT_GE(fill, 0);
    if (fill == 0) {
        close(tub[0]);
        // Generation after generation, each a batch, until killed.
        for (int g = 1;; ++g) {
            LotReemplacaments lot;
            for (int i = 0; i < fitxers; ++i) {
                if (ReemplacaFitxer(P("f" + std::to_string(i) + ".rel"), contingut(g, i)) != 0)
                    _exit(3);
                if (g == 1 && i == 0 && write(tub[1], "x", 1) != 1)
                    _exit(4);
            }
            if (lot.Tanca() != 0)
                _exit(5);
        }
    }
    close(tub[1]);
    char c;
    ASSERT_EQ(read(tub[0], &c, 1), 1);  // the child is under way
    close(tub[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(esperes));
    kill(fill, SIGKILL);
    int estat = 0;
    waitpid(fill, &estat, 0);
    ASSERT_TRUE(WIFSIGNALED(estat)) << "the child ended by itself: " << estat;

    for (int i = 0; i < fitxers; ++i) {
        const std::string text = LlegeixFitxer(L("f" + std::to_string(i) + ".rel"));
        const size_t espai = text.find(' ');
        ASSERT_NE(espai, std::string::npos) << "file " << i << " is empty";
        const int generacio = std::atoi(text.c_str() + espai + 1);
        EXPECT_EQ(text, contingut(generacio, i)) << "file " << i << " is not whole";
    }
    // Only the new files the kill caught waiting are left over.
    std::vector<std::string> esperats;
    for (int i = 0; i < fitxers; ++i)
        esperats.push_back("f" + std::to_string(i) + ".rel");
    std::sort(esperats.begin(), esperats.end());
    EXPECT_EQ(Noms(), esperats);
}

}  // namespace
