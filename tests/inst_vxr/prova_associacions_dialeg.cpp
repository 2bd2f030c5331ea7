// The association dialog, driven by the default and scripted front ends.
#include <cstdlib>
#include <filesystem>

#include "inst_vxr/prova_associacions_comu.h"

namespace fs = std::filesystem;

namespace {

class ProvaDialegAssociacions : public ProvaAssociacions {
protected:
    void SetUp() override
    {
        ProvaAssociacions::SetUp();
        setenv("ORVALIS_DIALEGS", VX_FONTS_DIR "/recursos/dialegs", 1);
    }
    void TearDown() override
    {
        unsetenv("ORVALIS_DIALEGS");
        ProvaAssociacions::TearDown();
    }
    static int Enllaca()
    {
        return EnllacaExtensionsFitxers("Orvalis", "C:\\Orvalis", "C:\\Orvalis",
                                        ENLLAC_MOSTRA_DIALEG | ENLLAC_CONTROLS_COMUNS);
    }
    std::string ValorText(ClauRegistre arrel, const std::string& clau, const std::string& nom) const
    {
        ClauRegistre c;
        if (ObreClauRegistre(arrel, clau, c) != ERROR_SUCCESS)
            return "(no key)";
        ValorRegistre valor;
        const long r = LlegeixValorRegistre(c, nom, valor);
        TancaClauRegistre(c);
        return r == ERROR_SUCCESS ? valor.Text() : "(no value)";
    }
};

const char* const PROPIETARIS = R"([HKEY_CLASSES_ROOT\.vxz]
@="Orvalis.MapaComprimit"

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\shell\open\command]
@="\"D:\\Vell\\VX32.EXE\" /DT=D:\\Vell \"%1\""

[HKEY_CLASSES_ROOT\.jpg]
@="Visor.jpg"

[HKEY_CLASSES_ROOT\Visor.jpg\shell\open\command]
@="C:\\Visor\\visor.exe %1"

[HKEY_CLASSES_ROOT\.tif]
@="Visor.tif"

[HKEY_CLASSES_ROOT\Visor.tif\shell\open\command]
@="C:\\Visor\\visor.exe %1"

[HKEY_CLASSES_ROOT\Applications\editor.exe\shell\open\command]
@="C:\\Editor\\editor.exe \"%1\""

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.vxm]
"Application"="editor.exe"

)";

// Pages 1 and 2 hold vxm, vxz, img, jpg, jp2 and j2c, sid, tif, BMP, pnt; page
// 7 holds VRC alone. Row r has the radios 412+10r (open), 413+10r (open
// with) and 414+10r (no link).
const char* const GUIO_PAGINES = R"(dialeg IDOK DialegEnllacExtensionsUS
  espera 120 Page 1/7
  estat 1 inactiu
  estat 300 inactiu
  estat 301 actiu per-defecte
  estat 121 no-marcat
  estat 122 marcat
  estat 123 actiu marcat
  espera 101 Extension Orvalis compressed map
  espera 112 Now linked with:
  espera 106 D:\Vell\VX32.EXE /DT=D:\Vell
  estat 422 marcat
  estat 424 inactiu
  estat 443 marcat
  clic 301
  espera 120 Page 2/7
  estat 300 actiu
  estat 1 inactiu
  clic 300
  espera 120 Page 1/7
  estat 300 inactiu
  clic 301
  clic 434
  clic 301
  clic 301
  clic 301
  clic 301
  estat 1 inactiu
  clic 301
  espera 120 Page 7/7
  estat 1 actiu per-defecte
  estat 301 inactiu
  espera 100 Extension Raster reclassification
  estat 412 marcat
  estat 422 inactiu
  estat 423 inactiu
  estat 424 inactiu
  clic 300
  estat 301 actiu
  estat 1 actiu
  clic 301
)";

}  // namespace

// The OK button is enabled only on the last page; each row starts with the
// choice its present owner suggests, and the choices made are applied.
TEST_F(ProvaDialegAssociacions, PaginesITries)
{
    EscriuRegistre(PROPIETARIS);
    UsaGuio(GUIO_PAGINES);
    ASSERT_EQ(Enllaca(), IDOK);
    EXPECT_EQ(DonaErrorsIU(), 0);

    // Another copy's package type is taken over.
    EXPECT_EQ(ValorText(HKEY_CLASSES_ROOT, ".vxz", ""), "Orvalis.MapaComprimit");
    EXPECT_EQ(ValorText(HKEY_CLASSES_ROOT, "Orvalis.MapaComprimit\\shell\\open\\command", ""),
              "\"C:\\Orvalis\\vx32.exe\" /DT=C:\\Orvalis \"%1\"");
    // Open with: only the verb in the other class.
    EXPECT_EQ(ValorText(HKEY_CLASSES_ROOT, ".jpg", ""), "Visor.jpg");
    EXPECT_EQ(ValorText(HKEY_CLASSES_ROOT, "Visor.jpg\\shell\\open_Orvalis", ""), "Open with Orvalis");
    // No link: untouched.
    EXPECT_EQ(ValorText(HKEY_CLASSES_ROOT, ".tif", ""), "Visor.tif");
    EXPECT_EQ(ValorText(HKEY_CLASSES_ROOT, "Visor.tif\\shell\\open_Orvalis", ""), "(no key)");
    EXPECT_EQ(ValorText(HKEY_CLASSES_ROOT, "Visor.tif", "AlwaysShowExt"), "(no value)");
    // The boxes: Orvalis' extensions shown, the local choice overwritten
    // (and saved), known extensions hidden as the box was left cleared.
    EXPECT_EQ(ValorText(HKEY_CLASSES_ROOT, "Orvalis.Mapa", "AlwaysShowExt"), "");
    const std::string fileexts = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.vxm";
    EXPECT_EQ(ValorText(HKEY_CURRENT_USER, fileexts, "Application"), "(no value)");
    EXPECT_EQ(ValorText(HKEY_CURRENT_USER, fileexts, "Orvalis.bak"), "editor.exe");
    EXPECT_EQ(DonaExtensionsVisiblesExplorador(), 0);
    EXPECT_NE(Registre().find("\"HideFileExt\"=dword:00000001"), std::string::npos);
}

// The unattended front end presses the default button: forward page by page,
// then OK once it is enabled.
TEST_F(ProvaDialegAssociacions, FrontEndPerDefecte)
{
    EscriuRegistre("");
    ASSERT_EQ(Enllaca(), IDOK);
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_EQ(ValorText(HKEY_CLASSES_ROOT, ".VRC", ""), "Orvalis.Reclassificacio");
}

// Cancel changes nothing, and the caller ends the installation.
TEST_F(ProvaDialegAssociacions, Cancel)
{
    EscriuRegistre(PROPIETARIS);
    EscriuFitxerWindows("iexplore.ini", "[Viewers]\nTYPE0=image/gif\n");
    UsaGuio("dialeg IDCANCEL DialegEnllacExtensionsUS\n  clic 301\n");
    EXPECT_EQ(Enllaca(), IDCANCEL);
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_EQ(Registre(), PROPIETARIS);
    EXPECT_EQ(FitxerWindows("iexplore.ini"), "[Viewers]\nTYPE0=image/gif\n");
    EXPECT_FALSE(fs::exists(Arrel() / "drive_c" / "WINDOWS" / "win.ini"));
}

// A package type left without link offers no viewer to the browsers.
TEST_F(ProvaDialegAssociacions, SenseEnllacVxzSenseVisors)
{
    EscriuRegistre("");
    EscriuFitxerWindows("iexplore.ini", "[Viewers]\nTYPE0=image/gif\n");
    UsaGuio("dialeg IDOK DialegEnllacExtensionsUS\n  clic 424\n"
            "  clic 301\n  clic 301\n  clic 301\n  clic 301\n  clic 301\n  clic 301\n");
    ASSERT_EQ(Enllaca(), IDOK);
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_EQ(ValorText(HKEY_CLASSES_ROOT, ".vxz", ""), "(no key)");
    EXPECT_EQ(ValorText(HKEY_CLASSES_ROOT, ".vxm", ""), "Orvalis.Mapa");
    EXPECT_EQ(FitxerWindows("iexplore.ini"), "[Viewers]\nTYPE0=image/gif\n");
}
