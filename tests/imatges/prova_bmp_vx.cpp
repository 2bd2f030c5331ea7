// The BMP codec modules: files of outside writers (netpbm, ImageMagick) read
// as their sources, written files read by outside readers, crafted headers,
// truncated and lying files refused with their code, and a JPEG decoded into
// a bitmap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/fitxers.h"
#include "imatges/codec_prova.h"
#include "plataforma/fitxers.h"

namespace {

// A palette of n distinct colours.
std::vector<uint8_t> PaletaProva(int n)
{
    // The casts keep the low byte, so long palettes wrap: the red of entry 7 is 7 * 37 + 11 = 270,
    // stored as 14. Since 37 is odd, reds do not repeat within the first 256 entries, which keeps
    // those colours distinct.
    std::vector<uint8_t> p;
    for (int i = 0; i < n; ++i) {
        p.push_back(static_cast<uint8_t>(i * 37 + 11));
        p.push_back(static_cast<uint8_t>(255 - i * 5));
        p.push_back(static_cast<uint8_t>(i * 91 + 3));
    }
    return p;
}

// The fields are written as given, without being made to agree, so a test can build a header that
// lies: colors_usats goes into the header while entrades_mapa decides how many entries the file
// holds. The defaults describe a bottom-up 24-bit file with a 40-byte header.
struct OpcionsBMP {
    int mida_capcalera = 40;  // 12, 40, 64, 108, 124 (or a wrong one)
    int bits = 24;
    int32_t colors_usats = 0;  // as written in the header
    int entrades_mapa = 256;  // as written in the file
    // As 0 stands for the image's own height, a header height of zero cannot be asked for here;
    // FitxersRefusats patches the bytes at 22 instead.
    int32_t alcada_capcalera = 0;  // 0: the image's height
    uint32_t compressio = 0;
    int plans = 1;
    int32_t pixels_metre_x = 0;
    int32_t pixels_metre_y = 0;
    int farciment = 0;  // bytes between the map and the pixels
    bool de_dalt_a_baix = false;
};

// A BMP built from its published layout: `im` holds RGB pixels (24 bits) or
// indices into `paleta` (8 bits).
std::string CreaBMP(const Imatge& im, const std::vector<uint8_t>& paleta, const OpcionsBMP& o)
{
    const bool os2 = o.mida_capcalera == 12;
    const int entrada = os2 ? 3 : 4;
    // Only 8-bit files get a map, so the default of 256 entries adds nothing to a 24-bit file.
    const int mapa = o.bits == 8 ? o.entrades_mapa * entrada : 0;
    const uint32_t bytes_fila = static_cast<uint32_t>(o.bits == 24 ? im.amplada * 3 : im.amplada);
    // Rows are padded to a multiple of 4 bytes: a width of 5 takes 15 bytes at 24 bits, written as
    // 16, and 5 bytes at 8 bits, written as 8.
    const uint32_t fila = (bytes_fila + 3) & ~3u;
    const uint32_t desplacament = static_cast<uint32_t>(14 + o.mida_capcalera + mapa + o.farciment);
    // The zero fill supplies what is not set below: the reserved fields, the tail of the 64, 108
    // and 124-byte headers, the fourth byte of each 4-byte map entry and the filler before the
    // pixels.
    std::string b(desplacament, '\0');
    b[0] = 'B';
    b[1] = 'M';
    PosaU32(b, 2, desplacament + fila * static_cast<uint32_t>(im.alcada));
    PosaU32(b, 10, desplacament);
    PosaU32(b, 14, static_cast<uint32_t>(o.mida_capcalera));
    // A height given in the options wins over the row order; otherwise a negative height is what
    // tells a reader that the top row comes first. The rows written below still follow the image's
    // real height.
    const int32_t alcada = o.alcada_capcalera ? o.alcada_capcalera : (o.de_dalt_a_baix ? -im.alcada : im.alcada);
    // The 12-byte header has 16-bit sizes at other offsets than the longer ones. Any other size
    // under 40 gets neither layout, and its fields stay zero.
    if (os2) {
        PosaU16(b, 18, static_cast<uint32_t>(im.amplada));
        PosaU16(b, 20, static_cast<uint32_t>(alcada));
        PosaU16(b, 22, static_cast<uint32_t>(o.plans));
        PosaU16(b, 24, static_cast<uint32_t>(o.bits));
    } else if (o.mida_capcalera >= 40) {
        PosaU32(b, 18, static_cast<uint32_t>(im.amplada));
        PosaU32(b, 22, static_cast<uint32_t>(alcada));
        PosaU16(b, 26, static_cast<uint32_t>(o.plans));
        PosaU16(b, 28, static_cast<uint32_t>(o.bits));
        PosaU32(b, 30, o.compressio);
        PosaU32(b, 38, static_cast<uint32_t>(o.pixels_metre_x));
        PosaU32(b, 42, static_cast<uint32_t>(o.pixels_metre_y));
        PosaU32(b, 46, static_cast<uint32_t>(o.colors_usats));
    }
    if (o.bits == 8) {
        // The loop ends at the shorter of the map and the palette, so entries without a colour
        // stay black and an empty palette is harmless for 24-bit files.
        for (int i = 0; i < o.entrades_mapa && 3 * i + 2 < static_cast<int>(paleta.size()); ++i) {
            const size_t e = static_cast<size_t>(14 + o.mida_capcalera + i * entrada);
            // Map entries are stored blue, green, red, while the palette holds red, green, blue;
            // the 24-bit pixels below are swapped in the same way.
            b[e] = static_cast<char>(paleta[3 * i + 2]);
            b[e + 1] = static_cast<char>(paleta[3 * i + 1]);
            b[e + 2] = static_cast<char>(paleta[3 * i]);
        }
    }
    for (int k = 0; k < im.alcada; ++k) {
        // Without the top-down option the last image row is written first: with 4 rows, k = 0
        // writes row 3 and k = 3 writes row 0.
        const int y = o.de_dalt_a_baix ? k : im.alcada - 1 - k;
        std::string f(fila, '\0');
        const uint8_t* p = im.Fila(y);
        for (int x = 0; x < im.amplada; ++x) {
            if (o.bits == 24) {
                f[3 * x] = static_cast<char>(p[3 * x + 2]);
                f[3 * x + 1] = static_cast<char>(p[3 * x + 1]);
                f[3 * x + 2] = static_cast<char>(p[3 * x]);
            } else {
                f[x] = static_cast<char>(p[x]);
            }
        }
        b += f;
    }
    return b;
}

// Fixture that takes the codec through real files in the test's directory. Reading and writing
// return the codec's code, 0 for success, so that the tests can compare failures as well as
// images.
class ProvaBMP : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        ProvaUnitatC::SetUp();
        UsaTranscripcio();
    }

    LecturaCodec Llegeix(const std::string& relatiu)
    {
        std::FILE* f = ObreFitxer(C(relatiu), "rb");
        // A fatal ASSERT cannot be used in a function that returns a value, so the failure is
        // recorded here and the next test leaves before the null file is used.
        EXPECT_NE(f, nullptr) << relatiu;
        if (!f)
            return {};
        LecturaCodec r = LlegeixAmbFont(C(relatiu), f, Codec::BMP);
        std::fclose(f);
        return r;
    }

    LecturaCodec LlegeixBytes(const std::string& bytes)
    {
        // The name is the same on every call, so each file replaces the one before; the tests of
        // messages count on finding C:\prova.bmp in the text.
        Escriu("prova.bmp", bytes);
        return Llegeix("prova.bmp");
    }

    // Writes through the replacement routine: a failed writer leaves the old file.
    int EscriuBMP(const std::string& relatiu, const EscripturaCodec& e, const Imatge& im)
    {
        // This stays -1 if the writer below is never called, so a replacement that fails before
        // writing cannot pass for a success.
        int codi = -1;
        ReemplacaFitxer(C(relatiu), [&](std::FILE* f) {
            codi = EscriuAmbDesti(C(relatiu), f, Codec::BMP, e, im);
            return codi == 0;
        });
        return codi;
    }

    // An outside reader's view of a file as RGB.
    static std::optional<Imatge> LlegeixAmbEina(const std::vector<std::string>& ordre)
    {
        const std::optional<std::string> sortida = Executa(ordre);
        if (!sortida)
            return std::nullopt;
        std::optional<Imatge> im = LlegeixPNM(*sortida);
        // Netpbm tools can give a one-component image for a grey bitmap. Each sample is repeated
        // three times, so that grey results compare with the RGB images the tests expect.
        if (im && im->components == 1) {
            Imatge rgb = CreaImatge(im->amplada, im->alcada, 3);
            for (size_t i = 0; i < im->mostres.size(); ++i)
                rgb.mostres[3 * i] = rgb.mostres[3 * i + 1] = rgb.mostres[3 * i + 2] = im->mostres[i];
            return rgb;
        }
        return im;
    }
};

// --- Files of outside writers ---------------------------------------------------

TEST_F(ProvaBMP, LlegeixBMPsDEinesExternes)
{
    REQUEREIX_EINA("ppmtobmp");
    REQUEREIX_EINA("convert");
    // 40 colours, so that every writer keeps 8 bits; odd widths pad their rows.
    const std::vector<uint8_t> paleta = PaletaProva(40);
    struct Cas {
        std::vector<std::string> ordre;  // {} for the PPM; the BMP follows it or goes to stdout
        bool sortida_estandard;
        // -1 where the size is not compared, as "BMP:" names no version of the format.
        int mida_capcalera;
        int bits;
    };
    const std::vector<Cas> casos = {
        {{"ppmtobmp", "-windows", "-bpp", "24"}, true, 40, 24},
        {{"ppmtobmp", "-windows", "-bpp", "8"}, true, 40, 8},
        {{"ppmtobmp", "-os2", "-bpp", "24"}, true, 12, 24},
        {{"ppmtobmp", "-os2", "-bpp", "8"}, true, 12, 8},
        {{"convert", "", "-type", "TrueColor", "BMP3:"}, false, 40, 24},
        {{"convert", "", "-type", "Palette", "-compress", "None", "BMP3:"}, false, 40, 8},
        {{"convert", "", "-type", "TrueColor", "BMP2:"}, false, 12, 24},
        {{"convert", "", "-type", "TrueColor", "BMP:"}, false, -1, 24},
    };
    // These widths cover different paddings: at 24 bits rows of 15, 21 and 24 bytes need 1, 3 and
    // 0 pad bytes, and at 8 bits rows of 5, 7 and 8 need 3, 1 and 0.
    for (const int amplada : {5, 7, 8}) {
        const Imatge index = ImatgeIndexada(amplada, 6, 40, static_cast<unsigned>(amplada));
        const Imatge rgb = AplicaPaleta(index, paleta);
        Escriu("font.ppm", EscriuPNM(rgb));
        for (const Cas& cas : casos) {
            // A copy, because the paths are added to it while the case is used again for the next
            // width.
            std::vector<std::string> ordre = cas.ordre;
            SCOPED_TRACE(ordre[0] + " " + ordre[ordre.size() - 2] + " " + ordre.back() + " width " +
                         std::to_string(amplada));
            if (cas.sortida_estandard) {
                ordre.push_back(L("font.ppm").string());
                const std::optional<std::string> bmp = Executa(ordre);
                ASSERT_TRUE(bmp);
                Escriu("eina.bmp", *bmp);
            } else {
                // The second word is the input's place, and the last is a format prefix that the
                // output path joins, as in BMP3:path; the prefix fixes the version written.
                ordre[1] = L("font.ppm").string();
                ordre.back() += L("eina.bmp").string();
                ASSERT_TRUE(Executa(ordre));
            }
            const std::string bytes = LlegeixFitxer(L("eina.bmp"));
            // The 16-bit depth at offset 28 ends at byte 30, so a shorter file could not be
            // checked below.
            ASSERT_GE(bytes.size(), 30u);
            if (cas.mida_capcalera > 0) {
                EXPECT_EQ(LlegeixU32(bytes, 14), static_cast<uint32_t>(cas.mida_capcalera));
            }
            // The depth lies at 24 after a 12-byte header and at 28 after the others. Checking it
            // proves that the tool kept the depth asked for, as otherwise an 8-bit case could pass
            // without a map being read.
            EXPECT_EQ(LlegeixU16(bytes, LlegeixU32(bytes, 14) == 12 ? 24 : 28), static_cast<uint32_t>(cas.bits));
            const LecturaCodec r = Llegeix("eina.bmp");
            ASSERT_EQ(r.codi, 0);
            // The reader expands mapped pixels through the map, so 8-bit files are compared with
            // the same RGB image as 24-bit ones.
            EXPECT_EQ(r.imatge, rgb);
            EXPECT_EQ(r.avisos, 0);
        }
    }
    EXPECT_EQ(Quadres(), 0);
}

// --- Written files read by outside readers -------------------------------------------

TEST_F(ProvaBMP, EscritsLlegitsPerEinesExternes)
{
    REQUEREIX_EINA("bmptopnm");
    REQUEREIX_EINA("convert");
    REQUEREIX_EINA("identify");
    const std::vector<uint8_t> paleta16 = PaletaProva(16);
    struct Cas {
        const char* nom;
        Imatge imatge;  // as given to the writer
        EscripturaCodec e;
        // What an outside tool and this system's reader must both give, so grey and indexed inputs
        // are expanded beforehand.
        Imatge esperada;  // RGB
    };
    std::vector<Cas> casos;
    for (const bool os2 : {false, true}) {
        EscripturaCodec rgb;
        rgb.os2 = os2;
        const Imatge im5 = ImatgeProva(5, 3, 3, 1);
        casos.push_back({"rgb5", im5, rgb, im5});
        const Imatge im8 = ImatgeProva(8, 4, 3, 2);
        casos.push_back({"rgb8", im8, rgb, im8});

        EscripturaCodec gris;
        gris.os2 = os2;
        gris.espai = JCS_GRAYSCALE;
        const Imatge g = ImatgeProva(3, 2, 1, 3);
        // Grey is expanded through a palette whose entry i is (i, i, i), so a sample of 90 is
        // expected as (90, 90, 90).
        casos.push_back({"gris", g, gris, AplicaPaleta(g, [] {
                             std::vector<uint8_t> p;
                             for (int i = 0; i < 256; ++i)
                                 p.insert(p.end(), 3, static_cast<uint8_t>(i));
                             return p;
                         }())});

        EscripturaCodec q;
        q.os2 = os2;
        q.quantitzat = true;
        q.paleta = paleta16;
        const Imatge idx = ImatgeIndexada(7, 5, 16, 4);
        casos.push_back({"quantitzat", idx, q, AplicaPaleta(idx, paleta16)});
    }
    for (const Cas& cas : casos) {
        SCOPED_TRACE(std::string(cas.nom) + (cas.e.os2 ? " os2" : " windows"));
        ASSERT_EQ(EscriuBMP("sortida.bmp", cas.e, cas.imatge), 0);
        const std::string cami = L("sortida.bmp").string();
        const std::optional<Imatge> netpbm = LlegeixAmbEina({"bmptopnm", cami});
        ASSERT_TRUE(netpbm);
        EXPECT_EQ(*netpbm, cas.esperada);
        const std::optional<Imatge> magick = LlegeixAmbEina({"convert", cami, "ppm:-"});
        ASSERT_TRUE(magick);
        EXPECT_EQ(*magick, cas.esperada);
        // Executa gives an optional, so a tool that fails compares unequal to the text and fails
        // the check too.
        EXPECT_EQ(Executa({"identify", "-format", "%w %h", cami}),
                  std::to_string(cas.imatge.amplada) + " " + std::to_string(cas.imatge.alcada));
        // And read back by this system's reader.
        const LecturaCodec r = Llegeix("sortida.bmp");
        ASSERT_EQ(r.codi, 0);
        EXPECT_EQ(r.imatge, cas.esperada);
    }
}

TEST_F(ProvaBMP, CapcaleresEscrites)
{
    // Grey 3 x 2: 8 bits, 256 grey entries, rows of 4 bytes, data at 1078.
    EscripturaCodec gris;
    gris.espai = JCS_GRAYSCALE;
    ASSERT_EQ(EscriuBMP("gris.bmp", gris, ImatgeProva(3, 2, 1)), 0);
    std::string b = LlegeixFitxer(L("gris.bmp"));
    // 14 + 40 + 256 * 4 = 1078 bytes come before the pixels, and two rows of 3 bytes padded to 4
    // add 8.
    ASSERT_EQ(b.size(), 1086u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(LlegeixU32(b, 2), 1086u);
    EXPECT_EQ(LlegeixU32(b, 6), 0u);
    EXPECT_EQ(LlegeixU32(b, 10), 1078u);
    EXPECT_EQ(LlegeixU32(b, 14), 40u);
    EXPECT_EQ(LlegeixU16(b, 28), 8u);
    EXPECT_EQ(LlegeixU32(b, 46), 256u);
    // The entry's bytes are 200, 200, 200 and 0, which read as a little-endian number give
    // 0xC8C8C8.
    EXPECT_EQ(LlegeixU32(b, 54 + 4 * 200), 200u * 0x10101u);
    EXPECT_EQ(b[1078 + 3], '\0');  // pad byte

    // RGB of width 3: 24 bits, no map, rows of 12 bytes, data at 54; the
    // density in dots per centimetre becomes pixels per metre.
    EscripturaCodec rgb;
    rgb.unitat_densitat = 2;
    rgb.densitat_x = 5;
    rgb.densitat_y = 3;
    ASSERT_EQ(EscriuBMP("rgb.bmp", rgb, ImatgeProva(3, 2, 3)), 0);
    b = LlegeixFitxer(L("rgb.bmp"));
    ASSERT_EQ(b.size(), 54u + 24u);
    EXPECT_EQ(LlegeixU32(b, 10), 54u);
    EXPECT_EQ(LlegeixU16(b, 28), 24u);
    EXPECT_EQ(LlegeixU32(b, 38), 500u);
    EXPECT_EQ(LlegeixU32(b, 42), 300u);
    EXPECT_EQ(LlegeixU32(b, 46), 0u);
    // The first row has 9 colour bytes from 54, so its three pad bytes start at 63.
    EXPECT_EQ(b.substr(54 + 9, 3), std::string(3, '\0'));

    // A quantised map of 16 entries: those 16, then 240 zero entries.
    EscripturaCodec q;
    q.quantitzat = true;
    q.paleta = PaletaProva(16);
    ASSERT_EQ(EscriuBMP("q.bmp", q, ImatgeIndexada(4, 2, 16)), 0);
    b = LlegeixFitxer(L("q.bmp"));
    ASSERT_EQ(b.size(), 1078u + 8u);
    // Byte 2 of an entry is its red, and entry 15 starts at 54 + 60 = 114. In the palette that red
    // is element 3 * 15 = 45, whose value is 566 reduced to a byte, 54.
    EXPECT_EQ(static_cast<uint8_t>(b[54 + 15 * 4 + 2]), q.paleta[45]);
    EXPECT_EQ(b.substr(54 + 16 * 4, 240 * 4), std::string(240 * 4, '\0'));

    // OS/2 1.x: 12-byte header, 3-byte entries.
    gris.os2 = true;
    // The same settings as the first grey file apart from the header kind, so the differences in
    // size come from the header and its map: 794 bytes before the pixels instead of 1078.
    ASSERT_EQ(EscriuBMP("os2.bmp", gris, ImatgeProva(3, 2, 1)), 0);
    b = LlegeixFitxer(L("os2.bmp"));
    EXPECT_EQ(LlegeixU32(b, 10), 14u + 12u + 768u);
    EXPECT_EQ(b.size(), 14u + 12u + 768u + 8u);
    EXPECT_EQ(LlegeixU16(b, 18), 3u);
    EXPECT_EQ(LlegeixU16(b, 24), 8u);

    // The caller's own 100 x 50 x 3: rows of 300 bytes, no padding.
    ASSERT_EQ(EscriuBMP("gran.bmp", EscripturaCodec{}, ImatgeProva(100, 50, 3)), 0);
    EXPECT_EQ(LlegeixFitxer(L("gran.bmp")).size(), 54u + 300u * 50u);
}

// --- Crafted files ------------------------------------------------------------------

TEST_F(ProvaBMP, VariantsDeCapcalera)
{
    const std::vector<uint8_t> paleta = PaletaProva(256);
    const Imatge index = ImatgeIndexada(5, 4, 256, 9);
    const Imatge rgb = ImatgeProva(5, 4, 3, 9);
    struct Cas {
        const char* nom;
        OpcionsBMP o;
    };
    std::vector<Cas> casos;
    // The map starts right after the header, at 14 + size: 26 for the 12-byte header and 122 for
    // the 108-byte one. A reader that took 54 for granted would get wrong colours in the 8-bit
    // cases.
    for (const int mida : {12, 40, 64, 108, 124}) {
        for (const int bits : {8, 24}) {
            OpcionsBMP o;
            o.mida_capcalera = mida;
            o.bits = bits;
            casos.push_back({"capcalera", o});
        }
    }
    OpcionsBMP o;
    o.bits = 8;
    o.farciment = 37;  // bytes between the map and the pixels
    // The pixels start at 1078 + 37 = 1115, so only a reader that follows the offset field, rather
    // than the end of the map, finds them.
    casos.push_back({"farciment", o});
    // Starting again from the defaults drops the filler; the 8-bit case further down changes only
    // the depth and keeps the top-down order.
    o = OpcionsBMP{};
    o.de_dalt_a_baix = true;  // negative height: top row first
    casos.push_back({"de dalt a baix 24", o});
    o.bits = 8;
    casos.push_back({"de dalt a baix 8", o});
    for (const Cas& cas : casos) {
        SCOPED_TRACE(std::string(cas.nom) + " " + std::to_string(cas.o.mida_capcalera) + " " +
                     std::to_string(cas.o.bits));
        const LecturaCodec r = LlegeixBytes(CreaBMP(cas.o.bits == 8 ? index : rgb, paleta, cas.o));
        ASSERT_EQ(r.codi, 0);
        EXPECT_EQ(r.imatge, cas.o.bits == 8 ? AplicaPaleta(index, paleta) : rgb);
    }
    EXPECT_EQ(Quadres(), 0);
}

// How the reader takes a map shorter than 256 entries, an index beyond it, and the density, which
// it turns from pixels per metre into dots per centimetre.
TEST_F(ProvaBMP, MapaIDensitat)
{
    const std::vector<uint8_t> paleta = PaletaProva(4);
    Imatge index = ImatgeIndexada(6, 2, 4);
    index.mostres[3] = 200;  // past the file's entries
    OpcionsBMP o;
    o.bits = 8;
    o.colors_usats = 4;
    o.entrades_mapa = 4;
    // The conversion divides by 100 and drops the fraction: 590 gives 5 and not 6, and 399 gives
    // 3.
    o.pixels_metre_x = 590;
    o.pixels_metre_y = 399;
    LecturaCodec r = LlegeixBytes(CreaBMP(index, paleta, o));
    ASSERT_EQ(r.codi, 0);
    EXPECT_EQ(r.imatge, AplicaPaleta(index, paleta));  // index 200 reads black
    EXPECT_EQ(r.unitat_densitat, 2);
    EXPECT_EQ(r.densitat_x, 5);
    EXPECT_EQ(r.densitat_y, 3);

    // Colours used 0 means 256 entries before the data; a density of 0 in
    // either direction leaves the fields alone.
    o.colors_usats = 0;
    o.entrades_mapa = 256;
    o.pixels_metre_y = 0;
    const std::vector<uint8_t> paleta256 = PaletaProva(256);
    // The map now has all 256 entries, so index 200, black in the first file, must take the colour
    // of entry 200.
    r = LlegeixBytes(CreaBMP(index, paleta256, o));
    ASSERT_EQ(r.codi, 0);
    EXPECT_EQ(r.imatge, AplicaPaleta(index, paleta256));
    // The horizontal density is still 590 here, which shows that one non-zero direction is not
    // enough: the unit and the value keep what they held before the read, 7 and 77.
    EXPECT_EQ(r.unitat_densitat, 7);
    EXPECT_EQ(r.densitat_x, 77);
}

// Each case is a file with one thing wrong, built by patching a good one, by cutting it short or
// by asking CreaBMP for an odd header. Besides the code, each read must show exactly one message.
TEST_F(ProvaBMP, FitxersRefusats)
{
    const Imatge rgb = ImatgeProva(5, 4, 3);
    const std::vector<uint8_t> paleta = PaletaProva(256);
    const std::string bo = CreaBMP(rgb, paleta, OpcionsBMP{});
    // Patches a copy of the good 118-byte file, so the header can claim something that the rest of
    // the file does not follow.
    auto amb = [&](const std::function<void(std::string&)>& canvi) {
        std::string b = bo;
        canvi(b);
        return b;
    };
    // Builds the file anew, for cases where the layout has to change with the header, such as
    // those with a map.
    auto opcions = [&](const std::function<void(OpcionsBMP&)>& canvi, const Imatge& im) {
        OpcionsBMP o;
        canvi(o);
        return CreaBMP(im, paleta, o);
    };
    const Imatge index = ImatgeIndexada(5, 4, 256);
    struct Cas {
        const char* nom;
        std::string bytes;
        int codi;
    };
    // Some values sit on edges. The offset 0x240 is 576, inside a map that ends at 1078, and the
    // width 0xFFFFFFFB is -5. The height 0x80000000 has no positive counterpart in 32 bits. With
    // both sizes at 65536, the 3 * 2^32 pixel bytes come to 0 in 32-bit arithmetic, so a check
    // done in that width would let the file through.
    const std::vector<Cas> casos = {
        {"not BM", amb([](std::string& b) { b[0] = 'X'; }), BMP_NO_COMENCA_AMB_BM},
        {"empty", "", JERR_INPUT_EOF},
        {"file header cut", bo.substr(0, 10), JERR_INPUT_EOF},
        {"info header cut", bo.substr(0, 30), JERR_INPUT_EOF},
        {"header size 52", amb([](std::string& b) { PosaU32(b, 14, 52); }), BMP_LONGITUD_CAPCALERA},
        {"header size 8", amb([](std::string& b) { PosaU32(b, 14, 8); }), BMP_LONGITUD_CAPCALERA},
        {"header size 2^32-1", amb([](std::string& b) { PosaU32(b, 14, 0xFFFFFFFFu); }), BMP_LONGITUD_CAPCALERA},
        {"offset inside header", amb([](std::string& b) { PosaU32(b, 10, 40); }), BMP_LONGITUD_CAPCALERA},
        {"offset inside map", opcions([](OpcionsBMP& o) { o.bits = 8; }, index).replace(10, 4, "\x40\x02\0\0", 4),
         BMP_LONGITUD_CAPCALERA},
        {"planes 2", opcions([](OpcionsBMP& o) { o.plans = 2; }, rgb), BMP_PLANS_NO_1},
        {"OS/2 planes 0", opcions([](OpcionsBMP& o) { o.mida_capcalera = 12, o.plans = 0; }, rgb), BMP_PLANS_NO_1},
        {"16 bits", amb([](std::string& b) { PosaU16(b, 28, 16); }), BMP_NOMES_8_I_24_BITS},
        {"32 bits", amb([](std::string& b) { PosaU16(b, 28, 32); }), BMP_NOMES_8_I_24_BITS},
        {"RLE", opcions([](OpcionsBMP& o) { o.compressio = 1; }, rgb), BMP_COMPRIMIT},
        {"bit fields V5", opcions([](OpcionsBMP& o) { o.mida_capcalera = 124, o.compressio = 3; }, rgb),
         BMP_COMPRIMIT},
        {"300 colours", opcions([](OpcionsBMP& o) { o.bits = 8, o.colors_usats = 300; }, index),
         BMP_MAPA_COLORS_NO_ADMES},
        {"map cut", opcions([](OpcionsBMP& o) { o.bits = 8; }, index).substr(0, 54 + 500), JERR_INPUT_EOF},
        {"pixels cut", bo.substr(0, bo.size() - 1), JERR_INPUT_EOF},
        {"padding past the end", amb([](std::string& b) { PosaU32(b, 10, 1u << 30); }), JERR_INPUT_EOF},
        // Sizes the file cannot hold are refused before anything is allocated.
        {"huge width", amb([](std::string& b) { PosaU32(b, 18, 0x7FFFFFFF); }), JERR_INPUT_EOF},
        {"huge height", amb([](std::string& b) { PosaU32(b, 22, 0x7FFFFFFF); }), JERR_INPUT_EOF},
        {"lowest height", amb([](std::string& b) { PosaU32(b, 22, 0x80000000u); }), JERR_INPUT_EOF},
        {"width and height 2^16", amb([](std::string& b) { PosaU32(b, 18, 65536), PosaU32(b, 22, 65536); }),
         JERR_INPUT_EOF},
        {"zero width", amb([](std::string& b) { PosaU32(b, 18, 0); }), BMP_LONGITUD_CAPCALERA},
        {"negative width", amb([](std::string& b) { PosaU32(b, 18, 0xFFFFFFFBu); }), BMP_LONGITUD_CAPCALERA},
        {"zero height", amb([](std::string& b) { PosaU32(b, 22, 0); }), BMP_LONGITUD_CAPCALERA},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        const LecturaCodec r = LlegeixBytes(cas.bytes);
        EXPECT_EQ(r.codi, cas.codi);
        // Each fatal error shows one message with the file's name.
        const std::vector<std::string> textos = TextsQuadres();
        ASSERT_EQ(textos.size(), 1u);
        EXPECT_NE(textos[0].find(" (C:\\prova.bmp)"), std::string::npos) << textos[0];
    }
}

// Checks the whole text, final line break included. The second letter is the wrong one here, where
// FitxersRefusats spoils the first, so both letters are covered.
TEST_F(ProvaBMP, MissatgeAmbElNomDelFitxer)
{
    std::string b = CreaBMP(ImatgeProva(2, 2, 3), {}, OpcionsBMP{});
    b[1] = 'A';
    EXPECT_EQ(LlegeixBytes(b).codi, BMP_NO_COMENCA_AMB_BM);
    EXPECT_EQ(TextsQuadres(),
              std::vector<std::string>{"Not a BMP file - does not start with BM (C:\\prova.bmp)\n"});
}

// --- Writer errors ------------------------------------------------------------------

TEST_F(ProvaBMP, EscripturesRefusades)
{
    // Each refused write below aims at this file, so its unchanged contents at the end prove that
    // no failed writer replaced it.
    Escriu("vell.bmp", "old contents of the file");
    EscripturaCodec ycc;
    ycc.espai = JCS_YCbCr;
    EXPECT_EQ(EscriuBMP("vell.bmp", ycc, ImatgeProva(2, 2, 3)), BMP_SORTIDA_NO_GRIS_NI_RGB);
    EscripturaCodec un_component;  // RGB triples asked of one-sample rows
    EXPECT_EQ(EscriuBMP("vell.bmp", un_component, ImatgeProva(2, 2, 1)), BMP_SORTIDA_NO_GRIS_NI_RGB);
    EscripturaCodec os2;
    os2.os2 = true;
    os2.espai = JCS_GRAYSCALE;
    // 16-bit header fields are never wrapped.
    EXPECT_EQ(EscriuBMP("vell.bmp", os2, ImatgeProva(70000, 1, 1)), JERR_IMAGE_TOO_BIG);
    EscripturaCodec q;
    q.quantitzat = true;
    // An 8-bit index reaches at most 256 entries, so a map of 300 has to be refused even though
    // the image's indices stay in range.
    q.paleta = PaletaProva(300);
    EXPECT_EQ(EscriuBMP("vell.bmp", q, ImatgeIndexada(2, 2, 200)), MASSA_ENTRADES_MAPA_COLORS);
    // The old text does not start with BM, so reading it fails as well and adds a message to those
    // of the four refused writes, which makes the five counted below.
    EXPECT_EQ(Llegeix("vell.bmp").codi, BMP_NO_COMENCA_AMB_BM);
    EXPECT_EQ(LlegeixFitxer(L("vell.bmp")), "old contents of the file");
    EXPECT_EQ(TextsQuadres().size(), 5u);

    // A device with no room: the write error, through the library's code.
    std::FILE* ple = std::fopen("/dev/full", "wb");
    // On Linux this device opens normally and fails when data reaches it. Where it cannot be
    // opened, this part is left out. The writer is called directly, because the replacement
    // routine would not write to the device itself.
    if (ple) {
        EXPECT_EQ(EscriuAmbDesti("/dev/full", ple, Codec::BMP, EscripturaCodec{}, ImatgeProva(40, 40, 3)),
                  JERR_FILE_WRITE);
        std::fclose(ple);
    }
}

// --- A JPEG decoded into a bitmap ---------------------------------------------------

// A JPEG of the image made with the library (quality 90).
std::string CreaJPEG(const Imatge& im)
{
    // Kept on the heap because locals changed between setjmp and longjmp have undefined values
    // after the jump, while these members keep theirs. The zeroed structure also lets
    // jpeg_destroy_compress run if the error comes before the library has set it up.
    struct Obj {
        GestorErrorsJPEG g{};
        jpeg_compress_struct c{};
        unsigned char* buf = nullptr;
        unsigned long mida = 0;
    };
    auto o = std::make_unique<Obj>();
    Obj* p = o.get();
    // A library error comes back here with a non-zero value. The jump runs no destructors, so no
    // object that needs one may be alive in the library calls below; the result string is made
    // only after the last of them.
    if (setjmp(p->g.PuntRecuperacio)) {
        jpeg_destroy_compress(&p->c);
        std::free(p->buf);
        return {};
    }
    // Set only after setjmp has filled the recovery point, since a jump to an unfilled one is
    // undefined.
    p->g.PuntRecuperacioActiu = true;
    CreaObjecteCompressioJPEG(&p->c, &p->g, "prova.jpg");
    // The library allocates this buffer and may replace it as the data grows, so the pointer and
    // size are final only after jpeg_finish_compress, and the buffer is released with free.
    jpeg_mem_dest(&p->c, &p->buf, &p->mida);
    p->c.image_width = static_cast<JDIMENSION>(im.amplada);
    p->c.image_height = static_cast<JDIMENSION>(im.alcada);
    p->c.input_components = im.components;
    // This has to be set before jpeg_set_defaults, which chooses the JPEG's own colour space and
    // sampling from it.
    p->c.in_color_space = im.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&p->c);
    jpeg_set_quality(&p->c, 90, TRUE);
    jpeg_start_compress(&p->c, TRUE);
    for (int y = 0; y < im.alcada; ++y) {
        JSAMPROW fila = const_cast<JSAMPROW>(im.Fila(y));
        jpeg_write_scanlines(&p->c, &fila, 1);
    }
    jpeg_finish_compress(&p->c);
    jpeg_destroy_compress(&p->c);
    std::string jpeg(reinterpret_cast<char*>(p->buf), p->mida);
    std::free(p->buf);
    return jpeg;
}

// Callers allocate this with make_unique, for the same reason as the object in CreaJPEG: its state
// must survive the jump on an error. Each decode needs a fresh one, as DescomprimeixJPEG destroys
// the decompressor on both of its ways out.
struct DescompressioBMP {
    GestorErrorsJPEG g{};
    jpeg_decompress_struct d{};
};

// Decodes a JPEG with the library's settings of the caller (colours, when not
// 0, quantised to that many), either into a BMP (file given) or into RGB
// pixels through the decoder's own map.
int DescomprimeixJPEG(DescompressioBMP* o, const std::string* jpeg, int colors, std::FILE* bmp, Imatge* rgb)
{
    // On an error the result is the library's message code, and the caller's file is left open, as
    // it is on success; ReemplacaFitxer sees the failure through its lambda's result.
    if (setjmp(o->g.PuntRecuperacio)) {
        jpeg_destroy_decompress(&o->d);
        return o->g.pub.msg_code;
    }
    o->g.PuntRecuperacioActiu = true;
    CreaObjecteDescompressioJPEG(&o->d, &o->g, "prova.jpg");
    jpeg_decompress_struct* d = &o->d;
    jpeg_mem_src(d, reinterpret_cast<const unsigned char*>(jpeg->data()), jpeg->size());
    jpeg_read_header(d, TRUE);
    // These settings go between the two calls: jpeg_read_header resets them to defaults, and
    // jpeg_start_decompress acts on them.
    if (colors > 0) {
        d->quantize_colors = TRUE;
        d->desired_number_of_colors = colors;
    }
    // The module is prepared with the quantisation already chosen, but its start waits until after
    // jpeg_start_decompress, because a quantised image has no colour map before that.
    ModulDestiJPEG* m = bmp ? IniciaDestiBMP(d, false, 0) : nullptr;
    if (m)
        m->FitxerSortida = bmp;
    jpeg_start_decompress(d);
    if (m)
        (*m->ComencaSortida)(d, m);
    else
        *rgb = CreaImatge(static_cast<int>(d->output_width), static_cast<int>(d->output_height), 3);
    // The BMP module supplies its own row buffer. Without it, the row comes from the library's
    // image pool, which the library releases itself, so nothing is freed here.
    JSAMPARRAY fila = m ? m->FilesMostres
                        : (*d->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE,
                                                  d->output_width * static_cast<JDIMENSION>(d->output_components), 1);
    while (d->output_scanline < d->output_height) {
        // Taken before the read, since jpeg_read_scanlines advances output_scanline.
        const JDIMENSION y = d->output_scanline;
        jpeg_read_scanlines(d, fila, 1);
        if (m) {
            (*m->EscriuFiles)(d, m, 1);
            continue;
        }
        for (JDIMENSION x = 0; x < d->output_width; ++x) {
            uint8_t* p = rgb->Fila(static_cast<int>(y)) + 3 * x;
            // A quantised row holds indices, and the map is ordered by component first and index
            // second. A grey map has a single component, which then serves all three channels.
            if (d->quantize_colors) {
                const int t = fila[0][x];
                for (int k = 0; k < 3; ++k)
                    p[k] = d->colormap[d->out_color_components == 3 ? k : 0][t];
            } else if (d->output_components == 1) {
                p[0] = p[1] = p[2] = fila[0][x];
            } else {
                for (int k = 0; k < 3; ++k)
                    p[k] = fila[0][3 * x + k];
            }
        }
    }
    if (m)
        (*m->AcabaSortida)(d, m);
    // This call expects every row to have been read and releases the image pool, the row above
    // included, so the bitmap is completed before it.
    jpeg_finish_decompress(d);
    jpeg_destroy_decompress(d);
    return 0;
}

// The JPEG is decoded twice with the same settings, once to plain pixels and once through the BMP
// module. Comparing these two, rather than the bitmap with the source image, keeps the JPEG's loss
// out of the check and allows exact equality.
TEST_F(ProvaBMP, JPEGDescomprimitABMP)
{
    REQUEREIX_EINA("bmptopnm");
    struct Cas {
        const char* nom;
        Imatge imatge;
        // 0 leaves the colours unquantised, which gives 8 bits for a grey JPEG and 24 for a colour
        // one.
        int colors;
        int bits;
    };
    const std::vector<Cas> casos = {
        {"grey", ImatgeProva(9, 7, 1, 5), 0, 8},
        {"colour", ImatgeProva(11, 6, 3, 6), 0, 24},
        {"colour quantised to 16", ImatgeProva(13, 5, 3, 7), 16, 8},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        const std::string jpeg = CreaJPEG(cas.imatge);
        ASSERT_FALSE(jpeg.empty());
        Imatge esperada;
        auto o = std::make_unique<DescompressioBMP>();
        ASSERT_EQ(DescomprimeixJPEG(o.get(), &jpeg, cas.colors, nullptr, &esperada), 0);
        // It stays -1 if the replacement never calls the lambda, so the check below fails in that
        // case as well.
        int codi = -1;
        ReemplacaFitxer(C("jpeg.bmp"), [&](std::FILE* f) {
            auto ob = std::make_unique<DescompressioBMP>();
            codi = DescomprimeixJPEG(ob.get(), &jpeg, cas.colors, f, nullptr);
            return codi == 0;
        });
        ASSERT_EQ(codi, 0);
        const std::string b = LlegeixFitxer(L("jpeg.bmp"));
        EXPECT_EQ(LlegeixU16(b, 28), static_cast<uint32_t>(cas.bits));
        if (cas.colors > 0) {  // the map's 16 entries, then zero entries
            // The 16 used entries end at 54 + 64 = 118, and the 960 zero bytes after them reach
            // 1078, where the pixels start.
            EXPECT_EQ(b.substr(54 + 16 * 4, 240 * 4), std::string(240 * 4, '\0'));
        }
        const std::optional<Imatge> netpbm = LlegeixAmbEina({"bmptopnm", L("jpeg.bmp").string()});
        ASSERT_TRUE(netpbm);
        EXPECT_EQ(*netpbm, esperada);
    }
}

}  // namespace
