// PNG files by rows: every colour type and depth read as R, G, B, 255 as
// netpbm reads the colours, interlaced twins equal, pHYs resolution, written
// files checked by pngcheck and read back, and the refusals.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/fitxers.h"
#include "general/stb.h"
#include "imatges/codec_prova.h"
#include "imatges/imatges_fetes.h"
#include "imatges/memoria_limitada.h"
#include "imatges/png_vx.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"

namespace {

// Drives the PNG row reader and writer and compares the results with what external tools make of
// the same images. LlegeixPNG turns a file into an RGB image, or into nothing when it is refused;
// EscriuPNG goes the other way, and both work on rows of four bytes a pixel. A reader goes through
// open, header, row buffer, rows, release and close, and is abandoned instead of closed after a
// failure. Messages are kept in memory, so the tests can compare their exact text. The last test
// runs the same reader under a memory limit on files built byte by byte.
class ProvaPNG : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        ProvaUnitatC::SetUp();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        // The expected messages below are written out in English, so the language has to be fixed
        // before a test compares them.
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        UsaDefecte();
        UsaTranscripcio();
    }

    // Every row, with the filler byte checked and dropped: an RGB image.
    std::optional<Imatge> LlegeixPNG(const std::string& relatiu)
    {
        std::FILE* f = ObreFitxer(C(relatiu), "rb");
        if (!f)
            return std::nullopt;
        LectorFilesPNG* l = ObreLectorFilesPNG(f, C(relatiu));
        // No reader exists yet to look after the stream, so it is closed here.
        if (!l) {
            std::fclose(f);
            return std::nullopt;
        }
        if (LlegeixCapcaleraPNG(l) != 0) {
            AbandonaLectorFilesPNG(l);
            return std::nullopt;
        }
        // The reader delivers four bytes a pixel whatever the file holds: a grey image 23 pixels
        // wide still gives rows of 92 bytes.
        EXPECT_EQ(l->MidaFila, static_cast<size_t>(l->Amplada) * 4);
        Imatge im = CreaImatge(static_cast<int>(l->Amplada), static_cast<int>(l->Alcada), 3);
        png_bytep fila = ReservaFilaPNG(l);
        for (int y = 0; y < im.alcada; ++y) {
            // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not
            // compile in a function that returns an image.
            EXPECT_EQ(LlegeixFilaPNG(l, fila), 0);
            for (int x = 0; x < im.amplada; ++x) {
                // Pixel x starts at byte 4x of the reader's row and at byte 3x of the image, so
                // pixel 2 goes from bytes 8-10 to bytes 6-8.
                for (int k = 0; k < 3; ++k)
                    im.Fila(y)[3 * x + k] = fila[4 * x + k];
                EXPECT_EQ(fila[4 * x + 3], 255);
            }
        }
        // One read beyond the last row must return 1, which tells the end of the image from a row
        // delivered with 0.
        EXPECT_EQ(LlegeixFilaPNG(l, fila), 1);
        // The buffer is released through the reader that reserved it, so this comes before the
        // reader is closed.
        AlliberaFilaPNG(l, fila);
        EXPECT_EQ(TancaLectorFilesPNG(l), 0);
        std::fclose(f);
        return im;
    }

    int EscriuPNG(const std::string& relatiu, const Imatge& rgb)
    {
        // Stays -1 when the writer cannot be opened or the callback is never run, so neither case
        // can pass for a written file.
        int codi = -1;
        ReemplacaFitxer(C(relatiu), [&](std::FILE* f) {
            EscriptorFilesPNG* e = ObreEscriptorFilesPNG(f);
            if (!e)
                return false;
            int r = EscriuCapcaleraPNG(e, static_cast<uint32_t>(rgb.amplada), static_cast<uint32_t>(rgb.alcada));
            std::vector<uint8_t> fila(static_cast<size_t>(rgb.amplada) * 4);
            // The first row that fails stops the loop, but the writer is still closed below.
            for (int y = 0; y < rgb.alcada && r == 0; ++y) {
                for (int x = 0; x < rgb.amplada; ++x) {
                    for (int k = 0; k < 3; ++k)
                        fila[4 * x + k] = rgb.Fila(y)[3 * x + k];
                    fila[4 * x + 3] = 255;
                }
                r |= EscriuFilaPNG(e, fila.data());
            }
            // The closing code is joined to that of the rows, so a failure in either leaves a
            // value other than 0 and makes the callback return false.
            codi = TancaEscriptorFilesPNG(e) | r;
            return codi == 0;
        });
        return codi;
    }
};

// Brings a grey image to the three components that LlegeixPNG gives, so the two can be compared
// with ==. Grey sample i is repeated at 3i, 3i + 1 and 3i + 2; an image that is not RGB must have
// one sample a pixel.
Imatge ARGB(const Imatge& im)
{
    if (im.components == 3)
        return im;
    Imatge rgb = CreaImatge(im.amplada, im.alcada, 3);
    for (size_t i = 0; i < im.mostres.size(); ++i)
        for (int k = 0; k < 3; ++k)
            rgb.mostres[3 * i + k] = im.mostres[i];
    return rgb;
}

// Each case has a tool write the PNG, takes the expected colours from a second tool, and compares
// them with the rows of the reader under test.
TEST_F(ProvaPNG, TipusIProfunditats)
{
    REQUEREIX_EINA("convert");
    REQUEREIX_EINA("pnmtopng");
    REQUEREIX_EINA("pngtopnm");
    const Imatge rgb = ImatgeProva(23, 11, 3, 4);
    const Imatge gris = ImatgeProva(23, 11, 1, 5);
    Escriu("rgb.ppm", EscriuPNM(rgb));
    Escriu("gris.pgm", EscriuPNM(gris));
    const std::string ppm = L("rgb.ppm").string(), pgm = L("gris.pgm").string();
    Imatge paleta = AplicaPaleta(ImatgeIndexada(23, 11, 12, 6), [] {
        std::vector<uint8_t> p;
        // Entry i is (20i, 200 - 10i, 77), so the last one, 11, is (220, 90, 77) and nothing
        // overflows a byte. Entry 0 is (0, 200, 77), which in hexadecimal is the 00/c8/4d made
        // transparent in the paleta_trns case.
        for (int i = 0; i < 12; ++i)
            p.insert(p.end(), {static_cast<uint8_t>(i * 20), static_cast<uint8_t>(200 - i * 10), 77});
        return p;
    }());
    Escriu("paleta.ppm", EscriuPNM(paleta));
    const std::string pal = L("paleta.ppm").string();
    struct Cas {
        const char* nom;
        std::vector<std::string> ordre;  // the PNG on stdout
    };
    // The cases cover grey, palette and RGB, with and without transparency, at depths from 1 to 16
    // bits. The prefixes PNG8, PNG48 and PNG64 make convert write that kind of file instead of
    // choosing one from the colours.
    const std::vector<Cas> casos = {
        {"rgb8", {"pnmtopng", ppm}},
        {"rgb8_entrellacat", {"pnmtopng", "-interlace", ppm}},
        {"gris8", {"pnmtopng", pgm}},
        {"gris1", {"convert", pgm, "-threshold", "50%", "-depth", "1", "-type", "Bilevel", "png:-"}},
        {"gris4", {"convert", pgm, "-depth", "4", "PNG8:-"}},
        {"paleta", {"pnmtopng", pal}},
        {"paleta_trns", {"pnmtopng", "-transparent", "=rgb:00/c8/4d", pal}},
        {"rgba16", {"convert", ppm, "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "-depth", "16",
                    "PNG64:-"}},
        {"rgb16", {"convert", ppm, "-depth", "16", "PNG48:-"}},
        {"grisa", {"convert", pgm, "-alpha", "set", "-channel", "A", "-evaluate", "set", "30%", "png:-"}},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        const std::optional<std::string> png = Executa(cas.ordre);
        ASSERT_TRUE(png);
        const std::string nom = std::string(cas.nom) + ".png";
        Escriu(nom, *png);
        // netpbm's view of the colours, alpha left aside.
        const std::optional<std::string> pnm = Executa({"pngtopnm", "-mix", "-background", "black", L(nom).string()});
        std::optional<std::string> sense_alfa = Executa({"pngtopnm", L(nom).string()});
        ASSERT_TRUE(pnm && sense_alfa);
        std::optional<Imatge> esperada = LlegeixPNM(*sense_alfa);
        if (!esperada) {
            // A bilevel or 4-bit grey file comes out as PBM or a small maxval.
            sense_alfa = Executa({"convert", L(nom).string(), "-alpha", "off", "-depth", "8", "ppm:-"});
            ASSERT_TRUE(sense_alfa);
            esperada = LlegeixPNM(*sense_alfa);
        }
        ASSERT_TRUE(esperada);
        const std::optional<Imatge> llegida = LlegeixPNG(nom);
        ASSERT_TRUE(llegida);
        // Transparency must not alter the colours: the half transparent rgba16 case still has to
        // give its plain RGB values.
        EXPECT_EQ(*llegida, ARGB(*esperada));
        int col = 0, fil = 0, comp = 0;
        EXPECT_EQ(DonaMidesIResolucioFitxerPNG(C(nom), &col, &fil, &comp, nullptr, nullptr), 0);
        EXPECT_EQ(col, 23);
        EXPECT_EQ(fil, 11);
        // The query answers 4 for grey and palette files too, in agreement with the four bytes a
        // pixel of the rows.
        EXPECT_EQ(comp, 4);
    }
    EXPECT_EQ(*LlegeixPNG("rgb8_entrellacat.png"), *LlegeixPNG("rgb8.png"));
    // Reading valid files must not have raised a message.
    EXPECT_EQ(Quadres(), 0);
}

// The pHYs chunk holds dots per metre and the query gives dots per inch, hence the factor 0.0254:
// 2835 dots a metre are 72.009 dots an inch. With unit 0 the chunk only states a pixel shape, so
// the result is 0, the same as when there is no chunk.
TEST_F(ProvaPNG, Resolucio)
{
    REQUEREIX_EINA("pnmtopng");
    Escriu("g.pgm", EscriuPNM(ImatgeProva(4, 3, 1)));
    struct Cas {
        std::vector<std::string> opcions;
        double x, y;
    };
    for (const Cas& cas : std::vector<Cas>{{{"-size", "2835 5669 1"}, 2835 * 0.0254, 5669 * 0.0254},
                                           {{"-size", "2835 5669 0"}, 0.0, 0.0},
                                           {{}, 0.0, 0.0}}) {
        std::vector<std::string> ordre = {"pnmtopng"};
        ordre.insert(ordre.end(), cas.opcions.begin(), cas.opcions.end());
        ordre.push_back(L("g.pgm").string());
        const std::optional<std::string> png = Executa(ordre);
        ASSERT_TRUE(png);
        Escriu("r.png", *png);
        // Starting at -1 shows that a result of 0 was really written by the query and not left
        // over.
        double x = -1, y = -1;
        // Null pointers stand for the values the caller does not want.
        EXPECT_EQ(DonaMidesIResolucioFitxerPNG(C("r.png"), nullptr, nullptr, nullptr, &x, &y), 0);
        EXPECT_DOUBLE_EQ(x, cas.x);
        EXPECT_DOUBLE_EQ(y, cas.y);
    }
}

// The written file is judged three ways: its structure by pngcheck, its colours by pngtopnm, and
// its round trip through the reader.
TEST_F(ProvaPNG, EscritIComprovat)
{
    REQUEREIX_EINA("pngcheck");
    REQUEREIX_EINA("pngtopnm");
    const Imatge rgb = ImatgeProva(31, 27, 3, 9);
    ASSERT_EQ(EscriuPNG("s.png", rgb), 0);
    const std::optional<std::string> informe = Executa({"pngcheck", "-v", "-t", L("s.png").string()});
    ASSERT_TRUE(informe);
    // The writer stores the fourth byte of each pixel as alpha, which is why an RGB image is
    // reported as 32-bit.
    EXPECT_NE(informe->find("31 x 27 image, 32-bit RGB+alpha, non-interlaced"), std::string::npos) << *informe;
    EXPECT_NE(informe->find("chunk tEXt"), std::string::npos) << *informe;
    EXPECT_NE(informe->find("keyword: Software"), std::string::npos) << *informe;
    EXPECT_NE(informe->find("Orvalis"), std::string::npos) << *informe;
    // The Software text has to be stored uncompressed, as tEXt.
    EXPECT_EQ(informe->find("zTXt"), std::string::npos);
    // Without options pngtopnm leaves the alpha out, so the result can be compared with the RGB
    // original directly.
    EXPECT_EQ(*LlegeixPNM(*Executa({"pngtopnm", L("s.png").string()})), rgb);
    EXPECT_EQ(*LlegeixPNG("s.png"), rgb);
}

TEST_F(ProvaPNG, Refusats)
{
    Escriu("buit.png", "");
    Escriu("text.png", "this is a text file, not a PNG");
    EXPECT_FALSE(LlegeixPNG("buit.png"));
    EXPECT_FALSE(LlegeixPNG("text.png"));
    // Nothing has written cap.png, so this query meets a file that cannot be opened.
    EXPECT_EQ(DonaMidesIResolucioFitxerPNG(C("cap.png"), nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    // The messages are compared as a list, so their number and order matter as well: one for each
    // of the three calls above.
    EXPECT_EQ(TextsQuadres(),
              (std::vector<std::string>{"C:\\buit.png is not a PNG image: it does not begin with the PNG signature.",
                                        "C:\\text.png is not a PNG image: it does not begin with the PNG signature.",
                                        "Cannot open C:\\cap.png file."}));
    // A broken stream after a good header: the library's error comes back
    // as a failure, never as an end of the program.
    REQUEREIX_EINA("pnmtopng");
    Escriu("g.ppm", EscriuPNM(ImatgeProva(64, 64, 3)));
    const std::optional<std::string> png = Executa({"pnmtopng", L("g.ppm").string()});
    ASSERT_TRUE(png);
    // Half the file keeps the signature and the header, which come first, and loses the end of the
    // compressed rows.
    Escriu("tallat.png", png->substr(0, png->size() / 2));
    std::FILE* f = ObreFitxer(C("tallat.png"), "rb");
    LectorFilesPNG* l = ObreLectorFilesPNG(f);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(LlegeixCapcaleraPNG(l), 0);
    png_bytep fila = ReservaFilaPNG(l);
    int fallades = 0;
    // One call for each of the 64 declared rows, so the 1 returned after the last row is not
    // counted. Rows before the cut may still come out well, hence only more than zero failures are
    // required.
    for (int y = 0; y < 64; ++y)
        fallades += LlegeixFilaPNG(l, fila);
    EXPECT_GT(fallades, 0);
    AlliberaFilaPNG(l, fila);
    AbandonaLectorFilesPNG(l);
}


// Crafted headers that ask the library for far more than the file can hold
// are refused with the file's name, quickly and within a small memory limit,
// by the reader and by the queries.
TEST_F(ProvaPNG, CapcaleresQueDemanenMassaMemoriaRefusades)
{
    struct Cas {
        const char* nom;
        std::string bytes;
        bool capcalera_refusada;  // by the queries too, which read only the header
    };
    // The first two files are 50 bytes: 8 of signature, 25 of IHDR chunk and the 17 kept by
    // substr, which are the length, the type, the word Software and one byte more. The last
    // argument of Fragment replaces the true length with the declared one.
    const std::vector<Cas> casos = {
        // 50 bytes: a text chunk whose length says 2 GB, and one that says
        // 400 MB, within the limit, which only the memory used tells.
        {"text_llarg.png", IHDR(1, 1, 8, 2, 0) + Fragment("tEXt", "Software", 0x7FFFFFF0).substr(0, 17), true},
        {"text_400.png", IHDR(1, 1, 8, 2, 0) + Fragment("tEXt", "Software", 400u << 20).substr(0, 17), true},
        // A compressed text chunk that says 16 MB.
        {"ztxt_llarg.png", IHDR(1, 1, 8, 2, 0) + Fragment("zTXt", std::string(64, 'x'), 16u << 20), true},
        // Rows of 2^31 - 1 pixels.
        {"ample.png", IHDR(0x7FFFFFFF, 1, 8, 6, 0) + Fragment("IEND", ""), true},
        // An interlaced 16-bit image of 3 million by 3 million pixels, read whole.
        {"entrellacat.png", IHDR(3000000, 3000000, 16, 6, 1) + Fragment("IDAT", "x") + Fragment("IEND", ""),
         false},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        Escriu(cas.nom, cas.bytes);
        // Chunks longer than the file end it before their data; a header
        // past the limits is refused with the library's reasons; only the
        // interlaced image asks for the memory itself.
        const std::string nom = cas.nom;
        // The text expected from the reader. The queries must give it too, except for the
        // interlaced file, whose header is acceptable in itself.
        const std::string esperat =
            nom.starts_with("text") || nom.starts_with("ztxt")
                ? "The PNG image " + C(cas.nom) + " ends before the data it declares: the file is cut short or damaged.\n"
            : nom == "ample.png"
                ? "The PNG image " + C(cas.nom) +
                      " is damaged or too large to be read: Image width exceeds user limit in IHDR; Invalid IHDR data\n"
                : "The image " + C(cas.nom) +
                      " is damaged or too large to be read: it asks for more memory than the file can hold.\n";
        // The outcome comes back as a single string: a successful read would put "llegit" before
        // the messages and so fail the comparison.
        const ResultatLimitat lector = ExecutaAmbMemoriaLimitada([&] {
            const bool llegit = LlegeixPNG(cas.nom).has_value();
            return std::string(llegit ? "llegit\n" : "") + UneixTextos(TextsQuadres());
        });
        EXPECT_TRUE(lector.acabat);
        EXPECT_EQ(lector.text, esperat);
        EXPECT_LT(lector.segons, 5.0);
        // The growth is in kilobytes, so the limit is 64 MB, far below the 400 MB that one of the
        // chunks declares.
        EXPECT_LT(lector.creixement_kb, 64 * 1024);
        const ResultatLimitat consulta = ExecutaAmbMemoriaLimitada([&] {
            const int r = DonaMidesIResolucioFitxerPNG(C(cas.nom), nullptr, nullptr, nullptr, nullptr, nullptr);
            return std::to_string(r) + "\n" + UneixTextos(TextsQuadres());
        });
        EXPECT_TRUE(consulta.acabat);
        EXPECT_LT(consulta.segons, 5.0);
        EXPECT_LT(consulta.creixement_kb, 64 * 1024);
        // A refused header gives code 1 and the reader's message. The interlaced file gives 0 and
        // no message, since the query does not reach the rows that would need the memory.
        EXPECT_EQ(consulta.text, cas.capcalera_refusada ? "1\n" + esperat : "0\n");
    }
}

}  // namespace
