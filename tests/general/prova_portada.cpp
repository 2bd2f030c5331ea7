// The cover picture (bitmap files and their palettes) and the installer's
// common choosers: folders, program groups, files, and the folder list.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "general/cami.h"
#include "general/portada.h"
#include "plataforma/dialegs.h"
#include "plataforma/guio.h"
#include "plataforma/prova_dialegs_comu.h"
#include "plataforma/prova_dib_comu.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

namespace {

// Adds to the base fixture a dialog template with a field and a list, and an empty script that
// tests replace with the answers they expect to be asked for. The module is reset on both sides of
// a test, since its file choosers remember names between calls.
class ProvaPortada : public ProvaAmbDialegs {
protected:
    void SetUp() override
    {
        ProvaAmbDialegs::SetUp();
        ReiniciaPortada();
        UsaPlantillesProva(
            {{"ProvaCamp", "plantilla ProvaCamp\ncontrol 100 edit\ncontrol 101 llista\ncontrol 1 boto defecte\n"}});
        UsaGuio("");
    }
    void TearDown() override
    {
        ReiniciaPortada();
        ProvaAmbDialegs::TearDown();
    }

    std::string CamiProva(const std::string& nom) const { return NomLinuxAPrograma((Arrel() / nom).string()); }
    // drive_c under the test root is the program's drive C:, so DATA/MAPS becomes C:\DATA\MAPS.
    // Missing parent folders are made as well.
    void FesCarpeta(const std::string& relatiu) const { fs::create_directories(Arrel() / "drive_c" / relatiu); }
};

// Runs code inside a dialog with a field (100) and a folder list (101).
std::function<void(Finestra)> accio;
// Runs the stored action while the dialog is being initialised, when its controls already exist,
// and then closes it at once, so the modal call comes back without a user.
intptr_t ProcCamp(Finestra d, unsigned m, ParametreW, ParametreL)
{
    if (m == WM_INITDIALOG) {
        accio(d);
        AcabaDialeg(d, IDOK);
    }
    return 1;
}
// The dialog procedure is a plain function, so the action reaches it through the shared accio. The
// IDOK result shows that the dialog opened and went through WM_INITDIALOG.
void DinsDialeg(const std::function<void(Finestra)>& f)
{
    accio = f;
    EXPECT_EQ(DialegModal("ProvaCamp", nullptr, ProcCamp), IDOK);
}

TEST_F(ProvaPortada, HeaderFormsGiveTheirColoursAndBits)
{
    const std::vector<std::array<uint8_t, 3>> taula = TaulaColors(256);
    OpcionsBMP antiga{12, 3, 2, 8, taula};
    const std::string fitxer_antic = FesBMP(antiga, [](int x, int) { return static_cast<uint32_t>(x); });
    // A DIB block is the file without its 14-byte file header, so offsets inside it count from the
    // size field of the picture header.
    const BlocDIB bloc_antic(fitxer_antic.begin() + 14, fitxer_antic.end());
    EXPECT_EQ(DonaMidaCapcaleraDIB(bloc_antic), 12u);
    EXPECT_EQ(DonaAmpladaDIB(bloc_antic), 3);
    EXPECT_EQ(DonaAlcadaDIB(bloc_antic), 2);
    EXPECT_EQ(DonaBitsPerPixelDIB(bloc_antic), 8);
    EXPECT_EQ(DonaNombreColorsDIB(bloc_antic), 256u);
    // The 12-byte header is followed by colours of 3 bytes each, so the bits start at 12 + 768 =
    // 780. After the 40-byte headers below a colour takes 4 bytes: 16 of them put the bits at 40 +
    // 64 = 104.
    EXPECT_EQ(DonaBitsDIB(bloc_antic), bloc_antic.data() + 12 + 3 * 256);
    PaletaLogica paleta;
    EXPECT_EQ(OmplePaletaDIB(&bloc_antic, paleta), &bloc_antic);
    EXPECT_EQ(paleta.nombre_entrades, 256);
    EXPECT_EQ(paleta.entrades[5].vermell, taula[5][0]);
    EXPECT_EQ(paleta.entrades[5].verd, taula[5][1]);
    EXPECT_EQ(paleta.entrades[5].blau, taula[5][2]);
    EXPECT_EQ(paleta.entrades[255].indicadors, 0);

    OpcionsBMP setze{40, 5, 3, 8, TaulaColors(16), 16, 0};
    const std::string fitxer_setze = FesBMP(setze, [](int, int) { return 1u; });
    const BlocDIB bloc_setze(fitxer_setze.begin() + 14, fitxer_setze.end());
    EXPECT_EQ(DonaNombreColorsDIB(bloc_setze), 16u);
    EXPECT_EQ(DonaBitsDIB(bloc_setze), bloc_setze.data() + 40 + 64);
    EXPECT_EQ(DonaAmpladaDIB(bloc_setze), 5);
    OmplePaletaDIB(&bloc_setze, paleta);
    EXPECT_EQ(paleta.nombre_entrades, 16);

    // More important colours than the table holds: the palette stops at the table.
    OpcionsBMP importants{40, 2, 2, 8, TaulaColors(16), 16, 20};
    const std::string fitxer_importants = FesBMP(importants, [](int, int) { return 0u; });
    const BlocDIB bloc_importants(fitxer_importants.begin() + 14, fitxer_importants.end());
    // Two fields disagree here: 16 colours are stored but 20 are called important. The count
    // reports 20, while the start of the bits and the palette go by 16; going by 20 would place
    // the bits 16 bytes too far.
    EXPECT_EQ(DonaNombreColorsDIB(bloc_importants), 20u);
    EXPECT_EQ(DonaBitsDIB(bloc_importants), bloc_importants.data() + 40 + 64);
    OmplePaletaDIB(&bloc_importants, paleta);
    EXPECT_EQ(paleta.nombre_entrades, 16);

    OpcionsBMP rgb{40, 2, 2, 24, {}};
    const std::string fitxer_rgb = FesBMP(rgb, [](int, int) { return 0x123456u; });
    const BlocDIB bloc_rgb(fitxer_rgb.begin() + 14, fitxer_rgb.end());
    EXPECT_EQ(DonaNombreColorsDIB(bloc_rgb), 0u);
    EXPECT_EQ(DonaBitsDIB(bloc_rgb), bloc_rgb.data() + 40);

    // No picture: a grey ramp.
    paleta = {};
    EXPECT_EQ(OmplePaletaDIB(nullptr, paleta), nullptr);
    EXPECT_EQ(paleta.nombre_entrades, 256);
    EXPECT_EQ(paleta.entrades[77].vermell, 77);
    EXPECT_EQ(paleta.entrades[77].blau, 77);

    // A block too short for its header gives zeros, not a read past its end.
    const BlocDIB curt{40, 0};
    EXPECT_EQ(DonaAmpladaDIB(curt), 0);
    EXPECT_EQ(DonaBitsDIB(curt), nullptr);
}

TEST_F(ProvaPortada, BadFilesAreRefusedWithAClearMessage)
{
    OpcionsBMP bo{40, 7, 5, 4, TaulaColors(16)};
    auto pixel = [](int x, int y) { return static_cast<uint32_t>((x + y) % 16); };
    const std::string bo_fitxer = FesBMP(bo, pixel);
    // Copies the good options, lets the case change them and builds the file again, so a refusal
    // can be put down to that change alone.
    auto amb = [&](const std::function<void(OpcionsBMP&)>& canvi) {
        OpcionsBMP o = bo;
        canvi(o);
        return FesBMP(o, pixel);
    };
    std::string capcalera_14 = bo_fitxer;
    // Byte 14 is the low byte of the header size, stored lowest byte first. 40 becomes 14, which
    // is neither of the two header forms, 12 and 40, read in the test above.
    capcalera_14[14] = 14;
    std::string ba = bo_fitxer;
    ba[1] = 'A';
    const struct {
        const char* nom;
        std::string fitxer;
        // Number of the message the file must bring up: 12002 when the headers make no sense,
        // 12003 when rows are missing, 12004 for a kind of picture that is not accepted. A stated
        // size of 17 leaves 3 bytes after the file header, too few for the 4-byte size field.
        // Bytes 18 to 21 hold the width; 0x7530 makes it 30,000 pixels, far more than the file
        // contains.
        int missatge;
    } casos[] = {
        {"BA", ba, 12002},
        {"header size 14", capcalera_14, 12002},
        {"shorter than a file header", "BM\x10\0\0\0", 12002},
        {"no room for a header", amb([](OpcionsBMP& o) { o.mida_declarada = 17; }), 12002},
        {"file cut short", bo_fitxer.substr(0, bo_fitxer.size() - 3), 12003},
        {"stated size cuts the rows",
         amb([&](OpcionsBMP& o) { o.mida_declarada = static_cast<uint32_t>(bo_fitxer.size() - 3); }), 12003},
        {"rows beyond the file", std::string(bo_fitxer).replace(18, 4, "\x30\x75\0\0", 4), 12003},
        {"16 bits", amb([](OpcionsBMP& o) {
             o.bits = 16;
             o.colors.clear();
         }),
         12004},
        {"compressed", amb([](OpcionsBMP& o) { o.compressio = 2; }), 12004},
        {"rows from the top", amb([](OpcionsBMP& o) { o.alcada = -5; }), 12004},
        {"300 important colours", amb([](OpcionsBMP& o) { o.colors_importants = 300; }), 12004},
    };
    for (const auto& c : casos) {
        EscriuFitxer("dolent.bmp", c.fitxer);
        // The script holds the one box this file should cause. No errors means that nothing else
        // was asked, and no pending entry means that the box did appear.
        UsaGuio("quadre IDOK @" + std::to_string(c.missatge) + "\n");
        EXPECT_FALSE(CarregaFitxerBMP(CamiProva("dolent.bmp"))) << c.nom;
        EXPECT_EQ(DonaErrorsIU(), 0) << c.nom;
        EXPECT_EQ(DonaEntradesPendentsGuio(), 0) << c.nom;
    }
    // A file that is not there gives none without a word.
    UsaGuio("");
    EXPECT_FALSE(CarregaFitxerBMP(CamiProva("cap.bmp")));
    EXPECT_EQ(DonaErrorsIU(), 0);
    // The good one loads whole.
    EscriuFitxer("bo.bmp", bo_fitxer);
    const std::optional<BlocDIB> bloc = CarregaFitxerBMP(CamiProva("bo.bmp"));
    ASSERT_TRUE(bloc);
    EXPECT_EQ(*bloc, BlocDIB(bo_fitxer.begin() + 14, bo_fitxer.end()));
}

TEST_F(ProvaPortada, ABlockThatCannotBeHadIsReportedWithItsSize)
{
    UsaTranscripcio();
    OpcionsBMP o{40, 40, 30, 8, TaulaColors(256)};
    const std::string fitxer = FesBMP(o, [](int, int) { return 3u; });
    EscriuFitxer("gran.bmp", fitxer);
    // The block needs 40 + 1024 + 40 * 30 = 2264 bytes, so a limit of 1000 makes the request fail
    // without using up real memory. The message gives the block's size, without the 14 bytes of
    // the file header.
    PosaMidaMaximaBlocBMP(1000);
    UsaGuio("quadre IDOK @12000\n");
    EXPECT_FALSE(CarregaFitxerBMP(CamiProva("gran.bmp")));
    EXPECT_EQ(DonaErrorsIU(), 0);
    const std::string t = Transcripcio();
    EXPECT_NE(t.find("titol: Missatge d'error\nicona: cap\ntext: No hi ha memòria per carregar el BMP (" +
                     std::to_string(fitxer.size() - 14) + " bytes)\nbotons: IDOK\n"),
              std::string::npos)
        << t;
}

// Follows the picture from file to screen: the module loads it and gives its palette and bits, a
// window paints it, and the painted image is compared row by row with what bmptopnm makes of the
// same file.
TEST_F(ProvaPortada, CoverPictureIsPaintedAsNetpbmReadsIt)
{
    REQUEREIX_EINA("bmptopnm");
    REQUEREIX_EINA("ppmtoppm");
    REQUEREIX_EINA("identify");
    REQUEREIX_EINA(PYTHON_SISTEMA);
    const std::string cami = (Arrel() / "portada.bmp").string();
    ASSERT_TRUE(ExecutaPython({VX_FONTS_DIR "/tools/genera_portada.py", cami}));
    EXPECT_EQ(Executa({"identify", "-format", "%w %h %z", cami}).value_or(""), "533 295 8");

    std::optional<BlocDIB> portada = CarregaFitxerBMP(NomLinuxAPrograma(cami));
    ASSERT_TRUE(portada);
    EXPECT_EQ(DonaAmpladaDIB(*portada), 533);
    EXPECT_EQ(DonaAlcadaDIB(*portada), 295);
    EXPECT_EQ(DonaBitsPerPixelDIB(*portada), 8);
    // Static, like imatge below, because the window procedure is a lambda that captures nothing
    // and so cannot use the test's ordinary local variables.
    static PaletaLogica paleta;
    paleta = {};
    ASSERT_EQ(OmplePaletaDIB(&*portada, paleta), &*portada);
    EXPECT_EQ(paleta.nombre_entrades, 256);

    // The main window's paint: its palette selected and realised, the bits at
    // (0, 0) at the picture's own size.
    static const BlocDIB* imatge;
    imatge = &*portada;
    UsaTranscripcio();
    ClasseFinestra classe;
    classe.nom = "inst_vx5";
    classe.procediment = [](Finestra f, unsigned m, ParametreW w, ParametreL l) -> intptr_t {
        if (m != WM_PAINT)
            return ProcedimentPerDefecte(f, m, w, l);
        ContextPintura* c = ComencaPintura(f);
        Paleta p = CreaPaleta(paleta);
        Paleta anterior = SeleccionaPaleta(c, p, false);
        EXPECT_NE(anterior, nullptr);
        EXPECT_EQ(RealitzaPaleta(c), 256u);
        PosaModeEstirament(c, COLORONCOLOR);
        const BlocDIB& b = *imatge;
        EXPECT_EQ(DibuixaDIB(c, 0, 0, DonaAmpladaDIB(b), DonaAlcadaDIB(b), b, DonaBitsDIB(b)), 295);
        // The earlier palette goes back into the context before p is deleted, since a palette must
        // not be deleted while it is selected.
        EXPECT_EQ(SeleccionaPaleta(c, anterior, false), p);
        EsborraPaleta(p);
        AcabaPintura(f, c);
        return 0;
    };
    ASSERT_EQ(RegistraClasseFinestra(classe), 1);
    // The window is 2 pixels wider and 26 pixels taller than the picture, so the area that the
    // paint must leave white can be checked too.
    Finestra f = CreaFinestra("inst_vx5", "Orvalis", WS_CAPTION, 50, 50, 535, 321, nullptr, 0);
    MostraFinestra(f, SW_SHOWNORMAL);
    ActualitzaFinestra(f);

    const std::string ppm = LlegeixFitxer(Arrel() / "transcripcio.txt.pintura1.ppm");
    const std::optional<std::string> esperat = PPMDeBmptopnm(cami);
    ASSERT_TRUE(esperat);
    const std::string cap = "P6\n535 321\n255\n", cap_esperat = "P6\n533 295\n255\n";
    // Once the sizes are confirmed, the row offsets below cannot run past the end. A row takes 535
    // * 3 = 1605 bytes in the window's image and 533 * 3 = 1599 in the expected one.
    ASSERT_EQ(ppm.size(), cap.size() + 535 * 321 * 3);
    ASSERT_EQ(esperat->size(), cap_esperat.size() + 533 * 295 * 3);
    for (int y = 0; y < 321; ++y) {
        const std::string fila = ppm.substr(cap.size() + static_cast<size_t>(y) * 535 * 3, 535 * 3);
        const std::string blanc_dreta(2 * 3, '\xFF');
        // Rows 0 to 294 must hold the picture and then two white pixels; rows 295 to 320 must be
        // white throughout.
        if (y < 295) {
            ASSERT_EQ(fila.substr(0, 533 * 3),
                      esperat->substr(cap_esperat.size() + static_cast<size_t>(y) * 533 * 3, 533 * 3))
                << "row " << y;
            ASSERT_EQ(fila.substr(533 * 3), blanc_dreta) << "row " << y;
        } else {
            ASSERT_EQ(fila, std::string(535 * 3, '\xFF')) << "row " << y;
        }
    }
    EXPECT_NE(Transcripcio().find("== pintura\nfinestra: Orvalis\nmida: 535x321\n"), std::string::npos);
}

TEST_F(ProvaPortada, ProgramGroupIsGivenRelativeToTheProgramsFolder)
{
    const std::string programes = "Documents and Settings/All Users/Start Menu/Programs";
    FesCarpeta(programes + "/A/B");
    // The three answers are used in order, one for each call below. The field receives a path
    // relative to Programs, which is why choosing Programs itself gives an empty text and not a
    // full path.
    UsaGuio(
        "carpeta IDOK Grup\n"
        "    estat actiu\n"
        "carpeta IDOK Grup\n"
        "    tria A\\B\n"
        "carpeta IDCANCEL Grup\n"
        "    tria A\n");
    DinsDialeg([](Finestra d) {
        PosaTextControl(d, 100, "Vell");  // no such folder: the browser starts at the root
        DemanaCarpetaGrupProgrames(d, 100, "Grup", true);
        EXPECT_EQ(DonaTextControl(d, 100), "");  // the Programs folder itself
        DemanaCarpetaGrupProgrames(d, 100, "Grup", true);
        EXPECT_EQ(DonaTextControl(d, 100), "A\\B");
        DemanaCarpetaGrupProgrames(d, 100, "Grup", true);
        EXPECT_EQ(DonaTextControl(d, 100), "A\\B");  // cancelled
    });
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_EQ(DonaEntradesPendentsGuio(), 0);

    // Without the current user's Programs folder nothing is asked.
    CanviaSistemaIni({{"ProgramesUsuari=", "ProgramesUsuari=\nVell="}});
    UsaGuio("");
    DinsDialeg([](Finestra d) {
        PosaTextControl(d, 100, "X");
        DemanaCarpetaGrupProgrames(d, 100, "Grup", false);
        EXPECT_EQ(DonaTextControl(d, 100), "X");
    });
    EXPECT_EQ(DonaErrorsIU(), 0);
}

TEST_F(ProvaPortada, FolderBrowserShowsTheSelectionOrRefusesAVirtualItem)
{
    FesCarpeta("DATA/MAPS");
    const std::string llarg = "C:\\DATA\\MAPS";
    UsaTranscripcio();
    UsaGuio(
        "carpeta IDCANCEL Tria\n"
        "    espera C:\\DATA\n"
        "    tria ::Xarxa\n"
        "    estat inactiu\n"
        "    espera L'objecte no és un directori.\n"
        "carpeta IDOK Tria\n"
        "    tria C:\\DATA\\MAPS\n"
        "    estat actiu\n"
        "carpeta IDOK Tria\n"
        "    tria ::Xarxa\n");
    std::string carpeta = "C:\\DATA";
    // Here 1 means that no folder was chosen and 0 that one was, the reverse of the file choosers
    // below. carpeta keeps its value on a cancel.
    EXPECT_EQ(DemanaCarpeta(nullptr, "Tria", carpeta), 1);
    EXPECT_EQ(carpeta, "C:\\DATA");
    EXPECT_EQ(DemanaCarpeta(nullptr, "Tria", carpeta), 0);
    EXPECT_EQ(carpeta, llarg);
    testing::internal::CaptureStderr();
    EXPECT_EQ(DemanaCarpeta(nullptr, "Tria", carpeta), 1);  // OK is disabled: the script fails
    EXPECT_NE(testing::internal::GetCapturedStderr().find("OK is disabled"), std::string::npos);
    // One error is expected here: the last answer in the script asks for OK on a virtual item, and
    // the call then ends as if cancelled.
    EXPECT_EQ(DonaErrorsIU(), 1);
    EXPECT_NE(
        Transcripcio().find("== fi-carpeta\nseleccio: ::Xarxa\nestat: L'objecte no és un directori.\nacceptar: no\n"
                            "resposta: IDCANCEL\n"),
        std::string::npos)
        << Transcripcio();
}

// A new folder that an entry already covers is not added, and one that covers entries replaces
// them and goes at the end. The result is 0 in both cases, 2 when the same folder is already
// listed and 1 when the folder does not exist.
TEST_F(ProvaPortada, FolderListNeverHoldsOneFolderInsideAnother)
{
    FesCarpeta("DATA/MAPS");
    UsaGuio("quadre IDOK @108\n");
    DinsDialeg([](Finestra d) {
        auto llista = [d] {
            std::vector<std::string> r;
            for (int i = 0; i < DonaNombreElementsLlista(d, 101); ++i)
                r.push_back(DonaTextElementLlista(d, 101, i));
            return r;
        };
        // Writes the entries straight to the list, without the checks of
        // AfegeixDirectoriALlistaDialeg, so a case can begin from any content, overlapping entries
        // included.
        auto omple = [d](std::vector<std::string> elements) {
            BuidaLlista(d, 101);
            for (const std::string& e : elements)
                AfegeixElementLlista(d, 101, e);
        };
        omple({"C:\\DATA", "D:\\X"});
        EXPECT_EQ(AfegeixDirectoriALlistaDialeg(d, 101, "C:\\DATA\\MAPS"), 0);
        EXPECT_EQ(llista(), (std::vector<std::string>{"C:\\DATA", "D:\\X"}));
        EXPECT_EQ(AfegeixDirectoriALlistaDialeg(d, 101, "c:\\data"), 2);
        EXPECT_EQ(AfegeixDirectoriALlistaDialeg(d, 101, "C:\\"), 0);
        EXPECT_EQ(llista(), (std::vector<std::string>{"D:\\X", "C:\\"}));

        omple({"C:\\DATA\\MAPS", "D:\\X", "c:\\data\\maps\\vells"});
        // Both entries below C:\DATA go, one of them written in lower case, so the comparison
        // ignores case.
        EXPECT_EQ(AfegeixDirectoriALlistaDialeg(d, 101, "C:\\DATA"), 0);
        EXPECT_EQ(llista(), (std::vector<std::string>{"D:\\X", "C:\\DATA"}));

        omple({"C:\\DAT", "C:\\"});
        EXPECT_EQ(AfegeixDirectoriALlistaDialeg(d, 101, "C:\\DATA\\MAPS"), 0);  // covered by the root
        EXPECT_EQ(llista(), (std::vector<std::string>{"C:\\DAT", "C:\\"}));

        omple({"C:", "C:\\DATA\\MAPS\\X"});  // an entry without "\" is passed over
        EXPECT_EQ(AfegeixDirectoriALlistaDialeg(d, 101, "C:\\DATA\\MAPS"), 0);
        EXPECT_EQ(llista(), (std::vector<std::string>{"C:", "C:\\DATA\\MAPS"}));

        EXPECT_EQ(AfegeixDirectoriALlistaDialeg(d, 101, "C:\\NO"), 1);
    });
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_EQ(DonaEntradesPendentsGuio(), 0);
}

TEST_F(ProvaPortada, FileChoosersStartFromTheFieldOrTheRememberedName)
{
    FesCarpeta("taules");
    EscriuFitxer("drive_c/taules/rius.dbf", "x");
    EscriuFitxer("drive_c/taules/llacs.txt", "x");
    UsaTranscripcio();
    // Answers come in the order they are asked for, message boxes included. A name that does not
    // exist brings up 9971 and the chooser opens again; 9972 asks before replacing a file, and No
    // also leads back to the chooser. The third and fourth calls below therefore open two choosers
    // each.
    UsaGuio(
        "fitxer IDOK @100\n"
        "    espera C:\\taules\\rius.dbf\n"
        "fitxer IDCANCEL @100\n"
        "    espera C:\\taules\\rius.dbf\n"
        "fitxer IDOK Llacs\n"
        "    espera *.txt\n"
        "    text C:\\taules\\cap\n"
        "quadre IDOK @9971\n"
        "fitxer IDOK Llacs\n"
        "    text C:\\taules\\llacs\n"
        "fitxer IDOK Desa\n"
        "    espera C:\\taules\\llacs.txt\n"
        "    text C:\\taules\\llacs\n"
        "quadre IDNO @9972\n"
        "fitxer IDOK Desa\n"
        "quadre IDYES @9972\n"
        "fitxer IDOK Nou\n"
        "    text C:\\taules\\\\nou\n");  // a script writes "\\n" for a backslash and an n
    DinsDialeg([](Finestra d) {
        PosaTextControl(d, 100, "C:\\taules\\rius.dbf");
        EXPECT_EQ(DemanaFitxerDBFCampDialeg(d, 100, FITXER_DES_DEL_CAMP | FITXER_SENSE_EXTENSIO | FITXER_HA_D_EXISTIR),
                  1);
        EXPECT_EQ(DonaTextControl(d, 100), "C:\\taules\\rius");
        // Without FITXER_DES_DEL_CAMP the chooser offers C:\taules\rius.dbf, the name chosen
        // before with its extension, although the field now reads C:\taules\rius. Cancelling
        // leaves the field alone.
        EXPECT_EQ(DemanaFitxerDBFCampDialeg(d, 100, FITXER_HA_D_EXISTIR), 0);  // offers the name chosen before
        EXPECT_EQ(DonaTextControl(d, 100), "C:\\taules\\rius");

        // The default extension completes a name typed without one.
        EXPECT_EQ(DemanaFitxerCampDialeg(d, 100, "Llacs", "Text", ".txt", FITXER_HA_D_EXISTIR), 1);
        EXPECT_EQ(DonaTextControl(d, 100), "C:\\taules\\llacs.txt");
        // Saving over a file that must exist asks first.
        EXPECT_EQ(DemanaFitxerCampDialeg(d, 100, "Desa", "Text", "*.txt", FITXER_HA_D_EXISTIR | FITXER_DESAR), 1);
        EXPECT_EQ(DonaTextControl(d, 100), "C:\\taules\\llacs.txt");
        // The extension may be given as ".txt", "*.txt" or "txt", as these three calls show.
        // FITXER_HA_D_EXISTIR is absent and nou.txt is new, so no box comes up.
        EXPECT_EQ(DemanaFitxerCampDialeg(d, 100, "Nou", "Text", "txt", FITXER_DESAR), 1);
        EXPECT_EQ(DonaTextControl(d, 100), "C:\\taules\\nou.txt");
    });
    std::string* sense_buffer = nullptr;
    // With a null pointer for the name the call returns 0 and opens no chooser; the script is used
    // up by now, so one would find no answer.
    EXPECT_EQ(DemanaFitxer(nullptr, "T", "Text", "txt", sense_buffer, 0), 0);
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_EQ(DonaEntradesPendentsGuio(), 0);
    const std::string t = Transcripcio();
    EXPECT_NE(t.find("== fitxer-obrir\ntitol: Obre una taula de base de dades\n"), std::string::npos) << t;
    EXPECT_NE(t.find("filtre: Totes les taules (*.dbf;*.dsn;*.mdb) | *.dbf;*.dsn;*.mdb\n"
                     "filtre: Taula dBASE (*.dbf) | *.dbf\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("== fitxer-desar\ntitol: Nou\n"), std::string::npos) << t;
}

TEST_F(ProvaPortada, OlderSystemsChooseFoldersWithTheOpenDialog)
{
    FesCarpeta("DATA");
    FesCarpeta("taules");
    EscriuFitxer("drive_c/taules/rius.dbf", "x");
    // Turns version 5.1 on platform 2 into 3.10 on platform 0. The folder choosers then use the
    // file dialog, so the script answers "fitxer" where the tests above have "carpeta".
    CanviaSistemaIni({{"VersioMajor=5", "VersioMajor=3"},
                   {"VersioMenor=1", "VersioMenor=10"},
                   {"IdPlataforma=2", "IdPlataforma=0"}});
    UsaTranscripcio();
    UsaGuio(
        "fitxer IDOK Instal\n"
        "    espera -.\n"
        "fitxer IDOK Instal\n"
        "fitxer IDOK\n"
        "    text C:\\taules\\rius.dbf\n"
        "fitxer IDOK\n"
        "    text C:\\taules\\cap.dbf\n"
        "fitxer IDCANCEL\n");
    DinsDialeg([](Finestra d) {
        PosaTextControl(d, 100, "C:\\DATA");
        // The dialog opens in the field's folder with "-." as the file name. Accepted unchanged,
        // it gives back the folder alone.
        DemanaDirectoriInstalacio(d, 100, "Instal");
        EXPECT_EQ(DonaTextControl(d, 100), "C:\\DATA");
        PosaTextControl(d, 100, "");
        DemanaDirectoriInstalacio(d, 100, "Instal");
        EXPECT_EQ(DonaTextControl(d, 100), "C:\\");
        DemanaCarpetaCampDialeg(d, 100, true);
        // A file that exists is taken with its full name. The next call names one that is missing,
        // and the field gets its folder followed by *.* instead.
        EXPECT_EQ(DonaTextControl(d, 100), "C:\\taules\\rius.dbf");
        DemanaCarpetaCampDialeg(d, 100, true);
        EXPECT_EQ(DonaTextControl(d, 100), "C:\\taules\\*.*");
        PosaTextControl(d, 100, "");
        DemanaCarpetaCampDialeg(d, 100, false);  // cancelled: starts where the last choice was
        EXPECT_EQ(DonaTextControl(d, 100), "");
    });
    EXPECT_EQ(DonaErrorsIU(), 0);
    EXPECT_EQ(DonaEntradesPendentsGuio(), 0);
    const std::string t = Transcripcio();
    EXPECT_NE(t.find("titol: Instal\ndirectori: C:\\DATA\nnom: -.\n"), std::string::npos) << t;
    EXPECT_NE(t.find("titol: Instal\ndirectori: c:\\\nnom: -.\n"), std::string::npos) << t;
    EXPECT_NE(t.find("titol: Seleccioneu un directori\ndirectori: C:\\taules\nnom: -.\n"), std::string::npos) << t;
}

}  // namespace
