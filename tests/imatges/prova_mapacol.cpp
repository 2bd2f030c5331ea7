// Colour-map files: text palettes, GIF global tables and PPM images read
// into a decompression object's map, duplicates kept once, and the refusals
// through the object's error manager.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "imatges/mapacol.h"

namespace {

struct Mapa {
    int codi = 0;  // 0, or the code of the fatal error
    int parametre = 0;
    std::vector<std::vector<int>> colors;
};

struct Objecte {
    GestorErrorsJPEG gestor{};
    jpeg_decompress_struct d{};
};

int Conduceix(Objecte* o, std::FILE* f, Mapa* m)
{
    if (setjmp(o->gestor.PuntRecuperacio)) {
        m->codi = o->gestor.pub.msg_code;
        m->parametre = o->gestor.pub.msg_parm.i[0];
        jpeg_destroy_decompress(&o->d);
        return 1;
    }
    o->gestor.PuntRecuperacioActiu = true;
    CreaObjecteDescompressioJPEG(&o->d, &o->gestor, nullptr);
    LlegeixFitxerMapaColors(&o->d, f);
    for (int i = 0; i < o->d.actual_number_of_colors; ++i)
        m->colors.push_back({o->d.colormap[0][i], o->d.colormap[1][i], o->d.colormap[2][i]});
    jpeg_destroy_decompress(&o->d);
    return 0;
}

class ProvaMapaColors : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        UsaDefecte();  // fatal errors show a box
    }
    static Mapa Llegeix(const std::string& contingut)
    {
        std::FILE* f = std::tmpfile();
        std::fwrite(contingut.data(), 1, contingut.size(), f);
        std::rewind(f);
        Mapa m;
        auto o = std::make_unique<Objecte>();
        Conduceix(o.get(), f, &m);
        std::fclose(f);
        return m;
    }
};

TEST_F(ProvaMapaColors, PaletaDeText)
{
    std::string text;
    for (int i = 0; i < 16; ++i) {
        const int c = i == 9 ? 3 : i;  // line 9 repeats line 3's colour
        text += std::to_string(100 + i) + " " + std::to_string(c * 10) + " " + std::to_string(c * 5) + " " +
                std::to_string(255 - c) + "\n";
    }
    Mapa m = Llegeix(text);
    ASSERT_EQ(m.codi, 0);
    ASSERT_EQ(m.colors.size(), 15u);
    EXPECT_EQ(m.colors[3], (std::vector<int>{30, 15, 252}));
    EXPECT_EQ(m.colors[9], (std::vector<int>{100, 50, 245}));

    // A title first: no colour at all.
    EXPECT_EQ(Llegeix("Palette of the map\n" + text).codi, MAPA_COLORS_INVALID);
    // A blank tenth line ends the palette after nine colours.
    std::string nou;
    for (int i = 0; i < 12; ++i)
        nou += i == 9 ? "\n" : std::to_string(i) + " " + std::to_string(i) + " 0 0\n";
    EXPECT_EQ(Llegeix(nou).colors.size(), 9u);
    // "3 10 20 30" qualifies; three numbers alone end the reading.
    m = Llegeix("3 10 20 30\n1 2 3\n4 5 6 7\n");
    EXPECT_EQ(m.colors, (std::vector<std::vector<int>>{{10, 20, 30}}));
    // 257 distinct colours.
    std::string molts;
    for (int i = 0; i < 257; ++i)
        molts += std::to_string(i) + " " + std::to_string(i % 256) + " " + std::to_string(i / 256) + " 9\n";
    m = Llegeix(molts);
    EXPECT_EQ(m.codi, JERR_QUANT_MANY_COLORS);
    EXPECT_EQ(m.parametre, 256);
    // A value above 255 keeps its low byte.
    EXPECT_EQ(Llegeix("0 256 1 2\n").colors, (std::vector<std::vector<int>>{{0, 1, 2}}));
}

TEST_F(ProvaMapaColors, GIFIPPM)
{
    // GIF87a, 1x1, global table of 4 entries.
    std::string gif = std::string("GIF87a\x01\x00\x01\x00", 10) + '\x81' + std::string("\x00\x00", 2);
    gif += std::string("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\xFF\x00\x00", 12);
    Mapa m = Llegeix(gif);
    ASSERT_EQ(m.codi, 0);
    EXPECT_EQ(m.colors, (std::vector<std::vector<int>>{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}}));
    gif[10] = 0x01;  // no global table
    EXPECT_EQ(Llegeix(gif).codi, MAPA_COLORS_INVALID);
    EXPECT_EQ(Llegeix(gif.substr(0, 20)).codi, MAPA_COLORS_INVALID);
    EXPECT_EQ(Llegeix("GOF89a").codi, MAPA_COLORS_INVALID);

    m = Llegeix("P3\n# two pixels\n2 1\n255\n0 0 0 255 255 255\n");
    ASSERT_EQ(m.codi, 0);
    EXPECT_EQ(m.colors, (std::vector<std::vector<int>>{{0, 0, 0}, {255, 255, 255}}));
    EXPECT_EQ(Llegeix("P3\n2 1\n65535\n0 0 0 65535 65535 65535\n").codi, MAPA_COLORS_INVALID);
    EXPECT_EQ(Llegeix("P3\n0 1\n255\n").codi, MAPA_COLORS_INVALID);
    EXPECT_EQ(Llegeix("P4\n1 1\n255\n").codi, MAPA_COLORS_INVALID);
    EXPECT_EQ(Llegeix("P3\n2 x\n").codi, MAPA_COLORS_INVALID);
    // Raw pixel bytes that look like a comment are colours.
    m = Llegeix(std::string("P6\n2 1\n255\n#\x01\x02#\x23\x23", 17));
    ASSERT_EQ(m.codi, 0);
    EXPECT_EQ(m.colors, (std::vector<std::vector<int>>{{0x23, 1, 2}, {0x23, 0x23, 0x23}}));
    EXPECT_EQ(Llegeix(std::string("P6\n2 1\n255\n\x01\x02", 13)).codi, MAPA_COLORS_INVALID);
}

}  // namespace

namespace {

// The tools' palette texts: each colour at its index, the count one past the
// largest; a refusal names the first line that is not "I R G B".
TEST(PaletaIndexada, ColoursAtTheirIndices)
{
    PaletaIndexada p;
    ASSERT_EQ(LlegeixPaletaIndexada("2 10 20 30\n\n0 1 2 3\r\n2 40 50 60\n", p), 0u);
    EXPECT_EQ(p.nombre, 3);
    EXPECT_EQ(p.Triplets(), (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 40, 50, 60}));
    PaletaIndexada buida;
    ASSERT_EQ(LlegeixPaletaIndexada(" \n\n", buida), 0u);
    EXPECT_EQ(buida.nombre, 0);
    const struct {
        std::string text;
        size_t linia;
    } refusades[] = {{"0 1 2 3\n0 1 2\n", 2},        {"0 1 2 3 4\n", 1},     {"256 0 0 0\n", 1},
                     {"0 0 0 256\n", 1},             {"\n-1 0 0 0\n", 2},    {"# palette\n0 1 2 3\n", 1},
                     {"0 1 2 3x\n", 1},              {"0 1.5 2 3\n", 1},     {std::string("0 1 2 3\0", 8), 1}};
    for (const auto& r : refusades) {
        PaletaIndexada q;
        EXPECT_EQ(LlegeixPaletaIndexada(r.text, q), r.linia) << r.text;
    }
}

}  // namespace
