// Packed bitmaps, palettes and painting: the header checks against the
// block's size, and what a window shows against netpbm's reading of the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "plataforma/dib.h"
#include "plataforma/finestres.h"
#include "plataforma/iu.h"
#include "plataforma/prova_dib_comu.h"

namespace {

// Bitmaps built in memory are parsed, painted in a window and compared with the expected pixels,
// and palettes and the writing of the painting file are checked alongside. For a painting, a test
// puts the block in the shared variable pintura, PintaIDona opens a window whose procedure draws
// it, and the dumped PPM is read back. The block must therefore be set before PintaIDona is
// called. The interface is reset after each test, ahead of the base fixture's teardown, so no
// window or transcript setting carries over.
class ProvaDIB : public SistemaProva {
protected:
    void TearDown() override
    {
        ReiniciaIU();
        SistemaProva::TearDown();
    }
};

// Drops the 14-byte BMP file header, so that the block starts at the info header as a packed
// bitmap does. The input must hold at least those 14 bytes.
std::vector<uint8_t> Bloc(const std::string& fitxer) { return std::vector<uint8_t>(fitxer.begin() + 14, fitxer.end()); }

// The result stays within 0 to 15, which fits a 4-bit pixel and a 16-colour table: x=3, y=2 gives
// 27 % 16 = 11.
uint32_t Ratlles(int x, int y) { return static_cast<uint32_t>((x * 7 + y * 3) % 16); }

// What the window paints: the block given here, at (x, y).
struct Pintura {
    std::vector<uint8_t> bloc;
    int x = 0, y = 0;
    // Stays at -1 if no paint message came or the header was refused, which tells those cases
    // apart from a drawing of 0 rows.
    int files = -1;
};
// Global because the window procedure's fixed parameters leave no room for the block.
Pintura pintura;

intptr_t ProcPinta(Finestra f, unsigned m, ParametreW w, ParametreL l)
{
    if (m != WM_PAINT)
        return ProcedimentPerDefecte(f, m, w, l);
    ContextPintura* c = ComencaPintura(f);
    DescripcioDIB d;
    // The 4096 by 4096 area exceeds every window used here, so the window's own edges do the
    // clipping. The pixel pointer must be the block's start plus the parsed offset.
    if (DescriuDIB(pintura.bloc, d) == ErrorDIB::cap)
        pintura.files =
            DibuixaDIB(c, pintura.x, pintura.y, 4096, 4096, pintura.bloc, pintura.bloc.data() + d.desplacament_bits);
    AcabaPintura(f, c);
    return 0;
}

// Paints the block in a window of the given size; the PPM the transcript dumped.
std::string PintaIDona(const std::filesystem::path& arrel, int amplada, int alcada)
{
    const std::string transcripcio = (arrel / "t.txt").string();
    // Set before the reset, so that the restarted interface picks up the transcript path.
    setenv("ORVALIS_TRANSCRIPCIO", transcripcio.c_str(), 1);
    ReiniciaIU();
    ClasseFinestra classe;
    classe.nom = "pinta";
    classe.procediment = ProcPinta;
    RegistraClasseFinestra(classe);
    Finestra f = CreaFinestra("pinta", "P", 0, 0, 0, amplada, alcada, nullptr, 0);
    MostraFinestra(f, SW_SHOW);
    ActualitzaFinestra(f);
    // Reads painting number 1 on every call, which relies on the reset above starting the count
    // again.
    return LlegeixBytes(transcripcio + ".pintura1.ppm");
}

TEST_F(ProvaDIB, HeadersAreCheckedAgainstTheBlock)
{
    OpcionsBMP bo;
    bo.amplada = 5;
    bo.alcada = 3;
    bo.bits = 4;
    bo.colors = TaulaColors(16);
    const std::string bo_fitxer = FesBMP(bo, Ratlles);
    DescripcioDIB d;
    ASSERT_EQ(DescriuDIB(Bloc(bo_fitxer), d), ErrorDIB::cap);
    // The 40-byte header is followed by 16 colours of 4 bytes each, so the pixels start at 104.
    EXPECT_EQ(d.desplacament_bits, 40u + 64u);
    // Five 4-bit pixels take 20 bits, or 3 bytes, and rows are padded to a multiple of 4. Three
    // such rows make the 12 bytes checked next, and a block of 116 in all.
    EXPECT_EQ(d.bytes_fila, 4u);
    EXPECT_EQ(d.mida_bits, 12u);

    // Each case makes the good file's header lie (offsets within the block).
    auto posa = [](std::vector<uint8_t>& b, size_t i, uint32_t v, int bytes) {
        // Writes the value low byte first, as BMP headers store it: 300 in 4 bytes becomes 2C 01
        // 00 00.
        for (int k = 0; k < bytes; ++k)
            b[i + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    // The expected errors also fix which check answers. 300 colours are refused as a count, while
    // 200 pass that check and fail on length, since 40 + 800 bytes exceed the block's 116.
    // Likewise 30000 rows of 4 bytes are too long for the block, but 40000 columns are refused as
    // a dimension.
    const struct {
        const char* nom;
        size_t posicio;
        uint32_t valor;
        int bytes;
        ErrorDIB error;
    } casos[] = {
        {"header size 14", 0, 14, 4, ErrorDIB::capcalera},
        {"header size 11", 0, 11, 4, ErrorDIB::capcalera},
        {"header beyond the block", 0, 4000, 4, ErrorDIB::curt},
        {"16 bits", 14, 16, 2, ErrorDIB::no_admes},
        {"compressed", 16, 2, 4, ErrorDIB::no_admes},
        {"300 colours", 32, 300, 4, ErrorDIB::no_admes},
        {"colour table beyond the block", 32, 200, 4, ErrorDIB::curt},
        {"rows beyond the block", 8, 30000, 4, ErrorDIB::curt},
        {"too wide", 4, 40000, 4, ErrorDIB::dimensions},
        {"no rows", 8, 0, 4, ErrorDIB::dimensions},
        {"a row short", 0, 40, 4, ErrorDIB::curt},
    };
    for (const auto& c : casos) {
        // A fresh copy for each case, so that one false field never hides another.
        std::vector<uint8_t> bloc = Bloc(bo_fitxer);
        posa(bloc, c.posicio, c.valor, c.bytes);
        // This case writes 40 over the 40 already there, so the header stays true and only the
        // block changes, to 115 bytes of the 116 needed.
        if (std::string(c.nom) == "a row short")
            bloc.pop_back();
        bloc.shrink_to_fit();  // the sanitizer sees any read past the end
        EXPECT_EQ(DescriuDIB(bloc, d), c.error) << c.nom;
    }
    EXPECT_EQ(DescriuDIB(std::span<const uint8_t>(), d), ErrorDIB::curt);
}

TEST_F(ProvaDIB, PaintedPicturesMatchNetpbm)
{
    REQUEREIX_EINA("bmptopnm");
    REQUEREIX_EINA("ppmtoppm");
    REQUEREIX_EINA("identify");
    // The options start with header size, width, height and bits per pixel. Several widths force
    // row padding: 13 pixels at 1 bit fill 2 bytes of 4, and 5 pixels at 24 bits fill 15 of 16.
    // Each pixel function must stay inside its colour table; in the old-header case the largest
    // index is 5 * 40 + 2 = 202, below 256.
    struct Cas {
        const char* nom;
        OpcionsBMP o;
        std::function<uint32_t(int, int)> pixel;
    } casos[] = {
        {"1 bit",
         {40, 13, 5, 1, {{0, 0, 0}, {250, 240, 10}}},
         [](int x, int y) { return static_cast<uint32_t>((x + y) % 2); }},
        {"4 bits", {40, 7, 4, 4, TaulaColors(16)}, Ratlles},
        {"8 bits, 20 colours used",
         {40, 9, 6, 8, TaulaColors(20), 20},
         [](int x, int y) { return static_cast<uint32_t>((x * y) % 20); }},
        {"8 bits, old header",
         {12, 6, 3, 8, TaulaColors(256)},
         [](int x, int y) { return static_cast<uint32_t>(x * 40 + y); }},
        {"24 bits",
         {40, 5, 4, 24, {}},
         [](int x, int y) { return static_cast<uint32_t>(x * 0x330000 + y * 0x004400 + 0x17); }},
    };
    for (const Cas& c : casos) {
        const std::string fitxer = FesBMP(c.o, c.pixel);
        EscriuFitxer("cas.bmp", fitxer);
        const std::string cami = (Arrel() / "cas.bmp").string();
        const std::optional<std::string> mida = Executa({"identify", "-format", "%w %h", cami});
        ASSERT_TRUE(mida) << c.nom;
        // Checks the generated file with an outside reader first, so a mismatch further down
        // points at the painting rather than at the test's own bitmap.
        EXPECT_EQ(*mida, std::to_string(c.o.amplada) + " " + std::to_string(c.o.alcada)) << c.nom;
        const std::optional<std::string> esperat = PPMDeBmptopnm(cami);
        ASSERT_TRUE(esperat) << c.nom;

        ReiniciaIU();
        // Assigning the whole structure also puts x and y back to 0 and files to -1, so a row
        // count from the previous case cannot pass for this one.
        pintura = {Bloc(fitxer)};
        const std::string ppm = PintaIDona(Arrel(), c.o.amplada, c.o.alcada);
        EXPECT_EQ(pintura.files, c.o.alcada) << c.nom;
        EXPECT_EQ(ppm, *esperat) << c.nom;
    }
}

TEST_F(ProvaDIB, PaintingIsClippedToTheWindowAndStaysInsideTheBlock)
{
    OpcionsBMP o;
    o.amplada = 4;
    o.alcada = 4;
    o.bits = 24;
    // The 4 by 4 picture covers columns 2 to 5 and rows -2 to 1. A 3 by 3 window holds columns and
    // rows 0 to 2, so only column 2 of rows 0 and 1 takes the colour.
    pintura = {Bloc(FesBMP(o, [](int, int) { return 0x102030u; })), 2, -2};
    const std::string ppm = PintaIDona(Arrel(), 3, 3);
    const std::string cap = "P6\n3 3\n255\n";
    // Nine pixels of 3 bytes follow the header; PPM rows have no padding.
    ASSERT_EQ(ppm.size(), cap.size() + 27);
    // Only the two columns and the two rows that the window holds were painted.
    std::string esperat = cap;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            esperat += x >= 2 && y < 2 ? std::string("\x10\x20\x30", 3) : std::string("\xFF\xFF\xFF", 3);
    EXPECT_EQ(ppm, esperat);

    // Bits that do not lie where the header puts them are not drawn.
    ClasseFinestra classe;
    classe.nom = "fora";
    classe.procediment = ProcedimentPerDefecte;
    RegistraClasseFinestra(classe);
    Finestra f = CreaFinestra("fora", "", 0, 0, 0, 4, 4, nullptr, 0);
    ContextPintura* c = ComencaPintura(f);
    const std::vector<uint8_t>& bloc = pintura.bloc;
    // A pointer to the header, or to the block's last byte, draws 0 rows. At 24 bits there is no
    // colour table, so only offset 40 is right and gives all 4 rows.
    EXPECT_EQ(DibuixaDIB(c, 0, 0, 4, 4, bloc, bloc.data()), 0);
    EXPECT_EQ(DibuixaDIB(c, 0, 0, 4, 4, bloc, bloc.data() + bloc.size() - 1), 0);
    EXPECT_EQ(DibuixaDIB(c, 0, 0, 4, 4, bloc, bloc.data() + 40), 4);
    AcabaPintura(f, c);
}

TEST_F(ProvaDIB, PalettesAreSelectedAndRealised)
{
    PaletaLogica logica;
    EXPECT_EQ(CreaPaleta(logica), nullptr);  // no entries
    // One field changes at a time: 257 entries are refused, then 16 entries with version 0x200,
    // and only 16 with 0x300 give a palette.
    logica.nombre_entrades = 257;
    EXPECT_EQ(CreaPaleta(logica), nullptr);
    logica.nombre_entrades = 16;
    logica.versio = 0x200;
    EXPECT_EQ(CreaPaleta(logica), nullptr);
    logica.versio = 0x300;
    Paleta p = CreaPaleta(logica);
    ASSERT_NE(p, nullptr);

    ClasseFinestra classe;
    classe.nom = "paleta";
    classe.procediment = ProcedimentPerDefecte;
    RegistraClasseFinestra(classe);
    Finestra f = CreaFinestra("paleta", "", 0, 0, 0, 2, 2, nullptr, 0);
    ContextPintura* c = ComencaPintura(f);
    EXPECT_EQ(RealitzaPaleta(c), 0u);
    // Selecting returns the palette that was in place before, which for a new context is the
    // default one. Realising then reports the 16 entries of p, against 0 for the default.
    EXPECT_EQ(SeleccionaPaleta(c, p, false), DonaPaletaPerDefecte());
    EXPECT_EQ(RealitzaPaleta(c), 16u);
    EXPECT_EQ(PosaModeEstirament(c, COLORONCOLOR), BLACKONWHITE);
    // An unknown mode returns 0, whereas a valid one returns the mode it replaces.
    EXPECT_EQ(PosaModeEstirament(c, 9), 0);
    // Putting the default back releases p from the context before p is deleted.
    EXPECT_EQ(SeleccionaPaleta(c, DonaPaletaPerDefecte(), false), p);
    EXPECT_TRUE(EsborraPaleta(p));
    // A deleted handle must be recognised as such: deleting it again fails, and selecting it below
    // returns null. The default palette cannot be deleted at all.
    EXPECT_FALSE(EsborraPaleta(p));
    EXPECT_FALSE(EsborraPaleta(DonaPaletaPerDefecte()));
    EXPECT_EQ(SeleccionaPaleta(c, p, false), nullptr);  // a deleted palette
    AcabaPintura(f, c);
}

}  // namespace

// A painting is always a new file at its own name: one an earlier run left
// is replaced, and a link put at the name is replaced too, never written
// through.
TEST_F(ProvaDIB, APaintingIsNeverWrittenThroughALink)
{
    const std::vector<uint8_t> rgb(2 * 1 * 3, 0x7f);
    const std::filesystem::path desti = Arrel() / "desti.txt";
    {
        std::ofstream f(desti);
        f << "abans";
    }
    // This local path hides the global pintura within the test.
    const std::filesystem::path pintura = Arrel() / "t.pintura1.ppm";
    std::filesystem::create_symlink(desti, pintura);
    const int carpeta = open(Arrel().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(carpeta, 0);
    // The file is named relative to the open folder descriptor, so only the bare file name is
    // passed.
    ASSERT_EQ(EscriuPPM(carpeta, pintura.filename().string(), 2, 1, rgb), 0);
    // The link's target keeps its text and the name now holds a regular file, so the link itself
    // was replaced.
    EXPECT_EQ(LlegeixFitxer(desti), "abans");
    EXPECT_FALSE(std::filesystem::is_symlink(pintura));
    const std::string esperat = std::string("P6\n2 1\n255\n") + std::string(6, '\x7f');
    EXPECT_EQ(LlegeixFitxer(pintura), esperat);
    // Again at the same name, as a later run with the same transcript paints.
    ASSERT_EQ(EscriuPPM(carpeta, pintura.filename().string(), 2, 1, rgb), 0);
    EXPECT_EQ(LlegeixFitxer(pintura), esperat);
    close(carpeta);
}
