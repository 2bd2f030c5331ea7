// The converteix_raster tool: images it writes read by netpbm and libjpeg's
// djpeg, outside images read as they read them, palettes, and exit codes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "imatges/codec_prova.h"
#include "imatges/imatges_fetes.h"
#include "imatges/memoria_limitada.h"

namespace {

class ProvaConverteixRaster : public SistemaProva {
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

// The tool under the memory limit, with the environment's variables given:
// "CODE KB\n" with the peak memory of the run (memoria_limitada.h), then
// its standard error.
ResultatLimitat EinaLimitada(const std::vector<std::string>& arguments,
                             const std::vector<std::pair<std::string, std::string>>& entorn = {})
{
    return ExecutaAmbMemoriaLimitada([&] {
        const std::string pic = "/tmp/vx_pic_memoria." + std::to_string(getpid());
        std::vector<std::string> ordre = arguments;
        ordre.insert(ordre.begin(), SistemaProva::DirectoriBinaris() + "/converteix_raster");
        ordre = OrdreProgramaLimitat(ordre, LIMIT_MEMORIA_PROVA, pic);
        for (const auto& [nom, valor] : entorn)
            setenv(nom.c_str(), valor.c_str(), 1);
        const ResultatOrdre r = ExecutaOrdre(ordre);
        const long kb = PicProgramaKB(pic);
        std::remove(pic.c_str());
        return std::to_string(r.codi) + " " + std::to_string(kb) + "\n" + r.errors + "\n-- stdout:\n" + r.sortida;
    });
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

// --components: a colour image written grey is cjpeg's -grayscale file, a
// grey one written in colour is cjpeg's file of its greys as colours.
TEST_F(ProvaConverteixRaster, JPEGAmbAltresComponents)
{
    REQUEREIX_EINA("cjpeg");
    const Imatge color = Prova(45, 19, 3, false), gris = Prova(45, 19, 1, false);
    Imatge gris_en_color = CreaImatge(45, 19, 3);
    for (size_t i = 0; i < gris.mostres.size(); ++i)
        for (size_t k = 0; k < 3; ++k)
            gris_en_color.mostres[i * 3 + k] = gris.mostres[i];
    Desa(Cami("color.ppm"), EscriuPNM(color));
    Desa(Cami("gris.pgm"), EscriuPNM(gris));
    Desa(Cami("gris.ppm"), EscriuPNM(gris_en_color));
    struct Cas {
        std::string pnm, components;
        std::vector<std::string> cjpeg;
    };
    for (const Cas& c : {Cas{"color.ppm", "1", {"cjpeg", "-grayscale", Cami("color.ppm")}},
                         Cas{"gris.pgm", "3", {"cjpeg", Cami("gris.ppm")}}}) {
        SCOPED_TRACE(c.pnm);
        ASSERT_EQ(Eina({"escriu", "jpeg", Cami("sortida.jpg"), Cami(c.pnm), "--components", c.components}).codi, 0);
        const auto seu = Executa(c.cjpeg);
        ASSERT_TRUE(seu);
        EXPECT_TRUE(Carrega(Cami("sortida.jpg")) == *seu);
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

// Images cut in half. A JPEG reads whole with the library's first warning
// (exit 0); a GIF or PNG that the library stops in gives the rows read before
// it, as a PNM that netpbm reads, and its message (exit 1); a BMP, read whole
// before its first row, gives nothing and leaves the old file.
TEST_F(ProvaConverteixRaster, ImatgesTallades)
{
    REQUEREIX_EINA("pamtopnm");
    // Varied colours, so that the compressed rows run over the whole file.
    const Imatge im = ImatgeProva(160, 120, 3);
    const Imatge pocs = Prova(160, 120, 3, true);
    struct Cas {
        std::string tipus;
        const Imatge* im;
        int codi;
        std::string missatge;  // on standard error, before " (" and the name
        bool sencera;  // every row given
    };
    const std::vector<Cas> casos = {
        {"jpeg", &im, 0, "Premature end of JPEG file", true},
        {"gif", &pocs, 1, "Premature end of input file", false},
        {"png", &im, 1, "ends before the data it declares: the file is cut short or damaged.", false},
        {"bmp", &im, 1, "Premature end of input file", false},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.tipus);
        const std::string sencer = Cami("sencer." + c.tipus), tallat = Cami("tallat." + c.tipus);
        Desa(Cami("entrada.pnm"), EscriuPNM(*c.im));
        ASSERT_EQ(Eina({"escriu", c.tipus, sencer, Cami("entrada.pnm")}).codi, 0);
        const std::string bytes = Carrega(sencer);
        Desa(tallat, bytes.substr(0, bytes.size() / 2));
        ASSERT_EQ(Eina({"llegeix", sencer, Cami("sencer.pnm")}).codi, 0);
        const auto tot = LlegeixPNM(Carrega(Cami("sencer.pnm")));
        ASSERT_TRUE(tot);

        Desa(Cami("tallat.pnm"), "old contents");
        const ResultatOrdre r = Eina({"llegeix", tallat, Cami("tallat.pnm")});
        EXPECT_EQ(r.codi, c.codi);
        EXPECT_NE(r.errors.find(c.missatge), std::string::npos) << r.errors;
        // Each names the file: the library's text before it, or the PNG reader's own message around it.
        if (c.tipus != "png") {
            EXPECT_NE(r.errors.find(c.missatge + " (/"), std::string::npos) << r.errors;
        } else {
            EXPECT_NE(r.errors.find("The PNG image " + tallat + " ends"), std::string::npos) << r.errors;
        }
        const std::string sortida = Carrega(Cami("tallat.pnm"));
        if (c.tipus == "bmp") {
            EXPECT_EQ(sortida, "old contents");
            continue;
        }
        const auto llegida = LlegeixPNM(sortida);
        ASSERT_TRUE(llegida);
        EXPECT_EQ(llegida->amplada, c.im->amplada);
        if (c.sencera) {
            EXPECT_EQ(llegida->alcada, c.im->alcada);
            continue;
        }
        // The rows read, as the whole file gives them, in a PNM that netpbm reads.
        EXPECT_GT(llegida->alcada, 0);
        EXPECT_LT(llegida->alcada, c.im->alcada);
        const size_t mida = llegida->mostres.size();
        EXPECT_TRUE(std::equal(llegida->mostres.begin(), llegida->mostres.end(), tot->mostres.begin()));
        EXPECT_EQ(sortida.size(), sortida.find("255\n") + 4 + mida);
        const auto netpbm = Executa({"pamtopnm", Cami("tallat.pnm")});
        ASSERT_TRUE(netpbm);
        EXPECT_EQ(LlegeixPNM(*netpbm), llegida);
    }
}

// A file whose signature is damaged goes to the reader its extension names,
// which says what it expected: not "Not a JPEG file" for a PNG or for an
// OS/2 bitmap array.
TEST_F(ProvaConverteixRaster, SignaturaMalmesaNomenaElFormat)
{
    Desa(Cami("entrada.pnm"), EscriuPNM(Prova(8, 4, 3, false)));
    ASSERT_EQ(Eina({"escriu", "png", Cami("bo.png"), Cami("entrada.pnm")}).codi, 0);
    ASSERT_EQ(Eina({"escriu", "bmp", Cami("bo.bmp"), Cami("entrada.pnm")}).codi, 0);
    std::string png = Carrega(Cami("bo.png"));
    png[3] = 'X';
    std::string bmp = Carrega(Cami("bo.bmp"));
    bmp[1] = 'A';
    struct Cas {
        std::string nom, bytes, missatge;
    };
    for (const Cas& c : std::vector<Cas>{{"malmes.png", png, "malmes.png is not a PNG image: it does not begin with the PNG signature."},
                                         {"os2.bmp", bmp, "Not a BMP file - does not start with BM"}}) {
        SCOPED_TRACE(c.nom);
        Desa(Cami(c.nom), c.bytes);
        for (const std::string ordre : {"llegeix", "mides"}) {
            std::vector<std::string> arguments{ordre, Cami(c.nom)};
            if (ordre == "llegeix")
                arguments.push_back(Cami("x.pnm"));
            const ResultatOrdre r = Eina(arguments);
            EXPECT_EQ(r.codi, 1);
            EXPECT_NE(r.errors.find(c.missatge), std::string::npos) << r.errors;
            EXPECT_EQ(r.errors.find("Not a JPEG file"), std::string::npos) << r.errors;
        }
    }
}

// A file that declares far more than it holds, read by the tool under a
// memory limit: the command (llegeix and de-jpeg get FILE and OUT, a-jpeg OUT
// and FILE, others FILE), its exit, what it says, the rows it writes and its
// peak memory (memoria_limitada.h).
namespace {

struct CasHostil {
    std::string nom, bytes;
    std::vector<std::string> ordre;
    std::vector<std::pair<std::string, std::string>> entorn;
    int codi;
    std::string missatge;  // on standard error or output
    long files;  // of OUT, a PNM; -1: no OUT written
    long pic_mb;  // the peak stays below
};

void ComprovaCasosHostils(const std::vector<CasHostil>& casos, const std::function<std::string(const std::string&)>& cami)
{
    for (const CasHostil& c : casos) {
        std::string nom_cas = c.nom;
        for (const std::string& o : c.ordre)
            nom_cas += " " + o;
        for (const auto& [variable, valor] : c.entorn)
            nom_cas += " " + variable + "=" + valor;
        SCOPED_TRACE(nom_cas);
        Desa(cami(c.nom), c.bytes);
        const std::string sortida = cami(c.nom + (c.ordre[0] == "llegeix" ? ".pnm" : c.ordre[0] == "de-jpeg" ? ".bmp" : ".jpg"));
        std::filesystem::remove(sortida);
        std::vector<std::string> arguments{c.ordre[0]};
        if (c.ordre[0] == "a-jpeg")
            arguments.push_back(sortida);
        arguments.push_back(cami(c.nom));
        if (c.ordre[0] == "llegeix" || c.ordre[0] == "de-jpeg")
            arguments.push_back(sortida);
        arguments.insert(arguments.end(), c.ordre.begin() + 1, c.ordre.end());
        const ResultatLimitat r = EinaLimitada(arguments, c.entorn);
        ASSERT_TRUE(r.acabat) << r.text;
        EXPECT_LT(r.segons, 60.0);
        EXPECT_EQ(r.text.substr(0, 2), std::to_string(c.codi) + " ") << r.text;
        EXPECT_NE(r.text.find(c.missatge), std::string::npos) << r.text;
        const long kb = std::stol(r.text.substr(2));
        EXPECT_GE(kb, 0);
        EXPECT_LT(kb, c.pic_mb * 1024) << r.text;
        if (c.files < 0) {
            EXPECT_FALSE(std::filesystem::exists(sortida));
            continue;
        }
        // The header gives the rows written, and the file holds them.
        std::ifstream f(sortida, std::ios::binary);
        std::string tipus;
        long amplada = 0, alcada = 0, maxim = 0;
        f >> tipus >> amplada >> alcada >> maxim;
        f.get();
        EXPECT_EQ(alcada, c.files);
        const long components = tipus == "P6" ? 3 : 1;
        EXPECT_EQ(static_cast<long>(std::filesystem::file_size(sortida)),
                  static_cast<long>(f.tellg()) + amplada * alcada * components);
        std::filesystem::remove(sortida);
    }
}

std::string Declara(const char* mida, size_t bytes, bool gif)
{
    return std::string("declares ") + mida + " pixels, more than its " +
           (gif ? std::to_string(bytes) + " bytes of image data can code"
                : "file of " + std::to_string(bytes) + " bytes can hold");
}

}  // namespace

// GIF and PNG files that declare far more than they hold: a GIF whose image
// data (its own sub-blocks, not the padding after them) cannot code its
// pixels at 12 bits for 4096 is refused before anything is decoded, with
// both sizes, by the readers, the size queries and the conversions; rows
// made up past the end of the data stop once they pass the rows the data
// held and 8 MB; an interlaced GIF is given by rows without being held
// whole, and its size is told without decoding it; a PNG of a million by a
// million pixels whose data holds two rows gives those two rows.
TEST_F(ProvaConverteixRaster, GIFIPNGQueDeclarenMesDelQueTenen)
{
    std::string gif44 = "GIF89a\xFF\xFF\xFF\xFF";
    gif44 += std::string("\0\0\0,\0\0\0\0\xFF\xFF\xFF\xFF\0\x08\x12", 15) + std::string(18, '\0') + '\0';
    ASSERT_EQ(gif44.size(), 44u);
    // Two rows of 3 million bytes (a filter byte each), compressed.
    std::string files_png(2 * 3000001, '\0');
    files_png[1] = 7;
    std::string idat(compressBound(static_cast<uLong>(files_png.size())), '\0');
    uLongf mida_idat = static_cast<uLongf>(idat.size());
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(idat.data()), &mida_idat,
                       reinterpret_cast<const Bytef*>(files_png.data()), static_cast<uLong>(files_png.size())),
              Z_OK);
    idat.resize(mida_idat);
    const std::string png = IHDR(1000000, 1000000, 8, 2, 0) + Fragment("IDAT", idat) + Fragment("IEND", "");
    // One pixel's code, then padding after the trailer.
    const std::string bloc_petit = EnSubblocsGIF(LZWZerosGIF(1));
    ASSERT_EQ(bloc_petit.size(), 3u);
    const std::string i30000 = GIFFet(30000, 30000, true, bloc_petit, 90 * 1024);
    // 400 KB of data sub-blocks, far from 65535 x 65535 pixels.
    const std::string zeros_400k(409000, '\0');
    // The data of 32 rows of 4000, then more sub-blocks after the end code.
    const std::string gif_32_files = EnSubblocsGIF(LZWZerosGIF(32 * 4000) + std::string(50000, '\x55'));
    // A real interlaced image of 4.3 G pixels in 1.5 MB.
    const std::string z65535 = GIFFet(65535, 65535, true, EnSubblocsGIF(LZWZerosGIF(uint64_t{65535} * 65535)));
    ComprovaCasosHostils(
        {
            {"i30000.gif", i30000, {"llegeix"}, {}, 1, Declara("30000 x 30000", 2, true), -1, 16},
            {"i30000.gif", i30000, {"a-jpeg"}, {}, 1, "i30000.gif " + Declara("30000 x 30000", 2, true), -1, 16},
            {"i16384.gif", GIFFet(16384, 16384, true, bloc_petit, 30 * 1024), {"llegeix"}, {}, 1,
             Declara("16384 x 16384", 2, true), -1, 16},
            {"i65535.gif", GIFFet(65535, 65535, true, bloc_petit, 400 * 1024), {"llegeix"}, {}, 1,
             Declara("65535 x 65535", 2, true), -1, 16},
            {"i65535.gif", GIFFet(65535, 65535, true, bloc_petit, 400 * 1024), {"mides"}, {}, 1,
             Declara("65535 x 65535", 2, true), -1, 16},
            {"s65535.gif", GIFFet(65535, 65535, false, EnSubblocsGIF(zeros_400k)), {"llegeix"}, {}, 1,
             Declara("65535 x 65535", zeros_400k.size(), true), -1, 16},
            {"44.gif", gif44, {"llegeix"}, {}, 1, Declara("65535 x 65535", 18, true), -1, 16},
            {"g30000.gif", GIFFet(4000, 30000, false, gif_32_files), {"llegeix"}, {}, 1,
             "holds only 32 of the 30000 rows it declares: reading stopped after 699 rows made up", 32 + 699, 16},
            {"z65535.gif", z65535, {"mides"}, {}, 0, "65535 65535 1 0 0", -1, 16},
            {"z65535.gif", z65535, {"descriu"}, {}, 0, "COLOR", -1, 16},
            // 64 MB by rows.
            {"z8192.gif", GIFFet(8192, 8192, true, EnSubblocsGIF(LZWZerosGIF(uint64_t{8192} * 8192))),
             {"llegeix", "--index"}, {}, 0, "", 8192, 16},
            {"gran.png", png, {"llegeix"}, {}, 1, "gran.png is damaged or too large to be read: Not enough image data", 2, 128},
        },
        [&](const std::string& nom) { return Cami(nom); });
}

// JPEG files that declare far more than they hold: a Huffman-coded image
// whose file cannot hold a bit for each 8 x 8 block is refused before
// anything is decoded, with both sizes, by the readers and the conversions;
// an arithmetic-coded one is bound by the decoder's memory limit (JPEGMEM,
// else 1000 MB), and so are the planes of a whole image; rows made up past
// the end of the data stop once they pass the rows the data held and 8 MB;
// a file cut short keeps its rows and its filler with the warning.
TEST_F(ProvaConverteixRaster, JPEGQueDeclarenMesDelQueTenen)
{
    const std::string jpeg_8_gris = JPEGFet(8, 8, 1);
    const std::string b65500 = CanviaMidaJPEG(jpeg_8_gris, 65500, 65500);
    const std::string jpeg_8_progressiu = JPEGFet(8, 8, 3, true);
    const std::string jpeg_8_aritmetic = JPEGFet(8, 8, 3, true, true);
    // The data of 32 rows of 4000, declaring 30000, padded after its end so
    // that the file could hold a bit a block.
    std::string jpeg_32_files = CanviaMidaJPEG(JPEGFet(4000, 32, 1), 4000, 30000);
    jpeg_32_files.resize(240 * 1024, '\0');
    const std::string foto = JPEGFet(1600, 1200, 3);
    const std::string made_up = "holds only 32 of the 30000 rows it declares: reading stopped after 2097 rows made up";
    ComprovaCasosHostils(
        {
            {"b65500.jpg", b65500, {"llegeix"}, {}, 1, Declara("65500 x 65500", jpeg_8_gris.size(), false), -1, 16},
            {"b65500.jpg", b65500, {"llegeix", "--planar"}, {}, 1, Declara("65500 x 65500", jpeg_8_gris.size(), false),
             -1, 16},
            {"b65500.jpg", b65500, {"de-jpeg"}, {}, 1, Declara("65500 x 65500", jpeg_8_gris.size(), false), -1, 16},
            {"p65500.jpg", CanviaMidaJPEG(jpeg_8_progressiu, 65500, 65500), {"llegeix"}, {}, 1,
             Declara("65500 x 65500", jpeg_8_progressiu.size(), false), -1, 16},
            {"a65500.jpg", CanviaMidaJPEG(jpeg_8_aritmetic, 65500, 65500), {"llegeix"}, {}, 1,
             "needs 12873 MB of memory, more than the 1000 MB allowed (JPEGMEM)", -1, 16},
            // Past the limit JPEGMEM sets, and within the default one.
            {"a2000.jpg", CanviaMidaJPEG(jpeg_8_aritmetic, 2000, 2000), {"llegeix"}, {{"JPEGMEM", "5m"}}, 1,
             "needs 12 MB of memory, more than the 5 MB allowed (JPEGMEM)", -1, 16},
            {"a2000.jpg", CanviaMidaJPEG(jpeg_8_aritmetic, 2000, 2000), {"llegeix"}, {}, 0, "", 2000, 64},
            {"f30000.jpg", jpeg_32_files, {"llegeix"}, {}, 1, made_up, 32 + 2097, 16},
            {"f30000.jpg", jpeg_32_files, {"llegeix", "--planar"}, {{"JPEGMEM", "100m"}}, 1,
             "needs 120 MB of memory, more than the 100 MB allowed (JPEGMEM)", -1, 16},
            {"f30000.jpg", jpeg_32_files, {"llegeix", "--planar"}, {}, 1, made_up, 32 + 2097, 160},
            {"tallada.jpg", foto.substr(0, foto.size() * 6 / 10), {"llegeix"}, {}, 0, "Premature end of JPEG file (/",
             1200, 16},
        },
        [&](const std::string& nom) { return Cami(nom); });
}

// escriu takes its PNM a block of rows at a time: a 12 MB image written as
// JPEG, PNG or GIF raises the tool's peak memory far less than the image's size
// over what the tool needs to start. The PNM is written a row at a time, so
// that the test's own size (which a child starts from) stays small.
TEST_F(ProvaConverteixRaster, EscriuEnMemoriaDePoquesFiles)
{
    constexpr int COSTAT = 2048;
    {
        std::ofstream f(Cami("gran.pnm"), std::ios::binary);
        f << "P6\n" << COSTAT << " " << COSTAT << "\n255\n";
        std::string fila(COSTAT * 3, '\0');
        for (int y = 0; y < COSTAT; ++y) {
            for (int x = 0; x < COSTAT; ++x)
                for (int k = 0; k < 3; ++k)
                    fila[static_cast<size_t>(x * 3 + k)] = static_cast<char>(((x / 3 + y / 2 + k) % 5) * 60);
            f << fila;
        }
    }
    Desa(Cami("petit.pnm"), EscriuPNM(Prova(8, 8, 3, true)));
    // The peak of a run in KB ("CODE KB" first in the text).
    auto pic_kb = [](const ResultatLimitat& r) {
        EXPECT_TRUE(r.acabat);
        EXPECT_EQ(r.text.substr(0, 2), "0 ") << r.text;
        return r.text.size() > 2 ? std::stol(r.text.substr(2)) : 0L;
    };
    // Not BMP: its rows are stored bottom row first, so its writer holds the
    // image whole.
    for (const std::string tipus : {"jpeg", "png", "gif"}) {
        SCOPED_TRACE(tipus);
        const long petit = pic_kb(EinaLimitada({"escriu", tipus, Cami("petit." + tipus), Cami("petit.pnm")}));
        const long gran = pic_kb(EinaLimitada({"escriu", tipus, Cami("gran." + tipus), Cami("gran.pnm")}));
        EXPECT_LT(gran - petit, 4 * 1024) << "image of " << COSTAT * COSTAT * 3 / 1024 << " KB";
    }
}

// A one-band raster made from a described JPEG is a layer of its own: its
// REL's identifier is made from its own name, not kept from the JPEG's.
TEST_F(ProvaConverteixRaster, UnaBandaDUnJPEGDescritTeIdentificadorPropi)
{
    Desa(Cami("r.img"), std::string(12, '\x40'));
    ASSERT_EQ(ExecutaOrdre({SistemaProva::DirectoriBinaris() + "/bandes", "crea-rel", Cami("rI.rel"), Cami("r.img"), "4", "3",
                            "1", "0", "4", "0", "3"})
                  .codi,
              0);
    ASSERT_EQ(Eina({"a-jpeg", Cami("c.jpg"), Cami("r.img")}).codi, 0);
    ASSERT_EQ(Eina({"de-jpeg", Cami("c.jpg"), Cami("o.img")}).codi, 0);
    auto identificador = [&](const std::string& rel) {
        const std::string text = Carrega(Cami(rel));
        const size_t i = text.find("\nFileIdentifier=");
        return i == std::string::npos ? std::string() : text.substr(i + 16, text.find_first_of("\r\n", i + 1) - i - 16);
    };
    const std::string jpeg = identificador("cJ.rel");
    const std::string raster = identificador("oI.rel");
    EXPECT_FALSE(jpeg.empty());
    EXPECT_TRUE(std::regex_match(raster, std::regex("o_[0-9]{5}"))) << raster << " (the JPEG's: " << jpeg << ")";
}
