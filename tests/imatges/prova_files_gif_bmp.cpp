// GIF and BMP files by rows, and palettes: written files read by netpbm and
// giflib, outside files read as they read them, sizes, remapping onto a
// target palette, palette comparison and the reserved colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/fitxers.h"
#include "general/stb.h"
#include "imatges/codec_prova.h"
#include "imatges/jpeg_vx.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"

namespace {

// Sends generated images through the GIF and BMP row writers and readers and compares the results
// with netpbm and ImageMagick, then checks palette remapping, comparison and reserved colours. The
// fixture's helpers open a codec, pass one row at a time through a PlansFila that points into the
// caller's buffers, and close it; a GIF row is one plane of indices, a BMP row three planes of
// samples. Writing happens inside a ReemplacaFitxer callback that returns whether it succeeded.
// Palettes travel as RGB triplets and are split into planes by Plans3 where the codec wants them.
std::vector<uint8_t> PaletaProva(int n)
{
    std::vector<uint8_t> p;
    for (int i = 0; i < n; ++i) {
        // The casts wrap modulo 256. As 37 is odd, the first channel takes a different value for
        // each i below 256, so no two entries are equal even in the largest palette.
        p.push_back(static_cast<uint8_t>(i * 37 + 11));
        p.push_back(static_cast<uint8_t>(255 - i * 5));
        p.push_back(static_cast<uint8_t>(i * 91 + 3));
    }
    return p;
}

// Planes of a palette given as triplets.
struct Plans3 {
    std::vector<uint8_t> c[3];
    explicit Plans3(const std::vector<uint8_t>& triplets)
    {
        // An incomplete triplet at the end is dropped.
        for (size_t i = 0; i + 2 < triplets.size(); i += 3)
            for (int k = 0; k < 3; ++k)
                c[k].push_back(triplets[i + k]);
    }
    // The result points into the vectors of this object, so the object must outlive its use and
    // the vectors must not grow meanwhile.
    PaletaRGB Paleta() { return PaletaRGB{{c[0].data(), c[1].data(), c[2].data()}}; }
};

class ProvaFilesGIFBMP : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        ProvaUnitatC::SetUp();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        UsaDefecte();
        UsaTranscripcio();
    }

    int EscriuGIF(const std::string& relatiu, const Imatge& index, const std::vector<uint8_t>& paleta,
                  int transparent, uint8_t index_transparent)
    {
        Plans3 p(paleta);
        // Stays -1 when the writer does not open, so the caller can tell that from a write that
        // ended with 0.
        int codi = -1;
        ReemplacaFitxer(C(relatiu), [&](std::FILE* f) {
            EscriptorFilesGIF* e =
                ObreEscriptorFilesGIF(f, C(relatiu), p.Paleta(), static_cast<int>(paleta.size() / 3), transparent,
                                      index_transparent, static_cast<unsigned>(index.amplada),
                                      static_cast<unsigned>(index.alcada));
            if (!e)
                return false;
            int r = 0;
            for (int y = 0; y < index.alcada; ++y) {
                PlansFila plans;
                // The plane pointers are not const because the readers fill rows through the same
                // struct.
                plans.Pla[0] = const_cast<uint8_t*>(index.Fila(y));
                r |= EscriuFilaGIF(e, plans);
            }
            // The writer is closed even after a failed row, and an error from either step makes
            // the code non-zero, which turns the callback's answer to false.
            codi = TancaEscriptorFilesGIF(e) | r;
            return codi == 0;
        });
        return codi;
    }

    // Splits the interleaved samples into three one-row planes and returns codes in the same way
    // as EscriuGIF.
    int EscriuBMP(const std::string& relatiu, const Imatge& rgb)
    {
        int codi = -1;
        ReemplacaFitxer(C(relatiu), [&](std::FILE* f) {
            EscriptorFilesBMP* e = ObreEscriptorFilesBMP(f, C(relatiu), static_cast<unsigned>(rgb.amplada),
                                                         static_cast<unsigned>(rgb.alcada));
            if (!e)
                return false;
            std::vector<uint8_t> p[3];
            for (auto& v : p)
                v.resize(static_cast<size_t>(rgb.amplada));
            PlansFila plans;
            // The pointers are set once, after the vectors have their final size; the row loop
            // then only refills the same memory.
            for (int k = 0; k < 3; ++k)
                plans.Pla[k] = p[k].data();
            int r = 0;
            for (int y = 0; y < rgb.alcada; ++y) {
                for (int x = 0; x < rgb.amplada; ++x)
                    for (int k = 0; k < 3; ++k)
                        p[k][static_cast<size_t>(x)] = rgb.Fila(y)[3 * x + k];
                r |= EscriuFilaBMP(e, plans);
            }
            codi = TancaEscriptorFilesBMP(e) | r;
            return codi == 0;
        });
        return codi;
    }

    // What LlegeixGIF collects: indices, the palette as triplets with as many entries as the
    // reader reports, and the transparent index, which stays -1 unless the file has one.
    struct GIFLlegit {
        Imatge index;
        std::vector<uint8_t> paleta;
        int transparent = 0;
        int index_transparent = -1;
    };

    // Every row through the GIF reader, remapped when a target is given.
    std::optional<GIFLlegit> LlegeixGIF(const std::string& relatiu, const std::vector<uint8_t>* desti = nullptr,
                                        int transparent_desti = 0, uint8_t index_desti = 0)
    {
        std::FILE* f = ObreFitxer(C(relatiu), "rb");
        if (!f)
            return std::nullopt;
        LectorFilesGIF* l = ObreLectorFilesGIF(f, C(relatiu));
        if (!l) {
            // The file was opened here, so it is closed here on failure too.
            std::fclose(f);
            return std::nullopt;
        }
        GIFLlegit r;
        if (desti) {
            Plans3 p(*desti);
            // The target is set before the first row is read, so the indices collected below refer
            // to desti and not to the file's own palette.
            EXPECT_EQ(AjustaPaletaAPaleta(l, p.Paleta(), static_cast<int>(desti->size() / 3), transparent_desti,
                                          index_desti),
                      0);
        }
        r.index = CreaImatge(static_cast<int>(l->Objecte.image_width), static_cast<int>(l->Objecte.image_height), 1);
        for (int y = 0; y < r.index.alcada; ++y) {
            PlansFila plans;
            plans.Pla[0] = r.index.Fila(y);
            EXPECT_EQ(LlegeixFilaGIF(l, plans), 0);
        }
        // One read past the last row must return 1. It gets a spare buffer because r.index has no
        // row left to receive it.
        std::vector<uint8_t> sobra(static_cast<size_t>(r.index.amplada));
        PlansFila plans;
        plans.Pla[0] = sobra.data();
        EXPECT_EQ(LlegeixFilaGIF(l, plans), 1);
        for (int i = 0; l->Paleta && i < l->NombreColors; ++i)
            for (int k = 0; k < 3; ++k)
                r.paleta.push_back(l->Paleta->Canal[k][i]);
        r.transparent = l->TeTransparent;
        if (l->TeTransparent)
            r.index_transparent = l->IndexTransparent;
        // The reader goes before the file it reads from.
        TancaLectorFilesGIF(l);
        std::fclose(f);
        return r;
    }

    // Joins the three planes back into interleaved samples, the reverse of EscriuBMP, and also
    // checks that a read past the last row returns 1.
    std::optional<Imatge> LlegeixBMP(const std::string& relatiu)
    {
        std::FILE* f = ObreFitxer(C(relatiu), "rb");
        if (!f)
            return std::nullopt;
        LectorFilesBMP* l = ObreLectorFilesBMP(f, C(relatiu));
        if (!l) {
            std::fclose(f);
            return std::nullopt;
        }
        Imatge im = CreaImatge(static_cast<int>(l->Objecte.image_width), static_cast<int>(l->Objecte.image_height), 3);
        std::vector<uint8_t> p[3];
        for (auto& v : p)
            v.resize(static_cast<size_t>(im.amplada));
        PlansFila plans;
        for (int k = 0; k < 3; ++k)
            plans.Pla[k] = p[k].data();
        for (int y = 0; y < im.alcada; ++y) {
            EXPECT_EQ(LlegeixFilaBMP(l, plans), 0);
            for (int x = 0; x < im.amplada; ++x)
                for (int k = 0; k < 3; ++k)
                    im.Fila(y)[3 * x + k] = p[k][static_cast<size_t>(x)];
        }
        EXPECT_EQ(LlegeixFilaBMP(l, plans), 1);
        TancaLectorFilesBMP(l);
        std::fclose(f);
        return im;
    }
};

// Reads the tool's standard output as a PNM image; empty when the command fails.
std::optional<Imatge> AmbEina(const std::vector<std::string>& ordre)
{
    const std::optional<std::string> s = Executa(ordre);
    if (!s)
        return std::nullopt;
    return LlegeixPNM(*s);
}

TEST_F(ProvaFilesGIFBMP, GIFEscritILlegit)
{
    REQUEREIX_EINA("giftopnm");
    REQUEREIX_EINA("giftext");
    // 2 is the smallest GIF colour table, 256 the largest, and 5 is not a power of two, so its
    // table has to be padded to 8 entries.
    for (const int colors : {2, 5, 256}) {
        SCOPED_TRACE(colors);
        const std::vector<uint8_t> paleta = PaletaProva(colors);
        const Imatge index = ImatgeIndexada(33, 19, colors, static_cast<unsigned>(colors));
        for (const int transparent : {0, 1}) {
            ASSERT_EQ(EscriuGIF("s.gif", index, paleta, transparent, 1), 0);
            const std::optional<Imatge> eina = AmbEina({"giftopnm", L("s.gif").string()});
            ASSERT_TRUE(eina);
            EXPECT_EQ(*eina, AplicaPaleta(index, paleta));
            ASSERT_TRUE(Executa({"giftext", L("s.gif").string()}));
            // Transparency needs the graphic control extension of GIF89a; without it the older
            // signature is expected.
            EXPECT_EQ(Llegeix("s.gif").substr(0, 6), transparent ? "GIF89a" : "GIF87a");
            const std::optional<GIFLlegit> r = LlegeixGIF("s.gif");
            ASSERT_TRUE(r);
            EXPECT_EQ(r->index, index);
            std::vector<uint8_t> p = r->paleta;
            // The palette read back may include the padding of the table: for 5 colours, 8 entries
            // or 24 values are cut to the 15 written.
            p.resize(paleta.size());
            EXPECT_EQ(p, paleta);
            EXPECT_EQ(r->transparent, transparent);
            if (transparent) {
                EXPECT_EQ(r->index_transparent, 1);
            }
        }
    }
    int col = 0, fil = 0, comp = 0;
    // Starting at -1 shows that the 0.0 expected below was really stored. The file measured is the
    // last one the loop wrote.
    double rx = -1, ry = -1;
    EXPECT_EQ(DonaMidesIResolucioFitxerGIF(C("s.gif"), &col, &fil, &comp, &rx, &ry), 0);
    EXPECT_EQ(col, 33);
    EXPECT_EQ(fil, 19);
    EXPECT_EQ(comp, 1);
    EXPECT_EQ(rx, 0.0);
    EXPECT_EQ(ry, 0.0);
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaFilesGIFBMP, GIFDEinesExternes)
{
    REQUEREIX_EINA("convert");
    REQUEREIX_EINA("giftopnm");
    const std::vector<uint8_t> paleta = PaletaProva(20);
    const Imatge rgb = AplicaPaleta(ImatgeIndexada(40, 30, 20, 3), paleta);
    Escriu("f.ppm", EscriuPNM(rgb));
    // Interlaced files store their rows in four passes, yet the reader has to deliver them from
    // top to bottom.
    for (const std::vector<std::string>& opcions :
         {std::vector<std::string>{}, std::vector<std::string>{"-interlace", "GIF"}}) {
        std::vector<std::string> ordre = {"convert", L("f.ppm").string()};
        ordre.insert(ordre.end(), opcions.begin(), opcions.end());
        ordre.push_back(L("e.gif").string());
        ASSERT_TRUE(Executa(ordre));
        const std::optional<GIFLlegit> r = LlegeixGIF("e.gif");
        ASSERT_TRUE(r);
        // Colours are compared, not indices, because convert is free to order the palette its own
        // way.
        EXPECT_EQ(AplicaPaleta(r->index, r->paleta), *AmbEina({"giftopnm", L("e.gif").string()}));
    }
    // Not a GIF: the codec's error with the name, no reader.
    Escriu("no.gif", "PK\x03\x04 not a gif");
    EXPECT_FALSE(LlegeixGIF("no.gif"));
    EXPECT_EQ(DonaMidesFitxerGIF(C("no.gif"), nullptr, nullptr), 1);
    EXPECT_EQ(DonaMidesFitxerGIF(C("cap.gif"), nullptr, nullptr), 1);
    // The first text comes from the attempt to read no.gif, the second from asking its size; the
    // missing file gets a different message.
    EXPECT_EQ(TextsQuadres(), (std::vector<std::string>{"Not a GIF file (C:\\no.gif)\n", "Not a GIF file (C:\\no.gif)\n",
                                                        "Cannot open C:\\cap.gif file."}));
}

TEST_F(ProvaFilesGIFBMP, RemapaAPaleta)
{
    // Two colours onto a palette of 256: the nearest by absolute sums within
    // 30, else by squared distance.
    std::vector<uint8_t> desti;
    for (int i = 0; i < 256; ++i) {
        desti.push_back(static_cast<uint8_t>(i));
        desti.push_back(static_cast<uint8_t>(i < 128 ? 0 : 255));
        desti.push_back(static_cast<uint8_t>(255 - i));
    }
    // Colour 0 sits 10 from entries 90 to 100 (sum); colour 1 is far from all, and its
    // squared nearest differs from its summed nearest.
    const std::vector<uint8_t> paleta = {100, 0, 165, 2, 200, 200};
    const Imatge index = ImatgeIndexada(6, 2, 2);
    ASSERT_EQ(EscriuGIF("r.gif", index, paleta, 0, 0), 0);
    std::optional<GIFLlegit> r = LlegeixGIF("r.gif", &desti);
    ASSERT_TRUE(r);
    // Works out the expected entry independently of the codec. The strict comparison in the search
    // keeps the first of several equal distances.
    auto esperat = [&](int r0, int g0, int b0) {
        auto cerca = [&](bool quadrat) {
            long millor = -1;
            int j_millor = 0;
            for (int j = 0; j < 256; ++j) {
                const long dr = desti[3 * j] - r0, dg = desti[3 * j + 1] - g0, db = desti[3 * j + 2] - b0;
                const long d = quadrat ? dr * dr + dg * dg + db * db : labs(dr) + labs(dg) + labs(db);
                if (millor < 0 || d < millor) {
                    millor = d;
                    j_millor = j;
                }
            }
            return std::pair{j_millor, millor};
        };
        const auto [j, d] = cerca(false);
        // For 2, 200, 200 the smallest sum is 253, at entry 2, well over 30, so squares decide:
        // entry 128 gives 126² + 55² + 73² = 24230, while the best entry below 128 gives 41405.
        // The result is 128.
        return d <= 30 ? j : cerca(true).first;
    };
    const uint8_t a = static_cast<uint8_t>(esperat(100, 0, 165)), b = static_cast<uint8_t>(esperat(2, 200, 200));
    EXPECT_EQ(a, 90);  // entries 90 to 100 all lie 10 away: the first wins
    for (size_t i = 0; i < index.mostres.size(); ++i)
        EXPECT_EQ(r->index.mostres[i], index.mostres[i] == 0 ? a : b);

    // The transparent colour 5 onto a target transparent at 0: 5 gives 0 and
    // nothing else does, even a colour equal to the target's entry 0.
    std::vector<uint8_t> p8 = PaletaProva(8);
    std::vector<uint8_t> d8 = p8;
    p8[0] = d8[0];
    const Imatge idx8 = ImatgeIndexada(16, 4, 8, 9);
    ASSERT_EQ(EscriuGIF("t.gif", idx8, p8, 1, 5), 0);
    // Both palettes hold the same colours, so a plain nearest match would send index 0 to entry 0.
    // That entry is kept for transparency, and index 0 has to land elsewhere.
    r = LlegeixGIF("t.gif", &d8, 1, 0);
    ASSERT_TRUE(r);
    for (size_t i = 0; i < idx8.mostres.size(); ++i) {
        if (idx8.mostres[i] == 5)
            EXPECT_EQ(r->index.mostres[i], 0);
        else
            EXPECT_NE(r->index.mostres[i], 0);
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaFilesGIFBMP, ComparaPaletes)
{
    const std::vector<uint8_t> a = PaletaProva(10), b = PaletaProva(10), c = PaletaProva(9);
    EXPECT_EQ(ComparaPaletes(a.data(), 10, 0, 0, b.data(), 10, 0, 0), 0);
    // Both are transparent but at different indices, and the result is their difference, 3 - 7.
    EXPECT_EQ(ComparaPaletes(a.data(), 10, 1, 3, b.data(), 10, 1, 7), -4);
    EXPECT_EQ(ComparaPaletes(a.data(), 10, 1, 3, b.data(), 10, 0, 3), 1);
    // The 9 entries equal the first 9 of a, so only the count differs.
    EXPECT_EQ(ComparaPaletes(a.data(), 10, 0, 0, c.data(), 9, 0, 0), 1);
    std::vector<uint8_t> d = b;
    // Value 29 is the last channel of the last entry, so the comparison has to reach the very end;
    // a holds 54 there and d 55, hence a negative result.
    d[29] = static_cast<uint8_t>(d[29] + 1);
    EXPECT_LT(ComparaPaletes(a.data(), 10, 0, 0, d.data(), 10, 0, 0), 0);
}

TEST_F(ProvaFilesGIFBMP, ColorsReservats)
{
    // 200 distinct image colours: the 30 reserved ones appended.
    std::vector<uint8_t> p200;
    for (int i = 0; i < 200; ++i) {
        p200.push_back(static_cast<uint8_t>(i));
        p200.push_back(static_cast<uint8_t>(200 - i));
        p200.push_back(static_cast<uint8_t>((i * 7) & 0xFF));
    }
    Plans3 e200(p200);
    std::unique_ptr<PaletaRGBPropia> sortida;
    unsigned n = 0;
    ASSERT_EQ(CreaPaletaAmbColorsReservats(sortida, n, e200.Paleta(), 200, 0, 0), 0);
    // 200 + 30 still fits in 256, so nothing has to be replaced.
    EXPECT_EQ(n, 230u);
    for (int r = 0; r < 30; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(sortida->Paleta.Canal[k][200 + r], ColorsReservatsPaleta[r][k]);
    // Image colours keep their positions: entry 7 has 200 - 7 in its second channel.
    EXPECT_EQ(sortida->Paleta.Canal[1][7], 193);

    // 240 colours: 16 appended, the rest replace near-duplicates or are
    // skipped when an image colour agrees in the top 4 bits.
    std::vector<uint8_t> p240;
    for (int i = 0; i < 240; ++i) {
        p240.push_back(static_cast<uint8_t>(i));  // close pairs: i and i+1 agree after >> 3 often
        p240.push_back(static_cast<uint8_t>(i));
        p240.push_back(static_cast<uint8_t>(i));
    }
    Plans3 e240(p240);
    ASSERT_EQ(CreaPaletaAmbColorsReservats(sortida, n, e240.Paleta(), 240, 0, 0), 0);
    // The 240 greys leave 16 free places, which take reserved colours 0 to 15 in order; the other
    // 14 can only replace an entry or be skipped.
    EXPECT_EQ(n, 256u);
    for (int r = 0; r < 16; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(sortida->Paleta.Canal[k][240 + r], ColorsReservatsPaleta[r][k]);
    // Reserved 16 (255, 128, 255) is in no grey of the image: it replaced the
    // second of the first pair agreeing at shift 3 (greys 0 and 1).
    EXPECT_EQ(sortida->Paleta.Canal[0][1], 255);
    EXPECT_EQ(sortida->Paleta.Canal[1][1], 128);
    EXPECT_EQ(sortida->Paleta.Canal[2][1], 255);
    // Reserved 19 (128, 128, 128) agrees with grey 128 in the top bits: skipped.
    int grisos_128 = 0;
    // Exactly one such entry means that the image's own grey survived and the reserved one was not
    // stored beside it.
    for (int i = 0; i < 256; ++i)
        grisos_128 += sortida->Paleta.Canal[0][i] == 128 && sortida->Paleta.Canal[1][i] == 128 &&
                      sortida->Paleta.Canal[2][i] == 128;
    EXPECT_EQ(grisos_128, 1);
}

TEST_F(ProvaFilesGIFBMP, BMPEscritILlegit)
{
    REQUEREIX_EINA("bmptopnm");
    REQUEREIX_EINA("ppmtobmp");
    // The rows take 9, 12 and 27 bytes before padding, so both padded and unpadded rows are
    // covered.
    for (const int amplada : {3, 4, 9}) {
        SCOPED_TRACE(amplada);
        const Imatge rgb = ImatgeProva(amplada, 5, 3, static_cast<unsigned>(amplada));
        ASSERT_EQ(EscriuBMP("s.bmp", rgb), 0);
        const std::string b = Llegeix("s.bmp");
        // BMP rows are padded to a multiple of 4 bytes. For width 9, 27 becomes 28, and the file
        // has 54 header bytes + 5 * 28 = 194.
        const size_t fila = (static_cast<size_t>(amplada) * 3 + 3) & ~size_t{3};
        EXPECT_EQ(b.size(), 54 + fila * 5);
        EXPECT_EQ(*AmbEina({"bmptopnm", L("s.bmp").string()}), rgb);
        EXPECT_EQ(*LlegeixBMP("s.bmp"), rgb);
        Escriu("e.ppm", EscriuPNM(rgb));
        // The depth is forced to 24 because ppmtobmp would otherwise choose a palette for so few
        // colours.
        const std::optional<std::string> eina = Executa({"ppmtobmp", "-bpp", "24", L("e.ppm").string()});
        ASSERT_TRUE(eina);
        Escriu("e.bmp", *eina);
        EXPECT_EQ(*LlegeixBMP("e.bmp"), rgb);
    }
    // Not a BMP: the codec's message, no reader; the old file stays.
    Escriu("no.bmp", std::string(64, 'G'));
    EXPECT_FALSE(LlegeixBMP("no.bmp"));
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Not a BMP file - does not start with BM (C:\\no.bmp)\n"});
}

}  // namespace
