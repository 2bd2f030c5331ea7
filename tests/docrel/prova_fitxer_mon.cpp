// World files: read (names, commas, signatures, rotations, short files) and
// written (names, the six-line layout), checked against an independent
// six-line reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "docrel/fitxer_mon.h"
#include "general/cadenes.h"
#include "prova_metadades_comu.h"

namespace {

class ProvaFitxerMon : public ProvaUnitatC {};

std::string TreuExtensioProva(const std::string& nom) { return nom.substr(0, nom.find('.')); }

struct CasLectura {
    const char* imatge;
    const char* fitxer;  // the world file under C:\, or null
    std::string contingut;
    int32_t columnes, files;
    bool llegit;
    double minx, maxx, miny, maxy, cx, cy;
};

TEST_F(ProvaFitxerMon, Lectura)
{
    const std::vector<CasLectura> casos = {
        {"a.tif", "a.tfw", "10\n0\n0\n-10\n1005\n2995\n", 100, 50, true, 1000, 2000, 2500, 3000, 10, 10},
        {"b.TIF", "b.TIFW", "10,5\r\n0\r\n0,0\r\n-2\r\n0\r\n0\r\n", 2, 3, true, -5.25, 15.75, -5, 1, 10.5, 2},
        {"c.jpg", "c.JGW", "1\n0\n0\n-1\n0.5\n9.5\n", 0, 0, true, 0, 0, 0, 10, 1, 1},
        {"d.jpg", "d.jpgw", "2\n0\n0\n-2\n1\n1\n", 4, 4, true, 0, 8, -6, 2, 2, 2},
        // Refused: an image under the name, a rotation, a bad first or fourth
        // line, too few lines; what was read stays, the rest is the default.
        {"e.tif", "e.tfw", "II*\0", 4, 4, false, 0, 4, 0, 4, 1, 1},
        {"f.jpg", "f.jgw", "\xff\xd8\xff", 4, 4, false, 0, 4, 0, 4, 1, 1},
        {"g.tif", "g.tfw", "10\n0.5\n0\n-10\n0\n0\n", 4, 4, false, 0, 4, 0, 4, 10, 1},
        {"h.tif", "h.tfw", "0\n0\n0\n-10\n0\n0\n", 4, 4, false, 0, 4, 0, 4, 1, 1},
        {"i.tif", "i.tfw", "10\n0\n0\n10\n0\n0\n", 4, 4, false, 0, 4, 0, 4, 10, 1},
        {"j.tif", "j.tfw", "10\n0\n0\n-10\n5\n", 4, 4, false, 0, 40, 0, 4, 10, 10},
        {"k.png", "k.pgw", "1\n0\n0\n-1\n0\n0\n", 4, 4, false, 0, 4, 0, 4, 1, 1},
        {"l.tiff", "l.tfw", "1\n0\n0\n-1\n0\n0\n", 4, 4, false, 0, 4, 0, 4, 1, 1},
        {"m.tif", nullptr, "", 4, 4, false, 0, 4, 0, 4, 1, 1},
        // Numbers that place nothing, and could not be written back.
        {"n.tif", "n.tfw", "inf\n0\n0\n-1\n0\n0\n", 4, 4, false, 0, 4, 0, 4, 1, 1},
        {"o.tif", "o.tfw", "1\n0\n0\n-1\nnan\n0\n", 4, 4, false, 0, 4, 0, 4, 1, 1},
        {"p.tif", "p.tfw", "1e308\n0\n0\n-1\n-1.7e308\n0\n", 4, 4, false, 0, 4, 0, 4, 1e308, 1},
    };
    for (const CasLectura& c : casos) {
        SCOPED_TRACE(c.imatge);
        if (c.fitxer)
            Escriu(c.fitxer, c.contingut);
        double minx = -7, maxx = -7, miny = -7, maxy = -7, cx = -7, cy = -7;
        const std::optional<std::string> r =
            LlegeixFitxerMon_TFW(C(c.imatge), c.columnes, c.files, minx, maxx, miny, maxy, cx, &cy);
        EXPECT_EQ(r.has_value(), c.llegit);
        if (r) {
            EXPECT_TRUE(IgualsSenseMajuscules(*r, C(TreuExtensioProva(c.imatge)) + std::string(c.fitxer).substr(
                                                                            std::string(c.fitxer).find('.'))))
                << *r;
        }
        EXPECT_DOUBLE_EQ(minx, c.minx);
        EXPECT_DOUBLE_EQ(maxx, c.maxx);
        EXPECT_DOUBLE_EQ(miny, c.miny);
        EXPECT_DOUBLE_EQ(maxy, c.maxy);
        EXPECT_DOUBLE_EQ(cx, c.cx);
        EXPECT_DOUBLE_EQ(cy, c.cy);
    }
    double a, b, c, d, e;
    EXPECT_TRUE(LlegeixFitxerMon_TFW(C("a.tif"), 100, 50, a, b, c, d, e, nullptr));
}

// The six numbers of a world file as an outside reader takes them.
std::vector<double> SisNombres(const std::string& text)
{
    std::istringstream in(text);
    std::vector<double> v;
    double x;
    while (in >> x)
        v.push_back(x);
    return v;
}

TEST_F(ProvaFitxerMon, Escriptura)
{
    std::optional<std::string> r = EscriuFitxerMon_TFW(C("a.tif"), std::nullopt, 1000, 3000, 10, 10);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, C("a.TFW"));
    const std::string text = Llegeix("a.TFW");
    char esperat[512];
    std::snprintf(esperat, sizeof esperat, "%35.15f\n%35.15f\n%35.15f\n%35.15f\n%35.15f\n%35.15f\n", 10.0, 0.0, 0.0,
                  -10.0, 1005.0, 2995.0);
    EXPECT_EQ(text, esperat);
    EXPECT_EQ(SisNombres(text), (std::vector<double>{10, 0, 0, -10, 1005, 2995}));
    double minx, maxx, miny, maxy, cx, cy;
    ASSERT_TRUE(LlegeixFitxerMon_TFW(C("a.tif"), 100, 50, minx, maxx, miny, maxy, cx, &cy));
    EXPECT_DOUBLE_EQ(minx, 1000);
    EXPECT_DOUBLE_EQ(maxy, 3000);
    EXPECT_DOUBLE_EQ(miny, 2500);

    EXPECT_EQ(EscriuFitxerMon_TFW(C("b.jpg"), std::nullopt, 0, 1, 0.5, 0.25), C("b.JGW"));
    EXPECT_EQ(SisNombres(Llegeix("b.JGW")), (std::vector<double>{0.5, 0, 0, -0.25, 0.25, 0.875}));
    EXPECT_FALSE(EscriuFitxerMon_TFW(C("x.png"), std::nullopt, 0, 0, 1, 1));
    EXPECT_FALSE(Existeix("x.pgw"));
    EXPECT_EQ(EscriuFitxerMon_TFW(C("x.png"), std::string(".pgw"), 0, 0, 1, 1), C("x.pgw"));
    EXPECT_EQ(EscriuFitxerMon_TFW(C("y.png"), std::string("pgw"), 0, 0, 1, 1), C("y.pgw"));
    EXPECT_TRUE(Existeix("y.pgw"));
    // A folder that does not exist: null, nothing written.
    EXPECT_FALSE(EscriuFitxerMon_TFW(C("cap\\z.tif"), std::nullopt, 0, 0, 1, 1));
}

// Cells and centres of any size are written so that they read back the same
// double, one value per line in the usual width; written again, the file is
// the same.
TEST_F(ProvaFitxerMon, EscripturaQueEsTornaALlegirIgual)
{
    struct Cas {
        double minx, maxy, cx, cy;
    };
    const Cas casos[] = {
        {1000, 3000, 4e-17, 3e-16},                        // below the 15 decimals: once written as 0
        {0.1, 0.7, 1e-7, 3.3e-7},                          // below 1e-6: once rounded
        {400000.123456789, 4600000.987654321, 0.1, 1.0 / 3},
        {-180, 90, 8.983152841195214e-06, 8.983152841195214e-06},
        {1e20, -1e20, 1e18, 2.5},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.cx);
        ASSERT_TRUE(EscriuFitxerMon_TFW(C("r.tif"), std::nullopt, c.minx, c.maxy, c.cx, c.cy));
        const std::string text = Llegeix("r.TFW");
        const std::vector<double> nombres = SisNombres(text);
        ASSERT_EQ(nombres.size(), 6u) << text;
        EXPECT_EQ(nombres[0], c.cx);
        EXPECT_EQ(nombres[3], -c.cy);
        EXPECT_EQ(nombres[4], c.minx + c.cx * 0.5);
        EXPECT_EQ(nombres[5], c.maxy - c.cy * 0.5);
        size_t linies = 0;
        for (size_t i = 0; i < text.size(); i = text.find('\n', i) + 1, ++linies)
            EXPECT_GE(text.find('\n', i) - i, 35u) << text;
        EXPECT_EQ(linies, 6u);

        double minx, maxx, miny, maxy, cx, cy;
        ASSERT_TRUE(LlegeixFitxerMon_TFW(C("r.tif"), 4, 4, minx, maxx, miny, maxy, cx, &cy));
        EXPECT_EQ(cx, c.cx);
        EXPECT_EQ(cy, c.cy);
        EXPECT_DOUBLE_EQ(minx, c.minx);
        EXPECT_DOUBLE_EQ(maxy, c.maxy);
        ASSERT_TRUE(EscriuFitxerMon_TFW(C("r.tif"), std::nullopt, minx, maxy, cx, cy));
        EXPECT_EQ(Llegeix("r.TFW"), text);
    }
    // What the reader would refuse is not written.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(EscriuFitxerMon_TFW(C("s.tif"), std::nullopt, 0, 0, 0, 1));
    EXPECT_FALSE(EscriuFitxerMon_TFW(C("s.tif"), std::nullopt, 0, 0, 1, -1));
    EXPECT_FALSE(EscriuFitxerMon_TFW(C("s.tif"), std::nullopt, inf, 0, 1, 1));
    EXPECT_FALSE(EscriuFitxerMon_TFW(C("s.tif"), std::nullopt, 0, std::nan(""), 1, 1));
    EXPECT_FALSE(Existeix("s.TFW"));
}

// The world file of a layer's image comes from its band's extent and cells;
// a record read with a key problem (an extent upside down, a key out of its
// range) places no image.
class ProvaFitxerMonCapa : public ProvaMetadades {};

TEST_F(ProvaFitxerMonCapa, OnlyFromARecordReadWhole)
{
    struct Cas {
        const char* nom;
        const char* tecnic;
        const char* extent;
        bool escrit;
    };
    for (const Cas& c : {Cas{"w1", "", "MinX=100\nMaxX=140\nMinY=200\nMaxY=230\n", true},
                         // Maximum Y below minimum Y: a key problem.
                         Cas{"w2", "", "MinX=100\nMaxX=140\nMinY=230\nMaxY=200\n", false},
                         // A key out of its range: the record is read, but not whole.
                         Cas{"w3", "QualitatJPEG=500\n", "MinX=100\nMaxX=140\nMinY=200\nMaxY=230\n", false}}) {
        SCOPED_TRACE(c.nom);
        const std::string nom = c.nom;
        Posa(nom + "I.rel", "[VERSIO]\nVersMetaDades=5\n[OVERVIEW:ASPECTES_TECNICS]\ncolumns=4\nrows=3\n" +
                                std::string(c.tecnic) + "[EXTENT]\n" + std::string(c.extent) +
                                "[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=1\nNomCamp_1=A\n[ATTRIBUTE_DATA:A]\n"
                                "NomFitxer=" + nom + ".img\n");
        EscriuFitxer(Cami(nom + ".img"), std::string(12, '\0'));
        const std::optional<std::string> mon = EscriuFitxerMonDeCapa(Nom(nom + ".img"), "igw");
        EXPECT_EQ(mon.has_value(), c.escrit) << Transcripcio();
        EXPECT_EQ(std::filesystem::exists(Cami(nom + ".igw")), c.escrit);
        if (c.escrit) {
            const std::vector<double> nombres = SisNombres(LlegeixFitxer(Cami(nom + ".igw")));
            ASSERT_EQ(nombres.size(), 6u);
            EXPECT_EQ(nombres[0], 10);
            EXPECT_EQ(nombres[3], -10);
            EXPECT_EQ(nombres[4], 105);
            EXPECT_EQ(nombres[5], 225);
        }
    }
}

}  // namespace
