// Paths against the system the program sees: current folders of drives, the
// drive map, unique and temporary files, shares, names on disk and messages.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "comu/sistema_prova.h"
#include "general/cami.h"
#include "general/jocarac.h"
#include "general/stb.h"
#include "plataforma/fitxers.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

namespace {

class ProvaCami : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        fs::create_directories(Arrel() / "drive_c" / "u");
        fs::create_directories(Arrel() / "unc" / "srv" / "sh" / "sub");
        EscriuSistemaIni("[Unitats]\n"
                         "C=drive_c\n"
                         "Y=unc/srv/sh\n"
                         "X=unc/srv/sh/sub\n"
                         "Z=/\n");
        // The tests expect numbering from 0000 and no current folder on C:, so nothing an earlier
        // test left in the process may carry over.
        ReiniciaCami();
        UsaTranscripcio();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris()) + "\\prova_cami_sistema.exe", SENSE_STB_PRIVAT),
                  0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
    }
    void TearDown() override
    {
        // These names are in the program's form, so they are removed through the platform layer,
        // and before the base class takes down its part.
        for (const std::string& f : temporals_)
            EliminaFitxerPlataforma(f);
        SistemaProva::TearDown();
    }
    // A file made in the private temporary folder, removed at the end.
    std::string Temporal(const std::string& nom)
    {
        // An empty name means that nothing was created, so there is nothing to remove. It is still
        // returned, so that the caller's expectation sees the failure.
        if (!nom.empty())
            temporals_.push_back(nom);
        return nom;
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on return. Its one byte tells it from the files the name makers create, which are empty.
    static void Toca(const fs::path& cami) { std::ofstream(cami).put('x'); }

private:
    std::vector<std::string> temporals_;
};

TEST_F(ProvaCami, AbsoluteFormsUseTheCurrentFolderOfEachDrive)
{
    fs::create_directories(Arrel() / "drive_c" / "dades" / "sub");
    // Only Z: covers the root folder itself, so its program form must begin with Z:\, as checked
    // below.
    ASSERT_EQ(CanviaDirectoriActualPlataforma(NomLinuxAPrograma(Arrel().string())), 0);
    const std::string actual = DonaDirectoriActualPlataforma();
    ASSERT_EQ(actual.substr(0, 3), "Z:\\");

    EXPECT_EQ(DonaCamiAbsolut(""), actual);
    EXPECT_EQ(DonaCamiAbsolut("f.txt"), actual + "\\f.txt");
    EXPECT_EQ(DonaCamiAbsolut(R"(.\sub/f.txt)"), actual + "\\sub/f.txt");
    // DonaAdreca drops the last level and its backslash: from Z:\a\b the expected name is Z:\a\f.
    EXPECT_EQ(DonaCamiAbsolut(R"(..\f)"), DonaAdreca(actual) + "\\f");
    EXPECT_EQ(DonaCamiAbsolut(R"(\x)"), R"(Z:\x)");
    EXPECT_EQ(DonaCamiAbsolut("z:"), actual);
    EXPECT_EQ(DonaCamiAbsolut("Z:f"), actual + "\\f");
    EXPECT_EQ(DonaCamiAbsolut("c:f"), R"(C:\f)");  // no current folder on C: yet
    // A full path comes back as written, with its small drive letter and its inner ".."
    // unresolved, while the c:f above is rebuilt with a capital C.
    EXPECT_EQ(DonaCamiAbsolut(R"(c:\a\..\f)"), R"(c:\a\..\f)");
    EXPECT_EQ(DonaCamiAbsolut(R"(\\s\h\f)"), R"(\\s\h\f)");
    EXPECT_EQ(DonaCamiAbsolut(R"(\\)"), "");
    EXPECT_EQ(DonaCamiAbsolut("1:x"), "");
    // File names that merely look like addresses are files of the folder.
    EXPECT_EQ(DonaCamiAbsolut("icon@2x.png"), actual + "\\icon@2x.png");
    EXPECT_EQ(DonaCamiAbsolut("www.txt"), actual + "\\www.txt");
    EXPECT_EQ(DonaCamiAbsolut("WWW.mapes.cat"), actual + "\\WWW.mapes.cat");
    EXPECT_EQ(DonaCamiAbsolut("http://www.mapes.cat/a.vxz"), "http://www.mapes.cat/a.vxz");
    EXPECT_EQ(DonaCamiAbsolut("mailto:info@mapes.cat"), "mailto:info@mapes.cat");
    EXPECT_EQ(DonaCamiAbsolut(":x"), "");  // no file name: message 41

    // A c: name under the drive map, once C: has a current folder.
    ASSERT_EQ(CanviaDirectoriActualPlataforma(R"(c:\dades)"), 0);
    // From here C: is the current drive, so \x now goes to C:\x, yet z:f still uses the folder
    // that Z: had before. Each of the two drives keeps its own.
    const std::string dades = DonaDirectoriActualUnitat('C');
    const std::string f = DonaCamiAbsolut("c:f.txt");
    EXPECT_EQ(f, dades + "\\f.txt");
    EXPECT_EQ(NomProgramaALinux(f), (Arrel() / "drive_c" / "dades" / "f.txt").string());
    EXPECT_EQ(DonaCamiAbsolut(R"(\x)"), R"(C:\x)");
    EXPECT_EQ(DonaCamiAbsolut("z:f"), actual + "\\f");
    EXPECT_EQ(DonaCamiAbsolut(R"(..\g)"), R"(C:\g)");
    EXPECT_EQ(DonaCamiAbsolut(R"(sub\..\g)"), dades + R"(\sub\..\g)");  // only leading levels climb
}

TEST_F(ProvaCami, RelativeFormsOfRelativeNames)
{
    fs::create_directories(Arrel() / "drive_c" / "dades" / "sub");
    ASSERT_EQ(CanviaDirectoriActualPlataforma(R"(c:\dades)"), 0);
    // The base may itself be relative: "sub" stands for c:\dades\sub, from which c:\dades\g.txt is
    // one level up. A file on another drive has no relative form and stays as it is.
    struct {
        std::string base, cami, esperat;
    } files[] = {
        {R"(c:\dades)", R"(sub\f.txt)", R"(sub\f.txt)"},
        {"sub", R"(c:\dades\g.txt)", R"(..\g.txt)"},
        {"", "sub", "sub"},
        {R"(c:\dades)", R"(z:\x)", R"(z:\x)"},
        {R"(c:\dades)", "c:f", "f"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.base + " : " + f.cami);
        // DonaCamiRelatiu rewrites its second argument, so it gets a copy and the table stays
        // constant.
        std::string c = f.cami;
        ASSERT_TRUE(DonaCamiRelatiu(f.base, c));
        EXPECT_EQ(c, f.esperat);
    }
}

TEST_F(ProvaCami, TemporaryNamesAreMadeInThePrivateFolder)
{
    const std::string carpeta = DonaDirectoriTemporalPlataforma();
    ASSERT_FALSE(carpeta.empty());
    // An empty prefix becomes TMP. The file is created along with the name, which is what keeps
    // the next call from giving the same one.
    const std::string a = Temporal(CreaNomFitxerTemporal("", ".VXZ"));
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(DonaNomSenseAdreca(a), "TMP0000.VXZ");
    EXPECT_EQ(DonaAdreca(a) + "\\", carpeta);
    EXPECT_TRUE(ExisteixFitxerPlataforma(a));
    EXPECT_TRUE(EsAlDirectoriTemporal(a));
    EXPECT_EQ(DonaNomSenseAdreca(Temporal(CreaNomFitxerTemporal("", ".VXZ"))), "TMP0001.VXZ");

    // A name another process took meanwhile is passed over.
    ASSERT_EQ(CreaFitxerExclusiuPlataforma(Temporal(carpeta + "TMP0002.VXZ")), 0);
    EXPECT_EQ(DonaNomSenseAdreca(Temporal(CreaNomFitxerTemporal("", ".VXZ"))), "TMP0003.VXZ");

    // Another prefix or extension starts again at 0000, although TMP with .VXZ has already reached
    // 0003.
    EXPECT_EQ(DonaNomSenseAdreca(Temporal(CreaNomFitxerTemporal("TMP$", ".vxm"))), "TMP$0000.vxm");
    EXPECT_EQ(DonaNomSenseAdreca(Temporal(CreaNomFitxerTemporal("ARG", ".TMP"))), "ARG0000.TMP");
    EXPECT_EQ(DonaNomSenseAdreca(Temporal(CreaNomFitxerTemporal("K", ""))), "K0000");
    EXPECT_EQ(DonaNomSenseAdreca(Temporal(CreaNomFitxerTemporal("W", ".html"))), "W0000.html");
    // Random characters cannot be foretold, so only the pattern is checked: five digits or
    // capitals between prefix and extension.
    const std::string aleatori = Temporal(CreaNomFitxerTemporalEx("R", ".dat", 5, NOM_UNIC_ALEATORI));
    EXPECT_TRUE(std::regex_match(DonaNomSenseAdreca(aleatori), std::regex("R[0-9A-Z]{5}\\.dat")));

    // The folder test must ignore case. The cast to unsigned char is needed because tolower is
    // undefined for negative values.
    std::string minuscules = a;
    for (char& c : minuscules)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(EsAlDirectoriTemporal(minuscules));
    EXPECT_FALSE(EsAlDirectoriTemporal(R"(c:\u\f)"));
    // Only files directly in the temporary folder count, not those in a folder below it.
    EXPECT_FALSE(EsAlDirectoriTemporal(carpeta + R"(sub\f)"));
}

TEST_F(ProvaCami, UniqueNamesCountPerBaseAndExtension)
{
    Toca(Arrel() / "drive_c" / "u" / "ab0000.txt");
    // The order of the rows matters, as each one uses numbers taken by those before. ab0000.txt
    // exists, so ab.txt gets 0001 and then 0002, and AB.TXT goes on with 0003 because the count
    // ignores case while the name keeps its spelling. A missing folder gives an empty name.
    struct {
        std::string directori, nom, esperat;
    } files[] = {
        {R"(c:\u)", "ab.txt", R"(c:\u\ab0001.txt)"},
        {R"(c:\u)", "ab.txt", R"(c:\u\ab0002.txt)"},
        {R"(c:\u\)", "AB.TXT", R"(c:\u\AB0003.TXT)"},
        {R"(c:\u)", "cd.txt", R"(c:\u\cd0000.txt)"},
        {R"(c:\u)", "ef", R"(c:\u\ef0000)"},  // names without extension share one counter
        {R"(c:\u)", "gh", R"(c:\u\gh0001)"},
        {R"(c:\u)", "ij.", R"(c:\u\ij0002)"},
        {"c:/u", "k.txt", "c:/u/k0000.txt"},
        {R"(c:\nohi)", "a.txt", ""},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.directori + " " + f.nom);
        const std::string nom = CreaNomFitxerUnic(f.directori, f.nom);
        EXPECT_EQ(nom, f.esperat);
        if (!nom.empty()) {
            EXPECT_TRUE(ExisteixFitxerPlataforma(nom));
            // The new file is empty: it only holds the name for the caller.
            EXPECT_EQ(fs::file_size(NomProgramaALinux(nom)), 0u);
        }
    }
    // An extension already in the name is not doubled, whatever its case: x.HTML becomes
    // x0001.html, with the extension spelled as in the argument.
    EXPECT_EQ(CreaNomFitxerUnicEx(R"(c:\u)", "x.html", ".html", 4, 0), R"(c:\u\x0000.html)");
    EXPECT_EQ(CreaNomFitxerUnicEx(R"(c:\u)", "x.HTML", ".html", 4, 0), R"(c:\u\x0001.html)");
    const std::string aleatori = CreaNomFitxerUnicEx(R"(c:\u)", "r", "", 6, NOM_UNIC_ALEATORI);
    EXPECT_TRUE(std::regex_match(aleatori, std::regex(R"(c:\\u\\r[0-9A-Z]{6})"))) << aleatori;
    EXPECT_TRUE(ExisteixFitxerPlataforma(aleatori));

    ASSERT_EQ(CanviaDirectoriActualPlataforma(R"(c:\u)"), 0);
    // An empty folder means the current one, and the name comes back without a folder.
    EXPECT_EQ(CreaNomFitxerUnic("", "k.dat"), "k0000.dat");
    EXPECT_TRUE(fs::exists(Arrel() / "drive_c" / "u" / "k0000.dat"));
    // The folder has MAX_CAMI - 8 characters and "\a0000.txt" adds ten, two more than MAX_CAMI, so
    // no name is given.
    EXPECT_EQ(CreaNomFitxerUnic(std::string(MAX_CAMI - 8, 'd'), "a.txt"), "");
}

TEST_F(ProvaCami, TheCounterSearchEnds)
{
    const fs::path ple = Arrel() / "drive_c" / "ple";
    fs::create_directories(ple);
    char nom[16];
    // All 10000 four-digit numbers are taken, so a search that did not stop after one full round
    // would never return.
    for (int i = 0; i <= 9999; ++i) {
        std::snprintf(nom, sizeof nom, "p%04d.txt", i);
        std::ofstream(ple / nom);
    }
    EXPECT_EQ(CreaNomFitxerUnic(R"(c:\ple)", "p.txt"), "");
    EXPECT_EQ(CreaNomFitxerUnic(R"(c:\ple)", "p.txt"), "");
    fs::remove(ple / "p0005.txt");
    // The single gap is found wherever the two failed searches left the counter.
    EXPECT_EQ(CreaNomFitxerUnic(R"(c:\ple)", "p.txt"), R"(c:\ple\p0005.txt)");
}

TEST_F(ProvaCami, CompanionNamesForWorkOnAFile)
{
    const fs::path u = Arrel() / "drive_c" / "u";
    Toca(u / "mapa.vxm");
    EXPECT_EQ(CreaNomFitxerCompany(R"(c:\u\mapa.vxm)", "tmp", "bak"), R"(c:\u\mapa.tmp)");
    EXPECT_TRUE(fs::exists(u / "mapa.tmp"));
    // mapa.tmp now exists, so a number is added.
    EXPECT_EQ(CreaNomFitxerCompany(R"(c:\u\mapa.vxm)", "tmp", "bak"), R"(c:\u\mapa0000.tmp)");
    fs::remove(u / "mapa.tmp");
    Toca(u / "mapa.bak");
    // mapa.tmp is free again, but mapa.bak exists and that rules out the plain name too. 0000 is
    // still on disk, so 0001 follows. The extension may be given with or without its dot.
    EXPECT_EQ(CreaNomFitxerCompany(R"(c:\u\mapa.vxm)", ".tmp", "bak"), R"(c:\u\mapa0001.tmp)");
    // When the file's own folder does not exist, the companion is made in the temporary folder.
    const std::string temporal = Temporal(CreaNomFitxerCompany(R"(c:\nohi\mapa.vxm)", "tmp", "bak"));
    EXPECT_EQ(DonaNomSenseAdreca(temporal), "mapa0000.tmp");
    EXPECT_TRUE(EsAlDirectoriTemporal(temporal));
}

TEST_F(ProvaCami, UniversalNamesOfDrivesThatStandForShares)
{
    // Below unc the first two levels are server and share, so Y: is \\srv\sh and X: is
    // \\srv\sh\sub. Names without a drive letter succeed unchanged, while C: stands for no share
    // and fails.
    struct {
        std::string cami;
        bool resultat;
        std::string universal;
    } files[] = {
        {R"(y:\d\f.txt)", true, R"(\\srv\sh\d\f.txt)"},
        {R"(Y:\)", true, R"(\\srv\sh)"},
        {"x:/f", true, R"(\\srv\sh\sub/f)"},
        {R"(c:\f)", false, ""},
        {R"(\\a\b\c)", true, R"(\\a\b\c)"},
        {R"(rel\f)", true, R"(rel\f)"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.cami);
        // The junk value shows that a failing call empties the result instead of leaving it alone.
        std::string universal = "brossa";
        EXPECT_EQ(DonaNomUniversalCami(f.cami, universal), f.resultat);
        EXPECT_EQ(universal, f.universal);
    }
}

TEST_F(ProvaCami, NamesAsTheDiskSpellsThem)
{
    // Progra~1 is the real name on disk here, so what is tested is the correction of case, not the
    // expansion of a short name.
    fs::create_directories(Arrel() / "drive_c" / "Progra~1");
    Toca(Arrel() / "drive_c" / "Progra~1" / "Fitxer.TXT");
    std::string c = R"(c:\PROGRA~1\fitxer.txt)";
    DonaNomLlargCami(c);
    EXPECT_EQ(c, R"(c:\Progra~1\Fitxer.TXT)");
    c = "c:/progra~1";
    DonaNomLlargCami(c);
    EXPECT_EQ(c, "c:/Progra~1");
    // One missing level leaves the whole name untouched, even progra~1, which does exist.
    c = R"(c:\progra~1\nohi.txt)";
    DonaNomLlargCami(c);
    EXPECT_EQ(c, R"(c:\progra~1\nohi.txt)");

    ASSERT_EQ(CanviaDirectoriActualPlataforma(R"(c:\)"), 0);
    c = R"(progra~1\FITXER.txt)";
    DonaNomLlargCami(c);
    EXPECT_EQ(c, R"(Progra~1\Fitxer.TXT)");

    EXPECT_TRUE(EsNomLlargFitxer(R"(c:\progra~1\FITXER.TXT)"));
    EXPECT_FALSE(EsNomLlargFitxer(R"(c:\progra~1\nohi.txt)"));

    EXPECT_EQ(TrobaFitxersIguals(R"(progra~1\fitxer.txt)", R"(C:\PROGRA~1\X\..\FITXER.TXT)", "g"), 0);
    EXPECT_EQ(TrobaFitxersIguals("a", R"(c:\u\..\b)", "b"), 1);
    EXPECT_EQ(TrobaFitxersIguals("a", "b", "c"), -1);
}

TEST_F(ProvaCami, NamesReachTheSystemThroughTheHooks)
{
    UsaGanxosXaY();
    const fs::path y = Arrel() / "drive_c" / "Y";
    fs::create_directories(y);
    Toca(y / "Y~1.txt");

    // The program's X is Y on disk: the caller is told c:\X\X0000.txt while the file is
    // drive_c/Y/Y0000.txt.
    EXPECT_EQ(CreaNomFitxerUnic(R"(c:\X)", "X.txt"), R"(c:\X\X0000.txt)");
    EXPECT_TRUE(fs::exists(y / "Y0000.txt"));
    EXPECT_EQ(CreaNomFitxerCompany(R"(c:\X\X.dbf)", "tmp", "bak"), R"(c:\X\X.tmp)");
    EXPECT_TRUE(fs::exists(y / "Y.tmp"));
    EXPECT_TRUE(EsNomLlargFitxer(R"(c:\X\X0000.txt)"));
    // The name goes out as Y~1.TxT, is found as Y~1.txt and comes back as X~1.txt, so the hook has
    // to work in both directions.
    std::string c = R"(c:\X\X~1.TxT)";
    DonaNomLlargCami(c);
    EXPECT_EQ(c, R"(c:\X\X~1.txt)");
    EXPECT_TRUE(AdmetNomsLlargs(R"(c:\X)"));
    EXPECT_EQ(Transcripcio(), "");

    // Current folders come back in the program's form.
    ASSERT_EQ(CanviaDirectoriActualPlataforma(R"(c:\Y)"), 0);
    std::string actual = DonaDirectoriActualPlataforma();
    std::string actual_c = DonaDirectoriActualUnitat('C');
    EXPECT_EQ(DonaCamiAbsolut("f"), YaX(actual) + "\\f");
    EXPECT_EQ(DonaCamiAbsolut("c:f"), YaX(actual_c) + "\\f");
}

TEST_F(ProvaCami, LongNameSupportLeavesNoProbes)
{
    EXPECT_TRUE(AdmetNomsLlargs(R"(c:\u)"));
    EXPECT_TRUE(fs::is_empty(Arrel() / "drive_c" / "u"));
    ASSERT_EQ(CanviaDirectoriActualPlataforma(R"(c:\u)"), 0);
    EXPECT_TRUE(AdmetNomsLlargs("  "));
    EXPECT_TRUE(fs::is_empty(Arrel() / "drive_c" / "u"));
    EXPECT_EQ(Transcripcio(), "");

    EXPECT_FALSE(AdmetNomsLlargs(R"(c:\nohi)"));
    EXPECT_NE(Transcripcio().find("text: Invalid directory: c:\\nohi\n"), std::string::npos) << Transcripcio();
}

TEST_F(ProvaCami, MessagesForBadNames)
{
    // A folder before the name or an extension after it does not free a device name, but a longer
    // word such as lpt10 or auxi is an ordinary name.
    EXPECT_TRUE(EsNomDispositiuReservat(R"(c:\x\LPT3.txt)"));
    EXPECT_FALSE(EsNomDispositiuReservat("lpt10.txt"));
    EXPECT_FALSE(EsNomDispositiuReservat("auxi"));
    EXPECT_FALSE(EsNomFitxerValid("Con"));
    std::string nom = ":x";
    // On failure the name must stay as it was, since the caller still holds it.
    EXPECT_FALSE(AfegeixAdrecaANom(R"(C:\w)", nom, true));
    EXPECT_EQ(nom, ":x");

    const std::string t = Transcripcio();
    EXPECT_NE(t.find("text: File name c:\\x\\LPT3.txt\ntext: is a device reserved name. Use a different name.\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("text: File name Con\n"), std::string::npos) << t;
    EXPECT_NE(t.find("text: This program cannot consider :x as a valid file name.\n"), std::string::npos) << t;
}

}  // namespace
