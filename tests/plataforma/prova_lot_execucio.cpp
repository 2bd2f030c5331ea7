// A run keeps the registry and the profile files in memory and writes each
// once, durable together with the run's other files: before it closes the
// old files stand whole, after it the new ones; a program it starts reads
// what it has made; a file that cannot be written at the end is named.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "plataforma/fitxers.h"
#include "plataforma/lot_execucio.h"
#include "plataforma/perfil.h"
#include "plataforma/processos.h"
#include "plataforma/registre_plataforma.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* REGISTRE_ABANS =
    "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Meu]\r\n\"x\"=\"1\"\r\n\r\n";
constexpr const char* WIN_INI_ABANS = "[windows]\r\nload=\r\n";

class ProvaLotExecucio : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        DonaArrelSistema();  // makes the Windows folder
        EscriuFitxer("registre.reg", REGISTRE_ABANS);
        EscriuFitxer(WIN_INI, WIN_INI_ABANS);
        ReiniciaRegistre();
    }
    void TearDown() override
    {
        ReiniciaRegistre();
        SistemaProva::TearDown();
    }
    static constexpr const char* WIN_INI = "drive_c/WINDOWS/win.ini";
    static constexpr const char* IEXPLORE_INI = "drive_c/WINDOWS/iexplore.ini";
    std::string Disc(const std::string& relatiu) const { return LlegeixFitxer(Arrel() / relatiu); }

    // What an installation does many times: keys made, values set, keys
    // closed; INI keys set one call at a time.
    static void Canvia()
    {
        for (const char* extensio : {".a", ".b", ".c"}) {
            ClauRegistre clau;
            ASSERT_EQ(CreaClauRegistre(HKEY_CLASSES_ROOT, extensio, clau), ERROR_SUCCESS);
            ASSERT_EQ(EscriuValorRegistre(clau, "", ValorCadenaRegistre(std::string("classe") + extensio)),
                      ERROR_SUCCESS);
            ASSERT_EQ(TancaClauRegistre(clau), ERROR_SUCCESS);
            ASSERT_EQ(EscriuCadenaPerfil("Extensions", extensio + 1, std::string("prog.exe ^") + extensio), 1);
        }
        ASSERT_EQ(EscriuTextPerDefecteRegistre(HKEY_CURRENT_USER, "Meu", "per defecte"), ERROR_SUCCESS);
        ASSERT_EQ(EscriuCadenaPerfil("Viewers", "TYPE0", "application/x-vxz", "iexplore.ini"), 1);
    }
    static std::string TextPerDefecte(ClauRegistre arrel, const std::string& clau)
    {
        std::string text;
        EXPECT_EQ(LlegeixTextPerDefecteRegistre(arrel, clau, text), ERROR_SUCCESS) << clau;
        return text;
    }
    // The changes, as this process sees them.
    static void ComprovaCanvis()
    {
        EXPECT_EQ(TextPerDefecte(HKEY_CLASSES_ROOT, ".b"), "classe.b");
        EXPECT_EQ(TextPerDefecte(HKEY_CURRENT_USER, "Meu"), "per defecte");
        EXPECT_EQ(LlegeixCadenaPerfil("Extensions", "c", ""), "prog.exe ^.c");
        EXPECT_EQ(LlegeixCadenaPerfil("windows", "load", "cap"), "");
        EXPECT_EQ(LlegeixCadenaPerfil("Viewers", "TYPE0", "", "iexplore.ini"), "application/x-vxz");
    }
    // No new file of the run is left beside its place.
    size_t Provisionals() const { return FitxersProvisionalsSota(Arrel()).size(); }
};

TEST_F(ProvaLotExecucio, EachFileIsWrittenOnceWhenTheRunCloses)
{
    LotExecucio lot;
    Canvia();
    ComprovaCanvis();
    // Looked at past the platform: the old files stand as they were.
    EXPECT_EQ(Disc("registre.reg"), REGISTRE_ABANS);
    EXPECT_EQ(Disc(WIN_INI), WIN_INI_ABANS);
    EXPECT_FALSE(fs::exists(Arrel() / IEXPLORE_INI));

    EXPECT_EQ(lot.Tanca(), 0);
    EXPECT_TRUE(lot.Fallits().empty());
    EXPECT_FALSE(HiHaLotExecucio());
    EXPECT_EQ(Provisionals(), 0u);
    EXPECT_EQ(Disc(WIN_INI), "[windows]\r\nload=\r\n\r\n[Extensions]\r\na=prog.exe ^.a\r\nb=prog.exe ^.b\r\n"
                             "c=prog.exe ^.c\r\n");
    EXPECT_EQ(Disc(IEXPLORE_INI), "[Viewers]\r\nTYPE0=application/x-vxz\r\n");
    // The registry file alone, read afresh, holds every change and the old value.
    ReiniciaRegistre();
    EXPECT_EQ(DonaLiniaErronaRegistre(), 0);
    ComprovaCanvis();
    ClauRegistre meu;
    ValorRegistre x;
    ASSERT_EQ(ObreClauRegistre(HKEY_CURRENT_USER, "Meu", meu), ERROR_SUCCESS);
    EXPECT_EQ(LlegeixValorRegistre(meu, "x", x), ERROR_SUCCESS);
    EXPECT_EQ(x.Text(), "1");
    TancaClauRegistre(meu);
}

TEST_F(ProvaLotExecucio, AProgramStartedReadsWhatTheRunHasMade)
{
    LotExecucio lot;
    Canvia();
    const fs::path copies = Arrel() / "copies";
    fs::create_directories(copies);
    const int proces = IniciaProcesPlataforma({"/bin/cp", (Arrel() / "registre.reg").string(),
                                               (Arrel() / WIN_INI).string(), copies.string()});
    ASSERT_GE(proces, 0);
    int codi = -1;
    ASSERT_EQ(EsperaProcesPlataforma(proces, 10000, &codi), 0);
    EXPECT_EQ(codi, 0);
    EXPECT_NE(LlegeixFitxer(copies / "registre.reg").find("@=\"classe.c\""), std::string::npos);
    EXPECT_NE(LlegeixFitxer(copies / "win.ini").find("c=prog.exe ^.c"), std::string::npos);
    // Changes made after it wait again for the run's end.
    ASSERT_EQ(EscriuCadenaPerfil("Extensions", "d", "prog.exe ^.d"), 1);
    EXPECT_EQ(Disc(WIN_INI).find("d=prog.exe"), std::string::npos);
    EXPECT_EQ(lot.Tanca(), 0);
    EXPECT_NE(Disc(WIN_INI).find("d=prog.exe ^.d"), std::string::npos);
    ComprovaCanvis();
}

// A run that has only read the registry sees what a program it starts
// writes there: the file is looked at again after the hand-over.
TEST_F(ProvaLotExecucio, ARegistryAProgramRewritesIsReadAfterIt)
{
    LotExecucio lot;
    ClauRegistre meu;
    ValorRegistre x;
    ASSERT_EQ(ObreClauRegistre(HKEY_CURRENT_USER, "Meu", meu), ERROR_SUCCESS);
    ASSERT_EQ(LlegeixValorRegistre(meu, "x", x), ERROR_SUCCESS);
    EXPECT_EQ(x.Text(), "1");
    const fs::path nou = Arrel() / "nou.reg";
    EscriuFitxer("nou.reg", "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Meu]\r\n"
                            "\"x\"=\"canviat pel programa\"\r\n\r\n");
    const int proces = IniciaProcesPlataforma({"/bin/cp", nou.string(), (Arrel() / "registre.reg").string()});
    ASSERT_GE(proces, 0);
    int codi = -1;
    ASSERT_EQ(EsperaProcesPlataforma(proces, 10000, &codi), 0);
    EXPECT_EQ(codi, 0);
    ASSERT_EQ(LlegeixValorRegistre(meu, "x", x), ERROR_SUCCESS);
    EXPECT_EQ(x.Text(), "canviat pel programa");
    TancaClauRegistre(meu);
    EXPECT_EQ(lot.Tanca(), 0);
}

// A file that cannot be written when the run closes is named, keeps its old
// contents whole, and the others are written all the same.
struct CasFallida {
    const char* nom;
    const char* fitxer;  // under the root
    std::function<void(const fs::path&)> avaria;
    const char* abans;   // what the file still holds ("" a folder stands there)
};
void PrintTo(const CasFallida& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaFallidaLotExecucio : public ProvaLotExecucio, public ::testing::WithParamInterface<CasFallida> {};

void NomesLectura(const fs::path& cami) { ASSERT_EQ(chmod(cami.c_str(), 0444), 0); }
void Carpeta(const fs::path& cami)
{
    fs::remove(cami);
    fs::create_directories(cami / "ple");
}

TEST_P(ProvaFallidaLotExecucio, TheFileIsNamedAndKeepsItsOldContents)
{
    const CasFallida& cas = GetParam();
    LotExecucio lot;
    Canvia();
    cas.avaria(Arrel() / cas.fitxer);
    EXPECT_EQ(lot.Tanca(), -1);
    EXPECT_EQ(lot.Fallits(), std::vector<std::string>{(Arrel() / cas.fitxer).string()});
    if (*cas.abans)
        EXPECT_EQ(Disc(cas.fitxer), cas.abans);
    else
        EXPECT_TRUE(fs::is_directory(Arrel() / cas.fitxer));
    EXPECT_EQ(Disc(IEXPLORE_INI), "[Viewers]\r\nTYPE0=application/x-vxz\r\n") << "the others are written";
    EXPECT_EQ(Provisionals(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaFallidaLotExecucio,
    ::testing::Values(CasFallida{"RegistryMadeReadOnly", "registre.reg", NomesLectura, REGISTRE_ABANS},
                      CasFallida{"WinIniMadeReadOnly", "drive_c/WINDOWS/win.ini", NomesLectura, WIN_INI_ABANS},
                      CasFallida{"FolderInPlaceOfWinIni", "drive_c/WINDOWS/win.ini", Carpeta, ""}),
    [](const auto& info) { return std::string(info.param.nom); });

}  // namespace
