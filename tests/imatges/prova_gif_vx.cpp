// The GIF codec modules: files of outside writers (ImageMagick, netpbm,
// gifbuild) read as giftopnm reads them, written files read by giftext,
// giftopnm and gif2rgb, crafted streams (extensions, versions, interlacing,
// local tables, corrupt and short LZW data) and refused files with their code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/fitxers.h"
#include "general/stb.h"
#include "imatges/codec_prova.h"
#include "imatges/imatges_fetes.h"
#include "imatges/jpeg_vx.h"
#include "plataforma/noms.h"
#include "plataforma/fitxers.h"

namespace {

// Each channel steps by an odd amount modulo 256, so no two of the first 256 entries share a red,
// green or blue value and a wrong index shows up as a wrong colour. Entry 0 is (7, 250, 100) and
// entry 1 is (60, 247, 129). Past 256 entries the colours repeat.
std::vector<uint8_t> PaletaProva(int n)
{
    std::vector<uint8_t> p;
    for (int i = 0; i < n; ++i) {
        p.push_back(static_cast<uint8_t>(i * 53 + 7));
        p.push_back(static_cast<uint8_t>(250 - i * 3));
        p.push_back(static_cast<uint8_t>(i * 29 + 100));
    }
    return p;
}

// Codes packed as GIF packs them (low bits first), in sub-blocks of up to 255
// bytes, and the block terminator.
std::string EmpaquetaCodis(const std::vector<std::pair<int, int>>& codis_i_mides, bool terminador = true)
{
    std::string bytes;
    // At most 7 bits are left over when the next code is added, so with codes of up to 12 bits the
    // accumulator never holds more than 19 of its 32 bits.
    uint32_t acumulador = 0;
    int bits = 0;
    for (auto [codi, mida] : codis_i_mides) {
        // A new code goes above the bits still pending. The 4-bit codes 8, 1, 2 give 8 | 1 << 4 =
        // 0x18 as the first byte, and the 2 waits for the next.
        acumulador |= static_cast<uint32_t>(codi) << bits;
        bits += mida;
        while (bits >= 8) {
            bytes += static_cast<char>(acumulador & 0xFF);
            acumulador >>= 8;
            bits -= 8;
        }
    }
    // The last partial byte is written with zeros in its unused high bits; without this the tail
    // of the final code, usually the end code, would be lost.
    if (bits > 0)
        bytes += static_cast<char>(acumulador & 0xFF);
    std::string blocs;
    // 255 is the largest length that fits the one-byte prefix, so 256 bytes become a block of 255
    // and a block of 1. An empty code list yields no block, only the terminator if one was asked
    // for.
    for (size_t i = 0; i < bytes.size(); i += 255) {
        const std::string tros = bytes.substr(i, 255);
        blocs += static_cast<char>(tros.size());
        blocs += tros;
    }
    if (terminador)
        blocs += '\0';
    return blocs;
}

// The simplest valid LZW stream: a clear code before every pixel, so the
// code size never grows.
std::string LZWSenseCompressio(const std::vector<uint8_t>& pixels, int minima)
{
    // With a minimum size of 3 the clear code is 8, the end code is 9 and every code takes 4 bits.
    // Pixels must be below the clear code: a pixel of 8 here would itself be read as a clear.
    const int neteja = 1 << minima, mida = minima + 1;
    std::vector<std::pair<int, int>> codis;
    for (uint8_t p : pixels) {
        codis.push_back({neteja, mida});
        codis.push_back({p, mida});
    }
    // The end code follows the clear code in numbering. It has the same width as the rest because
    // the table never gains an entry.
    codis.push_back({neteja + 1, mida});
    return EmpaquetaCodis(codis);
}

// The knobs for one crafted file; the defaults give a well-formed GIF89a. The fields are written
// as given, with no check of one against another, so a test can combine them wrongly on purpose.
// When the data is generated, every pixel must be below 1 << minima, as with the default 8 colours
// and size 3.
struct OpcionsGIF {
    std::string versio = "89a";
    int colors_globals = 8;  // 0: no global table
    uint8_t aspecte = 0;
    std::string abans_imatge;  // extensions and other blocks
    int colors_locals = 0;
    bool entrellacat = false;
    int minima = 3;
    // Used verbatim, so it must carry its own lengths and terminator. To ask for an image with no
    // data, pass a string of one zero byte: a string of length 0 selects the generated stream.
    std::string dades;  // the LZW sub-blocks; empty: made from the image
};

// Writes the blocks in file order: signature, screen descriptor, global table, extra blocks, image
// descriptor, local table, minimum code size, data, trailer. The samples of the image are read
// only when the data is generated; with data supplied only its width and height count, which lets
// tests declare huge sizes over a tiny buffer.
std::string CreaGIF(const Imatge& index, const std::vector<uint8_t>& paleta, const OpcionsGIF& o)
{
    // Gives the 3-bit size field, for which the table holds 2 << b entries. For n = 5 the loop
    // stops at b = 2, a table of 8; n = 1 and n = 2 both give 0, a table of 2. Above 256 colours
    // the result would no longer fit the field.
    auto bits_taula = [](int n) {
        int b = 0;
        while ((2 << b) < n)
            ++b;
        return b;
    };
    std::string g = "GIF" + o.versio;
    std::string lsd(7, '\0');
    PosaU16(lsd, 0, static_cast<uint32_t>(index.amplada));
    PosaU16(lsd, 2, static_cast<uint32_t>(index.alcada));
    // 0x80 announces the global table and 0x70 sets the colour resolution to its maximum. With 8
    // colours the byte is 0xF2. Without a global table the byte stays 0.
    if (o.colors_globals > 0)
        lsd[4] = static_cast<char>(0x80 | 0x70 | bits_taula(o.colors_globals));
    lsd[6] = static_cast<char>(o.aspecte);
    g += lsd;
    // The table is filled up to the power of two the header declares, with zeros once the palette
    // runs out. The offset is added to the palette's bytes, wrapping at 256, and not to the
    // padding.
    auto taula = [&](int n, int desplacament) {
        std::string t;
        const int mida = 2 << bits_taula(n);
        for (int i = 0; i < mida * 3; ++i)
            t += static_cast<char>(i < static_cast<int>(paleta.size()) ? paleta[static_cast<size_t>(i)] + desplacament : 0);
        return t;
    };
    if (o.colors_globals > 0)
        g += taula(o.colors_globals, 0);
    g += o.abans_imatge;
    // Ten bytes including the comma separator. Left and top stay 0 and the size equals the
    // screen's, so the image covers the whole screen.
    std::string descriptor(10, '\0');
    descriptor[0] = ',';
    PosaU16(descriptor, 5, static_cast<uint32_t>(index.amplada));
    PosaU16(descriptor, 7, static_cast<uint32_t>(index.alcada));
    // 0x40 marks interlacing and 0x80 a local table, whose size field is coded as for the global
    // one. The interlace bit only declares the order; supplied data has to be in that order
    // already.
    descriptor[9] = static_cast<char>((o.entrellacat ? 0x40 : 0) |
                                      (o.colors_locals > 0 ? 0x80 | bits_taula(o.colors_locals) : 0));
    g += descriptor;
    if (o.colors_locals > 0)
        g += taula(o.colors_locals, 1);  // the local table differs from the global one
    g += static_cast<char>(o.minima);
    if (!o.dades.empty()) {
        g += o.dades;
    } else {
        std::vector<uint8_t> flux;
        // Emits the rows in the order of GIF's four passes. For a height of 10 that is 0, 8, then
        // 4, then 2, 6, then 1, 3, 5, 7, 9. A short image simply leaves some passes without rows.
        if (o.entrellacat) {
            for (int pas = 0; pas < 4; ++pas) {
                static const int inici[] = {0, 4, 2, 1}, salt[] = {8, 8, 4, 2};
                for (int y = inici[pas]; y < index.alcada; y += salt[pas])
                    flux.insert(flux.end(), index.Fila(y), index.Fila(y) + index.amplada);
            }
        } else {
            flux = index.mostres;
        }
        g += LZWSenseCompressio(flux, o.minima);
    }
    g += ';';
    return g;
}

// The body is appended as it stands, so it must bring its sub-block lengths and, for a well-formed
// extension, the terminator.
std::string Extensio(uint8_t etiqueta, const std::string& cos)
{
    return std::string("!") + static_cast<char>(etiqueta) + cos;
}

// Bit 0 of the packed byte says whether the transparent index counts. The size argument changes
// only the length byte: four data bytes and a terminator follow whatever it says, so a size of 5
// makes a malformed extension.
std::string ControlGrafic(uint8_t empaquetat, uint8_t index, uint8_t mida = 4)
{
    std::string cos;
    cos += static_cast<char>(mida);
    cos += static_cast<char>(empaquetat);
    cos += std::string(2, '\0');
    cos += static_cast<char>(index);
    cos += '\0';
    return Extensio(0xF9, cos);
}

// Fixture shared by the reader and writer tests. The read helpers go through a file on the
// emulated drive C:, while the external tools get the Linux path of the same file, so both sides
// judge the same bytes.
class ProvaGIF : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        ProvaUnitatC::SetUp();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        // The tests compare whole message texts in English, so the language must be set before any
        // of them is produced.
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        UsaTranscripcio();
    }

    // With index set the result holds one palette index per pixel and the palette itself;
    // otherwise it holds RGB. The FILE is opened and closed here, around the read. If it cannot be
    // opened, the test is marked as failed and an empty result is returned.
    LecturaCodec Llegeix(const std::string& relatiu, bool index = false)
    {
        std::FILE* f = ObreFitxer(C(relatiu), "rb");
        EXPECT_NE(f, nullptr) << relatiu;
        if (!f)
            return {};
        LecturaCodec r = LlegeixAmbFont(C(relatiu), f, Codec::GIF, index);
        std::fclose(f);
        return r;
    }

    // Every call overwrites the same file, which is why the expected messages name C:\prova.gif.
    LecturaCodec LlegeixBytes(const std::string& bytes, bool index = false)
    {
        Escriu("prova.gif", bytes);
        return Llegeix("prova.gif", index);
    }

    // Returns the encoder's code. The callback reports success only for code 0, so that a failed
    // write does not take the place of the file already there. A result of -1 means the callback
    // never ran.
    int EscriuGIF(const std::string& relatiu, const EscripturaCodec& e, const Imatge& im)
    {
        int codi = -1;
        ReemplacaFitxer(C(relatiu), [&](std::FILE* f) {
            codi = EscriuAmbDesti(C(relatiu), f, Codec::GIF, e, im);
            return codi == 0;
        });
        return codi;
    }

    // Gives nothing if the tool fails or its output cannot be parsed.
    static std::optional<Imatge> Giftopnm(const std::string& cami)
    {
        const std::optional<std::string> sortida = Executa({"giftopnm", cami});
        if (!sortida)
            return std::nullopt;
        std::optional<Imatge> im = LlegeixPNM(*sortida);
        // giftopnm may answer with a one-channel image when the colours are all grey. Each sample
        // is tripled so that callers can always compare against RGB.
        if (im && im->components == 1) {
            Imatge rgb = CreaImatge(im->amplada, im->alcada, 3);
            for (size_t i = 0; i < im->mostres.size(); ++i)
                rgb.mostres[3 * i] = rgb.mostres[3 * i + 1] = rgb.mostres[3 * i + 2] = im->mostres[i];
            return rgb;
        }
        return im;
    }

    // gif2rgb's RGB triples of the file.
    std::optional<std::string> Gif2rgb(const std::string& cami) const
    {
        const std::string sortida = (Arrel() / "gif2rgb.rgb").string();
        if (!Executa({"gif2rgb", "-1", "-o", sortida, cami}))
            return std::nullopt;
        return LlegeixFitxer(sortida);
    }
};

// --- Files of outside writers ---------------------------------------------------

TEST_F(ProvaGIF, LlegeixGIFsDEinesExternes)
{
    REQUEREIX_EINA("convert");
    REQUEREIX_EINA("ppmtogif");
    REQUEREIX_EINA("giftopnm");
    const std::vector<uint8_t> paleta = PaletaProva(40);
    // The empty strings are slots for the input path: second for convert, last for ppmtogif.
    // convert writes its own output file, while ppmtogif writes to standard output.
    const std::vector<std::vector<std::string>> ordres = {
        {"convert", "", "GIF:"},
        {"convert", "", "-interlace", "GIF", "GIF:"},
        {"ppmtogif", ""},
        {"ppmtogif", "-interlace", ""},
    };
    // The sizes are small or not multiples of 8, so the interlaced passes hold unequal numbers of
    // rows: with a height of 6 they have 1, 1, 1 and 3.
    for (const auto& [amplada, alcada] : {std::pair{5, 6}, std::pair{7, 10}, std::pair{64, 33}}) {
        const Imatge index = ImatgeIndexada(amplada, alcada, 40, static_cast<unsigned>(amplada));
        const Imatge rgb = AplicaPaleta(index, paleta);
        Escriu("font.ppm", EscriuPNM(rgb));
        // Taken by copy because the paths are filled in below; a reference would change the
        // templates for the next size.
        for (std::vector<std::string> ordre : ordres) {
            SCOPED_TRACE(ordre[0] + " " + ordre[1] + " " + std::to_string(amplada) + "x" + std::to_string(alcada));
            if (ordre[0] == "convert") {
                ordre[1] = L("font.ppm").string();
                ordre.back() += L("eina.gif").string();
                ASSERT_TRUE(Executa(ordre));
            } else {
                ordre.back() = L("font.ppm").string();
                const std::optional<std::string> gif = Executa(ordre);
                ASSERT_TRUE(gif);
                Escriu("eina.gif", *gif);
            }
            const std::optional<Imatge> referencia = Giftopnm(L("eina.gif").string());
            ASSERT_TRUE(referencia);
            // Checks the outside writer first. 40 colours fit in a GIF table, so nothing should be
            // lost, and a later mismatch then points at our reader.
            EXPECT_EQ(*referencia, rgb);
            const LecturaCodec r = Llegeix("eina.gif");
            ASSERT_EQ(r.codi, 0);
            EXPECT_EQ(r.imatge, *referencia);
            EXPECT_EQ(r.avisos, 0);
            // Indices through the handed-back palette give the same pixels.
            const LecturaCodec ri = Llegeix("eina.gif", true);
            ASSERT_EQ(ri.codi, 0);
            EXPECT_EQ(ri.imatge.components, 1);
            // The indices are not compared with the source image, since each writer may order its
            // colour table as it likes; only the resulting colours have to agree.
            EXPECT_EQ(AplicaPaleta(ri.imatge, ri.paleta), *referencia);
        }
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaGIF, LlegeixGifbuildAmbTaulaLocalIEntrellacat)
{
    REQUEREIX_EINA("gifbuild");
    REQUEREIX_EINA("giftopnm");
    // A local table of 8 colours over a global one of 4; interlaced; 87a.
    const std::string text =
        "screen width 3\nscreen height 4\nscreen colors 4\nscreen background 0\npixel aspect byte 0\n\n"
        "screen map\n\trgb 000 000 000 is a\n\trgb 255 000 000 is b\n\trgb 000 255 000 is c\n"
        "\trgb 000 000 255 is d\nend\n\n"
        "image # 1\nimage left 0\nimage top 0\nimage interlaced\nimage map\n"
        "\trgb 010 020 030 is a\n\trgb 040 050 060 is b\n\trgb 070 080 090 is c\n\trgb 100 110 120 is d\n"
        "\trgb 130 140 150 is e\n\trgb 160 170 180 is f\n\trgb 190 200 210 is g\n\trgb 220 230 240 is h\nend\n"
        "image bits 3 by 4\nabc\ndef\ngha\nbcd\n";
    Escriu("descripcio.txt", text);
    const std::optional<std::string> gif = Executa({"gifbuild", L("descripcio.txt").string()});
    ASSERT_TRUE(gif);
    Escriu("local.gif", *gif);
    const std::optional<Imatge> referencia = Giftopnm(L("local.gif").string());
    ASSERT_TRUE(referencia);
    const LecturaCodec r = Llegeix("local.gif");
    ASSERT_EQ(r.codi, 0);
    EXPECT_EQ(r.imatge, *referencia);
    // The indices refer to the image's own table, which is handed back.
    const LecturaCodec ri = Llegeix("local.gif", true);
    ASSERT_EQ(ri.codi, 0);
    // 8 is the size of the local table. Reading through the global one would give 4 colours and
    // leave indices 4 to 7 without an entry.
    EXPECT_EQ(ri.colors, 8);
    // The letters a to h stand for indices 0 to 7, so the rows abc, def, gha, bcd unroll to this
    // sequence. It is in top-to-bottom order although the file is interlaced.
    EXPECT_EQ(ri.imatge.mostres, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3}));
    EXPECT_EQ(AplicaPaleta(ri.imatge, ri.paleta), *referencia);
}

// --- Crafted streams ---------------------------------------------------------------

TEST_F(ProvaGIF, ExtensionsVersionsIEntrellacat)
{
    const std::vector<uint8_t> paleta = PaletaProva(8);
    const Imatge index = ImatgeIndexada(6, 10, 8, 3);
    const Imatge rgb = AplicaPaleta(index, paleta);
    // The expected transparency is given as a flag and an index; -1 goes with a flag of 0.
    struct Cas {
        const char* nom;
        OpcionsGIF o;
        int transparent;
        int index_transparent;
    };
    std::vector<Cas> casos;
    OpcionsGIF o;
    o.abans_imatge = ControlGrafic(0x01, 7);
    casos.push_back({"transparent 7", o, 1, 7});
    // The extension still carries index 7, but with bit 0 clear the index must be ignored.
    o.abans_imatge = ControlGrafic(0x00, 7);
    casos.push_back({"no transparency", o, 0, -1});
    o = OpcionsGIF{};
    o.versio = "88a";
    // A nonzero aspect byte means a ratio of (17 + 15) / 64 = 0.5. The pixels must come out
    // unchanged, neither scaled nor refused.
    o.aspecte = 17;
    casos.push_back({"version 88a, nonsquare", o, 0, -1});
    o = OpcionsGIF{};
    o.versio = "87a";
    // The lengths are passed explicitly because the literals contain zero bytes, at which a plain
    // conversion would stop. 11 is 1 + 5 + 1 + 3 + 1: two sub-blocks with their length bytes and
    // the terminator. 17 is 1 + 11 + 1 + 3 + 1 in the same way.
    o.abans_imatge = Extensio(0xFE, std::string("\x05hello\x03 ab\0", 11)) +
                     Extensio(0xFF, std::string("\x0bNETSCAPE2.0\x03\x01\0\0\0", 17));
    casos.push_back({"comment and application extensions", o, 0, -1});
    o = OpcionsGIF{};
    o.entrellacat = true;
    casos.push_back({"interlaced", o, 0, -1});
    // The options are not reset here, so interlacing stays on from the previous case. The
    // 256-entry table is the 8-colour palette followed by black.
    o.minima = 8;
    o.colors_globals = 256;
    casos.push_back({"interlaced, code size 8", o, 0, -1});
    o = OpcionsGIF{};
    // The largest size accepted: clear is 2048 and the codes already take 12 bits, the most GIF's
    // LZW allows. Size 12 is among the refused files further down.
    o.minima = 11;
    casos.push_back({"code size 11", o, 0, -1});
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        const LecturaCodec r = LlegeixBytes(CreaGIF(index, paleta, cas.o), true);
        ASSERT_EQ(r.codi, 0);
        EXPECT_EQ(r.imatge, index);
        EXPECT_EQ(r.transparent, cas.transparent);
        EXPECT_EQ(r.index_transparent, cas.index_transparent);
        // The count reported is the size of the table in the file, 8 or 256 here, not the number
        // of colours the pixels use.
        EXPECT_EQ(r.colors, cas.o.colors_globals);
        EXPECT_EQ(AplicaPaleta(r.imatge, r.paleta), rgb);
        // The same bytes are read again as RGB, so both output modes are tested on every case.
        EXPECT_EQ(LlegeixBytes(CreaGIF(index, paleta, cas.o)).imatge, rgb);
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaGIF, PassadesDEntrellacat)
{
    // Stored row k holds the value k: output row r shows where it was stored.
    Imatge emmagatzemada = CreaImatge(1, 10, 1);
    for (int k = 0; k < 10; ++k)
        emmagatzemada.mostres[static_cast<size_t>(k)] = static_cast<uint8_t>(k);
    OpcionsGIF o;
    o.entrellacat = true;
    o.colors_globals = 16;
    o.minima = 4;
    // Supplying the data keeps CreaGIF from reordering the rows: they go into the stream as 0, 1,
    // 2 and so on while the header still says interlaced.
    o.dades = LZWSenseCompressio(emmagatzemada.mostres, 4);
    const LecturaCodec r = LlegeixBytes(CreaGIF(emmagatzemada, PaletaProva(16), o), true);
    ASSERT_EQ(r.codi, 0);
    // Pass offsets 2, 3 and 5.
    EXPECT_EQ(r.imatge.mostres, (std::vector<uint8_t>{0, 5, 3, 6, 2, 7, 4, 8, 1, 9}));
}

TEST_F(ProvaGIF, DadesLZWCorruptesDonenZeros)
{
    const std::vector<uint8_t> paleta = PaletaProva(8);
    const Imatge index = ImatgeIndexada(4, 3, 8, 5);
    auto amb_dades = [&](const std::string& dades) {
        OpcionsGIF o;
        o.dades = dades;
        return CreaGIF(index, paleta, o);
    };
    // clear, 1, 2, then code 13 while the next free is 11 (a code beyond it).
    const std::string salt = EmpaquetaCodis({{8, 4}, {1, 4}, {2, 4}, {13, 4}, {9, 4}});
    struct Cas {
        const char* nom;
        std::string bytes;
        std::vector<uint8_t> pixels;
        const char* avis;  // the one warning shown
    };
    // The image is 4 x 3, so each expected result is filled up to 12 pixels. Whatever the stream
    // fails to give must read as index 0.
    auto amb_zeros = [](std::vector<uint8_t> inici) {
        inici.resize(12, 0);
        return inici;
    };
    const std::vector<Cas> casos = {
        // The previous string again with its own first byte, then the end.
        {"code beyond the next free", amb_dades(salt), amb_zeros({1, 2, 2, 2}), "Corrupt data in GIF file"},
        {"end code early", amb_dades(EmpaquetaCodis({{8, 4}, {1, 4}, {2, 4}, {9, 4}})), amb_zeros({1, 2}),
         "Premature end of GIF image"},
        {"data ends", amb_dades(EmpaquetaCodis({{8, 4}, {1, 4}, {2, 4}})), amb_zeros({1, 2}), "Ran out of GIF bits"},
        {"non-byte code after a clear", amb_dades(EmpaquetaCodis({{8, 4}, {12, 4}, {9, 4}})), amb_zeros({}),
         "Corrupt data in GIF file"},
        {"bogus byte between blocks",
         [&] {
             OpcionsGIF o;
             o.abans_imatge = "x";
             return CreaGIF(index, paleta, o);
         }(),
         index.mostres, "Bogus char 0x78 in GIF file, ignoring"},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        const LecturaCodec r = LlegeixBytes(cas.bytes, true);
        // Damaged data is a warning and not a failure: the read still succeeds and delivers an
        // image of full size.
        ASSERT_EQ(r.codi, 0);
        EXPECT_EQ(r.imatge.mostres, cas.pixels);
        EXPECT_GE(r.avisos, 1);
        // Only the first warning of the object is shown.
        EXPECT_EQ(TextsQuadres(), std::vector<std::string>{std::string(cas.avis) + " (C:\\prova.gif)\n"});
    }
}

TEST_F(ProvaGIF, FitxersRefusats)
{
    const std::vector<uint8_t> paleta = PaletaProva(8);
    const Imatge index = ImatgeIndexada(4, 3, 8);
    const std::string bo = CreaGIF(index, paleta, OpcionsGIF{});
    // Builds a file from the default options with one change applied, so each case states just
    // what is wrong with it.
    auto opcions = [&](const std::function<void(OpcionsGIF&)>& canvi, const Imatge& im) {
        OpcionsGIF o;
        canvi(o);
        return CreaGIF(im, paleta, o);
    };
    // Offset of the first sub-block's length byte: signature 6, screen descriptor 7, table of 8
    // colours 24, image descriptor 10, minimum code size 1, so 48 in all. The cuts below use the
    // same sums; 48 + 3 keeps the length byte and two data bytes.
    const size_t inici_dades = 6 + 7 + 24 + 10 + 1;
    struct Cas {
        const char* nom;
        std::string bytes;
        int codi;  // of the library's message; 0: the catalogue's text below
        std::string text = {};
    };
    Imatge gran = index;
    // Only the declared size changes; the samples remain those of the 4 x 3 image. This image may
    // therefore be used only with data supplied, or CreaGIF would read rows that do not exist.
    gran.amplada = 65535;
    gran.alcada = 65535;
    const std::string refusat = "The image C:\\prova.gif declares ";
    Imatge buida = index;
    buida.amplada = 0;
    const std::vector<Cas> casos = {
        {"empty", "", GIF_NO_ES_GIF},
        {"three bytes", "GIF", GIF_NO_ES_GIF},
        {"not GIF", "PNG89a" + bo.substr(6), GIF_NO_ES_GIF},
        {"control extension of size 5", opcions([](OpcionsGIF& o) { o.abans_imatge = ControlGrafic(1, 2, 5); }, index),
         GIF_NO_ES_GIF},
        {"trailer before the image", bo.substr(0, 6 + 7 + 24) + ";", GIF_MASSA_POQUES_IMATGES},
        {"code size 1", opcions([](OpcionsGIF& o) { o.minima = 1; }, index), GIF_MIDA_CODI_FALSA},
        {"code size 12", opcions([](OpcionsGIF& o) { o.minima = 12; }, index), GIF_MIDA_CODI_FALSA},
        {"screen descriptor cut", bo.substr(0, 10), JERR_INPUT_EOF},
        {"colour table cut", bo.substr(0, 20), JERR_INPUT_EOF},
        {"image descriptor cut", bo.substr(0, 6 + 7 + 24 + 5), JERR_INPUT_EOF},
        {"no block after the table", bo.substr(0, 6 + 7 + 24), JERR_INPUT_EOF},
        {"sub-block cut", bo.substr(0, inici_dades + 3), JERR_INPUT_EOF},
        {"extension cut", bo.substr(0, 6 + 7 + 24) + "!\xFE\x10" "abc", JERR_INPUT_EOF},
        {"zero width", opcions([](OpcionsGIF&) {}, buida), GIF_NO_ES_GIF},
        // No more pixels than the image's data sub-blocks can code (12 bits
        // for 4096 pixels), whatever follows them in the file.
        {"interlaced 65535 x 65535", opcions([](OpcionsGIF& o) { o.entrellacat = true, o.dades = std::string("\0", 1); }, gran),
         0, refusat + "65535 x 65535 pixels, more than its 0 bytes of image data can code."},
        {"65535 x 65535", opcions([](OpcionsGIF& o) { o.dades = std::string("\0", 1); }, gran), 0,
         refusat + "65535 x 65535 pixels, more than its 0 bytes of image data can code."},
        {"interlaced 30000 x 30000, padded to 90 KB", GIFFet(30000, 30000, true, EnSubblocsGIF(LZWZerosGIF(1)), 90 * 1024),
         0, refusat + "30000 x 30000 pixels, more than its 2 bytes of image data can code."},
        {"interlaced 16384 x 16384, padded to 30 KB", GIFFet(16384, 16384, true, EnSubblocsGIF(LZWZerosGIF(1)), 30 * 1024),
         0, refusat + "16384 x 16384 pixels, more than its 2 bytes of image data can code."},
        {"65535 x 65535 in 400 KB of data", GIFFet(65535, 65535, false, EnSubblocsGIF(std::string(409000, '\0'))), 0,
         refusat + "65535 x 65535 pixels, more than its 409000 bytes of image data can code."},
        // One pixel past what two 12-bit codes could give.
        {"one pixel past 12 bits a 4096", GIFFet(8193, 1, false, EnSubblocsGIF(std::string(3, '\0'))), 0,
         refusat + "8193 x 1 pixels, more than its 3 bytes of image data can code."},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        const LecturaCodec r = LlegeixBytes(cas.bytes);
        const std::vector<std::string> textos = TextsQuadres();
        // A refusal must show exactly one message, neither none nor a second one from a later
        // step.
        ASSERT_EQ(textos.size(), 1u);
        if (cas.codi == 0) {
            // Refused before any row.
            EXPECT_TRUE(r.imatge.mostres.empty());
            EXPECT_EQ(textos[0], cas.text);
            continue;
        }
        EXPECT_EQ(r.codi, cas.codi);
        EXPECT_NE(textos[0].find(" (C:\\prova.gif)\n"), std::string::npos) << textos[0];
    }
    // As many pixels as 12-bit codes can give pass.
    EXPECT_EQ(LlegeixBytes(GIFFet(4096, 2, false, EnSubblocsGIF(std::string(3, '\0')))).imatge.mostres.size(),
              4096u * 2 * 3);
}

// Rows the data does not reach are zeros and are told apart: in stream
// order for a sequential image, and by pass for an interlaced one, whose
// passes are each decoded by a decoder of their own as their rows are asked
// for. Stored row k holds k + 1; the data ends after stored row 3.
TEST_F(ProvaGIF, FilesMesEnllaDeLesDades)
{
    // Values start at 1 so that a zero can only mean a row the data did not reach.
    Imatge emmagatzemada = CreaImatge(3, 20, 1);
    for (int k = 0; k < 20; ++k)
        for (int x = 0; x < 3; ++x)
            emmagatzemada.Fila(k)[x] = static_cast<uint8_t>(k + 1);
    const std::vector<uint8_t> quatre(emmagatzemada.mostres.begin(), emmagatzemada.mostres.begin() + 12);
    for (const bool entrellacat : {false, true}) {
        SCOPED_TRACE(entrellacat);
        OpcionsGIF o;
        o.entrellacat = entrellacat;
        o.colors_globals = 32;
        o.minima = 5;
        // Just the first 12 samples, four rows of 3, are coded, followed by an end code, while the
        // header declares 20 rows.
        o.dades = LZWSenseCompressio(quatre, 5);
        Escriu("curt.gif", CreaGIF(emmagatzemada, PaletaProva(32), o));
        std::FILE* f = ObreFitxer(C("curt.gif"), "rb");
        ASSERT_NE(f, nullptr);
        LectorFilesGIF* l = ObreLectorFilesGIF(f, C("curt.gif"));
        ASSERT_NE(l, nullptr);
        // Before any row is read the count is the full height; it drops to 4 only once reading has
        // come upon the end of the data.
        EXPECT_EQ(l->FilesAmbDades, 20u);
        std::vector<uint8_t> fila(3);
        PlansFila plans;
        plans.Pla[0] = fila.data();
        std::vector<int> valors, inventades;
        for (int y = 0; y < 20; ++y) {
            // The counter is compared around each read, which tells exactly which output rows were
            // made up and not merely how many.
            const uint32_t abans = l->FilesInventades;
            ASSERT_EQ(LlegeixFilaGIF(l, plans), 0);
            valors.push_back(fila[0]);
            if (l->FilesInventades > abans)
                inventades.push_back(y);
        }
        EXPECT_EQ(l->FilesAmbDades, 4u);
        // The reader goes first, while its FILE is still open; the FILE belongs to the test, which
        // closes it afterwards.
        TancaLectorFilesGIF(l);
        std::fclose(f);
        if (!entrellacat) {
            EXPECT_EQ(valors, (std::vector<int>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
            EXPECT_EQ(inventades, (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
            continue;
        }
        // Rows 0, 8, 16 and 4 (the first pass, and the second's first row).
        EXPECT_EQ(valors, (std::vector<int>{1, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}));
        EXPECT_EQ(inventades, (std::vector<int>{1, 2, 3, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19}));
    }
}

// --- The writer ------------------------------------------------------------------

TEST_F(ProvaGIF, EscritsLlegitsPerEinesExternes)
{
    REQUEREIX_EINA("giftext");
    REQUEREIX_EINA("giftopnm");
    REQUEREIX_EINA("gif2rgb");
    std::vector<uint8_t> grisos;
    for (int i = 0; i < 256; ++i)
        grisos.insert(grisos.end(), 3, static_cast<uint8_t>(i));
    struct Cas {
        const char* nom;
        Imatge imatge;
        EscripturaCodec e;
        std::vector<uint8_t> paleta;  // of the expected pixels
    };
    std::vector<Cas> casos;
    // Settings for writing an image of palette indices, with a palette of the given number of
    // colours.
    auto quantitzat = [](int colors) {
        EscripturaCodec e;
        e.quantitzat = true;
        e.paleta = PaletaProva(colors);
        return e;
    };
    casos.push_back({"2 colours", ImatgeIndexada(9, 4, 2), quantitzat(2), PaletaProva(2)});
    casos.push_back({"5 colours", ImatgeIndexada(5, 7, 5), quantitzat(5), PaletaProva(5)});
    // 301 x 97 is 29197 varied pixels, enough to use up the 4096 codes, so the encoder has to
    // clear its table and go on in the middle of the image.
    casos.push_back({"256 colours, table cleared at 4096", ImatgeIndexada(301, 97, 256), quantitzat(256),
                     PaletaProva(256)});
    casos.push_back({"one column", ImatgeIndexada(1, 300, 16), quantitzat(16), PaletaProva(16)});
    Imatge pla = CreaImatge(500, 400, 1);  // long runs: the longest strings
    casos.push_back({"one colour", pla, quantitzat(1), PaletaProva(1)});
    // No palette is given: the samples are grey levels, and the writer must supply a table in
    // which entry i is (i, i, i).
    EscripturaCodec gris;
    gris.espai = JCS_GRAYSCALE;
    casos.push_back({"256 greys, no map", ImatgeProva(33, 17, 1), gris, grisos});
    EscripturaCodec gris_mapa = quantitzat(3);
    gris_mapa.espai = JCS_GRAYSCALE;
    // Only the first component of each map entry counts, so the expected palette repeats the red
    // values: 7, 60 and 113 for the three greys.
    gris_mapa.components_mapa = 1;
    casos.push_back({"grey map", ImatgeIndexada(6, 6, 3), gris_mapa, [] {
                         std::vector<uint8_t> p;
                         const std::vector<uint8_t> q = PaletaProva(3);
                         for (int i = 0; i < 3; ++i)
                             p.insert(p.end(), 3, q[3 * i]);
                         return p;
                     }()});
    // Transparency must not alter the colours: the tools are still expected to give the plain
    // palette colour where the index is 255.
    EscripturaCodec transparent = quantitzat(256);
    transparent.indicadors_gif |= DESTI_GIF_TRANSPARENT;
    transparent.index_transparent = 255;
    casos.push_back({"transparent 255", ImatgeIndexada(8, 8, 256, 2), transparent, PaletaProva(256)});
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        ASSERT_EQ(EscriuGIF("sortida.gif", cas.e, cas.imatge), 0);
        const std::string cami = L("sortida.gif").string();
        const Imatge esperada = AplicaPaleta(cas.imatge, cas.paleta);
        EXPECT_TRUE(Executa({"giftext", cami}));
        const std::optional<Imatge> netpbm = Giftopnm(cami);
        ASSERT_TRUE(netpbm);
        EXPECT_EQ(*netpbm, esperada);
        EXPECT_EQ(Gif2rgb(cami), std::string(esperada.mostres.begin(), esperada.mostres.end()));
        const LecturaCodec r = Llegeix("sortida.gif", true);
        ASSERT_EQ(r.codi, 0);
        // Here the indices themselves must survive, which also shows that the writer keeps the
        // order of the palette.
        EXPECT_EQ(r.imatge, cas.imatge);
        EXPECT_EQ(r.avisos, 0);
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaGIF, CapcaleresEscrites)
{
    auto quantitzat = [](int colors) {
        EscripturaCodec e;
        e.quantitzat = true;
        e.paleta = PaletaProva(colors);
        return e;
    };
    // 2 colours: 1 bit, a table of 2, LZW minimum code size 2.
    ASSERT_EQ(EscriuGIF("dos.gif", quantitzat(2), ImatgeIndexada(3, 3, 2)), 0);
    std::string g = LlegeixFitxer(L("dos.gif"));
    EXPECT_EQ(g.substr(0, 6), "GIF87a");
    // 0x80 is a global table with size field 0, two entries. The signature and screen descriptor
    // take 13 bytes and the table 6, so the image descriptor starts at 13 + 6 and the code size
    // follows its 10 bytes. That size is 2 because GIF allows no smaller one, even for 1-bit
    // pixels.
    EXPECT_EQ(static_cast<uint8_t>(g[10]), 0x80);
    EXPECT_EQ(g[13 + 6], ',');
    EXPECT_EQ(g[13 + 6 + 10], 2);
    EXPECT_EQ(g.back(), ';');

    // 5 colours: 3 bits, a table of 8 whose last 3 entries are black.
    ASSERT_EQ(EscriuGIF("cinc.gif", quantitzat(5), ImatgeIndexada(3, 3, 5)), 0);
    g = LlegeixFitxer(L("cinc.gif"));
    // 0xA2 is the table flag, a colour resolution of 3 bits (stored as 2) and size field 2, that
    // is 2 << 2 = 8 entries. Five of them fill 15 bytes and the three black ones 9.
    EXPECT_EQ(static_cast<uint8_t>(g[10]), 0xA2);
    const std::vector<uint8_t> cinc = PaletaProva(5);
    EXPECT_EQ(g.substr(13, 15), std::string(cinc.begin(), cinc.end()));
    EXPECT_EQ(g.substr(13 + 15, 9), std::string(9, '\0'));
    EXPECT_EQ(g[13 + 24], ',');
    EXPECT_EQ(g[13 + 24 + 10], 3);

    // 256 greys without a map: the ramp; transparent 255: GIF89a and the
    // control extension right after the table.
    EscripturaCodec gris;
    gris.espai = JCS_GRAYSCALE;
    gris.indicadors_gif |= DESTI_GIF_TRANSPARENT;
    gris.index_transparent = 255;
    ASSERT_EQ(EscriuGIF("grisos.gif", gris, ImatgeProva(4, 4, 1)), 0);
    g = LlegeixFitxer(L("grisos.gif"));
    EXPECT_EQ(g.substr(0, 6), "GIF89a");
    // 0xF7 holds the table flag, 8 bits of resolution and size field 7, a table of 256 entries or
    // 768 bytes.
    EXPECT_EQ(static_cast<uint8_t>(g[10]), 0xF7);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(g.substr(13 + 3 * static_cast<size_t>(i), 3), std::string(3, static_cast<char>(i)));
    // The extension in order: introducer, label, length 4, transparency flag, two bytes of delay,
    // index 255, terminator. The image descriptor starts 8 bytes later, with its width at offset
    // 5.
    EXPECT_EQ(g.substr(13 + 768, 8), std::string("\x21\xF9\x04\x01\x00\x00\xFF\x00", 8));
    EXPECT_EQ(LlegeixU16(g, 13 + 768 + 8 + 5), 4u);

    const LecturaCodec r = Llegeix("grisos.gif", true);
    EXPECT_EQ(r.transparent, 1);
    EXPECT_EQ(r.index_transparent, 255);
}

TEST_F(ProvaGIF, EscripturesRefusades)
{
    // Every refusal below aims at this file, whose contents must still be intact afterwards.
    Escriu("vell.gif", "old contents of the file");
    EscripturaCodec cmyk;
    cmyk.espai = JCS_CMYK;
    EXPECT_EQ(EscriuGIF("vell.gif", cmyk, ImatgeProva(2, 2, 1)), GIF_SORTIDA_NO_GRIS_NI_RGB);
    EscripturaCodec tres;
    tres.quantitzat = true;
    tres.paleta = PaletaProva(4);
    tres.components = 3;
    EXPECT_EQ(EscriuGIF("vell.gif", tres, ImatgeIndexada(2, 2, 4)), GIF_SORTIDA_CONFOSA);
    EscripturaCodec q = tres;
    // Undoes the component count that caused the previous refusal, so that this case gets as far
    // as the size check. In 16 bits a width of 65536 would turn into 0.
    q.components = -1;
    // 16-bit sizes are never wrapped.
    EXPECT_EQ(EscriuGIF("vell.gif", q, ImatgeIndexada(65536, 1, 4)), JERR_IMAGE_TOO_BIG);
    // A GIF table ends at 256 entries; the small image makes sure that the palette is the only
    // thing wrong.
    q.paleta = PaletaProva(300);
    EXPECT_EQ(EscriuGIF("vell.gif", q, ImatgeIndexada(2, 2, 4)), MASSA_ENTRADES_MAPA_COLORS);
    EXPECT_EQ(LlegeixFitxer(L("vell.gif")), "old contents of the file");
    // One message for each of the four refused writes.
    EXPECT_EQ(TextsQuadres().size(), 4u);

    // A write to this Linux device fails for lack of space although opening it works. Where it
    // does not exist the check is skipped.
    std::FILE* ple = std::fopen("/dev/full", "wb");
    if (ple) {
        // The component count is reset here too; otherwise the settings would be refused before
        // anything was written. EscriuAmbDesti is called directly because the device itself must
        // be the destination.
        tres.components = -1;
        EXPECT_EQ(EscriuAmbDesti("/dev/full", ple, Codec::GIF, tres, ImatgeIndexada(200, 200, 4)), JERR_FILE_WRITE);
        std::fclose(ple);
    }
}

}  // namespace
