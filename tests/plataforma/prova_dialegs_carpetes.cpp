// Special folders and the version and display probes, answered from sistema.ini.
#include <gtest/gtest.h>

#include <string>

#include "comu/sistema_prova.h"
#include "plataforma/carpetes.h"
#include "plataforma/sistema.h"

namespace {

// Each test rewrites one section of sistema.ini through PosaSeccio and then calls the folder,
// version or display functions, which must answer from the new text. A test that probes before its
// first rewrite checks the default values instead. An empty entry may mean a failed probe or an
// accepted blank, depending on the key, and the tests pin down which.
class ProvaCarpetes : public SistemaProva {
protected:
    // Replaces the text after "[section]" up to the next section.
    void PosaSeccio(const std::string& seccio, const std::string& linies)
    {
        DonaArrelSistema();
        std::string text = LlegeixFitxer(Arrel() / "sistema.ini");
        const size_t inici = text.find("[" + seccio + "]");
        ASSERT_NE(inici, std::string::npos);
        // The search starts one past the header's own bracket. The cut takes in the newline before
        // the next "[" but not the bracket, and the replacement ends in a newline, so the next
        // header still starts a line. For the last section the cut runs to the end of the text.
        const size_t fi = text.find("\n[", inici + 1);
        text.replace(inici, fi == std::string::npos ? std::string::npos : fi + 1 - inici,
                     "[" + seccio + "]\n" + linies + "\n");
        EscriuFitxer("sistema.ini", text);
        // The reset comes after the write, so that later probes answer from the new text.
        ReiniciaSistema();
    }
};

TEST_F(ProvaCarpetes, SpecialFoldersMayBeUnavailable)
{
    PosaSeccio("Carpetes",
               "Windows=C:\\WIN\\\n"
               "Sistema=C:\\WIN\\system32\n"
               "ProgramesTotsUsuaris=\n"
               "EscriptoriTotsUsuaris=C:\\Tots\\Escriptori\n"
               "ProgramesUsuari=C:\\Jo\\Programes\\\n"
               "EscriptoriUsuari=\n");
    EXPECT_FALSE(DonaCarpetaEspecial(CSIDL_COMMON_PROGRAMS));
    EXPECT_EQ(DonaCarpetaEspecial(CSIDL_COMMON_DESKTOPDIRECTORY).value_or(""), "C:\\Tots\\Escriptori");
    // The entry ends in a backslash and the answer must not; value_or turns a missing folder into
    // a plain mismatch.
    EXPECT_EQ(DonaCarpetaEspecial(CSIDL_PROGRAMS).value_or(""), "C:\\Jo\\Programes");
    EXPECT_FALSE(DonaCarpetaEspecial(CSIDL_DESKTOPDIRECTORY));  // given empty
    EXPECT_FALSE(DonaCarpetaEspecial(0x0005));
    EXPECT_EQ(DonaDirectoriSistemaWindows(), "C:\\WIN\\system32");

    // Folders under the root are made on first use, so they have shell items.
    std::optional<ElementShell> programes = DonaElementCarpetaEspecial(CSIDL_PROGRAMS);
    ASSERT_TRUE(programes);
    EXPECT_EQ(programes->cami, "C:\\Jo\\Programes");
    // Without a desktop folder the desktop is a virtual item.
    std::optional<ElementShell> escriptori = DonaElementCarpetaEspecial(CSIDL_DESKTOP);
    ASSERT_TRUE(escriptori);
    EXPECT_EQ(escriptori->cami, "");
}

TEST_F(ProvaCarpetes, VersionProbeFailsWithoutAVersion)
{
    VersioSistemaOperatiu v;
    ASSERT_TRUE(LlegeixVersioWindows(v));  // the defaults: Windows XP
    EXPECT_EQ(v.major, 5u);
    EXPECT_EQ(v.menor, 1u);
    EXPECT_EQ(v.compilacio, 2600u);
    EXPECT_EQ(v.plataforma, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(v.service_pack, "Service Pack 3");

    VersioSistemaOperatiu mida;
    mida.mida = 156;
    EXPECT_FALSE(LlegeixVersioWindows(mida));

    PosaSeccio("Windows", "VersioMajor=4\nVersioMenor=x\nIdPlataforma=1\n");
    VersioSistemaOperatiu abans = v;
    // VersioMenor is not a number here. The section offers 4 for major, so still finding 5 shows
    // that a failed probe leaves the caller's structure alone.
    EXPECT_FALSE(LlegeixVersioWindows(v));
    EXPECT_EQ(v.major, abans.major);  // unchanged

    PosaSeccio("Windows", "VersioMajor=3\nVersioMenor=10\nIdPlataforma=0\nVersioCompilacio=\nServicePack=\n");
    // A blank build number and service pack are accepted. Since v still holds 2600 and "Service
    // Pack 3" from the first read, success must overwrite them with 0 and an empty string.
    ASSERT_TRUE(LlegeixVersioWindows(v));
    EXPECT_EQ(v.plataforma, VER_PLATFORM_WIN32s);
    EXPECT_EQ(v.compilacio, 0u);
    EXPECT_EQ(v.service_pack, "");
}

TEST_F(ProvaCarpetes, DisplayProbe)
{
    int bits = 0, plans = 0;
    ASSERT_TRUE(DonaCapacitatsPantalla(bits, plans));
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(plans, 1);
    PosaSeccio("Pantalla", "BitsPerPixel=15\nPlans=1\n");
    ASSERT_TRUE(DonaCapacitatsPantalla(bits, plans));
    EXPECT_EQ(bits, 15);
    // Zero bits, blank bits and blank planes must each fail the whole probe, even when the other
    // value is good.
    for (const char* linies : {"BitsPerPixel=0\nPlans=1\n", "BitsPerPixel=\nPlans=1\n", "BitsPerPixel=8\nPlans=\n"}) {
        PosaSeccio("Pantalla", linies);
        EXPECT_FALSE(DonaCapacitatsPantalla(bits, plans)) << linies;
    }
}

}  // namespace
