// Registry and INI results of the file associations, compared as the text of
// registre.reg and of the INI files of the Windows folder.
#include <filesystem>
#include <optional>

#include "inst_vxr/prova_associacions_comu.h"
#include "plataforma/perfil.h"

namespace fs = std::filesystem;

namespace {

// --- Registries before ---

const char* const JPG_ALTRA_CLASSE = R"([HKEY_CLASSES_ROOT\.jpg]
@="Visor.jpg"

[HKEY_CLASSES_ROOT\Visor.jpg]
@="JPEG image"

[HKEY_CLASSES_ROOT\Visor.jpg\shell\open\command]
@="C:\\Visor\\visor.exe %1"

)";

const char* const VXM_COPIA_ANTERIOR = R"([HKEY_CLASSES_ROOT\.vxm]
@="Orvalis.Mapa"

[HKEY_CLASSES_ROOT\Orvalis.Mapa]
@="Orvalis map"

[HKEY_CLASSES_ROOT\Orvalis.Mapa\shell\open\command]
@="D:\\Vell\\vx32.exe /DT=D:\\Vell %1"

)";

// Same situation with quotes and a program name in capitals: the quotes must go when the command
// is read, giving "D:\Vell\VX32.EXE /DT=D:\Vell", and the capitals must not stop it from counting
// as an earlier copy.
const char* const VXZ_COPIA_ANTERIOR = R"([HKEY_CLASSES_ROOT\.vxz]
@="Orvalis.MapaComprimit"

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\shell\open\command]
@="\"D:\\Vell\\VX32.EXE\" /DT=D:\\Vell \"%1\""

)";

const char* const REL_COPIA_ANTERIOR = R"([HKEY_CLASSES_ROOT\.rel]
@="Orvalis.Relacions"

[HKEY_CLASSES_ROOT\Orvalis.Relacions\shell\open\command]
@="D:\\Vell\\GeVX.exe /DT=D:\\Vell \"%1\""

)";

// An editor the user chose in Explorer for the type.
const char* const TRIA_EXPLORADOR_PAR = R"([HKEY_CLASSES_ROOT\Applications\editor.exe\shell\open\command]
@="C:\\Editor\\editor.exe \"%1\""

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.PAR]
"Application"="editor.exe"

)";

// No .vxm key under HKEY_CLASSES_ROOT, so the Explorer choice is the sole owner.
// RestauraPropietarisAnteriors puts this text at the head of its own registry, where
// Applications\editor.exe then serves both vxm and PAR.
const char* const TRIA_EXPLORADOR_VXM = R"([HKEY_CLASSES_ROOT\Applications\editor.exe\shell\open\command]
@="C:\\Editor\\editor.exe \"%1\""

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.vxm]
"Application"="editor.exe"

)";

// --- Registries after ---

const char* const VXZ_REGISTRAT = R"([HKEY_CLASSES_ROOT\.vxz]
@="Orvalis.MapaComprimit"
"Content Type"="application/x-vxz"

[HKEY_CLASSES_ROOT\MIME]

[HKEY_CLASSES_ROOT\MIME\Database]

[HKEY_CLASSES_ROOT\MIME\Database\Content Type]

[HKEY_CLASSES_ROOT\MIME\Database\Content Type\application/x-vxz]
"Extension"=".vxz"

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit]
@="Orvalis compressed map"
"AlwaysShowExt"=""
"EditFlags"=hex:00,00,01,00

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\DefaultIcon]
@="C:\\Orvalis\\vx32.exe,1"

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\shell]

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\shell\open]
@="Open"

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\shell\open\command]
@="\"C:\\Orvalis\\vx32.exe\" /DT=C:\\Orvalis \"%1\""

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\shell\print]
@="Print"

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\shell\print\command]
@="\"C:\\Orvalis\\vx32.exe\" /p /DT=C:\\Orvalis \"%1\""

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\shell\Uncompress]
@="Uncompress"

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\shell\Uncompress\command]
@="\"C:\\Orvalis\\wvxz.exe\" /FITXERADESCOMPRIMIR=\"%1\""

)";

// Without the common controls: no content type, MIME database entry or EditFlags.
const char* const VXZ_REGISTRAT_SENSE_CONTROLS = R"([HKEY_CLASSES_ROOT\.vxz]
@="Orvalis.MapaComprimit"

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit]
@="Orvalis compressed map"
"AlwaysShowExt"=""

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\DefaultIcon]
@="C:\\Orvalis\\vx32.exe,1"

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\shell]

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\shell\open]
@="Open"

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\shell\open\command]
@="\"C:\\Orvalis\\vx32.exe\" /DT=C:\\Orvalis \"%1\""

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\shell\print]
@="Print"

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\shell\print\command]
@="\"C:\\Orvalis\\vx32.exe\" /p /DT=C:\\Orvalis \"%1\""

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\shell\Uncompress]
@="Uncompress"

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\shell\Uncompress\command]
@="\"C:\\Orvalis\\wvxz.exe\" /FITXERADESCOMPRIMIR=\"%1\""

)";

// Kept apart from the .vxm key because the registry text comes out sorted by key without regard to
// case: in VXM_PRES_A_EXPLORADOR the Applications keys fall between ".vxm" and "Orvalis.Mapa".
const char* const VXM_CLASSE = R"([HKEY_CLASSES_ROOT\Orvalis.Mapa]
@="Orvalis map"
"AlwaysShowExt"=""
"EditFlags"=hex:00,00,01,00

[HKEY_CLASSES_ROOT\Orvalis.Mapa\DefaultIcon]
@="C:\\Orvalis\\vx32.exe,0"

[HKEY_CLASSES_ROOT\Orvalis.Mapa\shell]

[HKEY_CLASSES_ROOT\Orvalis.Mapa\shell\edit]
@="Edit"

[HKEY_CLASSES_ROOT\Orvalis.Mapa\shell\edit\command]
@="\"notepad.exe\" \"%1\""

[HKEY_CLASSES_ROOT\Orvalis.Mapa\shell\open]
@="Open"

[HKEY_CLASSES_ROOT\Orvalis.Mapa\shell\open\command]
@="\"C:\\Orvalis\\vx32.exe\" /DT=C:\\Orvalis \"%1\""

[HKEY_CLASSES_ROOT\Orvalis.Mapa\shell\print]
@="Print"

[HKEY_CLASSES_ROOT\Orvalis.Mapa\shell\print\command]
@="\"C:\\Orvalis\\vx32.exe\" /p /DT=C:\\Orvalis \"%1\""

)";

// Unlike vxz, this type gets no "Content Type" value and no MIME keys even with the common
// controls present. The old D:\Vell command must be gone altogether, replaced by the C:\Orvalis
// one.
const std::string VXM_REGISTRAT = std::string(R"([HKEY_CLASSES_ROOT\.vxm]
@="Orvalis.Mapa"

)") + VXM_CLASSE;

// Only the "Open with" verb goes into the other program's class.
const char* const JPG_OBRE_AMB = R"([HKEY_CLASSES_ROOT\.jpg]
@="Visor.jpg"

[HKEY_CLASSES_ROOT\Visor.jpg]
@="JPEG image"
"AlwaysShowExt"=""

[HKEY_CLASSES_ROOT\Visor.jpg\shell]

[HKEY_CLASSES_ROOT\Visor.jpg\shell\open]

[HKEY_CLASSES_ROOT\Visor.jpg\shell\open\command]
@="C:\\Visor\\visor.exe %1"

[HKEY_CLASSES_ROOT\Visor.jpg\shell\open_Orvalis]
@="Open with Orvalis"

[HKEY_CLASSES_ROOT\Visor.jpg\shell\open_Orvalis\command]
@="\"C:\\Orvalis\\vx32.exe\" \"%1\""

)";

// Taken over: the other class is kept in "Orvalis.bak".
const char* const JPG_PRES = R"([HKEY_CLASSES_ROOT\.jpg]
@="Orvalis.RasterJPEG"
"Content Type"="image/jpeg"
"Orvalis.bak"="Visor.jpg"

[HKEY_CLASSES_ROOT\Orvalis.RasterJPEG]
@="JPEG raster"
"AlwaysShowExt"=""
"EditFlags"=hex:00,00,01,00

[HKEY_CLASSES_ROOT\Orvalis.RasterJPEG\DefaultIcon]
@="C:\\Orvalis\\vx32.exe,2"

[HKEY_CLASSES_ROOT\Orvalis.RasterJPEG\shell]

[HKEY_CLASSES_ROOT\Orvalis.RasterJPEG\shell\Metadata]
@="Metadata"

[HKEY_CLASSES_ROOT\Orvalis.RasterJPEG\shell\Metadata\command]
@="\"C:\\Orvalis\\GeVX.exe\" \"%1\" /DT=C:\\Orvalis "

[HKEY_CLASSES_ROOT\Orvalis.RasterJPEG\shell\open]
@="Open"

[HKEY_CLASSES_ROOT\Orvalis.RasterJPEG\shell\open\command]
@="\"C:\\Orvalis\\vx32.exe\" /DT=C:\\Orvalis \"%1\""

[HKEY_CLASSES_ROOT\Orvalis.RasterJPEG\shell\print]
@="Print"

[HKEY_CLASSES_ROOT\Orvalis.RasterJPEG\shell\print\command]
@="\"C:\\Orvalis\\vx32.exe\" /p /DT=C:\\Orvalis \"%1\""

[HKEY_CLASSES_ROOT\Visor.jpg]
@="JPEG image"

[HKEY_CLASSES_ROOT\Visor.jpg\shell]

[HKEY_CLASSES_ROOT\Visor.jpg\shell\open]

[HKEY_CLASSES_ROOT\Visor.jpg\shell\open\command]
@="C:\\Visor\\visor.exe %1"

)";

// Opened through win.ini only: the verb goes on the extension's own key,
// never on a class without a name.
const char* const JPG_OBRE_AMB_SENSE_CLASSE = R"([HKEY_CLASSES_ROOT\.jpg]
"AlwaysShowExt"=""

[HKEY_CLASSES_ROOT\.jpg\shell]

[HKEY_CLASSES_ROOT\.jpg\shell\open_Orvalis]
@="Open with Orvalis"

[HKEY_CLASSES_ROOT\.jpg\shell\open_Orvalis\command]
@="\"C:\\Orvalis\\vx32.exe\" \"%1\""

)";

// The open command runs GeVX.exe while the icon still comes from vx32.exe. REL_COPIA_ANTERIOR
// holds just the class name and the open command, so everything else here has to be added by the
// run.
const char* const REL_REGISTRAT = R"([HKEY_CLASSES_ROOT\.rel]
@="Orvalis.Relacions"
"Content Type"="application/x-rel"

[HKEY_CLASSES_ROOT\MIME]

[HKEY_CLASSES_ROOT\MIME\Database]

[HKEY_CLASSES_ROOT\MIME\Database\Content Type]

[HKEY_CLASSES_ROOT\MIME\Database\Content Type\application/x-rel]
"Extension"=".rel"

[HKEY_CLASSES_ROOT\Orvalis.Relacions]
@="Orvalis relations and metadata file"
"AlwaysShowExt"=""
"EditFlags"=hex:00,00,01,00

[HKEY_CLASSES_ROOT\Orvalis.Relacions\DefaultIcon]
@="C:\\Orvalis\\vx32.exe,7"

[HKEY_CLASSES_ROOT\Orvalis.Relacions\shell]

[HKEY_CLASSES_ROOT\Orvalis.Relacions\shell\Export to HTML]
@="Export to HTML"

[HKEY_CLASSES_ROOT\Orvalis.Relacions\shell\Export to HTML\command]
@="\"C:\\Orvalis\\GeVX.exe\" \"%1\" /H"

[HKEY_CLASSES_ROOT\Orvalis.Relacions\shell\open]
@="Open"

[HKEY_CLASSES_ROOT\Orvalis.Relacions\shell\open\command]
@="\"C:\\Orvalis\\GeVX.exe\" /DT=C:\\Orvalis \"%1\""

)";

// The input names only the deepest keys; when the registry is written back, each parent on the way
// appears as an empty key of its own. The text stops at FileExts so that the key of one extension
// can be joined on after it.
const char* const CLAUS_APLICACIO_EDITOR = R"([HKEY_CLASSES_ROOT\Applications]

[HKEY_CLASSES_ROOT\Applications\editor.exe]

[HKEY_CLASSES_ROOT\Applications\editor.exe\shell]

[HKEY_CLASSES_ROOT\Applications\editor.exe\shell\open]

[HKEY_CLASSES_ROOT\Applications\editor.exe\shell\open\command]
@="C:\\Editor\\editor.exe \"%1\""

[HKEY_CURRENT_USER\Software]

[HKEY_CURRENT_USER\Software\Microsoft]

[HKEY_CURRENT_USER\Software\Microsoft\Windows]

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion]

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer]

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts]

)";

// "Open with" sets the Explorer choice aside in "Orvalis.bak" too.
const std::string PAR_OBRE_AMB = std::string(R"([HKEY_CLASSES_ROOT\.PAR]
"AlwaysShowExt"=""

[HKEY_CLASSES_ROOT\.PAR\shell]

[HKEY_CLASSES_ROOT\.PAR\shell\open_Notepad]
@="Open with Notepad"

[HKEY_CLASSES_ROOT\.PAR\shell\open_Notepad\command]
@="\"notepad.exe\" \"%1\""

)") + CLAUS_APLICACIO_EDITOR + R"([HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.PAR]
"Orvalis.bak"="editor.exe"

)";

// Taking the type over moves the Explorer choice into "Orvalis.bak".
const std::string VXM_PRES_A_EXPLORADOR = std::string(R"([HKEY_CLASSES_ROOT\.vxm]
@="Orvalis.Mapa"

)") + R"([HKEY_CLASSES_ROOT\Applications]

[HKEY_CLASSES_ROOT\Applications\editor.exe]

[HKEY_CLASSES_ROOT\Applications\editor.exe\shell]

[HKEY_CLASSES_ROOT\Applications\editor.exe\shell\open]

[HKEY_CLASSES_ROOT\Applications\editor.exe\shell\open\command]
@="C:\\Editor\\editor.exe \"%1\""

)" + VXM_CLASSE + R"([HKEY_CURRENT_USER\Software]

[HKEY_CURRENT_USER\Software\Microsoft]

[HKEY_CURRENT_USER\Software\Microsoft\Windows]

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion]

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer]

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts]

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.vxm]
"Orvalis.bak"="editor.exe"

)";

// A row gives the state before, what the table must report about it, an optional choice, and the
// state after one AplicaRegistreExtensio.
struct CasRegistre {
    const char* nom;
    // Compared with the table's Extensio letter for letter, so the case must match: "PAR" is
    // found, "par" would not be.
    const char* extensio;
    std::string registre;  // before
    // Must not be nullptr, as its first character is read to decide whether to write the file.
    const char* win_ini;   // before ("" none)
    bool controls_comuns;
    std::optional<unsigned> tria;  // the dialog's choice, else the default
    // The whole value as OmpleTaulaExtensions leaves it, before the choice in tria replaces part
    // of it.
    unsigned mode;                 // ModeEnllac found
    const char* programa_actual;   // "" none
    // With "=" the text must equal the input to the letter. That also shows that nothing was
    // written back, because writing would add the empty parent keys, such as Visor.jpg\shell, that
    // the input leaves out.
    std::string registre_despres;  // "=" unchanged
    // nullptr skips the check. "" is a real check: win.ini must have no text afterwards, as when a
    // type only gets "Open with".
    const char* win_ini_despres;
};

}  // namespace

// One record applied as the unattended run applies it (AlwaysShowExt, and an
// Explorer choice removed where there is one).
TEST_F(ProvaAssociacions, RegistreSegonsPropietariActual)
{
    // Three jpg rows share one registry and differ in the choice: the default adds a verb to
    // Visor.jpg, ENLLAC_CAP leaves all as it was, and ENLLAC_REGISTRA takes the type over. The two
    // Explorer rows show that the default also depends on the type: PAR is found with 0x20 and vxm
    // with 0x10, though the same editor owns both.
    const CasRegistre casos[] = {
        {"empty registry", "vxz", "", "", true, {}, 0x11, "", VXZ_REGISTRAT, "[Extensions]\nvxz=C:\\Orvalis\\vx32.exe ^.vxz\n"},
        {"no common controls", "vxz", "", "", false, {}, 0x11, "", VXZ_REGISTRAT_SENSE_CONTROLS, nullptr},
        {"other class, open with", "jpg", JPG_ALTRA_CLASSE, "", true, {}, 0x20, "C:\\Visor\\visor.exe", JPG_OBRE_AMB, ""},
        {"other class, no link", "jpg", JPG_ALTRA_CLASSE, "", true, ENLLAC_CAP, 0x20, "C:\\Visor\\visor.exe", "=", ""},
        {"other class, taken over", "jpg", JPG_ALTRA_CLASSE, "", true, ENLLAC_REGISTRA, 0x20, "C:\\Visor\\visor.exe",
         JPG_PRES, "[Extensions]\njpg=C:\\Orvalis\\vx32.exe ^.jpg\n"},
        {"win.ini only, open with", "jpg", "", "[Extensions]\njpg=C:\\Visor\\visor.exe ^.jpg\n", true, {}, 0x20,
         "C:\\Visor\\visor.exe ^.jpg", JPG_OBRE_AMB_SENSE_CLASSE, "[Extensions]\njpg=C:\\Visor\\visor.exe ^.jpg\n"},
        {"earlier copy, vx32", "vxm", VXM_COPIA_ANTERIOR, "", true, {}, 0x10, "D:\\Vell\\vx32.exe /DT=D:\\Vell",
         VXM_REGISTRAT, nullptr},
        {"earlier copy, vxz", "vxz", VXZ_COPIA_ANTERIOR, "", true, {}, 0x12, "D:\\Vell\\VX32.EXE /DT=D:\\Vell",
         VXZ_REGISTRAT, nullptr},
        {"earlier copy, GeVX", "rel", REL_COPIA_ANTERIOR, "", true, {}, 0x11, "D:\\Vell\\GeVX.exe /DT=D:\\Vell",
         REL_REGISTRAT, "[Extensions]\nrel=C:\\Orvalis\\GeVX.exe ^.rel\n"},
        {"Explorer choice, open with", "PAR", TRIA_EXPLORADOR_PAR, "", true, {}, 0x20, "C:\\Editor\\editor.exe",
         PAR_OBRE_AMB, ""},
        {"Explorer choice, taken over", "vxm", TRIA_EXPLORADOR_VXM, "", true, {}, 0x10, "C:\\Editor\\editor.exe",
         VXM_PRES_A_EXPLORADOR, nullptr},
    };
    for (const CasRegistre& c : casos) {
        SCOPED_TRACE(c.nom);
        // Has to come before the table is built, because the owners are found while it is filled.
        // It also replaces what the previous row registered.
        EscriuRegistre(c.registre);
        // Entries of earlier rows would spoil later ones: the rel row expects [Extensions] to hold
        // rel alone, so the jpg line of the win.ini row must be gone. Removing a file that does
        // not exist is no error.
        fs::remove(Arrel() / "drive_c" / "WINDOWS" / "win.ini");
        if (*c.win_ini)
            EscriuFitxerWindows("win.ini", c.win_ini);

        // Not const, since the entry under test gets its state bits and its choice changed below.
        std::vector<RegistreExtensio> taula =
            OmpleTaulaExtensions("Orvalis", "C:\\Orvalis", "C:\\Orvalis", c.controls_comuns);
        ASSERT_EQ(taula.size(), static_cast<size_t>(NOMBRE_EXTENSIONS));
        // Points into taula, so the vector must not grow or be replaced while r is in use.
        RegistreExtensio* r = nullptr;
        for (RegistreExtensio& e : taula)
            if (e.Extensio == c.extensio)
                r = &e;
        ASSERT_NE(r, nullptr);
        // Checked before the lines below alter the mode, so this is the default drawn from the
        // registry and win.ini alone.
        EXPECT_EQ(r->ModeEnllac, c.mode);
        // The optional is flattened to "", so a row cannot tell "no program" from an empty name.
        EXPECT_EQ(r->ProgramaActual.value_or(""), c.programa_actual);

        r->EstatRegistre |= ESTAT_MOSTRA_EXTENSIO;
        // The table sets the first bit where it found an Explorer choice. Only the rows with a
        // FileExts key should get here, and they expect "Application" replaced by "Orvalis.bak".
        if (r->EstatRegistre & ESTAT_APLICACIO_EXPLORADOR)
            r->EstatRegistre |= ESTAT_ESBORRA_APLICACIO;
        // Tests whether a choice is given, not its value, so ENLLAC_CAP counts as one. The old
        // choice bits are cleared first; a plain "or" would mix the default with the new choice.
        // The other bits of the mode stay.
        if (c.tria)
            r->ModeEnllac = (r->ModeEnllac & ~ENLLAC_TRIA) | *c.tria;
        // An empty optional never equals ENLLAC_CAP, so rows that keep the default expect 1; 0 is
        // expected only for "no link".
        EXPECT_EQ(AplicaRegistreExtensio(*r), c.tria == ENLLAC_CAP ? 0 : 1);
        EXPECT_EQ(Registre(), c.registre_despres == "=" ? c.registre : c.registre_despres);
        if (c.win_ini_despres) {
            EXPECT_EQ(FitxerWindows("win.ini"), c.win_ini_despres);
        }
    }
}

// The table program's extra verb opens tables with the program of xls: with
// none, no verb is registered, and the open choice does not name it.
TEST_F(ProvaAssociacions, VerbExcelNomesAmbProgramaXls)
{
    // In the second row the xls command "C:\Office\excel.exe /e %1" is split and built again: the
    // program and the placeholder gain quotes and the /e switch stays between them.
    const struct {
        const char* registre;
        const char* verbs;
        const char* ordre;
    } casos[] = {
        {"", "Open", ""},
        {"[HKEY_CLASSES_ROOT\\.xls]\n@=\"Excel.Sheet\"\n\n"
         "[HKEY_CLASSES_ROOT\\Excel.Sheet\\shell\\open\\command]\n@=\"C:\\\\Office\\\\excel.exe /e %1\"\n\n",
         "Open, Open with Excel", "\"C:\\Office\\excel.exe\" /e \"%1\""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.verbs);
        // The owner of xls must be in place before the table is filled, as TextVerbs is already
        // settled there and is checked before anything is applied.
        EscriuRegistre(c.registre);
        std::vector<RegistreExtensio> taula = OmpleTaulaExtensions("Orvalis", "C:\\Orvalis", "C:\\Orvalis", true);
        const RegistreExtensio* dbf = nullptr;
        for (const RegistreExtensio& r : taula)
            if (r.Extensio == "dbf")
                dbf = &r;
        ASSERT_NE(dbf, nullptr);
        EXPECT_EQ(dbf->TextVerbs, c.verbs);
        ASSERT_EQ(AplicaRegistreExtensio(*dbf), 1);
        // Declared inside the loop so that no text is carried over between rows. The result of the
        // read is not checked, because the first row expects the key to be missing; there ""
        // stands for "no such verb".
        std::string ordre;
        LlegeixTextPerDefecteRegistre(HKEY_CLASSES_ROOT, "Orvalis.BasesDades\\shell\\Open with Excel\\command",
                                      ordre);
        EXPECT_EQ(ordre, c.ordre);
    }
}

// Quoted program paths and placeholders survive folders with blanks, and read
// back as the same program: a second run sees its own registration.
TEST_F(ProvaAssociacions, CamisAmbBlancs)
{
    // Two different folders, both with a blank, so that a mix-up between the program folder and
    // the /DT folder would show in the commands.
    const CadenaCami programes = "C:\\Program Files\\Orvalis", configuracio = "C:\\Orvalis Dades";
    std::vector<RegistreExtensio> taula = OmpleTaulaExtensions("Orvalis", programes, configuracio, true);
    ASSERT_EQ(taula.size(), static_cast<size_t>(NOMBRE_EXTENSIONS));
    // The entries are applied with the choice the table suggests; with no foreign owner present,
    // each one must report 1.
    for (const RegistreExtensio& r : taula)
        ASSERT_EQ(AplicaRegistreExtensio(r), 1) << r.Extensio;

    std::string ordre;
    EXPECT_EQ(LlegeixTextPerDefecteRegistre(HKEY_CLASSES_ROOT, "Orvalis.Calcul\\shell\\open\\command", ordre),
              ERROR_SUCCESS);
    // The /DT value is quoted here because of its blank, while C:\Orvalis in the other tests stays
    // bare. The two blanks before /FITXERACALCULAR belong to the expected text.
    EXPECT_EQ(ordre, "\"C:\\Program Files\\Orvalis\\wnorbek.exe\" /DT=\"C:\\Orvalis Dades\"  /FITXERACALCULAR=\"%1\"");
    EXPECT_EQ(LlegeixTextPerDefecteRegistre(HKEY_CLASSES_ROOT, "Orvalis.Punts\\shell\\edit\\command", ordre),
              ERROR_SUCCESS);
    EXPECT_EQ(ordre, "\"C:\\Program Files\\Orvalis\\vx32.exe\" /DIGITALITZAR \"%1\"");
    // win.ini follows the same rule: quotes around a path with a blank, none in
    // "C:\Orvalis\vx32.exe ^.vxz". The empty default makes a missing entry fail the comparison.
    EXPECT_EQ(LlegeixCadenaPerfil("Extensions", "vxm", ""), "\"C:\\Program Files\\Orvalis\\vx32.exe\" ^.vxm");

    // A new table is filled from what the loop above registered. Reading a command only up to its
    // first blank would give "C:\Program" and make the entry look like another program's.
    for (const RegistreExtensio& r : OmpleTaulaExtensions("Orvalis", programes, configuracio, true)) {
        EXPECT_EQ(r.ModeEnllac, ENLLAC_REGISTRA | ENLLAC_SENSE_OBRE_AMB) << r.Extensio;
        // No present program is reported when the type already belongs to this same folder. A copy
        // elsewhere, such as D:\Vell in the first test, is reported.
        EXPECT_FALSE(r.ProgramaActual) << r.Extensio;
    }
}

// The unattended run registers all 31 types; a second run changes nothing.
TEST_F(ProvaAssociacions, ExecucioSenseDialegIdempotent)
{
    EscriuRegistre("");
    // ENLLAC_MOSTRA_DIALEG is left out, so the run takes the default choices without a dialog and
    // still answers IDOK.
    ASSERT_EQ(EnllacaExtensionsFitxers("Orvalis", "C:\\Orvalis", "C:\\Orvalis", ENLLAC_CONTROLS_COMUNS), IDOK);
    // Both texts are kept for the comparison after the second run.
    const std::string primer = Registre(), win_ini = FitxerWindows("win.ini");
    // A sample of classes, not the full list. The closing bracket in the search makes the key
    // match as a whole, not as the start of a longer one.
    for (const char* classe : {"Orvalis.Mapa", "Orvalis.Raster", "Orvalis.VectorASCII", "Orvalis.BasesDades",
                               "Orvalis.Documentacio.VectorsASCII", "Orvalis.Reclassificacio"})
        EXPECT_NE(primer.find(std::string("[HKEY_CLASSES_ROOT\\") + classe + "\\shell\\open\\command]"),
                  std::string::npos)
            << classe;
    // Each type must have its own line in win.ini; two types sharing an extension would leave the
    // count short.
    EXPECT_EQ(LlegeixSeccioPerfil("Extensions").size(), static_cast<size_t>(NOMBRE_EXTENSIONS));
    // Nothing of this run touches the Explorer setting without the dialog.
    EXPECT_EQ(primer.find("HideFileExt"), std::string::npos);

    ASSERT_EQ(EnllacaExtensionsFitxers("Orvalis", "C:\\Orvalis", "C:\\Orvalis", ENLLAC_CONTROLS_COMUNS), IDOK);
    // Whole texts are compared, so even one value more would fail, for example an "Orvalis.bak"
    // made by taking the first run's class for someone else's.
    EXPECT_EQ(Registre(), primer);
    EXPECT_EQ(FitxerWindows("win.ini"), win_ini);
}

// What the run saved is put back: the class of the extension and the
// Explorer choice.
TEST_F(ProvaAssociacions, RestauraPropietarisAnteriors)
{
    // vxm taken over from another class, PAR given "Open with": both had an
    // Explorer choice.
    const std::string inicial = std::string(TRIA_EXPLORADOR_VXM) + R"([HKEY_CLASSES_ROOT\.vxm]
@="Editor.vxm"

[HKEY_CLASSES_ROOT\Editor.vxm\shell\open\command]
@="C:\\Editor\\editor.exe %1"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.PAR]
"Application"="editor.exe"

)";
    // vxm has two owners to save, a class and an Explorer choice, while PAR has the choice only.
    // The two types also take different ways through the run: vxm is taken over, PAR just gets a
    // verb.
    EscriuRegistre(inicial);
    ASSERT_EQ(EnllacaExtensionsFitxers("Orvalis", "C:\\Orvalis", "C:\\Orvalis", ENLLAC_CONTROLS_COMUNS), IDOK);
    std::string classe;
    // Needed before the restore is judged: the starting registry already meets the later checks on
    // the old owners, so they prove nothing unless the run really changed vxm.
    ASSERT_EQ(LlegeixTextPerDefecteRegistre(HKEY_CLASSES_ROOT, ".vxm", classe), ERROR_SUCCESS);
    EXPECT_EQ(classe, "Orvalis.Mapa");
    // The search text ends with a blank line, so "Orvalis.bak" must be the last value of the key,
    // and it follows directly on the key line, so "Application" cannot be there either.
    const std::string installat = Registre();
    EXPECT_NE(installat.find("FileExts\\.PAR]\n\"Orvalis.bak\"=\"editor.exe\"\n\n"), std::string::npos)
        << installat;

    // Takes no folder or name: the old owners come back from the values saved in the registry.
    RestauraEnllacosExtensions();
    const std::string text = Registre();
    // The blank line at the end again means that the key holds the old class and nothing more.
    // Only these keys are searched for, so the test says nothing about the program's own classes
    // after the restore.
    EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\.vxm]\n@=\"Editor.vxm\"\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("FileExts\\.vxm]\n\"Application\"=\"editor.exe\"\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("FileExts\\.PAR]\n\"Application\"=\"editor.exe\"\n\n"), std::string::npos) << text;
    // The saved values must be used up by the restore, for both the class and the Explorer
    // choices.
    EXPECT_EQ(text.find("Orvalis.bak"), std::string::npos) << text;
}

namespace {

struct CasVisors {
    const char* nom;
    const char* iexplore;  // nullptr: no file
    // nullptr here means that the file must still be absent after the run, not that the check is
    // skipped.
    const char* iexplore_despres;
};

// TYPE0 is taken, so the type goes into TYPE1, the next free number. Suffixes has the dot
// (".vxz"), unlike the Netscape lists, and the SDI_Viewers entry is present with an empty value.
const char* const IEXPLORE_AFEGIT = R"([Viewers]
TYPE0=image/gif
TYPE1=application/x-vxz
application/x-vxz=C:\Orvalis\vx32.exe

[Suffixes]
application/x-vxz=.vxz

[Encodings]
application/x-vxz=8bit

[MIME Descriptions]
application/x-vxz=Orvalis compressed map

[SDI_Viewers]
application/x-vxz=
)";

// TYPE1 is missing and TYPE2 already holds the type in capitals. A search that stops at the first
// gap, or minds the case, would add it a second time.
const char* const IEXPLORE_AMB_BUIT = R"([Viewers]
TYPE0=image/gif
TYPE2=APPLICATION/X-VXZ
)";

// No TYPE line is added and the one in capitals is kept as it is, but the program line and the
// other four sections are still filled in, with the name in small letters.
const char* const IEXPLORE_AMB_BUIT_DESPRES = R"([Viewers]
TYPE0=image/gif
TYPE2=APPLICATION/X-VXZ
application/x-vxz=C:\Orvalis\vx32.exe

[Suffixes]
application/x-vxz=.vxz

[Encodings]
application/x-vxz=8bit

[MIME Descriptions]
application/x-vxz=Orvalis compressed map

[SDI_Viewers]
application/x-vxz=
)";

// Here the type gets no TYPE line of its own, only its program line, and the suffix is written
// without a dot.
const char* const NETSCAPE_INI_DESPRES = R"([Viewers]
TYPE0=text/html
application/x-vxz=C:\Orvalis\vx32.exe

[User Trusted External Applications]
C:\Orvalis\vx32.exe=Yes

[Suffixes]
application/x-vxz=vxz
)";

// TYPE1 exists but is empty, which must count as a free entry.
const char* const NETSCAPE_REGISTRE = R"([HKEY_CURRENT_USER\Software\Netscape\Netscape Navigator\Viewers]
"TYPE0"="text/html"
"TYPE1"=""

)";

// The empty TYPE1 is filled instead of a TYPE2 being added. The three keys are searched for as one
// block, so no other key may come between them, and their values are sorted without regard to
// case.
const char* const NETSCAPE_REGISTRE_DESPRES = R"([HKEY_CURRENT_USER\Software\Netscape\Netscape Navigator\Suffixes]
"application/x-vxz"="vxz"

[HKEY_CURRENT_USER\Software\Netscape\Netscape Navigator\User Trusted External Applications]
"C:\\Orvalis\\vx32.exe"="Yes"

[HKEY_CURRENT_USER\Software\Netscape\Netscape Navigator\Viewers]
"application/x-vxz"="C:\\Orvalis\\vx32.exe"
"TYPE0"="text/html"
"TYPE1"="application/x-vxz"

)";

}  // namespace

// The viewer lists of both browsers get the package type once: a second run
// leaves them as they were.
TEST_F(ProvaAssociacions, VisorsNavegadors)
{
    const CasVisors casos[] = {
        {"free entry", "[Viewers]\nTYPE0=image/gif\n", IEXPLORE_AFEGIT},
        {"type held after a gap", IEXPLORE_AMB_BUIT, IEXPLORE_AMB_BUIT_DESPRES},
        {"no iexplore.ini", nullptr, nullptr},
    };
    // Registry, win.ini, iexplore.ini and netscape.ini are all set again for each row, so the rows
    // do not depend on their order.
    for (const CasVisors& c : casos) {
        SCOPED_TRACE(c.nom);
        EscriuRegistre(NETSCAPE_REGISTRE);
        fs::remove(Arrel() / "drive_c" / "WINDOWS" / "iexplore.ini");
        if (c.iexplore)
            EscriuFitxerWindows("iexplore.ini", c.iexplore);
        // The ini line tells where Navigator's settings file is; C:\Netscape is the folder
        // drive_c/Netscape written next.
        EscriuFitxerWindows("win.ini", "[Netscape]\nini=C:\\Netscape\\netscape.ini\n");
        EscriuFitxer("drive_c/Netscape/netscape.ini", AmbCRLF("[Viewers]\nTYPE0=text/html\n"));

        // The package type's own registration first: Navigator's viewer is
        // the program that opens it.
        const std::vector<RegistreExtensio> taula =
            OmpleTaulaExtensions("Orvalis", "C:\\Orvalis", "C:\\Orvalis", true);
        // The entry is taken by its position, so this stops the test if the order of the table
        // ever changes, before another type gets registered.
        ASSERT_EQ(taula[1].Extensio, "vxz");
        ASSERT_EQ(AplicaRegistreExtensio(taula[1]), 1);
        // Both passes have the same expectations. On the second one the lists already hold the
        // type, so a repeated entry would show as an extra line.
        for (int vegada = 0; vegada < 2; ++vegada) {
            SCOPED_TRACE(vegada);
            // The result is 1 on the second pass too, although nothing is left to add; 0 is
            // expected only when there is no iexplore.ini.
            EXPECT_EQ(RegistraVisorInternetExplorer("C:\\Orvalis"), c.iexplore ? 1 : 0);
            EXPECT_EQ(RegistraVisorNetscape("vxz", true, "application/x-vxz"), 1);
            if (c.iexplore_despres) {
                EXPECT_EQ(FitxerWindows("iexplore.ini"), c.iexplore_despres);
            } else {
                // The file must not be created for a browser that has none.
                EXPECT_FALSE(fs::exists(Arrel() / "drive_c" / "WINDOWS" / "iexplore.ini"));
            }
            EXPECT_EQ(SenseCR(LlegeixFitxer(Arrel() / "drive_c" / "Netscape" / "netscape.ini")), NETSCAPE_INI_DESPRES);
            const std::string text = Registre();
            // Searched for inside the text, not compared with all of it, because the registry also
            // holds the vxz registration made above.
            EXPECT_NE(text.find(NETSCAPE_REGISTRE_DESPRES), std::string::npos) << text;
        }
    }
}

// Without the common controls, Navigator's registry settings are left alone.
TEST_F(ProvaAssociacions, VisorsSenseControlsComuns)
{
    EscriuRegistre(NETSCAPE_REGISTRE);
    // Same content as the "free entry" row of the previous test, so the same result text can be
    // used.
    EscriuFitxerWindows("iexplore.ini", "[Viewers]\nTYPE0=image/gif\n");
    // With 0 there is neither a dialog nor the common controls.
    ASSERT_EQ(EnllacaExtensionsFitxers("Orvalis", "C:\\Orvalis", "C:\\Orvalis", 0), IDOK);
    // The iexplore.ini list is still filled, so the missing controls hold back only the registry
    // part checked next.
    EXPECT_EQ(FitxerWindows("iexplore.ini"), IEXPLORE_AFEGIT);
    // The starting registry has a Viewers key but no Suffixes key, so finding one would mean that
    // the run had written there.
    EXPECT_EQ(Registre().find("Netscape Navigator\\Suffixes"), std::string::npos);
}

// The uninstall entry is checked through the registry functions instead of the text of
// registre.reg, so only the key and the two values read here matter.
TEST_F(ProvaAssociacions, EntradaDesinstallacio)
{
    ASSERT_EQ(EscriuEntradaDesinstallacio("Orvalis 5", "Orvalis", "C:\\Program Files\\Orvalis", "inst_vx5.exe", "5.0"), 1);
    ClauRegistre clau;
    // The key is named "Orvalis", the second argument, and not "Orvalis 5", the first.
    ASSERT_EQ(ObreClauRegistre(HKEY_LOCAL_MACHINE,
                               "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvalis", clau),
              ERROR_SUCCESS);
    ValorRegistre valor;
    ASSERT_EQ(LlegeixValorRegistre(clau, "UninstallString", valor), ERROR_SUCCESS);
    // Folder and program are joined with a backslash. The quotes keep the blank in "Program Files"
    // from cutting the path short, and the switch has to stay outside them.
    EXPECT_EQ(valor.Text(), "\"C:\\Program Files\\Orvalis\\inst_vx5.exe\" /UNINSTALL");
    ASSERT_EQ(LlegeixValorRegistre(clau, "Publisher", valor), ERROR_SUCCESS);
    // This text is not among the arguments of the call, so it is supplied by
    // EscriuEntradaDesinstallacio itself.
    EXPECT_EQ(valor.Text(), "Orvalis-DURAX");
    TancaClauRegistre(clau);
}
