// The converteix_raster tool: images it writes read by netpbm and libjpeg's
// djpeg, outside images read as they read them, palettes, and exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "imatges/codec_prova.h"

namespace {

class ProvaConverteixRaster : public SistemaProva {
protected:
    std::string Cami(const std::string& nom) const { return (Arrel() / nom).string(); }
};

ResultatOrdre Eina(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), std::string(VX_BIN_DIR) + "/converteix_raster");
    return ExecutaOrdre(arguments);
}

void Desa(const std::string& nom, const std::string& contingut)
{
    std::ofstream f(nom, std::ios::binary);
    f << contingut;
}

std::string Carrega(const std::string& nom)
{
    std::ifstream f(nom, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A colour image of a few distinct colours (a GIF holds it), or smooth.
Imatge Prova(int amplada, int alcada, int components, bool pocs_colors)
{
    Imatge im = CreaImatge(amplada, alcada, components);
    for (int y = 0; y < alcada; ++y)
        for (int x = 0; x < amplada; ++x)
            for (int k = 0; k < components; ++k)
                im.Fila(y)[x * components + k] =
                    pocs_colors ? static_cast<uint8_t>(((x / 3 + y / 2 + k) % 5) * 60)
                                : static_cast<uint8_t>((x * 7 + y * 3 + k * 50) % 256);
    return im;
}

std::vector<uint8_t> Grisos()
{
    std::vector<uint8_t> p;
    for (int i = 0; i < 256; ++i)
        p.insert(p.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
    return p;
}

}  // namespace

// Written GIF, BMP and PNG files read back by netpbm equal to the source, and
// the tool reads them back to the same colours.
TEST_F(ProvaConverteixRaster, EscritILlegitPerNetpbm)
{
    REQUEREIX_EINA("giftopnm");
    REQUEREIX_EINA("bmptopnm");
    REQUEREIX_EINA("pngtopnm");
    const Imatge color = Prova(37, 11, 3, true);
    const Imatge gris = Prova(29, 6, 1, false);
    struct Cas {
        std::string tipus, eina;
        const Imatge* im;
    };
    for (const Cas& c : {Cas{"gif", "giftopnm", &color}, Cas{"gif", "giftopnm", &gris},
                         Cas{"bmp", "bmptopnm", &color}, Cas{"png", "pngtopnm", &color}}) {
        SCOPED_TRACE(c.tipus + " " + std::to_string(c.im->components));
        const std::string pnm = Cami("entrada.pnm"), sortida = Cami("sortida." + c.tipus);
        Desa(pnm, EscriuPNM(*c.im));
        ASSERT_EQ(Eina({"escriu", c.tipus, sortida, pnm}).codi, 0);
        const auto seva = Executa({c.eina, sortida});
        ASSERT_TRUE(seva);
        const auto llegida = LlegeixPNM(*seva);
        ASSERT_TRUE(llegida);
        const Imatge esperada = c.im->components == 3 ? *c.im : AplicaPaleta(*c.im, Grisos());
        if (llegida->components == 1)
            EXPECT_EQ(*llegida, *c.im);  // netpbm gives a grey GIF as PGM
        else
            EXPECT_EQ(*llegida, esperada);
        // The tool reads its own file as colours (P6).
        const std::string tornada = Cami("tornada.pnm");
        ASSERT_EQ(Eina({"llegeix", sortida, tornada}).codi, 0);
        const auto nostra = LlegeixPNM(Carrega(tornada));
        ASSERT_TRUE(nostra);
        EXPECT_EQ(*nostra, esperada);
        const ResultatOrdre mides = Eina({"mides", sortida});
        ASSERT_EQ(mides.codi, 0);
        std::istringstream in(mides.sortida);
        int columnes = 0, files = 0;
        in >> columnes >> files;
        EXPECT_EQ(columnes, c.im->amplada);
        EXPECT_EQ(files, c.im->alcada);
    }
}

// JPEG: the tool's file is byte for byte cjpeg's, and its rows (by rows and
// whole) are djpeg's.
TEST_F(ProvaConverteixRaster, JPEGComCjpegIDjpeg)
{
    REQUEREIX_EINA("cjpeg");
    REQUEREIX_EINA("djpeg");
    for (int components : {1, 3}) {
        SCOPED_TRACE(components);
        const Imatge im = Prova(45, 19, components, false);
        const std::string pnm = Cami("entrada.pnm"), jpeg = Cami("sortida.jpg");
        Desa(pnm, EscriuPNM(im));
        ASSERT_EQ(Eina({"escriu", "jpeg", jpeg, pnm, "--qualitat", "83"}).codi, 0);
        const auto seu = Executa({"cjpeg", "-quality", "83", pnm});
        ASSERT_TRUE(seu);
        EXPECT_TRUE(Carrega(jpeg) == *seu);
        const auto djpeg = Executa({"djpeg", "-pnm", jpeg});
        ASSERT_TRUE(djpeg);
        for (const std::string planar : {"", "--planar"}) {
            std::vector<std::string> args{"llegeix", jpeg, Cami("files.pnm")};
            if (!planar.empty())
                args.push_back(planar);
            ASSERT_EQ(Eina(args).codi, 0);
            EXPECT_TRUE(Carrega(Cami("files.pnm")) == *djpeg) << planar;
        }
        const ResultatOrdre mides = Eina({"mides", jpeg});
        EXPECT_EQ(mides.codi, 0);
        EXPECT_EQ(mides.sortida.rfind("45 19 " + std::to_string(components) + " ", 0), 0u) << mides.sortida;
        EXPECT_EQ(Eina({"bits", jpeg}).sortida, components == 1 ? "8\n" : "24\n");
    }
}

// GIF indices as P5 and remapped onto a target palette; palette comparison
// and the reserved colours.
TEST_F(ProvaConverteixRaster, IndexsIPaletes)
{
    const Imatge color = Prova(10, 4, 3, true);
    const std::string pnm = Cami("c.pnm"), gif = Cami("c.gif");
    Desa(pnm, EscriuPNM(color));
    ASSERT_EQ(Eina({"escriu", "gif", gif, pnm}).codi, 0);
    // The distinct colours in order of appearance, as indices.
    ASSERT_EQ(Eina({"llegeix", gif, Cami("i.pnm"), "--index"}).codi, 0);
    const auto index = LlegeixPNM(Carrega(Cami("i.pnm")));
    ASSERT_TRUE(index);
    ASSERT_EQ(index->components, 1);
    std::vector<std::vector<uint8_t>> vistos;
    for (size_t i = 0; i < index->mostres.size(); ++i) {
        const std::vector<uint8_t> c(color.mostres.begin() + 3 * i, color.mostres.begin() + 3 * i + 3);
        size_t n = 0;
        while (n < vistos.size() && vistos[n] != c)
            ++n;
        if (n == vistos.size())
            vistos.push_back(c);
        EXPECT_EQ(index->mostres[i], n);
    }
    // A target palette of the same colours in reverse order: reversed
    // indices, the same colours.
    std::string desti;
    for (size_t i = 0; i < vistos.size(); ++i) {
        const auto& c = vistos[vistos.size() - 1 - i];
        desti += std::to_string(i) + " " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " +
                 std::to_string(c[2]) + "\n";
    }
    Desa(Cami("desti.pal"), desti);
    ASSERT_EQ(Eina({"llegeix", gif, Cami("r.pnm"), "--index", "--paleta-desti", Cami("desti.pal")}).codi, 0);
    const auto remapat = LlegeixPNM(Carrega(Cami("r.pnm")));
    ASSERT_TRUE(remapat);
    for (size_t i = 0; i < remapat->mostres.size(); ++i)
        EXPECT_EQ(remapat->mostres[i], vistos.size() - 1 - index->mostres[i]);
    ASSERT_EQ(Eina({"llegeix", gif, Cami("rc.pnm"), "--paleta-desti", Cami("desti.pal")}).codi, 0);
    EXPECT_EQ(LlegeixPNM(Carrega(Cami("rc.pnm"))), color);

    Desa(Cami("a.pal"), "0 1 2 3\n1 4 5 6\n");
    Desa(Cami("b.pal"), "0 1 2 3\n1 4 5 6\n");
    Desa(Cami("c.pal"), "0 1 2 3\n1 4 5 6\n2 7 8 9\n");
    EXPECT_EQ(Eina({"compara-paletes", Cami("a.pal"), Cami("b.pal")}).sortida, "0\n");
    EXPECT_NE(Eina({"compara-paletes", Cami("a.pal"), Cami("c.pal")}).sortida, "0\n");
    EXPECT_EQ(Eina({"compara-paletes", Cami("a.pal"), Cami("b.pal"), "--ta", "1"}).sortida, "1\n");
    EXPECT_EQ(Eina({"compara-paletes", Cami("a.pal"), Cami("b.pal"), "--ta", "1", "--tb", "1"}).sortida, "0\n");

    // Two colours, then the reserved ones.
    const ResultatOrdre crea = Eina({"crea-paleta", Cami("a.pal")});
    ASSERT_EQ(crea.codi, 0);
    std::istringstream in(crea.sortida);
    int nombre = 0, i = -1, r = -1, g = -1, b = -1;
    in >> nombre >> i >> r >> g >> b;
    EXPECT_EQ(nombre, 32);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(b, 3);
}

// Exit codes: 2 for usage, 1 for what the library or the files refuse; a
// failed write leaves the old file as it stood.
TEST_F(ProvaConverteixRaster, CodisDeSortida)
{
    Desa(Cami("no.jpg"), "this is no image at all");
    Desa(Cami("bo.pnm"), EscriuPNM(Prova(4, 3, 3, false)));
    Desa(Cami("antic.gif"), "old contents");
    // 300 distinct colours: no GIF.
    Imatge moltes = CreaImatge(300, 1, 3);
    for (int x = 0; x < 300; ++x) {
        moltes.mostres[3 * x] = static_cast<uint8_t>(x);
        moltes.mostres[3 * x + 1] = static_cast<uint8_t>(x / 256);
    }
    Desa(Cami("moltes.pnm"), EscriuPNM(moltes));
    struct Cas {
        std::vector<std::string> arguments;
        int codi;
    };
    const std::vector<Cas> casos = {
        {{}, 2},
        {{"desconeguda"}, 2},
        {{"mides"}, 2},
        {{"llegeix", Cami("bo.pnm")}, 2},
        {{"escriu", "tiff", Cami("x"), Cami("bo.pnm")}, 2},
        {{"escriu", "jpeg", Cami("x"), Cami("bo.pnm"), "--qualitat", "abc"}, 2},
        {{"escriu", "bmp", Cami("x"), Cami("bo.pnm"), "--qualitat", "50"}, 2},
        {{"escriu", "gif", Cami("x"), Cami("bo.pnm"), "--desconeguda"}, 2},
        {{"mides", Cami("no.jpg")}, 1},
        {{"mides", Cami("no_hi_es.jpg")}, 1},
        {{"llegeix", Cami("no.jpg"), Cami("x.pnm")}, 1},
        {{"escriu", "gif", Cami("antic.gif"), Cami("moltes.pnm")}, 1},
        {{"escriu", "png", Cami("x.png"), Cami("no.jpg")}, 1},
        {{"escriu", "bmp", Cami("x.bmp"), Cami("bo.pnm")}, 0},
    };
    for (const Cas& c : casos) {
        std::string text;
        for (const auto& a : c.arguments)
            text += a + " ";
        SCOPED_TRACE(text);
        EXPECT_EQ(Eina(c.arguments).codi, c.codi);
    }
    EXPECT_EQ(Carrega(Cami("antic.gif")), "old contents");
    EXPECT_FALSE(std::filesystem::exists(Cami("x.pnm")));
}
