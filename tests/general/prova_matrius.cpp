// Arrays in one block, per row and in three dimensions, resizing, byte order,
// and the searches among sorted records of a file or of a memory block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/matrius.h"
#include "general/stb.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"

namespace {

// Used by the test that reads the messages shown to the user; the other array tests need no string
// table and use plain TEST.
class ProvaMatrius : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        UsaTranscripcio();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova_matrius.exe"),
                            SENSE_STB_PRIVAT | MANTENIR_MISSATGES_EN_MEMORIA),
                  0);
        // The transcript is searched for the English text "Out of memory", so the language must be
        // fixed before a message is produced.
        CanviaIdiomaStb(IDIOMA_ANGLES);
    }
};

// Takes ownership of the array and frees it at the end, so callers can pass the result of a
// creation call directly. A failed ASSERT leaves only this helper, and the calling test goes on.
template <class T>
void ComprovaEnUnBloc(T** taula, size_t files, size_t columnes, bool zeros)
{
    ASSERT_NE(taula, nullptr);
    for (size_t i = 0; i < files; ++i) {
        EXPECT_EQ(taula[i], taula[0] + i * columnes) << i;
        for (size_t j = 0; j < columnes; ++j) {
            // Without the zeros flag the initial contents are unspecified, so they are not
            // examined. The check must come before the cell is overwritten.
            if (zeros) {
                EXPECT_EQ(taula[i][j], T{});
            }
            taula[i][j] = static_cast<T>(i * columnes + j);
        }
    }
    // The cells were written through their own row pointers and are read back here in one run from
    // row 0. Overlapping rows or gaps would break the sequence. With no rows or no columns the
    // loop does not run, so taula[0] is not touched.
    for (size_t k = 0; k < files * columnes; ++k)
        EXPECT_EQ(taula[0][k], static_cast<T>(k));
    AlliberaMatriuEnUnBloc(taula);
}

// Nothing is asked about the distance between rows, since each may be a separate allocation. That
// is also why freeing needs the number of rows, unlike the one-block form.
template <class T>
void ComprovaFilaAFila(T** taula, size_t files, size_t columnes, bool zeros)
{
    ASSERT_NE(taula, nullptr);
    for (size_t i = 0; i < files; ++i)
        for (size_t j = 0; j < columnes; ++j) {
            if (zeros) {
                EXPECT_EQ(taula[i][j], T{});
            }
            taula[i][j] = static_cast<T>(i + j);
        }
    AlliberaMatriuFilaAFila(taula, files);
}

}  // namespace

TEST(Matrius, OneBlockLayout)
{
    // 3 rows of 4 doubles: row pointers 32 bytes apart inside one block.
    double** d = CreaMatriuEnUnBlocDouble(3, 4);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(reinterpret_cast<char*>(d[1]) - reinterpret_cast<char*>(d[0]), 32);
    EXPECT_EQ(reinterpret_cast<char*>(d[2]) - reinterpret_cast<char*>(d[1]), 32);
    AlliberaMatriuEnUnBloc(d);

    ComprovaEnUnBloc(CreaMatriuEnUnBloc(5, 7), 5, 7, false);
    ComprovaEnUnBloc(CreaMatriuEnUnBlocZeros(5, 7), 5, 7, true);
    ComprovaEnUnBloc(CreaMatriuEnUnBlocShort(4, 3), 4, 3, false);
    ComprovaEnUnBloc(CreaMatriuEnUnBlocShortZeros(4, 3), 4, 3, true);
    ComprovaEnUnBloc(CreaMatriuEnUnBlocLong(2, 9), 2, 9, false);
    ComprovaEnUnBloc(CreaMatriuEnUnBlocLongZeros(2, 9), 2, 9, true);
    ComprovaEnUnBloc(CreaMatriuEnUnBlocFloat(6, 1), 6, 1, false);
    ComprovaEnUnBloc(CreaMatriuEnUnBlocFloatZeros(6, 1), 6, 1, true);
    ComprovaEnUnBloc(CreaMatriuEnUnBlocDouble(3, 3), 3, 3, false);
    ComprovaEnUnBloc(CreaMatriuEnUnBlocDoubleZeros(3, 3), 3, 3, true);
    // Empty arrays are still arrays that can be freed.
    ComprovaEnUnBloc(CreaMatriuEnUnBloc(0, 7), 0, 7, true);
    // With four rows of no columns, the row pointers must all equal that of row 0.
    ComprovaEnUnBloc(CreaMatriuEnUnBlocDouble(4, 0), 4, 0, true);
    // A null array can be freed as well; the cast gives the call its element type.
    AlliberaMatriuEnUnBloc(static_cast<double**>(nullptr));
}

TEST(Matrius, PerRowAndStrings)
{
    ComprovaFilaAFila(CreaMatriuFilaAFila(3, 10), 3, 10, false);
    ComprovaFilaAFila(CreaMatriuFilaAFilaZeros(3, 10), 3, 10, true);
    ComprovaFilaAFila(CreaMatriuFilaAFilaShort(4, 2), 4, 2, false);
    ComprovaFilaAFila(CreaMatriuFilaAFilaShortZeros(4, 2), 4, 2, true);
    ComprovaFilaAFila(CreaMatriuFilaAFilaLong(2, 5), 2, 5, false);
    ComprovaFilaAFila(CreaMatriuFilaAFilaLongZeros(2, 5), 2, 5, true);
    ComprovaFilaAFila(CreaMatriuFilaAFilaFloat(1, 8), 1, 8, false);
    ComprovaFilaAFila(CreaMatriuFilaAFilaFloatZeros(1, 8), 1, 8, true);
    ComprovaFilaAFila(CreaMatriuFilaAFilaDouble(7, 3), 7, 3, false);
    ComprovaFilaAFila(CreaMatriuFilaAFilaDoubleZeros(7, 3), 7, 3, true);
    ComprovaFilaAFila(CreaMatriuFilaAFilaDouble(0, 3), 0, 3, true);

    // The function takes over both the strings and the vector of pointers. The null in the middle
    // must be skipped without ending the walk, or "tres" would leak.
    char** cadenes = static_cast<char**>(std::malloc(3 * sizeof(char*)));
    cadenes[0] = strdup("u");
    cadenes[1] = nullptr;
    cadenes[2] = strdup("tres");
    AlliberaVectorCadenes(cadenes, 3);  // the leak checker sees any string left behind
}

TEST(Matrius, ThreeDimensions)
{
    const size_t L = 3, R = 4, C = 5;
    // The generic parameter lets the same checks run on short, long and float arrays.
    auto comprova_un_bloc = [&](auto*** t) {
        ASSERT_NE(t, nullptr);
        auto* bloc = t[0][0];
        for (size_t l = 0; l < L; ++l)
            for (size_t r = 0; r < R; ++r) {
                // Rows of different layers follow one another without a gap: t[2][3] starts at (2
                // * 4 + 3) * 5 = 55.
                EXPECT_EQ(t[l][r], bloc + (l * R + r) * C);
                for (size_t c = 0; c < C; ++c)
                    EXPECT_EQ(t[l][r][c], 0);
            }
        // The last cell is element 55 + 4 = 59 of the 60 in the block, so the write must be
        // visible through the flat pointer too.
        t[2][3][4] = 7;
        EXPECT_EQ(bloc[L * R * C - 1], 7);
        AlliberaMatriu3DEnUnBloc(t);
    };
    comprova_un_bloc(CreaMatriu3DEnUnBlocShortZeros(L, R, C));
    comprova_un_bloc(CreaMatriu3DEnUnBlocLongZeros(L, R, C));
    comprova_un_bloc(CreaMatriu3DEnUnBlocFloatZeros(L, R, C));
    AlliberaMatriu3DEnUnBloc(CreaMatriu3DEnUnBlocLongZeros(0, 0, 0));

    auto comprova_per_capes = [&](auto*** t) {
        ASSERT_NE(t, nullptr);
        for (size_t l = 0; l < L; ++l)
            for (size_t r = 0; r < R; ++r) {
                // Rows are contiguous only inside their layer, so the offset is measured from
                // t[l][0] and nothing is assumed between layers. Freeing then needs the number of
                // layers.
                EXPECT_EQ(t[l][r], t[l][0] + r * C);
                for (size_t c = 0; c < C; ++c)
                    EXPECT_EQ(t[l][r][c], 0);
            }
        AlliberaMatriu3DPerCapes(t, L);
    };
    comprova_per_capes(CreaMatriu3DPerCapesZeros(L, R, C));
    comprova_per_capes(CreaMatriu3DPerCapesLongZeros(L, R, C));
}

TEST_F(ProvaMatrius, SizesThatOverflowAreOutOfMemory)
{
    // The byte counts exceed size_t and would wrap around in unsigned arithmetic, so the functions
    // must detect this before allocating.
    EXPECT_EQ(CreaMatriuEnUnBlocDouble(SIZE_MAX / 2, 4), nullptr);
    // One column is enough to overflow here: with 8-byte pointers, the table of row pointers alone
    // does not fit in size_t.
    EXPECT_EQ(CreaMatriuFilaAFilaLong(SIZE_MAX / 4, 1), nullptr);
    EXPECT_EQ(CreaMatriu3DEnUnBlocShortZeros(SIZE_MAX / 2, 4, 1), nullptr);
    EXPECT_EQ(CreaMatriu3DPerCapesZeros(SIZE_MAX / 2, 4, 1), nullptr);
    char** t = CreaMatriuEnUnBloc(2, 3);
    // On failure the resize returns null and leaves the old array with the caller, who must keep
    // the old pointer and free it.
    EXPECT_EQ(RedimensionaMatriuEnUnBloc(t, 2, SIZE_MAX / 2, 4), nullptr);
    EXPECT_EQ(t[1], t[0] + 3);  // the old array is still whole
    AlliberaMatriuEnUnBloc(t);

    std::string transcripcio = Transcripcio();
    size_t vegades = 0;
    for (size_t i = transcripcio.find("text: Out of memory"); i != std::string::npos;
         i = transcripcio.find("text: Out of memory", i + 1))
        ++vegades;
    // One message for each of the four failed creations and one for the failed resize.
    EXPECT_EQ(vegades, 5u);
}

TEST(Matrius, ResizeAndZeroFilledGrowth)
{
    // 3 rows to 5: the 3 rows keep their bytes, rows 3 and 4 follow them.
    char** t = CreaMatriuEnUnBloc(3, 6);
    for (size_t i = 0; i < 18; ++i)
        t[0][i] = static_cast<char>('a' + i);
    // The arguments are the old rows, the new rows and the columns. The row pointers have to be
    // rebuilt for the new count, which the loop below checks.
    t = RedimensionaMatriuEnUnBloc(t, 3, 5, 6);
    ASSERT_NE(t, nullptr);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(t[i], t[0] + i * 6);
    for (size_t i = 0; i < 18; ++i)
        EXPECT_EQ(t[0][i], static_cast<char>('a' + i));
    // Row 4 covers bytes 24 to 29, the very end of the grown block, so the write shows that the
    // new rows are really there.
    std::memset(t[4], 'z', 6);
    t = RedimensionaMatriuEnUnBloc(t, 5, 2, 6);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t[0], 12), "abcdefghijkl");
    // Shrinking to no rows still gives a non-null array, which can grow again in the next call.
    t = RedimensionaMatriuEnUnBloc(t, 2, 0, 6);
    ASSERT_NE(t, nullptr);
    t = RedimensionaMatriuEnUnBloc(t, 0, 2, 6);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[1], t[0] + 6);
    AlliberaMatriuEnUnBloc(t);

    // A null array with 0 old rows acts as a creation; with 2 columns, row 3 starts at byte 6.
    char** nova = RedimensionaMatriuEnUnBloc(nullptr, 0, 4, 2);
    ASSERT_NE(nova, nullptr);
    EXPECT_EQ(nova[3], nova[0] + 6);
    AlliberaMatriuEnUnBloc(nova);

    // 10 bytes to 16: bytes 10-15 are zero; shrinking keeps what stays.
    unsigned char* b = static_cast<unsigned char*>(std::malloc(10));
    std::memset(b, 0xAB, 10);
    // The new size comes before the old one. The old size has to be passed because it marks where
    // zero filling starts, here at byte 10.
    b = static_cast<unsigned char*>(ReassignaMemoriaAmbZeros(b, 16, 10));
    ASSERT_NE(b, nullptr);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(b[i], i < 10 ? 0xAB : 0) << i;
    b = static_cast<unsigned char*>(ReassignaMemoriaAmbZeros(b, 6, 16));
    ASSERT_NE(b, nullptr);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(b[i], 0xAB);
    std::free(b);
    // A null block of old size 0 gives a new block, zeroed from its first byte.
    void* de_nou = ReassignaMemoriaAmbZeros(nullptr, 4, 0);
    ASSERT_NE(de_nou, nullptr);
    EXPECT_EQ(std::memcmp(de_nou, "\0\0\0\0", 4), 0);
    std::free(de_nou);
}

TEST(Matrius, ByteOrder)
{
    struct Cas {
        void (*inverteix)(void*);
        std::string abans, despres;
    };
    // The values are given as bytes in memory, so the expected results do not depend on the byte
    // order of the machine.
    for (const Cas& c : std::vector<Cas>{{InverteixBytes16, "\x01\x02", "\x02\x01"},
                                         {InverteixBytes32, "\x01\x02\x03\x04", "\x04\x03\x02\x01"},
                                         {InverteixBytes64, "12345678", "87654321"}}) {
        std::string v = c.abans;
        c.inverteix(v.data());
        EXPECT_EQ(v, c.despres);
    }
    struct CasVector {
        void (*inverteix)(void*, size_t);
        std::string abans, despres;
    };
    for (const CasVector& c : std::vector<CasVector>{{InverteixBytesVector16, "abcd", "badc"},
                                                     {InverteixBytesVector32, "abcdefgh", "dcbahgfe"},
                                                     {InverteixBytesVector64, "abcdefghABCDEFGH", "hgfedcbaHGFEDCBA"}}) {
        std::string v = c.abans + "zz";
        // The count is in values, not bytes: 2 covers 4, 8 or 16 bytes according to the width, and
        // the "zz" after them must stay.
        c.inverteix(v.data(), 2);
        EXPECT_EQ(v, c.despres + "zz");  // exactly n values
    }
    uint32_t x = 0x11223344;
    InverteixBytes32(&x);
    EXPECT_EQ(x, 0x44332211u);
}

// --- Searches among sorted records ------------------------------------------------

namespace {

// Records of 16 bytes: a 4-byte number, an 8-byte text key "K0000123" without
// terminator, 4 bytes of filler; after a header of 32 bytes.
constexpr size_t CAPCALERA = 32, LONG_REGISTRE = 16, OFFSET_CLAU = 4, LONG_CLAU = 8;

// Zero padding to a fixed width makes text order agree with numeric order from 0 up. A negative
// such as -5 gives "K-000005", which sorts before the others because '-' precedes '0'. Two
// negatives would sort the wrong way round, so records hold none.
std::string Clau(int valor)
{
    char text[16];
    std::snprintf(text, sizeof text, "K%07d", valor);
    return text;
}

std::string Registres(const std::vector<int>& valors)
{
    std::string r;
    for (size_t i = 0; i < valors.size(); ++i) {
        uint32_t numero = static_cast<uint32_t>(i);
        r.append(reinterpret_cast<const char*>(&numero), 4);
        r += Clau(valors[i]);
        r += "\xFF\xFF\xFF\xFF";  // not a terminator
    }
    return r;
}

size_t lectures = 0;
// strcmp needs a terminator, and in the records the key is followed by \xFF bytes. Equality is
// found only if the search passes a terminated copy of the key field. Each call counts as one
// read, so tests set the counter to 0 before measuring.
int ComparaClaus(const void* clau, const void* registre)
{
    ++lectures;
    return std::strcmp(static_cast<const char*>(clau), static_cast<const char*>(registre));
}

class CercaFitxer : public SistemaProva {
protected:
    // Writes the header and the records, less tallar bytes at the end, and opens the result. It
    // overwrites fitxer_ without closing it, so a test that calls it twice must close the first
    // file itself.
    FILE* Obre(const std::vector<int>& valors, size_t tallar = 0)
    {
        std::string contingut = std::string(CAPCALERA, 'H') + Registres(valors);
        contingut.resize(contingut.size() - tallar);
        EscriuFitxer("registres.bin", contingut);
        fitxer_ = std::fopen((Arrel() / "registres.bin").c_str(), "rb");
        return fitxer_;
    }
    void TearDown() override
    {
        if (fitxer_)
            std::fclose(fitxer_);
        SistemaProva::TearDown();
    }
    // Gives the index of the last record whose key is not greater than the value, or of some
    // record with an equal key, and -1 if the value precedes them all. n is passed apart from the
    // file so that tests can announce more records than it holds; pista is -1 for no hint.
    ptrdiff_t Posicio(int valor, size_t n, ptrdiff_t pista)
    {
        std::string clau = Clau(valor);
        return CercaPosicioRegistreEnFitxer(clau.c_str(), fitxer_, CAPCALERA, n, LONG_REGISTRE, LONG_CLAU,
                                            OFFSET_CLAU, ComparaClaus, pista);
    }
    ptrdiff_t Igual(int valor, size_t n, ptrdiff_t pista)
    {
        std::string clau = Clau(valor);
        return CercaRegistreEnFitxerOrdenat(clau.c_str(), fitxer_, CAPCALERA, n, LONG_REGISTRE, LONG_CLAU,
                                            OFFSET_CLAU, ComparaClaus, pista);
    }
    // Gives the first record of a run of equal keys and puts the length of the run in nombre.
    ptrdiff_t Iguals(int valor, size_t n, ptrdiff_t pista, size_t& nombre)
    {
        std::string clau = Clau(valor);
        return CercaRegistresIgualsEnFitxer(clau.c_str(), fitxer_, CAPCALERA, n, LONG_REGISTRE, LONG_CLAU,
                                            OFFSET_CLAU, ComparaClaus, pista, nombre);
    }
    FILE* fitxer_ = nullptr;
};

}  // namespace

TEST_F(CercaFitxer, ThousandRecordsWithHints)
{
    std::vector<int> valors;
    for (int i = 0; i < 1000; ++i)
        valors.push_back(10 * i);
    ASSERT_NE(Obre(valors), nullptr);

    // A key equal to the hint's record: two reads; equal to the next: four.
    lectures = 0;
    EXPECT_EQ(Posicio(5000, 1000, 500), 500);
    EXPECT_EQ(lectures, 2u);
    lectures = 0;
    EXPECT_EQ(Igual(5010, 1000, 500), 501);
    EXPECT_EQ(lectures, 4u);

    // Without a hint: a plain binary search, about log2(1000) reads.
    lectures = 0;
    // Ten halvings cover up to 1023 records, hence the limit of 10 for 1000.
    EXPECT_EQ(Igual(1230, 1000, -1), 123);
    EXPECT_LE(lectures, 10u);

    struct Cas {
        int valor;
        ptrdiff_t pista;
        ptrdiff_t posicio, igual;
    };
    // Value 5 lies between records 0 and 1, so its position is 0 but it has no equal. Hint 1000 is
    // one past the last index and must still work.
    for (const Cas& c : std::vector<Cas>{{-5, -1, -1, -1},
                                         {-5, 0, -1, -1},
                                         {-5, 700, -1, -1},
                                         {0, 999, 0, 0},
                                         {5, 3, 0, -1},
                                         {9990, 0, 999, 999},
                                         {99999, -1, 999, -1},
                                         {99999, 999, 999, -1},
                                         {4445, 10, 444, -1},
                                         {4440, 1000, 444, 444}}) {
        EXPECT_EQ(Posicio(c.valor, 1000, c.pista), c.posicio) << c.valor << " from " << c.pista;
        EXPECT_EQ(Igual(c.valor, 1000, c.pista), c.igual) << c.valor << " from " << c.pista;
    }
    // The file does hold key 10 at record 1, so -1 shows that the announced count of 0 is
    // respected.
    EXPECT_EQ(Posicio(10, 0, -1), -1);
}

TEST_F(CercaFitxer, RunsOfEqualKeysAgreeWithReference)
{
    std::vector<int> valors;
    for (int i = 0; i < 60; ++i)
        valors.push_back(i / 7 * 2);  // runs of 7 equal keys
    ASSERT_NE(Obre(valors), nullptr);
    // Even values from 0 to 16 are present; -1, the odd values and those above 16 try the gaps and
    // both ends.
    for (int valor = -1; valor <= 20; ++valor) {
        size_t esperat = static_cast<size_t>(std::count(valors.begin(), valors.end(), valor));
        ptrdiff_t primer = std::lower_bound(valors.begin(), valors.end(), valor) - valors.begin();
        for (ptrdiff_t pista : {-1, 0, 13, 30, 59}) {
            // The 99 shows that the count is set to 0 even when nothing matches.
            size_t nombre = 99;
            EXPECT_EQ(Iguals(valor, valors.size(), pista, nombre), esperat ? primer : -1) << valor;
            EXPECT_EQ(nombre, esperat) << valor;
            ptrdiff_t p = Posicio(valor, valors.size(), pista);
            if (esperat) {
                // Any record of the run is a valid position, so the key is compared and not the
                // index.
                EXPECT_EQ(valors[static_cast<size_t>(p)], valor);
            } else {
                // For 3 the first greater key is at record 14, so the position is 13; for -1 it is
                // 0 - 1 = -1.
                EXPECT_EQ(p, primer - 1);
            }
        }
    }
}

TEST_F(CercaFitxer, TruncatedLastRecordFailsTheSearch)
{
    // Ten records, the last cut inside its key: what is read from it would be
    // the previous record's bytes if reads were not checked.
    std::vector<int> valors = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    // Cuts 16 - 4 - 3 = 9 bytes, leaving the last record its number and 3 bytes of key.
    ASSERT_NE(Obre(valors, LONG_REGISTRE - OFFSET_CLAU - 3), nullptr);

    EXPECT_EQ(Igual(20, 10, 2), 2);       // never meets the last record
    EXPECT_EQ(Igual(80, 10, 9), -1);      // equal to record 8, hint on the cut one
    // A read error returns -1, the same value as a key before the first record, so the position
    // alone does not tell them apart.
    EXPECT_EQ(Posicio(95, 10, 8), -1);    // gallops onto the cut record
    EXPECT_EQ(Igual(90, 10, -1), -1);
    size_t nombre = 99;
    EXPECT_EQ(Iguals(90, 10, -1, nombre), -1);
    EXPECT_EQ(nombre, 0u);

    // A run that reaches the cut record fails as a whole.
    std::vector<int> iguals = {1, 5, 5, 5};
    std::fclose(fitxer_);
    // Cuts 11 bytes, leaving one byte of the last key. Records 1 and 2 can be read and match, yet
    // the result must be a failure with count 0, not a run of 2.
    ASSERT_NE(Obre(iguals, LONG_REGISTRE - OFFSET_CLAU - 1), nullptr);
    nombre = 99;
    EXPECT_EQ(Iguals(5, 4, 1, nombre), -1);
    EXPECT_EQ(nombre, 0u);

    // Records announced beyond the end of the file, and a file with nothing.
    EXPECT_EQ(Posicio(99, 400, -1), -1);
    std::fclose(fitxer_);
    ASSERT_NE(Obre({}), nullptr);
    EXPECT_EQ(Posicio(0, 1, -1), -1);
    EXPECT_EQ(Igual(0, 1, 0), -1);
}

TEST(CercaMemoria, RecordsInABlock)
{
    std::vector<int> valors;
    for (int i = 0; i < 100; ++i)
        valors.push_back(3 * i);
    std::string bloc = Registres(valors);
    // Keys go from 0 to 297, so the values also fall before the first record and after the last.
    // Hint 100 is one past the end.
    for (int valor = -2; valor <= 300; ++valor)
        for (ptrdiff_t pista : {-1, 0, 50, 99, 100}) {
            std::string clau = Clau(valor);
            ptrdiff_t r = CercaRegistreOrdenatDesDeIndex(clau.c_str(), bloc.data(), valors.size(), LONG_REGISTRE,
                                                         LONG_CLAU, OFFSET_CLAU, ComparaClaus, pista);
            // The last record not greater than the value: for 7 the first greater key is 9 at
            // record 3, so 2 is expected.
            ptrdiff_t esperat = (std::upper_bound(valors.begin(), valors.end(), valor) - valors.begin()) - 1;
            EXPECT_EQ(r, esperat) << valor << " from " << pista;
        }
    // The loops above have already raised the counter. Key 150 is record 50, the hint itself, so
    // two comparisons must be enough, as in the file search.
    lectures = 0;
    std::string clau = Clau(150);
    EXPECT_EQ(CercaRegistreOrdenatDesDeIndex(clau.c_str(), bloc.data(), valors.size(), LONG_REGISTRE, LONG_CLAU,
                                             OFFSET_CLAU, ComparaClaus, 50),
              50);
    EXPECT_EQ(lectures, 2u);
}
