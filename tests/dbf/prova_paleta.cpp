// Colour palettes: text and DBF palettes read and written (checked against
// python3-dbfread), cube reduction, nearest colours, RGB and IHS, colour
// texts and the palette reference copied between RELs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "dbf/paleta.h"
#include "general/ini.h"
#include "plataforma/noms.h"
#include "prova_dbf_comu.h"

namespace {

class ProvaPaleta : public ProvaDBF {
protected:
    std::string Text(const std::string& nom) const { return Llegeix(nom); }
};

// The channels are unsigned because one list serves both depths, up to 65535. An empty list stands
// for a palette that reads without error but has no entries.
struct CasText {
    const char* nom;
    std::string contingut;
    int flags;
    std::vector<std::vector<unsigned>> colors;  // R, G, B per entry
};

TEST_F(ProvaPaleta, PaletesDeTextEsLlegeixenAmbElFactorDeLaSevaExtensio)
{
    // The extension sets the range of the file. A .pal runs to 63: 63 x 4 = 252 in 8 bits, 63 x
    // 1040 = 65520 in 16. A .p65 runs to 65535 and is divided by 256, so 257 gives 1. A .p25 runs
    // to 255 and is multiplied by 257 for 16 bits, so 255 gives 65535.
    const std::vector<CasText> casos = {
        {"a.pal", "7 63 0 21\n", 0, {{252, 0, 84}}},
        {"b.p65", "0 65535 256 257\n", 0, {{255, 0, 1}}},
        {"c.p25", "0 255 1 0\n1 0 0 0\n", PALETA_16_BITS, {{65535, 257, 0}, {0, 0, 0}}},
        {"d.pal", "0 63 1 0\n", PALETA_16_BITS, {{65520, 1040, 0}}},
        // A blank third line ends the reading.
        {"e.p25", "0 1 2 3\n1 4 5 6\n\n3 7 8 9\n", 0, {{1, 2, 3}, {4, 5, 6}}},
        // A value past the file's range ends it too, rather than wrap.
        {"f.p25", "0 1 2 3\n1 300 0 0\n2 4 5 6\n", 0, {{1, 2, 3}}},
        {"g.pal", "0 64 0 0\n", 0, {}},
        // Lines of any length; CR LF line ends.
        {"h.p25", ("0 1 2 3 " + std::string(200, ' ') + "x\r\n1 9 8 7\r\n"), 0, {{1, 2, 3}, {9, 8, 7}}},
        {"i.p25", "0 1 2\n", 0, {}},
    };
    for (const CasText& c : casos) {
        SCOPED_TRACE(c.nom);
        Posa(c.nom, c.contingut);
        PaletaColors p;
        // Both kinds of key are asked for on top of the flags of the case, so the loop can check
        // them whatever the depth.
        ASSERT_EQ(LlegeixPaleta(Nom(c.nom), p, c.flags | PALETA_CLAUS_NUMERIQUES | PALETA_CLAUS_TEXT), 0);
        ASSERT_EQ(p.n_colors, c.colors.size());
        for (size_t i = 0; i < c.colors.size(); ++i) {
            // The depth decides which set of channel vectors is compared.
            if (c.flags & PALETA_16_BITS) {
                EXPECT_EQ(p.R16[i], c.colors[i][0]);
                EXPECT_EQ(p.G16[i], c.colors[i][1]);
                EXPECT_EQ(p.B16[i], c.colors[i][2]);
            } else {
                EXPECT_EQ(p.R[i], c.colors[i][0]);
                EXPECT_EQ(p.G[i], c.colors[i][1]);
                EXPECT_EQ(p.B[i], c.colors[i][2]);
            }
            // The key is the position of the entry, not the first column of the file: a.pal starts
            // its line with 7 and still gets key 0.
            EXPECT_EQ(p.ClauNumerica[i], static_cast<double>(i));
            EXPECT_EQ(p.ClauText[i], std::to_string(i));
            EXPECT_EQ(p.Marca[i], MARCA_PALETA_ORDINARIA);
        }
        // Freed with the flags it was read with; the count and the vectors checked below must all
        // end up empty.
        AlliberaPaleta(p, c.flags | PALETA_CLAUS_NUMERIQUES | PALETA_CLAUS_TEXT);
        EXPECT_EQ(p.n_colors, 0u);
        EXPECT_TRUE(p.R.empty() && p.R16.empty() && p.Marca.empty() && p.ClauText.empty());
    }
}

TEST_F(ProvaPaleta, PaletesDeTextEsTornenAEscriure)
{
    Posa("a.pal", "7 63 0 21\n");
    PaletaColors p;
    ASSERT_EQ(LlegeixPaleta(Nom("a.pal"), p, 0), 0);
    ASSERT_EQ(EscriuPaleta(Nom("b.pal"), p, 0), 0);
    // Written back with the scale reversed: 252 / 4 = 63 and 84 / 4 = 21. The first column is the
    // position 0, not the 7 of the file that was read.
    EXPECT_EQ(Llegeix("b.pal"), "  0    63     0    21\n");
    ASSERT_EQ(EscriuPaleta(Nom("b.p65"), p, 0), 0);
    // 8-bit channels are spread over the larger range: 252 x 257 = 64764 and 84 x 257 = 21588.
    // Dividing by 256 on the way back gives 252 and 84 again, so the round trip loses nothing.
    EXPECT_EQ(Llegeix("b.p65"), "  0 64764     0 21588\n");
    PaletaColors q;
    ASSERT_EQ(LlegeixPaleta(Nom("b.p65"), q, 0), 0);
    EXPECT_EQ(q.R, p.R);
    EXPECT_EQ(q.B, p.B);

    Posa("c.p25", "0 255 128 1\n");
    PaletaColors s;
    // In memory 128 is held as 128 x 257 = 32896; writing to a .p25 has to bring it back to 128.
    ASSERT_EQ(LlegeixPaleta(Nom("c.p25"), s, PALETA_16_BITS), 0);
    ASSERT_EQ(EscriuPaleta(Nom("d.p25"), s, PALETA_16_BITS), 0);
    EXPECT_EQ(Llegeix("d.p25"), "  0   255   128     1\n");
}

TEST_F(ProvaPaleta, ExtensioDesconegudaIFitxerQueFalta)
{
    Posa("a.txt", "0 1 2 3\n");
    PaletaColors p;
    // The content is a valid palette line, so it is the extension alone that makes this fail.
    EXPECT_EQ(LlegeixPaleta(Nom("a.txt"), p, 0), 1);
    EXPECT_EQ(LlegeixPaleta(Nom("cap.p25"), p, 0), 1);
    EXPECT_EQ(EscriuPaleta(Nom("b.xyz"), p, 0), 1);
    const std::vector<std::string> t = TextsQuadres();
    // The three calls fail in turn, so the messages stand in the same order: unknown extension,
    // missing file, unknown extension.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], "Still not implemented.");
    EXPECT_NE(t[1].find("cap.p25"), std::string::npos);
    EXPECT_EQ(t[2], "Still not implemented.");
    // The refusal comes before the output is created, so no empty file is left.
    EXPECT_FALSE(std::filesystem::exists(Cami("b.xyz")));
}

TEST_F(ProvaPaleta, CompteEntradesText)
{
    // Counting stops at the first line that is not an entry: c is not counted because b lacks a
    // channel. The first column may be text, and 65535 is the largest channel accepted.
    const struct {
        const char* text;
        uint32_t n;
    } casos[] = {
        {"0 1 2 3\n1 4 5 6\n", 2},
        {"a 1 2 3\nb 1 2\nc 1 2 3\n", 1},
        {"0 1 2 65535\n0 1 2 65536\n", 1},
        {"", 0},
    };
    for (const auto& c : casos) {
        std::FILE* f = std::tmpfile();
        ASSERT_TRUE(f);
        std::fputs(c.text, f);
        // The file was just written through the same handle, so it must go back to the start
        // before it is read.
        std::rewind(f);
        EXPECT_EQ(CompteEntradesPaletaText(f), c.n) << c.text;
        std::fclose(f);
    }
}

// Four entries for four situations: an ordinary colour, a negative channel for an entry without
// colour, the %NODATA% key and a blank key. Without the description the table has just the four
// fields that a palette needs.
TaulaProva TaulaPaleta(bool amb_descripcio = true)
{
    TaulaProva t;
    t.camps = {{"CLAUSIMBOL", 'C', 8}, {"R_COLOR", 'N', 3}, {"G_COLOR", 'N', 3}, {"B_COLOR", 'N', 3}};
    if (amb_descripcio)
        t.camps.push_back({"DESCRIPCIO", 'C', 10});
    // Each row starts with a blank deletion byte and then fills the field widths: 1 + 8 + 9 + 10 =
    // 28 characters, well inside the buffer. The format without description ends in a %s that is
    // given an empty string, so both formats take the same arguments.
    auto registre = [amb_descripcio](const char* clau, int r, int g, int b, const char* descripcio) {
        char text[64];
        std::snprintf(text, sizeof text, amb_descripcio ? " %-8s%3d%3d%3d%-10s" : " %-8s%3d%3d%3d%s", clau, r, g, b,
                      amb_descripcio ? descripcio : "");
        return std::string(text);
    };
    t.registres = {registre("1", 10, 20, 30, "Aigua"), registre("2", -1, 5, 5, "Boscos"),
                   registre("%NODATA%", 0, 0, 0, "Sense"), registre("", 40, 50, 60, "")};
    return t;
}

TEST_F(ProvaPaleta, PaletaDBFAmbMarques)
{
    Posa("p.dbf", TaulaPaleta().Bytes());
    PaletaColors p;
    const int flags = PALETA_CLAUS_TEXT | PALETA_DESCRIPCIONS;
    ASSERT_EQ(LlegeixPaleta(Nom("p.dbf"), p, flags), 0);
    ASSERT_EQ(p.n_colors, 4u);
    EXPECT_EQ(p.ClauText, (std::vector<std::string>{"1", "2", "%NODATA%", ""}));
    EXPECT_EQ(p.Descripcio, (std::vector<std::string>{"Aigua", "Boscos", "Sense", ""}));
    // The -1 in R marks the second entry as without colour, and %NODATA% marks the third. As a
    // text key, the blank one is an ordinary entry.
    EXPECT_EQ(p.Marca, (std::vector<uint8_t>{0, 1, 255, 0}));
    EXPECT_EQ(p.R, (std::vector<uint8_t>{10, 0, 0, 40}));
    // The second record holds 5 in G, yet 0 is expected: one negative channel drops the whole
    // colour.
    EXPECT_EQ(p.G, (std::vector<uint8_t>{20, 0, 0, 50}));

    PaletaColors n;
    ASSERT_EQ(LlegeixPaleta(Nom("p.dbf"), n, PALETA_CLAUS_NUMERIQUES | PALETA_16_BITS), 0);
    // With numeric keys alone the marks move: the blank key becomes no data and %NODATA% gets no
    // mark.
    EXPECT_EQ(n.Marca, (std::vector<uint8_t>{0, 1, 0, 255}));
    EXPECT_EQ(n.ClauNumerica[1], 2.0);
    // 8-bit values in the table are multiplied by 257: 10 gives 2570. Only the 16-bit vectors are
    // filled, so R stays empty.
    EXPECT_EQ(n.R16[0], 2570);
    EXPECT_EQ(n.B16[3], 60u * 257);
    EXPECT_TRUE(n.R.empty());
}

TEST_F(ProvaPaleta, PaletaDBFEscritaLaLlegeixDbfread)
{
    Posa("p.dbf", TaulaPaleta().Bytes());
    PaletaColors p;
    const int flags = PALETA_CLAUS_TEXT | PALETA_DESCRIPCIONS;
    ASSERT_EQ(LlegeixPaleta(Nom("p.dbf"), p, flags), 0);
    ASSERT_EQ(EscriuPaleta(Nom("q.dbf"), p, flags), 0);
    PaletaColors q;
    ASSERT_EQ(LlegeixPaleta(Nom("q.dbf"), q, flags), 0);
    EXPECT_EQ(q.ClauText, p.ClauText);
    EXPECT_EQ(q.Marca, p.Marca);
    EXPECT_EQ(q.R, p.R);
    EXPECT_EQ(q.Descripcio, p.Descripcio);

    // Numeric keys with decimals, no keys at all, and 16-bit channels.
    PaletaColors r;
    // The count has to be set first, because ReservaPaleta is given no other size for the vectors.
    r.n_colors = 3;
    ASSERT_EQ(ReservaPaleta(r, PALETA_CLAUS_NUMERIQUES | PALETA_16_BITS), 0);
    r.ClauNumerica = {-2.5, 10, 0};
    r.R16 = {65535, 0, 257};
    // The last entry is marked as no data although its key is 0, so its key must be written blank.
    r.Marca = {0, 0, MARCA_PALETA_NODATA};
    ASSERT_EQ(EscriuPaleta(Nom("r.dbf"), r, PALETA_CLAUS_NUMERIQUES | PALETA_16_BITS), 0);
    // The same palette without the key flag: the positions 0, 1 and 2 are written as keys, and the
    // mark of the last entry no longer blanks its key.
    ASSERT_EQ(EscriuPaleta(Nom("s.dbf"), r, PALETA_16_BITS), 0);

    REQUEREIX(TeEina(PYTHON_SISTEMA), "the system Python is missing");
    // Prints the layout of each table and then its rows, so that field widths and decimals are
    // checked as well as values.
    const char* guio = R"(
import sys
from dbfread import DBF
for nom in sys.argv[1:]:
    t = DBF(nom, load=True)
    print(' '.join('%s:%s:%d:%d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))
    for r in t.records:
        print('|'.join('' if v is None else str(v).strip() for v in r.values()))
)";
    const std::optional<std::string> s = ExecutaPython(
        {"-c", guio, (Cami("q.dbf")).string(), (Cami("r.dbf")).string(), (Cami("s.dbf")).string()});
    REQUEREIX(s.has_value(), "python3-dbfread is missing");
    // Field widths follow the data: 8 for %NODATA%, 6 for Boscos, 2 for channels up to 50. The key
    // -2.5 needs width 4 with one decimal, so 10 is stored as 10.0. An entry without colour is
    // written as -1 in all three channels, and 65535 and 257 come back to 255 and 1.
    EXPECT_EQ(*s,
              "CLAUSIMBOL:C:8:0 R_COLOR:N:2:0 G_COLOR:N:2:0 B_COLOR:N:2:0 DESCRIPCIO:C:6:0\n"
              "1|10|20|30|Aigua\n"
              "2|-1|-1|-1|Boscos\n"
              "%NODATA%|0|0|0|Sense\n"
              "|40|50|60|\n"
              "CLAUSIMBOL:N:4:1 R_COLOR:N:3:0 G_COLOR:N:1:0 B_COLOR:N:1:0\n"
              "-2.5|255|0|0\n"
              "10.0|0|0|0\n"
              "|1|0|0\n"
              "CLAUSIMBOL:N:1:0 R_COLOR:N:3:0 G_COLOR:N:1:0 B_COLOR:N:1:0\n"
              "0|255|0|0\n"
              "1|0|0|0\n"
              "2|1|0|0\n");
}

// Cells padded with NULs end at their first NUL and lose the blanks before
// it; written back, the palette reads the same.
TEST_F(ProvaPaleta, PaletaDBFAmbCelesFarcidesDeNuls)
{
    struct Cas {
        std::string registre;  // CLAUSIMBOL 8, R/G/B 3 each, DESCRIPCIO 10
        const char* clau;
        uint8_t r;
        const char* descripcio;
    };
    using namespace std::string_literals;
    // The s suffix keeps the NULs, at which a plain C string would end. In the third row cd stands
    // after the NUL and has to be ignored. Leading blanks go too, so the key of the second row is
    // 7, while the tab inside the last description stays.
    const std::vector<Cas> casos = {
        {"42    \0\0"s + " 10 20 30" + "Rius  \0\0\0\0"s, "42", 10, "Rius"},
        {"  7 \0\0\0\0"s + "11\0 20 30"s + " Mar\0     "s, "7", 11, "Mar"},
        {"ab\0cd   "s + "  1  2  3" + "\0\0\0\0\0\0\0\0\0\0"s, "ab", 1, ""},
        {"%NODATA%"s + "  0  0  0" + "Sense\tfi  ", "%NODATA%", 0, "Sense\tfi"},
    };
    // Only the field layout is reused; the rows are replaced, each with a blank deletion byte put
    // before it.
    TaulaProva t = TaulaPaleta();
    t.registres.clear();
    for (const Cas& c : casos)
        t.registres.push_back(" " + c.registre);
    Posa("n.dbf", t.Bytes());
    const int flags = PALETA_CLAUS_TEXT | PALETA_DESCRIPCIONS;
    PaletaColors p;
    ASSERT_EQ(LlegeixPaleta(Nom("n.dbf"), p, flags), 0);
    ASSERT_EQ(p.n_colors, casos.size());
    for (size_t i = 0; i < casos.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.ClauText[i], casos[i].clau);
        EXPECT_EQ(p.R[i], casos[i].r);
        EXPECT_EQ(p.Descripcio[i], casos[i].descripcio);
    }
    EXPECT_EQ(p.Marca, (std::vector<uint8_t>{0, 0, 0, MARCA_PALETA_NODATA}));
    ASSERT_EQ(EscriuPaleta(Nom("m.dbf"), p, flags), 0);
    PaletaColors q;
    ASSERT_EQ(LlegeixPaleta(Nom("m.dbf"), q, flags), 0);
    EXPECT_EQ(q.ClauText, p.ClauText);
    EXPECT_EQ(q.Descripcio, p.Descripcio);
    EXPECT_EQ(q.Marca, p.Marca);
    EXPECT_EQ(q.R, p.R);

    // Numeric keys: the padded key reads as its number, the blank one as no data.
    PaletaColors n;
    ASSERT_EQ(LlegeixPaleta(Nom("n.dbf"), n, PALETA_CLAUS_NUMERIQUES), 0);
    EXPECT_EQ(n.ClauNumerica[0], 42.0);
    EXPECT_EQ(n.ClauNumerica[1], 7.0);

    // Both kinds of key: a blank key is no data and stays blank when written.
    Posa("b.dbf", TaulaPaleta().Bytes());
    const int ambdues = PALETA_CLAUS_NUMERIQUES | PALETA_CLAUS_TEXT;
    PaletaColors a, b;
    ASSERT_EQ(LlegeixPaleta(Nom("b.dbf"), a, ambdues), 0);
    // With both kinds of key, %NODATA% and the blank key are both no data. Their texts still
    // differ, and both must come through the writing unchanged.
    EXPECT_EQ(a.Marca, (std::vector<uint8_t>{0, 1, 255, 255}));
    ASSERT_EQ(EscriuPaleta(Nom("c.dbf"), a, ambdues), 0);
    ASSERT_EQ(LlegeixPaleta(Nom("c.dbf"), b, ambdues), 0);
    EXPECT_EQ(b.ClauText, a.ClauText);
    EXPECT_EQ(b.Marca, a.Marca);

    // Numeric keys that no field of fixed decimals holds exactly.
    const std::vector<std::vector<double>> claus = {
        {1e-20, 3}, {0.12345678901234568, -2}, {1e300, 1}, {2.5, 1.0 / 3}};
    for (const std::vector<double>& c : claus) {
        SCOPED_TRACE(c[0]);
        PaletaColors k, l;
        // The count goes first here as well, since the vectors are reserved from it.
        k.n_colors = static_cast<uint32_t>(c.size());
        ASSERT_EQ(ReservaPaleta(k, PALETA_CLAUS_NUMERIQUES), 0);
        k.ClauNumerica = c;
        ASSERT_EQ(EscriuPaleta(Nom("k.dbf"), k, PALETA_CLAUS_NUMERIQUES), 0);
        ASSERT_EQ(LlegeixPaleta(Nom("k.dbf"), l, PALETA_CLAUS_NUMERIQUES), 0);
        // Compared exactly, with no tolerance: every double must survive being written as text and
        // read back, from 1e-20 to 1e300.
        EXPECT_EQ(l.ClauNumerica, k.ClauNumerica);
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaPaleta, PaletesDBFDolentes)
{
    TaulaProva sense_b = TaulaPaleta(false);
    // Each table breaks one rule: here a channel field has another name, then there are no
    // records, then a channel is 256, and last a field name is in lower case, which does not count
    // as R_COLOR.
    sense_b.camps[3].nom = "B_COLOUR";
    Posa("a.dbf", sense_b.Bytes());
    TaulaProva buida = TaulaPaleta(false);
    buida.registres.clear();
    Posa("b.dbf", buida.Bytes());
    TaulaProva fora = TaulaPaleta(false);
    fora.registres[0] = " 1       256 20 30";
    Posa("c.dbf", fora.Bytes());
    TaulaProva minuscula = TaulaPaleta(false);
    minuscula.camps[1].nom = "r_color";
    Posa("d.dbf", minuscula.Bytes());
    Posa("e.dbf", TaulaPaleta(false).Bytes());
    PaletaColors p;
    for (const char* nom : {"a.dbf", "b.dbf", "c.dbf", "d.dbf"})
        EXPECT_EQ(LlegeixPaleta(Nom(nom), p, PALETA_CLAUS_NUMERIQUES), 1) << nom;
    // The description field is only needed when asked for.
    EXPECT_EQ(LlegeixPaleta(Nom("e.dbf"), p, PALETA_DESCRIPCIONS), 1);
    EXPECT_EQ(LlegeixPaleta(Nom("e.dbf"), p, 0), 0);
    EXPECT_EQ(p.n_colors, 4u);
    const std::vector<std::string> t = TextsQuadres();
    // Four broken tables and the missing description give five messages. The last reading succeeds
    // and adds none.
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0], "Wrong file format found in c:\\t\\a.dbf The field of color is missing. A palette needs the "
                    "fields CLAUSIMBOL, R_COLOR, G_COLOR and B_COLOR.");
    EXPECT_EQ(t[1], "This table does not contain records.");
    EXPECT_EQ(t[2], "Wrong file format found in c:\\t\\c.dbf");
}

TEST_F(ProvaPaleta, TextosDeColor)
{
    // Red is the lowest byte: 10 + 20 x 256 + 30 x 65536 = 1971210. Flag 1 adds 33554432, a bit
    // above the three channels. The 7 is the value set before each call, which a failed reading
    // must leave alone.
    const struct {
        const char* text;
        int flag;
        int resultat;
        uint32_t color;
    } casos[] = {
        {"(10,20,30)", 0, 0, 1971210},
        {"(10,20,30)", 1, 0, 35525642},
        {"10,20,30", 0, 0, 1971210},
        {"( 1, 2, 3)", 0, 0, 0x030201},
        {"(255,255,255)", 0, 0, 0xFFFFFF},
        {"(256,0,0)", 0, 1, 7},
        {"(-1,0,0)", 0, 1, 7},
        {"(1,2)", 0, 1, 7},
        {"", 0, 1, 7},
    };
    for (const auto& c : casos) {
        uint32_t color = 7;
        EXPECT_EQ(LlegeixTextColor(c.text, color, c.flag), c.resultat) << c.text;
        EXPECT_EQ(color, c.color) << c.text;
    }
    // The bit above the channels does not show in the text. The second argument chooses whether
    // there are parentheses.
    EXPECT_EQ(DonaTextColor(35525642, true), "(10,20,30)");
    EXPECT_EQ(DonaTextColor(0xFFFFFF, false), "255,255,255");
    EXPECT_EQ(FormataTextColor(0x0000FF), "(255,0,0)");

    const std::string ini = Nom("colors.rel");
    ASSERT_TRUE(EscriuColorINI("COLOR_TEXT", "Color_Fons", 0x203040, ini));
    uint32_t color = 0;
    EXPECT_EQ(LlegeixColorINI("COLOR_TEXT", "Color_Fons", color, ini, 0), 0);
    EXPECT_EQ(color, 0x203040u);
    // For a key that is missing, the value passed in serves as the default and the call still
    // succeeds. The flag applies to that default too.
    color = 0x010203;
    EXPECT_EQ(LlegeixColorINI("COLOR_TEXT", "Cap", color, ini, 1), 0);  // the default
    EXPECT_EQ(color, 0x010203u | COLOR_PALETA_LOGICA);
    EscriuCadenaINI("COLOR_TEXT", "Malament", " \t(300,0,0)", ini);
    // A channel of 300 is an error, not a missing key, so the default does not stand in for it.
    // Blanks and tabs before the parenthesis are skipped, as the next case shows.
    EXPECT_EQ(LlegeixColorINI("COLOR_TEXT", "Malament", color, ini, 0), 1);
    EscriuCadenaINI("COLOR_TEXT", "Blancs", " \t(3,4,5)", ini);
    EXPECT_EQ(LlegeixColorINI("COLOR_TEXT", "Blancs", color, ini, 0), 0);
    EXPECT_EQ(color, 0x050403u);
}

TEST_F(ProvaPaleta, RGBiIHS)
{
    double h, s, i;
    // Red equals green, so the hue is 0. The saturation is (10 + 10 - 2 x 5) / sqrt(6) and the
    // intensity is the sum of the channels over sqrt(3).
    RGBaIHS(10, 10, 5, h, s, i);  // no nudge
    EXPECT_DOUBLE_EQ(i, 25 / std::sqrt(3.0));
    EXPECT_DOUBLE_EQ(h, 0.0);
    EXPECT_DOUBLE_EQ(s, 10 / std::sqrt(6.0));
    // A grey has no hue, so one channel is moved by a step to give it one: the saturation becomes
    // (5 + 5 - 2 x 4) / sqrt(6). The intensity is still that of the real 15.
    RGBaIHS(5, 5, 5, h, s, i);  // taken as (5, 5, 4); the intensity stays
    EXPECT_DOUBLE_EQ(i, 15 / std::sqrt(3.0));
    EXPECT_DOUBLE_EQ(s, 2 / std::sqrt(6.0));
    // Black has no channel that can go down, so red goes up instead.
    RGBaIHS(0, 0, 0, h, s, i);  // (1, 0, 0)
    EXPECT_DOUBLE_EQ(s, std::sqrt(1 / 6.0 + 1 / 2.0));
    RGBaIHS(255, 255, 255, h, s, i);  // (255, 255, 254)
    EXPECT_DOUBLE_EQ(h, 0.0);

    // Round trips of the real form stay within one step per channel.
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 1; b < 256; b += 51) {
                // Red and green are multiples of 51 and blue is one more than a multiple, so the
                // three are never equal and no grey takes part in the round trip.
                RGBaIHS(r, g, b, h, s, i);
                uint8_t r2, g2, b2;
                IHSaRGB(h, s, i, r2, g2, b2);
                EXPECT_LE(std::abs(r - r2), 1);
                EXPECT_LE(std::abs(g - g2), 1);
                EXPECT_LE(std::abs(b - b2), 1);
            }

    // The intensity is the mean of the channels: 255 / 3 = 85, and 25 / 3 gives 8. A grey has no
    // saturation.
    const struct {
        uint8_t r, g, b, h, s, i;
    } octets[] = {
        {255, 0, 0, 171, 255, 85},
        {0, 0, 255, 0, 255, 85},
        {128, 128, 128, 0, 0, 128},
        {10, 10, 5, 128, 5, 8},
    };
    for (const auto& c : octets) {
        uint8_t h8, s8, i8;
        RGBaIHSOctets(c.r, c.g, c.b, h8, s8, i8);
        // Widened to int so that a failure prints numbers instead of characters.
        EXPECT_EQ(int{h8}, int{c.h});
        EXPECT_EQ(int{s8}, int{c.s});
        EXPECT_EQ(int{i8}, int{c.i});
        uint8_t r, g, b;
        IHSOctetsaRGB(h8, s8, i8, r, g, b);
        // Three steps are allowed instead of one, since hue, saturation and intensity were each
        // rounded to a byte on the way.
        EXPECT_LE(std::abs(r - c.r), 3) << int{c.r};
        EXPECT_LE(std::abs(g - c.g), 3);
        EXPECT_LE(std::abs(b - c.b), 3);
    }
    EXPECT_EQ(RetallaA255(300), 255);
    EXPECT_EQ(RetallaA255(-1), 0);
    // Comparisons with NaN are false, so a plain test of both limits would let it through to the
    // conversion; 0 is expected. Values in range are cut, not rounded: 12.9 gives 12.
    EXPECT_EQ(RetallaA255(NAN), 0);
    EXPECT_EQ(RetallaA255(12.9), 12);
}

TEST_F(ProvaPaleta, ColorMesProper)
{
    // Cells 1 and 3 have the same colour, which makes the two rules visible: an exact match stops
    // at the first, and among equal distances the last one wins.
    const std::vector<CelaCubColor> c = {{0, 0, 0, 0}, {10, 10, 10, 0}, {20, 0, 0, 0}, {10, 10, 10, 0}};
    // The limit is three times the threshold, so with 1 a distance of 3 passes and 4 does not.
    // With 30000 it is 90000, more than 16 bits can hold.
    const struct {
        uint16_t llindar;
        uint8_t r, g, b;
        int index;
    } casos[] = {
        {10, 0, 0, 0, 0},      // exact: at once
        {10, 10, 10, 10, 1},   // exact: the first
        {10, 11, 10, 10, 3},   // equal distance: the later wins
        {0, 1, 0, 0, -1},      // none within the threshold
        {1, 3, 0, 0, 0},       // 3 within 3 x 1
        {1, 4, 0, 0, -1},
        {30000, 255, 255, 255, 3},  // 3 x 30000 does not wrap
    };
    for (const auto& k : casos)
        EXPECT_EQ(DonaIndexColorMesProper(c.data(), c.size(), k.llindar, k.r, k.g, k.b), k.index)
            << int{k.r} << " " << k.llindar;
    EXPECT_EQ(DonaIndexColorMesProper(c.data(), 0, 100, 0, 0, 0), -1);

    PaletaColors p;
    p.n_colors = 4;
    ASSERT_EQ(ReservaPaleta(p, PALETA_CLAUS_NUMERIQUES), 0);
    p.ClauNumerica = {1, 2, 5, 9};
    // The other two channels are left as reserved, so red alone decides the distances.
    p.R = {100, 0, 98, 99};
    p.Marca = {0, 0, 0, MARCA_PALETA_SENSE_COLOR};
    // The entry asked for is not its own answer. Of the others 99 would be nearest to 100, but its
    // mark rules it out, which leaves 98 with key 5.
    EXPECT_EQ(DonaClauColorMesProper(p, 1), 5.0);    // 99 has no colour
    // Key 3 is not in the palette, so the entry with the greatest key below it is used.
    EXPECT_EQ(DonaClauColorMesProper(p, 3), 5.0);    // the colour of key 2 (0): 98 is nearer than 100
    EXPECT_EQ(DonaClauColorMesProper(p, -4), 5.0);   // below the smallest: entry 0
    p.Marca = {0, 255, 1, 1};
    EXPECT_EQ(DonaClauColorMesProper(p, 1), 1.0);    // none qualifies: entry 0's key
}

TEST_F(ProvaPaleta, ReduccioDelCub)
{
    // Few colours: sorted by count, black and white first.
    {
        std::vector<uint32_t> q(8 * 8 * 8, 0);
        // The cell of a colour is (r x side + g) x side + b. These are (1, 2, 3) with 5 pixels and
        // (7, 0, 0) with 9.
        q[(1 * 8 + 2) * 8 + 3] = 5;
        q[(7 * 8 + 0) * 8 + 0] = 9;
        std::vector<std::string> informes;
        // The report function is plain and captures nothing; the list reaches it through the
        // context pointer.
        auto informa = [](void* ctx, const std::string& t) { static_cast<std::vector<std::string>*>(ctx)->push_back(t); };
        const auto r = ReduiColorsCub(q.data(), 8, &informes, informa);
        ASSERT_TRUE(r);
        // Black and white are added even with a count of 0, so two occupied cells give four
        // colours.
        ASSERT_EQ(r->size(), 4u);
        EXPECT_EQ((*r)[0].r, 0);
        // The value wraps to just under the top of the unsigned range, which puts black ahead of
        // any real count when sorting from high to low. It is a sorting mark and not a number of
        // pixels.
        EXPECT_EQ((*r)[0].compte, 0u - 6);
        EXPECT_EQ((*r)[1].r, 7);
        EXPECT_EQ((*r)[1].g, 7);
        EXPECT_EQ((*r)[2].compte, 9u);
        EXPECT_EQ((*r)[3].compte, 5u);
        EXPECT_EQ(informes, std::vector<std::string>{"4 colors found. Sorting..."});
    }
    // 2500 occupied cells and empty black and white: 2502, so it reduces.
    {
        const int n = 16;
        std::vector<uint32_t> q(n * n * n, 0);
        int posats = 0;
        // The loop leaves out the first and the last cell, which are black and white, so these two
        // are again added with no pixels of their own.
        for (size_t i = 1; i + 1 < q.size() && posats < 2500; ++i) {
            q[i] = static_cast<uint32_t>(1 + i % 7);
            ++posats;
        }
        uint64_t total = 0;
        for (uint32_t v : q)
            total += v;
        std::vector<std::string> informes;
        auto informa = [](void* ctx, const std::string& t) { static_cast<std::vector<std::string>*>(ctx)->push_back(t); };
        const auto r = ReduiColorsCub(q.data(), n, &informes, informa);
        ASSERT_TRUE(r);
        EXPECT_LE(r->size(), MAX_CELES_CUB_COLOR);
        ASSERT_GE(r->size(), 2u);
        EXPECT_EQ((*r)[0].compte, 0u - 2);
        EXPECT_EQ((*r)[0].r + (*r)[0].g + (*r)[0].b, 0);
        // White gets a mark one below that of black, so the order of the two is fixed.
        EXPECT_EQ((*r)[1].compte, 0u - 3);
        EXPECT_EQ((*r)[1].r, n - 1);
        uint64_t resta = 0;
        // Starts at 2 because the first two counts are marks and would spoil the sum. From there
        // on the counts may not rise.
        for (size_t i = 2; i < r->size(); ++i) {
            if (i > 2) {
                EXPECT_LE((*r)[i].compte, (*r)[i - 1].compte);
            }
            resta += (*r)[i].compte;
        }
        EXPECT_LE(resta, total);  // what black absorbed is the only loss
        EXPECT_EQ(informes,
                  (std::vector<std::string>{"2502 colors found. Reducing...", "Sorting..."}));
    }
}

TEST_F(ProvaPaleta, PaletaCub)
{
    Posa("c.p25", "0 255 0 0\n1 0 128 255\n2 255 255 255\n");
    const auto c = LlegeixPaletaCub(8, Nom("c.p25"));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->size(), 3u);
    EXPECT_EQ((*c)[0].r, 7);
    // The counts stand for the order of the file: the first of three entries gets 3 and the last
    // gets 1, so a later sort by count keeps that order.
    EXPECT_EQ((*c)[0].compte, 3u);
    EXPECT_EQ((*c)[1].g, 3);  // 128 x 7 / 255
    EXPECT_EQ((*c)[1].b, 7);
    EXPECT_EQ((*c)[2].compte, 1u);
    EXPECT_FALSE(LlegeixPaletaCub(8, Nom("cap.p25")));
}

TEST_F(ProvaPaleta, CopiaEntreRELs)
{
    EscriuFitxer(Cami("o/capaI.rel"), "[COLOR_TEXT]\nColor_Paleta= pal\\colors.p25 \n");
    std::filesystem::create_directories(Cami("d"));
    // The target is given as an image, and the reference is written to the REL beside it,
    // novaI.rel. The source value has blanks around it, which must not end up in the new path.
    ASSERT_EQ(CopiaPaletaEntreRELs(Nom("d\\nova.img"), Nom("o\\capaI.rel")), 0);
    // The INI layer keeps what it writes in memory, so it is emptied before the file is read
    // directly from disk.
    BuidaCauINI();
    const std::string d = Llegeix("d/novaI.rel");
    EXPECT_NE(d.find("Simb_Vers=4"), std::string::npos) << d;
    EXPECT_NE(d.find("Simb_SubVers=9"), std::string::npos) << d;
    // The palette path is relative to the folder of its REL. Seen from d, pal\colors.p25 of folder
    // o becomes ..\o\pal\colors.p25.
    EXPECT_NE(d.find("Color_Paleta=..\\o\\pal\\colors.p25"), std::string::npos) << d;

    EscriuFitxer(Cami("o/autoI.rel"), "[COLOR_TEXT]\nColor_Paleta=<Automatic>\n");
    // Here the target is named by its REL. <Automatic> is not a file, so nothing is copied and the
    // call still returns 0.
    ASSERT_EQ(CopiaPaletaEntreRELs(Nom("d\\altraI.rel"), Nom("o\\autoI.rel")), 0);
    BuidaCauINI();
    EXPECT_EQ(Llegeix("d/altraI.rel").find("Color_Paleta"), std::string::npos);
}

}  // namespace
