// Raster data types: the table, its look-ups, widths, row sizes and the check
// of a band file's size; and the bandes tool over them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/stb.h"
#include "dbf/tipusrst.h"
#include "plataforma/noms.h"

namespace fs = std::filesystem;

namespace {

// Fetches the entry of a code that the table must hold. A missing code is recorded as a failure
// without stopping the test, and since the look-up then leaves its argument alone, null comes
// back; callers that dereference the result must pass a code of the table.
const TipusDadaRaster* Tipus(int codi)
{
    const TipusDadaRaster* t = nullptr;
    EXPECT_EQ(DonaTipusDadaRasterDeCodi(t, codi), 1) << codi;
    return t;
}

// Base of the tests that touch files, messages or the bandes tool; the table tests above the tool
// section that need none of this use plain TEST.
class ProvaTipusRaster : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        // The language is fixed because the tests below compare whole message texts, such as
        // "Wrong file format found in bit".
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        UsaDefecte();
        UsaTranscripcio();
    }
    // A file of the given size (sparse), by its program name.
    std::string Fitxer(const std::string& nom, uintmax_t mida) const
    {
        // The file is created empty and then set to the exact size, so one name can be reused for
        // several sizes, growing or shrinking. Growing leaves a hole instead of written data,
        // which keeps a file of over 1 GB cheap.
        EscriuFitxer(nom, "");
        fs::resize_file(Arrel() / nom, mida);
        return NomLinuxAPrograma((Arrel() / nom).string());
    }
};

}  // namespace

TEST(TipusDadesRaster, TableEntriesFoundByTheirOwnNameAndCode)
{
    // A new entry in the table has to be counted here too.
    ASSERT_EQ(TaulaTipusDadesRaster.size(), 21u);
    // Taken by reference, since the address of each entry is compared with what the look-up by
    // code returns.
    for (const TipusDadaRaster& t : TaulaTipusDadesRaster) {
        EXPECT_LE(t.Nom.size(), MAX_NOM_TIPUS_DADA_RASTER);
        const TipusDadaRaster* per_codi = nullptr;
        ASSERT_EQ(DonaTipusDadaRasterDeCodi(per_codi, t.Codi), 1);
        EXPECT_EQ(per_codi, &t) << t.Nom;  // codes are unique
        const TipusDadaRaster* per_nom = nullptr;
        ASSERT_EQ(DonaTipusDadaRasterDeNom(per_nom, t.Nom), 1);
        // Names are compared here and not addresses: several entries share a name, so the look-up
        // of code 10, "bit", by its name returns the entry of code 0.
        EXPECT_EQ(per_nom->Nom, t.Nom);
    }
}

TEST(TipusDadesRaster, LookUpsByNameTakeTheFirstEntry)
{
    struct Cas {
        const char* nom;
        int codi;  // 999: not found
    };
    // For a shared name the earlier entry wins: "integer" gives 2 and not 30, "real" gives 4 and
    // not 40. Matching is exact, so a capital letter or a trailing space is enough to find
    // nothing.
    for (const Cas& c : std::vector<Cas>{{"bit", 0},
                                         {"real", 4},
                                         {"integer", 2},
                                         {"byte-JPEG2000", 12},
                                         {"4bits-RLE", -20},
                                         {"Byte", 999},
                                         {"byte ", 999},
                                         {"", 999}}) {
        // Starting from a real entry instead of null shows that a failed look-up leaves the
        // caller's pointer as it was.
        const TipusDadaRaster* anterior = &TaulaTipusDadesRaster[7];
        const TipusDadaRaster* t = anterior;
        const int r = DonaTipusDadaRasterDeNom(t, c.nom);
        if (c.codi == 999) {
            EXPECT_EQ(r, 0) << c.nom;
            EXPECT_EQ(t, anterior) << c.nom;
        } else {
            EXPECT_EQ(r, 1) << c.nom;
            EXPECT_EQ(t->Codi, c.codi) << c.nom;
        }
    }
    // Types that share a name are different types.
    EXPECT_NE(Tipus(0), Tipus(10));
    // Both are called "integer", yet one takes 4 bytes per value and the other 2, so a name alone
    // does not settle the size.
    EXPECT_EQ(Tipus(30)->BytesPerValor, 4);
    EXPECT_EQ(Tipus(2)->BytesPerValor, 2);
    EXPECT_EQ(Tipus(40)->Nom, "real");
}

TEST(TipusDadesRaster, LookUpsByCodeReadTheLowByteAsSigned)
{
    struct Cas {
        int codi;
        const char* nom;  // null: not found
    };
    // Only the low 8 bits count, read as a signed number: 252 is -4, 236 is -20, and 257 keeps
    // just 1, "byte". 128 becomes -128, which no entry has, and so is not found.
    for (const Cas& c : std::vector<Cas>{{252, "real-RLE"},
                                         {236, "4bits-RLE"},
                                         {255, "byte-RLE"},
                                         {-1, "byte-RLE"},
                                         {248, "double-RLE"},
                                         {256 + 1, "byte"},
                                         {10, "bit"},
                                         {127, "string"},
                                         {5, nullptr},
                                         {128, nullptr}}) {
        const TipusDadaRaster* t = nullptr;
        const int r = DonaTipusDadaRasterDeCodi(t, c.codi);
        EXPECT_EQ(r, c.nom ? 1 : 0) << c.codi;
        if (c.nom)
            EXPECT_EQ(t->Nom, c.nom) << c.codi;
        else
            EXPECT_EQ(t, nullptr);
    }
    // Pins the position as well: code 10 sits at index 2, after code 0, which is what makes "bit"
    // resolve to 0.
    EXPECT_EQ(Tipus(10), &TaulaTipusDadesRaster[2]);

    // 0x1FF has the low byte 0xFF, so it counts as -1.
    for (int codi : {-1, -2, -3, -4, -8, -20, 255, 254, 253, 252, 248, 236, 0x1FF})
        EXPECT_EQ(EsTipusDadaRLE(codi), 1) << codi;
    // -5 and 251 are the same byte and negative, but not the code of a run-length type: the sign
    // alone does not decide.
    for (int codi : {0, 1, 2, 3, 4, 8, 10, 11, 20, 24, -5, 251, 127})
        EXPECT_EQ(EsTipusDadaRLE(codi), 0) << codi;
}

TEST(TipusDadesRaster, TextWidthsAndRowSizes)
{
    struct Amplada {
        int codi, amplada;
    };
    // A run-length type is as wide as its plain one: 2 and -2 both take 6 characters, 20 and -20
    // both 0.
    for (const Amplada& a : std::vector<Amplada>{{0, 1}, {10, 1}, {1, 3}, {-1, 3}, {11, 3}, {12, 3}, {13, 3},
                                                 {2, 6}, {-2, 6}, {3, 11}, {-3, 11}, {4, 20}, {-4, 20},
                                                 {8, 40}, {-8, 40}, {127, 0}, {30, 0}, {40, 0}, {24, 0},
                                                 {20, 0}, {-20, 0}})
        EXPECT_EQ(DonaAmpladaTextTipusDadaBanda(Tipus(a.codi)), a.amplada) << a.codi;
    EXPECT_EQ(DonaAmpladaTextTipusDadaBanda(nullptr), 0);

    struct Fila {
        int codi;
        int resultat;
        uint64_t bytes;
    };
    // Rows of 9 columns. Bits are rounded up to whole bytes, (9 + 7) / 8 = 2. A result of 1 with 0
    // bytes is an accepted type for which no row size is given; a result of 0 is a type this
    // function does not handle, and the caller's variable keeps its 77.
    for (const Fila& f : std::vector<Fila>{{0, 1, 2}, {1, 1, 9}, {2, 1, 18}, {3, 1, 36}, {4, 1, 36},
                                           {8, 1, 72}, {10, 1, 0}, {11, 1, 0}, {127, 1, 0}, {-1, 1, 0},
                                           {-8, 1, 0}, {24, 0, 77}, {30, 0, 77}, {40, 0, 77}, {20, 0, 77},
                                           {-20, 0, 77}}) {
        uint64_t bytes = 77;
        EXPECT_EQ(DonaMidaFilaSegonsTipusDada(bytes, f.codi, 9), f.resultat) << f.codi;
        EXPECT_EQ(bytes, f.bytes) << f.codi;
    }
    // No 32-bit wrap for wide rows of doubles.
    uint64_t bytes = 0;
    // 4 000 000 000 x 8 is 32 000 000 000; cut to 32 bits it would come out as 1 935 228 928.
    EXPECT_EQ(DonaMidaFilaSegonsTipusDada(bytes, 8, 4000000000u), 1);
    EXPECT_EQ(bytes, 32000000000u);
}

TEST(TipusDadesRaster, WidthOfARange)
{
    // Stands for a limit that is not set, both in the band's range and in the range asked for.
    const double NO = 1e300;
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    struct Cas {
        double minim_banda, maxim_banda;
        unsigned char te_nodata;
        double nodata, minim, maxim;
        uint8_t decimals;
        int amplada;
    };
    // The width is that of the longest text among the limits, with the decimals and their point:
    // -1000 with 2 decimals is "-1000.00", 8 characters. Each limit falls back on the band's own
    // separately. 1e18 with 5 decimals would need 19 + 1 + 5 = 25 characters and is cut to the cap
    // of 20.
    for (const Cas& c : std::vector<Cas>{
             {0, 0, 0, 0, 0, 255, 0, 3},
             {0, 0, 0, 0, -1000, 10, 2, 8},
             {-5, 99999, 0, 0, NO, NO, 0, 5},         // unset: the band's own range
             {-50000, 7, 0, 0, NO, 7, 0, 6},          // "-50000"
             {0, 0, 1, -9999, 0, 100, 0, 5},          // NODATA "-9999" must fit
             {0, 0, 0, -9999, 0, 100, 0, 3},          // no NODATA: not counted
             {0, 0, 0, 0, 0, 0, 0, 1},
             {0, 0, 0, 0, 0, 0.5, 3, 5},              // "0.500"
             {NO, NO, 0, 0, NO, NO, 0, 20},           // nothing known: the cap, no integer of 1e300
             {0, std::numeric_limits<double>::infinity(), 0, 0, 0, NO, 0, 20},
             {NaN, NaN, 0, 0, NaN, NaN, 0, 20},
             {0, 0, 0, 0, 0, 1e18, 5, 20},
         })
        EXPECT_EQ(DonaAmpladaTextRangBanda(c.minim_banda, c.maxim_banda, c.te_nodata, c.nodata, c.minim, c.maxim,
                                           c.decimals),
                  c.amplada)
            << c.minim << " " << c.maxim;
}

TEST(TipusDadesRaster, AbsoluteTolerances)
{
    EXPECT_EQ(SonValorsIgualsTolerancia1e6(1.0, 1.000001), 1);
    EXPECT_EQ(SonValorsIgualsTolerancia1e6(1.0, 1.0000011), 0);
    // Near 3e6 doubles lie 2^-31 apart, so the sum is rounded and the real difference is about
    // 9.998e-7, just inside the tolerance.
    EXPECT_EQ(SonValorsIgualsTolerancia1e6(-3e6, -3e6 + 1e-6), 1);
    EXPECT_EQ(SonValorsIgualsTolerancia1e4(5.0, 5.0001), 1);
    EXPECT_EQ(SonValorsIgualsTolerancia1e4(5.0, 5.00011), 0);
    // NaN is not equal even to itself, as comparisons with it are false.
    EXPECT_EQ(SonValorsIgualsTolerancia1e4(std::nan(""), std::nan("")), 0);
}

TEST_F(ProvaTipusRaster, RowSizeOfBandFilesOfEveryKind)
{
    struct Cas {
        int codi;
        uint32_t columnes;
        uint64_t fila;
    };
    // Unlike the function for rows alone, this one gives sizes for 24, 20, 30 and 40 too: 5
    // columns of 24 take 5 x 3 = 15 bytes, and 5 of 20 take 20 bits, rounded up to 3 bytes. The
    // last case goes past 32 bits.
    for (const Cas& c : std::vector<Cas>{{24, 5, 15}, {20, 5, 3}, {-20, 5, 3}, {11, 5, 0}, {12, 5, 0},
                                         {13, 5, 0}, {-1, 5, 0}, {-8, 5, 0}, {1, 5, 5}, {2, 5, 10},
                                         {8, 5, 40}, {30, 5, 20}, {40, 5, 20}, {127, 5, 0}, {10, 5, 0},
                                         {24, 2000000000u, 6000000000u}}) {
        const TipusDadaRaster* t = Tipus(c.codi);
        const TipusDadaRaster* abans = t;
        uint64_t fila = 99;
        // The path does not exist: the row size is still worked out, the result is 1 and the type
        // stays as it was.
        EXPECT_EQ(ComprovaMidaFitxerBanda(fila, t, c.columnes, 3, "c:\\no\\existeix.img"), 1) << c.codi;
        EXPECT_EQ(fila, c.fila) << c.codi;
        EXPECT_EQ(t, abans);
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaTipusRaster, BitFilesInEitherForm)
{
    struct Cas {
        uintmax_t mida;
        int resultat;
        int codi_final;
    };
    // 10 columns, 3 rows: padded rows of 2 bytes (6), or 30 bits packed (4).
    for (const Cas& c : std::vector<Cas>{{6, 1, 0}, {4, 1, 10}, {5, 0, 0}, {0, 0, 0}}) {
        // Fetched again for each case, because a packed file makes the check switch the pointer to
        // the entry of code 10.
        const TipusDadaRaster* t = Tipus(0);
        uint64_t fila = 0;
        EXPECT_EQ(ComprovaMidaFitxerBanda(fila, t, 10, 3, Fitxer("bits.img", c.mida)), c.resultat) << c.mida;
        // The row size is that of padded rows, (10 + 7) / 8 = 2, whether the file turns out
        // padded, packed or of a wrong size.
        EXPECT_EQ(fila, 2u) << c.mida;
        EXPECT_EQ(t->Codi, c.codi_final) << c.mida;
        EXPECT_EQ(t, Tipus(c.codi_final));
    }
    // One message for each refused size, 5 and 0.
    EXPECT_EQ(TextsQuadres(), (std::vector<std::string>{"Wrong file format found in bit",
                                                        "Wrong file format found in bit"}));

    const TipusDadaRaster* t = Tipus(0);
    uint64_t fila = 0;
    EXPECT_EQ(ComprovaMidaFitxerBanda(fila, t, 10, 3, NomLinuxAPrograma((Arrel() / "cap.img").string())), 1);
    EXPECT_EQ(t, Tipus(0));
    // Expects 0 although two texts were read above: only what came after that reading counts.
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaTipusRaster, BitFilesBeyondFourGigabitsDoNotWrap)
{
    // 100 001 x 100 000 cells: 12 501-byte rows, or 10 000 100 000 bits packed.
    const uint32_t columnes = 100001, files = 100000;
    // 1 250 100 000 bytes with padded rows against 1 250 012 500 packed. The ull suffixes keep the
    // arithmetic in 64 bits.
    const uintmax_t amb_files = 12501ull * files, empaquetat = (10000100000ull + 7) / 8;
    const TipusDadaRaster* t = Tipus(0);
    uint64_t fila = 0;
    EXPECT_EQ(ComprovaMidaFitxerBanda(fila, t, columnes, files, Fitxer("gran.img", amb_files)), 1);
    EXPECT_EQ(fila, 12501u);
    EXPECT_EQ(t->Codi, 0);
    // The pointer still holds code 0 from the call before, so this shows the switch to code 10.
    EXPECT_EQ(ComprovaMidaFitxerBanda(fila, t, columnes, files, Fitxer("gran.img", empaquetat)), 1);
    EXPECT_EQ(t->Codi, 10);
    // Back to code 0, since the call above left the pointer on 10 and only a bit type of code 0 is
    // tried in both forms here.
    t = Tipus(0);
    // The packed size a 32-bit product of the cells would have given is refused.
    const uintmax_t embolcallat = ((10000100000ull % (1ull << 32)) + 7) / 8;
    // 10 000 100 000 modulo 2^32 is 1 410 165 408 bits, or 176 270 676 bytes.
    EXPECT_EQ(ComprovaMidaFitxerBanda(fila, t, columnes, files, Fitxer("gran.img", embolcallat)), 0);
    EXPECT_EQ(Quadres(), 1);
}

// --- The bandes tool --------------------------------------------------------

namespace {

// Runs the tool from the directory of the built programs. The arguments come by value because the
// program's path is put in front of them.
ResultatOrdre Bandes(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), SistemaProva::DirectoriBinaris() + "/bandes");
    return ExecutaOrdre(arguments);
}

}  // namespace

TEST_F(ProvaTipusRaster, ToolTypesRowsAndWidths)
{
    struct Cas {
        std::vector<std::string> arguments;
        int codi;
        std::string sortida;
    };
    for (const Cas& c : std::vector<Cas>{
             {{"tipus", "bit"}, 0, "0 bit 0 0\n"},
             {{"tipus", "byte-RLE"}, 0, "-1 byte-RLE 1 -1\n"},
             {{"tipus", "integer"}, 0, "2 integer 2 2\n"},
             {{"tipus", "Byte"}, 1, ""},
             {{"codi", "252"}, 0, "-4 real-RLE 4 -4\n"},
             {{"codi", "10"}, 0, "10 bit 0 0\n"},
             {{"codi", "30"}, 0, "30 integer 4 2\n"},
             {{"codi", "5"}, 1, ""},
             {{"mida-fila", "0", "9"}, 0, "1 2\n"},
             {{"mida-fila", "10", "9"}, 0, "1 0\n"},
             {{"mida-fila", "24", "9"}, 0, "0 -\n"},
             {{"mida-fila", "8", "4294967295"}, 0, "1 34359738360\n"},
             {{"amplada-rang", "0", "255", "0"}, 0, "3\n"},
             {{"amplada-rang", "-1000", "10", "2"}, 0, "8\n"},
             {{"amplada-rang", "0", "100", "0", "--nodata", "-9999"}, 0, "5\n"},
             {{"amplada-rang", "1e300", "1e300", "0", "--estadistica", "-5", "99999"}, 0, "5\n"},
             {{"amplada-rang", "1e300", "1e300", "0"}, 0, "20\n"},
             {{"mida-fitxer", "24", "5", "3", "/no/such/file"}, 0, "1 15 24\n"},
             {{"mida-fitxer", "20", "5", "3", "/no/such/file"}, 0, "1 3 20\n"},
             {{"mida-fitxer", "0", "10", "3", "/no/such/file"}, 0, "1 2 0\n"},
         }) {
        const ResultatOrdre r = Bandes(c.arguments);
        EXPECT_EQ(r.codi, c.codi) << c.arguments[0] << " " << c.arguments[1];
        EXPECT_EQ(r.sortida, c.sortida) << c.arguments[0] << " " << c.arguments[1];
    }
    // Wrong usage ends with 2 and prints nothing on standard output. Code 5 is a bad argument for
    // mida-fitxer, while asking for it with codi is a look-up that fails with 1. 256 is one more
    // than the 8-bit number of decimals can hold.
    for (const std::vector<std::string>& a : std::vector<std::vector<std::string>>{
             {}, {"crea"}, {"tipus"}, {"codi", "x"}, {"mida-fila", "1"}, {"mida-fila", "1", "-1"},
             {"mida-fitxer", "5", "1", "1", "/f"}, {"amplada-rang", "0", "1", "256"},
             {"amplada-rang", "0", "1", "0", "--nodata"}}) {
        const ResultatOrdre r = Bandes(a);
        // The first call has no arguments, so a[0] can only be read after checking for that.
        EXPECT_EQ(r.codi, 2) << (a.empty() ? "" : a[0]);
        EXPECT_EQ(r.sortida, "");
    }
}

TEST_F(ProvaTipusRaster, ToolChecksBitFilesAndReportsTheWrongSize)
{
    const std::string bo = (Arrel() / "b4.img").string(), dolent = (Arrel() / "b5.img").string();
    // 10 x 3 cells are 30 bits: 4 bytes when packed, 6 with padded rows. Five bytes match neither
    // form.
    EscriuFitxer("b4.img", "abcd");
    EscriuFitxer("b5.img", "abcde");
    ResultatOrdre r = Bandes({"mida-fitxer", "0", "10", "3", bo});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "1 2 10\n");
    r = Bandes({"mida-fitxer", "0", "10", "3", dolent});
    EXPECT_EQ(r.codi, 1);
    // The line is printed even when the size is refused, with the row size worked out and the type
    // still 0; the message goes to standard error.
    EXPECT_EQ(r.sortida, "0 2 0\n");
    EXPECT_EQ(r.errors, "Wrong file format found in bit\n");
}

// A raster REL made for a band over an envelope of its own: the layer's
// overall extent is the band's, as the readers of extents find it.
TEST_F(ProvaTipusRaster, ToolCreaRelGivesTheLayerTheBandsExtent)
{
    const std::string rel = (Arrel() / "rI.rel").string(), img = (Arrel() / "r.img").string();
    // Six bytes, the product of the 2, 3 and 1 passed to crea-rel.
    EscriuFitxer("r.img", "abcdef");
    ASSERT_EQ(Bandes({"crea-rel", rel, img, "2", "3", "1", "0", "200", "0", "300"}).codi, 0);
    const std::string text = LlegeixFitxer(rel);
    EXPECT_NE(text.find("MaxX=200"), std::string::npos) << text;
    // The extent must not be written as a reference to a global one.
    EXPECT_EQ(text.find("Global="), std::string::npos) << text;
    // Another program reads the extent back, given the image's path. The image holds just six
    // letters, so the limits have to come from the REL beside it.
    const ResultatOrdre r = ExecutaOrdre({SistemaProva::DirectoriBinaris() + "/topologia", "extensio", img});
    EXPECT_EQ(r.sortida, "0 0 200 0 300\n") << r.errors;
}
