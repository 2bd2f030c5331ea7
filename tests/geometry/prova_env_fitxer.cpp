// Extents of layer files (images, rasters, vectors, maps, written back) and
// the envelope index of a file list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/llistes.h"
#include "general/stb.h"
#include "geometry/env.h"
#include "plataforma/noms.h"

namespace {

// Common ground for the file tests: the message table is loaded in English, since expected texts
// are compared literally, and the INI cache is emptied at the end so that no test reads another's
// keys. The helpers write sample images and metadata into the test's folder.
class ProvaExtensio : public ProvaUnitatC {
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
    void TearDown() override
    {
        ReiniciaCauINI();
        ProvaUnitatC::TearDown();
    }
    // A PPM of the size, compressed by cjpeg into the name.
    void EscriuJPEG(const std::string& nom, int amplada, int alcada) const
    {
        std::string ppm = "P6\n" + std::to_string(amplada) + " " + std::to_string(alcada) + "\n255\n";
        // Binary PPM takes three bytes per pixel after the header. The widening to size_t comes
        // first, so the product is not computed in int.
        ppm.append(static_cast<size_t>(amplada) * alcada * 3, '\x40');
        Escriu("imatge.ppm", ppm);
        ASSERT_TRUE(Executa({"cjpeg", "-outfile", L(nom).string(), L("imatge.ppm").string()}));
    }
    // The extent section comes last, so a caller can append more keys or a whole new section to
    // the text. Version 5 is accepted by the readers; the raster test passes 3 to get a refusal.
    static std::string Rel(const std::string& extent, int versio = 5)
    {
        return "[VERSIO]\r\nVersMetaDades=" + std::to_string(versio) + "\r\n[EXTENT]\r\n" + extent;
    }
};

void EsperaEnv(const Envolupant& e, double min_x, double max_x, double min_y, double max_y)
{
    EXPECT_EQ(e.MinX, min_x);
    EXPECT_EQ(e.MaxX, max_x);
    EXPECT_EQ(e.MinY, min_y);
    EXPECT_EQ(e.MaxY, max_y);
}

std::string Dvc(double min_x, double max_x, double min_y, double max_y)
{
    char extent[256];
    // Seventeen significant digits bring a double back unchanged from text, which lets the tests
    // compare extents with exact equality.
    std::snprintf(extent, sizeof extent,
                  "min. X      : %.17g\r\nmax. X      : %.17g\r\nmin. Y      : %.17g\r\nmax. Y      : %.17g\r\n", min_x,
                  max_x, min_y, max_y);
    return "file title  : Roads\r\nid type     : long\r\nfile type   : ascii\r\nobject type : line\r\n"
           "ref. system : UTM\r\nref. units  : m\r\nunit dist.  : 1.000000\r\n" +
           std::string(extent) + "pos'n error : 1\r\nresolution  : 1\r\ncomment     : c\r\n";
}
const std::string DVC = Dvc(10, 20, 30, 40);

// The grid is 10 columns by 5 rows at resolution 10, so a matching extent measures 100 by 50, as
// in the calls below.
std::string Doc(double min_x, double max_x, double min_y, double max_y)
{
    char extent[256];
    std::snprintf(extent, sizeof extent,
                  "min. X      : %.17g\r\nmax. X      : %.17g\r\nmin. Y      : %.17g\r\nmax. Y      : %.17g\r\n", min_x,
                  max_x, min_y, max_y);
    return "file title  : Land cover\r\ndata type   : byte\r\nfile type   : binary\r\ncolumns     : 10\r\n"
           "rows        : 5\r\nref. system : UTM-31N-RI/VOR\r\nref. units  : m\r\nunit dist.  : 1.000000\r\n" +
           std::string(extent) +
           "pos'n error : unknown\r\nresolution  : 10\r\nmin. value  : 0\r\nmax. value  : 255\r\n"
           "value units : classes\r\nvalue error : unknown\r\nflag value  : 255\r\nflag def'n  : no data\r\n"
           "legend cats : 0\r\ncomment     : first comment\r\n";
}

}  // namespace

TEST_F(ProvaExtensio, ImagesFromTheirRelOrTheirHeader)
{
    REQUEREIX_EINA("cjpeg");
    EscriuJPEG("photo.JPG", 640, 480);
    Envolupant e;
    EXPECT_EQ(DonaEnvolupantFitxer(e, C("photo.JPG")), 0);
    // An image without metadata is framed in pixels, from 0 to its width and height.
    EsperaEnv(e, 0, 640, 0, 480);

    // The REL's four keys win and the header is not needed.
    Escriu("photoJ.rel", "[EXTENT]\r\nMinX=1\r\nMaxX=2\r\nMinY=3\r\nMaxY=4\r\n");
    EXPECT_EQ(DonaEnvolupantRaster(e, C("photo.JPG")), 0);
    EsperaEnv(e, 1, 2, 3, 4);
    // photoJ.rel is about to be rewritten under the same name; without emptying the cache the next
    // read could still see the four old keys.
    ReiniciaCauINI();
    // MaxX alone: the header gives both.
    Escriu("photoJ.rel", "[EXTENT]\r\nMaxX=2\r\n");
    EXPECT_EQ(DonaEnvolupantRaster(e, C("photo.JPG")), 0);
    // The lone MaxX=2 is dropped, not mixed with the header: the width stays 640.
    EsperaEnv(e, 0, 640, 0, 480);
    ReiniciaCauINI();

    // No header and no REL: MaxX and MaxY stay unset, still 0.
    Escriu("trencada.jpg", "not a jpeg");
    // An unreadable header is not a failure here: the call returns 0, and the caller has to
    // recognise 1e300 as an unset maximum.
    EXPECT_EQ(DonaEnvolupantRaster(e, C("trencada.jpg")), 0);
    EsperaEnv(e, 0, 1e300, 0, 1e300);
    // Takes away whatever messages the bad image left, without checking them.
    TextsQuadres();
}

TEST_F(ProvaExtensio, PngFromItsHeader)
{
    REQUEREIX_EINA("convert");
    ASSERT_TRUE(Executa({"convert", "-size", "33x17", "xc:red", L("mapa.png").string()}));
    Envolupant e;
    EXPECT_EQ(DonaEnvolupantFitxer(e, C("mapa.png")), 0);
    EsperaEnv(e, 0, 33, 0, 17);
}

TEST_F(ProvaExtensio, RastersFromMetadataRelOrDoc)
{
    struct Cas {
        std::string rel;
        int resultat;
        Envolupant esperat;
    };
    // Row by row: MinXGlobal=5 wins over MinX=6; missing minima become 0; a missing MaxX is taken
    // from columns=30, giving 0 to 30; with no columns either it stays at 1e300; and metadata of
    // version 3 is refused, with the empty envelope as output.
    const std::vector<Cas> casos{
        {Rel("MinXGlobal=5\r\nMinX=6\r\nMaxX=9\r\nMinY=1\r\nMaxY=2\r\n"), 0, {5, 9, 1, 2}},
        {Rel("MinX=6\r\nMaxX=9\r\nMinY=1\r\nMaxY=2\r\n"), 0, {6, 9, 1, 2}},
        {Rel("MaxX=9\r\nMaxY=2\r\n"), 0, {0, 9, 0, 2}},
        {Rel("MinY=1\r\nMaxY=2\r\n") + "[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns=30\r\n", 0, {0, 30, 1, 2}},
        {Rel("MinY=1\r\nMaxY=2\r\n"), 0, {0, 1e300, 1, 2}},
        {Rel("MinX=6\r\nMaxX=9\r\nMinY=1\r\nMaxY=2\r\n", 3), 1, {1e300, -1e300, 1e300, -1e300}},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.rel);
        Escriu("sceneI.rel", c.rel);
        Envolupant e;
        // No scene.img is created: the extent comes from the metadata alone.
        EXPECT_EQ(DonaEnvolupantFitxer(e, C("scene.img")), c.resultat);
        EsperaEnv(e, c.esperat.MinX, c.esperat.MaxX, c.esperat.MinY, c.esperat.MaxY);
        const std::vector<std::string> q = TextsQuadres();
        if (c.resultat) {
            ASSERT_EQ(q.size(), 1u);
            // For a raster the message carries the name without its extension, while the vector
            // test expects res.pnt in full.
            EXPECT_EQ(q[0], "Cannot open metadata file.\n -> C:\\scene");
        } else {
            EXPECT_TRUE(q.empty());
        }
        ReiniciaCauINI();
    }
    // An old .doc beside it.
    EsborraFitxer(C("sceneI.rel"));
    Escriu("scene.doc", Doc(400000, 400100, 4600000, 4600050));
    Envolupant e;
    EXPECT_EQ(DonaEnvolupantFitxer(e, C("scene.tif")), 0);
    EsperaEnv(e, 400000, 400100, 4600000, 4600050);
}

TEST_F(ProvaExtensio, VectorsAndTheirExtentWrittenBack)
{
    Escriu("roadsA.rel", Rel("MinXGlobal=1\r\nMinX=2\r\nMaxX=3\r\nMinY=4\r\n"));
    Envolupant e;
    EXPECT_EQ(DonaEnvolupantFitxer(e, C("roads.ARC")), 0);
    // MinXGlobal=1 wins over MinX=2, as for rasters, but the missing MaxY stays at the empty
    // envelope's -1e300, where a raster would give 1e300.
    EsperaEnv(e, 1, 3, 4, -1e300);

    // Values such as 0.1 and 1e14 + 0.5 come back equal only if the extent is written with enough
    // digits for a full double.
    const Envolupant nou{-1.25, 1e14 + 0.5, 0.1, 123456.789};
    EXPECT_EQ(EscriuEnvolupantVector(nou, C("roads.arc")), 0);
    EscriuCadenaINI(nullptr, nullptr, nullptr, C("roadsA.rel"));
    ReiniciaCauINI();
    const std::string rel = Llegeix("roadsA.rel");
    // Writing must remove MinXGlobal: since it wins over MinX on reading, the old 1 would
    // otherwise hide the new -1.25.
    EXPECT_EQ(rel.find("Global"), std::string::npos);
    EXPECT_EQ(DonaEnvolupantVector(e, C("roads.arc")), 0);
    EsperaEnv(e, nou.MinX, nou.MaxX, nou.MinY, nou.MaxY);

    // Documentation only.
    Escriu("old.dvc", DVC);
    EXPECT_EQ(DonaEnvolupantFitxer(e, C("old.vec")), 0);
    EsperaEnv(e, 10, 20, 30, 40);
    EXPECT_EQ(EscriuEnvolupantVector({11, 21, 31, 41}, C("old.vec")), 0);
    EXPECT_EQ(DonaEnvolupantFitxer(e, C("old.vec")), 0);
    EsperaEnv(e, 11, 21, 31, 41);

    // Neither: message 4 with the absolute name and the empty envelope.
    EXPECT_EQ(DonaEnvolupantFitxer(e, C("res.pnt")), 1);
    EsperaEnv(e, 1e300, -1e300, 1e300, -1e300);
    EXPECT_EQ(EscriuEnvolupantVector({0, 1, 0, 1}, C("res.pnt")), 1);
    const std::vector<std::string> q = TextsQuadres();
    // One message from the failed read and one from the failed write.
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0], "Cannot open metadata file.\n -> C:\\res.pnt");
}

TEST_F(ProvaExtensio, MapsFromTheirViewOrTheirLayers)
{
    // The layers frame a at x 10 to 20, y 30 to 40; b at x -5 to 0, y 35 to 100; and r at x 0 to
    // 100, y 0 to 50. The cases below combine these.
    Escriu("capes/a.dvc", DVC);
    Escriu("capes/bA.rel", Rel("MinX=-5\r\nMaxX=0\r\nMinY=35\r\nMaxY=100\r\n"));
    Escriu("capes/r.doc", Doc(0, 100, 0, 50));
    struct Cas {
        std::string mapa;
        Envolupant esperat;
        const char* missatge;
    };
    // A complete general view is used alone. A partial one is widened by the layers: in the second
    // case X 1 to 2 joined with 10 to 20 gives 1 to 20, while Y comes from the layer only. Without
    // a view the layers are joined, so a and b give -5 to 20 by 30 to 100. A layer that can't be
    // read costs a message, not the result.
    const std::vector<Cas> casos{
        {"[VISTA_GENERAL]\nMinX=1\nMaxX=2\nMinY=3\nMaxY=4\n[VECTOR_1]\nFitxer=capes\\a.vec\n", {1, 2, 3, 4}, nullptr},
        // MaxY missing: MinY unset too, as MinX without MaxX.
        {"[VISTA_GENERAL]\nMinX=1\nMaxX=2\nMinY=3\n[VECTOR_1]\nFitxer=capes\\a.vec\n", {1, 20, 30, 40}, nullptr},
        // No MaxX: MinX unset too.
        {"[VISTA_GENERAL]\nMinX=1\nMinY=3\nMaxY=4\n[VECTOR_1]\nFitxer=.\\capes\\a.vec\n", {10, 20, 3, 40}, nullptr},
        // VECTOR_2 missing: VECTOR_3 is never read.
        {"[VECTOR_1]\nFitxer=capes\\a.vec\n[VECTOR_3]\nFitxer=capes\\b.arc\n", {10, 20, 30, 40}, nullptr},
        {"[VECTOR_1]\nFitxer=capes\\a.vec\n[VECTOR_2]\nFitxer=capes\\b.arc\n", {-5, 20, 30, 100}, nullptr},
        // A raster and an RGB raster: the combination message, the RGB left out.
        {"[RASTER_1]\nFitxer=capes\\r.img\n[RASTER_RGB_1]\nFitxerR=capes\\b.arc\n", {0, 100, 0, 50}, "RASTER_RGB_1"},
        {"[RASTER_RGB_1]\nFitxerR=capes\\r.img\n[VECTOR_1]\nFitxer=capes\\cap.vec\n", {0, 100, 0, 50},
         "Cannot open metadata file."},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.mapa);
        Escriu("mapa.vxm", c.mapa);
        Envolupant e;
        // The map call returns 0 even in the cases that leave a message, so the return code alone
        // doesn't tell that a layer was left out.
        EXPECT_EQ(DonaEnvolupantFitxer(e, C("mapa.vxm")), 0);
        EsperaEnv(e, c.esperat.MinX, c.esperat.MaxX, c.esperat.MinY, c.esperat.MaxY);
        const std::vector<std::string> q = TextsQuadres();
        ASSERT_EQ(q.size(), c.missatge ? 1u : 0u);
        if (c.missatge) {
            EXPECT_NE(q[0].find(c.missatge), std::string::npos) << q[0];
        }
        ReiniciaCauINI();
    }

    const Envolupant actual{1, 2, 3, 4}, general{-1.5, 2.25, 3, 1e7};
    EXPECT_EQ(EscriuEnvolupantsVista_VXM(&actual, &general, C("mapa.vxm")), 0);
    ReiniciaCauINI();
    const std::string m = Llegeix("mapa.vxm");
    // Numbers go into the map with six decimals, so the sample values are ones that six decimals
    // hold exactly.
    EXPECT_NE(m.find("MinX=-1.500000"), std::string::npos);
    EXPECT_NE(m.find("MaxY=10000000.000000"), std::string::npos);
    Envolupant e;
    DonaEnvolupantMapa_VXM(e, C("mapa.vxm"));
    // Reading the map gives the second envelope, the general view, and not the current one.
    EsperaEnv(e, -1.5, 2.25, 3, 1e7);
}

// --- The envelope index ------------------------------------------------------------------

namespace {

// Adds a list of vectors to the fixture. Only the documentation of each vector is written, which
// is enough for its extent, and the list gets a fixed file time because an index is judged stale
// by its time.
class ProvaIndex : public ProvaExtensio {
protected:
    // n vectors in sub/ with documentation of the given envelopes, and the list.
    void EscriuCapes(const std::vector<Envolupant>& envs, const std::string& llista = "capes.lst")
    {
        std::string text;
        for (size_t i = 0; i < envs.size(); ++i) {
            const std::string nom = "v" + std::to_string(i);
            Escriu("sub/" + nom + ".dvc", Dvc(envs[i].MinX, envs[i].MaxX, envs[i].MinY, envs[i].MaxY));
            text += "sub\\" + nom + ".vec\r\n";
        }
        Escriu(llista, text, 1700000000);
    }
};

}  // namespace

TEST_F(ProvaIndex, NameLayoutAndStaleness)
{
    // The index name is the list's name with its last character turned into '{'. A name already
    // ending so, or an empty one, has no index name and gives an empty string.
    EXPECT_EQ(DonaNomIndexEnvolupants("a.lst"), "a.ls{");
    EXPECT_EQ(DonaNomIndexEnvolupants("a.ls{"), "");
    EXPECT_EQ(DonaNomIndexEnvolupants(""), "");

    // The MinY values are out of order and 10 appears twice, with MaxY 50 and 11, so both the
    // sorting and the running maxima have work to do.
    EscriuCapes({{0, 1, 30, 31}, {0, 1, 10, 50}, {0, 1, 20, 21}, {0, 1, 10, 11}, {0, 1, 40, 41}});
    std::vector<std::string> noms;
    const auto envs = CreaIndexEnvolupants(C("capes.lst"), noms);
    ASSERT_TRUE(envs);
    ASSERT_EQ(envs->size(), 5u);
    std::vector<double> min_y;
    for (const Envolupant& e : *envs)
        min_y.push_back(e.MinY);
    EXPECT_EQ(min_y, (std::vector<double>{10, 10, 20, 30, 40}));
    // The index takes the time of its list; the staleness check further down depends on this.
    EXPECT_EQ(Hora("capes.ls{"), Hora("capes.lst"));

    const std::string f = Llegeix("capes.ls{");
    // The length is given because the signature ends in a null byte, which a plain C string would
    // lose.
    EXPECT_EQ(f.substr(0, 8), std::string("ENV 2.0\0", 8));
    // Reads a double at a byte offset; copying avoids any demand on alignment. With five entries
    // the layout is: signature at 0, total envelope at 8, count at 40, envelopes at 48, running
    // maxima at 208, name length at 248 and names from 252.
    auto d = [&](size_t at) {
        double v;
        std::memcpy(&v, f.data() + at, 8);
        return v;
    };
    EXPECT_EQ(d(8), 0);
    EXPECT_EQ(d(32), 50);
    // Running maxima, non-decreasing.
    for (int i = 1; i < 5; ++i)
        EXPECT_LE(d(48 + 160 + 8 * (i - 1)), d(48 + 160 + 8 * i));
    // The maxima run over entries sorted by MinY, so the first is simply the first entry's own
    // MaxY.
    EXPECT_EQ(d(48 + 160), (*envs)[0].MaxY);
    const uint32_t l = static_cast<uint8_t>(f[48 + 200]);
    EXPECT_EQ(l, std::string("sub\\v0.vec").size() + 1);
    // Names sit in fixed slots of the longest length plus a null: 10 + 1 = 11 bytes here, so the
    // file measures 252 + 55 = 307.
    EXPECT_EQ(f.size(), 52 + 200 + 5 * l);
    // Two entries tie at MinY 10, so the first name may be v1 or v3; its digit and extension are
    // taken from the file itself and only the rest is checked.
    EXPECT_EQ(f.substr(252, 11), std::string("sub\\v", 5) + f.substr(257, 5) + '\0');

    Envolupant h;
    EXPECT_EQ(DonaEnvolupantIndexEnvolupants(h, C("capes.lst")), 0);
    EsperaEnv(h, 0, 1, 10, 50);
    // Names come back absolute and in the order of the envelopes.
    const auto tots = ConsultaIndexEnvolupants(C("capes.lst"), noms, nullptr);
    ASSERT_TRUE(tots);
    // Reading each named file again proves that names and envelopes were sorted together.
    for (size_t i = 0; i < noms.size(); ++i) {
        Envolupant e;
        DonaEnvolupantFitxer(e, noms[i]);
        EXPECT_EQ(e.MinY, (*tots)[i].MinY) << noms[i];
        EXPECT_EQ(noms[i].rfind("C:\\sub\\v", 0), 0u) << noms[i];
    }

    // The list edited an hour later: stale, and a search rebuilds it.
    PosaHora("capes.lst", 1700003600);
    // A stale index is not used: asking for its envelope returns 1 until a search has rebuilt it.
    EXPECT_EQ(EsIndexEnvolupantsValid(C("capes.lst")), 0);
    EXPECT_EQ(DonaEnvolupantIndexEnvolupants(h, C("capes.lst")), 1);
    ASSERT_TRUE(CercaEnvolupantsLlistaFitxers(C("capes.lst"), noms, nullptr));
    EXPECT_EQ(EsIndexEnvolupantsValid(C("capes.lst")), 1);
    EXPECT_TRUE(TextsQuadres().empty());
}

// A list's name that reads as an address (a mail address here) is kept as
// written by the list, and the index gives it back the same, not made full
// against the current folder.
TEST_F(ProvaIndex, GivesBackTheNamesItsListGives)
{
    Escriu("sub/v0.dvc", Dvc(0, 1, 0, 1));
    Escriu("capes.lst", "sub\\v0.vec\r\nsub\\a@b.vec\r\n", 1700000000);
    ASSERT_EQ(ActualitzaIndexEnvolupants(C("capes.lst")), 0);
    const auto llista = LlegeixLlistaFitxers(C("capes.lst"));
    ASSERT_TRUE(llista);
    std::vector<std::string> noms;
    ASSERT_TRUE(ConsultaIndexEnvolupants(C("capes.lst"), noms, nullptr));
    std::vector<std::string> esperats(llista->begin(), llista->end());
    // The index is ordered by MinY and the list by its lines, so both are sorted before comparing.
    // The name without metadata must be among them too.
    std::sort(noms.begin(), noms.end());
    std::sort(esperats.begin(), esperats.end());
    EXPECT_EQ(noms, esperats);
    EXPECT_EQ(esperats, (std::vector<std::string>{"C:\\sub\\v0.vec", "sub\\a@b.vec"}));
}

TEST_F(ProvaIndex, IndexesThatCannotServe)
{
    // No file with an extent: the header's envelope is unset, never valid.
    Escriu("buida.lst", "res.vec\r\n", 1700000000);
    std::vector<std::string> noms;
    EXPECT_TRUE(CreaIndexEnvolupants(C("buida.lst"), noms));
    EXPECT_EQ(EsIndexEnvolupantsValid(C("buida.lst")), 0);
    TextsQuadres();

    // Lying counts and name lengths are reported corrupted, never read.
    EscriuCapes({{0, 1, 0, 1}, {2, 3, 2, 3}}, "l.lst");
    ASSERT_TRUE(CreaIndexEnvolupants(C("l.lst"), noms));
    const std::string bo = Llegeix("l.ls{");
    // With two entries the count is at 40 and the name length at 48 + 2 * 32 + 2 * 8 = 128. Each
    // gets a huge value and one just wrong: 3 entries instead of 2, and names of length 0.
    for (const auto& [at, valor] : std::vector<std::pair<size_t, uint32_t>>{
             {40, 0xFFFFFFFFu}, {40, 3}, {48 + 80, 0xFFFFFFFFu}, {48 + 80, 0}}) {
        std::string mal = bo;
        for (int k = 0; k < 4; ++k)
            mal[at + k] = static_cast<char>(valor >> (8 * k));
        // The damaged index keeps the list's time, so that it is refused for its contents and not
        // for being stale.
        Escriu("l.ls{", mal, 1700000000);
        EXPECT_FALSE(ConsultaIndexEnvolupants(C("l.lst"), noms, nullptr)) << at << " " << valor;
        const std::vector<std::string> q = TextsQuadres();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].rfind("Error reading ", 0), 0u);
    }
    // A list that cannot be read.
    EXPECT_FALSE(CreaIndexEnvolupants(C("no.lst"), noms));
    EXPECT_EQ(TextsQuadres().size(), 1u);
    EXPECT_EQ(ActualitzaIndexEnvolupants(C("no.lst")), 1);
}

TEST_F(ProvaIndex, QueriesOfAThousandFilesAreSupersets)
{
    std::vector<Envolupant> envs;
    // A fixed seed gives the same thousand envelopes on every run; unsigned overflow wraps by
    // definition. Each draw lies between 0 and 999.99 in hundredths.
    uint32_t llavor = 12345;
    auto aleatori = [&] {
        llavor = llavor * 1103515245u + 12345u;
        return (llavor >> 8) % 100000 / 100.0;
    };
    for (int i = 0; i < 1000; ++i) {
        const double x = aleatori(), y = aleatori();
        // Sides measure at most 999.99 / 50, just under 20. Braces evaluate from left to right, so
        // the order of the draws is fixed.
        envs.push_back({x, x + aleatori() / 50, y, y + aleatori() / 50});
    }
    EscriuCapes(envs);
    std::vector<std::string> noms;
    ASSERT_TRUE(CreaIndexEnvolupants(C("capes.lst"), noms));
    std::set<std::string> tots(noms.begin(), noms.end());
    ASSERT_EQ(tots.size(), 1000u);

    const std::vector<Envolupant> consultes{{0, 1000, 500, 510},    {0, 1000, -10, -5},  {0, 1000, 2000, 3000},
                                            {10, 20, 0, 1000},      {0, 1000, 999, 999}, {0, 1000, 0.5, 0.6},
                                            {0, 1000, -1e300, 1e300}, {0, 1000, 250, 900}};
    for (const Envolupant& q : consultes) {
        SCOPED_TRACE(q.MinY);
        const auto r = ConsultaIndexEnvolupants(C("capes.lst"), noms, &q);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->size(), noms.size());
        std::set<std::string> trobats(noms.begin(), noms.end());
        for (size_t i = 0; i < envs.size(); ++i) {
            Envolupant dins;
            // The check goes one way only: every file that meets the query must be found, but
            // others may come too, because the index is sorted by MinY and returns a run of
            // neighbouring entries.
            if (IntersecaEnvolupants(&dins, envs[i], q)) {
                EXPECT_TRUE(trobats.count("C:\\sub\\v" + std::to_string(i) + ".vec")) << i;
            }
        }
        // No envelope reaches 1020, so the query from 2000 to 3000 meets nothing; a short run is
        // still allowed, but not the whole list.
        if (q.MinY > 1000) {
            EXPECT_LE(r->size(), 20u);
        }
    }
    // Above every entry the run ends at the last; below every entry it starts at 0.
    const Envolupant sobre{0, 1, 5000, 6000}, sota{0, 1, -6000, -5000};
    auto r = ConsultaIndexEnvolupants(C("capes.lst"), noms, &sobre);
    ASSERT_TRUE(r);
    // Nothing meets this query, yet the run is not empty: its last entry must be the one with the
    // greatest MinY.
    EXPECT_EQ(r->back().MinY, std::max_element(envs.begin(), envs.end(), [](auto& a, auto& b) {
                                  return a.MinY < b.MinY;
                              })->MinY);
    r = ConsultaIndexEnvolupants(C("capes.lst"), noms, &sota);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->front().MinY, std::min_element(envs.begin(), envs.end(), [](auto& a, auto& b) {
                                   return a.MinY < b.MinY;
                               })->MinY);
    // A query upside down, or of NaN and huge values: no undefined conversion.
    const Envolupant inversa{0, 1, 900, 100};
    // MinY 900 above MaxY 100 is refused with one message, while the NaN below is accepted and
    // gives a result.
    EXPECT_FALSE(ConsultaIndexEnvolupants(C("capes.lst"), noms, &inversa));
    EXPECT_EQ(TextsQuadres().size(), 1u);
    const Envolupant estranya{0, 1, std::nan(""), 1e300};
    EXPECT_TRUE(ConsultaIndexEnvolupants(C("capes.lst"), noms, &estranya));

    Envolupant h;
    EXPECT_EQ(DonaEnvolupantLlistaFitxers(h, C("capes.lst")), 0);
    EXPECT_EQ(ActualitzaIndexEnvolupants(C("capes.lst")), 0);
}

TEST_F(ProvaIndex, EnvelopeOfAListWithoutIndex)
{
    // a.vec exists without metadata and b.vec has only its documentation, so b alone supplies the
    // envelope. The failure on a costs one message and the call still returns 0.
    Escriu("a.vec", "x");
    Escriu("b.dvc", DVC);
    Escriu("l.lst", "a.vec\r\nb.vec\r\n");
    Envolupant e;
    EXPECT_EQ(DonaEnvolupantLlistaFitxers(e, C("l.lst")), 0);
    EsperaEnv(e, 10, 20, 30, 40);
    const std::vector<std::string> q = TextsQuadres();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], "Cannot open metadata file.\n -> C:\\a.vec");
    // Asking for the envelope of a list must not create an index as a side effect.
    EXPECT_FALSE(Existeix("l.ls{"));
}
