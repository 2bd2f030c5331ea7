// Raster rows: layouts of every cell type, run-length coding, finding rows,
// row minimum and maximum, and the snapping of extents to cells.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "raster/prova_dudode_comu.h"

namespace {

// Encodes a row given as doubles and returns just the bytes the encoder reports. When the encoder
// refuses the row it reports 0, so the result is an empty string.
std::string Codifica(int tipus, const std::vector<double>& valors, int mode = 1)
{
    // Nine bytes a cell is the worst case: a row of doubles without repeats in mode 0 becomes
    // one-cell runs, each a count byte and eight value bytes. The encoder is not told the buffer's
    // size, so the estimate has to cover that case.
    std::vector<uint8_t> sortida(valors.size() * 9 + 1);
    const size_t n =
        CodificaFilaDoubleRLE(tipus, valors.data(), static_cast<int32_t>(valors.size()), sortida.data(), mode);
    return std::string(sortida.begin(), sortida.begin() + static_cast<long>(n));
}

std::string CodificaBytes(const std::vector<uint8_t>& valors, int mode = 1)
{
    std::vector<uint8_t> sortida(valors.size() * 2 + 1);
    const size_t n = CodificaFilaRLE(-1, valors.data(), static_cast<int32_t>(valors.size()), sortida.data(), mode);
    return std::string(sortida.begin(), sortida.begin() + static_cast<long>(n));
}

// The run-length types are the plain ones counted down from 256: 255 pairs with 1, 254 with 2, 253
// with 3, 252 with 4 and 248 with 8. FilaProva relies on that pairing, while the encoders are
// called below with the negative form, so 254 and -2 name the same type.
const std::vector<TipusCellaIMG> TIPUS_FILA = {0, 1, 2, 3, 4, 8, 255, 254, 253, 252, 248};

// A row that each cell type stores exactly, with runs, changes and a
// literal stretch.
std::vector<double> FilaProva(TipusCellaIMG tipus, int32_t columnes, int llavor)
{
    std::vector<double> fila(static_cast<size_t>(columnes));
    for (int32_t c = 0; c < columnes; ++c) {
        // One block of seven columns in five takes a value that changes at each cell; the others
        // hold a value over up to four cells. With llavor 0, columns 0 to 6 give 0, 13, 26 up to
        // 78, and columns 8 to 11 all give 2.
        const int k = (c / 7 + llavor) % 5 == 0 ? c * 13 + llavor : (c / 4 + llavor) % 3;
        double v = k % 200;
        // Each branch stays inside what its type can hold, or the exact comparison after reading
        // back would fail. The 16-bit values stay below 30000 in size, the 32-bit ones reach at
        // most 1999 * 1000003 = 1999005997, below 2147483647, and quarters fit a single-precision
        // real without rounding, which tenths would not.
        if (tipus == IMG_BIT)
            v = k % 2;
        else if (tipus == 2 || tipus == 254)
            v = (k % 3 == 0 ? -1 : 1) * (k * 101 % 30000);
        else if (tipus == 3 || tipus == 253)
            v = (k % 3 == 0 ? -1 : 1) * ((k % 2000) * 1000003.0);
        else if (tipus == 4 || tipus == 252)
            v = k * 0.25 - 3;
        else if (tipus == 8 || tipus == 248)
            v = k * 0.1 - 7;
        fila[static_cast<size_t>(c)] = v;
    }
    return fila;
}

// Eight columns go in a byte and a started byte counts whole: 300 columns take 38 bytes, 10 take
// 2.
uint32_t MidaBit(int32_t columnes) { return static_cast<uint32_t>((columnes + 7) / 8); }

}  // namespace

TEST_F(ProvaDudode, EncodesTheWorkedExamplesByteForByte)
{
    struct Cas {
        std::vector<uint8_t> cel_les;
        // Mode 1 allows literal blocks, made of a 0, a count and the bare values; mode 0 writes
        // runs only, so the row 1 to 5 takes seven bytes in one and ten in the other.
        int mode;
        std::string codi;
    };
    std::vector<uint8_t> literal_llarg;
    for (int i = 0; i < 300; ++i)
        literal_llarg.push_back(static_cast<uint8_t>(i & 0xFF));
    // Counts fill one byte, so a literal block ends at 255 cells. The 300 cells split into 255 and
    // 45; the second block starts with cell 255, of value 255, and goes on with cells 256 to 299,
    // whose values wrap to 0 to 43.
    std::string esperat_llarg = Bytes({0, 255});
    for (int i = 0; i < 255; ++i)
        esperat_llarg.push_back(static_cast<char>(i));
    esperat_llarg += Bytes({0, 45, 255});
    for (int i = 0; i < 44; ++i)
        esperat_llarg.push_back(static_cast<char>(i));
    // A run stops at 255 cells too, hence 256 equal cells give a second record of one. Three
    // differing cells become a literal block before a longer run, as in 1, 2, 3, 4, 4, 4, yet stay
    // one-cell runs when they are the whole row, as in 7, 8, 9.
    for (const Cas& c : std::vector<Cas>{
             {{5, 5, 5, 7, 9, 4, 4}, 1, Bytes({3, 5, 1, 7, 1, 9, 2, 4})},
             {{1, 2, 3, 4, 5}, 1, Bytes({0, 5, 1, 2, 3, 4, 5})},
             {{1, 2, 3, 4, 5}, 0, Bytes({1, 1, 1, 2, 1, 3, 1, 4, 1, 5})},
             {{7, 8, 9}, 1, Bytes({1, 7, 1, 8, 1, 9})},
             {{4}, 1, Bytes({1, 4})},
             {{1, 2, 3, 3}, 1, Bytes({1, 1, 1, 2, 2, 3})},
             {{1, 2, 3, 4, 4, 4}, 1, Bytes({0, 3, 1, 2, 3, 3, 4})},
             {std::vector<uint8_t>(256, 9), 1, Bytes({255, 9, 1, 9})},
             {std::vector<uint8_t>(255, 9), 1, Bytes({255, 9})},
             {literal_llarg, 1, esperat_llarg},
         }) {
        EXPECT_EQ(CodificaBytes(c.cel_les, c.mode), c.codi) << c.cel_les.size();
        const std::vector<double> dobles(c.cel_les.begin(), c.cel_les.end());
        EXPECT_EQ(Codifica(-1, dobles, c.mode), c.codi) << c.cel_les.size();
    }
    // Wider types write their values little-endian.
    EXPECT_EQ(Codifica(-2, {1000, 1000, -2}), Bytes({2, 0xE8, 0x03, 1, 0xFE, 0xFF}));
    EXPECT_EQ(Codifica(-3, {-1}), Bytes({1, 0xFF, 0xFF, 0xFF, 0xFF}));
    // 1.5 in single precision is 0x3FC00000, so the file holds 00 00 C0 3F after the count of 2.
    EXPECT_EQ(Codifica(-4, {1.5, 1.5}), Bytes({2, 0, 0, 0xC0, 0x3F}));
    EXPECT_EQ(Codifica(-8, {2}), Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0x40}));
    EXPECT_EQ(Quadres(), 0);
}

// The double encoder compares cells before it converts them, so the first case is two records and
// not a run of 2. Conversion drops the fraction and keeps the low bits: -0.7 gives 0 and 300 gives
// 300 - 256 = 44.
TEST_F(ProvaDudode, DoublesThatStoreAlikeStillMakeTwoRecords)
{
    // 1.2 and 1.7 both store 1 in a byte, but they differ as doubles.
    EXPECT_EQ(Codifica(-1, {1.2, 1.7}), Bytes({1, 1, 1, 1}));
    // Truncation toward zero and the low bits, no clamping; no undefined
    // conversion for NaN, infinities and huge values.
    EXPECT_EQ(Codifica(-1, {-0.7, 300.0}, 0), Bytes({1, 0, 1, 44}));
    const double inf = std::numeric_limits<double>::infinity();
    // NaN and both infinities store 0, unlike finite values too large for 64 bits, which stop at
    // the nearest limit. The three cells still make three records because they differ before
    // conversion.
    EXPECT_EQ(Codifica(-2, {std::nan(""), inf, -inf}, 0), Bytes({1, 0, 0, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(DoubleAEnterCella(1e300), INT64_MAX);
    EXPECT_EQ(DoubleAEnterCella(-1e300), INT64_MIN);
    EXPECT_EQ(DoubleAEnterCella(-2.9), -2);
    // A NaN first cell still opens a run of one cell.
    EXPECT_EQ(Codifica(-4, {std::nan(""), 2, 2}, 1).substr(0, 1), Bytes({1}));
    // Ten bytes are a count and four bytes for the NaN, then a count of 2 and four bytes for the
    // pair of 2s.
    EXPECT_EQ(Codifica(-4, {std::nan(""), 2, 2}, 1).size(), 10u);
}

TEST_F(ProvaDudode, RunsOfRealCellsKeepTheirBits)
{
    const double inf = std::numeric_limits<double>::infinity();
    // These NaNs differ in the lowest bits of the payload alone, so a test for NaN cannot tell
    // them apart and a comparison of bits can.
    const double nan1 = std::bit_cast<double>(uint64_t{0x7FF8000000000001}),
                 nan2 = std::bit_cast<double>(uint64_t{0x7FF8000000000002});
    const float nanf = std::bit_cast<float>(uint32_t{0x7FC00001}), inff = std::numeric_limits<float>::infinity();
    auto dobles = [](std::initializer_list<double> v) { return std::vector<double>(v); };
    auto senzills = [](std::initializer_list<float> v) { return std::vector<float>(v); };
    // Each row once from doubles and once in the stored type.
    struct Cas {
        const char* nom;
        int tipus;
        std::vector<double> dobles;
        std::vector<float> senzills;  // for -4
        std::string codi;
    };
    // Negative zero has just the sign bit set, which little-endian order puts in the last byte.
    const std::string zero4 = Bytes({0, 0, 0, 0}), menys_zero4 = Bytes({0, 0, 0, 0x80});
    const std::string zero8 = std::string(8, '\0'), menys_zero8 = std::string(7, '\0') + Bytes({0x80});
    // Cells must be compared by their bits. With ==, -0 and +0 would join and one sign would be
    // lost, while equal NaNs would never join, since a NaN differs from itself.
    for (const Cas& c : std::vector<Cas>{
             {"-0 and +0 single", -4, dobles({-0.0, 0.0, 0.0}), senzills({-0.0f, 0.0f, 0.0f}),
              Bytes({1}) + menys_zero4 + Bytes({2}) + zero4},
             {"+0 and -0 double", -8, dobles({0.0, -0.0, -0.0}), {}, Bytes({1}) + zero8 + Bytes({2}) + menys_zero8},
             {"NaNs of one payload join", -4, dobles({}), senzills({nanf, nanf}), Bytes({2, 1, 0, 0xC0, 0x7F})},
             {"NaNs of two payloads do not", -8, dobles({nan1, nan2}), {},
              Bytes({1, 1, 0, 0, 0, 0, 0, 0xF8, 0x7F, 1, 2, 0, 0, 0, 0, 0, 0xF8, 0x7F})},
             {"minus infinity, the NODATA, joins as before", -4, dobles({-inf, -inf, 1}), senzills({-inff, -inff, 1}),
              Bytes({2, 0, 0, 0x80, 0xFF, 1, 0, 0, 0x80, 0x3F})},
         }) {
        SCOPED_TRACE(c.nom);
        if (!c.dobles.empty()) {
            EXPECT_EQ(Codifica(c.tipus, c.dobles, 0), c.codi);
        }
        const size_t n = c.tipus == -4 ? c.senzills.size() : c.dobles.size();
        std::vector<uint8_t> sortida(n * 9 + 1);
        // For type -8 the doubles already are the stored type, so the same vector feeds both
        // encoders.
        const void* valors = c.tipus == -4 ? static_cast<const void*>(c.senzills.data()) : c.dobles.data();
        const size_t mida = CodificaFilaRLE(c.tipus, valors, static_cast<int32_t>(n), sortida.data(), 0);
        EXPECT_EQ(std::string(sortida.begin(), sortida.begin() + static_cast<long>(mida)), c.codi);
    }

    // A row written and read back bit for bit, from doubles and in the
    // stored type.
    const std::vector<double> fila = {1, -0.0, 0.0, -0.0, nan1, nan1, -inf, -inf, 0.0, -0.0};
    FitxerProva f = Fitxer("z.img");
    ASSERT_EQ(EscriuFilaIMGDouble(f.get(), fila.data(), 1, static_cast<int32_t>(fila.size()), IMG_DOUBLE_RLE, 0), 0);
    // A stream open for update must be repositioned between writing and reading.
    std::fseek(f.get(), 0, SEEK_SET);
    std::vector<double> llegida(fila.size());
    ASSERT_EQ(LlegeixFilaIMGDouble(f.get(), llegida.data(), static_cast<int32_t>(fila.size()), IMG_DOUBLE_RLE, 0), 0);
    // Comparing vectors would accept a lost sign of zero and reject a NaN that came back intact,
    // so the bytes are compared.
    EXPECT_EQ(std::memcmp(llegida.data(), fila.data(), fila.size() * sizeof(double)), 0);
    const std::vector<float> fila_senzilla = {1, -0.0f, 0.0f, nanf, nanf, -0.0f, -0.0f, 0.0f};
    FitxerProva g = Fitxer("y.img");
    const int32_t columnes = static_cast<int32_t>(fila_senzilla.size());
    ASSERT_EQ(EscriuFilaIMG(g.get(), fila_senzilla.data(), 1, columnes, IMG_REAL_RLE, 0, 4), 0);
    std::fseek(g.get(), 0, SEEK_SET);
    std::vector<float> llegida_senzilla(fila_senzilla.size());
    ASSERT_EQ(LlegeixFilaIMG(g.get(), llegida_senzilla.data(), columnes, IMG_REAL_RLE, 0, 4, 0), 0);
    EXPECT_EQ(std::memcmp(llegida_senzilla.data(), fila_senzilla.data(), fila_senzilla.size() * sizeof(float)), 0);
}

TEST_F(ProvaDudode, UnknownTypeOrLiteralModeIsAnInternalError)
{
    std::vector<uint8_t> sortida(16);
    const double valors[2] = {1, 2};
    // Each refusal returns 0 bytes and raises one message: a mode of 2, a type of 5 and a mode of
    // -1 make the three texts expected below.
    EXPECT_EQ(CodificaFilaDoubleRLE(-1, valors, 2, sortida.data(), 2), 0u);
    EXPECT_EQ(CodificaFilaDoubleRLE(5, valors, 2, sortida.data(), 1), 0u);
    EXPECT_EQ(CodificaFilaRLE(-1, valors, 2, sortida.data(), -1), 0u);
    const std::vector<std::string> textos = TextsQuadres();
    ASSERT_EQ(textos.size(), 3u);
    for (const std::string& t : textos)
        EXPECT_NE(t.find("module 'DudOde'"), std::string::npos) << t;
    // A writer that cannot encode writes nothing.
    FitxerProva f = Fitxer("m.img");
    // Mode 7 makes the encoder return 0, which the writer must turn into a failure before it
    // touches the stream; a partial row would shift the rows after it.
    EXPECT_EQ(EscriuFilaIMGDouble(f.get(), valors, 7, 2, IMG_BYTE_RLE, 0), 1);
    EXPECT_EQ(Tot(f.get()), "");
}

TEST_F(ProvaDudode, EveryCellTypeRoundTripsAndRewritesTheSameBytes)
{
    const int32_t columnes = 300, files = 4;
    for (TipusCellaIMG tipus : TIPUS_FILA) {
        SCOPED_TRACE(static_cast<int>(tipus));
        FitxerProva f = Fitxer("r.img");
        std::vector<std::vector<double>> fila;
        for (int y = 0; y < files; ++y) {
            fila.push_back(FilaProva(tipus, columnes, y));
            ASSERT_EQ(EscriuFilaIMGDouble(f.get(), fila.back().data(), 1, columnes, tipus, MidaBit(columnes)), 0);
        }
        const std::string primer = Tot(f.get());
        std::fseek(f.get(), 0, SEEK_SET);
        FitxerProva g = Fitxer("s.img");
        std::vector<double> llegida(columnes);
        for (int y = 0; y < files; ++y) {
            ASSERT_EQ(LlegeixFilaIMGDouble(f.get(), llegida.data(), columnes, tipus, MidaBit(columnes)), 0);
            EXPECT_EQ(llegida, fila[static_cast<size_t>(y)]);
            ASSERT_EQ(EscriuFilaIMGDouble(g.get(), llegida.data(), 1, columnes, tipus, MidaBit(columnes)), 0);
        }
        EXPECT_EQ(Tot(g.get()), primer);
        // The stored type: expanded values, written again the same.
        std::fseek(f.get(), 0, SEEK_SET);
        FitxerProva h = Fitxer("t.img");
        const unsigned w = DonaBytesValorIMG(tipus);
        // Bit rows stay packed in the stored form, so their buffer is counted in bytes of the row
        // and not in cells.
        std::vector<uint8_t> crua(tipus == IMG_BIT ? MidaBit(columnes) : columnes * w);
        for (int y = 0; y < files; ++y) {
            ASSERT_EQ(LlegeixFilaIMG(f.get(), crua.data(), columnes, tipus, MidaBit(columnes), w, 0), 0);
            ASSERT_EQ(EscriuFilaIMG(h.get(), crua.data(), 1, columnes, tipus, MidaBit(columnes), w), 0);
        }
        EXPECT_EQ(Tot(h.get()), primer);
        // Plain types have a size known beforehand, such as 4 * 38 = 152 bytes for the bit rows; a
        // run-length row's size depends on its values.
        if (!EsTipusCellaRLE(tipus)) {
            EXPECT_EQ(primer.size(), tipus == IMG_BIT ? files * MidaBit(columnes) : files * columnes * w);
        }
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaDudode, BitRowsPackColumnsLeastSignificantFirst)
{
    FitxerProva f = Fitxer("b.img");
    std::vector<double> fila(10, 0.0);
    fila[0] = 1;
    fila[9] = 1;
    fila[3] = -0.5;  // not exactly 0: set
    ASSERT_EQ(EscriuFilaIMGDouble(f.get(), fila.data(), 1, 10, IMG_BIT, 2), 0);
    // Columns 0 and 3 give 1 + 8 = 0x09 and column 9 is bit 1 of the second byte, 0x02.
    EXPECT_EQ(Tot(f.get()), Bytes({0x09, 0x02}));
    // A bit-row size too small for the columns is refused, not overrun.
    EXPECT_EQ(EscriuFilaIMGDouble(f.get(), fila.data(), 1, 10, IMG_BIT, 1), 1);
    EXPECT_EQ(Quadres(), 1);
}

TEST_F(ProvaDudode, PaddingByteFollowsOddLiteralBlocksWhenAsked)
{
    // A block of three one-byte values is followed by the filler 0xEE. Were it not skipped, it
    // would be taken as a run of 238 cells, which passes the end of a row of five.
    const std::string fila = Bytes({0, 3, 10, 11, 12, 0xEE, 2, 13});
    std::vector<uint8_t> llegida(5);
    FitxerProva f = Fitxer("p.img", fila);
    ASSERT_EQ(LlegeixFilaIMG(f.get(), llegida.data(), 5, IMG_BYTE_RLE, 0, 1, 1), 0);
    EXPECT_EQ(llegida, (std::vector<uint8_t>{10, 11, 12, 13, 13}));
    EXPECT_EQ(std::ftell(f.get()), 8);
}

TEST_F(ProvaDudode, BrokenRunLengthRowsFailCleanly)
{
    struct Cas {
        TipusCellaIMG tipus;
        std::string fila;
    };
    for (const Cas& c : std::vector<Cas>{
             {IMG_BYTE_RLE, Bytes({5, 7})},                 // the run passes the row
             {IMG_BYTE_RLE, Bytes({2, 7, 0, 2, 1, 2})},     // so does the literal block
             {IMG_BYTE_RLE, Bytes({0, 0, 1, 2, 3})},        // a literal block of no cell
             {IMG_BYTE_RLE, Bytes({2, 7})},                 // the file ends inside the row
             {IMG_BYTE_RLE, Bytes({0, 3, 1, 2})},           // ... inside a literal block
             {IMG_INTEGER_RLE, Bytes({3, 7})},              // ... inside a value
             {IMG_DOUBLE_RLE, Bytes({1, 0, 0, 0, 0, 0, 0, 0})},
             {IMG_BYTE_RLE, ""},
         }) {
        SCOPED_TRACE(c.fila.size());
        const unsigned w = DonaBytesValorIMG(c.tipus);
        FitxerProva f = Fitxer("t.img", c.fila);
        std::vector<uint8_t> crua(3 * w);  // exactly the row: a write past it is caught
        EXPECT_EQ(LlegeixFilaIMG(f.get(), crua.data(), 3, c.tipus, 0, w, 0), 1);
        std::fseek(f.get(), 0, SEEK_SET);
        std::vector<double> dobles(3);
        EXPECT_EQ(LlegeixFilaIMGDouble(f.get(), dobles.data(), 3, c.tipus, 0), 1);
        double minim = 1e300, maxim = -1e300;
        EXPECT_EQ(DonaMinMaxFilaIMG(c.tipus, 3, c.fila.data(), c.fila.size(), minim, maxim, nullptr), 1);
        // The row minimum and maximum do not take the double run-length form.
        std::vector<std::string> esperats(3, ERROR_LECTURA);
        if (c.tipus == IMG_DOUBLE_RLE)
            esperats[2] = CAS_NO_PREVIST;
        // TextsQuadres must also empty the list, since each turn of the loop expects just its own
        // three messages.
        EXPECT_EQ(TextsQuadres(), esperats);
    }
    // Plain rows cut by the file's end.
    FitxerProva f = Fitxer("u.img", Bytes({1, 2, 3}));
    // Three bytes hold one 16-bit cell and half of the second.
    std::vector<double> dobles(2);
    EXPECT_EQ(LlegeixFilaIMGDouble(f.get(), dobles.data(), 2, IMG_INTEGER, 0), 1);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{ERROR_LECTURA});
}

TEST_F(ProvaDudode, OldBitsAndImageCodedTypesAreRefusedByEveryRowFunction)
{
    for (const auto& [tipus, text] :
         std::vector<std::pair<TipusCellaIMG, std::string>>{{10, BIT_ANTIC}, {11, CAS_NO_PREVIST},
                                                             {13, CAS_NO_PREVIST}, {5, CAS_NO_PREVIST}}) {
        SCOPED_TRACE(static_cast<int>(tipus));
        // File and buffer are long enough for four cells of eight bytes, so the refusals come from
        // the type and not from the file's end.
        FitxerProva f = Fitxer("v.img", std::string(64, '\1'));
        std::vector<double> fila(4);
        std::vector<uint8_t> crua(64);
        EXPECT_EQ(LlegeixFilaIMG(f.get(), crua.data(), 4, tipus, 1, 0, 0), 1);
        EXPECT_EQ(LlegeixFilaIMGDouble(f.get(), fila.data(), 4, tipus, 1), 1);
        EXPECT_EQ(EscriuFilaIMG(f.get(), crua.data(), 1, 4, tipus, 1, 0), 1);
        EXPECT_EQ(EscriuFilaIMGDouble(f.get(), fila.data(), 1, 4, tipus, 1), 1);
        EXPECT_EQ(PosicionaFilaIMG(f.get(), 4, 4, tipus, 1, 0, 1), 1);
        EXPECT_FALSE(DonaDesplacamentsFilesIMG(f.get(), 4, 4, tipus, 1, 0));
        // Here 1 means a refusal, though elsewhere the same result says that the rows must be
        // walked; the message tells the two apart.
        EXPECT_EQ(CalRecorrerFilesIMG(f.get(), 4, tipus), 1);
        EXPECT_EQ(TextsQuadres(), std::vector<std::string>(7, text));
    }
}

TEST_F(ProvaDudode, FindsRowsByWalkingAndKeepsThePosition)
{
    // Rows long enough that the walk refills its window many times.
    const int32_t columnes = 700, files = 40;
    for (TipusCellaIMG tipus : {IMG_BYTE_RLE, IMG_INTEGER_RLE, IMG_DOUBLE_RLE}) {
        SCOPED_TRACE(static_cast<int>(tipus));
        FitxerProva f = Fitxer("w.img");
        std::vector<int64_t> inicis;
        for (int y = 0; y < files; ++y) {
            inicis.push_back(std::ftell(f.get()));
            const std::vector<double> fila = FilaProva(tipus, columnes, y * 3);
            ASSERT_EQ(EscriuFilaIMGDouble(f.get(), fila.data(), 1, columnes, tipus, 0), 0);
        }
        // The end of the last row closes the list, since a walked table has one entry more than
        // there are rows.
        inicis.push_back(std::ftell(f.get()));
        EXPECT_EQ(CalRecorrerFilesIMG(f.get(), files, tipus), 1);
        std::fseek(f.get(), 5, SEEK_SET);
        const auto taula = DonaDesplacamentsFilesIMG(f.get(), columnes, files, tipus, 0, 0);
        ASSERT_TRUE(taula);
        EXPECT_EQ(*taula, inicis);
        EXPECT_EQ(std::ftell(f.get()), 5);
        std::vector<double> fila(columnes);
        for (int32_t n : {39, 0, 17, 1, 38}) {
            ASSERT_EQ(PosicionaFilaIMG(f.get(), columnes, files, tipus, 0, 0, n), 0);
            EXPECT_EQ(std::ftell(f.get()), inicis[static_cast<size_t>(n)]);
            ASSERT_EQ(LlegeixFilaIMGDouble(f.get(), fila.data(), columnes, tipus, 0), 0);
            EXPECT_EQ(fila, FilaProva(tipus, columnes, n * 3));
        }
        // No row past the last one, none before the first.
        EXPECT_EQ(PosicionaFilaIMG(f.get(), columnes, files, tipus, 0, 0, files), 1);
        EXPECT_EQ(PosicionaFilaIMG(f.get(), columnes, files, tipus, 0, 0, -1), 1);
        // A raster that claims more rows than the file holds.
        EXPECT_EQ(PosicionaFilaIMG(f.get(), columnes, files + 5, tipus, 0, 0, files + 2), 1);
        EXPECT_FALSE(DonaDesplacamentsFilesIMG(f.get(), columnes, files + 5, tipus, 0, 0));
        EXPECT_EQ(TextsQuadres(), std::vector<std::string>(4, ERROR_LECTURA));
    }
}

TEST_F(ProvaDudode, RowZeroOfARunLengthFileNeedsNoReading)
{
    // Nothing in the file is a valid row, yet row 0 is at 0.
    FitxerProva f = Fitxer("z.img", Bytes({0, 0, 0}));
    std::fseek(f.get(), 2, SEEK_SET);
    EXPECT_EQ(PosicionaFilaIMG(f.get(), 4, 3, IMG_BYTE_RLE, 0, 1, 0), 0);
    EXPECT_EQ(std::ftell(f.get()), 0);
    // Reaching row 1 means walking through row 0, and its literal block of no cell stops the walk.
    EXPECT_EQ(PosicionaFilaIMG(f.get(), 4, 3, IMG_BYTE_RLE, 0, 1, 1), 1);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{ERROR_LECTURA});
}

TEST_F(ProvaDudode, FixedRowsStartAtMultiplesOfTheRowSize)
{
    FitxerProva f = Fitxer("x.img", std::string(200, '\0'));
    const auto taula = DonaDesplacamentsFilesIMG(f.get(), 5, 3, IMG_INTEGER, 0, 2);
    ASSERT_TRUE(taula);
    // Five cells of two bytes make rows of 10. The end of the last row is left as not set for
    // fixed rows, unlike the table of a walked file.
    EXPECT_EQ(*taula, (std::vector<int64_t>{0, 10, 20, DESPLACAMENT_NO_POSAT}));
    const auto bits = DonaDesplacamentsFilesIMG(f.get(), 10, 2, IMG_BIT, 2, 0);
    ASSERT_TRUE(bits);
    EXPECT_EQ(*bits, (std::vector<int64_t>{0, 2, DESPLACAMENT_NO_POSAT}));
    EXPECT_EQ(PosicionaFilaIMG(f.get(), 5, 3, IMG_REAL, 0, 4, 2), 0);
    EXPECT_EQ(std::ftell(f.get()), 40);
    EXPECT_EQ(CalRecorrerFilesIMG(f.get(), 3, IMG_REAL), 0);
}

TEST_F(ProvaDudode, RowMinimumAndMaximumSkipNodata)
{
    struct Cas {
        int tipus;
        int32_t n;
        std::string fila;
        std::optional<double> nodata;
        double minim, maxim;
    };
    auto f32 = [](std::initializer_list<float> v) {
        return std::string(reinterpret_cast<const char*>(std::data(v)), v.size() * sizeof(float));
    };
    for (const Cas& c : std::vector<Cas>{
             // Bits: only the 1 bits count with NODATA 0, each cell its own bit.
             {0, 10, Bytes({0x09, 0x02}), 0.0, 1, 1},
             {0, 10, Bytes({0x09, 0x02}), std::nullopt, 0, 1},
             {0, 3, Bytes({0x00}), 0.0, 1e300, -1e300},
             {1, 4, Bytes({255, 3, 200, 255}), 255.0, 3, 200},
             {2, 2, Bytes({0x00, 0x80, 0x05, 0x00}), std::nullopt, -32768, 5},
             {-1, 6, Bytes({2, 255, 0, 3, 9, 1, 4, 1, 255}), 255.0, 1, 9},
             {-2, 3, Bytes({3, 0xFF, 0xFF}), std::nullopt, -1, -1},
             // Reals: NODATA within the single-precision tolerance.
             {4, 3, f32({1.0f, 1.000001f, 7.0f}), 1.0, 7, 7},
             {-4, 2, Bytes({1}) + f32({2.5f}) + Bytes({1}) + f32({-1.0f}), std::nullopt, -1, 2.5},
         }) {
        // The function widens the range it is given, so the start is inverted. A row of nothing
        // but NODATA leaves it so, as the third case expects.
        double minim = 1e300, maxim = -1e300;
        EXPECT_EQ(DonaMinMaxFilaIMG(c.tipus, c.n, c.fila.data(), c.fila.size(), minim, maxim,
                                    c.nodata ? &*c.nodata : nullptr),
                  0)
            << c.tipus;
        EXPECT_EQ(minim, c.minim) << c.tipus;
        EXPECT_EQ(maxim, c.maxim) << c.tipus;
    }
    double minim = 0, maxim = 0;
    const std::string fila = Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(DonaMinMaxFilaIMG(-8, 1, fila.data(), fila.size(), minim, maxim, nullptr), 1);
    EXPECT_EQ(DonaMinMaxFilaIMG(5, 1, fila.data(), fila.size(), minim, maxim, nullptr), 1);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>(2, CAS_NO_PREVIST));
}

TEST(AjustaCella, SnapsOneAxisByMode)
{
    struct Cas {
        double minim, maxim, costat;
        int mode;
        bool x;
        double min_esperat, max_esperat;
        int32_t n;
    };
    // With a cell of 10, mode 3 moves 3 and 27 outward to 0 and 30, mode 2 inward to 10 and 20,
    // and mode 0 keeps the X minimum and rounds 2.4 cells up to 3, so the maximum becomes 33. An
    // excess of 0.0000001 cell is ignored, one of 0.0001 adds a cell.
    for (const Cas& c : std::vector<Cas>{
             {3, 27, 10, 3, true, 0, 30, 3},
             {3, 27, 10, 2, true, 10, 20, 1},
             {3, 27, 10, 1, true, 0, 30, 3},
             {3, 27, 10, 0, true, 3, 33, 3},
             {3, 27, 10, 0, false, -3, 27, 3},  // Y keeps its maximum
             {0, 2.0000001 * 3, 3, 0, true, 0, 6, 2},
             {0, 2.0001 * 3, 3, 0, true, 0, 9, 3},
             // Cell counts beyond a float's digits stay exact.
             {4500000.3, 4500100.7, 0.5, 3, true, 4500000.0, 4500101.0, 202},
         }) {
        double minim = c.minim, maxim = c.maxim;
        int32_t n = -1;
        const int r = c.x ? AjustaRangXACella(minim, maxim, c.costat, n, c.mode)
                          : AjustaRangYACella(minim, maxim, c.costat, n, c.mode);
        EXPECT_EQ(r, 0);
        EXPECT_DOUBLE_EQ(minim, c.min_esperat) << c.minim << " " << c.mode;
        EXPECT_DOUBLE_EQ(maxim, c.max_esperat) << c.maxim << " " << c.mode;
        EXPECT_EQ(n, c.n) << c.mode;
    }
    double minim = 3, maxim = 27, min_y = 1, max_y = 2;
    int32_t n = 7, m = 8;
    // 24 / 2^-52 is about 1.1e17 cells, too many for a 32-bit count.
    EXPECT_EQ(AjustaRangXACella(minim, maxim, 0x1p-52, n, 1), 1);
    // The height of 0 makes the Y axis fail after X is done, so a caller cannot take a failure to
    // mean unchanged values.
    EXPECT_EQ(AjustaEnvolupantACella(minim, maxim, min_y, max_y, 10, 0, n, m, 1), 1);
    EXPECT_EQ(minim, 0);  // X was snapped before Y failed
    EXPECT_EQ(maxim, 30);
    EXPECT_EQ(min_y, 1);
    EXPECT_EQ(max_y, 2);
    EXPECT_EQ(m, 8);
}

TEST(AjustaCella, SnapsAnEnvelopeOntoAReferenceGrid)
{
    const Envolupant referencia{0, 1000, 0, 1000};
    struct Cas {
        Envolupant env;
        int multiple;
        unsigned flags;
        Envolupant esperat;
        int32_t columnes, files;
    };
    // Edges go outward to grid lines, below zero too: -3 gives -10. A multiple of 2 raises 3 by 5
    // cells to 4 by 6, moving the maximum edges, and flag 1 takes the maximum down, 27 to 20 and
    // 44 to 40.
    for (const Cas& c : std::vector<Cas>{
             {{3, 27, 5, 44}, 0, 0, {0, 30, 0, 50}, 3, 5},
             {{3, 27, 5, 44}, 2, 0, {0, 40, 0, 60}, 4, 6},
             {{3, 27, 5, 44}, 0, 1, {0, 20, 0, 40}, 2, 4},
             {{-3, 27, -15, -4}, 0, 0, {-10, 30, -20, 0}, 4, 2},
         }) {
        Envolupant env = c.env;
        int32_t columnes = 0, files = 0;
        AjustaEnvolupantAMalla(columnes, files, env, &referencia, 10, 10, c.multiple, c.flags);
        EXPECT_DOUBLE_EQ(env.MinX, c.esperat.MinX);
        EXPECT_DOUBLE_EQ(env.MaxX, c.esperat.MaxX);
        EXPECT_DOUBLE_EQ(env.MinY, c.esperat.MinY);
        EXPECT_DOUBLE_EQ(env.MaxY, c.esperat.MaxY);
        EXPECT_EQ(columnes, c.columnes);
        EXPECT_EQ(files, c.files);
    }
    // Without a reference the envelope only gets its counts.
    Envolupant env{3, 27, 5, 44};
    int32_t columnes = 0, files = 0;
    AjustaEnvolupantAMalla(columnes, files, env, nullptr, 10, 10, 0, 0);
    // Counts go to the nearest whole: 24 / 10 = 2.4 gives 2 and 39 / 10 = 3.9 gives 4.
    EXPECT_EQ(columnes, 2);
    EXPECT_EQ(files, 4);
    EXPECT_EQ(env.MinX, 3);
    EXPECT_EQ(env.MaxY, 44);
}

TEST_F(ProvaDudode, WarningsReturnTheirResults)
{
    // The results are fixed, 1 and 0, so a caller can return the warning itself as its failure
    // value.
    EXPECT_EQ(AvisaErrorIMG(19), 1);
    EXPECT_EQ(AvisaErrorIMGNul(480), 0);
    EXPECT_EQ(TextsQuadres(), (std::vector<std::string>{ERROR_LECTURA, CAS_NO_PREVIST}));
}
