// The converteix_raster tool on JPEG 2000 files (sizes, samples, windows and
// bitmaps as opj_decompress and bmptopnm give them, metadata text) and its
// conversion commands (a JPEG that djpeg reads, band files back, exit codes).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "imatges/codec_prova.h"
#include "imatges/imatges_fetes.h"
#include "imatges/memoria_limitada.h"

namespace {

class ProvaConverteixRasterJP2 : public SistemaProva {
protected:
    std::string Cami(const std::string& nom) const { return (Arrel() / nom).string(); }
};

ResultatOrdre Eina(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), SistemaProva::DirectoriBinaris() + "/converteix_raster");
    return ExecutaOrdre(arguments);
}

void Desa(const std::string& nom, const std::string& contingut)
{
    std::ofstream f(nom, std::ios::binary);
    f << contingut;
}

std::string Carrega(const std::string& nom)
{
    return LlegeixBytes(nom);
}

Imatge Mostres(int amplada, int alcada, int components)
{
    Imatge im = CreaImatge(amplada, alcada, components);
    for (int y = 0; y < alcada; ++y)
        for (int x = 0; x < amplada; ++x)
            for (int k = 0; k < components; ++k)
                im.Fila(y)[x * components + k] = static_cast<uint8_t>((x * 7 + y * 3 + k * 50) % 256);
    return im;
}

}  // namespace

TEST_F(ProvaConverteixRasterJP2, SizesSamplesWindowsAndBitmaps)
{
    REQUEREIX_EINA("opj_compress");
    REQUEREIX_EINA("opj_decompress");
    REQUEREIX_EINA("bmptopnm");
    for (int components : {1, 3}) {
        SCOPED_TRACE(components);
        const std::string pnm = Cami(components == 1 ? "f.pgm" : "f.ppm"), jp2 = Cami("f.jp2");
        Desa(pnm, EscriuPNM(Mostres(48, 26, components)));
        ASSERT_TRUE(Executa({"opj_compress", "-i", pnm, "-o", jp2, "-n", "3"}));
        const ResultatOrdre mides = Eina({"mides", jp2});
        ASSERT_EQ(mides.codi, 0);
        EXPECT_EQ(mides.sortida, "48 26 " + std::to_string(components) + " 0 0\n");
        // Whole: as opj_decompress writes it.
        const std::string ref = Cami(components == 1 ? "ref.pgm" : "ref.ppm");
        ASSERT_TRUE(Executa({"opj_decompress", "-i", jp2, "-o", ref}));
        ASSERT_EQ(Eina({"llegeix", jp2, Cami("tot.pnm")}).codi, 0);
        EXPECT_EQ(LlegeixPNM(Carrega(Cami("tot.pnm"))), LlegeixPNM(Carrega(ref)));
        // A window at half size: the map rectangle 8 to 40 by 6 to 22 gives
        // columns 4 to 20 and rows 2 to 10 of the half-size image (the
        // pixels past its right and bottom edges included).
        const ResultatOrdre f = Eina({"finestra", jp2, "8", "40", "6", "22", "16", "8", Cami("fin.pnm")});
        ASSERT_EQ(f.codi, 0);
        EXPECT_EQ(f.sortida, "0 0.5 8 42 4 22 17 9 4 2\n");
        const std::string ref_fin = Cami(components == 1 ? "fin.pgm" : "fin.ppm");
        ASSERT_TRUE(Executa({"opj_decompress", "-i", jp2, "-o", ref_fin, "-r", "1", "-d", "8,4,42,22"}));
        const auto nostra = LlegeixPNM(Carrega(Cami("fin.pnm")));
        ASSERT_TRUE(nostra);
        EXPECT_EQ(nostra, LlegeixPNM(Carrega(ref_fin)));
        // The bitmap of the same window behind a file header: bmptopnm.
        const ResultatOrdre d = Eina({"dib", jp2, "8", "40", "6", "22", "16", "8", Cami("fin.bmp")});
        ASSERT_EQ(d.codi, 0);
        const auto bmp = Executa({"bmptopnm", Cami("fin.bmp")});
        ASSERT_TRUE(bmp);
        EXPECT_EQ(LlegeixPNM(*bmp), nostra);
        const ResultatOrdre md = Eina({"metadades", jp2});
        EXPECT_EQ(md.codi, 0);
        EXPECT_NE(md.sortida.find("IMAGE::COMPRESSION_BLOCK_SIZE"), std::string::npos) << md.sortida;
        const ResultatOrdre html = Eina({"metadades", jp2, "--html"});
        EXPECT_NE(html.sortida.find("<"), std::string::npos);
        const ResultatOrdre desc = Eina({"descriu", jp2});
        ASSERT_EQ(desc.codi, 0);
        EXPECT_EQ(desc.sortida.rfind(std::to_string(components) + " ", 0), 0u) << desc.sortida;
    }
}

TEST_F(ProvaConverteixRasterJP2, ConversionCommands)
{
    REQUEREIX_EINA("djpeg");
    REQUEREIX_EINA("cjpeg");
    // A JPEG made by cjpeg to bands and back to a JPEG that djpeg reads.
    const std::string ppm = Cami("f.ppm"), jpeg = Cami("f.jpg");
    Desa(ppm, EscriuPNM(Mostres(30, 20, 3)));
    const auto cj = Executa({"cjpeg", "-quality", "90", ppm});
    ASSERT_TRUE(cj);
    Desa(jpeg, *cj);
    ASSERT_EQ(Eina({"de-jpeg", jpeg, Cami("r.img"), Cami("g.img"), Cami("b.img")}).codi, 0);
    EXPECT_EQ(Carrega(Cami("r.img")).empty(), false);
    ASSERT_EQ(Eina({"a-jpeg", Cami("o.jpg"), Cami("r.img"), Cami("g.img"), Cami("b.img"), "--qualitat", "95",
                    "--flags", "0x10"})
                  .codi,
              0);
    const auto o = Executa({"djpeg", "-pnm", Cami("o.jpg")});
    ASSERT_TRUE(o);
    const auto im = LlegeixPNM(*o);
    ASSERT_TRUE(im);
    EXPECT_EQ(im->amplada, 30);
    EXPECT_EQ(im->components, 3);
    ASSERT_EQ(Eina({"de-jpeg", jpeg, Cami("h.bmp"), "--escala", "1", "2"}).codi, 0);
    ASSERT_EQ(Eina({"banda-a-gif", Cami("r.gif"), Cami("r.img")}).codi, 0);
    EXPECT_EQ(Carrega(Cami("r.gif")).substr(0, 6), "GIF87a");
    struct Cas {
        std::vector<std::string> arguments;
        int codi;
    };
    for (const Cas& c : std::vector<Cas>{
             {{"a-jpeg", Cami("o.jpg")}, 2},
             {{"a-jpeg", Cami("o.jpg"), Cami("r.img"), "--qualitat", "101"}, 2},
             {{"de-jpeg", jpeg, Cami("x.img"), "--escala", "1"}, 2},
             {{"de-jpeg", jpeg, Cami("x.img"), "--flags", "zz"}, 2},
             {{"finestra", Cami("f.jp2")}, 2},
             {{"de-jpeg", Cami("cap.jpg"), Cami("x.bmp")}, 1},
             {{"de-jpeg", jpeg, Cami("x.tif")}, 1},
             {{"a-jpeg", Cami("o.jpg"), Cami("r.img"), Cami("g.img")}, 1},
         }) {
        std::string text;
        for (const auto& a : c.arguments)
            text += a + " ";
        SCOPED_TRACE(text);
        EXPECT_EQ(Eina(c.arguments).codi, c.codi);
    }
}

// llegeix writes a JPEG 2000 image as its rows are decoded, in blocks: a
// 1000 x 1000 image in two tiles, a block each, gives the samples
// opj_decompress gives, and a 200-byte codestream of 70000 x 70000 pixels of
// 3 bands in one tile (15 GB of samples, and OpenJPEG's structures for every
// code-block of the tile for each block of rows) is refused at once, within a
// memory limit, with a message naming the file.
TEST_F(ProvaConverteixRasterJP2, LlegeixPerBlocsDinsLaMemoria)
{
    REQUEREIX_EINA("opj_decompress");
    struct Cas {
        std::string nom, bytes;
        int codi;
    };
    for (const Cas& c : std::vector<Cas>{{"mitjana.j2c", CodiJ2K(1000, 1000, 1000, 500, 3), 0},
                                         {"gran.j2c", CodiJ2K(70000, 70000, 70000, 70000, 3), 1}}) {
        SCOPED_TRACE(c.nom);
        Desa(Cami(c.nom), c.bytes);
        const ResultatLimitat r = ExecutaAmbMemoriaLimitada([&] {
            const ResultatOrdre o = Eina({"llegeix", Cami(c.nom), Cami("sortida.pnm")});
            rusage u{};
            getrusage(RUSAGE_CHILDREN, &u);
            return std::to_string(o.codi) + " " + std::to_string(u.ru_maxrss) + "\n" + o.errors;
        });
        ASSERT_TRUE(r.acabat);
        EXPECT_LT(r.segons, 20.0);
        EXPECT_EQ(r.text.substr(0, 2), std::to_string(c.codi) + " ") << r.text;
#ifndef VX_AMB_ASAN
        EXPECT_LT(std::stol(r.text.substr(2)), 256 * 1024) << r.text;
#endif
        if (c.codi == 0) {
            ASSERT_TRUE(Executa({"opj_decompress", "-i", Cami(c.nom), "-o", Cami("ref.ppm")}));
            EXPECT_EQ(LlegeixPNM(Carrega(Cami("sortida.pnm"))), LlegeixPNM(Carrega(Cami("ref.ppm"))));
        } else {
            EXPECT_NE(r.text.find("The image /"), std::string::npos) << r.text;
            EXPECT_NE(r.text.find("gran.j2c is damaged or too large to be read"), std::string::npos) << r.text;
        }
    }
}
