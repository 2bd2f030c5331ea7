// The "IMG 1.0" row index: writer, detector, its use by the row finders, and
// the re-coding of raw rasters.
#include "raster/prova_dudode_comu.h"

namespace {

// Writes the low byte first whatever the machine's own order, so the expected bytes do not depend
// on the host.
std::string U32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

// The defaults describe a valid last block of a row index with one-byte elements; a test changes
// one field to get the variant it needs.
struct Bloc {
    int32_t tipus = 2;
    int32_t element = 1;
    uint32_t seguent = 0;
    std::string magic = "IMG 1.0";
    std::vector<uint32_t> inicis;
};

std::string BlocBytes(const Bloc& b)
{
    // The header is 32 bytes: eight for the magic with its closing zero and six numbers of four
    // bytes.
    std::string s = b.magic + std::string(1, '\0') + U32(static_cast<uint32_t>(b.tipus)) +
                    U32(static_cast<uint32_t>(b.element)) + U32(0) + U32(0) + U32(b.seguent) + U32(0);
    // Little-endian order lets an element of one or two bytes be the front part of the four. Sizes
    // other than 1 and 2 are written as four bytes, also the size 3 that the detector must refuse.
    for (uint32_t d : b.inicis)
        s += U32(d).substr(0, static_cast<size_t>(b.element == 1 || b.element == 2 ? b.element : 4));
    return s;
}

std::string Cua(uint32_t primer, const std::string& magic = "IMG 1.0", char brut = 0)
{
    // The trailer is 32 bytes too: 16 that must be zero, the magic in 8, the first block's offset
    // and a zero. A nonzero brut spoils one of the first 16.
    std::string s(16, '\0');
    s[7] = brut;
    return s + magic + std::string(1, '\0') + U32(primer) + U32(0);
}

// Rows of a byte-RLE raster of one column: rows records "1 v".
std::string Files(int files)
{
    std::string s;
    // The braces build a string of two characters, a count of 1 and the value r; with parentheses
    // it would be one copy of r and each row would lose its count.
    for (int r = 0; r < files; ++r)
        s += std::string{1, static_cast<char>(r)};
    return s;
}

std::vector<uint32_t> Inicis(int files)
{
    std::vector<uint32_t> v;
    for (int r = 0; r < files; ++r)
        v.push_back(static_cast<uint32_t>(2 * r));
    return v;
}

}  // namespace

TEST_F(ProvaDudode, ElementSizeFollowsTheLastRowStart)
{
    // The largest value of a width is not used as a row start: 254 still fits one byte, 255 asks
    // for two and 65535 for four.
    for (const auto& [darrer, mida] :
         std::vector<std::pair<int64_t, int>>{{200, 1}, {254, 1}, {255, 2}, {65534, 2}, {65535, 4}}) {
        SCOPED_TRACE(darrer);
        const std::vector<int64_t> inicis{0, 100, darrer};
        // Filled with 1s, the file reads as a one-cell run at each start, and the last row ends
        // two bytes on, where the block must land.
        FitxerProva f = Fitxer("e.img", std::string(static_cast<size_t>(darrer) + 2, '\1'));
        ASSERT_EQ(EscriuIndexFilesIMG(f.get(), 3, inicis.data()), 0);
        const std::string tot = Tot(f.get());
        const size_t bloc = static_cast<size_t>(darrer) + 2;
        ASSERT_EQ(tot.size(), bloc + 32 + 3 * static_cast<size_t>(mida) + 32);
        EXPECT_EQ(tot.substr(bloc, 32), BlocBytes({2, mida, 0, "IMG 1.0", {}}));
        EXPECT_EQ(tot.substr(tot.size() - 32), Cua(static_cast<uint32_t>(bloc)));
        EXPECT_EQ(DetectaIndexFilesIMG(f.get(), 3), mida);
        EXPECT_EQ(std::ftell(f.get()), static_cast<long>(bloc + 32));
        EXPECT_EQ(CalRecorrerFilesIMG(f.get(), 3, IMG_BYTE_RLE), 0);
        ASSERT_EQ(PosicionaFilaIMG(f.get(), 1, 3, IMG_BYTE_RLE, 0, 1, 2), 0);
        EXPECT_EQ(std::ftell(f.get()), darrer);
        const auto taula = DonaDesplacamentsFilesIMG(f.get(), 1, 3, IMG_BYTE_RLE, 0, 1);
        ASSERT_TRUE(taula);
        // An index holds starts only, so the end of the last row stays not set.
        EXPECT_EQ(*taula, (std::vector<int64_t>{0, 100, darrer, DESPLACAMENT_NO_POSAT}));
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaDudode, DetectorChecksEveryCondition)
{
    const int files = 40;
    const std::string cos = Files(files);  // 80 bytes: the block lands at 80
    const uint32_t b = static_cast<uint32_t>(cos.size());
    const Bloc bo{2, 1, 0, "IMG 1.0", Inicis(files)};
    struct Cas {
        const char* que;
        std::string fitxer;
        int32_t files;
        int mida;
    };
    Bloc tres = bo;
    tres.element = 3;
    Bloc major2 = bo;
    major2.magic = "IMG 2.0";
    const std::string altre_sol = BlocBytes({3, 0, 0, "IMG 1.0", {}});
    // This block has no elements, so the next one starts 32 bytes after it. Its kind is not 2, and
    // the detector is expected to step over it despite the version in its magic.
    const std::string altre_enca = BlocBytes({3, 0, b + 32, "IMG 9.9", {}});
    // The valid file is 80 + 32 + 40 + 32 = 184 bytes. With 150 rows it is shorter than 150 + 64 =
    // 214; with 41 it is long enough, but rows of two bytes need 82 and the block begins at 80.
    // The block chained to itself also checks that the search ends.
    for (const Cas& c : std::vector<Cas>{
             {"valid", cos + BlocBytes(bo) + Cua(b), files, 1},
             {"minor version 7", cos + BlocBytes(bo) + Cua(b, "IMG 1.7"), files, 1},
             {"trailer major 2", cos + BlocBytes(bo) + Cua(b, "IMG 2.0"), files, 0},
             {"block major 2", cos + BlocBytes(major2) + Cua(b), files, 0},
             {"minor not a number", cos + BlocBytes(bo) + Cua(b, "IMG 1.x"), files, 0},
             {"dirty trailer", cos + BlocBytes(bo) + Cua(b, "IMG 1.0", 1), files, 0},
             {"kind 3 alone", cos + altre_sol + Cua(b), files, 0},
             {"kind 3 then kind 2", cos + altre_enca + BlocBytes(bo) + Cua(b), files, 1},
             {"element size 3, valid block after", cos + BlocBytes(tres) + BlocBytes(bo) + Cua(b), files, 0},
             {"kind 3 chained to itself", cos + BlocBytes({3, 0, b, "IMG 1.0", {}}) + Cua(b), files, 0},
             {"block past the trailer", cos + BlocBytes(bo) + Cua(b + 500), files, 0},
             {"block in the trailer", cos + BlocBytes(bo) + Cua(b + 32 + files + 8), files, 0},
             {"shorter than rows + 64", cos + BlocBytes(bo) + Cua(b), 150, 0},
             {"rows need more than the block's offset", cos + BlocBytes(bo) + Cua(b), 41, 0},
             {"no trailer", cos, files, 0},
             {"empty", "", 0, 0},
         }) {
        FitxerProva f = Fitxer("d.img", c.fitxer);
        EXPECT_EQ(DetectaIndexFilesIMG(f.get(), c.files), c.mida) << c.que;
    }
    EXPECT_EQ(Quadres(), 0);  // the detector never speaks
}

TEST_F(ProvaDudode, IndexOffsetsAtOrPastTheBlockAreRefused)
{
    const int files = 40;
    const std::string cos = Files(files);
    Bloc dolent{2, 1, 0, "IMG 1.0", Inicis(files)};
    dolent.inicis[7] = static_cast<uint32_t>(cos.size());  // the block itself
    FitxerProva f = Fitxer("o.img", cos + BlocBytes(dolent) + Cua(static_cast<uint32_t>(cos.size())));
    // The detector does not turn down a bad element, so the row finders have to check the starts
    // they use. Row 6 is found at 12, row 7 is refused, and the whole table fails for one such
    // entry.
    ASSERT_EQ(DetectaIndexFilesIMG(f.get(), files), 1);
    EXPECT_EQ(PosicionaFilaIMG(f.get(), 1, files, IMG_BYTE_RLE, 0, 1, 6), 0);
    EXPECT_EQ(std::ftell(f.get()), 12);
    EXPECT_EQ(PosicionaFilaIMG(f.get(), 1, files, IMG_BYTE_RLE, 0, 1, 7), 1);
    EXPECT_FALSE(DonaDesplacamentsFilesIMG(f.get(), 1, files, IMG_BYTE_RLE, 0, 1));
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>(2, ERROR_LECTURA));
}

TEST_F(ProvaDudode, StartsBeyond32BitsWriteNoIndex)
{
    FitxerProva f = Fitxer("g.img", "abc");
    // 2^32 is the first start that four bytes cannot hold. The result is still 0, because the
    // index is optional and rows can be walked without it.
    const std::vector<int64_t> inicis{0, int64_t{1} << 32};
    EXPECT_EQ(EscriuIndexFilesIMG(f.get(), 2, inicis.data()), 0);
    EXPECT_EQ(Tot(f.get()), "abc");
}

// --- Re-coding ---------------------------------------------------------------------

namespace {

std::vector<double> LlegeixFila(std::FILE* f, int32_t columnes, int32_t files, TipusCellaIMG tipus, int32_t n)
{
    // EXPECT is used below because the fatal ASSERT macros need a function that returns nothing.
    std::vector<double> fila(static_cast<size_t>(columnes));
    EXPECT_EQ(PosicionaFilaIMG(f, columnes, files, tipus, 0, 0, n), 0);
    EXPECT_EQ(LlegeixFilaIMGDouble(f, fila.data(), columnes, tipus, 0), 0);
    return fila;
}

}  // namespace

TEST_F(ProvaDudode, RecodingTurnsTheZeroCollarIntoNodataAndWritesTheIndex)
{
    // A header of 3 bytes, 1 byte before and 2 after each row.
    const std::string font = Bytes({9, 9, 9}) + Bytes({7, 0, 0, 7, 255, 3, 0, 7, 7}) +
                             Bytes({7, 0, 0, 0, 0, 0, 0, 7, 7}) + Bytes({7, 9, 255, 255, 1, 0, 0, 7, 7});
    EscriuFitxer("font.raw", font);
    double minim = 0, maxim = 0;
    std::vector<int32_t> primeres, darreres;
    ASSERT_EQ(RecodificaRasterIMG(Nom("font.raw"), Nom("desti.img"), &minim, &maxim, 6, 3, IMG_BYTE, IMG_BYTE_RLE, 1,
                                  &primeres, &darreres, 0, 1, 3, 1, 2),
              0);
    EXPECT_EQ(minim, 1);
    EXPECT_EQ(maxim, 254);
    // An empty row is marked by a first column equal to the column count and a last of 0. Row 0,
    // cells 0 0 7 255 3 0, is valid from 2 to 4: zeros outside become 255 and the 255 inside
    // becomes 254, which is also why the maximum is 254.
    EXPECT_EQ(primeres, (std::vector<int32_t>{2, 6, 0}));
    EXPECT_EQ(darreres, (std::vector<int32_t>{4, 0, 3}));
    FitxerProva f(std::fopen((Arrel() / "desti.img").c_str(), "rb"), std::fclose);
    ASSERT_TRUE(f);
    EXPECT_EQ(LlegeixFila(f.get(), 6, 3, IMG_BYTE_RLE, 2), (std::vector<double>{9, 254, 254, 1, 255, 255}));
    EXPECT_EQ(LlegeixFila(f.get(), 6, 3, IMG_BYTE_RLE, 0), (std::vector<double>{255, 255, 7, 254, 3, 255}));
    EXPECT_EQ(LlegeixFila(f.get(), 6, 3, IMG_BYTE_RLE, 1), std::vector<double>(6, 255));
    // The block sits just past the last row and the trailer points at it.
    ASSERT_EQ(PosicionaFilaIMG(f.get(), 6, 3, IMG_BYTE_RLE, 0, 0, 2), 0);
    std::vector<double> fila(6);
    ASSERT_EQ(LlegeixFilaIMGDouble(f.get(), fila.data(), 6, IMG_BYTE_RLE, 0), 0);
    // Reading the last row leaves the stream at its end, which is where the block must begin.
    const long final_files = std::ftell(f.get());
    const std::string tot = Contingut("desti.img");
    EXPECT_EQ(tot.substr(static_cast<size_t>(final_files), 8), std::string("IMG 1.0", 8));
    EXPECT_EQ(tot.substr(tot.size() - 8, 4), U32(static_cast<uint32_t>(final_files)));
    EXPECT_EQ(DetectaIndexFilesIMG(f.get(), 3), 1);
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaDudode, RecodingUsesTheCallersValidColumns)
{
    EscriuFitxer("font.raw", Bytes({0, 255, 255, 0, 5, 5}));
    double minim = 0, maxim = 0;
    std::vector<int32_t> primeres{1}, darreres{1};
    ASSERT_EQ(RecodificaRasterIMG(Nom("font.raw"), Nom("desti.img"), &minim, &maxim, 6, 1, IMG_BYTE, IMG_BYTE, 1,
                                  &primeres, &darreres, 1, 0, 0, 0, 0),
              0);
    // Only column 1 is valid: its 255 turns into 254 and the 5s outside turn into NODATA.
    EXPECT_EQ(Contingut("desti.img"), Bytes({255, 254, 255, 255, 255, 255}));
    EXPECT_EQ(minim, 254);
    // Vectors shorter than the rows leave the collar alone; 255 stays NODATA.
    primeres.clear();
    ASSERT_EQ(RecodificaRasterIMG(Nom("font.raw"), Nom("desti.img"), &minim, &maxim, 6, 1, IMG_BYTE, IMG_INTEGER, 1,
                                  &primeres, &darreres, 1, 0, 0, 0, 0),
              0);
    EXPECT_EQ(Contingut("desti.img"), Bytes({0, 0, 255, 0, 255, 0, 0, 0, 5, 0, 5, 0}));
    EXPECT_EQ(minim, 0);
    EXPECT_EQ(maxim, 5);
}

TEST_F(ProvaDudode, RecodingOtherTypesTakesEveryCell)
{
    std::string font;
    for (int16_t v : {int16_t{-3}, int16_t{0}, int16_t{255}, int16_t{700}})
        font += std::string(reinterpret_cast<const char*>(&v), 2);
    EscriuFitxer("font.raw", font);
    double minim = 0, maxim = 0;
    std::vector<int32_t> primeres, darreres;
    ASSERT_EQ(RecodificaRasterIMG(Nom("font.raw"), Nom("desti.img"), &minim, &maxim, 2, 2, IMG_INTEGER,
                                  IMG_INTEGER_RLE, 1, &primeres, &darreres, 0, 0, 0, 0, 0),
              0);
    // With 16-bit cells, 0 and 255 are ordinary values, so no collar is looked for and the first
    // columns are 0.
    EXPECT_EQ(minim, -3);
    EXPECT_EQ(maxim, 700);
    EXPECT_EQ(primeres, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(Contingut("desti.img"), Bytes({1, 0xFD, 0xFF, 1, 0, 0, 1, 0xFF, 0, 1, 0xBC, 0x02}));
}

TEST_F(ProvaDudode, RecodingFailuresLeaveTheDestinationAsItWas)
{
    EscriuFitxer("desti.img", "old");
    double minim = 0, maxim = 0;
    std::vector<int32_t> primeres, darreres;
    EXPECT_EQ(RecodificaRasterIMG(Nom("cap.raw"), Nom("desti.img"), &minim, &maxim, 2, 2, IMG_BYTE, IMG_BYTE, 1,
                                  &primeres, &darreres, 0, 0, 0, 0, 0),
              1);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Cannot open " + Nom("cap.raw") + " file."});
    // A source shorter than its rows.
    EscriuFitxer("curt.raw", Bytes({1, 2, 3}));
    // Two rows of two cells need four bytes and the source has three, so the data runs out in the
    // second row, after a complete first one; the old file must survive that too.
    EXPECT_EQ(RecodificaRasterIMG(Nom("curt.raw"), Nom("desti.img"), &minim, &maxim, 2, 2, IMG_BYTE, IMG_BYTE_RLE, 1,
                                  &primeres, &darreres, 0, 1, 0, 0, 0),
              1);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{ERROR_LECTURA});
    EXPECT_EQ(Contingut("desti.img"), "old");
    // Missing arguments: 1 without a message.
    EXPECT_EQ(RecodificaRasterIMG(Nom("curt.raw"), Nom("desti.img"), nullptr, &maxim, 2, 1, IMG_BYTE, IMG_BYTE, 1,
                                  &primeres, &darreres, 0, 0, 0, 0, 0),
              1);
    EXPECT_EQ(RecodificaRasterIMG(Nom("curt.raw"), "", &minim, &maxim, 2, 1, IMG_BYTE, IMG_BYTE, 1, &primeres,
                                  nullptr, 0, 0, 0, 0, 0),
              1);
    EXPECT_EQ(Quadres(), 0);
    EXPECT_EQ(Contingut("desti.img"), "old");
}
